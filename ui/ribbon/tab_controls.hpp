#pragma once
// The pieces the ribbon's tabs are laid out from: a large button that runs one
// target, a stack of small buttons in a column, and a drop-down whose body is the installed menu of
// its name (or, until one is installed, a table of rows).

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "ui/icons/icons.hpp"
#include "ui/ribbon/menu_items.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::ribbon {

// A large button with its badge for `target`; a click runs the target (run_target).
platform::Response target_button(UiApp& app, widgets::Area& row, icons::IconKind icon, std::string_view label,
                                 std::string_view tooltip, std::string_view target);
// A small button of a stack; `badge_target` empty draws no badge.
platform::Response stack_button(UiApp& app, widgets::Area& col, icons::IconKind icon, std::string_view label,
                                std::string_view tooltip, std::string_view target, std::string_view badge_target);
// The pop-up below `button`: the installed menu body named `menu`, else `rows`; `force` opens it.
void menu_below(UiApp& app, widgets::Area& area, const platform::Response& button, std::string_view menu,
                std::span<const MenuItem> rows, bool force = false);

// A column at least `width` wide and as high as the row, its controls top to bottom. When its
// contents reach further (a longer translation), the column takes their width from the next frame
// on, so that nothing after it is drawn over them.
template <typename Body>
void stack_column(widgets::Area& row, float width, Body&& body) {
  platform::Context& ctx = row.ctx();
  const platform::Id key = row.next_column_key();
  const float* seen = ctx.memory().find<float>(key);
  const platform::Rect slot = row.allocate({seen ? std::max(width, *seen) : width, row.rect().height()});
  float reach = slot.min.x;
  float* outer = row.reach;
  widgets::Area col = row.child(slot, widgets::Flow::TopDown, 2);
  col.reach = &reach;
  body(col);
  if (outer) *outer = std::max(*outer, reach);
  // Contents wider than planned keep a gap of 8 before the next column.
  const float content = std::ceil(reach - slot.min.x);
  if (ctx.memory().remember_changed(key, content > width ? content + 8 : width)) ctx.request_repaint();
}

}  // namespace quorvel::ui::ribbon
