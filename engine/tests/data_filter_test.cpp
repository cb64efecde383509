// AutoFilter evaluation, the filter commands and the drop-down's values, through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "model/hidden_rows.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"
#include "core/tests/support/one_processor.hpp"

namespace quorvel::engine::data_filter_test {

using namespace quorvel::engine::testing;

// Writes the selection and active cell straight into the book instead of going through the
// dispatcher. Commands run without a range take their target from these two fields, so a test
// calls this first.
void select(Engine& engine, std::string_view a1, std::string_view active) {
  engine.active_book()->selection = {range(a1)};
  engine.active_book()->active_cell = cell(active);
}

// A header "H" in A1 over the texts in A2 down, with a filter over them and the one criterion.
Engine filtered(const std::vector<std::string>& values, model::FilterCriterion criterion) {
  Engine engine = engine_with_blank_book();
  // The header takes row 1, so values[i] is typed into row i + 2: values[0] lands in A2, whose
  // 0-based row is 1.
  std::vector<std::pair<std::string, std::string>> entries{{"A1", "H"}};
  for (std::size_t i = 0; i < values.size(); ++i) entries.emplace_back("A" + std::to_string(i + 2), values[i]);
  EXPECT_TRUE(type_cells(engine, entries).ok());
  // With the header on 0-based row 0, the number of values is also the 0-based index of the last
  // data row: four values give the range A1:A5.
  const auto last = static_cast<std::uint32_t>(values.size());
  prepare(engine, [&](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    s.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {last, 0}}, {model::FilterEntry{0, criterion}}};
    // Storing the filter hides nothing by itself. This call tests the rows against the criterion
    // and sets their hidden marks, so it must follow the assignment.
    apply_autofilter(wb, 0);
  });
  return engine;
}

// "x" for each hidden data row, "." for each shown one.
std::string hidden_marks(const Engine& engine, std::size_t rows) {
  std::string out;
  const model::Sheet& s = *model_of(engine).sheets[0];
  // Rows are 0-based here, so starting at 1 skips the header and the bound is inclusive. The first
  // mark stands for sheet row 2.
  for (std::uint32_t r = 1; r <= rows; ++r) out += model::row_hidden(s, r) ? 'x' : '.';
  return out;
}

TEST(AutoFilterEvaluation, Criteria) {
  // Builds a criterion with a single condition. The second condition is left empty, so the joining
  // flag has nothing to join.
  const auto custom = [](std::string op, std::string v) {
    return model::FilterCustom{model::FilterCondition{std::move(op), std::move(v)}, std::nullopt, true};
  };
  const struct {
    const char* name;
    // The texts are typed as input, so "10" becomes a number and "#N/A" an error, while "" leaves
    // a blank row inside the filter range.
    std::vector<std::string> values;
    // A top count sets a threshold, not a number of rows. For 9, 8, 7, 7, 1 the third largest is
    // 7, so both sevens stay and four rows show; for 9, 9, 9, 5, 1 it is 9, so 5 is hidden. A
    // count of 0 works as 1. Averages are strict: 1, 2, 3 have the mean 2, and the 2 itself fails
    // both above and below.
    model::FilterCriterion criterion;
    // One mark for each value, in typing order. In the first case only "APPLE" shows: A-Z match in
    // either case, but the differing non-ASCII bytes of the second value do not, and the blank
    // fails because the blanks flag is false.
    const char* want;
  } cases[] = {
      {"values fold A-Z only", {"APPLE", "\xC3\x84pple", "pear", ""}, model::FilterValues{{"apple", "\xC3\xA4pple"}, false}, ".xxx"},
      {"values with blanks", {"a", "", "b"}, model::FilterValues{{}, true}, "x.x"},
      {"no values hides all", {"a", "b"}, model::FilterValues{{}, false}, "xx"},
      {"error literal", {"#N/A", "1"}, model::FilterValues{{"#N/A"}, false}, ".x"},
      {"top 3 keeps ties", {"9", "8", "7", "7", "1"}, model::FilterTop10{false, false, 3}, "....x"},
      {"top 3 of nines", {"9", "9", "9", "5", "1"}, model::FilterTop10{false, false, 3}, "...xx"},
      {"top 0 keeps the largest", {"1", "5", "5"}, model::FilterTop10{false, false, 0}, "x.."},
      {"bottom 1", {"1", "5", "text"}, model::FilterTop10{true, false, 1}, ".xx"},
      {"top without numbers", {"a", "b"}, model::FilterTop10{}, "xx"},
      {"above average strict", {"1", "2", "3"}, model::FilterAboveAverage{true}, "xx."},
      {"below average", {"1", "2", "3"}, model::FilterAboveAverage{false}, ".xx"},
      {"greater hides text and blanks", {"11", "abc", "", "5"}, custom(">", "10"), ".xxx"},
      {"wildcard equals", {"Apple", "avocado", "banana"}, custom("=", "a*"), "..x"},
      {"not equal number", {"10", "11", "abc"}, custom("<>", "10"), "x.."},
      {"unknown operator holds", {"1", "a"}, custom("==", "1"), ".."},
      {"equals empty", {"", "a"}, custom("=", ""), ".x"},
      {"not equals empty", {"", "a"}, custom("<>", ""), "x."},
      {"contains", {"Hello", "world"}, custom("contains", "ELL"), ".x"},
      {"a wildcard needs = or <>", {"a*b", "ab"}, custom("beginsWith", "a*"), ".x"},
  };
  for (const auto& c : cases) {
    Engine engine = filtered(c.values, c.criterion);
    EXPECT_EQ(hidden_marks(engine, c.values.size()), c.want) << c.name;
  }
}

