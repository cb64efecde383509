// Text layout: fontconfig faces, HarfBuzz shaping, ICU bidi and line breaks, the galley cache and the
// glyph atlas. Font files (their bytes and HarfBuzz faces) and rasterised glyph bitmaps are kept for
// the process and shared by every engine; each engine keeps its own FreeType faces, galleys, atlas
// pages and places. This file holds the engine's making, the process's font files, the families and
// the frames; the layout is in text_engine_layout.cpp, the glyphs and atlas pages in
// text_engine_glyphs.cpp, the state they share in text_engine_parts.hpp.
//
// Sections:
//   The engine's state
//   Families
//   Frames and the cache

#include "ui/platform/text_engine.hpp"
#include "ui/platform/text_engine_parts.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace quorvel::ui::platform {

// ---- The engine's state ----

// The machine's font configuration, read once for the process: reading it parses every
// configuration file and the font caches, a few milliseconds that each new engine (one per window,
// and one per test) would spend again. Each engine holds a reference of its own. An engine made while
// FONTCONFIG_FILE names another configuration than the one read reads its own.
FcConfig* shared_font_config() {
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

}  // namespace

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

}  // namespace quorvel::ui::platform
