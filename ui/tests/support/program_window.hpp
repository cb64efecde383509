#pragma once
// The program's UI object in a real window for the OpenGL tests: run frame by frame with a test's
// hook after each frame's UI, until the hook closes the window (or a frame limit does, so that no
// test hangs).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/dispatch.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::test_support {

// `after_frame` runs after each frame's UI with the frame's number, counted from 1.
class ProgramApp : public platform::App {
 public:
  using Hook = std::function<void(platform::Context&, UiApp&, int frame)>;
  ProgramApp(std::unique_ptr<UiApp> ui, Hook after_frame, int max_frames = 300)
      : ui_(std::move(ui)), after_frame_(std::move(after_frame)), max_frames_(max_frames) {}
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  platform::Color clear_colour() const override { return ui_->clear_colour(); }
  void frame_ui(platform::Context& ctx) override {
    ui_->frame_ui(ctx);
    ++frames_;
    after_frame_(ctx, *ui_, frames_);
    if (frames_ > max_frames_) ctx.output().close = true;
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<UiApp> ui_;
  Hook after_frame_;
  int max_frames_;
  int frames_ = 0;
};

// The screenshot `id` when it came back in this frame.
inline const platform::ScreenshotImage* arrived_screenshot(platform::Context& ctx, std::uint64_t id) {
  for (const auto& e : ctx.input().events())
    if (const platform::ScreenshotImage* img = ctx.input().screenshot(e); img && e.screenshot_id == id) return img;
  return nullptr;
}

// A hook that runs `each_frame` (when given), asks for a screenshot in frame `at_frame`, and hands the
// picture to `take` and closes the window once it has come back.
inline ProgramApp::Hook screenshot_in_frame(int at_frame,
                                            std::function<void(platform::Context&, const platform::ScreenshotImage&)> take,
                                            ProgramApp::Hook each_frame = {}) {
  return [=](platform::Context& ctx, UiApp& ui, int frame) {
    constexpr std::uint64_t ID = 4242;
    if (each_frame) each_frame(ctx, ui, frame);
    if (const platform::ScreenshotImage* img = arrived_screenshot(ctx, ID)) {
      take(ctx, *img);
      ctx.output().close = true;
    }
    if (frame == at_frame) ctx.output().screenshots.push_back(ID);
  };
}

// The program on a blank workbook in the light or dark theme (not the system's).
inline std::unique_ptr<UiApp> blank_program(bool dark = false) {
  engine::Engine e;
  engine::open_blank_book(e);
  auto ui = std::make_unique<UiApp>(std::move(e), HostServices{});
  ui->ui_state.dark = dark;
  ui->ui_state.system_theme = false;
  return ui;
}

// A 1000 × 640 window without vsync.
inline platform::WindowOptions test_window() {
  platform::WindowOptions options;
  options.inner_size = {1000, 640};
  options.vsync = false;
  return options;
}

// Runs the window until it closes, with the test fonts (and what `fonts` adds); `make_app` builds the
// application object in the window's first frame. The run's error, if any.
inline std::optional<std::string> run_program_window(const platform::WindowOptions& options,
                                                     const std::function<std::unique_ptr<platform::App>()>& make_app,
                                                     const std::function<void(platform::TextEngine&)>& fonts = {}) {
  platform::TextEngine text;
  platform::define_test_families(text);
  if (fonts) fonts(text);
  return platform::run_native(options, text, [&](platform::Context&) -> core::Result<std::unique_ptr<platform::App>, std::string> {
    return make_app();
  });
}

}  // namespace quorvel::ui::test_support
