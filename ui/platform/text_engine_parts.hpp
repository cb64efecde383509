#pragma once
// What the text engine's files share (ui/platform/text_engine.cpp, text_engine_layout.cpp and
// text_engine_glyphs.cpp): the engine's state, with its faces, families, galley cache and atlas pages,
// the process's store of font files, and the hashing of the keys.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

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

#include "ui/platform/text_engine.hpp"

namespace quorvel::ui::platform {

// ---- Hashing and characters ----


inline bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

inline bool valid_px(float px) { return std::isfinite(px) && px > 0; }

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

// ---- The engine's state ----

// The machine's font configuration, read once for the process, with a reference for the caller.
FcConfig* shared_font_config();

// The font of a file, and whether it is the store's (shared) or read for the asking engine alone.
std::pair<std::shared_ptr<const SharedFont>, bool> shared_font(const std::string& file, int index);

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

}  // namespace quorvel::ui::platform
