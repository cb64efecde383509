// The grid's keyboard through the grid view frame on the headless harness: key events as the
// window delivers them (logical key, US position, modifiers, repeats) and typed text, then what the
// workbook, the selection and the UI object show.
#include "ui/dialogs/dialog_state.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/grid/grid_keys.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "display/display_text.hpp"
#include "engine/copy_mark.hpp"
#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"
#include "model/sheet_access.hpp"
#include "ui/control.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"
#include "ui/tests/support/stand_in_views.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;

Modifiers mods(bool ctrl, bool shift = false, bool alt = false) {
  Modifiers m;
  m.ctrl = m.command = ctrl;
  m.shift = shift;
  m.alt = alt;
  return m;
}
const Modifiers NONE{}, CTRL = mods(true), CTRL_SHIFT = mods(true, true), SHIFT = mods(false, true),
                CTRL_ALT = mods(true, false, true);

// The US position of a key, as the window reports it.
std::uint32_t position_of(Key k) {
  for (std::uint32_t code = 1; code < 256; ++code)
    if (platform::key_at_position(code) == k) return code;
  return 0;
}
InputEvent press(Key k, Modifiers m = {}, bool repeat = false) {
  return InputEvent::key_event(k, true, m, repeat, position_of(k));
}
// A key whose meaning and position differ (another layout).
InputEvent press_at(Key meaning, Key position, Modifiers m) {
  return InputEvent::key_event(meaning, true, m, false, position_of(position));
}

