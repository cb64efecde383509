/*
 * Works out what the conditional formats of a sheet do to one cell: a merged style, a colour scale
 * colour, a data bar, an icon and whether the value is hidden. evaluate_conditional_formats asks
 * CfStatsCache which rules cover the cell, sorts them by priority and tests each against the
 * value, with the rule's statistics at hand. Those statistics come from compute_rule_stats, whose
 * sorted numbers feed the ranking tests and the thresholds of scales, bars and icons. The cache
 * serves one sheet at a time, and both of its queries call follow first to drop results that
 * belong to another sheet.
 */
#include "display/conditional_format_eval.hpp"

#include <algorithm>
#include <cmath>

#include "calc/context.hpp"
#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "display/style_overlay.hpp"
#include "display/text_case.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::display {

namespace {

constexpr model::RgbTriple WHITE{255, 255, 255};
constexpr model::RgbTriple AUTO_BAR{99, 142, 198};

// Both ends of the range are inclusive.
bool contains(const core::RangeRef& r, std::uint32_t row, std::uint32_t col) {
  return row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col;
}

// The text that the text rules and the duplicate counts compare. An error gives its literal, and a
// value that cannot be converted gives an empty text.
std::string cell_text(const core::Value& v) {
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto text = core::value_to_text(v);
  return text.ok() ? std::move(text.value()) : std::string();
}

// True for an empty text as well, so a cell whose formula returns "" counts as blank. Characters
// are decoded from UTF-8 first, which lets white space outside ASCII count too.
bool all_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!core::is_unicode_white_space(core::decode_utf8(text, pos))) return false;
  }
  return true;
}

// Reduces the result of a threshold formula to a number. An array is first cut to a scalar,
// booleans become 1 or 0 and text is parsed after trimming; whatever is left, errors and empty
// values included, gives 0.
double number_of_result(const core::Value& value) {
  const core::Value v = value.is_array() ? core::value_to_scalar(value) : value;
  if (v.is_number()) return v.as_number();
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  if (v.is_text()) {
    const auto parsed = core::parse_number_input(core::trim_white_space(v.as_text()), false);
    return parsed ? parsed->value : 0;
  }
  return 0;
}

