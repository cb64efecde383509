/*
 * Drives an App frame by frame on a clock that moves only when told to, with textures held in
 * plain memory. Harness owns the text engine, the context and the fakes that the context talks to.
 * A frame gathers its input in raw_, runs the context on it and returns views of the result, so a
 * test reads them before it runs the next frame.
 */
#include "ui/platform/harness.hpp"

#include <cstring>

namespace quorvel::ui::platform {

TextureId FakeTextures::create_texture(int width, int height, TextureFormat format, const std::uint8_t* pixels) {
  Texture t;
  t.width = width;
  t.height = height;
  t.format = format;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * (format == TextureFormat::R8 ? 1 : 4);
  // Copied straight from the pixels (zeroed only when there are none): a page is a megabyte.
  if (pixels)
    t.pixels.assign(pixels, pixels + bytes);
  else
    t.pixels.assign(bytes, 0);
  ++creates;
  // Ids count up from 1 and are not reused after a destroy, so a stale id finds nothing.
  const std::uint64_t id = next_++;
  textures_.emplace(id, std::move(t));
  return TextureId{id};
}

void FakeTextures::update_texture(TextureId id, int x, int y, int w, int h, const std::uint8_t* pixels, int stride) {
  auto it = textures_.find(id.value);
  if (it == textures_.end()) return;
  Texture& t = it->second;
  const int bpp = t.format == TextureFormat::R8 ? 1 : 4;
  for (int row = 0; row < h; ++row) {
    // The texture's rows are packed while the source steps by `stride` bytes: in an RGBA texture 4
    // wide, x 1 and y 2 start at byte (2 * 4 + 1) * 4 = 36.
    std::memcpy(t.pixels.data() + (std::size_t(y + row) * std::size_t(t.width) + std::size_t(x)) * std::size_t(bpp),
                pixels + std::ptrdiff_t(row) * stride, std::size_t(w) * std::size_t(bpp));
  }
  ++updates;
}

void FakeTextures::destroy_texture(TextureId id) {
  textures_.erase(id.value);
  // An unknown id is counted here too, whereas update_texture returns before counting one.
  ++destroys;
}

const FakeTextures::Texture* FakeTextures::find(TextureId id) const {
  auto it = textures_.find(id.value);
  return it == textures_.end() ? nullptr : &it->second;
}

void define_test_families(TextEngine& text) {
  const std::string sans[] = {"DejaVu Sans"};
  const std::string serif[] = {"DejaVu Serif"};
  const std::string ui[] = {"Carlito", "DejaVu Sans"};
  text.define_family("sans", sans);
  text.define_family("serif", serif);
  text.define_family("ui", ui);
}

Harness::Harness(App& app, Vec2 screen)
    : app_(app), scheduler_([this] { return now_ms_; }), text_(std::make_unique<TextEngine>()) {
  define_test_families(*text_);
  ContextOptions options;
  const auto files = text_->family_files(*text_->family("sans"));
  if (!files.empty()) options.imgui_font_file = files.front();
  ctx_ = std::make_unique<Context>(*text_, textures_, scheduler_, options);
  ctx_->set_clipboard(&clipboard_);
  raw_.screen_size = screen;
}

// Members go in reverse order of declaration, so the context is destroyed before the text engine,
// clipboard, textures and scheduler it was given.
Harness::~Harness() = default;

HarnessFrame Harness::frame(std::vector<InputEvent> events, double advance_ms) {
  now_ms_ += advance_ms;
  for (auto& e : events) raw_.events.push_back(std::move(e));
  raw_.time = now_ms_ / 1000.0;
  ctx_->run_frame(app_, raw_);
  // Has to come before the close request is set below, since clear() resets that flag as well.
  raw_.clear();
  // The caption's close reaches the next frame as the window manager's request would.
  if (ctx_->output().request_close) raw_.close_requested = true;
  return HarnessFrame{ctx_->shapes(), ctx_->accessibility(), ctx_->output(), ctx_->draw_data()};
}

}  // namespace quorvel::ui::platform
