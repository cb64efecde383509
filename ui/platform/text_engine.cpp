// Text layout: fontconfig faces, HarfBuzz shaping, ICU bidi and line breaks, the galley cache and the
// glyph atlas. Font files (their bytes and HarfBuzz faces) and rasterised glyph bitmaps are kept for
// the process and shared by every engine; each engine keeps its own FreeType faces, galleys, atlas
// pages and places.
//
// Sections:
//   Hashing and characters
//   Faces, families and the galley cache
//   Atlas pages
//   The engine's state
//   Families
//   Lines and breaks
//   Layout
//   Frames and the cache
//   Glyphs and atlas pages

#include "ui/platform/text_engine.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_COLOR_H
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ui/platform/utf8.hpp"

namespace quorvel::ui::platform {

namespace {

// ---- Hashing and characters ----

constexpr int kMaxRasterPx = 512;

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t hash_bytes(std::uint64_t h, std::string_view s) {
  return mix(h, std::hash<std::string_view>{}(s));  // libstdc++'s: eight bytes a step
}

std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

bool valid_px(float px) { return std::isfinite(px) && px > 0; }

// Characters that take the font of the character before them.
bool follows_previous(char32_t c) {
  if (c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  const auto cat = u_charType(UChar32(c));
  return cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK;
}

bool is_rtl_char(char32_t c) {
  const auto d = u_charDirection(UChar32(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_RIGHT_TO_LEFT_EMBEDDING ||
         d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_RIGHT_TO_LEFT_ISOLATE;
}

}  // namespace

// ---- Faces, families and the galley cache ----

// A font file's bytes, HarfBuzz face and vertical metrics, shared by every engine of the process
// that loads the same file (see shared_font): immutable once made.
struct SharedFont {
  std::vector<unsigned char> bytes;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  float upem = 1000;
  float ascent = 800, descent = 200, gap = 0;  // font units, descent positive
  bool color = false;
  bool scalable = true;
  SharedFont() = default;
  SharedFont(const SharedFont&) = delete;
  SharedFont& operator=(const SharedFont&) = delete;
  ~SharedFont() {
    hb_font_destroy(hb_font);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);
  }
};

// An engine's own face of a font: the FreeType face that rasterises (one per engine, as FreeType
// faces are not shared between threads) over the shared bytes.
struct Face {
  std::string file;
  int index = 0;
  std::shared_ptr<const SharedFont> font;
  bool shared = false;  // the font is in the process's store, and its glyphs in the glyph store
  FT_Face ft = nullptr;
  hb_font_t* hb_font = nullptr;
  float upem = 1000;
  float ascent = 800, descent = 200, gap = 0;  // font units, descent positive
  bool color = false;
  bool scalable = true;
  int raster_px = -1;  // size FreeType is set to
};

struct Family {
  std::string name;
  std::vector<std::uint16_t> faces;
};

struct CacheEntry {
  std::uint64_t key = 0;
  std::shared_ptr<const Galley> galley;
  LayoutJob job;
  std::uint64_t last_frame = 0;
};

// Galleys by the hash of their job: open addressing over a power-of-two table of entry numbers, so a
// lookup is a mask and a probe or two.
class GalleyCache {
 public:
  CacheEntry* find(std::uint64_t key) {
    if (table_.empty()) return nullptr;
    for (std::size_t i = key & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t t = table_[i];
      if (t == 0) return nullptr;
      if (entries_[t - 1].key == key) return &entries_[t - 1];
    }
  }
  // Inserts, or replaces the entry of the same key (a hash collision of two jobs).
  void put(CacheEntry e) {
    if (CacheEntry* old = find(e.key)) {
      *old = std::move(e);
      return;
    }
    if ((entries_.size() + 1) * 2 > table_.size()) {
      table_.assign(std::max<std::size_t>(1024, table_.size() * 2), 0);
      mask_ = table_.size() - 1;
      entries_.push_back(std::move(e));
      rebuild();
      return;
    }
    entries_.push_back(std::move(e));
    place(entries_.back().key, std::uint32_t(entries_.size()));
  }
  template <typename Pred>
  void erase_if(Pred pred) {
    const std::size_t before = entries_.size();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), pred), entries_.end());
    if (entries_.size() != before) rebuild();
  }
  void clear() {
    entries_.clear();
    std::fill(table_.begin(), table_.end(), 0);
  }
  std::size_t size() const { return entries_.size(); }

