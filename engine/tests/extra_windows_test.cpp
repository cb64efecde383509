// The extra and draw tables in the catalogue, and the view modes, split, windows and rulers.

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_records.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::extra_windows_test {

using namespace quorvel::engine::testing;

// Walks a hand-written table of expected rows in step with the command registry, which pins ids,
// order, texts and flags together. The later tests drive an Engine with commands and then read its
// state directly: the books, the active index, the hidden_windows list and the action log. Window
// indexes are positions in books, so hiding, opening and closing act on one another and the order
// of steps inside a test matters. window_list reads titles and marks through view.switchWindows
// instead of the fields, so it checks that listing as well.
struct Row {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> menu;
  // The rows are filled by position, so the order of these three flags counts: `false, true,
  // false` on view.normal means disabled without a workbook, recorded, not undoable. A row that
  // gives no flags is disabled without a workbook, recorded and undoable.
  bool always = false;
  bool recorded = true;
  // Independent of `recorded`: automate.runScript is undoable but not recorded, while view.split
  // is recorded but not undoable.
  bool undoable = true;
};

// The order of the rows is part of the expectation, since the test compares them with the registry
// index by index. The function-local static is built once and returned by reference, so begin()
// and end() taken from two separate calls belong to the same vector.
const std::vector<Row>& expected_rows() {
  static const std::vector<Row> rows = {
      {"chart.addElement", "Add Chart Element", {"Chart Design", "Chart Layouts"}},
      {"chart.quickLayout", "Quick Layout", {"Chart Design", "Chart Layouts"}},
      {"chart.changeColors", "Change Colors", {"Chart Design", "Chart Styles"}},
      {"chart.selectData", "Select Data\xE2\x80\xA6", {"Chart Design", "Data"}},
      {"chart.changeType", "Change Chart Type\xE2\x80\xA6", {"Chart Design", "Type"}},
      {"chart.move", "Move Chart\xE2\x80\xA6", {"Chart Design", "Location"}},
      {"chart.formatSelection", "Format Selection", {"Format", "Current Selection"}},
      {"chart.shapeFill", "Shape Fill", {"Format", "Shape Styles"}},
      {"chart.shapeOutline", "Shape Outline", {"Format", "Shape Styles"}},
      {"arrange.bringForward", "Bring Forward", {"Page Layout", "Arrange"}},
      {"arrange.sendBackward", "Send Backward", {"Page Layout", "Arrange"}},
      {"arrange.selectionPane", "Selection Pane", {"Page Layout", "Arrange"}, false, false, false},
      {"arrange.align", "Align", {"Page Layout", "Arrange"}},
      {"arrange.group", "Group", {"Page Layout", "Arrange"}},
      {"arrange.rotate", "Rotate", {"Page Layout", "Arrange"}},
      {"view.normal", "Normal", {"View", "Workbook Views"}, false, true, false},
      {"view.pageLayout", "Page Layout", {"View", "Workbook Views"}, false, true, false},
      {"view.pageBreakPreview", "Page Break Preview", {"View", "Workbook Views"}, false, true, false},
      {"view.customViews", "Custom Views\xE2\x80\xA6", {"View", "Workbook Views"}, false, true, false},
      {"view.split", "Split", {"View", "Window"}, false, true, false},
      {"view.newWindow", "New Window", {"View", "Window"}, false, true, false},
      {"view.arrangeAll", "Arrange All", {"View", "Window"}, false, true, false},
      {"view.hideWindow", "Hide", {"View", "Window"}, false, true, false},
      {"view.unhideWindow", "Unhide\xE2\x80\xA6", {"View", "Window"}, false, true, false},
      {"view.switchWindows", "Switch Windows", {"View", "Window"}, true, false, false},
      {"view.ruler", "Ruler", {"View", "Show"}, false, true, false},
      {"view.macros", "Macros", {"View", "Macros"}, false, false, false},
      {"table.resize", "Resize Table", {"Table Design", "Properties"}},
      {"table.removeDuplicates", "Remove Duplicates", {"Table Design", "Tools"}},
      {"data.fromTextCsv", "From Text/CSV", {"Data", "Get & Transform Data"}},
      {"data.getData", "Get Data", {"Data", "Get & Transform Data"}},
      {"data.fromTableRange", "From Table/Range", {"Data", "Get & Transform Data"}},
      {"data.queriesConnections", "Queries & Connections", {"Data", "Queries & Connections"}, false, false, false},
      {"automate.recordActions", "Record Actions", {"Automate", "Scripting Tools"}, false, true, false},
      {"automate.newScript", "New Script", {"Automate", "Scripting Tools"}},
      {"automate.allScripts", "All Scripts", {"Automate", "Scripting Tools"}, false, false, false},
      // A run is not logged itself: its steps are.
      {"automate.runScript", "Run Script", {}, false, false, true},
      {"automate.deleteScript", "Delete Script", {}},
      {"insert.checkbox", "Checkbox", {"Insert", "Cell Controls"}},
      {"cell.toggleCheckbox", "Toggle Checkbox", {}},
      {"pageLayout.themeColors", "Colors", {"Page Layout", "Themes"}},
      {"pageLayout.themeFonts", "Fonts", {"Page Layout", "Themes"}},
      {"pageLayout.themeEffects", "Effects", {"Page Layout", "Themes"}},
      {"pageLayout.background", "Background", {"Page Layout", "Page Setup"}},
      {"home.drawBorder", "Draw Border", {"Home", "Font"}},
      {"home.newCellStyle", "New Cell Style\xE2\x80\xA6", {"Home", "Styles"}},
      {"home.addIns", "Add-ins", {"Home", "Add-ins"}, true, false, false},
      {"formulas.recentlyUsed", "Recently Used", {"Formulas", "Function Library"}, false, false, false},
      {"formulas.financial", "Financial", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.logical", "Logical", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.text", "Text", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.dateTime", "Date & Time", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.lookupReference", "Lookup & Reference", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.mathTrig", "Math & Trig", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.moreFunctions", "More Functions", {"Formulas", "Function Library"}, true, false, false},
      {"formulas.useInFormula", "Use in Formula", {"Formulas", "Defined Names"}},
      {"formulas.watchWindow", "Watch Window", {"Formulas", "Formula Auditing"}, false, false, false},
      {"draw.pen", "Pen", {"Draw", "Tools"}, false, true, false},
      {"draw.eraser", "Eraser", {"Draw", "Tools"}, false, true, false},
      {"draw.lasso", "Lasso Select", {"Draw", "Tools"}, false, true, false},
      {"draw.stroke", "Ink Stroke", {}},
      {"draw.inkToShape", "Ink to Shape", {"Draw", "Convert"}},
  };
  return rows;
}

TEST(ExtraCatalogue, RowsInTheirPlacesWithTheirTextsAndFlags) {
  const CommandRegistry& registry = command_registry();
  // Ends up equal to the registry's size if the id is not found, which the assertion below stops
  // on before anything is read at that index.
  std::size_t first = 0;
  while (first < registry.size() && registry[first].id != "chart.addElement") ++first;
  ASSERT_LT(first, registry.size());
  // Directly after the inspection rows and before the spelling rows.
  std::size_t after_inspect = 0;
  // The expected start is the sum of the sizes of these tables, not a fixed number, so a command
  // added to one of them moves both sides of the comparison together.
  for (auto module : {file_commands, edit_commands, format_commands, sheet_commands, insert_commands, data_commands,
                      formulas_commands, review_commands, view_page_layout_commands, inspect_commands}) {
    after_inspect += module().size();
  }
  EXPECT_EQ(first, after_inspect);
  std::vector<std::string_view> ids;
  // Reads up to eight rows more than the table has, which leaves room for commands in this stretch
  // that the table does not list. It stops early at the first spelling row.
  for (std::size_t i = first; i < registry.size() && ids.size() < expected_rows().size() + 8; ++i) {
    if (registry[i].id.starts_with("review.spelling")) break;
    ids.push_back(registry[i].id);
  }
  std::vector<std::string_view> mine;
  for (std::string_view id : ids) {
    // Ids the table does not know are dropped and the registry's order is kept. An expected
    // command that is absent, or lies beyond the stretch read above, makes the list too short.
    if (std::any_of(expected_rows().begin(), expected_rows().end(), [&](const Row& r) { return r.id == id; }))
      mine.push_back(id);
  }
  // Has to be fatal: the loop below uses one index for both lists.
  ASSERT_EQ(mine.size(), expected_rows().size());
  // An engine with no books, so describe_command reports what is available before a workbook is
  // open.
  Engine none;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Row& want = expected_rows()[i];
    EXPECT_EQ(mine[i], want.id);
    const CommandSpec* row = find_command(want.id);
    ASSERT_NE(row, nullptr) << want.id;
    EXPECT_EQ(row->label, want.label) << want.id;
    EXPECT_EQ(row->menu, want.menu) << want.id;
    // The one row in the table that has a shortcut; for the others even an empty text would fail,
    // because the optional must hold nothing.
    if (want.id == "cell.toggleCheckbox") {
      EXPECT_EQ(row->shortcut, "Space");
    } else {
      EXPECT_FALSE(row->shortcut.has_value()) << want.id;
    }
    EXPECT_EQ(row->changes_state, want.recorded) << want.id;
    EXPECT_EQ(row->undoable, want.undoable) << want.id;
    const CommandDescriptor d = describe_command(*row, none);
    EXPECT_EQ(d.enabled, want.always) << want.id;
    // The reason is compared just for commands that should be disabled here.
    if (!want.always) EXPECT_EQ(d.disabled_reason, "no workbook open") << want.id;
  }
  // Parameter texts byte for byte, a few with their marks.
  EXPECT_EQ(find_command("chart.selectData")->params,
            "{chart?, range?: \"Sheet1!A1:D7\", byRows?: bool, categories?: \"Sheet1!A2:A7\" (Horizontal (Category) "
            "Axis Labels for every series; \"\" clears), removeSeries?: [index\xE2\x80\xA6]}");
  EXPECT_EQ(find_command("arrange.rotate")->params,
            "{kind: shape, id, flip?: horizontal|vertical} (swaps width/height for 90\xC2\xB0 turns)");
  EXPECT_EQ(find_command("view.ruler")->params,
            "{on?} \xE2\x86\x92 {on}: rulers in Page Layout view (an application option)");
  EXPECT_EQ(find_command("formulas.watchWindow")->params,
            "{add?: \"Sheet1!B5\", remove?: \"\xE2\x80\xA6\"} \xE2\x86\x92 watched cells with current values");
  EXPECT_EQ(find_command("data.fromTextCsv")->params,
            "{path | text, delimiter?: \",\", sheet?: new sheet name} \xE2\x86\x92 imports into a new sheet as a table");
  EXPECT_EQ(find_command("automate.newScript")->params, "{name, commands: [{command, params}] }");
  EXPECT_EQ(find_command("draw.stroke")->params,
            "{points: [[x,y],\xE2\x80\xA6] in sheet points, color?: hex, width?: 2}");
  // Switch Windows is enabled without a workbook and lists nothing, while view.normal is refused
  // with the same reason its descriptor gives.
  EXPECT_EQ(outcome(run(none, "view.switchWindows")), "[]");
  EXPECT_EQ(outcome(run(none, "view.normal")), "command `view.normal` is not available right now: no workbook open");
}

