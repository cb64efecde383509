/*
 * Turns a formatting command into new style ids on cells, rows and columns. run_restyle resolves
 * and checks the target first, then opens one edit transaction in which restyle_ranges checks the
 * size and sends each range down one of two paths: line records plus stored cells for whole rows
 * or columns, a walk over all positions for blocks. Both paths ask the same RestyleCache for ids,
 * so a source id is derived once per restyle_ranges call. In a block, a position with no stored
 * cell starts from its row's style, else its column's, else 0.
 */
#include "engine/cmd/format/format_common.hpp"

#include <optional>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::format {

namespace {

// An absent record gives nullopt, not style 0. restyle_block needs the difference: a row record
// with style 0 still wins over the column's style, while a missing one lets the column's through.
std::optional<std::uint32_t> line_style(const model::LineMap& lines, std::uint32_t index) {
  const model::LineInfo* info = lines.lookup(index);
  if (info == nullptr) return std::nullopt;
  return info->style;
}

// Lives for one restyle_ranges call and holds references, so the workbook and the callable must
// outlive it. Remembering ids is right only while restyle gives the same result for the same
// source id.
struct RestyleCache {
  model::Workbook& workbook;
  const RestyleFn& restyle;
  std::unordered_map<std::uint32_t, std::uint32_t> ids;
  // The style asked for last and what it became: most cells of a block share their neighbour's.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> last;

  // Tries the last pair, then the map, and calls restyle only on a miss. Sources 5, 5, 7, 5 call
  // it twice: the second 5 is answered by `last`, the final one by `ids`.
  std::uint32_t derive(std::uint32_t source) {
    if (last && last->first == source) return last->second;
    const auto it = ids.find(source);
    const std::uint32_t id = it != ids.end() ? it->second : restyle(workbook.styles.mut(), source);
    if (it == ids.end()) ids.emplace(source, id);
    last.emplace(source, id);
    return id;
  }
};

std::uint64_t cell_count(const core::RangeRef& r) {
  // Both ends are included, hence the + 1. The first factor is widened before multiplying because
  // 100,000 rows by 50,000 columns is 5,000,000,000, more than 32 bits hold.
  return static_cast<std::uint64_t>(r.end.row - r.start.row + 1) * (r.end.col - r.start.col + 1);
}

// Whole columns (the whole sheet among them) or whole rows: the line records, then the stored cells.
void restyle_lines(EditTransaction& tx, std::size_t sheet_index, model::Sheet& sheet, const core::RangeRef& r,
                   RestyleCache& cache) {
  const bool columns = r.is_whole_columns();
  model::LineMap& lines = columns ? sheet.cols : sheet.rows;
  const std::uint32_t first = columns ? r.start.col : r.start.row;
  const std::uint32_t last = columns ? r.end.col : r.end.row;
  // The end test follows the body, so a span ending at the largest 32-bit index stops instead of
  // wrapping round. It needs first <= last, as do the similar loops below.
  for (std::uint32_t i = first;; ++i) {
    const std::uint32_t id = cache.derive(line_style(lines, i).value_or(0));
    lines[i].style = id;
    if (i == last) break;
  }
  // Copied out before any write, because set_cell_style changes the store that cells_in_range is
  // walking.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> stored;
  for (const model::CellEntry e : model::cells_in_range(sheet.cells, r)) stored.emplace_back(e.row, e.col, e.cell.style);
  for (const auto& [row, col, style] : stored) {
    // Derived from the cell's own old style, not the line's, so cells that differed from their
    // line are not flattened to it.
    model::set_cell_style(sheet, row, col, cache.derive(style));
    tx.rows.emplace_back(sheet_index, row);
  }
}

void restyle_block(EditTransaction& tx, std::size_t sheet_index, model::Sheet& sheet, const core::RangeRef& r,
                   RestyleCache& cache) {
  const std::uint32_t rows = r.end.row - r.start.row + 1;
  // Taller blocks are still restyled below; only the recording of their rows in tx.rows is left
  // out.
  if (rows <= RESTYLE_REFIT_ROWS) {
    for (std::uint32_t row = r.start.row;; ++row) {
      tx.rows.emplace_back(sheet_index, row);
      if (row == r.end.row) break;
    }
  }
  // Column styles of the block, read once.
  std::vector<std::uint32_t> col_styles;
  col_styles.reserve(r.end.col - r.start.col + 1);
  for (std::uint32_t col = r.start.col;; ++col) {
    col_styles.push_back(line_style(sheet.cols, col).value_or(0));
    if (col == r.end.col) break;
  }
  // The cells of one row with their new styles, (column, cell) in ascending columns: put into the
  // row together, as setting each cell's style one after another would leave them.
  std::vector<model::RowCells::Slot> writes;
  for (std::uint32_t row = r.start.row;; ++row) {
    writes.clear();
    const std::optional<std::uint32_t> row_style = line_style(sheet.rows, row);
    // Stored cells are matched against the column walk by `next`, which moves on only at a match
    // and so relies on ascending columns. For columns 2 to 5 with one cell stored at 3, columns 2,
    // 4 and 5 take the inherited style.
    const model::RowCellsView stored = model::row_cells(sheet.cells, row, r.start.col, r.end.col);
    auto next = stored.begin();
    for (std::uint32_t col = r.start.col;; ++col) {
      const model::Cell* existing = nullptr;
      std::uint32_t current = 0;
      if (next != stored.end() && next->first == col) {
        existing = &next->second;
        current = existing->style;
        ++next;
      } else if (row_style) {
        current = *row_style;
      } else {
        current = col_styles[col - r.start.col];
      }
      const std::uint32_t id = cache.derive(current);
      // An unchanged id writes nothing, so a position without a stored cell does not gain one
      // needlessly.
      if (id != current) {
        // An existing cell is copied whole so that its contents survive the restyle; otherwise a
        // blank cell is made just to carry the style.
        model::Cell& cell = writes.emplace_back(col, existing != nullptr ? *existing : model::Cell{}).second;
        cell.style = id;
      }
      if (col == r.end.col) break;
    }
    // Written once the row's walk is over, since `stored` and `existing` refer to the store being
    // changed.
    if (!writes.empty()) model::store_set_row_cells(sheet.cells, row, writes);
    if (row == r.end.row) break;
  }
}

}  // namespace

