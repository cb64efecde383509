/*
 * Turns a cell value and a parsed number format into display text, choosing the section by sign,
 * zero or condition and then rendering its tokens from left to right. Numbers go through
 * render_number_value, which picks one section and passes the absolute value to the renderer for
 * its kind; text goes to the text section if there is one. QuickDateTime is a second path for date
 * and time formats: its `of` compiles the section into parts once, and `write` puts each number
 * straight into a caller's buffer. Both paths share split_serial, rounding_unit, twelve_hour_clock
 * and the name tables, but each has its own switch over the date parts, so a change to one switch
 * must be made in the other or their texts will differ.
 */
#include "numfmt/render.hpp"
#include "numfmt/quick_datetime.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/dates.hpp"
#include "numfmt/general.hpp"
#include "numfmt/number_section.hpp"

namespace quorvel::numfmt {

namespace {

constexpr std::array<std::string_view, 12> month_names = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
// Indexed by date.weekday, with 0 for Sunday. The three-letter forms are cut from the front of
// these names, as are the short month forms, which works by bytes because the names are plain
// ASCII.
constexpr std::array<std::string_view, 7> weekday_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};

constexpr std::int64_t ms_per_day = 86'400'000;
constexpr std::string_view unshowable_text = "########";

// Shows x with its own sign in at most 11 characters. It takes the signed number, unlike the
// section renderers, so no minus is added afterwards.
FormattedText general_fallback(double x) {
  FormattedText out;
  std::optional<std::string> text = format_general_fit(x, 11);
  out.text = text ? std::move(*text) : std::string(unshowable_text);
  out.numeric = true;
  return out;
}

// A section without a condition gives false here, not true, so callers test condition_op
// themselves before they rely on the answer.
bool condition_holds(const FormatSection& s, double x) {
  const double v = s.condition_value;
  switch (s.condition_op) {
    case ConditionOp::Eq: return x == v;
    case ConditionOp::Ne: return x != v;
    case ConditionOp::Lt: return x < v;
    case ConditionOp::Le: return x <= v;
    case ConditionOp::Gt: return x > v;
    case ConditionOp::Ge: return x >= v;
    case ConditionOp::None: return false;
  }
  return false;
}

// Only the first fill of a section counts; later ones are dropped. The offset is the length of the
// text so far, so this must run at the fill's own place in the token order, before later tokens
// are appended.
void record_fill(SectionText& out, const FormatToken& t) {
  if (!out.fill) {
    out.fill = t.fill;
    out.fill_at = out.text.size();
  }
}

// The inserted minus moves everything one byte to the right, so a recorded fill position has to
// move with it. Without a fill the offset is left alone.
void put_minus(std::string& text, const std::optional<char32_t>& fill, std::size_t& fill_at) {
  text.insert(text.begin(), '-');
  if (fill) ++fill_at;
}

// A serial as whole days and the milliseconds of its day, rounded to `unit` milliseconds; a time that
// rounds up to midnight belongs to the next day.
struct DayAndTime {
  // After split_serial, ms lies in 0 to ms_per_day - 1 for a serial that is not negative.
  std::int64_t day = 0;
  std::int64_t ms = 0;
};

// Rounding happens once on the whole time of day, before anything is cut into hours, minutes and
// seconds, so a carry reaches every field. With unit 1000, 1.999999 has 86,399,913.6 ms, which
// rounds to 86,400,000 and so becomes day 2 at 0 ms.
DayAndTime split_serial(double x, double unit) {
  const double dayf = std::floor(x);
  DayAndTime out;
  out.ms = static_cast<std::int64_t>(std::round((x - dayf) * 86'400'000.0 / unit) * unit);
  out.day = static_cast<std::int64_t>(dayf);
  // The fraction is below 1 and the units in use divide a day evenly, so rounding reaches at most
  // one full day and a single step to the next day is enough.
  if (out.ms > ms_per_day - 1) {
    ++out.day;
    out.ms -= ms_per_day;
  }
  return out;
}

// Milliseconds of the rounding a section's sub-second places ask for.
double rounding_unit(bool has_subsecond, unsigned places) {
  // One place rounds to 100 ms, two to 10 ms, three or more to 1 ms. Without a sub-second part the
  // time is rounded to whole seconds, not cut off.
  return !has_subsecond ? 1000 : places >= 3 ? 1 : places == 2 ? 10 : 100;
}

// An hour of the day on the twelve-hour clock.
std::int64_t twelve_hour_clock(std::int64_t hour) {
  // Midnight (0) and noon (12) both show as 12; 13 becomes 1 and 23 becomes 11.
  if (hour == 0 || hour == 12) return 12;
  return hour > 12 ? hour - 12 : hour;
}

}  // namespace

