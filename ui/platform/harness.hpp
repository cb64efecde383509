#pragma once
// The headless harness: runs an App's frames without a window or GPU, on a fake clock and fake
// textures, and hands each frame's shapes, accessibility record and output to the test.
//
//   LambdaApp app([&](Context& ctx) { ... });
//   Harness h(app);
//   auto f = h.frame({InputEvent::moved({10, 10})});
//   EXPECT_EQ(f.shapes.size(), 3u);

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/platform/context.hpp"

namespace quorvel::ui::platform {

// Textures kept in memory; updates are applied so tests can read the pixels.
class FakeTextures : public TextureHost {
 public:
  struct Texture {
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::Rgba8;
    std::vector<std::uint8_t> pixels;
  };
  TextureId create_texture(int width, int height, TextureFormat format, const std::uint8_t* pixels) override;
  void update_texture(TextureId id, int x, int y, int w, int h, const std::uint8_t* pixels, int stride) override;
  void destroy_texture(TextureId id) override;
  const Texture* find(TextureId id) const;
  std::size_t count() const { return textures_.size(); }
  std::size_t creates = 0, updates = 0, destroys = 0;

 private:
  std::map<std::uint64_t, Texture> textures_;
  std::uint64_t next_ = 1;
};

class FakeClipboard : public ClipboardHost {
 public:
  std::string clipboard_text() override { return text; }
  void set_clipboard_text(const std::string& t) override { text = t; }
  std::string text;
};

// An App made of functions.
class LambdaApp : public App {
 public:
  explicit LambdaApp(std::function<void(Context&)> ui, std::function<void(Context&)> logic = {})
      : ui_(std::move(ui)), logic_(std::move(logic)) {}
  void frame_logic(Context& ctx) override { if (logic_) logic_(ctx); }
  void frame_ui(Context& ctx) override { if (ui_) ui_(ctx); }

 private:
  std::function<void(Context&)> ui_, logic_;
};

struct HarnessFrame {
  const ShapeList& shapes;
  std::span<const AccessNode> accessibility;
  const FrameOutput& output;
  ImDrawData* draw_data;
};

// Families that tests use: "sans" (DejaVu Sans), "serif" (DejaVu Serif), "ui" (Carlito, then DejaVu Sans).
void define_test_families(TextEngine& text);

class Harness {
 public:
  explicit Harness(App& app, Vec2 screen = {800, 600});
  ~Harness();
  // Runs one frame with these events after advancing the fake clock.
  HarnessFrame frame(std::vector<InputEvent> events = {}, double advance_ms = 16);
  // Delivers a screenshot image to the next frame (as the GL backend would).
  void deliver_screenshot(ScreenshotImage image) { raw_.screenshots.push_back(std::move(image)); }
  void set_screen(Vec2 size) { raw_.screen_size = size; }
  void set_maximized(bool on) { raw_.maximized = on; }
  void advance(double ms) { now_ms_ += ms; }
  double now_ms() const { return now_ms_; }

  Context& ctx() { return *ctx_; }
  TextEngine& text() { return *text_; }
  FakeTextures& textures() { return textures_; }
  FakeClipboard& clipboard() { return clipboard_; }
  Scheduler& scheduler() { return scheduler_; }
  RawInput& raw() { return raw_; }

 private:
  App& app_;
  double now_ms_ = 1000;
  Scheduler scheduler_;
  FakeTextures textures_;
  FakeClipboard clipboard_;
  std::unique_ptr<TextEngine> text_;
  std::unique_ptr<Context> ctx_;
  RawInput raw_;
};

}  // namespace quorvel::ui::platform
