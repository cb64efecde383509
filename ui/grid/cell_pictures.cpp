#include "ui/grid/cell_pictures.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "ui/platform/context.hpp"

namespace quorvel::ui::grid {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t JPEG_SIGNATURE[] = {0xFF, 0xD8, 0xFF};
// A progressive JPEG may not hold more scans than this (each scan is a pass over the whole image).
constexpr int JPEG_MAX_SCANS = 256;

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> sig) {
  return bytes.size() >= sig.size() && std::memcmp(bytes.data(), sig.data(), sig.size()) == 0;
}

bool size_allowed(std::uint64_t w, std::uint64_t h) {
  return w >= 1 && h >= 1 && w <= PICTURE_MAX_SIDE && h <= PICTURE_MAX_SIDE && w * h <= PICTURE_MAX_PIXELS;
}

// ---- JPEG through libjpeg, its errors turned into a jump back ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}
void jpeg_no_message(j_common_ptr) {}

void jpeg_limit_scans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > JPEG_MAX_SCANS) jpeg_fail(info);
}

// Reads the header, and when `out` is given the pixels as RGBA. False on any error. No C++ object
// with a destructor lives in this frame across the jump.
bool jpeg_read(const std::uint8_t* data, std::size_t size, PictureHeader* header, std::uint8_t* (*grow)(void*, std::size_t),
               void* out) {
  jpeg_decompress_struct info;
  JpegError err;
  jpeg_progress_mgr progress;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  err.mgr.output_message = jpeg_no_message;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = out ? PICTURE_MAX_TEXTURE_BYTES : 512ull * 1024 * 1024;
  progress.progress_monitor = jpeg_limit_scans;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  header->format = PictureFormat::Jpeg;
  header->width = info.image_width;
  header->height = info.image_height;
  if (!out || !size_allowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const std::size_t stride = std::size_t(info.output_width) * 4;
  std::uint8_t* pixels = grow(out, stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::uint8_t* grow_rgba(void* out, std::size_t n) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(out);
  v->assign(n, 0);
  return v->data();
}

}  // namespace

std::optional<PictureHeader> check_picture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > PICTURE_MAX_BYTES) return std::nullopt;
  PictureHeader header;
  if (starts_with(bytes, PNG_SIGNATURE)) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    header = PictureHeader{PictureFormat::Png, image.width, image.height};
    png_image_free(&image);
  } else if (starts_with(bytes, JPEG_SIGNATURE)) {
    if (!jpeg_read(bytes.data(), bytes.size(), &header, nullptr, nullptr)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!size_allowed(header.width, header.height)) return std::nullopt;
  return header;
}

std::optional<DecodedPicture> decode_picture(std::span<const std::uint8_t> bytes) {
  const std::optional<PictureHeader> header = check_picture(bytes);
  if (!header) return std::nullopt;
  DecodedPicture out;
  if (header->format == PictureFormat::Png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
      png_image_free(&image);
      return std::nullopt;
    }
    return out;
  }
  PictureHeader seen;
  if (!jpeg_read(bytes.data(), bytes.size(), &seen, grow_rgba, &out.rgba)) return std::nullopt;
  out.width = seen.width;
  out.height = seen.height;
  if (out.rgba.size() != std::size_t(out.width) * out.height * 4) return std::nullopt;
  return out;
}

std::shared_ptr<CellPictureCache> new_picture_cache() { return std::make_shared<CellPictureCache>(); }

std::shared_ptr<CellPictureCache> cell_picture_cache(platform::Context& ctx) {
  const platform::Id id = platform::Id::fixed("quorvel.cell_pictures");
  if (const auto* held = ctx.memory().find<std::shared_ptr<CellPictureCache>>(id); held && *held) return *held;
  ctx.memory().set<std::shared_ptr<CellPictureCache>>(id, new_picture_cache());
  return *ctx.memory().find<std::shared_ptr<CellPictureCache>>(id);
}

namespace {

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
  const std::uint64_t expected = header ? 4ull * header->width * header->height : 0;
  while (cache.entries.size() > PICTURE_MAX_ENTRIES - 1 || cache.total_bytes + expected > PICTURE_MAX_TEXTURE_BYTES) {
    auto oldest = cache.entries.end();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->second.last_frame + 1 >= frame) continue;  // drawn in this frame or the previous one
      if (oldest == cache.entries.end() || it->second.last_frame < oldest->second.last_frame) oldest = it;
    }
    if (oldest == cache.entries.end()) return std::nullopt;  // no room this frame; tried again next frame
    drop_entry(cache, oldest->second, loader);
    cache.entries.erase(oldest);
  }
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
  if (!(rect.width() > 0 && rect.height() > 0)) return;
  if (rect.intersect(painter.clip()).empty()) return;
  const std::optional<PictureTexture> tex = cached_picture_texture(cache, picture, frame, loader);
  if (!tex) {
    paint_picture_placeholder(painter, rect.expand(-2));
    return;
  }
  const float s = std::min(rect.width() / float(tex->width), rect.height() / float(tex->height));
  const platform::Vec2 size{float(tex->width) * s, float(tex->height) * s};
  const platform::Vec2 c = rect.center();
  painter.image(platform::Rect{{c.x - size.x / 2, c.y - size.y / 2}, {c.x + size.x / 2, c.y + size.y / 2}}, tex->texture);
}

platform::TextureId ContextTextureLoader::load(const DecodedPicture& picture) {
  return ctx_->load_texture(picture.rgba.data(), int(picture.width), int(picture.height));
}

void ContextTextureLoader::release(platform::TextureId id) { ctx_->free_texture(id); }

}  // namespace quorvel::ui::grid
