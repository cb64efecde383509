/*
 * Works out the values a fill puts into cells and writes them inside an edit transaction.
 * fill_series goes line by line across the fill, has detect_series classify the source cells as a
 * SeriesKind, and has series_value compute the value at a given distance from the source.
 * run_series_fill skips detection and extends the first number of a line by an explicit step, type
 * and stop. Both collect their writes in a plan while reading the unchanged sheet, then fetch the
 * writable sheet, apply the plan and mark the cells changed. That order keeps a fill from reading
 * its own output.
 */
#include "engine/cmd/edit/fill_series.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_case.hpp"
#include "engine/params.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/format_code.hpp"
#include "numfmt/text_format.hpp"

namespace quorvel::engine {

namespace {

using NameList = std::vector<std::string>;

// Order matters, because detect_names takes the first list that holds all the texts. "May" is in
// both month lists, and the short one comes first, so a lone "May" goes on with "Jun". "May" and
// "June" together match the full list alone.
const std::vector<NameList>& builtin_lists() {
  static const std::vector<NameList> lists = [] {
    const NameList days{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const NameList months{"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
    auto shorten = [](const NameList& full) {
      NameList out;
      for (const std::string& name : full) out.push_back(name.substr(0, 3));
      return out;
    };
    return std::vector<NameList>{shorten(days), days, shorten(months), months, NameList{"Q1", "Q2", "Q3", "Q4"}};
  }();
  return lists;
}

// The first match wins, so a name repeated later in a custom list is found at its first position.
std::optional<std::int64_t> index_in_list(const NameList& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (core::equals_ascii_nocase(list[i], text)) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

// Both helpers return true when the result fits. The inputs are taken by value, so out may be the
// same variable as an input, as split_trailing_number does.
bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// Gives a result from 0 to m - 1 for a positive m, where % alone would keep the sign of a: -1 with
// m = 7 gives 6. The list and month arithmetic index arrays with it.
std::int64_t floor_mod(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Fits a line through the values at x = 0, 1, 2 and so on. The forward base is the fitted value at
// the last x and the backward base the one at 0, so neither need equal a source cell. For 1, 2, 4
// the slope is 1.5 and the forward base about 3.833, so the next value is about 5.333.
SeriesKind least_squares(const std::vector<double>& ys) {
  const double n = static_cast<double>(ys.size());
  const double mean_x = (n - 1) / 2;
  double sum = 0;
  for (double y : ys) sum += y;
  const double mean_y = sum / n;
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < ys.size(); ++i) {
    const double dx = static_cast<double>(i) - mean_x;
    sxy += (ys[i] - mean_y) * dx;
    sxx += dx * dx;
  }
  // sxx is zero for a single value, which has no slope to measure.
  const double slope = sxx != 0 ? sxy / sxx : 0;
  return SeriesLinear{mean_y + (n - 1 - mean_x) * slope, mean_y - mean_x * slope, slope};
}

// A lone number is copied unless its format is a time. Then it advances by one hour, which is 1/24
// of the day that a serial counts as 1.
SeriesKind classify_single(double v, std::string_view number_format) {
  const numfmt::SharedNumberFormat parsed = display::lookup_number_format(number_format);
  if (parsed && numfmt::classify_number_format(*parsed) == numfmt::FormatCategory::Time) {
    return SeriesLinear{v, v, 1.0 / 24};
  }
  return SeriesCopy{};
}

SeriesKind detect_numbers(const std::vector<double>& ys, bool date1904, std::string_view fmt) {
  const bool has_d_or_y = fmt.find('d') != std::string_view::npos || fmt.find('y') != std::string_view::npos;
  const bool has_m = fmt.find('m') != std::string_view::npos;
  const bool has_h = fmt.find('h') != std::string_view::npos;
  // An m next to an h stands for minutes, so "h:mm" is not a date format while "mmm" is.
  const bool date = has_d_or_y || (has_m && !has_h);
  if (date) {
    if (ys.size() == 1) return SeriesLinear{ys[0], ys[0], 1.0};
    const auto a = core::serial_to_datetime(date1904, ys[0]);
    const auto b = core::serial_to_datetime(date1904, ys[1]);
    // The same day in two different months means a step in months, which a fixed number of days
    // could not follow. November 15, 2023 and February 15, 2024 give 3 months. January 31 and
    // February 28 differ in their day and go to the line fit, with a step of 28 days.
    if (a && b && a->day == b->day && (a->year != b->year || a->month != b->month)) {
      const std::int64_t months = (std::int64_t(b->year) * 12 + b->month) - (std::int64_t(a->year) * 12 + a->month);
      return SeriesMonths{ys.back(), ys.front(), months};
    }
    return least_squares(ys);
  }
  if (ys.size() == 1) return classify_single(ys[0], fmt);
  return least_squares(ys);
}

// decode_utf8 moves pos past the character it reads, which is what advances the loop here and in
// the two functions below.
bool has_lower(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (display::is_lower_letter(core::decode_utf8(text, pos))) return true;
  }
  return false;
}
bool has_upper(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (display::is_upper_letter(core::decode_utf8(text, pos))) return true;
  }
  return false;
}
bool has_letter(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (display::is_letter(core::decode_utf8(text, pos))) return true;
  }
  return false;
}

// One list must hold every text, otherwise the next list is tried. The built-in lists come first,
// so a custom list cannot replace a match found there.
std::optional<SeriesKind> detect_names(const std::vector<std::string_view>& texts,
                                       const std::vector<NameList>& custom_lists) {
  auto try_list = [&](const NameList& list) -> std::optional<SeriesKind> {
    if (list.empty()) return std::nullopt;
    std::vector<std::int64_t> indices;
    for (std::string_view t : texts) {
      auto i = index_in_list(list, t);
      if (!i) return std::nullopt;
      indices.push_back(*i);
    }
    SeriesNameList s;
    s.names = list;
    // The step is the distance between the first two entries and may be negative. Saturday then
    // Sunday gives 0 - 6 = -6, which series_value reduces modulo 7 to a step of 1.
    s.step = indices.size() >= 2 ? indices[1] - indices[0] : 1;
    s.forward_base = indices.back();
    s.backward_base = indices.front();
    const std::string_view first = texts.front();
    // The first source text sets the letter case of the whole fill: "MON" leads to "TUE" and "mon"
    // to "tue". A one-letter text does not count as all capitals, since it could as well be a
    // capitalised word.
    s.all_caps = !has_lower(first) && has_letter(first) && first.size() > 1;
    s.no_uppercase = !has_upper(first);
    return SeriesKind(std::move(s));
  };
  for (const NameList& list : builtin_lists()) {
    if (auto s = try_list(list)) return s;
  }
  for (const NameList& list : custom_lists) {
    if (auto s = try_list(list)) return s;
  }
  return std::nullopt;
}

bool is_quarter_prefix(std::string_view prefix) {
  // Only trailing white space is dropped.
  const std::string_view t = core::trim_white_space(prefix);
  // The view is rebuilt from the start of prefix so that leading white space stays and prevents a
  // match: "Qtr " is a quarter prefix, " Qtr" is not.
  const std::string_view head =
      t.empty() ? std::string_view() : prefix.substr(0, std::size_t(t.data() - prefix.data()) + t.size());
  return core::equals_ascii_nocase(head, "quarter") || core::equals_ascii_nocase(head, "qtr") ||
         core::equals_ascii_nocase(head, "q");
}

bool is_az(char c) { return c >= 'A' && c <= 'Z'; }

// Replaces an English ordinal ending with the one that fits the printed number and keeps the rest
// of the suffix, so "1st place" goes on as "2nd place". Other suffixes come back unchanged.
std::string ordinal_suffix(std::uint64_t printed, const std::string& suffix) {
  if (suffix.size() < 2) return suffix;
  const std::string two = core::ascii_lower(suffix.substr(0, 2));
  if (two != "st" && two != "nd" && two != "rd" && two != "th") return suffix;
  if (suffix.size() > 2) {
    std::size_t pos = 2;
    // A letter or digit after the two letters means they only begin a longer word, as in "1stop",
    // so the suffix is left as it is.
    if (display::is_alphanumeric(core::decode_utf8(suffix, pos))) return suffix;
  }
  const std::uint64_t last2 = printed % 100;
  std::string letters = "th";
  // Numbers ending in 11, 12 or 13 take "th" despite their last digit: 111 gives "th", 121 gives
  // "st".
  if (last2 < 11 || last2 > 13) {
    switch (printed % 10) {
      case 1:
        letters = "st";
        break;
      case 2:
        letters = "nd";
        break;
      case 3:
        letters = "rd";
        break;
      default:
        break;
    }
  }
  if (is_az(suffix[0]) && is_az(suffix[1])) letters = core::ascii_upper(letters);
  return letters + suffix.substr(2);
}

// Rounds to 15 significant digits to drop binary noise. For 0.1 + 0.2 the exponent is -1 and p is
// 1e15, so the scaled value rounds to 3e14 and the result is 0.3.
double round_15(double v) {
  if (v == 0 || !std::isfinite(v)) return v;
  double e = std::floor(std::log10(std::fabs(v)));
  e = std::clamp(e, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max()));
  const double p = std::pow(10.0, 14 - e);
  // For very small values, such as 1e-300, the power of ten overflows to infinity, and the value
  // is returned unrounded.
  if (p == 0 || std::isinf(p)) return v;
  const double scaled = v * p;
  if (!std::isfinite(scaled)) return v;
  return std::round(scaled) / p;
}

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. The limits are tested first because
// converting a double that does not fit the integer type is undefined behaviour.
std::int64_t whole_of(double step) {
  if (std::isnan(step)) return 0;
  if (step >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (step <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(step));
}

const std::string& format_of_style(const model::Workbook& wb, std::uint32_t style) {
  return model::style_by_id(wb.styles, style).num_fmt_code();
}

// An unstored cell keeps the defaults of SourceCell, but its position is still set, because
// fill_series measures formula moves and looks up pictures by it.
SourceCell read_source(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  SourceCell s;
  s.row = row;
  s.col = col;
  if (const model::Cell* c = model::get_cell(sheet.cells, row, col)) {
    s.value = c->value;
    s.formula = c->formula;
    s.style = c->style;
  }
  return s;
}

struct PlannedCell {
  std::uint32_t row;
  std::uint32_t col;
  std::optional<model::Cell> cell;  // none: remove
};

}  // namespace

// Any word not listed, "series" included, falls through to Series.
FillMode fill_mode_from_text(std::string_view text) {
  if (text == "alternate") return FillMode::Alternate;
  if (text == "copy") return FillMode::Copy;
  if (text == "formats") return FillMode::Formats;
  if (text == "values") return FillMode::Values;
  return FillMode::Series;
}

// Splits at the last run of digits, which may have text after it: "Item 007b" gives prefix "Item
// ", number 7, suffix "b" and width 3. Text without digits, or with a number too large for 64
// bits, gives none.
std::optional<TrailingNumber> split_trailing_number(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && !(text[end - 1] >= '0' && text[end - 1] <= '9')) --end;
  if (end == 0) return std::nullopt;
  std::size_t begin = end;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  const std::size_t len = end - begin;
  // Leading zeros do not make the number overflow, so the length of the run needs a limit of its
  // own.
  if (len > 65'535) return std::nullopt;
  std::int64_t number = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!checked_mul(number, 10, number) || !checked_add(number, text[i] - '0', number)) return std::nullopt;
  }
  TrailingNumber out;
  out.prefix = std::string(text.substr(0, begin));
  out.number = number;
  out.suffix = std::string(text.substr(end));
  // A leading zero fixes the printed width, so "09" is followed by "10" and "007" by "008".
  // Without one the width is 1 and nothing is padded.
  out.width = text[begin] == '0' ? static_cast<std::uint32_t>(len) : 1;
  return out;
}

