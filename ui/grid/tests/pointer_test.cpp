// The grid's pointer pass on the headless harness, driven like a user: clicks, modifier clicks,
// double-clicks, header selection, the fill handle, resizing, moving columns and cells, freezing,
// links, checkboxes and the context menus. What it sent is read from the engine's action log and the
// model; the commands the engine does not have yet are stood in for by logging stand-ins.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "model/sheet_access.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/grid/grid_drags.hpp"
#include "ui/grid/grid_pointer.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::InputEvent;
using platform::Modifiers;
using platform::PointerButton;
using platform::Vec2;

// Commands the engine has not built yet: stand-ins that succeed and are logged.
void register_stand_ins() {
  // Every PointerFixture calls this, but call_once lets the registration run a single time per
  // process, so later fixtures find the command in place and never add the id twice.
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::string_view id : {"cell.toggleCheckbox"}) {
      // An id the engine already knows is left alone, so its own command runs and gets logged
      // instead of this one, which only returns null.
      if (engine::find_command(id)) continue;
      engine::register_further_command(engine::CommandSpec{
          std::nullopt, id, id, {}, "{}", engine::requires_open_workbook,
          [](engine::Engine&, const engine::Json&) { return engine::CommandResult(engine::Json(nullptr)); }, true, false, {},
          engine::IN_WORKBOOK});
    }
  });
}

Modifiers shift_mod() {
  Modifiers m;
  m.shift = true;
  return m;
}
Modifiers ctrl_mod() {
  // Both flags are set together, so a handler sees the modifier whichever of the two it reads.
  Modifiers m;
  m.ctrl = m.command = true;
  return m;
}

// Drives show_grid through whole frames and reads the outcome from the engine's log, the selection
// and the model. The shell and the clock both capture `this`, so a fixture has to stay at the
// address where it was built. The harness is declared last and is therefore destroyed first, while
// the shell and the app it draws still exist. Rows and columns passed to the helpers are
// zero-based: centre(1, 1) is the middle of B2.
struct PointerFixture {
  std::unique_ptr<UiApp> app;
  Rect panel{{0, 40}, {1000, 640}};
  platform::LambdaApp shell{[this](platform::Context& ctx) { show_grid(*app, ctx, panel); }};
  std::unique_ptr<platform::Harness> h;

  // The order matters: the commands are registered before an engine is used, the clock reads the
  // harness and so is set after it, and the closing frame() draws the grid once so that layout()
  // has something to return.
  PointerFixture() {
    register_stand_ins();
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    h = std::make_unique<platform::Harness>(shell, platform::Vec2{1000, 700});
    app->clock = [this] { return h->now_ms(); };
    frame();
  }
  // Each frame moves the harness clock on by `ms`, so the number of frames between two clicks
  // counts towards the double-click time.
  void frame(std::vector<InputEvent> events = {}, double ms = 16) { h->frame(std::move(events), ms); }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  const model::Sheet& sheet() { return *book().model->sheets[book().model->active_sheet]; }
  // This is the layout of the last frame drawn. After a change to the model or the panel, call
  // frame() before taking coordinates from it, or the pointer goes to where things used to be.
  const GridLayout& layout() { return *grid_view_state(h->ctx()).frame_layout; }
  Vec2 centre(std::uint32_t r, std::uint32_t c) {
    const Rect R = layout().cell_rect(r, c);
    return {(R.min.x + R.max.x) / 2, (R.min.y + R.max.y) / 2};
  }
  // The bottom-right corner, which is where the fill handle sits when this cell is the last one of
  // the selection.
  Vec2 corner(std::uint32_t r, std::uint32_t c) { return layout().cell_rect(r, c).max; }
  // column_x is already a screen position while column_width is in unscaled units, hence the
  // factor `scale` on the width alone. `dx` is added in screen units, to aim left or right of the
  // middle.
  Vec2 col_header(std::uint32_t c, float dx = 0) {
    const GridLayout& g = layout();
    return {g.column_x(c) + float(g.column_width(c)) * g.scale / 2 + dx, g.cells.min.y - g.col_header_height / 2};
  }
  Vec2 row_header(std::uint32_t r) {
    const GridLayout& g = layout();
    return {g.cells.min.x - g.row_header_width / 2, g.row_y(r) + float(g.row_height(r)) * g.scale / 2};
  }

  // A click: press and release in two frames, then a frame that ends the gesture.
  void click(Vec2 p, Modifiers m = {}, bool settle = true) {
    frame({InputEvent::moved(p), InputEvent::button_event(p, PointerButton::Primary, true, m)});
    frame({InputEvent::button_event(p, PointerButton::Primary, false, m)});
    // The extra event carries no pointer action; it just makes one more frame run. Tests that time
    // a double-click or look at the state right after the release pass settle = false.
    if (settle) frame({InputEvent::key_event(platform::Key::Unknown, false)});
  }
  void right_click(Vec2 p) {
    frame({InputEvent::moved(p), InputEvent::button_event(p, PointerButton::Secondary, true)});
    frame({InputEvent::button_event(p, PointerButton::Secondary, false)});
  }
  // A drag through the points: press at the first, one frame at each further point, release at the last.
  void drag(std::vector<Vec2> points, Modifiers release_mods = {}) {
    // `points` must hold at least one point. The press carries no modifiers and `release_mods`
    // goes on the release alone, so a test that passes them shows what is decided when the button
    // comes up.
    frame({InputEvent::moved(points.front()), InputEvent::button_event(points.front(), PointerButton::Primary, true)});
    for (std::size_t i = 1; i < points.size(); ++i) frame({InputEvent::moved(points[i])});
    frame({InputEvent::button_event(points.back(), PointerButton::Primary, false, release_mods)});
    frame({InputEvent::key_event(platform::Key::Unknown, false)});
  }
  void run(std::string_view id, engine::Json params) {
    // ASSERT_TRUE leaves only this helper when it fails: the test is marked as failed but carries
    // on with its next line.
    ASSERT_TRUE(engine::run_command_for_ui(app->engine, id, std::move(params))) << id;
  }
  void select(std::string_view range, std::string_view active) {
    // This goes through the engine and lands in the action log, so tests take logged() after
    // selecting when they count the commands of a later gesture.
    run("selection.set", {{"range", std::string(range)}, {"active", std::string(active)}});
  }
  std::string selection_text() {
    std::string s;
    for (const core::RangeRef& r : book().selection) s += (s.empty() ? "" : ",") + core::range_ref_to_a1(r);
    return s;
  }
  std::string active() { return core::cell_ref_to_a1(book().active_cell); }
  // Changes the model in place of a command the engine does not have.
  template <typename F>
  void edit_sheet(F f) {
    // The model is replaced as a whole: a copy is edited and then swapped in, so whoever still
    // holds the old pointer keeps an unchanged workbook. No command runs, so nothing is logged,
    // and the layout knows of the change only after the next frame.
    auto wb = std::make_shared<model::Workbook>(*book().model);
    f(*wb, *model::sheet_mut(*wb, std::size_t(wb->active_sheet)));
    book().model = wb;
  }
  std::size_t logged() const { return app->engine.action_log.size(); }
  // The log entries of one command since `from`.
  std::vector<engine::Json> sent(std::string_view id, std::size_t from = 0) const {
    // `from` is an index into the log, normally an earlier logged(), so that entries made by the
    // test's own setup stay out of the result.
    std::vector<engine::Json> out;
    const auto& log = app->engine.action_log;
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].command == id) out.push_back(log[i].params);
    return out;
  }
  std::string value(std::string_view a1) {
    const auto cell = core::parse_cell_ref(a1);
    // An empty cell gives "" without asking the engine. For others the displayed text comes from
    // cell.get, and "?" shows up if its reply holds no "text".
    const core::Value v = model::value_at(sheet(), cell->row, cell->col);
    return v.is_empty() ? "" : engine::run_command_for_ui(app->engine, "cell.get", {{"cell", std::string(a1)}})
                                   .value().value("text", std::string("?"));
  }
};

