// Custom views: the active window's sheet, selection, zoom and frozen panes saved under a name in the
// workbook's custom-view store, shown again through the commands that set each of them, and deleted.

#include <nlohmann/json.hpp>

#include "engine/cmd/view/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/selection_ops.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine::view {

namespace {

// Keeps all views of a workbook as the members of one stored object, keyed by view name.
// `view_custom_views` looks for `save`, `show` and `delete` in that order and acts on the first
// one given. Saving and deleting change a copy of the object and write the whole of it back in a
// transaction, while showing replays the saved parts on the active workbook. Each successful call
// answers with the store as it then stands.
NamedStoreValue custom_views_object(const model::NameList& names) {
  NamedStoreValue views = read_named_store(names, CUSTOM_VIEWS_STORE);
  return views.is_object() ? views : NamedStoreValue{};
}

// Gives none for a key that is absent, negative or not an integer (3.0 is a float and gives none
// too); `show_custom_view` then skips that part.
std::optional<std::uint64_t> custom_view_index(const Json& view, std::string_view key) {
  const auto it = view.find(key);
  if (it == view.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values are taken directly, since one above the signed 64-bit maximum would not
  // survive the signed read below.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const std::int64_t v = it->get<std::int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

// Replaces the whole store, so `views` must hold the views to keep as well as the changed one.
CommandResult write_custom_views(Engine& engine, const NamedStoreValue& views) {
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    write_named_store(tx.workbook, CUSTOM_VIEWS_STORE, views);
    return Json(nullptr);
  });
}

// The sheet is activated first because the freeze step writes to whichever sheet is active by
// then. The first step that fails returns its error and the later ones do not run.
EngineStatus show_custom_view(Engine& engine, const Json& view) {
  // A stored view that is not an object is shown as nothing, without an error.
  if (!view.is_object()) return core::Unit{};
  if (const auto sheet = custom_view_index(view, "sheet")) {
    Json p = Json::object();
    p["sheet"] = *sheet;
    if (CommandResult r = run_command(engine, "sheet.activate", std::move(p)); !r.ok()) return core::Err{r.error()};
  }
  if (const auto it = view.find("selection"); it != view.end() && it->is_string()) {
    Json p = Json::object();
    p["range"] = *it;
    if (CommandResult r = run_command(engine, "selection.set", std::move(p)); !r.ok()) return core::Err{r.error()};
  }
  if (const auto zoom = custom_view_index(view, "zoom")) {
    Json p = Json::object();
    p["percent"] = *zoom;
    if (CommandResult r = run_command(engine, "view.zoom", std::move(p)); !r.ok()) return core::Err{r.error()};
  }
  // An absent key leaves the panes as they are, while a null one goes on and clears them.
  if (const auto it = view.find("freeze"); it != view.end()) {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> freeze;
    const auto part = [&](std::size_t i) -> std::optional<std::uint32_t> {
      // The array and size tests must come before the indexing, which needs an element to be
      // there.
      if (!it->is_array() || it->size() < 2 || !(*it)[i].is_number_integer()) return std::nullopt;
      if ((*it)[i].is_number_unsigned()) {
        const std::uint64_t v = (*it)[i].get<std::uint64_t>();
        // Checked before narrowing: 4294967296 would otherwise turn into 0.
        if (v > UINT32_MAX) return std::nullopt;
        return static_cast<std::uint32_t>(v);
      }
      const std::int64_t v = (*it)[i].get<std::int64_t>();
      if (v < 0 || v > std::int64_t(UINT32_MAX)) return std::nullopt;
      return static_cast<std::uint32_t>(v);
    };
    // Both numbers are needed: [2, 1] freezes at the pair (2, 1), while null or [2] leaves
    // `freeze` empty and unfreezes the sheet.
    if (const auto rows = part(0), cols = part(1); rows && cols) freeze = std::make_pair(*rows, *cols);
    CommandResult r = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
      auto sheet = sheet_mut_or_error(tx.workbook, tx.workbook.active_sheet);
      if (!sheet.ok()) return core::Err{sheet.error()};
      (*sheet)->freeze = freeze;
      return Json(nullptr);
    });
    if (!r.ok()) return core::Err{r.error()};
  }
  return core::Unit{};
}

}  // namespace

CommandResult view_custom_views(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  NamedStoreValue views = custom_views_object(book->model->names);
  if (const auto save = get_str_param(params, "save")) {
    const model::Workbook& wb = *book->model;
    // The index is checked because the next line uses it without a bounds test.
    if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
    const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
    Json view = Json::object();
    view["sheet"] = wb.active_sheet;
    view["selection"] = format_range_list(book->selection);
    view["zoom"] = sheet.zoom;
    if (sheet.freeze) {
      // The order matters: `show_custom_view` reads element 0 as the rows and element 1 as the
      // columns.
      view["freeze"] = Json::array({sheet.freeze->first, sheet.freeze->second});
    } else {
      // Written out rather than omitted, so that showing this view removes panes frozen since it
      // was saved.
      view["freeze"] = nullptr;
    }
    views.members.set(std::string(*save), std::move(view));
    if (CommandResult r = write_custom_views(engine, views); !r.ok()) return r;
  } else if (const auto show = get_str_param(params, "show")) {
    const Json* found = views.members.find(*show);
    if (found == nullptr) return core::Err{invalid_params("view.customViews", "no such view")};
    const Json view = *found;
    if (EngineStatus shown = show_custom_view(engine, view); !shown.ok()) return core::Err{shown.error()};
  } else if (const auto del = get_str_param(params, "delete")) {
    // Unlike `show`, this does not ask whether the name exists, and the store is written either
    // way.
    views.members.erase(*del);
    if (CommandResult r = write_custom_views(engine, views); !r.ok()) return r;
  }
  // Fetched again because the commands run above act on the engine, so the earlier pointer is not
  // relied on.
  book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // With none of the three parameters, this read is all the command does, which makes it the way
  // to list the views.
  return read_named_json_store(book->model->names, CUSTOM_VIEWS_STORE);
}

}  // namespace quorvel::engine::view
