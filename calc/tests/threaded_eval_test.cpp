// Evaluation ahead on several threads: formulas that read the formulas before them in their own row
// (a chain longer than the threads' rounds) finish on the threads and give what one thread gives;
// readers of other rows' results, of whole columns and of running totals agree too.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing::threaded_eval_test {
namespace {

constexpr std::uint32_t AHEAD_ROWS = 800;
// Columns B.. of a row: each reads the one before it, more of them than the threads have rounds.
constexpr std::uint32_t AHEAD_CHAIN = 20;
// Then as many columns reading the row's number alone (most cells of a row then read no formula:
// the pass is worth the threads).
constexpr std::uint32_t AHEAD_PLAIN = 30;
// The columns after those: a text choice, a running total, a lookup, a far read; the lookup table.
constexpr std::uint32_t AHEAD_TAIL = 1 + AHEAD_CHAIN + AHEAD_PLAIN;
constexpr std::uint32_t AHEAD_COLUMNS = AHEAD_TAIL + 8;

std::string ahead_col(std::uint32_t c) { return core::column_letters(c); }

struct AheadBook {
  TestBook book;
  std::size_t formulas = 0;
};

// With `far_reads`, a column reading a row far below (another thread's part of the pass) and one
// total over a whole chain column.
void fill_ahead(AheadBook& b, bool far_reads) {
  TestBook& book = b.book;
  book.wb.calc.iterative = false;
  const std::string choice = ahead_col(AHEAD_TAIL);
  const std::string total = ahead_col(AHEAD_TAIL + 1);
  const std::string lookup = ahead_col(AHEAD_TAIL + 2);
  const std::string far = ahead_col(AHEAD_TAIL + 3);
  const std::string keys = ahead_col(AHEAD_TAIL + 5);
  const std::string rates = ahead_col(AHEAD_TAIL + 6);
  for (std::uint32_t r = 2; r <= AHEAD_ROWS + 1; ++r) {
    const std::string row = std::to_string(r);
    book.set(cell("A", r), num(double((r * 37) % 101) - 20));
    for (std::uint32_t k = 1; k <= AHEAD_CHAIN; ++k) {
      book.formula(cell(ahead_col(k), r), "=" + ahead_col(k - 1) + row + "*1.5+" + std::to_string(k));
    }
    for (std::uint32_t k = 1; k <= AHEAD_PLAIN; ++k) {
      book.formula(cell(ahead_col(AHEAD_CHAIN + k), r), "=A" + row + "*" + std::to_string(k) + "+1");
    }
    const std::string last = ahead_col(AHEAD_CHAIN) + row;
    book.formula(cell(choice, r), "=IF(" + last + ">5000,\"high\",IF(" + last + ">0,\"mid\",\"low\"))");
    book.formula(cell(total, r), "=SUM($B$2:B" + row + ")+COUNT($C$" + std::to_string(r - (r - 2) % 50) + ":C" + row + ")");
    book.formula(cell(lookup, r), "=VLOOKUP(" + choice + row + ",$" + keys + "$2:$" + rates + "$4,2,FALSE)+" + total + row);
    b.formulas += AHEAD_CHAIN + AHEAD_PLAIN + 3;
    if (far_reads) {
      const std::uint32_t below = 2 + (r - 2 + AHEAD_ROWS / 2) % AHEAD_ROWS;
      book.formula(cell(far, r), "=B" + std::to_string(below) + "+" + lookup + row);
      ++b.formulas;
    }
  }
  book.set(keys + "2", txt("high")).set(rates + "2", 3.0);
  book.set(keys + "3", txt("mid")).set(rates + "3", 2.0);
  book.set(keys + "4", txt("low")).set(rates + "4", 1.0);
  if (far_reads) {
    const std::string end = std::to_string(AHEAD_ROWS + 1);
    book.formula(ahead_col(AHEAD_TAIL + 4) + "2", "=SUM(B2:B" + end + ")+COUNTIF(" + choice + "2:" + choice + end + ",\"mid\")");
    ++b.formulas;
  }
}

// Every cell of the rows and columns, as shown.
std::vector<std::string> ahead_values(const TestBook& book) {
  const model::Sheet& sheet = *book.wb.sheets[0];
  std::vector<std::string> out;
  for (std::uint32_t r = 0; r < AHEAD_ROWS + 2; ++r) {
    for (std::uint32_t c = 0; c < AHEAD_COLUMNS; ++c) {
      out.push_back(core::cell_ref_to_a1(core::CellRef{r, c}) + "=" + show(model::value_at(sheet, r, c)));
    }
  }
  return out;
}

TEST(ThreadedEval, RowsReadingThemselvesFinishOnTheThreads) {
  struct Case {
    const char* what;
    bool far_reads;
    unsigned threads;
  };
  const std::vector<Case> cases = {
      {"rows alone, 2 threads", false, 2},
      {"rows alone, 8 threads", false, 8},
      {"with far reads, 2 threads", true, 2},
      {"with far reads, 8 threads", true, 8},
  };
  // Filling a book parses its forty thousand formulas: each kind of book is filled once, and each
  // case recalculates its own copy of it beside the one-thread results of its kind, taken once.
  std::optional<AheadBook> filled[2];
  std::optional<AheadBook> one_of[2];
  std::vector<std::string> one_values[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int kind = c.far_reads ? 1 : 0;
    if (!filled[kind]) {
      filled[kind].emplace();
      fill_ahead(*filled[kind], c.far_reads);
      one_of[kind] = *filled[kind];
      one_of[kind]->book.state.eval_threads = 1;
      one_of[kind]->book.recalc();
      one_values[kind] = ahead_values(one_of[kind]->book);
    }
    const AheadBook& one = *one_of[kind];
    AheadBook many = *filled[kind];
    many.book.state.eval_threads = c.threads;
    many.book.state.eval_thread_formulas = 256;
    many.book.recalc();
    EXPECT_EQ(one_values[kind], ahead_values(many.book));
    EXPECT_EQ(one.book.state.evaluated_count, many.book.state.evaluated_count);
    EXPECT_EQ(many.book.state.evaluated_count, one.formulas);
    EXPECT_TRUE(many.book.state.circular_cells.empty());
    // A row's chain is read through in the round that reaches it: what the threads leave to the
    // pass is a few cells where a part of the pass ends in the middle of a row, and the total over
    // a whole column (one round a chain position would leave thousands: the positions past the
    // rounds in every row).
    EXPECT_LT(one.formulas - many.book.state.evaluated_apart, std::size_t(AHEAD_ROWS / 4));
  }
  AheadBook check = *filled[0];
  check.book.recalc();
  EXPECT_EQ(check.book.show_at("B2"), "82");
  EXPECT_EQ(check.book.show_at(ahead_col(AHEAD_TAIL) + "2"), "\"high\"");
}

// Whole-column totals over columns with an empty row in them (a row just inserted), and lookups of
// those totals: the threads evaluate them too, where no spill of the pass can reach the empty cells
// (no formula still to evaluate, or holding an array, lies above and left of them), and the values
// are one thread's, also where a spill of the pass does fill them.
TEST(ThreadedEval, ColumnsWithEmptyRowsAreReadOnTheThreads) {
  constexpr std::uint32_t GAP_ROWS = 1200;
  constexpr std::uint32_t GAP_ROW = 500;
  constexpr std::uint32_t GAP_TOTALS = 60;
  TestBook filled;
  filled.wb.calc.iterative = false;
  std::size_t formulas = 0;
  for (std::uint32_t r = 2; r <= GAP_ROWS + 1; ++r) {
    if (r == GAP_ROW) continue;
    const std::string row = std::to_string(r);
    filled.set(cell("A", r), txt("k" + std::to_string(r % 10)));
    filled.set(cell("B", r), num(double((r * 37) % 101)));
    filled.formula(cell("C", r), "=B" + row + "*2");
    filled.formula(cell("M", r), "=XLOOKUP(A" + row + ",G$2:G$" + std::to_string(GAP_TOTALS + 2) + ",H$2:H$" +
                                     std::to_string(GAP_TOTALS + 2) + ")");
    formulas += 2;
  }
  // The totals, one key a row, with an empty row among them too.
  for (std::uint32_t r = 2; r <= GAP_TOTALS + 2; ++r) {
    if (r == 30) continue;
    const std::string row = std::to_string(r);
    filled.set(cell("G", r), txt("k" + std::to_string(r % 10)));
    filled.formula(cell("H", r), "=SUMIFS(C:C,A:A,G" + row + ")");
    filled.formula(cell("I", r), "=COUNTIFS(A:A,G" + row + ")+MAXIFS(B:B,A:A,G" + row + ")");
    formulas += 2;
  }
  // A spill of the pass over empty cells of a column that a total reads whole, below a row of
  // values: the total reads the spilled values, on any number of threads.
  filled.set("K2", num(100));
  filled.formula("K10", "=SEQUENCE(5)");
  filled.formula("L2", "=SUM(K:K)+COUNT(K:K)");
  formulas += 2;
  TestBook one = filled;
  one.state.eval_threads = 1;
  one.recalc();
  EXPECT_EQ(one.show_at("L2"), "121");
  EXPECT_EQ(one.show_at("K14"), "5");
  for (const unsigned threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    TestBook many = filled;
    many.state.eval_threads = threads;
    many.state.eval_thread_formulas = 256;
    many.recalc();
    for (std::uint32_t r = 1; r <= GAP_ROWS + 1; ++r) {
      for (const char* col : {"C", "H", "I", "K", "L", "M"}) {
        ASSERT_EQ(one.show_at(cell(col, r)), many.show_at(cell(col, r))) << col << r;
      }
    }
    // What the threads leave is the spill and its total, and the cells where a part of the pass
    // meets a result another thread is still computing: not the whole-column totals and the lookups
    // of them, which meet the empty rows.
    EXPECT_LT(formulas - many.state.evaluated_apart, std::size_t(GAP_TOTALS / 2)) << many.state.evaluated_apart;
    // Calculated again with the spill in place, the same.
    many.recalc();
    EXPECT_EQ(many.show_at("L2"), "121");
  }
}

}  // namespace
}  // namespace quorvel::calc::testing::threaded_eval_test
