// The object steps of the pointer pass on a fake object layer: presses, moves and resizes, slicer
// clicks, pen and eraser, deleting; and the sheet's own layer over its anchors.
#include "ui/grid/grid_objects.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::grid::grid_objects_test {
namespace {

using engine::Json;

// Objects and slicer parts at fixed rectangles; the last object listed is on top.
struct FakeLayer : ObjectLayer {
  std::vector<ObjectHit> objects;
  std::vector<std::pair<Rect, SlicerHit>> slicer_parts;
  std::optional<ObjectHit> object_at_point(Vec2 p) const override {
    std::optional<ObjectHit> hit;
    for (const ObjectHit& o : objects)
      if (o.rect.contains(p)) hit = o;
    return hit;
  }
  std::optional<SlicerHit> slicer_item_rects(Vec2 p) const override {
    for (const auto& [r, hit] : slicer_parts)
      if (r.contains(p)) return hit;
    return std::nullopt;
  }
};

model::Anchor anchor_at(std::uint32_t row, std::uint32_t col, float dx, float dy, float w, float h) {
  model::Anchor a;
  a.cell = {row, col};
  a.dx = dx;
  a.dy = dy;
  a.width = w;
  a.height = h;
  return a;
}

// A sheet with a chart (1), a picture (2), a text box (3), a rectangle (4), an ink stroke (5) and a
// slicer (6); the layout puts its cells at (0, 0) with the default scale 1.
struct Fixture {
  std::unique_ptr<UiApp> app;
  model::Sheet sheet = model::new_sheet("Sheet1");
  GridLayout layout;
  FakeLayer layer;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->record_commands = true;
    model::Chart chart;
    chart.id = 1;
    chart.anchor = anchor_at(1, 1, 0, 0, 200, 100);
    sheet.charts.push_back(chart);
    model::Image image;
    image.id = 2;
    image.anchor = anchor_at(10, 0, 0, 0, 50, 50);
    sheet.images.push_back(image);
    auto shape = [&](std::uint32_t id, model::ShapeKind kind, model::Anchor a) {
      model::Shape s;
      s.id = id;
      s.kind = kind;
      s.anchor = a;
      sheet.shapes.push_back(s);
    };
    shape(3, model::ShapeKind::TextBox, anchor_at(2, 4, 8, 6, 120, 60));
    shape(4, model::ShapeKind::Rectangle, anchor_at(20, 1, 0, 0, 40, 40));
    shape(5, model::ShapeKind::Ink, anchor_at(20, 5, 0, 0, 40, 40));
    model::Slicer slicer;
    slicer.id = 6;
    slicer.anchor = anchor_at(30, 1, 0, 0, 150, 200);
    sheet.slicers.push_back(slicer);
    layout = build_grid_layout(sheet, Rect{{0, 0}, {1200, 800}}, 0, 0);
  }
  // The fake layer's objects where the sheet's own layer puts them.
  void place_objects() {
    SheetObjectLayer real(sheet, layout);
    for (const auto& c : sheet.charts) layer.objects.push_back({"chart", c.id, real.anchor_rect(c.anchor)});
    for (const auto& i : sheet.images) layer.objects.push_back({"image", i.id, real.anchor_rect(i.anchor)});
    for (const auto& s : sheet.shapes) layer.objects.push_back({"shape", s.id, real.anchor_rect(s.anchor)});
    for (const auto& s : sheet.slicers) layer.objects.push_back({"slicer", s.id, real.anchor_rect(s.anchor)});
  }
  Rect rect_of(std::uint32_t id) const {
    for (const ObjectHit& o : layer.objects)
      if (o.id == id) return o.rect;
    return {};
  }
  std::vector<std::pair<std::string, Json>>& sent() { return app->sent_commands; }
};

ObjectPointer drag_start_at(Vec2 press) {
  ObjectPointer in;
  in.grid.drag_started = true;
  in.grid.dragged = true;
  in.pointer = press;
  in.press_origin = press;
  in.in_cells = true;
  return in;
}
ObjectPointer click_at(Vec2 p, bool ctrl = false, bool twice = false) {
  ObjectPointer in;
  in.grid.clicked = true;
  in.grid.double_clicked = twice;
  in.pointer = p;
  in.in_cells = true;
  in.command_held = ctrl;
  return in;
}

