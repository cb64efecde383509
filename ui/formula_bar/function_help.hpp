#pragma once
// Function help while a formula is typed: the content of the editor's pop-up (the names that
// complete the one being typed, or the signature of the function whose arguments the cursor stands
// in, the current argument in bold) and the lookups of signatures and descriptions in the function
// catalogue, with the fixed Spanish texts of ten common functions for a Spanish interface.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/function_texts.hpp"
#include "ui/grid_state.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::formula_bar {

// The catalogue and its help texts (ui/function_texts.hpp).
using ui::function_catalogue_rows;
using ui::function_description_text;
using ui::function_help_names;
using ui::function_help_text;
using ui::function_signature_text;
using ui::localized_function_description;
using ui::localized_function_signature;

// One label of a signature line: the head with "(", an argument, a separator or ")".
struct SignatureItem {
  std::string text;
  bool bold = false;
  friend bool operator==(const SignatureItem&, const SignatureItem&) = default;
};
// The labels of a signature with the argument at `argument` (0 for the first) in bold: the last
// listed argument when more are typed, and an argument holding "..." once the index reaches it.
std::vector<SignatureItem> signature_items(std::string_view signature, bool localized, std::size_t argument);

// Draws the labels one after the other in `area`, wrapping at its width ("ui" at 12 px, the
// current argument in "ui-bold").
void show_signature_line(widgets::Area& area, std::span<const SignatureItem> items);

// The pop-up's content for the open edit: the function list when there is one, else the help of
// the function around the cursor; nothing when neither applies. Choosing a name in the list takes it
// into the text (the name and "(") and gives the keyboard focus back to the editor.
void show_function_help_popup(CellEditor& editor, widgets::Area& area);

}  // namespace quorvel::ui::formula_bar