TEST(AutoFilterEvaluation, OrAndPercentIconsAndRecords) {
  // The false flag joins the two conditions with "or": 1 is below 2 and 9 is above 8, so both
  // stay, while 5 meets neither.
  model::FilterCustom either{{">", "8"}, model::FilterCondition{"<", "2"}, false};
  EXPECT_EQ(hidden_marks(filtered({"1", "5", "9"}, either), 3), ".x.");
  std::vector<std::string> numbers;
  for (int i = 1; i <= 25; ++i) numbers.push_back(std::to_string(i));
  // The second flag makes the count a percentage. Ten percent of 25 numbers is 2.5, and three rows
  // are kept: 23, 24 and 25.
  EXPECT_EQ(hidden_marks(filtered(numbers, model::FilterTop10{false, true, 10}), 25), "xxxxxxxxxxxxxxxxxxxxxx...");

  // An icon criterion keeps hidden rows hidden and shown rows shown; a shown row gains no record.
  Engine engine = filtered({"1", "2", "3"}, model::FilterIcon{"3Arrows", 0});
  prepare(engine, [](model::Workbook& wb) {
    // Key 2 is sheet row 3, the one holding "2". Editing it creates the sheet's single row record,
    // which the size check below counts.
    model::sheet_mut(wb, 0)->rows.edit()[2].hidden = true;
    apply_autofilter(wb, 0);
  });
  EXPECT_EQ(hidden_marks(engine, 3), ".x.");
  EXPECT_EQ(model_of(engine).sheets[0]->rows.size(), 1u);
}

TEST(FilterCommands, SwitchOnRemovalAndTheDropDownsOn) {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> entries;
  for (int r = 1; r <= 50; ++r) {
    for (char c : {'A', 'B', 'C', 'D'}) entries.emplace_back(std::string(1, c) + std::to_string(r), r == 1 ? "h" : "1");
  }
  ASSERT_TRUE(type_cells(engine, entries).ok());
  select(engine, "A1:D1", "A1");
  // Only the header cells are selected and no range is given, so the command extends the selection
  // down to the end of the filled block, row 50.
  EXPECT_EQ(outcome(run(engine, "data.filter")), R"({"filter":true,"range":"A1:D50"})");
  // An explicit range is taken as it stands, even one that holds just the header row, and it
  // replaces the filter already there.
  EXPECT_EQ(outcome(run(engine, "data.filter", R"({"on": true, "range": "A1:D1"})")), R"({"filter":true,"range":"A1:D1"})");
  EXPECT_EQ(a1(model_of(engine).sheets[0]->autofilter->range), "A1:D1");
  // Puts the 50-row range back, so that rows 3 to 5 lie inside the filter and row 60 lies below
  // it.
  ASSERT_TRUE(run(engine, "data.filter", R"({"on": true, "range": "A1:D50"})").ok());

  // Rows 3-5 filtered out, row 60 hidden by hand: removal shows only the filtered ones.
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // The criterion and the hidden marks are written by hand, without evaluating the filter. Every
    // data row would fail "none", so applying it would hide far more than the three rows wanted
    // here.
    s.autofilter->criteria.push_back(model::FilterEntry{0, model::FilterValues{{"none"}, false}});
    for (std::uint32_t r : {2u, 3u, 4u, 59u}) s.rows.edit()[r].hidden = true;
  });
  EXPECT_EQ(outcome(run(engine, "data.filter", R"({"on": false})")), R"({"filter":false})");
  const model::Sheet& s = *model_of(engine).sheets[0];
  EXPECT_FALSE(s.autofilter.has_value());
  EXPECT_FALSE(model::row_hidden(s, 3));
  EXPECT_TRUE(model::row_hidden(s, 59));
  // Switching off a filter that is already off succeeds with the same answer, so callers need not
  // ask first.
  EXPECT_EQ(outcome(run(engine, "data.filter", R"({"on": false})")), R"({"filter":false})");
}

