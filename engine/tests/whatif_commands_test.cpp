// The what-if commands through the dispatcher, and the trial calculation copy they search on.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/whatif/goal_seek.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/trial_calc.hpp"
#include "model/scenario_store.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::whatif_commands_test {

using namespace quorvel::engine::testing;

// If the write fails, the EXPECT records it and an empty string comes back. Two failed saves then
// compare equal in the callers, but the test has already been marked as failed here.
std::string saved_json(const Engine& engine) {
  auto text = model::write_workbook_json(model_of(engine));
  EXPECT_TRUE(text.ok());
  return text.ok() ? text.value() : std::string();
}

// The sheet is a zero-based index given apart from the A1 text and is not checked against the
// workbook. Tests use that to build keys on sheets that don't exist, such as 5 and 9.
calc::CellKey key(std::string_view a1, std::uint64_t sheet = 0) {
  const core::CellRef c = cell(a1);
  return calc::CellKey{sheet, c.row, c.col};
}

// The new sheet goes to the end, so in a blank book of one sheet it gets index 1. Sheet1 stays
// active, and references without a sheet name go on meaning Sheet1.
void add_sheet2(Engine& engine) {
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
}

// Runs the command, checks that undo gives back a byte-identical save, and redoes it.
CommandResult run_undoable(Engine& engine, std::string_view id, std::string_view params) {
  // The save is taken before the command runs, as both the failure path and the undo check compare
  // against it. Comparing saved text covers whatever the writer puts in the file, not just the
  // cells a test thinks to look at.
  const std::string before = saved_json(engine);
  CommandResult r = run(engine, id, params);
  // A refused command returns before the undo step. Undoing here would take back some earlier
  // command, and the comparison would then fail for the wrong reason.
  if (!r.ok()) {
    EXPECT_EQ(saved_json(engine), before) << id << " failed but changed the workbook";
    return r;
  }
  const std::string after = saved_json(engine);
  EXPECT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(saved_json(engine), before) << id << " " << params;
  // The redo leaves the workbook as the command left it, so callers can go on to check cell
  // values. The result they get is the one from the first run.
  EXPECT_TRUE(run(engine, "edit.redo").ok());
  EXPECT_EQ(saved_json(engine), after) << id << " " << params;
  return r;
}

TEST(TrialCalc, InputsNeverReachTheWorkbookAndEachTrialStartsFromTheBase) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "2"}, {"B1", "=A1*10"}, {"C1", "=SEQUENCE(A1)"}, {"D1", "=ROWS(C1#)"},
                                  {"E1", "=B1+1"}, {"F1", "7"}})
                  .ok());
  // Manual mode is set after the typing, so the formulas already have their base values. The
  // trials below must recalculate in spite of the mode, and the mode must still be Manual at the
  // end.
  prepare(engine, [](model::Workbook& wb) { wb.calc.mode = model::CalcMode::Manual; });
  // These three baselines are taken after the setup, since typing itself adds undo steps. The
  // checks at the end then measure the trials alone: same saved text, same undo depth, same action
  // log length.
  const std::string before = saved_json(engine);
  const std::size_t undo = engine.books[0].undo.size();
  const std::size_t log = engine.action_log.size();
  TrialCalc trial = begin_trial_calc(engine.books[0]);
  // The order here fixes the second index of got: 0 is B1, 1 is D1, 2 is C3, 3 is E1, 4 is F1,
  // which A1 doesn't reach, and 5 is a cell on a sheet that doesn't exist.
  const std::vector<calc::CellKey> results{key("B1"), key("D1"), key("C3"), key("E1"), key("F1"), key("A1", 5)};
  std::vector<std::vector<core::Value>> got;
  // With A1 = 5, B1 is 50, E1 is 51 and SEQUENCE fills C1:C5, so D1 counts 5 rows and C3 holds 3.
  // The shorter spill of 2 comes in between, so the third trial has to grow the spill again.
  for (double x : {5.0, 2.0, 5.0}) got.push_back(trial_evaluate(trial, {{key("A1"), core::Value::number(x)}}, results));
  EXPECT_EQ(got[0], got[2]);  // nothing of the first trial leaks into the third
  EXPECT_EQ(got[0][0], core::Value::number(50));
  EXPECT_EQ(got[0][1], core::Value::number(5));
  EXPECT_EQ(got[0][2], core::Value::number(3));  // a spilled value
  EXPECT_EQ(got[0][3], core::Value::number(51));
  EXPECT_EQ(got[1][1], core::Value::number(2));
  // With A1 = 2 the spill ends at C2. A 3 here would be left over from the first trial, whose
  // spill reached C5.
  EXPECT_TRUE(got[1][2].is_empty());
  EXPECT_EQ(got[0][4], core::Value::number(7));
  EXPECT_TRUE(got[0][5].is_empty());  // no such sheet
  // An input that replaces a formula; an input on a missing sheet is skipped.
  const auto replaced = trial_evaluate(trial, {{key("B1"), core::Value::number(1)}, {key("A1", 9), core::Value::number(1)}},
                                       {key("B1"), key("E1")});
  // B1 holds the given 1 in place of =A1*10, and E1 follows it with 1 + 1 = 2. The input on sheet
  // 9 causes no error and doesn't stop the other one from being applied.
  EXPECT_EQ(replaced, (std::vector<core::Value>{core::Value::number(1), core::Value::number(2)}));
  // The next trial has the formula back, and the spill of the trials before it as the base spills it.
  const auto again = trial_evaluate(trial, {{key("A1"), core::Value::number(3)}}, {key("B1"), key("E1"), key("C3"), key("D1")});
  EXPECT_EQ(again, (std::vector<core::Value>{core::Value::number(30), core::Value::number(31), core::Value::number(3),
                                             core::Value::number(3)}));
  // With no inputs the trial gives the base: A1 is 2 again, so B1 is 20 and C3 lies outside the
  // two-row spill.
  EXPECT_EQ(trial_evaluate(trial, {}, {key("B1"), key("C3")}),
            (std::vector<core::Value>{core::Value::number(20), core::Value()}));
  EXPECT_EQ(saved_json(engine), before);
  EXPECT_EQ(model_of(engine).calc.mode, model::CalcMode::Manual);
  EXPECT_EQ(engine.books[0].undo.size(), undo);
  EXPECT_EQ(engine.action_log.size(), log);
}

