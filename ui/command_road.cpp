// The road of a command from a widget to the engine and back: the UI-only commands, the effects
// engine commands leave for the UI, failures as toast or message box; dialogs by name and the one
// way a workbook file is opened from the UI.

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "ui/view_state.hpp"
#include "core/cell_ref.hpp"
#include "model/workbook.hpp"
#include "model/table.hpp"
#include "model/sheet_access.hpp"
#include "model/geometry.hpp"
#include "model/pivot.hpp"
#include "model/slicer.hpp"
#include "engine/dispatch.hpp"
#include "engine/file_policy.hpp"
#include "ui/clipboard_bridge.hpp"
#include "ui/command_params.hpp"
#include "ui/error_display.hpp"
#include "ui/language.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/data_dialogs.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/engine_open.hpp"
#include "ui/ui_commands.hpp"
#include "ui/validation_circles.hpp"
#include "ui/ui_app.hpp"
#include "core/text.hpp"

namespace quorvel::ui {

namespace {

constexpr std::string_view PASSWORD_TEXT = "is password-protected. Enter its password to open it.";

}  // namespace

void set_current_language(UiApp& app, Language language) { app.ui_state.language = language; }
Language current_language(const UiApp& app) { return app.ui_state.language; }

namespace {

// [SECTION] The engine commands the window adds a step to
//
// One row each, with the steps it adds: `invoke` takes a user's request (invoke_command) instead of
// the road and says whether it did; `prepare` runs before the road of execute_command and an error
// it gives ends the command; `settle` runs after a successful execute_command; `before_engine` and
// `after_engine` run around the engine in run_ui_command, the latter after a successful command;
// `control` is what a control's press on the command runs (run_target) in place of invoke_command;
// `commits_text_box`: an open text-box editor is committed first (as it is for every "file." command).
struct RoadStep {
  std::string_view id;
  bool (*invoke)(UiApp&, std::string_view id, Json& params) = nullptr;
  std::optional<std::string> (*prepare)(UiApp&) = nullptr;
  void (*settle)(UiApp&, std::string_view id) = nullptr;
  void (*before_engine)(UiApp&) = nullptr;
  void (*after_engine)(UiApp&, const Json& result) = nullptr;
  void (*control)(UiApp&, std::string_view id, const Json& args) = nullptr;
  bool commits_text_box = false;
};

bool save_on_road(UiApp& app, std::string_view, Json& params) {
  (void)save_from_window(app, std::move(params));
  return true;
}

// Ctrl+P's road: the File view's Print page when the host can print, else the print PDF at once.
bool print_from_ui(UiApp& app, std::string_view, Json& params) {
  if (app.host.submit_print) {
    open_backstage(app, 5);
    return true;
  }
  if (app.record_commands) app.sent_commands.emplace_back("file.print", params);
  Outcome r = print_workbook(app, std::move(params));
  if (!r) show_command_error(app, r.error());
  return true;
}

// Export without a path asks for one, named after the book, and always ends in .pdf.
bool export_pdf_to_chosen_path(UiApp& app, std::string_view id, Json& params) {
  if (!app.host.pick_save_path) return false;
  const std::optional<std::string> given = text_param(params, "path");
  if (given && !given->empty()) return false;
  if (!commit_cell_edit(app, MoveAfterEntry::None)) return true;
  std::string stem = "Book1";
  if (const engine::OpenWorkbook* book = app.engine.active_book()) {
    const std::string s = std::filesystem::path(engine::book_display_name(*book)).stem().string();
    if (!s.empty()) stem = s;
  }
  std::optional<std::string> chosen = app.host.pick_save_path(stem + ".pdf");
  if (!chosen) return true;
  std::filesystem::path path(*chosen);
  path.replace_extension("pdf");
  if (!params.is_object()) params = Json::object();
  params["path"] = path.string();
  Outcome r = run_ui_command(app, id, std::move(params));
  if (!r) show_command_error(app, r.error());
  return true;
}

// A new chart is selected on the grid.
void select_new_chart(UiApp& app, const Json& result) {
  if (!result.is_object()) return;
  const Json* chart = member(result, "chart");
  if (chart && chart->is_number_integer() && !(chart->is_number_integer() && chart->get<std::int64_t>() < 0) &&
      chart->get<std::uint64_t>() < 4294967296ull)
    app.selected_object = UiApp::SelectedObject{"chart", std::uint32_t(chart->get<std::uint64_t>())};
}

// A chart asked for without a range while the active cell is in a PivotTable's report is that
// report's PivotChart: the report's labels ("Row Labels", "Grand Total") are no data to chart.
bool chart_of_pivot_report(UiApp& app, std::string_view, Json& params) {
  if (!params.is_object() || params.contains("range")) return false;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || book->model->active_sheet >= book->model->sheets.size()) return false;
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  for (const model::PivotTable& pivot : sheet.pivots) {
    if (!pivot.last_range || !pivot.last_range->contains(book->active_cell)) continue;
    Json asked = params;
    asked["pivot"] = pivot.name;
    invoke_command(app, "insert.pivotChart", std::move(asked));
    return true;
  }
  return false;
}

// A new shape, text box, picture, icon or slicer is selected on the grid, as a new chart is: the
// keys go to it, not to the cell it covers.
void select_new_object(UiApp& app, const Json& result) {
  if (!result.is_object()) return;
  for (const auto& [key, kind] : {std::pair{"shape", "shape"}, {"image", "image"}, {"slicer", "slicer"}}) {
    const Json* id = member(result, key);
    if (id && id->is_number_unsigned() && id->get<std::uint64_t>() < 4294967296ull) {
      app.selected_object = UiApp::SelectedObject{kind, std::uint32_t(id->get<std::uint64_t>())};
      return;
    }
  }
}

// A new slicer is selected, and the view goes to it when it landed out of view (the engine puts it
// beside its table's first row, which a scrolled sheet may not show): its corner comes to the view's
// top-left, a little in.
void select_and_show_new_slicer(UiApp& app, const Json& result) {
  select_new_object(app, result);
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !app.selected_object || app.selected_object->kind != "slicer" ||
      book->model->active_sheet >= book->model->sheets.size())
    return;
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const model::Slicer* slicer = nullptr;
  for (const model::Slicer& s : sheet.slicers)
    if (s.id == app.selected_object->id) slicer = &s;
  ScrollOffset* offset = sheet_scroll_offset_mut(app);
  if (!slicer || !offset) return;
  const std::uint32_t frozen_rows = sheet.freeze ? sheet.freeze->first : 0, frozen_cols = sheet.freeze ? sheet.freeze->second : 0;
  const double zoom = std::clamp(double(sheet.zoom) / 100.0, 0.1, 4.0);
  const double high = app.cells_rect ? double(app.cells_rect->height()) / zoom : 400.0;
  const double wide = app.cells_rect ? double(app.cells_rect->width()) / zoom : 800.0;
  // Offsets count from the frozen panes' edge; an object in the frozen panes is always in view.
  constexpr double ROOM = 60, MARGIN = 20;
  const double top = model::row_offset(sheet, frozen_rows), left = model::column_offset(sheet, frozen_cols);
  const double y = model::row_offset(sheet, slicer->anchor.cell.row) + slicer->anchor.dy - top;
  const double x = model::column_offset(sheet, slicer->anchor.cell.col) + slicer->anchor.dx - left;
  if (slicer->anchor.cell.row >= frozen_rows && (y < offset->y || y > offset->y + std::max(0.0, high - ROOM)))
    offset->y = float(std::max(0.0, y - MARGIN));
  if (slicer->anchor.cell.col >= frozen_cols && (x < offset->x || x > offset->x + std::max(0.0, wide - ROOM)))
    offset->x = float(std::max(0.0, x - MARGIN));
}

