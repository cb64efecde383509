// The reference information forms (ROW, COLUMN, ROWS, COLUMNS, AREAS, ISREF, SHEET, SHEETS,
// ISFORMULA, FORMULATEXT, CELL) and INDIRECT with its reading of R1C1 reference text.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/detail.hpp"
#include "core/cell_ref.hpp"
#include "core/coerce.hpp"
#include "core/text.hpp"
#include "formula/parser.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc::detail {

namespace {

// Both limits are zero-based indexes, so code that needs a count of rows or columns adds one, as
// r1c1_cell_to_a1 does.
constexpr std::uint32_t LAST_ROW = 1'048'575;
constexpr std::uint32_t LAST_COL = 16'383;

// Gives null for an index past the last sheet, so callers test the pointer and need no bounds
// check of their own.
const model::Sheet* reference_info_sheet_at(const EvalContext& ctx, std::uint64_t index) {
  const auto& sheets = ctx.src().workbook().sheets;
  return index < sheets.size() ? sheets[index].get() : nullptr;
}

// True both for an argument left off the end and for one left blank between commas, which the
// parser keeps as a Missing node.
bool is_missing(const Args args, std::size_t i) { return i >= args.size() || args[i]->is<Expr::Missing>(); }

}  // namespace

// A whole-column or whole-row range cut down to the used range of its sheet.
SheetRange clip_to_used_range(EvalContext& ctx, SheetRange range) {
  // The test looks at the bounds alone, so a range typed out from the first row to the last counts
  // as a whole column too. Ranges that span neither way are returned untouched.
  const bool whole_cols = range.top == 0 && range.bottom == LAST_ROW;
  const bool whole_rows = range.left == 0 && range.right == LAST_COL;
  if (!whole_cols && !whole_rows) return range;
  if (reference_info_sheet_at(ctx, range.sheet) == nullptr) return range;
  const auto used = ctx.src().used_range_of(range.sheet);
  // With nothing used on the sheet the range shrinks to its top left cell, so callers still get a
  // range of one cell rather than an empty one.
  if (!used) {
    range.bottom = range.top;
    range.right = range.left;
    return range;
  }
  // Just the end moves; the start stays where it was, so positions counted from it hold. The lower
  // clamp bound keeps at least one cell: for E:E on a sheet used up to row index 9 and column
  // index 2, bottom becomes 9 and right stays 4, which gives E1:E10.
  range.bottom = std::clamp(used->end.row, range.top, range.bottom);
  range.right = std::clamp(used->end.col, range.left, range.right);
  return range;
}

// Sorts a number format into a short code by looking for telltale characters in its lowercased
// text; the format is not parsed into sections.
std::string cell_format_code(std::string_view format) {
  const std::string text = core::ascii_lower(format);
  std::size_t d = 0;
  // Counts the zeros straight after the first point and stops at any other character: "0.00" gives
  // 2, "0.0#" gives 1, and a format without a point gives 0.
  if (const auto point = text.find('.'); point != std::string::npos) {
    for (std::size_t i = point + 1; i < text.size() && text[i] == '0'; ++i) ++d;
  }
  const std::string digits = std::to_string(d);
  const auto has = [&](char c) { return text.find(c) != std::string::npos; };
  // The first match wins, so the order settles formats that fit several tests: "$#,##0.00" gives
  // C2 and not ",2", and "yyyy-mm-dd hh:mm" gives D1 and not D9.
  if (text == "general") return "G";
  if (has('%')) return "P" + digits;
  if (has('e') && has('0')) return "S" + digits;
  if (has('$')) return "C" + digits;
  if (has('y') || has('d')) return "D1";
  if (has('h')) return "D9";
  if (has(',')) return "," + digits;
  return "F" + digits;
}

