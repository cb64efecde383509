// The grid view frame on the headless harness with a workbook written by openpyxl: panes and their
// clips, freeze lines, headers, the scroll strip, wheel scrolling, revealing, right to left.
#include <nlohmann/json.hpp>

#include "ui/grid/grid_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/dispatch.hpp"
#include "ui/grid/selection_moves.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid::grid_view_test {
namespace {

using platform::Color;
using platform::Shape;
using platform::ShapeKind;

struct GridFixture {
  std::unique_ptr<UiApp> app;
  Rect panel{{0, 40}, {1000, 640}};
  platform::LambdaApp shell{[this](platform::Context& ctx) { show_grid(*app, ctx, panel); }};
  std::unique_ptr<platform::Harness> h;
  explicit GridFixture(bool fixture_file = true, const char* file = "tests/fixtures/grid_fixture.xlsx") {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    if (fixture_file) open_workbook_file(*app, std::filesystem::absolute(file).string());
    h = std::make_unique<platform::Harness>(shell, platform::Vec2{1000, 700});
  }
  const platform::ShapeList& frame(std::vector<platform::InputEvent> events = {}) { return h->frame(std::move(events)).shapes; }
  const model::Sheet& sheet() const {
    const engine::OpenWorkbook* b = app->engine.active_book();
    return *b->model->sheets[b->model->active_sheet];
  }
  GridViewState& state() { return grid_view_state(h->ctx()); }
};

std::vector<std::string> texts(const platform::ShapeList& list) {
  std::vector<std::string> out;
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Text && s.galley) out.push_back(s.galley->text);
  return out;
}
bool has_text(const platform::ShapeList& list, std::string_view t) {
  for (const std::string& s : texts(list))
    if (s == t) return true;
  return false;
}

// The same workbook as openpyxl wrote it and as LibreOffice wrote it from its own .fods form (a
// headless LibreOffice keeps no frozen panes).
class GridViewFiles : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Writers, GridViewFiles,
                         ::testing::Values("tests/fixtures/grid_fixture.xlsx", "tests/fixtures/grid_libreoffice.xlsx"));

TEST_P(GridViewFiles, CellsHeadersAndHiddenLines) {
  GridFixture f(true, GetParam());
  ASSERT_EQ(f.sheet().name, "Grid");  // opened (LibreOffice's file brings a notice about its extensions)
  const platform::ShapeList& list = f.frame();
  // 1,234.50 in B3 fits openpyxl's default column (64 pixels) but not LibreOffice's (61 pixels, where
  // its 57.1 pixels of text leave less than the insets): there it shows "#" as it prints.
  const bool narrow = std::string_view(GetParam()).find("libreoffice") != std::string_view::npos;
  EXPECT_EQ(f.sheet().default_col_width, narrow ? 61 : 64);
  for (const char* t : {"A", "B", "1", "3", "Frozen", "Header", "Merged", narrow ? "######" : "1,234.50", "-42", "Turned"})
    EXPECT_TRUE(has_text(list, t)) << t;
  EXPECT_FALSE(has_text(list, "8"));  // row 8 is hidden
  EXPECT_FALSE(has_text(list, "I"));  // so is column I
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Text && s.galley && s.galley->text == "-42") EXPECT_EQ(s.fill, Color::rgb(0xFF, 0, 0));
  std::size_t orange = 0;
  for (const Shape& s : list.shapes()) orange += s.kind == ShapeKind::Rect && s.fill == Color::rgb(0xFF, 0xC0, 0x00);
  EXPECT_EQ(orange, 1u);
}

TEST(GridView, FrozenPanesAreClippedInOrderWithFreezeLines) {
  GridFixture f;
  ASSERT_TRUE(f.sheet().freeze);
  const platform::ShapeList& list = f.frame();
  const GridLayout& g = *f.state().frame_layout;
  EXPECT_EQ(g.frozen_rows, 2u);
  EXPECT_EQ(g.frozen_cols, 1u);
  const Rect C = g.cells;
  const float fx = C.min.x + g.frozen_width, fy = C.min.y + g.frozen_height;
  const std::vector<Rect> expected = {Rect{{fx, fy}, C.max}, Rect{{fx, C.min.y}, {C.max.x, fy}},
                                      Rect{{C.min.x, fy}, {fx, C.max.y}}, Rect{C.min, {fx, fy}}};
  std::vector<Rect> seen;
  for (const Shape& s : list.shapes())
    for (const Rect& e : expected)
      if (s.clip == e && (seen.empty() || !(seen.back() == e))) seen.push_back(e);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<Rect>(seen.begin(), seen.begin() + 4), expected);

  std::size_t freeze_lines = 0;
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Line && s.stroke.color == Color::rgb(0x96, 0x96, 0x96))
      freeze_lines += (s.a.y == fy && s.b.y == fy) || (s.a.x == fx && s.b.x == fx);
  EXPECT_EQ(freeze_lines, 2u);
  EXPECT_EQ(f.app->grid_rect, (Rect{{0, 40}, {986, 640}}));
  EXPECT_EQ(f.app->cells_rect, C);
}

