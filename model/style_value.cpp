/*
 * Turns a style and its parts into JSON values and back, and lays partial JSON changes over an
 * existing style. The two directions mirror each other: a record's writer fills an object whose
 * keys are the names in the matching reader's FIELDS, and composite records call the functions of
 * their parts. Readers return nothing on success and a message on the first error. Numbers are
 * brought into range only once a whole style has been read, so a font or colour read alone keeps
 * its raw values. Patching joins both halves: write the current style, merge the partial into it,
 * read the result, and replace the style only if that worked.
 */
#include "model/style_value.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/json_value_reader.hpp"

namespace quorvel::model {

namespace {

// Shared by the enum writers below: the JSON carries the variant's name and not its number, and
// read_unit_enum_value turns that name back into the enumerator.
template <class E>
JsonValue name_value(E value) {
  return JsonValue(std::string(name_of(value)));
}

}  // namespace

JsonValue int_to_value(std::int64_t n) {
  // nlohmann's own parser also stores whole numbers of 0 or more as unsigned, so a 7 built here
  // has the same stored type as a 7 parsed from text. Left signed, it would answer
  // is_number_unsigned() with false.
  if (n >= 0) return JsonValue(static_cast<std::uint64_t>(n));
  return JsonValue(n);
}

JsonValue color_to_value(const Color& color) {
  // Only the members that belong to the colour's kind are written, so a tint left over on an Rgb
  // colour does not survive a round trip.
  switch (color.kind) {
    case ColorKind::Rgb: {
      JsonValue out = JsonValue::object();
      out["Rgb"] = int_to_value(color.rgb);
      return out;
    }
    case ColorKind::Theme: {
      JsonValue pair = JsonValue::array();
      // The order is fixed, slot first and tint second, because read_color_value tells them apart
      // by position: slot 4 with tint -250 becomes {"Theme": [4, -250]}.
      pair.push_back(int_to_value(color.theme));
      pair.push_back(int_to_value(color.tint));
      JsonValue out = JsonValue::object();
      out["Theme"] = std::move(pair);
      return out;
    }
    // Leaves the switch for the return below it, which also gives a result for a kind that matches
    // no case.
    case ColorKind::Auto: break;
  }
  return JsonValue("Auto");
}

JsonValue halign_to_value(HAlign value) { return name_value(value); }
JsonValue valign_to_value(VAlign value) { return name_value(value); }
JsonValue underline_to_value(Underline value) { return name_value(value); }
JsonValue vert_align_to_value(VertAlign value) { return name_value(value); }
JsonValue border_style_to_value(BorderStyle value) { return name_value(value); }
JsonValue pattern_type_to_value(PatternType value) { return name_value(value); }

JsonValue font_to_value(const Font& font) {
  JsonValue out = JsonValue::object();
  out["name"] = font.name;
  const double size = static_cast<double>(font.size);
  // A size that is not finite is written as the default size: no reader takes null.
  out["size"] = std::isfinite(size) ? JsonValue(size) : JsonValue(11.0);
  out["bold"] = font.bold;
  out["italic"] = font.italic;
  out["underline"] = underline_to_value(font.underline);
  out["strike"] = font.strike;
  out["color"] = color_to_value(font.color);
  out["vert"] = vert_align_to_value(font.vert);
  return out;
}

JsonValue fill_to_value(const Fill& fill) {
  JsonValue out = JsonValue::object();
  out["pattern"] = pattern_type_to_value(fill.pattern);
  out["fg"] = color_to_value(fill.fg);
  out["bg"] = color_to_value(fill.bg);
  return out;
}

JsonValue border_line_to_value(const BorderLine& line) {
  JsonValue out = JsonValue::object();
  out["style"] = border_style_to_value(line.style);
  out["color"] = color_to_value(line.color);
  return out;
}

JsonValue borders_to_value(const Borders& borders) {
  JsonValue out = JsonValue::object();
  out["left"] = border_line_to_value(borders.left);
  out["right"] = border_line_to_value(borders.right);
  out["top"] = border_line_to_value(borders.top);
  out["bottom"] = border_line_to_value(borders.bottom);
  out["diag_down"] = border_line_to_value(borders.diag_down);
  out["diag_up"] = border_line_to_value(borders.diag_up);
  return out;
}

JsonValue alignment_to_value(const Alignment& align) {
  JsonValue out = JsonValue::object();
  out["h"] = halign_to_value(align.h);
  out["v"] = valign_to_value(align.v);
  out["wrap"] = align.wrap;
  out["shrink"] = align.shrink;
  out["indent"] = int_to_value(align.indent);
  out["rotation"] = int_to_value(align.rotation);
  return out;
}

JsonValue protection_to_value(const Protection& protection) {
  JsonValue out = JsonValue::object();
  out["locked"] = protection.locked;
  out["hidden"] = protection.hidden;
  return out;
}

JsonValue style_to_value(const Style& style) {
  // Every field of every part is written, defaults included, because the reader requires them all.
  // This is what lets patch_style_json accept a partial with a single key.
  JsonValue out = JsonValue::object();
  out["font"] = font_to_value(style.font);
  out["fill"] = fill_to_value(style.fill);
  out["borders"] = borders_to_value(style.borders);
  out["align"] = alignment_to_value(style.align);
  // The number format goes through accessors in both directions: its code text is taken here and
  // handed to set_num_fmt when the style is read.
  out["num_fmt"] = style.num_fmt_code();
  out["protection"] = protection_to_value(style.protection);
  return out;
}

// ---- Reading styles from values ----

namespace {

// Reads an enumeration whose variants carry no data, either as a bare name or as a one-member
// object holding null. The index found in variant_names is cast straight to the enumerator, so the
// names must stand in enumerator order, counted from 0 without gaps.
template <class E>
ValueError read_unit_enum_value(const JsonValue& value, E& out) {
  std::size_t i = 0;
  const JsonValue* content = nullptr;
  if (auto e = read_enum_value(value, variant_names<E>(), i, &content)) return e;
  // A variant without data may not bring any: a valid name used as a key with the value 5 is
  // refused here.
  if (!content->is_null()) return invalid_type_message(*content, "unit");
  out = static_cast<E>(i);
  return std::nullopt;
}

// Reads into 64 bits with the range check first and narrows afterwards. The caller's `lo` and `hi`
// must fit in I, or the cast would change the number; `type` is the type name handed on for the
// error message.
template <class I>
ValueError read_int_value(const JsonValue& value, I& out, std::int64_t lo, std::uint64_t hi, std::string_view type) {
  std::int64_t n = 0;
  if (auto e = read_integer_value(value, lo, hi, type, n)) return e;
  out = static_cast<I>(n);
  return std::nullopt;
}

// Only a theme colour uses its tint, so the other kinds are left alone. The clamp works in int,
// and its result of at most 1000 either way fits the 16-bit field again.
void normalise_color(Color& c) {
  if (c.kind == ColorKind::Theme) c.tint = static_cast<std::int16_t>(std::clamp<int>(c.tint, -1000, 1000));
}

}  // namespace

// `i` is the variant's position in the names of ColorKind: 0 is Auto, 1 is Rgb and the remaining
// one is Theme. `out` is assigned only after all checks of the chosen variant have passed, so a
// failed read leaves it as it was.
ValueError read_color_value(const JsonValue& value, Color& out) {
  std::size_t i = 0;
  const JsonValue* content = nullptr;
  if (auto e = read_enum_value(value, variant_names<ColorKind>(), i, &content)) return e;
  if (i == 0) {
    if (!content->is_null()) return invalid_type_message(*content, "unit");
    out = Color::automatic();
    return std::nullopt;
  }
  // A bare "Rgb" or "Theme" names a variant that needs data. It is caught before `content` is
  // looked at, so the message speaks of the missing payload and not of a wrong number or array.
  if (value.is_string()) {
    return std::string(i == 1 ? "invalid type: unit variant, expected newtype variant"
                              : "invalid type: unit variant, expected tuple variant");
  }
  if (i == 1) {
    std::uint32_t rgb = 0;
    if (auto e = read_int_value(*content, rgb, 0, UINT32_MAX, "u32")) return e;
    out = Color::from_rgb(rgb);
    return std::nullopt;
  }
  if (!content->is_array()) return invalid_type_message(*content, "tuple variant");
  const std::size_t n = content->size();
  std::uint8_t slot = 0;
  std::int16_t tint = 0;
  // The elements are read before the length is judged, so a bad element is reported ahead of a
  // wrong count: [300] fails because 300 is no u8, while [3] reads its slot and then fails with
  // "invalid length 1".
  if (n > 0) {
    if (auto e = read_int_value((*content)[0], slot, 0, UINT8_MAX, "u8")) return e;
  }
  if (n > 1) {
    if (auto e = read_int_value((*content)[1], tint, INT16_MIN, INT16_MAX, "i16")) return e;
  }
  if (n < 2) return "invalid length " + std::to_string(n) + ", expected tuple variant Color::Theme with 2 elements";
  if (n > 2) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
  out = Color::from_theme(slot, tint);
  return std::nullopt;
}

ValueError read_halign_value(const JsonValue& value, HAlign& out) { return read_unit_enum_value(value, out); }
ValueError read_valign_value(const JsonValue& value, VAlign& out) { return read_unit_enum_value(value, out); }
ValueError read_underline_value(const JsonValue& value, Underline& out) { return read_unit_enum_value(value, out); }
ValueError read_vert_align_value(const JsonValue& value, VertAlign& out) { return read_unit_enum_value(value, out); }
ValueError read_border_style_value(const JsonValue& value, BorderStyle& out) {
  return read_unit_enum_value(value, out);
}
ValueError read_pattern_type_value(const JsonValue& value, PatternType& out) {
  return read_unit_enum_value(value, out);
}

ValueError read_font_value(const JsonValue& value, Font& out) {
  // The callback receives a field's position in this list, so the entries and the cases below must
  // be changed together. The last field, "vert", is served by the default case.
  static constexpr FieldSpec FIELDS[] = {{"name"},      {"size"},   {"bold"},  {"italic"},
                                         {"underline"}, {"strike"}, {"color"}, {"vert"}};
  return read_record_value(value, "Font", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    switch (i) {
      case 0: return read_string_value(f, out.name);
      case 1: return read_f32_value(f, out.size);
      case 2: return read_bool_value(f, out.bold);
      case 3: return read_bool_value(f, out.italic);
      case 4: return read_underline_value(f, out.underline);
      case 5: return read_bool_value(f, out.strike);
      case 6: return read_color_value(f, out.color);
      default: return read_vert_align_value(f, out.vert);
    }
  });
}

