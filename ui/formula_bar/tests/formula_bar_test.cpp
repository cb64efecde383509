// The formula bar in the headless harness: the name box's rules (through its field and directly),
// its drop list, the Cancel, Enter, Insert Function and expand buttons, and the text the content
// box shows for the active cell.
#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/formula_bar/formula_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/dates.hpp"
#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/table.hpp"
#include "ui/formula_bar/name_box.hpp"
#include "ui/language.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::formula_bar {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Rect;
using platform::Vec2;

// A UiApp with a blank workbook and the formula bar installed, driven frame by frame without a
// window. The clock lambda captures this, so a Fixture has to stay at the address where it was
// built.
struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    install_formula_bar(*app);
    app->record_commands = true;
    h = std::make_unique<platform::Harness>(*app, Vec2{1200, 700});
    for (int i = 0; i < 4; ++i) frame();
    // Commands recorded during the first frames are dropped, so sent() reports what the test
    // itself caused.
    app->sent_commands.clear();
  }
  platform::HarnessFrame frame(std::vector<InputEvent> events = {}) {
    // The app's clock and the harness's frame time advance by the same 16 ms, so time measured by
    // either agrees.
    now += 16;
    return h->frame(std::move(events), 16);
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  // Changes the workbook as a file would have it (names, tables, pictures, protection).
  template <typename F>
  void edit_model(F&& change) {
    // The workbook is copied, changed and swapped in whole; whoever still holds the old pointer
    // keeps seeing the old state.
    auto copy = std::make_shared<model::Workbook>(*book().model);
    change(*copy);
    book().model = copy;
  }
  template <typename F>
  void edit_sheet(F&& change) {
    edit_model([&](model::Workbook& wb) {
      // The active sheet is copied the same way and put back after the change. The change must
      // therefore work on the sheet it is given: edits made to the active sheet through wb would
      // be overwritten by the set below.
      auto sheet = std::make_shared<model::Sheet>(*wb.sheets[wb.active_sheet]);
      change(*sheet, wb);
      wb.sheets.set(wb.active_sheet, sheet);
    });
  }
  void add_name(std::string name, std::string formula, bool hidden = false) {
    edit_model([&](model::Workbook& wb) {
      std::vector<model::DefinedName> names = wb.names.get();
      model::DefinedName n;
      n.name = std::move(name);
      n.formula = std::move(formula);
      n.hidden = hidden;
      names.push_back(std::move(n));
      wb.names = std::move(names);
    });
  }
  void run(std::string_view id, Json params) {
    // Runs on the engine directly, not through the app's execute_command. A failed ASSERT leaves
    // just this helper, and the calling test continues.
    auto r = engine::run_command_for_ui(app->engine, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  void select(std::string_view a1) {
    const auto range = core::parse_a1(a1);
    ASSERT_TRUE(range);
    // The active cell is the range's start, so "E1:F2" selects four cells with E1 active. No
    // command is involved.
    engine::Selection s{{*range}, range->start, range->start};
    book().set_selection(s);
  }
  // The rectangle of the widget the accessibility record names (first match).
  std::optional<Rect> widget(std::string_view label, std::string_view kind = {}) {
    // Runs a frame of its own, so the rectangle is up to date with the last change; each lookup
    // therefore also moves the time on by 16 ms.
    const auto f = frame();
    for (const auto& node : f.accessibility)
      if (node.label == label && (kind.empty() || node.kind == kind)) return node.rect;
    return std::nullopt;
  }
  void click(Vec2 p) {
    // Press and release go into separate frames, as they would with a real mouse; the move comes
    // first so that the pointer is already at p when the button goes down.
    frame({InputEvent::moved(p), InputEvent::button_event(p, platform::PointerButton::Primary, true)});
    frame({InputEvent::button_event(p, platform::PointerButton::Primary, false)});
  }
  // A point at {44, 179}: 38 + 126 is the height of the title bar and ribbon, so this lies 15 px
  // below the top of the bar.
  static Vec2 name_field() { return {8 + 6 + 30, 38 + 126 + 3 + 3 + 9}; }
  void type_into_name_box(std::string_view text) {
    click(name_field());
    std::vector<InputEvent> keys;
    // Ctrl+A selects whatever the box holds, so the text event in the next frame replaces it
    // instead of being inserted at the caret.
    keys.push_back(InputEvent::key_event(Key::A, true, platform::Modifiers{.ctrl = true}));
    keys.push_back(InputEvent::key_event(Key::A, false, platform::Modifiers{.ctrl = true}));
    frame(std::move(keys));
    frame({InputEvent::text_event(std::string(text))});
  }
  void press(Key key) { frame({InputEvent::key_event(key, true), InputEvent::key_event(key, false)}); }
  // Hands over the recorded commands and leaves the list empty, so each call answers what was sent
  // since the one before.
  std::vector<std::pair<std::string, Json>> sent() { return std::exchange(app->sent_commands, {}); }
};

using Sent = std::vector<std::pair<std::string, Json>>;

// Sends each entry through the real field with mouse and keys and compares the command that comes
// out, whether or not the engine accepts it.
TEST(NameBox, TypedEntriesThroughTheField) {
  Fixture f;
  f.add_name("Sales", "Sheet1!$B$2:$C$3");
  struct Case {
    std::string typed;
    Sent expected;
  };
  const Case cases[] = {
      {"  b5  ", {{"edit.goTo", Json{{"reference", "b5"}}}}},
      {"Sheet2!A1", {{"edit.goTo", Json{{"reference", "Sheet2!A1"}}}}},
      {"Sales", {{"edit.goTo", Json{{"reference", "Sales"}}}}},
      {"A1", {}},    // the box's own text
      {"Sales_Total", {{"formulas.defineName", Json{{"name", "Sales_Total"}}}}},
      {"   ", {}},   // nothing but blanks
  };
  for (const Case& c : cases) {
    // Earlier cases may have moved the selection; the "A1" case counts as the box's own text only
    // while A1 is selected.
    f.select("A1");
    f.app->reveal_active_cell = false;
    f.app->message_box.reset();
    f.frame();  // the message box of the case before no longer covers the bar
    f.type_into_name_box(c.typed);
    // The field keeps the text as typed, blanks included; trimming happens when Enter runs the
    // entry, so "  b5  " is sent as "b5".
    EXPECT_EQ(f.app->name_box_input, c.typed) << c.typed;
    f.press(Key::Enter);
    EXPECT_EQ(f.sent(), c.expected) << c.typed;
    // The flag was cleared above, so it shows that an entry which does nothing also leaves the
    // scroll position alone.
    EXPECT_EQ(f.app->reveal_active_cell, !c.expected.empty()) << c.typed;
    EXPECT_FALSE(f.app->name_box_input) << c.typed;
    EXPECT_FALSE(f.h->ctx().has_focus(platform::Id::fixed(NAME_BOX_ID))) << c.typed;
  }
}

// A click into the box selects its whole text, wherever it lands, so that what is typed replaces
// the reference shown; a second click in the box, now editing, places the caret as usual.
TEST(NameBox, AClickSelectsTheWholeTextSoTypingReplacesIt) {
  Fixture f;
  const Vec2 at = Fixture::name_field();
  // The offsets put the click at x = 16, 44 and 84, that is before, at and beyond the usual point
  // in the field.
  for (const float dx : {-28.0f, 0.0f, 40.0f}) {
    f.select("A5");
    f.frame();
    f.click({at.x + dx, at.y});
    f.frame();
    f.frame({InputEvent::text_event("B2:M4")});
    EXPECT_EQ(f.app->name_box_input, "B2:M4") << dx;
    f.press(Key::Enter);
    EXPECT_EQ(f.sent(), (Sent{{"edit.goTo", Json{{"reference", "B2:M4"}}}})) << dx;
    EXPECT_FALSE(f.app->message_box) << dx;
  }
  f.select("A5");
  f.frame();
  f.click(at);
  // 60 frames of 16 ms are 960 ms.
  for (int i = 0; i < 60; ++i) f.frame();  // long enough not to be a double click
  f.click({at.x + 60, at.y});  // past the end of "A5"
  f.frame();
  f.frame({InputEvent::text_event("0")});
  // The caret stood behind "A5", so "0" is appended; had the second click selected the text again,
  // the box would hold "0" alone.
  EXPECT_EQ(f.app->name_box_input, "A50");
}

TEST(NameBox, RefusedEntryShowsTheEngineText) {
  Fixture f;
  // The part after "!" parses as a cell, so the entry is sent as a jump and it is the engine that
  // refuses the unknown sheet.
  f.type_into_name_box("Sheet9!A1");
  f.press(Key::Enter);
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Ombrisk");
  // The wording belongs to the engine, so the test asks just for some text.
  EXPECT_FALSE(f.app->message_box->text.empty());
  // A new name: the request is sent and the engine defines it, with nothing to show.
  f.app->message_box.reset();
  // A frame without the message box has to pass before the bar can be clicked again.
  f.frame();
  f.type_into_name_box("Totals");
  f.press(Key::Enter);
  // The first entry's commands were not taken out of the list, hence the look at the last one.
  EXPECT_EQ(f.sent().back(), (std::pair<std::string, Json>{"formulas.defineName", Json{{"name", "Totals"}}}));
  EXPECT_FALSE(f.app->message_box);
  EXPECT_FALSE(f.app->toast);
}

// Escape drops the typed text without sending anything; the selection never moved, so the box's
// text is "A1" again.
TEST(NameBox, EscapeRestoresTheSelectionText) {
  Fixture f;
  f.type_into_name_box("C7");
  EXPECT_EQ(f.app->name_box_input, "C7");
  f.press(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app->name_box_input);
  EXPECT_TRUE(f.sent().empty());
  f.frame();
  EXPECT_EQ(name_box_text(*f.app), "A1");
}

// Asks name_box_action directly, without field or engine command, so entries for sheets the
// workbook lacks can be checked too.
TEST(NameBox, NamesThenTablesThenReferencesElseDefine) {
  Fixture f;
  f.add_name("Sales", "Sheet1!$B$2:$C$3");
  // Tables are put straight into the model, as the rule looks them up there.
  f.edit_sheet([](model::Sheet& sheet, model::Workbook&) {
    model::Table t;
    t.id = 1;
    t.name = "Orders";
    t.range = *core::parse_a1("E1:F4");
    sheet.tables.push_back(t);
  });
  struct Case {
    std::string_view text;
    NameBoxAction action;
  };
  // Lower and upper case variants show that names and tables are found regardless of case. "XFE1"
  // lies one column past XFD, the last one, so it is no reference and becomes a name; "2:5" and
  // "B:D" are whole rows and columns.
  const Case cases[] = {
      {"Sales", NameBoxAction::Jump},   {"sales", NameBoxAction::Jump},  {"Orders", NameBoxAction::Jump},
      {"ORDERS", NameBoxAction::Jump},  {"B5", NameBoxAction::Jump},     {"$B$5", NameBoxAction::Jump},
      {"A1:C3", NameBoxAction::Jump},   {"2:5", NameBoxAction::Jump},    {"B:D", NameBoxAction::Jump},
      {"Sheet2!A1", NameBoxAction::Jump}, {"'My Sheet'!B2", NameBoxAction::Jump},
      {"Sales_Total", NameBoxAction::Define}, {"XFE1", NameBoxAction::Define}, {"Sheet1!", NameBoxAction::Define},
      {"", NameBoxAction::None},        {"  ", NameBoxAction::None},     {"A1", NameBoxAction::None},
      {" A1 ", NameBoxAction::None},
  };
  for (const Case& c : cases) EXPECT_EQ(name_box_action(*f.app, c.text), c.action) << c.text;
}

TEST(NameBox, DefinedThenTypedAgainJumps) {
  Fixture f;
  run_name_box_entry(*f.app, "Sales_Total");
  EXPECT_EQ(f.sent(), (Sent{{"formulas.defineName", Json{{"name", "Sales_Total"}}}}));
  // Once the name exists (as the formulas commands will make it), the same entry jumps to it.
  f.add_name("Sales_Total", "Sheet1!$A$1");
  // An entry equal to the box's own text does nothing, so the selection moves off A1, the cell the
  // name stands for, before the name is entered again.
  f.select("B2");
  run_name_box_entry(*f.app, "Sales_Total");
  EXPECT_EQ(f.sent(), (Sent{{"edit.goTo", Json{{"reference", "Sales_Total"}}}}));
}

TEST(NameBox, DropListOfVisibleNames) {
  Fixture f;
  // The point is {117, 178}, on the arrow at the right end of the name box; the same click opens
  // and closes the list.
  const Vec2 arrow{8 + 118 - 16 + 7, 38 + 126 + 3 + 4 + 7};
  f.click(arrow);
  EXPECT_TRUE(f.widget("No names defined"));
  f.click(arrow);  // closes it
  EXPECT_FALSE(f.widget("No names defined"));

  // The last argument marks the name as hidden; it exists in the workbook but must not reach the
  // list.
  f.add_name("Solver_model", "Sheet1!$A$1", true);
  f.click(arrow);
  EXPECT_TRUE(f.widget("No names defined"));  // hidden names only
  f.click(arrow);

  f.add_name("Sales", "Sheet1!$B$2:$C$3");
  // Adds a second "Sales" that differs in scope, to show that the list does not merge equal names.
  f.edit_model([](model::Workbook& wb) {
    std::vector<model::DefinedName> names = wb.names.get();
    model::DefinedName local;
    local.name = "Sales";
    local.scope = 0;
    local.formula = "Sheet1!$D$4";
    names.push_back(local);
    wb.names = names;
  });
  EXPECT_EQ(name_list_names(*f.app), (std::vector<std::string>{"Sales", "Sales"}));
  f.click(arrow);
  // The kind restricts the search to rows of the menu, since the label alone could match another
  // widget.
  const std::optional<Rect> row = f.widget("Sales", "menu_item");
  ASSERT_TRUE(row);
  f.click(row->center());
  // Two rows carry the same text, yet the click sends a single command: rows are told apart by
  // more than their label.
  EXPECT_EQ(f.sent(), (Sent{{"edit.goTo", Json{{"reference", "Sales"}}}}));
  EXPECT_TRUE(f.app->reveal_active_cell);
  EXPECT_FALSE(f.app->message_box);  // a jump from the list reports nothing
  EXPECT_FALSE(f.widget("Sales", "menu_item"));  // the list closed on the click
}

// Clicks each button first without and then with an open edit, and checks both the editor's state
// and the commands sent.
TEST(FormulaBar, CancelEnterAndInsertFunction) {
  Fixture f;
  test_support::draw_every_view(*f.app);
  // Without an edit Cancel and Enter do nothing.
  const std::optional<Rect> cancel = f.widget("Cancel"), enter = f.widget("Enter"), fx = f.widget("Insert Function");
  ASSERT_TRUE(cancel && enter && fx);
  f.click(cancel->center());
  f.click(enter->center());
  EXPECT_TRUE(f.sent().empty());

  begin_cell_edit(*f.app, std::string("12"));
  ASSERT_TRUE(f.app->cell_editor);
  // Set by hand, so that Ready after the click shows that Cancel reset the mode.
  f.app->edit_mode = EditMode::Enter;
  f.click(cancel->center());
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.app->edit_mode, EditMode::Ready);
  // Cancelling discards "12" without touching the workbook.
  EXPECT_TRUE(f.sent().empty());

  f.select("B3");
  begin_cell_edit(*f.app, std::string("12"));
  f.click(enter->center());
  EXPECT_FALSE(f.app->cell_editor);
  // sent() empties the list, so it is called once and its result kept for the checks below.
  const Sent sent = f.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().first, "cell.set");
  EXPECT_EQ(sent.front().second.at("cell"), "B3");
  EXPECT_EQ(sent.front().second.at("input"), "12");
  // Rows and columns count from 0, so {2, 1} is B3, the cell that was edited.
  EXPECT_EQ(f.book().active_cell, (core::CellRef{2, 1}));  // no move after Enter in the bar

  f.click(fx->center());
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "insertFunction");
}