// Trials that change the same cell of a lookup column, which many lookups read: each trial's value
// moves the match of other lookups than the trial before.
TEST(TrialCalc, LookupsReachedByEachTrialsOwnValue) {
  // Column A holds 1 to 50 and column B ten times that, so D5 finds 50 in the base. The lookups
  // are exact matches that take the first matching row, which is why a value put in A5 can win
  // over the same value further down.
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> cells;
  for (int r = 1; r <= 50; ++r) {
    cells.emplace_back("A" + std::to_string(r), std::to_string(r));
    cells.emplace_back("B" + std::to_string(r), std::to_string(r * 10));
    if (r <= 40) cells.emplace_back("D" + std::to_string(r), "=VLOOKUP(" + std::to_string(r) + ",$A$1:$B$50,2,FALSE)");
  }
  ASSERT_TRUE(type_cells(engine, cells).ok());
  TrialCalc trial = begin_trial_calc(engine.books[0]);
  const std::vector<calc::CellKey> results{key("D5"), key("D7"), key("D9")};
  const core::Value na = core::Value::error(core::ErrorKind::NA);
  const auto n = [](double x) { return core::Value::number(x); };
  // With A5 = 7, row 5 comes before row 7, so D7 gives B5 = 50, and D5 gives #N/A because no 5 is
  // left. With A5 = 9, D7 is back at 70 and D9 gives 50. A reach worked out once from the first
  // trial's value would miss D7 and D9. The repeated 9 and the return to 5 check that nothing of
  // an earlier match remains.
  const std::vector<std::pair<double, std::vector<core::Value>>> trials{
      {5, {n(50), n(70), n(90)}}, {7, {na, n(50), n(90)}}, {9, {na, n(70), n(50)}}, {9, {na, n(70), n(50)}}, {5, {n(50), n(70), n(90)}}};
  for (const auto& [x, want] : trials) {
    EXPECT_EQ(trial_evaluate(trial, {{key("A5"), n(x)}}, results), want) << "A5 = " << x;
  }
}

// Trials that change the same cell keep the closure they reach and its formula cells: each trial
// still gets its own results, an array formula over two cells still fitted to them and an empty
// result still read as 0.
TEST(TrialCalc, KeptClosureGivesEveryTrialItsOwnResults) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "=A1*2"}, {"C1", "=IF(A1>2,Z99,A1+1)"}, {"E1", "=SUM(B1:D2)"}}).ok());
  // The selection has to come first: cell.set names no range, so the array formula is entered over
  // the selected D1:D2. With A1 = x, D1 is x and D2 is 2x.
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "D1:D2", "active": "D1"})").ok());
  ASSERT_TRUE(run(engine, "cell.set", R"({"input": "=A1*{1;2}", "array": true})").ok());
  TrialCalc trial = begin_trial_calc(engine.books[0]);
  const std::vector<calc::CellKey> results{key("B1"), key("C1"), key("D1"), key("D2"), key("E1")};
  auto n = [](double x) { return core::Value::number(x); };
  // The order goes back and forth over the 2 at which C1 changes branch, and also gives 1 twice in
  // a row. A result kept from the trial before would show up in either case.
  for (double x : {5.0, 3.0, 5.0, 1.0, 1.0, 3.0}) {
    // Above 2, C1 reads the empty Z99, which counts as 0. For x = 5 the sum E1 is 10 + 0 + 15 =
    // 25; for x = 1 it is 2 + 2 + 3 = 7.
    const double c1 = x > 2 ? 0 : x + 1;
    EXPECT_EQ(trial_evaluate(trial, {{key("A1"), n(x)}}, results),
              (std::vector<core::Value>{n(2 * x), n(c1), n(x), n(2 * x), n(2 * x + c1 + 3 * x)}))
        << "A1 = " << x;
  }
}

// Trials in turn on one trial calculation of the book, each giving C1 and C2.
struct TrialCase {
  // Inputs are applied in list order, and a cell may appear more than once. Cells that aren't
  // listed have their base value, whatever an earlier case put in them.
  std::vector<TrialInput> inputs;
  double c1, c2;
};

void expect_trials_of_c1_c2(Engine& engine, const std::vector<TrialCase>& cases) {
  // One trial calculation serves the whole list, so whatever it keeps from one case is there for
  // the next. The order of the cases is therefore part of the test; a new trial for each case
  // would check much less.
  TrialCalc trial = begin_trial_calc(engine.books[0]);
  const std::vector<calc::CellKey> results{key("C1"), key("C2")};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(trial_evaluate(trial, cases[i].inputs, results),
              (std::vector<core::Value>{core::Value::number(cases[i].c1), core::Value::number(cases[i].c2)}))
        << "trial " << i;
  }
}

// A solver's trials move a few of many inputs at a time: an input given again with the value it has
// skips its write, and the formulas still follow every input that did change, in any order.
TEST(TrialCalc, InputsRepeatedWithTheirValueStillGiveEachTrialsResults) {
  Engine engine = engine_with_blank_book();
  // C1 gives each input its own decimal digit, so a wrong result shows which input was missed: 153
  // means A1 = 1, A2 = 5, A3 = 3. C2 reads the same cells as a range, which covers a second way of
  // depending on them. The base gives 111 and 3.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A2", "1"}, {"A3", "1"}, {"C1", "=A1*100+A2*10+A3"}, {"C2", "=SUM(A1:A3)"}}).ok());
  auto n = [](double x) { return core::Value::number(x); };
  const std::vector<TrialCase> cases = {
      {{{key("A1"), n(1)}, {key("A2"), n(2)}, {key("A3"), n(3)}}, 123, 6},
      {{{key("A1"), n(1)}, {key("A2"), n(2)}, {key("A3"), n(3)}}, 123, 6},  // nothing moves
      {{{key("A1"), n(1)}, {key("A2"), n(5)}, {key("A3"), n(3)}}, 153, 9},  // one moves
      {{{key("A3"), n(3)}, {key("A2"), n(5)}, {key("A1"), n(1)}}, 153, 9},  // the same values in another order
      {{{key("A3"), n(4)}, {key("A2"), n(5)}}, 154, 10},                    // A1 back to the base's 1
      {{{key("A3"), n(4)}, {key("A2"), n(5)}, {key("A2"), n(6)}}, 164, 11},  // the last write of a cell holds
      {{{key("A3"), n(4)}, {key("A2"), n(6)}, {key("A2"), n(6)}}, 164, 11},
      {{}, 111, 3},
  };
  expect_trials_of_c1_c2(engine, cases);
}

// Trials keep the values of rectangles of plain cells between evaluations: an input that lands in
// one later, and the base's value put back there after it, reach the formulas over it.
TEST(TrialCalc, KeptRectanglesFollowInputsThatLandInThem) {
  Engine engine = engine_with_blank_book();
  // C1 reads a rectangle that changes and one that mostly doesn't, and C2 reads only the second.
  // With A1 = 2, C1 is 2*1 + 1*2 + 1*3 = 7 and C2 is 1 + 4 + 9 = 14.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A2", "1"}, {"A3", "1"}, {"B1", "1"}, {"B2", "2"}, {"B3", "3"},
                                  {"C1", "=SUMPRODUCT(A1:A3,B1:B3)"}, {"C2", "=SUMPRODUCT(B1:B3,B1:B3)"}})
                  .ok());
  auto n = [](double x) { return core::Value::number(x); };
  // With B2 = 10 and A1 = 3, C1 is 3 + 10 + 3 = 16 and C2 is 1 + 100 + 9 = 110. If the kept values
  // of B1:B3 were used there, the results would stay at 8 and 14. The case after it catches the
  // opposite error, a 10 that remains once B2 is no longer an input.
  const std::vector<TrialCase> cases = {
      {{{key("A1"), n(2)}}, 7, 14},
      {{{key("A1"), n(3)}}, 8, 14},                      // B1:B3 kept
      {{{key("A1"), n(3)}, {key("B2"), n(10)}}, 16, 110},  // an input inside the kept rectangle
      {{{key("A1"), n(3)}}, 8, 14},                      // B2 back to the base's 2
      {{{key("B3"), n(0)}}, 3, 5},
      {{}, 6, 14},
  };
  expect_trials_of_c1_c2(engine, cases);
}

