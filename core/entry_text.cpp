#include "core/entry_text.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The first candidate that reads back as exactly x; else the first that reads back as a number of
// the same General text (the 15 digits a number shows); else x's General text.
std::string entry_text_first_reading_back(const std::vector<std::string>& candidates, double x, bool date1904) {
  const std::string general = number_to_text(x);
  std::optional<std::size_t> close;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::optional<double> back = entry_text_reads_as(candidates[i], date1904);
    if (!back) continue;
    if (*back == x) return candidates[i];
    if (!close && number_to_text(*back) == general) close = i;
  }
  return close ? candidates[*close] : general;
}

// Hours, minutes and seconds of `seconds` (at least 0) with `decimals` places of seconds; the hours
// are not wrapped at 24. None when the seconds round up to 60 at these places.
std::optional<std::string> entry_clock_text(double seconds, int decimals) {
  double whole = decimals == 0 ? std::round(seconds) : std::floor(seconds);
  const double hours = std::floor(whole / 3600);
  const double minutes = std::floor((whole - hours * 3600) / 60);
  const double rest = seconds - hours * 3600 - minutes * 60;
  char buf[64];
  if (decimals == 0) {
    std::snprintf(buf, sizeof buf, "%.0f:%02.0f:%02.0f", hours, minutes, whole - hours * 3600 - minutes * 60);
  } else {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%0*.*f", decimals + 3, decimals, rest < 0 ? 0.0 : rest);
    if (secs[0] == '6') return std::nullopt;  // "60.000"
    std::snprintf(buf, sizeof buf, "%.0f:%02.0f:%s", hours, minutes, secs);
  }
  return std::string(buf);
}

// The clock texts of a time of `seconds`, whole seconds first, then up to six places.
std::vector<std::string> entry_clock_texts(double seconds) {
  std::vector<std::string> out;
  for (int decimals = 0; decimals <= 6; ++decimals) {
    if (std::optional<std::string> t = entry_clock_text(seconds, decimals)) out.push_back(std::move(*t));
  }
  return out;
}

// The short date of the whole day `day`, as typing reads it (m/d/yyyy); none before 1900 and for
// the 1900 system's day 0.
std::optional<std::string> entry_date_text(double day, bool date1904) {
  const std::optional<DateTimeParts> parts = serial_to_datetime(date1904, day);
  if (!parts || parts->day < 1 || parts->year < 1900) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d/%04d", parts->month, parts->day, parts->year);
  return std::string(buf);
}

std::string entry_date_time_text(double x, EntryShape shape, bool date1904) {
  if (!(x >= 0)) return number_to_text(x);
  std::vector<std::string> candidates;
  if (shape == EntryShape::Elapsed && x * 24 < 10000) {
    candidates = entry_clock_texts(x * 86400);
  } else {
    const double day = std::floor(x);
    const double fraction = x - day;
    const std::optional<std::string> date = day >= 1 || date1904 ? entry_date_text(day, date1904) : std::nullopt;
    if (fraction == 0 && date && (day >= 1 || shape == EntryShape::Date)) {
      candidates.push_back(*date);
    } else if (day == 0) {
      candidates = entry_clock_texts(fraction * 86400);
    } else if (date) {
      for (const std::string& clock : entry_clock_texts(fraction * 86400)) candidates.push_back(*date + " " + clock);
    }
  }
  return entry_text_first_reading_back(candidates, x, date1904);
}

std::string entry_percent_text(double x, bool date1904) {
  return entry_text_first_reading_back({number_to_text(x * 100) + "%"}, x, date1904);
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
  if (value.is_text()) return shape == EntryShape::Text ? value.as_text() : entry_text_of_text(value.as_text(), date1904);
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
