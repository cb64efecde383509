#include "core/typed_input.hpp"
#include "core/typed_input_value.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/dates.hpp"
#include "core/text.hpp"

namespace quorvel::core {

namespace {

constexpr std::string_view FMT_THOUSANDS = "#,##0";
constexpr std::string_view FMT_THOUSANDS_DEC = "#,##0.00";
constexpr std::string_view FMT_EXPONENT = "0.00E+00";
constexpr std::string_view FMT_PERCENT = "0%";
constexpr std::string_view FMT_PERCENT_DEC = "0.00%";
constexpr std::string_view FMT_CURRENCY = "\"$\"#,##0";
constexpr std::string_view FMT_CURRENCY_DEC = "\"$\"#,##0.00";
constexpr std::string_view FMT_FRACTION = "# ?/?";
constexpr std::string_view FMT_TIME = "h:mm";
constexpr std::string_view FMT_TIME_AMPM = "h:mm AM/PM";
constexpr std::string_view FMT_TIME_SEC = "h:mm:ss";
constexpr std::string_view FMT_TIME_SEC_AMPM = "h:mm:ss AM/PM";
constexpr std::string_view FMT_DURATION = "[h]:mm:ss";
constexpr std::string_view FMT_DATE_TIME = "m/d/yyyy h:mm";
constexpr std::string_view FMT_ISO_DATE = "yyyy-mm-dd";

// The text without white space at its start.
std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!is_unicode_white_space(decode_utf8(s, next))) break;
    pos = next;
  }
  return s.substr(pos);
}

// The text without white space at its end.
std::string_view trim_end(std::string_view s) {
  const std::string_view t = trim_white_space(s);
  if (t.empty()) return s.substr(0, 0);
  return s.substr(0, std::size_t(t.data() + t.size() - s.data()));
}

bool typed_input_is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole number, a space and a fraction: "5 1/2", "-5 1/2".
std::optional<ParsedNumber> parse_fraction(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view whole_text = text.substr(0, space);
  while (!whole_text.empty() && whole_text.front() == '-') whole_text.remove_prefix(1);
  const auto whole = read_decimal(whole_text);
  if (!whole || !std::isfinite(*whole)) return std::nullopt;
  const std::string_view frac = trim_white_space(text.substr(space + 1));
  const std::size_t slash = frac.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto num = read_decimal(frac.substr(0, slash));
  const auto den = read_decimal(frac.substr(slash + 1));
  // Both parts must be finite: an infinite part could only produce infinity or NaN.
  if (!num || !den || !std::isfinite(*num) || !std::isfinite(*den) || *den == 0) return std::nullopt;
  double value = *whole + *num / *den;
  if (text.front() == '-') value = -value;
  return ParsedNumber{value, FMT_FRACTION};
}

std::optional<ParsedNumber> parse_time_shape(std::string_view text) {
  const auto t = parse_time_text(text);
  if (!t) return std::nullopt;
  std::string_view fmt;
  if (t->day_fraction >= 1) {
    fmt = FMT_DURATION;
  } else if (t->has_seconds) {
    fmt = t->has_ampm ? FMT_TIME_SEC_AMPM : FMT_TIME_SEC;
  } else {
    fmt = t->has_ampm ? FMT_TIME_AMPM : FMT_TIME;
  }
  return ParsedNumber{t->day_fraction, fmt};
}

// A date, a space and a time. A time text holds at most one inner run of white space (between the
// clock and an am/pm suffix), so only a split inside one of the last two inner runs of white space
// can succeed, and every space of one run gives the same two halves once they are trimmed. That
// keeps the search linear in the length of the text.
std::optional<ParsedNumber> parse_date_and_time(std::string_view text, bool date1904) {
  struct Run {
    std::size_t start;
    std::size_t end;
  };
  Run last[2] = {};
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (!is_unicode_white_space(decode_utf8(text, pos))) continue;
    std::size_t end = pos;
    while (end < text.size()) {
      std::size_t next = end;
      if (!is_unicode_white_space(decode_utf8(text, next))) break;
      end = next;
    }
    pos = end;
    if (at == 0 || end == text.size()) continue;  // leading or trailing white space
    last[0] = last[1];
    last[1] = Run{at, end};
    if (count < 2) ++count;
  }
  for (int k = 2 - count; k < 2; ++k) {
    const std::string_view run = text.substr(last[k].start, last[k].end - last[k].start);
    const std::size_t space = run.find(' ');
    if (space == std::string_view::npos) continue;
    const std::size_t split = last[k].start + space;
    const auto date = parse_date_text(text.substr(0, split), date1904);
    if (!date) continue;
    const auto time = parse_time_text(text.substr(split + 1));
    if (!time) continue;
    return ParsedNumber{date->serial + time->day_fraction, FMT_DATE_TIME};
  }
  return std::nullopt;
}

