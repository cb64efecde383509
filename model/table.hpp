#pragma once
// Tables of a sheet: named ranges with header and totals rows, column records, style options and
// their own column filters.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/autofilter.hpp"
#include "model/enum_names.hpp"
#include "model/run_list.hpp"

namespace quorvel::model {

enum class TotalsFunction : std::uint8_t { None, Average, Count, CountNums, Max, Min, Sum, StdDev, Var, Custom };

template <>
struct VariantNames<TotalsFunction> {
  static constexpr std::array<std::string_view, 10> names{"None", "Average", "Count",  "CountNums", "Max",
                                                          "Min",  "Sum",     "StdDev", "Var",       "Custom"};
};

// The SUBTOTAL function code a totals cell uses (Average 101, Count 103, CountNums 102, Max 104,
// Min 105, Sum 109, StdDev 107, Var 110); nothing for None and Custom.
std::optional<int> subtotal_code(TotalsFunction function);

// The XML mapping of a column, as a workbook file gave it.
struct XmlColumnPr {
  std::uint32_t map_id = 0;
  std::string xpath;
  std::string data_type;
  bool denormalized = false;
  friend bool operator==(const XmlColumnPr&, const XmlColumnPr&) = default;
};

struct TableColumn {
  std::string name;  // the header cell's text
  TotalsFunction totals = TotalsFunction::None;
  // With None: the label of the totals cell. With Custom: the formula text of the totals cell.
  std::optional<std::string> totals_label;
  std::optional<std::string> formula;  // calculated-column formula
  std::optional<std::string> unique_name;
  std::optional<XmlColumnPr> xml;
  friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

struct Table {
  std::uint32_t id = 0;
  std::string name;
  core::RangeRef range;  // header row, data rows and totals row
  bool header_row = true;
  bool totals_row = false;
  std::vector<TableColumn> columns;  // one per column of `range`, left to right
  std::string style;                 // table style name; empty stands for the default style
  bool banded_rows = true;
  bool banded_cols = false;
  bool first_col = false;
  bool last_col = false;
  bool filter_button = true;        // header cells show filter buttons (while header_row is set)
  std::vector<FilterEntry> filter;  // offsets count from the first column of `range`
  std::optional<std::string> table_type;
  std::optional<std::uint32_t> connection_id;
  friend bool operator==(const Table&, const Table&) = default;
};

inline constexpr std::string_view DEFAULT_TABLE_STYLE = "TableStyleMedium2";

// Where a table lies: what a sheet's list of tables keeps beside each table, so that finding the
// table at a cell or one that meets a range reads a few bytes a table.
struct TablePlace {
  core::RangeRef range;
  bool header_row = true;
  bool no_columns = false;  // the table has no column records
};

template <>
struct RunListTraits<Table> {
  using Key = TablePlace;
  static constexpr std::size_t RUN = 16;
  static TablePlace key_of(const Table& t) { return TablePlace{t.range, t.header_row, t.columns.empty()}; }
  // A table without columns is passed by no scan.
  static core::RangeRef bound_of(const TablePlace& p) {
    return p.no_columns ? core::RangeRef{{0, 0}, {core::MAX_ROW, core::MAX_COL}} : p.range;
  }
};

// The rows of `range` after the header row and before the totals row; nothing when there are none.
std::optional<core::RangeRef> table_data_rows(const Table& table);

// The first column whose name equals `name` ASCII-case-insensitively.
std::optional<std::size_t> table_column_index(const Table& table, std::string_view name);

}  // namespace quorvel::model