// ---- Hit zones ----

TEST(GridPointer, HitZones) {
  PointerFixture f;
  const GridLayout& g = f.layout();
  // The selection is handed to grid_hit as an argument, so the range tested here need not be
  // selected in the book.
  const core::RangeRef b2c3{{1, 1}, {2, 2}};
  const Rect r{g.cell_rect(1, 1).min, g.cell_rect(2, 2).max};
  const Rect C = g.cells;
  // `flag` is a pointer to a member of GridHit, which lets one table check a different bool in
  // each row.
  struct Case {
    const char* name;
    Vec2 p;
    bool GridHit::*flag;
    bool expected;
  };
  const float hc = g.col_header_height, wr = g.row_header_width;
  const float col_c_right = g.column_x(2) + float(g.column_width(2)) * g.scale;
  const float row_5_bottom = g.row_y(4) + float(g.row_height(4)) * g.scale;
  // Most zones are probed on both sides of their limit. The selection border is uneven: it reaches
  // 3 outwards but 2 inwards, so 3 inside already misses. The freeze columns handle covers the top
  // 0.4 of the header's height, and one unit lower is no longer part of it.
  const Case cases[] = {
      {"handle at the corner", r.max, &GridHit::fill_handle, true},
      {"handle 4.5 off", {r.max.x + 4.5f, r.max.y - 4.5f}, &GridHit::fill_handle, true},
      {"handle 5 off", {r.max.x + 5, r.max.y}, &GridHit::fill_handle, false},
      {"border 3 outside", {r.min.x - 3, (r.min.y + r.max.y) / 2}, &GridHit::selection_border, true},
      {"border 2 inside", {r.min.x + 2, (r.min.y + r.max.y) / 2}, &GridHit::selection_border, true},
      {"border 3 inside", {r.min.x + 3, (r.min.y + r.max.y) / 2}, &GridHit::selection_border, false},
      {"border 4 outside", {r.min.x - 4, (r.min.y + r.max.y) / 2}, &GridHit::selection_border, false},
      {"freeze columns handle", {C.min.x + 2, C.min.y - hc + 0.4f * hc}, &GridHit::freeze_cols, true},
      {"below the handle's 0.4", {C.min.x + 2, C.min.y - hc + 0.4f * hc + 1}, &GridHit::freeze_cols, false},
      {"freeze rows handle", {C.min.x - wr + 1, C.min.y + 3}, &GridHit::freeze_rows, true},
      {"freeze rows 4 off", {C.min.x - wr + 1, C.min.y + 4}, &GridHit::freeze_rows, false},
      {"column header", {col_c_right - 10, C.min.y - 5}, &GridHit::col_header, true},
      {"row header", {C.min.x - 5, row_5_bottom - 5}, &GridHit::row_header, true},
      {"corner", {C.min.x - 5, C.min.y - 5}, &GridHit::corner, true},
      {"cells", {C.min.x, C.min.y}, &GridHit::in_cells, true},
  };
  // Only the named flag is compared; a point may set others as well without failing its row.
  for (const Case& c : cases) EXPECT_EQ(grid_hit(g, b2c3, c.p).*c.flag, c.expected) << c.name;
  // Column borders within 4 of an edge, row borders within 3, only on their headers.
  EXPECT_EQ(grid_hit(g, b2c3, {col_c_right + 4, C.min.y - 5}).col_border->first, 2u);
  // The border zone ends between 4 and 5 past the edge. At 4 the hit above still names column 2,
  // which is C, although the point already lies over D's header.
  EXPECT_FALSE(grid_hit(g, b2c3, {col_c_right + 5, C.min.y - 5}).col_border);
  EXPECT_FALSE(grid_hit(g, b2c3, {col_c_right, C.min.y + 5}).col_border);  // in cells
  // Rows have the tighter limit: 3 from the edge still finds row index 4 (row 5), and 4 from it
  // finds none.
  EXPECT_EQ(grid_hit(g, b2c3, {C.min.x - 5, row_5_bottom - 3}).row_border->first, 4u);
  EXPECT_FALSE(grid_hit(g, b2c3, {C.min.x - 5, row_5_bottom - 4}).row_border);
  EXPECT_FALSE(grid_hit(g, b2c3, {C.min.x + 5, row_5_bottom}).row_border);
}

