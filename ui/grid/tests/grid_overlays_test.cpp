// The overlays over the cells and the grid's pop-up hosts, through the grid frame on the headless
// harness: the validation input message, notes, the link tip, trace arrows, the page break preview,
// the filter drop-down's table request, and when each pop-up opens and closes.
#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_overlays.hpp"

#include <gtest/gtest.h>


#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/grid/popup_bodies.hpp"
#include "ui/platform/harness.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::grid::grid_overlays_test {
namespace {

using core::CellRef;
using core::RangeRef;
using platform::Color;
using platform::InputEvent;
using platform::Shape;
using platform::ShapeKind;
using platform::Vec2;

// Shows the grid alone in a fixed 1000 by 640 panel on a blank workbook: a test changes the model
// or a UiApp field, asks for a frame and reads the shapes drawn. The harness window is 700 high,
// so a strip of 60 lies below the panel where the pointer is off the grid. shell captures this, so
// a Fixture must stay where it was built. h is declared last and so is destroyed before the shell
// and the app it draws.
struct Fixture {
  std::unique_ptr<UiApp> app;
  Rect panel{{0, 0}, {1000, 640}};
  platform::LambdaApp shell{[this](platform::Context& ctx) { show_grid(*app, ctx, panel); }};
  std::unique_ptr<platform::Harness> h;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    h = std::make_unique<platform::Harness>(shell, Vec2{1000, 700});
    platform::define_test_families(h->text());
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  // The reference points into the current workbook version. Both edit() and a command put another
  // version in its place, so fetch the sheet again after either.
  const model::Sheet& sheet() { return *book().model->sheets[book().model->active_sheet]; }
  // Changes the active sheet in a new workbook version (as a command would).
  template <typename F>
  void edit(F&& f) {
    // Workbook and sheet are both copied before f runs, so the old version keeps its content for
    // whoever still holds it. No command is involved, so the undo list does not grow; the filter
    // test counts undo steps and relies on that.
    auto wb = std::make_shared<model::Workbook>(*book().model);
    auto sh = std::make_shared<model::Sheet>(*wb->sheets[wb->active_sheet]);
    f(*sh);
    wb->sheets.set(wb->active_sheet, sh);
    book().model = wb;
  }
  // The list is returned by reference, so read it before asking for the next frame, or copy out
  // what is needed as texts() and connectors() do.
  const platform::ShapeList& frame(std::vector<InputEvent> events = {}) { return h->frame(std::move(events)).shapes; }
  // Needs at least one frame first, because frame_layout is dereferenced without a check. cell()
  // goes through it and has the same precondition; its row and column are zero-based, so cell(4,
  // 3) is D5.
  const GridLayout& layout() { return *grid_view_state(h->ctx()).frame_layout; }
  Rect cell(std::uint32_t r, std::uint32_t c) { return layout().cell_rect(r, c); }
};

// Keeps the order in which the shapes were drawn, which the message body test relies on. A text
// shape without a galley is skipped, since there is no text to read from it.
std::vector<std::string> texts(const platform::ShapeList& list) {
  std::vector<std::string> out;
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Text && s.galley) out.push_back(s.galley->text);
  return out;
}
// Matches the whole text of one shape, not a part of it: "Bob: Done" is found only if author and
// reply are drawn as a single text.
bool has_text(const platform::ShapeList& list, std::string_view t) {
  for (const std::string& s : texts(list))
    if (s == t) return true;
  return false;
}
// Gives the first match or null. The pointer leads into the list passed in, so it must be used
// before that list goes away.
const Shape* text_shape(const platform::ShapeList& list, std::string_view t) {
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Text && s.galley && s.galley->text == t) return &s;
  return nullptr;
}
InputEvent key(platform::Key k) { return InputEvent::key_event(k, true); }
InputEvent press(Vec2 p) { return InputEvent::button_event(p, platform::PointerButton::Primary, true); }
InputEvent release(Vec2 p) { return InputEvent::button_event(p, platform::PointerButton::Primary, false); }

