#pragma once
// Number literals of formula text: reading them, and the two ways of writing them back.

#include <string>
#include <string_view>

namespace quorvel::formula {

struct NumberReading {
  enum Status { Ok, TooLarge, Bad };
  Status status = Ok;
  double value = 0;
};

// Reads digits with an optional "." fraction and exponent (no sign) as the nearest double. A value
// beyond the largest double is TooLarge rather than infinity; one below the smallest reads as 0.
NumberReading read_decimal_number(std::string_view text);

// The text of a number in a formula: the general number text, settled so that reading it back and
// writing it again gives the same text.
std::string formula_number_text(double x);

// The debug form of a number: shortest exact digits, "1.0" for whole numbers, exponent form from
// 1e16 up and below 1e-4 ("1e16", "1.5e-5").
std::string debug_number_text(double x);

}  // namespace quorvel::formula
