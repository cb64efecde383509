#pragma once
// Writing and splitting sheet-qualified references: the quoting of sheet and field names, the
// absolute text of a source rectangle, and the split of "Sheet!Ref" at its last "!".

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/cell_ref.hpp"

namespace quorvel::engine::pivot {

// A sheet or field name as a formula writes it: bare when every character is a letter or digit of
// any script, "." or "_" and the first is no ASCII digit; otherwise in single quotes with inner
// quotes doubled ('' for the empty name).
std::string quote_formula_name(std::string_view name);
// Sheet1!$A$1:$D$20 (a single cell still as a pair).
std::string absolute_source_text(std::string_view sheet_name, const core::RangeRef& range);
// (sheet name, reference text) of a text split at its last "!", after an optional "[book]" prefix;
// none when either part is empty.
std::optional<std::pair<std::string, std::string>> split_qualified_ref(std::string_view text);

}  // namespace quorvel::engine::pivot