TEST(GridPointer, FillHandleCountsOnlyInThePaneOfTheLastCell) {
  PointerFixture f;
  // The pair holds rows first, then columns, so {2, 0} freezes rows 1 and 2 and no column. The
  // bottom edge of B2 is then the frozen edge itself.
  f.edit_sheet([](model::Workbook&, model::Sheet& s) { s.freeze = std::pair<std::uint32_t, std::uint32_t>{2, 0}; });
  f.frame();
  const GridLayout& g = f.layout();
  const core::RangeRef b2{{1, 1}, {1, 1}};  // its last cell lies in the frozen rows
  const Vec2 c = g.cell_rect(1, 1).max;
  EXPECT_TRUE(grid_hit(g, b2, {c.x, c.y - 1}).fill_handle);
  // One unit is well within the handle's usual reach of 4.5, so it is the change of pane that
  // makes this miss, not the distance.
  EXPECT_FALSE(grid_hit(g, b2, {c.x, c.y + 1}).fill_handle);  // just below the frozen edge
}

// ---- Clicks ----

TEST(GridPointer, ShiftClickSpansFromTheAnchorAndKeepsIt) {
  PointerFixture f;
  f.click(f.centre(1, 1));
  EXPECT_EQ(f.selection_text(), "B2");
  // No settling frame here, so that no event without Shift comes between this click and the next
  // Shift-click.
  f.click(f.centre(4, 3), shift_mod(), false);
  EXPECT_EQ(f.selection_text(), "B2:D5");
  EXPECT_EQ(f.active(), "B2");
  EXPECT_EQ(f.book().anchor_cell, (core::CellRef{1, 1}));
  const auto sent = f.sent("selection.set");
  EXPECT_EQ(sent.back(), (engine::Json{{"range", "B2:D5"}, {"active", "B2"}}));
  // Shift still held: the next Shift-click spans from the same anchor.
  f.click(f.centre(2, 2), shift_mod());
  // The range shrinks from B2:D5 to B2:C3: it is spanned anew from the anchor B2 and not joined to
  // the earlier selection.
  EXPECT_EQ(f.selection_text(), "B2:C3");
  EXPECT_EQ(f.active(), "B2");
}

TEST(GridPointer, CtrlClickAddsAndRemovesRanges) {
  PointerFixture f;
  f.select("B2:C3,E5", "E5");
  const std::size_t from = f.logged();
  // E5 is a range of its own in the selection, so Ctrl-clicking it takes it out. B2:C3 is left,
  // and the command names no active cell for it.
  f.click(f.centre(4, 4), ctrl_mod());
  EXPECT_EQ(f.selection_text(), "B2:C3");
  const auto sent = f.sent("selection.set", from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (engine::Json{{"range", "B2:C3"}}));  // no active cell
  f.click(f.centre(6, 6), ctrl_mod());
  EXPECT_EQ(f.selection_text(), "B2:C3,G7");
  EXPECT_EQ(f.active(), "G7");
  f.select("G7", "G7");
  // Removing G7 here would leave an empty selection, so the click keeps it.
  f.click(f.centre(6, 6), ctrl_mod());  // the only range stays
  EXPECT_EQ(f.selection_text(), "G7");
}

TEST(GridPointer, TwoClicksUnder450MsOnOneCellOpenTheEditor) {
  struct Case {
    double gap_ms;
    bool shift, other_cell, opens;
  };
  // The limit is strict: 449 ms opens the editor and 450 ms does not. Inside the time, Shift on
  // the second click or a different cell also prevents it.
  for (const Case c : {Case{449, false, false, true}, Case{450, false, false, false}, Case{300, true, false, false},
                       Case{300, false, true, false}}) {
    // A fresh fixture for each case keeps an earlier case's click from counting as the first of a
    // pair.
    PointerFixture f;
    const Vec2 p = f.centre(3, 2);
    f.click(p, {}, false);  // the click lands in the release frame
    const double first = f.h->now_ms();
    const Vec2 q = c.other_cell ? f.centre(3, 3) : p;
    // The second click adds two frames of 16 ms before its release. For a gap of 449 the clock is
    // moved by 417, and 417 + 16 + 16 = 449 between the two releases.
    f.h->advance(c.gap_ms - 2 * 16);
    f.click(q, c.shift ? shift_mod() : Modifiers{}, false);
    EXPECT_DOUBLE_EQ(f.h->now_ms() - first, c.gap_ms);
    EXPECT_EQ(f.app->cell_editor.has_value(), c.opens) << c.gap_ms << " " << c.shift << " " << c.other_cell;
  }
}

TEST(GridPointer, CheckboxTogglesOnAClickNotOnADragStart) {
  PointerFixture f;
  f.edit_sheet([](model::Workbook& wb, model::Sheet& s) {
    model::Style st = model::default_style();
    st.set_num_fmt("checkbox");
    // The cell refers to its style by id, so the style is interned in the workbook's table first
    // and the returned id is put into the cell.
    const std::uint32_t id = model::intern_style(wb.styles.mut(), st);
    model::set_cell(s, 2, 1, model::Cell{core::Value::boolean(false), nullptr, id});
  });
  f.click(f.centre(2, 1));
  EXPECT_EQ(f.sent("cell.toggleCheckbox"), (std::vector<engine::Json>{{{"cell", "B3"}}}));
  EXPECT_TRUE(active_cell_is_checkbox(f.sheet(), *f.app));
  // The press is on the same checkbox cell, but the pointer moves on to B7 before the release. The
  // count below stays at 1, so the toggle can't be sent on the press.
  f.drag({f.centre(2, 1), f.centre(5, 1), f.centre(6, 1)});
  EXPECT_EQ(f.sent("cell.toggleCheckbox").size(), 1u);
  EXPECT_EQ(f.selection_text(), "B3:B7");
}

