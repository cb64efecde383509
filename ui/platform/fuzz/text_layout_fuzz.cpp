// Text layout takes any bytes (cell texts come from files): the first 8 bytes pick a pixel size and
// a wrap width, the rest is the text. The galley must keep its invariants and every glyph must draw.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "ui/platform/harness.hpp"
#include "ui/platform/text_engine.hpp"
#include "ui/platform/utf8.hpp"

using namespace quorvel::ui::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<TextEngine> engine = [] {
    auto te = std::make_unique<TextEngine>();
    define_test_families(*te);
    return te;
  }();
  if (size < 8) return 0;
  float px, wrap;
  std::memcpy(&px, data, 4);
  std::memcpy(&wrap, data + 4, 4);
  const std::string_view text(reinterpret_cast<const char*>(data + 8), std::min<std::size_t>(size - 8, 4096));
  static std::uint64_t frame = 0;
  engine->begin_frame(++frame);
  const auto g = engine->layout_text(text, FamilyId(data[0] % 3), px, Color::rgb(0, 0, 0), wrap);
  if (g->carets.size() != count_code_points(g->text) + 1) std::abort();
  if (g->text != sanitize_utf8(g->text)) std::abort();
  std::uint32_t chars = 0;
  for (const auto& r : g->rows) {
    if (r.first_glyph + r.glyph_count > g->glyphs.size()) std::abort();
    chars += r.char_count;
  }
  if (chars > count_code_points(g->text)) std::abort();
  for (const auto& c : g->carets) {
    if (!g->rows.empty() && c.row >= g->rows.size()) std::abort();
  }
  engine->glyph_quads(*g);
  return 0;
}
