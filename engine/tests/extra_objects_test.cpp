// Arranging the floating objects of a sheet and drawing ink: stacking order, the Selection Pane,
// aligning, quarter turns, the pen and eraser, strokes and Ink to Shape.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/draw/ink_shape.hpp"
#include "engine/engine_records.hpp"
#include "model/chart.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::extra_objects_test {

using namespace quorvel::engine::testing;
using model::ShapeKind;

// Places shapes, pictures and charts straight into the lists of a sheet, runs the arranging and
// drawing commands on them and reads the lists back. The position in a list is the stacking order,
// with the back first, so a restack shows as a changed order of ids. Alignment is checked through
// positions on the sheet, because a command may express the same place with another anchor cell
// and offset. For ink, generated point lists go either directly to the recogniser or through
// `draw.stroke`, which stores them as an ink shape that `draw.inkToShape` can then convert.
model::Shape shape_at(std::uint32_t id, float x, float width, ShapeKind kind = ShapeKind::Rectangle) {
  model::Shape s;
  s.id = id;
  s.kind = kind;
  s.anchor.dx = x;
  s.anchor.width = width;
  s.anchor.height = 30;
  return s;
}

// Shapes 1, 2, 3 (back to front) at x 0, 10 and 20.
Engine engine_with_shapes() {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    for (std::uint32_t id : {1u, 2u, 3u}) model::sheet_mut(wb, 0)->shapes.push_back(shape_at(id, float(id - 1) * 10, 50));
  });
  return engine;
}

// Spells the shapes from back to front as letters, id 1 as A: "BCA" means that shape 1 is in
// front. This works for ids 1 to 26.
std::string order(const Engine& engine) {
  std::string out;
  for (const model::Shape& s : model_of(engine).sheets[0]->shapes) out += char('A' + s.id - 1);
  return out;
}

TEST(Arrange, StackingOrderSteps) {
  struct Case {
    const char* command;
    const char* params;
    const char* want;
  };
  // Starting from ABC, one step forward for shape 1 swaps it with shape 2 and gives BAC; a shape
  // already at the end stays. In the fifth case `toFront` is present but false, and it decides:
  // `toBack` is not looked at and the move is one step.
  const Case cases[] = {
      {"arrange.bringForward", R"({"id": 1})", "BAC"},
      {"arrange.bringForward", R"({"id": 3})", "ABC"},
      {"arrange.bringForward", R"({"id": 1, "toFront": true})", "BCA"},
      {"arrange.bringForward", R"({"id": 1, "toBack": true})", "BCA"},  // either key moves to the end
      {"arrange.bringForward", R"({"id": 1, "toFront": false, "toBack": true})", "BAC"},
      {"arrange.sendBackward", R"({"id": 3})", "ACB"},
      {"arrange.sendBackward", R"({"id": 1})", "ABC"},
      {"arrange.sendBackward", R"({"id": 3, "toBack": true})", "CAB"},
      {"arrange.bringForward", R"({"id": 1, "kind": "chart"})", "ABC"},  // the chart list has no id 1
      {"arrange.bringForward", R"({"id": 9})", "ABC"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_shapes();
    // An id that is not found is no error: the outcome is null as for a real move, and the order
    // stays.
    EXPECT_EQ(outcome(run(engine, c.command, c.params)), "null") << c.command << c.params;
    EXPECT_EQ(order(engine), c.want) << c.command << c.params;
  }
  Engine engine = engine_with_shapes();
  // The error speaks of `arrange` for both commands. An id given as a string, as in the next
  // check, counts as missing.
  EXPECT_EQ(outcome(run(engine, "arrange.bringForward")), "invalid parameters for `arrange`: missing `id`");
  EXPECT_EQ(outcome(run(engine, "arrange.sendBackward", R"({"id": "3"})")),
            "invalid parameters for `arrange`: missing `id`");
}

// Each kind has its own list, so restacking a chart must not touch the pictures, and the other way
// round.
TEST(Arrange, ChartsAndPicturesRestackInTheirOwnLists) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet* s = model::sheet_mut(wb, 0);
    for (std::uint32_t id : {1u, 2u}) {
      model::Chart c;
      c.id = id;
      s->charts.push_back(c);
      model::Image i;
      // Pictures get 11 and 12, so an id can never match an object of the wrong kind.
      i.id = id + 10;
      s->images.push_back(i);
    }
  });
  ASSERT_TRUE(run(engine, "arrange.sendBackward", R"({"kind": "chart", "id": 2})").ok());
  ASSERT_TRUE(run(engine, "arrange.bringForward", R"({"kind": "image", "id": 11})").ok());
  // Taken after both commands, so it shows the sheet as they left it.
  const model::Sheet& s = *model_of(engine).sheets[0];
  EXPECT_EQ(s.charts[0].id, 2u);
  EXPECT_EQ(s.images[0].id, 12u);
  EXPECT_EQ(s.images[1].id, 11u);
}

