// The tab bodies besides Home: their large buttons and the group bodies (chart menus, defined names,
// formula auditing, calculation, sort and outline columns, comment navigation, sheet options, the
// table's name and options). A control whose command the build lacks still shows; pressed, it says
// that it isn't available yet.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "model/sheet_access.hpp"
#include "ui/option_lists.hpp"
#include "ui/ribbon/menu_items.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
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

}  // namespace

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
  stack_column(g, 100, [&](Area& col) {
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
  stack_column(g, 124, [&](Area& col) {
    view_group_label(col, widgets::tr(col.ctx(), "Interface language"));
    view_drop_down(col, "ui_language", current_language_name(app), 120, [&](Area& menu) { language_options(app, menu); });
  });
}

void interface_size_group(UiApp& app, Area& g) {
  stack_column(g, 124, [&](Area& col) {
    view_group_label(col, widgets::tr(col.ctx(), "Interface size"));
    char buffer[8];
    view_drop_down(col, "ui_interface_size", interface_size_face(app, buffer), 120,
                   [&](Area& menu) { interface_scale_options(app, menu); });
  });
}

}  // namespace quorvel::ui::ribbon
