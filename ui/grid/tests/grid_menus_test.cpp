// The header menus and the filter drop-down on the headless harness: the entry tables with the
// insert-paste entry, what the entries run, the checklist rules and the parameters "Apply" sends.
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_menus.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/filter_dropdown.hpp"
#include "ui/keymap/keymap.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Rect;
using platform::Vec2;

// Builds an app around an engine that already holds one blank book, moved into the app, so later
// access goes through app->engine. Recording is switched on because the tests judge menus and
// drop-down by what lands in sent_commands.
std::unique_ptr<UiApp> blank_app() {
  engine::Engine e;
  engine::open_blank_book(e);
  auto app = std::make_unique<UiApp>(std::move(e), HostServices{});
  app->record_commands = true;
  return app;
}

// Runs a set-up step that has to succeed. ASSERT_TRUE returns from this helper only, so after a
// failure the calling test still carries on; the id and error in the message tell which step
// broke.
void run(UiApp& app, std::string_view id, Json params) {
  const Outcome r = run_ui_command(app, id, std::move(params));
  ASSERT_TRUE(r) << id << ": " << r.error();
}

// Copies each label into a string of its own, so the result stays valid after the temporary entry
// list that callers pass in is gone.
std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const MenuEntry& e : entries) out.emplace_back(e.label);
  return out;
}

// The accessibility node of the frame with this label (the last one drawn).
std::optional<platform::AccessNode> node(const platform::HarnessFrame& f, std::string_view label) {
  std::optional<platform::AccessNode> out;
  for (const platform::AccessNode& n : f.accessibility)
    if (n.label == label) out = n;
  return out;
}

// A whole primary click as the input of a single frame. The move comes first so that the pointer
// is already over the target when the button goes down.
std::vector<InputEvent> click_at(Vec2 p) {
  return {InputEvent::moved(p), InputEvent::button_event(p, PointerButton::Primary, true),
          InputEvent::button_event(p, PointerButton::Primary, false)};
}

// ---- Header menus ----

TEST(HeaderMenus, EntryTablesInOrder) {
  auto app = blank_app();
  EXPECT_EQ(labels(header_menu_entries(*app, true)),
            (std::vector<std::string>{"Cut", "Copy", "Paste", "-", "Insert", "Delete", "Clear Contents", "-",
                                      "Row Height…", "AutoFit Row Height", "Hide", "Unhide", "Group"}));
  const std::vector<MenuEntry> cols = header_menu_entries(*app, false);
  EXPECT_EQ(labels(cols), (std::vector<std::string>{"Cut", "Copy", "Paste", "-", "Insert", "Delete", "Clear Contents",
                                                    "-", "Column Width…", "AutoFit Column Width", "Hide", "Unhide",
                                                    "Sort A to Z", "Group"}));
  // Positions count separators too: Cut, Copy, Paste and "-" take 0 to 3, so Insert is 4. Index 12
  // is the sort entry, which only the column table has.
  EXPECT_EQ(cols[4].command, "home.insertColumns");
  EXPECT_EQ(cols[12].command, "data.sortAscending");
  EXPECT_EQ(header_menu_entries(*app, true)[4].command, "home.insertRows");
  // Ids starting with "ui:" are the entries that open a dialog; choosing this one opens
  // "rowHeight" in EntriesRunOnTheSelection.
  EXPECT_EQ(header_menu_entries(*app, true)[8].command, "ui:rowHeight");
  // A separator is an ordinary entry with the label "-" and an empty command, so code walking the
  // table has to expect entries that run nothing.
  EXPECT_EQ(cols[3].command, "");
}