 private:
  void place(std::uint64_t key, std::uint32_t number) {
    std::size_t i = key & mask_;
    while (table_[i] != 0) i = (i + 1) & mask_;
    table_[i] = number;
  }
  void rebuild() {
    std::fill(table_.begin(), table_.end(), 0);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) place(entries_[i].key, i + 1);
  }
  std::vector<CacheEntry> entries_;
  std::vector<std::uint32_t> table_;
  std::size_t mask_ = 0;
};

// ---- Atlas pages ----

// The white block of each page: kWhite × kWhite texels in its bottom-left corner, under a free row
// that glyphs do not use (so glyphs keep the places they would have without it).
constexpr int kWhite = 3;
constexpr int kWhiteMinPage = 16;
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

struct PageData {
  AtlasPage info;
  std::vector<std::uint8_t> pixels;
  int shelf_y = 0, shelf_h = 0, cursor_x = 0;
  // Empty but for the white block.
  void start(int size) {
    shelf_y = shelf_h = cursor_x = 0;
    if (size < kWhiteMinPage) return;
    const int b = bpp();
    for (int y = size - kWhite; y < size; ++y)
      std::fill_n(pixels.data() + std::size_t(y) * std::size_t(size) * std::size_t(b), std::size_t(kWhite * b), std::uint8_t(255));
  }
  int dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;  // empty when x1 <= x0
  std::vector<std::uint64_t> keys;
  int bpp() const { return info.format == TextureFormat::R8 ? 1 : 4; }
  void mark_dirty(int x0, int y0, int x1, int y1) {
    if (dirty_x1 <= dirty_x0) {
      dirty_x0 = x0; dirty_y0 = y0; dirty_x1 = x1; dirty_y1 = y1;
    } else {
      dirty_x0 = std::min(dirty_x0, x0); dirty_y0 = std::min(dirty_y0, y0);
      dirty_x1 = std::max(dirty_x1, x1); dirty_y1 = std::max(dirty_y1, y1);
    }
  }
};

// One piece of a line that shapes as a whole: same section, font, script and direction.
struct Item {
  std::uint32_t begin = 0, end = 0;  // code point indices
  std::uint16_t face = 0;
  std::uint32_t section = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
};

// ---- The engine's state ----

// The machine's font configuration, read once for the process: reading it parses every
// configuration file and the font caches, a few milliseconds that each new engine (one per window,
// and one per test) would spend again. Each engine holds a reference of its own. An engine made while
// FONTCONFIG_FILE names another configuration than the one read reads its own.
static FcConfig* shared_font_config() {
  const auto named = [] {
    const char* file = std::getenv("FONTCONFIG_FILE");
    return std::string(file ? file : "");
  };
  struct Held {
    std::string file;
    FcConfig* config = nullptr;
    ~Held() {
      if (config) FcConfigDestroy(config);
    }
  };
  static const Held held{named(), FcInitLoadConfigAndFonts()};
  if (named() != held.file) return FcInitLoadConfigAndFonts();
  if (held.config) FcConfigReference(held.config);
  return held.config;
}

