// .xlsx at scale: sheets of 125,000 to 1,000,000 rows × 10 mixed columns (numbers, dates as numbers,
// texts of which a third repeat, booleans, every seventh cell of the last column empty) read and
// written in memory, to CSV and back; the time per row must stay flat as the rows grow. And the
// amplification workbooks of xlsx/tests/make_amplification.py (QUORVEL_AMPLIFICATION_DIR names the
// folder they were written to; without it those cases are skipped), each read in well under a second
// (bench/xlsx_amplification.sh prints the peak memory and CPU time of each, read in a process of its own).
//
// Targets: 1,000,000 rows xlsx -> csv and csv -> xlsx at least ten times LibreOffice's time for the
// same conversion (bench/xlsx_vs_peers.sh times both), linear in rows; each amplification file < 1 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/value.hpp"
#include "engine/cmd/file/csv_writer.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "xlsx/csv_import.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace {

using namespace quorvel;

constexpr std::uint32_t COLS = 10;

model::Workbook mixed_rows(std::uint32_t rows) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint64_t x = (r * 2654435761ull) % 1000003;
    const core::Value row[COLS] = {
        core::Value::number(r + 1),
        core::Value::number(double(x % 1000)),
        core::Value::number(double(x % 100000) / 100),
        core::text_value("name " + std::to_string(x % 5000) + ", \"quoted\""),
        core::Value::number(45000 + double(x % 3000)),
        core::Value::number(double(x % 20000) / 10000 - 1),
        core::text_value("category " + std::to_string(x % 12)),
        core::Value::number(45000 + double(x % 300000) / 100),
        core::Value::boolean(x % 2 == 0),
        r % 7 == 0 ? core::Value() : core::text_value("note " + std::to_string(r)),
    };
    for (std::uint32_t c = 0; c < COLS; ++c) {
      if (!row[c].is_empty()) model::store_set_cell(sheet.cells, r, c, model::Cell{row[c], nullptr, 0});
    }
  }
  return wb;
}

// The package and the CSV text of a sheet of `rows` rows, made once per size.
const std::pair<std::string, std::string>& files_of(std::uint32_t rows) {
  static std::map<std::uint32_t, std::pair<std::string, std::string>> made;
  auto it = made.find(rows);
  if (it != made.end()) return it->second;
  const model::Workbook wb = mixed_rows(rows);
  auto xlsx_bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
  auto csv_bytes = engine::write_delimited_text(*wb.sheets[0], ',', engine::DELIMITED_TEXT_CAP, wb);
  if (!xlsx_bytes || !csv_bytes) std::abort();
  return made.emplace(rows, std::make_pair(std::move(*xlsx_bytes), std::move(*csv_bytes))).first->second;
}

void BM_XlsxToCsv(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string& package = files_of(rows).first;
  for (auto _ : state) {
    auto read = xlsx::read_xlsx(package);
    if (!read) std::abort();
    auto csv = engine::write_delimited_text(*read->workbook.sheets[0], ',', engine::DELIMITED_TEXT_CAP, read->workbook);
    if (!csv) std::abort();
    benchmark::DoNotOptimize(csv->data());
  }
  state.counters["us_per_row"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
  state.counters["bytes"] = double(package.size());
}
BENCHMARK(BM_XlsxToCsv)->Arg(125'000)->Arg(250'000)->Arg(500'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CsvToXlsx(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string& csv = files_of(rows).second;
  for (auto _ : state) {
    auto read = xlsx::read_csv(csv, xlsx::CsvOptions{});
    if (!read) std::abort();
    auto bytes = xlsx::write_xlsx(*read, xlsx::XlsxKind::Xlsx);
    if (!bytes) std::abort();
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["us_per_row"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_CsvToXlsx)->Arg(125'000)->Arg(250'000)->Arg(500'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_AmplificationFile(benchmark::State& state, const char* file) {
  const char* dir = std::getenv("QUORVEL_AMPLIFICATION_DIR");
  if (dir == nullptr) {
    state.SkipWithError("QUORVEL_AMPLIFICATION_DIR is not set (make the files with make_amplification.py)");
    return;
  }
  std::ifstream in(std::filesystem::path(dir) / file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string content = std::move(bytes).str();
  for (auto _ : state) benchmark::DoNotOptimize(xlsx::read_xlsx(content).ok());
}
BENCHMARK_CAPTURE(BM_AmplificationFile, styles_xf, "styles_xf.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, styles_dxf, "styles_dxf.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, styles_font, "styles_font.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, row_cells, "row_cells.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, styles_cell_xfs, "styles_cell_xfs.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_cols, "sheet_cols.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_merges, "sheet_merges.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_merged_rows, "sheet_merged_rows.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_merged_columns, "sheet_merged_columns.xlsx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_validations, "sheet_validations.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_cond_formats, "sheet_cond_formats.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_hyperlinks, "sheet_hyperlinks.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, sheet_root, "sheet_root.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, strings_empty, "strings_empty.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AmplificationFile, strings_runs, "strings_runs.xlsx")->Unit(benchmark::kMillisecond);

}  // namespace