std::uint8_t channel(std::uint8_t a, std::uint8_t b, double t) {
  // The difference is taken in double because it can be negative: from 200 to 100 at t = 0.25
  // gives 175.
  const double v = std::round(double(a) + (double(b) - double(a)) * t);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

model::RgbTriple blend(model::RgbTriple a, model::RgbTriple b, double t) {
  // A value beyond the outer stops takes the end colour instead of running past it.
  t = std::clamp(t, 0.0, 1.0);
  return model::RgbTriple{channel(a.r, b.r, t), channel(a.g, b.g, t), channel(a.b, b.b, t)};
}

// Rule formulas are written for the top left cell of the anchor range. The text is first shifted
// by the distance from there to (row, col), then evaluated with that cell as its place.
core::Value evaluate_at(const model::Workbook& wb, std::size_t sheet, const core::RangeRef& anchor_range,
                        std::uint32_t row, std::uint32_t col, std::string_view text) {
  const std::string shifted = shift_cf_formula(text, anchor_range.start.row, anchor_range.start.col, row, col);
  return calc::evaluate_formula_text(wb, sheet, row, col, shifted);
}

bool cell_is_matches(const model::CfCellIs& rule, const core::Value& v, const model::Workbook& wb, std::size_t sheet,
                     const core::RangeRef& anchor, std::uint32_t row, std::uint32_t col) {
  // An error matches no comparison, NotEqual included.
  if (v.is_error()) return false;
  const core::Value a = evaluate_at(wb, sheet, anchor, row, col, rule.a);
  auto lt = [](const core::Value& x, const core::Value& y) { return core::compare_values(x, y) < 0; };
  auto gt = [](const core::Value& x, const core::Value& y) { return core::compare_values(x, y) > 0; };
  switch (rule.op) {
    case model::CompareOp::Equal:
      return core::compare_values(v, a) == 0;
    case model::CompareOp::NotEqual:
      return core::compare_values(v, a) != 0;
    case model::CompareOp::Greater:
      return gt(v, a);
    case model::CompareOp::Less:
      return lt(v, a);
    case model::CompareOp::GreaterOrEqual:
      return !lt(v, a);
    case model::CompareOp::LessOrEqual:
      return !gt(v, a);
    case model::CompareOp::Between:
    case model::CompareOp::NotBetween: {
      // A rule without a second operand compares against an empty value.
      core::Value b = rule.b ? evaluate_at(wb, sheet, anchor, row, col, *rule.b) : core::Value();
      core::Value lo = a, hi = b;
      // The bounds may come in either order: 10 and 1 are swapped to 1 and 10, so 5 lies between
      // them. Both bounds count as inside, and NotBetween is the exact opposite.
      if (gt(lo, hi)) std::swap(lo, hi);
      const bool between = !lt(v, lo) && !gt(v, hi);
      return rule.op == model::CompareOp::Between ? between : !between;
    }
  }
  return false;
}

// Finds the value at the edge of the top or bottom k and compares with it, so ties at the edge all
// match. With the numbers 1, 3, 3, 7 and rank 2 from the top, the edge is numbers[4 - 2] = 3 and
// three cells match. The numbers must be sorted in ascending order.
bool top10_matches(const model::CfTop10& rule, const core::Value& v, const CfRuleStats& stats) {
  if (!v.is_number() || stats.numbers.empty()) return false;
  const std::uint64_t n = stats.numbers.size();
  std::uint64_t k = rule.rank;
  // The share is rounded down but never below one: 10 percent of 25 numbers gives 2, and 10
  // percent of 5 gives 1.
  if (rule.percent) k = std::max<std::uint64_t>(1, std::uint64_t(rule.rank) * n / 100);
  if (k == 0) k = 1;
  // A rank above the count takes in all the numbers, and this also keeps both subscripts below
  // within the vector.
  if (k > n) k = n;
  const double x = v.as_number();
  if (rule.bottom) return x <= stats.numbers[k - 1];
  return x >= stats.numbers[n - k];
}

bool above_average_matches(const model::CfAboveAverage& rule, const core::Value& v, const CfRuleStats& stats) {
  if (!v.is_number()) return false;
  const double x = v.as_number();
  // A std_dev of 0 leaves the mean itself as the bound. With mean 10, deviation 2 and std_dev 1
  // the bound is 12 for an above rule and 8 for a below rule.
  const double d = double(rule.std_dev) * stats.std_deviation;
  if (!rule.below) {
    const double bound = stats.mean + d;
    return x > bound || (rule.equal && x == bound);
  }
  const double bound = stats.mean - d;
  return x < bound || (rule.equal && x == bound);
}

// A rule that covers the cell. The index is its position in the sheet's list, which serves for the
// priority lookup and as the key into the cache; the pointer refers into that same list and owns
// nothing.
struct Applicable {
  std::size_t index;
  const model::CondFormat* format;
};

}  // namespace

// Finds the used range on every call. CfStatsCache finds it once and passes it to the other
// overload, which spares repeated searches when a sheet has many rules.
CfRuleStats compute_rule_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges,
                               bool with_text_counts) {
  return compute_rule_stats(sheet, ranges, with_text_counts, model::used_range(sheet));
}

