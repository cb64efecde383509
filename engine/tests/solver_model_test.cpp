// The Solver model: parameter parsing and its errors, the constraint grammar, the bounds derived from
// a model, and the model saved in the sheet's hidden names.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/solver/saved_model.hpp"
#include "engine/cmd/solver/solve_driver.hpp"
#include "engine/cmd/solver/solver_model.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::solver_model_test {

using namespace quorvel::engine::testing;
using namespace quorvel::engine::solver;

// Sheet1: B2:B4 and D1 constants, B5 and B10 formulas, C2:C4 constants; Sheet2 empty.
Engine model_book() {
  // B5, B6 and B10 are formulas, so they can serve as objective or constraint cells but not as
  // variables. Several tests rely on exactly which cells hold constants.
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"B2", "1"}, {"B3", "2"}, {"B4", "3"}, {"D1", "4"}, {"B5", "=B2+B3"}, {"B6", "=B4*2"},
                                  {"B10", "=SUM(B2:B4)+D1"}, {"C2", "1"}, {"C3", "1"}, {"C4", "1"}, {"C6", "5"}, {"E1", "7"}})
                  .ok());
  // Sheet2 lets references name a real sheet other than the objective's, which gets a different
  // message from a sheet that does not exist.
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  return engine;
}

// Success is returned as the text "ok", so a model that is wrongly accepted shows up as a readable
// mismatch against the expected message.
std::string parse_error(const Engine& engine, const std::string& params) {
  auto r = parse_solver_model(engine, Json::parse(params));
  return r.ok() ? std::string("ok") : r.error().text();
}

