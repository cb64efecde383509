// The small records of the workbook's JSON text: references, pictures, colours, styles and theme,
// document properties, calculation settings, defined names, password verifiers, sheet protection,
// edit ranges, comments, links and page setup.
//
// Sections:
//   References and pictures
//   Colours, styles and theme
//   Workbook records
//   Sheet protection and edit ranges
//   Comments and links
//   Page setup

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/base64.hpp"
#include "model/json_records.hpp"
#include "model/style_value.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace {

// Writes the name that name_of gives, which is what the matching read_enum call looks up through
// variant_names; a renamed variant would no longer match text already saved.
template <class E>
void records_write_enum(JsonWriter& w, E value) {
  w.string(name_of(value));
}

// A 32-bit float field that cannot hold null in the form: a value that is not finite is written as
// the field's default.
void write_finite_f32(JsonWriter& w, float x, float fallback) { w.f32(std::isfinite(x) ? x : fallback); }

// Reads null as none and hands other text to read, which fills a fresh value. That value moves
// into out only on success, so a failed read leaves out unchanged. U must be value-initialisable;
// read_optional_password_hash_json does the same work for a type it starts explicitly.
template <class U, class F>
bool records_read_optional(JsonReader& r, std::optional<U>& out, F&& read) {
  if (r.take_null()) {
    out.reset();
    return true;
  }
  // take_null can also return false because the reader has failed. Without this test the callback
  // would go on reading after the error.
  if (r.failed()) return false;
  U v{};
  if (!read(v)) return false;
  out = std::move(v);
  return true;
}

// The pair's form is a two-element array, [first, second], with no check that first is not above
// second.
bool read_u32_pair(JsonReader& r, std::pair<std::uint32_t, std::uint32_t>& out) {
  return read_pair(r, [&] { return r.read_u32(out.first); }, [&] { return r.read_u32(out.second); });
}

// The string is read straight into the new last element. Nothing clears out first, so the items
// are added to whatever the caller's list holds.
bool records_read_string_list(JsonReader& r, std::vector<std::string>& out) {
  return read_list(r, [&] {
    out.emplace_back();
    return r.read_string(out.back());
  });
}

}  // namespace

// ---- References and pictures ----

bool read_cell_ref_json(JsonReader& r, core::CellRef& out) {
  // Both limits are inclusive: a row equal to MAX_ROW passes and MAX_ROW + 1 fails with a message
  // naming the number. The number is stored in out before the test, so out may hold the refused
  // value after a failure.
  static constexpr FieldSpec FIELDS[] = {{"row"}, {"col"}};
  return read_record(r, "CellRef", FIELDS, [&](std::size_t i) {
    // A place past the sheet's last row or column is refused where it stands.
    if (i == 0) {
      if (!r.read_u32(out.row)) return false;
      return out.row <= core::MAX_ROW ||
             r.fail("invalid value: row `" + std::to_string(out.row) + "`, expected a row from 0 to " +
                    std::to_string(core::MAX_ROW));
    }
    if (!r.read_u32(out.col)) return false;
    return out.col <= core::MAX_COL ||
           r.fail("invalid value: column `" + std::to_string(out.col) + "`, expected a column from 0 to " +
                  std::to_string(core::MAX_COL));
  });
}

// The corners are read into locals because the range can be formed only when both are known,
// whichever key comes first in the text. RangeRef::spanning then builds it from the two corners
// instead of start and end being stored as written.
bool read_range_ref_json(JsonReader& r, core::RangeRef& out) {
  static constexpr FieldSpec FIELDS[] = {{"start"}, {"end"}};
  core::CellRef a, b;
  if (!read_record(r, "RangeRef", FIELDS,
                   [&](std::size_t i) { return read_cell_ref_json(r, i == 0 ? a : b); })) {
    return false;
  }
  out = core::RangeRef::spanning(a, b);
  return true;
}

// Null gives none; otherwise the text must be a full range, and a bad corner fails the read
// instead of giving none.
bool read_optional_range_ref_json(JsonReader& r, std::optional<core::RangeRef>& out) {
  return records_read_optional(r, out, [&](core::RangeRef& v) { return read_range_ref_json(r, v); });
}

// Appends to out without clearing it, so a caller that wants just the list in the text passes an
// empty vector. After a failure the last element may be one that was not fully read.
bool read_range_ref_list_json(JsonReader& r, std::vector<core::RangeRef>& out) {
  return read_list(r, [&] {
    out.emplace_back();
    return read_range_ref_json(r, out.back());
  });
}

// Writes a bare value with no key, so it serves as an object member, after w.key, as well as an
// array element.
void write_cell_ref_json(JsonWriter& w, const core::CellRef& cell) {
  w.begin_object();
  w.key("row");
  w.u64(cell.row);
  w.key("col");
  w.u64(cell.col);
  w.end_object();
}

// Nests two cell objects under the keys that read_range_ref_json expects; the corners go out as
// the range holds them.
void write_range_ref_json(JsonWriter& w, const core::RangeRef& range) {
  w.begin_object();
  w.key("start");
  write_cell_ref_json(w, range.start);
  w.key("end");
  write_cell_ref_json(w, range.end);
  w.end_object();
}

// An empty list still gives [], so the key its caller has written gets a value.
void write_range_ref_list_json(JsonWriter& w, const std::vector<core::RangeRef>& ranges) {
  w.begin_array();
  for (const auto& range : ranges) write_range_ref_json(w, range);
  w.end_array();
}