TEST(WhatIfArgs, CellsRangesAndLists) {
  Engine engine = engine_with_blank_book();
  add_sheet2(engine);
  // These two cells set the used area of Sheet1, which ends at row 10 and column D. The
  // whole-column and whole-row cases below are cut to it, while Sheet2 stays empty.
  ASSERT_TRUE(type_cells(engine, {{"B2", "1"}, {"D10", "2"}}).ok());
  const model::Workbook& wb = model_of(engine);
  struct Case {
    const char* text;
    const char* want;  // A1 range, or the error text
  };
  // C:C ends at row 10 although column C itself is empty, because the used area of the sheet
  // counts and not that of the column. F:F lies outside the used area and Sheet2 has none, so both
  // shrink to their first cell and don't become an empty range.
  for (const Case& c : std::vector<Case>{{"C:C", "C1:C10"},
                                         {"F:F", "F1"},
                                         {"3:3", "A3:D3"},
                                         {"Nosuch!A1", "invalid parameters for `data.x`: no sheet named `Nosuch`"},
                                         {"A1:", "invalid parameters for `data.x`: not a range: `A1:`"},
                                         {"Sheet2!C:C", "C1"}}) {
    // The command name is passed in only for the error text, so a made-up one will do.
    auto r = resolve_range_text(wb, c.text, "data.x");
    EXPECT_EQ(r.ok() ? core::range_ref_to_a1(r->range) : r.error().text(), c.want) << c.text;
  }
  struct ParamCase {
    const char* params;
    const char* want;
  };
  // A good result reads as sheet index and cell. Spaces around the text and $ signs are dropped,
  // and sheet names match in any case. A value that isn't a string, such as 5, gets the same error
  // as a missing one.
  for (const ParamCase& c : std::vector<ParamCase>{
           {R"({"set": " $B$5 "})", "0 B5"},
           {R"({"set": "sheet2!b5"})", "1 B5"},
           {R"({"set": 5})", "invalid parameters for `data.goalSeek`: missing `set`"},
           {R"({})", "invalid parameters for `data.goalSeek`: missing `set`"},
           {R"({"set": "B5:B6"})", "invalid parameters for `data.goalSeek`: `set` is not a cell: `B5:B6`"}}) {
    auto r = resolve_cell_param(engine, Json::parse(c.params), "set", "data.goalSeek");
    EXPECT_EQ(r.ok() ? std::to_string(r->sheet) + " " + core::cell_ref_to_a1(r->cell) : r.error().text(), c.want)
        << c.params;
  }
  // Cells keep the order in which they are first named. B3 is already in B2:B4, so its second
  // mention adds nothing, and the empty piece between the two commas is skipped.
  auto list = resolve_cell_list(wb, "B2:B4,B3,,B5", "data.scenarioAdd", 32);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->cells, (std::vector<core::CellRef>{cell("B2"), cell("B3"), cell("B4"), cell("B5")}));
  EXPECT_EQ(resolve_cell_list(wb, "A1:A33", "data.scenarioAdd", 32).error().text(),
            "invalid parameters for `data.scenarioAdd`: too many cells (at most 32)");
  // The limit holds for the whole list and not for each piece: 20 + 13 = 33 cells is one too many,
  // though either range alone would fit.
  EXPECT_EQ(resolve_cell_list(wb, "A1:A20,B1:B13", "data.scenarioAdd", 32).error().text(),
            "invalid parameters for `data.scenarioAdd`: too many cells (at most 32)");
  EXPECT_EQ(resolve_cell_list(wb, "A1,Sheet2!A2", "data.scenarioAdd", 32).error().text(),
            "invalid parameters for `data.scenarioAdd`: all cells must be on one sheet");
  EXPECT_EQ(cell_value_plain_json(core::Value::error(core::ErrorKind::Div0)), Json("#DIV/0!"));
  // JSON has no way to write infinity, so a number that isn't finite becomes null. Errors are
  // passed on as their text.
  EXPECT_EQ(cell_value_plain_json(core::Value::number(INFINITY)), Json(nullptr));
}

