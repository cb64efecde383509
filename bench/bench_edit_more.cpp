// Cell editing beyond entry and the clipboard: conditional formats over the visible cells of a large
// sheet, with the statistics kept across frames and rebuilt every frame; a fill-handle drag down a long
// column; find over a large sheet.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/value.hpp"
#include "display/conditional_format_eval.hpp"
#include "engine/cmd/edit/fill_series.hpp"
#include "engine/cmd/edit/find_replace.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;

// A frame is 50 rows high, so ROWS must stay above 50: the scrolling benchmark takes a remainder
// by ROWS - 50 in unsigned arithmetic.
constexpr std::uint32_t ROWS = 20'000;
constexpr std::uint32_t COLS = 10;

// 200,000 numbers in A1:J20000 under five rules that need range statistics.
model::Workbook rule_sheet() {
  model::Workbook wb = model::new_workbook();
  model::Sheet* s = model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      // Within a column no value repeats, because 7919 shares no factor with 100,000; over the
      // sheet values must repeat, as 200,000 cells share 100,000 possible remainders, which gives
      // the duplicate rule work. Row 1, column 1 holds 112,648 % 100,000 = 12,648. The largest sum
      // is about 159 million, well within 32 bits.
      model::set_cell(*s, r, c,
                      model::Cell{core::Value::number(double((r * 7919 + c * 104729) % 100'000)), nullptr, 0});
    }
  }
  const core::RangeRef all{core::CellRef{0, 0}, core::CellRef{ROWS - 1, COLS - 1}};
  model::Style bold = model::default_style();
  bold.font.bold = true;
  const model::RuleStyle style = model::make_rule_style(bold);
  // Each rule is given the whole block as its range, so its statistics rest on all 200,000 cells
  // although a frame evaluates only 500.
  auto add = [&](model::CfRule rule, std::uint32_t priority) {
    model::CondFormat cf;
    cf.ranges = {all};
    cf.rule = std::move(rule);
    cf.priority = priority;
    s->cond_formats.push_back(std::move(cf));
  };
  add(model::CfTop10{false, true, 10, style}, 1);
  add(model::CfAboveAverage{false, false, 1, style}, 2);
  add(model::CfDuplicate{style}, 3);
  add(model::CfColorScale{{{model::CfMin{}, model::Color::from_rgb(0xF8696B)},
                           {model::CfPercentile{50}, model::Color::from_rgb(0xFFEB84)},
                           {model::CfMax{}, model::Color::from_rgb(0x63BE7B)}}},
      4);
  add(model::CfDataBar{}, 5);
  return wb;
}

// One frame: the 50 x 10 visible cells.
void draw_frame(display::CfStatsCache& cache, const model::Workbook& wb, std::uint32_t top) {
  // The caller keeps top + 50 within ROWS; beyond that the frame would include empty rows and
  // measure less work.
  for (std::uint32_t r = top; r < top + 50; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      benchmark::DoNotOptimize(display::evaluate_conditional_formats(cache, wb, 0, r, c));
    }
  }
}

void BM_ConditionalFormatsFrameKeptStatistics(benchmark::State& state) {
  const model::Workbook wb = rule_sheet();
  display::CfStatsCache cache;  // lives as long as the view
  draw_frame(cache, wb, 0);    // the first frame builds the statistics
  std::uint32_t top = 0;
  for (auto _ : state) {
    draw_frame(cache, wb, top);
    // The step of 37 is less than a frame, so successive frames overlap by 13 rows, as in
    // scrolling. The remainder keeps top at 19,949 or less, so the last row drawn is at most
    // 19,998.
    top = (top + 37) % (ROWS - 50);
  }
  // Read from the same cache after the loop, so the count also covers the untimed first frame.
  state.counters["rebuilds"] = static_cast<double>(cache.computed());
}
BENCHMARK(BM_ConditionalFormatsFrameKeptStatistics)->Unit(benchmark::kMicrosecond);

void BM_ConditionalFormatsFrameFreshStatistics(benchmark::State& state) {
  const model::Workbook wb = rule_sheet();
  for (auto _ : state) {
    // Declared inside the loop so that no statistics carry over; every timed frame pays for
    // building them again.
    display::CfStatsCache cache;  // one per frame
    draw_frame(cache, wb, 0);
  }
}
BENCHMARK(BM_ConditionalFormatsFrameFreshStatistics)->Unit(benchmark::kMillisecond);

void BM_AutoFillDown100k(benchmark::State& state) {
  model::Workbook base = model::new_workbook();
  model::set_cell(*model::sheet_mut(base, 0), 0, 0, model::Cell{core::text_value("Item 1"), nullptr, 0});
  model::set_cell(*model::sheet_mut(base, 0), 1, 0, model::Cell{core::text_value("Item 3"), nullptr, 0});
  const core::RangeRef source{core::CellRef{0, 0}, core::CellRef{1, 0}};
  // The target includes the two source cells, which leaves 99,998 cells below them to fill.
  const core::RangeRef target{core::CellRef{0, 0}, core::CellRef{99'999, 0}};
  for (auto _ : state) {
    engine::Selection selection;
    // Each iteration starts from a new snapshot of base, so no fill sees an earlier one's result;
    // taking the snapshot is part of the time.
    engine::EditTransaction tx{engine::snapshot_workbook(base), {}, {}, selection};
    benchmark::DoNotOptimize(engine::fill_series(tx, 0, source, target, engine::FillMode::Series));
  }
}
BENCHMARK(BM_AutoFillDown100k)->Unit(benchmark::kMillisecond);

void BM_FindOverLargeSheet(benchmark::State& state) {
  const model::Workbook wb = rule_sheet();
  engine::FindOptions options;
  options.what = "4242";
  for (auto _ : state) {
    // A walker is used up once next() reports no further match, so every pass needs a new one.
    engine::FindWalker walker(wb, 0, options);
    std::size_t n = 0;
    while (walker.next()) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FindOverLargeSheet)->Unit(benchmark::kMillisecond);

}  // namespace
