// The File view's frame: the navigation column, the page area with its heading, the Home page and
// the widgets every page shares.

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/open_workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/option_lists.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::CornerRadii;
using platform::Id;
using platform::Key;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;
using icons::IconKind;

namespace {

// Only the alpha channel is scaled; red, green and blue pass through. The product is rounded and
// then clamped to 0..255, so a factor above 1 cannot wrap the byte. The light theme's overlay
// alpha of 46 at 0.55 gives 25.3 and is stored as 25.
Color backstage_frame_scaled(Color c, float f) {
  auto ch = [f](std::uint8_t v) { return std::uint8_t(std::clamp(std::lround(float(v) * f), 0l, 255l)); };
  return Color::rgba(c.r, c.g, c.b, ch(c.a));
}

// The rows of the navigation column: the page each selects (NO_PAGE: an action), its text and icon.
enum class NavAction : std::uint8_t { Back, Page, Save, Close };
// `page` counts only for NavAction::Page rows; the action rows hold NO_PAGE there and are told
// apart by `action`. The two `_before` flags move this row and the ones after it down.
struct NavRow {
  NavAction action;
  std::uint8_t page;
  std::string_view text;
  IconKind icon;
  std::string_view keytip;  // the target of its key tip: the page's name, or the action's
  bool separator_before = false, space_before = false;
};
// The order here is the order on screen and of the arrow keys, and the last entry is pinned to the
// foot, so a new row goes before Options. The page numbers must agree with PAGE_HEADINGS, with the
// switch in `show_backstage_page` and with the order of BACKSTAGE_PAGES, from which the key tips
// take their page number.
constexpr NavRow NAV_ROWS[] = {
    {NavAction::Back, NO_PAGE, "Back", IconKind::Back, "nav.back"},
    {NavAction::Page, 0, "Home", IconKind::Home, "home", false, true},
    {NavAction::Page, 1, "New", IconKind::NewDocument, "new"},
    {NavAction::Page, 2, "Open", IconKind::OpenFolder, "open"},
    {NavAction::Page, 3, "Info", IconKind::Info, "info", true},
    {NavAction::Save, NO_PAGE, "Save", IconKind::Save, "nav.save"},
    {NavAction::Page, 4, "Save As", IconKind::Save, "saveAs"},
    {NavAction::Page, 5, "Print", IconKind::Print, "print"},
    {NavAction::Page, 6, "Export", IconKind::Document, "export"},
    {NavAction::Close, NO_PAGE, "Close", IconKind::Close, "nav.close"},
    {NavAction::Page, 7, "Options", IconKind::Settings, "options"},  // at the foot
};
// Indexed by page number, so it needs one heading for each page from 0 to 7, in that order.
constexpr std::string_view PAGE_HEADINGS[] = {"Home", "New", "Open", "Info", "Save As", "Print", "Export", "Options"};

// The id depends on the row's index alone, so the arrow keys can ask for the focus of a row other
// than the one being drawn.
Id nav_row_id(std::size_t i) { return Id::fixed("backstage_nav").with(std::uint64_t(i)); }

// Draws one row and returns its response; acting on a click is left to `show_backstage_nav`, which
// treats a key tip the same way.
Response backstage_nav_item(Area& nav, Rect rect, std::size_t index, const NavRow& row, bool selected,
                            const BackstageColors& c) {
  platform::Context& ctx = nav.ctx();
  const Response r = ctx.interact(rect, nav_row_id(index), platform::SenseClick | platform::SenseFocus);
  platform::Painter p = nav.painter();
  // The selected look wins over the hover look: a full-strength overlay with a bar 4 wide on the
  // left edge, against a weaker overlay alone.
  if (selected) {
    p.rect_filled(rect, c.nav_overlay);
    p.rect_filled(Rect{rect.min, {rect.min.x + 4, rect.max.y}}, c.nav_text);
  } else if (r.hovered || ctx.has_focus(r.id)) {
    p.rect_filled(rect, backstage_frame_scaled(c.nav_overlay, 0.55f));
  }
  const Vec2 icon_centre{rect.min.x + 30, rect.center().y};
  icons::paint_icon(p, Rect{{icon_centre.x - 8.5f, icon_centre.y - 8.5f}, {icon_centre.x + 8.5f, icon_centre.y + 8.5f}},
                    row.icon, c.nav_text);
  const std::string_view text = widgets::tr(ctx, row.text);
  p.text({rect.min.x + 50, rect.center().y}, Anchor::LeftCenter, text, widgets::ui_family(ctx), 14, c.nav_text);
  // The outline is separate from the fills because a selected row keeps the same fill whether or
  // not it has the focus.
  if (ctx.has_focus(r.id)) p.rect_stroke(rect.expand(-2), Stroke{1, c.nav_text, StrokeAlign::Inside}, CornerRadii::same(2));
  ctx.accessible(r.id, "button", text, selected, rect);
  return r;
}

// Page changes and closing are only noted in `out`; `show_backstage` applies them once the page
// has been drawn. An early return without a request leaves the view open on its current page.
void nav_activate(UiApp& app, const NavRow& row, FrameRequests& out) {
  switch (row.action) {
    case NavAction::Back: out.close = true; break;
    case NavAction::Page: out.new_page = row.page; break;
    case NavAction::Save: {
      // A cell edit that cannot be committed stops the save here, before anything is requested.
      if (!commit_cell_edit(app, MoveAfterEntry::None)) return;
      const engine::OpenWorkbook* book = app.engine.active_book();
      // A workbook without a path has nowhere to be saved to, so the row leads to page 4, Save As,
      // and the view stays open. No active workbook takes the same way.
      if (!book || !book->path) {
        out.new_page = 4;
        return;
      }
      invoke_when_drawn(app, "file.save", Json::object());
      out.close = true;
      break;
    }
    case NavAction::Close:
      // Closing has the same condition as saving: a refused commit leaves both the workbook and
      // the view open.
      if (!commit_cell_edit(app, MoveAfterEntry::None)) return;
      invoke_command(app, "file.close", Json::object());
      out.close = true;
      break;
  }
}

// Lays the rows out from the top while `y` tracks the next free position. Measured from the
// column's top, Back spans 10 to 48, Home 58 to 96 after its extra space, New and Open follow
// directly, and Info starts at 189, below the separator.
void show_backstage_nav(UiApp& app, Area& nav, std::uint8_t page, const BackstageColors& c, FrameRequests& out) {
  platform::Context& ctx = nav.ctx();
  const Rect col = nav.rect();
  float y = col.min.y + 10;
  constexpr std::size_t last = std::size(NAV_ROWS) - 1;
  std::optional<std::size_t> focused_row;
  for (std::size_t i = 0; i < std::size(NAV_ROWS); ++i) {
    const NavRow& row = NAV_ROWS[i];
    if (row.space_before) y += 10;
    // The separator takes 17 units of height with its line in the middle, at 8.5.
    if (row.separator_before) {
      const float mid = y + 8.5f;
      nav.painter().line({col.min.x + 20, mid}, {col.max.x - 20, mid}, Stroke{1, backstage_frame_scaled(c.nav_text, 0.35f)});
      y += 17;
    }
    // The last row is measured from the bottom and does not advance `y`. In a column 600 high it
    // spans 552 to 590, leaving a margin of 10.
    const Rect rect = i == last ? Rect{{col.min.x, col.max.y - 10 - NAV_ROW_HEIGHT}, {col.max.x, col.max.y - 10}}
                                : Rect{{col.min.x, y}, {col.max.x, y + NAV_ROW_HEIGHT}};
    if (i != last) y += NAV_ROW_HEIGHT;
    const bool selected = row.action == NavAction::Page && row.page == page;
    const Response r = backstage_nav_item(nav, rect, i, row, selected, c);
    // Remembered for the arrow keys, which are handled after the loop, when every row has been
    // drawn.
    if (ctx.has_focus(r.id)) focused_row = i;
    // The key-tip call stands first in the condition because it also draws the badge; behind
    // `r.clicked` it would be skipped in the frame of a click.
    if (backstage_keytip_at(ctx, {rect.max.x - 22, rect.center().y}, row.keytip) || r.clicked)
      nav_activate(app, row, out);
  }
  // The arrows walk the column while one of its rows holds the focus.
  if (focused_row) {
    // Both directions wrap around. With 11 rows, Down from row 10 gives 11 % 11 = 0. Up adds 10
    // instead of subtracting 1, since the index is unsigned: from row 0 it gives 10 % 11 = 10, the
    // Options row.
    if (ctx.input().consume_key(Key::ArrowDown)) ctx.request_focus(nav_row_id((*focused_row + 1) % std::size(NAV_ROWS)));
    else if (ctx.input().consume_key(Key::ArrowUp))
      ctx.request_focus(nav_row_id((*focused_row + std::size(NAV_ROWS) - 1) % std::size(NAV_ROWS)));
  }
}

void show_backstage_page(UiApp& app, Area& page, Backstage& state, const BackstageColors& c, FrameRequests& out) {
  platform::Context& ctx = page.ctx();
  // A page number above 7 is shown as Options, which also keeps the lookup in PAGE_HEADINGS within
  // its bounds.
  const std::uint8_t index = std::min<std::uint8_t>(state.page, 7);
  const Rect heading = page.allocate({page.available_width(), 36});
  page.painter().text({heading.min.x, heading.min.y}, Anchor::LeftTop, widgets::tr(ctx, PAGE_HEADINGS[index]),
                      widgets::ui_family(ctx), 28, c.text);
  page.space(18);
  switch (index) {
    case 0: show_home_page(app, page, state, out); break;
    case 1: show_new_page(app, page, out); break;
    case 2: show_open_page(app, page, state, out); break;
    case 3: show_info_page(app, page, state, out); break;
    case 4: show_save_as_page(app, page, state, out); break;
    case 5: show_print_page(app, page, state, out); break;
    case 6: show_export_page(app, page, out); break;
    default: show_options_page(app, page); break;
  }
}

}  // namespace

