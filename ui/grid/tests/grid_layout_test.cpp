// Grid geometry: zoom and header sizes, conversions both ways, frozen panes, hidden and bad lines.
#include "ui/grid/grid_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/workbook.hpp"
#include "ui/grid/cell_text.hpp"

namespace quorvel::ui::grid {
namespace {

const Rect AREA{{0, 0}, {1000, 600}};

model::Sheet sheet_with(std::uint16_t zoom = 100) {
  model::Sheet s = model::new_sheet("S");
  s.zoom = zoom;
  return s;
}

TEST(GridLayout, ZoomIsClampedAndHeadersFollowIt) {
  // A sheet unit is a pixel at 100 %, for cells and text alike (an 11-point font 14.67 pixels high,
  // as it is against its column on paper).
  struct Case {
    std::uint16_t zoom;
    float scale, font_11pt, header_h;
  };
  for (const Case c : {Case{100, 1, 14.6667f, 21}, Case{5, 0.1f, 1.46667f, 16}, Case{0, 0.1f, 1.46667f, 16},
                       Case{500, 4, 58.6667f, 84}, Case{65535, 4, 58.6667f, 84}, Case{50, 0.5f, 7.33333f, 16}}) {
    const GridLayout g = build_grid_layout(sheet_with(c.zoom), AREA, 0, 0);
    EXPECT_FLOAT_EQ(g.scale, c.scale) << c.zoom;
    EXPECT_NEAR(font_pixels(11, g.scale), c.font_11pt, 1e-3) << c.zoom;
    EXPECT_FLOAT_EQ(g.zoom(), c.scale) << c.zoom;
    EXPECT_EQ(g.col_header_height, c.header_h) << c.zoom;
  }
  // At 100 % the default column is 64 pixels wide and the default row 20 high.
  const GridLayout full = build_grid_layout(sheet_with(100), AREA, 0, 0);
  EXPECT_FLOAT_EQ(full.cell_rect(3, 2).width(), 64);
  EXPECT_FLOAT_EQ(full.cell_rect(3, 2).height(), 20);
  // At 50 % default rows are 10 pixels high and the row header at least 21 wide.
  const GridLayout half = build_grid_layout(sheet_with(50), AREA, 0, 0);
  EXPECT_FLOAT_EQ(half.cell_rect(3, 0).height(), 10);
  EXPECT_GE(half.row_header_width, 21);
}

TEST(GridLayout, RowHeaderWidthGrowsWithTheRowNumberShown) {
  const model::Sheet s = sheet_with();
  EXPECT_EQ(build_grid_layout(s, Rect{{0, 0}, {1000, 100}}, 0, 0).row_header_width, 28);   // rows up to 99
  EXPECT_EQ(build_grid_layout(s, Rect{{0, 0}, {1000, 100}}, 0, 900 * 20).row_header_width, 35);
  EXPECT_EQ(build_grid_layout(s, AREA, 0, 1e9f).row_header_width, 63);  // row 1,048,576
}

TEST(GridLayout, HeadingsOffLeavesGuttersAndTheOtherAxisStrip) {
  model::Sheet s = sheet_with();
  s.show_headings = false;
  model::LineInfo grouped;
  grouped.outline = 2;
  s.rows.insert_or_assign(4, grouped);
  const GridLayout g = build_grid_layout(s, Rect{{10, 20}, {500, 400}}, 0, 0);
  EXPECT_EQ(g.row_header_width, 0);
  EXPECT_EQ(g.col_header_height, 0);
  EXPECT_EQ(g.row_gutter_width, 15 * 3 + 3);
  EXPECT_EQ(g.col_gutter_height, 15 + 3);  // the level buttons need a strip across
  EXPECT_EQ(g.cells.min.x, 10 + 48);
  EXPECT_EQ(g.cells.min.y, 20 + 18);
}

TEST(GridLayout, ConversionsSkipHiddenLinesAndClampAtTheEdges) {
  model::Sheet s = sheet_with();
  model::LineInfo hidden;
  hidden.hidden = true;
  s.cols.insert_or_assign(1, hidden);
  const GridLayout g = build_grid_layout(s, AREA, 0, 0);
  EXPECT_EQ(g.cell_rect(0, 1).width(), 0);
  EXPECT_EQ(g.column_x(1), g.column_x(2));
  EXPECT_EQ(g.column_at_x(g.column_x(2)), 2u);  // the hidden column is never the answer
  EXPECT_EQ(g.column_at_x(-50), 0u);            // left of the row header
  EXPECT_EQ(g.row_at_y(-50), 0u);
  EXPECT_EQ(g.column_at_x(1e9f), LAST_COL);
  EXPECT_EQ(g.row_at_y(1e9f), LAST_ROW);
  for (std::uint32_t c : {0u, 2u, 7u, 300u})
    EXPECT_EQ(g.column_at_x(g.column_x(c) + 1), c) << c;
}

TEST(GridLayout, BadLineSizesCountAsZero) {
  model::Sheet s = sheet_with();
  for (const float bad : {-40.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    model::LineInfo line;
    line.size = bad;
    s.rows.insert_or_assign(3, line);
    const GridLayout g = build_grid_layout(s, AREA, 0, 0);
    EXPECT_EQ(g.row_height(3), 0);
    EXPECT_EQ(g.row_y(4), g.row_y(3));
    EXPECT_EQ(g.row_at_y(g.row_y(4) + 1), 4u);
  }
  s.default_row_height = -5;
  const GridLayout g = build_grid_layout(s, AREA, 0, 0);
  EXPECT_EQ(g.row_at_y(300), 4u);  // every other line is 0 tall: the line after the last record, no hang
}

TEST(GridLayout, FrozenPanesStayPutAndSplitRanges) {
  model::Sheet s = sheet_with();
  s.freeze = std::pair{2u, 1u};  // rows 0-1 and column A frozen
  const GridLayout a = build_grid_layout(s, AREA, 0, 0);
  const GridLayout b = build_grid_layout(s, AREA, 640, 400);
  EXPECT_FLOAT_EQ(a.frozen_height, 40);
  EXPECT_FLOAT_EQ(a.frozen_width, 64);
  const Vec2 in_corner{a.cells.min.x + 10, a.cells.min.y + 20};
  EXPECT_EQ(a.cell_at_point(in_corner.x, in_corner.y), b.cell_at_point(in_corner.x, in_corner.y));
  EXPECT_EQ(b.cell_at_point(b.cells.min.x + a.frozen_width + 1, b.cells.min.y + a.frozen_height + 1),
            (core::CellRef{2 + 20, 1 + 10}));

  // B2:D5 crosses both frozen edges: four clips, top-left, top-right, bottom-left, bottom-right.
  const PaneRects four = a.column_span_segments(core::RangeRef{{1, 0}, {4, 3}});
  ASSERT_EQ(four.count, 4u);
  const Rect& C = a.cells;
  const float fx = C.min.x + a.frozen_width, fy = C.min.y + a.frozen_height;
  EXPECT_EQ(four.rects[0], (Rect{C.min, {fx, fy}}));
  EXPECT_EQ(four.rects[1], (Rect{{fx, C.min.y}, {C.max.x, fy}}));
  EXPECT_EQ(four.rects[2], (Rect{{C.min.x, fy}, {fx, C.max.y}}));
  EXPECT_EQ(four.rects[3], (Rect{{fx, fy}, C.max}));
  EXPECT_EQ(a.column_span_segments(core::RangeRef{{5, 4}, {6, 6}}).count, 1u);
  const GridLayout plain = build_grid_layout(sheet_with(), AREA, 0, 0);
  const PaneRects one = plain.column_span_segments(core::RangeRef{{1, 0}, {4, 3}});
  ASSERT_EQ(one.count, 1u);
  EXPECT_EQ(one.rects[0], plain.cells);
}

TEST(GridLayout, ResizeEdgesWithinFourPixels) {
  const GridLayout g = build_grid_layout(sheet_with(), AREA, 0, 0);
  const float edge_b = g.column_x(2);  // right edge of B
  EXPECT_EQ(g.column_resize_edge_at(edge_b - 3), (std::pair<std::uint32_t, float>{1, edge_b}));
  EXPECT_EQ(g.column_resize_edge_at(edge_b + 3), (std::pair<std::uint32_t, float>{1, edge_b}));
  EXPECT_FALSE(g.column_resize_edge_at(edge_b + 20));
  const float bottom0 = g.row_y(1);
  EXPECT_EQ(g.row_resize_edge_at(bottom0 - 2), (std::pair<std::uint32_t, float>{0, bottom0}));
  EXPECT_FALSE(g.row_resize_edge_at(g.row_y(0) + 5));
}

TEST(GridLayout, CachesReuseLineListsUntilTheMapChanges) {
  model::Sheet s = sheet_with();
  model::LineInfo tall;
  tall.size = 40;
  s.rows.insert_or_assign(5, tall);
  GridCaches caches;
  const GridLayout a = build_grid_layout(s, AREA, 0, 0, &caches);
  const std::uint64_t built = caches.builds();
  const GridLayout b = build_grid_layout(s, AREA, 0, 100, &caches);
  EXPECT_EQ(caches.builds(), built);
  EXPECT_EQ(a.rows.get(), b.rows.get());
  s.rows.insert_or_assign(6, tall);  // the map is copied on write: a new shared record
  const GridLayout c = build_grid_layout(s, AREA, 0, 0, &caches);
  EXPECT_GT(caches.builds(), built);
  EXPECT_EQ(c.row_height(6), 40);
  const GridLayout fresh = build_grid_layout(s, AREA, 0, 0);
  EXPECT_EQ(c.rows->entries, fresh.rows->entries);
}

}  // namespace
}  // namespace quorvel::ui::grid
