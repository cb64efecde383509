// A workbook opens with its dependency graph left for later and built when first read: every command
// after the open gives the values, results and graph that it gives after an open that built the graph
// at once, also in a copy of the engine taken while the graph was still to be built, and with the
// graph built in the background racing the command.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calc/graph.hpp"
#include "calc/tests/graph_layout.hpp"
#include "engine/value_json.hpp"
#include "model/cell_store.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing::graph_later_test {
namespace {

// A model of values and formulas of several kinds on two sheets, as a file would give it: formulas
// typed into a blank book, their values then recalculated by each open.
model::Workbook source_model(bool spills) {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(run(engine, "home.insertSheet").ok());
  EXPECT_TRUE(type_cells(engine, {{"A1", "=Sheet1!B2*2"}, {"B1", "=SUM(Sheet1!A1:A8)"}}, 1).ok());
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet":"Sheet1"})").ok());
  std::vector<std::pair<std::string, std::string>> cells;
  for (int r = 1; r <= 8; ++r) {
    const std::string row = std::to_string(r);
    cells.emplace_back("A" + row, std::to_string(r * 3));
    cells.emplace_back("B" + row, std::to_string(r % 3));
    cells.emplace_back("C" + row, "=A" + row + "*B" + row);
    cells.emplace_back("D" + row, r == 1 ? "=C1" : "=D" + std::to_string(r - 1) + "+C" + row);
  }
  cells.emplace_back("F1", "=SUMIFS(A1:A8,B1:B8,1)");
  cells.emplace_back("F2", "=VLOOKUP(9,A1:D8,4,FALSE)");
  cells.emplace_back("F3", "=Sheet2!B1+F1");
  cells.emplace_back("F4", "=A1*10-F1");
  if (spills) cells.emplace_back("H1", "=SEQUENCE(3)*A1");
  EXPECT_TRUE(type_cells(engine, cells).ok());
  return model::Workbook(model_of(engine));
}

// An engine with the model opened as the open road does (graph left for later), or with the graph
// built by the open's own recalculation, as an open did before it was left for later.
Engine opened(const model::Workbook& model, bool later) {
  Engine engine;
  engine.books.push_back(new_open_workbook(model, std::nullopt, "Book"));
  if (!later) {
    OpenWorkbook& book = engine.books.back();
    model::Workbook copy = model;
    book.calc = calc::CalcState{};
    calc::recalculate_all(book.calc, copy);
    book.model = std::make_shared<const model::Workbook>(std::move(copy));
    book.saved_model = book.model;
  }
  engine.active = 0;
  return engine;
}

// Every stored cell of every sheet: formula text and value.
std::vector<std::string> cells_of(const Engine& engine) {
  std::vector<std::string> out;
  const model::Workbook& wb = model_of(engine);
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    const core::RangeRef all{{0, 0}, {core::MAX_ROW, core::MAX_COL}};
    for (const model::CellEntry& e : model::cells_in_range(wb.sheets[s]->cells, all)) {
      out.push_back(std::to_string(s) + "!" + core::cell_ref_to_a1(core::CellRef{e.row, e.col}) + " " +
                    (e.cell.formula ? "=" + e.cell.formula->text + " " : "") + cell_value_to_json(e.cell.value).dump());
    }
  }
  return out;
}

std::vector<std::string> graph_of(const Engine& engine) {
  return calc::testing::graph_layout(engine.books[engine.active].calc.graph.get());
}