TEST(GridObjects, ResizeOnlyFromUnderTenPixelsOfTheCorner) {
  Fixture f;
  f.place_objects();
  const Rect box = f.rect_of(3);
  struct Case {
    float distance;
    bool resize;
  };
  for (const Case c : {Case{9, true}, Case{9.9f, true}, Case{10, false}, Case{30, false}}) {
    f.app->grid_drag = std::monostate{};
    const Vec2 press{box.max.x - c.distance, box.max.y - 0.001f};
    ASSERT_EQ(object_press_step(*f.app, f.layer, f.sheet, drag_start_at(press)), PassStep::Done);
    const auto* d = std::get_if<DragMoveObject>(&f.app->grid_drag);
    ASSERT_TRUE(d) << c.distance;
    EXPECT_EQ(d->resize, c.resize) << c.distance;
    EXPECT_EQ(d->id, 3u);
    EXPECT_EQ(d->kind, "shape");
    EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"shape", 3}));
  }
}

TEST(GridObjects, DragNinePixelsFromATextBoxCornerSendsItsNewSize) {
  Fixture f;
  f.place_objects();
  const Rect box = f.rect_of(3);
  const Vec2 press{box.max.x - 9, box.max.y - 0.5f};
  ASSERT_EQ(object_press_step(*f.app, f.layer, f.sheet, drag_start_at(press)), PassStep::Done);
  // 50 and 20 pixels at scale 1 are 50 and 20 sheet units.
  ASSERT_TRUE(move_object_drag(*f.app, f.layout, f.sheet, {press.x + 50, press.y + 20}));
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(f.sent()[0].first, "object.move");
  const Json& p = f.sent()[0].second;
  EXPECT_EQ(p["kind"], "shape");
  EXPECT_EQ(p["id"], 3);
  EXPECT_NEAR(p["width"].get<double>(), 170, 1e-3);
  EXPECT_NEAR(p["height"].get<double>(), 80, 1e-3);
  EXPECT_FALSE(p.contains("at"));
  // Shrunk far past nothing: 20 units either way.
  ASSERT_TRUE(move_object_drag(*f.app, f.layout, f.sheet, {press.x - 500, press.y - 500}));
  EXPECT_EQ(f.sent()[1].second["width"], 20.0);
  EXPECT_EQ(f.sent()[1].second["height"], 20.0);
}

TEST(GridObjects, MovesGiveTheCellAndOffsetsUnderTheNewCorner) {
  // The text box sits in E3 (column offset 256, row offset 40) at dx 8, dy 6.
  struct Case {
    Vec2 by;  // pixels
    std::string at;
    double dx, dy;
  };
  const Case cases[] = {
      {{0, 0}, "E3", 8, 6},
      {{100, 0}, "F3", 44, 6},      // 256 + 8 + 100 = 364 → F starts at 320
      {{-200, 40}, "B5", 0, 6},     // 264 − 200 = 64, where B starts; 46 + 40 = 86 in row 5
      {{-1000, -1000}, "A1", 0, 0}, // past the left and top edges
  };
  for (const Case& c : cases) {
    Fixture f;
    f.place_objects();
    const Rect box = f.rect_of(3);
    const Vec2 press{box.min.x + 20, box.min.y + 20};
    ASSERT_EQ(object_press_step(*f.app, f.layer, f.sheet, drag_start_at(press)), PassStep::Done);
    ASSERT_FALSE(std::get<DragMoveObject>(f.app->grid_drag).resize);
    const std::optional<Json> p = object_move_params(*f.app, f.layout, f.sheet, {press.x + c.by.x, press.y + c.by.y});
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)["at"], c.at) << c.at;
    EXPECT_NEAR((*p)["dx"].get<double>(), c.dx, 1e-3) << c.at;
    EXPECT_NEAR((*p)["dy"].get<double>(), c.dy, 1e-3) << c.at;
    EXPECT_FALSE(p->contains("width"));
  }
}

TEST(GridObjects, PressesSelectOpenAndClear) {
  Fixture f;
  test_support::draw_every_view(*f.app);
  f.place_objects();
  // A double click on the chart opens the Format Chart pane and selects it.
  const Vec2 chart = f.rect_of(1).center();
  EXPECT_EQ(object_press_step(*f.app, f.layer, f.sheet, click_at(chart, false, true)), PassStep::Done);
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"chart", 1}));
  EXPECT_EQ(f.app->task_pane, "formatChart");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.app->grid_drag));
  // A press on the cells clears the selection and the pass goes on.
  EXPECT_EQ(object_press_step(*f.app, f.layer, f.sheet, click_at({5, 5})), PassStep::Continue);
  EXPECT_FALSE(f.app->selected_object);
  // Neither click nor drag start: nothing happens.
  f.app->selected_object = UiApp::SelectedObject{"shape", 4};
  ObjectPointer idle;
  idle.pointer = chart;
  EXPECT_EQ(object_press_step(*f.app, f.layer, f.sheet, idle), PassStep::Continue);
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"shape", 4}));
  // An object the layer shows but the sheet's lists lack is selected and starts no drag.
  f.layer.objects.push_back({"image", 99, Rect{{900, 700}, {950, 750}}});
  EXPECT_EQ(object_press_step(*f.app, f.layer, f.sheet, drag_start_at({920, 720})), PassStep::Done);
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"image", 99}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.app->grid_drag));
  EXPECT_TRUE(f.sent().empty());
}

