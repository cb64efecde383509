#pragma once
// Writing a PivotTable's report into its sheet: placement, the checks that refuse a place, styled
// cells, column widths, the recorded range and the linked PivotCharts; the style presets and the
// removal of a report.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "model/color.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::engine::pivot {

struct PivotCache;
struct PivotReport;

struct PivotStylePalette {
  model::Color header_fill;
  model::Color header_font;
  model::Color border;
  model::Color filter_fill;
  friend bool operator==(const PivotStylePalette&, const PivotStylePalette&) = default;
};

PivotStylePalette pivot_style_palette(std::string_view style_name);

// Builds, places and writes the report of PivotTable `pivot` of sheet `sheet`; the written range or
// the message that refused it (the workbook is then to be discarded by the caller's transaction).
// `rows_from`: the cache of the source that the command built for its parameters, whose rows the
// build takes when they are still the source's (build_pivot_cache).
core::Result<core::RangeRef, std::string> refresh_pivot_table(model::Workbook& workbook, std::size_t sheet,
                                                              std::size_t pivot, bool replace,
                                                              PivotCache* rows_from = nullptr);
// Clears the PivotTable's last written range and forgets it.
void clear_pivot_output(model::Workbook& workbook, std::size_t sheet, std::size_t pivot);
bool chart_links_pivot(std::string_view link, std::string_view sheet_name, std::string_view pivot_name);
void update_pivot_charts(model::Workbook& workbook, std::string_view sheet_name, std::string_view pivot_name,
                         std::uint32_t top_row, std::uint32_t left_col, const PivotReport& report);

}  // namespace quorvel::engine::pivot
