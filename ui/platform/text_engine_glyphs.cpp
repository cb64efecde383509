// The glyph atlas: glyphs rasterised by FreeType (colour layers blended), kept for the process in a
// store of bitmaps shared by every engine, placed on the engine's own atlas pages in shelves, and
// the quads of a galley's glyphs with the pages uploaded as textures.

#include "ui/platform/text_engine.hpp"
#include "ui/platform/text_engine_parts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_COLOR_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel::ui::platform {


// ---- Glyphs and atlas pages ----

namespace {

constexpr int kMaxRasterPx = 512;

int glyph_rows(int page_size) { return page_size >= kWhiteMinPage ? page_size - kWhite - 1 : page_size; }

// The box of a glyph's outline (of all its colour layers) at the face's size, in pixels with one
// pixel of room each way for rounding; none for a bitmap glyph, whose strike's size is the font's
// own. A glyph whose box does not fit a page is not drawn, and is not rendered either: a damaged
// font's point far off makes a bitmap of gigabytes (a colour glyph's layers are blended into one
// bitmap that spans them all).
struct GlyphBox {
  double w = 0, h = 0;
};

std::optional<GlyphBox> glyph_box(FT_Face face, FT_UInt glyph_id, FT_Int32 flags) {
  FT_BBox all{0, 0, 0, 0};
  bool any = false;
  const auto add = [&](FT_UInt id, FT_Int32 load) {
    if (FT_Load_Glyph(face, id, load) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    if (!any) {
      all = box;
      any = true;
      return;
    }
    all.xMin = std::min(all.xMin, box.xMin);
    all.yMin = std::min(all.yMin, box.yMin);
    all.xMax = std::max(all.xMax, box.xMax);
    all.yMax = std::max(all.yMax, box.yMax);
  };
  const FT_Int32 plain = flags & ~FT_Int32(FT_LOAD_COLOR);
  add(glyph_id, plain);
  if (flags & FT_LOAD_COLOR) {
    FT_UInt layer = 0, colour = 0;
    FT_LayerIterator it{};
    while (FT_Get_Color_Glyph_Layer(face, glyph_id, &layer, &colour, &it)) add(layer, plain);
  }
  if (!any) return std::nullopt;
  // 26.6 fixed point.
  return GlyphBox{double(all.xMax - all.xMin) / 64 + 2, double(all.yMax - all.yMin) / 64 + 2};
}

// Glyph bitmaps rasterised once for the process, by font, glyph and size: a new engine copies a
// glyph another engine rasterised into its own atlas instead of rendering it again. Each engine keeps
// its own pages and places; only the bitmaps are shared. The store is emptied when its bitmaps pass
// kSharedGlyphBytes.
constexpr std::size_t kSharedGlyphBytes = std::size_t(32) << 20;

struct RasterGlyph {
  bool outline = false;       // the box below is known (false: a bitmap glyph, which always fits)
  double box_w = 0, box_h = 0;  // the outline's box at the size, with a pixel of room each way
  bool rendered = false;      // rendered (false: not yet, or loading or rendering failed)
  bool failed = false;
  float raster_px = 0;
  float left = 0, top = 0;
  int w = 0, h = 0;
  unsigned char pixel_mode = 0;  // FreeType's
  std::size_t pitch = 0;         // bytes a row in `pixels`
  std::vector<std::uint8_t> pixels;
  bool fits(int page_w, int page_h) const { return !outline || (box_w <= double(page_w) && box_h <= double(page_h)); }
};

struct GlyphKey {
  const SharedFont* font = nullptr;
  std::uint32_t glyph = 0;
  int px = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    return std::size_t(mix(mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(k.font)), k.glyph), std::uint64_t(k.px)));
  }
};

class GlyphStore {
 public:
  std::shared_ptr<const RasterGlyph> find(const GlyphKey& key) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = glyphs_.find(key);
    return it == glyphs_.end() ? nullptr : it->second;
  }
  void put(const GlyphKey& key, std::shared_ptr<const RasterGlyph> glyph) {
    std::lock_guard<std::mutex> hold(lock_);
    if (bytes_ + glyph->pixels.size() > kSharedGlyphBytes) {
      glyphs_.clear();
      bytes_ = 0;
    }
    bytes_ += glyph->pixels.size();
    auto [it, fresh] = glyphs_.try_emplace(key, glyph);
    if (!fresh) {
      bytes_ -= it->second->pixels.size();
      it->second = std::move(glyph);
    }
  }

 private:
  std::mutex lock_;
  std::unordered_map<GlyphKey, std::shared_ptr<const RasterGlyph>, GlyphKeyHash> glyphs_;
  std::size_t bytes_ = 0;
};