CfRuleStats compute_rule_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges,
                               bool with_text_counts, const std::optional<core::RangeRef>& used) {
  CfRuleStats stats;
  if (used) {
    for (const core::RangeRef& r : ranges) {
      // Each range is cut to the used range, so a rule on whole columns does not walk rows that
      // hold nothing.
      const std::uint32_t top = std::max(r.start.row, used->start.row);
      const std::uint32_t bottom = std::min(r.end.row, used->end.row);
      const std::uint32_t left = std::max(r.start.col, used->start.col);
      const std::uint32_t right = std::min(r.end.col, used->end.col);
      if (top > bottom || left > right) continue;
      // The limit starts afresh for each range and counts empty cells too. Cells past it, in row
      // order, are left out of the statistics.
      std::uint64_t visited = 0;
      for (std::uint32_t row = top; row <= bottom && visited < CF_STATS_CELL_LIMIT; ++row) {
        for (std::uint32_t col = left; col <= right && visited < CF_STATS_CELL_LIMIT; ++col, ++visited) {
          // Spilled values count like values the cells hold themselves.
          const core::Value* v = model::cell_or_spill_value(sheet, row, col);
          if (v == nullptr || v->is_empty()) continue;
          if (v->is_number()) stats.numbers.push_back(v->as_number());
          // Numbers and errors are counted by their text as well, in lower case, so "Abc" and
          // "ABC" share one count. The lookup for Duplicate and Unique must build its key in the
          // same way.
          if (with_text_counts) ++stats.text_counts[lower_case(cell_text(*v))];
        }
      }
    }
  }
  // top10_matches and cf_threshold_value index this vector by rank and read its ends as minimum
  // and maximum, so the order is part of the result.
  std::sort(stats.numbers.begin(), stats.numbers.end());
  // A count of 1 for no numbers avoids 0 / 0 and leaves the mean and the deviation at 0.
  const double count = stats.numbers.empty() ? 1.0 : double(stats.numbers.size());
  double sum = 0;
  for (double x : stats.numbers) sum += x;
  stats.mean = sum / count;
  double squares = 0;
  for (double x : stats.numbers) squares += (x - stats.mean) * (x - stats.mean);
  // This is the population deviation, divided by the count and not by one less: for 2 and 4 the
  // mean is 3 and the deviation sqrt(2 / 2) = 1.
  stats.std_deviation = std::sqrt(squares / count);
  return stats;
}

// Ties the cache to one sheet. Statistics, used range and range index are all derived from that
// sheet's contents, so they are dropped together; keeping one of them would mix two sheets.
void CfStatsCache::follow(const model::Workbook& workbook, std::size_t sheet_index) {
  const model::SharedSheet& sheet = workbook.sheets[sheet_index];
  if (sheet != sheet_ || sheet_index != sheet_index_) {
    entries_.clear();
    used_.reset();
    index_.reset();
    sheet_ = sheet;
    sheet_index_ = sheet_index;
  }
}

const CfRuleStats& CfStatsCache::stats(const model::Workbook& workbook, std::size_t sheet_index,
                                       std::size_t rule_index) {
  follow(workbook, sheet_index);
  // The slot is created empty on first use and filled below. The statistics live behind a pointer
  // of their own, so a returned reference survives the adding of other rules but not a change of
  // sheet.
  std::unique_ptr<CfRuleStats>& slot = entries_[rule_index];
  if (!slot) {
    const model::CondFormat& cf = sheet_->cond_formats[rule_index];
    const model::CfRuleKind kind = model::kind_of(cf.rule);
    // Counting texts means building a string for each filled cell, so it is done just for the two
    // kinds that read the counts.
    const bool texts = kind == model::CfRuleKind::Duplicate || kind == model::CfRuleKind::Unique;
    if (!used_) used_ = model::used_range(*sheet_);
    slot = std::make_unique<CfRuleStats>(compute_rule_stats(*sheet_, cf.ranges, texts, *used_));
    ++computed_;
  }
  return *slot;
}

// Returns the indices of the rules that cover the cell, ascending and without repeats, whichever
// lookup is in use. The result is the shared member found_, so the next call overwrites it.
const std::vector<std::uint32_t>& CfStatsCache::rules_at(const model::Workbook& workbook, std::size_t sheet_index,
                                                         std::uint32_t row, std::uint32_t col) {
  follow(workbook, sheet_index);
  found_.clear();
  const model::CondFormatList& list = sheet_->cond_formats;
  if (lookup_ == Lookup::Scan) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // any_of stops at the first range that holds the cell, so a rule with overlapping ranges is
      // listed once.
      if (std::any_of(list[i].ranges.begin(), list[i].ranges.end(),
                      [&](const core::RangeRef& r) { return contains(r, row, col); })) {
        found_.push_back(std::uint32_t(i));
      }
    }
    return found_;
  }
  if (!index_) {
    std::vector<RangeIndex::Entry> ranges;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Each range becomes its own entry carrying the index of its rule, and the index is built
      // once for the sheet.
      for (const core::RangeRef& r : list[i].ranges) ranges.push_back({r, std::uint32_t(i)});
    }
    index_.emplace(std::move(ranges));
  }
  index_->find(row, col, found_);
  // The index can report a rule once for each of its ranges that holds the cell, and unique
  // removes just neighbouring repeats, so the sort must come first.
  std::sort(found_.begin(), found_.end());
  found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
  return found_;
}

