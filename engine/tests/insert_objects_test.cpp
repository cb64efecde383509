// Shapes, icons, text boxes and ink strokes made by command, the text of a text box, and the object
// commands that move, delete and re-anchor charts, images, shapes and slicers.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/catalogue.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::insert_objects_test {

using namespace quorvel::engine::testing;
using model::AnchorMode;
using model::Color;
using model::ShapeKind;

// The list keeps the order of insertion, so tests may address a shape by its index as well as by
// its id.
const model::RunList<model::Shape>& shapes(const Engine& engine, std::size_t sheet = 0) {
  return model_of(engine).sheets[sheet]->shapes;
}

// Commands that make a shape append it, so the last entry is the one just created.
const model::Shape& last_shape(const Engine& engine) {
  EXPECT_FALSE(shapes(engine).empty());
  return shapes(engine).back();
}

// The fixed anchor at B2, 100 wide and 50 high, is what the move cases compare against. A change
// here has to be carried over into their expected anchors.
model::Shape shape_with(std::uint32_t id, ShapeKind kind, std::string text = {}) {
  model::Shape s;
  s.id = id;
  s.kind = kind;
  s.text = std::move(text);
  s.anchor = model::Anchor{cell("B2"), 0, 0, 100, 50, AnchorMode::MoveAndSize};
  return s;
}

// A second sheet, and on the first: shape 7 (a rectangle), text box 3, chart 2, image 2, slicer 4.
void add_objects(Engine& engine) {
  // Shape 7 comes before text box 3, and tests rely on those positions: index 0 is the rectangle,
  // index 1 the text box. The chart and the image share id 2 on purpose, so a command can only
  // tell them apart by kind.
  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
    model::Sheet& s = *model::sheet_mut(wb, 0);
    s.shapes.push_back(shape_with(7, ShapeKind::Rectangle));
    s.shapes.push_back(shape_with(3, ShapeKind::TextBox, "old"));
    model::Chart chart;
    chart.id = 2;
    chart.anchor = model::Anchor{cell("D4"), 1, 1, 480, 288, AnchorMode::MoveAndSize};
    s.charts.push_back(chart);
    model::Image image;
    image.id = 2;
    // This mode differs from that of the other objects, so a later change to MoveAndSize on the
    // image is visible.
    image.anchor = model::Anchor{cell("E5"), 0, 0, 64, 48, AnchorMode::MoveOnly};
    s.images.push_back(image);
    model::Slicer slicer;
    slicer.id = 4;
    slicer.anchor = model::Anchor{cell("F6"), 0, 0, 144, 200, AnchorMode::MoveAndSize};
    s.slicers.push_back(slicer);
  });
}

// Checks the catalogue row of the ink command, then that the insert, link, review, object and draw
// commands listed here are turned away before their handlers run when no workbook is open.
TEST(InsertObjects, InkIsTheDrawModuleAndEveryRowNeedsAWorkbook) {
  const std::vector<CommandSpec> draw = draw_commands();
  const auto stroke = std::find_if(draw.begin(), draw.end(), [](const CommandSpec& row) { return row.id == "draw.stroke"; });
  ASSERT_NE(stroke, draw.end());
  EXPECT_EQ(stroke->label, "Ink Stroke");
  // Both flags are needed: the stroke edits the workbook, and the edit has to be open to undo.
  EXPECT_TRUE(stroke->changes_state && stroke->undoable);
  // Without a workbook every one of them is refused by its enable check.
  Engine none;
  for (std::string_view id : {"insert.shape", "insert.icons", "insert.textBox", "shape.setText", "object.delete",
                              "object.move", "object.setAnchorMode", "insert.link", "link.open", "review.newNote",
                              "review.newComment", "review.replyComment", "review.resolveComment",
                              "review.deleteComment", "review.showNote", "insert.symbol", "draw.stroke"}) {
    // The commands are run without parameters, yet the refusal speaks only of the workbook. This
    // shows that availability is checked before any parameter.
    EXPECT_EQ(outcome(run(none, id)), "command `" + std::string(id) + "` is not available right now: no workbook open")
        << id;
  }
}

