// SUBTOTAL and AGGREGATE: collect the values of their reference arguments, leaving out hidden or
// filtered rows, error values and nested subtotal cells as the options say, and aggregate them.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "calc/detail.hpp"
#include "core/text.hpp"
#include "functions/stat_aggregate.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc::detail {

namespace {

enum class RowExclusion : std::uint8_t { None, Hidden, Filtered };

// What to leave out of the data. Arrays and single values have no rows or formulas to test, so for
// them just ignore_errors can apply, and that to array elements.
struct Collect {
  bool ignore_errors = false;
  bool skip_nested = false;
  RowExclusion rows = RowExclusion::None;
};

// Out-of-range numbers saturate instead of wrapping: 5e9 becomes 4294967295, which the callers'
// range checks refuse as a function number, and a negative option counts as option 0.
std::uint32_t clamp_u32(double x) {
  const std::int64_t t = truncate_to_i64(x);
  if (t < 0) return 0;
  if (t > 4'294'967'295ll) return 4'294'967'295u;
  return static_cast<std::uint32_t>(t);
}

// Looks for the names in the formula's text, in either case and at any place, so
// "=1+subtotal(9,A1:A2)" counts too. Without this test a total over 1, 2 and their subtotal 3
// would give 6 instead of 3.
bool is_nested_subtotal(const model::Cell& cell) {
  if (!cell.formula) return false;
  const std::string upper = core::ascii_upper(cell.formula->text);
  return upper.find("SUBTOTAL(") != std::string::npos || upper.find("AGGREGATE(") != std::string::npos;
}

// Collects one data argument; false when the call must end with #VALUE! (a lambda among the data).
bool collect(EvalContext& ctx, const Expr& arg, const Collect& how, std::vector<Value>& out) {
  EvalResult r = eval_guarded(ctx, arg);
  if (r.is_lambda()) return false;
  if (r.is_value()) {
    const Value& v = r.value();
    if (v.is_array()) {
      for (const Value& e : v.as_array().data) {
        if (how.ignore_errors && e.is_error()) continue;
        out.push_back(e);
      }
    } else {
      out.push_back(v);
    }
    return true;
  }
  CellSource& src = ctx.src();
  const model::Workbook& wb = src.workbook();
  for (const SheetRange& range : r.ranges()) {
    core::RangeRef rect = range.rect();
    const bool known_sheet = range.sheet < wb.sheets.size();
    if (known_sheet) {
      const auto used = src.used_range_of(range.sheet);
      if (used) {
        // Trims the end to the used range, so a whole-column reference over 25 used rows walks 25
        // rows. The lower bound keeps the end from falling before the start: a rectangle past the
        // used cells still reads its first row or column.
        rect.end.row = std::clamp(used->end.row, rect.start.row, rect.end.row);
        rect.end.col = std::clamp(used->end.col, rect.start.col, rect.end.col);
      } else {
        rect.end = rect.start;
      }
    }
    // Stays null for a sheet index outside the workbook; the row and nested tests are then
    // skipped, and the cells are still asked of the source.
    const model::Sheet* sheet = known_sheet ? wb.sheets[range.sheet].get() : nullptr;
    for (std::uint32_t row = rect.start.row; row <= rect.end.row; ++row) {
      if (sheet != nullptr) {
        if (how.rows == RowExclusion::Hidden && model::row_hidden(*sheet, row)) continue;
        if (how.rows == RowExclusion::Filtered && model::row_filtered_out(*sheet, row)) continue;
      }
      for (std::uint32_t col = rect.start.col; col <= rect.end.col; ++col) {
        // Leaves with a partial list; true just means no lambda was met, and run checks halted()
        // again before it aggregates.
        if (src.halted()) return true;
        if (sheet != nullptr && how.skip_nested) {
          // Tested before the value is asked for, so a nested subtotal is not read through this
          // walk.
          const model::Cell* cell = model::get_cell(sheet->cells, row, col);
          if (cell != nullptr && is_nested_subtotal(*cell)) continue;
        }
        Value v = src.cell_value(range.sheet, row, col);
        if (how.ignore_errors && v.is_error()) continue;
        out.push_back(std::move(v));
        if (col == core::MAX_COL) break;
      }
      if (row == core::MAX_ROW) break;
    }
  }
  return true;
}

// Gathers all data arguments into one list, in argument order, and aggregates once. An empty k
// takes the plain path, also for AGGREGATE numbers 14 to 19 written without a fourth argument.
EvalResult run(EvalContext& ctx, Args data, const Collect& how, std::uint32_t number,
               const std::optional<Value>& k) {
  std::vector<Value> values;
  for (const ExprPtr& arg : data) {
    if (!collect(ctx, *arg, how, values)) return EvalResult::error(ErrorKind::Value);
  }
  if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
  if (k) return functions::apply_aggregate_k(number, values, *k);
  return functions::apply_aggregate(number, values);
}

}  // namespace

EvalResult subtotal_function(EvalContext& ctx, Args args) {
  if (args.size() < 2) return EvalResult::error(ErrorKind::Value);
  const auto fn = eval_number_arg_or(ctx, args, args.size(), 0, 0);
  if (!fn) return EvalResult::error(fn.error());
  std::uint32_t number = clamp_u32(*fn);
  Collect how;
  how.skip_nested = true;
  // 109 becomes 9 with hidden rows left out, while a plain 9 leaves out filtered rows. The range
  // check below comes after the subtraction, so it covers both bands: 100 and 112 are refused.
  if (number >= 101) {
    number -= 100;
    how.rows = RowExclusion::Hidden;
  } else {
    how.rows = RowExclusion::Filtered;
  }
  if (number < 1 || number > 11) return EvalResult::error(ErrorKind::Value);
  return run(ctx, args.subspan(1), how, number, std::nullopt);
}

// The options are evaluated before the function number's range is checked, so an error in them is
// returned even when the number is bad.
EvalResult aggregate_function(EvalContext& ctx, Args args) {
  if (args.size() < 3) return EvalResult::error(ErrorKind::Value);
  const auto fn = eval_number_arg_or(ctx, args, args.size(), 0, 0);
  if (!fn) return EvalResult::error(fn.error());
  const std::uint32_t number = clamp_u32(*fn);
  const auto options = eval_number_arg_or(ctx, args, args.size(), 1, 0);
  if (!options) return EvalResult::error(options.error());
  if (number < 1 || number > 19) return EvalResult::error(ErrorKind::Value);
  const std::uint32_t o = clamp_u32(*options);
  Collect how;
  // Option 3 leaves out errors, nested subtotals and hidden rows; 6 leaves out errors alone; 4,
  // and any number above 7, leaves out nothing.
  how.ignore_errors = o == 2 || o == 3 || o == 6 || o == 7;
  how.skip_nested = o < 4;
  how.rows = (o == 1 || o == 3 || o == 5 || o == 7) ? RowExclusion::Hidden : RowExclusion::None;
  // From 14 on the third argument is the sole data and the fourth is k, handed on unconverted;
  // further arguments are not evaluated. Below 14, everything from the third argument on is data.
  if (number >= 14) {
    std::optional<Value> k;
    if (args.size() >= 4) k = eval_value(ctx, *args[3]);
    return run(ctx, args.subspan(2, 1), how, number, k);
  }
  return run(ctx, args.subspan(2), how, number, std::nullopt);
}

}  // namespace quorvel::calc::detail
