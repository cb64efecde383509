// The rows that thousands of lookups of a column find, kept from one edit to the next: every edit
// of the table, of a key, of a lookup's formula, and a model stepped back to an earlier version,
// gives the values a full recalculation gives, and a change of a found cell recomputes only the
// lookups that read it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::lookup_rows_test {

using testing::cell;
using testing::num;
using testing::TestBook;
using testing::txt;

constexpr int ROWS_TABLE = 20;
constexpr int ROWS_READERS = 5000;

// Keys 1..20 down K1:K20 (and a text "Ab" in K20), rates in L, weights in M; lookups of every kind
// over it in H1:H5000 with their keys in C (most exact, some approximate, some of a constant key,
// a wildcard or a key the table lacks), formulas reading the lookups in J, their total in T1, and
// a conditional sum over the rates in P1, which the kept rows cannot tell about.
TestBook rows_book() {
  TestBook book;
  for (int r = 1; r <= ROWS_TABLE; ++r) {
    book.set(cell("K", r), r < ROWS_TABLE ? num(r) : txt("Ab"));
    book.set(cell("L", r), num(r * 10));
    book.set(cell("M", r), num(r * 100));
  }
  for (int r = 1; r <= ROWS_READERS; ++r) {
    const std::string key = cell("C", r);
    book.set(key, r % 101 == 0 ? txt("ab") : r % 103 == 0 ? num(99) : num(r % ROWS_TABLE + 1));
    std::string text = "VLOOKUP(" + key + ",$K$1:$M$20,2,FALSE)";
    if (r % 50 == 0) text = "VLOOKUP(" + key + ",$K$1:$M$20,3)";
    if (r % 97 == 0) text = "VLOOKUP(7,$K$1:$M$20,2,FALSE)";
    if (r % 89 == 0) text = "VLOOKUP(\"a*\",$K$1:$M$20,2,FALSE)";
    book.formula(cell("H", r), text);
    book.formula(cell("J", r), cell("H", r) + "+1");
  }
  book.formula("T1", "SUM(J1:J5000)");
  book.formula("P1", "SUMIFS($L$1:$L$20,$M$1:$M$20,\">500\")");
  return book;
}

// Every formula cell's value against a full recalculation of the same cells.
void expect_as_full(const TestBook& book, const std::string& step) {
  TestBook full;
  full.wb = book.wb;
  full.recalc();
  int wrong = 0;
  for (int r = 1; r <= ROWS_READERS && wrong < 5; ++r) {
    for (const char* column : {"H", "J"}) {
      const std::string at = cell(column, r);
      if (book.show_at(at) == full.show_at(at)) continue;
      ADD_FAILURE() << step << ": " << at << " is " << book.show_at(at) << ", not " << full.show_at(at);
      ++wrong;
    }
  }
  EXPECT_EQ(book.show_at("T1"), full.show_at("T1")) << step;
  EXPECT_EQ(book.show_at("P1"), full.show_at("P1")) << step;
}

// One edit: each cell set to a value, or to a formula when the text begins with "=", or cleared.
struct RowsEdit {
  std::string at;
  std::string input;  // "" clears the cell
};

void apply(TestBook& book, const std::vector<RowsEdit>& edit) {
  std::vector<std::string_view> changed;
  for (const RowsEdit& e : edit) {
    if (e.input.empty()) {
      book.clear(e.at);
    } else if (e.input.front() == '=') {
      book.formula(e.at, std::string_view(e.input).substr(1));
    } else if (e.input.front() == '"') {
      book.set(e.at, txt(std::string_view(e.input).substr(1)));
    } else {
      book.set(e.at, num(std::stod(e.input)));
    }
    changed.push_back(e.at);
  }
  book.changed(changed);
}

