// The menu of one sheet tab: insert before it, delete, rename in place, move or copy, duplicate,
// colour, hide, unhide, protect the active sheet, and Select All Sheets (which only closes).

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

constexpr float TAB_MENU_WIDTH = 180;

// The protect row follows the active sheet, whichever tab was clicked.
bool sheet_tab_menu_active_protected(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return false;
  return book->model->sheets[book->model->active_sheet]->protection.has_value();
}

void sheet_tab_menu_run(UiApp& app, std::string_view command, Json params) { invoke_command(app, command, std::move(params)); }

}  // namespace

void sheet_tab_menu(UiApp& app, std::size_t sheet, std::string_view name, widgets::Area& area) {
  platform::Context& ctx = area.ctx();
  (void)area.allocate({TAB_MENU_WIDTH, 0});
  auto row = [&](std::string_view label) { return menu_row_button(area, label, true, TAB_MENU_WIDTH).clicked; };
  if (row("Insert Sheet")) sheet_tab_menu_run(app, "home.insertSheet", Json{{"before", sheet}});
  if (row("Delete")) sheet_tab_menu_run(app, "home.deleteSheet", Json{{"sheet", sheet}});
  if (row("Rename")) {
    app.sheet_tab_rename = sheet;
    app.sheet_tab_rename_text = std::string(name);
  }
  if (row("Move or Copy\xE2\x80\xA6")) open_dialog(app, "moveSheet", Json{{"sheet", sheet}});
  if (row("Duplicate")) {
    Json params = Json::object();
    params["sheet"] = sheet;
    params["to"] = sheet + 1;
    params["copy"] = true;
    sheet_tab_menu_run(app, "sheet.move", std::move(params));
  }
  widgets::sub_menu(area, "Tab Color", [&](widgets::Area& sub) { tab_color_menu(app, sheet, sub); });
  menu_row_separator(area);
  if (row("Hide")) sheet_tab_menu_run(app, "sheet.hide", Json{{"sheet", sheet}});
  if (row("Unhide\xE2\x80\xA6")) sheet_tab_menu_run(app, "sheet.unhide", Json::object());
  menu_row_separator(area);
  const bool protect = !sheet_tab_menu_active_protected(app);
  if (row(protect ? "Protect Sheet\xE2\x80\xA6" : "Unprotect Sheet\xE2\x80\xA6"))
    open_dialog(app, protect ? "protectSheet" : "unprotectSheet", Json::object());
  if (row("Select All Sheets")) widgets::request_menu_close(ctx);
}

}  // namespace quorvel::ui::menus