// The objects are added as chart, picture, shape, the reverse of the order in which the pane has
// to list them.
TEST(Arrange, SelectionPaneListsShapesPicturesThenCharts) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet* s = model::sheet_mut(wb, 0);
    model::Chart c;
    c.id = 4;
    // Row and column count from zero, so this is B2 in the listing. The mode is left at its
    // default, which is listed as moveAndSize.
    c.anchor.cell = {1, 1};
    s->charts.push_back(c);
    model::Image i;
    i.id = 3;
    i.anchor.mode = model::AnchorMode::MoveOnly;
    s->images.push_back(i);
    model::Shape ink = shape_at(12, 0, 5, ShapeKind::Ink);
    ink.anchor.mode = model::AnchorMode::Absolute;
    s->shapes.push_back(ink);
  });
  // The log length before the command; listing the objects is a read and must not be logged.
  const std::size_t log = engine.action_log.size();
  EXPECT_EQ(outcome(run(engine, "arrange.selectionPane")),
            R"([{"anchorMode":"absolute","at":"A1","id":12,"kind":"shape","name":"Ink 12"},)"
            R"({"anchorMode":"moveOnly","at":"A1","id":3,"kind":"image","name":"Picture 3"},)"
            R"({"anchorMode":"moveAndSize","at":"B2","id":4,"kind":"chart","name":"Chart 4","title":null}])");
  EXPECT_EQ(engine.action_log.size(), log);
}

// Distance from the sheet's left edge: where the anchor column starts plus the offset inside it.
// Column B with offset 36 gives 64 + 36 = 100.
double left_of(const Engine& engine, std::size_t i) {
  const model::Sheet& s = *model_of(engine).sheets[0];
  return model::column_offset(s, s.shapes[i].anchor.cell.col) + s.shapes[i].anchor.dx;
}

double top_of(const Engine& engine, std::size_t i) {
  const model::Sheet& s = *model_of(engine).sheets[0];
  return model::row_offset(s, s.shapes[i].anchor.cell.row) + s.shapes[i].anchor.dy;
}

