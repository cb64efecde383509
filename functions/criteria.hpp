#pragma once
// Criteria of the *IF(S) and database functions: parsing and matching, wildcards included.

#include <memory>
#include <string>

#include "functions/function_spec.hpp"

namespace quorvel::functions {

enum class CriterionOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

struct Criterion {
  CriterionOp op = CriterionOp::Eq;
  Value operand;             // number, text, boolean, error or empty
  bool wildcard = false;     // the text operand holds * or ? (with ~ escapes)
  std::string folded_text;   // the text operand case-folded, for matching
};

core::Result<Criterion, ErrorKind> try_parse_criterion(const Value& value);
Criterion parse_criterion(const Value& value);
bool criterion_matches(const Criterion& criterion, const Value& cell);

}  // namespace quorvel::functions
