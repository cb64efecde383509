// Cell values in the workbook's JSON text: {"t": variant, "v": content}, "t" and "v" in either order
// (content given first is held back until the tag says how to read it), or the list [tag, content].

#include <array>
#include <cmath>
#include <string>

#include "model/json_records.hpp"

namespace quorvel::model {

namespace {

// The position of a name is the tag that read_content switches on, so the order here and the case
// numbers there must change together.
constexpr std::array<std::string_view, 6> VALUE_VARIANTS{"Empty", "Number", "Text", "Bool", "Error", "Array"};
// Positions are cast to core::ErrorKind when reading and back when writing, so this order must
// match that enum. A mismatch would still compile and turn one error into another.
constexpr std::array<std::string_view, 11> ERROR_KINDS{"Null", "Div0", "Value", "Ref",  "Name", "Num",
                                                       "NA",   "GettingData", "Spill", "Calc", "Circ"};
constexpr std::string_view VALUE_WHAT = "adjacently tagged enum Value";

// Declared ahead because the reading is recursive: an array's data holds values, which may be
// arrays themselves.
bool read_value_in(JsonReader& r, core::Value& out);

// A tag or error kind in a held-back value: a string, or an object of one member whose value is null
// or an empty object.
bool read_buffered_name(JsonReader& r, std::span<const std::string_view> names, std::size_t& out) {
  const int c = r.peek();
  // A peek of -2 ends the read without a message of its own, here and in the other readers below;
  // the other refusals set one.
  if (c == -2) return false;
  if (c == '"') {
    std::string_view name;
    if (!r.read_string_view(name)) return false;
    if (auto i = index_of_name(names, name)) {
      out = *i;
      return true;
    }
    return r.fail_unknown_variant(name, names);
  }
  if (c != '{') return r.fail_invalid_type("string or map");
  if (!r.begin_object("string or map")) return false;
  std::string_view key;
  bool done = false;
  if (!r.next_key(key, done)) return false;
  if (done) return r.fail("invalid value: map, expected map with a single key");
  // The name is copied because the next_key call that checks for the closing brace writes to `key`
  // again.
  const std::string name(key);
  const int v = r.peek();
  if (v == -2) return false;
  if (v == '{') {
    if (!r.begin_object("unit")) return false;
    std::string_view inner;
    bool inner_done = false;
    if (!r.next_key(inner, inner_done)) return false;
    // Both {"Number": null} and {"Number": {}} name the variant Number; an inner object with a
    // member is refused.
    if (!inner_done) return r.fail("invalid type: map, expected unit");
  } else if (!r.take_null()) {
    if (r.failed()) return false;
    return r.fail_invalid_type("unit");
  }
  if (!r.next_key(key, done)) return false;
  if (!done) return r.fail("invalid value: map, expected map with a single key");
  // The name is looked up after the whole object was read, so a second member is reported ahead of
  // an unknown name.
  if (auto i = index_of_name(names, name)) {
    out = *i;
    return true;
  }
  return r.fail_unknown_variant(name, names);
}

bool read_tag(JsonReader& r, std::size_t& tag) {
  // Held-back text also accepts the one-member object form of a name. The choice follows the
  // reader, so it holds for tags nested inside held-back arrays too.
  if (r.buffered()) return read_buffered_name(r, VALUE_VARIANTS, tag);
  return read_unit_enum(r, VALUE_VARIANTS, tag);
}

bool read_array_record(JsonReader& r, core::Array& out) {
  static constexpr FieldSpec FIELDS[] = {{"rows"}, {"cols"}, {"data"}};
  if (!read_record(r, "Array", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_u64(out.rows);
          case 1: return r.read_u64(out.cols);
          default:
            return read_list(r, [&] {
              // The element is appended first and then filled in place. The reference stays valid
              // during the recursion because a nested array collects its elements in an Array of
              // its own, never in this vector.
              out.data.emplace_back();
              return read_value_in(r, out.data.back());
            });
        }
      })) {
    return false;
  }
  // An array is a full rectangle: anything else has no cell for some position or a value for none.
  const bool sized = out.rows != 0 && out.cols != 0 && out.rows <= UINT64_MAX / out.cols &&
                     out.rows * out.cols == out.data.size();
  // The checks run in order: nonzero sizes first, so the division is defined, then the division,
  // so the product can't wrap. With rows and cols both 4294967296 the product would wrap to 0 and
  // match an empty list; the division gives 4294967295, which is less than rows, and refuses it. A
  // 0 × 0 array is refused as well.
  if (!sized) {
    return r.fail("invalid length " + std::to_string(out.data.size()) + ", expected " + std::to_string(out.rows) +
                  " × " + std::to_string(out.cols) + " values");
  }
  return true;
}

