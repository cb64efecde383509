#pragma once
// The name box: the reference or name of the selection, and what a text typed into it does (jump to
// a name, a table or a reference, else name the selection), and the body of its drop list of names.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/area.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::formula_bar {

enum class NameBoxAction : std::uint8_t { None, Jump, Define };
// What an entry does: nothing for an empty text or the name box's own text; a jump to a defined
// name, then a table, then a reference; otherwise a new name for the selection. `text` is trimmed.
NameBoxAction name_box_action(const UiApp& app, std::string_view text);
// Runs an entry typed into the name box (trimmed first): `edit.goTo` {"reference"} or
// `formulas.defineName` {"name"}; then the grid reveals the active cell, and a refusal is shown
// in the message box.
void run_name_box_entry(UiApp& app, std::string_view text);

// The names the drop list offers: the active workbook's defined names that are not hidden, in
// stored order, whatever their scope; empty without a workbook.
std::vector<std::string> name_list_names(const UiApp& app);
// The drop list's body: "No names defined" for no names, else a button per name that jumps to it
// (`edit.goTo` {"reference": name}; a failure is dropped) and reveals the active cell.
void name_list_menu(std::span<const std::string> names, UiApp& app, widgets::Area& menu);

}  // namespace quorvel::ui::formula_bar
