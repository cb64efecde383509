// The selection overlay as shape records: the tint without the active cell, the border with its gap,
// the fill handle, the active-cell outline, the gesture previews, the copy marquee and the reference
// boxes of a formula being edited.
#include "ui/grid/selection_overlay.hpp"

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using core::CellRef;
using core::RangeRef;
using platform::Color;
using platform::Shape;
using platform::ShapeKind;

// Corners are zero-based and inclusive, row before column: rr(1, 1, 4, 3) is rows 1-4 by columns
// 1-3, twelve cells, and rr(0, 0, 1, 1) is A1:B2.
RangeRef rr(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) { return RangeRef{{r0, c0}, {r1, c1}}; }

// Holds what one paint needs. Tests steer the result by changing app, window, layout or sheet
// between calls to paint, then read the shapes back from list. The sheet here is a separate object
// from the one in the app's open book, which matters for the marquee.
struct Overlay {
  std::unique_ptr<UiApp> app;
  model::Sheet sheet = engine::new_sheet("Sheet1");
  GridLayout layout;
  theme::ThemeColors colors = theme::LIGHT_COLORS;
  platform::ShapeList list;
  // First and last row, then first and last column; a range outside it can be left undrawn even
  // when the clip would admit it.
  VisibleWindow window{0, 40, 0, 20};

  // The blank book has to be opened before the engine is moved into the app, since the marquee
  // test takes active_book() from there. The layout starts unscrolled and is not rebuilt by
  // itself, so a test that scrolls must replace it.
  Overlay() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    layout = build_grid_layout(sheet, Rect{{0, 0}, {1000, 800}}, 0, 0);
  }
  // Uses the same layout as the painter, so expected rectangles follow along when a test swaps the
  // layout.
  Rect box(const RangeRef& r) const { return range_screen_rect(layout, r); }
  // The last range of the selection counts as the current one, or the active cell when the
  // selection is empty. The returned reference is to the member list, which the next call clears,
  // so shapes to be kept must be copied out first.
  const platform::ShapeList& paint(std::vector<RangeRef> selection, CellRef active, Rect clip = Rect{{0, 0}, {2000, 2000}}) {
    list.clear();
    platform::Painter p(list, nullptr, 0, clip);
    const Rect current = box(selection.empty() ? RangeRef::single(active) : selection.back());
    paint_selection_overlay(p, layout, sheet, selection, active, current, colors, *app, window);
    return list;
  }
  // Leaves out stroked rectangles, so an outline in the same colour is not counted as a fill. The
  // copies keep paint order, which lets a test ask for the piece painted last.
  std::vector<Shape> filled(Color c) const {
    std::vector<Shape> out;
    for (const Shape& s : list.shapes())
      if (s.kind == ShapeKind::Rect && s.fill == c && !s.stroke.visible()) out.push_back(s);
    return out;
  }
};

// An empty intersection counts as 0 here, so the sums below can subtract overlaps without first
// asking whether there are any.
float area(Rect r) { return r.empty() ? 0 : r.width() * r.height(); }

bool overlaps(Rect a, Rect b) { return !a.intersect(b).empty(); }

