// The keymap on its own: the chord table by key position, the clock and date texts, the filter
// button, and the dispatch of a chord in a frame of the harness (AltGr, the sideways page).
#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/keymap/keymap.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::keymap {
namespace {

using platform::InputEvent;

// Tests the map at two levels. The table, clock and cell tests call its functions directly and
// compare what they return. The dispatch tests build a `KeymapFrame`, hand it a press and let a
// harness frame carry it to `apply_keymap`, then read the outcome from the app: selection, zoom,
// dialog or cell editor. The app keeps its state between the presses of one test, so later
// expectations build on earlier ones.
Modifiers mods(bool ctrl, bool shift, bool alt) {
  Modifiers m;
  m.ctrl = m.command = ctrl;
  m.shift = shift;
  m.alt = alt;
  return m;
}
// The arguments run Ctrl, Shift, Alt, so CTRL_ALT has its middle one false. Each Ctrl set also
// carries `command`, because `mods` sets both flags together.
const Modifiers NONE{}, CTRL = mods(true, false, false), CTRL_SHIFT = mods(true, true, false),
                ALT = mods(false, false, true), ALT_SHIFT = mods(false, true, true), CTRL_ALT = mods(true, false, true),
                SHIFT = mods(false, true, false);

TEST(KeymapTable, FormattingChordsSendTheirParameters) {
  struct Case {
    Key key;
    Modifiers m;
    std::string_view id, params;
  };
  // The Num4 row needs the `j` delimiter: its format code ends in a parenthesis followed by a
  // quote, which would close a plain raw string early.
  const Case cases[] = {
      {Key::Num1, CTRL_SHIFT, "home.numberFormat", R"({"code":"#,##0.00"})"},
      {Key::Num2, CTRL_SHIFT, "home.numberFormat", R"({"code":"h:mm AM/PM"})"},
      {Key::Num3, CTRL_SHIFT, "home.numberFormat", R"({"code":"d-mmm-yy"})"},
      {Key::Num4, CTRL_SHIFT, "home.numberFormat", R"j({"code":"$#,##0.00_);($#,##0.00)"})j"},
      {Key::Num5, CTRL_SHIFT, "home.numberFormat", R"({"code":"0%"})"},
      {Key::Num6, CTRL_SHIFT, "home.numberFormat", R"({"code":"0.00E+00"})"},
      {Key::Backquote, CTRL_SHIFT, "home.numberFormat", R"({"format":"General"})"},
      {Key::Num7, CTRL_SHIFT, "home.borders", R"({"preset":"outside"})"},
      {Key::Minus, CTRL_SHIFT, "home.borders", R"({"preset":"none"})"},
      {Key::Num2, CTRL, "home.bold", "{}"},
      {Key::Num5, CTRL, "home.strikethrough", "{}"},
      {Key::Space, SHIFT, "selection.row", "{}"},
      {Key::Space, CTRL_SHIFT, "edit.selectAll", "{}"},
      {Key::ArrowRight, ALT_SHIFT, "data.group", "{}"},
      {Key::Equals, ALT, "formulas.autoSum", "{}"},
      {Key::L, CTRL, "insert.table", "{}"},
      {Key::F9, CTRL_ALT, "formulas.calculateNow", "{}"},
      {Key::F12, NONE, "file.saveAs", "{}"},
  };
  for (const Case& c : cases) {
    // Passing one key as both meaning and position stands for a layout where the two agree;
    // layouts where they differ have their own test below.
    const std::optional<KeyAction> a = shortcut_for_key(c.key, c.key, c.m);
    ASSERT_TRUE(a) << c.id;
    EXPECT_EQ(a->kind, KeyActionKind::Command) << c.id;
    EXPECT_EQ(a->name, c.id);
    // Compared as parsed JSON, so spacing in the table's parameter text does not matter.
    EXPECT_EQ(Json::parse(a->params), Json::parse(c.params)) << c.id;
  }
}

TEST(KeymapTable, DialogsAndGridActions) {
  // Compares the whole action through its defaulted equality, so an unexpected `delta` would fail
  // here too.
  EXPECT_EQ(shortcut_for_key(Key::F, Key::F, CTRL_SHIFT),
            (KeyAction{KeyActionKind::Dialog, "formatCells", R"({"tab":"Font"})", 0}));
  EXPECT_EQ(shortcut_for_key(Key::V, Key::V, CTRL_ALT)->name, "pasteSpecial");
  EXPECT_EQ(shortcut_for_key(Key::F2, Key::F2, CTRL_SHIFT)->params, R"({"threaded":true})");
  EXPECT_EQ(shortcut_for_key(Key::Minus, Key::Minus, CTRL_ALT)->delta, -10);
  // Plus is matched with Shift held and without a known position, so the logical key decides.
  // Equals without Shift, on the next line, gives the same step of 10.
  EXPECT_EQ(shortcut_for_key(Key::Plus, std::nullopt, mods(true, true, true))->delta, 10);
  EXPECT_EQ(shortcut_for_key(Key::Equals, Key::Equals, CTRL_ALT)->delta, 10);
  EXPECT_EQ(shortcut_for_key(Key::PageDown, Key::PageDown, ALT_SHIFT)->kind, KeyActionKind::PageRight);
  EXPECT_EQ(shortcut_for_key(Key::ArrowDown, Key::ArrowDown, ALT)->kind, KeyActionKind::OpenDropDown);
  EXPECT_EQ(shortcut_for_key(Key::Quote, Key::Quote, CTRL)->kind, KeyActionKind::FormulaFromAbove);
  EXPECT_EQ(shortcut_for_key(Key::Quote, Key::Quote, CTRL_SHIFT)->kind, KeyActionKind::ValueFromAbove);
  EXPECT_EQ(shortcut_for_key(Key::F10, Key::F10, SHIFT)->kind, KeyActionKind::ContextMenuAtActiveCell);
}

TEST(KeymapTable, ExactModifiersAndKeysLeftToLaterStages) {
  // A modifier that the chord does not name must be up.
  EXPECT_FALSE(shortcut_for_key(Key::Num1, Key::Num1, mods(true, true, true)));
  // Num1 is bound with Ctrl+Shift, so Shift alone and all three modifiers together both miss it:
  // one modifier too few, one too many.
  EXPECT_FALSE(shortcut_for_key(Key::Num1, Key::Num1, SHIFT));
  // Plain F2, F8 and F9, Ctrl+; and the Ctrl letters other than L and P go on to stages 2 and 3.
  for (Key k : {Key::F2, Key::F8, Key::F9, Key::ArrowDown, Key::Enter, Key::Delete})
    EXPECT_FALSE(shortcut_for_key(k, k, NONE)) << int(k);
  EXPECT_FALSE(shortcut_for_key(Key::Semicolon, Key::Semicolon, CTRL));
  for (Key k : {Key::A, Key::B, Key::C, Key::S, Key::V, Key::Z}) EXPECT_FALSE(shortcut_for_key(k, k, CTRL)) << int(k);
  EXPECT_TRUE(shortcut_for_key(Key::P, Key::P, CTRL));
  // The command key is Ctrl here: either one alone matches a Ctrl chord.
  Modifiers command_only;
  // `mods` cannot build this set, since it raises `ctrl` and `command` together.
  command_only.command = true;
  EXPECT_TRUE(shortcut_for_key(Key::L, Key::L, command_only));
}

TEST(KeymapTable, PositionForChordsMeaningForNavigation) {
  // On a layout that puts another letter at G's place, Ctrl+Shift at that place opens statistics.
  EXPECT_EQ(shortcut_for_key(Key::I, Key::G, CTRL_SHIFT)->name, "statistics");
  // The position wins in both directions: a key that means G but sits at U's place does not open
  // statistics.
  EXPECT_FALSE(shortcut_for_key(Key::G, Key::U, CTRL_SHIFT));
  // Without a known position the logical key counts.
  EXPECT_EQ(shortcut_for_key(Key::G, std::nullopt, CTRL_SHIFT)->name, "statistics");
  // Navigation keys follow their meaning, wherever they sit.
  EXPECT_EQ(effective_key(Key::Home, Key::Num7), Key::Home);
  EXPECT_EQ(effective_key(Key::PageDown, Key::Num3), Key::PageDown);
  // Quote is not a navigation key, so its position replaces it, while Home and Page Down above
  // keep their meaning although a digit's position is given.
  EXPECT_EQ(effective_key(Key::Quote, Key::Num4), Key::Num4);
  // Had the position counted here, this would be Ctrl+Shift+1, which sets a number format.
  EXPECT_EQ(shortcut_for_key(Key::End, Key::Num1, CTRL_SHIFT)->kind, KeyActionKind::ExtendToUsedEnd);
}

// The digits run from 1 to 9 with 0 last, so position 30 is Num1 and 39 is Num0. Positions that
// name no key of the map give none rather than `Key::Unknown`.
TEST(KeymapTable, UsbPositionsNameUsKeys) {
  EXPECT_EQ(platform::key_at_position(4), Key::A);
  EXPECT_EQ(platform::key_at_position(30), Key::Num1);
  EXPECT_EQ(platform::key_at_position(39), Key::Num0);
  EXPECT_EQ(platform::key_at_position(53), Key::Backquote);
  EXPECT_EQ(platform::key_at_position(52), Key::Quote);
  EXPECT_EQ(platform::key_at_position(86), Key::Minus);  // the keypad's minus
  EXPECT_EQ(platform::key_at_position(87), Key::Plus);
  EXPECT_EQ(platform::key_at_position(0), std::nullopt);
  EXPECT_EQ(platform::key_at_position(57), std::nullopt);  // Caps Lock
}

TEST(KeymapClock, SerialsAndTexts) {
  // 2024-01-01 00:00 UTC.
  const double jan2024 = 1'704'067'200'000.0;
  // The time is 19,723 whole days after 1970, and 1970-01-01 is serial 25,569, which adds up to
  // 45,292.
  EXPECT_DOUBLE_EQ(now_serial(jan2024, false), 45'292.0);
  EXPECT_DOUBLE_EQ(now_serial(jan2024, true), 45'292.0 - 1'462.0);
  EXPECT_DOUBLE_EQ(now_serial(0, false), 46'302.5);  // a clock that is not past 1970
  // Serial 46,302 is 1,010 days after 1/1/2024: 731 of them reach 1/1/2026 and the other 279 reach
  // October 7.
  EXPECT_EQ(serial_date_text(now_serial(0, false), false), "10/7/2026");
  EXPECT_EQ(serial_date_text(45'292.75, false), "1/1/2024");
  // The fraction 0.75 is 18 of 24 hours. The date text above ignores it by taking the floor.
  EXPECT_EQ(serial_time_text(45'292.75, false), "6:00 PM");
  EXPECT_EQ(serial_time_text(now_serial(jan2024 + 9.5 * 3'600'000, false), false), "9:30 AM");
  // Both calls need the same date system flag: the first takes 1,462 days off the serial and the
  // second reads it on that basis.
  EXPECT_EQ(serial_date_text(now_serial(jan2024, true), true), "1/1/2024");
}

TEST(KeymapCells, ValueAboveUnderGeneralAndFilterButton) {
  engine::Engine e;
  engine::open_blank_book(e);
  Json p = Json::object();
  p["cell"] = "A1";
  // Entered as a date, so the cell would show a date; under "General" its bare serial is expected.
  p["input"] = "1/1/2024";
  ASSERT_TRUE(engine::run_command_for_ui(e, "cell.set", p));
  p["cell"] = "B1";
  // Fills B1 and B2 with 1 and 2. B2 stores nothing of its own, which makes it the spilled case
  // below.
  p["input"] = "=SEQUENCE(2)";
  ASSERT_TRUE(engine::run_command_for_ui(e, "cell.set", p));
  const model::Workbook& wb = *e.active_book()->model;
  const model::Sheet& sheet = *wb.sheets[0];
  EXPECT_EQ(value_text_above(sheet, 0, 0, wb), "45292");
  EXPECT_EQ(value_text_above(sheet, 1, 1, wb), "2");  // spilled
  EXPECT_EQ(value_text_above(sheet, 5, 5, wb), std::nullopt);

  // A cell that is no filter header has an empty button at its corner.
  const Rect cell{{100, 100}, {164, 120}};
  const Rect none = filter_button_rect(cell, 1, sheet, 0, 0);
  EXPECT_FLOAT_EQ(none.width(), 0);
  EXPECT_FLOAT_EQ(none.max.x, 162);
  model::Sheet filtered = sheet;
  // The range is A1:C10, zero-based with both ends included, so its header row is row 0 and column
  // 1 lies within it.
  filtered.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {9, 2}}, {}};
  const Rect button = filter_button_rect(cell, 1, filtered, 0, 1);
  // The height gives clamp(16, 10, 18) = 16, but the other limit, 14.67, is smaller and wins.
  EXPECT_NEAR(button.width(), 14.666666f, 1e-4);  // min(clamp(20 - 4, 10, 18), 16.67 - 2)
  EXPECT_FLOAT_EQ(button.max.y, 118);
}

// One frame of the harness that offers a key to the keymap, with an optional text event beside it.
struct KeymapFrame {
  std::unique_ptr<UiApp> app;
  // The lambda captures `this`, so the fixture must stay where it was constructed for as long as
  // the harness can run a frame.
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    // A frame without a waiting press leaves `claimed` as it was.
    if (!pending) return;
    const engine::OpenWorkbook* book = app->engine.active_book();
    claimed = apply_keymap(*app, ctx, pending->key, pending->physical, pending->m, geometry,
                           *book->model->sheets[book->model->active_sheet]);
    // Clears the press so that it is offered once, even if the shell runs again.
    pending.reset();
  }};
  // Declared after `shell`, so it is destroyed before the shell it was built on.
  std::unique_ptr<platform::Harness> h;
  struct Press {
    Key key;
    std::optional<Key> physical;
    Modifiers m;
  };
  std::optional<Press> pending;
  KeyGeometry geometry;
  bool claimed = false;
  KeymapFrame() {
    engine::Engine e;
    // The book is opened before the engine moves into the app, so the active book the shell
    // dereferences is there from the first frame.
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    h = std::make_unique<platform::Harness>(shell);
  }
  // Uses `k` as both meaning and position, runs one frame and returns whether the map claimed the
  // key. `events` go into that same frame, which is how a text event can accompany the chord.
  bool press(Key k, Modifiers m, std::vector<InputEvent> events = {}) {
    pending = Press{k, k, m};
    h->frame(std::move(events));
    return claimed;
  }
  core::CellRef active() const { return app->engine.active_book()->active_cell; }
};

TEST(KeymapDispatch, AltGrTextSkipsTheChords) {
  KeymapFrame f;
  test_support::draw_every_view(*f.app);
  // The text event makes Ctrl+Alt look like AltGr typing a character. The same chord without it,
  // two lines on, opens the dialog, so the event alone makes the difference.
  EXPECT_FALSE(f.press(Key::V, CTRL_ALT, {InputEvent::text_event("@")}));
  EXPECT_FALSE(f.app->dialog);
  EXPECT_TRUE(f.press(Key::V, CTRL_ALT));
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "pasteSpecial");
}

TEST(KeymapDispatch, PageSidewaysByDefaultColumns) {
  KeymapFrame f;
  // Only the cells rectangle and the scale are set; with no frozen width the page is the full 1000
  // wide.
  f.geometry.cells = Rect{{0, 0}, {1000, 500}};
  f.geometry.scale = 1;
  EXPECT_TRUE(f.press(Key::PageDown, ALT));
  // 1000 / 64 is 15.6, rounded down to 15 columns, so the active cell goes from A1 to P1.
  EXPECT_EQ(f.active(), (core::CellRef{0, 15}));  // floor(1000 / 64)
  EXPECT_TRUE(f.app->reveal_active_cell);
  EXPECT_FALSE(f.app->reveal_extend);
  f.geometry.frozen_width = 500;  // half of it frozen
  EXPECT_TRUE(f.press(Key::PageUp, ALT_SHIFT));  // extends by floor(500 / 64) columns
  // Half the width is frozen, leaving 500 / 64 = 7 whole columns. From P, column 15, that leads
  // back to I, column 8, and with Shift held P stays as the anchor.
  EXPECT_EQ(core::range_ref_to_a1(f.app->engine.active_book()->selection.back()), "I1:P1");
  EXPECT_TRUE(f.app->reveal_extend);
}

TEST(KeymapDispatch, ZoomStepsStopAtTheLimits) {
  KeymapFrame f;
  Json z = Json::object();
  // Starts 5 above the lower limit, so a full step of 10 would overshoot to 5 and must stop at 10.
  z["percent"] = 15;
  ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "view.zoom", z));
  const auto zoom = [&] { return f.app->engine.active_book()->model->sheets[0]->zoom; };
  EXPECT_TRUE(f.press(Key::Minus, CTRL_ALT));
  EXPECT_EQ(zoom(), 10);
  // At the limit the chord is still claimed, although the zoom cannot change.
  EXPECT_TRUE(f.press(Key::Minus, CTRL_ALT));
  EXPECT_EQ(zoom(), 10);
  // The upper end works alike: 395 + 10 would be 405 and stops at 400, and the second press stays
  // there.
  z["percent"] = 395;
  ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "view.zoom", z));
  EXPECT_TRUE(f.press(Key::Equals, CTRL_ALT));
  EXPECT_TRUE(f.press(Key::Equals, CTRL_ALT));
  EXPECT_EQ(zoom(), 400);
}

