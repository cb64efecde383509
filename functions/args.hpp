#pragma once
// The argument readers and result builders every worksheet-function implementation uses, and the
// numeric rounding helpers they share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "functions/function_spec.hpp"

namespace quorvel::functions {

template <class T>
using ArgResult = core::Result<T, ErrorKind>;

ArgResult<double> number_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<double> number_arg_or(std::span<const EvalArg> args, std::size_t i, double fallback);
ArgResult<std::int64_t> integer_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<std::string> text_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<bool> bool_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<bool> bool_arg_or(std::span<const EvalArg> args, std::size_t i, bool fallback);

ArgResult<std::vector<double>> numbers_of_value(const Value& value);
ArgResult<std::vector<double>> collect_numbers(std::span<const EvalArg> args);
ArgResult<std::vector<double>> collect_numbers_a(std::span<const EvalArg> args);
std::vector<Value> flatten_args(std::span<const EvalArg> args);
ArgResult<std::vector<bool>> values_to_bools(std::span<const Value> values);
// An array value as itself (shared), any other value as a new 1x1 array.
core::SharedArray value_as_array(const Value& value);

FnResult array_result(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values);
Value result_to_value(FnResult result);

// Text read as a number in the function library: trimmed, typed-input reading, 1900 date system.
std::optional<double> read_number_text(std::string_view text);

double round_to_digits(double x, std::int32_t n);
double round_significant(double x, std::uint32_t n);

}  // namespace quorvel::functions
