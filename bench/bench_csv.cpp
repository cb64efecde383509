// Delimited-text import: a 100,000 × 10 file with typed values and as text only, the bare cost of
// decoding and splitting the same file (the floor under any import), and a 128 MiB file (the largest
// the open path takes) in one go. And export: a 100,000 × 10 sheet of numbers, dates, texts that need
// quotes and booleans written as CSV, whole, in the blocks a save writes and on one thread (the cost
// of a cell on one core); with QUORVEL_CSV_XLSX set, the first sheet of that workbook the same way.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "engine/cmd/file/csv_writer.hpp"
#include "core/cell_ref.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "xlsx/csv_import.hpp"
#include "xlsx/reader.hpp"

namespace {

using namespace quorvel;

// One generated record of ten fields: integers, decimals, a date, a percentage, a boolean, plain and
// quoted text (with an embedded delimiter and a doubled quote), and an empty field.
void append_record(std::string& out, std::mt19937& rng, std::uint64_t row) {
  char buf[64];
  const unsigned r = rng();
  std::snprintf(buf, sizeof buf, "%llu,%u.%02u,%u/%u/20%02u,%u%%,", static_cast<unsigned long long>(row),
                r % 100000, r % 100, 1 + r % 12, 1 + r % 28, r % 30, r % 100);
  out += buf;
  out += (r & 1) ? "TRUE," : "FALSE,";
  out += "item ";
  out += std::to_string(r % 5000);
  out += ",\"Lee, \"\"J\"\"\",";
  std::snprintf(buf, sizeof buf, "-%u.5,,%u\r\n", r % 1000, r % 7);
  out += buf;
}

// Lines of `per_line` generated records side by side, until `max_rows` lines or `min_bytes` bytes.
std::string generate_csv(std::uint64_t min_bytes, std::uint64_t max_rows, int per_line = 1) {
  std::string out;
  out.reserve(min_bytes + 256);
  for (int k = 0; k < per_line; ++k) {
    out += k ? "," : "";
    out += "id,amount,date,share,flag,item,name,delta,empty,group";
  }
  out += "\r\n";
  std::mt19937 rng(2024);
  for (std::uint64_t row = 1; row <= max_rows && out.size() < min_bytes; ++row) {
    for (int k = 0; k < per_line; ++k) {
      if (k) {
        out.resize(out.size() - 2);  // the line goes on
        out += ',';
      }
      append_record(out, rng, row);
    }
  }
  return out;
}

const std::string& table_100k() {
  static const std::string text = generate_csv(~std::uint64_t(0), 100'000);
  return text;
}

void BM_ReadCsvTyped_100k_x10(benchmark::State& state) {
  const std::string& bytes = table_100k();
  for (auto _ : state) {
    auto wb = xlsx::read_csv(bytes, xlsx::CsvOptions{});
    benchmark::DoNotOptimize(wb.value().sheets[0]->cells.len());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadCsvTyped_100k_x10)->Unit(benchmark::kMillisecond);

void BM_ReadCsvText_100k_x10(benchmark::State& state) {
  const std::string& bytes = table_100k();
  for (auto _ : state) {
    auto wb = xlsx::read_csv(bytes, xlsx::CsvOptions{0, false, 0, 0});
    benchmark::DoNotOptimize(wb.value().sheets[0]->cells.len());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadCsvText_100k_x10)->Unit(benchmark::kMillisecond);

// The floor: decoding, detection and splitting into fields, with no cells made.
void BM_SplitCsv_100k_x10(benchmark::State& state) {
  const std::string& bytes = table_100k();
  for (auto _ : state) {
    std::string storage;
    const std::string_view text = xlsx::decode_csv_text(bytes, storage);
    const std::uint8_t delimiter = xlsx::detect_csv_delimiter(text, '"');
    xlsx::CsvSplitter splitter(text, delimiter, '"');
    std::uint64_t fields = 0;
    while (splitter.next_record()) fields += splitter.fields().size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SplitCsv_100k_x10)->Unit(benchmark::kMillisecond);

// The open path's size limit: 128 MiB as about 960,000 lines of 20 fields (within the rows of a sheet).
void BM_ReadCsvTyped_128MiB(benchmark::State& state) {
  static const std::string bytes = generate_csv(std::uint64_t(128) << 20, ~std::uint64_t(0), 2);
  for (auto _ : state) {
    auto wb = xlsx::read_csv(bytes, xlsx::CsvOptions{});
    benchmark::DoNotOptimize(wb.value().sheets[0]->cells.len());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadCsvTyped_128MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// A sheet shaped like the values workbook of the side-by-side runs: a header row, then ids, counts,
// prices, names (some with commas and quotes, some non-ASCII), dates and timestamps under date
// formats, signed measures, categories, booleans and a note column with every seventh cell empty.
const model::Workbook& values_sheet_100k() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    auto style = [&w](std::string_view code) {
      model::Style s = model::default_style();
      s.set_num_fmt(code);
      return model::intern_style(w.styles.mut(), s);
    };
    const std::uint32_t date = style("yyyy-mm-dd");
    const std::uint32_t stamp = style("yyyy-mm-dd hh:mm:ss");
    model::Sheet& sheet = *model::sheet_mut(w, 0);
    const char* header[] = {"id", "qty", "price", "name", "date", "measure", "category", "timestamp", "flag", "note"};
    for (std::uint32_t c = 0; c < 10; ++c) {
      model::store_set_cell(sheet.cells, 0, c, model::Cell{core::text_value(header[c]), nullptr, 0});
    }
    const char* names[] = {"kalo mi", "Lee, J", "say \"hold\"", "Zürich", "ne ru", "東京"};
    std::mt19937 rng(7);
    for (std::uint32_t r = 1; r <= 100'000; ++r) {
      const unsigned x = rng();
      const core::Value row[10] = {
          core::Value::number(r),
          core::Value::number(x % 1000),
          core::Value::number(double(x % 1'000'000) / 100),
          core::text_value(names[x % 6]),
          core::Value::number(45000 + x % 3000),
          core::Value::number((double(x % 2'000'000) - 1'000'000) / 10000),
          core::text_value("cat " + std::to_string(x % 12)),
          core::Value::number(45000 + double(x % 300'000) / 97),
          core::Value::boolean(x & 1),
          r % 7 == 0 ? core::Value() : core::text_value(x & 2 ? "late, partial" : "ok"),
      };
      for (std::uint32_t c = 0; c < 10; ++c) {
        if (row[c].is_empty()) continue;
        const std::uint32_t s = c == 4 ? date : c == 7 ? stamp : 0;
        model::store_set_cell(sheet.cells, r, c, model::Cell{row[c], nullptr, s});
      }
    }
    return w;
  }();
  return wb;
}

void BM_WriteCsv_100k_x10(benchmark::State& state) {
  const model::Workbook& wb = values_sheet_100k();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = engine::write_delimited_text(*wb.sheets[0], ',', engine::DELIMITED_TEXT_CAP, wb);
    bytes = text.value().size();
    benchmark::DoNotOptimize(text.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCsv_100k_x10)->Unit(benchmark::kMillisecond);

// The same sheet through the reused 1 MiB buffer a save writes from, each piece handed to nothing.
void BM_WriteCsvBlocks_100k_x10(benchmark::State& state) {
  const model::Workbook& wb = values_sheet_100k();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto written = engine::write_delimited_blocks(*wb.sheets[0], ',', engine::DELIMITED_TEXT_CAP, wb, 1'048'576,
                                                  [](std::string_view piece) { benchmark::DoNotOptimize(piece.data()); });
    bytes = written.value();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCsvBlocks_100k_x10)->Unit(benchmark::kMillisecond);

// The same sheet on the calling thread alone: the cost of a cell on one core.
void BM_WriteCsvOneThread_100k_x10(benchmark::State& state) {
  const model::Workbook& wb = values_sheet_100k();
  engine::DelimitedSpread alone;
  alone.min_cells = ~std::uint64_t(0);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto written = engine::write_delimited_blocks(*wb.sheets[0], ',', engine::DELIMITED_TEXT_CAP, wb, 1'048'576,
                                                  [](std::string_view piece) { benchmark::DoNotOptimize(piece.data()); },
                                                  alone);
    bytes = written.value();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["ns_per_cell"] =
      benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteCsvOneThread_100k_x10)->Unit(benchmark::kMillisecond);

// With QUORVEL_CSV_XLSX set, that workbook's first sheet written as a save writes it, on one thread
// and spread over the usable processors, with the cost of a cell of its used range.
const bool xlsx_file_benchmark = [] {
  const char* path = std::getenv("QUORVEL_CSV_XLSX");
  if (path == nullptr || *path == 0) return false;
  auto write_sheet = [file = std::string(path)](benchmark::State& state, bool one_thread) {
    static std::string loaded_from;
    static std::optional<model::Workbook> book;
    if (loaded_from != file) {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto read = xlsx::read_xlsx(bytes);
      if (!read) {
        state.SkipWithError("cannot read QUORVEL_CSV_XLSX");
        return;
      }
      book.emplace(std::move(read->workbook));
      loaded_from = file;
    }
    const model::Sheet& sheet = *book->sheets[0];
    const std::optional<core::RangeRef> used = model::used_range(sheet);
    const double cells = used ? double(used->end.row - used->start.row + 1) * double(used->end.col - used->start.col + 1)
                              : 0.0;
    engine::DelimitedSpread spread;
    if (one_thread) spread.min_cells = ~std::uint64_t(0);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
      auto written = engine::write_delimited_blocks(
          sheet, ',', engine::DELIMITED_TEXT_CAP, *book, 1'048'576,
          [](std::string_view piece) { benchmark::DoNotOptimize(piece.data()); }, spread);
      bytes = written.value();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["ns_per_cell"] =
        benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  };
  benchmark::RegisterBenchmark("BM_WriteCsvXlsxFile_OneThread",
                               [write_sheet](benchmark::State& state) { write_sheet(state, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_WriteCsvXlsxFile_Spread",
                               [write_sheet](benchmark::State& state) { write_sheet(state, false); })
      ->Unit(benchmark::kMillisecond);
  return true;
}();

// With QUORVEL_CSV_FILE set, the typed import of that file too (for side-by-side runs with other
// programs on the same file; see csv_vs_soffice.sh).
const bool file_benchmark = [] {
  const char* path = std::getenv("QUORVEL_CSV_FILE");
  if (path == nullptr || *path == 0) return false;
  benchmark::RegisterBenchmark("BM_ReadCsvFile", [file = std::string(path)](benchmark::State& state) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      state.SkipWithError("cannot read QUORVEL_CSV_FILE");
      return;
    }
    for (auto _ : state) {
      auto wb = xlsx::read_csv(bytes, xlsx::CsvOptions{});
      benchmark::DoNotOptimize(wb.value().sheets[0]->cells.len());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  })->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