// Parameters that cannot be read fall back to the default instead of refusing the command, so each
// row checks the whole shape and not only the field it sets.
TEST(InsertObjects, ShapesTakeTheirDefaultsAndParameters) {
  // The width and height are those of the anchor; fill and line are expected as stored colours,
  // with theme colours kept as theme references.
  struct Case {
    const char* command;
    const char* params;
    ShapeKind kind;
    float width, height;
    Color fill, line;
    const char* text;
  };
  // The second argument is the tint in thousandths: -250 darkens by a quarter, and a tint of 0.4
  // in the parameters is stored as 400.
  const Color accent = Color::from_theme(4, 0), darker = Color::from_theme(4, -250);
  const Color white = Color::from_rgb(0xFFFFFF), grey = Color::from_rgb(0x808080);
  // Kind words are matched with their letter case, so Ellipse falls back to a rectangle while
  // ellipse and oval both work. A line has height 0 unless one is given. insert.textBox ignores
  // kind altogether. Of the eight digits in #12345678 the first two are dropped, which leaves
  // 345678. An unreadable colour keeps the default, but the word none gives the automatic colour.
  // A height given as a string is ignored.
  const std::vector<Case> cases = {
      {"insert.shape", "{}", ShapeKind::Rectangle, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "Ellipse"})", ShapeKind::Rectangle, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "oval"})", ShapeKind::Ellipse, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "ellipse"})", ShapeKind::Ellipse, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "roundedRectangle"})", ShapeKind::RoundedRectangle, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "triangle"})", ShapeKind::Triangle, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "arrow"})", ShapeKind::Arrow, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": 5})", ShapeKind::Rectangle, 144, 96, accent, darker, ""},
      {"insert.shape", R"({"kind": "line"})", ShapeKind::Line, 144, 0, accent, darker, ""},
      {"insert.shape", R"({"kind": "line", "height": 20})", ShapeKind::Line, 144, 20, accent, darker, ""},
      {"insert.shape", R"({"kind": "textBox"})", ShapeKind::TextBox, 144, 96, white, grey, ""},
      {"insert.textBox", R"({"kind": "arrow", "text": "hi"})", ShapeKind::TextBox, 144, 96, white, grey, "hi"},
      {"insert.shape", R"({"fill": "#zzzzzz", "line": "none"})", ShapeKind::Rectangle, 144, 96, accent,
       Color::automatic(), ""},
      {"insert.shape", R"({"fill": "#12345678", "line": {"theme": 5, "tint": 0.4}, "text": 9})", ShapeKind::Rectangle,
       144, 96, Color::from_rgb(0x345678), Color::from_theme(5, 400), ""},
      {"insert.shape", R"({"width": 12.5, "height": "7", "text": "a"})", ShapeKind::Rectangle, 12.5f, 96, accent,
       darker, "a"},
      // Sizes beyond what an anchor holds are brought into its range.
      {"insert.shape", R"({"width": 1e39, "height": -1e39})", ShapeKind::Rectangle, 1e7f, -1e7f, accent, darker, ""},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // A blank book holds no objects, so the first id given out is 1.
    ASSERT_EQ(outcome(run(engine, c.command, c.params)), R"({"shape":1})") << c.params;
    const model::Shape& s = last_shape(engine);
    EXPECT_EQ(s.kind, c.kind) << c.params;
    EXPECT_EQ(s.anchor, (model::Anchor{cell("A1"), 0, 0, c.width, c.height, AnchorMode::MoveAndSize})) << c.params;
    EXPECT_EQ(s.fill, c.fill) << c.params;
    EXPECT_EQ(s.line, c.line) << c.params;
    EXPECT_EQ(s.text, c.text) << c.params;
    // No parameter in these cases reaches the extended format, so it has to stay at its defaults.
    EXPECT_EQ(s.format, model::ShapeFormat{}) << c.params;
  }
}

