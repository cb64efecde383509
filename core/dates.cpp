/*
 * Converts between calendar dates, day serials of the 1900 and 1904 systems, and typed date or
 * time text. The serial functions rest on two helpers that count days from 1970-01-01 in the
 * Gregorian calendar, and they correct for serial 60 of the 1900 system, 29 February 1900, a day
 * which that calendar lacks. The date parsers split the text, recognise its shape, and get both
 * the range check and the serial from date_to_serial. A date typed without a year takes the
 * current one from the system clock, so its result changes with time.
 */
#include "core/dates.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

#include "core/text.hpp"

namespace quorvel::core {

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1-12).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March here, which puts the leap day at the very end; January and
  // February therefore belong to the year before.
  y -= m <= 2;
  // Integer division truncates towards zero, so negative years are shifted by 399 first. That
  // makes era the floor and keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // (153 * k + 2) / 5 is the number of days before the k-th month after March: April has k = 1 and
  // gives 155 / 5 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146,097 days, and 719,468 days lie between 1 March of year 0 and
  // 1970-01-01, which therefore gives 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections remove the leap days so that dividing by 365 gives the year. The last term is
  // 1 only for doe = 146,096, the era's final 29 February, which would otherwise come out as year
  // 400 instead of 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 10 and 11 are January and February; the return below moves them into
  // the next calendar year, undoing the shift in days_from_civil.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The day counts from 1970-01-01 of 31 December 1899 and of 1 January 1904.
constexpr std::int64_t DAYS_1899_12_31 = -25568;
constexpr std::int64_t DAYS_1904_01_01 = -24107;


bool dates_is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign and one or more ASCII digits, as a signed 64-bit integer.
std::optional<std::int64_t> read_integer(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!dates_is_digit(s[i])) return std::nullopt;
    const int digit = s[i] - '0';
    if (__builtin_mul_overflow(v, 10, &v)) return std::nullopt;
    // Negative numbers are built by subtraction because the lowest 64-bit value has no positive
    // counterpart to negate.
    if (negative ? __builtin_sub_overflow(v, digit, &v) : __builtin_add_overflow(v, digit, &v)) {
      return std::nullopt;
    }
  }
  return v;
}

std::int64_t two_digit_year(std::string_view piece, std::int64_t value) {
  // The length of the text decides, not the value: "29" gives 2029 and "30" gives 1930, but "005"
  // stays 5, which the callers then refuse as a year before 1900.
  if (piece.size() <= 2) return value > 29 ? value + 1900 : value + 2000;
  return value;
}

bool valid_day(bool date1904, std::int64_t year, std::int64_t month, std::int64_t day) {
  // Both tests are needed. date_to_serial alone would accept 31 April and roll it over to 1 May,
  // while days_in_month knows nothing of the range of years.
  return day >= 1 && day <= days_in_month(year, month, date1904) &&
         date_to_serial(date1904, year, month, day).has_value();
}

std::optional<ParsedDate> dated(bool date1904, std::int64_t y, std::int64_t m, std::int64_t d,
                                std::string_view format) {
  if (auto s = date_to_serial(date1904, y, m, d)) return ParsedDate{*s, format};
  return std::nullopt;
}

// Splits at any of the separator characters; with `drop_empty` empty pieces are dropped and
// pieces are left as they are, otherwise every piece is trimmed.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators, bool drop_empty) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The loop goes one step past the end so that the last piece is closed like the others. Empty
  // text gives one empty piece, or none with drop_empty.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      std::string_view piece = text.substr(start, i - start);
      if (drop_empty) {
        if (!piece.empty()) out.push_back(piece);
      } else {
        out.push_back(trim_white_space(piece));
      }
      start = i + 1;
    }
  }
  return out;
}

// Month name, day and year as three words, in either of two orders.
std::optional<ParsedDate> parse_word_date(std::string_view text, bool date1904) {
  const auto words = split_any(text, " ,", true);
  if (words.size() != 3) return std::nullopt;
  // The outer optional tells whether the words have this shape, the inner one whether they form a
  // real date. "4 July 2021" fails the first order on its shape and gets the second; "February 30
  // 2021" fits the first and ends there with no date.
  const auto try_order = [&](std::string_view month_word, std::string_view day_word,
                             std::string_view year_word) -> std::optional<std::optional<ParsedDate>> {
    const auto month = month_from_name(month_word);
    const auto day = read_integer(day_word);
    const auto year_raw = read_integer(year_word);
    if (!month || !day || !year_raw) return std::nullopt;  // shape does not match
    const std::int64_t year = two_digit_year(year_word, *year_raw);
    // Years before 1900 must be refused here, because date_to_serial would turn a year such as 21,
    // typed "021", into 1921.
    if (year < 1900 || !valid_day(date1904, year, *month, *day)) return std::optional<ParsedDate>();
    return dated(date1904, year, *month, *day, "d-mmm-yy");
  };
  if (auto r = try_order(words[0], words[1], words[2])) return *r;
  if (auto r = try_order(words[1], words[0], words[2])) return *r;
  return std::nullopt;
}

}  // namespace