GlyphStore& glyph_store() {
  static GlyphStore store;
  return store;
}


// Renders a glyph at a size with the engine's own FreeType face; the outline's box is measured first,
// and a glyph whose box does not fit a page of page_w × page_h is not rendered.
std::shared_ptr<const RasterGlyph> rasterise(Face& face, std::uint32_t glyph_id, int rpx, int page_w, int page_h) {
  if (face.raster_px != rpx) {
    if (face.scalable) {
      FT_Set_Pixel_Sizes(face.ft, 0, FT_UInt(rpx));
    } else if (face.ft->num_fixed_sizes > 0) {
      int best = 0;
      for (int i = 1; i < face.ft->num_fixed_sizes; ++i) {
        if (std::abs(face.ft->available_sizes[i].height - rpx) < std::abs(face.ft->available_sizes[best].height - rpx)) best = i;
      }
      FT_Select_Size(face.ft, best);
    }
    face.raster_px = rpx;
  }
  auto rg = std::make_shared<RasterGlyph>();
  rg->raster_px = face.scalable ? float(rpx) : float(face.ft->size->metrics.y_ppem);
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
  if (face.color) flags |= FT_LOAD_COLOR;
  if (const std::optional<GlyphBox> box = glyph_box(face.ft, glyph_id, flags)) {
    rg->outline = true;
    rg->box_w = box->w;
    rg->box_h = box->h;
  }
  if (!rg->fits(page_w, page_h)) return rg;
  if (FT_Load_Glyph(face.ft, glyph_id, flags) != 0 || FT_Render_Glyph(face.ft->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    rg->failed = true;
    return rg;
  }
  const FT_Bitmap& bm = face.ft->glyph->bitmap;
  rg->rendered = true;
  rg->pixel_mode = bm.pixel_mode;
  rg->left = float(face.ft->glyph->bitmap_left);
  rg->top = float(face.ft->glyph->bitmap_top);
  rg->w = int(bm.width);
  rg->h = int(bm.rows);
  const std::size_t row_bytes = bm.pixel_mode == FT_PIXEL_MODE_MONO   ? (std::size_t(bm.width) + 7) / 8
                                : bm.pixel_mode == FT_PIXEL_MODE_BGRA ? std::size_t(bm.width) * 4
                                                                      : std::size_t(bm.width);
  if (std::size_t(std::abs(bm.pitch)) < row_bytes) {
    rg->rendered = false;
    rg->failed = true;
    return rg;
  }
  rg->pitch = row_bytes;
  // A glyph with no pixels (no width or no rows) has no bitmap to copy; FreeType leaves its buffer null.
  if (row_bytes == 0 || rg->h == 0) return rg;
  if (bm.buffer == nullptr) {
    rg->rendered = false;
    rg->failed = true;
    return rg;
  }
  rg->pixels.resize(row_bytes * std::size_t(rg->h));
  for (int row = 0; row < rg->h; ++row)
    std::memcpy(rg->pixels.data() + std::size_t(row) * row_bytes, bm.buffer + std::ptrdiff_t(row) * bm.pitch, row_bytes);
  return rg;
}

}  // namespace