// Fractions, times, dates, and dates with times, tried on the whole text.
std::optional<ParsedNumber> parse_other_forms(std::string_view text, bool date1904) {
  if (auto r = parse_fraction(text)) return r;
  if (auto r = parse_time_shape(text)) return r;
  if (auto d = parse_date_text(text, date1904)) return ParsedNumber{d->serial, d->implied_format};
  return parse_date_and_time(text, date1904);
}

// Every reading except the negating parentheses around the whole text.
std::optional<ParsedNumber> parse_shapes(std::string_view text, bool date1904) {
  if (text.empty()) return std::nullopt;
  const auto other = [&] { return parse_other_forms(text, date1904); };

  bool negative = false;
  bool currency = false;
  std::string_view body = text;
  const auto currency_rule = [&](std::string_view after_dollar) -> bool {
    currency = true;
    body = trim_start(after_dollar);
    if (!negative) {
      if (body.empty()) return false;
      if (body.front() == '-') {
        negative = true;
        body.remove_prefix(1);
      }
    }
    return !body.empty();
  };
  const char first = text.front();
  if (first == '(') {
    // An unclosed parenthesis: the whole text is the body.
  } else if (first == '-' || first == '+') {
    negative = first == '-';
    body = trim_start(text.substr(1));
    if (body.empty()) return other();
    if (body.front() == '$' && !currency_rule(body.substr(1))) return other();
  } else if (first == '$') {
    if (!currency_rule(text.substr(1))) return other();
  }

  bool percent = false;
  if (!body.empty() && body.back() == '%') {
    percent = true;
    body = trim_end(body.substr(0, body.size() - 1));
    if (body.empty()) return other();
  }

  bool thousands = false;
  std::string joined;
  if (body.find(',') != std::string_view::npos) {
    // Groups of digits: one to three first, exactly three after each separator. The last group may
    // carry the exponent when no point follows ("2,000E1"); "3,5E2" groups nothing and is no number.
    const std::size_t point = body.find('.');
    const std::string_view int_part = body.substr(0, point);
    const auto digits = [](std::string_view s) {
      for (const char c : s)
        if (!typed_input_is_digit(c)) return false;
      return true;
    };
    std::size_t start = 0;
    bool first_group = true;
    for (;;) {
      const std::size_t comma = int_part.find(',', start);
      const bool last = comma == std::string_view::npos;
      const std::string_view group = int_part.substr(start, (last ? int_part.size() : comma) - start);
      if (first_group) {
        if (group.empty() || group.size() > 3 || !digits(group)) return other();
      } else {
        const bool exponent = last && point == std::string_view::npos && group.size() > 3 &&
                              (group[3] == 'e' || group[3] == 'E');
        if ((group.size() != 3 && !exponent) || !digits(group.substr(0, 3))) return other();
      }
      joined.append(group);
      first_group = false;
      if (last) break;
      start = comma + 1;
    }
    if (point != std::string_view::npos) joined.append(body.substr(point));
    body = joined;
    thousands = true;
    if (body.empty()) return other();
  }

  if (!(typed_input_is_digit(body.front()) || body.front() == '.')) return other();
  bool has_point = false;
  bool has_exponent = false;
  for (char c : body) {
    if (c == '.') {
      has_point = true;
    } else if (c == 'e' || c == 'E') {
      has_exponent = true;
    } else if (!typed_input_is_digit(c) && c != '+' && c != '-') {
      return other();
    }
  }
  const auto read = read_decimal(body);
  if (!read || !std::isfinite(*read)) return other();
  double value = *read;
  if (percent) value /= 100;
  if (negative) value = -value;

  std::optional<std::string_view> fmt;
  if (currency) {
    fmt = has_point ? FMT_CURRENCY_DEC : FMT_CURRENCY;
  } else if (percent) {
    fmt = has_point ? FMT_PERCENT_DEC : FMT_PERCENT;
  } else if (has_exponent) {
    fmt = FMT_EXPONENT;
  } else if (thousands) {
    fmt = has_point ? FMT_THOUSANDS_DEC : FMT_THOUSANDS;
  }
  return ParsedNumber{value, fmt};
}

