// The small dialogs around automation, annotations and links: the workbook's scripts, the action
// journal, how agents drive the window, the pick list, a new comment or note, and the question
// before a link leaves the program.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "engine/catalogue.hpp"
#include "engine/engine_records.hpp"
#include "engine/script_run.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

using widgets::Area;
using widgets::Rect;

constexpr float AUTOMATION_ROW = 22, AUTOMATION_MONO_LINE = 16, AUTOMATION_MONO_PX = 12;
constexpr std::size_t JOURNAL_LINE_LIMIT = 500;

// Gives the control the keyboard in the dialog's first frame, as a form gives it to its first field.
void automation_first_focus(Area& area, platform::Id id) {
  bool& given = area.ctx().memory().get_or<bool>(area.id().with("first_focus"), false);
  if (given) return;
  given = true;
  area.ctx().request_focus(id);
}

platform::FamilyId automation_mono(platform::Context& ctx) {
  return ctx.text().family("mono").value_or(widgets::ui_family(ctx));
}

// [SECTION] Macros

constexpr std::string_view MACROS_INTRO =
    "Automation in this workbook. Ombrisk runs its own scripts; a file's VBA project is preserved but not executed.";
constexpr std::string_view MACROS_NONE = "This workbook has no scripts or macros.";

std::optional<DialogState> build_macros(UiApp& app, const Json&, const DialogPreamble&) {
  DialogState s = new_dialog_state("macros", "Macros", Json::object());
  Outcome r = run_engine_command(app, "view.macros", Json::object());
  if (r) s.list = std::move(r.value());
  return s;
}

// One script's row: its name, and "- VBA project (preserved, not run)" or "- N step(s)".
struct MacroRow {
  std::string name, detail;
  bool vba = false;
};

