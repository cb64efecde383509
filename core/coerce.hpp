#pragma once
// Coercion of values to numbers, booleans and text, and the general text of a number.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/value.hpp"

namespace quorvel::core {

Result<double, ErrorKind> value_to_number(const Value& value, bool date1904);
Result<double, ErrorKind> value_to_number_1900(const Value& value);
std::optional<double> parse_number(std::string_view text);
Result<bool, ErrorKind> value_to_bool(const Value& value);
Result<std::string, ErrorKind> value_to_text(const Value& value);
std::string value_to_display_text(const Value& value);
std::string number_to_text(double x);
std::string scientific_text(double x, int significant_digits);
std::string trim_fraction_zeros(std::string text);

}  // namespace quorvel::core
