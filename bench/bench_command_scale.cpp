// Commands repeated many times on one workbook: each run must cost no more than the size of what it
// touches, so 10,000 of a kind stay within a second in total.
//
//   BM_InsertSheets     home.insertSheet with no name, 10,000 times on a new book ("Sheet2" ... "Sheet10001")
//   BM_CopySheet        sheet.move with copy, 10,000 times from the first sheet ("Sheet1 (2)" ...)
//   BM_NewBooks         file.new's book names, 10,000 books ("Book1" ... "Book10000")
//   BM_ObjectIds        the id a new chart, picture, shape, table or slicer gets, for 10,000 pictures
//   BM_ImportNames      the names of an .ods file's 1,024 sheets (the most it may hold) of one name
//   BM_TableColumnNames the names of a 16,384-column table's unnamed columns ("Column1" ...)
//   BM_TableColumnInserts columns inserted into a table, 10,000 at once and 10,000 one by one
//
// Release build (gcc 12, -O3) on the shared 15-core machine at a load of 20 to 60 (so +-50 %):
//                          before                        names in one pass   + used ranges kept
//   BM_InsertSheets        over a minute (2,000: 10 s)   2.9-3.3 s           1.2-2.1 s
//   BM_CopySheet           over a minute                 6.4-7.6 s           5.3-7.4 s
//   BM_NewBooks            over a minute                 1.3-1.5 s
//   BM_ObjectIds           -                             65-100 ms
//   BM_ImportNames         -                             13-23 ms
//   BM_TableColumnNames    -                             3.5-6 ms
//   BM_TableColumnInserts  -                             0.8-1.4 s
// What remains of an insert or a copy is one pass over the sheets per command: the workbook copy
// that the edit transaction makes and the full recalculation's look at each sheet (its cells, its
// spills), memory reads of about 10 to 80 ns per sheet on this machine; a copy also passes over
// every sheet's name and objects for its name and ids. A new book passes once over the open
// books' names.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/sheet/record_shift.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "model/drawing.hpp"
#include "model/json_records.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "xlsx/ods_import.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;

constexpr int COUNT = 10'000;

void run_or_skip(benchmark::State& state, engine::Engine& e, std::string_view id, engine::Json params) {
  auto result = engine::run_command(e, id, std::move(params));
  if (!result.ok()) state.SkipWithError(result.error().text().c_str());
}

void BM_InsertSheets(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) run_or_skip(state, e, "home.insertSheet", engine::Json::object());
    state.PauseTiming();
    state.counters["sheets"] = double(e.books[0].model->sheets.size());
    state.counters["last"] = double(e.books[0].model->sheets.back()->name.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertSheets)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CopySheet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) {
      run_or_skip(state, e, "sheet.move", engine::Json{{"sheet", 0}, {"to", 1}, {"copy", true}});
    }
    state.PauseTiming();
    state.counters["sheets"] = double(e.books[0].model->sheets.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopySheet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NewBooks(benchmark::State& state) {
  for (auto _ : state) {
    engine::Engine e;
    for (int i = 0; i < COUNT; ++i) engine::open_blank_book(e);
    state.PauseTiming();
    state.counters["books"] = double(e.books.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewBooks)->Unit(benchmark::kMillisecond)->Iterations(1);

// sheet.move with copy of a sheet that holds a picture, 10,000 times: each copy's picture takes the
// next free id of the book.
void BM_CopySheetIds(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    {
      model::Workbook wb = *e.books[0].model;
      model::Image image;
      image.id = model::next_object_id(wb);
      model::sheet_mut(wb, 0)->images.push_back(std::move(image));
      e.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
    }
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) {
      run_or_skip(state, e, "sheet.move", engine::Json{{"sheet", 0}, {"to", 1}, {"copy", true}});
    }
    state.PauseTiming();
    state.counters["last_id"] = double(e.books[0].model->sheets[1]->images.front().id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopySheetIds)->Unit(benchmark::kMillisecond)->Iterations(1);

// cell.set 10,000 times on a book of 1,000 sheets: each run records an undo step under its label and
// keeps the history at its limit.
void BM_UndoSteps(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    for (int i = 1; i < 1000; ++i) run_or_skip(state, e, "home.insertSheet", engine::Json::object());
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) {
      const std::string cell = "A" + std::to_string(i % 1000 + 1);
      run_or_skip(state, e, "cell.set", engine::Json{{"cell", cell}, {"input", std::to_string(i)}});
    }
    state.PauseTiming();
    state.counters["undo"] = double(e.books[0].undo.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

// The id each new picture of a sheet gets, with the picture added before the next is asked for.
void BM_ObjectIds(benchmark::State& state) {
  for (auto _ : state) {
    model::Workbook wb = model::new_workbook();
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    for (int i = 0; i < COUNT; ++i) {
      model::Image image;
      image.id = model::next_object_id(wb);
      sheet.images.push_back(std::move(image));
    }
    benchmark::DoNotOptimize(sheet.images.back().id);
  }
}
BENCHMARK(BM_ObjectIds)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sheets of an .ods file that all carry one name, as many as the import takes (1,024): each takes
// the next free "Data (n)". (The .xlsx reader names its sheets through a set of the names so far.)
void BM_ImportNames(benchmark::State& state) {
  for (auto _ : state) {
    model::Workbook book;
    for (int i = 0; i < 1024; ++i) {
      book.sheets.push_back(
          model::share_sheet(model::new_sheet(quorvel::xlsx::unique_import_sheet_name("Data", book.sheets, book.sheets.size()))));
    }
    benchmark::DoNotOptimize(book.sheets.back()->name);
  }
}
BENCHMARK(BM_ImportNames)->Unit(benchmark::kMillisecond)->Iterations(1);

// A table as wide as the sheet whose columns a file left unnamed: "Column1" to "Column16384".
void BM_TableColumnNames(benchmark::State& state) {
  for (auto _ : state) {
    model::Table table;
    table.range = quorvel::core::RangeRef{{0, 0}, {1, quorvel::core::MAX_COL}};
    model::fit_table_columns(table);
    benchmark::DoNotOptimize(table.columns.back().name);
  }
}
BENCHMARK(BM_TableColumnNames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Columns inserted inside a table: 10,000 in one insert, then 10,000 inserts of one ("Column3" ...).
void BM_TableColumnInserts(benchmark::State& state) {
  for (auto _ : state) {
    model::Table wide;
    wide.range = quorvel::core::RangeRef{{0, 0}, {9, 1}};
    wide.columns.resize(2);
    wide.columns[0].name = "A";
    wide.columns[1].name = "B";
    model::Table narrow = wide;
    engine::sheet::adjust_table_columns(wide, 1, COUNT, true);
    for (int i = 0; i < COUNT; ++i) {
      engine::sheet::adjust_table_columns(narrow, 1, 1, true);
      ++narrow.range.end.col;
    }
    benchmark::DoNotOptimize(wide.columns.size() + narrow.columns.size());
  }
}
BENCHMARK(BM_TableColumnInserts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