TEST(FormulaBar, ClickIntoTheBoxOpensAnEditThereAndExpandToggles) {
  Fixture f;
  f.run("cell.set", Json{{"cell", "A1"}, {"input", "=1+2"}});
  f.frame();
  // The content box is found by its text, because it reports what it shows as its label.
  const std::optional<Rect> box = f.widget("=1+2");
  ASSERT_TRUE(box);
  // 18 px: the bar's 30 less 6 above and 6 below.
  EXPECT_EQ(box->height(), 30 - 6 - 6);
  f.click(box->center());
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_TRUE(f.app->cell_editor->in_formula_bar);

  // Drops the edit without committing it, so the cell and the box's label stay "=1+2".
  f.app->cell_editor.reset();
  const std::optional<Rect> expand = f.widget("Expand formula bar");
  ASSERT_TRUE(expand);
  f.click(expand->center());
  EXPECT_TRUE(f.app->ui_state.formula_bar_expanded);
  f.frame();
  const std::optional<Rect> tall = f.widget("=1+2");
  ASSERT_TRUE(tall);
  // The same margins leave 60 of the expanded bar's 72 px.
  EXPECT_EQ(tall->height(), 72 - 6 - 6);
  // The grid starts below the bar: title bar, ribbon and the 72 px bar.
  ASSERT_TRUE(f.app->grid_rect);
  // 236 px from the top of the window; with the bar collapsed the same sum gives 194, and with it
  // hidden 164.
  EXPECT_EQ(f.app->grid_rect->min.y, 38 + 126 + 72);
  // The button keeps its label while the bar is expanded, so the same lookup finds it for
  // collapsing.
  f.click(f.widget("Expand formula bar")->center());
  EXPECT_FALSE(f.app->ui_state.formula_bar_expanded);
  f.frame();
  EXPECT_EQ(f.app->grid_rect->min.y, 38 + 126 + 30);
  // The View tab's switch hides the bar.
  f.app->engine.prefs.formula_bar = false;
  f.frame();
  f.frame();
  EXPECT_EQ(f.app->grid_rect->min.y, 38 + 126);
}

