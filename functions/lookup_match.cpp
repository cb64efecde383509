// The argument rules the lookup functions share and the two searches of the classic lookups.

#include <compare>

#include "functions/criteria.hpp"
#include "functions/lookup.hpp"

namespace quorvel::functions::lookup {

using core::Err;

ArgResult<Value> lookup_key(const Value& argument) {
  const Value* v = &argument;
  if (v->is_array()) {
    const core::Array& a = v->as_array();
    if (a.data.empty()) return Value::number(0);
    v = &a.data.front();  // a first cell that is itself an array stays one and matches nothing
  }
  if (v->is_empty()) return Value::number(0);
  if (v->is_error()) return Err{v->as_error()};
  return *v;
}

namespace {

bool cells_lie_together(const core::Array& a) { return a.data.size() >= a.rows * a.cols; }

}  // namespace

CandidateList CandidateList::row_of(const core::SharedArray& array, std::uint64_t row) {
  CandidateList list;
  const core::Array& a = *array;
  if (row >= a.rows) return list;
  if (cells_lie_together(a)) {
    list.keep_ = array;
    list.view_ = std::span<const Value>(a.data).subspan(static_cast<std::size_t>(row * a.cols),
                                                        static_cast<std::size_t>(a.cols));
    return list;
  }
  list.owned_.reserve(static_cast<std::size_t>(a.cols));
  for (std::uint64_t c = 0; c < a.cols; ++c) list.owned_.push_back(a.at(row, c));
  list.view_ = list.owned_;
  return list;
}

CandidateList CandidateList::column_of(const core::SharedArray& array, std::uint64_t col) {
  const core::Array& a = *array;
  if (a.cols == 1) return cells_of(array);
  CandidateList list;
  if (col >= a.cols) return list;
  if (cells_lie_together(a)) {
    list.keep_ = array;
    list.view_ = ValueList(a.data.data() + col, static_cast<std::size_t>(a.rows), static_cast<std::size_t>(a.cols));
    return list;
  }
  list.owned_.reserve(static_cast<std::size_t>(a.rows));
  for (std::uint64_t r = 0; r < a.rows; ++r) list.owned_.push_back(a.at(r, col));
  list.view_ = list.owned_;
  return list;
}

CandidateList CandidateList::cells_of(const core::SharedArray& array) {
  CandidateList list;
  const core::Array& a = *array;
  const std::uint64_t cells = a.rows * a.cols;
  if (cells_lie_together(a)) {
    list.keep_ = array;
    list.view_ = std::span<const Value>(a.data).first(static_cast<std::size_t>(cells));
    return list;
  }
  list.owned_.reserve(static_cast<std::size_t>(cells));
  for (std::uint64_t r = 0; r < a.rows; ++r) {
    for (std::uint64_t c = 0; c < a.cols; ++c) list.owned_.push_back(a.at(r, c));
  }
  list.view_ = list.owned_;
  return list;
}

std::optional<std::size_t> exact_search(const Value& key, ValueList values) {
  if (key.is_text() && has_wildcards(key.as_text())) {
    // The pattern is compiled once for the whole scan.
    const WildcardPattern pattern = compile_wildcard_pattern(key.as_text());
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].is_text() && wildcard_match(pattern, values[i].as_text())) return i;
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values_match(key, values[i], false)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> sorted_search(const Value& key, ValueList values, SortOrder order) {
  const std::size_t n = values.size();
  if (n == 0 || !(key.is_number() || key.is_text() || key.is_bool())) return std::nullopt;
  const core::ValueType type = key.type();
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  std::optional<std::size_t> candidate;
  for (;;) {
    const std::size_t mid = lo + (hi - lo) / 2;
    // The probe: the highest position in lo..mid holding a value of the key's type. Values of other
    // types are stepped over, never compared.
    std::optional<std::size_t> probe;
    for (std::size_t q = mid + 1; q-- > lo;) {
      if (values[q].type() == type) {
        probe = q;
        break;
      }
    }
    if (!probe) {
      lo = mid + 1;
      if (mid >= hi) break;
      continue;
    }
    const std::size_t p = *probe;
    const std::weak_ordering order_to_key = core::compare_values(values[p], key);
    if (order_to_key == 0) {
      std::size_t last = p;
      while (last + 1 < n && values[last + 1].type() == type && core::compare_values(values[last + 1], key) == 0) {
        ++last;
      }
      return last;
    }
    const bool wanted = order == SortOrder::Ascending ? order_to_key < 0 : order_to_key > 0;
    if (wanted) {
      candidate = p;
      lo = mid + 1;
      if (lo > hi) break;
      continue;
    }
    if (p == 0) break;
    hi = p - 1;
    if (lo > hi) break;
  }
  return candidate;
}

}  // namespace quorvel::functions::lookup
