// The information and logical family: the table of 38 records in its fixed order and the
// implementations it registers, the conditional functions among them. Formulas normally reach the
// evaluator's own forms of IF, IFS, IFERROR, IFNA, SWITCH and CHOOSE; these serve calls made
// through the registry (CHOOSE with an array index, for one).

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "functions/args.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

// ==== information, logical, web and cube functions ====

namespace {

// A missing argument reads as an Empty value, so callers need no count check before they inspect
// the type.
Value scalar_arg(Args args) { return args.empty() ? Value() : core::value_to_scalar(args[0].value); }

// 0 for an even integer part, 1 for an odd one.
ArgResult<int> integer_part_parity(const Value& value) {
  // An array is reduced to one value first. Empty falls through to the default case with x still 0
  // and so counts as even, while TRUE and FALSE are rejected with #VALUE! instead of being read as
  // 1 and 0.
  const Value v = core::value_to_scalar(value);
  double x = 0;
  switch (v.type()) {
    case core::ValueType::Bool:
      return Err{ErrorKind::Value};
    case core::ValueType::Number:
      x = v.as_number();
      break;
    case core::ValueType::Text: {
      const auto number = core::parse_number(v.as_text());
      // Text takes part only if it parses as a number: "7" is odd, "abc" gives #VALUE!.
      if (!number) return Err{ErrorKind::Value};
      x = *number;
      break;
    }
    case core::ValueType::Error:
      return Err{v.as_error()};
    default:
      break;
  }
  // Working on the magnitude keeps the remainder at 0 or 1; fmod of a negative odd number would
  // give -1, which neither ISEVEN nor ISODD tests for. For -3.7 the steps are 3.7, 3, then 1, so
  // it is odd.
  const double magnitude = std::fabs(x);
  // The bound is 2^53, beyond which a double can no longer hold every integer and parity loses its
  // meaning. The negated comparison also sends NaN to #NUM!, since a comparison with NaN is false.
  if (!(magnitude <= 9007199254740992.0)) return Err{ErrorKind::Num};
  return static_cast<int>(std::fmod(std::trunc(magnitude), 2.0));
}

// The booleans of AND, OR and XOR: counts of TRUE values and of all values collected.
struct LogicalCounts {
  std::uint64_t trues = 0;
  std::uint64_t total = 0;
};

// Collects the booleans for AND, OR and XOR in argument order and stops at the first error it
// meets. Values inside arrays are filtered by type, while a directly written text or empty
// argument has to convert. For TRUE and the array {1,"x",0} the counts go 1 of 1, then 2 of 2, "x"
// is skipped, and 0 makes it 2 of 3.
ArgResult<LogicalCounts> logical_values(Args args) {
  LogicalCounts counts;
  // Each accepted value goes through here, so trues can't exceed total, which AND relies on when
  // it compares the two.
  auto take = [&counts](bool b) {
    counts.total += 1;
    counts.trues += b ? 1 : 0;
  };
  for (const EvalArg& arg : args) {
    const Value& v = arg.value;
    switch (v.type()) {
      case core::ValueType::Number:
        take(v.as_number() != 0);
        break;
      case core::ValueType::Bool:
        take(v.as_bool());
        break;
      case core::ValueType::Error:
        return Err{v.as_error()};
      case core::ValueType::Array:
        // Text and empty cells of an array match none of the branches and are passed over without
        // an error, so labels inside a range don't disturb the result. An error cell still ends
        // the whole call.
        for (const Value& cell : v.as_array().data) {
          if (cell.is_number()) {
            take(cell.as_number() != 0);
          } else if (cell.is_bool()) {
            take(cell.as_bool());
          } else if (cell.is_error()) {
            return Err{cell.as_error()};
          }
        }
        break;
      case core::ValueType::Text:
      case core::ValueType::Empty: {
        // A single referenced cell is treated like a cell of a range: text or nothing in it is
        // ignored. The break leaves the switch, and the loop goes on with the next argument.
        if (arg.from_reference) break;
        // A value written into the call itself must convert to a boolean, and a failed conversion
        // becomes the function's result.
        auto b = core::value_to_bool(v);
        if (!b.ok()) return Err{b.error()};
        take(*b);
        break;
      }
    }
  }
  // When everything was skipped, as with a range of labels, there is nothing to decide on. Without
  // this check AND would compare 0 with 0 and report TRUE.
  if (counts.total == 0) return Err{ErrorKind::Value};
  return counts;
}

}  // namespace

