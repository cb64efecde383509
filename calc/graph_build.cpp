#include "calc/graph_build.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "calc/recalc.hpp"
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

// A graph left for later, shared by the slots copied from the one that left it. Whoever moves the
// stage from Waiting to Building (a reader, or the thread started for it) builds the graph without
// the lock; the others wait for Built.
struct LaterGraph {
  enum class Stage : std::uint8_t { Waiting, Building, Built };
  std::mutex mutex;
  std::condition_variable built;
  Stage stage = Stage::Waiting;
  std::shared_ptr<const model::Workbook> workbook;  // given after the recalculation, let go once built
  unsigned threads = 0;
  std::size_t holders = 1;  // slots that have not taken the graph yet
  DependencyGraph graph;    // once built, until the last of those takes it
  std::thread thread;

  LaterGraph() = default;
  LaterGraph(const LaterGraph&) = delete;
  LaterGraph& operator=(const LaterGraph&) = delete;
  ~LaterGraph() {
    if (thread.joinable()) thread.join();
  }

  // Builds the graph while the stage is Waiting and the workbook given, with the lock held on entry
  // and on return; what the build threw is given back, and leaves the stage Waiting for another try.
  std::exception_ptr build(std::unique_lock<std::mutex>& lock, const char* where) {
    stage = Stage::Building;
    const std::shared_ptr<const model::Workbook> book = workbook;
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    DependencyGraph made;
    std::exception_ptr error;
    std::size_t formulas = 0;
    double listed_ms = 0;
    try {
      RegisteredFormulas listed;
      list_registered_formulas(*book, listed);
      formulas = listed.keys.size();
      listed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      build_dependency_graph_releasing(made, *book, listed, threads != 0 ? threads : core::usable_processors());
    } catch (...) {
      error = std::current_exception();
    }
    const double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::shared_ptr<const model::Workbook> let_go;  // outlives the lock: the last hold of a book frees it all
    lock.lock();
    if (error) {
      stage = Stage::Waiting;
    } else {
      stage = Stage::Built;
      if (holders > 0) graph = std::move(made);
      let_go = std::move(workbook);
      if (std::getenv("QUORVEL_PROFILE") != nullptr) {
        std::fprintf(stderr, "graph built later %s: %zu formulas, listed %.1f ms, built %.1f ms\n", where, formulas,
                     listed_ms, total_ms - listed_ms);
      }
    }
    built.notify_all();
    lock.unlock();
    let_go.reset();
    lock.lock();
    return error;
  }

  void build_in_background() noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    // Nobody left to take it, or a reader came first. What the build throws is left for a reader,
    // which builds again.
    if (stage != Stage::Waiting || holders == 0 || !workbook) return;
    (void)build(lock, "in the background");
  }
};

GraphSlot::GraphSlot(const GraphSlot& other) {
  if (other.ready_.load(std::memory_order_acquire)) {
    graph_ = other.graph_;
    return;
  }
  const std::lock_guard<std::mutex> lock(other.later_->mutex);
  if (other.ready_.load(std::memory_order_relaxed)) {
    graph_ = other.graph_;  // another reader of `other` took its graph meanwhile
    return;
  }
  later_ = other.later_;
  ++later_->holders;
  ready_.store(false, std::memory_order_release);
}

GraphSlot::GraphSlot(GraphSlot&& other) noexcept
    : graph_(std::move(other.graph_)), later_(std::move(other.later_)),
      ready_(other.ready_.load(std::memory_order_acquire)) {
  other.graph_ = DependencyGraph{};
  other.ready_.store(true, std::memory_order_release);
}

GraphSlot& GraphSlot::operator=(const GraphSlot& other) {
  if (this != &other) *this = GraphSlot(other);
  return *this;
}

GraphSlot& GraphSlot::operator=(GraphSlot&& other) noexcept {
  if (this == &other) return *this;
  let_go();
  graph_ = std::move(other.graph_);
  later_ = std::move(other.later_);
  ready_.store(other.ready_.load(std::memory_order_acquire), std::memory_order_release);
  other.graph_ = DependencyGraph{};
  other.ready_.store(true, std::memory_order_release);
  return *this;
}

GraphSlot& GraphSlot::operator=(DependencyGraph graph) {
  let_go();
  graph_ = std::move(graph);
  return *this;
}

GraphSlot::~GraphSlot() { let_go(); }

void GraphSlot::let_go() noexcept {
  if (!later_) return;
  std::shared_ptr<const model::Workbook> unused;  // outlives the lock
  if (!ready_.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> lock(later_->mutex);
    if (--later_->holders == 0 && later_->stage == LaterGraph::Stage::Waiting) unused = std::move(later_->workbook);
    ready_.store(true, std::memory_order_release);
  }
  // The last slot of a build running in the background waits for it here.
  later_.reset();
}

void GraphSlot::resolve() const {
  if (ready_.load(std::memory_order_acquire)) return;
  LaterGraph& later = *later_;
  std::unique_lock<std::mutex> lock(later.mutex);
  if (ready_.load(std::memory_order_relaxed)) return;
  while (later.stage != LaterGraph::Stage::Built) {
    if (later.stage == LaterGraph::Stage::Building) {
      later.built.wait(lock);
      continue;
    }
    if (!later.workbook) throw std::logic_error("a dependency graph left for later was read before its workbook was given");
    if (std::exception_ptr error = later.build(lock, "on first read")) std::rethrow_exception(error);
  }
  // Another reader of this slot, waiting as this one did, may have taken the graph first.
  if (ready_.load(std::memory_order_relaxed)) return;
  if (later.holders == 1) {
    graph_ = std::move(later.graph);
    later.graph = DependencyGraph{};
  } else {
    graph_ = later.graph;
  }
  --later.holders;
  ready_.store(true, std::memory_order_release);
}

DependencyGraph& GraphSlot::get() {
  resolve();
  // Taken: the build is no more use to this slot.
  if (later_) later_.reset();
  return graph_;
}

const DependencyGraph& GraphSlot::get() const {
  resolve();
  return graph_;
}

DependencyGraph GraphSlot::take() {
  DependencyGraph out = std::move(get());
  graph_ = DependencyGraph{};
  return out;
}

void GraphSlot::leave_for_later(unsigned threads) {
  let_go();
  graph_ = DependencyGraph{};
  later_ = std::make_shared<LaterGraph>();
  later_->threads = threads;
  ready_.store(false, std::memory_order_release);
}

void GraphSlot::build_later_from(std::shared_ptr<const model::Workbook> workbook) {
  if (ready_.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(later_->mutex);
  later_->workbook = std::move(workbook);
}

void GraphSlot::build_in_background() {
  if (ready_.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(later_->mutex);
  LaterGraph& later = *later_;
  if (later.stage != LaterGraph::Stage::Waiting || later.thread.joinable() || !later.workbook) return;
  try {
    later.thread = std::thread([&later] { later.build_in_background(); });
  } catch (const std::system_error&) {
    // No thread to be had: the first reader builds it.
  }
}

}  // namespace quorvel::calc
