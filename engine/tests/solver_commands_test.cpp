// data.solver and data.solverReport through the dispatcher: results, what they write, undo, the
// saved model, and the report sheets.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/catalogue.hpp"
#include "engine/engine_records.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::solver_commands_test {

using namespace quorvel::engine::testing;

// Sends Solver commands to the dispatcher as JSON text and checks the replies, the cell values,
// the defined names and the sheets they leave behind. A test builds a workbook, runs a command on
// it and compares the outcome with figures that follow from the formulas. Calls within a test
// share one engine, so their order matters: a solve can leave new values and a saved model for the
// next call to find. Snapshots of the serialized workbook, taken before and after a call, show
// that an undo or a refused command left nothing behind; if serializing fails, the test is marked
// failed and the snapshot is empty.
std::string saved_json(const Engine& engine) {
  auto text = model::write_workbook_json(model_of(engine));
  EXPECT_TRUE(text.ok());
  return text.ok() ? text.value() : std::string();
}

// max 3x1 + 5x2, x1 <= 4, 2x2 <= 12, 3x1 + 2x2 <= 18, with labels for the report names.
Engine lp_book() {
  // B2 and B3 start at 1, so B10 starts at 3 + 5 = 8. The optimum is B2 = 2, B3 = 6, where B10 is
  // 6 + 30 = 36, C1 is 12 and C2 is 18. The expected numbers of the tests built on this book
  // follow from these, so a changed cell here changes them too.
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"A2", "Doors"}, {"A3", "Windows"}, {"B1", "Units"}, {"B2", "1"}, {"B3", "1"},
                                  {"A10", "Profit"}, {"B10", "=3*B2+5*B3"}, {"C1", "=2*B3"}, {"C2", "=3*B2+2*B3"}})
                  .ok());
  return engine;
}
// Holds the members without the outer braces, so that the same text can be a whole parameter
// object in lp() or the nested `model` of data.solverReport. No goal is given; the solve treats it
// as a maximum.
constexpr const char* LP =
    R"("objective": "B10", "variables": "B2:B3", "method": "simplex", "constraints": ["B2 <= 4", "C1 <= 12", "C2 <= 18"])";
// The extra text goes straight after the last member, so it must begin with a comma. A key that LP
// already has may be given again: the JSON parser keeps the last one.
std::string lp(const std::string& extra = "") { return std::string("{") + LP + extra + "}"; }

// Reads the calculated value, not the formula, and turns numbers and errors into text so that one
// table can hold mixed expectations. Blank and logical cells both give "", so an empty result
// doesn't tell them apart.
std::string text_at(const Engine& engine, std::string_view a1, std::size_t sheet) {
  const core::Value v = value_of(engine, a1, sheet);
  if (v.is_text()) return v.as_text();
  if (v.is_number()) return core::number_to_text(v.as_number());
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  return "";
}

TEST(SolverCommand, TwoRowsRightAfterTheSpellingRows) {
  const std::vector<CommandSpec> rows = solver_commands();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "data.solver");
  EXPECT_EQ(rows[0].label, "Solver\xE2\x80\xA6");
  EXPECT_EQ(rows[0].menu, (std::vector<std::string_view>{"Data", "Analysis"}));
  // Counts code points, not bytes, so the arrow in the text counts as one although it takes three
  // bytes in UTF-8. Any edit that changes the length of the parameter text needs a new number
  // here.
  EXPECT_EQ(core::code_point_count(rows[0].params), 1304u);
  EXPECT_TRUE(rows[0].params.ends_with("No `objective` \xE2\x86\x92 {model: the saved model} (the menu opens the dialog)."));
  EXPECT_EQ(rows[1].id, "data.solverReport");
  EXPECT_EQ(rows[1].label, "Solver Reports");
  EXPECT_TRUE(rows[1].menu.empty());
  EXPECT_TRUE(rows[1].params.ends_with("data.solver's result can be passed as is."));
  for (const CommandSpec& row : rows) {
    EXPECT_TRUE(row.changes_state && row.undoable) << row.id;
    EXPECT_FALSE(row.shortcut) << row.id;
  }
  const CommandRegistry& registry = command_registry();
  // Gives the position of an id in the registry, or the registry's size when the id isn't there.
  // The checks below compare positions because the order of the rows is part of what is tested.
  const auto at = [&](std::string_view id) {
    return std::find_if(registry.begin(), registry.end(), [&](const CommandSpec& r) { return r.id == id; }) - registry.begin();
  };
  EXPECT_EQ(at("data.solver"), at("review.thesaurus") + 1);
  EXPECT_EQ(at("data.solverReport"), at("data.solver") + 1);
  // An engine without a book must be refused before the missing objective is looked at, since with
  // a book the same empty parameters open the dialog.
  Engine none;
  EXPECT_NE(outcome(run(none, "data.solver", "{}")).find("no workbook open"), std::string::npos);
}

