// The UI-only commands: their table and the handlers it names, in table order.

#include "ui/ui_commands.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/text.hpp"
#include "engine/dispatch.hpp"
#include "ui/command_params.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/language.hpp"
#include "ui/ui_app.hpp"
#include "ui/validation_circles.hpp"

namespace quorvel::ui {

namespace {

// Gives nothing both when the key is absent and when its value is not a JSON boolean, so callers
// that fall back to toggling treat {"on": 1} exactly like {}.
std::optional<bool> ui_commands_bool_param(const Json& params, std::string_view key) {
  const Json* m = member(params, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}
Json on_result(bool on) {
  Json r = Json::object();
  r["on"] = on;
  return r;
}
// Narrows the view from both ends and copies only what remains: "  home\n" gives "home", and text
// of nothing but white space gives "". The set of characters is spelled out, so the result does
// not depend on the locale.
std::string trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// ---- Dialogs, the File view, the notice and the message box ----

Outcome ui_dialog(UiApp& app, const Json& params) {
  // Takes the dialog's name out of the parameters and hands the rest to open_dialog. The answer is
  // read back from app.dialog rather than from the request, so it tells which dialog the slot
  // holds afterwards, or null when it holds none.
  const std::string name = text_param(params, "name").value_or("");
  // The other members are the dialog's arguments.
  Json args = params.is_object() ? params : Json::object();
  args.erase("name");
  open_dialog(app, name, args);
  Json r = Json::object();
  r["dialog"] = app.dialog ? Json(app.dialog->name) : Json(nullptr);
  return Outcome(std::move(r));
}

// Opens, switches or closes the File view. A missing page and a blank one differ: {} opens page 0
// (home), while a page of only spaces trims to "" and closes the view, as "none" and "close" do.
// An unknown name is an error and leaves the view as it was.
Outcome ui_backstage(UiApp& app, const Json& params) {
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
  // Both branches are wrapped in Json because the conditional operator needs one common type. The
  // page number is turned back into its name, so the caller sees the name it can send again.
  r["page"] = app.backstage ? Json(std::string(BACKSTAGE_PAGES[app.backstage->page])) : Json(nullptr);
  return Outcome(std::move(r));
}

// A missing notice is a normal answer of null, not an error, so a script can poll this command.
Outcome ui_notice(UiApp& app, const Json&) {
  if (!app.notice) return Outcome(Json(nullptr));
  Json r = Json::object();
  r["text"] = app.notice->text;
  r["kind"] = app.notice->kind == Notice::Kind::Warning ? "warning" : "info";
  // The action goes out as a two-element array, its first and second parts in that order, or as
  // null when the notice has none.
  r["action"] = app.notice->action ? Json::array({app.notice->action->first, app.notice->action->second}) : Json(nullptr);
  return Outcome(std::move(r));
}

// Succeeds with null whether or not a notice was showing, so repeating it does no harm.
Outcome ui_notice_dismiss(UiApp& app, const Json&) {
  app.notice.reset();
  return Outcome(Json(nullptr));
}

Outcome ui_message_dismiss(UiApp& app, const Json&) {
  app.message_box.reset();
  return Outcome(Json(nullptr));
}

// ---- Printing ----

Outcome ui_print_submit(UiApp& app, const Json& params) { return print_workbook(app, params); }

// The discovery service is optional: a host without one passes a null pointer, and the settings
// are applied to app.print all the same. An error text from the printing code becomes this
// command's error unchanged.
Outcome ui_print_settings(UiApp& app, const Json& params) {
  const printing::DiscoveryService* discover = app.host.discover_printers ? &app.host.discover_printers : nullptr;
  auto r = printing::apply_print_settings(app.print, params, discover);
  if (!r) return Outcome(core::Err{std::move(r.error())});
  return Outcome(std::move(*r));
}

// ---- The ribbon, the theme and the interface ----

Outcome ui_ribbon_tab(UiApp& app, const Json& params) {
  app.ui_state.ribbon_tab = text_param(params, "tab").value_or("Home");
  return Outcome(Json(nullptr));
}

// Takes no parameters into account: each call flips the state, so running it twice restores the
// ribbon.
Outcome view_collapse_ribbon(UiApp& app, const Json&) {
  app.ui_state.ribbon_collapsed = !app.ui_state.ribbon_collapsed;
  return Outcome(Json(nullptr));
}

// Toggling starts from what the user sees. While the system theme is followed, s.dark may be
// stale: with s.dark false but effective_dark true, {} must give light, not dark. Either way the
// choice is now explicit, so following the system ends.
Outcome view_dark_mode(UiApp& app, const Json& params) {
  UiState& s = app.ui_state;
  const bool current = s.system_theme ? app.effective_dark : s.dark;
  const bool on = ui_commands_bool_param(params, "on").value_or(!current);
  s.dark = on;
  s.system_theme = false;
  return Outcome(on_result(on));
}

// An absent or unknown mode is an error and changes nothing. Unlike view_dark_mode, this command
// has no toggle.
Outcome view_theme(UiApp& app, const Json& params) {
  UiState& s = app.ui_state;
  const std::optional<std::string> mode = text_param(params, "mode");
  if (mode == "dark") {
    s.dark = true;
    s.system_theme = false;
  } else if (mode == "light") {
    s.dark = false;
    s.system_theme = false;
  } else if (mode == "system") {
    // s.dark keeps its last value here; the flag takes precedence over it, which is why the answer
    // below tests system_theme first.
    s.system_theme = true;
  } else {
    return Outcome(core::Err{std::string("theme mode must be system, light, or dark")});
  }
  Json r = Json::object();
  r["mode"] = s.system_theme ? "system" : s.dark ? "dark" : "light";
  return Outcome(std::move(r));
}

Outcome view_animations(UiApp& app, const Json& params) {
  app.ui_state.animations = ui_commands_bool_param(params, "on").value_or(!app.ui_state.animations);
  return Outcome(on_result(app.ui_state.animations));
}

Outcome options_auto_complete(UiApp& app, const Json& params) {
  app.ui_state.autocomplete = ui_commands_bool_param(params, "on").value_or(!app.ui_state.autocomplete);
  return Outcome(on_result(app.ui_state.autocomplete));
}

// Accepts a finite number or the word "auto" in any letter case. Numbers outside the range are
// clamped, not refused: 250 becomes 200 and 30 becomes 75. Anything else leaves value empty and
// ends in the error, with the stored scale untouched.
Outcome view_interface_scale(UiApp& app, const Json& params) {
  const Json* p = member(params, "percent");
  std::optional<double> value;
  if (p && p->is_number()) {
    const double d = p->get<double>();
    // Rounding comes before clamping, so 74.6 gives 75 and 110.4 gives 110. The result is a whole
    // number from 75 to 200, which the narrowing to 16 bits below relies on.
    if (std::isfinite(d)) value = std::clamp(std::round(d), 75.0, 200.0);
  } else if (p && p->is_string() && core::equals_ascii_nocase(p->get<std::string>(), "auto")) {
    value = 100;
  }
  if (!value) return Outcome(core::Err{std::string("missing `percent` (75\u2013200, or \"auto\")")});
  app.ui_state.interface_scale = std::uint16_t(*value);
  Json r = Json::object();
  r["percent"] = app.ui_state.interface_scale;
  return Outcome(std::move(r));
}

// ---- The interface language ----

Outcome language_set(UiApp& app, const Json& params) {
  return apply_language_command(params.is_object() ? params : Json::object(), app.ui_state.language);
}

// The language is a template argument rather than a parameter, so each instance has the plain
// UiCommandHandler signature and fits in the table without a capture.
template <Language L>
Outcome language_pick(UiApp& app, const Json&) {
  app.ui_state.language = L;
  Json r = Json::object();
  r["language"] = language_code_value(app.ui_state.language);
  return Outcome(std::move(r));
}

constexpr std::string_view ON_OFF = "{on?: bool} (toggles without it) \u2192 {on}";

// Rows: shortcut, id, label, parameter documentation, handler, listed.
// clang-format off
constexpr UiCommandSpec ROWS[] = {
    {std::nullopt, "ui.ribbonTab", "Ribbon Tab", "", ui_ribbon_tab, true, {}},
    {std::nullopt, "view.collapseRibbon", "Collapse Ribbon", "", view_collapse_ribbon, true, "Ctrl+F1"},
    {std::nullopt, "view.darkMode", "Dark Mode", "", view_dark_mode, true, {}},
    {std::nullopt, "view.theme", "Display Theme", "", view_theme, true, {}},
    {std::nullopt, "view.animations", "Animations", ON_OFF, view_animations, true, {}},
    {std::nullopt, "options.autoComplete", "Enable AutoComplete for cell values", ON_OFF, options_auto_complete, true, {}},
    {std::nullopt, "view.interfaceScale", "Interface Size", "{percent: 75\u2013200 | \"auto\"} (100 = auto; clamped)",
     view_interface_scale, true, {}},
    {std::nullopt, "ui.dialog", "Open Dialog", "", ui_dialog, true, {}},
    {std::nullopt, "ui.backstage", "File (Backstage view)",
     "{page?: home|new|open|info|saveAs|print|export|options|close}", ui_backstage, true, {}},
    {std::nullopt, "ui.printSettings", "Print Settings",
     "{printer?: discovered name, copies?: 1..999, duplex?: printerDefault|off|longEdge|shortEdge|null, grayscale?: "
     "bool, refresh?: bool} \u2192 {printer,copies,duplex,grayscale,printers,ready,busy,discovering,status,detail}; {} "
     "inspects without submitting",
     ui_print_settings, true, {}},
    {std::nullopt, "ui.printSubmit", "Submit Print Job",
     "existing file.print sheet/pagination params \u2192 {printing,bytes,pending}; submits without opening a dialog",
     ui_print_submit, true, {}},
    {std::nullopt, "app.language.set", "Interface Language",
     "{language: \"en\"|\"es\"|\"zh\"|\"ja\"|\"ko\"|\"ru\"|\"pt\"|\"de\"|\"cs\"|\"fr\"|\"sr\"} (alias: code)", language_set, true, {}},
    {std::nullopt, "app.language.english", "Interface Language: English", "", language_pick<Language::English>, true, {}},
    {std::nullopt, "app.language.japanese", "Interface Language: Japanese", "", language_pick<Language::Japanese>, true, {}},
    {std::nullopt, "data.clearValidationCircles", "Clear Validation Circles", "", clear_validation_circles, true, {}},
    // Asked by automation and by the notice bar and message box themselves; not listed.
    {std::nullopt, "ui.notice", "Notice", "{} \u2192 {text, kind: info|warning, action: [label, topic] | null} | null",
     ui_notice, false, {}},
    {std::nullopt, "ui.notice.dismiss", "Dismiss Notice", "", ui_notice_dismiss, false, {}},
    {std::nullopt, "ui.message.dismiss", "Dismiss Message", "", ui_message_dismiss, false, {}},
};
// clang-format on

}  // namespace

// The rows are constant data with static lifetime, so the span and the pointers find_ui_command
// gives stay valid for the whole run.
std::span<const UiCommandSpec> ui_command_rows() { return ROWS; }

// Compares ids exactly, including case, in a linear scan; if two rows shared an id, the earlier
// one would win.
const UiCommandSpec* find_ui_command(std::string_view id) {
  for (const UiCommandSpec& row : ROWS)
    if (row.id == id) return &row;
  return nullptr;
}

// Runs file.print in the engine, decodes the PDF from its base64 answer and hands it to the host.
// A host with submit_print gets the job with printer settings and replies later (pending is true);
// otherwise print_bytes takes the bare PDF and pending is false.
Outcome print_workbook(UiApp& app, Json params) {
  constexpr std::string_view SELECT = "Select an available printer in File > Print before submitting.";
  // Printer readiness is asked only of hosts that take a job with settings, and before the engine
  // does the work of building the PDF. The print_bytes path needs no chosen printer.
  if (app.host.submit_print && !printing::print_ready(app.print)) return Outcome(core::Err{std::string(SELECT)});
  if (!params.is_object()) params = Json::object();
  // The print document comes straight from the engine: the request that asked (the Print button,
  // ui.printSubmit, Ctrl+P) is the one recorded.
  Outcome r = engine::run_command_for_ui(app.engine, "file.print", std::move(params));
  // Runs before the result is tested, so effects the engine left for the window are applied even
  // when the command failed.
  apply_ui_effects(app);
  if (!r) return r;
  const Json* text = member(r.value(), "base64");
  if (!text || !text->is_string()) return Outcome(core::Err{std::string("The print command did not produce a PDF.")});
  std::optional<std::string> pdf = core::base64_decode(text->get_ref<const std::string&>());
  if (!pdf) return Outcome(core::Err{std::string("Couldn't decode the generated PDF.")});
  // The size is read now because pdf is moved away on both paths below.
  const std::size_t bytes = pdf->size();
  Json out = Json::object();
  out["printing"] = true;
  out["bytes"] = bytes;
  if (app.host.submit_print) {
    PrintSettings settings;
    settings.printer = app.print.printer;
    settings.copies = app.print.copies;
    settings.grayscale = app.print.grayscale;
    settings.duplex = app.print.duplex;
    if (!printing::begin_print_submission(app.print, app.host.submit_print(std::move(*pdf), std::move(settings))))
      return Outcome(core::Err{std::string("A print job is already being submitted.")});
    // The reply of this job is told even when its text equals the last job's.
    app.print.announced = printing::PrintStatus::Idle;
    app.print.announced_text.clear();
    out["pending"] = true;
    return Outcome(std::move(out));
  }
  // Reached only without submit_print. With neither way to print, the caller gets an error
  // although the PDF was built.
  if (!app.host.print_bytes) return Outcome(core::Err{std::string("Printing is unavailable here; export a PDF instead.")});
  app.host.print_bytes(std::move(*pdf));
  out["pending"] = false;
  return Outcome(std::move(out));
}

// Collects replies about the print job and tells the user of each change once. The announced pair
// in app.print remembers what was last told, so calling this repeatedly does not repeat a message.
void poll_print_status(UiApp& app, platform::Context& ctx) {
  using printing::PrintStatus;
  printing::PrintDialogState& s = app.print;
  // A true answer schedules another frame, since an idle window would otherwise not come back here
  // to pick up a reply.
  if (poll_print_replies(s)) ctx.request_repaint_after(100);
  // Idle clears the memory, so a later job is told even if it ends with the same status and text.
  if (s.status == PrintStatus::Idle) {
    s.announced = PrintStatus::Idle;
    s.announced_text.clear();
    return;
  }
  // Both parts are compared: a second failure with a different text is news, the same failure seen
  // again is not.
  if (s.status == s.announced && s.status_text == s.announced_text) return;
  s.announced = s.status;
  s.announced_text = s.status_text;
  const Language language = app.ui_state.language;
  // Translates the sentence first and fills the placeholder afterwards, since the translation is
  // looked up by the English text with its placeholder in it. "Print failed: {error}" with "no
  // paper" gives "Print failed: no paper"; a translation without the placeholder is used as it is.
  auto filled = [&](std::string_view english, std::string_view key, std::string_view value) {
    std::string text(tr(language, english));
    if (const std::size_t at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
    return text;
  };
  switch (s.status) {
    case PrintStatus::Submitted: {
      // A receipt of only white space counts as none, which selects the sentence without a
      // placeholder.
      const std::string receipt = trim(s.status_text);
      app.toast = Toast{receipt.empty() ? std::string(tr(language, "Print job submitted."))
                                        : filled("Print job submitted: {receipt}", "{receipt}", receipt),
                        app.clock()};
      break;
    }
    case PrintStatus::Failed: show_command_error(app, filled("Print failed: {error}", "{error}", s.status_text)); break;
    case PrintStatus::WorkerStopped:
      show_command_error(app, std::string(tr(language, "Print failed: the printing worker stopped.")));
      break;
    // Other statuses show no message here, but they have been recorded above as announced.
    default: break;
  }
}

}  // namespace quorvel::ui