struct KeysFixture {
  std::unique_ptr<UiApp> app;
  Rect panel{{0, 40}, {1000, 640}};
  platform::LambdaApp shell{[this](platform::Context& ctx) { show_grid(*app, ctx, panel); }};
  std::unique_ptr<platform::Harness> h;
  KeysFixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    editor::install_cell_editor(*app);
    h = std::make_unique<platform::Harness>(shell, platform::Vec2{1000, 700});
    h->frame();
  }
  void frame(std::vector<InputEvent> events) { h->frame(std::move(events)); }
  void keys(std::initializer_list<InputEvent> events) {
    for (const InputEvent& e : events) h->frame({e});
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  const model::Sheet& sheet() { return *book().model->sheets[book().model->active_sheet]; }
  core::CellRef active() { return book().active_cell; }
  std::string selection() {
    std::string out;
    for (const core::RangeRef& r : book().selection) out += (out.empty() ? "" : ",") + core::range_ref_to_a1(r);
    return out;
  }
  void run(std::string_view id, Json params) {
    auto r = engine::run_command_for_ui(app->engine, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  void set(std::string_view cell, std::string_view input) {
    Json p = Json::object();
    p["cell"] = std::string(cell);
    p["input"] = std::string(input);
    run("cell.set", std::move(p));
  }
  void select(std::string_view cell) {
    Json p = Json::object();
    p["cell"] = std::string(cell);
    run("selection.set", std::move(p));
  }
  void select_ranges(std::vector<core::RangeRef> ranges) {
    engine::Selection s;
    s.active_cell = s.anchor_cell = ranges.front().start;
    s.ranges = std::move(ranges);
    book().set_selection(std::move(s));
  }
  std::string text(std::string_view cell) {
    const core::CellRef at = *core::parse_cell_ref(cell);
    return display::shown_text(*book().model, sheet(), at.row, at.col);
  }
};

TEST(GridKeys, TextThatStartsAnEdit) {
  EXPECT_TRUE(typed_text_starts_edit("a"));
  EXPECT_TRUE(typed_text_starts_edit("\xC3\xA9"));      // é
  EXPECT_TRUE(typed_text_starts_edit("\xC2\xA0"));      // no-break space (U+00A0)
  EXPECT_FALSE(typed_text_starts_edit(""));
  EXPECT_FALSE(typed_text_starts_edit("\t"));
  EXPECT_FALSE(typed_text_starts_edit("a\n"));
  EXPECT_FALSE(typed_text_starts_edit("\x7F"));
  EXPECT_FALSE(typed_text_starts_edit("x\xC2\x85"));    // U+0085
  EXPECT_FALSE(typed_text_starts_edit("\xC2\x9F"));
}

TEST(GridKeys, ValidationRulesCheckTypedEntries) {
  KeysFixture f;
  f.run("data.validation", Json{{"range", "A1:A9"}, {"type", "whole"}, {"formula1", "1"}, {"formula2", "10"}});
  f.run("data.validation", Json{{"range", "B1:B9"}, {"type", "whole"}, {"formula1", "1"}, {"formula2", "10"},
                                {"errorStyle", "warning"}, {"errorMessage", "Out of range"}});
  // A Stop rule refuses 3.5 in a message box titled with the product name and keeps the editor open.
  f.frame({InputEvent::text_event("3.5")});
  f.frame({press(Key::Enter)});
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Ombrisk");
  EXPECT_EQ(f.app->message_box->text, "This value doesn't match the data validation restrictions defined for this cell.");
  EXPECT_TRUE(f.app->cell_editor);
  EXPECT_TRUE(model::value_at(f.sheet(), 0, 0).is_empty());
  // A Warning rule commits the entry and tells with a toast.
  f.app->message_box.reset();
  f.app->cell_editor.reset();
  f.app->edit_mode = EditMode::Ready;
  f.select("B1");
  f.frame({InputEvent::text_event("11")});
  f.frame({press(Key::Enter)});
  EXPECT_FALSE(f.app->message_box);
  ASSERT_TRUE(f.app->toast);
  EXPECT_EQ(f.app->toast->text, "Out of range");
  EXPECT_EQ(model::value_at(f.sheet(), 0, 1), core::Value::number(11));
}

TEST(GridKeys, TypingOpensTheEditorAndEndsTheFrame) {
  KeysFixture f;
  f.frame({InputEvent::text_event("h\xC3\xA9")});
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "h\xC3\xA9");
  EXPECT_EQ(f.app->cell_editor->cursor, 2u);  // after the last character, counted in characters
  // With the editor open the keys are the editor's: Down ends the typed entry and moves once.
  f.frame({press(Key::ArrowDown)});
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.text("A1"), "h\xC3\xA9");
  EXPECT_EQ(f.active(), (core::CellRef{1, 0}));
  // Typing goes on in the editor, one character a frame, as a window delivers it.
  f.frame({press(Key::Num1), InputEvent::text_event("1")});
  f.frame({});
  f.frame({press(Key::Num0), InputEvent::text_event("0")});
  f.frame({press(Key::Enter)});
  EXPECT_EQ(f.text("A2"), "10");
  // The window may deliver a key's press and its text in different frames.
  f.frame({press(Key::Num3)});
  f.frame({InputEvent::text_event("3")});
  f.frame({press(Key::Num4)});
  f.frame({InputEvent::text_event("4")});
  f.frame({press(Key::Enter)});
  EXPECT_EQ(f.text("A3"), "34");
  f.select("A2");
  f.select("A2");
  // The events after the typed text are not the grid's: the Down of that frame goes to the editor,
  // which ends the entry, and the grid does not move a second time.
  f.frame({InputEvent::text_event("7"), press(Key::ArrowDown)});
  EXPECT_EQ(f.text("A2"), "7");
  EXPECT_EQ(f.active(), (core::CellRef{2, 0}));
  // A slow frame may hold several typed characters and the Enter: none of them is lost.
  f.frame({press(Key::Num1), InputEvent::text_event("1"), press(Key::Num2), InputEvent::text_event("2"),
           press(Key::Num3), InputEvent::text_event("3"), press(Key::Enter)});
  EXPECT_EQ(f.text("A3"), "123");
  EXPECT_EQ(f.active(), (core::CellRef{3, 0}));
}

// Characters that arrive with the one that opens the editor, or in the frames right after it (before
// its field has the keyboard focus), as a loaded window delivers fast typing: none is lost.
TEST(GridKeys, CharactersRightAfterTheOpeningOneAreKept) {
  struct Case {
    const char* name;
    std::vector<std::vector<InputEvent>> frames;
    const char* a1;      // A1's text afterwards
    const char* editor;  // the open editor's text ("" for none)
  };
  const auto typed = [](Key k, const char* t) { return std::vector<InputEvent>{press(k), InputEvent::text_event(t)}; };
  const auto join = [](std::initializer_list<std::vector<InputEvent>> parts) {
    std::vector<InputEvent> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<Case> cases = {
      {"two in the opening frame", {join({typed(Key::Num1, "1"), typed(Key::Num2, "2")})}, "", "12"},
      {"the rest of the entry and Enter in the opening frame",
       {join({typed(Key::Num1, "1"), typed(Key::Num2, "2"), {press(Key::Enter)}})}, "12", ""},
      {"one a frame", {typed(Key::Num1, "1"), typed(Key::Num2, "2"), {press(Key::Enter)}}, "12", ""},
      {"the next entry begun in the frame of Enter",
       {typed(Key::Num1, "1"), join({typed(Key::Num2, "2"), {press(Key::Enter)}, typed(Key::Equals, "="), typed(Key::A, "A")}),
        typed(Key::Num1, "1"), {InputEvent::text_event("*")}, typed(Key::Num3, "3")},
       "12", "=A1*3"},
  };
  for (const Case& c : cases) {
    KeysFixture f;
    for (const auto& events : c.frames) f.frame(events);
    f.frame({});  // the frames the window draws next, as asked
    f.frame({});
    EXPECT_EQ(f.text("A1"), c.a1) << c.name;
    EXPECT_EQ(f.app->cell_editor ? f.app->cell_editor->text : std::string(), c.editor) << c.name;
  }
}

TEST(GridKeys, TextBesideAShortcutIsNotTyped) {
  KeysFixture f;
  f.frame({press(Key::C, CTRL), InputEvent::text_event("c")});
  EXPECT_FALSE(f.app->cell_editor);
  f.frame({press(Key::Space, SHIFT), InputEvent::text_event(" ")});
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.selection(), "1:1");  // Shift+Space selected the row and typed nothing
  for (const char* t : {"\t", "\n", "a\r"}) {
    f.frame({InputEvent::text_event(t)});
    EXPECT_FALSE(f.app->cell_editor) << t;
  }
  // Alt with Ctrl (AltGr) types its character.
  f.frame({press(Key::Q, CTRL_ALT), InputEvent::text_event("@")});
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "@");
}

