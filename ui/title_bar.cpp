/*
 * Draws the window's title bar and turns clicks on it into commands or dialogs. `draw_title_bar`
 * paints the panel, places the caption buttons and hands the strip they leave to
 * `show_title_bar_row`. The row goes left to right, paints the title without taking room, then
 * gives what is left to `title_bar_command_buttons`, which fills it from the right edge. Commands
 * go through `invoke_command` or `invoke_when_drawn`, and menu contents come from views looked up
 * by name. Between frames only the title's text is kept, in the context's memory.
 */
#include "ui/title_bar.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/area.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui {

namespace {

using icons::IconKind;
using platform::Color;
using platform::Context;
using platform::Rect;
using platform::Vec2;

constexpr float BUTTON_WIDTH = 26, LIST_ARROW_WIDTH = 14, COMMAND_BUTTON_WIDTH = 28;
// Also caps how far one choice from the list can go back: the last row undoes twenty steps.
constexpr std::size_t UNDO_LIST_LIMIT = 20;

// A key-tip badge under a control that runs one target.
void badge_for(UiApp& app, widgets::Area& area, const platform::Response& r, std::string_view target) {
  // While the File view is open the keys typed walk its own table.
  if (!app.keytips.sequence || app.backstage) return;
  // The guard above makes the dereference of `sequence` valid. A target without keys gets no
  // badge; otherwise it hangs from the middle of the control's bottom edge.
  if (std::optional<std::string_view> keys = keytips::keytip_for_target(*app.keytips.sequence, target))
    widgets::show_ribbon_keytips(area.ctx(), area.clip(), app.keytips.sequence, *keys, {r.rect.center().x, r.rect.max.y});
}

void autosave_switch(UiApp& app, widgets::Area& row, const TitleBarColors& c) {
  Context& ctx = row.ctx();
  const Rect r = row.allocate({30, 16});
  const platform::Response resp = ctx.interact(r, row.next_id(), platform::SenseClick);
  // Flipped before anything is painted, so the colours, the knob and the accessible state below
  // all show the new value in the frame of the click.
  if (resp.clicked) app.autosave = !app.autosave;
  const bool on = app.autosave;
  widgets::Painter p = row.painter();
  p.rect(r, platform::CornerRadii::same(8), on ? c.accent : Color::transparent(),
         platform::Stroke{1, on ? c.accent : c.icon, platform::StrokeAlign::Inside});
  // The knob's centre lies 8 in from either end, the same as the corner radius, so it sits
  // concentric with the rounded end: in the 30-wide switch at x 22 when on and x 8 when off. Its
  // radius of 5 leaves a 3-wide rim.
  const float cx = on ? r.max.x - 8 : r.min.x + 8;
  p.circle({cx, r.center().y}, 5, on ? Color::rgb(255, 255, 255) : c.icon);
  ctx.tooltip(resp, "AutoSave: save after every change (workbooks saved to a file)");
  ctx.accessible(resp.id, "switch", "AutoSave", on, r);
}

std::string title_text(const engine::Engine& engine) {
  const engine::OpenWorkbook* book = engine.active_book();
  if (!book) return {};
  std::string t = engine::book_display_name(*book);
  // The bytes are UTF-8 for a bullet, so a changed book named Budget reads "Budget •".
  if (book->dirty()) t += " \xE2\x80\xA2";
  return t;
}

// The undo list: the newest steps first, at most twenty; choosing the n-th undoes n steps.
void undo_list_menu(UiApp& app, Context& ctx, const platform::Response& button) {
  widgets::menu_popup(ctx, button.id.with("popup"), button, false, [&](widgets::Area& menu) {
    const engine::OpenWorkbook* book = app.engine.active_book();
    if (!book || book->undo.empty()) {
      (void)widgets::menu_button(menu, "Can't Undo");
      return;
    }
    // With 25 steps on the stack, n is 20 and the rows show entries 24 down to 5.
    const std::size_t n = std::min(book->undo.size(), UNDO_LIST_LIMIT);
    // One buffer for the frame's row texts: an open list allocates nothing once drawn.
    static thread_local std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& label = book->undo[book->undo.size() - 1 - i].label;
      text.assign("Undo ");
      text += label;
      if (widgets::menu_button(menu, text).clicked) {
        Json p = Json::object();
        // Rows count from zero and steps from one: the third row has i = 2, names the third newest
        // entry and undoes 3 steps.
        p["steps"] = i + 1;
        invoke_command(app, "edit.undo", std::move(p));
        // Leaves at once, because the command works on the very stack that `n` and `label` were
        // read from.
        return;
      }
    }
  });
}

