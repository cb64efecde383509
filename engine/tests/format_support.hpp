#pragma once
// Helpers of the formatting command tests: the style in force at a cell, and set-up of active cell,
// values and protection.

#include <string_view>

#include "sheet_support.hpp"

namespace quorvel::engine::testing {

inline const model::Style& style_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  const model::Workbook& wb = model_of(engine);
  return model::style_by_id(wb.styles, model::effective_style_id(*wb.sheets[sheet], at.row, at.col));
}

inline bool stored(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  return model::get_cell(model_of(engine).sheets[sheet]->cells, at.row, at.col) != nullptr;
}

inline void set_active(Engine& engine, std::string_view a1) {
  engine.books[engine.active].active_cell = cell(a1);
  engine.books[engine.active].selection = {core::RangeRef::single(cell(a1))};
}

inline void protect_sheet(Engine& engine, bool format_cells) {
  prepare(engine, [&](model::Workbook& wb) {
    model::SheetProtection p;
    p.format_cells = format_cells;
    model::sheet_mut(wb, 0)->protection = p;
  });
}

}  // namespace quorvel::engine::testing
