// The tab bodies besides Home: their large buttons and the group bodies (chart menus, defined names,
// formula auditing, calculation, sort and outline columns, comment navigation, sheet options, the
// table's name and options). A control whose command the build lacks still shows; pressed, it says
// that it isn't available yet.

#include <algorithm>

#include "model/sheet_access.hpp"
#include "ui/option_lists.hpp"
#include "ui/ribbon/menu_items.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/draft_text.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Color;
using platform::Context;
using platform::Rect;
using platform::Response;
using widgets::Area;
using widgets::Flow;

const engine::OpenWorkbook* active_book(const UiApp& app) { return app.engine.active_book(); }
const model::Sheet* tabs_active_sheet(const UiApp& app) {
  const engine::OpenWorkbook* book = active_book(app);
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[book->model->active_sheet].get();
}

// A large button that runs one target.
void large(UiApp& app, Area& row, IconKind icon, std::string_view label, std::string_view tooltip, std::string_view target) {
  const Response r = widgets::ribbon_button(row, icon, label, tooltip, false);
  badge_for_target(app, row, r.rect, target);
  if (r.clicked) run_target(app, target);
}

// A large button with a menu of targets (one row each, labelled by the command's label).
struct MenuTarget {
  std::string_view label, target;
};
void large_menu(UiApp& app, Area& row, IconKind icon, std::string_view label, std::string_view tooltip,
                std::span<const MenuTarget> rows, std::span<const std::string_view> targets) {
  const Response r = widgets::ribbon_button(row, icon, label, tooltip, true);
  badges_for_steps(app, row, r.rect, targets);
  if (targets.size() == 1) badge_for_group(app, row, r.rect, targets);
  widgets::menu_popup(row.ctx(), r.id.with("popup"), r, false, [&](Area& menu) {
    for (const MenuTarget& m : rows)
      if (widgets::menu_button(menu, widgets::tr(menu.ctx(), m.label)).clicked) run_target(app, m.target);
  });
}

template <typename Body>
void column(Area& groups, float width, Body&& body) {
  const Rect slot = groups.allocate({width, groups.rect().height()});
  Area col = groups.child(slot, Flow::TopDown, 2);
  body(col);
}

void compact(UiApp& app, Area& col, IconKind icon, std::string_view label, std::string_view tooltip, std::string_view target,
             bool show_badge = true) {
  const Response r = widgets::small_ribbon_button(col, icon, label, tooltip, false);
  if (show_badge) badge_for_target(app, col, r.rect, target);
  if (r.clicked) run_target(app, target);
}

// A check box that shows a flag and sends {"on": new value}; `acts_on_keytip` flips it when a key
// tip asks for its command.
void flag_box(UiApp& app, Area& col, std::string_view caption, std::string_view command, bool checked, bool enabled = true,
              bool acts_on_keytip = false, std::string_view keytip = {}) {
  const CheckChange c = ribbon_check_box(col, caption, checked, enabled);
  if (!keytip.empty()) badge_for_target(app, col, c.response.rect, keytip);
  bool send = c.changed;
  if (acts_on_keytip && take_ribbon_request(app, command)) send = true;
  if (!send) return;
  Json p = Json::object();
  p["on"] = !checked;
  invoke_command(app, command, std::move(p));
}

void heading(Area& col, std::string_view text) {
  Context& ctx = col.ctx();
  const platform::FamilyId f = widgets::ui_family(ctx, true);
  const Rect r = col.allocate(widgets::text_size(ctx, text, f, 12));
  col.painter().text(r.min, platform::Anchor::LeftTop, text, f, 12, theme::theme_colors(ctx).text_muted);
}

// [SECTION] Insert
struct ChartItem {
  std::string_view label, type, subtype;
};
constexpr ChartItem COLUMN_CHARTS[] = {{"Clustered Column", "column", ""}, {"Stacked Column", "column", "stacked"},
                                       {"100% Stacked Column", "column", "stacked100"}, {"Clustered Bar", "bar", ""},
                                       {"Stacked Bar", "bar", "stacked"}};
