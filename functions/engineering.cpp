// The engineering family: numbers in base 2, 8 and 16, bit operations, unit conversion, the error
// function, Bessel functions, DELTA and GESTEP, and the complex numbers written as text.
//
// Sections:
//   Based numbers
//   Bits
//   CONVERT
//   DELTA, GESTEP, the error function
//   Bessel functions
//   Complex numbers
//   Readers
//   The table

#include "functions/engineering.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/coerce.hpp"
#include "core/typed_input.hpp"
#include "functions/args.hpp"
#include "functions/registry.hpp"
#include "functions/special.hpp"

namespace quorvel::functions {

namespace {

// Implements worksheet functions for based numbers, bits, units, special functions and complex
// numbers, and lists them in one table. Most handlers follow one path: read the arguments through
// helpers that return a value or an error kind, compute in double or 64-bit integers, and return a
// number, a text or an error. Complex numbers enter as text through parse_complex and leave
// through format_complex, which also refuses results that are not finite. Based numbers likewise
// pass through read_based and format_in_base, which share the ten-digit two's complement rule. The
// handlers keep no state between calls apart from a unit index built once.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- Based numbers ----

// Leading and trailing white space, the Unicode spaces included (UTF-8).
std::size_t space_length(std::string_view s, std::size_t i) {
  // Returns the byte length of the white space character that starts at i, or 0 if none does. The
  // unsigned cast matters, as bytes above 0x7F could otherwise compare as negative.
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // Reading past the end gives 0, which matches none of the continuation bytes, so a sequence cut
  // off at the end of the text is not taken for a space.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (c == 0xC2 && (at(1) == 0xA0 || at(1) == 0x85)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = space_length(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    std::size_t cut = 0;
    // UTF-8 cannot be read backwards directly, so the last 1, 2 and 3 bytes are tried as a start.
    // The length found must equal k, which means that the character ends exactly at the end of the
    // text.
    for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
      if (space_length(s, s.size() - k) == k) {
        cut = k;
        break;
      }
    }
    if (cut == 0) break;
    s.remove_suffix(cut);
  }
  return s;
}

// Bits held by ten digits of the base: 10 * 1, 10 * 3 and 10 * 4. Reading and writing negative
// numbers both depend on this width.
int width_of(int base) { return base == 2 ? 10 : base == 8 ? 30 : 40; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // 99 is larger than the bases in use, so the test d >= base in read_based refuses foreign
  // characters and too large digits in one step.
  return 99;
}

