// VLOOKUP, HLOOKUP, LOOKUP and MATCH through the dispatcher.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks four lookup functions from their formula arguments to the final result. A test hands run
// a function name and rows of a label, the arguments as formula text and the expected result as
// text. The label only names the case: what is evaluated is the argument list, where "_" stands
// for an argument left empty and "@" for a blank cell. The tests share just the two constant
// tables and keep no state, so they can run in any order.
constexpr const char* AC = "{1,\"a\";3,\"c\"}";
// The first column ascends, as approximate search needs. The key 2.5 lies between two rows, so the
// approximate mode answers "b" and the exact mode #N/A; the range_lookup rows use this to show
// which mode was chosen.
constexpr const char* ABC = "{1,\"a\";2,\"b\";3,\"c\"}";

// The fourth argument picks the search: left out it means approximate, left empty it means exact,
// and "yes" is refused because it is neither a number nor a truth word. Equal keys separate the
// two searches: for 2 among 1, 2, 2, 3 the approximate one takes the last equal row ("c"), while
// the exact one takes the first ("b"). An empty cell that is found comes back as 0.
TEST(Vlookup, ExactAndApproximate) {
  run("VLOOKUP",
      {
          {"VLOOKUP(3,{1,\"a\";3,\"c\"},2,FALSE)", {"3", AC, "2", "FALSE"}, "\"c\""},
          {"VLOOKUP(2.5,{1,\"a\";2,\"b\";3,\"c\"},2)", {"2.5", ABC, "2"}, "\"b\""},
          {"VLOOKUP(0.5,{1,\"a\";2,\"b\";3,\"c\"},2)", {"0.5", ABC, "2"}, "#N/A"},
          {"VLOOKUP(9,{1,\"a\";2,\"b\";3,\"c\"},2)", {"9", ABC, "2"}, "\"c\""},
          {"VLOOKUP(2.5,{1,\"a\";2,\"b\";3,\"c\"},2,) empty: exact", {"2.5", ABC, "2", "_"}, "#N/A"},
          {"VLOOKUP(2.5,...,2,\"false\")", {"2.5", ABC, "2", "\"false\""}, "#N/A"},
          {"VLOOKUP(2.5,...,2,\"True\")", {"2.5", ABC, "2", "\"True\""}, "\"b\""},
          {"VLOOKUP(2.5,...,2,0)", {"2.5", ABC, "2", "0"}, "#N/A"},
          {"VLOOKUP(2.5,...,2,7)", {"2.5", ABC, "2", "7"}, "\"b\""},
          {"VLOOKUP(2.5,...,2,\"yes\")", {"2.5", ABC, "2", "\"yes\""}, "#VALUE!"},
          {"VLOOKUP(\"B*\",{\"abc\",1;\"bcd\",2},2,FALSE)", {"\"B*\"", "{\"abc\",1;\"bcd\",2}", "2", "FALSE"}, "2"},
          {"VLOOKUP(1,{1,;2,\"b\"},2,FALSE) empty cell found", {"1", "{1,;2,\"b\"}", "2", "FALSE"}, "0"},
          {"VLOOKUP(blank cell,{0,\"z\"},2,FALSE)", {"@", "{0,\"z\"}", "2", "FALSE"}, "\"z\""},
          {"VLOOKUP(5,{1,\"a\";\"x\",\"b\";4,\"c\"},2) text skipped", {"5", "{1,\"a\";\"x\",\"b\";4,\"c\"}", "2"},
           "\"c\""},
          {"VLOOKUP(2,{1,\"a\";2,\"b\";2,\"c\";3,\"d\"},2) last of equal",
           {"2", "{1,\"a\";2,\"b\";2,\"c\";3,\"d\"}", "2"},
           "\"c\""},
          {"VLOOKUP(2,{1,\"a\";2,\"b\";2,\"c\"},2,FALSE) first of equal",
           {"2", "{1,\"a\";2,\"b\";2,\"c\"}", "2", "FALSE"},
           "\"b\""},
          {"VLOOKUP(5,5,1,FALSE)", {"5", "5", "1", "FALSE"}, "5"},
          {"VLOOKUP({1;3},{1,\"a\";3,\"c\"},2,FALSE)", {"{1;3}", AC, "2", "FALSE"}, "{\"a\";\"c\"}"},
          {"VLOOKUP(3,{1,\"a\";3,\"c\"},{1,2},FALSE)", {"3", AC, "{1,2}", "FALSE"}, "{3,\"c\"}"},
      });
}

