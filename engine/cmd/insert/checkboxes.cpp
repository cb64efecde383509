// Cell checkboxes: a cell whose style in force has the number format "checkbox" draws as a box ticked
// for TRUE. Inserting one restyles the cells (an empty cell becomes FALSE); toggling flips them.

#include <nlohmann/json.hpp>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

// The cell's value plays no part: text or a number under this format counts too, so the toggle
// checks the value itself.
bool is_checkbox_cell(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                      std::uint32_t col) {
  const model::StyleTable& table = workbook.styles;
  const model::Style& style = model::style_by_id(table, model::effective_style_id(sheet, row, col));
  return style.num_fmt_code() == CHECKBOX_FORMAT;
}

}  // namespace quorvel::engine

namespace quorvel::engine::insert {

CommandResult insert_checkbox(Engine& engine, const Json& params) {
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  for (const core::RangeRef& r : *ranges) {
    // The limit holds for a single range, not the sum: two ranges of 60,000 cells pass. Checking
    // all ranges before the transaction means an oversized one is refused with no cell edited.
    if (r.cell_count() > CHECKBOX_CELL_LIMIT) return core::Err{invalid_params("insert.checkbox", "range too large")};
  }
  const std::size_t sheet_index = *sheet;
  const std::vector<core::RangeRef> targets = *ranges;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    for (const core::RangeRef& r : targets) {
      // Both loops test for the end after the body, so the end row and column are included and the
      // counter is not stepped past them, which could wrap at the largest 32-bit value. This
      // relies on start not lying beyond end.
      for (std::uint32_t row = r.start.row;; ++row) {
        for (std::uint32_t col = r.start.col;; ++col) {
          model::Sheet& s = *model::sheet_mut(tx.workbook, sheet_index);
          const std::uint32_t style = restyle_checkbox(tx.workbook.styles.mut(), model::effective_style_id(s, row, col));
          const model::Cell* stored = model::get_cell(s.cells, row, col);
          model::Cell cell = stored != nullptr ? *stored : model::Cell{};
          // Only an empty cell without a formula gets FALSE; formulas, text, numbers and existing
          // booleans keep their content and change style alone.
          if (!cell.formula && cell.value.is_empty()) cell.value = core::Value::boolean(false);
          cell.style = style;
          model::set_cell(s, row, col, std::move(cell));
          tx.mark_changed(sheet_index, row, col);
          if (col == r.end.col) break;
        }
        if (row == r.end.row) break;
      }
    }
    return Json(nullptr);
  });
}

// The cells are chosen before the edit starts: a resolved `cell` wins, otherwise the selection is
// used. Cells that cannot be toggled are skipped without an error, so a call may change nothing.
CommandResult cell_toggle_checkbox(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet_index = *sheet;
  std::vector<core::CellRef> cells;
  if (find_param(params, "cell") != nullptr) {
    auto cell = resolve_cell_arg(engine, params, "cell", sheet_index);
    if (!cell.ok()) return core::Err{cell.error()};
    if (*cell) cells.push_back(**cell);
  }
  if (cells.empty()) {
    for (const core::RangeRef& r : book->selection) {
      // The count restarts for each selected range, and a larger range is cut short in row order,
      // not refused as on insert. With three columns and 50,000 rows, 33,333 full rows and the
      // first cell of the next are taken.
      std::uint64_t taken = 0;
      for (std::uint32_t row = r.start.row; taken < CHECKBOX_CELL_LIMIT; ++row) {
        for (std::uint32_t col = r.start.col; taken < CHECKBOX_CELL_LIMIT; ++col) {
          cells.push_back(core::CellRef{row, col});
          ++taken;
          if (col == r.end.col) break;
        }
        if (row == r.end.row) break;
      }
    }
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    for (const core::CellRef& at : cells) {
      const model::Sheet& s = *tx.workbook.sheets[sheet_index];
      const model::Cell* stored = model::get_cell(s.cells, at.row, at.col);
      // Formula cells are left alone so that a toggle does not replace the formula with a
      // constant. A position with no stored cell is passed over even where the checkbox format is
      // in force.
      if (stored == nullptr || stored->formula || !is_checkbox_cell(tx.workbook, s, at.row, at.col)) continue;
      model::Cell cell = *stored;
      if (cell.value.is_bool()) {
        cell.value = core::Value::boolean(!cell.value.as_bool());
      } else if (cell.value.is_empty()) {
        // An empty cell counts as unticked, so its first toggle gives TRUE.
        cell.value = core::Value::boolean(true);
      } else {
        // Text, numbers and other values stay as they are, and the cell is not marked as changed.
        continue;
      }
      model::set_cell(*model::sheet_mut(tx.workbook, sheet_index), at.row, at.col, std::move(cell));
      tx.mark_changed(sheet_index, at.row, at.col);
    }
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
