// XMATCH and XLOOKUP, and the search engine they share: linear scans in either direction with an
// exact pass and a next-smaller or next-larger pass, and binary searches over sorted data.

#include <compare>

#include "functions/criteria.hpp"
#include "functions/lookup.hpp"

namespace quorvel::functions::lookup {

using core::Err;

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

// The cells of a lookup or return argument; an error value is the function's result.
ArgResult<core::SharedArray> array_of(const Value& v) {
  if (v.is_error()) return Err{v.as_error()};
  return value_as_array(v);
}

struct Modes {
  std::int64_t match_mode = 0;
  std::int64_t search_mode = 1;
};

// match_mode and search_mode at positions `match_at` and match_at + 1, each taking its default when
// it is not given.
ArgResult<Modes> read_modes(std::span<const EvalArg> args, std::size_t match_at) {
  Modes modes;
  if (arg_given(args, match_at)) {
    auto m = integer_arg(args, match_at);
    if (!m) return Err{m.error()};
    modes.match_mode = *m;
  }
  if (arg_given(args, match_at + 1)) {
    auto s = integer_arg(args, match_at + 1);
    if (!s) return Err{s.error()};
    modes.search_mode = *s;
  }
  return modes;
}

FnResult xmatch_result(std::span<const EvalArg> args) {
  if (args.empty()) return Err{ErrorKind::Value};
  auto key = lookup_key(args[0].value);
  if (!key) return Err{key.error()};
  if (args.size() < 2) return Err{ErrorKind::Value};
  auto lookup = array_of(args[1].value);
  if (!lookup) return Err{lookup.error()};
  const core::Array& l = **lookup;
  if (l.rows > 1 && l.cols > 1) return Err{ErrorKind::Value};
  auto modes = read_modes(args, 2);
  if (!modes) return Err{modes.error()};
  const CandidateList candidates = CandidateList::cells_of(*lookup);
  auto found = xmatch_search(*key, candidates.values(), modes->match_mode, modes->search_mode);
  if (!found) return Err{found.error()};
  if (!found->has_value()) return Err{ErrorKind::NA};
  return Value::number(static_cast<double>(**found + 1));
}

FnResult xlookup_result(std::span<const EvalArg> args) {
  const std::size_t n = args.size();
  if (n == 0) return Err{ErrorKind::Value};
  auto key = lookup_key(args[0].value);
  if (!key) return Err{key.error()};
  if (n < 2) return Err{ErrorKind::Value};
  auto lookup = array_of(args[1].value);
  if (!lookup) return Err{lookup.error()};
  if (n < 3) return Err{ErrorKind::Value};
  auto returned = array_of(args[2].value);
  if (!returned) return Err{returned.error()};
  const core::Array& l = **lookup;
  const core::Array& r = **returned;
  if (l.rows > 1 && l.cols > 1) return Err{ErrorKind::Value};

  // Whether the match picks a row of the return array (else a column).
  bool picks_row = true;
  if (l.rows > 1) {
    picks_row = true;
  } else if (l.cols > 1) {
    picks_row = false;
  } else {
    picks_row = r.rows == 1 || r.cols != 1;
  }
  if (picks_row ? r.rows != l.rows : r.cols != l.cols) return Err{ErrorKind::Value};

  auto modes = n > 4 ? read_modes(args, 4) : ArgResult<Modes>(Modes{});
  if (!modes) return Err{modes.error()};
  const CandidateList candidates = CandidateList::cells_of(*lookup);
  auto found = xmatch_search(*key, candidates.values(), modes->match_mode, modes->search_mode);
  if (!found) return Err{found.error()};
  if (!found->has_value()) {
    if (arg_given(args, 3)) return args[3].value;
    return Err{ErrorKind::NA};
  }

  const std::uint64_t at = **found;
  const std::uint64_t count = picks_row ? r.cols : r.rows;
  if (count == 1) {
    const Value& only = picks_row ? r.at(at, 0) : r.at(0, at);
    return only.is_empty() ? Value::number(0) : only;
  }
  std::vector<Value> cells;
  cells.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) cells.push_back(picks_row ? r.at(at, k) : r.at(k, at));
  return picks_row ? array_result(1, count, std::move(cells)) : array_result(count, 1, std::move(cells));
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

Value fn_xmatch(std::span<const EvalArg> args, CallContext&) { return result_to_value(xmatch_result(args)); }

Value fn_xlookup(std::span<const EvalArg> args, CallContext&) { return result_to_value(xlookup_result(args)); }

}  // namespace quorvel::functions::lookup
