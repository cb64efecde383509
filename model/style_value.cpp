#include "model/style_value.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::model {

namespace {

template <class E>
JsonValue name_value(E value) {
  return JsonValue(std::string(name_of(value)));
}

}  // namespace

JsonValue int_to_value(std::int64_t n) {
  if (n >= 0) return JsonValue(static_cast<std::uint64_t>(n));
  return JsonValue(n);
}

JsonValue color_to_value(const Color& color) {
  switch (color.kind) {
    case ColorKind::Rgb: {
      JsonValue out = JsonValue::object();
      out["Rgb"] = int_to_value(color.rgb);
      return out;
    }
    case ColorKind::Theme: {
      JsonValue pair = JsonValue::array();
      pair.push_back(int_to_value(color.theme));
      pair.push_back(int_to_value(color.tint));
      JsonValue out = JsonValue::object();
      out["Theme"] = std::move(pair);
      return out;
    }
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
  out["size"] = std::isfinite(size) ? JsonValue(size) : JsonValue(nullptr);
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
  JsonValue out = JsonValue::object();
  out["font"] = font_to_value(style.font);
  out["fill"] = fill_to_value(style.fill);
  out["borders"] = borders_to_value(style.borders);
  out["align"] = alignment_to_value(style.align);
  out["num_fmt"] = style.num_fmt_code();
  out["protection"] = protection_to_value(style.protection);
  return out;
}

}  // namespace quorvel::model