TEST(ViewModes, ChangeTheSheetWithoutAnUndoStepAndKeepACleanWorkbookClean) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(new_sheet("Sheet2"))); });
  // Sheet2 was put in without a command, so the saved state is set to the model as it stands now.
  // The checks of dirty() then start from a clean book.
  engine.active_book()->saved_model = engine.active_book()->model;
  EXPECT_EQ(outcome(run(engine, "view.pageLayout")), R"({"view":"pageLayout"})");
  EXPECT_EQ(model_of(engine).sheets[0]->view, model::SheetView::pageLayout);
  // The view is a field of the sheet, so the model did change. The book must still count as clean
  // and gain no undo step, although the command is logged.
  EXPECT_FALSE(engine.active_book()->dirty());
  EXPECT_TRUE(engine.active_book()->undo.empty());
  EXPECT_EQ(engine.action_log.back().command, "view.pageLayout");
  // Sheet names match without regard to case, so SHEET2 finds Sheet2. The sheet named is the one
  // that changes, at index 1.
  EXPECT_EQ(outcome(run(engine, "view.pageBreakPreview", R"({"sheet": "SHEET2"})")), R"({"view":"pageBreakPreview"})");
  EXPECT_EQ(model_of(engine).sheets[1]->view, model::SheetView::pageBreakPreview);
  EXPECT_FALSE(run(engine, "view.pageBreakPreview", R"({"sheet": "Nope"})").ok());
  // The other half of the rule: a book with real edits must stay dirty after a view change. A view
  // command that simply marked the book as saved would pass the checks above and fail here.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}}).ok());
  ASSERT_TRUE(engine.active_book()->dirty());
  EXPECT_EQ(outcome(run(engine, "view.normal")), R"({"view":"normal"})");
  EXPECT_TRUE(engine.active_book()->dirty());
  EXPECT_EQ(model_of(engine).sheets[0]->view, model::SheetView::normal);
}