// The insert-paste entry after "Insert", by what the engine remembers.
TEST(HeaderMenus, InsertPasteEntryFollowsTheRememberedCopy) {
  // One remembered copy or cut and the extra entry it should bring; nullopt means the table stays
  // at its plain length. The expectation is the same for the row and the column menu.
  struct Case {
    const char* range;
    const char* command;
    bool other_window;
    std::optional<MenuEntry> expected;
  };
  // Whole rows or columns can go in directly with home.insertCopiedCells. A block such as B2:C3,
  // or the whole sheet, gets the entry with the ellipsis, which leads to a dialog. A cut block
  // offers nothing within its own book, and a cut seen from another book is offered as a copy.
  const Case cases[] = {
      {"3:4", "edit.copy", false, MenuEntry{"Insert Copied Cells", "home.insertCopiedCells"}},
      {"B2:C3", "edit.cut", false, std::nullopt},
      {"B2:C3", "edit.copy", false, MenuEntry{"Insert Copied Cells…", "ui:insertPaste"}},
      {"B:C", "edit.cut", false, MenuEntry{"Insert Cut Cells", "home.insertCopiedCells"}},
      {"B:C", "edit.cut", true, MenuEntry{"Insert Copied Cells", "home.insertCopiedCells"}},
      {"B2:C3", "edit.cut", true, MenuEntry{"Insert Copied Cells…", "ui:insertPaste"}},
      {"A:XFD", "edit.copy", false, MenuEntry{"Insert Copied Cells…", "ui:insertPaste"}},  // the whole sheet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.range + (c.other_window ? " elsewhere" : ""));
    auto app = blank_app();
    run(*app, "cell.set", Json{{"cell", "B2"}, {"input", "1"}});
    run(*app, "selection.set", Json{{"range", c.range}});
    run(*app, c.command, Json::object());
    // Opening a further book after the copy or cut makes the remembered range belong to a book
    // other than the one the menu is for.
    if (c.other_window) engine::open_blank_book(app->engine);
    for (const bool rows : {true, false}) {
      const std::vector<MenuEntry> entries = header_menu_entries(*app, rows);
      // The plain tables have 13 entries for rows and 14 for columns, the extra one being "Sort A
      // to Z". The insert-paste entry adds exactly one to either.
      EXPECT_EQ(entries.size(), (rows ? 13u : 14u) + (c.expected ? 1 : 0));
      // Insert sits at 4, so the extra entry must be at 5, pushing Delete to 6. Without it Delete
      // is at 5 itself.
      if (c.expected) EXPECT_EQ(entries[5], *c.expected);
      else EXPECT_EQ(entries[5].label, "Delete");
    }
  }
}

// Draws the header menu anew in each harness frame from the current members, so a test can change
// rows or reset done between frames. The lambda captures this, so the fixture must stay where it
// was built. Nothing here sets done back to false.
struct MenuFixture {
  std::unique_ptr<UiApp> app = blank_app();
  bool rows = true, done = false;
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("header_menu"), Rect{{50, 50}, {400, 600}});
    header_context_menu(*app, area, rows, done);
    used = area.used();
  }};
  platform::Harness h{shell};
  Rect used;
  // Takes two frames: one without input to learn where the row is drawn, then one with the click
  // at its centre. The size checks hold each chosen row to at least 180 by 20 pixels. An unknown
  // label ends only this helper, not the test.
  void choose(std::string_view label) {
    const platform::HarnessFrame f = h.frame();
    const std::optional<platform::AccessNode> n = node(f, label);
    ASSERT_TRUE(n) << label;
    EXPECT_GE(n->rect.width(), 180);
    EXPECT_GE(n->rect.height(), 20);
    h.frame(click_at(n->rect.center()));
  }
};

TEST(HeaderMenus, EntriesRunOnTheSelection) {
  MenuFixture m;
  test_support::draw_every_view(*m.app);
  run(*m.app, "cell.set", Json{{"cell", "A2"}, {"input", "moved"}});
  run(*m.app, "selection.set", Json{{"range", "2:3"}});
  m.choose("Insert");
  EXPECT_TRUE(m.done);
  EXPECT_EQ(m.used.width(), HEADER_MENU_WIDTH);
  const model::Sheet& sheet = *m.app->engine.active_book()->model->sheets[0];
  // Rows and columns count from 0 here, so (1, 0) is A2. With rows 2 and 3 selected, two rows go
  // in and the text moves from row index 1 to 3, which is A4.
  EXPECT_EQ(model::get_cell(sheet.cells, 1, 0), nullptr);  // two rows went in above row 2
  ASSERT_NE(model::get_cell(sheet.cells, 3, 0), nullptr);
  ASSERT_FALSE(m.app->sent_commands.empty());
  EXPECT_EQ(m.app->sent_commands.back().first, "home.insertRows");
  // The command carries no parameters, so which rows and how many come from the selection alone.
  EXPECT_EQ(m.app->sent_commands.back().second, Json::object());

  m.done = false;
  m.choose("Row Height…");
  EXPECT_TRUE(m.done);
  ASSERT_TRUE(m.app->dialog);
  EXPECT_EQ(m.app->dialog->name, "rowHeight");

  // A second fixture starts with no dialog open, so the name checked below can only come from this
  // column menu.
  MenuFixture c;
  test_support::draw_every_view(*c.app);
  c.rows = false;
  run(*c.app, "selection.set", Json{{"range", "B2:C3"}});
  run(*c.app, "edit.copy", Json::object());
  c.choose("Insert Copied Cells…");
  ASSERT_TRUE(c.app->dialog);
  EXPECT_EQ(c.app->dialog->name, "insertPaste");
  c.choose("Hide");  // not built yet: sent, and its failure shown
  EXPECT_EQ(c.app->sent_commands.back().first, "home.hideColumns");
}

