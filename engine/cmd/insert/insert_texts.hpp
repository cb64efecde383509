/*
 * Holds fixed user-facing refusal texts as compile-time string views over literals, so each view
 * stays valid for the whole run; being inline, the constants can be included in several source
 * files without clashing definitions, while code that needs a std::string has to build one
 * explicitly.
 */
#pragma once
// The messages the table commands give, shared by their handlers and bodies.

#include <string_view>

namespace quorvel::engine::insert {

inline constexpr std::string_view TABLE_OVERLAP_TEXT = "A table can't overlap another table.";
inline constexpr std::string_view TABLE_ARRAY_TEXT = "Multi-cell array formulas aren't allowed in tables.";
inline constexpr std::string_view TABLE_NAME_INVALID_TEXT = "The name that you entered is not valid.";
inline constexpr std::string_view TABLE_NAME_TAKEN_TEXT = "The name entered already exists. Enter a unique name.";
inline constexpr std::string_view TABLE_SHIFT_TEXT =
    "This operation isn't allowed: it would shift cells in a table on your worksheet.";
inline constexpr std::string_view DATA_LOSS_TEXT =
    "To prevent possible loss of data, cells can't be pushed off the end of the worksheet.";
inline constexpr std::string_view TOTAL_ROW_NO_ROOM_TEXT = "There's no room below the table for the total row.";

}  // namespace quorvel::engine::insert
