// The Format Chart pane's palette, layout and series rows, and the Insert Chart dialog's list of
// chart choices.

#include "ui/dialogs/chart_rows.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/dialogs/chart_dialogs.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui {

namespace {

using platform::Rect;
using platform::Vec2;

// Each name is both the button's caption and the value sent with the command, so rewording one
// changes the parameter too.
constexpr std::string_view CHART_ROW_PALETTES[] = {"colorful", "monochrome", "accent1", "accent2",
                                                   "accent3",  "accent4",    "accent5", "accent6"};
constexpr std::string_view CHART_ROW_LAYOUTS[] = {"Layout 1", "Layout 2", "Layout 3", "Layout 4", "Layout 5", "Layout 6"};
// The width and the two height bounds of the list of chart choices. The minimum keeps a box on
// screen when there are few choices or none.
constexpr float CHART_ROW_LIST_WIDTH = 190, CHART_ROW_LIST_HEIGHT = 300, CHART_ROW_LIST_MIN = 64;
constexpr platform::Color CHART_ROW_SECOND_TEXT = platform::Color::rgb(0x6E, 0x6E, 0x6E);

// Starts the parameters shared by both commands of this file; the caller adds its own key before
// sending.
Json chart_row_params(std::uint32_t chart) {
  Json p = Json::object();
  p["chart"] = chart;
  return p;
}

}  // namespace

std::span<const std::string_view> chart_palette_names() { return CHART_ROW_PALETTES; }

void chart_palette_row(UiApp& app, widgets::Area& area, std::uint32_t chart) {
  // The named id keeps these buttons apart from the layout row's when both rows stand in one area,
  // since both number their buttons from 0.
  const platform::Id ids = area.id().with("chart_palettes");
  for (std::size_t i = 0; i < std::size(CHART_ROW_PALETTES); ++i) {
    // Drawing and asking for the click are one call, so the loop runs on after a click; leaving it
    // early would drop the remaining buttons from that frame.
    if (!widgets::push_button(area, ids.with(std::uint64_t(i)), CHART_ROW_PALETTES[i]).clicked) continue;
    Json p = chart_row_params(chart);
    p["palette"] = std::string(CHART_ROW_PALETTES[i]);
    invoke_command(app, "chart.changeColors", std::move(p));
  }
}

void chart_layout_row(UiApp& app, widgets::Area& area, std::uint32_t chart) {
  const platform::Id ids = area.id().with("chart_layouts");
  for (std::size_t i = 0; i < std::size(CHART_ROW_LAYOUTS); ++i) {
    if (!widgets::push_button(area, ids.with(std::uint64_t(i)), CHART_ROW_LAYOUTS[i]).clicked) continue;
    Json p = chart_row_params(chart);
    // The layout goes out as a number counted from 1, not as its caption: "Layout 3" has index 2
    // and sends 3.
    p["layout"] = i + 1;
    invoke_command(app, "chart.quickLayout", std::move(p));
  }
}

ChartSeriesRowResult chart_series_row(widgets::Area& area, platform::Color colour, std::string_view name,
                                      std::string_view second, const std::function<void(widgets::Area&)>& menu) {
  platform::Context& ctx = area.ctx();
  const Rect swatch_cell = area.allocate({14, 14});
  // The swatch is painted opaque even when the series colour is translucent.
  colour.a = 255;
  area.painter().rect_filled(swatch_cell, colour, platform::CornerRadii::same(2));
  (void)widgets::form_label(area, name);
  {
    const platform::FamilyId family = widgets::ui_family(ctx);
    const Vec2 size = widgets::text_size(ctx, second, family, widgets::LABEL_PX);
    // The cell is taken even when the second text is empty, and only the painting is skipped.
    const Rect r = area.allocate({size.x, std::max(size.y, widgets::LABEL_PX + 4)});
    if (!second.empty())
      area.painter().text({r.min.x, r.center().y}, platform::Anchor::LeftCenter, second, family, widgets::LABEL_PX,
                          CHART_ROW_SECOND_TEXT);
  }
  constexpr std::string_view fill_label = "Fill\xE2\x80\xA6";
  ChartSeriesRowResult out;
  // Both branches set the response of the control first, because the drop-down takes its id from
  // it and opens from it.
  if (widgets::inside_menu(ctx)) {
    out.fill = widgets::sub_menu_row(area, fill_label);
    if (std::optional<widgets::Area> content = widgets::begin_sub_menu(ctx, out.fill.id.with("sub"), out.fill)) {
      out.open = true;
      // An empty `menu` leaves the drop-down without content; calling an empty std::function would
      // throw.
      if (menu) menu(*content);
      widgets::end_menu(ctx, *content);
    }
  } else {
    // The button's id comes from the area's id alone, so series rows need areas with ids of their
    // own, or their buttons would share one.
    out.fill = widgets::push_button(area, area.id().with("series_fill"), fill_label);
    if (std::optional<widgets::Area> content = widgets::begin_menu(ctx, out.fill.id.with("popup"), out.fill, false)) {
      out.open = true;
      if (menu) menu(*content);
      widgets::end_menu(ctx, *content);
    }
  }
  return out;
}

void chart_choice_rows(widgets::Area& area, DialogState& state, bool& accept) {
  platform::Context& ctx = area.ctx();
  const std::size_t count = chart_choice_count(state);
  const float row_h = std::max(theme::current_style(ctx).interact_min_height, 26.0f);
  const platform::Color ink = theme::theme_colors(ctx).text;
  // With rows 26 high, 5 choices give 130, 20 choices give 520 cut to 300, and an empty list still
  // gets 64.
  const float height = std::clamp(float(count) * row_h, CHART_ROW_LIST_MIN, CHART_ROW_LIST_HEIGHT);
  widgets::scroll_rows(area, area.id().with("chart_choices"), CHART_ROW_LIST_WIDTH, height, count, row_h,
                       [&](widgets::Area& list, std::size_t i, Rect r) {
                         widgets::Area row = list.child(r, widgets::Flow::LeftToRight);
                         row.centre_cross = true;
                         // The choice is a view into the state, so the tile is drawn before the
                         // selection below may change that state.
                         const platform::Response tile = chart_choice_tile(row, chart_choice_at(state, i), ink, i, state.selected);
                         if (tile.clicked || tile.double_clicked) select_chart_choice(state, i);
                         // The flag is only ever raised here, so the caller has to start it at
                         // false.
                         if (tile.double_clicked) accept = true;
                       });
}

void chart_choice_list(widgets::Area& area, DialogState& state, bool& accept) {
  // The full height is reserved whatever the number of choices, so what follows the list does not
  // move when another tab has fewer.
  const Rect column = area.allocate({CHART_ROW_LIST_WIDTH, CHART_ROW_LIST_HEIGHT});
  widgets::Area list = area.child(column, widgets::Flow::TopDown);
  chart_choice_rows(list, state, accept);
}

}  // namespace quorvel::ui
