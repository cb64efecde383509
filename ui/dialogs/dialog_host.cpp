// The dialog host: the name dispatch, the modal window of the open dialog and its OK.

#include "ui/dialogs/dialog_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "ui/dialogs/data_dialogs.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/password_work.hpp"
#include "ui/dialogs/whatif_dialogs.hpp"
#include "ui/error_display.hpp"
#include "ui/language.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/floating_window.hpp"

namespace quorvel::ui {

namespace {

// [SECTION] Widths by name (all others 380)
struct WidthRow {
  std::string_view name;
  float width;
};
constexpr WidthRow WIDTHS[] = {
    {"about", 660},        {"recommendedCharts", 600}, {"formatCells", 560},    {"agents", 520},
    {"macros", 520},       {"journal", 520},           {"nameManager", 520},    {"manageRules", 520},
    {"commandSearch", 520}, {"insertFunction", 520},   {"solver", 460},         {"analysisToolPak", 420},
    {"sort", 440},
};

std::string trim_copy(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The typed column list of Subtotal (`columns`, converted in place) and Remove Duplicates
// (`columnsText`, kept, with `columns` added): a blank text sends no `columns`.
void convert_column_list(Json& params, const char* source) {
  const auto it = params.find(source);
  if (it == params.end() || !it->is_string()) return;
  std::optional<Json> columns = columns_from_text(it->get_ref<const std::string&>());
  if (columns) params["columns"] = std::move(*columns);
  else if (std::string_view(source) == "columns") params.erase(it);
}

// What the validation rule of the kind does not use is not sent.
void drop_unused_validation_keys(Json& params) {
  auto text = [&](const char* key, std::string_view fallback) {
    const auto it = params.find(key);
    return it != params.end() && it->is_string() ? std::string(it->get_ref<const std::string&>()) : std::string(fallback);
  };
  const std::string kind = text("type", "any"), op = text("operator", "between");
  const bool plain = kind == "any" || kind == "list" || kind == "custom";
  if (plain || (op != "between" && op != "notBetween")) params.erase("formula2");
  if (plain) params.erase("operator");
  if (kind == "any") params.erase("formula1");
  if (kind != "list") params.erase("dropdown");
}

// A number read from text as a whole; none when it is no number.
std::optional<double> number_text(const std::string& text) {
  const std::string t = trim_copy(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}
Json host_finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// [SECTION] Pages: the dialogs whose `tab` names one of their pages, in the order Ctrl+Tab walks them
struct DialogPagesRow {
  std::string_view name;
  std::span<const std::string_view> pages;
};
constexpr std::string_view FORMAT_PAGES[] = {"Number", "Alignment", "Font", "Border", "Fill", "Protection"};
constexpr std::string_view FIND_PAGES[] = {"Find", "Replace"};
constexpr std::string_view ABOUT_PAGES[] = {"About", "Contributors", "Models"};
constexpr std::string_view CHART_PAGES[] = {"Recommended Charts", "All Charts"};
constexpr DialogPagesRow DIALOG_PAGES[] = {
    {"formatCells", FORMAT_PAGES},
    {"find", FIND_PAGES},
    {"about", ABOUT_PAGES},
    {"recommendedCharts", CHART_PAGES},
};

// Ctrl+Tab shows the next page, Ctrl+Shift+Tab the one before; whether the page changed.
bool switch_dialog_page(platform::Context& ctx, DialogState& state) {
  const DialogPagesRow* row = nullptr;
  for (const DialogPagesRow& r : DIALOG_PAGES)
    if (r.name == state.name) row = &r;
  if (!row) return false;
  platform::Modifiers next, back;
  next.ctrl = back.ctrl = back.shift = true;
  const int step = ctx.input().consume_key(platform::Key::Tab, next) ? 1 : ctx.input().consume_key(platform::Key::Tab, back) ? -1 : 0;
  if (step == 0) return false;
  const std::size_t n = row->pages.size();
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (row->pages[i] == state.tab) at = i;
  state.tab = std::string(row->pages[std::size_t(int(at) + int(n) + step) % n]);
  return true;
}

// Whether the dialog appears in this frame: its window was not drawn in the last one.
bool dialog_appears(platform::Context& ctx, platform::Id id) {
  std::uint64_t& last = ctx.memory().get_or<std::uint64_t>(id.with("host_drawn"), 0);
  const bool appears = last == 0 || last + 1 < ctx.frame_number();
  last = ctx.frame_number();
  return appears;
}

// The window's memory id for the open dialog.
platform::Id window_id(std::string_view name) { return platform::Id::fixed("dialog").with(name); }

// The installed stand-in body of a dialog, when a test gave it one.
const ViewRow* installed_body(const UiApp& app, std::string_view name) {
  const ViewRow* row = find_view(app, ViewKind::Dialog, name);
  return row && row->body ? row : nullptr;
}

// Whether a key was pressed in this frame, taken by a widget or not.
bool key_pressed_in_frame(platform::Context& ctx, platform::Key key) {
  const platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i)
    if (in[i].kind == platform::EventKind::Key && in[i].pressed && in[i].key == key) return true;
  return false;
}

}  // namespace

std::string form_refusal_text(std::span<const FormField> fields, std::string_view error) {
  std::string text = error_display_text(error);
  for (const FormField& f : fields) {
    if (f.key.empty() || f.kind == FormField::Kind::Note) continue;
    std::string_view label = f.label;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.remove_suffix(1);
    const std::string quoted = "\"" + std::string(label) + "\"";
    const std::string key = "`" + f.key + "`";
    if (text == "missing " + key) return quoted + " is required.";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + quoted.size()))
      text.replace(at, key.size(), quoted);
  }
  return text;
}

