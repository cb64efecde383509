#pragma once
// Reading a command's parameters as sent (any JSON value): a member by name, a text member.

#include <optional>
#include <string>
#include <string_view>

#include "engine/json.hpp"

namespace quorvel::ui {

// The member `key` of an object, else null (also when `params` is no object).
const engine::Json* member(const engine::Json& params, std::string_view key);
// The member `key` when it is a string.
std::optional<std::string> text_param(const engine::Json& params, std::string_view key);

}  // namespace quorvel::ui