TEST(GridPointer, LinksOpenFromTheLeftFourFifthsWithoutCtrl) {
  PointerFixture f;
  test_support::draw_every_view(*f.app);
  f.edit_sheet([](model::Workbook&, model::Sheet& s) {
    // Three kinds of target: a scheme that is refused with a message, a place in this workbook,
    // and a web address that needs the user's consent.
    s.hyperlinks.insert_or_assign(core::CellRef{1, 1}, model::Hyperlink{"javascript:alert(1)", std::nullopt, true});
    s.hyperlinks.insert_or_assign(core::CellRef{3, 1}, model::Hyperlink{"#D9", std::nullopt, false});
    s.hyperlinks.insert_or_assign(core::CellRef{5, 1}, model::Hyperlink{"https://example.com/", std::nullopt, true});
  });
  const Rect b2 = f.layout().cell_rect(1, 1);
  // 0.85 of the width lies past the 0.8 where the link part ends, so this click is an ordinary
  // selection.
  f.click({b2.min.x + 0.85f * b2.width(), b2.min.y + 5});  // the right fifth: selects only
  EXPECT_FALSE(f.app->message_box);
  EXPECT_EQ(f.selection_text(), "B2");
  f.frame({}, 500);  // each click on its own, not a double-click
  f.click({b2.min.x + 5, b2.min.y + 5}, ctrl_mod());
  EXPECT_FALSE(f.app->message_box);
  f.frame({}, 500);
  f.click({b2.min.x + 5, b2.min.y + 5});
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Hyperlink");
  EXPECT_EQ(f.app->message_box->text,
            "Links of type \"javascript:\" aren't opened. Only http, https and mailto links are allowed.");
  // Cleared by hand, so the message does not stay up during the clicks that follow.
  f.app->message_box.reset();
  // The middle of a cell is at half its width, inside the left four fifths, so centre() is enough
  // to hit a link.
  f.click(f.centre(3, 1));  // a place in the workbook: Go To
  EXPECT_EQ(f.active(), "D9");
  EXPECT_TRUE(f.app->reveal_active_cell || f.book().active_cell == (core::CellRef{8, 3}));
  f.click(f.centre(5, 1));  // an address: the user is asked first
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "openLink");
  EXPECT_EQ(opening_args(*f.app->dialog).value("url", ""), "https://example.com/");
}

// ---- Headers ----

TEST(GridPointer, HeaderClicksAndDragsSelectWholeLines) {
  PointerFixture f;
  f.click(f.col_header(2));
  EXPECT_EQ(f.selection_text(), "C:C");
  EXPECT_EQ(f.active(), "C1");
  f.click(f.col_header(4), shift_mod());
  EXPECT_EQ(f.selection_text(), "C:E");
  f.select("D4", "D4");
  // The press on row 3 fixes the start and the active cell A3; the pointer then reaches row index
  // 6, giving 3:7.
  f.drag({f.row_header(2), f.row_header(4), f.row_header(6)});
  EXPECT_EQ(f.selection_text(), "3:7");
  EXPECT_EQ(f.active(), "A3");
  // Above the cells the drag keeps extending up to row 1.
  f.drag({f.row_header(4), f.row_header(2), {f.row_header(0).x, f.layout().cells.min.y - 30}});
  EXPECT_EQ(f.selection_text(), "1:5");
  const GridLayout& g = f.layout();
  // A click on the corner sends the whole sheet as a range of rows, 1 to 1048576, rather than as
  // columns.
  f.click({g.cells.min.x - 5, g.cells.min.y - 5});
  EXPECT_EQ(f.sent("selection.set").back(), (engine::Json{{"range", "1:1048576"}}));
}

// ---- Fill handle ----

TEST(GridDrags, FillTargetFollowsTheLongerAxis) {
  // The source covers row indexes 1 to 2 in column 1. For {4, 3} the pointer is 2 rows below and 2
  // columns to the right; the tie goes to the rows, giving B2:B5. For {1, 3} only the columns are
  // left behind, giving B2:D3. A cell inside the source gives back the source.
  const core::RangeRef b2b3{{1, 1}, {2, 1}};
  struct Case {
    std::uint32_t row, col;
    const char* target;
  };
  for (const Case c : {Case{1, 3, "B2:D3"}, Case{8, 1, "B2:B9"}, Case{4, 3, "B2:B5"}, Case{2, 1, "B2:B3"},
                       Case{0, 1, "B1:B3"}, Case{2, 0, "A2:B3"}, Case{1, 1, "B2:B3"}})
    EXPECT_EQ(core::range_ref_to_a1(fill_target(b2b3, c.row, c.col)), c.target) << c.row << "," << c.col;
}

TEST(GridDrags, DraggingTheFillHandleFillsTheSeries) {
  PointerFixture f;
  f.run("cell.set", {{"cell", "B2"}, {"input", "1"}});
  f.run("cell.set", {{"cell", "B3"}, {"input", "2"}});
  f.select("B2:B3", "B2");
  // The selection was changed by a command, so a frame is run before the press to bring the grid
  // up to date with B2:B3.
  f.frame();
  const std::size_t from = f.logged();
  f.drag({f.corner(2, 1), f.centre(5, 1), f.centre(8, 1)});
  const auto sent = f.sent("edit.autoFill", from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (engine::Json{{"source", "B2:B3"}, {"target", "B2:B9"}, {"mode", "series"}}));
  // B2 = 1 and B3 = 2 continue in steps of 1, so row r holds r - 1: B4 is 3 and B9 is 8.
  for (int r = 4; r <= 9; ++r) EXPECT_EQ(f.value("B" + std::to_string(r)), std::to_string(r - 1)) << r;
  EXPECT_FALSE(f.app->message_box);
}

// The release of a fill drag, the pointer still: a frame follows at once and shows the values, the
// preview gone.
TEST(GridDrags, AFillDragsReleaseIsDrawnWithThePointerStill) {
  PointerFixture f;
  f.run("cell.set", {{"cell", "B2"}, {"input", "1"}});
  f.run("cell.set", {{"cell", "B3"}, {"input", "2"}});
  f.select("B2:B3", "B2");
  f.frame();
  // The gesture is spelled out instead of using drag(), whose closing frame would run whether or
  // not the grid had asked for one.
  f.frame({InputEvent::moved(f.corner(2, 1)), InputEvent::button_event(f.corner(2, 1), PointerButton::Primary, true)});
  f.frame({InputEvent::moved(f.centre(5, 1))});
  f.frame({InputEvent::moved(f.centre(9, 1))});
  f.frame({InputEvent::button_event(f.centre(9, 1), PointerButton::Primary, false)});
  // This has to be checked before the next frame(), which draws regardless of what the scheduler
  // says.
  EXPECT_TRUE(f.h->scheduler().due()) << "the frame after the release is asked for";
  f.frame();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.app->grid_drag));
  EXPECT_EQ(f.value("B10"), "9");
}