TEST(SelectionOverlay, SingleCellShowsBorderAndHandleButNoTint) {
  Overlay o;
  o.paint({rr(1, 1, 1, 1)}, {1, 1});
  EXPECT_TRUE(o.filled(o.colors.selection_fill).empty());
  const Rect c = o.box(rr(1, 1, 1, 1));
  const std::vector<Shape> white = o.filled(Color::rgb(255, 255, 255));
  ASSERT_EQ(white.size(), 1u);
  EXPECT_EQ(white[0].rect, (Rect{{c.max.x - 4, c.max.y - 4}, {c.max.x + 4, c.max.y + 4}}));
  // Border pieces, and the 6 x 6 handle square in the border colour after the white one.
  const std::vector<Shape> green = o.filled(o.colors.selection_border);
  // The green square sits centred in the 8 x 8 white one, leaving a 1 px white rim. It is expected
  // as the last green shape, so the handle must be painted after the border.
  const Rect handle{{c.max.x - 3, c.max.y - 3}, {c.max.x + 3, c.max.y + 3}};
  EXPECT_EQ(green.back().rect, handle);
  // The band is 2 px wide around the rectangle grown by 0.5 and leaves the 8 x 8 gap free.
  const Rect r = c.expand(0.5f);
  // Centred on the corner of the grown rectangle, hence half a pixel further out than the white
  // square.
  const Rect gap{{r.max.x - 4, r.max.y - 4}, {r.max.x + 4, r.max.y + 4}};
  float band = 0;
  // Stops one short of the end because the last green shape is the handle, which does lie in the
  // gap.
  for (std::size_t i = 0; i + 1 < green.size(); ++i) {
    EXPECT_FALSE(overlaps(green[i].rect, gap)) << i;
    band += area(green[i].rect);
  }
  // Outer rectangle less inner gives the full ring; the gap then removes just the part of itself
  // that lies in the ring. For a cell of w x h the ring is 4w + 4h + 8, and the gap takes 5 x 5 -
  // 3 x 3 = 16 from it.
  const float expected = area(r.expand(1)) - area(r.expand(-1)) - area(gap.intersect(r.expand(1))) +
                         area(gap.intersect(r.expand(-1)));
  EXPECT_NEAR(band, expected, 0.01);
}

TEST(SelectionOverlay, EditorHidesTheHandleNotTheBorder) {
  Overlay o;
  // A default editor is enough: its presence hides the handle, whatever it contains.
  o.app->cell_editor = CellEditor{};
  o.paint({rr(1, 1, 3, 2)}, {1, 1});
  EXPECT_TRUE(o.filled(Color::rgb(255, 255, 255)).empty());
  EXPECT_GE(o.filled(o.colors.selection_border).size(), 4u);
}

TEST(SelectionOverlay, TintCoversTheSelectionLessTheActiveCellWithoutOverlaps) {
  struct Case {
    const char* name;
    std::vector<RangeRef> selection;
    CellRef active;
    std::optional<RangeRef> merge;
  };
  const std::vector<Case> cases = {
      {"corner active", {rr(1, 1, 4, 3)}, {1, 1}, std::nullopt},
      {"middle active", {rr(1, 1, 4, 3)}, {2, 2}, std::nullopt},
      {"merged active cell left out whole", {rr(1, 1, 6, 4)}, {2, 2}, rr(2, 2, 3, 3)},
      {"two ranges", {rr(1, 1, 2, 2), rr(5, 4, 7, 6)}, {5, 4}, std::nullopt},
  };
  for (const Case& c : cases) {
    Overlay o;
    if (c.merge) o.sheet.merges.push_back(*c.merge);
    o.paint(c.selection, c.active);
    const std::vector<Shape> tint = o.filled(o.colors.selection_fill);
    // With a merge the hole is the whole merged block: active cell 2, 2 in rows 2-3 by columns 2-3
    // leaves four cells untinted, not one.
    const Rect hole = o.box(c.merge ? *c.merge : RangeRef::single(c.active));
    float total = 0;
    // The three checks work together. The area sum alone could be right with one piece doubled and
    // another missing; without overlaps, and with nothing in the hole, an equal sum means full
    // coverage.
    for (std::size_t i = 0; i < tint.size(); ++i) {
      EXPECT_FALSE(overlaps(tint[i].rect, hole)) << c.name;
      for (std::size_t j = i + 1; j < tint.size(); ++j) EXPECT_FALSE(overlaps(tint[i].rect, tint[j].rect)) << c.name;
      total += area(tint[i].rect);
    }
    float expected = 0;
    // Adding up range by range is valid because the ranges of a case do not overlap. A range away
    // from the hole loses nothing.
    for (const RangeRef& r : c.selection) expected += area(o.box(r)) - area(o.box(r).intersect(hole));
    EXPECT_NEAR(total, expected, 0.5) << c.name;
  }
}

