// The formulas rows in the catalogue; defined names (the name rule, define, edit with rename, delete,
// list), the function list, evaluation and the calculation settings.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/graph.hpp"

#include "engine/cmd/formulas/handlers.hpp"
#include "model/drawing.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace formulas_commands_test {

// Gives the result as one string, JSON text on success and the message on failure, so a table of
// cases can hold both kinds of outcome in the same field.
std::string j(const CommandResult& r) { return outcome(r); }

// Sets the range and the active cell apart from each other. The active cell matters on its own
// because relative references in a defined name are read from it.
void select(Engine& engine, std::string_view a1_range, std::string_view active) {
  Selection s = Selection::at(cell(active));
  s.ranges = {range(a1_range)};
  engine.books[engine.active].set_selection(s);
}

// A name may not read as a cell reference in either the A1 or the R1C1 style, whatever its case,
// and may hold at most 255 characters.
TEST(FormulasNames, TheNameRule) {
  const std::string long_ok(255, 'n');
  const std::string long_bad(256, 'n');
  // Several of these sit just outside the grid and are therefore free as names: XFE1 is one column
  // past XFD, A1048577 one row past the last, A0 has no such row and ABCD1 has too many column
  // letters. R1C1x and A1B only begin like a reference.
  for (std::string_view ok : {"_1", "\\x", "A\xC3\xB1o", "R1C1x", "A1B", "XFE1", "A1048577", "A0", "ABCD1", "Rate",
                              "Cost", "RC_1", "a.b?", "x\xC2\xB2"}) {
    EXPECT_TRUE(is_valid_defined_name(ok)) << ok;
  }
  EXPECT_TRUE(is_valid_defined_name(long_ok));
  // The refused names fall into three groups: a bad first character (a digit, a dot, a question
  // mark), text that reads as a reference (xfd1048576 is the last cell, and R, C, RC and R1C count
  // too), and a character that is not allowed inside a name.
  for (std::string_view bad : {"", "1A", ".x", "?x", "A1", "xfd1048576", "$A$1", "AB12", "R2C3", "C", "R", "RC", "rc5",
                               "R1C", "a b", "Q$1", "a-b", "it's", "x!"}) {
    EXPECT_FALSE(is_valid_defined_name(bad)) << bad;
  }
  EXPECT_FALSE(is_valid_defined_name(long_bad));
  // 255 two-byte letters are 255 characters, not 510.
  std::string accented;
  for (int i = 0; i < 255; ++i) accented += "\xC3\xB1";
  EXPECT_TRUE(is_valid_defined_name(accented));
}

TEST(FormulasNames, DefineStoresTheFormulaText) {
  struct Case {
    std::string params;
    std::string active;
    std::string expected;
  };
  // The second row shows the shift to A1: seen from C5, B4 is one column left and one row up, and
  // one step left and up from A1 wraps to XFD1048576. An absolute reference stays as typed. One
  // surplus equals sign is dropped, but a leading space in the name is not trimmed. The scope
  // `workbook` in small letters is taken for a sheet name, while a scope that is no text is
  // ignored.
  const std::vector<Case> cases = {
      {R"({"name":"a","refersTo":"==A1"})", "A1", R"({"name":"a","refersTo":"=A1"})"},
      {R"({"name":"a","refersTo":"=B4"})", "C5", R"({"name":"a","refersTo":"=XFD1048576"})"},
      {R"({"name":"a","refersTo":"=$A$1 + 1"})", "C5", R"({"name":"a","refersTo":"=$A$1 + 1"})"},
      {R"({"name":"a","refersTo":"=SUM("})", "A1", "There's a problem with this formula."},
      {R"({"name":"A1","refersTo":"=1"})", "A1", "The name that you entered is not valid."},
      {R"({"name":" a","refersTo":"=1"})", "A1", "The name that you entered is not valid."},
      {R"({"name":"a","refersTo":"=1","scope":"workbook"})", "A1",
       "invalid parameters for `formulas.defineName`: no such sheet"},
      {R"({"name":"a","refersTo":"=1","scope":7})", "A1", R"({"name":"a","refersTo":"=1"})"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Has to come before the command, which reads relative references from the active cell at the
    // time of the call.
    select(engine, c.active, c.active);
    EXPECT_EQ(j(run(engine, "formulas.defineName", c.params)), c.expected) << c.params;
  }
}

TEST(FormulasNames, DefaultIsTheLastSelectionRangeQuoted) {
  Engine engine = engine_with_blank_book();
  // The space in the new sheet name forces quotes around it in the reference that is built below.
  ASSERT_TRUE(run(engine, "sheet.rename", R"({"name":"My Data"})").ok());
  select(engine, "B2:D4", "B2");
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":"Block"})")),
            R"({"name":"Block","refersTo":"='My Data'!$B$2:$D$4"})");
  // A selection of one cell gives $C$5 and not $C$5:$C$5.
  select(engine, "C5", "C5");
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":"One"})")),
            R"({"name":"One","refersTo":"='My Data'!$C$5"})");
}

TEST(FormulasNames, WithoutANameTheDialogOpensAndNothingChanges) {
  Engine engine = engine_with_blank_book();
  const auto before = engine.books[engine.active].model;
  // A name that is not a text counts as missing. The command then succeeds with null and asks the
  // user interface for the dialog through ui_effects.
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":5})")), "null");
  ASSERT_EQ(engine.ui_effects.size(), 1U);
  EXPECT_EQ(engine.ui_effects[0].name, "defineName");
  EXPECT_EQ(engine.books[engine.active].model, before);
}

TEST(FormulasNames, RedefiningReplacesAndMovesToTheEnd) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Rate","refersTo":"=Sheet1!$B$1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Other","refersTo":"=2"})").ok());
  // Names match without regard to case, so `rate` takes the place of `Rate`. The old entry goes
  // and the new one is appended with its own spelling, which puts it after `Other`.
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"rate","refersTo":"=3"})").ok());
  EXPECT_EQ(j(run(engine, "formulas.nameManager")),
            R"([{"comment":"","name":"Other","refersTo":"=2","scope":"Workbook","value":2.0},)"
            R"({"comment":"","name":"rate","refersTo":"=3","scope":"Workbook","value":3.0}])");
  // Three calls make three undo steps; the replacement is one step, not a delete and an add.
  EXPECT_EQ(engine.books[engine.active].undo.size(), 3U);
}

// Many names, each defined as its own undo step: undo and redo bring back each version's names, and
// each version finds its own names (a clash, a formula that uses one) by their text.
TEST(FormulasNames, UndoAndRedoKeepEachVersionsNamesAndTheirLookup) {
  Engine engine = engine_with_blank_book();
  // ItemN is defined as the number N and, counted from zero, sits at position N of the list. The
  // lookups below rely on both.
  for (int i = 0; i < 300; ++i) {
    const std::string params = R"({"name":"Item)" + std::to_string(i) + R"(","refersTo":"=)" + std::to_string(i) + "\"}";
    ASSERT_TRUE(run(engine, "formulas.defineName", params).ok()) << i;
  }
  // The formula spells the names in other cases than their definitions: 299 + 150 = 449.
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell":"A1","input":"=ITEM299+item150"})").ok());
  EXPECT_EQ(number_of(engine, "A1"), 449);
  ASSERT_TRUE(run(engine, "edit.undo").ok());  // the formula
  ASSERT_TRUE(run(engine, "edit.undo").ok());  // Item299
  // Taking back the formula and then Item299 leaves Item0 to Item298, which is 299 names, the last
  // of them at position 298.
  EXPECT_EQ(model_of(engine).names.size(), 299u);
  EXPECT_EQ(model_of(engine).names.find("item299", std::nullopt), model::NameList::npos);
  EXPECT_EQ(model_of(engine).names.find("item298", std::nullopt), 298u);
  ASSERT_TRUE(run(engine, "edit.redo").ok());  // Item299 again
  EXPECT_EQ(model_of(engine).names.find("item299", std::nullopt), 299u);
  ASSERT_TRUE(run(engine, "edit.redo").ok());  // and the formula that uses it
  EXPECT_EQ(number_of(engine, "A1"), 449);
  // ITEM7 differs from the existing Item7 in case only, so renaming Item8 to it is a clash.
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":"ITEM7","oldName":"Item8","refersTo":"=1"})")),
            "The name entered already exists. Enter a unique name.");
  // Deleting the first entry moves the later ones down by one, so a lookup that kept old positions
  // would be wrong here: Item1 goes from 1 to 0 and Item299 from 299 to 298.
  ASSERT_TRUE(run(engine, "formulas.deleteName", R"({"name":"item0"})").ok());
  EXPECT_EQ(model_of(engine).names.find("Item1", std::nullopt), 0u);
  EXPECT_EQ(model_of(engine).names.find("Item299", std::nullopt), 298u);
}

