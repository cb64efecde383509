#pragma once
// Pivot-table definitions: source, row, column, value and filter fields, calculated fields, layout and
// style options, and the cells the last refresh wrote.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/enum_names.hpp"

namespace quorvel::model {

enum class PivotSort : std::uint8_t { Asc, Desc, None };
enum class DateGroup : std::uint8_t { None, Years, Quarters, Months, Days };
enum class PivotLayout : std::uint8_t { Compact, Outline, Tabular };
enum class PivotFunc : std::uint8_t {
  Sum, Count, Average, Max, Min, Product, CountNumbers, StdDev, StdDevP, Var, VarP
};
enum class ShowAs : std::uint8_t {
  Normal, PercentOfGrandTotal, PercentOfColumnTotal, PercentOfRowTotal, RunningTotal, Rank
};

template <>
struct VariantNames<PivotSort> {
  static constexpr std::array<std::string_view, 3> names{"Asc", "Desc", "None"};
};
template <>
struct VariantNames<DateGroup> {
  static constexpr std::array<std::string_view, 5> names{"None", "Years", "Quarters", "Months", "Days"};
};
template <>
struct VariantNames<PivotLayout> {
  static constexpr std::array<std::string_view, 3> names{"Compact", "Outline", "Tabular"};
};
template <>
struct VariantNames<PivotFunc> {
  static constexpr std::array<std::string_view, 11> names{"Sum",    "Count",  "Average", "Max", "Min", "Product",
                                                          "CountNumbers", "StdDev", "StdDevP", "Var", "VarP"};
};
template <>
struct VariantNames<ShowAs> {
  static constexpr std::array<std::string_view, 6> names{"Normal",           "PercentOfGrandTotal",
                                                         "PercentOfColumnTotal", "PercentOfRowTotal",
                                                         "RunningTotal",     "Rank"};
};

// A row or column field. Names and labels are matched ASCII-case-insensitively by the pivot engine.
struct PivotField {
  std::string source_col;
  PivotSort sort = PivotSort::Asc;
  DateGroup date_group = DateGroup::None;
  std::vector<std::string> collapsed_items{};  // items whose detail is hidden
  friend bool operator==(const PivotField&, const PivotField&) = default;
};

// A value (data) field.
struct PivotValue {
  std::string source_col;  // a source field, or a calculated field's name
  PivotFunc func = PivotFunc::Sum;
  std::string name;  // caption
  ShowAs show_as = ShowAs::Normal;
  std::optional<std::string> number_format;
  friend bool operator==(const PivotValue&, const PivotValue&) = default;
};

// A report filter. No list: every item passes; a list: only those labels pass (an empty list lets
// none pass).
struct PivotFilter {
  std::string source_col;
  std::optional<std::vector<std::string>> selected;
  friend bool operator==(const PivotFilter&, const PivotFilter&) = default;
};

// A calculated field: a formula over other fields' names, evaluated on each report cell's sums of those
// fields (subtotals and totals on their own sums), so a ratio of two fields gives the ratio of totals.
struct PivotCalcField {
  std::string name;
  std::string formula;  // written over field names
  friend bool operator==(const PivotCalcField&, const PivotCalcField&) = default;
};

inline constexpr std::string_view DEFAULT_PIVOT_STYLE = "PivotStyleLight16";

// Defaults are those of default_pivot_table.
struct PivotTable {
  std::uint32_t id = 0;
  std::string name = "PivotTable1";
  std::string source;  // a table name, an A1 range (optionally sheet-qualified) or a defined name
  core::CellRef anchor;
  std::vector<PivotField> rows;     // outermost first
  std::vector<PivotField> columns;  // outermost first
  std::vector<PivotValue> values;
  std::vector<PivotFilter> filters;
  PivotLayout layout = PivotLayout::Compact;
  bool grand_totals_rows = true;
  bool grand_totals_cols = true;
  bool subtotals = true;
  bool subtotals_top = true;
  std::string style{DEFAULT_PIVOT_STYLE};
  bool show_headers = true;
  std::optional<core::RangeRef> last_range;  // none before the first refresh
  std::vector<PivotCalcField> calculated_fields;
  bool values_on_rows = false;
  // Place of the "Values" entry among the fields of its area, from 0; none, or a number not below
  // the area's field count, puts it last.
  std::optional<std::uint64_t> values_position;
  friend bool operator==(const PivotTable&, const PivotTable&) = default;
};

PivotTable default_pivot_table();

}  // namespace quorvel::model