// Expects a value of 0 or more; a negative one would skip the loop and give no digits. Callers add
// 2^width to negative numbers first.
std::string base_digits(std::int64_t value, int base) {
  if (value == 0) return "0";
  std::string out;
  while (value > 0) {
    out.insert(out.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  }
  return out;
}

// places counts when it is given and not left out between commas.
ArgResult<std::optional<double>> places_arg(Args args) {
  if (!arg_given(args, 1)) return std::optional<double>{};
  QUORVEL_TRY(double p, number_arg(args, 1));
  return std::optional<double>{p};
}

FnResult format_in_base(std::int64_t value, int base, std::optional<double> places) {
  const int width = width_of(base);
  const std::int64_t half = std::int64_t{1} << (width - 1);
  // Ten digits hold -half up to half - 1, which for base 2 is -512 to 511.
  if (value < -half || value >= half) return Err{ErrorKind::Num};
  // Two's complement: -5 in base 2 becomes -5 + 1024 = 1019, written 1111111011. Such a value is
  // at least half, so it fills ten digits by itself and places has no effect on it.
  if (value < 0) return core::text_value_owned(base_digits(value + (std::int64_t{1} << width), base));
  std::string digits = base_digits(value, base);
  if (places) {
    if (std::isnan(*places)) return Err{ErrorKind::Num};
    const double p = std::trunc(*places);
    // places must leave room for the digits already there: 5 with places 8 becomes 00000101, but
    // places 2 is refused because 101 needs three.
    if (p < 1 || p > 10 || p < static_cast<double>(digits.size())) return Err{ErrorKind::Num};
    digits.insert(0, static_cast<std::size_t>(p) - digits.size(), '0');
  }
  return core::text_value_owned(std::move(digits));
}

FnResult convert_from_base(Args args, int from, int to) {
  QUORVEL_TRY(std::int64_t value, read_based(args.empty() ? Value() : args[0].value, from));
  QUORVEL_TRY(std::optional<double> places, places_arg(args));
  // Base 10 returns a real number; the other targets return text, since their leading zeros and
  // letters would not survive as a number.
  if (to == 10) return Value::number(static_cast<double>(value));
  return format_in_base(value, to, places);
}

FnResult convert_from_decimal(Args args, int to) {
  const Value v = core::value_to_scalar(args[0].value);
  double x = 0;
  // Logical values are refused rather than read as 1 or 0, while a blank matches none of these
  // branches and leaves x at 0.
  if (v.is_bool()) return Err{ErrorKind::Value};
  if (v.is_error()) return Err{v.as_error()};
  if (v.is_number()) x = v.as_number();
  if (v.is_text()) {
    const auto parsed = core::parse_number_input(trim_spaces(v.as_text()), false);
    if (!parsed) return Err{ErrorKind::Value};
    x = parsed->value;
  }
  x = std::trunc(x);
  // Written with a negation so that NaN is refused too. The bound also keeps the cast to a 64-bit
  // integer below defined.
  if (!(std::fabs(x) <= 1e15)) return Err{ErrorKind::Num};
  QUORVEL_TRY(std::optional<double> places, places_arg(args));
  return format_in_base(static_cast<std::int64_t>(x), to, places);
}

template <int From, int To>
FnResult fn_from_base(Args args, CallContext&) {
  return convert_from_base(args, From, To);
}
template <int To>
FnResult fn_from_decimal(Args args, CallContext&) {
  return convert_from_decimal(args, To);
}

// ---- Bits ----

constexpr double BIT_LIMIT = 281474976710656.0;  // 2^48

// A bit operand has to be a whole number from 0 to 2^48 - 1. Fractions are refused, not truncated,
// and the range is represented exactly in a double.
ArgResult<std::uint64_t> bit_operand(Args args, std::size_t i) {
  QUORVEL_TRY(double x, number_arg(args, i));
  if (!(x >= 0 && x < BIT_LIMIT) || x != std::trunc(x)) return Err{ErrorKind::Num};
  return static_cast<std::uint64_t>(x);
}

// One handler serves three functions: Op 0 is AND, 1 is OR and anything else is exclusive OR. The
// result needs no range check, since these operations set no bit above those of the operands.
template <int Op>
FnResult fn_bit(Args args, CallContext&) {
  QUORVEL_TRY(std::uint64_t a, bit_operand(args, 0));
  QUORVEL_TRY(std::uint64_t b, bit_operand(args, 1));
  const std::uint64_t r = Op == 0 ? (a & b) : Op == 1 ? (a | b) : (a ^ b);
  return Value::number(static_cast<double>(r));
}

FnResult shift_left_by(std::uint64_t a, double s) {
  if (s < 0) {
    const int n = static_cast<int>(-s);
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such an amount gives 0
    // directly.
    return Value::number(static_cast<double>(n >= 64 ? 0 : a >> n));
  }
  // The exact shifted value stays below 2^48 only when a < 2^(48 - s).
  const int n = static_cast<int>(s);
  // For n = 46 two bits remain: 3 >> 2 is 0 and passes, 5 >> 2 is 1 and gives Num. Testing n >= 48
  // first keeps 48 - n positive. Zero passes with whatever amount fn_shift lets through.
  if (a != 0 && (n >= 48 || (a >> (48 - n)) != 0)) return Err{ErrorKind::Num};
  return Value::number(static_cast<double>(a << n));
}

template <bool Left>
FnResult fn_shift(Args args, CallContext&) {
  QUORVEL_TRY(std::uint64_t a, bit_operand(args, 0));
  QUORVEL_TRY(double amount, number_arg(args, 1));
  const double s = std::trunc(amount);
  // The amount is truncated before the test, and NaN fails it. The limit also keeps the casts to
  // int in shift_left_by in range.
  if (!(std::fabs(s) <= 53)) return Err{ErrorKind::Num};
  // A right shift is a left shift by the negated amount, so the sign rules and the overflow check
  // exist once.
  return shift_left_by(a, Left ? s : -s);
}

// ---- CONVERT ----

using PR = PrefixRule;
using UC = UnitCategory;

// Each row gives the prefix rule, the power applied to a prefix, the accepted names, the factor to
// the base unit of the category, and the category. Names are case-sensitive: "Pica" and "pica"
// differ by a factor of 12. Temperatures carry the factor 1 because their offsets are handled by
// to_kelvin and from_kelvin, which recognise a unit by its first name, so that name must stay in
// front.
constexpr UnitDef UNITS[] = {
    {PR::Decimal, 1, {"g"}, 1, UC::Mass},
    {PR::None, 0, {"sg"}, 14593.9029372064, UC::Mass},
    {PR::None, 0, {"lbm"}, 453.59237, UC::Mass},
    {PR::Decimal, 1, {"u"}, 1.6605390666e-24, UC::Mass},
    {PR::None, 0, {"ozm"}, 28.349523125, UC::Mass},
    {PR::None, 0, {"grain"}, 0.06479891, UC::Mass},
    {PR::None, 0, {"cwt", "shweight"}, 45359.237, UC::Mass},
    {PR::None, 0, {"uk_cwt", "lcwt", "hweight"}, 50802.34544, UC::Mass},
    {PR::None, 0, {"stone"}, 6350.29318, UC::Mass},
    {PR::None, 0, {"ton"}, 907184.74, UC::Mass},
    {PR::None, 0, {"uk_ton", "LTON", "brton"}, 1016046.9088, UC::Mass},
    {PR::Decimal, 1, {"m"}, 1, UC::Distance},
    {PR::None, 0, {"mi"}, 1609.344, UC::Distance},
    {PR::None, 0, {"Nmi"}, 1852, UC::Distance},
    {PR::None, 0, {"in"}, 0.0254, UC::Distance},
    {PR::None, 0, {"ft"}, 0.3048, UC::Distance},
    {PR::None, 0, {"yd"}, 0.9144, UC::Distance},
    {PR::Decimal, 1, {"ang"}, 1e-10, UC::Distance},
    {PR::None, 0, {"ell"}, 1.143, UC::Distance},
    {PR::Decimal, 1, {"ly"}, 9460730472580800, UC::Distance},
    {PR::Decimal, 1, {"parsec", "pc"}, 3.085677581491367e16, UC::Distance},
    {PR::None, 0, {"Picapt", "Pica"}, 0.00035277777777777776, UC::Distance},
    {PR::None, 0, {"pica"}, 0.004233333333333333, UC::Distance},
    {PR::None, 0, {"survey_mi"}, 1609.347218694437, UC::Distance},
    {PR::None, 0, {"yr"}, 31557600, UC::Time},
    {PR::None, 0, {"day", "d"}, 86400, UC::Time},
    {PR::None, 0, {"hr"}, 3600, UC::Time},
    {PR::None, 0, {"mn", "min"}, 60, UC::Time},
    {PR::Decimal, 1, {"sec", "s"}, 1, UC::Time},
    {PR::Decimal, 1, {"Pa", "p"}, 1, UC::Pressure},
    {PR::Decimal, 1, {"atm", "at"}, 101325, UC::Pressure},
    {PR::Decimal, 1, {"mmHg"}, 133.322387415, UC::Pressure},
    {PR::None, 0, {"psi"}, 6894.75729316836, UC::Pressure},
    {PR::None, 0, {"Torr"}, 133.32236842105263, UC::Pressure},
    {PR::Decimal, 1, {"N"}, 1, UC::Force},
    {PR::Decimal, 1, {"dyn", "dy"}, 1e-05, UC::Force},
    {PR::None, 0, {"lbf"}, 4.4482216152605, UC::Force},
    {PR::Decimal, 1, {"pond"}, 0.00980665, UC::Force},
    {PR::Decimal, 1, {"J"}, 1, UC::Energy},
    {PR::Decimal, 1, {"e"}, 1e-07, UC::Energy},
    {PR::Decimal, 1, {"c"}, 4.184, UC::Energy},
    {PR::Decimal, 1, {"cal"}, 4.1868, UC::Energy},
    {PR::Decimal, 1, {"eV", "ev"}, 1.602176634e-19, UC::Energy},
    {PR::None, 0, {"HPh", "hh"}, 2684519.53769617, UC::Energy},
    {PR::Decimal, 1, {"Wh", "wh"}, 3600, UC::Energy},
    {PR::None, 0, {"flb"}, 1.3558179483314, UC::Energy},
    {PR::None, 0, {"BTU", "btu"}, 1055.05585262, UC::Energy},
    {PR::Decimal, 1, {"W", "w"}, 1, UC::Power},
    {PR::None, 0, {"HP", "h"}, 745.6998715822702, UC::Power},
    {PR::None, 0, {"PS"}, 735.49875, UC::Power},
    {PR::Decimal, 1, {"T"}, 1, UC::Magnetism},
    {PR::Decimal, 1, {"ga"}, 0.0001, UC::Magnetism},
    {PR::None, 0, {"C", "cel"}, 1, UC::Temperature},
    {PR::None, 0, {"F", "fah"}, 1, UC::Temperature},
    {PR::Decimal, 1, {"K", "kel"}, 1, UC::Temperature},
    {PR::None, 0, {"Rank"}, 1, UC::Temperature},
    {PR::None, 0, {"Reau"}, 1, UC::Temperature},
    {PR::Decimal, 1, {"l", "L", "lt"}, 0.001, UC::Volume},
    {PR::None, 0, {"tsp"}, 4.9289215937500005e-06, UC::Volume},
    {PR::None, 0, {"tspm"}, 5e-06, UC::Volume},
    {PR::None, 0, {"tbs"}, 1.478676478125e-05, UC::Volume},
    {PR::None, 0, {"oz"}, 2.95735295625e-05, UC::Volume},
    {PR::None, 0, {"cup"}, 0.0002365882365, UC::Volume},
    {PR::None, 0, {"pt", "us_pt"}, 0.000473176473, UC::Volume},
    {PR::None, 0, {"uk_pt"}, 0.00056826125, UC::Volume},
    {PR::None, 0, {"qt"}, 0.000946352946, UC::Volume},
    {PR::None, 0, {"uk_qt"}, 0.0011365225, UC::Volume},
    {PR::None, 0, {"gal"}, 0.003785411784, UC::Volume},
    {PR::None, 0, {"uk_gal"}, 0.00454609, UC::Volume},
    {PR::Decimal, 3, {"m3"}, 1, UC::Volume},
    {PR::None, 0, {"mi3"}, 4168181825.44058, UC::Volume},
    {PR::None, 0, {"Nmi3"}, 6352182208, UC::Volume},
    {PR::None, 0, {"yd3"}, 0.764554857984, UC::Volume},
    {PR::None, 0, {"ft3"}, 0.028316846592000004, UC::Volume},
    {PR::None, 0, {"in3"}, 1.6387064e-05, UC::Volume},
    {PR::Decimal, 3, {"ang3"}, 1e-30, UC::Volume},
    {PR::None, 0, {"ly3"}, 8.467866646237152e47, UC::Volume},
    {PR::None, 0, {"Picapt3", "Pica3"}, 4.3903956618655683e-11, UC::Volume},
    {PR::None, 0, {"barrel"}, 0.158987294928, UC::Volume},
    {PR::None, 0, {"bushel"}, 0.03523907016688, UC::Volume},
    {PR::None, 0, {"MTON"}, 1.13267386368, UC::Volume},
    {PR::None, 0, {"GRT", "regton"}, 2.8316846592, UC::Volume},
    {PR::Decimal, 2, {"m2"}, 1, UC::Area},
    {PR::None, 0, {"ha"}, 10000, UC::Area},
    {PR::Decimal, 1, {"ar"}, 100, UC::Area},
    {PR::None, 0, {"ft2"}, 0.09290304, UC::Area},
    {PR::None, 0, {"in2"}, 0.00064516, UC::Area},
    {PR::None, 0, {"yd2"}, 0.83612736, UC::Area},
    {PR::None, 0, {"mi2"}, 2589988.110336, UC::Area},
    {PR::None, 0, {"Nmi2"}, 3429904, UC::Area},
    {PR::Decimal, 2, {"ang2"}, 1e-20, UC::Area},
    {PR::None, 0, {"ly2"}, 8.950542107481893e31, UC::Area},
    {PR::None, 0, {"Picapt2", "Pica2"}, 1.2445216049382715e-07, UC::Area},
    {PR::None, 0, {"uk_acre"}, 4046.8564224, UC::Area},
    {PR::None, 0, {"us_acre"}, 4046.872609874252, UC::Area},
    {PR::None, 0, {"Morgen"}, 2500, UC::Area},
    {PR::DecimalOrBinary, 0, {"bit"}, 1, UC::Information},
    {PR::DecimalOrBinary, 0, {"byte"}, 8, UC::Information},
    {PR::Decimal, 1, {"m/s", "m/sec"}, 1, UC::Speed},
    {PR::Decimal, 1, {"m/h", "m/hr"}, 0.0002777777777777778, UC::Speed},
    {PR::None, 0, {"mph"}, 0.44704, UC::Speed},
    {PR::None, 0, {"kn"}, 0.5144444444444445, UC::Speed},
    {PR::None, 0, {"admkn"}, 0.5147733333333334, UC::Speed},
};

struct Prefix {
  const char* name;
  double value;
};
// Searched from the top, and the first prefix that leaves a usable unit wins. "da" stands before
// "d" so that the longer prefix is tried first.
constexpr Prefix DECIMAL_PREFIXES[] = {
    {"da", 10},    {"Y", 1e24},  {"Z", 1e21},   {"E", 1e18},   {"P", 1e15},   {"T", 1e12},  {"G", 1e9},
    {"M", 1e6},    {"k", 1e3},   {"h", 100},    {"e", 10},     {"d", 0.1},    {"c", 0.01},  {"m", 0.001},
    {"u", 1e-6},   {"n", 1e-9},  {"p", 1e-12},  {"f", 1e-15},  {"a", 1e-18},  {"z", 1e-21}, {"y", 1e-24},
};
constexpr Prefix BINARY_PREFIXES[] = {
    {"ki", 1024.0},
    {"Mi", 1048576.0},
    {"Gi", 1073741824.0},
    {"Ti", 1099511627776.0},
    {"Pi", 1125899906842624.0},
    {"Ei", 1152921504606846976.0},
    {"Zi", 1180591620717411303424.0},
    {"Yi", 1208925819614629174706176.0},
};

const UnitDef* exact_unit(std::string_view name) {
  // Built on first use and then shared by later calls; initialising a function-local static is
  // thread-safe in C++. The keys are views of string literals in UNITS, which live as long as the
  // program.
  static const std::unordered_map<std::string_view, const UnitDef*> by_name = [] {
    std::unordered_map<std::string_view, const UnitDef*> map;
    for (const UnitDef& u : UNITS) {
      for (const char* n : u.names) {
        // Name slots that a row leaves empty are null. emplace keeps the first entry, so if a name
        // were listed twice the earlier row would win.
        if (n != nullptr) map.emplace(n, &u);
      }
    }
    return map;
  }();
  const auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : found->second;
}

// substr shortens itself to the text that is there, so a text shorter than p compares unequal
// instead of reading past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern is found at every position without moving forward, so the loop below would
  // not end.
  if (from.empty()) return s;
  std::string out;
  std::size_t kept = 0;  // where the text not yet copied begins
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, kept)) {
    out.append(s, kept, at - kept).append(to);
    kept = at + from.size();
  }
  // A match always moves kept past 0 because the pattern is not empty, so 0 here means that
  // nothing was replaced. Replaced text is not searched again.
  if (kept == 0) return s;
  out.append(s, kept, std::string::npos);
  return out;
}