TEST(FormulasNames, RenameRewritesUnqualifiedUsesOnly) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());  // Sheet2, now active
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet":"Sheet1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Rate","refersTo":"=Sheet1!$B$1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Tax","refersTo":"=0.2"})").ok());
  // The same name now exists twice, for the workbook as 0.2 and for Sheet2 as 0.5. On Sheet2 the
  // sheet's own one wins.
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Tax","refersTo":"=0.5","scope":"Sheet2"})").ok());
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Twice","refersTo":"=rate*2"})").ok());
  // C1 uses the name in another case and D1 uses it with a sheet prefix; the rename has to follow
  // the first and leave the second.
  ASSERT_TRUE(type_cells(engine, {{"B1", "4"}, {"C1", "=RATE+1"}, {"D1", "=Sheet1!Rate"}, {"E1", "=Tax*10"}}).ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "=Tax*10"}}, 1).ok());

  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Growth","oldName":"Rate","refersTo":"=Sheet1!$B$1"})").ok());
  EXPECT_EQ(formula_at(engine, "C1"), "=Growth+1");
  EXPECT_EQ(formula_at(engine, "D1"), "=Sheet1!Rate");
  EXPECT_EQ(number_of(engine, "C1"), 5.0);
  // Fetched after the rename. The edited name has moved to the end, so the list reads Tax, Tax of
  // Sheet2, Twice, Growth, and Twice is at position 2. A stored formula has no leading equals
  // sign.
  const auto& names = model_of(engine).names.get();
  EXPECT_EQ(names[2].name, "Twice");
  EXPECT_EQ(names[2].formula, "Growth*2");

  // Renames the workbook's Tax, since no old scope is given. E1 on Sheet1 follows it. Sheet2's A1
  // keeps its text and its value, 0.5 * 10 = 5.
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Levy","oldName":"Tax","refersTo":"=0.2"})").ok());
  EXPECT_EQ(formula_at(engine, "E1"), "=Levy*10");
  EXPECT_EQ(formula_at(engine, "A1", 1), "=Tax*10");  // Sheet2's own Tax shadows the workbook's
  EXPECT_EQ(number_of(engine, "A1", 1), 5.0);

  // Undo takes the rename back whole.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // One undo restores the formula text too, so the name and the formulas that use it change in the
  // same step.
  EXPECT_EQ(formula_at(engine, "E1"), "=Tax*10");
}

// An edit of a name recomputes every formula but keeps the graph: it must still be the one a rebuild
// makes, and later edits must still reach the formulas that read the name and those that read them.
TEST(FormulasNames, EditRecomputesAndTheGraphStillDrives) {
  // The cells form two chains behind the name. B1 = 4 gives C1 = 5 and F1 = 10; G1 spills 4 and 8,
  // which H1 adds to 12. Both a plain dependent and one that reads a spilled range are covered.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Rate","refersTo":"=Sheet1!$B$1"})").ok());
  ASSERT_TRUE(type_cells(engine, {{"B1", "4"}, {"B2", "10"}, {"C1", "=Rate+1"}, {"F1", "=C1*2"},
                                  {"G1", "=SEQUENCE(2)*Rate"}, {"H1", "=SUM(G1:G2)"}})
                  .ok());
  EXPECT_EQ(number_of(engine, "F1"), 10.0);
  EXPECT_EQ(number_of(engine, "H1"), 12.0);

  // Renames the name and points it at B2 in one call. With B2 = 10, C1 is 11, F1 is 22, the spill
  // is 10 and 20, and H1 is 30.
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Growth","oldName":"Rate","refersTo":"=Sheet1!$B$2"})").ok());
  EXPECT_EQ(formula_at(engine, "C1"), "=Growth+1");
  EXPECT_EQ(number_of(engine, "C1"), 11.0);
  EXPECT_EQ(number_of(engine, "F1"), 22.0);
  EXPECT_EQ(number_of(engine, "G2"), 20.0);
  EXPECT_EQ(number_of(engine, "H1"), 30.0);

  // The name becomes a constant with no cell behind it: F1 is (3 + 1) * 2 = 8 and H1 is 3 + 6 = 9.
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Growth","refersTo":"=3"})").ok());
  EXPECT_EQ(number_of(engine, "F1"), 8.0);
  EXPECT_EQ(number_of(engine, "H1"), 9.0);
  // Pointing the name back at a cell must bring back the path from B2 to its readers. The edit of
  // B2 to 20 proves it: F1 is 21 * 2 = 42 and H1 is 20 + 40 = 60.
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Growth","refersTo":"=Sheet1!$B$2"})").ok());
  ASSERT_TRUE(type_cells(engine, {{"B2", "20"}}).ok());
  EXPECT_EQ(number_of(engine, "F1"), 42.0);
  EXPECT_EQ(number_of(engine, "H1"), 60.0);

  calc::DependencyGraph rebuilt;
  calc::rebuild_dependency_graph(rebuilt, model_of(engine));
  const calc::DependencyGraph& kept = engine.books[engine.active].calc.graph.get();
  // The sizes are compared first because the loop walks the rebuilt graph, so a leftover entry in
  // the kept graph would not show up there.
  EXPECT_EQ(kept.precedents.size(), rebuilt.precedents.size());
  EXPECT_EQ(kept.volatile_cells.size(), rebuilt.volatile_cells.size());
  for (const auto& [key, reg] : rebuilt.precedents) {
    EXPECT_EQ(calc::direct_precedents(kept, key), reg.precedents()) << key.row << "," << key.col;
  }

  for (int i = 0; i < 2; ++i) ASSERT_TRUE(run(engine, "edit.undo").ok());  // typing takes no undo step here
  // Two undos lead back to the state right after the rename, when B2 still held 10, so F1 is 22
  // again.
  EXPECT_EQ(number_of(engine, "F1"), 22.0);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(formula_at(engine, "C1"), "=Rate+1");
  // After the third undo the name points at B1 once more, and the graph must follow that as well:
  // (7 + 1) * 2 = 16.
  ASSERT_TRUE(type_cells(engine, {{"B1", "7"}}).ok());
  EXPECT_EQ(number_of(engine, "F1"), 16.0);
}

TEST(FormulasNames, EditErrors) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Rate","refersTo":"=1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Cost","refersTo":"=2"})").ok());
  // Kept to show, after the three refused edits below, that a failure leaves the workbook as it
  // was.
  const auto before = engine.books[engine.active].model;
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":"Cost","oldName":"Rate","refersTo":"=1"})")),
            "The name entered already exists. Enter a unique name.");
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":"X","oldName":"Nope","refersTo":"=1"})")),
            "invalid parameters for `formulas.defineName`: no such name to edit");
  // The old scope is checked as a sheet name before anything is changed, so an unknown sheet is
  // reported even though a workbook name Rate exists.
  EXPECT_EQ(j(run(engine, "formulas.defineName", R"({"name":"X","oldName":"Rate","oldScope":"Nope"})")),
            "invalid parameters for `formulas.defineName`: no such sheet");
  EXPECT_EQ(engine.books[engine.active].model, before);
  // Only the case changes: allowed, and the list keeps one entry.
  EXPECT_TRUE(run(engine, "formulas.defineName", R"({"name":"RATE","oldName":"Rate","refersTo":"=1"})").ok());
  EXPECT_EQ(model_of(engine).names->size(), 2U);
}