TEST(GoalSeek, SearchLimitsAndTolerance) {
  struct Case {
    const char* what;
    // The search looks for an x where f is 0, so a goal is given as the distance from it: x * x -
    // 9 stands for reaching 9.
    std::function<double(double)> f;
    double x0;
    std::uint32_t max_iterations;
    double max_change;
    bool converged;
    std::uint32_t iterations;  // 0: not checked
    std::size_t evaluations;   // 0: not checked
  };
  // The starting point costs one evaluation and each iteration one more, where the counts are
  // checked: 1 iteration makes 2 calls and 100 make 101. A start that already fits makes a single
  // call and no more. The capped case asks for 50,000 iterations but is held to 10,000. NaN
  // results must end as not converged and must not be taken for a hit.
  for (const Case& c : std::vector<Case>{
           {"square", [](double x) { return x * x - 9; }, 2, 100, 0.001, true, 0, 0},
           {"already there", [](double x) { return x - 2; }, 2, 100, 0.001, true, 0, 1},
           {"one iteration", [](double x) { return x * x - 9; }, 2, 1, 0.001, false, 1, 2},
           {"independent", [](double) { return 5.0; }, 1, 100, 0.001, false, 100, 101},
           {"errors", [](double) { return NAN; }, 1, 50, 0.001, false, 0, 0},
           {"capped", [](double) { return NAN; }, 1, 50'000, -1, false, 10'000, 10'001},
           {"runs off to infinity", [](double) { return 5.0; }, 1, 50'000, 0.001, false, 0, 0},
       }) {
    std::size_t calls = 0;
    const auto counted = [&](double x) {
      // Calls are counted in a wrapper because the outcome reports iterations only. An extra
      // evaluation matters to callers, for whom each one can mean a recalculation.
      ++calls;
      return c.f(x);
    };
    const GoalSeekOutcome out = goal_seek_search(c.x0, counted, c.max_iterations, c.max_change);
    EXPECT_EQ(out.converged, c.converged) << c.what;
    if (c.iterations) EXPECT_EQ(out.iterations, c.iterations) << c.what;
    if (c.evaluations) EXPECT_EQ(calls, c.evaluations) << c.what;
    if (c.converged) EXPECT_LE(std::fabs(c.f(out.x)), 0.001) << c.what;
  }
  // Zero or negative tolerance is the default one; a subnormal one is kept.
  EXPECT_TRUE(goal_seek_search(2, [](double x) { return x * x - 9; }, 100, 0).converged);
}

TEST(GoalSeek, Command) {
  Engine engine = engine_with_blank_book();
  // F1 works out by RATE the yearly rate that goal seek has to find for the loan in C1, so the
  // expected value comes from another formula and not from a typed constant. E1 holds text and E2
  // reads it, for the case at the end.
  ASSERT_TRUE(type_cells(engine, {{"B1", "2"}, {"B5", "=B1*B1"}, {"C1", "=PMT(D1/12,360,100000)"}, {"D1", "0.05"},
                                  {"E1", "x"}, {"E2", "=E1"}, {"F1", "=RATE(360,-599.55,100000)*12"}})
                  .ok());
  const CommandResult r = run_undoable(engine, "data.goalSeek", R"({"set": "B5", "to": 9, "changing": "B1"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_TRUE(r.value()["converged"].get<bool>());
  EXPECT_NEAR(r.value()["result"].get<double>(), 9, 0.001);
  EXPECT_NEAR(number_of(engine, "B1"), 3, 0.001);
  EXPECT_EQ(formula_at(engine, "B5"), "=B1*B1");

  // The goal is given as a string here, which is accepted when it reads as a number. The payment
  // is negative because PMT gives money paid out a minus sign.
  const CommandResult pmt = run_undoable(engine, "data.goalSeek", R"({"set": "C1", "to": "-599.55", "changing": "D1"})");
  ASSERT_TRUE(pmt.ok()) << outcome(pmt);
  EXPECT_NEAR(number_of(engine, "D1"), number_of(engine, "F1"), 1e-5);

  struct Case {
    const char* params;
    const char* want;
  };
  // The set cell must hold a formula, so both a plain value (B1) and an empty cell (Z9) are
  // refused, and the changing cell must not hold one. Going through run_undoable also checks that
  // a refusal leaves the workbook as it was.
  for (const Case& c : std::vector<Case>{
           {R"({"to": 1, "changing": "B1"})", "invalid parameters for `data.goalSeek`: missing `set`"},
           {R"({"set": "B5", "to": true, "changing": "B1"})", "invalid parameters for `data.goalSeek`: `to` must be a number"},
           {R"({"set": "B5", "to": "abc", "changing": "B1"})", "invalid parameters for `data.goalSeek`: `to` must be a number"},
           {R"({"set": "B1", "to": 1, "changing": "B1"})", "Cell must contain a formula."},
           {R"({"set": "Z9", "to": 1, "changing": "B1"})", "Cell must contain a formula."},
           {R"({"set": "B5", "to": 1, "changing": "C1"})", "Cell must contain a value."},
           {R"({"set": "B5", "to": 1, "changing": "Nosuch!B1"})", "invalid parameters for `data.goalSeek`: no sheet named `Nosuch`"},
       }) {
    EXPECT_EQ(outcome(run_undoable(engine, "data.goalSeek", c.params)), c.want) << c.params;
  }
  // 50% is 0.5; text in the changing cell starts at 0; a result that is never a number is not converged.
  const CommandResult half = run(engine, "data.goalSeek", R"({"set": "B5", "to": "50%", "changing": "B1"})");
  ASSERT_TRUE(half.ok());
  EXPECT_NEAR(half.value()["result"].get<double>(), 0.5, 0.001);
  const CommandResult text = run(engine, "data.goalSeek", R"({"set": "E2", "to": 5, "changing": "E1"})");
  ASSERT_TRUE(text.ok()) << outcome(text);
  EXPECT_NEAR(text.value()["value"].get<double>(), 5, 0.001);
}

// The book goal seek leaves is the one writing its value into the changing cell makes: every formula
// the change reaches, on the sheet and beyond it, whole-column reads and errors among them.
TEST(GoalSeek, LeavesTheBookTheWriteMakes) {
  // Two books are built by the same steps, so any difference in their saved text comes from how A1
  // got its value. The formulas cover a division, a whole-column sum, a text result and reads from
  // the second sheet.
  const auto book = [] {
    Engine engine = engine_with_blank_book();
    add_sheet2(engine);
    EXPECT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "=A1*3+1"}, {"B2", "=B1/(A1-2)"}, {"B3", "=SUM(A:A)+B1"},
                                    {"C1", "=IF(B1>20,\"big\",\"small\")"}, {"A7", "5"}})
                    .ok());
    EXPECT_TRUE(type_cells(engine, {{"A1", "=Sheet1!B3*2"}, {"A2", "=Sheet1!B2"}}, 1).ok());
    return engine;
  };
  Engine sought = book();
  // B3 is (A1 + 5) + (3 * A1 + 1) = 4 * A1 + 6, so 100 is reached near A1 = 23.5. B1 is then about
  // 71.5, which turns C1 from small to big, so a formula outside the path to B3 has to be brought
  // up to date as well.
  const CommandResult r = run_undoable(sought, "data.goalSeek", R"({"set": "B3", "to": 100, "changing": "A1"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  ASSERT_TRUE(r.value()["converged"].get<bool>());
  // The found number itself is written into the second book, not the ideal 23.5. The search stops
  // within a tolerance, and the byte-for-byte comparison needs the same double on both sides.
  const double x = number_of(sought, "A1");
  Engine written = book();
  ASSERT_TRUE(run_edit_transaction(written, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
                if (auto status = tx.put_cell(0, 0, 0, model::Cell{core::Value::number(x), nullptr, 0}); !status.ok())
                  return core::Err{status.error()};
                return Json(nullptr);
              }).ok());
  EXPECT_EQ(saved_json(sought), saved_json(written));
  EXPECT_EQ(formula_at(sought, "C1"), formula_at(written, "C1"));
  // Sheet2 must still hold just its two formulas; the search may not leave extra cells behind
  // there.
  EXPECT_EQ(model_of(sought).sheets[1]->cells.len(), 2u);
  // A later edit follows the found value as it would follow a typed one.
  ASSERT_TRUE(type_cells(sought, {{"A2", "4"}}).ok());
  ASSERT_TRUE(type_cells(written, {{"A2", "4"}}).ok());
  EXPECT_EQ(saved_json(sought), saved_json(written));
}

TEST(GoalSeek, ManualWorkbookStaysManual) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A2", "=A1*4"}}).ok());
  prepare(engine, [](model::Workbook& wb) { wb.calc.mode = model::CalcMode::Manual; });
  // The search needs A2 worked out anew for each guess, which Manual mode would not do by itself.
  // 4 * 2.5 gives the 10 asked for.
  const CommandResult r = run(engine, "data.goalSeek", R"({"set": "A2", "to": 10, "changing": "A1"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_TRUE(r.value()["converged"].get<bool>());
  EXPECT_NEAR(number_of(engine, "A1"), 2.5, 0.001);
  EXPECT_EQ(model_of(engine).calc.mode, model::CalcMode::Manual);
}