model::Validation input_rule(RangeRef range, std::string title, std::string message, bool show = true) {
  model::Validation v;
  v.ranges = {range};
  v.input_title = std::move(title);
  v.input_message = std::move(message);
  v.show_input = show;
  return v;
}

TEST(GridOverlays, ValidationInputMessageOfTheFirstRuleOnly) {
  struct Case {
    const char* name;
    std::vector<model::Validation> rules;
    std::vector<const char*> shown, hidden;
  };
  // The active cell is never moved in this test, so the rules cover A1, where a blank book's
  // selection starts.
  const RangeRef a1{{0, 0}, {0, 0}};
  const std::vector<Case> cases = {
      {"title and message", {input_rule(a1, "Title", "Message")}, {"Title", "Message"}, {}},
      {"message alone", {input_rule(a1, "", "Only the message")}, {"Only the message"}, {}},
      {"input off", {input_rule(a1, "Title", "Message", false)}, {}, {"Title", "Message"}},
      // The first rule covering the cell decides, even when it shows nothing.
      {"empty first rule", {input_rule(a1, "", ""), input_rule(a1, "Later", "Rule")}, {}, {"Later", "Rule"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so no message or pop-up state carries over from the rules
    // before.
    Fixture f;
    f.edit([&](model::Sheet& s) { s.validations = c.rules; });
    f.frame();
    const platform::ShapeList& list = f.frame();
    for (const char* t : c.shown) EXPECT_TRUE(has_text(list, t)) << c.name << ": " << t;
    for (const char* t : c.hidden) EXPECT_FALSE(has_text(list, t)) << c.name << ": " << t;
  }
  // Placed 8 right of and 6 below the active cell; gone while the cell is edited.
  Fixture f;
  f.edit([&](model::Sheet& s) { s.validations = {input_rule(a1, "Title", "Message")}; });
  f.frame();
  const Shape* title = text_shape(f.frame(), "Title");
  ASSERT_TRUE(title);
  const Rect r = f.cell(0, 0);
  // The text sits inside a card, so its left edge is the card's offset of 8 plus the card's inner
  // margin. The two bounds accept a margin from 0 to just under 12; downwards only the least
  // distance of 6 is checked.
  EXPECT_GE(title->rect.min.x, r.min.x + 8);
  EXPECT_LT(title->rect.min.x, r.min.x + 20);
  EXPECT_GE(title->rect.min.y, r.max.y + 6);
  // An editor with default contents is enough: the message depends on whether an editor exists,
  // not on what is typed in it.
  f.app->cell_editor = CellEditor{};
  EXPECT_FALSE(has_text(f.frame(), "Title"));
}

model::Comment note(std::string author, std::string text, bool visible) {
  model::Comment c;
  c.author = std::move(author);
  c.text = std::move(text);
  c.visible = visible;
  return c;
}

// Shapes carry no name, so a connector is known by its grey and its width of 1. A change to that
// stroke in the drawing code makes this list empty and fails the tests that expect one line.
std::vector<Shape> connectors(const platform::ShapeList& list) {
  std::vector<Shape> out;
  for (const Shape& s : list.shapes())
    if (s.kind == ShapeKind::Line && s.stroke.color == Color::rgb(0x5A, 0x5A, 0x5A) && s.stroke.width == 1) out.push_back(s);
  return out;
}

TEST(GridOverlays, NotesShowWhenVisibleOrHoveredWithTheirConnector) {
  Fixture f;
  model::Comment with_replies = note("Ann", "Check this", true);
  with_replies.replies = {{"Bob", "Done"}, {"Cy", "Thanks"}};
  // B2 holds the visible note and D5 the hidden one, so a single frame shows both outcomes.
  f.edit([&](model::Sheet& s) {
    s.comments.insert_or_assign(CellRef{1, 1}, with_replies);
    s.comments.insert_or_assign(CellRef{4, 3}, note("Dee", "Hidden note", false));
  });
  f.frame();
  const platform::ShapeList& list = f.frame();
  // The note's own author and text are two separate texts, while each reply is one text with its
  // author in front.
  for (const char* t : {"Ann:", "Check this", "Bob: Done", "Cy: Thanks"}) EXPECT_TRUE(has_text(list, t)) << t;
  EXPECT_FALSE(has_text(list, "Hidden note"));
  const std::vector<Shape> lines = connectors(list);
  ASSERT_EQ(lines.size(), 1u);
  const Rect b2 = f.cell(1, 1);
  // The connector leaves the cell's top right corner and runs 10 right and 6 down, because y grows
  // downwards.
  EXPECT_EQ(lines[0].a, (Vec2{b2.max.x, b2.min.y}));
  EXPECT_EQ(lines[0].b, (Vec2{b2.max.x + 10, b2.min.y + 6}));
  // Two replies: two separator lines in the card.
  const theme::ThemeColors colors = theme::theme_colors(f.h->ctx());
  std::size_t separators = 0;
  // Adds 1 for each line in the theme's separator colour. The count holds only while nothing else
  // in the frame draws a line in that colour.
  for (const Shape& s : list.shapes()) separators += s.kind == ShapeKind::Line && s.stroke.color == colors.separator;
  EXPECT_EQ(separators, 2u);

  // The hidden note shows while the pointer is over its cell, but not during a gesture.
  f.app->hover_cell = CellRef{4, 3};
  EXPECT_TRUE(has_text(f.frame(), "Hidden note"));
  // The hovered cell is left as it was, so the gesture alone must hide the card.
  f.app->grid_drag = DragSelectCells{};
  EXPECT_FALSE(has_text(f.frame(), "Hidden note"));
}

TEST(GridOverlays, NoteUnderTheFrozenColumnsIsNotDrawn) {
  Fixture f;
  f.edit([&](model::Sheet& s) {
    s.freeze = std::pair<std::uint32_t, std::uint32_t>{0, 2};  // columns A:B frozen
    s.comments.insert_or_assign(CellRef{1, 0}, note("Ann", "In the frozen part", true));
    // Both notes are set visible, so only their place decides. With columns 64 wide, D spans 192
    // to 256; scrolled by 200 it lies at -8 to 56, inside the 0 to 128 that the frozen A:B cover.
    s.comments.insert_or_assign(CellRef{1, 3}, note("Bob", "Scrolled away", true));
  });
  *sheet_scroll_offset_mut(*f.app) = ScrollOffset{200, 0};  // D lies under A:B now
  f.frame();
  const platform::ShapeList& list = f.frame();
  EXPECT_TRUE(has_text(list, "In the frozen part"));
  EXPECT_FALSE(has_text(list, "Scrolled away"));
}

TEST(GridOverlays, RightToLeftMirrorsTheNoteAndItsConnector) {
  Fixture f;
  f.edit([&](model::Sheet& s) {
    s.right_to_left = true;
    s.comments.insert_or_assign(CellRef{1, 1}, note("Ann", "Mirrored", true));
  });
  f.frame();
  const platform::ShapeList& list = f.frame();
  const GridLayout& g = f.layout();
  // Mirroring maps x to axis - x. For an area from 0 to 980 the axis is 980, and an edge at 128
  // lands on 852. cell_rect() gives the unmirrored rectangle even on a right-to-left sheet, so the
  // expected values are mirrored here by hand.
  const float axis = g.area.min.x + g.area.max.x;
  const Rect b2 = f.cell(1, 1);
  const std::vector<Shape> lines = connectors(list);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].a.x, axis - b2.max.x);
  EXPECT_FLOAT_EQ(lines[0].b.x, axis - b2.max.x - 10);
  // The card hangs to the left of the connector's end, its text reading left to right.
  const Shape* text = text_shape(list, "Mirrored");
  ASSERT_TRUE(text);
  EXPECT_LT(text->rect.max.x, axis - b2.max.x - 10);
  EXPECT_EQ(text->angle, 0);
}