// The same name may exist once for the workbook and once for a sheet. Deleting has to hit the one
// in the given scope, and without a scope it hits the workbook's.
TEST(FormulasNames, DeleteByScope) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Rate","refersTo":"=1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Rate","refersTo":"=2","scope":"Sheet1"})").ok());
  EXPECT_EQ(j(run(engine, "formulas.deleteName", "{}")), "invalid parameters for `formulas.deleteName`: missing `name`");
  EXPECT_EQ(j(run(engine, "formulas.deleteName", R"({"name":"Rate","scope":"Nope"})")),
            "invalid parameters for `formulas.deleteName`: no such sheet");
  EXPECT_EQ(j(run(engine, "formulas.deleteName", R"({"name":"rate","scope":"Sheet1"})")), "null");
  ASSERT_EQ(model_of(engine).names->size(), 1U);
  // An entry without a scope belongs to the workbook, so the one that is left is the one defined
  // first.
  EXPECT_FALSE(model_of(engine).names->front().scope.has_value());
  EXPECT_EQ(j(run(engine, "formulas.deleteName", R"({"name":"Rate"})")), "null");
  // With both entries gone, a further delete is an error and not a silent success.
  EXPECT_EQ(j(run(engine, "formulas.deleteName", R"({"name":"Rate"})")),
            "invalid parameters for `formulas.deleteName`: no such name");
}

TEST(FormulasNames, ManagerListsValuesAndSkipsHidden) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    // Written straight into the model, with the last field marking the name as hidden. The manager
    // must leave it out.
    wb.names = std::vector<model::DefinedName>{{"Store", std::nullopt, "1", "", true}};
  });
  EXPECT_EQ(j(run(engine, "formulas.nameManager")), "[]");
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"Bad","refersTo":"=1/0","comment":"c"})").ok());
  // An error value is listed as an object with an `error` key, which keeps it apart from a text
  // that looks the same.
  EXPECT_EQ(j(run(engine, "formulas.nameManager")),
            R"([{"comment":"c","name":"Bad","refersTo":"=1/0","scope":"Workbook","value":{"error":"#DIV/0!"}}])");
}

TEST(FormulasFunctions, ListFiltersAndInsertFunction) {
  // No workbook is open here: the function list does not depend on one.
  Engine engine;
  const Json all = run(engine, "formulas.functions").value();
  ASSERT_GT(all.size(), 100U);
  std::size_t fdist = 0;
  std::size_t fact = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i]["name"] == "F.DIST") fdist = i;
    if (all[i]["name"] == "FACT") fact = i;
  }
  // Pins the sort order. The dot sorts before the letter A, so F.DIST comes ahead of FACT.
  EXPECT_LT(fdist, fact);
  // An empty category is a real filter that matches nothing, while one that is not a text is
  // ignored and gives the full list. A known category matches in other cases too.
  EXPECT_EQ(j(run(engine, "formulas.functions", R"({"category":""})")), "[]");
  EXPECT_EQ(run(engine, "formulas.functions", R"({"category":5})").value().size(), all.size());
  const Json logical = run(engine, "formulas.functions", R"({"category":"LOGICAL"})").value();
  EXPECT_TRUE(std::any_of(logical.begin(), logical.end(), [](const Json& r) { return r["name"] == "LET"; }));

  Engine open = engine_with_blank_book();
  // The name is put in capitals and handed over as the start of an edit. No cell is written yet,
  // so no undo step appears.
  EXPECT_EQ(j(run(open, "formulas.insertFunction", R"({"name":"vlookup"})")), "null");
  ASSERT_EQ(open.ui_effects.size(), 1U);
  EXPECT_EQ(open.ui_effects[0].edit_text, std::optional<std::string>("=VLOOKUP("));
  EXPECT_EQ(open.books[open.active].undo.size(), 0U);
  // A name that is not a text counts as missing, and the command asks for the dialog in place of
  // starting an edit.
  EXPECT_EQ(j(run(open, "formulas.insertFunction", R"({"name":1})")), "null");
  EXPECT_EQ(open.ui_effects.back().name, "insertFunction");
}

// Steps are the formula tree read parent first, left to right, and then turned round. Operands
// thus come before what uses them, the right one ahead of the left.
TEST(FormulasEvaluation, StepsInReversedPreOrder) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "10"}, {"C1", "=1/0"}, {"D1", "5"}}).ok());
  auto expressions = [&](std::string_view params) {
    std::vector<std::string> out;
    const CommandResult r = run(engine, "formulas.evaluateFormula", params);
    // A failed command gives a list with just its message, so a failure shows as a readable
    // mismatch in the comparisons below.
    if (!r.ok()) return std::vector<std::string>{r.error().text()};
    for (const Json& step : r.value()["steps"]) out.push_back(step["expression"].get<std::string>());
    return out;
  };
  // The tree read parent first is the sum, the product, SUM, A1:A3, B1; turned round it gives this
  // list. The literal 2 makes no step.
  EXPECT_EQ(expressions(R"({"formula":"=SUM(A1:A3)*2+B1"})"),
            (std::vector<std::string>{"B1", "A1:A3", "SUM(A1:A3)", "SUM(A1:A3)*2", "SUM(A1:A3)*2+B1"}));
  // Neither the parentheses nor the minus sign makes a step of its own, so C1 is followed directly
  // by B1.
  EXPECT_EQ(expressions(R"({"formula":"=(A1+B1)*-C1"})"),
            (std::vector<std::string>{"C1", "B1", "A1", "A1+B1", "(A1+B1)*-C1"}));
  const Json once = run(engine, "formulas.evaluateFormula", R"({"formula":"==1+2"})").value();
  EXPECT_EQ(once.dump(), R"({"formula":"=1+2","result":3.0,"steps":[{"expression":"1+2","value":3.0}]})");
  EXPECT_EQ(j(run(engine, "formulas.evaluateFormula", R"({"cell":"D1"})")), "The cell has no formula.");
  EXPECT_EQ(run(engine, "formulas.evaluateFormula", R"({"cell":"C1"})").value()["result"].dump(), R"({"error":"#DIV/0!"})");
  std::string many = "=A1";
  // The formula ends up with 151 references and 150 additions, 301 possible steps, well above the
  // limit of 200. The limit cuts the list only: the result is still 151 times A1, which is 1.
  for (int i = 0; i < 150; ++i) many += "+A1";
  const Json capped = run(engine, "formulas.evaluateFormula", Json{{"formula", many}}.dump()).value();
  EXPECT_EQ(capped["steps"].size(), 200U);
  EXPECT_EQ(capped["result"], 151.0);

  EXPECT_EQ(j(run(engine, "formulas.evaluate", R"x({"formula":"=SUM(A1:A3)"})x")), "6.0");
  // A formula that can't be parsed is no command error here but evaluates to #NAME?. A missing
  // parameter does fail the command.
  EXPECT_EQ(j(run(engine, "formulas.evaluate", R"({"formula":"=SUM("})")), R"({"error":"#NAME?"})");
  EXPECT_EQ(j(run(engine, "formulas.evaluate", "{}")), "invalid parameters for `formulas.evaluate`: missing `formula`");
}

// One engine serves the whole table, so a row that is ignored shows the value left by the row
// before it.
TEST(FormulasCalculation, OptionsClampAndIgnore) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(j(run(engine, "formulas.calculationOptions")),
            R"({"iterative":false,"maxChange":0.001,"maxIterations":100,"mode":"Automatic"})");
  struct Case {
    std::string params;
    std::uint32_t iterations;
  };
  // Whole numbers are brought into the range 1 to 32767: 0 becomes 1 and 40000 becomes 32767. The
  // fraction, the negative number and the text are ignored, so 32767 stays until the valid 50
  // arrives.
  for (const Case& c : std::vector<Case>{{R"({"maxIterations":0})", 1},
                                         {R"({"maxIterations":40000})", 32767},
                                         {R"({"maxIterations":10.5})", 32767},
                                         {R"({"maxIterations":-5})", 32767},
                                         {R"({"maxIterations":"50"})", 32767},
                                         {R"({"maxIterations":50})", 50}}) {
    ASSERT_TRUE(run(engine, "formulas.calculationOptions", c.params).ok());
    EXPECT_EQ(model_of(engine).calc.max_iterations, c.iterations) << c.params;
  }
  // `Manual` with a capital is not recognised and 1 is not a boolean, so mode and iterative stay.
  // The sign of maxChange is dropped, which gives 0.01, and the 50 iterations carry over from the
  // loop.
  EXPECT_EQ(j(run(engine, "formulas.calculationOptions", R"({"mode":"Manual","maxChange":-0.01,"iterative":1})")),
            R"({"iterative":false,"maxChange":0.01,"maxIterations":50,"mode":"Automatic"})");
}

TEST(FormulasCalculation, ManualWaitsForCalculateNow) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "=A1*2"}}).ok());
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  // A formula on the second sheet depends on the first, to show later that the calculation goes
  // beyond the active sheet.
  ASSERT_TRUE(type_cells(engine, {{"A1", "=Sheet1!B1"}}, 1).ok());
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet":"Sheet1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.calculationOptions", R"({"mode":"manual"})").ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}}).ok());
  // A1 is already 5, but B1 keeps 1 * 2 = 2 until a calculation is asked for.
  EXPECT_EQ(number_of(engine, "B1"), 2.0);
  const std::size_t steps = engine.books[engine.active].undo.size();
  const CommandResult done = run(engine, "formulas.calculateSheet");
  ASSERT_TRUE(done.ok());
  EXPECT_GE(done.value()["cells"].get<std::uint64_t>(), 1U);
  EXPECT_EQ(number_of(engine, "B1"), 10.0);
  EXPECT_EQ(number_of(engine, "A1", 1), 10.0);  // the other sheet too
  EXPECT_EQ(model_of(engine).calc.mode, model::CalcMode::Manual);
  // A calculation is recorded in the action log but makes no undo step, and the mode stays manual
  // afterwards.
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps);
  EXPECT_EQ(engine.action_log.back().command, "formulas.calculateSheet");
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing

