#pragma once
// The recalculation driver: brings the values of formula cells and the arrays they spill up to date,
// fully or from a list of changed cells.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/graph.hpp"
#include "calc/kept_reads.hpp"
#include "calc/lookup_rows.hpp"
#include "calc/shared_read_stats.hpp"
#include "calc/used_extents.hpp"

namespace quorvel::model {
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::calc {

class PassCells;
struct LaterGraph;

// The dependency graph of a calculation state, or the promise of it. A graph left for later (see
// recalculate_all_graph_later) is built from the workbook it was left with the first time anything
// reads it, on the reader's thread, or on a thread started for it by `build_in_background`, which
// the reader then waits for. A copy of a slot whose graph is still to be built shares that one
// build, and each copy then holds the graph as its own. Several threads may read one slot at once
// through its const members; a change of the slot excludes every other use of it.
class GraphSlot {
 public:
  GraphSlot() = default;
  explicit GraphSlot(DependencyGraph graph) : graph_(std::move(graph)) {}
  GraphSlot(const GraphSlot& other);
  GraphSlot(GraphSlot&& other) noexcept;
  GraphSlot& operator=(const GraphSlot& other);
  GraphSlot& operator=(GraphSlot&& other) noexcept;
  GraphSlot& operator=(DependencyGraph graph);
  ~GraphSlot();

  // The graph, built first when it was left for later.
  DependencyGraph& get();
  const DependencyGraph& get() const;
  DependencyGraph* operator->() { return &get(); }
  const DependencyGraph* operator->() const { return &get(); }
  DependencyGraph& operator*() { return get(); }
  const DependencyGraph& operator*() const { return get(); }
  // The graph moved out (built first when left for later); the slot holds an empty graph after.
  DependencyGraph take();

  // Whether the graph is still to be built.
  bool later() const { return !ready_.load(std::memory_order_acquire); }
  // Leaves the graph to be built later, on up to `threads` threads (0: one per core), from the
  // workbook that `build_later_from` gives; read before that, it throws std::logic_error.
  void leave_for_later(unsigned threads);
  // The workbook a graph left for later is built from, as it stands after the recalculation that
  // left it (a shared version, which later changes copy rather than change).
  void build_later_from(std::shared_ptr<const model::Workbook> workbook);
  // Starts building a graph left for later on a thread of its own, unless its build has begun or
  // there is nothing left to build; the slot's last holder waits for that thread when it goes.
  void build_in_background();

 private:
  void resolve() const;
  void let_go() noexcept;

  mutable DependencyGraph graph_;
  // The build this slot shares while its graph is to be built (kept after it took the graph, until
  // the slot changes).
  std::shared_ptr<LaterGraph> later_;
  // Whether graph_ is the graph.
  mutable std::atomic<bool> ready_{true};
};

inline constexpr std::uint64_t INITIAL_RANDOM_STATE = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint32_t MAX_RECALC_PASSES = 8;
inline constexpr std::uint64_t ITERATION_BUDGET = 10'000'000;
inline constexpr std::uint32_t SPILL_RECHECK_WINDOW = 64;

// What an incremental recalculation found for its seeds, kept for the next one with the very same
// seeds: the closure, its formula cells as the first pass finds them, and whether evaluating its
// formulas ahead on threads found work to do. A trial
// calculation changes the same cells again and again, and its formulas stay as they are; any change
// of the graph, and a closure that the workbook's values helped to choose, drop it.
struct KeptClosure {
  bool valid = false;
  std::vector<CellKey> seeds;
  std::vector<CellKey> closure;
  // Known once the closure's first pass ran; the cells hold the formulas' trees as the workbook's
  // formulas do, which stand while the graph does. Each pass over the closure takes them and gives
  // them back with every cell waiting again (none while a pass has them).
  std::shared_ptr<PassCells> cells;
  std::optional<bool> ahead_idle;
};

// Held by a calculation state whose owner asks for it; a copied state starts without.
class KeptClosureSlot {
 public:
  KeptClosureSlot() = default;
  KeptClosureSlot(const KeptClosureSlot&) {}
  KeptClosureSlot& operator=(const KeptClosureSlot& other) {
    if (this != &other) kept_ = nullptr;
    return *this;
  }
  KeptClosureSlot(KeptClosureSlot&&) noexcept = default;
  KeptClosureSlot& operator=(KeptClosureSlot&&) noexcept = default;

  KeptClosure* get() const { return kept_.get(); }
  KeptClosure& enable() {
    if (!kept_) kept_ = std::make_unique<KeptClosure>();
    return *kept_;
  }
  void clear() {
    if (kept_) *kept_ = KeptClosure{};
  }

 private:
  std::unique_ptr<KeptClosure> kept_;
};

// The calculation state of one open workbook.
struct CalcState {
  std::optional<double> fixed_now;        // NOW instead of the clock, when set
  std::vector<CellKey> circular_cells;    // found by the last pass evaluated without iteration
  GraphSlot graph;
  std::uint64_t random_state = INITIAL_RANDOM_STATE;
  std::uint64_t evaluated_count = 0;      // formulas evaluated by the last pass
  // Whether the formulas of a pass share range reads, lookup indexes, criteria groupings and running
  // totals; the results are the same without (tests compare the two).
  bool share_reads = true;
  SharedReadStats shared_stats;  // of the last recalculation, all its passes
  // From this many formulas on, a full recalculation builds the graph on a second thread beside its
  // first pass instead of before it; the graph and the results are the same either way.
  std::size_t graph_thread_formulas = 20'000;
  // Threads that build that graph (0: one per core); the graph is the same on any number.
  unsigned graph_threads = 0;
  // Threads that evaluate the independent formulas of a pass (0: one per core), from this many
  // formulas in a pass on, and that ask which of a changed cell's many readers it reaches; the
  // results are the same on any number of threads.
  unsigned eval_threads = 0;
  std::size_t eval_thread_formulas = 20'000;
  std::uint64_t evaluated_apart = 0;  // formulas the last recalculation evaluated on the threads, all passes
  // Large range reads kept between incremental recalculations (see calc/kept_reads.hpp).
  KeptReadsSlot kept_reads;
  // The rows the many lookups of a column find, kept between incremental recalculations (see
  // calc/lookup_rows.hpp).
  LookupRowsSlot lookup_rows;
  // The used ranges' corners the clipped reads were last computed with (see calc/used_extents.hpp).
  UsedExtents used_extents;
  // Rectangles of plain values kept for every incremental recalculation, when the state's owner
  // enables them and says which plain cells it may write (see ConstantReads); a full recalculation
  // drops them.
  ConstantReadsSlot constant_reads;
  // The last incremental recalculation's closure, when the state's owner enables it (see KeptClosure);
  // a full recalculation drops it.
  KeptClosureSlot kept_closure;
};

// Rebuilds the graph, clears every sheet's spill maps and recomputes every formula.
void recalculate_all(CalcState& calc, model::Workbook& workbook);
// The same for a workbook just opened: the graph is built only when the recalculation itself needs it
// (it places a spill), else left for later (see GraphSlot); true when left, and the caller then gives
// the slot the workbook as it stands now, shared, with `calc.graph.build_later_from`. The values and
// every other part of `calc` come out as with recalculate_all, and so does the graph once built.
bool recalculate_all_graph_later(CalcState& calc, model::Workbook& workbook);
// The same with the graph as it stands: for a change that leaves every formula's references as they
// were (a defined name renamed or redefined: the formulas that read names are volatile, and a name
// adds nothing to the graph).
void recalculate_all_keeping_graph(CalcState& calc, model::Workbook& workbook);
// Whether no formula is registered and no sheet places a spill: cells changed to values (or emptied)
// then change no other value, and need no recalculation.
bool reads_nothing(const CalcState& calc, const model::Workbook& workbook);
// Updates the registrations of the changed cells and recomputes what they can affect.
void recalculate_changed(CalcState& calc, model::Workbook& workbook, const std::vector<CellKey>& changed);
// Evaluates the listed formula cells, writes the results back and places the spills, following moved
// spills for up to MAX_RECALC_PASSES passes.
void run_recalculation(CalcState& calc, model::Workbook& workbook, std::vector<CellKey> list);
// Every formula cell to recompute when the seeds changed (no repeats, in no particular order).
std::vector<CellKey> dependents_closure(const CalcState& calc, const std::vector<CellKey>& seeds);
// The same, leaving out the lookup formulas whose value the change cannot reach (see
// calc/lookup_reach.hpp), as the workbook's current values tell.
std::vector<CellKey> dependents_closure(const CalcState& calc, const model::Workbook* workbook,
                                        const std::vector<CellKey>& seeds);

}  // namespace quorvel::calc
