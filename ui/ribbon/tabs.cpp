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


}  // namespace

void draw_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Pen, "Draw with ink", "Draw with ink", "draw.pen");
  large(app, g, IconKind::Clear, "Eraser", "Eraser", "draw.eraser");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Shapes, "Ink to\nShape", "Ink to Shape", "draw.inkToShape");
}

namespace {
constexpr MenuTarget AUTOSUM_ROWS[] = {{"Sum", "formulas.autoSum"}};
constexpr std::string_view AUTOSUM_TARGETS[] = {"formulas.autoSum"};
constexpr MenuTarget CALC_ROWS[] = {{"Automatic", "formulas.calculationOptions"}, {"Manual", "formulas.calculationOptions"}};
constexpr std::string_view CALC_TARGETS[] = {"formulas.calculationOptions"};
constexpr std::string_view USE_IN_FORMULA[] = {"formulas.pasteName"};

void library_menu(UiApp& app, Area& g, IconKind icon, std::string_view label, std::string_view id) {
  const Response r = widgets::ribbon_button(g, icon, label, label, true);
  badge_for_target(app, g, r.rect, id);
  const bool force = take_ribbon_request(app, id);
  widgets::menu_popup(g.ctx(), r.id.with("popup"), r, force, [&](Area& menu) {
    if (widgets::menu_button(menu, widgets::tr(menu.ctx(), "Insert Function")).clicked) open_dialog(app, "insertFunction", Json::object());
  });
}

void trace(UiApp& app, std::string_view command) {
  Outcome r = execute_command(app, command, Json::object());
  if (r) app.trace_arrows = r.value();
}
}  // namespace

void formulas_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::InsertFunction, "Insert\nFunction", "Insert Function", "dialog:insertFunction");
  large_menu(app, g, IconKind::Sum, "AutoSum", "AutoSum (\xE2\x8C\x98\xE2\x87\xA7T)", AUTOSUM_ROWS, AUTOSUM_TARGETS);
  library_menu(app, g, IconKind::Book, "Financial", "formulas.financial");
  library_menu(app, g, IconKind::Check, "Logical", "formulas.logical");
  library_menu(app, g, IconKind::Text, "Text", "formulas.text");
  library_menu(app, g, IconKind::Calendar, "Date &\nTime", "formulas.dateTime");
  library_menu(app, g, IconKind::Magnifier, "Lookup &\nReference", "formulas.lookup");
  library_menu(app, g, IconKind::Calculator, "Math &\nTrig", "formulas.mathTrig");
  library_menu(app, g, IconKind::More, "More\nFunctions", "formulas.moreFunctions");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Name, "Name\nManager", "Name Manager", "dialog:nameManager");
  column(g, 176, [&](Area& col) {
    compact(app, col, IconKind::Name, "Define Name", "Define Name", "dialog:defineName");
    const Response use = widgets::small_ribbon_button(col, IconKind::InsertFunction, "Use in Formula", "Use in Formula", true);
    badge_for_group(app, col, use.rect, USE_IN_FORMULA);
    widgets::menu_popup(col.ctx(), use.id.with("popup"), use, false, [&](Area& menu) {
      if (widgets::menu_button(menu, widgets::tr(menu.ctx(), "Paste Names\xE2\x80\xA6")).clicked) run_target(app, "formulas.pasteName");
    });
    compact(app, col, IconKind::Table, "Create from Selection", "Create from Selection", "formulas.createFromSelection");
  });
  widgets::ribbon_group_separator(g);
  column(g, 140, [&](Area& col) {
    if (widgets::small_ribbon_button(col, IconKind::Trace, "Trace Precedents", "Trace Precedents", false).clicked)
      trace(app, "formulas.tracePrecedents");
    if (widgets::small_ribbon_button(col, IconKind::Trace, "Trace Dependents", "Trace Dependents", false).clicked)
      trace(app, "formulas.traceDependents");
    if (widgets::small_ribbon_button(col, IconKind::Close, "Remove Arrows", "Remove Arrows", false).clicked) app.trace_arrows.reset();
  });
  column(g, 140, [&](Area& col) {
    compact(app, col, IconKind::Fx, "Show Formulas", "Show Formulas (\xE2\x8C\x83`)", "formulas.showFormulas");
    compact(app, col, IconKind::Validation, "Error Checking", "Error Checking", "dialog:errorChecking");
    compact(app, col, IconKind::Calculator, "Evaluate Formula", "Evaluate Formula", "dialog:evaluateFormula");
  });
  large(app, g, IconKind::Magnifier, "Watch\nWindow", "Watch Window", "formulas.watchWindow");
  widgets::ribbon_group_separator(g);
  large_menu(app, g, IconKind::Settings, "Calculation\nOptions", "Calculation Options", CALC_ROWS, CALC_TARGETS);
  column(g, 130, [&](Area& col) {
    compact(app, col, IconKind::Calculator, "Calculate Now", "Calculate Now (F9)", "formulas.calculateNow");
    compact(app, col, IconKind::PrintTitles, "Calculate Sheet", "Calculate Sheet (\xE2\x87\xA7" "F9)", "formulas.calculateSheet");
  });
}

