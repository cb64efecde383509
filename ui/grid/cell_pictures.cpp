/*
 * Turns a picture placed in a cell into a texture on screen and limits how much texture memory
 * such pictures may hold. Painting asks the lookup for a texture: a hit is stamped with the
 * current frame, while a miss purges dead entries, makes room, decodes and uploads. The lookup
 * holds the cache's mutex throughout and hands back a copied id and size. Frame numbers must grow
 * from call to call, because eviction spares whatever was drawn in this frame or the one before.
 */
#include "ui/grid/cell_pictures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/platform/context.hpp"

namespace quorvel::ui::grid {

std::shared_ptr<CellPictureCache> new_picture_cache() { return std::make_shared<CellPictureCache>(); }

std::shared_ptr<CellPictureCache> cell_picture_cache(platform::Context& ctx) {
  const platform::Id id = platform::Id::fixed("quorvel.cell_pictures");
  // A null pointer held under the id counts as no cache and is replaced below.
  if (const auto* held = ctx.memory().find<std::shared_ptr<CellPictureCache>>(id); held && *held) return *held;
  ctx.memory().set<std::shared_ptr<CellPictureCache>>(id, new_picture_cache());
  return *ctx.memory().find<std::shared_ptr<CellPictureCache>>(id);
}

namespace {

// Gives back the texture and its bytes but leaves the map slot, which the caller erases while
// holding the lock. The subtraction is capped so that the unsigned total cannot wrap below zero.
void drop_entry(CellPictureCache& cache, CellPictureEntry& entry, PictureTextureLoader& loader) {
  cache.total_bytes -= std::min(cache.total_bytes, entry.bytes);
  if (entry.texture.valid()) loader.release(entry.texture);
  entry.texture = {};
  entry.bytes = 0;
}

}  // namespace

std::optional<PictureTexture> cached_picture_texture(CellPictureCache& cache, const model::SharedCellPicture& picture,
                                                     std::uint64_t frame, PictureTextureLoader& loader) {
  if (!picture) return std::nullopt;
  std::lock_guard<std::mutex> guard(cache.lock);
  const model::CellPicture* key = picture.get();
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    // A hit counts only while the entry's record is alive and is this one; else the address was
    // reused by a new picture and the entry goes.
    if (it->second.source.lock().get() == key) {
      it->second.last_frame = frame;
      // An entry without a texture is a remembered failure: the placeholder is shown again without
      // another decode.
      if (!it->second.texture.valid()) return std::nullopt;
      return PictureTexture{it->second.texture, it->second.width, it->second.height};
    }
    drop_entry(cache, it->second, loader);
    cache.entries.erase(it);
  }
  // A miss: entries whose record is gone are purged first.
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (it->second.source.expired()) {
      drop_entry(cache, it->second, loader);
      it = cache.entries.erase(it);
    } else {
      ++it;
    }
  }
  const std::span<const std::uint8_t> bytes(picture->data.data(), picture->data.size());
  const std::optional<PictureHeader> header = check_picture(bytes);
  // Four bytes a pixel, so a 1000 × 500 picture needs 2,000,000. A rejected header needs none, yet
  // still takes an entry.
  const std::uint64_t expected = header ? 4ull * header->width * header->height : 0;
  while (cache.entries.size() > PICTURE_MAX_ENTRIES - 1 || cache.total_bytes + expected > PICTURE_MAX_TEXTURE_BYTES) {
    auto oldest = cache.entries.end();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      // At frame 10, entries stamped 9 and 10 stay and 8 may go. Adding on the left avoids an
      // unsigned wrap at frame 0.
      if (it->second.last_frame + 1 >= frame) continue;  // drawn in this frame or the previous one
      if (oldest == cache.entries.end() || it->second.last_frame < oldest->second.last_frame) oldest = it;
    }
    if (oldest == cache.entries.end()) return std::nullopt;  // no room this frame; tried again next frame
    drop_entry(cache, oldest->second, loader);
    cache.entries.erase(oldest);
  }
  // Stored even when the check, decode or upload fails, so that later frames find the failure
  // instead of repeating the work.
  CellPictureEntry entry;
  entry.source = picture;
  entry.last_frame = frame;
  if (header) {
    ++cache.decodes;
    if (std::optional<DecodedPicture> decoded = decode_picture(bytes)) {
      entry.texture = loader.load(*decoded);
      if (entry.texture.valid()) {
        entry.width = decoded->width;
        entry.height = decoded->height;
        entry.bytes = 4ull * decoded->width * decoded->height;
      }
    }
  }
  cache.total_bytes += entry.bytes;
  const auto [it, inserted] = cache.entries.insert_or_assign(key, std::move(entry));
  if (!it->second.texture.valid()) return std::nullopt;
  return PictureTexture{it->second.texture, it->second.width, it->second.height};
}

static void paint_picture_placeholder(platform::Painter& painter, platform::Rect r) {
  using platform::Vec2;
  const platform::Color grey = platform::Color::rgb(0x82, 0x82, 0x82);
  const float side = std::min(r.width(), r.height());
  // The rectangle arrives already shrunk, so a tiny cell can leave no side to draw in.
  if (!(side > 0)) return;
  const Vec2 c = r.center();
  const float h = side / 2;
  const platform::Rect frame{{c.x - h, c.y - h * 0.8f}, {c.x + h, c.y + h * 0.8f}};
  painter.rect_stroke(frame, platform::Stroke{std::max(1.0f, side / 16), grey, platform::StrokeAlign::Inside},
                      platform::CornerRadii::same(side / 12));
  const Vec2 mountain[] = {{frame.min.x + side * 0.12f, frame.max.y - side * 0.12f},
                           {c.x - side * 0.05f, c.y - side * 0.05f},
                           {frame.max.x - side * 0.12f, frame.max.y - side * 0.12f}};
  painter.polygon(mountain, grey);
  painter.circle({c.x + h * 0.45f, c.y - h * 0.35f}, side / 12, grey);
}

void paint_cell_picture(platform::Painter& painter, platform::Rect rect, const model::SharedCellPicture& picture,
                        CellPictureCache& cache, std::uint64_t frame, PictureTextureLoader& loader) {
  // Written as a negation so that NaN sizes are turned away too.
  if (!(rect.width() > 0 && rect.height() > 0)) return;
  // A picture outside the clip is neither decoded nor stamped, so its entry ages and can be
  // evicted.
  if (rect.intersect(painter.clip()).empty()) return;
  const std::optional<PictureTexture> tex = cached_picture_texture(cache, picture, frame, loader);
  if (!tex) {
    paint_picture_placeholder(painter, rect.expand(-2));
    return;
  }
  // The smaller ratio fits both sides: a 100 × 50 picture in a 60 × 60 cell gets 0.6 and is drawn
  // 60 × 30, centred. Small pictures are enlarged the same way.
  const float s = std::min(rect.width() / float(tex->width), rect.height() / float(tex->height));
  const platform::Vec2 size{float(tex->width) * s, float(tex->height) * s};
  const platform::Vec2 c = rect.center();
  painter.image(platform::Rect{{c.x - size.x / 2, c.y - size.y / 2}, {c.x + size.x / 2, c.y + size.y / 2}}, tex->texture);
}

// The loader holds only a pointer to the context, which must outlive it.
platform::TextureId ContextTextureLoader::load(const DecodedPicture& picture) {
  return ctx_->load_texture(picture.rgba.data(), int(picture.width), int(picture.height));
}

void ContextTextureLoader::release(platform::TextureId id) { ctx_->free_texture(id); }

}  // namespace quorvel::ui::grid