TEST(SelectionOverlay, TwoRangesOutlineTheActiveCellAndBorderOnlyTheLast) {
  Overlay o;
  // The active cell lies in the first range while the border belongs to the last, so outline and
  // border can be told apart by place.
  o.paint({rr(1, 1, 2, 2), rr(5, 4, 7, 6)}, {1, 1});
  std::size_t outlines = 0;
  for (const Shape& s : o.list.shapes())
    if (s.kind == ShapeKind::Rect && s.stroke.width == 1 && s.stroke.color == o.colors.selection_border) {
      ++outlines;
      EXPECT_EQ(s.rect, o.box(rr(1, 1, 1, 1)));
    }
  EXPECT_EQ(outlines, 1u);
  const Rect last = o.box(rr(5, 4, 7, 6)).expand(4);  // the handle reaches 4 px out
  // A rectangle equal to its own intersection with last lies wholly inside it, so no green fill
  // may appear near the first range.
  for (const Shape& s : o.filled(o.colors.selection_border)) EXPECT_TRUE(last.intersect(s.rect) == s.rect);
}

TEST(SelectionOverlay, WholeSheetSelectionIsAFewShapes) {
  Overlay o;
  o.window = VisibleWindow{0, 40, 0, 20};
  o.paint({rr(0, 0, LAST_ROW, LAST_COL)}, {0, 0}, Rect{{0, 0}, {1000, 800}});
  // The window shows 41 x 21 = 861 cells, so painting cell by cell would go far over this bound.
  EXPECT_LE(o.list.size(), 12u);
  for (const Shape& s : o.list.shapes()) {
    EXPECT_LT(s.rect.max.x, 1100);  // cut down near the clip, never the sheet's full size
    EXPECT_LT(s.rect.max.y, 900);
  }
}

TEST(SelectionOverlay, HandleOnlyInThePaneShowingTheLastCell) {
  Overlay o;
  // Layout, clip and selection stay the same for both paints, so the window alone decides whether
  // the handle appears.
  o.window = VisibleWindow{0, 2, 0, 20};  // rows 0-2: the range ends on row 4
  o.paint({rr(1, 1, 4, 2)}, {1, 1});
  EXPECT_TRUE(o.filled(Color::rgb(255, 255, 255)).empty());
  o.window = VisibleWindow{3, 40, 0, 20};
  o.paint({rr(1, 1, 4, 2)}, {1, 1});
  EXPECT_EQ(o.filled(Color::rgb(255, 255, 255)).size(), 1u);
}

TEST(SelectionOverlay, NonFiniteClipDrawsNoBorder) {
  Overlay o;
  o.paint({rr(1, 1, 1, 1)}, {1, 1}, Rect{{0, 0}, {std::numeric_limits<float>::infinity(), 100}});
  EXPECT_LE(o.filled(o.colors.selection_border).size(), 1u);  // the handle alone
}

// Collects the dashed boxes, which are drawn as paths; border, tint and handle are rectangles and
// drop out.
std::vector<Shape> paths(const platform::ShapeList& list) {
  std::vector<Shape> out;
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Path) out.push_back(s);
  return out;
}

