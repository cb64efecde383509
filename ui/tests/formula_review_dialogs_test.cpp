// The protection, name, function and spelling dialogs in the headless window, driven as a user
// drives them: what they propose when they open, what OK sends, what a refusal leaves, and the
// lists they show.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_lists.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/function_texts.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::formula_review_dialogs_test {
namespace {

using platform::Key;
using test_support::DialogWindow;

// A text drawn exactly so.
bool drawn_exactly(DialogWindow& w, std::string_view text) {
  // Draws a new frame and compares each text shape as a whole, which is how a test can tell a
  // shortened value from a full one.
  for (const platform::Shape& s : w.frame().shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == text) return true;
  return false;
}

// Like drawn_exactly, but a part of a drawn text is enough. Because a frame is drawn on each call,
// state that a test has just set is already visible to it.
bool shown(DialogWindow& w, std::string_view text) {
  for (const platform::Shape& s : w.frame().shapes.shapes())
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text.find(text) != std::string::npos) return true;
  return false;
}

// Enter confirms the open dialog. While a message is up, Enter answers the message instead, so
// tests press it once more before they call this again.
void ok(DialogWindow& w) { w.key(Key::Enter); }

// [SECTION] Protection

TEST(ProtectionDialogs, OkSendsOnlyWhatTheUserChanged) {
  struct Case {
    std::string dialog;
    Json typed;  // values set before OK
    std::string command;
    Json sent;
  };
  // A dialog left alone sends an empty object, except where the command needs a value: protecting
  // the workbook states "on", and adding an edit range states its action and the range the dialog
  // proposed. A title of just spaces counts as not given and is left out.
  const std::vector<Case> cases = {
      {"protectSheet", Json::object(), "review.protectSheet", Json::object()},
      {"protectSheet", Json{{"password", "pw"}, {"sort", true}}, "review.protectSheet", Json{{"password", "pw"}, {"sort", true}}},
      {"protectWorkbook", Json::object(), "review.protectWorkbook", Json{{"on", true}}},
      {"allowEditRanges", Json{{"title", "   "}}, "review.allowEditRanges", Json{{"action", "add"}, {"range", "A1"}}},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    w.open(c.dialog);
    ASSERT_EQ(w.name(), c.dialog);
    for (const auto& [k, v] : c.typed.items()) set_dialog_field(*w.app->dialog, k, v);
    // Cleared after opening and filling in, so that what is found below was sent by OK.
    w.app->sent_commands.clear();
    ok(w);
    EXPECT_FALSE(w.app->dialog) << c.dialog << ": " << w.message();
    EXPECT_EQ(w.last_params(c.command), c.sent) << c.dialog;
  }
}

TEST(ProtectionDialogs, AWrongPasswordKeepsTheDialogAndTheTypedText) {
  DialogWindow w;
  // The protection is set by command and not through its dialog, so that this test depends on the
  // unprotect dialog alone.
  ASSERT_TRUE(run_ui_command(*w.app, "review.protectSheet", Json{{"password", "secret"}}));
  w.open("unprotectSheet");
  set_dialog_field(*w.app->dialog, "password", "wrong");
  ok(w);
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.message(), "Unprotect Sheet: The password you supplied is not correct.");
  EXPECT_EQ(w.values()["password"], "wrong");
  EXPECT_TRUE(w.app->engine.active_book()->model->sheets[0]->protection);
  // The message says "not correct", so the word "wrong" could reach the screen only from the
  // password box.
  EXPECT_FALSE(shown(w, "wrong")) << "a password never shows";
  // Answered, the right one lifts it.
  w.key(Key::Enter);
  set_dialog_field(*w.app->dialog, "password", "secret");
  ok(w);
  EXPECT_FALSE(w.app->dialog) << w.message();
  EXPECT_FALSE(w.app->engine.active_book()->model->sheets[0]->protection);
}