TEST(GridDrags, FillModesAndAReleaseOnTheSource) {
  PointerFixture f;
  f.run("cell.set", {{"cell", "B2"}, {"input", "1"}});
  f.select("B2", "B2");
  f.frame();
  std::size_t from = f.logged();
  // The pointer leaves the source and returns, so the target equals the source again and there is
  // nothing to fill.
  f.drag({f.corner(1, 1), f.centre(4, 1), f.centre(1, 1)});  // back onto the source
  EXPECT_TRUE(f.sent("edit.autoFill", from).empty());
  f.frame();
  from = f.logged();
  // Ctrl is down only at the release, and that alone turns the fill into "alternate".
  f.drag({f.corner(1, 1), f.centre(3, 1), f.centre(3, 1)}, ctrl_mod());
  const auto sent = f.sent("edit.autoFill", from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("mode", ""), "alternate");
}

TEST(GridDrags, FillHandleDoubleClickFillsDownToTheNeighbourData) {
  PointerFixture f;
  for (int r = 1; r <= 20; ++r) f.run("cell.set", {{"cell", "B" + std::to_string(r)}, {"input", std::to_string(r)}});
  f.run("cell.set", {{"cell", "C1"}, {"input", "x"}});
  f.select("C1", "C1");
  f.frame();
  // The result is the zero-based index of the last row to fill: B has data down to row 20, so 19.
  // With no data in the neighbouring columns the range's own last row comes back, as for E1 with
  // 0.
  EXPECT_EQ(fill_down_end(f.sheet(), core::RangeRef{{0, 2}, {0, 2}}), 19u);
  EXPECT_EQ(fill_down_end(f.sheet(), core::RangeRef{{0, 0}, {0, 0}}), 19u);  // column A looks at B
  EXPECT_EQ(fill_down_end(f.sheet(), core::RangeRef{{0, 4}, {0, 4}}), 0u);   // nothing beside E
  const std::size_t from = f.logged();
  const Vec2 handle = f.corner(0, 2);
  // The releases of these two clicks are 32 ms apart, well inside the double-click time.
  f.click(handle, {}, false);
  f.click(handle, {}, false);
  const auto sent = f.sent("edit.autoFill", from);
  ASSERT_EQ(sent.size(), 1u);
  // Unlike a drag of the handle, the double-click sends no "mode".
  EXPECT_EQ(sent[0], (engine::Json{{"source", "C1"}, {"target", "C1:C20"}}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.app->grid_drag));
}

// ---- Resizing ----

TEST(GridDrags, ResizeToastTexts) {
  // Width is not simply proportional to pixels: at the rate of the 64-pixel case, 6 pixels would
  // read 0.79, not 0.50. Heights below follow 20 × 0.75 = 15.00.
  EXPECT_EQ(column_width_toast(64), "Width: 8.43 (64 pixels)");
  EXPECT_EQ(column_width_toast(6), "Width: 0.50 (6 pixels)");
  EXPECT_EQ(column_width_toast(0), "Width: 0.00 (0 pixels)");
  EXPECT_EQ(row_height_toast(20), "Height: 15.00 (20 pixels)");
}

TEST(GridDrags, ColumnResizeSendsWidthsAndShowsTheToast) {
  PointerFixture f;
  const GridLayout& g = f.layout();
  const float edge = g.column_x(2) + float(g.column_width(2)) * g.scale;
  const float y = g.cells.min.y - 5;
  const std::size_t from = f.logged();
  // The last point is 58 unscaled pixels left of the edge, and 64 - 58 = 6. The detour to +20
  // first shows that the width follows the pointer's final position, not the largest one.
  f.drag({{edge, y}, {edge + 20, y}, {edge - (64 - 6) * g.scale, y}});
  auto sent = f.sent("home.columnWidth", from);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), (engine::Json{{"cols", "C:C"}, {"width", 6}}));
  ASSERT_TRUE(f.app->toast);
  EXPECT_EQ(f.app->toast->text, "Width: 0.50 (6 pixels)");
  // B:D selected: every whole-column range holding the column; narrower than 0 gives 0.
  f.select("B:D", "B1");
  f.frame();
  // The edge is measured again because column C is now 6 pixels wide and its border has moved.
  const float edge2 = f.layout().column_x(2) + float(f.layout().column_width(2)) * f.layout().scale;
  const std::size_t from2 = f.logged();
  // 400 to the left is far past the column's own left side, so the computed width would be
  // negative and is held at 0.
  f.drag({{edge2, y}, {edge2 - 30, y}, {edge2 - 400, y}});
  sent = f.sent("home.columnWidth", from2);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), (engine::Json{{"cols", "B:D"}, {"width", 0}}));
}

TEST(GridDrags, RowResizeToast) {
  PointerFixture f;
  const GridLayout& g = f.layout();
  const float edge = g.row_y(4) + float(g.row_height(4)) * g.scale;
  const float x = g.cells.min.x - 5;
  // The pointer returns to the starting edge. The last command still has to restate the height of
  // 20, since an earlier frame may have sent a larger one.
  f.drag({{x, edge}, {x, edge + 12}, {x, edge}});
  const auto sent = f.sent("home.rowHeight");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), (engine::Json{{"rows", "5:5"}, {"height", 20}}));
  EXPECT_EQ(f.app->toast->text, "Height: 15.00 (20 pixels)");
}

TEST(GridDrags, EachResizeGestureIsOneUndoStep) {
  PointerFixture f;
  const float y = f.layout().cells.min.y - 5;
  // Measured on each call, because every drag moves the border that the next one has to grab.
  const auto edge = [&] { return f.layout().column_x(2) + float(f.layout().column_width(2)) * f.layout().scale; };
  const std::size_t before = f.book().undo.size();
  float e = edge();
  f.drag({{e, y}, {e + 10, y}, {e + 20, y}, {e + 30, y}});
  ASSERT_EQ(f.book().undo.size(), before + 1);
  e = edge();
  f.drag({{e, y}, {e + 10, y}, {e + 20, y}});
  // The second drag of the same column leaves its own step beside the first.
  ASSERT_EQ(f.book().undo.size(), before + 2);
  // Both steps carry the same label, so the label alone can't be what decides whether two steps
  // are merged.
  EXPECT_EQ(f.book().undo.back().label, f.book().undo[f.book().undo.size() - 2].label);
  f.run("edit.undo", engine::Json::object());
  // Read before the next frame, so it is still the width drawn with both drags; it only appears in
  // the failure message.
  const double after_first = f.layout().column_width(2);
  f.frame();
  // Undo takes back the second drag only. The first moved the border by 30 on screen, which is 30
  // / scale in unscaled pixels; the tolerance of 1 allows for rounding to whole pixels.
  EXPECT_NEAR(f.layout().column_width(2), 64 + 30 / f.layout().scale, 1.0) << after_first;
}