struct Step {
  const char* id;
  const char* params;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a plain value", {{"cell.set", R"({"cell":"A3","input":"7"})"}}},
      {"a formula", {{"cell.set", R"({"cell":"E5","input":"=SUM(C1:C8)-B2"})"}}},
      {"a row insert", {{"home.insertRows", R"({"rows":"3:3"})"}, {"cell.set", R"({"cell":"A1","input":"5"})"}}},
      {"a row insert undone and redone",
       {{"home.insertRows", R"({"rows":"3:3"})"},
        {"edit.undo", "{}"},
        {"cell.set", R"({"cell":"A2","input":"11"})"},
        {"edit.undo", "{}"},
        {"edit.redo", "{}"}}},
      {"edits undone and redone",
       {{"cell.set", R"({"cell":"A2","input":"40"})"},
        {"cell.set", R"({"cell":"C9","input":"=D8*2"})"},
        {"edit.undo", R"({"steps":2})"},
        {"edit.redo", "{}"}}},
      {"a table", {{"insert.table", R"({"range":"A1:D8","header":true})"}, {"cell.set", R"({"cell":"A4","input":"1"})"}}},
      {"precedents and dependents",
       {{"formulas.tracePrecedents", R"({"cell":"F3"})"}, {"formulas.traceDependents", R"({"cell":"A1"})"}}},
      {"goal seek", {{"data.goalSeek", R"({"set":"F4","to":100,"changing":"A1"})"}}},
      {"calculate now", {{"formulas.calculateNow", "{}"}, {"cell.set", R"({"cell":"B3","input":"2"})"}}},
  };
  return all;
}

// Runs the steps, each result as text.
std::vector<std::string> run_steps(Engine& engine, const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps) {
    const CommandResult r = run(engine, s.id, s.params);
    EXPECT_TRUE(r.ok()) << s.id << ": " << outcome(r);
    out.push_back(std::string(s.id) + " " + outcome(r));
  }
  return out;
}

TEST(GraphLater, CommandsAfterTheOpenAsAfterAnOpenThatBuiltTheGraph) {
  const model::Workbook model = source_model(false);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Engine eager = opened(model, false);
    Engine later = opened(model, true);
    ASSERT_FALSE(eager.books[0].calc.graph.later());
    ASSERT_TRUE(later.books[0].calc.graph.later());
    EXPECT_EQ(cells_of(later), cells_of(eager));
    // A copy taken while the graph is still to be built, and one whose build runs in the background.
    Engine copied = later;
    Engine background = later;
    build_graphs_in_background(background);
    const std::vector<std::string> expected = run_steps(eager, c.steps);
    for (Engine* e : {&later, &copied, &background}) {
      EXPECT_EQ(run_steps(*e, c.steps), expected);
      EXPECT_EQ(cells_of(*e), cells_of(eager));
      EXPECT_EQ(graph_of(*e), graph_of(eager));
    }
  }
}

TEST(GraphLater, AnOpenThatPlacesSpillsBuildsTheGraph) {
  const model::Workbook model = source_model(true);
  Engine later = opened(model, true);
  Engine eager = opened(model, false);
  EXPECT_FALSE(later.books[0].calc.graph.later());
  EXPECT_EQ(cells_of(later), cells_of(eager));
  EXPECT_EQ(graph_of(later), graph_of(eager));
  ASSERT_TRUE(run(later, "cell.set", R"({"cell":"A1","input":"2"})").ok());
  ASSERT_TRUE(run(eager, "cell.set", R"({"cell":"A1","input":"2"})").ok());
  EXPECT_EQ(cells_of(later), cells_of(eager));
  EXPECT_EQ(value_of(later, "H3").as_number(), value_of(eager, "H3").as_number());
}

TEST(GraphLater, ABookClosedOrTheEngineGoneWhileItsGraphIsBuilt) {
  const model::Workbook model = source_model(false);
  {
    Engine engine = opened(model, true);
    engine.books.push_back(new_open_workbook(model, std::nullopt, "Second"));
    build_graphs_in_background(engine);
    close_book(engine, 0);
    EXPECT_EQ(engine.books.size(), 1u);
  }
  {
    Engine engine = opened(model, true);
    build_graphs_in_background(engine);
    build_graphs_in_background(engine);  // started once
  }
}

}  // namespace
}  // namespace quorvel::engine::testing::graph_later_test
