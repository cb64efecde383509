// The editor in the headless harness, hosted in a fixed box, driven by synthetic key batches the
// way the control requests send them: the commit keys and their moves, pointing with the arrows,
// F4, AutoComplete, function completion, and what the commit sends on the command road.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::editor {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;
using platform::Rect;

// The command flag follows ctrl, so a chord built here reads the same through either field.
Modifiers mods(bool ctrl, bool alt, bool shift) {
  Modifiers m;
  m.ctrl = ctrl;
  m.alt = alt;
  m.shift = shift;
  m.command = ctrl;
  return m;
}
const Modifiers SHIFT = mods(false, false, true);

// Owns a blank workbook's UiApp and the harness that drives it. The clock and both views capture
// this, so a Fixture must stay where it was built and can't be copied or moved. The harness is
// declared after the app it was made from and is therefore destroyed before it.
struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  double now = 1'000'000;
  Rect host_rect;
  // Goes up by one whenever the function_help view below is called, so tests can tell whether the
  // pop-up was asked for.
  std::uint64_t frames_with_popup = 0;

  Fixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    app->record_commands = true;
    install_cell_editor(*app);
    install_frame_view(*app, "function_help", [this](UiApp&, platform::Context&, Rect) {
      ++frames_with_popup;
      return platform::Vec2{220, 40};
    });
    // The grid's place holds one in-cell host at a fixed box.
    install_frame_view(*app, "grid", [this](UiApp& a, platform::Context& ctx, Rect r) {
      // The box is 300 px wide and 22 px high, placed 100 px right of and 40 px below the view's
      // corner. Its position is kept in host_rect so that a test can aim the pointer at it.
      EditorHost host;
      host.id = CELL_EDITOR_ID;
      host_rect = host.rect = Rect{{r.min.x + 100, r.min.y + 40}, {r.min.x + 400, r.min.y + 62}};
      host.clip = r;
      host.family = ctx.text().family("ui").value_or(0);
      host.px = 14;
      host.width = 296;
      show_cell_editor(a, ctx, host);
      return r.size();
    });
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1440, 900});
    // Four frames without input run first, which leaves now at 1,000,064 before a test acts.
    for (int i = 0; i < 4; ++i) frame();
  }
  // The batch goes in through the app's synthetic_input, while the harness itself gets no events.
  // The app's clock and the harness step advance by the same 16, so the two don't drift apart.
  void frame(std::vector<InputEvent> events = {}) {
    now += 16;
    app->synthetic_input.push_back(std::move(events));
    h->frame({}, 16);
  }
  // Press and release share one batch, so one call is one frame.
  void key(Key k, Modifiers m = {}) { frame({InputEvent::key_event(k, true, m), InputEvent::key_event(k, false, m)}); }
  void type(std::string text) {
    // Sends one text event per code point, in a frame of its own. Bytes of the form 10xxxxxx stay
    // with the lead byte before them, so a two-byte "é" arrives as one event and not as two broken
    // halves.
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      frame({InputEvent::text_event(text.substr(i, n))});
      i += n;
    }
  }
  // Typing into the active cell: the first character opens the edit, as the grid does.
  void start_typing(std::string text) {
    // The opening text is the first byte, not the first character, so the string must start with
    // an ASCII character. It must not be empty either, since substr(1) would throw.
    begin_cell_edit(*app, text.substr(0, 1));
    frame();
    type(text.substr(1));
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  // Clears the recorded commands afterwards, so later checks see only what the editor sent. A
  // failed ASSERT leaves just this helper, and the calling test goes on.
  void select(std::string a1) {
    ASSERT_TRUE(run_ui_command(*app, "selection.set", Json{{"cell", a1}}));
    app->sent_commands.clear();
  }
  void put(std::string a1, std::string input) {
    ASSERT_TRUE(run_ui_command(*app, "cell.set", Json{{"cell", a1}, {"input", input}}));
    app->sent_commands.clear();
  }
  std::vector<std::string> sent_ids() const {
    std::vector<std::string> out;
    for (const auto& [id, params] : app->sent_commands) out.push_back(id);
    return out;
  }
  // Searches from the newest command back. The pointer leads into sent_commands, so read it before
  // anything is sent or cleared; null means no such command was recorded.
  const Json* last(std::string_view id) const {
    for (auto it = app->sent_commands.rbegin(); it != app->sent_commands.rend(); ++it)
      if (it->first == id) return &it->second;
    return nullptr;
  }
  std::string active() { return core::cell_ref_to_a1(book().active_cell); }
  // The sheet index counts from 0 and a1 must be a valid reference, as the parse result is used
  // unchecked. A cell that doesn't exist gives the same empty string as one without input.
  std::string input_at(std::size_t sheet, std::string a1) {
    const model::Sheet& s = *book().model->sheets[sheet];
    const core::CellRef c = *core::parse_cell_ref(a1);
    const model::Cell* cell = model::get_cell(s.cells, c.row, c.col);
    return cell ? model::cell_input_text(*cell) : std::string();
  }
};

