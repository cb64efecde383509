// Reading whole .xlsx packages: a 100,000 x 10 sheet of numbers, a 100,000 x 10 sheet of text with
// 100,000 distinct shared strings, and 200,000 shared formulas. The packages are made once, the
// first two by the workbook writer and the third (which needs shared formulas, which the writer does
// not produce) directly. With QUORVEL_BENCH_DUMP_DIR set, the packages are also written there as
// numbers.xlsx, text.xlsx and shared.xlsx (bench/xlsx_read_vs_peers.sh uses them).
//
// Targets on one core: the numbers sheet in at most 1.0 s and 400 MB of peak memory.
//
// A sheet part of 1,048,576 empty rows (bare, numbered, or numbered with attributes that change
// nothing): opened within 0.3 s of processor time of the whole process (its counter cpu_ms).
// Release, medians of five, load average 30 to 33: bare 2.4 ms, numbered 65 ms, with attributes
// 98 ms on one core (taskset -c 5); 2.5, 70 and 113 ms on all cores. Before runs of empty rows were
// read as one (load 11): 114, 161 and 251 ms on one core; 162, 170 and 303 ms on all cores.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/process_time.hpp"
#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace {

using namespace quorvel;

constexpr std::uint32_t ROWS = 100'000;
constexpr std::uint32_t COLS = 10;

void dump(const char* name, const std::string& bytes) {
  const char* dir = std::getenv("QUORVEL_BENCH_DUMP_DIR");
  if (dir == nullptr) return;
  std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << bytes;
}

std::string written(model::Workbook workbook, const char* name) {
  auto bytes = xlsx::write_xlsx(workbook, xlsx::XlsxKind::Xlsx);
  if (!bytes) std::abort();
  dump(name, *bytes);
  return std::move(*bytes);
}

const std::string& numbers_package() {
  static const std::string bytes = [] {
    model::Workbook wb = model::new_workbook();
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      for (std::uint32_t c = 0; c < COLS; ++c) {
        const double x = (r * 7.0 + c) * 1.25 + (r % 13) / 8.0;
        model::store_set_cell(sheet.cells, r, c, model::Cell{core::Value::number(x), nullptr, 0});
      }
    }
    return written(std::move(wb), "numbers.xlsx");
  }();
  return bytes;
}

const std::string& text_package() {
  static const std::string bytes = [] {
    model::Workbook wb = model::new_workbook();
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      for (std::uint32_t c = 0; c < COLS; ++c) {
        core::Value v;
        if (c == 0) {
          v = core::text_value("item number " + std::to_string(r));  // 100,000 distinct strings
        } else if (c < 4) {
          v = core::text_value(c == 1 ? "north" : c == 2 ? "south" : "east west");
        } else if (c == 9) {
          v = core::Value::boolean(r % 2 == 0);
        } else {
          v = core::Value::number(r * 0.5 + c);
        }
        model::store_set_cell(sheet.cells, r, c, model::Cell{v, nullptr, 0});
      }
    }
    return written(std::move(wb), "text.xlsx");
  }();
  return bytes;
}

// A package of one sheet whose part is `sheet`, with no styles and no shared strings.
std::string one_sheet_package(const std::string& sheet) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  xlsx::ZipWriter zip;
  (void)zip.add(
      "[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
  (void)zip.add("_rels/.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
                    rel +
                    "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                    "</Relationships>");
  (void)zip.add("xl/workbook.xml",
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"" +
                    rel +
                    "\"><sheets><sheet name=\"Formulas\" sheetId=\"1\" "
                    "r:id=\"rId1\"/></sheets></workbook>");
  (void)zip.add("xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
                    rel +
                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "</Relationships>");
  (void)zip.add("xl/worksheets/sheet1.xml", sheet);
  auto out = zip.finish();
  if (!out) std::abort();
  return std::move(*out);
}

// 100,000 rows; column A holds numbers, B and C shared formulas over the row (two groups).
const std::string& shared_formula_package() {
  static const std::string bytes = [] {
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::uint32_t r = 1; r <= 100'000; ++r) {
      const std::string n = std::to_string(r);
      sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
      if (r == 1) {
        sheet += "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B100000\" si=\"0\">A1*2+$A$1</f><v>3</v></c>";
        sheet +=
            "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C100000\" si=\"1\">IF(B1&gt;10,SUM(A$1:A1),B1-1)</f><v>2</v></c>";
      } else {
        sheet += "<c r=\"B" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(r * 2 + 1) + "</v></c>";
        sheet += "<c r=\"C" + n + "\"><f t=\"shared\" si=\"1\"/><v>1</v></c>";
      }
      sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    std::string out = one_sheet_package(sheet);
    dump("shared.xlsx", out);
    return out;
  }();
  return bytes;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void run(benchmark::State& state, const std::string& bytes, std::uint64_t cells) {
  for (auto _ : state) {
    auto result = xlsx::read_xlsx(bytes);
    if (!result || result->workbook.sheets.at(0)->cells.len() != cells) {
      state.SkipWithError("the package did not read as written");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["cells/s"] =
      benchmark::Counter(double(cells) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["package_MB"] = double(bytes.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_ReadNumbers(benchmark::State& state) { run(state, numbers_package(), std::uint64_t(ROWS) * COLS); }
BENCHMARK(BM_ReadNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadText(benchmark::State& state) { run(state, text_package(), std::uint64_t(ROWS) * COLS); }
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSharedFormulas(benchmark::State& state) { run(state, shared_formula_package(), 300'000); }
BENCHMARK(BM_ReadSharedFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sheet part of 1,048,576 rows without cells: bare (0), numbered (1), or numbered with a span, a
// height that is not custom and a thick-bottom flag of false (2), none of which the sheet keeps.
const std::string& empty_rows_package(int form) {
  static std::string packages[3];
  std::string& bytes = packages[form];
  if (bytes.empty()) {
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::uint32_t r = 1; r <= 1'048'576; ++r) {
      if (form == 0) {
        sheet += "<row/>";
      } else {
        sheet += "<row r=\"" + std::to_string(r) + (form == 2 ? "\" spans=\"1:4\" ht=\"15\" thickBot=\"0\"/>" : "\"/>");
      }
    }
    sheet += "</sheetData></worksheet>";
    bytes = one_sheet_package(sheet);
  }
  return bytes;
}

void BM_ReadEmptyRows(benchmark::State& state) {
  const std::string& bytes = empty_rows_package(int(state.range(0)));
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::process_cpu_ms();
    auto result = xlsx::read_xlsx(bytes);
    cpu += bench::process_cpu_ms() - before;
    if (!result || result->workbook.sheets.at(0)->cells.len() != 0 || !result->workbook.sheets.at(0)->rows.empty()) {
      state.SkipWithError("the package did not read as an empty sheet");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["cpu_ms"] = cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["package_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ReadEmptyRows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
