/*
 * Turns a sheet's sparse row and column records into the geometry of one frame and converts
 * between line indices and screen positions. The line lists come first, built directly or taken
 * from GridCaches, because the header width, the frozen extents and later conversions all read
 * them. build_grid_layout then works from the area's edge inwards to the cells rectangle, and
 * build_page_grid_layout replaces the scale, scroll and frozen panes of that result when there is
 * a paper layout. The GridLayout methods only read the finished record. Sizes and scroll are in
 * sheet or paper units, and multiplying by the scale gives pixels.
 */
#include "ui/grid/grid_layout.hpp"

#include "engine/paper/paper_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/workbook.hpp"

namespace quorvel::ui::grid {

namespace {

// The finiteness test catches NaN and infinity, either of which would spoil each later start in
// the running sum of grid_line_layout.
double usable_size(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// The groups stay empty when no line has an outline level, so the grouping pass is skipped for a
// plain sheet.
std::shared_ptr<const OutlineInfo> build_outline(const model::LineInfoMap& map) {
  auto info = std::make_shared<OutlineInfo>();
  info->deepest = display::max_outline_level(map);
  if (info->deepest > 0) info->groups = display::outline_groups(map);
  return info;
}

}  // namespace

model::LineLayout grid_line_layout(const model::LineInfoMap& lines, float default_size, std::uint32_t line_count) {
  model::LineLayout layout;
  layout.default_size = usable_size(default_size);
  layout.line_count = line_count;
  layout.entries.reserve(lines.size());
  double sum = 0;
  std::uint64_t next = 0;
  for (const auto& [index, line] : lines) {
    // Stopping here, like the unsigned subtraction below, relies on the map giving its indices in
    // rising order.
    if (index >= line_count) break;
    const double size = line.hidden ? 0.0 : line.size ? usable_size(*line.size) : layout.default_size;
    const double start = sum + double(index - next) * layout.default_size;
    layout.entries.push_back(model::LineLayoutEntry{start, index, size});
    sum = start + size;
    // Widened before adding, so the largest 32-bit index cannot wrap to 0.
    next = std::uint64_t(index) + 1;
  }
  return layout;
}

std::uint32_t line_at_offset(const model::LineLayout& lines, double o) {
  // Treating an empty axis as one line keeps n - 1 from wrapping; the result is then 0.
  const std::uint32_t n = lines.line_count == 0 ? 1 : lines.line_count;
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(o > 0)) o = 0;
  const auto& e = lines.entries;
  // k = entries whose start is <= o.
  const auto after = std::upper_bound(e.begin(), e.end(), o, [](double v, const model::LineLayoutEntry& x) {
    return v < x.start;
  });
  std::uint64_t base = 0;
  double rest = o;
  if (after != e.begin()) {
    const model::LineLayoutEntry& p = *std::prev(after);
    if (o < p.start + p.size) return std::min(p.index, n - 1);
    base = std::uint64_t(p.index) + 1;
    rest = o - (p.start + p.size);
  }
  // With a default of 0 the unrecorded lines take no space, and the division below would be by
  // zero.
  if (lines.default_size <= 0) return static_cast<std::uint32_t>(std::min<std::uint64_t>(base, n - 1));
  const double q = std::floor(rest / lines.default_size);
  // Must come before the cast: converting an infinite or too large double to an integer is
  // undefined. An offset far past the end gives the last line.
  if (!(q < double(n))) return n - 1;
  const std::uint64_t i = base + static_cast<std::uint64_t>(std::max(q, 0.0));
  return i >= n ? n - 1 : static_cast<std::uint32_t>(i);
}

// An exact match in the entries is the line's own size; a line without an entry has the default.
double line_size(const model::LineLayout& lines, std::uint32_t index) {
  const auto& e = lines.entries;
  const auto it = std::lower_bound(e.begin(), e.end(), index,
                                   [](const model::LineLayoutEntry& x, std::uint32_t k) { return x.index < k; });
  if (it != e.end() && it->index == index) return it->size;
  return lines.default_size;
}

// Rows use slot 0 and any other count slot 1, so the two axes do not evict each other. Replacing a
// slot leaves layouts already handed out intact, since their holders share ownership.
std::shared_ptr<const model::LineLayout> GridCaches::lines(const model::LineMap& map, float default_size,
                                                            std::uint32_t count) {
  std::optional<LineEntry>& slot = lines_[count == model::ROW_LINE_COUNT ? 0 : 1];
  // Bitwise comparison of the default keeps a NaN default from rebuilding every frame.
  if (slot && slot->source.shares_storage_with(map) && slot->count == count &&
      std::memcmp(&slot->default_size, &default_size, sizeof(float)) == 0)
    return slot->layout;
  // Counts rebuilds of line lists and outlines together; a cache hit leaves it unchanged.
  ++builds_;
  slot = LineEntry{map, default_size, count, std::make_shared<const model::LineLayout>(grid_line_layout(map, default_size, count))};
  return slot->layout;
}

std::shared_ptr<const OutlineInfo> GridCaches::outline(const model::LineMap& map) {
  for (const auto& slot : outlines_)
    if (slot && slot->source.shares_storage_with(map)) return slot->info;
  ++builds_;
  // Slots are replaced in turn, whatever their last use. A layout asks for two maps, rows and
  // columns, so four slots cover two sheets.
  std::optional<OutlineEntry>& slot = outlines_[next_outline_];
  next_outline_ = (next_outline_ + 1) % outlines_.size();
  slot = OutlineEntry{map, build_outline(map)};
  return slot->info;
}

// The order of the steps matters: row and column offsets need the line lists, the frozen extents
// need the scale, and the cells origin needs the headers and gutters.
GridLayout build_grid_layout(const model::Sheet& sheet, Rect area, float scroll_x, float scroll_y,
                             GridCaches* caches) {
  GridLayout g;
  const float z = std::clamp(float(sheet.zoom) / 100.0f, 0.1f, 4.0f);
  // Headers and gutters stop shrinking at 75 %. At 50 % zoom the cells use 0.5, but the column
  // header is 0.75 × 21 = 15.75, rounded to 16 pixels.
  const float h = std::max(z, 0.75f);
  g.scale = z;
  g.zoom_level = z;
  if (caches) {
    g.rows = caches->lines(sheet.rows, sheet.default_row_height, model::ROW_LINE_COUNT);
    g.cols = caches->lines(sheet.cols, sheet.default_col_width, model::COL_LINE_COUNT);
    g.row_outline = caches->outline(sheet.rows);
    g.col_outline = caches->outline(sheet.cols);
  } else {
    g.rows = std::make_shared<const model::LineLayout>(
        grid_line_layout(sheet.rows, sheet.default_row_height, model::ROW_LINE_COUNT));
    g.cols = std::make_shared<const model::LineLayout>(
        grid_line_layout(sheet.cols, sheet.default_col_width, model::COL_LINE_COUNT));
    g.row_outline = build_outline(sheet.rows);
    g.col_outline = build_outline(sheet.cols);
  }
  g.area = area;
  g.scroll_x = std::isfinite(scroll_x) ? scroll_x : 0;
  g.scroll_y = std::isfinite(scroll_y) ? scroll_y : 0;
  g.right_to_left = sheet.right_to_left;

  if (sheet.show_headings) {
    g.col_header_height = round_half_away(h * 21);
    // Sizes the row header for the largest row number near the bottom of the view, with 200 units
    // to spare. If that number is 1000, it has 4 digits and at 100 % zoom the width is 4 × 7 + 14
    // = 42 pixels; the floor of two digits gives 28.
    const double probe = double(area.height()) / g.scale + g.scroll_y + 200;
    const std::uint64_t n = std::uint64_t(line_at_offset(*g.rows, probe)) + 1;
    int digits = 1;
    for (std::uint64_t v = n; v >= 10; v /= 10) ++digits;
    g.row_header_width = round_half_away(h * float(std::max(digits, 2) * 7 + 14));
  }
  if (sheet.freeze) {
    // Limited to the axis length so that the frozen offset is not asked for beyond the last line.
    g.frozen_rows = std::min(sheet.freeze->first, model::ROW_LINE_COUNT);
    g.frozen_cols = std::min(sheet.freeze->second, model::COL_LINE_COUNT);
  }
  g.frozen_height = g.scale * float(g.row_offset(g.frozen_rows));
  g.frozen_width = g.scale * float(g.column_offset(g.frozen_cols));

  // A gutter has one strip more than the deepest level, plus 3 pixels: two levels at 100 % zoom
  // take 15 × 3 + 3 = 48.
  const int r = g.row_outline->deepest, c = g.col_outline->deepest;
  const float u = round_half_away(h * 15);
  g.row_gutter_width = r > 0 ? u * float(r + 1) + 3 : 0;
  g.col_gutter_height = c > 0 ? u * float(c + 1) + 3 : 0;
  // Without headings, an outline on one axis still reserves at least one strip on the other axis,
  // 18 pixels at 100 % zoom.
  if (r > 0 && g.col_header_height == 0) g.col_gutter_height = std::max(g.col_gutter_height, u + 3);
  if (c > 0 && g.row_header_width == 0) g.row_gutter_width = std::max(g.row_gutter_width, u + 3);

  g.cells.min = {area.min.x + g.row_gutter_width + g.row_header_width,
                 area.min.y + g.col_gutter_height + g.col_header_height};
  g.cells.max = area.max;
  return g;
}

GridLayout build_page_grid_layout(const model::Sheet& sheet, Rect area, float scroll_x, float scroll_y,
                                  std::shared_ptr<const engine::PaperLayout> paper, GridCaches* caches) {
  // Headers, gutters and the cells origin keep their normal sizes, which follow the sheet's zoom
  // and not the print scale.
  GridLayout g = build_grid_layout(sheet, area, scroll_x, scroll_y, caches);
  if (!paper) return g;
  const float z = std::clamp(float(sheet.zoom) / 100.0f, 0.1f, 4.0f);
  // A print scale of 0.5 at 100 % zoom gives a zoom level of 0.5 and a scale of 0.5 × 0.8 = 0.4.
  // This has to read the paper before it is moved into the layout.
  g.zoom_level = std::clamp(paper->scale, 0.1f, 4.0f) * z;
  g.scale = g.zoom_level * TEXT_SCALE_PER_ZOOM;
  g.frozen_rows = g.frozen_cols = 0;
  g.frozen_width = g.frozen_height = 0;
  g.scroll_x = scroll_x;
  g.scroll_y = scroll_y;
  g.paper = std::move(paper);
  return g;
}

// Frozen columns ignore the scroll; the others start after the frozen pane. With one frozen column
// of 64, a scroll of 100 and a scale of 1, a column at offset 192 lies 64 + (192 - 64 - 100) = 92
// pixels into the cells. A column scrolled away gets a position left of the pane's edge.
float GridLayout::column_x(std::uint32_t col) const {
  if (paper) return cells.min.x + float((engine::paper_column_x(*paper, col).canvas - scroll_x) * scale);
  if (col < frozen_cols) return cells.min.x + float(column_offset(col)) * scale;
  return cells.min.x + frozen_width +
         (float(column_offset(col)) - float(column_offset(frozen_cols)) - scroll_x) * scale;
}

// The same rule as column_x on the vertical axis; row_at_y inverts it and has to change with it.
float GridLayout::row_y(std::uint32_t row) const {
  if (paper) return cells.min.y + float((engine::paper_row_y(*paper, row).canvas - scroll_y) * scale);
  if (row < frozen_rows) return cells.min.y + float(row_offset(row)) * scale;
  return cells.min.y + frozen_height + (float(row_offset(row)) - float(row_offset(frozen_rows)) - scroll_y) * scale;
}

// Screen positions are single precision: a point on a line's start edge may come back a hair before
// it. A thousandth of a sheet unit (far below a pixel at any zoom) puts it on the line it starts.
constexpr double EDGE_SLACK = 1e-3;

// Inverts column_x. With 64 frozen units, a scroll of 100 and a scale of 1, a point 92 pixels in
// gives 92.001 - 64 + 100 + 64 = 192.001, the column starting at 192.
std::uint32_t GridLayout::column_at_x(float x) const {
  if (paper) return engine::paper_column_at(*paper, double(x - cells.min.x) / scale + scroll_x);
  const double u = double(x - cells.min.x) / scale + EDGE_SLACK;
  // The frozen width is stored in pixels, so it goes back to sheet units before the comparison.
  const double f = double(frozen_width) / scale;
  if (u < f) return u <= 0 ? 0 : line_at_offset(*cols, u);
  const double o = u - f + scroll_x + column_offset(frozen_cols);
  return o <= 0 ? 0 : line_at_offset(*cols, o);
}

std::uint32_t GridLayout::row_at_y(float y) const {
  if (paper) return engine::paper_row_at(*paper, double(y - cells.min.y) / scale + scroll_y);
  const double u = double(y - cells.min.y) / scale + EDGE_SLACK;
  const double f = double(frozen_height) / scale;
  if (u < f) return u <= 0 ? 0 : line_at_offset(*rows, u);
  const double o = u - f + scroll_y + row_offset(frozen_rows);
  return o <= 0 ? 0 : line_at_offset(*rows, o);
}

// A hidden row or column gives a rectangle of zero height or width. The result is not cut to its
// pane or to the cells area.
Rect GridLayout::cell_rect(std::uint32_t row, std::uint32_t col) const {
  const Vec2 min{column_x(col), row_y(row)};
  return Rect{min, {min.x + float(column_width(col)) * scale, min.y + float(row_height(row)) * scale}};
}

// Returns the whole panes the range touches, not the range's own rectangle. With two frozen
// columns and no frozen rows, columns 1 to 5 give two rectangles, left then right. The range's
// corners may come in either order.
PaneRects GridLayout::column_span_segments(const core::RangeRef& range) const {
  std::array<std::pair<float, float>, 2> xs{}, ys{};
  std::size_t nx = 0, ny = 0;
  const std::uint32_t c0 = std::min(range.start.col, range.end.col), c1 = std::max(range.start.col, range.end.col);
  const std::uint32_t r0 = std::min(range.start.row, range.end.row), r1 = std::max(range.start.row, range.end.row);
  if (frozen_cols == 0) {
    xs[nx++] = {cells.min.x, cells.max.x};
  } else {
    if (c0 < frozen_cols) xs[nx++] = {cells.min.x, cells.min.x + frozen_width};
    if (c1 >= frozen_cols) xs[nx++] = {cells.min.x + frozen_width, cells.max.x};
  }
  if (frozen_rows == 0) {
    ys[ny++] = {cells.min.y, cells.max.y};
  } else {
    if (r0 < frozen_rows) ys[ny++] = {cells.min.y, cells.min.y + frozen_height};
    if (r1 >= frozen_rows) ys[ny++] = {cells.min.y + frozen_height, cells.max.y};
  }
  PaneRects out;
  for (std::size_t j = 0; j < ny; ++j)
    for (std::size_t i = 0; i < nx; ++i) out.rects[out.count++] = Rect{{xs[i].first, ys[j].first}, {xs[i].second, ys[j].second}};
  return out;
}

// Tests the right edge of the column under the point, then that of the column before it, so both
// sides of a border work. If a column spans 192 to 256, x = 194 is far from 256 but 2 pixels from
// 192, and the preceding column is returned. A hidden preceding column has its edge at that same
// place, so it is the one found.
std::optional<std::pair<std::uint32_t, float>> GridLayout::column_resize_edge_at(float x) const {
  const std::uint32_t c = column_at_x(x);
  const float r = column_x(c) + float(column_width(c)) * scale;
  if (std::fabs(x - r) <= 4) return std::pair{c, r};
  const std::uint32_t p = c == 0 ? 0 : c - 1;
  const float rp = column_x(p) + float(column_width(p)) * scale;
  if (std::fabs(x - rp) <= 4) return std::pair{p, rp};
  return std::nullopt;
}

// Works as column_resize_edge_at does, on bottom edges and with a tolerance of 3 pixels instead of
// 4.
std::optional<std::pair<std::uint32_t, float>> GridLayout::row_resize_edge_at(float y) const {
  const std::uint32_t r = row_at_y(y);
  const float b = row_y(r) + float(row_height(r)) * scale;
  if (std::fabs(y - b) <= 3) return std::pair{r, b};
  const std::uint32_t p = r == 0 ? 0 : r - 1;
  const float bp = row_y(p) + float(row_height(p)) * scale;
  if (std::fabs(y - bp) <= 3) return std::pair{p, bp};
  return std::nullopt;
}

}  // namespace quorvel::ui::grid