enum class TempUnit { C, F, K, Rank, Reau };
// Call this only for units of the temperature category: names that are not recognised fall through
// to Reau. A new temperature row in UNITS needs its own branch here and in both conversions.
TempUnit temp_of(const UnitDef* u) {
  const std::string_view n = u->names[0];
  if (n == "C") return TempUnit::C;
  if (n == "F") return TempUnit::F;
  if (n == "K") return TempUnit::K;
  if (n == "Rank") return TempUnit::Rank;
  return TempUnit::Reau;
}

double to_kelvin(const UnitDef* u, double v) {
  switch (temp_of(u)) {
    case TempUnit::C: return v + 273.15;
    // 212 F gives 212 - 32 = 180, times 5 / 9 = 100, plus 273.15 = 373.15. Multiplying before
    // dividing keeps this example free of an inexact 5 / 9.
    case TempUnit::F: return ((v + -32) * 5) / 9 + 273.15;
    case TempUnit::K: return v;
    case TempUnit::Rank: return (v * 5) / 9;
    case TempUnit::Reau: return v * 1.25 + 273.15;
  }
  return NaN;
}

// The inverse of to_kelvin, branch by branch. Together they reduce each pair of scales to two
// steps through kelvin.
double from_kelvin(const UnitDef* u, double k) {
  switch (temp_of(u)) {
    case TempUnit::C: return k + -273.15;
    case TempUnit::F: return ((k + -273.15) * 9) / 5 + 32;
    case TempUnit::K: return k;
    case TempUnit::Rank: return (k * 9) / 5;
    case TempUnit::Reau: return (k + -273.15) / 1.25;
  }
  return NaN;
}

ArgResult<std::string> unit_text(Args args, std::size_t i) {
  return core::value_to_text(core::value_to_scalar(args[i].value));
}

FnResult fn_convert(Args args, CallContext&) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  QUORVEL_TRY(std::string from_text, unit_text(args, 1));
  QUORVEL_TRY(std::string to_text, unit_text(args, 2));
  const auto from = find_unit(from_text);
  // An unknown unit and two units of different categories both answer NA.
  if (!from) return Err{ErrorKind::NA};
  const auto to = find_unit(to_text);
  if (!to || from->unit->category != to->unit->category) return Err{ErrorKind::NA};
  if (from->unit->category != UC::Temperature) {
    // Into the base unit and out again: 1 mi to km is 1 * 1609.344 / (1000 * 1) = 1.609344. The
    // multiplier already contains the power of the prefix, so areas and volumes need no special
    // case.
    return Value::number((from->multiplier * (number * from->unit->factor)) / (to->multiplier * to->unit->factor));
  }
  // The same scale on both sides returns the number untouched. The trip through kelvin would add
  // and subtract 273.15 and could change the last digits.
  if (from->unit == to->unit && from->multiplier == to->multiplier) return Value::number(number);
  const double k = to_kelvin(from->unit, number * from->multiplier);
  return Value::number(from_kelvin(to->unit, k) / to->multiplier);
}

// ---- DELTA, GESTEP, the error function ----

FnResult fn_delta(Args args, CallContext&) {
  QUORVEL_TRY(double a, number_arg(args, 0));
  QUORVEL_TRY(double b, number_arg_or(args, 1, 0));
  // An exact comparison without tolerance, so 0.1 + 0.2 and 0.3 count as different.
  return Value::number(a == b ? 1 : 0);
}

FnResult fn_gestep(Args args, CallContext&) {
  QUORVEL_TRY(double a, number_arg(args, 0));
  QUORVEL_TRY(double step, number_arg_or(args, 1, 0));
  return Value::number(a >= step ? 1 : 0);
}

double erf_value(double x) {
  if (std::isnan(x)) return NaN;
  if (x == 0) return 0;
  // Near 0 the series takes over. Beyond that the function equals the incomplete gamma function of
  // order 1/2 at x squared.
  if (std::fabs(x) < 0.5) return erf_series(x);
  const double p = gamma_p(0.5, x * x);
  // Squaring lost the sign. The error function is odd, so it is put back here.
  return x < 0 ? -p : p;
}

FnResult fn_erf(Args args, CallContext&) {
  QUORVEL_TRY(double lower, number_arg(args, 0));
  // With the second limit absent or left out between commas, the integral runs from 0 to the
  // first. A blank cell passed by reference counts as given and takes the two-limit path.
  if (args.size() < 2 || (args[1].value.is_empty() && !args[1].from_reference)) {
    return Value::number(erf_value(lower));
  }
  QUORVEL_TRY(double upper, number_arg(args, 1));
  return Value::number(erf_value(upper) - erf_value(lower));
}

FnResult fn_erf_precise(double x) { return Value::number(erf_value(x)); }

FnResult fn_erfc(double x) {
  if (std::isnan(x)) return Err{ErrorKind::Num};
  // The three ranges avoid cancellation. From 0.5 upwards the complement is computed directly: at
  // x = 6 it is about 2.2e-17, while 1 minus the error function would round to 0. For x up to -0.5
  // the result is 1 plus the positive part, so nothing cancels.
  if (std::fabs(x) < 0.5) return Value::number(1 - erf_series(x));
  if (x >= 0.5) return Value::number(gamma_q(0.5, x * x));
  return Value::number(1 + gamma_p(0.5, x * x));
}

