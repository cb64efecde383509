#pragma once
// Pieces of the evaluator shared between its source files; not for use outside calc/.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calc/context.hpp"
#include "calc/eval.hpp"
#include "core/result.hpp"
#include "formula/expr.hpp"
#include "functions/function_entry.hpp"

namespace quorvel::model {
struct Workbook;
struct Sheet;
}  // namespace quorvel::model

namespace quorvel::calc::detail {

// A value read as a number the way function arguments are: an array by its first cell, text as
// typed input, an error as itself.
core::Result<double, ErrorKind> number_of_value(const Value& v);

using Args = std::span<const ExprPtr>;

// ---- Machine stack ----

// Bytes of the current thread's stack still free below the caller's frame.
std::size_t stack_room();
// Below this much free stack every nested evaluation is refused with #CALC! (a safety net; the
// depth limits keep evaluation far from it).
inline constexpr std::size_t HARD_STACK_MARGIN = std::size_t(256) << 10;
// A formula cell read during evaluation is evaluated in place only while this much stack is free;
// otherwise the reading cell is deferred to the recalculation's work list. Enough for one formula
// evaluated to the full depth limit.
std::size_t cell_stack_reserve();

// ---- References, names, structured references ----

EvalResult eval_reference(EvalContext& ctx, const formula::FormulaRef& ref);
EvalResult eval_name(EvalContext& ctx, std::string_view name);
EvalResult eval_structured_ref(EvalContext& ctx, const formula::StructuredRef& ref);
// The binding of that name, innermost first (ASCII case ignored); null when none.
const Binding* find_binding(const EvalContext& ctx, std::string_view name);

// ---- Calls ----

EvalResult evaluate_call(EvalContext& ctx, std::string_view name, Args args);
EvalResult call_named_function(EvalContext& ctx, std::string_view name, Args args);
EvalResult invoke_lambda(EvalContext& ctx, const Lambda& lambda, Args args);
EvalResult apply_lambda(EvalContext& ctx, const Lambda& lambda, std::vector<Binding> params);
EvalResult xlookup_reference(EvalContext& ctx, Args args);
const functions::FunctionEntry* lookup_function(std::string_view name);

// INDEX, OFFSET, TRIMRANGE and the trim operators.
EvalResult index_function(EvalContext& ctx, Args args);
EvalResult index_at(const EvalResult& source, std::int64_t row, std::int64_t col, std::int64_t area,
                    bool column_omitted);
EvalResult offset_function(EvalContext& ctx, Args args);
EvalResult trimrange_function(EvalContext& ctx, Args args);
struct TrimFlags {
  bool leading = true;
  bool trailing = true;
};
core::Result<TrimFlags, ErrorKind> trim_option(EvalContext& ctx, Args args, std::size_t index);
core::Result<EvalResult, ErrorKind> trim_range(CellSource& source, const EvalResult& operand, bool leading_rows,
                                               bool trailing_rows, bool leading_cols, bool trailing_cols);
// A number truncated toward zero into a signed 64-bit integer (NaN 0, saturating).
std::int64_t truncate_to_i64(double x);

// SUBTOTAL and AGGREGATE.
EvalResult subtotal_function(EvalContext& ctx, Args args);
EvalResult aggregate_function(EvalContext& ctx, Args args);

// Special forms whose bodies are built by later work: LET, LAMBDA and the mapping forms. Until then
// each gives #NAME?. The reference information forms and INDIRECT are in reference_info.cpp.
EvalResult let_form(EvalContext& ctx, Args args);
EvalResult lambda_form(EvalContext& ctx, Args args);
EvalResult isomitted_form(EvalContext& ctx, Args args);
EvalResult map_form(EvalContext& ctx, Args args);
EvalResult reduce_form(EvalContext& ctx, Args args, bool scan);
EvalResult by_slice_form(EvalContext& ctx, Args args, bool by_row);
EvalResult makearray_form(EvalContext& ctx, Args args);
EvalResult groupby_form(EvalContext& ctx, std::string_view name, Args args);
EvalResult reference_info_form(EvalContext& ctx, std::string_view name, Args args);
EvalResult indirect_form(EvalContext& ctx, Args args);

// ---- Reference information and INDIRECT (reference_info.cpp) ----

SheetRange clip_to_used_range(EvalContext& ctx, SheetRange range);
// "P2", "S2", "C2", "D1", "D9", ",0", "F1", "G" ...: the CELL("format") code of a number format.
std::string cell_format_code(std::string_view format);
// A column's width in characters (8.43 without a sheet); hidden columns 0.
double column_width_chars(const model::Sheet* sheet, std::uint32_t col);

enum class R1C1State : std::uint8_t { Relative, Absolute, OutOfRange, NotANumber };
struct R1C1Part {
  std::uint64_t index = 0;
  R1C1State state = R1C1State::NotANumber;
};
enum class R1C1Outcome : std::uint8_t { Converted, None, Ref };
struct R1C1Text {
  R1C1Outcome outcome = R1C1Outcome::None;
  std::string text;
};
R1C1Part parse_r1c1_part(std::string_view text, std::uint64_t current, std::uint64_t limit);
R1C1Text r1c1_cell_to_a1(std::string_view part, std::uint32_t row, std::uint32_t col);
// R1C1 reference text as A1 text relative to (row, col); none when it is not R1C1 reference syntax,
// #REF! when it points outside the sheet.
R1C1Text r1c1_to_a1(std::string_view text, std::uint32_t row, std::uint32_t col);

// ---- The evaluator's side of a function call ----

class EvalCallContext final : public functions::CallContext {
 public:
  explicit EvalCallContext(EvalContext& caller, std::optional<SheetRange> criteria_range = std::nullopt,
                           const Value* database = nullptr)
      : caller_(caller), criteria_range_(criteria_range), database_(database) {}
  bool date_1904() const override;
  double now_serial() override;
  double next_random() override;
  bool computed_criterion(std::size_t criteria_row, std::size_t criteria_col, std::size_t record_row) override;
  const functions::ExactIndex* exact_index(const core::SharedArray& array, const Value* first, std::size_t size,
                                           std::size_t stride) override;
  const functions::CriteriaGroups* criteria_groups(const core::SharedArray& array) override;
  const Value* remembered_result(const void* fn, std::span<const functions::EvalArg> args) override;
  void remember_result(const void* fn, std::span<const functions::EvalArg> args, const Value& result) override;

 private:
  EvalContext& caller_;
  std::optional<SheetRange> criteria_range_;
  const Value* database_;  // the database argument, for the field names of computed criteria
};

bool workbook_1904(const EvalContext& ctx);

}  // namespace quorvel::calc::detail
