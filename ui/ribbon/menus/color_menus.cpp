// Underline, border presets with their previews, and the colour menus of fonts, fills, sheet tabs and
// chart series over the shared palette. The Borders, Fill Color and Font Color faces repeat the last
// choice these menus remember.

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "model/color.hpp"
#include "model/workbook.hpp"
#include "ui/grid/border_line.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/widgets/palette.hpp"

namespace quorvel::ui::menus {

using model::BorderStyle;
using platform::Anchor;
using platform::CornerRadii;
using platform::Rect;
using platform::Vec2;

namespace {

// The key has two uses: it is sent as the command's "preset" and it finds the lines of the row's
// preview in PREVIEW_LINES. A new preset needs an entry there too, or its preview shows guides
// only.
constexpr BorderPreset BORDER_PRESETS[] = {
    {"Bottom Border", "bottom"},
    {"Top Border", "top"},
    {"Left Border", "left"},
    {"Right Border", "right"},
    {"No Border", "none"},
    {"All Borders", "all"},
    {"Outside Borders", "outside"},
    {"Thick Outside Borders", "thickOutside"},
    {"Bottom Double Border", "doubleBottom"},
    {"Thick Bottom Border", "thickBottom"},
    {"Top and Bottom Border", "topBottom"},
    {"Top and Thick Bottom Border", "topThickBottom"},
    {"Top and Double Bottom Border", "topDoubleBottom"},
    {"Inside Borders", "inside"},
};

// The six lines of a preview: top, bottom, left, right, inner horizontal, inner vertical.
struct PreviewLines {
  // `key` matches a preset's key. `inner` stands for both inner lines, which therefore always
  // share one style.
  std::string_view key;
  BorderStyle top, bottom, left, right, inner;
};
// Short names that keep the table below readable; N also marks the lines drawn as guides.
constexpr BorderStyle N = BorderStyle::None, T = BorderStyle::Thin, K = BorderStyle::Thick, D = BorderStyle::Double;
constexpr PreviewLines PREVIEW_LINES[] = {
    {"top", T, N, N, N, N},         {"bottom", N, T, N, N, N},         {"left", N, N, T, N, N},
    {"right", N, N, N, T, N},       {"all", T, T, T, T, T},            {"inside", N, N, N, N, T},
    {"outside", T, T, T, T, N},     {"topBottom", T, T, N, N, N},      {"thickBottom", N, K, N, N, N},
    {"thickOutside", K, K, K, K, N}, {"doubleBottom", N, D, N, N, N},  {"topThickBottom", T, K, N, N, N},
    {"topDoubleBottom", T, D, N, N, N},
};

// Gives only the first row, without a length. `underline_menu` states the count of 2 itself, so a
// change in the number of rows must be made in both places.
const ribbon::MenuItem* underline_rows() {
  static const ribbon::MenuItem rows[] = {
      {"Underline", "home.underline", Json{{"style", "single"}}},
      {"Double Underline", "home.underline", Json{{"style", "double"}}},
  };
  return rows;
}

// A guide: dots of radius 0.45 every 3 points from the start, the first always drawn.
void color_menus_guide(platform::Painter& p, Vec2 a, Vec2 b, platform::Color colour) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  for (float d = 0; d == 0 || d < length; d += 3) {
    // The share of the way from `a` to `b`; the test avoids dividing by zero when both points are
    // the same.
    const float t = length > 0 ? d / length : 0;
    p.circle({a.x + dx * t, a.y + dy * t}, 0.45f, colour);
  }
}

// What a colour menu does with the palette's answer.
enum class ColorTarget : std::uint8_t { Font, Fill, Tab, Series };

// The common part of the four colour menus. `index` is the sheet for Tab and the series for
// Series, and `chart` is read only for Series; the other menus pass 0. Until the palette gives an
// answer nothing runs and the menu stays open.
void color_menus_run(UiApp& app, widgets::Area& area, std::span<const std::uint32_t> theme, std::string_view top,
                     ColorTarget target, std::size_t index, std::uint32_t chart) {
  const std::optional<std::string> answer = widgets::color_palette(area, theme, top);
  if (!answer) return;
  // Each target has its own way to say "no colour": the font gets "auto", fill and sheet tab pass
  // "none" on, and a chart series gets null.
  const bool none = *answer == "none";
  Json params = Json::object();
  switch (target) {
    case ColorTarget::Font:
      // Only a real colour is remembered, so choosing "none" leaves the colour the button's face
      // repeats as it was. The fill below does the same.
      if (!none) app.last_font_color = *answer;
      params["color"] = none ? std::string("auto") : *answer;
      invoke_command(app, "home.fontColor", std::move(params));
      break;
    case ColorTarget::Fill:
      if (!none) app.last_fill_color = *answer;
      params["color"] = *answer;
      invoke_command(app, "home.fillColor", std::move(params));
      break;
    case ColorTarget::Tab:
      params["sheet"] = index;
      params["color"] = *answer;
      invoke_command(app, "sheet.tabColor", std::move(params));
      break;
    case ColorTarget::Series:
      params["chart"] = chart;
      params["series"] = index;
      params["color"] = none ? Json(nullptr) : Json(*answer);
      invoke_command(app, "chart.formatSelection", std::move(params));
      break;
  }
  widgets::request_menu_close(area.ctx());
}

}  // namespace

void underline_menu(UiApp& app, widgets::Area& area) {
  (void)ribbon::show_menu_items(app, area, std::span<const ribbon::MenuItem>(underline_rows(), 2));
}

std::span<const BorderPreset> border_presets() { return BORDER_PRESETS; }

