// The Solver and Data Analysis dialogs in the headless harness, driven by clicks and typing: what
// they send is read from the road's record, what they did from the workbook.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "model/sheet_access.hpp"
#include "ui/dialogs/toolpak_dialogs.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::solver_toolpak_dialogs_test {
namespace {

using platform::Key;
using test_support::DialogWindow;

// Drives the Solver, Solver Results and Data Analysis dialogs through a DialogWindow and checks
// three things: the dialog's values, the commands recorded as sent, and the cells and sheets of
// the workbook. Cells and the selection are prepared by commands first, since a dialog takes its
// starting reference from the selection at the moment it opens. The helpers then find controls in
// the accessibility record of the last frame, so a frame has to run between a change and the
// lookup that depends on it. Text fields are addressed by their position in drawing order, other
// controls by kind and exact label, padding spaces included.
const platform::Modifiers CTRL{.ctrl = true, .command = true};

// An ASSERT in a helper ends the helper alone; the test that called it runs on with the failure
// recorded.
void set(DialogWindow& w, const std::string& cell, const std::string& input) {
  const auto r = run_ui_command(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
  ASSERT_TRUE(r) << r.error();
}
// Moves the selection by command, without the mouse. Call it before opening a dialog: B5 selected
// here becomes the Solver's objective "B5".
void select(DialogWindow& w, const std::string& range) {
  const auto r = run_ui_command(*w.app, "edit.goTo", Json{{"reference", range}});
  ASSERT_TRUE(r) << r.error();
}
// A cell of the sheet "Sheet1", wherever report sheets put it.
core::Value cell(DialogWindow& w, const std::string& a1) {
  const model::Workbook& wb = *w.app->engine.active_book()->model;
  // Text that doesn't parse as a reference falls back to a default CellRef without a failure, so a
  // mistyped a1 reads some other cell.
  const core::CellRef at = core::parse_cell_ref(a1).value_or(core::CellRef{});
  // Looked up by name, as an index could point at a report sheet once a command has added one.
  for (const auto& sheet : wb.sheets)
    if (sheet->name == "Sheet1") return model::value_at(*sheet, at.row, at.col);
  // ADD_FAILURE rather than a fatal ASSERT, which can't be used in a function that returns a
  // value.
  ADD_FAILURE() << "no Sheet1";
  return core::Value::empty();
}
std::vector<std::string> sheet_names(DialogWindow& w) {
  std::vector<std::string> names;
  for (const auto& sheet : w.app->engine.active_book()->model->sheets) names.push_back(sheet->name);
  return names;
}
// The text fields of the frame, in drawing order.
std::vector<const platform::AccessNode*> fields(DialogWindow& w) {
  // The pointers lead into the harness's current record. Use them before the next frame runs, as
  // fill does when it takes the centre first.
  std::vector<const platform::AccessNode*> out;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "text_field") out.push_back(&n);
  return out;
}
// Clicks the nth text field and replaces its text.
void fill(DialogWindow& w, std::size_t nth, const std::string& text) {
  const std::vector<const platform::AccessNode*> f = fields(w);
  // Guards the f[nth] below: a field that isn't drawn ends the fill as a test failure, not as a
  // read past the end.
  ASSERT_LT(nth, f.size());
  const platform::Vec2 at = f[nth]->rect.center();
  w.frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
           platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  // Select all, so that typing replaces the old text instead of adding to it. CTRL sets both the
  // ctrl and the command flag.
  w.key(Key::A, CTRL);
  // Typing an empty text would leave the selected old text in place; Backspace removes it.
  if (text.empty()) w.key(Key::Backspace);
  else w.type(text);
  // One more frame, so that the record read next was drawn after the edit.
  w.frame();
}
// The face is the label the combo shows now, not its name, so the caller must know the present
// choice. The first click ends with a frame of its own, which draws the menu before the entry is
// looked up.
void choose(DialogWindow& w, const std::string& face, const std::string& entry) {
  ASSERT_TRUE(w.click("combo", face));
  ASSERT_TRUE(w.click("menu_item", entry));
}

// max 3x + 5y with x <= 4, 2y <= 12, 3x + 2y <= 18: 36 at (2, 6).
void lp_sheet(DialogWindow& w) {
  // Both variables start at 1, so B10 is 8, C1 is 2 and C2 is 5. At (2, 6) C1 is 12 and C2 is 18,
  // both at their limits, while B2 stays below its 4.
  for (const auto& [a1, input] : std::vector<std::pair<std::string, std::string>>{
           {"B2", "1"}, {"B3", "1"}, {"B10", "=3*B2+5*B3"}, {"C1", "=2*B3"}, {"C2", "=3*B2+2*B3"}})
    set(w, a1, input);
}

// Solver Parameters field order: objective, value, variables, newLhs, newRhs.
enum SolverField : std::size_t { OBJECTIVE, VALUE, VARIABLES, LHS, RHS };

TEST(SolverParameters, OpensWithTheActiveCellAndTheDefaults) {
  DialogWindow w;
  select(w, "B5");
  w.open("solver");
  // The whole object is compared, so an extra key would fail too: newLhs and newRhs are not there
  // before something is typed or added.
  EXPECT_EQ(w.values(), (Json{{"objective", "B5"}, {"goal", "max"}, {"value", "0"}, {"variables", ""},
                              {"constraints", Json::array()}, {"nonNegative", true}, {"method", "grg"}, {"newOp", "<="}}));
  EXPECT_TRUE(w.node("radio", "Max")->selected);
  EXPECT_TRUE(w.node("checkbox", "Make Unconstrained Variables Non-Negative")->selected);
  EXPECT_NE(w.node("combo", "GRG Nonlinear"), nullptr);
  EXPECT_NE(w.node("label", "GRG Nonlinear: a local optimum of a smooth model, from the current values."), nullptr);
  // A goal that is none of the three selects no radio button.
  (void)w.app->dialog->values.set("goal", "MAX");
  // The value was set behind the controls' back; this frame redraws the radio buttons from it.
  // "MAX" matches none of them because the goals are told apart by case.
  w.frame();
  for (const char* label : {"Max", "Min", "Value Of:"}) EXPECT_FALSE(w.node("radio", label)->selected) << label;
  choose(w, "GRG Nonlinear", "Evolutionary");
  // The combo shows a label but stores a key: "Evolutionary" becomes "evolutionary".
  EXPECT_EQ(w.values()["method"], "evolutionary");
  EXPECT_NE(w.node("combo", "Evolutionary"), nullptr);
  EXPECT_NE(w.node("label", "Evolutionary: a genetic search for models that aren't smooth; every variable cell needs bounds."), nullptr);
}

TEST(SolverParameters, AddComposesTrimmedConstraintsAndDeleteMovesTheSelection) {
  struct Case {
    std::string lhs, op, rhs, added;  // added empty: nothing is added
  };
  // Both sides are trimmed, then joined by single spaces: "  C2 " and "  5 " give "C2 <= 5". An
  // empty right side still leaves the space after the operator, as in "C2 >= ", while int and bin
  // end at the operator. A left side of spaces alone adds nothing.
  const Case cases[] = {
      {"A1", "<=", "10", "A1 <= 10"}, {"B1:B3", "int", "", "B1:B3 int"}, {"  C2 ", "<=", "  5 ", "C2 <= 5"},
      {"C2", ">=", "", "C2 >= "},     {"D1", "bin", "", "D1 bin"},       {"   ", "=", "3", ""},
  };
  for (const Case& c : cases) {
    // A new window for each case, so the list starts empty and the operator combo starts at "<=",
    // the face that choose looks for.
    DialogWindow w;
    w.open("solver");
    if (c.op != "<=") choose(w, "<=", c.op);
    const bool right_side = c.op != "int" && c.op != "bin";
    // int and bin take no right side and their field isn't drawn. It is the last of the five, so
    // LHS keeps its index.
    EXPECT_EQ(fields(w).size(), right_side ? 5u : 4u) << c.op;
    fill(w, LHS, c.lhs);
    if (right_side) fill(w, RHS, c.rhs);
    ASSERT_TRUE(w.click("button", "Add"));
    const Json expected = c.added.empty() ? Json::array() : Json::array({c.added});
    EXPECT_EQ(w.values()["constraints"], expected) << c.lhs;
    // The operator outlasts the Add, whereas the left side is cleared for the next constraint.
    EXPECT_EQ(w.values()["newOp"], c.op);
    if (!c.added.empty()) {
      EXPECT_EQ(w.values()["newLhs"], "");
      EXPECT_NE(w.node("selectable", c.added), nullptr);
    }
  }
  // Two constraints: the first shows selected; Delete moves the selection to the one moving up.
  DialogWindow w;
  w.open("solver");
  (void)w.app->dialog->values.set("constraints", {"A1 <= 1", "A2 <= 2"});
  w.frame();
  // No row was clicked; the first one counts as selected by default, so Delete has a target.
  EXPECT_TRUE(w.node("selectable", "A1 <= 1")->selected);
  ASSERT_TRUE(w.click("button", "Delete"));
  EXPECT_EQ(w.values()["constraints"], Json::array({"A2 <= 2"}));
  EXPECT_TRUE(w.node("selectable", "A2 <= 2")->selected);
  ASSERT_TRUE(w.click("button", "Delete"));
  EXPECT_EQ(w.values()["constraints"], Json::array());
  EXPECT_EQ(w.node("button", "Delete"), nullptr);  // dimmed: no button takes a press
}

TEST(SolverParameters, OnlyAClickSolvesAndABlankObjectiveDoesNothing) {
  DialogWindow w;
  lp_sheet(w);
  w.open("solver");
  // Spaces alone count as blank: the click sends no command and raises no error, and the dialog
  // stays.
  fill(w, OBJECTIVE, "   ");
  ASSERT_TRUE(w.click("button", "  Solve  "));
  EXPECT_EQ(w.name(), "solver");
  EXPECT_FALSE(w.was_sent("data.solver"));
  fill(w, OBJECTIVE, "B10");
  // The objective field has the keyboard after fill, and the model could now be sent, so it is
  // Enter itself that must not solve.
  w.key(Key::Enter);
  EXPECT_EQ(w.name(), "solver");
  EXPECT_FALSE(w.was_sent("data.solver"));
  // An objective that is no reference: the command's text in a box, the dialog kept as it was.
  fill(w, OBJECTIVE, "zz");
  ASSERT_TRUE(w.click("button", "  Solve  "));
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Solver Parameters");
  EXPECT_FALSE(w.app->message_box->text.empty());
  EXPECT_EQ(w.name(), "solver");
  EXPECT_EQ(w.values()["objective"], "zz");
  // The refused command left the variable cell at its starting 1.
  EXPECT_EQ(cell(w, "B2"), core::Value::number(1.0));
  // Escape goes to the message box first; only then is the dialog's own Close clicked.
  w.key(Key::Escape);
  ASSERT_TRUE(w.click("button", " Close "));
  EXPECT_FALSE(w.app->dialog);
}

TEST(SolverParameters, SolvesTheLinearModelThenRestoresAndReports) {
  DialogWindow w;
  lp_sheet(w);
  select(w, "B10");
  w.open("solver");
  fill(w, VARIABLES, "B2:B3");
  // Each Add empties the left side, so every round fills both fields again. The operator stays at
  // "<=" throughout.
  for (const auto& [lhs, rhs] : {std::pair{"B2", "4"}, std::pair{"C1", "12"}, std::pair{"C2", "18"}}) {
    fill(w, LHS, lhs);
    fill(w, RHS, rhs);
    ASSERT_TRUE(w.click("button", "Add"));
  }
  choose(w, "GRG Nonlinear", "Simplex LP");
  ASSERT_TRUE(w.click("button", "  Solve  "));
  // The numbers travel as the text of their fields, and the emptied entry row (newOp, newLhs,
  // newRhs) goes along with the model.
  EXPECT_EQ(w.last_params("data.solver"),
            (Json{{"objective", "B10"}, {"goal", "max"}, {"value", "0"}, {"variables", "B2:B3"},
                  {"constraints", {"B2 <= 4", "C1 <= 12", "C2 <= 18"}}, {"nonNegative", true}, {"method", "simplex"},
                  {"newOp", "<="}, {"newLhs", ""}, {"newRhs", ""}}));
  // On failure the message box text is printed, which tells why the command was refused.
  ASSERT_EQ(w.name(), "solverResults") << w.message();
  w.frame();
  EXPECT_EQ(cell(w, "B10"), core::Value::number(36.0));
  EXPECT_EQ(cell(w, "B2"), core::Value::number(2.0));
  EXPECT_EQ(cell(w, "B3"), core::Value::number(6.0));
  EXPECT_TRUE(w.node("radio", "Keep Solver Solution")->selected);
  ASSERT_TRUE(w.click("radio", "Restore Original Values"));
  ASSERT_TRUE(w.click("checkbox", "Answer"));
  ASSERT_TRUE(w.click("checkbox", "Limits"));
  // Counted before OK, so the commands sent by that one click can be picked out by position.
  const std::size_t before = w.sent().size();
  ASSERT_TRUE(w.click("button", "   OK   "));
  EXPECT_FALSE(w.app->dialog);
  const auto sent = w.sent();
  // Exactly two commands, in this order: the undo takes back the solution, then the report is
  // written and its sheets remain.
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(sent[before].first, "edit.undo");
  EXPECT_EQ(sent[before].second, Json::object());
  EXPECT_EQ(sent[before + 1].first, "data.solverReport");
  const Json& report = sent[before + 1].second;
  EXPECT_EQ(report["reports"], Json::array({"answer", "limits"}));
  // The solution travels with the request, as the cells were already set back to 1 by the undo and
  // can't supply it any more.
  EXPECT_EQ(report["values"], (Json{{"B2", 2.0}, {"B3", 6.0}}));
  EXPECT_EQ(report["original"], (Json{{"B2", 1.0}, {"B3", 1.0}}));
  EXPECT_TRUE(report["model"].is_object());
  EXPECT_TRUE(report["message"].is_string());
  // With the five keys checked above, the size rules out any other.
  EXPECT_EQ(report.size(), 5u);
  EXPECT_EQ(cell(w, "B2"), core::Value::number(1.0));
  // Sheet1 plus one sheet each for Answer and Limits makes three.
  EXPECT_EQ(sheet_names(w).size(), 3u);  // the two report sheets
}

TEST(SolverParameters, OpensWithTheSheetsSavedModelItsTargetAsText) {
  DialogWindow w;
  lp_sheet(w);
  // Goal "value" with target 7, so the saved target can be told from the dialog's default "0".
  Json model = Json{{"objective", "B10"}, {"variables", "B2:B3"}, {"method", "simplex"}, {"goal", "value"}, {"value", "7"},
                    {"constraints", {"B2 <= 4", "C1 <= 12"}}};
  ASSERT_TRUE(run_ui_command(*w.app, "data.solver", model));
  w.open("solver");
  // The target was given as "7" and comes back as "7.0", the text of a number.
  EXPECT_EQ(w.values()["value"], "7.0");
  EXPECT_EQ(w.values()["method"], "simplex");
  // The model above names no newOp; the entry row opens at its default.
  EXPECT_EQ(w.values()["newOp"], "<=");
  EXPECT_TRUE(w.node("radio", "Value Of:")->selected);
  const platform::AccessNode* first = w.node("selectable", "B2 <= 4");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->selected);
  EXPECT_NE(w.node("button", "Delete"), nullptr);
  // Another sheet has no saved model.
  ASSERT_TRUE(run_ui_command(*w.app, "home.insertSheet", Json::object()));
  // The inserted sheet is now the active one, and the dialog looks up the model of the active
  // sheet, so the default target shows.
  w.open("solver");
  EXPECT_EQ(w.values()["value"], "0");
}