// What parse_input makes of a reading as a number, or of none.
// A text reading; with `keep_text` false an empty value, for a caller that makes the text's value itself.
ParsedInput number_or_text(const std::optional<ParsedNumber>& n, std::string_view text, bool keep_text = true) {
  if (!n) return {keep_text ? text_value(text) : Value(), std::nullopt};
  if (!std::isfinite(n->value)) return {Value::error(ErrorKind::Num), n->implied_format};
  return {Value::number(n->value == 0 ? 0.0 : n->value), n->implied_format};
}

// The value of a run of ASCII digits; none when it is longer than this reading takes (a longer run
// is left to the general reading, which tells overflow and rounding apart).
std::optional<std::int64_t> digit_run_value(std::string_view run) {
  if (run.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : run) value = value * 10 + (c - '0');
  return value;
}

// Digits "-" digits "-" digits with four digits first, read as parse_date_text reads it: the serial,
// or an empty answer for no date. nullopt when the shape is another (the general reading decides).
std::optional<std::optional<double>> year_first_date(std::string_view year, std::string_view month,
                                                     std::string_view day, bool date1904) {
  if (year.size() != 4) return std::nullopt;
  const auto y = digit_run_value(year);
  const auto m = digit_run_value(month);
  const auto d = digit_run_value(day);
  if (!y || !m || !d) return std::nullopt;
  if (*m < 1 || *m > 12 || *y < 1900 || *d < 1 || *d > days_in_month(*y, *m, date1904)) {
    return std::optional<double>();
  }
  return date_to_serial(date1904, *y, *m, *d);
}

// Digits ":" digits (":" digits), read as parse_time_text reads it: the day fraction, or an empty
// answer for no time. nullopt when a part is too long for this reading.
std::optional<std::optional<double>> digit_time(std::string_view hours_text, std::string_view minutes_text,
                                                std::string_view seconds_text) {
  const auto h = digit_run_value(hours_text);
  const auto m = digit_run_value(minutes_text);
  const auto s = seconds_text.empty() ? std::optional<std::int64_t>(0) : digit_run_value(seconds_text);
  if (!h || !m || !s) return std::nullopt;
  const double hours = double(*h);
  const double minutes = double(*m);
  const double seconds = double(*s);
  if (minutes >= 60 || seconds >= 60 || hours >= 10000) return std::optional<double>();
  return std::optional<double>((seconds + minutes * 60 + hours * 3600) / 86400);
}

// Digits, then "-": the shapes of dates written year first, with or without a time; nullopt for
// any other text. `digits` is the length of the leading digits.
[[gnu::noinline]] std::optional<ParsedInput> iso_date_shape(std::string_view text, std::ptrdiff_t digits, bool date1904,
                                                           bool keep_text) {
  const auto run = [&](std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && typed_input_is_digit(text[i])) ++i;
    return i > start;
  };
  std::size_t i = std::size_t(digits);
  if (i == 0 || text[i] != '-') return std::nullopt;
  const std::size_t month_at = ++i;
  if (!run(i) || i == text.size() || text[i] != '-') return std::nullopt;
  const std::size_t month_end = i;
  const std::size_t day_at = ++i;
  if (!run(i)) return std::nullopt;
  const std::size_t space = i;
  // The date in digits, or the general reading of it.
  const auto date = [&]() -> std::optional<ParsedDate> {
    const auto quick = year_first_date(text.substr(0, std::size_t(digits)),
                                       text.substr(month_at, month_end - month_at),
                                       text.substr(day_at, space - day_at), date1904);
    if (!quick) return parse_date_text(text.substr(0, space), date1904);
    if (!*quick) return std::nullopt;
    return ParsedDate{**quick, FMT_ISO_DATE};
  };
  if (i == text.size()) {
    std::optional<ParsedNumber> n;
    if (const auto d = date()) n = ParsedNumber{d->serial, d->implied_format};
    return number_or_text(n, text, keep_text);
  }
  if (text[i] != ' ') return std::nullopt;
  ++i;
  std::size_t starts[3] = {};
  std::size_t ends[3] = {};
  int parts = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (part == 2 && i == text.size()) break;
      if (i == text.size() || text[i] != ':') return std::nullopt;
      ++i;
    }
    starts[part] = i;
    if (!run(i)) return std::nullopt;
    ends[part] = i;
    ++parts;
  }
  if (i != text.size()) return std::nullopt;
  std::optional<ParsedNumber> n;
  if (const auto d = date()) {
    const auto piece = [&](int k) { return k < parts ? text.substr(starts[k], ends[k] - starts[k]) : std::string_view(); };
    std::optional<double> fraction;
    if (const auto quick = digit_time(piece(0), piece(1), piece(2))) {
      fraction = *quick;
    } else if (const auto time = parse_time_text(text.substr(space + 1))) {
      fraction = time->day_fraction;
    }
    if (fraction) n = ParsedNumber{d->serial + *fraction, FMT_DATE_TIME};
  }
  return number_or_text(n, text, keep_text);
}