namespace {
constexpr MenuTarget WHAT_IF_ROWS[] = {{"Scenario Manager\xE2\x80\xA6", "data.scenarioManager"}, {"Goal Seek\xE2\x80\xA6", "dialog:goalSeek"},
                                       {"Data Table\xE2\x80\xA6", "data.dataTable"}};
constexpr std::string_view WHAT_IF_TARGETS[] = {"data.scenarioManager", "dialog:goalSeek", "data.dataTable"};
}  // namespace

void data_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Document, "Get Data\n(Text/CSV)", "Get Data (Text/CSV)", "data.getData");
  widgets::ribbon_group_separator(g);
  column(g, 28, [&](Area& col) {
    compact(app, col, IconKind::SortAscending, "", "Sort A to Z", "data.sortAscending");
    compact(app, col, IconKind::SortDescending, "", "Sort Z to A", "data.sortDescending");
  });
  large(app, g, IconKind::SortFilter, "Sort", "Sort", "dialog:sort");
  large(app, g, IconKind::Filter, "Filter", "Filter (\xE2\x8C\x98\xE2\x87\xA7" "F)", "data.filter");
  column(g, 84, [&](Area& col) {
    compact(app, col, IconKind::Clear, "Clear", "Clear Filter", "data.clearFilter");
    compact(app, col, IconKind::Redo, "Reapply", "Reapply", "data.reapply");
  });
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::TextToColumns, "Text to\nColumns", "Text to Columns", "dialog:textToColumns");
  large(app, g, IconKind::FillDown, "Flash\nFill", "Flash Fill", "edit.flashFill");
  large(app, g, IconKind::RemoveDuplicates, "Remove\nDuplicates", "Remove Duplicates", "dialog:removeDuplicates");
  large(app, g, IconKind::Validation, "Data\nValidation", "Data Validation", "data.validation");
  widgets::ribbon_group_separator(g);
  large_menu(app, g, IconKind::Table, "What-If\nAnalysis", "What-If Analysis", WHAT_IF_ROWS, WHAT_IF_TARGETS);
  large(app, g, IconKind::LineChart, "Forecast\nSheet", "Forecast Sheet", "data.forecastSheet");
  widgets::ribbon_group_separator(g);
  column(g, 96, [&](Area& col) {
    compact(app, col, IconKind::Group, "Group", "Group", "data.group");
    compact(app, col, IconKind::Ungroup, "Ungroup", "Ungroup", "data.ungroup");
    compact(app, col, IconKind::Subtotal, "Subtotal", "Subtotal", "dialog:subtotal");
  });
  column(g, 110, [&](Area& col) {
    compact(app, col, IconKind::Plus, "Show Detail", "Show Detail", "data.showDetail", false);
    compact(app, col, IconKind::Minus, "Hide Detail", "Hide Detail", "data.hideDetail", false);
  });
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Chart, "Data\nAnalysis", "Data Analysis", "data.analysisToolPak");
  large(app, g, IconKind::Calculator, "Solver", "Solver", "data.solver");
}

