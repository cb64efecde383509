#pragma once
// Whether a formula must be stored as a dynamic-array formula: a static look at its parsed tree
// (with the workbook's names, tables and sheets) for a range or array that reaches a place taking
// one value, which a reader that intersects implicitly would cut down to one cell.

#include <cstddef>
#include <cstdint>

#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace quorvel::xlsx {

// `sheet_index` is the formula's sheet, `row` and `col` its cell. False when the text does not parse.
bool formula_needs_dynamic_array(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                 std::uint32_t col, const model::Formula& formula);

}  // namespace quorvel::xlsx
