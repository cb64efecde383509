// The review module's table: protection and edit ranges. Each row names its handler; handlers.hpp lists them.

#include <string_view>

#include <nlohmann/json.hpp>  // the handlers' result type, for the rows' function objects

#include "engine/catalogue.hpp"
#include "engine/cmd/review/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> review_commands() {
  // clang-format off
  return {
    {std::nullopt, "review.protectSheet", "Protect Sheet\xE2\x80\xA6", {"Review", "Protect"},
     "{password?, formatCells?, formatColumns?, formatRows?, insertRows?, insertColumns?, deleteRows?, "
     "deleteColumns?, sort?, autofilter?}",
     requires_open_workbook, review::protect_sheet, true, true, {}},
    {std::nullopt, "review.unprotectSheet", "Unprotect Sheet", {"Review", "Protect"},
     "{password?}",
     requires_open_workbook, review::unprotect_sheet, true, true, {}},
    {std::nullopt, "review.protectWorkbook", "Protect Workbook", {"Review", "Protect"},
     "{on?: bool (default: toggle), password?} (structure protection; unprotecting needs the password when one was "
     "set)",
     requires_open_workbook, review::protect_workbook, true, true, {}},
    {std::nullopt, "review.allowEditRanges", "Allow Edit Ranges\xE2\x80\xA6", {"Review", "Protect"},
     "{action?: list (default) | add | modify | delete | unlock, title?, range?, password?, newTitle?, sheet?} "
     "\xE2\x86\x92 ranges",
     requires_open_workbook, review::allow_edit_ranges, false, true, {}},
  };
  // clang-format on
}

}  // namespace quorvel::engine
