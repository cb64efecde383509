#pragma once
// Spanish function names: the ten names that show and are accepted in Spanish.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::formula {

// With `spanish` set, the Spanish name of an English one (ASCII case ignored), in upper case;
// otherwise, or for a name outside the table, the name unchanged.
std::string localize_function_name(bool spanish, std::string_view name);
// The reverse: Spanish to English.
std::string delocalize_function_name(bool spanish, std::string_view name);
// VERDADERO and FALSO in any ASCII case.
std::optional<bool> parse_spanish_bool(std::string_view word);

}  // namespace quorvel::formula
