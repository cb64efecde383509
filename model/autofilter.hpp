#pragma once
// Column filters: the criteria of a sheet's autofilter and of a table's own filter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/color.hpp"
#include "model/enum_names.hpp"

namespace quorvel::model {

// One comparison: an operator text such as ">" or "contains", and its operand such as "10".
struct FilterCondition {
  std::string op;
  std::string operand;
  friend bool operator==(const FilterCondition&, const FilterCondition&) = default;
};

// The cell texts that pass; with `blanks`, empty cells pass too.
struct FilterValues {
  std::vector<std::string> values;
  bool blanks = false;
  friend bool operator==(const FilterValues&, const FilterValues&) = default;
};

// One condition, or two joined by and (`and_` set) or or. JSON key of `and_`: "and".
struct FilterCustom {
  FilterCondition a;
  std::optional<FilterCondition> b;
  bool and_ = false;
  friend bool operator==(const FilterCustom&, const FilterCustom&) = default;
};

// The `count` largest values pass (smallest with `bottom`); with `percent`, a percentage of the values.
struct FilterTop10 {
  bool bottom = false;
  bool percent = false;
  std::uint32_t count = 10;
  friend bool operator==(const FilterTop10&, const FilterTop10&) = default;
};

// true: values above the column's average pass; false: values below it.
struct FilterAboveAverage {
  bool above = true;
  friend bool operator==(const FilterAboveAverage&, const FilterAboveAverage&) = default;
};

struct FilterFillColor {
  Color color;
  friend bool operator==(const FilterFillColor&, const FilterFillColor&) = default;
};

struct FilterFontColor {
  Color color;
  friend bool operator==(const FilterFontColor&, const FilterFontColor&) = default;
};

// Cells showing icon `id` of the icon set `set` pass.
struct FilterIcon {
  std::string set;
  std::optional<std::uint32_t> id;
  friend bool operator==(const FilterIcon&, const FilterIcon&) = default;
};

using FilterCriterion = std::variant<FilterValues, FilterCustom, FilterTop10, FilterAboveAverage, FilterFillColor,
                                     FilterFontColor, FilterIcon>;

template <>
struct VariantNames<FilterCriterion> {
  static constexpr std::array<std::string_view, 7> names{"Values",    "Custom",    "Top10", "AboveAverage",
                                                         "FillColor", "FontColor", "Icon"};
};

// A filtered column: its offset from the first column of the filtered range (0 = first column) and
// its criterion.
struct FilterEntry {
  std::uint32_t column = 0;
  FilterCriterion criterion;
  friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
};

// A sheet's autofilter: the first row of `range` shows the buttons, the rows below are filtered.
struct AutoFilter {
  core::RangeRef range;
  std::vector<FilterEntry> criteria;  // in list order
  friend bool operator==(const AutoFilter&, const AutoFilter&) = default;
};

// The entry for a column offset, or null.
const FilterEntry* find_filter_entry(const std::vector<FilterEntry>& entries, std::uint32_t column);

}  // namespace quorvel::model
