#pragma once
// The ribbon: the panel under the title bar with its tab row (the File button, the nine fixed tabs and
// the contextual ones) and the active tab's body in the group area, and the pieces every tab body
// shares: key-tip badges, the group separator and the check box (a control runs its target through
// `run_target`, ui/ui_app.hpp). `install_ribbon` puts the ribbon and the key-tip input into the frame's rows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/ribbon/menu_items.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::ribbon {

inline constexpr std::string_view FIXED_TABS[] = {"Home", "Insert", "Draw", "Page Layout", "Formulas",
                                                  "Data", "Review", "View", "Automate"};

// The contextual tabs the state offers, in order: "Table Design" (the active cell in a table of the
// active sheet), "Chart Design" (a chart of the active sheet selected), "Header & Footer" (a header or
// footer being edited).
struct TabNames {
  std::array<std::string_view, 3> items{};
  std::uint8_t count = 0;
  const std::string_view* begin() const { return items.data(); }
  const std::string_view* end() const { return items.data() + count; }
};
TabNames contextual_tab_names(const UiApp& app);
// The tab the ribbon shows: the stored one when it is a fixed tab or a contextual tab the state
// offers now, else Home (a table tab once the active cell has left the table, an unknown name).
std::string_view shown_tab(const UiApp& app, const TabNames& contextual);

// The frame rows "keytips" (the key-tip input) and "ribbon" (the panel).
void install_ribbon(UiApp& app);
// The ribbon panel: 34 high collapsed, 126 otherwise; gives its size.
platform::Vec2 draw_ribbon(UiApp& app, platform::Context& ctx, platform::Rect rest);
void draw_ribbon_tabs(UiApp& app, widgets::Area& row, bool collapsed);
void draw_file_button(UiApp& app, widgets::Area& row);
// The shown tab's body.
void dispatch_tab_body(UiApp& app, widgets::Area& area);

// ---- What tab bodies share ----

// The badge of `keys` under a control (the centre of its bottom edge).
void badge(UiApp& app, widgets::Area& area, platform::Rect control, std::string_view keys);
// The badge of a control that runs one target (keytip_for_target).
void badge_for_target(UiApp& app, widgets::Area& area, platform::Rect control, std::string_view target);
// One badge for a drop-down standing for several targets (keytip_for_group).
void badge_for_group(UiApp& app, widgets::Area& area, platform::Rect control, std::span<const std::string_view> targets);
// A badge for every next step towards the targets (keytip_prefixes_for_targets).
void badges_for_steps(UiApp& app, widgets::Area& area, platform::Rect control, std::span<const std::string_view> targets);
// Whether a completed key tip asked the control with this id to act; the request is cleared.
bool take_ribbon_request(UiApp& app, std::string_view id);

// Draws the menu body installed under `menu` (ViewKind::Menu) in a pop-up below `button`: a click on
// the button opens or closes it, `force` opens it. Nothing is drawn inside while no body is installed.
void menu_body_popup(UiApp& app, widgets::Area& area, const platform::Response& button, std::string_view menu, bool force = false);

// The names of the drop-down bodies the Insert, Page Layout, Chart Design and Table Design tabs open
// (ui/ribbon/menus installs them).
inline constexpr std::string_view PICTURES_MENU = "pictures", SHAPES_MENU = "shapes", ICONS_MENU = "icons",
                                  SPARKLINES_MENU = "sparklines", SYMBOLS_MENU = "symbols", THEMES_MENU = "themes",
                                  MARGINS_MENU = "margins", PAGE_ORIENTATION_MENU = "page_orientation",
                                  PAPER_SIZE_MENU = "paper_size", PRINT_AREA_MENU = "print_area",
                                  PAGE_BREAKS_MENU = "page_breaks", CHART_ELEMENT_MENU = "chart_element",
                                  CHART_TYPE_MENU = "chart_type", TABLE_STYLE_MENU = "table_style",
                                  TABLE_DESIGN_STYLE_MENU = "table_design_style";
// The Insert tab's six chart-type drop-downs: the key-tip target of the button is the menu's name.
inline constexpr std::string_view INSERT_CHART_MENUS[] = {"insert.chart.column", "insert.chart.line", "insert.chart.pie",
                                                          "insert.chart.scatter", "insert.chart.statistic",
                                                          "insert.chart.hierarchy"};

// Asks the page layout view to start editing the page header on its next frame (the Insert tab's
// Header & Footer raises it; the view clears it).
void request_header_footer_edit(UiApp& app);
// The chart a command's result names: its member "chart" when that is a whole number from 0 to
// 2^32 - 1, else none.
std::optional<std::uint32_t> chart_of_result(const Json& result);

// A check box 16 high with its caption; a change is reported once. Disabled: dimmed, never changes.
struct CheckChange {
  platform::Response response;
  bool changed = false;
};
CheckChange ribbon_check_box(widgets::Area& area, std::string_view caption, bool checked, bool enabled = true);

// The body of one tab.
void home_tab_body(UiApp& app, widgets::Area& area);
void insert_tab_body(UiApp& app, widgets::Area& area);
void page_layout_tab_body(UiApp& app, widgets::Area& area);
void formulas_tab_body(UiApp& app, widgets::Area& area);
void review_tab_body(UiApp& app, widgets::Area& area);
void view_tab_body(UiApp& app, widgets::Area& area);
void automate_tab_body(UiApp& app, widgets::Area& area);
void table_design_tab_body(UiApp& app, widgets::Area& area);
void chart_design_tab_body(UiApp& app, widgets::Area& area);

// The Data tab: seven groups in one row, its two drop-downs drawn by the bodies the menu library
// installs as "data_validation" and "what_if".
void draw_data_tab(UiApp& app, widgets::Area& area);
// The Formulas tab's function categories: the button's label (also its tooltip), the catalogue
// category its menu lists, and the id its key tip and its menu go by.
struct FunctionCategoryButton {
  std::string_view label, category, id;
};
std::span<const FunctionCategoryButton> function_category_buttons();
// The fixed rows of the Calculation Options and Freeze Panes drop-downs.
std::span<const MenuItem> calculation_options_rows();
std::span<const MenuItem> freeze_panes_rows();

// The View tab's display groups: the theme drop-down with Animations, the interface language and
// the interface size, each a drop-down over the option lists the Options page shows too.
void display_theme_group(UiApp& app, widgets::Area& area);
void interface_language_group(UiApp& app, widgets::Area& area);
void interface_size_group(UiApp& app, widgets::Area& area);

// The font-size text rule of the size box: a decimal number at single precision gives {"size": n};
// text that is not a finite number sends nothing.
std::optional<double> font_size_from_text(std::string_view text);
void apply_font_size_text(UiApp& app, std::string_view text);
// "11" for a whole size, else the shortest decimal ("10.5").
std::string font_size_text(float size);

}  // namespace quorvel::ui::ribbon
