#pragma once
// Keeping the stored scenarios on their cells when the sheet they set changes shape or name.

#include <string_view>

#include "formula/adjust.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The text a changing cell's address becomes when its cell is deleted.
inline constexpr std::string_view SCENARIO_DELETED_CELL = "#REF!";

// Moves the changing cells of the scenarios of `shifted_sheet` with the edit; a cell the edit deletes
// becomes "#REF!". Nothing is written when no scenario changes.
void shift_scenario_cells(model::Workbook& workbook, std::string_view shifted_sheet, const formula::GridEdit& shift);
// The scenarios of the sheet `old_name` take its new name.
void rename_scenario_sheet(model::Workbook& workbook, std::string_view old_name, std::string_view new_name);

}  // namespace quorvel::engine