// ---- Bessel functions ----

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double TWO_OVER_PI = 0.6366197723675814;
constexpr double FOUR_OVER_PI = 1.2732395447351628;
// Euler's constant, part of the logarithmic term in the series for Y0 and Y1.
constexpr double EULER_GAMMA = 0.5772156649015329;

// Both kinds at one argument and order. The large-argument expansion gets them from the same two
// sums, so they are returned together.
struct JY {
  double j;
  double y;
};

// Expansion for large a, built from two sums: p takes the even terms and q the odd ones, with
// signs in the pattern + + - -. Both functions are then a rotation of p and q by the phase chi,
// scaled by sqrt(2 / (PI * a)).
JY hankel_asymptotic(double a, double nu) {
  const double mu = 4 * nu * nu;
  double term = 1;
  double previous = std::numeric_limits<double>::infinity();
  double p = 0;
  double q = 0;
  for (int j = 0; j < 200; ++j) {
    // The series is asymptotic: its terms shrink at first and then grow without end. Stopping as
    // soon as a term grows keeps the part that still improves the result.
    if (std::fabs(term) > previous) break;
    const double signed_term = (j % 4 == 2 || j % 4 == 3) ? -term : term;
    (j % 2 == 0 ? p : q) += signed_term;
    if (std::fabs(term) < 1e-17) break;
    const double odd = 2.0 * j + 1;
    // Each term follows from the one before. For order 0 and a = 30 the first factor is (0 - 1) /
    // (8 * 30), about -0.0042.
    const double next = term * (mu - odd * odd) / (8.0 * (j + 1) * a);
    previous = std::fabs(term);
    term = next;
  }
  const double chi = a - (nu / 2 + 0.25) * PI;
  const double amp = std::sqrt(2 / (PI * a));
  return {amp * (p * std::cos(chi) - q * std::sin(chi)), amp * (p * std::sin(chi) + q * std::cos(chi))};
}

ArgResult<double> bessel_order(Args args) {
  QUORVEL_TRY(double n, number_arg(args, 1));
  n = std::trunc(n);
  // Orders are truncated first, so 2.9 means 2. The upper bound limits the recurrences, which take
  // one step per order, and keeps the later casts to int in range. NaN is refused as well.
  if (!(n >= 0 && n <= 100000)) return Err{ErrorKind::Num};
  return n;
}

FnResult fn_besselj(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double n, bessel_order(args));
  // J is the mean of cos(n * t - x * sin t) over one period, and equally spaced points converge
  // very fast for a periodic function once there are more than the oscillation needs. For x = 1.5
  // and n = 2 that makes 2 * 3.5 + 64 = 71 points.
  const double points = std::ceil(2 * (std::fabs(x) + n) + 64);
  if (points <= 4000000) {
    const auto m = static_cast<std::int64_t>(points);
    const double h = TWO_PI / static_cast<double>(m);
    double sum = 0;
    for (std::int64_t k = 0; k < m; ++k) {
      const double t = static_cast<double>(k) * h;
      sum += std::cos(n * static_cast<double>(k) * h - x * std::sin(t));
    }
    return Value::number(sum / static_cast<double>(m));
  }
  // Beyond four million points the sum would take too long, so the expansion for large arguments
  // is used. As n is at most 100000, |x| is then above 1.8 million. A NaN or infinite x also lands
  // here and ends as Num.
  const JY jy = hankel_asymptotic(std::fabs(x), n);
  if (!std::isfinite(jy.j) || !std::isfinite(jy.y)) return Err{ErrorKind::Num};
  const bool odd = std::fmod(n, 2) == 1;
  // The expansion was evaluated at |x|. Functions of odd order change sign with x, those of even
  // order do not.
  return Value::number(x < 0 && odd ? -jy.j : jy.j);
}

// Y0 and Y1 for 0 < x <= 25 from Miller's backward recurrence and Neumann's series.
ArgResult<std::pair<double, double>> bessel_y01_small(double x) {
  // Start index of the recurrence, well above x, where J is negligible. For x = 2 it is 2 +
  // floor(sqrt(80)) + 30 = 2 + 8 + 30 = 40. An odd index is raised by one.
  const double m = std::ceil(x) + std::floor(std::sqrt(40 * std::max(x, 1.0)));
  auto s = static_cast<std::size_t>(m) + 30;
  if (s % 2 == 1) ++s;
  // Two extra slots: j[s] holds the arbitrary seed and j[s + 1] stays 0, which the first step
  // reads.
  std::vector<double> j(s + 2, 0.0);
  j[s] = 1e-30;
  // Running downwards is what makes this stable, since J grows in that direction and errors in the
  // seed die out. Running upwards past x would amplify them. k is unsigned, so the loop must end
  // at 1.
  for (std::size_t k = s; k >= 1; --k) {
    double value = (2.0 * static_cast<double>(k) / x) * j[k] - j[k + 1];
    if (std::fabs(value) > 1e250) {
      // Only the ratios matter until the normalisation, so the whole array and the new value are
      // scaled together before they overflow.
      for (double& v : j) v *= 1e-250;
      value *= 1e-250;
    }
    j[k - 1] = value;
  }
  double u = j[0];
  double even = 0;
  for (std::size_t i = 2; i < j.size(); i += 2) even += j[i];
  // The true values satisfy J0 + 2 * (J2 + J4 + ...) = 1. Dividing by this sum removes the
  // arbitrary size of the seed.
  u += 2 * even;
  if (u != 0) {
    for (double& v : j) v /= u;
  }
  const double l = std::log(x / 2) + EULER_GAMMA;
  double sum0 = 0;
  double sum1 = 0;
  // The bound keeps j[2 * k + 1] inside the array: for s = 40 the last k is 20, which reads j[41].
  for (std::size_t k = 1; 2 * k + 1 < s + 2; ++k) {
    const double sign = k % 2 == 1 ? -1.0 : 1.0;
    sum0 += sign * j[2 * k] / static_cast<double>(k);
    sum1 += sign * (j[2 * k - 1] - j[2 * k + 1]) / static_cast<double>(k);
  }
  const double y0 = TWO_OVER_PI * l * j[0] - FOUR_OVER_PI * sum0;
  const double y1 = TWO_OVER_PI * (l * j[1] - j[0] / x) + TWO_OVER_PI * sum1;
  if (!std::isfinite(y0) || !std::isfinite(y1)) return Err{ErrorKind::Num};
  return std::pair{y0, y1};
}

FnResult fn_bessely(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double n, bessel_order(args));
  // Y has a logarithmic or stronger singularity at 0 and is not real below it, so only positive x
  // is accepted.
  if (!(x > 0)) return Err{ErrorKind::Num};
  double y0 = 0;
  double y1 = 0;
  // Above 25 the expansion for large arguments is accurate for orders 0 and 1; up to 25 the
  // recurrence takes over. Higher orders are derived from these two below.
  if (x > 25) {
    const JY a = hankel_asymptotic(x, 0);
    const JY b = hankel_asymptotic(x, 1);
    if (!std::isfinite(a.j) || !std::isfinite(a.y) || !std::isfinite(b.j) || !std::isfinite(b.y))
      return Err{ErrorKind::Num};
    y0 = a.y;
    y1 = b.y;
  } else {
    QUORVEL_TRY(auto pair, bessel_y01_small(x));
    y0 = pair.first;
    y1 = pair.second;
  }
  if (n == 0) return Value::number(y0);
  const auto order = static_cast<int>(n);
  double prev = y0;
  double cur = y1;
  // Upward recurrence: the next value is 2k/x times the current one minus the previous one. It is
  // stable for Y, which grows with the order. For n = 1 the loop does not run and cur is already
  // Y1.
  for (int k = 1; k < order; ++k) {
    const double next = (2.0 * k / x) * cur - prev;
    if (!std::isfinite(next)) return Err{ErrorKind::Num};
    prev = cur;
    cur = next;
  }
  return Value::number(cur);
}

