// Pivot parts and kept parts in .xlsx saves.
//
// BM_SavePivot saves a sheet of 1,000,000 rows × 6 fields (Region 10 texts, Product 100, Customer
// 200,000, Date, Qty, Sales) without (/0) and with (/1) a pivot table over it (rows Region and
// Product, Sum of Sales); its counter peak_mb is the most heap the save held. Targets: the pivot
// table adds at most 1.5 s and 600 MB to the save (compare /1 with /0). With
// QUORVEL_PIVOT_SAVE_TO set, /1 also writes its file there, for bench/pivot_parts_vs_soffice.sh,
// which times `soffice --convert-to xlsx` of it (target: our whole save at least 5 times faster).
//
// BM_PivotPartsOnly times the pivot table's parts alone (its cache and definition), the share of
// BM_SavePivot/1 that the pivot table adds, measured without the rest of the save's noise.
//
// BM_OpenSaveKeptParts opens a workbook whose custom XML relates 4,000 parts of 200 MiB in all and
// saves it; BM_CopyPackageMembers reads every member of that package and writes them into a new
// archive. Target: the first at most 1.2 times the second.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "model/cell_store.hpp"
#include "model/pivot.hpp"
#include "model/workbook.hpp"
#include "xlsx/package.hpp"
#include "xlsx/pivot_parts.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/passthrough/store.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tests/zip_builder.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace bench_xlsx_pivot_parts_heap {
// Sum of the usable sizes of the blocks that operator new below has handed out and operator delete
// has not yet taken back. Memory taken straight from malloc is not in it.
std::atomic<std::int64_t> live{0};
// Rises in note() and falls when BM_SavePivot stores the current live count into it before a save.
std::atomic<std::int64_t> peak{0};
// Takes a positive delta for an allocation and a negative one for a release. fetch_add returns the
// count before the change, so delta is added again: with 100 live and a delta of 24, now is 124.
void note(std::int64_t delta) {
  const std::int64_t now = live.fetch_add(delta, std::memory_order_relaxed) + delta;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak into seen, so the loop ends once another thread has
  // stored a peak at least as high as now. Relaxed order is enough because no other data is
  // published through these counters.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
}  // namespace bench_xlsx_pivot_parts_heap

