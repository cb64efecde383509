// Information, logical, web and cube functions (the conditional ones are in conditional.cpp).

#include "functions/info_functions.hpp"

#include <cmath>
#include <string>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "functions/math_helpers.hpp"

namespace quorvel::functions {

namespace {

// Only the first argument is read. An empty argument list gives an empty value, so the IS
// functions still get something to test.
Value scalar_arg(std::span<const EvalArg> args) {
  return args.empty() ? Value() : core::value_to_scalar(args[0].value);
}

// 0 for an even integer part, 1 for an odd one.
ArgResult<int> integer_part_parity(const Value& value) {
  const Value v = core::value_to_scalar(value);
  double x = 0;
  switch (v.type()) {
    // A boolean is refused here instead of counting as 1 or 0, while text is accepted if it parses
    // as a number.
    case core::ValueType::Bool:
      return Err{ErrorKind::Value};
    case core::ValueType::Number:
      x = v.as_number();
      break;
    case core::ValueType::Text: {
      const auto number = core::parse_number(v.as_text());
      if (!number) return Err{ErrorKind::Value};
      x = *number;
      break;
    }
    case core::ValueType::Error:
      return Err{v.as_error()};
    default:
      // An empty value leaves x at 0 and so counts as even.
      break;
  }
  // Dropping the sign keeps the remainder at 0 or 1, because fmod takes the sign of its dividend:
  // -3 would give -1 and match neither parity test. -2.5 becomes 2.5, truncates to 2 and is even.
  const double magnitude = std::fabs(x);
  // Past 2^53 a double can no longer hold every odd integer, so parity loses its meaning. The
  // negated comparison also turns NaN into the Num error.
  if (!(magnitude <= 9007199254740992.0)) return Err{ErrorKind::Num};
  return static_cast<int>(std::fmod(std::trunc(magnitude), 2.0));
}

// The booleans of AND, OR and XOR: counts of TRUE values and of all values collected.
struct LogicalCounts {
  std::uint64_t trues = 0;
  std::uint64_t total = 0;
};

// Walks the arguments in order and returns the first error met, even when earlier values already
// settle the answer: AND(FALSE, #N/A) gives #N/A.
ArgResult<LogicalCounts> logical_values(std::span<const EvalArg> args) {
  LogicalCounts counts;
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
        // Text and empty cells are passed over without being counted. {TRUE,"x",0} gives trues 1
        // and total 2, so AND is FALSE while OR and XOR are TRUE.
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
        // Text or a blank that comes from a reference is ignored, as it is inside an array.
        // Written directly as an argument, it must convert to a boolean or the call fails.
        if (arg.from_reference) break;
        auto b = core::value_to_bool(v);
        if (!b.ok()) return Err{b.error()};
        take(*b);
        break;
      }
    }
  }
  // Without this check AND over nothing but ignored values would compare 0 with 0 and answer TRUE.
  if (counts.total == 0) return Err{ErrorKind::Value};
  return counts;
}

}  // namespace

namespace info {

QUORVEL_FUNCTION(fn_not_available) { return Err{ErrorKind::NA}; }
QUORVEL_FUNCTION(fn_web_unavailable) { return Err{ErrorKind::Value}; }
QUORVEL_FUNCTION(fn_true) { return bool_result(true); }
QUORVEL_FUNCTION(fn_false) { return bool_result(false); }

QUORVEL_FUNCTION(fn_isblank) { return bool_result(scalar_arg(args).is_empty()); }

QUORVEL_FUNCTION(fn_iserr) {
  const Value v = scalar_arg(args);
  // The type is tested first, so as_error is read only from an error value.
  return bool_result(v.is_error() && v.as_error() != ErrorKind::NA);
}

QUORVEL_FUNCTION(fn_iserror) { return bool_result(scalar_arg(args).is_error()); }

QUORVEL_FUNCTION(fn_isna) {
  const Value v = scalar_arg(args);
  return bool_result(v.is_error() && v.as_error() == ErrorKind::NA);
}

QUORVEL_FUNCTION(fn_isnumber) { return bool_result(scalar_arg(args).is_number()); }
QUORVEL_FUNCTION(fn_istext) { return bool_result(scalar_arg(args).is_text()); }
QUORVEL_FUNCTION(fn_isnontext) { return bool_result(!scalar_arg(args).is_text()); }
QUORVEL_FUNCTION(fn_islogical) { return bool_result(scalar_arg(args).is_bool()); }

QUORVEL_FUNCTION(fn_iseven) {
  QUORVEL_TRY(int parity, integer_part_parity(scalar_arg(args)));
  return bool_result(parity == 0);
}

QUORVEL_FUNCTION(fn_isodd) {
  QUORVEL_TRY(int parity, integer_part_parity(scalar_arg(args)));
  return bool_result(parity == 1);
}

QUORVEL_FUNCTION(fn_type) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value* v = &args[0].value;
  // A one-cell reference reports the type of its cell, while a one-cell array that is not a
  // reference still reports 64. That is why the argument is read directly and not through
  // scalar_arg.
  if (v->is_array() && args[0].from_reference && v->as_array().rows == 1 && v->as_array().cols == 1) {
    v = &v->as_array().at(0, 0);
  }
  switch (v->type()) {
    case core::ValueType::Empty:
    case core::ValueType::Number:
      return number_result(1);
    case core::ValueType::Text:
      return number_result(2);
    case core::ValueType::Bool:
      return number_result(4);
    case core::ValueType::Error:
      return number_result(16);
    case core::ValueType::Array:
      return number_result(64);
  }
  return number_result(1);
}