TEST(GridOverlays, LinkTipText) {
  // A link's own tip replaces the whole default text; the target and the click hint appear only
  // when there is none.
  EXPECT_EQ(link_tip_text("https://example.com", std::string("Open the site")), "Open the site");
  EXPECT_EQ(link_tip_text("https://example.com", std::nullopt),
            "https://example.com:\nClick once to follow. Click and hold to select this cell.");
  Fixture f;
  model::Hyperlink link;
  link.target = "https://example.com";
  f.edit([&](model::Sheet& s) { s.hyperlinks.insert_or_assign(CellRef{2, 2}, link); });
  f.frame();
  f.frame({InputEvent::moved(f.cell(2, 2).center())});  // the pointer pass notes the cell under it
  ASSERT_EQ(f.app->hover_cell, (CellRef{2, 2}));
  EXPECT_TRUE(has_text(f.frame(), link_tip_text(link.target, std::nullopt)));
  // A dialog or a message box over the grid hides it: the pointer is on them, not on the cell.
  f.app->dialog = DialogState{};
  EXPECT_FALSE(has_text(f.frame(), link_tip_text(link.target, std::nullopt)));
  f.app->dialog.reset();
  f.app->message_box = MessageBox{"Ombrisk", "Done."};
  EXPECT_FALSE(has_text(f.frame(), link_tip_text(link.target, std::nullopt)));
  // With the box gone the tip returns without a new pointer event. This shows that the hover was
  // not lost, so it was the dialog and the box that hid the tip above.
  f.app->message_box.reset();
  EXPECT_TRUE(has_text(f.frame(), link_tip_text(link.target, std::nullopt)));
  f.app->cell_editor = CellEditor{};
  EXPECT_FALSE(has_text(f.frame(), link_tip_text(link.target, std::nullopt)));
}