TEST(ProtectionDialogs, EditRangesListTheirStateAndAProtectedSheetRefusesChanges) {
  DialogWindow w;
  w.open("allowEditRanges");
  // Guards the access to the first field below, whose label carries the whole list of ranges.
  ASSERT_FALSE(w.app->dialog->fields.empty());
  EXPECT_EQ(w.app->dialog->fields[0].label, "Ranges that stay editable when the sheet is protected:\nNo ranges yet.");
  w.key(Key::Escape);
  // The order matters: both ranges are added while the sheet is still unprotected, since a
  // protected sheet refuses changes to them. Unlocking comes after protecting and is still allowed
  // then.
  ASSERT_TRUE(run_ui_command(*w.app, "review.allowEditRanges", Json{{"action", "add"}, {"title", "Staff"}, {"range", "B2:D9"}, {"password", "pw"}}));
  ASSERT_TRUE(run_ui_command(*w.app, "review.allowEditRanges", Json{{"action", "add"}, {"title", "Open"}, {"range", "F1"}}));
  ASSERT_TRUE(run_ui_command(*w.app, "review.protectSheet", Json::object()));
  ASSERT_TRUE(run_ui_command(*w.app, "review.allowEditRanges", Json{{"action", "unlock"}, {"title", "Staff"}, {"password", "pw"}}));
  w.open("allowEditRanges");
  EXPECT_EQ(w.app->dialog->fields[0].label,
            "Ranges that stay editable when the sheet is protected:\nStaff: B2:D9 (password, unlocked)\nOpen: F1");
  // A new title makes OK ask for a change to the ranges, which the protected sheet refuses. The
  // dialog stays open behind the message.
  set_dialog_field(*w.app->dialog, "title", "More");
  ok(w);
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.message(), "Allow Edit Ranges: Unprotect the sheet to change its edit ranges.");

  // The markers by themselves.
  EXPECT_EQ(edit_range_lines(Json::array({Json{{"title", "T"}, {"range", "A1"}, {"password", true}, {"unlocked", "yes"}},
                                          Json{{"title", 3}, {"password", "true"}}})),
            "T: A1 (password)\n: ");
  // An error object in place of the list reads as having no ranges.
  EXPECT_EQ(edit_range_lines(Json{{"error", "x"}}), "No ranges yet.");
}

// [SECTION] Names

TEST(NewNameDialog, ProposesTheSelectionAndTitlesAnEdit) {
  struct Case {
    std::string sheet_name, selection;
    Json args;
    std::string title;
    Json refers;
  };
  // Without an old name the dialog proposes the selection as an absolute reference, with quotes
  // around a sheet name that contains a space. An old name that is not text, like 5, does not make
  // it an edit. With a real one, the title changes and refersTo is taken from the arguments, not
  // from the selection.
  const std::vector<Case> cases = {
      {"", "B2:D10", Json::object(), "New Name", "=Sheet1!$B$2:$D$10"},
      {"", "C5", Json::object(), "New Name", "=Sheet1!$C$5"},
      {"My Data", "C5", Json::object(), "New Name", "='My Data'!$C$5"},
      {"", "C5", Json{{"oldName", 5}}, "New Name", "=Sheet1!$C$5"},
      {"", "C5", Json{{"oldName", "Rate"}, {"refersTo", "=1"}, {"scope", 2}}, "Edit Name", "=1"},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    // The rename has to come before the dialog opens, because the proposal is built from the
    // sheet's name at that moment.
    if (!c.sheet_name.empty()) ASSERT_TRUE(run_ui_command(*w.app, "sheet.rename", Json{{"name", c.sheet_name}}));
    ASSERT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"range", c.selection}}));
    w.open("defineName", c.args);
    ASSERT_EQ(w.name(), "defineName");
    EXPECT_EQ(w.app->dialog->title, c.title) << c.args.dump();
    EXPECT_EQ(w.values()["refersTo"], c.refers) << c.args.dump();
    EXPECT_EQ(w.values()["scope"], "Workbook") << "a scope that is no text is not copied";
  }
}

TEST(NewNameDialog, EveryLabelShowsWholeBesideOrAboveItsBox) {
  // The scope's label is longer than the form's label column: it stands above its box, which
  // covers none of it.
  DialogWindow w;
  w.open("defineName");
  // One frame supplies both the boxes and the labels, so their rectangles belong to the same
  // layout and can be compared.
  const platform::HarnessFrame out = w.frame();
  std::vector<platform::Rect> boxes;
  for (const platform::AccessNode& n : out.accessibility)
    if (n.kind == "text_field") boxes.push_back(n.rect);
  ASSERT_EQ(boxes.size(), 4u);
  int labels = 0;
  for (const platform::Shape& s : out.shapes.shapes()) {
    if (s.kind != platform::ShapeKind::Text || !s.galley) continue;
    const std::string& text = s.galley->text;
    if (text != "Name:" && text != "Scope (Workbook or sheet name):" && text != "Comment:" && text != "Refers to:") continue;
    ++labels;
    // Each label is held against all four boxes, not just its own, so a label that runs into a
    // neighbouring row fails too.
    for (const platform::Rect& b : boxes)
      EXPECT_TRUE(b.intersect(s.rect).empty()) << text << " is covered by a box";
  }
  // Without this count the test would pass if a label were missing or worded differently, since
  // the loop would simply skip it.
  EXPECT_EQ(labels, 4);
}

