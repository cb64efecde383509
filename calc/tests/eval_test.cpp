// The expression evaluator and the evaluation context: every kind of node, the reference operators,
// the depth guard, operator chains, reading ranges as values and the one-shot entry points.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/cell_eval.hpp"
#include "calc/tests/test_book.hpp"
#include "formula/parser.hpp"

namespace quorvel::calc::testing {
namespace {

using formula::make_binary_node;
using formula::make_number;
using formula::make_paren;

TestBook sample_book() {
  TestBook book;
  book.add_sheet("Sheet2").add_sheet("Sheet3");
  for (int i = 1; i <= 10; ++i) book.set(cell("A", i), i);
  book.set("B1", 2).set("B2", txt("txt")).set("C1", txt("c"));
  book.set("Sheet2!A1", 20).set("Sheet3!A1", 30);
  return book;
}

struct ResultCase {
  const char* formula;
  const char* at;
  const char* expected;  // show_result text
};

class EvalResults : public ::testing::TestWithParam<ResultCase> {};

TEST_P(EvalResults, Evaluate) {
  const TestBook book = sample_book();
  const ResultCase& c = GetParam();
  EXPECT_EQ(book.show_result(c.formula, c.at), c.expected) << c.formula << " at " << c.at;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EvalResults,
    ::testing::Values(
        ResultCase{"-0", "A1", "0"}, ResultCase{"\"t\"", "A1", "\"t\""}, ResultCase{"TRUE", "A1", "TRUE"},
        ResultCase{"#N/A", "A1", "#N/A"}, ResultCase{"{1,2;3,4}", "A1", "{1,2;3,4}"},
        ResultCase{"A1:B2", "Z1", "A1:B2"}, ResultCase{"(A1:B2)", "Z1", "A1:B2"}, ResultCase{"A1", "Z1", "A1"},
        // Reference operators.
        ResultCase{"A1:C2 B1:D4", "Z1", "B1:C2"}, ResultCase{"A1:A3 C1:C3", "Z1", "#NULL!"},
        ResultCase{"(A1,B1) C1", "Z1", "#NULL!"}, ResultCase{"(A1,C3):B2", "Z1", "A1:C3"},
        ResultCase{"(A1,B1)", "Z1", "A1,B1"}, ResultCase{"A1:B2:D1", "Z1", "A1:D2"},
        ResultCase{"(A1,B1):#N/A", "Z1", "#N/A"}, ResultCase{"1:A1", "Z1", "#VALUE!"},
        ResultCase{"(1,A1)", "Z1", "#VALUE!"}, ResultCase{"#REF! A1", "Z1", "#REF!"},
        // Implicit intersection.
        ResultCase{"@A1:A10", "C5", "5"}, ResultCase{"@A1:A10", "C20", "#VALUE!"},
        ResultCase{"@A1:J1", "C9", "\"c\""}, ResultCase{"@{1,2;3,4}", "A1", "1"}, ResultCase{"@(A1,B1)", "A1", "#VALUE!"},
        // Spill reference on cells that spill nothing.
        ResultCase{"A1#", "Z1", "#REF!"}, ResultCase{"Sheet2!A1#", "Z1", "#REF!"},
        // Values of references.
        ResultCase{"A1+0", "Z1", "1"}, ResultCase{"-A2", "Z1", "-2"}, ResultCase{"{1,2}+A1:A2", "Z1", "{2,3;3,4}"},
        ResultCase{"(A1,B1)+1", "Z1", "#VALUE!"},
        // Invoke of things that are no lambda.
        ResultCase{"(1)(2)", "Z1", "#VALUE!"}, ResultCase{"(#REF!)(2)", "Z1", "#REF!"}));

// Formulas read from files that intersect implicitly carry "@" where such a file meant one cell: each
// cuts a reference to the cell in the formula's row or column, and an array to its first element.
INSTANTIATE_TEST_SUITE_P(
    LegacyIntersections, EvalResults,
    ::testing::Values(ResultCase{"SUM(@A1:A5*@A1:A5)", "C3", "9"}, ResultCase{"SUM(@A1:A5*@A1:A5)", "C6", "#VALUE!"},
                      ResultCase{"@A1:A10*2", "B3", "6"}, ResultCase{"@INDEX(A:A,0)", "D4", "4"},
                      ResultCase{"@MMULT({1,2;3,4},{1,2;3,4})", "Z1", "7"}, ResultCase{"@ROW(A3:A9)", "Z1", "3"},
                      ResultCase{"@IF(A1>0,A1:A10,0)", "C7", "7"}, ResultCase{"@OFFSET(A1,0,0,5,1)", "C2", "2"},
                      ResultCase{"SUM(IF(A1>0,A1:A3,0))", "C9", "6"}));

INSTANTIATE_TEST_SUITE_P(
    Sheets, EvalResults,
    ::testing::Values(ResultCase{"Sheet3:Sheet1!A1", "A1", "A1,s1!A1,s2!A1"},
                      ResultCase{"Sheet1:Sheet3!A1", "A1", "A1,s1!A1,s2!A1"},
                      ResultCase{"sheet2!a1", "A1", "s1!A1"}, ResultCase{"Nope!A1", "A1", "#REF!"},
                      ResultCase{"Sheet1:Nope!A1", "A1", "#REF!"}, ResultCase{"5:3", "A1", "3:5"},
                      ResultCase{"C:A", "A1", "A:C"}, ResultCase{"B2:A1", "Z9", "A1:B2"},
                      ResultCase{"A1", "Sheet2!B5", "A1"}, ResultCase{"Sheet2!A1+Sheet3!A1", "A1", "50"}));

struct ValueCase {
  const char* formula;
  const char* expected;
};

class OneShot : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OneShot, EvaluateFormulaText) {
  const TestBook book = sample_book();
  EXPECT_EQ(book.show_eval(GetParam().formula, "Z1"), GetParam().expected) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(Entry, OneShot,
                         ::testing::Values(ValueCase{"==1", "1"}, ValueCase{"=1+", "#NAME?"}, ValueCase{"A3", "3"},
                                           ValueCase{"A1:B2", "{1,2;2,\"txt\"}"}, ValueCase{"(A1,B1)", "#VALUE!"},
                                           ValueCase{"", "#NAME?"}));

// A reference larger than 16,384 cells reads only up to the sheet's used range, never before its
// own top-left cell; on an empty sheet it reads as its top-left cell alone.
TEST(EvalReadRange, ClipsLargeRectanglesToTheUsedRange) {
  TestBook book;
  book.add_sheet("Empty");
  book.set("A1", 1).set("C5", 5);
  EXPECT_EQ(book.show_eval("B2:Z1000"), "{<empty>,<empty>;<empty>,<empty>;<empty>,<empty>;<empty>,5}");
  EXPECT_EQ(book.show_eval("D7:Z1000"), "{<empty>}");
  EXPECT_EQ(book.show_eval("A:A"), "{1;<empty>;<empty>;<empty>;<empty>}");
  EXPECT_EQ(book.show_eval("Empty!A:B"), "{<empty>}");
  EXPECT_EQ(book.show_eval("B2:C3"), "{<empty>,<empty>;<empty>,<empty>}");  // small: not clipped
}

// The depth guard: a node 399 levels below the formula's top node is evaluated, one 400 levels
// below gives #CALC!, which then travels like any other error. Parentheses inside parentheses add
// no level (the parser does not count them either).
TEST(EvalDepth, NodesBeyondTheLimitGiveCalc) {
  auto nested = [](int levels) {
    formula::ExprPtr e = make_number(7);
    for (int i = 0; i < levels; ++i) e = formula::make_unary(formula::UnaryOp::Plus, e);
    return e;
  };
  TestBook book;
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *nested(399))), "7");
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *nested(400))), "#CALC!");
  const formula::ExprPtr sum = make_binary_node(formula::BinaryOp::Add, make_number(1), nested(399));
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *sum)), "#CALC!");
  formula::ExprPtr grouped = nested(398);
  for (int i = 0; i < 4000; ++i) grouped = make_paren(grouped);
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *grouped)), "7");
}

