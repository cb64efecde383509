#pragma once
// Small pieces shared by the record readers and writers of the sheet objects: optional values,
// string lists, enumeration names and lists of records.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/enum_names.hpp"
#include "model/json_reader.hpp"
#include "model/json_writer.hpp"

namespace quorvel::model::json_detail {

// null gives none; anything else is read by `read` into a fresh value.
template <class U, class F>
bool read_optional(JsonReader& r, std::optional<U>& out, F&& read) {
  if (r.take_null()) {
    out.reset();
    return true;
  }
  if (r.failed()) return false;
  U v{};
  if (!read(v)) return false;
  out = std::move(v);
  return true;
}

inline bool read_optional_string(JsonReader& r, std::optional<std::string>& out) {
  return read_optional(r, out, [&](std::string& s) { return r.read_string(s); });
}

// An array of strings, replacing `out`.
inline bool read_string_list(JsonReader& r, std::vector<std::string>& out) {
  std::vector<std::string> list;
  if (!read_list(r, [&] {
        list.emplace_back();
        return r.read_string(list.back());
      })) {
    return false;
  }
  out = std::move(list);
  return true;
}

// An array of records, each read by `read(record)`; on failure `out` is left as it was.
template <class T, class F>
bool read_record_list(JsonReader& r, std::vector<T>& out, F&& read) {
  std::vector<T> list;
  if (!read_list(r, [&] {
        list.emplace_back();
        return read(list.back());
      })) {
    return false;
  }
  out = std::move(list);
  return true;
}

template <class E>
void write_enum(JsonWriter& w, E value) {
  w.string(name_of(value));
}

inline void write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

inline void write_string_list(JsonWriter& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
}

}  // namespace quorvel::model::json_detail