constexpr ChartItem LINE_CHARTS[] = {{"Line", "line", ""}, {"Line with Markers", "line", "markers"}, {"Stacked Line", "line", "stacked"},
                                     {"Area", "area", ""}, {"Stacked Area", "area", "stacked"}};
constexpr ChartItem PIE_CHARTS[] = {{"Pie", "pie", ""}, {"Doughnut", "doughnut", ""}};
constexpr ChartItem SCATTER_CHARTS[] = {{"Scatter", "scatter", ""}, {"Scatter with Lines", "scatter", "lines"}, {"Bubble", "bubble", ""}};
constexpr ChartItem STATISTIC_CHARTS[] = {{"Histogram", "histogram", ""}, {"Box & Whisker", "boxWhisker", ""}};
constexpr ChartItem OTHER_CHARTS[] = {{"Treemap", "treemap", ""}, {"Sunburst", "sunburst", ""}, {"Waterfall", "waterfall", ""},
                                      {"Funnel", "funnel", ""}, {"Radar", "radar", ""}, {"Stock", "stock", ""}, {"Combo", "combo", ""}};

void chart_menu(UiApp& app, Area& row, IconKind icon, std::string_view tooltip, std::string_view id, std::span<const ChartItem> items) {
  const Response r = widgets::small_ribbon_button(row, icon, "", tooltip, true);
  badge_for_target(app, row, r.rect, id);
  const bool force = take_ribbon_request(app, id);
  widgets::menu_popup(row.ctx(), r.id.with("popup"), r, force, [&](Area& menu) {
    for (const ChartItem& c : items)
      if (widgets::menu_button(menu, widgets::tr(menu.ctx(), c.label)).clicked) {
        Json p = Json::object();
        p["type"] = std::string(c.type);
        p["subtype"] = std::string(c.subtype);
        invoke_command(app, "insert.chart", std::move(p));
      }
  });
}

void charts_group(UiApp& app, Area& groups) {
  column(groups, 112, [&](Area& col) {
    Area r1 = col.child(col.allocate({112, 26}), Flow::LeftToRight, 2);
    chart_menu(app, r1, IconKind::ColumnChart, "Column or Bar", "insert.chart.column", COLUMN_CHARTS);
    chart_menu(app, r1, IconKind::LineChart, "Line or Area", "insert.chart.line", LINE_CHARTS);
    chart_menu(app, r1, IconKind::PieChart, "Pie or Doughnut", "insert.chart.pie", PIE_CHARTS);
    Area r2 = col.child(col.allocate({112, 26}), Flow::LeftToRight, 2);
    chart_menu(app, r2, IconKind::Scatter, "Scatter or Bubble", "insert.chart.scatter", SCATTER_CHARTS);
    chart_menu(app, r2, IconKind::Chart, "Statistic", "insert.chart.statistic", STATISTIC_CHARTS);
    chart_menu(app, r2, IconKind::Theme, "Hierarchy & more", "insert.chart.hierarchy", OTHER_CHARTS);
  });
}

constexpr MenuTarget SPARKLINE_ROWS[] = {{"Line", "dialog:sparkline"}};
constexpr std::string_view SPARKLINE_TARGETS[] = {"dialog:sparkline"};

}  // namespace

void insert_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::PivotTable, "PivotTable", "PivotTable", "insert.pivotTable");
  large(app, g, IconKind::Table, "Table", "Table (\xE2\x8C\x98T)", "insert.table");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Picture, "Pictures", "Pictures", "insert.picture");
  large(app, g, IconKind::Shapes, "Shapes", "Shapes", "insert.shape");
  large(app, g, IconKind::Symbol, "Icons", "Icons", "insert.icons");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Chart, "Recommended\nCharts", "Recommended Charts", "insert.recommendedCharts");
  charts_group(app, g);
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Filter, "Slicer", "Slicer", "insert.slicer");
  large_menu(app, g, IconKind::Sparkline, "Sparklines", "Sparklines", SPARKLINE_ROWS, SPARKLINE_TARGETS);
  large(app, g, IconKind::Checkbox, "Checkbox", "Insert checkboxes in the selected cells", "insert.checkbox");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Link, "Link", "Link", "dialog:insertLink");
  large(app, g, IconKind::Comment, "Comment", "Comment", "review.newComment");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Text, "Text\nBox", "Text Box", "insert.textBox");
  large(app, g, IconKind::PageHeader, "Header &\nFooter", "Header & Footer", "pageLayout.headerFooter");
  large(app, g, IconKind::Symbol, "Symbol", "Symbol", "insert.symbol");
}

