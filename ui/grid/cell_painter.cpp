/*
 * Paints a block of cells in layers, each over the one before: gridlines, fills, content, borders
 * with note marks, sparklines and filter buttons. The fill pass decides which cells matter and
 * lists them in the scratch with rectangle and format; the content and border passes walk that
 * list, so a cell left out there is missing from all three. Sparklines and filter buttons come
 * from the sheet's own lists instead. Sparkline scenes are kept between calls for one workbook and
 * sheet, and nothing is found or stored until begin has been given that workbook.
 */
#include "ui/grid/cell_painter.hpp"

#include <algorithm>
#include <cmath>

#include "calc/context.hpp"
#include "chart/sparkline.hpp"
#include "model/autofilter.hpp"
#include "model/sheet_access.hpp"
#include "ui/chartview/chart_painter.hpp"
#include "ui/grid/border_line.hpp"
#include "ui/grid/cf_visuals.hpp"

namespace quorvel::ui::grid {

using platform::Color;
using platform::Rect;
using platform::Vec2;

namespace {

// A height of 0 means the row is hidden; columns work the same way by width.
bool visible_row(const GridLayout& g, std::uint32_t r) { return g.row_height(r) > 0; }
bool visible_col(const GridLayout& g, std::uint32_t c) { return g.column_width(c) > 0; }

// Both ends are inclusive, and the range must have its start at or before its end; the rule ranges
// below are compared with min and max instead.
bool contains(const core::RangeRef& m, std::uint32_t r, std::uint32_t c) {
  return r >= m.start.row && r <= m.end.row && c >= m.start.col && c <= m.end.col;
}

Color border_color(const model::BorderLine& line, const model::Workbook& wb) {
  return screen_color(line.color, *wb.theme, Color::rgb(0, 0, 0));
}

void segment(platform::Painter& p, Vec2 a, Vec2 b, const model::BorderLine& line, const model::Workbook& wb) {
  if (line.style == model::BorderStyle::None) return;
  paint_border_line(p, a, b, line.style, border_color(line, wb));
}

void paint_checkbox(platform::Painter& p, Rect rect, float s, bool checked) {
  // Follows the scale within limits: 13.2 at scale 1, 8 at 0.5 (from 6.6) and 24 at 2 (from 26.4).
  const float side = std::clamp(13.2f * s, 8.0f, 24.0f);
  const Vec2 c = rect.center();
  const Rect box{{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
  const Color green = Color::rgb(0x10, 0x7C, 0x41);
  p.rect_filled(box, checked ? green : Color::rgb(0xFF, 0xFF, 0xFF), platform::CornerRadii::same(2));
  p.rect_stroke(box, platform::Stroke{1, checked ? green : Color::rgb(0x6E, 0x6E, 0x6E), platform::StrokeAlign::Inside},
                platform::CornerRadii::same(2));
  if (checked) paint_check_mark(p, box.expand(-1.5f), Color::rgb(0xFF, 0xFF, 0xFF));
}

}  // namespace

void paint_check_mark(platform::Painter& p, Rect r, Color color) {
  // The points are fractions of the rectangle, so the mark keeps its shape at any size; the stroke
  // is a seventh of the width but at least 1.
  const float w = r.width(), h = r.height();
  const Vec2 pts[] = {{r.min.x + 0.18f * w, r.min.y + 0.52f * h},
                      {r.min.x + 0.42f * w, r.min.y + 0.76f * h},
                      {r.min.x + 0.84f * w, r.min.y + 0.28f * h}};
  p.path(pts, false, platform::Stroke{std::max(1.0f, w / 7), color});
}

void paint_chevron_down(platform::Painter& p, Rect r, Color color) {
  const float w = r.width(), h = r.height();
  const Vec2 pts[] = {{r.min.x + 0.25f * w, r.min.y + 0.38f * h},
                      {r.min.x + 0.5f * w, r.min.y + 0.63f * h},
                      {r.min.x + 0.75f * w, r.min.y + 0.38f * h}};
  p.path(pts, false, platform::Stroke{std::max(1.0f, w / 10), color});
}

void paint_funnel(platform::Painter& p, Rect r, Color color) {
  const float w = r.width(), h = r.height();
  // Runs clockwise from the top left: the wide rim, the right shoulder, the stem with its slanted
  // foot, then the left shoulder. The outline is concave at both shoulders.
  const Vec2 pts[] = {{r.min.x + 0.15f * w, r.min.y + 0.2f * h}, {r.min.x + 0.85f * w, r.min.y + 0.2f * h},
                      {r.min.x + 0.57f * w, r.min.y + 0.52f * h}, {r.min.x + 0.57f * w, r.min.y + 0.85f * h},
                      {r.min.x + 0.43f * w, r.min.y + 0.75f * h}, {r.min.x + 0.43f * w, r.min.y + 0.52f * h}};
  p.polygon(pts, color);
}

// Workbooks are compared by pointer, not by content. Holding the shared pointer keeps the workbook
// alive, so its address cannot pass to another one while scenes are kept under it.
void SparklineScenes::begin(std::shared_ptr<const model::Workbook> workbook, std::size_t sheet_index) {
  if (workbook == workbook_ && sheet_index == sheet_) return;
  entries_.clear();
  workbook_ = std::move(workbook);
  sheet_ = sheet_index;
}

// Width and height must match exactly, so a zoom change misses and leads to a new scene. The
// result points into `entries_` and does not outlast the clearing in begin.
const chart::ChartScene* SparklineScenes::find(const model::Workbook& workbook, std::size_t index, float width,
                                                float height) const {
  if (workbook_.get() != &workbook) return nullptr;
  for (const Entry& e : entries_) {
    if (e.index == index && e.width == width && e.height == height) return &e.scene;
  }
  return nullptr;
}

void SparklineScenes::store(const model::Workbook& workbook, std::size_t index, float width, float height,
                            chart::ChartScene scene) {
  // Duplicates are not looked for: the caller stores only after find has missed. Past 4,096
  // entries a scene is dropped, which costs a rebuild at the next paint but changes nothing on
  // screen.
  if (workbook_.get() != &workbook || entries_.size() >= 4'096) return;
  entries_.push_back(Entry{index, width, height, std::move(scene)});
}

Rect filter_button_rect(Rect cell, float s, std::uint16_t zoom) {
  const float b = filter_button_reserve(s, zoom);
  // The height gives a side of 10 to 18, then the reserved width caps it: a cell 20 high with a
  // reserve of 20 at scale 1 gives min(16, 18) = 16. A reserve below the margin gives 0, not a
  // negative side.
  const float side = std::min(std::clamp(cell.height() - 4, 10.0f, 18.0f), std::max(0.0f, b - 2 * s));
  const Vec2 max{cell.max.x - 2 * s, cell.max.y - 2 * s};
  return Rect{{max.x - side, max.y - side}, max};
}

void paint_cells(platform::Painter& painter, const GridLayout& g, const model::Workbook& wb, std::size_t sheet_index,
                 const model::Sheet& sheet, CellBlock block, display::CfStatsCache& cf_cache, const CellColors& colors,
                 const PictureServices& pictures, CellPaintScratch& scratch) {
  // The block's corners may come in either order; both ends are inclusive and cut to the sheet's
  // last row and column.
  const std::uint32_t r0 = std::min(block.first_row, block.last_row), r1 = std::min(std::max(block.first_row, block.last_row), LAST_ROW);
  const std::uint32_t c0 = std::min(block.first_col, block.last_col), c1 = std::min(std::max(block.first_col, block.last_col), LAST_COL);
  const float s = g.scale;

  // 1. Gridlines.
  if (sheet.show_gridlines) {
    const platform::Stroke stroke{1, colors.gridline};
    const float top = g.row_y(r0), bottom = g.row_y(r1 + 1);
    const float left = g.column_x(c0), right = g.column_x(c1 + 1);
    // Goes one past the last column to draw the block's closing edge, which is why the visibility
    // test leaves that index out. A hidden column is passed over because its line would fall on
    // its neighbour's.
    for (std::uint32_t c = c0; c <= c1 + 1; ++c) {
      if (c <= c1 && !visible_col(g, c)) continue;
      // Puts a line of width 1 on one whole pixel: 100.3 rounds to 100 and becomes 99.5, covering
      // 99 to 100.
      const float x = std::round(g.column_x(c)) - 0.5f;
      painter.line({x, top}, {x, bottom}, stroke);
    }
    for (std::uint32_t r = r0; r <= r1 + 1; ++r) {
      if (r <= r1 && !visible_row(g, r)) continue;
      const float y = std::round(g.row_y(r)) - 0.5f;
      painter.line({left, y}, {right, y}, stroke);
    }
  }

  // 2. Fills. A cell that nothing reaches (no stored cell, no line style, no rule, merge, note,
  // picture or spilled value, with a plain default style) draws nothing in any layer: it is passed
  // over without computing its format, which keeps a zoomed-out frame cheap.
  scratch.merges.clear();
  // Keeps merges that merely overlap the block, so one whose top left cell has scrolled out is
  // still painted. `merge_drawn` runs parallel to this list by index.
  for (const core::RangeRef& m : sheet.merges)
    if (m.end.row >= r0 && m.start.row <= r1 && m.end.col >= c0 && m.start.col <= c1) scratch.merges.push_back(m);
  scratch.merge_drawn.assign(scratch.merges.size(), 0);
  scratch.rule_ranges.clear();
  for (const model::CondFormat& cf : sheet.cond_formats)
    for (const core::RangeRef& m : cf.ranges)
      if (std::max(m.start.row, m.end.row) >= r0 && std::min(m.start.row, m.end.row) <= r1 &&
          std::max(m.start.col, m.end.col) >= c0 && std::min(m.start.col, m.end.col) <= c1)
        scratch.rule_ranges.push_back(m);
  // Positions and widths are the same for each row, so they are worked out once here, with hidden
  // columns left out.
  scratch.columns.clear();
  for (std::uint32_t c = c0; c <= c1; ++c) {
    const double w = g.column_width(c);
    if (!(w > 0)) continue;
    const model::LineInfo* info = sheet.cols.lookup(c);
    scratch.columns.push_back(VisibleColumn{c, g.column_x(c), float(w) * s, info && info->style.has_value()});
  }
  const model::Style& base = model::style_by_id(*wb.styles, 0);
  // Style 0 must have neither fill nor borders for empty cells to be skipped; otherwise each
  // visible cell has something to draw.
  const bool plain_default = base.fill.pattern == model::PatternType::None && base.borders == model::Borders{};
  const bool any_spill = !sheet.spill_values.empty(), any_note = !sheet.comments.empty(),
             any_picture = !sheet.cell_pictures.empty();
  // Empty cells of a table draw its look.
  const auto in_table = [&](std::uint32_t r, std::uint32_t c) {
    for (const model::Table& t : sheet.tables)
      if (t.range.contains(core::CellRef{r, c})) return true;
    return false;
  };
  const auto in_rule = [&](std::uint32_t r, std::uint32_t c) {
    for (const core::RangeRef& m : scratch.rule_ranges)
      if (r >= std::min(m.start.row, m.end.row) && r <= std::max(m.start.row, m.end.row) &&
          c >= std::min(m.start.col, m.end.col) && c <= std::max(m.start.col, m.end.col))
        return true;
    return false;
  };
  scratch.cells.clear();
  for (std::uint32_t r = r0; r <= r1; ++r) {
    const double h = g.row_height(r);
    if (!(h > 0)) continue;
    const float y = g.row_y(r), hp = float(h) * s;
    const model::LineInfo* row_info = sheet.rows.lookup(r);
    const bool row_styled = row_info && row_info->style.has_value();
    const model::RowCellsView stored = model::row_cells(sheet.cells, r, c0, c1);
    // Moves along with the visible columns and never back, which relies on the stored cells being
    // in column order. With stored columns 2, 5 and 9 and visible columns 5 and 6, it passes 2,
    // matches 5, then waits at 9 while 6 counts as not stored.
    auto next_stored = stored.begin();
    for (const VisibleColumn& vc : scratch.columns) {
      const std::uint32_t c = vc.index;
      while (next_stored != stored.end() && next_stored->first < c) ++next_stored;
      const bool has_cell = next_stored != stored.end() && next_stored->first == c;
      std::size_t m = 0;
      for (; m < scratch.merges.size(); ++m)
        if (contains(scratch.merges[m], r, c)) break;
      const bool merged = m < scratch.merges.size();
      // These tests must cover whatever the fill, content and border passes can draw for a cell. A
      // new kind of cell decoration needs its own test here, or it will not show on otherwise
      // empty cells.
      if (!has_cell && !merged && plain_default && !row_styled && !vc.styled && !in_rule(r, c) && !in_table(r, c) &&
          !(any_spill && sheet.spill_values.contains(core::CellRef{r, c})) &&
          !(any_note && sheet.comments.contains(core::CellRef{r, c})) &&
          !(any_picture && sheet.cell_pictures.contains(core::CellRef{r, c})))
        continue;
      PaintedCell cell;
      cell.row = r;
      cell.col = c;
      if (merged) {
        // The first visible cell of a merge paints all of it; the others find the flag set and add
        // nothing. The entry takes the position of the merge's top left cell, even outside the
        // block, so value, format and note are looked up there.
        if (scratch.merge_drawn[m]) continue;
        scratch.merge_drawn[m] = 1;
        const core::RangeRef& area = scratch.merges[m];
        cell.merged = true;
        cell.merge = area;
        cell.row = area.start.row;
        cell.col = area.start.col;
        const Rect a = g.cell_rect(area.start.row, area.start.col), b = g.cell_rect(area.end.row, area.end.col);
        cell.rect = Rect{a.min, b.max};
      } else {
        cell.rect = Rect{{vc.x, y}, {vc.x + vc.width, y + hp}};
      }
      cell.format = effective_cell_format(wb, sheet_index, sheet, cell.row, cell.col, cf_cache, &scratch.cf_results);
      // A merge without a fill is painted white to hide the gridlines running through it, half a
      // unit smaller on each side because of the lines along its edge.
      if (cell.format.fill) painter.rect_filled(cell.rect, *cell.format.fill);
      else if (cell.merged) painter.rect_filled(cell.rect.expand(-0.5f), Color::rgb(0xFF, 0xFF, 0xFF));
      scratch.cells.push_back(std::move(cell));
    }
  }

  // 3. Content.
  CellTextContext text_ctx;
  text_ctx.workbook = &wb;
  text_ctx.sheet_index = sheet_index;
  text_ctx.sheet = &sheet;
  text_ctx.scale = s;
  text_ctx.right_to_left = g.right_to_left;
  text_ctx.first_col = c0;
  text_ctx.last_col = c1;
  text_ctx.layout = &g;
  text_ctx.background = colors.grid_background;
  text_ctx.texts = &scratch.texts;
  text_ctx.spanish = scratch.texts.spanish();
  text_ctx.name_clash_bits = scratch.texts.name_clash_bits();
  for (const PaintedCell& cell : scratch.cells) {
    // A picture replaces the cell's whole content: value, data bar and icon are skipped even when
    // the picture services are absent.
    if (const model::SharedCellPicture* pic = sheet.cell_pictures.lookup(core::CellRef{cell.row, cell.col})) {
      if (pictures.cache && pictures.loader) {
        paint_cell_picture(painter, cell.rect, *pic, *pictures.cache, pictures.frame, *pictures.loader);
      }
      continue;
    }
    // May be null for a listed cell, such as one that only has a style; the shared empty value
    // then stands in.
    const core::Value* value = model::cell_or_spill_value(sheet, cell.row, cell.col);
    static const core::Value empty;
    const core::Value& v = value ? *value : empty;
    float start_x = cell.rect.min.x;
    // Bar and icon go first so that the text lies over the bar and starts 15 scaled units further
    // right, past the icon.
    if (cell.format.cf) {
      if (cell.format.cf->data_bar) paint_data_bar(painter, cell.rect, *cell.format.cf->data_bar);
      if (cell.format.cf->icon) {
        paint_cf_icon(painter, cell.rect, cell.format.cf->icon->set, cell.format.cf->icon->index, s);
        start_x += 15 * s;
      }
    }
    // An empty cell shows an unchecked box; a number or text in this format falls through to the
    // normal text.
    if (cell.format.style().num_fmt_code() == "checkbox" && (v.is_bool() || v.is_empty())) {
      paint_checkbox(painter, cell.rect, s, v.is_bool() && v.as_bool());
      continue;
    }
    paint_cell_text(painter, cell, v, start_x, text_ctx);
  }

  // 4. Borders and comment indicators.
  for (const PaintedCell& cell : scratch.cells) {
    const Rect& rc = cell.rect;
    const model::Borders& bd = cell.format.style().borders;
    if (!cell.merged) {
      // An edge between two cells is drawn by both, and the one later in the list ends up on top.
      segment(painter, rc.min, {rc.max.x, rc.min.y}, bd.top, wb);
      segment(painter, {rc.min.x, rc.max.y}, rc.max, bd.bottom, wb);
      segment(painter, rc.min, {rc.min.x, rc.max.y}, bd.left, wb);
      segment(painter, {rc.max.x, rc.min.y}, rc.max, bd.right, wb);
    } else {
      const core::RangeRef& a = cell.merge;
      // The outline takes each side from the cells along it, not from the top left cell alone: for
      // B2:D4 the top comes from B2, C2 and D2, the bottom from B4, C4 and D4. The loop is cut to
      // the block, while the edge's position comes from the full rectangle.
      for (std::uint32_t c = std::max(a.start.col, c0); c <= std::min(a.end.col, c1); ++c) {
        if (!visible_col(g, c)) continue;
        const float xl = g.column_x(c), xr = xl + float(g.column_width(c)) * s;
        const EffectiveFormat top = effective_cell_format(wb, sheet_index, sheet, a.start.row, c, cf_cache, &scratch.cf_results);
        segment(painter, {xl, rc.min.y}, {xr, rc.min.y}, top.style().borders.top, wb);
        const EffectiveFormat bottom = effective_cell_format(wb, sheet_index, sheet, a.end.row, c, cf_cache, &scratch.cf_results);
        segment(painter, {xl, rc.max.y}, {xr, rc.max.y}, bottom.style().borders.bottom, wb);
      }
      for (std::uint32_t r = std::max(a.start.row, r0); r <= std::min(a.end.row, r1); ++r) {
        if (!visible_row(g, r)) continue;
        const float yt = g.row_y(r), yb = yt + float(g.row_height(r)) * s;
        const EffectiveFormat left = effective_cell_format(wb, sheet_index, sheet, r, a.start.col, cf_cache, &scratch.cf_results);
        segment(painter, {rc.min.x, yt}, {rc.min.x, yb}, left.style().borders.left, wb);
        const EffectiveFormat right = effective_cell_format(wb, sheet_index, sheet, r, a.end.col, cf_cache, &scratch.cf_results);
        segment(painter, {rc.max.x, yt}, {rc.max.x, yb}, right.style().borders.right, wb);
      }
    }
    // Diagonals cross the full rectangle; for a merge they come from the top left cell's format.
    segment(painter, rc.min, rc.max, bd.diag_down, wb);
    segment(painter, {rc.min.x, rc.max.y}, {rc.max.x, rc.min.y}, bd.diag_up, wb);
    if (const model::Comment* note = sheet.comments.lookup(core::CellRef{cell.row, cell.col})) {
      // The mark stops shrinking below scale 0.7: 6 at scale 1, but 4.2 at both 0.7 and 0.5.
      const float k = 6 * std::max(s, 0.7f);
      const Vec2 tri[] = {{rc.max.x, rc.min.y}, {rc.max.x, rc.min.y + k}, {rc.max.x - k, rc.min.y}};
      painter.polygon(tri, note->threaded ? Color::rgb(0x88, 0x55, 0xC8) : Color::rgb(0xD0, 0x2E, 0x2E));
    }
  }

  // 5. Sparklines: the source evaluated at the cell, one point per array element, in the cell's box.
  for (std::size_t k = 0; k < sheet.sparklines.size(); ++k) {
    const model::Sparkline& line = sheet.sparklines[k];
    if (line.cell.row < r0 || line.cell.row > r1 || line.cell.col < c0 || line.cell.col > c1) continue;
    const Rect box = g.cell_rect(line.cell.row, line.cell.col).expand(-3);
    // A hidden row or column leaves a negative size after the inset and is dropped here, before
    // its formula is evaluated.
    if (box.width() < 1 || box.height() < 1) continue;
    // A kept scene saves evaluating the source again. The key has no position, so scrolling reuses
    // the scene.
    if (const chart::ChartScene* kept = scratch.sparklines.find(wb, k, box.width(), box.height())) {
      chartview::paint_chart(painter, box.min, 1, *kept);
      continue;
    }
    const core::Value data = calc::evaluate_formula_text(wb, sheet_index, line.cell.row, line.cell.col, line.source);
    std::vector<chart::OptionalNumber> points;
    // A value that is not a number becomes an empty point instead of being left out, so later
    // points keep their place: 1, "x", 3 gives three points with the middle one empty.
    const auto point = [](const core::Value& v) {
      return v.is_number() ? chart::OptionalNumber(v.as_number()) : chart::OptionalNumber();
    };
    if (data.is_array()) {
      const core::Array& a = data.as_array();
      points.reserve(std::min<std::size_t>(a.data.size(), chart::MAX_SPARKLINE_VALUES));
      for (const core::Value& v : a.data) {
        if (points.size() == chart::MAX_SPARKLINE_VALUES) break;
        points.push_back(point(v));
      }
    } else {
      points.push_back(point(data));
    }
    const Color c = screen_color(line.color, *wb.theme, Color::rgb(0x2B, 0x7C, 0xD3));
    chart::ChartScene scene =
        chart::build_sparkline_scene(line.kind, points, chart::Rgba{c.r, c.g, c.b, 255}, line.markers, box.width(), box.height());
    // The scene is built for the box's size and placed by its origin at scale 1. It is painted
    // before the store, which moves it away.
    chartview::paint_chart(painter, box.min, 1, scene);
    scratch.sparklines.store(wb, k, box.width(), box.height(), std::move(scene));
  }

  // 6. Filter buttons.
  const auto button = [&](std::uint32_t r, std::uint32_t c, bool active) {
    // Needed for the row above all: the loops below cut only the columns to the block.
    if (r < r0 || r > r1 || c < c0 || c > c1) return;
    const Rect b = filter_button_rect(g.cell_rect(r, c), s, sheet.zoom);
    painter.rect_filled(b, Color::rgb(0xFA, 0xFA, 0xFA), platform::CornerRadii::same(2));
    painter.rect_stroke(b, platform::Stroke{1, Color::rgb(0xAA, 0xAA, 0xAA), platform::StrokeAlign::Inside},
                        platform::CornerRadii::same(2));
    const Color ink = Color::rgb(0x46, 0x46, 0x46);
    if (active) paint_funnel(painter, b.expand(-1.5f), ink);
    else paint_chevron_down(painter, b.expand(-1.5f), ink);
  };
  if (sheet.autofilter) {
    const core::RangeRef& a = sheet.autofilter->range;
    // Criteria are numbered from the range's first column: in a filter starting at C, column E
    // looks up entry 2. A column with an entry gets the funnel, the others the chevron.
    for (std::uint32_t c = std::max(a.start.col, c0); c <= std::min(a.end.col, c1); ++c)
      button(a.start.row, c, model::find_filter_entry(sheet.autofilter->criteria, c - a.start.col) != nullptr);
  }
  // Table headers get the chevron whatever the state, as no criteria are looked up for them.
  for (const model::Table& t : sheet.tables) {
    if (!t.header_row || !t.filter_button) continue;
    for (std::uint32_t c = std::max(t.range.start.col, c0); c <= std::min(t.range.end.col, c1); ++c)
      button(t.range.start.row, c, false);
  }
}

}  // namespace quorvel::ui::grid