TEST(SolverCommand, SolvesWritesTheValuesAndSavesTheModelInOneUndoStep) {
  Engine engine = lp_book();
  const std::string before = saved_json(engine);
  const std::size_t undo = engine.books[0].undo.size();
  CommandResult r = run(engine, "data.solver", lp());
  ASSERT_TRUE(r.ok()) << outcome(r);
  // Compares the whole reply, so added keys, changed defaults and even a different number of
  // evaluations show up here. `original` holds the values before the solve, and the model comes
  // back with its goal and nonNegative filled in.
  EXPECT_EQ(r->dump(),
            R"({"changed":true,"evaluations":5,"message":"Solver found an optimal solution. All constraints are satisfied.",)"
            R"("model":{"constraints":["B2 <= 4","C1 <= 12","C2 <= 18"],"goal":"max","method":"simplex","nonNegative":true,)"
            R"("objective":"Sheet1!B10","value":0.0,"variables":"B2:B3"},"objective":36.0,"original":{"B2":1.0,"B3":1.0},)"
            R"("status":"optimal","values":{"B2":2.0,"B3":6.0}})");
  EXPECT_EQ(number_of(engine, "B10"), 36);
  const model::DefinedName* opt = model::find_defined_name(*model_of(engine).names, "solver_opt", 0);
  ASSERT_NE(opt, nullptr);
  // The objective was given as plain B10 but is stored with its sheet name and absolute markers.
  EXPECT_EQ(opt->formula, "Sheet1!$B$10");
  // Writing two cells and saving the model must add one step, not several; the single undo below
  // then has to restore the exact saved text.
  EXPECT_EQ(engine.books[0].undo.size(), undo + 1);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(saved_json(engine), before);

  // keep false still saves the model; with saveModel false too nothing changes at all.
  CommandResult kept = run(engine, "data.solver", lp(R"(, "keep": false)"));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ((*kept)["changed"], false);
  // The reply still carries the solution, while the cell read next keeps the 1 that the undo
  // brought back.
  EXPECT_EQ((*kept)["values"]["B3"], 6.0);
  EXPECT_EQ(number_of(engine, "B2"), 1);
  // The undo above removed the names of the first solve, so this one can only come from the call
  // with keep false.
  EXPECT_NE(model::find_defined_name(*model_of(engine).names, "solver_adj", 0), nullptr);
  const std::string now = saved_json(engine);
  const std::size_t steps = engine.books[0].undo.size();
  ASSERT_TRUE(run(engine, "data.solver", lp(R"(, "keep": false, "saveModel": false)")).ok());
  EXPECT_EQ(saved_json(engine), now);
  EXPECT_EQ(engine.books[0].undo.size(), steps);
}

TEST(SolverCommand, ReadsItsOwnParametersLeniently) {
  struct Case {
    std::string extra;
    std::string status;
  };
  // The full solve takes 5 evaluations, so a limit of 3 stops it early. The text "3" is not taken
  // as that limit, and zero, negative and very large numbers don't stop the solve or cause an
  // error either.
  const std::vector<Case> cases = {
      {R"(, "maxEvaluations": 3)", "iterationLimit"},   {R"(, "maxEvaluations": "3")", "optimal"},
      {R"(, "maxEvaluations": 0)", "optimal"},          {R"(, "maxEvaluations": -5)", "optimal"},
      {R"(, "maxEvaluations": 1e9)", "optimal"},        {R"(, "integerOptimality": 150)", "optimal"},
      {R"(, "keep": "no")", "optimal"},
  };
  for (const Case& c : cases) {
    // Each case needs its own book, because a solve writes the solution and the saved model, and
    // the next case would start from them.
    Engine engine = lp_book();
    CommandResult r = run(engine, "data.solver", lp(c.extra));
    ASSERT_TRUE(r.ok()) << c.extra << outcome(r);
    EXPECT_EQ((*r)["status"], c.status) << c.extra;
  }
  Engine engine = lp_book();
  // Text in a variable cell counts as 0 for the starting point instead of failing the solve.
  ASSERT_TRUE(type_cells(engine, {{"B2", "some text"}}).ok());
  CommandResult text = run(engine, "data.solver", lp());
  EXPECT_EQ((*text)["original"]["B2"], 0.0);
  // `reports` is not read leniently: a bare string is refused even though it names a valid report.
  CommandResult bad = run(engine, "data.solver", lp(R"(, "reports": "answer")"));
  EXPECT_EQ(outcome(bad), "invalid parameters for `data.solver`: `reports` must be an array of answer and limits");
}

