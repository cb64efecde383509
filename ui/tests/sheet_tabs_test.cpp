// The sheet-tab row, the navigator's list and the status bar in the whole window, driven like a user:
// clicks, double clicks, drags and typing on the harness, then the commands sent and the model.
#include "ui/editor/cell_editor.hpp"
#include "ui/sheet_tabs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "ui/platform/harness.hpp"
#include "ui/sheet_navigator.hpp"
#include "ui/status_bar.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {
namespace {

using platform::Harness;
using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Rect;
using platform::Vec2;

// A window on a workbook of Sheet1, Sheet2 and Sheet3 with Sheet1 active.
struct Fixture {
  // Members are destroyed in reverse order, so the harness, which is built on the app, goes before
  // the app does. Keep `h` declared after `app`.
  std::unique_ptr<UiApp> app;
  std::unique_ptr<Harness> h;
  explicit Fixture(int sheets = 3) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    h = std::make_unique<Harness>(*app, Vec2{1440, 900});
    // The new book starts with one sheet, so `before` equals the number of sheets there are at
    // that moment and each insert lands at the end. With three sheets wanted, i runs over 1 and 2.
    for (int i = 1; i < sheets; ++i) command("home.insertSheet", Json{{"before", i}});
    // The tests count on index 0 being active, whatever the inserts above left active.
    command("sheet.activate", Json{{"sheet", 0}});
    for (int i = 0; i < 4; ++i) frame();  // fonts
    // Switched on last, so that the commands of the set-up stay out of what the tests read from
    // `sent_commands`.
    app->record_commands = true;
  }
  // ASSERT_TRUE returns from this helper only: a refused command marks the test as failed, but the
  // test body runs on.
  void command(std::string_view id, Json params) {
    auto r = run_ui_command(*app, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  void frame(std::vector<InputEvent> events = {}) { h->frame(std::move(events)); }
  // The pointer arrives in a frame of its own, so the target is already under it when the press
  // comes. The empty frame at the end draws the result, and the node lookups that follow see the
  // window as it is after the click.
  void click(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
  }
  // Both presses come in one frame at one point, so no time or distance lies between them that
  // could make them two single clicks.
  void double_click(Vec2 p) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false),
           InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
  }
  // Each stage has its own frame, so the drag is seen under way before the release. The halfway
  // point keeps the starting height and moves only sideways; the drop counts at `to`.
  void drag(Vec2 from, Vec2 to) {
    frame({InputEvent::moved(from)});
    frame({InputEvent::button_event(from, PointerButton::Primary, true)});
    frame({InputEvent::moved({(from.x + to.x) / 2, from.y})});
    frame({InputEvent::moved(to)});
    frame({InputEvent::button_event(to, PointerButton::Primary, false)});
    frame();
  }
  void key(Key k) { frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)}); }
  // Gives the first node whose kind and label both match exactly, or nothing when it isn't on
  // show. The rectangle is a copy, so it can be kept over later frames, though it then tells where
  // the node was. Callers that dereference the result directly need the node to be there.
  std::optional<Rect> node(std::string_view kind, std::string_view label) {
    for (const auto& n : h->ctx().accessibility())
      if (n.kind == kind && n.label == label) return n.rect;
    return std::nullopt;
  }
  // Keeps the order of the accessibility list, which the tests compare with the order of the
  // sheets.
  std::vector<std::string> labels(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& n : h->ctx().accessibility())
      if (n.kind == kind) out.push_back(n.label);
    return out;
  }
  // A missing tab is recorded as a failure and gives the point (0, 0), so the test goes on. EXPECT
  // is needed here because ASSERT can't be used in a function that returns a value.
  Vec2 tab(std::string_view name) {
    const std::optional<Rect> r = node("tab", name);
    EXPECT_TRUE(r) << name;
    return r ? r->center() : Vec2{};
  }
  const model::Workbook& book() { return *app->engine.active_book()->model; }
  // An index among all the sheets of the book, hidden ones included, so it can differ from the
  // tab's place on the row.
  std::size_t active() { return std::size_t(book().active_sheet); }
  std::vector<std::string> sent_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, p] : app->sent_commands) ids.push_back(id);
    return ids;
  }
};

