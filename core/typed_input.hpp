#pragma once
// Text typed into a cell becomes a value and the number format its shape implies.

#include <optional>
#include <string_view>

#include "core/value.hpp"

namespace quorvel::core {

struct ParsedNumber {
  double value = 0;
  std::optional<std::string_view> implied_format;  // a built-in code (static text), or none
};

struct ParsedInput {
  Value value;
  std::optional<std::string_view> implied_format;
};

ParsedInput parse_input(std::string_view text, bool date1904);
// parse_input without its fast readings of plain decimals and plain texts: the same answers, slower.
ParsedInput parse_input_general(std::string_view text, bool date1904);
// The one reading of text as a number in the whole system. Not trimmed as a whole.
std::optional<ParsedNumber> parse_number_input(std::string_view text, bool date1904);

}  // namespace quorvel::core
