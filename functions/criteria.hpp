#pragma once
// Criteria of the *IF(S) and database functions: parsing and matching, wildcards included, and the
// value equality with optional wildcards that the lookup and text-search functions share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "functions/function_entry.hpp"

namespace quorvel::functions {

enum class CriterionOp : std::uint8_t { Eq = 0, Ne = 1, Lt = 2, Le = 3, Gt = 4, Ge = 5 };

// One token of a compiled wildcard pattern.
struct PatternToken {
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun };
  Kind kind = Kind::Literal;
  char32_t ch = 0;  // the lower-cased character of a literal
};

// A wildcard pattern compiled once: literals lower-cased, ~ escapes resolved.
struct WildcardPattern {
  std::vector<PatternToken> tokens;
  bool has_wildcard_tokens = false;  // some token is ? or *
  bool ascii_literal = false;        // no wildcard tokens and every literal is ASCII
  std::string ascii_text;            // the lower-cased literals when ascii_literal is set
};

// What a cell is compared with.
struct CriterionOperand {
  enum class Kind : std::uint8_t { Number, Bool, Error, Text, Blank };
  Kind kind = Kind::Number;
  double number = 0;
  bool boolean = false;
  ErrorKind error = ErrorKind::NA;
  std::string text;         // the text operand as written (untrimmed)
  WildcardPattern pattern;  // the text operand compiled, for = and <>
};

struct Criterion {
  CriterionOperand operand;
  CriterionOp op = CriterionOp::Eq;
  // Set only for an empty criteria text: matches empty cells and empty texts, whatever else is set.
  bool matches_empty = false;
};

// The reading of a criteria text: an optional operator, then a number, truth value, error literal
// or text pattern.
Criterion parse_criterion_text(std::string_view text);
// A criterion from a value; a text over 255 UTF-16 code units fails with #VALUE!.
core::Result<Criterion, ErrorKind> try_parse_criterion(const Value& value);
// As try_parse_criterion, but a text over 255 UTF-16 code units is cut to its first 255; never fails.
Criterion parse_criterion(const Value& value);
// Whether a cell value satisfies the criterion (an array stands for its first cell).
bool criterion_matches(const Criterion& criterion, const Value& cell);

// Whether an order (negative, zero or positive: the cell against the operand) satisfies the operator.
inline bool apply_op(CriterionOp op, int order) {
  switch (op) {
    case CriterionOp::Eq:
      return order == 0;
    case CriterionOp::Ne:
      return order != 0;
    case CriterionOp::Lt:
      return order < 0;
    case CriterionOp::Le:
      return order <= 0;
    case CriterionOp::Gt:
      return order > 0;
    case CriterionOp::Ge:
      return order >= 0;
  }
  return false;
}

// criterion_matches with the common case of a number criterion and a number cell decided in line,
// for loops over many cells.
inline bool criterion_matches_fast(const Criterion& criterion, const Value& cell) {
  if (criterion.operand.kind == CriterionOperand::Kind::Number && !criterion.matches_empty && cell.is_number()) {
    const double v = cell.as_number();
    const double n = criterion.operand.number;
    int order = 0;
    if (v != n) {
      const double dv = v < 0 ? -v : v;
      const double dn = n < 0 ? -n : n;
      const double diff = v - n < 0 ? n - v : v - n;
      if (!(diff > (dv > dn ? dv : dn) * 1e-13)) return criterion_matches(criterion, cell);
      order = v < n ? -1 : 1;
    }
    return apply_op(criterion.op, order);
  }
  return criterion_matches(criterion, cell);
}

// Compiles a wildcard pattern: ? any one character, * any run, ~ makes the next character literal
// (a tilde at the very end stands for itself).
WildcardPattern compile_wildcard_pattern(std::string_view pattern);
// Whether the whole text matches the pattern, case-insensitively.
bool wildcard_match(std::string_view pattern, std::string_view text);
bool wildcard_match(const WildcardPattern& pattern, std::string_view text);
// The first character position (code points, from `start` on) at which a leading part of the rest
// of the text matches the pattern; none when no position does.
std::optional<std::size_t> wildcard_search(std::string_view pattern, std::string_view text, std::size_t start);
// Whether the text holds an unescaped * or ?, or any tilde.
bool has_wildcards(std::string_view text);
// The equality of lookups; with wildcards set, a text `a` is a pattern for `b`.
bool values_match(const Value& a, const Value& b, bool wildcards);

// The key under which criteria compare a text for equality: its characters lower-cased one by one
// (two texts are equal under a criterion without wildcards exactly when their keys are).
std::u32string criterion_text_key(std::string_view text);

// The criterion "equals this value" for a value that is not text (an empty value means zero).
Criterion criterion_of_scalar(const Value& v);

}  // namespace quorvel::functions
