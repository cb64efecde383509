// LET, LAMBDA, ISOMITTED and the mapping forms: scoping of names, function arguments given as bare
// names, the size caps checked before any application, and deep recursion.

#include <gtest/gtest.h>

#include <string>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

// Builds the small sheet these tests evaluate formulas against: 1, 2, 3 in A1:A3 and 10, 20 in
// B1:B2. Formula tables feed one parameterised test, while separate tests cover scoping, size
// caps, recursion, random numbers and spilling. Expected values depend on these cells, so changing
// one alters results such as SUM(x) over A1:A3, which is 6.
TestBook lambda_book() {
  TestBook book;
  book.set("A1", 1).set("A2", 2).set("A3", 3).set("B1", 10).set("B2", 20);
  return book;
}

struct LambdaCase {
  const char* formula;
  const char* expected;
};

class LambdaForms : public ::testing::TestWithParam<LambdaCase> {};

TEST_P(LambdaForms, Evaluate) {
  const TestBook book = lambda_book();
  EXPECT_EQ(book.show_eval(GetParam().formula, "Z1"), GetParam().expected) << GetParam().formula;
}

// A lambda keeps the names visible where it was written: f(1) gives 1+10=11 although the call sits
// where a is 100. A LET name is not visible inside its own definition, hence #NAME? for f calling
// f. An error bound to a name surfaces only if the name is used, and an argument left empty, as in
// (1,), counts as omitted.
INSTANTIATE_TEST_SUITE_P(
    LetAndLambda, LambdaForms,
    ::testing::Values(
        LambdaCase{"LET(x,2,y,x+1,x*y)", "6"}, LambdaCase{"LET(x,1)", "#VALUE!"}, LambdaCase{"LET(1,2,3)", "#VALUE!"},
        LambdaCase{"LET(x,A1:A3,SUM(x))", "6"}, LambdaCase{"LET(x,1/0,5)", "5"}, LambdaCase{"LET(x,1/0,x)", "#DIV/0!"},
        LambdaCase{"LET(x,1,LET(x,2,x)+x)", "3"}, LambdaCase{"LET(X,1,x)", "1"},
        LambdaCase{"LAMBDA(x,x+1)(2)", "3"}, LambdaCase{"LAMBDA(x,x+1)", "#CALC!"}, LambdaCase{"LAMBDA(1,2)", "#VALUE!"},
        LambdaCase{"LAMBDA(5)()", "5"},
        LambdaCase{"LET(a,10,f,LAMBDA(x,x+a),LET(a,100,f(1)))", "11"},
        LambdaCase{"LET(f,LAMBDA(n,f(n)),f(1))", "#NAME?"},
        LambdaCase{"LET(f,LAMBDA(x,LAMBDA(y,x+y)),g,f(10),g(5))", "15"},
        LambdaCase{"LAMBDA(x,ISOMITTED(x))()", "TRUE"}, LambdaCase{"LAMBDA(x,ISOMITTED(x))(0)", "FALSE"},
        LambdaCase{"LAMBDA(x,y,ISOMITTED(y))(1,)", "TRUE"}, LambdaCase{"ISOMITTED(q)", "FALSE"},
        LambdaCase{"ISOMITTED()", "FALSE"}));

