// The data commands on a 1,000,000 × 5 sheet: a sort by one key (shuffled and already sorted) and by two, one
// column's filter, remove duplicates, the filter drop-down's values; text to columns of 100,000 lines;
// validation checks and circling, outline levels over 1,000,000 grouped rows, subtotals of 100,000 rows
// in 1,000 groups, and a slicer toggle on a 100,000-row table.
//
// Target of the sort by two keys (bench/data_vs_soffice.sh times LibreOffice's in the same run): at
// least 20 times LibreOffice's on 8 cores and 15 times on 2, within twice the sort by one key.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/data/validation.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
namespace core = quorvel::core;
using engine::Json;

// Counts the data rows only. data_book puts a header above them and so fills 1,000,001 rows. The
// text of BLOCK spells out that last row and has to be changed together with this number.
constexpr std::uint32_t ROWS = 1'000'000;

// Row 1 headers K, T, N, S, V; below: A a shuffled number, B one of 1,000 texts, C the row number
// (sorted), D and E numbers. With `filter`, an autofilter over the block.
engine::Engine data_book(bool filter) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  // The book holds a pointer to a const workbook, so the cells go into a copy, which replaces the
  // old model at the end.
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  // The fixed seed gives every benchmark the same sheet. Each row draws twice, first the key of A
  // and then the text of B, so an added or reordered draw changes all the data after it.
  std::mt19937 rng(7);
  const char* heads[] = {"K", "T", "N", "S", "V"};
  for (std::uint32_t c = 0; c < 5; ++c) model::store_set_cell(sheet.cells, 0, c, model::Cell{core::text_value(heads[c]), nullptr, 0});
  std::vector<core::Value> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back(core::text_value("item " + std::to_string(i)));
  for (std::uint32_t r = 1; r <= ROWS; ++r) {
    model::store_set_cell(sheet.cells, r, 0, model::Cell{core::Value::number(double(rng() % 10'000'000)), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 1, model::Cell{texts[rng() % 1000], nullptr, 0});
    model::store_set_cell(sheet.cells, r, 2, model::Cell{core::Value::number(r), nullptr, 0});
    // D repeats 0 to 96 (row 97 gives 0 again), while E rises steadily from 0.5 to 500,000.
    model::store_set_cell(sheet.cells, r, 3, model::Cell{core::Value::number(r % 97), nullptr, 0});
    model::store_set_cell(sheet.cells, r, 4, model::Cell{core::Value::number(r * 0.5), nullptr, 0});
  }
  // Both corners are zero-based and belong to the range: {0, 0} to {ROWS, 4} is A1:E1000001, the
  // header row included.
  if (filter) sheet.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {ROWS, 4}}, {}};
  // Has to come before wb is moved into the shared pointer. It also fills book.calc from the same
  // cells the book will then hold.
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

// Runs `id` each iteration and undoes it outside the timing.
void data_run_then_undo(benchmark::State& state, engine::Engine& e, const std::string& id, const Json& params) {
  // The undo gives each iteration the same starting sheet. Without it the second run of a sort
  // would meet rows already in order, and the second removal of duplicates would find nothing to
  // remove.
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    // Only the undo falls outside the timing. The result r lives until the end of the loop body,
    // after the timer has resumed, so freeing it is counted.
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}

const Json BLOCK = "A1:E1000001";

