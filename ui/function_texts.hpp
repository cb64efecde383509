#pragma once
// The help texts of the worksheet functions: the catalogue's rows and a function's signature and
// description in the interface's language. The Insert Function dialog, the function menus and the
// formula bar's help read them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel::ui {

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

}  // namespace quorvel::ui