namespace quorvel::engine::testing {
namespace formulas_commands_test {

// Spaces around the label are trimmed and characters that a name can't hold become underscores. A
// label that starts with a digit or reads as a cell, such as Q1, gets an underscore in front. What
// is blank or ends up too long gives no name.
TEST(FormulasCreateFromSelection, LabelsBecomeNames) {
  struct Case {
    std::string label;
    std::optional<std::string> name;
  };
  // The last two rows sit on either side of the limit: 255 letters fit as they are, but the label
  // starting with 1 has 255 characters already and the added underscore would make 256.
  for (const Case& c : std::vector<Case>{{"Region", "Region"},
                                         {"Sales 2024", "Sales_2024"},
                                         {"Q1", "_Q1"},
                                         {"2024", "_2024"},
                                         {"0.5", "_0.5"},
                                         {"#N/A", "_N_A"},
                                         {"  Total ", "Total"},
                                         {"   ", std::nullopt},
                                         {"a-b/c", "a_b_c"},
                                         {std::string(255, 'x'), std::string(255, 'x')},
                                         {"1" + std::string(254, 'x'), std::nullopt}}) {
    EXPECT_EQ(label_to_defined_name(c.label), c.name) << c.label;
  }
}

TEST(FormulasCreateFromSelection, TopRowAndBothEdges) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Sales 2024"}, {"C1", "Q1"}, {"A2", "1"}}).ok());
  // By default the top row holds the labels, and a name covers the cells below its label: rows 2
  // to 4 for A1:C4.
  EXPECT_EQ(j(run(engine, "formulas.createFromSelection", R"({"range":"A1:C4"})")), R"({"created":3,"skipped":[]})");
  const auto& names = model_of(engine).names.get();
  ASSERT_EQ(names.size(), 3U);
  EXPECT_EQ(names[0].name + " " + names[0].formula, "Region Sheet1!$A$2:$A$4");
  EXPECT_EQ(names[2].name + " " + names[2].formula, "_Q1 Sheet1!$C$2:$C$4");
  // Existing names are skipped, and listed by the name made from the label, not by the label
  // itself. With `replace` they are defined anew and move to the end of the list.
  EXPECT_EQ(j(run(engine, "formulas.createFromSelection", R"({"range":"A1:C4"})")),
            R"({"created":0,"skipped":["Region","Sales_2024","_Q1"]})");
  EXPECT_EQ(j(run(engine, "formulas.createFromSelection", R"({"range":"A1:B4","replace":true})")),
            R"({"created":2,"skipped":[]})");
  EXPECT_EQ(model_of(engine).names->back().name, "Sales_2024");
  // With a single row there are no cells below the labels, so nothing is created and nothing
  // counts as skipped.
  EXPECT_EQ(j(run(engine, "formulas.createFromSelection", R"({"range":"A1:C1"})")), R"({"created":0,"skipped":[]})");
  EXPECT_EQ(j(run(engine, "formulas.createFromSelection", R"({"range":"x"})")),
            "invalid parameters for `range`: not a range: `x`");

  Engine grid = engine_with_blank_book();
  ASSERT_TRUE(type_cells(grid, {{"B2", "Corner"}, {"C2", "Jan"}, {"B3", "North"}, {"B4", "Total"}, {"B5", "Total"}}).ok());
  // With `left` added, labels are read from the top row and the left column. The corner B2 belongs
  // to both and names nothing, and the named cells start at C3.
  EXPECT_EQ(j(run(grid, "formulas.createFromSelection", R"({"range":"B2:E6","left":true})")),
            R"({"created":4,"skipped":[]})");
  const auto& made = model_of(grid).names.get();
  // The count of 4 is of labels handled: Jan, North and Total twice. A repeat within one run
  // replaces its forerunner even without `replace`, so Total ends up as row 5.
  ASSERT_EQ(made.size(), 3U);  // the second Total replaced the first
  EXPECT_EQ(made[0].name + " " + made[0].formula, "Jan Sheet1!$C$3:$C$6");
  EXPECT_EQ(made[1].name + " " + made[1].formula, "North Sheet1!$C$3:$E$3");
  EXPECT_EQ(made[2].name + " " + made[2].formula, "Total Sheet1!$C$5:$E$5");
}

// With one target cell, the command looks for numbers directly above it and, failing that, to its
// left.
TEST(FormulasAutoSum, SingleCellRuns) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> cells;
    std::string target;
    std::string params;
    std::string expected;
  };
  // Going up, the lone blank B3 is crossed in the first row, while the two blanks B2 and B3 end
  // the run in the second. Text ends it too. Going left, a single blank is enough to stop, so only
  // C5 is summed. When both directions have numbers, the column wins, as with C4. A `function`
  // that is not a text falls back to SUM, but a text must be a plain function name.
  const std::vector<Case> cases = {
      {{{"B1", "1"}, {"B2", "2"}, {"B4", "4"}}, "B5", "{}", R"x({"formula":"=SUM(B1:B4)"})x"},
      {{{"B1", "1"}, {"B4", "4"}}, "B5", "{}", R"x({"formula":"=SUM(B4)"})x"},
      {{{"B1", "Total"}, {"B2", "2"}, {"B3", "3"}, {"B4", "4"}}, "B5", "{}", R"x({"formula":"=SUM(B2:B4)"})x"},
      {{{"A5", "1"}, {"B5", "2"}}, "C5", "{}", R"x({"formula":"=SUM(A5:B5)"})x"},
      {{{"A5", "1"}, {"C5", "3"}}, "D5", "{}", R"x({"formula":"=SUM(C5)"})x"},
      {{{"A5", "1"}, {"B5", "2"}, {"C4", "9"}}, "C5", "{}", R"x({"formula":"=SUM(C4)"})x"},
      {{{"B1", "1"}}, "B2", R"({"function":"average"})", R"x({"formula":"=AVERAGE(B1)"})x"},
      {{{"B1", "1"}}, "B2", R"({"function":5})", R"x({"formula":"=SUM(B1)"})x"},
      {{{"B1", "1"}}, "B2", R"({"function":"SUM(A1)+X"})",
       "invalid parameters for `formulas.autoSum`: `function` is not a function name"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    select(engine, c.target, c.target);
    // Both counts are taken after the cells are typed, so the checks below measure the command
    // alone.
    const std::size_t steps = engine.books[engine.active].undo.size();
    const std::size_t log = engine.action_log.size();
    const CommandResult r = run(engine, "formulas.autoSum", c.params);
    EXPECT_EQ(j(r), c.expected) << c.params;
    // A refused case has no formula to look up, and reading the value of a failed result would be
    // wrong.
    if (!r.ok()) continue;
    EXPECT_EQ(formula_at(engine, c.target), r.value()["formula"].get<std::string>());
    EXPECT_EQ(engine.books[engine.active].undo.size(), steps + 1);
    EXPECT_EQ(engine.action_log.size(), log + 1);
  }
}

