// Moving a block of whole columns to another place on its sheet: an insertion at the destination, a
// move of the block into it, and a deletion of the block's old columns.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/references.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"

namespace quorvel::engine::sheet {

namespace {

using formula::GridEdit;
using formula::LineAxis;

// The refusal for a destination whose insertion would push something off the right edge. It speaks
// of columns, where the shared DATA_LOSS text speaks of nonblank cells.
constexpr std::string_view COLUMNS_LOST =
    "To prevent possible loss of data, columns cannot be shifted off of the worksheet.";

// Both ends are inclusive, and the rows run from 0 to MAX_ROW, so the range covers the columns
// from top to bottom.
core::RangeRef whole_columns(std::uint32_t first, std::uint32_t last) {
  return core::RangeRef{{0, first}, {core::MAX_ROW, last}};
}

// The count has to be at least 1, since the last column is first + count - 1: first 3 and count 2
// give columns 3 and 4.
Json cols_result(std::uint32_t first, std::uint32_t count) {
  Json out = Json::object();
  out["cols"] = core::range_ref_to_a1(whole_columns(first, first + count - 1));
  return out;
}

}  // namespace

// Checks everything it can on the current sheet, then makes the three edits in one transaction.
// `before` is a zero-based position in the layout from before the move, so for a move to the right
// the block ends up `count` columns left of it. The returned columns are where the block stands
// afterwards.
CommandResult move_columns(Engine& engine, const Json& params) {
  auto block = resolve_line_block(engine, params, true);
  if (!block.ok()) return core::Err{block.error()};
  const auto before_param = required_index_param(params, "before", "sheet.moveColumns");
  if (!before_param.ok()) return core::Err{before_param.error()};
  const std::uint64_t start = block->start;
  const std::uint64_t count = block->count;
  const std::uint64_t before = *before_param;
  // The sums are made in 64 bits, so a large start or count cannot wrap around and pass the check.
  if (start + count > core::COL_COUNT) {
    return core::Err{invalid_params("sheet.moveColumns", "source columns are outside the worksheet")};
  }
  // The first test runs before the addition, so a huge `before` is refused there and never reaches
  // a sum that could wrap.
  if (before > core::MAX_COL || before + count > core::COL_COUNT) {
    return core::Err{invalid_params("sheet.moveColumns", "destination columns are outside the worksheet")};
  }
  // A destination inside the block or at either of its edges leaves it where it is. For B:C (start
  // 1, count 2) that is `before` 1, 2 or 3. The answer is the block's present columns, and no
  // transaction is started.
  if (start <= before && before <= start + count) {
    return cols_result(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(count));
  }
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Sheet& current = *engine.active_book()->model->sheets[*index];
  // Asked of the sheet as it stands, because the insertion at the destination is the step that
  // pushes columns to the right.
  if (insertion_loses_data(current, true, static_cast<std::uint32_t>(before), static_cast<std::uint32_t>(count))) {
    return core::Err{EngineError::message(std::string(COLUMNS_LOST))};
  }
  const auto b32 = static_cast<std::uint32_t>(before);
  const auto s32 = static_cast<std::uint32_t>(start);
  const auto n32 = static_cast<std::uint32_t>(count);
  // A spill or array is moved whole or not at all, as a cut moves it.
  if (auto message = array_split_by_range(current, whole_columns(s32, s32 + n32 - 1), false)) {
    return core::Err{EngineError::message(std::move(*message))};
  }
  // The move needs both permissions: inserting at the destination and deleting at the source,
  // where locked cells also count. Both are asked here because the transaction below turns its own
  // protection check off.
  if (auto ok = check_lines_editable(engine, params, true, b32, n32, true); !ok.ok()) return core::Err{ok.error()};
  if (auto ok = check_lines_editable(engine, params, true, s32, n32, false); !ok.ok()) return core::Err{ok.error()};
  // Where the block stands once the room has been inserted. A destination to its right leaves it
  // in place; one to its left pushes it right by its own width. Moving F:G (start 5, count 2)
  // before column 1 puts it at 7 and 8 until it is moved.
  const std::uint32_t held = start < before ? s32 : s32 + n32;
  // Only a move to the left can fail here, since otherwise `held` is the start already checked
  // above. The pushed block must still fit on the sheet, even if it is empty.
  if (std::uint64_t(held) + count > core::COL_COUNT) {
    return core::Err{invalid_params("sheet.moveColumns", "the move is too close to the worksheet boundary")};
  }
  // The final first column. Closing the gap on the left of the destination pulls the block back by
  // its width: B:C moved before column 5 is placed at 5 and 6, then lands at 3 and 4, which is
  // D:E.
  const std::uint32_t landing = start < before ? b32 - n32 : b32;
  const std::size_t sheet_index = *index;

  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    tx.skip_protection_check = true;
    auto got = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!got.ok()) return core::Err{got.error()};
    // Room at the destination, the block moved into it, then the gap it left closed: three structural
    // edits, each whole.
    apply_structural_edit(tx.workbook, sheet_index, GridEdit::InsertLines{b32, n32, LineAxis::Columns});
    // All rows of the block's columns at `held`, moved to row 0 of the first inserted column. The
    // deletion has to come after this edit, or it would remove the cells before they were moved.
    const SheetShift move = GridEdit::MoveBlock{0, held, core::MAX_ROW, held + n32 - 1, 0, b32};
    apply_structural_edit(tx.workbook, sheet_index, move,
                          {.cell_moved = [&](core::CellRef from, core::CellRef to) {
                            tx.mark_changed(sheet_index, from.row, from.col);
                            tx.mark_changed(sheet_index, to.row, to.col);
                          }});
    apply_structural_edit(tx.workbook, sheet_index, GridEdit::DeleteLines{held, n32, LineAxis::Columns});

    // The active cell keeps its row and goes to the block's first column, so it lies inside the
    // new selection.
    const core::CellRef active{tx.selection.active_cell.row, landing};
    tx.selection = Selection{{whole_columns(landing, landing + n32 - 1)}, active, active};
    tx.full_recalc = true;
    return Json(nullptr);
  });
  // A failed transaction returns before the clipboard is dropped, so the copied positions are
  // given up only after the columns have really moved.
  if (!result.ok()) return result;
  drop_clipboard_of_active_workbook(engine);
  return cols_result(landing, n32);
}

}  // namespace quorvel::engine::sheet
