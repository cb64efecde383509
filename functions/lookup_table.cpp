// The lookup and reference function table, in its fixed order.

#include "functions/lookup.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

namespace {

using enum ArgKind;

constexpr ArgKind KINDS_XLOOKUP[] = {Lifted, AsIs, AsIs, AsIs, AsIs, AsIs};
constexpr ArgKind KINDS_XMATCH[] = {Lifted, AsIs, Lifted, Lifted};

}  // namespace

std::vector<FunctionSpec> lookup_functions() {
  return {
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
