/*
 * Turns raw keyboard events into key-tip sequences and runs what a finished sequence names. Once
 * per step run_keytip_step asks keytips_idle whether the keys may be taken, lets
 * handle_keytip_keys update the KeyTipState and consume events, and then carries out the returned
 * actions. The state lives across steps: an absent sequence means the mode is off, an empty one
 * means it is on with no key typed yet. Parsing is kept apart from execution, so the parser
 * touches only the state and the input queue.
 */
#include "ui/ribbon/keytip_input.hpp"

#include <algorithm>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "model/workbook.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::ribbon {

namespace {

using platform::EventKind;
using platform::InputEvent;
using platform::Key;

// Positions of the modifier keys themselves (USB HID usages, as the key events carry them).
constexpr std::uint32_t LEFT_CTRL = 224, LEFT_SHIFT = 225, LEFT_ALT = 226, LEFT_GUI = 227, RIGHT_CTRL = 228,
                        RIGHT_SHIFT = 229, RIGHT_ALT = 230, RIGHT_GUI = 231;

bool is_left_alt(const InputEvent& e) { return e.key == Key::Unknown && e.scancode == LEFT_ALT; }
bool is_shift_key(const InputEvent& e) {
  return e.key == Key::Unknown && (e.scancode == LEFT_SHIFT || e.scancode == RIGHT_SHIFT);
}
// Shift is left out on purpose, since it passes through without ending the mode. A left Alt gets
// this far only with Ctrl, Command or Shift down; the lone one is handled earlier.
bool is_ctrl_alt_or_windows_key(const InputEvent& e) {
  if (e.key != Key::Unknown) return false;
  switch (e.scancode) {
    case LEFT_CTRL: case RIGHT_CTRL: case LEFT_ALT: case RIGHT_ALT: case LEFT_GUI: case RIGHT_GUI: return true;
    default: return false;
  }
}

// Whether the active sheet is protected: the sheet-protection key tip then lifts the protection,
// as the button it belongs to does.
bool keytip_sheet_protected(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  // No book, no model or an active index past the last sheet counts as unprotected, so the target
  // stays "protectSheet".
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return false;
  return book->model->sheets[book->model->active_sheet]->protection.has_value();
}

// The key's one-character name ("A" to "Z", "0" to "9"), else 0.
char key_char(Key k) {
  // Relies on the letters and the digits each being consecutive in Key. The 0 returned for other
  // keys is what callers test for "not a key-tip character".
  if (k >= Key::A && k <= Key::Z) return char('A' + (int(k) - int(Key::A)));
  if (k >= Key::Num0 && k <= Key::Num9) return char('0' + (int(k) - int(Key::Num0)));
  return 0;
}

// A key's identity for held_keys: the position when known, else the logical key.
std::uint32_t key_identity(const InputEvent& e) {
  // The 0x10000 offset keeps logical keys apart from scancodes below it, so the two kinds can
  // share one list.
  return e.scancode != 0 ? e.scancode : 0x10000u + std::uint32_t(e.key);
}

bool held(const KeyTipState& s, std::uint32_t k) {
  return std::find(s.held_keys.begin(), s.held_keys.end(), k) != s.held_keys.end();
}
void hold(KeyTipState& s, std::uint32_t k) {
  if (!held(s, k)) s.held_keys.push_back(k);
}

bool resets_keytips(EventKind kind, const InputEvent& e) {
  switch (kind) {
    case EventKind::Copy: case EventKind::Cut: case EventKind::Paste: return true;
    // Only a press ends the mode; the button's release is ignored.
    case EventKind::PointerButton: return e.pressed;
    case EventKind::FocusChanged: return !e.pressed;
    case EventKind::Touch: case EventKind::Zoom: return true;
    default: return false;
  }
}

// The sequence plus one key, in a small buffer (sequences are at most five keys).
struct Candidate {
  char text[8] = {};
  std::uint8_t size = 0;
  std::string_view view() const { return {text, size}; }
};
Candidate extend(const std::optional<std::string>& sequence, char c) {
  Candidate out;
  const std::string_view s = sequence ? std::string_view(*sequence) : std::string_view();
  // Capping the copy at 6 keeps the new character inside text[8]. An absent sequence counts as
  // empty: nothing plus 'N' gives "N", and "N" plus 'S' gives "NS" with size 2.
  const std::size_t n = std::min<std::size_t>(s.size(), 6);
  std::copy_n(s.data(), n, out.text);
  out.text[n] = c;
  out.size = std::uint8_t(n + 1);
  return out;
}

}  // namespace

