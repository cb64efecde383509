// ODS cell values and text: a cell's attributes, its displayed text under the OpenDocument
// white-space rules, and the turning of value type, stored value and text into one model value.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/dates.hpp"
#include "core/value.hpp"
#include "model/style.hpp"
#include "xlsx/csv_import.hpp"
#include "xlsx/ods_import.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

constexpr std::string_view UNSUPPORTED_NOTICE =
    "Some ODS values or formula caches were unsupported or missing; their displayed text (or raw value) was "
    "kept as text. A formula without either is marked [Unavailable ODS formula result].";
constexpr std::string_view UNAVAILABLE_RESULT = "[Unavailable ODS formula result]";
constexpr std::string_view UNSUPPORTED_VALUE = "[Unsupported ODS value]";

constexpr std::string_view FORMAT_DATE = "yyyy-mm-dd";
constexpr std::string_view FORMAT_DATE_TIME = "yyyy-mm-dd hh:mm:ss.000";
constexpr std::string_view FORMAT_DURATION = "[h]:mm:ss.000";
constexpr std::string_view FORMAT_PERCENT = "0.00%";

// Checked before the sign is put back, so it bounds negative durations as well.
constexpr double LAST_DURATION_DAYS = 2'958'465;

FileError text_too_large() { return FileError{FileError::TooLarge, "ODS cell text exceeds 1 MiB"}; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

int two_digits(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

// Appends `n` bytes of `c` or of `s` within the cell's text limit.
core::Result<core::Unit, FileError> append_checked(std::string& text, std::string_view s) {
  // Comparing with the room left, not with a sum, cannot wrap. The subtraction holds because the
  // text starts empty and grows in this code only through these two overloads, so it never passes
  // the limit.
  if (s.size() > ODS_MAX_CELL_TEXT - text.size()) return Err{text_too_large()};
  text.append(s);
  return core::Unit{};
}
core::Result<core::Unit, FileError> append_checked(std::string& text, std::size_t n, char c) {
  if (n > ODS_MAX_CELL_TEXT - text.size()) return Err{text_too_large()};
  text.append(n, c);
  return core::Unit{};
}

// White space in a paragraph is held back as a flag and written as one space only when more
// content follows, which is how trailing white space disappears.
core::Result<core::Unit, FileError> flush_pending_space(OdsCell& cell) {
  if (!cell.pending_space) return core::Unit{};
  cell.pending_space = false;
  return append_checked(cell.text, 1, ' ');
}

// The number a "float", "currency" or "percentage" value text denotes: decimal, finite, whole text.
std::optional<double> parse_float_value(std::string_view text) {
  // from_chars takes a leading minus but no plus, so the plus is removed here. Another sign after
  // it is refused, or "+-5" would read as -5.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used, so "12 kg" fails after the 12. from_chars also reads "inf" and
  // "nan", which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The Rust-style message of an unsigned 32-bit integer parse, or none when `text` reads.
std::optional<std::string_view> u32_parse_failure(std::string_view text, std::uint32_t& out) {
  if (text.empty()) return "cannot parse integer from empty string";
  std::string_view digits = text;
  if (digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return "invalid digit found in string";
  std::uint64_t value = 0;
  // Overflow is only noted, so a later bad character still decides the message: "99999999999x"
  // reports an invalid digit, "99999999999" a number too large. Once it is set, value stops
  // growing and the 64-bit sum cannot wrap.
  bool overflow = false;
  for (const char c : digits) {
    if (!is_digit(c)) return "invalid digit found in string";
    if (!overflow) {
      value = value * 10 + std::uint64_t(c - '0');
      if (value > 0xFFFF'FFFFull) overflow = true;
    }
  }
  if (overflow) return "number too large to fit in target type";
  out = static_cast<std::uint32_t>(value);
  return std::nullopt;
}

// The remembered ids belong to the given style table, so formats and styles must stay a pair for
// the whole import.
std::uint32_t ods_format_style(std::string_view code, OdsFormatStyles& formats, model::StyleTable& styles) {
  for (const auto& [known, id] : formats) {
    if (known == code) return id;
  }
  const std::uint32_t id = style_with_number_format(styles, 0, code);
  formats.emplace_back(std::string(code), id);
  return id;
}

// When supported is false, value and format carry nothing and finish_ods_cell picks a text to keep
// instead.
struct Outcome {
  core::Value value;
  std::optional<std::string_view> format;
  bool supported = true;
};

Outcome unsupported() { return Outcome{core::Value(), std::nullopt, false}; }

// Chooses by the value type, compared exactly as written. A type outside the list, such as the
// "error" set by open_ods_cell, reaches the last line and is unsupported. A formula with no saved
// result is unsupported rather than blank, so it leads to the notice.
Outcome evaluate(const OdsCell& cell) {
  const std::optional<std::string>& v = cell.value_text;
  if (!cell.value_type) {
    if (cell.has_formula) return unsupported();
    if (cell.text.empty()) return Outcome{};
    return Outcome{core::text_value(cell.text), std::nullopt, true};
  }
  const std::string& type = *cell.value_type;
  if (type == "void") {
    if (cell.has_formula) return unsupported();
    return Outcome{};
  }
  if (type == "float" || type == "currency" || type == "percentage") {
    if (!v) return unsupported();
    const auto number = parse_float_value(*v);
    if (!number) return unsupported();
    // A percentage keeps its stored number and only gains a format: "0.25" stays 0.25 and displays
    // as 25.00%. A currency keeps the number alone.
    return Outcome{core::Value::number(*number),
                   type == "percentage" ? std::optional<std::string_view>(FORMAT_PERCENT) : std::nullopt, true};
  }
  if (type == "date") {
    if (!v) return unsupported();
    const auto date = parse_ods_date(*v);
    if (!date) return unsupported();
    return Outcome{core::Value::number(date->serial), date->format, true};
  }
  if (type == "time") {
    if (!v) return unsupported();
    const auto days = parse_ods_duration(*v);
    if (!days) return unsupported();
    return Outcome{core::Value::number(*days), FORMAT_DURATION, true};
  }
  if (type == "boolean") {
    if (v && (*v == "true" || *v == "1")) return Outcome{core::Value::boolean(true), std::nullopt, true};
    if (v && (*v == "false" || *v == "0")) return Outcome{core::Value::boolean(false), std::nullopt, true};
    return unsupported();
  }
  if (type == "string") {
    // The stored string goes before the paragraphs. Without it the paragraph count decides, not
    // the text: a formula with one empty paragraph has an empty string as its result, while one
    // with no paragraph has no result at all.
    if (v) return Outcome{core::text_value(*v), std::nullopt, true};
    if (cell.paragraphs == 0 && cell.has_formula) return unsupported();
    return Outcome{core::text_value(cell.text), std::nullopt, true};
  }
  return unsupported();
}

}  // namespace

// ---- Attributes and text ------------------------------------------------------------------------

core::Result<OdsCell, FileError> open_ods_cell(const OdsElement& element, bool covered) {
  OdsCell cell;
  cell.state = OdsCell::State::InCell;
  cell.covered = covered;

  // Only "error" counts in the calcext type, and then it overrides the office type; other calcext
  // values are ignored.
  auto calc_type = ods_attribute(element, OdsNamespace::Calcext, "value-type");
  if (!calc_type) return Err{std::move(calc_type.error())};
  if (calc_type->has_value() && **calc_type == "error") {
    cell.value_type = std::string("error");
  } else {
    auto office_type = ods_attribute(element, OdsNamespace::Office, "value-type");
    if (!office_type) return Err{std::move(office_type.error())};
    cell.value_type = std::move(*office_type);
  }

  struct CountAttribute {
    std::string_view name;
    std::uint32_t max;
    std::uint32_t* target;
  };
  // Repeats may use the full 32-bit range, while spans are held to the sheet's size. The pointers
  // lead into the local cell and are used up before it is returned.
  const CountAttribute counts[] = {
      {"number-columns-repeated", ODS_MAX_COUNT, &cell.columns_repeated},
      {"number-columns-spanned", core::COL_COUNT, &cell.columns_spanned},
      {"number-rows-spanned", core::ROW_COUNT, &cell.rows_spanned},
  };
  for (const auto& count : counts) {
    auto text = ods_attribute(element, OdsNamespace::Table, count.name);
    if (!text) return Err{std::move(text.error())};
    auto n = parse_ods_count(text->has_value() ? std::optional<std::string_view>(**text) : std::nullopt, count.max);
    if (!n) return Err{std::move(n.error())};
    *count.target = *n;
  }

  // The attribute holding the value depends on the type, so the type is read first. Numeric types,
  // "error", unknown types and a missing type all use "value", which finish_ods_cell can fall back
  // on as text.
  std::string_view value_attribute = "value";
  if (cell.value_type) {
    const std::string& t = *cell.value_type;
    if (t == "date") {
      value_attribute = "date-value";
    } else if (t == "time") {
      value_attribute = "time-value";
    } else if (t == "string") {
      value_attribute = "string-value";
    } else if (t == "boolean") {
      value_attribute = "boolean-value";
    }
  }
  auto value = ods_attribute(element, OdsNamespace::Office, value_attribute);
  if (!value) return Err{std::move(value.error())};
  cell.value_text = std::move(*value);

  auto formula = ods_attribute(element, OdsNamespace::Table, "formula");
  if (!formula) return Err{std::move(formula.error())};
  cell.has_formula = formula->has_value();
  return cell;
}

// Paragraphs are joined by count, not by text, so an empty one still takes a line: "a", "" and "b"
// give a, two line feeds, b. Clearing pending_space drops white space left at the end of the
// previous paragraph, and clearing written makes leading white space vanish in this one.
core::Result<core::Unit, FileError> begin_ods_paragraph(OdsCell& cell, std::size_t position) {
  if (cell.paragraphs > 0) {
    auto r = append_checked(cell.text, 1, '\n');
    if (!r) return r;
  }
  cell.state = OdsCell::State::InParagraph;
  cell.paragraph_position = position;
  cell.written = false;
  cell.pending_space = false;
  ++cell.paragraphs;
  return core::Unit{};
}

// The collapsing state lives in the cell, so a paragraph may arrive in pieces: "a " and then " b"
// give "a b". Text outside a paragraph is skipped without an error.
core::Result<core::Unit, FileError> append_ods_text(OdsCell& cell, std::string_view text) {
  if (cell.state != OdsCell::State::InParagraph) return core::Unit{};
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (is_white(text[i])) {
      // White space before the first content leaves the flag false; after content, a run of any
      // length sets the same flag and ends up as one space.
      cell.pending_space = cell.written;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && !is_white(text[j])) ++j;
    auto r = flush_pending_space(cell);
    if (!r) return r;
    r = append_checked(cell.text, text.substr(i, j - i));
    if (!r) return r;
    cell.written = true;
    i = j;
  }
  return core::Unit{};
}

// Adds exact characters that are not collapsed. Any kind other than Space and Tab is taken as a
// line break, so callers must pass only the three kinds meant for it.
core::Result<core::Unit, FileError> append_ods_spaces(OdsCell& cell, OdsElementKind kind, const OdsElement& element) {
  if (cell.state != OdsCell::State::InParagraph) return core::Unit{};
  std::uint32_t count = 1;
  char c = ' ';
  if (kind == OdsElementKind::Space) {
    auto attr = ods_attribute(element, OdsNamespace::Text, "c");
    if (!attr) return Err{std::move(attr.error())};
    if (attr->has_value()) {
      if (const auto failure = u32_parse_failure(**attr, count)) {
        return Err{FileError{FileError::Xml, "ODS: " + std::string(*failure)}};
      }
      if (count > ODS_MAX_CELL_TEXT) return Err{FileError{FileError::TooLarge, "ODS repeated spaces exceed 1 MiB"}};
    }
  } else if (kind == OdsElementKind::Tab) {
    c = '\t';
  } else {
    c = '\n';
  }
  // A held-back space comes before the explicit ones: "a ", a space element with a count of 2,
  // then "b" give a, three spaces, b. Setting written also keeps white space that follows the
  // element, even at the start of a paragraph. A count of 0 adds no characters but still does
  // both.
  auto r = flush_pending_space(cell);
  if (!r) return r;
  cell.written = true;
  return append_checked(cell.text, count, c);
}

void end_ods_paragraph(OdsCell& cell) {
  if (cell.state == OdsCell::State::InParagraph) cell.state = OdsCell::State::InCell;
}

// Closes the cell. Its text may be moved out, so the content must not be read afterwards.
model::Cell finish_ods_cell(OdsCell& cell, OdsFormatStyles& formats, model::StyleTable& styles,
                            ImportWarnings& warnings) {
  Outcome outcome = evaluate(cell);
  model::Cell result;
  if (!outcome.supported) {
    push_warning_str(warnings, UNSUPPORTED_NOTICE);
    // The displayed text is preferred, then the raw stored value, then a marker. A date of
    // "1899-12-31" shown as "31 Dec 1899" becomes that text, because parse_ods_date refuses years
    // before 1900; without displayed text it becomes "1899-12-31".
    if (!cell.text.empty()) {
      result.value = core::text_value_owned(std::move(cell.text));
    } else if (cell.value_text) {
      result.value = core::text_value(*cell.value_text);
    } else {
      result.value = core::text_value(cell.has_formula ? UNAVAILABLE_RESULT : UNSUPPORTED_VALUE);
    }
  } else {
    result.value = std::move(outcome.value);
    if (outcome.format) result.style = ods_format_style(*outcome.format, formats, styles);
  }
  cell.state = OdsCell::State::NoCell;
  return result;
}

// ---- Dates and durations ------------------------------------------------------------------------

std::optional<double> parse_ods_seconds(std::string_view text) {
  // These digit checks are stricter than from_chars, which would also take "-5", "1e3", "5." and
  // ".5"; all four are refused here.
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  if (!all_digits(whole)) return std::nullopt;
  if (dot != std::string_view::npos && !all_digits(text.substr(dot + 1))) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<OdsDate> parse_ods_date(std::string_view text) {
  const std::size_t t = text.find('T');
  const std::string_view date = text.substr(0, t);
  // The fixed length and dashes must be checked before the fields are cut out, and the digits
  // before two_digits reads them.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  if (!all_digits(date.substr(0, 4)) || !all_digits(date.substr(5, 2)) || !all_digits(date.substr(8, 2))) {
    return std::nullopt;
  }
  const int year = two_digits(date.substr(0, 2)) * 100 + two_digits(date.substr(2, 2));
  const int month = two_digits(date.substr(5, 2));
  const int day = two_digits(date.substr(8, 2));
  if (year < 1900 || month < 1 || month > 12 || day < 1) return std::nullopt;
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By the Gregorian rule 2000-02-29 passes but 1900-02-29 is refused, although the 1900 date
  // system has a serial for it.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int length = month == 2 && leap ? 29 : lengths[month - 1];
  if (day > length) return std::nullopt;
  const auto serial = core::date_to_serial(false, year, month, day);
  if (!serial) return std::nullopt;
  if (t == std::string_view::npos) return OdsDate{*serial, FORMAT_DATE};

  const std::string_view time = text.substr(t + 1);
  const std::size_t c1 = time.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  const std::size_t c2 = time.find(':', c1 + 1);
  // Exactly two colons are allowed. An offset such as "+02:00" brings a third and fails here,
  // while a final "Z" fails in the checks of the seconds.
  if (c2 == std::string_view::npos || time.find(':', c2 + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view hh = time.substr(0, c1);
  const std::string_view mm = time.substr(c1 + 1, c2 - c1 - 1);
  const std::string_view ss = time.substr(c2 + 1);
  if (hh.size() != 2 || !all_digits(hh) || mm.size() != 2 || !all_digits(mm)) return std::nullopt;
  const int hours = two_digits(hh);
  const int minutes = two_digits(mm);
  if (hours > 23 || minutes > 59) return std::nullopt;
  const std::size_t dot = ss.find('.');
  if ((dot == std::string_view::npos ? ss.size() : dot) != 2) return std::nullopt;
  const auto seconds = parse_ods_seconds(ss);
  if (!seconds || !(*seconds < 60)) return std::nullopt;
  // 18:00:00 is 64800 seconds and adds 0.75 to the serial. 00:00:00 adds nothing but still gets
  // the date and time format.
  const double day_seconds = double(hours) * 3600 + double(minutes) * 60 + *seconds;
  return OdsDate{*serial + day_seconds / 86400, FORMAT_DATE_TIME};
}

// Sums everything in seconds and divides once: P1DT2H30M is 86400 + 7200 + 1800 = 95400 seconds,
// about 1.104 days. Parts may exceed their clock range, so PT90M gives 0.0625. Years and months,
// as in P1Y, are refused.
std::optional<double> parse_ods_duration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] != 'P') return std::nullopt;
  text.remove_prefix(1);

  double seconds = 0;
  const std::size_t d = text.find('D');
  bool days_only = false;
  if (d != std::string_view::npos) {
    const std::string_view days = text.substr(0, d);
    if (!all_digits(days)) return std::nullopt;
    double value = 0;
    for (const char c : days) value = value * 10 + double(c - '0');
    seconds = value * 86400;
    text.remove_prefix(d + 1);
    // P2D is complete without a time part, but P2DT is not: whatever follows the days must start
    // with T and hold at least one component.
    days_only = text.empty();
  }
  if (!days_only) {
    if (text.empty() || text[0] != 'T') return std::nullopt;
    text.remove_prefix(1);
    // Components "nH", "nM", "n[.f]S", each at most once and in that order; at least one.
    int last = -1;
    bool any = false;
    while (!text.empty()) {
      std::size_t i = 0;
      while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) ++i;
      if (i == 0 || i >= text.size()) return std::nullopt;
      const std::string_view number = text.substr(0, i);
      const char designator = text[i];
      const int order = designator == 'H' ? 0 : designator == 'M' ? 1 : designator == 'S' ? 2 : -1;
      // An unknown letter has order -1 and last starts at -1, so this one comparison refuses
      // unknown letters, repeats and a wrong order.
      if (order <= last) return std::nullopt;
      last = order;
      if (order < 2) {
        if (!all_digits(number)) return std::nullopt;
        double value = 0;
        for (const char c : number) value = value * 10 + double(c - '0');
        seconds += value * (order == 0 ? 3600 : 60);
      } else {
        const auto s = parse_ods_seconds(number);
        if (!s) return std::nullopt;
        seconds += *s;
      }
      any = true;
      text.remove_prefix(i + 1);
    }
    if (!any) return std::nullopt;
  }
  const double days = seconds / 86400;
  // A very long run of digits grows to infinity instead of wrapping, and is refused here.
  if (!std::isfinite(days) || days > LAST_DURATION_DAYS) return std::nullopt;
  return negative ? -days : days;
}

}  // namespace quorvel::xlsx
