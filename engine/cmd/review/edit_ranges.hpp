#pragma once
// The listing of a sheet's allow-edit ranges.

#include <vector>
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// One object per edit range: {password, range, title, unlocked}.
Json edit_ranges_to_json(const model::Sheet& sheet, const std::vector<model::EditRange>& ranges,
                         const OpenWorkbook& book);

}  // namespace quorvel::engine