TEST(EditorKeys, SumTabPointAndEnterSendsTheFormula) {
  Fixture f;
  f.select("A1");
  f.start_typing("=sum");
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_FALSE(f.app->cell_editor->function_list.empty());
  EXPECT_GT(f.frames_with_popup, 0u);
  // Tab replaces the typed "sum" with the listed name and adds the bracket, which leaves the
  // cursor where a reference may go in.
  f.key(Key::Tab);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(");
  EXPECT_EQ(f.app->edit_mode, EditMode::Enter);  // Tab took the name; typing decides the mode
  // After "(" an arrow points instead of ending the entry. It starts at the edited cell A1, so one
  // step right is B1.
  f.key(Key::ArrowRight);
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(B1");
  EXPECT_EQ(f.app->edit_mode, EditMode::Point);
  EXPECT_TRUE(f.app->reveal_active_cell);
  // Shift keeps B1 as the fixed end and moves the other end to C1.
  f.key(Key::ArrowRight, SHIFT);
  EXPECT_EQ(f.app->cell_editor->text, "=SUM(B1:C1");
  f.type(")");
  f.key(Key::Enter);
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.app->edit_mode, EditMode::Ready);
  const Json* set = f.last("cell.set");
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)["cell"], "A1");
  EXPECT_EQ((*set)["input"], "=SUM(B1:C1)");
  EXPECT_EQ((*set)["array"], false);
  EXPECT_EQ(f.input_at(0, "A1"), "=SUM(B1:C1)");
  // Enter moves one row down from the edited cell A1, not from C1, where pointing ended.
  EXPECT_EQ(f.active(), "A2");
}

TEST(EditorKeys, PointingFromA1) {
  Fixture f;
  f.select("A1");
  f.start_typing("=");
  f.key(Key::ArrowRight);
  EXPECT_EQ(f.app->cell_editor->text, "=B1");
  // The second arrow replaces B1 with C1 instead of adding a second reference.
  f.key(Key::ArrowRight);
  EXPECT_EQ(f.app->cell_editor->text, "=C1");
  f.key(Key::ArrowRight, SHIFT);
  EXPECT_EQ(f.app->cell_editor->text, "=C1:D1");
  f.key(Key::ArrowRight, SHIFT);
  EXPECT_EQ(f.app->cell_editor->text, "=C1:E1");
  // A typed character forgets the pointed range; after "+" a new reference goes in after it.
  f.type("+");
  // The new reference starts from E1, the end that moved last, and not from the edited cell: one
  // step down from A1 would have given A2.
  f.key(Key::ArrowDown);
  EXPECT_EQ(f.app->cell_editor->text, "=C1:E1+E2");
  // Edges clamp: up from row 1 of column E stays in row 1.
  f.key(Key::ArrowUp);
  // The first Up went from E2 to E1; this one has no row left to go to and must change nothing.
  f.key(Key::ArrowUp);
  EXPECT_EQ(f.app->cell_editor->text, "=C1:E1+E1");
  // After a character that no reference may follow, an arrow ends the entry.
  f.type("1");
  // The typed 1 joined the pointed E1 to make E11. No reference may follow a digit, so this arrow
  // commits and moves right from A1 to B1.
  f.key(Key::ArrowRight);
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.input_at(0, "A1"), "=C1:E1+E11");
  EXPECT_EQ(f.active(), "B1");
}