TEST(GridKeys, ArrowsTabAndPagesMove) {
  KeysFixture f;
  f.keys({press(Key::ArrowDown), press(Key::ArrowRight), press(Key::ArrowRight), press(Key::ArrowLeft)});
  EXPECT_EQ(f.active(), (core::CellRef{1, 1}));
  f.keys({press(Key::Tab), press(Key::Tab), press(Key::Tab, SHIFT)});
  EXPECT_EQ(f.active(), (core::CellRef{1, 2}));
  f.keys({press(Key::ArrowDown, SHIFT)});
  EXPECT_EQ(f.selection(), "C2:C3");
  // Tab inside a block walks through it.
  f.keys({press(Key::Tab)});
  EXPECT_EQ(f.active(), (core::CellRef{2, 2}));
  EXPECT_EQ(f.selection(), "C2:C3");
  f.select("A1");
  const std::uint32_t page = page_rows(*grid_view_state(f.h->ctx()).frame_layout, f.sheet());
  EXPECT_GT(page, 10u);
  f.keys({press(Key::PageDown)});
  EXPECT_EQ(f.active(), (core::CellRef{page, 0}));
  f.keys({press(Key::PageUp)});
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
  // Repeats count as presses.
  f.frame({press(Key::ArrowDown), press(Key::ArrowDown, NONE, true), press(Key::ArrowDown, NONE, true)});
  EXPECT_EQ(f.active(), (core::CellRef{3, 0}));
  // Ctrl jumps to the edge of the data.
  f.select("A1");
  f.keys({press(Key::ArrowDown, CTRL)});
  EXPECT_EQ(f.active().row, core::MAX_ROW);
}

TEST(GridKeys, RightToLeftSwapsLeftAndRight) {
  KeysFixture f;
  Json p = Json::object();
  p["on"] = true;
  f.run("view.rightToLeft", p);
  ASSERT_TRUE(f.sheet().right_to_left);
  f.keys({press(Key::ArrowLeft)});
  EXPECT_EQ(f.active(), (core::CellRef{0, 1}));
  f.keys({press(Key::ArrowRight)});
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
}