TEST(FormulasAutoSum, BeginEditWithoutARunOrWhenNotEntering) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B1", "1"}}).ok());
  // A3 has nothing above it and nothing to its left, since B1 lies in another row. The command
  // then starts an edit with an empty SUM for the user to fill.
  select(engine, "A3", "A3");
  EXPECT_EQ(j(run(engine, "formulas.autoSum")), "null");
  EXPECT_EQ(engine.ui_effects.back().edit_text, std::optional<std::string>("=SUM()"));
  select(engine, "B2", "B2");
  // With `enter` off the formula is returned and offered as an edit, and the cell stays empty.
  EXPECT_EQ(j(run(engine, "formulas.autoSum", R"({"enter":false})")), R"x({"formula":"=SUM(B1)"})x");
  EXPECT_EQ(engine.ui_effects.back().edit_text, std::optional<std::string>("=SUM(B1)"));
  EXPECT_EQ(formula_at(engine, "B2"), "");
}

TEST(FormulasAutoSum, TotalsRowUnderABlock) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"A3", "4"}}).ok());
  // The last row of the selection is blank, so the totals go into it. Columns D to Z hold no data
  // and get none. A4 adds 1 and 4.
  select(engine, "A1:Z4", "A1");
  EXPECT_EQ(j(run(engine, "formulas.autoSum")), "null");
  EXPECT_EQ(formula_at(engine, "A4"), "=SUM(A1:A3)");
  EXPECT_EQ(formula_at(engine, "C4"), "=SUM(C1:C3)");
  EXPECT_EQ(formula_at(engine, "D4"), "");
  EXPECT_EQ(number_of(engine, "A4"), 5.0);
  // Row 4 now holds the totals from the first run, so it counts as data and the new totals go one
  // row further down, to row 5.
  select(engine, "A1:C4", "A1");
  ASSERT_TRUE(run(engine, "formulas.autoSum").ok());
  EXPECT_EQ(formula_at(engine, "B5"), "=SUM(B1:B4)");

  Engine bottom = engine_with_blank_book();
  // The selection ends in a filled last row of the grid, so there is no row left for the totals.
  ASSERT_TRUE(type_cells(bottom, {{"A1048576", "1"}}).ok());
  EXPECT_EQ(j(run(bottom, "formulas.autoSum", R"({"range":"A1048575:A1048576"})")),
            "There's no room below the selection for the totals.");
  Engine blank = engine_with_blank_book();
  EXPECT_EQ(j(run(blank, "formulas.autoSum", R"({"range":"A1:B3"})")), "null");
  // A blank range has nothing to total, and the command ends without an undo step.
  EXPECT_EQ(blank.books[blank.active].undo.size(), 0U);
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing

namespace quorvel::engine::testing {
namespace formulas_commands_test {

TEST(FormulasCatalogue, SeventeenRowsSeventhModule) {
  const std::vector<CommandSpec> rows = formulas_commands();
  const std::vector<std::string> ids = {
      "formulas.autoSum", "formulas.insertFunction", "formulas.functions", "formulas.defineName",
      "formulas.deleteName", "formulas.nameManager", "formulas.createFromSelection", "formulas.tracePrecedents",
      "formulas.traceDependents", "formulas.removeArrows", "formulas.showFormulas", "formulas.errorChecking",
      "formulas.evaluateFormula", "formulas.evaluate", "formulas.calculateNow", "formulas.calculateSheet",
      "formulas.calculationOptions"};
  // One digit for a row, in the order of `ids`. In the two strings, removeArrows, calculateNow and
  // calculateSheet are the rows that change state and yet can't be undone. A new command needs a
  // digit at the same place in both.
  const std::string recorded = "11011010011000111";
  const std::string undoable = "11011010001000001";
  ASSERT_EQ(rows.size(), ids.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_EQ(rows[i].changes_state, recorded[i] == '1') << ids[i];
    EXPECT_EQ(rows[i].undoable, undoable[i] == '1') << ids[i];
    // These three rows, functions, deleteName and evaluate, have no menu entry; the others must
    // have one.
    EXPECT_EQ(rows[i].menu.empty(), i == 2 || i == 4 || i == 13) << ids[i];
  }
  const std::vector<std::pair<std::size_t, std::string_view>> shortcuts = {
      {0, "Cmd+Shift+T"}, {1, "Shift+F3"}, {5, "Cmd+F3"}, {6, "Cmd+Shift+F3"}, {10, "Ctrl+`"}, {14, "F9"}, {15, "Shift+F9"}};
  std::size_t with_shortcut = 0;
  // Counts the rows that have a shortcut, so one added to a row missing from the table is noticed
  // as well.
  for (const CommandSpec& row : rows) with_shortcut += row.shortcut.has_value();
  EXPECT_EQ(with_shortcut, shortcuts.size());
  for (const auto& [i, text] : shortcuts) EXPECT_EQ(rows[i].shortcut, std::optional<std::string_view>(text));
  EXPECT_EQ(rows[3].params,
            "{name, refersTo?: \"=Sheet1!$A$1:$A$10\" (default: the selection), scope?: \"Workbook\"|sheet name, "
            "comment?, oldName?, oldScope?} (oldName: edit that name (Name Manager \xE2\x80\xBA Edit); a new name also "
            "renames it in formulas)");

  const CommandRegistry& registry = command_registry();
  std::size_t before = 0;
  // The modules that come ahead of this one in the registry. Their row counts add up to the
  // position where the formulas rows must start, so both the order of the modules and the order
  // within this one are pinned.
  for (auto module : {file_commands, edit_commands, format_commands, sheet_commands, insert_commands, data_commands}) {
    before += module().size();
  }
  // Stops the test before the loop can index past the end of the registry. It also expects at
  // least one row after these.
  ASSERT_GT(registry.size(), before + rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(registry[before + i].id, ids[i]);
}

TEST(FormulasAuditing, TracesFromTheGraph) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(type_cells(engine, {{"D4", "=Sheet1!A1"}}, 1).ok());
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet":"Sheet1"})").ok());
  // B1 reads A1 twice, yet it must be listed once. C5 is typed before C1, which shows that the
  // answer follows cell order and not the order of entry.
  ASSERT_TRUE(type_cells(engine, {{"A1", "2"}, {"B1", "=A1*2+A1"}, {"C5", "=SUM(A1:A10)"}, {"C1", "=SUM(A1:A3)*B1"}}).ok());
  EXPECT_EQ(j(run(engine, "formulas.tracePrecedents", R"({"cell":"C1"})")),
            R"([{"range":"A1:A3","sheet":"Sheet1"},{"range":"B1","sheet":"Sheet1"}])");
  EXPECT_EQ(j(run(engine, "formulas.tracePrecedents", R"({"cell":"A1"})")), "[]");
  // Direct dependents are found by range as well as by single cell, and on other sheets too. The
  // active sheet's come first here, row by row.
  EXPECT_EQ(j(run(engine, "formulas.traceDependents", R"({"cell":"A1"})")),
            R"([{"cell":"B1","sheet":"Sheet1"},{"cell":"C1","sheet":"Sheet1"},{"cell":"C5","sheet":"Sheet1"},)"
            R"({"cell":"D4","sheet":"Sheet2"}])");
  // A traced cell is given without a sheet prefix.
  EXPECT_FALSE(run(engine, "formulas.traceDependents", R"({"cell":"Sheet2!A1"})").ok());
}

