/*
 * Checks in-memory JSON values against an expected scalar or enumeration and turns mismatches into
 * message text. Each reader tests the stored type first and assigns its outputs only once the
 * value is accepted, so a failed read leaves them untouched. Wrong types go through
 * invalid_type_message, which words the found value with describe_json_value; range errors use
 * that wording directly.
 */
#include "model/json_value_reader.hpp"

#include <cfloat>

#include "model/json_writer.hpp"

namespace quorvel::model {

std::string describe_json_value(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null: return "null";
    case JsonValue::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case JsonValue::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case JsonValue::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // f64_text keeps the fraction, so 5.0 reads as `5.0` here and stays distinct from the integer
    // `5`.
    case JsonValue::value_t::number_float: return "floating point `" + f64_text(value.get<double>()) + "`";
    case JsonValue::value_t::string: {
      std::string s = "string ";
      append_json_string(s, value.get_ref<const std::string&>());
      return s;
    }
    case JsonValue::value_t::array: return "sequence";
    case JsonValue::value_t::object: return "map";
    default: return "unit";
  }
}

std::string invalid_type_message(const JsonValue& value, std::string_view what) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(what);
}

ValueError read_bool_value(const JsonValue& value, bool& out) {
  if (!value.is_boolean()) return invalid_type_message(value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

ValueError read_string_value(const JsonValue& value, std::string& out) {
  if (!value.is_string()) return invalid_type_message(value, "a string");
  out = value.get<std::string>();
  return std::nullopt;
}

ValueError read_integer_value(const JsonValue& value, std::int64_t lo, std::uint64_t hi, std::string_view type,
                              std::int64_t& out) {
  const std::string what(type);
  // Must come before the signed test: is_number_integer is also true for unsigned values, and
  // reading those as int64 would wrap above 2^63 - 1.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > hi) return "invalid value: " + describe_json_value(value) + ", expected " + what;
    out = static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The cast runs only for n >= 0, since a negative n would become a huge unsigned number: with
    // lo -128 and hi 127, -5 passes and -200 fails on lo.
    if (n < lo || (n >= 0 && static_cast<std::uint64_t>(n) > hi)) {
      return "invalid value: " + describe_json_value(value) + ", expected " + what;
    }
    out = n;
    return std::nullopt;
  }
  return invalid_type_message(value, what);
}

ValueError read_f64_value(const JsonValue& value, double& out) {
  if (!value.is_number()) return invalid_type_message(value, "f64");
  out = value.get<double>();
  return std::nullopt;
}

ValueError read_f32_value(const JsonValue& value, float& out) {
  if (!value.is_number()) return invalid_type_message(value, "f32");
  const double d = value.get<double>();
  // Clamped before the cast, as converting a double beyond the float range is undefined; 1e39
  // gives FLT_MAX.
  out = d > FLT_MAX ? FLT_MAX : d < -FLT_MAX ? -FLT_MAX : static_cast<float>(d);
  return std::nullopt;
}

ValueError read_enum_value(const JsonValue& value, std::span<const std::string_view> names, std::size_t& out,
                           const JsonValue** content) {
  // Static, so the pointer handed out for a bare name stays valid after the return.
  static const JsonValue NULL_VALUE;
  std::string_view name;
  const JsonValue* inner = &NULL_VALUE;
  if (value.is_string()) {
    name = value.get_ref<const std::string&>();
  } else if (value.is_object()) {
    if (value.size() != 1) return std::string("invalid value: map, expected map with a single key");
    name = value.begin().key();
    // Points into `value`, so the caller may use it only while `value` lives unchanged.
    inner = &value.begin().value();
  } else {
    return invalid_type_message(value, "string or map");
  }
  const auto i = index_of_name(names, name);
  if (!i) {
    // A reader over empty text, used only to build the unknown-variant message in the text road's
    // wording.
    JsonReader r("");
    (void)r.fail_unknown_variant(name, names);
    return r.error().message;
  }
  out = *i;
  if (content != nullptr) *content = inner;
  return std::nullopt;
}

}  // namespace quorvel::model