// The inputs of the title's text beside the text made from them. `present` is false when no
// workbook is active, so no id has to stand for that case. Anything more that the title comes to
// depend on must be stored and compared here too, or the bar keeps showing the old text.
struct TitleCache {
  bool present = false;
  std::uint64_t book = 0;
  bool dirty = false;
  std::string name;
  std::optional<std::filesystem::path> path;
  std::string text;
};

// Draws the menu body installed under `menu` into the open pop-up; nothing while none is installed.
void title_menu_body(UiApp& app, std::string_view menu, widgets::Area& area) {
  if (const ViewRow* body = find_view(app, ViewKind::Menu, menu); body && body->body) (void)body->body(app, area);
}

}  // namespace

TitleBarColors title_bar_colors(Context& ctx) {
  const theme::ThemeColors c = theme::theme_colors(ctx);
  return {c.text, c.text_muted, c.text_faint, c.accent};
}

Vec2 draw_title_bar(UiApp& app, Context& ctx, Rect rest) {
  if (!app.custom_title_bar) return {};
  const Rect bar{rest.min, {rest.max.x, rest.min.y + widgets::TITLE_BAR_HEIGHT}};
  widgets::chrome_panel(ctx, bar);
  const TitleBarColors colors = title_bar_colors(ctx);
  // The caption buttons first: their presses are theirs, and the strip left of them is the drag area.
  const Rect strip = widgets::caption_buttons(ctx, platform::Id::fixed("title_bar"), bar);
  // The row gets the whole `bar` rather than `strip` as its last argument, so the title is centred
  // on the full width: in a bar from 0 to 1000 it is centred at 500, however much room the caption
  // buttons take.
  widgets::title_bar_drag_area(ctx, platform::Id::fixed("title_bar"), strip,
                               [&](widgets::Area& row) { show_title_bar_row(app, row, colors, 26, bar); });
  return bar.size();
}

void show_title_bar_row(UiApp& app, widgets::Area& row, const TitleBarColors& c, float h, Rect strip) {
  Context& ctx = row.ctx();
  row.space(8);
  {
    const platform::FamilyId ui = widgets::ui_family(ctx);
    const Vec2 size = widgets::text_size(ctx, "AutoSave", ui, 12.5f);
    const Rect r = row.allocate(size);
    row.painter().text(r.min, platform::Anchor::LeftTop, "AutoSave", ui, 12.5f, c.icon);
    row.space(4);
  }
  autosave_switch(app, row, c);
  row.space(6);

  const platform::Response home = widgets::icon_button(row, IconKind::Home, c.icon, "Home", BUTTON_WIDTH, h);
  badge_for(app, row, home, "start");
  if (home.clicked) open_dialog(app, "start", Json::object());

  if (widgets::icon_button(row, IconKind::Save, c.icon, "Save (\xE2\x8C\x98S)", BUTTON_WIDTH, h).clicked) {
    // An open cell edit is committed first, and if that returns false the save is not requested.
    if (commit_cell_edit(app, MoveAfterEntry::None)) invoke_when_drawn(app, "file.save", Json::object());
  }

  // Null when no workbook is active; both flags are then false and the two buttons take the
  // disabled colour.
  const engine::OpenWorkbook* book = app.engine.active_book();
  const bool can_undo = book && !book->undo.empty();
  const bool can_redo = book && !book->redo.empty();
  // The button call must stay left of the `&&`: it is what draws the button. With `can_undo`
  // first, the button would vanish whenever there is nothing to undo; as it is, it is drawn and
  // its click ignored.
  if (widgets::icon_button(row, IconKind::Undo, can_undo ? c.icon : c.disabled, "Undo (\xE2\x8C\x98Z)", BUTTON_WIDTH, h).clicked &&
      can_undo)
    invoke_command(app, "edit.undo", Json::object());
  const platform::Response list = widgets::icon_button(row, IconKind::ChevronDown, c.icon, "Undo list", LIST_ARROW_WIDTH, h);
  undo_list_menu(app, ctx, list);
  if (widgets::icon_button(row, IconKind::Redo, can_redo ? c.icon : c.disabled, "Redo (\xE2\x8C\x98Y)", BUTTON_WIDTH, h).clicked &&
      can_redo)
    invoke_command(app, "edit.redo", Json::object());

  const platform::Response more = widgets::icon_button(row, IconKind::More, c.icon, "More commands", BUTTON_WIDTH, h);
  widgets::menu_popup(ctx, more.id.with("popup"), more, false,
                      [&](widgets::Area& menu) { title_menu_body(app, QUICK_COMMANDS_MENU, menu); });

  // The title, painted on the strip's centre; it takes no room in the row.
  {
    // Rebuilt only when the book, its name, path or dirty flag changed: an idle frame allocates nothing.
    TitleCache& cache = ctx.memory().get_or<TitleCache>(platform::Id::fixed("quorvel.title_bar.title"), TitleCache{});
    const engine::OpenWorkbook* active = app.engine.active_book();
    // Without an active book the cache matches only if it is already blank, so closing the last
    // book causes one reset and later frames none.
    const bool same = active ? cache.present && cache.book == active->id && cache.dirty == active->dirty() &&
                                   cache.name == active->name && cache.path == active->path
                             : !cache.present;
    if (!same) {
      cache = TitleCache{};
      if (active) cache = TitleCache{true, active->id, active->dirty(), active->name, active->path, title_text(app.engine)};
    }
    const std::string& title = cache.text;
    if (!title.empty())
      row.painter().with_clip(strip).text(strip.center(), platform::Anchor::Center, title, widgets::ui_family(ctx, true), 13, c.text);
  }

  // The rest of the row, right to left.
  const Rect used = row.used();
  // Starts where the left-hand items end. If they reach 260 in a row ending at 900, the command
  // buttons get 640; if nothing is left they are skipped altogether.
  const Rect rest{{used.max.x, row.rect().min.y}, row.rect().max};
  if (rest.width() <= 0) return;
  widgets::Area right = row.child(rest, widgets::Flow::RightToLeft, 2);
  right.centre_cross = true;
  right.record_no_drag = true;
  title_bar_command_buttons(app, right, c.icon, h);
}

