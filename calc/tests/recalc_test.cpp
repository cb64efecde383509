// Formula cells in a recalculation: on-demand evaluation, spills and what blocks them, circular
// references (with and without iteration), chains of any length, incremental recalculation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "calc/cell_eval.hpp"
#include "calc/tests/test_book.hpp"
#include "formula/parser.hpp"
#include "model/cell_store_rows.hpp"
#include "model/formula.hpp"

namespace quorvel::calc::testing {
namespace {

std::string a1(std::uint32_t row, std::uint32_t col) { return core::cell_ref_to_a1(core::CellRef{row, col}); }

std::string spill_area_of(const TestBook& book, std::string_view at) {
  const Address a = book.at(at);
  const core::RangeRef* area = book.wb.sheets[a.sheet]->spill_areas.lookup(a.cell);
  return area != nullptr ? core::range_ref_to_a1(*area) : "none";
}

TEST(RecalcCells, EmptyResultsBecomeZero) {
  TestBook book;
  book.formula("B1", "A1").set("D1", 1).set("D3", 3).formula("E1", "D1:D3");
  book.recalc();
  EXPECT_EQ(book.show_at("B1"), "0");
  EXPECT_EQ(book.show_at("E1"), "1");
  EXPECT_EQ(book.show_at("E2"), "0");
  EXPECT_EQ(book.show_at("E3"), "3");
}

// A sheet whose rows were put in whole (as a delimited file is read) knows its formulas and its
// used range without a walk: a formula in such a row, one written later and a value changed later
// are all computed, over whole columns as far as the cells reach.
TEST(RecalcCells, RowsPutWholeAreCalculatedAfterEveryWrite) {
  TestBook book;
  const auto put_row = [&book](std::uint32_t row, std::vector<model::RowCells::Slot> cells) {
    model::store_put_ready_row(book.sheet().cells, row, model::ReadyRow(cells));
  };
  for (std::uint32_t r = 0; r < 100; ++r) {
    put_row(r, {{0, model::Cell{num(r + 1), nullptr, 0}}, {1, model::Cell{num(1), nullptr, 0}}});
  }
  book.recalc();
  EXPECT_EQ(book.show_eval("SUM(A:A)+COUNT(B:B)"), "5150");
  model::Cell sum;
  sum.formula = model::share_formula(model::formula_from_text("=SUM(A1:A100)"));
  put_row(100, {{0, std::move(sum)}, {3, model::Cell{num(7), nullptr, 0}}});
  book.recalc();
  EXPECT_EQ(book.show_at("A101"), "5050");
  book.formula("C1", "=SUM(B:B)+A101+SUM(D:D)");
  book.recalc();
  EXPECT_EQ(book.show_at("C1"), std::to_string(100 + 5050 + 7));
  book.set("A1", 1001).set("B300", 5);
  book.recalc();
  EXPECT_EQ(book.show_at("A101"), "6050");
  EXPECT_EQ(book.show_at("C1"), std::to_string(105 + 6050 + 7));
}

TEST(RecalcCells, ReadsPendingCellsFirst) {
  TestBook book;
  book.formula("A1", "B1*2").formula("B1", "C1+1").set("C1", 4).formula("A2", "SUM(A1:B1)");
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), "10");
  EXPECT_EQ(book.show_at("A2"), "15");
  EXPECT_EQ(book.state.evaluated_count, 3u);
  EXPECT_TRUE(book.state.circular_cells.empty());
}

// A sum over cells whose formulas are sums themselves, evaluated on demand while the outer sum walks
// its range: each level sees its own cells.
TEST(RecalcCells, SumsOverPendingSums) {
  TestBook book;
  book.set("A1", 1).set("A2", 2).set("A3", 4);
  book.formula("B1", "SUM(A1:A3)").set("B2", 8).formula("B3", "SUM(A1:A2)+SUM(B2:B2)");
  book.formula("C1", "SUM(B1:B3)").formula("C2", "SUM(C1:C1,A1:A3)");
  book.formula("D9", "SUM(C1:C2)");  // C1 comes before B3 in the pass: its walk evaluates B3's sums
  book.recalc();
  EXPECT_EQ(book.show_at("B3"), "11");
  EXPECT_EQ(book.show_at("C1"), "26");
  EXPECT_EQ(book.show_at("C2"), "33");
  EXPECT_EQ(book.show_at("D9"), "59");
}

