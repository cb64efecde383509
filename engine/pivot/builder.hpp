#pragma once
// The report of a PivotTable: a grid of typed cells (filters area, headers, row and column items,
// values with subtotals and grand totals) with the lists PivotCharts read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/value.hpp"
#include "model/pivot.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::engine::pivot {

inline constexpr std::size_t MAX_AXIS_FIELDS = 32;
inline constexpr std::size_t MAX_VALUE_FIELDS = 256;
inline constexpr std::size_t MAX_VALUE_COLUMNS = 16'384;
inline constexpr std::size_t MAX_AGGREGATION_ENTRIES = 5'000'000;
inline constexpr std::size_t MAX_REPORT_ROWS = 1'048'576;
// The limit on aggregation entries in force: MAX_AGGREGATION_ENTRIES, unless lowered for the
// process (a test that checks the refusal on a source of a few hundred rows). Never above it.
std::size_t aggregation_entry_limit();
void set_aggregation_entry_limit(std::size_t entries);
inline constexpr std::size_t MAX_REPORT_CELLS = 2'000'000;

enum class ReportRowKind : std::uint8_t {
  ItemRow = 0, GroupRow = 1, FilterRow = 2, FilterGap = 3, HeaderRow = 4, SubtotalRow = 6, GrandTotalRow = 7,
  PlaceholderRow = 8,
};

enum class ReportCellKind : std::uint8_t {
  Blank = 0, HeaderCaption, RowItemLabel, ColumnItemLabel, ItemValue, SubtotalCell, GrandTotalCell, FilterCell,
  PlaceholderCell,
};

struct ReportCell {
  std::optional<std::string> number_format;
  core::Value value;
  ReportCellKind kind = ReportCellKind::Blank;
  std::uint8_t indent = 0;
};

struct ReportSeries {
  std::uint32_t column = 0;
  std::string name;
};

struct PivotReport {
  std::vector<std::vector<ReportCell>> report_rows;
  std::vector<ReportRowKind> row_kinds;
  std::vector<std::uint32_t> data_rows;
  std::vector<ReportSeries> series;
  std::optional<std::uint32_t> label_column;
  std::uint32_t body_top = 0;
  std::uint32_t width = 0;
};

struct PivotCache;

// `rows_from`: a cache of the source built before, whose rows the build may take (build_pivot_cache).
core::Result<PivotReport, std::string> build_pivot_report(const model::Workbook& workbook,
                                                          const model::PivotTable& table, std::size_t sheet,
                                                          PivotCache* rows_from = nullptr);

// What a PivotChart reads of the report: `data_rows` (at most the first 10,000), `series` and
// `label_column`, the rest left empty. The last report built without calculated fields is kept for
// this: when the definition, the source's records, the styles and the date system are all the ones
// it was built from, it is not built again.
core::Result<PivotReport, std::string> pivot_chart_report(const model::Workbook& workbook,
                                                          const model::PivotTable& table, std::size_t sheet);

}  // namespace quorvel::engine::pivot
