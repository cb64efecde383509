// Floating objects on the grid: placement from anchors, paint order and spans, chart shadows and
// source outlines, the picture box, hits with their grown margins and slicer buttons, and the block
// move of a right-to-left sheet.
#include "ui/grid/object_painter.hpp"

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_objects.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid::object_painter_test {
namespace {

using platform::Color;
using platform::Shape;
using platform::ShapeKind;

// The engine is made on the first call and kept until the process ends, so the tests share it. Its
// test font families are defined before a painter gets to use it.
platform::TextEngine& object_fonts() {
  static platform::TextEngine* engine = [] {
    auto* e = new platform::TextEngine();
    platform::define_test_families(*e);
    return e;
  }();
  return *engine;
}

// The cell is zero-based with the row first, and the size comes before the offset inside the cell.
// All four lengths are in sheet units, before the zoom is applied.
model::Anchor place(std::uint32_t row, std::uint32_t col, float w, float h, float dx = 0, float dy = 0) {
  model::Anchor a;
  a.cell = {row, col};
  a.dx = dx;
  a.dy = dy;
  a.width = w;
  a.height = h;
  return a;
}

// A workbook of two sheets; objects go on the first, whose cells start at (0, 0) at scale 1.
struct Scene {
  // The helpers below edit wb and sheet, but painting and hit testing read held, the snapshot that
  // lay_out makes. An object added later stays unseen until the next lay_out.
  model::Workbook wb = model::new_workbook();
  model::Sheet sheet = model::new_sheet("Sheet1");
  std::shared_ptr<const model::Workbook> held;
  GridLayout layout;
  // Kept from one paint to the next: it holds the spans of the latest paint and the chart layouts
  // that can be used again.
  ObjectPaintState state;
  platform::ShapeList list;
  std::unique_ptr<UiApp> app;

  // The app gets a blank book of its own and serves here for the selection, while the objects live
  // in wb. Sheet2 is there so that a chart can refer to another sheet.
  Scene() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    wb.sheets.push_back(std::make_shared<const model::Sheet>(model::new_sheet("Sheet2")));
  }
  // Without values the chart has no series at all, rather than one with an empty reference.
  void chart(std::uint32_t id, model::Anchor a, std::string values = {}) {
    model::Chart c;
    c.id = id;
    c.anchor = a;
    if (!values.empty()) {
      model::Series s;
      s.values = std::move(values);
      c.series.push_back(s);
    }
    sheet.charts.push_back(c);
  }
  void image(std::uint32_t id, model::Anchor a) {
    model::Image i;
    i.id = id;
    i.anchor = a;
    // A hundred equal bytes do not decode as a picture, so the painter falls back to its grey box.
    i.data = model::make_image_data(std::vector<std::uint8_t>(100, 7));
    sheet.images.push_back(i);
  }
  void shape(std::uint32_t id, model::Anchor a, model::ShapeKind kind = model::ShapeKind::Rectangle) {
    model::Shape s;
    s.id = id;
    s.kind = kind;
    s.anchor = a;
    sheet.shapes.push_back(s);
  }
  // The slicer finds its items by table and column name, so a test that needs buttons also calls
  // regions, which makes that table.
  void slicer(std::uint32_t id, model::Anchor a) {
    model::Slicer s;
    s.id = id;
    s.table = "Sales";
    s.column = "Region";
    s.anchor = a;
    sheet.slicers.push_back(s);
  }
  // The header goes in row 100 and the values below it, so the range ends at 100 plus their
  // number: three values fill rows 101 to 103.
  void regions(std::initializer_list<const char*> values) {
    model::Table t;
    t.name = "Sales";
    t.range = core::RangeRef{{100, 0}, {std::uint32_t(100 + values.size()), 0}};
    t.columns.push_back({"Region"});
    sheet.tables.push_back(t);
    model::set_cell_value(sheet, 100, 0, core::Value::text(std::make_shared<const std::string>("Region")));
    std::uint32_t row = 101;
    for (const char* v : values) model::set_cell_value(sheet, row++, 0, core::Value::text(std::make_shared<const std::string>(v)));
  }
  void select(std::string kind, std::uint32_t id) { app->selected_object = UiApp::SelectedObject{std::move(kind), id}; }
  // Each call makes new sheet and workbook records, even when nothing changed, and caches keyed by
  // record start afresh. It must run before paint, objects or rect, since held is null and the
  // layout is empty until then.
  void lay_out(bool rtl = false) {
    sheet.right_to_left = rtl;
    wb.sheets[0] = std::make_shared<const model::Sheet>(sheet);
    held = std::make_shared<const model::Workbook>(wb);
    layout = build_grid_layout(sheet, platform::Rect{{0, 0}, {1600, 1000}}, 0, 0);
  }
  void paint() {
    // The spans hold indexes into this list, so each paint starts from an empty one and replaces
    // the shapes that earlier indexes pointed to.
    list.clear();
    platform::Painter p(list, &object_fonts(), 0, layout.cells);
    paint_sheet_objects(ObjectPaintInputs{app.get(), false, nullptr}, p, layout, held, 0, *held->sheets[0], state);
  }
  SheetObjectLayer objects() const { return SheetObjectLayer(*held->sheets[0], layout, held.get(), 0); }
  Rect rect(const model::Anchor& a) const { return object_rect(layout, a); }
  std::size_t count_fill(Color c) const {
    std::size_t n = 0;
    for (const Shape& s : list.shapes()) n += s.kind == ShapeKind::Rect && s.fill == c;
    return n;
  }
  // The stroke must be visible too, so a shape that merely carries the colour without drawing an
  // outline is not counted.
  std::size_t count_stroke(Color c) const {
    std::size_t n = 0;
    for (const Shape& s : list.shapes()) n += s.kind == ShapeKind::Rect && s.stroke.color == c && s.stroke.visible();
    return n;
  }
};

TEST(ObjectPainter, PlacementFromAnchors) {
  Scene s;
  s.lay_out();
  // Offsets and sizes scale with the zoom, and the minimum height does too: a stored height of 0.5
  // or 0 becomes 1 * z, while a width of 0 stays 0.
  const float z = s.layout.scale;
  struct Case {
    model::Anchor a;
    float w, h;
  };
  const Case cases[] = {
      {place(2, 3, 200, 100, 5, 7), 200 * z, 100 * z},
      {place(2, 3, 200, 0.5f), 200 * z, 1 * z},  // at least 1 high
      {place(2, 3, 200, 0), 200 * z, 1 * z},
      {place(2, 3, 0, 50), 0, 50 * z},          // the width as stored
  };
  for (const Case& c : cases) {
    const Rect r = s.rect(c.a);
    EXPECT_FLOAT_EQ(r.min.x, s.layout.column_x(3) + c.a.dx * z);
    EXPECT_FLOAT_EQ(r.min.y, s.layout.row_y(2) + c.a.dy * z);
    EXPECT_NEAR(r.width(), c.w, 1e-4);
    EXPECT_NEAR(r.height(), c.h, 1e-4);
  }
}

// The objects are added in the reverse of their paint order and share a corner, so the order of
// the spans comes from the kinds and not from the order of adding.
TEST(ObjectPainter, PaintOrderSpansAndSkipping) {
  Scene s;
  s.chart(1, place(1, 1, 200, 100));
  s.image(2, place(1, 1, 50, 50));
  s.shape(3, place(1, 1, 40, 40));
  s.shape(4, place(5000, 1, 40, 40));  // far below the visible cells
  s.regions({"East"});
  s.slicer(5, place(20, 1, 150, 120));
  s.lay_out();
  s.paint();
  ASSERT_EQ(s.state.spans.size(), 3u);  // slicers have no span; the far shape is skipped
  // Shapes, then pictures, then charts.
  EXPECT_LT(s.state.spans[0].last, s.state.spans[1].first);
  EXPECT_LT(s.state.spans[1].last, s.state.spans[2].first);
  EXPECT_EQ(s.state.spans[2].rect, s.rect(s.sheet.charts[0].anchor));
  // A span is bracketed by two markers, a fully transparent shape at first and one with an empty
  // rectangle at last. What the object itself draws therefore starts at first + 1.
  for (const ObjectSpan& span : s.state.spans) {
    EXPECT_EQ(s.list[span.first].fill.a, 0);
    EXPECT_TRUE(s.list[span.last].rect.empty());
  }
  // The chart: shadow 1.5 down at alpha 18, then the white box.
  const Shape& shadow = s.list[s.state.spans[2].first + 1];
  EXPECT_EQ(shadow.fill, Color::rgba(0, 0, 0, 18));
  EXPECT_FLOAT_EQ(shadow.rect.min.y, s.state.spans[2].rect.min.y + 1.5f);
  EXPECT_FLOAT_EQ(shadow.radii.nw, 2);
  EXPECT_EQ(s.list[s.state.spans[2].first + 2].fill, Color::rgb(255, 255, 255));
  // An undecodable picture is the light grey box.
  EXPECT_EQ(s.count_fill(Color::rgb(0xE6, 0xE6, 0xE6)), 1u);
  // The slicer comes last, over everything.
  EXPECT_EQ(s.list[s.state.spans[2].last + 1].fill, Color::rgba(0, 0, 0, 18));
}

TEST(ObjectPainter, ChartsAreLaidOutOncePerRecordAndZoom) {
  Scene s;
  s.chart(1, place(1, 1, 300, 200));
  s.chart(2, place(1, 8, 0.5f, 0.5f));  // too small: shadow and white box only
  s.lay_out();
  s.paint();
  // The second paint must give the same number of shapes without laying the charts out again: the
  // count stays at 2, one for each chart.
  const std::size_t shapes = s.list.size();
  s.paint();
  EXPECT_EQ(s.state.charts.layouts(), 2u);
  EXPECT_EQ(s.list.size(), shapes);
  const ObjectSpan& small = s.state.spans[1];
  // last is inclusive, so a difference of 3 means four shapes.
  EXPECT_EQ(small.last - small.first, 3u);  // marker, shadow, box, marker
  s.lay_out();  // a new workbook record
  s.paint();
  // Neither chart changed, but the record is new, so both are laid out again: 2 + 2.
  EXPECT_EQ(s.state.charts.layouts(), 4u);
}

TEST(ObjectPainter, SelectedChartsOutlineTheirSourcesOnThisSheet) {
  const Color blue = Color::rgb(0x2E, 0x6F, 0xD8);
  struct Case {
    const char* values;
    std::size_t outlines;
  };
  // A reference without a sheet means the chart's own sheet, and sheet names match whatever their
  // case. A reference to another sheet or a formula around the range gives no outline.
  const Case cases[] = {{"B2:B9", 1}, {"sheet1!B2:B9", 1}, {"Sheet2!B2:B9", 0}, {"=SUM(B2:B9)", 0}, {"B:B", 1}};
  for (const Case& c : cases) {
    Scene s;
    s.chart(1, place(1, 5, 200, 100), c.values);
    s.select("chart", 1);
    s.lay_out();
    s.paint();
    EXPECT_EQ(s.count_stroke(blue), c.outlines) << c.values;
    // The grey frame appears in every case, which shows that the chart was selected even where no
    // source outline is expected.
    EXPECT_EQ(s.count_stroke(Color::rgb(0x78, 0x78, 0x78)), 1u) << c.values;  // the handles' frame
    if (std::string_view(c.values) == "B:B") {
      // A whole column has no last row on screen, so its outline has to reach at least the bottom
      // of the cells.
      for (const Shape& sh : s.list.shapes())
        if (sh.stroke.color == blue) EXPECT_GE(sh.rect.max.y, s.layout.cells.max.y);
    }
  }
  Scene other;  // another kind with the chart's id is not the chart
  other.chart(1, place(1, 5, 200, 100), "B2:B9");
  other.select("shape", 1);
  other.lay_out();
  other.paint();
  EXPECT_EQ(other.count_stroke(blue), 0u);
}

// The sizes and offsets are not numbers, negative or huge. The number of spans is left open, since
// an object may be skipped or drawn, but a recorded span must have a finite left edge.
TEST(ObjectPainter, HostileAnchorsAreSkippedOrDrawnNeverCrash) {
  Scene s;
  s.chart(1, place(1, 1, NAN, NAN, NAN, NAN));
  s.chart(2, place(1, 1, -5, -5, -5, -5));
  s.chart(3, place(1, 1, 1e30f, 1e30f));
  s.shape(4, place(1, 1, 1e30f, NAN, 1e30f));
  s.image(5, place(1, 1, -5, 1e30f));
  s.lay_out();
  s.paint();
  for (const ObjectSpan& span : s.state.spans) EXPECT_TRUE(std::isfinite(span.rect.min.x));
  // The hit test walks the same anchors. Its result is dropped, because only getting through the
  // call matters here.
  const SheetObjectLayer layer = s.objects();
  (void)layer.object_at_point({100, 100});
}

TEST(ObjectPainter, HitsTakeTheTopObjectWithGrownMargins) {
  Scene s;
  s.image(1, place(2, 2, 100, 100));
  s.chart(2, place(2, 2, 100, 100));
  s.shape(3, place(20, 2, 100, 100));
  s.chart(4, place(30, 2, 100, 60));
  s.chart(5, place(30, 2, 100, 60, 20, 0));
  s.image(6, place(40, 2, 100, 60));
  s.regions({"East"});
  s.slicer(7, place(40, 10, 100, 60));
  s.shape(8, place(45, 10, 0, 60));  // zero wide
  s.lay_out();
  const SheetObjectLayer layer = s.objects();
  const auto at = [&](float x, float y) { return layer.object_at_point({x, y}); };
  // Each vector holds one kind, so an index is not an id: charts[0] has id 2, images[1] has id 6
  // and shapes[1] has id 8.
  const Rect chart = s.rect(s.sheet.charts[0].anchor), shape = s.rect(s.sheet.shapes[0].anchor);
  const Rect pic = s.rect(s.sheet.images[1].anchor), slicer = s.rect(s.sheet.slicers[0].anchor);
  const Rect thin = s.rect(s.sheet.shapes[1].anchor);
  struct Case {
    Vec2 p;
    const char* kind;
    std::uint32_t id;
  };
  // Charts and shapes are still hit 3 units outside their edge, but a chart not at 5 and a shape
  // not at 4. Pictures and slicers have no such margin. The margin is also what makes the shape of
  // zero width hittable.
  const Case cases[] = {
      {chart.center(), "chart", 2},                      // a chart over a picture
      {{chart.max.x + 3, chart.center().y}, "chart", 2},
      {{chart.max.x + 5, chart.center().y}, nullptr, 0},
      {{shape.min.x - 3, shape.center().y}, "shape", 3},
      {{shape.min.x - 4, shape.center().y}, nullptr, 0},
      {{pic.max.x + 1, pic.center().y}, nullptr, 0},
      {{pic.max.x, pic.center().y}, "image", 6},         // edges included
      {{slicer.min.x - 1, slicer.center().y}, nullptr, 0},
      {{s.rect(s.sheet.charts[2].anchor).max.x - 1, s.rect(s.sheet.charts[2].anchor).center().y}, "chart", 5},
      {{thin.min.x + 2, thin.center().y}, "shape", 8},
  };
  for (const Case& c : cases) {
    const auto hit = at(c.p.x, c.p.y);
    // A null kind marks a point where no object may be found.
    if (!c.kind) {
      EXPECT_FALSE(hit) << c.p.x << "," << c.p.y;
      continue;
    }
    ASSERT_TRUE(hit) << c.kind;
    EXPECT_EQ(hit->kind, c.kind);
    EXPECT_EQ(hit->id, c.id);
  }
  EXPECT_EQ(at(chart.max.x + 3, chart.center().y)->rect, chart);  // the rectangle is not grown
  // Over a header: nothing.
  Scene h;
  // The chart starts at the corner of A1, so a point 2 above the cells is within its margin of 3
  // but already on the column header, and the header wins.
  h.chart(1, place(0, 0, 200, 100, 0, 0));
  h.lay_out();
  EXPECT_FALSE(h.objects().object_at_point({h.layout.cells.min.x + 5, h.layout.cells.min.y - 2}));
}

TEST(ObjectPainter, SlicerButtonsAndStackedSlicers) {
  Scene s;
  s.regions({"East", "West", "North"});
  s.slicer(1, place(2, 2, 150, 200));
  // Both slicers share their top left corner and width, so the upper one covers the first 80 units
  // of the lower one.
  s.slicer(2, place(2, 2, 150, 80));  // on top
  s.lay_out();
  const float z = s.layout.scale;
  const SheetObjectLayer layer = s.objects();
  const Rect top = s.rect(s.sheet.slicers[1].anchor);
  // 80 high: buttons at 32z and 57z are hit, the one at 82z starts outside.
  auto hit = layer.slicer_item_rects({top.min.x + 20, top.min.y + 33 * z});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->slicer, 2u);
  EXPECT_EQ(hit->item, "East");
  // The buttons start every 25 units, at 32, 57 and 82, so 58 falls just inside the second one.
  hit = layer.slicer_item_rects({top.min.x + 20, top.min.y + 58 * z});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->item, "West");
  // Between the buttons the upper slicer decides: none, though the lower one lies beneath.
  EXPECT_FALSE(layer.slicer_item_rects({top.min.x + 20, top.min.y + 55.5f * z}));
  // This point is in the slicer's header, above the first button at 32z and close to the right
  // edge, where the clear button sits.
  hit = layer.slicer_item_rects({top.max.x - 14 * z, top.min.y + 13 * z});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->part, SlicerHit::Part::ClearButton);
  // Below the upper slicer, the lower one's third button.
  const Rect low = s.rect(s.sheet.slicers[0].anchor);
  // 83z is past the upper slicer's height of 80z and just inside the third button, which starts at
  // 82z.
  hit = layer.slicer_item_rects({low.min.x + 20, low.min.y + 83 * z});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->slicer, 1u);
  EXPECT_EQ(hit->item, "North");
  // Painting shows the upper slicer's two buttons only: five buttons in all.
  s.paint();
  // The lower slicer still paints its three buttons although two of them are covered, so 2 + 3. No
  // filter is set, so all of them have the selected colour.
  EXPECT_EQ(s.count_fill(paint::slicer_colors(false).selected), 5u);
}