TEST(FilterCommands, ATablesButtonsFlip) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "h"}, {"A2", "a"}, {"A3", "b"}}).ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:A3"})").ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // Gives the table its own criterion and hides row 3, whose "b" fails it, as if the filter had
    // been applied.
    s.tables[0].filter.push_back(model::FilterEntry{0, model::FilterValues{{"a"}, false}});
    s.rows.edit()[2].hidden = true;
  });
  select(engine, "A2", "A2");
  // With the active cell inside a table and no parameters, the command flips that table's buttons
  // and answers null, instead of making a sheet filter and reporting its range.
  EXPECT_EQ(outcome(run(engine, "data.filter")), "null");
  const model::Sheet& s = *model_of(engine).sheets[0];
  EXPECT_FALSE(s.tables[0].filter_button);
  EXPECT_TRUE(s.tables[0].filter.empty());
  EXPECT_FALSE(model::row_hidden(s, 2));  // the rows its criteria hid come back
  EXPECT_FALSE(s.autofilter.has_value());
  EXPECT_EQ(outcome(run(engine, "data.filter")), "null");
  EXPECT_TRUE(model_of(engine).sheets[0]->tables[0].filter_button);
}

TEST(FilterCommands, FilterByCriteriaErrorsAndOrder) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B1", "k"}, {"C1", "n"}, {"B2", "x"}, {"B3", "y"}, {"B4", "x"}, {"C2", "1"},
                                  {"C3", "2"}, {"C4", "30"}})
                  .ok());
  // Row 21 lies outside the list, yet it counts in every hiddenRows below, because that figure
  // covers the whole sheet and not just the filter range.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->rows.edit()[20].hidden = true; });
  select(engine, "B2", "B2");
  // No filter exists yet, so the command first switches one on over the block around B2. Only row
  // 3 ("y") fails, and row 21 makes the count 2.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "B", "values": ["x"]})")), R"({"hiddenRows":2})");
  const model::AutoFilter& af = *model_of(engine).sheets[0]->autofilter;
  EXPECT_EQ(a1(af.range), "B1:C4");

  // Letters name sheet columns, while numbers count from the filter's first column. Over B1:C4,
  // "A" is therefore outside, and so is 2, since only 0 and 1 exist. Anything that is not a whole
  // non-negative number or plain letters is reported as missing; the largest 32-bit number still
  // reads as a column and fails on the range.
  const struct {
    const char* params;
    const char* want;
  } errors[] = {
      {R"({})", "invalid parameters for `data.filterBy`: missing `column`"},
      {R"({"column": "B1"})", "invalid parameters for `data.filterBy`: missing `column`"},
      {R"({"column": -1})", "invalid parameters for `data.filterBy`: missing `column`"},
      {R"({"column": 1.5})", "invalid parameters for `data.filterBy`: missing `column`"},
      {R"({"column": "A"})", "invalid parameters for `data.filterBy`: column outside the filter range"},
      {R"({"column": 2})", "invalid parameters for `data.filterBy`: column outside the filter range"},
      {R"({"column": 4294967295})", "invalid parameters for `data.filterBy`: column outside the filter range"},
  };
  for (const auto& e : errors) EXPECT_EQ(outcome(run(engine, "data.filterBy", e.params)), e.want) << e.params;

  // Number 1 is column C here. Criteria on different columns must all hold: C = 2 is met by row 3
  // alone, whose key is "y" and not "x", so all three data rows are hidden, and row 21 makes four.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": 1, "custom": {"value": "2"}})")), R"({"hiddenRows":4})");
  // Replaces the criterion of column B and keeps that of C. Row 3 now meets both, leaving rows 2,
  // 4 and 21 hidden.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "B", "values": ["y"]})")), R"({"hiddenRows":3})");
  const model::AutoFilter& now = *model_of(engine).sheets[0]->autofilter;
  ASSERT_EQ(now.criteria.size(), 2u);
  EXPECT_EQ(now.criteria[0].column, 1u);  // the replaced criterion went last
  EXPECT_EQ(now.criteria[1].column, 0u);
  // The command gave only a value, so this checks the defaults: the operator "=" and conditions
  // joined with "and".
  const auto* c = std::get_if<model::FilterCustom>(&now.criteria[0].criterion);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->a.op, "=");
  EXPECT_TRUE(c->and_);

  // An empty object means the top 10. With three numbers in C all of them pass, so the "y"
  // criterion on B alone decides and the count stays at 3.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "C", "top": {}})")), R"({"hiddenRows":3})");
  const auto* top = std::get_if<model::FilterTop10>(&model_of(engine).sheets[0]->autofilter->criteria[1].criterion);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->count, 10u);
  // Blanks without a list of values removes the column's criterion instead of asking for blank
  // cells. Column C has no blanks, so asking for them would have hidden all three data rows and
  // given 4.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "C", "blanks": true})")), R"({"hiddenRows":3})");
  EXPECT_EQ(model_of(engine).sheets[0]->autofilter->criteria.size(), 1u);

  EXPECT_EQ(outcome(run(engine, "data.clearFilter")), "null");
  // The mean of 1, 2 and 30 is 11, so just row 4 shows; rows 2, 3 and 21 make the count.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "C", "aboveAverage": true})")), R"({"hiddenRows":3})");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model::row_hidden(*model_of(engine).sheets[0], 1), false);
}

