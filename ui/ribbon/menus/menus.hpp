#pragma once
// The bodies of the Home tab's drop-down menus and galleries, of the shortcut menu over cells and of
// the sheet tab menu. Each body draws one open pop-up's rows, every frame it is open, from static
// tables and the window's state; a click sends one catalogue command (or opens one dialog) through
// the command road. `install_menus` hands the bodies to the window's menu rows, which the ribbon, the
// grid and the sheet tab strip open by name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ui/platform/painter.hpp"
#include "ui/ribbon/menu_items.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::menus {

// The names under which the bodies are installed (ViewKind::Menu); the ribbon's drop-downs open the
// body of their menu's name when there is one.
inline constexpr std::string_view PASTE_MENU = "paste", UNDERLINE_MENU = "underline", BORDERS_MENU = "borders",
                                  FILL_COLOR_MENU = "fill", FONT_COLOR_MENU = "font_color",
                                  ORIENTATION_MENU = "orientation", MERGE_MENU = "merge",
                                  ACCOUNTING_MENU = "accounting", INSERT_CELLS_MENU = "insert_cells",
                                  DELETE_CELLS_MENU = "delete_cells", CELLS_FORMAT_MENU = "format_cells",
                                  CONDITIONAL_MENU = "conditional", CELL_STYLES_MENU = "cell_styles",
                                  AUTOSUM_MENU = "autosum", FILL_MENU = "fill_menu", CLEAR_MENU = "clear",
                                  SORT_FILTER_MENU = "sort_filter", FIND_SELECT_MENU = "find_select",
                                  WHAT_IF_MENU = "what_if", DATA_VALIDATION_MENU = "data_validation";
void install_menus(UiApp& app);

// ---- Clipboard ----
// The Paste drop-down: eight rows, always enabled; "Paste" goes through the Paste action.
std::span<const ribbon::MenuItem> paste_menu_rows();
void paste_menu(UiApp& app, widgets::Area& area);
// The "Paste options" sub-menu of the cell menu: twelve English rows, grey without a workbook, each
// sending {"what", "transpose"}.
struct PasteOption {
  std::string_view label, what;
  bool transpose = false;
};
std::span<const PasteOption> paste_options();
void paste_options_menu(UiApp& app, bool& acted, widgets::Area& area);

// ---- The shortcut menu over cells ----
struct CellMenuRow {
  std::string_view label;   // English, translated when drawn; "-" a separator
  std::string_view target;  // a command id, or "ui:" and an action of this menu
};
std::span<const CellMenuRow> cell_context_rows();
// The row that the engine's clipboard adds between "Insert…" and "Delete…", if any.
std::optional<CellMenuRow> insert_copied_row(const UiApp& app);
void cell_context_menu(UiApp& app, bool& acted, widgets::Area& area);
void context_formatting_menu(UiApp& app, bool& acted, widgets::Area& area);
void context_editing_menu(UiApp& app, bool& acted, widgets::Area& area);
// What a click on a table row does ("ui:" actions open their dialogs; the filter row filters the
// active cell's column by its shown text).
void run_cell_menu_row(UiApp& app, const CellMenuRow& row);

// ---- Font, colour and border menus ----
void underline_menu(UiApp& app, widgets::Area& area);
struct BorderPreset {
  std::string_view label, key;
};
std::span<const BorderPreset> border_presets();
void borders_menu(UiApp& app, widgets::Area& area);
// A frameless row at least 254 x 26: the preview box of the preset's lines and the caption.
platform::Response paint_border_preview(widgets::Area& area, std::string_view label, std::string_view key);
// The twelve theme colours of the active workbook, or the default theme's.
std::array<std::uint32_t, 12> workbook_theme_colors(const UiApp& app);
void font_color_menu(UiApp& app, widgets::Area& area);
void fill_color_menu(UiApp& app, widgets::Area& area);
void tab_color_menu(UiApp& app, std::size_t sheet, widgets::Area& area);
void series_color_menu(std::span<const std::uint32_t> theme_colors, UiApp& app, std::uint32_t chart, std::size_t series,
                       widgets::Area& area);

// ---- Alignment, number format and cells ----
std::span<const ribbon::MenuItem> orientation_rows();
std::span<const ribbon::MenuItem> merge_rows();
std::span<const ribbon::MenuItem> accounting_rows();
std::span<const ribbon::MenuItem> insert_cells_rows();
std::span<const ribbon::MenuItem> delete_cells_rows();
std::span<const ribbon::MenuItem> cells_format_rows();

// ---- Conditional formatting ----
void conditional_format_menu(UiApp& app, widgets::Area& area);
void highlight_cells_rules_menu(UiApp& app, widgets::Area& area);
std::span<const ribbon::MenuItem> top_bottom_rows();
void data_bars_menu(UiApp& app, widgets::Area& area);
void color_scales_menu(UiApp& app, widgets::Area& area);
void icon_sets_menu(UiApp& app, widgets::Area& area);
std::span<const ribbon::MenuItem> clear_rules_rows();

// ---- Style galleries ----
struct CellStyleSection {
  std::string_view heading;
  std::span<const std::string_view> names;
};
std::span<const CellStyleSection> cell_style_sections();
void show_cell_style_gallery(UiApp& app, widgets::Area& area);
// The miniature of a table style in the rectangle, in the theme's colours.
void paint_table_style_thumbnail(platform::Painter& painter, platform::Rect rect, std::string_view style,
                                 std::span<const std::uint32_t> theme_colors);

// ---- Editing (Home) ----
// AutoSum: "SUM" … "MIN" (never translated) send {"function": name}; "More Functions…" opens
// "insertFunction".
void autosum_menu(UiApp& app, widgets::Area& area);
std::span<const ribbon::MenuItem> fill_rows();
std::span<const ribbon::MenuItem> clear_rows();
std::span<const ribbon::MenuItem> sort_filter_rows();
std::span<const ribbon::MenuItem> find_select_rows();
void fill_menu(UiApp& app, widgets::Area& area);
void clear_menu(UiApp& app, widgets::Area& area);
void sort_filter_menu(UiApp& app, widgets::Area& area);
void find_select_menu(UiApp& app, widgets::Area& area);

// ---- Data ----
std::span<const ribbon::MenuItem> what_if_rows();
std::span<const ribbon::MenuItem> data_validation_rows();
void what_if_menu(UiApp& app, widgets::Area& area);
void data_validation_menu(UiApp& app, widgets::Area& area);
// ---- Formulas ----
// The functions of one catalogue category ("Financial", "DateTime", "Statistical", ...) in a list
// at most 420 high; a click inserts the function by its English name. Installed under each
// category button's id.
void function_category_menu(std::string_view category, UiApp& app, widgets::Area& area);
void function_category_list(std::string_view category, UiApp& app, widgets::Area& area);
// The workbook's visible defined names; a click appends the name to the edit (or "=").
inline constexpr std::string_view USE_IN_FORMULA_MENU = "use_in_formula";
void use_in_formula_menu(UiApp& app, widgets::Area& area);
// The Watch Window's grid: a header, then a row per watched cell with its remove button.
void watch_window_rows(const Json& watches, UiApp& app, widgets::Area& area);

// ---- The sheet tab menu ----
void sheet_tab_menu(UiApp& app, std::size_t sheet, std::string_view name, widgets::Area& area);

}  // namespace quorvel::ui::menus
