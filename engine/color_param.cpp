/*
 * Reads a colour from a JSON parameter, trying texts first and then a theme object, and yields no
 * colour for a missing or unusable value. A bad theme index rejects the whole object, whereas a
 * missing or non-numeric tint just counts as 0.
 */
#include "engine/color_param.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quorvel::engine {

std::optional<model::Color> parse_color_param(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    if ((text.size() == 4 && (core::equals_ascii_nocase(text, "none") || core::equals_ascii_nocase(text, "auto"))) ||
        (text.size() == 9 && core::equals_ascii_nocase(text, "automatic"))) {
      return model::Color::automatic();
    }
    if (auto rgb = model::parse_hex_color(text)) return model::Color::from_rgb(*rgb);
    return std::nullopt;
  }
  if (!value->is_object()) return std::nullopt;
  const auto theme = value->find("theme");
  if (theme == value->end()) return std::nullopt;
  std::uint64_t index = 0;
  // A non-negative integer may be stored as signed or unsigned, so both forms are accepted;
  // negative and fractional numbers are refused.
  if (theme->is_number_unsigned()) {
    index = theme->get<std::uint64_t>();
  } else if (theme->is_number_integer() && theme->get<std::int64_t>() >= 0) {
    index = static_cast<std::uint64_t>(theme->get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  double tint = 0;
  if (const auto t = value->find("tint"); t != value->end() && t->is_number()) tint = t->get<double>();
  // Clamping lets NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(tint)) tint = 0;
  tint = std::clamp(tint, -1.0, 1.0) * 1000.0;
  // The index is capped before narrowing, since 300 would otherwise wrap to 44 instead of becoming
  // 11. Tint is stored in thousandths, cut toward zero: -0.25 gives -250.
  return model::Color::from_theme(static_cast<std::uint8_t>(std::min<std::uint64_t>(index, 11)),
                                  static_cast<std::int16_t>(std::trunc(tint)));
}

}  // namespace quorvel::engine
