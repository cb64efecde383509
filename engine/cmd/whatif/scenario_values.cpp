/*
 * Reads the given cells of one sheet as JSON scalars and returns them in the order of the cells,
 * so callers can pair the two lists by index.
 */
#include "engine/cmd/whatif/scenario_values.hpp"

#include <nlohmann/json.hpp>

#include "engine/value_json.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

std::vector<Json> scenario_cell_values(const model::Sheet& sheet, const std::vector<core::CellRef>& cells) {
  std::vector<Json> out;
  for (const core::CellRef& c : cells) out.push_back(cell_value_to_json_scalar(model::value_at(sheet, c.row, c.col)));
  return out;
}

}  // namespace quorvel::engine