// Follows one engine through several inserts, so the expected ids 1, 2, 3 and then 6 depend on the
// order of the commands.
TEST(InsertObjects, ShapesAnchorAtTheirCellWithTheirModeAndNextId) {
  Engine engine = engine_with_blank_book();
  // Set so that an insert without a cell can be told from one that always starts at A1.
  engine.active_book()->active_cell = cell("C5");
  // The mode is accepted under mode as well as anchorMode, and in the wording of a dialog as well
  // as in the short form.
  EXPECT_EQ(outcome(run(engine, "insert.shape", R"({"mode": "Move only"})")), R"({"shape":1})");
  EXPECT_EQ(last_shape(engine).anchor.cell, cell("C5"));
  EXPECT_EQ(last_shape(engine).anchor.mode, AnchorMode::MoveOnly);
  // A sheet prefix is allowed as long as it names the sheet the command works on; the same form
  // with Other is refused further down.
  EXPECT_EQ(outcome(run(engine, "insert.shape", R"({"at": "Sheet1!D2", "anchorMode": "absolute"})")),
            R"({"shape":2})");
  EXPECT_EQ(last_shape(engine).anchor.cell, cell("D2"));
  EXPECT_EQ(last_shape(engine).anchor.mode, AnchorMode::Absolute);
  // An unknown mode is no error on insert and gives MoveAndSize, whereas object.setAnchorMode
  // refuses such a word.
  EXPECT_EQ(outcome(run(engine, "insert.shape", R"({"mode": "sideways"})")), R"({"shape":3})");
  EXPECT_EQ(last_shape(engine).anchor.mode, AnchorMode::MoveAndSize);

  // A table with id 5, the largest of the workbook, on another sheet makes the next shape 6.
  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("Other")));
    model::Table t;
    t.id = 5;
    t.name = "Sales";
    t.range = range("A1:B3");
    model::sheet_mut(wb, 1)->tables.push_back(t);
  });
  // Ids are one past the largest in the whole workbook, tables included, and not one past the last
  // shape, which would give 4.
  EXPECT_EQ(outcome(run(engine, "insert.icons")), R"({"shape":6})");

  // Refused anchors change nothing.
  const SharedWorkbook before = engine.active_book()->model;
  // The refusal is reported under cell, while its text quotes at, the name the caller used.
  EXPECT_EQ(outcome(run(engine, "insert.shape", R"({"at": "Other!A1"})")),
            "invalid parameters for `cell`: `Other!A1` for `at` names a sheet other than the one this command works on");
  EXPECT_EQ(outcome(run(engine, "insert.textBox", R"({"at": "nowhere"})")),
            "invalid parameters for `cell`: invalid cell reference `nowhere` for `at`");
  EXPECT_EQ(engine.active_book()->model, before);
}