// The grid's pen and eraser follow the engine's ink tool.
void follow_ink_tool(UiApp& app, const Json& result) {
  app.drawing_tool = app.engine.ink_tool;
  if (const Json* color = member(result, "color"); color && color->is_string()) app.drawing_pen_color = color->get<std::string>();
  if (app.drawing_tool.empty()) app.ink_stroke.clear();
}

// The View tab's Ruler box shows the engine's ruler switch.
void follow_rulers(UiApp& app, const Json&) { app.hide_ruler = app.engine.rulers_hidden; }

// A control sends these commands without the cells they act on (a ribbon button, a menu row, a key
// tip): the road opens their form instead, with what the request gave as its first values. A
// request that names the key goes to the engine as sent.
struct AskedForm {
  std::string_view id, dialog, key;
};
constexpr AskedForm ASKED_FORMS[] = {
    {"data.dataTable", "dataTable", "range"},
    {"data.advancedFilter", "advancedFilter", "criteria"},
    {"home.newCellStyle", "newCellStyle", "name"},
    {"edit.find", "find", "what"},
    // The list is the manager's: a listing no one sees is no answer.
    {"data.scenarioManager", "scenarioManager", {}},
};

bool open_asked_form(UiApp& app, std::string_view id, Json& params) {
  for (const AskedForm& row : ASKED_FORMS) {
    if (row.id != id) continue;
    if (!row.key.empty() && text_param(params, row.key)) return false;
    if (!app.engine.has_workbook()) return false;  // the engine's own answer
    open_dialog(app, row.dialog, params.is_object() ? params : Json::object());
    return true;
  }
  return false;
}