// The window's driver draws a frame for each event and then only while one is asked for: what it
// leaves on screen once idle is what a fresh frame draws. A note's card shows while the pointer rests
// on its cell; a link's tip goes with a key press, and when the pointer leaves the cells.
TEST(GridOverlays, CardsAndTipsFollowThePointerInTheIdleFrame) {
  Fixture f;
  model::Hyperlink link;
  link.target = "https://example.com";
  const std::string tip = link_tip_text(link.target, std::nullopt);
  f.edit([&](model::Sheet& s) {
    s.comments.insert_or_assign(CellRef{4, 3}, note("Dee", "Hidden note", false));
    s.hyperlinks.insert_or_assign(CellRef{2, 2}, link);
  });
  f.frame();
  f.frame();
  // Sends the events in one frame, then draws on while the scheduler has a frame due, and judges
  // only the last one. The cap of 40 keeps a view that asks for frames without end from hanging
  // the test. A note is looked for first, so a card left over beside a tip is reported as "note"
  // and fails the step.
  const auto idle = [&](std::vector<InputEvent> events) {
    std::vector<std::string> shown = texts(f.frame(std::move(events)));
    for (int i = 0; i < 40 && f.h->scheduler().due(); ++i) shown = texts(f.frame());
    return std::find(shown.begin(), shown.end(), "Hidden note") != shown.end() ? std::string("note")
           : std::find(shown.begin(), shown.end(), tip) != shown.end()          ? std::string("tip")
                                                                                 : std::string();
  };
  const Vec2 note_cell = f.cell(4, 3).center(), link_cell = f.cell(2, 2).center();
  // The steps share one fixture and build on each other, so their order matters: the key press
  // must find the tip showing, and the small move afterwards stays on the same cell to show that
  // movement alone brings it back. The last point, y 660, is below the panel's 640 but still
  // inside the window.
  const struct {
    const char* step;
    std::vector<InputEvent> events;
    const char* shown;
  } steps[] = {
      {"rest on the note's cell", {InputEvent::moved(note_cell)}, "note"},
      {"rest on the link's cell", {InputEvent::moved(link_cell)}, "tip"},
      {"a key", {key(platform::Key::ArrowRight), InputEvent::key_event(platform::Key::ArrowRight, false)}, ""},
      {"the pointer moves on the cell", {InputEvent::moved(link_cell + Vec2{2, 1})}, "tip"},
      {"the pointer leaves the cells", {InputEvent::moved({500, 660})}, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    EXPECT_EQ(idle(s.events), s.shown);
  }
}

TEST(GridOverlays, TraceArrowsPointFromPrecedentsAndToDependents) {
  Fixture f;
  f.book().active_cell = CellRef{5, 5};
  // Only the first two elements give arrows. An element without a sheet counts as on the active
  // sheet, and "SHEET1" matches Sheet1 because case is ignored here. The others name another
  // sheet, hold an unreadable cell or are no object at all, and must be passed over without an
  // error.
  f.app->trace_arrows = Json::array({Json{{"range", "A1:B2"}}, Json{{"cell", "H9"}, {"sheet", "SHEET1"}},
                                     Json{{"cell", "C3"}, {"sheet", "Other"}}, Json{{"cell", "not a cell"}}, Json(3)});
  f.frame();
  const platform::ShapeList& list = f.frame();
  const Color blue = Color::rgb(0x1F, 0x5F, 0xC9);
  // Sorts the arrow parts by shape kind, with the arrow blue as the only other mark. Each list
  // keeps the drawing order, so index 0 belongs to the range and index 1 to H9.
  std::vector<Shape> lines, dots, heads, boxes;
  for (const Shape& s : list.shapes()) {
    if (s.kind == ShapeKind::Line && s.stroke.color == blue) lines.push_back(s);
    if (s.kind == ShapeKind::Circle && s.fill == blue) dots.push_back(s);
    if (s.kind == ShapeKind::Polygon && s.fill == blue) heads.push_back(s);
    if (s.kind == ShapeKind::Rect && s.stroke.color == blue) boxes.push_back(s);
  }
  ASSERT_EQ(lines.size(), 2u);  // the other sheet's and the unreadable element are skipped
  EXPECT_EQ(dots.size(), 2u);
  EXPECT_EQ(heads.size(), 2u);
  ASSERT_EQ(boxes.size(), 1u);  // only the range has a box
  const Vec2 a = f.cell(5, 5).center();
  // The box runs from the top left of A1 to the bottom right of B2, so its centre, where the arrow
  // starts, is the corner the four cells share.
  const Rect range{f.cell(0, 0).min, f.cell(1, 1).max};
  EXPECT_EQ(boxes[0].rect, range);
  EXPECT_EQ(boxes[0].stroke.width, 1.5f);
  // Precedent: from the box's centre to the active cell; dependent: from the active cell out.
  EXPECT_EQ(lines[0].a, range.center());
  EXPECT_EQ(lines[0].b, a);
  EXPECT_EQ(lines[1].a, a);
  EXPECT_EQ(lines[1].b, f.cell(8, 7).center());
  EXPECT_EQ(dots[0].a, range.center());
  EXPECT_EQ(dots[0].radius, 3);
  // A copied polygon does not carry its corner points; they are looked up in the list it came
  // from, so that list must still be there.
  EXPECT_EQ(list.points(heads[0])[0], a);  // the tip at the end
}

// Two usable pages for Sheet1, one page of another sheet, and one whose page number is negative
// and which must be dropped.
Json pages_result() {
  return Json{{"pageList", Json::array({Json{{"sheet", "Sheet1"}, {"range", "A1:C10"}, {"page", 1}},
                                        Json{{"sheet", "Sheet1"}, {"range", "D1:F10"}, {"page", 2}},
                                        Json{{"sheet", "Sheet2"}, {"range", "A1:A2"}, {"page", 3}},
                                        Json{{"sheet", "Sheet1"}, {"range", "G1:G2"}, {"page", -1}}})}};
}

TEST(GridOverlays, PreviewPagesKeepOnlyThisSheetsWellFormedPages) {
  const std::vector<PreviewPage> pages = preview_pages(pages_result(), "Sheet1");
  ASSERT_EQ(pages.size(), 2u);
  // D1:F10 becomes zero-based on reading: D is column 3 and row 10 is row 9. The page number keeps
  // counting from 1.
  EXPECT_EQ(pages[1].first_col, 3u);
  EXPECT_EQ(pages[1].last_row, 9u);
  EXPECT_EQ(pages[1].page, 2u);
  // A result without a page list, or with something other than an array in its place, gives no
  // pages and does not throw.
  EXPECT_TRUE(preview_pages(Json::object(), "Sheet1").empty());
  EXPECT_TRUE(preview_pages(Json{{"pageList", "x"}}, "Sheet1").empty());
  EXPECT_TRUE(preview_pages(pages_result(), "sheet1").empty());  // the name is compared exactly
}

TEST(GridOverlays, PageBreakPreviewShadesOutsideThePagesAndAsksAgainAfterAChange) {
  // The engine's own preview: A1:F10 with a column break at D prints A1:C10 and D1:F10.
  Fixture f;
  f.edit([](model::Sheet& s) {
    s.view = model::SheetView::pageBreakPreview;
    for (std::uint32_t r = 0; r < 10; ++r)
      for (std::uint32_t c = 0; c < 6; ++c) model::set_cell_value(s, r, c, core::Value::number(r + c));
    // Breaks are zero-based and come before the column named: 3 puts D first on the second page.
    s.print.col_breaks = {3};
  });
  f.frame();
  const platform::ShapeList& list = f.frame();
  std::size_t shades = 0, dashed = 0;
  for (const Shape& s : list.shapes()) {
    // Counts by exact colour and, for the outlines, by the 6 and 3 dash pattern, so restyling the
    // preview means changing these values too.
    shades += s.kind == ShapeKind::Rect && s.fill == Color::rgba(0, 0, 0, 70);
    dashed += s.kind == ShapeKind::Path && s.dash.dash == 6 && s.dash.gap == 3 && s.stroke.width == 2 &&
              s.stroke.color == Color::rgb(0x2E, 0x6F, 0xD8);
  }
  EXPECT_EQ(shades, 2u);  // right of the pages and below them
  EXPECT_EQ(dashed, 2u);
  EXPECT_TRUE(has_text(list, "Page 1"));
  EXPECT_TRUE(has_text(list, "Page 2"));
  // A change of the page setup is a new version: the pages are asked for again.
  ASSERT_TRUE(run_ui_command(*f.app, "pageLayout.pageSetup", Json{{"colBreaks", Json::array()}}));
  // Without the break A1:F10 is one page, so a remaining "Page 2" would mean that pages of the
  // earlier version are still being drawn.
  f.frame();
  const platform::ShapeList& after = f.frame();
  EXPECT_TRUE(has_text(after, "Page 1"));
  EXPECT_FALSE(has_text(after, "Page 2"));
}

model::Table table_b2_d5() {
  model::Table t;
  t.id = 1;
  t.name = "Sales";
  t.range = RangeRef{{1, 1}, {4, 3}};
  return t;
}

TEST(GridPopups, FilterOnATableHeaderSendsOneRequestAndNeverWritesTheModel) {
  Fixture f;
  f.edit([](model::Sheet& s) { s.tables = {table_b2_d5()}; });
  f.frame();
  // Taken after edit(), so the difference counts only what the pop-up sends.
  const std::size_t steps = f.book().undo.size();
  // The request names the column before the row, the reverse of CellRef: 2, 1 is C2, on the header
  // row of the table B2:D5.
  f.app->filter_menu_request = FilterMenuRequest{2, 1, 400, 60};
  // The pop-up stays open over several frames, and a host that sent its command in each of them
  // would leave more than one undo step.
  for (int i = 0; i < 4; ++i) f.frame();
  // One engine command switched the filter on over the table: one undo step, labelled by it.
  ASSERT_EQ(f.book().undo.size(), steps + 1);
  EXPECT_EQ(f.book().undo.back().label, "Filter");
  ASSERT_TRUE(f.sheet().autofilter);
  EXPECT_EQ(f.sheet().autofilter->range, (RangeRef{{1, 1}, {4, 3}}));
  EXPECT_TRUE(f.app->filter_menu_request);  // still open
  EXPECT_TRUE(has_text(f.frame(), "Filter"));

  // Not on the header row, or with an autofilter already there: no request.
  f.app->filter_menu_request.reset();
  f.frame();
  f.edit([](model::Sheet& s) { s.autofilter.reset(); });
  const std::size_t later = f.book().undo.size();
  // C4 is inside the table but below its header row, so the filter must stay off.
  f.app->filter_menu_request = FilterMenuRequest{2, 3, 400, 60};
  f.frame();
  f.app->filter_menu_request.reset();
  f.frame();
  // The filter is put back by edit() and not by a command, so the count in later still holds for
  // the final check.
  f.edit([](model::Sheet& s) { s.autofilter = model::AutoFilter{RangeRef{{1, 1}, {4, 3}}, {}}; });
  f.app->filter_menu_request = FilterMenuRequest{2, 1, 400, 60};
  f.frame();
  EXPECT_EQ(f.book().undo.size(), later);
}

TEST(GridPopups, EscapeClosesEachPopUp) {
  struct Case {
    const char* name;
    void (*open)(UiApp&);
    bool (*is_open)(const UiApp&);
  };
  const std::vector<Case> cases = {
      {"filter", [](UiApp& a) { a.filter_menu_request = FilterMenuRequest{1, 0, 300, 40}; },
       [](const UiApp& a) { return a.filter_menu_request.has_value(); }},
      {"list", [](UiApp& a) { a.validation_list_request = ValidationListRequest{0, 0}; },
       [](const UiApp& a) { return a.validation_list_request.has_value(); }},
      {"header", [](UiApp& a) { a.header_menu_request = HeaderMenuRequest{HeaderMenuKind::Columns, 300, 30}; },
       [](const UiApp& a) { return a.header_menu_request.kind != HeaderMenuKind::None; }},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Only the list case needs this rule: a list request on a cell without one is cleared by the
    // host, and the check that it is open would fail.
    f.edit([](model::Sheet& s) {
      model::Validation v;
      v.ranges = {RangeRef{{0, 0}, {0, 0}}};
      v.kind = model::ValidationKind::List;
      s.validations = {v};
    });
    f.frame();
    c.open(*f.app);
    f.frame();
    f.frame();
    EXPECT_TRUE(c.is_open(*f.app)) << c.name;
    f.frame({key(platform::Key::Escape)});
    EXPECT_FALSE(c.is_open(*f.app)) << c.name;
  }
}

TEST(GridPopups, TheOpeningClickDoesNotCloseAPressOutsideLaterDoes) {
  Fixture f;
  f.frame();
  // The pointer step makes the request in the frame of the press; the host sees it as new.
  f.app->header_menu_request = HeaderMenuRequest{HeaderMenuKind::Columns, 300, 30};
  // The press is at y 10, above the menu's own point at y 30, so it counts as outside the menu. It
  // is let through only because the request is new in this frame.
  f.frame({press({305, 10})});
  f.frame({release({305, 10})});
  ASSERT_EQ(f.app->header_menu_request.kind, HeaderMenuKind::Columns);
  EXPECT_TRUE(has_text(f.frame(), "Cut"));
  // The request is no longer new by now, so a press outside closes the menu in the same frame.
  f.frame({press({900, 600})});
  EXPECT_EQ(f.app->header_menu_request.kind, HeaderMenuKind::None);
}

TEST(GridPopups, ValidationListWithoutARuleIsClearedAndTheContextMenuShowsNothing) {
  Fixture f;
  test_support::draw_every_view(*f.app);
  f.frame();
  f.app->validation_list_request = ValidationListRequest{3, 3};
  f.frame();
  EXPECT_FALSE(f.app->validation_list_request);
  // The context menu has no entries yet: nothing shows, and a later press elsewhere ends it.
  const std::size_t before = f.frame().size();
  f.app->context_menu_request = ContextMenuRequest{200, 200};
  EXPECT_EQ(f.frame().size(), before);
  EXPECT_TRUE(f.app->context_menu_request);
  f.frame({press({600, 400})});
  EXPECT_FALSE(f.app->context_menu_request);
}

TEST(GridPopups, ScrollStripBesideTheHeadersTakesTheHeaderColour) {
  Fixture f;
  const platform::ShapeList& list = f.frame();
  const GridLayout& g = f.layout();
  // The corner lies between the grid area's right edge and the panel's, from the top down to the
  // first row of cells. It is compared for exact equality, so the drawing code must use these same
  // edges without rounding.
  const Rect corner{{g.area.max.x, g.area.min.y}, {f.panel.max.x, g.cells.min.y}};
  const Color header = theme::theme_colors(f.h->ctx()).header_bg;
  bool filled = false;
  for (const Shape& s : list.shapes()) filled = filled || (s.kind == ShapeKind::Rect && s.rect == corner && s.fill == header);
  EXPECT_TRUE(filled);
}

// ---- The bodies ----

struct BodyHost {
  std::unique_ptr<UiApp> app;
  std::function<void(widgets::Area&)> body;
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("body"), Rect{{20, 20}, {600, 600}});
    body(area);
  }};
  platform::Harness h{shell, Vec2{800, 700}};
  BodyHost() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    platform::define_test_families(h.text());
  }
};

