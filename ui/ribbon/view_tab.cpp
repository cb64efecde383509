// The View tab: the sheet views, what the window shows, the zoom, freezing panes and the display
// settings (theme, animations, interface size and language).

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Response;
using widgets::Area;

// The key tip steps that share the one Freeze Panes button. The names have to match the commands
// in freeze_panes_rows.
constexpr std::string_view FREEZE_TARGETS[] = {"view.freezePanes", "view.freezeTopRow", "view.freezeFirstColumn"};

// A check box of the Show group: shows the flag and sends {"on": the new value}.
void view_flag(UiApp& app, Area& col, std::string_view caption, std::string_view command, bool checked, bool enabled,
               bool acts_on_keytip) {
  const CheckChange c = ribbon_check_box(col, caption, checked, enabled);
  badge_for_target(app, col, c.response.rect, command);
  bool send = c.changed;
  // Without acts_on_keytip the request is not taken here at all. This path doesn't test `enabled`,
  // which only reaches the box, so a caller that passes true for acts_on_keytip must have a box
  // that may be used at any time, as Formula Bar is.
  if (acts_on_keytip && take_ribbon_request(app, command)) send = true;
  // The new value comes from the flag passed in: a checked box sends {"on": false}. A click and a
  // key tip in the same frame therefore send one command, not two that undo each other.
  if (send) invoke_command(app, command, Json{{"on", !checked}});
}

// JSON has no number for infinity or NaN, so such a size goes out as null.
Json view_size_number(float v) { return std::isfinite(v) ? Json(double(v)) : Json(nullptr); }

// One cached row of the Switch Windows list: id, name and path are what `shown` was made from, and
// a difference in one of them makes it again.
struct WindowName {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::filesystem::path> path;
  std::string shown;
};

// Switch Windows: a list of the open books, the active one marked; a pick makes it the active window.
// Opens on a click, on its key tip and when the command asks for it (Search Commands).
void switch_windows_button(UiApp& app, Area& g) {
  const Response sw = widgets::ribbon_button(g, IconKind::Book, "Switch\nWindows", "Switch Windows", true);
  badge_for_target(app, g, sw.rect, "view.switchWindows");
  // While interaction is disabled the request is not taken here, because the test before it fails
  // first.
  const bool force = !g.ctx().interaction_disabled() && take_ribbon_request(app, "view.switchWindows");
  // Set inside the popup and acted on after it, so that no command runs while the loop is still
  // walking the books.
  std::optional<std::size_t> picked;
  widgets::menu_popup(g.ctx(), sw.id.with("popup"), sw, force, [&](Area& m) {
    // The names shown are made again only for a book whose name or file changed: a frame of the open
    // list allocates nothing.
    std::vector<WindowName>& names = m.ctx().memory().get_or<std::vector<WindowName>>(sw.id.with("names"), {});
    // Entries go by position, not by book. With books A, B, C and A closed, entry 0 still holds A
    // and is remade for B, entry 1 for C, and the third is dropped.
    names.resize(app.engine.books.size());
    for (std::size_t i = 0; i < app.engine.books.size(); ++i) {
      const engine::OpenWorkbook& book = app.engine.books[i];
      WindowName& n = names[i];
      if (n.id != book.id || n.name != book.name || n.path != book.path)
        n = {book.id, book.name, book.path, engine::book_display_name(book)};
      if (widgets::menu_radio_row(m, n.shown, i == app.engine.active).clicked) picked = i;
    }
    if (app.engine.books.empty()) widgets::menu_row(m, widgets::tr(m.ctx(), "No workbook is open."), std::nullopt, {});
    if (picked) widgets::request_menu_close(m.ctx());
  });
  // A pick of the book that is already active sends nothing. The index is the position in
  // engine.books.
  if (picked && *picked != app.engine.active) invoke_command(app, "window.activate", Json{{"index", *picked}});
}

}  // namespace

std::span<const MenuItem> freeze_panes_rows() {
  // Static, since the returned span only points at the rows and must stay valid after the call.
  static const MenuItem rows[] = {
      {"Freeze Panes", "view.freezePanes", Json::object()},
      {"Freeze Top Row", "view.freezeTopRow", Json::object()},
      {"Freeze First Column", "view.freezeFirstColumn", Json::object()},
      {"Unfreeze Panes", "view.unfreezePanes", Json::object()},
  };
  return rows;
}

void view_tab_body(UiApp& app, Area& g) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  // Null when there is no book, no model, or the active index is past the last sheet; later uses
  // must test it.
  const model::Sheet* sheet = book && book->model && book->model->active_sheet < book->model->sheets.size()
                                  ? book->model->sheets[book->model->active_sheet].get()
                                  : nullptr;
  target_button(app, g, IconKind::Grid, "Normal", "Normal", "view.normal");
  target_button(app, g, IconKind::PageBreak, "Page Break\nPreview", "Page Break\nPreview", "view.pageBreakPreview");
  target_button(app, g, IconKind::Page, "Page\nLayout", "Page\nLayout", "view.pageLayout");
  widgets::ribbon_group_separator(g);

  const bool page_layout = sheet && sheet->view == model::SheetView::pageLayout;
  stack_column(g, 100, [&](Area& col) {
    view_flag(app, col, "Ruler", "view.ruler", !app.hide_ruler, page_layout, false);
    // With no sheet the box shows as checked, and so does Headings.
    view_flag(app, col, "Gridlines", "view.gridlines", !sheet || sheet->show_gridlines, true, false);
  });
  g.space(6);
  stack_column(g, 110, [&](Area& col) {
    view_flag(app, col, "Formula Bar", "view.formulaBar", app.engine.prefs.formula_bar, true, true);
    view_flag(app, col, "Headings", "view.headings", !sheet || sheet->show_headings, true, false);
  });
  widgets::ribbon_group_separator(g);

  target_button(app, g, IconKind::Magnifier, "Zoom", "Zoom\xE2\x80\xA6", "dialog:zoom");
  const Response hundred = widgets::ribbon_button(g, IconKind::Search, "100%", "Zoom to 100%", false);
  badge_for_target(app, g, hundred.rect, "view.zoom");
  // The request is tested before the click so that it is taken even in a frame with both; the
  // other order would leave it waiting.
  if (take_ribbon_request(app, "view.zoom") || hundred.clicked) invoke_command(app, "view.zoom", Json{{"percent", 100}});
  const Response fit = widgets::ribbon_button(g, IconKind::Magnifier, "Zoom to\nSelection", "Zoom to Selection", false);
  badge_for_target(app, g, fit.rect, "view.zoomToSelection");
  if (fit.clicked) {
    // Before the grid has a rectangle, a size of 1200 by 700 stands in for it.
    const platform::Vec2 size = app.grid_rect ? platform::Vec2{app.grid_rect->width(), app.grid_rect->height()} : platform::Vec2{1200, 700};
    invoke_command(app, "view.zoomToSelection", Json{{"viewWidth", view_size_number(size.x)}, {"viewHeight", view_size_number(size.y)}});
  }
  widgets::ribbon_group_separator(g);

  const Response freeze = widgets::ribbon_button(g, IconKind::FreezePanes, "Freeze\nPanes", "Freeze Panes", true);
  badges_for_steps(app, g, freeze.rect, FREEZE_TARGETS);
  menu_below(app, g, freeze, "freeze_panes", freeze_panes_rows());
  switch_windows_button(app, g);
  display_theme_group(app, g);
  widgets::ribbon_group_separator(g);
  interface_size_group(app, g);
  interface_language_group(app, g);
}

}  // namespace quorvel::ui::ribbon