FnResult fn_besseli(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double n, bessel_order(args));
  // Taken first because the logarithm below has no value at 0. Order 0 is 1 there and higher
  // orders are 0.
  if (x == 0) return Value::number(n == 0 ? 1 : 0);
  // The leading factor (|x| / 2)^n / n! is kept as a logarithm. As plain numbers both the power
  // and the factorial could overflow for large orders even when the result is ordinary.
  const double s = n * std::log(std::fabs(x) / 2) - ln_gamma(n + 1);
  double sum = 1;
  double term = 1;
  const double quarter = x * x / 4;
  for (int k = 1; k <= 1000000; ++k) {
    // Term ratio of the power series. n is a double, so k + n and the product are computed in
    // floating point and cannot overflow an int. For n = 0 and x = 2 the terms are 1, 1, 1/4,
    // 1/36.
    term = term * quarter / ((k + n) * k);
    sum += term;
    if (sum * 1e-17 > term) break;
    if (!std::isfinite(sum)) return Err{ErrorKind::Num};
  }
  double value = std::exp(std::log(sum) + s);
  // The magnitude was computed from |x| and x squared; an odd order gets its sign back here.
  if (x < 0 && std::fmod(n, 2) == 1) value = -value;
  if (!std::isfinite(value)) return Err{ErrorKind::Num};
  return Value::number(value);
}

// Trapezoidal sum with step 0.02 for the integral of exp(-x * cosh t) * cosh(nu * t) from 0
// upwards. The point t = 0 has half weight, hence the 0.5 in the starting value.
double bessel_k_integral(double x, double nu) {
  double sum = 0.5 * std::exp(-x);
  for (int i = 1;; ++i) {
    const double t = 0.02 * i;
    if (!(t < 800)) break;
    const double a = std::fabs(nu * t);
    // Logarithm of cosh(a) as a + log(1 + exp(-2a)) - log 2. Joining it with the exponent before
    // exp is called avoids an overflowing cosh multiplied by a vanishing exponential.
    const double ln_cosh = a + std::log1p(std::exp(-2 * a)) - 0.6931471805599453;
    const double g = std::exp(ln_cosh - x * std::cosh(t));
    sum += g;
    // Both tests are needed: the term must be negligible and the decay must have set in. If the
    // sum has underflowed to 0 the first test cannot hold, and the limit on t ends the loop.
    if (g < sum * 1e-18 && x * std::cosh(t) > 50) break;
  }
  return 0.02 * sum;
}

FnResult fn_besselk(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  QUORVEL_TRY(double n, bessel_order(args));
  if (!(x > 0)) return Err{ErrorKind::Num};
  const double k0 = bessel_k_integral(x, 0);
  if (n == 0) return Value::number(k0);
  const double k1 = bessel_k_integral(x, 1);
  if (n == 1) return Value::number(k1);
  double prev = k0;
  double cur = k1;
  const auto order = static_cast<int>(n);
  for (int i = 1; i < order; ++i) {
    // Same pattern as for Y but with a plus sign. For positive x all the terms are positive, so
    // nothing cancels, and growth beyond the range of a double gives Num.
    const double next = (2.0 * i / x) * cur + prev;
    if (!std::isfinite(next)) return Err{ErrorKind::Num};
    prev = cur;
    cur = next;
  }
  return Value::number(cur);
}

// ---- Complex numbers ----

struct Complex {
  double re;
  double im;
};

// A value that carried no suffix is written with i.
char suffix_letter(ComplexSuffix s) { return s == ComplexSuffix::J ? 'j' : 'i'; }

FnResult write(Complex z, ComplexSuffix s) { return format_complex(z.re, z.im, suffix_letter(s)); }