// The menus are drawn in menu rows: the label at the left after its icon's room, the keys that do
// the same on the grid at the right.
TEST(HeaderMenus, MenuRowsWithIconsAndShortcuts) {
  MenuFixture m;
  m.rows = false;
  const platform::HarnessFrame f = m.h.frame();
  const std::optional<platform::AccessNode> cut = node(f, "Cut");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->kind, "menu_item");
  EXPECT_EQ(cut->rect.width(), HEADER_MENU_WIDTH);
  // Finds the first text shape with exactly this text, or null. The pointer leads into the shapes
  // of f, so f has to outlive it.
  auto text_shape = [&](std::string_view t) -> const platform::Shape* {
    for (const platform::Shape& sh : f.shapes.shapes())
      if (sh.kind == platform::ShapeKind::Text && sh.galley && sh.galley->text == t) return &sh;
    return nullptr;
  };
  const platform::Shape* label = text_shape("Cut");
  const platform::Shape* keys = text_shape("Ctrl+X");
  ASSERT_TRUE(label && keys);
  EXPECT_NEAR(label->a.x, cut->rect.min.x + 30, 1);  // not centred
  // The text is anchored at its right end, so a.x is where the shortcut ends, 8 pixels inside the
  // row, however long it is.
  EXPECT_NEAR(keys->a.x, cut->rect.max.x - 8, 1);
  EXPECT_EQ(keys->anchor, platform::Anchor::RightCenter);
  std::size_t rows = 0;
  for (const platform::AccessNode& n : f.accessibility) rows += n.kind == "menu_item";
  // Of the 14 column entries two are separators, which are not menu items, leaving 12. Nothing has
  // been copied in this app, so there is no insert-paste row to count.
  EXPECT_EQ(rows, 12u);

  // Each shortcut shown does on the grid what its row does, with the rows or columns selected.
  struct Case {
    bool rows;
    std::string_view command, shortcut;
    Key key;
    bool shift;
  };
  // "Ctrl++" is pressed as the Equals key with Shift, while "Ctrl+-" needs no Shift. The same keys
  // serve rows and columns, so the selected range decides which of the two commands is sent.
  const Case cases[] = {
      {true, "home.hideRows", "Ctrl+9", Key::Num9, false},
      {true, "home.unhideRows", "Ctrl+Shift+9", Key::Num9, true},
      {false, "home.hideColumns", "Ctrl+0", Key::Num0, false},
      {false, "home.unhideColumns", "Ctrl+Shift+0", Key::Num0, true},
      {true, "home.insertRows", "Ctrl++", Key::Equals, true},
      {false, "home.insertColumns", "Ctrl++", Key::Equals, true},
      {true, "home.deleteRows", "Ctrl+-", Key::Minus, false},
      {false, "home.deleteColumns", "Ctrl+-", Key::Minus, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_menu_shortcut(c.command), c.shortcut) << c.command;
    auto app = blank_app();
    run(*app, "selection.set", Json{{"range", c.rows ? "2:3" : "B:C"}});
    // Emptied after the selection is set, so whatever is found below was sent by the key press and
    // not by the set-up.
    app->sent_commands.clear();
    platform::Modifiers mods;
    // Both flags are set, so the press counts as the shortcut whichever of them the keymap looks
    // at.
    mods.ctrl = mods.command = true;
    mods.shift = c.shift;
    keymap::grid_shortcut(*app, c.key, mods);
    ASSERT_FALSE(app->sent_commands.empty()) << c.shortcut;
    EXPECT_EQ(app->sent_commands.back().first, c.command) << c.shortcut;
  }
  // An entry without a key gives an empty string rather than an error.
  EXPECT_EQ(header_menu_shortcut("ui:columnWidth"), "");
  EXPECT_TRUE(header_menu_icon("edit.paste"));
}