// The pass finds its cells by sheet and row: formula cells far apart on one sheet, a row with many
// formula cells, and several sheets, each read by formulas that come earlier in the pass.
TEST(RecalcCells, PassCellsAcrossSheetsFarRowsAndWideRows) {
  TestBook book;
  book.add_sheet("Sheet2").add_sheet("Sheet3");
  book.formula("A1", "A1048576+1").formula("A1048576", "Sheet2!B5*2").set("Sheet2!A5", 3).formula("Sheet2!B5", "A5+1");
  for (int c = 0; c < 20; ++c) {
    const std::string cell = a1(9, std::uint32_t(c) + 1);
    book.formula("Sheet3!" + cell, c == 19 ? std::string("1") : a1(9, std::uint32_t(c) + 2) + "+1");
  }
  book.formula("Sheet3!A1", "SUM(B10:U10)").formula("Sheet3!A2", "Sheet1!A1+Sheet3!B10");
  // A formula known only by its text (as some files give them) is parsed for the pass.
  model::Cell text_only;
  text_only.formula = model::share_formula(model::Formula{"Sheet3!A2*2", std::nullopt, nullptr});
  model::set_cell(book.sheet(1), 0, 0, std::move(text_only));
  book.formula("Sheet2!A2", "A1+1");
  // One whose text does not parse takes no place in the pass: the formulas after it keep theirs.
  model::Cell broken;
  broken.formula = model::share_formula(model::Formula{"1+(", std::nullopt, nullptr});
  model::set_cell(book.sheet(1), 2, 0, std::move(broken));
  book.recalc();
  EXPECT_EQ(book.show_at("Sheet2!A3"), "<empty>");
  EXPECT_EQ(book.show_at("Sheet2!A1"), "58");
  EXPECT_EQ(book.show_at("Sheet2!A2"), "59");
  EXPECT_EQ(book.show_at("A1"), "9");
  EXPECT_EQ(book.show_at("A1048576"), "8");
  EXPECT_EQ(book.show_at("Sheet3!B10"), "20");
  EXPECT_EQ(book.show_at("Sheet3!A1"), "210");
  EXPECT_EQ(book.show_at("Sheet3!A2"), "29");
  EXPECT_EQ(book.state.evaluated_count, 27u);
}