TEST(GridObjects, DoubleClickOnATextBoxOpensItsEditor) {
  Fixture f;
  f.sheet.shapes[0].text = "Note";
  // The fixture's sheet becomes the window's active sheet.
  engine::OpenWorkbook& book = *f.app->engine.active_book();
  auto wb = std::make_shared<model::Workbook>(*book.model);
  wb->sheets.set(wb->active_sheet, std::make_shared<const model::Sheet>(f.sheet));
  book.model = wb;
  f.place_objects();
  const Vec2 inside = f.rect_of(3).center();
  EXPECT_EQ(object_press_step(*f.app, f.layer, f.sheet, click_at(inside, false, true)), PassStep::Done);
  ASSERT_TRUE(f.app->text_box_edit);
  EXPECT_EQ(f.app->text_box_edit->shape_id, 3u);
  EXPECT_EQ(f.app->text_box_edit->text, "Note");
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"shape", 3}));
  // A double click on a rectangle only selects it.
  f.app->text_box_edit.reset();
  EXPECT_EQ(object_press_step(*f.app, f.layer, f.sheet, click_at(f.rect_of(4).center(), false, true)), PassStep::Done);
  EXPECT_FALSE(f.app->text_box_edit);
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"shape", 4}));
  EXPECT_TRUE(f.app->task_pane.empty());
}

TEST(GridObjects, SlicerClicks) {
  Fixture f;
  f.layer.slicer_parts.push_back({Rect{{0, 0}, {10, 10}}, SlicerHit{SlicerHit::Part::ClearButton, 6, {}}});
  f.layer.slicer_parts.push_back({Rect{{0, 20}, {10, 30}}, SlicerHit{SlicerHit::Part::Item, 6, "East"}});
  EXPECT_EQ(slicer_click_step(*f.app, f.layer, click_at({5, 25}, true)), PassStep::Done);
  EXPECT_EQ(slicer_click_step(*f.app, f.layer, click_at({5, 25}, false)), PassStep::Done);
  EXPECT_EQ(slicer_click_step(*f.app, f.layer, click_at({5, 5})), PassStep::Done);
  EXPECT_EQ(slicer_click_step(*f.app, f.layer, click_at({50, 50})), PassStep::Continue);
  // A drag start is no click.
  ObjectPointer drag = drag_start_at({5, 25});
  drag.grid.clicked = true;
  EXPECT_EQ(slicer_click_step(*f.app, f.layer, drag), PassStep::Continue);
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"slicer", 6}));
  ASSERT_EQ(f.sent().size(), 3u);
  EXPECT_EQ(f.sent()[0].first, "slicer.toggle");
  EXPECT_EQ(f.sent()[0].second, (Json{{"slicer", 6}, {"value", "East"}, {"multi", true}}));
  EXPECT_EQ(f.sent()[1].second["multi"], false);
  EXPECT_EQ(f.sent()[2].first, "slicer.clear");
  EXPECT_EQ(f.sent()[2].second, (Json{{"slicer", 6}}));
}

// Runs one frame of the drawing tools' step in the harness.
struct ToolFrames {
  Fixture& f;
  ObjectPointer in;
  PassStep last = PassStep::Continue;
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    last = drawing_tool_step(*f.app, ctx, f.layout, f.layer, f.sheet, in);
  }};
  platform::Harness h{shell};
  explicit ToolFrames(Fixture& fixture) : f(fixture) {}
  PassStep run(ObjectPointer frame) {
    in = frame;
    h.frame();
    return last;
  }
};
ObjectPointer dragged(Vec2 p, bool start = false, bool stop = false) {
  ObjectPointer in;
  in.grid.dragged = !stop;
  in.grid.drag_started = start;
  in.grid.drag_stopped = stop;
  in.pointer = p;
  in.in_cells = true;
  return in;
}