TEST(FormulaBar, ContentOfTheActiveCell) {
  Fixture f;
  f.run("cell.set", Json{{"cell", "A1"}, {"input", "=SUM(1,2)"}});
  f.run("cell.set", Json{{"cell", "B1"}, {"input", "1.5"}});
  f.run("cell.set", Json{{"cell", "C1"}, {"input", "hello"}});
  // Spills over D1:D3, which gives D2 a value but no formula of its own.
  f.run("cell.set", Json{{"cell", "D1"}, {"input", "=SEQUENCE(3)"}});
  // The command names E1 alone; the selected range E1:F2 is what the array entry covers, so F2
  // belongs to it.
  f.select("E1:F2");
  f.run("cell.set", Json{{"cell", "E1"}, {"input", "=1+2"}, {"array", true}});
  struct Case {
    std::string_view cell;
    std::string_view shown;
  };
  const Case cases[] = {
      {"A1", "=SUM(1,2)"}, {"B1", "1.5"}, {"C1", "hello"},
      {"D1", "=SEQUENCE(3)"}, {"D2", "=SEQUENCE(3)"},  // a spilled cell shows its anchor's formula
      {"E1", "{=1+2}"},       {"F2", "=1+2"},           // an array entry in braces at its anchor only
      {"G9", ""},
  };
  // Asks for the text directly, so no frame has to be drawn between the cases.
  for (const Case& c : cases) {
    f.select(c.cell);
    EXPECT_EQ(formula_bar_content_text(*f.app), c.shown) << c.cell;
  }
}

