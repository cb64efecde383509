// Text layout: a job's text itemised by font, script and direction (ICU bidi), shaped by HarfBuzz,
// broken into lines at ICU's break opportunities, and kept as galleys in the engine's cache by the
// hash of their job.
//
// Sections:
//   Hashing and characters
//   Lines and breaks
//   Layout

#include "ui/platform/text_engine.hpp"
#include "ui/platform/text_engine_parts.hpp"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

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
#include <functional>
#include <iterator>

#include "ui/platform/utf8.hpp"

namespace quorvel::ui::platform {

// ---- Hashing and characters ----

namespace {


std::uint64_t hash_bytes(std::uint64_t h, std::string_view s) {
  return mix(h, std::hash<std::string_view>{}(s));  // libstdc++'s: eight bytes a step
}

// Comparing and hashing the bit pattern makes a NaN equal to itself and keeps 0.0 apart from -0.0,
// so the same bits give the same cache key and pass the same equality test.
std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Characters that take the font of the character before them.
bool follows_previous(char32_t c) {
  // The joiners U+200D and U+200C are format characters, not marks, so the category test below
  // would miss them and a joined sequence could be split between two fonts.
  if (c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  const auto cat = u_charType(UChar32(c));
  return cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_COMBINING_SPACING_MARK;
}

bool is_rtl_char(char32_t c) {
  // Arabic-Indic digits have a class of their own that is not listed here, so a line with those
  // digits but no right-to-left letter or control takes the plain left-to-right path.
  const auto d = u_charDirection(UChar32(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_RIGHT_TO_LEFT_EMBEDDING ||
         d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_RIGHT_TO_LEFT_ISOLATE;
}

// One piece of a line that shapes as a whole: same section, font, script and direction.
struct Item {
  std::uint32_t begin = 0, end = 0;  // code point indices
  std::uint16_t face = 0;
  std::uint32_t section = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
};

}  // namespace

namespace {

// ---- Lines and breaks ----

// The code points [begin, end) as UTF-16 for ICU, and for each UTF-16 unit (and one past the last) the
// code point it belongs to.
void layout_utf16(const std::vector<char32_t>& cps, std::uint32_t begin, std::uint32_t end, std::vector<UChar>& u16,
                  std::vector<std::uint32_t>& u16_to_cp) {
  // Appends to both vectors without clearing them, so callers pass them empty. Example: U+1F600
  // minus 0x10000 is 0xF600, which gives the units 0xD83D and 0xDE00, both mapped to the same
  // index i.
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
  // ICU reports ends and boundaries that may equal the UTF-16 length; this extra entry maps that
  // offset to `end`.
  u16_to_cp.push_back(end);
}

// Lives for one layout call. The per-character arrays it reads and writes (cps, cp_section,
// cp_face, cp_advance) belong to Impl and must be filled before line() runs; finished rows, glyphs
// and carets go into `g`.
struct LineBuilder {
  TextEngine::Impl& im;
  const LayoutJob& job;
  Galley& g;
  TextStats& stats;

  // HB_SCRIPT_COMMON stands for "no script of its own" and also covers inherited, unknown and
  // failed lookups. Otherwise ICU's four-letter name, such as "Latn", is what HarfBuzz parses into
  // its own tag.
  hb_script_t script_of(char32_t c) {
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode sc = uscript_getScript(UChar32(c), &err);
    if (U_FAILURE(err) || sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED || sc == USCRIPT_UNKNOWN) return HB_SCRIPT_COMMON;
    return hb_script_from_string(uscript_getShortName(sc), -1);
  }

  // Splits [begin, end) into items of one section, font and script (common characters join the
  // script around them).
  void itemise(std::uint32_t begin, std::uint32_t end, std::vector<Item>& out) {
    // `current` is the last real script seen, and it survives a change of font or section. In "a,
    // б" the comma and space take Latin from the "a", and the Cyrillic letter opens a second item.
    hb_script_t current = HB_SCRIPT_COMMON;
    for (std::uint32_t i = begin; i < end; ++i) {
      hb_script_t sc = script_of(im.cps[i]);
      if (sc == HB_SCRIPT_COMMON) sc = current;
      const bool same = !out.empty() && out.back().end == i && out.back().section == im.cp_section[i] &&
                        out.back().face == im.cp_face[i] &&
                        (sc == out.back().script || sc == HB_SCRIPT_COMMON || out.back().script == HB_SCRIPT_COMMON);
      if (same) {
        out.back().end = i + 1;
        // An item that opened with common characters, such as a leading bracket, takes the script
        // of the first real letter that joins it.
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
    // The whole line is passed with the item as a window into it, so letters at the item's edge
    // can take their joining forms from their neighbours. The context stops at the line's ends, so
    // nothing joins across a line break.
    hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(im.cps.data()) + line_begin, int(line_end - line_begin),
                        it.begin - line_begin, int(it.end - it.begin));
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // An item with no letters at all, such as digits or punctuation alone, still needs a concrete
    // script and is shaped as Latin.
    hb_buffer_set_script(buf, it.script == HB_SCRIPT_COMMON ? HB_SCRIPT_LATIN : it.script);
    hb_buffer_set_language(buf, hb_language_get_default());
    hb_shape(face.hb_font, buf, nullptr, 0);
    ++stats.shaper_calls;
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    for (unsigned k = 0; k < n; ++k) {
      // HarfBuzz numbers clusters from the start of the text it was given, which is line_begin, so
      // the offset is added back to index the arrays of the whole text.
      const std::uint32_t cluster = info[k].cluster + line_begin;
      const float adv = float(pos[k].x_advance) * scale;
      // A negative cp_advance means no glyph has reached this character in this row yet. The first
      // glyph of the cluster places the caret, on its right side in right-to-left text, and clears
      // the mark; later glyphs of the cluster only add to the advance.
      if (cluster < g.carets.size() && im.cp_advance[cluster] < 0) {
        g.carets[cluster] = {row, rtl ? pen + adv : pen};
        im.cp_advance[cluster] = 0;
      }
      if (cluster < im.cp_advance.size()) im.cp_advance[cluster] += adv;
      const char32_t c = im.cps[std::min<std::size_t>(cluster, im.cps.size() - 1)];
      // Spaces and control characters move the pen and have carets but produce no glyph, so a
      // row's glyph_count can be smaller than its char_count.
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
    // The three maxima are taken separately and may come from different fonts. With ascent 15 and
    // descent 4 in one font and 12 and 6 in another, the row has ascent 15 and descent 6, and its
    // baseline lies 15 below `top`.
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

    // The same characters may be laid out twice, first as one long row and then as wrapped rows.
    // Resetting the marks makes shape() write their carets again for the new row.
    for (std::uint32_t i = begin; i < end; ++i) im.cp_advance[i] = -1;
    std::vector<Item> items;
    float pen = 0;
    bool any_rtl = false;
    // Without a right-to-left character the logical order is already the visual order, so the ICU
    // bidi pass is skipped.
    for (std::uint32_t i = begin; i < end && !any_rtl; ++i) any_rtl = is_rtl_char(im.cps[i]);
    if (!any_rtl) {
      itemise(begin, end, items);
      for (const auto& it : items) pen = shape(it, false, pen, baseline, rowi, begin, end);
    } else {
      // Visual runs from ICU; inside a right-to-left run the items go right to left.
      std::vector<UChar> u16;
      std::vector<std::uint32_t> u16_to_cp;
      layout_utf16(im.cps, begin, end, u16, u16_to_cp);
      UErrorCode err = U_ZERO_ERROR;
      UBiDi* bidi = ubidi_openSized(int32_t(u16.size()), 0, &err);
      ubidi_setPara(bidi, u16.data(), int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
      // Once `err` holds a failure the later ICU calls do nothing and no run is shaped; the row is
      // still appended, with width 0.
      const int32_t runs = U_SUCCESS(err) ? ubidi_countRuns(bidi, &err) : 0;
      for (int32_t r = 0; r < runs && U_SUCCESS(err); ++r) {
        int32_t start = 0, length = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &length);
        // Run positions are in UTF-16 units and have to be mapped back to code points before they
        // can index the arrays in Impl.
        const std::uint32_t a = u16_to_cp[std::size_t(start)];
        const std::uint32_t b = u16_to_cp[std::size_t(start + length)];
        items.clear();
        itemise(a, b, items);
        const bool rtl = dir == UBIDI_RTL;
        // HarfBuzz returns the glyphs within a right-to-left item from left to right already; only
        // the order of the items, which itemise() gives in logical order, needs turning round.
        if (rtl) std::reverse(items.begin(), items.end());
        for (const auto& it : items) pen = shape(it, rtl, pen, baseline, rowi, begin, end);
      }
      ubidi_close(bidi);
    }
    // The width includes trailing spaces, so a wrapped row can measure more than the wrap width.
    row.width = pen;
    row.glyph_count = std::uint32_t(g.glyphs.size()) - row.first_glyph;
    g.rows.push_back(row);
  }
};

// Break opportunities of [begin, end) (code point indices where a new line may start), from ICU.
std::vector<std::uint32_t> line_breaks(const std::vector<char32_t>& cps, std::uint32_t begin, std::uint32_t end) {
  std::vector<UChar> u16;
  std::vector<std::uint32_t> u16_to_cp;
  layout_utf16(cps, begin, end, u16, u16_to_cp);
  std::vector<std::uint32_t> out;
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(UBRK_LINE, "", u16.data(), int32_t(u16.size()), &err);
  // An empty result is usable: the wrapping loop then finds no opportunity and breaks between
  // characters.
  if (U_FAILURE(err) || !bi) return out;
  for (int32_t p = ubrk_first(bi); p != UBRK_DONE; p = ubrk_next(bi)) {
    // The boundary at 0 is where the text starts, not a break. The last boundary is the end of the
    // text, so the list normally finishes with `end`.
    if (p > 0) out.push_back(u16_to_cp[std::size_t(p)]);
  }
  ubrk_close(bi);
  return out;
}

// Decides which trailing characters may hang over the wrap edge. The no-break space is not among
// them, so its width counts.
bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace

// Picks the row by height, then the nearest caret on it. A point above the text uses the first row
// and one below it the last; of two equally near carets the lower index wins.
std::uint32_t Galley::char_at(Vec2 p) const {
  if (rows.empty()) return 0;
  std::size_t r = 0;
  while (r + 1 < rows.size() && p.y >= rows[r].top + rows[r].height) ++r;
  const auto& row = rows[r];
  std::uint32_t best = row.first_char;
  float best_d = 1e30f;
  const std::uint32_t last = row.first_char + row.char_count;
  // The caret after the row's last character is a candidate too, which lets a click past the end
  // of a line land there.
  for (std::uint32_t i = row.first_char; i <= last && i < carets.size(); ++i) {
    // At a wrap, index `last` is the first character of the next row and its caret lies there, so
    // it must not be matched by x alone.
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

// Must mix the same values from the same seed and in the same order as job_hash does for a single
// section, because layout() files its entries under job_hash. If the two drift apart, layout_text
// misses entries that exist.
std::uint64_t text_hash(std::string_view text, FamilyId family, float px, Color color, float wrap) {
  std::uint64_t h = 0x1234567u;
  h = hash_bytes(h, text);
  h = mix(h, family);
  h = mix(h, float_bits(px));
  h = mix(h, color.packed());
  return mix(h, float_bits(wrap));
}

// Two different jobs can share a hash, so a cache hit counts only once the contents agree.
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
  // The key and the stored job come from the caller's job as given, before the family is corrected
  // below, so the same request matches again next time.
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

  // This galley is returned without being cached, so the next call tries again.
  if (im.faces.empty()) {
    // No font at all on the machine: the text is kept (carets at 0) but nothing draws.
    for (const auto& sec : job_in.sections) g.text += sanitize_utf8(sec.text);
    g.carets.assign(count_code_points(g.text) + 1, CaretStop{});
    return galley;
  }

  // Decode the sections: bad bytes become U+FFFD; sections with an unusable size lay out nothing.
  LayoutJob job = job_in;
  // These arrays run in parallel, one entry per code point kept, and are reused from call to call.
  // g.carets has one entry more, for the position after the last character.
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
    // A mark or joiner keeps its base's font so that both fall into one item and are shaped
    // together. At a section boundary the font is chosen afresh, since family and size may change
    // there.
    if (i > 0 && follows_previous(c) && im.cp_section[i] == im.cp_section[i - 1]) {
      im.cp_face[i] = im.cp_face[i - 1];
    } else {
      im.cp_face[i] = im.face_for(job.sections[im.cp_section[i]].family, c);
    }
  }

  float wrap = job.wrap_width;
  // A NaN width means no wrapping, as infinity does.
  if (std::isnan(wrap)) wrap = std::numeric_limits<float>::infinity();
  LineBuilder lb{im, job, g, stats_};
  float top = 0;
  std::uint32_t last_section = 0;
  // Lays out one paragraph, without its newline. It is first shaped as a single row, which also
  // measures every character; only if that row is too wide is it replaced by wrapped ones.
  auto emit_paragraph = [&](std::uint32_t a, std::uint32_t b) {
    // After a final newline there is no character left to name a section, so the empty last row
    // takes the previous paragraph's.
    const std::uint32_t hint = a < n ? im.cp_section[a] : last_section;
    lb.line(a, b, top, hint);
    if (std::isfinite(wrap) && g.rows.back().width > wrap && b > a) {
      // Too wide: drop the row and break at line break opportunities, greedily.
      std::vector<float> adv(im.cp_advance.begin() + a, im.cp_advance.begin() + b);
      // `adv` is a copy because line() overwrites cp_advance as the wrapped rows are laid out.
      // Characters inside a cluster still hold -1 and must count as 0 in the sums.
      for (auto& v : adv) v = std::max(v, 0.0f);
      // The glyphs are cut back before the row is popped, since the row holds the index to cut to.
      g.glyphs.resize(g.rows.back().first_glyph);
      g.rows.pop_back();
      const auto breaks = line_breaks(im.cps, a, b);
      std::uint32_t start = a;
      while (start < b) {
        // The furthest break opportunity whose line fits; trailing spaces hang over the edge.
        std::uint32_t best = start;
        float w = 0;
        std::uint32_t k = start;
        // `w` and `k` carry on from one opportunity to the next. With every advance 10 and a wrap
        // of 55, "aa bb cc" has breaks at 3, 6 and 8: up to 6 the width is 60 but 50 without the
        // trailing space, which fits; up to 8 it is 80, so the row ends at 6.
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
          // At least one character is taken, even if it is wider than the wrap, so the loop moves
          // forward. With advances of 10 and a wrap of 25, two characters go on the row.
          best = start + 1;
          while (best < b && cw + adv[best - a] <= wrap) cw += adv[best++ - a];
        }
        // The row is shaped anew, as joining forms and kerning can change where the text is cut.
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
  // Running to i == n closes the last paragraph, so text that ends in a newline gets an empty last
  // row.
  for (std::uint32_t i = 0; i <= n; ++i) {
    if (i == n || im.cps[i] == '\n') {
      std::uint32_t end = i;
      if (end > start && im.cps[end - 1] == '\r') --end;
      emit_paragraph(start, end);
      if (i < n) {
        // Newlines belong to no row's character range, so no glyph gives them a caret; it is set
        // at the end of their row. In "ab\r\n" indices 2 and 3 share that place.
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
      // If "ffi" becomes one glyph, only its first character has an advance; the other two copy
      // the caret before them, which works because the loop goes upwards.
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
  // Looks the text up without building a LayoutJob, which would copy the string on every call. On
  // a miss layout() repeats the lookup and stores the result.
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

}  // namespace quorvel::ui::platform