TEST(SelectionOverlay, GesturePreviewsOnlyAfterTheyMoved) {
  Overlay o;
  // A fill drag: nothing before it moves, then a 4/3 dashed box in #5A5A5A round the target.
  o.app->grid_drag = DragFillHandle{false, rr(1, 1, 8, 1)};
  EXPECT_TRUE(paths(o.paint({rr(1, 1, 2, 1)}, {1, 1})).empty());
  // Same target as before with only the moved flag changed, so the flag is what brings the box up.
  o.app->grid_drag = DragFillHandle{true, rr(1, 1, 8, 1)};
  const std::vector<Shape> fill = paths(o.paint({rr(1, 1, 2, 1)}, {1, 1}));
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_TRUE(fill[0].closed);
  EXPECT_EQ(fill[0].stroke.width, 1.5f);
  EXPECT_EQ(fill[0].stroke.color, Color::rgb(0x5A, 0x5A, 0x5A));
  EXPECT_EQ(fill[0].dash.dash, 4);
  EXPECT_EQ(fill[0].dash.gap, 3);
  // The points belong to the list, so they must be read before the next paint clears it. They run
  // round the box: index 0 is the top left corner, index 2 the one opposite.
  const auto pts = o.list.points(fill[0]);
  EXPECT_EQ(pts[0], o.box(rr(1, 1, 8, 1)).min);
  EXPECT_EQ(pts[2], o.box(rr(1, 1, 8, 1)).max);

  // A cell move: the destination box of the range's size, 2 px #6E6E6E, clamped at the sheet's end.
  const auto grey_boxes = [&](const platform::ShapeList& list) {
    std::vector<Rect> out;
    for (const Shape& s : list.shapes())
      if (s.kind == ShapeKind::Rect && s.stroke.color == Color::rgb(0x6E, 0x6E, 0x6E) && s.stroke.width == 2) out.push_back(s.rect);
    return out;
  };
  o.app->grid_drag = DragMoveCells{1, 1, false, 5, 5};
  EXPECT_TRUE(grey_boxes(o.paint({rr(1, 1, 3, 2)}, {1, 1})).empty());
  o.app->grid_drag = DragMoveCells{1, 1, true, 5, 5};
  const std::vector<Rect> moved = grey_boxes(o.paint({rr(1, 1, 3, 2)}, {1, 1}));
  ASSERT_EQ(moved.size(), 1u);
  // The range is 3 rows by 2 columns, so a drop at 5, 5 covers rows 5-7 and columns 5-6.
  EXPECT_EQ(moved[0], o.box(rr(5, 5, 7, 6)));
  o.window = VisibleWindow{LAST_ROW - 10, LAST_ROW, 0, 20};
  // Window and scroll offset have to move together, or the target would lie off screen. The offset
  // is read from the old layout before the assignment replaces it.
  o.layout = build_grid_layout(o.sheet, Rect{{0, 0}, {1000, 800}}, 0, float(o.layout.row_offset(LAST_ROW - 10)));
  // Three rows from LAST_ROW - 1 would end at LAST_ROW + 1, one past the sheet. The check below
  // covers that a box is drawn, not where.
  o.app->grid_drag = DragMoveCells{1, 1, true, LAST_ROW - 1, 5};
  EXPECT_EQ(grey_boxes(o.paint({rr(1, 1, 3, 2)}, {1, 1})).size(), 1u);  // clamped, still drawn

  // A column move: a 3 px accent line at the target column's left edge across the grid area.
  o.window = VisibleWindow{0, 40, 0, 20};
  o.layout = build_grid_layout(o.sheet, Rect{{0, 0}, {1000, 800}}, 0, 0);
  o.app->grid_drag = DragMoveColumns{2, 4, true, 7};
  o.paint({rr(0, 2, LAST_ROW, 4)}, {0, 2});
  // The checks in the loop run only if a matching line exists, so this flag makes a missing line
  // fail the test.
  bool line = false;
  for (const Shape& s : o.list.shapes())
    if (s.kind == ShapeKind::Line && s.stroke.width == 3 && s.stroke.color == o.colors.accent) {
      line = true;
      EXPECT_EQ(s.a.x, o.layout.column_x(7));
      EXPECT_EQ(s.a.y, o.layout.area.min.y);
      EXPECT_EQ(s.b.y, o.layout.area.max.y);
    }
  EXPECT_TRUE(line);
}

