#pragma once
// Copies of command parameters that are safe to keep: what the action log records.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/json.hpp"

namespace quorvel::engine {

// Strings longer than this are kept only in part.
inline constexpr std::size_t LOGGED_TEXT_LIMIT = 4'096;

// A copy of the parameters without any member whose key is "password" or ends in "password", letter
// case ignored, at any depth (inside nested objects and arrays too). A string of more than
// LOGGED_TEXT_LIMIT bytes (a pasted clipboard, say) is kept as its first bytes, cut at a character
// boundary, followed by "… [N bytes]" with its full length. Other values are copied whole.
Json drop_password_members(const Json& params);

// Removes in place every member whose key is a password key (as above, at any depth); nothing is cut.
void remove_password_members(Json& params);

// Makes the parameters in place what drop_password_members gives (password members removed, long
// strings cut), for a caller that keeps them and needs them no more as they were.
void keep_for_log(Json& params);

// The string as the action log keeps it (see above).
std::string capped_log_text(const std::string& text);

// Overwrites in place the text of every password member (as above, at any depth), so that no copy
// of a password given to a command outlives the command in memory.
void wipe_password_members(Json& params);

// Whether a member of that key carries a password and must never be kept.
bool is_password_key(std::string_view key);

}  // namespace quorvel::engine
