/*
 * Runs one frame of an editable text field: the caller owns the text, while caret, selection,
 * layout and scroll persist in the context's memory under the field's id. A frame lays out the
 * text, applies the caller's focus and caret requests, then the pointer, then the keys, and last
 * scrolls and paints. That order matters, because pointer hits and row moves read the layout, and
 * painting needs the one made after the edits. Positions are counts of code points and become byte
 * offsets only when text is inserted.
 */
#include "ui/editor/editor_field.hpp"

#include <algorithm>
#include <cmath>

#include "ui/platform/text_field.hpp"
#include "ui/platform/utf8.hpp"

namespace quorvel::ui::editor {

using namespace platform;

namespace {

// Kept between frames. The anchor is the fixed end of the selection and the caret the moving one;
// when they are equal nothing is selected.
struct FieldState {
  std::size_t caret = 0, anchor = 0;
  std::string preedit;
  // The layout and what it was made from.
  std::string laid_text;
  FamilyId family = 0;
  float px = 0, wrap = 0;
  Color base;
  bool multiline = false;
  std::shared_ptr<const Galley> galley;
  std::size_t char_count = 0;  // of laid_text
  float scroll_x = 0;
  std::uint64_t focus_requested_frame = 0;
  bool requested = false;
};

// Typed or pasted text as the field keeps it: no carriage returns or other control characters
// (line feeds stay: they make the editor multi-line).
std::string clean_insert(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t pos = 0; pos < in.size();) {
    char32_t c = next_code_point(in, pos);
    // Tested before the control filter, which would otherwise drop the tab: "a\tb" is kept as "a
    // b".
    if (c == '\t') c = ' ';
    if (c != '\n' && (c < 0x20 || c == 0x7F)) continue;
    append_code_point(out, c);
  }
  return out;
}

// Lays out again only when the text or a listed option differs from the cached one. A new layout
// replaces st.galley, so a reference from an earlier call must not be used afterwards; callers
// reassign g each time.
const Galley& layout_of(FieldState& st, TextEngine& te, const std::string& text, const EditorFieldOptions& o) {
  const float wrap = o.multiline ? std::max(o.wrap_width, 1.0f) : INFINITY;
  if (!st.galley || st.laid_text != text || st.family != o.family || st.px != o.px || !(st.base == o.base) ||
      st.multiline != o.multiline || !(st.wrap == wrap)) {
    LayoutJob job;
    if (o.layouter) {
      job = o.layouter(text, o);
    } else {
      job.sections.push_back(TextSection{text, o.family, o.px, o.base});
    }
    // Overrides the width the layouter set, so a single-line field stays unwrapped whatever the
    // caller's wrap_width is.
    job.wrap_width = wrap;
    st.galley = te.layout(job);
    st.laid_text = text;
    st.char_count = count_code_points(text);
    st.family = o.family;
    st.px = o.px;
    st.base = o.base;
    st.multiline = o.multiline;
    st.wrap = wrap;
  }
  return *st.galley;
}

}  // namespace