float dialog_width(std::string_view name) {
  for (const WidthRow& row : WIDTHS)
    if (row.name == name) return row.width;
  return 380;
}

DialogPreamble dialog_preamble(const UiApp& app) {
  DialogPreamble p;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return p;
  const core::RangeRef range = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  p.selection = core::range_ref_to_a1(range);
  p.active_cell = core::column_letters(book->active_cell.col) + std::to_string(book->active_cell.row + 1);
  return p;
}

DialogState plain_dialog_state(const DialogRow& row, const Json& args) {
  DialogState s = new_dialog_state(row.name, row.title, args.is_object() ? args : Json::object());
  if (row.command) s.command = std::string(*row.command);
  return s;
}

std::optional<DialogState> build_dialog_state(UiApp& app, std::string_view name, const Json& args) {
  const DialogRow* row = find_dialog(name);
  if (!row) return std::nullopt;
  if (row->open) {
    row->open(app, name, args);
    return std::nullopt;
  }
  const DialogPreamble preamble = dialog_preamble(app);
  const Json no_args = Json::object();
  const Json& given = args.is_object() ? args : no_args;
  if (row->build) return row->build(app, given, preamble);
  return plain_dialog_state(*row, given);
}

Json dialog_ok_params(const DialogState& state) {
  Json params = state.values.is_object() ? state.values : Json::object();
  const std::string_view name = state.name;
  if (name == "zoom") {
    if (!params.contains("percent"))
      if (const auto it = params.find("preset"); it != params.end() && it->is_string())
        params["percent"] = host_finite_or_null(number_text(it->get<std::string>()).value_or(100));
  } else if (name == "series") {
    // A stop value that does not read as a number goes as typed: the fill refuses it rather than
    // running to the end of the sheet.
    if (const auto it = params.find("stop"); it != params.end()) {
      if (!it->is_string()) params.erase(it);
      else if (std::optional<Json> n = typed_number(it->get_ref<const std::string&>())) *it = std::move(*n);
    }
  } else if (name == "cfQuick") {
    params = Json{{"rule", std::move(params)}};
  } else if (name == "subtotal") {
    convert_column_list(params, "columns");
  } else if (name == "removeDuplicates") {
    convert_column_list(params, "columnsText");
  } else if (name == "dataValidation") {
    drop_unused_validation_keys(params);
  } else if (name == "defineName") {
    for (const char* key : {"scope", "oldScope"})
      if (const auto it = params.find(key); it != params.end() && *it == "Workbook") params.erase(it);
  } else if (name == "textToColumns") {
    constexpr std::pair<const char*, const char*> DELIMITERS[] = {{"tab", "\t"}, {"semicolon", ";"}, {"comma", ","}, {"space", " "}};
    Json delimiters = Json::array();
    for (const auto& [key, character] : DELIMITERS)
      if (const auto it = params.find(key); it != params.end() && *it == true) delimiters.push_back(character);
    params["delimiters"] = std::move(delimiters);
  } else if (name == "advancedFilter" || name == "dataTable") {
    // A blank field is no range: a blank list range takes the current region, a blank Copy to filters
    // in place, and a blank criteria or table range is asked for by its label.
    for (auto it = params.begin(); it != params.end();) {
      if (it->is_string() && trim_copy(it->get_ref<const std::string&>()).empty()) it = params.erase(it);
      else ++it;
    }
  } else if (name == "scenarioAdd") {
    // The typed values as a list (blank: the cells' current values); the old name stays here.
    if (const auto it = params.find("valuesText"); it != params.end()) {
      std::optional<Json> values = it->is_string() ? scenario_values_from_text(it->get_ref<const std::string&>()) : std::nullopt;
      params.erase(it);
      if (values) params["values"] = std::move(*values);
    }
    params.erase("oldName");
  } else if (name == "allowEditRanges") {
    for (auto it = params.begin(); it != params.end();) {
      if (it->is_string() && trim_copy(it->get_ref<const std::string&>()).empty()) it = params.erase(it);
      else ++it;
    }
    if (const auto it = params.find("removePassword"); it != params.end()) {
      const bool remove = *it == true;
      params.erase(it);
      if (remove) params["password"] = "";
    }
  }
  return params;
}