TEST(GridKeys, HomeAndEndWithTheCommandKey) {
  KeysFixture f;
  f.keys({press(Key::End, CTRL)});  // an empty sheet
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
  f.set("C7", "1");
  f.set("E4", "2");
  f.keys({press(Key::End, CTRL)});
  EXPECT_EQ(f.active(), (core::CellRef{6, 4}));
  f.keys({press(Key::Home)});
  EXPECT_EQ(f.active(), (core::CellRef{6, 0}));
  f.keys({press(Key::End)});  // End alone does nothing
  EXPECT_EQ(f.active(), (core::CellRef{6, 0}));
  Json p = Json::object();
  p["cell"] = "B3";
  f.run("view.freezePanes", p);
  ASSERT_EQ(f.sheet().freeze, (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
  f.select("F9");
  f.keys({press(Key::Home, CTRL)});
  EXPECT_EQ(f.active(), (core::CellRef{2, 1}));  // B3
}

TEST(GridKeys, EnterPastesAfterACopyThenMoves) {
  KeysFixture f;
  f.set("A1", "5");
  f.keys({press(Key::C, CTRL)});
  ASSERT_TRUE(f.app->engine.clipboard);
  f.keys({press(Key::ArrowDown), press(Key::Enter)});
  EXPECT_EQ(f.text("A2"), "5");
  EXPECT_FALSE(f.app->engine.clipboard);  // the marquee is gone
  EXPECT_EQ(f.active(), (core::CellRef{1, 0}));
  f.keys({press(Key::Enter)});
  EXPECT_EQ(f.active(), (core::CellRef{2, 0}));
  f.keys({press(Key::Enter, SHIFT)});
  EXPECT_EQ(f.active(), (core::CellRef{1, 0}));
  // Escape clears a marquee; Enter then only moves.
  f.keys({press(Key::C, CTRL), press(Key::Escape)});
  EXPECT_FALSE(f.app->engine.clipboard);
  f.keys({press(Key::Enter)});
  EXPECT_EQ(f.active(), (core::CellRef{2, 0}));
  EXPECT_EQ(f.text("A3"), "");
  // Ctrl+Enter and F2 open the editor on the cell's content.
  f.select("A2");
  f.keys({press(Key::Enter, CTRL)});
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "5");
  f.app->cell_editor.reset();
  f.keys({press(Key::F2)});
  ASSERT_TRUE(f.app->cell_editor);
}

// An entry typed after a copy or a cut ends its mark: Enter then only moves. The copy still pastes;
// the cut has ended and moves nothing.
TEST(GridKeys, AnEntryEndsTheMarkedCopyAndEnterThenOnlyMoves) {
  for (const Key chord : {Key::C, Key::X}) {
    SCOPED_TRACE(chord == Key::C ? "copy" : "cut");
    KeysFixture f;
    f.set("B1", "7");
    f.select("B1");
    f.keys({press(chord, CTRL)});
    ASSERT_TRUE(engine::copy_marked(f.app->engine));
    f.select("D5");
    f.frame({InputEvent::text_event("hello")});
    f.keys({press(Key::Enter)});
    EXPECT_EQ(f.text("D5"), "hello");
    EXPECT_EQ(f.active(), (core::CellRef{5, 3}));
    EXPECT_FALSE(engine::copy_marked(f.app->engine));
    f.keys({press(Key::Enter)});
    EXPECT_EQ(f.text("D6"), "");
    EXPECT_EQ(f.active(), (core::CellRef{6, 3}));
    const engine::CommandResult pasted = engine::run_command(f.app->engine, "edit.paste", Json::object());
    EXPECT_EQ(pasted.ok(), chord == Key::C);
    EXPECT_EQ(f.text("D7"), chord == Key::C ? "7" : "");
    EXPECT_EQ(f.text("B1"), "7");
  }
}

TEST(GridKeys, KeysAfterOneThatOpenedTheEditorAreNotTheGrids) {
  KeysFixture f;
  f.set("A1", "5");
  f.frame({press(Key::F2), InputEvent::text_event("x"), press(Key::ArrowDown)});
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text.substr(0, 1), "5");  // the cell's content stays in the edit
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
}

TEST(GridKeys, BackspaceAndDelete) {
  KeysFixture f;
  f.set("A1", "1");
  f.set("B1", "2");
  f.set("B2", "3");
  f.keys({press(Key::Backspace)});
  EXPECT_EQ(f.text("A1"), "");
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "");
  f.app->cell_editor.reset();
  f.select_ranges({core::RangeRef{{0, 1}, {1, 1}}});
  f.keys({press(Key::Backspace)});
  EXPECT_EQ(f.text("B1"), "");
  EXPECT_EQ(f.text("B2"), "");
  EXPECT_FALSE(f.app->cell_editor);  // a range opens nothing
  f.set("C1", "4");
  f.select("C1");
  f.keys({press(Key::Delete)});
  EXPECT_EQ(f.text("C1"), "");
  EXPECT_FALSE(f.app->cell_editor);
}

TEST(GridKeys, DeleteTakesASelectedChartBeforeAnyCells) {
  KeysFixture f;
  f.set("A1", "1");
  model::Workbook wb = *f.book().model;
  model::Chart chart;
  chart.id = 7;
  model::sheet_mut(wb, 0)->charts.push_back(chart);
  f.book().model = std::make_shared<const model::Workbook>(std::move(wb));
  f.app->selected_object = UiApp::SelectedObject{"chart", 7};
  f.app->record_commands = true;
  f.keys({press(Key::Delete)});
  ASSERT_FALSE(f.app->sent_commands.empty());
  EXPECT_EQ(f.app->sent_commands.front().first, "object.delete");
  EXPECT_EQ(f.app->sent_commands.front().second, (Json{{"kind", "chart"}, {"id", 7}}));
  for (const auto& [id, params] : f.app->sent_commands) EXPECT_NE(id, "edit.clearContents");
  EXPECT_EQ(f.text("A1"), "1");
  // With nothing selected the cells are cleared.
  f.app->message_box.reset();
  f.app->sent_commands.clear();
  f.keys({press(Key::Delete)});
  EXPECT_EQ(f.text("A1"), "");
}