TEST(DataTable, ModesAndErrors) {
  Engine engine = engine_with_blank_book();
  // Three tables share one sheet. D2:E10 has its inputs 1 to 8 down column D and its formula in
  // E2. H2:K4 has its formula in the corner, 10 to 30 across and 1 and 2 down. D19:G20 has 4 to 6
  // across and its formula in D20.
  std::vector<std::pair<std::string, std::string>> cells{{"E2", "=B2*10"}, {"B1", "1"}, {"B2", "1"},
                                                         {"H2", "=B1+B2"}, {"D20", "=B1*100"}};
  for (int i = 1; i <= 8; ++i) cells.push_back({"D" + std::to_string(i + 2), std::to_string(i)});
  for (int i = 0; i < 3; ++i) cells.push_back({std::string(1, char('I' + i)) + "2", std::to_string(10 * (i + 1))});
  for (int i = 0; i < 2; ++i) cells.push_back({"H" + std::to_string(i + 3), std::to_string(i + 1)});
  for (int i = 0; i < 3; ++i) cells.push_back({std::string(1, char('E' + i)) + "19", std::to_string(i + 4)});
  ASSERT_TRUE(type_cells(engine, cells).ok());
  prepare(engine, [](model::Workbook& wb) { wb.calc.mode = model::CalcMode::Manual; });

  // Each value in D3:D10 stands in for B2 in turn, so E3 is 10 and E10 is 80. The top row and left
  // column belong to the range but not to the result, which is why 8 cells are reported for a
  // range of 18.
  CommandResult column = run_undoable(engine, "data.dataTable", R"({"range": "D2:E10", "columnInput": "B2"})");
  EXPECT_EQ(outcome(column), R"({"cells":8,"mode":"column","range":"E3:E10","static":true})");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(number_of(engine, "E" + std::to_string(i + 2)), 10 * i);
  // Row 2, column 4 counted from zero is E3. It holds a plain number with no formula, which is
  // what static in the result means.
  EXPECT_EQ(model::get_cell(model_of(engine).sheets[0]->cells, 2, 4)->formula, nullptr);

  // The value across goes into B1 and the value down into B2, and the corner formula adds them: I3
  // is 10 + 1 = 11 and K4 is 30 + 2 = 32.
  CommandResult two = run_undoable(engine, "data.dataTable", R"({"range": "H2:K4", "rowInput": "B1", "columnInput": "B2"})");
  EXPECT_EQ(outcome(two), R"({"cells":6,"mode":"twoVariable","range":"I3:K4","static":true})");
  EXPECT_EQ(number_of(engine, "I3"), 11);
  EXPECT_EQ(number_of(engine, "K4"), 32);

  CommandResult row = run_undoable(engine, "data.dataTable", R"({"range": "D19:G20", "rowInput": "B1"})");
  EXPECT_EQ(outcome(row), R"({"cells":3,"mode":"row","range":"E20:G20","static":true})");
  EXPECT_EQ(number_of(engine, "G20"), 600);

  // One cell for both inputs: the first column's value stands.
  ASSERT_TRUE(run(engine, "data.dataTable", R"({"range": "H2:K4", "rowInput": "B1", "columnInput": "B1"})").ok());
  // Had the row's value won, this would be 10 + 1 = 11.
  EXPECT_EQ(number_of(engine, "I3"), 2);  // B1 := 1 (column value), B2 still 1
  EXPECT_EQ(model_of(engine).calc.mode, model::CalcMode::Manual);

  struct Case {
    const char* params;
    const char* want;
  };
  // The size limit counts the body without its label row and column. A1:LF318 has a body of 317 by
  // 317 = 100,489 cells, just over 100,000. An input cell inside the table is refused, and an
  // empty rowInput counts as not given.
  for (const Case& c : std::vector<Case>{
           {R"({"range": "D2:E10", "rowInput": ""})",
            "invalid parameters for `data.dataTable`: give `rowInput`, `columnInput` or both"},
           {R"({"rowInput": "B1"})", "invalid parameters for `data.dataTable`: missing `range`"},
           {R"({"range": "D2:D10", "columnInput": "B2"})",
            "invalid parameters for `data.dataTable`: the table needs at least two rows and two columns"},
           {R"({"range": "A1:LF318", "columnInput": "B2"})",
            "invalid parameters for `data.dataTable`: the table body is too large (100000 cells max)"},
           {R"({"range": "D2:E10", "columnInput": "E5"})", "Input cell reference is not valid."},
           {R"({"range": "D2:E10", "columnInput": "B2:B3"})",
            "invalid parameters for `data.dataTable`: `columnInput` is not a cell: `B2:B3`"},
       }) {
    EXPECT_EQ(outcome(run_undoable(engine, "data.dataTable", c.params)), c.want) << c.params;
  }
  // 316 x 317 passes the size check (it fails later, on the input inside it).
  EXPECT_EQ(outcome(run(engine, "data.dataTable", R"({"range": "A1:LE316", "columnInput": "B2"})")),
            "Input cell reference is not valid.");
}

TEST(Consolidate, LabelsPositionsAndFunctions) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}, {"D1", "10"}, {"E1", "20"},
                                  {"F1", "30"}, {"D3", "x"}, {"A10", "Name"}, {"B10", "Qty"}, {"C10", ""},
                                  {"A11", "pen"}, {"B11", "2"}, {"C11", "9"}, {"A13", "Name"}, {"B13", "qty "},
                                  {"A14", "PEN "}, {"B14", "5"}, {"A15", "ink"}, {"B15", "t"}, {"Z40", "keep"},
                                  {"J3", "old"}})
                  .ok());
  // Without labels, cells are matched by their place in each source: H1 is A1 + D1 = 11. The
  // result is as wide and as tall as the largest source in each direction, and without a function
  // the values are summed.
  CommandResult pos = run_undoable(engine, "data.consolidate", R"({"sources": "A1:B2;D1:F3", "destination": "H1"})");
  EXPECT_EQ(outcome(pos), R"({"columns":3,"range":"H1:J3","rows":3})");
  EXPECT_EQ(number_of(engine, "H1"), 11);
  EXPECT_EQ(number_of(engine, "J1"), 30);
  EXPECT_EQ(number_of(engine, "H3"), 0);  // a text alone sums to 0
  EXPECT_TRUE(value_of(engine, "J3").is_empty());  // covered by nothing with a value: cleared

  // Labels match without regard to case or outer spaces, and the first spelling is kept: Qty and
  // pen. M2 is the average of 2 and 5. Column C has a blank label, so its 9 is left out and only
  // one column results. The 7 in the list isn't a string and is skipped.
  CommandResult labels = run_undoable(
      engine, "data.consolidate",
      R"({"sources": ["A10:C11", "A13:B15", 7], "destination": "L1", "topRow": true, "leftColumn": true, "function": "average"})");
  EXPECT_EQ(outcome(labels), R"({"columns":1,"range":"L1:M3","rows":2})");
  EXPECT_EQ(formula_at(engine, "M1"), "Qty");
  EXPECT_EQ(formula_at(engine, "L2"), "pen");
  EXPECT_EQ(number_of(engine, "M2"), 3.5);
  // The only value for ink is a text, so the average has no numbers to divide by. That gives
  // #DIV/0!, where a sum gives 0.
  EXPECT_EQ(value_of(engine, "M3"), core::Value::error(core::ErrorKind::Div0));
  EXPECT_TRUE(value_of(engine, "L1").is_empty());

  EXPECT_TRUE(run(engine, "data.consolidate", R"({"sources": ["A1:B2"], "destination": "P1", "function": "countnums"})").ok());
  // A function that isn't a string is not refused. With a single source, P1 combines nothing but
  // the 1 in A1.
  EXPECT_TRUE(run(engine, "data.consolidate", R"({"sources": ["A1:B2"], "destination": "P1", "function": 5})").ok());
  EXPECT_EQ(number_of(engine, "P1"), 1);

  // 256 sources are one more than allowed. They all name the same cell, so it is their number that
  // is refused and not their size.
  std::string many = R"({"sources": [)";
  for (int i = 0; i < 256; ++i) many += std::string(i ? "," : "") + "\"A1\"";
  many += "]}";
  struct Case {
    std::string params;
    const char* want;
  };
  // The trailing semicolon leaves an empty last source, which is an error here, unlike an empty
  // piece in a list of changing cells. A1:E1000001 covers 5,000,005 cells. A1048576 is in the last
  // row of a sheet, so the second row of the result has no place.
  for (const Case& c : std::vector<Case>{
           {R"({"sources": ["A1"], "function": "Sum"})", "invalid parameters for `data.consolidate`: unknown function `Sum`"},
           {R"({"sources": []})", "invalid parameters for `data.consolidate`: give at least one source range in `sources`"},
           {many, "invalid parameters for `data.consolidate`: too many sources (255 max)"},
           {R"({"sources": "A1:B2;"})", "invalid parameters for `data.consolidate`: not a range: ``"},
           {R"({"sources": ["A1:E1000001"]})", "invalid parameters for `data.consolidate`: the sources are too large"},
           {R"({"sources": ["A1:B2"], "destination": "A1048576"})",
            "The consolidated data doesn't fit below and right of the destination."},
       }) {
    EXPECT_EQ(outcome(run_undoable(engine, "data.consolidate", c.params)), c.want) << c.params;
  }
}

