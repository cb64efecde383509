#pragma once
// Textures as the toolkit sees them: an id, and a host that creates and fills them. The OpenGL backend
// is one host; the headless harness has a fake one that only records what it was asked.

#include <cstdint>

namespace quorvel::ui::platform {

struct TextureId {
  std::uint64_t value = 0;  // 0: no texture
  constexpr bool valid() const { return value != 0; }
  friend constexpr bool operator==(TextureId, TextureId) = default;
};

enum class TextureFormat : std::uint8_t {
  Rgba8,  // straight alpha
  R8,     // coverage: sampled as white with the value as alpha
};

class TextureHost {
 public:
  virtual ~TextureHost() = default;
  virtual TextureId create_texture(int width, int height, TextureFormat format, const std::uint8_t* pixels) = 0;
  // Replaces the rectangle (x, y, w, h); `pixels` points at its first pixel, rows `stride` bytes apart.
  virtual void update_texture(TextureId id, int x, int y, int w, int h, const std::uint8_t* pixels, int stride) = 0;
  virtual void destroy_texture(TextureId id) = 0;
};

}  // namespace quorvel::ui::platform