TEST(NewNameDialog, AnInvalidNameKeepsTheDialogAndAWorkbookScopeIsNotSent) {
  DialogWindow w;
  w.open("defineName");
  set_dialog_field(*w.app->dialog, "name", "1A");
  ok(w);
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.message(), "New Name: The name that you entered is not valid.");
  EXPECT_EQ(w.values()["name"], "1A");
  EXPECT_TRUE(w.app->engine.active_book()->model->names->empty());
  // Answers the message; the dialog beneath it is still open with the rejected name, which the
  // next lines overwrite.
  w.key(Key::Enter);
  set_dialog_field(*w.app->dialog, "name", "Rate");
  set_dialog_field(*w.app->dialog, "refersTo", "=0.05");
  w.app->sent_commands.clear();
  ok(w);
  EXPECT_FALSE(w.app->dialog) << w.message();
  // "Workbook" is the proposed scope and means no particular sheet, so it is not sent. The empty
  // comment is left out as well.
  EXPECT_EQ(w.last_params("formulas.defineName"), (Json{{"name", "Rate"}, {"refersTo", "=0.05"}}));
  // A scope typed in small letters is the user's: sent as typed.
  w.open("defineName");
  set_dialog_field(*w.app->dialog, "name", "Other");
  set_dialog_field(*w.app->dialog, "scope", "workbook");
  ok(w);
  EXPECT_EQ(w.last_params("formulas.defineName")["scope"], "workbook");
}

TEST(NameManager, ListsEditsAndDeletesAndAsksTheEngineOnlyWhenTheWorkbookChanged) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "formulas.defineName", Json{{"name", "Rate"}, {"refersTo", "=0.05"}, {"comment", "c"}}));
  ASSERT_TRUE(run_ui_command(*w.app, "formulas.defineName", Json{{"name", "Label"}, {"refersTo", "=\"ABC\""}}));
  ASSERT_TRUE(run_ui_command(*w.app, "formulas.defineName",
                             Json{{"name", "Long"}, {"refersTo", "=\"abcdefghijklmnopqrstuvwxyz0123456789\""}}));
  w.open("nameManager");
  // Draws several frames without input. If the list were fetched while drawing, the count below
  // would grow with each of them.
  for (int i = 0; i < 5; ++i) w.frame();
  std::size_t listings = 0;
  // The comparison adds one for each listing request and nothing for other commands.
  for (const auto& [id, p] : w.sent()) listings += id == "formulas.nameManager";
  EXPECT_EQ(listings, 1u) << "idle frames ask nothing";
  EXPECT_TRUE(drawn_exactly(w, "\"ABC\""));
  // The opening quote counts as one of the 30: it is followed by the 26 letters and then 012,
  // which makes 1 + 26 + 3.
  EXPECT_TRUE(drawn_exactly(w, "\"abcdefghijklmnopqrstuvwxyz012")) << "the value's first 30 characters, no mark";
  EXPECT_TRUE(w.node("selectable", "Rate"));

  // Edit… on the first name (Rate, workbook-wide) and OK unchanged: no scope, no old scope.
  ASSERT_TRUE(w.click("selectable", "Rate"));
  // The label ends in an ellipsis character, written here as its three UTF-8 bytes.
  ASSERT_TRUE(w.click("button", "Edit\xE2\x80\xA6"));
  ASSERT_EQ(w.name(), "defineName");
  EXPECT_EQ(w.app->dialog->title, "Edit Name");
  EXPECT_EQ(w.values()["scope"], "Workbook");
  w.app->sent_commands.clear();
  ok(w);
  EXPECT_EQ(w.name(), "nameManager") << "the manager comes back: " << w.message();
  // The comment and the formula are sent although they did not change, and oldName tells the
  // engine which name is being edited.
  EXPECT_EQ(w.last_params("formulas.defineName"),
            (Json{{"name", "Rate"}, {"comment", "c"}, {"refersTo", "=0.05"}, {"oldName", "Rate"}}));

  // Delete the selected one: no confirmation; the highlight stays at its place.
  w.frame();
  // The manager was reopened after the edit, so the row is selected again before its index is
  // read.
  ASSERT_TRUE(w.click("selectable", "Rate"));
  const std::size_t at = w.app->dialog->selected;
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", "Delete"));
  // Unlike defining a name, deleting one does send the workbook scope.
  EXPECT_EQ(w.last_params("formulas.deleteName"), (Json{{"name", "Rate"}, {"scope", "Workbook"}}));
  // The list is brought up to date when a frame is drawn, so one is needed before looking for the
  // row that is gone.
  w.frame();
  EXPECT_FALSE(w.node("selectable", "Rate"));
  // The index stays the same, so the highlight now rests on whichever name has moved into that
  // place.
  EXPECT_EQ(w.app->dialog->selected, at);

  // Nothing selected: Edit… and Delete do nothing.
  w.app->dialog->selected = 9;
  w.frame();
  w.app->sent_commands.clear();
  // Both buttons can still be clicked; what must not happen is that a command goes out or another
  // dialog opens.
  ASSERT_TRUE(w.click("button", "Delete"));
  ASSERT_TRUE(w.click("button", "Edit\xE2\x80\xA6"));
  EXPECT_FALSE(w.was_sent("formulas.deleteName"));
  EXPECT_EQ(w.name(), "nameManager");
  ASSERT_TRUE(w.click("button", " Close "));
  EXPECT_FALSE(w.app->dialog);
}

