/*
 * Builds, draws and runs the right-click menus of the row and column headers, and supplies small
 * widgets for pop-up bodies. header_context_menu takes a fixed table, extended by the clipboard's
 * entry, and draws one row per entry. The command string ties the parts together: it finds the
 * icon and shortcut and, once a row is clicked, becomes the target given to run_target. The
 * widgets allocate their space from the area first, then paint, and report themselves through
 * ctx.accessible, except for the separator.
 */
#include "ui/grid/grid_menus.hpp"

#include <algorithm>

#include "core/cell_ref.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::grid {

using platform::Anchor;
using platform::Color;
using platform::Painter;
using platform::CornerRadii;
using platform::Rect;
using platform::Response;
using platform::SenseClick;
using platform::SenseFocus;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

namespace {

// "Insert" has to stay at index 4 here and in COLUMN_MENU, because header_menu_entries places the
// clipboard's entry at index 5 of either table. A command starting with "ui:" opens a dialog.
constexpr MenuEntry ROW_MENU[] = {
    {"Cut", "edit.cut"},
    {"Copy", "edit.copy"},
    {"Paste", "edit.paste"},
    {"-", ""},
    {"Insert", "home.insertRows"},
    {"Delete", "home.deleteRows"},
    {"Clear Contents", "edit.clearContents"},
    {"-", ""},
    {"Row Height…", "ui:rowHeight"},
    {"AutoFit Row Height", "home.autofitRowHeight"},
    {"Hide", "home.hideRows"},
    {"Unhide", "home.unhideRows"},
    {"Group", "data.group"},
};
constexpr MenuEntry COLUMN_MENU[] = {
    {"Cut", "edit.cut"},
    {"Copy", "edit.copy"},
    {"Paste", "edit.paste"},
    {"-", ""},
    {"Insert", "home.insertColumns"},
    {"Delete", "home.deleteColumns"},
    {"Clear Contents", "edit.clearContents"},
    {"-", ""},
    {"Column Width…", "ui:columnWidth"},
    {"AutoFit Column Width", "home.autofitColumnWidth"},
    {"Hide", "home.hideColumns"},
    {"Unhide", "home.unhideColumns"},
    {"Sort A to Z", "data.sortAscending"},
    {"Group", "data.group"},
};

// A range counts as whole lines when it spans every row or every column, but not both.
bool whole_lines(const core::RangeRef& r) {
  // The ends may come in either order, hence min and max. Columns A to C cover every row but not
  // every column, so they count; the whole sheet makes both flags true and does not.
  const bool all_rows = std::min(r.start.row, r.end.row) == 0 && std::max(r.start.row, r.end.row) == core::MAX_ROW;
  const bool all_cols = std::min(r.start.col, r.end.col) == 0 && std::max(r.start.col, r.end.col) == core::MAX_COL;
  return all_rows != all_cols;
}

}  // namespace

std::optional<MenuEntry> insert_copied_entry(const UiApp& app) {
  const std::optional<engine::EngineClipboard>& clip = app.engine.clipboard;
  if (!clip) return std::nullopt;
  const engine::OpenWorkbook* book = app.engine.active_book();
  // A cut counts as a cut only while its own workbook is active. With another workbook active, or
  // none, it goes on to the copy entries below.
  const bool own_cut = clip->cut && book && clip->book_id == book->id;
  const bool lines = whole_lines(clip->requested_range);
  if (own_cut) {
    // This returns before the copy entries, so a block cut in this workbook is not offered as
    // copied cells.
    if (!lines) return std::nullopt;
    return MenuEntry{"Insert Cut Cells", "home.insertCopiedCells"};
  }
  if (lines) return MenuEntry{"Insert Copied Cells", "home.insertCopiedCells"};
  return MenuEntry{"Insert Copied Cells…", "ui:insertPaste"};
}

namespace {

// The icon and the shortcut a header menu row shows for its command: the keys that do the same on
// the grid with the row or column selected.
struct RowLook {
  // The lookup key, equal to MenuEntry::command character for character.
  std::string_view command;
  std::optional<widgets::IconKind> icon;
  std::string_view shortcut;
};
// One table serves both menus, with each command listed once. A menu command without a row here is
// drawn with no icon and no shortcut. The shortcuts are display text only; changing one does not
// change what a key does.
constexpr RowLook ROW_LOOKS[] = {
    {"edit.cut", widgets::IconKind::Cut, "Ctrl+X"},
    {"edit.copy", widgets::IconKind::Copy, "Ctrl+C"},
    {"edit.paste", widgets::IconKind::Paste, "Ctrl+V"},
    {"home.insertRows", widgets::IconKind::InsertCells, "Ctrl++"},
    {"home.insertColumns", widgets::IconKind::InsertCells, "Ctrl++"},
    {"home.insertCopiedCells", widgets::IconKind::InsertCells, ""},
    {"ui:insertPaste", widgets::IconKind::InsertCells, ""},
    {"home.deleteRows", widgets::IconKind::DeleteCells, "Ctrl+-"},
    {"home.deleteColumns", widgets::IconKind::DeleteCells, "Ctrl+-"},
    {"edit.clearContents", widgets::IconKind::Clear, "Delete"},
    {"ui:rowHeight", widgets::IconKind::FormatCells, ""},
    {"ui:columnWidth", widgets::IconKind::FormatCells, ""},
    {"home.hideRows", std::nullopt, "Ctrl+9"},
    {"home.unhideRows", std::nullopt, "Ctrl+Shift+9"},
    {"home.hideColumns", std::nullopt, "Ctrl+0"},
    {"home.unhideColumns", std::nullopt, "Ctrl+Shift+0"},
    {"data.sortAscending", widgets::IconKind::SortAscending, ""},
    {"data.group", widgets::IconKind::Group, "Alt+Shift+→"},
};

}  // namespace

