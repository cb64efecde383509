// Order statistics: median, modes, k-th values, percentiles, quartiles, ranks, trimmed mean and
// frequency counts.

#include <random>

#include "functions/stat_routines.hpp"
#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

EvalArg one_to_four() { return arr(1, 4, {1, 2, 3, 4}); }

EvalArg zero_to_hundred() {
  std::vector<Value> xs;
  // Both ends are included, so there are 101 values and 100 steps, and the inclusive rank of the
  // value i is exactly i / 100.
  for (int i = 0; i <= 100; ++i) xs.push_back(N(i));
  return cells(1, 101, std::move(xs));
}

TEST(StatOrder, MedianAndModes) {
  // The median of 1e308 and 1.7e308 shows that the midpoint may not be formed from their sum,
  // which overflows. Text given directly is converted by MEDIAN (3 and true as 1 average to 2) but
  // not counted by MODE, where it would have made 2 the mode. Ties go to the value seen first, and
  // -0.0 and 0.0 are one value.
  run({
      {"MEDIAN", {num(1), num(2), num(3), num(4)}, exactly(2.5)},
      {"MEDIAN", {num(5)}, exactly(5)},
      {"MEDIAN", {arr(1, 5, {9, 1, 7, 3, 5})}, exactly(5)},
      {"MEDIAN", {ref(cells(2, 1, {T("a"), T("b")}))}, fails(ErrorKind::Num)},
      {"MEDIAN", {num(1e308), num(1.7e308)}, approx(1.35e308)},
      {"MEDIAN", {txt("3"), boolean(true)}, exactly(2)},
      {"MODE", {num(1), num(2), num(2), num(3), num(3)}, exactly(2)},
      {"MODE", {num(3), num(3), num(2), num(2)}, exactly(3)},
      {"MODE", {num(1), num(2), num(3)}, fails(ErrorKind::NA)},
      {"MODE", {num(1), txt("2"), num(2)}, fails(ErrorKind::NA)},
      {"MODE", {num(1), omitted(), num(1)}, fails(ErrorKind::Value)},
      {"MODE.SNGL", {arr(1, 3, {-0.0, 0.0, 1})}, exactly(0)},
      {"MODE.SNGL", {cells(1, 3, {N(1), E(ErrorKind::Ref), N(1)})}, fails(ErrorKind::Ref)},
  });
  EXPECT_TRUE(is_block(call("MODE.MULT", {num(1), num(2), num(2), num(3), num(3)}), 2, 1, {N(2), N(3)}));
  EXPECT_TRUE(matches(call("MODE.MULT", {num(1), num(2)}), fails(ErrorKind::NA)));
}

TEST(StatOrder, ModesKeepFirstAppearanceOverManyValues) {
  // Values spread over a wide range with two of them repeated most often; the result lists them in
  // the order in which each first appeared.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> xs;
  for (int i = 0; i < 20000; ++i) xs.push_back(dist(rng));
  // Position matters here: the next insert, at 100, moves this value to 501, so -3.5 comes first
  // in the list. With the four copies appended below, each of the two occurs five times.
  xs.insert(xs.begin() + 500, 0.25);
  xs.insert(xs.begin() + 100, -3.5);
  for (int i = 0; i < 4; ++i) {
    xs.push_back(0.25);
    xs.push_back(-3.5);
    xs.push_back(static_cast<double>(i));  // each whole number twice at most
    xs.push_back(static_cast<double>(i));
  }
  // The routine is called directly, without passing 20,000 values through the evaluator's cells.
  const NumberList modes = find_modes(xs);
  // Fatal on purpose: the checks below index both elements.
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0], -3.5);
  EXPECT_EQ(modes[1], 0.25);
}

