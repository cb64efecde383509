// Merging and unmerging cells. Merge & Center merges and centres in one transaction, so a centring
// pass that is refused leaves no merge behind.

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/cmd/format/merge_area.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::format {

namespace {

constexpr std::string_view MERGE_FILTERED_ROWS_TEXT =
    "The cells to merge reach rows a filter hides, whose cells the merge would empty. Merge where no row is "
    "hidden, or clear the filter first.";

// Larger merged ranges keep their cells' contents.
constexpr std::uint64_t MERGE_EMPTY_LIMIT = 1'000'000;

std::uint64_t merge_cell_count(const core::RangeRef& r) {
  return static_cast<std::uint64_t>(r.end.row - r.start.row + 1) * (r.end.col - r.start.col + 1);
}

// Empties every stored cell of the area but its first, keeping styles.
void empty_all_but_anchor(EditTransaction& tx, std::size_t sheet_index, model::Sheet& sheet,
                          const core::RangeRef& area) {
  // Positions are gathered first because set_cell writes to the store this loop reads.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
  for (const model::CellEntry e : model::cells_in_range(sheet.cells, area)) {
    if (e.row != area.start.row || e.col != area.start.col) cells.emplace_back(e.row, e.col);
  }
  for (const auto& [row, col] : cells) {
    const model::Cell* old = model::get_cell(sheet.cells, row, col);
    // Starting from a blank cell and carrying over only the style is what drops the value and the
    // formula.
    model::Cell emptied;
    emptied.style = old != nullptr ? old->style : 0;
    model::set_cell(sheet, row, col, std::move(emptied));
    tx.mark_changed(sheet_index, row, col);
  }
}

// Works in two passes: the first replaces the merges range by range, the second marks formulas
// whose spilling the change may touch. The second needs the full list of affected areas, so it
// waits until the first is done.
EngineStatus merge_body(EditTransaction& tx, std::size_t sheet_index, const std::vector<core::RangeRef>& ranges,
                        std::string_view mode) {
  auto sheet_or = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!sheet_or.ok()) return core::Err{sheet_or.error()};
  model::Sheet& sheet = **sheet_or;
  std::vector<core::RangeRef> affected = ranges;
  for (const core::RangeRef& r : ranges) {
    auto& merges = sheet.merges;
    // Overlapping merges are noted before they are erased, since one may reach beyond the range:
    // B2:C3 removes a merge on A1:B2 entirely, and A1 then counts as affected too.
    for (const core::RangeRef& m : merges) {
      if (m.overlaps(r)) affected.push_back(m);
    }
    merges.erase(std::remove_if(merges.begin(), merges.end(), [&](const core::RangeRef& m) { return m.overlaps(r); }),
                 merges.end());
    if (mode == "unmerge") continue;
    if (mode == "across") {
      // A single column has nothing to join across, though merges overlapping it are already gone
      // by now.
      if (r.start.col == r.end.col) continue;
      for (std::uint32_t row = r.start.row;; ++row) {
        // One merge per row: A1:C3 becomes A1:C1, A2:C2 and A3:C3, each keeping the contents of
        // its own first cell.
        const core::RangeRef part{{row, r.start.col}, {row, r.end.col}};
        merges.push_back(part);
        empty_all_but_anchor(tx, sheet_index, sheet, part);
        if (row == r.end.row) break;
      }
      continue;
    }
    // A one-cell range records no merge, and the emptying below finds nothing but its anchor.
    if (r.start != r.end) merges.push_back(r);
    if (merge_cell_count(r) <= MERGE_EMPTY_LIMIT) empty_all_but_anchor(tx, sheet_index, sheet, r);
  }
  for (const core::RangeRef& area : affected) {
    for (const auto& [anchor, spill] : sheet.spill_areas) {
      if (spill.overlaps(area)) tx.mark_changed(sheet_index, anchor.row, anchor.col);
    }
    // A spill runs right and down from its formula, so one blocked by this area sits no further
    // right or down than the area's end. For C3:D4 the search therefore covers A1:D4, and only
    // formulas now showing the spill error are marked.
    const core::RangeRef upto{{0, 0}, area.end};
    for (const model::CellEntry e : model::cells_in_range(sheet.cells, upto)) {
      if (e.col > area.end.col || !e.cell.formula) continue;
      if (e.cell.value.is_error() && e.cell.value.as_error() == core::ErrorKind::Spill) {
        tx.mark_changed(sheet_index, e.row, e.col);
      }
    }
  }
  return core::Unit{};
}

}  // namespace

CommandResult run_merge_command(Engine& engine, const Json& params, std::string_view mode) {
  auto target = resolve_format_target(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  if (mode == "center") {
    // active_book() can be dereferenced here and below because resolve_format_target has already
    // refused a missing workbook.
    const model::Workbook& wb = *engine.active_book()->model;
    if (target->sheet < wb.sheets.size()) {
      const auto& merges = wb.sheets[target->sheet]->merges;
      // Centre acts as a toggle only when each range exactly equals an existing merge. If A1:B1 is
      // merged and A2:B2 is not, both are merged and centred again.
      const bool all_merged = std::all_of(target->ranges.begin(), target->ranges.end(), [&](const core::RangeRef& r) {
        return std::find(merges.begin(), merges.end(), r) != merges.end();
      });
      if (all_merged) mode = "unmerge";
    }
  }
  const std::string chosen(mode);
  // A merge over rows a filter hides would empty their cells unseen.
  if (chosen != "unmerge" && target->sheet < engine.active_book()->model->sheets.size()) {
    const model::Sheet& sheet = *engine.active_book()->model->sheets[target->sheet];
    for (const core::RangeRef& r : target->ranges) {
      // Single cells skip the filter test, as merging one empties nothing.
      if (r.rows() > 1 || r.cols() > 1) {
        if (!model::filtered_out_row_runs(sheet, r).empty()) {
          return core::Err{EngineError::message(std::string(MERGE_FILTERED_ROWS_TEXT))};
        }
      }
    }
  }
  // Merge & Center merges and centres together: a centring pass that would be refused refuses the merge.
  if (chosen == "center") {
    if (EngineStatus size = check_restyle_size(target->ranges); !size.ok()) return core::Err{size.error()};
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    EngineStatus merged = merge_body(tx, target->sheet, target->ranges, chosen);
    if (!merged.ok()) return core::Err{merged.error()};
    if (chosen == "center") {
      // Runs after merge_body in the same transaction, so the emptied cells, which kept their
      // styles, are centred along with the anchor.
      EngineStatus centred = restyle_ranges(tx, target->sheet, target->ranges, [](model::StyleTable& t, std::uint32_t id) {
        return restyle_center_horizontally(t, id);
      });
      if (!centred.ok()) return core::Err{centred.error()};
    }
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::format
