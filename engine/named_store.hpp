#pragma once
// Feature data kept in the workbook as a hidden workbook-level defined name whose formula is a text
// literal holding compact JSON: scripts, custom views and the watch list travel with the file through
// the defined names alone.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

inline constexpr std::string_view SCRIPTS_STORE = "_sc_scripts";
inline constexpr std::string_view CUSTOM_VIEWS_STORE = "_sc_custom_views";
inline constexpr std::string_view WATCH_STORE = "_sc_watch";

// Values nested deeper than this are not read: copying them would recurse once per level.
inline constexpr std::size_t STORED_JSON_DEPTH_LIMIT = 512;
// Whether the JSON text opens more than `limit` arrays or objects inside one another (brackets inside
// strings not counted).
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

// The characters of the compact JSON one literal of a store's formula holds at most.
inline constexpr std::size_t STORE_PIECE_CHARS = 250;

// The formula text of a value: its compact JSON (keys in byte order, non-ASCII as UTF-8) with every
// double quote doubled, inside double quotes; a text of more than 250 characters as literals of 250
// characters each joined by "&".
std::string named_json_store_formula(const Json& value);
// The value of the first name equal to the key byte for byte, whatever its scope (its formula one
// literal or literals joined by "&"); {} when there is none, its formula is not a quoted JSON text or
// the value nests too deeply.
Json read_named_json_store(const model::NameList& names, std::string_view key);
// Removes every name equal to the key and appends the hidden workbook-level store holding the value.
void write_named_json_store(model::Workbook& workbook, std::string_view key, const Json& value);

}  // namespace quorvel::engine