ValueError read_fill_value(const JsonValue& value, Fill& out) {
  static constexpr FieldSpec FIELDS[] = {{"pattern"}, {"fg"}, {"bg"}};
  return read_record_value(value, "Fill", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    switch (i) {
      case 0: return read_pattern_type_value(f, out.pattern);
      case 1: return read_color_value(f, out.fg);
      default: return read_color_value(f, out.bg);
    }
  });
}

ValueError read_border_line_value(const JsonValue& value, BorderLine& out) {
  static constexpr FieldSpec FIELDS[] = {{"style"}, {"color"}};
  return read_record_value(value, "BorderLine", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    return i == 0 ? read_border_style_value(f, out.style) : read_color_value(f, out.color);
  });
}

ValueError read_borders_value(const JsonValue& value, Borders& out) {
  static constexpr FieldSpec FIELDS[] = {{"left"}, {"right"}, {"top"}, {"bottom"}, {"diag_down"}, {"diag_up"}};
  // Must stand in the same order as FIELDS, since one index selects both the key and the line it
  // fills.
  BorderLine* sides[] = {&out.left, &out.right, &out.top, &out.bottom, &out.diag_down, &out.diag_up};
  return read_record_value(value, "Borders", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    return read_border_line_value(f, *sides[i]);
  });
}