TEST(ViewModes, SplitTogglesFrozenPanesAndReplaysAsTheOriginal) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "C3"})").ok());
  // Taken after selection.set, so the difference counts just what view.split adds.
  const std::size_t log = engine.action_log.size();
  ASSERT_TRUE(run(engine, "view.split").ok());
  ASSERT_TRUE(model_of(engine).sheets[0]->freeze.has_value());
  // C3 is row 2 and column 2 counted from zero, so the two rows above and the two columns to the
  // left are frozen.
  EXPECT_EQ(*model_of(engine).sheets[0]->freeze, (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
  // One entry: the nested freeze is not logged beside it.
  ASSERT_EQ(engine.action_log.size(), log + 1);
  EXPECT_EQ(engine.action_log.back().command, "view.split");
  Engine replayed = engine_with_blank_book();
  // Plays the log in order on a second blank book. Since split is a toggle, a freeze logged ahead
  // of it would make the replayed split take the panes away again.
  for (const CommandRequest& r : engine.action_log) ASSERT_TRUE(run_command(replayed, r.command, r.params).ok());
  EXPECT_EQ(model_of(replayed).sheets[0]->freeze, model_of(engine).sheets[0]->freeze);
  // With panes already frozen, the same command removes them.
  ASSERT_TRUE(run(engine, "view.split").ok());
  EXPECT_FALSE(model_of(engine).sheets[0]->freeze.has_value());
}

// Turns each entry into its title followed by ` active` and ` hidden`, in that order, so a window
// that is both reads `Book1 active hidden`. The result is used without a check, so the command
// must succeed.
std::vector<std::string> window_list(Engine& engine) {
  std::vector<std::string> out;
  // Held in a local because the loop walks a value inside it; a temporary result could be gone
  // before the first turn.
  const CommandResult r = run(engine, "view.switchWindows");
  for (const Json& w : r.value()) {
    out.push_back(w["title"].get<std::string>() + (w["active"].get<bool>() ? " active" : "") +
                  (w["hidden"].get<bool>() ? " hidden" : ""));
  }
  return out;
}

TEST(Windows, NewWindowCopiesTheWorkbookAndSelection) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}, {"A2", "=A1*2"}}).ok());
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "B2:C4"})").ok());
  // The index is the new window's position in books, and the new window becomes the active one.
  EXPECT_EQ(outcome(run(engine, "view.newWindow")), R"({"index":1})");
  EXPECT_EQ(engine.active, 1u);
  // A book without a file gets `:2` after its name; the save test below shows that two windows of
  // a saved file carry the same title.
  EXPECT_EQ(window_list(engine), (std::vector<std::string>{"Book1", "Book1:2 active"}));
  const OpenWorkbook& second = engine.books[1];
  EXPECT_FALSE(second.dirty());
  EXPECT_TRUE(second.undo.empty());
  EXPECT_EQ(second.selection, engine.books[0].selection);
  EXPECT_EQ(second.active_cell, engine.books[0].active_cell);
  // Read from the second window, which is active: 5 * 2 shows that the formula and its value came
  // along with the copy.
  EXPECT_EQ(number_of(engine, "A2"), 10);
  // The windows are independent, and the computed values follow each one's edits.
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "7"})").ok());
  EXPECT_EQ(number_of(engine, "A2"), 14);
  // Row 1, column 0 is A2 of the first book. It keeps 10 while the second window's A2 went from 10
  // to 14 after A1 became 7.
  EXPECT_EQ(model::value_at(*engine.books[0].model->sheets[0], 1, 0).as_number(), 10);
  EXPECT_EQ(outcome(run(engine, "view.newWindow")), R"({"index":2})");
  // The suffix goes onto the name of the window being copied and is not counted up, so a copy of
  // `Book1:2` is `Book1:2:2`.
  EXPECT_EQ(book_display_name(engine.books[2]), "Book1:2:2");
}