TEST(SheetTabs, WidthsAndDragShifts) {
  // The three widths fit the label's width plus 32, with 72 as the least: 10 would give 42 and is
  // raised to 72, 40 gives just 72, and 41 gives 73.
  EXPECT_EQ(sheet_tab_width(10), 72);
  EXPECT_EQ(sheet_tab_width(40), 72);
  EXPECT_EQ(sheet_tab_width(41), 73);
  struct Case {
    float by;  // in tab widths
    std::int64_t shift;
  };
  // The distance is rounded to whole tabs, with halves going away from zero: 0.5 gives 1 and -0.5
  // gives -1, while -0.49 stays 0.
  for (const Case c : {Case{1.4f, 1}, Case{0.4f, 0}, Case{0.5f, 1}, Case{-0.5f, -1}, Case{-0.49f, 0}, Case{-2.6f, -3},
                       Case{12.0f, 12}}) {
    // The arguments are where the pointer is, where it started and the tab's width. For 1.4 the
    // pointer is at 212, which is 112 from the start, or 1.4 tabs of 80, so the shift is 1.
    EXPECT_EQ(tab_drag_shift(100 + c.by * 80, 100, 80), c.shift) << c.by;
  }
  // A width of zero gives no shift instead of a division by zero.
  EXPECT_EQ(tab_drag_shift(500, 100, 0), 0);
  // The target is the index plus the shift, held at 0 from below: 1 - 5 becomes 0. Nothing holds
  // it from above, as the function isn't told how many sheets there are, so 0 + 30 stays 30.
  EXPECT_EQ(tab_move_target(2, -1), 1u);
  EXPECT_EQ(tab_move_target(1, -5), 0u);
  EXPECT_EQ(tab_move_target(0, 30), 30u);
}

TEST(SheetNavigator, VisibleSheetsValuedByTheirPositions) {
  Fixture f(4);
  auto values = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : sheet_navigator_items(f.book())) out.emplace_back(item.value, item.label);
    return out;
  };
  using V = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(values(), (V{{"0", "Sheet1"}, {"1", "Sheet2"}, {"2", "Sheet3"}, {"3", "Sheet4"}}));
  // Hiding a sheet doesn't renumber the others: Sheet3 is now second in the list but keeps the
  // value "2". A pick can therefore be used as a sheet index without counting the hidden ones.
  f.command("sheet.hide", Json{{"sheet", 1}});
  f.command("sheet.hide", Json{{"sheet", 3}});
  EXPECT_EQ(values(), (V{{"0", "Sheet1"}, {"2", "Sheet3"}}));
  struct Case {
    const char* text;
    std::optional<std::size_t> index;
  };
  // One leading plus and leading zeros are accepted. Empty text, a lone or doubled plus, a minus,
  // a space, trailing letters and a number too large for the type give no index. The range of the
  // book isn't checked here: "1000" is read as 1000.
  for (const Case c : {Case{"0", 0}, Case{"2", 2}, Case{"+7", 7}, Case{"1000", 1000}, Case{"007", 7}, Case{"", {}},
                       Case{"+", {}}, Case{"-1", {}}, Case{"2a", {}}, Case{" 2", {}}, Case{"++2", {}},
                       Case{"99999999999999999999999", {}}}) {
    EXPECT_EQ(read_sheet_index(c.text), c.index) << c.text;
  }
}

TEST(SheetTabs, ClickActivatesAndTheNavigatorButtonsStep) {
  Fixture f;
  EXPECT_EQ(f.labels("tab"), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  f.click(f.tab("Sheet2"));
  EXPECT_EQ(f.active(), 1u);
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.back().first, "sheet.activate");
  EXPECT_EQ(f.app->sent_commands.back().second, (Json{{"sheet", 1}}));
  // Ctrl+Page Up is the keymap's sheet.previous: the same road returns to Sheet1.
  invoke_command(*f.app, "sheet.previous", Json::object());
  EXPECT_EQ(f.active(), 0u);
  // The step back came from a command, not from the harness, so a frame is drawn before the
  // buttons are looked up.
  f.frame();
  ASSERT_TRUE(f.node("button", "Next sheet"));
  f.click(f.node("button", "Next sheet")->center());
  EXPECT_EQ(f.active(), 1u);
  f.click(f.node("button", "Previous sheet")->center());
  EXPECT_EQ(f.active(), 0u);
}

