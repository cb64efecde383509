/*
 * Both bars run the same steps: take the sheet's last used line, turn it into a content length
 * through the grid layout, widen the range to hold the current offset, freeze it during a drag,
 * paint track and thumb, then turn drag, click or wheel into a new offset. Offsets are kept in
 * unscaled sheet units, so screen distances from the wheel and the view size are divided by the
 * layout's scale. The new offset goes into the active sheet's scroll state with a repaint request,
 * so the thumb drawn in this frame still shows the old one.
 */
#include "ui/grid/scroll_bars.hpp"

#include <algorithm>
#include <cmath>

#include "model/sheet_access.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::Rect;

ScrollBarColors scroll_bar_colors(const theme::ThemeColors& t) { return {t.scroll_track, t.text_faint, t.text_muted}; }

Thumb scroll_thumb(float length, float view, float max, float offset, bool floor_one) {
  Thumb t;
  // With length 300, view 500 and max 1000 the thumb is 300 * 500 / 1500 = 100 long and the track
  // 200; offset 250 then starts it at 50. Without the floor, a zero view and a zero max divide 0
  // by 0, and the NaN becomes a full-length thumb below.
  const float denom = floor_one ? std::max(view + max, 1.0f) : view + max;
  float len = length * view / denom;
  if (!std::isfinite(len)) len = length;
  // The 24-pixel minimum is itself capped by the length, because std::clamp needs its low bound
  // not above its high one. A bar 10 long gets a thumb of 10 and a track of 0, which the callers
  // test before dividing by it.
  t.length = std::clamp(len, std::min(length, 24.0f), length);
  t.track = length - t.length;
  t.start = max > 0 ? std::clamp(offset / max, 0.0f, 1.0f) * t.track : 0;
  return t;
}

std::uint32_t scroll_extent_line(std::optional<std::uint32_t> used_last, std::uint32_t min_line, std::uint32_t last_line) {
  if (!used_last) return min_line;
  // The sum is made in 64 bits so that adding 10 cannot wrap. For columns with a minimum of 26, a
  // last used column 5 gives 15 and so 26, while 40 gives 50.
  const std::uint64_t e = std::uint64_t(*used_last) + 10;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(e, min_line, last_line));
}

namespace {

const model::Sheet* active_sheet(UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return nullptr;
  const model::Workbook& wb = *book->model;
  return wb.active_sheet < wb.sheets.size() ? wb.sheets[wb.active_sheet].get() : nullptr;
}

// The sheet's used range, walked again only for another sheet record (finding it visits every band
// of the sheet). The record is held, so a freed record's address never answers for another.
std::optional<core::RangeRef> used_range_of(UiApp& app, platform::Context& ctx, const model::Sheet& sheet) {
  struct Known {
    model::SharedSheet sheet;
    std::optional<core::RangeRef> used;
  };
  Known& known = ctx.memory().get_or<Known>(platform::Id::fixed("quorvel.grid.used_range"), Known{});
  if (known.sheet.get() == &sheet) return known.used;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return model::used_range(sheet);
  // The caller passes a plain reference, so the shared record to hold is looked up among the
  // book's sheets. A sheet not found there has its range computed each time and leaves the cache
  // as it was.
  for (const model::SharedSheet& held : book->model->sheets) {
    if (held.get() != &sheet) continue;
    known.sheet = held;
    known.used = model::used_range(sheet);
    return known.used;
  }
  return model::used_range(sheet);
}

// The range while a drag lasts: stored when it begins, read while it goes on.
float drag_range(platform::Context& ctx, const platform::Response& r, float max) {
  // The key derives from the bar's own response id, so the two bars keep separate ranges. A range
  // that followed the offset during a drag would change the thumb's length and speed under the
  // pointer.
  const platform::Id extent = r.id.with("extent");
  if (r.drag_started) ctx.memory().set<float>(extent, max);
  if (r.dragged || r.drag_stopped)
    if (auto stored = ctx.memory().get<float>(extent)) return *stored;
  return max;
}

}  // namespace

