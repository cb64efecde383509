#pragma once
// Whether a formula must be stored as a dynamic-array formula: a static look at its parsed tree
// (with the workbook's names, tables and sheets) for a range or array that reaches a place taking
// one value, which a reader that intersects implicitly would cut down to one cell.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace quorvel::xlsx {

// `sheet_index` is the formula's sheet, `row` and `col` its cell. False when the text does not parse.
bool formula_needs_dynamic_array(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                 std::uint32_t col, const model::Formula& formula);

// A formula read from a file that stores it for implicit intersection (no dynamic-array mark) in the
// engine's dynamic-array terms: its tree with "@" put at every place where such a reader cuts a range
// or an array to the one cell in the formula's row or column (the places that make
// formula_needs_dynamic_array true), and before the whole formula when it yields several values.
// None when nothing needs marking, or the tree is past the analysis limits (64 levels, 4,096 nodes,
// 256 arguments of one call).
// `names`, when given, keeps the parsed formulas of the defined names met, for the next formulas of
// the same workbook.
using ParsedNames = std::unordered_map<const model::DefinedName*, model::SharedExpr>;
std::optional<model::SharedExpr> intersect_legacy_formula(const model::Workbook& workbook, std::size_t sheet_index,
                                                          std::uint32_t row, std::uint32_t col,
                                                          const model::SharedExpr& tree, ParsedNames* names = nullptr);

// Whether intersect_legacy_formula marks `tree` moved by `moved_rows` and `moved_cols` (a fill
// group's tree at one of its cells, `row` and `col`, none of whose references the move takes off
// the grid), found without building the moved tree.
bool legacy_formula_needs_marks(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                std::uint32_t col, const model::SharedExpr& tree, std::int64_t moved_rows,
                                std::int64_t moved_cols, ParsedNames* names = nullptr);

// How a cell formula that is neither an array formula nor a spill anchor is stored.
struct StoredFormulaForm {
  bool dynamic = false;     // as a one-cell dynamic-array formula
  model::SharedExpr plain;  // when set, this tree is stored in place of the formula's own: its "@" dropped,
                            // because a reader that intersects implicitly does so at the same places
  model::SharedExpr tree;   // the formula's own tree at its cell (model::formula_expr), found on the way
};
StoredFormulaForm stored_formula_form(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                      std::uint32_t col, const model::Formula& formula);

}  // namespace quorvel::xlsx
