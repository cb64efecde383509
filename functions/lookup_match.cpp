// The searches of the lookup functions: the lookup key, candidate lists, the two searches of the
// classic lookups and the search engine of XMATCH and XLOOKUP.

#include <compare>

#include "functions/criteria.hpp"
#include "functions/lookup.hpp"
#include "functions/value_index.hpp"

namespace quorvel::functions::lookup {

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

std::optional<std::size_t> shared_exact_search(CallContext& ctx, const core::SharedArray& array, const Value& key,
                                               ValueList values) {
  if (const ExactIndex* index = ctx.exact_index(array, values.data(), values.size(), values.stride())) {
    const ExactIndex::Found found = index->find(key, false);
    if (found.served) return found.position;
  }
  return exact_search(key, values);
}

ArgResult<std::optional<std::size_t>> shared_xmatch_search(CallContext& ctx, const core::SharedArray& array,
                                                           const Value& key, ValueList values,
                                                           std::int64_t match_mode, std::int64_t search_mode) {
  // Exact matching first to last or last to first; wildcard matching when the key holds none.
  const bool exact = match_mode == 0 || (match_mode == 2 && !(key.is_text() && has_wildcards(key.as_text())));
  if (exact && (search_mode == 1 || search_mode == -1)) {
    if (const ExactIndex* index = ctx.exact_index(array, values.data(), values.size(), values.stride())) {
      const ExactIndex::Found found = index->find(key, search_mode == -1);
      if (found.served) return found.position;
    }
  }
  return xmatch_search(key, values, match_mode, search_mode);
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

// ---- the search engine of XMATCH and XLOOKUP: linear scans in either direction with an exact pass
// and a next-smaller or next-larger pass, and binary searches over sorted data ----

namespace {

bool is_ordered_type(const Value& v) { return v.is_number() || v.is_text() || v.is_bool(); }

// The halving that both bound counts use; `test` holds for the values that count.
template <class Test>
std::size_t leading_count(ValueList values, Test test) {
  if (values.empty()) return 0;
  std::size_t base = 0;
  std::size_t size = values.size();
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (test(values[mid])) base = mid;
    size -= half;
  }
  return base + (test(values[base]) ? 1 : 0);
}

// Walks positions first to last (forward) or last to first, calling visit(i) until it returns true.
template <class Visit>
void walk(std::size_t n, bool forward, Visit visit) {
  if (forward) {
    for (std::size_t i = 0; i < n; ++i) {
      if (visit(i)) return;
    }
  } else {
    for (std::size_t i = n; i-- > 0;) {
      if (visit(i)) return;
    }
  }
}

std::optional<std::size_t> linear_search(const Value& key, ValueList values, std::int64_t match_mode,
                                         bool forward) {
  const std::size_t n = values.size();
  std::optional<std::size_t> found;
  if (match_mode == 2 && key.is_text() && has_wildcards(key.as_text())) {
    const WildcardPattern pattern = compile_wildcard_pattern(key.as_text());
    walk(n, forward, [&](std::size_t i) {
      if (values[i].is_text() && wildcard_match(pattern, values[i].as_text())) found = i;
      return found.has_value();
    });
  } else {
    walk(n, forward, [&](std::size_t i) {
      if (values_match(key, values[i], false)) found = i;
      return found.has_value();
    });
  }
  if (found || match_mode == 0 || match_mode == 2) return found;

  // Next smaller (-1) or next larger (1) among values of the key's own type; of equal best values
  // the first met in the walk stays.
  if (!is_ordered_type(key)) return std::nullopt;
  const core::ValueType type = key.type();
  const bool smaller = match_mode == -1;
  walk(n, forward, [&](std::size_t i) {
    const Value& v = values[i];
    if (v.type() != type) return false;
    const std::weak_ordering to_key = core::compare_values(v, key);
    if (smaller ? !(to_key < 0) : !(to_key > 0)) return false;
    if (!found) {
      found = i;
    } else {
      const std::weak_ordering to_best = core::compare_values(v, values[*found]);
      if (smaller ? to_best > 0 : to_best < 0) found = i;
    }
    return false;
  });
  return found;
}

std::optional<std::size_t> binary_search(const Value& key, ValueList values, std::int64_t match_mode,
                                         bool descending) {
  const std::size_t n = values.size();
  if (match_mode == 0 || match_mode == 2) {
    const std::size_t i = lower_bound_index(values, key, descending);
    if (i < n && !values[i].is_empty() && core::compare_values(values[i], key) == 0) return i;
    return std::nullopt;
  }
  // Next smaller over ascending data is the last value not above the key; over descending data the
  // first value below it. Next larger mirrors both.
  const bool upper_then_step_back = (match_mode == -1) != descending;
  if (upper_then_step_back) {
    const std::size_t u = upper_bound_index(values, key, descending);
    if (u > 0) return u - 1;
    return std::nullopt;
  }
  const std::size_t i = lower_bound_index(values, key, descending);
  if (i < n) return i;
  return std::nullopt;
}

}  // namespace

std::size_t lower_bound_index(ValueList values, const Value& key, bool descending) {
  return leading_count(values, [&](const Value& v) {
    if (v.is_empty()) return false;
    const std::weak_ordering c = core::compare_values(v, key);
    return descending ? c > 0 : c < 0;
  });
}

std::size_t upper_bound_index(ValueList values, const Value& key, bool descending) {
  return leading_count(values, [&](const Value& v) {
    if (v.is_empty()) return false;
    const std::weak_ordering c = core::compare_values(v, key);
    return descending ? !(c < 0) : !(c > 0);
  });
}

ArgResult<std::optional<std::size_t>> xmatch_search(const Value& key, ValueList values,
                                                    std::int64_t match_mode, std::int64_t search_mode) {
  if (match_mode < -1 || match_mode > 2) return Err{ErrorKind::Value};
  if (search_mode != 1 && search_mode != -1 && search_mode != 2 && search_mode != -2) return Err{ErrorKind::Value};
  if (key.is_array()) return std::optional<std::size_t>();  // an array key matches nothing
  switch (search_mode) {
    case 1: return linear_search(key, values, match_mode, true);
    case -1: return linear_search(key, values, match_mode, false);
    case 2: return binary_search(key, values, match_mode, false);
    case -2: return binary_search(key, values, match_mode, true);
    default: return Err{ErrorKind::Value};
  }
}

}  // namespace quorvel::functions::lookup