// Multiplies by the conjugate and divides by the squared modulus: (1+2i) / (3+4i) is (11 + 2i) /
// 25 = 0.44+0.08i. A zero divisor gives Num, and so do the poles of the quotients built on this.
ArgResult<Complex> complex_div(Complex a, Complex b) {
  const double den = b.im * b.im + b.re * b.re;
  if (den == 0) return Err{ErrorKind::Num};
  return Complex{(a.re * b.re + a.im * b.im) / den, (a.im * b.re - a.re * b.im) / den};
}
// Adding, subtracting and multiplying cannot fail, but they return a result type like division so
// that all four fit ComplexOp and can be template arguments.
ArgResult<Complex> complex_add(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }
ArgResult<Complex> complex_sub(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }
ArgResult<Complex> complex_mul(Complex a, Complex b) {
  return Complex{a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

// These four split a complex argument into real functions: sin(x + yi) is sin x * cosh y + i * cos
// x * sinh y. Large parts overflow to infinity, which write later turns into Num.
Complex c_sin(Complex z) { return {std::sin(z.re) * std::cosh(z.im), std::cos(z.re) * std::sinh(z.im)}; }
Complex c_cos(Complex z) { return {std::cos(z.re) * std::cosh(z.im), -std::sin(z.re) * std::sinh(z.im)}; }
Complex c_sinh(Complex z) { return {std::sinh(z.re) * std::cos(z.im), std::cosh(z.re) * std::sin(z.im)}; }
Complex c_cosh(Complex z) { return {std::cosh(z.re) * std::cos(z.im), std::sinh(z.re) * std::sin(z.im)}; }

using ComplexOp = ArgResult<Complex> (*)(Complex, Complex);

// The kernels of one complex argument: a complex result, or a number, or an error.
using ComplexKernel = FnResult (*)(Complex z, ComplexSuffix s);

// Parses the argument and hands it to a kernel fixed at compile time. The suffix travels along so
// that a value written with j is answered with j.
template <ComplexKernel kernel>
FnResult fn_complex1(Args args, CallContext&) {
  QUORVEL_TRY(ParsedComplex p, parse_complex(args[0].value));
  return kernel(Complex{p.re, p.im}, p.suffix);
}

FnResult k_abs(Complex z, ComplexSuffix) { return Value::number(std::hypot(z.re, z.im)); }
FnResult k_imaginary(Complex z, ComplexSuffix) { return Value::number(z.im); }
FnResult k_real(Complex z, ComplexSuffix) { return Value::number(z.re); }
FnResult k_argument(Complex z, ComplexSuffix) {
  // The angle of 0 is undefined. atan2 would answer 0 quietly, so the case is caught first.
  if (z.re == 0 && z.im == 0) return Err{ErrorKind::Div0};
  return Value::number(std::atan2(z.im, z.re));
}
FnResult k_conjugate(Complex z, ComplexSuffix s) { return write({z.re, -z.im}, s); }
FnResult k_cos(Complex z, ComplexSuffix s) { return write(c_cos(z), s); }
FnResult k_cosh(Complex z, ComplexSuffix s) { return write(c_cosh(z), s); }
FnResult k_sin(Complex z, ComplexSuffix s) { return write(c_sin(z), s); }
FnResult k_sinh(Complex z, ComplexSuffix s) { return write(c_sinh(z), s); }
FnResult k_exp(Complex z, ComplexSuffix s) {
  const double e = std::exp(z.re);
  return write({std::cos(z.im) * e, e * std::sin(z.im)}, s);
}
// Shared by tangent, cotangent, the secants and the cosecants. Where the denominator is exactly
// zero, as for the cosecant of 0, complex_div supplies the error.
FnResult quotient(Complex a, Complex b, ComplexSuffix s) {
  QUORVEL_TRY(Complex q, complex_div(a, b));
  return write(q, s);
}
FnResult k_tan(Complex z, ComplexSuffix s) { return quotient(c_sin(z), c_cos(z), s); }
FnResult k_cot(Complex z, ComplexSuffix s) { return quotient(c_cos(z), c_sin(z), s); }
FnResult k_sec(Complex z, ComplexSuffix s) { return quotient({1, 0}, c_cos(z), s); }
FnResult k_csc(Complex z, ComplexSuffix s) { return quotient({1, 0}, c_sin(z), s); }
FnResult k_sech(Complex z, ComplexSuffix s) { return quotient({1, 0}, c_cosh(z), s); }
FnResult k_csch(Complex z, ComplexSuffix s) { return quotient({1, 0}, c_sinh(z), s); }
FnResult k_sqrt(Complex z, ComplexSuffix s) {
  if (z.re == 0 && z.im == 0) return write({0, 0}, s);
  // Principal root: square root of the modulus, half the angle. For 3+4i the modulus is 5, the
  // root has modulus 2.236 and angle 0.4636, which is 2+i.
  const double r = std::sqrt(std::hypot(z.re, z.im));
  const double t = std::atan2(z.im, z.re) * 0.5;
  return write({r * std::cos(t), r * std::sin(t)}, s);
}
template <int Base>
FnResult k_log(Complex z, ComplexSuffix s) {
  // Zero has no logarithm in any base.
  if (z.re == 0 && z.im == 0) return Err{ErrorKind::Num};
  const double ln_r = std::log(std::hypot(z.re, z.im));
  const double arg = std::atan2(z.im, z.re);
  // Base 0 stands for the natural logarithm. The others divide the modulus part and the angle
  // alike by the logarithm of the base.
  if (Base == 10) return write({ln_r / 2.302585092994046, arg / 2.302585092994046}, s);
  if (Base == 2) return write({ln_r / 0.6931471805599453, arg / 0.6931471805599453}, s);
  return write({ln_r, arg}, s);
}

FnResult fn_complex(Args args, CallContext&) {
  QUORVEL_TRY(double re, number_arg(args, 0));
  QUORVEL_TRY(double im, number_arg(args, 1));
  char suffix = 'i';
  if (arg_given(args, 2)) {
    QUORVEL_TRY(std::string s, core::value_to_text(core::value_to_scalar(args[2].value)));
    if (s == "j") {
      suffix = 'j';
    } else if (!s.empty() && s != "i") {
      return Err{ErrorKind::Value};
    }
  }
  return format_complex(re, im, suffix);
}

FnResult fn_impower(Args args, CallContext&) {
  // The complex argument is read before the exponent, so its error wins when both are bad.
  QUORVEL_TRY(ParsedComplex p, parse_complex(args[0].value));
  QUORVEL_TRY(double n, number_arg(args, 1));
  const Complex z{p.re, p.im};
  const bool zero = z.re == 0 && z.im == 0;
  // Whole exponents up to 64 are multiplied out, which keeps small results exact: (1+i)^2 is 2i,
  // where the polar form would leave a tiny real part. An exponent of 0 skips the loop and gives
  // 1.
  if (n == std::trunc(n) && std::fabs(n) <= 64 && !zero) {
    Complex w{1, 0};
    const int times = static_cast<int>(std::fabs(n));
    // The braces build the new number from the old w before it is assigned. Assigning re and im
    // one after the other would use the new re for im.
    for (int i = 0; i < times; ++i) w = {w.re * z.re - w.im * z.im, w.re * z.im + w.im * z.re};
    // A negative exponent takes the reciprocal once at the end, after |n| multiplications.
    if (n < 0) {
      QUORVEL_TRY(w, complex_div({1, 0}, w));
    }
    return write(w, p.suffix);
  }
  // Zero goes neither through the reciprocal nor through the polar form. Positive powers give 0;
  // zero to the power 0 and negative powers give Num.
  if (zero) {
    if (n > 0) return write({0, 0}, p.suffix);
    return Err{ErrorKind::Num};
  }
  const double r = std::pow(std::hypot(z.re, z.im), n);
  const double t = std::atan2(z.im, z.re) * n;
  return write({r * std::cos(t), r * std::sin(t)}, p.suffix);
}

// Joins the suffix of one more value into the suffix found so far; #VALUE! for i against j.
bool join_suffix(ComplexSuffix& found, ComplexSuffix next) {
  // Real numbers carry no suffix and agree with either letter, so they neither set the suffix nor
  // clash with it.
  if (next == ComplexSuffix::None) return true;
  if (found == ComplexSuffix::None) {
    found = next;
    return true;
  }
  return found == next;
}

template <ComplexOp op>
FnResult complex_binary(Args args, CallContext&) {
  QUORVEL_TRY(ParsedComplex a, parse_complex(args[0].value));
  QUORVEL_TRY(ParsedComplex b, parse_complex(args[1].value));
  ComplexSuffix suffix = a.suffix;
  if (!join_suffix(suffix, b.suffix)) return Err{ErrorKind::Value};
  QUORVEL_TRY(Complex r, op(Complex{a.re, a.im}, Complex{b.re, b.im}));
  return write(r, suffix);
}

template <ComplexOp op, int Start>
FnResult complex_fold(Args args, CallContext&) {
  // Start is the neutral element of the operation, 0 for sums and 1 for products, so the first
  // value passes through unchanged.
  Complex acc{static_cast<double>(Start), 0};
  ComplexSuffix suffix = ComplexSuffix::None;
  auto take = [&](const Value& v) -> std::optional<ErrorKind> {
    auto p = parse_complex(v);
    if (!p) return p.error();
    if (!join_suffix(suffix, p->suffix)) return ErrorKind::Value;
    // The result is dereferenced without a test, so this template may be instantiated only with
    // operations that cannot fail, as the table does with complex_add and complex_mul.
    acc = *op(acc, Complex{p->re, p->im});
    return std::nullopt;
  };
  for (const EvalArg& arg : args) {
    if (arg.value.is_array()) {
      for (const Value& cell : arg.value.as_array().data) {
        // Blank cells in a range are passed over. parse_complex reads a blank as a default value
        // rather than refusing it, so without this line blanks would take part in the product.
        if (cell.is_empty()) continue;
        if (auto e = take(cell)) return Err{*e};
      }
    } else if (auto e = take(arg.value)) {
      return Err{*e};
    }
  }
  return write(acc, suffix);
}

}  // namespace

// ---- Readers ----

core::Result<std::int64_t, ErrorKind> read_based(const Value& argument, int base) {
  const Value v = core::value_to_scalar(argument);
  std::string text;
  // A blank reads as 0, whereas logical values are refused.
  if (v.is_empty()) return std::int64_t{0};
  if (v.is_bool()) return Err{ErrorKind::Value};
  if (v.is_error()) return Err{v.as_error()};
  if (v.is_number()) {
    const double x = v.as_number();
    // A number is read by its digits, so 101 in base 2 means 5. It must be whole and not negative:
    // negative values are expressed through ten digits, never with a minus sign.
    if (!(x >= 0) || x != std::trunc(x)) return Err{ErrorKind::Num};
    text = core::number_to_text(x);
  } else if (v.is_text()) {
    text = std::string(trim_spaces(v.as_text()));
  } else {
    return Err{ErrorKind::Value};
  }
  if (text.size() > 10) return Err{ErrorKind::Num};
  std::int64_t value = 0;
  for (char c : text) {
    const int d = digit_value(c);
    if (d >= base) return Err{ErrorKind::Num};
    value = value * base + d;
  }
  // Only a full ten digits can be negative. In base 2, 1111111011 is 1019, at least 512, so 1019 -
  // 1024 = -5; 0111111111 stays 511, and nine ones are 511 too.
  if (text.size() == 10) {
    const int width = width_of(base);
    if (value >= (std::int64_t{1} << (width - 1))) value -= std::int64_t{1} << width;
  }
  return value;
}

// Checks the whole text against a decimal form of its own before converting, so words such as
// "inf", embedded spaces and trailing characters are refused. ".5", "5." and "1e-3" pass, while
// "." and "2e" do not.
std::optional<double> parse_complex_part(std::string_view t) {
  if (t.empty()) return std::nullopt;
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  }
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // The digits on both sides of the point are counted together, so one side may be missing but not
  // both.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // from_chars takes no leading "+"; the text is otherwise the same decimal form.
  const std::string_view body = t.front() == '+' ? t.substr(1) : t;
  double x = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), x);
  if (ec == std::errc::result_out_of_range) {
    // Too large is refused below; too small reads as the nearest double, 0 or a subnormal.
    const std::string copy(t);
    x = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // A magnitude too large for a double has become infinity by now and is refused.
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

core::Result<ParsedComplex, ErrorKind> parse_complex(const Value& argument) {
  const Value v = core::value_to_scalar(argument);
  if (v.is_empty()) return ParsedComplex{};
  if (v.is_number()) return ParsedComplex{v.as_number(), 0, ComplexSuffix::None};
  if (v.is_bool()) return Err{ErrorKind::Value};
  if (v.is_error()) return Err{v.as_error()};
  if (!v.is_text()) return Err{ErrorKind::Value};
  const std::string_view text = v.as_text();
  if (text.empty()) return ParsedComplex{};
  const char last = text.back();
  // Only the small letters i and j mark an imaginary part. Other texts must be plain real numbers,
  // and spaces are not trimmed away.
  if (last != 'i' && last != 'j') {
    const auto x = parse_complex_part(text);
    if (!x) return Err{ErrorKind::Num};
    return ParsedComplex{*x, 0, ComplexSuffix::None};
  }
  ParsedComplex out;
  out.suffix = last == 'j' ? ComplexSuffix::J : ComplexSuffix::I;
  const std::string_view body = text.substr(0, text.size() - 1);
  // A bare sign stands for a coefficient of 1, as in "3-i", where the part handed over is "-".
  auto imaginary = [](std::string_view part) -> std::optional<double> {
    if (part == "+") return 1.0;
    if (part == "-") return -1.0;
    return parse_complex_part(part);
  };
  // The text is just the letter. Returning here also keeps body.size() - 1 in the loop below from
  // wrapping around.
  if (body.empty()) {
    out.im = 1;
    return out;
  }
  std::size_t split = 0;
  // Looks from the right for the sign between the two parts, passing over signs of exponents. In
  // "1e-3+2i" the split falls on "+", giving 1e-3 and +2. The loop stops before index 0, so a
  // leading sign stays with its number and "-2i" has no real part.
  for (std::size_t k = body.size() - 1; k >= 1; --k) {
    if ((body[k] == '+' || body[k] == '-') && body[k - 1] != 'e' && body[k - 1] != 'E') {
      split = k;
      break;
    }
  }
  std::string_view im_text = body;
  if (split > 0) {
    const auto re = parse_complex_part(body.substr(0, split));
    if (!re) return Err{ErrorKind::Num};
    out.re = *re;
    im_text = body.substr(split);
  }
  const auto im = imaginary(im_text);
  if (!im) return Err{ErrorKind::Num};
  out.im = *im;
  return out;
}

// Rounds by writing the number with one digit before the point and 14 after and reading it back:
// 0.30000000000000004 becomes 0.3. The rounding is relative, so a tiny remainder such as 1.2e-16
// is kept and does not become 0.
double round_15_significant(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) return x;  // whole numbers of up to 15 digits
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14);
  double out = x;
  std::from_chars(buffer, written.ptr, out);
  return out;
}

