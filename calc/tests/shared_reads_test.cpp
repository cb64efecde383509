// Shared evaluation work (range reads kept for the pass, lookup indexes, criteria groupings and
// running totals) gives exactly the results of evaluating every formula on its own: one workbook of
// mixed lookups, criteria, running totals, volatile functions, spills and a circular reference,
// recalculated both ways, fully and after edits, and on one thread or several. The dependency graph a
// full recalculation builds on a second thread beside its first pass is the one it builds before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "calc/tests/test_book.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::calc::testing::shared_reads_test {
namespace {

constexpr std::uint32_t ROWS = 120;

// The table K2:N121 (key, rate, weight, group) with awkward keys, and formula columns reading it.
void fill_book(TestBook& book) {
  book.wb.calc.iterative = false;
  book.state.fixed_now = 45000.25;
  for (std::uint32_t r = 2; r <= ROWS + 1; ++r) {
    const std::uint32_t i = r - 2;
    // Keys: numbers with repeats and near-equal twins, number texts, mixed-case texts, a bool, an error.
    if (i % 17 == 3) {
      book.set(cell("K", r), txt(i % 2 == 0 ? "Key" + std::to_string(i % 5) : "KEY" + std::to_string(i % 5)));
    } else if (i % 23 == 4) {
      book.set(cell("K", r), txt(std::to_string(i % 7)));
    } else if (i == 50) {
      book.set(cell("K", r), Value::boolean(true));
    } else if (i == 60) {
      book.set(cell("K", r), err(ErrorKind::NA));
    } else if (i == 70) {
      book.set(cell("K", r), num(5 + 1e-15));
    } else if (i % 29 == 5) {
      book.formula(cell("K", r), "=" + std::to_string(i % 9) + "*1");  // keys computed in the pass
    } else if (i != 80) {
      book.set(cell("K", r), num(double(i % 40)));
    }
    book.set(cell("L", r), num(0.5 + i * 0.25));
    if (i == 33) {
      book.set(cell("M", r), err(ErrorKind::Div0));
    } else if (i % 11 != 7) {
      book.set(cell("M", r), num(double((i * 37) % 101) / 4));
    }
    static const char* const GROUPS[] = {"g1", "G1", "g2", "5", "g3", "", "Straße", "STRASSE"};
    book.set(cell("N", r), txt(GROUPS[i % 8]));
    if (i % 13 == 0) book.set(cell("N", r), num(5));
  }
  for (std::uint32_t r = 2; r <= ROWS + 1; ++r) {
    const std::uint32_t i = r - 2;
    book.set(cell("A", r), num(double(i % 45)));
    book.set(cell("B", r), num(double(i % 7) - 2.5));
    static const char* const CRITERIA[] = {"g1", "=G1", "5", "=5", ">3", "", "g*", "straße", "<>g2", "g2"};
    book.set(cell("C", r), txt(CRITERIA[i % 10]));
    const std::string row = std::to_string(r);
    book.formula(cell("D", r), "=VLOOKUP(A" + row + ",$K$2:$N$121,2,FALSE)");
    book.formula(cell("E", r), "=IFERROR(MATCH(C" + row + ",$N$2:$N$121,0),\"none\")");
    book.formula(cell("F", r), "=XMATCH(A" + row + ",$K$2:$K$121,0,-1)");
    book.formula(cell("G", r), "=XLOOKUP(C" + row + ",$N$2:$N$121,$L$2:$L$121,\"-\",0,1)");
    book.formula(cell("H", r), "=SUMIFS($L$2:$L$121,$N$2:$N$121,C" + row + ")");
    book.formula(cell("I", r), "=COUNTIFS($N$2:$N$121,C" + row + ",$K$2:$K$121,A" + row + ")");
    book.formula(cell("J", r), "=SUMIFS($M$2:$M$121,$K$2:$K$121,A" + row + ",$N$2:$N$121,\"<>g3\")");
    book.formula(cell("P", r), "=SUM($B$2:B" + row + ")");
    book.formula(cell("Q", r), "=AVERAGE($M$2:M" + row + ")");
    book.formula(cell("R", r), "=COUNT($M$2:M" + row + ")");
    book.formula(cell("S", r), "=SUM($D$2:D" + row + ")+RAND()*0");
    book.formula(cell("T", r), "=MAXIFS($L$2:$L$121,$N$2:$N$121,C" + row + ")+COUNTIFS($K$2:$K$121,K" + row + ")");
    book.formula(cell("U", r), "=HLOOKUP(\"x\"&MOD(A" + row + ",9),$X$1:$AF$2,2,FALSE)");
    book.formula(cell("V", r), "=SUMIF($N$2:$N$121,C" + row + ",$L$2:$L$121)+COUNTIF($K$2:$K$121,A" + row +
                                   ")+IFERROR(AVERAGEIF($N$2:$N$121,C" + row + ",$M$2:$M$121),0)");
  }
  for (std::uint32_t c = 0; c < 9; ++c) {
    const std::string col = core::column_letters(23 + c);
    book.set(col + "1", txt("X" + std::to_string(c)));
    book.set(col + "2", num(c * 3.0));
  }
  // Spills read by criteria and lookups, a blocked spill, volatile cells and a circular pair.
  book.formula("W4", "=SEQUENCE(30,1,0,2)");
  book.formula("Y4", "=SUMIFS(W4:W33,W4:W33,\">10\")+COUNTIFS(W4:W33,8)+SUM(W4:W33)");
  book.formula("Y5", "=MATCH(16,W4:W33,0)+MATCH(16,W4:W33,0)");
  book.formula("Y6", "=SORT(K2:K40)");
  book.set("Y8", 1);
  book.formula("Z4", "=NOW()+RAND()");
  book.formula("Z5", "=AA5+1");
  book.formula("AA5", "=Z5+SUM(W4:W33)");
  book.formula("Z6", "=SUM(Z5:AA5,W4:W33)");
}

// The cells of the first sheet read straight from it (as show_at reads them, without the A1 text).
std::vector<std::string> all_values(const TestBook& book) {
  const model::Sheet& sheet = *book.wb.sheets[0];
  std::vector<std::string> out;
  for (std::uint32_t r = 1; r <= ROWS + 2; ++r) {
    for (std::uint32_t c = 0; c < 33; ++c) {
      out.push_back(core::cell_ref_to_a1(core::CellRef{r - 1, c}) + "=" + show(model::value_at(sheet, r - 1, c)));
    }
  }
  return out;
}

void expect_same(const TestBook& plain, const TestBook& shared) {
  const std::vector<std::string> a = all_values(plain);
  const std::vector<std::string> b = all_values(shared);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
  EXPECT_EQ(plain.state.circular_cells, shared.state.circular_cells);
  EXPECT_EQ(plain.state.evaluated_count, shared.state.evaluated_count);
}

TEST(SharedReads, SameResultsAsPlainEvaluation) {
  TestBook plain;
  TestBook shared;
  fill_book(plain);
  fill_book(shared);
  plain.state.share_reads = false;
  plain.recalc();
  shared.recalc();
  expect_same(plain, shared);
  // The workbook exercises what it means to: found and missing keys, criteria totals, spills.
  EXPECT_EQ(shared.show_at("D2"), plain.show_at("D2"));
  EXPECT_NE(shared.show_at("H3"), "0");
  EXPECT_EQ(shared.show_at("Y5"), "18");
  EXPECT_EQ(shared.show_at("Z5"), "#CIRC!");
  // ...and the shared work was done (the plain pass shares nothing).
  EXPECT_GT(shared.state.shared_stats.reads_shared, 100u);
  EXPECT_GT(shared.state.shared_stats.indexes_built, 2u);
  EXPECT_GT(shared.state.shared_stats.groupings_built, 1u);
  EXPECT_GT(shared.state.shared_stats.folds_extended, 100u);
  EXPECT_GT(shared.state.shared_stats.calls_reused, 100u);
  EXPECT_EQ(plain.state.shared_stats.reads_shared, 0u);

  // Edits: a table key, a rate, a group, a criterion and a running-total input; each recalculated
  // incrementally on both.
  const std::vector<std::pair<std::string, Value>> edits = {
      {"K10", num(3)}, {"L20", num(99)}, {"N30", txt("G3")}, {"C7", txt("=g3")}, {"B40", err(ErrorKind::Ref)},
      {"Y8", Value()},  {"M5", txt("12")}, {"K2", txt("KEY1")}};
  for (const auto& [at, v] : edits) {
    plain.set(at, v);
    shared.set(at, v);
    plain.changed({at});
    shared.changed({at});
    SCOPED_TRACE(at);
    expect_same(plain, shared);
  }
}

// Every registration of the graph and every cell's dependents, as text, in key order.
std::vector<std::string> graph_lines(const TestBook& book) {
  std::vector<std::string> out;
  const DependencyGraph& g = book.state.graph.get();
  auto key_text = [](const CellKey& k) {
    return std::to_string(k.sheet) + "!" + core::cell_ref_to_a1(core::CellRef{k.row, k.col});
  };
  for (const auto& [key, reg] : g.precedents) {
    std::string line = key_text(key) + (reg.is_volatile ? " volatile <-" : " <-");
    for (const SheetRange& r : reg.precedents()) {
      line += " " + std::to_string(r.sheet) + ":" + core::cell_ref_to_a1(core::CellRef{r.top, r.left}) + ":" +
              core::cell_ref_to_a1(core::CellRef{r.bottom, r.right});
    }
    out.push_back(line);
  }
  std::vector<CellKey> deps;
  for (std::uint32_t r = 0; r <= ROWS + 2; ++r) {
    for (std::uint32_t c = 0; c < 33; ++c) {
      deps.clear();
      direct_dependents(g, 0, r, c, deps);
      std::sort(deps.begin(), deps.end());
      deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
      std::string line = key_text(CellKey{0, r, c}) + " ->";
      for (const CellKey& d : deps) line += " " + key_text(d);
      out.push_back(line);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SharedReads, GraphBuiltBesideTheFirstPassAgrees) {
  TestBook plain;
  TestBook threaded;
  fill_book(plain);
  fill_book(threaded);
  plain.state.share_reads = false;
  plain.state.graph_thread_formulas = SIZE_MAX;  // built first, on this thread
  threaded.state.graph_thread_formulas = 0;      // built on a second thread wherever there are two cores
  for (int round = 0; round < 2; ++round) {
    plain.recalc();
    threaded.recalc();
    SCOPED_TRACE(round);
    expect_same(plain, threaded);
    EXPECT_EQ(graph_lines(plain), graph_lines(threaded));
    auto volatile_cells = [](const TestBook& book) {
      std::vector<CellKey> keys(book.state.graph->volatile_cells.begin(), book.state.graph->volatile_cells.end());
      std::sort(keys.begin(), keys.end());
      return keys;
    };
    EXPECT_EQ(volatile_cells(plain), volatile_cells(threaded));
    EXPECT_FALSE(volatile_cells(threaded).empty());
  }
  EXPECT_EQ(threaded.show_at("Y5"), "18");
  EXPECT_EQ(threaded.show_at("Z5"), "#CIRC!");
  // The incremental recalculations after edits read the graph: they agree too.
  const std::vector<std::pair<std::string, Value>> edits = {
      {"K10", num(3)}, {"N30", txt("G3")}, {"B40", err(ErrorKind::Ref)}, {"Y8", Value()}, {"W10", num(1)}};
  for (const auto& [at, v] : edits) {
    plain.set(at, v);
    threaded.set(at, v);
    plain.changed({at});
    threaded.changed({at});
    SCOPED_TRACE(at);
    expect_same(plain, threaded);
  }
}

// Iterative calculation changes results already read, so its passes share nothing; the results
// still agree.
TEST(SharedReads, IterativeCalculationAgrees) {
  TestBook plain;
  TestBook shared;
  for (TestBook* book : {&plain, &shared}) {
    fill_book(*book);
    book->wb.calc.iterative = true;
    book->wb.calc.max_iterations = 20;
  }
  plain.state.share_reads = false;
  plain.recalc();
  shared.recalc();
  expect_same(plain, shared);
}

// Beside fill_book's table: a long running total with readers two and three levels up, totals over
// the whole column (read from kept reads after an edit), a FILTER spill read by the formulas next to
// it, and readers of empty cells.
constexpr std::uint32_t LONG_ROWS = 1500;

void fill_long_columns(TestBook& book) {
  // Column AJ is one fill group: every cell holds row 1's tree and its distance from row 1.
  const model::Formula aj1 = model::formula_from_text("=IFERROR(AI1*2+AH1,-1)");
  for (std::uint32_t r = 1; r <= LONG_ROWS; ++r) {
    const std::string row = std::to_string(r);
    book.set(cell("AH", r), r == 991 ? err(ErrorKind::Div0) : num(double((r * 7) % 23) - 5));
    book.formula(cell("AI", r), "=SUM($AH$1:AH" + row + ")");
    model::Cell aj;
    aj.formula = model::share_formula(*model::formula_moved(aj1, r - 1, 0));
    model::set_cell(book.sheet(), r - 1, 35, std::move(aj));
    book.formula(cell("AK", r), "=IF(AJ" + row + ">100,\"big\",AJ" + row + "+K" + std::to_string(r % 120 + 2) + ")");
  }
  book.formula("AL1", "=SUM(AH1:AJ1500)");
  book.formula("AL2", "=SUMIFS(AJ1:AJ1500,AH1:AH1500,\">3\")+COUNTIFS(AH1:AK1500,\">3\")");
  book.formula("AL3", "=COUNTIFS(AK1:AK1500,\"big\")+AL2");
  book.formula("AL4", "=XLOOKUP(7,AH1:AH1500,AK1:AK1500)");
  book.formula("AL5", "=AH1501+1");
  book.formula("AM1", "=FILTER(AH1:AH60,AH1:AH60>10)");
  for (std::uint32_t r = 1; r <= 40; ++r) book.formula(cell("AN", r), "=AM" + std::to_string(r) + "*2");
  book.formula("AO1", "=SUM(AM1:AM40)+COUNT(AN1:AN40)");
  book.formula("AO2", "=W10+Y4");
  // Spills sized by values read from the spill above, read in turn (a wrong size in the first pass
  // would take another pass to mend).
  book.formula("AP1", "=SEQUENCE(AM2)");
  book.formula("AR1", "=SEQUENCE(1,COUNT(AM1:AM5))");
  book.formula("AQ1", "=SUM(AP1:AP20)+SUM(AR1:AZ1)");
}

// The values of rows 1..rows, columns first..last (0-based), as text.
std::vector<std::string> values_of(const TestBook& book, std::uint32_t rows, std::uint32_t first, std::uint32_t last) {
  const model::Sheet& sheet = *book.wb.sheets[0];
  std::vector<std::string> out;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = first; c <= last; ++c) {
      out.push_back(core::cell_ref_to_a1(core::CellRef{r, c}) + "=" + show(model::value_at(sheet, r, c)));
    }
  }
  return out;
}

// Evaluation on several threads gives what one thread gives, with and without shared reads, fully
// and after edits (whose recalculations read large ranges from kept reads).
TEST(SharedReads, ThreadedEvaluationAgrees) {
  struct Setup {
    bool share_reads;
    unsigned threads;
  };
  const std::vector<Setup> setups = {{true, 1}, {true, 2}, {true, 8}, {false, 8}};
  TestBook plain;
  fill_book(plain);
  fill_long_columns(plain);
  std::vector<TestBook> books(setups.size(), plain);  // the same cells, before any is calculated
  plain.state.share_reads = false;
  plain.state.eval_threads = 1;
  for (std::size_t i = 0; i < setups.size(); ++i) {
    books[i].state.share_reads = setups[i].share_reads;
    books[i].state.eval_threads = setups[i].threads;
    books[i].state.eval_thread_formulas = 256;
  }
  const std::uint32_t ah = 33;  // column AH
  auto compare = [&](const char* what) {
    const std::vector<std::string> long_plain = values_of(plain, LONG_ROWS, ah, ah + 18);
    for (std::size_t i = 0; i < setups.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << what << ", " << setups[i].threads << " threads"
                                      << (setups[i].share_reads ? "" : ", nothing shared"));
      expect_same(plain, books[i]);
      EXPECT_EQ(long_plain, values_of(books[i], LONG_ROWS, ah, ah + 18));
      EXPECT_EQ(plain.state.random_state, books[i].state.random_state);
    }
  };
  plain.recalc();
  for (TestBook& book : books) book.recalc();
  compare("full");
  // The threads took most cells (and left the volatile, spilling and circular ones, and the readers
  // of spills, to the pass).
  EXPECT_EQ(books[0].state.evaluated_apart, 0u);
  for (std::size_t i = 1; i < setups.size(); ++i) EXPECT_GT(books[i].state.evaluated_apart, 3 * LONG_ROWS);
  EXPECT_EQ(plain.show_at("Z5"), "#CIRC!");
  EXPECT_EQ(plain.show_at("AM2"), "14");
  EXPECT_EQ(plain.show_at("AN2"), "28");
  EXPECT_EQ(plain.show_at("AK900"), "\"big\"");
  EXPECT_EQ(plain.show_at("AK1500"), "#N/A");