TEST(FormulasAuditing, ShowFormulasTogglesAndUndoes) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(j(run(engine, "formulas.showFormulas")), R"({"on":true})");
  EXPECT_EQ(j(run(engine, "formulas.showFormulas")), R"({"on":false})");
  // A value that is not a boolean counts as missing, so the command toggles: from off, `yes` gives
  // on. One undo takes back just this last toggle.
  EXPECT_EQ(j(run(engine, "formulas.showFormulas", R"({"on":"yes"})")), R"({"on":true})");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_FALSE(model_of(engine).sheets[0]->show_formulas);
}

TEST(FormulasAuditing, ErrorCheckingInCellOrderAndCircular) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(j(run(engine, "formulas.errorChecking")), R"({"circular":[],"errors":[]})");
  ASSERT_TRUE(run(engine, "sheet.rename", R"({"name":"My Sheet"})").ok());
  // A2 is a typed error value and not a formula, so its entry has a null formula. C4 refers to
  // itself.
  ASSERT_TRUE(type_cells(engine, {{"B7", "=1/0"}, {"A2", "#N/A"}, {"C4", "=C4+1"}}).ok());
  const Json r = run(engine, "formulas.errorChecking").value();
  // Leaves open whether the circular C4 is listed as an error too; the checks look at the first
  // and the last entry. Order is by row, so A2 comes first and B7 last, though B7 was typed first.
  ASSERT_GE(r["errors"].size(), 2U);
  EXPECT_EQ(r["errors"][0].dump(), R"({"cell":"A2","error":"#N/A","formula":null,"sheet":"My Sheet"})");
  EXPECT_EQ(r["errors"].back().dump(), R"({"cell":"B7","error":"#DIV/0!","formula":"=1/0","sheet":"My Sheet"})");
  EXPECT_EQ(r["circular"].dump(), R"(["My Sheet!C4"])");

  Engine many = engine_with_blank_book();
  // Writes the cells straight into the model, which spares 12,000 typed entries. The list of
  // errors stops at 10,000.
  prepare(many, [](model::Workbook& wb) {
    model::Sheet* sheet = model::sheet_mut(wb, 0);
    for (std::uint32_t row = 0; row < 12'000; ++row) {
      model::Cell c;
      c.value = core::Value::error(core::ErrorKind::NA);
      model::set_cell(*sheet, row, 0, c);
    }
  });
  EXPECT_EQ(run(many, "formulas.errorChecking").value()["errors"].size(), 10'000U);
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing

#include "engine/cmd/review/handlers.hpp"
#include "model/password_hash.hpp"

namespace quorvel::engine::testing {
namespace formulas_commands_test {

// Looks the sheet up again at each call, so a check made after a command reads the current version
// of the workbook.
const model::Sheet& first_sheet(const Engine& engine) { return *model_of(engine).sheets[0]; }

TEST(ReviewProtection, ProtectSheetFlagsAndPassword) {
  Engine engine = engine_with_blank_book();
  // A flag counts only as a real boolean. The text `true` and the number 1 are ignored, which
  // leaves formatCells as the one difference from the defaults.
  EXPECT_EQ(j(run(engine, "review.protectSheet", R"({"formatCells":true,"sort":"true","deleteRows":1})")), "null");
  ASSERT_TRUE(first_sheet(engine).protection.has_value());
  model::SheetProtection expected;
  expected.format_cells = true;
  EXPECT_EQ(*first_sheet(engine).protection, expected);
  // Protected without a password: protected again, every flag replaced.
  ASSERT_TRUE(run(engine, "review.protectSheet", R"({"password":" "})").ok());
  // The second call did not mention formatCells, so it is off again: flags are not carried over
  // from the earlier protection. A single space is accepted as a password.
  EXPECT_FALSE(first_sheet(engine).protection->format_cells);
  ASSERT_TRUE(first_sheet(engine).protection->password.has_value());
  const auto before = engine.books[engine.active].model;
  EXPECT_EQ(j(run(engine, "review.protectSheet", "{}")),
            "The sheet is protected with a password. Unprotect it first (Review \xE2\x80\xBA Unprotect Sheet).");
  // Leaving the password out is treated like a wrong one.
  EXPECT_EQ(j(run(engine, "review.unprotectSheet", "{}")), "The password you supplied is not correct.");
  EXPECT_EQ(engine.books[engine.active].model, before);
  EXPECT_EQ(j(run(engine, "review.unprotectSheet", R"({"password":" "})")), "null");
  EXPECT_FALSE(first_sheet(engine).protection.has_value());
  EXPECT_EQ(j(run(engine, "review.unprotectSheet", "{}")), "null");  // not protected: still fine
  // The password never reaches the action log.
  for (const CommandRequest& r : engine.action_log) EXPECT_FALSE(r.params.contains("password")) << r.command;
}

// Protecting or unprotecting, on every road (the commands, a script's step), is no undo step, and the
// steps before it go: Ctrl+Z right after Protect Sheet with a password leaves the sheet protected,
// and after Unprotect leaves it open. Edits after it are undone as usual.
TEST(ReviewProtection, ProtectionIsNoUndoStepOnAnyRoad) {
  // One way of changing the protection, with the state expected after it and after an attempted
  // undo.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // commands run first
    std::string command;
    std::string params;
    bool sheet_protected;      // after the command and an undo
    bool structure_protected;  // the same
  };
  // A saved script that first edits a cell and then protects the sheet. Running it must leave no
  // undo step for the edit either.
  const std::string script_step =
      R"({"name":"lock","commands":[{"command":"cell.set","params":{"cell":"B1","input":"2"}},)"
      R"({"command":"review.protectSheet","params":{"password":"pw"}}]})";
  const Case cases[] = {
      {"protect sheet", {}, "review.protectSheet", R"({"password":"pw"})", true, false},
      {"protect sheet, no password", {}, "review.protectSheet", "{}", true, false},
      {"unprotect sheet", {{"review.protectSheet", R"({"password":"pw"})"}}, "review.unprotectSheet",
       R"({"password":"pw"})", false, false},
      {"protect workbook", {}, "review.protectWorkbook", R"({"on":true,"password":"wb"})", false, true},
      {"unprotect workbook", {{"review.protectWorkbook", R"({"on":true,"password":"wb"})"}}, "review.protectWorkbook",
       R"({"on":false,"password":"wb"})", false, false},
      {"a script's step", {{"automate.newScript", script_step}}, "automate.runScript", R"({"name":"lock"})", true, false},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "cell.set", R"({"cell":"A1","input":"1"})").ok()) << c.name;
    ASSERT_TRUE(run(engine, "selection.set", R"({"cell":"A2"})").ok()) << c.name;
    ASSERT_TRUE(run(engine, "home.lockCell").ok()) << c.name;  // A2 stays open to edits on a protected sheet
    // These run ahead of the edit below, so a protection set up here can't be what empties the
    // history that is checked later.
    for (const auto& [id, params] : c.before) ASSERT_TRUE(run(engine, id, params).ok()) << c.name << ": " << id;
    ASSERT_TRUE(run(engine, "cell.set", R"({"cell":"A2","input":"2"})").ok()) << c.name;
    ASSERT_TRUE(run(engine, "edit.undo").ok()) << c.name;  // a redo step to lose as well
    // The version has to rise when the history is emptied, so that the change can be noticed by
    // its number.
    const std::uint64_t version = engine.books[engine.active].history_version;
    ASSERT_TRUE(run(engine, c.command, c.params).ok()) << c.name;
    EXPECT_TRUE(engine.books[engine.active].undo.empty()) << c.name;
    EXPECT_TRUE(engine.books[engine.active].redo.empty()) << c.name;
    EXPECT_GT(engine.books[engine.active].history_version, version) << c.name;
    EXPECT_EQ(j(run(engine, "history.list")), R"({"redo":[],"undo":[]})") << c.name;
    // This undo is refused, so the checks that follow see the state right after the command. A1
    // keeping its 1 shows that dropping the steps did not take the edits back.
    EXPECT_EQ(j(run(engine, "edit.undo")), "command `edit.undo` is not available right now: nothing to undo") << c.name;
    EXPECT_EQ(first_sheet(engine).protection.has_value(), c.sheet_protected) << c.name;
    EXPECT_EQ(model_of(engine).protected_structure, c.structure_protected) << c.name;
    EXPECT_EQ(number_of(engine, "A1"), 1.0) << c.name;
  }
  // After the protection, an edit is a step of its own again, undone without touching the protection.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "review.protectWorkbook", R"({"on":true,"password":"wb"})").ok());
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell":"A1","input":"5"})").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(value_of(engine, "A1").is_empty());
  EXPECT_TRUE(model_of(engine).protected_structure);
  // A protection command that changes nothing leaves the history as it was.
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell":"A1","input":"6"})").ok());
  // The structure is protected already, so this call changes nothing, needs no password and leaves
  // the one step of the edit in place.
  ASSERT_TRUE(run(engine, "review.protectWorkbook", R"({"on":true})").ok());
  EXPECT_EQ(engine.books[engine.active].undo.size(), 1U);
}

