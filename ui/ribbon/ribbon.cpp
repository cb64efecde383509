/*
 * Draws the ribbon anew on each call of draw_ribbon and applies clicks to the app state on the
 * spot. draw_ribbon records the badge bounds, then hands the tab row to draw_ribbon_tabs and the
 * group area to scrolled_tab_body, which reaches the shown tab's body through dispatch_tab_body.
 * The tab on show is derived each time by shown_tab, from ui_state.ribbon_tab and the contextual
 * tabs offered at that moment. Scroll position and badge bounds live in the context's memory under
 * fixed ids, which is how separate functions share them.
 */
#include "ui/ribbon/ribbon.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "model/chart.hpp"
#include "ui/error_display.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/ribbon/draw_tab.hpp"
#include "ui/ribbon/header_footer_tab.hpp"
#include "ui/ribbon/keytip_input.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

namespace {

using platform::Color;
using platform::Context;
using platform::Rect;
using platform::Response;
using platform::Vec2;

// Null when there is no workbook, no model or no sheet at the active index. The sheet stays owned
// by the workbook model.
const model::Sheet* active_sheet(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[book->model->active_sheet].get();
}

// Where the ribbon's badges may go this frame: the whole panel (the 6 points under the group area
// included, so a badge on a control's bottom edge is not cut by the control's own row), and the
// group area's frame, whose lower edge no badge passes.
struct BadgeBounds {
  Rect panel{{0, 0}, {0, 0}};
  Rect frame{{0, 0}, {0, 0}};
  bool operator==(const BadgeBounds&) const = default;
};
const platform::Id BADGE_BOUNDS = platform::Id::fixed("quorvel.ribbon.badge_bounds");

// A point outside the ribbon panel, or a call before the bounds were recorded, falls back to the
// caller's own clip.
void show_badge(Context& ctx, Rect fallback_clip, const std::optional<std::string>& typed, std::string_view keys, platform::Vec2 at) {
  const BadgeBounds* b = ctx.memory().find<BadgeBounds>(BADGE_BOUNDS);
  if (!b || !b->panel.contains(at)) {
    widgets::show_ribbon_keytips(ctx, fallback_clip, typed, keys, at);
    return;
  }
  // Only points below the top of the group area get a lower limit, one unit above the frame's
  // bottom edge. Tab-row badges get 1e9, which is no limit in practice. A collapsed ribbon records
  // an empty frame, which the height test catches.
  const bool in_group_area = at.y > b->frame.min.y && b->frame.height() > 0;
  widgets::show_ribbon_keytips(ctx, b->panel, typed, keys, at, in_group_area ? b->frame.max.y - 1 : 1e9f);
}

bool is_contextual(const TabNames& names, std::string_view tab) {
  return std::find(names.begin(), names.end(), tab) != names.end();
}

// Draws one tab and handles its clicks. The shown tab was settled before the row started; a click
// changes ui_state only, so the remaining tabs of this row still compare with the old one.
void draw_tab(UiApp& app, widgets::Area& row, std::string_view name, std::string_view shown, bool contextual, bool collapsed) {
  Context& ctx = row.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const bool active = name == shown;
  const std::string_view caption = widgets::tr(ctx, name);
  const platform::FamilyId family = widgets::ui_family(ctx, active);
  const Vec2 text = widgets::text_size(ctx, caption, family, 13.5f);
  const Rect r = row.allocate({text.x + 22, 30});
  // The id comes from the untranslated name, so it stays the same when the interface language
  // changes the caption.
  const Response resp = ctx.interact(r, row.id().with(name), platform::SenseClick | platform::SenseFocus);
  widgets::Painter p = row.painter();
  if (resp.hovered && !active)
    p.rect_filled(Rect{{r.min.x + 2, r.min.y + 4}, {r.max.x - 2, r.max.y - 4}}, c.hover_bg, platform::CornerRadii::same(5));
  const Color colour = contextual ? c.accent : active ? c.text : c.text_muted;
  p.text(r.center(), platform::Anchor::Center, caption, family, 13.5f, colour);
  if (active) {
    // The underline follows the caption within limits: a caption 12 wide gets 20, one 30 wide gets
    // 30, one 90 wide gets 40.
    const float w = std::clamp(text.x, 20.0f, 40.0f);
    p.rect_filled(Rect{{r.center().x - w / 2, r.max.y - 4.5f}, {r.center().x + w / 2, r.max.y - 1.5f}}, c.accent,
                  platform::CornerRadii::same(2));
  }
  ctx.accessible(resp.id, "tab", caption, active, r);
  if (resp.clicked) {
    // A click on another tab, or on a tab while the ribbon is collapsed, shows that tab opened up;
    // a click on the tab already open folds the ribbon.
    if (!active || collapsed) {
      app.ui_state.ribbon_tab = std::string(name);
      app.ui_state.ribbon_collapsed = false;
    } else {
      app.ui_state.ribbon_collapsed = true;
    }
  }
  if (resp.double_clicked) app.ui_state.ribbon_collapsed = !collapsed;
  // An absent sequence means key tips are off, an empty one that no key has been typed yet; tab
  // badges show only in the second case.
  if (app.keytips.sequence && app.keytips.sequence->empty())
    if (std::optional<std::string_view> keys = keytips::keytip_for_tab(name))
      show_badge(ctx, row.clip(), app.keytips.sequence, *keys, {r.center().x, r.max.y - 1});
}

// The group area scrolls sideways when the active tab is wider than the window: the wheel over it
// moves it, and an arrow at the side that has more shows the rest half a width at a time.
struct BodyScroll {
  float offset = 0;   // how far the groups are moved left
  float content = 0;  // how wide the groups were when last drawn
  bool operator==(const BodyScroll&) const = default;
};
// One record serves all tabs, so after a tab switch the first draw still works with the previous
// tab's width, until the new one has been measured.
const platform::Id BODY_SCROLL = platform::Id::fixed("quorvel.ribbon.body_scroll");
constexpr float SCROLL_ARROW_WIDTH = 18;

// Works from the width measured on the last draw, because the groups' width is known only after
// they are laid out. Input is applied to the offset first, then the groups are drawn at the new
// position and measured again for the next frame.
void scrolled_tab_body(UiApp& app, widgets::Area& body) {
  Context& ctx = body.ctx();
  const Rect inner = body.rect();
  const BodyScroll* seen = ctx.memory().find<BodyScroll>(BODY_SCROLL);
  const float content = seen ? seen->content : 0;
  // The arrows stand beside the groups, never over them: once scrolled, the groups start after the
  // left one, so the range is as much longer.
  const float most = content > inner.width() ? content - inner.width() + SCROLL_ARROW_WIDTH : 0.0f;
  // With 1000 of groups in 800 of room, most is 1000 - 800 + 18 = 218. The remembered offset is
  // clamped again, since the window may have grown or a narrower tab may be showing.
  float offset = std::clamp(seen ? seen->offset : 0.0f, 0.0f, most);
  // The arrows take their presses before the controls under them.
  const Rect left_arrow{inner.min, {inner.min.x + SCROLL_ARROW_WIDTH, inner.max.y}};
  const Rect right_arrow{{inner.max.x - SCROLL_ARROW_WIDTH, inner.min.y}, inner.max};
  const bool can_left = offset > 0, can_right = offset < most;
  const platform::Id id = body.id().with("scroll");
  Response left, right;
  if (can_left) left = ctx.interact(left_arrow, id.with("left"), platform::SenseClick);
  if (can_right) right = ctx.interact(right_arrow, id.with("right"), platform::SenseClick);
  if (most > 0) {
    if (const std::optional<Vec2> at = ctx.input().pointer_pos(); at && inner.contains(*at)) {
      const Vec2 wheel = ctx.input().scroll_delta();
      // Both axes are added, so a vertical wheel scrolls sideways too. A positive delta moves back
      // towards the first group.
      offset -= wheel.x + wheel.y;
    }
    if (left.clicked) offset -= inner.width() / 2;
    if (right.clicked) offset += inner.width() / 2;
    offset = std::clamp(offset, 0.0f, most);
  }
  // Each tab lays out under an id of its own: the widths its columns learnt are kept apart.
  const std::string_view tab = shown_tab(app, contextual_tab_names(app));
  const bool arrow_left = offset > 0, arrow_right = offset < most;
  // At the far end of the example above, start is inner.min.x + 18 - 218, so 1000 of groups end
  // exactly at inner.max.x.
  const float start = inner.min.x + (arrow_left ? SCROLL_ARROW_WIDTH : 0.0f) - offset;
  const Rect moved{{start, inner.min.y}, {start + std::max(inner.width(), content), inner.max.y}};
  widgets::Area groups(ctx, body.id().with(tab), moved, body.flow());
  const Rect view{{inner.min.x + (arrow_left ? SCROLL_ARROW_WIDTH : 0.0f), body.clip().min.y},
                  {inner.max.x - (arrow_right ? SCROLL_ARROW_WIDTH : 0.0f), body.clip().max.y}};
  groups.set_clip(body.clip().intersect(view));
  // Starts at the groups' left edge, so a body that lays out nothing measures 0. The area holds a
  // pointer to this local, which is good only within this call.
  float reach = groups.rect().min.x;
  groups.reach = &reach;
  dispatch_tab_body(app, groups);
  // Measured from the moved left edge, so the scroll offset cancels out. Rounding up keeps the
  // last fraction reachable: 640.2 is stored as 641.
  const float drawn = std::ceil(reach - groups.rect().min.x);
  // A width that changed (a column grew to its translation) or a new offset is drawn again at once.
  if (ctx.memory().remember_changed(BODY_SCROLL, BodyScroll{offset, drawn})) ctx.request_repaint();
  if (!arrow_left && !arrow_right) return;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  widgets::Painter p = body.painter();
  for (const auto& [shown, rect, r, icon, name] :
       {std::tuple{arrow_left, left_arrow, left, widgets::IconKind::ChevronLeft, "Scroll ribbon left"},
        std::tuple{arrow_right, right_arrow, right, widgets::IconKind::ChevronRight, "Scroll ribbon right"}}) {
    if (!shown) continue;
    p.rect_filled(rect, r.hovered ? c.hover_bg : c.surface, platform::CornerRadii::same(4));
    icons::paint_icon(p, Rect{{rect.center().x - 6, rect.center().y - 6}, {rect.center().x + 6, rect.center().y + 6}}, icon,
                      c.text_muted);
    ctx.accessible(r.id, "button", name, false, rect);
  }
}

}  // namespace

