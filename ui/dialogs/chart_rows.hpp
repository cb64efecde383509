#pragma once
// The small drawing routines of chart formatting outside the ribbon: the Format Chart pane's rows of
// colour palettes and quick layouts, the row standing for one series, and the Insert Chart dialog's
// scrolling list of chart choices. The pane and the dialog lay them out and hand them their data.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/platform/geometry.hpp"
#include "ui/platform/context.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

class UiApp;

// The palettes, in their buttons' order, captioned as written.
std::span<const std::string_view> chart_palette_names();
// Eight buttons; a click sends "chart.changeColors" {"chart", "palette": the name}.
void chart_palette_row(UiApp& app, widgets::Area& area, std::uint32_t chart);
// "Layout 1" … "Layout 6"; a click on button n sends "chart.quickLayout" {"chart", "layout": n}.
void chart_layout_row(UiApp& app, widgets::Area& area, std::uint32_t chart);

struct ChartSeriesRowResult {
  platform::Response fill;  // the "Fill…" control
  bool open = false;        // whether its drop-down was open
};
// A 14 × 14 swatch of the series colour, the name, the second text in #6E6E6E, then "Fill…" whose
// drop-down draws `menu` (a sub-menu entry instead of a button when the row stands inside a menu).
ChartSeriesRowResult chart_series_row(widgets::Area& area, platform::Color colour, std::string_view name,
                                      std::string_view second, const std::function<void(widgets::Area&)>& menu);

// The Insert Chart dialog's list: a column 190 wide holding a scroll area ("chart_choices") at most
// 300 high of `chart_choice_rows`.
void chart_choice_list(widgets::Area& area, DialogState& state, bool& accept);
// One row a choice, in list order, each a `chart_choice_tile`; a click selects the choice, a double
// click selects it and sets `accept`.
void chart_choice_rows(widgets::Area& area, DialogState& state, bool& accept);

}  // namespace quorvel::ui
