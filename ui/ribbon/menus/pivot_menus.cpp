// The drop-down menu of one field of the PivotTable Fields pane: moves between the areas, then sort
// and date grouping (row, column and filter fields) or the summary and show-as modes (value fields),
// then Remove Field. Every row runs one pivot command with English keys.

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menus.hpp"

#include <span>

#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

struct PivotMenuPair {
  std::string_view key, label;
};

constexpr PivotMenuPair PIVOT_MOVE_TARGETS[] = {
    {"rows", "Move to Row Labels"},
    {"columns", "Move to Column Labels"},
    {"filters", "Move to Report Filter"},
    {"values", "Move to Values"},
};
constexpr PivotMenuPair PIVOT_SORT_ORDERS[] = {{"asc", "Sort A to Z"}, {"desc", "Sort Z to A"}};
constexpr PivotMenuPair PIVOT_DATE_GROUPS[] = {
    {"years", "Group by Years"}, {"quarters", "Group by Quarters"}, {"months", "Group by Months"}, {"none", "Ungroup"}};
constexpr PivotMenuPair PIVOT_SUMMARIES[] = {{"sum", "Summarize by Sum"},         {"count", "Summarize by Count"},
                                             {"average", "Summarize by Average"}, {"max", "Summarize by Max"},
                                             {"min", "Summarize by Min"}};
constexpr PivotMenuPair PIVOT_SHOW_AS[] = {{"normal", "Show as No Calculation"},
                                           {"percentOfGrandTotal", "Show as % of Grand Total"},
                                           {"runningTotal", "Show as Running Total"},
                                           {"rank", "Show as Rank"}};

// One row per pair; a click sends `command` with {"pivot", "field", key_name: the pair's key}.
void pivot_menu_rows(const PivotFieldMenu& m, UiApp& app, widgets::Area& area, std::span<const PivotMenuPair> pairs,
                     std::string_view command, std::string_view key_name) {
  for (const PivotMenuPair& pair : pairs) {
    if (!menu_row_button(area, tr(m.language, pair.label)).clicked) continue;
    invoke_command(app, command, Json{{"pivot", m.pivot}, {"field", m.field}, {key_name, pair.key}});
  }
}

}  // namespace

void pivot_field_menu(const PivotFieldMenu& m, UiApp& app, widgets::Area& area) {
  for (const PivotMenuPair& t : PIVOT_MOVE_TARGETS) {
    if (t.key == m.area) continue;
    if (m.is_values_group && t.key != "rows" && t.key != "columns") continue;
    if (!menu_row_button(area, tr(m.language, t.label)).clicked) continue;
    invoke_command(app, "pivot.moveField", Json{{"pivot", m.pivot}, {"field", m.field}, {"from", m.area}, {"to", t.key}});
  }
  if (m.is_values_group) return;
  menu_row_separator(area);
  if (m.area == "values") {
    pivot_menu_rows(m, app, area, PIVOT_SUMMARIES, "pivot.valueSettings", "func");
    pivot_menu_rows(m, app, area, PIVOT_SHOW_AS, "pivot.valueSettings", "showAs");
  } else {
    pivot_menu_rows(m, app, area, PIVOT_SORT_ORDERS, "pivot.sort", "order");
    pivot_menu_rows(m, app, area, PIVOT_DATE_GROUPS, "pivot.group", "by");
  }
  menu_row_separator(area);
  if (menu_row_button(area, tr(m.language, "Remove Field")).clicked)
    invoke_command(app, "pivot.removeField", Json{{"pivot", m.pivot}, {"field", m.field}, {"area", m.area}});
}

}  // namespace quorvel::ui::menus