TEST(NameManager, AnEmptyListSaysSo) {
  DialogWindow w;
  w.open("nameManager");
  EXPECT_TRUE(shown(w, "No names defined"));
  // The column heading is drawn even when there are no rows beneath it.
  EXPECT_TRUE(shown(w, "Refers To"));
}

// [SECTION] Insert Function

// The row whose label starts with the function's name and a space.
const platform::AccessNode* function_row(DialogWindow& w, std::string_view name) {
  // Reads the nodes of the last frame and draws none itself, so callers draw a frame after typing
  // a search. The space after the name keeps SUM from matching SUMPRODUCT, and the length check
  // makes sure there is a character to look at.
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "selectable" && n.label.size() > name.size() && n.label.starts_with(name) && n.label[name.size()] == ' ') return &n;
  return nullptr;
}

TEST(InsertFunction, EnterStartsAFormulaWithTheChosenFunction) {
  struct Case {
    std::optional<std::string> editor;  // the edit open before the dialog
    std::string search, pick, result;
  };
  // With no search and no pick, Enter takes the first row, so the expected text comes from the
  // catalogue and not from a fixed name.
  const std::string first = function_catalogue_rows()[0]["name"];
  // An open edit that is already a formula is continued: "=SUM(A1)+" gets "AVERAGE(" added at its
  // end. One that is plain text, such as abc, is replaced by a new formula.
  const std::vector<Case> cases = {
      {std::nullopt, "", "", "=" + first + "("},
      {std::nullopt, "sumproduct", "SUMPRODUCT", "=SUMPRODUCT("},
      {"=SUM(A1)+", "aver", "AVERAGE", "=SUM(A1)+AVERAGE("},
      {"abc", "aver", "AVERAGE", "=AVERAGE("},
      {std::nullopt, "VLOOK", "VLOOKUP", "=VLOOKUP("},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    // The edit must be open before the dialog, which uses its text when the function is inserted.
    if (c.editor) begin_cell_edit(*w.app, *c.editor);
    w.open("insertFunction");
    ASSERT_EQ(w.app->dialog->title, "Formula Builder");
    // Nothing is clicked first: the search box takes the typing as soon as the dialog opens.
    if (!c.search.empty()) w.type(c.search);
    w.frame();
    if (!c.pick.empty()) {
      const platform::AccessNode* row = function_row(w, c.pick);
      ASSERT_TRUE(row) << c.pick;
      ASSERT_TRUE(w.click("selectable", row->label));
    }
    ok(w);
    EXPECT_FALSE(w.app->dialog) << c.search;
    ASSERT_TRUE(w.app->cell_editor) << c.search;
    EXPECT_EQ(w.app->cell_editor->text, c.result) << c.search;
  }
}