void review_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Spelling, "Spelling", "Spelling", "dialog:spelling");
  large(app, g, IconKind::List, "Workbook\nStatistics", "Workbook Statistics", "dialog:statistics");
  large(app, g, IconKind::Check, "Check\nAccessibility", "Check Accessibility", "dialog:accessibility");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Comment, "New\nComment", "New Comment", "review.newComment");
  large(app, g, IconKind::Close, "Delete", "Delete Comment", "review.deleteComment");
  column(g, 84, [&](Area& col) {
    compact(app, col, IconKind::ChevronLeft, "Previous", "Previous Comment", "review.previousComment", false);
    compact(app, col, IconKind::ChevronRight, "Next", "Next Comment", "review.nextComment", false);
  });
  large(app, g, IconKind::Comment, "Show\nComments", "Show Comments", "review.showComments");
  large(app, g, IconKind::Note, "Notes", "Notes", "review.newNote");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Lock, "Protect\nSheet", "Protect Sheet", "dialog:protectSheet");
  large(app, g, IconKind::Lock, "Protect\nWorkbook", "Protect Workbook", "review.protectWorkbook");
  large(app, g, IconKind::Lock, "Allow Edit\nRanges", "Allow Edit Ranges", "review.allowEditRanges");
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

void view_tab_body(UiApp& app, Area& g) {
  const model::Sheet* sheet = tabs_active_sheet(app);
  large(app, g, IconKind::Grid, "Normal", "Normal", "view.normal");
  large(app, g, IconKind::PageBreak, "Page Break\nPreview", "Page Break Preview", "view.pageBreakPreview");
  large(app, g, IconKind::Page, "Page\nLayout", "Page Layout", "view.pageLayout");
  widgets::ribbon_group_separator(g);
  const Language lang = app.ui_state.language;
  const bool page_layout = sheet && sheet->view == model::SheetView::pageLayout;
  column(g, 100, [&](Area& col) {
    flag_box(app, col, tr(lang, "Ruler"), "view.ruler", !app.hide_ruler, page_layout, false, "view.ruler");
    flag_box(app, col, tr(lang, "Gridlines"), "view.gridlines", !sheet || sheet->show_gridlines, true, false, "view.gridlines");
  });
  column(g, 110, [&](Area& col) {
    flag_box(app, col, tr(lang, "Formula Bar"), "view.formulaBar", app.engine.prefs.formula_bar, true, true, "view.formulaBar");
    flag_box(app, col, tr(lang, "Headings"), "view.headings", !sheet || sheet->show_headings, true, false, "view.headings");
  });
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::Magnifier, "Zoom", "Zoom", "dialog:zoom");
  const Response hundred = widgets::ribbon_button(g, IconKind::Magnifier, "100%", "100%", false);
  if (hundred.clicked) {
    Json p = Json::object();
    p["percent"] = 100;
    invoke_command(app, "view.zoom", std::move(p));
  }
  large(app, g, IconKind::Magnifier, "Zoom to\nSelection", "Zoom to Selection", "view.zoomToSelection");
  widgets::ribbon_group_separator(g);
  large(app, g, IconKind::FreezePanes, "Freeze\nPanes", "Freeze Panes", "view.freezePanes");
  widgets::ribbon_group_separator(g);
  display_theme_group(app, g);
  interface_language_group(app, g);
  interface_size_group(app, g);
}

void automate_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::Console, "New\nScript", "New Script", "automate.newScript");
  large(app, g, IconKind::List, "All\nScripts", "All Scripts", "automate.allScripts");
}

void header_footer_tab_body(UiApp& app, Area& g) {
  large(app, g, IconKind::PageNumber, "Page\nNumber", "Page Number", "headerFooter.pageNumber");
  large(app, g, IconKind::PageCount, "Number\nof Pages", "Number of Pages", "headerFooter.pageCount");
  large(app, g, IconKind::Calendar, "Current\nDate", "Current Date", "headerFooter.date");
  large(app, g, IconKind::Clock, "Current\nTime", "Current Time", "headerFooter.time");
}

}  // namespace quorvel::ui::ribbon
