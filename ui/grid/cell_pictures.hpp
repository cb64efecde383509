#pragma once
// Pictures placed in cells: the bounded texture cache that lives as long as the window, over the
// picture gate and decoders of engine/picture_codec.hpp.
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

#include "engine/picture_codec.hpp"
#include "model/workbook.hpp"
#include "ui/paint/object_caches.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::platform {
class Context;
}

namespace quorvel::ui::grid {

using engine::check_picture;
using engine::decode_picture;
using engine::DecodedPicture;
using engine::PictureHeader;
using engine::PICTURE_MAX_BYTES;
using engine::PICTURE_MAX_PIXELS;
using engine::PICTURE_MAX_SIDE;
inline constexpr std::size_t PICTURE_MAX_ENTRIES = 4096;
inline constexpr std::uint64_t PICTURE_MAX_TEXTURE_BYTES = engine::PICTURE_MAX_DECODE_BYTES;

// Where the cache gets and gives back its textures (the window's, or a test's counting fake); the
// floating pictures' cache takes the same loader.
using PictureTextureLoader = paint::PictureTextureLoader;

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
