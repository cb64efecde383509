/*
 * Lays out, paints and hit-tests the outline gutters through one walk over the items,
 * `for_each_item`, which is given different callbacks for each purpose, so buttons are drawn and
 * found at the same places. The walk sees rows and columns alike through an `OutlineAxis`:
 * positions run along the axis and group levels run across it. A pointer press is mapped to a
 * button, the button to a command, and the command is sent to the app. Positions come straight
 * from the grid layout, so painting and pointer handling must use the same one.
 */
#include "ui/grid/outline_gutter.hpp"

#include <algorithm>
#include <cmath>

#include "core/cell_ref.hpp"
#include "model/workbook.hpp"
#include "ui/grid/selection_moves.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::CornerRadii;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

// Added on every side of a button. At zoom 1 the pitch is 15 and the side 11, so the hit square is
// 14 wide and neighbouring levels still do not overlap.
constexpr float HIT_SLACK = 1.5f;

Rect centred(Vec2 c, float side) { return Rect{{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}}; }

// Already a screen position, whereas `line_units` gives a size that callers still have to multiply
// by the scale.
float line_pos(const OutlineAxis& axis, std::uint32_t index) {
  return axis.rows ? axis.layout->row_y(index) : axis.layout->column_x(index);
}
double line_units(const OutlineAxis& axis, std::uint32_t index) {
  return axis.rows ? axis.layout->row_height(index) : axis.layout->column_width(index);
}
std::uint32_t line_count(const OutlineAxis& axis) {
  return axis.rows ? model::ROW_LINE_COUNT : model::COL_LINE_COUNT;
}

// The first line at or after `from` (up to `last`) that shows on screen, skipping runs of hidden lines
// in one step and stopping once the lines start past the cells' end.
std::optional<std::pair<std::uint32_t, LineSpan>> first_visible(const OutlineAxis& axis, std::uint32_t from,
                                                                std::uint32_t last) {
  const model::LineLayout& lines = axis.rows ? *axis.layout->rows : *axis.layout->cols;
  std::uint32_t i = from;
  while (i <= last) {
    const LineSpan span = outline_line_span(axis, i);
    if (span.visible) return std::pair{i, span};
    if (!(line_units(axis, i) > 0)) {
      // A hidden line: the next line that takes space starts at the same offset.
      const std::uint32_t next = line_at_offset(lines, model::line_offset(lines, i));
      // The lookup may fail to move forward, for instance when no later line takes space; stepping
      // by one then keeps the loop from standing still.
      if (next <= i) {
        if (i == last) break;
        ++i;
      } else {
        i = next;
      }
      continue;
    }
    // A line that has a size but does not show is either scrolled under the frozen edge, where the
    // search goes on, or past the cells' end, where no later line can show.
    if (line_pos(axis, i) >= axis.cells_end) break;
    if (i == last) break;
    ++i;
  }
  return std::nullopt;
}