// A cell that holds no formula shows in the bar and opens in the editor as the text that, entered
// unchanged, gives it back: Enter after an edit that typed nothing leaves the cell as it was, in
// any format and in each interface language (the Spanish one reads a decimal comma).
TEST(FormulaBar, ContentIsTheEntryFormAndEnterKeepsTheCell) {
  struct Case {
    const char* code;
    core::Value value;
    const char* english;
    const char* spanish;
  };
  // A whole serial day; adding 0.5625 gives 13:30, as 0.5625 * 24 = 13.5 hours.
  const double day = *core::date_to_serial(false, 2026, 1, 15);
  // A text that would be read as a number on entry needs a leading apostrophe: "00123" in each
  // language, and "2,5" in Spanish, where it means 2.5. A percent format shows 0.123456 as
  // "12.3456%", which reads back as the same value without rounding to the displayed "12%".
  const std::vector<Case> cases = {
      {"0.00", core::Value::number(2.3456), "2.3456", "2,3456"},
      {"#,##0.00 \"kg\"", core::Value::number(32.0512820512819), "32.0512820512819", "32,0512820512819"},
      {"0%", core::Value::number(0.123456), "12.3456%", "12,3456%"},
      {"\"$\"#,##0.00", core::Value::number(1234.56), "1234.56", "1234,56"},
      {"#,##0", core::Value::number(-1234567.891), "-1234567.891", "-1234567,891"},
      {"# ?/?", core::Value::number(0.3), "0.3", "0,3"},
      {"d-mmm-yy", core::Value::number(day), "1/15/2026", "1/15/2026"},
      {"m/d/yyyy h:mm", core::Value::number(day + 0.5625), "1/15/2026 13:30:00", "1/15/2026 13:30:00"},
      {"h:mm AM/PM", core::Value::number(0.5625), "13:30:00", "13:30:00"},
      {"General", core::text_value("00123"), "'00123", "'00123"},
      {"General", core::text_value("2,5"), "2,5", "'2,5"},
      // "." groups thousands in the Spanish reading: a text of grouped digits keeps an apostrophe, and
      // a number's point becomes the decimal comma, which that reading takes back.
      {"General", core::text_value("1.234,5"), "1.234,5", "'1.234,5"},
      {"General", core::text_value("1.234.567"), "1.234.567", "'1.234.567"},
      {"General", core::Value::number(1.234), "1.234", "1,234"},
      {"#,##0", core::Value::number(1234567), "1234567", "1234567"},
      {"General", core::text_value("32.05 kg"), "32.05 kg", "32.05 kg"},
      {"@", core::text_value("2,5"), "2,5", "2,5"},
      // Typed back, a number in a text-formatted cell would be a text: left unchanged, it stays a number.
      {"@", core::Value::number(42.5), "42.5", "42.5"},
      {"0.00", core::Value::boolean(true), "TRUE", "TRUE"},
  };
  // German is expected to give the English column: among the three languages, Spanish alone
  // changes how numbers are written here.
  for (const Language language : {Language::English, Language::German, Language::Spanish}) {
    Fixture f;
    f.app->ui_state.language = language;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      // Case i has row i of column A to itself, so one case cannot disturb the next.
      const core::CellRef at{std::uint32_t(i), 0};
      // The value and its style are written into the model directly, so no entry parsing can alter
      // them before the test begins.
      f.edit_sheet([&](model::Sheet& sheet, model::Workbook& wb) {
        model::Style style = wb.styles->styles.front();
        style.set_num_fmt(c.code);
        const std::uint32_t id = model::intern_style(wb.styles.mut(), style);
        model::set_cell(sheet, at.row, at.col, model::Cell{c.value, nullptr, id});
      });
      // A copy of the cell, not a pointer, because the commit may replace the workbook that holds
      // it.
      const model::Cell before = *model::get_cell(f.book().model->sheets[0]->cells, at.row, at.col);
      SCOPED_TRACE(std::string(c.code) + " in " + std::string(language_code(language)));
      f.select(core::cell_ref_to_a1(at));
      const std::string want = language == Language::Spanish ? c.spanish : c.english;
      EXPECT_EQ(formula_bar_content_text(*f.app), want);
      // No starting text is given, so the editor opens with the cell's own content, which must be
      // the text the bar shows.
      begin_cell_edit(*f.app, std::nullopt);
      ASSERT_TRUE(f.app->cell_editor);
      EXPECT_EQ(f.app->cell_editor->text, want);
      ASSERT_TRUE(commit_cell_edit(*f.app, 0, 0, false, false));
      const model::Cell* after = model::get_cell(f.book().model->sheets[0]->cells, at.row, at.col);
      ASSERT_NE(after, nullptr);
      // Value, style and formula are compared separately: an entry such as "1/15/2026" could keep
      // the value and still change the number format.
      EXPECT_EQ(after->value, before.value);
      EXPECT_EQ(after->style, before.style);
      EXPECT_EQ(after->formula, nullptr);
    }
  }
}

