#include "model/formula.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// A formula's array area is held apart from the record: a copy has its own area, so a formula
// copied before a change (as a snapshot's cells are) keeps the area it had.
TEST(ModelFormula, ArrayAreaIsCopiedWithTheFormula) {
  const core::RangeRef area{{1, 2}, {3, 4}};
  const core::RangeRef other{{0, 0}, {9, 0}};
  Formula f = formula_from_text("=A1:C3*2");
  f.array = area;
  const Formula copy = f;
  f.array = other;
  ASSERT_TRUE(copy.array.has_value());
  EXPECT_EQ(*copy.array, area);
  EXPECT_EQ(*f.array, other);
  f.array = std::nullopt;
  EXPECT_FALSE(f.array);
  EXPECT_EQ(*copy.array, area);
  Formula moved = copy;
  const Formula taken = std::move(moved);
  EXPECT_EQ(taken.array, area);

  const SharedFormula shared = share_formula(copy);
  EXPECT_EQ(std::optional<core::RangeRef>(shared->array), std::optional<core::RangeRef>(area));

  const struct {
    std::optional<core::RangeRef> a, b;
    bool equal;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {area, std::nullopt, false},
      {std::nullopt, area, false},
      {area, area, true},
      {area, other, false},
  };
  for (const auto& c : cases) {
    const ArrayArea a = c.a;
    const ArrayArea b = c.b;
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a == c.b, c.equal);
    EXPECT_EQ(a == std::nullopt, !c.a.has_value());
    EXPECT_EQ(std::optional<core::RangeRef>(a), c.a);
  }
}

