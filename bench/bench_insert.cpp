// Tables and pictures on a large sheet: a table made over 100,000 rows × 10 columns (with and without
// a header row), its total row, a rename that 100,000 formulas follow, Convert to Range, the table
// look of a visible 60 × 20 block, and a 16 MiB JPEG placed in a cell. Charts over 1,000 × 1,000
// numbers (made and ranked, each target 50 ms), a chart's rows and columns switched over B:D of a
// 100,000-row sheet (20 ms), and a rule added in front of 10,000 and all of them cleared (20 ms each).
// Objects: one shape moved among 10,000 (5 ms), an ink stroke of 20,000 points beside them (10 ms),
// 100,000 notes deleted over A:Z (50 ms), a link and a symbol put on a cell of a 100,000-row sheet
// (5 ms each).

#include <benchmark/benchmark.h>

#include <map>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/run_then_undo.hpp"
#include "calc/recalc.hpp"
#include "core/base64.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "engine/table_style.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/drawing.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
using engine::Json;

constexpr std::uint32_t ROWS = 100'000;
constexpr std::uint32_t COLS = 10;

// A1:J1 texts C1..C10 (with `header`), numbers below to row 100,000; with `formulas`, L1:L{formulas}
// read =ROWS(Table1[C1]).
engine::Engine large_book(bool header, std::uint32_t formulas) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      const quorvel::core::Value v = header && r == 0 ? quorvel::core::text_value("C" + std::to_string(c + 1))
                                                      : quorvel::core::Value::number(r + c);
      model::store_set_cell(sheet.cells, r, c, model::Cell{v, nullptr, 0});
    }
  }
  for (std::uint32_t r = 0; r < formulas; ++r) {
    model::store_set_cell(sheet.cells, r, COLS + 1,
                          model::Cell{quorvel::core::Value::empty(),
                                      model::share_formula(model::formula_from_text("ROWS(Table1[C1])")), 0});
  }
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

const Json TABLE_RANGE = Json{{"range", "A1:J100000"}};

using quorvel::bench::run_then_undo;