// Draws one row and reports its response; acting on the click is left to `borders_menu`. The row
// is 26 high and at least 254 wide, wider when the area is.
platform::Response paint_border_preview(widgets::Area& area, std::string_view label, std::string_view key) {
  platform::Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const Rect r = area.allocate({std::max(254.0f, area.rect().width()), 26});
  // The row reacts only where it is visible: the part outside the clip rectangle takes no clicks.
  const platform::Response resp = ctx.interact(r.intersect(area.clip()), area.next_id(), platform::SenseClick | platform::SenseFocus);
  platform::Painter p = area.painter();
  if (resp.hovered || resp.has_focus) p.rect_filled(r, c.hover_bg, CornerRadii::same(4));
  const platform::Color muted = c.is_dark ? platform::Color::rgb(0x70, 0x70, 0x70) : platform::Color::rgb(0xB0, 0xB0, 0xB0);
  const float cx = r.min.x + 16, cy = r.center().y;
  // The preview is a box 20 wide and 16 high, centred 16 points in from the row's left edge. For a
  // row starting at x = 100 it runs from 106 to 126, and the label starts at 136.
  const float x0 = cx - 10, x1 = cx + 10, y0 = cy - 8, y1 = cy + 8;
  // Starts with no lines at all, and a key missing from the table keeps it that way. "No Border"
  // relies on this: it has no entry and shows six guides.
  PreviewLines lines{key, N, N, N, N, N};
  for (const PreviewLines& l : PREVIEW_LINES)
    if (l.key == key) lines = l;
  const struct {
    Vec2 a, b;
    BorderStyle style;
  } six[] = {{{x0, y0}, {x1, y0}, lines.top},   {{x0, y1}, {x1, y1}, lines.bottom}, {{x0, y0}, {x0, y1}, lines.left},
             {{x1, y0}, {x1, y1}, lines.right}, {{x0, cy}, {x1, cy}, lines.inner},  {{cx, y0}, {cx, y1}, lines.inner}};
  // A line without a style is drawn as a dotted guide, so each preview shows the full grid. For
  // "inside" the four outer lines are guides and the two inner ones, which cross in the middle,
  // are thin borders.
  for (const auto& line : six) {
    if (line.style == N) color_menus_guide(p, line.a, line.b, muted);
    else grid::paint_border_line(p, line.a, line.b, line.style, c.text);
  }
  p.text({r.min.x + 36, cy}, Anchor::LeftCenter, label, widgets::ui_family(ctx), 12.5f, c.text);
  ctx.accessible(resp.id, "menu_item", label, false, r);
  return resp;
}

void borders_menu(UiApp& app, widgets::Area& area) {
  for (const BorderPreset& preset : BORDER_PRESETS) {
    // The row is drawn first because the key-tip badge is placed from its rectangle, 10 points in
    // from the right edge.
    const platform::Response row = paint_border_preview(area, preset.label, preset.key);
    // In key-tip mode each row shows the letter that runs its preset.
    if (app.keytips.sequence)
      if (const std::optional<std::string_view> keys = keytips::keytip_for_param(*app.keytips.sequence, "home.borders", "preset", preset.key))
        widgets::show_ribbon_keytips(area.ctx(), area.clip(), app.keytips.sequence, *keys, {row.rect.max.x - 10, row.rect.center().y});
    if (!row.clicked) continue;
    // Remembered for the face of the Borders button. "More Borders…" does not change it, as it
    // only opens the dialog at its Border tab.
    app.last_borders = std::string(preset.key);
    Json params = Json::object();
    params["preset"] = std::string(preset.key);
    invoke_command(app, "home.borders", std::move(params));
  }
  menu_row_separator(area);
  if (menu_row_button(area, "More Borders\xE2\x80\xA6", true, 254).clicked) {
    Json args = Json::object();
    args["tab"] = "Border";
    open_dialog(app, "formatCells", args);
  }
}

// Returns a copy, so the colours a menu is drawn with do not depend on the workbook while a choice
// is being carried out. Without an open workbook the default theme is used.
std::array<std::uint32_t, 12> workbook_theme_colors(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  static const model::Theme fallback = model::default_theme();
  const model::Theme& theme = book && book->model ? *book->model->theme : fallback;
  std::array<std::uint32_t, 12> out{};
  // Copies the first 12 entries; the theme must hold at least that many.
  std::copy_n(theme.colors.begin(), out.size(), out.begin());
  return out;
}

void font_color_menu(UiApp& app, widgets::Area& area) {
  const std::array<std::uint32_t, 12> theme = workbook_theme_colors(app);
  color_menus_run(app, area, theme, "Automatic", ColorTarget::Font, 0, 0);
}

void fill_color_menu(UiApp& app, widgets::Area& area) {
  const std::array<std::uint32_t, 12> theme = workbook_theme_colors(app);
  color_menus_run(app, area, theme, "No Fill", ColorTarget::Fill, 0, 0);
}

// `sheet` is the position of the sheet whose tab is coloured and travels to the command as
// "sheet"; it need not be the active one.
void tab_color_menu(UiApp& app, std::size_t sheet, widgets::Area& area) {
  const std::array<std::uint32_t, 12> theme = workbook_theme_colors(app);
  color_menus_run(app, area, theme, "No Color", ColorTarget::Tab, sheet, 0);
}

// The caller supplies the theme colours here, while the other three menus read them from the
// active workbook.
void series_color_menu(std::span<const std::uint32_t> theme_colors, UiApp& app, std::uint32_t chart, std::size_t series,
                       widgets::Area& area) {
  color_menus_run(app, area, theme_colors, "Automatic", ColorTarget::Series, series, chart);
}

}  // namespace quorvel::ui::menus
