// Commands that add to a list, run many times on one workbook: each run must cost no more than what
// it adds, so the last tenth of a run costs about what its first tenth did.
//
//   BM_DefineNames/N          formulas.defineName N times, each a new name (target: 100,000 within 2 s)
//   BM_ConditionalFormats/N   home.conditionalFormat N times on one sheet (target: 10,000 within 1 s)
//   BM_EditUnderColumnFolds/K an edit in column A under K cells of =SUM(A:A)+COUNTIF(A:A,">0") over
//                             100,000 rows (target: 50 ms at K = 1,000)
//   BM_ListGrowingCommands/C  each command of the table below 10,000 times on a new workbook
//
// Each run reports `first_ms` and `last_ms` (the cost of its first and its last tenth) and `growth`
// (their ratio; target: at most 1.5), and `cpu_growth`, the same ratio of the processor time the
// process spent in each tenth (which a loaded machine shakes less). The sizes 1,000, 10,000 and
// 100,000 show the growth at 10 and 100 times the count.
//
// Release build (gcc 12, -O3) on the shared 15-core machine, on one core (taskset -c 12) while ASan
// builds ran beside it, at a load of 11 to 31 (figures of two to four runs):
//   BM_DefineNames/1000       13-19 ms  (growth 0.3-0.5)   before: 204 ms (growth 6.3)
//   BM_DefineNames/10000      112-208 ms (growth 0.7-1.3)  before: 14.8 s
//   BM_DefineNames/100000     1.10-1.94 s on the one shared core (growth 0.9-1.6), 1.34 s over cores
//                             2-14 at a load of 21; it was 1.05 s at a load of 16 and 1.77-2.12 s
//                             under load before a recalculation stopped asking the system for the
//                             usable processors (a system call, about a twentieth of a define) when
//                             it has no sheet with cells enough to write back apart.
//                             before: no answer (74,920 done after 550 s); then 4.7-5.7 s.
//                             The names are in a list whose versions share leaves of 64 names, with
//                             an index by name and scope. A command no longer copies its book's undo
//                             and redo stacks (they are kept only once something changes them while
//                             it runs), and an old version that shares every sheet with a kept one is
//                             freed at once instead of on the release thread, whose hand-over and
//                             frees from another thread cost more than the freeing itself.
//   BM_ConditionalFormats/1000  17-93 ms (growth 0.2-2.0)   before: 141 ms (growth 8.1)
//   BM_ConditionalFormats/10000 234-601 ms (growth 0.6-1.9) before: 26.4 s (growth 51)
//   BM_ConditionalFormats/100000 8.6-10.3 s (growth 4.5-4.7; before 23.9 s, growth 3.0): each rule
//                             keeps its priority less a shift common to the sheet's list
//                             (cond_format_list.hpp), so a rule put in front raises the others'
//                             priorities by raising the shift, and copies one run of rules. What
//                             still grows is the list's spine, a reference-counted pointer, an end and
//                             a bound per run (1,000 to 1,600 runs at 100,000 rules), which each copy
//                             of the sheet counts up and each freed version counts down: a third of
//                             the time goes to the sheet's copy and its release. A tree of runs would
//                             make that a path; met at 10,000, not at 100,000.
//   BM_EditUnderColumnFolds   10: 14-16 ms, 100: 15 ms, 1,000: 17-20 ms (before: 22 ms, 88 ms,
//                             660-1,020 ms): COUNTIF, SUMIF and AVERAGEIF keep their value for the
//                             pass as the *IFS functions do, so the 1,000 cells share one count.
//   BM_ListGrowingCommands (10,000 runs each; growth = last tenth / first tenth on the clock, then
//   cpu_growth where measured):
//     formulas.defineName 0.10-0.17 s (0.3-1.2x), home.conditionalFormat 0.28-0.41 s (0.9-2.5x;
//     before 0.52 s at 1.6x, at first 19.5 s at 26x), review.newNote 0.17-0.39 s (0.7-1.2x; before
//     2.0x), review.newComment 0.17-0.35 s (0.8-1.6x; before 2.0x), insert.link 0.29-0.61 s
//     (1.0-2.4x, cpu 1.1-1.6x; before 1.0 s at 3.5x, at first 65.8 s at 83x), data.validation
//     0.28-0.60 s (0.3-3.1x, cpu 1.4-2.0x, 1.3-1.5x alone on a core under perf; before 0.98 s at
//     1.7-3.1x), insert.shape 0.18-0.27 s (1.0-1.8x; before 0.84 s at 1.7x), insert.textBox 0.18-0.30 s
//     (1.0-1.3x; before 2.3x), insert.sparkline 0.16-0.31 s (1.0-3.6x, cpu 1.8x; before 0.49 s at
//     2.8-3.4x), automate.newScript 0.10-0.13 s (1.2-2.3x, cpu 1.2-1.9x; a tenth is 6 to 16 ms),
//     home.newCellStyle 0.09-0.14 s (1.0-1.2x; before 0.23-0.51 s at 1.4-3.1x), home.insertSheet
//     0.19-0.22 s (1.1-1.6x; before 0.38-0.55 s at 2.0-2.4x), review.addToDictionary 10-12 ms
//     (0.9-1.1x).
//     The sheet keeps these records in runs that its versions share (run_list.hpp; notes, comments
//     and links in a map of runs, run_map.hpp), so a change copies the run it touches, and a
//     validation or sparkline finds the ones at its cells through the runs' bounds instead of reading
//     them all. A record is found by its index through the runs' running counts, so a copy of the
//     sheet costs a count per run (about a hundred at 10,000 records), no longer a pointer per record
//     (80 KB at 10,000, whose allocation and release made glibc consolidate its small free blocks);
//     the workbook's sheet list and its cell styles are such lists too. A tenth costs 6 to 60 ms, and
//     two runs of one command on a loaded machine differ more than most commands' first and last
//     tenths; data.validation and automate.newScript still show about 2x in most runs (their first
//     tenth the cheaper), which their profiles do not pin on any one cost that grows.
//     The named stores are kept parsed, member by member in chunks that versions share, beside
//     their names, and their text is made only when the name is read whole (a save).
//     view.customViews (129-134 s, 31-47x, not run again here; before over 8 minutes) and
//     formulas.watchWindow (44-45 s, 18-19x; before 90 s) answer with every view or watch they hold (the watch with each cell's
//     value) on every call, add or not, as the commands are defined to, so a run costs what the list
//     holds; the store itself no longer does. home.newCellStyle: a name index replaces the scan.
//     review.addToDictionary: the words' folded texts are indexed (noise at a microsecond a run).
//     data.scenarioAdd stops at its cap of scenarios before 10,000.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/allocation_counter.hpp"
#include "core/cell_ref.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

