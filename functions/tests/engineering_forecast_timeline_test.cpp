// Regular forecast timelines: inference, detection over raw dates, positions and points.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dates.hpp"
#include "functions/forecast.hpp"

namespace quorvel::functions {
namespace {

// The tests turn dates or plain numbers into a timeline and then read it in both directions:
// timeline_position gives the possibly fractional index of a serial, and timeline_point gives the
// serial some steps past the origin. infer_timeline finds only the kind and step and leaves the
// origin at 0, while detect_timeline also refuses sparse data and sets the origin to the last
// point's index. The date helper dereferences its result unchecked, so it must be given real
// dates.
double date(int y, int m, int d) { return *core::date_to_serial(false, y, m, d); }

TEST(ForecastTimeline, DetectsNumericTimelines) {
  const std::vector<double> raw = {5, 1, 2, 3, 2};
  const auto t = detect_timeline(raw, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TimelineKind::Numeric);
  EXPECT_EQ(t->start, 1);
  EXPECT_EQ(t->step, 1);
  EXPECT_EQ(t->origin, 4);
  // Sorted without the duplicate, the dates are 1, 2, 3 and 5. One of five points is missing,
  // which is tolerated. Index 4 is the origin, so one step further is 1 + (4 + 1) * 1 = 6.
  EXPECT_EQ(timeline_point(*t, 1), 6);
  EXPECT_EQ(*timeline_position(*t, 5) - static_cast<double>(t->origin), 0);

  EXPECT_FALSE(detect_timeline(std::vector<double>{1, 2, 10}, 0)) << "7 of 10 points missing";
  EXPECT_FALSE(detect_timeline(std::vector<double>{1, 2, NAN}, 0));
  EXPECT_FALSE(detect_timeline(std::vector<double>{}, 0));
  EXPECT_FALSE(detect_timeline(std::vector<double>{3, 3}, 0)) << "one distinct date";
  // The gaps are 0.5 and 0.75, and the second is no whole multiple of the first.
  EXPECT_FALSE(infer_timeline(std::vector<double>{0, 0.5, 1.25}, 0));
  const auto quarter = infer_timeline(std::vector<double>{0, 0.25, 0.5, 1.0}, 0);
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->step, 0.25);
  const auto weekly = infer_timeline(std::vector<double>{0, 7, 21}, 0);
  ASSERT_TRUE(weekly);
  EXPECT_EQ(weekly->step, 7);

  Timeline t10;
  t10.start = 10;
  t10.step = 2;
  // Positions may be negative and fractional: (7 - 10) / 2 = -1.5.
  EXPECT_EQ(timeline_position(t10, 7), -1.5);
}

TEST(ForecastTimeline, MonthlyTimelines) {
  const std::vector<double> ends = {date(2023, 1, 31), date(2023, 2, 28), date(2023, 3, 31)};
  const auto end = infer_timeline(ends, 0);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, TimelineKind::MonthEnd);
  EXPECT_EQ(end->step_months, 1);
  EXPECT_EQ(timeline_point(*end, 3), date(2023, 4, 30));
  // 15 February lies 13/28 of a month before the February point.
  EXPECT_NEAR(*timeline_position(*end, date(2023, 2, 15)), 1 - 13.0 / 28, 1e-15);

  const std::vector<double> fifteenth = {date(2023, 1, 15), date(2023, 4, 15), date(2023, 7, 15)};
  auto fixed = infer_timeline(fifteenth, 0);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->kind, TimelineKind::FixedDay);
  EXPECT_EQ(fixed->step_months, 3);
  EXPECT_EQ(fixed->day_of_month, 15u);
  fixed->origin = 2;
  EXPECT_EQ(timeline_point(*fixed, 1), date(2023, 10, 15));
  // 10 March at noon: 4.5/31 of a month before the (non-)point of March, in steps of 3 months.
  EXPECT_NEAR(*timeline_position(*fixed, date(2023, 3, 10) + 0.5), (2 - 4.5 / 31) / 3, 1e-15);

  const std::vector<double> odd = {date(2023, 1, 31), date(2023, 3, 31), date(2023, 5, 31)};
  const auto both = infer_timeline(odd, 0);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->kind, TimelineKind::FixedDay) << "FixedDay wins when both hold";
  EXPECT_EQ(both->step_months, 2);
  // Position 4 is eight months after January; September has no 31st, so the day is cut to 30.
  EXPECT_EQ(timeline_point(*both, 4), date(2023, 9, 30));

  const std::vector<double> two = {date(2023, 1, 31), date(2023, 2, 28)};
  const auto numeric = infer_timeline(two, 0);
  ASSERT_TRUE(numeric);
  EXPECT_EQ(numeric->kind, TimelineKind::Numeric);
  // Two dates, though both are month ends, stay numeric: the single gap of 28 days is the step.
  EXPECT_EQ(numeric->step, 28);

  const std::vector<double> gaps = {date(2023, 1, 1), date(2023, 3, 1), date(2023, 6, 1)};
  const auto sparse = infer_timeline(gaps, 0);
  ASSERT_TRUE(sparse);
  // Gaps of 2 and 3 months fit only a common step of 1 month. June is then at position 5, and
  // positions 1, 3 and 4 are empty.
  EXPECT_EQ(sparse->step_months, 1);
  EXPECT_EQ(timeline_position(*sparse, gaps[2]), 5);
  EXPECT_FALSE(detect_timeline(gaps, 0)) << "3 of 6 points missing";

  EXPECT_FALSE(infer_timeline(std::vector<double>{date(2023, 3, 1), date(2023, 3, 15), date(2023, 4, 1)}, 0));

  const std::vector<double> quarters = {date(2023, 1, 1), date(2023, 4, 1), date(2023, 7, 1), date(2023, 10, 1)};
  const auto q = detect_timeline(quarters, 0);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->step_months, 3);
  EXPECT_EQ(q->origin, 3);
  EXPECT_EQ(timeline_point(*q, 1), date(2024, 1, 1));
}

TEST(ForecastTimeline, February1900HasTwentyNineDays) {
  const std::vector<double> serials = {31, 60, 91};
  const auto t = infer_timeline(serials, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TimelineKind::MonthEnd);
  EXPECT_EQ(t->step_months, 1);
  // Serial 31 is 31 January, and 31 + 29 = 60 is the month end after it.
  EXPECT_EQ(timeline_point(*t, 1), 60);
  EXPECT_EQ(timeline_days_in_month(1900, 2, 0), 29);
  EXPECT_EQ(timeline_days_in_month(1900, 2, 1), 28);
  EXPECT_FALSE(timeline_position(*t, 0.5)) << "day 0";
}

}  // namespace
}  // namespace quorvel::functions