TEST(SolverModel, RefusesWhatIsNoModelWithTheMessageOfTheFirstFault) {
  const Engine engine = model_book();
  // Faults in the form of the parameters carry this prefix, while faults in the model itself, such
  // as an objective without a formula, are reported as plain sentences.
  const std::string ip = "invalid parameters for `data.solver`: ";
  struct Case {
    std::string params;
    std::string error;
  };
  // Twenty constraints are well within the limit of 1000, but at 60 cells each they cover 1200
  // cells, so the second limit is the one that applies.
  std::string twenty_of_sixty = R"({"objective": "B10", "variables": "B2:B4", "constraints": [)";
  for (int i = 0; i < 20; ++i) twenty_of_sixty += std::string(i ? "," : "") + "\"A1:A60 <= 1\"";
  twenty_of_sixty += "]}";
  // Every element is a bare 5, which is no valid constraint either. The expected message is about
  // the count, so the count must be checked before any element is parsed.
  std::string too_many = R"({"objective": "B10", "variables": "B2", "constraints": [)";
  for (int i = 0; i < 1001; ++i) too_many += std::string(i ? "," : "") + "5";
  too_many += "]}";
  // An empty "objective" is refused even though "setObjective" holds a valid cell: the first key
  // present decides and there is no fallback. A null "constraints" is likewise an error, while
  // leaving the key out is allowed. Keywords are quoted back in lower case, as `most` shows.
  const std::vector<Case> cases = {
      {R"({"objective": "C2", "variables": "B2"})", "The objective cell must contain a formula."},
      {R"({"objective": "Z99", "variables": "B2"})", "The objective cell must contain a formula."},
      {R"({"objective": "B10:B11", "variables": "B2"})", "The objective must be a single cell."},
      {R"({"variables": "B2"})", "The objective must be a single cell."},
      {R"({"objective": "", "setObjective": "B10", "variables": "B2"})", "The objective must be a single cell."},
      {R"({"objective": "B10", "variables": "B2", "goal": "Most"})", ip + "unknown goal `most` (max, min or value)"},
      {R"({"objective": "B10", "variables": "B2", "goal": "value"})", ip + "goal `value` needs a number in `value`"},
      {R"({"objective": "B10", "variables": "A:A"})", "Too many variable cells (at most 200)."},
      {R"({"objective": "B10", "variables": "Sheet2!B2"})", "The variable cells must be on the objective cell's sheet."},
      {R"({"objective": "B10", "variables": "B2,Sheet2!C2"})", "The variable cells must be a reference like B2:B4."},
      {R"({"objective": "B10", "variables": "B2:B5"})", "Variable cells must hold constants, not formulas."},
      {R"({"objective": "B10"})", "The variable cells must be a reference like B2:B4."},
      {R"({"objective": "B10", "variables": "B2", "constraints": null})", ip + "`constraints` must be an array"},
      {too_many, "Too many constraints (at most 1000)."},
      {twenty_of_sixty, "Too many constraints (at most 1000 cells)."},
      {R"({"objective": "B10", "variables": "B2", "constraints": ["B3 int"]})",
       "Integer and binary constraints must be on variable cells."},
      {R"({"objective": "B10", "variables": "B2", "method": "gradient"})",
       ip + "unknown method `gradient` (grg, simplex or evolutionary)"},
      {R"({"objective": "B10", "variables": "B2", "constraints": ["B5 < 3"]})", ip + "not a constraint: `B5 < 3`"},
      {R"({"objective": "B10", "variables": "B2", "constraints": [{"lhs": "B5", "op": "<", "rhs": 3}]})",
       ip + "unknown constraint relation `<`"},
      {R"({"objective": "B10", "variables": "B2", "constraints": [{"lhs": "B5", "op": "le", "rhs": true}]})",
       ip + "missing the constraint's right side"},
      {R"({"objective": "B10", "variables": "B2", "constraints": [5]})",
       ip + "a constraint is a string like \"B5 <= 10\" or {lhs, op, rhs}"},
      {R"({"objective": "B10", "variables": "B2", "constraints": ["B2:B4 >= C2:C3"]})",
       "The constraint's two sides must be the same size (or the right side one cell)."},
      {R"({"objective": "B10", "variables": "B2", "constraints": ["B5 <= C6*2"]})", ip + "not a reference: `C6*2`"},
      {R"({"objective": "B10", "variables": "B2", "constraints": ["Sheet2!B5 <= 1"]})",
       "Constraint cells must be on the objective cell's sheet."},
      {R"({"objective": "B10", "variables": "B2", "constraints": ["Nowhere!B5 <= 1"]})", ip + "no sheet named `Nowhere`"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(engine, c.params), c.error) << c.params;
  // An engine with no workbook is refused before the parameters matter.
  Engine none;
  EXPECT_EQ(parse_error(none, R"({"objective": "B10", "variables": "B2"})"), "no workbook open");
}

TEST(SolverModel, ReadsGoalsVariablesMethodsAndOptions) {
  const Engine engine = model_book();
  // A parse failure is recorded and a default model returned, so the remaining checks still run.
  const auto parse = [&](const std::string& params) {
    auto r = parse_solver_model(engine, Json::parse(params));
    EXPECT_TRUE(r.ok()) << params << " " << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : SolverModel{};
  };
  // The keys "set", "to" and "byChanging" are accepted as other spellings, and the goal is read
  // without regard to case or surrounding spaces.
  SolverModel m = parse(R"({"set": "B10", "to": " Maximize ", "byChanging": "B2:B4,B3,D1"})");
  EXPECT_EQ(m.goal, SolverGoal::Max);
  // B3 already belongs to B2:B4, so it is listed once, at its first position. A repeated cell
  // would otherwise become two variables for one value.
  EXPECT_EQ(m.variables, (std::vector<core::CellRef>{cell("B2"), cell("B3"), cell("B4"), cell("D1")}));
  // The text stays as it was typed, repeated cell included; only the cell list is cleaned up.
  EXPECT_EQ(m.variables_text, "B2:B4,B3,D1");
  EXPECT_EQ(m.method, SolverMethod::GrgNonlinear);
  EXPECT_TRUE(m.non_negative);
  // The target arrives as a string and is still read as the number 12.5. An objective qualified
  // with its own sheet is accepted as well.
  m = parse(R"({"objective": "Sheet1!B10", "goal": "VALUE OF", "value": "12.5", "variables": "B2", "method": "Simplex LP",
               "nonNegative": false})");
  EXPECT_EQ(m.goal, SolverGoal::Value);
  EXPECT_EQ(m.target, 12.5);
  EXPECT_EQ(m.method, SolverMethod::SimplexLp);
  EXPECT_FALSE(m.non_negative);
  EXPECT_EQ(parse(R"({"objective": "B10", "variables": "B2", "method": "simplex_lp"})").method, SolverMethod::SimplexLp);
  EXPECT_EQ(parse(R"({"objective": "B10", "variables": "B2", "method": "Evolutionary"})").method, SolverMethod::Evolutionary);

  struct Option {
    std::string params;
    std::uint64_t population;
    double mutation;
    std::uint64_t seed;
  };
  // Numbers outside a range are clamped, not refused: 5 becomes 10, 5000 becomes 1000, a mutation
  // rate of 2 becomes 1, and a seed of 1e12 stops at 2^32 - 1. Fractions are cut off, so 99.9
  // gives 99. "50%" reads as 0.5 and is raised to 10, whereas "x" and true are not numbers and
  // leave the defaults of 100, 0.075 and 0.
  const std::vector<Option> options = {
      {R"({"populationSize": 5})", 10, 0.075, 0},      {R"({"populationSize": 5000})", 1000, 0.075, 0},
      {R"({"populationSize": 99.9})", 99, 0.075, 0},   {R"({"populationSize": "50%"})", 10, 0.075, 0},
      {R"({"mutationRate": 2})", 100, 1, 0},           {R"({"randomSeed": -3})", 100, 0.075, 0},
      {R"({"randomSeed": "7"})", 100, 0.075, 7},       {R"({"randomSeed": 1e12})", 100, 0.075, 4294967295},
      {R"({"mutationRate": "x"})", 100, 0.075, 0},     {R"({"populationSize": true})", 100, 0.075, 0},
  };
  for (const Option& o : options) {
    const EvolutionaryOptions e = parse_evolutionary_options(Json::parse(o.params), false);
    EXPECT_EQ(e.population_size, o.population) << o.params;
    EXPECT_EQ(e.mutation_rate, o.mutation) << o.params;
    EXPECT_EQ(e.random_seed, o.seed) << o.params;
  }
}