void show_horizontal_scroll_bar(UiApp& app, platform::Context& ctx, platform::Id strip_id, Rect bar,
                                const std::optional<GridLayout>& layout, const ScrollBarColors& colors) {
  if (!(bar.width() > 0 && bar.height() > 0) || !layout) return;
  const model::Sheet* sheet = active_sheet(app);
  if (!sheet) return;
  const GridLayout& g = *layout;
  const float x = sheet_scroll_offset(app).x;
  // Frozen columns do not scroll, so they count neither in the view nor in the content length
  // below.
  const float view = std::max(0.0f, (g.cells.max.x - g.cells.min.x - g.frozen_width) / g.scale);
  std::optional<std::uint32_t> used_last;
  if (auto used = used_range_of(app, ctx, *sheet)) used_last = used->end.col;
  const std::uint32_t e = scroll_extent_line(used_last, 26, LAST_COL);
  const float content = float(g.column_offset(e) - g.column_offset(g.frozen_cols));
  float max = content - view;
  // Written as a negation so that a NaN range also falls back to the offset. With content 800,
  // view 500 and offset 450, the range grows from 300 to 450 and the thumb stands at the end.
  if (!(max >= x)) max = x;
  max = std::max(max, 0.0f);

  const platform::Response r = ctx.interact(bar, strip_id.with("hscroll"), platform::SenseClick | platform::SenseDrag);
  max = drag_range(ctx, r, max);
  const Thumb t = scroll_thumb(bar.width(), view, max, x, true);
  // In a right-to-left sheet the offset grows leftwards: the thumb is placed from the bar's right
  // edge, and d turns screen movement into offset movement.
  const float d = g.right_to_left ? -1.0f : 1.0f;
  const float left = g.right_to_left ? bar.max.x - t.length - t.start : bar.min.x + t.start;
  platform::Painter p = ctx.painter();
  p.rect_filled(bar, colors.track);
  const Rect thumb{{left, bar.min.y + 3}, {left + t.length, bar.min.y + 3 + std::max(bar.height() - 6, 0.0f)}};
  p.rect_filled(thumb, r.hovered || r.dragged ? colors.thumb_hot : colors.thumb, platform::CornerRadii::same(4));

  float n = x;
  if (t.track > 0 && r.dragged) {
    // The whole track stands for the whole range: with max 1000 and track 200, a drag of 10 pixels
    // moves the offset by 50.
    n = x + max * (r.drag_delta.x * d / t.track);
  } else if (r.clicked && r.interact_pos) {
    const float px = r.interact_pos->x;
    if (px < thumb.min.x) n = x - view * d;
    else if (px > thumb.max.x) n = x + view * d;
  }
  if (r.hovered) {
    const platform::Vec2 delta = ctx.input().smooth_scroll_delta();
    // A sideways wheel movement wins; without one, the vertical wheel scrolls the columns, and the
    // reading direction does not turn it round.
    n -= (delta.x != 0 ? d * delta.x : delta.y) / g.scale;
  }
  // Only the low end is bounded. Outside a drag, an offset past max is stored as it is and the
  // next frame's range grows to hold it.
  n = std::max(n, 0.0f);
  if (n != x || std::isnan(n)) {
    if (ScrollOffset* o = sheet_scroll_offset_mut(app)) o->x = std::isnan(n) ? 0 : n;
    ctx.request_repaint();
  }
}

void show_vertical_scroll_bar(UiApp& app, platform::Context& ctx, platform::Painter& painter, platform::Id grid_id,
                              const GridLayout& g, const model::Sheet& sheet, Rect strip, float limit,
                              const ScrollBarColors& colors) {
  const Rect bar{{strip.min.x, g.cells.min.y + g.frozen_height}, {strip.max.x, strip.max.y}};
  if (!(bar.height() > 0) || !(strip.width() > 0)) return;
  const float y = sheet_scroll_offset(app).y;
  const float view = bar.height() / g.scale;
  std::optional<std::uint32_t> used_last;
  if (auto used = used_range_of(app, ctx, sheet)) used_last = used->end.row;
  const std::uint32_t e = scroll_extent_line(used_last, 100, LAST_ROW);
  const float content = float(g.row_offset(e) - g.row_offset(g.frozen_rows));
  float raw = content - view;
  if (!(raw >= y)) raw = y;
  // The limit wins over the current offset, so max can be smaller than y; scroll_thumb then holds
  // the thumb at the end of the track.
  float max = std::min(limit, std::max(raw, 0.0f));

  const platform::Response r = ctx.interact(bar, grid_id.with("vscroll"), platform::SenseClick | platform::SenseDrag);
  max = drag_range(ctx, r, max);
  const Thumb t = scroll_thumb(bar.height(), view, max, y, false);
  painter.rect_filled(bar, colors.track);
  const float top = bar.min.y + t.start;
  const Rect thumb{{strip.min.x + 3, top}, {strip.min.x + 3 + std::max(strip.width() - 6, 0.0f), top + t.length}};
  painter.rect_filled(thumb, r.hovered || r.dragged ? colors.thumb_hot : colors.thumb, platform::CornerRadii::same(4));

  float n = y;
  if (t.track > 0 && r.dragged) {
    n = y + max * (r.drag_delta.y / t.track);
  } else if (r.clicked && r.interact_pos) {
    if (r.interact_pos->y < thumb.min.y) n = y - view;
    else if (r.interact_pos->y > thumb.max.y) n = y + view;
  }
  if (r.hovered) n -= ctx.input().smooth_scroll_delta().y / g.scale;
  // NaN is replaced before the clamp, and the upper bound is floored at 0 to keep the bounds in
  // order for a negative limit. The offset is held to limit, not max, so wheel and page clicks can
  // pass the present range.
  n = std::clamp(std::isnan(n) ? 0.0f : n, 0.0f, std::max(limit, 0.0f));
  if (n != y) {
    if (ScrollOffset* o = sheet_scroll_offset_mut(app)) o->y = n;
    ctx.request_repaint();
  }
}

}  // namespace quorvel::ui::grid
