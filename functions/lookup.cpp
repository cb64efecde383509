// The lookup family: the table of its records in their fixed order and the implementations it
// registers. VLOOKUP, HLOOKUP, LOOKUP and MATCH scan exactly or search sorted data over the first
// column or row of a table, or over a vector; XMATCH and XLOOKUP use the search engine of
// lookup_match.cpp.

#include "functions/lookup.hpp"

#include <unicode/uchar.h>

#include <cmath>
#include <compare>
#include <string>

#include "core/cell_ref.hpp"
#include "core/text.hpp"

#include "functions/criteria.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

namespace {

using namespace lookup;

// ==== VLOOKUP, HLOOKUP, LOOKUP and MATCH ====

// A found cell as the classic lookups return it: an empty cell is the number 0.
Value found_cell(const Value& v) { return v.is_empty() ? Value::number(0) : v; }

// An error passed as the table becomes the result of the lookup instead of being searched as a
// cell.
ArgResult<core::SharedArray> table_of(const Value& v) {
  if (v.is_error()) return Err{v.as_error()};
  return value_as_array(v);
}

// Serves VLOOKUP (by_columns) and HLOOKUP with one flow: search the first column or row, then step
// across to the requested one. The arguments are read in order, so the first bad one decides the
// error.
FnResult table_lookup(Args args, bool by_columns, CallContext& ctx) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  QUORVEL_TRY(auto table, table_of(args[1].value));
  QUORVEL_TRY(auto index, number_arg(args, 2));
  // Below 1, or NaN, is #VALUE!, while past the table's edge is #REF! further down.
  if (!(index >= 1)) return Err{ErrorKind::Value};
  // Leaving the fourth argument out selects the approximate search, which expects the first column
  // or row in ascending order.
  QUORVEL_TRY(auto approximate, bool_arg_or(args, 3, true));

  const core::Array& t = *table;
  // The index is checked before the search, so a key missing from the table gives #REF! too.
  const std::uint64_t extent = by_columns ? t.cols : t.rows;
  // Comparing with extent + 1 lets fractions through to be cut off: in three columns 3.9 passes
  // and picks the third (pick is 2), while 4 gives #REF!. The test is made on doubles, before the
  // cast, so a huge index can't overflow.
  if (index >= static_cast<double>(extent) + 1) return Err{ErrorKind::Ref};
  const std::uint64_t pick = static_cast<std::uint64_t>(index) - 1;

  const CandidateList candidates = by_columns ? CandidateList::column_of(table, 0) : CandidateList::row_of(table, 0);
  const auto found = approximate ? sorted_search(key, candidates.values(), SortOrder::Ascending)
                                 : shared_exact_search(ctx, table, key, candidates.values());
  if (!found) return Err{ErrorKind::NA};
  // The found position runs along the searched line and pick across it, so the two swap places
  // between the directions.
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
    // Only a table wider than it is tall is searched along its first row. A square one uses the
    // first column, with the result from the last column.
    const CandidateList candidates = across ? CandidateList::row_of(vector, 0) : CandidateList::column_of(vector, 0);
    const auto found = sorted_search(key, candidates.values(), SortOrder::Ascending);
    if (!found) return Err{ErrorKind::NA};
    return found_cell(across ? v.at(v.rows - 1, *found) : v.at(*found, v.cols - 1));
  }

  // A lookup argument with several rows and columns is searched by its first column alone.
  const CandidateList candidates =
      v.rows == 1 || v.cols == 1 ? CandidateList::cells_of(vector) : CandidateList::column_of(vector, 0);
  const auto found = sorted_search(key, candidates.values(), SortOrder::Ascending);
  if (!found) return Err{ErrorKind::NA};
  const Value& result_arg = args[2].value;
  // Examined after the search, so a key that isn't found gives #N/A even when the result argument
  // is an error.
  if (result_arg.is_error()) return Err{result_arg.as_error()};
  const core::SharedArray result = value_as_array(result_arg);
  const core::Array& r = *result;
  const std::uint64_t at = *found;
  // With one side equal to 1 the product is the length. The position alone counts, so a column may
  // be searched and a row may supply the result; a result vector too short for the position gives
  // #N/A.
  if (r.rows == 1 || r.cols == 1) {
    if (at >= r.rows * r.cols) return Err{ErrorKind::NA};
    return found_cell(r.rows == 1 ? r.at(0, at) : r.at(at, 0));
  }
  // A two-dimensional result supplies its first column, provided it has at least as many rows as
  // there were candidates.
  if (r.rows >= candidates.size() && at < r.rows) return found_cell(r.at(at, 0));
  return Err{ErrorKind::NA};
}