TEST(EvalDepth, LongOperatorChainsEvaluate) {
  formula::ExprPtr e = make_number(0);
  for (int i = 0; i < 5000; ++i) e = make_binary_node(formula::BinaryOp::Add, e, make_number(1));
  TestBook book;
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *e)), "5000");
  // Every operand is evaluated and the left error wins.
  formula::ExprPtr f = make_binary_node(formula::BinaryOp::Add, make_number(1), formula::make_error(ErrorKind::Ref));
  for (int i = 0; i < 100; ++i) f = make_binary_node(formula::BinaryOp::Mul, f, formula::make_error(ErrorKind::NA));
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *f)), "#REF!");
}

TEST(EvalNumbers, NonFiniteLiteralsGiveNum) {
  TestBook book;
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *make_number(1.0 / 0.0))), "#NUM!");
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *make_number(-0.0))), "0");
  EXPECT_FALSE(std::signbit(evaluate_expr_at(book.wb, 0, 0, 0, *make_number(-0.0)).as_number()));
}

// Trees the parser does not produce but the evaluator must take: a range operator across sheets, the
// spill operator on values, an array constant holding a reference.
TEST(EvalTrees, NodesBeyondTheParser) {
  TestBook book = sample_book();
  auto ref = [](std::string sheet, std::uint32_t row, std::uint32_t col) {
    formula::FormulaRef r;
    if (!sheet.empty()) r.sheet = formula::RefSheet::one(sheet);
    r.area = formula::RefArea::make_cell(formula::CellAddress{row, col, false, false});
    return formula::make_ref(r);
  };
  auto result = [&](const formula::ExprPtr& e) { return show(evaluate_expr_at(book.wb, 0, 0, 25, *e)); };
  EXPECT_EQ(result(make_binary_node(formula::BinaryOp::Range, ref("", 0, 0), ref("Sheet2", 1, 1))), "#VALUE!");
  EXPECT_EQ(result(make_binary_node(formula::BinaryOp::Range, ref("", 0, 0), ref("Sheet1", 1, 1))), "{1,2;2,\"txt\"}");
  EXPECT_EQ(result(formula::make_unary(formula::UnaryOp::Spill, formula::make_error(ErrorKind::Div0))), "#DIV/0!");
  EXPECT_EQ(result(formula::make_unary(formula::UnaryOp::Spill, make_number(1))), "#REF!");
  formula::Expr::Array holding;
  formula::FormulaRef block;
  block.area = formula::RefArea::make_range(formula::CellAddress{0, 0, false, false}, formula::CellAddress{1, 1, false, false});
  holding.rows = {{formula::make_ref(block)}};
  EXPECT_EQ(result(formula::make_expr(holding)), "{{1,2;2,\"txt\"}}");
}

