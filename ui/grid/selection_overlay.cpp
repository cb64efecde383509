/*
 * Paints what lies over the cells, in an order where later shapes cover earlier ones: selection
 * tint, boxes of a formula's references, the current range's border, the active cell's outline,
 * the fill handle, the preview of a running drag, and the moving dashes of a copy. The visible
 * window decides by row and column which ranges are worth drawing, and the helpers then cut shapes
 * to just beyond the painter's clip. The rectangle of the current range comes from the caller and
 * is shared by tint, border and handle, so these stay aligned. Parsed formula references are kept
 * in a cache between frames.
 */
#include "ui/grid/selection_overlay.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/copy_mark.hpp"
#include "model/sheet_access.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "core/text.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::Dash;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

namespace {

constexpr Color WHITE = Color::rgb(0xFF, 0xFF, 0xFF);
constexpr Color FILL_PREVIEW = Color::rgb(0x5A, 0x5A, 0x5A);
constexpr Color MOVE_PREVIEW = Color::rgb(0x6E, 0x6E, 0x6E);

bool finite(Rect r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

// A rectangle cut down to the painter's clip grown by `margin`: an edge that moves lies outside
// the clip by more than any stroke here is wide, so what shows is unchanged, while a box around
// whole columns stays a short path (its dashes are counted only where it can be seen).
Rect near_clip(Rect r, Rect clip, float margin) {
  const Rect m = clip.expand(margin);
  // A rectangle wholly outside the grown clip comes out with its minimum past its maximum, which
  // the callers test for before drawing.
  return Rect{{std::max(r.min.x, m.min.x), std::max(r.min.y, m.min.y)}, {std::min(r.max.x, m.max.x), std::min(r.max.y, m.max.y)}};
}

void fill(platform::Painter& p, Rect r, Color c) {
  r = near_clip(r, p.clip(), 2);
  if (!r.empty()) p.rect_filled(r, c);
}

void dashed_box(platform::Painter& p, Rect r, Stroke stroke, Dash dash) {
  r = near_clip(r, p.clip(), 8);
  // A box of zero width or height still passes and is drawn as a line; an inverted one, or one
  // with a NaN edge, is dropped.
  if (!(r.max.x >= r.min.x && r.max.y >= r.min.y)) return;
  const Vec2 pts[] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
  p.path(pts, true, stroke, dash);
}

void stroke_box(platform::Painter& p, Rect r, Stroke stroke) {
  r = near_clip(r, p.clip(), 8);
  if (!r.empty()) p.rect_stroke(r, stroke);
}

// The active cell's rectangle: the merged area holding it, else its own cell.
Rect active_rect(const GridLayout& g, const model::Sheet& sheet, core::CellRef active) {
  if (const std::optional<core::RangeRef> m = model::merge_at(sheet, active.row, active.col)) return range_screen_rect(g, *m);
  return g.cell_rect(active.row, active.col);
}

// `r` less `hole`, as up to four rectangles without overlaps: above, below, then left and right of
// the hole between its top and bottom.
std::size_t subtract(Rect r, Rect hole, std::array<Rect, 4>& out) {
  const Rect h = r.intersect(hole);
  if (h.empty()) {
    out[0] = r;
    return r.empty() ? 0 : 1;
  }
  std::size_t n = 0;
  const auto add = [&](Rect piece) {
    if (!piece.empty()) out[n++] = piece;
  };
  // For r from (0, 0) to (100, 60) and a hole from (20, 20) to (40, 40), the pieces are the
  // full-width strips y 0 to 20 and 40 to 60, then x 0 to 20 and 40 to 100 between them.
  // Overlapping pieces would lay a translucent tint twice. Empty pieces are not stored, so a hole
  // at a corner yields two.
  add(Rect{r.min, {r.max.x, h.min.y}});
  add(Rect{{r.min.x, h.max.y}, r.max});
  add(Rect{{r.min.x, h.min.y}, {h.min.x, h.max.y}});
  add(Rect{{h.max.x, h.min.y}, {r.max.x, h.max.y}});
  return n;
}

void paint_editor_references(platform::Painter& p, const GridLayout& g, const model::Sheet& sheet, const UiApp& app,
                             VisibleWindow window, ReferenceBoxCache* cache) {
  const std::optional<CellEditor>& editor = app.cell_editor;
  if (!editor || !editor::is_formula_entry(editor->text)) return;
  const engine::OpenWorkbook* book = app.engine.active_book();
  // The editor remembers its sheet by index, so the index is checked against the book before use.
  if (!book || editor->sheet >= book->model->sheets.size()) return;
  // Serves when the caller passes no cache. It is declared outside the call because boxes_for
  // returns a view into the cache, which must live until painting ends.
  ReferenceBoxCache local;
  paint_reference_boxes(p, g, sheet.name, book->model->sheets[editor->sheet]->name,
                        (cache ? *cache : local).boxes_for(editor->text), window);
}

// The 2-pixel band around the current range, less the 8 x 8 square where the fill handle sits.
void paint_border(platform::Painter& p, Rect current, Color color) {
  if (!finite(current) || !finite(p.clip())) return;
  // For a range from 10 to 50 on one axis, r is 9.5 to 50.5, o is 8.5 to 51.5 and i is 10.5 to
  // 49.5, which makes the band 2 pixels wide. The gap for the handle begins at 46.5.
  const Rect r = current.expand(0.5f);
  const Rect o = r.expand(1), i = r.expand(-1);
  const float gap_x = r.max.x - 4, gap_y = r.max.y - 4;
  // Top and bottom take the corners and the sides run only between them, so no part of the band is
  // filled twice.
  fill(p, Rect{o.min, {o.max.x, i.min.y}}, color);                                   // top
  fill(p, Rect{{o.min.x, i.max.y}, {std::min(o.max.x, gap_x), o.max.y}}, color);     // bottom, up to the gap
  fill(p, Rect{{o.min.x, i.min.y}, {i.min.x, i.max.y}}, color);                      // left
  fill(p, Rect{{i.max.x, i.min.y}, {o.max.x, std::min(i.max.y, gap_y)}}, color);     // right, down to the gap
}

}  // namespace

bool VisibleWindow::shows(const core::RangeRef& r) const {
  const std::uint32_t r0 = std::min(r.start.row, r.end.row), r1 = std::max(r.start.row, r.end.row);
  const std::uint32_t c0 = std::min(r.start.col, r.end.col), c1 = std::max(r.start.col, r.end.col);
  // Both ends are inclusive: for a window of rows 10 to 20, a range of rows 18 to 25 shows and one
  // of rows 21 to 25 does not.
  return r0 <= last_row && r1 >= first_row && c0 <= last_col && c1 >= first_col;
}

std::span<const ReferenceSpan> ReferenceBoxCache::boxes_for(const std::string& text) {
  // The flag tells a cache that has parsed nothing yet from one holding the result for an empty
  // text. The returned span points into boxes_, so a later call with another text invalidates it.
  if (!valid_ || text != text_) {
    text_ = text;
    valid_ = true;
    boxes_ = formula_text_references(text);
  }
  return boxes_;
}

void paint_reference_boxes(platform::Painter& p, const GridLayout& g, std::string_view painted_sheet,
                           std::string_view editor_sheet, std::span<const ReferenceSpan> references,
                           VisibleWindow window) {
  for (const ReferenceSpan& ref : references) {
    // A reference without a sheet name belongs to the sheet being edited, not the one painted.
    // With another sheet on show, only references that name it get a box.
    const std::string_view named = ref.sheet ? std::string_view(*ref.sheet) : editor_sheet;
    if (!core::equals_ascii_nocase(named, painted_sheet) || !window.shows(ref.range())) continue;
    // The palette repeats after eight colours, so colour 9 takes entry 1.
    const std::uint32_t rgb = REFERENCE_PALETTE[ref.colour % 8];
    const Color full = Color::rgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
    const Rect r = range_screen_rect(g, ref.range());
    fill(p, r, reference_fill(rgb));
    stroke_box(p, r, Stroke{1.5f, full, StrokeAlign::Centre});
    for (const Vec2 corner : {r.min, Vec2{r.max.x, r.min.y}, r.max, Vec2{r.min.x, r.max.y}})
      fill(p, Rect{{corner.x - 2, corner.y - 2}, {corner.x + 2, corner.y + 2}}, full);
  }
}

ReferenceBoxCache& reference_box_cache(platform::Context& ctx) {
  // The memory slot holds a shared pointer, filled on first use, so later frames with this context
  // get the same cache and an unchanged formula is not parsed again.
  auto& held = ctx.memory().get_or<std::shared_ptr<ReferenceBoxCache>>(platform::Id::fixed("quorvel.reference_boxes"), nullptr);
  if (!held) held = std::make_shared<ReferenceBoxCache>();
  return *held;
}

Rect range_screen_rect(const GridLayout& g, const core::RangeRef& r) {
  // Sorting the corners first lets a range selected upwards or leftwards give the same rectangle
  // as its mirror.
  const std::uint32_t r0 = std::min(r.start.row, r.end.row), r1 = std::max(r.start.row, r.end.row);
  const std::uint32_t c0 = std::min(r.start.col, r.end.col), c1 = std::max(r.start.col, r.end.col);
  return Rect{g.cell_rect(r0, c0).min, g.cell_rect(r1, c1).max};
}

Color reference_fill(std::uint32_t rgb) {
  // Premultiplied: each channel and the opacity times 0.12, to the nearest whole value; kept here as
  // the straight colour of that premultiplied one.
  const auto premul = [](std::uint32_t v) { return std::clamp(std::lround(double(v) * 0.12), 0L, 255L); };
  // The opacity is 255 * 0.12 = 30.6, so 31. A channel of 128 becomes 15 premultiplied and 15 *
  // 255 / 31 = 123 straight; the rounding loss is kept on purpose of matching the premultiplied
  // colour.
  const long a = premul(255);
  const auto straight = [&](std::uint32_t v) { return std::uint8_t(std::clamp(std::lround(double(premul(v)) * 255.0 / double(a)), 0L, 255L)); };
  return Color::rgba(straight((rgb >> 16) & 0xFF), straight((rgb >> 8) & 0xFF), straight(rgb & 0xFF), std::uint8_t(a));
}

void paint_selection_overlay(platform::Painter& p, const GridLayout& g, const model::Sheet& sheet,
                             std::span<const core::RangeRef> selection, core::CellRef active, Rect current,
                             const theme::ThemeColors& colors, const UiApp& app, VisibleWindow window,
                             ReferenceBoxCache* cache) {
  // The last range of the selection is the current one, and an empty selection stands for the
  // active cell alone. The rectangle passed as current has to belong to this same range.
  const core::RangeRef current_range = selection.empty() ? core::RangeRef::single(active) : selection.back();
  const bool current_visible = window.shows(current_range);
  const Rect active_box = active_rect(g, sheet, active);

  // Tint: the selected area less the active cell.
  const bool one_cell = selection.size() == 1 && selection[0].start == selection[0].end;
  // A single selected cell gets no tint, as it is the active cell and would be cut out anyway.
  if (!selection.empty() && !one_cell) {
    for (std::size_t k = 0; k < selection.size(); ++k) {
      if (!window.shows(selection[k])) continue;
      const Rect r = k + 1 == selection.size() ? current : range_screen_rect(g, selection[k]);
      std::array<Rect, 4> pieces;
      const std::size_t n = subtract(r, active_box, pieces);
      for (std::size_t i = 0; i < n; ++i) fill(p, pieces[i], colors.selection_fill);
    }
  }

  paint_editor_references(p, g, sheet, app, window, cache);

  if (current_visible) paint_border(p, current, colors.selection_border);

  // The border encloses only the last range, so with several ranges the active cell gets an
  // outline of its own.
  if (selection.size() >= 2 && window.shows(active)) stroke_box(p, active_box, Stroke{1, colors.selection_border, StrokeAlign::Inside});

  // Fill handle, in the pane that shows the current range's last cell.
  const core::CellRef last{std::max(current_range.start.row, current_range.end.row),
                           std::max(current_range.start.col, current_range.end.col)};
  // The handle is left out while a cell is being edited. The white 8-pixel square under the
  // coloured 6-pixel one leaves a white rim of 1 pixel.
  if (!app.cell_editor && window.shows(selection.empty() ? active : last) && finite(current)) {
    const Vec2 c = current.max;
    p.rect_filled(Rect{{c.x - 4, c.y - 4}, {c.x + 4, c.y + 4}}, WHITE);
    p.rect_filled(Rect{{c.x - 3, c.y - 3}, {c.x + 3, c.y + 3}}, colors.selection_border);
  }

  // Previews of the gesture under way.
  if (const auto* drag = std::get_if<DragFillHandle>(&app.grid_drag); drag && drag->moved && window.shows(drag->target)) {
    dashed_box(p, range_screen_rect(g, drag->target), Stroke{1.5f, FILL_PREVIEW}, Dash{4, 3, 0});
  } else if (const auto* move = std::get_if<DragMoveCells>(&app.grid_drag); move && move->moved) {
    // The preview has the size of the current range: 3 rows dropped at row 10 end at row 12. The
    // 64-bit sums cannot wrap, and the end is held to the sheet's last row and column.
    const std::uint64_t rows = current_range.rows(), cols = current_range.cols();
    const core::CellRef from{move->dest_row, move->dest_col};
    const core::CellRef to{std::uint32_t(std::min<std::uint64_t>(from.row + rows - 1, LAST_ROW)),
                           std::uint32_t(std::min<std::uint64_t>(from.col + cols - 1, LAST_COL))};
    const core::RangeRef dest{from, to};
    if (window.shows(dest)) stroke_box(p, range_screen_rect(g, dest), Stroke{2, MOVE_PREVIEW, StrokeAlign::Centre});
  } else if (const auto* columns = std::get_if<DragMoveColumns>(&app.grid_drag); columns && columns->target_valid) {
    // The target is held to the last column, so a drop position past it still marks a column of
    // the sheet.
    const float x = g.column_x(std::min(columns->target_col, LAST_COL));
    p.line({x, g.area.min.y}, {x, g.area.max.y}, Stroke{3, colors.accent});
  }

  // Moving dashes around the marked cells of this window, on their sheet wherever it stands now.
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::optional<engine::EngineClipboard>& clip = app.engine.clipboard;
  // The order of the tests matters: the clipboard and the book are read only after the copy mark
  // and the book pointer have been checked. An empty source sheet equals no index, so nothing is
  // drawn then.
  if (engine::copy_marked(app.engine) && book && clip->book_id == book->id && window.shows(clip->range) &&
      engine::clipboard_source_sheet(app.engine, *clip) == std::optional<std::size_t>(book->model->active_sheet)) {
    // The phase shifts where the dashes begin; a changing value makes them appear to move.
    const Dash dash{4, 4, app.marquee_phase};
    const Stroke stroke{2, colors.selection_border, StrokeAlign::Centre};
    if (clip->source_ranges.empty()) {
      // Shrinking by half a pixel puts the centred 2-pixel stroke 1.5 pixels inside the range's
      // edge and 0.5 outside.
      dashed_box(p, range_screen_rect(g, clip->range).expand(-0.5f), stroke, dash);
    } else {
      for (const core::RangeRef& r : clip->source_ranges) dashed_box(p, range_screen_rect(g, r).expand(-0.5f), stroke, dash);
    }
  }
}

}  // namespace quorvel::ui::grid
