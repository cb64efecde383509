#pragma once
// The references service: everything a workbook addresses by position or by sheet name follows a
// structural edit through here, whichever command made the edit. One edit of one sheet (lines or cells
// inserted or deleted, a block moved on the sheet or to another) is a `SheetShift`; a sheet renamed,
// copied or deleted is a rewrite step over every text that names it.
//
// A structural command makes its edit with one call, `apply_structural_edit`, which runs every step in
// its order: the values of the chart references the edit cuts are kept, the cells move, the sheet's
// own records follow (the sheet pass, and the objects anchored in a moved block), then every stored
// reference of the workbook. The steps' own functions below serve that entry and the edits that are
// not one shift (a sheet renamed or deleted, rows inserted before many rows at once).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "formula/adjust.hpp"
#include "formula/walk.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// One structural edit: insert lines, delete lines, move block, insert cells, delete cells, move block
// to another sheet.
using SheetShift = formula::GridEdit;
using ReferenceChange = formula::GridEdit;

// ---- One structural edit, every step ------------------------------------------------------------

// What a command asks of `apply_structural_edit` beyond the edit itself.
struct StructuralEditSteps {
  // Places the cells instead of the edit's own move (a paste that moves its block writes the cells it
  // carries), where the cells move: after the chart caches are kept, before the sheet's records follow.
  std::function<void()> place_cells{};
  // The sheet's own records follow the edit: merges, rules, validations, tables, notes, links, cell
  // pictures, print settings, pivots, and for a moved block the objects anchored in it. Off for a
  // command that carries them itself.
  bool sheet_records = true;
  // Formula cells follow the edit; off for an edit that no formula cell's reference reaches, after
  // which only the other stored texts follow.
  bool formula_cells = true;
  // Told of each cell a moved block lifts and where it lands (for the transaction's changed cells).
  std::function<void(core::CellRef from, core::CellRef to)> cell_moved{};
  // Run once every stored reference has followed.
  std::function<void()> after_references{};
};

// One structural edit of the sheet at `sheet_index` (lines or cells inserted or deleted, a block
// moved on the sheet), done whole; see the top of this file. Lines inserted take no look of their
// neighbours here: that is the command's.
void apply_structural_edit(model::Workbook& workbook, std::size_t sheet_index, const SheetShift& shift,
                           const StructuralEditSteps& steps = {});

// Runs of rows of the sheet (any order; touching ones are merged) deleted as one edit, whole rows or
// with `cell_columns` the cells of those columns shifted up: the book ends as deleting each run from
// the last one up would leave it, every cell and record moved once (a run that holds where a rule's
// range starts is a step of its own, as a rule's formulas follow its first cell step by step).
void delete_row_runs(model::Workbook& workbook, std::size_t sheet_index, std::vector<formula::LineRun> runs,
                     std::optional<std::pair<std::uint32_t, std::uint32_t>> cell_columns = std::nullopt);

// ---- Stored ranges and texts --------------------------------------------------------------------

// The rectangle after the change (whole rows and columns kept whole); none when the change deletes it.
std::optional<core::RangeRef> adjust_range_for_change(const core::RangeRef& range, const ReferenceChange& change);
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

// ---- Formula cells and defined names ------------------------------------------------------------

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

// ---- The whole workbook after a shift -----------------------------------------------------------

// Every formula cell and defined name, then for every sheet its position texts (chart series and
// sources, sparkline and pivot sources, the formulas of conditional formats and validations, link
// targets), the scenarios and the watch window's entries.
void shift_workbook_references(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);
// The same for everything but the formula cells: for a shift that no formula cell's reference reaches.
void shift_reference_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);
// The sheets' texts of that, the scenarios and the watch window.
void shift_position_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);

// ---- A sheet's own position-keyed records -------------------------------------------------------