TEST(SolverResults, NoChoiceWithoutAChangeNoReportsWithoutValuesAndCancelKeeps) {
  DialogWindow w;
  // The answer report is asked for in the arguments, yet with no values there is nothing to
  // report: OK must send neither the undo nor the report.
  w.open("solverResults", Json{{"message", "Solver could not improve the solution."}, {"changed", false},
                              {"values", Json::object()}, {"answerReport", true}});
  EXPECT_NE(w.node("label", "Solver could not improve the solution."), nullptr);
  EXPECT_EQ(w.node("radio", "Keep Solver Solution"), nullptr);
  EXPECT_EQ(w.node("checkbox", "Answer"), nullptr);
  ASSERT_TRUE(w.click("button", "   OK   "));
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("edit.undo"));
  EXPECT_FALSE(w.was_sent("data.solverReport"));
  // Cancel sends nothing either, with a change to take back.
  w.open("solverResults", Json{{"message", "m"}, {"changed", true}, {"restore", true}, {"values", {{"A1", 1}}}});
  // The arguments ask for a restore, but it would be carried out by OK; Cancel closes and leaves
  // the cells as they are.
  ASSERT_TRUE(w.click("button", " Cancel "));
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("edit.undo"));
}

// [SECTION] Data Analysis

// The Solver's goals, methods and buttons in the interface language: each label a catalogue holds
// shows its translation (a padded caption its bare text's, padded alike); one it does not hold stays
// English. The method list is read open.
TEST(SolverParameters, ChoicesAndButtonsShowInTheInterfaceLanguage) {
  // The English label and the text expected in its place. An empty text means the test asks tr for
  // the translation.
  struct Shown {
    std::string kind, english, text;
  };
  struct LanguageCase {
    std::string code;
    std::vector<Shown> shown;
  };
  // Where text equals english, the label is expected to stay English. The German caption is split
  // into two literals because a \x escape takes in every hex digit that follows, and the "e" of
  // "en" is one.
  const LanguageCase cases[] = {
      {"de",
       {{"radio", "Max", "Max"},
        {"radio", "Value Of:", "Value Of:"},
        {"combo", "GRG Nonlinear", "GRG Nonlinear"},
        {"button", "  Solve  ", "  Solve  "},
        {"button", " Close ", " Schlie\xC3\x9F" "en "}}},
      {"ja",
       {{"radio", "Min", "Min"},
        {"menu_item", "Simplex LP", "Simplex LP"},
        {"button", " Close ", " \xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B "}}},
      {"pt",
       {{"radio", "Max", "M\xC3\xA1x"},
        {"radio", "Min", "M\xC3\xADn"},
        {"radio", "Value Of:", "Valor de:"},
        {"combo", "GRG Nonlinear", "GRG N\xC3\xA3o Linear"},
        {"menu_item", "GRG Nonlinear", "GRG N\xC3\xA3o Linear"},
        {"menu_item", "Evolutionary", "Evolutionary"},
        {"button", "  Solve  ", "  Resolver  "},
        {"button", "Add", "Adicionar"},
        {"checkbox", "Make Unconstrained Variables Non-Negative", ""}}},
  };
  for (const LanguageCase& c : cases) {
    // Adds the language code to each failure in this round, as the loop runs the same checks for
    // several languages.
    SCOPED_TRACE(c.code);
    DialogWindow w;
    // Set before the dialog opens, so it is drawn in the language from its first frame.
    ASSERT_TRUE(run_ui_command(*w.app, "app.language.set", Json{{"language", c.code}}));
    w.open("solver");
    ASSERT_EQ(w.name(), "solver");
    const Language language = w.app->ui_state.language;
    // If the language had stayed English, entries whose label is the same in both would pass
    // without testing anything.
    ASSERT_NE(language, Language::English);
    // The method list open, its rows drawn.
    const platform::AccessNode* face = nullptr;
    // The label is translated and can't be used for the search, so the method combo is told by its
    // width from the narrow one for operators.
    for (const platform::AccessNode& n : w.h->ctx().accessibility())
      if (n.kind == "combo" && n.rect.width() > 100) face = &n;
    ASSERT_NE(face, nullptr);
    const platform::Vec2 at = face->rect.center();
    // The pointer moves first and presses in a later frame, the same steps as DialogWindow::click.
    w.frame({platform::InputEvent::moved(at)});
    w.frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
             platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
    w.frame();
    for (const Shown& s : c.shown) {
      const std::string text = s.text.empty() ? std::string(tr(language, s.english)) : s.text;
      // A looked-up text equal to the English one means no translation was found, and the check
      // below would prove nothing.
      if (s.text.empty()) EXPECT_NE(text, s.english) << "no key " << s.english;
      EXPECT_NE(w.node(s.kind, text), nullptr) << s.kind << " " << s.english << " shows no " << text;
      // Skipped for labels that stay English, where it would contradict the line above.
      if (text != s.english) EXPECT_EQ(w.node(s.kind, s.english), nullptr) << s.kind << " " << s.english << " shows in English";
    }
  }
}

