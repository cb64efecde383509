#pragma once
// The interface's light and dark colour sets, the toolkit's visuals and styles that match them, and
// the theme preference that picks between them.
//
// Every painter asks `theme_colors(ctx)` when it draws; nothing caches the record, so a theme switch
// shows on the next frame. The record is one of two constant sets: no allocation.
//
// Colours are the toolkit's `Color`, straight (not premultiplied) RGBA, because that is what the
// painter takes. `premultiplied` gives the components as a premultiplying store holds them
// (`selection_fill`, light: 02 0E 07 1C).
//
// The toolkit layer keeps no theme of its own; this module keeps it in the context's widget memory:
// a light and a dark `Style` (visuals, spacing, text styles), the theme preference, the fallback
// theme and the desktop theme detected, and mirrors the current visuals into Dear ImGui's style.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/platform/toolkit.hpp"

namespace quorvel::ui::theme {

using platform::Color;

struct ThemeColors {
  Color app_bg;                 // formula bar panel, outline gutter, rulers, slicer boxes
  Color surface;                // raised cards: the ribbon body, task panes
  Color border;                 // outline of the ribbon body; top line of the sheet-tab strip
  Color text;                   // main text and icons
  Color text_muted;             // secondary text, drop-down arrows, hovered scroll thumb
  Color text_faint;             // resting scroll thumb, faint labels
  Color accent;                 // insertion marker, selected slicer items, links, selection stroke
  Color accent_text;            // accent-coloured text
  Color accent_soft;            // selected items and selected text
  Color hover_bg;               // flat button under the pointer (radius 4)
  Color pressed_bg;             // flat button while pressed (radius 4)
  Color separator;              // ribbon group separators, split-button divider, palette cells
  Color sheet_bg;               // the sheet and its cells (white in both themes)
  Color page_view_bg;           // around the pages of the page-layout view
  Color gridline;               // cell gridlines
  Color header_bg;              // row and column headers
  Color header_text;            // header labels, outline buttons, ruler labels
  Color header_line;            // lines between headers, gutter and ruler lines
  Color header_highlight_bg;    // header of a row or column the selection touches
  Color header_highlight_text;  // its label
  Color header_selected_bg;     // header of a wholly selected row or column
  Color selection_fill;         // translucent fill of selected ranges
  Color selection_border;       // selection outline and fill handle; page margin guides
  Color input_bg;               // text fields
  Color input_border;           // border of input fields and preview boxes; sheet tabs
  Color scroll_track;           // track of the grid's scroll bars
  Color tab_active_bg;          // the sheet-tab strip's tabs
  Color chrome_bg;              // ribbon, title bar, sheet-tab strip and status bar panels
  Color black;
  Color window_bg;              // dialogs, windows and pop-ups
  Color shadow;                 // pop-up shadow
  Color error_text;             // red status-bar notice
  Color warning_bg;             // notice bar, warning kind
  Color warning_border;
  Color info_bg;                // notice bar, information kind
  Color info_border;
  bool is_dark = false;
};

inline constexpr std::size_t THEME_COLOR_COUNT = 36;

inline constexpr ThemeColors LIGHT_COLORS{
    .app_bg = Color::rgb(0xF3, 0xF3, 0xF3),
    .surface = Color::rgb(0xFF, 0xFF, 0xFF),
    .border = Color::rgb(0xE3, 0xE3, 0xE3),
    .text = Color::rgb(0x24, 0x24, 0x24),
    .text_muted = Color::rgb(0x61, 0x61, 0x61),
    .text_faint = Color::rgb(0xB0, 0xB0, 0xB0),
    .accent = Color::rgb(0x10, 0x7C, 0x41),
    .accent_text = Color::rgb(0x0B, 0x5E, 0x31),
    .accent_soft = Color::rgb(0xDF, 0xF1, 0xE6),
    .hover_bg = Color::rgb(0xEB, 0xEB, 0xEB),
    .pressed_bg = Color::rgb(0xDD, 0xDD, 0xDD),
    .separator = Color::rgb(0xE0, 0xE0, 0xE0),
    .sheet_bg = Color::rgb(0xFF, 0xFF, 0xFF),
    .page_view_bg = Color::rgb(0xDE, 0xDE, 0xDE),
    .gridline = Color::rgb(0xE1, 0xE1, 0xE1),
    .header_bg = Color::rgb(0xF8, 0xF8, 0xF8),
    .header_text = Color::rgb(0x42, 0x42, 0x42),
    .header_line = Color::rgb(0xD6, 0xD6, 0xD6),
    .header_highlight_bg = Color::rgb(0xE1, 0xE1, 0xE1),
    .header_highlight_text = Color::rgb(0x10, 0x7C, 0x41),
    .header_selected_bg = Color::rgb(0xC8, 0xE6, 0xD3),
    .selection_fill = Color::rgba(0x10, 0x7C, 0x41, 28),
    .selection_border = Color::rgb(0x10, 0x7C, 0x41),
    .input_bg = Color::rgb(0xFF, 0xFF, 0xFF),
    .input_border = Color::rgb(0xD1, 0xD1, 0xD1),
    .scroll_track = Color::rgb(0xF3, 0xF3, 0xF3),
    .tab_active_bg = Color::rgb(0xFF, 0xFF, 0xFF),
    .chrome_bg = Color::rgb(0xF3, 0xF3, 0xF3),
    .black = Color::rgb(0x00, 0x00, 0x00),
    .window_bg = Color::rgb(0xFF, 0xFF, 0xFF),
    .shadow = Color::rgba(0x00, 0x00, 0x00, 40),
    .error_text = Color::rgb(0xC4, 0x2B, 0x1C),
    .warning_bg = Color::rgb(0xFF, 0xF4, 0xCE),
    .warning_border = Color::rgb(0xF0, 0xC3, 0x6E),
    .info_bg = Color::rgb(0xEA, 0xF2, 0xFB),
    .info_border = Color::rgb(0xB9, 0xD2, 0xEC),
    .is_dark = false,
};

inline constexpr ThemeColors DARK_COLORS{
    .app_bg = Color::rgb(0x29, 0x29, 0x29),
    .surface = Color::rgb(0x33, 0x33, 0x33),
    .border = Color::rgb(0x40, 0x40, 0x40),
    .text = Color::rgb(0xEE, 0xEE, 0xEE),
    .text_muted = Color::rgb(0xB0, 0xB0, 0xB0),
    .text_faint = Color::rgb(0x70, 0x70, 0x70),
    .accent = Color::rgb(0x5C, 0xC5, 0x87),
    .accent_text = Color::rgb(0x3F, 0xA8, 0x6C),
    .accent_soft = Color::rgb(0x23, 0x45, 0x31),
    .hover_bg = Color::rgb(0x42, 0x42, 0x42),
    .pressed_bg = Color::rgb(0x4D, 0x4D, 0x4D),
    .separator = Color::rgb(0x48, 0x48, 0x48),
    .sheet_bg = Color::rgb(0xFF, 0xFF, 0xFF),
    .page_view_bg = Color::rgb(0x3A, 0x3A, 0x3A),
    .gridline = Color::rgb(0xE1, 0xE1, 0xE1),
    .header_bg = Color::rgb(0x30, 0x30, 0x30),
    .header_text = Color::rgb(0xCC, 0xCC, 0xCC),
    .header_line = Color::rgb(0x45, 0x45, 0x45),
    .header_highlight_bg = Color::rgb(0x45, 0x45, 0x45),
    .header_highlight_text = Color::rgb(0x5C, 0xC5, 0x87),
    .header_selected_bg = Color::rgb(0x2E, 0x55, 0x3E),
    .selection_fill = Color::rgba(0x10, 0x7C, 0x41, 36),
    .selection_border = Color::rgb(0x10, 0x7C, 0x41),
    .input_bg = Color::rgb(0x1F, 0x1F, 0x1F),
    .input_border = Color::rgb(0x50, 0x50, 0x50),
    .scroll_track = Color::rgb(0x29, 0x29, 0x29),
    .tab_active_bg = Color::rgb(0x3A, 0x3A, 0x3A),
    .chrome_bg = Color::rgb(0x29, 0x29, 0x29),
    .black = Color::rgb(0x00, 0x00, 0x00),
    .window_bg = Color::rgb(0x30, 0x30, 0x30),
    .shadow = Color::rgba(0x00, 0x00, 0x00, 90),
    .error_text = Color::rgb(0xF1, 0x70, 0x5F),
    .warning_bg = Color::rgb(0x4A, 0x3F, 0x1E),
    .warning_border = Color::rgb(0x7A, 0x67, 0x30),
    .info_bg = Color::rgb(0x24, 0x33, 0x44),
    .info_border = Color::rgb(0x3B, 0x55, 0x72),
    .is_dark = true,
};

inline constexpr const ThemeColors& colors_for(bool dark) { return dark ? DARK_COLORS : LIGHT_COLORS; }

// The 36 colours in field order.
constexpr std::array<Color, THEME_COLOR_COUNT> color_list(const ThemeColors& c) {
  return {c.app_bg, c.surface, c.border, c.text, c.text_muted, c.text_faint, c.accent, c.accent_text, c.accent_soft, c.hover_bg, c.pressed_bg, c.separator, c.sheet_bg, c.page_view_bg, c.gridline, c.header_bg, c.header_text, c.header_line, c.header_highlight_bg, c.header_highlight_text, c.header_selected_bg, c.selection_fill, c.selection_border, c.input_bg, c.input_border, c.scroll_track, c.tab_active_bg, c.chrome_bg, c.black, c.window_bg, c.shadow, c.error_text, c.warning_bg, c.warning_border, c.info_bg, c.info_border};
}

// Components as a premultiplying store holds them: each colour component × alpha / 255, rounded.
struct StoredColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(StoredColor, StoredColor) = default;
};
constexpr StoredColor premultiplied(Color c) {
  auto mul = [&](std::uint8_t v) { return std::uint8_t((unsigned(v) * c.a + 127) / 255); };
  return {mul(c.r), mul(c.g), mul(c.b), c.a};
}