const AtlasGlyph* TextEngine::glyph(std::uint16_t face_id, std::uint32_t glyph_id, float px) {
  Impl& im = *impl_;
  if (face_id >= im.faces.size() || !valid_px(px)) return nullptr;
  Face& face = *im.faces[face_id];
  const int rpx = int(std::clamp(std::lround(std::min(px, float(kMaxRasterPx))), 1L, long(kMaxRasterPx)));
  const std::uint64_t key = (std::uint64_t(face_id) << 48) | (std::uint64_t(glyph_id & 0xFFFFFFFF) << 10) | std::uint64_t(rpx);
  if (auto it = im.atlas.find(key); it != im.atlas.end()) {
    if (it->second.w == 0) return nullptr;
    im.pages[it->second.page].info.last_used_frame = frame_;
    return &it->second;
  }
  // The bitmap: from the process's glyph store, or rasterised here (and then kept there).
  const int page_size = im.options.page_size;
  const int rows = glyph_rows(page_size);
  const GlyphKey shared_key{face.font.get(), glyph_id, rpx};
  std::shared_ptr<const RasterGlyph> raster = face.shared ? glyph_store().find(shared_key) : nullptr;
  if (!raster || (!raster->rendered && !raster->failed && raster->fits(page_size, rows))) {
    raster = rasterise(face, glyph_id, rpx, page_size, rows);
    if (face.shared) glyph_store().put(shared_key, raster);
  }
  const RasterGlyph& rg = *raster;
  AtlasGlyph ag;
  ag.raster_px = rg.raster_px;
  if (!rg.fits(page_size, rows) || !rg.rendered) {
    im.atlas.emplace(key, ag);
    return nullptr;
  }
  ++stats_.glyphs_rasterised;
  const bool is_color = rg.pixel_mode == FT_PIXEL_MODE_BGRA;
  ag.left = rg.left;
  ag.top = rg.top;
  ag.color = is_color;
  const int w = rg.w, h = rg.h;
  if (w == 0 || h == 0 || w + 2 > page_size || h + 2 > rows ||
      !(rg.pixel_mode == FT_PIXEL_MODE_GRAY || rg.pixel_mode == FT_PIXEL_MODE_MONO || is_color)) {
    im.atlas.emplace(key, ag);
    return nullptr;
  }
  const TextureFormat fmt = is_color ? TextureFormat::Rgba8 : TextureFormat::R8;

  // Find room: a shelf of an existing page, a new page, or the least recently used page emptied.
  auto fits = [&](PageData& p, int& x, int& y) {
    if (p.cursor_x + w + 1 <= page_size && p.shelf_y + std::max(p.shelf_h, h + 1) <= rows) {
      x = p.cursor_x;
      y = p.shelf_y;
      return true;
    }
    const int ny = p.shelf_y + p.shelf_h;
    if (w + 1 <= page_size && ny + h + 1 <= rows) {
      p.shelf_y = ny;
      p.shelf_h = 0;
      p.cursor_x = 0;
      x = 0;
      y = ny;
      return true;
    }
    return false;
  };
  int page = -1, px0 = 0, py0 = 0;
  int count = 0;
  for (std::size_t i = 0; i < im.pages.size(); ++i) {
    if (im.pages[i].info.format != fmt) continue;
    ++count;
    if (fits(im.pages[i], px0, py0)) {
      page = int(i);
      break;
    }
  }
  auto reset_page = [&](PageData& p) {
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    p.start(page_size);
    p.mark_dirty(0, 0, page_size, page_size);
  };
  if (page < 0 && count >= im.options.max_pages) {
    int lru = -1;
    for (std::size_t i = 0; i < im.pages.size(); ++i) {
      const auto& p = im.pages[i];
      if (p.info.format != fmt || p.info.last_used_frame == frame_) continue;
      if (lru < 0 || p.info.last_used_frame < im.pages[std::size_t(lru)].info.last_used_frame) lru = int(i);
    }
    if (lru >= 0) {
      PageData& p = im.pages[std::size_t(lru)];
      for (auto k : p.keys) im.atlas.erase(k);
      p.keys.clear();
      reset_page(p);
      ++stats_.pages_evicted;
      ++epoch_;
      if (fits(p, px0, py0)) page = lru;
    }
  }
  if (page < 0) {
    PageData p;
    p.info.format = fmt;
    p.info.size = page_size;
    p.pixels.assign(std::size_t(page_size) * std::size_t(page_size) * (fmt == TextureFormat::R8 ? 1 : 4), 0);
    p.start(page_size);
    p.mark_dirty(0, 0, page_size, page_size);
    im.pages.push_back(std::move(p));
    page = int(im.pages.size() - 1);
    fits(im.pages.back(), px0, py0);
  }
  PageData& p = im.pages[std::size_t(page)];
  p.cursor_x = px0 + w + 1;
  p.shelf_h = std::max(p.shelf_h, h + 1);
  p.info.last_used_frame = frame_;
  const int bpp = p.bpp();
  for (int row = 0; row < h; ++row) {
    const unsigned char* src = rg.pixels.data() + std::size_t(row) * rg.pitch;
    std::uint8_t* dst = p.pixels.data() + (std::size_t(py0 + row) * std::size_t(page_size) + std::size_t(px0)) * std::size_t(bpp);
    for (int col = 0; col < w; ++col) {
      if (rg.pixel_mode == FT_PIXEL_MODE_GRAY) {
        dst[col] = src[col];
      } else if (rg.pixel_mode == FT_PIXEL_MODE_MONO) {
        dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
      } else {
        // Premultiplied BGRA → straight RGBA.
        const unsigned b = src[col * 4], g = src[col * 4 + 1], r = src[col * 4 + 2], a = src[col * 4 + 3];
        auto un = [a](unsigned v) { return std::uint8_t(a ? std::min(255u, v * 255u / a) : 0); };
        dst[col * 4] = un(r);
        dst[col * 4 + 1] = un(g);
        dst[col * 4 + 2] = un(b);
        dst[col * 4 + 3] = std::uint8_t(a);
      }
    }
  }
  p.mark_dirty(px0, py0, px0 + w, py0 + h);
  ag.page = std::uint16_t(page);
  ag.x = std::uint16_t(px0);
  ag.y = std::uint16_t(py0);
  ag.w = std::uint16_t(w);
  ag.h = std::uint16_t(h);
  p.keys.push_back(key);
  auto [it, ok] = im.atlas.insert_or_assign(key, ag);
  return &it->second;
}