TEST(GridDrags, MergeTouchesOnlyTheGesturesOwnSteps) {
  PointerFixture f;
  engine::OpenWorkbook& b = f.book();
  const auto push = [&](const char* label) {
    // Does by hand what a recorded command leaves behind: a step on the stack and a new history
    // version.
    b.undo.push_back(engine::UndoStep{label, {}, {}, {}, b.model});
    ++b.history_version;
  };
  push("Column Width");  // an earlier gesture's step
  // Marks the start of the gesture. From here the stack goes 1, then 2 with the gesture's first
  // step, which has no partner of its own and stays; the next push makes 3 and the merge brings it
  // back to 2.
  begin_gesture_undo(*f.app);
  push("Column Width");
  merge_repeated_undo_step(*f.app);
  EXPECT_EQ(b.undo.size(), 2u);
  push("Column Width");
  merge_repeated_undo_step(*f.app);
  EXPECT_EQ(b.undo.size(), 2u);
  merge_repeated_undo_step(*f.app);  // a frame whose command recorded nothing
  EXPECT_EQ(b.undo.size(), 2u);
}

TEST(GridDrags, BorderDoubleClickAutofits) {
  PointerFixture f;
  const GridLayout& g = f.layout();
  const Vec2 col_edge{g.column_x(2) + float(g.column_width(2)) * g.scale, g.cells.min.y - 5};
  // A:B does not contain C, so a double-click on C's border concerns C alone.
  f.select("A:B", "A1");
  std::size_t from = f.logged();
  f.click(col_edge, {}, false);
  f.click(col_edge, {}, false);
  EXPECT_EQ(f.sent("home.autofitColumnWidth", from), (std::vector<engine::Json>{{{"cols", "C:C"}}}));
  f.select("3:8", "A3");
  f.frame({}, 500);  // past the toolkit's double-click time
  const Vec2 row_edge{g.cells.min.x - 5, f.layout().row_y(4) + float(f.layout().row_height(4)) * f.layout().scale};
  from = f.logged();
  f.click(row_edge, {}, false);
  f.click(row_edge, {}, false);
  const auto rows = f.sent("home.autofitRowHeight", from);
  ASSERT_EQ(rows.size(), 1u);
  // Row 5 lies inside the selected 3:8, and here the command is sent with empty parameters, naming
  // no rows.
  EXPECT_TRUE(rows[0].empty());
}

// ---- Moving columns and cells, freezing ----

TEST(GridDrags, ColumnBlockDropRule) {
  // The drop side is chosen by the half of the header under the pointer. Left of H's centre means
  // before index 7, so C:E moves. Right of E's centre means before index 5, which is where the
  // block already ends, so nothing is sent; the same goes for a drop inside the block on D.
  struct Case {
    std::uint32_t col;
    float dx;  // from the column's centre
    bool sends;
  };
  for (const Case c : {Case{7, -10, true}, Case{4, 10, false}, Case{3, 0, false}}) {
    PointerFixture f;
    f.select("C:E", "C1");
    f.frame();
    const std::size_t from = f.logged();
    // The press is on D, inside the selected columns C:E, so it picks up the block instead of
    // starting a new selection.
    f.drag({f.col_header(3), f.col_header(5), f.col_header(c.col, c.dx)});
    const auto sent = f.sent("sheet.moveColumns", from);
    if (c.sends) {
      ASSERT_EQ(sent.size(), 1u) << c.col;
      EXPECT_EQ(sent[0], (engine::Json{{"cols", "C:E"}, {"before", 7}}));
    } else {
      EXPECT_TRUE(sent.empty()) << c.col << " " << c.dx;
    }
  }
}

TEST(GridDrags, MovingCellsByTheirBorderCutsAndPastes) {
  PointerFixture f;
  f.run("cell.set", {{"cell", "B2"}, {"input", "7"}});
  f.select("B2:C3", "B2");
  f.frame();
  const Rect r = f.layout().cell_rect(1, 1);
  // 1 inside the left edge is within the border's inner reach of 2. The press therefore grabs the
  // selection and does not start a new one.
  const Vec2 grab{r.min.x + 1, (r.min.y + r.max.y) / 2};  // on the left border
  // The block follows the row under the pointer: grabbed in row 2 and dropped in row 5, its
  // top-left cell goes from B2 to B5.
  f.drag({grab, {grab.x, grab.y + 20}, {grab.x, f.centre(4, 1).y}});
  EXPECT_EQ(f.value("B5"), "7");
  EXPECT_EQ(f.value("B2"), "");
  // Towards the top-left corner the destination stops at A1.
  f.select("B5:C6", "B5");
  f.frame();
  const Rect r5 = f.layout().cell_rect(4, 1);
  const Vec2 g5{r5.min.x + 1, (r5.min.y + r5.max.y) / 2};
  const auto* drag = &f.app->grid_drag;
  f.frame({InputEvent::moved(g5), InputEvent::button_event(g5, PointerButton::Primary, true)});
  f.frame({InputEvent::moved({g5.x, g5.y + 10})});
  // 200 up and left of A1's centre lies outside the cells, so the destination has to be held at
  // index 0 both ways. The button stays down, because the drag state checked below is gone after a
  // release.
  f.frame({InputEvent::moved(f.centre(0, 0) - Vec2{200, 200})});
  ASSERT_TRUE(std::holds_alternative<DragMoveCells>(*drag));
  EXPECT_EQ(std::get<DragMoveCells>(*drag).dest_row, 0u);
  EXPECT_EQ(std::get<DragMoveCells>(*drag).dest_col, 0u);
}

