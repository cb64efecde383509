/*
 * Turns the edited cell's rectangle, font and text size into a box and a clip, paints the box and
 * runs the editor inside it. Placement is worked out left to right and mirrored as the last step
 * for a right-to-left sheet. The text's measurement stays in the context's memory between frames.
 * When no part of the box falls inside its pane, the frame only asks for the cell to be revealed
 * and for a repaint.
 */
#include "ui/grid/cell_editor_box.hpp"

#include <algorithm>
#include <string>

#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/grid/cell_text.hpp"
#include "ui/grid/effective_format.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::Rect;

namespace {

// The unwrapped width and the line count of the text, measured again only when it changes (a
// pasted megabyte is not measured every frame).
struct BoxMeasure {
  std::string text;
  platform::FamilyId family = 0;
  float px = 0;
  float width = 0;
  std::size_t lines = 1;
  // Stays false until the first measurement, so the default values are not taken for a result.
  bool known = false;
};

// There is one slot, keyed by text, family and size; a change in one of them measures again and
// overwrites it.
const BoxMeasure& measure(platform::Context& ctx, const std::string& text, platform::FamilyId family, float px) {
  BoxMeasure& m = ctx.memory().get_or<BoxMeasure>(platform::Id::fixed("quorvel.cell_editor").with("measure"), BoxMeasure{});
  if (!m.known || m.family != family || m.px != px || m.text != text) {
    m.width = ctx.text().layout_text(text, family, px, Color::rgb(0, 0, 0))->size.x;
    m.lines = editor_line_count(text);
    m.text = text;
    m.family = family;
    m.px = px;
    m.known = true;
  }
  return m;
}

// `axis` is the sum of the left and right edges: with 100, a span of 10 to 30 becomes 70 to 90.
// The edges swap roles so that min stays below max.
Rect mirrored(Rect r, float axis) { return Rect{{axis - r.max.x, r.min.y}, {axis - r.min.x, r.max.y}}; }

}  // namespace

// "a\nb" and "a\n" both give 2, the empty text 1 and a lone line feed 2.
std::size_t editor_line_count(std::string_view text) {
  std::size_t pieces = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  const bool final_feed = !text.empty() && text.back() == '\n';
  if (final_feed) --pieces;  // the empty piece after it
  pieces = std::max<std::size_t>(pieces, 1);
  return pieces + (final_feed ? 1 : 0);
}

EditorBox cell_editor_box_rect(Rect cell, float text_width, std::size_t lines, float px, float cells_right, Rect pane) {
  // The room up to `cells_right` is applied last and wins: text of 100 in a cell of 64 asks for
  // 114, but gets 90 if only 90 is left.
  const float width = std::min(std::max(text_width + 14, cell.width()), cells_right - cell.min.x);
  const float height = std::max(float(lines) * px * 1.3f + 4, cell.height());
  EditorBox out;
  out.box = Rect{cell.min, {cell.min.x + width, cell.min.y + height}};
  out.clip = pane;
  return out;
}

void show_cell_editor_box(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Workbook& workbook,
                          std::size_t sheet_index, const model::Sheet& sheet) {
  if (!app.cell_editor || app.cell_editor->in_formula_bar || app.cell_editor->sheet != sheet_index) return;
  const CellEditor& ed = *app.cell_editor;

  // 1. The cell, or its merged area.
  Rect rc = layout.cell_rect(ed.row, ed.col);
  if (std::optional<core::RangeRef> merge = model::merge_at(sheet, ed.row, ed.col))
    rc = Rect{layout.cell_rect(merge->start.row, merge->start.col).min, layout.cell_rect(merge->end.row, merge->end.col).max};

  // 2.-3. Style and font.
  const model::Style& style = model::style_by_id(workbook.styles, model::effective_style_id(sheet, ed.row, ed.col));
  const platform::FamilyId family = cell_font_family(ctx.text(), style.font.name, style.font.bold, style.font.italic);
  const float px = font_pixels(style.font.size, layout.scale);

  // 4.-5. Measure and place.
  const BoxMeasure& text_size = measure(ctx, ed.text, family, px);
  const Rect C = layout.cells;
  const float fw = layout.frozen_width, fh = layout.frozen_height;
  const bool frozen_row = ed.row < layout.frozen_rows, frozen_col = ed.col < layout.frozen_cols;
  // A box growing out of a frozen cell is cut at the freeze line, and one from a scrolling cell
  // does not cover the frozen part.
  const Rect pane{{frozen_col ? C.min.x : C.min.x + fw, frozen_row ? C.min.y : C.min.y + fh},
                  {frozen_col ? C.min.x + fw : C.max.x, frozen_row ? C.min.y + fh : C.max.y}};
  EditorBox placed = cell_editor_box_rect(rc, text_size.width, text_size.lines, px, C.max.x, pane);
  if (layout.right_to_left) {
    const float axis = layout.area.min.x + layout.area.max.x;
    placed.box = mirrored(placed.box, axis);
    placed.clip = mirrored(placed.clip, axis);
  }
  const Rect box = placed.box;

  // 6. Fill and frame, 7. the editor in a child area over the box.
  const Rect area = box.expand(3).intersect(placed.clip);
  // This return comes before begin_area, so no area is left open.
  if (area.empty()) {
    // The edited cell is out of view (an entry typed after the view moved away from the active
    // cell): the grid brings it back, so that the editor is drawn and takes its keys.
    app.reveal_active_cell = true;
    ctx.request_repaint();
    return;
  }
  ctx.begin_area(platform::Id::fixed(editor::CELL_EDITOR_ID), area, platform::Order::Middle);
  platform::Painter p = ctx.painter();
  const std::optional<Color> solid =
      style.fill.pattern == model::PatternType::Solid ? fill_color(style.fill, workbook.theme.get()) : std::nullopt;
  p.rect_filled(box, solid.value_or(Color::rgb(0xFF, 0xFF, 0xFF)));
  // The frame reaches 2 beyond the box, within the 3 by which the area was expanded.
  p.rect_stroke(box.expand(1), platform::Stroke{2, EDITOR_FRAME_GREEN, platform::StrokeAlign::Centre});
  editor::EditorHost host;
  host.id = editor::CELL_EDITOR_ID;
  host.rect = Rect{{box.min.x + 2, box.min.y + 1}, {box.max.x - 2, box.max.y - 1}};
  host.clip = placed.clip;
  host.family = family;
  host.px = px;
  host.expanded = false;
  // Matches the 2 taken off each side of host.rect.
  host.width = box.width() - 4;
  editor::show_cell_editor(app, ctx, host);
  ctx.end_area();
}

}  // namespace quorvel::ui::grid
