#pragma once
// A cell's value in the form `range.setValues` takes, for the data import commands.

#include <cstdint>
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The value shown at the cell as `range.setValues` takes it.
Json cell_value_for_set_values(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

}  // namespace quorvel::engine