std::string shift_cf_formula(std::string_view text, std::uint32_t anchor_row, std::uint32_t anchor_col,
                             std::uint32_t row, std::uint32_t col) {
  // At the anchor itself the text is returned untouched, with no parsing and with its leading "="
  // kept; a shifted formula is printed again from its parsed form.
  if (row == anchor_row && col == anchor_col) return std::string(text);
  std::string_view body = text;
  while (!body.empty() && body.front() == '=') body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  // A text that does not parse is handed back as it was, which leaves the outcome to the
  // evaluation.
  if (!parsed.ok()) return std::string(text);
  // The offsets are signed because a cell can lie above or left of the anchor, for instance in a
  // second range of the same rule. Subtracting the unsigned positions directly would wrap around.
  const formula::ExprPtr shifted = formula::shift_references(
      parsed.value(), std::int64_t(row) - std::int64_t(anchor_row), std::int64_t(col) - std::int64_t(anchor_col));
  return formula::print_formula_a1(*shifted);
}

// Turns a threshold into a number. `numbers` must be sorted in ascending order; when it is empty,
// the minimum, maximum, percent and percentile kinds all give 0.
double cf_threshold_value(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                          std::uint32_t col, const std::vector<double>& numbers, const model::CfValueKind& threshold) {
  const double lo = numbers.empty() ? 0 : numbers.front();
  const double hi = numbers.empty() ? 0 : numbers.back();
  if (std::holds_alternative<model::CfMin>(threshold)) return lo;
  if (std::holds_alternative<model::CfMax>(threshold)) return hi;
  if (const auto* n = std::get_if<model::CfNumber>(&threshold)) return n->value;
  // A percent runs along the span of values, not along their ranks: 25 percent between 10 and 50
  // is 20.
  if (const auto* p = std::get_if<model::CfPercent>(&threshold)) return lo + (hi - lo) * p->value / 100;
  if (const auto* p = std::get_if<model::CfPercentile>(&threshold)) {
    if (numbers.empty()) return 0;
    // std::clamp lets NaN through, and converting NaN to an index below is undefined, so it is
    // replaced by 0 first.
    const double share = std::isnan(p->value) ? 0 : std::clamp(p->value / 100, 0.0, 1.0);
    const double f = share * double(numbers.size() - 1);
    const std::size_t i = static_cast<std::size_t>(std::floor(f));
    const std::size_t j = static_cast<std::size_t>(std::ceil(f));
    // Interpolates between the two nearest ranks. For 10, 20, 40, 80 at percentile 50, f = 1.5
    // lies between ranks 1 and 2 and gives 20 + 0.5 * 20 = 30. When f is whole, both ranks are the
    // same and the difference is 0.
    return numbers[i] + (f - double(i)) * (numbers[j] - numbers[i]);
  }
  const auto& f = std::get<model::CfFormula>(threshold);
  // Unlike the formula of a rule, this text is not shifted from the anchor first; it is evaluated
  // at (row, col) as written.
  return number_of_result(calc::evaluate_formula_text(workbook, sheet_index, row, col, f.text));
}

bool in_month_offset(std::int32_t today_year, std::int32_t today_month,
                     std::optional<std::pair<std::int32_t, std::int32_t>> cell, std::int64_t offset) {
  if (!cell) return false;
  // Months are counted from 0 here so that the arithmetic can cross a year end.
  const std::int64_t m = std::int64_t(today_month) - 1 + offset;
  const std::int64_t target_month = ((m % 12) + 12) % 12 + 1;
  // Integer division rounds towards zero, so negative months need their own form. January with
  // offset -1 gives m = -1, which is month 12 and year - (1 + 11) / 12, the year before; December
  // with offset 1 gives m = 12, month 1 of the next year.
  const std::int64_t target_year = std::int64_t(today_year) + (m >= 0 ? m / 12 : -((-m + 11) / 12));
  return cell->first == target_year && cell->second == target_month;
}

double cf_today_serial(bool date1904) {
  double t = calc::filetime_to_serial(calc::system_filetime());
  // The same day has a serial 1462 lower in the 1904 date system than in the 1900 one.
  if (date1904) t -= 1462;
  return t;
}