namespace {

// A character's place is the six-bit number it stands for: 'A' is 0, 'a' is 26, '0' is 52 and '/'
// is 63. The array has one more element, the closing zero, which a six-bit index cannot reach.
constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool read_base64_data_json(JsonReader& r, Bytes& out) {
  std::string_view text;
  if (!r.read_string_view(text)) return false;
  Bytes bytes;
  // Four characters hold three bytes, and the added 3 covers what the division drops: 10
  // characters reserve 10 / 4 * 3 + 3 = 9 bytes and can hold at most 7. The decoder can therefore
  // append without moving the buffer.
  bytes.reserve(text.size() / 4 * 3 + 3);
  // Comes after reserve, since the advice concerns the block just allocated, and before decoding
  // first writes to it.
  advise_huge_pages(bytes.data(), bytes.capacity());
  if (!core::base64_decode_append(text, bytes)) return r.fail("invalid base64");
  // Decoding went into a local, so bad base64 leaves the caller's bytes as they were.
  out = std::move(bytes);
  return true;
}

// Writes the bytes as one quoted base64 string, encoded in place with no temporary. The length is
// known beforehand: 4 bytes take 2 + (4 + 2) / 3 * 4 = 10 characters, two quotes and two groups of
// four. Zero bytes give just the two quotes, and data is then not touched.
void write_base64_data_json(JsonWriter& w, const std::uint8_t* data, std::size_t size) {
  // The alphabet needs no escapes: the quoted text is made in the writer's buffer.
  const std::size_t n = 2 + (size + 2) / 3 * 4;
  // Exactly n characters are claimed, and the code below must fill all of them. The pointer is
  // used up before the writer is called again, as a later call could move its buffer.
  char* const start = w.raw_space(n);
  start[0] = '"';
  start[n - 1] = '"';
  char* o = start + 1;
  std::size_t i = 0;
  // Packs three bytes into 24 bits and takes them out six at a time, highest first: 77, 97, 110
  // make 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu". The test i + 3 <= size keeps
  // data[i + 2] inside the input.
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t m = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
    o[0] = BASE64_ALPHABET[(m >> 18) & 63];
    o[1] = BASE64_ALPHABET[(m >> 12) & 63];
    o[2] = BASE64_ALPHABET[(m >> 6) & 63];
    o[3] = BASE64_ALPHABET[m & 63];
    o += 4;
  }
  // One or two bytes left over still make a full group of four, padded with '='. The single byte
  // 77 gives 19 and 16, so "TQ==".
  if (const std::size_t rest = size - i; rest > 0) {
    std::uint32_t m = std::uint32_t{data[i]} << 16;
    if (rest == 2) m |= std::uint32_t{data[i + 1]} << 8;
    o[0] = BASE64_ALPHABET[(m >> 18) & 63];
    o[1] = BASE64_ALPHABET[(m >> 12) & 63];
    // With two bytes left the third character carries the last four bits of the second byte; with
    // one there is nothing to carry, and padding takes its place.
    o[2] = rest == 2 ? BASE64_ALPHABET[(m >> 6) & 63] : '=';
    o[3] = '=';
  }
}

// Reads straight into out, so a failure part way leaves the members read so far. The mime text is
// not compared with the bytes.
bool read_cell_picture_json(JsonReader& r, CellPicture& out) {
  static constexpr FieldSpec FIELDS[] = {{"data"}, {"mime"}, {"alt"}};
  return read_record(r, "CellPicture", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_base64_data_json(r, out.data);
      case 1: return r.read_string(out.mime);
      default: return r.read_string(out.alt);
    }
  });
}

void write_cell_picture_json(JsonWriter& w, const CellPicture& picture) {
  w.begin_object();
  w.key("data");
  // Goes through the in-place encoder instead of w.string, which spares a picture a second copy as
  // base64 text.
  write_base64_data_json(w, picture.data.data(), picture.data.size());
  w.key("mime");
  w.string(picture.mime);
  w.key("alt");
  w.string(picture.alt);
  w.end_object();
}

// ---- Colours, styles and theme ----

bool read_color_json(JsonReader& r, Color& out) {
  // Runs in step with the variant names: place 0 is Auto, a bare string with no content, 1 is Rgb
  // with one number, 2 is Theme with [slot, tint]. The chosen place comes back in kind.
  static constexpr std::string_view KINDS[] = {"", "newtype variant", "tuple variant"};
  std::uint32_t rgb = 0;
  std::uint8_t slot = 0;
  std::int16_t tint = 0;
  std::size_t kind = 0;
  static constexpr FieldSpec THEME_FIELDS[] = {{"0"}, {"1"}};
  if (!read_content_enum(r, variant_names<ColorKind>(), KINDS, kind, [&](std::size_t i) {
        if (i == 1) return r.read_u32(rgb);
        // [index, tint]
        bool is_array = false;
        // peek can report something other than '[' because the reader has failed; the first error
        // is then kept instead of being replaced by a type error.
        if (r.peek() != '[') {
          if (r.failed()) return false;
          return r.fail_invalid_type("tuple variant Color::Theme");
        }
        if (!r.begin_container("tuple variant Color::Theme", is_array)) return false;
        // The two numbers have different types, so the array is stepped through by hand. If it
        // ends early, k is the count found: [3] fails with length 1.
        for (std::size_t k = 0; k < 2; ++k) {
          bool more = false;
          if (!r.next_element(more)) return false;
          if (!more) {
            r.close_array();
            return r.fail_length(k, "tuple variant Color::Theme with 2 elements");
          }
          if (!(k == 0 ? r.read_u8(slot) : r.read_i16(tint))) return false;
        }
        (void)THEME_FIELDS;
        // Two elements have been read at this point; the call closes the array and is told the
        // count it should have had.
        return r.end_array(2);
      })) {
    return false;
  }
  // Tints beyond full lightening or darkening mean nothing more.
  tint = static_cast<std::int16_t>(std::clamp<int>(tint, -1000, 1000));
  // The colour is built only after its content was read without error, so out keeps its old value
  // on failure. A theme tint of 1500 has become 1000 by now, and -1500 has become -1000.
  out = kind == 0 ? Color::automatic() : kind == 1 ? Color::from_rgb(rgb) : Color::from_theme(slot, tint);
  return true;
}

