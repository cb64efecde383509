// The lookup family: the table of its records in their fixed order and the implementations it
// registers. VLOOKUP, HLOOKUP, LOOKUP and MATCH scan exactly or search sorted data over the first
// column or row of a table, or over a vector; XMATCH and XLOOKUP use the search engine of
// lookup_match.cpp.

#include "functions/lookup.hpp"

#include <compare>

#include "functions/criteria.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

namespace {

using namespace lookup;

// ==== VLOOKUP, HLOOKUP, LOOKUP and MATCH ====

// A found cell as the classic lookups return it: an empty cell is the number 0.
Value found_cell(const Value& v) { return v.is_empty() ? Value::number(0) : v; }

ArgResult<core::SharedArray> table_of(const Value& v) {
  if (v.is_error()) return Err{v.as_error()};
  return value_as_array(v);
}

FnResult table_lookup(Args args, bool by_columns) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  QUORVEL_TRY(auto table, table_of(args[1].value));
  QUORVEL_TRY(auto index, number_arg(args, 2));
  if (!(index >= 1)) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto approximate, bool_arg_or(args, 3, true));

  const core::Array& t = *table;
  // The index is checked before the search, so a key missing from the table gives #REF! too.
  const std::uint64_t extent = by_columns ? t.cols : t.rows;
  if (index >= static_cast<double>(extent) + 1) return Err{ErrorKind::Ref};
  const std::uint64_t pick = static_cast<std::uint64_t>(index) - 1;

  const CandidateList candidates = by_columns ? CandidateList::column_of(table, 0) : CandidateList::row_of(table, 0);
  const auto found = approximate ? sorted_search(key, candidates.values(), SortOrder::Ascending)
                                 : exact_search(key, candidates.values());
  if (!found) return Err{ErrorKind::NA};
  return found_cell(by_columns ? t.at(*found, pick) : t.at(pick, *found));
}

FnResult lookup_result(Args args) {
  const std::size_t n = args.size();
  if (n < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  QUORVEL_TRY(auto vector, table_of(args[1].value));
  const core::Array& v = *vector;

  if (n == 2) {
    // Array form: the longer side is searched, the result comes from the last row or column.
    const bool across = v.cols > v.rows;
    const CandidateList candidates = across ? CandidateList::row_of(vector, 0) : CandidateList::column_of(vector, 0);
    const auto found = sorted_search(key, candidates.values(), SortOrder::Ascending);
    if (!found) return Err{ErrorKind::NA};
    return found_cell(across ? v.at(v.rows - 1, *found) : v.at(*found, v.cols - 1));
  }

  const CandidateList candidates =
      v.rows == 1 || v.cols == 1 ? CandidateList::cells_of(vector) : CandidateList::column_of(vector, 0);
  const auto found = sorted_search(key, candidates.values(), SortOrder::Ascending);
  if (!found) return Err{ErrorKind::NA};
  const Value& result_arg = args[2].value;
  if (result_arg.is_error()) return Err{result_arg.as_error()};
  const core::SharedArray result = value_as_array(result_arg);
  const core::Array& r = *result;
  const std::uint64_t at = *found;
  if (r.rows == 1 || r.cols == 1) {
    if (at >= r.rows * r.cols) return Err{ErrorKind::NA};
    return found_cell(r.rows == 1 ? r.at(0, at) : r.at(at, 0));
  }
  if (r.rows >= candidates.size() && at < r.rows) return found_cell(r.at(at, 0));
  return Err{ErrorKind::NA};
}

FnResult match_result(Args args) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  QUORVEL_TRY(auto lookup, table_of(args[1].value));
  if ((lookup)->rows > 1 && (lookup)->cols > 1) return Err{ErrorKind::NA};
  QUORVEL_TRY(auto match_type, number_arg_or(args, 2, 1));
  const CandidateList candidates = CandidateList::cells_of(lookup);
  std::optional<std::size_t> found;
  if (match_type == 0) {
    found = exact_search(key, candidates.values());
  } else {
    found = sorted_search(key, candidates.values(), match_type > 0 ? SortOrder::Ascending : SortOrder::Descending);
  }
  if (!found) return Err{ErrorKind::NA};
  return Value::number(static_cast<double>(*found + 1));
}