bool read_content(JsonReader& r, std::size_t tag, core::Value& out) {
  switch (tag) {
    case 0:
      if (r.take_null()) {
        out = core::Value();
        return true;
      }
      // take_null also returns false when the reader has failed; that first error is kept instead
      // of being replaced by a type error.
      if (r.failed()) return false;
      return r.fail_invalid_type("unit variant Value::Empty");
    case 1: {
      double x = 0;
      if (!r.read_f64(x)) return false;
      out = core::Value::number(x);
      return true;
    }
    case 2: {
      std::string s;
      if (!r.read_string(s)) return false;
      out = core::text_value_owned(std::move(s));
      return true;
    }
    case 3: {
      bool b = false;
      if (!r.read_bool(b)) return false;
      out = core::Value::boolean(b);
      return true;
    }
    case 4: {
      std::size_t kind = 0;
      const bool ok = r.buffered() ? read_buffered_name(r, ERROR_KINDS, kind) : read_unit_enum(r, ERROR_KINDS, kind);
      if (!ok) return false;
      out = core::Value::error(static_cast<core::ErrorKind>(kind));
      return true;
    }
    default: {
      // The array is built in a local and moved into a shared const object once its size was
      // checked, so a failed read leaves no partial array in `out`.
      core::Array a;
      if (!read_array_record(r, a)) return false;
      out = core::Value::array(std::make_shared<const core::Array>(std::move(a)));
      return true;
    }
  }
}

// The content held back as text, read now that the tag is known. Errors of the held-back text carry
// the position at which the tag was read.
bool read_held_content(JsonReader& r, std::string_view held, std::size_t tag, core::Value& out) {
  // The inner reader starts with the depth the outer one has left, so putting "v" before "t" gains
  // no extra nesting. The last argument marks its text as held back, which selects the wider name
  // forms.
  JsonReader sub(held, r.depth_left(), true);
  if (read_content(sub, tag, out)) return true;
  return r.fail(sub.error().message);
}

bool read_value_object(JsonReader& r, core::Value& out) {
  if (!r.begin_object(VALUE_WHAT)) return false;
  std::optional<std::size_t> tag;
  bool have_v = false;
  std::string_view held;
  for (;;) {
    std::string_view key;
    bool done = false;
    if (!r.next_key(key, done)) return false;
    if (done) break;
    if (key == "t") {
      // Repeated members are errors, so the content is interpreted at most once, whichever member
      // comes first.
      if (tag) return r.fail_duplicate("t");
      std::size_t t = 0;
      if (!read_tag(r, t)) return false;
      tag = t;
      // For {"v": 5, "t": "Number"}, `held` is the text 5 by now and is read as a number here.
      // When "t" comes first, have_v is still false and the "v" branch reads the content directly.
      if (have_v && !read_held_content(r, held, t, out)) return false;
    } else if (key == "v") {
      if (have_v) return r.fail_duplicate("v");
      have_v = true;
      if (tag) {
        if (!read_content(r, *tag, out)) return false;
      } else {
        if (r.peek() == -2) return false;
        const std::size_t start = r.position();
        if (!r.skip_value()) return false;
        // This is a view into the reader's own text, not a copy; skip_value has moved the position
        // just past the content.
        held = r.text().substr(start, r.position() - start);
      }
    } else if (!r.skip_value()) {
      // Members other than "t" and "v" are passed over, so this return is reached just when the
      // skipping itself fails.
      return false;
    }
  }
  if (!tag) return r.fail_missing("t");
  if (!have_v) {
    // Empty is the one variant that needs no content: {"t": "Empty"} is accepted, {"t": "Number"}
    // is not.
    if (*tag != 0) return r.fail_missing("v");
    out = core::Value();
  }
  return true;
}