FnResult match_result(Args args, CallContext& ctx) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  QUORVEL_TRY(auto lookup, table_of(args[1].value));
  // A position is a single number, so a block of several rows and columns can't be answered: #N/A
  // here, whereas XMATCH gives #VALUE!.
  if ((lookup)->rows > 1 && (lookup)->cols > 1) return Err{ErrorKind::NA};
  QUORVEL_TRY(auto match_type, number_arg_or(args, 2, 1));
  const CandidateList candidates = CandidateList::cells_of(lookup);
  std::optional<std::size_t> found;
  // The type is not rounded; its sign decides. Zero searches exactly, any positive value such as
  // 0.5 expects ascending data, and the rest expects descending data. An absent type counts as 1.
  if (match_type == 0) {
    found = shared_exact_search(ctx, lookup, key, candidates.values());
  } else {
    found = sorted_search(key, candidates.values(), match_type > 0 ? SortOrder::Ascending : SortOrder::Descending);
  }
  if (!found) return Err{ErrorKind::NA};
  // The search counts from 0, the worksheet from 1.
  return Value::number(static_cast<double>(*found + 1));
}

// ==== XMATCH and XLOOKUP ====

// The cells of a lookup or return argument; an error value is the function's result.
ArgResult<core::SharedArray> array_of(const Value& v) {
  if (v.is_error()) return Err{v.as_error()};
  return value_as_array(v);
}

// The initial values are the defaults that stay in force for a mode that isn't given.
struct Modes {
  std::int64_t match_mode = 0;
  std::int64_t search_mode = 1;
};

// match_mode and search_mode at positions `match_at` and match_at + 1, each taking its default when
// it is not given.
ArgResult<Modes> read_modes(Args args, std::size_t match_at) {
  Modes modes;
  // Each mode is tested on its own, so the first can be skipped while the second is set.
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

FnResult xmatch_result(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  // The key is read before the next count check, so an error in it takes precedence.
  QUORVEL_TRY(auto key, lookup_key(args[0].value));
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto lookup, array_of(args[1].value));
  const core::Array& l = *lookup;
  if (l.rows > 1 && l.cols > 1) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto modes, read_modes(args, 2));
  const CandidateList candidates = CandidateList::cells_of(lookup);
  // There are two layers of outcome: QUORVEL_TRY passes on a failed search, while a search that
  // ran without a match leaves found empty and gives #N/A.
  QUORVEL_TRY(auto found,
              shared_xmatch_search(ctx, lookup, key, candidates.values(), modes.match_mode, modes.search_mode));
  if (!found.has_value()) return Err{ErrorKind::NA};
  return Value::number(static_cast<double>(*found + 1));
}