// Turns a stored column width into a count of characters, rounded to two decimals.
double column_width_chars(const model::Sheet* sheet, std::uint32_t col) {
  if (sheet == nullptr) return 8.43;
  double w = sheet->default_col_width;
  if (const auto it = sheet->cols.find(col); it != sheet->cols.end()) {
    // Hidden is tested before the column's own size, so a hidden column reports 0 even when it has
    // kept a width.
    if (it->second.hidden) return 0;
    if (it->second.size) w = *it->second.size;
  }
  // The two formulas meet at 12, where both give 1, so the result does not jump there. A width of
  // 6 gives 0.5; 64 gives 59 / 7, cut to 8.43 after the half is added.
  if (w <= 12) return std::round(w / 12 * 100) / 100;
  return std::trunc((w - 5) / 7 * 100 + 0.5) / 100;
}

std::string cell_number_format(const model::Sheet& sheet, const model::StyleTable& styles, std::uint32_t row,
                               std::uint32_t col) {
  return *model::style_by_id(styles, model::effective_style_id(sheet, row, col)).num_fmt;
}

namespace {

EvalResult number(double x) { return EvalResult(Value::number(x)); }

// Serves ROW and COLUMN, which differ in the side of the range they read and in the direction of
// the array they return. Indexes are zero-based inside and one-based in the result.
EvalResult row_or_column(EvalContext& ctx, Args args, bool row) {
  if (is_missing(args, 0)) return number(row ? ctx.row + 1.0 : ctx.col + 1.0);
  const EvalResult r = eval_guarded(ctx, *args[0]);
  if (r.is_refs()) {
    if (r.ranges().empty()) return EvalResult::error(ErrorKind::Ref);
    // Clipping keeps ROW(A:A) from building an array of over a million numbers. Just the first
    // range of a reference with several areas is read.
    const SheetRange range = clip_to_used_range(ctx, r.ranges().front());
    const std::uint32_t first = row ? range.top : range.left;
    const std::uint32_t last = row ? range.bottom : range.right;
    if (first == last) return number(first + 1.0);
    // More than one row or column gives an array: ROW(A3:A5) has top 2 and bottom 4 and yields 3,
    // 4, 5 as a column, while COLUMN yields a row.
    std::vector<Value> numbers;
    numbers.reserve(last - first + 1);
    for (std::uint64_t k = first; k <= last; ++k) numbers.push_back(Value::number(static_cast<double>(k + 1)));
    return EvalResult(core::array_value(row ? core::column_array(std::move(numbers)) : core::row_array(std::move(numbers))));
  }
  // An error in the argument is passed on as it is; a plain value has no position and becomes a
  // Value error.
  if (r.is_error()) return r;
  return EvalResult::error(ErrorKind::Value);
}

// Unlike row_or_column this measures the range as written, without clipping, because the size is
// just a number and costs nothing to return.
EvalResult rows_or_columns(EvalContext& ctx, Args args, bool rows) {
  if (args.size() != 1) return EvalResult::error(ErrorKind::Value);
  const EvalResult r = eval_guarded(ctx, *args[0]);
  if (r.is_refs()) {
    // A size is defined for one rectangle only, so a reference with several areas, or with none,
    // is a Ref error.
    if (r.ranges().size() != 1) return EvalResult::error(ErrorKind::Ref);
    const SheetRange& range = r.ranges().front();
    return number(static_cast<double>(rows ? range.rows() : range.cols()));
  }
  // A lambda has to be turned away before value() is read below.
  if (r.is_lambda()) return EvalResult::error(ErrorKind::Value);
  const Value& v = r.value();
  if (v.is_error()) return r;
  if (v.is_array()) return number(static_cast<double>(rows ? v.as_array().rows : v.as_array().cols));
  // A single value counts as an array of one row and one column.
  return number(1);
}

// Counts the ranges of the reference. A span of sheets, which eval_reference turns into one range
// for each sheet, therefore counts once for each of them.
EvalResult areas(EvalContext& ctx, Args args) {
  if (args.empty()) return EvalResult::error(ErrorKind::Value);
  const EvalResult r = eval_guarded(ctx, *args[0]);
  if (r.is_refs()) return number(static_cast<double>(r.ranges().size()));
  if (r.is_error()) return r;
  return EvalResult::error(ErrorKind::Value);
}

// The argument is evaluated and the kind of its result decides, so an INDIRECT that yields cells
// is a reference. An argument that ends in an error gives FALSE and does not pass the error on.
EvalResult isref(EvalContext& ctx, Args args) {
  if (args.empty()) return EvalResult(Value::boolean(false));
  return EvalResult(Value::boolean(eval_guarded(ctx, *args[0]).is_refs()));
}

EvalResult sheet_or_sheets(EvalContext& ctx, Args args, bool count) {
  const auto& sheets = ctx.src().workbook().sheets;
  if (args.empty()) return number(count ? static_cast<double>(sheets.size()) : ctx.sheet + 1.0);
  const EvalResult r = eval_guarded(ctx, *args[0]);
  if (r.is_refs()) {
    if (!count) {
      if (r.ranges().empty()) return EvalResult::error(ErrorKind::Ref);
      return number(r.ranges().front().sheet + 1.0);
    }
    std::uint64_t n = 0;
    std::optional<std::uint64_t> previous;
    // Compares each range with the one before it, so ranges on sheets 0, 0 and 1 give 2. The
    // ranges of a span come in rising sheet order, one for each sheet, and so count in full.
    for (const SheetRange& range : r.ranges()) {
      if (!previous || *previous != range.sheet) ++n;
      previous = range.sheet;
    }
    return number(static_cast<double>(n));
  }
  // SHEET alone also takes text and reads it as a sheet name; a name that no sheet has falls
  // through to NA.
  if (!count && r.is_value() && r.value().is_text()) {
    const auto index = model::sheet_index(sheets, r.value().as_text());
    if (index) return number(*index + 1.0);
  }
  return EvalResult::error(ErrorKind::NA);
}

// Serves ISFORMULA and FORMULATEXT; `text` picks the latter. Just the top left cell of the first
// range is looked at.
EvalResult formula_info(EvalContext& ctx, Args args, bool text) {
  if (args.empty()) return EvalResult::error(ErrorKind::NA);
  const EvalResult r = eval_guarded(ctx, *args[0]);
  if (!r.is_refs() || r.ranges().empty()) return EvalResult::error(ErrorKind::NA);
  const SheetRange& range = r.ranges().front();
  const model::Sheet* sheet = reference_info_sheet_at(ctx, range.sheet);
  // A sheet or a cell that does not exist leaves this null, which then counts as a cell without a
  // formula: FALSE for ISFORMULA, NA for FORMULATEXT.
  const model::Cell* cell = sheet ? model::get_cell(sheet->cells, range.top, range.left) : nullptr;
  const bool has_formula = cell != nullptr && cell->formula != nullptr;
  if (!text) return EvalResult(Value::boolean(has_formula));
  if (!has_formula) return EvalResult::error(ErrorKind::NA);
  return EvalResult(core::text_value("=" + cell->formula->text));
}

EvalResult cell_info(EvalContext& ctx, Args args) {
  if (args.empty()) return EvalResult::error(ErrorKind::Value);
  // The kind of information is evaluated and turned into text before the reference is touched, so
  // an error in it is the one returned when both arguments fail.
  const Value type_value = core::value_to_scalar(eval_value(ctx, *args[0]));
  auto type_text = core::value_to_text(type_value);
  if (!type_text) return EvalResult::error(type_text.error());
  const std::string info = core::ascii_lower(*type_text);
  // Without a second argument the answers describe the cell being evaluated.
  std::uint64_t sheet_index = ctx.sheet;
  std::uint32_t row = ctx.row;
  std::uint32_t col = ctx.col;
  if (args.size() >= 2) {
    const EvalResult r = eval_guarded(ctx, *args[1]);
    if (!r.is_refs()) return EvalResult::error(ErrorKind::Value);
    if (r.ranges().empty()) return EvalResult::error(ErrorKind::Ref);
    sheet_index = r.ranges().front().sheet;
    row = r.ranges().front().top;
    col = r.ranges().front().left;
  }
  const model::Sheet* sheet = reference_info_sheet_at(ctx, sheet_index);
  // These answers need the position alone, so they come out the same when `sheet` is null; the
  // branches below that read the sheet test it first.
  if (info == "row") return number(row + 1.0);
  if (info == "col") return number(col + 1.0);
  if (info == "address") return EvalResult(core::text_value("$" + core::column_letters(col) + "$" + std::to_string(row + 1)));
  if (info == "contents") return EvalResult(ctx.src().cell_value(sheet_index, row, col));
  if (info == "type") {
    const Value v = ctx.src().cell_value(sheet_index, row, col);
    // Empty cells give "b" and text gives "l"; the rest, numbers, booleans and errors alike, give
    // "v".
    return EvalResult(core::text_value(v.is_empty() ? "b" : v.is_text() ? "l" : "v"));
  }
  if (info == "format") {
    const std::string format = sheet ? cell_number_format(*sheet, *ctx.src().workbook().styles, row, col) : "";
    return EvalResult(core::text_value(cell_format_code(format)));
  }
  // Rounded once more to whole characters, so a width of 8.43 is reported as 8.
  if (info == "width") return number(std::round(column_width_chars(sheet, col)));
  if (info == "protect") {
    if (sheet == nullptr) return number(0);
    const auto& style = model::style_by_id(*ctx.src().workbook().styles, model::effective_style_id(*sheet, row, col));
    return number(style.protection.locked ? 1 : 0);
  }
  if (info == "sheetname") return EvalResult(core::text_value(sheet ? sheet->name : ""));
  if (info == "filename" || info == "prefix") return EvalResult(core::text_value(""));
  if (info == "color" || info == "parentheses") return number(0);
  return EvalResult::error(ErrorKind::Value);
}

}  // namespace

