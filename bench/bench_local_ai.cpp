// The local AI panel's work:
//
// - build_prompt over 256 excerpts of 1,600 bytes with a question of 128 distinct words: at most 20 ms;
// - the Markdown of a 24 KB answer, at most 5 ms: /0 adversarial (nested quotes, runs of brackets and
//   emphasis, a 64-column table past the cell limit, so the parse runs to the limit and falls back),
//   /1 within every limit (counter "blocks");
// - the capture of 20,000 cells of the visible sheet (texts that add no excerpt, so every cell is
//   visited; and numbers, where the excerpt limit stops it): at most 50 ms;
// - an idle frame of the program with the Ask local AI window open over a preview and over an
//   answer, in the headless harness: "allocs_per_frame" (operator new and Dear ImGui's allocator)
//   must be 0. The frame time under Xvfb is bench_local_ai_gl's.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <string>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "local-ai/markdown.hpp"
#include "local-ai/panel.hpp"
#include "local-ai/prompt.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "ui/local_ai/capture.hpp"
#include "ui/local_ai/window.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;

void BM_BuildPrompt(benchmark::State& state) {
  local_ai::ExtractedContent content{"Sheet1 / visible sheet snapshot; hidden rows and columns excluded", {}};
  std::string text;
  for (int i = 0; text.size() < 1600; ++i) text += "word" + std::to_string(i % 500) + " Revenue margin ";
  text.resize(1600);
  for (int i = 0; i < 256; ++i) content.excerpts.push_back({"", "Sheet1!A" + std::to_string(i + 1), text});
  std::string question;
  for (int i = 0; i < 128; ++i) question += "term" + std::to_string(i * 3) + " ";
  for (auto _ : state) {
    auto r = local_ai::build_prompt(content, question);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BuildPrompt)->Unit(benchmark::kMillisecond);

std::string bench_adversarial_answer() {
  std::string a;
  for (int i = 0; i < 30; ++i) a += "> ";
  a += "deep quote\n\n";
  for (int i = 0; i < 2000; ++i) a += "[";
  a += "\n\n";
  for (int i = 0; i < 1000; ++i) a += "*a _b ";
  a += "\n\n|";
  for (int i = 0; i < 64; ++i) a += " h |";
  a += "\n|";
  for (int i = 0; i < 64; ++i) a += "---|";
  a += "\n";
  while (a.size() < 24'000) {
    a += "|";
    for (int i = 0; i < 64 && a.size() < 24'000; ++i) a += " 1 |";
    a += "\n";
  }
  a.resize(24'000);
  return a;
}

// 24 KB that stays within every limit: headings, emphasis, lists, quotes, code and a 64-column
// table of 20 rows (1,280 cells).
std::string bench_full_answer() {
  std::string a = "|";
  for (int i = 0; i < 64; ++i) a += " h |";
  a += "\n|";
  for (int i = 0; i < 64; ++i) a += "---|";
  a += "\n";
  for (int r = 0; r < 20; ++r) {
    a += "|";
    for (int i = 0; i < 64; ++i) a += " 1 |";
    a += "\n";
  }
  a += "\n";
  for (int i = 0; a.size() < 24'000; ++i)
    a += "## Point " + std::to_string(i) + "\n\nRevenue **rose** by *4%* [S1], see <u>note</u> and `x`.\n\n"
         "- item one\n  - nested [S2]\n> quoted ~~text~~\n\n```\ncode\n```\n\n";
  a.resize(24'000);
  return a;
}

void BM_AnswerMarkdown(benchmark::State& state) {
  const std::string answer = state.range(0) == 0 ? bench_adversarial_answer() : bench_full_answer();
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto b = local_ai::parse_answer_markdown(answer);
    blocks = b.size();
    benchmark::DoNotOptimize(b);
  }
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_AnswerMarkdown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Capture(benchmark::State& state) {
  const bool empty_texts = state.range(0) == 1;
  model::Workbook wb = model::new_workbook();
  auto& sheet = const_cast<model::Sheet&>(*wb.sheets[0]);
  for (std::uint32_t i = 0; i < 20'000; ++i)
    model::store_set_cell(sheet.cells, i / 10, i % 10,
                          model::Cell{empty_texts ? core::text_value("") : core::Value::number(i * 1.5), nullptr, 0});
  ui::local_ai::CaptureJob job;
  job.has_workbook = true;
  job.workbook = std::make_shared<model::Workbook>(std::move(wb));
  job.scope = 1;
  const std::atomic<bool> cancel{false};
  for (auto _ : state) {
    auto r = ui::local_ai::run_capture(job, cancel);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Capture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void* bench_ai_imgui_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void bench_ai_imgui_free(void* p, void*) { std::free(p); }

void BM_IdleFrameWithWindow(benchmark::State& state) {
  const bool answer = state.range(0) == 1;
  ImGui::SetAllocatorFunctions(bench_ai_imgui_alloc, bench_ai_imgui_free);
  engine::Engine e;
  engine::open_blank_book(e);
  ui::UiApp app(std::move(e), ui::HostServices{});
  ui::local_ai::install_local_ai_window(app);
  double now = 1'000'000;
  app.clock = [&] { return now; };
  ui::platform::Harness h(app, {1440, 900});
  auto& p = app.local_ai;
  p.open = true;
  p.session_enabled = p.on_device_confirmed = true;
  p.models = {"qwen2.5-7b-instruct"};
  p.model = "qwen2.5-7b-instruct";
  local_ai::ExtractedContent content{"Sheet1 / visible sheet snapshot; hidden rows and columns excluded", {}};
  for (int i = 0; i < 6; ++i) local_ai::push_excerpt(content, "Sheet1!A" + std::to_string(i + 1), "North 1200 South 950");
  for (int i = 0; i < 10; ++i) {
    now += 16;
    h.frame();
  }
  p.prompt_preview = *local_ai::build_prompt(content, p.question_text);
  if (answer) {
    local_ai::CheckedAnswer a;
    a.answer = "## Summary\n\nNorth leads with **1200** [S1].\n\n| Region | Revenue |\n|---|---|\n| North | 1200 |\n\n```\nx = 1\n```\n";
    a.blocks = local_ai::parse_answer_markdown(a.answer);
    p.checked_answer = std::move(a);
    p.answered_model = p.model;
    p.show_answer = true;
  }
  for (int i = 0; i < 10; ++i) {
    now += 16;
    h.frame();
  }
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    now += 16;
    auto f = h.frame();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
}
BENCHMARK(BM_IdleFrameWithWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
