// The View tab's Workbook Views, Window and Show groups: a sheet's view mode, the split (shown as
// frozen panes), further windows on one workbook, hiding and showing windows, and the rulers. View
// modes change the window's workbook without a transaction; the window list and the ruler flag are
// the engine's own state.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/cmd/view/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine::view {

namespace {

// Carries out the window and view mode commands on the engine's list of open workbooks. Windows
// are known by their index in that list, and the active index, the hidden list and the results
// sent back all use the same numbering. Hiding and unhiding change the hidden list and may move
// the active index, but do not remove a window. View modes replace the workbook model with a
// changed copy, while the split is passed on to the freeze commands through the dispatcher.
constexpr std::string_view VIEW_NAMES[] = {"normal", "pageLayout", "pageBreakPreview"};

CommandResult set_sheet_view_mode(Engine& engine, const Json& params, model::SheetView mode) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // Besides reporting a bad index, this check is what allows the result of sheet_mut to be
  // dereferenced below without a test.
  if (*sheet >= book->model->sheets.size()) return core::Err{EngineError::message("no such sheet")};
  const bool was_clean = book->model == book->saved_model;
  model::Workbook next = snapshot_workbook(*book->model);
  model::sheet_mut(next, *sheet)->view = mode;
  book->model = std::make_shared<const model::Workbook>(std::move(next));
  // Moving the saved pointer along with the model keeps a workbook without unsaved changes in that
  // state.
  if (was_clean) book->saved_model = book->model;
  Json out = Json::object();
  // The enum value is the index, so VIEW_NAMES has to follow the order of model::SheetView.
  out["view"] = VIEW_NAMES[std::size_t(mode)];
  return out;
}

}  // namespace

CommandResult view_normal(Engine& engine, const Json& params) {
  return set_sheet_view_mode(engine, params, model::SheetView::normal);
}

CommandResult view_page_layout(Engine& engine, const Json& params) {
  return set_sheet_view_mode(engine, params, model::SheetView::pageLayout);
}

CommandResult view_page_break_preview(Engine& engine, const Json& params) {
  return set_sheet_view_mode(engine, params, model::SheetView::pageBreakPreview);
}

// Toggles on whether the active sheet has frozen panes. The caller's parameters are dropped, and
// the command that runs gets an empty object.
CommandResult view_split(Engine& engine, const Json&) {
  bool frozen = false;
  if (const OpenWorkbook* book = engine.active_book()) {
    const model::Workbook& wb = *book->model;
    frozen = wb.active_sheet < wb.sheets.size() && wb.sheets[wb.active_sheet]->freeze.has_value();
  }
  return run_command(engine, frozen ? "view.unfreezePanes" : "view.freezePanes", Json::object());
}

CommandResult view_new_window(Engine& engine, const Json&) {
  const OpenWorkbook* source = engine.active_book();
  if (source == nullptr) return core::Err{EngineError::no_workbook()};
  // The new entry is finished before the list grows, because push_back may move the elements and
  // `source` is not used after it. Appending also leaves the indexes in the hidden list valid.
  OpenWorkbook window = linked_open_workbook(*source, book_display_name(*source) + ":2");
  engine.books.push_back(std::move(window));
  engine.active = engine.books.size() - 1;
  Json out = Json::object();
  out["index"] = engine.active;
  return out;
}

CommandResult accept_without_effect(Engine&, const Json&) { return Json(nullptr); }

CommandResult view_hide_window(Engine& engine, const Json&) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  std::vector<std::size_t>& hidden = engine.hidden_windows;
  // With a single window the entry is recorded but the active index stays, so hiding it twice
  // stores the same index twice.
  hidden.push_back(engine.active);
  if (engine.books.size() >= 2) {
    // Picks the lowest index that is not hidden: with three windows, 0 already hidden and 1 being
    // hidden, window 2 becomes active. When all are hidden the index falls back to 0.
    std::size_t next = 0;
    while (next < engine.books.size() && std::find(hidden.begin(), hidden.end(), next) != hidden.end()) ++next;
    engine.active = next < engine.books.size() ? next : 0;
  }
  return Json(nullptr);
}

CommandResult view_unhide_window(Engine& engine, const Json& params) {
  std::vector<std::size_t>& hidden = engine.hidden_windows;
  std::size_t index = 0;
  if (const std::optional<std::uint32_t> given = id_param(params, "index")) {
    index = *given;
  } else if (hidden.empty()) {
    return Json(nullptr);
  } else {
    index = hidden.back();
  }
  // Removes every copy of the index, since the list can hold duplicates. An index past the last
  // window leaves the active one alone.
  std::erase(hidden, index);
  if (index < engine.books.size()) engine.active = index;
  return Json(nullptr);
}

CommandResult view_switch_windows(Engine& engine, const Json&) {
  Json out = Json::array();
  const std::vector<std::size_t>& hidden = engine.hidden_windows;
  for (std::size_t i = 0; i < engine.books.size(); ++i) {
    Json window = Json::object();
    window["index"] = i;
    window["title"] = book_display_name(engine.books[i]);
    window["active"] = i == engine.active;
    window["hidden"] = std::find(hidden.begin(), hidden.end(), i) != hidden.end();
    out.push_back(std::move(window));
  }
  return out;
}

CommandResult view_ruler(Engine& engine, const Json& params) {
  // Without `on` the rulers flip: a set hidden flag reads as a request to show them.
  const bool on = get_bool_param(params, "on").value_or(engine.rulers_hidden);
  engine.rulers_hidden = !on;
  Json out = Json::object();
  out["on"] = on;
  return out;
}

}  // namespace quorvel::engine::view