// A salt is drawn anew for each protection, so equal passwords don't give equal stored hashes.
TEST(ReviewProtection, TwoSheetsWithOnePasswordHaveTwoSalts) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(run(engine, "review.protectSheet", R"({"sheet":0,"password":"pw"})").ok());
  ASSERT_TRUE(run(engine, "review.protectSheet", R"({"sheet":1,"password":"pw"})").ok());
  const auto& a = *model_of(engine).sheets[0]->protection->password->iterated();
  const auto& b = *model_of(engine).sheets[1]->protection->password->iterated();
  EXPECT_NE(a.salt, b.salt);
  // Pins the form in which new passwords are stored; other forms are read but come from elsewhere,
  // as the next test shows.
  EXPECT_EQ(a.algorithm, "SHA-512");
  EXPECT_EQ(a.spin_count, 100000U);
}

// Workbooks may carry passwords in other forms than the one written now. Unprotecting must accept
// the right password and refuse a wrong one for the three forms here.
TEST(ReviewProtection, StoredVerifiersOfOtherForms) {
  struct Case {
    model::SheetProtection protection;
    std::string password;
  };
  model::SheetProtection legacy;
  legacy.password = model::PasswordHash{model::PasswordHash::Legacy{model::legacy_password_hash("secret")}};
  model::SheetProtection sha256;
  // The same salt goes into the hash and, encoded, into the stored record; with two different
  // salts the password would not match.
  const model::Bytes salt = model::random_salt();
  sha256.password = model::PasswordHash{model::PasswordHash::Iterated{
      "SHA-256", model::base64_encode(model::iterated_hash(model::DigestAlgorithm::Sha256, "secret", salt, 1000)),
      model::base64_encode(salt), 1000}};
  model::SheetProtection older;
  // This form sits in the separate field `password_hash`, while the other two use `password`.
  older.password_hash = older_password_hash("secret");
  for (const Case& c : std::vector<Case>{{legacy, "secret"}, {sha256, "secret"}, {older, "secret"}}) {
    Engine engine = engine_with_blank_book();
    prepare(engine, [&](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = c.protection; });
    // The wrong password comes first, which also shows that a failed attempt leaves the sheet
    // protected for the right one.
    EXPECT_EQ(j(run(engine, "review.unprotectSheet", R"({"password":"wrong"})")),
              "The password you supplied is not correct.");
    EXPECT_EQ(j(run(engine, "review.unprotectSheet", Json{{"password", c.password}}.dump())), "null");
  }
}

TEST(ReviewProtection, WorkbookStructure) {
  Engine engine = engine_with_blank_book();
  // Without `on` the command toggles, and without a password set it can be switched off freely.
  EXPECT_EQ(j(run(engine, "review.protectWorkbook")), R"({"on":true})");
  EXPECT_EQ(j(run(engine, "review.protectWorkbook")), R"({"on":false})");
  ASSERT_TRUE(run(engine, "review.protectWorkbook", R"({"on":true,"password":"pw"})").ok());
  const std::size_t steps = engine.books[engine.active].undo.size();
  // Asking for the state that is already in force succeeds without the password and adds no step.
  EXPECT_EQ(j(run(engine, "review.protectWorkbook", R"({"on":true})")), R"({"on":true})");
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps);
  // Without `on` this is a toggle to off, and that needs the right password.
  EXPECT_EQ(j(run(engine, "review.protectWorkbook", R"({"password":"no"})")), "The password you supplied is not correct.");
  EXPECT_EQ(j(run(engine, "review.protectWorkbook", R"({"on":false,"password":"pw"})")), R"({"on":false})");
  // Switching the protection off also removes the stored password, so the next protection starts
  // without one.
  EXPECT_FALSE(model_of(engine).structure_password.has_value());
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing

namespace quorvel::engine::testing {
namespace formulas_commands_test {

TEST(ReviewEditRanges, AddModifyDeleteAndUnlock) {
  Engine engine = engine_with_blank_book();
  const std::size_t log = engine.action_log.size();
  // A range added without a title gets the first free number. The third add can't be given range3,
  // which is taken whatever its case, and becomes Range2. Spaces around a given title are trimmed.
  ASSERT_TRUE(run(engine, "review.allowEditRanges", R"({"action":"add","range":"A1:B2"})").ok());
  ASSERT_TRUE(run(engine, "review.allowEditRanges", R"({"action":"add","title":" range3 ","range":"C1"})").ok());
  // A range without a password is listed as unlocked from the start, and one with a password as
  // locked until it is unlocked.
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"add","range":"D1,E1:E3","password":"pw"})")),
            R"([{"password":false,"range":"A1:B2","title":"Range1","unlocked":true},)"
            R"({"password":false,"range":"C1","title":"range3","unlocked":true},)"
            R"({"password":true,"range":"D1,E1:E3","title":"Range2","unlocked":false}])");
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"add","title":"RANGE1"})")),
            "invalid parameters for `review.allowEditRanges`: a range titled `RANGE1` already exists");
  // Action words are matched by case, unlike titles.
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"Add"})")),
            "invalid parameters for `review.allowEditRanges`: unknown action `Add`");
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"delete"})")),
            "invalid parameters for `review.allowEditRanges`: missing `title`");
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"unlock","title":"Range2","password":"no"})")),
            "The password you supplied is not correct.");

  // Protected: the locked cells of a password range open once it is unlocked, and lock again when the
  // range gets another title.
  ASSERT_TRUE(run(engine, "review.protectSheet").ok());
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"delete","title":"Range1"})")),
            "Unprotect the sheet to change its edit ranges.");
  // A1 is a locked cell, but Range1 has no password and is open to edits on the protected sheet.
  // D1 lies in Range2, whose password has not been given yet.
  EXPECT_TRUE(type_cells(engine, {{"A1", "1"}}).ok());
  EXPECT_FALSE(type_cells(engine, {{"D1", "1"}}).ok());
  const std::size_t steps = engine.books[engine.active].undo.size();
  ASSERT_TRUE(run(engine, "review.allowEditRanges", R"({"action":"unlock","title":"range2","password":"pw"})").ok());
  // Unlocking is not an edit of the workbook, so the undo list stays as it was.
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps);
  EXPECT_TRUE(type_cells(engine, {{"D1", "1"}}).ok());
  ASSERT_TRUE(run(engine, "review.unprotectSheet").ok());
  // The title changes while the sheet is open. After protecting it again, typing in D1 fails: the
  // unlock given under the old title does not carry over.
  ASSERT_TRUE(run(engine, "review.allowEditRanges", R"({"action":"modify","title":"Range2","newTitle":"Kept"})").ok());
  ASSERT_TRUE(run(engine, "review.protectSheet").ok());
  EXPECT_FALSE(type_cells(engine, {{"D1", "2"}}).ok());

  ASSERT_TRUE(run(engine, "review.unprotectSheet").ok());
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"modify","title":"Kept","newTitle":"range3"})")),
            "invalid parameters for `review.allowEditRanges`: a range titled `range3` already exists");
  // An empty password removes the one that was set, so the range is listed as unlocked again, now
  // with the new address F1.
  ASSERT_TRUE(run(engine, "review.allowEditRanges", R"({"action":"modify","title":"Kept","password":"","range":"F1"})").ok());
  EXPECT_EQ(j(run(engine, "review.allowEditRanges", R"({"action":"delete","title":"range3"})")),
            R"([{"password":false,"range":"A1:B2","title":"Range1","unlocked":true},)"
            R"({"password":false,"range":"F1","title":"Kept","unlocked":true}])");
  // No run of it joins the action log, and no password reaches the log at all.
  for (std::size_t i = log; i < engine.action_log.size(); ++i) {
    EXPECT_NE(engine.action_log[i].command, "review.allowEditRanges");
    EXPECT_FALSE(engine.action_log[i].params.contains("password"));
  }
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // The undo takes back the delete of range3, so Range1, range3 and Kept are there again.
  EXPECT_EQ(model_of(engine).sheets[0]->edit_ranges.size(), 3U);
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing

