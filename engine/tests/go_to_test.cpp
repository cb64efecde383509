/*
 * Runs the edit.goTo and edit.goToSpecial commands on an in-memory book and checks the JSON reply,
 * the error text and the state left in the book. Each test fills a blank book through type_cells()
 * or prepare(), then sends commands with run_edit_more(). The commands share the book's active
 * sheet, active cell and selection, so the result of one call can set the starting point of the
 * next. That makes the order of cases and the selection resets part of the tests.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::error_text;
using testing::model_of;
using testing::prepare;
using testing::run_edit_more;
using testing::type_cells;

// Appends at the end, so the new sheet's index is the old sheet count. With one sheet in the blank
// book, Sheet2 gets index 1, the number used for its tables and in the expected results.
void add_sheet(model::Workbook& wb, const char* name) {
  wb.sheets.push_back(model::share_sheet(model::new_sheet(name)));
}

TEST(GoTo, ReferencesNamesAndTables) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    add_sheet(wb, "Sheet2");
    wb.names.push_back(model::DefinedName{"Block", std::nullopt, "Sheet1!$A$1:$C$3"});
    wb.names.push_back(model::DefinedName{"Rate", std::nullopt, "0.5"});
    // Sales spans A1:C10 with a totals row, and going to it selects A2:C9: row 1 is the header and
    // row 10 the totals. Heads has a single row and so no data rows, and the whole range E1:F1 is
    // selected instead.
    model::Table t;
    t.name = "Sales";
    t.range = *core::parse_a1("A1:C10");
    t.totals_row = true;
    model::Table header_only;
    header_only.name = "Heads";
    header_only.range = *core::parse_a1("E1:F1");
    model::Sheet* s = model::sheet_mut(wb, 1);
    s->tables = {t, header_only};
    s->merges = {*core::parse_a1("H2:I3")};
  });
  // Takes the prepared book as the saved state. Without this the sheet, names and tables added
  // above would already make it differ from what was saved, and the dirty() check below would say
  // nothing about edit.goTo.
  engine.books[0].saved_model = engine.books[0].model;
  struct Case {
    const char* reference;
    std::uint64_t sheet;
    const char* selection;
    const char* active;
  };
  // The order matters: B:D names no sheet and lands on sheet 1 because the case before it left
  // that sheet active. Names match regardless of case, as block and SALES show. H3 lies inside the
  // merge H2:I3, so the selection grows to the merge while H3 stays the active cell.
  const std::vector<Case> cases = {
      {"Sheet2!$B$5", 1, "B5", "B5"}, {"block", 0, "A1:C3", "A1"},     {"SALES", 1, "A2:C9", "A2"},
      {"Heads", 1, "E1:F1", "E1"},    {"Sheet2!H3", 1, "H2:I3", "H3"}, {"B:D", 1, "B:D", "B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    auto r = run_edit_more(engine, "edit.goTo", {{"reference", c.reference}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value(), Json({{"active", c.active}, {"selection", c.selection}}));
    EXPECT_EQ(model_of(engine).active_sheet, c.sheet);
  }
  // The loop has changed active_sheet, which is part of the model, yet moving around must not
  // count as an unsaved change.
  EXPECT_FALSE(engine.books[0].dirty());
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.goTo", {{"reference", "nowhere"}})), "Reference isn't valid.");
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.goTo", Json::object())),
            "invalid parameters for `edit.goTo`: missing `reference`");
  // Rate is a defined name, but its value is the constant 0.5 and not a place to go to.
  EXPECT_FALSE(run_edit_more(engine, "edit.goTo", {{"reference", "Rate"}}).ok());
  // The target may also be given under the key range.
  EXPECT_TRUE(run_edit_more(engine, "edit.goTo", {{"range", "C7"}}).ok());
}

TEST(GoToSpecial, KindsInTheScope) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(
      type_cells(engine, {{"A1", "1"}, {"B1", "x"}, {"C1", "=1/0"}, {"A2", "TRUE"}, {"A3", "=A1+1"}, {"C3", "3"}})
          .ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet* s = model::sheet_mut(wb, 0);
    // CellRef takes a zero-based row and column, so {1, 2} is C2. Row numbers count the same way:
    // the hidden row 2 below is the sheet's row 3.
    s->comments.insert_or_assign(core::CellRef{1, 2}, model::Comment{});
    s->rows.insert_or_assign(2, model::LineInfo{.hidden = true});
    model::CondFormat cf;
    cf.ranges = {*core::parse_a1("B2:B3")};
    s->cond_formats = {cf};
  });
  struct Case {
    const char* kind;
    const char* selection;
    int count;
  };
  // The used area is A1:C3, nine cells. Ranges run down each column, so blanks B2, B3 and C2
  // become B2:B3,C2; the comment on C2 does not fill it. Numbers include the formula result in A3
  // but not TRUE in A2. Only visible leaves out the hidden row 3, giving 3 columns by 2 rows, or 6
  // cells.
  const std::vector<Case> cases = {
      {"blanks", "B2:B3,C2", 3},
      {"constants", "A1:A2,B1,C3", 4},
      {"formulas", "A3,C1", 2},
      {"comments", "C2", 1},
      {"notes", "C2", 1},
      {"errors", "C1", 1},
      {"numbers", "A1,A3,C3", 3},
      {"text", "B1", 1},
      {"conditionalFormats", "B2:B3", 2},
      {"visible", "A1:A2,B1:B2,C1:C2", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Back to a single cell, which makes the used area the scope. Otherwise a multi-cell result,
    // such as B2:B3,C2 from blanks, would narrow the next search.
    engine.books[0].set_selection(Selection::at(core::CellRef{0, 0}));
    auto r = run_edit_more(engine, "edit.goToSpecial", {{"kind", c.kind}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value(), Json({{"count", c.count}, {"selection", c.selection}}));
  }
  // The selection's bounding rectangle is the scope when more than one cell is selected.
  engine.books[0].set_selection(Selection{{*core::parse_a1("A1:A1"), *core::parse_a1("B2:B2")}, {}, {}});
  auto r = run_edit_more(engine, "edit.goToSpecial", {{"kind", "blanks"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r.value()["selection"], "B2");
  EXPECT_EQ(core::cell_ref_to_a1(engine.books[0].active_cell), "B2");

  // Unlike defined names, kinds are case-sensitive. A known kind that matches nothing fails with a
  // different message, as the next check shows.
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.goToSpecial", {{"kind", "Blanks"}})),
            "invalid parameters for `edit.goToSpecial`: unknown kind `Blanks`");
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.goToSpecial", {{"kind", "dataValidation"}})),
            "No cells were found.");
  auto last = run_edit_more(engine, "edit.goToSpecial", {{"kind", "lastCell"}});
  ASSERT_TRUE(last.ok()) << error_text(last);
  EXPECT_EQ(last.value(), Json({{"active", "C3"}, {"selection", "C3"}}));
}

TEST(GoToSpecial, LimitsOfScopeAndSelection) {
  Engine engine = engine_with_blank_book();
  // 5,000 separate cells: every other row of column A gives 2,500 ranges, and of column C as many.
  std::vector<std::pair<std::string, std::string>> cells;
  // The rows are 1, 3, 5 up to 4999. The gaps, and the empty column B, keep neighbours from
  // joining into longer ranges.
  for (int i = 0; i < 2500; ++i) {
    cells.emplace_back("A" + std::to_string(2 * i + 1), "1");
    cells.emplace_back("C" + std::to_string(2 * i + 1), "1");
  }
  ASSERT_TRUE(type_cells(engine, cells).ok());
  auto r = run_edit_more(engine, "edit.goToSpecial", {{"kind", "numbers"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r.value()["count"], 5000);
  // The count still covers all 5,000 cells, while the selection stops at 2,000 ranges.
  EXPECT_EQ(engine.books[0].selection.size(), 2000u);

  // Four columns by 1,000,001 rows is 4,000,004 cells. The unknown kind Blanks gets the same
  // error, so the size is checked before the kind.
  engine.books[0].set_selection(Selection{{*core::parse_a1("A1:D1000001")}, {}, {}});
  for (const char* kind : {"blanks", "Blanks"}) {
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.goToSpecial", {{"kind", kind}})),
              "invalid parameters for `edit.goToSpecial`: range too large");
  }
}

// With no used cells lastCell falls back to A1 instead of failing with "No cells were found."
TEST(GoToSpecial, LastCellOfAnEmptySheetIsA1) {
  Engine engine = engine_with_blank_book();
  auto r = run_edit_more(engine, "edit.goToSpecial", {{"kind", "lastCell"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r.value(), Json({{"active", "A1"}, {"selection", "A1"}}));
}

}  // namespace
}  // namespace quorvel::engine