// Targets come from the box around both shapes, 10 to 120 across and 0 to 55 down. Right puts the
// edges at 120: 120 - 50 = 70 and 120 - 20 = 100. Centre uses 65: 65 - 25 = 40 and 65 - 10 = 55.
// Bottom gives 55 - 30 = 25 and 55 - 10 = 45, and the vertical middle 27.5 gives 12.5 and 22.5. A
// missing `align` means left. A kind with no matching ids, or a single shape, leaves all as it
// was.
TEST(Arrange, AlignByEdgesAndCentres) {
  struct Case {
    const char* params;
    double x0, x1, y0, y1;
  };
  // Shape 1 at x 10 (width 50, y 0, height 30), shape 2 at x 100 (width 20, y 45, height 10).
  const Case cases[] = {
      {R"({"ids": [1, 2], "align": "right"})", 70, 100, 0, 45},
      {R"({"ids": [1, 2], "align": "center"})", 40, 55, 0, 45},
      {R"({"ids": [1, 2]})", 10, 10, 0, 45},
      {R"({"ids": [1, 2], "align": "top"})", 10, 100, 0, 0},
      {R"({"ids": [1, 2], "align": "bottom"})", 10, 100, 25, 45},
      {R"({"ids": [1, 2], "align": "Left"})", 10, 100, 12.5, 22.5},  // anything else centres vertically
      {R"({"ids": [1, 2], "align": "right", "kind": "chart"})", 10, 100, 0, 45},
      {R"({"ids": [1], "align": "right"})", 10, 100, 0, 45},
      {R"({"ids": [1, 2], "align": "right"})", 70, 100, 0, 45},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    prepare(engine, [](model::Workbook& wb) {
      model::Sheet* s = model::sheet_mut(wb, 0);
      s->shapes.push_back(shape_at(1, 10, 50));
      // The offset is counted from column B, which starts at 64, so the shape stands at 100 on the
      // sheet.
      model::Shape second = shape_at(2, 100 - 64, 20);
      second.anchor.cell = {2, 1};  // B3: x 64 + 36, y 40 + 5
      second.anchor.dy = 5;
      second.anchor.height = 10;
      s->shapes.push_back(second);
    });
    ASSERT_EQ(outcome(run(engine, "arrange.align", c.params)), "null") << c.params;
    // Offsets are stored as floats and the expected values are doubles, hence a small tolerance.
    EXPECT_NEAR(left_of(engine, 0), c.x0, 1e-4) << c.params;
    EXPECT_NEAR(left_of(engine, 1), c.x1, 1e-4) << c.params;
    EXPECT_NEAR(top_of(engine, 0), c.y0, 1e-4) << c.params;
    EXPECT_NEAR(top_of(engine, 1), c.y1, 1e-4) << c.params;
  }
  // A corner on a column's left edge anchors to that column with no offset; group always aligns left.
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    // Stands at 64, exactly where column B starts, though it is anchored to A1 with a large
    // offset.
    model::sheet_mut(wb, 0)->shapes.push_back(shape_at(1, 64, 10));
    model::sheet_mut(wb, 0)->shapes.push_back(shape_at(2, 200, 10));
  });
  // The `align` given here is ignored. The leftmost edge of the two is 64, so shape 2 moves there
  // from 200.
  ASSERT_TRUE(run(engine, "arrange.group", R"({"ids": [2, 1], "align": "right"})").ok());
  const model::Shape& moved = model_of(engine).sheets[0]->shapes[1];
  // At 64 both A1 with offset 64 and B1 with offset 0 would fit; the command must pick the column
  // that starts there.
  EXPECT_EQ(moved.anchor.cell, (core::CellRef{0, 1}));
  EXPECT_EQ(moved.anchor.dx, 0.0f);
}

// A quarter turn is stored as width and height exchanged; there is no angle to read back.
TEST(Arrange, RotateSwapsTheSizeAndRefusesFlips) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run(engine, "arrange.rotate")), "invalid parameters for `shape`: no such shape");
  prepare(engine, [](model::Workbook& wb) {
    model::Shape s = shape_at(1, 7, 100);
    s.anchor.cell = {3, 2};
    model::sheet_mut(wb, 0)->shapes.push_back(s);
  });
  ASSERT_EQ(outcome(run(engine, "arrange.rotate", R"({"id": 1})")), "null");
  // The shape was 100 by 30 and becomes 30 by 100, while the anchor cell and offset stay, so it
  // turns about no centre but keeps its top left corner.
  const model::Anchor& a = model_of(engine).sheets[0]->shapes[0].anchor;
  EXPECT_EQ(a.width, 30);
  EXPECT_EQ(a.height, 100);
  EXPECT_EQ(a.cell, (core::CellRef{3, 2}));
  EXPECT_EQ(a.dx, 7);
  // The successful turn has already left its entry, so the refusal is measured against this count
  // and not against zero.
  const std::size_t undo = engine.active_book()->undo.size();
  // The flip is refused without an id being given, where a plain rotate on the empty sheet
  // complained about the missing shape.
  EXPECT_EQ(outcome(run(engine, "arrange.rotate", R"({"flip": "horizontal"})")),
            "invalid parameters for `arrange.rotate`: flipping shapes is not supported");
  EXPECT_EQ(engine.active_book()->undo.size(), undo);
  EXPECT_EQ(model_of(engine).sheets[0]->shapes[0].anchor.width, 30);
}

// ---- Ink ----

