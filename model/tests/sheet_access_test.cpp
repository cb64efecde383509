#include "model/sheet_access.hpp"

#include <gtest/gtest.h>

#include "model/formula.hpp"

namespace quorvel::model {
namespace {

using core::CellRef;
using core::ErrorKind;
using core::RangeRef;
using core::Value;

SharedFormula formula_text(const char* text) { return share_formula(Formula{text, std::nullopt, nullptr}); }

RangeRef R(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return RangeRef{{r1, c1}, {r2, c2}};
}

SharedCellPicture picture() { return std::make_shared<const CellPicture>(CellPicture{{1, 2, 3}, "image/png", "alt"}); }

TEST(SheetAccess, ValueAtPrefersStoredCellsOverSpills) {
  Sheet s = new_sheet("S");
  s.spill_values[CellRef{0, 0}] = Value::number(1);
  s.spill_values[CellRef{1, 0}] = Value::number(2);
  s.spill_values[CellRef{2, 0}] = Value::number(3);
  s.spill_values[CellRef{3, 0}] = Value::number(4);
  set_cell(s, 1, 0, Cell{Value(), formula_text("A1"), 0});  // formula with an Empty value
  set_cell(s, 2, 0, Cell{Value(), nullptr, 4});             // style only
  set_cell(s, 3, 0, Cell{Value::number(9), nullptr, 0});

  EXPECT_EQ(value_at(s, 0, 0), Value::number(1));
  EXPECT_EQ(value_at(s, 1, 0), Value());               // the spill map is not consulted
  EXPECT_EQ(*cell_or_spill_value(s, 1, 0), Value());   // the cell's own Empty value
  EXPECT_EQ(value_at(s, 2, 0), Value::number(3));      // style-only cell shows the spill
  EXPECT_EQ(*cell_or_spill_value(s, 2, 0), Value::number(3));
  EXPECT_EQ(value_at(s, 3, 0), Value::number(9));
  EXPECT_EQ(value_at(s, 9, 9), Value());
  EXPECT_EQ(cell_or_spill_value(s, 9, 9), nullptr);
  EXPECT_EQ(cell_or_spill_value(s, 3, 0), &get_cell(s.cells, 3, 0)->value);  // not a copy
}

TEST(SheetAccess, StyleInForceIsCellThenRowThenColumn) {
  Sheet s = new_sheet("S");
  s.rows[1].style = 7;
  s.rows[2].size = 30.0f;  // a row record without a style does not stop the search
  s.cols[3].style = 9;
  struct Case {
    std::uint32_t row, col, expected;
  } cases[] = {{1, 3, 7}, {2, 3, 9}, {0, 3, 9}, {1, 0, 7}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(effective_style_id(s, c.row, c.col), c.expected) << c.row << "," << c.col;

  set_cell(s, 1, 3, Cell{Value::number(1), nullptr, 0});
  EXPECT_EQ(effective_style_id(s, 1, 3), 0u);  // a stored cell's style wins, even 0

  set_cell_value(s, 1, 4, Value::number(1));  // row style 7 becomes the cell's own
  EXPECT_EQ(get_cell(s.cells, 1, 4)->style, 7u);
  set_cell_value(s, 2, 3, Value::number(1));
  EXPECT_EQ(get_cell(s.cells, 2, 3)->style, 9u);
}

TEST(SheetAccess, SettingValuesStylesAndPictures) {
  Sheet s = new_sheet("S");
  set_cell(s, 0, 0, Cell{Value::number(5), formula_text("2+3"), 2});
  set_cell_value(s, 0, 0, Value::number(6));  // drops the formula, keeps the style in force
  EXPECT_FALSE(get_cell(s.cells, 0, 0)->formula);
  EXPECT_EQ(get_cell(s.cells, 0, 0)->style, 2u);

  set_cell_style(s, 1, 1, 4);
  set_cell_style(s, 1, 1, 0);  // a style-only cell set to style 0 goes away
  EXPECT_EQ(get_cell(s.cells, 1, 1), nullptr);
  set_cell_style(s, 0, 0, 0);  // a number keeps its value
  EXPECT_EQ(get_cell(s.cells, 0, 0)->value, Value::number(6));
  EXPECT_EQ(s.cells.len(), 1u);

  // A picture replaces a formula cell's content with #VALUE! and keeps its style.
  set_cell(s, 2, 2, Cell{Value::number(1), formula_text("1"), 3});
  put_cell_picture(s, 2, 2, picture());
  const Cell* pic = get_cell(s.cells, 2, 2);
  EXPECT_EQ(pic->value, Value::error(ErrorKind::Value));
  EXPECT_FALSE(pic->formula);
  EXPECT_EQ(pic->style, 3u);
  EXPECT_TRUE(s.cell_pictures.contains(CellRef{2, 2}));

  set_cell_style(s, 2, 2, 5);  // leaves the picture
  EXPECT_TRUE(s.cell_pictures.contains(CellRef{2, 2}));
  set_cell(s, 2, 2, Cell{Value::number(1), nullptr, 0});  // removes it
  EXPECT_FALSE(s.cell_pictures.contains(CellRef{2, 2}));

  put_cell_picture(s, 3, 3, picture());
  EXPECT_TRUE(remove_cell(s, 3, 3).has_value());
  EXPECT_TRUE(s.cell_pictures.empty());
  EXPECT_EQ(get_cell(s.cells, 3, 3), nullptr);
}

TEST(SheetAccess, ClearRangeTakesCellsAndPictures) {
  Sheet s = new_sheet("S");
  for (std::uint32_t r = 0; r < 4; ++r) set_cell_value(s, r, r, Value::number(r));
  put_cell_picture(s, 1, 2, picture());
  put_cell_picture(s, 5, 5, picture());
  Sheet snapshot = s;
  auto taken = clear_range(s, R(1, 1, 2, 2));
  ASSERT_EQ(taken.size(), 3u);  // (1,1), (1,2) picture cell, (2,2)
  EXPECT_EQ(taken[0].row, 1u);
  EXPECT_EQ(taken[1].col, 2u);
  EXPECT_EQ(taken[2].row, 2u);
  EXPECT_FALSE(s.cell_pictures.contains(CellRef{1, 2}));
  EXPECT_TRUE(s.cell_pictures.contains(CellRef{5, 5}));
  EXPECT_TRUE(snapshot.cell_pictures.contains(CellRef{1, 2}));

  // A range without pictures leaves the picture map shared.
  Sheet t = s;
  clear_range(t, R(0, 0, 0, 0));
  EXPECT_TRUE(t.cell_pictures.shares_storage_with(s.cell_pictures));
}

TEST(SheetAccess, UsedRangeCoversCellsAndSpillAreas) {
  Sheet s = new_sheet("S");
  EXPECT_EQ(used_range(s), std::nullopt);
  s.spill_areas[CellRef{9, 0}] = R(9, 0, 11, 0);
  EXPECT_EQ(used_range(s), R(9, 0, 11, 0));  // only spills
  set_cell_value(s, 1, 1, Value::number(1));
  set_cell_value(s, 2, 2, Value::number(1));
  EXPECT_EQ(used_range(s), R(1, 0, 11, 2));  // B2:C3 with A10:A12 gives A2:C12
  set_cell_style(s, 0, 5, 3);                // style-only cells count
  EXPECT_EQ(used_range(s), R(0, 0, 11, 5));
}

TEST(SheetAccess, PositionalLookups) {
  Sheet s = new_sheet("S");
  s.merges = {R(0, 0, 2, 2), R(1, 1, 3, 3)};
  EXPECT_EQ(merge_at(s, 1, 1), R(0, 0, 2, 2));  // the first created wins
  EXPECT_EQ(merge_at(s, 3, 3), R(1, 1, 3, 3));
  EXPECT_EQ(merge_at(s, 4, 4), std::nullopt);

  Table t;
  t.name = "T";
  t.range = R(10, 0, 20, 3);
  t.header_row = true;
  t.totals_row = true;
  t.filter_button = true;
  s.tables.push_back(t);
  Table unfiltered;
  unfiltered.name = "U";
  unfiltered.range = R(30, 0, 40, 1);
  unfiltered.filter_button = false;
  s.tables.push_back(unfiltered);
  EXPECT_EQ(table_at(s, 15, 2)->name, "T");
  EXPECT_EQ(table_at(s, 15, 4), nullptr);

  AutoFilter af;
  af.range = R(50, 0, 60, 2);
  af.criteria.push_back(FilterEntry{});
  s.autofilter = af;
  for (std::uint32_t r : {10u, 11u, 20u, 35u, 50u, 51u, 60u, 61u, 70u}) s.rows[r].hidden = true;

  EXPECT_FALSE(row_filtered_out(s, 5));   // not hidden
  EXPECT_FALSE(row_filtered_out(s, 50));  // the autofilter's header row never counts
  EXPECT_TRUE(row_filtered_out(s, 51));
  EXPECT_TRUE(row_filtered_out(s, 60));
  EXPECT_FALSE(row_filtered_out(s, 61));
  EXPECT_FALSE(row_filtered_out(s, 11));  // table T has no filter yet
  s.tables[0].filter.push_back(FilterEntry{});
  EXPECT_FALSE(row_filtered_out(s, 10));  // header row
  EXPECT_TRUE(row_filtered_out(s, 11));
  EXPECT_FALSE(row_filtered_out(s, 20));  // totals row
  EXPECT_FALSE(row_filtered_out(s, 35));  // hidden in a table without a filter list
  EXPECT_FALSE(row_filtered_out(s, 70));  // hidden by the user
  EXPECT_TRUE(row_hidden(s, 70));

  // The shown bands of a range: filtered rows cut out, rows hidden by hand kept.
  struct Bands {
    RangeRef range;
    std::vector<RangeRef> bands;
  } band_cases[] = {
      {R(0, 0, 5, 2), {R(0, 0, 5, 2)}},                                   // no filter near
      {R(9, 1, 21, 1), {R(9, 1, 10, 1), R(12, 1, 21, 1)}},                // header and totals rows stay
      {R(11, 0, 11, 3), {}},                                              // every row filtered out
      {R(49, 0, 71, 0), {R(49, 0, 50, 0), R(61, 0, 71, 0)}},              // one run of two rows, row 70 by hand
      {R(35, 0, 35, 0), {R(35, 0, 35, 0)}},                               // a table without criteria
  };
  s.rows[52].hidden = true;
  for (std::uint32_t r = 53; r < 60; ++r) s.rows[r].hidden = true;
  for (const Bands& c : band_cases) EXPECT_EQ(shown_row_bands(s, c.range), c.bands) << core::range_ref_to_a1(c.range);
  EXPECT_EQ(filtered_out_row_runs(s, R(0, 0, 100, 16383)), (std::vector<RowRun>{{11, 11}, {51, 60}}));
  // A filtered row is hidden in every column: beside the filters too.
  EXPECT_EQ(filtered_out_row_runs(s, R(0, 3, 100, 5)), (std::vector<RowRun>{{11, 11}, {51, 60}}));
  EXPECT_EQ(filtered_out_row_runs(s, R(0, 4, 100, 9)), (std::vector<RowRun>{{11, 11}, {51, 60}}));
  EXPECT_EQ(filtered_out_row_runs(s, R(61, 4, 100, 9)), (std::vector<RowRun>{}));
  af.criteria.clear();
  s.autofilter = af;
  EXPECT_FALSE(row_filtered_out(s, 51));  // an autofilter without criteria filters nothing

  EXPECT_TRUE(is_filter_button_cell(s, 50, 2));   // autofilter header, criteria or not
  EXPECT_FALSE(is_filter_button_cell(s, 50, 3));
  EXPECT_TRUE(is_filter_button_cell(s, 10, 3));   // table header with buttons
  EXPECT_FALSE(is_filter_button_cell(s, 11, 3));
  EXPECT_FALSE(is_filter_button_cell(s, 30, 0));  // table without buttons
  s.tables[0].header_row = false;
  EXPECT_FALSE(is_filter_button_cell(s, 10, 3));
}

TEST(SheetAccess, CellInputText) {
  struct Case {
    Cell cell;
    const char* text;
  } cases[] = {
      {Cell{core::text_value("00123"), nullptr, 0}, "00123"},
      {Cell{Value::error(ErrorKind::Div0), nullptr, 0}, "#DIV/0!"},
      {Cell{Value::error(ErrorKind::GettingData), nullptr, 0}, "#GETTING_DATA"},
      {Cell{Value::number(2), formula_text("1/0"), 0}, "=1/0"},
      {Cell{Value::number(1.5), nullptr, 0}, "1.5"},
      {Cell{Value::boolean(true), nullptr, 0}, "TRUE"},
      {Cell{Value(), nullptr, 3}, ""},
      {Cell{core::array_value(core::row_array({Value::number(7), Value::number(8)})), nullptr, 0}, "7"},
      {Cell{core::array_value(core::row_array({Value::error(ErrorKind::NA)})), nullptr, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_input_text(c.cell), c.text);
}

}  // namespace
}  // namespace quorvel::model
