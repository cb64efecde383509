/*
 * Renders one cell's value through the number format of its effective style, using the shared
 * format cache, and keeps the colour the format chose beside the text, which cell_display_text
 * drops; a fill position is not carried over.
 */
#include "display/grid_cell_display.hpp"

#include "display/display_text.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/render.hpp"

namespace quorvel::display {

GridCellDisplay grid_cell_display(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                  std::uint32_t col) {
  const core::Value value = model::value_at(sheet, row, col);
  const model::Style& style = model::style_by_id(*workbook.styles, model::effective_style_id(sheet, row, col));
  numfmt::FormattedText f =
      numfmt::render_number_format(value, *lookup_number_format(style.num_fmt_code()), workbook.date1904());
  GridCellDisplay out;
  out.text = std::move(f.text);
  out.color = f.color;
  out.color_index = f.color_index;
  return out;
}

}  // namespace quorvel::display
