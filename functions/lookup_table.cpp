// The lookup and reference function table, in its fixed order.

#include "functions/lookup.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

namespace {

using enum ArgKind;

// Builds the registration records for the six lookup functions, each tying a name to its argument
// kinds, signature, description, argument limits and implementation. The kinds arrays are indexed
// by argument position and hold as many entries as the largest argument count of the functions
// that use them: VLOOKUP and HLOOKUP share one of four entries. They stand at namespace scope so
// that they outlive the vector that refers to them.
constexpr ArgKind KINDS_TABLE_LOOKUP[] = {Lifted, AsIs, Lifted, Lifted};
constexpr ArgKind KINDS_LOOKUP[] = {Lifted, AsIs, AsIs};
constexpr ArgKind KINDS_MATCH[] = {Lifted, AsIs, Lifted};
// Only the key is Lifted. The fourth argument stays AsIs, and xlookup_result hands it back whole
// when nothing matches.
constexpr ArgKind KINDS_XLOOKUP[] = {Lifted, AsIs, AsIs, AsIs, AsIs, AsIs};
constexpr ArgKind KINDS_XMATCH[] = {Lifted, AsIs, Lifted, Lifted};

}  // namespace

// Builds a new vector on each call. The two numbers after each description are the least and
// greatest argument counts, so an added optional argument means changing the greatest count, the
// signature text and the kinds array together.
std::vector<FunctionSpec> lookup_functions() {
  return {
      {"VLOOKUP", KINDS_TABLE_LOOKUP, "VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])",
       "Finds a value in the first column of a table and returns the value in the same row of another column.", 3, 4,
       &lookup::fn_vlookup, FunctionCategory::Lookup, 0},
      {"HLOOKUP", KINDS_TABLE_LOOKUP, "HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])",
       "Finds a value in the first row of a table and returns the value in the same column of another row.", 3, 4,
       &lookup::fn_hlookup, FunctionCategory::Lookup, 0},
      {"LOOKUP", KINDS_LOOKUP, "LOOKUP(lookup_value, lookup_vector, [result_vector])",
       "Approximate lookup in a sorted vector or the first row/column of an array.", 2, 3, &lookup::fn_lookup,
       FunctionCategory::Lookup, 0},
      {"MATCH", KINDS_MATCH, "MATCH(lookup_value, lookup_array, [match_type])",
       "Returns the 1-based position of a value in a row or column.", 2, 3, &lookup::fn_match,
       FunctionCategory::Lookup, 0},
      {"XLOOKUP", KINDS_XLOOKUP,
       "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])",
       "Searches a row or column and returns the matching item, row or column from another array.", 3, 6,
       &lookup::fn_xlookup, FunctionCategory::Lookup, 0},
      {"XMATCH", KINDS_XMATCH, "XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])",
       "Returns the position of a value in a row or column with flexible match and search modes.", 2, 4,
       &lookup::fn_xmatch, FunctionCategory::Lookup, 0},
  };
}

}  // namespace quorvel::functions