// The arrange commands act on an object: sent without one (a key tip), they take the object
// selected on the grid, and without a selection say what to select.
bool arrange_selected_object(UiApp& app, std::string_view id, Json& params) {
  if (member(params, "id")) return false;
  const std::string_view kind = app.selected_object ? std::string_view(app.selected_object->kind) : std::string_view();
  if (kind != "chart" && kind != "image" && kind != "shape") {
    app.message_box = MessageBox{"Ombrisk", "Select a chart, picture or shape first."};
    return true;
  }
  Json given = params.is_object() ? params : Json::object();
  given["kind"] = app.selected_object->kind;
  given["id"] = app.selected_object->id;
  Outcome r = execute_command(app, id, std::move(given));
  if (!r) show_command_error(app, r.error());
  return true;
}

// Cut and Copy from a control put the copy on the system clipboard; Paste reads it back (our own copy
// is the engine's paste of its block, anything else pastes the text). Both take no arguments.
void copy_from_control(UiApp& app, std::string_view id, const Json&) { copy_to_clipboard(app, id); }
void paste_from_control(UiApp& app, std::string_view, const Json&) { paste_clipboard(app); }

// A sort button, menu row or key tip on a selection that is part of a list asks first whether to
// expand the selection; a request through the road sorts what it names, as the engine reads it.
void sort_from_control(UiApp& app, std::string_view id, const Json& args) {
  if (!(args.is_object() && args.contains("range")) && ask_sort_extent(app, id, args)) return;
  invoke_command(app, id, args);
}

// A borders choice from a control (a menu row, a key tip) becomes the split button's next click.
void remember_borders_choice(UiApp& app, std::string_view id, const Json& args) {
  if (std::optional<std::string> preset = text_param(args, "preset")) app.last_borders = std::move(*preset);
  invoke_command(app, id, args);
}

// Switch Windows answers the list of windows; the window shows it as the View tab's list to pick from.
void show_window_list(UiApp& app, const Json&) {
  app.ui_state.ribbon_tab = "View";
  app.ui_state.ribbon_collapsed = false;
  app.ui_state.ribbon_request_next = "view.switchWindows";
}

// Each row names only the steps it adds.
constexpr RoadStep ROAD_STEPS[] = {
    {.id = "file.print", .invoke = print_from_ui},
    {.id = "file.exportPdf", .invoke = export_pdf_to_chosen_path},
    {.id = "file.save", .invoke = save_on_road, .before_engine = store_scroll_positions},
    {.id = "file.saveAs", .before_engine = store_scroll_positions},
    {.id = "file.saveBytes", .before_engine = store_scroll_positions},
    {.id = "edit.pasteSpecial", .prepare = import_system_clipboard},
    {.id = "edit.copy", .settle = remember_own_copy, .control = copy_from_control},
    {.id = "edit.cut", .settle = remember_own_copy, .control = copy_from_control},
    {.id = "edit.paste", .control = paste_from_control},
    {.id = "home.borders", .control = remember_borders_choice},
    {.id = "data.sortAscending", .control = sort_from_control},
    {.id = "data.sortDescending", .control = sort_from_control},
    {.id = "insert.chart", .invoke = chart_of_pivot_report, .after_engine = select_new_chart},
    {.id = "insert.pivotChart", .after_engine = select_new_chart},
    {.id = "insert.shape", .after_engine = select_new_object},
    {.id = "insert.textBox", .after_engine = select_new_object},
    {.id = "insert.picture", .after_engine = select_new_object},
    {.id = "insert.icons", .after_engine = select_new_object},
    {.id = "insert.slicer", .after_engine = select_and_show_new_slicer},
    {.id = "table.insertSlicer", .after_engine = select_and_show_new_slicer},
    {.id = "draw.pen", .after_engine = follow_ink_tool},
    {.id = "draw.eraser", .after_engine = follow_ink_tool},
    {.id = "draw.lasso", .after_engine = follow_ink_tool},
    {.id = "view.ruler", .after_engine = follow_rulers},
    {.id = "view.switchWindows", .after_engine = show_window_list},
    {.id = "data.circleInvalid", .after_engine = take_validation_circles},
    {.id = "arrange.sendBackward", .invoke = arrange_selected_object},
    {.id = "arrange.bringForward", .invoke = arrange_selected_object},
    {.id = "edit.undo", .commits_text_box = true},
    {.id = "edit.redo", .commits_text_box = true},
    {.id = "sheet.next", .commits_text_box = true},
    {.id = "sheet.previous", .commits_text_box = true},
    {.id = "sheet.move", .commits_text_box = true},
    {.id = "sheet.hide", .commits_text_box = true},
    {.id = "sheet.unhide", .commits_text_box = true},
    {.id = "sheet.activate", .commits_text_box = true},
    {.id = "object.move", .commits_text_box = true},
    {.id = "object.delete", .commits_text_box = true},
    {.id = "view.newWindow", .commits_text_box = true},
    {.id = "window.activate", .commits_text_box = true},
    {.id = "view.hideWindow", .commits_text_box = true},
    {.id = "view.unhideWindow", .commits_text_box = true},
    {.id = "home.insertSheet", .commits_text_box = true},
    {.id = "home.deleteSheet", .commits_text_box = true},
};

