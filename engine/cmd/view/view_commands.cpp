// The view and page-layout module's tables: frozen panes, the sheet's display switches, zoom, the
// formula bar, and the page setup of the active sheet; the view modes, custom views and windows; and
// the theme's parts and the sheet background. Each row names its handler; handlers.hpp lists them by
// topic.

#include <string_view>

#include "engine/catalogue.hpp"
#include "engine/cmd/automate/handlers.hpp"  // Macros lists the scripts
#include "engine/cmd/view/handlers.hpp"

namespace quorvel::engine {

namespace {

// Describes commands as data: three functions each build and return a list of rows that tie an id
// and menu path to an enable check, a handler and its flags. A row's parameter text is
// documentation only, so it has to be kept in step with what the handler reads. The window rows
// are marked as reaching other books and the rest as staying in the workbook, except the
// background row, which decides per call through background_reaches_host. The \x escapes spell
// UTF-8 bytes; a hex digit placed straight after one would be read as part of it.
constexpr std::string_view HEADER_FOOTER_PARAMS =
    "{sheet?, header?: \"&C&P\", footer?: \"&CPage &P of &N\", differentFirst?: bool, differentOddEven?: bool, "
    "firstHeader?, firstFooter?, evenHeader?, evenFooter?} or one section: {sheet?, page?: odd|even|first, "
    "part: header|footer, section: left|center|right, text: \"Page &[Page] of &[Pages]\"} (field names or codes) "
    "\xE2\x86\x92 {header, footer, differentFirst, differentOddEven, firstHeader, firstFooter, evenHeader, "
    "evenFooter}";

}  // namespace

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> view_page_layout_commands() {
  // clang-format off
  return {
    {std::nullopt, "view.freezePanes", "Freeze Panes", {"View", "Window", "Freeze Panes"},
     "{cell?: \"B2\" (rows above and columns left of it freeze)}",
     requires_open_workbook, view::freeze_panes, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.freezeTopRow", "Freeze Top Row", {"View", "Window", "Freeze Panes"},
     "{}",
     requires_open_workbook, view::freeze_top_row, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.freezeFirstColumn", "Freeze First Column", {"View", "Window", "Freeze Panes"},
     "{}",
     requires_open_workbook, view::freeze_first_column, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.unfreezePanes", "Unfreeze Panes", {"View", "Window", "Freeze Panes"},
     "{}",
     requires_open_workbook, view::unfreeze_panes, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.gridlines", "Gridlines", {"View", "Show"},
     "{on?}",
     requires_open_workbook, view::gridlines, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.headings", "Headings", {"View", "Show"},
     "{on?}",
     requires_open_workbook, view::headings, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.showZeros", "Show Zeros", {},
     "{on?}",
     requires_open_workbook, view::show_zeros, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.rightToLeft", "Sheet Right-to-Left", {"Page Layout", "Sheet Options"},
     "{on?}",
     requires_open_workbook, view::right_to_left, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.zoom", "Zoom", {"View", "Zoom"},
     "{percent: 10..400}",
     requires_open_workbook, view::zoom, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.zoom100", "100%", {"View", "Zoom"},
     "{}",
     requires_open_workbook, view::zoom_100, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "view.formulaBar", "Formula Bar", {"View", "Show"},
     "{on?: bool}",
     always_enabled, view::formula_bar, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.zoomToSelection", "Zoom to Selection", {"View", "Zoom"},
     "{viewWidth?, viewHeight?}",
     requires_open_workbook, view::zoom_to_selection, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.orientation", "Orientation", {"Page Layout", "Page Setup"},
     "{orientation: portrait|landscape}",
     requires_open_workbook, view::orientation, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.size", "Size", {"Page Layout", "Page Setup"},
     "{paper: Letter|Legal|A4|A3|A5|Tabloid|Executive}",
     requires_open_workbook, view::paper_size, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.margins", "Margins", {"Page Layout", "Page Setup"},
     "{preset?: normal|wide|narrow, left?, right?, top?, bottom?, header?, footer? (inches)}",
     requires_open_workbook, view::margins, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.printArea", "Set Print Area", {"Page Layout", "Page Setup", "Print Area"},
     "{range?, clear?: bool}",
     requires_open_workbook, view::print_area, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.printTitles", "Print Titles", {"Page Layout", "Page Setup"},
     "{rows?: \"1:1\", cols?: \"A:A\"}",
     requires_open_workbook, view::print_titles, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.scaleToFit", "Scale to Fit", {"Page Layout", "Scale to Fit"},
     "{scale?: 100, width?: pages, height?: pages}",
     requires_open_workbook, view::scale_to_fit, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.printGridlines", "Print Gridlines", {"Page Layout", "Sheet Options"},
     "{on?}",
     requires_open_workbook, view::print_gridlines, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.printHeadings", "Print Headings", {"Page Layout", "Sheet Options"},
     "{on?}",
     requires_open_workbook, view::print_headings, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.breaks", "Breaks", {"Page Layout", "Page Setup"},
     "{insert?: bool, remove?: bool, reset?: bool, cell?}",
     requires_open_workbook, view::page_breaks, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.headerFooter", "Header & Footer", {"Insert", "Text"},
     HEADER_FOOTER_PARAMS,
     requires_open_workbook, view::header_footer, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.theme", "Themes", {"Page Layout", "Themes"},
     "{name: Plenk|Slate|Meadow|Ember|Ocean|Orchid|Graphite, colors?: [12 hex], majorFont?, minorFont?}",
     requires_open_workbook, view::theme, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// The View tab's view modes, custom views, windows, ruler and Macros (which lists the scripts).
std::vector<CommandSpec> view_window_commands() {
  // clang-format off
  return {
    {std::nullopt, "view.normal", "Normal", {"View", "Workbook Views"},
     "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)",
     requires_open_workbook, view::view_normal, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.pageLayout", "Page Layout", {"View", "Workbook Views"},
     "{sheet?} \xE2\x86\x92 {view}: pages on paper with rulers; headers and footers are edited in place (per "
     "sheet, saved with the file)",
     requires_open_workbook, view::view_page_layout, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.pageBreakPreview", "Page Break Preview", {"View", "Workbook Views"},
     "{sheet?} \xE2\x86\x92 {view} (per sheet, saved with the file)",
     requires_open_workbook, view::view_page_break_preview, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.customViews", "Custom Views\xE2\x80\xA6", {"View", "Workbook Views"},
     "{save?: name, show?: name, delete?: name} \xE2\x86\x92 list",
     requires_open_workbook, view::view_custom_views, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.split", "Split", {"View", "Window"},
     "{} (toggles a split at the active cell; shown as frozen panes in this version)",
     requires_open_workbook, view::view_split, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.newWindow", "New Window", {"View", "Window"},
     "{} opens a second window on the same workbook (a linked copy)",
     requires_open_workbook, view::view_new_window, true, false, {}, REACHES_OTHER_BOOKS},
    {std::nullopt, "view.arrangeAll", "Arrange All", {"View", "Window"},
     "{}",
     requires_open_workbook, view::accept_without_effect, true, false, {}, REACHES_OTHER_BOOKS},
    {std::nullopt, "view.hideWindow", "Hide", {"View", "Window"},
     "{}",
     requires_open_workbook, view::view_hide_window, true, false, {}, REACHES_OTHER_BOOKS},
    {std::nullopt, "view.unhideWindow", "Unhide\xE2\x80\xA6", {"View", "Window"},
     "{index?}",
     requires_open_workbook, view::view_unhide_window, true, false, {}, REACHES_OTHER_BOOKS},
    {std::nullopt, "view.switchWindows", "Switch Windows", {"View", "Window"},
     "{} \xE2\x86\x92 open windows",
     always_enabled, view::view_switch_windows, false, false, {}, REACHES_OTHER_BOOKS},
    {std::nullopt, "view.ruler", "Ruler", {"View", "Show"},
     "{on?} \xE2\x86\x92 {on}: rulers in Page Layout view (an application option)",
     requires_open_workbook, view::view_ruler, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "view.macros", "Macros", {"View", "Macros"},
     "{} \xE2\x86\x92 scripts",
     requires_open_workbook, automate::automate_all_scripts, false, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

// Page Layout's theme Colors, Fonts and Effects, and the sheet Background.
std::vector<CommandSpec> view_theme_part_commands() {
  // clang-format off
  return {
    {std::nullopt, "pageLayout.themeColors", "Colors", {"Page Layout", "Themes"},
     "{name: theme name | colors: [12 hex]}",
     requires_open_workbook, view::page_layout_theme_colors, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.themeFonts", "Fonts", {"Page Layout", "Themes"},
     "{major, minor}",
     requires_open_workbook, view::page_layout_theme_fonts, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.themeEffects", "Effects", {"Page Layout", "Themes"},
     "{name} (chart effects preset; stored with the theme name)",
     requires_open_workbook, view::accept_without_effect, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.background", "Background", {"Page Layout", "Page Setup"},
     "{path? | clear?: bool} (sheet background picture)",
     requires_open_workbook, view::page_layout_background, true, true, {},
     HostReach::host_when(view::background_reaches_host)},
  };
  // clang-format on
}

}  // namespace quorvel::engine