// A long pass's row index is built in pieces of rows: every cell is found at its own entry across
// the pieces' borders, and rows without formulas, before the first and after the last find none.
TEST(RecalcCells, LongPassFindsEveryCellAcrossIndexPieces) {
  constexpr std::uint32_t FIRST = 5;
  constexpr std::uint32_t ROWS = 80'000;
  const auto listed = [](std::uint32_t r) { return r % 7 != 3; };
  const auto wide = [](std::uint32_t r) { return r % 1000 == 0; };
  std::vector<formula::ExprPtr> owned;
  owned.push_back(*formula::parse_formula("1"));
  std::vector<PassCells::Entry> entries;
  std::vector<CellKey> keys;
  for (std::uint32_t r = FIRST; r < FIRST + ROWS; ++r) {
    if (!listed(r)) continue;
    for (const std::uint32_t c : wide(r) ? std::vector<std::uint32_t>{0, 4, 300} : std::vector<std::uint32_t>{2}) {
      keys.push_back(CellKey{0, r, c});
      PassCells::Entry& e = entries.emplace_back();
      e.set_key(keys.back());
      e.tree = owned.front().get();
    }
  }
  ASSERT_GE(entries.size(), 65'536u);
  const PassCells pass(std::move(entries), std::move(owned));
  for (const CellKey& k : keys) {
    const PassCells::Entry* found = pass.find(k);
    ASSERT_NE(found, nullptr) << k.row << "," << k.col;
    EXPECT_EQ(found->key(), k);
  }
  // Rows 16,389 and 32,773 begin pieces of the index; the rows named are all without formulas.
  for (const std::uint32_t r : {FIRST - 1, 10u, 16'390u, 32'770u, 32'777u, 65'537u, FIRST + ROWS}) {
    EXPECT_EQ(pass.find(CellKey{0, r, 2}), nullptr) << r;
  }
  EXPECT_EQ(pass.find(CellKey{0, 16'389, 3}), nullptr);
  EXPECT_NE(pass.find(CellKey{0, 16'389, 2}), nullptr);
}

// An entry holds its key packed and its shift narrowed: keys and shifts at the edges of the grid
// and of the sheet positions come back whole, and the pass finds each cell at its own entry.
TEST(RecalcCells, EntriesKeepKeysAndShiftsAtTheEdges) {
  constexpr std::uint64_t LAST_SHEET = (std::uint64_t(1) << 29) - 1;
  constexpr std::int32_t ROWS = std::int32_t(core::MAX_ROW);
  constexpr std::int32_t COLS = std::int32_t(core::MAX_COL);
  const struct {
    CellKey key;
    TreeShift shift;
  } cases[] = {
      {{0, 0, 0}, {0, 0}},
      {{0, 0, core::MAX_COL}, {0, COLS}},
      {{0, core::MAX_ROW, 0}, {ROWS, -COLS}},
      {{1, core::MAX_ROW, core::MAX_COL}, {-ROWS, -COLS}},
      {{7, 123'456, 9'999}, {-5, 17}},
      {{LAST_SHEET, core::MAX_ROW, core::MAX_COL}, {ROWS, COLS}},
  };
  std::vector<formula::ExprPtr> owned;
  owned.push_back(*formula::parse_formula("1"));
  std::vector<PassCells::Entry> entries;
  for (const auto& c : cases) {
    PassCells::Entry& e = entries.emplace_back();
    e.set_key(c.key);
    e.set_shift(c.shift);
    e.tree = owned.front().get();
    e.single = true;
  }
  const PassCells pass(std::move(entries), std::move(owned));
  for (const auto& c : cases) {
    const PassCells::Entry* found = pass.find(c.key);
    ASSERT_NE(found, nullptr) << c.key.sheet << "," << c.key.row << "," << c.key.col;
    EXPECT_EQ(found->key(), c.key);
    EXPECT_EQ(found->col(), c.key.col);
    EXPECT_EQ(found->shift().rows, c.shift.rows);
    EXPECT_EQ(found->shift().cols, c.shift.cols);
    EXPECT_TRUE(found->single);
    EXPECT_FALSE(found->done);
  }
}

TEST(RecalcSpills, ArraySpillsIntoNeighbours) {
  TestBook book;
  book.formula("A1", "{1,2,3}").formula("E1", "SUM(A1#)").formula("E2", "B1*10");
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), "1");
  EXPECT_EQ(book.show_at("B1"), "2");
  EXPECT_EQ(book.show_at("C1"), "3");
  EXPECT_EQ(spill_area_of(book, "A1"), "A1:C1");
  EXPECT_EQ(book.show_at("E1"), "6");
  EXPECT_EQ(book.show_at("E2"), "20");
  EXPECT_EQ(book.show_eval("A1#"), "{1,2,3}");
}

struct BlockCase {
  const char* name;
  const char* anchor;
  const char* formula;
  std::function<void(TestBook&)> setup;
  const char* expected;
};

// What keeps an array from spilling: the grid's edge, a merge, a table around the anchor, content.
TEST(RecalcSpills, BlockedSpillsShowSpillError) {
  const std::vector<BlockCase> cases = {
      {"past the last column", "XFD1", "{1,2}", [](TestBook&) {}, "#SPILL!"},
      {"past the last row", "A1048576", "{1;2}", [](TestBook&) {}, "#SPILL!"},
      {"over a merge", "A1", "{1,2}",
       [](TestBook& b) { b.sheet().merges.push_back(core::RangeRef{{0, 1}, {1, 2}}); }, "#SPILL!"},
      {"anchor in a table", "A2", "{1,2}",
       [](TestBook& b) {
         model::Table t;
         t.name = "T";
         t.range = core::RangeRef{{0, 0}, {3, 1}};
         t.columns.resize(2);
         t.columns[0].name = "a";
         t.columns[1].name = "b";
         b.sheet().tables.push_back(t);
       },
       "#SPILL!"},
      {"over a value", "A1", "{1,2,3}", [](TestBook& b) { b.set("C1", 9); }, "#SPILL!"},
      {"over a formula", "A1", "{1;2}", [](TestBook& b) { b.formula("A2", "5"); }, "#SPILL!"},
      {"over an empty text", "A1", "{1;2}", [](TestBook& b) { b.set("A2", txt("")); }, "#SPILL!"},
      {"over formatted empty cells", "A1", "{1,2}", [](TestBook& b) { model::set_cell_style(b.sheet(), 0, 1, 3); },
       "1"},
      {"a single cell", "XFD1048576", "{7}", [](TestBook&) {}, "7"},
  };
  for (const BlockCase& c : cases) {
    TestBook book;
    c.setup(book);
    book.formula(c.anchor, c.formula);
    book.recalc();
    EXPECT_EQ(book.show_at(c.anchor), c.expected) << c.name;
    if (std::string(c.expected) == "#SPILL!") {
      EXPECT_EQ(spill_area_of(book, c.anchor), "none") << c.name;
    }
  }
}

TEST(RecalcSpills, TypingIntoTheAreaBlocksAndClearingRestores) {
  TestBook book;
  book.formula("A1", "{1;2;3}");
  book.recalc();
  ASSERT_EQ(book.show_at("A3"), "3");
  book.set("A3", 9).changed({"A3"});
  EXPECT_EQ(book.show_at("A1"), "#SPILL!");
  EXPECT_EQ(book.show_at("A2"), "<empty>");
  EXPECT_EQ(book.show_at("A3"), "9");
  EXPECT_EQ(spill_area_of(book, "A1"), "none");
  book.clear("A3").changed({"A3"});
  EXPECT_EQ(book.show_at("A1"), "1");
  EXPECT_EQ(book.show_at("A3"), "3");
  EXPECT_EQ(spill_area_of(book, "A1"), "A1:A3");
}

// A change of many cells finds the spills it breaks or frees as a change of one cell does: typing into
// a spill blocks its anchor, and a blocked anchor next to a changed cell spills again once it fits.
TEST(RecalcSpills, LargeChangesRecheckNearbySpills) {
  for (const int extra : {0, 300}) {
    TestBook book;
    book.formula("B2", "{1;2;3}").formula("E5", "{7,8}").set("F5", 1);
    for (int r = 1; r <= 10'000; ++r) book.set("AA" + std::to_string(5000 + r), r);  // stored, unchanged
    book.recalc();
    ASSERT_EQ(book.show_at("B4"), "3");
    ASSERT_EQ(book.show_at("E5"), "#SPILL!");
    // Far-away cells changed in the same edit: with them the change is too large to scan per cell.
    std::vector<std::string> far;
    for (int r = 1; r <= extra; ++r) far.push_back("Z" + std::to_string(1000 + r));
    auto change = [&](std::vector<std::string_view> cells) {
      for (const std::string& a1 : far) {
        book.set(a1, 1);
        cells.push_back(a1);
      }
      book.changed(cells);
    };
    book.set("B3", 9);
    book.set("G6", 2);  // below and right of E5: its window reaches the #SPILL! anchor
    book.clear("F5");
    change({"B3", "G6", "F5"});
    EXPECT_EQ(book.show_at("B2"), "#SPILL!") << extra;
    EXPECT_EQ(book.show_at("B3"), "9") << extra;
    EXPECT_EQ(book.show_at("E5"), "7") << extra;
    EXPECT_EQ(book.show_at("F5"), "8") << extra;
    EXPECT_EQ(spill_area_of(book, "E5"), "E5:F5") << extra;
  }
}

// A spill that grows reaches the formulas reading its new cells in a second pass of the same call.
TEST(RecalcSpills, GrowingSpillRecomputesReadersOfNewCells) {
  TestBook book;
  book.set("B1", Value::boolean(false)).formula("A1", "IF(B1,{1;2;3},{1;2})").formula("C1", "A3*10");
  book.recalc();
  EXPECT_EQ(book.show_at("C1"), "0");
  book.set("B1", Value::boolean(true)).changed({"B1"});
  EXPECT_EQ(spill_area_of(book, "A1"), "A1:A3");
  EXPECT_EQ(book.show_at("C1"), "30");
  book.set("B1", Value::boolean(false)).changed({"B1"});
  EXPECT_EQ(book.show_at("A3"), "<empty>");
  EXPECT_EQ(book.show_at("C1"), "0");
}

// Two anchors recomputed in one pass do not block each other through their old values.
TEST(RecalcSpills, AnchorsRecomputedTogetherDoNotBlockThroughOldValues) {
  TestBook book;
  book.set("Z1", 2).formula("A1", "IF(Z1=2,{1;2},{1;2;3;4})").formula("A3", "IF(Z1=2,{5;6},{7})");
  book.recalc();
  EXPECT_EQ(spill_area_of(book, "A1"), "A1:A2");
  EXPECT_EQ(spill_area_of(book, "A3"), "A3:A4");
  book.set("Z1", 1).changed({"Z1"});
  EXPECT_EQ(book.show_at("A1"), "#SPILL!");  // the new area would cover the formula in A3
  EXPECT_EQ(book.show_at("A3"), "7");
}

// Values spilled by an anchor that this pass does not recompute block a new spill.
TEST(RecalcSpills, ForeignSpillValuesBlock) {
  TestBook book;
  book.formula("A2", "{1,2,3}");
  book.recalc();
  ASSERT_EQ(book.show_at("B2"), "2");
  book.formula("B1", "{5;6}").changed({"B1"});
  EXPECT_EQ(book.show_at("B1"), "#SPILL!");
  EXPECT_EQ(book.show_at("B2"), "2");
  // Once the other spill is gone, the blocked anchor spills.
  book.clear("A2").changed({"A2"});
  EXPECT_EQ(book.show_at("B1"), "5");
  EXPECT_EQ(book.show_at("B2"), "6");
  EXPECT_EQ(book.show_at("C2"), "<empty>");
}

TEST(RecalcSpills, FixedRangeArrayFormulas) {
  const core::RangeRef a1_c2{{0, 0}, {1, 2}};
  const Value pair = core::array_value(core::Array{1, 2, {num(1), num(2)}});
  EXPECT_EQ(show(fit_array_formula(pair, a1_c2)), "{1,2,#N/A;1,2,#N/A}");
  EXPECT_EQ(show(fit_array_formula(num(5), core::RangeRef{{0, 0}, {1, 1}})), "{5,5;5,5}");
  EXPECT_EQ(show(fit_array_formula(core::array_value(core::Array{1, 2, {num(7), num(8)}}), core::RangeRef{})), "7");
  EXPECT_EQ(show(fit_array_formula(num(1), core::RangeRef{{0, 0}, {core::MAX_ROW, 15}})), "#NUM!");
}

TEST(RecalcCircular, TwoCellsReadingEachOther) {
  TestBook book;
  book.formula("A1", "B1").formula("B1", "A1");
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), "#CIRC!");
  EXPECT_EQ(book.show_at("B1"), "#CIRC!");
  ASSERT_EQ(book.state.circular_cells.size(), 1u);
  EXPECT_EQ(book.state.circular_cells[0], book.key("A1"));
}

TEST(RecalcCircular, SelfReferenceAndLongCircle) {
  TestBook book;
  book.formula("A1", "A1+1");
  for (int i = 1; i <= 3000; ++i) book.formula(cell("C", i), cell("C", i % 3000 + 1) + "+1");
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), "#CIRC!");
  EXPECT_EQ(book.show_at("C1"), "#CIRC!");
  EXPECT_EQ(book.show_at("C3000"), "#CIRC!");
  EXPECT_FALSE(book.state.circular_cells.empty());
}

TEST(RecalcCircular, IterationWithoutConvergenceRunsMaxIterations) {
  TestBook book;
  book.wb.calc.iterative = true;
  book.wb.calc.max_iterations = 100;
  book.formula("A1", "B1+1").formula("B1", "A1+1");
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), "200");
  EXPECT_EQ(book.show_at("B1"), "199");
  EXPECT_TRUE(book.state.circular_cells.empty());
}