TEST(StatOrder, KthValuesAndPercentiles) {
  const EvalArg three = arr(1, 3, {1, 2, 3});
  // A fractional k is rounded up, so 1.2 means the second largest. The inclusive percentile sits
  // at p · (n - 1) steps from the smallest: 0.5 · 3 = 1.5 gives 2.5. The exclusive one sits at
  // rank p · (n + 1): 0.2 · 5 = 1 gives the first value, and 0.1 · 5 = 0.5 lies before it and
  // fails. Quartile numbers are cut toward zero, so -0.5 is quartile 0. An error in the data wins
  // over a bad k.
  run({
      {"LARGE", {three, num(1.2)}, exactly(2)},
      {"SMALL", {three, num(0.5)}, exactly(1)},
      {"LARGE", {three, num(0)}, fails(ErrorKind::Num)},
      {"LARGE", {three, num(4)}, fails(ErrorKind::Num)},
      {"SMALL", {cells(1, 2, {N(1), E(ErrorKind::NA)}), txt("x")}, fails(ErrorKind::NA)},
      {"SMALL", {three, txt("x")}, fails(ErrorKind::Value)},
      {"LARGE", {txt("x"), num(1)}, fails(ErrorKind::Value)},
      {"PERCENTILE.INC", {one_to_four(), num(0.5)}, exactly(2.5)},
      {"PERCENTILE.INC", {one_to_four(), num(1)}, exactly(4)},
      {"PERCENTILE.INC", {one_to_four(), num(1.01)}, fails(ErrorKind::Num)},
      {"PERCENTILE.EXC", {one_to_four(), num(0.2)}, exactly(1)},
      {"PERCENTILE.EXC", {one_to_four(), num(0.1)}, fails(ErrorKind::Num)},
      {"PERCENTILE.EXC", {one_to_four(), num(0)}, fails(ErrorKind::Num)},
      {"PERCENTILE.EXC", {arr(1, 5, {5, 1, 4, 2, 3}), num(0.75)}, exactly(4.5)},
      {"QUARTILE", {one_to_four(), num(4.7)}, exactly(4)},
      {"QUARTILE", {one_to_four(), num(-0.5)}, exactly(1)},
      {"QUARTILE.INC", {one_to_four(), num(1)}, exactly(1.75)},
      {"QUARTILE.EXC", {one_to_four(), num(0)}, fails(ErrorKind::Num)},
      {"QUARTILE.EXC", {one_to_four(), num(1)}, exactly(1.25)},
      {"PERCENTILE", {ref(empty_block(2, 1)), num(0.5)}, fails(ErrorKind::Num)},
  });
}

TEST(StatOrder, PercentRanksAndRanks) {
  const EvalArg list = arr(1, 4, {1, 3, 3, 5});
  // The rank of 2 among four values is 1/3 inclusive and 2/5 exclusive, and digits are cut, not
  // rounded. RANK counts from the largest unless the order is nonzero, where -1 works like 1. The
  // two 3s hold places 2 and 3, hence 2.5 from RANK.AVG.
  run({
      {"PERCENTRANK.INC", {one_to_four(), num(2)}, exactly(0.333)},
      {"PERCENTRANK.INC", {one_to_four(), num(2.5)}, exactly(0.5)},
      {"PERCENTRANK.EXC", {one_to_four(), num(2)}, exactly(0.4)},
      {"PERCENTRANK.INC", {one_to_four(), num(2), num(1)}, exactly(0.3)},
      {"PERCENTRANK.INC", {one_to_four(), num(2), num(0.5)}, fails(ErrorKind::Num)},
      {"PERCENTRANK.INC", {one_to_four(), num(5)}, fails(ErrorKind::NA)},
      {"PERCENTRANK.INC", {arr(1, 1, {7}), num(7)}, exactly(1)},
      // 29 / 100 kept to two places stays 0.29 although 0.29 · 100 falls just below 29.
      {"PERCENTRANK", {zero_to_hundred(), num(29), num(2)}, exactly(0.29)},
      {"PERCENTRANK.INC", {ref(empty_block(1, 2)), num(1)}, fails(ErrorKind::Num)},
      {"PERCENTRANK.INC", {one_to_four(), num(2), num(400)}, fails(ErrorKind::Num)},
      {"RANK", {num(3), list}, exactly(2)},
      {"RANK.AVG", {num(3), list}, exactly(2.5)},
      {"RANK", {num(3), list, num(1)}, exactly(2)},
      {"RANK.EQ", {num(5), list, num(-1)}, exactly(4)},
      {"RANK", {num(4), arr(1, 3, {1, 3, 5})}, fails(ErrorKind::NA)},
      {"RANK", {err(ErrorKind::Div0), cells(1, 1, {E(ErrorKind::Ref)})}, fails(ErrorKind::Div0)},
  });
}