namespace quorvel::engine::testing {
namespace formulas_commands_test {

TEST(ReviewReports, StatisticsAndAccessibility) {
  Engine engine = engine_with_blank_book();
  // On an empty sheet the end is null and not A1.
  EXPECT_EQ(j(run(engine, "review.workbookStatistics")),
            R"({"sheet":{"cellsWithData":0,"charts":0,"comments":0,"endOfSheet":null,"formulas":0,"name":"Sheet1",)"
            R"("tables":0},"workbook":{"cellsWithData":0,"charts":0,"names":0,"sheets":1,"tables":0}})");
  EXPECT_EQ(j(run(engine, "review.checkAccessibility")), R"([{"issue":"Default sheet name","sheet":"Sheet1"}])");
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet* sheet = model::sheet_mut(wb, 0);
    sheet->name = "Sheets";
    model::Cell styled;
    styled.style = 1;
    // Row 19, column 3 counted from zero is D20. The cell has a style but no value, which
    // separates the counts below.
    model::set_cell(*sheet, 19, 3, styled);
    model::Cell value;
    value.value = core::Value::number(1);
    model::set_cell(*sheet, 0, 0, value);
    sheet->merges = {core::RangeRef{{5, 5}, {6, 6}}};
    model::Image with_space;
    // The first picture has a single space as its alternative text and the second has none at all.
    with_space.id = 1;
    with_space.alt = " ";
    model::Image bare;
    bare.id = 2;
    sheet->images = {with_space, bare};
  });
  ASSERT_TRUE(run(engine, "formulas.defineName", R"({"name":"x","refersTo":"=1"})").ok());
  const Json stats = run(engine, "review.workbookStatistics").value();
  // A cell with nothing but a style still moves the end of the sheet.
  EXPECT_EQ(stats["sheet"]["endOfSheet"], "D20");
  EXPECT_EQ(stats["sheet"]["cellsWithData"], 1);
  // The sheet's count takes in the cell with a value only, while the workbook's count includes the
  // styled cell too: 1 against 2.
  EXPECT_EQ(stats["workbook"]["cellsWithData"], 2);
  EXPECT_EQ(stats["workbook"]["names"], 1);
  // Picture 2 is named after its id. The space counts as alternative text, so picture 1 is not
  // reported. The name `Sheets` still counts as a default one, although it has letters where a
  // number would be.
  EXPECT_EQ(j(run(engine, "review.checkAccessibility")),
            R"([{"issue":"Missing alternative text","object":"Picture 2","sheet":"Sheets"},)"
            R"({"count":1,"issue":"Merged cells","sheet":"Sheets"},{"issue":"Default sheet name","sheet":"Sheets"}])");
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing

namespace quorvel::engine::testing {
namespace formulas_commands_test {

TEST(ReviewComments, StepWrapsAndSkipsHiddenSheetsAndNotes) {
  Engine engine = engine_with_blank_book();
  // Without comments the command is refused as not available, not answered with an empty result.
  EXPECT_EQ(j(run(engine, "review.nextComment")), "command `review.nextComment` is not available right now: there are no comments in this workbook");
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet":0})").ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Comment thread;
    thread.threaded = true;
    model::Comment note;
    note.visible = true;
    // The thread is at B2, inside a merged range, and the note at F1. F1 comes earlier in row
    // order, so stepping onto notes would show in the first result.
    model::sheet_mut(wb, 0)->comments = {{core::CellRef{1, 1}, thread}, {core::CellRef{0, 5}, note}};
    model::sheet_mut(wb, 0)->merges = {core::RangeRef{{1, 1}, {2, 2}}};
    model::sheet_mut(wb, 1)->comments = {{core::CellRef{3, 0}, thread}};
    model::sheet_mut(wb, 1)->visibility = model::SheetVisibility::Hidden;
    model::sheet_mut(wb, 2)->comments = {{core::CellRef{0, 0}, thread}};
  });
  EXPECT_EQ(j(run(engine, "review.nextComment")), R"({"cell":"B2","sheet":"Sheet1"})");
  // Landing on a merged cell selects the whole merge, B2:C3, while the reported cell stays B2.
  EXPECT_EQ(a1(engine.books[engine.active].selection.front()), "B2:C3");
  // Sheet2 has a comment but is hidden, so the step goes on to Sheet3 and makes it the active
  // sheet.
  EXPECT_EQ(j(run(engine, "review.nextComment")), R"({"cell":"A1","sheet":"Sheet3"})");
  EXPECT_EQ(model_of(engine).active_sheet, 2U);
  // Past the last comment the search starts over at the first, and the step back wraps the other
  // way.
  EXPECT_EQ(j(run(engine, "review.nextComment")), R"({"cell":"B2","sheet":"Sheet1"})");
  EXPECT_EQ(j(run(engine, "review.previousComment")), R"({"cell":"A1","sheet":"Sheet3"})");

  EXPECT_EQ(j(run(engine, "review.showAllNotes")), R"({"on":true})");
  // A value that is not a boolean counts as missing, so this toggles from on to off.
  EXPECT_EQ(j(run(engine, "review.showAllNotes", R"({"on":"x"})")), R"({"on":false})");
  EXPECT_EQ(j(run(engine, "review.showComments", R"({"on":true})")), R"({"on":true})");
  EXPECT_TRUE(engine.comments_pane_open);

  const std::size_t steps = engine.books[engine.active].undo.size();
  // Of the comments in the workbook, only F1 is still a note. Converting it makes it threaded and
  // clears its `visible` flag.
  EXPECT_EQ(j(run(engine, "review.convertToComments")), R"({"converted":1})");
  const model::Comment& converted = *model_of(engine).sheets[0]->comments.lookup(core::CellRef{0, 5});
  EXPECT_TRUE(converted.threaded);
  EXPECT_FALSE(converted.visible);
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps + 1);
  // With no notes left the command still succeeds, but reports 0 and adds no undo step.
  EXPECT_EQ(j(run(engine, "review.convertToComments")), R"({"converted":0})");
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps + 1);
}

}  // namespace formulas_commands_test
}  // namespace quorvel::engine::testing
