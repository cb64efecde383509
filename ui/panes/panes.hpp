#pragma once
// The side panels docked at the window's right edge: the PivotTable Fields pane, shown by itself
// while the active cell lies on a pivot table, and the task pane host with its four bodies
// (Comments, Watch Window, Selection, Format Chart Area), at most one open at a time, to its left.
//
// The frame draws both through its rows "pivot_pane" and "task_pane" (right-hand areas, after the
// bars and before the grid). What a pane lists that the engine computes (the watches, the floating
// objects, the pivot's field list, a chart's resolved series) is asked for again only when the
// workbook record, its active sheet or the active cell changes: an idle frame runs no command.

#include <string_view>

#include "ui/platform/geometry.hpp"

namespace quorvel::ui {
class UiApp;
namespace platform {
class Context;
}
namespace widgets {
class Area;
}
}  // namespace quorvel::ui

namespace quorvel::ui::panes {

inline constexpr float TASK_PANE_WIDTH = 300, PIVOT_PANE_WIDTH = 280, PANE_MIN_WIDTH = 96;

// Fills the frame's pane rows and gives the task panes their bodies (so that opening one works).
void install_panes(UiApp& app);

// The frame's rows: each draws its panel at the right edge of `rest` and gives the room it took.
platform::Vec2 show_pivot_pane(UiApp& app, platform::Context& ctx, platform::Rect rest);
platform::Vec2 show_task_pane(UiApp& app, platform::Context& ctx, platform::Rect rest);

// The bodies the host draws in its scroll area.
void comments_pane(UiApp& app, widgets::Area& area);
void watch_pane(UiApp& app, widgets::Area& area);
void selection_pane(UiApp& app, widgets::Area& area);
void format_chart_pane(UiApp& app, widgets::Area& area);

}  // namespace quorvel::ui::panes
