/*
 * Turns each object's anchor into a screen rectangle, passes over those that miss the painter's
 * clip and draws the rest kind by kind into the frame's shape list. Shapes, pictures and charts
 * are bracketed by two empty marker entries whose indices go into the paint state as spans;
 * slicers record none. The mirror pass reads those spans afterwards, so it has to run on the same
 * shape list while the indices still hold. The texture, chart and slicer caches sit in the same
 * state and outlast the frame, while the spans are rebuilt on each call.
 */
#include "ui/grid/object_painter.hpp"

#include <algorithm>
#include <cmath>

#include "chart/chart_data.hpp"
#include "core/text.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"
#include "model/workbook.hpp"
#include "ui/chartview/chart_painter.hpp"
#include "ui/paint/shape_drawing.hpp"
#include "ui/paint/slicer_panel.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::Vec2;

namespace {

constexpr Color OBJECT_SHADOW = Color::rgba(0, 0, 0, 18);
constexpr Color PICTURE_PLACEHOLDER = Color::rgb(0xE6, 0xE6, 0xE6);
constexpr Color SOURCE_OUTLINE = Color::rgb(0x2E, 0x6F, 0xD8);

// The kind is compared as well as the id, so a chart and a picture carrying the same id are not
// both marked. Without an app nothing counts as selected.
bool object_selected(const ObjectPaintInputs& in, std::string_view kind, std::uint32_t id) {
  return in.app && in.app->selected_object && in.app->selected_object->id == id && in.app->selected_object->kind == kind;
}

// An empty entry that marks where an object's drawing begins or ends.
std::size_t object_marker(platform::Painter& painter) {
  // Read before the marker is added, so the result is the index of the marker itself.
  const std::size_t at = painter.next_index();
  painter.rect(Rect{}, {}, Color::transparent());
  return at;
}

// The drop is a fixed 1.5 on screen and does not grow with the zoom.
Rect shadow_of(const Rect& r) { return Rect{{r.min.x, r.min.y + 1.5f}, {r.max.x, r.max.y + 1.5f}}; }

// The source ranges of a selected chart's series on the displayed sheet, outlined.
void outline_chart_sources(platform::Painter& painter, const GridLayout& layout, const model::Workbook& wb,
                           std::size_t sheet_index, const model::Chart& chart) {
  for (const model::Series& series : chart.series) {
    const std::optional<chart::ChartReference> ref = chart::parse_chart_reference(wb, sheet_index, series.values);
    // Series whose values are no readable reference, or that point to another sheet, get no
    // outline.
    if (!ref || ref->sheet != sheet_index) continue;
    const core::RangeRef& r = ref->range;
    // The corners may come in either order: a start row of 4 and an end row of 1 give r0 = 1 and
    // r1 = 4.
    const std::uint32_t r0 = std::min(r.start.row, r.end.row), r1 = std::max(r.start.row, r.end.row);
    const std::uint32_t c0 = std::min(r.start.col, r.end.col), c1 = std::max(r.start.col, r.end.col);
    const Rect a = layout.cell_rect(r0, c0), b = layout.cell_rect(r1, c1);
    const Rect whole{a.min, b.max};
    // Each segment supplies only the horizontal extent; top and bottom come from the whole range,
    // and the intersection drops segments that fall outside it.
    for (const Rect& piece : layout.column_span_segments(core::RangeRef{{r0, c0}, {r1, c1}})) {
      const Rect part = whole.intersect(Rect{{piece.min.x, whole.min.y}, {piece.max.x, whole.max.y}});
      if (part.empty()) continue;
      painter.rect_stroke(part, platform::Stroke{1.5f, SOURCE_OUTLINE, platform::StrokeAlign::Inside});
    }
  }
}

}  // namespace

Rect object_rect(const GridLayout& layout, const model::Anchor& anchor) {
  const float z = layout.scale;
  const float x0 = layout.column_x(anchor.cell.col) + anchor.dx * z;
  const float y0 = layout.row_y(anchor.cell.row) + anchor.dy * z;
  // NaN needs its own test because std::max(NaN, 1.0f) returns its first argument, the NaN.
  const float h = std::isnan(anchor.height) ? 1.0f : std::max(anchor.height, 1.0f);
  // With a zoom of 2, a column at x = 100, dx = 10 and a width of 50, the object spans x = 120 to
  // 220.
  return Rect{{x0, y0}, {x0 + anchor.width * z, y0 + h * z}};
}

bool object_visible(const Rect& r, const Rect& clip) {
  // One NaN or infinite edge is enough to refuse the object, so such a rectangle never reaches the
  // drawing code or the spans.
  if (!(std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y)))
    return false;
  return !r.intersect(clip).empty();
}

