#include "calc/graph_build.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/processors.hpp"

namespace quorvel::calc {

GraphBuild::GraphBuild(DependencyGraph& graph, const model::Workbook& workbook, RegisteredFormulas& listed,
                       std::size_t thread_formulas, unsigned threads)
    : graph_(graph), workbook_(workbook), listed_(&listed),
      threads_(threads != 0 ? threads : core::usable_processors()) {
  start(listed.keys.size(), thread_formulas);
}

GraphBuild::GraphBuild(DependencyGraph& graph, const model::Workbook& workbook,
                       std::span<const PassCells::Entry> listed, std::size_t thread_formulas, unsigned threads)
    : graph_(graph), workbook_(workbook), entries_(listed),
      threads_(threads != 0 ? threads : core::usable_processors()) {
  start(listed.size(), thread_formulas);
}

void GraphBuild::start(std::size_t formulas, std::size_t thread_formulas) {
  // The old graph goes now, so that it and the new one never take room together.
  graph_ = DependencyGraph{};
  if (formulas >= thread_formulas && core::usable_processors() >= 2) {
    try {
      thread_ = std::thread([this] { build(); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: built here instead.
    }
  }
  build_into(graph_);
  handed_over_ = true;
}

void GraphBuild::build_into(DependencyGraph& graph) {
  if (listed_ != nullptr) {
    build_dependency_graph_releasing(graph, workbook_, *listed_, threads_);
  } else {
    build_dependency_graph(graph, workbook_, entries_, threads_);
  }
}

GraphBuild::~GraphBuild() {
  if (thread_.joinable()) thread_.join();
  // Left without a wait (the evaluation threw): the graph still takes its place.
  if (!handed_over_ && !error_) graph_ = std::move(built_);
}

void GraphBuild::build() noexcept {
  try {
    build_into(built_);
  } catch (...) {
    error_ = std::current_exception();
  }
}

void GraphBuild::join() {
  if (thread_.joinable()) thread_.join();
}

void GraphBuild::wait() {
  if (thread_.joinable()) thread_.join();
  if (handed_over_) return;
  handed_over_ = true;
  if (error_) std::rethrow_exception(error_);
  graph_ = std::move(built_);
}

}  // namespace quorvel::calc