// Covers cells whose text comes from somewhere other than their own value, then the same formulas
// once protection hides them.
TEST(FormulaBar, ContentOfPicturesMergesAndHiddenFormulas) {
  Fixture f;
  f.run("cell.set", Json{{"cell", "A1"}, {"input", "=2*3"}});
  f.run("cell.set", Json{{"cell", "A3"}, {"input", "=SEQUENCE(2)"}});
  f.run("cell.set", Json{{"cell", "C3"}, {"input", "merged"}});
  f.edit_sheet([](model::Sheet& sheet, model::Workbook& wb) {
    auto logo = std::make_shared<model::CellPicture>();
    logo->alt = "Logo";
    // {5, 0} is A6 and {6, 0} is A7; the second picture has no alternative text, so the bar falls
    // back to a general wording.
    sheet.cell_pictures.insert_or_assign(core::CellRef{5, 0}, model::SharedCellPicture(logo));
    sheet.cell_pictures.insert_or_assign(core::CellRef{6, 0},
                                         model::SharedCellPicture(std::make_shared<model::CellPicture>()));
    // D4 lies inside the merge and holds nothing itself; the bar shows the text of C3, the merge's
    // first cell.
    sheet.merges.push_back(*core::parse_a1("C3:D4"));
  });
  struct Case {
    std::string_view cell;
    std::string_view shown;
  };
  for (const Case& c : {Case{"A6", "Picture: Logo"}, Case{"A7", "Picture in cell"}, Case{"D4", "merged"},
                        Case{"A1", "=2*3"}, Case{"A4", "=SEQUENCE(2)"}}) {
    f.select(c.cell);
    EXPECT_EQ(formula_bar_content_text(*f.app), c.shown) << c.cell;
  }
  // Protected, with styles that hide the formulas: nothing for the formula and for its spill.
  f.edit_sheet([](model::Sheet& sheet, model::Workbook& wb) {
    // A style with hidden set has no effect on its own; the sheet must be protected as well, which
    // is done after the cells are styled.
    model::Style hidden = wb.styles->styles.front();
    hidden.protection.hidden = true;
    const std::uint32_t id = model::intern_style(wb.styles.mut(), hidden);
    for (const core::CellRef at : {core::CellRef{0, 0}, core::CellRef{2, 0}})
      model::cell_mut(sheet.cells, at.row, at.col, [&](model::Cell& c) { c.style = id; });
    sheet.protection = model::SheetProtection{};
  });
  // A4 did not get the hidden style: its text is the formula of A3, which spills over it, so
  // hiding A3 hides it there too.
  for (const std::string_view cell : {"A1", "A3", "A4"}) {
    f.select(cell);
    EXPECT_EQ(formula_bar_content_text(*f.app), "") << cell;
  }
}