// Finds a position in a one-dimensional lookup array and returns the matching row or column of the
// return array. With a 3 by 1 lookup array, a 3 by 2 return array and a match at position 1, the
// result is the second row, a 1 by 2 array.
FnResult xlookup_result(Args args, CallContext& ctx) {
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
    // A one-cell lookup array has no direction, so the return array supplies it: a single row
    // comes back as a whole row and a single column as a whole column. A larger block picks by row
    // and then fails the length check.
    picks_row = r.rows == 1 || r.cols != 1;
  }
  // Both arrays must agree along the searched direction. This also guarantees that the found
  // position is inside the return array.
  if (picks_row ? r.rows != l.rows : r.cols != l.cols) return Err{ErrorKind::Value};

  QUORVEL_TRY(auto modes, n > 4 ? read_modes(args, 4) : ArgResult<Modes>(Modes{}));
  const CandidateList candidates = CandidateList::cells_of(lookup);
  QUORVEL_TRY(auto found,
              shared_xmatch_search(ctx, lookup, key, candidates.values(), modes.match_mode, modes.search_mode));
  if (!found.has_value()) {
    // The fallback is returned as given, be it an array or an error, and is consulted only when
    // nothing matched.
    if (arg_given(args, 3)) return args[3].value;
    return Err{ErrorKind::NA};
  }

  const std::uint64_t at = *found;
  const std::uint64_t count = picks_row ? r.cols : r.rows;
  // One cell comes back as a plain value with Empty shown as 0. The array path below copies empty
  // cells unchanged.
  if (count == 1) {
    const Value& only = picks_row ? r.at(at, 0) : r.at(0, at);
    return only.is_empty() ? Value::number(0) : only;
  }
  std::vector<Value> cells;
  cells.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) cells.push_back(picks_row ? r.at(at, k) : r.at(k, at));
  return picks_row ? array_result(1, count, std::move(cells)) : array_result(count, 1, std::move(cells));
}

// ==== INDEX, ROWS, COLUMNS, TRANSPOSE and ADDRESS ====

FnResult index_result(Args args) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value& array_arg = args[0].value;
  if (array_arg.is_error()) return Err{array_arg.as_error()};
  // Zero, also the value for an argument that isn't given, means the whole extent in that
  // direction.
  double row = 0;
  double col = 0;
  if (arg_given(args, 1)) {
    QUORVEL_TRY(double r, number_arg(args, 1));
    row = r;
  }
  if (args.size() >= 3 && arg_given(args, 2)) {
    QUORVEL_TRY(double c, number_arg(args, 2));
    col = c;
  }
  if (args.size() >= 4 && arg_given(args, 3)) {
    QUORVEL_TRY(double area, number_arg(args, 3));
    // An array has a single area here, so any number other than 1 is #REF!.
    if (std::trunc(area) != 1) return Err{ErrorKind::Ref};
  }
  // Tested before truncation, so -0.5 is #VALUE! instead of turning into 0 and selecting
  // everything.
  if (row < 0 || col < 0) return Err{ErrorKind::Value};
  row = std::trunc(row);
  col = std::trunc(col);
  const core::SharedArray shared = value_as_array(array_arg);
  const core::Array& a = *shared;
  // With one index, a single row is counted along its columns: INDEX({5,6,7},2) becomes row 1,
  // column 2 and gives 6. The test is on the number of arguments, so a written but empty third one
  // turns this off and row 2 is then #REF!.
  if (args.size() == 2 && a.rows == 1 && a.cols >= 2) {
    col = row;
    row = 1;
  }
  // Compared as doubles before the casts, so an index too large for the integer type is caught
  // here.
  if (row > static_cast<double>(a.rows) || col > static_cast<double>(a.cols)) return Err{ErrorKind::Ref};
  const auto r = static_cast<std::uint64_t>(row);
  const auto c = static_cast<std::uint64_t>(col);
  // Beyond this point at least one index is 0, so a whole row, a whole column or everything is
  // wanted. Empty cells are returned as Empty, unlike in the lookups above.
  if (r >= 1 && c >= 1) return a.at(r - 1, c - 1);
  if (r >= 1) {
    if (a.cols == 1) return a.at(r - 1, 0);
    std::vector<Value> cells;
    for (std::uint64_t k = 0; k < a.cols; ++k) cells.push_back(a.at(r - 1, k));
    return array_result(1, a.cols, std::move(cells));
  }
  if (c >= 1) {
    if (a.rows == 1) return a.at(0, c - 1);
    std::vector<Value> cells;
    for (std::uint64_t k = 0; k < a.rows; ++k) cells.push_back(a.at(k, c - 1));
    return array_result(a.rows, 1, std::move(cells));
  }
  // Both indexes are 0: the result is a new array holding a copy of all cells.
  return Value::array(std::make_shared<const core::Array>(a));
}