TEST(SheetTabs, TabClickWhilePointingKeepsTheEntryOpen) {
  Fixture f;
  // The open bracket leaves the formula waiting for a reference, so a click on a tab is part of
  // pointing: the sheet changes, and the entry is neither committed nor refused as incomplete.
  begin_cell_edit(*f.app, std::string("=SUM("));
  f.frame();
  f.click(f.tab("Sheet2"));
  EXPECT_EQ(f.active(), 1u);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(");
  EXPECT_FALSE(f.app->message_box);
  // An entry that takes no reference is committed to its sheet first.
  f.app->cell_editor.reset();
  f.command("sheet.activate", Json{{"sheet", 0}});
  f.frame();
  begin_cell_edit(*f.app, std::string("42"));
  f.click(f.tab("Sheet3"));
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.active(), 2u);
  // Looks in Sheet1, though Sheet3 is active by now: the entry has to land where it was typed, not
  // on the sheet that was clicked.
  const model::Cell* a1 = model::get_cell(f.book().sheets[0]->cells, 0, 0);
  ASSERT_TRUE(a1);
  EXPECT_EQ(a1->value.as_number(), 42);
}

TEST(SheetTabs, RenameInPlace) {
  Fixture f;
  auto field_text = [&] { return f.app->sheet_tab_rename_text; };
  // Escape renames nothing.
  f.double_click(f.tab("Sheet2"));
  // `sheet_tab_rename` holds the index of the sheet being renamed and is empty when no rename is
  // open. The text typed so far is kept apart from it, and the model's name changes only once
  // Enter has been taken.
  ASSERT_EQ(f.app->sheet_tab_rename, 1u);
  EXPECT_EQ(field_text(), "Sheet2");
  f.frame({InputEvent::text_event("X")});
  f.key(Key::Escape);
  EXPECT_FALSE(f.app->sheet_tab_rename);
  EXPECT_EQ(f.book().sheets[1]->name, "Sheet2");
  // The same name renames nothing either.
  f.app->sent_commands.clear();
  f.double_click(f.tab("Sheet2"));
  f.key(Key::Enter);
  f.frame();
  EXPECT_FALSE(f.app->sheet_tab_rename);
  for (const std::string& id : f.sent_ids()) EXPECT_NE(id, "sheet.rename");
  // A new name, as typed.
  f.double_click(f.tab("Sheet2"));
  // Both ctrl and command are set, so the key means select all whichever of the two the field
  // looks at.
  f.frame({InputEvent::key_event(Key::A, true, {.ctrl = true, .command = true})});
  f.frame({InputEvent::text_event("Budget ")});
  f.key(Key::Enter);
  f.frame();
  // Sent as typed, not trimmed (the engine keeps the name it accepts).
  EXPECT_EQ(f.app->sent_commands.back(), (std::pair<std::string, Json>{"sheet.rename", Json{{"sheet", 1}, {"name", "Budget "}}}));
  // A copy of the name the engine kept. It is needed as the tab's label below, and again to show
  // that the refused rename changed nothing. Only its first six letters are compared, so the test
  // doesn't depend on what becomes of the trailing space.
  const std::string renamed = f.book().sheets[1]->name;
  EXPECT_EQ(renamed.substr(0, 6), "Budget");
  // An empty name goes to the engine, whose refusal is shown; the tab shows its label again.
  f.frame();
  f.double_click(f.tab(renamed));
  f.frame({InputEvent::key_event(Key::A, true, {.ctrl = true, .command = true})});
  f.key(Key::Backspace);
  EXPECT_EQ(field_text(), "");
  f.key(Key::Enter);
  f.frame();
  EXPECT_FALSE(f.app->sheet_tab_rename);
  EXPECT_EQ(f.app->sent_commands.back().second, (Json{{"sheet", 1}, {"name", ""}}));
  ASSERT_TRUE(f.app->message_box);
  EXPECT_FALSE(f.app->message_box->text.empty());
  EXPECT_EQ(f.book().sheets[1]->name, renamed);
  f.frame();
  EXPECT_TRUE(f.node("tab", renamed));
}