// Columns matched by their top-row labels and rows by position: two columns of one source with the
// same label add into one, in column order, and a shorter source covers only its own rows.
TEST(Consolidate, TopRowLabelsOverRowsByPosition) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "a"}, {"B1", "b"}, {"C1", "A "}, {"A2", "1"}, {"B2", "2"}, {"C2", "3"},
                                  {"A3", "4"}, {"B3", "t"}, {"C3", "5"}, {"E1", "b"}, {"F1", "c"}, {"E2", "10"},
                                  {"F2", "-1"}, {"J3", "old"}})
                  .ok());
  const core::Value empty, div0 = core::Value::error(core::ErrorKind::Div0);
  const auto n = [](double x) { return core::Value::number(x); };
  struct Case {
    const char* function;
    std::vector<core::Value> want;  // H2, I2, J2, H3, I3, J3
  };
  // Label a takes columns A and C, b takes B and E, and c only F. The first row of b is 2 and 10:
  // sum 12, average 6, product 20. In the second row b has only the text t, which count includes
  // and countNums doesn't. E1:F2 has no second data row, so J3 has no value under any function.
  for (const Case& c : std::vector<Case>{
           {"sum", {n(4), n(12), n(-1), n(9), n(0), empty}},
           {"count", {n(2), n(2), n(1), n(2), n(1), empty}},
           {"countNums", {n(2), n(2), n(1), n(2), n(0), empty}},
           {"average", {n(2), n(6), n(-1), n(4.5), div0, empty}},
           {"max", {n(3), n(10), n(-1), n(5), n(0), empty}},
           {"min", {n(1), n(2), n(-1), n(4), n(0), empty}},
           {"product", {n(3), n(20), n(-1), n(20), n(0), empty}},
       }) {
    const std::string params =
        std::string(R"({"sources": "A1:C3;E1:F2", "destination": "H1", "topRow": true, "function": ")") + c.function + "\"}";
    CommandResult r = run_undoable(engine, "data.consolidate", params);
    EXPECT_EQ(outcome(r), R"({"columns":3,"range":"H1:J3","rows":2})") << c.function;
    EXPECT_EQ(formula_at(engine, "H1"), "a");
    EXPECT_EQ(formula_at(engine, "J1"), "c");
    const char* cells[] = {"H2", "I2", "J2", "H3", "I3", "J3"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(value_of(engine, cells[i]), c.want[i]) << c.function << " " << cells[i];
    // The undo brings back the old in J3, so each function has to clear it again. Without it, only
    // the first round would check the clearing.
    ASSERT_TRUE(run(engine, "edit.undo").ok());
  }
}