bool read_optional_color_json(JsonReader& r, std::optional<Color>& out) {
  return records_read_optional(r, out, [&](Color& c) { return read_color_json(r, c); });
}

// Mirrors read_color_json: "Auto", {"Rgb": n} or {"Theme": [slot, tint]}. The tint goes through
// i64 because it can be negative. A new ColorKind needs a case here and an entry in the reader's
// KINDS.
void write_color_json(JsonWriter& w, const Color& color) {
  switch (color.kind) {
    case ColorKind::Auto: w.string("Auto"); return;
    case ColorKind::Rgb:
      w.begin_object();
      w.key("Rgb");
      w.u64(color.rgb);
      w.end_object();
      return;
    case ColorKind::Theme:
      w.begin_object();
      w.key("Theme");
      w.begin_array();
      w.u64(color.theme);
      w.i64(color.tint);
      w.end_array();
      w.end_object();
      return;
  }
}

namespace {

// Fills the font of the style being read, in place. The size is stored as it stands in the text;
// read_style_sharing brings it into range afterwards, so another caller of this function would
// have to do that itself.
bool read_font_json(JsonReader& r, Font& out) {
  static constexpr FieldSpec FIELDS[] = {{"name"},      {"size"},   {"bold"},  {"italic"},
                                         {"underline"}, {"strike"}, {"color"}, {"vert"}};
  return read_record(r, "Font", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.name);
      case 1:
        return r.read_f32(out.size);
      case 2: return r.read_bool(out.bold);
      case 3: return r.read_bool(out.italic);
      case 4: return read_enum(r, variant_names<Underline>(), out.underline);
      case 5: return r.read_bool(out.strike);
      case 6: return read_color_json(r, out.color);
      default: return read_enum(r, variant_names<VertAlign>(), out.vert);
    }
  });
}

// Both colours are read whatever the pattern is, and neither is checked against it.
bool read_fill_json(JsonReader& r, Fill& out) {
  static constexpr FieldSpec FIELDS[] = {{"pattern"}, {"fg"}, {"bg"}};
  return read_record(r, "Fill", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_enum(r, variant_names<PatternType>(), out.pattern);
      case 1: return read_color_json(r, out.fg);
      default: return read_color_json(r, out.bg);
    }
  });
}

bool read_border_line_json(JsonReader& r, BorderLine& out) {
  static constexpr FieldSpec FIELDS[] = {{"style"}, {"color"}};
  return read_record(r, "BorderLine", FIELDS, [&](std::size_t i) {
    return i == 0 ? read_enum(r, variant_names<BorderStyle>(), out.style) : read_color_json(r, out.color);
  });
}

// The pointers stand in the order of FIELDS, so place i picks the key's own line: 4 is "diag_down"
// and out.diag_down. Reordering one array alone would swap borders with no error.
bool read_borders_json(JsonReader& r, Borders& out) {
  static constexpr FieldSpec FIELDS[] = {{"left"}, {"right"}, {"top"}, {"bottom"}, {"diag_down"}, {"diag_up"}};
  BorderLine* sides[] = {&out.left, &out.right, &out.top, &out.bottom, &out.diag_down, &out.diag_up};
  return read_record(r, "Borders", FIELDS, [&](std::size_t i) { return read_border_line_json(r, *sides[i]); });
}

// The reads check indent and rotation only for fitting 8 unsigned and 16 signed bits; the tighter
// limits are applied once the style is whole.
bool read_alignment_json(JsonReader& r, Alignment& out) {
  static constexpr FieldSpec FIELDS[] = {{"h"}, {"v"}, {"wrap"}, {"shrink"}, {"indent"}, {"rotation"}};
  return read_record(r, "Alignment", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_enum(r, variant_names<HAlign>(), out.h);
      case 1: return read_enum(r, variant_names<VAlign>(), out.v);
      case 2: return r.read_bool(out.wrap);
      case 3: return r.read_bool(out.shrink);
      case 4: return r.read_u8(out.indent);
      default: return r.read_i16(out.rotation);
    }
  });
}

bool read_protection_json(JsonReader& r, Protection& out) {
  static constexpr FieldSpec FIELDS[] = {{"locked"}, {"hidden"}};
  return read_record(r, "Protection", FIELDS,
                     [&](std::size_t i) { return r.read_bool(i == 0 ? out.locked : out.hidden); });
}

// Used for all six sides by write_style_json, so a side with no line still gets an object with its
// style and colour.
void write_border_line(JsonWriter& w, const BorderLine& line) {
  w.begin_object();
  w.key("style");
  records_write_enum(w, line.style);
  w.key("color");
  write_color_json(w, line.color);
  w.end_object();
}

}  // namespace

namespace {

// A style whose number format reads as the text of `shared` takes that text rather than a copy.
bool read_style_sharing(JsonReader& r, Style& out, const FormatText* shared) {
  // The order here is the order of the case numbers below; num_fmt, at 4, is the one member that
  // looks at the neighbouring style.
  static constexpr FieldSpec FIELDS[] = {{"font"}, {"fill"}, {"borders"}, {"align"}, {"num_fmt"}, {"protection"}};
  // Sizes, rotations, indents and tints are brought into range once the whole style is read.
  const bool ok = read_record(r, "Style", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_font_json(r, out.font);
      case 1: return read_fill_json(r, out.fill);
      case 2: return read_borders_json(r, out.borders);
      case 3: return read_alignment_json(r, out.align);
      case 4: {
        std::string_view code;
        if (!r.read_string_view(code)) return false;
        // Compares the text, not the pointer, and on a match copies the handle so that both styles
        // hold one text. Since shared is the style just before, formats A, A, B, A share between
        // the first two, while the fourth gets its text through set_num_fmt.
        if (shared != nullptr && **shared == code) {
          out.num_fmt = *shared;
        } else {
          out.set_num_fmt(code);
        }
        return true;
      }
      default: return read_protection_json(r, out.protection);
    }
  });
  // Skipped on failure, where out may be half filled and the caller drops it.
  if (ok) normalise_style(out);
  return ok;
}

}  // namespace

