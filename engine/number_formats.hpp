#pragma once
// The number-format presets by name: the codes Format Cells' categories, the ribbon's number-format
// box and `home.numberFormat` share.

#include <string>
#include <string_view>

namespace quorvel::engine {

inline constexpr std::string_view ACCOUNTING_CODE =
    R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";
inline constexpr std::string_view COMMA_CODE = R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))";
// The code of a preset name ("Percentage" and the rest, exact case); any other text is its own code.
std::string number_format_code(std::string_view name);

}  // namespace quorvel::engine