// Unequal arrays pad with #N/A, and a lambda returning an array contributes its first element, so
// {7,8} becomes 7. SCAN runs row by row: 1, 1*2=2, 2*3=6, 6*4=24. REDUCE may carry an array:
// {1,2}+1 is {2,3}, then +2 is {4,5}. MAKEARRAY truncates its sizes, so 1.9 by 2.9 makes one row
// of two.
INSTANTIATE_TEST_SUITE_P(
    Mapping, LambdaForms,
    ::testing::Values(
        LambdaCase{"MAP({1,2;3,4},LAMBDA(v,v*10))", "{10,20;30,40}"},
        LambdaCase{"MAP({1,2},{10;20},LAMBDA(a,b,a+b))", "{11,12;21,22}"},
        LambdaCase{"MAP({1,2,3},{1,2},LAMBDA(a,b,a+b))", "{2,4,#N/A}"},
        LambdaCase{"MAP(A1:B2,SUM)", "{1,10;2,20}"}, LambdaCase{"MAP(A1:A3,abs)", "{1;2;3}"},
        LambdaCase{"LET(SUM,LAMBDA(p,p*2),MAP(A1:A2,SUM))", "{2;4}"},
        LambdaCase{"MAP(A1:B2,5)", "#VALUE!"}, LambdaCase{"MAP(A1:A2)", "#VALUE!"},
        LambdaCase{"MAP({1,2},LAMBDA(v,{7,8}))", "{7,7}"}, LambdaCase{"MAP({1,0},LAMBDA(v,1/v))", "{1,#DIV/0!}"},
        LambdaCase{"MAP(5,LAMBDA(v,v+1))", "{6}"},
        LambdaCase{"REDUCE(0,{1,2,3},LAMBDA(a,v,a+v))", "6"}, LambdaCase{"SCAN(0,{1,2,3},LAMBDA(a,v,a+v))", "{1,3,6}"},
        LambdaCase{"SCAN(1,{1,2;3,4},LAMBDA(a,v,a*v))", "{1,2;6,24}"},
        LambdaCase{"REDUCE(0,{1,2},LAMBDA(a,a))", "#VALUE!"}, LambdaCase{"REDUCE(0,{1,2})", "#VALUE!"},
        LambdaCase{"REDUCE(0,A1:A3,SUM)", "6"}, LambdaCase{"REDUCE({1,2},{1,2},LAMBDA(a,v,a+v))", "{4,5}"},
        LambdaCase{"BYROW({1,2;3,4},LAMBDA(r,SUM(r)))", "{3;7}"}, LambdaCase{"BYCOL({1,2;3,4},LAMBDA(c,SUM(c)))", "{4,6}"},
        LambdaCase{"BYROW({1,2},LAMBDA(r,r))", "{1}"}, LambdaCase{"BYROW({1,2},LAMBDA(r))", "#VALUE!"},
        LambdaCase{"BYCOL(A1:B2,MAX)", "{2,20}"},
        LambdaCase{"MAKEARRAY(2,3,LAMBDA(r,c,r*10+c))", "{11,12,13;21,22,23}"},
        LambdaCase{"MAKEARRAY(0,3,LAMBDA(r,c,r))", "#VALUE!"}, LambdaCase{"MAKEARRAY(5000,5000,LAMBDA(r,c,r))", "#VALUE!"},
        LambdaCase{"MAKEARRAY(1E9,1E9,LAMBDA(r,c,r))", "#VALUE!"},
        LambdaCase{"MAKEARRAY(4000,3000,LAMBDA(r,c,1/0))", "#NUM!"},
        LambdaCase{"MAKEARRAY(2,2,LAMBDA(r,r))", "#VALUE!"}, LambdaCase{"MAKEARRAY(1/0,\"x\",LAMBDA(r,c,r))", "#DIV/0!"},
        LambdaCase{"MAKEARRAY(1.9,2.9,LAMBDA(r,c,c))", "{1,2}"}));

TEST(LambdaScope, DefinedNameTakesAFunctionName) {
  TestBook book = lambda_book();
  // A workbook name wins over the built-in of the same name: the built-in SUM would give {1;2},
  // the defined lambda gives {101;102}.
  book.wb.names.mut().push_back(model::DefinedName{"SUM", std::nullopt, "LAMBDA(x,x+100)", "", false});
  EXPECT_EQ(book.show_eval("MAP(A1:A2,SUM)", "Z1"), "{101;102}");
}

