#pragma once
// Conditional-format evaluation: what a sheet's rules add to one cell's look (a differential style
// merged from the matching style rules, and at most one colour-scale colour, one data bar and one
// icon), for the grid and the printed page. Rules over whole ranges need statistics of their cells;
// those are kept in a cache that the caller owns and that follows the sheet's version.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/range_index.hpp"
#include "model/color.hpp"
#include "model/conditional_format.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::display {

struct CfIcon {
  std::string set;
  std::uint32_t index = 0;
  friend bool operator==(const CfIcon&, const CfIcon&) = default;
};

struct CfDataBar {
  float length = 0;  // the share of the cell's width: 0, or 0.1 to 1.0
  model::RgbTriple color;
  bool gradient = false;
  friend bool operator==(const CfDataBar&, const CfDataBar&) = default;
};

struct CfCellFormat {
  std::optional<model::Style> style;
  std::optional<CfIcon> icon;
  std::optional<CfDataBar> data_bar;
  std::optional<model::RgbTriple> scale_color;
  bool hide_value = false;
};

// The statistics of one rule's cells.
struct CfRuleStats {
  std::vector<double> numbers;                                 // ascending
  std::unordered_map<std::string, std::uint32_t> text_counts;  // lower-cased text -> cells
  double mean = 0;
  double std_deviation = 0;  // population
};

// A range contributes at most this many cells to its rule's statistics.
inline constexpr std::uint64_t CF_STATS_CELL_LIMIT = 2'000'000;

// The statistics of the rules of one sheet, by the rule's position in the sheet's list, and the
// index of the cells the rules cover. The cache holds the sheet version it was filled from and
// starts afresh when it is asked about another sheet or another version of it, so one cache may
// live as long as the view that draws the sheet.
class CfStatsCache {
 public:
  // How `rules_at` finds the rules over a cell: through the index, or by a look at every rule (the
  // plain way, which the index must agree with).
  enum class Lookup { Indexed, Scan };
  explicit CfStatsCache(Lookup lookup = Lookup::Indexed) : lookup_(lookup) {}

  const CfRuleStats& stats(const model::Workbook& workbook, std::size_t sheet_index, std::size_t rule_index);
  // The positions of the sheet's rules one of whose ranges holds the cell, ascending, each once.
  // Rules are looked up in an index of their ranges built at the first call for a sheet version.
  const std::vector<std::uint32_t>& rules_at(const model::Workbook& workbook, std::size_t sheet_index,
                                             std::uint32_t row, std::uint32_t col);
  // How many rules' statistics were computed since the cache was made (for tests and benchmarks).
  std::uint64_t computed() const { return computed_; }

 private:
  void follow(const model::Workbook& workbook, std::size_t sheet_index);

  Lookup lookup_ = Lookup::Indexed;
  model::SharedSheet sheet_;
  std::size_t sheet_index_ = 0;
  std::unordered_map<std::size_t, std::unique_ptr<CfRuleStats>> entries_;
  std::optional<std::optional<core::RangeRef>> used_;  // the sheet's used range, once read
  std::optional<RangeIndex> index_;
  std::vector<std::uint32_t> found_;
  std::uint64_t computed_ = 0;
};

// The statistics of one rule over its ranges (each cut to the used range). The text counts are only
// gathered when asked for: only the duplicate and unique rules read them.
CfRuleStats compute_rule_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges,
                               bool with_text_counts = true);
// The same over the sheet's used range already read.
CfRuleStats compute_rule_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges,
                               bool with_text_counts, const std::optional<core::RangeRef>& used);

std::optional<CfCellFormat> evaluate_conditional_formats(CfStatsCache& cache, const model::Workbook& workbook,
                                                         std::size_t sheet_index, std::uint32_t row, std::uint32_t col);

// The value of one threshold for the evaluated cell over the rule's sorted numbers.
double cf_threshold_value(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                          std::uint32_t col, const std::vector<double>& sorted_numbers,
                          const model::CfValueKind& threshold);

// The rule's formula text moved from the anchor cell to the evaluated cell.
std::string shift_cf_formula(std::string_view text, std::uint32_t anchor_row, std::uint32_t anchor_col,
                             std::uint32_t row, std::uint32_t col);

// The cell's (year, month) lies `offset` months from today's.
bool in_month_offset(std::int32_t today_year, std::int32_t today_month,
                     std::optional<std::pair<std::int32_t, std::int32_t>> cell, std::int64_t offset);

// Whether the whole-day serial V lies in the period named, today being the whole-day serial T.
bool time_period_matches(std::string_view period, double v, double today, bool date1904);
// Today's serial in the workbook's date system, from the system clock in UTC.
double cf_today_serial(bool date1904);

// One (threshold value, colour) per stop of a colour scale, in order: Rgb as stored, Theme resolved
// and tinted (black above slot 11), Auto white.
std::vector<std::pair<double, model::RgbTriple>> color_scale_stop_points(const std::vector<model::CfStop>& stops,
                                                                         const model::Workbook& workbook,
                                                                         std::size_t sheet_index, std::uint32_t row,
                                                                         std::uint32_t col,
                                                                         const std::vector<double>& sorted_numbers);

// One (value, colour) per threshold of a colour scale over the rule's ranges.
std::vector<std::pair<double, model::RgbTriple>> color_scale_stops(const model::Workbook& workbook,
                                                                   std::size_t sheet_index,
                                                                   const std::vector<core::RangeRef>& ranges,
                                                                   const std::vector<model::CfStop>& stops);

}  // namespace quorvel::display