// The colours are assigned by position, so each list must follow the field order of
// BackstageColors exactly. `paper` and `paper_grid` are the same in both themes. The navigation
// fill equals the accent in the light theme and the pale accent in the dark one.
BackstageColors backstage_colors(platform::Context& ctx) {
  const bool dark = theme::theme_colors(ctx).is_dark;
  BackstageColors c;
  if (!dark) {
    c = {Color::rgb(0xFF, 0xFF, 0xFF), Color::rgb(0x24, 0x24, 0x24), Color::rgb(0x61, 0x61, 0x61), Color::rgb(0xB0, 0xB0, 0xB0),
         Color::rgb(0x10, 0x7C, 0x41), Color::rgb(0xDF, 0xF1, 0xE6), Color::rgb(0xEB, 0xEB, 0xEB), Color::rgb(0xE3, 0xE3, 0xE3),
         Color::rgb(0xFF, 0xFF, 0xFF), Color::rgb(0xE1, 0xE1, 0xE1), Color::rgb(0x10, 0x7C, 0x41), Color::rgb(0xFF, 0xFF, 0xFF),
         Color::rgba(0, 0, 0, 46)};
  } else {
    c = {Color::rgb(0x33, 0x33, 0x33), Color::rgb(0xEE, 0xEE, 0xEE), Color::rgb(0xB0, 0xB0, 0xB0), Color::rgb(0x70, 0x70, 0x70),
         Color::rgb(0x5C, 0xC5, 0x87), Color::rgb(0x23, 0x45, 0x31), Color::rgb(0x42, 0x42, 0x42), Color::rgb(0x40, 0x40, 0x40),
         Color::rgb(0xFF, 0xFF, 0xFF), Color::rgb(0xE1, 0xE1, 0xE1), Color::rgb(0x23, 0x45, 0x31), Color::rgb(0xEE, 0xEE, 0xEE),
         Color::rgba(255, 255, 255, 30)};
  }
  return c;
}