// A single style has no neighbour to share with, so its number format goes through set_num_fmt.
bool read_style_json(JsonReader& r, Style& out) { return read_style_sharing(r, out, nullptr); }

// The shared object is made after the style has been read and normalised. It is const because
// several holders may point at it; a change means building a new one.
bool read_boxed_style_json(JsonReader& r, std::shared_ptr<const Style>& out) {
  Style style;
  if (!read_style_json(r, style)) return false;
  out = std::make_shared<const Style>(std::move(style));
  return true;
}

// Appends to out. The reservation is an estimate taken from the text left to read: 10 MiB gives
// room for 10240 styles, and the cap of 1 << 20 bounds what a very long text can claim. A list
// that outgrows it still loads, with ordinary regrowth.
bool read_style_list_json(JsonReader& r, std::vector<Style>& out) {
  // A style takes a kilobyte of text or more in the written layout: room for as many as the rest of
  // the text could hold spares the list its regrowing copies (the room is only touched as filled).
  out.reserve(out.size() + std::min<std::size_t>((r.text().size() - r.position()) / 1024, 1u << 20));
  return read_list(r, [&] {
    // Neighbouring styles often share a number format: share its text too.
    out.emplace_back();
    // Taken after emplace_back, because growing the vector may move its elements and leave an
    // earlier pointer dangling. The new style is at size - 1, so its neighbour is at size - 2; the
    // first style of an empty list has none.
    const FormatText* prev = out.size() >= 2 ? &out[out.size() - 2].num_fmt : nullptr;
    return read_style_sharing(r, out.back(), prev);
  });
}

// Writes all six groups in full, defaults included, with the keys that the readers above list. A
// member added to a style needs a line here and an entry and case in its reader.
void write_style_json(JsonWriter& w, const Style& style) {
  w.begin_object();
  w.key("font");
  w.begin_object();
  w.key("name");
  w.string(style.font.name);
  w.key("size");
  // JSON has no form for NaN or infinity, so such a size is saved as 11 and the file stays
  // readable.
  write_finite_f32(w, style.font.size, 11.0f);
  w.key("bold");
  w.boolean(style.font.bold);
  w.key("italic");
  w.boolean(style.font.italic);
  w.key("underline");
  records_write_enum(w, style.font.underline);
  w.key("strike");
  w.boolean(style.font.strike);
  w.key("color");
  write_color_json(w, style.font.color);
  w.key("vert");
  records_write_enum(w, style.font.vert);
  w.end_object();
  w.key("fill");
  w.begin_object();
  w.key("pattern");
  records_write_enum(w, style.fill.pattern);
  w.key("fg");
  write_color_json(w, style.fill.fg);
  w.key("bg");
  write_color_json(w, style.fill.bg);
  w.end_object();
  w.key("borders");
  w.begin_object();
  // Pointers keep the six borders from being copied, and pairing each with its key keeps the two
  // from drifting apart.
  const std::pair<std::string_view, const BorderLine*> sides[] = {
      {"left", &style.borders.left},     {"right", &style.borders.right},         {"top", &style.borders.top},
      {"bottom", &style.borders.bottom}, {"diag_down", &style.borders.diag_down}, {"diag_up", &style.borders.diag_up}};
  for (const auto& [name, line] : sides) {
    w.key(name);
    write_border_line(w, *line);
  }
  w.end_object();
  w.key("align");
  w.begin_object();
  w.key("h");
  records_write_enum(w, style.align.h);
  w.key("v");
  records_write_enum(w, style.align.v);
  w.key("wrap");
  w.boolean(style.align.wrap);
  w.key("shrink");
  w.boolean(style.align.shrink);
  w.key("indent");
  w.u64(style.align.indent);
  w.key("rotation");
  w.i64(style.align.rotation);
  w.end_object();
  w.key("num_fmt");
  // Writes the format's text; sharing between styles is not recorded, and the list reader finds it
  // again by comparing neighbours.
  w.string(style.num_fmt_code());
  w.key("protection");
  w.begin_object();
  w.key("locked");
  w.boolean(style.protection.locked);
  w.key("hidden");
  w.boolean(style.protection.hidden);
  w.end_object();
  w.end_object();
}

// Both members are emptied first: an index kept from before would describe styles that are gone.
// Nothing here fills the index again, so it is empty on return, after success as after failure.
bool read_style_table_json(JsonReader& r, StyleTable& out) {
  static constexpr FieldSpec FIELDS[] = {{"styles"}};
  out.styles.clear();
  out.index.clear();
  return read_record(r, "StyleTable", FIELDS, [&](std::size_t) {
    // The list is built apart and moved in when complete, so a failure inside it leaves the table
    // empty and not partly filled.
    std::vector<Style> styles;
    if (!read_style_list_json(r, styles)) return false;
    out.styles = std::move(styles);
    return true;
  });
}

// A style's place in this array is its place in table.styles, and no number is written beside it,
// so the order must be kept.
void write_style_table_json(JsonWriter& w, const StyleTable& table) {
  w.begin_object();
  w.key("styles");
  w.begin_array();
  for (std::size_t i = 0; i < table.styles.size(); ++i) {
    // Marks the length before the style, so that its size can be measured once it is written.
    const std::size_t before = w.size();
    write_style_json(w, table.styles[i]);
    // Styles take much the same room: after the first, room for all the others at once spares the
    // buffer its doublings (and a large table the copies they make).
    if (i == 0) w.reserve((w.size() - before + 64) * (table.styles.size() - 1) + 64);
  }
  w.end_array();
  w.end_object();
}