TEST(FilterCommands, AFailingFilterByChangesNothing) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "k"}, {"A2", "x"}, {"A3", "y"}}).ok());
  select(engine, "A2", "A2");
  // Taken after the typing and selecting, so that any difference later comes from the command
  // alone.
  const SharedWorkbook before = engine.active_book()->model;
  const std::size_t steps = engine.active_book()->undo.size();
  const std::size_t logged = engine.action_log.size();
  // The sheet has no filter yet, so this command would have to switch one on before it can tell
  // that Q is outside. That first half must leave no trace in the model, the undo list or the log.
  EXPECT_EQ(outcome(run(engine, "data.filterBy", R"({"column": "Q", "values": ["x"]})")),
            "invalid parameters for `data.filterBy`: column outside the filter range");
  EXPECT_EQ(engine.active_book()->model, before);
  EXPECT_EQ(engine.active_book()->undo.size(), steps);
  EXPECT_EQ(engine.action_log.size(), logged);

  // A successful one that switched the filter on first is one step and one log entry.
  ASSERT_TRUE(run(engine, "data.filterBy", R"({"column": "A", "values": ["x"]})").ok());
  EXPECT_EQ(engine.active_book()->undo.size(), steps + 1);
  EXPECT_EQ(engine.action_log.size(), logged + 1);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // A single undo takes back both the criterion and the filter that was switched on for it.
  EXPECT_FALSE(model_of(engine).sheets[0]->autofilter.has_value());
}

TEST(FilterCommands, ReapplyAndSortInsideAFilter) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "k"}, {"A2", "x"}, {"A3", "y"}, {"A4", "x"}}).ok());
  select(engine, "A2", "A2");
  ASSERT_TRUE(run(engine, "data.filterBy", R"({"column": "A", "values": ["x"]})").ok());
  EXPECT_EQ(hidden_marks(engine, 3), ".x.");
  ASSERT_TRUE(type_cells(engine, {{"A2", "y"}}).ok());
  EXPECT_EQ(hidden_marks(engine, 3), ".x.");  // values changed, the filter not yet
  // Column A now reads y, y, x, so the stored criterion "x" hides the first two data rows and
  // shows the third.
  ASSERT_TRUE(run(engine, "data.reapply").ok());
  EXPECT_EQ(hidden_marks(engine, 3), "xx.");
  // Sorting inside the filter reapplies it: the x moves up and shows.
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "A1:A4", "header": true, "keys": [{"column": "A"}]})").ok());
  EXPECT_EQ(formula_at(engine, "A2"), "x");
  EXPECT_EQ(hidden_marks(engine, 3), ".xx");
}