// Runs the frame in a fixed order: key tips, navigation column, page, Escape, and only then the
// requests gathered in `out`. Changes of page therefore show in the next frame, and the column and
// the page of one frame agree on which page is current.
bool show_backstage(UiApp& app, Area& view) {
  if (!app.backstage) return false;
  platform::Context& ctx = view.ctx();
  // The state is taken out while the view is drawn: a command that opens the File view again
  // during the frame puts a new one in the slot, and that one wins.
  Backstage state = std::move(*app.backstage);
  // Moving from the optional leaves it engaged, so it has to be reset. Otherwise the checks at the
  // end would take the emptied state for a newly opened one and never put `state` back.
  app.backstage.reset();
  const BackstageColors c = backstage_colors(ctx);
  FrameRequests out;
  // This must come before the column and the page, because their controls ask for the typed keys
  // and the pending request while they are drawn.
  run_backstage_keytips(app, ctx, view.rect(), out);
  const Rect all = view.rect();

  const Rect nav_rect{all.min, {std::min(all.max.x, all.min.x + NAV_WIDTH), all.max.y}};
  view.painter().rect_filled(nav_rect, c.nav_fill);
  Area nav = view.child(nav_rect, widgets::Flow::TopDown);
  show_backstage_nav(app, nav, state.page, c, out);

  // The page area scrolls with the wheel; the page frame sits inside its margins.
  const Rect page_rect{{nav_rect.max.x, all.min.y}, all.max};
  view.painter().rect_filled(page_rect, c.page_bg);
  const Id scroll_id = Id::fixed("backstage_page_scroll");
  float& offset = ctx.memory().get_or<float>(scroll_id, 0.0f);
  // The height was measured in an earlier frame, as this frame's page is not laid out yet. Before
  // the first measurement it is 0, which holds the offset at 0.
  const float content_height = ctx.memory().get<float>(scroll_id.with("height")).value_or(0.0f);
  if (ctx.is_pointer_over(page_rect) && !ctx.any_popup_open()) {
    for (std::size_t i = 0; i < ctx.input().size(); ++i) {
      const platform::InputEvent& e = ctx.input()[i];
      // Wheel events that something else has taken are skipped, and those used here are consumed
      // so that they do not scroll anything further.
      if (e.kind != platform::EventKind::Wheel || ctx.input().taken(i)) continue;
      offset -= e.delta.y;
      ctx.input().consume(i);
    }
  }
  // The offset ends where the bottom of the content meets the bottom of the page area: a content
  // height of 900 in an area 600 high allows 0 to 300. Content that fits allows only 0.
  offset = std::clamp(offset, 0.0f, std::max(0.0f, content_height - page_rect.height()));
  const float scroll = offset;
  const float left = page_rect.min.x + 44;
  // The page keeps a margin of 44 on the left and 32 on the right, up to its greatest width. With
  // the view starting at x = 0, a width of 800 gives 800 - 32 - 240 = 528, and a width of 1200
  // gives 928, cut to 760.
  const float width = std::max(0.0f, std::min(PAGE_MAX_WIDTH, page_rect.max.x - 32 - left));
  // The offset moves the whole page up. The bottom edge is pushed far down so that the window's
  // height does not limit the layout, and the clip below confines the drawing to the page area.
  Area page = view.child(Rect{{left, page_rect.min.y + 26 - scroll}, {left + width, page_rect.max.y + 1e6f}},
                         widgets::Flow::TopDown);
  page.set_clip(page_rect);
  show_backstage_page(app, page, state, c, out);
  // Adds the top margin of 26 used above and a bottom margin of 32, so 842 of used height is
  // stored as 900.
  const float height = page.used().height() + 26 + 32;
  if (ctx.memory().get<float>(scroll_id.with("height")).value_or(-1) != height) ctx.memory().set(scroll_id.with("height"), height);

  // Escape closes the view when nothing else holds it: a focused control lets go of the focus first.
  if (!app.dialog && !app.message_box && !ctx.any_popup_open() && ctx.input().key_pressed(Key::Escape)) {
    if (std::optional<Id> f = ctx.focused()) {
      (void)ctx.input().consume_key(Key::Escape);
      ctx.surrender_focus(*f);
    } else if (ctx.input().consume_key(Key::Escape)) {
      out.close = true;
    }
  }
  if (out.new_page != NO_PAGE) {
    // Choosing the page already shown keeps its scroll position; a different page starts at the
    // top.
    if (out.new_page != state.page) ctx.memory().set(scroll_id, 0.0f);
    state.page = out.new_page;
  }
  // This reads whether the frame's output has a text-input rectangle, so it has to follow the
  // drawing of the page's fields. It and the next call also precede the closing return, so both
  // ways out run them.
  remember_backstage_typing(ctx);
  // Drops a key-tip request that no control took, so it cannot act in a later frame.
  end_backstage_keytips();
  if (out.close) {
    ctx.request_repaint();
    // The old state is dropped here, but a command may have opened the File view anew during the
    // frame; the result is then true.
    return app.backstage.has_value();
  }
  // A state put in the slot during the frame is kept, and the old one is discarded together with
  // its page change.
  if (!app.backstage) app.backstage = std::move(state);
  return true;
}