TEST(GridObjects, PenStrokes) {
  Fixture f;
  f.app->drawing_tool = "pen";
  ToolFrames t(f);
  // A stroke of one frame sends nothing and leaves nothing for the next one.
  EXPECT_EQ(t.run(dragged({100, 100}, true)), PassStep::Done);
  EXPECT_EQ(f.app->ink_stroke.size(), 1u);
  EXPECT_EQ(t.run(dragged({100, 100}, false, true)), PassStep::Done);
  EXPECT_TRUE(f.app->ink_stroke.empty());
  EXPECT_TRUE(f.sent().empty());
  // Three frames: the points in sheet units from the sheet's corner, then one draw.stroke.
  const float left = f.layout.cells.min.x, top = f.layout.cells.min.y;
  t.run(dragged({left + 10, top + 20}, true));
  t.run(dragged({left + 100, top + 20}));
  EXPECT_EQ(t.run(dragged({left + 100, top + 50}, false, true)), PassStep::Done);
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(f.sent()[0].first, "draw.stroke");
  const Json& pts = f.sent()[0].second["points"];
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0][0].get<double>(), 10, 1e-3);
  EXPECT_NEAR(pts[0][1].get<double>(), 20, 1e-3);
  EXPECT_NEAR(pts[1][0].get<double>(), 100, 1e-3);
  EXPECT_TRUE(f.app->ink_stroke.empty());
  // With the pen, even a frame without a drag ends the pass.
  ObjectPointer hover;
  hover.pointer = Vec2{200, 200};
  hover.in_cells = true;
  EXPECT_EQ(t.run(hover), PassStep::Done);
  // An unknown tool is ignored.
  f.app->drawing_tool = "marker";
  EXPECT_EQ(t.run(dragged({200, 200}, true)), PassStep::Continue);
}

TEST(GridObjects, DrawToolsAndTheRulerFollowTheEngine) {
  Fixture f;
  invoke_command(*f.app, "draw.pen", Json::object());
  EXPECT_EQ(f.app->drawing_tool, "pen");
  f.app->ink_stroke.emplace_back(1.0f, 2.0f);
  invoke_command(*f.app, "draw.eraser", Json::object());
  EXPECT_EQ(f.app->drawing_tool, "eraser");
  invoke_command(*f.app, "draw.eraser", Json::object());
  EXPECT_EQ(f.app->drawing_tool, "");
  EXPECT_TRUE(f.app->ink_stroke.empty());  // a stroke under way ends with its tool
  invoke_command(*f.app, "draw.pen", Json{{"on", true}});
  invoke_command(*f.app, "draw.lasso", Json::object());
  EXPECT_EQ(f.app->drawing_tool, "");
  EXPECT_EQ(f.app->engine.ink_tool, "");
  // The Ruler box follows the engine's switch the same way.
  invoke_command(*f.app, "view.ruler", Json::object());
  EXPECT_TRUE(f.app->hide_ruler);
  invoke_command(*f.app, "view.ruler", Json{{"on", true}});
  EXPECT_FALSE(f.app->hide_ruler);
}

TEST(GridObjects, EraserDeletesOnlyInk) {
  Fixture f;
  f.place_objects();
  f.app->drawing_tool = "eraser";
  ToolFrames t(f);
  EXPECT_EQ(t.run(click_at(f.rect_of(4).center())), PassStep::Done);  // the rectangle
  EXPECT_TRUE(f.sent().empty());
  EXPECT_EQ(t.run(dragged(f.rect_of(5).center())), PassStep::Done);  // the ink stroke
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(f.sent()[0].first, "object.delete");
  EXPECT_EQ(f.sent()[0].second, (Json{{"kind", "shape"}, {"id", 5}}));
  // Without a click or drag the pass goes on as without a tool.
  ObjectPointer hover;
  hover.pointer = f.rect_of(5).center();
  hover.in_cells = true;
  EXPECT_EQ(t.run(hover), PassStep::Continue);
}

TEST(GridObjects, DeleteSelectedObjectByKind) {
  Fixture f;
  struct Case {
    std::optional<UiApp::SelectedObject> selected;
    bool deleted;
  };
  // A slicer is not deleted this way; an id the sheet lacks, or holds under another kind, sends nothing.
  const Case cases[] = {{{{"chart", 1}}, true},   {{{"image", 2}}, true},   {{{"shape", 3}}, true},
                        {{{"slicer", 6}}, false}, {{{"shape", 77}}, false}, {{{"image", 1}}, false},
                        {std::nullopt, false}};
  for (const Case& c : cases) {
    f.sent().clear();
    f.app->selected_object = c.selected;
    EXPECT_EQ(delete_selected_object(*f.app, f.sheet), c.deleted);
    if (c.deleted) {
      ASSERT_EQ(f.sent().size(), 1u);
      EXPECT_EQ(f.sent()[0].second, (Json{{"kind", c.selected->kind}, {"id", c.selected->id}}));
      EXPECT_FALSE(f.app->selected_object);
    } else {
      EXPECT_TRUE(f.sent().empty());
      EXPECT_EQ(f.app->selected_object, c.selected);
    }
  }
}

