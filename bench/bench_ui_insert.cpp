// The Insert, Page Layout, Chart Design and Table Design tabs, their galleries and the Insert Chart
// dialog, once drawn:
//
// - In the headless harness (1440 × 900, the whole window over a blank sheet with a table and a
//   chart), each scene's steady frame: counters "frame_ms" (the whole window's frame, target <= 1 ms)
//   and "allocs_per_frame" (target 0). The galleries are the icon library (30 tiles), the table
//   styles (60) and the cell styles (47).
// - On a real OpenGL 3.3 context under Xvfb with Mesa's software renderer, 1440 × 900, over a sheet
//   of 100,000 rows × 10 columns: the table-style gallery open with the pointer moving over its
//   tiles ("hover_p95_ms"), the drop-down opened and closed every frame ("open_p95_ms"), both the 95th
//   percentile of the time between frames (target <= 16 ms); and "idle_frames", the frames the window
//   draws in the half second after the pointer stops (target 0: an idle window draws nothing).
//   "grid_hover_p95_ms" is the same window with the pointer moving over the cells and no drop-down
//   open, for what the sheet alone takes on this machine.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "bench/gl_display.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/ui_app.hpp"

#include "bench/allocation_counter.hpp"

using quorvel::bench::allocations;

namespace {

using namespace quorvel;
using ui::platform::InputEvent;
using ui::platform::Vec2;

void* insert_bench_alloc(std::size_t size, void*) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void insert_bench_free(void* p, void*) { std::free(p); }

std::unique_ptr<ui::UiApp> insert_bench_app() {
  engine::Engine e;
  engine::open_blank_book(e);
  const char* cells[][2] = {{"A1", "Region"}, {"B1", "North"}, {"C1", "South"}, {"A2", "Q1"}, {"B2", "12"}, {"C2", "9"},
                            {"A3", "Q2"},     {"B3", "15"},    {"C3", "11"},    {"A4", "Q3"}, {"B4", "10"}, {"C4", "14"}};
  for (const auto& c : cells) (void)engine::run_command_for_ui(e, "cell.set", engine::Json{{"cell", c[0]}, {"input", c[1]}});
  (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "A1:C4"}});
  (void)engine::run_command_for_ui(e, "insert.table", engine::Json{{"range", "A1:C4"}, {"headers", true}});
  (void)engine::run_command_for_ui(e, "insert.chart", engine::Json{{"type", "column"}, {"subtype", ""}});
  (void)engine::run_command_for_ui(e, "selection.set", engine::Json{{"range", "B2"}});
  auto app = std::make_unique<ui::UiApp>(std::move(e), ui::HostServices{});
  const engine::OpenWorkbook& book = *app->engine.active_book();
  const model::Sheet& sheet = *book.model->sheets[book.model->active_sheet];
  if (!sheet.charts.empty()) app->selected_object = ui::UiApp::SelectedObject{"chart", sheet.charts[0].id};
  ui::grid::install_grid_view(*app);
  ui::ribbon::install_ribbon(*app);
  ui::menus::install_menus(*app);
  return app;
}

struct InsertScene {
  const char* name;
  const char* tab;
  const char* opener;  // a control to click once; none: the tab alone
  const char* dialog;  // a dialog to open instead
};
constexpr InsertScene INSERT_SCENES[] = {
    {"insert_tab", "Insert", nullptr, nullptr},
    {"page_layout_tab", "Page Layout", nullptr, nullptr},
    {"chart_design_tab", "Chart Design", nullptr, nullptr},
    {"table_design_tab", "Table Design", nullptr, nullptr},
    {"icon_gallery_30", "Insert", "Icons", nullptr},
    {"table_style_gallery_60", "Table Design", "Table Styles", nullptr},
    {"cell_style_gallery_47", "Home", "Cell Styles", nullptr},
    {"insert_chart_dialog", "Insert", nullptr, "recommendedCharts"},
};