TEST(SolverModel, SplitsConstraintTextsAndObjects) {
  const Engine engine = model_book();
  // Constraints are parsed against the sheet list and a sheet index; the 0 passed below makes
  // Sheet1 the sheet of the objective.
  const model::SheetList& sheets = model_of(engine).sheets;
  struct Case {
    std::string element;
    ConstraintRelation relation;
    std::string lhs_text;
    std::string rhs_text;
    ConstraintRhs::Kind kind;
    std::size_t lhs_cells;
  };
  using K = ConstraintRhs::Kind;
  // The relation is found without relying on spaces, as "B3bin" shows, and an equals sign left in
  // front of the right side is dropped, so "= =10" compares with 10. A single cell on the right
  // may face a whole range. For int and bin the right side is discarded, whatever an object
  // supplies.
  const std::vector<Case> cases = {
      {R"("B5 = =10")", ConstraintRelation::Eq, "B5", "10", K::Number, 1},
      {R"("B5 >= 10")", ConstraintRelation::Ge, "B5", "10", K::Number, 1},
      {R"("B5 == 3")", ConstraintRelation::Eq, "B5", "3", K::Number, 1},
      {R"("B5 = 3")", ConstraintRelation::Eq, "B5", "3", K::Number, 1},
      {R"("B5 => 7.5%")", ConstraintRelation::Ge, "B5", "7.5%", K::Number, 1},
      {R"("B5 ≤ 2")", ConstraintRelation::Le, "B5", "2", K::Number, 1},
      {R"("B2:B4 >= C2:C4")", ConstraintRelation::Ge, "B2:B4", "C2:C4", K::Cells, 3},
      {R"("B2:B4 <= C1")", ConstraintRelation::Le, "B2:B4", "C1", K::Cells, 3},
      {R"(" B2 int ")", ConstraintRelation::Int, "B2", "", K::None, 1},
      {R"("B2:B4 integer")", ConstraintRelation::Int, "B2:B4", "", K::None, 3},
      {R"("B3bin")", ConstraintRelation::Bin, "B3", "", K::None, 1},
      {R"({"lhs": "B6", "op": "le", "rhs": 3})", ConstraintRelation::Le, "B6", "3", K::Number, 1},
      {R"({"lhs": "B6", "op": "=", "rhs": 0.5})", ConstraintRelation::Eq, "B6", "0.5", K::Number, 1},
      {R"({"cell": "B6", "relation": "eq", "value": "C6"})", ConstraintRelation::Eq, "B6", "C6", K::Cells, 1},
      {R"({"range": "B2", "op": "bin", "rhs": "whatever"})", ConstraintRelation::Bin, "B2", "", K::None, 1},
  };
  for (const Case& c : cases) {
    auto r = parse_constraint(sheets, 0, Json::parse(c.element), false);
    // This has to be fatal, because the lines below read through r.
    ASSERT_TRUE(r.ok()) << c.element << " " << r.error().text();
    EXPECT_EQ(r->relation, c.relation) << c.element;
    EXPECT_EQ(r->lhs_text, c.lhs_text) << c.element;
    EXPECT_EQ(r->rhs_text, c.rhs_text) << c.element;
    EXPECT_EQ(r->rhs.kind, c.kind) << c.element;
    EXPECT_EQ(r->lhs.size(), c.lhs_cells) << c.element;
  }
  auto percent = parse_constraint(sheets, 0, Json::parse(R"("B5 => 7.5%")"), false);
  // The text keeps the percent sign as typed, while the number used for solving is already divided
  // by 100.
  EXPECT_EQ(percent->rhs.number, 0.075);
  // Very small and very large numbers are written out in digits, without an exponent.
  EXPECT_EQ(plain_number_text(0.0000001), "0.0000001");
  EXPECT_EQ(plain_number_text(1e21), "1000000000000000000000");
}

