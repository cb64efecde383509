// Inserting and deleting whole rows and columns.

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/data/autofilter.hpp"
#include "engine/references.hpp"
#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::sheet {

namespace {

using formula::GridEdit;
using formula::LineAxis;

// This is a count, so the last zero-based line is one less. It is 64 bits wide so that sums of a
// start and a count can be compared with it without wrapping.
std::uint64_t axis_lines(bool columns) { return columns ? core::COL_COUNT : core::ROW_COUNT; }
LineAxis axis(bool columns) { return columns ? LineAxis::Columns : LineAxis::Rows; }

// Wraps insert_lines_in in a transaction of its own. Code that already holds an EditTransaction
// calls insert_lines_in directly.
CommandResult insert_lines_transaction(Engine& engine, const Json& params, std::size_t sheet_index, bool columns,
                                       std::uint32_t start, std::uint32_t count) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto done = insert_lines_in(tx, sheet_index, columns, start, count); !done.ok()) return core::Err{done.error()};
    return Json(nullptr);
  });
}

CommandResult delete_lines_transaction(Engine& engine, const Json& params, std::size_t sheet_index, bool columns,
                                       const std::vector<LineBlock>& blocks) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    tx.skip_protection_check = true;
    // Taken before the first mutable access, so that the refilter at the end can be given the
    // sheet as it stood before the deletion. The index is tested here because the call that
    // reports a bad one comes afterwards.
    const std::shared_ptr<const model::Sheet> before =
        sheet_index < tx.workbook.sheets.size() ? tx.workbook.sheets[sheet_index] : nullptr;
    if (auto sheet = sheet_mut_or_error(tx.workbook, sheet_index); !sheet.ok()) return core::Err{sheet.error()};
    if (!columns && blocks.size() > 1) {
      // Many blocks of rows (the shown rows of a filtered list) go in one pass over the sheet.
      std::vector<formula::LineRun> runs;
      runs.reserve(blocks.size());
      // Runs name their last row inclusively: a block starting at 4 with count 3 becomes 4 to 6.
      for (const LineBlock& b : blocks) runs.push_back(formula::LineRun{b.start, b.start + (b.count - 1)});
      // One shift describes all runs together, so the table header check judges the whole deletion
      // before any row goes. The run set gets its own copy of `runs`, since the vector itself is
      // moved into delete_row_runs below.
      const SheetShift all{GridEdit::DeleteRowRuns{std::make_shared<const formula::RowRunSet>(runs)}};
      if (auto refusal = table_header_cut_by_shift(*tx.workbook.sheets[sheet_index], all)) {
        return core::Err{EngineError::message(std::move(*refusal))};
      }
      delete_row_runs(tx.workbook, sheet_index, std::move(runs));
    } else {
      // Each block is checked against the sheet as the blocks before it left it, which is why the
      // check and the edit alternate.
      for (const LineBlock& b : blocks) {
        const SheetShift shift = GridEdit::DeleteLines{b.start, b.count, axis(columns)};
        if (auto refusal = table_header_cut_by_shift(*tx.workbook.sheets[sheet_index], shift)) {
          return core::Err{EngineError::message(std::move(*refusal))};
        }
        apply_structural_edit(tx.workbook, sheet_index, shift);
      }
    }
    if (columns && before) refilter_after_dropped_criteria(tx.workbook, sheet_index, *before);
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