namespace {

// number_to_text, with whole numbers of up to 15 digits written directly.
void append_number(std::string& out, double x) {
  // Below 1e15 the cast to a 64-bit integer is exact and in range. NaN and infinity fail the first
  // test and do not reach the cast.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(x));
    out.append(buffer, written.ptr);
    return;
  }
  out += core::number_to_text(x);
}

}  // namespace

FnResult format_complex(double re, double im, char suffix) {
  // The common gate for complex results: overflow in a calculation surfaces here as Num, so the
  // kernels need no checks of their own.
  if (!std::isfinite(re) || !std::isfinite(im)) return Err{ErrorKind::Num};
  // Both parts are rounded before the comparisons below, so that 0.9999999999999999 counts as 1
  // and is written as "i" alone.
  const double r = round_15_significant(re);
  const double m = round_15_significant(im);
  std::string out;
  // Without an imaginary part the result is the real part by itself, still as text. This also
  // covers 0, which has to be written as it would otherwise leave nothing.
  if (m == 0) {
    append_number(out, r == 0 ? 0.0 : r);
    return core::text_value_owned(std::move(out));
  }
  if (r != 0) {
    append_number(out, r);
    // Only a positive imaginary part needs a sign between the two; a negative one brings its own
    // minus.
    if (m > 0) out += '+';
  }
  // A coefficient of 1 or -1 is left out and just its sign remains: 2 and -1 give "2-i".
  if (m == -1) {
    out += '-';
  } else if (m != 1) {
    append_number(out, m);
  }
  out += suffix;
  return core::text_value_owned(std::move(out));
}

std::optional<FoundUnit> find_unit(std::string_view original) {
  // Powers may be written with a caret, so "m^2" is looked up as "m2".
  const std::string text = original.find('^') == std::string_view::npos
                               ? std::string(original)
                               : replace_all(replace_all(std::string(original), "^2", "2"), "^3", "3");
  // Full names win over prefixes: "pc" is the entry it names in the table and not "p" in front of
  // "c".
  if (const UnitDef* u = exact_unit(text)) return FoundUnit{u, 1};
  const std::string_view t = text;
  for (const Prefix& p : BINARY_PREFIXES) {
    if (!starts_with(t, p.name)) continue;
    const UnitDef* u = exact_unit(t.substr(std::string_view(p.name).size()));
    // Binary prefixes apply only to units that allow them: "kibyte" is 1024 bytes, but "kim" finds
    // nothing here.
    if (u != nullptr && u->prefix_rule == PR::DecimalOrBinary) return FoundUnit{u, p.value};
  }
  for (const Prefix& p : DECIMAL_PREFIXES) {
    if (!starts_with(t, p.name)) continue;
    const UnitDef* u = exact_unit(t.substr(std::string_view(p.name).size()));
    // A prefix that leaves no usable unit is skipped and the search goes on: "dar" fails as "da"
    // with "r", then succeeds as "d" with "ar".
    if (u == nullptr || u->prefix_rule == PR::None) continue;
    // The prefix is raised to the power of the unit: "cm3" is 0.01^3 = 1e-6 of a cubic metre.
    if (u->prefix_rule == PR::Decimal) return FoundUnit{u, std::pow(p.value, u->power)};
    // Units of information have power 0 in the table, which pow would turn into a multiplier of 1,
    // so their prefix is used as it is.
    return FoundUnit{u, p.value};
  }
  return std::nullopt;
}

// ---- The table ----