// Returns the matching table entry and not a view of the stored string: draw_tab assigns
// ui_state.ribbon_tab while the result is still in use, which would spoil such a view.
std::string_view shown_tab(const UiApp& app, const TabNames& contextual) {
  const std::string_view stored = app.ui_state.ribbon_tab;
  for (std::string_view name : FIXED_TABS)
    if (name == stored) return name;
  for (std::string_view name : contextual)
    if (name == stored) return name;
  return FIXED_TABS[0];
}

// Each kind is added at most once, since both loops stop at their first match; that keeps count
// within the three slots of TabNames. Without an active sheet the list is empty, even while a
// header is being edited.
TabNames contextual_tab_names(const UiApp& app) {
  TabNames out;
  const engine::OpenWorkbook* book = app.engine.active_book();
  const model::Sheet* sheet = active_sheet(app);
  if (!book || !sheet) return out;
  const core::CellRef cell = book->active_cell;
  for (const model::Table& t : sheet->tables) {
    const core::RangeRef r = t.range;
    // min and max accept a range stored from either corner: rows 9 to 2 still match a cell in row
    // 5.
    if (cell.row >= std::min(r.start.row, r.end.row) && cell.row <= std::max(r.start.row, r.end.row) &&
        cell.col >= std::min(r.start.col, r.end.col) && cell.col <= std::max(r.start.col, r.end.col)) {
      out.items[out.count++] = "Table Design";
      break;
    }
  }
  if (app.selected_object && app.selected_object->kind == "chart")
    for (const model::Chart& chart : sheet->charts)
      if (chart.id == app.selected_object->id) {
        out.items[out.count++] = "Chart Design";
        break;
      }
  if (app.header_footer_edit) out.items[out.count++] = "Header & Footer";
  return out;
}

