#pragma once
// The changing cells' current values of a scenario, as plain JSON values.

#include <cstddef>
#include <string>
#include <vector>
#include "core/cell_ref.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

std::vector<Json> scenario_cell_values(const model::Sheet& sheet, const std::vector<core::CellRef>& cells);

}  // namespace quorvel::engine
