#pragma once
// The file module's handlers that live outside file_commands.cpp, and what they share with it.

#include <string>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::file {

// Queues the request to show the named dialog with its arguments.
void queue_dialog(Engine& engine, std::string name, Json args);
// The same with no arguments (an empty object).
void queue_dialog(Engine& engine, std::string name);

// Saving and exporting (save_commands.cpp).
CommandResult save(Engine& engine, const Json& params);
CommandResult save_as(Engine& engine, const Json& params);
CommandResult save_bytes(Engine& engine, const Json& params);
CommandResult export_csv(Engine& engine, const Json& params);
CommandResult export_html(Engine& engine, const Json& params);

// The document properties and the options (properties.cpp).
CommandResult properties(Engine& engine, const Json& params);
CommandResult options(Engine& engine, const Json& params);

}  // namespace quorvel::engine::file