// A count of 0 or 1 means no padding, and a number longer than count is never cut: 7 with count 2
// gives "07", 123 with count 2 gives "123". Padding stops at 20 digits, the longest a 64-bit
// number can be, which bounds the size of the result.
std::string pad_number(std::uint64_t n, unsigned count) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  std::string digits(buf, r.ptr);
  if (count >= 2) {
    const std::size_t width = std::min<unsigned>(count, 20);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  }
  return digits;
}

// Each text placeholder receives the whole text, so a section with two of them shows it twice.
SectionText render_text_section(const FormatSection& section, std::string_view text) {
  SectionText out;
  for (const FormatToken& t : section.tokens) {
    switch (t.kind) {
      case TokenKind::FillChar:
        record_fill(out, t);
        break;
      case TokenKind::TextPlaceholder:
        out.text.append(text);
        break;
      case TokenKind::Literal:
        out.text += t.text;
        break;
      default:
        out.text += token_literal_text(t);
        break;
    }
  }
  return out;
}

// x comes without its sign, and the caller chooses width so that a minus still fits when it has to
// add one.
SectionText render_general_section(const FormatSection& section, double x, int width) {
  SectionText out;
  for (const FormatToken& t : section.tokens) {
    switch (t.kind) {
      case TokenKind::FillChar:
        record_fill(out, t);
        break;
      case TokenKind::General: {
        std::optional<std::string> g = format_general_fit(x, width);
        if (g) {
          out.text += *g;
        } else {
          // When the number does not fit, the General token alone becomes a run of 1 to 11 hash
          // signs; the literals around it stay.
          out.text.append(width <= 0 ? 1 : static_cast<std::size_t>(std::min(width, 11)), '#');
        }
        break;
      }
      case TokenKind::Literal:
        out.text += t.text;
        break;
      default:
        out.text += token_literal_text(t);
        break;
    }
  }
  return out;
}

