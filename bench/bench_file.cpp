// The file commands end to end: opening a 100,000 × 10 workbook of numbers with `file.open`, saving
// it with `file.saveAs` as .xlsx and as .csv, and both in a row, each on a fresh engine through the
// dispatcher, the local file policy and the safe save included; a save in place, and the digest an
// open keeps of the bytes it read.
//
// QUORVEL_FILE_BENCH_INPUT=path opens that workbook instead of one written here (file_vs_peers.sh
// hands in the file it times LibreOffice on); QUORVEL_FILE_BENCH_DIR names the scratch folder
// (default: the system's temporary folder).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_workbook.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "xlsx/writer.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

constexpr std::uint32_t ROWS = 100'000;
constexpr std::uint32_t COLS = 10;

double number_at(std::uint32_t r, std::uint32_t c) {
  const std::uint64_t x = (std::uint64_t(r) * 2654435761u + c * 40503u) % 1000003u;
  return c % 2 == 0 ? double(x) : double(x) / 100.0;
}

fs::path scratch() {
  static const fs::path dir = [] {
    const char* given = std::getenv("QUORVEL_FILE_BENCH_DIR");
    fs::path d =
        given != nullptr ? fs::path(given) : fs::temp_directory_path() / ("bench_file_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The workbook to open: the one handed in, else the numbers written once by our own writer.
const std::string& input_path() {
  static const std::string path = [] {
    if (const char* given = std::getenv("QUORVEL_FILE_BENCH_INPUT")) return std::string(given);
    model::Workbook wb = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(wb, 0);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      for (std::uint32_t c = 0; c < COLS; ++c) {
        model::Cell cell;
        cell.value = core::Value::number(number_at(r, c));
        model::store_set_cell(s.cells, r, c, std::move(cell));
      }
    }
    const std::string p = (scratch() / "input.xlsx").string();
    auto bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
    if (!bytes.ok() || !engine::save_file_atomically(p, *bytes).ok()) std::abort();
    return p;
  }();
  return path;
}

engine::Json run(engine::Engine& engine, std::string_view id, engine::Json params, benchmark::State& state) {
  auto result = engine::run_command(engine, id, std::move(params));
  if (!result.ok()) {
    state.SkipWithError(result.error().text().c_str());
    return nullptr;
  }
  return *result;
}

void BM_OpenXlsx(benchmark::State& state) {
  const std::string& input = input_path();
  for (auto _ : state) {
    engine::Engine engine;
    run(engine, "file.open", {{"path", input}}, state);
    benchmark::DoNotOptimize(engine.books.size());
  }
}
BENCHMARK(BM_OpenXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void save_as(benchmark::State& state, const char* name) {
  engine::Engine engine;
  run(engine, "file.open", {{"path", input_path()}}, state);
  const std::string target = (scratch() / name).string();
  for (auto _ : state) benchmark::DoNotOptimize(run(engine, "file.saveAs", {{"path", target}}, state));
}

void BM_SaveXlsx(benchmark::State& state) { save_as(state, "saved.xlsx"); }
BENCHMARK(BM_SaveXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveCsv(benchmark::State& state) { save_as(state, "saved.csv"); }
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// A save back to the file the book was read from: the comparison with what was read (the file's
// stamp) comes before the same writing.
void BM_SaveXlsxInPlace(benchmark::State& state) {
  const std::string target = (scratch() / "in_place.xlsx").string();
  fs::copy_file(input_path(), target, fs::copy_options::overwrite_existing);
  engine::Engine engine;
  run(engine, "file.open", {{"path", target}}, state);
  for (auto _ : state) benchmark::DoNotOptimize(run(engine, "file.save", engine::Json::object(), state));
}
BENCHMARK(BM_SaveXlsxInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

// The digest that an open keeps of the bytes it read, over a file of the largest size opened
// (128 MiB).
void BM_ContentDigest(benchmark::State& state) {
  const std::string bytes(engine::LOCAL_INPUT_LIMIT, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(engine::content_digest(bytes));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ContentDigest)->Unit(benchmark::kMillisecond);

// What `soffice --convert-to xlsx` of the same file does: open, then save under another name.
void BM_OpenAndSaveXlsx(benchmark::State& state) {
  const std::string target = (scratch() / "converted.xlsx").string();
  for (auto _ : state) {
    engine::Engine engine;
    run(engine, "file.open", {{"path", input_path()}}, state);
    run(engine, "file.saveAs", {{"path", target}}, state);
  }
}
BENCHMARK(BM_OpenAndSaveXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
