// The binary workbook readers on a million cells: `read_xls` of a BIFF8 workbook of numbers (NUMBER
// and RK records), shared strings and formulas, and `read_xlsb` of an XLSB package of the same mix
// (formula cells as saved results). Targets: read_xls at most 1.5 s and at least 5x faster than
// `soffice --headless --convert-to csv` of the same file (xls_vs_soffice.sh times both in one run);
// read_xlsb at most 1 s; the peak heap of a read at most 3x the file plus the workbook it returns.
//
// With QUORVEL_BINARY_WRITE_DIR=DIR the program writes the two files (DIR/million.xls and
// DIR/million.xlsb) and exits.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "model/cell_store.hpp"
#include "xlsx/tests/binary_workbook_builder.hpp"
#include "xlsx/xls/entry.hpp"
#include "xlsx/xlsb_read.hpp"

// Live and peak heap bytes, for the memory target.
namespace {
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};
void note_alloc(void* p) {
  if (p == nullptr) return;
  const std::int64_t now = live_bytes.fetch_add(std::int64_t(malloc_usable_size(p))) + std::int64_t(malloc_usable_size(p));
  std::int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr) live_bytes.fetch_sub(std::int64_t(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace quorvel;
using namespace quorvel::xlsx::testing;
using namespace std::string_literals;

constexpr std::uint32_t ROWS = 62'500;
constexpr std::uint32_t COLS = 16;  // 6 numbers, 6 shared strings, 4 formulas
constexpr std::uint32_t UNIQUE = 20'000;

std::string pool_string(std::uint32_t i) { return "item " + std::to_string(i * 7919 % 100'000); }

const std::string& xls_bytes() {
  static const std::string bytes = [] {
    std::vector<std::string> strings;
    strings.reserve(UNIQUE);
    for (std::uint32_t i = 0; i < UNIQUE; ++i) strings.push_back(pool_string(i));
    // The SST goes into one record and CONTINUE records of at most 8,224 bytes, cut between strings.
    std::string sst;
    std::string piece = le32(ROWS * 6) + le32(UNIQUE);
    std::uint16_t type = 0x00FC;
    for (const auto& s : strings) {
      const std::string item = biff_unicode(s);
      if (piece.size() + item.size() > 8224) {
        sst += biff(type, piece);
        type = 0x003C;
        piece.clear();
      }
      piece += item;
    }
    sst += biff(type, piece);
    const std::string globals = sst + biff(0x00E0, le16(0) + le16(0)) + biff(0x00E0, le16(0) + le16(2));
    std::string cells;
    cells.reserve(std::size_t(ROWS) * COLS * 22);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      const auto row = std::uint16_t(r);
      for (std::uint16_t c = 0; c < 6; ++c) {
        const std::uint32_t v = r * 6 + c;
        if (c % 2 == 0) {
          cells += biff_rk(row, c, (v << 2) | 2, 1);
        } else {
          cells += biff_number(row, c, v + 0.25, 1);
        }
      }
      for (std::uint16_t c = 6; c < 12; ++c) cells += biff_labelsst(row, c, (r * 6 + c) % UNIQUE);
      // =A{r}+B{r}, =C{r}*2, =SUM(A{r}:F{r}), =IF(D{r}>100,E{r},F{r})
      cells += biff_formula(row, 12, ptg_ref(row, 0) + ptg_ref(row, 1) + "\x03"s, 1);
      cells += biff_formula(row, 13, ptg_ref(row, 2) + ptg_int(2) + "\x05"s, 2);
      cells += biff_formula(row, 14, ptg_area(row, row, 0, 5, true) + ptg_funcvar(1, 4), 3);
      cells += biff_formula(row, 15, ptg_ref(row, 3) + ptg_int(100) + "\x0D"s + ptg_ref(row, 4) + ptg_ref(row, 5) +
                                         ptg_funcvar(3, 1), 4);
    }
    return xls_file(biff_workbook_stream(globals, {{"Data", cells}}));
  }();
  return bytes;
}

const std::string& xlsb_bytes() {
  static const std::string bytes = [] {
    std::vector<std::string> strings;
    for (std::uint32_t i = 0; i < UNIQUE; ++i) strings.push_back(pool_string(i));
    std::string data;
    data.reserve(std::size_t(ROWS) * COLS * 20);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      data += xlsb_row(r);
      for (std::uint32_t c = 0; c < 6; ++c) {
        const std::uint32_t v = r * 6 + c;
        data += c % 2 == 0 ? xlsb_rec(2, xlsb_cell_head(c) + le32((v << 2) | 2))
                           : xlsb_rec(5, xlsb_cell_head(c) + le_f64(v + 0.25));
      }
      for (std::uint32_t c = 6; c < 12; ++c) data += xlsb_rec(7, xlsb_cell_head(c) + le32((r * 6 + c) % UNIQUE));
      for (std::uint32_t c = 12; c < 16; ++c) {
        data += xlsb_rec(9, xlsb_cell_head(c) + le_f64(r + c) + le16(0) + le32(7) + std::string(7, '\x24') + le32(0));
      }
    }
    return xlsb_package_of({{"Data", data}}, strings);
  }();
  return bytes;
}

template <class Read>
void run(benchmark::State& state, const std::string& bytes, Read read) {
  std::int64_t base = 0;
  std::int64_t peak = 0;
  std::int64_t kept = 0;
  for (auto _ : state) {
    base = live_bytes.load();
    peak_bytes.store(base);
    auto result = read(bytes);
    peak = peak_bytes.load();
    kept = live_bytes.load();
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    if (result->workbook.sheets.at(0)->cells.len() != std::uint64_t(ROWS) * COLS) {
      state.SkipWithError("the file did not read as written");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  const double file_mb = double(bytes.size()) / 1e6;
  const double workbook_mb = double(kept - base) / 1e6;
  const double peak_mb = double(peak - base) / 1e6;
  state.counters["file_MB"] = file_mb;
  state.counters["workbook_MB"] = workbook_mb;
  state.counters["peak_heap_MB"] = peak_mb;
  state.counters["peak_over_budget"] = peak_mb / (3 * file_mb + workbook_mb);  // target <= 1
  state.counters["cells/s"] =
      benchmark::Counter(double(ROWS) * COLS * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadXlsMillion(benchmark::State& state) {
  run(state, xls_bytes(), [](const std::string& b) { return xlsx::read_xls(b); });
}
BENCHMARK(BM_ReadXlsMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A .xls file written by another program (QUORVEL_XLS_FILE, with QUORVEL_XLS_CELLS cells), for the
// side-by-side script.
const bool file_registered = [] {
  const char* path = std::getenv("QUORVEL_XLS_FILE");
  if (path == nullptr) return false;
  benchmark::RegisterBenchmark("BM_ReadXlsFile", [file = std::string(path)](benchmark::State& state) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint64_t cells = 0;
    for (auto _ : state) {
      auto result = xlsx::read_xls(bytes);
      if (!result) {
        state.SkipWithError(result.error().message.c_str());
        break;
      }
      cells = 0;
      for (const auto& sheet : result->workbook.sheets) cells += sheet->cells.len();
      benchmark::DoNotOptimize(result);
    }
    state.counters["cells"] = double(cells);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
  })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  return true;
}();

void BM_ReadXlsbMillion(benchmark::State& state) {
  run(state, xlsb_bytes(), [](const std::string& b) { return xlsx::read_xlsb(std::string_view(b)); });
}
BENCHMARK(BM_ReadXlsbMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// With QUORVEL_BINARY_WRITE_DIR set, the two files are written there and the program ends.
const bool files_written = [] {
  const char* dir = std::getenv("QUORVEL_BINARY_WRITE_DIR");
  if (dir == nullptr) return false;
  std::ofstream(std::string(dir) + "/million.xls", std::ios::binary) << xls_bytes();
  std::ofstream(std::string(dir) + "/million.xlsb", std::ios::binary) << xlsb_bytes();
  std::fflush(nullptr);
  std::_Exit(0);
}();


}  // namespace
