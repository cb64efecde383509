#pragma once
// The handlers of the extra module's rows, one file per topic; the table in extra_commands.cpp names
// each of them in its row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"

namespace quorvel::engine {
struct Engine;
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
model::Shape* shape_by_id_or_last(std::vector<model::Shape>& shapes, std::optional<std::uint32_t> id);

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

// ---- Parameter readers shared by the module ----

// A JSON non-negative integer, values from 4294967295 up taken as 4294967295; none otherwise.
std::optional<std::uint32_t> id_param(const Json& params, std::string_view key);
std::optional<std::uint32_t> id_value(const Json& value);

}  // namespace quorvel::engine::extra