TEST(SolverModel, WritesItselfBackAsParametersThatParseToTheSameModel) {
  Engine engine = model_book();
  // The input mixes the text and the object form of a constraint; both must come back as text.
  const Json params = Json::parse(R"({"objective": "B10", "goal": "max", "variables": "B2:B4, D1",
      "constraints": ["B5 <= 10", "B2:B4 >= C2:C4", "B2 int", {"lhs": "B6", "op": "ge", "rhs": 0.5}]})");
  auto m = parse_solver_model(engine, params);
  ASSERT_TRUE(m.ok());
  const Json back = model_to_params(*m, model_of(engine).sheets);
  // The keys come out in alphabetical order, which makes comparing the whole dump reliable. The
  // objective gains its sheet name, "value" is written even though the goal is max, and the
  // evolutionary options are absent because the method is grg.
  EXPECT_EQ(back.dump(),
            R"({"constraints":["B5 <= 10","B2:B4 >= C2:C4","B2 int","B6 >= 0.5"],"goal":"max","method":"grg",)"
            R"("nonNegative":true,"objective":"Sheet1!B10","value":0.0,"variables":"B2:B4, D1"})");
  auto again = parse_solver_model(engine, back);
  ASSERT_TRUE(again.ok());
  // The variables are compared as cells and the constraints as text, so the second parse must
  // agree with the first on both.
  EXPECT_EQ(again->variables, m->variables);
  EXPECT_EQ(constraint_texts(again->constraints), constraint_texts(m->constraints));
  // B2 has no upper bound here and the model still parses. The demand for bounds is not made by
  // the parser but when the model is solved.
  auto evo = parse_solver_model(engine, Json::parse(R"({"objective": "B10", "variables": "B2", "method": "evo",
      "populationSize": 20, "randomSeed": 3})"));
  const Json evo_back = model_to_params(*evo, model_of(engine).sheets);
  // The population is written as the integer 20, not 20.0. The mutation rate and requireBounds
  // were not given, so their defaults are written out.
  EXPECT_EQ(evo_back["populationSize"].dump(), "20");
  EXPECT_EQ(evo_back["mutationRate"].dump(), "0.075");
  EXPECT_EQ(evo_back["requireBounds"].dump(), "true");
}

