/*
 * Draws the sheet-tab row each frame and turns its clicks, drags and renames into commands.
 * draw_sheet_tabs sets up the panel and show_sheet_navigator fills the row, taking tabs and combo
 * items from a cache that is rebuilt when the active workbook's model pointer changes. The scroll,
 * the cache and the rename's Enter flag live in the context's memory; the tab being renamed, its
 * text and the menu request live in UiApp. The strip is measured and its scroll settled before it
 * is drawn. The cache is fetched again after the navigator's buttons, as their commands may
 * replace the model.
 */
#include "ui/sheet_tabs.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "model/color.hpp"
#include "model/workbook.hpp"
#include "ui/sheet_navigator.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/filter_combo.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui {

using platform::Anchor;
using platform::Context;
using platform::CornerRadii;
using platform::Id;
using platform::Painter;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;
using widgets::Area;
using widgets::IconKind;

namespace {

// Whether a reference pointed at now would go into the open entry at its cursor: a formula entry
// whose cursor follows the last pointed reference, or an operator, "(", "," or similar (white space
// skipped back over).
bool is_formula_text(std::string_view t) {
  if (t.empty()) return false;
  if (t[0] == '=') return true;
  if (t[0] == '+') return t.size() > 1;
  // A minus followed by a digit starts a negative number, so "-5" is plain text while "-A1" is a
  // formula; a lone sign is neither yet.
  if (t[0] == '-') return t.size() > 1 && !(t[1] >= '0' && t[1] <= '9');
  return false;
}
bool editor_takes_reference(const CellEditor& ed) {
  // With the cursor at the end, "=A1+" gives true because of the "+", while "=A1" gives true only
  // if the last pointed reference ends there.
  if (!is_formula_text(ed.text)) return false;
  // The cursor counts characters; find its byte offset.
  std::size_t byte = 0;
  for (std::size_t chars = 0; byte < ed.text.size() && chars < ed.cursor; ++chars) core::decode_utf8(ed.text, byte);
  // The stored end of the last insert is compared as a byte offset, which is why the cursor was
  // converted first.
  if (ed.last_insert && ed.last_insert->second == byte) return true;
  if (byte == 0) return false;
  // Walk back over white space to the character before it.
  std::size_t end = byte;
  while (end > 0) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the start moves back to the
    // character's first byte; decoding from end - 1 could begin in the middle of one.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(ed.text[start]) & 0xC0) == 0x80) --start;
    std::size_t at = start;
    const char32_t c = core::decode_utf8(ed.text, at);
    if ((c >= 9 && c <= 13) || c == ' ' || core::is_unicode_white_space(c)) {
      end = start;
      continue;
    }
    return std::u32string_view(U"&(*+,-/:;<=>^{").find(c) != std::u32string_view::npos;
  }
  return false;
}

// FNV-1a: xor one byte in, then multiply, with unsigned wrap-around. The running hash is passed in
// and returned, so calls can be chained.
std::uint64_t fnv(std::uint64_t h, std::string_view bytes) {
  for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}