void BM_InsertSceneFrame(benchmark::State& state) {
  ImGui::SetAllocatorFunctions(insert_bench_alloc, insert_bench_free);
  const InsertScene& scene = INSERT_SCENES[state.range(0)];
  state.SetLabel(scene.name);
  std::unique_ptr<ui::UiApp> app = insert_bench_app();
  double now = 1'000'000;
  app->clock = [&] { return now; };
  app->ui_state.ribbon_tab = scene.tab;
  ui::platform::Harness h(*app, {1440, 900});
  const auto frame = [&](std::vector<InputEvent> events = {}) {
    now += 16;
    return h.frame(std::move(events), 16);
  };
  for (int i = 0; i < 6; ++i) frame();
  if (scene.opener) {
    std::optional<Vec2> at;
    for (const ui::platform::AccessNode& n : h.ctx().accessibility()) {
      std::string l = n.label;
      std::replace(l.begin(), l.end(), '\n', ' ');
      if (l == scene.opener) at = n.rect.center();
    }
    if (!at) {
      state.SkipWithError("no opener");
      return;
    }
    frame({InputEvent::moved(*at)});
    frame({InputEvent::button_event(*at, ui::platform::PointerButton::Primary, true),
           InputEvent::button_event(*at, ui::platform::PointerButton::Primary, false)});
    // The pointer rests away from the pop-up.
    frame({InputEvent::moved({1400, 850})});
  }
  if (scene.dialog) ui::open_dialog(*app, scene.dialog, engine::Json::object());
  for (int i = 0; i < 12; ++i) frame();
  const std::uint64_t a0 = allocations.load();
  std::uint64_t frames = 0;
  double total_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto f = frame();
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(f.draw_data);
    ++frames;
  }
  state.counters["frame_ms"] = total_ms / double(frames);
  state.counters["allocs_per_frame"] = double(allocations.load() - a0) / double(frames);
}
BENCHMARK(BM_InsertSceneFrame)->DenseRange(0, int(std::size(INSERT_SCENES)) - 1)->Unit(benchmark::kMicrosecond);

// ---- On OpenGL ----