TEST(GridView, WheelScrollsAndShiftTurnsItSideways) {
  GridFixture f(false);
  f.frame();
  const platform::Vec2 over{500, 300};
  f.frame({platform::InputEvent::moved(over), platform::InputEvent::wheel({0, -100})});
  for (int i = 0; i < 40; ++i) f.frame();
  EXPECT_NEAR(sheet_scroll_offset(*f.app).y, 100, 0.5);  // 100 px at scale 1
  EXPECT_EQ(sheet_scroll_offset(*f.app).x, 0);
  platform::Modifiers shift;
  shift.shift = true;
  // Shift is held (the toolkit learns the modifiers from key events).
  f.frame({platform::InputEvent::key_event(platform::Key::Unknown, true, shift), platform::InputEvent::wheel({0, -100}, shift)});
  for (int i = 0; i < 40; ++i) f.frame();
  EXPECT_NEAR(sheet_scroll_offset(*f.app).x, 100, 0.5);
  EXPECT_NEAR(sheet_scroll_offset(*f.app).y, 100, 0.5);
  f.frame({platform::InputEvent::wheel({-50, -50}, shift)});  // a sideways component: Shift is ignored
  for (int i = 0; i < 40; ++i) f.frame();
  EXPECT_NEAR(sheet_scroll_offset(*f.app).x, 150, 0.5);
  EXPECT_NEAR(sheet_scroll_offset(*f.app).y, 150, 0.5);
  f.frame({platform::InputEvent::key_event(platform::Key::Unknown, false), platform::InputEvent::wheel({0, 1e9f})});  // back past the start: held at 0
  for (int i = 0; i < 40; ++i) f.frame();
  EXPECT_EQ(sheet_scroll_offset(*f.app).y, 0);
}

TEST(GridView, MovingTheSelectionRevealsTheActiveCell) {
  GridFixture f(false);
  f.frame();
  move_selection(false, false, *f.app, 60, 0);
  f.frame();
  const GridLayout& g = *f.state().frame_layout;
  const Rect r = g.cell_rect(60, 0);
  EXPECT_LE(r.max.y, g.cells.max.y - 2 + 0.01f);
  EXPECT_GE(r.min.y, g.cells.min.y);
  EXPECT_GT(sheet_scroll_offset(*f.app).y, 0);
  EXPECT_FALSE(f.app->reveal_active_cell);
}

TEST(GridView, RightToLeftPutsTheStripLeftAndMirrorsTheCells) {
  GridFixture f;
  engine::switch_active_sheet(*f.app->engine.active_book(), 1);
  ASSERT_TRUE(f.sheet().right_to_left);
  const platform::ShapeList& list = f.frame();
  EXPECT_EQ(f.app->grid_rect, (Rect{{14, 40}, {1000, 640}}));
  const GridLayout& g = *f.state().frame_layout;
  // The row header is on the right after mirroring, the cells rectangle recorded mirrored.
  EXPECT_EQ(f.app->cells_rect->max.x, 14 + 1000 - g.cells.min.x);
  EXPECT_EQ(f.app->cells_rect->min.x, 14);
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Text && s.galley && s.galley->text == "Left") {
      EXPECT_GT(s.rect.min.x, 500);  // column A stands at the right
      EXPECT_EQ(s.angle, 0);         // and reads left to right
    }
}

TEST(GridView, ANarrowPanelIsAllScrollStrip) {
  GridFixture f(false);
  f.panel = Rect{{0, 0}, {10, 300}};
  f.frame();
  EXPECT_EQ(f.app->grid_rect->width(), 0);
}

TEST(GridView, AnIdleFrameReusesTheLineListsAndTheRuleStatistics) {
  GridFixture f;
  f.frame();
  const std::uint64_t builds = f.state().caches.builds();
  const std::uint64_t stats = f.state().cf.computed();
  const std::uint64_t results = f.state().scratch.cf_results.misses();
  EXPECT_GT(results, 0u);  // the data bar's cells
  f.frame();
  f.frame();
  EXPECT_EQ(f.state().caches.builds(), builds);
  EXPECT_EQ(f.state().cf.computed(), stats);
  EXPECT_EQ(f.state().scratch.cf_results.misses(), results);
}

}  // namespace
}  // namespace quorvel::ui::grid::grid_view_test

namespace quorvel::ui::grid::grid_view_test {
namespace {

TEST(GridView, DisplayTextsAreKeptUntilTheSheetChanges) {
  GridFixture f;
  f.frame();
  const std::uint64_t misses = f.state().scratch.texts.misses();
  ASSERT_GT(f.state().scratch.texts.size(), 0u);
  f.frame();
  EXPECT_EQ(f.state().scratch.texts.misses(), misses);
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "B3"}, {"input", "99"}}));
  const platform::ShapeList& list = f.frame();
  EXPECT_GT(f.state().scratch.texts.misses(), misses);
  EXPECT_TRUE(has_text(list, "99.00"));
  EXPECT_FALSE(has_text(list, "1,234.50"));
}