TEST(LookupRows, EditsGiveTheFullResults) {
  TestBook book = rows_book();
  book.recalc();
  const std::vector<std::vector<RowsEdit>> steps = {
      {{"L5", "7"}},                    // the column's rows are found and kept
      {{"L5", "8"}},                    // ... and used
      {{"M5", "9"}},                    // another column of the table
      {{"L7", "71"}},                   // the constant key's row
      {{"C24", "7"}},                   // a key: its lookup now finds row 7
      {{"L7", "72"}},                   // ... which it reads now
      {{"L5", "73"}},                   // ... and no longer row 5
      {{"C25", "9"}, {"L9", "74"}},     // a key and the cell it now finds in one edit
      {{"C26", "99"}},                  // a key the table lacks
      {{"L6", "75"}},
      {{"C101", "\"Ab"}, {"L20", "76"}},  // a text key, found whatever its case
      {{"L20", "77"}},                  // the wildcard's row too
      {{"K8", "80"}},                   // a key of the table: every lookup of 8 misses now
      {{"L8", "78"}},
      {{"K10", "8"}},                   // ... and finds row 10 now
      {{"L10", "85"}},
      {{"K8", "8"}, {"K10", "10"}, {"L8", "79"}},
      {{"H30", "=VLOOKUP(C30,$K$1:$M$20,3,FALSE)"}},  // a lookup's formula changed
      {{"M11", "81"}},
      {{"H103", "=VLOOKUP(C103,$K$1:$M$20,2,TRUE)"}},  // its missing key 99 now finds row 19
      {{"L19", "86"}},
      {{"H31", "=L12*2"}},              // a lookup no longer
      {{"L12", "82"}},
      {{"C40", "=A1+3"}},               // a key computed by a formula
      {{"A1", "2"}},                    // ... now 5
      {{"L5", "83"}},
      {{"H60", ""}},                    // a lookup cleared
      {{"L1", ""}},                     // a found cell emptied
      {{"L1", "\"one"}},                // text in a found cell
      {{"M12", "84"}},                  // the conditional sum's criteria
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    apply(book, steps[i]);
    expect_as_full(book, "step " + std::to_string(i));
  }
  EXPECT_EQ(book.state.lookup_rows.get().kept_columns(), 2u);
}

TEST(LookupRows, AFoundCellRecomputesOnlyItsReaders) {
  for (const unsigned threads : {1u, 3u}) {
    TestBook book;
    book.state.eval_threads = threads;
    for (int r = 1; r <= ROWS_TABLE; ++r) book.set(cell("K", r), r).set(cell("L", r), r * 10);
    for (int r = 1; r <= ROWS_READERS; ++r) {
      book.set(cell("C", r), r % ROWS_TABLE + 1);
      book.formula(cell("H", r), "VLOOKUP(" + cell("C", r) + ",$K$1:$L$20,2,FALSE)");
    }
    book.recalc();
    // Keys 1..20 over 5,000 lookups: 250 read each row, the first time and every time after.
    for (const double rate : {99.0, 98.0, 97.0}) {
      book.set("L4", rate).changed({"L4"});
      EXPECT_EQ(book.state.evaluated_count, static_cast<std::uint64_t>(ROWS_READERS / ROWS_TABLE)) << threads;
      EXPECT_EQ(book.show_at("H3"), testing::show(num(rate))) << threads;
      EXPECT_EQ(book.show_at("H4"), "50") << threads;
    }
    EXPECT_EQ(book.state.lookup_rows.get().kept_columns(), 1u);
    // A key moved to the changed row: its lookup is recomputed with the others.
    book.set("C4", 4).changed({"C4"});
    book.set("L4", 11).changed({"L4"});
    EXPECT_EQ(book.state.evaluated_count, static_cast<std::uint64_t>(ROWS_READERS / ROWS_TABLE + 1)) << threads;
    EXPECT_EQ(book.show_at("H4"), "11") << threads;
  }
}

// The model stepped back to an earlier version, as an undo does, with the graph as it was: the kept
// rows follow the cells that differ.
TEST(LookupRows, AnEarlierVersionOfTheModelIsFollowed) {
  TestBook book = rows_book();
  book.recalc();
  apply(book, {{"L5", "7"}});
  const model::Workbook earlier = book.wb;
  apply(book, {{"C24", "3"}});  // row 5 to row 3
  apply(book, {{"L3", "8"}});
  book.wb = earlier;            // C24 finds row 5 again
  apply(book, {{"L5", "9"}});
  expect_as_full(book, "after stepping back");
  EXPECT_EQ(book.show_at("H24"), "9");
  apply(book, {{"L3", "10"}});
  expect_as_full(book, "after stepping back, the old row");
}

}  // namespace quorvel::calc::lookup_rows_test