// Forgetting held_keys also means that later releases of those keys are no longer consumed here.
void reset_keytips(KeyTipState& state) {
  state.sequence.reset();
  state.alt_alone = false;
  state.alt_down = false;
  state.held_keys.clear();
}

void toggle_keytips(KeyTipState& state) {
  if (state.sequence) state.sequence.reset();
  else state.sequence.emplace();
  state.alt_alone = false;
}

// Ends the mode before queuing the action. Tab and Submenu rows are handled by the caller; a kind
// outside the switch ends the mode and queues nothing.
void finish_keytip(KeyTipState& state, const KeyTipEntry& row, std::vector<KeyTipAction>& actions) {
  state.sequence.reset();
  KeyTipActionKind kind = KeyTipActionKind::Command;
  switch (row.kind) {
    case KeyTipKind::Command: kind = KeyTipActionKind::Command; break;
    case KeyTipKind::Dialog: kind = KeyTipActionKind::Dialog; break;
    case KeyTipKind::Unavailable: kind = KeyTipActionKind::CommandIfPresent; break;
    case KeyTipKind::Activate: kind = KeyTipActionKind::Menu; break;
    default: return;
  }
  actions.push_back(KeyTipAction{kind, row.target, row.param_key, row.param_value});
}

// Keeps the surviving events in their order. The indices in consumed refer to events and may be
// unsorted or repeated.
std::vector<platform::InputEvent> drop_consumed_events(std::span<const platform::InputEvent> events,
                                                       std::span<const std::size_t> consumed) {
  std::vector<platform::InputEvent> out;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (std::find(consumed.begin(), consumed.end(), i) == consumed.end()) out.push_back(events[i]);
  return out;
}

std::vector<KeyTipAction> handle_keytip_keys(KeyTipState& state, platform::Context& ctx, bool idle) {
  return handle_keytip_keys(state, ctx, idle, keytips::keytip_table());
}

