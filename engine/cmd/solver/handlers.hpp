#pragma once
// The handlers of the Solver's two commands and the parameter readers they share.

#include <cstdint>
#include <string>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}  // namespace quorvel::engine

namespace quorvel::engine::solver {

CommandResult solver_command(Engine& engine, const Json& params);
CommandResult solver_report_command(Engine& engine, const Json& params);

// `maxEvaluations`: a JSON number from 1, truncated, at most 200,000; anything else 20,000.
std::uint64_t read_max_evaluations(const Json& params);
// A variable cell's value as a start value: numbers and booleans, everything else 0.
double cell_number_or_zero(const core::Value& value);
// "B2": column letters and row, no sheet and no "$".
std::string plain_cell_key(core::CellRef cell);
// The object with every key of `over` written over it.
Json merge_params(Json base, const Json& over);

}  // namespace quorvel::engine::solver