// A list long enough to be tested in pieces side by side: shared texts, numbers, a formula, blanks
// and a row hidden by hand inside, each row's verdict as a row-by-row reading gives it.
TEST(FilterCommands, ALongListFiltersAsRowByRow) {
  constexpr std::uint32_t ROWS = 200'000;
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    std::vector<core::Value> texts;
    for (int i = 0; i < 50; ++i) texts.push_back(core::text_value("t" + std::to_string(i)));
    model::store_set_cell(s.cells, 0, 0, model::Cell{core::text_value("k"), nullptr, 0});
    model::store_set_cell(s.cells, 0, 1, model::Cell{core::text_value("n"), nullptr, 0});
    for (std::uint32_t r = 1; r <= ROWS; ++r) {
      // Leaves A blank in rows 7, 1007, 2007 and so on, and otherwise copies one of the 50 values
      // made above, so many cells share a text.
      if (r % 1000 != 7) model::store_set_cell(s.cells, r, 0, model::Cell{texts[(r * 7) % 50], nullptr, 0});
      // A text typed anew (its own storage) now and then.
      if (r % 333 == 0) model::store_set_cell(s.cells, r, 0, model::Cell{core::text_value("T1"), nullptr, 0});
      model::store_set_cell(s.cells, r, 1, model::Cell{core::Value::number(double(r % 1000)), nullptr, 0});
    }
    // The text index is 150543 * 7 % 50 = 1 and the number is 543, so the row meets both criteria
    // used below. Filtering must therefore clear a mark that was set by hand.
    s.rows.edit()[150'543].hidden = true;  // a row the criteria show
  });
  ASSERT_TRUE(type_cells(engine, {{"B140001", "=500+1"}}).ok());
  select(engine, "A1", "A1");
  ASSERT_TRUE(run(engine, "data.filter", R"({"range": "A1:B200001", "on": true})").ok());
  ASSERT_TRUE(run(engine, "data.filterBy", R"({"column": "A", "values": ["t1", "t2"]})").ok());
  // The result is kept because its count covers both criteria together and is compared with the
  // total worked out below.
  const CommandResult r = run(engine, "data.filterBy", R"({"column": "B", "custom": {"op": ">=", "value": "500"}})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  const model::Sheet& sheet = *model_of(engine).sheets[0];
  std::uint64_t want_hidden = 0;
  for (std::uint32_t r0 = 1; r0 <= ROWS; ++r0) {
    // The expectation is rebuilt from the row number alone, with the rules that filled the sheet.
    // "T1" passes for "t1" because case is ignored, and 501 stands in where the formula replaced
    // the number.
    const bool blank = r0 % 1000 == 7 && r0 % 333 != 0;
    const std::uint32_t t = (r0 * 7) % 50;
    const bool text_passes = !blank && (r0 % 333 == 0 || t == 1 || t == 2);
    const double n = r0 == 140'000 ? 501 : double(r0 % 1000);
    const bool hide = !(text_passes && n >= 500);
    want_hidden += hide ? 1 : 0;
    ASSERT_EQ(model::row_hidden(sheet, r0), hide) << "row " << r0 + 1;
  }
  EXPECT_EQ(outcome(r), "{\"hiddenRows\":" + std::to_string(want_hidden) + "}");
  // Two undos take back the two criteria but not the filter itself. Row 3 holds "t14", which the
  // first criterion hid, so it must show again.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_FALSE(model::row_hidden(*model_of(engine).sheets[0], 2));
}