// A date written "yyyy-m-d", with or without a time "h:mm" or "h:mm:ss" after one space, each part
// but the year of one or two digits: the commonest dates of files, read as iso_date_shape reads them
// without its general steps. False: another shape, for iso_date_shape.
bool plain_iso_date(std::string_view text, bool date1904, bool keep_text, ParsedInput& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // One or two digits at `i`, ended by the end of the text or a byte that is no digit.
  const auto small = [&](std::size_t& i, unsigned& value) {
    if (i >= n || unsigned(p[i] - '0') > 9) return false;
    value = unsigned(p[i++] - '0');
    if (i < n && unsigned(p[i] - '0') <= 9) value = value * 10 + unsigned(p[i++] - '0');
    return i == n || unsigned(p[i] - '0') > 9;
  };
  if (n < 8 || p[4] != '-') return false;
  const unsigned year = unsigned(p[0] - '0') * 1000 + unsigned(p[1] - '0') * 100 + unsigned(p[2] - '0') * 10 +
                        unsigned(p[3] - '0');
  std::size_t i = 5;
  unsigned month = 0;
  unsigned day = 0;
  if (!small(i, month) || i == n || p[i] != '-') return false;
  ++i;
  if (!small(i, day)) return false;
  double fraction = 0;
  bool timed = false;
  if (i != n) {
    if (p[i] != ' ') return false;
    ++i;
    unsigned hours = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;
    if (!small(i, hours) || i == n || p[i] != ':') return false;
    ++i;
    if (!small(i, minutes)) return false;
    if (i != n) {
      if (p[i] != ':') return false;
      ++i;
      if (!small(i, seconds) || i != n) return false;
    }
    timed = true;
    // As digit_time reads it; hours of two digits are always in range.
    if (minutes >= 60 || seconds >= 60) {
      out.value = keep_text ? text_value(text) : Value();
      return true;
    }
    fraction = (double(seconds) + double(minutes) * 60 + double(hours) * 3600) / 86400;
  }
  // As year_first_date reads it; no date leaves the text.
  const bool valid = month >= 1 && month <= 12 && year >= 1900 && day >= 1 &&
                     day <= unsigned(days_in_month(year, month, date1904));
  const std::optional<double> serial = valid ? date_to_serial(date1904, year, month, day) : std::nullopt;
  if (!serial) {
    out.value = keep_text ? text_value(text) : Value();
    return true;
  }
  if (timed) {
    out.value = Value::number(*serial + fraction);
    out.implied_format = FMT_DATE_TIME;
  } else {
    out.value = Value::number(*serial);
    out.implied_format = FMT_ISO_DATE;
  }
  return true;
}

// Whether the two texts are equal, the first's ASCII letters in any case; `lower` is lower case.
bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] | 0x20) != lower[i]) return false;
  }
  return true;
}

