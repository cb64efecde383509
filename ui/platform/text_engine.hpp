#pragma once
// Text layout and glyph rasterisation.
//
// Families are ordered lists of fonts (fontconfig family names, or file paths); a character that no
// font of the list covers falls back to the first installed font that does (fontconfig's sorted list),
// and a character that no font covers draws the first font's .notdef. A layout job is a list of
// sections (text, family, pixel size, colour) with an optional wrap width; `layout` splits it into
// runs by direction (ICU bidi), script and font, shapes them with HarfBuzz, breaks lines at ICU's line
// break opportunities and returns a shared, immutable `Galley`. Galleys are cached by their job: laying
// out the same job again does no shaping and, through `layout_text`, no allocation.
//
// Glyphs are rasterised with FreeType on first use into atlas pages (R8 for outlines, RGBA for colour
// glyphs), which the painter binds as textures. Pages are uploaded by dirty rectangle; when all pages
// are full, the page used least recently (never one used in this frame) is emptied and reused.
//
// A file path may end in "#N" to name face N of a collection.
//
// Bad input: a pixel size that is not finite or not positive lays out empty; glyphs above 512 px are
// rasterised at 512 px and scaled; invalid UTF-8 lays out one U+FFFD per bad byte.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/geometry.hpp"
#include "ui/platform/texture.hpp"

namespace quorvel::ui::platform {

using FamilyId = std::uint16_t;

struct TextSection {
  std::string text;
  FamilyId family = 0;
  float px = 14;
  Color color = Color::rgb(0, 0, 0);
};

struct LayoutJob {
  std::vector<TextSection> sections;
  float wrap_width = std::numeric_limits<float>::infinity();
};

struct PositionedGlyph {
  std::uint16_t face = 0;
  std::uint32_t glyph = 0;
  float x = 0, y = 0;  // pen position on the baseline, relative to the galley's top-left corner
  float px = 0;
  Color color;
};

struct GalleyRow {
  float top = 0, height = 0, baseline = 0, width = 0;
  std::uint32_t first_glyph = 0, glyph_count = 0;
  std::uint32_t first_char = 0, char_count = 0;  // code point range of the text
};

// Where the caret stands before a code point: the row and the x on it.
struct CaretStop {
  std::uint32_t row = 0;
  float x = 0;
};

// A glyph ready to draw: its box relative to the galley's origin and its place in an atlas page.
struct GlyphQuad {
  Vec2 p0, p1;
  Vec2 uv0, uv1;
  std::uint32_t glyph = 0;   // index into Galley::glyphs
  std::uint32_t packed = 0;  // the glyph's colour as ImGui packs it (white for colour glyphs)
  std::uint16_t page = 0;
  bool color = false;
};

struct Galley {
  std::string text;                     // the job's text with bad bytes replaced by U+FFFD
  std::vector<PositionedGlyph> glyphs;  // in visual order per row
  std::vector<GalleyRow> rows;
  std::vector<CaretStop> carets;        // one per code point, and one after the last
  Vec2 size;
  // The code point index nearest to a point relative to the galley's origin.
  std::uint32_t char_at(Vec2 p) const;

  // Filled by TextEngine::glyph_quads; valid while the atlas epoch stays the same.
  mutable std::vector<GlyphQuad> quads;
  mutable std::uint64_t quads_epoch = 0;
  mutable std::uint64_t quads_pages = 0;  // bit per page (pages 0-63) the quads use
};

struct AtlasGlyph {
  std::uint16_t page = 0;
  std::uint16_t x = 0, y = 0, w = 0, h = 0;  // in the page, pixels
  float left = 0, top = 0;                   // bitmap offset from the pen, in raster pixels (top: up)
  float raster_px = 0;                       // size the bitmap was drawn at
  bool color = false;
};

struct AtlasPage {
  TextureFormat format = TextureFormat::R8;
  int size = 0;
  TextureId texture;
  std::uint64_t last_used_frame = 0;
};

struct TextStats {
  std::uint64_t shaper_calls = 0;   // HarfBuzz shape calls
  std::uint64_t layouts = 0;        // galleys built
  std::uint64_t cache_hits = 0;
  std::uint64_t glyphs_rasterised = 0;
  std::uint64_t pages_evicted = 0;
};

class TextEngine {
 public:
  struct Options {
    int page_size = 1024;
    int max_pages = 8;  // per format, before the least recently used is emptied
  };
  TextEngine();
  explicit TextEngine(Options options);
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Defines (or redefines) a family from font names or file paths, in order of preference; names
  // that no installed font answers are skipped. Returns the family's id.
  FamilyId define_family(std::string_view name, std::span<const std::string> fonts);
  std::optional<FamilyId> family(std::string_view name) const;
  // The file behind each font of a family, for diagnostics and tests.
  std::vector<std::string> family_files(FamilyId family) const;

  std::shared_ptr<const Galley> layout(const LayoutJob& job);
  // One section; does not allocate when the galley is cached.
  std::shared_ptr<const Galley> layout_text(std::string_view text, FamilyId family, float px, Color color,
                                            float wrap_width = std::numeric_limits<float>::infinity());

  // Frame bookkeeping: the frame number marks pages in use; old cache entries are dropped.
  void begin_frame(std::uint64_t frame);
  std::uint64_t frame() const { return frame_; }
  // The glyph's place in the atlas, rasterising it on first use; none for an empty glyph (space).
  const AtlasGlyph* glyph(std::uint16_t face, std::uint32_t glyph, float px);
  // The galley's drawable glyphs with their atlas places, rasterising on first use; cached in the
  // galley until a page is emptied. Marks the pages as used in this frame.
  std::span<const GlyphQuad> glyph_quads(const Galley& g);
  // Changes whenever a page is emptied (cached quads are then stale).
  std::uint64_t atlas_epoch() const { return epoch_; }
  // Creates textures for new pages and uploads the dirty rectangles.
  // Returns whether a page got its texture now: quads tessellated before that named no texture.
  bool upload(TextureHost& host);
  std::span<const AtlasPage> pages() const;
  TextureId page_texture(std::uint16_t page) const;
  int page_size() const;
  // Every page keeps a block of fully covered (white) texels in its bottom-left corner, so that solid
  // shapes can sample any page instead of a texture of their own; this is the texture coordinate
  // of its middle texel's centre. None for pages too small to spare it.
  std::optional<Vec2> white_uv() const;
  // Pixels of a page (for tests): size × size bytes for R8, × 4 for RGBA.
  std::span<const std::uint8_t> page_pixels(std::uint16_t page) const;

  // Vertical metrics of a family at a size: ascent + descent + gap.
  float row_height(FamilyId family, float px) const;

  const TextStats& stats() const { return stats_; }
  void clear_cache();

  struct Impl;  // implementation detail

 private:
  std::unique_ptr<Impl> impl_;
  TextStats stats_;
  std::uint64_t frame_ = 0;
  std::uint64_t epoch_ = 1;
};

}  // namespace quorvel::ui::platform
