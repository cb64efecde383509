// Slicer commands: insertion and its placement, toggling values into the autofilter, clearing and
// deleting, through the dispatcher.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/slicer/slicer.hpp"
#include "model/slicer.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::data_slicer_test {

using namespace quorvel::engine::testing;

// A table "Sales" over A1:B(n+1) (header Region, Amount) with the regions given, a totals row below
// when asked; the active cell in B2.
Engine sales(const std::vector<std::string>& regions, bool totals = false) {
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> entries{{"A1", "Region"}, {"B1", "Amount"}};
  for (std::size_t i = 0; i < regions.size(); ++i) {
    entries.emplace_back("A" + std::to_string(i + 2), regions[i]);
    entries.emplace_back("B" + std::to_string(i + 2), std::to_string(i + 1));
  }
  // The zero-based index of the table's last row. The header is row 0, so five regions with a
  // totals row give last = 6: the table is A1:B7 and "Total" goes to A7.
  const auto last = std::uint32_t(regions.size() + (totals ? 1 : 0));
  if (totals) entries.emplace_back("A" + std::to_string(last + 1), "Total");
  EXPECT_TRUE(type_cells(engine, entries).ok());
  prepare(engine, [&](model::Workbook& wb) {
    model::Table t;
    t.id = 7;
    t.name = "Sales";
    t.range = core::RangeRef{{0, 0}, {last, 1}};
    t.totals_row = totals;
    t.columns = {model::TableColumn{}, model::TableColumn{}};
    t.columns[0].name = "Region";
    t.columns[1].name = "Amount";
    // The table goes straight into the model with a fixed id of 7. The tests build on that number:
    // the first slicer expects id 8 and the next one 9.
    model::sheet_mut(wb, 0)->tables.push_back(t);
  });
  engine.active_book()->active_cell = cell("B2");
  engine.active_book()->selection = {range("B2")};
  return engine;
}

// "x" for each hidden row from row 2 down, "." for each shown one.
std::string hidden_marks(const Engine& engine, std::uint32_t rows) {
  std::string out;
  const model::Sheet& s = *model_of(engine).sheets[0];
  // Row indexes are zero-based here, so r = 1 is row 2. With five regions and a totals row, asking
  // for 6 marks covers rows 2 to 7, the last mark being the totals row.
  for (std::uint32_t r = 1; r <= rows; ++r) out += model::row_hidden(s, r) ? 'x' : '.';
  return out;
}

// The reference points into the current workbook's list, so take it again after a command that
// changes the slicers. At least one slicer must exist, as back() on an empty list is undefined.
const model::Slicer& last_slicer(const Engine& engine) { return model_of(engine).sheets[0]->slicers.back(); }

TEST(Slicer, InsertPlacementAndSizes) {
  Engine engine = sales({"East", "West"});
  // Without parameters the table and the column come from the active cell: B2 lies in "Amount".
  // The new id follows the table's 7.
  EXPECT_EQ(outcome(run(engine, "insert.slicer")), R"({"slicer":8})");
  const model::Slicer& s = last_slicer(engine);
  EXPECT_EQ(s.column, "Amount");
  EXPECT_EQ(s.caption, "Amount");
  // The table ends in column B, so D1 leaves column C free beside it, level with the header row.
  EXPECT_EQ(s.anchor.cell, cell("D1"));
  EXPECT_EQ(s.anchor.dx, 4);
  EXPECT_EQ(s.anchor.width, 168);
  EXPECT_EQ(s.anchor.height, 200);
  EXPECT_EQ(s.anchor.mode, model::AnchorMode::MoveOnly);

  // Table and column names match whatever their case. Sizes out of range are clamped, not refused:
  // 25 columns become 10, a width of 20 becomes 60 and a height of 50000 becomes 10000.
  ASSERT_TRUE(run(engine, "table.insertSlicer",
                  R"({"table":"sales","column":"region","columns":25,"width":20,"height":50000,"at":"H2"})")
                  .ok());
  const model::Slicer& t = last_slicer(engine);
  EXPECT_EQ(t.id, 9U);
  EXPECT_EQ(t.column, "Region");
  EXPECT_EQ(t.columns, 10U);
  EXPECT_EQ(t.anchor.width, 60);
  EXPECT_EQ(t.anchor.height, 10000);
  EXPECT_EQ(t.anchor.cell, cell("H2"));
  // The lower end is clamped too, as a slicer needs at least one column of buttons.
  ASSERT_TRUE(run(engine, "insert.slicer", R"({"columns":0})").ok());
  EXPECT_EQ(last_slicer(engine).columns, 1U);
}