namespace {

// Shared by NA and the CUBE entries of the table: the arguments are ignored and the outcome is
// #N/A.
FnResult fn_not_available(Args args, CallContext& ctx) { return Err{ErrorKind::NA}; }
// Shared by WEBSERVICE and FILTERXML; no request or parsing takes place.
FnResult fn_web_unavailable(Args args, CallContext& ctx) { return Err{ErrorKind::Value}; }
FnResult fn_true(Args args, CallContext& ctx) { return Value::boolean(true); }
FnResult fn_false(Args args, CallContext& ctx) { return Value::boolean(false); }

// Tests the type, not the look of the value: a zero-length text is Text and therefore not blank.
FnResult fn_isblank(Args args, CallContext& ctx) { return Value::boolean(scalar_arg(args).is_empty()); }

// ISERR and ISNA split the errors between them: #N/A belongs to ISNA and the rest to ISERR, so
// exactly one of the two is TRUE whenever ISERROR is.
FnResult fn_iserr(Args args, CallContext& ctx) {
  const Value v = scalar_arg(args);
  return Value::boolean(v.is_error() && v.as_error() != ErrorKind::NA);
}

FnResult fn_iserror(Args args, CallContext& ctx) { return Value::boolean(scalar_arg(args).is_error()); }

FnResult fn_isna(Args args, CallContext& ctx) {
  const Value v = scalar_arg(args);
  return Value::boolean(v.is_error() && v.as_error() == ErrorKind::NA);
}

FnResult fn_isnumber(Args args, CallContext& ctx) { return Value::boolean(scalar_arg(args).is_number()); }
FnResult fn_istext(Args args, CallContext& ctx) { return Value::boolean(scalar_arg(args).is_text()); }
// The plain negation of ISTEXT, so empty cells and errors also give TRUE.
FnResult fn_isnontext(Args args, CallContext& ctx) { return Value::boolean(!scalar_arg(args).is_text()); }
FnResult fn_islogical(Args args, CallContext& ctx) { return Value::boolean(scalar_arg(args).is_bool()); }

// Unlike the type tests above, this one can fail: QUORVEL_TRY passes on the #VALUE!, #NUM! or
// incoming error from integer_part_parity. ISODD goes through the same helper, so both reject the
// same inputs.
FnResult fn_iseven(Args args, CallContext& ctx) {
  QUORVEL_TRY(int parity, integer_part_parity(scalar_arg(args)));
  return Value::boolean(parity == 0);
}

FnResult fn_isodd(Args args, CallContext& ctx) {
  QUORVEL_TRY(int parity, integer_part_parity(scalar_arg(args)));
  return Value::boolean(parity == 1);
}

// Looks at the argument without reducing it to a scalar, since the reduction would hide the array
// that code 64 reports. The table registers TYPE with KINDS_AS_IS for the same reason.
FnResult fn_type(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value* v = &args[0].value;
  // A 1 by 1 array that came from a reference stands for one cell, so the type of that cell is
  // reported. A 1 by 1 array that did not come from a reference keeps the code 64.
  if (v->is_array() && args[0].from_reference && v->as_array().rows == 1 && v->as_array().cols == 1) {
    v = &v->as_array().at(0, 0);
  }
  switch (v->type()) {
    // An empty cell reports the code of a number, in line with its use as 0 elsewhere.
    case core::ValueType::Empty:
    case core::ValueType::Number:
      return Value::number(1);
    case core::ValueType::Text:
      return Value::number(2);
    case core::ValueType::Bool:
      return Value::number(4);
    case core::ValueType::Error:
      return Value::number(16);
    case core::ValueType::Array:
      return Value::number(64);
  }
  return Value::number(1);
}

// Here an error is the expected input and its absence is the failure: a plain value gives #N/A, an
// error gives its number from core::error_code.
FnResult fn_error_type(Args args, CallContext& ctx) {
  const Value v = scalar_arg(args);
  if (!v.is_error()) return Err{ErrorKind::NA};
  return Value::number(core::error_code(v.as_error()));
}

// Errors pass through unchanged, so N doesn't hide them. Text and Empty both reach the default and
// become 0, and numeric text such as "5" is not parsed. An array is first reduced to one value by
// scalar_arg.
FnResult fn_n(Args args, CallContext& ctx) {
  const Value v = scalar_arg(args);
  switch (v.type()) {
    case core::ValueType::Number:
    case core::ValueType::Error:
      return v;
    case core::ValueType::Bool:
      return Value::number(v.as_bool() ? 1 : 0);
    default:
      return Value::number(0);
  }
}

// Answers from fixed values instead of asking the host, so a workbook calculates the same on any
// machine.
FnResult fn_info(Args args, CallContext& ctx) {
  auto text = core::value_to_text(scalar_arg(args));
  if (!text.ok()) return Err{text.error()};
  // The key is folded to lower case before the comparisons, so the literals below must be lower
  // case to be reachable. A key that is not listed ends in #VALUE!.
  const std::string key = core::ascii_lower(*text);
  if (key == "directory") return core::text_value("/");
  if (key == "numfile") return Value::number(1);
  if (key == "origin") return core::text_value("$A:$A$1");
  if (key == "osversion") return core::text_value("Quorvel");
  if (key == "recalc") return core::text_value("Automatic");
  if (key == "release") return core::text_value("16.0");
  if (key == "system") return core::text_value("pcdos");
  return Err{ErrorKind::Value};
}

// TRUE when no collected value was false. Every argument is examined, with no stop at the first
// FALSE, so AND(FALSE, #N/A) gives #N/A; the same holds for OR and XOR.
FnResult fn_and(Args args, CallContext& ctx) {
  QUORVEL_TRY(LogicalCounts counts, logical_values(args));
  return Value::boolean(counts.trues == counts.total);
}

FnResult fn_or(Args args, CallContext& ctx) {
  QUORVEL_TRY(LogicalCounts counts, logical_values(args));
  return Value::boolean(counts.trues > 0);
}

// The parity of the TRUE count decides: three TRUE values give TRUE, two give FALSE.
FnResult fn_xor(Args args, CallContext& ctx) {
  QUORVEL_TRY(LogicalCounts counts, logical_values(args));
  return Value::boolean(counts.trues % 2 == 1);
}

// An argument that can't be read as a boolean, or is an error, yields the error of the conversion
// instead of a negated value.
FnResult fn_not(Args args, CallContext& ctx) {
  auto b = core::value_to_bool(scalar_arg(args));
  if (!b.ok()) return Err{b.error()};
  return Value::boolean(!*b);
}

FnResult fn_hyperlink(Args args, CallContext& ctx) {
  // An Empty second argument that is not a reference counts as omitted, and the link is shown. A
  // reference to an empty cell counts as given, so the cell shows 0.
  if (args.size() > 1 && (!args[1].value.is_empty() || args[1].from_reference)) {
    // Once a friendly name is given the link is not looked at, so an error in the link doesn't
    // surface here.
    const Value shown = core::value_to_scalar(args[1].value);
    return shown.is_empty() ? Value::number(0) : shown;
  }
  const Value link = scalar_arg(args);
  if (link.is_error()) return Err{link.as_error()};
  return link;
}

// Works byte by byte, not by character: a space (0x20) becomes %20, and a character stored in
// several bytes becomes one %XX group for each byte.
FnResult fn_encodeurl(Args args, CallContext& ctx) {
  auto text = core::value_to_text(scalar_arg(args));
  if (!text.ok()) return Err{text.error()};
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  // A lower bound that is exact when nothing needs escaping. Each escaped byte takes three
  // characters, so the string may still grow.
  out.reserve(text->size());
  for (char ch : *text) {
    // Plain char may be signed. Without the cast, bytes from 0x80 up could turn negative and the
    // shift below would index outside HEX.
    const auto byte = static_cast<unsigned char>(ch);
    // Letters, digits and these four marks pass through as they are. The ranges are spelled out in
    // ASCII, so the result doesn't depend on the locale.
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // The high four bits give the first digit and the low four the second: 0x2F becomes "%2F".
      out.push_back(HEX[byte >> 4]);
      out.push_back(HEX[byte & 0xF]);
    }
  }
  return core::text_value_owned(std::move(out));
}

}  // namespace