// The workbook keeps one form of the formula, and the display follows the language: in Spanish the
// comma is the decimal sign, so "1.5,2" becomes "1,5;2". Switching back gives the English text
// again.
TEST(FormulaBar, SpanishFormulaAndArrayText) {
  Fixture f;
  f.run("cell.set", Json{{"cell", "A1"}, {"input", "=SUM(1.5,2)"}});
  f.run("cell.set", Json{{"cell", "B1"}, {"input", "=IF(TRUE,1,0)"}});
  f.app->ui_state.language = Language::Spanish;
  f.select("A1");
  EXPECT_EQ(formula_bar_content_text(*f.app), "=SUMA(1,5;2)");
  f.select("B1");
  EXPECT_EQ(formula_bar_content_text(*f.app), "=SI(VERDADERO;1;0)");
  f.app->ui_state.language = Language::English;
  EXPECT_EQ(formula_bar_content_text(*f.app), "=IF(TRUE,1,0)");
}

TEST(FormulaBar, EditInTheBarShowsTheFunctionHelpUnderIt) {
  Fixture f;
  // The open "=SUM(1,2,3,4" leaves the cursor in the fourth argument, index 3, so the help is a
  // signature and not a list of names.
  begin_cell_edit(*f.app, std::string("=SUM(1,2,3,4"), true);
  f.frame();
  // The output of the frame before is not looked at; the shapes of this one are searched.
  const auto out = f.frame();
  std::vector<std::string> texts;
  float help_top = 0;
  for (const platform::Shape& s : out.shapes.shapes()) {
    if (s.kind != platform::ShapeKind::Text || !s.galley) continue;
    texts.push_back(s.galley->text);
    // Stays 0 when the label is not drawn, so the position check below fails as well.
    if (s.galley->text == "SUM(") help_top = s.rect.min.y;
  }
  const auto has = [&](std::string_view t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  // Each label of the signature is painted as a text of its own, so whole labels such as "SUM("
  // and "[number2]" can be matched exactly.
  EXPECT_TRUE(has("SUM(")) << "no help";
  EXPECT_TRUE(has("[number2]"));
  EXPECT_TRUE(has("..."));
  EXPECT_GT(help_top, 38 + 126 + 30);  // under the bar
  // Cancel closes the edit and the help with it.
  f.click(f.widget("Cancel")->center());
  EXPECT_FALSE(f.app->cell_editor);
  f.frame();
  // Checked on a later frame, once the closed editor has had a frame to take its pop-up away.
  const auto after = f.frame();
  for (const platform::Shape& s : after.shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley) EXPECT_NE(s.galley->text, "[number2]");
}

}  // namespace
}  // namespace quorvel::ui::formula_bar
