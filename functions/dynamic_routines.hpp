#pragma once
// Routines shared by the dynamic-array functions: arrays from arguments, optional arguments, row
// lists, whole-number lists, the identity of a row and the order of sort keys.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "functions/args.hpp"

namespace quorvel::functions {

// The argument as an array: an error value as its error, a single value as a 1 x 1 array.
ArgResult<core::SharedArray> array_arg(const EvalArg& arg);
// Whether optional argument i is present: not Empty, or read from a reference (a blank cell).
bool is_given(Args args, std::size_t i);
// Rows of possibly different lengths evened out with `pad` into one array.
FnResult rows_to_array(const std::vector<std::vector<Value>>& rows, const Value& pad);
// Each value as a whole number (truncated); errors, non-numeric text and magnitudes above 1E15 refused.
ArgResult<std::vector<std::int64_t>> values_to_integers(std::span<const Value> values);
ArgResult<std::vector<std::int64_t>> integer_list(const Value& value);
// A byte string equal for two rows exactly when they are the same row (texts without regard to
// case, numbers bit for bit with -0 as 0).
std::string row_key(std::span<const Value> row);
// The order of two key lists: negative, 0 or positive. Blanks last in both directions, errors equal.
int compare_keys(std::span<const Value> a, std::span<const Value> b, std::span<const int> directions);

// The aggregations of GROUPBY and PIVOTBY, chosen by number or name.
enum class AggregateFn { Sum, Average, Count, CountA, Max, Min, Product, Median, StDev, StDevP, Var, VarP };
ArgResult<AggregateFn> aggregation_code(const Value& value);
// One column of one group, in row order; a failed aggregation is an error value.
Value aggregate_group(AggregateFn fn, std::span<const Value* const> cells);

FnResult group_by(Args args, CallContext& ctx);
FnResult pivot_by(Args args, CallContext& ctx);

}  // namespace quorvel::functions