const RoadStep* road_step(std::string_view id) {
  for (const RoadStep& row : ROAD_STEPS)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

std::optional<std::string_view> asked_form_of(std::string_view id) {
  for (const AskedForm& row : ASKED_FORMS)
    if (row.id == id) return row.dialog;
  return std::nullopt;
}

void run_target(UiApp& app, std::string_view target, const Json& args) {
  constexpr std::string_view DIALOG = "dialog:";
  if (target.starts_with(DIALOG)) open_dialog(app, target.substr(DIALOG.size()), args);
  else if (const RoadStep* step = road_step(target); step && step->control) step->control(app, target, args);
  else invoke_when_drawn(app, target, args);
}

void run_target(UiApp& app, std::string_view target) { run_target(app, target, Json::object()); }

void invoke_command(UiApp& app, std::string_view id, Json params) {
  if (open_asked_form(app, id, params)) return;
  if (const RoadStep* step = road_step(id); step && step->invoke && step->invoke(app, id, params)) return;
  Outcome r = execute_command(app, id, std::move(params));
  if (!r) show_command_error(app, r.error());
}

namespace {

// A block, a selection or a book of more cells than this may keep a command busy for a visible while.
constexpr std::uint64_t LONG_WORK_CELLS = 200'000;
// A pasted text longer than this too.
constexpr std::size_t LONG_WORK_TEXT_BYTES = std::size_t(1) << 20;

std::uint64_t stored_cells(const engine::OpenWorkbook& book) {
  std::uint64_t n = 0;
  for (const model::SharedSheet& sheet : book.model->sheets) n += sheet->cells.len();
  return n;
}

std::uint64_t selected_cells(const engine::OpenWorkbook& book) {
  std::uint64_t n = 0;
  for (const core::RangeRef& r : book.selection) n += r.cell_count();
  return n;
}

}  // namespace

bool may_take_long(const UiApp& app, std::string_view id, const Json& params) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book == nullptr || !book->model) return false;
  if (id == "edit.paste" || id == "edit.pasteSpecial") {
    if (const Json* text = member(params, "text"); text && text->is_string()) {
      return text->get_ref<const std::string&>().size() > LONG_WORK_TEXT_BYTES;
    }
    return app.engine.clipboard && app.engine.clipboard->range.cell_count() > LONG_WORK_CELLS;
  }
  if (id == "edit.clearContents" || id == "edit.clearAll" || id == "edit.clearFormats") {
    return selected_cells(*book) > LONG_WORK_CELLS && stored_cells(*book) > LONG_WORK_CELLS;
  }
  if (id == "file.save" || id == "file.saveAs" || id == "file.exportCsv" || id == "file.exportHtml" ||
      id == "file.exportPdf") {
    return stored_cells(*book) > LONG_WORK_CELLS;
  }
  if (id == "insert.pivotTable") {
    const std::size_t active = book->model->active_sheet;
    return active < book->model->sheets.size() && book->model->sheets[active]->cells.len() > LONG_WORK_CELLS;
  }
  return false;
}

