#pragma once
// The pull reader of the workbook's JSON text: one pass over bytes in memory, no tree, no recursion
// of its own. Typed readers ask it for the next scalar, step into objects and arrays, and skip what
// they do not know; the first error is kept with its position and every later call fails at once.
//
// Containers that a typed reader enters take one level of a budget of 128; entering one with a single
// level left fails with "recursion limit exceeded". Values skipped under unknown keys cost nothing:
// the skipper walks them with a counter, never the call stack.
//
// Positions: lines from 1, only a line feed ends a line, columns count bytes. A syntax error points
// at the offending byte (its 1-based column); any other error points just after the last byte read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/enum_names.hpp"

namespace quorvel::model {

struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;
  // "{message} at line {line} column {column}".
  std::string text() const;
};

class JsonReader {
 public:
  static constexpr int DEPTH_BUDGET = 128;

  explicit JsonReader(std::string_view text) : text_(text) {}
  // A reader of a value held back earlier (see below), with the levels left where it stood.
  JsonReader(std::string_view text, int depth_left, bool buffered)
      : text_(text), depth_left_(depth_left), buffered_(buffered) {}

  // A buffered reader re-reads a value that was read over before the record knew how to read it
  // (the content of a cell value given before its tag); a few of its rules differ (see value_json.cpp).
  bool buffered() const { return buffered_; }
  int depth_left() const { return depth_left_; }

  bool failed() const { return failed_; }
  const JsonError& error() const { return error_; }
  std::size_t position() const { return pos_; }
  std::string_view text() const { return text_; }

  // ---- Errors (each returns false so readers can `return r.fail(...)`) ----

  // At the byte at `offset` (a syntax error): its 1-based column, or just after the text at its end.
  bool fail_at_byte(std::size_t offset, std::string_view message);
  // Just after the last byte read.
  bool fail(std::string_view message);
  bool fail_missing(std::string_view key);
  bool fail_duplicate(std::string_view key);
  bool fail_length(std::size_t n, std::string_view what);
  // "invalid type: {found}, expected {what}" for the value at the current position; a scalar is read
  // over first (so the position follows it), a container is left in place. A byte that starts no value
  // fails with "expected value", the end of the text with "EOF while parsing a value".
  bool fail_invalid_type(std::string_view what);
  // "unknown variant `{name}`, expected {names}" in the list forms of the JSON form.
  bool fail_unknown_variant(std::string_view name, std::span<const std::string_view> names);

  // ---- Looking ahead ----

  // Skips white space (and the colon after a key just read); the next byte, or -1 at the end of the
  // text. Fails (giving -2) when a key is not followed by its colon.
  int peek() {
    // Most often the next byte is already one that is not white space, or follows the ": " after a
    // key.
    if (!failed_) {
      const std::size_t size = text_.size();
      if (!colon_pending_) {
        if (pos_ < size && static_cast<unsigned char>(text_[pos_]) > ' ') {
          return static_cast<unsigned char>(text_[pos_]);
        }
      } else if (pos_ + 3 <= size && text_[pos_] == ':' && text_[pos_ + 1] == ' ' &&
                 static_cast<unsigned char>(text_[pos_ + 2]) > ' ') {
        colon_pending_ = false;
        pos_ += 2;
        return static_cast<unsigned char>(text_[pos_]);
      }
    }
    return peek_over_blanks();
  }

  // ---- Scalars ----