// While a slicer or a text box is selected, no key reaches A1: Delete and Backspace delete a slicer
// (and clear no cell), Enter and F2 open a text box's editor, typing and the cell cursor's keys
// change nothing; Escape lets go of the object, and the cells have the keys again.
TEST(GridKeys, KeysOfASelectedSlicerOrTextBoxNeverReachTheCells) {
  struct Case {
    const char* kind;
    Key key;
    bool editor;   // the text box's editor opens
    bool deleted;  // the slicer is gone, and nothing is selected
  } cases[] = {
      {"slicer", Key::Delete, false, true}, {"slicer", Key::Backspace, false, true}, {"slicer", Key::Enter, false, false},
      {"slicer", Key::F2, false, false},    {"shape", Key::Enter, true, false},      {"shape", Key::F2, true, false},
      {"shape", Key::Tab, false, false},    {"shape", Key::PageDown, false, false},  {"slicer", Key::Space, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(int(c.key)));
    KeysFixture f;
    f.set("A1", "1");
    model::Workbook wb = *f.book().model;
    model::Slicer slicer;
    slicer.id = 8;
    slicer.anchor.width = slicer.anchor.height = 100;
    model::sheet_mut(wb, 0)->slicers.push_back(slicer);
    model::Shape box;
    box.id = 9;
    box.kind = model::ShapeKind::TextBox;
    box.anchor.width = box.anchor.height = 100;
    model::sheet_mut(wb, 0)->shapes.push_back(box);
    f.book().model = std::make_shared<const model::Workbook>(std::move(wb));
    f.app->selected_object = UiApp::SelectedObject{c.kind, std::string_view(c.kind) == "slicer" ? 8u : 9u};
    f.keys({press(c.key)});
    if (!c.deleted) f.frame({InputEvent::text_event("x")});
    f.h->frame();
    EXPECT_EQ(bool(f.app->text_box_edit), c.editor);
    EXPECT_FALSE(f.app->cell_editor);
    EXPECT_EQ(f.text("A1"), "1");
    EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
    EXPECT_EQ(f.sheet().slicers.size(), c.deleted ? 0u : 1u);
    if (c.editor) continue;
    if (!c.deleted) f.keys({press(Key::Escape)});
    EXPECT_FALSE(f.app->selected_object);
    f.frame({InputEvent::text_event("2")});
    f.h->frame();
    EXPECT_TRUE(f.app->cell_editor);
  }
}

// A chart (id 7) and a text box (id 9) on the sheet, the one of `kind` selected.
void select_chart_or_text_box(KeysFixture& f, std::string_view kind) {
  model::Workbook wb = *f.book().model;
  model::Chart chart;
  chart.id = 7;
  model::sheet_mut(wb, 0)->charts.push_back(chart);
  model::Shape box;
  box.id = 9;
  box.kind = model::ShapeKind::TextBox;
  box.anchor.width = box.anchor.height = 100;
  model::sheet_mut(wb, 0)->shapes.push_back(box);
  f.book().model = std::make_shared<const model::Workbook>(std::move(wb));
  f.app->selected_object = UiApp::SelectedObject{std::string(kind), kind == "chart" ? 7u : 9u};
}

