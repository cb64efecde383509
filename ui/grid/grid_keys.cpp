#include "ui/grid/grid_keys.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/copy_mark.hpp"
#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "ui/clipboard_bridge.hpp"
#include "ui/grid/grid_objects.hpp"
#include "ui/grid/grid_pointer.hpp"
#include "ui/grid/selection_moves.hpp"
#include "ui/keymap/keymap.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::grid {

namespace {

using platform::EventKind;
using platform::InputEvent;
using platform::Key;

// The three text editors, whose focus the grid takes back once they have closed.
bool is_editor_id(platform::Id id) {
  static const platform::Id ids[] = {platform::Id::fixed("quorvel.cell_editor"), platform::Id::fixed("quorvel.formula_bar"),
                                     platform::Id::fixed("quorvel.text_box_editor")};
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// A key press of this frame that is a shortcut: its character is not typed. Copy, cut and paste
// events stand for their Ctrl chords.
bool shortcut_in_frame(const platform::InputQueue& input) {
  for (const InputEvent& e : input.events()) {
    const bool clipboard = e.kind == EventKind::Copy || e.kind == EventKind::Cut || e.kind == EventKind::Paste;
    if (clipboard && !e.modifiers.alt) return true;
    if (e.kind != EventKind::Key || !e.pressed || e.modifiers.alt) continue;
    if (e.modifiers.ctrl || e.modifiers.command || (e.key == Key::Space && e.modifiers.shift)) return true;
  }
  return false;
}

void set_active(UiApp& app, core::CellRef cell) {
  Json p = Json::object();
  p["cell"] = core::cell_ref_to_a1(cell);
  (void)engine::run_command_for_ui(app.engine, "selection.set", std::move(p));
  app.reveal_active_cell = true;
  app.reveal_extend = false;
}

// Escape ends a marked copy or cut; a copy whose mark an edit ended stays for Ctrl+V.
void clear_marquee(UiApp& app) {
  if (!engine::copy_marked(app.engine)) return;
  (void)engine::run_command_for_ui(app.engine, "edit.clearClipboard", Json::object());
  app.engine.clipboard.reset();
}

bool single_cell_selected(const engine::OpenWorkbook& book) {
  return book.selection.size() == 1 && book.selection.front().start == book.selection.front().end;
}

// The grid's own key actions; a Ctrl chord without one goes to the grid shortcuts.
void grid_key(UiApp& app, const InputEvent& e, const GridLayout& layout, const model::Sheet& sheet) {
  const platform::Modifiers m = e.modifiers;
  const bool command = m.command || m.ctrl;
  const bool shift = m.shift;
  const std::int64_t lr = sheet.right_to_left ? -1 : 1;
  engine::OpenWorkbook* book = app.engine.active_book();
  switch (e.key) {
    case Key::ArrowDown: move_selection(shift, command, app, 1, 0); return;
    case Key::ArrowUp: move_selection(shift, command, app, -1, 0); return;
    case Key::ArrowLeft: move_selection(shift, command, app, 0, -lr); return;
    case Key::ArrowRight: move_selection(shift, command, app, 0, lr); return;
    case Key::Escape: clear_marquee(app); return;
    case Key::Tab: ui::move_after_entry(app, 0, shift ? -1 : 1); return;
    case Key::Backspace:
      if (delete_selected_object(app, sheet)) return;
      invoke_command(app, "edit.clearContents", Json::object());
      if (const engine::OpenWorkbook* b = app.engine.active_book(); b && single_cell_selected(*b))
        begin_cell_edit(app, std::string());
      return;
    case Key::Delete:
      if (delete_selected_object(app, sheet)) return;
      invoke_when_drawn(app, "edit.clearContents", Json::object());
      return;
    case Key::Enter:
      if (command || m.alt) {
        begin_cell_edit(app, std::nullopt);
      } else if (shift || !engine::copy_marked(app.engine)) {
        ui::move_after_entry(app, shift ? -1 : 1, 0);
      } else {
        const auto paste_and_end_copy = [](UiApp& a) {
          invoke_command(a, "edit.paste", Json::object());
          clear_marquee(a);
          a.reveal_active_cell = true;
        };
        if (may_take_long(app, "edit.paste", Json::object())) run_when_drawn(app, paste_and_end_copy);
        else paste_and_end_copy(app);
      }
      return;
    case Key::Space:
      if (command) keymap::grid_shortcut(app, e.key, m);
      else if (!shift && active_cell_is_checkbox(sheet, app)) invoke_command(app, "cell.toggleCheckbox", Json::object());
      return;
    case Key::Home:
      if (!book) return;
      if (command) {
        const auto f = sheet.freeze.value_or(std::pair<std::uint32_t, std::uint32_t>{0, 0});
        set_active(app, core::CellRef{std::min(f.first, core::MAX_ROW), std::min(f.second, core::MAX_COL)});
      } else {
        set_active(app, core::CellRef{book->active_cell.row, 0});
      }
      return;
    case Key::End:
      if (!command) return;
      if (const std::optional<core::RangeRef> used = model::used_range(sheet))
        set_active(app, core::CellRef{std::max(used->start.row, used->end.row), std::max(used->start.col, used->end.col)});
      else
        set_active(app, core::CellRef{0, 0});
      return;
    case Key::PageUp:
      if (command) invoke_command(app, "sheet.previous", Json::object());
      else move_selection(shift, false, app, -std::int64_t(page_rows(layout, sheet)), 0);
      return;
    case Key::PageDown:
      if (command) invoke_command(app, "sheet.next", Json::object());
      else move_selection(shift, false, app, std::int64_t(page_rows(layout, sheet)), 0);
      return;
    case Key::F2: begin_cell_edit(app, std::nullopt); return;
    case Key::F9: invoke_command(app, "formulas.calculateNow", Json::object()); return;
    case Key::F8:
      if (m.alt) {
        open_dialog(app, "macros", Json::object());
        return;
      }
      break;
    default: break;
  }
  if (command) keymap::grid_shortcut(app, e.key, m);
}

}  // namespace

bool typed_text_starts_edit(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const unsigned char n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return false;
    }
  }
  return true;
}

