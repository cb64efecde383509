#pragma once
// What the formula and review dialogs work out before they draw: the reference a new name proposes,
// the functions a search finds, the lines of the edit-range list, the Name Manager's grid.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// "=" + the active sheet's name (quoted when it must be) + "!" + the absolute reference of the last
// selection range, or of the active cell: =Sheet1!$B$2:$D$10, ='My Data'!$C$5. None without a sheet.
std::optional<std::string> selection_reference_text(const UiApp& app);

// Insert Function's search: an empty text matches every row; else the name (localized when
// `spanish`) or the English description, ASCII-lowered, contains `lowered_query`.
inline constexpr std::size_t MAX_FUNCTION_MATCHES = 300;
bool function_matches(const Json& row, std::string_view lowered_query, bool spanish);

// One line per edit range ("Staff: B2:D9 (password, unlocked)"), or "No ranges yet.".
std::string edit_range_lines(const Json& ranges);

// The Name Manager's grid: a header row and one row per entry ("name", "value", "refersTo",
// "scope"), its value shown as `values[i]` (the JSON text cut to 30 characters); a click on a name
// selects its row.
void name_manager_list(widgets::Area& area, const Json& names, std::span<const std::string> values, std::size_t& selected);

}  // namespace quorvel::ui
