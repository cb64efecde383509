// Function calls: the conditional special forms, CHOOSE, SWITCH, TEXT, the generic path through the
// registry with its SUM/COUNT/AVERAGE fold, and the argument rules of SUMIF and the database
// functions.

#include <gtest/gtest.h>

#include <string>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

TestBook call_book() {
  TestBook book;
  book.set("A1", 1).set("A2", 2).set("A3", 3).set("B1", txt("5")).set("B2", Value::boolean(true));
  book.set("C1", 1).set("C2", err(ErrorKind::NA)).set("C3", 3);
  // A database with a computed criterion (E10 tests the record's Amount through a formula).
  book.set("E1", txt("Region")).set("F1", txt("Amount"));
  book.set("E2", txt("East")).set("F2", 120).set("E3", txt("West")).set("F3", 80).set("E4", txt("East")).set("F4", 50);
  book.set("E9", txt("Test")).formula("E10", "F2>100");
  book.set("G9", txt("Test")).formula("G10", "Amount>60");
  book.recalc();  // criteria cells hold their formulas' values
  return book;
}

struct CallCase {
  const char* formula;
  const char* expected;
};

class Calls : public ::testing::TestWithParam<CallCase> {};

TEST_P(Calls, Evaluate) {
  const TestBook book = call_book();
  EXPECT_EQ(book.show_eval(GetParam().formula, "Z1"), GetParam().expected) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(
    Conditionals, Calls,
    ::testing::Values(
        CallCase{"IF(TRUE)", "TRUE"}, CallCase{"IF(FALSE)", "FALSE"}, CallCase{"IF(FALSE,1)", "FALSE"},
        CallCase{"IF(TRUE,,2)", "0"}, CallCase{"IF(FALSE,1,)", "0"}, CallCase{"if(TRUE,1,2)", "1"},
        CallCase{"IF(A1:A3>1,\"y\")", "{FALSE;\"y\";\"y\"}"}, CallCase{"IF({TRUE,FALSE},{1;2},0)", "{1,0;2,0}"},
        CallCase{"IF({1,#N/A,0},\"a\",\"b\")", "{\"a\",#N/A,\"b\"}"}, CallCase{"IF({TRUE,TRUE},{1,2,3})", "{1,2,#N/A}"},
        CallCase{"SUM(IF(TRUE,A1:A3))", "6"}, CallCase{"IF(1/0>1,1,2)", "#DIV/0!"}, CallCase{"IF(TRUE,1,1/0)", "1"},
        CallCase{"IF(\"x\",1,2)", "#VALUE!"}, CallCase{"IF()", "#VALUE!"}, CallCase{"IF(1,2,3,4)", "#VALUE!"},
        CallCase{"IFS(FALSE,1)", "#N/A"}, CallCase{"IFS(TRUE,1,1/0,2)", "1"}, CallCase{"IFS(TRUE,1,2)", "#VALUE!"},
        CallCase{"IFS(1/0,1)", "#DIV/0!"}, CallCase{"IFS({FALSE,TRUE},1,TRUE,2)", "2"},
        CallCase{"IFNA(1/0,5)", "#DIV/0!"}, CallCase{"IFERROR(1/0,5)", "5"}, CallCase{"IFERROR({1,#N/A},0)", "{1,0}"},
        CallCase{"IFNA({#DIV/0!,#N/A},0)", "{#DIV/0!,0}"}, CallCase{"IFERROR(C1:C3,-1)", "{1;-1;3}"},
        CallCase{"SUM(IFERROR(A1:A3,0))", "6"}, CallCase{"IFNA(C2,A1:A2)", "{1;2}"}, CallCase{"IFERROR(1)", "#VALUE!"}));

INSTANTIATE_TEST_SUITE_P(
    ChooseSwitchText, Calls,
    ::testing::Values(
        CallCase{"CHOOSE(2,10,20)", "20"}, CallCase{"CHOOSE(0,10)", "#VALUE!"}, CallCase{"CHOOSE(3,10,20)", "#VALUE!"},
        CallCase{"CHOOSE(2.9,10,20)", "20"}, CallCase{"CHOOSE({1,2},10,20)", "{10,20}"},
        CallCase{"CHOOSE(1,10,1/0)", "10"}, CallCase{"CHOOSE(\"x\",1)", "#VALUE!"}, CallCase{"SUM(CHOOSE(1,A1:A3))", "6"},
        CallCase{"SWITCH(2,1,\"a\",2,\"b\")", "\"b\""}, CallCase{"SWITCH(3,1,\"a\",\"z\")", "\"z\""},
        CallCase{"SWITCH(3,1,\"a\",2,\"b\")", "#N/A"}, CallCase{"SWITCH(1,1/0,\"a\",1,\"b\")", "\"b\""},
        CallCase{"SWITCH(\"1\",1,\"a\",\"z\")", "\"z\""}, CallCase{"SWITCH(Q1,0,\"zero\",\"other\")", "\"zero\""},
        CallCase{"SWITCH(1/0,1,2)", "#DIV/0!"}, CallCase{"SWITCH(1,2)", "#VALUE!"},
        CallCase{"TEXT({1,2},\"0.0\")", "{\"1.0\",\"2.0\"}"}, CallCase{"TEXT(1/0,\"0\")", "#DIV/0!"},
        CallCase{"TEXT(1,{\"0\",\"0.00\"})", "{\"1\",\"1.00\"}"}, CallCase{"TEXT(3.14159,\"0.00\")", "\"3.14\""},
        CallCase{"TEXT(1)", "#VALUE!"}));

INSTANTIATE_TEST_SUITE_P(
    GenericPath, Calls,
    ::testing::Values(
        CallCase{"NOSUCHFN(1/0)", "#NAME?"}, CallCase{"ABS()", "#VALUE!"}, CallCase{"ABS(-2)", "2"},
        CallCase{"SUM(C1:C3,2)", "#N/A"}, CallCase{"COUNT(C1:C3,2)", "3"}, CallCase{"AVERAGE(Q1:Q9)", "#DIV/0!"},
        CallCase{"SUM(Q1:Q9)", "0"}, CallCase{"SUM(\"5\")", "5"}, CallCase{"SUM(B1)", "0"}, CallCase{"SUM(B1:B2)", "0"},
        CallCase{"COUNT(B1:B2,TRUE)", "1"}, CallCase{"AVERAGE(A1:A3,10)", "4"}, CallCase{"SUM((A1:A2,C3))", "6"},
        CallCase{"SUM(A1:A3,1E308,1E308)", "#NUM!"}, CallCase{"SUM(A1,,A2)", "3"}, CallCase{"SUM(1/0,#N/A)", "#DIV/0!"},
        CallCase{"MAX((A1:A2,C1,C3))", "3"}, CallCase{"MAX((A1:A2,C1:C3))", "#N/A"},
        CallCase{"SUMIF(A1:A3,\">1\",C3)", "0"}, CallCase{"SUMIF(A1:A3,\">1\",C1)", "#N/A"}, CallCase{"SUMIF(A1:A2,\">0\",F2)", "200"},
        CallCase{"AVERAGEIF(A1:A2,\">0\",F2:F4)", "100"}, CallCase{"SUMIF(A1:A3,\">1\")", "5"},
        CallCase{"DSUM(E1:F4,\"Amount\",E9:E10)", "120"}, CallCase{"DSUM(E1:F4,\"Amount\",G9:G10)", "200"},
        CallCase{"DSUM(E1:F4,\"Amount\",{\"Test\";\"x\"})", "0"}));


// In a recalculation SUMPRODUCT of two rectangles reads their cells where they lie; the same call
// with its references in parentheses reads them as arrays, as does a one-shot evaluation. The three
// agree on numbers, texts, booleans and blanks, on which error wins, on formula cells of the same
// pass still waiting when the call reads them, on spilled cells and on mismatched shapes.
TEST(SumproductOfRectangles, AgreesWithTheArrays) {
  struct Case {
    const char* x;
    const char* y;
    const char* expected;
  };
  const Case cases[] = {
      {"A1:A4", "E1:E4", "600"},         // formulas after the call's cell, still waiting (J1)
      {"A1:A4", "B1:B4", "300"},         // numbers
      {"A1:A6", "B1:B6", "300"},         // a text and a boolean against numbers add nothing
      {"A1:B4", "B1:C4", "1600"},        // two columns wide
      {"D1:D3", "F1:F3", "#N/A"},        // errors at one position: the first argument's
      {"F1:F3", "D1:D3", "#DIV/0!"},
      {"D2:D3", "F2:F3", "#REF!"},       // the first error by position
      {"A1:A4", "B1:B3", "#VALUE!"},     // shapes differ
      {"A1:A4", "G1:G4", "14"},          // a spilled column, a blank beneath it
      {"H1:H2", "H1:H2", "#NUM!"},       // too large a sum
      {"A1:A4", "Q1:Q4", "0"},           // blanks
      {"A1:A4", "Sheet2!A1:A4", "30"},   // another sheet
  };
  TestBook book;
  book.add_sheet("Sheet2");
  for (int r = 1; r <= 4; ++r) {
    book.set(cell("A", r), r).set(cell("B", r), 10 * r).set(cell("C", r), r + 10).set(cell("Sheet2!A", r), r);
    book.formula(cell("E", r), cell("B", r) + "*2");
  }
  book.set("A5", txt("x")).set("B5", 5).set("A6", 6).set("B6", Value::boolean(true));
  book.set("D1", err(ErrorKind::NA)).set("D2", 2).set("D3", err(ErrorKind::Ref));
  book.set("F1", err(ErrorKind::Div0)).set("F2", 1).set("F3", 1);
  book.formula("G1", "SEQUENCE(3)");
  book.set("H1", 1e200).set("H2", 1e200);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string x = cases[i].x, y = cases[i].y;
    book.formula(cell("J", i + 1), "SUMPRODUCT(" + x + "," + y + ")");
    book.formula(cell("K", i + 1), "SUMPRODUCT((" + x + "),(" + y + "))");
  }
  book.recalc();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].x) + " " + cases[i].y);
    EXPECT_EQ(book.show_at(cell("J", i + 1)), cases[i].expected);
    EXPECT_EQ(book.show_at(cell("K", i + 1)), cases[i].expected);
    EXPECT_EQ(book.show_eval(std::string("SUMPRODUCT(") + cases[i].x + "," + cases[i].y + ")", "Z1"), cases[i].expected);
  }
  // Incrementally: a waiting formula and a plain cell change, the spill stands from the last pass.
  book.set("B2", 1).changed({"B2"});
  EXPECT_EQ(book.show_at("J1"), "524");
  EXPECT_EQ(book.show_at("J2"), "262");
  EXPECT_EQ(book.show_at("K2"), "262");
  book.set("A3", 0).changed({"A3"});
  EXPECT_EQ(book.show_at("J9"), "5");
  EXPECT_EQ(book.show_at("K9"), "5");
}