// The inserts and deletes the menus send, on the model.
TEST(HeaderMenus, InsertsAndDeletesChangeTheSheet) {
  // Gives an empty string for an absent cell or one that holds no text, so a probe that went to
  // the wrong place fails the comparison instead of dereferencing null.
  const auto text_at = [](const UiApp& app, std::uint32_t row, std::uint32_t col) -> std::string {
    const model::Cell* c = model::get_cell(app.engine.active_book()->model->sheets[0]->cells, row, col);
    return c && c->value.is_text() ? std::string(c->value.as_text()) : std::string();
  };
  struct Case {
    bool rows;
    const char* copy;      // whole lines copied first, or null
    const char* select;
    const char* label;
    core::CellRef probe;   // where the probe text ends up
  };
  const Case cases[] = {
      {true, nullptr, "2:3", "Delete", {1, 0}},         // A4 moves up to A2
      {false, nullptr, "B:B", "Insert", {3, 4}},        // D4 moves right to E4
      {false, nullptr, "A:B", "Delete", {3, 1}},        // D4 moves left to B4
      {true, "1:1", "3:3", "Insert Copied Cells", {4, 0}},  // A4 moves down under the copied row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.select);
    MenuFixture m;
    m.rows = c.rows;
    run(*m.app, "cell.set", Json{{"cell", "A1"}, {"input", "top"}});
    run(*m.app, "cell.set", Json{{"cell", "A4"}, {"input", "probe"}});
    // A4 and D4 hold the same text so that one check serves both directions: the row cases follow
    // A4, the column cases D4. For "A:B" deleted, A4 is lost and D4 moves from column index 3 to
    // 1.
    run(*m.app, "cell.set", Json{{"cell", "D4"}, {"input", "probe"}});
    if (c.copy) {
      run(*m.app, "selection.set", Json{{"range", c.copy}});
      run(*m.app, "edit.copy", Json::object());
    }
    run(*m.app, "selection.set", Json{{"range", c.select}});
    m.choose(c.label);
    EXPECT_TRUE(m.done);
    EXPECT_FALSE(m.app->message_box) << (m.app->message_box ? m.app->message_box->text : "");
    EXPECT_EQ(text_at(*m.app, c.probe.row, c.probe.col), "probe");
    // The copy of row 1 goes in above row 3, so its "top" must be at row index 2, directly above
    // the moved probe's old place.
    if (c.copy) EXPECT_EQ(text_at(*m.app, 2, 0), "top");
  }
}

// ---- Filter drop-down ----

TEST(FilterChecklist, SearchAndSelectAllRules) {
  // The query is trimmed of spaces and tabs and put in lower case, the form the other checklist
  // functions are given below.
  EXPECT_EQ(filter_query("  Ap \t"), "ap");
  EXPECT_EQ(select_all_label(""), "(Select All)");
  EXPECT_EQ(select_all_label("ap"), "(Select All Search Results)");
  std::vector<FilterEntry> entries{{"Apple", true}, {"grape", true}, {"Banana", true}, {"APRICOT", false}};
  // An empty query takes in every entry, so the one unchecked APRICOT is enough to make the answer
  // false.
  EXPECT_FALSE(select_all_checked(entries, ""));
  EXPECT_TRUE(select_all_checked(entries, "ap") == false);  // APRICOT matches and is unchecked
  // Only Banana contains "an", and it is checked; the unchecked APRICOT lies outside the search
  // and does not count.
  EXPECT_TRUE(select_all_checked(entries, "an"));
  EXPECT_TRUE(select_all_checked(entries, "zz"));  // nothing matches
  // Matching ignores case and looks anywhere in the label: "ap" reaches Apple, grape and APRICOT.
  // Banana does not match and must keep its check.
  set_matching(entries, "ap", false);
  EXPECT_EQ(entries, (std::vector<FilterEntry>{{"Apple", false}, {"grape", false}, {"Banana", true}, {"APRICOT", false}}));
}

