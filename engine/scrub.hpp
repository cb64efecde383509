#pragma once
// Copies of command parameters that are safe to keep: what the action log records.

#include "engine/json.hpp"

namespace quorvel::engine {

// A copy of the parameters without any member whose key is "password" or ends in "password", letter
// case ignored, at any depth (inside nested objects and arrays too). Other values are copied whole.
Json drop_password_members(const Json& params);

// Whether a member of that key carries a password and must never be kept.
bool is_password_key(std::string_view key);

}  // namespace quorvel::engine