TEST(AnalysisToolPak, ThePickerListsThirteenToolsAndOnlyOkOpensOne) {
  DialogWindow w;
  select(w, "A1:A20");
  w.open("analysisToolPak", Json{{"tool", "Histogram"}});  // a label is no key
  EXPECT_EQ(w.app->dialog->title, "Data Analysis");
  std::vector<std::string> shown;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "selectable") {
      shown.push_back(n.label);
      EXPECT_FALSE(n.selected) << n.label;
    }
  // The list scrolls (260 high): the rows in view are the table's first ones, in its order.
  ASSERT_GE(shown.size(), 11u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], ANALYSIS_TOOLS[i].label);
  ASSERT_EQ(ANALYSIS_TOOLS.size(), 13u);
  EXPECT_EQ(ANALYSIS_TOOLS.back().id, "tTestUnequal");
  ASSERT_TRUE(w.click("button", "   OK   "));  // nothing highlighted: nothing happens
  // The unknown "Histogram" was dropped on opening, not kept: the key is "histogram".
  EXPECT_EQ(w.values()["tool"], "");
  ASSERT_TRUE(w.click("selectable", "Histogram"));
  // A click only highlights: it sets pick and leaves tool empty, so the picker stays until OK or
  // Enter.
  EXPECT_EQ(w.values()["pick"], "histogram");
  EXPECT_EQ(w.values()["tool"], "");
  w.key(Key::Enter);
  // Enter turned the pick into the tool, and the title is now the tool's label.
  EXPECT_EQ(w.app->dialog->title, "Histogram");
  w.frame();
  EXPECT_NE(w.node("label", "Output options"), nullptr);
  ASSERT_TRUE(w.click("button", "   OK   "));
  // Fields of other tools go along with their defaults, such as interval and damping. The
  // selection fills both range and range1, and pick is not sent.
  EXPECT_EQ(w.last_params("data.analysisToolPak"),
            (Json{{"tool", "histogram"}, {"range", "A1:A20"}, {"range1", "A1:A20"}, {"groupedBy", "columns"},
                  {"labels", false}, {"summary", true}, {"interval", "3"}, {"damping", "0.3"}, {"alpha", "0.05"},
                  {"hypothesizedDifference", "0"}, {"outputTo", "newSheet"}, {"range2", ""}, {"inputY", ""},
                  {"inputX", ""}, {"bins", ""}, {"confidence", ""}, {"kthLargest", ""}, {"kthSmallest", ""},
                  {"output", ""}, {"newSheet", ""}}));
}

