#pragma once
// Unicode case and character classes that the fill, flash-fill and find commands need beyond the
// lower-case folding of core/text.hpp.

#include <string>
#include <string_view>

namespace quorvel::display {

bool is_upper_letter(char32_t c);
bool is_lower_letter(char32_t c);
bool is_letter(char32_t c);
// Alphabetic or numeric (decimal digits, letter numbers and other numbers), any script.
bool is_alphanumeric(char32_t c);

// The full upper-case mapping of every character (one may become several, as a sharp s becomes SS).
std::string upper_case(std::string_view text);
// The full lower-case mapping of every character, a capital sigma that ends a word becoming the
// final sigma.
std::string lower_case(std::string_view text);

}  // namespace quorvel::display