TEST(Ink, PenEraserAndLassoSwitchTheTool) {
  Engine engine = engine_with_blank_book();
  // Without `on` the pen command toggles: this call switches it on and the next one off. Until
  // they are set, the colour is empty and the width 0.
  EXPECT_EQ(outcome(run(engine, "draw.pen")), R"({"color":"","tool":"pen","width":0.0})");
  EXPECT_EQ(outcome(run(engine, "draw.pen")), R"({"color":"","tool":"","width":0.0})");
  // The width is limited to 0.5 to 40, so 100 becomes 40 and 0.1 below becomes 0.5. The colour is
  // stored as given, readable or not, and stays for later calls.
  EXPECT_EQ(outcome(run(engine, "draw.pen", R"({"width": 100, "color": "not a colour"})")),
            R"({"color":"not a colour","tool":"pen","width":40.0})");
  EXPECT_EQ(outcome(run(engine, "draw.pen", R"({"on": true, "width": 0.1})")),
            R"({"color":"not a colour","tool":"pen","width":0.5})");
  // Picking the eraser replaces the pen, as there is one current tool; a second call toggles it
  // off.
  EXPECT_EQ(outcome(run(engine, "draw.eraser")), R"({"tool":"eraser"})");
  EXPECT_EQ(outcome(run(engine, "draw.eraser")), R"({"tool":""})");
  ASSERT_TRUE(run(engine, "draw.pen", R"({"on": true})").ok());
  // Switching the eraser off clears the tool even though the pen was the active one.
  EXPECT_EQ(outcome(run(engine, "draw.eraser", R"({"on": false})")), R"({"tool":""})");
  ASSERT_TRUE(run(engine, "draw.pen", R"({"on": true})").ok());
  EXPECT_EQ(outcome(run(engine, "draw.lasso")), "null");
  EXPECT_EQ(engine.ink_tool, "");
  // Logged, no undo step.
  EXPECT_EQ(engine.action_log.back().command, "draw.lasso");
  EXPECT_TRUE(engine.active_book()->undo.empty());
}

// New strokes go to the end of the list, so this is the stroke just drawn. The sheet must hold at
// least one shape.
const model::Shape& last_shape(const Engine& engine) { return model_of(engine).sheets[0]->shapes.back(); }