// The commonest shapes of typed text read into `out` without the general machinery; each answer is
// exactly the one the general reading gives. False: the text needs the general reading.
//  - A plain decimal, "-"? digits ("." digits)?, is a number with no implied format.
//  - Digits "-" digits "-" digits, and that, one space and digits ":" digits (":" digits)?, can only
//    be a date, or a date and a time: the number and time readings refuse them at the first "-".
//  - A text starting with an ASCII letter reads as a value only as TRUE or FALSE or as a date whose
//    first word is a month name; when the letter begins neither, the text stays text.
//  - TRUE and FALSE in any case, without white space, are booleans.
//  - A text without ASCII digits can be no number, fraction, time or date; when its first character
//    is no white space and neither "t", "f" nor "#", it cannot be TRUE, FALSE or an error either. Led
//    by "t" or "f" and ended by a printable ASCII character other than a space, it has no white space
//    to trim at either end, so it is TRUE or FALSE only as it stands. Led by spaces or tabs, it is
//    TRUE, FALSE or an error only when its first other character begins one.
// `text` is not empty and does not start with an apostrophe; `out` is empty. What it calls here is
// made part of it, the setting of the answer's value among them.
[[gnu::flatten]] bool quick_input(std::string_view text, bool date1904, bool keep_text, ParsedInput& out) {
  if (double number = 0; plain_decimal_value(text, number)) {
    out.value = Value::number(number);
    return true;
  }
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (*p == '-') ++p;
  const char* const digits = p;
  while (p != end && typed_input_is_digit(*p)) ++p;
  std::ptrdiff_t decimals = 0;
  if (p != digits) {
    if (p != end && *p == '.') {
      const char* const fraction = ++p;
      while (p != end && typed_input_is_digit(*p)) ++p;
      if (p == fraction) return false;
      decimals = p - fraction;
    }
    if (p != end) {
      // Only a run of digits can be the year of a date written year first: "29.5-9-3" is none.
      if (*begin == '-' || decimals != 0) return false;
      if (p - begin == 4 && plain_iso_date(text, date1904, keep_text, out)) return true;
      auto shaped = iso_date_shape(text, p - begin, date1904, keep_text);
      if (!shaped) return false;
      out = std::move(*shaped);
      return true;
    }
    // A plain decimal of more than 15 digits (plain_decimal_value takes the shorter ones).
    double value = 0;
    const auto read = std::from_chars(digits, end, value, std::chars_format::general);
    if (read.ec != std::errc{} || read.ptr != end) return false;  // out of range: the general rules
    if (*begin == '-') value = -value;
    out.value = Value::number(value == 0 ? 0.0 : value);
    return true;
  }
  if (plain_word_text(text)) {
    if (keep_text) out.value = text_value(text);
    return true;
  }
  if (equals_lower(text, "true")) {
    out.value = Value::boolean(true);
    return true;
  }
  if (equals_lower(text, "false")) {
    out.value = Value::boolean(false);
    return true;
  }
  for (const char* q = begin; q != end; ++q) {
    if (typed_input_is_digit(*q)) return false;
  }
  switch (*begin) {
    case 't': case 'T': case 'f': case 'F': {
      const char last = end[-1];
      if (last <= ' ' || last > '~') return false;
      break;
    }
    case '#': return false;
    case ' ': case '\t': {
      // Trimmed, the text starts with its first character past the spaces and tabs; when that is
      // printable ASCII and begins neither TRUE, FALSE nor an error, the text stays text.
      const char* q = begin;
      while (q != end && (*q == ' ' || *q == '\t')) ++q;
      if (q == end || *q <= ' ' || *q > '~' || *q == '#' || ascii_lower_char(*q) == 't' || ascii_lower_char(*q) == 'f') {
        return false;
      }
      break;
    }
    default: {
      std::size_t pos = 0;
      if (is_unicode_white_space(decode_utf8(text, pos))) return false;
      break;
    }
  }
  if (keep_text) out.value = text_value(text);
  return true;
}

}  // namespace

std::optional<ParsedNumber> parse_number_input(std::string_view text, bool date1904) {
  // Parentheses around the whole text negate whatever the inside reads as; when the inside does
  // not read, nothing else is tried. Peeled in a loop so deep nesting costs no stack.
  bool negate = false;
  while (text.size() > 1 && text.front() == '(' && text.back() == ')') {
    text = trim_white_space(text.substr(1, text.size() - 2));
    negate = !negate;
  }
  auto result = parse_shapes(text, date1904);
  if (result && negate) result->value = -result->value;
  return result;
}

namespace {

ParsedInput parse_input_general_keeping(std::string_view text, bool date1904, bool keep_text) {
  if (text.empty()) return {Value(), std::nullopt};
  if (text.front() == '\'') return {text_value(text.substr(1)), std::nullopt};
  const std::string_view t = trim_white_space(text);
  if (equals_ascii_nocase(t, "true")) return {Value::boolean(true), std::nullopt};
  if (equals_ascii_nocase(t, "false")) return {Value::boolean(false), std::nullopt};
  if (const auto kind = parse_error_literal(t)) return {Value::error(*kind), std::nullopt};
  return number_or_text(parse_number_input(t, date1904), text, keep_text);
}

ParsedInput parse_input_keeping(std::string_view text, bool date1904, bool keep_text) {
  ParsedInput out;
  if (text.empty()) return out;
  if (text.front() == '\'') {
    out.value = text_value(text.substr(1));
  } else if (!quick_input(text, date1904, keep_text, out)) {
    out = parse_input_general_keeping(text, date1904, keep_text);
  }
  return out;
}

}  // namespace

ParsedInput parse_input(std::string_view text, bool date1904) { return parse_input_keeping(text, date1904, true); }

ParsedInput parse_input_value(std::string_view text, bool date1904) {
  return parse_input_keeping(text, date1904, false);
}

ParsedInput parse_input_general(std::string_view text, bool date1904) {
  return parse_input_general_keeping(text, date1904, true);
}

}  // namespace quorvel::core
