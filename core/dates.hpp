#pragma once
// Date serials in the 1900 and 1904 systems, and the recognition of typed dates and times.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::core {

struct DateTimeParts {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::int32_t millisecond = 0;
  std::int32_t weekday = 0;  // 0 = Sunday
  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

struct ParsedTime {
  double day_fraction = 0;
  bool has_seconds = false;
  bool has_ampm = false;
};

struct ParsedDate {
  double serial = 0;
  std::string_view implied_format;  // one of the built-in date codes (static text)
};

inline constexpr double LAST_SERIAL_1900 = 2'958'465;
inline constexpr double LAST_SERIAL_1904 = 2'957'003;

std::optional<double> date_to_serial(bool date1904, std::int64_t year, std::int64_t month, std::int64_t day);
std::optional<DateTimeParts> serial_to_datetime(bool date1904, double serial);
int days_in_month(std::int64_t year, std::int64_t month, bool date1904);
int current_year();
std::optional<int> month_from_name(std::string_view text);
// The decimal reading of a number (optional sign, digits with at most one point, optional exponent).
// Non-finite words ("inf", "nan") are not numbers; a finite-looking text too large for a double
// gives infinity, which callers reject.
std::optional<double> read_decimal(std::string_view text);
std::optional<ParsedTime> parse_time_text(std::string_view text);
std::optional<ParsedDate> parse_date_text(std::string_view text, bool date1904);

}  // namespace quorvel::core