TEST(SolverBounds, SplitsConstraintsIntoBoundsIntegersAndRows) {
  const Engine engine = model_book();
  // Every call parses a complete model over B2:B4, so index 0, 1 and 2 in the results stand for
  // B2, B3 and B4.
  const auto bounds_of = [&](const std::string& constraints, bool non_negative = true) {
    const std::string params = R"({"objective": "B10", "variables": "B2:B4", "nonNegative": )" +
                               std::string(non_negative ? "true" : "false") + R"(, "constraints": )" + constraints + "}";
    auto m = parse_solver_model(engine, Json::parse(params));
    EXPECT_TRUE(m.ok()) << params;
    return derive_bounds(*m);
  };
  constexpr double INF = std::numeric_limits<double>::infinity();
  // With no constraints the zeros come from nonNegative alone, and the upper bounds stay infinite.
  VariableBounds b = bounds_of("[]");
  EXPECT_EQ(b.lower, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(b.upper, (std::vector<double>{INF, INF, INF}));
  EXPECT_TRUE(b.general.empty());
  // The tighter of two upper bounds wins. Without nonNegative the lower bound is minus infinity,
  // not 0.
  b = bounds_of(R"(["B2 <= 10", "B2 <= 5"])", false);
  EXPECT_EQ(b.upper[0], 5);
  EXPECT_EQ(b.lower[0], -INF);
  // An equality sets both bounds, so B2 is fixed at 4. An explicit B3 >= -5 overrides nonNegative,
  // which only supplies 0 where the model states no lower bound of its own. "bin" becomes the
  // range 0 to 1 together with the integer mark.
  b = bounds_of(R"(["B2 >= 3", "B2 = 4", "B3 >= -5", "B4 bin"])");
  EXPECT_EQ(b.lower, (std::vector<double>{4, -5, 0}));
  EXPECT_EQ(b.upper, (std::vector<double>{4, INF, 1}));
  EXPECT_EQ(b.integer, (std::vector<std::uint8_t>{0, 0, 1}));
  // Only a constant limit on a variable becomes a bound. Comparing B2:B4 with cells gives one row
  // per pair, and B6 is no variable, so there are 3 + 1 = 4 rows, in the order of the constraints.
  b = bounds_of(R"(["B2:B4 <= C2:C4", "B6 <= 10", "B2:B4 >= 1", "B2 <= 1", "B2 >= 3"])");
  ASSERT_EQ(b.general.size(), 4u);
  EXPECT_EQ(b.general[1].left_cell, cell("B3"));
  EXPECT_EQ(b.general[1].right_cell, cell("C3"));
  EXPECT_EQ(b.general[1].right_is_cell, 1u);
  EXPECT_EQ(b.general[3].left_cell, cell("B6"));
  EXPECT_EQ(b.general[3].right_constant, 10);
  EXPECT_EQ(b.general[3].right_is_cell, 0u);
  // The larger of two lower bounds wins: B2 gets 3 from its own constraint instead of 1 from the
  // range.
  EXPECT_EQ(b.lower, (std::vector<double>{3, 1, 1}));
  EXPECT_EQ(b.upper[0], 1);  // crossed bounds stay for the methods to refuse
}

std::vector<std::pair<std::string, std::string>> local_names(const model::Workbook& wb, std::size_t sheet) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const model::DefinedName& n : *wb.names) {
    // A workbook-wide name has an empty scope, which equals no sheet index, so those names are
    // left out. The list order is kept because the test checks it.
    if (n.scope == sheet) out.emplace_back(n.name, n.formula);
  }
  return out;
}

