#pragma once
// The formula operators on values: the twelve binary operators + - * / ^ & = <> < > <= >= with their
// array broadcasting, and unary negation, plus and percent.

#include "core/value.hpp"
#include "formula/expr.hpp"

namespace quorvel::calc {

// Broadcasts arrays against each other and against single values. A result of more than
// 10,000,000 cells is #NUM!, decided before anything is allocated.
core::Value apply_binary(formula::BinaryOp op, const core::Value& left, const core::Value& right, bool date1904);
// Neither operand an array at the top level.
core::Value apply_scalar_binary(formula::BinaryOp op, const core::Value& left, const core::Value& right,
                                bool date1904);
// Negation, plus and percent, element by element over arrays; other operators give #VALUE!.
core::Value apply_unary(formula::UnaryOp op, const core::Value& operand, bool date1904);

}  // namespace quorvel::calc
