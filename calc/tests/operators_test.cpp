// Operators on values: coercion, broadcasting, error precedence and the numeric edge rules.

#include <gtest/gtest.h>

#include <string>

#include "calc/operators.hpp"
#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing::operators_test {
namespace {

// Checks operators by two routes: formula text evaluated in a small book, and direct calls to
// apply_binary and apply_unary where a test needs very large operands or a chosen date system. The
// formula cases share one parameterised test, which builds a fresh book for each case.
struct FormulaCase {
  const char* formula;
  const char* expected;
};

class OperatorFormulas : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(OperatorFormulas, Evaluate) {
  TestBook book;
  // B1 is numeric text with spaces around it, B2 is text that is no number, B3 is plain numeric
  // text. Z99, used by several cases, is left unset to stand for an empty cell.
  book.set("B1", txt(" 3 ")).set("B2", txt("abc")).set("B3", txt("5"));
  EXPECT_EQ(book.show_eval(GetParam().formula, "H9"), GetParam().expected) << GetParam().formula;
}

// Arithmetic coerces text but comparison does not: "3"+1 is 4, while "1"=1 is FALSE. Comparison
// ranks numbers below text and below booleans, so TRUE>1 holds. An empty cell equals 0, "" and
// FALSE alike. Unary plus leaves text alone but turns TRUE into 1 and an empty cell into 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorFormulas,
    ::testing::Values(
        // Broadcasting.
        FormulaCase{"{1,2,3}+{10;20}", "{11,12,13;21,22,23}"}, FormulaCase{"{1,2}+{1,2,3}", "{2,4,#N/A}"},
        FormulaCase{"{1;2}*{1,2;3,4;5,6}", "{1,2;6,8;#N/A,#N/A}"}, FormulaCase{"{1,2}*10", "{10,20}"},
        FormulaCase{"10-{1,2}", "{9,8}"}, FormulaCase{"{1,\"a\"}&\"x\"", "{\"1x\",\"ax\"}"},
        // Coercion.
        FormulaCase{"\"3\"+1", "4"}, FormulaCase{"B1+1", "4"}, FormulaCase{"B2+1", "#VALUE!"},
        FormulaCase{"TRUE+TRUE", "2"}, FormulaCase{"Z99+1", "1"},
        // Error precedence: a held error beats a coercion failure; the left error wins.
        FormulaCase{"\"abc\"+#N/A", "#N/A"}, FormulaCase{"#DIV/0!+#N/A", "#DIV/0!"},
        FormulaCase{"#N/A=#N/A", "#N/A"}, FormulaCase{"\"x\"&#REF!", "#REF!"}, FormulaCase{"\"a\"*\"b\"", "#VALUE!"},
        // Numeric kernels.
        FormulaCase{"1/0", "#DIV/0!"}, FormulaCase{"0^0", "#NUM!"}, FormulaCase{"0^-1", "#DIV/0!"},
        FormulaCase{"0^2", "0"}, FormulaCase{"(-8)^(1/3)", "#NUM!"}, FormulaCase{"1E308*10", "#NUM!"},
        FormulaCase{"2^10", "1024"}, FormulaCase{"-0*1", "0"},
        // Concatenation.
        FormulaCase{"1&TRUE", "\"1TRUE\""}, FormulaCase{"1/3&\"\"", "\"0.333333333333333\""},
        // Comparisons.
        FormulaCase{"\"a\"=\"A\"", "TRUE"}, FormulaCase{"1<\"a\"", "TRUE"}, FormulaCase{"\"1\"=1", "FALSE"},
        FormulaCase{"Z99=0", "TRUE"}, FormulaCase{"Z99=\"\"", "TRUE"}, FormulaCase{"Z99=FALSE", "TRUE"},
        FormulaCase{"TRUE>1", "TRUE"}, FormulaCase{"0.1+0.2=0.3", "TRUE"}, FormulaCase{"2<>2", "FALSE"},
        FormulaCase{"3>=3", "TRUE"}, FormulaCase{"\"b\"<=\"A\"", "FALSE"},
        // Unary operators.
        FormulaCase{"-B3", "-5"}, FormulaCase{"+B2", "\"abc\""}, FormulaCase{"-B2", "#VALUE!"},
        FormulaCase{"50%", "0.5"}, FormulaCase{"-{1,\"x\"}", "{-1,#VALUE!}"}, FormulaCase{"+Z99", "0"},
        FormulaCase{"+TRUE", "1"}, FormulaCase{"-#N/A", "#N/A"}));

TEST(Operators, ConcatenationLengthLimit) {
  const std::string half(65'534, 'x');
  const Value a = txt(half);
  const Value b_ok = txt(half);
  // One byte more than b_ok, making 131,069 in all, so the two checks pin the limit exactly.
  const Value b_long = txt(half + "y");
  EXPECT_TRUE(apply_binary(formula::BinaryOp::Concat, a, b_ok, false).is_text());  // 131,068 bytes
  EXPECT_EQ(show(apply_binary(formula::BinaryOp::Concat, a, b_long, false)), "#VALUE!");
}

TEST(Operators, DateTextReadInTheWorkbookDateSystem) {
  const Value date = txt("1904-01-02");
  // The last argument selects the 1904 date system, where 1 January 1904 is day 0 and this date is
  // 1. The 1900 system numbers the same day 1463, so the flag must reach text coercion.
  EXPECT_EQ(show(apply_binary(formula::BinaryOp::Add, date, num(0), true)), "1");
  EXPECT_EQ(show(apply_binary(formula::BinaryOp::Add, date, num(0), false)), "1463");
}

// A hostile broadcast (a million rows against a million columns) is refused before anything is
// allocated, as is any array result above ten million cells.
TEST(Operators, BroadcastResultIsCapped) {
  // The operands really are allocated at full length; only the result's size is under test.
  auto column = [](std::uint64_t n) {
    return core::array_value(core::Array{n, 1, std::vector<Value>(static_cast<std::size_t>(n), num(1))});
  };
  auto row = [](std::uint64_t n) {
    return core::array_value(core::Array{1, n, std::vector<Value>(static_cast<std::size_t>(n), num(1))});
  };
  EXPECT_EQ(show(apply_binary(formula::BinaryOp::Add, column(1'000'000), row(1'000'000), false)), "#NUM!");
  // 1,000 x 10,001 is 10,001,000 cells, just past the cap, whereas the pair above is far beyond
  // it.
  EXPECT_EQ(show(apply_binary(formula::BinaryOp::Add, column(1000), row(10'001), false)), "#NUM!");
  // Unary operators obey the same cap, here exceeded by a single cell.
  EXPECT_EQ(show(apply_unary(formula::UnaryOp::Neg, row(10'000'001), false)), "#NUM!");
  // An ordinary broadcast must still work: 300 x 400 gives 120,000 cells.
  const Value ok = apply_binary(formula::BinaryOp::Add, column(300), row(400), false);
  ASSERT_TRUE(ok.is_array());
  EXPECT_EQ(ok.as_array().data.size(), 120'000u);
}

}  // namespace
}  // namespace quorvel::calc::testing::operators_test