TEST(AnalysisToolPak, RegressionStartsFromTheSelectionAndARefusalIsBoxedUnderTheToolsLabel) {
  DialogWindow w;
  select(w, "B2:C30");
  w.open("analysisToolPak", Json{{"tool", "regression"}});
  EXPECT_EQ(w.app->dialog->title, "Regression");
  // One selection starts several inputs; each tool reads the key it needs.
  for (const char* key : {"inputY", "range", "range1"}) EXPECT_EQ(w.values()[key], "B2:C30") << key;
  // Regression opens with 95, while the histogram's confidence is an empty text.
  EXPECT_EQ(w.values()["confidence"], "95");
  EXPECT_EQ(w.values()["inputX"], "");
  EXPECT_NE(w.node("checkbox", "Normal Probability"), nullptr);
  // Each cell gets its own row digit: A1 and C1 hold 1, A3 and C3 hold 3.
  for (const char* a1 : {"A1", "A2", "A3", "C1", "C2", "C3"}) set(w, a1, std::string(1, a1[1]));
  select(w, "A1:A3");
  w.open("analysisToolPak", Json{{"tool", "tTestEqual"}});
  fill(w, 1, "C1:C3");
  fill(w, 3, "5%");  // the Alpha: field, after the hypothesized difference
  // The field keeps "5%" as typed; the refusal comes from the command after OK.
  EXPECT_EQ(w.values()["alpha"], "5%");
  ASSERT_TRUE(w.click("button", "   OK   "));
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "t-Test: Two-Sample Assuming Equal Variances");
  EXPECT_EQ(w.app->message_box->text, "alpha must be between 0 and 1");
  EXPECT_EQ(w.name(), "analysisToolPak");
  EXPECT_EQ(w.values()["range2"], "C1:C3");
  // The refused run added no report sheet.
  EXPECT_EQ(w.app->engine.active_book()->model->sheets.size(), 1u);
}

