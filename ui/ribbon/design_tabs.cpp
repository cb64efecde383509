// The contextual Chart Design and Table Design tabs. Chart Design works on the selected chart and
// draws nothing without one; Table Design on the first table of the active sheet holding the active
// cell, whose name and flags it copies as the frame begins (a command below may replace the model).

#include <nlohmann/json.hpp>

#include "model/sheet_access.hpp"
#include "model/table.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/draft_text.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Rect;
using platform::Response;
using widgets::Area;
using widgets::Flow;

// Parameters naming the chart by its id, shared by the commands and the dialogs of the Chart
// Design tab.
Json design_chart_params(std::uint32_t chart) {
  Json p = Json::object();
  p["chart"] = chart;
  return p;
}

constexpr std::string_view CHART_DESIGN_ELEMENT_TARGETS[] = {"chart.set"};
// Unlike the other target lists here, these are bare chart types and not command names; the Change
// Chart Type button passes them on for its key-tip badges.
constexpr std::string_view CHART_DESIGN_TYPE_TARGETS[] = {"column", "bar",       "line",   "area",   "pie",    "doughnut",
                                                          "scatter", "radar",    "waterfall", "funnel", "treemap"};
constexpr std::string_view TABLE_DESIGN_STYLE_TARGETS[] = {"table.style"};

// Owns its name string, so nothing in it points into the sheet. The flags are what the check boxes
// show for the whole frame.
struct TableCopy {
  std::string name;
  bool header_row = false, totals_row = false, banded_rows = false, banded_cols = false, first_col = false, last_col = false,
       filter_button = false;
};

// Gives nothing when there is no active workbook, when the workbook has no model, when the sheet
// index is out of range or when the active cell lies outside all tables. With three sheets, an
// active_sheet of 3 is already out of range and must be caught before the sheet is dereferenced.
std::optional<TableCopy> design_table(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return std::nullopt;
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const model::Table* t = model::table_at(sheet, book->active_cell.row, book->active_cell.col);
  if (!t) return std::nullopt;
  // The values are matched to the fields by position, and seven of them are bool, so a changed
  // order in TableCopy would compile and mix up the flags.
  return TableCopy{t->name, t->header_row, t->totals_row, t->banded_rows, t->banded_cols, t->first_col, t->last_col, t->filter_button};
}

// One check box for one flag of the table. The box keeps no state: a click sends the opposite of
// the flag copied for this frame, and the new value shows once a later frame reads it back from
// the model. If the command is refused, the box simply shows the old value again.
void table_design_box(UiApp& app, Area& col, const std::string& table, std::string_view caption, std::string_view command,
                      bool checked) {
  const CheckChange c = ribbon_check_box(col, caption, checked);
  if (!c.changed) return;
  Json p = Json::object();
  p["table"] = table;
  p["on"] = !checked;
  invoke_command(app, command, std::move(p));
}

}  // namespace

void chart_design_tab_body(UiApp& app, Area& g) {
  if (!app.selected_object || app.selected_object->kind != "chart") return;
  // Copied out of the selection, so the id does not depend on selected_object, which the delete
  // button below clears.
  const std::uint32_t chart = app.selected_object->id;
  {
    // The last argument marks a button with a drop-down. Such buttons run no command here; their
    // response goes to menu_body_popup, which handles the menu.
    const Response r = widgets::ribbon_button(g, IconKind::Chart, "Add Chart\nElement", "Add Chart Element", true);
    badges_for_steps(app, g, r.rect, CHART_DESIGN_ELEMENT_TARGETS);
    menu_body_popup(app, g, r, CHART_ELEMENT_MENU);
  }
  {
    const Response r = widgets::ribbon_button(g, IconKind::Redo, "Switch\nRow/Column", "Switch Row/Column", false);
    badge_for_target(app, g, r.rect, "chart.switchRowColumn");
    if (r.clicked) invoke_command(app, "chart.switchRowColumn", design_chart_params(chart));
  }
  // The click is tested directly because no key-tip badge is drawn, so the button's rectangle is
  // not needed.
  if (widgets::ribbon_button(g, IconKind::Table, "Select\nData", "Select Data", false).clicked)
    open_dialog(app, "selectData", design_chart_params(chart));
  {
    const Response r = widgets::ribbon_button(g, IconKind::ColumnChart, "Change\nChart Type", "Change Chart Type", true);
    badges_for_steps(app, g, r.rect, CHART_DESIGN_TYPE_TARGETS);
    menu_body_popup(app, g, r, CHART_TYPE_MENU);
  }
  // Only the name of the pane is stored; the chart id is not passed along.
  if (widgets::ribbon_button(g, IconKind::Settings, "Format\nPane", "Format Chart pane", false).clicked) app.task_pane = "formatChart";
  {
    const Response r = widgets::ribbon_button(g, IconKind::Text, "Chart\nTitle", "Edit chart title", false);
    // The badge is looked up under the name of the dialog, as this button opens a dialog and runs
    // no command.
    badge_for_target(app, g, r.rect, "chartTitle");
    if (r.clicked) open_dialog(app, "chartTitle", design_chart_params(chart));
  }
  {
    const Response r = widgets::ribbon_button(g, IconKind::DeleteCells, "Delete\nChart", "Delete chart", false);
    badge_for_target(app, g, r.rect, "chart.delete");
    if (r.clicked) {
      invoke_command(app, "chart.delete", design_chart_params(chart));
      // Whatever the command answered: the tab leaves with the selection.
      app.selected_object.reset();
    }
  }
}

