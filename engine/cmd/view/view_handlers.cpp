// Frozen panes, zoom, the formula bar and the sheet's display and print switches.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/cmd/view/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/cmd/view/view_bodies.hpp"
#include "model/geometry.hpp"

namespace quorvel::engine::view {

namespace {

// Handles the commands that change how the active sheet is shown or printed, plus the formula bar
// preference. The freeze and flag commands pass the wanted state to shared transaction functions
// and leave the model to them. The zoom commands all end in one function, which swaps in a changed
// copy of the workbook itself and keeps a saved workbook counted as saved. Fitting to the
// selection first measures the range and turns it into a percentage. The formula bar switch
// touches only the engine's preferences, so it works with no workbook open.
constexpr double DEFAULT_VIEW_WIDTH = 1200;
constexpr double DEFAULT_VIEW_HEIGHT = 700;

// The active sheet of the open workbook, or none when no workbook is open or its index names no sheet.
const model::Sheet* view_active_sheet(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return nullptr;
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return nullptr;
  return wb.sheets[wb.active_sheet].get();
}

// A `cell` key holding null still counts as given, so it keeps freeze_panes from acting as a
// toggle.
bool has_cell_key(const Json& params) { return params.is_object() && params.contains("cell"); }

}  // namespace

// Acts as a toggle when no cell is named: a sheet with frozen panes loses them. A given `cell`
// sets the freeze there even if one exists. The zero-based position doubles as the count of frozen
// rows and columns, so C3 (row 2, column 2) freezes two of each.
CommandResult freeze_panes(Engine& engine, const Json& params) {
  const model::Sheet* sheet = view_active_sheet(engine);
  if (sheet == nullptr) return core::Err{EngineError::no_workbook()};
  if (sheet->freeze && !has_cell_key(params)) return set_freeze_panes_transaction(engine, params, std::nullopt);
  auto cell = resolve_cell_on_active_sheet(engine, params, "cell");
  if (!cell.ok()) return core::Err{cell.error()};
  const core::CellRef at = cell->value_or(engine.active_book()->active_cell);
  FreezePanes panes;
  // A1 has nothing above it or to its left, so `panes` stays empty and the request equals an
  // unfreeze.
  if (at.row != 0 || at.col != 0) panes = std::make_pair(at.row, at.col);
  return set_freeze_panes_transaction(engine, params, panes);
}

CommandResult freeze_top_row(Engine& engine, const Json& params) {
  return set_freeze_panes_transaction(engine, params, std::make_pair(1U, 0U));
}

CommandResult freeze_first_column(Engine& engine, const Json& params) {
  return set_freeze_panes_transaction(engine, params, std::make_pair(0U, 1U));
}

CommandResult unfreeze_panes(Engine& engine, const Json& params) {
  return set_freeze_panes_transaction(engine, params, std::nullopt);
}

// The zoom is stored straight into the open workbook, without a transaction: no recalculation, and a
// workbook without unsaved changes keeps none. The dispatcher still records the undo step, since the
// model was replaced.
CommandResult zoom(Engine& engine, const Json& params) {
  const auto percent = get_number_param(params, "percent");
  if (!percent) return core::Err{invalid_params("view.zoom", "missing `percent`")};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // Requests beyond the limits are pulled to the nearest one and fractions are dropped: 1000
  // becomes 400 and 99.9 becomes 99.
  const auto value = static_cast<std::uint16_t>(std::trunc(std::clamp(*percent, 10.0, 400.0)));
  model::Workbook next = *book->model;
  if (model::Sheet* sheet = model::sheet_mut(next, next.active_sheet)) sheet->zoom = value;
  // Must be read before the model is replaced; afterwards the two pointers differ and a saved
  // workbook would look changed.
  const bool was_clean = book->model == book->saved_model;
  book->model = std::make_shared<const model::Workbook>(std::move(next));
  if (was_clean) book->saved_model = book->model;
  Json out = Json::object();
  out["zoom"] = value;
  return out;
}

CommandResult zoom_100(Engine& engine, const Json&) { return zoom(engine, Json{{"percent", 100}}); }

CommandResult zoom_to_selection(Engine& engine, const Json& params) {
  const model::Sheet* sheet = view_active_sheet(engine);
  if (sheet == nullptr) return core::Err{EngineError::no_workbook()};
  const OpenWorkbook& book = *engine.active_book();
  // With several ranges selected, the last one is fitted.
  const core::RangeRef area =
      book.selection.empty() ? core::RangeRef::single(book.active_cell) : book.selection.back();
  // The offset just past the last column minus that of the first gives the width. The minimum of 1
  // keeps the ratio below from dividing by zero when the range takes up no space.
  const double width = std::max(
      1.0, model::column_offset(*sheet, area.end.col + 1) - model::column_offset(*sheet, area.start.col));
  const double height =
      std::max(1.0, model::row_offset(*sheet, area.end.row + 1) - model::row_offset(*sheet, area.start.row));
  const double view_width = get_number_param(params, "viewWidth").value_or(DEFAULT_VIEW_WIDTH);
  const double view_height = get_number_param(params, "viewHeight").value_or(DEFAULT_VIEW_HEIGHT);
  // The tighter direction decides: a range 2400 wide and 350 high in a 1200 by 700 view gives
  // min(0.5, 2), so 50 percent.
  const double ratio = std::min(view_width / width, view_height / height);
  const double percent = std::floor(std::clamp(ratio * 100, 10.0, 400.0));
  return zoom(engine, Json{{"percent", percent}});
}

CommandResult formula_bar(Engine& engine, const Json& params) {
  engine.prefs.formula_bar = get_bool_param(params, "on").value_or(!engine.prefs.formula_bar);
  Json out = Json::object();
  out["on"] = engine.prefs.formula_bar;
  return out;
}

CommandResult gridlines(Engine& engine, const Json& params) {
  return set_sheet_view_flag_transaction(engine, params, "gridlines");
}
CommandResult headings(Engine& engine, const Json& params) {
  return set_sheet_view_flag_transaction(engine, params, "headings");
}
CommandResult show_zeros(Engine& engine, const Json& params) {
  return set_sheet_view_flag_transaction(engine, params, "zeros");
}
CommandResult right_to_left(Engine& engine, const Json& params) {
  return set_sheet_view_flag_transaction(engine, params, "rtl");
}
CommandResult print_gridlines(Engine& engine, const Json& params) {
  return set_sheet_view_flag_transaction(engine, params, "printGridlines");
}
CommandResult print_headings(Engine& engine, const Json& params) {
  return set_sheet_view_flag_transaction(engine, params, "printHeadings");
}

}  // namespace quorvel::engine::view