TEST(GridPopupBodies, ValidationListIsAtLeastAHundredWideAndEntersTheChoice) {
  // Cell width and expected button width: 40 is raised to the minimum of 100, while 150 is above
  // it and is kept.
  for (const auto& [cw, width] : std::vector<std::pair<float, float>>{{40, 100}, {150, 150}}) {
    // A plain copy, because a lambda cannot capture a structured binding before C++20.
    const float cell_width = cw;
    BodyHost b;
    bool done = false;
    const std::vector<std::string> items = {"Yes", "No", "Maybe"};
    b.body = [&](widgets::Area& a) {
      validation_list_body(a, items, Rect{{20, 0}, {20 + cell_width, 20}}, 6, 2, *b.app, done);
    };
    const platform::HarnessFrame fr = b.h.frame();
    std::vector<Rect> buttons;
    // Buttons are found through the accessibility nodes, which give the kind and rectangle
    // directly instead of having to be worked out from shapes.
    for (const platform::AccessNode& n : fr.accessibility)
      if (n.kind == "button") buttons.push_back(n.rect);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].width(), width);
    EXPECT_EQ(buttons[0].height(), 18);
    if (cell_width != 40) continue;
    // Choosing Yes on C7 enters it there and reports the list done.
    const Vec2 yes = buttons[0].center();
    // Press and release go in separate frames, as a real click would arrive; the move comes first
    // so that the pointer is already on the button.
    b.h.frame({InputEvent::moved(yes), press(yes)});
    b.h.frame({release(yes)});
    EXPECT_TRUE(done);
    const model::Sheet& s = *b.app->engine.active_book()->model->sheets[0];
    // The lookup gives null for a cell that was never written, so it is checked before the value
    // is read. Row 6, column 2 is C7, the same pair that was passed to the body.
    const model::Cell* c7 = model::get_cell(s.cells, 6, 2);
    ASSERT_TRUE(c7);
    ASSERT_TRUE(c7->value.is_text());
    EXPECT_EQ(c7->value.as_text(), "Yes");
  }
}

TEST(GridPopupBodies, InputMessageAndNoteCard) {
  BodyHost b;
  model::Validation rule = input_rule(RangeRef{}, "", "Enter a date");
  // rule is captured by reference, so the changes made below show in the next frame without
  // setting the body again.
  b.body = [&](widgets::Area& a) { validation_input_body(a, rule); };
  std::vector<std::string> shown = texts(b.h.frame().shapes);
  EXPECT_EQ(shown, std::vector<std::string>{"Enter a date"});
  rule.input_title = "Date";
  rule.input_message.clear();
  shown = texts(b.h.frame().shapes);
  ASSERT_EQ(shown.size(), 2u);  // the title and an empty line
  EXPECT_EQ(shown[0], "Date");
  EXPECT_EQ(shown[1], "");
}

}  // namespace
}  // namespace quorvel::ui::grid::grid_overlays_test