std::uint32_t page_rows(const GridLayout& layout, const model::Sheet& sheet) {
  const double h = double(layout.cells.max.y - layout.cells.min.y);
  const double scale = layout.scale > 0 ? double(layout.scale) : 1.0;
  const double row = sheet.default_row_height > 0 ? double(sheet.default_row_height) : 20.0;
  const double n = std::floor(h / scale / row);
  if (!std::isfinite(n) || n < 1) return 1;
  return std::uint32_t(std::min(n, double(core::MAX_ROW)));
}

void handle_grid_keys(UiApp& app, platform::Context& ctx, platform::Id grid_id, const GridLayout& layout,
                      const model::Sheet& frame_sheet) {
  // An open header or footer edit keeps the keys for its section editor, even while nobody holds
  // the focus (after a click on a ribbon button): typing never starts a cell edit behind it.
  const bool editor_open = app.cell_editor.has_value() || app.text_box_edit.has_value() || app.header_footer_edit.has_value();
  const std::optional<platform::Id> focused = ctx.focused();
  const bool on_closed_editor = !editor_open && focused && is_editor_id(*focused);
  if (on_closed_editor) ctx.request_focus(grid_id);
  const bool focus_ok = !focused || *focused == grid_id || on_closed_editor;
  // An open filter drop-down, validation list or shortcut menu takes the keys (its arrows walk its rows).
  if (!focus_ok || editor_open || app.dialog || app.message_box || app.filter_menu_request || app.context_menu_request ||
      app.validation_list_request)
    return;
  // So does a drop-down menu of the ribbon or the sheet tabs: what is typed with it open starts no edit.
  if (widgets::menu_drawn_in_frame(ctx)) return;
  if (!focused) ctx.request_focus(grid_id);
  ctx.lock_focus(grid_id, true);

  platform::InputQueue& input = ctx.input();
  const bool suppress_text = shortcut_in_frame(input);
  const engine::OpenWorkbook* book = app.engine.active_book();
  keymap::KeyGeometry geometry{layout.area, layout.cells, layout.frozen_width, layout.scale, {}};
  if (book) geometry.active_cell = layout.cell_rect(book->active_cell.row, book->active_cell.col);

  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input.taken(i)) continue;
    const InputEvent& e = input[i];
    // While an object is selected the cells behind it take no typing, pasting or plain key: the
    // object's keys act on it, and a chord goes to the key map alone.
    const bool on_object = selected_object_on_sheet(app, frame_sheet);
    if (on_object && (e.kind == EventKind::Text || e.kind == EventKind::Copy || e.kind == EventKind::Cut ||
                      e.kind == EventKind::Paste)) {
      input.consume(i);
      continue;
    }
    switch (e.kind) {
      case EventKind::Copy:
      case EventKind::Cut:
        input.consume(i);
        copy_to_clipboard(app, ctx, e.kind == EventKind::Copy ? "edit.copy" : "edit.cut");
        break;
      case EventKind::Paste:
        input.consume(i);
        // A text past the paste's limit is refused with the reason, as Paste Special refuses it.
        if (e.text.size() > CLIPBOARD_TEXT_LIMIT) show_command_error(app, std::string(CLIPBOARD_TOO_LARGE));
        else paste_clipboard_text(app, e.text);
        break;
      case EventKind::Text:
        if (suppress_text || !typed_text_starts_edit(e.text)) break;
        input.consume(i);
        begin_cell_edit(app, e.text);
        if (app.cell_editor) app.cell_editor->cursor = platform::count_code_points(app.cell_editor->text);
        ctx.request_repaint();  // the editor takes the focus in the next frame
        // The rest of the frame's events are the editor's: what it cannot read in this frame (its
        // field has the focus only from the next one) it reads then.
        if (app.cell_editor) ctx.defer_input_from(i + 1);
        return;
      case EventKind::Key: {
        if (!e.pressed) break;
        input.consume(i);
        // An earlier key of the frame may have changed the sheet: each key reads it as it is now.
        const engine::OpenWorkbook* now = app.engine.active_book();
        const engine::SharedWorkbook held = now ? now->model : nullptr;
        const std::size_t si = held ? std::size_t(held->active_sheet) : 0;
        const model::Sheet& sheet = held && si < held->sheets.size() ? *held->sheets[si] : frame_sheet;
        if (on_object && selected_object_key(app, layout, sheet, e.key, e.modifiers)) break;
        const std::optional<platform::Key> physical = platform::key_at_position(e.scancode);
        // With an object selected a chord of the cells goes nowhere, nor does the character it typed.
        if (on_object && chord_held_by_object(e.key, physical, e.modifiers)) {
          input.consume_typed_by(i);
          break;
        }
        if (keymap::apply_keymap(app, ctx, e.key, physical, e.modifiers, geometry, sheet)) {
          // The chord ran: the character it also typed (Alt+= types "=") goes nowhere.
          input.consume_typed_by(i);
          break;
        }
        if (!on_object) grid_key(app, e, layout, sheet);
        else if (e.modifiers.ctrl || e.modifiers.command) keymap::grid_shortcut(app, e.key, e.modifiers);
        break;
      }
      default: break;
    }
    // A command may have opened an editor, a dialog or a message box: the keys after it are theirs.
    // Typing after a key that opened the cell editor is the editor's, from the next frame if need be
    // (a frame with a shortcut types nothing).
    if (app.cell_editor && !app.dialog && !app.message_box && !suppress_text) ctx.defer_input_from(i + 1);
    // So is typing after a key that opened a dialog or a message box: its field has the keyboard from
    // the next frame on (Ctrl+G and the reference typed at once). A chord's own character stays out.
    if (app.dialog || app.message_box) {
      if (e.kind == EventKind::Key && (e.modifiers.ctrl || e.modifiers.command)) input.consume_typed_by(i);
      ctx.defer_input_from(i + 1);
    }
    if (app.cell_editor || app.dialog || app.message_box || app.text_box_edit) return;
    // Keys after the one that opened the validation list are the list's (Alt+Down, then Down).
    if (app.validation_list_request) return;
  }
}

}  // namespace quorvel::ui::grid
