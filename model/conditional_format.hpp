#pragma once
// Conditional formats: the rules of a sheet, their eighteen kinds and the threshold values of colour
// scales, data bars and icon sets.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/color.hpp"
#include "model/enum_names.hpp"
#include "model/style.hpp"
#include "model/validation.hpp"

namespace quorvel::model {

// A threshold of a colour scale, data bar or icon set.
struct CfMin {
  friend bool operator==(const CfMin&, const CfMin&) = default;
};
struct CfMax {
  friend bool operator==(const CfMax&, const CfMax&) = default;
};
struct CfNumber {
  double value = 0;
  friend bool operator==(const CfNumber&, const CfNumber&) = default;
};
struct CfPercent {
  double value = 0;
  friend bool operator==(const CfPercent&, const CfPercent&) = default;
};
struct CfPercentile {
  double value = 0;
  friend bool operator==(const CfPercentile&, const CfPercentile&) = default;
};
struct CfFormula {
  std::string text;  // formula text
  friend bool operator==(const CfFormula&, const CfFormula&) = default;
};
using CfValueKind = std::variant<CfMin, CfMax, CfNumber, CfPercent, CfPercentile, CfFormula>;

template <>
struct VariantNames<CfValueKind> {
  static constexpr std::array<std::string_view, 6> names{"Min", "Max", "Number", "Percent", "Percentile", "Formula"};
};

// The format a rule lays over a cell. Each rule owns its style; the allocation is immutable and is
// shared between copies of the rule. Never null.
using RuleStyle = std::shared_ptr<const Style>;
// A shared default style (the default of a new workbook).
const RuleStyle& default_rule_style();
RuleStyle make_rule_style(Style style);

// Rule styles compare by content.
inline bool same_rule_style(const RuleStyle& a, const RuleStyle& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

enum class CfRuleKind : std::uint8_t {
  CellIs, Expression, ContainsText, NotContainsText, BeginsWith, EndsWith, Blanks, NoBlanks, Errors, NoErrors,
  Duplicate, Unique, Top10, AboveAverage, TimePeriod, ColorScale, DataBar, IconSet
};

template <>
struct VariantNames<CfRuleKind> {
  static constexpr std::array<std::string_view, 18> names{
      "CellIs", "Expression", "ContainsText", "NotContainsText", "BeginsWith", "EndsWith",
      "Blanks", "NoBlanks",   "Errors",       "NoErrors",        "Duplicate",  "Unique",
      "Top10",  "AboveAverage", "TimePeriod", "ColorScale",      "DataBar",    "IconSet"};
};

struct CfCellIs {
  CompareOp op = CompareOp::Equal;
  std::string a;                 // formula text of the first operand
  std::optional<std::string> b;  // second bound, for Between and NotBetween
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfCellIs& x, const CfCellIs& y) {
    return x.op == y.op && x.a == y.a && x.b == y.b && same_rule_style(x.style, y.style);
  }
};

struct CfExpression {
  std::string formula;  // formula text; the rule applies where it is true
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfExpression& x, const CfExpression& y) {
    return x.formula == y.formula && same_rule_style(x.style, y.style);
  }
};

// ContainsText, NotContainsText, BeginsWith, EndsWith: a text sought without regard to case.
template <CfRuleKind K>
struct CfTextRule {
  static constexpr CfRuleKind kind = K;
  std::string text;
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfTextRule& x, const CfTextRule& y) {
    return x.text == y.text && same_rule_style(x.style, y.style);
  }
};
using CfContainsText = CfTextRule<CfRuleKind::ContainsText>;
using CfNotContainsText = CfTextRule<CfRuleKind::NotContainsText>;
using CfBeginsWith = CfTextRule<CfRuleKind::BeginsWith>;
using CfEndsWith = CfTextRule<CfRuleKind::EndsWith>;

// Blanks, NoBlanks, Errors, NoErrors, Duplicate, Unique: a style only.
template <CfRuleKind K>
struct CfStyleRule {
  static constexpr CfRuleKind kind = K;
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfStyleRule& x, const CfStyleRule& y) { return same_rule_style(x.style, y.style); }
};
using CfBlanks = CfStyleRule<CfRuleKind::Blanks>;
using CfNoBlanks = CfStyleRule<CfRuleKind::NoBlanks>;
using CfErrors = CfStyleRule<CfRuleKind::Errors>;
using CfNoErrors = CfStyleRule<CfRuleKind::NoErrors>;
using CfDuplicate = CfStyleRule<CfRuleKind::Duplicate>;
using CfUnique = CfStyleRule<CfRuleKind::Unique>;