// ==== the conditional functions ====

namespace {

using SelectorPredicate = bool (*)(std::size_t position);
using ElementRule = FnResult (*)(std::span<const Value> values);

// IF, IFERROR, IFNA, SWITCH and CHOOSE decide by argument 0 alone; an array elsewhere doesn't
// cause lifting.
bool is_first_argument(std::size_t position) { return position == 0; }
// In IFS the conditions sit at positions 0, 2, 4 and so on, each followed by its value.
bool is_even_position(std::size_t position) { return position % 2 == 0; }

// Calls the rule once when no selector argument is an array (an Empty result becoming 0);
// otherwise once per cell of the broadcast shape of all array arguments.
FnResult lift_over_arrays(Args args, SelectorPredicate is_selector, ElementRule rule) {
  // Only selector positions are tested. IF(TRUE, {1,2}) is therefore not lifted and returns its
  // array whole, while an array condition makes the call run cell by cell.
  bool lifted = false;
  for (std::size_t i = 0; i < args.size() && !lifted; ++i) {
    lifted = is_selector(i) && args[i].value.is_array();
  }
  // The rules take a contiguous run of plain values, so the values are copied out of the EvalArg
  // records.
  std::vector<Value> values;
  values.reserve(args.size());
  for (const EvalArg& arg : args) values.push_back(arg.value);
  if (!lifted) {
    FnResult result = rule(values);
    // A chosen but empty value shows as 0. The lifted path below has no such step, so an Empty
    // cell is stored as Empty in the result array.
    if (result.ok() && result->is_empty()) return Value::number(0);
    return result;
  }

  // Starting from 1 lets scalars fit any shape and keeps the division in the size check away from
  // zero. Both extents grow to the largest among all arrays, not just the selectors. For IF({1;0},
  // {10,20}, 5) the shape is 2 by 2: the first row gives 10 and 20, the second 5 and 5.
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
  for (const EvalArg& arg : args) {
    if (!arg.value.is_array()) continue;
    rows = std::max(rows, arg.value.as_array().rows);
    cols = std::max(cols, arg.value.as_array().cols);
  }
  // Dividing the limit instead of multiplying rows by cols avoids an overflow that could slip past
  // the check. It has to come before the reserve below.
  if (rows > MAX_ARRAY_RESULT_CELLS || cols > MAX_ARRAY_RESULT_CELLS / rows) return Err{ErrorKind::Num};

  std::vector<Value> cells;
  cells.reserve(rows * cols);
  // One argument buffer serves all cells; each of its slots is assigned again before every call of
  // the rule.
  std::vector<Value> call(values.size());
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].is_array()) {
          call[i] = values[i];
          continue;
        }
        const core::Array& a = values[i].as_array();
        // A single row is repeated down the result and a single column across it.
        const std::uint64_t ar = a.rows == 1 ? 0 : r;
        const std::uint64_t ac = a.cols == 1 ? 0 : c;
        // An array that is neither of length 1 nor long enough supplies #N/A for the missing
        // cells: a two-row value under a three-row condition has #N/A in its third row. The rule
        // decides whether that cell matters.
        call[i] = (ar < a.rows && ac < a.cols) ? a.at(ar, ac) : Value::error(ErrorKind::NA);
      }
      FnResult result = rule(call);
      if (!result.ok()) {
        // A failure stays in its own cell, so the other cells still get their results.
        cells.push_back(Value::error(result.error()));
      } else if (result->is_array()) {
        // A result cell holds one value, so an array chosen here is reduced to a scalar.
        cells.push_back(value_to_scalar(*result));
      } else {
        cells.push_back(std::move(*result));
      }
    }
  }
  // The cells were pushed row by row, which is the order the array is built from.
  return array_result(rows, cols, std::move(cells));
}

