// Edits of a lookup table recompute the lookups whose found cell changed, edits of aggregated values
// the conditional aggregates whose criteria match the changed cell, and every result stays the one
// a full recalculation gives.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::lookup_reach_test {

using testing::cell;
using testing::num;
using testing::show;
using testing::TestBook;
using testing::txt;

constexpr int TABLE_ROWS = 12;
constexpr int READERS = 60;

// A table in K1:M12 (keys 1..10, a repeated 3 and two texts down K; 1, 10, 100 across row 1 for the
// HLOOKUPs over K1:M3), lookups of every kind over it in H1:H60 with their keys in C1:C60, and
// formulas reading the lookups.
TestBook lookup_book() {
  TestBook book;
  for (int r = 1; r <= TABLE_ROWS; ++r) {
    book.set(cell("K", r), r <= 10 ? num(r) : txt(r == 11 ? "Ab" : "cd"));
    book.set(cell("L", r), num(r * 10));
    book.set(cell("M", r), num(r * 100));
  }
  book.set("K7", num(3));  // a second 3: the first one is found
  for (int r = 1; r <= READERS; ++r) {
    book.set(cell("C", r), r % 13 == 0 ? txt("ab") : num(r % 11));
    const std::string key = cell("C", r);
    std::string text;
    switch (r % 6) {
      case 0: text = "VLOOKUP(" + key + ",$K$1:$M$12,2,FALSE)"; break;
      case 1: text = "VLOOKUP(" + key + ",$K$1:$M$12,3,0)"; break;
      case 2: text = "VLOOKUP(" + key + ",K$1:M$12,2)"; break;  // approximate, moving columns fixed
      case 3: text = "VLOOKUP(3,$K$1:$M$12,2,FALSE)"; break;
      case 4: text = "VLOOKUP(\"a*\",$K$1:$M$12,2,FALSE)"; break;
      default: text = "HLOOKUP(" + key + ",$K$1:$M$3,2,FALSE)"; break;
    }
    book.formula(cell("H", r), text);
    book.formula(cell("J", r), cell("H", r) + "+1");
  }
  book.formula("T1", "SUM(J1:J60)");
  return book;
}

// Every formula cell's value against a full recalculation of the same cells.
void expect_as_full(const TestBook& book, const std::string& step) {
  TestBook full;
  full.wb = book.wb;
  full.recalc();
  for (int r = 1; r <= READERS; ++r) {
    for (const char* column : {"H", "J"}) {
      EXPECT_EQ(book.show_at(cell(column, r)), full.show_at(cell(column, r))) << step << ": " << cell(column, r);
    }
  }
  EXPECT_EQ(book.show_at("T1"), full.show_at("T1")) << step;
}

TEST(LookupReach, EditsOfTheTableGiveTheFullResults) {
  TestBook book = lookup_book();
  book.recalc();
  // Each step sets its cells and recalculates from them, as one edit.
  const std::vector<std::vector<std::pair<std::string, Value>>> steps = {
      {{"L3", num(7)}},                     // the found cell of key 3 (row 7 holds 3 too)
      {{"L7", num(8)}},                     // the second 3: no lookup finds it
      {{"M5", num(9)}},                     // a column only some lookups return
      {{"K3", num(30)}},                    // a key: the 3s now find row 7
      {{"L7", num(11)}},                    // ... which they read now
      {{"K3", num(3)}, {"L3", num(12)}},    // the key back and its cell in one edit
      {{"C12", num(5)}, {"L5", num(13)}},   // a reader's key and the cell it now finds
      {{"L2", txt("two")}},                 // text in a found cell
      {{"L11", num(14)}},                   // the text key "Ab", found by "ab" and by "a*"
      {{"K11", txt("zz")}, {"L12", num(15)}},
      {{"L1", Value()}},                    // emptied: the lookups give 0
      {{"M2", num(16)}, {"L2", num(17)}},   // HLOOKUP's row and a row of VLOOKUP's
      {{"N1", num(18)}},                    // beside the table: nobody reads it
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::vector<std::string_view> changed;
    for (const auto& [at, v] : steps[i]) {
      book.set(at, v);
      changed.push_back(at);
    }
    book.changed(changed);
    expect_as_full(book, "step " + std::to_string(i));
  }
}

TEST(LookupReach, AFoundCellRecomputesOnlyItsReaders) {
  TestBook book;
  for (int r = 1; r <= TABLE_ROWS; ++r) book.set(cell("K", r), r).set(cell("L", r), r * 10);
  for (int r = 1; r <= READERS; ++r) {
    book.set(cell("C", r), r % TABLE_ROWS + 1);
    book.formula(cell("H", r), "VLOOKUP(" + cell("C", r) + ",$K$1:$L$12,2,FALSE)");
  }
  book.recalc();
  // Keys 1..12 over 60 readers: five read row 4; the other readers of the table are left alone.
  book.set("L4", 99).changed({"L4"});
  EXPECT_EQ(book.state.evaluated_count, 5u);
  EXPECT_EQ(book.show_at("H3"), "99");
  EXPECT_EQ(book.show_at("H4"), "50");
  // A key cell of the table reaches every reader.
  book.set("K4", 40).changed({"K4"});
  EXPECT_EQ(book.state.evaluated_count, static_cast<std::uint64_t>(READERS));
  EXPECT_EQ(book.show_at("H3"), "#N/A");
  // A key that changes with the table in one edit finds its new row.
  book.set("C5", 7).set("L7", 77).changed({"C5", "L7"});
  EXPECT_EQ(book.show_at("H5"), "77");
  EXPECT_EQ(book.show_at("H6"), "77");
}

