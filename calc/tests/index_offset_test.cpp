// INDEX, OFFSET and TRIMRANGE, and the trim operators: references in, references out.

#include <gtest/gtest.h>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

// Each case pairs a formula with the text its result must show, and one parameterized test body
// runs them all against a small book built anew for each case. Expecting a reference as A1 text,
// not the value behind it, separates a function that returns a reference from one that returns the
// cell's contents. The three lists below feed the same body, so a new case needs only a new row in
// one of them.
struct RefCase {
  const char* formula;
  const char* expected;  // show_result text: a reference as A1 text, or a value
};

TestBook index_book() {
  TestBook book;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The value spells its position, row digit then column digit: B2 holds 22 and C3 holds 33,
      // so a wrong cell shows in the result.
      book.set(cell(std::string(1, char('A' + c)), r), r * 10 + c + 1);
    }
  }
  // H4:H6 stay empty to show that trimming cuts only the ends.
  book.set("H3", 1).set("H7", 7).set("J5", txt(""));  // data in H3:H7 and an empty text in J5
  return book;
}

class RefForms : public ::testing::TestWithParam<RefCase> {};

TEST_P(RefForms, Evaluate) {
  const TestBook book = index_book();
  // Z20 lies outside the ranges the cases name. The formula is streamed because the test names
  // carry only an index.
  EXPECT_EQ(book.show_result(GetParam().formula, "Z20"), GetParam().expected) << GetParam().formula;
}

// With a single row, a lone index counts columns, so INDEX(A1:E1,3) gives C1, while the trailing
// comma in INDEX(A1:E1,3,) makes 3 a row and gives #REF!. The SUM case adds column B: 12+22+32=66.
INSTANTIATE_TEST_SUITE_P(
    Index, RefForms,
    ::testing::Values(
        RefCase{"INDEX(A1:C3,2,3)", "C2"}, RefCase{"INDEX(A1:C3,0,2)", "B1:B3"}, RefCase{"INDEX(A1:C3,2,0)", "A2:C2"},
        RefCase{"INDEX(A1:C3,0,0)", "A1:C3"}, RefCase{"INDEX(A1:C3,4,1)", "#REF!"}, RefCase{"INDEX(A1:C3,-1,1)", "#VALUE!"},
        RefCase{"INDEX(A1:E1,3)", "C1"}, RefCase{"INDEX(A1:E1,3,)", "#REF!"}, RefCase{"INDEX(A1:E1,6)", "#REF!"},
        RefCase{"INDEX((A1:B2,D1:E2),1,1,2)", "D1"}, RefCase{"INDEX((A1:B2,D1:E2),1,1,0)", "A1"},
        RefCase{"INDEX((A1:B2,D1:E2),1,1,3)", "#REF!"}, RefCase{"INDEX((A1:B2,D1:E2),1,1,-1)", "#REF!"},
        RefCase{"INDEX({1,2;3,4},2,1)", "3"}, RefCase{"INDEX({1,2,3},2)", "2"}, RefCase{"INDEX({1,2;3,4},0,2)", "{2;4}"},
        RefCase{"INDEX({1,2;3,4},1,0)", "{1,2}"}, RefCase{"INDEX({1,2;3,4},3,1)", "#REF!"}, RefCase{"INDEX(5,1,1)", "5"},
        RefCase{"INDEX(5,2)", "#REF!"}, RefCase{"INDEX(#N/A,1)", "#N/A"}, RefCase{"INDEX(A1:C3,\" 2 \",1)", "A2"},
        RefCase{"INDEX(A1:C3,\"x\",1)", "#VALUE!"}, RefCase{"INDEX(A1:C3,1,1,1/0)", "#DIV/0!"},
        RefCase{"INDEX(A1:C3,1/0,#N/A)", "#DIV/0!"}, RefCase{"INDEX(A1:C3,{1;3},2)", "{12;32}"},
        RefCase{"INDEX(A1:C3,{1,2},{1;2})", "{11,21;12,22}"}, RefCase{"INDEX(A1:C3,{1,2},0)", "{#CALC!,#CALC!}"},
        RefCase{"INDEX(A1:C3,{1,9},1)", "{11,#REF!}"}, RefCase{"INDEX()", "#VALUE!"}, RefCase{"INDEX(A1,1,1,1,1)", "#VALUE!"},
        RefCase{"SUM(INDEX(A1:C3,0,2))", "66"}));