// Runs `button` and `bar` for every item of the gutter, in list order.
template <typename ButtonFn, typename BarFn>
void for_each_item(const GridLayout& g, ButtonFn&& button, BarFn&& bar) {
  const OutlineMetrics m = outline_metrics(g.zoom());
  const float n = m.side / 2;
  for (const bool rows : {true, false}) {
    const OutlineInfo* info = rows ? g.row_outline.get() : g.col_outline.get();
    if (!info || info->deepest == 0) continue;
    const OutlineAxis axis = outline_axis(g, rows);
    // Swaps the coordinates so that the code below can speak of depth and distance along the axis
    // for both directions.
    const auto at = [&](float depth, float along) { return rows ? Vec2{depth, along} : Vec2{along, depth}; };
    // There is one button more than there are levels: with a deepest level of 2 and a pitch of 15
    // the centres lie 7.5, 22.5 and 37.5 from `depth_start`.
    for (unsigned p = 1; p <= unsigned(info->deepest) + 1; ++p) {
      OutlineButton b;
      b.kind = OutlineButton::Kind::Level;
      b.rows = rows;
      b.level = std::uint8_t(p);
      b.rect = centred(at(axis.depth_start + (float(p) - 0.5f) * m.pitch, axis.level_line), m.side);
      button(b);
    }
    const std::uint32_t count = line_count(axis);
    for (const display::OutlineGroup& group : info->groups) {
      // The same formula as for the level buttons, so a group's toggle and bar line up with the
      // button of its level.
      const float q = axis.depth_start + (float(group.level) - 0.5f) * m.pitch;
      std::optional<OutlineButton> toggle;
      // The toggle sits on the line after the group, so a group ending on the sheet's last line
      // has none. The sum is widened to 64 bits so that it cannot wrap.
      if (std::uint64_t(group.last) + 1 < count) {
        const LineSpan s = outline_line_span(axis, group.last + 1);
        if (s.visible) {
          OutlineButton b;
          b.kind = OutlineButton::Kind::Toggle;
          b.rows = rows;
          b.level = group.level;
          b.first = group.first;
          b.last = group.last;
          b.collapsed = group.collapsed;
          b.rect = centred(at(q, (s.lo + s.hi) / 2), m.side);
          toggle = b;
          button(b);
        }
      }
      // A collapsed group keeps its toggle, added above, but has no bar.
      if (group.collapsed) continue;
      std::optional<std::pair<std::uint32_t, LineSpan>> found;
      const std::uint32_t frozen_end = std::min<std::uint64_t>(axis.frozen_count, std::uint64_t(group.last) + 1);
      // This test also guarantees that `frozen_end` is at least 1, so the subtraction cannot wrap.
      if (group.first < frozen_end) found = first_visible(axis, group.first, frozen_end - 1);
      if (!found) {
        const std::uint32_t at_edge = rows ? g.row_at_y(axis.frozen_edge) : g.column_at_x(axis.frozen_edge);
        // Starting at the line under the frozen edge avoids walking through everything scrolled
        // out of view.
        const std::uint32_t from = std::max({group.first, axis.frozen_count, at_edge});
        if (from <= group.last) found = first_visible(axis, from, group.last);
      }
      if (!found) continue;
      const float start = found->second.lo;
      float end;
      if (toggle) {
        // The bar stops at the near edge of the button, half a side before its centre.
        end = (rows ? toggle->rect.center().y : toggle->rect.center().x) - n;
      } else {
        const float after = std::uint64_t(group.last) + 1 < count ? line_pos(axis, group.last + 1)
                                                                 : line_pos(axis, group.last) + float(line_units(axis, group.last)) * g.scale;
        // Without a toggle the bar runs to the end of the group or of the cells, whichever comes
        // first.
        end = std::min(axis.cells_end, after);
      }
      // Nothing is left to draw when the button already covers the visible part of the group.
      if (!(start < end)) continue;
      OutlineBar b;
      b.a = at(q, start + 0.5f);
      b.b = at(q, end);
      // The tick marks the true beginning only. If the group's first line starts at 100 but the
      // frozen edge cuts it at 108, the bar starts at 108 and has no tick.
      if (found->first == group.first && std::fabs(found->second.lo - line_pos(axis, group.first)) <= 0.5f) {
        b.has_tick = true;
        b.tick_a = at(q, start + 0.5f);
        b.tick_b = at(q + n, start + 0.5f);
      }
      bar(b);
    }
  }
}

}  // namespace

// The floor of 0.75 keeps buttons usable when zoomed out: zoom 0.5 gives a pitch of 11 (from
// 11.25), a side of 7 and labels of 7.5. Zoom 2 gives 30, 26 and 14, the label being capped.
OutlineMetrics outline_metrics(float zoom) {
  const float h = std::max(zoom, 0.75f);
  OutlineMetrics m;
  m.pitch = round_half_away(15 * h);
  m.side = std::max(m.pitch - 4, 7.0f);
  m.label_px = std::min(h * 10, 14.0f);
  return m;
}