// Fills out in place, so colours read before an error stay changed.
bool read_theme_json(JsonReader& r, Theme& out) {
  static constexpr FieldSpec FIELDS[] = {{"name"}, {"colors"}, {"major_font"}, {"minor_font"}};
  return read_record(r, "Theme", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.name);
      case 1: {
        constexpr std::string_view WHAT = "an array of length 12";
        if (!r.begin_array(WHAT)) return false;
        // The count is fixed and there are no default colours to fall back on: an array that ends
        // after 10 fails and reports 10. THEME_COLOR_COUNT must agree with the 12 in the message.
        for (std::size_t k = 0; k < THEME_COLOR_COUNT; ++k) {
          bool more = false;
          if (!r.next_element(more)) return false;
          if (!more) {
            r.close_array();
            return r.fail_length(k, WHAT);
          }
          if (!r.read_u32(out.colors[k])) return false;
        }
        return r.end_array(THEME_COLOR_COUNT);
      }
      case 2: return r.read_string(out.major_font);
      default: return r.read_string(out.minor_font);
    }
  });
}

// Colours go out in array order without names, so their order is part of the form.
void write_theme_json(JsonWriter& w, const Theme& theme) {
  w.begin_object();
  w.key("name");
  w.string(theme.name);
  w.key("colors");
  w.begin_array();
  for (std::uint32_t c : theme.colors) w.u64(c);
  w.end_array();
  w.key("major_font");
  w.string(theme.major_font);
  w.key("minor_font");
  w.string(theme.minor_font);
  w.end_object();
}

// ---- Workbook records ----

namespace {
// Shared by the reader and the writer, which pair it by place with their own pointer arrays. A new
// property needs an entry here, one in both arrays and a higher bound in the writer's loop.
constexpr FieldSpec DOC_PROPS_FIELDS[] = {{"title"},   {"subject"},  {"author"},
                                          {"company"}, {"keywords"}, {"description"}};
}  // namespace

// Since all six are strings, a pointer table stands in for a switch; its order must be that of
// DOC_PROPS_FIELDS.
bool read_doc_props_json(JsonReader& r, DocProps& out) {
  std::string* fields[] = {&out.title, &out.subject, &out.author, &out.company, &out.keywords, &out.description};
  return read_record(r, "DocProps", DOC_PROPS_FIELDS, [&](std::size_t i) { return r.read_string(*fields[i]); });
}

void write_doc_props_json(JsonWriter& w, const DocProps& props) {
  const std::string* fields[] = {&props.title,   &props.subject,  &props.author,
                                 &props.company, &props.keywords, &props.description};
  w.begin_object();
  // Takes the keys from the reader's table, so the two sides cannot come to spell them
  // differently.
  for (std::size_t i = 0; i < 6; ++i) {
    w.key(DOC_PROPS_FIELDS[i].name);
    w.string(*fields[i]);
  }
  w.end_object();
}

// Takes the values as they stand: max_iterations may be 0 and max_change negative as far as this
// function is concerned.
bool read_calc_settings_json(JsonReader& r, CalcSettings& out) {
  static constexpr FieldSpec FIELDS[] = {
      {"mode"}, {"iterative"}, {"max_iterations"}, {"max_change"}, {"precision_as_displayed"}};
  return read_record(r, "CalcSettings", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_enum(r, variant_names<CalcMode>(), out.mode);
      case 1: return r.read_bool(out.iterative);
      case 2: return r.read_u32(out.max_iterations);
      case 3: return r.read_f64(out.max_change);
      default: return r.read_bool(out.precision_as_displayed);
    }
  });
}

void write_calc_settings_json(JsonWriter& w, const CalcSettings& calc) {
  w.begin_object();
  w.key("mode");
  records_write_enum(w, calc.mode);
  w.key("iterative");
  w.boolean(calc.iterative);
  w.key("max_iterations");
  w.u64(calc.max_iterations);
  w.key("max_change");
  // An infinite or NaN limit has no form in JSON; a fresh CalcSettings supplies the default, so
  // the number is not repeated here.
  w.f64(std::isfinite(calc.max_change) ? calc.max_change : CalcSettings{}.max_change);
  w.key("precision_as_displayed");
  w.boolean(calc.precision_as_displayed);
  w.end_object();
}

bool read_defined_name_json(JsonReader& r, DefinedName& out) {
  static constexpr FieldSpec FIELDS[] = {
      {"name"}, {"scope", FieldKind::Optional}, {"formula"}, {"comment"}, {"hidden"}};
  return read_record(r, "DefinedName", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.name);
      case 1:
        return records_read_optional(r, out.scope, [&](std::size_t& v) {
          // read_usize fills a 64-bit number, while the scope is a std::size_t, so the value
          // passes through a local and a cast.
          std::uint64_t n = 0;
          if (!r.read_usize(n)) return false;
          v = static_cast<std::size_t>(n);
          return true;
        });
      case 2: return r.read_string(out.formula);
      case 3: return r.read_string(out.comment);
      default: return r.read_bool(out.hidden);
    }
  });
}

void write_defined_name_json(JsonWriter& w, const DefinedName& name) {
  w.begin_object();
  w.key("name");
  w.string(name.name);
  w.key("scope");
  // Tests for presence, since 0 is a scope of its own and differs from none, which is written as
  // null.
  if (name.scope) {
    w.u64(*name.scope);
  } else {
    w.null();
  }
  w.key("formula");
  w.string(name.formula);
  w.key("comment");
  w.string(name.comment);
  w.key("hidden");
  w.boolean(name.hidden);
  w.end_object();
}