void BM_SortOneKey(benchmark::State& state) {
  engine::Engine e = data_book(false);
  // The nesting of the braces matters to the JSON library: the inner pair becomes an object and
  // the braces around it an array, so "keys" is a list holding one object.
  data_run_then_undo(state, e, "data.sort", Json{{"range", BLOCK}, {"header", true}, {"keys", {{{"column", "A"}}}}});
}
// With a fixed count the library need not call the function again and again to find a good number
// of iterations. Each such call would build the million-row book anew.
BENCHMARK(BM_SortOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two keys: the 1,000 texts ascending, then the numbers of each text's rows descending.
void BM_SortTwoKeys(benchmark::State& state) {
  engine::Engine e = data_book(false);
  // Each text stands on about 1,000 rows (1,000,000 / 1,000), so the second key decides the order
  // inside runs of about that length.
  data_run_then_undo(state, e, "data.sort",
                     Json{{"range", BLOCK}, {"header", true}, {"keys", {{{"column", "B"}}, {{"column", "A"}, {"order", "desc"}}}}});
}
BENCHMARK(BM_SortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortAlreadySorted(benchmark::State& state) {
  engine::Engine e = data_book(false);
  // C holds the row number, so the rows are in order before the command starts and none has to
  // move.
  data_run_then_undo(state, e, "data.sort", Json{{"range", BLOCK}, {"header", true}, {"keys", {{{"column", "C"}}}}});
}
BENCHMARK(BM_SortAlreadySorted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterByValues(benchmark::State& state) {
  engine::Engine e = data_book(true);
  // Needs the autofilter that data_book(true) sets, as the parameters name no range. Two of 1,000
  // texts are kept, which is about 2,000 rows.
  data_run_then_undo(state, e, "data.filterBy", Json{{"column", "B"}, {"values", {"item 1", "item 2"}}});
}
BENCHMARK(BM_FilterByValues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveDuplicates(benchmark::State& state) {
  engine::Engine e = data_book(false);
  // Only B is compared, so rows with different numbers in A still count as duplicates, and about
  // 1,000 data rows remain.
  data_run_then_undo(state, e, "data.removeDuplicates", Json{{"range", BLOCK}, {"header", true}, {"columns", {"B"}}});
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterDropDownValues(benchmark::State& state) {
  engine::Engine e = data_book(true);
  const model::Workbook& wb = *e.books[0].model;
  for (auto _ : state) {
    // The arguments 0 and 1 are the first sheet and column B, counted from zero. The call only
    // reads the model, so no undo is needed and the reference wb stays valid throughout.
    auto items = engine::autofilter_column_values(wb, 0, 1);
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_FilterDropDownValues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextToColumns(benchmark::State& state) {
  engine::Engine e;
  engine::open_blank_book(e);
  {
    engine::OpenWorkbook& book = e.books[0];
    model::Workbook wb = *book.model;
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    for (std::uint32_t r = 0; r < 100'000; ++r) {
      // Row index 8 gets "north,8,x1", since 8 % 7 is 1. Each line therefore splits at its commas
      // into three fields.
      model::store_set_cell(sheet.cells, r, 0,
                            model::Cell{core::text_value("north," + std::to_string(r) + ",x" + std::to_string(r % 7)), nullptr, 0});
    }
    quorvel::calc::recalculate_all(book.calc, wb);
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
  }
  data_run_then_undo(state, e, "data.textToColumns", Json{{"range", "A1:A100000"}, {"delimiters", {","}}});
}
BENCHMARK(BM_TextToColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

// A blank book changed by `fill` (set-up, not timed).
template <class F>
engine::Engine data_book_with(F&& fill) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  // fill may write straight to the cell store, because the full recalculation follows it.
  fill(*model::sheet_mut(wb, 0));
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

model::Validation data_rule(const char* a1, model::ValidationKind kind, std::string f1, std::optional<std::string> f2) {
  model::Validation v;
  // a1 must be a valid reference, as the parsed result is dereferenced without a check. The
  // callers pass literals.
  v.ranges = {*core::parse_a1(a1)};
  v.kind = kind;
  v.f1 = std::move(f1);
  v.f2 = std::move(f2);
  return v;
}

void BM_ValidationWholeCellBound(benchmark::State& state) {
  engine::Engine e = data_book_with([](model::Sheet& sheet) {
    // Column index 25 is Z, so Z1 holds 1 and Z2 holds 10, the bounds the rule refers to.
    model::store_set_cell(sheet.cells, 0, 25, model::Cell{core::Value::number(1), nullptr, 0});
    model::store_set_cell(sheet.cells, 1, 25, model::Cell{core::Value::number(10), nullptr, 0});
    sheet.validations = {data_rule("B2:B100", model::ValidationKind::Whole, "$Z$1", "$Z$2")};
  });
  const model::Workbook& wb = *e.books[0].model;
  // Row 1, column 1 is B2, the first cell under the rule, and 5 lies between the two bounds.
  for (auto _ : state) benchmark::DoNotOptimize(engine::data::check_cell_validation(wb, 0, 1, 1, "5"));
}
BENCHMARK(BM_ValidationWholeCellBound)->Unit(benchmark::kMicrosecond);

void BM_ValidationList1000(benchmark::State& state) {
  engine::Engine e = data_book_with([](model::Sheet& sheet) {
    for (std::uint32_t r = 0; r < 1000; ++r) {
      model::store_set_cell(sheet.cells, r, 24, model::Cell{core::text_value("item " + std::to_string(r)), nullptr, 0});
    }
    sheet.validations = {data_rule("B2:B100", model::ValidationKind::List, "$Y$1:$Y$1000", std::nullopt)};
  });
  const model::Workbook& wb = *e.books[0].model;
  // "item 999" is the last entry, in Y1000, so a search from the top has to pass the whole list.
  for (auto _ : state) benchmark::DoNotOptimize(engine::data::check_cell_validation(wb, 0, 1, 1, "item 999"));
}
BENCHMARK(BM_ValidationList1000)->Unit(benchmark::kMicrosecond);

void BM_CircleInvalid100k(benchmark::State& state) {
  engine::Engine e = data_book_with([](model::Sheet& sheet) {
    for (std::uint32_t r = 0; r < 100'000; ++r) {
      // Values run from 0 to 19. In every 20 rows, 1 to 10 keep within the bounds, while 0 and 11
      // to 19 do not, which makes 50,000 cells outside them.
      model::store_set_cell(sheet.cells, r, 1, model::Cell{core::Value::number(double(r % 20)), nullptr, 0});
    }
    sheet.validations = {data_rule("B1:B100000", model::ValidationKind::Whole, "1", "10")};
  });
  for (auto _ : state) {
    auto r = engine::run_command(e, "data.circleInvalid", Json::object());
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CircleInvalid100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShowLevels1M(benchmark::State& state) {
  engine::Engine e = data_book_with([](model::Sheet& sheet) {
    auto& rows = sheet.rows.edit();
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      // In every ten rows the first five get level 1, the next four level 2, and the last none,
      // which separates the groups. Row index 7 gives 1 + 7 / 5 = 2.
      if (r % 10 != 9) rows[r].outline = std::uint8_t(1 + (r % 10) / 5);
    }
  });
  data_run_then_undo(state, e, "data.showLevels", Json{{"rows", 1}});
}
BENCHMARK(BM_ShowLevels1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Subtotal100k(benchmark::State& state) {
  engine::Engine e = data_book_with([](model::Sheet& sheet) {
    model::store_set_cell(sheet.cells, 0, 0, model::Cell{core::text_value("Key"), nullptr, 0});
    model::store_set_cell(sheet.cells, 0, 1, model::Cell{core::text_value("Value"), nullptr, 0});
    for (std::uint32_t r = 1; r <= 100'000; ++r) {
      // Subtracting 1 first makes every group exactly 100 rows: rows 1 to 100 are k0 and 99,901 to
      // 100,000 are k999. Equal keys stand together, so the data needs no sort beforehand.
      model::store_set_cell(sheet.cells, r, 0, model::Cell{core::text_value("k" + std::to_string((r - 1) / 100)), nullptr, 0});
      model::store_set_cell(sheet.cells, r, 1, model::Cell{core::Value::number(r), nullptr, 0});
    }
  });
  data_run_then_undo(state, e, "data.subtotal", Json{{"range", "A1:B100001"}});
}
BENCHMARK(BM_Subtotal100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SlicerToggle100k(benchmark::State& state) {
  engine::Engine e = data_book_with([](model::Sheet& sheet) {
    model::store_set_cell(sheet.cells, 0, 0, model::Cell{core::text_value("Region"), nullptr, 0});
    for (std::uint32_t r = 1; r <= 100'000; ++r) {
      model::store_set_cell(sheet.cells, r, 0, model::Cell{core::text_value("r" + std::to_string(r % 50)), nullptr, 0});
    }
    model::Table t;
    t.id = 1;
    t.name = "T";
    t.range = core::RangeRef{{0, 0}, {100'000, 0}};
    t.columns = {model::TableColumn{}};
    t.columns[0].name = "Region";
    sheet.tables.push_back(t);
    model::Slicer s;
    s.id = 2;
    // The slicer finds its table and column by name, so these two strings must equal t.name and
    // the column's name above.
    s.table = "T";
    s.column = "Region";
    sheet.slicers.push_back(s);
  });
  // r7 stands on rows 7, 57, 107 and so on, 2,000 of the 100,000.
  data_run_then_undo(state, e, "slicer.toggle", Json{{"value", "r7"}});
}
BENCHMARK(BM_SlicerToggle100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Defines main, so it has to stand outside the anonymous namespace. A single case can be run with
// --benchmark_filter.
BENCHMARK_MAIN();