// The result points to the layout and must not outlive it.
OutlineAxis outline_axis(const GridLayout& g, bool rows) {
  OutlineAxis a;
  a.layout = &g;
  a.rows = rows;
  if (rows) {
    a.cells_start = g.cells.min.y;
    a.cells_end = g.cells.max.y;
    a.frozen_edge = g.cells.min.y + g.frozen_height;
    a.frozen_count = g.frozen_rows;
    a.depth_start = g.area.min.x + 2;
    // Level buttons are centred in the header band next to the cells; with the headers hidden, the
    // other axis's gutter takes its place. Cells starting at 40 below a header 20 high put the
    // line at 30.
    const float h = g.col_header_height > 0 ? g.col_header_height : g.col_gutter_height;
    a.level_line = g.cells.min.y - h / 2;
  } else {
    a.cells_start = g.cells.min.x;
    a.cells_end = g.cells.max.x;
    a.frozen_edge = g.cells.min.x + g.frozen_width;
    a.frozen_count = g.frozen_cols;
    a.depth_start = g.area.min.y + 2;
    const float w = g.row_header_width > 0 ? g.row_header_width : g.row_gutter_width;
    a.level_line = g.cells.min.x - w / 2;
  }
  return a;
}

// Clips a line to the part of the view it belongs to: frozen lines to the cells' start, others to
// the frozen edge. A scrolled line at 90 with size 20 and a frozen edge of 100 shows from 100 to
// 110; at 70 it would end at 90 and not show. `lo` and `hi` mean something only when `visible` is
// set.
LineSpan outline_line_span(const OutlineAxis& axis, std::uint32_t index) {
  LineSpan s;
  const float pos = line_pos(axis, index);
  const float size = axis.layout->scale * float(line_units(axis, index));
  if (!(size > 0)) return s;
  s.lo = std::max(pos, index < axis.frozen_count ? axis.cells_start : axis.frozen_edge);
  s.hi = std::min(pos + size, axis.cells_end);
  s.visible = s.hi > s.lo;
  return s;
}

OutlineGutter outline_gutter_layout(const GridLayout& layout, const model::Sheet&) {
  OutlineGutter out;
  for_each_item(
      layout, [&](const OutlineButton& b) { out.buttons.push_back(b); }, [&](const OutlineBar& b) { out.bars.push_back(b); });
  return out;
}

void paint_outline_gutter(platform::Painter& painter, platform::TextEngine& text, const GridLayout& g,
                          const model::Sheet&, const theme::ThemeColors& colors) {
  const float a = g.row_gutter_width, b = g.col_gutter_height;
  if (a <= 0 && b <= 0) return;
  const Rect A = g.area;
  const Color background = colors.app_bg, separator = colors.header_line, ink = colors.header_text,
              face = colors.header_bg;
  if (a > 0 && A.height() > 0) painter.rect_filled(Rect{A.min, {A.min.x + a, A.max.y}}, background);
  if (b > 0 && A.width() > 0) painter.rect_filled(Rect{A.min, {A.max.x, A.min.y + b}}, background);
  if (a > 0) painter.line({A.min.x + a - 0.5f, A.min.y}, {A.min.x + a - 0.5f, A.max.y}, Stroke{1, separator});
  if (b > 0) painter.line({A.min.x, A.min.y + b - 0.5f}, {A.max.x, A.min.y + b - 0.5f}, Stroke{1, separator});

  // The bands begin at the cells, so toggles and bars cannot run into the headers. The level
  // buttons lie beside the headers, outside both bands, and therefore get the painter clipped to
  // the whole area.
  const Rect row_band{{A.min.x, g.cells.min.y}, {A.min.x + a, A.max.y}};
  const Rect col_band{{g.cells.min.x, A.min.y}, {A.max.x, A.min.y + b}};
  const platform::Painter rows_painter = painter.with_clip(row_band), cols_painter = painter.with_clip(col_band),
                          grid_painter = painter.with_clip(A);
  const OutlineMetrics m = outline_metrics(g.zoom());
  const platform::FamilyId family = text.family("ui").value_or(0);
  char label[4];
  for_each_item(
      g,
      [&](const OutlineButton& button) {
        platform::Painter p = button.kind == OutlineButton::Kind::Level ? grid_painter
                              : button.rows                            ? rows_painter
                                                                       : cols_painter;
        p.rect(button.rect, CornerRadii::same(1), face, Stroke{1, ink, StrokeAlign::Inside});
        std::string_view t;
        if (button.kind == OutlineButton::Kind::Level) {
          const unsigned v = button.level;
          std::size_t k = 0;
          if (v >= 10) label[k++] = char('0' + v / 10);
          label[k++] = char('0' + v % 10);
          t = std::string_view(label, k);
        } else {
          t = button.collapsed ? std::string_view("+") : std::string_view("\u2212");
        }
        p.text(button.rect.center(), platform::Anchor::Center, t, family, m.label_px, ink);
      },
      [&](const OutlineBar& bar) {
        // Both ends of a row bar take their x from the same value, so the exact comparison of
        // floats holds.
        platform::Painter p = bar.a.x == bar.b.x ? rows_painter : cols_painter;
        p.line(bar.a, bar.b, Stroke{1, ink});
        if (bar.has_tick) p.line(bar.tick_a, bar.tick_b, Stroke{1, ink});
      });
}