TEST(RecalcCircular, IterationStopsWhenSettled) {
  TestBook book;
  book.wb.calc.iterative = true;
  book.formula("A1", "B1/2+1").formula("B1", "A1/2").formula("C1", "A1*3");
  book.recalc();
  EXPECT_NEAR(book.get("A1").as_number(), 4.0 / 3, 0.002);
  EXPECT_NEAR(book.get("B1").as_number(), 2.0 / 3, 0.002);
  EXPECT_NEAR(book.get("C1").as_number(), 4.0, 0.006);
}

// A chain read from its far end nests one evaluation per cell; past the nesting limit the readers
// are set aside and evaluated again, so every cell gets its true value and nothing is circular.
TEST(RecalcChains, LongReverseChainGetsTrueValues) {
  TestBook book;
  const int n = 5000;
  for (int i = 1; i < n; ++i) book.formula(cell("A", i), cell("A", i + 1) + "+1");
  book.set(cell("A", n), 1);
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), std::to_string(n));
  EXPECT_EQ(book.show_at("A2500"), std::to_string(n - 2499));
  EXPECT_TRUE(book.state.circular_cells.empty());
}

// The worst case the limits allow: thousands of nested cell evaluations, each formula nested to
// the full evaluation depth. Evaluation neither overflows the stack nor reports a false circle.
TEST(RecalcChains, DeeplyNestedFormulasInADeepChain) {
  TestBook book;
  const int cells = 2100;
  for (int i = 1; i <= cells; ++i) {
    formula::ExprPtr e;
    if (i < cells) {
      formula::FormulaRef next;
      next.area = formula::RefArea::make_cell(formula::CellAddress{std::uint32_t(i), 0, false, false});
      e = formula::make_binary_node(formula::BinaryOp::Add, formula::make_ref(next), formula::make_number(1));
    } else {
      e = formula::make_number(1);
    }
    for (int d = 0; d < 398; ++d) e = formula::make_paren(e);  // the reference is read at depth 400
    book.formula_tree(a1(std::uint32_t(i - 1), 0), e);
  }
  book.recalc();
  EXPECT_EQ(book.show_at("A1"), std::to_string(cells));
  EXPECT_EQ(book.show_at("A2000"), std::to_string(cells - 1999));
  EXPECT_TRUE(book.state.circular_cells.empty());
}

