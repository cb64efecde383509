// SDL's real mouse road into the grid's pointer pass: under an Xvfb of the test's own, xdotool
// presses, moves and lets go of the X pointer over the program's window, and the drag selects the
// range it swept.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/grid/grid_view.hpp"
#include "ui/platform/tests/support/xdotool_script.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

namespace quorvel::ui::grid {
namespace {

// Runs the program's UI; once its grid has settled, xdotool drags from B2 to D6 in the window: one
// call a step (move, press, move, move, release), each sent once the program shows what the step
// before it made, so the drag takes as long as the program needs and no longer.
class DragApp : public platform::App {
 public:
  DragApp(std::unique_ptr<UiApp> ui, std::string& selection) : ui_(std::move(ui)), selection_(selection) {}
  ~DragApp() override = default;
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    const engine::OpenWorkbook* book = ui_->engine.active_book();
    if (book && !book->selection.empty()) selection_ = core::range_ref_to_a1(book->selection.back());
    const std::optional<GridLayout>& g = grid_view_state(ctx).frame_layout;
    if (frames_ >= 10 && g && !xdotool_.busy()) step(ctx, *g);
    if (frames_ == 1) start_ = ctx.time();
    if (ctx.time() - start_ > 20) ctx.output().close = true;  // never hang
    ctx.request_repaint_after(16);
  }

 private:
  void step(platform::Context& ctx, const GridLayout& g) {
    const auto at = [&](std::uint32_t r, std::uint32_t c) {
      const Rect R = g.cell_rect(r, c);
      return std::to_string(int((R.min.x + R.max.x) / 2)) + " " + std::to_string(int((R.min.y + R.max.y) / 2));
    };
    const bool pressed = ctx.input().button_down(platform::PointerButton::Primary);
    switch (stage_) {
      case 0:
        xdotool_.run("mousemove --window \"$w\" " + at(1, 1));
        ++stage_;
        break;
      case 1:
        if (ctx.is_pointer_over(g.cell_rect(1, 1))) {
          xdotool_.run("mousedown 1");
          ++stage_;
        }
        break;
      case 2:
        if (pressed) {
          xdotool_.run("mousemove --window \"$w\" " + at(3, 2));
          ++stage_;
        }
        break;
      case 3:
        if (selection_ == "B2:C4") {
          xdotool_.run("mousemove --window \"$w\" " + at(5, 3));
          ++stage_;
        }
        break;
      case 4:
        if (selection_ == "B2:D6") {
          xdotool_.run("mouseup 1");
          ++stage_;
        }
        break;
      default:
        if (!pressed) ctx.output().close = true;
        break;
    }
  }
  std::unique_ptr<UiApp> ui_;
  std::string& selection_;
  int frames_ = 0;
  int stage_ = 0;
  double start_ = 0;
  test_support::XdotoolScript xdotool_;
};

TEST(GlPointer, AnXdotoolDragSelectsTheSweptRange) {
  const test_support::GlDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  std::string selection;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program();
    install_grid_view(*ui);
    return std::make_unique<DragApp>(std::move(ui), selection);
  });
  ASSERT_FALSE(error.has_value()) << *error;
  EXPECT_EQ(selection, "B2:D6");
}

}  // namespace
}  // namespace quorvel::ui::grid