void draw_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Pen, "Draw with ink", "Draw with ink", "draw.pen");
  large(app, g, IconKind::Clear, "Eraser", "Eraser", "draw.eraser");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Shapes, "Ink to\nShape", "Ink to Shape", "draw.inkToShape");
}

void page_layout_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Theme, "Themes", "Themes", "pageLayout.theme");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Margins, "Margins", "Margins", "pageLayout.margins");
  large(app, g, IconKind::PageOrientation, "Orientation", "Page Layout|Orientation", "pageLayout.orientation");
  large(app, g, IconKind::PaperSize, "Size", "Size", "pageLayout.size");
  large(app, g, IconKind::PrintArea, "Print\nArea", "Print Area", "pageLayout.printArea");
  large(app, g, IconKind::PageBreak, "Breaks", "Breaks", "pageLayout.breaks");
  large(app, g, IconKind::PrintTitles, "Print\nTitles", "Print Titles", "pageLayout.printTitles");
  widgets::ribbon_group_separator(g);
  const model::Sheet* sheet = tabs_active_sheet(app);
  const std::string_view view = tr(app.ui_state.language, "Sheet Options|View"), print = tr(app.ui_state.language, "Print");
  column(g, 80, [&](Area& col) {
    heading(col, tr(app.ui_state.language, "Gridlines"));
    flag_box(app, col, view, "view.gridlines", !sheet || sheet->show_gridlines, true, true, "view.gridlines");
    flag_box(app, col, print, "pageLayout.printGridlines", sheet && sheet->print.gridlines, true, true, "pageLayout.printGridlines");
  });
  column(g, 80, [&](Area& col) {
    heading(col, tr(app.ui_state.language, "Headings"));
    flag_box(app, col, view, "view.headings", !sheet || sheet->show_headings, true, true, "view.headings");
    flag_box(app, col, print, "pageLayout.printHeadings", sheet && sheet->print.headings, true, true, "pageLayout.printHeadings");
  });
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::RightToLeft, "Sheet\nRight-to-Left", "Sheet Right-to-Left", "view.rightToLeft");
}

// [SECTION] View: the display groups

namespace {

// The small label over a display drop-down, in the muted colour.
void view_group_label(Area& col, std::string_view text) {
  Context& ctx = col.ctx();
  const platform::FamilyId f = widgets::ui_family(ctx);
  const Rect r = col.allocate(widgets::text_size(ctx, text, f, 11.5f));
  col.painter().text(r.min, platform::Anchor::LeftTop, text, f, 11.5f, theme::theme_colors(ctx).text_muted);
}

// A drop-down of the View tab: its face, and its list while open (Enter, a click or the Down arrow
// on the focused face opens it).
template <typename Rows>
void view_drop_down(Area& col, std::string_view id, std::string_view face, float width, Rows&& rows) {
  Context& ctx = col.ctx();
  const Response r = widgets::drop_down_face(col, platform::Id::fixed(id), face, width, true, 12.5f);
  const bool keyboard = ctx.has_focus(r.id) && ctx.input().consume_key(platform::Key::ArrowDown);
  widgets::menu_popup(ctx, r.id.with("popup"), r, keyboard, rows);
}

}  // namespace

void display_theme_group(UiApp& app, Area& g) {
  column(g, 100, [&](Area& col) {
    Context& ctx = col.ctx();
    view_group_label(col, widgets::tr(ctx, "Display theme"));
    const std::string_view current = current_theme_choice(app);
    view_drop_down(col, "display_theme", widgets::tr(ctx, theme_choice_caption(current)), 88,
                   [&](Area& menu) { theme_options(app, menu, current); });
    col.space(4);
    const bool on = app.ui_state.animations;
    const CheckChange c = ribbon_check_box(col, "Animations", on);
    ctx.tooltip(c.response, widgets::tr(ctx, "Glide the selection outline to the cell you move to instead of jumping there"));
    if (c.changed) {
      Json p = Json::object();
      p["on"] = !on;
      invoke_command(app, "view.animations", std::move(p));
    }
  });
}