void paint_sheet_objects(const ObjectPaintInputs& in, platform::Painter& painter, const GridLayout& layout,
                         const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index,
                         const model::Sheet& sheet, ObjectPaintState& state) {
  // Cleared before the early return: spans left from an earlier frame would index into a shape
  // list that has since been replaced.
  state.spans.clear();
  if (!workbook) return;
  const model::Workbook& wb = *workbook;
  const float z = layout.scale;
  const Rect clip = painter.clip();
  const model::Theme& theme = *wb.theme;

  // 1. Shapes.
  paint::ShapeSelection selection;
  if (in.app && in.app->selected_object && in.app->selected_object->kind == "shape")
    selection.selected = in.app->selected_object->id;
  if (in.app && in.app->text_box_edit && in.app->text_box_edit->sheet == sheet_index) {
    // The sheet index alone would also match a sheet at the same position in another workbook, so
    // the edit's window must be the active book too.
    const engine::OpenWorkbook* book = in.app->engine.active_book();
    if (book && book->id == in.app->text_box_edit->window) selection.editing = in.app->text_box_edit->shape_id;
  }
  for (const model::Shape& shape : sheet.shapes) {
    const Rect r = object_rect(layout, shape.anchor);
    if (!object_visible(r, clip)) continue;
    const std::size_t first = object_marker(painter);
    paint::draw_shape(painter, shape, r, z, theme, selection);
    // The closing marker is added while the span is built, after the last entry of the object;
    // whatever is drawn later is outside the block and does not move with it.
    state.spans.push_back(ObjectSpan{first, object_marker(painter), r});
  }

  // 2. Pictures.
  for (const model::Image& image : sheet.images) {
    const Rect r = object_rect(layout, image.anchor);
    if (!object_visible(r, clip)) continue;
    const std::size_t first = object_marker(painter);
    const std::optional<platform::TextureId> tex =
        in.loader ? state.pictures.texture(image.data, *in.loader) : std::nullopt;
    // The grey box stands in both when there is no loader and when the loader yields no texture.
    if (tex) painter.image(r, *tex);
    else painter.rect_filled(r, PICTURE_PLACEHOLDER);
    if (object_selected(in, "image", image.id)) paint::draw_selection_handles(painter, r);
    state.spans.push_back(ObjectSpan{first, object_marker(painter), r});
  }

  // 3. Charts.
  state.charts.begin(workbook, sheet_index);
  for (const model::Chart& chart : sheet.charts) {
    const Rect r = object_rect(layout, chart.anchor);
    if (!object_visible(r, clip)) continue;
    const std::size_t first = object_marker(painter);
    painter.rect_filled(shadow_of(r), OBJECT_SHADOW, platform::CornerRadii::same(2));
    painter.rect_filled(r, Color::rgb(0xFF, 0xFF, 0xFF));
    const chartview::UiTextMeasure measure(painter, z);
    const chart::ChartScene& scene = state.charts.scene(chart, z, measure);
    // Only the chart's content is confined to its rectangle; the handles and source outlines below
    // use the outer painter, since the source cells lie elsewhere on the sheet.
    platform::Painter inside = painter.with_clip(r);
    chartview::paint_chart(inside, r.min, z, scene);
    if (object_selected(in, "chart", chart.id)) {
      paint::draw_selection_handles(painter, r);
      outline_chart_sources(painter, layout, wb, sheet_index, chart);
    }
    state.spans.push_back(ObjectSpan{first, object_marker(painter), r});
  }

  // 4. Slicers.
  state.slicers.begin(workbook, sheet_index);
  for (const model::Slicer& slicer : sheet.slicers) {
    const Rect r = object_rect(layout, slicer.anchor);
    if (!object_visible(r, clip)) continue;
    const std::vector<paint::SlicerItem>& items = state.slicers.items(slicer);
    // The layout is scratch shared by all slicers, so it must be filled for this one just before
    // it is painted.
    paint::slicer_layout(r, z, items.size(), slicer.columns, state.slicer_layout);
    paint::paint_slicer(painter, slicer, r, z, items, state.slicer_layout, in.dark);
    if (object_selected(in, "slicer", slicer.id)) paint::draw_selection_handles(painter, r);
  }
}

void mirror_object_spans(platform::ShapeList& shapes, const std::vector<ObjectSpan>& spans, float axis) {
  for (const ObjectSpan& span : spans) {
    // Mirroring about axis / 2 and then about back / 2 adds up to a plain shift by axis - (min.x +
    // max.x). For axis = 1000 and an object from 100 to 300, back is 1600: 100 goes to 900 and
    // then 700, 300 goes to 700 and then 900, so the left edge stays on the left.
    const float back = 2 * axis - (span.rect.min.x + span.rect.max.x);
    // `last` is inclusive, hence the + 1; the minimum keeps the loop inside a shorter list.
    const std::size_t end = std::min(span.last + 1, shapes.size());
    for (std::size_t i = span.first; i < end; ++i) {
      // Two mirrors move without flipping; the clip keeps the single mirror (the cell area's).
      shapes.mirror_x(i, i + 1, axis);
      const Rect clip = shapes[i].clip;
      shapes.mirror_x(i, i + 1, back);
      shapes.at_mut(i).clip = clip;
    }
  }
}

}  // namespace quorvel::ui::grid
