#pragma once
// The readers of the engineering functions that take text from outside: numbers written in base 2,
// 8 or 16, complex numbers written as text, and unit names of CONVERT. Exposed for the fuzz target
// and the tests; the worksheet functions use them through the engineering table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "functions/function_entry.hpp"

namespace quorvel::functions {

// A based number argument (the text or number of BIN2DEC, HEX2OCT ...) read in base 2, 8 or 16;
// ten-digit texts are two's complement in the base's width.
core::Result<std::int64_t, ErrorKind> read_based(const Value& value, int base);

enum class ComplexSuffix : std::uint8_t { None, I, J };
struct ParsedComplex {
  double re = 0;
  double im = 0;
  ComplexSuffix suffix = ComplexSuffix::None;
};
core::Result<ParsedComplex, ErrorKind> parse_complex(const Value& value);
// One real or imaginary part: a finite decimal number, nothing else.
std::optional<double> parse_complex_part(std::string_view text);
// The text of a complex result, or #NUM! when a part is not finite.
FnResult format_complex(double re, double im, char suffix);
double round_15_significant(double x);

enum class PrefixRule : std::uint8_t { None, Decimal, DecimalOrBinary };
enum class UnitCategory : std::uint8_t {
  Mass, Distance, Time, Pressure, Force, Energy, Power, Magnetism, Temperature, Volume, Area,
  Information, Speed,
};
struct UnitDef {
  PrefixRule prefix_rule;
  int power;
  const char* names[3];
  double factor;
  UnitCategory category;
};
struct FoundUnit {
  const UnitDef* unit = nullptr;
  double multiplier = 1;
};
// The unit a CONVERT unit text names, with its prefix multiplier, or nothing.
std::optional<FoundUnit> find_unit(std::string_view text);

}  // namespace quorvel::functions
