// Reads of rectangles made of the pass's formula cells alone (whole columns of results read by
// totals, criteria and lookups) give what evaluating every formula on its own gives: in one pass
// or on several threads first, with reads shared or not, with nested evaluations set aside on the
// work list early, and with a spill placed on the sheet. The columns mix cells the threads leave to
// the pass (volatile ones, a cycle) with cells they evaluate, so a read meets both.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/graph.hpp"
#include "calc/tests/test_book.hpp"
#include "model/cell_store.hpp"
#include "calc/threaded_eval.hpp"

namespace quorvel::calc::testing::column_reads_test {
namespace {

constexpr std::uint32_t FIRST = 2;
constexpr std::uint32_t LAST = 601;

double a_at(std::uint32_t r) { return double((r * 29) % 53) - 17; }

// The chain column C at a row above the cycle: the total of B from the top, as its formulas give it.
double chain_at(std::uint32_t row) {
  double sum = 0;
  for (std::uint32_t r = FIRST; r <= row; ++r) sum += r % 37 == 0 ? a_at(r) : 2 * a_at(r);
  return sum;
}

// A plain column A; formula columns B (every 37th row volatile, one row in a cycle through C), C (a
// chain down the rows), D (a chain up the rows: reading it from the top nests through all of it),
// E (a criterion), I (running totals of B), J (a column of formulas with a value and a gap), K
// (another reading A alone) with a few formulas beside it; readers of whole columns in F and G.
void fill_book(TestBook& book, bool spill) {
  book.wb.calc.iterative = false;
  const std::string last = std::to_string(LAST);
  for (std::uint32_t r = FIRST; r <= LAST; ++r) {
    const std::string row = std::to_string(r);
    book.set(cell("A", r), num(a_at(r)));
    if (r == 450) {
      book.formula(cell("B", r), "=SUM(C2:C" + last + ")/1000");
    } else if (r % 37 == 0) {
      book.formula(cell("B", r), "=A" + row + "+RAND()*0");
    } else {
      book.formula(cell("B", r), "=A" + row + "*2");
    }
    book.formula(cell("C", r), r == FIRST ? "=B2" : "=C" + std::to_string(r - 1) + "+B" + row);
    book.formula(cell("D", r), r == LAST ? "=A" + row : "=D" + std::to_string(r + 1) + "+1");
    book.formula(cell("E", r), "=MOD(A" + row + ",3)-1");
    book.formula(cell("I", r), "=SUM($B$2:B" + row + ")");
    // A column of formulas with a value and a gap in it.
    if (r == 300) {
      book.set(cell("J", r), 5);
    } else if (r != 301) {
      book.formula(cell("J", r), "=A" + row + "*3");
    }
    book.formula(cell("K", r), "=A" + row + "-1");
  }
  // Two rows of three formula cells, the second with a gap: K9:M9 and K10, L10, N10.
  book.formula("L9", "=K9").formula("M9", "=L9+1").formula("L10", "=K10").formula("N10", "=K10*100");
  // Readers above the columns, so that one thread evaluates them through the reads.
  const std::vector<std::string> readers = {
      "=SUM(B2:B" + last + ")",                                // a total of a column (a visit)
      "=SUMIFS(D2:D" + last + ",E2:E" + last + ",\">=0\")",  // criteria over two columns (arrays)
      "=MATCH(MAX(D2:D" + last + "),D2:D" + last + ",0)",     // a column nesting through itself
      "=SUM(D2:E" + last + ")",                                // two columns side by side
      "=SUM(A2:B" + last + ")",                                // plain and formula cells
      "=SUM(K2:M" + last + ")",                                // formulas, then columns of fewer
      "=SUM(K9:M9)+SUM(K9:M10)",                               // full rows, then a row with a gap
      "=SUM(J2:J" + last + ")+SUMIFS(J2:J" + last + ",J2:J" + last + ",\">0\")",  // a value and a gap
      "=COUNT(E2:E700)",                                       // formulas, then empty cells
      "=COUNTIFS(C2:C" + last + ",\"#CIRC!\")+SUM(B2:B449)",  // errors met, a column's top part
      // Arrays kept on a thread once E is done (read twice), then read by a cell the threads leave
      // (it reads the cycle).
      "=SUMIFS(A2:A" + last + ",E2:E" + last + ",1)-SUMIFS(A2:A" + last + ",E2:E" + last + ",0)",
      "=SUMIFS(A2:A" + last + ",E2:E" + last + ",1)+COUNTIFS(E2:E" + last + ",-1)+ISERROR(B450)",
  };
  for (std::size_t i = 0; i < readers.size(); ++i) book.formula(cell("F", i + 1), readers[i]);
  // The same reads from the middle of the rows (a thread's part of the pass) and from below them.
  book.formula("G300", "=SUMIFS(C2:C299,E2:E299,0)+SUM(D300:E" + last + ")");
  book.formula("G700", "=SUM(I2:I" + last + ")+SUM(B2:E2)");
  // A spill, evaluated first in the pass: every read after it reads the sheet's cells the usual way.
  if (spill) book.formula("H1", "=SEQUENCE(3)");
}

struct Way {
  const char* what;
  unsigned threads;
  bool share_reads;
  std::uint64_t max_nesting;
  bool spill;
};

struct Outcome {
  std::vector<std::string> results;  // every formula cell's, in key order
  std::vector<CellKey> circular;
  std::uint64_t random = 0;
  std::size_t apart = 0;  // the cells the threads evaluated
};

Outcome run_pass(const model::Workbook& wb, const Way& s) {
  RegisteredFormulas listed;
  list_registered_formulas(wb, listed);
  std::vector<PassCells::Entry> entries(listed.keys.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].set_key(listed.keys[i]);
    entries[i].tree = listed.trees[i];
    entries[i].set_shift(listed.shifts[i]);
    entries[i].single = !listed.formulas[i]->array;
  }
  Outcome out;
  out.random = 7;
  RecalcContext ctx(wb, PassCells(std::move(entries), std::move(listed.parsed)), out.random, 45000.0, false);
  ctx.share_reads = s.share_reads;
  ctx.max_nesting = s.max_nesting;
  std::vector<PassCells::Entry>& all = ctx.pass.entries();
  if (s.threads >= 2) {
    const std::vector<std::uint32_t> left = evaluate_ahead(ctx, s.threads, 16);
    out.apart = ctx.pass.done_count();
    for (const std::uint32_t i : left) {
      if (!all[i].done) evaluate_pass_entry(ctx, all[i]);
    }
  } else {
    for (PassCells::Entry& e : all) {
      if (!e.done) evaluate_pass_entry(ctx, e);
    }
  }
  for (const PassCells::Entry& e : all) {
    if (!e.done) ADD_FAILURE() << core::cell_ref_to_a1(core::CellRef{e.key().row, e.key().col}) << " not evaluated";
    out.results.push_back(core::cell_ref_to_a1(core::CellRef{e.key().row, e.key().col}) + "=" + show(e.result));
  }
  out.circular = ctx.circular_cells;
  return out;
}

TEST(ColumnReads, SameResultsAsEachFormulaOnItsOwn) {
  const std::vector<Way> ways = {
      {"one pass, shared reads", 1, true, MAX_CELL_NESTING, false},
      {"one pass, nesting set aside early", 1, true, 4, false},
      {"2 threads", 2, true, MAX_CELL_NESTING, false},
      {"8 threads", 8, true, MAX_CELL_NESTING, false},
      {"8 threads, nothing shared", 8, false, MAX_CELL_NESTING, false},
      {"3 threads, nesting set aside early", 3, true, 4, false},
      {"2 threads, a spill on the sheet", 2, true, MAX_CELL_NESTING, true},
  };
  for (const bool spill : {false, true}) {
    TestBook book;
    fill_book(book, spill);
    const Outcome plain = run_pass(book.wb, Way{"plain", 1, false, MAX_CELL_NESTING, spill});
    // The book is what it means to be: the cycle is met, the volatile cells draw numbers, the
    // readers see the columns.
    EXPECT_FALSE(plain.circular.empty());
    EXPECT_NE(plain.random, 7u);
    const auto has = [&](const std::string& line) {
      return std::find(plain.results.begin(), plain.results.end(), line) != plain.results.end();
    };
    EXPECT_TRUE(has("B450=#CIRC!"));
    EXPECT_TRUE(has("C449=" + show(num(chain_at(449)))));
    EXPECT_TRUE(has("F3=1"));
    for (const Way& s : ways) {
      if (s.spill != spill) continue;
      SCOPED_TRACE(s.what);
      const Outcome o = run_pass(book.wb, s);
      EXPECT_EQ(plain.results, o.results);
      EXPECT_EQ(plain.circular, o.circular);
      EXPECT_EQ(plain.random, o.random);
      if (s.threads >= 2) EXPECT_GT(o.apart, o.results.size() / 3);
    }
  }
}

// Every formula's result, written back, is what its formula gives over the results written back
// (read from the cells, as a formula outside any pass reads them): a check that does not go through
// the pass's reads.
TEST(ColumnReads, EveryResultIsItsFormulaOverTheResults) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    TestBook book;
    fill_book(book, false);
    book.state.eval_threads = threads;
    book.state.eval_thread_formulas = 256;
    book.recalc();
    if (threads > 1) EXPECT_GT(book.state.evaluated_apart, book.state.evaluated_count / 3);
    const model::Sheet& sheet = *book.wb.sheets[0];
    std::size_t checked = 0;
    for (const model::CellEntry& e : model::cells_in_range(sheet.cells, core::RangeRef{{0, 0}, {LAST + 200, 20}})) {
      if (!e.cell.formula) continue;
      const std::string at = core::cell_ref_to_a1(core::CellRef{e.row, e.col});
      EXPECT_EQ(book.show_eval(e.cell.formula->text, at), show(e.cell.value)) << at << ": " << e.cell.formula->text;
      ++checked;
    }
    EXPECT_EQ(checked, book.state.evaluated_count);
  }
}

}  // namespace
}  // namespace quorvel::calc::testing::column_reads_test
