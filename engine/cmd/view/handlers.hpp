#pragma once
// The handlers of the view and page-layout module's rows; the table in view_commands.cpp names each
// of them in its row.

#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::view {

// Frozen panes, zoom and the formula bar (view_handlers.cpp).
CommandResult freeze_panes(Engine& engine, const Json& params);
CommandResult freeze_top_row(Engine& engine, const Json& params);
CommandResult freeze_first_column(Engine& engine, const Json& params);
CommandResult unfreeze_panes(Engine& engine, const Json& params);
CommandResult zoom(Engine& engine, const Json& params);
CommandResult zoom_100(Engine& engine, const Json& params);
CommandResult zoom_to_selection(Engine& engine, const Json& params);
CommandResult formula_bar(Engine& engine, const Json& params);

// The sheet's display and print switches (view_handlers.cpp).
CommandResult gridlines(Engine& engine, const Json& params);
CommandResult headings(Engine& engine, const Json& params);
CommandResult show_zeros(Engine& engine, const Json& params);
CommandResult right_to_left(Engine& engine, const Json& params);
CommandResult print_gridlines(Engine& engine, const Json& params);
CommandResult print_headings(Engine& engine, const Json& params);

// Page setup (page_setup.cpp).
CommandResult orientation(Engine& engine, const Json& params);
CommandResult paper_size(Engine& engine, const Json& params);
CommandResult margins(Engine& engine, const Json& params);
CommandResult print_area(Engine& engine, const Json& params);
CommandResult print_titles(Engine& engine, const Json& params);
CommandResult scale_to_fit(Engine& engine, const Json& params);
CommandResult page_breaks(Engine& engine, const Json& params);
CommandResult header_footer(Engine& engine, const Json& params);

// The workbook theme (theme.cpp).
CommandResult theme(Engine& engine, const Json& params);

// Theme colours and fonts, and the sheet background (theme_parts.cpp).
inline constexpr std::string_view SHEET_BACKGROUND_ALT = "Sheet background";
CommandResult page_layout_theme_colors(Engine& engine, const Json& params);
CommandResult page_layout_theme_fonts(Engine& engine, const Json& params);
CommandResult page_layout_background(Engine& engine, const Json& params);
// Whether Background with these parameters reads its picture from a file (not clearing, no `base64`).
bool background_reaches_host(const Json& params);

// View modes, windows and rulers (windows.cpp).
CommandResult view_normal(Engine& engine, const Json& params);
CommandResult view_page_layout(Engine& engine, const Json& params);
CommandResult view_page_break_preview(Engine& engine, const Json& params);
CommandResult view_split(Engine& engine, const Json& params);
CommandResult view_new_window(Engine& engine, const Json& params);
// Ignores its parameters, changes nothing and answers null.
CommandResult accept_without_effect(Engine& engine, const Json& params);
CommandResult view_hide_window(Engine& engine, const Json& params);
CommandResult view_unhide_window(Engine& engine, const Json& params);
CommandResult view_switch_windows(Engine& engine, const Json& params);
CommandResult view_ruler(Engine& engine, const Json& params);

// Custom views (custom_views.cpp).
CommandResult view_custom_views(Engine& engine, const Json& params);

}  // namespace quorvel::engine::view
