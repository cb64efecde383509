#pragma once
// Pictures placed in cells: a gate that reads only a picture's signature and header, decoders for
// PNG and JPEG under fixed limits, and the bounded texture cache that lives as long as the window.
//
// The cache is keyed by the picture record the model shares; each entry holds a weak reference to
// that record, and a hit counts only while the reference is alive and names the same record, so a
// new picture at a freed one's address never shows the old texture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/workbook.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::platform {
class Context;
}

namespace quorvel::ui::grid {

inline constexpr std::size_t PICTURE_MAX_BYTES = 16u * 1024 * 1024;
inline constexpr std::uint32_t PICTURE_MAX_SIDE = 8192;
inline constexpr std::uint64_t PICTURE_MAX_PIXELS = 16'000'000;
inline constexpr std::size_t PICTURE_MAX_ENTRIES = 4096;
inline constexpr std::uint64_t PICTURE_MAX_TEXTURE_BYTES = 64ull * 1024 * 1024;

enum class PictureFormat : std::uint8_t { Png, Jpeg };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  std::uint32_t width = 0, height = 0;
};

// The picture's format and size when it may be shown, read without decoding its pixels; none for
// anything but PNG and JPEG, more than 16 MiB, a side outside 1..8,192 or more than 16,000,000 pixels.
std::optional<PictureHeader> check_picture(std::span<const std::uint8_t> bytes);

struct DecodedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};
// Decodes a picture that passed the gate into 8-bit RGBA; none on any decoder error.
std::optional<DecodedPicture> decode_picture(std::span<const std::uint8_t> bytes);

// Where the cache gets and gives back its textures (the window's, or a test's counting fake).
class PictureTextureLoader {
 public:
  virtual ~PictureTextureLoader() = default;
  virtual platform::TextureId load(const DecodedPicture& picture) = 0;
  virtual void release(platform::TextureId id) = 0;
};

struct CellPictureEntry {
  std::weak_ptr<const model::CellPicture> source;
  platform::TextureId texture;
  std::uint32_t width = 0, height = 0;
  std::uint64_t bytes = 0;  // 4 × width × height; 0 without a texture
  std::uint64_t last_frame = 0;
};

struct CellPictureCache {
  std::mutex lock;
  std::unordered_map<const model::CellPicture*, CellPictureEntry> entries;
  std::uint64_t total_bytes = 0;
  std::uint64_t decodes = 0;  // pictures decoded since the cache was made
};

// A new, empty cache: the default value kept in the toolkit's memory under "quorvel.cell_pictures".
std::shared_ptr<CellPictureCache> new_picture_cache();
// The window's cache, made on first use.
std::shared_ptr<CellPictureCache> cell_picture_cache(platform::Context& ctx);

// What a picture becomes this frame: its texture and size, or none for the placeholder.
struct PictureTexture {
  platform::TextureId texture;
  std::uint32_t width = 0, height = 0;
};
// Looks the picture up, decoding it on a miss within the cache's limits.
std::optional<PictureTexture> cached_picture_texture(CellPictureCache& cache, const model::SharedCellPicture& picture,
                                                     std::uint64_t frame, PictureTextureLoader& loader);

// Draws the picture fitted into the rectangle, keeping its proportions, or the grey placeholder.
void paint_cell_picture(platform::Painter& painter, platform::Rect rect, const model::SharedCellPicture& picture,
                        CellPictureCache& cache, std::uint64_t frame, PictureTextureLoader& loader);

// The loader over the window's textures.
class ContextTextureLoader : public PictureTextureLoader {
 public:
  explicit ContextTextureLoader(platform::Context& ctx) : ctx_(&ctx) {}
  platform::TextureId load(const DecodedPicture& picture) override;
  void release(platform::TextureId id) override;

 private:
  platform::Context* ctx_;
};

}  // namespace quorvel::ui::grid
