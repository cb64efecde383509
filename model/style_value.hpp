#pragma once
// Styles and colours as in-memory JSON values, the shape command results carry them in: every record
// an object holding all its fields, enumerations as their variant names, a colour as "Auto",
// {"Rgb": n} or {"Theme": [index, tint]}. Objects keep their keys in ascending byte order.

#include <cstdint>

#include "model/color.hpp"
#include "model/json_value.hpp"
#include "model/style.hpp"

namespace quorvel::model {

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

}  // namespace quorvel::model