ValueError read_alignment_value(const JsonValue& value, Alignment& out) {
  static constexpr FieldSpec FIELDS[] = {{"h"}, {"v"}, {"wrap"}, {"shrink"}, {"indent"}, {"rotation"}};
  return read_record_value(value, "Alignment", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    switch (i) {
      case 0: return read_halign_value(f, out.h);
      case 1: return read_valign_value(f, out.v);
      case 2: return read_bool_value(f, out.wrap);
      case 3: return read_bool_value(f, out.shrink);
      // The limits here are those of the storage types, and the narrower ones follow in
      // normalise_style: an indent of 255 is accepted and later becomes 250, while 256 is an
      // error.
      case 4: return read_int_value(f, out.indent, 0, UINT8_MAX, "u8");
      default: return read_int_value(f, out.rotation, INT16_MIN, INT16_MAX, "i16");
    }
  });
}

ValueError read_protection_value(const JsonValue& value, Protection& out) {
  static constexpr FieldSpec FIELDS[] = {{"locked"}, {"hidden"}};
  return read_record_value(value, "Protection", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    return read_bool_value(f, i == 0 ? out.locked : out.hidden);
  });
}

ValueError read_style_value(const JsonValue& value, Style& out) {
  static constexpr FieldSpec FIELDS[] = {{"font"}, {"fill"}, {"borders"}, {"align"}, {"num_fmt"}, {"protection"}};
  ValueError e = read_record_value(value, "Style", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    switch (i) {
      case 0: return read_font_value(f, out.font);
      case 1: return read_fill_value(f, out.fill);
      case 2: return read_borders_value(f, out.borders);
      case 3: return read_alignment_value(f, out.align);
      case 4:
        // Has to come before get_ref, which throws on a value of another type; the check turns
        // that case into an ordinary error message.
        if (!f.is_string()) return invalid_type_message(f, "a string");
        out.set_num_fmt(f.get_ref<const std::string&>());
        return std::nullopt;
      default: return read_protection_value(f, out.protection);
    }
  });
  // Skipped after an error, when `out` may hold a mix of new and earlier fields.
  if (!e) normalise_style(out);
  return e;
}

