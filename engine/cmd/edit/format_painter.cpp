// The format painter: picking up the selection's formats and painting them onto a range.

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/cmd/edit/handlers.hpp"
#include "engine/cmd/edit/paste.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// A paint stops quietly after this many cells, counted row by row from the top, and still reports
// success.
constexpr std::uint64_t PAINT_CELL_LIMIT = 2'000'000;

}  // namespace

// One command with two halves. Without `apply` it remembers where the formats are; with `apply` it
// paints them onto that range inside an edit transaction.
CommandResult format_painter(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  ParamReader read(params);
  const std::optional<std::string_view> apply = read.text("apply");
  const bool sticky = read.boolean("sticky").value_or(false);
  std::optional<core::RangeRef> target;
  if (apply) {
    target = core::parse_a1(*apply);
    if (!target) read.refuse("apply", "not a range: `" + std::string(*apply) + "`");
  }
  if (read.error()) return core::Err{*read.error()};
  if (!target) {
    PickedFormat pick;
    // The pick holds the model, the sheet and the range, not the styles themselves. They are
    // looked up cell by cell while painting.
    pick.workbook = book->model;
    pick.sheet = book->model->active_sheet;
    // With several selected ranges the last one is picked up.
    pick.range = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
    pick.sticky = sticky;
    engine.picked_format = std::move(pick);
    return Json(nullptr);
  }
  if (!engine.picked_format) return core::Err{EngineError::message("Pick up a format first.")};
  const PickedFormat pick = *engine.picked_format;
  const model::Workbook& from = *pick.workbook;
  // Style ids mean the same thing only within one style table. If the two workbooks do not share
  // one, each style has to be entered into the target's table first.
  const bool same_ids = pick.workbook == book->model || from.styles.get() == book->model->styles.get();
  auto result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const std::size_t si = static_cast<std::size_t>(tx.workbook.active_sheet);
    const std::uint32_t rows = pick.range.end.row - pick.range.start.row + 1;
    const std::uint32_t cols = pick.range.end.col - pick.range.start.col + 1;
    core::RangeRef t = *target;
    // A single target cell stands for the top left corner of an area as large as the pick: 2 rows
    // by 3 columns applied to B5 paints B5:D6. A larger target keeps its own size.
    if (t.cell_count() == 1) {
      if (!area_fits_on_sheet(t.start, rows, cols)) return core::Err{paste_off_sheet_error()};
      t.end.row =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(t.start.row) + rows - 1, core::MAX_ROW));
      t.end.col =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(t.start.col) + cols - 1, core::MAX_COL));
    }
    if (pick.sheet >= from.sheets.size()) return core::Err{EngineError::message("no such sheet")};
    const model::Sheet& source = *from.sheets[pick.sheet];
    auto writable = sheet_mut_or_error(tx.workbook, si);
    if (!writable.ok()) return core::Err{writable.error()};
    model::Sheet& sheet = *writable.value();
    // Source style id to target style id, so that each distinct style is interned once however
    // many cells use it.
    std::unordered_map<std::uint32_t, std::uint32_t> reentered;
    std::uint64_t visited = 0;
    for (std::uint32_t row = t.start.row; visited < PAINT_CELL_LIMIT; ++row) {
      for (std::uint32_t col = t.start.col; visited < PAINT_CELL_LIMIT; ++col) {
        // The remainder repeats the pick across the target: with 2 picked rows from row 3 and a
        // target from row 10, row 13 reads row 3 + 3 % 2 = 4.
        const std::uint32_t sr = pick.range.start.row + (row - t.start.row) % rows;
        const std::uint32_t sc = pick.range.start.col + (col - t.start.col) % cols;
        std::uint32_t style = model::effective_style_id(source, sr, sc);
        if (!same_ids) {
          auto [it, fresh] = reentered.try_emplace(style, 0);
          if (fresh) it->second = model::intern_style(tx.workbook.styles.mut(), model::style_by_id(from.styles, style));
          style = it->second;
        }
        model::set_cell_style(sheet, row, col, style);
        tx.mark_changed(si, row, col);
        ++visited;
        // The end column is inclusive and tested after its cell is painted.
        if (col == t.end.col) break;
      }
      if (row == t.end.row) break;
    }
    tx.selection = Selection{{t}, t.start, t.start};
    return Json(nullptr);
  });
  // A pick that is not sticky serves for one successful paint; after a failed one it stays, so the
  // user can try another target.
  if (result.ok() && engine.picked_format && !engine.picked_format->sticky) engine.picked_format.reset();
  return result;
}

}  // namespace quorvel::engine::edit
