// Outline grouping, detail and levels, and subtotals, through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet_support.hpp"

namespace quorvel::engine::data_outline_test {

using namespace quorvel::engine::testing;

// Per 1-based row 1..n: the outline level, then "h" when hidden and "c" when collapsed.
std::string row_marks(const Engine& engine, std::uint32_t n) {
  std::string out;
  const model::Sheet& s = *model_of(engine).sheets[0];
  for (std::uint32_t r = 0; r < n; ++r) {
    // Rows are stored sparsely, so the lookup gives null for a row without a record, which reads
    // as level 0, shown and not collapsed.
    const model::LineInfo* line = s.rows.lookup(r);
    if (r > 0) out += ' ';
    out += std::to_string(line ? line->outline : 0);
    if (line && line->hidden) out += 'h';
    if (line && line->collapsed) out += 'c';
  }
  return out;
}

TEST(Outline, GroupUngroupDetailLevels) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "data.group", R"({"rows":"2:5"})").ok());
  // Levels add up where groups overlap: rows 3 and 4 lie in both groups and reach level 2, while
  // rows 2 and 5 stay at 1.
  ASSERT_TRUE(run(engine, "data.group", R"({"rows":"3:4"})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1 2 2 1 0");

  // Without a level the innermost group around row 3 is hidden, that is rows 3 and 4. The
  // collapsed mark goes on the row just below the group, row 5.
  ASSERT_TRUE(run(engine, "data.hideDetail", R"({"rows":"3:3"})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1 2h 2h 1c 0");
  // Level 1 picks the outer group instead, so rows 2 to 5 are hidden and row 6 takes the mark. Row
  // 5 keeps its own mark, which is how the inner group's state is remembered.
  ASSERT_TRUE(run(engine, "data.hideDetail", R"({"rows":"3:3","level":1})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1h 2h 2h 1hc 0c");
  // Showing the outer group keeps the collapsed inner group's lines hidden.
  ASSERT_TRUE(run(engine, "data.showDetail", R"({"rows":"6:6"})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1 2h 2h 1c 0");

  // Level 0 hides every grouped row. Level 20 lies beyond the deepest level in use, so it shows
  // everything and clears the collapsed marks.
  ASSERT_TRUE(run(engine, "data.showLevels", R"({"rows":0})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1h 2h 2h 1hc 0c");
  ASSERT_TRUE(run(engine, "data.showLevels", R"({"rows":20})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1 2 2 1 0");

  ASSERT_TRUE(run(engine, "data.hideDetail", R"({"rows":"2:2"})").ok());
  // Each level drops by one. Rows 2 and 5 reach 0 and are shown again, as no group hides them any
  // more; rows 3 and 4 still belong to a group and stay hidden. Row 6 loses the mark of the group
  // that is gone.
  ASSERT_TRUE(run(engine, "data.ungroup", R"({"rows":"2:5"})").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 0 1h 1h 0 0");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(row_marks(engine, 6), "0 1h 2h 2h 1h 0c");
}

TEST(Outline, LevelCapAndSelection) {
  Engine engine = engine_with_blank_book();
  // The eighth call still succeeds, but the level stops at 7.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(run(engine, "data.group", R"({"rows":"2:2"})").ok());
  EXPECT_EQ(row_marks(engine, 2), "0 7");

  // With no parameters the selection decides the direction: whole columns group columns, while the
  // block B4:C9 further down groups its rows.
  engine.active_book()->selection = {range("B:C")};
  ASSERT_TRUE(run(engine, "data.group").ok());
  const model::Sheet& s = *model_of(engine).sheets[0];
  ASSERT_NE(s.cols.lookup(1), nullptr);
  EXPECT_EQ(s.cols.lookup(2)->outline, 1);
  engine.active_book()->selection = {range("B4:C9")};
  ASSERT_TRUE(run(engine, "data.group").ok());
  EXPECT_EQ(row_marks(engine, 5), "0 7 0 1 1");
}

TEST(Outline, ShownLineLosesZeroSize) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "data.group", R"({"rows":"2:3"})").ok());
  prepare(engine, [](model::Workbook& wb) {
    model::LineInfo& line = model::sheet_mut(wb, 0)->rows.edit()[1];
    // A shown row with a height of 0 would still be invisible, so showing the detail must drop the
    // stored size as well as the hidden mark.
    line.size = 0.0F;
    line.hidden = true;
  });
  ASSERT_TRUE(run(engine, "data.showDetail", R"({"rows":"2:2"})").ok());
  EXPECT_FALSE(model_of(engine).sheets[0]->rows.lookup(1)->size.has_value());
}

TEST(Outline, ShowLevelsRefusals) {
  Engine engine = engine_with_blank_book();
  // Fractions, negative numbers, a missing level and a number given as text all get the same
  // message.
  for (const char* params : {R"({"rows":2.5})", R"({"rows":-1})", "{}", R"({"rows":"2"})"}) {
    EXPECT_EQ(outcome(run(engine, "data.showLevels", params)),
              "invalid parameters for `data.showLevels`: give `rows` or `cols`: the outline level to show (1 = "
              "top-level summaries only)")
        << params;
  }
}

// Header in row 1, keys in A, numbers in C.
Engine sales(const std::vector<std::string>& keys) {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> entries{{"A1", "Region"}, {"B1", "Item"}, {"C1", "Amount"}};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string row = std::to_string(i + 2);
    entries.emplace_back("A" + row, keys[i]);
    entries.emplace_back("B" + row, "x");
    // Amounts rise by ten from row 2, so three keys give 10, 20 and 30, and a total tells which
    // rows it covered.
    entries.emplace_back("C" + row, std::to_string(10 * (i + 1)));
  }
  EXPECT_TRUE(type_cells(engine, entries).ok());
  return engine;
}

std::string input_at(const Engine& engine, std::string_view a1) {
  const core::CellRef at = cell(a1);
  const model::Cell* c = model::get_cell(model_of(engine).sheets[0]->cells, at.row, at.col);
  return c ? model::cell_input_text(*c) : std::string();
}

bool bold_at(const Engine& engine, std::string_view a1) {
  const core::CellRef at = cell(a1);
  const model::Workbook& wb = model_of(engine);
  // Uses the effective style rather than the cell's own record, so it also answers for a cell that
  // has no content.
  return model::style_by_id(wb.styles, model::effective_style_id(*wb.sheets[0], at.row, at.col)).font.bold;
}

TEST(Subtotal, GroupsLabelsAndFormulas) {
  Engine engine = sales({"East", "East", "West"});
  EXPECT_EQ(outcome(run(engine, "data.subtotal", R"({"range":"A1:C4","groupBy":"A","columns":["C"]})")),
            R"({"groups":2})");
  const struct {
    const char* a1;
    const char* want;
  } cells[] = {
      {"A4", "East Total"}, {"C4", "=SUBTOTAL(9,C2:C3)"}, {"A5", "West"},         {"A6", "West Total"},
      {"C6", "=SUBTOTAL(9,C5)"}, {"A7", "Grand Total"}, {"C7", "=SUBTOTAL(9,C2:C6)"},
  };
  for (const auto& c : cells) EXPECT_EQ(input_at(engine, c.a1), c.want) << c.a1;
  // SUBTOTAL leaves out other SUBTOTAL cells in its range, so the grand total over C2:C6 is 10 +
  // 20 + 30 = 60 and not 120, although C4 and C6 lie inside.
  EXPECT_EQ(number_of(engine, "C7"), 60);
  EXPECT_EQ(row_marks(engine, 7), "0 1 1 0 1 0 0");
  // The bold covers the total row across the whole range, even B4, which has no text. The grand
  // total row is left as it was.
  EXPECT_TRUE(bold_at(engine, "B4"));
  EXPECT_TRUE(bold_at(engine, "C6"));
  EXPECT_FALSE(bold_at(engine, "A7"));

  // One undo step takes the whole of it back.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(input_at(engine, "A4"), "West");
  EXPECT_EQ(input_at(engine, "A5"), "");
  EXPECT_EQ(row_marks(engine, 4), "0 0 0 0");
}

TEST(Subtotal, FunctionsKeysAndColumns) {
  // Groups are runs of equal neighbouring keys and nothing is sorted first: East, West, East gives
  // three groups, which puts the grand row at 8. Keys differing only in case form separate groups.
  // Columns may be given as letters or 0-based numbers, and an empty list writes labels without
  // formulas.
  const struct {
    std::vector<std::string> keys;
    const char* params;
    std::vector<std::pair<const char*, const char*>> want;
  } cases[] = {
      {{"East", "West", "East"}, R"({"range":"A1:C4","function":"count"})",
       {{"A3", "East Count"}, {"C3", "=SUBTOTAL(3,C2)"}, {"A8", "Grand Count"}}},
      {{"east", "East"}, R"({"range":"A1:C3","function":"Average"})", {{"A3", "east Total"}, {"A5", "East Total"}}},
      {{"=x", "=x"}, R"({"range":"A1:C3"})", {{"A4", "=x Total"}}},
      {{"1", "1"}, R"({"range":"A1:C3","columns":[]})", {{"A4", "1 Total"}, {"C4", ""}}},
      {{"a"}, R"({"range":"A1:C2","columns":["B",2],"groupBy":0})",
       {{"B3", "=SUBTOTAL(9,B2)"}, {"C3", "=SUBTOTAL(9,C2)"}}},
  };
  for (const auto& c : cases) {
    Engine engine = engine_with_blank_book();
    std::vector<std::pair<std::string, std::string>> entries{{"A1", "K"}, {"C1", "V"}};
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      // The apostrophe makes the input text, so "=x" is a key and not a formula, and "1" is not a
      // number.
      entries.emplace_back("A" + std::to_string(i + 2), "'" + c.keys[i]);
      entries.emplace_back("C" + std::to_string(i + 2), "1");
    }
    ASSERT_TRUE(type_cells(engine, entries).ok());
    ASSERT_TRUE(run(engine, "data.subtotal", c.params).ok()) << c.params;
    for (const auto& [a1, text] : c.want) {
      const core::Value v = value_of(engine, a1);
      const std::string input = input_at(engine, a1);
      // A text that starts with "=" is compared by its value; everything else, formulas with
      // numeric results included, is compared by its input.
      EXPECT_EQ(input.rfind('=', 0) == 0 && v.is_text() ? v.as_text() : input, text) << c.params << " " << a1;
    }
  }
}

TEST(Subtotal, HeaderOnlyAndFailure) {
  Engine engine = sales({});
  // A range without data rows gets no grand total either, so the sheet stays as it was.
  EXPECT_EQ(outcome(run(engine, "data.subtotal", R"({"range":"A1:C1"})")), R"({"groups":0})");
  EXPECT_EQ(input_at(engine, "A2"), "");

  // Rows pushed off the sheet: the insertion fails midway and nothing stays.
  Engine full = sales({"a", "b"});
  // Fills the last row of the sheet, so any inserted row would push this cell off the end.
  ASSERT_TRUE(type_cells(full, {{"A1048576", "last"}}).ok());
  const std::size_t steps = full.active_book()->undo.size();
  EXPECT_FALSE(run(full, "data.subtotal", R"({"range":"A1:C3"})").ok());
  EXPECT_EQ(input_at(full, "A3"), "b");
  EXPECT_EQ(input_at(full, "A1048576"), "last");
  EXPECT_EQ(full.active_book()->undo.size(), steps);
}

TEST(Subtotal, SameAsItsCommandSequence) {
  // Beside the list: formulas reading it (one on another sheet), a cell below it and a detail row's
  // own height, which the inserted rows must follow as the commands make them follow; then the same
  // with a legacy array over C3:C4, which the row inserted between the runs goes through.
  for (const bool with_array : {false, true}) {
    // Builds the same starting book for each of the two ways, so any difference at the end comes
    // from the subtotal itself.
    const auto book = [with_array] {
      Engine engine = sales({"East", "East", "West"});
      if (with_array) {
        prepare(engine, [](model::Workbook& wb) {
          model::Formula f = model::formula_from_text("={1;2}");
          f.array = *core::parse_a1("C3:C4");
          model::set_cell(*model::sheet_mut(wb, 0), 2, 2, model::Cell{core::Value::number(1), model::share_formula(f), 0});
        });
      }
      EXPECT_TRUE(type_cells(engine, {{"E1", "=SUM(C2:C4)"}, {"E3", "=C3+C4"}, {"A9", "below"}, {"E9", "=A9&C2"}}).ok());
      EXPECT_TRUE(run(engine, "home.rowHeight", R"({"rows":"3:3","height":30})").ok());
      EXPECT_TRUE(run(engine, "home.insertSheet", R"({"name":"Other","before":1})").ok());
      EXPECT_TRUE(run(engine, "cell.set", R"j({"sheet":"Other","cell":"A1","input":"=SUM(Sheet1!C2:C5)"})j").ok());
      // The commands that follow name no sheet, so the list's sheet has to be the active one
      // again.
      EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet":"Sheet1"})").ok());
      return engine;
    };
    Engine composite = book();
    const std::size_t undo_steps = composite.active_book()->undo.size();
    ASSERT_TRUE(run(composite, "data.subtotal", R"({"range":"A1:C4"})").ok());
    EXPECT_EQ(composite.active_book()->undo.size(), undo_steps + 1);
    Engine steps = book();
    // Works from the bottom up, so that an insertion does not move the rows still to be handled.
    // The West total enters at row 5 and ends at row 6 once the East total goes in above it; its
    // formula over C4 then reads C5. The grand total comes last, at row 7.
    for (const auto& [id, params] : std::vector<std::pair<const char*, const char*>>{
             {"home.insertRows", R"({"rows":"5:5"})"},
             {"cell.set", R"({"cell":"A5","input":"West Total"})"},
             {"cell.set", R"j({"cell":"C5","input":"=SUBTOTAL(9,C4)"})j"},
             {"home.bold", R"({"range":"A5:C5","on":true})"},
             {"data.group", R"({"rows":"4:4"})"},
             {"home.insertRows", R"({"rows":"4:4"})"},
             {"cell.set", R"({"cell":"A4","input":"East Total"})"},
             {"cell.set", R"j({"cell":"C4","input":"=SUBTOTAL(9,C2:C3)"})j"},
             {"home.bold", R"({"range":"A4:C4","on":true})"},
             {"data.group", R"({"rows":"2:3"})"},
             {"home.insertRows", R"({"rows":"7:7"})"},
             {"cell.set", R"({"cell":"A7","input":"Grand Total"})"},
             {"cell.set", R"j({"cell":"C7","input":"=SUBTOTAL(9,C2:C6)"})j"},
         }) {
      ASSERT_TRUE(run(steps, id, params).ok()) << id << params;
    }
    // Both sheets are compared, since the inserted rows also change the formula on the other one.
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(with_array ? "with an array" : "plain");
      const model::Sheet& a = *model_of(composite).sheets[k];
      const model::Sheet& b = *model_of(steps).sheets[k];
      EXPECT_TRUE(diff_cell_stores(a.cells, b.cells).empty()) << k;
      EXPECT_EQ(a.rows.get(), b.rows.get()) << k;
    }
    if (with_array) continue;
    EXPECT_EQ(input_at(composite, "E1"), "=SUM(C2:C5)");
    EXPECT_EQ(input_at(composite, "A12"), "below");
    EXPECT_EQ(model_of(composite).sheets[1]->cells.len(), 1u);
    // The insertions at rows 5, 4 and 7 each fall inside the range as it stands at that moment, so
    // its end moves from C5 to C6, C7 and C8. E1 ended at C4, so only the insertion at row 4 made
    // it longer.
    EXPECT_EQ(model::cell_input_text(*model::get_cell(model_of(composite).sheets[1]->cells, 0, 0)), "=SUM(Sheet1!C2:C8)");
  }
}

}  // namespace quorvel::engine::data_outline_test
