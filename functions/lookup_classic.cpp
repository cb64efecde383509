// VLOOKUP, HLOOKUP, LOOKUP and MATCH: an exact scan or a search of sorted data over the first column
// or row of a table, or over a vector.

#include "functions/lookup.hpp"

namespace quorvel::functions::lookup {

using core::Err;

namespace {

// A found cell as the classic lookups return it: an empty cell is the number 0.
Value found_cell(const Value& v) { return v.is_empty() ? Value::number(0) : v; }

// An argument that is itself an error becomes the result. Anything else goes on as an array, so
// the callers handle a single value and a range the same way.
ArgResult<core::SharedArray> table_of(const Value& v) {
  if (v.is_error()) return Err{v.as_error()};
  return value_as_array(v);
}

// With by_columns the first column is searched and the index picks a column; without it the first
// row is searched and the index picks a row. Arguments are checked left to right, so the first bad
// one decides the error.
FnResult table_lookup(std::span<const EvalArg> args, bool by_columns) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  auto key = lookup_key(args[0].value);
  if (!key) return Err{key.error()};
  auto table = table_of(args[1].value);
  if (!table) return Err{table.error()};
  auto index = number_arg(args, 2);
  if (!index) return Err{index.error()};
  // Written as a negated >= so that NaN is refused too.
  if (!(*index >= 1)) return Err{ErrorKind::Value};
  auto approximate = bool_arg_or(args, 3, true);
  if (!approximate) return Err{approximate.error()};

  const core::Array& t = **table;
  // The index is checked before the search, so a key missing from the table gives #REF! too.
  const std::uint64_t extent = by_columns ? t.cols : t.rows;
  // A fractional index is cut down: with 3 columns, 3.9 picks the third and 4 gives #REF!.
  // Comparing as doubles first keeps a huge index out of the integer cast below.
  if (*index >= static_cast<double>(extent) + 1) return Err{ErrorKind::Ref};
  const std::uint64_t pick = static_cast<std::uint64_t>(*index) - 1;

  const CandidateList candidates = by_columns ? CandidateList::column_of(*table, 0) : CandidateList::row_of(*table, 0);
  const auto found = *approximate ? sorted_search(*key, candidates.values(), SortOrder::Ascending)
                                  : exact_search(*key, candidates.values());
  if (!found) return Err{ErrorKind::NA};
  // The position found runs along the searched side, hence the swapped coordinates.
  return found_cell(by_columns ? t.at(*found, pick) : t.at(pick, *found));
}

FnResult lookup_result(std::span<const EvalArg> args) {
  const std::size_t n = args.size();
  if (n < 2) return Err{ErrorKind::Value};
  auto key = lookup_key(args[0].value);
  if (!key) return Err{key.error()};
  auto vector = table_of(args[1].value);
  if (!vector) return Err{vector.error()};
  const core::Array& v = **vector;

  if (n == 2) {
    // Array form: the longer side is searched, the result comes from the last row or column.
    const bool across = v.cols > v.rows;
    // A square table is searched down its first column.
    const CandidateList candidates = across ? CandidateList::row_of(*vector, 0) : CandidateList::column_of(*vector, 0);
    const auto found = sorted_search(*key, candidates.values(), SortOrder::Ascending);
    if (!found) return Err{ErrorKind::NA};
    // A table without cells has already ended in #N/A, so the minus 1 cannot wrap.
    return found_cell(across ? v.at(v.rows - 1, *found) : v.at(*found, v.cols - 1));
  }

  // A single row must be taken cell by cell, since column_of would see just its first value.
  const CandidateList candidates =
      v.rows == 1 || v.cols == 1 ? CandidateList::cells_of(*vector) : CandidateList::column_of(*vector, 0);
  const auto found = sorted_search(*key, candidates.values(), SortOrder::Ascending);
  if (!found) return Err{ErrorKind::NA};
  const Value& result_arg = args[2].value;
  // Looked at only after a match, so a key not found gives #N/A even when this argument is an
  // error.
  if (result_arg.is_error()) return Err{result_arg.as_error()};
  const core::SharedArray result = value_as_array(result_arg);
  const core::Array& r = *result;
  const std::uint64_t at = *found;
  // A result vector may run the other way from the searched one, and may be shorter as long as it
  // reaches the position.
  if (r.rows == 1 || r.cols == 1) {
    if (at >= r.rows * r.cols) return Err{ErrorKind::NA};
    return found_cell(r.rows == 1 ? r.at(0, at) : r.at(at, 0));
  }
  // A block must have a row for every value searched: 5 values against 4 rows give #N/A even for a
  // match at the first.
  if (r.rows >= candidates.size() && at < r.rows) return found_cell(r.at(at, 0));
  return Err{ErrorKind::NA};
}

FnResult match_result(std::span<const EvalArg> args) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  auto key = lookup_key(args[0].value);
  if (!key) return Err{key.error()};
  auto lookup = table_of(args[1].value);
  if (!lookup) return Err{lookup.error()};
  // Comes before the match type is read, so a two-dimensional range gives #N/A whatever that
  // argument holds.
  if ((*lookup)->rows > 1 && (*lookup)->cols > 1) return Err{ErrorKind::NA};
  auto match_type = number_arg_or(args, 2, 1);
  if (!match_type) return Err{match_type.error()};
  const CandidateList candidates = CandidateList::cells_of(*lookup);
  std::optional<std::size_t> found;
  // Only the sign counts: 0.5 acts as 1, and -2 as -1.
  if (*match_type == 0) {
    found = exact_search(*key, candidates.values());
  } else {
    found = sorted_search(*key, candidates.values(), *match_type > 0 ? SortOrder::Ascending : SortOrder::Descending);
  }
  if (!found) return Err{ErrorKind::NA};
  return Value::number(static_cast<double>(*found + 1));
}

}  // namespace

Value fn_vlookup(std::span<const EvalArg> args, CallContext&) { return result_to_value(table_lookup(args, true)); }

Value fn_hlookup(std::span<const EvalArg> args, CallContext&) { return result_to_value(table_lookup(args, false)); }

Value fn_lookup(std::span<const EvalArg> args, CallContext&) { return result_to_value(lookup_result(args)); }

Value fn_match(std::span<const EvalArg> args, CallContext&) { return result_to_value(match_result(args)); }

}  // namespace quorvel::functions::lookup
