/*
 * Gives each distinct cell format one position in a table and finds it again by hash. A lookup
 * normalises the style, hashes it, picks the index shard for that hash and confirms a candidate
 * with full equality. The index is a cache over the style list and may be empty: intern_style then
 * rebuilds it, while find_interned_style gives none. Hashing and equality have to agree, or an
 * equal style would be missed and stored twice.
 */
#include "model/style.hpp"

#include <bit>
#include <cmath>
#include <functional>

namespace quorvel::model {

namespace {

std::size_t style_mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

const std::string& code_of(const FormatText& text) {
  static const std::string general = "General";
  return text ? *text : general;
}

// Sizes that compare equal hash alike: -0 as +0, and every NaN as one pattern.
std::uint32_t size_bits(float size) {
  if (size == 0.0f) return 0;
  if (std::isnan(size)) return 0x7FC00000u;
  return std::bit_cast<std::uint32_t>(size);
}

std::size_t hash_line(std::size_t h, const BorderLine& line) {
  h = style_mix(h, static_cast<std::size_t>(line.style));
  return style_mix(h, hash_color(line.color));
}

std::optional<std::uint32_t> find_indexed(const StyleTable& table, const Style& style, std::size_t hash) {
  const StyleIndex::Shard* shard = table.index.shard(hash);
  if (shard == nullptr) return std::nullopt;
  auto [first, last] = shard->equal_range(hash);
  for (auto it = first; it != last; ++it) {
    // Different styles can share a hash, so equality decides; the bound check passes over ids the
    // list does not hold.
    if (it->second < table.styles.size() && table.styles[it->second] == style) return it->second;
  }
  return std::nullopt;
}

// Records entry `id` in the index; an equal entry already there gives up its place, so equal styles
// map to their last position.
void index_entry(StyleIndex& index, const RunList<Style>& styles, std::uint32_t id) {
  const std::size_t hash = hash_style(styles[id]);
  if (const StyleIndex::Shard* shard = index.shard(hash)) {
    auto [first, last] = shard->equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (styles[it->second] == styles[id]) {
        // Found: rewrite the entry in this index's own copy of the shard.
        auto [own_first, own_last] = index.own(hash).equal_range(hash);
        // own() may swap in a copy of a shared shard, and `it` then still points into the former
        // one, which the other holders keep. That is why the entry is looked up again by its id
        // before it is changed.
        for (auto own = own_first; own != own_last; ++own) {
          if (own->second == it->second) {
            // For a list A, B, A the entry for A goes from 0 to 2, so interning A gives 2; the
            // index then counts two entries for three styles.
            own->second = id;
            return;
          }
        }
      }
    }
  }
  index.emplace(hash, id);
}

}  // namespace

const FormatText& general_format_text() {
  static const FormatText general = std::make_shared<const std::string>("General");
  return general;
}

FormatText make_format_text(std::string_view code) {
  if (code == "General") return general_format_text();
  return std::make_shared<const std::string>(code);
}

// A shared format text settles the comparison by pointer; otherwise the texts are compared, and a
// null one counts as "General".
bool operator==(const Style& a, const Style& b) {
  return a.font == b.font && a.fill == b.fill && a.borders == b.borders && a.align == b.align &&
         (a.num_fmt == b.num_fmt || code_of(a.num_fmt) == code_of(b.num_fmt)) && a.protection == b.protection;
}

// Mixes in only fields that equality compares; hashing anything equality ignores would give equal
// styles different hashes.
std::size_t hash_style(const Style& style) {
  std::size_t h = 0;
  const Font& f = style.font;
  h = style_mix(h, std::hash<std::string>{}(f.name));
  h = style_mix(h, size_bits(f.size));
  h = style_mix(h, f.bold);
  h = style_mix(h, f.italic);
  h = style_mix(h, static_cast<std::size_t>(f.underline));
  h = style_mix(h, f.strike);
  h = style_mix(h, hash_color(f.color));
  h = style_mix(h, static_cast<std::size_t>(f.vert));
  h = style_mix(h, static_cast<std::size_t>(style.fill.pattern));
  h = style_mix(h, hash_color(style.fill.fg));
  h = style_mix(h, hash_color(style.fill.bg));
  const Borders& b = style.borders;
  for (const BorderLine* line : {&b.left, &b.right, &b.top, &b.bottom, &b.diag_down, &b.diag_up}) {
    h = hash_line(h, *line);
  }
  const Alignment& a = style.align;
  h = style_mix(h, static_cast<std::size_t>(a.h));
  h = style_mix(h, static_cast<std::size_t>(a.v));
  h = style_mix(h, a.wrap);
  h = style_mix(h, a.shrink);
  h = style_mix(h, a.indent);
  // Through uint16_t a negative angle stays small: -90 enters as 65446 instead of being
  // sign-extended to the width of size_t.
  h = style_mix(h, static_cast<std::uint16_t>(a.rotation));
  h = style_mix(h, std::hash<std::string>{}(code_of(style.num_fmt)));
  h = style_mix(h, style.protection.locked);
  h = style_mix(h, style.protection.hidden);
  return h;
}

Style default_style() { return Style{}; }

const Style& builtin_default_style() {
  static const Style style = default_style();  // thread-safe first use
  return style;
}

StyleTable default_style_table() { return style_table_from_styles(default_style()); }

StyleTable style_table_from_styles(Style first) {
  StyleTable table;
  table.styles.push_back(std::move(first));
  rebuild_style_index(table);
  return table;
}

// Code that changes `styles` directly must call this or clear the index, since a non-empty index
// is taken as complete.
void rebuild_style_index(StyleTable& table) {
  StyleIndex index;
  for (std::size_t i = 0; i < table.styles.size(); ++i) {
    index_entry(index, table.styles, static_cast<std::uint32_t>(i));
  }
  table.index = std::move(index);
}

const Style& style_by_id(const StyleTable& table, std::uint32_t id) {
  if (id < table.styles.size()) return table.styles[id];
  if (!table.styles.empty()) return table.styles.front();
  return builtin_default_style();
}

namespace {
// A size that is not a number would never equal itself, so every intern would append a new entry;
// infinities have no meaning as a size either. Both take the default size.
void normalise_for_table(Style& style) {
  if (!std::isfinite(style.font.size)) style.font.size = Font{}.size;
  if (!style.num_fmt) style.num_fmt = general_format_text();
}
}  // namespace

std::optional<std::uint32_t> find_interned_style(const StyleTable& table, Style style) {
  if (table.index.empty()) return std::nullopt;
  normalise_for_table(style);
  return find_indexed(table, style, hash_style(style));
}

std::uint32_t intern_style(StyleTable& table, Style style) {
  normalise_for_table(style);
  // Without this an emptied index would report no match, and a style already in the list would be
  // appended again.
  if (table.index.empty() && !table.styles.empty()) rebuild_style_index(table);
  const std::size_t hash = hash_style(style);
  if (auto id = find_indexed(table, style, hash)) return *id;
  const auto id = static_cast<std::uint32_t>(table.styles.size());
  table.styles.push_back(std::move(style));
  // The lookup above found no equal entry, so this adds without index_entry's search for one to
  // replace.
  table.index.emplace(hash, id);
  return id;
}

}  // namespace quorvel::model
