// The Insert tab: tables, illustrations, charts, filters, sparklines, form controls, links and
// comments, text. Every control is drawn the same way in every state; a command that cannot run
// reports its own error. The drop-downs are the bodies installed under their menu names.

#include <nlohmann/json.hpp>

#include "model/sheet_access.hpp"
#include "ui/error_display.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Rect;
using platform::Response;
using widgets::Area;
using widgets::Flow;

// A large button that sends its command with an empty object.
void insert_tab_command(UiApp& app, Area& g, IconKind icon, std::string_view label, std::string_view tooltip,
                        std::string_view command) {
  const Response r = widgets::ribbon_button(g, icon, label, tooltip, false);
  badge_for_target(app, g, r.rect, command);
  if (r.clicked) invoke_when_drawn(app, command, Json::object());
}

// A large button with the arrow whose drop-down is the body installed under `menu`; its badge is
// the step most of the target's rows share.
void insert_tab_menu(UiApp& app, Area& g, IconKind icon, std::string_view label, std::string_view tooltip,
                     std::string_view target, std::string_view menu) {
  const Response r = widgets::ribbon_button(g, icon, label, tooltip, true);
  const std::string_view targets[] = {target};
  badge_for_group(app, g, r.rect, targets);
  menu_body_popup(app, g, r, menu);
}

void insert_tab_recommended_charts(UiApp& app, Area& g) {
  const Response r = widgets::ribbon_button(g, IconKind::Chart, "Recommended\nCharts", "Recommended Charts", false);
  badge_for_target(app, g, r.rect, "insert.recommendedCharts");
  if (!r.clicked) return;
  // Every failure is a message box, the one that was pending replaced; the selection stays.
  const Outcome out = execute_command(app, "insert.recommendedCharts", Json::object());
  if (!out) {
    app.message_box.emplace();
    app.message_box->title = "Ombrisk";
    app.message_box->text = error_display_text(out.error());
    return;
  }
  if (const std::optional<std::uint32_t> chart = chart_of_result(out.value()))
    app.selected_object = UiApp::SelectedObject{"chart", *chart};
  else
    app.selected_object.reset();
}

// Two stacked rows of three small chart-type drop-downs; a key tip that names a button's menu opens it.
struct InsertChartButton {
  IconKind icon;
  std::string_view tooltip;
};
constexpr InsertChartButton INSERT_CHART_BUTTONS[] = {
    {IconKind::ColumnChart, "Column or Bar"}, {IconKind::LineChart, "Line or Area"},   {IconKind::PieChart, "Pie or Doughnut"},
    {IconKind::Scatter, "Scatter or Bubble"}, {IconKind::Chart, "Statistic"},          {IconKind::Theme, "Hierarchy & more"},
};
static_assert(std::size(INSERT_CHART_BUTTONS) == std::size(INSERT_CHART_MENUS));

void insert_tab_chart_rows(UiApp& app, Area& g) {
  const Rect slot = g.allocate({112, g.rect().height()});
  Area col = g.child(slot, Flow::TopDown, 2);
  for (std::size_t row = 0; row < 2; ++row) {
    Area r = col.child(col.allocate({112, 26}), Flow::LeftToRight, 2);
    for (std::size_t i = row * 3; i < row * 3 + 3; ++i) {
      const std::string_view menu = INSERT_CHART_MENUS[i];
      const Response b = widgets::small_ribbon_button(r, INSERT_CHART_BUTTONS[i].icon, "", INSERT_CHART_BUTTONS[i].tooltip, true);
      badge_for_target(app, r, b.rect, menu);
      menu_body_popup(app, r, b, menu, take_ribbon_request(app, menu));
    }
  }
}

void insert_tab_header_footer(UiApp& app, Area& g) {
  const Response r = widgets::ribbon_button(g, IconKind::Page, "Header &\nFooter", "Header & Footer", false);
  badge_for_target(app, g, r.rect, "dialog:headerFooter");
  if (!r.clicked) return;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book && book->model && book->model->active_sheet < book->model->sheets.size() &&
      book->model->sheets[book->model->active_sheet]->view != model::SheetView::pageLayout)
    invoke_command(app, "view.pageLayout", Json::object());
  request_header_footer_edit(app);
}

}  // namespace

void request_header_footer_edit(UiApp& app) { app.header_footer_edit_request = true; }

void insert_tab_body(UiApp& app, Area& g) {
  insert_tab_command(app, g, IconKind::PivotTable, "PivotTable", "PivotTable", "insert.pivotTable");
  insert_tab_command(app, g, IconKind::Table, "Table", "Table (\xE2\x8C\x98T)", "insert.table");
  widgets::ribbon_group_separator(g);
  insert_tab_menu(app, g, IconKind::Picture, "Pictures", "Insert a picture", "insert.picture", PICTURES_MENU);
  insert_tab_menu(app, g, IconKind::Shapes, "Shapes", "Shapes", "insert.shape", SHAPES_MENU);
  insert_tab_menu(app, g, IconKind::Theme, "Icons", "Insert an icon", "insert.icons", ICONS_MENU);
  widgets::ribbon_group_separator(g);
  insert_tab_recommended_charts(app, g);
  insert_tab_chart_rows(app, g);
  widgets::ribbon_group_separator(g);
  // Slicer and Checkbox show their commands' rows (NSF, NCB): a control whose sequence runs it
  // should say so.
  insert_tab_command(app, g, IconKind::Filter, "Slicer", "Insert a slicer to filter a table", "insert.slicer");
  widgets::ribbon_group_separator(g);
  insert_tab_menu(app, g, IconKind::Sparkline, "Sparklines", "Sparklines", "dialog:sparkline", SPARKLINES_MENU);
  widgets::ribbon_group_separator(g);
  insert_tab_command(app, g, IconKind::Checkbox, "Checkbox", "Insert checkboxes in the selected cells", "insert.checkbox");
  widgets::ribbon_group_separator(g);
  {
    const Response r = widgets::ribbon_button(g, IconKind::Link, "Link", "Insert Link (\xE2\x8C\x98K)", false);
    badge_for_target(app, g, r.rect, "dialog:insertLink");
    if (r.clicked) open_dialog(app, "insertLink", Json::object());
  }
  {
    const Response r = widgets::ribbon_button(g, IconKind::Comment, "Comment", "New Comment", false);
    badge_for_target(app, g, r.rect, "dialog:comment");
    if (r.clicked) {
      Json args = Json::object();
      args["threaded"] = true;
      open_dialog(app, "comment", std::move(args));
    }
  }
  widgets::ribbon_group_separator(g);
  insert_tab_command(app, g, IconKind::Text, "Text\nBox", "Text Box", "insert.textBox");
  insert_tab_header_footer(app, g);
  {
    // The one drop-down whose badge is the single-target lookup.
    const Response r = widgets::ribbon_button(g, IconKind::Symbol, "Symbol", "Symbol", true);
    badge_for_target(app, g, r.rect, "insert.symbol");
    menu_body_popup(app, g, r, SYMBOLS_MENU);
  }
}

}  // namespace quorvel::ui::ribbon
