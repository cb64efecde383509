#pragma once
// The handlers of the automate module's rows: scripts, named lists of command requests kept in the
// workbook; the table in automate_commands.cpp names each of them in its row.

#include <cstddef>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::automate {

// ---- Scripts (scripts.cpp) ----

// The elements of a script one run looks at, skipped ones included.
inline constexpr std::size_t SCRIPT_ELEMENT_BUDGET = 100'000;
CommandResult automate_record_actions(Engine& engine, const Json& params);
CommandResult automate_new_script(Engine& engine, const Json& params);
// Also the handler of the View tab's Macros.
CommandResult automate_all_scripts(Engine& engine, const Json& params);
CommandResult automate_run_script(Engine& engine, const Json& params);
CommandResult automate_delete_script(Engine& engine, const Json& params);

}  // namespace quorvel::engine::automate