TEST(EditorKeys, RightToLeftSheetsPointTheOtherWay) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "view.rightToLeft", Json{{"on", true}}));
  ASSERT_TRUE(f.book().model->sheets[0]->right_to_left);
  f.select("C3");
  f.start_typing("=");
  // On such a sheet the higher columns lie to the left, so Left goes from C to D.
  f.key(Key::ArrowLeft);
  EXPECT_EQ(f.app->cell_editor->text, "=D3");
  f.key(Key::ArrowRight);
  // Two steps right go from D3 back over C3, the edited cell itself, to B3.
  f.key(Key::ArrowRight);
  EXPECT_EQ(f.app->cell_editor->text, "=B3");
}

TEST(EditorKeys, CommitKeysAndTheirMoves) {
  // One commit key, the command whose parameters are checked, and the active cell expected
  // afterwards. The array flag is compared for cell.set only.
  struct Case {
    const char* name;
    Key key;
    Modifiers m;
    const char* command;
    bool array;
    const char* active_after;
  };
  // C3 has neighbours on four sides, so no move is hidden by an edge of the sheet. The two Ctrl
  // chords leave the active cell at C3.
  const Case cases[] = {
      {"Enter", Key::Enter, {}, "cell.set", false, "C4"},
      {"Shift+Enter", Key::Enter, SHIFT, "cell.set", false, "C2"},
      {"Tab", Key::Tab, {}, "cell.set", false, "D3"},
      {"Shift+Tab", Key::Tab, SHIFT, "cell.set", false, "B3"},
      {"Ctrl+Enter", Key::Enter, mods(true, false, false), "range.fill", false, "C3"},
      {"Ctrl+Shift+Enter", Key::Enter, mods(true, false, true), "cell.set", true, "C3"},
  };
  for (const Case& c : cases) {
    // A new Fixture per case keeps one key's move and recorded commands out of the next case.
    Fixture f;
    f.select("C3");
    f.start_typing("=1+2");
    f.key(c.key, c.m);
    EXPECT_FALSE(f.app->cell_editor) << c.name;
    const Json* sent = f.last(c.command);
    ASSERT_TRUE(sent) << c.name;
    EXPECT_EQ((*sent)["input"], "=1+2") << c.name;
    if (std::string_view(c.command) == "cell.set") EXPECT_EQ((*sent)["array"], c.array) << c.name;
    EXPECT_EQ(f.active(), c.active_after) << c.name;
    // Checked for range.fill too: with one cell selected, the fill must store the same input that
    // cell.set would.
    EXPECT_EQ(f.input_at(0, "C3"), "=1+2") << c.name;
  }
}

TEST(EditorKeys, AltEnterIsALineFeedAndMakesTheEditorMultiLine) {
  Fixture f;
  f.select("A1");
  f.start_typing("ab");
  // With Alt held, Enter belongs to the text, and the editor stays open.
  f.key(Key::Enter, mods(false, true, false));
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "ab\n");
  f.type("c");
  EXPECT_EQ(f.app->cell_editor->text, "ab\nc");
  // A plain Enter still commits when the entry already has two lines.
  f.key(Key::Enter);
  EXPECT_EQ(f.input_at(0, "A1"), "ab\nc");
}

TEST(EditorKeys, EscapeClosesTheListThenDropsTheSuggestionThenCancels) {
  Fixture f;
  // Puts a candidate right above A2 for the second half of the test; "=su" doesn't use it.
  f.put("A1", "Apricot");
  f.select("A2");
  f.start_typing("=su");
  ASSERT_FALSE(f.app->cell_editor->function_list.empty());
  f.key(Key::Escape);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_TRUE(f.app->cell_editor->function_list.empty());
  // Enter with a list commits; only Tab takes a name.
  f.key(Key::Escape);
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.app->edit_mode, EditMode::Ready);
  // Cancelling sends nothing at all, not even a move of the selection.
  EXPECT_TRUE(f.app->sent_commands.empty());

  f.start_typing("apr");
  ASSERT_TRUE(f.app->cell_editor && f.app->cell_editor->suggestion);
  // The first Escape removes the proposal and leaves the typed "apr"; the second cancels the
  // entry.
  f.key(Key::Escape);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_FALSE(f.app->cell_editor->suggestion);
  EXPECT_EQ(f.app->cell_editor->text, "apr");
  f.key(Key::Escape);
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.input_at(0, "A2"), "");
}

