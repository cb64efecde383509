// The SUBTOTAL/AGGREGATE core over gathered values. Which cells reach it (hidden rows, nested
// subtotals, errors left out) is settled by the evaluator; these cases give the values it hands over.

#include "functions/stat_aggregate.hpp"
#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

Value agg(std::uint32_t fn, const std::vector<Value>& values) { return apply_aggregate(fn, values); }
Value agg_k(std::uint32_t fn, const std::vector<Value>& values, const Value& k) {
  return apply_aggregate_k(fn, values, k);
}

std::vector<Value> numbers(std::initializer_list<double> xs) {
  std::vector<Value> out;
  for (double x : xs) out.push_back(N(x));
  return out;
}

TEST(StatAggregate, FunctionNumbers) {
  const std::vector<Value> v = numbers({4, 1, 3, 1, 6});
  struct Row {
    std::uint32_t fn;
    Expect want;
  };
  const Row rows[] = {
      {1, exactly(3)},   {2, exactly(5)},    {3, exactly(5)},    {4, exactly(6)},     {5, exactly(1)},
      {6, exactly(72)},  {7, approx(std::sqrt(4.5))},            {8, approx(std::sqrt(3.6))},
      {9, exactly(15)},  {10, approx(4.5)},  {11, approx(3.6)},  {12, exactly(3)},    {13, exactly(1)},
      {109, exactly(15)}, {101, exactly(3)}, {111, approx(3.6)}, {0, fails(ErrorKind::Value)},
      {20, fails(ErrorKind::Value)},         {112, fails(ErrorKind::Value)},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(matches(agg(row.fn, v), row.want)) << row.fn;
  }
}

TEST(StatAggregate, HandOverOfGatheredCells) {
  // Rows 1-5 hold 1…5 and row 3 is hidden by hand: SUBTOTAL 9 keeps it, 109 is handed the other rows.
  EXPECT_TRUE(matches(agg(9, numbers({1, 2, 3, 4, 5})), exactly(15)));
  EXPECT_TRUE(matches(agg(109, numbers({1, 2, 4, 5})), exactly(12)));
  // A nested subtotal cell is left out by the evaluator, so the sum counts A1:A9 once.
  EXPECT_TRUE(matches(agg(9, numbers({1, 2, 3, 4, 5, 6, 7, 8, 9})), exactly(45)));
  // Options 6 leave the #DIV/0! cell out; options 4 hand it over.
  EXPECT_TRUE(matches(agg(9, numbers({1, 2})), exactly(3)));
  EXPECT_TRUE(matches(agg(9, {N(1), E(ErrorKind::Div0), N(2)}), fails(ErrorKind::Div0)));
}

TEST(StatAggregate, NumbersTextsAndErrors) {
  const std::vector<Value> mixed = {N(1), T("x"), B(true)};
  EXPECT_TRUE(matches(agg(2, mixed), exactly(1)));
  EXPECT_TRUE(matches(agg(3, mixed), exactly(3)));
  EXPECT_TRUE(matches(agg(3, {Value(), Value(), Value()}), exactly(0)));
  const std::vector<Value> texts = {T("5"), T("a"), T("b")};
  EXPECT_TRUE(matches(agg(6, texts), exactly(0)));
  EXPECT_TRUE(matches(agg(1, texts), fails(ErrorKind::Div0)));
  EXPECT_TRUE(matches(agg(12, texts), fails(ErrorKind::Num)));
  EXPECT_TRUE(matches(agg(13, numbers({1, 2, 3})), fails(ErrorKind::NA)));
  EXPECT_TRUE(matches(agg(2, {N(1), E(ErrorKind::NA), N(3)}), fails(ErrorKind::NA)));
  EXPECT_TRUE(matches(agg(7, numbers({5})), fails(ErrorKind::Div0)));
  // An array value among the gathered values is walked cell by cell.
  const std::vector<Value> with_array = {N(1), block(1, 2, {N(2), T("t")})};
  EXPECT_TRUE(matches(agg(9, with_array), exactly(3)));
  EXPECT_TRUE(matches(agg(3, with_array), exactly(3)));
  // A direct error argument is handed over whatever the options; it is the result.
  EXPECT_TRUE(matches(agg(9, {N(1), N(2), E(ErrorKind::Div0)}), fails(ErrorKind::Div0)));
}

TEST(StatAggregate, FunctionsWithK) {
  const std::vector<Value> v = numbers({1, 2, 3, 4, 5});
  EXPECT_TRUE(matches(agg(14, v), fails(ErrorKind::Value)));
  EXPECT_TRUE(matches(agg_k(14, v, N(2)), exactly(4)));
  EXPECT_TRUE(matches(agg_k(15, v, T(" 2 ")), exactly(2)));
  EXPECT_TRUE(matches(agg_k(15, v, B(true)), exactly(1)));
  EXPECT_TRUE(matches(agg_k(14, v, block(1, 2, {N(3), N(1)})), exactly(3)));
  EXPECT_TRUE(matches(agg_k(14, v, Value()), fails(ErrorKind::Num)));
  EXPECT_TRUE(matches(agg_k(14, v, T("x")), fails(ErrorKind::Value)));
  EXPECT_TRUE(matches(agg_k(14, v, E(ErrorKind::Ref)), fails(ErrorKind::Ref)));
  // A bad value wins over a bad k.
  EXPECT_TRUE(matches(agg_k(14, {N(1), E(ErrorKind::NA)}, T("x")), fails(ErrorKind::NA)));
  const std::vector<Value> four = numbers({1, 2, 3, 4});
  EXPECT_TRUE(matches(agg_k(16, four, N(0.5)), exactly(2.5)));
  EXPECT_TRUE(matches(agg_k(17, four, N(4.9)), exactly(4)));
  EXPECT_TRUE(matches(agg_k(17, four, N(5)), fails(ErrorKind::Num)));
  EXPECT_TRUE(matches(agg_k(18, four, N(0.2)), exactly(1)));
  EXPECT_TRUE(matches(agg_k(19, four, N(0)), fails(ErrorKind::Num)));
  EXPECT_TRUE(matches(agg_k(19, four, N(1)), exactly(1.25)));
  EXPECT_TRUE(matches(agg_k(14, {}, N(1)), fails(ErrorKind::Num)));
}

}  // namespace
}  // namespace quorvel::functions::stat_test
