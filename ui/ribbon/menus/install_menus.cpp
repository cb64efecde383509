// Hands the menu bodies to the window's menu rows: the ribbon's drop-downs, the shortcut menu over
// cells and the sheet tab menu open them by name.

#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/header_footer_tab.hpp"
#include "ui/ribbon/menus/title_menus.hpp"
#include "ui/ribbon/ribbon.hpp"

namespace quorvel::ui::menus {

namespace {

using Body = void (*)(UiApp&, widgets::Area&);
using Rows = std::span<const ribbon::MenuItem> (*)();

// Holds a plain function pointer, which lets the whole table be constexpr. A function listed here
// needs exactly the Body signature.
struct BodyRow {
  std::string_view name;
  Body body;
};
// For menus that are nothing but fixed rows: the table names the function that supplies the rows,
// and install_menus wraps it in the drawing call, so no separate body function is needed.
struct RowsRow {
  std::string_view name;
  Rows rows;
};

// Pairs each menu name with the function that draws it. A new menu of this kind needs just one
// more line here, since install_menus walks the table.
constexpr BodyRow BODIES[] = {
    {PASTE_MENU, paste_menu},
    {UNDERLINE_MENU, underline_menu},
    {BORDERS_MENU, borders_menu},
    {FILL_COLOR_MENU, fill_color_menu},
    {FONT_COLOR_MENU, font_color_menu},
    {CONDITIONAL_MENU, conditional_format_menu},
    {CELL_STYLES_MENU, show_cell_style_gallery},
    {AUTOSUM_MENU, autosum_menu},
    {FILL_MENU, fill_menu},
    {CLEAR_MENU, clear_menu},
    {SORT_FILTER_MENU, sort_filter_menu},
    {FIND_SELECT_MENU, find_select_menu},
    {WHAT_IF_MENU, what_if_menu},
    {DATA_VALIDATION_MENU, data_validation_menu},
    {USE_IN_FORMULA_MENU, use_in_formula_menu},
    {ribbon::PICTURES_MENU, picture_placement_menu},
    {ribbon::SHAPES_MENU, shapes_menu},
    {ribbon::ICONS_MENU, icon_library_gallery},
    {ribbon::SPARKLINES_MENU, sparkline_menu},
    {ribbon::SYMBOLS_MENU, symbol_gallery},
    {ribbon::THEMES_MENU, themes_menu},
    {ribbon::PAPER_SIZE_MENU, paper_size_menu},
    {NOTES_MENU, notes_menu},
    {QUICK_COMMANDS_MENU, quick_commands_menu},
    {SHARE_MENU, share_menu},
    {DISPLAY_THEME_MENU, display_theme_menu},
};
constexpr RowsRow ROW_MENUS[] = {
    {ORIENTATION_MENU, orientation_rows},     {MERGE_MENU, merge_rows},
    {ACCOUNTING_MENU, accounting_rows},       {INSERT_CELLS_MENU, insert_cells_rows},
    {DELETE_CELLS_MENU, delete_cells_rows},   {CELLS_FORMAT_MENU, cells_format_rows},
    {ribbon::MARGINS_MENU, margins_rows},     {ribbon::PAGE_ORIENTATION_MENU, page_orientation_rows},
    {ribbon::PRINT_AREA_MENU, print_area_rows}, {ribbon::PAGE_BREAKS_MENU, page_breaks_rows},
};

}  // namespace

void install_menus(UiApp& app) {
  for (const BodyRow& row : BODIES) {
    // The lambda captures the pointer by value, so it does not refer back to the loop variable
    // after the loop has ended.
    const Body body = row.body;
    install_view_body(app, ViewKind::Menu, row.name, [body](UiApp& a, widgets::Area& area) {
      body(a, area);
      return true;
    });
  }
  for (const RowsRow& row : ROW_MENUS) {
    const Rows rows = row.rows;
    // Captures the function, not its rows, so rows() runs when the menu is drawn and the static
    // array behind it is built at first use, not during installation.
    install_view_body(app, ViewKind::Menu, row.name, [rows](UiApp& a, widgets::Area& area) {
      (void)ribbon::show_menu_items(a, area, rows());
      return true;
    });
  }
  for (const ribbon::FunctionCategoryButton& button : ribbon::function_category_buttons()) {
    // Only the view is captured, not the text, so the category string handed out by
    // function_category_buttons has to live as long as the installed body.
    const std::string_view category = button.category;
    install_view_body(app, ViewKind::Menu, button.id, [category](UiApp& a, widgets::Area& area) {
      function_category_menu(category, a, area);
      return true;
    });
  }
  // The list is looked up once, at installation, and its span is captured. A menu name that
  // insert_chart_rows does not know would be installed with an empty list, so a new chart menu
  // needs an entry there too.
  for (std::string_view menu : ribbon::INSERT_CHART_MENUS)
    install_view_body(app, ViewKind::Menu, menu, [rows = insert_chart_rows(menu)](UiApp& a, widgets::Area& area) {
      insert_chart_menu(rows, a, area);
      return true;
    });
  // The chart menus name the selected chart; without one they draw nothing.
  install_view_body(app, ViewKind::Menu, ribbon::CHART_TYPE_MENU, [](UiApp& a, widgets::Area& area) {
    // The selection is tested on each draw, not at installation, because it can change or be
    // cleared while the body stays installed.
    if (a.selected_object && a.selected_object->kind == "chart") chart_type_menu(a, a.selected_object->id, area);
    return true;
  });
  install_view_body(app, ViewKind::Menu, ribbon::CHART_ELEMENT_MENU, [](UiApp& a, widgets::Area& area) {
    if (a.selected_object && a.selected_object->kind == "chart") chart_element_menu(a, a.selected_object->id, area);
    return true;
  });
  // This menu and the next share one gallery and differ only in the command it is given:
  // home.formatAsTable here, table.style for the Table Design tab.
  install_view_body(app, ViewKind::Menu, ribbon::TABLE_STYLE_MENU, [](UiApp& a, widgets::Area& area) {
    table_style_gallery(a, area, "home.formatAsTable");
    return true;
  });
  install_view_body(app, ViewKind::Menu, ribbon::TABLE_DESIGN_STYLE_MENU, [](UiApp& a, widgets::Area& area) {
    table_style_gallery(a, area, "table.style");
    return true;
  });
  install_view_body(app, ViewKind::Menu, CELL_MENU, [](UiApp& a, widgets::Area& area) {
    bool acted = false;
    // The object menu gets the first turn, and the cell menu is drawn only if it returns false.
    // Both report through the same flag.
    if (!object_context_menu(a, acted, area)) cell_context_menu(a, acted, area);
    // Returns false once an entry has acted, unlike the table-driven menus above, whose bodies
    // return true on each frame.
    return !acted;
  });
  // The Header & Footer tab's presets name the open edit's sheet and page kind.
  for (const bool footer : {false, true})
    install_view_body(app, ViewKind::Menu, footer ? ribbon::FOOTER_PRESETS_MENU : ribbon::HEADER_PRESETS_MENU,
                      [footer](UiApp& a, widgets::Area& area) {
                        // The edit target is worked out when the menu is drawn, so it follows the
                        // current edit; only the header-or-footer choice is fixed at installation.
                        header_footer_presets_menu(a, header_footer_edit_target(a, footer), area);
                        return true;
                      });
  install_view_body(app, ViewKind::Menu, SHEET_TAB_MENU, [](UiApp& a, widgets::Area& area) {
    // The request says which sheet the menu is for. It is optional, so it must be checked before
    // the dereference below.
    if (!a.sheet_tab_menu) return false;
    const SheetTabMenuRequest& req = *a.sheet_tab_menu;
    sheet_tab_menu(a, req.sheet, req.name, area);
    return true;
  });
}

}  // namespace quorvel::ui::menus
