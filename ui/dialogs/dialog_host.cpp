// The dialog host: the name's row opens the dialog, the modal window draws it, and OK sends its
// command; what differs from dialog to dialog is its row's (`DialogSteps`), never decided here.

#include "ui/dialogs/dialog_host.hpp"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/password_work.hpp"
#include "ui/error_display.hpp"
#include "ui/language.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/floating_window.hpp"

namespace quorvel::ui {

namespace {

// Ctrl+Tab shows the next page, Ctrl+Shift+Tab the one before; whether the page changed.
bool switch_dialog_page(platform::Context& ctx, DialogState& state, std::span<const std::string_view> pages) {
  if (pages.empty()) return false;
  platform::Modifiers next, back;
  next.ctrl = back.ctrl = back.shift = true;
  const int step = ctx.input().consume_key(platform::Key::Tab, next) ? 1 : ctx.input().consume_key(platform::Key::Tab, back) ? -1 : 0;
  if (step == 0) return false;
  const std::size_t n = pages.size();
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (pages[i] == state.tab) at = i;
  state.tab = std::string(pages[std::size_t(int(at) + int(n) + step) % n]);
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
  const DialogRow* row = find_dialog(name);
  return row ? row->steps.width : DialogSteps{}.width;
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
  Json params = state.values.to_json();
  if (const DialogRow* row = find_dialog(state.name); row && row->steps.params) row->steps.params(params);
  return params;
}

core::Result<Json, std::string> run_dialog_command(UiApp& app, DialogState& state) {
  Json params = dialog_ok_params(state);
  // A password key worked out for this OK stays lent for its command only.
  const std::shared_ptr<PasswordWork> work = std::move(state.password_work);
  Outcome r = execute_command(app, *state.command, std::move(params));
  if (r) return r;
  const std::string& error = r.error();
  if (const DialogRow* row = find_dialog(state.name); row && row->steps.refused && row->steps.refused(state, error)) return r;
  if (show_if_unknown_command(app, error)) return r;
  app.message_box = MessageBox{state.title, form_refusal_text(state.fields, error)};
  return r;
}

void after_dialog_command(UiApp& app, const DialogState& state, const Json& result) {
  if (const DialogRow* row = find_dialog(state.name); row && row->steps.after_ok) row->steps.after_ok(app, state, result);
}

void show_dialog(UiApp& app, platform::Context& ctx) {
  if (!app.dialog) return;
  // The state is the frame's while it is drawn; a dialog opened meanwhile lands in the empty slot.
  // The state's own heap box is taken out and put back, so a frame of an open dialog makes none.
  HeapOptional<DialogState> held = std::move(app.dialog);
  DialogState& state = *held;
  bool ok = false, keep = true;

  // A message box over the dialog has the keyboard: the dialog's field lets it go (the box hands it
  // back when it is answered).
  const bool boxed = app.message_box.has_value();
  if (boxed)
    if (const std::optional<platform::Id> f = ctx.focused()) ctx.surrender_focus(*f);

  // What was typed after an Enter or Escape of this frame is read after what that key did (the
  // dialog closed, the grid's again): in the next frame.
  if (!boxed) {
    const platform::InputQueue& in = ctx.input();
    for (std::size_t i = 0; i < in.size(); ++i) {
      const platform::InputEvent& e = in[i];
      if (in.taken(i) || e.kind != platform::EventKind::Key || !e.pressed) continue;
      if (e.key != platform::Key::Enter && e.key != platform::Key::Escape) continue;
      ctx.hold_input_from(i + 1);
      break;
    }
  }

  const DialogRow* row = find_dialog(state.name);
  static const DialogSteps PLAIN;
  const DialogSteps& steps = row ? row->steps : PLAIN;
  if (steps.keys && !boxed) steps.keys(ctx, state);
  const bool paged = !boxed && switch_dialog_page(ctx, state, steps.pages);
  const ViewRow* stand_in = installed_body(app, state.name);
  const float width = steps.width;
  const platform::Id id = window_id(state.name);
  widgets::FloatingWindowOptions options;
  options.width = width;
  options.height = steps.height;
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
    if (keep) app.dialog = std::move(held);
    else if (state.parent) app.dialog = std::move(*state.parent);
  } else if (keep && steps.stays_behind) {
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
