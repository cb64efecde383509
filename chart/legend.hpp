#pragma once
// The chart legend: its rows (a key symbol and a name) and their placement on one side of the chart
// area, which loses the room they take.

#include <string>
#include <vector>

#include "chart/chart_data.hpp"
#include "chart/scene.hpp"
#include "model/chart.hpp"

namespace quorvel::chart {

enum class LegendKey : std::uint8_t { Box, Line, LineMarker, Marker };

struct LegendEntry {
  std::string name;
  Rgba color;
  LegendKey key = LegendKey::Box;
  friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

inline constexpr float LEGEND_ROW = 14.4f;
inline constexpr std::size_t MAX_CATEGORY_ENTRIES = 20'000;

// The width a key takes in its row, symbol and gap.
float legend_key_width(LegendKey key);

std::vector<LegendEntry> legend_entries(const model::Chart& chart, const ChartData& data);
std::vector<LegendEntry> series_legend_entries(const model::Chart& chart, const ChartData& data);
std::vector<LegendEntry> category_legend_entries(const ChartData& data);

// The colour of category position i: the first series' colour at 0, else the data's point colours in
// turn, else the default colour of the position.
Rgba category_color(const ChartData& data, std::size_t i);

// Places the entries on the given side of `area` and gives the area left; nothing happens without
// entries or with an area not above 4 either way.
PlotRect layout_legend(ChartScene& scene, const TextMeasure& measure, const std::vector<LegendEntry>& entries,
                       model::LegendPosition position, const PlotRect& area);

// The key symbol of a row whose key starts at x and whose middle is y.
void draw_legend_key(ChartScene& scene, LegendKey key, float x, float y, Rgba color);

}  // namespace quorvel::chart