void run_when_drawn(UiApp& app, std::function<void(UiApp&)> work) {
  if (!app.draws_before_long_work) {
    work(app);
    return;
  }
  if (app.work_after_drawing) {
    app.work_after_drawing = [first = std::move(app.work_after_drawing), then = std::move(work)](UiApp& a) {
      first(a);
      then(a);
    };
    return;
  }
  app.work_after_drawing = std::move(work);
}

void invoke_when_drawn(UiApp& app, std::string_view id, Json params) {
  if (!may_take_long(app, id, params)) {
    invoke_command(app, id, std::move(params));
    return;
  }
  run_when_drawn(app, [id = std::string(id), params = std::move(params)](UiApp& a) mutable {
    invoke_command(a, id, std::move(params));
  });
}

void run_work_after_drawing(UiApp& app) {
  if (!app.work_after_drawing) return;
  const std::function<void(UiApp&)> work = std::exchange(app.work_after_drawing, nullptr);
  work(app);
}

Outcome execute_command(UiApp& app, std::string_view id, Json params) {
  const RoadStep* step = road_step(id);
  if (step && step->prepare)
    if (std::optional<std::string> error = step->prepare(app)) return Outcome(core::Err{std::move(*error)});
  Outcome r = run_ui_command(app, id, std::move(params));
  if (r && step && step->settle) step->settle(app, id);
  return r;
}

Outcome save_from_window(UiApp& app, Json params) {
  std::string target;
  if (const Json* path = member(params, "path"); path && path->is_string()) target = path->get<std::string>();
  else if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->path) target = book->path->string();
  Outcome r = execute_command(app, "file.save", std::move(params));
  if (r) {
    // The form the file kept, or what it could not carry.
    if (const Json* w = member(r.value(), "warnings"); w && w->is_array() && !w->empty() && (*w)[0].is_string()) {
      Notice n;
      n.text = (*w)[0].get<std::string>();
      app.notice = std::move(n);
    }
    return r;
  }
  const bool changed = r.error().find(engine::CHANGED_ON_DISK_TEXT) != std::string::npos;
  const bool read_only = r.error().find(engine::READ_ONLY_TEXT) != std::string::npos;
  if (!changed && !read_only) {
    show_command_error(app, r.error());
    return r;
  }
  Json args = Json::object();
  args["title"] = std::filesystem::path(target).filename().string();
  args["path"] = target;
  args["reason"] = changed ? "changed" : "readOnly";
  open_dialog(app, "saveConflict", args);
  return r;
}

Outcome run_ui_command(UiApp& app, std::string_view id, Json params) {
  if (app.record_commands) app.sent_commands.emplace_back(std::string(id), params);
  const RoadStep* step = road_step(id);
  // Every command of the file family commits the text box, so none needs a row for it.
  if (id.starts_with("file.") || (step && step->commits_text_box)) {
    if (std::optional<std::string> failed = commit_open_text_box(app)) return Outcome(core::Err{std::move(*failed)});
  }
  if (const UiCommandSpec* row = find_ui_command(id)) return row->handler(app, params);
  if (step && step->before_engine) step->before_engine(app);
  Outcome r = engine::run_command_for_ui(app.engine, id, std::move(params));
  // A book the command opened has its graph built while the window shows it, so that the first edit
  // does not wait for it.
  engine::build_graphs_in_background(app.engine);
  apply_ui_effects(app);
  if (r && step && step->after_engine) step->after_engine(app, r.value());
  if (r && (id.rfind("chart.", 0) == 0 || id == "file.save" || id == "file.saveAs" || id == "file.exportCsv")) {
    show_warnings_notice(app, r.value());
  }
  return r;
}

Outcome run_engine_command(UiApp& app, std::string_view id, Json params) {
  if (app.record_commands) app.sent_commands.emplace_back(std::string(id), params);
  return engine::run_command_for_ui(app.engine, id, std::move(params));
}

void apply_ui_effects(UiApp& app) {
  std::vector<engine::UiEffect> effects;
  effects.swap(app.engine.ui_effects);
  for (engine::UiEffect& e : effects) {
    switch (e.kind) {
      case engine::UiEffect::Kind::OpenDialog: open_dialog(app, e.name, e.args); break;
      case engine::UiEffect::Kind::Message: app.message_box = MessageBox{"Ombrisk", e.text}; break;
      case engine::UiEffect::Kind::BeginEdit: begin_cell_edit(app, e.edit_text); break;
      case engine::UiEffect::Kind::OpenLink:
        if (app.host.open_link) app.host.open_link(e.text);
        break;
    }
  }
}

