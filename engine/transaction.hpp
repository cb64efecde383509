#pragma once
// The edit transaction that every changing command runs its body in: a working copy of the workbook,
// the cells the body changed, and the fixed commit sequence (merged areas' hidden cells emptied, table
// references, the protection, array and PivotTable report checks, recalculation, row heights,
// install). A failing body or check installs nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/cell_key.hpp"
#include "core/cell_ref.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {
class GraphSlot;
}  // namespace quorvel::calc

namespace quorvel::engine {

// More changed cells than this and only the rows the body listed are fitted.
inline constexpr std::size_t ROW_FIT_CHANGED_LIMIT = 200'000;

struct EditTransaction {
  // The working copy: its sheets are the installed ones, shared until written through `sheet_mut`.
  model::Workbook workbook;
  // Every cell the body set or removed, in the order written; repeats allowed.
  std::vector<calc::CellKey> changed;
  // Further rows whose automatic height must be fitted again: (sheet index, row).
  std::vector<std::pair<std::uint64_t, std::uint32_t>> rows;
  // The open workbook's selection, copied before the body runs; installed only on success.
  Selection& selection;
  // The change can alter what formulas refer to beyond single cells: recalculate everything (the
  // array check is skipped only where the body shifted cells itself, `skip_protection_check` too).
  bool full_recalc = false;
  // With `full_recalc`: the body changed cells only as values written or cleared (a PivotTable's
  // report), with the sheets where they were and no formula's references changed otherwise, so the
  // recalculation follows the cells that differ from the installed model, with the same results,
  // rather than recomputing everything; all else is as for `full_recalc`.
  bool written_cells_only = false;
  // Every formula is recomputed, but the change left every formula's references as they were (names
  // only): the graph stands as it is, with the same results as full recalculation.
  bool recompute_all = false;
  // The body installed sheets whose formulas were already calculated with its change in place (a
  // trial calculation's, on the very model the transaction copied): nothing is recalculated.
  bool already_calculated = false;
  // Every changed cell holds a value or nothing now, no formula (the body wrote only such cells): in a
  // book where no formula reads anything the change is not followed cell by cell.
  bool values_only = false;
  // The body applied its own protection rules (cells shifted as a whole).
  bool skip_protection_check = false;
  // The body inserted or deleted a whole sheet (and asked for full recalculation): table headers are
  // not examined, since changed positions may name sheets that moved.
  bool skip_table_update = false;
  // The body is a PivotTable's own command (creation, layout, refresh, delete): it writes, moves or
  // removes report cells, which no other command may change in part.
  bool pivot_reports_written = false;
  // The dependency graph of the installed model, as it stands before the body (never null while a
  // body runs): which formulas read a part of the sheets the body is about to change. A graph left
  // for later is built when the body first reads it.
  const calc::GraphSlot* graph = nullptr;

  void mark_changed(std::size_t sheet, std::uint32_t row, std::uint32_t col) {
    changed.push_back(calc::CellKey{static_cast<std::uint64_t>(sheet), row, col});
  }

  // Stores the cell at the position of the working copy and marks it changed; "no such sheet" when
  // the sheet is missing.
  EngineStatus put_cell(std::size_t sheet, std::uint32_t row, std::uint32_t col, model::Cell cell);
  // Stores what an entry gives: its cell, or for none an emptied position.
  EngineStatus put_entry(std::size_t sheet, std::uint32_t row, std::uint32_t col, std::optional<model::Cell> entry);
  // Enters the text as typed into the cell: what parse_cell_input makes of it, through put_entry.
  EngineStatus enter_input(std::size_t sheet, std::uint32_t row, std::uint32_t col, std::string_view text);
};

using TransactionBody = std::function<CommandResult(const Json& params, EditTransaction& tx)>;

// Runs the body on a working copy of the active workbook and commits it; the body's JSON value, or the
// first error of the body or of a commit check.
CommandResult run_edit_transaction(Engine& engine, const Json& params, const TransactionBody& body);

// The sheet list and the tables (names, styles, theme, lists, cell styles) shared, every other field copied.
model::Workbook snapshot_workbook(const model::Workbook& workbook);

// Cell contents compared without styles; a formula compares by its text and array range.
bool cell_content_equal(const model::Cell* a, const model::Cell* b);
// The positions whose cells differ between the stores; bands both still share are not visited.
std::vector<core::CellRef> diff_cell_stores(const model::CellStore& a, const model::CellStore& b);
// None when the cell may be changed on its protected sheet, else the message for the user.
std::optional<std::string> check_cell_editable(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                               const std::vector<UnlockedRange>& unlocked);
// A changed locked cell on a sheet protected before and after the edit.
EngineStatus check_protected_cells(const model::Workbook& before, const model::Workbook& after,
                                   const std::vector<UnlockedRange>& unlocked);
// A changed cell inside a legacy array formula's result, other than its first cell.
EngineStatus check_array_edits(const model::SheetList& before, const model::SheetList& after);
// A changed cell of a PivotTable report that the change left in place or cut in part: a report whose
// cells all moved together (lines inserted or deleted before it, the whole report cut and pasted) or
// that is gone whole passes.
EngineStatus check_pivot_reports(const model::Workbook& before, const model::Workbook& after);
// The hidden cells of a merged area that the change gave a value or formula are emptied again (their
// styles kept) and marked changed: a merged area holds one value, in its top-left cell. An area that
// moved (with its lines, or pasted with its cells) is left as it came.
void empty_hidden_merge_cells(const model::Workbook& before, EditTransaction& tx);
// None when the range may be sorted or its cells moved: it meets no spill or array result with more
// than one cell. Else the array message.
std::optional<std::string> spill_cut_by_range(const model::Sheet& sheet, const core::RangeRef& range);
// None when cells of the range may be moved away or cleared: every array formula (or spill) it meets lies in
// it whole, with its first cell. Else the array message.
std::optional<std::string> array_split_by_range(const model::Sheet& sheet, const core::RangeRef& range,
                                                bool legacy_only);

// Renames table columns whose header cells the body changed and follows the renames in every formula.
void update_table_references(EditTransaction& tx);

// Fits the row's automatic height to its content (a row whose height was set by hand is left alone).
void fit_row_height(model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row);
// A large font, wrapping or a line break.
bool cell_needs_fitting(const model::StyleTable& styles, const model::Cell& cell);
// The style's part of that: a large font or wrapping.
bool style_needs_fitting(const model::Style& style);
// The value's part: a text with a line break.
bool value_needs_fitting(const core::Value& value);

// "850ns", "12.5ms", "1.25s": the largest fitting unit, the fraction without trailing zeros.
std::string format_elapsed(std::uint64_t nanoseconds);

}  // namespace quorvel::engine