void title_bar_command_buttons(UiApp& app, widgets::Area& area, Color icon, float h) {
  Context& ctx = area.ctx();
  // The area runs right to left, so this gap lies at the right edge and the first button drawn,
  // search, is the rightmost.
  area.space(8);
  const platform::Response search =
      widgets::icon_button(area, IconKind::Search, icon, "Search commands (\xE2\x8C\x98\xE2\x87\xA7Space)", COMMAND_BUTTON_WIDTH, h);
  badge_for(app, area, search, "commandSearch");
  if (search.clicked) open_dialog(app, "commandSearch", Json::object());

  const platform::Response share =
      widgets::small_ribbon_button(area, IconKind::Share, "Share", "Share: export or save a copy", true);
  widgets::menu_popup(ctx, share.id.with("popup"), share, false,
                      [&](widgets::Area& menu) { title_menu_body(app, SHARE_MENU, menu); });

  const platform::Response comments = widgets::icon_button(area, IconKind::Comment, icon, "Comments", COMMAND_BUTTON_WIDTH, h);
  badge_for(app, area, comments, "comments");
  if (comments.clicked) open_dialog(app, "comments", Json::object());

  const platform::Response dark = widgets::icon_button(area, IconKind::DarkMode, icon, "Dark Mode", COMMAND_BUTTON_WIDTH, 26);
  ctx.accessible(dark.id, "toggle", "Dark Mode", app.effective_dark, dark.rect);
  const platform::Id theme_menu = dark.id.with("theme_menu");
  if (dark.clicked) {
    // A plain click switches the mode and dismisses the theme menu if a right click had left it
    // open.
    ctx.close_popup(theme_menu);
    invoke_command(app, "view.darkMode", Json::object());
  }
  // Its menu by a right click, or from the keyboard by the context-menu chord while it has the focus.
  platform::Modifiers shift;
  shift.shift = true;
  // The focus is tested before `consume_key`, so Shift+F10 is not taken from other controls while
  // this button lacks the focus.
  if (dark.secondary_clicked || (dark.has_focus && ctx.input().consume_key(platform::Key::F10, shift))) ctx.open_popup(theme_menu);
  if (ctx.is_popup_open(theme_menu)) {
    platform::Response none = dark;
    // The other menus here open from the click in the response they are handed. This button's
    // click already runs the dark mode command, so the menu gets a copy with the click cleared and
    // opens only through `open_popup` above.
    none.clicked = false;
    widgets::menu_popup(ctx, theme_menu, none, false,
                        [&](widgets::Area& menu) { title_menu_body(app, DISPLAY_THEME_MENU, menu); });
  }
}

}  // namespace quorvel::ui