// Replaces the global operator new for the whole program, so the library's allocations are counted
// along with the benchmark's own. The default array form forwards here too.
void* operator new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for running out of memory, so an
  // empty request asks for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // Counts the usable size, not the requested one, because operator delete can find just the
  // former from the pointer. Both sides must use the same measure or live would drift.
  bench_xlsx_pivot_parts_heap::note(std::int64_t(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  // The size has to be read before free, since the block may not be examined afterwards.
  if (p != nullptr) bench_xlsx_pivot_parts_heap::note(-std::int64_t(malloc_usable_size(p)));
  std::free(p);
}
// Ignores the size it is given and forwards, so that sized and unsized deletes subtract the same
// amount.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace quorvel;

constexpr std::uint32_t ROWS = 1'000'000;

// The generator has a fixed seed and is used the same way in both cases, so the two workbooks hold
// equal cells and differ by the pivot table alone.
model::Workbook pivot_workbook(bool with_pivot) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  sheet.name = "Data";
  const char* heads[] = {"Region", "Product", "Customer", "Date", "Qty", "Sales"};
  for (std::uint32_t c = 0; c < 6; ++c) {
    model::Cell cell;
    cell.value = core::text_value(heads[c]);
    model::store_set_cell(sheet.cells, 0, c, std::move(cell));
  }
  std::vector<core::Value> regions, products, customers;
  for (int i = 0; i < 10; ++i) regions.push_back(core::text_value("Region " + std::to_string(i)));
  for (int i = 0; i < 100; ++i) products.push_back(core::text_value("Product " + std::to_string(i)));
  for (int i = 0; i < 200'000; ++i) customers.push_back(core::text_value("Customer " + std::to_string(i)));
  std::mt19937_64 rng(12345);
  for (std::uint32_t r = 1; r <= ROWS; ++r) {
    // A braced list is evaluated from left to right, so the order of the rng() calls, and with it
    // the data, is fixed. Date runs from 44927 to 45656, Qty from 1 to 20 and Sales from 0.00 to
    // 999.99.
    const core::Value values[6] = {regions[rng() % 10], products[rng() % 100], customers[rng() % 200'000],
                                   core::Value::number(double(44927 + rng() % 730)),
                                   core::Value::number(double(1 + rng() % 20)),
                                   core::Value::number(double(rng() % 100'000) / 100.0)};
    for (std::uint32_t c = 0; c < 6; ++c) {
      model::Cell cell;
      cell.value = values[c];
      model::store_set_cell(sheet.cells, r, c, std::move(cell));
    }
  }
  if (with_pivot) {
    model::PivotTable pivot = model::default_pivot_table();
    // Gives Data!A1:F1000001, the heading row plus ROWS rows. The sheet name and the field names
    // below must match the name and headings set above.
    pivot.source = "Data!A1:F" + std::to_string(ROWS + 1);
    // Column index 8 is I, which leaves G and H empty between the source and the pivot table.
    pivot.anchor = core::CellRef{0, 8};
    pivot.rows = {model::PivotField{"Region", model::PivotSort::Asc, model::DateGroup::None, {}},
                  model::PivotField{"Product", model::PivotSort::Asc, model::DateGroup::None, {}}};
    pivot.values = {model::PivotValue{"Sales", model::PivotFunc::Sum, "", model::ShowAs::Normal, std::nullopt}};
    sheet.pivots.push_back(std::move(pivot));
  }
  return wb;
}

// The first call builds both workbooks, whichever is asked for. Both therefore stay in memory
// during /0 and /1 alike, and neither is built inside a timed loop.
const model::Workbook& pivot_book(bool with_pivot) {
  static const model::Workbook without = pivot_workbook(false);
  static const model::Workbook with = pivot_workbook(true);
  return with_pivot ? with : without;
}

void BM_SavePivot(benchmark::State& state) {
  const model::Workbook& wb = pivot_book(state.range(0) != 0);
  double peak_mb = 0;
  for (auto _ : state) {
    const std::int64_t before = bench_xlsx_pivot_parts_heap::live.load();
    // Starting the peak at the present live count leaves the workbooks, which are already in
    // memory, out of the result.
    bench_xlsx_pivot_parts_heap::peak.store(before);
    auto bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
    if (!bytes) {
      state.SkipWithError("save failed");
      break;
    }
    // Read while bytes is still alive, so the finished archive counts towards the peak. Each
    // iteration overwrites the value, and the counter shows the last one, in units of 1,000,000
    // bytes.
    peak_mb = double(bench_xlsx_pivot_parts_heap::peak.load() - before) / 1e6;
    // A zip archive stores its member names uncompressed, so a plain search of the bytes finds the
    // part.
    if (state.range(0) != 0 && bytes->find("pivotCacheDefinition1.xml") == std::string::npos) {
      state.SkipWithError("no pivot cache");
    }
    if (const char* to = std::getenv("QUORVEL_PIVOT_SAVE_TO"); to != nullptr && state.range(0) != 0) {
      std::ofstream(to, std::ios::binary) << *bytes;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["peak_mb"] = peak_mb;
}
BENCHMARK(BM_SavePivot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pivot table's own share of BM_SavePivot/1: its cache and definition parts alone.
void BM_PivotPartsOnly(benchmark::State& state) {
  const model::Workbook& wb = pivot_book(true);
  for (auto _ : state) {
    // The parts, relationships and pivot state start empty in each iteration, so nothing piles up
    // and the check below can expect exactly one pending pivot table.
    xlsx::PackageParts parts;
    xlsx::RelationshipList rels;
    xlsx::PivotWriteState pivots;
    xlsx::write_pivot_cache(pivots, wb, 0, parts, rels);
    xlsx::write_pivot_table(pivots, wb, parts, {});
    if (pivots.pending.size() != 1) state.SkipWithError("no pivot table");
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(BM_PivotPartsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr std::size_t KEPT_PARTS = 4'000;
constexpr std::size_t KEPT_BYTES = 200u << 20;

// A workbook of one sheet whose custom XML part relates 3,999 more; 200 MiB unpacked.
const std::string& kept_package() {
  static const std::string bytes = [] {
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto rels = [&rel_ns](const std::vector<std::pair<std::string, std::string>>& list) {
      std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
      // Ids are numbered by position from r0 in each list, and the workbook part below refers to
      // its sheet by that id.
      std::size_t n = 0;
      for (const auto& [type, target] : list) {
        out += "<Relationship Id=\"r" + std::to_string(n++) + "\" Type=\"" + rel_ns + type + "\" Target=\"" + target +
               "\"/>";
      }
      return out + "</Relationships>";
    };
    std::vector<xlsx::testing::TestEntry> entries;
    entries.emplace_back("[Content_Types].xml",
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/></Types>");
    entries.emplace_back("_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}}));
    // rel_ns ends in a slash for building relationship types; the namespace itself has none, so
    // substr drops it.
    entries.emplace_back("xl/workbook.xml",
                         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                             rel_ns.substr(0, rel_ns.size() - 1) +
                             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r0\"/></sheets></workbook>");
    // The worksheet must stay first to get the id r0. Targets are relative to xl/, so
    // ../customXml/p0.bin leads to customXml/p0.bin.
    entries.emplace_back("xl/_rels/workbook.xml.rels",
                         rels({{"worksheet", "worksheets/sheet1.xml"}, {"customXml", "../customXml/p0.bin"}}));
    entries.emplace_back("xl/worksheets/sheet1.xml",
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/>"
                         "</worksheet>");
    std::vector<std::pair<std::string, std::string>> next;
    for (std::size_t i = 1; i < KEPT_PARTS; ++i) next.emplace_back("next", "p" + std::to_string(i) + ".bin");
    // The part's name ties these relationships to p0.bin, which relates p1.bin to p3999.bin
    // directly, not in a chain.
    entries.emplace_back("customXml/_rels/p0.bin.rels", rels(next));
    // 209,715,200 / 4,000 rounds down to 52,428 bytes a part, so the parts together fall 3,200
    // bytes short of KEPT_BYTES.
    const std::size_t each = KEPT_BYTES / KEPT_PARTS;
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < KEPT_PARTS; ++i) {
      // Words of a small vocabulary: compresses about as well as real XML does.
      std::string data;
      data.reserve(each);
      while (data.size() < each) data += "<item v=\"" + std::to_string(rng() % 5000) + "\"/>";
      // An element is 13 to 16 bytes long, so the loop can overshoot by up to 15; the cut makes
      // each part exactly the same size and may split the last element.
      data.resize(each);
      entries.emplace_back("customXml/p" + std::to_string(i) + ".bin", std::move(data));
    }
    return xlsx::testing::build_zip(entries);
  }();
  return bytes;
}

void BM_OpenSaveKeptParts(benchmark::State& state) {
  const std::string& bytes = kept_package();
  for (auto _ : state) {
    auto read = xlsx::read_xlsx(bytes);
    // p0.bin and the 3,999 parts it relates make KEPT_PARTS. Without this check, a reader that
    // dropped parts would just look faster.
    if (!read || !read->workbook.passthrough || read->workbook.passthrough->parts.size() != KEPT_PARTS) {
      state.SkipWithError("parts not kept");
      break;
    }
    auto saved = xlsx::write_xlsx(read->workbook, xlsx::XlsxKind::Xlsx);
    if (!saved) {
      state.SkipWithError("save failed");
      break;
    }
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(BM_OpenSaveKeptParts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two halves of BM_OpenSaveKeptParts.
void BM_OpenKeptParts(benchmark::State& state) {
  const std::string& bytes = kept_package();
  for (auto _ : state) {
    auto read = xlsx::read_xlsx(bytes);
    if (!read) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_OpenKeptParts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveKeptParts(benchmark::State& state) {
  // Opened once, before the timed loop, so the iterations measure the save alone.
  static const model::Workbook book = std::move(xlsx::read_xlsx(kept_package())->workbook);
  for (auto _ : state) {
    auto saved = xlsx::write_xlsx(book, xlsx::XlsxKind::Xlsx);
    if (!saved) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(BM_SaveKeptParts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyPackageMembers(benchmark::State& state) {
  const std::string& bytes = kept_package();
  for (auto _ : state) {
    // The package is opened over a view of bytes, which is static and so outlives it.
    auto package = xlsx::open_package(std::string_view(bytes));
    if (!package) {
      state.SkipWithError("package");
      break;
    }
    std::vector<std::pair<std::string, std::string>> members;
    for (std::size_t i = 0; i < package->entry_count(); ++i) {
      std::string name = package->entry_name(i);
      // The result has two layers to test before the text can be reached; a member with either one
      // empty is left out of the copy.
      auto content = xlsx::read_part(*package, name);
      if (!content || !*content) continue;
      members.emplace_back(std::move(name), std::move(**content));
    }
    // Built after members is complete: a growing vector moves its strings, and views of short
    // ones, held inside the string object, would then dangle.
    std::vector<std::pair<std::string_view, std::string_view>> views;
    for (const auto& [name, data] : members) views.emplace_back(name, data);
    xlsx::ZipWriter zip;
    if (!zip.add_all(views)) state.SkipWithError("zip");
    auto archive = zip.finish();
    benchmark::DoNotOptimize(archive);
  }
}
BENCHMARK(BM_CopyPackageMembers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