TEST(ObjectPainter, RightToLeftMovesObjectsAsBlocks) {
  Scene s;
  model::Shape box;
  box.id = 1;
  box.kind = model::ShapeKind::TextBox;
  box.text = "Left";
  box.anchor = place(1, 1, 200, 60);
  s.sheet.shapes.push_back(box);
  s.lay_out();
  s.paint();
  ASSERT_EQ(s.state.spans.size(), 1u);
  // A copy, because the checks after mirroring need the rectangle as it was painted.
  const ObjectSpan span = s.state.spans[0];
  const Shape* text_before = nullptr;
  for (std::size_t i = span.first; i <= span.last; ++i)
    if (s.list[i].kind == ShapeKind::Text) text_before = &s.list[i];
  ASSERT_TRUE(text_before);
  // The text's anchor and its distance from the box are read out now, since mirroring changes the
  // shapes of the list in place and text_before points into it.
  const platform::Anchor anchor = text_before->anchor;
  const float offset = text_before->a.x - span.rect.min.x;
  // The sum of the area's edges, so x maps to axis - x. With an area from 0 to 1600, a box from
  // 200 to 400 would land at 1200 to 1400.
  const float axis = s.layout.area.min.x + s.layout.area.max.x;
  mirror_object_spans(s.list, s.state.spans, axis);
  const Shape& body = s.list[span.first + 1];
  EXPECT_FLOAT_EQ(body.rect.max.x, axis - span.rect.min.x);
  EXPECT_FLOAT_EQ(body.rect.min.x, axis - span.rect.max.x);
  // Reflecting each shape by itself would put the text at the same distance from the box's right
  // edge. Moving the span as one block keeps its distance from the left edge.
  for (std::size_t i = span.first; i <= span.last; ++i) {
    const Shape& t = s.list[i];
    if (t.kind != ShapeKind::Text) continue;
    EXPECT_EQ(t.anchor, anchor);  // still reads left to right, from the box's left
    EXPECT_FLOAT_EQ(t.a.x - body.rect.min.x, offset);
  }
}

}  // namespace
}  // namespace quorvel::ui::grid::object_painter_test
