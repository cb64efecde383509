/*
 * Checks that one call gives both the text of a cell and the colour its number format asks for.
 */
#include "display/grid_cell_display.hpp"

#include <gtest/gtest.h>

#include "model/sheet_access.hpp"

namespace quorvel::display {
namespace {

TEST(GridCellDisplay, TextAndColourOfTheCellsFormat) {
  model::Workbook wb = model::new_workbook();
  model::Style red = model::default_style();
  // Negative numbers take the second section, so -2 comes out as -2.0 in red, the minus being part
  // of that section. 2 takes the first section, which names no colour.
  red.set_num_fmt("0.0;[Red]-0.0");
  const std::uint32_t id = model::intern_style(wb.styles.mut(), red);
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::set_cell(s, 0, 0, model::Cell{core::Value::number(-2), nullptr, id});
  model::set_cell(s, 1, 0, model::Cell{core::Value::number(2), nullptr, id});
  model::set_cell(s, 2, 0, model::Cell{core::text_value("plain"), nullptr, 0});
  EXPECT_EQ(grid_cell_display(wb, s, 0, 0), (GridCellDisplay{"-2.0", numfmt::FormatColor::Red, 0}));
  EXPECT_EQ(grid_cell_display(wb, s, 1, 0).text, "2.0");
  EXPECT_EQ(grid_cell_display(wb, s, 1, 0).color, numfmt::FormatColor::None);
  EXPECT_EQ(grid_cell_display(wb, s, 2, 0).text, "plain");
  // A cell that is not stored gives empty text.
  EXPECT_EQ(grid_cell_display(wb, s, 9, 9).text, "");
}

}  // namespace
}  // namespace quorvel::display