std::vector<KeyTipAction> handle_keytip_keys(KeyTipState& state, platform::Context& ctx, bool idle,
                                             std::span<const KeyTipEntry> table) {
  auto keytip_lookup = [table](std::string_view keys) { return keytips::keytip_lookup(table, keys); };
  auto keytip_prefix_exists = [table](std::string_view keys) { return keytips::find_longer_keytip(table, keys).has_value(); };
  std::vector<KeyTipAction> actions;
  platform::InputQueue& input = ctx.input();
  // Runs even when the queue is empty, so losing idleness ends the mode at once and drops a
  // half-finished Alt press.
  if (!idle || !input.has_focus()) {
    reset_keytips(state);
    return actions;
  }
  const std::size_t n = input.size();
  if (n == 0) return actions;
  // A typed letter arrives twice, as a key and as text: a text event beside a letter key (or one
  // pressed with Alt) belongs to that key, and goes where the key goes. Input-method events between
  // them are looked past.
  auto paired_key = [&](std::size_t text_at, std::size_t key_at) {
    const InputEvent& k = input[key_at];
    return k.kind == EventKind::Key && k.pressed && (key_char(k.key) != 0 || k.modifiers.alt) && text_at != key_at;
  };
  auto neighbour = [&](std::size_t at, int step) -> std::optional<std::size_t> {
    // Signed, so that stepping back from index 0 gives -1 and ends the search instead of wrapping.
    std::ptrdiff_t i = std::ptrdiff_t(at) + step;
    while (i >= 0 && std::size_t(i) < n && input[std::size_t(i)].kind == EventKind::Preedit) i += step;
    if (i < 0 || std::size_t(i) >= n) return std::nullopt;
    return std::size_t(i);
  };
  auto take = [&](std::size_t i) {
    input.consume(i);
    // The text this key typed goes with it.
    for (int step : {1, -1}) {
      const std::optional<std::size_t> t = neighbour(i, step);
      if (t && input[*t].kind == EventKind::Text && paired_key(*t, i)) input.consume(*t);
    }
  };

  for (std::size_t i = 0; i < n; ++i) {
    // An earlier key may already have consumed its text event through take.
    if (input.taken(i)) continue;
    const InputEvent& e = input[i];
    if (resets_keytips(e.kind, e)) {
      reset_keytips(state);
      continue;
    }
    if (e.kind == EventKind::Text) {
      // While the mode is on, text is swallowed even with no key beside it, so nothing typed
      // reaches a cell.
      if (state.sequence) input.consume(i);
      continue;
    }
    if (e.kind != EventKind::Key) continue;
    const platform::Modifiers m = e.modifiers;
    const bool ctrl = m.ctrl || m.command || m.mac_cmd;
    // A lone left Alt: its release toggles the mode.
    if (is_left_alt(e) && !ctrl && !m.shift) {
      if (e.pressed) {
        state.alt_down = true;
        // Auto-repeat must not set this again: after Alt plus another key has cleared it, a
        // repeating Alt would otherwise toggle the mode on release.
        if (!e.repeat) state.alt_alone = true;
        take(i);
      } else {
        state.alt_down = false;
        if (state.alt_alone) {
          toggle_keytips(state);
          state.alt_alone = false;
          take(i);
        }
      }
      continue;
    }
    state.alt_alone = false;
    const std::uint32_t id = key_identity(e);
    const char c = key_char(e.key);
    bool valid_chord = false;
    // Alt held with a letter works as a sequence key if the result is a row or the start of one.
    // With the mode off, the press starts an empty sequence here and the code below adds the
    // letter, so Alt+N ends with "N".
    if (state.alt_down && m.alt && !ctrl && !m.shift && c != 0) {
      const Candidate chord = extend(state.sequence, c);
      valid_chord = keytip_lookup(chord.view()) != nullptr || keytip_prefix_exists(chord.view());
      if (valid_chord && e.pressed && !state.sequence) state.sequence.emplace();
    }
    if (ctrl || is_ctrl_alt_or_windows_key(e)) {
      reset_keytips(state);
      continue;
    }
    // The release of a key taken earlier is let through although Alt is down and the chord no
    // longer matches; after "N" its release would be looked up as "NN". It must reach the
    // held_keys step below.
    if (m.alt && !valid_chord && !(!e.pressed && held(state, id))) {
      reset_keytips(state);
      continue;
    }
    if (!e.pressed) {
      // A release is consumed only if its press was, so other code does not see half of a key
      // stroke.
      if (held(state, id)) {
        std::erase(state.held_keys, id);
        take(i);
      }
      continue;
    }
    // The held test matters once a sequence has finished: the last key, still down, would
    // otherwise repeat into the grid.
    if (e.repeat && (state.sequence || held(state, id))) {
      take(i);
      continue;
    }
    if (e.key == Key::F10 && !m.alt && !m.shift) {
      toggle_keytips(state);
      take(i);
      hold(state, id);
      continue;
    }
    if (is_shift_key(e) || !state.sequence) continue;
    // Steps back one key at a time: "NS" becomes "N", then empty, and the next Escape leaves the
    // mode.
    if (e.key == Key::Escape) {
      if (state.sequence->empty()) state.sequence.reset();
      else state.sequence->pop_back();
    } else if (c != 0) {
      const Candidate candidate = extend(state.sequence, c);
      // An exact row wins over longer ones, so a command row ends the sequence even if other rows
      // begin with its keys. With neither a row nor a longer match, the key is swallowed and the
      // sequence stays as it was.
      const KeyTipEntry* row = keytip_lookup(candidate.view());
      if (!row) {
        if (keytip_prefix_exists(candidate.view())) state.sequence->assign(candidate.view());
      } else if (row->kind == KeyTipKind::Tab) {
        // The tab is switched at once, while the sequence stays open if longer rows follow it.
        actions.push_back(KeyTipAction{KeyTipActionKind::RibbonTab, row->target});
        if (keytip_prefix_exists(candidate.view())) state.sequence->assign(candidate.view());
        else state.sequence.reset();
      } else if (row->kind == KeyTipKind::Submenu) {
        state.sequence->assign(candidate.view());
      } else {
        finish_keytip(state, *row, actions);
      }
    }
    // Reached by keys without a character too, such as arrows, so they do not move the grid while
    // the mode is on.
    take(i);
    hold(state, id);
  }
  return actions;
}

