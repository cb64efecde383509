// SDL's real mouse road into the grid's pointer pass: under an Xvfb of the test's own, xdotool
// presses, moves and lets go of the X pointer over the program's window, and the drag selects the
// range it swept.

#include <gtest/gtest.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/grid/grid_view.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

extern char** environ;

namespace quorvel::ui::grid {
namespace {

// Runs the program's UI; once its grid has settled, xdotool drags from B2 to D6 in the window.
class DragApp : public platform::App {
 public:
  DragApp(std::unique_ptr<UiApp> ui, std::string& selection) : ui_(std::move(ui)), selection_(selection) {}
  ~DragApp() override {
    if (pid_ <= 0) return;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    const engine::OpenWorkbook* book = ui_->engine.active_book();
    if (book && !book->selection.empty()) selection_ = core::range_ref_to_a1(book->selection.back());
    const std::optional<GridLayout>& g = grid_view_state(ctx).frame_layout;
    if (frames_ == 10 && g) start_drag(*g);
    if (pid_ > 0 && selection_ == "B2:D6") ctx.output().close = true;
    if (frames_ == 1) start_ = ctx.time();
    if (ctx.time() - start_ > 20) ctx.output().close = true;  // never hang
    ctx.request_repaint_after(16);
  }

 private:
  void start_drag(const GridLayout& g) {
    const auto at = [&](std::uint32_t r, std::uint32_t c) {
      const Rect R = g.cell_rect(r, c);
      return std::to_string(int((R.min.x + R.max.x) / 2)) + " " + std::to_string(int((R.min.y + R.max.y) / 2));
    };
    const std::string script = "w=$(timeout 10 xdotool search --sync --name 'Ombrisk Dozev' | head -n 1); exec timeout 10 xdotool mousemove --window \"$w\" " + at(1, 1) +
                               " sleep 0.2 mousedown 1 sleep 0.2 mousemove --window \"$w\" " + at(3, 2) +
                               " sleep 0.2 mousemove --window \"$w\" " + at(5, 3) + " sleep 0.3 mouseup 1";
    std::vector<std::string> args = {"sh", "-c", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "sh", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }

  std::unique_ptr<UiApp> ui_;
  std::string& selection_;
  int frames_ = 0;
  double start_ = 0;
  pid_t pid_ = -1;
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
