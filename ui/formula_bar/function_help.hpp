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

#include "ui/grid_state.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::formula_bar {

// The catalogue's rows ({"name", "category", "signature", "description"}), built once and kept.
const nlohmann::json& function_catalogue_rows();
// The catalogue's "name" strings in catalogue order (rows without a string name are passed over).
std::span<const std::string> function_help_names();

// The first row whose "name" equals `name` with ASCII case ignored; none when no row matches.
std::optional<nlohmann::json> function_help_text(std::string_view name);
// The row's "signature" ("description") when the row exists and holds a string there.
std::optional<std::string> function_signature_text(std::string_view name);
std::optional<std::string> function_description_text(std::string_view name);

// The help texts in the interface's language. With `spanish` set the name is first turned back
// from Spanish (SUMA → SUM); SUM, AVERAGE, IF, COUNT, SUMIF, COUNTIF, VLOOKUP, TODAY, TRUE and FALSE
// then have fixed Spanish texts, and other signatures come from the catalogue with ";" for ",".
std::optional<std::string> localized_function_signature(std::string_view name, bool spanish);
std::optional<std::string> localized_function_description(std::string_view name, bool spanish);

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
