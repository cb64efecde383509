// The task pane host: settles the Comments flag against the pane kind, then draws the open pane's
// panel (title row, close button, separator) and hands its scrolling body to the pane.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ui/panes/pane_widgets.hpp"
#include "ui/panes/panes.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::panes {

namespace {

struct TaskPaneKind {
  std::string_view kind, title;
  void (*body)(UiApp&, Area&);
};

// [SECTION] The task panes by kind: the title and the body the host draws
constexpr TaskPaneKind TASK_PANE_KINDS[] = {
    {"comments", "Comments", comments_pane},
    {"watch", "Watch Window", watch_pane},
    {"selection", "Selection", selection_pane},
    {"formatChart", "Format Chart Area", format_chart_pane},
};

const TaskPaneKind* task_pane_kind(std::string_view kind) {
  for (const TaskPaneKind& k : TASK_PANE_KINDS)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

Vec2 show_task_pane(UiApp& app, Context& ctx, Rect rest) {
  // The Comments flag follows the kind, on transitions only.
  if (app.task_pane == "comments") {
    app.task_pane.clear();
    invoke_command(app, "review.showComments", Json{{"on", true}});
  } else if (!app.task_pane.empty() && app.engine.comments_pane_open) {
    invoke_command(app, "review.showComments", Json{{"on", false}});
  }
  const std::string kind = !app.task_pane.empty() ? app.task_pane
                           : app.engine.comments_pane_open ? std::string("comments")
                                                           : std::string();
  if (kind.empty()) return {};

  const Id id = Id::fixed("task_pane");
  const float upper = std::max(0.5f * rest.width(), TASK_PANE_WIDTH);
  const Rect panel = side_panel(ctx, id, rest, TASK_PANE_WIDTH, std::min(PANE_MIN_WIDTH, upper), upper, ctx.clear_colour());
  const Rect inner{{panel.min.x + 10, panel.min.y + 10}, {panel.max.x - 10, panel.max.y - 10}};
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const TaskPaneKind* row = task_pane_kind(kind);

  Area area(ctx, id.with("frame"), inner, widgets::Flow::TopDown, 6);
  const Rect title_row = area.allocate({inner.width(), 24});
  const std::string_view title = row ? row->title : std::string_view();
  area.painter().with_clip(Rect{title_row.min, {title_row.max.x - 26, title_row.max.y}})
      .text({title_row.min.x, title_row.center().y}, platform::Anchor::LeftCenter, title, widgets::ui_family(ctx, true), 15, c.text);
  if (!title.empty()) ctx.accessible(id.with("title"), "label", title, false, title_row);
  Area close_row = area.child(title_row, widgets::Flow::RightToLeft);
  close_row.centre_cross = true;
  const bool close = widgets::icon_button(close_row, icons::IconKind::Close, c.text_muted, "Close", 22, 22).clicked;
  widgets::separator(area);

  const Rect body{{inner.min.x, area.used().max.y + 6}, inner.max};
  scroll_area(ctx, id.with("scroll"), body, [&](Area& b) {
    if (row) row->body(app, b);
  });

  if (close) {
    if (kind == "comments") invoke_command(app, "review.showComments", Json{{"on", false}});
    app.task_pane.clear();
    ctx.request_repaint();
  }
  return {panel.width(), 0};
}

void install_panes(UiApp& app) {
  install_frame_view(app, "pivot_pane", show_pivot_pane);
  install_frame_view(app, "task_pane", show_task_pane);
  // Opening a pane stores its kind; the host draws it from the next frame.
  for (std::string_view kind : {"watch", "selection", "formatChart"})
    install_view_body(app, ViewKind::TaskPane, kind, [](UiApp&, widgets::Area&) { return true; });
}

}  // namespace quorvel::ui::panes