// The column index is cut to a whole number before it is checked: 0.9 becomes 0 and gives #VALUE!,
// 2.7 becomes 2 and gives "c". The check comes before the search, so the absent key 9 with column
// 3 of a two-column table gives #REF!, not #N/A. An index of 0 also wins over an error in
// range_lookup.
TEST(Vlookup, IndexAndErrors) {
  run("VLOOKUP",
      {
          {"VLOOKUP(3,...,0.9,FALSE)", {"3", AC, "0.9", "FALSE"}, "#VALUE!"},
          {"VLOOKUP(3,...,2.7,FALSE)", {"3", AC, "2.7", "FALSE"}, "\"c\""},
          {"VLOOKUP(3,...,3,FALSE)", {"3", AC, "3", "FALSE"}, "#REF!"},
          {"VLOOKUP(9,...,3,FALSE) index before search", {"9", AC, "3", "FALSE"}, "#REF!"},
          {"VLOOKUP(3,...,1E300,FALSE)", {"3", AC, "1E300", "FALSE"}, "#REF!"},
          {"VLOOKUP(3,...,\"x\",FALSE)", {"3", AC, "\"x\"", "FALSE"}, "#VALUE!"},
          {"VLOOKUP(3,...,\"2\",FALSE)", {"3", AC, "\"2\"", "FALSE"}, "\"c\""},
          {"VLOOKUP(#DIV/0!,#REF!,2)", {"#DIV/0!", "#REF!", "2"}, "#DIV/0!"},
          {"VLOOKUP(3,#REF!,2)", {"3", "#REF!", "2"}, "#REF!"},
          {"VLOOKUP(3,...,#NUM!)", {"3", AC, "#NUM!"}, "#NUM!"},
          {"VLOOKUP(3,...,0,#NUM!) index first", {"3", AC, "0", "#NUM!"}, "#VALUE!"},
          {"VLOOKUP(3,{1,\"a\"})", {"3", AC}, "#VALUE!"},
      });
}

// The same rules turned on their side: the key is sought along the first row and the index counts
// rows down, so row 3 of a two-row table is #REF!.
TEST(Hlookup, SearchesTheFirstRow) {
  run("HLOOKUP",
      {
          {"HLOOKUP(3,{1,3;\"a\",\"c\"},2,FALSE)", {"3", "{1,3;\"a\",\"c\"}", "2", "FALSE"}, "\"c\""},
          {"HLOOKUP(2.5,{1,2,3;\"a\",\"b\",\"c\"},2)", {"2.5", "{1,2,3;\"a\",\"b\",\"c\"}", "2"}, "\"b\""},
          {"HLOOKUP(3,{1,3;\"a\",\"c\"},3,FALSE)", {"3", "{1,3;\"a\",\"c\"}", "3", "FALSE"}, "#REF!"},
          {"HLOOKUP(3,{1,3;\"a\",\"c\"},1,FALSE)", {"3", "{1,3;\"a\",\"c\"}", "1", "FALSE"}, "3"},
          {"HLOOKUP(\"c\",{\"a\",\"C\";1,2},2,FALSE)", {"\"c\"", "{\"a\",\"C\";1,2}", "2", "FALSE"}, "2"},
          {"HLOOKUP(1,{1,2;,5},2,FALSE) empty cell found", {"1", "{1,2;,5}", "2", "FALSE"}, "0"},
      });
}

// The shape decides the direction. A table wider than tall is searched along its first row and
// answered from its last row: 2 in {1,2,3;4,5,6} is at the second place, giving 5. Otherwise the
// first column is searched and the last column answers, so 4 in the square {1,"a";4,"b"} gives
// "b".
TEST(Lookup, ArrayForm) {
  run("LOOKUP",
      {
          {"LOOKUP(2,{1,2,3;4,5,6}) wider than tall", {"2", "{1,2,3;4,5,6}"}, "5"},
          {"LOOKUP(4,{1,\"a\";4,\"b\"})", {"4", "{1,\"a\";4,\"b\"}"}, "\"b\""},
          {"LOOKUP(3,{1,2;3,4}) square: first column", {"3", "{1,2;3,4}"}, "4"},
          {"LOOKUP(0,{1,2;3,4})", {"0", "{1,2;3,4}"}, "#N/A"},
          {"LOOKUP(2,{1,;2,}) empty result cell", {"2", "{1,;2,}"}, "0"},
          {"LOOKUP(7,7)", {"7", "7"}, "7"},
          {"LOOKUP(\"b\",{\"a\",1;\"c\",2})", {"\"b\"", "{\"a\",1;\"c\",2}"}, "1"},
          {"LOOKUP(1,#DIV/0!)", {"1", "#DIV/0!"}, "#DIV/0!"},
          {"LOOKUP(#N/A,{1})", {"#N/A", "{1}"}, "#N/A"},
          {"LOOKUP({1,3},{1,2,3;4,5,6})", {"{1,3}", "{1,2,3;4,5,6}"}, "{4,6}"},
      });
}

