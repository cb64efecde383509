/*
 * Draws a colour picker and returns the colour chosen in this frame as text, or nothing. The
 * keyboard cursor is a row and column pair kept in the context's memory between calls: rows 0 to 5
 * are the tinted theme colours, row 6 the standard ones. Each call loads it, moves it by the arrow
 * keys, lets Enter pick under it, then draws the swatches and stores it again. Clicks are read
 * while drawing, so a click replaces a pick made by Enter.
 */
#include "ui/widgets/palette.hpp"

#include <cstdio>

#include "model/color.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

using platform::CornerRadii;
using platform::Key;
using platform::SenseClick;
using platform::Stroke;
using platform::StrokeAlign;

// Rows stop at the edges while columns wrap round: from (0, 0), Left gives (0, 9) and Up stays
// put. With opposite keys in one frame, Up beats Down and Left beats Right.
PaletteCursor move_palette_cursor(PaletteCursor cursor, bool up, bool down, bool left, bool right) {
  if (!(up || down || left || right)) return cursor;
  // The first arrow only places the cursor in the top row: Right at column 1, Left at column 9, Up
  // or Down at column 0.
  if (!cursor) return std::pair{0, right ? 1 : left ? 9 : 0};
  auto [row, col] = *cursor;
  if (up) row = std::max(0, row - 1);
  else if (down) row = std::min(6, row + 1);
  // Adding 9 rather than subtracting 1 keeps the left operand of % from going negative.
  if (left) col = (col + 9) % 10;
  else if (right) col = (col + 1) % 10;
  return std::pair{row, col};
}

namespace {

// `row` indexes the tints, so the standard row 6 must not come here. A theme with fewer than ten
// colours gives black, then tinted, for the columns it lacks.
model::RgbTriple tinted(std::span<const std::uint32_t> theme, int row, int column) {
  const std::uint32_t v = std::size_t(column) < theme.size() ? theme[std::size_t(column)] : 0;
  const model::RgbTriple rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  return model::apply_tint(rgb, THEME_TINTS[std::size_t(row)]);
}

std::string hex(model::RgbTriple c) {
  // Seven characters and the terminating null.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(c.r), unsigned(c.g), unsigned(c.b));
  return buf;
}

// Expects "#RRGGBB" with upper-case digits, as neither length nor case is checked; "C8" gives 12 *
// 16 + 8 = 200.
Color parse_standard(std::string_view text) {
  auto nib = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'A' + 10; };
  auto byte = [&](std::size_t i) { return std::uint8_t(nib(text[i]) * 16 + nib(text[i + 1])); };
  return Color::rgb(byte(1), byte(3), byte(5));
}

constexpr Color SWATCH_OUTLINE = Color::rgb(0xC8, 0xC8, 0xC8);
constexpr Color SWATCH_FOCUS = Color::rgb(0xE8, 0x7D, 0x2B);

}  // namespace

std::string palette_pick(std::span<const std::uint32_t> theme_colors, int row, int column) {
  if (row == 6) return std::string(STANDARD_COLORS[std::size_t(column)]);
  return hex(tinted(theme_colors, row, column));
}