TEST(InsertFunction, SpanishInsertsTheLocalNameUnlessTheWorkbookUsesIt) {
  // The row is called SUMA in both rounds. What differs is the inserted text: once the workbook
  // has its own SUMA, the English SUM is used so that the formula does not point at that name.
  for (const bool named : {false, true}) {
    DialogWindow w;
    w.app->ui_state.language = Language::Spanish;
    if (named) ASSERT_TRUE(run_ui_command(*w.app, "formulas.defineName", Json{{"name", "SUMA"}, {"refersTo", "=1"}}));
    w.open("insertFunction");
    w.type("suma");
    w.frame();
    const platform::AccessNode* row = function_row(w, "SUMA");
    ASSERT_TRUE(row);
    ASSERT_TRUE(w.click("selectable", row->label));
    ok(w);
    ASSERT_TRUE(w.app->cell_editor);
    EXPECT_EQ(w.app->cell_editor->text, named ? "=SUM(" : "=SUMA(");
  }
}

TEST(InsertFunction, CancelEscapeAndADoubleClick) {
  {
    DialogWindow w;
    w.open("insertFunction");
    // The spaces are part of the button's label and are needed for the match.
    ASSERT_TRUE(w.click("button", " Cancel "));
    EXPECT_FALSE(w.app->dialog);
    EXPECT_FALSE(w.app->cell_editor);
    w.open("insertFunction");
    w.key(Key::Escape);
    EXPECT_FALSE(w.app->dialog);
    // Neither way of leaving the dialog may start an edit in the cell.
    EXPECT_FALSE(w.app->cell_editor);
  }
  DialogWindow w;
  w.open("insertFunction");
  w.type("vlookup");
  w.frame();
  const platform::AccessNode* row = function_row(w, "VLOOKUP");
  ASSERT_TRUE(row);
  // The position is copied out before more frames are drawn, since the row points into the nodes
  // of the frame just read.
  const platform::Vec2 at = row->rect.center();
  // Moves the pointer over the row in a frame of its own, before the first press arrives.
  w.frame({platform::InputEvent::moved(at)});
  std::vector<platform::InputEvent> clicks;
  // Two full clicks, each a press and a release at the same point, delivered in one frame so that
  // no time passes between them and they count as a double click.
  for (int i = 0; i < 2; ++i) {
    clicks.push_back(platform::InputEvent::button_event(at, platform::PointerButton::Primary, true));
    clicks.push_back(platform::InputEvent::button_event(at, platform::PointerButton::Primary, false));
  }
  w.frame(std::move(clicks));
  w.frame();
  EXPECT_FALSE(w.app->dialog);
  ASSERT_TRUE(w.app->cell_editor);
  EXPECT_EQ(w.app->cell_editor->text, "=VLOOKUP(");
}

TEST(InsertFunction, MatchesByNameOrEnglishDescription) {
  const Json sum = Json{{"name", "SUM"}, {"description", "Adds its arguments"}};
  EXPECT_TRUE(function_matches(sum, "", false));
  EXPECT_TRUE(function_matches(sum, "su", false));
  EXPECT_TRUE(function_matches(sum, "adds", false));
  // The Spanish name SUMA is searched only when the flag is set, as the next line shows. The
  // description is searched in either case, without regard to letter case.
  EXPECT_TRUE(function_matches(sum, "suma", true));
  EXPECT_FALSE(function_matches(sum, "suma", false));
  // A name that is not text is never matched, not even by its own digits, but the entry can still
  // be found by its description.
  EXPECT_FALSE(function_matches(Json{{"name", 3}, {"description", "x"}}, "3", false));
  EXPECT_TRUE(function_matches(Json{{"name", 3}, {"description", "x"}}, "x", false));
}

// [SECTION] Spelling

struct SpellingWindow : DialogWindow {
  SpellingWindow() {
    // Three misspellings in three cells, with teh standing twice, so that changing one of them and
    // changing all of them can be told apart. EXPECT is used because gtest's ASSERT macros cannot
    // return from a constructor.
    for (const auto& [cell, text] : {std::pair{"A1", "teh cat"}, {"A2", "the dgo"}, {"A3", "teh end"}})
      EXPECT_TRUE(run_ui_command(*app, "cell.set", Json{{"cell", cell}, {"input", text}}));
    open("spelling");
  }
  std::size_t selections() const {
    std::size_t n = 0;
    // Counts how often the dialog has moved the selection since the list of sent commands was last
    // cleared.
    for (const auto& [id, p] : app->sent_commands) n += id == "selection.set";
    return n;
  }
};