// An absent third argument gives FALSE, but one that is present and empty gives Empty, which the
// unlifted path turns into 0. So IF(FALSE,1) is FALSE and IF(FALSE,1,) is 0.
FnResult if_rule(std::span<const Value> values) {
  if (values.empty()) return Err{ErrorKind::Value};
  auto condition = core::value_to_bool(values[0]);
  if (!condition.ok()) return Err{condition.error()};
  if (*condition) return values.size() > 1 ? values[1] : Value();
  return values.size() > 2 ? values[2] : Value::boolean(false);
}

// Tries the pairs from left to right and looks at no condition after the first TRUE one, so a
// later error does no harm, while an error before it ends the call. For FALSE,"a",TRUE,"b" the
// test at 0 fails, the test at 2 holds and the value at 3, "b", is returned.
FnResult ifs_rule(std::span<const Value> values) {
  // The i + 1 bound guarantees that each condition tried has a value after it.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    auto condition = core::value_to_bool(values[i]);
    if (!condition.ok()) return Err{condition.error()};
    if (*condition) return values[i + 1];
  }
  return Err{ErrorKind::NA};
}

FnResult iferror_rule(std::span<const Value> values) {
  if (values.size() < 2) return Err{ErrorKind::Value};
  // The fallback is handed back unexamined, so it may be an error itself.
  return values[0].is_error() ? values[1] : values[0];
}

