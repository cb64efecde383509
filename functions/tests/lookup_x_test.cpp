// XMATCH and XLOOKUP through the dispatcher, their search engine and its bound counts, and the
// rows of the lookup table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/lookup.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions::lookup {
namespace {

using namespace testing;

// Exercises the newer lookup functions at three levels: whole calls by name through run, direct
// calls of the search and bound-count functions beneath them, and the table that registers the
// lookup functions. The direct calls isolate what a formula result would blur, such as a refused
// mode against a key that is simply absent. The closing tests cover the neighbouring functions
// that pick cells, measure or turn arrays and build address texts. No test leaves state for
// another, so their order is free.
TEST(Xmatch, MatchModes) {
  // Mode 0 wants equality, -1 falls back to the next smaller value, 1 to the next larger, and 2
  // reads wildcards, which mode 0 takes as plain characters. The default search needs no sorted
  // data: for 4 in {5,3,3,1} with -1 the best value is 3, first met at position 2. Values of
  // another type than the key are passed over.
  run("XMATCH",
      {
          {"XMATCH(3,{1,3,3,5})", {"3", "{1,3,3,5}"}, "2"},
          {"XMATCH(4,{1,3,5},-1)", {"4", "{1,3,5}", "-1"}, "2"},
          {"XMATCH(4,{1,3,5},1)", {"4", "{1,3,5}", "1"}, "3"},
          {"XMATCH(4,{1,3,5})", {"4", "{1,3,5}"}, "#N/A"},
          {"XMATCH(3,{1;3;5},-1) exact wins", {"3", "{1;3;5}", "-1"}, "2"},
          {"XMATCH(4,{5,3,3,1},-1) unsorted", {"4", "{5,3,3,1}", "-1"}, "2"},
          {"XMATCH(4,{\"a\",3,TRUE,1},-1) other types skipped", {"4", "{\"a\",3,TRUE,1}", "-1"}, "2"},
          {"XMATCH(\"b\",{\"c\",\"a\",\"bb\"},1)", {"\"b\"", "{\"c\",\"a\",\"bb\"}", "1"}, "3"},
          {"XMATCH(9,{\"z\",TRUE},-1) no value of the key's type", {"9", "{\"z\",TRUE}", "-1"}, "#N/A"},
          {"XMATCH(0,{1,2},-1)", {"0", "{1,2}", "-1"}, "#N/A"},
          {"XMATCH(\"b?\",{\"a\",\"bc\",\"bcd\"},2)", {"\"b?\"", "{\"a\",\"bc\",\"bcd\"}", "2"}, "2"},
          {"XMATCH(\"b?\",{\"a\",\"bc\",\"bcd\"},0)", {"\"b?\"", "{\"a\",\"bc\",\"bcd\"}", "0"}, "#N/A"},
          {"XMATCH(\"B*\",{\"a\",\"bcd\"},2)", {"\"B*\"", "{\"a\",\"bcd\"}", "2"}, "2"},
          {"XMATCH(\"5\",{5,\"5\"})", {"\"5\"", "{5,\"5\"}"}, "2"},
          {"XMATCH(TRUE,{1,TRUE})", {"TRUE", "{1,TRUE}"}, "2"},
          {"XMATCH(blank cell,{1,0})", {"@", "{1,0}"}, "2"},
          {"XMATCH(7,7)", {"7", "7"}, "1"},
      });
}

// Search mode 1 walks forward, -1 backward, 2 halves an ascending list and -2 a descending one.
// Direction decides between equal candidates: 4 in {5,3,3,1} with match mode -1 gives 3 when
// walked from the end, against 2 from the start.
TEST(Xmatch, SearchModes) {
  // The halving modes order values across types, so "zzz" after {1,2,3} finds position 3 with
  // match mode -1, where the walking modes would skip the numbers. Wildcards are plain text here.
  // An empty cell sorts after the key: for 3 in {1,,3} the middle cell sends the search left, away
  // from the 3, and the result is #N/A.
  run("XMATCH",
      {
          {"XMATCH(3,{1,3,3,5},0,-1)", {"3", "{1,3,3,5}", "0", "-1"}, "3"},
          {"XMATCH(4,{5,3,3,1},-1,-1) first met of equal best", {"4", "{5,3,3,1}", "-1", "-1"}, "3"},
          {"XMATCH(2,{1,2,2,2,3},0,2)", {"2", "{1,2,2,2,3}", "0", "2"}, "2"},
          {"XMATCH(2.5,{1,2,3},-1,2)", {"2.5", "{1,2,3}", "-1", "2"}, "2"},
          {"XMATCH(2.5,{1,2,3},1,2)", {"2.5", "{1,2,3}", "1", "2"}, "3"},
          {"XMATCH(0,{1,2,3},-1,2)", {"0", "{1,2,3}", "-1", "2"}, "#N/A"},
          {"XMATCH(4,{1,2,3},1,2)", {"4", "{1,2,3}", "1", "2"}, "#N/A"},
          {"XMATCH(4,{5,3,1},-1,-2)", {"4", "{5,3,1}", "-1", "-2"}, "2"},
          {"XMATCH(4,{5,3,1},1,-2)", {"4", "{5,3,1}", "1", "-2"}, "1"},
          {"XMATCH(3,{5,3,1},0,-2)", {"3", "{5,3,1}", "0", "-2"}, "2"},
          {"XMATCH(\"zzz\",{1,2,3},-1,2) numbers sort before text", {"\"zzz\"", "{1,2,3}", "-1", "2"}, "3"},
          {"XMATCH(\"b?\",{\"a\",\"b?\",\"bc\"},2,2) plain text", {"\"b?\"", "{\"a\",\"b?\",\"bc\"}", "2", "2"}, "2"},
          {"XMATCH(\"b?\",{\"a\",\"bc\",\"bd\"},2,2)", {"\"b?\"", "{\"a\",\"bc\",\"bd\"}", "2", "2"}, "#N/A"},
          {"XMATCH(3,{1,,3},0,2) an empty cell sorts after the key", {"3", "{1,,3}", "0", "2"}, "#N/A"},
          {"XMATCH(5,{1,3,},-1,2)", {"5", "{1,3,}", "-1", "2"}, "2"},
      });
}

// Modes are cut toward zero before the range check, so 1.9 acts as 1 and -1.5 as -1, while 1E20 is
// #NUM!. An omitted mode takes its default but a blank cell counts as 0: that is a valid match
// mode and an invalid search mode, hence #VALUE! only for the latter. A lookup block of several
// rows and columns gives #VALUE!, unlike the #N/A of MATCH.
TEST(Xmatch, ArgumentsAndErrors) {
  run("XMATCH",
      {
          {"XMATCH(1,{1,2},3)", {"1", "{1,2}", "3"}, "#VALUE!"},
          {"XMATCH(1,{1,2},-2)", {"1", "{1,2}", "-2"}, "#VALUE!"},
          {"XMATCH(1,{1,2},0,0)", {"1", "{1,2}", "0", "0"}, "#VALUE!"},
          {"XMATCH(1,{1,2},0,3)", {"1", "{1,2}", "0", "3"}, "#VALUE!"},
          {"XMATCH(5,{1,2;3,4})", {"5", "{1,2;3,4}"}, "#VALUE!"},
          {"XMATCH(#DIV/0!,{1})", {"#DIV/0!", "{1}"}, "#DIV/0!"},
          {"XMATCH(1,#REF!)", {"1", "#REF!"}, "#REF!"},
          {"XMATCH(1,#REF!,9) array error before the modes", {"1", "#REF!", "9"}, "#REF!"},
          {"XMATCH(1,{1,2},\"x\")", {"1", "{1,2}", "\"x\""}, "#VALUE!"},
          {"XMATCH(1,{1,2},1E20)", {"1", "{1,2}", "1E20"}, "#NUM!"},
          {"XMATCH(4,{1,3,5},1.9) truncated", {"4", "{1,3,5}", "1.9"}, "3"},
          {"XMATCH(4,{1,3,5},-1.5) truncated", {"4", "{1,3,5}", "-1.5"}, "2"},
          {"XMATCH(3,{1,3},,-1) omitted match_mode", {"3", "{1,3}", "_", "-1"}, "2"},
          {"XMATCH(3,{1,3},blank cell) match_mode 0", {"3", "{1,3}", "@"}, "2"},
          {"XMATCH(3,{1,3},0,) omitted search_mode", {"3", "{1,3}", "0", "_"}, "2"},
          {"XMATCH(3,{1,3},0,blank cell) search_mode 0", {"3", "{1,3}", "0", "@"}, "#VALUE!"},
          {"XMATCH(1)", {"1"}, "#VALUE!"},
          {"XMATCH(1,{1},0,1,1)", {"1", "{1}", "0", "1", "1"}, "#VALUE!"},
          {"XMATCH({1,3},{1,2,3}) lifted", {"{1,3}", "{1,2,3}"}, "{1,3}"},
          {"XMATCH(2,{1,2,3},{0,1})", {"2", "{1,2,3}", "{0,1}"}, "{2,2}"},
      });
}

// The direction of the lookup array decides what is returned: a column gives the matching row of
// the return array, a row gives its matching column, so 2 in {1,2,3} over two rows gives
// {"b";"e"}. A single lookup cell fits either way, so a one-row or one-column return array comes
// back whole, but a two-by-two block fits neither and is #VALUE!.
TEST(Xlookup, ItemsRowsAndColumns) {
  // An empty cell returned alone becomes 0, yet inside a returned row it stays empty. With an
  // array of keys one result cell belongs to each key, so only the first cell of a found row is
  // kept.
  run("XLOOKUP",
      {
          {"XLOOKUP(2,{1;2;3},{\"a\",\"x\";\"b\",\"y\";\"c\",\"z\"})",
           {"2", "{1;2;3}", "{\"a\",\"x\";\"b\",\"y\";\"c\",\"z\"}"},
           "{\"b\",\"y\"}"},
          {"XLOOKUP(2,{1,2,3},{\"a\",\"b\",\"c\"})", {"2", "{1,2,3}", "{\"a\",\"b\",\"c\"}"}, "\"b\""},
          {"XLOOKUP(2,{1,2,3},{\"a\",\"b\",\"c\";\"d\",\"e\",\"f\"})",
           {"2", "{1,2,3}", "{\"a\",\"b\",\"c\";\"d\",\"e\",\"f\"}"},
           "{\"b\";\"e\"}"},
          {"XLOOKUP(1,1,{\"p\",\"q\"})", {"1", "1", "{\"p\",\"q\"}"}, "{\"p\",\"q\"}"},
          {"XLOOKUP(1,1,{\"p\";\"q\"})", {"1", "1", "{\"p\";\"q\"}"}, "{\"p\";\"q\"}"},
          {"XLOOKUP(1,1,7)", {"1", "1", "7"}, "7"},
          {"XLOOKUP(1,1,{\"p\",\"q\";\"r\",\"s\"})", {"1", "1", "{\"p\",\"q\";\"r\",\"s\"}"}, "#VALUE!"},
          {"XLOOKUP(2,{1;2},A1:A2) found cell empty", {"2", "{1;2}", "@{5;}"}, "0"},
          {"XLOOKUP(2,{1;2},A1:B2) empty inside a row", {"2", "{1;2}", "@{5,6;,8}"}, "{<empty>,8}"},
          {"XLOOKUP(4,{1;3;5},{\"a\";\"b\";\"c\"},,-1)", {"4", "{1;3;5}", "{\"a\";\"b\";\"c\"}", "_", "-1"}, "\"b\""},
          {"XLOOKUP(4,{1;3;5},{\"a\";\"b\";\"c\"},,1)", {"4", "{1;3;5}", "{\"a\";\"b\";\"c\"}", "_", "1"}, "\"c\""},
          {"XLOOKUP(3,{3;3},{\"a\";\"b\"},,0,-1)", {"3", "{3;3}", "{\"a\";\"b\"}", "_", "0", "-1"}, "\"b\""},
          {"XLOOKUP(\"?b\",{\"ab\";\"cb\"},{1;2},,2,-1)", {"\"?b\"", "{\"ab\";\"cb\"}", "{1;2}", "_", "2", "-1"}, "2"},
          {"XLOOKUP(2,{1;2;2},{1;2;3},,0,2)", {"2", "{1;2;2}", "{1;2;3}", "_", "0", "2"}, "2"},
          {"XLOOKUP({1;3},{1;2;3},{\"a\";\"b\";\"c\"}) lifted", {"{1;3}", "{1;2;3}", "{\"a\";\"b\";\"c\"}"},
           "{\"a\";\"c\"}"},
          {"XLOOKUP({1;2},{1;2},{\"a\",\"x\";\"b\",\"y\"}) lifted rows give their first cell",
           {"{1;2}", "{1;2}", "{\"a\",\"x\";\"b\",\"y\"}"},
           "{\"a\";\"b\"}"},
      });
}

// The fourth argument is handed back as it stands when nothing matches: an array stays an array,
// an error stays that error and a blank cell stays empty instead of turning into 0. When the key
// is found, an error waiting there must not leak into the result. Leaving the argument empty is
// the same as not giving it, #N/A.
TEST(Xlookup, NotFound) {
  run("XLOOKUP",
      {
          {"XLOOKUP(9,{1;2},{\"a\";\"b\"},\"none\")", {"9", "{1;2}", "{\"a\";\"b\"}", "\"none\""}, "\"none\""},
          {"XLOOKUP(9,{1;2},{\"a\";\"b\"})", {"9", "{1;2}", "{\"a\";\"b\"}"}, "#N/A"},
          {"XLOOKUP(9,{1;2},{\"a\";\"b\"},)", {"9", "{1;2}", "{\"a\";\"b\"}", "_"}, "#N/A"},
          {"XLOOKUP(9,{1;2},{\"a\";\"b\"},{7,8})", {"9", "{1;2}", "{\"a\";\"b\"}", "{7,8}"}, "{7,8}"},
          {"XLOOKUP(9,{1;2},{\"a\";\"b\"},#DIV/0!)", {"9", "{1;2}", "{\"a\";\"b\"}", "#DIV/0!"}, "#DIV/0!"},
          {"XLOOKUP(9,{1;2},{\"a\";\"b\"},blank cell)", {"9", "{1;2}", "{\"a\";\"b\"}", "@"}, "<empty>"},
          {"XLOOKUP(1,{1;2},{\"a\";\"b\"},1/0) found: if_not_found unused",
           {"1", "{1;2}", "{\"a\";\"b\"}", "#DIV/0!"},
           "\"a\""},
      });
}

// The return array must match the lookup array in length along the searched direction: three
// lookup rows against two return rows fail even though the key 2 is within both. Errors surface
// from left to right, so #REF! in the lookup array hides #NUM! in the return array.
TEST(Xlookup, ArgumentsAndErrors) {
  run("XLOOKUP",
      {
          {"XLOOKUP(2,{1;2;3},{\"a\";\"b\"})", {"2", "{1;2;3}", "{\"a\";\"b\"}"}, "#VALUE!"},
          {"XLOOKUP(2,{1,2,3},{\"a\",\"b\"})", {"2", "{1,2,3}", "{\"a\",\"b\"}"}, "#VALUE!"},
          {"XLOOKUP(2,{1;2},{\"a\",\"b\"})", {"2", "{1;2}", "{\"a\",\"b\"}"}, "#VALUE!"},
          {"XLOOKUP(1,{1,2;3,4},{1,2;3,4})", {"1", "{1,2;3,4}", "{1,2;3,4}"}, "#VALUE!"},
          {"XLOOKUP(#N/A,{1},{1})", {"#N/A", "{1}", "{1}"}, "#N/A"},
          {"XLOOKUP(1,#REF!,#NUM!)", {"1", "#REF!", "#NUM!"}, "#REF!"},
          {"XLOOKUP(1,{1},#NUM!)", {"1", "{1}", "#NUM!"}, "#NUM!"},
          {"XLOOKUP(1,{1},{1},,3)", {"1", "{1}", "{1}", "_", "3"}, "#VALUE!"},
          {"XLOOKUP(1,{1},{1},,0,0)", {"1", "{1}", "{1}", "_", "0", "0"}, "#VALUE!"},
          {"XLOOKUP(1,{1},{1},,\"x\")", {"1", "{1}", "{1}", "_", "\"x\""}, "#VALUE!"},
          {"XLOOKUP(1,{1},{1},,1E20)", {"1", "{1}", "{1}", "_", "1E20"}, "#NUM!"},
          {"XLOOKUP(1,{1;2},{1},,3) shape before modes", {"1", "{1;2}", "{1}", "_", "3"}, "#VALUE!"},
          {"XLOOKUP(1,{1})", {"1", "{1}"}, "#VALUE!"},
          {"XLOOKUP(1,{1},{1},0,0,1,1)", {"1", "{1}", "{1}", "0", "0", "1", "1"}, "#VALUE!"},
      });
}

// With no values to compare, an error can only come from the mode check, which shows that a bad
// mode is reported even when there is nothing to search.
TEST(XmatchSearch, ModesAreCheckedBeforeAnyValue) {
  const std::vector<Value> none;
  // Valid match modes run from -1 to 2; the list takes the neighbours just outside and one far
  // away.
  for (std::int64_t match_mode : {-2, 3, 100}) {
    auto r = xmatch_search(num(1), none, match_mode, 1);
    // ASSERT leaves the test on failure, so error() is read only from a result that holds one.
    ASSERT_FALSE(r.ok()) << match_mode;
    EXPECT_EQ(r.error(), ErrorKind::Value);
  }
  // Search mode 0 lies between valid modes and is refused all the same, so a check of the range -2
  // to 2 alone would not do.
  for (std::int64_t search_mode : {0, 3, -3}) {
    auto r = xmatch_search(num(1), none, 0, search_mode);
    ASSERT_FALSE(r.ok()) << search_mode;
    EXPECT_EQ(r.error(), ErrorKind::Value);
  }
  // Two layers of outcome: the result is ok because the modes are valid, and the optional inside
  // it is empty because nothing was found. Confusing them would turn #N/A into #VALUE! or the
  // reverse.
  for (std::int64_t search_mode : {1, -1, 2, -2}) {
    auto r = xmatch_search(num(1), none, 0, search_mode);
    ASSERT_TRUE(r.ok()) << search_mode;
    EXPECT_FALSE(r->has_value()) << search_mode;
  }
}

TEST(XmatchSearch, AnArrayKeyMatchesNothing) {
  // An array reaches the search only as the first cell of an array lookup value.
  const Value key = value_text("{7,8}");
  // The list holds both the key's first cell, 7, and an array equal to the key, so neither
  // unwrapping the key nor comparing arrays cell by cell may produce a match.
  const std::vector<Value> values{num(7), value_text("{7,8}")};
  // All sixteen pairs of modes are tried, since the next-smaller and next-larger modes could
  // otherwise settle on a neighbour of a key that has no place in the order.
  for (std::int64_t search_mode : {1, -1, 2, -2}) {
    for (std::int64_t match_mode : {0, -1, 1, 2}) {
      auto r = xmatch_search(key, values, match_mode, search_mode);
      ASSERT_TRUE(r.ok());
      EXPECT_FALSE(r->has_value()) << match_mode << " " << search_mode;
    }
  }
}

// The lower bound counts the leading values that sort before the key, the upper bound those that
// do not sort after it. Their difference is the run of equal values: for 2 in {1,2,2,3} they are 1
// and 3, so two cells match. If both are the same, the key is absent.
TEST(BoundIndex, CountsLeadingValuesEmptyCellsNeverCount) {
  struct Case {
    const char* values;
    const char* key;
    // Tells the functions which way the list is sorted; they take it on trust, and with true
    // "before the key" means larger.
    bool descending;
    std::size_t lower;
    std::size_t upper;
  };
  // Trace of the last row, {,1} with key 1: the lower search sees 1 at position 1, which is not
  // before the key, then the empty cell at 0, which never counts, and ends at 0. The upper search
  // accepts the 1 at position 1 and ends at 2 without looking at the empty cell. The bounds
  // therefore depend on the probing order when an empty cell comes before a value.
  const Case cases[] = {
      {"{}", "1", false, 0, 0},
      {"{1,2,2,3}", "2", false, 1, 3},
      {"{1,2,2,3}", "0", false, 0, 0},
      {"{1,2,2,3}", "9", false, 4, 4},
      {"{3,2,2,1}", "2", true, 1, 3},
      {"{1,\"a\",TRUE}", "\"a\"", false, 1, 2},
      {"{1,2,,}", "9", false, 2, 2},
      {"{,1}", "1", false, 0, 2},  // the halving probes position 1 first
  };
  for (const Case& c : cases) {
    const Value values = value_text(c.values);
    // A span owns nothing, so the cells have to stay in the named value while both bounds are
    // computed.
    const std::span<const Value> list = values.as_array().data;
    EXPECT_EQ(lower_bound_index(list, value_text(c.key), c.descending), c.lower) << c.values << " " << c.key;
    EXPECT_EQ(upper_bound_index(list, value_text(c.key), c.descending), c.upper) << c.values << " " << c.key;
  }
}

// Pins the registration data of the lookup functions. Adding or changing a function means updating
// the expected rows, the count and the order list together.
TEST(LookupTable, RowsHoldTheirCountsKindsAndTexts) {
  struct Row {
    const char* name;
    std::uint64_t min_args;
    std::uint64_t max_args;
    // Kinds are compared as a whole list, which can be shorter than the argument count: ADDRESS
    // takes up to five arguments but holds a single Lifted. Writing that list out in full would
    // fail the comparison.
    std::vector<ArgKind> kinds;
    // The bracketed names are the optional arguments, so their number equals max_args minus
    // min_args: three for XLOOKUP, with 6 and 3.
    const char* signature;
  };
  using enum ArgKind;
  const Row rows[] = {
      {"VLOOKUP", 3, 4, {Lifted, AsIs, Lifted, Lifted},
       "VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])"},
      {"HLOOKUP", 3, 4, {Lifted, AsIs, Lifted, Lifted},
       "HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])"},
      {"LOOKUP", 2, 3, {Lifted, AsIs, AsIs}, "LOOKUP(lookup_value, lookup_vector, [result_vector])"},
      {"MATCH", 2, 3, {Lifted, AsIs, Lifted}, "MATCH(lookup_value, lookup_array, [match_type])"},
      {"XLOOKUP", 3, 6, {Lifted, AsIs, AsIs, AsIs, AsIs, AsIs},
       "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])"},
      {"XMATCH", 2, 4, {Lifted, AsIs, Lifted, Lifted},
       "XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])"},
      {"INDEX", 2, 4, {AsIs, Lifted, Lifted, Lifted}, "INDEX(array, row_num, [column_num], [area_num])"},
      {"ROWS", 1, 1, {AsIs}, "ROWS(array)"},
      {"COLUMNS", 1, 1, {AsIs}, "COLUMNS(array)"},
      {"TRANSPOSE", 1, 1, {AsIs}, "TRANSPOSE(array)"},
      {"ADDRESS", 2, 5, {Lifted}, "ADDRESS(row_num, column_num, [abs_num], [a1], [sheet_text])"},
  };
  const std::vector<FunctionEntry> table = lookup_functions();
  // The loop below only visits the rows expected here, so this count is what notices an extra
  // function in the table.
  EXPECT_EQ(table.size(), 11u);
  for (const Row& row : rows) {
    // The entry comes from the search by name and not from the table copy, which also proves that
    // the function can be reached by callers.
    const FunctionEntry* def = find_function(row.name);
    // The pointer is dereferenced from here on, so a missing name has to end the test.
    ASSERT_NE(def, nullptr) << row.name;
    EXPECT_EQ(def->min_args, row.min_args) << row.name;
    EXPECT_EQ(def->max_args, row.max_args) << row.name;
    EXPECT_EQ(std::vector<ArgKind>(def->arg_kinds.begin(), def->arg_kinds.end()), row.kinds) << row.name;
    EXPECT_EQ(def->signature, row.signature);
    EXPECT_FALSE(def->description.empty()) << row.name;
    EXPECT_EQ(def->category, FunctionCategory::Lookup) << row.name;
    EXPECT_EQ(def->flags, 0) << row.name;
  }
  // Workbook files write the newer two with the future-function prefix.
  EXPECT_EQ(find_function("_xlfn.XLOOKUP"), find_function("XLOOKUP"));
  // The lower-case spelling shows that case is ignored behind the prefix too. Comparing pointers
  // demands the very same entry, not a second one with equal contents.
  EXPECT_EQ(find_function("_xlfn.xmatch"), find_function("XMATCH"));

  // The table's rows keep their fixed relative order.
  std::vector<std::string_view> names;
  for (const FunctionEntry& def : table) names.push_back(def.name);
  const std::vector<std::string_view> order{"VLOOKUP", "HLOOKUP", "LOOKUP", "MATCH", "XLOOKUP", "XMATCH",
                                            "INDEX",   "ROWS",    "COLUMNS", "TRANSPOSE", "ADDRESS"};
  std::size_t at = 0;
  // The cursor only moves forward through the expected order. If MATCH came ahead of LOOKUP, it
  // would stop at 3 for MATCH, then run past the end looking for LOOKUP and fail there. A name
  // absent from the table does not fail this loop; the count above covers that.
  for (std::string_view name : names) {
    while (at < order.size() && order[at] != name) ++at;
    EXPECT_LT(at, order.size()) << name << " out of order";
  }
}

}  // namespace
}  // namespace quorvel::functions::lookup

