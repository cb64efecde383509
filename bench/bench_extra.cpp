// Chart design, arrange, windows and ink on large workbooks: a second window on 100,000 × 10 cells
// (target 100 ms: the copy shares the computed values), Select Data over 1,000,000 cells (100 ms),
// Ink to Shape's recognition of a 20,000-point stroke (2 ms) and Bring Forward among 10,000 shapes
// (10 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/run_then_undo.hpp"
#include "calc/recalc.hpp"
#include "engine/cmd/draw/ink_shape.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
using engine::Json;

template <class F>
engine::Engine book_with(F&& fill) {
  engine::Engine e;
  engine::open_blank_book(e);
  engine::OpenWorkbook& book = e.books[0];
  model::Workbook wb = *book.model;
  fill(*model::sheet_mut(wb, 0));
  quorvel::calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  book.saved_model = book.model;
  return e;
}

using quorvel::bench::run_then_undo;

// 100,000 rows × 10 columns: nine of numbers and a tenth of formulas over them.
void BM_NewWindowLargeBook(benchmark::State& state) {
  engine::Engine e = book_with([](model::Sheet& sheet) {
    for (std::uint32_t r = 0; r < 100'000; ++r) {
      for (std::uint32_t c = 0; c < 9; ++c)
        model::store_set_cell(sheet.cells, r, c, model::Cell{quorvel::core::Value::number(r + c), nullptr, 0});
      model::store_set_cell(sheet.cells, r, 9,
                            model::Cell{quorvel::core::Value::empty(),
                                        model::share_formula(model::formula_from_text(
                                            "A" + std::to_string(r + 1) + "*2")),
                                        0});
    }
  });
  for (auto _ : state) {
    auto r = engine::run_command(e, "view.newWindow", Json::object());
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    engine::close_book(e, e.books.size() - 1);
    e.active = 0;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewWindowLargeBook)->Unit(benchmark::kMillisecond)->Iterations(5);

// A header row and 999 rows of numbers over 1,000 columns: a chart's data set to all of it.
void BM_SelectDataMillionCells(benchmark::State& state) {
  engine::Engine e = book_with([](model::Sheet& sheet) {
    for (std::uint32_t r = 0; r < 1000; ++r) {
      for (std::uint32_t c = 0; c < 1000; ++c) {
        const quorvel::core::Value v = r == 0 ? quorvel::core::text_value("S" + std::to_string(c + 1))
                                              : quorvel::core::Value::number(double(r * c % 97));
        model::store_set_cell(sheet.cells, r, c, model::Cell{v, nullptr, 0});
      }
    }
  });
  (void)engine::run_command(e, "insert.chart", Json{{"range", "A1:C5"}});
  run_then_undo(state, e, "chart.selectData", Json{{"range", "A1:ALL1000"}});
}
BENCHMARK(BM_SelectDataMillionCells)->Unit(benchmark::kMillisecond)->Iterations(5);

// A closed, slightly jittered square of 20,000 points (the most a stroke keeps).
void BM_RecognizeInkShape(benchmark::State& state) {
  std::vector<model::InkPoint> points;
  for (int i = 0; i < 20'000; ++i) {
    const float t = float(i) / 5'000.0f;  // four sides of 5,000 points
    const int side = std::min(i / 5'000, 3);
    const float f = t - float(side), j = float(i % 5) * 0.3f;
    const float x = side == 0 ? 400 * f : side == 1 ? 400 : side == 2 ? 400 * (1 - f) : 0;
    const float y = side == 0 ? 0 : side == 1 ? 300 * f : side == 2 ? 300 : 300 * (1 - f);
    points.push_back({x + j, y + j});
  }
  for (auto _ : state) benchmark::DoNotOptimize(engine::draw::recognize_ink_shape(points, 400, 300));
}
BENCHMARK(BM_RecognizeInkShape)->Unit(benchmark::kMicrosecond);

// The slow case: a circle of 20,000 points touches no corner, so every corner is looked for in every
// point.
void BM_RecognizeInkEllipse(benchmark::State& state) {
  std::vector<model::InkPoint> points;
  for (int i = 0; i < 20'000; ++i) {
    const double a = 2 * M_PI * i / 19'999;
    points.push_back({float(200 + 200 * std::cos(a)), float(150 + 150 * std::sin(a))});
  }
  for (auto _ : state) benchmark::DoNotOptimize(engine::draw::recognize_ink_shape(points, 400, 300));
}
BENCHMARK(BM_RecognizeInkEllipse)->Unit(benchmark::kMicrosecond);

// The hindmost of 10,000 shapes one step forward.
void BM_BringForwardAmongTenThousand(benchmark::State& state) {
  engine::Engine e = book_with([](model::Sheet& sheet) {
    for (std::uint32_t id = 1; id <= 10'000; ++id) {
      model::Shape s;
      s.id = id;
      s.anchor.cell = {id % 1000, id % 20};
      s.anchor.width = 40;
      s.anchor.height = 20;
      sheet.shapes.push_back(s);
    }
  });
  run_then_undo(state, e, "arrange.bringForward", Json{{"id", 1}});
}
BENCHMARK(BM_BringForwardAmongTenThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