// With a chart or a text box selected over A1:A5, the chords of the cells reach none of them: no
// fill, format, date, clear or paste, and no command is sent; those of the workbook and the window
// run as ever.
TEST(GridKeys, ChordsOfTheCellsStopAtASelectedObject) {
  struct Held {
    Key key;
    Modifiers mods;
  } held[] = {{Key::D, CTRL},     {Key::R, CTRL},          {Key::B, CTRL},        {Key::Semicolon, CTRL},
              {Key::Semicolon, CTRL_SHIFT}, {Key::X, CTRL}, {Key::C, CTRL},      {Key::V, CTRL},
              {Key::Num1, CTRL},  {Key::Num4, CTRL_SHIFT}, {Key::H, CTRL},        {Key::Minus, CTRL},
              {Key::Quote, CTRL}, {Key::E, CTRL},          {Key::End, CTRL_SHIFT}, {Key::V, CTRL_ALT}};
  struct Runs {
    Key key;
    Modifiers mods;
    const char* command;  // sent, or none when a dialog opens
    const char* dialog;
  } runs[] = {{Key::Z, CTRL, "edit.undo", nullptr}, {Key::Y, CTRL, "edit.redo", nullptr},
              {Key::P, CTRL, "file.print", nullptr}, {Key::F, CTRL, nullptr, "find"}};
  for (const char* kind : {"chart", "shape"}) {
    for (const Held& c : held) {
      SCOPED_TRACE(std::string(kind) + " held " + std::to_string(int(c.key)));
      KeysFixture f;
      for (const char* cell : {"A1", "A2", "A3", "A4", "A5"}) f.set(cell, cell);
      f.run("selection.set", Json{{"range", "A1:A5"}});
      select_chart_or_text_box(f, kind);
      f.app->record_commands = true;
      f.keys({press(c.key, c.mods)});
      f.h->frame();
      EXPECT_TRUE(f.app->sent_commands.empty()) << f.app->sent_commands.front().first;
      EXPECT_FALSE(f.app->cell_editor);
      EXPECT_FALSE(f.app->dialog);
      for (const char* cell : {"A1", "A2", "A3", "A4", "A5"}) EXPECT_EQ(f.text(cell), cell);
      EXPECT_EQ(model::get_cell(f.sheet().cells, 0, 0)->style, model::get_cell(f.sheet().cells, 1, 0)->style);
      EXPECT_EQ(f.selection(), "A1:A5");
      EXPECT_TRUE(f.app->selected_object);
    }
    for (const Runs& c : runs) {
      SCOPED_TRACE(std::string(kind) + " runs " + std::to_string(int(c.key)));
      KeysFixture f;
      f.set("A1", "1");
      select_chart_or_text_box(f, kind);
      f.app->record_commands = true;
      f.keys({press(c.key, c.mods)});
      if (c.command) {
        ASSERT_FALSE(f.app->sent_commands.empty());
        EXPECT_EQ(f.app->sent_commands.front().first, c.command);
      } else {
        ASSERT_TRUE(f.app->dialog);
        EXPECT_EQ(f.app->dialog->name, c.dialog);
      }
    }
  }
}

TEST(GridKeys, NothingWhileADialogOrMessageIsOpen) {
  KeysFixture f;
  test_support::draw_every_view(*f.app);
  open_dialog(*f.app, "goTo", Json::object());
  f.keys({press(Key::ArrowDown), press(Key::F5)});
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
  EXPECT_EQ(f.app->dialog->name, "goTo");
  f.app->dialog.reset();
  f.app->message_box = MessageBox{"Ombrisk", "text"};
  f.frame({press(Key::ArrowDown), InputEvent::text_event("x")});
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
  EXPECT_FALSE(f.app->cell_editor);
  f.app->message_box.reset();
  f.app->filter_menu_request = FilterMenuRequest{};
  f.keys({press(Key::ArrowDown)});
  EXPECT_EQ(f.active(), (core::CellRef{0, 0}));
}

// The whole window's frame: Ctrl+W on a changed book asks "Save Changes?" over the grid, and once
// it is answered the keys are the grid's again.
TEST(GridKeys, CtrlWAsksAboutUnsavedChangesAndGivesTheKeysBack) {
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  install_grid_view(app);
  platform::Harness h(app, {1000, 700});
  auto key = [&](Key k, Modifiers m = {}) { h.frame({press(k, m), InputEvent::key_event(k, false, m, false, position_of(k))}); };
  for (int i = 0; i < 4; ++i) h.frame();
  ASSERT_TRUE(engine::run_command_for_ui(app.engine, "cell.set", Json{{"cell", "A1"}, {"input", "5"}}));
  key(Key::W, CTRL);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(app.dialog->name, "saveChanges");
  h.frame();
  // Arrows move along the question's buttons, not the selection; Escape is its Cancel.
  key(Key::ArrowDown);
  key(Key::Escape);
  EXPECT_FALSE(app.dialog);
  EXPECT_TRUE(app.engine.active_book()->dirty());
  h.frame();
  key(Key::ArrowDown);
  EXPECT_EQ(app.engine.active_book()->active_cell, (core::CellRef{1, 0}));
  // Ctrl+W again, Don't Save: the book closes and a blank one takes its place.
  key(Key::W, CTRL);
  h.frame();
  key(Key::ArrowLeft);
  key(Key::ArrowLeft);
  key(Key::Enter);
  EXPECT_FALSE(app.dialog);
  h.frame();
  ASSERT_EQ(app.engine.books.size(), 1u);
  EXPECT_FALSE(app.engine.active_book()->dirty());
}