std::optional<double> date_to_serial(bool date1904, std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years 0 to 1899 are offsets from 1900, so 24 means 1924. This comes before the month carry:
  // month 0 of 1900 becomes December 1899 and is refused below, not shifted by 1900 years.
  if (year >= 0 && year <= 1899) year += 1900;
  std::int64_t m0 = 0;
  if (__builtin_sub_overflow(month, 1, &m0)) return std::nullopt;
  // Months outside 1 to 12 carry into the year. Division truncates, so a negative remainder is
  // corrected: month -1 of 2020 has r = -2, which becomes 10 with q = -1, November 2019.
  std::int64_t q = m0 / 12;
  std::int64_t r = m0 % 12;
  if (r < 0) {
    r += 12;
    q -= 1;
  }
  if (__builtin_add_overflow(year, q, &year)) return std::nullopt;
  const std::int64_t m = r + 1;
  if (year < (date1904 ? 1904 : 1900) || year > 9999) return std::nullopt;
  // January and February 1900 use an offset one smaller because serial 60 is still ahead of them.
  // 1 January 1900 is day -25567 and gives 1; 1 March 1900 is day -25508 and gives 61.
  const std::int64_t offset = date1904 ? 24107 : (year == 1900 && m <= 2 ? 25568 : 25569);
  std::int64_t serial = days_from_civil(year, m, 1) + offset;
  std::int64_t day_offset = 0;
  // The day is added to the serial of the first of the month, so it may run past either end: day
  // 29 of February 1900 gives 32 + 28 = 60, and day 0 is the last day of the month before.
  if (__builtin_sub_overflow(day, 1, &day_offset) || __builtin_add_overflow(serial, day_offset, &serial)) {
    return std::nullopt;
  }
  // Both limits are 31 December 9999; the two systems lie 1,462 days apart.
  const std::int64_t last = date1904 ? 2'957'003 : 2'958'465;
  if (serial < 0 || serial > last) return std::nullopt;
  return double(serial);
}

std::optional<DateTimeParts> serial_to_datetime(bool date1904, double x) {
  const double limit = date1904 ? 2'957'004.0 : 2'958'466.0;
  if (!std::isfinite(x) || x < 0 || x >= limit) return std::nullopt;
  std::int64_t d = std::int64_t(std::floor(x));
  std::int64_t ms = std::int64_t(std::round((x - double(d)) * 86'400'000.0));
  // Rounding can reach a full day: 0.999999999 is 86,399,999.9136 ms and rounds to 86,400,000.
  // Without the carry the hour would be 24.
  if (ms >= 86'400'000) {
    d += 1;
    ms = 0;
  }
  DateTimeParts p;
  if (!date1904) {
    // Serials 60 and 0 have no counterpart in the civil calendar, so their parts are set by hand,
    // the latter as day 0 of January 1900. Serials after 60 are one ahead of the real day count,
    // hence d - 1 below.
    if (d == 60) {
      p.year = 1900, p.month = 2, p.day = 29;
    } else if (d == 0) {
      p.year = 1900, p.month = 1, p.day = 0;
    } else {
      const Civil c = civil_from_days(DAYS_1899_12_31 + (d < 60 ? d : d - 1));
      p.year = std::int32_t(c.year), p.month = std::int32_t(c.month), p.day = std::int32_t(c.day);
    }
    // 0 is Sunday: serial 61, Thursday 1 March 1900, gives 67 % 7 = 4. The seven-day cycle runs
    // unbroken through serial 60, so serial 1 gives 0. In the 1904 system serial 0 is a Friday, 5.
    p.weekday = std::int32_t((d + 6) % 7);
  } else {
    const Civil c = civil_from_days(DAYS_1904_01_01 + d);
    p.year = std::int32_t(c.year), p.month = std::int32_t(c.month), p.day = std::int32_t(c.day);
    p.weekday = std::int32_t((d + 5) % 7);
  }
  p.hour = std::int32_t(ms / 3'600'000);
  p.minute = std::int32_t(ms / 60'000 - 60 * std::int64_t(p.hour));
  p.second = std::int32_t((ms / 1000) % 60);
  p.millisecond = std::int32_t(ms % 1000);
  return p;
}

int days_in_month(std::int64_t year, std::int64_t month, bool date1904) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2:
      if (year == 1900 && !date1904) return 29;
      return is_leap(year) ? 29 : 28;
    // No day from 1 upwards is within 0, so valid_day refuses an impossible month through this
    // value.
    default: return 0;
  }
}