std::vector<MacroRow> macro_rows(const HeapOptional<Json>& list) {
  std::vector<MacroRow> rows;
  if (!list || !list->is_array()) return rows;
  for (const Json& e : *list) {
    MacroRow row;
    const Json* name = e.is_object() && e.contains("name") ? &e["name"] : nullptr;
    row.name = name && name->is_string() ? name->get<std::string>() : "(unnamed)";
    const Json* kind = e.is_object() && e.contains("kind") ? &e["kind"] : nullptr;
    if (kind && *kind == "vba") {
      row.detail = "- VBA project (preserved, not run)";
      row.vba = true;
    } else {
      const Json* steps = e.is_object() && e.contains("steps") ? &e["steps"] : nullptr;
      const std::uint64_t n = steps && steps->is_number_unsigned() ? steps->get<std::uint64_t>() : 0;
      row.detail = "- " + std::to_string(n) + " step" + (n == 1 ? "" : "s");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

struct MacroRows {
  bool made = false;
  std::vector<MacroRow> rows;
};

// The selected script's name as the script commands take it; none for the VBA project's row (which
// is never run) or an unnamed entry.
std::optional<std::string> chosen_script(const DialogState& state, const MacroRows& laid) {
  if (state.selected >= laid.rows.size() || laid.rows[state.selected].vba) return std::nullopt;
  const Json& entry = (*state.list)[state.selected];
  const Json* name = entry.is_object() && entry.contains("name") ? &entry["name"] : nullptr;
  if (!name || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

// Run, Delete and Record (Stop Recording while a recording runs), then Close. Run closes the dialog
// and hands the script to the Running Script dialog; Record closes it so that the actions to record can be done; a refusal shows
// in the box titled "Macros" and the dialog stays.
void macro_buttons(DialogBody& body, MacroRows& laid) {
  Area& area = body.area;
  UiApp& app = body.app;
  AccessKeys keys(body);
  const std::optional<std::string> script = chosen_script(body.state, laid);
  const bool recording = app.engine.recording_start.has_value();
  const auto refused = [&](const Outcome& r) {
    if (!r) show_error_box(app, body.state.title, r.error());
    return !r;
  };
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (keys.push_button(row, area.id().with("run"), "Run")) {
      if (!script) {
        show_error_box(app, body.state.title, laid.rows.empty() ? "This workbook has no scripts to run."
                                                                : "Choose a script of this workbook to run.");
      } else {
        // The run goes on in the Running Script dialog, a few steps a frame.
        open_dialog(app, "scriptRun", Json{{"script", *script}});
        body.keep = false;
      }
    }
    if (keys.push_button(row, area.id().with("delete"), "Delete")) {
      if (!script) {
        show_error_box(app, body.state.title, "Choose a script of this workbook to delete.");
      } else if (Outcome r = execute_command(app, "automate.deleteScript", Json{{"name", *script}}); !refused(r)) {
        Outcome listed = run_engine_command(app, "view.macros", Json::object());
        if (listed) body.state.list = std::move(listed.value());
        else body.state.list.reset();
        laid.made = false;
      }
    }
    if (keys.push_button(row, area.id().with("record"), recording ? "Stop Recording" : "Record")) {
      Outcome r = execute_command(app, "automate.recordActions", recording ? Json{{"stop", true}} : Json::object());
      if (!refused(r)) {
        const Json& v = r.value();
        if (v.is_object() && v.contains("saved") && v["saved"].is_string())
          app.toast = Toast{"Recorded script " + v["saved"].get<std::string>(), app.clock()};
        else if (!recording)
          app.toast = Toast{"Recording: Macros \xE2\x80\xBA Stop Recording saves the actions as a script", app.clock()};
        body.keep = false;
      }
    }
    if (keys.push_button(row, area.id().with("close"), " Close ")) body.keep = false;
  });
}

void draw_macros(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  widgets::wrapped_label(area, MACROS_INTRO);
  area.space(6);
  // The rows are made once, and again after a deletion.
  MacroRows& laid = ctx.memory().get_or<MacroRows>(area.id().with("macro_rows"), {});
  if (!laid.made) {
    laid.rows = macro_rows(body.state.list);
    laid.made = true;
  }
  if (laid.rows.empty()) {
    widgets::wrapped_label(area, MACROS_NONE, widgets::LABEL_PX, true);
  } else {
    const theme::ThemeColors c = theme::theme_colors(ctx);
    const platform::FamilyId plain = widgets::ui_family(ctx);
    if (body.state.selected >= laid.rows.size()) body.state.selected = 0;
    widgets::scroll_rows(area, area.id().with("macros"), area.rect().width(), 300, laid.rows.size(), AUTOMATION_ROW,
                         [&](Area& list, std::size_t i, Rect row) {
                           const MacroRow& m = laid.rows[i];
                           const float name_width = std::min(row.width() * 0.6f,
                               widgets::text_size(ctx, m.name, widgets::ui_family(ctx, true), widgets::LABEL_PX).x + 12);
                           Area cell = list.child(Rect{row.min, {row.min.x + name_width, row.max.y}}, widgets::Flow::TopDown);
                           if (widgets::selectable(cell, list.id().with("macro").with(i), m.name, i == body.state.selected,
                                                   {name_width, row.height()}))
                             body.state.selected = i;
                           list.painter().text({row.min.x + name_width + 6, row.center().y}, platform::Anchor::LeftCenter,
                                               m.detail, plain, widgets::LABEL_PX, c.text_muted);
                         });
  }
  area.space(6);
  macro_buttons(body, laid);
}

// [SECTION] Running Script

}  // namespace

// A script run that the Running Script dialog drives a few steps a frame: as many as take about
// SCRIPT_FRAME_MS, so that the window goes on answering, shows "Step n of N", and Escape or Cancel stop
// the run after the step that runs. The steps run stay; one undo takes the whole run back.
struct ScriptRunWork {
  engine::SteppedScriptRun run;
  std::size_t chunk = 1;
};

namespace {

constexpr double SCRIPT_FRAME_MS = 12;
constexpr std::size_t SCRIPT_CHUNK_LIMIT = 4096;

// Opened without a script of the active workbook to run (by name alone), the dialog says so.
std::optional<DialogState> build_script_run(UiApp& app, const Json& args, const DialogPreamble&) {
  DialogState s = new_dialog_state("scriptRun", "Running Script", Json::object());
  const Json name = dialog_arg(args, "script");
  if (!name.is_string()) return s;
  if (std::optional<engine::SteppedScriptRun> run = engine::start_stepped_script_run(app.engine, name.get<std::string>()))
    s.script_run = std::make_shared<ScriptRunWork>(ScriptRunWork{std::move(*run)});
  return s;
}

std::string script_step_text(const engine::SteppedScriptRun& run) {
  if (run.total == 0) return "Starting\xE2\x80\xA6";
  return "Step " + std::to_string(run.next) + " of " + std::to_string(run.total);
}

void draw_script_run(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  UiApp& app = body.app;
  if (!body.state.script_run) {
    widgets::wrapped_label(area, "No script is running.");
    area.space(6);
    AccessKeys keys(body);
    widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
      if (keys.push_button(row, area.id().with("close"), " Close ")) body.keep = false;
    });
    return;
  }
  ScriptRunWork& work = *body.state.script_run;
  widgets::wrapped_label(area, "Running the script \"" + work.run.name + "\"\xE2\x80\xA6");
  area.space(6);
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const Rect bar = area.allocate({area.rect().width(), 8});
  const float done = work.run.total == 0 ? 0.0f : float(work.run.next) / float(work.run.total);
  area.painter().rect_filled(bar, c.hover_bg, platform::CornerRadii::same(3));
  area.painter().rect_filled(Rect{bar.min, {bar.min.x + bar.width() * done, bar.max.y}}, c.accent, platform::CornerRadii::same(3));
  area.space(4);
  const std::string step = script_step_text(work.run);
  widgets::wrapped_label(area, step, widgets::LABEL_PX, true);
  ctx.accessible(area.next_id(), "progress", step, false, bar);
  area.space(6);
  AccessKeys keys(body);
  bool cancelled = false;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    cancelled = keys.push_button(row, area.id().with("cancel"), " Cancel ");
  });
  // Escape stops the run as Cancel does, before another step: the host closes the dialog after this.
  const platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size() && !cancelled; ++i)
    cancelled = in[i].kind == platform::EventKind::Key && in[i].pressed && in[i].key == platform::Key::Escape;
  if (cancelled) {
    if (work.run.total != 0)
      app.toast = Toast{"The script was stopped after step " + std::to_string(work.run.next) + " of " +
                            std::to_string(work.run.total) + ".",
                        app.clock()};
    body.keep = false;
    return;
  }
  if (app.record_commands)
    app.sent_commands.emplace_back("automate.runScript",
                                   Json{{"name", work.run.name}, {"from", work.run.next}, {"count", work.chunk}});
  const auto start = std::chrono::steady_clock::now();
  engine::CommandResult r = engine::run_script_steps(app.engine, work.run, work.chunk);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  apply_ui_effects(app);
  if (!r.ok()) {
    show_error_box(app, "Macros", r.error().text());
    body.keep = false;
    return;
  }
  if (work.run.finished) {
    body.keep = false;
    return;
  }
  // As many steps as fit in a frame's time: more while they are quick, fewer once one frame's took long.
  if (ms < SCRIPT_FRAME_MS / 2) work.chunk = std::min(work.chunk * 2, SCRIPT_CHUNK_LIMIT);
  else if (ms > SCRIPT_FRAME_MS * 2) work.chunk = std::max<std::size_t>(work.chunk / 2, 1);
  ctx.request_repaint();
}