TEST(SheetTabs, RenameStartsWithTheWholeNameSelected) {
  Fixture f;
  // Typed at once, the new name replaces the old one; Backspace at once leaves nothing.
  f.double_click(f.tab("Sheet3"));
  // Without the selection the typed text would join the old name instead of leaving just "Q4".
  f.frame({InputEvent::text_event("Q4")});
  f.key(Key::Enter);
  f.frame();
  EXPECT_EQ(f.book().sheets[2]->name, "Q4");
  f.double_click(f.tab("Sheet2"));
  f.key(Key::Backspace);
  EXPECT_EQ(f.app->sheet_tab_rename_text, "");
  f.key(Key::Escape);
  EXPECT_EQ(f.book().sheets[1]->name, "Sheet2");
  // Each rename selects afresh, whatever the field held the last time.
  f.double_click(f.tab("Q4"));
  // End drops the selection and puts the caret last, so the field holds "Q4x" when Escape throws
  // it away. If that caret were carried over to the next rename, "Year" would be added to "Q4" and
  // not replace it.
  f.key(Key::End);
  f.frame({InputEvent::text_event("x")});
  f.key(Key::Escape);
  f.double_click(f.tab("Q4"));
  f.frame({InputEvent::text_event("Year")});
  f.key(Key::Enter);
  f.frame();
  EXPECT_EQ(f.book().sheets[2]->name, "Year");
}

// A strip scrolled to its active tab, or by the wheel as far as it goes, starts with a whole tab: the
// label of the first tab shown is centred on what shows of it.
TEST(SheetTabs, AScrolledStripStartsWithAWholeTab) {
  Fixture f(14);
  const auto whole_tabs_only = [&](const char* when) {
    // Takes the shapes and the accessibility nodes from the same frame, so the label and the
    // rectangle compared below belong together.
    const platform::HarnessFrame frame = f.h->frame();
    std::size_t shown = 0;
    for (const platform::AccessNode& n : frame.accessibility) {
      // Every tab is counted, but only the first one goes on to the label check.
      if (n.kind != "tab" || shown++ > 0) continue;
      // A tab cut off at the left shows here: with 20 of its 72 units hidden, the middle of the
      // visible part lies 10 away from the middle of the whole tab, far more than the half unit
      // allowed.
      for (const platform::Shape& s : frame.shapes.shapes())
        if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == n.label)
          EXPECT_NEAR(s.a.x, n.rect.center().x, 0.5f) << when << ": " << n.label;
    }
    // More than three tabs but not all fourteen: the strip must really overflow, or the scrolling
    // would prove nothing.
    EXPECT_GT(shown, 3u) << when;
    EXPECT_LT(shown, 14u) << when;
  };
  f.command("sheet.activate", Json{{"sheet", 13}});
  f.frame();
  whole_tabs_only("revealed");
  EXPECT_TRUE(f.node("tab", "Sheet14"));
  const Vec2 over = f.tab("Sheet14");
  // The wheel acts on what is under the pointer, so the pointer is put over the strip first and
  // stays there for both runs.
  f.frame({InputEvent::moved(over)});
  // Many more turns than the strip needs, so it stops at its end and not part of the way. The
  // empty frames after them let the movement settle before the tabs are measured.
  for (int i = 0; i < 30; ++i) f.frame({InputEvent::wheel({0, 200})});
  for (int i = 0; i < 30; ++i) f.frame();
  whole_tabs_only("scrolled to the start");
  EXPECT_TRUE(f.node("tab", "Sheet1"));
  for (int i = 0; i < 30; ++i) f.frame({InputEvent::wheel({0, -200})});
  for (int i = 0; i < 30; ++i) f.frame();
  whole_tabs_only("scrolled to the end");
  EXPECT_TRUE(f.node("tab", "Sheet14"));
}