// The key-tip step is skipped while the backstage is open and reports a zero size, whereas
// draw_ribbon reports the size of its panel.
void install_ribbon(UiApp& app) {
  install_frame_view(app, "keytips", [](UiApp& a, Context& ctx, Rect) {
    if (!a.backstage) run_keytip_step(a, ctx);
    return Vec2{};
  });
  install_frame_view(app, "ribbon", draw_ribbon);
}

Vec2 draw_ribbon(UiApp& app, Context& ctx, Rect rest) {
  // Copied once, so the panel height, badge bounds and tabs of this frame agree even when a tab
  // click flips the stored flag partway.
  const bool collapsed = app.ui_state.ribbon_collapsed;
  const Rect ribbon{rest.min, {rest.max.x, rest.min.y + (collapsed ? widgets::RIBBON_COLLAPSED_HEIGHT : widgets::RIBBON_HEIGHT)}};
  widgets::chrome_panel(ctx, ribbon);
  const Rect content{{ribbon.min.x + 10, ribbon.min.y}, {ribbon.max.x - 10, ribbon.max.y - 6}};
  // Recorded before ribbon_frame runs, since the badges drawn inside it look these bounds up.
  BadgeBounds bounds{ribbon, collapsed ? Rect{{0, 0}, {0, 0}}
                                       : Rect{{content.min.x, content.min.y + widgets::RIBBON_TAB_ROW_HEIGHT},
                                              {content.max.x, content.min.y + widgets::RIBBON_TAB_ROW_HEIGHT + widgets::RIBBON_GROUP_AREA_HEIGHT}}};
  (void)ctx.memory().remember_changed(BADGE_BOUNDS, bounds);
  widgets::ribbon_frame(
      ctx, platform::Id::fixed("ribbon"), content, collapsed,
      [&](widgets::Area& tabs) { draw_ribbon_tabs(app, tabs, collapsed); },
      [&](widgets::Area& body) { scrolled_tab_body(app, body); });
  return ribbon.size();
}