// The blocks of a deletion: lowest on the sheet first, overlapping and touching blocks merged.
core::Result<std::vector<LineBlock>, EngineError> deletion_blocks(const Engine& engine, const Json& params,
                                                                  bool columns) {
  // Inclusive, zero-based pairs of first and last line. They come from the first source that
  // applies: a `count`, then the axis text, then the selection, then the active cell.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  const std::uint64_t last_line = axis_lines(columns) - 1;
  const auto count = whole_number_param(params, "count");
  if (!count.ok()) return core::Err{count.error()};
  if (*count) {
    auto block = resolve_line_block(engine, params, columns);
    if (!block.ok()) return core::Err{block.error()};
    // A count that reaches past the sheet is clipped to the last line rather than refused, unlike
    // in insert_sheet_lines. The sum is done in 64 bits because the count may be saturated near
    // the 32-bit limit.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(block->start) + block->count - 1, last_line);
    spans.emplace_back(block->start, static_cast<std::uint32_t>(end));
  } else {
    const auto text_read = line_text_param(params, columns);
    if (!text_read.ok()) return core::Err{text_read.error()};
    const std::optional<std::string_view> text = *text_read;
    if (text) {
      std::string_view rest = *text;
      // Each piece between commas adds one pair: for rows, "2:3,7:8" gives (1,2) and (6,7). The
      // last piece has no comma after it and ends the loop. A trailing comma leaves an empty
      // piece, which is parsed like the others, not skipped.
      while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        const auto range = core::parse_a1(piece);
        if (!range) return core::Err{invalid_params(axis_key(columns), "not a range: " + std::string(piece))};
        spans.emplace_back(columns ? range->start.col : range->start.row, columns ? range->end.col : range->end.row);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else {
      const OpenWorkbook* book = engine.active_book();
      if (book == nullptr) return core::Err{EngineError::no_workbook()};
      // Every selected range counts here, whereas resolve_line_block takes only the last one.
      for (const core::RangeRef& r : book->selection) {
        spans.emplace_back(columns ? r.start.col : r.start.row, columns ? r.end.col : r.end.row);
      }
      if (spans.empty()) {
        const std::uint32_t line = columns ? book->active_cell.col : book->active_cell.row;
        spans.emplace_back(line, line);
      }
    }
  }
  for (auto& [a, b] : spans) {
    if (a > b) std::swap(a, b);
  }
  // Sorting by first line means a span can only join the latest merged one. (1,2), (3,5), (8,8)
  // become (1,5), (8,8), because 3 touches 2 but 8 lies past 6. Taking the larger end keeps (1,9)
  // whole when (2,3) follows it. Without merging, a line named twice would be deleted twice,
  // taking an unrelated line with it.
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (const auto& s : spans) {
    if (!merged.empty() && std::uint64_t(s.first) <= std::uint64_t(merged.back().second) + 1) {
      merged.back().second = std::max(merged.back().second, s.second);
    } else {
      merged.push_back(s);
    }
  }
  std::vector<LineBlock> blocks;
  // Walking backwards gives the lowest-first order the deletion needs: (1,5), (8,8) turn into
  // start 8 count 1, then start 1 count 5.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) blocks.push_back(LineBlock{it->first, it->second - it->first + 1});
  return blocks;
}

}  // namespace

// Works inside the caller's transaction and checks only that the sheet can be had. Room at the end
// of the sheet, protection and loss of data must be settled beforehand, as insert_sheet_lines
// does, because the transaction's own protection check is switched off here.
EngineStatus insert_lines_in(EditTransaction& tx, std::size_t sheet_index, bool columns, std::uint32_t start,
                             std::uint32_t count) {
  tx.skip_protection_check = true;
  if (auto sheet = sheet_mut_or_error(tx.workbook, sheet_index); !sheet.ok()) return core::Err{sheet.error()};
  apply_structural_edit(tx.workbook, sheet_index, GridEdit::InsertLines{start, count, axis(columns)});
  // The new lines look like the line before them.
  model::Sheet& sheet = *model::sheet_mut(tx.workbook, sheet_index);
  model::LineMap& lines = columns ? sheet.cols : sheet.rows;
  if (start > 0) {
    if (const model::LineInfo* before = lines.lookup(start - 1)) {
      model::LineInfo fresh;
      fresh.size = before->size;
      fresh.style = before->style;
      fresh.custom = before->custom;
      auto& map = lines.edit();
      for (std::uint64_t i = start; i < std::uint64_t(start) + count; ++i) {
        map.insert_or_assign(static_cast<std::uint32_t>(i), fresh);
      }
    }
  }
  tx.full_recalc = true;
  return core::Unit{};
}

// Inserts one row before each listed row. The positions are those before any insertion and must
// ascend, since the loop takes them from the end so that smaller ones stay valid. For {3, 7} it
// inserts at 7, then at 3, and the new rows end up at 3 and 8.
EngineStatus insert_rows_before_each(EditTransaction& tx, std::size_t sheet_index, const std::vector<std::uint32_t>& before) {
  if (before.empty()) return core::Unit{};
  tx.skip_protection_check = true;
  auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!sheet.ok()) return core::Err{sheet.error()};
  const std::string name = (*sheet)->name;
  // The cells are spread for all the insertions in one call; the loop then follows up the rest one
  // inserted row at a time.
  model::spread_rows((*sheet)->cells, before);
  std::vector<formula::GridEdit> edits;
  edits.reserve(before.size());
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    const std::uint32_t at = *it;
    const formula::GridEdit edit = GridEdit::InsertLines{at, 1, LineAxis::Rows};
    model::Sheet& s = *model::sheet_mut(tx.workbook, sheet_index);
    shift_sheet_for_lines(s, false, at, 1, true);
    if (at > 0) {
      // Going from the bottom up, the row at `at - 1` has not been moved yet, so the look comes
      // from an original row and not from one just inserted.
      if (const model::LineInfo* line_before = s.rows.lookup(at - 1)) {
        model::LineInfo fresh;
        fresh.size = line_before->size;
        fresh.style = line_before->style;
        fresh.custom = line_before->custom;
        s.rows.insert_or_assign(at, fresh);
      }
    }
    adjust_defined_name_references(tx.workbook, name, edit);
    shift_position_texts(tx.workbook, name, edit);
    edits.push_back(edit);
  }
  // The edits are collected in the order they were applied, and the formula cells are adjusted for
  // all of them in one call instead of once per row.
  adjust_formula_cells_for_changes(tx.workbook, name, edits);
  tx.full_recalc = true;
  return core::Unit{};
}

