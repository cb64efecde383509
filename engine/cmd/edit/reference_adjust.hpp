#pragma once
// Keeping a whole workbook's formulas and defined names pointing at the same cells after the cells
// of one sheet moved: rows, columns or cells inserted or deleted, or a block cut and pasted. The
// caller moves the cells; this follows them in every reference.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "formula/adjust.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The change references follow: insert lines, delete lines, move block, insert cells, delete cells,
// move block to another sheet.
using ReferenceChange = formula::GridEdit;

// Rewrites every formula cell of every sheet and every defined name after the change on the sheet
// named `changed_sheet` (compared ignoring ASCII case). A deleted reference becomes #REF!. Cells whose
// formula text does not change keep their shared formula, and their bands stay shared.
void adjust_formula_references(model::Workbook& workbook, std::string_view changed_sheet,
                               const ReferenceChange& change);
// The formula cells' part of that for a sequence of changes in one visit of each formula: every
// formula ends as the changes applied one after another would leave it.
void adjust_formula_cells_for_changes(model::Workbook& workbook, std::string_view changed_sheet,
                                      const std::vector<ReferenceChange>& changes);
// The defined names' part of that.
void adjust_defined_name_references(model::Workbook& workbook, std::string_view changed_sheet,
                                    const ReferenceChange& change);

// Rewrites the formula of each formula cell of sheet `s`: `rewrite` gets the cell's formula and gives
// its replacement, or none to keep it. The sheet record is copied at its first change and returned
// (null while nothing changed); cells not rewritten keep their bands shared.
model::Sheet* rewrite_sheet_formulas(
    model::Workbook& workbook, std::size_t s,
    const std::function<std::optional<model::SharedFormula>(const model::SharedFormula&)>& rewrite);
// The same for the defined names' texts; the shared list is copied only when a text changes.
void rewrite_defined_names(model::Workbook& workbook,
                           const std::function<std::optional<std::string>(const model::DefinedName&)>& rewrite);

// The rectangle after the change (whole rows and columns kept whole); none when the change deletes it.
std::optional<core::RangeRef> adjust_range_for_change(const core::RangeRef& range, const ReferenceChange& change);

}  // namespace quorvel::engine
