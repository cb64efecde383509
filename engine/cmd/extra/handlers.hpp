#pragma once
// The handlers of the extra module's rows, one file per topic; the table in extra_commands.cpp names
// each of them in its row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;

inline constexpr std::string_view CHECKBOX_FORMAT = "checkbox";
// A cell whose style in force carries the checkbox number format (a style id beyond the table reads
// as style 0).
bool is_checkbox_cell(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                      std::uint32_t col);
}

namespace quorvel::engine::extra {

// ---- Chart design and format (chart_design.cpp) ----

struct TargetChart {
  std::size_t sheet = 0;
  std::size_t chart = 0;
};
// The chart a chart command works on: on the active sheet, the first chart with the id `chart`, or the
// last chart without one; "no chart on this sheet" (subject `chart`).
core::Result<TargetChart, EngineError> find_target_chart(const Engine& engine, const Json& params);
// A new trend line from `type`, `order`, `period`, `forward`, `backward`, `displayEquation` and
// `displayRSquared`.
core::Result<model::Trendline, EngineError> trendline_from_params(const Json& params);

CommandResult chart_add_element(Engine& engine, const Json& params);
CommandResult chart_quick_layout(Engine& engine, const Json& params);
CommandResult chart_change_colors(Engine& engine, const Json& params);
CommandResult chart_format_selection(Engine& engine, const Json& params);
CommandResult chart_shape_fill(Engine& engine, const Json& params);
CommandResult chart_shape_outline(Engine& engine, const Json& params);

// ---- Chart data, type and place (chart_data.cpp) ----

CommandResult chart_select_data(Engine& engine, const Json& params);
CommandResult chart_change_type(Engine& engine, const Json& params);
CommandResult chart_move(Engine& engine, const Json& params);

// ---- Arrange (arrange.cpp) ----

CommandResult arrange_bring_forward(Engine& engine, const Json& params);
CommandResult arrange_send_backward(Engine& engine, const Json& params);
CommandResult arrange_selection_pane(Engine& engine, const Json& params);
CommandResult arrange_align(Engine& engine, const Json& params);
CommandResult arrange_group(Engine& engine, const Json& params);
CommandResult arrange_rotate(Engine& engine, const Json& params);
// The shape a shape command works on: the one with the id `id`, else the last (topmost); null when
// there is none.
model::Shape* shape_by_id_or_last(model::RunList<model::Shape>& shapes, std::optional<std::uint32_t> id);

// ---- View modes, windows and rulers (windows.cpp) ----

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

// ---- Custom views (custom_views.cpp) ----

CommandResult view_custom_views(Engine& engine, const Json& params);

// ---- Scripts (scripts.cpp) ----

// The elements of a script one run looks at, skipped ones included.
inline constexpr std::size_t SCRIPT_ELEMENT_BUDGET = 100'000;
CommandResult automate_record_actions(Engine& engine, const Json& params);
CommandResult automate_new_script(Engine& engine, const Json& params);
// Also the handler of the View tab's Macros.
CommandResult automate_all_scripts(Engine& engine, const Json& params);
CommandResult automate_run_script(Engine& engine, const Json& params);
CommandResult automate_delete_script(Engine& engine, const Json& params);

// ---- Table tools (table_tools.cpp) ----

CommandResult table_resize(Engine& engine, const Json& params);
CommandResult table_remove_duplicates(Engine& engine, const Json& params);

// ---- Data import (data_import.cpp) ----

// From Text/CSV and Get Data: delimited text or a JSON array of objects into a new sheet's table.
CommandResult import_text_data(Engine& engine, const Json& params);
CommandResult data_from_table_range(Engine& engine, const Json& params);
CommandResult data_queries_connections(Engine& engine, const Json& params);

// ---- Checkboxes (checkboxes.cpp) ----

// The cells one range of Insert Checkbox may hold, and the cells of each selected range a toggle
// looks at.
inline constexpr std::uint64_t CHECKBOX_CELL_LIMIT = 100'000;
CommandResult insert_checkbox(Engine& engine, const Json& params);
CommandResult cell_toggle_checkbox(Engine& engine, const Json& params);

// ---- Theme parts and background (theme_parts.cpp) ----

inline constexpr std::string_view SHEET_BACKGROUND_ALT = "Sheet background";
CommandResult page_layout_theme_colors(Engine& engine, const Json& params);
CommandResult page_layout_theme_fonts(Engine& engine, const Json& params);
CommandResult page_layout_background(Engine& engine, const Json& params);
// Whether Background with these parameters reads its picture from a file (not clearing, no `base64`).
bool background_reaches_host(const Json& params);

// ---- Home extras (home_extras.cpp) ----

CommandResult home_draw_border(Engine& engine, const Json& params);
CommandResult home_new_cell_style(Engine& engine, const Json& params);
CommandResult home_add_ins(Engine& engine, const Json& params);

// ---- Function library (function_menus.cpp) ----

CommandResult formulas_recently_used(Engine& engine, const Json& params);
CommandResult formulas_financial(Engine& engine, const Json& params);
CommandResult formulas_logical(Engine& engine, const Json& params);
CommandResult formulas_text(Engine& engine, const Json& params);
CommandResult formulas_date_time(Engine& engine, const Json& params);
CommandResult formulas_lookup_reference(Engine& engine, const Json& params);
CommandResult formulas_math_trig(Engine& engine, const Json& params);
CommandResult formulas_more_functions(Engine& engine, const Json& params);
CommandResult formulas_use_in_formula(Engine& engine, const Json& params);

// ---- Watch window (watch_window.cpp) ----

CommandResult formulas_watch_window(Engine& engine, const Json& params);

// ---- Parameter readers shared by the module ----

// A JSON non-negative integer, values from 4294967295 up taken as 4294967295; none otherwise.
std::optional<std::uint32_t> id_param(const Json& params, std::string_view key);
std::optional<std::uint32_t> id_value(const Json& value);

}  // namespace quorvel::engine::extra