// The histogram of A1:A9, as the dialog runs it into a filled C1 and as the command runs it.
TEST(AnalysisToolPak, HistogramIntoAFilledRangeAsksThenReplacesAsTheCommandWrites) {
  // Squares modulo 7 give 1, 4, 2, 2, 4, 1, 0, 1, 4: repeated values, so bins hold more than one.
  // C1 gets a text the report has to overwrite.
  const auto data = [](DialogWindow& w) {
    for (int i = 1; i <= 9; ++i) set(w, "A" + std::to_string(i), std::to_string(i * i % 7));
    set(w, "C1", "keep?");
    select(w, "A1:A9");
  };
  // This window's cells are the expected result, so no histogram numbers are written out here.
  DialogWindow direct;
  data(direct);
  ASSERT_TRUE(run_ui_command(*direct.app, "data.analysisToolPak",
                             Json{{"tool", "histogram"}, {"range", "A1:A9"}, {"outputTo", "range"}, {"output", "C1"},
                                  {"overwrite", true}}));
  DialogWindow w;
  data(w);
  w.open("analysisToolPak", Json{{"tool", "histogram"}});
  // Counted from the end, since the number of fields before it depends on the tool.
  fill(w, fields(w).size() - 2, "C1");  // typing selects the Output Range row
  EXPECT_EQ(w.values()["outputTo"], "range");
  EXPECT_TRUE(w.node("radio", "Output Range:")->selected);
  ASSERT_TRUE(w.click("button", "   OK   "));
  // The question is asked inside the dialog, whose OK gives way to Replace and Cancel, not in a
  // message box.
  EXPECT_FALSE(w.app->message_box);
  EXPECT_NE(w.node("label", "The output range already holds data. Replace it with the report?"), nullptr);
  EXPECT_EQ(w.node("button", "   OK   "), nullptr);
  w.key(Key::Enter);  // nothing on the prompt
  EXPECT_EQ(w.values()["askOverwrite"], true);
  ASSERT_TRUE(w.click("button", "Cancel"));
  // Cancel here leaves only the prompt: its key is removed, not set to false, and the form returns
  // with its output.
  EXPECT_FALSE(w.values().contains("askOverwrite"));
  EXPECT_EQ(w.values()["output"], "C1");
  ASSERT_TRUE(w.click("button", "   OK   "));
  ASSERT_TRUE(w.click("button", "Replace"));
  EXPECT_FALSE(w.app->dialog) << w.message();
  EXPECT_EQ(w.last_params("data.analysisToolPak")["overwrite"], true);
  for (int r = 1; r <= 12; ++r)
    for (const char* col : {"C", "D"}) {
      const std::string a1 = col + std::to_string(r);
      EXPECT_EQ(cell(w, a1), cell(direct, a1)) << a1;
    }
  // The comparison above would also hold if both windows had kept the old text, so its replacement
  // is checked on its own. The is_text test comes first because as_text is for text values.
  EXPECT_FALSE(cell(w, "C1").is_text() && cell(w, "C1").as_text() == "keep?");
}