TEST(FilterChecklist, ApplyParameters) {
  struct Case {
    std::vector<FilterEntry> entries;
    bool clear;
    std::vector<std::string> values;
    bool blanks;
  };
  // A fully checked list and an empty one both mean clear, with no values and no blanks.
  // "(Blanks)" is reported through the flag and is not put among the values. The last case,
  // nothing checked, must stay distinct from clear even though its values are empty too.
  const Case cases[] = {
      {{{"North", true}, {"South", true}, {"(Blanks)", true}}, true, {}, false},
      {{}, true, {}, false},
      {{{"North", true}, {"South", false}, {"(Blanks)", true}}, false, {"North"}, true},
      {{{"North", false}, {"South", true}}, false, {"South"}, false},
      {{{"North", false}, {"(Blanks)", false}}, false, {}, false},
  };
  for (const Case& c : cases) {
    const FilterApply a = filter_apply_params(c.entries);
    EXPECT_EQ(a.clear, c.clear);
    EXPECT_EQ(a.values, c.values);
    EXPECT_EQ(a.blanks, c.blanks);
  }
}

// Plays the host of the drop-down: it owns the flags, works out the Enter key and draws once per
// harness frame. Checks that the user changes are kept in the context's memory between frames, so
// a test has to fill values before the first frame for them to count.
struct DropdownFixture {
  std::unique_ptr<UiApp> app = blank_app();
  std::vector<FilterEntry> values{{"North", true}, {"South", true}, {"(Blanks)", true}};
  std::uint32_t column = 2;  // C
  bool done = false, open_before = false, enter = false;
  Rect used;
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("filter_menu"), Rect{{100, 40}, {500, 760}});
    const FilterMemoryIds ids = filter_memory_ids(column);
    // Enter is held back while one of the drop-down's own buttons has the focus, so that key press
    // is left to the button and is not also taken as a general apply.
    enter = ctx.input().key_pressed(Key::Enter) && !filter_buttons_have_focus(ctx, ids);
    filter_dropdown(*app, area, column, done, values, ids, open_before, enter);
    // Only the first frame sees open_before as false. Tests that type text draw one frame first
    // for this reason.
    open_before = true;
    used = area.used();
  }};
  platform::Harness h{shell, {800, 800}};
  // Finds the label in one frame and clicks it in the next. ASSERT_TRUE cannot be used in a
  // function that returns a value, so an unknown label is recorded as a failure and a frame
  // without input is run instead.
  platform::HarnessFrame click(std::string_view label) {
    const platform::HarnessFrame f = h.frame();
    const std::optional<platform::AccessNode> n = node(f, label);
    EXPECT_TRUE(n) << label;
    return h.frame(n ? click_at(n->rect.center()) : std::vector<InputEvent>{});
  }
  // Returns a copy, or nullopt when nothing was sent, since back() on an empty list is undefined.
  std::optional<std::pair<std::string, Json>> last_sent() const {
    if (app->sent_commands.empty()) return std::nullopt;
    return app->sent_commands.back();
  }
};

TEST(FilterDropdown, BlanksAndOneValueSendValuesAndBlanks) {
  DropdownFixture d;
  d.click("South");
  // Clicking a checkbox changes the choice but leaves the drop-down open; Apply is what finishes
  // it.
  EXPECT_FALSE(d.done);
  d.click("Apply");
  EXPECT_TRUE(d.done);
  ASSERT_TRUE(d.last_sent());
  EXPECT_EQ(d.last_sent()->first, "data.filterBy");
  // Column index 2 is sent as the letter "C". South is unchecked, North stays in the values, and
  // the checked "(Blanks)" becomes the flag.
  EXPECT_EQ(d.last_sent()->second, (Json{{"column", "C"}, {"values", {"North"}}, {"blanks", true}}));
}