// ==== XMATCH and XLOOKUP ====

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
ArgResult<Modes> read_modes(Args args, std::size_t match_at) {
  Modes modes;
  if (arg_given(args, match_at)) {
    QUORVEL_TRY(auto m, integer_arg(args, match_at));
    modes.match_mode = m;
  }
  if (arg_given(args, match_at + 1)) {
    QUORVEL_TRY(auto s, integer_arg(args, match_at + 1));
    modes.search_mode = s;
  }
  return modes;
}

FnResult xmatch_result(Args args) {
  if (args.empty()) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto lookup, array_of(args[1].value));
  const core::Array& l = *lookup;
  if (l.rows > 1 && l.cols > 1) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto modes, read_modes(args, 2));
  const CandidateList candidates = CandidateList::cells_of(lookup);
  QUORVEL_TRY(auto found, xmatch_search(key, candidates.values(), modes.match_mode, modes.search_mode));
  if (!found.has_value()) return Err{ErrorKind::NA};
  return Value::number(static_cast<double>(*found + 1));
}

FnResult xlookup_result(Args args) {
  const std::size_t n = args.size();
  if (n == 0) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  if (n < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto lookup, array_of(args[1].value));
  if (n < 3) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto returned, array_of(args[2].value));
  const core::Array& l = *lookup;
  const core::Array& r = *returned;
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

  QUORVEL_TRY(auto modes, n > 4 ? read_modes(args, 4) : ArgResult<Modes>(Modes{}));
  const CandidateList candidates = CandidateList::cells_of(lookup);
  QUORVEL_TRY(auto found, xmatch_search(key, candidates.values(), modes.match_mode, modes.search_mode));
  if (!found.has_value()) {
    if (arg_given(args, 3)) return args[3].value;
    return Err{ErrorKind::NA};
  }

  const std::uint64_t at = *found;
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

FnResult fn_vlookup(Args args, CallContext&) { return table_lookup(args, true); }
FnResult fn_hlookup(Args args, CallContext&) { return table_lookup(args, false); }
FnResult fn_lookup(Args args, CallContext&) { return lookup_result(args); }
FnResult fn_match(Args args, CallContext&) { return match_result(args); }
FnResult fn_xmatch(Args args, CallContext&) { return xmatch_result(args); }
FnResult fn_xlookup(Args args, CallContext&) { return xlookup_result(args); }

}  // namespace

// ==== the table ====

namespace {

using enum ArgKind;

constexpr ArgKind KINDS_TABLE_LOOKUP[] = {Lifted, AsIs, Lifted, Lifted};
constexpr ArgKind KINDS_LOOKUP[] = {Lifted, AsIs, AsIs};
constexpr ArgKind KINDS_MATCH[] = {Lifted, AsIs, Lifted};
constexpr ArgKind KINDS_XLOOKUP[] = {Lifted, AsIs, AsIs, AsIs, AsIs, AsIs};
constexpr ArgKind KINDS_XMATCH[] = {Lifted, AsIs, Lifted, Lifted};

}  // namespace

std::vector<FunctionSpec> lookup_functions() {
  return {
      {"VLOOKUP", KINDS_TABLE_LOOKUP, "VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])",
       "Finds a value in the first column of a table and returns the value in the same row of another column.", 3, 4,
       finish<fn_vlookup>, FunctionCategory::Lookup, 0},
      {"HLOOKUP", KINDS_TABLE_LOOKUP, "HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])",
       "Finds a value in the first row of a table and returns the value in the same column of another row.", 3, 4,
       finish<fn_hlookup>, FunctionCategory::Lookup, 0},
      {"LOOKUP", KINDS_LOOKUP, "LOOKUP(lookup_value, lookup_vector, [result_vector])",
       "Approximate lookup in a sorted vector or the first row/column of an array.", 2, 3, finish<fn_lookup>,
       FunctionCategory::Lookup, 0},
      {"MATCH", KINDS_MATCH, "MATCH(lookup_value, lookup_array, [match_type])",
       "Returns the 1-based position of a value in a row or column.", 2, 3, finish<fn_match>, FunctionCategory::Lookup,
       0},
      {"XLOOKUP", KINDS_XLOOKUP,
       "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])",
       "Searches a row or column and returns the matching item, row or column from another array.", 3, 6,
       finish<fn_xlookup>, FunctionCategory::Lookup, 0},
      {"XMATCH", KINDS_XMATCH, "XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])",
       "Returns the position of a value in a row or column with flexible match and search modes.", 2, 4,
       finish<fn_xmatch>, FunctionCategory::Lookup, 0},
  };
}

}  // namespace quorvel::functions