// One text in many storages (typed anew in each row) under two styles, one of which shows it inside
// "<" and ">": the rows are tested by what they show, whichever storage and style a row meets first.
TEST(FilterCommands, TextsInManyStoragesAreTestedByWhatTheyShow) {
  constexpr std::uint32_t ROWS = 9'000;
  for (const char* criterion : {R"({"column": "A", "values": ["<a>"]})", R"({"column": "A", "values": ["a"]})",
                                R"({"column": "A", "custom": {"op": "beginsWith", "value": "<"}})"}) {
    Engine engine = engine_with_blank_book();
    prepare(engine, [](model::Workbook& wb) {
      model::Style framed;
      // A number format whose text section puts quoted literals around "@", the cell's own text,
      // so "a" is shown as "<a>" while its stored value stays "a".
      framed.set_num_fmt("\"<\"@\">\"");
      const std::uint32_t style = model::intern_style(wb.styles.mut(), framed);
      model::Sheet& s = *model::sheet_mut(wb, 0);
      model::store_set_cell(s.cells, 0, 0, model::Cell{core::text_value("k"), nullptr, 0});
      for (std::uint32_t r = 1; r <= ROWS; ++r) {
        // Row number modulo 15 gives every mix: 1 is a plain "a", 3 a framed "a", 5 a plain "b"
        // and 15 a framed "b". Calling text_value in each row gives each cell its own storage.
        model::store_set_cell(s.cells, r, 0, model::Cell{core::text_value(r % 5 == 0 ? "b" : "a"), nullptr, r % 3 == 0 ? style : 0});
      }
    });
    select(engine, "A1", "A1");
    const CommandResult r = run(engine, "data.filterBy", criterion);
    ASSERT_TRUE(r.ok()) << outcome(r);
    const model::Sheet& sheet = *model_of(engine).sheets[0];
    const bool by_plain_text = std::string_view(criterion).find(R"(["a"])") != std::string_view::npos;
    std::uint64_t want_hidden = 0;
    for (std::uint32_t row = 1; row <= ROWS; ++row) {
      const bool a = row % 5 != 0, framed = row % 3 == 0;
      // A listed "a" keeps framed rows too, so there the style does not matter. A listed "<a>"
      // keeps only framed "a" rows, and "begins with <" keeps every framed row: row 15, a framed
      // "b", is hidden by the former and shown by the latter.
      const bool hide = by_plain_text ? !a : !(framed && (a || std::string_view(criterion).find("custom") != std::string_view::npos));
      want_hidden += hide ? 1 : 0;
      ASSERT_EQ(model::row_hidden(sheet, row), hide) << criterion << ", row " << row + 1;
    }
    EXPECT_EQ(outcome(r), "{\"hiddenRows\":" + std::to_string(want_hidden) + "}") << criterion;
  }
}

