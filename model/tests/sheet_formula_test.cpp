#include "model/formula.hpp"

#include <gtest/gtest.h>

#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"

namespace quorvel::model {
namespace {

TEST(ModelFormula, FromTextKeepsThePrintedNormalForm) {
  struct Case {
    const char* input;
    const char* text;
    bool parsed;
  } cases[] = {
      {"=sum(a1:b2)", "SUM(A1:B2)", true},
      {"sum(a1:b2)", "SUM(A1:B2)", true},   // the "=" is optional
      {"==1+2", "1+2", true},                // one "=" here, the second in the parser
      {"=SUM(", "SUM(", false},              // kept as typed, without a tree
      {"= 1 +", " 1 +", false},              // only the "=" goes; nothing is trimmed
      {"", "", false},
  };
  for (const Case& c : cases) {
    const Formula f = formula_from_text(c.input);
    EXPECT_EQ(f.text, c.text) << c.input;
    EXPECT_EQ(f.tree != nullptr, c.parsed) << c.input;
    EXPECT_FALSE(f.array.has_value());
    if (f.tree) {
      EXPECT_EQ(formula::print_formula_a1(*f.tree), f.text);
    }
  }
}

TEST(ModelFormula, TreeIsSharedWhenStoredAndParsedOtherwise) {
  const Formula built = formula_from_text("=A1*2");
  EXPECT_EQ(formula_expr(built), built.tree);  // shared, not copied

  // A formula read from a file carries only its text: each request parses afresh and stores nothing.
  const Formula read{"a1*2", std::nullopt, nullptr};
  const SharedExpr first = formula_expr(read);
  const SharedExpr second = formula_expr(read);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(formula::expr_equal(first, built.tree));
  EXPECT_EQ(read.tree, nullptr);
  EXPECT_EQ(formula_expr(Formula{"SUM(", std::nullopt, nullptr}), nullptr);

  const Formula from_tree = formula_from_expr(built.tree);
  EXPECT_EQ(from_tree.text, "A1*2");
  EXPECT_EQ(from_tree.tree, built.tree);
  EXPECT_EQ(formula_from_expr(nullptr).text, "");
}

}  // namespace
}  // namespace quorvel::model
