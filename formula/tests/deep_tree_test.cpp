// Trees as deep as formula text allows, and far deeper built ones: parsing, printing, comparing,
// walking, rewriting and releasing them must not recurse per level.

#include <gtest/gtest.h>

#include <string>

#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"

namespace quorvel::formula {
namespace {

std::string repeat_join(const std::string& item, const std::string& sep, std::size_t max_chars) {
  std::string s = item;
  while (s.size() + sep.size() + item.size() <= max_chars) s += sep + item;
  return s;
}

std::string join_n(const std::string& item, const std::string& sep, std::size_t n) {
  std::string s = item;
  for (std::size_t i = 1; i < n; ++i) s += sep + item;
  return s;
}

std::size_t count_nodes(const Expr& e) {
  std::size_t n = 0;
  visit_expr(e, [&](const Expr&) { ++n; });
  return n;
}

TEST(DeepTrees, LongestChainsThatFormulaTextAllows) {
  const std::string texts[] = {
      repeat_join("1", "+", MAX_FORMULA_CHARS),            // 4,096 levels of addition
      repeat_join("a", " ", MAX_FORMULA_CHARS),            // 4,096 levels of intersection
      repeat_join("\"\"", ".:", MAX_FORMULA_CHARS),        // trims and ranges alternating
      repeat_join("_", ":", MAX_FORMULA_CHARS),            // range operators
  };
  for (const std::string& text : texts) {
    ASSERT_LE(text.size(), MAX_FORMULA_CHARS);
    auto tree = parse_formula(text);
    ASSERT_TRUE(tree.ok()) << text.substr(0, 20) << ": " << tree.error().message;
    EXPECT_GE(count_nodes(**tree), text.size() / 2);
    const std::string printed = print_formula_a1(**tree);
    EXPECT_EQ(printed, text);
    auto again = parse_formula(printed);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(expr_equal(*tree, *again));
    const ExprPtr moved = offset_references(*tree, 1, 1);
    const ExprPtr shifted = shift_references(*tree, -1, 0);
    const ExprPtr copy = *tree;  // a copy shares the tree
    EXPECT_EQ(print_formula_a1(*moved), text);
    EXPECT_EQ(print_formula_a1(*shifted), text);
    EXPECT_EQ(copy.get(), tree->get());
  }
  // A reference chain: every node is rewritten.
  const std::string refs = repeat_join("A2", "+", MAX_FORMULA_CHARS);
  auto tree = parse_formula(refs);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(print_formula_a1(*shift_references(*tree, -1, 1)), repeat_join("B1", "+", MAX_FORMULA_CHARS));
  const std::size_t terms = (refs.size() + 1) / 3;
  EXPECT_EQ(print_formula_a1(*shift_references(*tree, -2, 0)), join_n("#REF!", "+", terms));
}

constexpr int kBuiltDepth = 100'000;

ExprPtr left_chain(int depth) {
  ExprPtr e = make_number(1);
  for (int i = 0; i < depth; ++i) e = make_binary_node(BinaryOp::Add, std::move(e), make_ref(FormulaRef{{}, RefArea::make_cell({1, 0})}));
  return e;
}

TEST(DeepTrees, BuiltLeftChain) {
  ExprPtr tree = left_chain(kBuiltDepth);
  const std::string printed = print_formula_a1(*tree);
  EXPECT_EQ(printed.size(), 1 + 3u * kBuiltDepth);
  EXPECT_EQ(printed.substr(0, 7), "1+A2+A2");
  EXPECT_TRUE(*tree == *left_chain(kBuiltDepth));
  EXPECT_FALSE(*tree == *left_chain(kBuiltDepth - 1));
  EXPECT_EQ(count_nodes(*tree), 2u * kBuiltDepth + 1);
  const ExprPtr shifted = shift_references(tree, -1, 0);
  EXPECT_EQ(print_formula_a1(*shifted).substr(0, 7), "1+A1+A1");
  tree.reset();  // released without recursion; `shifted` still shares the leaves
  EXPECT_EQ(print_formula_a1(*shifted).size(), 1 + 3u * kBuiltDepth);
}

TEST(DeepTrees, BuiltRightChainAndUnaryChain) {
  ExprPtr right = make_number(1);
  for (int i = 0; i < kBuiltDepth; ++i) right = make_binary_node(BinaryOp::Sub, make_number(2), std::move(right));
  const std::string printed = print_formula_a1(*right);
  EXPECT_EQ(printed.substr(0, 6), "2-(2-(");
  EXPECT_EQ(printed.size(), 4u * kBuiltDepth - 1);
  EXPECT_TRUE(*right == *rewrite_expr(right, [](const ExprPtr& n) { return n; }));

  ExprPtr unary = make_name("x");
  for (int i = 0; i < kBuiltDepth; ++i) unary = make_unary(i % 2 ? UnaryOp::Neg : UnaryOp::Percent, std::move(unary));
  const std::string u = print_formula_a1(*unary);
  EXPECT_EQ(u.substr(0, 4), "-(-(");
  EXPECT_EQ(u.substr(u.size() - 4), ")%)%");
  ExprPtr paren = make_number(1);
  for (int i = 0; i < kBuiltDepth; ++i) paren = i % 2 ? make_paren(std::move(paren)) : make_call("F", {std::move(paren)});
  EXPECT_EQ(count_nodes(*paren), kBuiltDepth + 1u);
}

// Text at the nesting limit, and the shapes the engine builds around its tree (a spill on the right
// of ":" or of a trim, as ANCHORARRAY in a file gives, and the moved copies): each prints to text
// that reads back and prints the same. The printer may add parentheses and the TRIMRANGE form there,
// neither of which counts toward the budget.
TEST(DeepTrees, TextAtTheNestingLimitReadsBackInEveryBuiltShape) {
  const std::string minus = std::string(MAX_PARSE_DEPTH - 1, '-');
  const std::string texts[] = {
      minus + "1",
      std::string(MAX_PARSE_DEPTH - 2, '-') + "1%",
      std::string(MAX_PARSE_DEPTH - 2, '-') + "1.:.A1",
      std::string(MAX_PARSE_DEPTH - 2, '-') + "A1:.B2",
      std::string(MAX_PARSE_DEPTH - 2, '-') + "(1):.A1",
      std::string(MAX_PARSE_DEPTH - 2, '-') + "F(1)",
      std::string(MAX_PARSE_DEPTH - 3, '-') + "C3:(B2#)",
      std::string(1000, '(') + minus + "A1" + std::string(1000, ')'),
  };
  const ExprPtr spill = make_unary(UnaryOp::Spill, make_ref(FormulaRef{RefSheet::current(), RefArea::make_cell(CellAddress{1, 1, false, false})}));
  for (const std::string& text : texts) {
    auto tree = parse_formula(text);
    ASSERT_TRUE(tree.ok()) << text.substr(text.size() - 12) << ": " << tree.error().message;
    const ExprPtr range = make_binary_node(BinaryOp::Range, *tree, spill);
    const ExprPtr shapes[] = {
        *tree,
        shift_references(*tree, -3, 2),
        offset_references(*tree, -1, -1),
        range,
        make_unary(UnaryOp::TrimAll, range),
        make_unary(UnaryOp::TrimLeading, range),
        make_unary(UnaryOp::TrimTrailing, range),
    };
    for (const ExprPtr& shape : shapes) {
      const std::string printed = print_formula_a1(*shape);
      auto again = parse_formula(printed);
      ASSERT_TRUE(again.ok()) << printed.substr(0, 16) << "..." << printed.substr(printed.size() - 24) << ": "
                              << again.error().message;
      EXPECT_EQ(print_formula_a1(**again), printed);
    }
  }
  // One level more is refused, parentheses or not.
  EXPECT_FALSE(parse_formula("-" + minus + "1").ok());
  EXPECT_FALSE(parse_formula("(-" + minus + "1)").ok());
}

}  // namespace
}  // namespace quorvel::formula
