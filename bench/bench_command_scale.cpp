// Commands repeated many times on one workbook: each run must cost no more than the size of what it
// touches, so 10,000 of a kind stay within a second in total.
//
//   BM_InsertSheets     home.insertSheet with no name, 10,000 times on a new book ("Sheet2" ... "Sheet10001")
//   BM_CopySheet        sheet.move with copy, 10,000 times from the first sheet ("Sheet1 (2)" ...)
//   BM_NewBooks         file.new's book names, 10,000 books ("Book1" ... "Book10000")
//   BM_CopySheetIds     the same copies of a sheet holding a picture: each copy's picture takes a new id
//   BM_UndoSteps        cell.set 10,000 times on a book of 1,000 sheets, each recording an undo step
//   BM_ObjectIds        the id a new chart, picture, shape, table or slicer gets, for 10,000 pictures
//   BM_ImportNames      the names of an .ods file's 1,024 sheets (the most it may hold) of one name
//   BM_TableColumnNames the names of a 16,384-column table's unnamed columns ("Column1" ...)
//   BM_TableColumnInserts columns inserted into a table, 10,000 at once and 10,000 one by one
//   BM_InsertTables     insert.table 10,000 times on one sheet, each table taking the next free name
//   BM_InsertPictures   insert.picture 10,000 times over the cells (in_cell:0) or into cells (in_cell:1)
//   BM_InsertCharts     insert.chart 10,000 times on one sheet over one block, each chart taking the next id
//   BM_InsertPictures   insert.picture 10,000 times over the cells (in_cell:0) or into cells (in_cell:1)
//   BM_NewCellStyles    home.formatCells 10,000 times, each cell given a number format of its own
// (Shapes, pivot tables and defined names have no command that inserts them one by one here yet; the
// ids they will take are BM_ObjectIds' and BM_CopySheetIds'.)
//
// Release build (gcc 12, -O3) on the shared 15-core machine, `taskset -c 2-14`, at a load of 15 to 20:
//                          names in one pass,       sheet list in shared runs, empty sheets passed by,
//                          used ranges kept         names, ids and book numbers kept
//   BM_InsertSheets        1.2-1.4 s                200-220 ms
//   BM_CopySheet           4.4-4.8 s                380-400 ms
//   BM_NewBooks            1.25-1.4 s               78-95 ms
//   BM_CopySheetIds        4.5-5.1 s                380-440 ms
//   BM_UndoSteps           240-285 ms               145-155 ms
//   BM_ObjectIds           70 ms                    65-75 ms
//   BM_ImportNames         12 ms                    12 ms
//   BM_TableColumnNames    3.3 ms                   3.8-4.5 ms
//   BM_TableColumnInserts  790-800 ms               790-900 ms
//   BM_InsertTables        over 5 minutes; 99 s once each header cell finds its table by its row, and
//                          the default name is found in one pass. Each insert still ran a full
//                          recalculation and a look at every table's header cells and every cell.
//                          Then 0.56-0.6 s (load 18-42): tables in runs of 16-32 that undo versions
//                          share, each run's bounding rectangle kept beside it for the scans; names and
//                          ids kept by the book; only the header cells' readers recalculated.
//   BM_InsertPictures      over cells 1.4 s -> 0.34-0.36 s (pictures in shared runs, ids kept);
//                          in cells 11.8 s (not met: the sheet's map of cell pictures is copied whole
//                          on each insert, as every cell-keyed map of a sheet is)
//   BM_NewCellStyles       24 s (not met: the book's style table is copied whole by each change that
//                          adds a style)
// (Earlier: 2,000 inserts took 10 s and 10,000 inserts or copies over a minute before the names were
// found in one pass.) What remains of an insert or a copy per command is a copy of the list of sheet
// places (8 bytes a sheet, copied as one block), the list's shared runs (one count per 64 to 128
// sheets), the saved selection of each sheet moved along, and a look at one byte a sheet for the
// sheets a full recalculation may pass by.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/references.hpp"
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
// 10,000 tables of two rows below each other on one sheet, each given its header row (which moves
// nothing, as nothing lies below) and the next free name ("Table1" ...).
void BM_InsertTables(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) {
      const std::string cell = "A" + std::to_string(4 * i + 1) + ":A" + std::to_string(4 * i + 2);
      run_or_skip(state, e, "insert.table", engine::Json{{"range", cell}, {"header", false}});
    }
    state.PauseTiming();
    state.counters["tables"] = double(e.books[0].model->sheets[0]->tables.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertTables)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 charts over the same block of A1:D5, each one inserted by command and taking the next id.
void BM_InsertCharts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    (void)engine::run_command(e, "cell.set", engine::Json{{"cell", "B2"}, {"input", "1"}});
    (void)engine::run_command(e, "cell.set", engine::Json{{"cell", "A1"}, {"input", "x"}});
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) run_or_skip(state, e, "insert.chart", engine::Json{{"range", "A1:D5"}});
    state.PauseTiming();
    state.counters["charts"] = double(e.books[0].model->sheets[0]->charts.size());
    state.counters["last_id"] = double(e.books[0].model->sheets[0]->charts.back().id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertCharts)->Unit(benchmark::kMillisecond)->Iterations(1);

// A valid picture of one pixel, as insert.picture takes it.
constexpr std::string_view ONE_PIXEL_PNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// 10,000 pictures over the cells of one sheet, each taking the next object id, or into 10,000 cells.
void BM_InsertPictures(benchmark::State& state) {
  const bool in_cell = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) {
      const std::string cell = "B" + std::to_string(i + 1);
      run_or_skip(state, e, "insert.picture",
                  engine::Json{{"placement", in_cell ? "cell" : "overCells"}, {"at", cell}, {"base64", ONE_PIXEL_PNG}});
    }
    state.PauseTiming();
    const model::Sheet& sheet = *e.books[0].model->sheets[0];
    state.counters["pictures"] = double(in_cell ? sheet.cell_pictures.size() : sheet.images.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertPictures)->ArgName("in_cell")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 cells each given a number format of its own: each run adds one style to the book's table.
void BM_NewCellStyles(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Engine e;
    engine::open_blank_book(e);
    state.ResumeTiming();
    for (int i = 0; i < COUNT; ++i) {
      const std::string cell = "C" + std::to_string(i + 1);
      const std::string code = "0.0\"" + std::to_string(i) + "\"";
      run_or_skip(state, e, "home.formatCells", engine::Json{{"range", cell}, {"style", {{"num_fmt", code}}}});
    }
    state.PauseTiming();
    state.counters["styles"] = double(e.books[0].model->styles->styles.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewCellStyles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TableColumnInserts(benchmark::State& state) {
  for (auto _ : state) {
    model::Table wide;
    wide.range = quorvel::core::RangeRef{{0, 0}, {9, 1}};
    wide.columns.resize(2);
    wide.columns[0].name = "A";
    wide.columns[1].name = "B";
    model::Table narrow = wide;
    engine::adjust_table_columns(wide, 1, COUNT, true);
    for (int i = 0; i < COUNT; ++i) {
      engine::adjust_table_columns(narrow, 1, 1, true);
      ++narrow.range.end.col;
    }
    benchmark::DoNotOptimize(wide.columns.size() + narrow.columns.size());
  }
}
BENCHMARK(BM_TableColumnInserts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