std::optional<std::string> color_palette(Area& area, std::span<const std::uint32_t> theme_colors, std::string_view none_label) {
  Context& ctx = area.ctx();
  const Id cursor_id = area.id().with("__color_palette");
  PaletteCursor cursor = ctx.memory().get<PaletteCursor>(cursor_id).value_or(std::nullopt);

  // This frame's presses of the arrows and Enter; all of them leave the input once any is pressed.
  platform::InputQueue& in = ctx.input();
  // These are flags, not counts: two presses of one arrow in a frame move the cursor one step.
  bool up = false, down = false, left = false, right = false, enter = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (in.taken(i) || e.kind != platform::EventKind::Key || !e.pressed) continue;
    up |= e.key == Key::ArrowUp;
    down |= e.key == Key::ArrowDown;
    left |= e.key == Key::ArrowLeft;
    right |= e.key == Key::ArrowRight;
    enter |= e.key == Key::Enter;
  }
  const bool arrows = up || down || left || right;
  // Moves before Enter is looked at, so an arrow and Enter in the same frame pick the cell moved
  // to.
  cursor = move_palette_cursor(cursor, up, down, left, right);
  if (arrows || enter) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      const platform::InputEvent& e = in[i];
      if (e.kind == platform::EventKind::Key && e.pressed &&
          (e.key == Key::ArrowUp || e.key == Key::ArrowDown || e.key == Key::ArrowLeft || e.key == Key::ArrowRight ||
           e.key == Key::Enter))
        in.consume(i);
    }
  }
  std::optional<std::string> pick;
  // Without a cursor Enter picks nothing, though the press has still been consumed.
  if (enter && cursor) pick = palette_pick(theme_colors, cursor->first, cursor->second);

  const platform::FamilyId family = ui_family(ctx);
  const Color text_colour = theme::theme_colors(ctx).text;
  Painter p = area.painter();

  // The "none" button, as wide as the grid.
  constexpr float SW = 16, SH = 14, GAP = 2;
  const float grid_w = 10 * SW + 9 * GAP;
  const Rect none_rect = area.allocate({grid_w, 24});
  const Response none = ctx.interact(none_rect, area.next_id(), SenseClick | platform::SenseFocus);
  if (none.hovered) p.rect_filled(none_rect, theme::theme_colors(ctx).hover_bg, CornerRadii::same(4));
  p.text({none_rect.min.x + 6, none_rect.center().y}, platform::Anchor::LeftCenter, none_label, family, 12.5f, text_colour);
  ctx.accessible(none.id, "button", none_label, false, none_rect);
  // The result is this fixed word, whatever label the caller gave the button.
  if (none.clicked) pick = "none";

  auto heading = [&](std::string_view text) {
    const Rect r = area.allocate({grid_w, 18});
    p.text({r.min.x, r.center().y}, platform::Anchor::LeftCenter, text, family, 11, text_colour);
  };
  auto swatch = [&](Rect r, Color fill, bool outline, bool focus, Id id) {
    const Response s = ctx.interact(r, id, SenseClick);
    p.rect_filled(r, fill, CornerRadii::same(1));
    if (outline) p.rect_stroke(r, Stroke{1, SWATCH_OUTLINE, StrokeAlign::Inside}, CornerRadii::same(1));
    if (s.hovered || focus) p.rect_stroke(r.expand(1), Stroke{1.5f, SWATCH_FOCUS, StrokeAlign::Outside}, CornerRadii::same(1));
    return s.clicked;
  };

  heading("Theme Colors");
  const Id grid_id = area.id().with("theme_grid");
  const Rect grid = area.allocate({grid_w, 6 * SH + 5 * GAP});
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 10; ++col) {
      const Rect r = Rect::from_size({grid.min.x + float(col) * (SW + GAP), grid.min.y + float(row) * (SH + GAP)}, {SW, SH});
      const model::RgbTriple c = tinted(theme_colors, row, col);
      const bool focus = cursor && cursor->first == row && cursor->second == col;
      // The id is unique per cell: row 2, column 3 gives 23.
      if (swatch(r, Color::rgb(c.r, c.g, c.b), true, focus, grid_id.with(std::uint64_t(row * 10 + col)))) pick = hex(c);
    }
  }
  heading("Standard Colors");
  const Rect row_rect = area.allocate({grid_w, SH});
  for (int col = 0; col < 10; ++col) {
    const Rect r = Rect::from_size({row_rect.min.x + float(col) * (SW + GAP), row_rect.min.y}, {SW, SH});
    const bool focus = cursor && cursor->first == 6 && cursor->second == col;
    if (swatch(r, parse_standard(STANDARD_COLORS[std::size_t(col)]), false, focus, area.id().with("standard").with(std::uint64_t(col))))
      pick = std::string(STANDARD_COLORS[std::size_t(col)]);
  }

  ctx.memory().set<PaletteCursor>(cursor_id, cursor);
  return pick;
}

}  // namespace quorvel::ui::widgets
