/*
 * Turns a preset name into its format code by scanning a constant table, and hands back a text
 * that the table does not hold as the code itself.
 */
#include "engine/number_formats.hpp"

namespace quorvel::engine {

namespace {

struct NumberPreset {
  std::string_view name;
  std::string_view code;
};

constexpr NumberPreset NUMBER_PRESETS[] = {
    {"General", "General"},
    {"Number", "0.00"},
    {"Currency", R"("$"#,##0.00)"},
    {"Accounting", ACCOUNTING_CODE},
    {"Short Date", "m/d/yyyy"},
    {"Long Date", "[$-F800]dddd, mmmm dd, yyyy"},
    {"Time", "[$-F400]h:mm:ss AM/PM"},
    {"Percentage", "0.00%"},
    {"Fraction", "# ?/?"},
    {"Scientific", "0.00E+00"},
    {"Text", "@"},
    {"Comma", COMMA_CODE},
};

}  // namespace

std::string number_format_code(std::string_view name) {
  for (const NumberPreset& p : NUMBER_PRESETS) {
    // The comparison is exact, so "percentage" matches no entry and comes back as "percentage".
    if (p.name == name) return std::string(p.code);
  }
  return std::string(name);
}

}  // namespace quorvel::engine