// ---- Visuals and styles ----

enum class ThemePreference : std::uint8_t { Light, Dark, System };

struct WidgetStroke {
  float width = 1;
  Color color;
  friend constexpr bool operator==(WidgetStroke, WidgetStroke) = default;
};

struct Shadow {
  platform::Vec2 offset;
  float blur = 0, spread = 0;
  Color color = Color::transparent();
  friend constexpr bool operator==(Shadow, Shadow) = default;
};

// The toolkit's widget visuals (the settings this program changes, and the stock ones beside them).
struct Visuals {
  bool dark_mode = false;
  WidgetStroke noninteractive_text, inactive_text, hovered_text, active_text;
  WidgetStroke noninteractive_border, inactive_border, hovered_border, active_border;
  Color inactive_weak_bg, hovered_weak_bg, active_weak_bg;
  Color inactive_bg, hovered_bg, active_bg;
  Color selection_fill;
  WidgetStroke selection_stroke;
  Color hyperlink;
  Color extreme_bg;   // text fields
  Color faint_bg;     // striped rows
  float window_radius = 6;
  Color window_fill;
  WidgetStroke window_stroke;
  float menu_radius = 2;
  Color panel_fill;
  Shadow popup_shadow, window_shadow;
  friend bool operator==(const Visuals&, const Visuals&) = default;
};