void show_command_error(UiApp& app, std::string text) {
  if (text.find("is not available right now") != std::string::npos) {
    app.toast = Toast{std::move(text), app.clock()};
    return;
  }
  // A command the build lacks is named by its label, never by its id.
  if (show_if_unknown_command(app, text)) return;
  app.message_box = MessageBox{"Ombrisk", error_display_text(text)};
}

// ---- Dialogs and files ----

void open_dialog(UiApp& app, std::string_view name, const Json& args) {
  if (std::optional<std::string> failed = commit_open_text_box(app)) {
    show_error_box(app, "Text Box", *failed);
    return;
  }
  // The name's row builds the state, or acts and opens nothing; the slot's old content goes either way.
  std::optional<DialogState> state = build_dialog_state(app, name, args);
  if (state) state->args = args.is_object() ? args : Json::object();
  app.dialog = std::move(state);
}

namespace {

// What the UI does with file.open's answer: the book joins the recent files, a protected one asks
// for its password, any other failure is shown in a message box.
void finish_open(UiApp& app, std::string_view path, const Outcome& r) {
  if (r) {
    remember_recent_file(app, path, r.value());
  } else if (r.error().find(PASSWORD_TEXT) != std::string::npos) {
    Json args = Json::object();
    args["path"] = std::string(path);
    open_dialog(app, "openPassword", args);
  } else {
    app.message_box = MessageBox{"Ombrisk", error_display_text(r.error())};
  }
  apply_ui_effects(app);
}

Json open_params(std::string_view path) {
  Json params = Json::object();
  params["path"] = std::string(path);
  return params;
}

}  // namespace

void open_workbook_file(UiApp& app, std::string_view path) {
  Outcome r = execute_command(app, "file.open", open_params(path));
  finish_open(app, path, r);
}

EngineOpen open_in_engine(engine::Engine& engine, std::string path) {
  Outcome r = engine::run_command_for_ui(engine, "file.open", open_params(path));
  std::vector<engine::UiEffect> effects;
  effects.swap(engine.ui_effects);
  return EngineOpen{std::move(path), std::move(r), std::move(effects)};
}

void take_engine_open(UiApp& app, EngineOpen opened) {
  std::move(opened.effects.begin(), opened.effects.end(), std::back_inserter(app.engine.ui_effects));
  apply_ui_effects(app);
  finish_open(app, opened.path, opened.result);
}

// A chart command's answer that says what the chart lost (a chart kept as read from its file, now
// edited), and a save's that says what the file could not carry, show it in the notice bar.
void show_warnings_notice(UiApp& app, const Json& result) {
  const Json* w = member(result, "warnings");
  if (w == nullptr || !w->is_array() || w->empty() || !(*w)[0].is_string()) return;
  Notice n;
  n.text = (*w)[0].get<std::string>();
  if (w->size() > 1) n.text += " (" + std::to_string(w->size() - 1) + " more)";
  app.notice = std::move(n);
}

void show_open_notice(UiApp& app, const Json& result) {
  std::vector<std::string> texts;
  if (const Json* w = member(result, "warnings"); w && w->is_array())
    for (const Json& item : *w)
      if (item.is_string()) texts.push_back(item.get<std::string>());
  if (texts.empty()) {
    app.notice.reset();
    return;
  }
  const bool macros = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    std::string lower = t;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    return lower.find("macro") != std::string::npos || t.find("VBA") != std::string::npos;
  });
  Notice n;
  if (macros) {
    n.kind = Notice::Kind::Warning;
    n.text = "This workbook contains VBA macros. Ombrisk did not load them and does not run them.";
    n.action = std::pair<std::string, std::string>{"What this means", "macros"};
  } else if (texts.size() == 1) {
    n.text = texts.front();
  } else {
    n.text = std::to_string(texts.size()) + " items in this file were handled differently. First: " + texts.front();
  }
  app.notice = std::move(n);
}