// Values a formula computed and values it spilled into cells that hold nothing themselves count as
// typed ones do, whether the source holds a spill or not; sources of other sheets too.
TEST(Consolidate, ReadsComputedAndSpilledValues) {
  Engine engine = engine_with_blank_book();
  add_sheet2(engine);
  // SEQUENCE fills A20:A22 with 1, 2, 3, of which only A20 has a stored formula. B20 is then 10
  // and C20 is 2 + 0.5 = 2.5.
  ASSERT_TRUE(type_cells(engine, {{"A20", "=SEQUENCE(3)"}, {"B20", "=A20*10"}, {"B21", "5"}, {"C20", "=A21+0.5"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    model::store_set_cell(model::sheet_mut(wb, 1)->cells, 0, 0, model::Cell{core::Value::number(100), nullptr, 0});
  });
  // The second source starts at column B, so its cells move one column left against the first: E20
  // adds A20, B20 and the 100 from Sheet2, and F20 adds B20 and C20. G21 and F22 stay empty
  // because no source has a value there.
  CommandResult r = run_undoable(engine, "data.consolidate", R"({"sources": "A20:C22;B20:C21;Sheet2!A1", "destination": "E20"})");
  EXPECT_EQ(outcome(r), R"({"columns":3,"range":"E20:G22","rows":3})");
  EXPECT_EQ(number_of(engine, "E20"), 1 + 10 + 100);
  EXPECT_EQ(number_of(engine, "F20"), 10 + 2.5);
  EXPECT_EQ(number_of(engine, "G20"), 2.5);
  EXPECT_EQ(number_of(engine, "E21"), 2 + 5);
  EXPECT_EQ(number_of(engine, "F21"), 5);
  EXPECT_TRUE(value_of(engine, "G21").is_empty());
  EXPECT_EQ(number_of(engine, "E22"), 3);
  EXPECT_TRUE(value_of(engine, "F22").is_empty());
}

// A block large enough to be summed and written in pieces side by side: every row gets what one
// pass over the sources would give it, a text or formula standing in the destination is replaced,
// and a row's other cells stay.
TEST(Consolidate, LargeBlocksAsSmallOnes) {
  constexpr std::uint32_t rows = 33'000;
  Engine engine = engine_with_blank_book();
  // The cells are written straight into the store, which avoids typing tens of thousands of
  // entries one by one. Column A holds the zero-based row number r and column B twice that, so the
  // expected values can be worked out from the row.
  prepare(engine, [](model::Workbook& wb) {
    model::CellStore& cells = model::sheet_mut(wb, 0)->cells;
    for (std::uint32_t r = 0; r < rows; ++r) {
      model::store_set_cell(cells, r, 0, model::Cell{core::Value::number(r), nullptr, 0});
      // A6 gets its value but B6 stays empty. This is the one row where the second result column
      // has nothing to cover it, so the text typed in E6 must go.
      if (r == 5) continue;
      const core::Value b = r % 10 == 0 ? core::Value::text(std::make_shared<const std::string>("x")) : core::Value::number(2.0 * r);
      model::store_set_cell(cells, r, 1, model::Cell{b, nullptr, 0});
      // These cells in column G lie right of the destination D:E on rows that it rewrites. They
      // show that a row's other cells are kept: r = 1007 is G1008.
      if (r % 1000 == 7) model::store_set_cell(cells, r, 6, model::Cell{core::Value::number(-1), nullptr, 0});
    }
  });
  // The three cells stand in the way of the result as a text, a formula, and a text where no
  // result will come.
  ASSERT_TRUE(type_cells(engine, {{"D3", "old"}, {"D9", "=A1"}, {"E6", "gone"}}).ok());
  // Column A is in both sources and column B in just the first, so D is 2r by adding and E is 2r
  // as stored. D9 has r = 8 and gives 16; E7 has r = 6 and gives 12.
  CommandResult r = run_undoable(engine, "data.consolidate", R"({"sources": "A1:B33000;A1:A33000", "destination": "D1"})");
  EXPECT_EQ(outcome(r), R"({"columns":2,"range":"D1:E33000","rows":33000})");
  EXPECT_EQ(number_of(engine, "D1"), 0);
  EXPECT_EQ(number_of(engine, "E1"), 0);  // a text alone sums to 0
  EXPECT_EQ(number_of(engine, "D3"), 4);
  EXPECT_EQ(number_of(engine, "D9"), 16);
  EXPECT_EQ(formula_at(engine, "D9"), "16");
  EXPECT_TRUE(value_of(engine, "E6").is_empty());  // covered by nothing with a value: cleared
  EXPECT_EQ(number_of(engine, "E7"), 12);
  EXPECT_EQ(number_of(engine, "D33000"), 2.0 * (rows - 1));
  EXPECT_EQ(number_of(engine, "E33000"), 2.0 * (rows - 1));
  EXPECT_EQ(number_of(engine, "G1008"), -1);
  EXPECT_TRUE(value_of(engine, "D33001").is_empty());
}

// A block past the size whose rows are fitted: a formula reading it and a table's header in it still
// follow it, as does the undo of a book where nothing reads anything.
TEST(Consolidate, BlocksPastTheFittedSizeReachReadersAndHeaders) {
  constexpr std::uint32_t rows = 110'000;  // two columns: more cells than ROW_FIT_CHANGED_LIMIT
  // The typed cells come last, after the bulk of the data is in the store, so formulas among them
  // are entered over the full sheet.
  const auto book = [&](const std::vector<std::pair<std::string, std::string>>& typed) {
    Engine engine = engine_with_blank_book();
    prepare(engine, [](model::Workbook& wb) {
      model::CellStore& cells = model::sheet_mut(wb, 0)->cells;
      for (std::uint32_t r = 0; r < rows; ++r) {
        model::store_set_cell(cells, r, 0, model::Cell{core::Value::number(r), nullptr, 0});
        model::store_set_cell(cells, r, 1, model::Cell{core::Value::number(2.0 * r), nullptr, 0});
      }
    });
    for (const auto& [at, text] : typed) EXPECT_TRUE(type_cells(engine, {{at, text}}).ok());
    return engine;
  };
  const std::string params = R"({"sources": "A1:B110000;A1:B110000", "destination": "D1"})";
  {
    // With nothing typed there is no formula in the book at all. run_undoable matters most here,
    // since undo and redo have to restore 220,000 cells with no reader to follow them.
    Engine engine = book({});
    CommandResult r = run_undoable(engine, "data.consolidate", params);
    EXPECT_EQ(outcome(r), R"({"columns":2,"range":"D1:E110000","rows":110000})");
    EXPECT_EQ(number_of(engine, "D110000"), 2.0 * (rows - 1));
    EXPECT_EQ(number_of(engine, "E110000"), 4.0 * (rows - 1));
  }
  {
    // Row 5 has r = 4, so D5 is 4 + 4 = 8 and E5 is 8 + 8 = 16. H1 read empty cells before the
    // command and must be recalculated after it.
    Engine engine = book({{"H1", "=D5+E5"}});
    ASSERT_TRUE(run(engine, "data.consolidate", params).ok());
    EXPECT_EQ(number_of(engine, "H1"), 8 + 16);
  }
  {
    Engine engine = book({{"D1", "first"}, {"E1", "second"}});
    // The table takes its column names from D1 and E1, which the command then overwrites. Both
    // cells become 0; the first column must be named after it, and for the second it is enough
    // that the old name is gone.
    ASSERT_TRUE(run(engine, "insert.table", R"({"range": "D1:E3"})").ok());
    ASSERT_TRUE(run(engine, "data.consolidate", params).ok());
    const model::Table& table = engine.books[0].model->sheets[0]->tables.at(0);
    EXPECT_EQ(table.columns.at(0).name, "0");
    EXPECT_NE(table.columns.at(1).name, "second");
  }
}

TEST(Scenarios, AddShowDeleteAndTheStore) {
  Engine engine = engine_with_blank_book();
  add_sheet2(engine);
  ASSERT_EQ(model_of(engine).active_sheet, 0u);
  ASSERT_TRUE(type_cells(engine, {{"B2", "1"}, {"B3", "=1/0"}}).ok());

  // The name is trimmed, and the cells keep the order in which they are first named, with the
  // repeated B2 dropped. No values are given, so the current ones are taken: null for the empty
  // B4, and the error as its text.
  CommandResult added = run_undoable(engine, "data.scenarioAdd", R"({"name": "  Plan A  ", "changing": "B4,B2:B3,B2"})");
  EXPECT_EQ(outcome(added),
            R"({"changing":"B4,B2,B3","comment":"","name":"Plan A","sheet":"Sheet1","values":[null,1.0,"#DIV/0!"]})");
  // Names are unique per sheet and without regard to case. PLAN A is allowed because its cells are
  // on Sheet2, while the next call, for Sheet1, collides with Plan A.
  EXPECT_TRUE(run(engine, "data.scenarioAdd", R"({"name": "PLAN A", "changing": "Sheet2!A1:A3", "values": [1,2,3]})").ok());
  EXPECT_EQ(outcome(run(engine, "data.scenarioAdd", R"({"name": "plan a", "changing": "B2"})")),
            "A scenario named 'plan a' already exists on this sheet.");
  // The values are kept as input and not worked out yet. When the scenario is shown, the formula
  // is entered as a formula, TRUE becomes a boolean, and null empties its cell.
  CommandResult replaced = run_undoable(
      engine, "data.scenarioAdd",
      R"({"name": "plan a", "changing": "B2,B3,B4,B5", "values": [5, "=B2*2", null, "TRUE"], "replace": true})");
  ASSERT_TRUE(replaced.ok()) << outcome(replaced);
  const auto all = run(engine, "data.scenarioManager", R"({"sheet": "*"})");
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all.value()["scenarios"].size(), 2u);
  EXPECT_EQ(all.value()["scenarios"][0]["name"], "plan a");  // replaced in place
  // Without a sheet, only the scenarios of the active sheet are listed. A sheet name that doesn't
  // exist gives an empty list and no error.
  EXPECT_EQ(run(engine, "data.scenarioManager").value()["scenarios"].size(), 1u);
  EXPECT_EQ(run(engine, "data.scenarioManager", R"({"sheet": "Nosuch"})").value()["scenarios"].size(), 0u);

  // Looking up a name ignores case but not spaces, whereas adding trims the name first. That is
  // why the leading space fails here and PLAN a succeeds below.
  EXPECT_EQ(outcome(run(engine, "data.scenarioShow", R"({"name": " Plan A"})")),
            "invalid parameters for `data.scenarioShow`: no scenario named ` Plan A`");
  ASSERT_TRUE(run_undoable(engine, "data.scenarioShow", R"({"name": "PLAN a"})").ok());
  EXPECT_EQ(number_of(engine, "B2"), 5);
  EXPECT_EQ(formula_at(engine, "B3"), "=B2*2");
  EXPECT_EQ(number_of(engine, "B3"), 10);
  // Row 3, column 1 counted from zero is B4. Its null must leave no stored cell at all, not a cell
  // with an empty value.
  EXPECT_EQ(model::get_cell(model_of(engine).sheets[0]->cells, 3, 1), nullptr);
  EXPECT_EQ(value_of(engine, "B5"), core::Value::boolean(true));

  struct Case {
    const char* id;
    const char* params;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{
           {"data.scenarioAdd", R"({"name": "x", "changing": "B2:B4", "values": [1, 2]})",
            "invalid parameters for `data.scenarioAdd`: 2 values for 3 changing cells"},
           {"data.scenarioAdd", R"({"name": "  ", "changing": "B2"})", "invalid parameters for `data.scenarioAdd`: missing `name`"},
           {"data.scenarioAdd", R"({"name": "x"})", "invalid parameters for `data.scenarioAdd`: missing `changing`"},
           {"data.scenarioAdd", R"({"name": "x", "changing": " , "})", "invalid parameters for `data.scenarioAdd`: no changing cells"},
           {"data.scenarioAdd", R"({"name": "x", "changing": "A1:A33"})",
            "invalid parameters for `data.scenarioAdd`: too many cells (at most 32)"},
           {"data.scenarioDelete", R"({})", "invalid parameters for `data.scenarioDelete`: missing `name`"},
           {"data.scenarioDelete", R"({"name": "zzz"})", "invalid parameters for `data.scenarioDelete`: no scenario named `zzz`"},
       }) {
    EXPECT_EQ(outcome(run_undoable(engine, c.id, c.params)), c.want) << c.params;
  }
  std::string long_name(256, 'n');
  EXPECT_EQ(outcome(run(engine, "data.scenarioAdd", R"({"name": ")" + long_name + R"(", "changing": "B2"})")),
            "invalid parameters for `data.scenarioAdd`: the name is too long (255 characters max)");

  // The same call works twice. First it finds the scenario on the active sheet; once that is gone,
  // it finds PLAN A, which belongs to Sheet2.
  EXPECT_EQ(outcome(run_undoable(engine, "data.scenarioDelete", R"({"name": "plan A"})")), R"({"deleted":"plan a"})");
  EXPECT_EQ(outcome(run(engine, "data.scenarioDelete", R"({"name": "plan A"})")), R"({"deleted":"PLAN A"})");
  // The scenarios are stored in a defined name, which has to go with the last of them so that no
  // empty store is left in the workbook.
  for (const model::DefinedName& n : *model_of(engine).names) EXPECT_NE(n.name, "_sc_scenarios");
}

TEST(Scenarios, LimitAndUnreadableStore) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    // The full list is written directly into the store, as adding 1000 scenarios by command would
    // take far longer. One more is then refused, but replacing s5 is allowed because the number
    // stays the same.
    std::vector<model::Scenario> list(1000);
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = {"s" + std::to_string(i), "Sheet1", "A1", {"1"}, ""};
    model::store_scenarios(wb, list);
  });
  EXPECT_EQ(outcome(run(engine, "data.scenarioAdd", R"({"name": "new", "changing": "A1"})")),
            "invalid parameters for `data.scenarioAdd`: too many scenarios");
  EXPECT_TRUE(run(engine, "data.scenarioAdd", R"({"name": "s5", "changing": "A1", "replace": true})").ok());

  prepare(engine, [](model::Workbook& wb) {
    // The store is a formula holding one string literal, so each quote in its JSON is doubled. The
    // entry here has a name, a sheet and cells but neither values nor comment; the list must then
    // read as empty, and adding must still work and start a new one.
    for (model::DefinedName& n : wb.names.mut())
      if (n.name == "_sc_scenarios") n.formula = R"("[{""name"":""a"",""sheet"":""Sheet1"",""changing"":""A1""}]")";
  });
  EXPECT_EQ(run(engine, "data.scenarioManager", R"({"sheet": "*"})").value()["scenarios"].size(), 0u);
  ASSERT_TRUE(run(engine, "data.scenarioAdd", R"({"name": "fresh", "changing": "A1"})").ok());
  EXPECT_EQ(run(engine, "data.scenarioManager", R"({"sheet": "*"})").value()["scenarios"].size(), 1u);
}