FnResult ifna_rule(std::span<const Value> values) {
  if (values.size() < 2) return Err{ErrorKind::Value};
  // Errors other than #N/A come back unchanged as the first value.
  return (values[0].is_error() && values[0].as_error() == ErrorKind::NA) ? values[1] : values[0];
}

namespace {

// Equality for SWITCH without conversion between types: the number 1 matches neither "1" nor TRUE,
// and text is compared without regard to case. Empty equals 0 and zero-length text in both
// directions, but not FALSE.
bool switch_matches(const Value& expression, const Value& v) {
  switch (expression.type()) {
    case core::ValueType::Number:
      return (v.is_number() && v.as_number() == expression.as_number()) ||
             (v.is_empty() && expression.as_number() == 0);
    case core::ValueType::Text:
      return (v.is_text() && core::compare_text_nocase(expression.as_text(), v.as_text()) == 0) ||
             (v.is_empty() && expression.as_text().empty());
    case core::ValueType::Bool:
      return v.is_bool() && v.as_bool() == expression.as_bool();
    case core::ValueType::Empty:
      return v.is_empty() || (v.is_number() && v.as_number() == 0) || (v.is_text() && v.as_text().empty());
    // Error and array expressions match nothing, leaving SWITCH with its default or #N/A.
    default:
      return false;
  }
}

}  // namespace

// The expression is at 0 and value/result pairs follow from 1. For SWITCH(2,1,"a",2,"b","z")
// position 1 fails, position 3 matches and position 4, "b", is returned. With 9 as the expression,
// i reaches 5, the last position, and "z" is the default.
FnResult switch_rule(std::span<const Value> values) {
  if (values.empty()) return Err{ErrorKind::Value};
  const Value& expression = values[0];
  if (expression.is_error()) return Err{expression.as_error()};
  std::size_t i = 1;
  while (i < values.size()) {
    // Must precede the error and match tests: a lone last item is a default to return, even if it
    // is an error, and it has no result after it to read.
    if (i + 1 == values.size()) return values[i];  // the default
    // An error among the values is reported only if it is reached before a match.
    if (values[i].is_error()) return Err{values[i].as_error()};
    if (switch_matches(expression, values[i])) return values[i + 1];
    i += 2;
  }
  return Err{ErrorKind::NA};
}