// Two forms are accepted: {"Legacy": n} with a 16-bit number, and {"Iterated": {...}} with
// algorithm, hash, salt and spin count. Hash and salt are kept as text, neither decoded nor
// checked here.
bool read_password_hash_json(JsonReader& r, PasswordHash& out) {
  static constexpr std::string_view NAMES[] = {"Legacy", "Iterated"};
  static constexpr std::string_view KINDS[] = {"newtype variant", "struct variant"};
  static constexpr FieldSpec FIELDS[] = {{"algorithm"}, {"hash"}, {"salt"}, {"spin_count"}};
  PasswordHash::Legacy legacy;
  PasswordHash::Iterated iterated;
  std::size_t kind = 0;
  const int c = r.peek();
  // On this result the function stops without adding an error text of its own.
  if (c == -2) return false;
  // Text that starts with neither an object nor a string cannot name a variant and is refused at
  // its first byte.
  if (c != '{' && c != '"') return r.fail_at_byte(r.position(), "expected value");
  if (!read_content_enum(r, NAMES, KINDS, kind, [&](std::size_t i) {
        if (i == 0) return r.read_u16(legacy.value);
        return read_record(
            r, "PasswordHash::Iterated", FIELDS,
            [&](std::size_t k) {
              switch (k) {
                case 0: return r.read_string(iterated.algorithm);
                case 1: return r.read_string(iterated.hash);
                case 2: return r.read_string(iterated.salt);
                default: return r.read_u32(iterated.spin_count);
              }
            },
            "struct variant");
      })) {
    return false;
  }
  // Both candidates were declared beforehand and one was filled; kind says which. As out.v is set
  // only here, a failed read leaves the caller's verifier unchanged.
  if (kind == 0) {
    out.v = legacy;
  } else {
    out.v = std::move(iterated);
  }
  return true;
}

// Null means no password. A malformed verifier is an error and is not taken as none, so a damaged
// entry does not quietly turn into an unprotected one.
bool read_optional_password_hash_json(JsonReader& r, std::optional<PasswordHash>& out) {
  if (r.take_null()) {
    out.reset();
    return true;
  }
  if (r.failed()) return false;
  // Starts from an explicit Legacy value, where records_read_optional would value-initialise; the
  // read below replaces it.
  PasswordHash h{PasswordHash::Legacy{}};
  if (!read_password_hash_json(r, h)) return false;
  out = std::move(h);
  return true;
}

// Writes one key naming the variant, which read_password_hash_json uses to choose. The else branch
// dereferences iterated(), so a hash that is not Legacy must be Iterated.
void write_password_hash_json(JsonWriter& w, const PasswordHash& hash) {
  w.begin_object();
  if (const auto* legacy = hash.legacy()) {
    w.key("Legacy");
    w.u64(legacy->value);
  } else {
    const auto& it = *hash.iterated();
    w.key("Iterated");
    w.begin_object();
    w.key("algorithm");
    w.string(it.algorithm);
    w.key("hash");
    w.string(it.hash);
    w.key("salt");
    w.string(it.salt);
    w.key("spin_count");
    w.u64(it.spin_count);
    w.end_object();
  }
  w.end_object();
}

// ---- Sheet protection and edit ranges ----

namespace {
// Places 0 and 1 are the two password entries and 2 to 12 the eleven flags. The flags must stay
// together at the end, because protection_flag and the writer's loop count from 2.
constexpr FieldSpec PROTECTION_FIELDS[] = {
    {"password", FieldKind::Default}, {"password_hash", FieldKind::Default},
    {"select_locked"}, {"select_unlocked"}, {"format_cells"}, {"format_columns"}, {"format_rows"},
    {"insert_columns"}, {"insert_rows"}, {"delete_columns"}, {"delete_rows"}, {"sort"}, {"autofilter"}};

// Maps a place in PROTECTION_FIELDS to its flag, so i must lie from 2 to 12: 2 gives select_locked
// and 12 gives autofilter. There is no bounds check, and both callers deal with 0 and 1 before
// calling.
bool* protection_flag(SheetProtection& p, std::size_t i) {
  bool* flags[] = {&p.select_locked,  &p.select_unlocked, &p.format_cells,   &p.format_columns,
                   &p.format_rows,    &p.insert_columns,  &p.insert_rows,    &p.delete_columns,
                   &p.delete_rows,    &p.sort,            &p.autofilter};
  return flags[i - 2];
}
}  // namespace

bool read_sheet_protection_json(JsonReader& r, SheetProtection& out) {
  // The two password keys may be absent from the text, so whatever out held has to go first;
  // otherwise an old password would survive the read.
  out = SheetProtection{};
  return read_record(r, "SheetProtection", PROTECTION_FIELDS, [&](std::size_t i) {
    if (i == 0) return read_optional_password_hash_json(r, out.password);
    if (i == 1) {
      return records_read_optional(r, out.password_hash, [&](std::uint64_t& v) { return r.read_u64(v); });
    }
    return r.read_bool(*protection_flag(out, i));
  });
}

void write_sheet_protection_json(JsonWriter& w, const SheetProtection& protection) {
  SheetProtection& p = const_cast<SheetProtection&>(protection);  // read only through the flag table
  w.begin_object();
  // With no password the key is left out instead of written as null; the reader marks it Default,
  // so its absence is no error. The same holds for password_hash below.
  if (protection.password) {
    w.key("password");
    write_password_hash_json(w, *protection.password);
  }
  if (protection.password_hash) {
    w.key("password_hash");
    w.u64(*protection.password_hash);
  }
  // Starts at 2 to pass over the password entries and writes all the flags, false ones too, since
  // the reader gives them no default.
  for (std::size_t i = 2; i < std::size(PROTECTION_FIELDS); ++i) {
    w.key(PROTECTION_FIELDS[i].name);
    w.boolean(*protection_flag(p, i));
  }
  w.end_object();
}

