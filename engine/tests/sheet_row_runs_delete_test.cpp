// Rows (or cells shifted up) deleted over a filtered list go as one edit of all the shown rows at once:
// the book ends as the same deletes made band by band from the last band up leave it (every cell,
// formula text and record, read through the workbook's JSON), and one undo brings all of it back.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/data/autofilter.hpp"
#include "engine/references.hpp"
#include "engine/transaction.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/hyperlink.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace row_runs_delete_test {
namespace {

// The list A1:C(n + 1) under Name, Region, Qty, one data row a letter of `rows`: 'h' a row the filter
// hides (Region West), any other a row it shows (East). Beside it D holds =C*2 per row and E a
// running total; below it the list's total and a read of its fourth row; a second sheet reads it; a
// table over H1:I(n + 1); names over Qty and one cell; rules over C (one of two ranges) and a custom
// validation; a chart of the list over its rows, sparklines, notes and links on shown and hidden rows,
// merges across them, a print area, print titles and page breaks.
Engine filtered_book(const std::string& rows, bool table_list) {
  Engine engine = engine_with_blank_book();
  const std::size_t n = rows.size();
  const std::string last = std::to_string(n + 1);
  std::vector<std::pair<std::string, std::string>> entries{{"A1", "Name"}, {"B1", "Region"}, {"C1", "Qty"},
                                                           {"H1", "Key"},  {"I1", "Amount"}};
  for (std::size_t i = 0; i < n; ++i) {
    const std::string r = std::to_string(i + 2);
    entries.emplace_back("A" + r, "n" + r);
    entries.emplace_back("B" + r, rows[i] == 'h' ? "West" : "East");
    entries.emplace_back("C" + r, std::to_string((i + 1) * 10));
    entries.emplace_back("D" + r, "=C" + r + "*2");
    entries.emplace_back("E" + r, "=SUM($C$2:C" + r + ")");
    entries.emplace_back("H" + r, "k" + r);
    entries.emplace_back("I" + r, std::to_string(i + 1));
  }
  const std::string below = std::to_string(n + 3);
  entries.emplace_back("A" + below, "=SUM(C2:C" + last + ")");
  entries.emplace_back("B" + below, "=C5");
  entries.emplace_back("C" + below, "=COUNT(C3:C4)+SUM(I2:I" + last + ")");
  EXPECT_TRUE(type_cells(engine, entries).ok());
  EXPECT_TRUE(run(engine, "home.insertSheet", R"({"name": "Report", "before": 1})").ok());
  EXPECT_TRUE(type_cells(engine, {{"A1", "=Sheet1!C3"}, {"A2", "=SUM(Sheet1!C2:C" + last + ")"}, {"A3", "=Sheet1!A2:C3"}}, 1).ok());
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  EXPECT_TRUE(run(engine, "insert.table", R"({"range": "H1:I)" + last + R"("})").ok());
  EXPECT_TRUE(run(engine, "formulas.defineName", R"({"name": "Qtys", "refersTo": "=Sheet1!$C$2:$C$)" + last + R"("})").ok());
  EXPECT_TRUE(run(engine, "formulas.defineName", R"({"name": "Fourth", "refersTo": "=Sheet1!$C$5"})").ok());
  EXPECT_TRUE(run(engine, "home.conditionalFormat",
                  R"({"range": "C2:C)" + last + R"(", "rule": {"type": "expression", "formula": "=C2>D3"}})")
                  .ok());
  EXPECT_TRUE(run(engine, "home.conditionalFormat",
                  R"({"range": "A3:A4,A6:A)" + last + R"(", "rule": {"type": "expression", "formula": "=LEN(A3)>2"}})")
                  .ok());
  EXPECT_TRUE(run(engine, "data.validation",
                  R"({"range": "I4:I)" + last + R"(", "type": "custom", "formula1": "=I4>=0"})")
                  .ok());
  EXPECT_TRUE(run(engine, "insert.chart", R"({"range": "A1:C)" + last + R"("})").ok());
  EXPECT_TRUE(run(engine, "insert.sparkline", R"({"range": "C3:C3", "location": "F3"})").ok());
  EXPECT_TRUE(run(engine, "insert.sparkline", R"({"range": "C5:C6", "location": "F5"})").ok());
  EXPECT_TRUE(run(engine, "review.newNote", R"({"cell": "A2", "text": "top"})").ok());
  EXPECT_TRUE(run(engine, "review.newNote", R"({"cell": "A4", "text": "third"})").ok());
  // The chart stands over the list's rows, sized with them; the print area and page breaks fall on
  // shown and hidden rows.
  prepare(engine, [&](model::Workbook& wb) {
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    model::Chart& chart = sheet.charts.mut(0);
    chart.anchor.cell = cell("K4");
    chart.anchor.dy = 5;
    chart.anchor.height = 130;
    chart.anchor.mode = model::AnchorMode::MoveAndSize;
    sheet.print.print_area = range("A1:E" + last);
    sheet.print.row_breaks = {2, 5, 8};
    sheet.print.title_rows = std::pair<std::uint32_t, std::uint32_t>{3, 4};
    sheet.merges = {range("K2:L3"), range("K5:K7"), range("K9:L9")};
    sheet.hyperlinks.insert_or_assign(cell("A3"), model::Hyperlink{"#Sheet1!C4", std::nullopt, false});
    sheet.hyperlinks.insert_or_assign(cell("A6"), model::Hyperlink{"https://example.com/", std::nullopt, true});
  });
  if (table_list) {
    EXPECT_TRUE(run(engine, "insert.table", R"({"range": "A1:C)" + last + R"("})").ok());
  } else {
    EXPECT_TRUE(run(engine, "data.filter", R"({"range": "A1:C)" + last + R"("})").ok());
  }
  engine.active_book()->selection = {range("A2")};
  engine.active_book()->active_cell = cell("A2");
  EXPECT_TRUE(run(engine, "data.filterBy", R"({"column": "B", "values": ["East"]})").ok());
  return engine;
}

std::string book_json(const Engine& engine) {
  auto text = model::write_workbook_json(model_of(engine));
  return text.ok() ? text.value() : "unwritable: " + text.error();
}

// The first line where two books' JSON differ, with the lines before it; "" when they agree.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at > 300 ? at - 300 : 0;
  return "...\n" + a.substr(from, 400) + "\n--- against ---\n" + b.substr(from, 400);
}