core::Result<model::Style, EngineError> active_cell_style(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  // An active sheet index out of range is answered with the same error as having no workbook.
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  const std::uint32_t id = model::effective_style_id(sheet, book->active_cell.row, book->active_cell.col);
  return model::style_by_id(wb.styles, id);
}

core::Result<FormatTarget, EngineError> resolve_format_target(const Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  // An index past the last sheet is not refused here; restyle_ranges and merge_body meet it again
  // through sheet_mut_or_error.
  if (*sheet < wb.sheets.size()) {
    const auto& protection = wb.sheets[*sheet]->protection;
    if (protection && !protection->format_cells) {
      return core::Err{EngineError::message(std::string(PROTECTED_SHEET))};
    }
  }
  return FormatTarget{*sheet, std::move(*ranges)};
}

EngineStatus check_restyle_size(const std::vector<core::RangeRef>& ranges) {
  // The cap bounds each block and the blocks of the command together.
  std::uint64_t block_cells = 0;
  for (const core::RangeRef& r : ranges) {
    // Whole rows and columns add nothing to the count, as their unstored cells are not visited.
    // Blocks that overlap are counted in full each time; a total of exactly 4,000,000 still
    // passes.
    if (r.is_whole_columns() || r.is_whole_rows()) continue;
    block_cells += cell_count(r);
    if (block_cells > RESTYLE_CELL_LIMIT) {
      return core::Err{invalid_params("format", "selection too large to format cell by cell")};
    }
  }
  return core::Unit{};
}

EngineStatus restyle_ranges(EditTransaction& tx, std::size_t sheet_index, const std::vector<core::RangeRef>& ranges,
                            const RestyleFn& restyle) {
  // Checked before the sheet is taken for writing, so an oversized command changes nothing.
  if (EngineStatus size = check_restyle_size(ranges); !size.ok()) return size;
  auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!sheet.ok()) return core::Err{sheet.error()};
  RestyleCache cache{tx.workbook, restyle, {}, std::nullopt};
  // Ranges are handled in turn, so a cell lying in two of them is restyled twice, the second time
  // from the style the first pass left. That matters for changes that step a value.
  for (const core::RangeRef& r : ranges) {
    if (r.is_whole_columns() || r.is_whole_rows()) {
      restyle_lines(tx, sheet_index, **sheet, r, cache);
    } else {
      restyle_block(tx, sheet_index, **sheet, r, cache);
    }
  }
  return core::Unit{};
}

CommandResult run_restyle(Engine& engine, const Json& params, const RestyleFn& restyle) {
  // Resolved outside the transaction, so bad parameters or a protected sheet are refused before an
  // edit begins.
  auto target = resolve_format_target(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    EngineStatus status = restyle_ranges(tx, target->sheet, target->ranges, restyle);
    if (!status.ok()) return core::Err{status.error()};
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::format