// The position found in the first vector is read from the second, whose direction may differ. A
// result vector may be shorter as long as it reaches that position, but a block with fewer rows
// than there are candidates gives #N/A even for the first one. An error in the result argument
// shows only once the key is found.
TEST(Lookup, VectorForm) {
  run("LOOKUP",
      {
          {"LOOKUP(2,{1;2;3},{10;20;30})", {"2", "{1;2;3}", "{10;20;30}"}, "20"},
          {"LOOKUP(2,{1,2,3},{10;20;30})", {"2", "{1,2,3}", "{10;20;30}"}, "20"},
          {"LOOKUP(2.5,{1;2;3},{10,20,30})", {"2.5", "{1;2;3}", "{10,20,30}"}, "20"},
          {"LOOKUP(3,{1;2;3},{10,20}) beyond the result", {"3", "{1;2;3}", "{10,20}"}, "#N/A"},
          {"LOOKUP(3,{1;2;3},{10,11;20,21;30,31})", {"3", "{1;2;3}", "{10,11;20,21;30,31}"}, "30"},
          {"LOOKUP(1,{1;2;3},{10,11;20,21}) fewer rows than candidates", {"1", "{1;2;3}", "{10,11;20,21}"}, "#N/A"},
          {"LOOKUP(2,{1,10;2,20;3,30},{7;8;9}) first column searched", {"2", "{1,10;2,20;3,30}", "{7;8;9}"}, "8"},
          {"LOOKUP(0,{1;2},{1;2})", {"0", "{1;2}", "{1;2}"}, "#N/A"},
          {"LOOKUP(2,{1;2},#REF!)", {"2", "{1;2}", "#REF!"}, "#REF!"},
          {"LOOKUP(0,{1;2},#REF!) not found first", {"0", "{1;2}", "#REF!"}, "#N/A"},
          {"LOOKUP(2,{1;2},cells {5;})", {"2", "{1;2}", "@{5;}"}, "0"},
          {"LOOKUP(1,{1;2},5)", {"1", "{1;2}", "5"}, "5"},
          {"LOOKUP(2,{1;2},5)", {"2", "{1;2}", "5"}, "#N/A"},
      });
}

// Positions count from 1. Without a type, or with 1, the last value not above the key wins, so 2
// in {1,2,2,2,3} gives 4; type 0 gives the first equal one, 2. Type -1 expects descending values
// and takes the smallest not below the key. A block of several rows and columns gives #N/A even
// when it holds the key.
TEST(Match, Modes) {
  run("MATCH",
      {
          {"MATCH(2.5,{1,2,3})", {"2.5", "{1,2,3}"}, "2"},
          {"MATCH(2.5,{3,2,1},-1)", {"2.5", "{3,2,1}", "-1"}, "1"},
          {"MATCH(0,{3,2,1},-1)", {"0", "{3,2,1}", "-1"}, "3"},
          {"MATCH(4,{3,2,1},-1)", {"4", "{3,2,1}", "-1"}, "#N/A"},
          {"MATCH(5,{1,2;3,4},0)", {"5", "{1,2;3,4}", "0"}, "#N/A"},
          {"MATCH(1,{1,2;3,4},0) several rows and columns", {"1", "{1,2;3,4}", "0"}, "#N/A"},
          {"MATCH(\"x\",{1,2},0.5)", {"\"x\"", "{1,2}", "0.5"}, "#N/A"},
          {"MATCH(2,{1,2,2,2,3})", {"2", "{1,2,2,2,3}"}, "4"},
          {"MATCH(2,{1,2,2,2,3},0)", {"2", "{1,2,2,2,3}", "0"}, "2"},
          {"MATCH(\"b\",{1,\"a\",2,\"b\"})", {"\"b\"", "{1,\"a\",2,\"b\"}"}, "4"},
          {"MATCH(\"?c\",{\"ab\",\"BC\"},0)", {"\"?c\"", "{\"ab\",\"BC\"}", "0"}, "2"},
          {"MATCH(blank cell,{0,1,2},0)", {"@", "{0,1,2}", "0"}, "1"},
          {"MATCH(2.5,{1,2,3},) empty: exact", {"2.5", "{1,2,3}", "_"}, "#N/A"},
          {"MATCH(2.5,{1,2,3},TRUE)", {"2.5", "{1,2,3}", "TRUE"}, "2"},
          {"MATCH(2.5,{3,2,1},\"-1\")", {"2.5", "{3,2,1}", "\"-1\""}, "1"},
          {"MATCH(1,{1,2},\"x\")", {"1", "{1,2}", "\"x\""}, "#VALUE!"},
          {"MATCH(1,1,0)", {"1", "1", "0"}, "1"},
          {"MATCH(1,#N/A)", {"1", "#N/A"}, "#N/A"},
          {"MATCH(#DIV/0!,#REF!)", {"#DIV/0!", "#REF!"}, "#DIV/0!"},
          {"MATCH({1,3},{1,2,3},0)", {"{1,3}", "{1,2,3}", "0"}, "{1,3}"},
          {"MATCH(1)", {"1"}, "#VALUE!"},
      });
}

}  // namespace
}  // namespace quorvel::functions
