#pragma once
// The process-wide registry of worksheet functions: built once on first use, then read-only.

#include <span>
#include <string_view>
#include <vector>

#include "functions/function_spec.hpp"

namespace quorvel::functions {

struct FunctionRegistry;

// The record for a name as written in a formula ("_xlfn." prefixes and case ignored), or null.
const FunctionSpec* find_function(std::string_view name);
// Every record in table order.
std::span<const FunctionSpec> all_functions();

// Checks the argument count, applies Lifted positions element by element, calls the implementation.
Value call_function(const FunctionSpec& spec, std::span<const EvalArg> args, CallContext& ctx);

// The category tables, joined in this order by the registry. A table whose functions have not been
// built yet returns an empty list.
std::vector<FunctionSpec> math_functions();
std::vector<FunctionSpec> statistics_functions();
std::vector<FunctionSpec> forecast_functions();
std::vector<FunctionSpec> text_functions();
std::vector<FunctionSpec> date_functions();
std::vector<FunctionSpec> lookup_functions();
std::vector<FunctionSpec> dynamic_functions();
std::vector<FunctionSpec> financial_functions();
std::vector<FunctionSpec> information_functions();
std::vector<FunctionSpec> engineering_functions();
std::vector<FunctionSpec> database_functions();

}  // namespace quorvel::functions
