#pragma once
// The writer of the workbook's JSON text: the pretty layout (two spaces per level, ": " after a key,
// "{}" and "[]" for empty containers, no final line break), strings escaping only the quote, the
// backslash and the control characters, and numbers in the shortest form that reads back.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_string.hpp"
#include "core/processors.hpp"

namespace quorvel::model {

// The shortest text that reads back to the same double: plain notation when the leading digit's power
// of ten lies in -5 ... 15 ("42.0", "0.00001", "-0.0"), else "1e+16", "1.5e-7"; "null" when the number
// is not finite.
void append_f64(std::string& out, double x);
// The same at single precision, plain for powers -6 ... 12.
void append_f32(std::string& out, float x);
std::string f64_text(double x);
using core::append_json_string;
using core::utf8_sequence_length;

// Asks for a large buffer (4 huge pages or more) to be backed by huge pages where the system offers
// them, before it is first written: filling it then takes far fewer fresh pages.
using core::advise_huge_pages;

class JsonWriter {
 public:
  JsonWriter() = default;

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the open object.
  void key(std::string_view name);

  // A byte sequence that is not UTF-8 is written as U+FFFD, so the text always reads back.
  void string(std::string_view text);
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void f64(double x);
  void f32(float x);
  void boolean(bool b);
  void null();
  // A value whose JSON text is already made (a scalar; written as it stands).
  void raw(std::string_view json);
  // Room for a scalar of exactly `n` bytes that the caller fills at once at the returned place (a
  // large value made in the buffer itself).
  char* raw_space(std::size_t n);

  std::string_view buffer() const { return std::string_view(out_.data(), len_); }
  std::string take() {
    out_.resize(len_);
    len_ = 0;
    return std::move(out_);
  }
  std::size_t size() const { return len_; }
  // Room for this many bytes before the buffer next grows.
  void reserve(std::size_t bytes);
  // The deepest nesting of containers written so far (the outermost counts as 1), and the open ones.
  std::size_t max_depth() const { return max_depth_; }
  std::size_t depth() const { return first_.size(); }

 private:
  void before_value();
  void newline_indent();
  void grow(std::size_t more);
  void put(char c) {
    if (len_ == out_.size()) grow(1);
    out_[len_++] = c;
  }
  void put(const char* p, std::size_t n) {
    if (out_.size() - len_ < n) grow(n);
    std::memcpy(out_.data() + len_, p, n);
    len_ += n;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void put_string(std::string_view text);

  std::string out_;     // the text is its first len_ bytes; its size is the room made so far (its capacity
                        // the room reserved)
  std::size_t len_ = 0;
  std::vector<char> first_;  // per open container: no member written yet
  bool after_key_ = false;
  std::size_t max_depth_ = 0;
};

}  // namespace quorvel::model