// The arguments arrive as unevaluated nodes, because these forms ask about the reference itself
// and evaluating it to a value first would lose that. The name is matched without regard to case.
EvalResult reference_info_form(EvalContext& ctx, std::string_view name, Args args) {
  const std::string upper = core::ascii_upper(name);
  if (upper == "ROW") return row_or_column(ctx, args, true);
  if (upper == "COLUMN") return row_or_column(ctx, args, false);
  if (upper == "ROWS") return rows_or_columns(ctx, args, true);
  if (upper == "COLUMNS") return rows_or_columns(ctx, args, false);
  if (upper == "AREAS") return areas(ctx, args);
  if (upper == "ISREF") return isref(ctx, args);
  if (upper == "SHEET") return sheet_or_sheets(ctx, args, false);
  if (upper == "SHEETS") return sheet_or_sheets(ctx, args, true);
  if (upper == "ISFORMULA") return formula_info(ctx, args, false);
  if (upper == "FORMULATEXT") return formula_info(ctx, args, true);
  if (upper == "CELL") return cell_info(ctx, args);
  return EvalResult::error(ErrorKind::Name);
}

// ==== R1C1 reference text ====

R1C1Part parse_r1c1_part(std::string_view text, std::uint64_t current, std::uint64_t limit) {
  // Nothing after the R or C means the row or column of the current cell. Indexes here are
  // zero-based, and `limit` is the count of rows or columns.
  if (text.empty()) return {current, current < limit ? R1C1State::Relative : R1C1State::OutOfRange};
  const auto digits_only = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    std::string_view inside = text.substr(1, text.size() - 2);
    bool negative = false;
    if (!inside.empty() && (inside.front() == '+' || inside.front() == '-')) {
      negative = inside.front() == '-';
      inside.remove_prefix(1);
    }
    // Catches brackets with no digits, such as "[]" or "[-]", as well as a second sign.
    if (!digits_only(inside)) return {0, R1C1State::NotANumber};
    std::uint64_t magnitude = 0;
    for (char c : inside) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tested before the multiplication, since unsigned arithmetic would wrap silently and a huge
      // offset could come out as a small valid one.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return {0, R1C1State::NotANumber};
      magnitude = magnitude * 10 + digit;
    }
    // The offset must fit in a signed 64-bit integer.
    const auto max_positive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further than the positive one, as in two's complement.
    if (magnitude > max_positive + (negative ? 1 : 0)) return {0, R1C1State::NotANumber};
    if (negative) {
      // Must come before the subtraction, which would wrap below zero. From index 4, [-4] gives
      // index 0 and [-5] is out of range.
      if (magnitude > current) return {0, R1C1State::OutOfRange};
      const std::uint64_t index = current - magnitude;
      return {index, index < limit ? R1C1State::Relative : R1C1State::OutOfRange};
    }
    // Written with a subtraction so that no sum can overflow; the first test keeps limit -
    // magnitude above zero. With a limit of 16384 and current 16380, [3] gives 16383, the last
    // column, and [4] is out of range.
    if (magnitude >= limit || current >= limit - magnitude) return {0, R1C1State::OutOfRange};
    return {current + magnitude, R1C1State::Relative};
  }
  std::string_view body = text;
  if (body.front() == '+') body.remove_prefix(1);
  if (!digits_only(body)) return {0, R1C1State::NotANumber};
  std::uint64_t n = 0;
  for (char c : body) {
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps n small enough that the next step cannot overflow 64 bits,
    // however long the text is.
    if (n > std::numeric_limits<std::uint32_t>::max()) return {0, R1C1State::NotANumber};
  }
  // Absolute numbers are one-based in the text: 1048576 gives index 1048575, the last row, while 0
  // and 1048577 are out of range.
  if (n == 0 || n - 1 >= limit) return {0, R1C1State::OutOfRange};
  return {n - 1, R1C1State::Absolute};
}