int current_year() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  // A clock set before 1970 gives this fixed year. Otherwise days are counted in UTC, so the year
  // changes at midnight UTC, not local time.
  if (since_epoch.count() < 0) return 2026;
  const std::int64_t days = duration_cast<hours>(since_epoch).count() / 24;
  return int(civil_from_days(days).year);
}

std::optional<int> month_from_name(std::string_view text) {
  static constexpr std::array<std::string_view, 12> NAMES{
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  // The upper limit is the length of "september" and also protects buf. From three letters on, a
  // prefix names just one month: "sept" gives 9, "ju" is refused.
  if (text.size() < 3 || text.size() > 9) return std::nullopt;
  char buf[9];
  for (std::size_t i = 0; i < text.size(); ++i) buf[i] = ascii_lower_char(text[i]);
  const std::string_view t(buf, text.size());
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    if (NAMES[i].substr(0, t.size()) == t && t.size() <= NAMES[i].size()) return int(i + 1);
  }
  return std::nullopt;
}

std::optional<double> read_decimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissa_start = i;
  std::size_t digits = 0;
  bool point = false;
  // The decimal exponent of the leading significant digit, for telling overflow from underflow.
  std::int64_t magnitude = 0;
  bool significant = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (dates_is_digit(c)) {
      ++digits;
      if (c != '0') significant = true;
      // "123.4" gives a magnitude of 3 and "0.001" gives -2; zeros before the first significant
      // digit count only after the point.
      if (!point && significant) ++magnitude;
      if (point && !significant) --magnitude;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    const std::size_t exp_start = i;
    for (; i < text.size() && dates_is_digit(text[i]); ++i) {
      // The exponent stops growing once it has ten digits, so it cannot overflow, yet the
      // remaining digits are still consumed and checked.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  // The syntax is checked above, so the words "inf" and "nan" never reach from_chars; the sign is
  // applied afterwards because from_chars takes no "+".
  const char* first = text.data() + mantissa_start;
  const char* last = text.data() + text.size();
  double value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars reports too large and too small alike. "1e400" has 1 + 400 > 0 and becomes
  // infinity, "1e-400" has 1 - 400 and becomes 0.
  if (res.ec == std::errc::result_out_of_range) {
    if (!significant) {
      value = 0;
    } else {
      value = (magnitude + exponent > 0) ? HUGE_VAL : 0.0;
    }
  } else if (res.ec != std::errc() || res.ptr != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<ParsedTime> parse_time_text(std::string_view input) {
  std::string_view trimmed = trim_white_space(input);
  std::string text(trimmed);
  for (char& c : text) c = ascii_lower_char(c);
  std::string_view rest = text;
  int suffix = 0;  // 0 none, 1 am, 2 pm
  // A lone "a" or "p" leaves nothing to read, and the loop below refuses the empty piece.
  if (rest.size() == 1 && (rest[0] == 'a' || rest[0] == 'p')) {
    suffix = rest[0] == 'a' ? 1 : 2;
    rest = {};
  } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "am") {
    suffix = 1;
    rest.remove_suffix(2);
  } else if (!rest.empty() && rest.back() == 'a') {
    suffix = 1;
    rest.remove_suffix(1);
  } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "pm") {
    suffix = 2;
    rest.remove_suffix(2);
  } else if (!rest.empty() && rest.back() == 'p') {
    suffix = 2;
    rest.remove_suffix(1);
  }
  rest = trim_white_space(rest);

  double parts[3] = {0, 0, 0};
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != ':') continue;
    if (count == 3) return std::nullopt;
    const std::string_view piece = rest.substr(start, i - start);
    if (piece.empty()) return std::nullopt;
    const auto v = read_decimal(piece);
    // A part must be a finite number: infinity never passes the range tests below, and NaN
    // cannot occur because read_decimal refuses it.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    parts[count++] = *v;
    start = i + 1;
  }
  // A bare number is a time only with a suffix: "5" is refused, while "5p" is 17:00.
  if (count == 1 && suffix == 0) return std::nullopt;
  double hours = parts[0];
  const double minutes = parts[1];
  const double seconds = parts[2];
  if (hours < 0 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60) return std::nullopt;
  if (suffix == 0) {
    // Without a suffix the hours may pass 24, and the fraction then passes 1: "36:00" gives 1.5.
    if (hours >= 10000) return std::nullopt;
  } else {
    if (hours > 12) return std::nullopt;
    // 12 counts as hour 0 of its half day, so 12 am gives 0 and 12 pm gives 0 + 12.
    if (hours == 12) hours = 0;
    if (suffix == 2) hours += 12;
  }
  ParsedTime t;
  t.day_fraction = (seconds + minutes * 60 + hours * 3600) / 86400;
  t.has_seconds = count == 3;
  t.has_ampm = suffix != 0;
  return t;
}

