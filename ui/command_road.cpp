// The road of a command from a widget to the engine and back: the UI-only commands, the effects
// engine commands leave for the UI, failures as toast or message box; dialogs by name and the one
// way a workbook file is opened from the UI.

#include <algorithm>
#include <cmath>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "engine/grid_cell_display.hpp"
#include "engine/text_case.hpp"
#include "model/sheet_access.hpp"
#include "ui/cell_validation.hpp"
#include "ui/error_display.hpp"
#include "ui/formula_locale.hpp"
#include "ui/language.hpp"
#include "ui/control.hpp"
#include "ui/save_changes.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(std::string(key));
  return it == params.end() ? nullptr : &*it;
}
std::optional<std::string> text_param(const Json& params, std::string_view key) {
  const Json* m = member(params, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}
std::optional<bool> bool_param(const Json& params, std::string_view key) {
  const Json* m = member(params, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}
Json on_result(bool on) {
  Json r = Json::object();
  r["on"] = on;
  return r;
}
std::string trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::string_view PASSWORD_TEXT = "is password-protected. Enter its password to open it.";

// The ids that first commit an open text-box editor.
bool commits_text_box(std::string_view id) {
  static constexpr std::string_view ids[] = {"edit.undo", "edit.redo", "sheet.next", "sheet.previous", "sheet.move",
                                             "sheet.hide", "sheet.unhide", "sheet.activate", "object.move",
                                             "object.delete", "view.newWindow", "window.activate", "view.hideWindow",
                                             "view.unhideWindow", "home.insertSheet", "home.deleteSheet"};
  return id.starts_with("file.") || std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Printing from the UI: only its first step is built, which asks the engine for the print PDF.
Outcome print_workbook(UiApp& app, Json params) {
  if (!params.is_object()) params = Json::object();
  return engine::run_command_for_ui(app.engine, "file.print", std::move(params));
}

std::optional<Outcome> ui_only_command(UiApp& app, std::string_view id, const Json& params) {
  UiState& s = app.ui_state;
  if (id == "ui.dialog") {
    const std::string name = text_param(params, "name").value_or("");
    open_dialog(app, name, params.is_object() ? params : Json::object());
    Json r = Json::object();
    r["dialog"] = app.dialog ? Json(app.dialog->name) : Json(nullptr);
    return Outcome(std::move(r));
  }
  if (id == "ui.notice") {
    if (!app.notice) return Outcome(Json(nullptr));
    Json r = Json::object();
    r["text"] = app.notice->text;
    r["kind"] = app.notice->kind == Notice::Kind::Warning ? "warning" : "info";
    r["action"] = app.notice->action ? Json::array({app.notice->action->first, app.notice->action->second}) : Json(nullptr);
    return Outcome(std::move(r));
  }
  if (id == "ui.notice.dismiss") {
    app.notice.reset();
    return Outcome(Json(nullptr));
  }
  if (id == "ui.message.dismiss") {
    app.message_box.reset();
    return Outcome(Json(nullptr));
  }
  if (id == "ui.ribbonTab") {
    s.ribbon_tab = text_param(params, "tab").value_or("Home");
    return Outcome(Json(nullptr));
  }
  if (id == "ui.backstage") {
    const std::optional<std::string> page = text_param(params, "page");
    if (page) {
      const std::string t = trim(*page);
      if (t.empty() || t == "none" || t == "close") {
        app.backstage.reset();
      } else if (auto n = backstage_page_from_name(t)) {
        open_backstage(app, *n);
      } else {
        return Outcome(core::Err{"unknown File page \"" + t +
                                 "\" (use home, new, open, info, saveAs, print, export, options or close)"});
      }
    } else {
      open_backstage(app, 0);
    }
    Json r = Json::object();
    r["page"] = app.backstage ? Json(std::string(BACKSTAGE_PAGES[app.backstage->page])) : Json(nullptr);
    return Outcome(std::move(r));
  }
  if (id == "ui.printSubmit") return print_workbook(app, params);
  if (id == "ui.printSettings") return Outcome(core::Err{std::string("ui.printSettings is not available right now: no printers are known")});
  if (id == "view.darkMode") {
    const bool current = s.system_theme ? app.effective_dark : s.dark;
    const bool on = bool_param(params, "on").value_or(!current);
    s.dark = on;
    s.system_theme = false;
    return Outcome(on_result(on));
  }
  if (id == "view.theme") {
    const std::optional<std::string> mode = text_param(params, "mode");
    if (mode == "dark") {
      s.dark = true;
      s.system_theme = false;
    } else if (mode == "light") {
      s.dark = false;
      s.system_theme = false;
    } else if (mode == "system") {
      s.system_theme = true;
    } else {
      return Outcome(core::Err{std::string("theme mode must be system, light, or dark")});
    }
    Json r = Json::object();
    r["mode"] = s.system_theme ? "system" : s.dark ? "dark" : "light";
    return Outcome(std::move(r));
  }
  if (id == "view.animations") {
    s.animations = bool_param(params, "on").value_or(!s.animations);
    return Outcome(on_result(s.animations));
  }
  if (id == "options.autoComplete") {
    s.autocomplete = bool_param(params, "on").value_or(!s.autocomplete);
    return Outcome(on_result(s.autocomplete));
  }
  if (id == "view.collapseRibbon") {
    s.ribbon_collapsed = !s.ribbon_collapsed;
    return Outcome(Json(nullptr));
  }
  if (id == "view.interfaceScale") {
    const Json* p = member(params, "percent");
    std::optional<double> value;
    if (p && p->is_number()) {
      const double d = p->get<double>();
      if (std::isfinite(d)) value = std::clamp(std::round(d), 75.0, 200.0);
    } else if (p && p->is_string() && ascii_iequals(p->get<std::string>(), "auto")) {
      value = 100;
    }
    if (!value) return Outcome(core::Err{std::string("missing `percent` (75\u2013200, or \"auto\")")});
    s.interface_scale = std::uint16_t(*value);
    Json r = Json::object();
    r["percent"] = s.interface_scale;
    return Outcome(std::move(r));
  }
  if (id == "app.language.set") return apply_language_command(params.is_object() ? params : Json::object(), s.language);
  if (id == "app.language.english" || id == "app.language.japanese") {
    s.language = id == "app.language.english" ? Language::English : Language::Japanese;
    Json r = Json::object();
    r["language"] = language_code_value(s.language);
    return Outcome(std::move(r));
  }
  return std::nullopt;
}

}  // namespace

void set_current_language(UiApp& app, Language language) { app.ui_state.language = language; }
Language current_language(const UiApp& app) { return app.ui_state.language; }

void invoke_command(UiApp& app, std::string_view id, Json params) {
  if (id == "file.print") {
    if (app.host.submit_print) {
      open_backstage(app, 5);
      return;
    }
    Outcome r = print_workbook(app, std::move(params));
    if (!r) show_command_error(app, r.error());
    return;
  }
  if (id == "file.exportPdf" && app.host.pick_save_path) {
    const std::optional<std::string> given = text_param(params, "path");
    if (!given || given->empty()) {
      if (!commit_cell_edit(app, MoveAfterEntry::None)) return;
      std::string stem = "Book1";
      if (const engine::OpenWorkbook* book = app.engine.active_book()) {
        const std::string s = std::filesystem::path(engine::book_display_name(*book)).stem().string();
        if (!s.empty()) stem = s;
      }
      std::optional<std::string> chosen = app.host.pick_save_path(stem + ".pdf");
      if (!chosen) return;
      std::filesystem::path path(*chosen);
      path.replace_extension("pdf");
      if (!params.is_object()) params = Json::object();
      params["path"] = path.string();
      Outcome r = run_ui_command(app, id, std::move(params));
      if (!r) show_command_error(app, r.error());
      return;
    }
  }
  Outcome r = execute_command(app, id, std::move(params));
  if (!r) show_command_error(app, r.error());
}

Outcome execute_command(UiApp& app, std::string_view id, Json params) {
  if (id == "edit.pasteSpecial") {
    if (std::optional<std::string> error = import_system_clipboard(app)) return Outcome(core::Err{std::move(*error)});
  }
  Outcome r = run_ui_command(app, id, std::move(params));
  if (r && (id == "edit.copy" || id == "edit.cut")) remember_own_copy(app, id);
  return r;
}

Outcome run_ui_command(UiApp& app, std::string_view id, Json params) {
  if (app.record_commands) app.sent_commands.emplace_back(std::string(id), params);
  if (commits_text_box(id)) {
    if (std::optional<std::string> failed = commit_open_text_box(app)) return Outcome(core::Err{std::move(*failed)});
  }
  if (std::optional<Outcome> ui = ui_only_command(app, id, params)) return std::move(*ui);
  if (id == "file.save" || id == "file.saveAs" || id == "file.saveBytes") store_scroll_positions(app);
  Outcome r = engine::run_command_for_ui(app.engine, id, std::move(params));
  apply_ui_effects(app);
  if (r && id == "insert.chart" && r.value().is_object()) {
    const Json* chart = member(r.value(), "chart");
    if (chart && chart->is_number_integer() && !(chart->is_number_integer() && chart->get<std::int64_t>() < 0) &&
        chart->get<std::uint64_t>() < 4294967296ull)
      app.selected_object = std::uint32_t(chart->get<std::uint64_t>());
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
  app.message_box = MessageBox{"Ombrisk", error_display_text(text)};
}

// ---- Dialogs and files ----

void open_dialog(UiApp& app, std::string_view name, const Json& args) {
  if (std::optional<std::string> failed = commit_open_text_box(app)) {
    app.message_box = MessageBox{"Text Box", error_display_text(*failed)};
    return;
  }
  if (name == "open") {
    if (app.host.start_open_picker) {
      app.host.start_open_picker();
    } else if (app.host.pick_open_path) {
      if (std::optional<std::string> path = app.host.pick_open_path()) open_workbook_file(app, *path);
    }
    return;
  }
  if (name == "saveAs") {
    std::string suggested = "Book1";
    if (const engine::OpenWorkbook* book = app.engine.active_book()) suggested = engine::book_display_name(*book);
    if (app.host.pick_save_path) {
      std::optional<std::string> chosen = app.host.pick_save_path(suggested);
      if (!chosen) return;
      std::string path = *chosen;
      if (!std::filesystem::path(path).has_extension()) path += ".xlsx";
      Json params = Json::object();
      params["path"] = path;
      invoke_command(app, "file.save", std::move(params));
    }
    return;
  }
  if (name == "saveChanges") {
    open_save_changes(app, args);
    return;
  }
  if (name == "options") {
    open_backstage(app, 7);
    return;
  }
  if (name == "backstage") {
    std::uint8_t page = 0;
    if (std::optional<std::string> t = text_param(args, "page"))
      if (auto n = backstage_page_from_name(*t)) page = *n;
    open_backstage(app, page);
    return;
  }
  DialogState d;
  d.name = std::string(name);
  d.title = std::string(name);
  d.args = args.is_object() ? args : Json::object();
  app.dialog = std::move(d);
}

void open_workbook_file(UiApp& app, std::string_view path) {
  Json params = Json::object();
  params["path"] = std::string(path);
  Outcome r = execute_command(app, "file.open", std::move(params));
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
  std::erase(recent, std::string(path));
  recent.insert(recent.begin(), std::string(path));
  if (recent.size() > 20) recent.resize(20);
  show_open_notice(app, result);
}

void open_backstage(UiApp& app, std::uint8_t page) {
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

namespace {

bool spanish_ui(const UiApp& app) { return app.ui_state.language == Language::Spanish; }

// The text of the entry as typed, or AutoComplete's value when it continues what was typed.
std::string entry_with_suggestion(const CellEditor& ed) {
  if (!ed.suggestion) return ed.text;
  const std::string suggestion = engine::lower_case(*ed.suggestion), typed = engine::lower_case(ed.text);
  return suggestion.starts_with(typed) ? *ed.suggestion : ed.text;
}

// Whether the cell holds something an empty entry would clear.
bool cell_holds_content(const model::Workbook& wb, std::size_t sheet, core::CellRef at) {
  if (sheet >= wb.sheets.size()) return true;
  const model::Cell* cell = model::get_cell(wb.sheets[sheet]->cells, at.row, at.col);
  return cell && (cell->formula || !cell->value.is_empty());
}

// Puts a refused editor back in Edit mode with a message.
bool refuse_entry(UiApp& app, CellEditor ed, std::string title, std::string text) {
  app.message_box = MessageBox{std::move(title), std::move(text)};
  app.cell_editor = std::move(ed);
  app.edit_mode = EditMode::Edit;
  return false;
}

}  // namespace

void begin_cell_edit(UiApp& app, std::optional<std::string> text, bool in_formula_bar) {
  // An open text box edit is committed first; when it cannot be, no cell edit begins.
  if (std::optional<std::string> failed = commit_open_text_box(app)) {
    app.message_box = MessageBox{"Text Box", error_display_text(*failed)};
    return;
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  const model::Workbook& wb = *book->model;
  const std::size_t si = std::size_t(wb.active_sheet);
  if (si >= wb.sheets.size()) return;
  const model::Sheet& sheet = *wb.sheets[si];
  core::CellRef at = book->active_cell;
  if (std::optional<core::RangeRef> merge = model::merge_at(sheet, at.row, at.col)) at = merge->start;

  CellEditor ed;
  ed.sheet = si;
  ed.row = at.row;
  ed.col = at.col;
  ed.localized = spanish_ui(app);
  const bool typed = text.has_value();
  if (typed) {
    ed.text = std::move(*text);
  } else if (sheet.cell_pictures.contains(at)) {
    ed.text.clear();
  } else if (const model::Cell* cell = model::get_cell(sheet.cells, at.row, at.col); cell && cell->formula) {
    ed.text = localize_formula_text(model::cell_input_text(*cell), ed.localized, wb, si);
  } else {
    ed.text = engine::grid_cell_display(wb, sheet, at.row, at.col).text;
  }
  ed.cursor = platform::count_code_points(ed.text);
  ed.enter_mode = typed;
  ed.in_formula_bar = in_formula_bar;
  ed.focus_pending = true;
  ed.cursor_pending = true;
  if (typed && app.ui_state.autocomplete && app.edit_suggestion) ed.suggestion = app.edit_suggestion(app, ed);
  app.cell_editor = std::move(ed);
  app.edit_mode = typed ? EditMode::Enter : EditMode::Edit;
}

bool commit_cell_edit(UiApp& app, int dr, int dc, bool array, bool fill) {
  if (!app.cell_editor) return true;
  CellEditor ed = std::move(*app.cell_editor);
  app.cell_editor.reset();
  app.edit_mode = EditMode::Ready;
  std::string entry = entry_with_suggestion(ed);

  if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->model) {
    // The localised form back to the stored one.
    auto stored = delocalize_formula_input(entry, ed.localized, *book->model, ed.sheet, ed.row, ed.col);
    if (!stored) return refuse_entry(app, std::move(ed), "Ombrisk", stored.error().message);
    entry = std::move(stored.value());
    // Data validation: Stop refuses; Warning and Information only tell.
    if (std::optional<ValidationViolation> v = check_cell_validation(*book->model, ed.sheet, ed.row, ed.col, entry)) {
      if (v->style == ValidationStyle::Stop)
        return refuse_entry(app, std::move(ed), v->title.empty() ? std::string("Ombrisk") : v->title, v->message);
      app.toast = Toast{v->message, app.clock()};
    }
  }

  // The entry goes to the edited sheet: when pointing showed another one, that is made active again
  // first, so that neither the cell nor a filled selection lands in the sheet shown.
  if (engine::OpenWorkbook* book = app.engine.active_book(); book && book->model &&
                                                              std::size_t(book->model->active_sheet) != ed.sheet &&
                                                              ed.sheet < book->model->sheets.size()) {
    Json params = Json::object();
    params["sheet"] = ed.sheet;
    (void)run_engine_command(app, "sheet.activate", std::move(params));
  }
  std::optional<Outcome> sent;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (fill) {
    Json params = Json::object();
    params["input"] = entry;
    sent = run_engine_command(app, "range.fill", std::move(params));
  } else if (array || !entry.empty() || !book || !book->model || cell_holds_content(*book->model, ed.sheet, ed.cell())) {
    Json params = Json::object();
    params["cell"] = core::cell_ref_to_a1(ed.cell());
    params["input"] = entry;
    params["array"] = array;
    params["sheet"] = ed.sheet;
    sent = run_engine_command(app, "cell.set", std::move(params));
  }
  if (sent && !*sent) return refuse_entry(app, std::move(ed), "Ombrisk", error_display_text(sent->error()));
  if (dr != 0 || dc != 0) move_after_entry(app, dr, dc);
  apply_ui_effects(app);
  return true;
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
    std::string formula;
    for (char c : n.formula)
      if (c != '$') formula.push_back(c);
    std::string_view reference = formula;
    if (const std::size_t bang = formula.rfind('!'); bang != std::string::npos) {
      std::string_view sheet = std::string_view(formula).substr(0, bang);
      while (!sheet.empty() && sheet.front() == '\'') sheet.remove_prefix(1);
      while (!sheet.empty() && sheet.back() == '\'') sheet.remove_suffix(1);
      if (!ascii_iequals(sheet, active_name)) continue;
      reference = std::string_view(formula).substr(bang + 1);
    }
    if (std::optional<core::RangeRef> r = core::parse_a1(reference); r && *r == target) return n.name;
  }
  if (app.name_box_selecting && target.cell_count() > 1)
    return std::to_string(target.rows()) + "R x " + std::to_string(target.cols()) + "C";
  return core::cell_ref_to_a1(book->active_cell);
}

}  // namespace quorvel::ui
