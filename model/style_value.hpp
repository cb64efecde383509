#pragma once
// Styles and colours as in-memory JSON values, the shape command results carry them in: every record
// an object holding all its fields, enumerations as their variant names, a colour as "Auto",
// {"Rgb": n} or {"Theme": [index, tint]}. Objects keep their keys in ascending byte order.

#include <cstdint>
#include <optional>
#include <string>

#include "model/color.hpp"
#include "model/json_value.hpp"
#include "model/style.hpp"

namespace quorvel::model {

// None on success, else the message (as in json_value_reader.hpp).
using ValueError = std::optional<std::string>;

// An integer as a JSON number: unsigned when it is 0 or more, signed below.
JsonValue int_to_value(std::int64_t n);

JsonValue color_to_value(const Color& color);

JsonValue halign_to_value(HAlign value);
JsonValue valign_to_value(VAlign value);
JsonValue underline_to_value(Underline value);
JsonValue vert_align_to_value(VertAlign value);
JsonValue border_style_to_value(BorderStyle value);
JsonValue pattern_type_to_value(PatternType value);

JsonValue font_to_value(const Font& font);
JsonValue fill_to_value(const Fill& fill);
JsonValue border_line_to_value(const BorderLine& line);
JsonValue borders_to_value(const Borders& borders);
JsonValue alignment_to_value(const Alignment& align);
JsonValue protection_to_value(const Protection& protection);

// {"align", "borders", "fill", "font", "num_fmt", "protection"}. The font size is the double equal to
// its single-precision value (10.1 comes out as 10.100000381469727), null when it is not finite.
// Never fails.
JsonValue style_to_value(const Style& style);

// ---- Reading styles from values ----
//
// The text form's shapes: records as objects (keys met in ascending byte order) or arrays, enums as a
// name or a one-member object, colours as "Auto", {"Rgb": n} or {"Theme": [index, tint]}. Each gives
// the first error's message, without a position; on failure `out` may be half-written.

ValueError read_color_value(const JsonValue& value, Color& out);
ValueError read_halign_value(const JsonValue& value, HAlign& out);
ValueError read_valign_value(const JsonValue& value, VAlign& out);
ValueError read_underline_value(const JsonValue& value, Underline& out);
ValueError read_vert_align_value(const JsonValue& value, VertAlign& out);
ValueError read_border_style_value(const JsonValue& value, BorderStyle& out);
ValueError read_pattern_type_value(const JsonValue& value, PatternType& out);
ValueError read_font_value(const JsonValue& value, Font& out);
ValueError read_fill_value(const JsonValue& value, Fill& out);
ValueError read_border_line_value(const JsonValue& value, BorderLine& out);
ValueError read_borders_value(const JsonValue& value, Borders& out);
ValueError read_alignment_value(const JsonValue& value, Alignment& out);
ValueError read_protection_value(const JsonValue& value, Protection& out);
// A whole style; every field is required. The result is normalised (normalise_style).
ValueError read_style_value(const JsonValue& value, Style& out);

// Brings a style's numbers into the ranges layout and drawing rely on: font size 1..409 (11 when not
// finite), rotation -90..90 (255, stacked text, kept), indent 0..250, colour tints -1000..1000. Theme
// slots above 11 are kept. Both style readers and patch_style_json run it.
void normalise_style(Style& style);

// Lays `patch` over `target`: where both are objects each key of the patch is laid over the target's
// entry (over null when it has none); an entry under "color", "fg" or "bg" is taken whole; in every
// other case the patch replaces the target.
void merge_json_value(JsonValue& target, const JsonValue& patch);

// The deepest nesting of arrays and objects a partial style may have, as for the workbook's text.
inline constexpr std::size_t MAX_PARTIAL_STYLE_DEPTH = 127;

// Lays a partial style over `style` and reads the result back. On success the result replaces
// `style` and true is returned; on failure (also for a partial nested deeper than
// MAX_PARTIAL_STYLE_DEPTH) `style` stays as it was.
bool patch_style_json(Style& style, const JsonValue& partial);

}  // namespace quorvel::model