TEST(SheetTabs, DragMovesOnRelease) {
  Fixture f(4);
  const Rect one = *f.node("tab", "Sheet1");
  // 1.4 widths to the right: one place.
  f.drag(one.center(), {one.center().x + 1.4f * one.width(), one.center().y});
  EXPECT_EQ(f.book().sheets[1]->name, "Sheet1");
  EXPECT_EQ(f.app->sent_commands.back(), (std::pair<std::string, Json>{"sheet.move", Json{{"sheet", 0}, {"to", 1}}}));
  // 0.4 widths: nothing.
  f.app->sent_commands.clear();
  const Rect two = *f.node("tab", "Sheet2");
  // 0.4 of a width rounds to a shift of 0, and a drop on its own place sends no move at all.
  f.drag(two.center(), {two.center().x + 0.4f * two.width(), two.center().y});
  for (const std::string& id : f.sent_ids()) EXPECT_NE(id, "sheet.move");
  // With a hidden sheet before it, Sheet4 (index 3) dragged one tab left goes to 2: hidden sheets count.
  f.command("sheet.hide", Json{{"sheet", 2}});  // Sheet3
  f.frame();
  f.frame();
  const Rect four = *f.node("tab", "Sheet4");
  // The order is now Sheet2, Sheet1, the hidden Sheet3, Sheet4. One tab to the left is a shift of
  // -1 from index 3, which gives 2, the hidden sheet's place.
  f.drag(four.center(), {four.center().x - four.width(), four.center().y});
  EXPECT_EQ(f.app->sent_commands.back().second, (Json{{"sheet", 3}, {"to", 2}}));
  // Far to the left: position 0.
  f.frame();
  // That move only passed the hidden sheet, so Sheet4 is still the third tab on show, but its
  // index is now 2. The long drag gives a shift far below -2, and the target is held at 0.
  const Rect again = *f.node("tab", "Sheet4");
  f.drag(again.center(), {again.min.x - 1000, again.center().y});
  EXPECT_EQ(f.app->sent_commands.back().second, (Json{{"sheet", 2}, {"to", 0}}));
  EXPECT_EQ(f.book().sheets[0]->name, "Sheet4");
}

TEST(SheetTabs, AllSheetsListsVisibleSheetsAndActivatesThePick) {
  Fixture f;
  f.command("sheet.hide", Json{{"sheet", 1}});
  f.frame();
  EXPECT_EQ(f.labels("tab"), (std::vector<std::string>{"Sheet1", "Sheet3"}));
  f.click(f.node("button", "All sheets")->center());
  f.frame();
  EXPECT_EQ(f.labels("selectable"), (std::vector<std::string>{"Sheet1", "Sheet3"}));
  // The second row of the list is sheet index 2, as Sheet2 is hidden: the command has to carry the
  // sheet's position, not the row number.
  f.click(f.node("selectable", "Sheet3")->center());
  EXPECT_EQ(f.active(), 2u);
  EXPECT_EQ(f.app->sent_commands.back(), (std::pair<std::string, Json>{"sheet.activate", Json{{"sheet", 2}}}));
  f.frame();
  // The pick also closes the list.
  EXPECT_TRUE(f.labels("selectable").empty());
}