TEST(SpellingDialog, ChangeAllReplacesTheWordAndSkipsItsLaterIssues) {
  SpellingWindow w;
  ASSERT_EQ(w.name(), "spelling");
  ASSERT_TRUE(w.app->dialog->list);
  ASSERT_EQ((*w.app->dialog->list)["issues"].size(), 3u) << w.app->dialog->list->dump();
  EXPECT_TRUE(shown(w, "Not in Dictionary (A1):"));
  EXPECT_FALSE(w.node("button", "Change")) << "no pick yet";
  // The two letters exchanged are the likeliest slip: "the" is offered first.
  EXPECT_EQ((*w.app->dialog->list)["issues"][0]["suggestions"][0], "the") << w.app->dialog->list->dump();
  // Picking a suggestion is what makes the Change buttons appear.
  ASSERT_TRUE(w.click("selectable", "the")) << w.app->dialog->list->dump();
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", "Change All"));
  // With "all" set the word alone decides, so no cell is sent.
  EXPECT_EQ(w.last_params("review.changeSpelling"), (Json{{"word", "teh"}, {"to", "the"}, {"all", true}}));
  const Outcome a3 = run_ui_command(*w.app, "formulas.evaluate", Json{{"formula", "=A3"}});
  ASSERT_TRUE(a3);
  // A3 was never the issue on screen, so its new text shows that the change reached the other
  // cells.
  EXPECT_NE(a3.value().dump().find("the end"), std::string::npos) << a3.value().dump();
  // The next issue is dgo in A2, with no suggestion picked for it.
  EXPECT_TRUE(shown(w, "Not in Dictionary (A2):"));
  EXPECT_FALSE(w.node("button", "Change")) << "the pick was the last issue's";
  // Ignore Once: A3's teh was changed already, so the check is complete.
  ASSERT_TRUE(w.click("button", "Ignore Once"));
  EXPECT_TRUE(shown(w, "The spelling check is complete for the entire sheet."));
  ASSERT_TRUE(w.click("button", "OK"));
  EXPECT_FALSE(w.app->dialog);
}

TEST(SpellingDialog, ChangeSendsTheCellAndTheGridIsPointedOnceAnIssue) {
  SpellingWindow w;
  for (int i = 0; i < 6; ++i) w.frame();
  // The single selection comes from opening the dialog, which points at the first issue. Drawing
  // further frames must not repeat it, or the user could not select anything else meanwhile.
  EXPECT_EQ(w.selections(), 1u) << "idle frames leave the selection to the user";
  ASSERT_TRUE(w.click("selectable", "tea"));
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", "Change"));
  // Change names the cell, so the teh in A3 stays, which is why A3 turns up again at the end of
  // this test.
  EXPECT_EQ(w.last_params("review.changeSpelling"), (Json{{"cell", "A1"}, {"word", "teh"}, {"to", "tea"}}));
  EXPECT_EQ(w.last_params("selection.set"), (Json{{"cell", "A2"}}));
  // The commands were cleared just before the click, so this one is the move to A2.
  EXPECT_EQ(w.selections(), 1u);
  // Add to Dictionary: the word, then the next issue (A3's teh, still standing).
  w.app->sent_commands.clear();
  ASSERT_TRUE(w.click("button", "Add to Dictionary"));
  EXPECT_EQ(w.last_params("review.addToDictionary"), (Json{{"word", "dgo"}}));
  EXPECT_TRUE(shown(w, "Not in Dictionary (A3):"));
}

TEST(SpellingDialog, AFailedCheckShowsOnlyItsText) {
  SpellingWindow w;
  // The list is replaced directly, so the outcome does not depend on whether the machine running
  // the test has a dictionary.
  w.app->dialog->list = Json{{"error", "No dictionary is available on this system (Quorvel uses the system word list)."}};
  EXPECT_TRUE(shown(w, "No dictionary is available on this system (Quorvel uses the system word list)."));
  EXPECT_FALSE(shown(w, "Not in Dictionary"));
  // The error takes the place of the whole check, buttons included; Escape still closes the
  // dialog.
  EXPECT_FALSE(w.node("button", "Ignore Once"));
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
}

}  // namespace
}  // namespace quorvel::ui::formula_review_dialogs_test