// All refusals come before the transaction: the end of the sheet, protection, then data that would
// be pushed off.
CommandResult insert_sheet_lines(Engine& engine, const Json& params, bool columns) {
  auto block = resolve_line_block(engine, params, columns);
  if (!block.ok()) return core::Err{block.error()};
  // Equality is allowed: one line inserted at the very last index still fits.
  if (std::uint64_t(block->start) + block->count > axis_lines(columns)) {
    return core::Err{invalid_params(columns ? "home.insertColumns" : "home.insertRows",
                                    "the inserted lines would extend past the end of the worksheet")};
  }
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  if (auto ok = check_lines_editable(engine, params, columns, block->start, block->count, true); !ok.ok()) {
    return core::Err{ok.error()};
  }
  const model::Sheet& sheet = *engine.active_book()->model->sheets[*index];
  if (insertion_loses_data(sheet, columns, block->start, block->count)) {
    return core::Err{EngineError::message(std::string(DATA_LOSS))};
  }
  CommandResult result = insert_lines_transaction(engine, params, *index, columns, block->start, block->count);
  // Dropped only after success, so a refused insertion leaves the clipboard usable. run_composite
  // copes with this by setting engine.clipboard again after its insertion step.
  if (result.ok()) drop_clipboard_of_active_workbook(engine);
  return result;
}

namespace {

// Rows of the blocks that a filter hides stay: a deletion over a filtered list takes the shown rows.
std::vector<LineBlock> shown_line_blocks(const Engine& engine, std::size_t sheet_index, std::vector<LineBlock> blocks) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || sheet_index >= book->model->sheets.size()) return blocks;
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  std::vector<LineBlock> out;
  for (const LineBlock& b : blocks) {
    // One column is enough, as only the row bands matter.
    const core::RangeRef rows{{b.start, 0}, {b.start + (b.count - 1), 0}};
    const std::vector<core::RangeRef> bands = model::shown_row_bands(sheet, rows);
    // Bands are taken from the bottom to keep the lowest-first order. Rows 2 to 9 with 5 and 6
    // hidden give start 7 count 3, then start 2 count 3.
    for (auto it = bands.rbegin(); it != bands.rend(); ++it) {
      out.push_back(LineBlock{it->start.row, it->end.row - it->start.row + 1});
    }
  }
  return out;
}

}  // namespace

// Row blocks are cut down to their shown rows before the protection check, so hidden rows that
// stay cannot cause a refusal. Columns are deleted whole.
CommandResult delete_sheet_lines(Engine& engine, const Json& params, bool columns) {
  auto blocks = deletion_blocks(engine, params, columns);
  if (!blocks.ok()) return core::Err{blocks.error()};
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  if (!columns) *blocks = shown_line_blocks(engine, *index, std::move(*blocks));
  // When a filter hides every requested row this succeeds with a null result, changing neither
  // sheet nor clipboard.
  if (blocks->empty()) return Json(nullptr);
  // Every block is checked before the first is deleted, so a locked one refuses the whole command.
  for (const LineBlock& b : *blocks) {
    if (auto ok = check_lines_editable(engine, params, columns, b.start, b.count, false); !ok.ok()) {
      return core::Err{ok.error()};
    }
  }
  CommandResult result = delete_lines_transaction(engine, params, *index, columns, *blocks);
  if (result.ok()) drop_clipboard_of_active_workbook(engine);
  return result;
}

CommandResult insert_rows(Engine& engine, const Json& params) { return insert_sheet_lines(engine, params, false); }
CommandResult insert_columns(Engine& engine, const Json& params) { return insert_sheet_lines(engine, params, true); }
CommandResult delete_rows(Engine& engine, const Json& params) { return delete_sheet_lines(engine, params, false); }
CommandResult delete_columns(Engine& engine, const Json& params) { return delete_sheet_lines(engine, params, true); }

}  // namespace quorvel::engine::sheet