namespace {

// Font files read once for the process: each engine (one per window, and one per test) that loads a
// file it had read before takes the same bytes and HarfBuzz face (whose shaping plans are then built
// once) instead of reading and parsing the file again. A file is known by its path, face number,
// size and time of change, so one rewritten under its name is read afresh. The store keeps what it
// read for the process, up to kSharedFontBytes; fonts beyond that are read for their engine alone.
constexpr std::size_t kSharedFontBytes = std::size_t(256) << 20;

std::shared_ptr<SharedFont> read_font(FT_Library ft, const std::string& file, int index) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  auto font = std::make_shared<SharedFont>();
  // Read whole, at the size the file has: a font of several megabytes read a character at a time
  // held up the start-up.
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
  font->bytes.resize(std::size_t(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(font->bytes.data()), std::streamsize(size));
  font->bytes.resize(std::size_t(std::max<std::streamsize>(0, in.gcount())));
  if (font->bytes.empty() || font->bytes.size() > 0x7FFFFFFF) return nullptr;
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(ft, font->bytes.data(), FT_Long(font->bytes.size()), index, &probe) != 0) return nullptr;
  font->color = FT_HAS_COLOR(probe);
  font->scalable = FT_IS_SCALABLE(probe);
  FT_Done_Face(probe);
  font->blob = hb_blob_create(reinterpret_cast<const char*>(font->bytes.data()), unsigned(font->bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  font->hb_face = hb_face_create(font->blob, unsigned(index));
  font->hb_font = hb_font_create(font->hb_face);
  font->upem = float(std::max(1u, hb_face_get_upem(font->hb_face)));
  hb_font_set_scale(font->hb_font, int(font->upem), int(font->upem));
  hb_font_extents_t ext{};
  if (hb_font_get_h_extents(font->hb_font, &ext) && ext.ascender > 0) {
    font->ascent = float(ext.ascender);
    font->descent = float(-ext.descender);
    font->gap = float(ext.line_gap);
  } else {
    font->ascent = font->upem * 0.8f;
    font->descent = font->upem * 0.2f;
  }
  hb_font_make_immutable(font->hb_font);  // shaped from every engine that shares it
  return font;
}

// The font of a file, and whether it is the store's (shared) or read for the asking engine alone.
std::pair<std::shared_ptr<const SharedFont>, bool> shared_font(const std::string& file, int index) {
  struct Store {
    std::mutex lock;
    FT_Library ft = nullptr;
    std::map<std::string, std::shared_ptr<const SharedFont>> fonts;
    std::size_t bytes = 0;
    Store() { FT_Init_FreeType(&ft); }
    ~Store() {
      fonts.clear();
      FT_Done_FreeType(ft);
    }
  };
  static Store store;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const auto changed = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(file, ec);
  if (ec) return {nullptr, false};
  const std::string key = file + "#" + std::to_string(index) + "#" + std::to_string(size) + "#" +
                          std::to_string(changed.time_since_epoch().count());
  std::lock_guard<std::mutex> hold(store.lock);
  if (auto it = store.fonts.find(key); it != store.fonts.end()) return {it->second, true};
  std::shared_ptr<const SharedFont> font = read_font(store.ft, file, index);
  if (!font) return {nullptr, false};
  if (store.bytes + font->bytes.size() > kSharedFontBytes) return {font, false};
  store.bytes += font->bytes.size();
  store.fonts.emplace(key, font);
  return {font, true};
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

}  // namespace

struct TextEngine::Impl {
  explicit Impl(Options o) : options(o) {
    FT_Init_FreeType(&ft);
    fc = shared_font_config();
    buffer = hb_buffer_create();
  }
  ~Impl() {
    hb_buffer_destroy(buffer);
    for (auto& f : faces) FT_Done_Face(f->ft);
    FT_Done_FreeType(ft);
    if (fc) FcConfigDestroy(fc);
  }

  Options options;
  FT_Library ft = nullptr;
  FcConfig* fc = nullptr;
  hb_buffer_t* buffer = nullptr;
  std::vector<std::unique_ptr<Face>> faces;
  std::unordered_map<std::string, std::uint16_t> face_by_file;
  std::vector<Family> families;
  std::unordered_map<char32_t, int> fallback;  // code point → face, -1 when none covers it
  GalleyCache cache;
  std::vector<PageData> pages;
  std::vector<AtlasPage> page_infos;
  std::unordered_map<std::uint64_t, AtlasGlyph> atlas;
  std::uint64_t frame = 0;

  // Scratch of one layout.
  std::vector<char32_t> cps;
  std::vector<std::uint32_t> cp_section;
  std::vector<std::uint16_t> cp_face;
  std::vector<float> cp_advance;

  int load_face(const std::string& file, int index) {
    const std::string key = file + "#" + std::to_string(index);
    if (auto it = face_by_file.find(key); it != face_by_file.end()) return it->second;
    auto [font, shared] = shared_font(file, index);
    if (!font) return -1;
    auto face = std::make_unique<Face>();
    face->file = file;
    face->index = index;
    if (FT_New_Memory_Face(ft, font->bytes.data(), FT_Long(font->bytes.size()), index, &face->ft) != 0) return -1;
    face->hb_font = font->hb_font;
    face->upem = font->upem;
    face->ascent = font->ascent;
    face->descent = font->descent;
    face->gap = font->gap;
    face->color = font->color;
    face->scalable = font->scalable;
    face->font = std::move(font);
    face->shared = shared;
    if (faces.size() >= 0xFFFF) {
      FT_Done_Face(face->ft);
      return -1;
    }
    faces.push_back(std::move(face));
    const auto id = std::uint16_t(faces.size() - 1);
    face_by_file.emplace(key, id);
    return id;
  }

  // A font name through fontconfig; only a match whose family is the asked one counts.
  int resolve_font(const std::string& name) {
    if (!name.empty() && name[0] == '/') {
      // "path#N": face N of a collection.
      const std::size_t hash = name.rfind('#');
      if (hash != std::string::npos && hash + 1 < name.size() && hash + 6 >= name.size() &&
          name.find_first_not_of("0123456789", hash + 1) == std::string::npos)
        return load_face(name.substr(0, hash), std::stoi(name.substr(hash + 1)));
      return load_face(name, 0);
    }
    if (!fc) return -1;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pat) return -1;
    FcConfigSubstitute(fc, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(fc, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return -1;
    int id = -1;
    std::string wanted = name.substr(0, name.find(':'));
    bool family_ok = false;
    FcChar8* fam = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
      if (equals_nocase(reinterpret_cast<const char*>(fam), wanted)) family_ok = true;
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (family_ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      id = load_face(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
    return id;
  }

  bool covers(std::uint16_t face, char32_t c) const { return FT_Get_Char_Index(faces[face]->ft, FT_ULong(c)) != 0; }

  int fallback_face(char32_t c) {
    if (auto it = fallback.find(c); it != fallback.end()) return it->second;
    int found = -1;
    for (std::uint16_t f = 0; f < faces.size() && found < 0; ++f) {
      if (covers(f, c)) found = f;
    }
    if (found < 0 && fc) {
      FcPattern* pat = FcPatternCreate();
      FcCharSet* cs = FcCharSetCreate();
      FcCharSetAddChar(cs, FcChar32(c));
      FcPatternAddCharSet(pat, FC_CHARSET, cs);
      FcConfigSubstitute(fc, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult result;
      FcFontSet* set = FcFontSort(fc, pat, FcFalse, nullptr, &result);
      if (set) {
        for (int i = 0; i < set->nfont && found < 0; ++i) {
          FcCharSet* fcs = nullptr;
          if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) != FcResultMatch || !FcCharSetHasChar(fcs, FcChar32(c)))
            continue;
          FcChar8* file = nullptr;
          int index = 0;
          if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
          FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
          const int id = load_face(reinterpret_cast<const char*>(file), index);
          if (id >= 0 && covers(std::uint16_t(id), c)) found = id;
        }
        FcFontSetDestroy(set);
      }
      FcCharSetDestroy(cs);
      FcPatternDestroy(pat);
    }
    fallback.emplace(c, found);
    return found;
  }

  std::uint16_t face_for(FamilyId family, char32_t c) {
    const auto& fam = families[family < families.size() ? family : 0];
    for (auto f : fam.faces) {
      if (covers(f, c)) return f;
    }
    const int fb = fallback_face(c);
    if (fb >= 0) return std::uint16_t(fb);
    return fam.faces.empty() ? 0 : fam.faces.front();  // .notdef of the family's first font
  }
};

// ---- Families ----

TextEngine::TextEngine() : TextEngine(Options{}) {}
TextEngine::TextEngine(Options options) : impl_(std::make_unique<Impl>(options)) {}
TextEngine::~TextEngine() = default;

FamilyId TextEngine::define_family(std::string_view name, std::span<const std::string> fonts) {
  Family fam;
  fam.name = std::string(name);
  for (const auto& f : fonts) {
    const int id = impl_->resolve_font(f);
    if (id >= 0 && std::find(fam.faces.begin(), fam.faces.end(), std::uint16_t(id)) == fam.faces.end())
      fam.faces.push_back(std::uint16_t(id));
  }
  if (fam.faces.empty()) {
    // Whatever fontconfig calls sans-serif, so that text never disappears.
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pat && impl_->fc) {
      FcConfigSubstitute(impl_->fc, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult r;
      if (FcPattern* m = FcFontMatch(impl_->fc, pat, &r)) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
          FcPatternGetInteger(m, FC_INDEX, 0, &index);
          const int id = impl_->load_face(reinterpret_cast<const char*>(file), index);
          if (id >= 0) fam.faces.push_back(std::uint16_t(id));
        }
        FcPatternDestroy(m);
      }
    }
    if (pat) FcPatternDestroy(pat);
  }
  for (std::size_t i = 0; i < impl_->families.size(); ++i) {
    if (impl_->families[i].name == name) {
      impl_->families[i] = std::move(fam);
      clear_cache();
      return FamilyId(i);
    }
  }
  impl_->families.push_back(std::move(fam));
  return FamilyId(impl_->families.size() - 1);
}

std::optional<FamilyId> TextEngine::family(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->families.size(); ++i) {
    if (impl_->families[i].name == name) return FamilyId(i);
  }
  return std::nullopt;
}

std::vector<std::string> TextEngine::family_files(FamilyId family) const {
  std::vector<std::string> out;
  if (family >= impl_->families.size()) return out;
  for (auto f : impl_->families[family].faces) out.push_back(impl_->faces[f]->file);
  return out;
}

float TextEngine::row_height(FamilyId family, float px) const {
  if (!valid_px(px) || impl_->families.empty()) return 0;
  const auto& fam = impl_->families[family < impl_->families.size() ? family : 0];
  if (fam.faces.empty()) return px * 1.2f;
  const Face& f = *impl_->faces[fam.faces.front()];
  return (f.ascent + f.descent + f.gap) * px / f.upem;
}

namespace {

// ---- Lines and breaks ----

struct LineBuilder {
  TextEngine::Impl& im;
  const LayoutJob& job;
  Galley& g;
  TextStats& stats;

