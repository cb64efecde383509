#pragma once
// The display record of one cell as the grid and the formula bar show it: its value through its
// number format, and the format's colour.

#include <cstdint>
#include <optional>
#include <string>

#include "model/workbook.hpp"
#include "numfmt/format_code.hpp"

namespace quorvel::display {

struct GridCellDisplay {
  std::string text;
  numfmt::FormatColor color = numfmt::FormatColor::None;
  std::uint8_t color_index = 0;  // the palette number of an indexed colour
  friend bool operator==(const GridCellDisplay&, const GridCellDisplay&) = default;
};

GridCellDisplay grid_cell_display(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                  std::uint32_t col);

}  // namespace quorvel::display