TEST(Windows, HideUnhideAndTheHiddenList) {
  Engine engine = engine_with_blank_book();
  // One window: it stays active and is listed as hidden.
  ASSERT_TRUE(run(engine, "view.hideWindow").ok());
  EXPECT_EQ(window_list(engine), (std::vector<std::string>{"Book1 active hidden"}));
  ASSERT_TRUE(run(engine, "view.unhideWindow").ok());
  EXPECT_TRUE(engine.hidden_windows.empty());
  // With nothing hidden, unhide still succeeds and changes nothing.
  EXPECT_EQ(outcome(run(engine, "view.unhideWindow")), "null");

  open_blank_book(engine);
  open_blank_book(engine);
  // Set directly so that the middle one of three windows is hidden first.
  engine.active = 1;
  ASSERT_TRUE(run(engine, "view.hideWindow").ok());
  // Hiding the active window hands over to a visible one, here window 0.
  EXPECT_EQ(engine.active, 0u);
  EXPECT_EQ(engine.hidden_windows, (std::vector<std::size_t>{1}));
  ASSERT_TRUE(run(engine, "view.hideWindow").ok());
  // The list keeps the order of hiding, not the order of windows. Window 2 is the last visible one
  // and becomes active.
  EXPECT_EQ(engine.hidden_windows, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(engine.active, 2u);
  ASSERT_TRUE(run(engine, "view.unhideWindow").ok());
  // Without an index, the window hidden last comes back, here 0, and it becomes active.
  EXPECT_EQ(engine.hidden_windows, (std::vector<std::size_t>{1}));
  EXPECT_EQ(engine.active, 0u);
  // An index that is not in the hidden list is accepted and leaves both the list and the active
  // window alone.
  ASSERT_TRUE(run(engine, "view.unhideWindow", R"({"index": 7})").ok());
  EXPECT_EQ(engine.active, 0u);
  EXPECT_EQ(engine.hidden_windows, (std::vector<std::size_t>{1}));
  // Every window hidden: window 0 is active.
  ASSERT_TRUE(run(engine, "view.hideWindow").ok());
  // Makes the one window still visible the target of the next hide, after which the list is 1, 0,
  // 2.
  engine.active = 2;
  ASSERT_TRUE(run(engine, "view.hideWindow").ok());
  EXPECT_EQ(engine.active, 0u);
  EXPECT_EQ(window_list(engine), (std::vector<std::string>{"Book1 active hidden", "Book2 hidden", "Book3 hidden"}));
  // Closing a window takes it out of the list and moves later windows' entries up.
  close_book(engine, 0);
  // From 1, 0, 2 the entry for the closed window 0 goes, 1 becomes 0 and 2 becomes 1. Entries left
  // as they were would point at the wrong books or past the end.
  EXPECT_EQ(engine.hidden_windows, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(window_list(engine), (std::vector<std::string>{"Book2 active hidden", "Book3 hidden"}));
  // Parameters the command does not know are ignored, and it succeeds even with both windows
  // hidden.
  EXPECT_EQ(outcome(run(engine, "view.arrangeAll", R"({"any": 1})")), "null");
}

TEST(Windows, RulersToggle) {
  Engine engine = engine_with_blank_book();
  // The engine stores the opposite of what the command reports: rulers start out shown, so the
  // first toggle gives `on` false and rulers_hidden true.
  EXPECT_EQ(outcome(run(engine, "view.ruler")), R"({"on":false})");
  EXPECT_TRUE(engine.rulers_hidden);
  EXPECT_EQ(outcome(run(engine, "view.ruler")), R"({"on":true})");
  // A given bool sets the state instead of toggling it: the rulers are already on and stay on.
  EXPECT_EQ(outcome(run(engine, "view.ruler", R"({"on": true})")), R"({"on":true})");
  // A text in `on` is not refused; with the rulers on, the result is off.
  EXPECT_EQ(outcome(run(engine, "view.ruler", R"({"on": "no"})")), R"({"on":false})");
}

TEST(Windows, ASaveRefusesWhileAnotherWindowOfTheFileHasUnsavedChanges) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("extra_windows_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "two.json").string();
  Engine engine = engine_with_blank_book();
  // Saved before the second window is opened, so both windows belong to the same file. The
  // parameters are built as Json, which takes care of escaping the path.
  ASSERT_TRUE(run_command(engine, "file.saveAs", Json{{"path", path}}).ok());
  ASSERT_TRUE(run(engine, "view.newWindow").ok());
  EXPECT_EQ(window_list(engine), (std::vector<std::string>{"two.json", "two.json active"}));
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "in the second"})").ok());
  ASSERT_TRUE(run(engine, "window.activate", R"({"index": 0})").ok());
  // Now both windows hold changes that the other lacks, so a save from either one would write a
  // file without the other's edit.
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "B1", "input": "in the first"})").ok());
  EXPECT_EQ(outcome(run(engine, "file.save")), "Another window of this workbook has unsaved changes.");
  // The refused save must not mark the first window as saved.
  EXPECT_TRUE(engine.books[0].dirty());
  // Saved from the second window, the first may save again only after it is saved or closed.
  ASSERT_TRUE(run(engine, "window.activate", R"({"index": 1})").ok());
  // The rule holds in both directions: the first window's edit blocks the second one's save just
  // the same.
  EXPECT_EQ(outcome(run(engine, "file.save")), "Another window of this workbook has unsaved changes.");
  // Force closes the second window despite its unsaved edit. One window of the file is left, so
  // the save that was refused before now goes through.
  ASSERT_TRUE(run(engine, "file.close", R"({"force": true})").ok());
  EXPECT_TRUE(run(engine, "file.save").ok());
  fs::remove_all(dir);
}

}  // namespace quorvel::engine::extra_windows_test