  bool read_bool(bool& out);
  // A JSON string, unescaped, checked to be UTF-8. `out` is replaced.
  bool read_string(std::string& out);
  // The same, as a view that stays valid until the next string or key is read.
  bool read_string_view(std::string_view& out);
  // Integers of a field of the named type ("u8", "u16", "u32", "u64", "usize", "i16", "i32", "i64").
  bool read_u64(std::uint64_t& out, std::string_view type = "u64");
  bool read_u32(std::uint32_t& out) { return read_unsigned(out, UINT32_MAX, "u32"); }
  bool read_u16(std::uint16_t& out) { return read_unsigned(out, UINT16_MAX, "u16"); }
  bool read_u8(std::uint8_t& out) { return read_unsigned(out, UINT8_MAX, "u8"); }
  bool read_usize(std::uint64_t& out) { return read_u64(out, "usize"); }
  bool read_unsigned_max(std::uint64_t& out, std::uint64_t max, std::string_view type);
  bool read_i64(std::int64_t& out, std::int64_t lo, std::int64_t hi, std::string_view type);
  bool read_i16(std::int16_t& out);
  bool read_i32(std::int32_t& out);
  // Any JSON number, to the nearest double.
  bool read_f64(double& out);
  // Any JSON number, to the nearest float; beyond the float range it reads as the largest float.
  bool read_f32(float& out);
  // A JSON null is consumed and gives true; anything else is left in place and gives false.
  bool take_null();
  // Reads over the next value, whatever it holds, without taking from the budget.
  bool skip_value();

  // ---- Containers ----

  // Enters the object or array at the current position; `is_array` tells which. Anything else fails
  // with "invalid type: {found}, expected {what}".
  bool begin_container(std::string_view what, bool& is_array);
  bool begin_object(std::string_view what);
  bool begin_array(std::string_view what);
  // begin_container for a record: a type error expects "{kind} {type}" (made only then).
  bool begin_record(std::string_view kind, std::string_view type, bool& is_array);

  // Inside an object: the next key (false with `done` at the closing brace, which is consumed and
  // gives back the level). The key view stays valid until the next string or key is read.
  bool next_key(std::string_view& key, bool& done);
  // Inside an array: whether another element follows (the closing bracket is not consumed).
  bool next_element(bool& more);
  // After the last element that a record or pair takes: the closing bracket (consumed, level given
  // back); a further element fails with "trailing characters", a lone comma with "trailing comma".
  // A buffered reader instead counts the surplus: "invalid length {n}, expected {taken} elements in
  // sequence".
  bool end_array(std::size_t taken = 0);
  // Closes an array whose elements were read up to its bracket (after next_element gave false).
  void close_array();
  // Offset in the text of the last key's first byte (for errors inside the key).
  std::size_t key_offset() const { return key_start_; }

  // Inside an enum object: its one key, the variant's name (any other value fails expecting a
  // "variant identifier"); after the content, the closing brace ("expected value" for anything else).
  bool read_variant_key(std::string_view& name);
  bool end_variant();

  // ---- Whole texts ----

  // After the top-level value: only white space may follow.
  bool finish();

 private:
  template <class U>
  bool read_unsigned(U& out, std::uint64_t max, std::string_view type) {
    std::uint64_t v = 0;
    if (!read_unsigned_max(v, max, type)) return false;
    out = static_cast<U>(v);
    return true;
  }
  int peek_over_blanks();
  bool enter();
  bool value_start();
  bool fail_after_key_ws();
  int depth() const { return DEPTH_BUDGET - depth_left_; }

  // Number token at pos_ ('-' or digit): scans, validates and classifies it.
  struct Number {
    enum Kind { Unsigned, Signed, Float } kind = Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };
  bool scan_number(Number& out, bool compute);
  bool scan_string(std::string* out, std::string_view* view);
  // scan_string to a view, with a short plain string (the usual key or name) found in place.
  bool scan_string_view(std::string_view& view) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    const std::size_t start = pos_ + 1;  // after the opening quote
    for (std::size_t at = start; at - start < 16 && text_.size() - at >= 8; at += 8) {
      std::uint64_t v;
      std::memcpy(&v, text_.data() + at, 8);
      const std::uint64_t quote = v ^ (ONES * '"');
      const std::uint64_t slash = v ^ (ONES * '\\');
      const std::uint64_t special =
          (v | ((quote - ONES) & ~quote) | ((slash - ONES) & ~slash) | (v - ONES * 0x20)) & HIGHS;
      if (special == 0) continue;
      // The lowest byte flagged is exact; bytes are in memory order from the lowest.
      const std::size_t end = at + static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
      if (text_[end] != '"') break;
      view = text_.substr(start, end - start);
      pos_ = end + 1;
      return true;
    }
    return scan_string(nullptr, &view);
  }
  bool expect_ident(std::string_view rest);
  std::string describe_number(const Number& n) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_left_ = DEPTH_BUDGET;
  bool buffered_ = false;
  bool failed_ = false;
  bool colon_pending_ = false;
  std::size_t key_start_ = 0;  // offset of the first byte of the last key's text
  JsonError error_;
  std::string scratch_;
  std::string skip_stack_;
  bool first_[DEPTH_BUDGET + 1] = {};
};

