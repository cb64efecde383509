// Scripts, imports and the watch window at the sizes people reach: a script of 10,000 cell entries
// run as one command (target 3 s), 1,000,000 × 5 delimited values (about 50 MB) imported into a new
// sheet's table (8 s and 2 GB), a million cells copied by From Table/Range, and a watch list of 1,000
// entries read back (10 ms).
// QUORVEL_IMPORT_FILE names a delimited file to import instead of the generated text (the side-by-side
// script bench/import_vs_soffice.sh gives LibreOffice the same file).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"

namespace {

namespace engine = quorvel::engine;
using engine::Json;

engine::Engine blank_engine() {
  engine::Engine e;
  engine::open_blank_book(e);
  return e;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A stored script of 10,000 cell entries run and undone; with `undos`, an undo after every tenth entry,
// so that each step is recorded on the run's own history, which the undos step through.
void run_script_of_cell_entries(benchmark::State& state, bool undos) {
  engine::Engine e = blank_engine();
  Json steps = Json::array();
  for (int i = 0; i < 10'000; ++i) {
    steps.push_back(Json{{"command", "cell.set"},
                         {"params", {{"cell", "A" + std::to_string(i + 1)}, {"input", std::to_string(i * 3)}}}});
    if (undos && i % 10 == 9) steps.push_back(Json{{"command", "edit.undo"}, {"params", Json::object()}});
  }
  if (!engine::run_command(e, "automate.newScript", Json{{"name", "fill"}, {"commands", std::move(steps)}}).ok()) {
    state.SkipWithError("saving the script failed");
    return;
  }
  for (auto _ : state) {
    auto r = engine::run_command(e, "automate.runScript", Json{{"name", "fill"}});
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

void BM_RunScriptOf10000CellEntries(benchmark::State& state) { run_script_of_cell_entries(state, false); }
BENCHMARK(BM_RunScriptOf10000CellEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RunScriptOf10000CellEntriesWithUndos(benchmark::State& state) { run_script_of_cell_entries(state, true); }
BENCHMARK(BM_RunScriptOf10000CellEntriesWithUndos)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string import_text() {
  if (const char* file = std::getenv("QUORVEL_IMPORT_FILE")) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string text = "id,amount,name,flag,share\n";
  text.reserve(52'000'000);
  for (std::uint32_t r = 1; r <= 1'000'000; ++r) {
    const std::uint32_t x = r * 2654435761u;
    text += std::to_string(r) + "," + std::to_string(x % 100000) + "." + std::to_string(x % 10) + ",item " +
            std::to_string(x % 5000) + " of the north group," + ((x & 1) ? "TRUE" : "FALSE") + "," +
            std::to_string(x % 100) + "%\n";
  }
  return text;
}

void BM_ImportDelimitedText(benchmark::State& state) {
  const std::string text = import_text();
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e = blank_engine();
    Json params = Json::object();
    params["text"] = text;
    state.ResumeTiming();
    auto r = engine::run_command(e, "data.fromTextCsv", std::move(params));
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    e = engine::Engine{};
    state.ResumeTiming();
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ImportDelimitedText)->Unit(benchmark::kMillisecond)->Iterations(1);

// From Table/Range over 200,000 × 5 cells (a million, half the limit), dates and percentages among
// them, copied with their values and number formats.
void BM_FromTableRangeOfAMillionCells(benchmark::State& state) {
  engine::Engine e = blank_engine();
  Json rows = Json::array();
  rows.push_back(Json::array({"id", "when", "amount", "share", "name"}));
  for (int r = 1; r < 200'000; ++r)
    rows.push_back(Json::array({r, "2024-01-" + std::to_string(1 + r % 28), r * 1.5, std::to_string(r % 100) + "%",
                                "item " + std::to_string(r % 5000)}));
  if (!engine::run_command(e, "range.setValues", Json{{"range", "A1"}, {"values", std::move(rows)}}).ok()) {
    state.SkipWithError("filling the range failed");
    return;
  }
  for (auto _ : state) {
    auto r = engine::run_command(e, "data.fromTableRange", Json{{"range", "A1:E200000"}});
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_FromTableRangeOfAMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WatchWindowOf1000Entries(benchmark::State& state) {
  engine::Engine e = blank_engine();
  for (int i = 0; i < 1'000; ++i) {
    const std::string cell = "B" + std::to_string(i + 1);
    (void)engine::run_command(e, "cell.set", Json{{"cell", cell}, {"input", "=ROW()*2"}});
    (void)engine::run_command(e, "formulas.watchWindow", Json{{"add", "Sheet1!" + cell}});
  }
  for (auto _ : state) {
    auto r = engine::run_command(e, "formulas.watchWindow", Json::object());
    if (!r.ok() || r.value().size() != 1'000) state.SkipWithError("the watch list is not 1,000 entries");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_WatchWindowOf1000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