// A formula, an empty cell or a mix of types anywhere in the cells yields SeriesCopy, which tells
// fill_series to repeat the source. number_format is one format for the whole run; fill_series
// passes that of the first cell.
SeriesKind detect_series(const std::vector<SourceCell>& cells,
                         const std::vector<std::vector<std::string>>& custom_lists, bool date1904,
                         std::string_view number_format) {
  if (cells.empty()) return SeriesCopy{};
  for (const SourceCell& c : cells) {
    if (c.formula) return SeriesCopy{};
  }
  const bool all_numbers =
      std::all_of(cells.begin(), cells.end(), [](const SourceCell& c) { return c.value && c.value->is_number(); });
  if (all_numbers) {
    std::vector<double> ys;
    for (const SourceCell& c : cells) ys.push_back(c.value->as_number());
    return detect_numbers(ys, date1904, number_format);
  }
  const bool all_texts =
      std::all_of(cells.begin(), cells.end(), [](const SourceCell& c) { return c.value && c.value->is_text(); });
  if (!all_texts) return SeriesCopy{};
  std::vector<std::string_view> texts;
  for (const SourceCell& c : cells) texts.push_back(c.value->as_text());
  // Names are tried before trailing numbers, so "Q4" wraps to "Q1" through the quarter list. "Q5"
  // is in no built-in list and, unless a custom list holds it, counts on to "Q6".
  if (auto names = detect_names(texts, custom_lists)) return std::move(*names);
  std::vector<TrailingNumber> splits;
  for (std::string_view t : texts) {
    auto s = split_trailing_number(t);
    if (!s) return SeriesCopy{};
    splits.push_back(std::move(*s));
  }
  for (const TrailingNumber& s : splits) {
    // "Item 1" and "Part 2" do not form one series. fill_series then tries each of the cells by
    // itself.
    if (s.prefix != splits.front().prefix || s.suffix != splits.front().suffix) return SeriesCopy{};
  }
  SeriesTextNumber out;
  out.prefix = splits.front().prefix;
  out.suffix = splits.front().suffix;
  out.forward_base = splits.back().number;
  out.backward_base = splits.front().number;
  out.step = 1;
  // The parsed numbers have no sign and are not negative, so negating one cannot overflow. The
  // step comes from the first two cells.
  if (splits.size() >= 2 && !checked_add(splits[1].number, -splits[0].number, out.step)) return SeriesCopy{};
  out.width = splits.front().width;
  return out;
}