void install_backstage(UiApp& app) {
  // All page names share one body. Which page appears is decided by the state's page number, not
  // by the name of the view row.
  for (std::string_view name : BACKSTAGE_PAGES)
    install_view_body(app, ViewKind::FileViewPage, name, [](UiApp& a, widgets::Area& view) { return show_backstage(a, view); });
}

// ---- Home ----

void show_home_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out) {
  backstage_section_heading(page, "New");
  show_new_tiles(app, page, out);
  page.space(22);
  backstage_section_heading(page, "Recent");
  show_recent_workbooks(app, page, state, out, 8);
  // The list above shows at most eight workbooks, so the link appears only from the ninth on.
  if (app.ui_state.recent.size() < 9) return;
  page.space(6);
  platform::Context& ctx = page.ctx();
  const std::string_view text = widgets::tr(ctx, "More workbooks");
  const Vec2 size = widgets::text_size(ctx, text, widgets::ui_family(ctx), 13);
  const Rect rect = page.allocate({size.x + 4, size.y + 6});
  const Response r = ctx.interact(rect, page.next_id(), platform::SenseClick | platform::SenseFocus);
  const BackstageColors c = backstage_colors(ctx);
  page.painter().text({rect.min.x + 2, rect.center().y}, Anchor::LeftCenter, text, widgets::ui_family(ctx), 13, c.accent);
  if (r.hovered || ctx.has_focus(r.id))
    page.painter().line({rect.min.x + 2, rect.max.y - 2}, {rect.max.x - 2, rect.max.y - 2}, Stroke{1, c.accent});
  ctx.accessible(r.id, "link", text, false, rect);
  // Page 2 is Open, which lists the recent workbooks too. The key tip is asked first so that its
  // badge is drawn even in the frame of a click.
  if (backstage_keytip(page, rect, "home.more") || r.clicked) out.new_page = 2;
}