EditorFieldResponse editor_field(Context& ctx, Id id, Rect rect, std::string& text, const EditorFieldOptions& o) {
  EditorFieldResponse out;
  out.rect = rect;
  const Response r = ctx.interact(rect, id, SenseClick | SenseDrag | SenseFocus | SenseText);
  FieldState& st = ctx.memory().get_or<FieldState>(id, FieldState{});
  TextEngine& te = ctx.text();
  const Galley* g = &layout_of(st, te, text, o);
  std::size_t len = st.char_count;

  if (o.request_focus) {
    ctx.request_focus(id);
    st.requested = true;
    st.focus_requested_frame = ctx.frame_number();
  }
  if (o.set_caret) st.caret = st.anchor = *o.set_caret;
  // The caller may have shortened the text since the last frame, so both ends are clamped to its
  // present length.
  st.caret = std::min(st.caret, len);
  st.anchor = std::min(st.anchor, len);

  out.has_focus = r.has_focus;
  out.clicked = r.pressed && r.interact_pos.has_value();
  // Focus that our own request brought is no user action.
  out.gained_focus = r.gained_focus && !(st.requested && ctx.frame_number() <= st.focus_requested_frame + 1);
  // Cleared only after gained_focus was judged. Focus requested in frame 10 counts as our own in
  // frames 10 and 11; from frame 12 on it is the user's.
  if (r.gained_focus || ctx.frame_number() > st.focus_requested_frame + 1) st.requested = false;
  if (r.has_focus) ctx.lock_focus(id, true);
  if (r.lost_focus || !r.has_focus) ctx.lock_focus(id, false);

  const Vec2 origin0{rect.min.x + FIELD_MARGIN_X, rect.min.y + FIELD_MARGIN_Y};
  // Uses the scroll of the last painted frame, which is what the pointer was aimed at; it is
  // recomputed below once the caret has moved.
  Vec2 origin{origin0.x - (o.multiline ? 0 : st.scroll_x), origin0.y};

  if (r.pressed && r.interact_pos) st.caret = st.anchor = g->char_at(*r.interact_pos - origin);
  // Only the caret follows the drag; the anchor stays where the press put it, which makes the
  // selection.
  if (r.dragged) {
    if (const auto p = ctx.input().pointer_pos()) st.caret = g->char_at(*p - origin);
  }
  if (r.double_clicked) {
    st.anchor = 0;
    st.caret = len;
  }

  // Without accept_input the keys are not handled here, but the pointer code above has already
  // moved the caret.
  if (o.accept_input) {
    platform::CaretText edit{text, st.caret, st.anchor, len};
    const auto sel = [&] { return edit.selection(); };
    const auto erase_range = [&](std::size_t a, std::size_t b) {
      edit.erase(a, b);
      out.changed = true;
    };
    const auto insert = [&](std::string_view s) {
      auto [a, b] = sel();
      // The selection goes before the new text is cleaned, so input that cleans to nothing still
      // deletes it.
      if (a != b) erase_range(a, b);
      const std::string clean = clean_insert(s);
      if (clean.empty()) return;
      text.insert(byte_offset_of(text, st.caret), clean);
      // Counts characters, not bytes: inserting "aé" (three bytes) at caret 2 leaves the caret at
      // 4.
      const std::size_t n = count_code_points(clean);
      st.caret += n;
      st.anchor = st.caret;
      len += n;
      out.changed = true;
    };
    auto other_key = [&](const InputEvent& e) {
      const bool shift = e.modifiers.shift;
      const auto move_to = [&](std::size_t c) {
        st.caret = c;
        if (!shift) st.anchor = c;
      };
      switch (e.key) {
        case Key::ArrowUp:
        case Key::ArrowDown: {
          // An earlier event of this frame may have changed the text, and the rows must match it
          // before the caret moves by one.
          if (out.changed) g = &layout_of(st, te, text, o);
          if (g->carets.empty()) return true;
          const CaretStop& stop = g->carets[std::min<std::size_t>(st.caret, g->carets.size() - 1)];
          const int row = int(stop.row) + (e.key == Key::ArrowUp ? -1 : 1);
          // Past the first or last row the caret goes to the start or end of the text, so with a
          // single row Up gives 0 and Down gives len.
          if (row < 0 || row >= int(g->rows.size())) {
            move_to(e.key == Key::ArrowUp ? 0 : len);
          } else {
            const GalleyRow& gr = g->rows[std::size_t(row)];
            move_to(g->char_at({stop.x, gr.top + gr.height * 0.5f}));
          }
          return true;
        }
        case Key::A:
          if (!e.modifiers.ctrl || e.modifiers.alt || shift) return false;
          st.anchor = 0;
          st.caret = len;
          return true;
        default: return false;
      }
    };
    run_caret_events(ctx, edit, st.preedit, out.changed, insert, other_key, [](const InputEvent&) { return false; });
    if (out.changed) g = &layout_of(st, te, text, o);
  }

  // Keep the caret in view in a single-line field.
  const CaretStop caret_stop = g->carets.empty() ? CaretStop{} : g->carets[std::min<std::size_t>(st.caret, g->carets.size() - 1)];
  if (!o.multiline) {
    const float visible = std::max(rect.width() - 2 * FIELD_MARGIN_X, 1.0f);
    // With 100 visible and the caret at x 130, the scroll becomes 30. If the text is only 110
    // wide, the last rule pulls it back to 10, leaving no gap on the right.
    if (caret_stop.x - st.scroll_x > visible) st.scroll_x = caret_stop.x - visible;
    if (caret_stop.x < st.scroll_x) st.scroll_x = caret_stop.x;
    if (g->size.x - st.scroll_x < visible) st.scroll_x = std::max(0.0f, g->size.x - visible);
    if (!std::isfinite(st.scroll_x)) st.scroll_x = 0;
  } else {
    st.scroll_x = 0;
  }
  origin = Vec2{origin0.x - st.scroll_x, origin0.y};

  // Painting.
  Painter p = ctx.painter().with_clip(rect);
  if (out.has_focus && st.caret != st.anchor) {
    const std::size_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    for (std::size_t ri = 0; ri < g->rows.size(); ++ri) {
      const GalleyRow& row = g->rows[ri];
      // The part of the selection on this row: selection 2 to 7 on a row holding characters 5 to 8
      // gives 5 to 7.
      const std::size_t ra = std::max<std::size_t>(a, row.first_char), rb = std::min<std::size_t>(b, row.first_char + row.char_count);
      if (ra >= rb || rb >= g->carets.size()) continue;
      // When the end stop already belongs to another row, its x says nothing about this one, so
      // the highlight runs to the row's width.
      const float x0 = g->carets[ra].x, x1 = g->carets[rb].row == ri ? g->carets[rb].x : row.width;
      p.rect_filled({{origin.x + std::min(x0, x1), origin.y + row.top}, {origin.x + std::max(x0, x1), origin.y + row.top + row.height}},
                    Color::rgba(0x21, 0x73, 0x46, 0x60));
    }
  }
  p.galley(origin, Anchor::LeftTop, st.galley);
  // A layout without rows still needs a caret, so its height comes from the font.
  const float row_h = g->rows.empty() ? te.row_height(o.family, o.px) : g->rows[std::min<std::size_t>(caret_stop.row, g->rows.size() - 1)].height;
  const float row_top = g->rows.empty() ? 0 : g->rows[std::min<std::size_t>(caret_stop.row, g->rows.size() - 1)].top;
  if (o.show_caret) {
    draw_field_caret(ctx, p, {origin.x + caret_stop.x, origin.y + row_top}, row_h, st.preedit, o.family, o.px, o.base);
  }
  if (r.hovered || out.has_focus) ctx.set_cursor(CursorKind::Text);
  ctx.accessible(id, "text_field", text, out.has_focus, rect);

  out.caret = st.caret;
  out.has_rows = !g->rows.empty();
  out.row_height = g->rows.empty() ? te.row_height(o.family, o.px) : g->rows.back().height;
  const float last_top = g->rows.empty() ? 0 : g->rows.back().top;
  const float last_width = g->rows.empty() ? 0 : g->rows.back().width;
  // Top right corner of the last row, scroll included; the cell editor draws its AutoComplete tail
  // from here.
  out.text_end = Vec2{origin.x + last_width, origin.y + last_top};
  return out;
}

}  // namespace quorvel::ui::editor