TEST(Slicer, RefusalsChangeNothing) {
  Engine engine = sales({"East"});
  const struct {
    const char* id;
    const char* params;
    const char* want;
  } cases[] = {
      {"insert.slicer", R"({"column":"Nope"})", "invalid parameters for `insert.slicer`: table has no column `Nope`"},
      {"insert.slicer", R"({"table":"Other"})", "Select a cell inside a table first, or pass `table`."},
      {"slicer.toggle", R"({"value":"East"})", "invalid parameters for `slicer`: no slicer on this sheet"},
  };
  // An unknown table gets the same message as no table at all. The toggle runs before a slicer
  // exists, and its error names `slicer`, not the command that was run.
  for (const auto& c : cases) EXPECT_EQ(outcome(run(engine, c.id, c.params)), c.want) << c.params;
  engine.active_book()->active_cell = cell("F9");
  EXPECT_EQ(outcome(run(engine, "insert.slicer")), "Select a cell inside a table first, or pass `table`.");
  // A2 makes this a slicer on "Region", whose one value is "East". That is why "North" is refused
  // below as a value outside the column.
  engine.active_book()->active_cell = cell("A2");
  ASSERT_TRUE(run(engine, "insert.slicer").ok());
  // A value that is not a string counts as missing; the number 5 is not turned into the text "5".
  EXPECT_EQ(outcome(run(engine, "slicer.toggle", R"({"value":5})")),
            "invalid parameters for `slicer.toggle`: missing `value`");
  EXPECT_EQ(outcome(run(engine, "slicer.toggle", R"({"value":"North"})")),
            "invalid parameters for `slicer.toggle`: value is not in the column");
  EXPECT_EQ(outcome(run(engine, "slicer.clear", R"({"slicer":99})")),
            "invalid parameters for `slicer`: no slicer on this sheet");
  // Neither inserting the slicer nor the refused toggles may leave an autofilter behind; it first
  // appears with a toggle that works.
  EXPECT_FALSE(model_of(engine).sheets[0]->autofilter.has_value());
}

TEST(Slicer, ToggleClearAndDelete) {
  Engine engine = sales({"East", "West", "east", "", "North"}, true);
  engine.active_book()->active_cell = cell("A2");
  ASSERT_TRUE(run(engine, "insert.slicer").ok());
  // "east" in row 4 joins "East", whose first spelling is kept. The empty cell in row 5 and the
  // "Total" in row 7 give no value.
  EXPECT_EQ(slicer::table_column_values(model_of(engine), 0, "SALES", "region"),
            (std::vector<std::string>{"East", "West", "North"}));

  ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value":"EAST"})").ok());
  // "EAST" keeps rows 2 and 4, which differ only in case. West, the empty cell and North are
  // hidden in rows 3, 5 and 6.
  EXPECT_EQ(hidden_marks(engine, 6), ".x.xx.");  // the totals row stays outside the filter
  EXPECT_EQ(model_of(engine).sheets[0]->autofilter->range, range("A1:B6"));
  // Toggling the one selected value again drops the selection, and no selection means that every
  // row shows, not none.
  ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value":"east"})").ok());
  EXPECT_FALSE(last_slicer(engine).selected.has_value());
  EXPECT_EQ(hidden_marks(engine, 6), "......");

  // With nothing selected, a multi toggle starts from all the values and takes West out. Row 5 is
  // hidden as well, because its empty cell is not among the selected values.
  ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value":"West","multi":true})").ok());
  EXPECT_EQ(*last_slicer(engine).selected, (std::vector<std::string>{"East", "North"}));
  EXPECT_EQ(hidden_marks(engine, 6), ".x.x..");
  // Adding West back selects all three values, which is stored as no selection instead of a full
  // list.
  ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value":"West","multi":true})").ok());
  EXPECT_FALSE(last_slicer(engine).selected.has_value());

  ASSERT_TRUE(run(engine, "slicer.toggle", R"({"value":"North"})").ok());
  ASSERT_TRUE(run(engine, "slicer.clear").ok());
  EXPECT_EQ(hidden_marks(engine, 6), "......");
  // Clearing is one undo step, so a single undo brings back the filter on North, with rows 2 to 5
  // hidden.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(hidden_marks(engine, 6), "xxxx..");

  // Deleting removes the column's criterion, whoever set it.
  ASSERT_TRUE(run(engine, "slicer.delete").ok());
  EXPECT_TRUE(model_of(engine).sheets[0]->slicers.empty());
  EXPECT_EQ(hidden_marks(engine, 6), "......");
  // The autofilter itself stays on the sheet, now without a criterion that hides rows.
  EXPECT_TRUE(model_of(engine).sheets[0]->autofilter.has_value());
}

}  // namespace quorvel::engine::data_slicer_test