// ---- Shared page widgets ----

void backstage_section_heading(Area& area, std::string_view english) {
  platform::Context& ctx = area.ctx();
  area.space(6);
  std::string_view text = widgets::tr(ctx, english);
  // Text up to and including the first '|' is not shown: "a|New" would be drawn as "New".
  if (const std::size_t bar = text.find('|'); bar != std::string_view::npos) text = text.substr(bar + 1);
  const Vec2 size = widgets::text_size(ctx, text, widgets::ui_family(ctx, true), 15);
  const Rect r = area.allocate({area.available_width(), std::max(size.y, 18.0f)});
  area.painter().text(r.min, Anchor::LeftTop, text, widgets::ui_family(ctx, true), 15, backstage_colors(ctx).text);
  area.space(8);
}

void backstage_note(Area& area, std::string_view text) {
  platform::Context& ctx = area.ctx();
  const float width = std::min(area.available_width(), PAGE_MAX_WIDTH);
  // The text is laid out before space is allocated, because its height depends on how it breaks
  // within this width.
  auto galley = ctx.text().layout_text(text, widgets::ui_family(ctx), 12.5f, backstage_colors(ctx).secondary, width);
  const Rect r = area.allocate({width, galley->size.y});
  area.painter().galley(r.min, Anchor::LeftTop, std::move(galley));
}