TEST(SolverCommand, WithoutAnObjectiveOpensTheDialogWithTheSavedModel) {
  Engine engine = lp_book();
  // A missing objective, a blank one and one that isn't text are all taken as no objective.
  for (const char* params : {"{}", R"({"objective": "  "})", R"({"objective": 5})"}) {
    // Effects pile up on the engine, so they are cleared to let the size check count those of this
    // run alone.
    engine.ui_effects.clear();
    CommandResult r = run(engine, "data.solver", params);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->dump(), R"({"model":null})") << params;
    ASSERT_EQ(engine.ui_effects.size(), 1u);
    EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::OpenDialog);
    EXPECT_EQ(engine.ui_effects[0].name, "solver");
  }
  // Asking for the saved model turns the same missing objective into a request to solve, so having
  // none is an error here and not a reason to open the dialog.
  EXPECT_EQ(outcome(run(engine, "data.solver", R"({"saved": true})")), "This sheet has no saved Solver model.");
  // The second `method` overrides the simplex in LP, and keep false leaves both variables at 1 for
  // the later solve.
  ASSERT_TRUE(run(engine, "data.solver", lp(R"(, "keep": false, "method": "grg")")).ok());
  CommandResult shown = run(engine, "data.solver", "{}");
  EXPECT_EQ((*shown)["model"]["objective"], "B10");
  EXPECT_EQ((*shown)["model"]["method"], "grg");
  // Parameters given with the call take precedence over the saved ones: simplex is used although
  // grg was saved.
  CommandResult again = run(engine, "data.solver", R"({"saved": true, "method": "simplex"})");
  ASSERT_TRUE(again.ok()) << outcome(again);
  EXPECT_EQ((*again)["status"], "optimal");
  EXPECT_EQ((*again)["values"]["B2"], 2.0);
}

TEST(SolverCommand, RefusesASavedModelWhoseConstraintDoesNotRead) {
  Engine engine = lp_book();
  ASSERT_TRUE(run(engine, "data.solver", lp(R"(, "keep": false)")).ok());
  // Edits the stored names directly, because the commands used here would not write a constraint
  // that can't be read back.
  prepare(engine, [](model::Workbook& wb) {
    for (model::DefinedName& n : wb.names.mut()) {
      if (n.name == "solver_rel2") n.formula = "6";
    }
  });
  // Taken after the edit, so that the later comparison covers only what the refused calls might
  // have written.
  const std::string before = saved_json(engine);
  // Dropping the unreadable constraint would answer another problem: without C1 <= 12 the best
  // point is B2 = 0, B3 = 9 with an objective of 45, not 36.
  const std::string refusal = "Constraint 2 of the sheet's saved Solver model can't be read, so the model isn't solved.";
  EXPECT_EQ(outcome(run(engine, "data.solver", R"({"saved": true})")), refusal);
  EXPECT_EQ(outcome(run(engine, "data.solverReport", R"({"reports": ["answer"]})")), refusal);
  EXPECT_EQ(saved_json(engine), before);
  // Constraints given with the call replace the saved ones.
  EXPECT_TRUE(run(engine, "data.solver", R"({"saved": true, "constraints": ["B2:B3 <= 1"]})").ok());
}

TEST(SolverCommand, SavedFormulasQuoteSheetNamesThatReadAsCells) {
  Engine engine = engine_with_blank_book();
  // Q1 is also a cell address, so without quotes the stored formula could be misread.
  prepare(engine, [](model::Workbook& wb) { sheet_mut(wb, 0)->name = "Q1"; });
  ASSERT_TRUE(type_cells(engine, {{"B10", "=B2*2"}}).ok());
  ASSERT_TRUE(run(engine, "data.solver", R"({"objective": "B10", "variables": "B2", "constraints": ["B2 <= 3"]})").ok());
  const model::DefinedName* opt = model::find_defined_name(*model_of(engine).names, "solver_opt", 0);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->formula, "'Q1'!$B$10");
  // Solving from the saved model shows that the quoted name is read back as the sheet, not just
  // written in the right form.
  CommandResult again = run(engine, "data.solver", R"({"saved": true, "method": "simplex"})");
  ASSERT_TRUE(again.ok()) << outcome(again);
  EXPECT_EQ((*again)["values"]["B2"], 3.0);
}