// The work list directly, with a tiny nesting limit: chains, diamonds and circles through cells
// that wait on the list.
TEST(RecalcChains, WorkListWithSmallNestingLimit) {
  TestBook book;
  book.formula("A1", "A2+A3").formula("A2", "A4+1").formula("A3", "A4+2").formula("A4", "A5*2").formula("A5", "A6+1");
  book.set("A6", 1);
  book.formula("B1", "B2").formula("B2", "B3").formula("B3", "B4").formula("B4", "B5").formula("B5", "B1");
  CellMap<formula::ExprPtr> formulas;
  for (const char* c : {"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3", "B4", "B5"}) {
    const Address a = book.at(c);
    formulas.emplace(book.key(c), model::formula_expr(*model::get_cell(book.wb.sheets[0]->cells, a.cell.row,
                                                                        a.cell.col)->formula));
  }
  std::uint64_t random = 1;
  RecalcContext ctx(book.wb, formulas, random, 0, false);
  for (const auto& [k, tree] : formulas) ctx.to_evaluate.insert(k);
  ctx.max_nesting = 2;
  EXPECT_EQ(show(evaluate_cell(ctx, book.key("A1"))), "11");
  EXPECT_EQ(show(ctx.result_at(book.key("A3"))), "6");
  EXPECT_EQ(show(evaluate_cell(ctx, book.key("B1"))), "#CIRC!");
  EXPECT_EQ(show(ctx.result_at(book.key("B4"))), "#CIRC!");
  EXPECT_EQ(ctx.circular_cells.size(), 1u);
  EXPECT_EQ(ctx.depth, 0u);
  EXPECT_TRUE(ctx.in_progress.empty());
  EXPECT_TRUE(ctx.to_evaluate.empty());
}

