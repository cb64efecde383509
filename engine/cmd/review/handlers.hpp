#pragma once
// The review module's handlers: sheet and workbook protection and the ranges a protected sheet
// lets users edit.

#include <cstdint>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

struct Engine;

// The older 64-bit verifier some stored sheets carry: FNV-1a over the password's UTF-8 bytes, from
// this system's own start value.
std::uint64_t older_password_hash(std::string_view password);

}  // namespace quorvel::engine

namespace quorvel::engine::review {

CommandResult protect_sheet(Engine& engine, const Json& params);
CommandResult unprotect_sheet(Engine& engine, const Json& params);
CommandResult protect_workbook(Engine& engine, const Json& params);
CommandResult allow_edit_ranges(Engine& engine, const Json& params);
CommandResult workbook_statistics(Engine& engine, const Json& params);
CommandResult check_accessibility(Engine& engine, const Json& params);
CommandResult previous_comment(Engine& engine, const Json& params);
CommandResult next_comment(Engine& engine, const Json& params);
CommandResult show_comments(Engine& engine, const Json& params);
CommandResult show_all_notes(Engine& engine, const Json& params);
CommandResult convert_to_comments(Engine& engine, const Json& params);

}  // namespace quorvel::engine::review