// [SECTION] Action Journal

// The journal's lines, newest first, made again only when the log's length or storage changed.
struct JournalLines {
  std::size_t length = SIZE_MAX;
  const void* storage = nullptr;
  std::vector<std::string> lines;
};

void journal_lines(const engine::Engine& engine, JournalLines& out) {
  const std::vector<engine::CommandRequest>& log = engine.action_log;
  if (out.length == log.size() && out.storage == log.data()) return;
  out.length = log.size();
  out.storage = log.data();
  const std::size_t n = std::min(log.size(), JOURNAL_LINE_LIMIT);
  out.lines.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const engine::CommandRequest& r = log[log.size() - 1 - i];
    out.lines[i] = r.command + " " + r.params.dump();
  }
}

void draw_journal(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  JournalLines& laid = ctx.memory().get_or<JournalLines>(area.id().with("journal_lines"), {});
  journal_lines(body.app.engine, laid);
  const platform::FamilyId mono = automation_mono(ctx);
  const platform::Color colour = theme::theme_colors(ctx).text;
  widgets::scroll_rows(area, area.id().with("journal"), area.rect().width(), 360, laid.lines.size(), AUTOMATION_MONO_LINE,
                       [&](Area& list, std::size_t i, Rect row) {
                         list.painter().with_clip(row).text({row.min.x + 2, row.center().y}, platform::Anchor::LeftCenter,
                                                            laid.lines[i], mono, AUTOMATION_MONO_PX, colour);
                         ctx.accessible(list.id().with("line").with(i), "label", laid.lines[i], false, row);
                       });
}

// [SECTION] Agent Control

// This build takes no outside listener or bridge: the dialog says so, counts the commands and
// leads to the search that finds them.
constexpr std::string_view AGENTS_REFUSED = "Automation listeners are disabled in Ombrisk Dozev.";

struct AgentsText {
  std::size_t count = SIZE_MAX;
  std::string text;
};

void draw_agents(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  widgets::wrapped_label(area, AGENTS_REFUSED);
  area.space(4);
  AgentsText& count = ctx.memory().get_or<AgentsText>(area.id().with("agents_count"), {});
  const std::size_t n = engine::command_registry().size();
  if (count.count != n) {
    count.count = n;
    count.text = std::to_string(n) + " engine commands are available.";
  }
  widgets::wrapped_label(area, count.text);
  area.space(8);
  automation_first_focus(area, area.id().with("search"));
  if (widgets::push_button(area, area.id().with("search"), widgets::tr(area.ctx(), " Search Commands ")).clicked)
    open_dialog(body.app, "commandSearch", Json::object());
}

