// Undo and redo of cell edits bring the dependency graph along by the cells that differ between the
// models instead of rebuilding it: after every step the graph registers exactly what a graph rebuilt
// from the model registers, and later edits recalculate as in a model whose graph was rebuilt.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/graph.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// Every registration as text, in key order: cell, its rectangles, whether it is volatile.
std::vector<std::string> registrations(const calc::DependencyGraph& graph) {
  std::vector<std::string> out;
  for (const auto& [key, view] : graph.precedents) {
    std::string line = std::to_string(key.sheet) + "!" + core::cell_ref_to_a1(core::CellRef{key.row, key.col}) + ":";
    for (const calc::SheetRange& r : view.precedents()) {
      line += " " + std::to_string(r.sheet) + "!" + core::range_ref_to_a1(r.rect());
    }
    if (view.is_volatile) line += " volatile";
    out.push_back(std::move(line));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The formulas that read each of a few cells, as the live graph finds them.
std::vector<std::string> readers(const calc::DependencyGraph& graph) {
  std::vector<std::string> out;
  for (const char* at : {"A1", "A2", "A5", "B1", "C3", "D1"}) {
    const core::CellRef c = cell(at);
    std::vector<calc::CellKey> found;
    calc::direct_dependents(graph, 0, c.row, c.col, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::string line = std::string(at) + " <-";
    for (const calc::CellKey& k : found) line += " " + core::cell_ref_to_a1(core::CellRef{k.row, k.col});
    out.push_back(std::move(line));
  }
  return out;
}

void expect_graph_of_model(const Engine& engine) {
  calc::DependencyGraph rebuilt;
  calc::rebuild_dependency_graph(rebuilt, model_of(engine));
  EXPECT_EQ(registrations(engine.books[0].calc.graph.get()), registrations(rebuilt));
  EXPECT_EQ(readers(engine.books[0].calc.graph.get()), readers(rebuilt));
}

void set_cell(Engine& engine, const std::string& at, const std::string& input) {
  ASSERT_TRUE(run(engine, "cell.set", nlohmann::json{{"cell", at}, {"input", input}}.dump()).ok()) << at;
}

TEST(UndoGraph, CellEditsCarryTheGraphThroughUndoAndRedo) {
  Engine engine = engine_with_blank_book();
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"A1", "1"},          {"B1", "=A1*2"},   {"C1", "=SUM(A1:A10)"}, {"D1", "=NOW()+A2"},
      {"B1", "=A5*3"},      {"E5", "=B1+C1"},  {"C1", "5"},            {"C3", "=SUM(A:A)"},
      {"C3", ""},           {"A2", "=C1+D1"}};
  for (const auto& [at, input] : edits) set_cell(engine, at, input);
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"rows": "3:3"})").ok());  // a step that keeps a graph
  set_cell(engine, "G1", "=A6+B1");
  set_cell(engine, "A1", "2");
  expect_graph_of_model(engine);

  // Single and multiple steps back and forth, across the structural step and back over it.
  for (const char* step : {R"({"steps": 1})", R"({"steps": 2})", R"({"steps": 4})", R"({"steps": 1})"}) {
    SCOPED_TRACE(std::string("undo ") + step);
    ASSERT_TRUE(run(engine, "edit.undo", step).ok());
    expect_graph_of_model(engine);
  }
  for (const char* step : {R"({"steps": 2})", R"({"steps": 1})"}) {
    SCOPED_TRACE(std::string("redo ") + step);
    ASSERT_TRUE(run(engine, "edit.redo", step).ok());
    expect_graph_of_model(engine);
  }
  // The cell-edit steps left behind hold no graph: stepping to them follows the cells.
  for (const UndoStep& s : engine.books[0].redo) {
    if (s.label == "Enter Cell") EXPECT_EQ(s.graph, nullptr);
  }
  ASSERT_TRUE(run(engine, "edit.undo", R"({"steps": 20})").ok());
  expect_graph_of_model(engine);
  ASSERT_TRUE(run(engine, "edit.redo", R"({"steps": 9})").ok());
  expect_graph_of_model(engine);

  // Edits after the steps recalculate what reads them.
  set_cell(engine, "A1", "7");
  set_cell(engine, "A5", "4");
  expect_graph_of_model(engine);
  EXPECT_EQ(number_of(engine, "B1"), 12.0);  // =A5*3 after the first nine edits
  EXPECT_EQ(number_of(engine, "E5"), 17.0);  // =B1+C1, C1 holding 5
}

}  // namespace
}  // namespace quorvel::engine::testing