  // A running-total input (a long closure, threaded again), a table key, the FILTER's input, a cell
  // blocking a spill and freeing it again, a group.
  const std::vector<std::pair<std::string, Value>> edits = {
      {"AH20", num(50)}, {"K10", num(3)}, {"AH5", num(30)}, {"W10", num(1)}, {"AM3", num(5)},
      {"AM3", Value()},  {"W10", Value()}, {"N30", txt("G3")}, {"AH2", err(ErrorKind::NA)}};
  for (const auto& [at, v] : edits) {
    plain.set(at, v);
    plain.changed({at});
    for (TestBook& book : books) {
      book.set(at, v);
      book.changed({at});
    }
    compare(at.c_str());
    // The running total's edit recomputes thousands of cells: on the threads again.
    if (at == "AH20") {
      EXPECT_GT(books[1].state.evaluated_apart, 2 * LONG_ROWS);
    }
  }
}

// A running total over a long column is the shorter total plus one row: the same sums to the last
// bit, errors included from the row they appear on.
TEST(SharedReads, RunningTotalsMatchWholeSums) {
  TestBook plain;
  TestBook shared;
  for (TestBook* book : {&plain, &shared}) {
    for (std::uint32_t r = 1; r <= 400; ++r) {
      book->set(cell("A", r), num(0.1 * r + 1e-9 * (r % 7)));
      if (r == 301) book->set(cell("A", r), err(ErrorKind::Num));
      if (r % 50 == 0) book->set(cell("A", r), txt("text"));
      book->formula(cell("B", r), "=SUM($A$1:A" + std::to_string(r) + ")");
      book->formula(cell("C", r), "=COUNT($A$1:A" + std::to_string(r) + ")");
      book->formula(cell("D", r), "=AVERAGE(A$1:A" + std::to_string(r) + ")");
    }
  }
  plain.state.share_reads = false;
  plain.recalc();
  shared.recalc();
  for (std::uint32_t r = 1; r <= 400; ++r) {
    for (const char* col : {"B", "C", "D"}) {
      const Value a = plain.get(cell(col, r));
      const Value b = shared.get(cell(col, r));
      ASSERT_EQ(a.type(), b.type()) << col << r;
      if (a.is_number()) {
        EXPECT_EQ(a.as_number(), b.as_number()) << col << r;  // bit for bit
      } else {
        EXPECT_EQ(show(a), show(b)) << col << r;
      }
    }
  }
  EXPECT_EQ(shared.show_at("B301"), "#NUM!");
  EXPECT_EQ(shared.show_at("B400"), "#NUM!");
  EXPECT_EQ(shared.show_at("C400"), "391");
  EXPECT_GT(shared.state.shared_stats.folds_extended, 1000u);
}

