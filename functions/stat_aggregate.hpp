#pragma once
// The core of SUBTOTAL and AGGREGATE. The evaluator gathers the values of the reference arguments
// (leaving out hidden rows, nested subtotal cells and errors as the options say) and hands them here.

#include <cstdint>
#include <optional>
#include <span>

#include "functions/function_entry.hpp"

namespace quorvel::functions {

// Function numbers 1-19 (101-111 are reduced by 100 first); k is the optional argument of the
// numbers 14-19. Errors among the values are found before k is read.
FnResult aggregate_values(std::uint32_t function_number, std::span<const Value> values,
                          const std::optional<Value>& k);
Value apply_aggregate(std::uint32_t function_number, std::span<const Value> values);
Value apply_aggregate_k(std::uint32_t function_number, std::span<const Value> values, const Value& k);

}  // namespace quorvel::functions