// An edit makes new workbook and sheet records; what the frame had made from cells the edit did not
// change is kept: the display texts of the other 64-row bands and, while no value in a rule's ranges
// changed, the rules' statistics and results.
TEST(GridView, AnEditRedoesOnlyWhatItChanged) {
  GridFixture f;
  f.frame();
  const std::uint64_t stats = f.state().cf.computed();
  const std::uint64_t results = f.state().scratch.cf_results.misses();
  const std::uint64_t made = f.state().scratch.texts.misses();
  // Beside the data bar's range E9:E18, in the same band: the texts of that band are made again.
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "F10"}, {"input", "4321"}}));
  EXPECT_TRUE(has_text(f.frame(), "4321"));
  EXPECT_EQ(f.state().cf.computed(), stats);
  EXPECT_LE(f.state().scratch.cf_results.misses(), results + 1);  // F10 itself, drawn now
  EXPECT_GT(f.state().scratch.texts.misses(), made);
  // A value inside the range: the statistics are gathered again and the results made again.
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "E10"}, {"input", "1000"}}));
  EXPECT_TRUE(has_text(f.frame(), "1000"));
  EXPECT_GT(f.state().cf.computed(), stats);
  EXPECT_GT(f.state().scratch.cf_results.misses(), results + 1);
  // Far below the view, in a band of its own: no text on screen is made again.
  const std::uint64_t now = f.state().scratch.texts.misses();
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "C1000"}, {"input", "1"}}));
  f.frame();
  EXPECT_EQ(f.state().scratch.texts.misses(), now);
}

}  // namespace
}  // namespace quorvel::ui::grid::grid_view_test

namespace quorvel::ui::grid::grid_view_test {
namespace {

// The page layout view's header texts are expanded once per page and band while the sheet record
// stays; an edit (a new sheet record) expands them again.
TEST(GridView, PageHeadersAreExpandedOncePerPageUntilTheSheetChanges) {
  GridFixture f(false);
  for (const char* cell : {"A1", "A80"}) ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", cell}, {"input", "x"}}));
  ASSERT_TRUE(run_ui_command(*f.app, "view.pageLayout", Json::object()));
  ASSERT_TRUE(run_ui_command(*f.app, "pageLayout.headerFooter", Json{{"sheet", 0}, {"header", "&CPage &P of &N"}}));
  f.panel = Rect{{0, 40}, {1000, 2600}};  // both pages in view
  f.h = std::make_unique<platform::Harness>(f.shell, platform::Vec2{1000, 2640});
  const platform::ShapeList& first = f.frame();
  EXPECT_TRUE(has_text(first, "Page 1 of 2"));
  EXPECT_TRUE(has_text(first, "Page 2 of 2"));
  const std::uint64_t expanded = f.state().header_footer_texts.expansions;
  EXPECT_EQ(expanded, 2u);
  f.frame();
  f.frame();
  EXPECT_EQ(f.state().header_footer_texts.expansions, expanded);
  ASSERT_TRUE(run_ui_command(*f.app, "cell.set", Json{{"cell", "B2"}, {"input", "y"}}));
  EXPECT_TRUE(has_text(f.frame(), "Page 2 of 2"));
  EXPECT_EQ(f.state().header_footer_texts.expansions, expanded + 2);
}

// The grid's background is left to the frame's clear when the app clears in the sheet's colour (as
// the program does), and painted when the clear is another colour (a host of its own).
TEST(GridView, TheBackgroundIsPaintedUnlessTheClearPaintsIt) {
  struct SheetClear : platform::LambdaApp {
    using LambdaApp::LambdaApp;
    Color colour;
    Color clear_colour() const override { return colour; }
  };
  const Color sheet = Color::rgb(0xFF, 0xFF, 0xFF);  // the sheet's colour in either theme
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "cleared in the sheet's colour" : "cleared in another colour");
    GridFixture f(false);
    SheetClear host([&](platform::Context& ctx) { show_grid(*f.app, ctx, f.panel); });
    host.colour = same ? sheet : Color::rgb(0x20, 0x20, 0x20);
    f.h = std::make_unique<platform::Harness>(host, platform::Vec2{1000, 700});
    std::size_t backgrounds = 0;
    for (const Shape& s : f.frame().shapes())
      backgrounds += s.kind == ShapeKind::Rect && s.fill == sheet && s.rect == f.app->grid_rect;
    EXPECT_EQ(backgrounds, same ? 0u : 1u);
  }
}

}  // namespace
}  // namespace quorvel::ui::grid::grid_view_test
