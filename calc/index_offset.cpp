// INDEX, OFFSET and TRIMRANGE: the functions that can return references, and range trimming.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "calc/detail.hpp"
#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc::detail {

namespace {

using core::Array;


// An operand that was left out becomes a single 0, which index_at takes as the whole row or
// column; a lone value becomes a 1x1 array, so that lifted_element can repeat it over the result.
core::SharedArray as_array(const std::optional<Value>& v) {
  if (!v) return std::make_shared<const Array>(Array{1, 1, {Value::number(0)}});
  if (v->is_array()) return v->shared_array();
  return std::make_shared<const Array>(Array{1, 1, {*v}});
}

// The element of a lifted operand at a result position; #N/A outside it.
Value lifted_element(const Array& a, std::uint64_t r, std::uint64_t c) {
  // A dimension of size 1 is repeated along the result. With rows {1;2;3} (3x1) and columns {1,2}
  // (1x2) the result is 3x2, and its position (2, 1) reads 3 from the first and 2 from the second.
  // A larger dimension is not repeated and ends in #N/A.
  const std::uint64_t row = a.rows == 1 ? 0 : r;
  const std::uint64_t col = a.cols == 1 ? 0 : c;
  if (row >= a.rows || col >= a.cols || row * a.cols + col >= a.data.size()) return Value::error(ErrorKind::NA);
  return a.data[static_cast<std::size_t>(row * a.cols + col)];
}

// The sum can only overflow when both operands have the same sign, so the sign of `b` alone tells
// which limit to clamp to. A clamped position still fails the sheet bounds check in
// offset_function, where a wrapped one might pass it.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace

// Rounds toward zero (2.9 gives 2, -2.9 gives -2), takes NaN as 0 and clamps what does not fit.
std::int64_t truncate_to_i64(double x) {
  if (std::isnan(x)) return 0;
  const double t = std::trunc(x);
  // The literal is 2^63, one more than the largest int64. Casting a double that is out of range is
  // undefined behaviour, so both ends are settled before the cast.
  if (t >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

// Positions count from 1, and 0 selects the whole row or column. An array source yields an
// element, a row, a column or itself; a reference source yields a narrower reference, without any
// cell being read here. `area` matters only for references, and `column_omitted` lets a lone index
// run along a single row.
EvalResult index_at(const EvalResult& source, std::int64_t row, std::int64_t col, std::int64_t area,
                    bool column_omitted) {
  // Must come before the casts to unsigned below, which would turn a negative position into a huge
  // one.
  if (row < 0 || col < 0) return EvalResult::error(ErrorKind::Value);
  if (source.is_lambda()) return EvalResult::error(ErrorKind::Value);
  const auto urow = static_cast<std::uint64_t>(row);
  const auto ucol = static_cast<std::uint64_t>(col);
  if (source.is_value()) {
    const Value& v = source.value();
    if (v.is_error()) return v;
    if (!v.is_array()) {
      // A single value acts as a 1x1 array: 0 (all of it) and 1 (the first) both give the value
      // itself.
      if (row < 2 && col < 2) return v;
      return EvalResult::error(ErrorKind::Ref);
    }
    const Array& a = v.as_array();
    // With one row and no column argument the index counts columns: index 2 into {10,20,30} gives
    // 20. The general case below would refuse it, as row 2 is past the only row.
    if (column_omitted && a.rows == 1) {
      if (urow > a.cols) return EvalResult::error(ErrorKind::Ref);
      if (urow == 0) {
        std::vector<Value> items;
        items.reserve(static_cast<std::size_t>(a.cols));
        for (std::uint64_t c = 0; c < a.cols; ++c) items.push_back(a.at(0, c));
        return Value(core::array_value(core::row_array(std::move(items))));
      }
      if (urow - 1 >= a.data.size()) return EvalResult::error(ErrorKind::Ref);
      return a.data[static_cast<std::size_t>(urow - 1)];
    }
    // A position of 0 passes these checks and is handled by the whole-row, whole-column and
    // whole-array cases further down.
    if (urow > a.rows || ucol > a.cols) return EvalResult::error(ErrorKind::Ref);
    if (urow >= 1 && ucol >= 1) {
      // Elements lie row by row: row 2, column 3 of an array 4 wide is 1 * 4 + 2 = 6. The check
      // against the data's size covers an array that holds fewer elements than its dimensions
      // promise.
      const std::uint64_t i = (urow - 1) * a.cols + (ucol - 1);
      if (i >= a.data.size()) return EvalResult::error(ErrorKind::Ref);
      return a.data[static_cast<std::size_t>(i)];
    }
    if (urow >= 1) {
      std::vector<Value> items;
      items.reserve(static_cast<std::size_t>(a.cols));
      for (std::uint64_t c = 0; c < a.cols; ++c) items.push_back(a.at(urow - 1, c));
      return Value(core::array_value(core::row_array(std::move(items))));
    }
    if (ucol >= 1) {
      std::vector<Value> items;
      items.reserve(static_cast<std::size_t>(a.rows));
      for (std::uint64_t r = 0; r < a.rows; ++r) items.push_back(a.at(r, ucol - 1));
      return Value(core::array_value(core::column_array(std::move(items))));
    }
    return v;
  }
  // A reference: pick the area, then the rows and columns within it.
  const RefList& list = source.ranges();
  // Areas count from 1, and 0 is taken as the first. A negative area also gives index 0 here, so
  // the next line has to test `area` itself.
  const std::int64_t index = std::max<std::int64_t>(area, 1) - 1;
  if (area < 0 || static_cast<std::uint64_t>(index) >= list.size()) return EvalResult::error(ErrorKind::Ref);
  const SheetRange& r = list[static_cast<std::size_t>(index)];
  const std::uint64_t height = r.rows();
  const std::uint64_t width = r.cols();
  SheetRange out = r;
  if (column_omitted && height == 1) {
    if (urow > width) return EvalResult::error(ErrorKind::Ref);
    // Only the columns move, since the range has a single row; index 0 leaves the range whole.
    if (urow != 0) out.left = out.right = r.left + static_cast<std::uint32_t>(urow - 1);
    return EvalResult::ref(out);
  }
  if (urow > height || ucol > width) return EvalResult::error(ErrorKind::Ref);
  // Each axis is narrowed on its own and 0 leaves it as it is. For a range with top 1, row 3 sets
  // both top and bottom to 3; with column 0 that is the full width of that one row.
  if (urow != 0) out.top = out.bottom = r.top + static_cast<std::uint32_t>(urow - 1);
  if (ucol != 0) out.left = out.right = r.left + static_cast<std::uint32_t>(ucol - 1);
  return EvalResult::ref(out);
}

// The source is evaluated once and kept as it is, so a reference stays a reference when both
// positions are single values. If either position is an array, index_at runs for each result
// position and the picks are gathered into an array of values.
EvalResult index_function(EvalContext& ctx, Args args) {
  const std::size_t n = args.size();
  if (n < 1 || n > 4) return EvalResult::error(ErrorKind::Value);
  const EvalResult source = eval_guarded(ctx, *args[0]);
  std::optional<Value> row_num;
  std::optional<Value> col_num;
  if (n >= 2 && !args[1]->is<Expr::Missing>()) row_num = eval_value(ctx, *args[1]);
  if (n >= 3 && !args[2]->is<Expr::Missing>()) col_num = eval_value(ctx, *args[2]);
  const auto area_number = eval_number_arg_or(ctx, args, n, 3, 1);
  if (!area_number) return EvalResult::error(area_number.error());
  const std::int64_t area = truncate_to_i64(*area_number);
  // Goes by the argument count: a third argument that is present but blank leaves `col_num` unset,
  // which means column 0, yet does not turn the lone-index rule on.
  const bool column_omitted = n == 2;

  if ((row_num && row_num->is_array()) || (col_num && col_num->is_array())) {
    const core::SharedArray rows_in = as_array(row_num);
    const core::SharedArray cols_in = as_array(col_num);
    const std::uint64_t rows = std::max(rows_in->rows, cols_in->rows);
    const std::uint64_t cols = std::max(rows_in->cols, cols_in->cols);
    std::uint64_t cells = 0;
    // Checked before the reservation, so that two long operands (a column against a row) cannot
    // ask for an unbounded result.
    if (__builtin_mul_overflow(rows, cols, &cells) || cells > MAX_READ_CELLS) return EvalResult::error(ErrorKind::Num);
    std::vector<Value> out;
    out.reserve(static_cast<std::size_t>(cells));
    for (std::uint64_t r = 0; r < rows; ++r) {
      for (std::uint64_t c = 0; c < cols; ++c) {
        if (ctx.source->halted()) return EvalResult::error(ErrorKind::Calc);
        // A position that is an error or not a number spoils only its own element; the others are
        // still computed.
        const auto rn = number_of_value(lifted_element(*rows_in, r, c));
        if (!rn) {
          out.push_back(Value::error(rn.error()));
          continue;
        }
        const auto cn = number_of_value(lifted_element(*cols_in, r, c));
        if (!cn) {
          out.push_back(Value::error(cn.error()));
          continue;
        }
        Value v = deref_result(ctx, index_at(source, truncate_to_i64(*rn), truncate_to_i64(*cn), area, column_omitted));
        if (v.is_array()) {
          const Array& a = v.as_array();
          // One element holds one value. A pick of several cells, such as row 0 or column 0 of a
          // larger source, becomes #CALC! there, while a 1x1 pick is unwrapped.
          if (a.rows * a.cols > 1) {
            v = Value::error(ErrorKind::Calc);
          } else {
            v = a.data.empty() ? Value() : a.data.front();
          }
        }
        out.push_back(std::move(v));
      }
    }
    auto array = core::array_from_values(rows, cols, std::move(out));
    if (!array) return EvalResult::error(ErrorKind::Value);
    return Value(core::array_value(std::move(*array)));
  }

  // A position left out counts as 0, the whole row or column. Errors in the positions are returned
  // before the source is looked at, so they win over an error in the source.
  const auto rn = row_num ? number_of_value(*row_num) : core::Result<double, ErrorKind>(0.0);
  if (!rn) return EvalResult::error(rn.error());
  const auto cn = col_num ? number_of_value(*col_num) : core::Result<double, ErrorKind>(0.0);
  if (!cn) return EvalResult::error(cn.error());
  return index_at(source, truncate_to_i64(*rn), truncate_to_i64(*cn), area, column_omitted);
}

// Works on the corners of the base reference alone and does not read its cells. The call is noted
// as volatile before any check, so one that ends in an error is noted too.
EvalResult offset_function(EvalContext& ctx, Args args) {
  ctx.src().note_volatile();
  const std::size_t n = args.size();
  if (n < 3 || n > 5) return EvalResult::error(ErrorKind::Value);
  EvalResult base = eval_guarded(ctx, *args[0]);
  if (base.is_error()) return base;
  if (!base.is_refs() || base.ranges().size() != 1) return EvalResult::error(ErrorKind::Value);
  const SheetRange r = base.ranges().front();
  const auto rows = eval_number_arg_or(ctx, args, n, 1, 0);
  if (!rows) return EvalResult::error(rows.error());
  const auto cols = eval_number_arg_or(ctx, args, n, 2, 0);
  if (!cols) return EvalResult::error(cols.error());
  // Height and width default to the size of the base range, so leaving them out moves the range
  // without resizing it.
  const auto height = eval_number_arg_or(ctx, args, n, 3, static_cast<double>(r.rows()));
  if (!height) return EvalResult::error(height.error());
  const auto width = eval_number_arg_or(ctx, args, n, 4, static_cast<double>(r.cols()));
  if (!width) return EvalResult::error(width.error());
  const std::int64_t h = truncate_to_i64(*height);
  const std::int64_t w = truncate_to_i64(*width);
  if (h == 0 || w == 0) return EvalResult::error(ErrorKind::Ref);
  const std::int64_t anchor_row = saturating_add(r.top, truncate_to_i64(*rows));
  const std::int64_t anchor_col = saturating_add(r.left, truncate_to_i64(*cols));
  std::int64_t first_row = anchor_row, last_row = anchor_row;
  std::int64_t first_col = anchor_col, last_col = anchor_col;
  if (h > 0) {
    last_row = saturating_add(anchor_row, h - 1);
  } else {
    // A negative size extends up from the anchor, which is itself counted: anchor row 5 with
    // height -3 covers rows 3 to 5, where height 3 covers 5 to 7. Columns work the same way.
    first_row = saturating_add(anchor_row, saturating_add(h, 1));
  }
  if (w > 0) {
    last_col = saturating_add(anchor_col, w - 1);
  } else {
    first_col = saturating_add(anchor_col, saturating_add(w, 1));
  }
  // First never exceeds last, so testing the low end of one and the high end of the other bounds
  // both. The casts to 32 bits below rely on this.
  if (first_row < 0 || first_col < 0 || last_row > core::MAX_ROW || last_col > core::MAX_COL) {
    return EvalResult::error(ErrorKind::Ref);
  }
  return EvalResult::ref(SheetRange{static_cast<std::uint32_t>(first_row), static_cast<std::uint32_t>(first_col),
                                    static_cast<std::uint32_t>(last_row), static_cast<std::uint32_t>(last_col),
                                    r.sheet});
}

// The option is 0 for no trimming, 1 for the leading side, 2 for the trailing side and 3 for both,
// which is also the default. Fractions are cut off first, so 1.9 acts as 1; any other number is
// #VALUE!.
core::Result<TrimFlags, ErrorKind> trim_option(EvalContext& ctx, Args args, std::size_t index) {
  if (index >= args.size() || args[index]->is<Expr::Missing>()) return TrimFlags{true, true};
  const Value v = eval_value(ctx, *args[index]);
  const Value first = core::value_to_scalar(v);
  double x = 0;
  switch (first.type()) {
    case core::ValueType::Number: x = first.as_number(); break;
    case core::ValueType::Text: {
      const auto parsed = core::parse_number_input(core::trim_white_space(first.as_text()), false);
      if (!parsed) return core::Err{ErrorKind::Value};
      x = parsed->value;
      break;
    }
    case core::ValueType::Bool: x = first.as_bool() ? 1 : 0; break;
    case core::ValueType::Empty: x = 0; break;
    case core::ValueType::Error: return core::Err{first.as_error()};
    case core::ValueType::Array: return core::Err{ErrorKind::Value};
  }
  switch (truncate_to_i64(x)) {
    case 0: return TrimFlags{false, false};
    case 1: return TrimFlags{true, false};
    case 2: return TrimFlags{false, true};
    case 3: return TrimFlags{true, true};
    default: return core::Err{ErrorKind::Value};
  }
}

// Cuts blank rows and columns off the flagged edges only; blanks between filled cells stay. An
// array gives a smaller array, a reference a smaller reference, and an operand with nothing but
// blanks is #CALC!.
core::Result<EvalResult, ErrorKind> trim_range(CellSource& source, const EvalResult& operand, bool leading_rows,
                                               bool trailing_rows, bool leading_cols, bool trailing_cols) {
  if (operand.is_lambda()) return core::Err{ErrorKind::Value};
  if (operand.is_refs() && operand.ranges().size() != 1) return core::Err{ErrorKind::Value};
  if (operand.is_error()) return core::Err{operand.value().as_error()};
  const bool trimming = leading_rows || trailing_rows || leading_cols || trailing_cols;
  // Returned before anything is read, so with no side flagged even an all-blank operand passes
  // through unchanged.
  if (!trimming) return operand;

  struct Extent {
    // The minimums start at the largest value so that the first noted cell sets them. The four
    // bounds mean something only once `any` is true.
    std::uint64_t min_row = ~std::uint64_t(0), max_row = 0, min_col = ~std::uint64_t(0), max_col = 0;
    bool any = false;
    void note(std::uint64_t r, std::uint64_t c) {
      any = true;
      min_row = std::min(min_row, r);
      max_row = std::max(max_row, r);
      min_col = std::min(min_col, c);
      max_col = std::max(max_col, c);
    }
  } ext;

  if (operand.is_value()) {
    const Value& v = operand.value();
    if (v.is_empty()) return core::Err{ErrorKind::Calc};
    if (!v.is_array()) return operand;
    const Array& a = v.as_array();
    for (std::uint64_t r = 0; r < a.rows; ++r) {
      for (std::uint64_t c = 0; c < a.cols; ++c) {
        if (!a.at(r, c).is_empty()) ext.note(r, c);
      }
    }
    if (!ext.any) return core::Err{ErrorKind::Calc};
    // An unflagged side keeps its outer edge: with 6 rows filled only in rows 2 and 3, trimming
    // just the leading side keeps rows 2 to 5. `a.rows - 1` cannot wrap, as a filled cell was
    // found.
    const std::uint64_t r0 = leading_rows ? ext.min_row : 0;
    const std::uint64_t r1 = trailing_rows ? ext.max_row : a.rows - 1;
    const std::uint64_t c0 = leading_cols ? ext.min_col : 0;
    const std::uint64_t c1 = trailing_cols ? ext.max_col : a.cols - 1;
    std::vector<Value> out;
    out.reserve(static_cast<std::size_t>((r1 - r0 + 1) * (c1 - c0 + 1)));
    for (std::uint64_t r = r0; r <= r1; ++r) {
      for (std::uint64_t c = c0; c <= c1; ++c) out.push_back(a.at(r, c));
    }
    auto array = core::array_from_values(r1 - r0 + 1, c1 - c0 + 1, std::move(out));
    if (!array) return core::Err{ErrorKind::Value};
    return EvalResult(core::array_value(std::move(*array)));
  }

  const SheetRange range = operand.ranges().front();
  core::RangeRef scan = range.rect();
  if (range.sheet < source.workbook().sheets.size()) {
    const auto used = source.used_range_of(range.sheet);
    if (used) {
      // Only the end is pulled in to the used range; the start stays, so that offsets in the scan
      // are also offsets in `range`. The lower clamp keeps the scan at least one cell large when
      // the used range ends before it: start row 10 with used end row 4 gives end row 10.
      scan.end.row = std::clamp(used->end.row, scan.start.row, scan.end.row);
      scan.end.col = std::clamp(used->end.col, scan.start.col, scan.end.col);
    } else {
      scan.end = scan.start;
    }
  }
  // Tested after the clamping, so a reference to whole columns is refused only if its used part is
  // too large.
  if (scan.cell_count() > MAX_READ_CELLS) return core::Err{ErrorKind::Num};
  const std::vector<Value> values = source.range_values(range.sheet, scan);
  if (source.halted()) return core::Err{ErrorKind::Calc};
  const std::uint64_t cols = scan.cols();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Turns the flat index back into row and column offsets: with 3 columns, index 7 is row 2,
    // column 1.
    if (!values[i].is_empty()) ext.note(i / cols, i % cols);
  }
  if (!ext.any) return core::Err{ErrorKind::Calc};
  SheetRange out = range;
  // Both edges are measured from the original top and left, since the offsets count from there:
  // top 4 with `max_row` 6 puts the bottom at 10.
  if (leading_rows) out.top = range.top + static_cast<std::uint32_t>(ext.min_row);
  if (trailing_rows) out.bottom = range.top + static_cast<std::uint32_t>(ext.max_row);
  if (leading_cols) out.left = range.left + static_cast<std::uint32_t>(ext.min_col);
  if (trailing_cols) out.right = range.left + static_cast<std::uint32_t>(ext.max_col);
  return EvalResult::ref(out);
}

// Both options are evaluated before the operand, so an error in an option is returned ahead of one
// in the operand.
EvalResult trimrange_function(EvalContext& ctx, Args args) {
  if (args.empty() || args.size() > 3) return EvalResult::error(ErrorKind::Value);
  const auto rows = trim_option(ctx, args, 1);
  if (!rows) return EvalResult::error(rows.error());
  const auto cols = trim_option(ctx, args, 2);
  if (!cols) return EvalResult::error(cols.error());
  const EvalResult operand = eval_guarded(ctx, *args[0]);
  auto r = trim_range(ctx.src(), operand, rows->leading, rows->trailing, cols->leading, cols->trailing);
  if (!r) return EvalResult::error(r.error());
  return std::move(*r);
}

}  // namespace quorvel::calc::detail
