// The Page Layout tab: themes, the page set-up drop-downs, print titles, and the sheet options
// (gridlines and headings for view and print, the sheet's direction). The check boxes show the
// active sheet; the model changes only through their commands.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "model/sheet_access.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Rect;
using platform::Response;
using widgets::Area;
using widgets::Flow;

enum class PageLayoutBadge : std::uint8_t { Target, Group, Steps };

void page_layout_menu(UiApp& app, Area& g, IconKind icon, std::string_view label, std::string_view tooltip,
                      PageLayoutBadge kind, std::span<const std::string_view> targets, std::string_view menu) {
  const Response r = widgets::ribbon_button(g, icon, label, tooltip, true);
  switch (kind) {
    case PageLayoutBadge::Target: badge_for_target(app, g, r.rect, targets.front()); break;
    case PageLayoutBadge::Group: badge_for_group(app, g, r.rect, targets); break;
    case PageLayoutBadge::Steps:
      // Only the steps that lead into a sub-menu: a step towards a sequence no sub-menu holds
      // ("PS" of "PSP") would lead nowhere.
      if (app.keytips.sequence)
        for (std::string_view keys : keytips::keytip_prefixes_for_targets(*app.keytips.sequence, targets))
          if (const keytips::KeyTipEntry* row = keytips::keytip_lookup(keys); row && row->kind == keytips::KeyTipKind::Submenu)
            badge(app, g, r.rect, keys);
      break;
  }
  menu_body_popup(app, g, r, menu);
}

// What the tab shows of the active sheet; the defaults stand without one.
struct PageLayoutFlags {
  bool show_gridlines = true, show_headings = true, print_gridlines = false, print_headings = false, right_to_left = false;
};
PageLayoutFlags page_layout_flags(const UiApp& app) {
  PageLayoutFlags f;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return f;
  const model::Sheet& s = *book->model->sheets[book->model->active_sheet];
  f.show_gridlines = s.show_gridlines;
  f.show_headings = s.show_headings;
  f.print_gridlines = s.print.gridlines;
  f.print_headings = s.print.headings;
  f.right_to_left = s.right_to_left;
  return f;
}

// A check box on a copy of its flag: a click sends the new value; a key tip that named its command
// (the activation target) sends the opposite of the copy and is consumed.
void page_layout_check(UiApp& app, Area& col, std::string_view caption, std::string_view command, bool value) {
  const CheckChange c = ribbon_check_box(col, caption, value);
  badge_for_target(app, col, c.response.rect, command);
  bool send = c.changed;
  if (!send && take_ribbon_request(app, command)) send = true;
  if (!send) return;
  Json p = Json::object();
  p["on"] = !value;
  invoke_command(app, command, std::move(p));
}

void page_layout_heading(Area& col, std::string_view text) {
  platform::Context& ctx = col.ctx();
  const platform::FamilyId f = widgets::ui_family(ctx, true);
  const Rect r = col.allocate(widgets::text_size(ctx, text, f, 12));
  col.painter().text(r.min, platform::Anchor::LeftTop, text, f, 12, theme::theme_colors(ctx).text);
}

constexpr std::string_view PAGE_LAYOUT_THEME_TARGETS[] = {"pageLayout.theme"};
constexpr std::string_view PAGE_LAYOUT_MARGIN_TARGETS[] = {"pageLayout.margins", "dialog:pageSetup"};
constexpr std::string_view PAGE_LAYOUT_ORIENTATION_TARGETS[] = {"pageLayout.orientation"};
constexpr std::string_view PAGE_LAYOUT_SIZE_TARGETS[] = {"pageLayout.size"};
constexpr std::string_view PAGE_LAYOUT_AREA_TARGETS[] = {"pageLayout.printArea"};
constexpr std::string_view PAGE_LAYOUT_BREAK_TARGETS[] = {"pageLayout.breaks"};

}  // namespace

void page_layout_tab_body(UiApp& app, Area& g) {
  const PageLayoutFlags flags = page_layout_flags(app);
  page_layout_menu(app, g, IconKind::Theme, "Themes", "Themes", PageLayoutBadge::Group, PAGE_LAYOUT_THEME_TARGETS, THEMES_MENU);
  widgets::ribbon_group_separator(g);
  page_layout_menu(app, g, IconKind::Margins, "Margins", "Margins", PageLayoutBadge::Steps, PAGE_LAYOUT_MARGIN_TARGETS, MARGINS_MENU);
  page_layout_menu(app, g, IconKind::PageOrientation, "Page Layout|Orientation", "Page Layout|Orientation", PageLayoutBadge::Target,
                   PAGE_LAYOUT_ORIENTATION_TARGETS, PAGE_ORIENTATION_MENU);
  page_layout_menu(app, g, IconKind::PaperSize, "Size", "Paper Size", PageLayoutBadge::Target, PAGE_LAYOUT_SIZE_TARGETS, PAPER_SIZE_MENU);
  page_layout_menu(app, g, IconKind::PrintArea, "Print\nArea", "Print Area", PageLayoutBadge::Group, PAGE_LAYOUT_AREA_TARGETS, PRINT_AREA_MENU);
  page_layout_menu(app, g, IconKind::PageBreak, "Breaks", "Page Breaks", PageLayoutBadge::Steps, PAGE_LAYOUT_BREAK_TARGETS, PAGE_BREAKS_MENU);
  {
    const Response r = widgets::ribbon_button(g, IconKind::PrintTitles, "Print\nTitles", "Print Titles", false);
    badge_for_target(app, g, r.rect, "pageLayout.printTitles");
    if (r.clicked) {
      Json args = Json::object();
      args["tab"] = "Sheet";
      open_dialog(app, "pageSetup", std::move(args));
    }
  }
  widgets::ribbon_group_separator(g);
  const std::string_view view = tr(app.ui_state.language, "Sheet Options|View"), print = tr(app.ui_state.language, "Print");
  const auto column = [&](std::string_view title, std::string_view view_cmd, bool view_on, std::string_view print_cmd, bool print_on) {
    // As wide as its heading and its check boxes in the interface language, and a gap before the next.
    platform::Context& ctx = g.ctx();
    const std::string_view heading = tr(app.ui_state.language, title);
    float width = widgets::text_size(ctx, heading, widgets::ui_family(ctx, true), 12).x + 10;
    for (const std::string_view caption : {view, print})
      width = std::max(width, widgets::text_size(ctx, caption, widgets::ui_family(ctx), 12.5f).x + 30);
    const Rect slot = g.allocate({std::max(80.0f, std::ceil(width)), g.rect().height()});
    Area col = g.child(slot, Flow::TopDown, 2);
    page_layout_heading(col, heading);
    page_layout_check(app, col, view, view_cmd, view_on);
    page_layout_check(app, col, print, print_cmd, print_on);
  };
  column("Gridlines", "view.gridlines", flags.show_gridlines, "pageLayout.printGridlines", flags.print_gridlines);
  column("Headings", "view.headings", flags.show_headings, "pageLayout.printHeadings", flags.print_headings);
  const Response rtl = widgets::ribbon_button(g, IconKind::RightToLeft, "Sheet\nRight-to-Left", "Sheet Right-to-Left", false);
  if (flags.right_to_left) {
    g.painter().rect_stroke(rtl.rect, platform::Stroke{1, theme::theme_colors(g.ctx()).separator, platform::StrokeAlign::Inside},
                            platform::CornerRadii::same(5));
  }
  if (rtl.clicked) {
    Json p = Json::object();
    p["on"] = !flags.right_to_left;
    invoke_command(app, "view.rightToLeft", std::move(p));
  }
}

}  // namespace quorvel::ui::ribbon
