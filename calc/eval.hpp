#pragma once
// The expression evaluator: one recursive walk over a parsed formula in an evaluation context.
// Every step gives a value, a reference or a lambda; failures are error values.
//
// Left-leaning chains of value operators (A1+A2+...+A5000) are evaluated with an explicit list, so
// their length costs neither depth nor machine stack; every other nesting level passes the depth
// guard of MAX_EVAL_DEPTH.

#include "calc/context.hpp"
#include "calc/operators.hpp"

namespace quorvel::calc {

// One node in the context: never fails other than with an error value.
EvalResult eval_expr(EvalContext& ctx, const Expr& expr);

}  // namespace quorvel::calc