// An empty result has two causes: the command is not in the table, or its row has no icon, as with
// "home.hideRows".
std::optional<widgets::IconKind> header_menu_icon(std::string_view command) {
  for (const RowLook& l : ROW_LOOKS)
    if (l.command == command) return l.icon;
  return std::nullopt;
}

// The returned view points at a string literal, so it outlives the call.
std::string_view header_menu_shortcut(std::string_view command) {
  for (const RowLook& l : ROW_LOOKS)
    if (l.command == command) return l.shortcut;
  return {};
}

// Works on a copy of the table, so the entry added for one opening does not remain for the next.
std::vector<MenuEntry> header_menu_entries(const UiApp& app, bool on_row_header) {
  std::vector<MenuEntry> out;
  if (on_row_header) out.assign(std::begin(ROW_MENU), std::end(ROW_MENU));
  else out.assign(std::begin(COLUMN_MENU), std::end(COLUMN_MENU));
  // Index 5 is just after "Insert" and before "Delete" in both menus. With a copied block, the 13
  // row entries become 14.
  if (std::optional<MenuEntry> extra = insert_copied_entry(app)) out.insert(out.begin() + 5, *extra);
  return out;
}

// Only the prefix is exchanged, and an entry without it passes through unchanged. The result is an
// owned string because the "dialog:" form exists nowhere in the tables.
std::string shortcut_menu_target(std::string_view entry) {
  constexpr std::string_view OWN_DIALOG = "ui:";
  if (entry.starts_with(OWN_DIALOG)) return std::string("dialog:").append(entry.substr(OWN_DIALOG.size()));
  return std::string(entry);
}

void run_header_menu_command(UiApp& app, platform::Context&, std::string_view command) {
  // A separator has an empty command, which stops here instead of reaching run_target.
  if (!command.empty()) run_target(app, shortcut_menu_target(command));
}

// Draws the whole menu before running anything, so a command cannot change the application's state
// while rows are still being laid out. `done` is written only when an entry was chosen; otherwise
// the caller's value stays.
void header_context_menu(UiApp& app, widgets::Area& contents, bool on_row_header, bool& done) {
  platform::Context& ctx = contents.ctx();
  // Laid out 190 wide from the area's left edge.
  widgets::Area menu = contents.child(Rect::from_size(contents.rect().min, {HEADER_MENU_WIDTH, contents.rect().height()}),
                                      widgets::Flow::TopDown, 0);
  // The list of entries is gone once the loop ends, but this view stays valid because the commands
  // are string literals.
  std::string_view chosen;
  for (const MenuEntry& e : header_menu_entries(app, on_row_header)) {
    if (e.label == "-") {
      popup_separator(menu);
      continue;
    }
    // Only the label goes through widgets::tr. The icon and shortcut are looked up by command, so
    // they do not depend on the displayed text.
    const platform::Response row = widgets::menu_row(menu, widgets::tr(ctx, e.label), header_menu_icon(e.command),
                                                     header_menu_shortcut(e.command), HEADER_MENU_WIDTH);
    // The first clicked row wins, so at most one command runs per call.
    if (row.clicked && chosen.empty()) chosen = e.command;
  }
  // Reserve the full width so that the host sizes the pop-up to 190.
  contents.allocate({HEADER_MENU_WIDTH, menu.used().height()});
  if (chosen.empty()) return;
  // Set before the command runs, so the host is told to close the menu whatever the command does.
  done = true;
  run_header_menu_command(app, ctx, chosen);
}

// ---- Small widgets ----