TEST(GridDrags, FreezeDragSendsTheCellAndKeepsScrollingRoom) {
  PointerFixture f;
  f.edit_sheet([](model::Workbook&, model::Sheet& s) { s.freeze = std::pair<std::uint32_t, std::uint32_t>{0, 1}; });
  f.frame();
  const GridLayout& g = f.layout();
  const Vec2 handle{g.cells.min.x - g.row_header_width + 2, g.cells.min.y};
  const float two_rows = g.row_y(2);
  // The pointer ends 2 short of the top of row index 2, which rounds to the nearer row line and so
  // to two frozen rows.
  f.drag({handle, {handle.x, handle.y + 20}, {handle.x, two_rows - 2}});
  // The cell names the first one that is not frozen: two rows above it and one column to its left.
  // The column frozen before is kept in the same command.
  EXPECT_EQ(f.sent("view.freezePanes").back(), (engine::Json{{"cell", "B3"}}));
  ASSERT_TRUE(f.sheet().freeze);
  EXPECT_EQ(*f.sheet().freeze, (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
  // Released where it started: nothing is sent.
  f.frame();
  const std::size_t from = f.logged();
  const GridLayout& g2 = f.layout();
  // With two rows frozen, the handle now sits lower by the height of the frozen pane.
  const Vec2 h2{g2.cells.min.x - g2.row_header_width + 2, g2.cells.min.y + g2.frozen_height};
  f.drag({h2, {h2.x, h2.y + 30}, h2});
  EXPECT_TRUE(f.sent("view.freezePanes", from).empty());
  // The room rule: a count that would leave under 40 pixels is lowered.
  GridLayout narrow = f.layout();
  narrow.frozen_rows = narrow.frozen_cols = 0;
  narrow.frozen_width = narrow.frozen_height = 0;
  narrow.cells = Rect{narrow.cells.min, {narrow.cells.min.x + 200, narrow.cells.min.y + 100}};
  const float s = narrow.scale;
  // At scale 1 the pointer is nearest to the line after three columns of 64, at 192, but that
  // would leave 8 of 200. With 40 kept free, 160 / 64 = 2.5 allows two columns.
  EXPECT_EQ(freeze_count_at(narrow, narrow.cells.min.x + 199, 0, true), std::uint32_t((200 - 40) / s / 64));
  EXPECT_EQ(freeze_count_at(narrow, narrow.cells.min.x - 1, 0, true), 0u);
  narrow.cells.max.x = narrow.cells.min.x + 30;
  // The whole area is 30 wide, already less than the 40 to keep free, so no column can be frozen.
  EXPECT_EQ(freeze_count_at(narrow, narrow.cells.min.x + 20, 0, true), 0u);
}

TEST(GridDrags, DragSelectionAutoscrollsAndClamps) {
  PointerFixture f;
  const Rect C = f.layout().cells;
  // The last two points are the same: holding the pointer still below the cells has to keep
  // scrolling, once for each frame.
  f.drag({f.centre(2, 2), f.centre(4, 2), {f.centre(4, 2).x, C.max.y + 50}, {f.centre(4, 2).x, C.max.y + 50}});
  EXPECT_GE(sheet_scroll_offset(*f.app).y, 40);  // 20 per dragged frame near the bottom
  EXPECT_EQ(sheet_scroll_offset(*f.app).x, 0);
  // Above the cells: back up, never below 0.
  const float x = f.centre(1, 2).x;
  // The pointer stays above the cells for several frames, so the offset gets the chance to reach 0
  // and must then stop there.
  f.drag({{x, C.min.y + 100}, {x, C.min.y + 60}, {x, C.min.y - 50}, {x, C.min.y - 50}, {x, C.min.y - 50},
          {x, C.min.y - 50}, {x, C.min.y - 50}});
  EXPECT_EQ(sheet_scroll_offset(*f.app).y, 0);
}

// ---- Context menus ----

TEST(GridPointer, RightClicksSelectOutsideAndAskForMenus) {
  PointerFixture f;
  test_support::draw_every_view(*f.app);
  f.select("B2:C3", "B2");
  // C3 lies inside B2:C3, so the selection is kept for the menu to act on. The right-click on F7
  // below is outside and replaces it.
  f.right_click(f.centre(2, 2));
  EXPECT_EQ(f.selection_text(), "B2:C3");
  ASSERT_TRUE(f.app->context_menu_request);
  f.right_click(f.centre(6, 5));
  EXPECT_EQ(f.selection_text(), "F7");
  f.right_click(f.row_header(4));
  EXPECT_EQ(f.selection_text(), "5:5");
  EXPECT_EQ(f.app->header_menu_request.kind, HeaderMenuKind::Rows);
  f.right_click(f.col_header(2));
  EXPECT_EQ(f.selection_text(), "C:C");
  EXPECT_EQ(f.app->header_menu_request.kind, HeaderMenuKind::Columns);
}

TEST(GridPointer, RightToLeftStoresTheMirroredPoint) {
  PointerFixture f;
  test_support::draw_every_view(*f.app);
  f.edit_sheet([](model::Workbook&, model::Sheet& s) { s.right_to_left = true; });
  f.frame();
  const GridLayout& g = f.layout();
  // The layout keeps left-to-right coordinates and the screen shows them mirrored: x becomes min +
  // max - x. In an area from 0 to 1000, a cell at 300 is seen at 700.
  const float axis = g.area.min.x + g.area.max.x;
  const Vec2 on_screen{axis - f.centre(3, 3).x, f.centre(3, 3).y};
  f.right_click(on_screen);
  ASSERT_TRUE(f.app->context_menu_request);
  // The request holds the point in layout coordinates, turned back from the screen, which is why
  // it equals centre() and not on_screen.
  EXPECT_FLOAT_EQ(f.app->context_menu_request->x, f.centre(3, 3).x);
  EXPECT_EQ(f.selection_text(), "D4");
}

TEST(GridPointer, HoverSetsCursorsTipsAndTheHoverCell) {
  PointerFixture f;
  f.frame({InputEvent::moved(f.centre(3, 3))});
  EXPECT_EQ(f.app->hover_cell, (core::CellRef{3, 3}));
  const GridLayout& g = f.layout();
  f.frame({InputEvent::moved({g.column_x(2) + float(g.column_width(2)) * g.scale, g.cells.min.y - 5})});
  EXPECT_EQ(f.h->ctx().output().cursor, platform::CursorKind::ResizeHorizontal);
  // Over a header there is no cell under the pointer, so the one remembered from the frame before
  // must be dropped.
  EXPECT_FALSE(f.app->hover_cell);
  // A1 is the selection of a blank book, so its corner carries the fill handle.
  f.frame({InputEvent::moved(f.corner(0, 0))});
  EXPECT_EQ(f.h->ctx().output().cursor, platform::CursorKind::Crosshair);
  f.frame({InputEvent::moved({g.cells.min.x + 1, g.cells.min.y - g.col_header_height + 2})});
  EXPECT_EQ(f.h->ctx().output().cursor, platform::CursorKind::ResizeHorizontal);
}

TEST(GridPointer, ValidationButtonAndFilterButtonRequests) {
  PointerFixture f;
  f.edit_sheet([](model::Workbook&, model::Sheet& s) {
    model::Validation v;
    v.kind = model::ValidationKind::List;
    v.f1 = "a,b";
    // Only B2 has the list, so asking for a button at B3 further down gives none.
    v.ranges = {core::RangeRef{{1, 1}, {1, 1}}};
    s.validations.push_back(v);
    s.autofilter = model::AutoFilter{core::RangeRef{{5, 3}, {9, 4}}, {}};
  });
  f.select("B2", "B2");
  f.frame();
  const auto button = validation_button_rect(f.sheet(), f.layout(), 1, 1);
  ASSERT_TRUE(button);
  EXPECT_FLOAT_EQ(button->min.x, f.layout().cell_rect(1, 1).max.x + 1);
  EXPECT_FLOAT_EQ(button->height(), 20);  // 20 × 1, inside 14..22
  EXPECT_FALSE(validation_button_rect(f.sheet(), f.layout(), 2, 1));
  f.click((button->min + button->max) * 0.5f);
  ASSERT_TRUE(f.app->validation_list_request);
  EXPECT_EQ(f.app->validation_list_request->row, 1u);
  // The filter covers D6:E10 and its buttons are in the first row, so row 5, column 4 is the one
  // on E6.
  const Rect fb = filter_button_rect(f.sheet(), f.layout(), 5, 4);
  f.click((fb.min + fb.max) * 0.5f);
  ASSERT_TRUE(f.app->filter_menu_request);
  EXPECT_EQ(f.app->filter_menu_request->column, 4u);
  EXPECT_EQ(f.app->filter_menu_request->row, 5u);
}

}  // namespace
}  // namespace quorvel::ui::grid

