#pragma once
// Sheet-level reading and writing of cells (values spilled by array formulas included), the style in
// force at a cell, the used range, and the positional questions the grid, commands and writers ask.
// Writers take a sheet the caller already holds privately (through sheet_mut).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/hidden_rows.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

// ---- Values ----

// The stored cell's value when it is not Empty; Empty for a formula cell with an Empty value; else the
// value spilled into the position (Empty when none).
core::Value value_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col);
// Without copying: the stored cell's value when it has one or a formula; else the spilled value; else
// nullptr.
const core::Value* cell_or_spill_value(const Sheet& sheet, std::uint32_t row, std::uint32_t col);

// ---- Writing cells ----

// Removes the position's cell picture, then stores the cell.
void set_cell(Sheet& sheet, std::uint32_t row, std::uint32_t col, Cell cell);
// A plain value with the style in force at the position (the cell's own, its row's or its column's);
// a formula there is dropped and so is the cell picture.
void set_cell_value(Sheet& sheet, std::uint32_t row, std::uint32_t col, core::Value value);
// Keeps value and formula; style 0 on a cell without either removes it. Leaves the picture alone.
void set_cell_style(Sheet& sheet, std::uint32_t row, std::uint32_t col, std::uint32_t style);
// The cell shows the picture; formulas reading it see #VALUE!. Its style in force is kept.
void put_cell_picture(Sheet& sheet, std::uint32_t row, std::uint32_t col, SharedCellPicture picture);
// Removes the cell picture and the cell; gives the cell.
std::optional<Cell> remove_cell(Sheet& sheet, std::uint32_t row, std::uint32_t col);
// Removes the pictures and cells of the range; gives the cells by ascending row, then column.
std::vector<PlacedCell> clear_range(Sheet& sheet, const core::RangeRef& range);

// ---- Style and extent ----

// The stored cell's style (even 0), else the row's line style, else the column's, else 0.
std::uint32_t effective_style_id(const Sheet& sheet, std::uint32_t row, std::uint32_t col);
// The stored cells' bounds widened to every spill area; none when there are neither.
std::optional<core::RangeRef> used_range(const Sheet& sheet);
// `cells` (the stored cells' bounds, however found) widened to every spill area of the sheet.
std::optional<core::RangeRef> widened_by_spills(const Sheet& sheet, std::optional<core::RangeRef> cells);

// ---- Lookups by position (first match in list order) ----

std::optional<core::RangeRef> merge_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col);
const Table* table_at(const Sheet& sheet, std::uint32_t row, std::uint32_t col);
// Hidden and inside the data rows of a filtered autofilter or table (a hidden row elsewhere was hidden
// by the user).
bool row_filtered_out(const Sheet& sheet, std::uint32_t row);
// The rows of `range` that a filter hides (hidden, among the data rows of an autofilter or a table whose
// criteria are set, whatever the range's columns), as runs in ascending order.
std::vector<RowRun> filtered_out_row_runs(const Sheet& sheet, const core::RangeRef& range);
// `range` cut into the bands of its rows that no filter hides, top to bottom: the range itself when no
// row of it is filtered out, nothing when every row is. Rows hidden by hand stay in.
std::vector<core::RangeRef> shown_row_bands(const Sheet& sheet, const core::RangeRef& range);
// In the header row of the autofilter, or of a table showing filter buttons.
bool is_filter_button_cell(const Sheet& sheet, std::uint32_t row, std::uint32_t col);

// The text shown when the cell is edited: "=" and the formula, else the value's text.
std::string cell_input_text(const Cell& cell);

}  // namespace quorvel::model