namespace {

using quorvel::engine::Engine;
using quorvel::engine::Json;
using Clock = std::chrono::steady_clock;

// The request of the i-th run.
using Request = std::function<Json(std::size_t)>;

std::string cell_name(std::size_t row, std::size_t col) {
  return quorvel::core::column_letters(static_cast<std::uint32_t>(col)) + std::to_string(row + 1);
}

// The processor time of every thread of the process so far (the release thread's frees count too), in
// milliseconds: on a loaded machine the growth in it is steadier than in the time on the clock. A
// tenth's processor time includes the making of its requests.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Profiles one tenth of each run apart: with QUORVEL_PERF_CONTROL and QUORVEL_PERF_ACK naming the
// control and answer FIFOs of a `perf record --control=fifo:CONTROL,ACK -D -1` (which starts with its
// sampling off) and QUORVEL_PERF_TENTH a tenth from 0 to 9, the sampling is on while that tenth of a
// run runs only (each switch waits for perf's answer).
class PerfWindow {
 public:
  PerfWindow() {
    const char* fifo = std::getenv("QUORVEL_PERF_CONTROL");
    const char* ack = std::getenv("QUORVEL_PERF_ACK");
    const char* tenth = std::getenv("QUORVEL_PERF_TENTH");
    if (fifo == nullptr || ack == nullptr || tenth == nullptr) return;
    control_ = std::fopen(fifo, "w");
    ack_ = std::fopen(ack, "r");
    tenth_ = std::atoi(tenth);
  }
  ~PerfWindow() {
    if (control_ != nullptr) std::fclose(control_);
    if (ack_ != nullptr) std::fclose(ack_);
  }
  PerfWindow(const PerfWindow&) = delete;
  PerfWindow& operator=(const PerfWindow&) = delete;
  // Called as a run starts each tenth (and with 10 as it ends).
  void at_tenth(std::size_t tenth) {
    if (control_ == nullptr || ack_ == nullptr) return;
    if (on_) say("disable");
    on_ = static_cast<int>(tenth) == tenth_;
    if (on_) say("enable");
  }

