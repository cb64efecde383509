#pragma once
// The argument readers, the number collector and the result builders every worksheet-function
// implementation uses, the form of an implementation body, and the numeric rounding helpers they
// share. functions/README.md shows how a family of functions is written with them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "functions/function_entry.hpp"

namespace quorvel::functions {

template <class T>
using ArgResult = core::Result<T, ErrorKind>;
using core::Err;
using Args = std::span<const EvalArg>;

// The body of a worksheet function: it reads its arguments with the readers below and computes an
// FnResult. A table row registers finish<body>, which turns that result into the cell value.
using FunctionBody = FnResult (*)(Args args, CallContext& ctx);
Value result_to_value(FnResult result);
template <FunctionBody body>
Value finish(Args args, CallContext& ctx) {
  return result_to_value(body(args, ctx));
}

// The body of a function of one number: argument 0 read with number_arg, then kernel(x).
// A table row registers finish<of_number<kernel>>.
using NumberKernel = FnResult (*)(double x);
template <NumberKernel kernel>
FnResult of_number(Args args, CallContext& ctx);

#define QUORVEL_FN_CONCAT2(a, b) a##b
#define QUORVEL_FN_CONCAT(a, b) QUORVEL_FN_CONCAT2(a, b)

// QUORVEL_TRY(double x, number_arg(args, 0)); declares x from a reader's success, or returns the
// reader's error from the enclosing body.
#define QUORVEL_TRY(decl, expr)                                                    \
  auto QUORVEL_FN_CONCAT(try_result_, __LINE__) = (expr);                          \
  if (!QUORVEL_FN_CONCAT(try_result_, __LINE__).ok())                              \
    return ::quorvel::core::Err{QUORVEL_FN_CONCAT(try_result_, __LINE__).error()}; \
  decl = std::move(*QUORVEL_FN_CONCAT(try_result_, __LINE__))

// Whether optional argument i counts as given: the call reaches it and it is not an argument left
// out between commas (an Empty value that did not come from a reference).
inline bool arg_given(Args args, std::size_t i) {
  return i < args.size() && (!args[i].value.is_empty() || args[i].from_reference);
}

// Typed readers of argument i: an array gives its first cell; text is read as a number, a truth
// value or kept as text by the coercion rules of core/coerce.hpp (numbers in the 1900 date system).
ArgResult<double> number_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<double> number_arg_or(std::span<const EvalArg> args, std::size_t i, double fallback);
ArgResult<std::int64_t> integer_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<std::string> text_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<bool> bool_arg(std::span<const EvalArg> args, std::size_t i);
ArgResult<bool> bool_arg_or(std::span<const EvalArg> args, std::size_t i, bool fallback);

template <NumberKernel kernel>
FnResult of_number(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  return kernel(x);
}

// Arguments first .. first + N - 1 read with number_arg, in order; the first failure wins.
template <std::size_t N>
ArgResult<std::array<double, N>> read_numbers(Args args, std::size_t first = 0) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto x = number_arg(args, first + i);
    if (!x) return core::Err{x.error()};
    out[i] = *x;
  }
  return out;
}

// What collect() takes besides numbers. A value is "in cells" when it is a cell of an array or an
// argument read from a reference; every other argument is "written".
//   COLLECT_NUMBERS (no flag): numbers; written truth values as 1 or 0; written text read as a
//     number, else #VALUE!; text and truth values in cells skipped; Empty skipped; the first error
//     ends the walk with that error (the numbers of SUM, AVERAGE, MEDIAN ...).
enum CollectFlags : unsigned {
  COLLECT_NUMBERS = 0,
  CELL_TEXT_AS_ZERO = 1u << 0,  // text in cells counts 0
  CELL_BOOLS = 1u << 1,         // truth values in cells count 1 or 0
  SKIP_ERRORS = 1u << 2,        // errors are left out instead of ending the walk
  SKIP_BAD_TEXT = 1u << 3,      // written text that is no number is left out instead of #VALUE!
};
// The values of AVERAGEA, STDEVA, MAXA ...: text in cells 0, truth values 1 or 0.
inline constexpr unsigned COLLECT_ALL = CELL_TEXT_AS_ZERO | CELL_BOOLS;

// The numbers of the arguments in order, by the flags above.
ArgResult<std::vector<double>> collect(Args args, unsigned flags = COLLECT_NUMBERS);
// The numbers of one value taken as a written argument.
ArgResult<std::vector<double>> collect(const Value& value, unsigned flags = COLLECT_NUMBERS);
std::vector<Value> flatten_args(std::span<const EvalArg> args);
ArgResult<std::vector<bool>> values_to_bools(std::span<const Value> values);
// An array value as itself (shared), any other value as a new 1x1 array.
core::SharedArray value_as_array(const Value& value);

FnResult array_result(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values);

double round_to_digits(double x, std::int32_t n);
double round_significant(double x, std::uint32_t n);

}  // namespace quorvel::functions