// An icon is a square shape whose text holds the icon's name. Its size is brought into the range 8
// to 1000, so 2 becomes 8 and 4000 becomes 1000, and a fraction such as 8.5 is kept.
TEST(InsertObjects, IconsAreSizedOffsetAndNamed) {
  struct Case {
    const char* params;
    float size;
    const char* name;
    Color fill;
  };
  const Color dark = Color::from_theme(1, 0);
  // A name that is not a string falls back to check. The colour word red is not a hex value and
  // leaves the default fill, unlike #FF0000.
  const std::vector<Case> cases = {
      {"{}", 48, "check", dark},
      {R"({"size": 2})", 8, "check", dark},
      {R"({"size": 4000})", 1000, "check", dark},
      {R"({"size": 8.5, "name": "rocket"})", 8.5f, "rocket", dark},
      {R"({"name": 3, "color": "#FF0000"})", 48, "check", Color::from_rgb(0xFF0000)},
      {R"({"color": "red"})", 48, "check", dark},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_EQ(outcome(run(engine, "insert.icons", c.params)), R"({"shape":1})") << c.params;
    const model::Shape& s = last_shape(engine);
    EXPECT_EQ(s.kind, ShapeKind::Icon);
    // Both offsets are 4, so the icon sits a little inside the corner of its cell.
    EXPECT_EQ(s.anchor, (model::Anchor{cell("A1"), 4, 4, c.size, c.size, AnchorMode::MoveAndSize})) << c.params;
    EXPECT_EQ(s.text, c.name) << c.params;
    EXPECT_EQ(s.fill, c.fill) << c.params;
    EXPECT_EQ(s.line, Color::automatic());
  }
}

// A stroke is stored as text: its points relative to the anchor, with one decimal, separated by
// semicolons. The pen colour goes into the line, and the pen width into the highest byte of the
// fill, so 0x020000 means a width of 2.
TEST(InsertObjects, StrokesBecomeInkShapes) {
  // The at, dx and dy fields together give the stroke's corner as a cell and an offset inside it,
  // and line and fill are plain RGB values.
  struct Case {
    const char* params;
    const char* text;
    core::CellRef at;
    float dx, dy, width, height;
    std::uint32_t line, fill;
  };
  // In the second row the corner goes no further left than 0, so x stays -5.0 and 20.0, while y,
  // measured from 3, becomes 0.0 and 37.0. Entries without two numbers are skipped and a third
  // number is ignored. A stroke with no extent still gets a size of 1 by 1. The pen width is
  // rounded and kept within 1 to 40: 0.2 gives 1, 2.5 gives 3, and 100 gives 40, or 0x28. A width
  // given as a string leaves the default of 2.
  const std::vector<Case> cases = {
      {R"({"points": [[10,10],[10,10]]})", "0.0,0.0;0.0,0.0", cell("A1"), 10, 10, 1, 1, 0x1F5FC9, 0x020000},
      {R"({"points": [[-5,3],[20,40]]})", "-5.0,0.0;20.0,37.0", cell("A1"), 0, 3, 20, 37, 0x1F5FC9, 0x020000},
      {R"({"points": [["a",1],[1],[5,5,9],[7,8]]})", "0.0,0.0;2.0,3.0", cell("A1"), 5, 5, 2, 3, 0x1F5FC9, 0x020000},
      {R"({"points": [[10,20],[22.5,23]], "color": "#ff000080"})", "0.0,0.0;12.5,3.0", cell("A2"), 10, 0, 12.5f, 3,
       0x000080, 0x020000},
      // Cells are 64 wide and 20 high: (130, 45) lies in C3, 2 across and 5 down from its corner.
      {R"({"points": [[130,45],[200,60]], "color": "blue", "width": 0.2})", "0.0,0.0;70.0,15.0", cell("C3"), 2, 5,
       70, 15, 0x1F5FC9, 0x010000},
      {R"({"points": [[0,0],[1,1]], "width": 2.5})", "0.0,0.0;1.0,1.0", cell("A1"), 0, 0, 1, 1, 0x1F5FC9, 0x030000},
      {R"({"points": [[0,0],[1,1]], "width": 100})", "0.0,0.0;1.0,1.0", cell("A1"), 0, 0, 1, 1, 0x1F5FC9, 0x280000},
      {R"({"points": [[0,0],[1,1]], "width": "9"})", "0.0,0.0;1.0,1.0", cell("A1"), 0, 0, 1, 1, 0x1F5FC9, 0x020000},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_EQ(outcome(run(engine, "draw.stroke", c.params)), R"({"shape":1})") << c.params;
    const model::Shape& s = last_shape(engine);
    EXPECT_EQ(s.kind, ShapeKind::Ink);
    EXPECT_EQ(s.text, c.text) << c.params;
    // Strokes are always anchored absolutely here, unlike other new shapes, which move and size
    // with their cells by default.
    EXPECT_EQ(s.anchor, (model::Anchor{c.at, c.dx, c.dy, c.width, c.height, AnchorMode::Absolute})) << c.params;
    EXPECT_EQ(s.line, Color::from_rgb(c.line)) << c.params;
    EXPECT_EQ(s.fill, Color::from_rgb(c.fill)) << c.params;
  }
}

// Points beyond the limit of 20,000 are cut off without an error, while fewer than two usable
// points refuse the whole stroke.
TEST(InsertObjects, StrokesUseTheirFirstPointsAndNeedTwo) {
  Engine engine = engine_with_blank_book();
  Json points = Json::array();
  // Each x is the point's own index, so the last point kept tells exactly where the list was cut.
  for (int i = 0; i < 25'000; ++i) points.push_back(Json::array({i, i % 7}));
  ASSERT_EQ(outcome(run_command(engine, "draw.stroke", Json{{"points", points}})), R"({"shape":1})");
  const std::vector<model::InkPoint> kept = model::parse_ink_points(last_shape(engine).text);
  ASSERT_EQ(kept.size(), 20'000u);
  EXPECT_EQ(kept.back(), (model::InkPoint{19'999, 19'999 % 7}));
  // The extent is measured over the kept points only: from 0 to 19,999, and not to 24,999.
  EXPECT_EQ(last_shape(engine).anchor.width, 19'999);

  const SharedWorkbook before = engine.active_book()->model;
  // In the last entry three points are given but only the first is usable, so the count has to be
  // taken after the bad ones are dropped. A string of points is not accepted in place of an array.
  for (const char* params : {R"({"points": [[1,2]]})", "{}", R"({"points": "1,2;3,4"})",
                             R"({"points": [[1,2],["x",4],[5]]})"}) {
    EXPECT_EQ(outcome(run(engine, "draw.stroke", params)),
              "invalid parameters for `draw.stroke`: a stroke needs at least two points")
        << params;
  }
  EXPECT_EQ(engine.active_book()->model, before);
}

// Goes from malformed parameters to a wrong target and on to a protected sheet. Each refused row
// has a single fault, so the expected message names the check that caught it.
TEST(InsertObjects, TextBoxTextIsCheckedInOrder) {
  Engine engine = engine_with_blank_book();
  add_objects(engine);
  auto set_text = [&](const Json& params) { return outcome(run_command(engine, "shape.setText", params)); };
  const std::string prefix = "invalid parameters for `shape.setText`: ";
  struct Case {
    Json params;
    std::string expected;
  };
  std::string emoji;
  // Each emoji is one code point, four UTF-8 bytes and two UTF-16 units. A limit counted in bytes
  // or UTF-16 units would already refuse this string.
  for (int i = 0; i < 32'767; ++i) emoji += "\xF0\x9F\x98\x80";
  // An id has to be a whole number that fits 32 bits: 4294967296 is 2 to the power 32, one past
  // the largest, and would wrap round to 0 if it were merely cut down. Shape 7 exists but is a
  // rectangle, which gives another message than the unknown id 99.
  const std::vector<Case> refused = {
      {Json{{"id", 3}, {"text", 5}}, prefix + "`text` must be a string"},
      {Json{{"id", -1}, {"text", "a"}}, prefix + "`id` must be a text box id"},
      {Json{{"id", "3"}, {"text", "a"}}, prefix + "`id` must be a text box id"},
      {Json{{"id", 3.5}, {"text", "a"}}, prefix + "`id` must be a text box id"},
      {Json{{"id", 4294967296ull}, {"text", "a"}}, prefix + "`id` must be a text box id"},
      {Json{{"text", "a"}}, prefix + "`id` must be a text box id"},
      {Json{{"id", 3}, {"text", emoji + "\xF0\x9F\x98\x80"}}, prefix + "`text` is longer than 32,767 characters"},
      {Json{{"id", 7}, {"text", "a"}}, prefix + "the shape is not a text box"},
      {Json{{"id", 99}, {"text", "a"}}, prefix + "no such text box"},
  };
  const SharedWorkbook before = engine.active_book()->model;
  // The dump is cut to 60 characters because one of the cases carries more than 130,000 bytes of
  // emoji.
  for (const Case& c : refused) EXPECT_EQ(set_text(c.params), c.expected) << c.params.dump().substr(0, 60);
  EXPECT_EQ(engine.active_book()->model, before);

  // 32,767 emoji are 32,767 characters, though four times as many bytes.
  EXPECT_EQ(set_text(Json{{"id", 3}, {"text", emoji}}), "null");
  // Index 1 is text box 3, the second shape that add_objects puts on the sheet.
  EXPECT_EQ(shapes(engine)[1].text, emoji);
  const std::size_t steps = engine.active_book()->undo.size();
  const std::size_t logged = engine.action_log.size();
  const SharedWorkbook after = engine.active_book()->model;
  // Setting the text the box already has succeeds but is no edit: the model stays the same and no
  // undo step is added. The command is still logged, so the log grows where the undo list does
  // not.
  EXPECT_EQ(set_text(Json{{"id", 3}, {"text", emoji}}), "null");
  EXPECT_EQ(engine.active_book()->model, after);
  EXPECT_EQ(engine.active_book()->undo.size(), steps);
  EXPECT_EQ(engine.action_log.size(), logged + 1);

  // A text box of another sheet is not found; a protected sheet refuses the edit.
  switch_active_sheet(*engine.active_book(), 1);
  // Ids are looked up on the active sheet only, so box 3 on the first sheet is out of reach from
  // here.
  EXPECT_EQ(set_text(Json{{"id", 3}, {"text", "b"}}), prefix + "no such text box");
  switch_active_sheet(*engine.active_book(), 0);
  // Having a protection record at all is what protects the sheet; the default one is enough.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = model::SheetProtection{}; });
  EXPECT_EQ(set_text(Json{{"id", 3}, {"text", "b"}}),
            "The cell or chart you're trying to change is on a protected sheet.");
  // On the same protected sheet a shape of the wrong kind is reported as such, so the target is
  // checked before the protection.
  EXPECT_EQ(set_text(Json{{"id", 7}, {"text", "b"}}), prefix + "the shape is not a text box");
}

// Only the fields given change; the others keep their value. Sizes are limited more tightly than
// on insert: the width stays within 1 and 10,000, and a negative height becomes 0.
TEST(InsertObjects, MoveSetsGivenFieldsWithinLimits) {
  struct Case {
    const char* params;
    model::Anchor anchor;  // of shape 7 afterwards
  };
  // Height may be 0, as a flat line needs, but width may not, so a width of 0 becomes 1. A dy
  // given as a string is ignored. Moving to C3 changes the cell and leaves the sizes alone. An id
  // of 7.0 counts as the whole number 7.
  const std::vector<Case> cases = {
      {R"({"kind": "shape", "id": 7, "dx": 12.5})", {cell("B2"), 12.5f, 0, 100, 50, AnchorMode::MoveAndSize}},
      {R"({"kind": "shape", "id": 7, "width": 0})", {cell("B2"), 0, 0, 1, 50, AnchorMode::MoveAndSize}},
      {R"({"kind": "shape", "id": 7, "width": 20000})", {cell("B2"), 0, 0, 10'000, 50, AnchorMode::MoveAndSize}},
      {R"({"kind": "shape", "id": 7, "height": -5})", {cell("B2"), 0, 0, 100, 0, AnchorMode::MoveAndSize}},
      {R"({"kind": "shape", "id": 7, "height": 0, "dy": "3"})", {cell("B2"), 0, 0, 100, 0, AnchorMode::MoveAndSize}},
      {R"({"kind": "shape", "id": 7, "dx": -30, "at": "C3"})", {cell("C3"), -30, 0, 100, 50, AnchorMode::MoveAndSize}},
      {R"({"kind": "shape", "id": 7.0, "dy": 4})", {cell("B2"), 0, 4, 100, 50, AnchorMode::MoveAndSize}},
      // Offsets are not limited, but one that no anchor holds is brought into its range.
      {R"({"kind": "shape", "id": 7, "dx": 1e39, "dy": -1e39})", {cell("B2"), 1e7f, -1e7f, 100, 50, AnchorMode::MoveAndSize}},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    add_objects(engine);
    ASSERT_EQ(outcome(run(engine, "object.move", c.params)), "null") << c.params;
    EXPECT_EQ(shapes(engine)[0].anchor, c.anchor) << c.params;
    // The text box next to the moved shape started with the same anchor, so a change that reached
    // every shape would show here.
    EXPECT_EQ(shapes(engine)[1].anchor.width, 100) << c.params;
  }
  Engine engine = engine_with_blank_book();
  add_objects(engine);
  // Slicers can be moved like the other objects, although object.setAnchorMode refuses them.
  ASSERT_EQ(outcome(run(engine, "object.move", R"({"kind": "slicer", "id": 4, "at": "A9", "width": 50})")), "null");
  EXPECT_EQ(model_of(engine).sheets[0]->slicers[0].anchor, (model::Anchor{cell("A9"), 0, 0, 50, 200, AnchorMode::MoveAndSize}));
  // The image has id 2 as well, and kind alone decides that the chart is the one to move.
  ASSERT_EQ(outcome(run(engine, "object.move", R"({"kind": "chart", "id": 2, "dx": 5})")), "null");
  EXPECT_EQ(model_of(engine).sheets[0]->charts[0].anchor.dx, 5);
  ASSERT_EQ(outcome(run(engine, "object.move", R"({"kind": "image", "id": 2, "height": 9})")), "null");
  EXPECT_EQ(model_of(engine).sheets[0]->images[0].anchor, (model::Anchor{cell("E5"), 0, 0, 64, 9, AnchorMode::MoveOnly}));
}

// Move and setAnchorMode report what is wrong with the kind, the id or the mode, and a refusal
// leaves the workbook as it was.
TEST(InsertObjects, ObjectCommandsRefuseWhatTheyCannotFind) {
  Engine engine = engine_with_blank_book();
  add_objects(engine);
  const SharedWorkbook before = engine.active_book()->model;
  struct Case {
    const char* command;
    const char* params;
    const char* expected;
  };
  // The kind is matched with its letter case, and for a move it may not be left out. An id that is
  // negative, fractional or a string counts as missing, while a whole number too large for any
  // object is merely not found. In the last row 7 is a shape's id, so no chart has it.
  const std::vector<Case> cases = {
      {"object.move", R"({"kind": "Shape", "id": 7})", "invalid parameters for `object.move`: no such object"},
      {"object.move", R"({"kind": "Chart", "id": 2})", "invalid parameters for `object.move`: no such object"},
      {"object.move", R"({"id": 7})", "invalid parameters for `object.move`: no such object"},
      {"object.move", R"({"kind": "shape", "id": 8})", "invalid parameters for `object.move`: no such object"},
      {"object.move", R"({"kind": "shape", "id": 99999999999})", "invalid parameters for `object.move`: no such object"},
      {"object.move", R"({"kind": "shape"})", "invalid parameters for `object.move`: missing `id`"},
      {"object.move", R"({"kind": "shape", "id": 7, "at": "Sheet2!A1"})",
       "invalid parameters for `cell`: `Sheet2!A1` for `at` names a sheet other than the one this command works on"},
      {"object.delete", R"({"id": -1})", "invalid parameters for `object.delete`: missing `id`"},
      {"object.delete", R"({"id": "3"})", "invalid parameters for `object.delete`: missing `id`"},
      {"object.delete", R"({"id": 2.5})", "invalid parameters for `object.delete`: missing `id`"},
      {"object.setAnchorMode", R"({"kind": "shape", "mode": "absolute"})",
       "invalid parameters for `object.setAnchorMode`: missing `id`"},
      {"object.setAnchorMode", R"({"kind": "slicer", "id": 4, "mode": "absolute"})",
       "invalid parameters for `object.setAnchorMode`: kind must be chart, image or shape"},
      {"object.setAnchorMode", R"({"id": 7, "mode": "absolute"})",
       "invalid parameters for `object.setAnchorMode`: kind must be chart, image or shape"},
      {"object.setAnchorMode", R"({"kind": "shape", "id": 7, "mode": "floating"})",
       "invalid parameters for `object.setAnchorMode`: mode must be moveAndSize, moveOnly or absolute"},
      {"object.setAnchorMode", R"({"kind": "shape", "id": 7})",
       "invalid parameters for `object.setAnchorMode`: mode must be moveAndSize, moveOnly or absolute"},
      {"object.setAnchorMode", R"({"kind": "chart", "id": 7, "mode": "absolute"})",
       "invalid parameters for `object.setAnchorMode`: no such object"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(run(engine, c.command, c.params)), c.expected) << c.params;
  EXPECT_EQ(engine.active_book()->model, before);
  // Objects of another sheet are never found.
  switch_active_sheet(*engine.active_book(), 1);
  EXPECT_EQ(outcome(run(engine, "object.move", R"({"kind": "shape", "id": 7, "dx": 1})")),
            "invalid parameters for `object.move`: no such object");
  // Deleting what is not on the active sheet succeeds without doing anything, where the move above
  // is refused.
  EXPECT_EQ(outcome(run(engine, "object.delete", R"({"id": 7})")), "null");
  EXPECT_EQ(model_of(engine).sheets[0]->shapes.size(), 2u);
}

// Delete is more forgiving than move: a missing or unknown kind means the shapes, and an id that
// matches nothing is no error.
TEST(InsertObjects, DeleteRemovesEveryObjectWithTheIdFromItsList) {
  // The counts are what is left in each list; add_objects starts with two shapes and one of each
  // other object.
  struct Case {
    const char* params;
    std::size_t shapes, charts, images, slicers;
  };
  // The last row asks for a shape with the slicer's id. Nothing may go, which shows that the id is
  // looked up in the list of the given kind only.
  const std::vector<Case> cases = {
      {R"({"id": 7})", 1, 1, 1, 1},                      // no kind: the shapes
      {R"({"kind": "thing", "id": 3})", 1, 1, 1, 1},     // any other word: the shapes too
      {R"({"kind": "chart", "id": 99})", 2, 1, 1, 1},    // nothing found is no error
      {R"({"kind": "chart", "id": 2})", 2, 0, 1, 1},
      {R"({"kind": "image", "id": 2})", 2, 1, 0, 1},
      {R"({"kind": "slicer", "id": 4})", 2, 1, 1, 0},
      {R"({"kind": "shape", "id": 4})", 2, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    add_objects(engine);
    ASSERT_EQ(outcome(run(engine, "object.delete", c.params)), "null") << c.params;
    const model::Sheet& s = *model_of(engine).sheets[0];
    EXPECT_EQ(s.shapes.size(), c.shapes) << c.params;
    EXPECT_EQ(s.charts.size(), c.charts) << c.params;
    EXPECT_EQ(s.images.size(), c.images) << c.params;
    EXPECT_EQ(s.slicers.size(), c.slicers) << c.params;
  }
  // Two shapes with one id both go; the others keep their order.
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    auto& list = model::sheet_mut(wb, 0)->shapes;
    // The two shapes with id 5 are not neighbours, so a delete that stops at the first match or
    // removes only one run of them would leave one behind.
    for (std::uint32_t id : {1u, 5u, 2u, 5u, 3u}) list.push_back(shape_with(id, ShapeKind::Rectangle));
  });
  ASSERT_EQ(outcome(run(engine, "object.delete", R"({"kind": "shape", "id": 5})")), "null");
  std::vector<std::uint32_t> ids;
  for (const model::Shape& s : shapes(engine)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
}

// Mode words are compared without regard to letter case, spaces, hyphens, underscores or
// apostrophes, and the names onecell and twocell are understood too. The result always gives the
// mode in its canonical spelling.
TEST(InsertObjects, AnchorModesAreReadLeniently) {
  struct Case {
    const char* params;
    const char* result;
    AnchorMode mode;
  };
  // In the third row mode is a number and is passed over, so anchorMode decides. The last row asks
  // for the mode the shape already has and still gets an answer.
  const std::vector<Case> cases = {
      {R"({"kind": "shape", "id": 7, "mode": "Don't Move Or Size"})", R"({"mode":"absolute"})", AnchorMode::Absolute},
      {R"({"kind": "shape", "id": 7, "anchorMode": "onecell"})", R"({"mode":"moveOnly"})", AnchorMode::MoveOnly},
      {R"({"kind": "shape", "id": 7, "mode": 3, "anchorMode": "move-but_dont size"})", R"({"mode":"moveOnly"})",
       AnchorMode::MoveOnly},
      {R"({"kind": "shape", "id": 7, "mode": "Move and size"})", R"({"mode":"moveAndSize"})", AnchorMode::MoveAndSize},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    add_objects(engine);
    ASSERT_EQ(outcome(run(engine, "object.setAnchorMode", c.params)), c.result) << c.params;
    EXPECT_EQ(shapes(engine)[0].anchor.mode, c.mode) << c.params;
    // Changing the mode must not touch the size of the object.
    EXPECT_EQ(shapes(engine)[0].anchor.width, 100);
  }
  Engine engine = engine_with_blank_book();
  add_objects(engine);
  // The image starts as MoveOnly, so this is a real change and not the value it had before.
  ASSERT_EQ(outcome(run(engine, "object.setAnchorMode", R"({"kind": "image", "id": 2, "mode": "twocell"})")),
            R"({"mode":"moveAndSize"})");
  EXPECT_EQ(model_of(engine).sheets[0]->images[0].anchor.mode, AnchorMode::MoveAndSize);
  ASSERT_EQ(outcome(run(engine, "object.setAnchorMode", R"({"kind": "chart", "id": 2, "mode": "absolute"})")),
            R"({"mode":"absolute"})");
  EXPECT_EQ(model_of(engine).sheets[0]->charts[0].anchor.mode, AnchorMode::Absolute);
}

// As a float, 1e39 would overflow to infinity, which JSON cannot express as a number. Limiting
// each value to 1e7 as it enters an anchor keeps the saved workbook readable. Insert, move and ink
// each take their own way into an anchor, so all three are tried.
TEST(InsertObjects, HugeSizesSaveAsAJsonWorkbookThatOpens) {
  Engine engine = engine_with_blank_book();
  ASSERT_EQ(outcome(run(engine, "insert.shape", R"({"width": 1e39, "height": 1e39})")), R"({"shape":1})");
  ASSERT_EQ(outcome(run(engine, "object.move", R"({"kind": "shape", "id": 1, "dx": 1e39, "dy": -1e39})")), "null");
  // The second point alone sets the extent of the stroke, so its size has to be limited after it
  // was worked out from the points.
  ASSERT_EQ(outcome(run(engine, "draw.stroke", R"({"points": [[0, 0], [1e39, 1e39]]})")), R"({"shape":2})");
  auto text = model::write_workbook_json(model_of(engine));
  ASSERT_TRUE(text.ok()) << text.error();
  auto back = model::read_workbook_json(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->sheets[0]->shapes.size(), 2u);
  // The comparison is exact: the limits must come back from the JSON text as the same floats.
  EXPECT_EQ(back->sheets[0]->shapes[0].anchor, (model::Anchor{cell("A1"), 1e7f, -1e7f, 1e7f, 1e7f, AnchorMode::MoveAndSize}));
  EXPECT_EQ(back->sheets[0]->shapes[1].anchor.width, 1e7f);
}

// Runs the commands that make, change or delete an object in one chain, then takes back the same
// number of steps and expects the shapes as they were at the start.
TEST(InsertObjects, EveryObjectCommandIsOneUndoStep) {
  Engine engine = engine_with_blank_book();
  add_objects(engine);
  const SharedWorkbook start = engine.active_book()->model;
  // The order matters: shape 7 has to be moved and re-anchored before the last step deletes it.
  const std::vector<std::pair<const char*, const char*>> steps = {
      {"insert.shape", "{}"},
      {"insert.icons", "{}"},
      {"insert.textBox", "{}"},
      {"draw.stroke", R"({"points": [[1,1],[9,9]]})"},
      {"shape.setText", R"({"id": 3, "text": "new"})"},
      {"object.move", R"({"kind": "shape", "id": 7, "dx": 3})"},
      {"object.setAnchorMode", R"({"kind": "shape", "id": 7, "mode": "absolute"})"},
      {"object.delete", R"({"id": 7})"},
  };
  for (const auto& [id, params] : steps) ASSERT_TRUE(run(engine, id, params).ok()) << id;
  // The count also shows that the objects set up by add_objects left no undo step of their own, so
  // the undo loop cannot run past the starting state.
  EXPECT_EQ(engine.active_book()->undo.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) ASSERT_TRUE(run(engine, "edit.undo").ok());
  // Compares the shapes by value, including their order, so the deleted rectangle has to return to
  // its old place in the list.
  EXPECT_EQ(model_of(engine).sheets[0]->shapes, start->sheets[0]->shapes);
}

}  // namespace quorvel::engine::insert_objects_test
