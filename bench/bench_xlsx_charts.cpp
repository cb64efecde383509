// Charts and kept parts in .xlsx files.
//
// A workbook of 200 blocks of 4 series × 1,000 numbers, saved and opened with a chart over each
// block (200 charts, their parts with caches of 800,000 points) and without them. Target: the
// charts add at most 20 % to the save and to the open (compare BM_SaveCharts/1 with /0 and
// BM_OpenCharts/1 with /0). Both run on several threads: their CPU column is the whole process's
// processor time, which a loaded machine changes less than the wall time; page_faults counts the
// save's minor page faults (memory first touched).
//
// What the save's share of the charts is made of, each on one thread: BM_ChartPartWork/0 writes
// the 200 chart parts' texts, /1 compresses those texts at the level the save gives them;
// BM_SheetPartDeflate compresses the worksheet part of the same numbers at the archive's level (its
// counters: the bytes in and out).
//
// BM_CapturePassthrough keeps a query table whose relationships lead to 4,000 parts of 200 MiB in
// all; its counter peak_ratio is the most heap held during the capture over those bytes. Target:
// at most 1.3.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/package.hpp"
#include "xlsx/passthrough/capture.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tests/zip_builder.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/zip_writer.hpp"

// The heap in use, and the most of it since the last reset.
namespace bench_xlsx_charts_heap {
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
void note(std::int64_t delta) {
  const std::int64_t now = live.fetch_add(delta, std::memory_order_relaxed) + delta;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
}  // namespace bench_xlsx_charts_heap

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  bench_xlsx_charts_heap::note(std::int64_t(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr) bench_xlsx_charts_heap::note(-std::int64_t(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace quorvel;

constexpr std::uint32_t CHARTS = 200;
constexpr std::uint32_t SERIES = 4;
constexpr std::uint32_t POINTS = 1'000;

std::string column_name(std::uint32_t col) {
  std::string out;
  for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26) out.insert(out.begin(), char('A' + (c - 1) % 26));
  return out;
}

// Blocks side by side: block b holds columns 4b..4b+3, rows 2..1001, each column's name in row 1.
model::Workbook chart_workbook(bool with_charts) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t col = 0; col < CHARTS * SERIES; ++col) {
    model::Cell head;
    head.value = core::text_value("S" + std::to_string(col));
    model::store_set_cell(sheet.cells, 0, col, std::move(head));
    for (std::uint32_t r = 1; r <= POINTS; ++r) {
      model::Cell cell;
      cell.value = core::Value::number(double((r * 7919u + col * 104729u) % 100'003u) / 10.0);
      model::store_set_cell(sheet.cells, r, col, std::move(cell));
    }
  }
  if (!with_charts) return wb;
  for (std::uint32_t b = 0; b < CHARTS; ++b) {
    model::Chart chart;
    chart.id = b + 1;
    chart.kind = b % 2 == 0 ? model::ChartKind::ColumnClustered : model::ChartKind::Line;
    chart.anchor.cell = core::CellRef{b * 20, CHARTS * SERIES + 1};
    chart.anchor.width = 400;
    chart.anchor.height = 300;
    chart.title = "Chart " + std::to_string(b + 1);
    for (std::uint32_t s = 0; s < SERIES; ++s) {
      const std::string col = column_name(b * SERIES + s);
      model::Series series;
      series.name = "Sheet1!$" + col + "$1";
      series.values = "Sheet1!$" + col + "$2:$" + col + "$" + std::to_string(POINTS + 1);
      chart.series.push_back(std::move(series));
    }
    sheet.charts.push_back(std::move(chart));
  }
  return wb;
}

const model::Workbook& book(bool with_charts) {
  static const model::Workbook without = chart_workbook(false);
  static const model::Workbook with = chart_workbook(true);
  return with_charts ? with : without;
}

// The process's minor page faults so far.
long bench_xlsx_charts_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void BM_SaveCharts(benchmark::State& state) {
  const model::Workbook& wb = book(state.range(0) != 0);
  const long faults = bench_xlsx_charts_faults();
  for (auto _ : state) {
    auto bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
    if (!bytes) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_faults"] =
      benchmark::Counter(double(bench_xlsx_charts_faults() - faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SaveCharts)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_OpenCharts(benchmark::State& state) {
  static const std::string files[2] = {*xlsx::write_xlsx(book(false), xlsx::XlsxKind::Xlsx),
                                       *xlsx::write_xlsx(book(true), xlsx::XlsxKind::Xlsx)};
  const std::string& bytes = files[state.range(0) != 0];
  for (auto _ : state) {
    auto read = xlsx::read_xlsx(bytes);
    if (!read) state.SkipWithError("open failed");
    if (state.range(0) != 0 && read && read->workbook.sheets[0]->charts.size() != CHARTS) {
      state.SkipWithError("charts lost");
    }
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_OpenCharts)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_ChartPartWork(benchmark::State& state) {
  const model::Workbook& wb = book(true);
  const xlsx::ChartSheetRanges ranges(wb);
  std::vector<std::string> texts;
  for (const model::Chart& chart : wb.sheets[0]->charts) texts.push_back(xlsx::write_chart(wb, 0, chart, &ranges));
  xlsx::WholeDeflater deflater(xlsx::CHART_PART_LEVEL);
  std::size_t in = 0;
  std::size_t out = 0;
  std::string text;  // as the save writes them: each text in the room of the one before
  for (auto _ : state) {
    in = out = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (state.range(0) == 0) {
        xlsx::write_chart_into(text, 0, wb.sheets[0]->charts[i], ranges);
        in += text.size();
        benchmark::DoNotOptimize(text);
      } else {
        const auto deflated = deflater.deflate(texts[i]);
        if (!deflated) state.SkipWithError("not compressed");
        in += texts[i].size();
        out += deflated ? deflated->deflated.bytes.size() : 0;
      }
    }
  }
  state.counters["in"] = double(in);
  state.counters["out"] = double(out);
}
BENCHMARK(BM_ChartPartWork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SheetPartDeflate(benchmark::State& state) {
  const std::string file = *xlsx::write_xlsx(book(false), xlsx::XlsxKind::Xlsx);
  auto package = xlsx::open_package(std::string_view(file));
  std::string text;
  if (package) {
    if (auto part = xlsx::read_part(*package, "xl/worksheets/sheet1.xml", xlsx::BIG_PART_LIMIT); part && *part) {
      text = std::move(**part);
    }
  }
  if (text.empty()) {
    state.SkipWithError("no sheet part");
    return;
  }
  xlsx::WholeDeflater deflater(xlsx::ZipWriter::DEFAULT_LEVEL);
  std::size_t out = 0;
  for (auto _ : state) {
    out = 0;
    // In the chunks the archive compresses a large part in.
    for (std::size_t at = 0; at < text.size(); at += xlsx::DEFLATE_CHUNK) {
      const auto deflated = deflater.deflate(std::string_view(text).substr(at, xlsx::DEFLATE_CHUNK));
      out += deflated ? deflated->deflated.bytes.size() : 0;
    }
  }
  state.counters["in"] = double(text.size());
  state.counters["out"] = double(out);
}
BENCHMARK(BM_SheetPartDeflate)->Unit(benchmark::kMillisecond);

constexpr std::size_t KEPT_PARTS = 4'000;
constexpr std::size_t KEPT_BYTES = 200u << 20;

// One worksheet with a query table whose part relates to 3,999 more; 200 MiB unpacked.
const std::string& kept_package() {
  static const std::string bytes = [] {
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto rels = [&rel_ns](const std::vector<std::pair<std::string, std::string>>& list) {
      std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
      for (const auto& [type, target] : list) {
        out += "<Relationship Id=\"r" + std::to_string(out.size()) + "\" Type=\"" + rel_ns + type +
               "\" Target=\"" + target + "\"/>";
      }
      return out + "</Relationships>";
    };
    std::vector<xlsx::testing::TestEntry> entries;
    entries.emplace_back("[Content_Types].xml",
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/></Types>");
    entries.emplace_back("_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}}));
    entries.emplace_back("xl/workbook.xml",
                         "<workbook xmlns:r=\"" + rel_ns.substr(0, rel_ns.size() - 1) +
                             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r0\"/></sheets></workbook>");
    entries.emplace_back("xl/_rels/workbook.xml.rels", rels({{"worksheet", "worksheets/sheet1.xml"}}));
    entries.emplace_back("xl/worksheets/sheet1.xml", "<worksheet/>");
    entries.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", rels({{"queryTable", "../q/p0.bin"}}));
    std::vector<std::pair<std::string, std::string>> next;
    for (std::size_t i = 1; i < KEPT_PARTS; ++i) next.emplace_back("next", "p" + std::to_string(i) + ".bin");
    entries.emplace_back("xl/q/_rels/p0.bin.rels", rels(next));
    const std::size_t each = KEPT_BYTES / KEPT_PARTS;
    for (std::size_t i = 0; i < KEPT_PARTS; ++i) {
      std::string data(each, char('a' + i % 26));
      entries.emplace_back("xl/q/p" + std::to_string(i) + ".bin", std::move(data));
    }
    return xlsx::testing::build_zip(entries);
  }();
  return bytes;
}

void BM_CapturePassthrough(benchmark::State& state) {
  const std::string& bytes = kept_package();
  double ratio = 0;
  for (auto _ : state) {
    auto package = xlsx::open_package(std::string_view(bytes));
    if (!package) {
      state.SkipWithError("package");
      break;
    }
    const std::int64_t before = bench_xlsx_charts_heap::live.load();
    bench_xlsx_charts_heap::peak.store(before);
    xlsx::PassthroughCapture capture = xlsx::open_passthrough_capture(*package);
    xlsx::ImportWarnings warnings;
    auto store = xlsx::capture_sheet_passthrough(capture, *package, warnings, "xl/worksheets/sheet1.xml", "S");
    if (!store || store->parts.size() != KEPT_PARTS) state.SkipWithError("parts not kept");
    ratio = double(bench_xlsx_charts_heap::peak.load() - before) / double(KEPT_BYTES);
    benchmark::DoNotOptimize(store);
  }
  state.counters["peak_ratio"] = ratio;
}
BENCHMARK(BM_CapturePassthrough)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