void normalise_style(Style& style) {
  float& size = style.font.size;
  // Finiteness is tested first because clamp would hand NaN back unchanged and turn infinity into
  // 409. So 0.5 becomes 1, 500 becomes 409, and NaN or infinity becomes 11.
  size = std::isfinite(size) ? std::clamp(size, 1.0f, 409.0f) : 11.0f;
  std::int16_t& rotation = style.align.rotation;
  // 255 is a marker and not an angle, so it must bypass the clamp. Its neighbour 254 is treated as
  // an angle and becomes 90.
  if (rotation != 255) rotation = static_cast<std::int16_t>(std::clamp<int>(rotation, -90, 90));
  style.align.indent = std::min<std::uint8_t>(style.align.indent, 250);
  normalise_color(style.font.color);
  normalise_color(style.fill.fg);
  normalise_color(style.fill.bg);
  for (BorderLine* line : {&style.borders.left, &style.borders.right, &style.borders.top, &style.borders.bottom,
                           &style.borders.diag_down, &style.borders.diag_up}) {
    normalise_color(line->color);
  }
}

// Merges in place and recurses once per level of objects present on both sides, so a caller has to
// bound the patch's depth, as patch_style_json does. Keys the patch does not name keep their
// value; arrays are replaced whole and not joined by element.
void merge_json_value(JsonValue& target, const JsonValue& patch) {
  if (!patch.is_object() || !target.is_object()) {
    target = patch;
    return;
  }
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    const std::string& key = it.key();
    // A colour object has one member naming its kind. Merging {"Theme": [1, 0]} into {"Rgb": 255}
    // key by key would leave both members, which no longer reads as one colour.
    if (key == "color" || key == "fg" || key == "bg") {
      target[key] = it.value();
    } else {
      merge_json_value(target[key], it.value());  // a new entry starts as null
    }
  }
}

namespace {

// Whether the value nests more than `limit` arrays and objects, found without recursion (copying a
// value recurses, so a deeper partial is refused before it is laid over anything).
bool nests_deeper_than(const JsonValue& value, std::size_t limit) {
  std::vector<std::pair<const JsonValue*, std::size_t>> stack{{&value, 0}};
  while (!stack.empty()) {
    // Copied out of the stack, because the pop and the later additions would leave a reference
    // dangling.
    const auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    // `depth` counts the containers around this value, and the value itself adds one. With a limit
    // of 1, [5] passes and [[5]] does not; an empty array or object counts like a filled one.
    if (depth + 1 > limit) return true;
    for (const JsonValue& child : *v) stack.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace

bool patch_style_json(Style& style, const JsonValue& partial) {
  // Comes before the merge, since both copying the partial and merging it recurse.
  if (nests_deeper_than(partial, MAX_PARTIAL_STYLE_DEPTH)) return false;
  JsonValue merged = style_to_value(style);
  merge_json_value(merged, partial);
  // Reading goes into a fresh style because a failed read can leave its target half-written. The
  // success path returns a normalised style, so numbers the partial never mentioned may also move
  // into range.
  Style result;
  if (read_style_value(merged, result)) return false;
  style = std::move(result);
  return true;
}

}  // namespace quorvel::model