TEST(SolverReports, AnswerAndLimitsSheetsGoBeforeTheModelSheetWithTheSolution) {
  Engine engine = lp_book();
  // Builds a book where the model sheet is neither first nor alone. The lower-case sheet name
  // occupies report number 1, and the name scoped to sheet 1 shows whether scopes follow their
  // sheet when others are inserted before it.
  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.insert(wb.sheets.begin(), model::share_sheet(model::new_sheet("answer report 1")));
    wb.active_sheet = 1;
    wb.names.push_back(model::DefinedName{"Local", 1, "Sheet1!$A$1", "", false});
  });
  // The sheet was inserted directly, so the per-sheet selections have to be brought to the same
  // count by hand before the command adds its own.
  engine.books[0].sheet_selections.resize(2);
  const std::string before = saved_json(engine);
  // Names are matched without regard to case or outer spaces, and a repeated one adds nothing:
  // three entries give two reports.
  std::string params = lp(R"(, "reports": ["Answer", " LIMITS ", "answer"])");
  // The workbook's first sheet moves the model to index 1.
  CommandResult r = run(engine, "data.solver", params);
  ASSERT_TRUE(r.ok()) << outcome(r);
  // Numbers run separately for each kind of report, and a name differing only in case counts as
  // taken; hence Answer 2 but Limits 1.
  EXPECT_EQ((*r)["reports"].dump(), R"(["Answer Report 2","Limits Report 1"])");
  const model::Workbook& wb = model_of(engine);
  ASSERT_EQ(wb.sheets.size(), 4u);
  EXPECT_EQ(wb.sheets[1]->name, "Answer Report 2");
  EXPECT_EQ(wb.sheets[2]->name, "Limits Report 1");
  EXPECT_EQ(wb.sheets[3]->name, "Sheet1");
  // Two sheets go in at index 1, so the model sheet moves from 1 to 3. The active sheet, the
  // selections and the scopes of names must all move with it, or they would point at a report.
  EXPECT_EQ(wb.active_sheet, 3u);
  EXPECT_EQ(engine.books[0].sheet_selections.size(), 4u);
  EXPECT_EQ(model::find_defined_name(*wb.names, "Local", 3)->formula, "Sheet1!$A$1");
  EXPECT_NE(model::find_defined_name(*wb.names, "solver_opt", 3), nullptr);
  EXPECT_EQ(number_of(engine, "B10", 3), 36);

  struct Expect {
    std::string a1;
    std::string text;
  };
  // Names join the text found to the left with the heading above: B10 gets "Profit" from A10 and
  // "Units" from B1. C1 has nothing above it and so gets only "Units". Slack is the distance to
  // the limit: 4 - 2 = 2 for B2, and 12 - 12 = 0 for C1, which is therefore binding.
  const std::vector<Expect> answer = {
      {"A1", "Quorvel Answer Report"},
      {"A2", "Worksheet: Sheet1"},
      {"A4", "Result: Solver found an optimal solution. All constraints are satisfied."},
      {"A5", "Engine: Simplex LP"},
      {"A7", "Objective Cell (Max)"},
      {"B8", "Cell"},
      {"E8", "Final Value"},
      {"B9", "$B$10"},
      {"C9", "Profit Units"},
      {"D9", "8"},
      {"E9", "36"},
      {"A11", "Variable Cells"},
      {"B13", "$B$2"},
      {"C13", "Doors Units"},
      {"D13", "1"},
      {"E13", "2"},
      {"F13", "Contin"},
      {"C14", "Windows Units"},
      {"A16", "Constraints"},
      {"G17", "Slack"},
      {"B18", "$B$2"},
      {"D18", "2"},
      {"E18", "$B$2<=4"},
      {"F18", "Not Binding"},
      {"G18", "2"},
      {"E19", "$C$1<=12"},
      {"F19", "Binding"},
      {"G19", "0"},
      {"C19", "Units"},
      {"E20", "$C$2<=18"},
  };
  for (const Expect& e : answer) EXPECT_EQ(text_at(engine, e.a1, 1), e.text) << e.a1;
  // Each row moves one variable to its limits while the other stays at the solution. With B2 at 0
  // the objective is 5*6 = 30, and with B3 at 0 it is 3*2 = 6. The upper limits are the solution
  // itself, because 3*B2 + 2*B3 is already 18, so both give 36.
  const std::vector<Expect> limits = {
      {"A1", "Quorvel Limits Report"}, {"B4", "Objective Cell"}, {"D5", "36"},           {"B7", "Variable Cell"},
      {"H7", "Objective Result"},      {"B8", "$B$2"},           {"D8", "2"},            {"E8", "0"},
      {"F8", "30"},                    {"G8", "2"},              {"H8", "36"},           {"E9", "0"},
      {"F9", "6"},                     {"G9", "6"},              {"H9", "36"},
  };
  for (const Expect& e : limits) EXPECT_EQ(text_at(engine, e.a1, 2), e.text) << e.a1;
  const model::StyleTable& styles = wb.styles;
  const model::Cell* title = model::get_cell(wb.sheets[1]->cells, 0, 0);
  EXPECT_TRUE(model::style_by_id(styles, title->style).font.bold);
  EXPECT_EQ(wb.sheets[1]->cols.lookup(2)->size, 140.0f);

  // One undo step takes the reports, the values and the model away together.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(saved_json(engine), before);
}