namespace quorvel::ui::grid {
namespace {

TEST(GridPointer, PointingPutsReferencesIntoAFormula) {
  PointerFixture f;
  // The text ends just after an opening bracket, where a reference can follow, so pressing on a
  // cell points at it instead of ending the edit.
  begin_cell_edit(*f.app, std::string("=SUM("));
  ASSERT_TRUE(f.app->cell_editor);
  f.drag({f.centre(2, 2), f.centre(3, 2), f.centre(4, 3)});
  ASSERT_TRUE(f.app->cell_editor);
  // During the drag one reference is rewritten from C3 to C3:D5; the frames in between do not each
  // append their own.
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(C3:D5");
  // The pointer stays on the cell of the press, C3, while the other end of the range moves.
  EXPECT_EQ(f.app->cell_editor->pointer, (core::CellRef{2, 2}));
  f.app->cell_editor.reset();
  begin_cell_edit(*f.app, std::string("=A1+"));
  f.frame();
  f.click(f.col_header(5));
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=A1+F:F");
  // Text that takes no reference: the edit is committed and the click selects.
  begin_cell_edit(*f.app, std::string("hello"));
  f.click(f.centre(7, 0));
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.selection_text(), "A8");
}

}  // namespace
}  // namespace quorvel::ui::grid

namespace quorvel::ui::grid {
namespace {

// Looks for a drawn text equal to `text` as a whole; a longer text that merely contains it does
// not count.
bool shows_text(const platform::ShapeList& list, std::string_view text) {
  for (const platform::Shape& s : list.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == text) return true;
  return false;
}

TEST(GridPointer, HoverTipsOnTheFreezeHandleAndTheFillHandle) {
  PointerFixture f;
  const GridLayout& g = f.layout();
  const Vec2 freeze{g.cells.min.x + 1, g.cells.min.y - g.col_header_height + 2};
  f.frame({InputEvent::moved(freeze)});
  // Resting for 600 ms gives the tip time to appear; the next line draws another frame and looks
  // for it there.
  f.frame({}, 600);
  EXPECT_TRUE(shows_text(f.h->frame().shapes, "Drag to freeze columns"));
  f.frame({InputEvent::moved(f.corner(0, 0))});
  f.frame({}, 600);
  EXPECT_TRUE(shows_text(f.h->frame().shapes, "Drag to fill cells. Drag from inside a cell to select a range."));
  // With a modifier key held there is no tip.
  f.frame({InputEvent::key_event(platform::Key::Unknown, true, shift_mod())});
  f.frame({}, 600);
  EXPECT_FALSE(shows_text(f.h->frame().shapes, "Drag to fill cells. Drag from inside a cell to select a range."));
}

TEST(GridPointer, ACellsAreaUnderTwoPixelsTakesNoDrag) {
  PointerFixture f;
  // The shell reads `panel` anew in each frame, so changing it here is enough to shrink the grid
  // to a cells area 1 high.
  f.panel.max.y = f.layout().cells.min.y + 1;
  f.frame();
  ASSERT_LT(f.layout().cells.height(), 2);
  const float y = f.layout().cells.min.y;
  const std::size_t from = f.logged();
  // The last point is 300 below the cells, where a normal drag would scroll the sheet; the offset
  // of 0 checked at the end shows that it does not.
  f.drag({{200, y}, {260, y}, {400, y + 300}});
  EXPECT_LE(f.sent("selection.set", from).size(), 1u);  // the press's own, no drag frames
  EXPECT_EQ(sheet_scroll_offset(*f.app).y, 0);
}

}  // namespace
}  // namespace quorvel::ui::grid