  hb_script_t script_of(char32_t c) {
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode sc = uscript_getScript(UChar32(c), &err);
    if (U_FAILURE(err) || sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED || sc == USCRIPT_UNKNOWN) return HB_SCRIPT_COMMON;
    return hb_script_from_string(uscript_getShortName(sc), -1);
  }

  // Splits [begin, end) into items of one section, font and script (common characters join the
  // script around them).
  void itemise(std::uint32_t begin, std::uint32_t end, std::vector<Item>& out) {
    hb_script_t current = HB_SCRIPT_COMMON;
    for (std::uint32_t i = begin; i < end; ++i) {
      hb_script_t sc = script_of(im.cps[i]);
      if (sc == HB_SCRIPT_COMMON) sc = current;
      const bool same = !out.empty() && out.back().end == i && out.back().section == im.cp_section[i] &&
                        out.back().face == im.cp_face[i] &&
                        (sc == out.back().script || sc == HB_SCRIPT_COMMON || out.back().script == HB_SCRIPT_COMMON);
      if (same) {
        out.back().end = i + 1;
        if (out.back().script == HB_SCRIPT_COMMON) out.back().script = sc;
      } else {
        out.push_back({i, i + 1, im.cp_face[i], im.cp_section[i], sc});
      }
      current = sc == HB_SCRIPT_COMMON ? current : sc;
    }
  }