std::optional<ParsedDate> parse_date_text(std::string_view input, bool date1904) {
  std::string_view text = trim_white_space(input);
  while (!text.empty() && text.back() == ',') text.remove_suffix(1);

  // "-" is a separator, so no piece can carry a minus sign. The number of pieces selects the
  // shapes tried below.
  const auto pieces = split_any(text, "/-.", false);
  if (pieces.size() == 2) {
    const std::string_view p1 = pieces[0];
    const std::string_view p2 = pieces[1];
    const auto i1 = read_integer(p1);
    const auto i2 = read_integer(p2);
    // Two numbers are read month first. A second number from 1 to 31 is a day ("3/14"); otherwise
    // four characters make it a year ("3/2024").
    if (i1 && i2 && *i1 >= 1 && *i1 <= 12) {
      if (*i2 >= 1 && *i2 <= 31) {
        const std::int64_t year = current_year();
        // The day is checked against the current year, so "2/29" is a date only while that is a
        // leap year.
        if (!valid_day(date1904, year, *i1, *i2)) return std::nullopt;
        return dated(date1904, year, *i1, *i2, "d-mmm");
      }
      if (p2.size() == 4) {
        // Needed because date_to_serial would read "3/0045" as March 1945.
        if (*i2 < 1900) return std::nullopt;
        return dated(date1904, *i2, *i1, 1, "mmm-yy");
      }
    }
    if (i1) {
      if (const auto month = month_from_name(p2)) {
        const std::int64_t year = current_year();
        if (!valid_day(date1904, year, *month, *i1)) return std::nullopt;
        return dated(date1904, year, *month, *i1, "d-mmm");
      }
    }
    // A month with a year stands for its first day: "mar-05" gives 1 March 2005.
    if (const auto month = month_from_name(p1); month && i2) {
      const std::int64_t year = two_digit_year(p2, *i2);
      if (year < 1900) return std::nullopt;
      return dated(date1904, year, *month, 1, "mmm-yy");
    }
  } else if (pieces.size() == 3) {
    const std::string_view p1 = pieces[0];
    const std::string_view p2 = pieces[1];
    const std::string_view p3 = pieces[2];
    const auto i1 = read_integer(p1);
    const auto i2 = read_integer(p2);
    const auto i3 = read_integer(p3);
    if (i1 && i2 && i3) {
      // Four characters in the first piece mean year, month, day; otherwise the order is month,
      // day, year, so "3/5/24" is 5 March 2024.
      if (p1.size() == 4) {
        if (*i2 < 1 || *i2 > 12 || *i1 < 1900 || !valid_day(date1904, *i1, *i2, *i3)) return std::nullopt;
        return dated(date1904, *i1, *i2, *i3, "yyyy-mm-dd");
      }
      const std::int64_t year = two_digit_year(p3, *i3);
      if (*i1 < 1 || *i1 > 12 || year < 1900 || !valid_day(date1904, year, *i1, *i2)) return std::nullopt;
      return dated(date1904, year, *i1, *i2, "m/d/yyyy");
    }
    if (const auto month = month_from_name(p2); i1 && month && i3) {
      const std::int64_t year = two_digit_year(p3, *i3);
      if (year < 1900 || !valid_day(date1904, year, *month, *i1)) return std::nullopt;
      return dated(date1904, year, *month, *i1, "d-mmm-yy");
    }
  }
  // Reached when no shape above matched, as for "July 4, 2021", which has no separator to split
  // at. A matched shape with impossible values has already returned.
  return parse_word_date(text, date1904);
}

}  // namespace quorvel::core