void draw_ribbon_tabs(UiApp& app, widgets::Area& row, bool collapsed) {
  row.space(8);
  draw_file_button(app, row);
  const TabNames contextual = contextual_tab_names(app);
  const std::string_view shown = shown_tab(app, contextual);
  for (std::string_view name : FIXED_TABS) draw_tab(app, row, name, shown, false, collapsed);
  for (std::string_view name : contextual) draw_tab(app, row, name, shown, is_contextual(contextual, name), collapsed);
}

void draw_file_button(UiApp& app, widgets::Area& row) {
  Context& ctx = row.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const std::string_view caption = widgets::tr(ctx, "File");
  const platform::FamilyId family = widgets::ui_family(ctx);
  const Vec2 text = widgets::text_size(ctx, caption, family, 13.5f);
  const Rect r = row.allocate({std::max(46.0f, text.x + 20), 30});
  const Response resp = ctx.interact(r, row.id().with("file"), platform::SenseClick | platform::SenseFocus);
  widgets::Painter p = row.painter();
  if (resp.hovered) p.rect_filled(r, c.hover_bg, platform::CornerRadii::same(5));
  p.text(r.center(), platform::Anchor::Center, caption, family, 13.5f, c.accent);
  ctx.accessible(resp.id, "button", caption, false, r);
  if (app.keytips.sequence && app.keytips.sequence->empty())
    if (keytips::keytip_prefix_exists(FILE_KEYS)) show_badge(ctx, row.clip(), app.keytips.sequence, FILE_KEYS, {r.center().x, r.max.y - 1});
  if (resp.clicked) open_backstage(app, 0);
}

// A name added to FIXED_TABS or contextual_tab_names needs a row in this table, or its tab draws
// the Home body.
void dispatch_tab_body(UiApp& app, widgets::Area& area) {
  using Body = void (*)(UiApp&, widgets::Area&);
  static constexpr std::pair<std::string_view, Body> BODIES[] = {
      {"Home", home_tab_body},          {"Insert", insert_tab_body},   {"Draw", draw_draw_tab},
      {"Page Layout", page_layout_tab_body}, {"Formulas", formulas_tab_body}, {"Data", draw_data_tab},
      {"Review", review_tab_body},      {"View", view_tab_body},       {"Automate", automate_tab_body},
      {"Table Design", table_design_tab_body}, {"Chart Design", chart_design_tab_body},
      {"Header & Footer", draw_header_footer_tab},
  };
  const std::string_view shown = shown_tab(app, contextual_tab_names(app));
  Body body = home_tab_body;
  for (const auto& [name, b] : BODIES)
    if (name == shown) body = b;
  body(app, area);
}

// ---- Shared ----

void badge(UiApp& app, widgets::Area& area, Rect control, std::string_view keys) {
  show_badge(area.ctx(), area.clip(), app.keytips.sequence, keys, {control.center().x, control.max.y});
}

void badge_for_target(UiApp& app, widgets::Area& area, Rect control, std::string_view target) {
  if (!app.keytips.sequence) return;
  if (std::optional<std::string_view> keys = keytips::keytip_for_target(*app.keytips.sequence, target))
    badge(app, area, control, *keys);
}

void badge_for_group(UiApp& app, widgets::Area& area, Rect control, std::span<const std::string_view> targets) {
  if (!app.keytips.sequence) return;
  if (std::optional<std::string_view> keys = keytips::keytip_for_group(*app.keytips.sequence, targets))
    badge(app, area, control, *keys);
}

void badges_for_steps(UiApp& app, widgets::Area& area, Rect control, std::span<const std::string_view> targets) {
  if (!app.keytips.sequence) return;
  for (std::string_view keys : keytips::keytip_prefixes_for_targets(*app.keytips.sequence, targets))
    badge(app, area, control, keys);
}

