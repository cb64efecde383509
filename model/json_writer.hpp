#pragma once
// The writer of the workbook's JSON text: the pretty layout (two spaces per level, ": " after a key,
// "{}" and "[]" for empty containers, no final line break), strings escaping only the quote, the
// backslash and the control characters, and numbers in the shortest form that reads back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::model {

// The shortest text that reads back to the same double: plain notation when the leading digit's power
// of ten lies in -5 ... 15 ("42.0", "0.00001", "-0.0"), else "1e+16", "1.5e-7"; "null" when the number
// is not finite.
void append_f64(std::string& out, double x);
// The same at single precision, plain for powers -6 ... 12.
void append_f32(std::string& out, float x);
std::string f64_text(double x);
// The text as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
 public:
  JsonWriter() = default;

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the open object.
  void key(std::string_view name);

  void string(std::string_view text);
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void f64(double x);
  void f32(float x);
  void boolean(bool b);
  void null();
  // A value whose JSON text is already made (a scalar; written as it stands).
  void raw(std::string_view json);

  std::string& buffer() { return out_; }
  std::string take() { return std::move(out_); }
  std::size_t size() const { return out_.size(); }
  // The deepest nesting of containers written so far (the outermost counts as 1).
  std::size_t max_depth() const { return max_depth_; }

 private:
  void before_value();
  void newline_indent();

  std::string out_;
  std::vector<char> first_;  // per open container: no member written yet
  bool after_key_ = false;
  std::size_t max_depth_ = 0;
};

}  // namespace quorvel::model