// Takes the eight bytes lowest first by shifting, so the result does not depend on the machine's
// byte order.
std::uint64_t fnv(std::uint64_t h, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

// The tabs' fingerprint: the workbook, its active sheet and every tab as drawn.
std::uint64_t tabs_fingerprint(std::uint64_t book, std::size_t active, const std::vector<TabItem>& tabs) {
  std::uint64_t h = fnv(fnv(14695981039346656037ull, book), active);
  for (const TabItem& t : tabs) {
    h = fnv(fnv(h, t.name), t.index);
    // The flag sits in bit 32, above the 0xRRGGBB value, so a black tab (colour 0) hashes
    // differently from a tab without a colour.
    h = fnv(h, (std::uint64_t(t.has_colour) << 32) | t.colour);
    h = fnv(h, std::uint64_t(t.active));
  }
  return h;
}

// Splits 0xRRGGBB into its three bytes: 0x1E90FF gives 0x1E, 0x90 and 0xFF.
platform::Color opaque(std::uint32_t rgb) { return platform::Color::rgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The in-place rename of one tab.
void rename_field(UiApp& app, Context& ctx, Id id, Rect rect, const TabItem& tab, const theme::ThemeColors& c) {
  platform::TextFieldOptions options;
  options.family = widgets::ui_family(ctx);
  options.px = 13;
  options.text = c.text;
  options.background = c.input_bg;
  options.border = c.input_border;
  options.focus_border = c.accent;
  const platform::TextFieldResponse r = platform::text_field(ctx, id, rect, app.sheet_tab_rename_text, options);
  // Tested before the lost-focus branch, which would send the typed name. Resetting the rename
  // stops the field from being drawn in the next frame.
  if (r.has_focus && ctx.input().consume_key(platform::Key::Escape)) {
    ctx.surrender_focus(id);
    app.sheet_tab_rename.reset();
    return;
  }
  // Enter lets go of the field and the rename runs in the next frame, so that a refusal's message box
  // does not take that Enter as its own OK.
  if (r.submitted) {
    ctx.surrender_focus(id);
    ctx.memory().set<bool>(id.with("entered"), true);
    return;
  }
  const bool entered = ctx.memory().get<bool>(id.with("entered")).value_or(false);
  // Losing the focus commits the name just as Enter does; Escape is the way out that keeps the old
  // one.
  if (entered || r.lost_focus) {
    ctx.memory().set<bool>(id.with("entered"), false);
    ctx.surrender_focus(id);
    // The text is taken and the rename state cleared before the command runs, so the field is
    // closed whatever the command answers.
    const std::string text = std::move(app.sheet_tab_rename_text);
    app.sheet_tab_rename.reset();
    app.sheet_tab_rename_text.clear();
    if (text != tab.name) {
      engine::Json params = engine::Json::object();
      params["sheet"] = tab.index;
      params["name"] = text;
      invoke_command(app, "sheet.rename", std::move(params));
    }
    return;
  }
  if (!r.has_focus) {
    // The field comes with the whole name selected: what is typed replaces it.
    platform::set_text_field_caret(ctx, id, platform::count_code_points(app.sheet_tab_rename_text), 0);
    ctx.request_focus(id);
  }
}

// What the row shows of a workbook version, built again only when the model changes (an idle frame
// allocates nothing); it holds the model it was built from.
struct TabRowCache {
  // Owning the model keeps its address from being reused, so a later model cannot be mistaken for
  // this one when the pointers are compared.
  std::shared_ptr<const model::Workbook> model;
  std::vector<TabItem> tabs;
  std::vector<widgets::ComboItem> items;
  // The active sheet's position as decimal text, in the same form as the items' values.
  std::string current;
  // Filled anew in each drawn frame; kept here so that its storage is reused.
  std::vector<float> widths;
};
TabRowCache& tab_row_cache(Context& ctx, const engine::OpenWorkbook* book) {
  TabRowCache& cache = ctx.memory().get_or<TabRowCache>(Id::fixed("quorvel.sheet_tab_row"), {});
  const std::shared_ptr<const model::Workbook> model = book ? book->model : nullptr;
  // Compares pointers, not contents: a change to the workbook shows in the row only once the
  // workbook holds a new model object.
  if (cache.model != model || (!model && !cache.tabs.empty())) {
    cache.model = model;
    cache.tabs = model ? sheet_tab_items(*model) : std::vector<TabItem>{};
    cache.items = model ? sheet_navigator_items(*model) : std::vector<widgets::ComboItem>{};
    cache.current = model ? std::to_string(model->active_sheet) : std::string();
  }
  return cache;
}

void show_sheet_tab_items(UiApp& app, Context& ctx, Rect strip, Id strip_id, const std::vector<TabItem>& tabs,
                          std::vector<float>& widths, const theme::ThemeColors& c, bool reveal) {
  // Widths first: the active tab is revealed and the scroll clamped before anything is drawn.
  widths.clear();
  // `widths` runs parallel to `tabs`. Each name is measured in the family it is drawn with, which
  // differs for the active tab; a text 20 wide gives a tab of 72, one 60 wide gives 92.
  float total = 0;
  for (const TabItem& t : tabs) {
    widths.push_back(sheet_tab_width(widgets::text_size(ctx, t.name, widgets::ui_family(ctx, t.active), 13).x));
    total += widths.back();
  }
  // A reference into the context's memory: what is written to it here is the scroll the next frame
  // starts from.
  float& scroll = ctx.memory().get_or<float>(strip_id.with("scroll"), 0.0f);
  if (ctx.is_pointer_over(strip)) {
    const Vec2 d = ctx.input().dominant_scroll_delta();
    // A horizontal delta wins; without one the vertical delta moves the strip, so a plain wheel
    // works too.
    scroll -= d.x != 0 ? d.x : d.y;
  }
  // The first tab start at or after a scroll: where the strip stops so that its first tab shows
  // whole rather than cut at the left edge.
  const auto tab_start_from = [&](float at) {
    float start = 0;
    for (const float w : widths) {
      // Half a unit of slack lets a scroll that already sits on a tab start stay there despite
      // rounding. With widths 72, 92 and 80, 72.3 gives 72 and 100 gives 164.
      if (start >= at - 0.5f) return start;
      start += w;
    }
    return start;
  };
  if (reveal) {
    float left = strip.min.x - scroll;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].active) {
        const float right = left + widths[i];
        // A tab cut at the left is brought flush with the left edge. One cut at the right moves
        // the strip to the first tab start that shows it whole, but never past its own left edge,
        // which matters when it is wider than the strip. With widths 72, 92 and 80 in a strip of
        // 200, the third tab ends at 244, 44 too far, so the scroll becomes 72.
        if (left < strip.min.x) scroll -= strip.min.x - left;
        else if (right > strip.max.x)
          scroll = std::min(tab_start_from(scroll + right - strip.max.x), scroll + left - strip.min.x);
        break;
      }
      left += widths[i];
    }
  }
  // The upper limit is a tab start as well, so the last stop can leave a gap on the right: 244 of
  // tabs in a strip of 200 can scroll to 72, not just 44. When all tabs fit, the scroll is 0.
  scroll = std::clamp(scroll, 0.0f, total > strip.width() ? tab_start_from(total - strip.width()) : 0.0f);
  const float offset = scroll;

  Painter p = ctx.painter().with_clip(strip);
  const float top = strip.center().y - TAB_HEIGHT / 2;
  float x = strip.min.x - offset;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const TabItem& tab = tabs[i];
    const float w = widths[i];
    const Rect r{{x, top}, {x + w, top + TAB_HEIGHT}};
    x += w;
    const Rect visible = r.intersect(strip);
    // A tab wholly outside the strip is neither drawn nor given input; one cut by the edge reacts
    // on its visible part only.
    if (visible.width() <= 0) continue;
    const Id id = strip_id.with(std::uint64_t(tab.index));
    const platform::Response resp = ctx.interact(visible, id, platform::SenseClick | platform::SenseDrag);
    const float t = r.min.y + 1, b = r.max.y - 1;
    const platform::FamilyId family = widgets::ui_family(ctx, tab.active);
    auto colour_bar = [&] {
      p.rect_filled(Rect{{r.min.x + 6, r.max.y - 5}, {r.max.x - 6, r.max.y - 2}}, opaque(tab.colour), CornerRadii::same(1));
    };
    if (tab.active) {
      p.rect(Rect{{r.min.x, r.min.y - 1}, {r.max.x, b}}, CornerRadii::same(4), c.tab_active_bg,
             Stroke{1, c.border, StrokeAlign::Inside});
      if (tab.has_colour) {
        colour_bar();
      } else {
        // The accent bar is as wide as the name, up to 48, and stands in for the colour bar on an
        // active tab without a colour.
        const float bar = std::min(widgets::text_size(ctx, tab.name, family, 13).x, 48.0f);
        const float cx = r.center().x;
        p.rect_filled(Rect{{cx - bar / 2, r.max.y - 5.25f}, {cx + bar / 2, r.max.y - 2.75f}}, c.accent,
                      CornerRadii::same(1));
      }
    } else {
      if (resp.hovered) p.rect_filled(Rect{{r.min.x, t}, {r.max.x, b}}, c.hover_bg, CornerRadii::same(4));
      if (tab.has_colour) colour_bar();
    }
    // An empty optional equals no index, so without a rename every tab shows its label.
    if (app.sheet_tab_rename == tab.index) {
      rename_field(app, ctx, id.with("rename"), Rect{{r.min.x + 6, t + 5}, {r.max.x - 6, b - 5}}, tab, c);
    } else {
      p.text(r.center(), Anchor::Center, tab.name, family, 13, tab.active ? c.accent : c.text);
    }
    ctx.accessible(id, "tab", tab.name, tab.active, visible);
    if (resp.clicked) activate_sheet_tab(app, tab.index);
    // A right click opens the tab's menu without making the sheet active.
    if (resp.secondary_clicked) open_sheet_tab_menu(app, ctx, tab, ctx.input().pointer_pos().value_or(r.center()));
    if (resp.double_clicked) {
      // The label is already drawn at this point, so the field appears in the next frame.
      app.sheet_tab_rename = tab.index;
      app.sheet_tab_rename_text = tab.name;
    }
    // The move is decided at release, from the pointer's distance to the tab's centre: 130 to the
    // right on a tab 80 wide is 1.625, so two places. A release near its own centre sends nothing.
    if (resp.drag_stopped) {
      if (const std::optional<Vec2> at = ctx.input().pointer_pos()) {
        const std::int64_t shift = tab_drag_shift(at->x, r.center().x, w);
        if (shift != 0) {
          engine::Json params = engine::Json::object();
          params["sheet"] = tab.index;
          params["to"] = tab_move_target(tab.index, shift);
          invoke_command(app, "sheet.move", std::move(params));
        }
      }
    }
  }
}