  // Shapes one item at pen x; appends glyphs; returns the new pen x. `line_begin`/`line_end` give
  // HarfBuzz the context around the item.
  float shape(const Item& it, bool rtl, float pen, float baseline, std::uint32_t row, std::uint32_t line_begin,
              std::uint32_t line_end) {
    Face& face = *im.faces[it.face];
    const TextSection& sec = job.sections[it.section];
    const float scale = sec.px / face.upem;
    hb_buffer_t* buf = im.buffer;
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(im.cps.data()) + line_begin, int(line_end - line_begin),
                        it.begin - line_begin, int(it.end - it.begin));
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, it.script == HB_SCRIPT_COMMON ? HB_SCRIPT_LATIN : it.script);
    hb_buffer_set_language(buf, hb_language_get_default());
    hb_shape(face.hb_font, buf, nullptr, 0);
    ++stats.shaper_calls;
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    for (unsigned k = 0; k < n; ++k) {
      const std::uint32_t cluster = info[k].cluster + line_begin;
      const float adv = float(pos[k].x_advance) * scale;
      if (cluster < g.carets.size() && im.cp_advance[cluster] < 0) {
        g.carets[cluster] = {row, rtl ? pen + adv : pen};
        im.cp_advance[cluster] = 0;
      }
      if (cluster < im.cp_advance.size()) im.cp_advance[cluster] += adv;
      const char32_t c = im.cps[std::min<std::size_t>(cluster, im.cps.size() - 1)];
      if (c != ' ' && c != '\t' && c != 0xA0 && !(c < 0x20)) {
        PositionedGlyph pg;
        pg.face = it.face;
        pg.glyph = info[k].codepoint;
        pg.x = pen + float(pos[k].x_offset) * scale;
        pg.y = baseline - float(pos[k].y_offset) * scale;
        pg.px = sec.px;
        pg.color = sec.color;
        g.glyphs.push_back(pg);
      }
      pen += adv;
    }
    return pen;
  }