void BM_InsertTable(benchmark::State& state) {
  engine::Engine e = large_book(true, 0);
  run_then_undo(state, e, "insert.table", TABLE_RANGE);
}
BENCHMARK(BM_InsertTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertTableWithoutHeader(benchmark::State& state) {
  engine::Engine e = large_book(false, 0);
  run_then_undo(state, e, "insert.table", TABLE_RANGE);
}
BENCHMARK(BM_InsertTableWithoutHeader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableTotalRow(benchmark::State& state) {
  engine::Engine e = large_book(true, 0);
  (void)engine::run_command(e, "insert.table", TABLE_RANGE);
  run_then_undo(state, e, "table.totalRow", Json{{"table", "Table1"}, {"on", true}});
}
BENCHMARK(BM_TableTotalRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableRenameWithFormulas(benchmark::State& state) {
  engine::Engine e = large_book(true, 100'000);
  (void)engine::run_command(e, "insert.table", TABLE_RANGE);
  run_then_undo(state, e, "table.rename", Json{{"table", "Table1"}, {"name", "Sales"}});
}
BENCHMARK(BM_TableRenameWithFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableConvertToRange(benchmark::State& state) {
  engine::Engine e = large_book(true, 0);
  (void)engine::run_command(e, "insert.table", TABLE_RANGE);
  run_then_undo(state, e, "table.convertToRange", Json{{"table", "Table1"}});
}
BENCHMARK(BM_TableConvertToRange)->Unit(benchmark::kMillisecond)->Iterations(3);

// The look of every cell of a visible 60 × 20 block of a table, as one grid frame asks for it.
void BM_TableLookOfVisibleBlock(benchmark::State& state) {
  engine::Engine e = large_book(true, 0);
  (void)engine::run_command(e, "insert.table", Json{{"range", "A1:J100000"}, {"style", "TableStyleMedium9"}});
  const model::Workbook& wb = *e.books[0].model;
  const model::Sheet& sheet = *wb.sheets[0];
  for (auto _ : state) {
    for (std::uint32_t r = 500; r < 560; ++r) {
      for (std::uint32_t c = 0; c < 20; ++c) {
        const model::Table* t = model::table_at(sheet, r, c);
        if (t == nullptr) continue;
        const model::Style& base = model::style_by_id(*wb.styles, model::effective_style_id(sheet, r, c));
        benchmark::DoNotOptimize(engine::table_cell_format(base, engine::table_style_look(t->style), t->style, *t, r, c));
      }
    }
  }
}
BENCHMARK(BM_TableLookOfVisibleBlock)->Unit(benchmark::kMicrosecond);

// A 16 MiB JPEG (a real picture padded with zeros) into a cell: the gate, one full decode, the edit.
void BM_JpegIntoCell(benchmark::State& state) {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/engine/fuzz/corpus/pictures/jpeg_rgb.jpg", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  bytes.resize(16u * 1024 * 1024, '\0');
  const Json params = Json{{"placement", "cell"}, {"base64", quorvel::core::base64_encode(bytes)}};
  engine::Engine e;
  engine::open_blank_book(e);
  run_then_undo(state, e, "insert.picture", params);
}
BENCHMARK(BM_JpegIntoCell)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 rows × 1,000 columns of numbers under a row of texts.
engine::Engine square_book() {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 1000; ++r) {
    for (std::uint32_t c = 0; c < 1000; ++c) {
      const quorvel::core::Value v = r == 0 ? quorvel::core::text_value("S" + std::to_string(c + 1))
                                            : quorvel::core::Value::number(double(r * c % 97));
      model::store_set_cell(sheet.cells, r, c, model::Cell{v, nullptr, 0});
    }
  }
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

const Json SQUARE_RANGE = Json{{"range", "A1:ALL1000"}};

void BM_InsertChartSquare(benchmark::State& state) {
  engine::Engine e = square_book();
  run_then_undo(state, e, "insert.chart", SQUARE_RANGE);
}
BENCHMARK(BM_InsertChartSquare)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChartRecommendationsSquare(benchmark::State& state) {
  engine::Engine e = square_book();
  for (auto _ : state) {
    auto r = engine::run_command(e, "insert.chartRecommendations", SQUARE_RANGE);
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ChartRecommendationsSquare)->Unit(benchmark::kMillisecond)->Iterations(5);

// A chart over B:D of a sheet of 100,000 rows × 10 columns, switched between rows and columns.
void BM_ChartSwitchRowColumn(benchmark::State& state) {
  engine::Engine e = large_book(true, 0);
  (void)engine::run_command(e, "insert.chart", Json{{"range", "B1:D3"}});
  {
    model::Workbook wb = *e.books[0].model;
    model::sheet_mut(wb, 0)->charts[0].source = "Sheet1!B:D";
    e.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  }
  run_then_undo(state, e, "chart.switchRowColumn", Json::object());
}
BENCHMARK(BM_ChartSwitchRowColumn)->Unit(benchmark::kMillisecond)->Iterations(20);

// A sheet of 10,000 rules, each on a cell of its own.
engine::Engine book_of_rules() {
  engine::Engine e;
  engine::open_blank_book(e);
  model::Workbook wb = *e.books[0].model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t k = 0; k < 10'000; ++k) {
    model::CondFormat f;
    f.ranges = {quorvel::core::RangeRef::single({k, 0})};
    f.rule = model::CfCellIs{};
    f.priority = k + 1;
    sheet.cond_formats.push_back(std::move(f));
  }
  e.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

void BM_ConditionalFormatOnManyRules(benchmark::State& state) {
  engine::Engine e = book_of_rules();
  run_then_undo(state, e, "home.conditionalFormat",
                Json::parse(R"({"range": "B1:B100", "rule": {"type": "cellIs", "operator": "greater", "value": 5}})"));
}
BENCHMARK(BM_ConditionalFormatOnManyRules)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClearRulesOnManyRules(benchmark::State& state) {
  engine::Engine e = book_of_rules();
  run_then_undo(state, e, "home.clearRules", Json{{"range", "A:A"}});
}
BENCHMARK(BM_ClearRulesOnManyRules)->Unit(benchmark::kMillisecond)->Iterations(5);

// A sheet of 10,000 rectangles, ids 1 to 10,000, one to a row.
engine::Engine book_of_shapes() {
  engine::Engine e;
  engine::open_blank_book(e);
  model::Workbook wb = *e.books[0].model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t k = 0; k < 10'000; ++k) {
    model::Shape shape;
    shape.id = k + 1;
    shape.anchor = model::Anchor{{k, 1}, 0, 0, 144, 96, model::AnchorMode::MoveAndSize};
    shape.fill = model::Color::from_theme(4, 0);
    shape.line = model::Color::from_theme(4, -250);
    sheet.shapes.push_back(std::move(shape));
  }
  e.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  return e;
}

void BM_ObjectMoveAmongShapes(benchmark::State& state) {
  engine::Engine e = book_of_shapes();
  run_then_undo(state, e, "object.move",
                Json::parse(R"({"kind": "shape", "id": 5000, "at": "D4", "dx": 3, "width": 200, "height": 50})"));
}
BENCHMARK(BM_ObjectMoveAmongShapes)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DrawStrokeAmongShapes(benchmark::State& state) {
  engine::Engine e = book_of_shapes();
  Json points = Json::array();
  for (int k = 0; k < 20'000; ++k) points.push_back(Json::array({100 + k * 0.25, 300 + (k % 97) * 1.5}));
  // The caller's copy of 20,000 points is made outside the timing: the command gets its own.
  const Json params{{"points", points}};
  for (auto _ : state) {
    state.PauseTiming();
    Json given = params;
    state.ResumeTiming();
    auto r = engine::run_command(e, "draw.stroke", std::move(given));
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", Json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DrawStrokeAmongShapes)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DeleteCommentsOverColumns(benchmark::State& state) {
  engine::Engine e;
  engine::open_blank_book(e);
  model::Workbook wb = *e.books[0].model;
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  std::map<quorvel::core::CellRef, model::Comment> notes;
  for (std::uint32_t k = 0; k < 100'000; ++k) {
    model::Comment note;
    note.author = "Quorvel User";
    note.text = "note " + std::to_string(k);
    notes.emplace_hint(notes.end(), quorvel::core::CellRef{k / 26, k % 26}, std::move(note));
  }
  sheet.comments = model::RunMap<quorvel::core::CellRef, model::Comment>(notes);
  e.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  run_then_undo(state, e, "review.deleteComment", Json{{"range", "A:Z"}});
}
BENCHMARK(BM_DeleteCommentsOverColumns)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_InsertLinkOnLargeSheet(benchmark::State& state) {
  engine::Engine e = large_book(false, 0);
  run_then_undo(state, e, "insert.link", Json::parse(R"({"cell": "C50000", "target": "https://example.org", "tooltip": "x"})"));
}
BENCHMARK(BM_InsertLinkOnLargeSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InsertSymbolOnLargeSheet(benchmark::State& state) {
  engine::Engine e = large_book(false, 0);
  e.books[0].active_cell = {49'999, 2};
  run_then_undo(state, e, "insert.symbol", Json::parse(R"({"char": "\u20ac"})"));
}
BENCHMARK(BM_InsertSymbolOnLargeSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
