#pragma once
// The listing of a sheet's conditional-format rules for Manage Rules.

#include <vector>
#include "engine/json.hpp"
#include "model/cond_format_list.hpp"

namespace quorvel::engine {

// One {ranges, rule} per conditional-format entry, in list order: the A1 texts of its ranges and the
// rule's value form.
Json cf_entries_to_json(const model::CondFormatList& entries);

}  // namespace quorvel::engine