TEST(LambdaScope, GroupbyTakesABareFunctionName) {
  TestBook book;
  book.set("A1", txt("b")).set("A2", txt("a")).set("A3", txt("b")).set("B1", 1).set("B2", 2).set("B3", 3);
  // Groups come out sorted, not in sheet order: a holds 2, b holds 1+3=4, and a total row follows
  // by default.
  EXPECT_EQ(book.show_eval("GROUPBY(A1:A3,B1:B3,SUM)", "Z1"), "{\"a\",2;\"b\",4;\"Total\",6}");
  EXPECT_EQ(book.show_eval("GROUPBY(A1:A3,B1:B3,max,,0)", "Z1"), "{\"a\",2;\"b\",3}");
  // A local name hides the function here too, and its number then selects the aggregate: 9 sums,
  // so b is 4, while 1 in the next check averages, so b is (1+3)/2=2.
  EXPECT_EQ(book.show_eval("LET(SUM,9,GROUPBY(A1:A3,B1:B3,SUM,,0))", "Z1"), "{\"a\",2;\"b\",4}");
  EXPECT_EQ(book.show_eval("LET(SUM,1,GROUPBY(A1:A3,B1:B3,SUM,,0))", "Z1"), "{\"a\",2;\"b\",2}");
  EXPECT_EQ(book.show_eval("PIVOTBY(A1:A3,A1:A3,B1:B3,COUNT,,0,,0)", "Z1"),
            "{<empty>,\"a\",\"b\";\"a\",1,<empty>;\"b\",<empty>,2}");
}

// Each operand is small, 4,000 and 3,000 cells; only their broadcast shape, 12 million cells,
// passes the cap.
TEST(LambdaScope, MapLimitsComeBeforeAnyCall) {
  TestBook book = lambda_book();
  // 4,000 x 3,000 cells: past the array result cap, refused before the lambda would run.
  EXPECT_EQ(book.show_eval("MAP(MAKEARRAY(4000,1,LAMBDA(r,c,r)),MAKEARRAY(1,3000,LAMBDA(r,c,c)),LAMBDA(a,b,a+b))", "Z1"),
            "#NUM!");
}

TEST(LambdaScope, DeepRecursionEndsInCalc) {
  const TestBook book = lambda_book();
  // The lambda receives itself as g because f is not in scope inside its own definition. The
  // recursive call is the last step, yet its depth still counts, and the whole formula yields
  // #CALC!.
  EXPECT_EQ(book.show_eval("LET(f,LAMBDA(g,n,IF(n=0,0,g(g,n-1))),f(f,100000))", "Z1"), "#CALC!");
  // Guards the other side: twenty nested calls, each adding 1, must still complete.
  EXPECT_EQ(book.show_eval("LET(f,LAMBDA(g,n,IF(n=0,0,1+g(g,n-1))),f(f,20))", "Z1"), "20");
}

TEST(RandArray, OneOffEvaluationFollowsTheGenerator) {
  // xorshift64* from 0x123456789ABCDEF0, one step per cell in row-major order.
  const TestBook book = lambda_book();
  const Value v = book.eval("RANDARRAY(2,2)", "Z1");
  ASSERT_TRUE(v.is_array());
  // Row-major order: want[2] is row 2, column 1. A change to the seed, the generator or the order
  // of draws breaks these values.
  const double want[] = {0.7186738571089615, 0.2617029661552057, 0.5131442332891584, 0.08786445836563361};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(v.as_array().data[i].as_number(), want[i]) << i;
  // Whole numbers from 1 to 6 reuse the same first two draws, so each evaluation restarts from the
  // seed: 0.7187*6 is 4.31, floored to 4, plus 1 gives 5; 0.2617*6 is 1.57, giving 2.
  EXPECT_EQ(book.show_eval("RANDARRAY(1,2,1,6,TRUE)", "Z1"), "{5,2}");
}

TEST(LambdaScope, SpillsFromACell) {
  TestBook book = lambda_book();
  // Only D1 holds a formula; D3 gets its value from the spill, so after A3 becomes 5 it must be
  // refreshed through D1 to show 10.
  book.formula("D1", "MAP(A1:A3,LAMBDA(x,x*2))");
  book.recalc();
  EXPECT_EQ(book.show_at("D1"), "2");
  EXPECT_EQ(book.show_at("D3"), "6");
  book.set("A3", 5);
  book.changed({"A3"});
  EXPECT_EQ(book.show_at("D3"), "10");
}

}  // namespace
}  // namespace quorvel::calc::testing
