/*
 * Checks the value axis helpers from the numbers up to the text: choosing a rounded scale for a
 * data range, listing its ticks, writing tick labels in a number format and placing a value as a
 * fraction of the axis. Much of it concerns input that arithmetic handles badly, such as NaN,
 * infinities, empty ranges, a zero step and negative zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart/axis.hpp"

namespace quorvel::chart {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(NiceAxisScaleTest, Table) {
  struct Case {
    double lo, hi;
    bool zero;
    double min, max, step;
  };
  // The expected steps are 1, 2 or 5 times a power of ten, and the end away from zero gets room
  // beyond the data: 3..10 ends at 12. A narrow range far from zero may start off zero, as 9..10
  // does, unless zero is forced. A bound that is not finite is dropped, so INF and 1 scale like 1
  // alone.
  const Case cases[] = {
      {3, 10, false, 0, 12, 2},
      {10, 3, false, 0, 12, 2},  // order does not matter
      {9, 10, false, 9, 10.2, 0.2},
      {5, 5, false, 0, 6, 1},
      {100, 100, false, 0, 120, 20},
      {0, 0, false, 0, 1, 0.2},
      {NaN, NaN, false, 0, 1, 0.2},
      {-10, -1, false, -12, 0, 2},
      {-10, -9, false, -10.2, -9, 0.2},
      {-3, 7, false, -4, 8, 2},
      {12345, 67890, false, 0, 80000, 10000},
      {NaN, 3, false, 0, 3.5, 0.5},
      {-2, -2, true, -2.5, 0, 0.5},
      {9, 10, true, 0, 12, 2},
      {INF, 1, false, 0, 1.2, 0.2},
      {-1e308, 1e308, false, -1.5e300, 1.5e300, 5e299},  // clamped to 1e300 first
  };
  for (const Case& c : cases) {
    const AxisScale s = nice_axis_scale(c.lo, c.hi, c.zero);
    // The tolerance is relative for large bounds and absolute below 1, since a bound of 1.5e300
    // cannot be matched to 1e-9 and a bound of 0 allows no relative error.
    EXPECT_NEAR(s.min, c.min, 1e-9 * std::max(1.0, std::fabs(c.min))) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.max, c.max, 1e-9 * std::max(1.0, std::fabs(c.max))) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.step, c.step, 1e-9 * std::max(1.0, c.step)) << c.lo << ".." << c.hi;
    // A usable scale has between one and eight intervals.
    const double intervals = (s.max - s.min) / s.step;
    EXPECT_GE(intervals, 1 - 1e-9);
    EXPECT_LE(intervals, 8 + 1e-9);
  }
}

TEST(NiceAxisScaleTest, BoundsAreExactZero) {
  const AxisScale s = nice_axis_scale(0.1, 0.7, true);
  EXPECT_EQ(s.min, 0.0);
  // -0.0 equals 0.0 in the comparison above, so the sign bit needs its own check.
  EXPECT_FALSE(std::signbit(s.min));
  const AxisScale n = nice_axis_scale(-0.7, -0.1, true);
  EXPECT_EQ(n.max, 0.0);
  EXPECT_FALSE(std::signbit(n.max));
}

TEST(AxisTickValuesTest, Counts) {
  EXPECT_EQ(axis_tick_values({0, 12, 2}), (std::vector<double>{0, 2, 4, 6, 8, 10, 12}));
  // Steps of 1 up to 1000 would make 1001 ticks; the list stops at 51.
  EXPECT_EQ(axis_tick_values({0, 1000, 1}).size(), 51u);
  // A zero step, an empty range or a NaN bound leaves one tick, the minimum, instead of a loop
  // without end.
  EXPECT_EQ(axis_tick_values({3, 9, 0}), (std::vector<double>{3}));
  EXPECT_EQ(axis_tick_values({3, 3, 1}), (std::vector<double>{3}));
  EXPECT_EQ(axis_tick_values({NaN, 3, 1}).size(), 1u);
  const std::vector<double> fine = axis_tick_values({-0.3, 0.3, 0.1});
  ASSERT_EQ(fine.size(), 7u);
  // In doubles -0.3 + 3 * 0.1 leaves a tiny residue, so the middle tick has to be snapped to zero.
  EXPECT_EQ(fine[3], 0.0);
  EXPECT_FALSE(std::signbit(fine[3]));
  const std::vector<double> small = axis_tick_values({9, 10.2, 0.2});
  EXPECT_EQ(small.size(), 7u);
}

TEST(AxisLabelTextTest, General) {
  const SharedAxisFormat g = axis_format("");
  ASSERT_TRUE(g->is_general);
  struct Case {
    double x;
    bool with_step;
    double step;
    const char* text;
  };
  // With a step, the decimals follow the step: 0.30000000000000004 at step 0.1 reads 0.3. Very
  // large and very small values turn to scientific notation, and values that are not finite read
  // 0.
  const Case cases[] = {
      {0, true, 2, "0"},
      {-2.7e-17, true, 0.1, "0"},
      {0.2, true, 0.2, "0.2"},
      {0.30000000000000004, true, 0.1, "0.3"},
      {1, true, 0.2, "1"},
      {9, true, 0.2, "9"},
      {10.2, true, 0.2, "10.2"},
      {12, true, 2, "12"},
      {0.0014, true, 0.0002, "0.0014"},
      {80000, true, 10000, "80000"},
      {1e12, true, 1e11, "1000000000000"},
      {2e15, true, 1e14, "2E+15"},
      {5e-10, true, 1e-10, "5E-10"},
      {-4, true, 2, "-4"},
      {-0.04, true, 0.5, "0"},  // rounds to -0.0: never a negative zero
      {0.1 + 0.2, false, 0, "0.3"},
      {1.25, false, 0, "1.25"},
      {NaN, false, 0, "0"},
      {INF, true, 1, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(axis_label_text(*g, c.x, c.with_step, c.step), c.text) << c.x;
}

TEST(AxisLabelTextTest, Formats) {
  EXPECT_TRUE(axis_format("  general ")->is_general);
  EXPECT_TRUE(axis_format("GENERAL")->is_general);
  const SharedAxisFormat fixed = axis_format("0.00");
  EXPECT_FALSE(fixed->is_general);
  EXPECT_EQ(axis_label_text(*fixed, 2, true, 1), "2.00");
  EXPECT_EQ(axis_label_text(*fixed, -1e-12, true, 1), "0.00");  // snapped to zero first
  EXPECT_EQ(axis_label_text(*axis_format("0%"), 0.4, true, 0.2), "40%");
  // The quoted text is 50 characters long, so the cut at 40 drops the digit as well.
  const SharedAxisFormat long_format = axis_format("\"" + std::string(50, 'a') + "\"0");
  const std::string cut = axis_label_text(*long_format, 3, false, 0);
  EXPECT_EQ(cut, std::string(40, 'a'));
  // The cut counts characters, not bytes.
  const SharedAxisFormat accents = axis_format("\"" + std::string(30, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"0");
  // Thirty one-byte and ten two-byte characters remain: 40 characters in 50 bytes.
  EXPECT_EQ(axis_label_text(*accents, 1, false, 0),
            std::string(30, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(AxisTickLabelsTest, PairsValuesWithTexts) {
  const ValueAxis axis{axis_format("General"), {0, 1, 0.2}};
  const std::vector<TickLabel> labels = axis_tick_labels(axis);
  std::vector<std::string> texts;
  for (const TickLabel& l : labels) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
  EXPECT_EQ(numeric_tick_texts({0, 0.5, 1}, ValueAxis{axis_format(""), {0, 1, 0.5}}),
            (std::vector<std::string>{"0", "0.5", "1"}));
}

// Fractions are held to -0.5..1.5, so a far outlier leaves the plot by half its length at most:
// 100 on 0..10 would be 10 and becomes 1.5. NaN and an axis of no length give 0.
TEST(AxisFractionTest, Clamped) {
  EXPECT_DOUBLE_EQ(axis_fraction(5, 0, 10), 0.5);
  EXPECT_DOUBLE_EQ(axis_fraction(100, 0, 10), 1.5);
  EXPECT_DOUBLE_EQ(axis_fraction(-100, 0, 10), -0.5);
  EXPECT_DOUBLE_EQ(axis_fraction(NaN, 0, 10), 0);
  EXPECT_DOUBLE_EQ(axis_fraction(5, 3, 3), 0);
}

}  // namespace
}  // namespace quorvel::chart