std::optional<OutlineButton> outline_button_at(const GridLayout& g, const model::Sheet&, float x, float y) {
  const Rect A = g.area;
  const float a = g.row_gutter_width, b = g.col_gutter_height;
  // Written as a negation so that a NaN coordinate is refused as well.
  if (!(x >= A.min.x && y >= A.min.y)) return std::nullopt;
  const bool in_rows = x <= A.min.x + a && y <= A.max.y;
  const bool in_cols = x <= A.max.x && y <= A.min.y + b;
  if (!(in_rows || in_cols) || (a <= 0 && b <= 0)) return std::nullopt;
  std::optional<OutlineButton> hit;
  for_each_item(
      g,
      [&](const OutlineButton& button) {
        // The walk cannot be stopped early, so later buttons are ignored once one is hit; the
        // first in list order wins.
        if (hit) return;
        const Rect r = button.rect.expand(HIT_SLACK);
        if (x >= r.min.x && x <= r.max.x && y >= r.min.y && y <= r.max.y) hit = button;
      },
      [](const OutlineBar&) {});
  return hit;
}

OutlineCommand outline_button_command(const OutlineButton& b) {
  OutlineCommand c;
  c.axis = b.rows ? "rows" : "cols";
  if (b.kind == OutlineButton::Kind::Level) {
    c.id = "data.showLevels";
    c.show_levels = b.level;
    return c;
  }
  c.id = b.collapsed ? "data.showDetail" : "data.hideDetail";
  // Lines count from 0 and the command's text from 1: rows 3 to 7 become "4:8", columns 1 to 3
  // become "B:D".
  c.range = b.rows ? std::to_string(std::uint64_t(b.first) + 1) + ":" + std::to_string(std::uint64_t(b.last) + 1)
                   : core::column_letters(b.first) + ":" + core::column_letters(b.last);
  c.level = b.level;
  return c;
}

std::string outline_button_label(const OutlineButton& b) {
  if (b.kind == OutlineButton::Kind::Level) return std::to_string(unsigned(b.level));
  return b.collapsed ? "+" : "\u2212";
}

bool outline_gutter_pointer(UiApp& app, platform::Context& ctx, const platform::Response& grid,
                            const GridLayout& layout, const model::Sheet& sheet) {
  if (!(grid.clicked || grid.drag_started) || !grid.interact_pos) return false;
  // A drag start is taken as it is; a click must be backed by a primary button release among this
  // frame's events.
  if (!grid.drag_started) {
    // A click of the pointer, not Enter or Space on the focused grid.
    bool released = false;
    for (const platform::InputEvent& e : ctx.input().events())
      released = released || (e.kind == platform::EventKind::PointerButton && !e.pressed &&
                               e.button == platform::PointerButton::Primary);
    if (!released) return false;
  }
  float x = grid.interact_pos->x;
  const float y = grid.interact_pos->y;
  // The gutter is laid out unmirrored, so the pointer is mirrored instead: in an area from 0 to
  // 1000, x = 990 is looked up at 10.
  if (layout.right_to_left) x = layout.area.min.x + layout.area.max.x - x;
  const std::optional<OutlineButton> b = outline_button_at(layout, sheet, x, y);
  if (!b) return false;
  const OutlineCommand c = outline_button_command(*b);
  send_outline_command(app, c);
  return true;
}

}  // namespace quorvel::ui::grid