// 60,000 rows under "k", "n", "v": shared texts with blanks and a text typed anew now and then, numbers
// and a formula, and rows hidden by hand inside and below the list.
Engine filter_long_list() {
  constexpr std::uint32_t ROWS = 60'000;
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    std::vector<core::Value> texts;
    for (int i = 0; i < 40; ++i) texts.push_back(core::text_value("t" + std::to_string(i)));
    const char* heads[] = {"k", "n", "v"};
    for (std::uint32_t c = 0; c < 3; ++c) model::store_set_cell(s.cells, 0, c, model::Cell{core::text_value(heads[c]), nullptr, 0});
    for (std::uint32_t r = 1; r <= ROWS; ++r) {
      // This test comes before the blank one, so a row divisible by both 517 and 89 gets a text.
      // Row 517 holds "T1", since 517 % 3 is 1, and it matches a listed "t1".
      if (r % 517 == 0) {
        model::store_set_cell(s.cells, r, 0, model::Cell{core::text_value("T" + std::to_string(r % 3)), nullptr, 0});
      } else if (r % 89 != 0) {
        model::store_set_cell(s.cells, r, 0, model::Cell{texts[(r * 13) % 40], nullptr, 0});
      }
      model::store_set_cell(s.cells, r, 1, model::Cell{core::Value::number(double((r * 7) % 500)), nullptr, 0});
      if (r % 7 != 3) model::store_set_cell(s.cells, r, 2, model::Cell{core::Value::number(double(r % 1000) / 4), nullptr, 0});
    }
    // Three row records that filtering must treat differently: a hidden mark inside the list, a
    // height of its own that has to survive, and a hidden row below the list that no criterion
    // reaches.
    s.rows.edit()[12'345].hidden = true;
    s.rows.edit()[40'000].size = 30;
    s.rows.edit()[70'000].hidden = true;
  });
  EXPECT_TRUE(type_cells(engine, {{"B30001", "=250+1"}}).ok());
  return engine;
}

TEST(FilterCommands, OneThreadAndManyHideTheSameRows) {
  const auto filter_all = [](Engine& engine) {
    std::vector<std::string> out;
    select(engine, "A1", "A1");
    for (const char* step : {R"({"range": "A1:C60001", "on": true})"}) out.push_back(outcome(run(engine, "data.filter", step)));
    // One criterion of each kind, added in turn: listed texts with blanks, two conditions joined
    // with "or", and an average, which needs the whole column before any row can be judged.
    for (const char* step : {R"({"column": "A", "values": ["t1", "t2", "t3", "t5", "T1"], "blanks": true})",
                             R"({"column": "B", "custom": {"op": ">=", "value": "300", "op2": "<", "value2": "20", "and": false}})",
                             R"({"column": "C", "aboveAverage": true})"}) {
      out.push_back(outcome(run(engine, "data.filterBy", step)));
    }
    return out;
  };
  std::vector<std::string> alone_out, spread_out;
  Engine alone = filter_long_list();
  const auto before = model::write_workbook_json(model_of(alone));
  ASSERT_TRUE(before.ok());
  // Confines the same steps to one processor, to compare with the unrestricted run below. Answers,
  // hidden runs and the written workbook must not depend on how the work is divided.
  core::test_support::on_one_processor([&] { alone_out = filter_all(alone); });
  Engine spread = filter_long_list();
  spread_out = filter_all(spread);
  EXPECT_EQ(alone_out, spread_out);
  // Row 70001 is hidden from the start and counts by itself, so an answer of 1 would mean that the
  // filters hid nothing in the list.
  EXPECT_NE(spread_out.back(), R"({"hiddenRows":1})");
  const model::Sheet& a = *model_of(alone).sheets[0];
  const model::Sheet& b = *model_of(spread).sheets[0];
  EXPECT_EQ(model::hidden_row_runs(a, 0, UINT32_MAX), model::hidden_row_runs(b, 0, UINT32_MAX));
  EXPECT_EQ(*model::write_workbook_json(model_of(alone)), *model::write_workbook_json(model_of(spread)));
  // Four steps, one for switching the filter on and three for the criteria. The snapshot came from
  // the other engine, which the same builder filled, so it serves for this one as well.
  for (int step = 0; step < 4; ++step) ASSERT_TRUE(run(spread, "edit.undo").ok());
  EXPECT_EQ(*model::write_workbook_json(model_of(spread)), *before);
}

TEST(FilterValues, DropDownItemsInOrder) {
  Engine engine = filtered({"3", "10", "b", "A", "TRUE", "#N/A", "", "10", "b"}, model::FilterValues{{"a", "10"}, true});
  std::vector<std::string> texts;
  std::string ticks;
  // Repeated values give one item. Numbers come first by size, so 3 precedes 10, then texts,
  // logical values, errors and the blanks. The listed "a" ticks "A", because matching ignores
  // case.
  for (const FilterItem& item : autofilter_column_values(model_of(engine), 0, 0)) {
    texts.push_back(item.text);
    ticks += item.ticked ? 'y' : 'n';
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"3", "10", "A", "b", "TRUE", "#N/A", "(Blanks)"}));
  EXPECT_EQ(ticks, "nyynnny");
  EXPECT_TRUE(autofilter_column_values(model_of(engine_with_blank_book()), 0, 0).empty());
}

TEST(FilterRanges, SubtractRange) {
  // The order of the pieces counts too: the full-width strips above and below the hole, then what
  // is left and right of it. A subtrahend reaching past the range is clipped: B1:D4 takes B1:C3
  // and leaves A1:A3.
  const struct {
    const char* a;
    const char* b;
    std::vector<std::string> want;
  } cases[] = {
      {"A1:C3", "E5:F6", {"A1:C3"}},
      {"A1:C3", "B2", {"A1:C1", "A3:C3", "A2", "C2"}},
      {"A1:C3", "A1:C3", {}},
      {"A1:C3", "B1:D4", {"A1:A3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const core::RangeRef& r : data::subtract_range(range(c.a), range(c.b))) got.push_back(a1(r));
    EXPECT_EQ(got, c.want) << c.a << " - " << c.b;
  }
}

}  // namespace quorvel::engine::data_filter_test