TEST(EditorKeys, AutoCompleteShowsTheTailAndStoresTheWholeValue) {
  Fixture f;
  f.put("B1", "Apple");
  f.put("B2", "apple pie");
  f.put("B3", "Apricot");
  f.select("B4");
  f.start_typing("ap");
  // "ap" fits Apple, apple pie and Apricot, which differ, so nothing is proposed. The "r" leaves
  // Apricot alone.
  EXPECT_FALSE(f.app->cell_editor->suggestion);
  f.type("r");
  ASSERT_TRUE(f.app->cell_editor->suggestion);
  EXPECT_EQ(*f.app->cell_editor->suggestion, "Apricot");
  // The tail "icot" is drawn white on blue.
  f.frame();
  bool blue = false;
  for (std::size_t i = 0; i < f.h->ctx().shapes().size(); ++i) {
    const platform::Shape& s = f.h->ctx().shapes()[i];
    // A single filled rectangle of this exact colour among the last frame's shapes is enough.
    if (s.kind == platform::ShapeKind::Rect && s.fill == platform::Color::rgb(0x2E, 0x6F, 0xD8)) blue = true;
  }
  EXPECT_TRUE(blue);
  // Backspace drops only the suggestion.
  f.key(Key::Backspace);
  EXPECT_EQ(f.app->cell_editor->text, "apr");
  EXPECT_FALSE(f.app->cell_editor->suggestion);
  // Typing on brings the proposal back, so "apri" again offers Apricot.
  f.type("i");
  ASSERT_TRUE(f.app->cell_editor->suggestion);
  f.key(Key::Enter);
  // The stored text is the candidate with its own capital A, not the typed "apri" with a tail
  // added.
  EXPECT_EQ(f.input_at(0, "B4"), "Apricot");
  EXPECT_EQ((*f.last("cell.set"))["input"], "Apricot");

  // Off in the preferences: nothing is proposed.
  f.app->ui_state.autocomplete = false;
  // The edit is now in B5, with Apricot in B4 right above it, so only the preference can keep the
  // proposal away.
  f.start_typing("apr");
  EXPECT_FALSE(f.app->cell_editor->suggestion);
}

TEST(EditorKeys, FunctionListArrowsWrapAndTabTakesTheHighlight) {
  Fixture f;
  f.select("A1");
  f.start_typing("=su");
  // Copied, because Tab empties the editor's own list and the names are compared after that.
  const std::vector<std::string> list = f.app->cell_editor->function_list;
  ASSERT_GE(list.size(), 2u);
  // The highlight starts at 0, so Up wraps to the last name and the next Down wraps back to 0.
  f.key(Key::ArrowUp);
  EXPECT_EQ(f.app->cell_editor->function_index, list.size() - 1);
  f.key(Key::ArrowDown);
  EXPECT_EQ(f.app->cell_editor->function_index, 0u);
  f.key(Key::ArrowDown);
  // The Down before this moved the highlight to 1, so Tab must take the second name.
  f.key(Key::Tab);
  EXPECT_EQ(f.app->cell_editor->text, "=" + list[1] + "(");
  // The 2 added to the name's length stands for "=" and "(", which puts the cursor after the
  // bracket.
  EXPECT_EQ(f.app->cell_editor->cursor, list[1].size() + 2);
  // A plain entry never shows the list or the help.
  f.key(Key::Escape);
  // Frames of the formula entry above must not count against the plain entry.
  f.frames_with_popup = 0;
  f.start_typing("sum(");
  EXPECT_TRUE(f.app->cell_editor->function_list.empty());
  EXPECT_EQ(f.frames_with_popup, 0u);
}

TEST(EditorKeys, F4CyclesTheReferenceAtTheCursor) {
  Fixture f;
  f.select("A3");
  f.start_typing("=A1");
  f.key(Key::F4);
  EXPECT_EQ(f.app->cell_editor->text, "=$A$1");
  f.key(Key::F4);
  EXPECT_EQ(f.app->cell_editor->text, "=A$1");
  // F4 leaves the cursor behind the reference, so typing goes on after "=A$1".
  f.type("+2");
  EXPECT_EQ(f.app->cell_editor->text, "=A$1+2");
}