TEST(GridKeys, FocusLeftOnAClosedEditorComesBack) {
  KeysFixture f;
  platform::LambdaApp* shell = &f.shell;
  (void)shell;
  f.h->ctx().request_focus(platform::Id::fixed("quorvel.cell_editor"));
  f.frame({});
  f.keys({press(Key::ArrowDown)});
  f.keys({press(Key::ArrowDown)});
  EXPECT_EQ(f.active(), (core::CellRef{2, 0}));
  EXPECT_TRUE(f.h->ctx().has_focus(platform::Id::fixed("quorvel.grid")));
}

TEST(GridKeys, NumberFormatChordsByPosition) {
  KeysFixture f;
  f.set("A1", "1234.5");
  struct Case {
    Key key;
    Modifiers m;
    const char* shown;
  };
  const Case cases[] = {
      {Key::Num1, CTRL_SHIFT, "1,234.50"}, {Key::Num5, CTRL_SHIFT, "123450%"},
      {Key::Num6, CTRL_SHIFT, "1.23E+03"}, {Key::Num4, CTRL_SHIFT, "$1,234.50 "},
      {Key::Backquote, CTRL_SHIFT, "1234.5"},
  };
  for (const Case& c : cases) {
    f.keys({press(c.key, c.m)});
    EXPECT_EQ(f.text("A1"), c.shown) << int(c.key);
  }
  // On a layout whose key at the place of 1 means something else, the chord follows the place.
  f.keys({press_at(Key::Q, Key::Num1, CTRL_SHIFT)});
  EXPECT_EQ(f.text("A1"), "1,234.50");
}

TEST(GridKeys, CtrlShortcutsByMeaning) {
  KeysFixture f;
  test_support::draw_every_view(*f.app);
  f.set("A1", "1");
  f.set("A1", "2");
  // Z at the place of Y (a German layout): undo follows the letter.
  f.keys({press_at(Key::Z, Key::Y, CTRL)});
  EXPECT_EQ(f.text("A1"), "1");
  f.keys({press(Key::Y, CTRL)});
  EXPECT_EQ(f.text("A1"), "2");
  f.keys({press(Key::Z, CTRL_SHIFT)});  // redo with nothing to redo changes nothing
  EXPECT_EQ(f.text("A1"), "2");
  f.keys({press(Key::G, CTRL)});
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "goTo");
  f.app->dialog.reset();
  f.keys({press(Key::H, CTRL)});
  EXPECT_EQ(opening_args(*f.app->dialog), Json::parse(R"({"replace":true})"));
  f.app->dialog.reset();
  f.keys({press(Key::Equals, CTRL)});  // Ctrl+= without Shift does nothing
  EXPECT_FALSE(f.app->dialog);
  EXPECT_FALSE(f.app->message_box);
  f.keys({press(Key::B, CTRL)});
  const model::Sheet& s = f.sheet();
  EXPECT_TRUE(f.book().model->styles->styles[model::effective_style_id(s, 0, 0)].font.bold);
}

TEST(GridKeys, DeleteAndInsertByTheSelectedLines) {
  KeysFixture f;
  test_support::draw_every_view(*f.app);
  // Rows 2:4 with columns B:C: the dialog.
  f.select_ranges({core::RangeRef{{1, 0}, {3, core::MAX_COL}}, core::RangeRef{{0, 1}, {core::MAX_ROW, 2}}});
  f.keys({press(Key::Minus, CTRL)});
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "deleteCells");
  f.app->dialog.reset();
  // Two whole-row ranges: insert wants exactly one range, delete does not.
  f.set("A6", "six");
  f.select_ranges({core::RangeRef{{1, 0}, {1, core::MAX_COL}}, core::RangeRef{{3, 0}, {3, core::MAX_COL}}});
  f.keys({press(Key::Equals, CTRL_SHIFT)});
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "insertCells");
  f.app->dialog.reset();
  f.select_ranges({core::RangeRef{{1, 0}, {1, core::MAX_COL}}, core::RangeRef{{3, 0}, {3, core::MAX_COL}}});
  f.keys({press(Key::Minus, CTRL)});
  EXPECT_FALSE(f.app->dialog);
  EXPECT_EQ(f.text("A4"), "six");  // two rows above it went
  f.select_ranges({core::RangeRef{{0, 2}, {core::MAX_ROW, 2}}});
  f.set("D1", "d");
  f.select_ranges({core::RangeRef{{0, 2}, {core::MAX_ROW, 2}}});
  f.keys({press(Key::Equals, CTRL_SHIFT)});
  EXPECT_EQ(f.text("E1"), "d");  // a column was inserted at C
  // A block: the dialog.
  f.select_ranges({core::RangeRef{{0, 0}, {2, 2}}});
  f.keys({press(Key::Minus, CTRL)});
  ASSERT_TRUE(f.app->dialog);
  EXPECT_EQ(f.app->dialog->name, "deleteCells");
}

