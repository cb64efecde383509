// Autofit targets, hit tests, scroll-bar ranges and thumbs, the selection slide and the frame's limits.
#include <gtest/gtest.h>

#include <cmath>

#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/scroll_bars.hpp"
#include "ui/grid/selection_moves.hpp"

namespace quorvel::ui::grid {
namespace {

// The second argument is a zero-based line, while the params name it one-based or by letter: row 4
// becomes "5:5" and column 2 becomes "C:C". When a range covering the whole line already holds it,
// the params stay "{}".
TEST(SelectionMoves, AutofitNamesTheLineUnlessAWholeLineRangeHoldsIt) {
  const std::vector<core::RangeRef> rows38{core::RangeRef{{2, 0}, {7, LAST_COL}}};
  EXPECT_EQ(autofit_rows_command(rows38, 4).params, "{}");
  // B5 also lies in row 5, but it is no whole-row range, so the row has to be named.
  const std::vector<core::RangeRef> b5{core::RangeRef{{4, 1}, {4, 1}}};
  EXPECT_EQ(autofit_rows_command(b5, 4).params, R"({"rows":"5:5"})");
  EXPECT_EQ(autofit_rows_command(b5, 4).id, "home.autofitRowHeight");
  // Columns A and B at full height: column 2 lies outside and is named, column 1 lies inside and
  // is not.
  const std::vector<core::RangeRef> ab{core::RangeRef{{0, 0}, {LAST_ROW, 1}}};
  EXPECT_EQ(autofit_columns_command(ab, 2).params, R"({"cols":"C:C"})");
  EXPECT_EQ(autofit_columns_command(ab, 1).params, "{}");
}

TEST(SelectionMoves, BorderAndFillHandleHits) {
  // One pane that reaches well past the range on each side, so the first three results depend only
  // on the distance from the left edge at x = 100.
  PaneRects panes;
  panes.rects[0] = Rect{{0, 0}, {500, 500}};
  panes.count = 1;
  const Rect range{{100, 100}, {200, 150}};
  EXPECT_TRUE(selection_border_hit(range, panes, 97, 120));   // 3 outside
  EXPECT_TRUE(selection_border_hit(range, panes, 102, 120));  // 2 inside
  EXPECT_FALSE(selection_border_hit(range, panes, 103, 120)); // 3 inside
  EXPECT_FALSE(selection_border_hit(range, PaneRects{}, 97, 120));
  // A 6 by 6 square centred on the range's bottom right corner, (200, 150).
  const Rect handle{{197, 147}, {203, 153}};
  EXPECT_TRUE(fill_handle_hit(handle, panes, 200, 150));
  PaneRects top;  // the frozen rows only: the handle below their edge is not on it
  top.rects[0] = Rect{{0, 0}, {500, 149}};
  top.count = 1;
  EXPECT_FALSE(fill_handle_hit(handle, top, 200, 151));
  EXPECT_FALSE(fill_handle_hit(handle, PaneRects{}, 200, 150));
}

TEST(ScrollBars, ExtentAndThumb) {
  // The extent is the last used line plus 10, at least the second argument and at most the third:
  // 200 gives 210, 3 gives 100, and 16,380 + 10 is cut back to the last column.
  EXPECT_EQ(scroll_extent_line(std::nullopt, 26, LAST_COL), 26u);
  EXPECT_EQ(scroll_extent_line(16'380, 26, LAST_COL), LAST_COL);
  EXPECT_EQ(scroll_extent_line(1'048'570, 100, LAST_ROW), LAST_ROW);
  EXPECT_EQ(scroll_extent_line(3, 100, LAST_ROW), 100u);
  EXPECT_EQ(scroll_extent_line(200, 100, LAST_ROW), 210u);

  // The length is the bar times the visible share, 400 * 100 / (100 + 900) = 40. That leaves 360
  // of travel, and an offset of 450 out of 900 puts the thumb halfway, at 180.
  const Thumb t = scroll_thumb(400, 100, 900, 450, true);
  EXPECT_FLOAT_EQ(t.length, 40);
  EXPECT_FLOAT_EQ(t.start, 0.5f * 360);
  EXPECT_FLOAT_EQ(scroll_thumb(400, 1, 100000, 0, true).length, 24);  // never shorter than 24
  const Thumb tiny = scroll_thumb(20, 10, 500, 100, true);             // a bar shorter than 24
  EXPECT_FLOAT_EQ(tiny.length, 20);
  EXPECT_FLOAT_EQ(tiny.track, 0);
  // With nothing to scroll the offset's share would be 0 / 0; the start must still come out as 0.
  EXPECT_FLOAT_EQ(scroll_thumb(400, 100, 0, 0, true).start, 0);
  // An offset past the range puts the thumb at the far end.
  EXPECT_FLOAT_EQ(scroll_thumb(400, 100, 900, 5000, true).start, 360);
}

// The state carries the last rectangle from call to call, so the steps build on each other and
// their order matters.
TEST(GridFrame, SelectionSlidesOnlyNearAndWithinOneSheet) {
  SelectionSlide st;
  SlideInputs in;
  in.window = 1;
  in.sheet = 0;
  in.range = core::RangeRef{{0, 0}, {0, 0}};
  in.cells = Rect{{0, 0}, {800, 600}};
  in.target = Rect{{0, 0}, {51, 16}};
  in.animations = true;
  in.now = 10;
  in.frame = 1;
  EXPECT_EQ(selection_slide(st, in), in.target);  // first sight: no slide
  in.range = core::RangeRef{{1, 0}, {1, 0}};
  in.target = Rect{{0, 16}, {51, 32}};
  in.frame = 2;
  EXPECT_EQ(selection_slide(st, in), (Rect{{0, 0}, {51, 16}}));  // starts where it was
  // 0.06 s is half of the slide, so an eighth of the 16 units is still to go and the top stands at
  // 16 - 2 = 14.
  in.now = 10 + 0.06;
  in.frame = 3;
  const Rect mid = selection_slide(st, in);
  EXPECT_NEAR(mid.min.y, 16 - 16 * 0.125f, 1e-3);  // k = (1 - 0.5)^3
  EXPECT_TRUE(st.animating);
  in.now = 10 + 0.2;
  in.frame = 4;
  EXPECT_EQ(selection_slide(st, in), in.target);
  EXPECT_FALSE(st.animating);

  // Far outside the view: jumps.
  in.range = core::RangeRef{{500, 0}, {500, 0}};
  // A slide that began here would return the old rectangle first, as at frame 2; getting the
  // target back at once is what shows the jump.
  in.target = Rect{{0, 8000}, {51, 8016}};
  in.frame = 5;
  EXPECT_EQ(selection_slide(st, in), in.target);
  // Another sheet: jumps.
  in.sheet = 1;
  in.range = core::RangeRef{{2, 0}, {2, 0}};
  in.target = Rect{{0, 32}, {51, 48}};
  in.frame = 6;
  EXPECT_EQ(selection_slide(st, in), in.target);
}

TEST(GridFrame, LimitsRevealAndPanes) {
  model::Sheet s = model::new_sheet("S");
  const Rect area{{0, 0}, {800, 600}};
  GridLayout g = build_grid_layout(s, area, 0, 0);
  const Vec2 lim = scroll_limits(g);
  // Scrolled to the limit, the first visible lines still have the last 20 of 16,384 columns and
  // the last 40 of 1,048,576 rows from there on.
  EXPECT_FLOAT_EQ(lim.x, 16'364 * 64.0f);
  EXPECT_FLOAT_EQ(lim.y, 1'048'536 * 20.0f);

  // A cell wider than the view is revealed from its left edge.
  model::LineInfo wide;
  wide.size = 2000;
  s.cols.insert_or_assign(5, wide);
  g = build_grid_layout(s, area, 0, 0);
  // Column 5 starts after five default columns, at 320. Bringing its right edge into view instead
  // would push its left edge out.
  const Vec2 o = reveal_offset(g, core::CellRef{0, 5}, {0, 0});
  EXPECT_FLOAT_EQ(o.x, 5 * 64.0f);
  EXPECT_FLOAT_EQ(o.y, 0);
  // Frozen lines never scroll their axis.
  s.freeze = std::pair{3u, 2u};
  g = build_grid_layout(s, area, 100, 100);
  const Vec2 frozen = reveal_offset(g, core::CellRef{1, 1}, {100, 100});
  EXPECT_EQ(frozen, (Vec2{100, 100}));
  // Cell (3, 2) is the first one past the three frozen rows and two frozen columns. Offsets count
  // from there, so revealing it takes both axes back to 0.
  const Vec2 above = reveal_offset(g, core::CellRef{3, 2}, {100, 100});
  EXPECT_EQ(above, (Vec2{0, 0}));

  const Panes panes = grid_panes(g);
  // With both axes frozen the order is main, top, left, corner, and the indexes below rely on it.
  ASSERT_EQ(panes.count, 4u);
  EXPECT_EQ(panes.panes[0].first_row, 3u + 5);  // main: scrolled by 100 units = 5 rows
  EXPECT_EQ(panes.panes[1].last_row, 2u);       // top
  EXPECT_EQ(panes.panes[2].last_col, 1u);       // left
  EXPECT_EQ(panes.panes[3].clip, (Rect{g.cells.min, {g.cells.min.x + g.frozen_width, g.cells.min.y + g.frozen_height}}));
}

TEST(GridFrame, MirrorFlipsShapesButMovesText) {
  platform::ShapeList list;
  platform::Painter p(list, nullptr, 0, Rect{{0, 0}, {300, 100}});
  p.rect_filled(Rect{{10, 10}, {30, 20}}, platform::Color::rgb(1, 1, 1), platform::CornerRadii{1, 2, 3, 4});
  p.image(Rect{{40, 0}, {60, 10}}, platform::TextureId{7});
  // 300 is the sum of the area's left and right edges, so x becomes 300 - x and the two edges
  // trade places: 10 to 30 turns into 270 to 290.
  mirror_grid_shapes(list, 0, list.size(), 300);
  EXPECT_EQ(list[0].rect, (Rect{{270, 10}, {290, 20}}));
  // The left and right corners trade radii as well: nw was 1 and takes the 2 from the other upper
  // corner.
  EXPECT_EQ(list[0].radii.nw, 2);
  EXPECT_EQ(list[1].rect, (Rect{{240, 0}, {260, 10}}));
  EXPECT_EQ(list[1].uv, (Rect{{0, 0}, {1, 1}}));  // the picture keeps its orientation
  EXPECT_EQ(list[1].clip, (Rect{{0, 0}, {300, 100}}));
}

}  // namespace
}  // namespace quorvel::ui::grid