TEST(EditorKeys, EmptyEntryOnAnEmptyCellSendsNothingButMoves) {
  Fixture f;
  f.select("B2");
  // An empty string opens an empty entry, as opposed to one that starts with a typed character.
  begin_cell_edit(*f.app, std::string());
  f.frame();
  f.key(Key::Enter);
  EXPECT_FALSE(f.app->cell_editor);
  // Only the move is sent. A cell.set here would write to a cell that was empty before and after.
  EXPECT_EQ(f.sent_ids(), (std::vector<std::string>{"selection.move"}));
  EXPECT_EQ(f.active(), "B3");
  // On a cell with a value, an empty entry is sent (and clears it).
  f.put("B3", "7");
  // Opens on B3, because the Enter above moved there from B2.
  begin_cell_edit(*f.app, std::string());
  f.frame();
  f.key(Key::Enter);
  ASSERT_TRUE(f.last("cell.set"));
  EXPECT_EQ((*f.last("cell.set"))["input"], "");
  EXPECT_EQ(f.input_at(0, "B3"), "");
}

TEST(EditorKeys, ARefusedEntryKeepsTheEditorInEditMode) {
  Fixture f;
  f.select("A1");
  f.start_typing("=1+");
  // "=1+" lacks its second operand, so the command is refused and the commit must be undone as far
  // as the user can see: same text, same cell, no move.
  f.key(Key::Enter);
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=1+");
  // The mode goes from Enter to Edit, so the arrows now move within the text to be corrected.
  EXPECT_EQ(f.app->edit_mode, EditMode::Edit);
  EXPECT_EQ(f.active(), "A1");
  // The message stays: the Enter that committed does not also close it.
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Ombrisk");
  EXPECT_FALSE(f.app->message_box->text.empty());
  // Corrected, it goes in.
  f.app->message_box.reset();
  // The cursor is still at the end of the kept text, so "1" completes it to "=1+1".
  f.type("1");
  f.key(Key::Enter);
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.input_at(0, "A1"), "=1+1");
}

TEST(EditorKeys, AnEntryPointedAcrossSheetsLandsOnItsOwnSheet) {
  Fixture f;
  ASSERT_TRUE(run_ui_command(*f.app, "home.insertSheet", Json::object()));
  ASSERT_EQ(f.book().model->sheets.size(), 2u);
  // Goes back to the first sheet, where the entry starts. The select that follows clears these
  // setup commands from the record.
  ASSERT_TRUE(run_ui_command(*f.app, "sheet.activate", Json{{"sheet", 0}}));
  f.select("B2");
  f.start_typing("=1+");
  // The user shows the other sheet to point into it.
  ASSERT_TRUE(engine::run_command_for_ui(f.app->engine, "sheet.activate", Json{{"sheet", 1}}));
  ASSERT_EQ(f.book().model->active_sheet, 1u);
  f.type("5");
  f.key(Key::Enter);
  EXPECT_FALSE(f.app->cell_editor);
  EXPECT_EQ(f.input_at(0, "B2"), "=1+5");
  EXPECT_EQ(f.input_at(1, "B2"), "");
  const std::vector<std::string> ids = f.sent_ids();
  ASSERT_GE(ids.size(), 2u);
  // The commit first returns to the entry's own sheet and then writes; B2 of the second sheet must
  // stay empty.
  EXPECT_EQ(ids[0], "sheet.activate");
  EXPECT_EQ(ids[1], "cell.set");
  EXPECT_EQ((*f.last("cell.set"))["sheet"], 0);
  EXPECT_EQ(f.book().model->active_sheet, 0u);
}

TEST(EditorKeys, ClickingIntoTheTextSwitchesToEditModeForGood) {
  Fixture f;
  f.select("A1");
  f.start_typing("=A");
  EXPECT_EQ(f.app->edit_mode, EditMode::Enter);
  // A point 6 px in from the left and 8 px down, inside the 22 px high box.
  const platform::Vec2 p{f.host_rect.min.x + 6, f.host_rect.min.y + 8};
  // Press and release come in separate frames, as with a real click.
  f.frame({InputEvent::moved(p), InputEvent::button_event(p, platform::PointerButton::Primary, true)});
  f.frame({InputEvent::button_event(p, platform::PointerButton::Primary, false)});
  EXPECT_EQ(f.app->edit_mode, EditMode::Edit);
  EXPECT_FALSE(f.app->cell_editor->enter_mode);
  // Arrows now move the cursor inside the text.
  f.key(Key::ArrowRight);
  // In Enter mode an arrow after "=A" would have ended the entry, since no reference may follow a
  // letter. The open editor shows that the click changed this.
  ASSERT_TRUE(f.app->cell_editor);
  EXPECT_EQ(f.app->cell_editor->text, "=A");
}

}  // namespace
}  // namespace quorvel::ui::editor
