#pragma once
// Data-validation rules of a sheet, and the comparison operators they share with conditional formats.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/enum_names.hpp"
#include "model/run_list.hpp"

namespace quorvel::model {

enum class ValidationKind : std::uint8_t { Any, Whole, Decimal, List, Date, Time, TextLength, Custom };
enum class CompareOp : std::uint8_t {
  Between, NotBetween, Equal, NotEqual, Greater, Less, GreaterOrEqual, LessOrEqual
};
enum class ErrorStyle : std::uint8_t { Stop, Warning, Information };

template <>
struct VariantNames<ValidationKind> {
  static constexpr std::array<std::string_view, 8> names{"Any",  "Whole", "Decimal",    "List",
                                                         "Date", "Time",  "TextLength", "Custom"};
};
template <>
struct VariantNames<CompareOp> {
  static constexpr std::array<std::string_view, 8> names{"Between", "NotBetween",     "Equal",      "NotEqual",
                                                         "Greater", "Less", "GreaterOrEqual", "LessOrEqual"};
};
template <>
struct VariantNames<ErrorStyle> {
  static constexpr std::array<std::string_view, 3> names{"Stop", "Warning", "Information"};
};

// Between and NotBetween compare with f1 and f2 as bounds; the others with f1 alone.
constexpr bool uses_second_operand(CompareOp op) {
  return op == CompareOp::Between || op == CompareOp::NotBetween;
}

struct Validation {
  std::vector<core::RangeRef> ranges;
  ValidationKind kind = ValidationKind::Any;
  CompareOp op = CompareOp::Between;
  std::string f1;                 // bound, compared value, list source or custom formula (text)
  std::optional<std::string> f2;  // upper bound of Between / NotBetween
  bool allow_blank = true;
  bool in_cell_dropdown = true;
  std::string input_title;
  std::string input_message;
  bool show_input = true;
  std::string error_title;
  std::string error_message;
  ErrorStyle error_style = ErrorStyle::Stop;
  bool show_error = true;  // false: every entry passes
  friend bool operator==(const Validation&, const Validation&) = default;
};

// A sheet keeps its rules in runs that undo versions share; each run knows the rectangle its rules'
// ranges cover, so finding the rules that meet a cell or an area passes the other runs by whole.
template <>
struct RunListTraits<Validation> {
  using Key = core::RangeRef;  // the rectangle covering the rule's ranges (the whole sheet when none)
  static constexpr std::size_t RUN = 16;
  static core::RangeRef key_of(const Validation& v) {
    if (v.ranges.empty()) return core::RangeRef{{0, 0}, {core::MAX_ROW, core::MAX_COL}};
    core::RangeRef bound = v.ranges.front();
    for (const core::RangeRef& r : v.ranges) {
      bound.start.row = std::min(bound.start.row, r.start.row);
      bound.start.col = std::min(bound.start.col, r.start.col);
      bound.end.row = std::max(bound.end.row, r.end.row);
      bound.end.col = std::max(bound.end.col, r.end.col);
    }
    return bound;
  }
  static core::RangeRef bound_of(const core::RangeRef& key) { return key; }
};

}  // namespace quorvel::model
