// The Chart Design tab's drop-downs: Change Chart Type (twelve buttons, English labels) and Add
// Chart Element (translated rows). Both name the selected chart by its id in every request.

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"

namespace quorvel::ui::menus {

namespace {

// Label, type and subtype. Rows may share a type: "Clustered Column" and "Stacked Column" are both
// "column", and only the subtype tells them apart.
constexpr ChartTypeRow CHART_TYPE_ROWS[] = {
    {"Clustered Column", "column", ""}, {"Stacked Column", "column", "stacked"}, {"Bar", "bar", ""},
    {"Line", "line", "markers"},        {"Area", "area", ""},                    {"Pie", "pie", ""},
    {"Doughnut", "doughnut", ""},       {"Scatter", "scatter", ""},              {"Radar", "radar", ""},
    {"Waterfall", "waterfall", ""},     {"Funnel", "funnel", ""},                {"Treemap", "treemap", ""},
};

}  // namespace

std::span<const ChartTypeRow> chart_type_rows() { return CHART_TYPE_ROWS; }

void chart_type_menu(UiApp& app, std::uint32_t chart, widgets::Area& area) {
  for (const ChartTypeRow& row : CHART_TYPE_ROWS)
    if (menu_row_button(area, row.label).clicked) {
      Json p = Json::object();
      p["chart"] = chart;
      p["type"] = std::string(row.type);
      // Sent even when empty, so the request always states both values: for "Bar" on chart 7 it is
      // {"chart": 7, "type": "bar", "subtype": ""}.
      p["subtype"] = std::string(row.subtype);
      invoke_command(app, "chart.set", std::move(p));
    }
}

// The rows are built anew on each call because every argument holds the chart's id. They end with
// the function, so the row pointer `show_menu_items` returns must not be kept.
void chart_element_menu(UiApp& app, std::uint32_t chart, widgets::Area& area) {
  // Makes the argument of one row, the chart's id and a single setting: for chart 7,
  // `with("legend", "none")` gives {"chart": 7, "legend": "none"}.
  const auto with = [chart](const char* key, Json value) {
    Json j = Json::object();
    j["chart"] = chart;
    j[key] = std::move(value);
    return j;
  };
  const ribbon::MenuItem rows[] = {
      {"Legend: Bottom", "chart.set", with("legend", "bottom")},  {"Legend: Right", "chart.set", with("legend", "right")},
      {"Legend: Top", "chart.set", with("legend", "top")},        {"Legend: None", "chart.set", with("legend", "none")},
      {"-", "", nullptr},
      {"Data Labels: Show", "chart.set", with("dataLabels", true)}, {"Data Labels: None", "chart.set", with("dataLabels", false)},
      {"Gridlines: Show", "chart.set", with("gridlines", true)},  {"Gridlines: None", "chart.set", with("gridlines", false)},
  };
  (void)ribbon::show_menu_items(app, area, rows);
}

}  // namespace quorvel::ui::menus