TEST(AnalysisToolPak, AReplaceHoldsOnlyForTheOutputItWasGivenFor) {
  DialogWindow w;
  for (int i = 1; i <= 4; ++i) set(w, "A" + std::to_string(i), std::to_string(i));
  set(w, "C1", "x");
  set(w, "K1", "y");
  select(w, "A1:A4");
  w.open("analysisToolPak", Json{{"tool", "rankPercentile"}});
  // Taken once and used for both openings, as the same tool draws the same fields.
  const std::size_t output = fields(w).size() - 2;
  fill(w, output, "C1");
  ASSERT_TRUE(w.click("button", "   OK   "));
  ASSERT_TRUE(w.click("button", "Replace"));
  ASSERT_FALSE(w.app->dialog) << w.message();
  // Again, another filled range: the earlier Replace does not carry over to it.
  w.open("analysisToolPak", Json{{"tool", "rankPercentile"}});
  (void)w.app->dialog->values.set("overwrite", true);
  // The flag was put in by hand, as if left over from the first Replace.
  w.frame();
  fill(w, output, "K1");
  // Typing another output drops the flag, so OK has to ask again for K1.
  EXPECT_FALSE(w.values().contains("overwrite"));
  ASSERT_TRUE(w.click("button", "   OK   "));
  EXPECT_EQ(w.values()["askOverwrite"], true);
  // Until Replace is clicked the filled cell stays as it was.
  EXPECT_EQ(cell(w, "K1").as_text(), "y");
}

}  // namespace
}  // namespace quorvel::ui::solver_toolpak_dialogs_test