TEST(KeymapDispatch, ExtendFromTheAnchor) {
  KeymapFrame f;
  Json p = Json::object();
  p["cell"] = "D5";
  ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "selection.set", p));
  EXPECT_TRUE(f.press(Key::Home, SHIFT));
  const engine::OpenWorkbook* book = f.app->engine.active_book();
  ASSERT_EQ(book->selection.size(), 1u);
  EXPECT_EQ(core::range_ref_to_a1(book->selection[0]), "A5:D5");
  // The anchor is still D5, zero-based row 4 and column 3. The next press depends on it: from an
  // anchor moved to A5 it would select A1:A5, not A1:D5.
  EXPECT_EQ(book->anchor_cell, (core::CellRef{4, 3}));
  EXPECT_TRUE(f.press(Key::End, CTRL_SHIFT));  // an empty sheet: from the anchor to A1
  EXPECT_EQ(core::range_ref_to_a1(f.app->engine.active_book()->selection[0]), "A1:D5");
}

TEST(KeymapDispatch, FromAboveAndTime) {
  KeymapFrame f;
  // Replaces the app's clock with a fixed time, since the time chord below would otherwise give a
  // different text on each run.
  f.app->clock = [] { return 1'704'067'200'000.0 + 13.25 * 3'600'000; };  // 1:15 PM
  // The active cell is in row 1, so there is no cell above. The map claims the key all the same,
  // and no editor opens.
  EXPECT_TRUE(f.press(Key::Quote, CTRL));  // row 1: claimed, nothing else
  EXPECT_FALSE(f.app->cell_editor);
  Json p = Json::object();
  p["cell"] = "A1";
  p["input"] = "=1+2";
  ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "cell.set", p));
  // `p` is used again for selection.set, which is given the cell alone.
  p.erase("input");
  p["cell"] = "A2";
  ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "selection.set", p));
  EXPECT_TRUE(f.press(Key::Quote, CTRL));
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=1+2");
  // The cursor stands after the last character, 4 for "=1+2" and 7 for "1:15 PM" below, so typing
  // continues the text.
  EXPECT_EQ(f.app->cell_editor->cursor, 4u);
  // Drops the open edit so that the next press starts from a closed editor.
  f.app->cell_editor.reset();
  EXPECT_TRUE(f.press(Key::Quote, CTRL_SHIFT));
  // With Shift the formula's result arrives, 3, instead of the formula.
  EXPECT_EQ(f.app->cell_editor->text, "3");
  f.app->cell_editor.reset();
  EXPECT_TRUE(f.press(Key::Semicolon, CTRL_SHIFT));
  EXPECT_EQ(f.app->cell_editor->text, "1:15 PM");
  EXPECT_EQ(f.app->cell_editor->cursor, 7u);
  f.app->cell_editor.reset();
  // A constant above arrives as the text that enters it again, not as its format shows it.
  for (const auto& [input, code, entry] : {std::tuple{"2.3456", "0.00", "2.3456"}, std::tuple{"0.125", "0%", "12.5%"},
                                           std::tuple{"'007", "General", "'007"}}) {
    // The order matters: the format is applied to the selection, so C1 is selected first, and only
    // then C2, so that C1 is the cell above. With "0.00" the cell would show 2.35, yet the editor
    // must hold 2.3456.
    ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "cell.set", Json{{"cell", "C1"}, {"input", input}}));
    ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "selection.set", Json{{"cell", "C1"}}));
    ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "home.numberFormat", Json{{"code", code}}));
    ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "selection.set", Json{{"cell", "C2"}}));
    EXPECT_TRUE(f.press(Key::Quote, CTRL));
    ASSERT_TRUE(f.app->cell_editor);
    EXPECT_EQ(f.app->cell_editor->text, entry) << code;
    f.app->cell_editor.reset();
  }
}