// A request for another id stays pending for its own control. A match is used up, so a second call
// with the same id returns false until a new request arrives.
bool take_ribbon_request(UiApp& app, std::string_view id) {
  if (!app.ui_state.ribbon_request || *app.ui_state.ribbon_request != id) return false;
  app.ui_state.ribbon_request.reset();
  return true;
}

void menu_body_popup(UiApp& app, widgets::Area& area, const Response& button, std::string_view menu, bool force) {
  widgets::menu_popup(area.ctx(), button.id.with("popup"), button, force, [&](widgets::Area& m) {
    if (const ViewRow* body = find_view(app, ViewKind::Menu, menu); body && body->body) (void)body->body(app, m);
  });
}

std::optional<std::uint32_t> chart_of_result(const Json& result) {
  if (!result.is_object()) return std::nullopt;
  const auto it = result.find("chart");
  if (it == result.end()) return std::nullopt;
  // The unsigned case comes first because is_number_integer is also true for unsigned values, and
  // reading a huge one as signed could turn it negative. 4294967295 passes, 4294967296 gives none,
  // and so does a float such as 3.0.
  if (it->is_number_unsigned()) {
    const std::uint64_t v = it->get<std::uint64_t>();
    if (v < 4294967296ull) return std::uint32_t(v);
  } else if (it->is_number_integer()) {
    const std::int64_t v = it->get<std::int64_t>();
    if (v >= 0 && v < 4294967296ll) return std::uint32_t(v);
  }
  return std::nullopt;
}

// Draws the state it is given and keeps none: the caller stores the new value when changed is set.
// A disabled box senses hover only.
CheckChange ribbon_check_box(widgets::Area& area, std::string_view caption, bool checked, bool enabled) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = widgets::ui_family(ctx);
  const std::string_view text = widgets::tr(ctx, caption);
  const Vec2 size = widgets::text_size(ctx, text, family, 12.5f);
  const Rect r = area.allocate({size.x + 22, 20});
  CheckChange out;
  out.response = ctx.interact(r, area.next_id(), enabled ? platform::SenseClick | platform::SenseFocus : platform::SenseHover);
  const Color ink = enabled ? c.text : c.text_faint;
  const Rect box{{r.min.x + 1, r.center().y - 7}, {r.min.x + 15, r.center().y + 7}};
  widgets::Painter p = area.painter();
  p.rect(box, platform::CornerRadii::same(3), checked ? (enabled ? c.accent : c.text_faint) : c.input_bg,
         platform::Stroke{1, checked ? Color::transparent() : (enabled ? c.input_border : c.text_faint), platform::StrokeAlign::Inside});
  if (checked) {
    const Vec2 pts[] = {{box.min.x + 3, box.center().y}, {box.min.x + 6, box.max.y - 3.5f}, {box.max.x - 3, box.min.y + 3.5f}};
    p.path(pts, false, platform::Stroke{1.6f, Color::rgb(255, 255, 255)});
  }
  p.text({r.min.x + 21, r.center().y}, platform::Anchor::LeftCenter, text, family, 12.5f, ink);
  ctx.accessible(out.response.id, "checkbox", text, checked, r);
  out.changed = enabled && out.response.clicked;
  return out;
}

// Outer spaces and tabs are dropped, and the rest must be a number to its last character: " 10.5 "
// gives 10.5, "12pt" gives none. A leading plus is refused too, as from_chars does not take one.
std::optional<double> font_size_from_text(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // "inf" and "nan" read as numbers but name no size: like any other word, they send nothing.
  if (!std::isfinite(value)) return std::nullopt;
  return double(value);
}

void apply_font_size_text(UiApp& app, std::string_view text) {
  const std::optional<double> size = font_size_from_text(text);
  if (!size) return;
  Json p = Json::object();
  p["size"] = *size;
  // A size the engine refuses ("-3") is told in a toast, as the box keeps the user's text to mend.
  Outcome r = execute_command(app, "home.fontSize", std::move(p));
  if (!r) app.toast = Toast{error_display_text(r.error()), app.clock()};
}

std::string font_size_text(float size) {
  // Whole sizes go through an integer, which avoids exponent forms such as 1e+08; the 1e9 bound
  // keeps the cast in range. Others, 10.5 for one, take the shortest text that reads back as the
  // same float.
  if (std::isfinite(size) && size == std::floor(size) && std::fabs(size) < 1e9f) return std::to_string(std::int64_t(size));
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, size);
  return ec == std::errc() ? std::string(buf, end) : std::string("11");
}

}  // namespace quorvel::ui::ribbon
