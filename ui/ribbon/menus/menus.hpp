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
                                  WHAT_IF_MENU = "what_if", DATA_VALIDATION_MENU = "data_validation",
                                  NOTES_MENU = "notes";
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
// The same menu over a selected floating object: Ask local AI, the object's own editing and Delete
// (by its kind), never the cells' rows. False, drawing nothing, when no object of the active sheet
// is selected.
bool object_context_menu(UiApp& app, bool& acted, widgets::Area& area);
void context_formatting_menu(UiApp& app, bool& acted, widgets::Area& area);
void context_editing_menu(UiApp& app, bool& acted, widgets::Area& area);
// What a click on a table row does, as any control runs its target (`run_target`): a "ui:" row
// opens its dialog (New Comment and New Note the comment dialog, threaded or not), the filter row
// filters the active cell's column by its shown text, a command row runs it.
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
// The table-style gallery: 60 miniatures in the groups Light (21), Medium (28) and Dark (11), 7 a
// row; a click sends `command` ("home.formatAsTable" from Home, "table.style" from Table Design)
// with {"style": the name}.
void table_style_gallery(UiApp& app, widgets::Area& area, std::string_view command);

// ---- Insert ----
struct ChartTypeRow {
  std::string_view label, type, subtype;  // subtype "" where the row has none
};
struct IconLibraryEntry {
  std::string_view name;  // the tooltip and the name sent
  std::uint8_t icon;      // the icon painter's number
};
std::span<const IconLibraryEntry> icon_library();
std::span<const std::string_view> symbol_set();
// The rows of one of the Insert tab's chart-type drop-downs, by its menu name ("insert.chart.line").
std::span<const ChartTypeRow> insert_chart_rows(std::string_view menu);
void picture_placement_menu(UiApp& app, widgets::Area& area);
void shapes_menu(UiApp& app, widgets::Area& area);
void icon_library_gallery(UiApp& app, widgets::Area& area);
void sparkline_menu(UiApp& app, widgets::Area& area);
void symbol_gallery(UiApp& app, widgets::Area& area);
// A click sends "insert.chart" with {"type", "subtype"}, the subtype always present.
void insert_chart_menu(std::span<const ChartTypeRow> rows, UiApp& app, widgets::Area& area);
void notes_menu(UiApp& app, widgets::Area& area);

// ---- Chart Design ----
std::span<const ChartTypeRow> chart_type_rows();
// "chart.set" with {"chart", "type", "subtype"}.
void chart_type_menu(UiApp& app, std::uint32_t chart, widgets::Area& area);
// Legend, data labels and gridlines rows, each "chart.set" with the chart's id.
void chart_element_menu(UiApp& app, std::uint32_t chart, widgets::Area& area);

// ---- Page Layout ----
std::span<const ribbon::MenuItem> page_orientation_rows();
std::span<const ribbon::MenuItem> margins_rows();
std::span<const ribbon::MenuItem> print_area_rows();
std::span<const ribbon::MenuItem> page_breaks_rows();
std::span<const std::string_view> paper_sizes();
void paper_size_menu(UiApp& app, widgets::Area& area);
// Six 12 x 12 swatches (accents 1 to 6) and the preset's name as a button.
void theme_preset_row(std::span<const std::uint32_t> colors, std::string_view name, UiApp& app, widgets::Area& area);
void themes_menu(UiApp& app, widgets::Area& area);

// The header and footer presets: what the button shows and the code stored.
enum class HeaderFooterLabel : std::uint8_t { None, Page, PageOf, Sheet, Book, SheetPage, BookPage };
struct HeaderFooterPreset {
  HeaderFooterLabel label;
  std::string_view code;
};
std::span<const HeaderFooterPreset> header_footer_presets();
// The parameter of the edited text: page kind 0 every page, 1 even pages, 2 the first page.
std::string_view header_footer_key(std::uint8_t page_kind, bool footer);
struct HeaderFooterMenuTarget {
  std::size_t sheet = 0;  // the sheet being edited (0 when no edit is in progress)
  std::string sheet_name, book_name;
  std::uint8_t page_kind = 0;
  bool footer = false;  // opened by the Footer button
  // Ends the header or footer edit without storing what was typed (the page layout view's).
  void (*end_edit)(UiApp&) = nullptr;
};
// Seven buttons; a click ends the edit, then sends "pageLayout.headerFooter" with {"sheet", key: code}.
void header_footer_presets_menu(UiApp& app, const HeaderFooterMenuTarget& target, widgets::Area& area);
// The target of the open header or footer edit (the sheet, its name, the book's name, the page
// kind); the defaults without one.
HeaderFooterMenuTarget header_footer_edit_target(const UiApp& app, bool footer);

// ---- The sheet tab menu ----
void sheet_tab_menu(UiApp& app, std::size_t sheet, std::string_view name, widgets::Area& area);

// ---- The field menu of the PivotTable Fields pane ----
// What the pane hands the menu of one area entry, read anew every frame while the menu is open.
struct PivotFieldMenu {
  std::string_view area;  // "filters", "columns", "rows" or "values"
  bool is_values_group = false;  // the entry is the "Σ Values" marker
  Language language = Language::English;
  std::string_view pivot, field;
};
// The rows: moves to the other areas (for the marker only rows and columns, and nothing after), then
// sort and group (values: summarize and show as), then Remove Field; labels through `tr`.
void pivot_field_menu(const PivotFieldMenu& menu, UiApp& app, widgets::Area& area);

}  // namespace quorvel::ui::menus