TEST(FilterDropdown, EverythingCheckedClearsAndTheOtherButtons) {
  struct Case {
    const char* button;
    const char* command;
    Json params;
  };
  // With everything checked, Apply sends the same parameters as Clear Filter. The sorts name the
  // column too, so they do not depend on the selection.
  const Case cases[] = {
      {"Apply", "data.filterBy", Json{{"column", "C"}, {"clear", true}}},
      {"Clear Filter", "data.filterBy", Json{{"column", "C"}, {"clear", true}}},
      {"\u2191  Sort Ascending", "data.sortAscending", Json{{"column", "C"}}},
      {"\u2193  Sort Descending", "data.sortDescending", Json{{"column", "C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    DropdownFixture d;
    d.click(c.button);
    EXPECT_TRUE(d.done);
    ASSERT_TRUE(d.last_sent());
    EXPECT_EQ(d.last_sent()->first, c.command);
    EXPECT_EQ(d.last_sent()->second, c.params);
    EXPECT_FALSE(d.app->message_box);  // the failure of a command not built yet is dropped
  }
}

TEST(FilterDropdown, EnterAppliesOnlyWithSomethingChecked) {
  DropdownFixture d;
  d.click("(Select All)");  // unchecks everything
  d.h.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  EXPECT_FALSE(d.done);
  EXPECT_FALSE(d.last_sent());
  // Unlike Enter, the Apply button accepts an empty choice and sends it as no values and no
  // blanks, which is not the same request as clear.
  d.click("Apply");
  EXPECT_TRUE(d.done);
  ASSERT_TRUE(d.last_sent());
  EXPECT_EQ(d.last_sent()->second, (Json{{"column", "C"}, {"values", Json::array()}, {"blanks", false}}));

  DropdownFixture e;
  e.click("North");
  // The last click was on a checkbox, so no drop-down button has the focus and Enter counts as
  // apply.
  e.h.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  EXPECT_TRUE(e.done);
  ASSERT_TRUE(e.last_sent());
  EXPECT_EQ(e.last_sent()->second, (Json{{"column", "C"}, {"values", {"South"}}, {"blanks", true}}));
}

TEST(FilterDropdown, SearchHidesEntriesAndSelectAllTakesOnlyTheVisibleOnes) {
  DropdownFixture d;
  d.values = {{"Apple", true}, {"Grape", true}, {"Banana", true}, {"Apricot", true}};
  d.h.frame();  // the search box takes the focus
  d.h.frame({InputEvent::text_event("  Ap")});
  platform::HarnessFrame f = d.h.frame();
  EXPECT_TRUE(node(f, "(Select All Search Results)"));
  EXPECT_FALSE(node(f, "(Select All)"));
  EXPECT_TRUE(node(f, "Apple"));
  EXPECT_TRUE(node(f, "Grape"));  // "grape" holds "ap"
  EXPECT_TRUE(node(f, "Apricot"));
  EXPECT_FALSE(node(f, "Banana"));
  // The three matches are all checked, so this click unchecks them. Banana is hidden by the search
  // and keeps its check, which is why Apply then sends it alone.
  d.click("(Select All Search Results)");
  d.click("Apply");
  ASSERT_TRUE(d.last_sent());
  EXPECT_EQ(d.last_sent()->second, (Json{{"column", "C"}, {"values", {"Banana"}}, {"blanks", false}}));
}

// Enter sends only entries that are checked and also match the search. For "ap" that is Apple,
// Grape and Apricot; Banana and "(Blanks)" are checked as well but stay out, so blanks is false.
TEST(FilterDropdown, EnterInTheSearchBoxKeepsWhatTheSearchFound) {
  const struct {
    const char* search;
    Json params;
  } cases[] = {
      {"ap", Json{{"column", "C"}, {"values", {"Apple", "Grape", "Apricot"}}, {"blanks", false}}},
      {"  APR ", Json{{"column", "C"}, {"values", {"Apricot"}}, {"blanks", false}}},
      {"", Json{{"column", "C"}, {"clear", true}}},  // no search: every entry checked clears
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    DropdownFixture d;
    d.values = {{"Apple", true}, {"Grape", true}, {"Banana", true}, {"Apricot", true}, {"(Blanks)", true}};
    d.h.frame();  // the search box takes the focus
    // The empty case sends no text event at all, leaving the search box as it was opened.
    if (*c.search) d.h.frame({InputEvent::text_event(c.search)});
    d.h.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
    EXPECT_TRUE(d.done);
    ASSERT_TRUE(d.last_sent());
    EXPECT_EQ(d.last_sent()->second, c.params);
  }
  // A search that finds nothing: Enter does nothing.
  DropdownFixture d;
  // Focus, text and key each get a frame of their own, so the search is already in place when
  // Enter arrives.
  d.h.frame();
  d.h.frame({InputEvent::text_event("zz")});
  d.h.frame({InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)});
  EXPECT_FALSE(d.done);
  EXPECT_FALSE(d.last_sent());
}

TEST(FilterDropdown, LayoutIsUntranslatedAndTheListStopsAt220) {
  DropdownFixture d;
  d.values.clear();
  for (int i = 0; i < 40; ++i) d.values.push_back({"Value " + std::to_string(i), true});
  d.h.frame();
  // The language is changed after the first frame, and the labels looked up below must still be
  // the English ones.
  widgets::set_current_language(d.h.ctx(), Language::Japanese);
  const platform::HarnessFrame f = d.h.frame();
  EXPECT_EQ(d.used.width(), FILTER_DROPDOWN_WIDTH);
  for (const char* t : {"\u2191  Sort Ascending", "Filter", "(Select All)", "Clear Filter", "Apply"})
    EXPECT_TRUE(node(f, t)) << t;
  const std::optional<platform::AccessNode> all = node(f, "(Select All)"), apply = node(f, "Apply");
  ASSERT_TRUE(all && apply);
  float list_bottom = 0;
  std::size_t rows = 0;
  for (const platform::AccessNode& n : f.accessibility)
    if (n.label.starts_with("Value ")) {
      ++rows;
      list_bottom = std::max(list_bottom, n.rect.max.y);
    }
  EXPECT_EQ(rows, 11u);  // 220 px of 20 px rows
  // The allowance is 4 pixels between the select-all row and the list, plus a hundredth for float
  // rounding.
  EXPECT_LE(list_bottom - all->rect.max.y, FILTER_LIST_MAX_HEIGHT + 4 + 0.01f);
  // The wheel scrolls the list.
  const std::optional<platform::AccessNode> first = node(f, "Value 0");
  ASSERT_TRUE(first);
  // The pointer is moved over the list first so that the wheel is meant for it. Value 5 was in
  // view before as well, so the second check below catches a scroll that goes too far.
  d.h.frame({InputEvent::moved(first->rect.center()), InputEvent::wheel({0, -100})});
  const platform::HarnessFrame g = d.h.frame();
  EXPECT_FALSE(node(g, "Value 0"));
  EXPECT_TRUE(node(g, "Value 5"));
}

TEST(FilterDropdown, AMillionValuesDrawOnlyTheRowsInView) {
  DropdownFixture d;
  d.values.clear();
  d.values.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) d.values.push_back({std::to_string(i), true});
  d.h.frame();
  const platform::HarnessFrame f = d.h.frame();
  std::size_t boxes = 0, texts = 0;
  for (const platform::AccessNode& n : f.accessibility) boxes += n.kind == "checkbox";
  for (const platform::Shape& s : f.shapes.shapes()) texts += s.kind == platform::ShapeKind::Text;
  // The count must not grow with the list: a million values give the same 11 rows as the 40 values
  // in the test above.
  EXPECT_EQ(boxes, 12u);  // select all and the 11 rows in view
  EXPECT_LT(texts, 40u);  // the frame's time is measured by bench_grid_menus
}

TEST(FilterDropdown, EditsStayInMemoryUntilClearedAndButtonsAreKnown) {
  DropdownFixture d;
  d.click("South");
  const FilterMemoryIds ids = filter_memory_ids(2);
  // The memory ids depend on the column, which keeps the edits for C apart from those for D.
  EXPECT_NE(ids.sel, filter_memory_ids(3).sel);
  EXPECT_TRUE(d.h.ctx().memory().find<FilterButtonIds>(ids.buttons));
  // The stored edits win over the values of later frames.
  d.values = {{"North", true}, {"South", true}, {"(Blanks)", true}};
  // The values just passed have South checked, yet the earlier click still counts, so only North
  // and the blanks are sent.
  d.click("Apply");
  EXPECT_EQ(d.last_sent()->second, (Json{{"column", "C"}, {"values", {"North"}}, {"blanks", true}}));
  // Forgets both the edits and the button ids. The next frame starts again from the values passed
  // in, where everything is checked, so Apply now clears.
  clear_filter_memory(d.h.ctx(), ids);
  EXPECT_FALSE(d.h.ctx().memory().find<FilterButtonIds>(ids.buttons));
  d.done = false;
  d.click("Apply");
  EXPECT_EQ(d.last_sent()->second, (Json{{"column", "C"}, {"clear", true}}));
  // The keyboard focus on Apply is known to the host.
  const platform::HarnessFrame f = d.h.frame();
  const std::optional<platform::AccessNode> apply = node(f, "Apply");
  ASSERT_TRUE(apply);
  // The id comes from a drawn frame, and a further frame runs after the request before the focus
  // is checked. This is the same check the fixture uses to hold back Enter.
  d.h.ctx().request_focus(apply->id);
  d.h.frame();
  EXPECT_TRUE(filter_buttons_have_focus(d.h.ctx(), ids));
}

}  // namespace
}  // namespace quorvel::ui::grid
