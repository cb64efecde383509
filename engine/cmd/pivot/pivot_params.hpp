#pragma once
// What the pivot commands share: the PivotTable a command works on, the area, function and grouping
// names, `position`, `replace` and field lists, and the frame that edits one PivotTable and rewrites
// its report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/pivot.hpp"

namespace quorvel::engine {
struct Engine;
struct EditTransaction;
}
namespace quorvel::engine::pivot {
struct PivotCache;
}

namespace quorvel::engine::pivot_cmd {

struct PivotAddress {
  std::size_t sheet = 0;
  std::size_t pivot = 0;
};

// The PivotTable `pivot` names (a name in any ASCII case or an id, the active sheet searched first),
// or without it the one at the active cell, else the active sheet's last.
core::Result<PivotAddress, EngineError> resolve_pivot(const Engine& engine, const Json& params);

// "rows", "columns", "values" or "filters"; errors under `command`.
core::Result<std::string, EngineError> parse_pivot_area(std::string_view command, const Json* value);
std::optional<model::PivotFunc> parse_pivot_func(std::optional<std::string_view> text);
std::optional<model::DateGroup> parse_date_group(std::optional<std::string_view> text);

// A non-negative whole number written without fraction or exponent, capped at 4,294,967,295.
std::optional<std::uint64_t> position_param(const Json& params, std::string_view key = "position");
bool replace_param(const Json& params);
// The text of `field`, else "missing `field`" under `command`.
core::Result<std::string, EngineError> field_param(std::string_view command, const Json& params);
// None, one text, or an array's first 512 entries.
std::vector<Json> field_spec_list(const Json* value);

std::string_view pivot_func_key(model::PivotFunc func);
std::string_view show_as_key(model::ShowAs show);

// A report was written, cleared or moved: its cells, whatever they held, are values or nothing now,
// on the sheets where they were (an added sheet is found and recalculated in full), so the
// recalculation follows the cells written rather than recomputing every formula.
void recalculate_after_report(EditTransaction& tx);

// The step of a framed command: changes the working copy, reads the snapshot of the source.
using PivotStep = std::function<CommandResult(model::PivotTable& table, const pivot::PivotCache& cache)>;
// Runs `step` on a copy of the PivotTable in an edit transaction, stores it and rewrites the report;
// the step's object with "range" added.
CommandResult run_pivot_edit(Engine& engine, const Json& params, PivotAddress address, bool replace,
                             const PivotStep& step);

}  // namespace quorvel::engine::pivot_cmd
