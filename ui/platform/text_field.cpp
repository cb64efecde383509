/*
 * Runs one frame of an editable text box: takes the pointer, applies the frame's input events to
 * the caller's string, then paints the result. Caret, anchor and composition last between frames
 * in the context's memory under the field's id, while the text stays the caller's. Positions count
 * characters and become byte offsets just where the string is read or cut. Events go through
 * run_caret_events, which uses CaretText for the shared edits and calls back into the lambdas of
 * text_field. The galley must be laid out again after an edit, since painting looks up caret stops
 * by character.
 */
#include "ui/platform/text_field.hpp"

#include <algorithm>

#include "ui/platform/utf8.hpp"

namespace quorvel::ui::platform {

namespace {

// Counted on both sides of the text: it sets the origin, the wrapping width and the room left for
// alignment, which must agree.
constexpr float kPadding = 4;

// Characters the field keeps from typed or pasted text: no control characters, no line breaks in a
// single-line field, and no more than `room` characters.
std::string clean_insert(std::string_view in, bool multiline, std::size_t room) {
  std::string out;
  std::size_t n = 0;
  // The room counts characters kept, not characters read, so dropped ones use none of it. With the
  // carriage return dropped, a pasted "a\r\nb" becomes "a b" in a single line, three characters.
  for (std::size_t pos = 0; pos < in.size() && n < room;) {
    char32_t c = next_code_point(in, pos);
    if (c == '\r') continue;
    if (c == '\n' || c == '\t') {
      if (!multiline) c = ' ';
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    }
    append_code_point(out, c);
    ++n;
  }
  return out;
}

}  // namespace

void set_text_field_caret(Context& ctx, Id id, std::size_t caret, std::optional<std::size_t> anchor) {
  // Stored without a check against the text's length, which is not known here; text_field clamps
  // both ends when it next runs.
  auto& st = ctx.memory().get_or<TextEditState>(id, {});
  st.caret = caret;
  st.anchor = anchor.value_or(caret);
}

std::optional<TextEditState> text_field_state(Context& ctx, Id id) { return ctx.memory().get<TextEditState>(id); }

std::pair<std::size_t, std::size_t> CaretText::selection() const {
  return {std::min(caret, anchor), std::max(caret, anchor)};
}

std::string CaretText::selected_text() const {
  const auto [a, b] = selection();
  // Characters and bytes differ outside ASCII: in "aéb" the selection (1, 2) is bytes 1 to 3.
  const std::size_t ba = byte_offset_of(text, a), bb = byte_offset_of(text, b);
  return text.substr(ba, bb - ba);
}

void CaretText::erase(std::size_t a, std::size_t b) {
  // Needs a <= b <= len, or the unsigned subtractions wrap round. Both offsets are found before
  // the text changes, and a and b are copies, so a caller may pass the caret itself.
  const std::size_t ba = byte_offset_of(text, a), bb = byte_offset_of(text, b);
  text.erase(ba, bb - ba);
  caret = anchor = a;
  len -= b - a;
  changed = true;
}

// True means that the key belongs to editing, even if nothing happened, as with Backspace at the
// start; `changed` tells whether the text was altered.
bool CaretText::apply_key(Key key, bool shift) {
  const auto move_to = [&](std::size_t c) {
    caret = c;
    if (!shift) anchor = c;
  };
  const auto [a, b] = selection();
  switch (key) {
    case Key::Backspace:
      if (a != b) erase(a, b);
      else if (caret > 0) erase(caret - 1, caret);
      return true;
    case Key::Delete:
      if (a != b) erase(a, b);
      else if (caret < len) erase(caret, caret + 1);
      return true;
    case Key::ArrowLeft:
      // Without Shift, an arrow first collapses a selection to its edge: with (2, 5) selected,
      // Left goes to 2 and Right to 5, wherever the caret was.
      if (!shift && caret != anchor) move_to(a);
      else move_to(caret > 0 ? caret - 1 : 0);
      return true;
    case Key::ArrowRight:
      if (!shift && caret != anchor) move_to(b);
      else move_to(std::min(len, caret + 1));
      return true;
    case Key::Home: move_to(0); return true;
    case Key::End: move_to(len); return true;
    default: return false;
  }
}

TextFieldResponse text_field(Context& ctx, Id id, Rect rect, std::string& text, const TextFieldOptions& o) {
  TextFieldResponse out;
  static_cast<Response&>(out) = ctx.interact(rect.intersect(o.clip), id, SenseClick | SenseDrag | SenseFocus | SenseText | SenseTyping);
  const bool multiline = o.multiline || o.rows > 1;
  TextEditState& st = ctx.memory().get_or<TextEditState>(id, {});
  std::size_t len = count_code_points(text);
  // The caller may have shortened the string since the last frame, so the remembered positions are
  // brought back inside it before use.
  st.caret = std::min(st.caret, len);
  st.anchor = std::min(st.anchor, len);
  TextEngine& te = ctx.text();
  Vec2 origin{rect.min.x + kPadding, rect.min.y + kPadding};
  // A masked field lays out one bullet a character, so that carets and selections fall where they
  // fall in the text itself.
  std::string* mask = o.masked ? &ctx.memory().get_or<std::string>(id.with("mask"), {}) : nullptr;
  auto shown = [&]() -> const std::string& {
    if (!mask) return text;
    const std::size_t n = count_code_points(text);
    // A bullet is three bytes in UTF-8, so the mask's size gives its character count: four
    // characters need 12 bytes. It is rebuilt just when that count changes.
    if (mask->size() != n * 3) {
      mask->clear();
      for (std::size_t i = 0; i < n; ++i) mask->append("\xE2\x80\xA2");
    }
    return *mask;
  };
  auto galley_of = [&] { return te.layout_text(shown(), o.family, o.px, o.text, multiline ? rect.width() - 2 * kPadding : INFINITY); };
  auto galley = galley_of();
  // A single line set off by the alignment: the room the text leaves, shared by `align`.
  const float align = multiline ? 0.0f : std::clamp(o.align, 0.0f, 1.0f);
  auto place = [&] {
    // In a field 100 wide with text 52 wide, the room is 100 - 8 - 52 = 40, and an align of 0.5
    // moves the text 20 to the right. Text wider than the field leaves no room and starts at the
    // left. Computed from rect, not from the old origin, so it can run again after an edit.
    if (align > 0) origin.x = rect.min.x + kPadding + std::max(0.0f, rect.width() - 2 * kPadding - galley->size.x) * align;
  };
  place();

  if (out.has_focus) ctx.lock_focus(id, o.lock_focus);
  if (out.lost_focus || !out.has_focus) ctx.lock_focus(id, false);

  // Pointer: a press places the caret, a drag extends the selection, a double click selects all.
  if (out.has_focus && out.pressed && out.interact_pos) {
    st.caret = st.anchor = galley->char_at(*out.interact_pos - origin);
  }
  if (out.has_focus && out.dragged) {
    // A drag moves the caret alone; the anchor stays where the press put it, and the selection
    // lies between them.
    if (const auto p = ctx.input().pointer_pos()) st.caret = galley->char_at(*p - origin);
  }
  if (out.double_clicked) {
    st.anchor = 0;
    st.caret = len;
  }
  // Reached from the keyboard (Tab, a dialog that opens on it): the whole text is selected, so that
  // what is typed replaces it. A box of several lines keeps its caret.
  if (out.has_focus && !out.pressed && !multiline && ctx.take_keyboard_arrival(id)) {
    st.anchor = 0;
    st.caret = len;
  }

  if (out.has_focus) {
    // Holds references to the text, the stored caret and anchor, and the local len, so what
    // `insert` changes directly is seen by the next key in the same pass.
    CaretText edit{text, st.caret, st.anchor, len};
    auto sel = [&] { return edit.selection(); };
    auto erase_range = [&](std::size_t a, std::size_t b) {
      edit.erase(a, b);
      out.changed = true;
    };
    auto insert = [&](std::string_view s) {
      auto [a, b] = sel();
      // The selection goes first, so that its characters count as room: with a limit of 10 and a
      // full text with 3 selected, len falls to 7 and 3 characters fit. A text already over the
      // limit gets room 0 instead of a wrapped subtraction.
      if (a != b) erase_range(a, b);
      const std::size_t room = o.char_limit ? (o.char_limit > len ? o.char_limit - len : 0) : SIZE_MAX;
      std::string clean = clean_insert(s, multiline, room);
      if (clean.empty()) return;
      if (o.secret && text.size() + clean.size() > text.capacity()) {
        // Grown by hand, so that the block the text leaves is zeroed before it is freed.
        std::string grown;
        // Reserved before the append, so that the copy is made once, into its final block. With
        // capacity 15, size 12 and 8 bytes to add, 20 exceeds 15 and max(30, 20) reserves 30.
        grown.reserve(std::max(2 * text.capacity(), text.size() + clean.size()));
        grown.append(text);
        wipe_text(text);
        // `grown` now owns the zeroed old block and frees it at the end of this scope, while text
        // has the capacity for the insert below without moving again.
        text.swap(grown);
      }
      text.insert(byte_offset_of(text, st.caret), clean);
      // Counted before the wipe, while the inserted characters are still there to count.
      const std::size_t n = count_code_points(clean);
      if (o.secret) wipe_text(clean);
      st.caret += n;
      st.anchor = st.caret;
      len += n;
      out.changed = true;
    };
    auto other_key = [&](const InputEvent& e) {
      const bool shift = e.modifiers.shift;
      auto move_to = [&](std::size_t c) {
        st.caret = c;
        if (!shift) st.anchor = c;
      };
      switch (e.key) {
        case Key::ArrowUp:
        case Key::ArrowDown: {
          if (!multiline) return o.lock_focus;
          // Earlier events of this pass may have edited the text, so the rows and caret stops are
          // laid out afresh before they are used.
          galley = galley_of();
          const auto& stop = galley->carets[std::min<std::size_t>(st.caret, galley->carets.size() - 1)];
          const int dir = e.key == Key::ArrowUp ? -1 : 1;
          const int row = int(stop.row) + dir;
          if (row < 0 || row >= int(galley->rows.size())) {
            // Up from the first row goes to the start of the text, and Down from the last row to
            // its end.
            move_to(dir < 0 ? 0 : len);
          } else {
            const auto& r = galley->rows[std::size_t(row)];
            // Aims at the caret's present x, halfway down the target row, and takes the nearest
            // position the galley gives for that point.
            move_to(galley->char_at({stop.x, r.top + r.height * 0.5f}));
          }
          return true;
        }
        case Key::A:
          if (!e.modifiers.ctrl) return false;
          st.anchor = 0;
          st.caret = len;
          return true;
        case Key::Enter:
          // Ctrl+Enter submits a box of several lines too. A plain Enter there goes through
          // `insert`, so it replaces the selection and obeys the limit.
          if (multiline && !e.modifiers.ctrl) {
            insert("\n");
          } else {
            out.submitted = true;
          }
          return true;
        case Key::Tab:
        case Key::Escape: return o.lock_focus;  // with the lock the caller reads them; else focus handling does
        default: return false;
      }
    };
    // Arrows, Tab and Escape stay in the input for the caller while the focus is locked.
    auto keep = [&](const InputEvent& e) {
      // Keeping an event does not undo its effect: Left and Right have already moved the caret
      // when they are left for the caller.
      return o.lock_focus && e.kind == EventKind::Key &&
             (e.key == Key::Tab || e.key == Key::Escape || e.key == Key::ArrowUp || e.key == Key::ArrowDown ||
              e.key == Key::ArrowLeft || e.key == Key::ArrowRight);
    };
    if (o.masked) {
      // A password never leaves the field: copy and cut are dropped.
      InputQueue& in = ctx.input();
      // Must run before the event pass, which skips taken events but would put the selection of
      // any untaken copy or cut on the clipboard.
      for (std::size_t i = 0; i < in.size(); ++i)
        if (!in.taken(i) && (in[i].kind == EventKind::Copy || in[i].kind == EventKind::Cut)) in.consume(i);
    }
    InputQueue& events = ctx.input();
    std::vector<std::uint8_t>* untaken = nullptr;
    if (o.secret) {
      untaken = &ctx.memory().get_or<std::vector<std::uint8_t>>(id.with("untaken"), {});
      untaken->assign(events.size(), 0);
      // Remembers which events were free before the pass, so that the wipe afterwards touches
      // those taken during it and not ones consumed earlier.
      for (std::size_t i = 0; i < events.size(); ++i) (*untaken)[i] = !events.taken(i);
    }
    run_caret_events(ctx, edit, st.preedit, out.changed, insert, other_key, keep);
    if (o.secret) {
      // The texts this field took leave the queue zeroed; an ended composition leaves none behind,
      // nor does an edit that shortened the text (the bytes past its end).
      for (std::size_t i = 0; i < events.size(); ++i)
        if ((*untaken)[i] && events.taken(i)) events.wipe_event_text(i);
      if (st.preedit.empty()) wipe_text(st.preedit);
      // The buffer holds capacity() + 1 bytes with the terminator at size(). With size 5 and
      // capacity 15, this clears the ten bytes 6 to 15 and leaves the terminator alone.
      wipe_bytes(text.data() + text.size() + 1, text.capacity() - text.size());
    }
    if (out.changed) {
      // Painting below indexes the caret stops with the new caret, and an aligned line shifts as
      // its width changes, so both layout and origin are renewed.
      galley = galley_of();
      place();
    }
  }

  // Painting.
  Painter p = ctx.painter().with_clip(o.clip);
  p.rect(rect, CornerRadii::same(2), o.background, Stroke{1, out.has_focus ? o.focus_border : o.border, StrokeAlign::Inside});
  // One unit in from the edge, so that text and selection do not paint over the border.
  Painter inner = p.with_clip(rect.expand(-1));
  if (text.empty() && st.preedit.empty() && !o.hint.empty()) {
    inner.text(origin, Anchor::LeftTop, o.hint, o.family, o.px, o.hint_color);
  }
  if (out.has_focus && st.caret != st.anchor) {
    const auto a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    for (std::size_t r = 0; r < galley->rows.size(); ++r) {
      const auto& row = galley->rows[r];
      const std::size_t ra = std::max<std::size_t>(a, row.first_char), rb = std::min<std::size_t>(b, row.first_char + row.char_count);
      if (ra >= rb) continue;
      // When the selection runs past a wrapped row, the stop at its end may belong to the next
      // row, where its x means nothing here. If row 0 holds characters 0 to 9 and (4, 14) is
      // selected, rb is 10; with stop 10 on row 1, the highlight ends at row 0's width.
      const float x0 = galley->carets[ra].x, x1 = galley->carets[rb].row == r ? galley->carets[rb].x : row.width;
      inner.rect_filled({{origin.x + std::min(x0, x1), origin.y + row.top}, {origin.x + std::max(x0, x1), origin.y + row.top + row.height}},
                        o.selection);
    }
  }
  inner.galley(origin, Anchor::LeftTop, galley);
  if (out.has_focus) {
    const auto& stop = galley->carets[std::min<std::size_t>(st.caret, galley->carets.size() - 1)];
    // A galley without rows has no height to read, so the font's own row height sizes the caret.
    const float h = galley->rows.empty() ? te.row_height(o.family, o.px) : galley->rows[stop.row].height;
    const float top = galley->rows.empty() ? 0 : galley->rows[stop.row].top;
    draw_field_caret(ctx, inner, {origin.x + stop.x, origin.y + top}, h, st.preedit, o.family, o.px, o.text);
    ctx.set_cursor(CursorKind::Text);
  } else if (out.hovered) {
    ctx.set_cursor(CursorKind::Text);
  }
  // Reports what is shown, so a masked field gives out its bullets and an empty one its hint.
  ctx.accessible(id, o.masked ? "password_field" : "text_field", text.empty() ? o.hint : std::string_view(shown()),
                 out.has_focus, rect);
  return out;
}

void draw_field_caret(Context& ctx, Painter& painter, Vec2 at, float height, std::string_view preedit,
                      FamilyId family, float px, Color color) {
  Vec2 c = at;
  if (!preedit.empty()) {
    const Rect pr = painter.text(c, Anchor::LeftTop, preedit, family, px, color);
    painter.line({pr.min.x, pr.max.y - 1}, {pr.max.x, pr.max.y - 1}, Stroke{1, color});
    c.x = pr.max.x;
  }
  // The half unit centres the stroke on its column: at x = 10 it covers 10 to 11, the same span
  // that ime_rect reports.
  painter.line({c.x + 0.5f, c.y}, {c.x + 0.5f, c.y + height}, Stroke{1, color});
  ctx.output().ime_rect = Rect{c, {c.x + 1, c.y + height}};
}

}  // namespace quorvel::ui::platform