TEST(RecalcIncremental, ChangedCellRecomputesItsDependents) {
  TestBook book;
  book.set("A1", 1).formula("B1", "A1+1").formula("C1", "B1+1").formula("D1", "Z9+1");
  book.recalc();
  book.set("A1", 5).changed({"A1"});
  EXPECT_EQ(book.show_at("B1"), "6");
  EXPECT_EQ(book.show_at("C1"), "7");
  EXPECT_EQ(book.state.evaluated_count, 2u);
  // A constant nobody reads: nothing is evaluated, nothing changes.
  book.set("A1", 6).set("Q5", 1).changed({"Q5"});
  EXPECT_EQ(book.show_at("C1"), "7");
}

TEST(RecalcIncremental, RangesAndWholeColumnsReachTheirReaders) {
  TestBook book;
  book.formula("B1", "SUM(A1:A10)").formula("C1", "SUM(D:D)").formula("E1", "SUM(A5:Z5)").formula("F1", "SUM(3:3)");
  book.recalc();
  book.set("A5", 2).set("D700", 3).set("Y3", 4).changed({"A5", "D700", "Y3"});
  EXPECT_EQ(book.show_at("B1"), "2");
  EXPECT_EQ(book.show_at("C1"), "3");
  EXPECT_EQ(book.show_at("E1"), "2");
  EXPECT_EQ(book.show_at("F1"), "4");
}

// A range written between two references (A1:A2:C3 reads A1:C3) is registered as the whole
// rectangle, so editing a cell inside it recalculates the formula.
TEST(RecalcIncremental, RangeBetweenReferencesIsRegistered) {
  TestBook book;
  book.formula("E1", "SUM(A1:A2:C3)").formula("E2", "SUMIF(A1:A10,\">0\",B1)");
  book.recalc();
  book.set("B2", 7).changed({"B2"});
  EXPECT_EQ(book.show_at("E1"), "7");
  book.set("A6", 1).set("B6", 4).changed({"A6", "B6"});
  EXPECT_EQ(book.show_at("E2"), "4");
}

TEST(RecalcIncremental, VolatileFormulasAlwaysRecompute) {
  TestBook book;
  book.formula("A1", "RAND()").formula("A2", "RAND()");
  book.recalc();
  const Value first = book.get("A1");
  EXPECT_NE(book.get("A1").as_number(), book.get("A2").as_number());
  book.set("Z9", 1).changed({"Z9"});
  EXPECT_NE(book.get("A1").as_number(), first.as_number());
  // A new workbook's sequence starts from the initial state.
  TestBook other;
  other.formula("A1", "RAND()");
  other.recalc();
  TestBook again;
  again.formula("A1", "RAND()");
  again.recalc();
  EXPECT_EQ(other.get("A1").as_number(), again.get("A1").as_number());
  std::uint64_t state = INITIAL_RANDOM_STATE;
  EXPECT_EQ(other.get("A1").as_number(), next_random_from(state));
}

TEST(RecalcIncremental, ManualModeRecomputesOnlyTheEditedFormula) {
  TestBook book;
  book.set("A1", 1).formula("B1", "A1+1").formula("C1", "B1*10");
  book.recalc();
  book.wb.calc.mode = model::CalcMode::Manual;
  book.formula("B1", "A1+2").changed({"B1"});
  EXPECT_EQ(book.show_at("B1"), "3");
  EXPECT_EQ(book.show_at("C1"), "20");
  book.recalc();
  EXPECT_EQ(book.show_at("C1"), "30");
}

