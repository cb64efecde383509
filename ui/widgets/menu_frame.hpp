#pragma once
// Drop-down menus: the opener hands a body to a pop-up below its button; the body draws rows into the
// pop-up's content area. A click inside the pop-up closes it at the end of the frame (a click on a
// sub-menu row opens the sub-menu instead), so does Escape, a click outside or on the button, and a
// close request from the body.
//
//   const Response b = small_ribbon_button(row, IconKind::Borders, "Borders", "Borders", true);
//   menu_popup(ctx, b.id.with("popup"), b, false, [&](Area& menu) { ... menu_button(menu, "All Borders") ... });

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/icons/icons.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

inline constexpr float MENU_MIN_WIDTH = 220, MENU_ROW_HEIGHT = 22;

// The pop-up's content area while it is open (none when closed). A click on `button` toggles it;
// `force_open` opens it.
std::optional<Area> begin_menu(Context& ctx, Id popup, const Response& button, bool force_open);
// A sub-menu beside `row`, open while pointed at or after a click on it.
std::optional<Area> begin_sub_menu(Context& ctx, Id popup, const Response& row);
void end_menu(Context& ctx, Area& content);
// Up and Down move the keyboard focus through the enabled rows drawn inside `rect` this frame (the
// menus call it as they end; a menu held open elsewhere calls it after its rows), wrapping around;
// Enter then runs the focused row. The keys are taken.
void menu_arrow_keys(Context& ctx, Rect rect);
// Asks the innermost open menu (and the menus that hold it) to close at the end of the frame.
void request_menu_close(Context& ctx);
// Whether a menu's body is being drawn now (what is drawn goes inside that menu).
bool inside_menu(Context& ctx);
// Whether an open menu took an Enter press in this frame (a dialog behind it must not take it as OK).
bool menu_took_enter(Context& ctx);
// Whether a menu has been drawn in this frame so far: the keys typed while one is open are its own,
// never the cell's behind it (the grid reads its keys after the ribbon and the sheet tabs are drawn).
bool menu_drawn_in_frame(Context& ctx);

template <typename Body>
void menu_popup(Context& ctx, Id popup, const Response& button, bool force_open, Body&& body) {
  if (std::optional<Area> content = begin_menu(ctx, popup, button, force_open)) {
    body(*content);
    end_menu(ctx, *content);
  }
}

// A frameless row button at least 220 x 22, its label drawn as given.
Response menu_button(Area& menu, std::string_view label);
// A menu row at least `min_width` x 22 with an icon in front of the label (without one its room
// stays, so that labels line up) and the shortcut's text at the right in the muted colour.
Response menu_row(Area& menu, std::string_view label, std::optional<icons::IconKind> icon, std::string_view shortcut,
                  float min_width = MENU_MIN_WIDTH);
// A radio row at least 220 x 22: a dot in the icon room while selected, the label drawn as given;
// the accessibility record marks it selected.
Response menu_radio_row(Area& menu, std::string_view label, bool selected);
void menu_separator(Area& menu);
// A row with the label and "⏵" whose sub-menu body runs while it is open.
template <typename Body>
void sub_menu(Area& menu, std::string_view label, Body&& body);
Response sub_menu_row(Area& menu, std::string_view label);

// "General", "Number", ... "Custom" for the number-format categories 0 to 11 ("" past them).
std::string_view format_category_name(std::uint8_t category);

template <typename Body>
void sub_menu(Area& menu, std::string_view label, Body&& body) {
  const Response row = sub_menu_row(menu, label);
  if (std::optional<Area> content = begin_sub_menu(menu.ctx(), row.id.with("sub"), row)) {
    body(*content);
    end_menu(menu.ctx(), *content);
  }
}

}  // namespace quorvel::ui::widgets