Response backstage_tile_button(Area& area, IconKind icon, std::string_view label, bool enabled) {
  platform::Context& ctx = area.ctx();
  const BackstageColors c = backstage_colors(ctx);
  const Rect rect = area.allocate({96, 88});
  Response r = ctx.interact(rect, area.next_id(), enabled ? platform::SenseClick | platform::SenseFocus : platform::SenseHover);
  // Together with sensing hover only, this lets callers test `clicked` without checking `enabled`
  // again.
  if (!enabled) r.clicked = false;
  const bool hot = enabled && (r.hovered || ctx.has_focus(r.id));
  platform::Painter p = area.painter();
  const Color ink = enabled ? c.text : c.faint;
  p.rect(rect, CornerRadii::same(6), hot ? c.hover : c.page_bg, Stroke{1, hot ? c.accent : c.tile_border, StrokeAlign::Inside});
  const float cx = rect.center().x;
  icons::paint_icon(p, Rect{{cx - 15, rect.min.y + 17}, {cx + 15, rect.min.y + 47}}, icon, ink);
  // The label gets 88 of the tile's 96 units, 4 free on each side, and starts 9 below the icon,
  // which ends at 47.
  auto galley = ctx.text().layout_text(label, widgets::ui_family(ctx), 12, ink, 96 - 8);
  p.galley({cx, rect.min.y + 56}, Anchor::CenterTop, std::move(galley));
  ctx.accessible(r.id, "button", label, false, rect);
  return r;
}

Response export_option_row(Area& area, IconKind icon, std::string_view title, std::string_view description) {
  platform::Context& ctx = area.ctx();
  const BackstageColors c = backstage_colors(ctx);
  const Rect rect = area.allocate({std::min(area.available_width(), PAGE_MAX_WIDTH), 56});
  const Response r = ctx.interact(rect, area.next_id(), platform::SenseClick | platform::SenseFocus);
  platform::Painter p = area.painter();
  if (r.hovered || ctx.has_focus(r.id)) p.rect_filled(rect, c.hover, CornerRadii::same(4));
  const float mid = rect.center().y;
  icons::paint_icon(p, Rect{{rect.min.x + 12, mid - 12}, {rect.min.x + 36, mid + 12}}, icon, c.text);
  p.text({rect.min.x + 52, mid - 9}, Anchor::LeftCenter, title, widgets::ui_family(ctx, true), 13.5f, c.text);
  p.text({rect.min.x + 52, mid + 10}, Anchor::LeftCenter, description, widgets::ui_family(ctx), 12, c.secondary);
  ctx.accessible(r.id, "button", title, false, rect);
  return r;
}

Response backstage_drop_down_face(Area& area, std::string_view id, std::string_view face, float width) {
  // The face shrinks to the room available, but that limit never falls below 32. A width of 260
  // becomes 200 where 200 is free, and 32 where only 10 is.
  Response r = widgets::drop_down_face(area, Id::fixed("backstage").with(id), face, std::min(width, std::max(32.0f, area.available_width())));
  // Its key tip (over the arrow) opens the list as a click does; the id names the key tip's target.
  if (backstage_keytip_at(area.ctx(), {r.rect.max.x - 14, r.rect.center().y}, id)) r.clicked = true;
  return r;
}

std::optional<Area> begin_backstage_drop_down(Area& area, const Response& face) {
  platform::Context& ctx = area.ctx();
  // Enter or the Down arrow on the focused face opens the list as a click does.
  const bool keyboard = ctx.has_focus(face.id) && ctx.input().consume_key(Key::ArrowDown);
  // The popup's id derives from the face's, so each drop-down has a menu of its own. Without a
  // menu the caller skips both the rows and `end_backstage_drop_down`.
  return widgets::begin_menu(ctx, face.id.with("popup"), face, keyboard);
}

void end_backstage_drop_down(Area& area, Area& menu) { widgets::end_menu(area.ctx(), menu); }

bool backstage_choice(Area& menu, std::string_view label, bool current) { return option_choice(menu, label, current); }

}  // namespace quorvel::ui::backstage