// Follows a stroke from its points to the stored shape: the anchor is the corner of the points'
// box, the text holds the points relative to that corner, and the line and fill colours carry the
// stroke's colour and width.
TEST(Ink, StrokesBecomeInkShapes) {
  Engine engine = engine_with_blank_book();
  // The corner is (10, 20). Rows are 20 high, so it falls on the top of row 2 with offset 10, and
  // the points become 0,0 and 30,0. The flat stroke has height 0, which is raised to 1.
  ASSERT_EQ(outcome(run(engine, "draw.stroke", R"({"points": [[10, 20], [40, 20]]})")), R"({"shape":1})");
  const model::Shape& flat = last_shape(engine);
  EXPECT_EQ(flat.kind, ShapeKind::Ink);
  EXPECT_EQ(flat.anchor.cell, (core::CellRef{1, 0}));  // A2
  EXPECT_EQ(flat.anchor.dx, 10);
  EXPECT_EQ(flat.anchor.dy, 0);
  EXPECT_EQ(flat.anchor.width, 30);
  EXPECT_EQ(flat.anchor.height, 1);
  EXPECT_EQ(flat.anchor.mode, model::AnchorMode::Absolute);
  EXPECT_EQ(flat.text, "0.0,0.0;30.0,0.0");
  EXPECT_EQ(flat.line, model::Color::from_rgb(0x1F5FC9));
  EXPECT_EQ(flat.fill, model::Color::from_rgb(0x020000));

  // The point with one number and the one with a string are skipped, which leaves (-5, 3) and (20,
  // 8.5). An anchor cannot start left of the sheet, so x is held at 0 and the first point keeps -5
  // in the text.
  ASSERT_TRUE(run(engine, "draw.stroke", R"({"points": [[-5, 3], [1], ["1", 2], [20, 8.5]], "width": 2.5})").ok());
  EXPECT_EQ(last_shape(engine).text, "-5.0,0.0;20.0,5.5");
  EXPECT_EQ(last_shape(engine).anchor.dx, 0);
  // The fill's top byte follows the width, rounded: 2.5 gives 3 here, 4 gives 4, and 99 is first
  // limited to 40, which is 28 in hex.
  EXPECT_EQ(last_shape(engine).fill, model::Color::from_rgb(0x030000));
  // Colour and width set on the pen are used by later strokes that do not bring their own.
  ASSERT_TRUE(run(engine, "draw.pen", R"({"color": "#FF0000", "width": 4})").ok());
  ASSERT_TRUE(run(engine, "draw.stroke", R"({"points": [[0, 0], [5, 5]]})").ok());
  EXPECT_EQ(last_shape(engine).line, model::Color::from_rgb(0xFF0000));
  EXPECT_EQ(last_shape(engine).fill, model::Color::from_rgb(0x040000));
  ASSERT_TRUE(run(engine, "draw.stroke", R"({"points": [[0, 0], [5, 5]], "color": "teal", "width": 99})").ok());
  // "teal" cannot be read as a colour here. The stroke then gets the default blue, not the pen's
  // red.
  EXPECT_EQ(last_shape(engine).line, model::Color::from_rgb(0x1F5FC9));
  EXPECT_EQ(last_shape(engine).fill, model::Color::from_rgb(0x280000));
  EXPECT_EQ(last_shape(engine).id, 4u);

  // A far point gives the largest size an anchor holds, never an infinite one.
  ASSERT_TRUE(run(engine, "draw.stroke", R"({"points": [[0, 0], [1e39, 1e39]]})").ok());
  // 1e39 is beyond what a float can hold and would turn infinite, so the size is limited to 1e7.
  EXPECT_EQ(last_shape(engine).anchor.width, 1e7f);
  EXPECT_EQ(last_shape(engine).anchor.height, 1e7f);

  // 30,000 points keep the first 20,000.
  Json many = Json::array();
  // Each x equals its index, so the width alone tells which point was the last one kept: 19,999.
  for (int i = 0; i < 30'000; ++i) many.push_back(Json::array({i, i % 7}));
  ASSERT_TRUE(run_command(engine, "draw.stroke", Json{{"points", many}}).ok());
  EXPECT_EQ(last_shape(engine).anchor.width, 19'999);
  EXPECT_EQ(model::parse_ink_points(last_shape(engine).text).size(), 20'000u);

  const std::size_t shapes = model_of(engine).sheets[0]->shapes.size();
  // One point; two of which one has a null; no points at all; an object in place of the list.
  // Points that cannot be used are skipped first, and the count of two is checked on what is left.
  for (const char* params : {R"({"points": [[1, 1]]})", R"({"points": [[1, 1], [null, 1]]})", "{}",
                             R"({"points": {"a": [1, 2]}})"}) {
    EXPECT_EQ(outcome(run(engine, "draw.stroke", params)),
              "invalid parameters for `draw.stroke`: a stroke needs at least two points")
        << params;
  }
  // Not-a-number cannot be written in JSON text, so the parameters are built as a value. That
  // point is dropped as well and a single one remains.
  EXPECT_EQ(outcome(run_command(engine, "draw.stroke",
                                Json{{"points", Json::array({Json::array({1, 2}),
                                                             Json::array({std::nan(""), 1})})}})),
            "invalid parameters for `draw.stroke`: a stroke needs at least two points");
  EXPECT_EQ(model_of(engine).sheets[0]->shapes.size(), shapes);
  // The points are looked at before the workbook.
  Engine none;
  // The handler is called directly, because running the command would stop at the missing workbook
  // before the points were read.
  const CommandSpec* row = find_command("draw.stroke");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(outcome(row->handler(none, Json::parse(R"({"points": [[0, 0]]})"))),
            "invalid parameters for `draw.stroke`: a stroke needs at least two points");
  EXPECT_EQ(outcome(row->handler(none, Json::parse(R"({"points": [[0, 0], [1, 1]]})"))), "no workbook open");
}

// Gives n + 1 points: the last one is at the full turn and lands on the first, which closes the
// ring.
std::vector<model::InkPoint> ring(float cx, float cy, float r, int n) {
  std::vector<model::InkPoint> out;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * M_PI * i / n;
    out.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
  }
  return out;
}

// Points along the closed outline through the corners, with a small wobble.
std::vector<model::InkPoint> outline(std::vector<model::InkPoint> corners, float wobble) {
  std::vector<model::InkPoint> out;
  // The corners came in by value, so adding the first one again to close the outline does not
  // touch the caller's list.
  corners.push_back(corners.front());
  for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
    // Twenty points per side run from 0 to 0.95 of its length; the far corner belongs to the next
    // side.
    for (int i = 0; i < 20; ++i) {
      const float t = float(i) / 20;
      // Cycles through -wobble, 0 and +wobble from point to point. It is added to x and taken from
      // y, so the points shift along a diagonal.
      const float j = wobble * float((k * 20 + std::size_t(i)) % 3) - wobble;
      out.push_back({corners[k].x + t * (corners[k + 1].x - corners[k].x) + j,
                     corners[k].y + t * (corners[k + 1].y - corners[k].y) - j});
    }
  }
  // The closing corner is added without wobble, and because the loop stops short of it, the last
  // side would otherwise stay open.
  out.push_back(corners.front());
  return out;
}

TEST(Ink, RecognitionOfScriptedStrokes) {
  using draw::recognize_ink_shape;
  struct Case {
    const char* name;
    std::vector<model::InkPoint> points;
    // The size of the box is passed in beside the points, which count from its top left corner.
    float w, h;
    ShapeKind want;
  };
  // The tolerance is 15 percent of the smaller side: 3 for the tall box, and 1.2 where that side
  // counts as 8. A box corner is touched when a point lies that near in a straight line. In "tiny"
  // the point (1, 1) is 1.41 away and misses, while (0.5, 0.5) is 0.71 away and hits. Three
  // touched corners are enough for a rectangle. Strokes whose ends do not meet are lines.
  const std::vector<Case> cases = {
      {"rough square", outline({{8, 8}, {92, 6}, {94, 93}, {7, 90}}, 2), 100, 100, ShapeKind::Rectangle},
      {"circle", ring(50, 50, 50, 64), 100, 100, ShapeKind::Ellipse},
      {"triangle", outline({{50, 0}, {100, 100}, {0, 100}}, 1.5f), 100, 100, ShapeKind::Triangle},
      {"zig-zag", {{0, 0}, {20, 40}, {40, 0}, {60, 40}, {100, 10}}, 100, 40, ShapeKind::Line},
      {"three quarters of a circle", [] {
         std::vector<model::InkPoint> arc = ring(50, 50, 50, 64);
         // The ring has 65 points; the first 49 end at 48/64, three quarters of the way round, so
         // start and end stay apart.
         arc.resize(49);
         return arc;
       }(), 100, 100, ShapeKind::Line},
      {"three corners", outline({{0, 0}, {100, 0}, {100, 100}}, 0), 100, 100, ShapeKind::Rectangle},
      {"no points", {}, 10, 10, ShapeKind::Line},
      // The tolerance of a 20 by 200 box is 3: a corner missed by 4 is not touched.
      {"tall box", outline({{4, 0}, {20, 0}, {20, 200}, {0, 200}}, 0), 20, 200, ShapeKind::Rectangle},
      {"tall box, two corners", outline({{4, 4}, {16, 4}, {20, 200}, {0, 200}}, 0), 20, 200, ShapeKind::Ellipse},
      // A 4 by 4 box counts its smaller side as 8: tolerance 1.2.
      {"tiny", outline({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, 0), 4, 4, ShapeKind::Ellipse},
      {"tiny near corners", outline({{0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 3.5f}, {0.5f, 3.5f}}, 0), 4, 4,
       ShapeKind::Rectangle},
  };
  for (const Case& c : cases) EXPECT_EQ(recognize_ink_shape(c.points, c.w, c.h), c.want) << c.name;
}

TEST(Ink, RecognitionOfJitteredStrokes) {
  using draw::recognize_ink_shape;
  // A fixed start value makes the sequence the same in each run, so a failing round can be
  // repeated.
  std::uint32_t state = 12345;
  const auto jitter = [&] {  // -3 .. 3
    // The unsigned product wraps at 32 bits, which is well defined and part of how the sequence is
    // made.
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^24 give 0 up to just under 1, and scaling by 6 and taking 3
    // off moves that to -3 up to just under 3.
    return float(state >> 8) / float(1u << 24) * 6 - 3;
  };
  const auto shaken = [&](std::vector<model::InkPoint> points) {
    // Values in braces are evaluated from left to right, so x always draws before y and the
    // sequence does not depend on the compiler.
    for (model::InkPoint& p : points) p = {p.x + jitter(), p.y + jitter()};
    return points;
  };
  // The generator is not reset between rounds, so each round shakes the same four figures in
  // another way. The box sizes passed stay those of the unshaken figures.
  for (int round = 0; round < 50; ++round) {
    EXPECT_EQ(recognize_ink_shape(shaken(outline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0)), 100, 100),
              ShapeKind::Rectangle) << round;
    EXPECT_EQ(recognize_ink_shape(shaken(ring(50, 50, 50, 90)), 100, 100), ShapeKind::Ellipse) << round;
    EXPECT_EQ(recognize_ink_shape(shaken(outline({{50, 0}, {100, 100}, {0, 100}}, 0)), 100, 100), ShapeKind::Triangle)
        << round;
    EXPECT_EQ(recognize_ink_shape(shaken({{0, 0}, {30, 60}, {60, 10}, {100, 80}}), 100, 80), ShapeKind::Line) << round;
  }
}

TEST(Ink, InkToShapeConvertsTheLastOrTheNamedStroke) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run(engine, "draw.inkToShape")), "invalid parameters for `draw.inkToShape`: no ink stroke to convert");
  // A rough square moved by 200 and 100, so the stroke gets an anchor away from A1. It becomes
  // shape 1 and the open zig-zag after it shape 2.
  Json square = Json::array();
  for (const model::InkPoint& p : outline({{8, 8}, {92, 6}, {94, 93}, {7, 90}}, 2))
    square.push_back(Json::array({p.x + 200, p.y + 100}));
  ASSERT_TRUE(run_command(engine, "draw.stroke", Json{{"points", square}, {"color", "#00AA00"}}).ok());
  ASSERT_TRUE(run(engine, "draw.stroke", R"({"points": [[0, 0], [50, 20], [100, 0]], "color": "#AA0000"})").ok());
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->shapes.push_back(shape_at(3, 0, 10)); });
  // The last ink shape, even with another shape in front of it.
  EXPECT_EQ(outcome(run(engine, "draw.inkToShape")), R"({"kind":"Line"})");
  const model::Shape& line = model_of(engine).sheets[0]->shapes[1];
  // A line has no inside, so the stroke colour goes into its fill; the rectangle below keeps it as
  // line colour and gets an automatic fill.
  EXPECT_EQ(line.fill, model::Color::from_rgb(0xAA0000));
  // The stored points are cleared, since the text of a converted shape would no longer mean ink.
  EXPECT_EQ(line.text, "");
  // Shape 2 has just become a line, and shape 3 below never was ink. A named id must be an ink
  // shape at that moment; there is no fallback to another stroke.
  EXPECT_EQ(outcome(run(engine, "draw.inkToShape", R"({"id": 2})")),
            "invalid parameters for `draw.inkToShape`: no ink stroke to convert");
  EXPECT_EQ(outcome(run(engine, "draw.inkToShape", R"({"id": 3})")),
            "invalid parameters for `draw.inkToShape`: no ink stroke to convert");
  // Copied by value before the conversion, so the check below can show that the shape keeps its
  // place and size.
  const model::Anchor before = model_of(engine).sheets[0]->shapes[0].anchor;
  EXPECT_EQ(outcome(run(engine, "draw.inkToShape", R"({"id": 1})")), R"({"kind":"Rectangle"})");
  const model::Shape& rect = model_of(engine).sheets[0]->shapes[0];
  EXPECT_EQ(rect.fill, model::Color::automatic());
  EXPECT_EQ(rect.line, model::Color::from_rgb(0x00AA00));
  EXPECT_EQ(rect.anchor, before);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // One undo takes back the last conversion and the stroke is ink again.
  EXPECT_EQ(model_of(engine).sheets[0]->shapes[0].kind, ShapeKind::Ink);
}

}  // namespace quorvel::engine::extra_objects_test