namespace quorvel::functions {
namespace {

using namespace testing;

// An index of 0 or an omitted one selects the whole row or column, and a single index on a one-row
// or one-column array counts along it. Unlike the lookups, a picked empty cell stays empty. The
// value -0.5 is refused instead of being cut to 0, which would have selected a whole column. For a
// scalar, 0,0 gives the one-cell array {5} while 1,1 gives plain 5.
TEST(IndexRegistry, PositionsAndErrors) {
  const char* M = "{1,2;3,4}";
  run("INDEX", {
                   {"INDEX(M,2,1)", {M, "2", "1"}, "3"},
                   {"INDEX(M,2)", {M, "2"}, "{3,4}"},
                   {"INDEX(M,0,2)", {M, "0", "2"}, "{2;4}"},
                   {"INDEX(M,0,0)", {M, "0", "0"}, "{1,2;3,4}"},
                   {"INDEX({1,2,3},2)", {"{1,2,3}", "2"}, "2"},
                   {"INDEX({1;2;3},2)", {"{1;2;3}", "2"}, "2"},
                   {"INDEX({1,2,3},0)", {"{1,2,3}", "0"}, "{1,2,3}"},
                   {"INDEX(M,3,1)", {M, "3", "1"}, "#REF!"},
                   {"INDEX(M,-1)", {M, "-1"}, "#VALUE!"},
                   {"INDEX(M,-0.5,1)", {M, "-0.5", "1"}, "#VALUE!"},
                   {"INDEX(M,1,1,2)", {M, "1", "1", "2"}, "#REF!"},
                   {"INDEX(M,1.9,2.9)", {M, "1.9", "2.9"}, "2"},
                   {"INDEX(5,1,1)", {"5", "1", "1"}, "5"},
                   {"INDEX(5,0,0)", {"5", "0", "0"}, "{5}"},
                   {"INDEX(empty cell)", {"@{1,}", "1", "2"}, "<empty>"},
                   {"INDEX(#N/A,1)", {"#N/A", "1"}, "#N/A"},
                   {"INDEX(M,\"x\")", {M, "\"x\""}, "#VALUE!"},
                   {"INDEX(M,1,)", {M, "1", "_"}, "{1,2}"},
               });
  // A scalar counts as one row, but an error is passed on and not measured as a single cell.
  run("ROWS", {
                  {"ROWS(7)", {"7"}, "1"},
                  {"ROWS({1,2;3,4;5,6})", {"{1,2;3,4;5,6}"}, "3"},
                  {"ROWS(#REF!)", {"#REF!"}, "#REF!"},
              });
  run("COLUMNS", {{"COLUMNS(\"x\")", {"\"x\""}, "1"}, {"COLUMNS({1,2,3})", {"{1,2,3}"}, "3"}});
  // A scalar stays a scalar and does not become a one-cell array.
  run("TRANSPOSE", {
                       {"TRANSPOSE({1,2,3})", {"{1,2,3}"}, "{1;2;3}"},
                       {"TRANSPOSE(5)", {"5"}, "5"},
                       {"TRANSPOSE(#N/A)", {"#N/A"}, "#N/A"},
                       {"TRANSPOSE({1,2;3,4})", {"{1,2;3,4}"}, "{1,3;2,4}"},
                   });
}

// The third argument fixes row and column (1), the row only (2), the column only (3) or neither
// (4); in the R1C1 style the free parts stand in brackets, so 2,3,2 gives R2C[3]. Fractions are
// cut first, making 1.9,2.2 the cell $B$1. Column 16384 is still accepted as XFD, while 16385 and
// row 1048577 are #VALUE!.
TEST(AddressRegistry, StylesSheetsAndLimits) {
  // A sheet name is quoted when it holds a space or an apostrophe, which is then doubled, or
  // consists of digits; letters beyond ASCII, underscore and dot need no quotes. A book name in
  // brackets stays bare unless it has a space or is empty. An empty sheet text still writes the
  // exclamation mark, whereas an omitted one writes no prefix at all.
  run("ADDRESS", {
                     {"ADDRESS(1,1)", {"1", "1"}, "\"$A$1\""},
                     {"ADDRESS(2,3,2)", {"2", "3", "2"}, "\"C$2\""},
                     {"ADDRESS(2,3,3)", {"2", "3", "3"}, "\"$C2\""},
                     {"ADDRESS(2,3,4)", {"2", "3", "4"}, "\"C2\""},
                     {"ADDRESS(2,3,1,FALSE)", {"2", "3", "1", "FALSE"}, "\"R2C3\""},
                     {"ADDRESS(2,3,4,FALSE)", {"2", "3", "4", "FALSE"}, "\"R[2]C[3]\""},
                     {"ADDRESS(2,3,2,FALSE)", {"2", "3", "2", "FALSE"}, "\"R2C[3]\""},
                     {"ADDRESS(2,3,3,FALSE)", {"2", "3", "3", "FALSE"}, "\"R[2]C3\""},
                     {"Sheet1", {"1", "1", "1", "TRUE", "\"Sheet1\""}, "\"Sheet1!$A$1\""},
                     {"My Sheet", {"1", "1", "1", "TRUE", "\"My Sheet\""}, "\"'My Sheet'!$A$1\""},
                     {"O'Neil", {"1", "1", "1", "TRUE", "\"O'Neil\""}, "\"'O''Neil'!$A$1\""},
                     {"2024", {"1", "1", "1", "TRUE", "\"2024\""}, "\"'2024'!$A$1\""},
                     {"Über_2.x", {"1", "1", "1", "TRUE", "\"Über_2.x\""}, "\"Über_2.x!$A$1\""},
                     {"empty sheet", {"1", "1", "1", "TRUE", "\"\""}, "\"!$A$1\""},
                     {"[Book1]Sheet1", {"1", "1", "1", "TRUE", "\"[Book1]Sheet1\""}, "\"[Book1]Sheet1!$A$1\""},
                     {"[My Book]Sheet1", {"1", "1", "1", "TRUE", "\"[My Book]Sheet1\""},
                      "\"'[My Book]Sheet1'!$A$1\""},
                     {"[]Sheet1", {"1", "1", "1", "TRUE", "\"[]Sheet1\""}, "\"'[]Sheet1'!$A$1\""},
                     {"sheet left out", {"1", "1", "1", "TRUE", "_"}, "\"$A$1\""},
                     {"abs_num left out", {"1", "1", "_", "FALSE"}, "\"R1C1\""},
                     {"ADDRESS(0,1)", {"0", "1"}, "#VALUE!"},
                     {"ADDRESS(1048577,1)", {"1048577", "1"}, "#VALUE!"},
                     {"ADDRESS(1,16385)", {"1", "16385"}, "#VALUE!"},
                     {"ADDRESS(1,1,5)", {"1", "1", "5"}, "#VALUE!"},
                     {"ADDRESS(1.9,2.2)", {"1.9", "2.2"}, "\"$B$1\""},
                     {"ADDRESS(1,16384)", {"1", "16384"}, "\"$XFD$1\""},
                     {"ADDRESS(1,1,1.9)", {"1", "1", "1.9"}, "\"$A$1\""},
                     {"ADDRESS(1,1,1E300)", {"1", "1", "1E300"}, "#NUM!"},
                     {"ADDRESS(#N/A,#REF!)", {"#N/A", "#REF!"}, "#N/A"},
                 });
}

}  // namespace
}  // namespace quorvel::functions