void remember_recent_file(UiApp& app, std::string_view path, const Json& result) {
  app.backstage.reset();
  auto& recent = app.ui_state.recent;
  // Kept absolute: a later run, started from another folder, still finds the file.
  std::string entry(path);
  std::error_code ec;
  if (const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(entry), ec); !ec && !entry.empty())
    entry = full.lexically_normal().string();
  std::erase(recent, entry);
  recent.insert(recent.begin(), entry);
  if (recent.size() > 20) recent.resize(20);
  show_open_notice(app, result);
}

void open_backstage(UiApp& app, std::uint8_t page) {
  if (!app.file_view_enabled) return;
  // A page the build cannot draw is not opened (nor the cell edit committed for it): the toast says so.
  const ViewRow* row = page < std::size(BACKSTAGE_PAGES) ? find_view(app, ViewKind::FileViewPage, BACKSTAGE_PAGES[page]) : nullptr;
  if (!row || !row->body) {
    show_unavailable(app, row ? row->title : std::string("The File view"));
    return;
  }
  if (!commit_cell_edit(app, MoveAfterEntry::None)) return;
  if (!app.backstage) app.backstage = Backstage{};
  app.backstage->page = page;
}

void next_synthetic_input(UiApp& app, platform::RawInput& raw) {
  if (app.synthetic_input.empty()) return;
  for (platform::InputEvent& e : app.synthetic_input.front()) raw.events.push_back(std::move(e));
  app.synthetic_input.pop_front();
}

// ---- The cell-edit bridge ----

// The editor's library installs the bodies; without it no editor opens, and an open one is kept.
void begin_cell_edit(UiApp& app, std::optional<std::string> text, bool in_formula_bar) {
  if (app.cell_edit_begin) app.cell_edit_begin(app, std::move(text), in_formula_bar);
}

bool commit_cell_edit(UiApp& app, int dr, int dc, bool array, bool fill) {
  if (!app.cell_editor) return true;
  return app.cell_edit_commit && app.cell_edit_commit(app, dr, dc, array, fill);
}

bool commit_cell_edit(UiApp& app, MoveAfterEntry move) {
  switch (move) {
    case MoveAfterEntry::Down: return commit_cell_edit(app, 1, 0, false, false);
    case MoveAfterEntry::Up: return commit_cell_edit(app, -1, 0, false, false);
    case MoveAfterEntry::Left: return commit_cell_edit(app, 0, -1, false, false);
    case MoveAfterEntry::Right: return commit_cell_edit(app, 0, 1, false, false);
    case MoveAfterEntry::None: break;
  }
  return commit_cell_edit(app, 0, 0, false, false);
}

void move_after_entry(UiApp& app, int dr, int dc) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  const bool single = !book || (book->selection.size() <= 1 &&
                                (book->selection.empty() || book->selection.front().cell_count() == 1));
  Json params = Json::object();
  if (single) {
    params["dr"] = dr;
    params["dc"] = dc;
    (void)run_engine_command(app, "selection.move", std::move(params));
  } else {
    params["forward"] = dr > 0 || dc > 0;
    params["byRow"] = dc != 0;
    (void)run_engine_command(app, "selection.next", std::move(params));
  }
  app.reveal_active_cell = true;
}

std::string name_box_text(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return {};
  const model::Workbook& wb = *book->model;
  const core::RangeRef target = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  const std::size_t si = std::size_t(wb.active_sheet);
  const std::string_view active_name = si < wb.sheets.size() ? std::string_view(wb.sheets[si]->name) : std::string_view();
  for (const model::DefinedName& n : wb.names) {
    // A hidden name is the workbook's own (a saved Solver model's, a filter's range): never shown.
    if (n.hidden) continue;
    std::string formula;
    for (char c : n.formula)
      if (c != '$') formula.push_back(c);
    std::string_view reference = formula;
    if (const std::size_t bang = formula.rfind('!'); bang != std::string::npos) {
      std::string_view sheet = std::string_view(formula).substr(0, bang);
      while (!sheet.empty() && sheet.front() == '\'') sheet.remove_prefix(1);
      while (!sheet.empty() && sheet.back() == '\'') sheet.remove_suffix(1);
      if (!core::equals_ascii_nocase(sheet, active_name)) continue;
      reference = std::string_view(formula).substr(bang + 1);
    }
    if (std::optional<core::RangeRef> r = core::parse_a1(reference); r && *r == target) return n.name;
  }
  if (app.name_box_selecting && target.cell_count() > 1)
    return std::to_string(target.rows()) + "R x " + std::to_string(target.cols()) + "C";
  return core::cell_ref_to_a1(book->active_cell);
}

}  // namespace quorvel::ui
