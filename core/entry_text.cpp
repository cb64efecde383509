#include "core/entry_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "core/typed_input.hpp"

namespace quorvel::core {

namespace {

// What typing the text gives, when that is a number.
std::optional<double> entry_text_reads_as(std::string_view text, bool date1904) {
  const ParsedInput parsed = parse_input(text, date1904);
  if (!parsed.value.is_number()) return std::nullopt;
  return parsed.value.as_number();
}

// The General text of x, with the digits of an exponent form written out in full for magnitudes from
// 1E-20 to below 1E+21: typed, an exponent implies a scientific format at a General cell, and plain
// digits imply none.
std::string entry_general_text(double x, bool date1904) {
  std::string text = number_to_text(x);
  const std::size_t e = text.find('E');
  const double a = std::fabs(x);
  if (e == std::string::npos || a < 1e-20 || a >= 1e21) return text;
  const bool negative = text.front() == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits.push_back(text[i]);
  const int exponent = std::stoi(text.substr(e + 1));
  std::string out = negative ? "-" : "";
  if (exponent < 0) {
    out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  } else if (digits.size() <= std::size_t(exponent) + 1) {
    out += digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
  }
  const std::optional<double> back = entry_text_reads_as(out, date1904);
  const std::optional<double> scientific = entry_text_reads_as(text, date1904);
  return back && scientific && *back == *scientific ? out : text;
}

// The first of the candidates (made one at a time by `candidate`, for 0 up to `count`, none when it
// has no text for that place) that reads back as exactly x; else the first that reads back as a
// number of the same General text (the 15 digits a number shows); else x's General text.
template <typename Candidate>
std::string entry_text_first_reading_back(int count, const Candidate& candidate, double x, bool date1904) {
  std::optional<std::string> general;  // made when a candidate misses
  std::optional<std::string> close;
  for (int i = 0; i < count; ++i) {
    std::optional<std::string> text = candidate(i);
    if (!text) continue;
    const std::optional<double> back = entry_text_reads_as(*text, date1904);
    if (!back) continue;
    if (*back == x) return std::move(*text);
    if (!general) general = number_to_text(x);
    if (!close && number_to_text(*back) == *general) close = std::move(text);
  }
  if (close) return std::move(*close);
  return general ? std::move(*general) : number_to_text(x);
}

// Appends n in decimal, with a leading zero below 10 when `two` is set.
void entry_append_number(std::string& out, std::int64_t n, bool two) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  if (two && n < 10) out.push_back('0');
  out.append(buf, end);
}

// Hours, minutes and seconds of `seconds` (at least 0, below 10,000 hours) with `decimals` places of
// seconds; the hours are not wrapped at 24. None when the seconds round up to 60 at these places.
std::optional<std::string> entry_clock_text(double seconds, int decimals) {
  const auto whole = std::int64_t(decimals == 0 ? std::round(seconds) : std::floor(seconds));
  const std::int64_t hours = whole / 3600;
  const std::int64_t minutes = whole % 3600 / 60;
  std::string out;
  entry_append_number(out, hours, false);
  out.push_back(':');
  entry_append_number(out, minutes, true);
  out.push_back(':');
  if (decimals == 0) {
    entry_append_number(out, whole % 60, true);
    return out;
  }
  const double rest = seconds - double(hours * 3600 + minutes * 60);
  char buf[48];
  const auto end = std::to_chars(buf, buf + sizeof buf, rest < 0 ? 0.0 : rest, std::chars_format::fixed, decimals).ptr;
  const std::string_view secs(buf, std::size_t(end - buf));
  if (secs.size() < std::size_t(decimals) + 2 || secs.substr(0, 2) == "60") return std::nullopt;
  if (secs[1] == '.') out.push_back('0');
  out.append(secs);
  return out;
}

// Whole seconds first, then one place more at each try, up to six.
constexpr int ENTRY_CLOCK_TRIES = 7;

// The short date of the whole day `day`, as typing reads it (m/d/yyyy); none before 1900 and for
// the 1900 system's day 0.
std::optional<std::string> entry_date_text(double day, bool date1904) {
  const std::optional<DateTimeParts> parts = serial_to_datetime(date1904, day);
  if (!parts || parts->day < 1 || parts->year < 1900) return std::nullopt;
  std::string out;
  entry_append_number(out, parts->month, false);
  out.push_back('/');
  entry_append_number(out, parts->day, false);
  out.push_back('/');
  entry_append_number(out, parts->year, false);
  return out;
}

std::string entry_date_time_text(double x, EntryShape shape, bool date1904) {
  if (!(x >= 0)) return entry_general_text(x, date1904);
  if (shape == EntryShape::Elapsed && x * 24 < 10000) {
    const auto clock = [&](int decimals) { return entry_clock_text(x * 86400, decimals); };
    return entry_text_first_reading_back(ENTRY_CLOCK_TRIES, clock, x, date1904);
  }
  const double day = std::floor(x);
  const double seconds = (x - day) * 86400;
  const std::optional<std::string> date = day >= 1 || date1904 ? entry_date_text(day, date1904) : std::nullopt;
  if (seconds == 0 && date && (day >= 1 || shape == EntryShape::Date)) {
    return entry_text_first_reading_back(1, [&](int) { return date; }, x, date1904);
  }
  if (day == 0) {
    const auto clock = [&](int decimals) { return entry_clock_text(seconds, decimals); };
    return entry_text_first_reading_back(ENTRY_CLOCK_TRIES, clock, x, date1904);
  }
  if (!date) return entry_general_text(x, date1904);
  const auto date_and_clock = [&](int decimals) -> std::optional<std::string> {
    std::optional<std::string> clock = entry_clock_text(seconds, decimals);
    if (!clock) return std::nullopt;
    return *date + " " + *clock;
  };
  return entry_text_first_reading_back(ENTRY_CLOCK_TRIES, date_and_clock, x, date1904);
}

std::string entry_percent_text(double x, bool date1904) {
  return entry_text_first_reading_back(1, [&](int) { return std::optional(number_to_text(x * 100) + "%"); }, x,
                                       date1904);
}

// Whether typing the text gives a formula rather than a constant: "=" first, or a sign followed by
// a letter or "(".
bool entry_looks_like_formula(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '=') return true;
  if ((text.front() != '+' && text.front() != '-') || text.size() < 2) return false;
  const char next = text[1];
  return next == '(' || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
}

std::string entry_text_of_text(const std::string& text, bool date1904) {
  if (!text.empty() && !entry_looks_like_formula(text)) {
    const ParsedInput parsed = parse_input(text, date1904);
    if (parsed.value.is_text() && parsed.value.as_text() == text) return text;
  }
  return "'" + text;
}

}  // namespace

std::string entry_text(const Value& value, EntryShape shape, bool date1904) {
  if (value.is_text()) {
    return shape == EntryShape::Text ? value.as_text() : entry_text_of_text(value.as_text(), date1904);
  }
  if (value.is_error()) return std::string(error_literal(value.as_error()));
  if (!value.is_number()) {
    auto text = value_to_text(value);
    return text.ok() ? std::move(text).value() : std::string();
  }
  const double x = value.as_number();
  switch (shape) {
    case EntryShape::Percent: return entry_percent_text(x, date1904);
    case EntryShape::Date:
    case EntryShape::Time:
    case EntryShape::Elapsed: return entry_date_time_text(x, shape, date1904);
    case EntryShape::General: return entry_general_text(x, date1904);
    case EntryShape::Text: break;
  }
  return number_to_text(x);
}

}  // namespace quorvel::core
