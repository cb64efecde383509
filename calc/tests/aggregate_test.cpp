// SUBTOTAL and AGGREGATE over references: hidden and filtered rows, nested subtotals, errors.

#include <gtest/gtest.h>

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

// A1:A5 hold 1, 2, a nested subtotal (of A1:A2), 4 and 5; row 2 is hidden by the user.
// C1:C5 hold 1, #DIV/0!, 3, 4, 5. E1:E5 hold 1..5 with row 3 hidden inside a filtered autofilter.
TestBook subtotal_book() {
  TestBook book;
  book.set("A1", 1).set("A2", 2).set("A4", 4).set("A5", 5);
  // A3 is written straight into the store (row 2, column 0, counted from zero). Once calculated it
  // holds 1+2 = 3, so a total of A1:A5 shows whether nested subtotals were skipped: 12 without A3,
  // 15 with it.
  model::Cell nested;
  nested.formula = model::share_formula(model::Formula{"subtotal(9,A1:A2)", std::nullopt, nullptr});
  model::set_cell(book.sheet(), 2, 0, nested);
  book.set("C1", 1).set("C2", err(ErrorKind::Div0)).set("C3", 3).set("C4", 4).set("C5", 5);
  for (int i = 1; i <= 5; ++i) book.set(cell("E", i), i);
  model::LineInfo hidden;
  hidden.hidden = true;
  // Row keys count from zero: 1 is sheet row 2 and 12 is sheet row 13.
  book.sheet().rows.insert_or_assign(1u, hidden);
  book.sheet().rows.insert_or_assign(12u, hidden);
  for (int i = 11; i <= 15; ++i) book.set(cell("G", i), i);
  model::AutoFilter filter;
  // Covers G11:G15, so hidden row 13 lies inside the filter while hidden row 2 lies outside it. G
  // totals 65-13 = 52 under both 9 and 109, whereas A2 drops out only under 109.
  filter.range = core::RangeRef{{10, 6}, {14, 6}};
  filter.criteria.push_back(model::FilterEntry{});
  book.sheet().autofilter = filter;
  // Gives A3 its value before any case reads it.
  book.recalc();
  return book;
}

struct AggCase {
  const char* formula;
  const char* expected;
};

class Aggregates : public ::testing::TestWithParam<AggCase> {};

TEST_P(Aggregates, Evaluate) {
  const TestBook book = subtotal_book();
  // Z1 lies outside every range the cases read, so no formula meets its own cell.
  EXPECT_EQ(book.show_eval(GetParam().formula, "Z1"), GetParam().expected) << GetParam().formula;
}

// A fractional function number is truncated: 9.9 acts as 9.
INSTANTIATE_TEST_SUITE_P(
    Subtotal, Aggregates,
    ::testing::Values(AggCase{"SUBTOTAL(9,A1:A5)", "12"}, AggCase{"SUBTOTAL(109,A1:A5)", "10"},
                      AggCase{"SUBTOTAL(9,G11:G15)", "52"}, AggCase{"SUBTOTAL(109,G11:G15)", "52"},
                      AggCase{"SUBTOTAL(9,G:G)", "52"}, AggCase{"SUBTOTAL(12,A1:A3)", "#VALUE!"},
                      AggCase{"SUBTOTAL(0,A1:A3)", "#VALUE!"}, AggCase{"SUBTOTAL(9.9,A1:A2)", "3"},
                      AggCase{"SUBTOTAL(9)", "#VALUE!"}, AggCase{"SUBTOTAL(9,{1,2,3})", "6"},
                      AggCase{"SUBTOTAL(2,A1:A5)", "4"}, AggCase{"SUBTOTAL(1/0,A1)", "#DIV/0!"},
                      AggCase{"SUBTOTAL(9,A1:A2,A4:A5)", "12"}, AggCase{"SUBTOTAL(9,C1:C5)", "#DIV/0!"}));

// Over A1:A5, option 0 skips the nested A3 (12), 5 skips hidden row 2 (1+3+4+5 = 13), 1 skips both
// (10) and 4 skips neither (15). Option 6 drops C2's error (1+3+4+5 = 13), yet an error given
// directly as the argument, 1/0, still comes through.
INSTANTIATE_TEST_SUITE_P(
    Aggregate, Aggregates,
    ::testing::Values(AggCase{"AGGREGATE(9,6,C1:C5)", "13"}, AggCase{"AGGREGATE(9,4,C1:C5)", "#DIV/0!"},
                      AggCase{"AGGREGATE(9,6,1/0)", "#DIV/0!"}, AggCase{"AGGREGATE(14,6,C1:C5,2)", "4"},
                      AggCase{"AGGREGATE(14,6,C1:C5,2,A1:A5)", "4"}, AggCase{"AGGREGATE(9,4,A1:A5)", "15"},
                      AggCase{"AGGREGATE(9,0,A1:A5)", "12"}, AggCase{"AGGREGATE(9,5,A1:A5)", "13"},
                      AggCase{"AGGREGATE(9,1,A1:A5)", "10"}, AggCase{"AGGREGATE(20,0,A1:A3)", "#VALUE!"},
                      AggCase{"AGGREGATE(9,9,A1:A5)", "15"}, AggCase{"AGGREGATE(9,6)", "#VALUE!"},
                      AggCase{"AGGREGATE(9,6,{1,#N/A,2})", "3"}, AggCase{"AGGREGATE(9,\"x\",A1)", "#VALUE!"}));

}  // namespace
}  // namespace quorvel::calc::testing
