// Charts and the real pointer, under an Xvfb of the test's own, in the light and the dark theme:
// xdotool right-clicks the header of row 1 and clicks Insert in its menu, and the chart over the data
// keeps its legend (Q1..Q4) and its categories; xdotool drags over A1:A5 and, holding Ctrl, over
// C1:C5, and the chart made from the two areas takes A's labels as categories. The pictures are kept
// in the build folder (chart_refs_*.png) to be looked at.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart/chart_data.hpp"
#include "engine/dispatch.hpp"
#include "model/chart.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xdotool_script.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

namespace quorvel::ui::grid::gl_chart_refs_test {
namespace {

using Xdotool = test_support::XdotoolScript;

// xdotool steps sent one call at a time, each once the program shows the state the step before it
// made: the pointer where it was moved, the button or key held or let go, the selection swept.
struct Step {
  std::string command;
  std::function<bool(platform::Context&, UiApp&)> reached;
};

class Walk {
 public:
  void start(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
  }
  // Sends the next step once the one before it is reached; true once the last one is (and when
  // there is none).
  bool advance(platform::Context& ctx, UiApp& ui, Xdotool& pointer) {
    if (pointer.busy()) return false;
    if (next_ > 0 && !steps_[next_ - 1].reached(ctx, ui)) return false;
    if (next_ == steps_.size()) return true;
    pointer.run(steps_[next_++].command);
    return false;
  }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

std::string point(float x, float y) { return std::to_string(int(x)) + " " + std::to_string(int(y)); }

std::string cell_point(const GridLayout& g, std::uint32_t row, std::uint32_t col) {
  const platform::Rect r = g.cell_rect(row, col);
  return point((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
}

// The program has the pointer at a point (as xdotool was given it, in whole pixels).
std::function<bool(platform::Context&, UiApp&)> pointer_at(platform::Vec2 p) {
  return [x = float(int(p.x)), y = float(int(p.y))](platform::Context& ctx, UiApp&) {
    const std::optional<platform::Vec2> at = ctx.input().pointer_pos();
    return at && std::abs(at->x - x) < 1.5f && std::abs(at->y - y) < 1.5f;
  };
}

std::function<bool(platform::Context&, UiApp&)> primary_down(bool down) {
  return [down](platform::Context& ctx, UiApp&) { return ctx.input().button_down(platform::PointerButton::Primary) == down; };
}

std::function<bool(platform::Context&, UiApp&)> ctrl_held(bool held) {
  return [held](platform::Context& ctx, UiApp&) { return ctx.input().modifiers().ctrl == held; };
}

// The last range of the selection.
std::function<bool(platform::Context&, UiApp&)> last_range(std::string a1) {
  return [a1](platform::Context&, UiApp& ui) {
    const engine::OpenWorkbook* book = ui.engine.active_book();
    return book && !book->selection.empty() && core::range_ref_to_a1(book->selection.back()) == a1;
  };
}

platform::Vec2 cell_centre(const GridLayout& g, std::uint32_t row, std::uint32_t col) {
  const platform::Rect r = g.cell_rect(row, col);
  return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
}

const model::Chart* first_chart(const UiApp& ui) {
  const engine::OpenWorkbook* book = ui.engine.active_book();
  if (book == nullptr || book->model->sheets[0]->charts.empty()) return nullptr;
  return &book->model->sheets[0]->charts[0];
}

// What the first chart draws: its legend's names and its categories.
struct Drawn {
  std::vector<std::string> names;
  std::vector<std::string> categories;
  std::string values;  // the first series' values reference
};

Drawn drawn(const UiApp& ui) {
  Drawn out;
  const model::Chart* chart = first_chart(ui);
  if (chart == nullptr) return out;
  const chart::ChartData data = chart::resolve_chart_data(*ui.engine.active_book()->model, 0, *chart);
  for (const chart::SeriesData& s : data.series) out.names.push_back(s.name);
  out.categories = data.categories;
  out.values = chart->series.empty() ? "" : chart->series[0].values;
  return out;
}

// Region and Q1..Q4 over A1:E5.
void type_block(UiApp& ui) {
  const char* rows[5][5] = {{"Region", "Q1", "Q2", "Q3", "Q4"},
                            {"North", "1", "2", "3", "4"},
                            {"South", "5", "6", "7", "8"},
                            {"East", "9", "10", "11", "12"},
                            {"West", "13", "14", "15", "16"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const std::string at = std::string(1, char('A' + c)) + std::to_string(r + 1);
      (void)run_ui_command(ui, "cell.set", Json{{"cell", at}, {"input", rows[r][c]}});
    }
}

constexpr std::uint64_t SHOT = 7001;

// Runs the program with `steps` called after every frame until it gives true, then takes a picture
// a few frames later and keeps it under `name`.
Drawn run_with_pointer(bool dark, const std::string& name, const std::function<void(UiApp&)>& set_up,
                       const std::function<bool(platform::Context&, UiApp&, int, Xdotool&)>& steps) {
  Drawn result;
  Xdotool pointer;
  int done_at = 0;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program(dark);
    install_grid_view(*ui);
    set_up(*ui);
    auto hook = [&](platform::Context& ctx, UiApp& app, int frame) {
      if (const platform::ScreenshotImage* img = test_support::arrived_screenshot(ctx, SHOT)) {
        test_support::keep_png(*img, "QUORVEL_GRID_PNG", name);
        result = drawn(app);
        ctx.output().close = true;
        return;
      }
      // While the pointer's script runs, a frame waits a little for it, so that the frame budget
      // lasts as long as the script however fast this build draws.
      if (pointer.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done_at == 0 && steps(ctx, app, frame, pointer)) done_at = frame;
      if (done_at != 0 && frame == done_at + 8) ctx.output().screenshots.push_back(SHOT);
    };
    return std::make_unique<test_support::ProgramApp>(std::move(ui), hook, 900);
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return result;
}

TEST(GlChartRefs, RowInsertedFromTheHeaderMenuKeepsTheLegend) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (const bool dark : {false, true}) {
    int stage = 0;
    Walk walk;
    const Drawn after = run_with_pointer(
        dark, dark ? "chart_refs_insert_dark.png" : "chart_refs_insert_light.png",
        [](UiApp& ui) {
          type_block(ui);
          (void)run_ui_command(ui, "insert.chart",
                               Json{{"range", "A1:E5"}, {"at", "B8"}, {"width", 420}, {"height", 250}});
          (void)run_ui_command(ui, "selection.set", Json{{"range", "A1"}});
        },
        [&](platform::Context& ctx, UiApp& ui, int frame, Xdotool& pointer) {
          const std::optional<GridLayout>& g = grid_view_state(ctx).frame_layout;
          if (!ui.fonts_ready || !g || !walk.advance(ctx, ui, pointer)) return false;
          if (stage == 0 && frame > 10) {
            const platform::Rect a1 = g->cell_rect(0, 0);
            const platform::Vec2 header{a1.min.x - g->row_header_width / 2, a1.center().y};
            walk.start({{"mousemove --window \"$w\" " + point(header.x, header.y), pointer_at(header)},
                        {"click 3", [](platform::Context&, UiApp&) { return true; }}});
            stage = 1;
          } else if (stage == 1) {
            for (const platform::AccessNode& n : ctx.accessibility()) {
              if (n.kind != "menu_item" || n.label != "Insert") continue;
              const platform::Vec2 row = n.rect.center();
              walk.start({{"mousemove --window \"$w\" " + point(row.x, row.y), pointer_at(row)},
                          {"click 1", [](platform::Context&, UiApp&) { return true; }}});
              stage = 2;
              break;
            }
          } else if (stage == 2) {
            const model::Chart* chart = first_chart(ui);
            return chart != nullptr && chart->series[0].values == "Sheet1!$B$3:$B$6";
          }
          return false;
        });
    EXPECT_EQ(stage, 2) << dark;
    EXPECT_EQ(after.values, "Sheet1!$B$3:$B$6") << dark;
    EXPECT_EQ(after.names, (std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"})) << dark;
    EXPECT_EQ(after.categories, (std::vector<std::string>{"North", "South", "East", "West"})) << dark;
  }
}

TEST(GlChartRefs, ChartFromACtrlDraggedPairOfAreasHasCategories) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  for (const bool dark : {false, true}) {
    int stage = 0;
    Walk walk;
    std::vector<std::string> selected;
    const Drawn after = run_with_pointer(
        dark, dark ? "chart_refs_areas_dark.png" : "chart_refs_areas_light.png", type_block,
        [&](platform::Context& ctx, UiApp& ui, int frame, Xdotool& pointer) {
          const std::optional<GridLayout>& g = grid_view_state(ctx).frame_layout;
          if (!ui.fonts_ready || !g || !walk.advance(ctx, ui, pointer)) return false;
          const engine::OpenWorkbook* book = ui.engine.active_book();
          if (stage == 0 && frame > 10) {
            const auto move = [&](std::uint32_t row, std::uint32_t col) { return "mousemove --window \"$w\" " + cell_point(*g, row, col); };
            walk.start({{move(0, 0), pointer_at(cell_centre(*g, 0, 0))},
                        {"mousedown 1", primary_down(true)},
                        {move(2, 0), last_range("A1:A3")},
                        {move(4, 0), last_range("A1:A5")},
                        {"mouseup 1", primary_down(false)},
                        {"keydown ctrl", ctrl_held(true)},
                        {move(0, 2), pointer_at(cell_centre(*g, 0, 2))},
                        {"mousedown 1", primary_down(true)},
                        {move(2, 2), last_range("C1:C3")},
                        {move(4, 2), last_range("C1:C5")},
                        {"mouseup 1", primary_down(false)},
                        {"keyup ctrl", ctrl_held(false)}});
            stage = 1;
          } else if (stage == 1) {
            selected.clear();
            for (const core::RangeRef& r : book->selection) selected.push_back(core::range_ref_to_a1(r));
            (void)run_ui_command(ui, "insert.chart", Json{{"type", "column"}});
            stage = 2;
            return true;
          }
          return false;
        });
    EXPECT_EQ(selected, (std::vector<std::string>{"A1:A5", "C1:C5"})) << dark;
    EXPECT_EQ(after.names, (std::vector<std::string>{"Q2"})) << dark;
    EXPECT_EQ(after.categories, (std::vector<std::string>{"North", "South", "East", "West"})) << dark;
  }
}

}  // namespace
}  // namespace quorvel::ui::grid::gl_chart_refs_test
