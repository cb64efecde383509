#pragma once
// The conditional functions IF, IFS, IFERROR, IFNA, SWITCH and CHOOSE as registered functions:
// one driver applies a rule element by element when a selector argument is an array.

#include <cstddef>
#include <span>

#include "functions/function_spec.hpp"

namespace quorvel::functions {

using SelectorPredicate = bool (*)(std::size_t position);
using ElementRule = FnResult (*)(std::span<const Value> values);

bool is_first_argument(std::size_t position);
bool is_even_position(std::size_t position);

// Calls the rule once when no selector argument is an array (an Empty result becoming 0);
// otherwise once per cell of the broadcast shape of all array arguments.
FnResult lift_over_arrays(std::span<const EvalArg> args, SelectorPredicate is_selector, ElementRule rule);

FnResult if_rule(std::span<const Value> values);
FnResult ifs_rule(std::span<const Value> values);
FnResult iferror_rule(std::span<const Value> values);
FnResult ifna_rule(std::span<const Value> values);
FnResult switch_rule(std::span<const Value> values);
FnResult choose_rule(std::span<const Value> values);

namespace logic {
Value fn_if(std::span<const EvalArg> args, CallContext& ctx);
Value fn_ifs(std::span<const EvalArg> args, CallContext& ctx);
Value fn_iferror(std::span<const EvalArg> args, CallContext& ctx);
Value fn_ifna(std::span<const EvalArg> args, CallContext& ctx);
Value fn_switch(std::span<const EvalArg> args, CallContext& ctx);
Value fn_choose(std::span<const EvalArg> args, CallContext& ctx);
}  // namespace logic

}  // namespace quorvel::functions
