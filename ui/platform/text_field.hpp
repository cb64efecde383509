#pragma once
// A text field bound to a UTF-8 string.
//
// The caret and the selection count characters (code points): U+1D400 is one character, and
// Backspace after it removes all four of its bytes. Typed text, the input method's composition,
// Backspace/Delete, the arrows, Home/End, Ctrl+A, and copy/cut/paste through the context's clipboard
// host edit the string while the field has the keyboard focus. A character limit cuts typed and
// pasted text at a character boundary. With `lock_focus`, Tab, the arrows and Escape stay with the
// field (the caller reads them from the input) instead of moving or dropping the focus.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/platform/context.hpp"

namespace quorvel::ui::platform {

struct TextFieldOptions {
  std::string_view hint;
  std::size_t char_limit = 0;  // 0: no limit
  int rows = 1;                // desired rows; more than 1 (or `multiline`) makes Enter a new line
  bool multiline = false;
  bool lock_focus = false;
  // Shows a bullet for every character and keeps the text off the clipboard (passwords).
  bool masked = false;
  // A secret (a password, a token): every copy this layer makes of what is typed or pasted into
  // the field is zeroed once used: the text events it took, the cleaned insert, the composition,
  // and the field's own buffer whenever it grows or shrinks (its old block and its spare bytes).
  bool secret = false;
  FamilyId family = 0;
  float px = 14;
  // Where a single line lies across the field: 0 at its left, 0.5 centred, 1 at its right.
  float align = 0;
  Color text = Color::rgb(0x24, 0x24, 0x24);
  Color hint_color = Color::rgb(0x80, 0x80, 0x80);
  Color background = Color::rgb(0xFF, 0xFF, 0xFF);
  Color border = Color::rgb(0x8A, 0x8A, 0x8A);
  Color focus_border = Color::rgb(0x21, 0x73, 0x46);
  Color selection = Color::rgba(0x21, 0x73, 0x46, 0x60);
  // What of the field shows and takes the pointer: a scrolled list's view, which a field in a row
  // cut by its edge must not paint past.
  Rect clip = Rect::everything();
};

struct TextFieldResponse : Response {
  bool changed = false;
  bool submitted = false;  // Enter in a single-line field
};

// The edits every text entry shares, on a text with a caret and a selection counted in characters
// (`len` is the text's length in characters; all three are the entry's own, changed in place).
struct CaretText {
  std::string& text;
  std::size_t& caret;
  std::size_t& anchor;
  std::size_t& len;
  bool changed = false;

  // The selection as (first, last) characters; equal when nothing is selected.
  std::pair<std::size_t, std::size_t> selection() const;
  std::string selected_text() const;
  // Removes the characters [a, b) and puts the caret there.
  void erase(std::size_t a, std::size_t b);
  // Backspace, Delete, Left, Right, Home and End (Shift extends the selection); false, changing
  // nothing, for any other key.
  bool apply_key(Key key, bool shift);
};

// The event pass every text entry shares, in the order the events came: typed and pasted text goes
// through `insert`, the input method's composition into `preedit`, copy and cut take the selection
// to the clipboard, and a pressed key goes to CaretText first, then to `other_key`, which answers
// whether it took the key. A taken event leaves the input unless `keep` holds it there for the caller.
template <class Insert, class OtherKey, class Keep>
void run_caret_events(Context& ctx, CaretText& edit, std::string& preedit, bool& changed, Insert&& insert,
                      OtherKey&& other_key, Keep&& keep) {
  InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in.taken(i)) continue;
    const InputEvent& e = in[i];
    bool take = true;
    switch (e.kind) {
      case EventKind::Text:
        insert(std::string_view(e.text));
        preedit.clear();
        break;
      case EventKind::Preedit: preedit = e.text; break;
      case EventKind::Paste: insert(std::string_view(e.text)); break;
      case EventKind::Copy:
      case EventKind::Cut:
        if (edit.caret != edit.anchor) {
          const std::string s = edit.selected_text();
          if (ClipboardHost* cb = ctx.clipboard()) cb->set_clipboard_text(s);
          ctx.output().copied_text = s;
          if (e.kind == EventKind::Cut) {
            const auto [a, b] = edit.selection();
            edit.erase(a, b);
            changed = true;
          }
        }
        break;
      case EventKind::Key:
        if (!e.pressed) {
          take = false;
        } else if (edit.apply_key(e.key, e.modifiers.shift)) {
          changed = changed || edit.changed;
        } else {
          take = other_key(e);
        }
        break;
      default: take = false; break;
    }
    if (take && !keep(e)) in.consume(i);
  }
}

struct TextEditState {
  std::size_t caret = 0;   // characters
  std::size_t anchor = 0;  // other end of the selection (== caret: none)
  std::string preedit;     // the input method's composition, shown at the caret
};

TextFieldResponse text_field(Context& ctx, Id id, Rect rect, std::string& text, const TextFieldOptions& options = {});
// The caret of a field that has the keys, `height` tall from `at` (its row's top): the input method's
// text being composed is drawn first, underlined, with the caret after it, and the platform is told
// where the caret is (for the input method's window).
void draw_field_caret(Context& ctx, Painter& painter, Vec2 at, float height, std::string_view preedit,
                      FamilyId family, float px, Color color);
// Places the caret (and the selection's other end) of a field, for example after the caller changed
// its text; takes effect in the field's next frame.
void set_text_field_caret(Context& ctx, Id id, std::size_t caret, std::optional<std::size_t> anchor = std::nullopt);
std::optional<TextEditState> text_field_state(Context& ctx, Id id);

}  // namespace quorvel::ui::platform