// The table is looked up once, before anything is drawn, and the controls below work on that copy.
// Without a table at the active cell the tab stays empty.
void table_design_tab_body(UiApp& app, Area& g) {
  const std::optional<TableCopy> table = design_table(app);
  if (!table) return;
  {
    // Takes a slot as high as the tab and stacks the label and the name field in it; the check
    // boxes below use the same pattern for their columns.
    const Rect slot = g.allocate({130, g.rect().height()});
    Area col = g.child(slot, Flow::TopDown, 2);
    (void)widgets::form_label(col, widgets::tr(col.ctx(), "Table Name:"));
    Area row = col.child(col.allocate({124, 24}), Flow::LeftToRight, 2);
    // The table's name is part of the field's id, so moving to another table gives a different
    // field and text typed for one table does not turn up in the other. A rename changes the id as
    // well.
    const platform::Id field = platform::Id::fixed("quorvel.table_name").with(table->name);
    // A name equal to the current one is dropped here, so no rename command runs without a change.
    if (std::optional<std::string> name = widgets::draft_text_edit(row, field, table->name, 120.0f); name && *name != table->name) {
      Json p = Json::object();
      p["table"] = table->name;
      p["name"] = std::move(*name);
      invoke_command(app, "table.rename", std::move(p));
    }
  }
  widgets::ribbon_group_separator(g);
  {
    const Response r = widgets::ribbon_button(g, IconKind::RemoveDuplicates, "Remove\nDuplicates", "Remove Duplicates", false);
    badge_for_target(app, g, r.rect, "data.removeDuplicates");
    // The parameters are empty: unlike the neighbouring table commands, this one is not told the
    // table's name.
    if (r.clicked) invoke_command(app, "data.removeDuplicates", Json::object());
  }
  {
    const Response r = widgets::ribbon_button(g, IconKind::Table, "Convert\nto Range", "Convert to Range", false);
    badge_for_target(app, g, r.rect, "table.convertToRange");
    if (r.clicked) {
      Json p = Json::object();
      p["table"] = table->name;
      invoke_command(app, "table.convertToRange", std::move(p));
    }
  }
  widgets::ribbon_group_separator(g);
  if (widgets::ribbon_button(g, IconKind::Filter, "Insert\nSlicer", "Insert Slicer", false).clicked) {
    Json p = Json::object();
    p["table"] = table->name;
    invoke_command(app, "table.insertSlicer", std::move(p));
  }
  widgets::ribbon_group_separator(g);
  {
    const Rect slot = g.allocate({110, g.rect().height()});
    Area col = g.child(slot, Flow::TopDown, 2);
    // Counts as on only when the table has both its header row and its filter buttons. With
    // header_row true and filter_button false the box is empty, and a click sends on = true.
    table_design_box(app, col, table->name, "Header Row", "table.headerRow", table->header_row && table->filter_button);
    table_design_box(app, col, table->name, "Total Row", "table.totalRow", table->totals_row);
    table_design_box(app, col, table->name, "Banded Rows", "table.bandedRows", table->banded_rows);
  }
  {
    const Rect slot = g.allocate({130, g.rect().height()});
    Area col = g.child(slot, Flow::TopDown, 2);
    // These flags stand in a second column beside the row options, and go through the same helper
    // with their own commands.
    table_design_box(app, col, table->name, "First Column", "table.firstColumn", table->first_col);
    table_design_box(app, col, table->name, "Last Column", "table.lastColumn", table->last_col);
    table_design_box(app, col, table->name, "Banded Columns", "table.bandedColumns", table->banded_cols);
  }
  widgets::ribbon_group_separator(g);
  {
    // The styles sit behind one drop-down, and the badge is looked up for the group of targets and
    // not for a single one.
    const Response r = widgets::ribbon_button(g, IconKind::FormatAsTable, "Table\nStyles", "Table Styles", true);
    badge_for_group(app, g, r.rect, TABLE_DESIGN_STYLE_TARGETS);
    menu_body_popup(app, g, r, TABLE_DESIGN_STYLE_MENU);
  }
}

}  // namespace quorvel::ui::ribbon