// Gives nothing when x cannot be shown as a date: not finite, negative, at or past the end of the
// date system, or refused by serial_to_datetime. The caller decides what to show instead.
std::optional<SectionText> render_datetime_section(const FormatSection& section, double x, bool date1904) {
  // Exclusive upper limits for the two date systems; they differ by 1462 days, the distance
  // between the two starting points.
  const double end = date1904 ? 2'957'004.0 : 2'958'466.0;
  if (!std::isfinite(x) || x < 0 || x >= end) return std::nullopt;

  // A pass over all tokens comes first because later tokens affect earlier ones: in h:mm AM/PM the
  // marker at the end changes how the hour at the start is shown, and the number of sub-second
  // places sets the rounding for every field.
  unsigned places = 0;
  bool has_subsecond = false, needs_date = false, twelve_hour = false;
  for (const FormatToken& t : section.tokens) {
    if (t.kind != TokenKind::DateTime) continue;
    switch (t.part) {
      case DatePart::SubSecond:
        has_subsecond = true;
        places = std::max<unsigned>(places, t.count);
        break;
      case DatePart::Year:
      case DatePart::Month:
      case DatePart::Day:
        needs_date = true;
        break;
      case DatePart::AmPm:
      case DatePart::AmPmLetters:
        twelve_hour = true;
        break;
      default:
        break;
    }
  }
  const auto [day, ms] = split_serial(x, rounding_unit(has_subsecond, places));
  // Whole time since serial 0, for the elapsed parts, which do not wrap at a day: 1.5 gives
  // 129,600,000 ms, so elapsed hours show 36 while the plain hour shows 12.
  const std::int64_t elapsed = day * ms_per_day + ms;

  core::DateTimeParts date;
  // The calendar lookup is skipped for pure times, so they cannot fail on it. The Year, Month and
  // Day cases below read `date`, and these are the very parts that set needs_date.
  if (needs_date) {
    std::optional<core::DateTimeParts> parts = core::serial_to_datetime(date1904, static_cast<double>(day));
    if (!parts) return std::nullopt;
    date = *parts;
  }

  std::int64_t hour = ms / 3'600'000;
  const std::int64_t minute = (ms / 60'000) % 60;
  const std::int64_t second = (ms / 1000) % 60;
  // Taken from ms and not from hour, since hour may be rewritten to the twelve-hour clock on the
  // next line. Noon itself, 43,200,000 ms, counts as PM.
  const bool morning = ms < 43'200'000;
  if (twelve_hour) hour = twelve_hour_clock(hour);

  SectionText out;
  for (const FormatToken& t : section.tokens) {
    if (t.kind == TokenKind::FillChar) {
      record_fill(out, t);
      continue;
    }
    if (t.kind != TokenKind::DateTime) {
      out.text += token_literal_text(t);
      continue;
    }
    const unsigned count = t.count;
    switch (t.part) {
      case DatePart::Year:
        // Years have two widths only: a count up to 2 gives the last two digits (2005 as "05"),
        // any larger count gives at least four.
        if (count <= 2) {
          out.text += pad_number(static_cast<std::uint64_t>(date.year % 100), 2);
        } else {
          out.text += pad_number(static_cast<std::uint64_t>(date.year), 4);
        }
        break;
      case DatePart::Month: {
        // The clamp keeps the table index in range whatever month the parts hold. Counts 1 and 2
        // show the number, 3 the short name, 5 the first letter, and others the full name.
        const std::string_view name = month_names[static_cast<std::size_t>(std::clamp(date.month, 1, 12) - 1)];
        if (count <= 2) {
          out.text += pad_number(static_cast<std::uint64_t>(date.month), count);
        } else if (count == 3) {
          out.text += name.substr(0, 3);
        } else if (count == 5) {
          out.text += name.substr(0, 1);
        } else {
          out.text += name;
        }
        break;
      }
      case DatePart::Day: {
        const std::string_view name = weekday_names[static_cast<std::size_t>(std::clamp(date.weekday, 0, 6))];
        if (count <= 2) {
          out.text += pad_number(static_cast<std::uint64_t>(date.day), count);
        } else if (count == 3) {
          out.text += name.substr(0, 3);
        } else {
          out.text += name;
        }
        break;
      }
      case DatePart::Hour:
        out.text += pad_number(static_cast<std::uint64_t>(hour), count);
        break;
      case DatePart::Minute:
        out.text += pad_number(static_cast<std::uint64_t>(minute), count);
        break;
      case DatePart::Second:
        out.text += pad_number(static_cast<std::uint64_t>(second), count);
        break;
      case DatePart::SubSecond: {
        // Padding to three digits keeps the leading zeros of the fraction: 50 ms becomes "050", so
        // two places show ".05". The time was already rounded for the widest sub-second part, so
        // cutting digits there drops only zeros. Places past the third are filled with zeros, as
        // nothing finer than a millisecond is kept.
        const std::string millis = pad_number(static_cast<std::uint64_t>(ms % 1000), 3);
        out.text.push_back('.');
        out.text.append(millis, 0, std::min<unsigned>(count, 3));
        if (count > 3) out.text.append(count - 3, '0');
        break;
      }
      case DatePart::ElapsedHours:
        out.text += pad_number(static_cast<std::uint64_t>(elapsed / 3'600'000), count);
        break;
      case DatePart::ElapsedMinutes:
        out.text += pad_number(static_cast<std::uint64_t>(elapsed / 60'000), count);
        break;
      case DatePart::ElapsedSeconds:
        out.text += pad_number(static_cast<std::uint64_t>(elapsed / 1000), count);
        break;
      case DatePart::AmPm:
        out.text += morning ? "AM" : "PM";
        break;
      case DatePart::AmPmLetters:
        out.text.push_back(morning ? t.am_letter : t.pm_letter);
        break;
    }
  }
  return out;
}

// Chooses the section, renders the absolute value through it, then settles the sign. A format that
// is General, or has no numeric section to use, goes to general_fallback, and so does a number
// that no section accepts.
RenderedNumber render_number_value(const NumberFormat& format, double x, bool date1904) {
  RenderedNumber result;
  const std::size_t n = format.numeric_section_count;
  if (format.is_general || n == 0 || format.sections.size() < n) {
    result.formatted = general_fallback(x);
    return result;
  }

  const bool cond0 = format.sections[0].condition_op != ConditionOp::None;
  const bool cond1 = n >= 2 && format.sections[1].condition_op != ConditionOp::None;
  std::size_t index = 0;
  // Without conditions the sections go by sign: the second takes negatives and the third takes
  // zero. With only two sections zero stays in the first.
  if (!cond0 && !cond1) {
    if (n >= 2 && x < 0) {
      index = 1;
    } else if (x == 0 && n >= 3) {
      index = 2;
    }
  } else {
    // With conditions the sections are tried in order, and sign and zero no longer matter. A
    // second section without a condition takes whatever the first refused. If only the second has
    // a condition and it fails, the first is used.
    if (cond0 && condition_holds(format.sections[0], x)) {
      index = 0;
    } else if (!cond1 || condition_holds(format.sections[1], x)) {
      index = 1;
    } else {
      index = cond0 ? 2 : 0;
    }
    // The choice can land past the last numeric section. For example, with a single section that
    // requires x > 100, the number 5 gets index 1 while n is 1, and so is shown as General.
    if (index >= n) {
      result.formatted = general_fallback(x);
      return result;
    }
  }
  // False only for a negative number under a single section, where the minus must be added here.
  // With two or more sections the chosen section is responsible for showing the sign, so the
  // absolute value is rendered with no minus added.
  const bool sign_shown = n >= 2 || x >= 0;
  const FormatSection& section = format.sections[index];

  FormattedText& out = result.formatted;
  out.color = section.color;
  out.color_index = section.color_index;
  out.numeric = true;
  const double a = std::fabs(x);
  switch (section.kind) {
    case SectionKind::Number: {
      NumberSectionText ns = render_number_section(section, a);
      out.text = std::move(ns.text);
      out.fill = ns.fill;
      out.fill_at = ns.fill_at;
      // No minus when every digit shown is 0, so -0.001 with two decimals reads 0.00 and not
      // -0.00.
      if (!sign_shown && !ns.is_zero) put_minus(out.text, out.fill, out.fill_at);
      break;
    }
    case SectionKind::DateTime: {
      std::optional<SectionText> dt;
      // A date has no form with an added minus, so a negative number under a single date section
      // is unshowable. Under two or more sections its absolute value is rendered as a date.
      if (sign_shown) dt = render_datetime_section(section, a, date1904);
      if (!dt) {
        out.text = std::string(unshowable_text);
        result.unshowable = true;
      } else {
        out.text = std::move(dt->text);
        out.fill = dt->fill;
        out.fill_at = dt->fill_at;
      }
      break;
    }
    case SectionKind::Text: {
      // A number that lands in a text section is first written as General, signed and at most 11
      // characters wide, and that text fills the placeholders.
      std::optional<std::string> general = format_general_fit(x, 11);
      SectionText st = render_text_section(section, general ? *general : std::string());
      out.text = std::move(st.text);
      out.fill = st.fill;
      out.fill_at = st.fill_at;
      break;
    }
    case SectionKind::General: {
      // A width of 10 instead of 11 leaves one character for the minus added below, so the number
      // and its sign together keep to 11.
      SectionText st = render_general_section(section, a, sign_shown ? 11 : 10);
      out.text = std::move(st.text);
      out.fill = st.fill;
      out.fill_at = st.fill_at;
      if (!sign_shown) put_minus(out.text, out.fill, out.fill_at);
      break;
    }
  }
  return result;
}

// Only numbers and text are shaped by the format; booleans and errors show their fixed words, and
// an empty cell gives empty text.
FormattedText render_number_format(const core::Value& value, const NumberFormat& format, bool date1904) {
  FormattedText out;
  switch (value.type()) {
    case core::ValueType::Number: {
      const double x = value.as_number();
      // The section choice and the renderers work on finite numbers, so infinities and NaN are
      // turned away here.
      if (std::isfinite(x)) return render_number_value(format, x, date1904).formatted;
      out.text = "#NUM!";
      return out;
    }
    case core::ValueType::Text:
      if (format.has_text_section && format.text_section_index < format.sections.size()) {
        const FormatSection& section = format.sections[format.text_section_index];
        SectionText st = render_text_section(section, value.as_text());
        out.text = std::move(st.text);
        out.fill = st.fill;
        out.fill_at = st.fill_at;
        out.color = section.color;
        out.color_index = section.color_index;
      } else {
        // Without a text section the text is shown unchanged.
        out.text = value.as_text();
      }
      return out;
    case core::ValueType::Bool:
      out.text = value.as_bool() ? "TRUE" : "FALSE";
      return out;
    case core::ValueType::Error:
      out.text = std::string(core::error_literal(value.as_error()));
      return out;
    case core::ValueType::Array: {
      const core::Array& array = value.as_array();
      // An array shows its first element. Empty arrays, and arrays whose first element is itself
      // an array, show nothing, which also keeps the recursion to one level.
      if (array.data.empty() || array.data.front().is_array()) return out;
      return render_number_format(array.data.front(), format, date1904);
    }
    case core::ValueType::Empty:
      return out;
  }
  return out;
}

namespace {

// put_padded for numbers past the common widths.
[[gnu::noinline]] char* put_padded_wide(char* out, std::uint64_t n, unsigned count) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  // Same padding rule as pad_number: none for a count below 2, and at most 20 digits. At most 20
  // bytes are therefore written, the amount `of` reserves for a number.
  const std::size_t width = count >= 2 ? std::min<unsigned>(count, 20) : 0;
  if (length < width) {
    std::memset(out, '0', width - length);
    out += width - length;
  }
  std::memcpy(out, digits, length);
  return out + length;
}

// The decimal digits of n at `out`, padded as pad_number pads them.
inline char* put_padded(char* out, std::uint64_t n, unsigned count) {
  // The tens digit is written when the number has one or two digits are asked for: 5 gives "5"
  // with count 1 and "05" with count 2.
  if (n < 100 && count <= 2) {  // days, months, hours, minutes and seconds
    if (n >= 10 || count == 2) *out++ = static_cast<char>('0' + n / 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
  }
  // Always four digits here, so 987 gives "0987". Larger numbers and other counts take the wide
  // path.
  if (n < 10'000 && count == 4) {  // years
    out[0] = static_cast<char>('0' + n / 1000);
    out[1] = static_cast<char>('0' + n / 100 % 10);
    out[2] = static_cast<char>('0' + n / 10 % 10);
    out[3] = static_cast<char>('0' + n % 10);
    return out + 4;
  }
  return put_padded_wide(out, n, count);
}

// Copies the bytes without a terminating null and returns the position after them; the caller must
// have room for the whole text.
char* put_text(char* out, std::string_view text) {
  if (text.size() == 1) {  // most literals between the parts
    *out = text[0];
    return out + 1;
  }
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

// Accepts only formats for which render_number_value would send a positive number to the first
// section, and copies what it needs into parts, so `write` works without the format. While
// building, it adds up the largest size each part can take.
std::optional<QuickDateTime> QuickDateTime::of(const NumberFormat& format) {
  // Past this many bytes a text is left to the general path.
  constexpr std::size_t most_room = 512;
  const std::size_t n = format.numeric_section_count;
  // Same test as in render_number_value; it also guarantees that sections[0] and, for n of 2 or
  // more, sections[1] exist below.
  if (format.is_general || n == 0 || format.sections.size() < n) return std::nullopt;
  const FormatSection& section = format.sections[0];
  if (section.kind != SectionKind::DateTime || section.condition_op != ConditionOp::None) return std::nullopt;
  // A condition on the second section could draw positive numbers away from the first, so such
  // formats are left to the general path.
  if (n >= 2 && format.sections[1].condition_op != ConditionOp::None) return std::nullopt;

  QuickDateTime quick;
  // Kept so that `write` can turn zero away when a third section exists to show it.
  quick.numeric_sections_ = n;
  unsigned places = 0;
  bool has_subsecond = false;
  for (const FormatToken& t : section.tokens) {
    if (t.kind == TokenKind::FillChar) return std::nullopt;
    Part part;
    if (t.kind != TokenKind::DateTime) {
      part.literal = true;
      part.text = token_literal_text(t);
      quick.room_ += part.text.size();
      quick.parts_.push_back(std::move(part));
      continue;
    }
    part.part = t.part;
    part.count = t.count;
    part.am_letter = t.am_letter;
    part.pm_letter = t.pm_letter;
    switch (t.part) {
      case DatePart::SubSecond:
        has_subsecond = true;
        places = std::max<unsigned>(places, t.count);
        // The point and the digits, with at least three reserved even when fewer places are shown.
        quick.room_ += 1 + std::max<std::size_t>(t.count, 3);
        break;
      case DatePart::Year:
      case DatePart::Month:
      case DatePart::Day:
        quick.needs_date_ = true;
        quick.room_ += 20;  // more than any number or name
        break;
      case DatePart::AmPm:
      case DatePart::AmPmLetters:
        quick.twelve_hour_ = true;
        quick.room_ += 2;
        break;
      default:
        // Hours, minutes, seconds and the elapsed parts: a 64-bit number has at most 20 digits,
        // and padding stops there too.
        quick.room_ += 20;
        break;
    }
    quick.parts_.push_back(std::move(part));
  }
  if (quick.room_ > most_room) return std::nullopt;
  quick.unit_ = rounding_unit(has_subsecond, places);
  return quick;
}

// Every refusal comes before the first byte is written, so on nullptr the buffer is untouched. The
// text gets no terminating null; its length is the returned end minus `out`.
char* QuickDateTime::write(double x, bool date1904, char* out) const {
  // Only the first section, with its sign shown: what render_number_value chooses for these.
  if (!std::isfinite(x) || x < 0 || (x == 0 && numeric_sections_ >= 3)) return nullptr;
  // Negative zero passes the test above because it is not below 0; this removes its sign, as
  // render_number_value does.
  x = std::fabs(x);
  // Must stay equal to the limits in render_datetime_section, or the two paths would disagree on
  // which numbers can be shown.
  const double end = date1904 ? 2'957'004.0 : 2'958'466.0;
  if (x >= end) return nullptr;

  const auto [day, ms] = split_serial(x, unit_);
  const std::int64_t elapsed = day * ms_per_day + ms;
  core::DateTimeParts date;
  if (needs_date_) {
    std::optional<core::DateTimeParts> parts = core::serial_to_datetime(date1904, static_cast<double>(day));
    if (!parts) return nullptr;
    date = *parts;
  }
  std::int64_t hour = ms / 3'600'000;
  // The hour is changed in place, so morning is worked out from ms and not from it.
  if (twelve_hour_) hour = twelve_hour_clock(hour);
  const bool morning = ms < 43'200'000;

  for (const Part& p : parts_) {
    if (p.literal) {
      out = put_text(out, p.text);
      continue;
    }
    const unsigned count = p.count;
    switch (p.part) {
      case DatePart::Year:
        // The branches from here on mirror the switch in render_datetime_section, with the same
        // counts and the same name lengths.
        out = count <= 2 ? put_padded(out, static_cast<std::uint64_t>(date.year % 100), 2)
                         : put_padded(out, static_cast<std::uint64_t>(date.year), 4);
        break;
      case DatePart::Month: {
        const std::string_view name = month_names[static_cast<std::size_t>(std::clamp(date.month, 1, 12) - 1)];
        if (count <= 2) {
          out = put_padded(out, static_cast<std::uint64_t>(date.month), count);
        } else {
          out = put_text(out, count == 3 ? name.substr(0, 3) : count == 5 ? name.substr(0, 1) : name);
        }
        break;
      }
      case DatePart::Day: {
        const std::string_view name = weekday_names[static_cast<std::size_t>(std::clamp(date.weekday, 0, 6))];
        if (count <= 2) {
          out = put_padded(out, static_cast<std::uint64_t>(date.day), count);
        } else {
          out = put_text(out, count == 3 ? name.substr(0, 3) : name);
        }
        break;
      }
      case DatePart::Hour:
        out = put_padded(out, static_cast<std::uint64_t>(hour), count);
        break;
      case DatePart::Minute:
        out = put_padded(out, static_cast<std::uint64_t>((ms / 60'000) % 60), count);
        break;
      case DatePart::Second:
        out = put_padded(out, static_cast<std::uint64_t>((ms / 1000) % 60), count);
        break;
      case DatePart::SubSecond: {
        char millis[24];
        const char* const millis_end = put_padded(millis, static_cast<std::uint64_t>(ms % 1000), 3);
        *out++ = '.';
        // Shows the first `count` of the three digits: 250 ms with count 1 would take "2", but a
        // section whose widest sub-second part has one place was rounded to 300 ms beforehand and
        // shows ".3".
        out = put_text(out, std::string_view(millis, std::min<std::size_t>(count, millis_end - millis)));
        if (count > 3) {
          std::memset(out, '0', count - 3);
          out += count - 3;
        }
        break;
      }
      case DatePart::ElapsedHours:
        out = put_padded(out, static_cast<std::uint64_t>(elapsed / 3'600'000), count);
        break;
      case DatePart::ElapsedMinutes:
        out = put_padded(out, static_cast<std::uint64_t>(elapsed / 60'000), count);
        break;
      case DatePart::ElapsedSeconds:
        out = put_padded(out, static_cast<std::uint64_t>(elapsed / 1000), count);
        break;
      case DatePart::AmPm:
        out = put_text(out, morning ? "AM" : "PM");
        break;
      case DatePart::AmPmLetters:
        *out++ = morning ? p.am_letter : p.pm_letter;
        break;
    }
  }
  return out;
}

}  // namespace quorvel::numfmt