// A sheet of many short blocks, each summed from its top, leaves a fold behind at the end of every
// block, thousands of them; a running total beside them still extends its fold row after row (so the
// folds in use outlive those left behind), and every sum is the whole walk's to the last bit.
TEST(SharedReads, RunningTotalKeepsItsFoldAmongManyBlocks) {
  constexpr std::uint32_t BLOCK_ROWS = 18'000;
  TestBook plain;
  plain.state.eval_threads = 1;  // one thread walks the rows in order
  for (std::uint32_t r = 1; r <= BLOCK_ROWS; ++r) {
    const std::string row = std::to_string(r);
    plain.set(cell("A", r), num(0.1 * (r % 10) + 1e-9 * (r % 7)));
    plain.formula(cell("B", r), "=SUM($A$" + std::to_string(r - (r - 1) % 2) + ":A" + row + ")");
    plain.formula(cell("C", r), "=SUM($A$1:A" + row + ")");
  }
  TestBook shared = plain;  // the same cells, before either is calculated
  plain.state.share_reads = false;
  plain.recalc();
  shared.recalc();
  for (std::uint32_t r = 1; r <= BLOCK_ROWS; ++r) {
    for (const char* col : {"B", "C"}) {
      const Value a = plain.get(cell(col, r));
      const Value b = shared.get(cell(col, r));
      ASSERT_TRUE(a.is_number() && b.is_number()) << col << r;
      ASSERT_EQ(a.as_number(), b.as_number()) << col << r;
    }
  }
  // The blocks of two rows extend nothing (a block's first row is one cell); the running total takes
  // the first block's fold as it is in its second row (the same range) and extends the fold of the
  // row above from its third row on, every time.
  EXPECT_EQ(shared.state.shared_stats.folds_extended, BLOCK_ROWS - 1);
}

}  // namespace
}  // namespace quorvel::calc::testing::shared_reads_test