// A value that isn't an array counts as one row and one column.
FnResult extent_of(Args args, bool rows) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value& v = args[0].value;
  if (v.is_error()) return Err{v.as_error()};
  if (!v.is_array()) return Value::number(1);
  return Value::number(static_cast<double>(rows ? v.as_array().rows : v.as_array().cols));
}

FnResult transpose_result(Args args) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value& v = args[0].value;
  // A single value is its own transpose; an error leaves by this path too.
  if (!v.is_array()) return v;
  return core::array_value(core::transpose_array(v.as_array()));
}

// The ICU test accepts letters and digits of any script, so such sheet names need no quotes for
// that reason.
bool is_plain_sheet_char(char32_t c) {
  return c == '.' || c == '_' || u_isalnum(static_cast<UChar32>(c));
}

// Tells whether a name can stand unquoted. An empty name can't, nor can one that starts with an
// ASCII digit. decode_utf8 moves pos forward, which is what ends the loop.
bool is_plain_part(std::string_view part) {
  if (part.empty()) return false;
  std::size_t pos = 0;
  bool first = true;
  while (pos < part.size()) {
    const char32_t c = core::decode_utf8(part, pos);
    if (!is_plain_sheet_char(c)) return false;
    if (first && c >= '0' && c <= '9') return false;
    first = false;
  }
  return true;
}

}  // namespace

// Returns the text as it is or in apostrophes. A leading [book] part is judged apart from the
// sheet name, as its brackets would fail the plain test: "[Book1]Data" stays unquoted, while "[My
// Book]Data" is quoted as a whole, brackets included.
std::string lookup::quote_sheet_text(std::string_view text) {
  std::string_view tested = text;
  bool quote_now = false;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos) {
      const std::string_view book = text.substr(1, close - 1);
      std::size_t pos = 0;
      bool plain = !book.empty();
      while (plain && pos < book.size()) plain = is_plain_sheet_char(core::decode_utf8(book, pos));
      if (plain) {
        // Leaves just the sheet name for the test below. If nothing follows the bracket, the empty
        // rest leads to quoting.
        tested = text.substr(close + 1);
      } else {
        quote_now = true;
      }
    }
  }
  if (!quote_now && is_plain_part(tested)) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    out += c;
    // An apostrophe inside the quotes is doubled so that it doesn't end the name: it's becomes
    // 'it''s'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