Response popup_button(widgets::Area& area, std::string_view label, Vec2 min_size) {
  platform::Context& ctx = area.ctx();
  const theme::Style& style = theme::current_style(ctx);
  const theme::Visuals& v = style.visuals;
  const platform::FamilyId family = widgets::ui_family(ctx);
  const float px = style.button.size;
  const Vec2 text = widgets::text_size(ctx, label, family, px);
  // The label plus padding on both sides sets the size unless the minimum is larger: a 40-wide
  // text with 8 of padding needs 56, so a minimum of 80 wins. The height also respects the style's
  // interaction minimum.
  const Vec2 size{std::max(min_size.x, text.x + 2 * style.button_padding.x),
                  std::max({min_size.y, text.y + 2 * style.button_padding.y, style.interact_min_height})};
  const Rect r = area.allocate(size);
  // Only the part inside the clip reacts to the pointer, so a button scrolled partly out of view
  // cannot be clicked where it is hidden.
  const Response resp = ctx.interact(r.intersect(area.clip()), area.next_id(), SenseClick | SenseFocus);
  const bool down = widgets::held(ctx, resp);
  // Pressed takes precedence over hovered. Fill, border and ink repeat the same order and have to
  // agree, or the button would mix two states.
  const Color fill = down ? v.active_bg : resp.hovered ? v.hovered_bg : v.inactive_bg;
  const theme::WidgetStroke& border = down ? v.active_border : resp.hovered ? v.hovered_border : v.inactive_border;
  const theme::WidgetStroke& ink = down ? v.active_text : resp.hovered ? v.hovered_text : v.inactive_text;
  Painter p = area.painter();
  p.rect(r, CornerRadii::same(2), fill, Stroke{border.width, border.color, StrokeAlign::Inside});
  // Drawn inside the frame, so gaining focus does not change the button's size.
  if (resp.has_focus) p.rect_stroke(r, Stroke{1, v.selection_stroke.color, StrokeAlign::Inside}, CornerRadii::same(2));
  p.text(r.center(), Anchor::Center, label, family, px, ink.color);
  ctx.accessible(resp.id, "button", label, false, r);
  return resp;
}

Response popup_checkbox(widgets::Area& area, std::string_view label, bool& checked, float width) {
  platform::Context& ctx = area.ctx();
  const theme::Style& style = theme::current_style(ctx);
  const theme::Visuals& v = style.visuals;
  const platform::FamilyId family = widgets::ui_family(ctx);
  const float px = style.body.size;
  const float height = std::max(20.0f, style.interact_min_height);
  const Rect r = area.allocate({width, height});
  // No keyboard focus: Enter in a checklist applies it rather than toggling the box under the focus.
  Response resp = ctx.interact(r.intersect(area.clip()), area.next_id(), SenseClick);
  // Flipped before painting, so the box and the accessible state below show the new value in the
  // same frame as the click.
  if (resp.clicked) checked = !checked;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  Painter p = area.painter();
  if (resp.hovered) p.rect_filled(r, c.hover_bg, CornerRadii::same(2));
  const float side = 14;
  // A 14-pixel box, 3 pixels from the left edge and centred in the row; the label starts 6 pixels
  // after it.
  const Rect box = Rect::from_size({r.min.x + 3, r.center().y - side / 2}, {side, side});
  const theme::WidgetStroke& border = resp.hovered ? v.hovered_border : v.inactive_border;
  // The outline is at least 1 pixel wide, so an unchecked box stays visible under a style whose
  // border width is 0.
  p.rect(box, CornerRadii::same(2), checked ? c.accent : v.extreme_bg,
         Stroke{std::max(border.width, 1.0f), checked ? c.accent : c.text_muted, StrokeAlign::Inside});
  if (checked) {
    // An open line through three points. In a box from (3, 3) to (17, 17) they are (6, 10), (9,
    // 13) and (14, 7).
    const Vec2 tick[] = {{box.min.x + 3, box.center().y}, {box.min.x + 6, box.max.y - 4}, {box.max.x - 3, box.min.y + 4}};
    p.path(tick, false, Stroke{1.6f, c.sheet_bg});
  }
  p.text({box.max.x + 6, r.center().y}, Anchor::LeftCenter, label, family, px, c.text);
  ctx.accessible(resp.id, "checkbox", label, checked, r);
  return resp;
}

void popup_separator(widgets::Area& area) {
  // Takes the full width of the area it is given, which is why the header menu passes its 190-wide
  // child area. The line runs through the middle of the 7 pixels.
  const Rect r = area.allocate({area.rect().width(), 7});
  area.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y},
                      Stroke{1, theme::theme_colors(area.ctx()).separator});
}

void popup_heading(widgets::Area& area, std::string_view text) {
  platform::Context& ctx = area.ctx();
  const platform::FamilyId family = widgets::ui_family(ctx, true);
  const float px = theme::current_style(ctx).body.size;
  // At least 18 pixels high, more when the measured text is taller. The width is the area's, so a
  // long text does not widen it.
  const Rect r = area.allocate({area.rect().width(), std::max(18.0f, widgets::text_size(ctx, text, family, px).y)});
  area.painter().text({r.min.x + 2, r.center().y}, Anchor::LeftCenter, text, family, px, theme::theme_colors(ctx).text);
  // A heading takes no input and so has no response id; its id is derived from its text, and two
  // headings with equal text in one area would share it.
  ctx.accessible(area.id().with(text), "label", text, false, r);
}

}  // namespace quorvel::ui::grid