// A sheet of 100,000 rows × 10 columns of numbers under the table.
void fill_large_sheet(ui::UiApp& app) {
  engine::OpenWorkbook& book = *app.engine.active_book();
  auto copy = std::make_shared<model::Workbook>(*book.model);
  auto sheet = std::make_shared<model::Sheet>(*copy->sheets[0]);
  for (std::uint32_t r = 6; r < 100'006; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) model::set_cell_value(*sheet, r, c, core::Value::number(double(r * 10 + c)));
  copy->sheets.set(0, sheet);
  book.model = copy;
}

class InsertGlApp : public ui::platform::App {
 public:
  enum class Mode : std::uint8_t { Hover, Open, Idle, GridHover };
  InsertGlApp(std::unique_ptr<ui::UiApp> ui, Mode mode, std::vector<double>& gaps, int& idle_frames)
      : ui_(std::move(ui)), mode_(mode), gaps_(gaps), idle_frames_(idle_frames) {}
  void filter_raw_input(ui::platform::Context& ctx, ui::platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(ui::platform::Context& ctx) override { ui_->frame_logic(ctx); }
  ui::platform::Color clear_colour() const override { return ui_->clear_colour(); }
  void frame_ui(ui::platform::Context& ctx) override {
    const auto now = std::chrono::steady_clock::now();
    ui_->frame_ui(ctx);
    ++n_;
    if (n_ == 6) {
      for (const ui::platform::AccessNode& node : ctx.accessibility()) {
        std::string l = node.label;
        std::replace(l.begin(), l.end(), '\n', ' ');
        if (l == "Table Styles") opener_ = node.rect.center();
      }
    }
    if (n_ == 8 && opener_ && mode_ != Mode::GridHover) click(ctx, *opener_);
    if (n_ == 14) {
      for (const ui::platform::AccessNode& node : ctx.accessibility())
        if (node.label.starts_with("TableStyle")) tiles_.push_back(node.rect.center());
    }
    if (n_ > 20 && n_ <= 20 + FRAMES) {
      gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
      if (mode_ == Mode::Hover && !tiles_.empty()) ctx.push_synthetic({InputEvent::moved(tiles_[std::size_t(n_) % tiles_.size()])});
      if (mode_ == Mode::Open && opener_) click(ctx, *opener_);
      if (mode_ == Mode::GridHover) ctx.push_synthetic({InputEvent::moved({500.0f + float(n_ % 40) * 12, 500.0f + float(n_ % 7) * 20})});
    }
    last_ = now;
    if (mode_ == Mode::Idle && n_ > 20 + FRAMES) {
      // No more requests: from here on only what the window itself asks for is drawn.
      if (!idle_since_) {
        idle_since_ = now;
        ctx.request_repaint_after(500);  // the bench's own wake-up, which ends the run
      } else if (now - *idle_since_ >= std::chrono::milliseconds(480)) {
        ctx.output().close = true;
      } else {
        ++idle_frames_;
      }
      return;
    }
    if (n_ > 20 + FRAMES) ctx.output().close = true;
    ctx.request_repaint();
  }
 private:
  std::optional<std::chrono::steady_clock::time_point> idle_since_;
  static constexpr int FRAMES = 200;
  void click(ui::platform::Context& ctx, Vec2 at) {
    ctx.push_synthetic({InputEvent::moved(at), InputEvent::button_event(at, ui::platform::PointerButton::Primary, true),
                        InputEvent::button_event(at, ui::platform::PointerButton::Primary, false)});
  }
  std::unique_ptr<ui::UiApp> ui_;
  Mode mode_;
  std::vector<double>& gaps_;
  int& idle_frames_;
  int n_ = 0;
  std::optional<Vec2> opener_;
  std::vector<Vec2> tiles_;
  std::chrono::steady_clock::time_point last_;
};

double run_insert_gl(InsertGlApp::Mode mode, int& idle_frames, std::string& error_text) {
  std::vector<double> gaps;
  ui::platform::TextEngine text;
  ui::platform::WindowOptions options;
  options.inner_size = {1440, 900};
  options.vsync = false;
  const auto error = ui::platform::run_native(
      options, text, [&](ui::platform::Context& ctx) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
        std::unique_ptr<ui::UiApp> app = insert_bench_app();
        fill_large_sheet(*app);
        app->ui_state.ribbon_tab = "Table Design";
        app->install_fonts = [](ui::platform::Context& c, ui::Language language, const std::vector<std::string>& fonts) {
          ui::theme::install_font_definitions(c, ui::theme::build_fonts(language, fonts));
        };
        app->install_fonts(ctx, ui::Language::English, {});
        return std::unique_ptr<ui::platform::App>(std::make_unique<InsertGlApp>(std::move(app), mode, gaps, idle_frames));
      });
  if (error) error_text = *error;
  std::sort(gaps.begin(), gaps.end());
  return gaps.empty() ? 0 : gaps[gaps.size() * 95 / 100];
}

void BM_InsertGalleriesGl(benchmark::State& state) {
  std::optional<quorvel::ui::test_support::Xvfb> x;
  if (!quorvel::bench::start_gl_display(state, x)) return;
  for (auto _ : state) {
    std::string error;
    int idle = 0;
    state.counters["hover_p95_ms"] = run_insert_gl(InsertGlApp::Mode::Hover, idle, error);
    if (error.empty()) state.counters["open_p95_ms"] = run_insert_gl(InsertGlApp::Mode::Open, idle, error);
    // The same window with the pointer moving over the cells and no drop-down: what this machine
    // takes for a frame of the sheet alone.
    if (error.empty()) state.counters["grid_hover_p95_ms"] = run_insert_gl(InsertGlApp::Mode::GridHover, idle, error);
    idle = 0;
    if (error.empty()) (void)run_insert_gl(InsertGlApp::Mode::Idle, idle, error);
    state.counters["idle_frames"] = idle;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}
BENCHMARK(BM_InsertGalleriesGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