// Shared by open_sheet_tab_menu, which opens the pop-up, and show_sheet_tab_menu, which draws it.
const Id SHEET_TAB_MENU_POPUP = Id::fixed("sheet_tab_menu");

// The open tab menu, below the pointer where it was opened; the request goes with the pop-up.
void show_sheet_tab_menu(UiApp& app, Context& ctx) {
  if (!app.sheet_tab_menu) return;
  const ViewRow* row = find_view(app, ViewKind::Menu, SHEET_TAB_MENU);
  // Also catches a pop-up that was closed elsewhere, so that its old request does not linger.
  if (!row || !row->body || !ctx.is_popup_open(SHEET_TAB_MENU_POPUP)) {
    app.sheet_tab_menu.reset();
    return;
  }
  platform::Response anchor;
  // A rectangle without size at the pointer serves as the widget the menu hangs from.
  anchor.rect = Rect{app.sheet_tab_menu->at, app.sheet_tab_menu->at};
  widgets::menu_popup(ctx, SHEET_TAB_MENU_POPUP, anchor, false, [&](Area& menu) {
    if (!row->body(app, menu)) widgets::request_menu_close(ctx);
  });
}

}  // namespace

void open_sheet_tab_menu(UiApp& app, Context& ctx, const TabItem& tab, Vec2 at) {
  const ViewRow* row = find_view(app, ViewKind::Menu, SHEET_TAB_MENU);
  if (!row || !row->body) {
    show_unavailable(app, row ? row->title : std::string("The sheet tab menu"));
    return;
  }
  // show_sheet_tab_menu needs both the request and the open pop-up; with one missing it draws
  // nothing.
  app.sheet_tab_menu = SheetTabMenuRequest{tab.index, tab.name, at};
  ctx.open_popup(SHEET_TAB_MENU_POPUP);
}

