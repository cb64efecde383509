// Inserting and deleting blocks of cells, and their whole-line forms.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/references.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"

namespace quorvel::engine::sheet {

namespace {

using formula::GridEdit;
using formula::LineAxis;

constexpr std::string_view TABLE_CUT = "This operation isn't allowed: it would shift cells in a table on your worksheet.";

// A table the shift would cut (move in part); only cell-block shifts can.
bool table_cut_by_shift(const model::Table& t, const core::RangeRef& b, bool horizontal, bool insert) {
  const std::uint32_t tr1 = t.range.start.row, tr2 = t.range.end.row;
  const std::uint32_t tc1 = t.range.start.col, tc2 = t.range.end.col;
  const std::uint32_t r1 = b.start.row, r2 = b.end.row, c1 = b.start.col, c2 = b.end.col;
  if (horizontal) return tr2 >= r1 && tr1 <= r2 && tc2 >= c1 && (tr1 < r1 || tr2 > r2);
  const bool reached = tc2 >= c1 && tc1 <= c2 && tr2 >= r1;
  if (!reached) return false;
  const bool partial_columns = tc1 < c1 || tc2 > c2;
  if (insert) return partial_columns;
  if (partial_columns) return true;
  return t.header_row && r1 <= tr1 && tr1 <= r2 && r2 < tr2;
}

// Whether inserting the block would push a stored cell, picture, note, link or sparkline cell of the
// shifted band past the sheet's edge.
bool cell_insertion_loses_data(const model::Sheet& sheet, const core::RangeRef& b, bool horizontal) {
  const std::uint64_t size = horizontal ? b.end.col - b.start.col + 1 : b.end.row - b.start.row + 1;
  const std::uint64_t limit = horizontal ? core::COL_COUNT : core::ROW_COUNT;
  auto in_band = [&](core::CellRef c) {
    return horizontal ? c.row >= b.start.row && c.row <= b.end.row && c.col >= b.start.col
                      : c.col >= b.start.col && c.col <= b.end.col && c.row >= b.start.row;
  };
  auto lost = [&](core::CellRef c) { return in_band(c) && (horizontal ? c.col : c.row) + size >= limit; };
  // Only cells within `size` lines of the edge can leave.
  const core::RangeRef edge =
      horizontal ? core::RangeRef{{b.start.row, static_cast<std::uint32_t>(std::max<std::int64_t>(
                                                   b.start.col, std::int64_t(limit) - std::int64_t(size)))},
                                  {b.end.row, core::MAX_COL}}
                 : core::RangeRef{{static_cast<std::uint32_t>(
                                       std::max<std::int64_t>(b.start.row, std::int64_t(limit) - std::int64_t(size))),
                                   b.start.col},
                                  {core::MAX_ROW, b.end.col}};
  if (!model::cells_in_range(sheet.cells, edge).empty()) return true;
  for (const auto& [cell, _] : sheet.cell_pictures) if (lost(cell)) return true;
  for (const auto& [cell, _] : sheet.comments) if (lost(cell)) return true;
  for (const auto& [cell, _] : sheet.hyperlinks) if (lost(cell)) return true;
  for (const model::Sparkline& s : sheet.sparklines) if (lost(s.cell)) return true;
  return false;
}

// The blocks are shifted in the order given (the lowest first when several are deleted); with
// `refilter`, the sheet's filter is evaluated again after them, so that the rows it shows still meet it.
// Whether cells shifted up or down from `block` cross rows of the sheet's filter that it hides: the
// filter is then evaluated again.
bool moves_filtered_rows(const model::Sheet& sheet, const core::RangeRef& block) {
  const auto& filter = sheet.autofilter;
  if (!filter || filter->criteria.empty() || !filter->range.overlaps(core::RangeRef{block.start, {core::MAX_ROW, block.end.col}})) {
    return false;
  }
  if (filter->range.end.row < block.start.row) return false;
  return !model::filtered_out_row_runs(sheet, core::RangeRef{block.start, {filter->range.end.row, block.end.col}}).empty();
}

CommandResult cells_transaction(Engine& engine, const Json& params, std::size_t sheet_index,
                                const std::vector<core::RangeRef>& blocks, bool horizontal, bool insert,
                                bool refilter) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const LineAxis axis = horizontal ? LineAxis::Columns : LineAxis::Rows;
    const std::shared_ptr<const model::Sheet> before =
        sheet_index < tx.workbook.sheets.size() ? tx.workbook.sheets[sheet_index] : nullptr;
    if (!insert && !horizontal && blocks.size() > 1) {
      // Cells of many bands of rows (the shown rows of a filtered list) shifted up in one pass.
      if (auto sheet = sheet_mut_or_error(tx.workbook, sheet_index); !sheet.ok()) return core::Err{sheet.error()};
      std::vector<formula::LineRun> runs;
      runs.reserve(blocks.size());
      for (const core::RangeRef& b : blocks) runs.push_back(formula::LineRun{b.start.row, b.end.row});
      const SheetShift all{GridEdit::DeleteRowRuns{std::make_shared<const formula::RowRunSet>(runs), true,
                                                   blocks.front().start.col, blocks.front().end.col}};
      if (auto refusal = table_header_cut_by_shift(*tx.workbook.sheets[sheet_index], all)) {
        return core::Err{EngineError::message(std::move(*refusal))};
      }
      delete_row_runs(tx.workbook, sheet_index, std::move(runs),
                      std::pair{blocks.front().start.col, blocks.front().end.col});
    } else {
      for (const core::RangeRef& b : blocks) {
        SheetShift shift = insert ? SheetShift{GridEdit::InsertCells{b.start.row, b.start.col, b.end.row, b.end.col, axis}}
                                  : SheetShift{GridEdit::DeleteCells{b.start.row, b.start.col, b.end.row, b.end.col, axis}};
        if (auto sheet = sheet_mut_or_error(tx.workbook, sheet_index); !sheet.ok()) return core::Err{sheet.error()};
        if (auto refusal = table_header_cut_by_shift(*tx.workbook.sheets[sheet_index], shift)) {
          return core::Err{EngineError::message(std::move(*refusal))};
        }
        apply_structural_edit(tx.workbook, sheet_index, shift);
      }
    }
    if (refilter) {
      apply_autofilter(tx.workbook, sheet_index);
    } else if (horizontal && !insert && before) {
      refilter_after_dropped_criteria(tx.workbook, sheet_index, *before);
    }
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

CommandResult cells_command(Engine& engine, const Json& params, bool insert) {
  // Any text counts (one that names no direction as the default), but not another type.
  ParamReader read(params);
  const std::optional<std::string_view> given = read.text("shift");
  if (read.error()) return core::Err{*read.error()};
  const std::string shift = given ? std::string(*given) : insert ? "down" : "up";
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const core::RangeRef block = ranges->empty() ? core::RangeRef::single({0, 0}) : ranges->front();
  if (shift == "row" || shift == "entireRow") {
    Json lines = Json::object();
    lines["rows"] = lines_text(false, block.start.row, block.end.row);
    return insert ? insert_sheet_lines(engine, lines, false) : delete_sheet_lines(engine, lines, false);
  }
  if (shift == "column" || shift == "entireColumn") {
    Json lines = Json::object();
    lines["cols"] = lines_text(true, block.start.col, block.end.col);
    return insert ? insert_sheet_lines(engine, lines, true) : delete_sheet_lines(engine, lines, true);
  }
  const bool horizontal = shift == (insert ? "right" : "left");
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Sheet& sheet = *engine.active_book()->model->sheets[*index];
  // Cells deleted upwards over a filtered list are those of the rows the filter shows.
  std::vector<core::RangeRef> blocks{block};
  if (!insert && !horizontal) {
    blocks = model::shown_row_bands(sheet, block);
    if (blocks.empty()) return Json(nullptr);
    std::reverse(blocks.begin(), blocks.end());
  }
  const bool refilter = blocks.size() != 1 || blocks.front() != block || (!horizontal && moves_filtered_rows(sheet, block));
  for (const core::RangeRef& b : blocks) {
    for (const model::Table& t : sheet.tables) {
      if (table_cut_by_shift(t, b, horizontal, insert)) return core::Err{EngineError::message(std::string(TABLE_CUT))};
    }
  }
  if (insert && cell_insertion_loses_data(sheet, block, horizontal)) {
    return core::Err{EngineError::message(std::string(DATA_LOSS))};
  }
  CommandResult result = cells_transaction(engine, params, *index, blocks, horizontal, insert, refilter);
  if (result.ok()) drop_clipboard_of_active_workbook(engine);
  return result;
}

}  // namespace

CommandResult insert_cells(Engine& engine, const Json& params) { return cells_command(engine, params, true); }
CommandResult delete_cells(Engine& engine, const Json& params) { return cells_command(engine, params, false); }

}  // namespace quorvel::engine::sheet
