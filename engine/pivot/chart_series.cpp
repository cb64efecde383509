// PivotChart series references over the data rows of a placed report.

#include "engine/pivot/chart_series.hpp"

#include "core/cell_ref.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/source_text.hpp"

namespace quorvel::engine::pivot {

// Cuts the offsets into runs of consecutive rows and gives each run one area. With top_row 6,
// column D and offsets 0, 1, 2, 5, the runs are 0 to 2 and 5, so the areas are rows 7 to 9 and row
// 12. An offset that repeats or goes back starts a new area, so the caller's order is kept.
std::optional<std::string> rows_reference_text(std::string_view sheet_name, std::uint32_t top_row,
                                               std::uint32_t left_col, std::uint32_t column_offset,
                                               const std::vector<std::uint32_t>& row_offsets) {
  if (row_offsets.empty()) return std::nullopt;
  const std::string prefix = quote_formula_name(sheet_name) + "!$" + core::column_letters(left_col + column_offset) + "$";
  std::vector<std::string> areas;
  std::size_t i = 0;
  while (i < row_offsets.size()) {
    std::size_t j = i;
    while (j + 1 < row_offsets.size() && row_offsets[j + 1] == row_offsets[j] + 1) ++j;
    // The sum is zero-based and the reference one-based; it is widened to 64 bits so that the
    // addition can't wrap.
    std::string area = prefix + std::to_string(std::uint64_t(top_row) + row_offsets[i] + 1);
    // The second corner repeats only the $D$ part. The search is from the right because a quoted
    // sheet name may itself hold an exclamation mark.
    if (j > i) area += ":" + prefix.substr(prefix.rfind('!') + 1) + std::to_string(std::uint64_t(top_row) + row_offsets[j] + 1);
    areas.push_back(std::move(area));
    i = j + 1;
  }
  if (areas.size() == 1) return areas.front();
  std::string out = "(";
  for (std::size_t a = 0; a < areas.size(); ++a) {
    if (a > 0) out += ",";
    out += areas[a];
  }
  out += ")";
  return out;
}

std::vector<model::Series> build_pivot_chart_series(std::string_view sheet_name, std::uint32_t top_row,
                                                    std::uint32_t left_col, const PivotReport& report) {
  // Categories and values share these capped offsets, so both cover the same rows.
  std::vector<std::uint32_t> offsets(report.data_rows.begin(),
                                     report.data_rows.begin() + std::min(report.data_rows.size(), MAX_CHART_ROWS));
  std::optional<std::string> categories;
  if (report.label_column) categories = rows_reference_text(sheet_name, top_row, left_col, *report.label_column, offsets);
  std::vector<model::Series> out;
  for (const ReportSeries& entry : report.series) {
    std::optional<std::string> values = rows_reference_text(sheet_name, top_row, left_col, entry.column, offsets);
    // Without data rows this drops every series, and the result is empty.
    if (!values) continue;
    model::Series series;
    // The name is written as a formula string literal, with inner quotes doubled: 5" wide becomes
    // "5"" wide".
    std::string literal = "\"";
    for (char c : entry.name) {
      literal.push_back(c);
      if (c == '"') literal.push_back('"');
    }
    literal.push_back('"');
    series.name = std::move(literal);
    series.categories = categories;
    series.values = std::move(*values);
    out.push_back(std::move(series));
  }
  return out;
}

std::string pivot_link_text(std::string_view sheet_name, std::string_view pivot_name) {
  return quote_formula_name(sheet_name) + "!" + std::string(pivot_name);
}

}  // namespace quorvel::engine::pivot