std::vector<TabItem> sheet_tab_items(const model::Workbook& workbook) {
  std::vector<TabItem> tabs;
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const model::Sheet& sheet = *workbook.sheets[i];
    if (sheet.visibility != model::SheetVisibility::Visible) continue;
    TabItem t;
    t.name = sheet.name;
    t.index = i;
    // Both are positions among all sheets. If the active sheet is hidden, no tab is marked active.
    t.active = i == workbook.active_sheet;
    if (sheet.tab_color) {
      // The theme is dereferenced, so it must be set when a sheet has a tab colour. A colour that
      // does not resolve leaves the tab without one.
      if (const std::optional<model::RgbTriple> rgb = model::resolve_color(*sheet.tab_color, *workbook.theme)) {
        t.has_colour = true;
        t.colour = model::rgb_value(*rgb);
      }
    }
    tabs.push_back(std::move(t));
  }
  return tabs;
}

std::int64_t tab_drag_shift(float pointer_x, float centre, float width) {
  // Written as a negation so that a NaN width returns 0 as well.
  if (!(width > 0)) return 0;
  const double v = std::round((double(pointer_x) - double(centre)) / double(width));
  if (!std::isfinite(v)) return 0;
  // Converting a double outside the 64-bit range is undefined, so the value is limited first; the
  // limit also keeps the negation in tab_move_target from overflowing.
  return std::int64_t(std::clamp(v, -1e15, 1e15));
}