// More readers than one thread asks about: the pieces asked on other threads find the same ones.
TEST(LookupReach, ManyReadersAreAskedAboutOnSeveralThreads) {
  constexpr int MANY = 9000;
  for (const unsigned threads : {1u, 3u}) {
    TestBook book;
    book.state.eval_threads = threads;
    for (int r = 1; r <= TABLE_ROWS; ++r) book.set(cell("K", r), r).set(cell("L", r), r * 10);
    for (int r = 1; r <= MANY; ++r) {
      book.set(cell("C", r), r % TABLE_ROWS + 1);
      book.formula(cell("H", r), "VLOOKUP(" + cell("C", r) + ",$K$1:$L$12,2,FALSE)");
    }
    book.recalc();
    book.set("L4", 99).changed({"L4"});
    EXPECT_EQ(book.state.evaluated_count, static_cast<std::uint64_t>(MANY / TABLE_ROWS)) << threads;
    EXPECT_EQ(book.show_at(cell("H", MANY - 9)), "99") << threads;
    EXPECT_EQ(book.show_at(cell("H", MANY - 8)), "50") << threads;
  }
}

constexpr int DATA_ROWS = 40;
constexpr int SUMMARIES = 36;

// Groups a, b, c down D1:D40, amounts in E, 1..4 in F; criteria cells in G1:G3; conditional
// aggregates of every kind in P1:P36 (one with ranges of different lengths), read by Q1.
TestBook aggregate_book() {
  TestBook book;
  const char* groups[] = {"a", "b", "c"};
  for (int r = 1; r <= DATA_ROWS; ++r) {
    book.set(cell("D", r), txt(groups[r % 3]));
    book.set(cell("E", r), num(r * 1.5));
    book.set(cell("F", r), num(r % 4 + 1));
  }
  book.set("G1", txt("a")).set("G2", txt(">2")).set("G3", txt("b*"));
  for (int r = 1; r <= SUMMARIES; ++r) {
    std::string text;
    switch (r % 6) {
      case 0: text = "SUMIFS($E$1:$E$40,$D$1:$D$40,G1)"; break;
      case 1: text = "AVERAGEIFS(E:E,D:D,\"b\")"; break;
      case 2: text = "MAXIFS($E$1:$E$40,$D$1:$D$40,G3,$F$1:$F$40,G2)"; break;
      case 3: text = "MINIFS($E$1:$E$40,$F$1:$F$40,3)"; break;
      case 4: text = "SUMIFS($E$1:$E$40,$D$1:$D$39,\"c\")"; break;
      default: text = "SUMIFS($E$1:$E$40,$D$1:$D$40,\"<>a\")"; break;
    }
    book.formula(cell("P", r), text);
  }
  book.formula("Q1", "SUM(P1:P36)");
  return book;
}

TEST(LookupReach, EditsOfAggregatedValuesGiveTheFullResults) {
  TestBook book = aggregate_book();
  book.recalc();
  const std::vector<std::vector<std::pair<std::string, Value>>> steps = {
      {{"E4", num(100)}},                   // a row of group b
      {{"E6", num(7)}},                     // group a, F 3
      {{"D6", txt("b")}, {"E6", num(8)}},   // its group and amount in one edit
      {{"G1", txt("c")}, {"E8", num(9)}},   // a criterion cell and an amount it now matches
      {{"F9", num(4)}},                     // a second criteria range
      {{"E10", txt("ten")}},                // text among the amounts
      {{"E11", Value::error(core::ErrorKind::NA)}},  // an error among the matched amounts
      {{"E11", num(2)}},
      {{"E40", num(5)}},                    // the row the shorter criteria range leaves out
      {{"E41", num(6)}, {"D41", txt("b")}}, // beyond the ranges, inside the whole columns
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::vector<std::string_view> changed;
    for (const auto& [at, v] : steps[i]) {
      book.set(at, v);
      changed.push_back(at);
    }
    book.changed(changed);
    TestBook full;
    full.wb = book.wb;
    full.recalc();
    for (int r = 1; r <= SUMMARIES; ++r) {
      EXPECT_EQ(book.show_at(cell("P", r)), full.show_at(cell("P", r))) << "step " << i << ": " << cell("P", r);
    }
    EXPECT_EQ(book.show_at("Q1"), full.show_at("Q1")) << "step " << i;
  }
}

TEST(LookupReach, AnAmountRecomputesOnlyTheSumsOfItsGroup) {
  TestBook book;
  for (int r = 1; r <= DATA_ROWS; ++r) book.set(cell("D", r), r % 40).set(cell("E", r), r);
  for (int r = 1; r <= DATA_ROWS; ++r) {
    book.set(cell("G", r), r % 40);
    book.formula(cell("P", r), "SUMIFS($E$1:$E$40,$D$1:$D$40," + cell("G", r) + ")");
  }
  book.recalc();
  // Row 7 is group 7: one sum of forty reads it.
  book.set("E7", 70).changed({"E7"});
  EXPECT_EQ(book.state.evaluated_count, 1u);
  EXPECT_EQ(book.show_at("P7"), "70");
  // A group cell reaches every sum over the groups.
  book.set("D7", 8).changed({"D7"});
  EXPECT_EQ(book.state.evaluated_count, static_cast<std::uint64_t>(DATA_ROWS));
  EXPECT_EQ(book.show_at("P8"), "78");
  EXPECT_EQ(book.show_at("P7"), "0");
}

}  // namespace quorvel::calc::lookup_reach_test
