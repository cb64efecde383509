#pragma once
// Showing a cell value through a parsed number format: the section chosen by sign and condition,
// numbers, dates and times, text, booleans and errors.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "numfmt/format_code.hpp"

namespace quorvel::numfmt {

struct FormattedText {
  std::string text;
  std::optional<char32_t> fill;  // repeated so that the text fills its cell
  std::size_t fill_at = 0;       // byte offset in text where the fill characters go
  FormatColor color = FormatColor::None;
  std::uint8_t color_index = 0;  // palette number for Indexed
  bool numeric = false;          // the value was shown as a number
};

struct RenderedNumber {
  FormattedText formatted;
  bool unshowable = false;  // a date-time section cannot show the number ("########")
};

// Text with its fill character, as the section renderers produce it.
struct SectionText {
  std::string text;
  std::optional<char32_t> fill;
  std::size_t fill_at = 0;
};

FormattedText render_number_format(const core::Value& value, const NumberFormat& format, bool date1904);
// x is finite.
RenderedNumber render_number_value(const NumberFormat& format, double x, bool date1904);
std::optional<SectionText> render_datetime_section(const FormatSection& section, double x, bool date1904);
SectionText render_text_section(const FormatSection& section, std::string_view text);
SectionText render_general_section(const FormatSection& section, double x, int width);
// The decimal digits of n, padded with leading zeros to min(count, 20) digits when count >= 2.
std::string pad_number(std::uint64_t n, unsigned count);

}  // namespace quorvel::numfmt