TEST(EvalArrayConstant, RaggedRowsGiveValue) {
  formula::Expr::Array ragged;
  ragged.rows = {{make_number(1), make_number(2)}, {make_number(3)}};
  TestBook book;
  EXPECT_EQ(show(evaluate_expr_at(book.wb, 0, 0, 0, *formula::make_expr(ragged))), "#VALUE!");
}

TEST(EvalOneShot, RandomSequenceRestartsForEveryEvaluation) {
  TestBook book;
  const Value a = book.eval("RAND()");
  const Value b = book.eval("RAND()");
  ASSERT_TRUE(a.is_number());
  EXPECT_EQ(a.as_number(), b.as_number());
  EXPECT_GE(a.as_number(), 0.0);
  EXPECT_LT(a.as_number(), 1.0);
  std::uint64_t state = ONE_SHOT_RANDOM_SEED;
  EXPECT_EQ(next_random_from(state), a.as_number());
}

TEST(EvalClock, SerialOfTheSystemTime) {
  EXPECT_EQ(filetime_to_serial(0), 46302.5);
  EXPECT_EQ(filetime_to_serial(116'444'736'000'000'000ull), 25569.0);
  EXPECT_DOUBLE_EQ(filetime_to_serial(116'444'736'000'000'000ull + 864'000'000'000ull / 2), 25569.5);
  const double now = filetime_to_serial(system_filetime());
  EXPECT_GT(now, 45000.0);
}

// eval_number_arg_or: trimmed text, arrays by their first element, omitted arguments.
TEST(EvalContextSteps, NumberArguments) {
  TestBook book;
  auto tree = formula::parse_formula("F(\" 3 \",\"x\",{5,6},,#N/A,TRUE)");
  ASSERT_TRUE(tree.ok());
  const auto& args = (*tree)->as<formula::Expr::Call>()->args;
  const CellMap<formula::ExprPtr> none;
  std::uint64_t random = 1;
  RecalcContext source(book.wb, none, random, 0, false);
  EvalContext ctx;
  ctx.source = &source;
  ctx.depth = 1;
  const std::size_t n = args.size();
  EXPECT_EQ(*eval_number_arg_or(ctx, args, n, 0, -1), 3);
  EXPECT_EQ(eval_number_arg_or(ctx, args, n, 1, -1).error(), ErrorKind::Value);
  EXPECT_EQ(*eval_number_arg_or(ctx, args, n, 2, -1), 5);
  EXPECT_EQ(*eval_number_arg_or(ctx, args, n, 3, -1), -1);
  EXPECT_EQ(eval_number_arg_or(ctx, args, n, 4, -1).error(), ErrorKind::NA);
  EXPECT_EQ(*eval_number_arg_or(ctx, args, n, 5, -1), 1);
  EXPECT_EQ(*eval_number_arg_or(ctx, args, n, 9, -1), -1);
  EXPECT_EQ(ctx.depth, 1u);
}

TEST(EvalContextSteps, HeaderBindings) {
  const core::Array db{2, 3, {txt(" Price "), num(1), txt("  "), num(5), num(6), num(7)}};
  const auto price = header_binding(db, 1, 0);
  ASSERT_TRUE(price.has_value());
  EXPECT_EQ(price->name, "Price");
  EXPECT_EQ(show(price->value.value()), "5");
  EXPECT_FALSE(header_binding(db, 1, 1).has_value());  // a number is no header
  EXPECT_FALSE(header_binding(db, 1, 2).has_value());  // blank header
  EXPECT_FALSE(header_binding(db, 1, 3).has_value());  // outside
  EXPECT_EQ(show(header_binding(db, 9, 0)->value.value()), "<empty>");
}

// A lambda applied to arguments: its parameters bound in order, the caller's bindings restored.
TEST(EvalInvoke, LambdaValuesApply) {
  TestBook book;
  auto body = formula::parse_formula("x+1");
  ASSERT_TRUE(body.ok());
  auto fn = std::make_shared<Lambda>();
  fn->params = {"x"};
  fn->body = *body;
  const CellMap<formula::ExprPtr> none;
  std::uint64_t random = 1;
  RecalcContext source(book.wb, none, random, 0, false);
  EvalContext ctx;
  ctx.source = &source;
  ctx.depth = 1;
  ctx.bindings.push_back(Binding{"f", EvalResult::lambda(fn)});
  auto run = [&](std::string_view text) {
    auto tree = formula::parse_formula(text);
    return TestBook::describe(eval_expr(ctx, **tree));
  };
  EXPECT_EQ(run("f(2)"), "3");
  EXPECT_EQ(run("F(A1:A2)"), "{1;1}");
  EXPECT_EQ(run("f()"), "1");  // one parameter, no argument: bound to Empty
  EXPECT_EQ(run("f(1,2)"), "#VALUE!");
  EXPECT_EQ(run("(f)(41)"), "42");
  EXPECT_EQ(run("f"), "<lambda>");
  EXPECT_EQ(run("f+1"), "#CALC!");
  EXPECT_EQ(ctx.bindings.size(), 1u);
}

}  // namespace
}  // namespace quorvel::calc::testing