TEST(RecalcIncremental, UnparsableFormulaShowsNameError) {
  TestBook book;
  book.formula("A1", "1+1");
  book.recalc();
  model::Cell broken;
  broken.formula = model::share_formula(model::Formula{"1+(", std::nullopt, nullptr});
  model::set_cell(book.sheet(), 0, 0, broken);
  book.changed({"A1"});
  EXPECT_EQ(book.show_at("A1"), "#NAME?");
  EXPECT_TRUE(direct_precedents(book.state.graph.get(), book.key("A1")).empty());
  EXPECT_EQ(book.state.graph->precedents.count(book.key("A1")), 0u);
}

}  // namespace
}  // namespace quorvel::calc::testing

namespace quorvel::calc::testing {
namespace {

// The timing lines written when QUORVEL_PROFILE is set (to any value, the empty one included).
TEST(RecalcProfile, TimingLines) {
  ::setenv("QUORVEL_PROFILE", "", 1);
  TestBook book;
  book.set("A1", 1).formula("B1", "A1+1").formula("C1", "B1+1");
  ::testing::internal::CaptureStderr();
  book.recalc();
  const std::string full = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(full.find("  eval 2 formulas "), std::string::npos) << full;
  EXPECT_NE(full.find("  write-back "), std::string::npos) << full;
  EXPECT_EQ(full.find("recalc: "), std::string::npos) << full;

  book.set("A1", 5);
  ::testing::internal::CaptureStderr();
  book.changed({"A1"});
  const std::string inc = ::testing::internal::GetCapturedStderr();
  const auto eval_at = inc.find("  eval 2 formulas ");
  const auto write_at = inc.find("  write-back ");
  const auto recalc_at = inc.find("recalc: 1 seeds, closure 2 cells ");
  EXPECT_NE(recalc_at, std::string::npos) << inc;
  EXPECT_LT(eval_at, write_at);
  EXPECT_LT(write_at, recalc_at);

  TestBook loop;
  loop.wb.calc.iterative = true;
  loop.formula("A1", "B1+1").formula("B1", "A1+1");
  ::testing::internal::CaptureStderr();
  loop.recalc();
  const std::string iter = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(iter.find("  iterative calculation: 100 passes over 2 formulas\n"), std::string::npos) << iter;
  ::unsetenv("QUORVEL_PROFILE");
}

}  // namespace
}  // namespace quorvel::calc::testing

namespace quorvel::calc::testing {
namespace {

// A trial calculation works on copies of the workbook and of the whole calculation state.
TEST(RecalcState, CopiesRecalculateIndependently) {
  TestBook book;
  book.set("A1", 1).formula("B1", "A1*2").formula("C1", "RAND()");
  book.recalc();
  model::Workbook trial = book.wb;
  CalcState trial_state = book.state;
  model::set_cell_value(*model::sheet_mut(trial, 0), 0, 0, num(10));
  recalculate_changed(trial_state, trial, {book.key("A1")});
  EXPECT_EQ(show(model::value_at(*trial.sheets[0], 0, 1)), "20");
  EXPECT_EQ(book.show_at("B1"), "2");
  // The copy continues the random sequence from where the original stood.
  book.changed({"A1"});
  EXPECT_EQ(book.get("C1").as_number(), model::value_at(*trial.sheets[0], 0, 2).as_number());
}

}  // namespace
}  // namespace quorvel::calc::testing