TEST(Scenarios, FollowInsertsDeletesAndRenames) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "data.scenarioAdd", R"({"name": "s", "changing": "B2,B5", "values": [1, 2]})").ok());
  // A row inserted above moves both changing cells down by one, from B2 and B5 to B3 and B6. The
  // scenario must follow in the way a formula's references do.
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "1:1"})").ok());
  EXPECT_EQ(run(engine, "data.scenarioManager").value()["scenarios"][0]["changing"], "B3,B6");
  ASSERT_TRUE(run_undoable(engine, "sheet.rename", R"({"sheet": "Sheet1", "name": "Plan"})").ok());
  EXPECT_EQ(run(engine, "data.scenarioManager").value()["scenarios"][0]["sheet"], "Plan");
  ASSERT_TRUE(run(engine, "data.scenarioShow", R"({"name": "s"})").ok());
  EXPECT_EQ(number_of(engine, "B6"), 2);
  // Deleting row 3 removes the first changing cell and moves the second from B6 to B5. The lost
  // cell stays in the list as #REF!, which keeps the values lined up with their cells, and showing
  // the scenario is refused as a whole.
  ASSERT_TRUE(run(engine, "home.deleteRows", R"({"rows": "3:3"})").ok());
  EXPECT_EQ(run(engine, "data.scenarioManager").value()["scenarios"][0]["changing"], "#REF!,B5");
  EXPECT_EQ(outcome(run(engine, "data.scenarioShow", R"({"name": "s"})")), "A changing cell of scenario 's' was deleted.");
}

TEST(Scenarios, LongStoreSurvivesSavedFiles) {
  for (const char* file : {"whatif_long_store.xlsx", "whatif_long_store.json"}) {
    Engine engine = engine_with_blank_book();
    // The comment is saved as part of the one string that holds the scenarios, so its length makes
    // that string at least 100,000 characters long. Both file formats have to bring it back whole.
    const std::string comment(100'000, 'c');
    ASSERT_TRUE(run(engine, "data.scenarioAdd", R"({"name": "long", "changing": "A1", "comment": ")" + comment + R"("})").ok());
    const std::string path = (std::filesystem::temp_directory_path() / file).string();
    // The parameters are built as JSON and dumped, not pasted together, so that backslashes in a
    // Windows path are escaped.
    ASSERT_TRUE(run(engine, "file.saveAs", Json{{"path", path}}.dump()).ok()) << file;
    // A new engine reads the file, so what is listed can only come from the disk and not from the
    // workbook still open in the first one.
    Engine reopened;
    ASSERT_TRUE(run(reopened, "file.open", Json{{"path", path}}.dump()).ok()) << file;
    const CommandResult listed = run(reopened, "data.scenarioManager", R"({"sheet": "*"})");
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value()["scenarios"].size(), 1u) << file;
    EXPECT_EQ(listed.value()["scenarios"][0]["comment"], comment) << file;
    std::filesystem::remove(path);
  }
}

}  // namespace quorvel::engine::whatif_commands_test