TEST(GridKeys, ZoomChordsRepeat) {
  KeysFixture f;
  Json p = Json::object();
  p["percent"] = 380;
  f.run("view.zoom", p);
  f.frame({press(Key::Equals, CTRL_ALT), press(Key::Equals, CTRL_ALT, true), press(Key::Equals, CTRL_ALT, true)});
  EXPECT_EQ(f.sheet().zoom, 400);
  p["percent"] = 15;
  f.run("view.zoom", p);
  f.keys({press(Key::Minus, CTRL_ALT)});
  EXPECT_EQ(f.sheet().zoom, 10);
}

// The same keys as control requests send them (ui.key and ui.text), through the whole UI frame.
TEST(GridKeys, ControlRequestsDriveTheKeys) {
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  install_grid_view(app);
  platform::Harness h(app, platform::Vec2{1440, 900});
  for (int i = 0; i < 5; ++i) h.frame();  // fonts and the first layout
  const auto control = [&](std::string method, Json params) {
    const ControlResult r = run_control_request(app, h.ctx(), method, params);
    ASSERT_TRUE(std::holds_alternative<Json>(r));
    EXPECT_EQ(std::get<Json>(r)["ok"], true) << std::get<Json>(r).dump();
    for (int i = 0; i < 3; ++i) h.frame();
  };
  auto run = [&](std::string_view id, Json p) { ASSERT_TRUE(engine::run_command_for_ui(app.engine, id, std::move(p))); };
  run("cell.set", Json{{"cell", "B2"}, {"input", "0.5"}});
  run("selection.set", Json{{"cell", "B2"}});
  const auto shown = [&] {
    const engine::OpenWorkbook& b = *app.engine.active_book();
    return display::shown_text(*b.model, *b.model->sheets[0], 1, 1);
  };
  control("ui.key", Json{{"key", "5"}, {"ctrl", true}, {"shift", true}});
  EXPECT_EQ(shown(), "50%");
  control("ui.key", Json{{"key", "Backquote"}, {"ctrl", true}, {"shift", true}});
  EXPECT_EQ(shown(), "0.5");
  control("ui.key", Json{{"key", "Quote"}, {"ctrl", true}});  // B1 above is empty: an empty edit
  ASSERT_TRUE(app.cell_editor);
  EXPECT_EQ(app.cell_editor->text, "");
  app.cell_editor.reset();
  control("ui.key", Json{{"key", "Right"}});
  EXPECT_EQ(app.engine.active_book()->active_cell, (core::CellRef{1, 2}));
  control("ui.text", Json{{"text", "q"}});
  ASSERT_TRUE(app.cell_editor);
  EXPECT_EQ(app.cell_editor->text, "q");
  EXPECT_EQ(app.cell_editor->cursor, 1u);
  control("ui.text", Json{{"text", "r"}});
  control("ui.key", Json{{"key", "Enter"}});
  EXPECT_FALSE(app.cell_editor);
  const engine::OpenWorkbook& b = *app.engine.active_book();
  EXPECT_EQ(display::shown_text(*b.model, *b.model->sheets[0], 1, 2), "qr");
}

}  // namespace
}  // namespace quorvel::ui::grid

namespace quorvel::ui::grid {
namespace {

TEST(GridKeys, AChordThatRunsACommandTypesNothing) {
  // Alt+= under 1..10: the window reports the key and then the "=" it typed.
  KeysFixture f;
  for (int r = 1; r <= 10; ++r) f.set("A" + std::to_string(r), std::to_string(r));
  f.select("A11");
  f.frame({});
  f.frame({press(Key::Equals, mods(false, false, true)), InputEvent::text_event("=")});
  f.frame({});
  f.frame({});
  if (f.app->cell_editor) {
    EXPECT_EQ(f.app->cell_editor->text.rfind("=SUM(", 0), 0u) << f.app->cell_editor->text;
    f.keys({press(Key::Enter)});
    f.frame({});
  }
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_FALSE(f.app->message_box) << f.app->message_box->text;
  EXPECT_EQ(f.text("A11"), "55");
}

}  // namespace
}  // namespace quorvel::ui::grid