QUORVEL_FUNCTION(fn_error_type) {
  const Value v = scalar_arg(args);
  // The error is the input here, so it becomes a number instead of being passed on; a value that
  // is no error gives #N/A.
  if (!v.is_error()) return Err{ErrorKind::NA};
  return number_result(core::error_code(v.as_error()));
}

QUORVEL_FUNCTION(fn_n) {
  const Value v = scalar_arg(args);
  switch (v.type()) {
    case core::ValueType::Number:
    case core::ValueType::Error:
      return v;
    case core::ValueType::Bool:
      return number_result(v.as_bool() ? 1 : 0);
    // Text gives 0 even when it spells a number: "12" is not parsed.
    default:
      return number_result(0);
  }
}

QUORVEL_FUNCTION(fn_info) {
  auto text = core::value_to_text(scalar_arg(args));
  if (!text.ok()) return Err{text.error()};
  // Lowering the key makes the comparisons below ignore ASCII case; the answers are fixed, and an
  // unknown key gives the Value error.
  const std::string key = core::ascii_lower(*text);
  if (key == "directory") return core::text_value("/");
  if (key == "numfile") return number_result(1);
  if (key == "origin") return core::text_value("$A:$A$1");
  if (key == "osversion") return core::text_value("Quorvel");
  if (key == "recalc") return core::text_value("Automatic");
  if (key == "release") return core::text_value("16.0");
  if (key == "system") return core::text_value("pcdos");
  return Err{ErrorKind::Value};
}

QUORVEL_FUNCTION(fn_and) {
  QUORVEL_TRY(LogicalCounts counts, logical_values(args));
  return bool_result(counts.trues == counts.total);
}

QUORVEL_FUNCTION(fn_or) {
  QUORVEL_TRY(LogicalCounts counts, logical_values(args));
  return bool_result(counts.trues > 0);
}

QUORVEL_FUNCTION(fn_xor) {
  QUORVEL_TRY(LogicalCounts counts, logical_values(args));
  // TRUE for an odd number of TRUE values: three give TRUE, two give FALSE.
  return bool_result(counts.trues % 2 == 1);
}

QUORVEL_FUNCTION(fn_not) {
  // Unlike in AND and OR, text from a reference is not ignored but has to convert.
  auto b = core::value_to_bool(scalar_arg(args));
  if (!b.ok()) return Err{b.error()};
  return bool_result(!*b);
}

QUORVEL_FUNCTION(fn_hyperlink) {
  // An empty second argument that is no reference counts as left out, and the link itself is
  // shown. A reference to a blank cell counts as given and shows 0.
  if (args.size() > 1 && (!args[1].value.is_empty() || args[1].from_reference)) {
    const Value shown = core::value_to_scalar(args[1].value);
    return shown.is_empty() ? Value::number(0) : shown;
  }
  const Value link = scalar_arg(args);
  if (link.is_error()) return Err{link.as_error()};
  return link;
}

QUORVEL_FUNCTION(fn_encodeurl) {
  auto text = core::value_to_text(scalar_arg(args));
  if (!text.ok()) return Err{text.error()};
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text->size());
  for (char ch : *text) {
    // The unsigned value keeps the shift and the HEX index from going negative where char is
    // signed. Byte 0xC3 splits into 12 and 3 and is written %C3; encoding goes byte by byte, so a
    // multi-byte character yields several such triples.
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(HEX[byte >> 4]);
      out.push_back(HEX[byte & 0xF]);
    }
  }
  return core::text_value_owned(std::move(out));
}

}  // namespace info

}  // namespace quorvel::functions
