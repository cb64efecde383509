#pragma once
// Keeping everything a workbook addresses by position pointed at the same cells after one structural
// edit of one sheet: the formulas and defined names (through adjust_formula_references), chart series,
// chart sources, sparkline sources, pivot sources, and the formulas of conditional formats and
// validations on every sheet. The caller has moved the cells and run the sheet pass first.

#include <optional>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "formula/adjust.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::sheet {

// One structural edit: lines or cells inserted or deleted, a block moved on the sheet or to another.
using SheetShift = formula::GridEdit;

// The stored range after the shift (whole rows or columns stay whole); none when the shift destroys it.
std::optional<core::RangeRef> shift_range(const core::RangeRef& range, const SheetShift& shift);
// A one-cell record's cell after the shift; none when the shift destroys it.
std::optional<core::CellRef> shift_cell(core::CellRef cell, const SheetShift& shift);

// The formula text (one leading "=" skipped) rewritten for a formula on `host_sheet` after the shift
// of `shifted_sheet`, printed without "="; a text that does not parse comes back unchanged.
std::string shift_formula_text(std::string_view text, std::string_view host_sheet, std::string_view shifted_sheet,
                               const SheetShift& shift);
// The same, keeping a leading "=" where the text had one.
std::string shift_reference_text(std::string_view text, std::string_view host_sheet, std::string_view shifted_sheet,
                                 const SheetShift& shift);

// Every formula cell and defined name, then for every sheet its chart series texts (a series name only
// when it is a formula, written with "="), chart sources, sparkline sources, pivot sources and the
// formulas of its conditional formats and validations.
void shift_workbook_references(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);
// The same for everything but the formula cells: for a shift that no formula cell's reference reaches.
void shift_reference_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);
// The sheets' texts of that (chart, sparkline and pivot sources, rule formulas, link targets).
void shift_position_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);

}  // namespace quorvel::engine::sheet