struct RowRunsCase {
  const char* what;
  std::string rows;     // the list's rows, 'h' for a hidden one
  bool table_list;      // the list is a table with its filter, rather than an AutoFilter
  const char* deleted;  // the rows deleted (A1 rows) or, with `cells`, the block shifted up
  bool cells;
};

TEST(RowRunsDelete, OnePassEndsAsTheBandsDeletedOneByOne) {
  const RowRunsCase cases[] = {
      {"every other row hidden", ".h.h.h.h.h.h", false, "2:13", false},
      {"runs of hidden rows, the last rows hidden", "..hh...h..hhh", false, "2:14", false},
      {"the first row hidden, part of the list", "h..h.h..h.h", false, "3:10", false},
      {"a table's filter", ".h..hh.h.h", true, "2:11", false},
      {"cells shifted up, every other row hidden", ".h.h.h.h.h.h", false, "A2:E13", true},
      {"cells shifted up through runs", "h..hh.h...hh.", false, "A3:D13", true},
  };
  for (const RowRunsCase& c : cases) {
    SCOPED_TRACE(c.what);
    Engine one = filtered_book(c.rows, c.table_list);
    Engine bands = filtered_book(c.rows, c.table_list);
    const std::string before = book_json(one);
    ASSERT_EQ(before, book_json(bands));

    // The shown bands of the block deleted one by one from the last up, in one transaction, and the
    // filter evaluated again after cells shifted up: the deletion as it was made band by band.
    const model::Sheet& sheet = *model_of(bands).sheets[0];
    const std::vector<core::RangeRef> shown = model::shown_row_bands(sheet, range(c.deleted));
    ASSERT_GT(shown.size(), 1u);
    const CommandResult by_bands = run_edit_transaction(bands, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
      tx.skip_protection_check = !c.cells;
      for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const core::RangeRef& b = *it;
        model::sheet_mut(tx.workbook, 0);
        if (c.cells) {
          apply_structural_edit(tx.workbook, 0, formula::GridEdit::DeleteCells{b.start.row, b.start.col, b.end.row, b.end.col, formula::LineAxis::Rows});
        } else {
          apply_structural_edit(tx.workbook, 0, formula::GridEdit::DeleteLines{b.start.row, b.end.row - b.start.row + 1, formula::LineAxis::Rows});
        }
      }
      if (c.cells) apply_autofilter(tx.workbook, 0);
      tx.full_recalc = true;
      return Json(nullptr);
    });
    ASSERT_TRUE(by_bands.ok()) << outcome(by_bands);

    const CommandResult r = c.cells ? run(one, "home.deleteCells", R"({"range": ")" + std::string(c.deleted) + R"(", "shift": "up"})")
                                    : run(one, "home.deleteRows", R"({"rows": ")" + std::string(c.deleted) + R"("})");
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ(first_difference(book_json(one), book_json(bands)), "");
    EXPECT_NE(book_json(one), before);
    ASSERT_TRUE(run(one, "edit.undo").ok());
    EXPECT_EQ(first_difference(book_json(one), before), "") << "one undo brings every band back";
  }
}

}  // namespace
}  // namespace row_runs_delete_test
}  // namespace quorvel::engine::testing
