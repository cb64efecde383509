#pragma once
// Decimal digits of doubles and the General display of a number within a width.
// Every shown number is rounded twice: to 15 significant digits, then to the decimals shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::numfmt {

// Digits d0.d1d2... x 10^exponent, as digit values 0..9 (not characters).
struct DigitSequence {
  std::vector<std::uint8_t> digits;
  int exponent = 0;
};

// Exactly 15 significant digits and the exponent of the first.
struct SignificantDigits {
  std::array<std::uint8_t, 15> digits{};
  int exponent = 0;
};

struct FixedDigits {
  std::string integer;   // ASCII digits, no leading zeros; empty when the integer part is zero
  std::string fraction;  // exactly the requested number of ASCII digits
};

// x (finite, non-zero) correctly rounded to n >= 1 significant digits from its exact decimal value.
DigitSequence exact_decimal_digits(double x, int n);
// x (finite, positive) rounded to 15 significant digits, an exact half toward zero; nothing for zero
// and non-finite input.
std::optional<SignificantDigits> significant_digits(double x);
FixedDigits round_decimal_digits(const SignificantDigits& digits, int exponent, std::uint32_t decimals);
FixedDigits fixed_point_digits(double x, std::uint32_t decimals);
// The General text of x in at most `width` characters, or nothing when it cannot fit.
std::optional<std::string> format_general_fit(double x, int width);

}  // namespace quorvel::numfmt