void interface_language_group(UiApp& app, Area& g) {
  column(g, 124, [&](Area& col) {
    view_group_label(col, widgets::tr(col.ctx(), "Interface language"));
    view_drop_down(col, "ui_language", current_language_name(app), 120, [&](Area& menu) { language_options(app, menu); });
  });
}

void interface_size_group(UiApp& app, Area& g) {
  column(g, 124, [&](Area& col) {
    view_group_label(col, widgets::tr(col.ctx(), "Interface size"));
    char buffer[8];
    view_drop_down(col, "ui_interface_size", interface_size_face(app, buffer), 120,
                   [&](Area& menu) { interface_scale_options(app, menu); });
  });
}

void table_design_tab_body(UiApp& app, Area& g) {
  const engine::OpenWorkbook* book = active_book(app);
  const model::Sheet* sheet = tabs_active_sheet(app);
  const model::Table* table = book && sheet ? model::table_at(*sheet, book->active_cell.row, book->active_cell.col) : nullptr;
  if (!table) return;
  column(g, 190, [&](Area& col) {
    heading(col, widgets::tr(col.ctx(), "Table Name:"));
    Area row = col.child(col.allocate({190, 24}), Flow::LeftToRight, 2);
    const platform::Id field = platform::Id::fixed("quorvel.table_name").with(table->name);
    if (std::optional<std::string> name = widgets::draft_text_edit(row, field, table->name, 120.0f); name && *name != table->name) {
      Json p = Json::object();
      p["table"] = table->name;
      p["name"] = *name;
      invoke_command(app, "table.rename", std::move(p));
    }
  });
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::RemoveDuplicates, "Remove\nDuplicates", "Remove Duplicates", "dialog:removeDuplicates");
  large(app, g, IconKind::Table, "Convert\nto Range", "Convert to Range", "table.convertToRange");
  large(app, g, IconKind::Filter, "Insert\nSlicer", "Insert Slicer", "insert.slicer");
  widgets::ribbon_group_separator(g);
  auto table_box = [&](Area& col, std::string_view caption, std::string_view command, bool checked) {
    const CheckChange c = ribbon_check_box(col, caption, checked);
    if (!c.changed) return;
    Json p = Json::object();
    p["table"] = table->name;
    p["on"] = !checked;
    invoke_command(app, command, std::move(p));
  };
  column(g, 110, [&](Area& col) {
    table_box(col, "Header Row", "table.headerRow", table->header_row && table->filter_button);
    table_box(col, "Total Row", "table.totalRow", table->totals_row);
    table_box(col, "Banded Rows", "table.bandedRows", table->banded_rows);
  });
  column(g, 130, [&](Area& col) {
    table_box(col, "First Column", "table.firstColumn", table->first_col);
    table_box(col, "Last Column", "table.lastColumn", table->last_col);
    table_box(col, "Banded Columns", "table.bandedColumns", table->banded_cols);
  });
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::FormatAsTable, "Table\nStyles", "Table Styles", "table.style");
}

void chart_design_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Plus, "Add Chart\nElement", "Add Chart Element", "chart.addElement");
  large(app, g, IconKind::Chart, "Change\nChart Type", "Change Chart Type", "chart.changeType");
  large(app, g, IconKind::Table, "Select\nData", "Select Data", "chart.selectData");
  large(app, g, IconKind::Settings, "Format\nPane", "Format Pane", "chart.formatSelection");
}

void header_footer_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::PageNumber, "Page\nNumber", "Page Number", "headerFooter.pageNumber");
  large(app, g, IconKind::PageCount, "Number\nof Pages", "Number of Pages", "headerFooter.pageCount");
  large(app, g, IconKind::Calendar, "Current\nDate", "Current Date", "headerFooter.date");
  large(app, g, IconKind::Clock, "Current\nTime", "Current Time", "headerFooter.time");
}

}  // namespace quorvel::ui::ribbon