TEST(StatusBar, ModeStatsAndZoomSteps) {
  Fixture f(1);
  EXPECT_TRUE(f.node("label", "Ready"));
  // Set directly, with no entry open: the label follows the mode itself.
  f.app->edit_mode = EditMode::Point;
  f.frame();
  EXPECT_TRUE(f.node("label", "Point"));
  EXPECT_FALSE(f.node("label", "Ready"));
  // One cell: no statistics. 1, 2, 3 in General: Average 2, Count 3, Sum 6, left to right.
  f.command("cell.set", Json{{"cell", "A1"}, {"input", "1"}});
  f.command("cell.set", Json{{"cell", "A2"}, {"input", "2"}});
  f.command("cell.set", Json{{"cell", "A3"}, {"input", "3"}});
  f.command("cell.set", Json{{"cell", "B1"}, {"input", "x"}});
  f.frame();
  for (const std::string& l : f.labels("label")) EXPECT_EQ(l.find("Sum"), std::string::npos) << l;
  f.command("selection.set", Json{{"range", "A1:B3"}});
  f.frame();
  // The text in B1 counts as a filled cell but takes no part in the arithmetic: Count is 4, while
  // Average is 6 / 3 = 2.
  const auto avg = f.node("label", "Average: 2"), count = f.node("label", "Count: 4"), sum = f.node("label", "Sum: 6");
  ASSERT_TRUE(avg && count && sum);
  EXPECT_LT(avg->min.x, count->min.x);
  EXPECT_LT(count->min.x, sum->min.x);
  EXPECT_TRUE(f.node("label", "100%"));
  // The figures follow an edit of the selection and a new selection (they are kept between frames).
  f.command("cell.set", Json{{"cell", "A1"}, {"input", "10"}});
  f.frame();
  EXPECT_TRUE(f.node("label", "Sum: 15"));
  EXPECT_TRUE(f.node("label", "Average: 5"));
  f.command("selection.set", Json{{"range", "A2:A3"}});
  f.frame();
  EXPECT_TRUE(f.node("label", "Sum: 5"));
  EXPECT_TRUE(f.node("label", "Count: 2"));
  // Back to one cell, the statistics must go away and not stay at their last figures.
  f.command("selection.set", Json{{"range", "A1"}});
  f.frame();
  for (const std::string& l : f.labels("label")) EXPECT_EQ(l.find("Sum"), std::string::npos) << l;

  struct Case {
    double zoom, in, out;
  };
  // A step goes to the next multiple of ten, so 105 becomes 110 or 100 and not 115 or 95. At the
  // ends, 400 and 10, the step outwards changes nothing.
  for (const Case c : {Case{100, 110, 90}, Case{105, 110, 100}, Case{400, 400, 390}, Case{10, 20, 10}}) {
    EXPECT_EQ(zoom_in_percent(c.zoom), c.in) << c.zoom;
    EXPECT_EQ(zoom_out_percent(c.zoom), c.out) << c.zoom;
  }
  f.click(f.node("button", "Zoom In")->center());
  EXPECT_EQ(f.app->sent_commands.back(), (std::pair<std::string, Json>{"view.zoom", Json{{"percent", 110.0}}}));
  EXPECT_EQ(f.book().sheets[0]->zoom, 110);
}

TEST(StatusBar, StatisticsFollowTheActiveCellsFormat) {
  Fixture f(1);
  const engine::OpenWorkbook& book = *f.app->engine.active_book();
  const model::Sheet& sheet = *f.book().sheets[0];
  // The value is passed in, so no cell needs to hold it. In the General format the thousands are
  // grouped, and decimals appear only where the value has them.
  EXPECT_EQ(format_stat_value(book, sheet, 1234.5), "1,234.5");
  EXPECT_EQ(format_stat_value(book, sheet, 1234), "1,234");
  EXPECT_EQ(format_stat_value(book, sheet, 6), "6");
  // General shows up to ten decimals, and nothing past them: an average of 1, 2 and 4, and a sum
  // whose binary noise lies beyond the tenth.
  EXPECT_EQ(format_stat_value(book, sheet, 7.0 / 3), "2.3333333333");
  EXPECT_EQ(format_stat_value(book, sheet, 0.1 + 0.2), "0.3");
  EXPECT_EQ(format_stat_value(book, sheet, -1234567.25), "-1,234,567.25");
  f.command("home.numberFormat", Json{{"code", "0.00%"}});
  // The book is fetched again after the command instead of relying on the reference taken before
  // it. The percent format now applies to the active cell, so 0.5 is shown as 50.00%.
  const engine::OpenWorkbook& after = *f.app->engine.active_book();
  EXPECT_EQ(format_stat_value(after, *after.model->sheets[0], 0.5), "50.00%");
}

}  // namespace
}  // namespace quorvel::ui