// Converts one cell. None means the text is not R1C1 at all, and Ref means it is but points off
// the sheet; the caller treats the two differently. At row index 4, "R[-1]C3" becomes "$C4":
// absolute parts get a dollar sign, relative ones do not.
R1C1Text r1c1_cell_to_a1(std::string_view part, std::uint32_t row, std::uint32_t col) {
  if (part.empty()) return {R1C1Outcome::None, {}};
  const std::string upper = core::ascii_upper(part);
  if (upper.front() != 'R') return {R1C1Outcome::None, {}};
  // The first C after the R splits the two parts. A word that merely has both letters, such as
  // "RATE_C1", leaves "ATE_" as its row part, which is not a number, and so ends as None.
  const std::size_t c = upper.find('C', 1);
  if (c == std::string::npos) return {R1C1Outcome::None, {}};
  const R1C1Part r = parse_r1c1_part(std::string_view(upper).substr(1, c - 1), row, LAST_ROW + 1ull);
  const R1C1Part k = parse_r1c1_part(std::string_view(upper).substr(c + 1), col, LAST_COL + 1ull);
  // Tested before the range, so text with one malformed half is None even when the other half is
  // off the sheet.
  if (r.state == R1C1State::NotANumber || k.state == R1C1State::NotANumber) return {R1C1Outcome::None, {}};
  if (r.state == R1C1State::OutOfRange || k.state == R1C1State::OutOfRange) return {R1C1Outcome::Ref, {}};
  std::string out;
  if (k.state == R1C1State::Absolute) out += '$';
  out += core::column_letters(static_cast<std::uint32_t>(k.index));
  if (r.state == R1C1State::Absolute) out += '$';
  out += std::to_string(r.index + 1);
  return {R1C1Outcome::Converted, std::move(out)};
}