 private:
  void say(const char* word) {
    std::fputs(word, control_);
    std::fputc('\n', control_);
    std::fflush(control_);
    char answer[16];
    if (std::fgets(answer, sizeof answer, ack_) == nullptr) return;
  }
  std::FILE* control_ = nullptr;
  std::FILE* ack_ = nullptr;
  int tenth_ = -1;
  bool on_ = false;
};

PerfWindow& perf_window() {
  static PerfWindow window;
  return window;
}

// Runs `count` requests of one command, timing each tenth; stops the benchmark on the first error.
// Besides the times, each run reports the allocations and the bytes they asked for per request in its
// first and its last tenth (`first_allocs`, `last_allocs`, `first_bytes`, `last_bytes`, the release
// thread's included): a request whose work grows with the list shows it there, however the machine's
// load shakes the clock.
void run_tenths(benchmark::State& state, Engine& engine, std::string_view id, std::size_t count, const Request& make) {
  std::vector<double> tenths(10, 0.0);
  std::vector<double> cpu_tenths(10, 0.0);
  std::vector<double> alloc_tenths(10, 0.0);
  std::vector<double> byte_tenths(10, 0.0);
  std::vector<std::size_t> calls(10, 0);
  // (The processor time is read once a tenth: its reading is a system call that costs about what a
  // small command does.)
  double cpu_start = process_cpu_ms();
  std::uint64_t allocs_start = quorvel::bench::allocations.load();
  std::uint64_t bytes_start = quorvel::bench::allocated_bytes.load();
  perf_window().at_tenth(0);
  for (std::size_t i = 0; i < count; ++i) {
    Json params = make(i);
    const auto start = Clock::now();
    auto result = quorvel::engine::run_command(engine, id, std::move(params));
    const std::size_t tenth = i * 10 / count;
    tenths[tenth] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++calls[tenth];
    if ((i + 1) * 10 / count != tenth || i + 1 == count) {
      const double now = process_cpu_ms();
      cpu_tenths[tenth] += now - cpu_start;
      cpu_start = now;
      const std::uint64_t allocs = quorvel::bench::allocations.load();
      const std::uint64_t bytes = quorvel::bench::allocated_bytes.load();
      alloc_tenths[tenth] += static_cast<double>(allocs - allocs_start);
      byte_tenths[tenth] += static_cast<double>(bytes - bytes_start);
      allocs_start = allocs;
      bytes_start = bytes;
      perf_window().at_tenth(tenth + 1);
    }
    if (!result.ok()) {
      state.SkipWithError((std::string(id) + ": " + result.error().text()).c_str());
      return;
    }
  }
  state.counters["first_ms"] = tenths.front();
  state.counters["last_ms"] = tenths.back();
  state.counters["growth"] = tenths.front() > 0 ? tenths.back() / tenths.front() : 0;
  state.counters["cpu_growth"] = cpu_tenths.front() > 0 ? cpu_tenths.back() / cpu_tenths.front() : 0;
  const auto per_call = [&](const std::vector<double>& v, std::size_t t) {
    return calls[t] > 0 ? v[t] / static_cast<double>(calls[t]) : 0.0;
  };
  state.counters["first_allocs"] = per_call(alloc_tenths, 0);
  state.counters["last_allocs"] = per_call(alloc_tenths, 9);
  state.counters["first_bytes"] = per_call(byte_tenths, 0);
  state.counters["last_bytes"] = per_call(byte_tenths, 9);
}

Engine blank_engine() {
  Engine engine;
  quorvel::engine::open_blank_book(engine);
  return engine;
}

void BM_DefineNames(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Engine engine = blank_engine();
    run_tenths(state, engine, "formulas.defineName", count, [](std::size_t i) {
      Json p = Json::object();
      p["name"] = "Name" + std::to_string(i);
      p["refersTo"] = "=Sheet1!$A$" + std::to_string(i % 1000 + 1);
      return p;
    });
  }
}
BENCHMARK(BM_DefineNames)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

Json cell_is_rule(std::size_t i, std::string range) {
  Json p = Json::object();
  p["range"] = std::move(range);
  p["rule"] = Json::object({{"type", "cellIs"}, {"operator", "greaterThan"}, {"value", double(i)}});
  return p;
}

