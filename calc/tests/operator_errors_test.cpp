// Which error an operator gives when several could: an error held by the left operand, then by the
// right, then a failed coercion of the left, then of the right, then the operator's own error;
// element by element when arrays are broadcast.

#include <gtest/gtest.h>

#include <vector>

#include "calc/operators.hpp"
#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

struct FormulaCase {
  const char* formula;
  const char* expected;
};

TEST(OperatorErrors, InFormulas) {
  const FormulaCase cases[] = {
      {"\"x\"/0", "#VALUE!"},                          // a coercion failure before the kernel's #DIV/0!
      {"0/\"x\"", "#VALUE!"},
      {"\"x\"^0", "#VALUE!"},                          // and before its #NUM!
      {"#N/A<1", "#N/A"},
      {"1=#REF!", "#REF!"},
      {"#DIV/0!&#N/A", "#DIV/0!"},
      {"{1,#DIV/0!}+{#N/A,1}", "{#N/A,#DIV/0!}"},     // each element on its own
      {"{\"a\",1}+{#NUM!,\"b\"}", "{#NUM!,#VALUE!}"},  // a held error beats a failed coercion
      {"{1,2}+{1,2,#REF!}", "{2,4,#N/A}"},             // outside the left operand: its #N/A wins
      {"{1,2,#REF!}+{1,2}", "{2,4,#REF!}"},
      {"{1;2}/{0,\"x\"}", "{#DIV/0!,#VALUE!;#DIV/0!,#VALUE!}"},
      {"-{#REF!,\"x\",2}", "{#REF!,#VALUE!,-2}"},
  };
  TestBook book;
  for (const FormulaCase& c : cases) EXPECT_EQ(book.show_eval(c.formula, "H9"), c.expected) << c.formula;
}

// An array held inside an array stands for its first element when coerced, so its error is a
// coercion failure: the left one wins over the right one, and both over the kernel's error. The
// result keeps the 1 x 1 shape of the operands.
TEST(OperatorErrors, CoercionFailuresLeftFirst) {
  auto nested = [](Value inner) {
    return core::array_value(core::Array{1, 1, {core::array_value(core::Array{1, 1, {std::move(inner)}})}});
  };
  struct Case {
    formula::BinaryOp op;
    Value left;
    Value right;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {formula::BinaryOp::Add, nested(err(ErrorKind::Ref)), nested(err(ErrorKind::Num)), "{#REF!}"},
      {formula::BinaryOp::Add, nested(txt("x")), nested(err(ErrorKind::Num)), "{#VALUE!}"},
      {formula::BinaryOp::Add, nested(num(1)), nested(err(ErrorKind::Num)), "{#NUM!}"},
      {formula::BinaryOp::Div, nested(err(ErrorKind::Num)), num(0), "{#NUM!}"},
      {formula::BinaryOp::Div, nested(num(4)), nested(num(2)), "{2}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(apply_binary(c.op, c.left, c.right, false)), c.expected) << show(c.left) << " " << show(c.right);
  }
}

}  // namespace
}  // namespace quorvel::calc::testing
