#pragma once
// The one road by which anything queries or changes the workbooks: look the command up, check that it
// can run, run it, log it, record its undo step.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/command_result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

struct Engine;
struct CommandSpec;

// Runs the command with its parameters (null reads as {}). A command that a running command runs is
// part of it: it is neither logged nor given an undo step of its own, and the outer command is logged
// once and records one step. A command that fails, by its error or unexpectedly (the internal error),
// leaves the active workbook as it was before the command: its model, selection, calculation graph,
// undo and redo history, and the action log.
CommandResult run_command(Engine& engine, std::string_view id, Json params);
// Runs the command inside the running one, as a step of a script: it leaves no undo step of its own,
// but a successful run of a recorded command joins the action log as the user's own run would.
CommandResult run_logged_step(Engine& engine, std::string_view id, Json params);
// The same with an error turned into its text.
core::Result<Json, std::string> run_command_for_ui(Engine& engine, std::string_view id, Json params);
// Runs the command inside the running one as a change of its own: when it replaces the workbook it
// leaves its own undo step (a recording's saving), though it is not logged.
CommandResult run_as_own_step(Engine& engine, std::string_view id, Json params);

// The error of a script step whose command would reach outside the workbook (files, links, programs,
// servers or host dialogs): such a command is refused while a script runs.
EngineError host_reach_refusal(std::string_view id);
// The error of a script step whose command would reach the other open workbooks (make another book
// active, open, create, close, hide or unhide a window, list the windows): a script acts on the
// workbook that holds it and no other.
EngineError other_book_refusal(std::string_view id);
// Why a script may not run the command `id` (found as `def`) with these parameters: one of the two
// refusals above, or none.
std::optional<EngineError> script_refusal(std::string_view id, const CommandSpec& def, const Json& params);

// The label an undo step carries: the command's label without trailing "…".
std::string undo_label(std::string_view label);

}  // namespace quorvel::engine