// A call that reads its own cell through a rectangle meets the circle as the array path does.
TEST(SumproductOfRectangles, CircularReadsAgree) {
  TestBook book;
  book.set("A1", 1).set("A2", 2);
  book.formula("B1", "SUMPRODUCT(B1:B2,A1:A2)").formula("C1", "SUMPRODUCT((C1:C2),(A1:A2))");
  book.recalc();
  EXPECT_EQ(book.show_at("B1"), book.show_at("C1"));
  EXPECT_EQ(book.state.circular_cells.size(), 2u);
}


// Evaluated apart on threads, the calls give what the pass alone gives: over plain cells, over
// formula cells with and without their results yet, and over rectangles with empty cells.
TEST(SumproductOfRectangles, ThreadsAgree) {
  const auto fill = [](TestBook& book) {
    for (int r = 1; r <= 300; ++r) {
      book.set(cell("A", r), r % 7).set(cell("B", r), r * 0.5);
      if (r % 5 != 0) book.set(cell("C", r), r % 3);
      book.formula(cell("D", r), "A" + std::to_string(r) + "*2");
      const std::string row = std::to_string(r);
      book.formula(cell("F", r), "SUMPRODUCT(A" + row + ":B" + row + ",C" + row + ":D" + row + ")");
      book.formula(cell("G", r), "SUMPRODUCT(A1:A20,B" + row + ":B" + std::to_string(r + 19) + ")");
      book.formula(cell("H", r), "SUMPRODUCT(D1:D10,C" + row + ":C" + std::to_string(r + 9) + ")");
    }
  };
  TestBook alone;
  TestBook threads;
  fill(alone);
  fill(threads);
  alone.state.eval_threads = 1;
  threads.state.eval_threads = 4;
  threads.state.eval_thread_formulas = 64;
  for (TestBook* book : {&alone, &threads}) {
    book->recalc();
    book->set("A3", 11).set("C4", Value()).changed({"A3", "C4"});
  }
  EXPECT_GT(threads.state.evaluated_apart, 0u);
  for (int r = 1; r <= 300; ++r) {
    for (const char* c : {"F", "G", "H"}) EXPECT_EQ(threads.show_at(cell(c, r)), alone.show_at(cell(c, r))) << c << r;
  }
  EXPECT_EQ(alone.show_at("F3"), "33");  // 11 * 0 + 1.5 * 22
}

}  // namespace
}  // namespace quorvel::calc::testing