// The toolkit's stock visuals before this program's changes.
Visuals stock_visuals(bool dark);
// The visuals `apply_visuals` installs.
Visuals program_visuals(bool dark);

struct TextStyle {
  float size = 12.5f;
  std::string_view family;  // a family of the font set ("ui", "ui-bold", "mono"...)
  friend constexpr bool operator==(TextStyle, TextStyle) = default;
};

struct Style {
  Visuals visuals;
  platform::Vec2 item_spacing{8, 3};
  platform::Vec2 button_padding{4, 1};
  float interact_min_height = 18;
  TextStyle small{9, "ui"}, body{12.5f, "ui"}, button{12.5f, "ui"}, heading{18, "ui"}, monospace{12, "mono"};
  friend bool operator==(const Style&, const Style&) = default;
};

// Sets the spacing and text styles this program uses.
void tweak_style(Style& style);

// ---- The context's theme ----

// The two styles, the theme preference, the fallback theme and the desktop theme detected (none
// until something reports it). Shared styles are replaced, never changed in place.
struct ThemeState {
  std::shared_ptr<const Style> light, dark;
  ThemePreference preference = ThemePreference::System;
  ThemePreference fallback = ThemePreference::Dark;
  std::optional<bool> system_dark;
};

// The context's theme record (stock styles until `apply_visuals` runs).
const ThemeState& theme_state(platform::Context& ctx);
// Installs the program's visuals for both styles, sets the fallback theme to Light and the theme
// preference to Dark when `dark`, else Light, and tweaks both styles.
void apply_visuals(platform::Context& ctx, bool dark);
void set_theme_preference(platform::Context& ctx, ThemePreference preference);
// The desktop theme as detected (none: not known).
void set_system_theme(platform::Context& ctx, std::optional<bool> dark);
// Whether the style that the preference selects is dark: Dark, Light, or for System the desktop
// theme detected, else the fallback theme.
bool current_style_is_dark(const ThemeState& state);
const Style& current_style(platform::Context& ctx);
ThemeColors theme_colors(platform::Context& ctx);

// Dear ImGui's style follows the current visuals (called by the setters above; its context must
// exist).
void sync_imgui_style(platform::Context& ctx);

// ---- Fonts of custom painters ----

struct FontId {
  platform::FamilyId family = 0;
  float size = 13;
};
// Family "ui" (or "ui-bold") at a size; family 0 until the fonts are installed.
FontId ui_font(platform::Context& ctx, float size);
FontId ui_bold_font(platform::Context& ctx, float size);
FontId font_of(platform::Context& ctx, const TextStyle& style);

// The toolkit draws no shadow of its own: a pop-up's painter draws it under the pop-up's rectangle.
void paint_shadow(platform::Painter& painter, platform::Rect rect, float radius, const Shadow& shadow);

}  // namespace quorvel::ui::theme