std::vector<FunctionEntry> engineering_functions() {
  // The argument counts in the table are part of the contract with the handlers, several of which
  // read args[0] or later arguments without checking the size. IMPRODUCT and IMSUM are registered
  // as KINDS_AS_IS because complex_fold walks through arrays itself; the other entries are
  // KINDS_LIFTED.
  constexpr auto ENG = FunctionCategory::Engineering;
  return {
      {"BIN2DEC", KINDS_LIFTED, "BIN2DEC(number)", "Converts a binary number to decimal.", 1, 1,
       finish<fn_from_base<2, 10>>, ENG, 0},
      {"BIN2HEX", KINDS_LIFTED, "BIN2HEX(number, [places])", "Converts a binary number to hexadecimal.", 1, 2,
       finish<fn_from_base<2, 16>>, ENG, 0},
      {"BIN2OCT", KINDS_LIFTED, "BIN2OCT(number, [places])", "Converts a binary number to octal.", 1, 2,
       finish<fn_from_base<2, 8>>, ENG, 0},
      {"DEC2BIN", KINDS_LIFTED, "DEC2BIN(number, [places])", "Converts a decimal number to binary.", 1, 2,
       finish<fn_from_decimal<2>>, ENG, 0},
      {"DEC2HEX", KINDS_LIFTED, "DEC2HEX(number, [places])", "Converts a decimal number to hexadecimal.", 1, 2,
       finish<fn_from_decimal<16>>, ENG, 0},
      {"DEC2OCT", KINDS_LIFTED, "DEC2OCT(number, [places])", "Converts a decimal number to octal.", 1, 2,
       finish<fn_from_decimal<8>>, ENG, 0},
      {"HEX2BIN", KINDS_LIFTED, "HEX2BIN(number, [places])", "Converts a hexadecimal number to binary.", 1, 2,
       finish<fn_from_base<16, 2>>, ENG, 0},
      {"HEX2DEC", KINDS_LIFTED, "HEX2DEC(number)", "Converts a hexadecimal number to decimal.", 1, 1,
       finish<fn_from_base<16, 10>>, ENG, 0},
      {"HEX2OCT", KINDS_LIFTED, "HEX2OCT(number, [places])", "Converts a hexadecimal number to octal.", 1, 2,
       finish<fn_from_base<16, 8>>, ENG, 0},
      {"OCT2BIN", KINDS_LIFTED, "OCT2BIN(number, [places])", "Converts an octal number to binary.", 1, 2,
       finish<fn_from_base<8, 2>>, ENG, 0},
      {"OCT2DEC", KINDS_LIFTED, "OCT2DEC(number)", "Converts an octal number to decimal.", 1, 1,
       finish<fn_from_base<8, 10>>, ENG, 0},
      {"OCT2HEX", KINDS_LIFTED, "OCT2HEX(number, [places])", "Converts an octal number to hexadecimal.", 1, 2,
       finish<fn_from_base<8, 16>>, ENG, 0},
      {"BITAND", KINDS_LIFTED, "BITAND(number1, number2)", "Bitwise AND of two non-negative integers.", 2, 2,
       finish<fn_bit<0>>, ENG, 0},
      {"BITOR", KINDS_LIFTED, "BITOR(number1, number2)", "Bitwise OR of two non-negative integers.", 2, 2,
       finish<fn_bit<1>>, ENG, 0},
      {"BITXOR", KINDS_LIFTED, "BITXOR(number1, number2)", "Bitwise exclusive OR of two non-negative integers.", 2,
       2, finish<fn_bit<2>>, ENG, 0},
      {"BITLSHIFT", KINDS_LIFTED, "BITLSHIFT(number, shift_amount)",
       "Shifts the bits of a number left (right for negative shifts).", 2, 2, finish<fn_shift<true>>, ENG, 0},
      {"BITRSHIFT", KINDS_LIFTED, "BITRSHIFT(number, shift_amount)",
       "Shifts the bits of a number right (left for negative shifts).", 2, 2, finish<fn_shift<false>>, ENG, 0},
      {"CONVERT", KINDS_LIFTED, "CONVERT(number, from_unit, to_unit)",
       "Converts a measurement from one unit to another.", 3, 3, finish<fn_convert>, ENG, 0},
      {"DELTA", KINDS_LIFTED, "DELTA(number1, [number2])", "Returns 1 when two numbers are equal, otherwise 0.", 1,
       2, finish<fn_delta>, ENG, 0},
      {"GESTEP", KINDS_LIFTED, "GESTEP(number, [step])",
       "Returns 1 when a number is at least the step, otherwise 0.", 1, 2, finish<fn_gestep>, ENG, 0},
      {"ERF", KINDS_LIFTED, "ERF(lower_limit, [upper_limit])",
       "Error function integrated from 0 to a limit, or between two limits.", 1, 2, finish<fn_erf>, ENG, 0},
      {"ERF.PRECISE", KINDS_LIFTED, "ERF.PRECISE(x)", "Error function integrated from 0 to x.", 1, 1,
       finish<of_number<fn_erf_precise>>, ENG, 0},
      {"ERFC", KINDS_LIFTED, "ERFC(x)", "Complementary error function, 1 - ERF(x).", 1, 1,
       finish<of_number<fn_erfc>>, ENG, 0},
      {"ERFC.PRECISE", KINDS_LIFTED, "ERFC.PRECISE(x)", "Complementary error function, 1 - ERF(x).", 1, 1,
       finish<of_number<fn_erfc>>, ENG, 0},
      {"COMPLEX", KINDS_LIFTED, "COMPLEX(real_num, i_num, [suffix])",
       "Builds a complex number as text from real and imaginary parts.", 2, 3, finish<fn_complex>, ENG, 0},
      {"IMABS", KINDS_LIFTED, "IMABS(inumber)", "Absolute value (modulus) of a complex number.", 1, 1,
       finish<fn_complex1<k_abs>>, ENG, 0},
      {"IMAGINARY", KINDS_LIFTED, "IMAGINARY(inumber)", "Imaginary coefficient of a complex number.", 1, 1,
       finish<fn_complex1<k_imaginary>>, ENG, 0},
      {"IMREAL", KINDS_LIFTED, "IMREAL(inumber)", "Real coefficient of a complex number.", 1, 1,
       finish<fn_complex1<k_real>>, ENG, 0},
      {"IMARGUMENT", KINDS_LIFTED, "IMARGUMENT(inumber)", "Angle of a complex number in radians.", 1, 1,
       finish<fn_complex1<k_argument>>, ENG, 0},
      {"IMCONJUGATE", KINDS_LIFTED, "IMCONJUGATE(inumber)", "Complex conjugate of a complex number.", 1, 1,
       finish<fn_complex1<k_conjugate>>, ENG, 0},
      {"IMCOS", KINDS_LIFTED, "IMCOS(inumber)", "Cosine of a complex number.", 1, 1, finish<fn_complex1<k_cos>>,
       ENG, 0},
      {"IMCOSH", KINDS_LIFTED, "IMCOSH(inumber)", "Hyperbolic cosine of a complex number.", 1, 1,
       finish<fn_complex1<k_cosh>>, ENG, 0},
      {"IMCOT", KINDS_LIFTED, "IMCOT(inumber)", "Cotangent of a complex number.", 1, 1, finish<fn_complex1<k_cot>>,
       ENG, 0},
      {"IMCSC", KINDS_LIFTED, "IMCSC(inumber)", "Cosecant of a complex number.", 1, 1, finish<fn_complex1<k_csc>>,
       ENG, 0},
      {"IMCSCH", KINDS_LIFTED, "IMCSCH(inumber)", "Hyperbolic cosecant of a complex number.", 1, 1,
       finish<fn_complex1<k_csch>>, ENG, 0},
      {"IMDIV", KINDS_LIFTED, "IMDIV(inumber1, inumber2)", "Quotient of two complex numbers.", 2, 2,
       finish<complex_binary<complex_div>>, ENG, 0},
      {"IMEXP", KINDS_LIFTED, "IMEXP(inumber)", "Exponential of a complex number.", 1, 1,
       finish<fn_complex1<k_exp>>, ENG, 0},
      {"IMLN", KINDS_LIFTED, "IMLN(inumber)", "Natural logarithm of a complex number.", 1, 1,
       finish<fn_complex1<k_log<0>>>, ENG, 0},
      {"IMLOG10", KINDS_LIFTED, "IMLOG10(inumber)", "Base-10 logarithm of a complex number.", 1, 1,
       finish<fn_complex1<k_log<10>>>, ENG, 0},
      {"IMLOG2", KINDS_LIFTED, "IMLOG2(inumber)", "Base-2 logarithm of a complex number.", 1, 1,
       finish<fn_complex1<k_log<2>>>, ENG, 0},
      {"IMPOWER", KINDS_LIFTED, "IMPOWER(inumber, number)", "Raises a complex number to a power.", 2, 2,
       finish<fn_impower>, ENG, 0},
      {"IMPRODUCT", KINDS_AS_IS, "IMPRODUCT(inumber1, [inumber2], ...)", "Product of complex numbers.", 1,
       UNLIMITED_ARGS, finish<complex_fold<complex_mul, 1>>, ENG, 0},
      {"IMSEC", KINDS_LIFTED, "IMSEC(inumber)", "Secant of a complex number.", 1, 1, finish<fn_complex1<k_sec>>,
       ENG, 0},
      {"IMSECH", KINDS_LIFTED, "IMSECH(inumber)", "Hyperbolic secant of a complex number.", 1, 1,
       finish<fn_complex1<k_sech>>, ENG, 0},
      {"IMSIN", KINDS_LIFTED, "IMSIN(inumber)", "Sine of a complex number.", 1, 1, finish<fn_complex1<k_sin>>,
       ENG, 0},
      {"IMSINH", KINDS_LIFTED, "IMSINH(inumber)", "Hyperbolic sine of a complex number.", 1, 1,
       finish<fn_complex1<k_sinh>>, ENG, 0},
      {"IMSQRT", KINDS_LIFTED, "IMSQRT(inumber)", "Square root of a complex number.", 1, 1,
       finish<fn_complex1<k_sqrt>>, ENG, 0},
      {"IMSUB", KINDS_LIFTED, "IMSUB(inumber1, inumber2)", "Difference of two complex numbers.", 2, 2,
       finish<complex_binary<complex_sub>>, ENG, 0},
      {"IMSUM", KINDS_AS_IS, "IMSUM(inumber1, [inumber2], ...)", "Sum of complex numbers.", 1, UNLIMITED_ARGS,
       finish<complex_fold<complex_add, 0>>, ENG, 0},
      {"IMTAN", KINDS_LIFTED, "IMTAN(inumber)", "Tangent of a complex number.", 1, 1, finish<fn_complex1<k_tan>>,
       ENG, 0},
      {"BESSELJ", KINDS_LIFTED, "BESSELJ(x, n)", "Bessel function of the first kind, J_n(x).", 2, 2,
       finish<fn_besselj>, ENG, 0},
      {"BESSELY", KINDS_LIFTED, "BESSELY(x, n)", "Bessel function of the second kind, Y_n(x).", 2, 2,
       finish<fn_bessely>, ENG, 0},
      {"BESSELI", KINDS_LIFTED, "BESSELI(x, n)", "Modified Bessel function of the first kind, I_n(x).", 2, 2,
       finish<fn_besseli>, ENG, 0},
      {"BESSELK", KINDS_LIFTED, "BESSELK(x, n)", "Modified Bessel function of the second kind, K_n(x).", 2, 2,
       finish<fn_besselk>, ENG, 0},
  };
}

}  // namespace quorvel::functions