// [SECTION] Pick From List

// The texts above the active cell, remade only when the workbook, its sheet or the active cell changed.
struct PickTexts {
  bool made = false;
  std::uint64_t book = 0, version = 0;
  const void* model = nullptr;
  std::size_t sheet = SIZE_MAX;
  core::CellRef cell;
  std::vector<std::string> texts;
};

void pick_texts(const UiApp& app, PickTexts& out) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::uint64_t id = book ? book->id : 0, version = book ? book->history_version : 0;
  const void* model = book ? book->model.get() : nullptr;
  const std::size_t sheet = book ? book->model->active_sheet : SIZE_MAX;
  const core::CellRef cell = book ? book->active_cell : core::CellRef{};
  if (out.made && out.book == id && out.version == version && out.model == model && out.sheet == sheet && out.cell == cell)
    return;
  out = PickTexts{true, id, version, model, sheet, cell, pick_list_values(app).value_or(std::vector<std::string>{})};
}

// What a chosen text is entered as: a text the column holds goes in as a text (an apostrophe in
// front, so that "=1+1" or "001" stays as written); a number, truth value or error as its text.
std::string pick_input(const UiApp& app, const std::string& text) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || book->model->active_sheet >= book->model->sheets.size()) return text;
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  bool as_text = false;
  for (std::uint32_t row = book->active_cell.row; row > 0; --row) {
    const core::Value v = model::value_at(sheet, row - 1, book->active_cell.col);
    if (v.is_empty()) break;
    if (v.is_text() && core::value_to_text(v).value_or(std::string()) == text) as_text = true;
  }
  return as_text ? "'" + text : text;
}

void draw_pick_list(DialogBody& body) {
  Area& area = body.area;
  PickTexts& laid = area.ctx().memory().get_or<PickTexts>(area.id().with("pick_texts"), {});
  pick_texts(body.app, laid);
  if (!laid.texts.empty()) automation_first_focus(area, area.id().with("pick").with(std::size_t(0)));
  for (std::size_t i = 0; i < laid.texts.size(); ++i) {
    if (!widgets::push_button(area, area.id().with("pick").with(i), laid.texts[i]).clicked) continue;
    const std::string input = pick_input(body.app, laid.texts[i]);
    body.keep = false;
    invoke_command(body.app, "cell.set", Json{{"input", input}});
    return;
  }
}

// [SECTION] New Comment and New Note

// The text of the comment or note on the active cell of the active window; empty without one.
std::string active_comment_text(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || book->model->active_sheet >= book->model->sheets.size()) return {};
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const auto it = sheet.comments.find(book->active_cell);
  return it == sheet.comments.end() ? std::string() : it->second.text;
}

// A threaded comment unless `threaded` is the boolean false, which makes a note.
std::optional<DialogState> build_comment(UiApp& app, const Json& args, const DialogPreamble&) {
  const bool note = dialog_arg(args, "threaded") == false;
  Json values{{"text", active_comment_text(app)}};
  if (note) return new_form_dialog_state("note", "New Note", "review.newNote", {FormField::text("text", "Note:")}, values);
  return new_form_dialog_state("comment", "New Comment", "review.newComment",
                               {FormField::text("text", "Start a conversation:")}, values);
}

// [SECTION] Open Hyperlink

constexpr std::string_view OPEN_LINK_WARNING =
    "This workbook asks to open the address below. Links can lead to harmful sites or start other programs: open it "
    "only if you trust the workbook.";

std::optional<DialogState> build_open_link(UiApp&, const Json& args, const DialogPreamble&) {
  const Json url = dialog_arg(args, "url");
  const std::string address = url.is_string() ? url.get<std::string>() : std::string();
  return new_form_dialog_state("openLink", "Open Hyperlink", "link.open",
                               {FormField::note(std::string(OPEN_LINK_WARNING) + "\n\n" + address)}, Json{{"url", address}});
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> automation_dialogs() {
  return {
      {"macros", "Macros", nullptr, build_macros, draw_macros, {}, {.width = 520}},
      {"scriptRun", "Running Script", nullptr, build_script_run, draw_script_run, {}, {.width = 380}},
      {"journal", "Action Journal", nullptr, nullptr, draw_journal, {}, {.width = 520}},
      {"agents", "Agent Control", nullptr, nullptr, draw_agents, {}, {.width = 520}},
      {"pickList", "Pick From List", nullptr, nullptr, draw_pick_list, {}},
      {"comment", "New Comment", nullptr, build_comment, nullptr, "review.newComment"},
      {"openLink", "Open Hyperlink", nullptr, build_open_link, nullptr, "link.open"},
  };
}

}  // namespace quorvel::ui
