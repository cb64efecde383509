// The review module's table: protection, edit ranges, the workbook reports, comments and notes. Each row names its handler; handlers.hpp lists them.

#include <string_view>

#include "engine/catalogue.hpp"
#include "engine/cmd/review/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords. A change of protection is no undo step, and the dispatcher forgets the steps
// before it (each would put the old protection back).
std::vector<CommandSpec> review_commands() {
  // clang-format off
  return {
    {std::nullopt, "review.protectSheet", "Protect Sheet\xE2\x80\xA6", {"Review", "Protect"},
     "{password?, formatCells?, formatColumns?, formatRows?, insertRows?, insertColumns?, deleteRows?, "
     "deleteColumns?, sort?, autofilter?}",
     requires_open_workbook, review::protect_sheet, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.unprotectSheet", "Unprotect Sheet", {"Review", "Protect"},
     "{password?}",
     requires_open_workbook, review::unprotect_sheet, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.protectWorkbook", "Protect Workbook", {"Review", "Protect"},
     "{on?: bool (default: toggle), password?} (structure protection; unprotecting needs the password when one was "
     "set)",
     requires_open_workbook, review::protect_workbook, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.workbookStatistics", "Workbook Statistics", {"Review", "Proofing"},
     "{}",
     requires_open_workbook, review::workbook_statistics, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.allowEditRanges", "Allow Edit Ranges\xE2\x80\xA6", {"Review", "Protect"},
     "{action?: list (default) | add | modify | delete | unlock, title?, range?, password?, newTitle?, sheet?} "
     "\xE2\x86\x92 ranges",
     requires_open_workbook, review::allow_edit_ranges, false, true, {}, IN_WORKBOOK},
    {std::nullopt, "review.checkAccessibility", "Check Accessibility", {"Review", "Accessibility"},
     "{} \xE2\x86\x92 issues",
     requires_open_workbook, review::check_accessibility, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.previousComment", "Previous Comment", {"Review", "Comments"},
     "{} \xE2\x86\x92 {sheet, cell}",
     requires_comments, review::previous_comment, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.nextComment", "Next Comment", {"Review", "Comments"},
     "{} \xE2\x86\x92 {sheet, cell}",
     requires_comments, review::next_comment, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.showComments", "Show Comments", {"Review", "Comments"},
     "{on?: bool} (toggles the Comments pane)",
     requires_open_workbook, review::show_comments, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.showAllNotes", "Show All Notes", {"Review", "Notes"},
     "{on?: bool}",
     requires_open_workbook, review::show_all_notes, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.convertToComments", "Convert to Comments", {"Review", "Notes"},
     "{} (every note in the workbook) \xE2\x86\x92 {converted}",
     requires_open_workbook, review::convert_to_comments, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
