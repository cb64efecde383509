// The shared pieces of the Formulas, Review and View tabs.

#include "ui/ribbon/tab_controls.hpp"

#include "ui/ribbon/ribbon.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

// One target id serves both the key-tip lookup and the click, so badge and button lead to the same
// action. The response is returned for callers that need the button's rectangle or id.
platform::Response target_button(UiApp& app, widgets::Area& row, icons::IconKind icon, std::string_view label,
                                 std::string_view tooltip, std::string_view target) {
  const platform::Response r = widgets::ribbon_button(row, icon, label, tooltip, false);
  badge_for_target(app, row, r.rect, target);
  if (r.clicked) run_target(app, target);
  return r;
}

// The badge has a target id of its own; an empty one means no badge, while a click still runs the
// target.
platform::Response stack_button(UiApp& app, widgets::Area& col, icons::IconKind icon, std::string_view label,
                                std::string_view tooltip, std::string_view target, std::string_view badge_target) {
  const platform::Response r = widgets::small_ribbon_button(col, icon, label, tooltip, false);
  if (!badge_target.empty()) badge_for_target(app, col, r.rect, badge_target);
  if (r.clicked) run_target(app, target);
  return r;
}

// The rows are used only when no menu body is installed under this name. review_tab_body passes
// none for its notes menu, so that one relies on the installed body.
void menu_below(UiApp& app, widgets::Area& area, const platform::Response& button, std::string_view menu,
                std::span<const MenuItem> rows, bool force) {
  widgets::menu_popup(area.ctx(), button.id.with("popup"), button, force, [&](widgets::Area& m) {
    if (const ViewRow* body = find_view(app, ViewKind::Menu, menu); body && body->body) (void)body->body(app, m);
    else (void)show_menu_items(app, m, rows);
  });
}

}  // namespace quorvel::ui::ribbon
