#pragma once
// A sheet's own position-keyed records following its cells after a structural edit: line records,
// merges, rule ranges (and the rules' formulas, moved to a new first cell when the old one went),
// validations, edit ranges, tables, the autofilter, cell pictures, notes, links, drawing and slicer
// anchors, sparkline cells, pivot places, the print area, print titles and page breaks.

#include <cstdint>

#include "engine/cmd/sheet/reference_shift.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::sheet {

// Whole rows (or columns when `columns`) inserted before `at`, or deleted from `at` on.
void shift_sheet_for_lines(model::Sheet& sheet, bool columns, std::uint32_t at, std::uint32_t count, bool insert);
// A cell block inserted or deleted, or a block moved on the sheet. Line records and drawing anchors
// stay.
void shift_sheet_for_cells(model::Sheet& sheet, const SheetShift& shift);

// Removes the conditional formats whose range list is empty.
void drop_empty_cond_formats(model::Sheet& sheet);

// New table columns inserted inside the table (or the deleted ones removed); `table.range` is the
// range from before the shift.
void adjust_table_columns(model::Table& table, std::uint32_t at, std::uint32_t count, bool insert);

}  // namespace quorvel::engine::sheet