bool read_value_list(JsonReader& r, core::Value& out) {
  if (!r.begin_array(VALUE_WHAT)) return false;
  bool more = false;
  if (!r.next_element(more)) return false;
  if (!more) {
    r.close_array();
    return r.fail_length(0, VALUE_WHAT);
  }
  std::size_t tag = 0;
  const int c = r.peek();
  if (c == -2) return false;
  if (c == '"') {
    std::string_view name;
    if (!r.read_string_view(name)) return false;
    const auto i = index_of_name(VALUE_VARIANTS, name);
    if (!i) return r.fail_unknown_variant(name, VALUE_VARIANTS);
    tag = *i;
  } else if (r.buffered() && (c == '-' || (c >= '0' && c <= '9'))) {
    // In held-back text the tag may also be an index into VALUE_VARIANTS, so [1, 5] there is the
    // number 5. Elsewhere a numeric tag falls through to the type error. A leading minus is let in
    // so that read_u64 judges it with the index range as its expectation.
    std::uint64_t n = 0;
    if (!r.read_u64(n, "variant index 0 <= i < 6")) return false;
    if (n >= VALUE_VARIANTS.size()) {
      return r.fail("invalid value: integer `" + std::to_string(n) + "`, expected variant index 0 <= i < 6");
    }
    tag = static_cast<std::size_t>(n);
  } else {
    return r.fail_invalid_type("variant identifier");
  }
  if (!r.next_element(more)) return false;
  if (!more) {
    r.close_array();
    return r.fail_length(1, VALUE_WHAT);
  }
  if (!read_content(r, tag, out)) return false;
  return r.end_array(2);
}

// The first character picks the object or the list form afresh for each value, so an array may mix
// both among its elements.
bool read_value_in(JsonReader& r, core::Value& out) {
  const int c = r.peek();
  if (c == '{') return read_value_object(r, out);
  if (c == '[') return read_value_list(r, out);
  if (c == -2) return false;
  return r.fail_invalid_type(VALUE_WHAT);
}

}  // namespace

bool read_value_json(JsonReader& r, core::Value& out) { return read_value_in(r, out); }

void write_error_kind_json(JsonWriter& w, core::ErrorKind kind) {
  w.string(ERROR_KINDS[static_cast<std::size_t>(kind)]);
}

void write_value_json(JsonWriter& w, const core::Value& value) {
  // Far past what the reader takes (such a save is refused by its depth): go no deeper.
  if (w.depth() > 2 * JsonReader::DEPTH_BUDGET) {
    // An object without "t" is no value to read_value_object; it just keeps the JSON well formed
    // while ending the recursion.
    w.begin_object();
    w.end_object();
    return;
  }
  w.begin_object();
  // The tag goes out ahead of the content, so reading it back takes the direct path and holds
  // nothing back.
  w.key("t");
  switch (value.type()) {
    case core::ValueType::Empty: w.string("Empty"); break;
    case core::ValueType::Number:
      // JSON has no spelling for infinity or NaN. Such a number is written as the error Num and
      // comes back as that error, not as a number.
      if (std::isfinite(value.as_number())) {
        w.string("Number");
        w.key("v");
        w.f64(value.as_number());
      } else {
        w.string("Error");
        w.key("v");
        write_error_kind_json(w, core::ErrorKind::Num);
      }
      break;
    case core::ValueType::Text:
      w.string("Text");
      w.key("v");
      w.string(value.as_text());
      break;
    case core::ValueType::Bool:
      w.string("Bool");
      w.key("v");
      w.boolean(value.as_bool());
      break;
    case core::ValueType::Error:
      w.string("Error");
      w.key("v");
      write_error_kind_json(w, value.as_error());
      break;
    case core::ValueType::Array: {
      const core::Array& a = value.as_array();
      w.string("Array");
      w.key("v");
      w.begin_object();
      w.key("rows");
      w.u64(a.rows);
      w.key("cols");
      w.u64(a.cols);
      w.key("data");
      w.begin_array();
      // Elements go out in stored order and their count is not compared with rows and cols here;
      // read_array_record makes that check when the text is read.
      for (const core::Value& v : a.data) write_value_json(w, v);
      w.end_array();
      w.end_object();
      break;
    }
  }
  w.end_object();
}

}  // namespace quorvel::model
