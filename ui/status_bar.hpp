#pragma once
// The status bar at the bottom of the window: on the left the entry mode and the state notices
// (macros kept, manual calculation, circular references, a copy waiting for its paste); on the right,
// from the right edge inwards, the zoom (percentage, Zoom In, slider, Zoom Out), the three view
// buttons and the statistics of a selection of more than one cell.

#include <string>

#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}  // namespace quorvel::model
namespace quorvel::engine {
struct OpenWorkbook;
}

namespace quorvel::ui {

class UiApp;

// The colours the row draws with (light / dark): text #616161 / #B0B0B0, hover #EBEBEB / #424242,
// selected #DDDDDD / #4D4D4D, warning #C42B1C / #F1705F.
struct StatusBarColors {
  platform::Color text, hover, selected, warning;
};
StatusBarColors status_bar_colors(const theme::ThemeColors& colors);

// The "status_bar" panel (26 high, 12 of margin left and right) and its row.
void draw_status_bar(UiApp& app, platform::Context& ctx, platform::Rect panel);
void show_status_bar_row(UiApp& app, widgets::Area& row, const StatusBarColors& colors);
void show_status_bar_right(UiApp& app, widgets::Area& row, const StatusBarColors& colors);
// The "Ask local AI" button: a click opens or closes the local AI window. True when clicked.
bool local_ai_toggle_button(UiApp& app, widgets::Area& row, std::string_view label, const StatusBarColors& colors);

// A statistic as the active cell's number format shows it ("General" as "#,##0.##########"), with
// trailing "." removed.
std::string format_stat_value(const engine::OpenWorkbook& book, const model::Sheet& sheet, double number);

// The zoom that Zoom In and Zoom Out give from `zoom` percent.
double zoom_in_percent(double zoom);
double zoom_out_percent(double zoom);

}  // namespace quorvel::ui