// Infinity and NaN become a #NUM! error value, which a growing series can reach by repeated
// multiplication.
core::Value fill_number(double v) {
  if (!std::isfinite(v)) return core::Value::error(core::ErrorKind::Num);
  v = round_15(v);
  if (v == 0) v = 0;  // no negative zero
  return core::Value::number(v);
}

// Moves a serial by whole months through a single month count, year * 12 + month - 1. January 2024
// plus 13 gives 24301, which is year 2025 and remainder 1, so February 2025. None is returned when
// the serial is not a date or the count or year goes out of range.
std::optional<double> add_months(bool date1904, double serial, std::int64_t months) {
  const auto parts = core::serial_to_datetime(date1904, serial);
  if (!parts) return std::nullopt;
  std::int64_t total = 0;
  if (!checked_add(std::int64_t(parts->year) * 12 + (parts->month - 1), months, total)) return std::nullopt;
  // Division is rounded down for negative totals so that it agrees with floor_mod: a total of -1
  // gives year -1 and month 12.
  const std::int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
  if (year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const std::int64_t month = floor_mod(total, 12) + 1;
  static constexpr std::array<int, 12> LENGTHS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int length = LENGTHS[static_cast<std::size_t>(month - 1)];
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) length = 29;
  // The day is cut to the length of the target month, so January 31 plus one month lands on
  // February 28, or 29 in a leap year.
  const std::int64_t day = std::min<std::int64_t>(parts->day, length);
  return core::date_to_serial(date1904, year, month, day);
}

