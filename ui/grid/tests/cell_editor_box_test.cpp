// The in-cell editor box: its size rules, its frame and fill, its pane clip, and the editor it runs
// inside the real grid frame.
#include <nlohmann/json.hpp>

#include "ui/grid/cell_editor_box.hpp"

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Rect;

// Checks the two size functions on plain rectangles, without an app or a frame, so a failure here
// lies in the arithmetic and not in the grid.
TEST(CellEditorBox, LinesAndSize) {
  // A line break adds one to the count even at the end of the text: "a\nb\nc\n" has three breaks
  // and gives 4, and the empty text still counts as one line.
  const std::pair<const char*, std::size_t> lines[] = {
      {"", 1}, {"abc", 1}, {"a\n", 2}, {"a\nb", 2}, {"a\nb\nc\n", 4}, {"\n", 2}, {"\n\n", 3},
  };
  for (const auto& [text, n] : lines) EXPECT_EQ(editor_line_count(text), n) << text;

  const Rect cell{{100, 50}, {164, 80}};  // 64 × 30
  const Rect pane{{40, 30}, {900, 600}};
  struct Case {
    float text_width;
    std::size_t lines;
    float width, height;
  };
  // Text width grows the box by 14, but the cell stays the minimum: 10 + 14 = 24 is below 64. The
  // limit is an edge, not a width: 900 less the cell's left at 100 leaves 800. One line needs 14 ×
  // 1.3 + 4 = 22.2, so the cell's 30 holds; four need 76.8 and win.
  const Case cases[] = {
      {10, 1, 64, 30},                        // the cell's own size
      {100, 1, 114, 30},                      // text + 14
      {2000, 1, 800, 30},                     // at most to the cells' right edge
      {10, 4, 64, 4 * 14 * 1.3f + 4},         // four lines of 14 px
  };
  for (const Case& c : cases) {
    const EditorBox b = cell_editor_box_rect(cell, c.text_width, c.lines, 14, 900, pane);
    EXPECT_EQ(b.box.min, cell.min);
    EXPECT_FLOAT_EQ(b.box.width(), c.width);
    EXPECT_FLOAT_EQ(b.box.height(), c.height);
    EXPECT_EQ(b.clip, pane);
  }
}

// Runs the real app with a blank book under a clock that the test controls. The clock's lambda
// captures this, so a Fixture must stay where it was built.
struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    app->record_commands = true;
    install_grid_view(*app);
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1440, 900});
    for (int i = 0; i < 4; ++i) frame();
  }
  // Moves the clock on 16 ms and queues the events as one batch for this frame. The result is a
  // reference, so read the shapes before running another frame.
  const platform::ShapeList& frame(std::vector<InputEvent> events = {}) {
    now += 16;
    app->synthetic_input.push_back(std::move(events));
    return h->frame({}, 16).shapes;
  }
  void key(Key k, platform::Modifiers m = {}) { frame({InputEvent::key_event(k, true, m), InputEvent::key_event(k, false, m)}); }
  // One frame per character, so the editor handles each before the next arrives. The split is by
  // byte, which suits ASCII text only.
  void type(std::string_view text) {
    for (char c : text) frame({InputEvent::text_event(std::string(1, c))});
  }
  // Searches from the newest command back, and gives null when none has this id.
  const Json* last(std::string_view id) const {
    for (auto it = app->sent_commands.rbegin(); it != app->sent_commands.rend(); ++it)
      if (it->first == id) return &it->second;
    return nullptr;
  }
};

bool has_frame_stroke(const platform::ShapeList& shapes, Rect* where = nullptr) {
  for (const platform::Shape& s : shapes.shapes()) {
    if (s.kind == platform::ShapeKind::Rect && s.stroke.width == 2 && s.stroke.color == EDITOR_FRAME_GREEN) {
      if (where) *where = s.rect;
      return true;
    }
  }
  return false;
}

// From A1, Tab completes "sum" to "SUM(", the arrow points at B1, Shift with the arrow stretches
// the reference to C1, and Enter sends the text to A1, where the edit began.
TEST(CellEditorBox, SumTabRightShiftRightCloseEnter) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "selection.set", Json{{"cell", "A1"}}));
  f.app->sent_commands.clear();
  begin_cell_edit(*f.app, std::string("="));
  f.frame();  // the frame that opens the edit
  f.type("sum");
  f.key(Key::Tab);
  f.key(Key::ArrowRight);
  platform::Modifiers shift;
  shift.shift = true;
  f.key(Key::ArrowRight, shift);
  f.type(")");
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(B1:C1)");
  f.key(Key::Enter);
  const Json* set = f.last("cell.set");
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)["cell"], "A1");
  EXPECT_EQ((*set)["input"], "=SUM(B1:C1)");
  EXPECT_FALSE(f.app->cell_editor);
}

TEST(CellEditorBox, FramedOverTheCellAndGrowingWithItsLines) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "selection.set", Json{{"cell", "B2"}}));
  begin_cell_edit(*f.app, std::string("x"));
  Rect one, four;
  ASSERT_TRUE(has_frame_stroke(f.frame(), &one));
  // The frame lies 1 px outside the box, over the cell.
  ASSERT_TRUE(f.app->cells_rect);
  EXPECT_GT(one.min.x, f.app->cells_rect->min.x);
  // The text is replaced directly; the next frame must size the box from it.
  f.app->cell_editor->text = "a\nb\nc\n";
  ASSERT_TRUE(has_frame_stroke(f.frame(), &four));
  EXPECT_GT(four.height(), 3 * one.height());
  // Typed in the formula bar, or on another sheet, the grid shows no box.
  f.app->cell_editor->in_formula_bar = true;
  EXPECT_FALSE(has_frame_stroke(f.frame()));
  f.app->cell_editor->in_formula_bar = false;
  // The formula-bar flag is back to false by now, so the sheet alone must hide the box.
  f.app->cell_editor->sheet = 5;
  EXPECT_FALSE(has_frame_stroke(f.frame()));
}

TEST(CellEditorBox, ReferencesColouredInTheText) {
  Fixture f;
  begin_cell_edit(*f.app, std::string("=A1+B2"));
  const platform::ShapeList& shapes = f.frame();
  bool coloured = false;
  for (const platform::Shape& s : shapes.shapes()) {
    if (s.kind != platform::ShapeKind::Text || !s.galley || s.galley->text != "=A1+B2") continue;
    bool blue = false, red = false;
    for (const platform::PositionedGlyph& g : s.galley->glyphs) {
      blue = blue || g.color == platform::Color::rgb(0x2E, 0x6F, 0xD8);
      red = red || g.color == platform::Color::rgb(0xD0, 0x3C, 0x3C);
    }
    // Both colours must occur in one galley; if the text is drawn more than once, the last galley
    // decides.
    coloured = blue && red;
  }
  EXPECT_TRUE(coloured);
}

}  // namespace
}  // namespace quorvel::ui::grid