TEST(GridObjects, ResizeCursorAndContextPress) {
  Fixture f;
  test_support::draw_every_view(*f.app);
  f.place_objects();
  const Rect box = f.rect_of(3);
  const Vec2 corner{box.max.x - 3, box.max.y - 3};
  EXPECT_FALSE(object_resize_cursor(*f.app, f.layer, corner));  // not selected
  f.app->selected_object = UiApp::SelectedObject{"shape", 3};
  EXPECT_TRUE(object_resize_cursor(*f.app, f.layer, corner));
  EXPECT_FALSE(object_resize_cursor(*f.app, f.layer, box.center()));
  f.app->grid_drag = DragSelectCells{};
  EXPECT_FALSE(object_resize_cursor(*f.app, f.layer, corner));
  DragMoveObject resizing;
  resizing.resize = true;
  f.app->grid_drag = resizing;
  EXPECT_TRUE(object_resize_cursor(*f.app, f.layer, Vec2{1, 1}));

  EXPECT_FALSE(object_context_press(*f.app, f.layer, {5, 5}, {5, 5}));
  EXPECT_TRUE(object_context_press(*f.app, f.layer, f.rect_of(1).center(), {700, 60}));
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"chart", 1}));
  ASSERT_TRUE(f.app->context_menu_request);
  EXPECT_EQ(f.app->context_menu_request->x, 700);
}

TEST(GridObjects, SheetLayerFromAnchors) {
  Fixture f;
  // A shape under the chart: the chart is drawn over shapes, so it is the one hit.
  model::Shape over;
  over.id = 8;
  over.anchor = anchor_at(1, 1, 10, 10, 20, 20);
  f.sheet.shapes.push_back(over);
  model::Table table;
  table.name = "Sales";
  table.range = core::RangeRef{{40, 0}, {43, 0}};
  table.columns.push_back({"Region"});
  f.sheet.tables.push_back(table);
  for (auto [row, text] : {std::pair{41u, "East"}, {42u, "West"}, {43u, "East"}})
    model::set_cell_value(f.sheet, row, 0, core::Value::text(std::make_shared<const std::string>(text)));
  f.sheet.slicers[0].table = "sales";
  f.sheet.slicers[0].column = "REGION";
  model::Workbook wb = model::new_workbook();
  wb.sheets[0] = std::make_shared<const model::Sheet>(f.sheet);
  f.layout = build_grid_layout(f.sheet, Rect{{0, 0}, {1200, 1200}}, 0, 0);
  SheetObjectLayer layer(f.sheet, f.layout, &wb, 0);
  const Rect chart = layer.anchor_rect(f.sheet.charts[0].anchor);
  EXPECT_FLOAT_EQ(chart.width(), 200);  // 200 units at scale 1
  EXPECT_FLOAT_EQ(chart.min.x, f.layout.column_x(1));
  auto hit = layer.object_at_point({chart.max.x - 2, chart.max.y - 2});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, "chart");
  hit = layer.object_at_point({chart.min.x + 12, chart.min.y + 12});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, 1u);
  EXPECT_FALSE(layer.object_at_point({f.layout.cells.min.x + 1, f.layout.cells.min.y + 1}));
  // The slicer: its clear button at the header's right, then one button per distinct value.
  const Rect s = layer.anchor_rect(f.sheet.slicers[0].anchor);
  const float k = f.layout.scale;
  auto clear = layer.slicer_item_rects({s.max.x - 14 * k, s.min.y + 13 * k});
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->part, SlicerHit::Part::ClearButton);
  auto second = layer.slicer_item_rects({s.min.x + 20 * k, s.min.y + (26 + 6 + 25 + 11) * k});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->part, SlicerHit::Part::Item);
  EXPECT_EQ(second->item, "West");
  EXPECT_FALSE(layer.slicer_item_rects({s.min.x + 20 * k, s.min.y + (26 + 6 + 50 + 11) * k}));
  EXPECT_FALSE(layer.slicer_item_rects(chart.center()));
}

}  // namespace
}  // namespace quorvel::ui::grid::grid_objects_test