// k is the distance from the source, 1 for the nearest target cell, and a backward fill negates it
// and starts from the backward base. None means that the caller keeps the copied source value.
// SeriesCopy matches no branch and ends there too.
std::optional<core::Value> series_value(const SeriesKind& series, std::int64_t k, bool forward, bool date1904) {
  const std::int64_t kk = forward ? k : -k;
  if (const auto* lin = std::get_if<SeriesLinear>(&series)) {
    const double base = forward ? lin->forward_base : lin->backward_base;
    return fill_number(base + static_cast<double>(kk) * lin->step);
  }
  if (const auto* mon = std::get_if<SeriesMonths>(&series)) {
    std::int64_t total = 0;
    if (!checked_mul(kk, mon->months, total)) return std::nullopt;
    const auto serial = add_months(date1904, forward ? mon->forward_base : mon->backward_base, total);
    if (!serial) return std::nullopt;
    return core::Value::number(*serial);
  }
  if (const auto* names = std::get_if<SeriesNameList>(&series)) {
    // An empty list would make the modulo below divide by zero.
    if (names->names.empty()) return std::nullopt;
    std::int64_t offset = 0, index = 0;
    const std::int64_t len = static_cast<std::int64_t>(names->names.size());
    // Reduce the step first so that no product overflows.
    const std::int64_t step = floor_mod(names->step, len);
    const std::int64_t kmod = floor_mod(kk, len);
    offset = (step * kmod) % len;
    // For Monday and Wednesday filled backward with k = 1, the step is 2 and kmod is 6, so the
    // offset is 12 % 7 = 5. The base index 1 plus 5 gives 6, Saturday.
    index = floor_mod(floor_mod(forward ? names->forward_base : names->backward_base, len) + offset, len);
    const std::string& entry = names->names[static_cast<std::size_t>(index)];
    if (names->all_caps) return core::text_value(display::upper_case(entry));
    if (names->no_uppercase && !entry.empty()) {
      std::size_t pos = 0;
      // Lower case is applied when the entry itself starts with a capital. Other entries keep the
      // spelling of the list.
      if (display::is_upper_letter(core::decode_utf8(entry, pos))) return core::text_value(display::lower_case(entry));
    }
    return core::text_value(entry);
  }
  if (const auto* tn = std::get_if<SeriesTextNumber>(&series)) {
    const std::int64_t base = forward ? tn->forward_base : tn->backward_base;
    std::int64_t delta = 0, f = 0;
    if (!checked_mul(kk, tn->step, delta) || !checked_add(base, delta, f)) return std::nullopt;
    // The number is printed without its sign, so "Item 1" filled upward gives "Item 0" and then
    // "Item 1" again. Negating as unsigned also covers the smallest 64-bit value, which has no
    // positive counterpart.
    std::uint64_t printed = f < 0 ? 0 - static_cast<std::uint64_t>(f) : static_cast<std::uint64_t>(f);
    // Quarters wrap within 1 to 4 when the source number is itself a quarter: after "Qtr 4", f is
    // 5 and floor_mod(4, 4) + 1 prints 1. Going back from "Qtr 1", f is 0 and prints 4.
    if (tn->suffix.empty() && base >= 1 && base <= 4 && is_quarter_prefix(tn->prefix)) {
      printed = static_cast<std::uint64_t>(floor_mod(f - 1, 4) + 1);
    }
    std::string digits = std::to_string(printed);
    std::string out = tn->prefix;
    if (digits.size() < tn->width) out.append(tn->width - digits.size(), '0');
    out += digits;
    out += ordinal_suffix(printed, tn->suffix);
    return core::text_value_owned(std::move(out));
  }
  return std::nullopt;
}

