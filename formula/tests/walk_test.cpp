/*
 * Tests the tree walks, the rewrite and the two ways of moving references, on formulas parsed from
 * text. Results are compared as printed formulas, as dumps or as node addresses; equal addresses
 * show that an unchanged subtree is shared and not copied. The last test runs both moving
 * functions on the same trees and expects the same text from them inside the grid.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/tests/tree_dump.hpp"
#include "formula/walk.hpp"

namespace quorvel::formula {
namespace {

// A parse failure marks the test as failed but still yields a node, so callers can dereference the
// result.
ExprPtr parse(std::string_view text) {
  auto r = parse_formula(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : make_missing();
}

TEST(Walk, VisitIsPreOrderInWrittenOrder) {
  std::vector<std::string> seen;
  visit_expr(*parse("IF(A1,SUM(B1:B3),-{1,2})"), [&](const Expr& e) {
    // The visitor gets a plain reference while dump takes a shared pointer, hence the copy. Six
    // characters are enough to tell the nodes apart.
    seen.push_back(testing::dump(std::make_shared<Expr>(e)).substr(0, 6));
  });
  const std::vector<std::string> expected = {"IF(Ref", "Ref(A1", "SUM(Re", "Ref(B1", "(Neg {", "{1,2}", "1", "2"};
  EXPECT_EQ(seen, expected);
}

TEST(Walk, CollectNamesAndReferences) {
  const ExprPtr tree = parse("IF(A1,SUM(B1:B3),MAX(1,Sheet2!C:C))");
  EXPECT_EQ(collect_function_names(*tree), (std::vector<std::string>{"IF", "SUM", "MAX"}));
  std::vector<std::string> refs;
  // The collected pointers point into the tree, so it has to be held in a variable while they are
  // used.
  for (const FormulaRef* r : collect_references(*tree)) refs.push_back(testing::dump_ref(*r));
  EXPECT_EQ(refs, (std::vector<std::string>{"A1", "B1:B3", "Sheet2!C:C"}));
}

TEST(Walk, RewriteCallsTheStepOncePerNodeChildrenFirst) {
  const ExprPtr tree = parse("F(1,-A1)+{2}");
  std::vector<std::string> order;
  const ExprPtr same = rewrite_expr(tree, [&](const ExprPtr& n) {
    order.push_back(testing::dump(n));
    return n;
  });
  // Seven nodes give seven calls, each operand before the operator or call that holds it, and the
  // array element 2 before {2}.
  const std::vector<std::string> expected = {"1", "Ref(A1)", "(Neg Ref(A1))", "F(1,(Neg Ref(A1)))", "2", "{2}",
                                             "(Add F(1,(Neg Ref(A1))) {2})"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(same.get(), tree.get());  // nothing changed: the very same tree comes back
}

TEST(Walk, RewriteKeepsUnchangedSubtreesShared) {
  const ExprPtr tree = parse("SUM(X1:Y2)+A1*2");
  const ExprPtr out = rewrite_expr(tree, [](const ExprPtr& n) -> ExprPtr {
    const auto* r = n->as<Expr::Ref>();
    // Only single cells are replaced. The range on the left keeps its address, while the product
    // on the right is rebuilt because its operand changed.
    if (r && r->ref.area.kind == RefArea::Kind::Cell) return make_error(core::ErrorKind::Ref);
    return n;
  });
  EXPECT_EQ(print_formula_a1(*out), "SUM(X1:Y2)+#REF!*2");
  EXPECT_EQ(out->as<Expr::Binary>()->left.get(), tree->as<Expr::Binary>()->left.get());
  EXPECT_NE(out->as<Expr::Binary>()->right.get(), tree->as<Expr::Binary>()->right.get());
  EXPECT_EQ(print_formula_a1(*tree), "SUM(X1:Y2)+A1*2");  // the input is untouched
}

TEST(Walk, RelativeReferences) {
  // One part without a dollar sign is enough: B$2 counts for its column and $B:D for its last
  // column. Names and structured references do not count.
  const std::pair<const char*, bool> cases[] = {
      {"$A$1+SUM($B$2:$C$3)", false}, {"$A$1+B$2", true}, {"Rate*Table1[Qty]+1", false},
      {"$A$1:B$2", true},             {"$3:$5", false},   {"$B:D", true},
  };
  for (const auto& [text, relative] : cases) EXPECT_EQ(has_relative_reference(*parse(text)), relative) << text;
}

TEST(Walk, ReferenceBounds) {
  auto bounds = [](std::string_view text) {
    // The parsed tree is a temporary that lives until the end of this full expression, so the
    // bounds are computed before it is freed.
    return core::range_ref_to_a1(reference_bounds(parse(text)->as<Expr::Ref>()->ref));
  };
  EXPECT_EQ(bounds("C5:A1"), "A1:C5");
  EXPECT_EQ(bounds("B2"), "B2");
  EXPECT_EQ(bounds("A3:C1"), "A1:C3");
  const core::RangeRef rows = reference_bounds(parse("7:3")->as<Expr::Ref>()->ref);
  // Rows 7:3 are sorted and counted from zero, giving 2 to 6 across the full width.
  EXPECT_EQ(rows, (core::RangeRef{{2, 0}, {6, core::MAX_COL}}));
  const core::RangeRef cols = reference_bounds(parse("D:B")->as<Expr::Ref>()->ref);
  EXPECT_EQ(cols, (core::RangeRef{{0, 1}, {core::MAX_ROW, 3}}));
}

struct MoveCase {
  const char* text;
  // 64 bits wide so that the shift cases can hold the extreme values; the offset test narrows them
  // to 32 bits.
  std::int64_t rows;
  std::int64_t cols;
  const char* result;
};

TEST(Walk, OffsetWrapsAroundTheGrid) {
  // Moving A1 by -1, -1 wraps to the last row and column, XFD1048576, while parts with a dollar
  // sign stay put.
  const MoveCase cases[] = {
      {"B2", -1, -1, "A1"},
      {"A1", -1, -1, "XFD1048576"},
      {"$A$1", -1, -1, "$A$1"},
      {"A$1", 5, 1, "B$1"},
      {"1:1", -1, 0, "1048576:1048576"},
      {"A:A", 0, -1, "XFD:XFD"},
      {"$A1:B$2", 1, 1, "$A2:C$2"},
      {"XFD1048576", 1, 1, "A1"},
      {"SUM(A1,Sheet2!B2)", 2, 0, "SUM(A3,Sheet2!B4)"},
  };
  for (const auto& c : cases) {
    const ExprPtr moved = offset_references(parse(c.text), static_cast<std::int32_t>(c.rows), static_cast<std::int32_t>(c.cols));
    EXPECT_EQ(print_formula_a1(*moved), c.result) << c.text;
  }
  // Both flags stay relative after wrapping.
  const ExprPtr wrapped = offset_references(parse("A1"), -1, -1);
  const CellAddress& c = wrapped->as<Expr::Ref>()->ref.area.cell;
  EXPECT_FALSE(c.row_abs || c.col_abs);
}

TEST(Walk, ShiftTurnsReferencesLeavingTheGridIntoRefErrors) {
  // One end outside the grid loses the whole reference: moving A1:B5 by 16383 columns puts A on
  // the last column but B one past it. One column less still fits, as XFC1:XFD5. B:D ignores a row
  // shift.
  const MoveCase cases[] = {
      {"A1", -1, 0, "#REF!"},
      {"$A$1", -1, 0, "$A$1"},
      {"A1:B5", 0, 16383, "#REF!"},
      {"A1:B5", 0, 16382, "XFC1:XFD5"},
      {"3:5", 2, 0, "5:7"},
      {"B:D", 5, 0, "B:D"},
      {"$A$1:B2", 1, 1, "$A$1:C3"},
      {"A1#", -1, 0, "#REF!"},
      {"SUM(A1:A3)/A1.:A3", 1048575, 0, "SUM(#REF!)/#REF!"},
      {"A1", INT64_MAX, INT64_MIN, "#REF!"},
      {"A1+$B$1", 1, 1, "B2+$B$1"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_formula_a1(*shift_references(parse(c.text), c.rows, c.cols)), c.result) << c.text;
}

// Inside the grid a shift and a wrapping offset move the same parts; every node shape, and trees deeper
// than the shift walks directly, come out alike, and subtrees without relative references stay shared.
TEST(Walk, ShiftAgreesWithOffsetInsideTheGrid) {
  // Each round adds at least one level, so the tree is over 100 levels deep and passes the limit
  // of 64 for direct recursion.
  std::string deep = "A1";
  for (int i = 0; i < 100; ++i) deep = (i % 3 == 0 ? "-(" : i % 3 == 1 ? "SUM(" : "(B2+") + deep + ")";
  const std::string cases[] = {
      "A1*B1",
      "SUM($A$2:A2)",
      "IF(E2>50000,\"high\",IF(E2>5000,\"mid\",\"low\"))",
      "VLOOKUP(C2,$K$2:$M$1001,2,FALSE)",
      "SUMIFS($M$2:$M$1001,$N$2:$N$1001,D2)",
      "LAMBDA(x,x+A1)(B1)",
      "LAMBDA(x,x+$A$1)(B1)",
      "LAMBDA(x,x+A1)($B$1)",
      "{1,2;3,4}+A1",
      "-A1%",
      "(A1)",
      "Sheet2!A1:B3+'My Sheet'!C$4",
      "A1#+SUM(A:A)+SUM(2:3)",
      deep,
  };
  for (const std::string& text : cases) {
    const ExprPtr tree = parse(text);
    // These moves are small enough that no reference in the cases leaves the grid; beyond it the
    // two functions differ by design. The zero move checks that nothing changes.
    for (const auto& [rows, cols] : {std::pair{1, 0}, std::pair{7, 3}, std::pair{0, 0}}) {
      EXPECT_EQ(print_formula_a1(*shift_references(tree, rows, cols)),
                print_formula_a1(*offset_references(tree, rows, cols)))
          << text << " by " << rows << "," << cols;
    }
  }
  const ExprPtr tree = parse("SUM($A$1:$A$9)+A1");
  EXPECT_EQ(shift_references(tree, 0, 0).get(), tree.get());
  const ExprPtr moved = shift_references(tree, 1, 0);
  // The left side holds only absolute references and is shared, although the root above it is a
  // new node.
  EXPECT_EQ(moved->as<Expr::Binary>()->left.get(), tree->as<Expr::Binary>()->left.get());
  EXPECT_NE(moved->as<Expr::Binary>()->right.get(), tree->as<Expr::Binary>()->right.get());
}

}  // namespace
}  // namespace quorvel::formula