std::span<const GlyphQuad> TextEngine::glyph_quads(const Galley& g) {
  if (g.quads_epoch == epoch_ && g.quads_pages != ~0ull) {
    for (std::uint64_t m = g.quads_pages; m; m &= m - 1) impl_->pages[std::size_t(__builtin_ctzll(m))].info.last_used_frame = frame_;
    return g.quads;
  }
  g.quads.clear();
  std::uint64_t pages = 0;
  const float inv = 1.0f / float(impl_->options.page_size);
  for (std::uint32_t i = 0; i < g.glyphs.size(); ++i) {
    const PositionedGlyph& pg = g.glyphs[i];
    const AtlasGlyph* ag = glyph(pg.face, pg.glyph, pg.px);
    if (!ag) continue;
    const float scale = pg.px / ag->raster_px;
    GlyphQuad q;
    q.p0 = {pg.x + ag->left * scale, pg.y - ag->top * scale};
    q.p1 = {q.p0.x + float(ag->w) * scale, q.p0.y + float(ag->h) * scale};
    q.uv0 = {float(ag->x) * inv, float(ag->y) * inv};
    q.uv1 = {float(ag->x + ag->w) * inv, float(ag->y + ag->h) * inv};
    q.glyph = i;
    q.packed = ag->color ? Color::rgba(255, 255, 255, pg.color.a).packed() : pg.color.packed();
    q.page = ag->page;
    q.color = ag->color;
    g.quads.push_back(q);
    pages |= ag->page < 64 ? (1ull << ag->page) : ~0ull;
  }
  g.quads_epoch = epoch_;
  g.quads_pages = pages;  // ~0: a page beyond 64, looked up again next time
  return g.quads;
}

bool TextEngine::upload(TextureHost& host) {
  bool created = false;
  for (auto& p : impl_->pages) {
    if (!p.info.texture.valid()) {
      p.info.texture = host.create_texture(p.info.size, p.info.size, p.info.format, p.pixels.data());
      p.dirty_x1 = p.dirty_x0;
      created = true;
      continue;
    }
    if (p.dirty_x1 <= p.dirty_x0) continue;
    const int bpp = p.bpp();
    const std::uint8_t* first =
        p.pixels.data() + (std::size_t(p.dirty_y0) * std::size_t(p.info.size) + std::size_t(p.dirty_x0)) * std::size_t(bpp);
    host.update_texture(p.info.texture, p.dirty_x0, p.dirty_y0, p.dirty_x1 - p.dirty_x0, p.dirty_y1 - p.dirty_y0, first,
                        p.info.size * bpp);
    p.dirty_x1 = p.dirty_x0;
  }
  return created;
}

std::span<const AtlasPage> TextEngine::pages() const {
  impl_->page_infos.clear();
  for (const auto& p : impl_->pages) impl_->page_infos.push_back(p.info);
  return impl_->page_infos;
}

int TextEngine::page_size() const { return impl_->options.page_size; }

std::optional<Vec2> TextEngine::white_uv() const {
  const int size = impl_->options.page_size;
  if (size < kWhiteMinPage) return std::nullopt;
  const float middle = float(kWhite) * 0.5f;
  return Vec2{middle / float(size), (float(size) - middle) / float(size)};
}

TextureId TextEngine::page_texture(std::uint16_t page) const {
  return page < impl_->pages.size() ? impl_->pages[page].info.texture : TextureId{};
}

std::span<const std::uint8_t> TextEngine::page_pixels(std::uint16_t page) const {
  if (page >= impl_->pages.size()) return {};
  return impl_->pages[page].pixels;
}

}  // namespace quorvel::ui::platform