bool time_period_matches(std::string_view period, double v, double today, bool date1904) {
  // Both serials lose their time of day, so a cell at noon today still equals today.
  const double T = std::floor(today);
  const double V = std::floor(v);
  const auto now = core::serial_to_datetime(date1904, T);
  const int w = now ? now->weekday : 0;
  const std::int32_t year = now ? now->year : 2026;
  const std::int32_t month = now ? now->month : 1;
  // The start of the current week, the day whose weekday number is 0. With T = 100 and weekday 3
  // it is 97, so this week is 97 to 103, last week 90 to 96 and next week 104 to 110.
  const double S = T - w;
  auto month_test = [&](std::int64_t offset) {
    const auto parts = core::serial_to_datetime(date1904, V);
    std::optional<std::pair<std::int32_t, std::int32_t>> ym;
    // A serial that is no valid date leaves this empty, and in_month_offset then answers false.
    if (parts) ym = std::make_pair(parts->year, parts->month);
    return in_month_offset(year, month, ym, offset);
  };
  if (period == "today") return V == T;
  if (period == "yesterday") return V == T - 1;
  if (period == "tomorrow") return V == T + 1;
  // Seven days including today: for T = 100 these are 94 to 100.
  if (period == "last7Days") return T - 7 < V && V <= T;
  if (period == "lastWeek") return S - 7 <= V && V < S;
  if (period == "thisWeek") return S <= V && V < S + 7;
  if (period == "nextWeek") return S + 7 <= V && V < S + 14;
  if (period == "lastMonth") return month_test(-1);
  if (period == "thisMonth") return month_test(0);
  if (period == "nextMonth") return month_test(1);
  return false;
}

// Resolves each stop to its number and colour in the order given, without sorting. An automatic
// colour becomes white.
std::vector<std::pair<double, model::RgbTriple>> color_scale_stop_points(const std::vector<model::CfStop>& stops,
                                                                         const model::Workbook& workbook,
                                                                         std::size_t sheet_index, std::uint32_t row,
                                                                         std::uint32_t col,
                                                                         const std::vector<double>& numbers) {
  std::vector<std::pair<double, model::RgbTriple>> out;
  for (const model::CfStop& stop : stops) {
    out.emplace_back(cf_threshold_value(workbook, sheet_index, row, col, numbers, stop.value),
                     model::resolve_color(stop.color, workbook.theme).value_or(WHITE));
  }
  return out;
}