// The index is cut to a whole number, so 2.9 picks the second value. Numeric text is accepted and
// TRUE means 1; FALSE and Empty become 0, which the range check rejects.
FnResult choose_rule(std::span<const Value> values) {
  if (values.empty()) return Err{ErrorKind::Value};
  const Value& index_value = values[0];
  double index = 0;
  switch (index_value.type()) {
    case core::ValueType::Number:
      index = std::trunc(index_value.as_number());
      break;
    case core::ValueType::Text: {
      const auto number = core::parse_number(index_value.as_text());
      if (!number) return Err{ErrorKind::Value};
      index = std::trunc(*number);
      break;
    }
    case core::ValueType::Bool:
      index = index_value.as_bool() ? 1 : 0;
      break;
    case core::ValueType::Error:
      return Err{index_value.as_error()};
    case core::ValueType::Empty:
      index = 0;
      break;
    // fn_choose marks position 0 as a selector, so an array index is split into cells before it
    // gets here. This case covers a value that is still an array.
    case core::ValueType::Array: {
      auto number = core::value_to_number_1900(index_value);
      if (!number.ok()) return Err{number.error()};
      index = std::trunc(*number);
      break;
    }
  }
  // Since values[0] is the index itself, the 1-based index addresses the span directly. With two
  // choices the size is 3, so 3 fails and gives #VALUE!. The check also stops NaN and has to
  // precede the cast, which is undefined for a double outside the target's range.
  if (!(index >= 1 && index < double(values.size()))) return Err{ErrorKind::Value};
  return values[static_cast<std::size_t>(index)];
}

FnResult fn_if(Args args, CallContext&) { return lift_over_arrays(args, is_first_argument, if_rule); }

FnResult fn_ifs(Args args, CallContext&) {
  // Conditions and values must pair up. The check comes before lifting, so an odd count gives one
  // #N/A instead of an array of them.
  if (args.size() % 2 != 0) return Value::error(ErrorKind::NA);
  return lift_over_arrays(args, is_even_position, ifs_rule);
}

FnResult fn_iferror(Args args, CallContext&) { return lift_over_arrays(args, is_first_argument, iferror_rule); }

FnResult fn_ifna(Args args, CallContext&) { return lift_over_arrays(args, is_first_argument, ifna_rule); }

FnResult fn_switch(Args args, CallContext&) { return lift_over_arrays(args, is_first_argument, switch_rule); }

FnResult fn_choose(Args args, CallContext&) { return lift_over_arrays(args, is_first_argument, choose_rule); }

}  // namespace

// ==== the table ====

