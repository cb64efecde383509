#pragma once
// Readers on the value road: records, enumerations and scalars read from an in-memory JSON value
// (command parameters) with the same forms and messages as the text road, without a position.
// An array form longer than the record fails with "invalid length {n}, expected fewer elements in
// array"; an enum object without exactly one member with "invalid value: map, expected map with a
// single key"; an enum value that is neither a string nor an object with "invalid type: {found},
// expected string or map".
//
// Each reader gives none on success and the message on failure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/json_reader.hpp"
#include "model/json_value.hpp"

namespace quorvel::model {

using ValueError = std::optional<std::string>;

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const JsonValue& value);
std::string invalid_type_message(const JsonValue& value, std::string_view what);

ValueError read_bool_value(const JsonValue& value, bool& out);
ValueError read_string_value(const JsonValue& value, std::string& out);
// Integers in [lo, hi] of the named type ("u8", "i16", ...); a fraction fails as an invalid type.
ValueError read_integer_value(const JsonValue& value, std::int64_t lo, std::uint64_t hi, std::string_view type,
                              std::int64_t& out);
ValueError read_f64_value(const JsonValue& value, double& out);
// Beyond the float range: the largest float of that sign.
ValueError read_f32_value(const JsonValue& value, float& out);

// An enumeration: its name, or an object of one member naming it. `content` is the member's value
// (null for a bare name); the caller checks it for the variant's kind.
ValueError read_enum_value(const JsonValue& value, std::span<const std::string_view> names, std::size_t& out,
                           const JsonValue** content = nullptr);

// A record in its object form or its array form. `read_field(index, value)` reads one field and
// gives its error. Object form: keys are met in the value's (ascending byte) order, keys that name no
// field are dropped unread, and a missing field is reported only after every present key read well.
// Array form: elements are read before their number is compared with the field count.
template <class F>
ValueError read_record_value(const JsonValue& value, std::string_view type, std::span<const FieldSpec> fields,
                             F&& read_field, std::string_view kind = "struct") {
  const std::size_t n = fields.size();
  if (value.is_array()) {
    const std::size_t given = value.size();
    for (std::size_t i = 0; i < n && i < given; ++i) {
      if (auto e = read_field(i, value[i])) return e;
    }
    if (given > n) return "invalid length " + std::to_string(given) + ", expected fewer elements in array";
    for (std::size_t j = given; j < n; ++j) {
      if (fields[j].kind != FieldKind::Default) {
        return "invalid length " + std::to_string(given) + ", expected " + struct_with_elements(type, n, kind);
      }
    }
    return std::nullopt;
  }
  if (!value.is_object()) return invalid_type_message(value, std::string(kind).append(" ").append(type));
  std::uint64_t seen = 0;  // records on this road have at most 64 fields
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::size_t i = match_field(fields, it.key());
    if (i == n) continue;
    seen |= std::uint64_t{1} << i;
    if (auto e = read_field(i, it.value())) return e;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (((seen >> i) & 1U) == 0 && fields[i].kind == FieldKind::Required) {
      return "missing field `" + std::string(fields[i].name) + "`";
    }
  }
  return std::nullopt;
}

}  // namespace quorvel::model
