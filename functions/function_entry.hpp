#pragma once
// The record of one worksheet function, the arguments its implementation receives, and the
// evaluator's handle for one call. A family of functions is one file holding its table of these
// records and the bodies they register (finish<body>, args.hpp); functions/README.md shows how.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "core/value.hpp"

namespace quorvel::functions {

using core::ErrorKind;
using core::Value;

enum class ArgKind : std::uint8_t {
  AsIs = 0,    // the argument reaches the implementation whole
  Lifted = 1,  // an array here makes call_function apply the function element by element
};

enum class FunctionCategory : std::uint8_t {
  Financial = 0,
  Logical = 1,
  Text = 2,
  DateTime = 3,
  Lookup = 4,
  MathTrig = 5,
  Statistical = 6,
  Engineering = 7,
  Information = 8,
  Database = 9,
  Compatibility = 10,
  Web = 11,
  Cube = 12,
  AddIn = 13,
};

inline constexpr std::uint8_t FN_VOLATILE = 1;
inline constexpr std::size_t MAX_FUNCTION_ARGS = 255;
inline constexpr std::uint64_t UNLIMITED_ARGS = ~std::uint64_t(0);
inline constexpr std::uint64_t MAX_ARRAY_RESULT_CELLS = 10'000'000;

struct EvalArg {
  Value value;
  bool from_reference = false;  // the value was read from cells, not written or computed
};

// Success (any Value) or failure (an error kind). Implementations finish through result_to_value.
using FnResult = core::Result<Value, ErrorKind>;

struct Criterion;
class ExactIndex;
class CriteriaGroups;

// The evaluator's handle for one call; implementations only call it.
class CallContext {
 public:
  virtual ~CallContext() = default;
  virtual bool date_1904() const = 0;
  virtual double now_serial() = 0;
  virtual double next_random() = 0;
  // A database criterion that is a formula: whether the record at `record_row` (0-based, within the
  // database) meets the formula written at the criteria cell. False when not available.
  virtual bool computed_criterion(std::size_t criteria_row, std::size_t criteria_col, std::size_t record_row) {
    return false;
  }
  // Indexes the evaluator shares between the calls that search the same values, or null when it
  // keeps none for them: the exact-match positions of `size` cells of `array` from `first` on,
  // `stride` apart, and the grouping by value of all the array's cells for criteria.
  virtual const ExactIndex* exact_index(const core::SharedArray& array, const Value* first, std::size_t size,
                                        std::size_t stride) {
    return nullptr;
  }
  virtual const CriteriaGroups* criteria_groups(const core::SharedArray& array) { return nullptr; }
  // The value of a call the evaluator kept: the function that `fn` names, called before over the same
  // arguments (the same range arrays, other values alike in kind and content); null when none is
  // kept. remember_result offers a call's value for keeping. Only functions whose value depends on
  // nothing but their arguments use them.
  virtual const Value* remembered_result(const void* fn, std::span<const EvalArg> args) { return nullptr; }
  virtual void remember_result(const void* fn, std::span<const EvalArg> args, const Value& result) {}
};

using FunctionImpl = Value (*)(std::span<const EvalArg> args, CallContext& ctx);

struct FunctionEntry {
  std::string_view name;                 // upper case, as written in formulas
  std::span<const ArgKind> arg_kinds;    // entry min(i, size-1) for argument i; empty: nothing lifted
  std::string_view signature;            // "AVERAGE(number1, [number2], ...)"
  std::string_view description;          // one sentence
  std::uint64_t min_args = 0;
  std::uint64_t max_args = 0;            // UNLIMITED_ARGS: no limit of its own
  FunctionImpl implementation = nullptr;
  FunctionCategory category = FunctionCategory::MathTrig;
  std::uint8_t flags = 0;
};

// Shared argument-kind lists for table rows.
inline constexpr ArgKind KINDS_LIFTED[] = {ArgKind::Lifted};
inline constexpr ArgKind KINDS_AS_IS[] = {ArgKind::AsIs};

}  // namespace quorvel::functions