TEST(SolverReports, AFailingReportLeavesTheWorkbookAsItWas) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B10", "=21*B2+11*B3"}, {"C1", "=7*B2+4*B3"}}).ok());
  const std::string before = saved_json(engine);
  const std::size_t undo = engine.books[0].undo.size();
  const std::size_t log = engine.action_log.size();
  // The answer report alone would be possible, but the limits report can't be made for integer
  // variables. The whole call fails, so neither the solution, the model nor the first report may
  // remain.
  CommandResult r = run(engine, "data.solver", R"({"objective": "B10", "variables": "B2:B3", "method": "simplex",
      "constraints": ["C1 <= 13", "B2:B3 int"], "reports": ["answer", "limits"]})");
  EXPECT_EQ(outcome(r), "The Limits report doesn't apply to models with integer or binary constraints.");
  EXPECT_EQ(saved_json(engine), before);
  EXPECT_EQ(engine.books[0].undo.size(), undo);
  EXPECT_EQ(engine.action_log.size(), log);
  // No solution: no report and no `reports` key.
  CommandResult none = run(engine, "data.solver", R"({"objective": "B10", "variables": "B2:B3", "method": "simplex",
      "constraints": ["C1 >= 20", "B2:B3 <= 1"], "reports": ["answer"]})");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->contains("reports"));
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
}