// Fills the part of target that lies beyond source along one axis, and takes its lines from the
// rows or columns of the source. The source cells themselves are not rewritten. A sheet index out
// of range counts as success with nothing done.
EngineStatus fill_series(EditTransaction& tx, std::size_t sheet_index, const core::RangeRef& source,
                         const core::RangeRef& target, FillMode mode) {
  if (sheet_index >= tx.workbook.sheets.size()) return core::Unit{};
  const model::Sheet& sheet = *tx.workbook.sheets[sheet_index];
  const bool date1904 = tx.workbook.date1904();
  const std::uint32_t src_rows = source.end.row - source.start.row + 1;
  const std::uint32_t src_cols = source.end.col - source.start.col + 1;
  const std::uint32_t tgt_rows = target.end.row - target.start.row + 1;
  const std::uint32_t tgt_cols = target.end.col - target.start.col + 1;
  const bool same_shape = src_rows == tgt_rows && src_cols == tgt_cols;
  // A differing row count makes the fill vertical, even when the column count differs too. Equal
  // shapes also count as vertical.
  const bool vertical = src_rows != tgt_rows || same_shape;
  // Source A1:A2 with target A1:A10 runs down, while source A9:A10 with the same target runs up. A
  // target that reaches past the source on both sides is filled forward only.
  const bool forward = vertical ? (target.end.row > source.end.row || target.start.row == source.start.row)
                                : (target.end.col > source.end.col || target.start.col == source.start.col);

  std::vector<PlannedCell> plan;
  std::vector<std::pair<core::CellRef, model::SharedCellPicture>> pictures;

  const std::uint32_t line_first = vertical ? source.start.col : source.start.row;
  const std::uint32_t line_last = vertical ? source.end.col : source.end.row;
  // Over a filtered list the rows the filter hides are left as they are.
  const std::vector<model::RowRun> filtered = model::filtered_out_row_runs(sheet, target);
  const auto row_filtered = [&](std::uint32_t row) { return model::row_in_runs(filtered, row); };
  // The loop has no end test of its own and stops at line_last, so the filtered branch must make
  // that check before it continues.
  for (std::uint32_t line = line_first;; ++line) {
    if (!vertical && row_filtered(line)) {
      if (line == line_last) break;
      continue;
    }
    // The source cells of the line and its target positions along the fill.
    std::vector<SourceCell> cells;
    if (vertical) {
      for (std::uint32_t r = source.start.row; r <= source.end.row; ++r) cells.push_back(read_source(sheet, r, line));
    } else {
      for (std::uint32_t c = source.start.col; c <= source.end.col; ++c) cells.push_back(read_source(sheet, line, c));
    }
    std::vector<std::uint32_t> along;  // row (vertical) or column (horizontal) of each target cell
    const std::uint32_t s_start = vertical ? source.start.row : source.start.col;
    const std::uint32_t s_end = vertical ? source.end.row : source.end.col;
    const std::uint32_t t_start = vertical ? target.start.row : target.start.col;
    const std::uint32_t t_end = vertical ? target.end.row : target.end.col;
    if (forward) {
      // The wider counters keep s_end + 1 from wrapping here, and let the backward loop below go
      // under zero to end when the target starts at 0. Both loops list the cell nearest the source
      // first.
      for (std::uint64_t p = std::uint64_t(s_end) + 1; p <= t_end; ++p) along.push_back(static_cast<std::uint32_t>(p));
    } else {
      for (std::int64_t p = std::int64_t(s_start) - 1; p >= std::int64_t(t_start); --p) {
        along.push_back(static_cast<std::uint32_t>(p));
      }
    }
    // Hidden rows are removed before distances are counted, so the series runs on without gaps:
    // after 1 and 2, the next visible row gets 3 however many hidden rows lie between.
    if (vertical && !filtered.empty()) std::erase_if(along, row_filtered);
    if (!along.empty()) {
      const std::size_t n = cells.size();
      SeriesKind line_series = SeriesCopy{};
      std::vector<SeriesKind> per_cell;
      if (mode == FillMode::Series) {
        line_series =
            detect_series(cells, tx.workbook.custom_lists, date1904, format_of_style(tx.workbook, cells[0].style));
        // When the line as a whole shows no pattern, each cell is continued by itself. "Item 1"
        // and "x" give "Item 2", "x", "Item 3", "x".
        if (std::holds_alternative<SeriesCopy>(line_series) && n >= 2) {
          for (const SourceCell& c : cells) {
            per_cell.push_back(
                detect_series({c}, tx.workbook.custom_lists, date1904, format_of_style(tx.workbook, c.style)));
          }
        }
      } else if (mode == FillMode::Alternate) {
        // Alternate reverses the usual result for a lone plain number: Series mode would copy it,
        // so here it counts up by 1. A lone date or time, which Series mode would extend, is
        // copied instead.
        if (n == 1 && cells[0].value && cells[0].value->is_number() && !cells[0].formula &&
            std::holds_alternative<SeriesCopy>(detect_series(cells, tx.workbook.custom_lists, date1904,
                                                             format_of_style(tx.workbook, cells[0].style)))) {
          const double v = cells[0].value->as_number();
          line_series = SeriesLinear{v, v, 1.0};
        }
      }
      for (std::size_t L = 0; L < along.size(); ++L) {
        const std::size_t k = L % n;
        // Going backward, the source is repeated from its last cell, so that the pattern joins on
        // correctly. With source A9:A10, A8 takes from A10 and A7 from A9.
        const std::size_t index = forward ? k : n - 1 - k;
        const SourceCell& src = cells[index];
        const std::uint32_t trow = vertical ? along[L] : line;
        const std::uint32_t tcol = vertical ? line : along[L];
        model::Cell out{src.value.value_or(core::Value()), src.formula, src.style};
        const model::Cell* existing = model::get_cell(sheet.cells, trow, tcol);
        // Formats takes the style alone and puts back the target's own value and formula.
        if (mode == FillMode::Formats) {
          out.value = existing ? existing->value : core::Value();
          out.formula = existing ? existing->formula : nullptr;
          out.style = src.style;
        } else {
          // Values differs in style alone: the target keeps its own, or 0 if it has no cell, while
          // formulas are still filled.
          if (mode == FillMode::Values) out.style = existing ? existing->style : 0;
          if (src.formula) {
            std::optional<model::Formula> moved = model::formula_moved(
                *src.formula, std::int64_t(trow) - std::int64_t(src.row), std::int64_t(tcol) - std::int64_t(src.col));
            // The moved formula refers to other cells, so the result stored with the source is
            // dropped. If no moved formula comes back, the copy keeps the source's formula and
            // value.
            if (moved) {
              out.formula = model::share_formula(std::move(*moved));
              out.value = core::Value();
            }
          } else {
            std::optional<core::Value> v;
            if (!per_cell.empty()) {
              // Cells continued by themselves advance once per pass over the source, while a line
              // series advances at each target cell. With two source cells, the third target cell
              // has distance 2 here and 3 in the other branch.
              v = series_value(per_cell[index], static_cast<std::int64_t>(L / n) + 1, forward, date1904);
            } else {
              v = series_value(line_series, static_cast<std::int64_t>(L) + 1, forward, date1904);
            }
            if (v) out.value = std::move(*v);
          }
          if (const model::SharedCellPicture* pic = sheet.cell_pictures.lookup(core::CellRef{src.row, src.col})) {
            pictures.emplace_back(core::CellRef{trow, tcol}, *pic);
          }
        }
        // A blank result is planned as a removal, so that filling from an empty cell clears the
        // target.
        if (model::is_blank_cell(out)) {
          plan.push_back(PlannedCell{trow, tcol, std::nullopt});
        } else {
          plan.push_back(PlannedCell{trow, tcol, std::move(out)});
        }
      }
    }
    if (line == line_last) break;
  }

  auto writable = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!writable.ok()) return core::Err{writable.error()};
  model::Sheet& out = *writable.value();
  for (PlannedCell& p : plan) {
    if (!p.cell) {
      model::remove_cell(out, p.row, p.col);
    } else if (mode == FillMode::Formats) {
      model::store_set_cell(out.cells, p.row, p.col, std::move(*p.cell));
    } else {
      model::set_cell(out, p.row, p.col, std::move(*p.cell));
    }
  }
  for (auto& [at, pic] : pictures) out.cell_pictures.insert_or_assign(at, std::move(pic));
  // The loop above moved the cell contents out of the plan, but the positions are still valid.
  // Removed cells are marked as well.
  for (const PlannedCell& p : plan) tx.mark_changed(sheet_index, p.row, p.col);
  return core::Unit{};
}