std::optional<CfCellFormat> evaluate_conditional_formats(CfStatsCache& cache, const model::Workbook& workbook,
                                                         std::size_t sheet_index, std::uint32_t row,
                                                         std::uint32_t col) {
  if (sheet_index >= workbook.sheets.size()) return std::nullopt;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  if (sheet.cond_formats.empty()) return std::nullopt;
  const std::vector<std::uint32_t>& found = cache.rules_at(workbook, sheet_index, row, col);
  if (found.empty()) return std::nullopt;
  std::vector<Applicable> rules;
  rules.reserve(found.size());
  // The indices are copied out of the cache's shared result, so later calls on the cache cannot
  // disturb the loop.
  for (const std::uint32_t i : found) rules.push_back(Applicable{i, &sheet.cond_formats[i]});
  // Rules of equal priority keep their order in the sheet's list, since the indices arrive
  // ascending and the sort is stable.
  std::stable_sort(rules.begin(), rules.end(),
                   [&](const Applicable& a, const Applicable& b) {
                     return sheet.cond_formats.priority(a.index) < sheet.cond_formats.priority(b.index);
                   });

  const core::Value v = model::value_at(sheet, row, col);
  const std::string text = cell_text(v);
  // Lowered on first demand and then reused, so a cell with no text or duplicate rule never pays
  // for it.
  std::optional<std::string> lowered;
  auto lower_text = [&]() -> const std::string& {
    if (!lowered) lowered = lower_case(text);
    return *lowered;
  };

  CfCellFormat out;
  bool any = false;
  for (const Applicable& a : rules) {
    const model::CondFormat& cf = *a.format;
    const CfRuleStats& stats = cache.stats(workbook, sheet_index, a.index);
    const core::RangeRef anchor =
        cf.ranges.empty() ? core::RangeRef::single(core::CellRef{row, col}) : cf.ranges.front();
    bool matched = false;
    const model::RuleStyle* style = model::rule_style(cf.rule);
    // A return inside this visitor ends the work on one rule, not the whole function. Scales, bars
    // and icons set their part of the result directly and leave `matched` false, so they never
    // reach the style step or stop the rules after them.
    std::visit(
        [&](const auto& rule) {
          using T = std::decay_t<decltype(rule)>;
          if constexpr (std::is_same_v<T, model::CfCellIs>) {
            matched = cell_is_matches(rule, v, workbook, sheet_index, anchor, row, col);
          } else if constexpr (std::is_same_v<T, model::CfExpression>) {
            // A formula result that cannot be read as a boolean counts as no match.
            const auto b = core::value_to_bool(evaluate_at(workbook, sheet_index, anchor, row, col, rule.formula));
            matched = b.ok() && b.value();
          } else if constexpr (std::is_same_v<T, model::CfContainsText>) {
            matched = lower_text().find(lower_case(rule.text)) != std::string::npos;
          } else if constexpr (std::is_same_v<T, model::CfNotContainsText>) {
            matched = lower_text().find(lower_case(rule.text)) == std::string::npos;
          } else if constexpr (std::is_same_v<T, model::CfBeginsWith>) {
            matched = lower_text().starts_with(lower_case(rule.text));
          } else if constexpr (std::is_same_v<T, model::CfEndsWith>) {
            matched = lower_text().ends_with(lower_case(rule.text));
          } else if constexpr (std::is_same_v<T, model::CfBlanks>) {
            matched = v.is_empty() || all_white_space(text);
          } else if constexpr (std::is_same_v<T, model::CfNoBlanks>) {
            matched = !v.is_empty() && !all_white_space(text);
          } else if constexpr (std::is_same_v<T, model::CfErrors>) {
            matched = v.is_error();
          } else if constexpr (std::is_same_v<T, model::CfNoErrors>) {
            matched = !v.is_error();
          } else if constexpr (std::is_same_v<T, model::CfDuplicate> || std::is_same_v<T, model::CfUnique>) {
            if (!v.is_empty()) {
              auto it = stats.text_counts.find(lower_text());
              if (it != stats.text_counts.end()) {
                // The counts include this cell, so 1 means it stands alone and 2 or more means
                // that its text is repeated.
                matched = std::is_same_v<T, model::CfDuplicate> ? it->second >= 2 : it->second == 1;
              }
            }
          } else if constexpr (std::is_same_v<T, model::CfTop10>) {
            matched = top10_matches(rule, v, stats);
          } else if constexpr (std::is_same_v<T, model::CfAboveAverage>) {
            matched = above_average_matches(rule, v, stats);
          } else if constexpr (std::is_same_v<T, model::CfTimePeriod>) {
            matched = v.is_number() && time_period_matches(rule.period, v.as_number(),
                                                           cf_today_serial(workbook.date1904()), workbook.date1904());
          } else if constexpr (std::is_same_v<T, model::CfColorScale>) {
            // The first scale in priority order wins; bars and icons below follow the same rule.
            if (out.scale_color || !v.is_number()) return;
            const auto points = color_scale_stop_points(rule.stops, workbook, sheet_index, row, col, stats.numbers);
            const double x = v.as_number();
            model::RgbTriple color = WHITE;
            if (points.size() == 2) {
              const auto [lo, c0] = points[0];
              const auto [hi, c1] = points[1];
              // Equal or reversed stops would divide by zero or flip the scale, so they give the
              // first colour.
              color = blend(c0, c1, lo < hi ? (x - lo) / (hi - lo) : 0);
            } else if (points.size() == 3) {
              const auto [lo, c0] = points[0];
              const auto [mid, c1] = points[1];
              const auto [hi, c2] = points[2];
              // A value equal to the middle stop belongs to the lower half, where t = 1 gives the
              // middle colour. With stops 0, 50 and 100, the value 75 blends halfway from the
              // middle colour to the last.
              if (x <= mid) {
                color = blend(c0, c1, mid > lo ? (x - lo) / (mid - lo) : 0);
              } else {
                color = blend(c1, c2, mid < hi ? (x - mid) / (hi - mid) : 1);
              }
            }
            out.scale_color = color;
            any = true;
          } else if constexpr (std::is_same_v<T, model::CfDataBar>) {
            if (out.data_bar || !v.is_number()) return;
            const double x = v.as_number();
            // The bar's origin is never above zero, so a minimum of 20 still measures bars from 0,
            // while a negative minimum moves the origin down.
            const double lo =
                std::min(0.0, cf_threshold_value(workbook, sheet_index, row, col, stats.numbers, rule.min));
            const double hi = cf_threshold_value(workbook, sheet_index, row, col, stats.numbers, rule.max);
            const double f = hi > lo ? std::clamp((x - lo) / (hi - lo), 0.0, 1.0) : 1.0;
            CfDataBar bar;
            // Any bar above zero takes at least a tenth of the length. With origin 0 and maximum
            // 100, the value 50 gives 0.5 * 0.9 + 0.1 = 0.55, and a value at or below the origin
            // gives 0.
            bar.length = f > 0 ? static_cast<float>(f * 0.9 + 0.1) : 0.0f;
            bar.color = model::resolve_color(rule.color, workbook.theme).value_or(AUTO_BAR);
            bar.gradient = rule.gradient;
            out.data_bar = bar;
            if (!rule.show_value) out.hide_value = true;
            any = true;
          } else if constexpr (std::is_same_v<T, model::CfIconSet>) {
            if (out.icon || !v.is_number()) return;
            const double x = v.as_number();
            const std::size_t n = static_cast<std::size_t>(model::icon_count(rule.set));
            std::vector<model::CfValueKind> thresholds;
            // n icons need n - 1 boundaries, as the lowest icon has none. A list of n loses its
            // first entry, and any other length falls back to the set's default thresholds.
            if (rule.thresholds.size() == n - 1) {
              thresholds = rule.thresholds;
            } else if (rule.thresholds.size() == n) {
              thresholds.assign(rule.thresholds.begin() + 1, rule.thresholds.end());
            } else {
              thresholds = model::default_icon_thresholds(rule.set);
              if (!thresholds.empty()) thresholds.erase(thresholds.begin());
            }
            std::size_t c = 0;
            for (const model::CfValueKind& t : thresholds) {
              // The icon's position is the number of thresholds reached, equality included. For
              // three icons with boundaries 33 and 67, the value 50 gives 1 and 67 gives 2;
              // reversed, 67 gives 0.
              if (cf_threshold_value(workbook, sheet_index, row, col, stats.numbers, t) <= x) ++c;
            }
            if (rule.reverse) c = c > n - 1 ? 0 : n - 1 - c;
            out.icon = CfIcon{rule.set, static_cast<std::uint32_t>(std::min(c, n - 1))};
            if (!rule.show_value) out.hide_value = true;
            any = true;
          }
        },
        cf.rule);
    if (matched && style != nullptr) {
      // The first matching style is copied and later ones are merged into that copy, so the rules
      // themselves stay unchanged.
      if (!out.style) {
        out.style = **style;
      } else {
        merge_differential_style(*out.style, **style);
      }
      any = true;
      // Stopping takes a match with a style; what was gathered from rules of higher priority is
      // kept.
      if (cf.stop_if_true) break;
    }
  }
  if (!any) return std::nullopt;
  return out;
}

// The stops of a scale without a particular cell to paint. Formula thresholds are evaluated at the
// first cell of the first range, and the statistics are computed afresh rather than taken from a
// CfStatsCache.
std::vector<std::pair<double, model::RgbTriple>> color_scale_stops(const model::Workbook& workbook,
                                                                   std::size_t sheet_index,
                                                                   const std::vector<core::RangeRef>& ranges,
                                                                   const std::vector<model::CfStop>& stops) {
  if (sheet_index >= workbook.sheets.size()) return {};
  const CfRuleStats stats = compute_rule_stats(*workbook.sheets[sheet_index], ranges);
  const core::CellRef at = ranges.empty() ? core::CellRef{} : ranges.front().start;
  return color_scale_stop_points(stops, workbook, sheet_index, at.row, at.col, stats.numbers);
}

}  // namespace quorvel::display