TEST(SelectionOverlay, MarqueeOnlyForTheCopiedWindowAndSheet) {
  Overlay o;
  // A reference into the app's engine: replacing book.model further down changes what the next
  // paint sees.
  engine::OpenWorkbook& book = *o.app->engine.active_book();
  engine::EngineClipboard clip;
  clip.book_id = book.id;
  clip.sheet = 0;
  clip.sheet_identity = book.model->sheets[0]->identity;
  clip.range = rr(2, 1, 4, 2);
  o.app->engine.clipboard = clip;
  o.app->marquee_phase = 3.25f;
  std::vector<Shape> dashes = paths(o.paint({rr(1, 1, 1, 1)}, {1, 1}));
  ASSERT_EQ(dashes.size(), 1u);
  EXPECT_EQ(dashes[0].dash.dash, 4);
  EXPECT_EQ(dashes[0].dash.gap, 4);
  EXPECT_EQ(dashes[0].dash.offset, 3.25f);
  EXPECT_EQ(dashes[0].stroke.width, 2);
  EXPECT_EQ(dashes[0].stroke.color, o.colors.selection_border);
  EXPECT_EQ(o.list.points(dashes[0])[0], (o.box(clip.range).min + platform::Vec2{0.5f, 0.5f}));

  // Several copied ranges: one path each.
  o.app->engine.clipboard->source_ranges = {rr(2, 1, 2, 1), rr(4, 2, 4, 2)};
  // The separate ranges take the place of the clipboard's single range, which is still set: two
  // paths, not three.
  EXPECT_EQ(paths(o.paint({rr(1, 1, 1, 1)}, {1, 1})).size(), 2u);
  // Another sheet, another window: none.
  o.app->engine.clipboard->sheet_identity = model::next_sheet_identity();
  EXPECT_TRUE(paths(o.paint({rr(1, 1, 1, 1)}, {1, 1})).empty());
  // The identity is put back before the book id is changed, so each mismatch is tested alone.
  o.app->engine.clipboard->sheet_identity = book.model->sheets[0]->identity;
  o.app->engine.clipboard->book_id = book.id + 1;
  EXPECT_TRUE(paths(o.paint({rr(1, 1, 1, 1)}, {1, 1})).empty());
  o.app->engine.clipboard->book_id = book.id;
  // A sheet put before the copied one: the marquee stays with the copied sheet, not with its old place.
  model::Workbook wb = *book.model;
  wb.sheets.insert(wb.sheets.begin(), model::share_sheet(model::new_sheet("Before")));
  // The clipboard still says sheet 0, which is now "Before"; the identity no longer matches the
  // active sheet, so nothing is drawn. The model is shared as const, so a changed copy is swapped
  // in instead of editing it in place.
  wb.active_sheet = 0;
  book.model = std::make_shared<const model::Workbook>(wb);
  EXPECT_TRUE(paths(o.paint({rr(1, 1, 1, 1)}, {1, 1})).empty());
  // The overlay still paints the same o.sheet; moving the book's active sheet is what brings the
  // marquee back, as two paths because source_ranges is still set.
  wb.active_sheet = 1;
  book.model = std::make_shared<const model::Workbook>(wb);
  EXPECT_EQ(paths(o.paint({rr(1, 1, 1, 1)}, {1, 1})).size(), 2u);
  // A copy whose mark an edit ended is drawn no more.
  o.app->engine.clipboard->marked = false;
  EXPECT_TRUE(paths(o.paint({rr(1, 1, 1, 1)}, {1, 1})).empty());
}

// No sheet name means the sheet the formula is typed on. The colour is an index, not a colour
// value: the test below expects 0 to give 2E6FD8 and 1 to give D03C3C.
ReferenceSpan span(std::optional<std::string> sheet, RangeRef r, std::uint8_t colour) {
  ReferenceSpan s;
  s.sheet = std::move(sheet);
  s.first_row = r.start.row;
  s.first_col = r.start.col;
  s.last_row = r.end.row;
  s.last_col = r.end.col;
  s.colour = colour;
  return s;
}