// Line records, merges, rule ranges (and the rules' formulas, moved to a new first cell when the old
// one went), validations, edit ranges, tables, the autofilter, cell pictures, notes, links, drawing
// and slicer anchors, sparkline cells, pivot places, the print area, print titles and page breaks.
// Whole rows (or columns when `columns`) inserted before `at`, or deleted from `at` on.
void shift_sheet_for_lines(model::Sheet& sheet, bool columns, std::uint32_t at, std::uint32_t count, bool insert);
// Runs of rows deleted at once (a DeleteRowRuns): whole rows as shift_sheet_for_lines, or cells as
// shift_sheet_for_cells, each record where the runs deleted one by one from the last up leave it.
void shift_sheet_for_row_runs(model::Sheet& sheet, const SheetShift& shift);
// A cell block inserted or deleted, or a block moved on the sheet. Line records and drawing anchors
// stay.
void shift_sheet_for_cells(model::Sheet& sheet, const SheetShift& shift);
// For a block moved on the sheet, the drawing and slicer anchors in the block (but absolute ones)
// move with it; nothing for any other shift.
void carry_anchors_with_block(model::Sheet& sheet, const SheetShift& shift);
// Removes the conditional formats whose range list is empty.
void drop_empty_cond_formats(model::Sheet& sheet);
// New table columns inserted inside the table (or the deleted ones removed); `table.range` is the
// range from before the shift.
void adjust_table_columns(model::Table& table, std::uint32_t at, std::uint32_t count, bool insert);
// The refusal when the edit deletes the header row of a table of the sheet but not the whole table
// (whose first record would become its header); none otherwise.
std::optional<std::string> table_header_cut_by_shift(const model::Sheet& sheet, const SheetShift& shift);

// ---- Sheet names --------------------------------------------------------------------------------

// The text (one leading "=" kept) with the step applied; unchanged when it does not parse or the
// rewritten tree equals the parsed one.
std::string rewrite_text(const std::string& text, const formula::RewriteStep& step);
// Applies the step to every formula cell (a cell changes only when its tree does), every defined
// name, every position text of every sheet (series names too when `literal_names`) and the watch
// window's entries.
void rewrite_workbook_texts(model::Workbook& workbook, const formula::RewriteStep& step, bool literal_names);
// Everything that names the sheet `old_name` names `new_name` instead: formulas, names, position
// texts and the scenarios of the sheet.
void follow_sheet_rename(model::Workbook& workbook, std::string_view old_name, std::string_view new_name);
// The sheet `gone_name` was deleted (`order` holds the sheet names from before, for 3-D references):
// every reference to it alone becomes #REF!, a 3-D reference that ends on it shrinks, and its
// scenarios go with it. Its local names are the caller's, as their scopes are.
void follow_sheet_delete(model::Workbook& workbook, std::string_view gone_name, const std::vector<std::string>& order);
// The defined names local to the source sheet, made local to its copy at `copy_index`, their formulas
// pointed at the copy.
std::vector<model::DefinedName> copy_sheet_scoped_names(const model::NameList& names,
                                                        std::size_t source_index, std::string_view source_name,
                                                        std::string_view copy_name, std::size_t copy_index);

// ---- Chart caches -------------------------------------------------------------------------------

// Before an edit that may delete cells: each chart reference (series names and data, error-bar
// amounts) that the shift of `shifted_sheet` turns into #REF! keeps the values its cells show now, so
// that the chart still draws them and a saved file still holds them. Called before the cells move;
// nothing is written when no reference is lost.
void keep_chart_caches_for_shift(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);
// The same before the sheet `gone_name` is deleted (`order`: the sheet names before).
void keep_chart_caches_for_sheet_delete(model::Workbook& workbook, std::string_view gone_name,
                                        const std::vector<std::string>& order);

// ---- Scenarios ----------------------------------------------------------------------------------

// The text a scenario's changing cell's address becomes when its cell is deleted.
inline constexpr std::string_view SCENARIO_DELETED_CELL = "#REF!";
// Moves the changing cells of the scenarios of `shifted_sheet` with the edit; a cell the edit deletes
// becomes "#REF!". Nothing is written when no scenario changes.
void shift_scenario_cells(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift);
// The scenarios that set cells of the sheet `name` are removed.
void drop_sheet_scenarios(model::Workbook& workbook, std::string_view name);
// The scenarios of the sheet `old_name` take its new name.
void rename_scenario_sheet(model::Workbook& workbook, std::string_view old_name, std::string_view new_name);

}  // namespace quorvel::engine