struct CfTop10 {
  bool bottom = false;   // lowest values instead of highest
  bool percent = false;  // rank is a percentage of the numeric cells
  std::uint32_t rank = 10;
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfTop10& x, const CfTop10& y) {
    return x.bottom == y.bottom && x.percent == y.percent && x.rank == y.rank && same_rule_style(x.style, y.style);
  }
};

struct CfAboveAverage {
  bool below = false;
  bool equal = false;
  std::uint8_t std_dev = 0;  // standard deviations from the average; 0: the average itself
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfAboveAverage& x, const CfAboveAverage& y) {
    return x.below == y.below && x.equal == y.equal && x.std_dev == y.std_dev && same_rule_style(x.style, y.style);
  }
};

// "today", "yesterday", "tomorrow", "last7Days", "thisWeek", "lastWeek", "nextWeek", "thisMonth",
// "lastMonth", "nextMonth"; any other text is kept but never matches.
struct CfTimePeriod {
  std::string period = "today";
  RuleStyle style = default_rule_style();
  friend bool operator==(const CfTimePeriod& x, const CfTimePeriod& y) {
    return x.period == y.period && same_rule_style(x.style, y.style);
  }
};

struct CfStop {
  CfValueKind value;
  Color color;
  friend bool operator==(const CfStop&, const CfStop&) = default;
};

struct CfColorScale {
  std::vector<CfStop> stops;  // lowest first: two stops make a two-colour scale, three a three-colour one
  friend bool operator==(const CfColorScale&, const CfColorScale&) = default;
};

inline constexpr std::uint32_t DEFAULT_DATA_BAR_RGB = 0x638EC6;  // what an Auto bar colour draws as

struct CfDataBar {
  CfValueKind min = CfMin{};
  CfValueKind max = CfMax{};
  Color color;  // Auto: DEFAULT_DATA_BAR_RGB
  bool gradient = true;
  bool show_value = true;
  friend bool operator==(const CfDataBar&, const CfDataBar&) = default;
};

struct CfIconSet {
  std::string set = "3TrafficLights1";  // icon-set name; its first digit gives the icon count
  std::vector<CfValueKind> thresholds;  // lowest first
  bool reverse = false;
  bool show_value = true;
  friend bool operator==(const CfIconSet&, const CfIconSet&) = default;
};

// The variant index is the kind's index (CfRuleKind).
using CfRule = std::variant<CfCellIs, CfExpression, CfContainsText, CfNotContainsText, CfBeginsWith, CfEndsWith,
                            CfBlanks, CfNoBlanks, CfErrors, CfNoErrors, CfDuplicate, CfUnique, CfTop10,
                            CfAboveAverage, CfTimePeriod, CfColorScale, CfDataBar, CfIconSet>;

template <>
struct VariantNames<CfRule> {
  static constexpr auto names = VariantNames<CfRuleKind>::names;
};

inline CfRuleKind kind_of(const CfRule& rule) { return static_cast<CfRuleKind>(rule.index()); }

// The rule's style, or null for the kinds that carry none (ColorScale, DataBar, IconSet).
const RuleStyle* rule_style(const CfRule& rule);
RuleStyle* rule_style(CfRule& rule);

// A rule of the given kind with every field at its default.
CfRule make_cf_rule(CfRuleKind kind);

struct CondFormat {
  std::vector<core::RangeRef> ranges;
  CfRule rule = CfExpression{};
  std::uint32_t priority = 1;  // lower first
  bool stop_if_true = false;
  friend bool operator==(const CondFormat&, const CondFormat&) = default;
};

// The number of icons of an icon-set name: its first character 0-3 gives 3, 4 gives 4, 5-9 give 5;
// anything else (or an empty name) gives 3.
int icon_count(std::string_view set_name);

// The thresholds an icon-set rule gets when none are given: Percent 0, 33, 67 for three icons;
// 0, 25, 50, 75 for four; 0, 20, 40, 60, 80 for five.
std::vector<CfValueKind> default_icon_thresholds(std::string_view set_name);

}  // namespace quorvel::model