TEST(SolverSavedModel, WritesTheHiddenNamesInOrderAndReadsThemBack) {
  Engine engine = model_book();
  auto m = parse_solver_model(engine, Json::parse(R"({"objective": "B10", "goal": "value", "value": 25,
      "variables": "B2:B4,D1", "constraints": ["B5 <= 10", "B2:B4 >= C2:C4", "B2 int"]})"));
  ASSERT_TRUE(m.ok());
  // The names are written into a copy, so the engine's own workbook keeps its names as they were.
  model::Workbook wb = model_of(engine);
  // Three names are planted first: a user's own name on the sheet that must survive, a leftover
  // constraint number 7 that must be removed because the new model has only three, and a
  // workbook-wide name that lies outside the sheet's model.
  wb.names.push_back(model::DefinedName{"Solver_Notes", 0, "1", "", false});
  wb.names.push_back(model::DefinedName{"solver_lhs7", 0, "Sheet1!$A$1", "", true});
  wb.names.push_back(model::DefinedName{"solver_notes", std::nullopt, "2", "", false});
  write_solver_model(wb, *m);
  // In the codes, type 3 is the goal "value", and relations 1, 3 and 4 are <=, >= and int. The int
  // constraint has no right side of its own, so a quoted word fills its place. References are
  // stored absolute and with their sheet name.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Solver_Notes", "1"},  // not a name of the saved model
      {"solver_opt", "Sheet1!$B$10"},
      {"solver_typ", "3"},
      {"solver_val", "25"},
      {"solver_adj", "Sheet1!$B$2:$B$4,Sheet1!$D$1"},
      {"solver_lhs1", "Sheet1!$B$5"},
      {"solver_rel1", "1"},
      {"solver_rhs1", "10"},
      {"solver_lhs2", "Sheet1!$B$2:$B$4"},
      {"solver_rel2", "3"},
      {"solver_rhs2", "Sheet1!$C$2:$C$4"},
      {"solver_lhs3", "Sheet1!$B$2"},
      {"solver_rel3", "4"},
      {"solver_rhs3", "\"integer\""},
      {"solver_num", "3"},
      {"solver_neg", "1"},
      {"solver_eng", "1"},
      {"solver_ver", "3"},
  };
  EXPECT_EQ(local_names(wb, 0), expected);
  // The prefix is compared with its case, so "Solver_Notes" is exempt from having to be hidden,
  // and so is any name whose scope is not the first sheet.
  EXPECT_TRUE(std::all_of(wb.names->begin(), wb.names->end(),
                          [](const model::DefinedName& n) { return !n.name.starts_with("solver_") || n.scope != 0u || n.hidden; }));
  // The model's names are appended after those that were kept, so the version entry ends the whole
  // list.
  EXPECT_EQ(wb.names->back().name, "solver_ver");
  auto saved = read_solver_model(wb, 0);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->unreadable_constraint);
  // Reading gives parameters in the form the parser takes. Sheet names and dollar signs are gone,
  // and the word behind the int constraint is not repeated.
  EXPECT_EQ(saved->params.dump(),
            R"({"constraints":["B5 <= 10","B2:B4 >= C2:C4","B2 int"],"goal":"value","method":"grg","nonNegative":true,)"
            R"("objective":"B10","value":25.0,"variables":"B2:B4,D1"})");
  // The model belongs to its sheet, so the second sheet has none.
  EXPECT_FALSE(read_solver_model(wb, 1));

  // Whole columns, a sheet whose name reads as a cell, and one that needs quotes.
  EXPECT_EQ(absolute_reference_list("Sheet1", "B:B, junk, Sheet9!C3"), "Sheet1!$B$1:$B$1048576,Sheet1!$C$3");
  // Unquoted, Q1 would read as a cell address, so the sheet name gets quotes although it contains
  // no space.
  EXPECT_EQ(absolute_reference_list("Q1", "B10"), "'Q1'!$B$10");
  EXPECT_EQ(absolute_reference_list("Q1 Plan", "B10"), "'Q1 Plan'!$B$10");
  EXPECT_EQ(plain_reference_list("Sheet1!$B$2:$B$4,'Q1 Plan'!$D$1"), "B2:B4,D1");
  EXPECT_TRUE(is_solver_name("SOLVER_lhs12"));
  // A name counts only if what follows the prefix is one of the model's own entries, regardless of
  // case. Other names with the same prefix belong to the user.
  EXPECT_FALSE(is_solver_name("Solver_Notes"));
  EXPECT_FALSE(is_solver_name("solver_ab"));
}