// ---- Record reading ----

// How a record field behaves when its key is absent (object form) or the array ends before it.
enum class FieldKind : std::uint8_t {
  Required,  // missing field / invalid length
  Default,   // takes its default in both forms
  Optional,  // none when the key is absent; the array form must still hold it
};

struct FieldSpec {
  std::string_view name;
  FieldKind kind = FieldKind::Required;
};

// Names of fields and variants are short: a byte loop beats a call to memcmp.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The position of `key` among the field names, or fields.size() for a key that names no field. The
// names of a record's fields are distinct.
std::size_t match_field(std::span<const FieldSpec> fields, std::string_view key);

// The position of `name` in `names` (compared exactly), or nothing.
std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name);

// Reads a record in its object form or its array form. `read_field(index)` reads the value of the
// field at that position into the record (returning false after an error); fields absent from the
// object or past the end of the array keep what the record held before (its defaults).
// `type` is the record's name ("Workbook"): type errors name "struct Workbook", length errors
// "struct Workbook with 14 elements".
// `kind` names records of other kinds in messages ("struct variant" for "struct variant
// PasswordHash::Iterated").
template <class F>
bool read_record(JsonReader& r, std::string_view type, std::span<const FieldSpec> fields, F&& read_field,
                 std::string_view kind = "struct");

// "{kind} {type} with {n} element(s)".
std::string struct_with_elements(std::string_view type, std::size_t n, std::string_view kind = "struct");

// Reads a JSON array whose every element is read by `read_element()`, as a list.
template <class F>
bool read_list(JsonReader& r, F&& read_element) {
  if (!r.begin_array("a sequence")) return false;
  for (;;) {
    bool more = false;
    if (!r.next_element(more)) return false;
    if (!more) break;
    if (!read_element()) return false;
  }
  r.close_array();
  return true;
}

// Reads a pair: an array of exactly two elements.
template <class F1, class F2>
bool read_pair(JsonReader& r, F1&& first, F2&& second) {
  if (!r.begin_array("a tuple of size 2")) return false;
  bool more = false;
  if (!r.next_element(more)) return false;
  if (!more) {
    r.close_array();
    return r.fail_length(0, "a tuple of size 2");
  }
  if (!first()) return false;
  if (!r.next_element(more)) return false;
  if (!more) {
    r.close_array();
    return r.fail_length(1, "a tuple of size 2");
  }
  if (!second()) return false;
  return r.end_array(2);
}

// Reads a map keyed by a decimal index ("0", "17"): `read_entry(index)` reads the value. Keys that do
// not start with a digit or "-" fail with "invalid value: expected key to be a number in quotes".
template <class F>
bool read_index_map(JsonReader& r, std::string_view what, std::uint64_t max, std::string_view type, F&& read_entry);

// Parses the key of an index-keyed map; on failure the reader holds the error.
bool parse_index_key(JsonReader& r, std::string_view key, std::uint64_t max, std::string_view type,
                     std::uint64_t& out);

// Enumerations without content: the variant's name as a string, or {"Name": null}. Gives the index.
bool read_unit_enum(JsonReader& r, std::span<const std::string_view> names, std::size_t& out);

template <class E>
bool read_enum(JsonReader& r, std::span<const std::string_view> names, E& out) {
  std::size_t i = 0;
  if (!read_unit_enum(r, names, i)) return false;
  out = static_cast<E>(i);
  return true;
}