bool keytips_idle(const UiApp& app, const platform::Context& ctx) {
  if (app.cell_editor || app.dialog || app.message_box || app.name_box_input || app.sheet_tab_rename ||
      app.text_box_edit)
    return false;
  // The grid keeps the focus while nothing else holds it; any other focused control takes the keys.
  if (const std::optional<platform::Id> focused = ctx.focused(); focused && *focused != UiApp::grid_focus_id()) return false;
  if (!std::holds_alternative<std::monostate>(app.grid_drag) || app.pointer_selecting) return false;
  // An open popup blocks the keys only while the mode is off; a running sequence goes on over it.
  if (!app.keytips.sequence && ctx.any_popup_open()) return false;
  return true;
}

void run_keytip_step(UiApp& app, platform::Context& ctx) {
  const bool was_on = app.keytips.sequence.has_value();
  // Copied before the handler changes the sequence, to detect a change and to tell arriving at
  // FILE_KEYS from stepping back to it with Escape.
  const std::string before = was_on ? *app.keytips.sequence : std::string();
  const std::vector<KeyTipAction> actions = handle_keytip_keys(app.keytips, ctx, keytips_idle(app, ctx));
  if (was_on && (!app.keytips.sequence || *app.keytips.sequence != before)) {
    ctx.close_popups();
    ctx.request_repaint();
  } else if (!was_on && app.keytips.sequence) {
    ctx.request_repaint();
  }
  // F, the File button's letter, opens the File view with its own key tips on: the next letter
  // picks one of its pages or controls.
  if (app.keytips.sequence && *app.keytips.sequence == FILE_KEYS && !before.starts_with(FILE_KEYS)) {
    open_backstage(app, 0);
    if (app.backstage) app.keytips.sequence.emplace();  // else its rows (FA Save As ...) run as commands
    ctx.request_repaint();
  }
  for (const KeyTipAction& a : actions) {
    switch (a.kind) {
      case KeyTipActionKind::RibbonTab: {
        Json p = Json::object();
        p["tab"] = std::string(a.target);
        invoke_command(app, "ui.ribbonTab", std::move(p));
        app.ui_state.ribbon_collapsed = false;
        break;
      }
      case KeyTipActionKind::Command: {
        // A row of a menu runs as its menu row would, with the row's parameter.
        Json p = Json::object();
        // A row without a parameter sends an empty object.
        if (!a.param_key.empty()) p[std::string(a.param_key)] = std::string(a.param_value);
        run_target(app, a.target, p);
        break;
      }
      case KeyTipActionKind::Dialog: {
        // On a protected sheet the target becomes "dialog:unprotectSheet"; other dialog names pass
        // unchanged.
        const std::string_view name = a.target == "protectSheet" && keytip_sheet_protected(app) ? "unprotectSheet" : a.target;
        run_target(app, std::string("dialog:").append(name));
        break;
      }
      case KeyTipActionKind::CommandIfPresent:
        // A target that the catalogue does not know is skipped silently.
        if (engine::find_command(a.target)) run_target(app, a.target);
        break;
      case KeyTipActionKind::Menu:
        // Nothing opens here; the name is left for the ribbon to pick up. There is one slot, so a
        // second Menu action in the same step replaces the first.
        app.ui_state.ribbon_request = std::string(a.target);
        break;
    }
    ctx.request_repaint();
  }
}

}  // namespace quorvel::ui::ribbon