bool read_edit_range_json(JsonReader& r, EditRange& out) {
  static constexpr FieldSpec FIELDS[] = {
      {"title"}, {"ranges"}, {"password", FieldKind::Optional}, {"security_descriptor", FieldKind::Default}};
  return read_record(r, "EditRange", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.title);
      // Ranges are added to those already in out, so the caller passes a fresh EditRange.
      case 1: return read_range_ref_list_json(r, out.ranges);
      case 2: return read_optional_password_hash_json(r, out.password);
      default:
        return records_read_optional(r, out.security_descriptor, [&](std::string& s) { return r.read_string(s); });
    }
  });
}

void write_edit_range_json(JsonWriter& w, const EditRange& range) {
  w.begin_object();
  w.key("title");
  w.string(range.title);
  w.key("ranges");
  write_range_ref_list_json(w, range.ranges);
  w.key("password");
  // Unlike the sheet's own password, this key is always written, with null for none, while
  // security_descriptor is left out when there is none.
  if (range.password) {
    write_password_hash_json(w, *range.password);
  } else {
    w.null();
  }
  if (range.security_descriptor) {
    w.key("security_descriptor");
    w.string(*range.security_descriptor);
  }
  w.end_object();
}

// ---- Comments and links ----

bool read_comment_json(JsonReader& r, Comment& out) {
  // Six keys have no default; dates, at 6, has one, so a comment whose text lacks it still loads
  // and keeps the dates out came with.
  static constexpr FieldSpec FIELDS[] = {{"author"},   {"text"},    {"replies"},
                                         {"threaded"}, {"resolved"}, {"visible"}, {"dates", FieldKind::Default}};
  return read_record(r, "Comment", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.author);
      case 1: return r.read_string(out.text);
      case 2:
        // A reply is a two-element array, [author, text], read into a new last element. The
        // reference stays valid because nothing is added to the vector until the pair is complete.
        return read_list(r, [&] {
          out.replies.emplace_back();
          auto& reply = out.replies.back();
          return read_pair(r, [&] { return r.read_string(reply.first); },
                           [&] { return r.read_string(reply.second); });
        });
      case 3: return r.read_bool(out.threaded);
      case 4: return r.read_bool(out.resolved);
      case 5: return r.read_bool(out.visible);
      default: return records_read_string_list(r, out.dates);
    }
  });
}

void write_comment_json(JsonWriter& w, const Comment& comment) {
  w.begin_object();
  w.key("author");
  w.string(comment.author);
  w.key("text");
  w.string(comment.text);
  w.key("replies");
  w.begin_array();
  // Replies are written as bare pairs without keys, so author must come before text, as the reader
  // expects.
  for (const auto& [author, text] : comment.replies) {
    w.begin_array();
    w.string(author);
    w.string(text);
    w.end_array();
  }
  w.end_array();
  w.key("threaded");
  w.boolean(comment.threaded);
  w.key("resolved");
  w.boolean(comment.resolved);
  w.key("visible");
  w.boolean(comment.visible);
  // An empty list is left out altogether, which reads back as the same empty list.
  if (!comment.dates.empty()) {
    w.key("dates");
    w.begin_array();
    for (const auto& d : comment.dates) w.string(d);
    w.end_array();
  }
  w.end_object();
}

bool read_hyperlink_json(JsonReader& r, Hyperlink& out) {
  // An absent "external" leaves out.external as the caller passed it, so a fresh Hyperlink
  // supplies the default.
  static constexpr FieldSpec FIELDS[] = {
      {"target"}, {"tooltip", FieldKind::Optional}, {"external", FieldKind::Default}};
  return read_record(r, "Hyperlink", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.target);
      case 1: return records_read_optional(r, out.tooltip, [&](std::string& s) { return r.read_string(s); });
      default: return r.read_bool(out.external);
    }
  });
}

void write_hyperlink_json(JsonWriter& w, const Hyperlink& link) {
  w.begin_object();
  w.key("target");
  w.string(link.target);
  w.key("tooltip");
  // An empty tooltip is written as an empty string and a missing one as null, so the two stay
  // apart when read back.
  if (link.tooltip) {
    w.string(*link.tooltip);
  } else {
    w.null();
  }
  w.key("external");
  w.boolean(link.external);
  w.end_object();
}

// ---- Page setup ----

bool read_page_break_list_json(JsonReader& r, std::vector<std::uint32_t>& out) {
  // Builds a new list and replaces out with it, so earlier breaks do not remain, and a failed read
  // leaves the old ones. The numbers are neither sorted nor checked for duplicates.
  std::vector<std::uint32_t> list;
  if (!read_list(r, [&] {
        list.emplace_back();
        return r.read_u32(list.back());
      })) {
    return false;
  }
  out = std::move(list);
  return true;
}