void BM_ConditionalFormats(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Engine engine = blank_engine();
    run_tenths(state, engine, "home.conditionalFormat", count,
               [](std::size_t i) { return cell_is_rule(i, "A" + std::to_string(i % 1000 + 1) + ":C20"); });
  }
}
BENCHMARK(BM_ConditionalFormats)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// K formula cells folding the whole of column A, which holds 100,000 numbers; then edits in column A.
void BM_EditUnderColumnFolds(benchmark::State& state) {
  const auto folds = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t ROWS = 100'000;
  Engine engine = blank_engine();
  {
    Json values = Json::array();
    for (std::size_t r = 0; r < ROWS; ++r) values.push_back(Json::array({double(r % 97) - 10}));
    Json p = Json::object();
    p["range"] = "A1:A" + std::to_string(ROWS);
    p["values"] = std::move(values);
    if (auto r = quorvel::engine::run_command(engine, "range.setValues", std::move(p)); !r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    Json formulas = Json::array();
    for (std::size_t k = 0; k < folds; ++k) formulas.push_back(Json::array({"=SUM(A:A)+COUNTIF(A:A,\">0\")"}));
    Json q = Json::object();
    q["range"] = "C1:C" + std::to_string(folds);
    q["values"] = std::move(formulas);
    if (auto r = quorvel::engine::run_command(engine, "range.setValues", std::move(q)); !r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
  }
  std::size_t edit = 0;
  for (auto _ : state) {
    Json p = Json::object();
    p["cell"] = "A" + std::to_string(edit * 7919 % ROWS + 1);
    p["input"] = std::to_string(edit % 50);
    ++edit;
    auto r = quorvel::engine::run_command(engine, "cell.set", std::move(p));
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
  }
}
BENCHMARK(BM_EditUnderColumnFolds)->Arg(10)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The commands whose runs add one record to a list of the workbook, sheet or program, with the
// request of the i-th run.
struct Grower {
  const char* id;
  Request make;
};

const std::vector<Grower>& growers() {
  static const std::vector<Grower> table = {
      {"formulas.defineName",
       [](std::size_t i) { return Json::object({{"name", "Nm_" + std::to_string(i)}, {"refersTo", "=1"}}); }},
      {"home.conditionalFormat", [](std::size_t i) { return cell_is_rule(i, "A1:B5"); }},
      {"review.newNote",
       [](std::size_t i) { return Json::object({{"cell", cell_name(i % 1000, i / 1000)}, {"text", "n"}}); }},
      {"review.newComment",
       [](std::size_t i) { return Json::object({{"cell", cell_name(i % 1000, i / 1000)}, {"text", "c"}}); }},
      {"insert.link",
       [](std::size_t i) {
         return Json::object({{"cell", cell_name(i % 1000, i / 1000)}, {"target", "https://example.com/"}});
       }},
      {"data.validation",
       [](std::size_t i) {
         return Json::object({{"range", cell_name(i % 1000, i / 1000)}, {"type", "whole"}, {"operator", "between"},
                              {"formula1", "1"}, {"formula2", "9"}});
       }},
      {"insert.shape",
       [](std::size_t i) { return Json::object({{"kind", "rectangle"}, {"at", cell_name(i % 1000, i / 1000)}}); }},
      {"insert.textBox",
       [](std::size_t i) { return Json::object({{"at", cell_name(i % 1000, i / 1000)}, {"text", "t"}}); }},
      {"insert.sparkline",
       [](std::size_t i) {
         return Json::object({{"range", "A1:D1"}, {"location", cell_name(i % 1000 + 1, i / 1000 + 5)}});
       }},
      {"view.customViews", [](std::size_t i) { return Json::object({{"save", "View" + std::to_string(i)}}); }},
      {"automate.newScript",
       [](std::size_t i) { return Json::object({{"name", "S" + std::to_string(i)}, {"commands", Json::array()}}); }},
      {"data.scenarioAdd",
       [](std::size_t i) {
         return Json::object({{"name", "Sc" + std::to_string(i)}, {"changing", "B2"}, {"values", {double(i)}}});
       }},
      {"formulas.watchWindow",
       [](std::size_t i) { return Json::object({{"add", "Sheet1!" + cell_name(i % 1000, i / 1000)}}); }},
      {"home.newCellStyle", [](std::size_t i) { return Json::object({{"name", "Style" + std::to_string(i)}}); }},
      {"review.addToDictionary", [](std::size_t i) { return Json::object({{"word", "w" + std::to_string(i)}}); }},
      {"home.insertSheet", [](std::size_t) { return Json::object(); }},
  };
  return table;
}

void BM_ListGrowingCommands(benchmark::State& state) {
  const Grower& grower = growers()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(grower.id);
  for (auto _ : state) {
    Engine engine = blank_engine();
    run_tenths(state, engine, grower.id, 10'000, grower.make);
  }
}
BENCHMARK(BM_ListGrowingCommands)->DenseRange(0, 15)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
