// The theme module's costs.
//
// - build_fonts with this machine's fonts (the CI fonts: Carlito, DejaVu, Liberation): it delays the
//   first frame; target at most 100 ms.
// - 200 paint_icon calls (every icon once and then some, at 16 and 24 px) into a warm shape list:
//   target at most 0.2 ms, and the counter "allocs" (operator new calls per 200 icons) must be 0.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ui/icons/icons.hpp"
#include "ui/platform/text_engine.hpp"
#include "ui/theme/fonts.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel::ui;

void BM_BuildFonts(benchmark::State& state) {
  for (auto _ : state) {
    theme::FontDefinitions defs = theme::build_fonts(Language::English, {});
    benchmark::DoNotOptimize(defs.fonts.size());
  }
}
BENCHMARK(BM_BuildFonts)->Unit(benchmark::kMillisecond);

void BM_Paint200Icons(benchmark::State& state) {
  platform::TextEngine text;
  const std::string dejavu[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  for (const char* f : {"cell", "cell-bold", "cell-italic"}) text.define_family(f, dejavu);
  platform::ShapeList shapes;
  const auto paint = [&] {
    shapes.clear();
    platform::Painter p(shapes, &text, shapes.layer("main", platform::Order::Middle), platform::Rect::everything());
    for (int i = 0; i < 200; ++i) {
      const float size = i < 121 ? 16.0f : 24.0f;
      const platform::Rect r = platform::Rect::from_size({float(i % 20) * 30, float(i / 20) * 30}, {size, size});
      icons::paint_icon(p, r, icons::IconKind(i % int(icons::ICON_COUNT)), platform::Color::rgb(0x24, 0x24, 0x24));
    }
  };
  for (int i = 0; i < 3; ++i) paint();  // warm: the shape list's pools and the icons' glyph layouts
  const std::uint64_t a0 = allocations.load();
  std::uint64_t runs = 0;
  for (auto _ : state) {
    paint();
    benchmark::DoNotOptimize(shapes.size());
    ++runs;
  }
  state.counters["allocs"] = double(allocations.load() - a0) / double(runs);
}
BENCHMARK(BM_Paint200Icons)->Unit(benchmark::kMicrosecond);

}  // namespace