  // Lays out the code points [begin, end) as one row at `top`.
  void line(std::uint32_t begin, std::uint32_t end, float top, std::uint32_t section_hint) {
    GalleyRow row;
    row.top = top;
    row.first_glyph = std::uint32_t(g.glyphs.size());
    row.first_char = begin;
    row.char_count = end - begin;
    const auto rowi = std::uint32_t(g.rows.size());
    // Vertical metrics from the fonts on the row (the section's first font for an empty row).
    float ascent = 0, descent = 0, gap = 0;
    auto take = [&](std::uint16_t f, float px) {
      const Face& face = *im.faces[f];
      const float s = px / face.upem;
      ascent = std::max(ascent, face.ascent * s);
      descent = std::max(descent, face.descent * s);
      gap = std::max(gap, face.gap * s);
    };
    if (begin == end) {
      const auto& sec = job.sections[section_hint];
      const auto& fam = im.families[sec.family < im.families.size() ? sec.family : 0];
      if (!fam.faces.empty()) take(fam.faces.front(), sec.px);
    }
    for (std::uint32_t i = begin; i < end; ++i) take(im.cp_face[i], job.sections[im.cp_section[i]].px);
    const float baseline = top + ascent;
    row.baseline = baseline;
    row.height = ascent + descent + gap;

    for (std::uint32_t i = begin; i < end; ++i) im.cp_advance[i] = -1;
    std::vector<Item> items;
    float pen = 0;
    bool any_rtl = false;
    for (std::uint32_t i = begin; i < end && !any_rtl; ++i) any_rtl = is_rtl_char(im.cps[i]);
    if (!any_rtl) {
      itemise(begin, end, items);
      for (const auto& it : items) pen = shape(it, false, pen, baseline, rowi, begin, end);
    } else {
      // Visual runs from ICU; inside a right-to-left run the items go right to left.
      std::vector<UChar> u16;
      std::vector<std::uint32_t> u16_to_cp;
      for (std::uint32_t i = begin; i < end; ++i) {
        const char32_t c = im.cps[i];
        if (c >= 0x10000) {
          u16.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
          u16.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
          u16_to_cp.push_back(i);
          u16_to_cp.push_back(i);
        } else {
          u16.push_back(UChar(c));
          u16_to_cp.push_back(i);
        }
      }
      u16_to_cp.push_back(end);
      UErrorCode err = U_ZERO_ERROR;
      UBiDi* bidi = ubidi_openSized(int32_t(u16.size()), 0, &err);
      ubidi_setPara(bidi, u16.data(), int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
      const int32_t runs = U_SUCCESS(err) ? ubidi_countRuns(bidi, &err) : 0;
      for (int32_t r = 0; r < runs && U_SUCCESS(err); ++r) {
        int32_t start = 0, length = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &length);
        const std::uint32_t a = u16_to_cp[std::size_t(start)];
        const std::uint32_t b = u16_to_cp[std::size_t(start + length)];
        items.clear();
        itemise(a, b, items);
        const bool rtl = dir == UBIDI_RTL;
        if (rtl) std::reverse(items.begin(), items.end());
        for (const auto& it : items) pen = shape(it, rtl, pen, baseline, rowi, begin, end);
      }
      ubidi_close(bidi);
    }
    row.width = pen;
    row.glyph_count = std::uint32_t(g.glyphs.size()) - row.first_glyph;
    g.rows.push_back(row);
  }
};

// Break opportunities of [begin, end) (code point indices where a new line may start), from ICU.
std::vector<std::uint32_t> line_breaks(const std::vector<char32_t>& cps, std::uint32_t begin, std::uint32_t end) {
  std::vector<UChar> u16;
  std::vector<std::uint32_t> u16_to_cp;
  for (std::uint32_t i = begin; i < end; ++i) {
    const char32_t c = cps[i];
    if (c >= 0x10000) {
      u16.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
      u16.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
      u16_to_cp.push_back(i);
      u16_to_cp.push_back(i);
    } else {
      u16.push_back(UChar(c));
      u16_to_cp.push_back(i);
    }
  }
  u16_to_cp.push_back(end);
  std::vector<std::uint32_t> out;
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_LINE, "", u16.data(), int32_t(u16.size()), &err);
  if (U_FAILURE(err) || !bi) return out;
  for (int32_t p = ubrk_first(bi); p != UBRK_DONE; p = ubrk_next(bi)) {
    if (p > 0) out.push_back(u16_to_cp[std::size_t(p)]);
  }
  ubrk_close(bi);
  return out;
}

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace

