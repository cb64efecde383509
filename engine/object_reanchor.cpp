/*
 * Measures each object's far corner from the sheet's origin, then finds the cell that holds that
 * point and the offset inside it, giving one result per object in input order.
 */
#include "engine/object_reanchor.hpp"

#include <algorithm>
#include "model/geometry.hpp"

namespace quorvel::engine {

std::vector<FarCorner> reanchor_objects(const model::Sheet& sheet, const std::vector<FloatingPlacement>& objects) {
  std::vector<FarCorner> out;
  for (const FloatingPlacement& o : objects) {
    // A negative size counts as zero, so the corner never falls left of or above the anchor point.
    const double x = model::column_offset(sheet, o.cell.col) + o.dx + std::max(0.0f, o.width);
    const double y = model::row_offset(sheet, o.cell.row) + o.dy + std::max(0.0f, o.height);
    const std::uint32_t col =
        model::index_at_offset(x, sheet.default_col_width, sheet.cols.get(), model::COL_LINE_COUNT);
    const std::uint32_t row =
        model::index_at_offset(y, sheet.default_row_height, sheet.rows.get(), model::ROW_LINE_COUNT);
    out.push_back(FarCorner{core::CellRef{row, col}, static_cast<float>(x - model::column_offset(sheet, col)),
                            static_cast<float>(y - model::row_offset(sheet, row))});
  }
  return out;
}

}  // namespace quorvel::engine