// Records are made on threads that end before them and let go on another, in no order, and more
// are made there after: each reads back its own text until its last holder goes, and none is left
// over (the sanitizers' builds report a record read after it went or never freed).
TEST(ModelFormula, RecordsLiveUntilTheirLastHolderGoesWhateverThreadMadeThem) {
  constexpr int kThreads = 3;
  constexpr int kEach = 101;
  const auto text_of = [](int t, int i) {
    return "SUM(A" + std::to_string(i + 1) + ":B9)*" + std::to_string(t) + "+1";
  };
  const auto make = [&text_of](int t, int i) { return share_formula(Formula{text_of(t, i), std::nullopt, nullptr}); };
  std::vector<std::vector<SharedFormula>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, &make, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(make(t, i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<SharedFormula> remade;
  for (int i = 0; i < kEach / 2; ++i) remade.push_back(make(kThreads, i));
  std::vector<SharedFormula> kept;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      if (i % 3 == 1) {
        made[t][i].reset();
      } else if (i % 3 == 2) {
        kept.push_back(made[t][i]);
      }
    }
  }
  // Records made here now take the places of some of those let go.
  for (int i = kEach / 2; i < kEach; ++i) remade.push_back(make(kThreads, i));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      if (i % 3 == 1) continue;
      EXPECT_EQ(made[t][i].use_count(), i % 3 == 2 ? 2 : 1);
      EXPECT_EQ(made[t][i]->text, text_of(t, i));
    }
  }
  made.clear();
  for (int i = 0; i < kEach; ++i) EXPECT_EQ(remade[i]->text, text_of(kThreads, i));
  remade.resize(kEach / 2);
  std::size_t k = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 2; i < kEach; i += 3, ++k) {
      EXPECT_EQ(kept[k].use_count(), 1);
      EXPECT_EQ(kept[k]->text, text_of(t, i));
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

// A formula of a column read after the one above: moved from it when the move prints as the text,
// and then the very tree the text parses to; parsed afresh otherwise.
TEST(ModelFormula, FilledFormulasMoveTheTreeAboveOnlyWhenItPrintsAsTheText) {
  struct Case {
    const char* above;  // at row 1 (0-based), column 4
    std::uint32_t row;  // of the text, same column
    const char* text;
    bool moved;
  } cases[] = {
      {"A2*B2", 2, "A3*B3", true},
      {"A2*B2", 9, "A10*B10", true},                               // rows in between without a formula
      {"SUM($A$2:A2)", 2, "SUM($A$2:A3)", true},                   // a running total
      {"SUM($A$2:A2)", 2, "SUM($A$3:A3)", false},                  // a new block starts
      {"VLOOKUP(C2,$K$2:$M$1001,2,FALSE)", 2, "VLOOKUP(C3,$K$2:$M$1001,2,FALSE)", true},
      {"IF(E2>5,\"hi\",\"lo\")", 2, "IF(E3>5,\"hi\",\"lo\")", true},
      {"A2*B2", 2, "A3*B4", false},                                // not a fill
      {"A2*B2", 2, "a3*b3", false},                                // the same cells, not in normal form
      {"A2*B2", 2, "A3 * B3", false},
      {"Data!A2+1", 2, "Data!A3+1", true},
      {"'My Data'!A2+1", 2, "'My Data'!A3+1", true},
      {"A2*B2", 2, "=A3*B3", false},                               // the caller's conversions first
      {"A:A", 2, "A:A", true},                                     // nothing relative to rows
      {"A1048576", 2, "#REF!", true},                              // moved off the grid
      {"SUM(A2:B2)", 2, "SUM((A3:B3))", false},
      {"(A2+B2)*C2", 2, "(A3+B3)*C3", true},
  };
  for (const Case& c : cases) {
    FilledFormulas filled;
    const Formula above = formula_from_text(c.above);
    ASSERT_TRUE(above.tree) << c.above;
    filled.remember(above, 1, 4);
    const std::optional<Formula> got = filled.moved_to(c.text, c.row, 4);
    EXPECT_EQ(got.has_value(), c.moved) << c.above << " -> " << c.text;
    EXPECT_FALSE(filled.moved_to(c.text, c.row, 5).has_value()) << "another column has no formula";
    EXPECT_FALSE(filled.moved_to(c.text, 1, 4).has_value()) << "not below";
    if (!got) continue;
    const Formula parsed = formula_from_text(c.text);
    ASSERT_TRUE(parsed.tree) << c.text;
    EXPECT_EQ(got->text, parsed.text);
    EXPECT_TRUE(formula::expr_equal(got->tree, parsed.tree)) << c.text;
    EXPECT_FALSE(got->array.has_value());
  }
  // The nodes the move leaves alone are the ones above.
  FilledFormulas filled;
  const Formula above = formula_from_text("VLOOKUP(C2,$K$2:$M$1001,2,FALSE)");
  filled.remember(above, 1, 4);
  const std::optional<Formula> got = filled.moved_to("VLOOKUP(C3,$K$2:$M$1001,2,FALSE)", 2, 4);
  ASSERT_TRUE(got);
  const auto& was = above.tree->as<formula::Expr::Call>()->args;
  const auto& now = got->tree->as<formula::Expr::Call>()->args;
  EXPECT_NE(was[0], now[0]);
  EXPECT_EQ(was[1], now[1]);
  EXPECT_EQ(was[3], now[3]);
  // A formula without a tree is not moved from.
  filled.remember(formula_from_text("SUM("), 2, 4);
  EXPECT_FALSE(filled.moved_to("VLOOKUP(C4,$K$2:$M$1001,2,FALSE)", 3, 4).has_value());
}

// A column filled down is one fill group: every cell below the first holds the first cell's tree and
// its displacement from it, and its own tree (built on demand) is the parse of its text.
TEST(ModelFormula, FilledFormulasShareTheFirstTreeOfTheColumn) {
  FilledFormulas filled;
  const Formula first = formula_from_text("SUM($A$2:A2)+B2");
  filled.remember(first, 1, 4);
  std::vector<Formula> column;
  column.reserve(4);
  for (std::uint32_t row = 2; row < 6; ++row) {
    const std::string text = "SUM($A$2:A" + std::to_string(row + 1) + ")+B" + std::to_string(row + 1);
    std::optional<Formula> got = filled.filled_at(text, row, 4);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(got->text, text);
    EXPECT_EQ(got->tree, first.tree) << "the group's one tree";
    EXPECT_EQ(got->shift_rows, std::int32_t(row) - 1);
    EXPECT_EQ(got->shift_cols, 0);
    EXPECT_TRUE(formula::expr_equal(formula_expr(*got), formula_from_text(text).tree)) << text;
    EXPECT_NE(formula_expr(*got), got->tree) << "built, not stored";
    filled.remember(*got, row, 4);
    column.push_back(std::move(*got));
  }
  EXPECT_EQ(column.back().shift_rows, 4);
  // A text that is not the move, or a move that leaves the grid, starts no member.
  EXPECT_FALSE(filled.filled_at("SUM($A$2:A7)+B8", 6, 4));
  FilledFormulas bottom;
  bottom.remember(formula_from_text("A1048576+1"), 1, 4);
  EXPECT_FALSE(bottom.filled_at("#REF!+1", 2, 4));
  EXPECT_TRUE(bottom.moved_to("#REF!+1", 2, 4));
  // A formula without relative references is the same formula everywhere.
  FilledFormulas fixed;
  const Formula absolute = formula_from_text("$A$1*2");
  fixed.remember(absolute, 1, 4);
  const std::optional<Formula> same = fixed.filled_at("$A$1*2", 9, 4);
  ASSERT_TRUE(same);
  EXPECT_TRUE(formula::expr_equal(formula_expr(*same), absolute.tree));
}

}  // namespace
}  // namespace quorvel::model