bool read_print_settings_json(JsonReader& r, PrintSettings& out) {
  using K = FieldKind;
  // Twenty-four keys, places 0 to 23, matched by number in the switch below. The last eight, from
  // different_first on, are Default, so text without them loads.
  static constexpr FieldSpec FIELDS[] = {
      {"orientation"},   {"paper"},          {"margins"},          {"print_area", K::Optional},
      {"title_rows", K::Optional}, {"title_cols", K::Optional}, {"scale"}, {"fit_to", K::Optional},
      {"gridlines"},     {"headings"},       {"center_h"},         {"center_v"},
      {"header"},        {"footer"},         {"row_breaks"},       {"col_breaks"},
      {"different_first", K::Default},   {"different_odd_even", K::Default}, {"first_header", K::Default},
      {"first_footer", K::Default},      {"even_header", K::Default},        {"even_footer", K::Default},
      {"hf_scale_with_doc", K::Default}, {"hf_align_with_margins", K::Default}};
  // Clears what out held, so that keys missing from the text cannot leave an earlier sheet's
  // values behind.
  out = default_print_settings();
  // Spells out the value that each of the eight Default keys has when absent. Text without them
  // therefore reads the same even if the defaults for a new sheet are changed.
  out.different_first = false;
  out.different_odd_even = false;
  out.first_header.clear();
  out.first_footer.clear();
  out.even_header.clear();
  out.even_footer.clear();
  out.hf_scale_with_doc = true;
  out.hf_align_with_margins = true;
  return read_record(r, "PrintSettings", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_enum(r, variant_names<Orientation>(), out.orientation);
      case 1: return r.read_string(out.paper);
      case 2: {
        constexpr std::string_view WHAT = "an array of length 6";
        if (!r.begin_array(WHAT)) return false;
        // The form is a bare array in the order of the Margin enum, so all six must be there; one
        // that ends after 4 fails and reports 4.
        for (std::size_t k = 0; k < out.margins.size(); ++k) {
          bool more = false;
          if (!r.next_element(more)) return false;
          if (!more) {
            r.close_array();
            return r.fail_length(k, WHAT);
          }
          if (!r.read_f32(out.margins[k])) return false;
        }
        return r.end_array(out.margins.size());
      }
      case 3: return read_optional_range_ref_json(r, out.print_area);
      // The generic lambda parameter is the 32-bit pair held by title_rows; null means that no
      // rows are repeated.
      case 4: return records_read_optional(r, out.title_rows, [&](auto& p) { return read_u32_pair(r, p); });
      case 5: return records_read_optional(r, out.title_cols, [&](auto& p) { return read_u32_pair(r, p); });
      case 6: return r.read_u16(out.scale);
      case 7:
        // Page counts are 16-bit, so read_u32_pair does not fit here. A 0 is kept as it is, since
        // it means automatic and differs from null, which means no fitting at all.
        return records_read_optional(r, out.fit_to, [&](std::pair<std::uint16_t, std::uint16_t>& p) {
          return read_pair(r, [&] { return r.read_u16(p.first); }, [&] { return r.read_u16(p.second); });
        });
      case 8: return r.read_bool(out.gridlines);
      case 9: return r.read_bool(out.headings);
      case 10: return r.read_bool(out.center_h);
      case 11: return r.read_bool(out.center_v);
      case 12: return r.read_string(out.header);
      case 13: return r.read_string(out.footer);
      case 14: return read_page_break_list_json(r, out.row_breaks);
      case 15: return read_page_break_list_json(r, out.col_breaks);
      case 16: return r.read_bool(out.different_first);
      case 17: return r.read_bool(out.different_odd_even);
      case 18: return r.read_string(out.first_header);
      case 19: return r.read_string(out.first_footer);
      case 20: return r.read_string(out.even_header);
      case 21: return r.read_string(out.even_footer);
      case 22: return r.read_bool(out.hf_scale_with_doc);
      default: return r.read_bool(out.hf_align_with_margins);
    }
  });
}

// Writes all 24 members, those with a default included, in the order of the reader's table.
void write_print_settings_json(JsonWriter& w, const PrintSettings& p) {
  const PrintSettings defaults = default_print_settings();
  // Takes any optional pair: 32-bit rows and columns and 16-bit page counts all widen to u64
  // without loss. None becomes null.
  auto pair = [&](const auto& v) {
    if (!v) {
      w.null();
      return;
    }
    w.begin_array();
    w.u64(v->first);
    w.u64(v->second);
    w.end_array();
  };
  auto list = [&](const std::vector<std::uint32_t>& v) {
    w.begin_array();
    for (auto n : v) w.u64(n);
    w.end_array();
  };
  w.begin_object();
  w.key("orientation");
  records_write_enum(w, p.orientation);
  w.key("paper");
  w.string(p.paper);
  w.key("margins");
  w.begin_array();
  // The fallback is chosen by place: a top margin, at 2, that is not finite is saved as 0.75, and
  // a header margin, at 4, as 0.3. The array thus keeps its six numbers, which the reader insists
  // on.
  for (std::size_t k = 0; k < p.margins.size(); ++k) write_finite_f32(w, p.margins[k], defaults.margins[k]);
  w.end_array();
  w.key("print_area");
  if (p.print_area) {
    write_range_ref_json(w, *p.print_area);
  } else {
    w.null();
  }
  w.key("title_rows");
  pair(p.title_rows);
  w.key("title_cols");
  pair(p.title_cols);
  w.key("scale");
  w.u64(p.scale);
  w.key("fit_to");
  pair(p.fit_to);
  w.key("gridlines");
  w.boolean(p.gridlines);
  w.key("headings");
  w.boolean(p.headings);
  w.key("center_h");
  w.boolean(p.center_h);
  w.key("center_v");
  w.boolean(p.center_v);
  w.key("header");
  w.string(p.header);
  w.key("footer");
  w.string(p.footer);
  w.key("row_breaks");
  list(p.row_breaks);
  w.key("col_breaks");
  list(p.col_breaks);
  w.key("different_first");
  w.boolean(p.different_first);
  w.key("different_odd_even");
  w.boolean(p.different_odd_even);
  w.key("first_header");
  w.string(p.first_header);
  w.key("first_footer");
  w.string(p.first_footer);
  w.key("even_header");
  w.string(p.even_header);
  w.key("even_footer");
  w.string(p.even_footer);
  w.key("hf_scale_with_doc");
  w.boolean(p.hf_scale_with_doc);
  w.key("hf_align_with_margins");
  w.boolean(p.hf_align_with_margins);
  w.end_object();
}

}  // namespace quorvel::model