TEST(SolverReports, NumbersRunOutAfterTenThousand) {
  Engine engine = lp_book();
  // Takes up every number from 1 to 10,000 for the answer report, leaving the limits numbers free.
  prepare(engine, [](model::Workbook& wb) {
    for (int n = 1; n <= 10'000; ++n) {
      wb.sheets.push_back(model::share_sheet(model::new_sheet("Answer Report " + std::to_string(n))));
    }
  });
  const std::string params = std::string(R"({"reports": ["limits", "answer"], "model": {)") + LP + "}}";
  EXPECT_EQ(outcome(run(engine, "data.solverReport", params)), "Too many report sheets.");
  // The limits report comes first and has a free name, yet it isn't added either: the count is
  // still Sheet1 plus the 10,000 prepared sheets.
  EXPECT_EQ(model_of(engine).sheets.size(), 10'001u);
  // The same parameters now give the protection message, so protection is checked before a report
  // name is looked for.
  prepare(engine, [](model::Workbook& wb) { wb.protected_structure = true; });
  EXPECT_EQ(outcome(run(engine, "data.solverReport", params)), "The workbook is protected and cannot be changed.");
}

TEST(SolverReportCommand, ChecksItsParametersInOrder) {
  Engine engine = lp_book();
  const std::string ip = "invalid parameters for `data.solverReport`: ";
  const std::string model = std::string(R"("model": {)") + LP + "}";
  struct Case {
    std::string params;
    std::string error;
  };
  // The messages change as the parameters get further: first `reports`, then the form of `model`,
  // its contents, and the cell maps. A null model passes the form check and fails on its
  // objective, whereas null `values` is refused outright. Z9 is a proper address but lies outside
  // B2:B3, and the text "4" is not converted to a number.
  const std::vector<Case> cases = {
      {"{}", ip + "missing `reports` (answer, limits)"},
      {R"({"reports": "answer"})", ip + "`reports` must be an array of answer and limits"},
      {R"({"reports": [5]})", ip + "unknown report 5 (answer or limits)"},
      {R"({"reports": ["answers"]})", ip + "unknown report \"answers\" (answer or limits)"},
      {R"({"reports": []})", ip + "`reports` is empty (answer, limits)"},
      {R"({"reports": ["answer"], "model": "B10"})", ip + "`model` must be data.solver params"},
      {R"({"reports": ["answer"], "model": null})", "The objective must be a single cell."},
      {R"({"reports": ["answer"], "model": {"objective": "B10"}})", "The variable cells must be a reference like B2:B4."},
      {R"({"reports": ["answer"], "values": null, )" + model + "}", ip + "`values` must map cells to numbers"},
      {R"({"reports": ["answer"], "values": {"Sheet1!B2": 1}, )" + model + "}", ip + "not a cell: `Sheet1!B2`"},
      {R"({"reports": ["answer"], "values": {"Z9": 1}, )" + model + "}", ip + "`Z9` is not a variable cell"},
      {R"({"reports": ["answer"], "original": {"B2": "4"}, )" + model + "}", ip + "`original.B2` must be a number"},
      {R"({"reports": ["limits"], "model": {"objective": "B10", "variables": "B2:B3", "method": "evo",
          "constraints": ["B2:B3 <= 3"]}})",
       "The Limits report is available for Simplex LP and GRG Nonlinear."},
  };
  // All cases share one engine, which works because a refused call adds no sheet; the count after
  // the loop confirms it.
  for (const Case& c : cases) EXPECT_EQ(outcome(run(engine, "data.solverReport", c.params)), c.error) << c.params;
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
}

TEST(SolverReportCommand, TakesTheSolverResultAsItIsAndShowsBrokenConstraints) {
  Engine engine = lp_book();
  CommandResult solved = run(engine, "data.solver", lp(R"(, "keep": false)"));
  ASSERT_TRUE(solved.ok());
  // The reply already has the model, values, original and message under the names the report
  // command reads, so only `reports` is added. Its other keys, such as `evaluations`, must not be
  // refused.
  Json params = *solved;
  params["reports"] = Json::array({"answer"});
  CommandResult r = run(engine, "data.solverReport", params.dump());
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r->dump(), R"({"sheets":["Answer Report 1"]})");
  EXPECT_EQ(text_at(engine, "D13", 0), "1");  // original
  // The sheet itself still holds 1 because of keep false, so the 2 must come from the passed
  // values.
  EXPECT_EQ(text_at(engine, "E13", 0), "2");  // the solution
  EXPECT_EQ(text_at(engine, "A4", 0), "Result: Solver found an optimal solution. All constraints are satisfied.");
  EXPECT_EQ(model_of(engine).sheets[1]->name, "Sheet1");

  // Values that break a constraint: B2 = 5 against B2 <= 4, with the saved model and a long message;
  // the new sheet goes in before the model's sheet, now the second.
  const std::string long_message(600, 'm');
  // No model is passed, so the one saved by the first solve is used. Addresses with absolute
  // markers are accepted as keys, and either map may name just some of the variables.
  CommandResult broken = run(engine, "data.solverReport",
                             R"({"reports": ["answer"], "values": {"$B$2": 5}, "original": {"B3": 2}, "message": ")" +
                                 long_message + R"("})");
  ASSERT_TRUE(broken.ok()) << outcome(broken);
  // The message is cut to 500 characters, not counting the "Result: " in front of it.
  EXPECT_EQ(text_at(engine, "A4", 1), "Result: " + std::string(500, 'm'));
  EXPECT_EQ(text_at(engine, "D13", 1), "1");  // B2 original: the current value
  EXPECT_EQ(text_at(engine, "D14", 1), "2");
  EXPECT_EQ(text_at(engine, "E13", 1), "5");
  EXPECT_EQ(text_at(engine, "E14", 1), "1");  // B3 final: the current value
  EXPECT_EQ(text_at(engine, "F18", 1), "Violated");
  // The amount by which the limit is passed, 5 - 4 = 1, is shown without a minus sign; only the
  // status tells it from ordinary slack.
  EXPECT_EQ(text_at(engine, "G18", 1), "1");
}

}  // namespace quorvel::engine::solver_commands_test
