#pragma once
// The forecast sheet command and the readers of its parameters.

#include <optional>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}  // namespace quorvel::engine

namespace quorvel::engine::forecast {

CommandResult forecast_sheet_command(Engine& engine, const Json& params);
// A number, or a text such as "95%" read as 95; none when absent or an empty text.
core::Result<std::optional<double>, EngineError> forecast_number_param(const Json& params, std::string_view key);
// A number, or a text typed as a number or date.
core::Result<std::optional<double>, EngineError> timeline_value_param(const Json& params, std::string_view key,
                                                                      bool date1904);
// The cells of a one-column or one-row range, in order; at most 10,001.
core::Result<std::vector<core::CellRef>, EngineError> forecast_range_cells(const core::RangeRef& range);

}  // namespace quorvel::engine::forecast
