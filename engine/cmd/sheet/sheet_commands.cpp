// The sheet module's table: inserting and deleting rows, columns, cells and sheets, moving columns,
// inserting copied cells, and renaming, moving, copying, colouring, hiding, showing and activating
// sheets. Each row names its handler; handlers.hpp lists them by topic.

#include <string_view>

#include "engine/catalogue.hpp"
#include "engine/cmd/sheet/handlers.hpp"

namespace quorvel::engine {

namespace {

// Documentation text for the home.insertCopiedCells row below, kept apart because of its length;
// nothing here reads the parameters from it. The defaults it promises, the active cell for `at`
// and down for `shift`, are up to sheet::insert_copied_cells, so a change there needs a change
// here. The compiler joins the pieces with nothing between them, which is why all but the last end
// in a space: without it "there." and "Whole" would run together.
constexpr std::string_view INSERT_COPIED_PARAMS =
    "{at?: \"B3\", shift?: down|right}: inserts the copied cells at `at` (the active cell) and pastes them there. "
    "Whole copied rows or columns insert whole rows or columns; other blocks shift the cells at `at` down "
    "(default) or right. A cut of whole rows or columns moves them (Insert Cut Cells)";

}  // namespace

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable; the key chords that run the row with {} (catalogue.hpp).
std::vector<CommandSpec> sheet_commands() {
  // clang-format off
  return {
    {"Ctrl+Shift+=", "home.insertRows", "Insert Sheet Rows", {"Home", "Cells", "Insert"},
     "{rows?: \"3:5\", count?}",
     requires_open_workbook, sheet::insert_rows, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.insertColumns", "Insert Sheet Columns", {"Home", "Cells", "Insert"},
     "{cols?: \"B:C\"}",
     requires_open_workbook, sheet::insert_columns, true, true, {}, IN_WORKBOOK},
    {"Cmd+-", "home.deleteRows", "Delete Sheet Rows", {"Home", "Cells", "Delete"},
     "{rows?}",
     requires_open_workbook, sheet::delete_rows, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.deleteColumns", "Delete Sheet Columns", {"Home", "Cells", "Delete"},
     "{cols?}",
     requires_open_workbook, sheet::delete_columns, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.moveColumns", "Move Columns", {},
     "{cols?: \"B:C\", before: zero-based column index}",
     requires_open_workbook, sheet::move_columns, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.insertCells", "Insert Cells\xE2\x80\xA6", {"Home", "Cells", "Insert"},
     "{range?, shift: right|down|row|column}",
     requires_open_workbook, sheet::insert_cells, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.insertCopiedCells", "Insert Copied Cells", {"Home", "Cells", "Insert"},
     INSERT_COPIED_PARAMS,
     requires_clipboard, sheet::insert_copied_cells, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "home.deleteCells", "Delete Cells\xE2\x80\xA6", {"Home", "Cells", "Delete"},
     "{range?, shift: left|up|row|column}",
     requires_open_workbook, sheet::delete_cells, true, true, {}, IN_WORKBOOK},
    {"Shift+F11", "home.insertSheet", "Insert Sheet", {"Home", "Cells", "Insert"},
     "{name?, before?: index}",
     requires_open_workbook, sheet::insert_sheet, true, true,
     "Alt+Shift+F1 Shift+F11", IN_WORKBOOK},
    {std::nullopt, "home.deleteSheet", "Delete Sheet", {"Home", "Cells", "Delete"},
     "{sheet?}",
     requires_open_workbook, sheet::delete_sheet, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.rename", "Rename Sheet", {"Home", "Cells", "Format"},
     "{sheet?, name}",
     requires_open_workbook, sheet::rename_sheet, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.move", "Move or Copy Sheet\xE2\x80\xA6", {"Home", "Cells", "Format"},
     "{sheet?, to: index, copy?: bool}",
     requires_open_workbook, sheet::move_sheet, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.tabColor", "Tab Color", {"Home", "Cells", "Format"},
     "{sheet?, color: \"#FF0000\"|\"none\"}",
     requires_open_workbook, sheet::tab_color, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.hide", "Hide Sheet", {"Home", "Cells", "Format", "Hide & Unhide"},
     "{sheet?}",
     requires_open_workbook, sheet::hide_sheet, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.unhide", "Unhide Sheet\xE2\x80\xA6", {"Home", "Cells", "Format", "Hide & Unhide"},
     "{sheet}",
     requires_open_workbook, sheet::unhide_sheet, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.activate", "Activate Sheet", {},
     "{sheet: index | name}",
     requires_open_workbook, sheet::activate_sheet, true, false, {}, IN_WORKBOOK},
    {"Ctrl+PageDown", "sheet.next", "Next Sheet", {},
     "{}",
     requires_open_workbook, sheet::next_sheet, true, false, {}, IN_WORKBOOK},
    {"Ctrl+PageUp", "sheet.previous", "Previous Sheet", {},
     "{}",
     requires_open_workbook, sheet::previous_sheet, true, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
