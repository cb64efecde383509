// Styles in the JSON form: a style table of 65,536 distinct styles written to and read from the
// workbook's JSON text (target: <= 0.3 s together), and one partial style laid over 10,000 distinct
// styles (target: <= 0.1 s).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "model/json_records.hpp"
#include "model/style.hpp"
#include "model/style_value.hpp"

namespace {

using namespace quorvel;

// Each field takes its own bits or remainder of i, so styles differ in many combinations: i = 320
// gives size 6.0, bold, not italic, and theme colour 8. The remainders keep each cast within a
// fixed range.
model::Style distinct_style(std::uint32_t i) {
  model::Style s = model::default_style();
  s.font.size = 6.0f + static_cast<float>(i % 64) * 0.5f;
  s.font.bold = (i & 64) != 0;
  s.font.italic = (i & 128) != 0;
  // The product wraps at 32 bits and the mask, applied after the multiplication, keeps its low 24
  // bits. The multiplier is odd, so different i below 2^24 give different colours.
  s.font.color = (i & 256) != 0 ? model::Color::from_theme(static_cast<std::uint8_t>(i % 12), -250)
                                 : model::Color::from_rgb(i * 2654435761u & 0xFFFFFF);
  s.fill.pattern = static_cast<model::PatternType>((i >> 9) % 19);
  // The fill colour carries i itself, which keeps styles distinct even where the other fields
  // repeat.
  s.fill.fg = model::Color::from_rgb(i);
  s.borders.bottom.style = static_cast<model::BorderStyle>((i >> 12) % 14);
  s.align.indent = static_cast<std::uint8_t>((i >> 13) % 8);
  // Bit 15 is set only from i = 32,768 on: half of a 65,536-style table gets this format, and none
  // of the 10,000 styles that are patched.
  if ((i & 0x8000) != 0) s.set_num_fmt("0.00");
  return s;
}

const model::StyleTable& table_of(std::uint32_t n) {
  // Built once, on the first call, and shared by the later ones. A later call with another n would
  // still get the first table; the callers here all pass 65,536.
  static model::StyleTable table = [n] {
    model::StyleTable t;
    for (std::uint32_t i = 0; i < n; ++i) t.styles.push_back(distinct_style(i));
    return t;
  }();
  return table;
}

void BM_StyleTableWriteRead(benchmark::State& state) {
  const model::StyleTable& table = table_of(65'536);
  for (auto _ : state) {
    model::JsonWriter w;
    model::write_style_table_json(w, table);
    const std::string text = w.take();
    model::JsonReader r(text);
    model::StyleTable back;
    // The expected count comes from the source table, so the check holds whatever n built it.
    if (!model::read_style_table_json(r, back) || back.styles.size() != table.styles.size()) {
      state.SkipWithError("style table did not read back");
      break;
    }
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_StyleTableWriteRead)->Unit(benchmark::kMillisecond);

// The two halves on their own.
void BM_StyleTableWrite(benchmark::State& state) {
  const model::StyleTable& table = table_of(65'536);
  for (auto _ : state) {
    model::JsonWriter w;
    model::write_style_table_json(w, table);
    benchmark::DoNotOptimize(w.take());
  }
}
BENCHMARK(BM_StyleTableWrite)->Unit(benchmark::kMillisecond);

void BM_StyleTableRead(benchmark::State& state) {
  model::JsonWriter w;
  // The text is written once before the loop, so only reading is timed.
  model::write_style_table_json(w, table_of(65'536));
  const std::string text = w.take();
  state.SetBytesProcessed(0);
  for (auto _ : state) {
    model::JsonReader r(text);
    model::StyleTable back;
    benchmark::DoNotOptimize(model::read_style_table_json(r, back));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StyleTableRead)->Unit(benchmark::kMillisecond);

void BM_PatchStyleOverDistinctStyles(benchmark::State& state) {
  std::vector<model::Style> styles;
  for (std::uint32_t i = 0; i < 10'000; ++i) styles.push_back(distinct_style(i));
  const model::JsonValue partial = model::JsonValue::parse(R"({"font": {"bold": true, "color": {"Rgb": 255}}})");
  for (auto _ : state) {
    state.PauseTiming();
    // Patching changes the styles in place, so each iteration starts from a fresh copy, made with
    // the clock stopped. Without it, later iterations would patch styles that already hold the
    // partial's values.
    std::vector<model::Style> work = styles;
    state.ResumeTiming();
    for (model::Style& s : work) {
      if (!model::patch_style_json(s, partial)) {
        state.SkipWithError("patch refused");
        break;
      }
    }
    benchmark::DoNotOptimize(work);
  }
}
BENCHMARK(BM_PatchStyleOverDistinctStyles)->Unit(benchmark::kMillisecond);

}  // namespace
