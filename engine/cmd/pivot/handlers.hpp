#pragma once
// The handlers of the pivot commands.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
}
namespace quorvel::engine::pivot {
struct PivotCache;
}

namespace quorvel::engine::pivot_cmd {

// The source text `source` (or `range`) names, else the table or region at the selection.
core::Result<std::string, EngineError> pivot_source_param(const Engine& engine, const Json& params);
bool pivot_name_exists(const model::SheetList& sheets, std::string_view name);
std::string default_pivot_name(const model::SheetList& sheets);

CommandResult insert_pivot_table(Engine& engine, const Json& params);
CommandResult summarize_pivot(Engine& engine, const Json& params);
CommandResult change_pivot_source(Engine& engine, const Json& params);

CommandResult pivot_list(Engine& engine, const Json& params);
CommandResult pivot_fields(Engine& engine, const Json& params);

CommandResult pivot_add_field(Engine& engine, const Json& params);
CommandResult pivot_remove_field(Engine& engine, const Json& params);
CommandResult pivot_move_field(Engine& engine, const Json& params);
CommandResult pivot_value_settings(Engine& engine, const Json& params);
CommandResult pivot_filter(Engine& engine, const Json& params);
CommandResult pivot_sort(Engine& engine, const Json& params);
CommandResult pivot_group(Engine& engine, const Json& params);
CommandResult pivot_collapse(Engine& engine, const Json& params);

// One handler for the layout, report layout and style commands; grand totals and subtotals translate
// their parameters into its.
CommandResult pivot_layout(Engine& engine, const Json& params);
CommandResult pivot_grand_totals(Engine& engine, const Json& params);
CommandResult pivot_subtotals(Engine& engine, const Json& params);
CommandResult pivot_refresh(Engine& engine, const Json& params);
CommandResult refresh_all_pivots(Engine& engine, const Json& params);
CommandResult pivot_delete(Engine& engine, const Json& params);

CommandResult pivot_calculated_field(Engine& engine, const Json& params);

// At most five suggested layouts for a source, in template order.
Json suggest_pivots(const model::Workbook& workbook, const pivot::PivotCache& cache);
void push_suggestion(Json& list, std::string title, Json rows, Json columns, Json values);
bool is_category_field(const model::Workbook& workbook, const pivot::PivotCache& cache, std::size_t field,
                       std::size_t records);
CommandResult recommended_pivot_tables(Engine& engine, const Json& params);

CommandResult insert_pivot_chart(Engine& engine, const Json& params);

}  // namespace quorvel::engine::pivot_cmd
