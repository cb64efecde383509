#pragma once
// Chart data resolution: the numbers, names, category labels, colours and number formats of a chart's
// series, read from the current workbook for every draw. Reading never fails and never changes the
// workbook: what cannot be resolved becomes a gap, a literal name, a default label or "General".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/scene.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/chart.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::chart {

inline constexpr std::size_t MAX_SERIES = 255;
inline constexpr std::size_t MAX_SOURCE_VALUES = 100'000;
inline constexpr std::size_t MAX_TRENDLINES = 16;
inline constexpr std::size_t MAX_POINT_COLORS = 36;

// A number or a gap: only a finite Number value gives a number.
using OptionalNumber = std::optional<double>;

// A trend line of the model with its colour resolved.
struct TrendlineData : model::Trendline {
  Rgba resolved_color;
};

struct SeriesData {
  std::string name;  // never empty
  std::vector<OptionalNumber> values;
  std::vector<TrendlineData> trendlines;
  std::string number_format = "General";
  std::optional<std::vector<OptionalNumber>> x_values;      // scatter and bubble series only
  std::optional<std::vector<OptionalNumber>> bubble_sizes;  // when the series names bubble sizes
  Rgba color;
  bool secondary = false;
  bool smooth = false;
  model::ChartKind kind = model::ChartKind::ColumnClustered;
};

struct ChartData {
  // The titles whose text comes from cells, as the cells show them now (none: the chart's own text).
  std::optional<std::string> title;
  std::optional<std::string> x_title;
  std::optional<std::string> y_title;
  std::vector<std::string> categories;
  std::vector<SeriesData> series;
  std::vector<Rgba> point_colors;
};

// The sheet and range of a single reference.
struct ChartReference {
  std::size_t sheet = 0;
  core::RangeRef range;
};

// Which cells of a reference a source reads: all of them, or those of rows and columns that are not
// hidden (what a chart that plots visible cells only draws).
enum class SourceCells : std::uint8_t { All, Visible };

// The cells a chart's series plot (their values, categories and bubble sizes).
inline SourceCells plotted_cells(const model::Chart& chart) {
  return chart.plot_visible_only ? SourceCells::Visible : SourceCells::All;
}

// `sheet` is the sheet that holds the chart: the default sheet of references without a sheet name.
// A chart that plots visible cells only leaves the cells of hidden rows and columns out of its series.
ChartData resolve_chart_data(const model::Workbook& workbook, std::size_t sheet, const model::Chart& chart);

// The values of one source text (a reference, a formula or a parenthesised union), at most 100,000.
// A reference's cells are read in rows, each row's cells left to right.
std::vector<core::Value> chart_source_values(const model::Workbook& workbook, std::size_t sheet,
                                             std::string_view text, int depth = 0,
                                             SourceCells cells = SourceCells::All);

// The text read as one reference (leading "=" dropped, an optional sheet name before the last "!").
std::optional<ChartReference> parse_chart_reference(const model::Workbook& workbook, std::size_t default_sheet,
                                                    std::string_view text);

OptionalNumber optional_number(const core::Value& value);

}  // namespace quorvel::chart
