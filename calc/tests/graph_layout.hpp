#pragma once
// A dependency graph written out whole, for tests that compare two graphs.

#include <string>
#include <vector>

#include "calc/graph.hpp"

namespace quorvel::calc::testing {

// Every part of the graph as lines in the order it holds them (slots, lists, trees), so that two
// graphs give the same lines only when they were filled alike.
inline std::vector<std::string> graph_layout(const DependencyGraph& g) {
  std::vector<std::string> out;
  auto key = [](const CellKey& k) {
    return std::to_string(k.sheet) + "!" + std::to_string(k.row) + "," + std::to_string(k.col);
  };
  for (const auto& [k, view] : g.precedents) {
    std::string line = "reg " + key(k) + (view.is_volatile ? " volatile" : "");
    for (const SheetRange& r : view.precedents()) {
      line += " " + std::to_string(r.sheet) + ":" + std::to_string(r.top) + "," + std::to_string(r.left) + "-" +
              std::to_string(r.bottom) + "," + std::to_string(r.right);
    }
    out.push_back(std::move(line));
  }
  g.cell_dependents.for_each_cell([&](const CellKey& cell, const auto& append) {
    std::vector<CellKey> formulas;
    append(formulas);
    std::string line = "cell " + key(cell);
    for (const CellKey& f : formulas) line += " " + key(f);
    out.push_back(std::move(line));
  });
  auto index_lines = [&](const std::string& head, const auto& index) {
    std::string line = head;
    for (const auto& e : index.entries) line += " " + std::to_string(e.top) + "-" + std::to_string(e.bottom) + ">" + key(e.dependent);
    for (const auto d : index.dead) line += " d" + std::to_string(d);
    for (const auto b : index.max_bottom) line += " m" + std::to_string(b);
    line += " pending " + std::to_string(index.pending.size());
    out.push_back(std::move(line));
  };
  for (const auto& [k, index] : g.column_index) index_lines("column " + std::to_string(k.sheet) + ":" + std::to_string(k.col), index);
  for (const auto& [sheet, index] : g.area_index) index_lines("area " + std::to_string(sheet), index);
  for (const CellKey& k : g.volatile_cells) out.push_back("volatile " + key(k));
  return out;
}

}  // namespace quorvel::calc::testing