R1C1Text r1c1_to_a1(std::string_view text, std::uint32_t row, std::uint32_t col) {
  std::string_view prefix;
  std::string_view body = text;
  // Splits at the last exclamation mark, so one inside a quoted sheet name stays in the prefix.
  // The colon is looked for in the body alone, which keeps the colon of a sheet span out of it.
  if (const auto bang = text.rfind('!'); bang != std::string_view::npos) {
    prefix = text.substr(0, bang + 1);
    body = text.substr(bang + 1);
  }
  R1C1Text converted;
  if (const auto colon = body.find(':'); colon != std::string_view::npos) {
    const R1C1Text first = r1c1_cell_to_a1(body.substr(0, colon), row, col);
    const R1C1Text second = r1c1_cell_to_a1(body.substr(colon + 1), row, col);
    // Ref outranks None: one corner off the sheet makes the whole range a Ref, whatever the other
    // corner is.
    if (first.outcome == R1C1Outcome::Ref || second.outcome == R1C1Outcome::Ref) return {R1C1Outcome::Ref, {}};
    if (first.outcome == R1C1Outcome::None || second.outcome == R1C1Outcome::None) return {R1C1Outcome::None, {}};
    converted = {R1C1Outcome::Converted, first.text + ":" + second.text};
  } else {
    converted = r1c1_cell_to_a1(body, row, col);
    if (converted.outcome != R1C1Outcome::Converted) return converted;
  }
  converted.text = std::string(prefix) + converted.text;
  return converted;
}