std::uint32_t Galley::char_at(Vec2 p) const {
  if (rows.empty()) return 0;
  std::size_t r = 0;
  while (r + 1 < rows.size() && p.y >= rows[r].top + rows[r].height) ++r;
  const auto& row = rows[r];
  std::uint32_t best = row.first_char;
  float best_d = 1e30f;
  const std::uint32_t last = row.first_char + row.char_count;
  for (std::uint32_t i = row.first_char; i <= last && i < carets.size(); ++i) {
    if (carets[i].row != r) continue;
    const float d = std::fabs(carets[i].x - p.x);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

namespace {

// ---- Layout ----

std::uint64_t job_hash(std::span<const TextSection> sections, float wrap) {
  std::uint64_t h = 0x1234567u;
  for (const auto& s : sections) {
    h = hash_bytes(h, s.text);
    h = mix(h, s.family);
    h = mix(h, float_bits(s.px));
    h = mix(h, s.color.packed());
  }
  return mix(h, float_bits(wrap));
}

std::uint64_t text_hash(std::string_view text, FamilyId family, float px, Color color, float wrap) {
  std::uint64_t h = 0x1234567u;
  h = hash_bytes(h, text);
  h = mix(h, family);
  h = mix(h, float_bits(px));
  h = mix(h, color.packed());
  return mix(h, float_bits(wrap));
}

bool same_job(const LayoutJob& a, const LayoutJob& b) {
  if (a.sections.size() != b.sections.size() || float_bits(a.wrap_width) != float_bits(b.wrap_width)) return false;
  for (std::size_t i = 0; i < a.sections.size(); ++i) {
    const auto& x = a.sections[i];
    const auto& y = b.sections[i];
    if (x.text != y.text || x.family != y.family || float_bits(x.px) != float_bits(y.px) || !(x.color == y.color))
      return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const Galley> TextEngine::layout(const LayoutJob& job_in) {
  const std::uint64_t key = job_hash(job_in.sections, job_in.wrap_width);
  if (CacheEntry* e = impl_->cache.find(key); e && same_job(e->job, job_in)) {
    e->last_frame = frame_;
    ++stats_.cache_hits;
    return e->galley;
  }
  ++stats_.layouts;
  Impl& im = *impl_;
  auto galley = std::make_shared<Galley>();
  Galley& g = *galley;
  if (im.families.empty()) {
    static const std::string kFallback = "sans-serif";
    define_family("default", std::span<const std::string>(&kFallback, 1));
  }

  if (im.faces.empty()) {
    // No font at all on the machine: the text is kept (carets at 0) but nothing draws.
    for (const auto& sec : job_in.sections) g.text += sanitize_utf8(sec.text);
    g.carets.assign(count_code_points(g.text) + 1, CaretStop{});
    return galley;
  }

  // Decode the sections: bad bytes become U+FFFD; sections with an unusable size lay out nothing.
  LayoutJob job = job_in;
  im.cps.clear();
  im.cp_section.clear();
  for (std::uint32_t s = 0; s < job.sections.size(); ++s) {
    auto& sec = job.sections[s];
    if (sec.family >= im.families.size()) sec.family = 0;
    if (!valid_px(sec.px)) continue;
    const std::string& t = sec.text;
    for (std::size_t pos = 0; pos < t.size();) {
      const char32_t c = next_code_point(t, pos);
      im.cps.push_back(c);
      im.cp_section.push_back(s);
      append_code_point(g.text, c);
    }
  }
  const auto n = std::uint32_t(im.cps.size());
  im.cp_face.assign(n, 0);
  im.cp_advance.assign(n, 0);
  g.carets.assign(n + 1, CaretStop{});
  for (std::uint32_t i = 0; i < n; ++i) {
    const char32_t c = im.cps[i];
    if (i > 0 && follows_previous(c) && im.cp_section[i] == im.cp_section[i - 1]) {
      im.cp_face[i] = im.cp_face[i - 1];
    } else {
      im.cp_face[i] = im.face_for(job.sections[im.cp_section[i]].family, c);
    }
  }

  float wrap = job.wrap_width;
  if (std::isnan(wrap)) wrap = std::numeric_limits<float>::infinity();
  LineBuilder lb{im, job, g, stats_};
  float top = 0;
  std::uint32_t last_section = 0;
  auto emit_paragraph = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t hint = a < n ? im.cp_section[a] : last_section;
    lb.line(a, b, top, hint);
    if (std::isfinite(wrap) && g.rows.back().width > wrap && b > a) {
      // Too wide: drop the row and break at line break opportunities, greedily.
      std::vector<float> adv(im.cp_advance.begin() + a, im.cp_advance.begin() + b);
      for (auto& v : adv) v = std::max(v, 0.0f);
      g.glyphs.resize(g.rows.back().first_glyph);
      g.rows.pop_back();
      const auto breaks = line_breaks(im.cps, a, b);
      std::uint32_t start = a;
      while (start < b) {
        // The furthest break opportunity whose line fits; trailing spaces hang over the edge.
        std::uint32_t best = start;
        float w = 0;
        std::uint32_t k = start;
        for (const std::uint32_t e : breaks) {
          if (e <= start) continue;
          for (; k < e; ++k) w += adv[k - a];
          float trimmed = w;
          for (std::uint32_t t = e; t > start && is_space(im.cps[t - 1]); --t) trimmed -= adv[t - 1 - a];
          if (trimmed > wrap) break;
          best = e;
        }
        if (best == start) {
          // A word wider than the line breaks between characters.
          float cw = adv[start - a];
          best = start + 1;
          while (best < b && cw + adv[best - a] <= wrap) cw += adv[best++ - a];
        }
        lb.line(start, best, top, im.cp_section[start]);
        top += g.rows.back().height;
        start = best;
      }
    } else {
      top += g.rows.back().height;
    }
    last_section = hint;
  };
  std::uint32_t start = 0;
  for (std::uint32_t i = 0; i <= n; ++i) {
    if (i == n || im.cps[i] == '\n') {
      std::uint32_t end = i;
      if (end > start && im.cps[end - 1] == '\r') --end;
      emit_paragraph(start, end);
      if (i < n) {
        g.carets[i] = {std::uint32_t(g.rows.size() - 1), g.rows.back().width};
        if (end < i) g.carets[end] = g.carets[i];
      }
      start = i + 1;
    }
  }
  // Caret stops not set by a glyph (the inside of a cluster, spaces at a wrap) follow the one before.
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    const auto& row = g.rows[r];
    for (std::uint32_t i = row.first_char; i < row.first_char + row.char_count; ++i) {
      if (im.cp_advance[i] >= 0) continue;
      g.carets[i] = i > row.first_char ? g.carets[i - 1] : CaretStop{std::uint32_t(r), 0};
    }
  }
  if (!g.rows.empty()) g.carets[n] = {std::uint32_t(g.rows.size() - 1), g.rows.back().width};
  float width = 0;
  for (const auto& row : g.rows) width = std::max(width, row.width);
  g.size = {width, top};

  CacheEntry entry;
  entry.key = key;
  entry.galley = galley;
  entry.job = job_in;
  entry.last_frame = frame_;
  impl_->cache.put(std::move(entry));
  return galley;
}

std::shared_ptr<const Galley> TextEngine::layout_text(std::string_view text, FamilyId family, float px, Color color,
                                                      float wrap_width) {
  const std::uint64_t key = text_hash(text, family, px, color, wrap_width);
  if (CacheEntry* e = impl_->cache.find(key)) {
    const auto& j = e->job;
    if (j.sections.size() == 1 && j.sections[0].text == text && j.sections[0].family == family &&
        float_bits(j.sections[0].px) == float_bits(px) && j.sections[0].color == color &&
        float_bits(j.wrap_width) == float_bits(wrap_width)) {
      e->last_frame = frame_;
      ++stats_.cache_hits;
      return e->galley;
    }
  }
  LayoutJob job;
  job.sections.push_back({std::string(text), family, px, color});
  job.wrap_width = wrap_width;
  return layout(job);
}

// ---- Frames and the cache ----

void TextEngine::begin_frame(std::uint64_t frame) {
  frame_ = frame;
  impl_->frame = frame;
  // Drop galleys unused for ten seconds' worth of frames, checked now and then.
  if (frame % 128 == 0 || impl_->cache.size() > 50000) {
    const std::uint64_t keep = impl_->cache.size() > 50000 ? 2 : 600;
    impl_->cache.erase_if([&](const CacheEntry& e) { return e.last_frame + keep < frame; });
  }
}

void TextEngine::clear_cache() { impl_->cache.clear(); }

// ---- Glyphs and atlas pages ----

namespace {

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