namespace {

// Builds the text from the numbers alone and reads no cell. ADDRESS(2,3,2) gives C$2, and the same
// with a1 set to FALSE gives R2C[3].
FnResult address_result(Args args) {
  QUORVEL_TRY(double row_number, number_arg(args, 0));
  QUORVEL_TRY(double col_number, number_arg(args, 1));
  const double row = std::trunc(row_number);
  const double col = std::trunc(col_number);
  std::int64_t abs_num = 1;
  if (args.size() >= 3 && arg_given(args, 2)) {
    QUORVEL_TRY(std::int64_t a, integer_arg(args, 2));
    abs_num = a;
  }
  bool a1 = true;
  if (args.size() >= 4 && arg_given(args, 3)) {
    QUORVEL_TRY(bool b, bool_arg(args, 3));
    a1 = b;
  }
  // The limits are the sheet's 1,048,576 rows and 16,384 columns. Written as a negation so NaN
  // fails too, and placed before the casts, which need values in range.
  if (!(row >= 1 && row <= 1'048'576 && col >= 1 && col <= 16'384 && abs_num >= 1 && abs_num <= 4))
    return Err{ErrorKind::Value};
  const auto r = static_cast<std::uint32_t>(row);
  const auto c = static_cast<std::uint32_t>(col);
  // 1 fixes both parts, 2 the row, 3 the column and 4 neither.
  const bool abs_row = abs_num == 1 || abs_num == 2;
  const bool abs_col = abs_num == 1 || abs_num == 3;
  std::string address;
  if (a1) {
    if (abs_col) address += '$';
    // column_letters counts from 0, hence the minus one.
    address += core::column_letters(c - 1);
    if (abs_row) address += '$';
    address += std::to_string(r);
  } else {
    address += abs_row ? "R" + std::to_string(r) : "R[" + std::to_string(r) + "]";
    address += abs_col ? "C" + std::to_string(c) : "C[" + std::to_string(c) + "]";
  }
  if (args.size() >= 5 && arg_given(args, 4)) {
    QUORVEL_TRY(std::string sheet, text_arg(args, 4));
    // A sheet text that is given but empty still puts the mark in front, as in !$C$2; leaving the
    // argument out gives no mark.
    address = (sheet.empty() ? std::string() : quote_sheet_text(sheet)) + "!" + address;
  }
  return core::text_value_owned(std::move(address));
}

FnResult fn_index(Args args, CallContext&) { return index_result(args); }
FnResult fn_rows(Args args, CallContext&) { return extent_of(args, true); }
FnResult fn_columns(Args args, CallContext&) { return extent_of(args, false); }
FnResult fn_transpose(Args args, CallContext&) { return transpose_result(args); }
FnResult fn_address(Args args, CallContext&) { return address_result(args); }

FnResult fn_vlookup(Args args, CallContext& ctx) { return table_lookup(args, true, ctx); }
FnResult fn_hlookup(Args args, CallContext& ctx) { return table_lookup(args, false, ctx); }
FnResult fn_lookup(Args args, CallContext&) { return lookup_result(args); }
FnResult fn_match(Args args, CallContext& ctx) { return match_result(args, ctx); }
FnResult fn_xmatch(Args args, CallContext& ctx) { return xmatch_result(args, ctx); }
FnResult fn_xlookup(Args args, CallContext& ctx) { return xlookup_result(args, ctx); }

}  // namespace

// ==== the table ====

namespace {

using enum ArgKind;

// One kind for each argument position. The table has to arrive whole for the search, so it is
// AsIs, while the key, index and flag are single values and are Lifted.
constexpr ArgKind KINDS_TABLE_LOOKUP[] = {Lifted, AsIs, Lifted, Lifted};
constexpr ArgKind KINDS_LOOKUP[] = {Lifted, AsIs, AsIs};
constexpr ArgKind KINDS_MATCH[] = {Lifted, AsIs, Lifted};
// The lookup array, return array and fallback may be arrays in their own right, so they must not
// be split into cells.
constexpr ArgKind KINDS_XLOOKUP[] = {Lifted, AsIs, AsIs, AsIs, AsIs, AsIs};
constexpr ArgKind KINDS_XMATCH[] = {Lifted, AsIs, Lifted, Lifted};
// The array stays whole and the three numbers are Lifted, the reverse of the lookups' first two
// positions.
constexpr ArgKind KINDS_INDEX[] = {AsIs, Lifted, Lifted, Lifted};

}  // namespace

// The argument kinds in a record must line up with the positions its implementation reads, and the
// two numbers after the help text are the least and greatest argument count. VLOOKUP and HLOOKUP
// share one kinds list because they differ only in direction.
std::vector<FunctionEntry> lookup_functions() {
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
      {"INDEX", KINDS_INDEX, "INDEX(array, row_num, [column_num], [area_num])",
       "Returns the element, row or column of an array at the given position.", 2, 4, finish<fn_index>,
       FunctionCategory::Lookup, 0},
      {"ROWS", KINDS_AS_IS, "ROWS(array)", "Counts the rows in an array or range.", 1, 1, finish<fn_rows>,
       FunctionCategory::Lookup, 0},
      {"COLUMNS", KINDS_AS_IS, "COLUMNS(array)", "Counts the columns in an array or range.", 1, 1, finish<fn_columns>,
       FunctionCategory::Lookup, 0},
      {"TRANSPOSE", KINDS_AS_IS, "TRANSPOSE(array)", "Swaps the rows and columns of an array.", 1, 1,
       finish<fn_transpose>, FunctionCategory::Lookup, 0},
      {"ADDRESS", KINDS_LIFTED, "ADDRESS(row_num, column_num, [abs_num], [a1], [sheet_text])",
       "Builds a cell address as text from row and column numbers.", 2, 5, finish<fn_address>,
       FunctionCategory::Lookup, 0},
  };
}

}  // namespace quorvel::functions
