#pragma once
// Building the dependency graph of a full recalculation beside the first pass's evaluation.

#include <cstddef>
#include <exception>
#include <span>
#include <thread>

#include "calc/cell_eval.hpp"
#include "calc/graph.hpp"

namespace quorvel::model {
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::calc {

// build_dependency_graph of the formulas of a pass's cells, read where the cells hold them: each its
// key, tree and shift.
void build_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook,
                            std::span<const PassCells::Entry> listed, unsigned threads = 1);

// Builds the graph of the listed formulas on a thread of its own while the caller evaluates, which
// only reads the workbook; `wait` hands the graph over. The caller must not change the workbook, the
// list or the graph before `wait`. The build lets go of the list's keys, trees, shifts and formulas
// as it goes (its parsed trees stay). With fewer than `thread_formulas` formulas, or one core, the graph
// is built at once in the constructor, as a thread would cost more than it saves. The build itself
// runs on up to `threads` threads (0: one per core).
class GraphBuild {
 public:
  GraphBuild(DependencyGraph& graph, const model::Workbook& workbook, RegisteredFormulas& listed,
             std::size_t thread_formulas, unsigned threads);
  // The same for the formulas of the first pass's cells, which the build reads in place (their keys,
  // trees and shifts, which the pass never changes): they must stay where they are until `join`.
  GraphBuild(DependencyGraph& graph, const model::Workbook& workbook, std::span<const PassCells::Entry> listed,
             std::size_t thread_formulas, unsigned threads);
  GraphBuild(const GraphBuild&) = delete;
  GraphBuild& operator=(const GraphBuild&) = delete;
  ~GraphBuild();  // waits for the thread, if any, and stores the graph if `wait` did not

  // Waits for the graph and stores it; rethrows what the build threw. Once only.
  void wait();
  // Waits for the thread, if any, without taking the graph yet: the listed formulas are free to go.
  void join();

 private:
  void start(std::size_t formulas, std::size_t thread_formulas);
  void build_into(DependencyGraph& graph);
  void build() noexcept;

  DependencyGraph& graph_;
  const model::Workbook& workbook_;
  RegisteredFormulas* listed_ = nullptr;
  std::span<const PassCells::Entry> entries_;
  unsigned threads_;
  DependencyGraph built_;
  std::exception_ptr error_;
  std::thread thread_;
  bool handed_over_ = false;
};

}  // namespace quorvel::calc
