// The scenario summary sheet and the advanced filter through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/scenario_store.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/hidden_rows.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"
#include "core/tests/support/one_processor.hpp"

namespace quorvel::engine::whatif_summary_filter_test {

using namespace quorvel::engine::testing;

std::string text_at(const Engine& engine, std::string_view a1, std::size_t sheet) {
  const core::Value v = value_of(engine, a1, sheet);
  if (v.is_text()) return v.as_text();
  if (v.is_number()) {
    char buf[40];
    // Twelve significant digits hide the rounding noise of binary fractions, so a computed 0.1 or
    // 306 can be compared with a short literal.
    std::snprintf(buf, sizeof buf, "%.12g", v.as_number());
    return buf;
  }
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  // Empty cells and booleans both end up here, so an expected "" does not tell them apart.
  return "";
}

Engine book_with_scenarios() {
  Engine engine = engine_with_blank_book();
  // With these inputs B10 is 1 + 20 + 300 = 321 and B11 is 1 / 2 = 0.5. The weights 1, 10 and 100
  // show in the result which input a scenario changed.
  EXPECT_TRUE(type_cells(engine, {{"B2", "1"}, {"B3", "2"}, {"B4", "3"}, {"B10", "=B2+B3*10+B4*100"}, {"B11", "=1/B3"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    const std::uint32_t two = derived_style(wb, [](model::Style& s) {
      s.set_num_fmt("0.00");
      s.font.bold = true;
    });
    // Rows and columns count from 0 in the model calls, so 1, 1 is B2. The style has both a number
    // format and bold, to show which of the two the report takes over.
    model::set_cell_style(*model::sheet_mut(wb, 0), 1, 1, two);  // B2
    // A stored value is a bare number or a quoted text. The two scenarios share B3, so together
    // they change three cells, not four. The last one belongs to another sheet and must stay out
    // of Sheet1's report.
    model::store_scenarios(wb, {
        model::Scenario{"Low", "Sheet1", "B2,B3", {"5", "\"10%\""}, ""},
        model::Scenario{"High", "Sheet1", "B3,B4", {"0", "\"=B2*2\""}, ""},
        model::Scenario{"Elsewhere", "Sheet2", "A1", {"1"}, ""},
    });
  });
  return engine;
}

TEST(ScenarioSummary, ReportsChangingAndResultCellsPerScenario) {
  Engine engine = book_with_scenarios();
  const CommandResult r = run(engine, "data.scenarioSummary", R"({"resultCells": " B10,B11 "})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value().dump(), R"({"changingCells":3,"resultCells":2,"scenarios":2,"sheet":"Scenario Summary"})");
  // The report comes after Sheet1, so its cells are read with an explicit sheet index.
  const std::size_t s = 1;
  EXPECT_EQ(model_of(engine).active_sheet, s);
  // A cell that a scenario doesn't change keeps its current value. Low sets B2 = 5 and B3 = 10% =
  // 0.1, so B10 is 5 + 1 + 300 = 306 and B11 is 1 / 0.1 = 10. High sets B3 = 0, which makes B11 a
  // division by zero, and its formula for B4 stays text, so multiplying it by 100 gives #VALUE!.
  const std::vector<std::pair<const char*, const char*>> expected{
      {"B2", "Scenario Summary"}, {"C3", "Current Values:"}, {"D3", "Low"}, {"E3", "High"}, {"B4", "Changing Cells:"},
      {"B5", "$B$2"}, {"C5", "1"}, {"D5", "5"}, {"E5", "1"},
      {"B6", "$B$3"}, {"C6", "2"}, {"D6", "0.1"}, {"E6", "0"},
      {"B7", "$B$4"}, {"C7", "3"}, {"D7", "3"}, {"E7", "=B2*2"},
      {"B8", "Result Cells:"}, {"B9", "$B$10"}, {"C9", "321"}, {"D9", "306"}, {"E9", "#VALUE!"},
      {"B10", "$B$11"}, {"C10", "0.5"}, {"D10", "10"}, {"E10", "#DIV/0!"},
      {"B12", "Notes: Current Values column represents values of changing cells at time Scenario Summary Report was created."},
  };
  for (const auto& [a1, want] : expected) EXPECT_EQ(text_at(engine, a1, s), want) << a1;
  const model::Workbook& wb = model_of(engine);
  const model::Sheet& sheet = *wb.sheets[s];
  // Row 4, column 3 counted from 0 is D5, Low's value for B2, the cell given the format 0.00.
  const model::Style& d5 = model::style_by_id(wb.styles, model::effective_style_id(sheet, 4, 3));
  EXPECT_EQ(d5.num_fmt_code(), "0.00");
  EXPECT_FALSE(d5.font.bold);  // only the number format comes from the changing cell
  EXPECT_TRUE(model::style_by_id(wb.styles, model::effective_style_id(sheet, 1, 1)).font.bold);
  EXPECT_EQ(sheet.cols.lookup(1)->size, 110.0f);
  EXPECT_EQ(sheet.cols.lookup(2)->size, 100.0f);
  EXPECT_EQ(number_of(engine, "B10", 0), 321);  // the workbook's own cells are untouched
  // The report sheet has no scenarios; going back and running again gives the next name.
  EXPECT_EQ(outcome(run(engine, "data.scenarioSummary")), "There are no scenarios on this sheet.");
  // Scenarios belong to the sheet they were made on, and the first run left the report active, so
  // Sheet1 has to be activated before the second run.
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  const CommandResult again = run(engine, "data.scenarioSummary");
  ASSERT_TRUE(again.ok()) << outcome(again);
  EXPECT_EQ(again.value().at("sheet"), "Scenario Summary 2");
  // The second report is the last sheet, index 2. Its changing cells end in row 7, and one blank
  // row puts the note in B9; in the first report the result cells end in row 10, so the note is in
  // B12.
  EXPECT_EQ(text_at(engine, "B9", 2), text_at(engine, "B12", 1));  // no result cells: the note follows the changing rows
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // Sheet1 and the first report remain: the undo takes back just the second run.
  EXPECT_EQ(model_of(engine).sheets.size(), 2u);
}

TEST(ScenarioSummary, ShowEntersAStoredFormulaWhileTheSummaryKeepsItText) {
  Engine engine = book_with_scenarios();
  ASSERT_TRUE(run(engine, "data.scenarioShow", R"({"name": "High"})").ok());
  // Showing a scenario enters its values as if typed, so the text that the report prints as it
  // stands becomes a live formula here.
  EXPECT_EQ(formula_at(engine, "B4"), "=B2*2");
}

TEST(ScenarioSummary, Refusals) {
  Engine engine = book_with_scenarios();
  EXPECT_EQ(outcome(run(engine, "data.scenarioSummary", R"({"resultCells": "Sheet2!B10"})")),
            "invalid parameters for `data.scenarioSummary`: no sheet named `Sheet2`");
  // With Sheet2 present the same request gets past the name check and meets the next one, which
  // wants the result cells on the scenarios' own sheet.
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  EXPECT_EQ(outcome(run(engine, "data.scenarioSummary", R"({"resultCells": "Sheet2!B10"})")),
            "invalid parameters for `data.scenarioSummary`: result cells must be on the scenarios' sheet");
  // A1:Z10 is 26 columns by 10 rows, 260 cells, just over the limit of 255.
  EXPECT_EQ(outcome(run(engine, "data.scenarioSummary", R"({"resultCells": "A1:Z10"})")),
            "invalid parameters for `data.scenarioSummary`: too many cells (at most 255)");
  EXPECT_EQ(model_of(engine).sheets.size(), 2u);
}

// A list in A1:C11 (Name, Price, Qty) and criteria typed from H1.
Engine book_with_list() {
  Engine engine = engine_with_blank_book();
  const char* names[] = {"apple", "ABCdef", "xabc", "abc", "ac", "zebra", "n", "Apple", "", "pear"};
  const char* prices[] = {"100", "150", "", "50", "x", "200", "99", "100", "300", "5"};
  // The spaces around Price are deliberate: the criteria below use the label "price", so labels
  // must match without regard to case or outer spaces.
  std::vector<std::pair<std::string, std::string>> cells{{"A1", "Name"}, {"B1", " Price "}, {"C1", "Qty"}};
  for (int i = 0; i < 10; ++i) {
    const std::string row = std::to_string(i + 2);
    cells.emplace_back("A" + row, names[i]);
    cells.emplace_back("B" + row, prices[i]);
    cells.emplace_back("C" + row, std::to_string(i));
  }
  EXPECT_TRUE(type_cells(engine, cells).ok());
  // Row 3, column 1 counted from 0 is B4, which was typed as blank. The value differs from 100 by
  // so little that the cases below can tell exact comparisons from tolerant ones.
  prepare(engine, [](model::Workbook& wb) { model::set_cell_value(*model::sheet_mut(wb, 0), 3, 1, core::Value::number(100 + 1e-13)); });
  return engine;
}

std::vector<int> hidden_rows(const Engine& engine) {
  std::vector<int> out;
  // Just the rows with a record of their own are visited; a row without one is not hidden.
  for (const auto& [row, line] : model_of(engine).sheets[0]->rows.get())
    if (line.hidden) out.push_back(static_cast<int>(row) + 1);
  return out;
}

TEST(AdvancedFilter, CriteriaSelectRecords) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> criteria;  // typed from H1
    const char* range;
    std::vector<int> hidden;  // 1-based rows of the list left hidden
  };
  // A bare text matches the start of a name without regard to case: abc finds ABCdef and abc. With
  // an equals sign the whole text must match, so =a*c finds abc and ac. The apostrophe keeps such
  // an entry from being typed as a formula. For numbers, a bare 100 also takes 100 + 1e-13 in row
  // 4, while =100 does not. Conditions in one row must all hold, and rows are alternatives. In a
  // formula criterion, B2 stands for the first record and moves down with each one.
  const std::vector<Case> cases = {
      {{{"H1", "price"}}, "H1", {}},
      {{{"H1", "price"}, {"H2", ">100"}}, "H1:H2", {2, 5, 6, 8, 9, 11}},
      {{{"H1", "price"}, {"H2", "'=100"}}, "H1:H2", {3, 4, 5, 6, 7, 8, 10, 11}},
      {{{"H1", "price"}, {"H2", "100"}}, "H1:H2", {3, 5, 6, 7, 8, 10, 11}},
      {{{"H1", "price"}, {"H2", "<>100"}}, "H1:H2", {2, 9}},
      {{{"H1", "name"}, {"H2", "abc"}}, "H1:H2", {2, 4, 6, 7, 8, 9, 10, 11}},
      {{{"H1", "name"}, {"H2", "'=abc"}}, "H1:H2", {2, 3, 4, 6, 7, 8, 9, 10, 11}},
      {{{"H1", "name"}, {"H2", "'=a*c"}}, "H1:H2", {2, 3, 4, 7, 8, 9, 10, 11}},
      {{{"H1", "name"}, {"H2", "<>a*"}}, "H1:H2", {2, 3, 5, 6, 9}},
      {{{"H1", "name"}, {"H2", "'="}}, "H1:H2", {2, 3, 4, 5, 6, 7, 8, 9, 11}},
      {{{"H1", "name"}, {"H2", ">m"}}, "H1:H2", {2, 3, 5, 6, 9, 10}},
      {{{"H1", "name"}, {"H2", "a*"}, {"I1", "qty"}, {"I2", ">3"}, {"H3", "pear"}}, "H1:I3", {2, 3, 4, 5, 7, 8, 10}},
      // A text is greater than any number; 100 + 1e-13 equals 100 in a formula's comparison.
      {{{"H2", "=B2>100"}}, "H1:H2", {2, 4, 5, 8, 9, 11}},
      {{{"H1", "x"}, {"H2", "=$C$2=0"}}, "H1:H2", {}},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so that rows hidden by one filter can't show up in the next.
    Engine engine = book_with_list();
    ASSERT_TRUE(type_cells(engine, c.criteria).ok());
    const Json params = {{"range", "A1:C11"}, {"criteria", c.range}};
    const CommandResult r = run(engine, "data.advancedFilter", params.dump());
    ASSERT_TRUE(r.ok()) << c.criteria.back().second << ": " << outcome(r);
    EXPECT_EQ(hidden_rows(engine), c.hidden) << c.criteria.back().second;
    EXPECT_EQ(r.value().at("hiddenRows"), c.hidden.size());
    // The list has 10 records below its header, and a record is either matched or hidden.
    EXPECT_EQ(r.value().at("matched"), 10 - c.hidden.size());
  }
}

TEST(AdvancedFilter, AllSelectedUnhidesAndUniqueKeepsTheFirst) {
  Engine engine = book_with_list();
  ASSERT_TRUE(type_cells(engine, {{"H1", "qty"}, {"H2", "<3"}, {"J1", "qty"}}).ok());
  ASSERT_TRUE(run(engine, "data.advancedFilter", R"({"range": "A1:C11", "criteria": "H1:H2"})").ok());
  // Quantities 0, 1 and 2 pass, which leaves 7 of the 10 records hidden.
  EXPECT_EQ(hidden_rows(engine).size(), 7u);
  ASSERT_TRUE(run(engine, "data.advancedFilter", R"({"range": "A1:C11", "criteria": "J1"})").ok());
  // A label with no condition under it selects all records. The row records must be gone
  // altogether, not just marked as visible.
  EXPECT_TRUE(model_of(engine).sheets[0]->rows.empty());
  ASSERT_TRUE(type_cells(engine, {{"C9", "0"}, {"B9", "100"}}).ok());  // row 9 now equals row 2 but for case
  const CommandResult r = run(engine, "data.advancedFilter", R"({"range": "A1:C11", "criteria": "J1", "unique": true})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  // Row 9 is now Apple, 100, 0 against apple, 100, 0 in row 2. Case doesn't count, so the later
  // row is the duplicate and the first stays.
  EXPECT_EQ(hidden_rows(engine), (std::vector<int>{9}));
}

TEST(AdvancedFilter, CopiesSelectedRecordsAsValues) {
  Engine engine = book_with_list();
  // C2 is a formula giving 0, so the first record is still selected by <3. K11 and K12 mark the
  // edge of the block that gets cleared: the list is 11 rows high, so from K1 the block ends at
  // row 11.
  ASSERT_TRUE(type_cells(engine, {{"H1", "qty"}, {"H2", "<3"}, {"C2", "=1-1"}, {"K11", "old"}, {"K12", "stays"}}).ok());
  const CommandResult r = run(engine, "data.advancedFilter", R"({"range": "A1:C11", "criteria": "H1:H2", "copyTo": "K1"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  // The header and three records make four rows, and the list's three columns run from K to M.
  EXPECT_EQ(r.value().dump(), R"({"matched":3,"range":"K1:M4"})");
  EXPECT_EQ(text_at(engine, "K1", 0), "Name");
  EXPECT_EQ(text_at(engine, "M2", 0), "0");
  EXPECT_EQ(formula_at(engine, "M2"), "0");  // a value, not the formula
  EXPECT_EQ(text_at(engine, "K4", 0), "xabc");
  EXPECT_EQ(text_at(engine, "K11", 0), "");  // the list-sized block is cleared
  EXPECT_EQ(text_at(engine, "K12", 0), "stays");
  // Copying leaves the list itself as it was, with no row hidden.
  EXPECT_TRUE(hidden_rows(engine).empty());
}

// A list long enough to be tested in pieces side by side, two criteria rows (price > 900 and
// qty < 10, or name beginning "b"), blanks among the records: each record as a row-by-row reading
// gives it.
TEST(AdvancedFilter, ALongListSelectsAsRowByRow) {
  constexpr std::uint32_t RECORDS = 200'000;
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    const core::Value names[] = {core::text_value("apple"), core::text_value("Banana"), core::text_value("cherry")};
    model::store_set_cell(s.cells, 0, 0, model::Cell{core::text_value("Name"), nullptr, 0});
    model::store_set_cell(s.cells, 0, 1, model::Cell{core::text_value("Price"), nullptr, 0});
    model::store_set_cell(s.cells, 0, 2, model::Cell{core::text_value("Qty"), nullptr, 0});
    for (std::uint32_t r = 1; r <= RECORDS; ++r) {
      // The header is in row 0, so r is both the number of the record and its row index. The cells
      // are stored directly, which avoids typing some 600,000 entries.
      model::store_set_cell(s.cells, r, 0, model::Cell{names[r % 3], nullptr, 0});
      if (r % 101 != 0) model::store_set_cell(s.cells, r, 1, model::Cell{core::Value::number(double(r % 1000)), nullptr, 0});
      model::store_set_cell(s.cells, r, 2, model::Cell{core::Value::number(double(r % 37)), nullptr, 0});
    }
  });
  // H2, F3 and G3 stay blank, and a blank cell in a criteria row sets no condition.
  ASSERT_TRUE(type_cells(engine, {{"F1", "Price"}, {"G1", "Qty"}, {"H1", "Name"}, {"F2", ">900"}, {"G2", "<10"}, {"H3", "b"}}).ok());
  const CommandResult r = run(engine, "data.advancedFilter", R"({"range": "A1:C200001", "criteria": "F1:H3"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  const model::Sheet& sheet = *model_of(engine).sheets[0];
  std::uint64_t matched = 0;
  for (std::uint32_t row = 1; row <= RECORDS; ++row) {
    const bool priced = row % 101 != 0;
    // Record 926 passes the first row: price 926, and 926 % 37 = 1. Record 1 is a Banana and
    // passes the second. Record 909 is a multiple of 101, so its price is blank, and a blank is
    // not greater than 900; its name is apple, so it is hidden.
    const bool keep = (priced && row % 1000 > 900 && row % 37 < 10) || row % 3 == 1;
    matched += keep ? 1 : 0;
    // The ASSERT stops at the first wrong record instead of printing up to 200,000 failures.
    ASSERT_EQ(model::row_hidden(sheet, row), !keep) << "row " << row + 1;
  }
  EXPECT_EQ(r.value().at("matched"), matched);
  EXPECT_EQ(r.value().at("hiddenRows"), RECORDS - matched);
}

TEST(AdvancedFilter, OneThreadAndManyHideTheSameRows) {
  constexpr std::uint32_t RECORDS = 60'000;
  // The list is built by a function because two equal books are needed, one for each run; the
  // comparison with the state before also relies on them being equal.
  const auto list = [] {
    Engine engine = engine_with_blank_book();
    prepare(engine, [](model::Workbook& wb) {
      model::Sheet& s = *model::sheet_mut(wb, 0);
      const core::Value names[] = {core::text_value("apple"), core::text_value("Banana"), core::text_value("cherry")};
      model::store_set_cell(s.cells, 0, 0, model::Cell{core::text_value("Name"), nullptr, 0});
      model::store_set_cell(s.cells, 0, 1, model::Cell{core::text_value("Price"), nullptr, 0});
      for (std::uint32_t r = 1; r <= RECORDS; ++r) {
        if (r % 53 != 0) model::store_set_cell(s.cells, r, 0, model::Cell{names[(r * 7) % 3], nullptr, 0});
        model::store_set_cell(s.cells, r, 1, model::Cell{core::Value::number(double((r * 31) % 1000)), nullptr, 0});
      }
      // These two rows have records before the filter runs. Both hold cherry at price 0 and so
      // meet the second criteria row: one is hidden and has to be shown again, the other has a
      // height that has to survive.
      s.rows.edit()[5'000].hidden = true;
      s.rows.edit()[20'000].size = 25;
    });
    EXPECT_TRUE(type_cells(engine, {{"E1", "Price"}, {"F1", "Name"}, {"E2", ">=700"}, {"F2", "b"}, {"F3", "<>apple"}, {"E3", "<100"}}).ok());
    return engine;
  };
  const char* params = R"({"range": "A1:B60001", "criteria": "E1:F3"})";
  Engine alone = list();
  const auto before = model::write_workbook_json(model_of(alone));
  ASSERT_TRUE(before.ok());
  // The result is assigned inside the lambda, so it needs a value first. If the lambda never ran,
  // this text would differ from the other run's outcome and the test would fail.
  CommandResult alone_r = core::Err{EngineError::message("not run")};
  core::test_support::on_one_processor([&] { alone_r = run(alone, "data.advancedFilter", params); });
  Engine spread = list();
  const CommandResult spread_r = run(spread, "data.advancedFilter", params);
  // Checked before the comparison, since two runs refused with the same error would otherwise
  // count as equal.
  ASSERT_TRUE(spread_r.ok()) << outcome(spread_r);
  EXPECT_EQ(outcome(alone_r), outcome(spread_r));
  EXPECT_EQ(model::hidden_row_runs(*model_of(alone).sheets[0], 0, UINT32_MAX),
            model::hidden_row_runs(*model_of(spread).sheets[0], 0, UINT32_MAX));
  // The whole workbook is compared as well, which catches differences in row records that the runs
  // of hidden rows don't show, such as a lost height.
  EXPECT_EQ(*model::write_workbook_json(model_of(alone)), *model::write_workbook_json(model_of(spread)));
  ASSERT_TRUE(run(spread, "edit.undo").ok());
  // The state before came from the other book, so this checks both the undo and that the two books
  // started out equal.
  EXPECT_EQ(*model::write_workbook_json(model_of(spread)), *before);
}

TEST(AdvancedFilter, Refusals) {
  struct Case {
    const char* params;
    std::vector<std::pair<std::string, std::string>> criteria;
    const char* error;
  };
  // The unknown label is reported trimmed and in lower case, the form used for matching. B5 lies
  // inside the list A1:C11, so copying there would overwrite records.
  const std::vector<Case> cases = {
      {R"({"range": "A1:C11"})", {}, "invalid parameters for `data.advancedFilter`: missing `criteria`"},
      {R"({"range": "A1:C11", "criteria": "H1:H2"})", {{"H1", " Qty2 "}, {"H2", "1"}},
       "The criteria label `qty2` doesn't match a column of the list."},
      {R"({"range": "A1:C11", "criteria": "H1:H2", "copyTo": "B5"})", {{"H1", "qty"}, {"H2", "1"}},
       "The extract range can't overlap the list range."},
      {R"({"range": "A1:ZZ100000", "criteria": "H1"})", {}, "invalid parameters for `data.advancedFilter`: the list range is too large"},
      {R"({"range": "A1:C11", "criteria": "H1:H10002"})", {}, "invalid parameters for `data.advancedFilter`: the criteria range is too large"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_list();
    if (!c.criteria.empty()) ASSERT_TRUE(type_cells(engine, c.criteria).ok());
    EXPECT_EQ(outcome(run(engine, "data.advancedFilter", c.params)), c.error) << c.params;
    // A refused filter must leave the list as it was, with no row hidden.
    EXPECT_TRUE(hidden_rows(engine).empty());
  }
  Engine other = book_with_list();
  prepare(other, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  ASSERT_TRUE(type_cells(other, {{"H1", "qty"}, {"H2", "1"}}).ok());
  // The same B5 is accepted on another sheet, so the overlap check compares sheets too. One record
  // has quantity 1, and with the header that fills rows 5 and 6; the reported range leaves out the
  // sheet's name.
  EXPECT_EQ(outcome(run(other, "data.advancedFilter", R"({"range": "A1:C11", "criteria": "H1:H2", "copyTo": "Sheet2!B5"})")),
            R"({"matched":1,"range":"B5:D6"})");
}

}  // namespace quorvel::engine::whatif_summary_filter_test