namespace quorvel::calc::testing {
namespace {

// Results are written into the sheet in place when no other workbook holds it (the calculation
// state's record of the used range lets go of it for the writes), never into a version another
// workbook still shows, and the record keeps telling whole-column reads where the cells end.
TEST(RecalcWriteBack, InPlaceOnlyWhereNobodyElseLooks) {
  TestBook book;
  book.set("A1", 1).set("A2", 2).formula("B1", "A1*2").formula("B2", "SUM(A:A)").formula("C3", "SUMPRODUCT(A1:A2,A1:A2)");
  book.recalc();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    book.set("A1", 10 * round);
    const model::Workbook before = book.wb;  // another holder of the version the edit made
    const model::Sheet* edited = book.wb.sheets[0].get();
    book.changed({"A1"});
    EXPECT_EQ(book.show_at("B1"), std::to_string(20 * round));
    EXPECT_EQ(book.show_at("B2"), std::to_string(10 * round + 2));
    EXPECT_EQ(show(model::value_at(*before.sheets[0], 0, 1)), std::to_string(round == 1 ? 2 : 20 * (round - 1)));
    EXPECT_NE(book.wb.sheets[0].get(), edited);
  }
  // Nobody else holds the edited version: the results go into it.
  book.set("A1", 7);
  const model::Sheet* edited = book.wb.sheets[0].get();
  book.changed({"A1"});
  EXPECT_EQ(book.wb.sheets[0].get(), edited);
  EXPECT_EQ(book.show_at("B1"), "14");
  EXPECT_EQ(book.show_at("C3"), "53");
  // The used range grows and shrinks after writes in place: the whole-column sum follows it.
  book.set("A900", 5).changed({"A900"});
  EXPECT_EQ(book.show_at("B2"), "14");
  book.set("A1", 8).changed({"A1"});
  book.clear("A900").changed({"A900"});
  EXPECT_EQ(book.show_at("B2"), "10");
  book.set("A1", 9).changed({"A1"});
  EXPECT_EQ(book.show_at("B2"), "11");
  EXPECT_EQ(book.state.used_extents.ends[0].row, 2u);
}

// A long pass is written back in pieces of rows side by side: every result lands in its own cell,
// a pass with nothing new copies nothing although another workbook holds the sheet, and when only
// the first rows get new values, the held version keeps its own and the bands further down stay
// shared with it.
TEST(RecalcWriteBack, LongPassInPiecesOfRows) {
  constexpr std::uint32_t ROWS = 70'000;
  constexpr std::uint32_t SHIFTED_ROWS = 9'000;
  TestBook book;
  book.set("A1", 1);
  const model::SharedFormula by_row = model::share_formula(model::formula_from_text("ROW()*3"));
  const model::SharedFormula shifted = model::share_formula(model::formula_from_text("ROW()+$A$1"));
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    model::Cell cell;
    cell.formula = by_row;
    model::set_cell(book.sheet(), r, 2, std::move(cell));
    if (r >= SHIFTED_ROWS) continue;
    model::Cell first;
    first.formula = shifted;
    model::set_cell(book.sheet(), r, 1, std::move(first));
  }
  const auto expect_rows = [](const model::Sheet& sheet, double a1) {
    for (const std::uint32_t r : {0u, 4095u, 4096u, 8191u, 8192u, SHIFTED_ROWS - 1, SHIFTED_ROWS, 40'000u, ROWS - 1}) {
      SCOPED_TRACE(r);
      EXPECT_EQ(show(model::value_at(sheet, r, 2)), show(num((r + 1) * 3.0)));
      EXPECT_EQ(show(model::value_at(sheet, r, 1)), r < SHIFTED_ROWS ? show(num(r + 1 + a1)) : "<empty>");
    }
  };
  recalculate_all(book.state, book.wb);
  expect_rows(*book.wb.sheets[0], 1);

  const model::Workbook held = book.wb;
  recalculate_all(book.state, book.wb);
  EXPECT_EQ(book.wb.sheets[0].get(), held.sheets[0].get());

  book.set("A1", 5);
  const model::Workbook before = book.wb;
  recalculate_all(book.state, book.wb);
  EXPECT_NE(book.wb.sheets[0].get(), before.sheets[0].get());
  expect_rows(*book.wb.sheets[0], 5);
  expect_rows(*before.sheets[0], 1);
  const std::uint32_t far_band = model::band_of_row(40'000);
  EXPECT_EQ(book.wb.sheets[0]->cells.bands().lookup(far_band), before.sheets[0]->cells.bands().lookup(far_band));
  EXPECT_NE(book.wb.sheets[0]->cells.bands().lookup(0), before.sheets[0]->cells.bands().lookup(0));
}

}  // namespace
}  // namespace quorvel::calc::testing

namespace quorvel::calc::testing {
namespace {

// A closure lists the formulas it reaches once each, in key order, wherever they lie: in the first
// 64 columns, in far ones, and scattered so widely over far columns that they no longer get a page
// of marks each.
TEST(RecalcClosure, FarAndScatteredColumnsListedOnceInKeyOrder) {
  TestBook book;
  book.set("A1", 1);
  std::vector<CellKey> expected;
  for (std::uint32_t r = 0; r < 48; ++r) {
    for (std::uint32_t b = 0; b < 60; ++b) {
      const core::CellRef at{r * 1024 + 1, b * 64 + (r % 3)};
      book.formula(core::cell_ref_to_a1(at), "$A$1+1");
      expected.push_back(CellKey{0, at.row, at.col});
    }
  }
  book.formula("B1", "A1*2").formula("C1", "B1+SUM(A1:A2)");
  expected.push_back(book.key("B1"));
  expected.push_back(book.key("C1"));
  std::sort(expected.begin(), expected.end());
  book.recalc();
  EXPECT_EQ(dependents_closure(book.state, {book.key("A1")}), expected);
  book.set("A1", 2).changed({"A1"});
  EXPECT_EQ(book.show_at("BM2"), "3");
  EXPECT_EQ(book.show_at("C1"), "9");
}

}  // namespace
}  // namespace quorvel::calc::testing
