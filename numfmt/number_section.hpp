#pragma once
// Rendering of a non-negative number through one Number section: scaling, percent, digit
// placeholders with grouping, scientific notation and fractions.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "numfmt/format_code.hpp"

namespace quorvel::numfmt {

struct NumberSectionText {
  std::string text;
  std::optional<char32_t> fill;  // the character of the section's first FillChar
  std::size_t fill_at = 0;       // byte offset in text where the fill is repeated
  bool is_zero = false;          // every digit shown is 0
};

// x is the absolute value of the cell's number; the caller adds the minus sign.
NumberSectionText render_number_section(const FormatSection& section, double x);

// Per-token output texts while a section renders.
struct TokenOutputs {
  std::vector<std::string> output;                      // one per token
  std::vector<std::optional<std::string>> replacement;  // one per token; replaces a Literal's own text
};

// Writes the outputs of the Digit placeholders at the token indices `placeholders` (left to right)
// from `digits`, right-aligned; the leftmost placeholder takes all digits that remain.
void place_integer_digits(const std::vector<FormatToken>& tokens, const std::vector<std::size_t>& placeholders,
                          const std::string& digits, bool grouping, bool force_zero, TokenOutputs& outputs);
// Blanks the tokens in [from, to): literals and denominators become one space per character,
// digits and slashes one space; with_spaces false makes them show nothing.
void blank_fraction_tokens(const std::vector<FormatToken>& tokens, std::size_t from, std::size_t to,
                           bool with_spaces, TokenOutputs& outputs);

}  // namespace quorvel::numfmt