TEST(SelectionOverlay, ReferenceBoxesOnlyOnTheSheetTheyName) {
  Overlay o;
  // =SUM(A1:B2)+Sheet2!C3 typed on Sheet1.
  const std::vector<ReferenceSpan> refs = {span(std::nullopt, rr(0, 0, 1, 1), 0), span("Sheet2", rr(2, 2, 2, 2), 1)};
  const auto boxes = [&](std::string_view painted) {
    o.list.clear();
    platform::Painter p(o.list, nullptr, 0, Rect{{0, 0}, {2000, 2000}});
    // The painted sheet comes first, then the sheet that holds the formula; the second decides
    // where an unqualified reference such as A1:B2 belongs. The window is read at call time, so a
    // later change to it takes effect.
    paint_reference_boxes(p, o.layout, painted, "Sheet1", refs, o.window);
    std::vector<Shape> strokes;
    for (const Shape& s : o.list.shapes())
      if (s.kind == ShapeKind::Rect && s.stroke.visible()) strokes.push_back(s);
    return strokes;
  };
  std::vector<Shape> on1 = boxes("Sheet1");
  ASSERT_EQ(on1.size(), 1u);
  EXPECT_EQ(on1[0].rect, o.box(rr(0, 0, 1, 1)));
  EXPECT_EQ(on1[0].stroke.width, 1.5f);
  EXPECT_EQ(on1[0].stroke.color, Color::rgb(0x2E, 0x6F, 0xD8));
  // The fill at 12 % and four 4 x 4 corner squares in the full colour.
  std::size_t corners = 0, fills = 0;
  // Reads the shapes left from painting Sheet1, so it must come before boxes is called again and
  // clears the list.
  for (const Shape& s : o.list.shapes()) {
    if (s.kind != ShapeKind::Rect || s.stroke.visible()) continue;
    if (s.fill == Color::rgb(0x2E, 0x6F, 0xD8)) {
      ++corners;
      EXPECT_EQ(s.rect.width(), 4);
    }
    if (s.fill == reference_fill(0x2E6FD8)) ++fills;
  }
  EXPECT_EQ(corners, 4u);
  EXPECT_EQ(fills, 1u);
  std::vector<Shape> on2 = boxes("sheet2");  // the name in another letter case
  ASSERT_EQ(on2.size(), 1u);
  EXPECT_EQ(on2[0].rect, o.box(rr(2, 2, 2, 2)));
  EXPECT_EQ(on2[0].stroke.color, Color::rgb(0xD0, 0x3C, 0x3C));
  // The layout stays unscrolled, so it is the window's first row, 10, that rules out the
  // references on rows 0-2.
  o.window = VisibleWindow{10, 40, 0, 20};  // scrolled past both
  EXPECT_TRUE(boxes("Sheet1").empty());
}

TEST(SelectionOverlay, ReferenceFillIsTwelvePercent) {
  const Color f = reference_fill(0x2E6FD8);
  EXPECT_EQ(f.a, 31);  // 255 x 0.12 = 30.6
  // Premultiplied channels 0x2E x 0.12 = 5.52 -> 6, and so on; straight again within a step.
  EXPECT_NEAR(f.r * 31 / 255.0, 6, 0.5);
  // Compared after multiplying by alpha because rounding loses detail: 0x6F x 0.12 = 13.32 is
  // stored as 13, and 13 x 255 / 31 gives about 107, not 111.
  EXPECT_NEAR(f.g * 31 / 255.0, 13, 0.5);
  EXPECT_NEAR(f.b * 31 / 255.0, 26, 0.5);
}

TEST(SelectionOverlay, FormulaEntries) {
  struct Case {
    const char* text;
    bool formula;
  };
  // A leading plus makes even a number a formula, while -12 stays a plain number; a minus needs
  // something other than a number after it, and a lone sign is not enough.
  for (const Case& c : std::vector<Case>{{"=1", true}, {"+12", true}, {"-x", true}, {"-A1", true}, {"-12", false},
                                         {"+", false}, {"-", false}, {"", false}, {"12", false}, {"abc", false}})
    EXPECT_EQ(editor::is_formula_entry(c.text), c.formula) << c.text;  // what decides whether boxes show
}

}  // namespace
}  // namespace quorvel::ui::grid
