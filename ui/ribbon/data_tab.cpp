// The Data tab: import, sort and filter, data tools, forecast, outline, analysis and solver, one row
// of controls in seven groups. It keeps nothing between frames, reads nothing of the workbook and
// disables nothing; each control runs a command, opens a dialog or opens its drop-down menu.

#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Rect;
using platform::Response;
using widgets::Area;
using widgets::Flow;

// The names under which the menu library installs the bodies of the two drop-downs.
constexpr std::string_view DATA_VALIDATION_MENU = "data_validation", WHAT_IF_MENU = "what_if";

constexpr std::string_view DATA_VALIDATION_TARGETS[] = {"data.validation", "data.circleInvalid"};
constexpr std::string_view WHAT_IF_TARGETS[] = {"dialog:goalSeek", "data.scenarioManager", "data.dataTable"};

struct DataButton {
  IconKind icon;
  std::string_view label, tooltip, target;
  std::string_view keytip;  // the target whose key-tip row the button shows; empty: no badge ever
};

// A large button: a command, or "dialog:" and the dialog it opens.
void data_large(UiApp& app, Area& row, const DataButton& b) {
  const Response r = widgets::ribbon_button(row, b.icon, b.label, b.tooltip, false);
  if (!b.keytip.empty()) badge_for_target(app, row, r.rect, b.keytip);
  if (r.clicked) run_target(app, b.target);
}

// A large button with its drop-down: a click opens or closes it; the key tip typed up to the menu's
// own step opens it too. Without an installed body the drop-down is empty.
void data_menu_button(UiApp& app, Area& row, IconKind icon, std::string_view label, std::string_view tooltip,
                      std::span<const std::string_view> targets, std::string_view menu, std::string_view step) {
  const Response r = widgets::ribbon_button(row, icon, label, tooltip, true);
  badges_for_steps(app, row, r.rect, targets);
  const bool typed_to_menu = app.keytips.sequence && *app.keytips.sequence == step;
  widgets::menu_popup(row.ctx(), r.id.with("popup"), r, typed_to_menu, [&](Area& m) {
    if (const ViewRow* body = find_view(app, ViewKind::Menu, menu); body && body->body) (void)body->body(app, m);
  });
}

struct DataStackRow {
  IconKind icon;
  std::string_view label, tooltip, target;
};

// A column of small buttons standing in the row like one control.
void data_stack(UiApp& app, Area& row, float width, std::span<const DataStackRow> rows) {
  stack_column(row, width, [&](Area& col) {
    for (const DataStackRow& s : rows) (void)stack_button(app, col, s.icon, s.label, s.tooltip, s.target, s.target);
  });
}

constexpr DataStackRow SORT_BUTTONS[] = {{IconKind::SortAscending, "", "Sort A to Z", "data.sortAscending"},
                                         {IconKind::SortDescending, "", "Sort Z to A", "data.sortDescending"}};
constexpr DataStackRow FILTER_BUTTONS[] = {{IconKind::Clear, "Clear", "Clear Filter", "data.clearFilter"},
                                           {IconKind::Redo, "Reapply", "Reapply", "data.reapply"}};
constexpr DataStackRow OUTLINE_BUTTONS[] = {{IconKind::Group, "Group", "Group", "data.group"},
                                            {IconKind::Ungroup, "Ungroup", "Ungroup", "data.ungroup"},
                                            {IconKind::Subtotal, "Subtotal", "Subtotal", "dialog:subtotal"}};
constexpr DataStackRow DETAIL_BUTTONS[] = {{IconKind::Plus, "Show Detail", "Show Detail", "data.showDetail"},
                                           {IconKind::Minus, "Hide Detail", "Hide Detail", "data.hideDetail"}};

}  // namespace

void draw_data_tab(UiApp& app, Area& g) {
  // Import: the host's open-file dialog, the file opened like any workbook.
  data_large(app, g, {IconKind::Folder, "Get Data\n(Text/CSV)", "Import a text or CSV file", "dialog:open", "data.getData"});
  widgets::ribbon_group_separator(g);
  // Sort and filter.
  data_stack(app, g, 28, SORT_BUTTONS);
  data_large(app, g, {IconKind::SortFilter, "Sort", "Custom Sort", "dialog:sort", "dialog:sort"});
  data_large(app, g, {IconKind::Filter, "Filter", "Filter (\xE2\x8C\x98\xE2\x87\xA7" "F)", "data.filter", "data.filter"});
  data_stack(app, g, 84, FILTER_BUTTONS);
  widgets::ribbon_group_separator(g);
  // Data tools.
  data_large(app, g, {IconKind::TextToColumns, "Text to\nColumns", "Text to Columns", "dialog:textToColumns", "dialog:textToColumns"});
  data_large(app, g, {IconKind::FillDown, "Flash\nFill", "Flash Fill (\xE2\x8C\x98" "E)", "edit.flashFill", "edit.flashFill"});
  data_large(app, g, {IconKind::RemoveDuplicates, "Remove\nDuplicates", "Remove Duplicates", "dialog:removeDuplicates", "dialog:removeDuplicates"});
  data_menu_button(app, g, IconKind::Validation, "Data\nValidation", "Data Validation", DATA_VALIDATION_TARGETS, DATA_VALIDATION_MENU, "AV");
  widgets::ribbon_group_separator(g);
  // Forecast.
  data_menu_button(app, g, IconKind::Calculator, "What-If\nAnalysis", "What-If Analysis", WHAT_IF_TARGETS, WHAT_IF_MENU, "AW");
  data_large(app, g, {IconKind::LineChart, "Forecast\nSheet", "Forecast Sheet", "dialog:forecastSheet", {}});
  widgets::ribbon_group_separator(g);
  // Outline.
  data_stack(app, g, 96, OUTLINE_BUTTONS);
  data_stack(app, g, 110, DETAIL_BUTTONS);
  widgets::ribbon_group_separator(g);
  // Analysis and solver.
  data_large(app, g, {IconKind::ColumnChart, "Data\nAnalysis", "Data Analysis", "dialog:analysisToolPak", {}});
  widgets::ribbon_group_separator(g);
  data_large(app, g, {IconKind::InsertFunction, "Solver", "Solver", "dialog:solver", {}});
}

}  // namespace quorvel::ui::ribbon