TEST(StatOrder, TrimmedMean) {
  const EvalArg ten = arr(10, 1, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  // The number of dropped values is rounded down to an even count, half from each end: 10 · 0.25 =
  // 2.5 drops 10 and 1, leaving 44 / 8; 10 · 0.19 = 1.9 drops none.
  run({
      {"TRIMMEAN", {ten, num(0.25)}, exactly(5.5)},
      {"TRIMMEAN", {arr(1, 5, {1, 2, 3, 4, 100}), num(0.4)}, exactly(3)},
      {"TRIMMEAN", {ten, num(0.19)}, exactly(5.5)},
      {"TRIMMEAN", {ten, num(1)}, fails(ErrorKind::Num)},
      {"TRIMMEAN", {ten, num(-0.1)}, fails(ErrorKind::Num)},
  });
}

TEST(StatOrder, Frequency) {
  const EvalArg five = arr(1, 5, {1, 2, 3, 4, 5});
  EXPECT_TRUE(is_block(call("FREQUENCY", {five, arr(2, 1, {2, 4})}), 3, 1, {N(2), N(2), N(1)}));
  // Counts stay in the given order of the bins, so the first belongs to 4 and holds 3 and 4.
  EXPECT_TRUE(is_block(call("FREQUENCY", {five, arr(2, 1, {4, 2})}), 3, 1, {N(2), N(2), N(1)}));
  // Of two equal bins the first takes the values and the second gets 0.
  EXPECT_TRUE(is_block(call("FREQUENCY", {arr(1, 3, {1, 2, 3}), arr(1, 2, {2, 2})}), 3, 1, {N(2), N(0), N(1)}));
  // 0.5, 1 and -2 all fall to the bin 1, which stands second; 7 is above every bin and goes to the
  // extra last cell. The result is a column although the bins are a row.
  EXPECT_TRUE(is_block(call("FREQUENCY", {arr(1, 4, {0.5, 1, 7, -2}), arr(1, 3, {5, 1, 3})}), 4, 1,
                       {N(0), N(3), N(0), N(1)}));
  EXPECT_TRUE(matches(call("FREQUENCY", {arr(1, 3, {1, 2, 3}), txt("x")}), fails(ErrorKind::Value)));
  // Text in referenced cells is skipped, so no bins are left and one cell counts all the data.
  EXPECT_TRUE(is_block(call("FREQUENCY", {five, ref(cells(2, 1, {T("a"), T("b")}))}), 1, 1, {N(5)}));
}

// The counts of the rule itself: each datum goes to the first bin, in the order of the bins by
// value (equal bins in their given order), that is not below it.
std::vector<double> frequency_by_rule(const std::vector<double>& data, const std::vector<double>& bins) {
  std::vector<std::size_t> order(bins.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort moves positions, not values, so a count can go back to its bin's given place. It must
  // be stable for equal bins to keep their order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return bins[a] < bins[b]; });
  std::vector<double> counts(bins.size() + 1, 0);
  for (double d : data) {
    // Stays at the extra last slot when no bin is large enough.
    std::size_t slot = bins.size();
    for (std::size_t p : order) {
      if (d <= bins[p]) {
        slot = p;
        break;
      }
    }
    counts[slot] += 1;
  }
  return counts;
}

TEST(StatOrder, FrequencyOverManyBins) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> dist(-4000, 4000);
  std::vector<double> data;
  // Halves are exact in binary and drawn from the same grid as the bins, so data often equal a bin
  // and test the inclusive upper edge.
  for (int i = 0; i < 6000; ++i) data.push_back(dist(rng) * 0.5);
  // Few bins (searched) and many bins (merged), with repeated bin values in both.
  for (std::size_t bin_count : {std::size_t{300}, std::size_t{5000}}) {
    std::vector<double> bins;
    for (std::size_t i = 0; i < bin_count; ++i) bins.push_back(dist(rng) * 0.5);
    std::vector<Value> data_cells;
    for (double d : data) data_cells.push_back(N(d));
    std::vector<Value> bin_cells;
    for (double b : bins) bin_cells.push_back(N(b));
    // The plain scan, at most 6000 · 5000 comparisons, is the reference and shares no code with
    // the function under test.
    const std::vector<double> want = frequency_by_rule(data, bins);
    std::vector<Value> want_cells;
    for (double c : want) want_cells.push_back(N(c));
    EXPECT_TRUE(is_block(call("FREQUENCY", {ref(cells(data.size(), 1, data_cells)), cells(1, bins.size(), bin_cells)}),
                         bins.size() + 1, 1, want_cells))
        << bin_count;
  }
}

}  // namespace
}  // namespace quorvel::functions::stat_test
