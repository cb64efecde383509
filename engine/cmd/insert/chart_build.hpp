#pragma once
// Building a chart from a block of cells: the kind a type and subtype name, the series a block is cut
// into, the default title, the ranked chart types that suit the data, and the new chart itself. Shared
// by the chart commands, the Insert Chart dialog and the pivot charts; nothing here changes a workbook.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/cmd/insert/chart_recommendations.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::insert {

// The most cells a chart is built from.
inline constexpr std::uint64_t MAX_CHART_CELLS = 1'000'000;
inline constexpr std::string_view CHART_TOO_LARGE_TEXT = "range too large for a chart";
inline constexpr std::string_view CHART_NO_DATA_TEXT = "Select data for the chart first.";

// A chart's width or height brought into 20 ... 10,000 sheet units (not a number: 20).
float clamp_chart_size(double size);
// The smallest size of a PivotChart.
inline constexpr float MIN_PIVOT_CHART_SIZE = 10;

// The kind of a type and subtype name, both compared exactly; an unknown subtype gives the type's first
// kind and an unknown type ColumnClustered.
model::ChartKind chart_kind_from_names(std::string_view type, std::string_view subtype);
// The refusal of a `type` that names no chart type; none for a known one.
std::optional<EngineError> unknown_chart_type(std::string_view type);

// A copy of the parameters (an empty object when they are not one) with the key set to the value.
Json with_param(const Json& params, std::string_view key, Json value);

// The value shown at the cell is text or empty.
bool is_label_cell(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

// One series per row (by rows) or column of the block, with a header row and a category column where
// the block's first row and column hold labels; references are absolute and sheet-qualified.
std::vector<model::Series> series_from_range(const model::Sheet& sheet, const core::RangeRef& region, bool by_rows);

// The areas of a selection that read as one block: side by side over the same rows, or stacked over
// the same columns (`stacked`), in selection order, no two overlapping.
struct LinedUpAreas {
  std::vector<core::RangeRef> areas;
  bool stacked = false;
  core::RangeRef bounds;  // the rectangle around them
};
// None for fewer than two areas or areas that do not line up.
std::optional<LinedUpAreas> line_up_areas(const std::vector<core::RangeRef>& areas);
std::uint64_t lined_up_cells(const LinedUpAreas& lined);
// The series of the block the areas make, as `series_from_range` cuts one area of the same cells: by
// columns for areas side by side (by rows when stacked). The first area whose line holds text or dates
// (moved to the front) gives the categories, the header cells the series names.
// `switched`: the series run the other way, along the positions of the block's lines, each reading
// the cells of the areas' lines only (a union where they are not next to each other).
std::vector<model::Series> series_from_areas(const model::Workbook& workbook, const model::Sheet& sheet,
                                             const LinedUpAreas& lined, bool switched = false);
// The areas of a source text of several (Sheet1!$A$1:$A$11,Sheet1!$C$1:$C$11; a leading "=" skipped)
// with the index of their one sheet; none when the text is not such a list, its sheets differ or name
// none, or its areas do not line up.
std::optional<std::pair<std::size_t, LinedUpAreas>> lined_up_source(const model::Workbook& workbook,
                                                                     std::string_view text);
// The source a chart from several areas keeps: each area's absolute, sheet-qualified text in
// selection order, joined by commas (Sheet1!$A$1:$A$11,Sheet1!$C$1:$C$11).
std::string areas_source_text(std::string_view sheet_name, const LinedUpAreas& lined);

// The look every new chart starts with, for its kind (set before): the size the parameters give
// (`width`, `height`, each brought into `smallest` ... 10,000; else 480 × 288), the anchor mode
// (`anchorMode`; else move and size), the legend, no data labels, the gridlines and the first style.
void set_new_chart_defaults(model::Chart& chart, const Json& params, float smallest);

// Scatter charts only: with two or more series and a first one without categories, the first series'
// values become the x values of the others.
void use_first_series_as_x(model::ChartKind kind, std::vector<model::Series>& series);

// A text `title` as given; else "Chart Title" for several series; for one, the value its name cell
// shows (an error as its literal); none without a name.
std::optional<std::string> default_chart_title(const Json* title, const std::vector<model::Series>& series,
                                               const model::Workbook& workbook, std::size_t sheet,
                                               const core::CellRef& at);

// The chart types that suit the block the parameters name, best first.
core::Result<std::vector<ChartRecommendation>, EngineError> chart_recommendations(const Engine& engine,
                                                                                  const Json& params);

struct NewChart {
  std::size_t sheet = 0;
  model::Chart chart;
};
// The chart the parameters ask for, not yet stored.
core::Result<NewChart, EngineError> create_chart(const Engine& engine, const Json& params);

// The series' block as a source text and whether they run along its rows; none when a reference is
// not a plain one naming a sheet, or two sheets are named.
std::optional<std::pair<std::string, bool>> chart_source_of_series(const std::vector<model::Series>& series);

}  // namespace quorvel::engine::insert