// Enumerations whose variants may have content: "Name" for a variant without, {"Name": content} for
// one with (or {"Name": null} without). `kinds[i]` is empty for a variant without content, else what
// a bare name fails expecting ("newtype variant", "tuple variant", "struct variant"). `content(i)`
// reads the content of variant i. Gives the index.
template <class F>
bool read_content_enum(JsonReader& r, std::span<const std::string_view> names,
                       std::span<const std::string_view> kinds, std::size_t& out, F&& content) {
  const int c = r.peek();
  if (c == -2) return false;
  if (c == '"') {
    std::string_view name;
    if (!r.read_string_view(name)) return false;
    const auto i = find_name(names, name);
    if (!i) return r.fail_unknown_variant(name, names);
    if (!kinds[*i].empty()) return r.fail("invalid type: unit variant, expected " + std::string(kinds[*i]));
    out = *i;
    return true;
  }
  if (c != '{') return r.fail_at_byte(r.position(), "expected value");
  if (!r.begin_object("")) return false;
  std::string_view name;
  if (!r.read_variant_key(name)) return false;
  const auto i = find_name(names, name);
  if (!i) return r.fail_unknown_variant(name, names);
  if (kinds[*i].empty()) {
    if (!r.take_null()) {
      if (r.failed()) return false;
      return r.fail_invalid_type("unit");
    }
  } else if (!content(*i)) {
    return false;
  }
  out = *i;
  return r.end_variant();
}

// ---- Template bodies ----

template <class F>
bool read_record(JsonReader& r, std::string_view type, std::span<const FieldSpec> fields, F&& read_field,
                 std::string_view kind) {
  bool is_array = false;
  if (!r.begin_record(kind, type, is_array)) return false;
  const std::size_t n = fields.size();
  if (is_array) {
    for (std::size_t i = 0; i < n; ++i) {
      bool more = false;
      if (!r.next_element(more)) return false;
      if (!more) {
        r.close_array();
        for (std::size_t j = i; j < n; ++j) {
          if (fields[j].kind != FieldKind::Default) return r.fail_length(j, struct_with_elements(type, n, kind));
        }
        return true;
      }
      if (!read_field(i)) return false;
    }
    return r.end_array(n);
  }
  std::uint64_t seen_small = 0;
  std::string seen_big;  // for records of more than 64 fields
  if (n > 64) seen_big.assign(n, '\0');
  // Keys mostly come in the order of the fields: the one after the last key is tried first (the names
  // being distinct, it is what the search would find).
  std::size_t expected = 0;
  for (;;) {
    std::string_view key;
    bool done = false;
    if (!r.next_key(key, done)) return false;
    if (done) break;
    const std::size_t i = expected < n && same_name(fields[expected].name, key) ? expected : match_field(fields, key);
    expected = i + 1;
    if (i == n) {
      if (!r.skip_value()) return false;
      continue;
    }
    const bool seen = n > 64 ? seen_big[i] != 0 : ((seen_small >> i) & 1U) != 0;
    if (seen) return r.fail_duplicate(fields[i].name);
    if (n > 64) {
      seen_big[i] = 1;
    } else {
      seen_small |= std::uint64_t{1} << i;
    }
    if (!read_field(i)) return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const bool seen = n > 64 ? seen_big[i] != 0 : ((seen_small >> i) & 1U) != 0;
    if (!seen && fields[i].kind == FieldKind::Required) return r.fail_missing(fields[i].name);
  }
  return true;
}

template <class F>
bool read_index_map(JsonReader& r, std::string_view what, std::uint64_t max, std::string_view type,
                    F&& read_entry) {
  if (!r.begin_object(what)) return false;
  for (;;) {
    std::string_view key;
    bool done = false;
    if (!r.next_key(key, done)) return false;
    if (done) return true;
    std::uint64_t index = 0;
    if (!parse_index_key(r, key, max, type, index)) return false;
    if (!read_entry(index)) return false;
  }
}

}  // namespace quorvel::model
