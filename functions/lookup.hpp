#pragma once
// The searches of the lookup functions: the lookup key, candidate lists, the exact and sorted
// searches of the classic lookups and the search engine of XMATCH and XLOOKUP.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "functions/args.hpp"
#include "functions/function_entry.hpp"

namespace quorvel::functions::lookup {

// The value searched for: Empty is the number 0, an array stands for its first cell (an array
// without cells for 0), an error ends the function with that error.
ArgResult<Value> lookup_key(const Value& argument);

// A read-only list of values to search: `size` values `stride` apart, so that a column of a
// row-major array is viewed without copying it.
class ValueList {
 public:
  ValueList() = default;
  ValueList(const Value* first, std::size_t size, std::size_t stride) : first_(first), size_(size), stride_(stride) {}
  ValueList(std::span<const Value> values) : first_(values.data()), size_(values.size()) {}  // NOLINT
  ValueList(const std::vector<Value>& values) : ValueList(std::span<const Value>(values)) {}  // NOLINT

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Value& operator[](std::size_t i) const { return first_[i * stride_]; }
  const Value* data() const { return first_; }
  std::size_t stride() const { return stride_; }

 private:
  const Value* first_ = nullptr;
  std::size_t size_ = 0;
  std::size_t stride_ = 1;
};

// One row or one column of an array's values, in order. Views the array's own cells when the array
// holds all of them; otherwise holds copies (values share their text and arrays, so copies are
// cheap).
class CandidateList {
 public:
  // Row `row` of the array (one value per column), or column `col` (one value per row).
  static CandidateList row_of(const core::SharedArray& array, std::uint64_t row);
  static CandidateList column_of(const core::SharedArray& array, std::uint64_t col);
  // Every cell in row-major order (for an array of one row or one column).
  static CandidateList cells_of(const core::SharedArray& array);

  // Moving keeps the view valid (a moved vector keeps its buffer); a copy would not.
  CandidateList(CandidateList&&) = default;
  CandidateList& operator=(CandidateList&&) = default;
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;

  ValueList values() const { return view_; }
  std::size_t size() const { return view_.size(); }

 private:
  CandidateList() = default;

  core::SharedArray keep_;  // keeps the viewed cells alive
  std::vector<Value> owned_;
  ValueList view_;
};

enum class SortOrder : std::uint8_t { Ascending, Descending };

// exact_search through the evaluator's shared index of the candidates (cells of `array`) when it
// keeps one for them.
std::optional<std::size_t> shared_exact_search(CallContext& ctx, const core::SharedArray& array, const Value& key,
                                               ValueList values);

// The first value that equals the key (text case-insensitively; wildcards when the key is text that
// holds *, ? or ~). Values of another type never match.
std::optional<std::size_t> exact_search(const Value& key, ValueList values);

// Binary search of data sorted in `order` that compares only values of the key's own type: the
// last of a run of values equal to the key, else the last value passed that lies below the key
// (ascending) or above it (descending). Never fails, also on unsorted data.
std::optional<std::size_t> sorted_search(const Value& key, ValueList values, SortOrder order);

// XMATCH's search: match_mode 0 exact, -1 exact or next smaller, 1 exact or next larger, 2
// wildcards; search_mode 1 first to last, -1 last to first, 2 binary ascending, -2 binary
// descending. Any other mode is #VALUE!. Success holds the 0-based position, or none.
ArgResult<std::optional<std::size_t>> xmatch_search(const Value& key, ValueList values, std::int64_t match_mode,
                                                    std::int64_t search_mode);

// xmatch_search through the evaluator's shared index, for the exact modes it serves.
ArgResult<std::optional<std::size_t>> shared_xmatch_search(CallContext& ctx, const core::SharedArray& array,
                                                           const Value& key, ValueList values,
                                                           std::int64_t match_mode, std::int64_t search_mode);

// The number of leading values that sort before the key (lower) or before or with it (upper); an
// Empty value never does. Descending reverses the comparison.
std::size_t lower_bound_index(ValueList values, const Value& key, bool descending);
std::size_t upper_bound_index(ValueList values, const Value& key, bool descending);

// The sheet text as ADDRESS writes it before the "!": left bare when it (after a [book] prefix of
// letters, digits, "." and "_") is such a name not starting with a digit, else quoted with every
// apostrophe doubled.
std::string quote_sheet_text(std::string_view text);

}  // namespace quorvel::functions::lookup