core::Result<Json, std::string> run_dialog_command(UiApp& app, DialogState& state) {
  Json params = dialog_ok_params(state);
  // A password key worked out for this OK stays lent for its command only.
  const std::shared_ptr<PasswordWork> work = std::move(state.password_work);
  Outcome r = execute_command(app, *state.command, std::move(params));
  if (r) return r;
  const std::string& error = r.error();
  if (state.name == "analysisToolPak" && error.find("already holds data") != std::string::npos) {
    state.values["askOverwrite"] = true;
    return r;
  }
  if (state.name == "openPassword") {
    wipe_dialog_passwords(state);
    state.values["password"] = "";
  }
  if (show_if_unknown_command(app, error)) return r;
  app.message_box = MessageBox{state.title, form_refusal_text(state.fields, error)};
  return r;
}

void after_dialog_command(UiApp& app, const DialogState& state, const Json& result) {
  if (state.name == "openPassword") {
    if (const auto it = state.values.find("path"); it != state.values.end() && it->is_string())
      remember_recent_file(app, it->get<std::string>(), result);
  } else if (state.name == "solver") {
    open_dialog(app, "solverResults", result);
  } else if (state.name == "scenarioAdd") {
    // An edit that gave the scenario another name: the scenario under the old name goes.
    const auto old_name = state.values.find("oldName");
    const auto name = result.is_object() ? result.find("name") : result.end();
    if (old_name != state.values.end() && old_name->is_string() && name != result.end() && name->is_string() &&
        !core::equals_ascii_nocase(old_name->get_ref<const std::string&>(), name->get_ref<const std::string&>()))
      invoke_command(app, "data.scenarioDelete", Json{{"name", *old_name}});
  }
}

void show_dialog(UiApp& app, platform::Context& ctx) {
  if (!app.dialog) return;
  // The state is the frame's while it is drawn; a dialog opened meanwhile lands in the empty slot.
  DialogState state = std::move(*app.dialog);
  app.dialog.reset();
  bool ok = false, keep = true;

  // A message box over the dialog has the keyboard: the dialog's field lets it go (the box hands it
  // back when it is answered).
  const bool boxed = app.message_box.has_value();
  if (boxed)
    if (const std::optional<platform::Id> f = ctx.focused()) ctx.surrender_focus(*f);

  if (state.name == "pasteSpecial" && !boxed) paste_special_accelerators(ctx, state);
  const bool paged = !boxed && switch_dialog_page(ctx, state);
  const DialogRow* row = find_dialog(state.name);
  const ViewRow* stand_in = installed_body(app, state.name);
  const float width = dialog_width(state.name);
  const platform::Id id = window_id(state.name);
  widgets::FloatingWindowOptions options;
  options.width = width;
  if (state.name == "insertPicture") options.height = 240;
  widgets::Area area = widgets::begin_floating_window(ctx, id, tr(app.ui_state.language, state.title), options);
  DialogBody body{app, state, area, width, ok, keep};
  if (stand_in) {
    keep = stand_in->body(app, area);
  } else if (row && row->draw) {
    row->draw(body);
  } else if (!state.fields.empty()) {
    draw_form_fields(body);
    ok_cancel_row(body);
  } else {
    placeholder_body(body);
  }
  const bool closed = widgets::end_floating_window(ctx, id, area);
  // As it appears (and on a new page) the dialog has the keyboard: its first field, whatever held
  // the keys under it (the grid, a ribbon button).
  if ((dialog_appears(ctx, id) || paged) && !boxed) ctx.focus_into_modal();

  if (!boxed && (ctx.input().consume_key(platform::Key::Escape) || key_pressed_in_frame(ctx, platform::Key::Escape))) keep = false;
  if (closed) keep = false;
  if (ok && keep) {
    if (!state.command) {
      keep = false;
    } else if (core::Result<Json, std::string> r = run_dialog_command(app, state); r) {
      keep = false;
      after_dialog_command(app, state, r.value());
    }
  }
  if (!keep || ok) ctx.request_repaint();
  if (!keep) widgets::forget_floating_window(ctx, id);

  // Back into the slot, or the parent back, or behind the dialog opened in the frame.
  if (!app.dialog) {
    if (keep) app.dialog = std::move(state);
    else if (state.parent) app.dialog = std::move(*state.parent);
  } else if (keep && state.name != "goTo") {
    app.dialog->parent = std::make_unique<DialogState>(std::move(state));
  } else if (!app.dialog->parent && state.parent) {
    app.dialog->parent = std::move(state.parent);
  }
  // The last dialog gone, its field lets go of the keyboard now: left to the next frame's look at
  // what was drawn, it would hold the keyboard through that frame, and a key pressed then (a lone
  // Alt for the key tips) would be lost.
  if (!keep && !app.dialog && !app.message_box)
    if (const std::optional<platform::Id> f = ctx.focused()) ctx.surrender_focus(*f);
}

}  // namespace quorvel::ui