// ==== INDIRECT ====

EvalResult indirect_form(EvalContext& ctx, Args args) {
  // The cells read depend on text known only once it is evaluated. Noting this ahead of the early
  // returns covers calls that end in an error too.
  ctx.src().note_volatile();
  if (args.empty() || args.size() > 2) return EvalResult::error(ErrorKind::Value);
  auto text = core::value_to_text(core::value_to_scalar(eval_value(ctx, *args[0])));
  if (!text) return EvalResult::error(text.error());
  bool a1_style = true;
  if (!is_missing(args, 1)) {
    const auto style = core::value_to_bool(core::value_to_scalar(eval_value(ctx, *args[1])));
    // A style that cannot be read as a boolean falls back to A1 and raises no error.
    a1_style = !style.ok() || *style;
  }
  std::string reference = std::move(*text);
  bool cells_allowed = true;
  if (!a1_style) {
    R1C1Text converted = r1c1_to_a1(reference, ctx.row, ctx.col);
    if (converted.outcome == R1C1Outcome::Ref) return EvalResult::error(ErrorKind::Ref);
    if (converted.outcome == R1C1Outcome::Converted) {
      reference = std::move(converted.text);
    } else {
      // Text that is not R1C1 may still be a defined name or a structured reference, so it goes on
      // to the parser unchanged. Plain cells are refused from here on: INDIRECT("A1", FALSE) is a
      // Ref error.
      cells_allowed = false;
    }
  }
  auto tree = formula::parse_formula(reference);
  if (!tree) return EvalResult::error(ErrorKind::Ref);
  const Expr& top = **tree;
  // Only a lone reference, name or structured reference may be the whole text; "A1+1" or a
  // function call parses but is refused.
  const bool allowed = (top.is<Expr::Ref>() && cells_allowed) || top.is<Expr::Name>() || top.is<Expr::StructRef>();
  if (!allowed) return EvalResult::error(ErrorKind::Ref);
  // The text's reference is written for the cell evaluated, whatever tree the text came from.
  const TreeShift saved_shift = ctx.shift;
  ctx.shift = TreeShift{};
  EvalResult result = eval_guarded(ctx, top);
  ctx.shift = saved_shift;
  // A name can pass the test above and still stand for a constant or a computed value, which is
  // not a reference.
  if (!result.is_refs()) return EvalResult::error(ErrorKind::Ref);
  return result;
}

}  // namespace quorvel::calc::detail