// In the Spanish interface the cell above arrives in the form that interface reads: a formula in its
// Spanish form, a number with a decimal comma (as English text, "1.234" would be read as 1234), a text
// the Spanish reading takes for a number after an apostrophe. Entered, each gives the cell above back.
TEST(KeymapDispatch, FromAboveInTheSpanishInterface) {
  KeymapFrame f;
  f.app->ui_state.language = Language::Spanish;
  struct Case {
    const char* above;
    const char* formula_from_above;
    const char* value_from_above;
  };
  // SUM(1.5,2) is 3.5, hence "3,5" for its value. The constants give the same text for both
  // chords, and the texts keep their apostrophe because without it "2,5" would be entered as a
  // number.
  for (const Case& c : {Case{"=SUM(1.5,2)", "=SUMA(1,5;2)", "3,5"}, Case{"1.234", "1,234", "1,234"},
                        Case{"'2,5", "'2,5", "'2,5"}, Case{"'1.234,5", "'1.234,5", "'1.234,5"}}) {
    // The input is read in its English form even with the interface in Spanish, so "1.234" is
    // stored as a number just above 1.
    ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "cell.set", Json{{"cell", "C1"}, {"input", c.above}}));
    ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "selection.set", Json{{"cell", "C2"}}));
    // Both chords are tried on C2 without selecting it again, so the commit at the end of the
    // first pass must leave C2 active.
    for (const bool value : {false, true}) {
      EXPECT_TRUE(f.press(Key::Quote, value ? CTRL_SHIFT : CTRL));
      ASSERT_TRUE(f.app->cell_editor);
      EXPECT_EQ(f.app->cell_editor->text, value ? c.value_from_above : c.formula_from_above) << c.above;
      ASSERT_TRUE(commit_cell_edit(*f.app, 0, 0, false, false));
      const model::Sheet& sheet = *f.app->engine.active_book()->model->sheets[0];
      if (!value) {
        // C2 (row 1, column 2) must equal C1 after the edit is entered. The comparison is made for
        // the formula chord only; the value chord is checked by its text and by the commit
        // succeeding.
        EXPECT_EQ(model::value_at(sheet, 1, 2), model::value_at(sheet, 0, 2)) << c.above;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::keymap
