// The toolkit's frame and text costs.
//
// - A steady frame of 2,000 cached text runs and 5,000 rectangles: heap allocations per frame (the
//   counter "allocs_per_frame" counts operator new and Dear ImGui's allocator; it must stay 0) and
//   time (target: at most 1 ms).
// - A second layout of the same text: no shaper call (counter "shaper_calls"), target <= 100 ns;
//   cold shaping of 20 Latin characters, target <= 20 us.
// - Our cached text drawn into a draw list next to ImDrawList::AddText of the same strings on ImGui's
//   baked atlas: the counter "ratio" is our time over ImGui's with a cache lookup per string,
//   "ratio_held" with the galleys held by the caller (target <= 1.5).

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ui/platform/harness.hpp"
#include "ui/platform/tessellate.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel::ui::platform;

void* imgui_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void imgui_free(void* p, void*) { std::free(p); }

std::vector<std::string> run_texts(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Cell text " + std::to_string(i * 7919 % 100000));
  return out;
}

void BM_SteadyFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
  const auto texts = run_texts(2000);
  FamilyId sans = 0;
  LambdaApp app([&](Context& ctx) {
    Painter p = ctx.painter();
    for (int i = 0; i < 5000; ++i) {
      const float x = float(i % 100) * 14, y = float(i / 100) * 16;
      p.rect({{x, y}, {x + 12, y + 14}}, {}, Color::rgb(240, 240, 240), Stroke{1, Color::rgb(200, 200, 200), StrokeAlign::Inside});
    }
    for (int i = 0; i < 2000; ++i) {
      p.text({float(i % 20) * 70, float(i / 20) * 8}, Anchor::LeftTop, texts[std::size_t(i)], sans, 11, Color::rgb(0, 0, 0));
    }
  });
  Harness h(app, {1440, 900});
  sans = *h.text().family("sans");
  for (int i = 0; i < 3; ++i) h.frame();  // warm: galleys, glyphs, buffers
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto f = h.frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_SecondLayout(benchmark::State& state) {
  TextEngine te;
  define_test_families(te);
  const FamilyId sans = *te.family("sans");
  const std::string text = "Quarterly revenue 2026";
  te.layout_text(text, sans, 14, Color::rgb(0, 0, 0));
  const auto calls = te.stats().shaper_calls;
  for (auto _ : state) benchmark::DoNotOptimize(te.layout_text(text, sans, 14, Color::rgb(0, 0, 0)));
  state.counters["shaper_calls"] = double(te.stats().shaper_calls - calls);
}
BENCHMARK(BM_SecondLayout);

void BM_ColdShaping20Latin(benchmark::State& state) {
  TextEngine te;
  define_test_families(te);
  const FamilyId sans = *te.family("sans");
  const std::string text = "The quick brown fox ";  // 20 characters
  te.layout_text("warm the font tables", sans, 14, Color::rgb(0, 0, 0));
  for (auto _ : state) {
    state.PauseTiming();
    te.clear_cache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(te.layout_text(text, sans, 14, Color::rgb(0, 0, 0)));
  }
}
BENCHMARK(BM_ColdShaping20Latin)->Unit(benchmark::kMicrosecond);

// Both draws into a reset draw list, the same 2,000 strings.
void BM_CachedTextVsImGuiAddText(benchmark::State& state) {
  const auto texts = run_texts(2000);
  LambdaApp app([](Context&) {});
  Harness h(app);
  h.frame();
  TextEngine& te = h.text();
  const FamilyId sans = *te.family("sans");
  ImDrawList ours(ImGui::GetDrawListSharedData()), theirs(ImGui::GetDrawListSharedData());
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  ShapeList shapes;
  TessellateScratch scratch;
  Painter p(shapes, &te, shapes.layer("main", Order::Middle), Rect::everything());
  auto draw_ours = [&] {
    shapes.clear();
    for (int i = 0; i < 2000; ++i) p.text({float(i % 20) * 70, float(i / 20) * 8}, Anchor::LeftTop, texts[std::size_t(i)], sans, 13, Color::rgb(0, 0, 0));
    ours._ResetForNewFrame();
    ours.PushTextureID(ImGui::GetIO().Fonts->TexID);
    ours.PushClipRect({0, 0}, {1440, 900});
    tessellate_layer(shapes, 0, te, ours, scratch);
  };
  // The galleys held by the caller (as a cell cache would): the draw itself.
  std::vector<std::shared_ptr<const Galley>> held;
  for (int i = 0; i < 2000; ++i) held.push_back(te.layout_text(texts[std::size_t(i)], sans, 13, Color::rgb(0, 0, 0)));
  auto draw_held = [&] {
    shapes.clear();
    for (int i = 0; i < 2000; ++i) p.galley({float(i % 20) * 70, float(i / 20) * 8}, Anchor::LeftTop, held[std::size_t(i)]);
    ours._ResetForNewFrame();
    ours.PushTextureID(ImGui::GetIO().Fonts->TexID);
    ours.PushClipRect({0, 0}, {1440, 900});
    tessellate_layer(shapes, 0, te, ours, scratch);
  };
  auto draw_theirs = [&] {
    theirs._ResetForNewFrame();
    theirs.PushTextureID(ImGui::GetIO().Fonts->TexID);
    theirs.PushClipRect({0, 0}, {1440, 900});
    for (int i = 0; i < 2000; ++i) {
      const auto& s = texts[std::size_t(i)];
      theirs.AddText(font, 13, {float(i % 20) * 70, float(i / 20) * 8}, 0xFF000000, s.data(), s.data() + s.size());
    }
  };
  draw_ours();
  draw_theirs();
  using clock = std::chrono::steady_clock;
  double t_ours = 0, t_theirs = 0, t_held = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    draw_ours();
    auto t1 = clock::now();
    draw_theirs();
    auto t2 = clock::now();
    draw_held();
    auto t3 = clock::now();
    t_ours += std::chrono::duration<double>(t1 - t0).count();
    t_theirs += std::chrono::duration<double>(t2 - t1).count();
    t_held += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["ratio_held"] = t_theirs > 0 ? t_held / t_theirs : 0;
  state.counters["ours_us"] = benchmark::Counter(t_ours * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["imgui_us"] = benchmark::Counter(t_theirs * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = t_theirs > 0 ? t_ours / t_theirs : 0;
}
BENCHMARK(BM_CachedTextVsImGuiAddText)->Unit(benchmark::kMicrosecond);

}  // namespace