std::size_t tab_move_target(std::size_t index, std::int64_t shift) {
  // From index 2, a shift of -1 gives 1 and a shift of -3 gives 0. The comparison comes before the
  // subtraction because the unsigned result would wrap below zero.
  if (shift < 0) return std::uint64_t(-shift) >= index ? 0 : index - std::size_t(-shift);
  return index + std::size_t(shift);
}

void activate_sheet_tab(UiApp& app, std::size_t index) {
  engine::Json params = engine::Json::object();
  params["sheet"] = index;
  // With "=A1+" being typed, the entry stays open so that the reference can be pointed at on the
  // other sheet.
  if (app.cell_editor && editor_takes_reference(*app.cell_editor)) {
    (void)run_engine_command(app, "sheet.activate", std::move(params));
    return;
  }
  // Committed before the switch, while the sheet being edited is still the active one.
  if (app.cell_editor) (void)commit_cell_edit(app, MoveAfterEntry::None);
  invoke_command(app, "sheet.activate", std::move(params));
}

void show_sheet_navigator(UiApp& app, Area& row, const theme::ThemeColors& c) {
  Context& ctx = row.ctx();
  row.space(8);
  if (widgets::icon_button(row, IconKind::ChevronLeft, c.text_muted, "Previous sheet", 24, 24).clicked)
    invoke_command(app, "sheet.previous", engine::Json::object());
  if (widgets::icon_button(row, IconKind::ChevronRight, c.text_muted, "Next sheet", 24, 24).clicked)
    invoke_command(app, "sheet.next", engine::Json::object());
  const platform::Response all = widgets::icon_button(row, IconKind::List, c.text_muted, "All sheets", 24, 24);
  const engine::OpenWorkbook* book = app.engine.active_book();
  {
    // The block ends this reference's life before the cache is fetched again below.
    TabRowCache& cache = tab_row_cache(ctx, book);
    const widgets::ComboPick pick = widgets::ribbon_combo_state(ctx, all, "sheet_navigator", cache.current, cache.items, false);
    if (pick.kind == widgets::ComboPick::Kind::Picked)
      if (const std::optional<std::size_t> index = read_sheet_index(pick.text)) activate_sheet_tab(app, *index);
  }

  book = app.engine.active_book();
  if (!book || !book->model) return;
  row.space(8);
  // The commands of this frame may have replaced the model: the tabs are of the model now in force
  // (the cache is not rebuilt while they are drawn, whatever their clicks run).
  TabRowCache& cache = tab_row_cache(ctx, book);
  // The active tab is revealed only when the fingerprint changes. Otherwise a user who scrolls it
  // out of view would have the strip jump back in the next frame.
  const Id reveal_id = Id::fixed("worksheet_tabs_reveal");
  const bool reveal = ctx.memory().remember_changed<std::uint64_t>(
      reveal_id, tabs_fingerprint(book->id, std::size_t(book->model->active_sheet), cache.tabs));
  // The strip takes 60% of the width left, but at least 100: 1000 left gives 600, 120 left gives
  // 100.
  const Rect strip = row.allocate({std::max(0.6f * row.available_width(), 100.0f), TAB_HEIGHT});
  show_sheet_tab_items(app, ctx, strip, Id::fixed("worksheet_tabs_horizontal"), cache.tabs, cache.widths, c, reveal);
  // Runs after the strip, so a request made by a right click in this frame is picked up at once.
  show_sheet_tab_menu(app, ctx);
  row.space(6);
  if (widgets::icon_button(row, IconKind::Plus, c.text_muted, "New sheet (⇧F11)", 26, 26).clicked)
    invoke_command(app, "home.insertSheet", engine::Json::object());
  // The grid's horizontal scroll bar in the rest of the row, never past the grid's right edge.
  const float left = row.used().max.x + 8;
  float right = row.rect().max.x;
  if (app.grid_rect && app.grid_rect->max.x < right) right = app.grid_rect->max.x;
  const float mid = row.rect().center().y;
  if (right > left) (void)draw_frame_view(app, ctx, "horizontal_scroll_bar", Rect{{left, mid - 7}, {right, mid + 7}});
}

void draw_sheet_tabs(UiApp& app, Context& ctx, Rect panel) {
  const theme::ThemeColors colors = theme::theme_colors(ctx);
  widgets::chrome_panel(ctx, panel);
  widgets::sheet_tabs_row(ctx, Id::fixed("sheet_tabs"), panel, colors,
                          [&](Area& row) { show_sheet_navigator(app, row, colors); });
}

}  // namespace quorvel::ui
