// XLOOKUP in formulas: the form that answers with a reference into the return range, and the calls
// that it hands to the table implementation.

#include <gtest/gtest.h>

#include <string>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

TestBook xlookup_book() {
  TestBook book;
  book.add_sheet("Data");
  // A1:A5 keys (3 twice), C1:D5 numbers, E1:E5 texts; A7:E7 a row of keys over A8:E9.
  const double keys[] = {1, 2, 3, 3, 5};
  for (int r = 1; r <= 5; ++r) {
    book.set(cell("A", r), keys[r - 1]);
    book.set(cell("C", r), 10.0 * r);
    book.set(cell("D", r), 100.0 * r);
    book.set(cell("E", r), txt(std::string("e") + std::to_string(r)));
    book.set(cell("Data!B", r), 1000.0 * r);
  }
  const char* columns[] = {"A", "B", "C", "D", "E"};
  for (int c = 0; c < 5; ++c) {
    book.set(cell(columns[c], 7), c + 1.0);
    book.set(cell(columns[c], 8), 10.0 + c);
    book.set(cell(columns[c], 9), 20.0 + c);
  }
  book.set("G1", -1).set("G2", 2);
  return book;
}

struct Case {
  const char* formula;
  const char* expected;  // a reference as A1 text ("s1!" for the second sheet), or a value
};

class XlookupReference : public ::testing::TestWithParam<Case> {};

TEST_P(XlookupReference, Evaluate) {
  const TestBook book = xlookup_book();
  EXPECT_EQ(book.show_result(GetParam().formula, "Z20"), GetParam().expected) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceForm, XlookupReference,
    ::testing::Values(
        Case{"XLOOKUP(3,A1:A5,C1:D5)", "C3:D3"}, Case{"SUM(XLOOKUP(3,A1:A5,C1:D5))", "330"},
        Case{"XLOOKUP(5,A1:A5,E1:E5)", "E5"}, Case{"XLOOKUP(2,A7:E7,A8:E9)", "B8:B9"},
        Case{"SUM(XLOOKUP(2,A7:E7,A8:E9))", "32"}, Case{"XLOOKUP(2,A1:A5,Data!B1:B5)", "s1!B2"},
        Case{"XLOOKUP(A5,A1:A5,C1:C5)", "C5"}, Case{"xlookup(2,A1:A5,C1:C5)", "C2"},
        Case{"SUM(XLOOKUP(1,A1:A5,C1:C5):XLOOKUP(2,A1:A5,C1:C5))", "30"},
        Case{"XLOOKUP(3,A1:A5,C1:C5,,,-1)", "C4"}, Case{"XLOOKUP(4,A1:A5,C1:C5,,-1)", "C3"},
        Case{"XLOOKUP(4,A1:A5,C1:C5,,1)", "C5"}, Case{"XLOOKUP(4,A1:A5,C1:C5,,G1,-1)", "C4"},
        Case{"XLOOKUP(3,A1:A5,C1:C5,,0,G2)", "C3"}, Case{"XLOOKUP(\"E?\",E1:E5,C1:C5,,2)", "C1"},
        Case{"XLOOKUP(\"E4\",E1:E5,C1:C5)", "C4"}));

INSTANTIATE_TEST_SUITE_P(
    NotFound, XlookupReference,
    ::testing::Values(Case{"XLOOKUP(9,A1:A5,C1:C5)", "#N/A"}, Case{"XLOOKUP(9,A1:A5,C1:C5,)", "#N/A"},
                      Case{"XLOOKUP(9,A1:A5,C1:C5,E1:E2)", "E1:E2"}, Case{"SUM(XLOOKUP(9,A1:A5,C1:C5,D1:D2))", "300"},
                      Case{"XLOOKUP(9,A1:A5,C1:C5,\"none\")", "\"none\""},
                      Case{"XLOOKUP(9,A1:A5,C1:C5,1/0)", "#DIV/0!"}, Case{"XLOOKUP(3,A1:A5,C1:C5,1/0)", "C3"}));

INSTANTIATE_TEST_SUITE_P(
    Errors, XlookupReference,
    ::testing::Values(Case{"XLOOKUP(1/0,A1:A5,C1:C5)", "#DIV/0!"}, Case{"XLOOKUP(3,A1:A5,C1:C5,,7)", "#VALUE!"},
                      Case{"XLOOKUP(3,A1:A5,C1:C5,,0,0)", "#VALUE!"}, Case{"XLOOKUP(3,A1:A5,C1:C5,,\"x\")", "#VALUE!"},
                      // a mode given as an array makes XMATCH answer with an array: no position
                      Case{"XLOOKUP(3,A1:A5,C1:C5,,{0,1})", "#VALUE!"}));

// Calls the reference form does not take: their results are values from the table implementation.
INSTANTIATE_TEST_SUITE_P(
    TableImplementation, XlookupReference,
    ::testing::Values(
        Case{"XLOOKUP({3},A1:A5,C1:D5)", "30"}, Case{"XLOOKUP({1;3},A1:A5,C1:C5)", "{10;30}"},
        Case{"XLOOKUP(A1:A2,A1:A5,E1:E5)", "{\"e1\";\"e2\"}"}, Case{"XLOOKUP(1,A1,C1:D1)", "{10,100}"},
        Case{"XLOOKUP(1,A1,C1:C2)", "{10;20}"}, Case{"XLOOKUP(2,{1;2;3;3;5},C1:C5)", "20"},
        Case{"XLOOKUP(2,A1:A5,{1;2;3;4;5})", "2"}, Case{"XLOOKUP(3,A1:A5,C1:C4)", "#VALUE!"},
        Case{"XLOOKUP(3,A1:B5,C1:C5)", "#VALUE!"}, Case{"XLOOKUP(3,(A1:A2,A3:A5),C1:C5)", "#VALUE!"},
        Case{"XLOOKUP(9,A1,C1,E1:E2)", "{\"e1\";\"e2\"}"}, Case{"XLOOKUP(3,A1:A5)", "#VALUE!"},
        Case{"XLOOKUP(3,A1:A5,C1:C5,0,0,1,1)", "#VALUE!"}));

TEST(XlookupInCells, TheReferenceSpillsAndFollowsItsCells) {
  TestBook book = xlookup_book();
  book.formula("G5", "XLOOKUP(3,A1:A5,C1:D5)");
  book.formula("G7", "SUM(XLOOKUP(3,A1:A5,C1:D5))");
  book.recalc();
  EXPECT_EQ(book.show_at("G5"), "30");
  EXPECT_EQ(book.show_at("H5"), "300");
  EXPECT_EQ(book.show_at("G7"), "330");

  book.set("D3", 1);
  book.changed({"D3"});
  EXPECT_EQ(book.show_at("H5"), "1");
  EXPECT_EQ(book.show_at("G7"), "31");

  book.set("A3", 7);  // the first 3 is now in row 4
  book.changed({"A3"});
  EXPECT_EQ(book.show_at("G5"), "40");
  EXPECT_EQ(book.show_at("G7"), "440");
}

}  // namespace
}  // namespace quorvel::calc::testing