// Extends the first cell of each row or column across the rest of the range. Lines whose first
// cell is not a number are passed over, and the first cell is not written. The new cells take its
// style.
EngineStatus run_series_fill(EditTransaction& tx, std::size_t sheet_index, const core::RangeRef& range,
                             const SeriesFillOptions& options) {
  if (sheet_index >= tx.workbook.sheets.size()) return core::Unit{};
  const model::Sheet& sheet = *tx.workbook.sheets[sheet_index];
  const bool date1904 = tx.workbook.date1904();
  // The whole part of the step serves the month, year and weekday units, so a step of 1.9 months
  // moves by 1. Day steps and the linear and growth types use the full value.
  const std::int64_t whole = whole_of(options.step);
  const double sign = std::signbit(options.step) ? -1.0 : 1.0;
  struct Planned {
    std::uint32_t row, col;
    core::Value value;
    std::uint32_t style;
  };
  std::vector<Planned> plan;
  const std::uint32_t first_line = options.by_rows ? range.start.row : range.start.col;
  const std::uint32_t last_line = options.by_rows ? range.end.row : range.end.col;
  const std::uint32_t first_pos = options.by_rows ? range.start.col : range.start.row;
  const std::uint32_t last_pos = options.by_rows ? range.end.col : range.end.row;
  // Over a filtered list the rows the filter hides are left as they are.
  const std::vector<model::RowRun> filtered = model::filtered_out_row_runs(sheet, range);
  const auto row_filtered = [&](std::uint32_t row) { return model::row_in_runs(filtered, row); };
  for (std::uint32_t line = first_line;; ++line) {
    auto at = [&](std::uint32_t pos) { return options.by_rows ? core::CellRef{line, pos} : core::CellRef{pos, line}; };
    const core::CellRef first = at(first_pos);
    const core::Value start = model::value_at(sheet, first.row, first.col);
    if (start.is_number()) {
      const double h = start.as_number();
      const std::uint32_t style = model::effective_style_id(sheet, first.row, first.col);
      double m = h;
      for (std::uint64_t i = 1; first_pos + i <= last_pos; ++i) {
        // The plain sum stands for linear series and for dates counted in days, and also when the
        // current value is not a valid date.
        double l = m + options.step;
        if (options.type == "growth") {
          l = m * options.step;
        } else if (options.type == "date") {
          if (core::serial_to_datetime(date1904, m)) {
            if (options.date_unit == "year" || options.date_unit == "month") {
              std::int64_t months = 0;
              const std::int64_t per = options.date_unit == "year" ? 12 : 1;
              std::int64_t step_months = 0;
              std::optional<double> moved;
              if (checked_mul(per, whole, step_months) &&
                  checked_mul(static_cast<std::int64_t>(i), step_months, months)) {
                // Months are counted from the start value h, not from the previous cell, so the
                // cut to a shorter month does not carry on: January 31 gives February 28, then
                // March 31.
                moved = add_months(date1904, h, months);
              }
              // If the move fails, the previous value is repeated.
              l = moved.value_or(m);
            } else if (options.date_unit == "weekday") {
              l = m;
              std::uint64_t c = whole < 0 ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
              // Moves one day at a time and counts the days whose weekday is 1 to 5. From weekday
              // 5, a step of 1 passes the two uncounted days and ends on weekday 1.
              while (c > 0) {
                l += sign;
                const auto parts = core::serial_to_datetime(date1904, l);
                // Leaving the date range fails the whole command before anything from the plan is
                // written. It also ends this loop when the step is huge.
                if (!parts) return core::Err{EngineError::message(std::string(WEEKDAY_RANGE_MESSAGE))};
                if (parts->weekday >= 1 && parts->weekday <= 5) --c;
              }
            }
          }
        }
        // The stop value is itself allowed, and the direction comes from comparing the new value
        // with the previous one. From 1 with step 2 and stop 6 the cells get 3 and 5, and 7 ends
        // the line. A falling series ends once it drops below the stop.
        if (options.stop && ((l >= m && l > *options.stop) || (l < m && l < *options.stop))) break;
        const core::CellRef cell = at(static_cast<std::uint32_t>(first_pos + i));
        if (row_filtered(cell.row)) continue;
        plan.push_back(Planned{cell.row, cell.col, fill_number(l), style});
        // The unrounded value is carried on, so the rounding in fill_number affects the written
        // cell but does not build up along the series.
        m = l;
      }
    }
    if (line == last_line) break;
  }
  auto writable = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!writable.ok()) return core::Err{writable.error()};
  for (Planned& p : plan)
    model::set_cell(*writable.value(), p.row, p.col, model::Cell{std::move(p.value), nullptr, p.style});
  for (const Planned& p : plan) tx.mark_changed(sheet_index, p.row, p.col);
  return core::Unit{};
}

}  // namespace quorvel::engine