TEST(SolverSavedModel, ReadsWhatUsersAndOtherProgramsLeaveBehind) {
  // The whole name list of a new workbook is replaced, so each case sees exactly the names it
  // lists.
  const auto with_names = [](std::vector<model::DefinedName> names) {
    model::Workbook wb = model::new_workbook();
    wb.names.mut() = std::move(names);
    return wb;
  };
  // Builds a hidden name scoped to the first sheet, as the writer would leave it.
  const auto local = [](std::string name, std::string formula) {
    return model::DefinedName{std::move(name), 0, std::move(formula), "", true};
  };
  struct Case {
    std::vector<model::DefinedName> names;
    std::string constraints;
    // The number of the first constraint that could not be read, counted from 1 like the names
    // themselves.
    std::optional<std::size_t> unreadable;
    std::string goal;
  };
  // A count of 2.9 is cut to 2, so the third constraint is ignored, and a count of -1 reads none.
  // Spaces and a leading equals sign in a formula are tolerated, and a missing type means max.
  // Relation 5 is bin and needs no right side. An unknown relation 6 or a missing left side is
  // noted by number, and reading goes on with the next constraint.
  const std::vector<Case> cases = {
      {{local("solver_opt", "Sheet1!$B$10"), local("solver_num", "2.9"), local("solver_lhs1", "$B$2"),
        local("solver_rel1", " 2 "), local("solver_rhs1", "=5"), local("solver_lhs2", "B3"), local("solver_rel2", "5"),
        local("solver_lhs3", "B4"), local("solver_rel3", "1"), local("solver_rhs3", "1")},
       R"(["B2 = 5","B3 bin"])", std::nullopt, "max"},
      {{local("solver_opt", "B10"), local("solver_num", "-1"), local("solver_typ", "=2")}, "[]", std::nullopt, "min"},
      {{local("solver_opt", "B10"), local("solver_num", "2"), local("solver_lhs1", "B2"), local("solver_rel1", "6"),
        local("solver_lhs2", "B3"), local("solver_rel2", "3"), local("solver_rhs2", "Sheet1!$C$6")},
       R"(["B3 >= C6"])", 1, "max"},
      {{local("solver_opt", "B10"), local("solver_num", "1")}, "[]", 1, "max"},
  };
  for (const Case& c : cases) {
    const model::Workbook wb = with_names(c.names);
    auto saved = read_solver_model(wb, 0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->params["constraints"].dump(), c.constraints);
    EXPECT_EQ(saved->unreadable_constraint, c.unreadable);
    EXPECT_EQ(saved->params["goal"], c.goal);
    // A refusal exists exactly when a constraint was unreadable, so an incomplete model is not
    // solved as if it were whole.
    EXPECT_EQ(saved_model_refusal(*saved).has_value(), c.unreadable.has_value());
  }
  // A count of 5000 reads at most 1000 constraints.
  std::vector<model::DefinedName> many{local("solver_opt", "B10"), local("solver_num", "5000")};
  // All 1001 constraints are present and readable, so a result of 1000 can only come from the
  // limit and not from missing names.
  for (int n = 1; n <= 1001; ++n) {
    many.push_back(local("solver_lhs" + std::to_string(n), "B2"));
    many.push_back(local("solver_rel" + std::to_string(n), "1"));
    many.push_back(local("solver_rhs" + std::to_string(n), "1"));
  }
  EXPECT_EQ(read_solver_model(with_names(many), 0)->params["constraints"].size(), 1000u);
  // A workbook-wide name earlier in the list is the one read; no objective is no model.
  const model::Workbook wide =
      with_names({model::DefinedName{"SOLVER_OPT", std::nullopt, "C1", "", true}, local("solver_opt", "B10")});
  // Names match without regard to case, and the first match in the list is used even though a name
  // scoped to the sheet follows it.
  EXPECT_EQ(read_solver_model(wide, 0)->params["objective"], "C1");
  // Once spaces and dollar signs are stripped nothing is left, which counts as having no
  // objective.
  EXPECT_FALSE(read_solver_model(with_names({local("solver_opt", " $ ")}), 0));
  EXPECT_FALSE(read_solver_model(with_names({local("solver_typ", "1")}), 0));
}

}  // namespace quorvel::engine::solver_model_test