// Negative sizes extend up and left from the shifted corner: A1:B2 moved by 1,1 starts at B2, and
// -2,-2 reaches back to A1. Offsets 1048575 and 16383 land on the last cell; one row more is
// #REF!.
INSTANTIATE_TEST_SUITE_P(
    Offset, RefForms,
    ::testing::Values(
        RefCase{"OFFSET(A1,1,1)", "B2"}, RefCase{"OFFSET(A1:B2,1,1,-2,-2)", "A1:B2"}, RefCase{"OFFSET(A1,-1,0)", "#REF!"},
        RefCase{"OFFSET(A1,0,0,0)", "#REF!"}, RefCase{"OFFSET(5,1,1)", "#VALUE!"}, RefCase{"OFFSET(A1,\"x\",1)", "#VALUE!"},
        RefCase{"OFFSET(A1:B2,1,0)", "A2:B3"}, RefCase{"OFFSET(A1,0,0,3,2)", "A1:B3"}, RefCase{"OFFSET(A1,1)", "#VALUE!"},
        RefCase{"OFFSET(#N/A,1,1)", "#N/A"}, RefCase{"OFFSET((A1,B1),1,1)", "#VALUE!"},
        RefCase{"OFFSET(A1,1048575,16383)", "XFD1048576"}, RefCase{"OFFSET(A1,1048576,0)", "#REF!"},
        RefCase{"OFFSET(A1,1E300,0)", "#REF!"}, RefCase{"OFFSET(A1,0,0,1,16385)", "#REF!"},
        RefCase{"OFFSET(A1,1,1):D4", "B2:D4"}, RefCase{"SUM(OFFSET(A1,0,0,2,2))", "66"}));

// Mode 1 trims the leading end, 2 the trailing, 0 neither. The empty text in J5 counts as data,
// whereas the blank M1:M9 gives #CALC!.
INSTANTIATE_TEST_SUITE_P(
    Trim, RefForms,
    ::testing::Values(RefCase{"TRIMRANGE(H:H)", "H3:H7"}, RefCase{"TRIMRANGE(H:H,2)", "H1:H7"},
                      RefCase{"TRIMRANGE(H:H,1)", "H3:H1048576"}, RefCase{"TRIMRANGE(H:H,0)", "H:H"},
                      RefCase{"TRIMRANGE(H:H,5)", "#VALUE!"}, RefCase{"TRIMRANGE(H:H,\"x\")", "#VALUE!"},
                      RefCase{"TRIMRANGE(M1:M9)", "#CALC!"}, RefCase{"TRIMRANGE({0,1})", "{0,1}"},
                      RefCase{"TRIMRANGE(J1:J9)", "J5"}, RefCase{"TRIMRANGE((A1,B1))", "#VALUE!"},
                      RefCase{"TRIMRANGE((A1,B1),0,0)", "#VALUE!"}, RefCase{"TRIMRANGE(#N/A)", "#N/A"},
                      RefCase{"TRIMRANGE(5)", "5"}, RefCase{"TRIMRANGE(A1:C3,,1)", "A1:C3"},
                      RefCase{"TRIMRANGE()", "#VALUE!"}, RefCase{"H1:.H10", "H1:H7"}, RefCase{"H1.:H10", "H3:H10"},
                      RefCase{"H1.:.H10", "H3:H7"}, RefCase{"A1:.E10", "A1:C3"}, RefCase{"B2.:E10", "B2:E10"},
                      RefCase{"TRIMRANGE(H1:H5)", "H3"}));

}  // namespace
}  // namespace quorvel::calc::testing