std::vector<FunctionEntry> information_functions() {
  // A record gives the name, argument kinds, signature, help text, least and greatest argument
  // count, implementation and category. Functions that look at one value use KINDS_LIFTED. AND,
  // OR, XOR and TYPE need arrays whole, and the conditional functions do their own lifting, so
  // they are KINDS_AS_IS; changing those would stop their array code from seeing arrays.
  std::vector<FunctionEntry> entries = {
      {"ISBLANK", KINDS_LIFTED, "ISBLANK(value)", "TRUE when the value refers to an empty cell.", 1, 1,
       finish<fn_isblank>, FunctionCategory::Information, 0},
      {"ISERR", KINDS_LIFTED, "ISERR(value)", "TRUE when the value is any error other than #N/A.", 1, 1,
       finish<fn_iserr>, FunctionCategory::Information, 0},
      {"ISERROR", KINDS_LIFTED, "ISERROR(value)", "TRUE when the value is any error.", 1, 1, finish<fn_iserror>,
       FunctionCategory::Information, 0},
      {"ISNA", KINDS_LIFTED, "ISNA(value)", "TRUE when the value is the #N/A error.", 1, 1, finish<fn_isna>,
       FunctionCategory::Information, 0},
      {"ISNUMBER", KINDS_LIFTED, "ISNUMBER(value)", "TRUE when the value is a number.", 1, 1, finish<fn_isnumber>,
       FunctionCategory::Information, 0},
      {"ISTEXT", KINDS_LIFTED, "ISTEXT(value)", "TRUE when the value is text.", 1, 1, finish<fn_istext>,
       FunctionCategory::Information, 0},
      {"ISNONTEXT", KINDS_LIFTED, "ISNONTEXT(value)", "TRUE when the value is anything other than text.", 1, 1,
       finish<fn_isnontext>, FunctionCategory::Information, 0},
      {"ISLOGICAL", KINDS_LIFTED, "ISLOGICAL(value)", "TRUE when the value is TRUE or FALSE.", 1, 1,
       finish<fn_islogical>, FunctionCategory::Information, 0},
      {"ISEVEN", KINDS_LIFTED, "ISEVEN(number)", "TRUE when the integer part of a number is even.", 1, 1,
       finish<fn_iseven>, FunctionCategory::Information, 0},
      {"ISODD", KINDS_LIFTED, "ISODD(number)", "TRUE when the integer part of a number is odd.", 1, 1, finish<fn_isodd>,
       FunctionCategory::Information, 0},
      {"TYPE", KINDS_AS_IS, "TYPE(value)",
       "Returns a code for the kind of value: 1 number, 2 text, 4 logical, 16 error, 64 array.", 1, 1, finish<fn_type>,
       FunctionCategory::Information, 0},
      {"ERROR.TYPE", KINDS_LIFTED, "ERROR.TYPE(error_val)",
       "Returns the number identifying an error value, or #N/A if it is not an error.", 1, 1, finish<fn_error_type>,
       FunctionCategory::Information, 0},
      {"NA", KINDS_LIFTED, "NA()", "Returns the #N/A error value.", 0, 0, finish<fn_not_available>,
       FunctionCategory::Information, 0},
      {"N", KINDS_AS_IS, "N(value)", "Converts a value to a number: numbers stay, TRUE is 1, everything else is 0.", 1,
       1, finish<fn_n>, FunctionCategory::Information, 0},
      {"INFO", KINDS_LIFTED, "INFO(type_text)", "Returns information about the operating environment.", 1, 1,
       finish<fn_info>, FunctionCategory::Information, 0},
      {"AND", KINDS_AS_IS, "AND(logical1, [logical2], ...)", "TRUE when every argument is TRUE.", 1, UNLIMITED_ARGS,
       finish<fn_and>, FunctionCategory::Logical, 0},
      {"OR", KINDS_AS_IS, "OR(logical1, [logical2], ...)", "TRUE when at least one argument is TRUE.", 1,
       UNLIMITED_ARGS, finish<fn_or>, FunctionCategory::Logical, 0},
      {"XOR", KINDS_AS_IS, "XOR(logical1, [logical2], ...)", "TRUE when an odd number of arguments are TRUE.", 1,
       UNLIMITED_ARGS, finish<fn_xor>, FunctionCategory::Logical, 0},
      {"NOT", KINDS_LIFTED, "NOT(logical)", "Reverses a logical value.", 1, 1, finish<fn_not>,
       FunctionCategory::Logical, 0},
      {"TRUE", KINDS_LIFTED, "TRUE()", "Returns the logical value TRUE.", 0, 0, finish<fn_true>,
       FunctionCategory::Logical, 0},
      {"FALSE", KINDS_LIFTED, "FALSE()", "Returns the logical value FALSE.", 0, 0, finish<fn_false>,
       FunctionCategory::Logical, 0},
      {"IF", KINDS_AS_IS, "IF(logical_test, [value_if_true], [value_if_false])",
       "Returns one value when a condition is TRUE and another when it is FALSE.", 2, 3, finish<fn_if>,
       FunctionCategory::Logical, 0},
      {"IFS", KINDS_AS_IS, "IFS(logical_test1, value_if_true1, ...)",
       "Returns the value paired with the first condition that is TRUE.", 2, UNLIMITED_ARGS, finish<fn_ifs>,
       FunctionCategory::Logical, 0},
      {"IFERROR", KINDS_AS_IS, "IFERROR(value, value_if_error)",
       "Returns a fallback when the value is an error, otherwise the value.", 2, 2, finish<fn_iferror>,
       FunctionCategory::Logical, 0},
      {"IFNA", KINDS_AS_IS, "IFNA(value, value_if_na)",
       "Returns a fallback when the value is #N/A, otherwise the value.", 2, 2, finish<fn_ifna>,
       FunctionCategory::Logical, 0},
      {"SWITCH", KINDS_AS_IS, "SWITCH(expression, value1, result1, [default_or_value2, result2], ...)",
       "Compares an expression with a list of values and returns the result paired with the first match.", 3,
       UNLIMITED_ARGS, finish<fn_switch>, FunctionCategory::Logical, 0},
      {"CHOOSE", KINDS_AS_IS, "CHOOSE(index_num, value1, [value2], ...)",
       "Picks a value from the list by its position.", 2, UNLIMITED_ARGS, finish<fn_choose>, FunctionCategory::Lookup,
       0},
      {"HYPERLINK", KINDS_LIFTED, "HYPERLINK(link_location, [friendly_name])",
       "Creates a link; the cell shows the friendly name, or the link itself.", 1, 2, finish<fn_hyperlink>,
       FunctionCategory::Information, 0},
      {"ENCODEURL", KINDS_LIFTED, "ENCODEURL(text)", "Percent-encodes text for use in a URL.", 1, 1,
       finish<fn_encodeurl>, FunctionCategory::Web, 0},
      {"WEBSERVICE", KINDS_LIFTED, "WEBSERVICE(url)",
       "Fetches data from a web service (not available; returns #VALUE!).", 1, 1, finish<fn_web_unavailable>,
       FunctionCategory::Web, 0},
      {"FILTERXML", KINDS_LIFTED, "FILTERXML(xml, xpath)",
       "Extracts data from XML with an XPath (not available; returns #VALUE!).", 2, 2, finish<fn_web_unavailable>,
       FunctionCategory::Web, 0},
      {"CUBEKPIMEMBER", KINDS_AS_IS, "CUBEKPIMEMBER(connection, kpi_name, kpi_property, [caption])",
       "Returns a key performance indicator property from a cube (no cube connections; #N/A).", 3, 4,
       finish<fn_not_available>, FunctionCategory::Cube, 0},
      {"CUBEMEMBER", KINDS_AS_IS, "CUBEMEMBER(connection, member_expression, [caption])",
       "Returns a member or tuple from a cube (no cube connections; #N/A).", 2, 3, finish<fn_not_available>,
       FunctionCategory::Cube, 0},
      {"CUBEMEMBERPROPERTY", KINDS_AS_IS, "CUBEMEMBERPROPERTY(connection, member_expression, property)",
       "Returns a property of a cube member (no cube connections; #N/A).", 3, 3, finish<fn_not_available>,
       FunctionCategory::Cube, 0},
      {"CUBERANKEDMEMBER", KINDS_AS_IS, "CUBERANKEDMEMBER(connection, set_expression, rank, [caption])",
       "Returns the nth member of a cube set (no cube connections; #N/A).", 3, 4, finish<fn_not_available>,
       FunctionCategory::Cube, 0},
      {"CUBESET", KINDS_AS_IS, "CUBESET(connection, set_expression, [caption], [sort_order], [sort_by])",
       "Defines a set of cube members (no cube connections; #N/A).", 2, 5, finish<fn_not_available>,
       FunctionCategory::Cube, 0},
      {"CUBESETCOUNT", KINDS_AS_IS, "CUBESETCOUNT(set)", "Counts the items in a cube set (no cube connections; #N/A).",
       1, 1, finish<fn_not_available>, FunctionCategory::Cube, 0},
      {"CUBEVALUE", KINDS_AS_IS, "CUBEVALUE(connection, [member_expression1], ...)",
       "Returns an aggregated value from a cube (no cube connections; #N/A).", 1, UNLIMITED_ARGS,
       finish<fn_not_available>, FunctionCategory::Cube, 0},
  };
  return entries;
}

}  // namespace quorvel::functions
