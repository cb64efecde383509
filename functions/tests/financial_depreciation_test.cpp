// Depreciation: the range checks in their order, the truncations, the declining-balance schedule
// with its switch to straight line, and the French schedules with their coefficients and rounding.

#include <gtest/gtest.h>

#include <numeric>

#include "functions/financial_core.hpp"
#include "functions/tests/financial_test_support.hpp"

namespace quorvel::functions::financial_depreciation_test {
namespace {

using namespace testing;
namespace fin = finance;

// Runs the worksheet depreciation functions as formulas and compares the shown result with an
// expected text. fin_run takes a function name and rows of label, argument texts, expected text
// and tolerance; the argument "@" stands for an empty cell. Two helpers, vdb_schedule and
// amordegrc_coefficient, are also called directly, because a formula shows only their effect on a
// total. The tests share nothing but the two tolerances, so their order does not matter.
constexpr double EXACT = 0;
constexpr double CLOSE = 1e-12;

// SLN divides cost less salvage by life, so a life of -9 gives 9000 / -9 = -1000. SYD weights a
// period by the years left over the sum of the years' digits: 9000 * 9 / 45 = 1800.
TEST(Depreciation, StraightLineAndYearsDigits) {
  fin_run("SLN", {
                     {"nine years", {"10000", "1000", "9"}, "1000", EXACT},
                     {"life 0", {"10000", "1000", "0"}, "#DIV/0!", EXACT},
                     {"a negative life is accepted", {"10000", "1000", "-9"}, "-1000", EXACT},
                 });
  fin_run("SYD", {
                     {"first year", {"10000", "1000", "9", "1"}, "1800", CLOSE},
                     {"per 0", {"10000", "1000", "9", "0"}, "#NUM!", EXACT},
                     {"per above life", {"10000", "1000", "9", "10"}, "#NUM!", EXACT},
                 });
}

// The rate is rounded to three places before use: 1 - 0.1^(1/6) is about 0.3187, so 0.319. Seven
// months of year one give 1000000 * 0.319 * 7 / 12. A seventh period exists only for the five
// months left over, which is why month 12 rejects it. With cost 0 the ratio salvage / cost cannot
// be formed, yet the result must be 0. Life 30000000 keeps period 10000001 within the life, so
// that case reaches the period cap.
TEST(Depreciation, FixedDecliningBalance) {
  fin_run("DB", {
                    {"seven months of the first year at 0.319", {"1000000", "100000", "6", "1", "7"},
                     "186083.33333333334", CLOSE},
                    {"the last five months", {"1000000", "100000", "6", "7", "7"}, "15845.098473848071", 1e-10},
                    {"past the last partial year", {"1000000", "100000", "6", "8", "7"}, "#NUM!", EXACT},
                    {"with month 12 there is no seventh year", {"1000000", "100000", "6", "7", "12"}, "#NUM!", EXACT},
                    {"month 0", {"1000000", "100000", "6", "1", "0"}, "#NUM!", EXACT},
                    {"month 13", {"1000000", "100000", "6", "1", "13"}, "#NUM!", EXACT},
                    {"a month from an empty cell reads 0", {"1000000", "100000", "6", "1", "@"}, "#NUM!", EXACT},
                    {"period and month truncated", {"1000000", "100000", "6", "1.9", "7.9"}, "186083.33333333334",
                     CLOSE},
                    {"cost 0", {"0", "0", "6", "1"}, "0", EXACT},
                    {"more than 10,000,000 periods", {"1000000", "100000", "30000000", "10000001"}, "#NUM!", EXACT},
                });
}

// Each year takes a fifth of the book value, 480 and then 384. After nine years the book value is
// 2400 * 0.8^9 = 322.1225472, so year ten may take only 22.1225472 before reaching the salvage of
// 300.
TEST(Depreciation, DoubleDecliningBalance) {
  fin_run("DDB", {
                     {"first year", {"2400", "300", "10", "1"}, "480", CLOSE},
                     {"second year", {"2400", "300", "10", "2"}, "384", CLOSE},
                     {"tenth year stops at salvage", {"2400", "300", "10", "10"}, "22.122547200000071", 1e-9},
                     {"life 1 takes all in period 1", {"2400", "300", "1", "1", "2"}, "2100", EXACT},
                     {"life 1, period 0.5", {"2400", "300", "1", "0.5", "2"}, "0", EXACT},
                     {"period above life", {"2400", "300", "10", "11"}, "#NUM!", EXACT},
                     {"factor 0", {"2400", "300", "10", "1", "0"}, "#NUM!", EXACT},
                 });
}

// With salvage 0 the switch decides whether the asset is fully written off: with it the life
// totals 2400, without it 2400 * (1 - 0.8^10) = 2142.30196224. A part of a year is prorated, as in
// 2400 * 0.15 * 0.875 = 315.
TEST(Depreciation, VariableDecliningBalance) {
  fin_run("VDB", {
                     {"first year", {"2400", "300", "10", "0", "1"}, "480", CLOSE},
                     {"seven eighths of the first year at factor 1.5", {"2400", "300", "10", "0", "0.875", "1.5"},
                      "315", CLOSE},
                     {"the whole life", {"2400", "300", "10", "0", "10"}, "2100", CLOSE},
                     {"end above life", {"2400", "300", "10", "0", "11"}, "#NUM!", EXACT},
                     {"start above end", {"2400", "300", "10", "5", "4"}, "#NUM!", EXACT},
                     {"switches to straight line", {"2400", "0", "10", "0", "10"}, "2400", CLOSE},
                     {"no switch keeps declining balance", {"2400", "0", "10", "0", "10", "2", "TRUE"},
                      "2142.30196224", CLOSE},
                     {"no_switch text", {"2400", "0", "10", "0", "10", "2", "\"maybe\""}, "#VALUE!", EXACT},
                     {"more than 10,000,000 periods", {"2400", "0", "20000000", "0", "10000001"}, "#NUM!", EXACT},
                 });
  // Checking the periods one by one catches errors that cancel in a VDB total. The size is
  // asserted first because the loop indexes want by the schedule's length.
  const std::vector<double> schedule = fin::vdb_schedule(2400, 300, 10, 2, false, 10);
  const double want[] = {480, 384, 307.2, 245.76, 196.608, 157.2864, 125.82912, 100.663296, 80.5306368, 22.1225472};
  ASSERT_EQ(schedule.size(), std::size(want));
  for (std::size_t i = 0; i < schedule.size(); ++i) EXPECT_NEAR(schedule[i], want[i], 1e-9) << i;
  EXPECT_NEAR(std::accumulate(schedule.begin(), schedule.end(), 0.0), 2100, 1e-9);
}

TEST(Depreciation, FrenchSchedules) {
  struct Coefficient {
    double rate, want;
  };
  // The coefficient depends on the life 1 / rate, here 2, 3, 4, 5, 6 and about 6.67 years. The
  // rates 1/3 and 1/6 have no exact binary form, yet must still land on the 3 and 6 year
  // boundaries.
  for (const Coefficient& c : {Coefficient{0.5, 1}, Coefficient{1.0 / 3, 1.5}, Coefficient{0.25, 1.5},
                               Coefficient{0.2, 2}, Coefficient{1.0 / 6, 2}, Coefficient{0.15, 2.5}}) {
    EXPECT_EQ(fin::amordegrc_coefficient(c.rate), c.want) << c.rate;
  }
  // A full year is 2400 * 0.15 = 360 and the first period 360 * 134 / 366 = 131.80. Five full
  // years follow, leaving 2100 - 131.80 - 1800 = 168.20 for period 6. The text salvage would give
  // #VALUE! if it were read before the dates were checked.
  fin_run("AMORLINC", {
                          {"purchase after the first period", {"2400", "39814", "39813", "300", "1", "0.15", "1"},
                           "#NUM!", EXACT},
                          {"a date serial of 3,000,000", {"2400", "3000000", "39813", "300", "1", "0.15", "1"}, "#NUM!",
                           EXACT},
                          {"the date check comes before later arguments", {"2400", "3000000", "39813", "\"x\"", "1",
                                                                          "0.15", "1"}, "#NUM!", EXACT},
                          {"basis 5", {"2400", "39679", "39813", "300", "1", "0.15", "5"}, "#NUM!", EXACT},
                          {"a period past the life", {"2400", "39679", "39813", "300", "50", "0.15", "1"}, "0", EXACT},
                          {"the last period takes what remains", {"2400", "39679", "39813", "300", "6", "0.15", "1"},
                           "168.19672131147536", CLOSE},
                      });
  // The first case spans a whole 30/360 year, so 5 * 0.5 * 1 = 2.5; rounding halves to even would
  // give 2.
  fin_run("AMORDEGRC", {
                           {"a first amount of 2.5 rounds away from zero", {"5", "39448", "39814", "0", "0", "0.5", "0"},
                            "3", EXACT},
                           {"purchase after the first period", {"2400", "39814", "39813", "300", "1", "0.15", "1"},
                            "#NUM!", EXACT},
                           {"more than 1,000,000 periods", {"2400", "39679", "39813", "300", "1000001", "0.15", "1"},
                            "#NUM!", EXACT},
                           {"a period far past the life", {"2400", "39679", "39813", "300", "100", "0.15", "1"}, "0",
                            EXACT},
                       });
}

}  // namespace
}  // namespace quorvel::functions::financial_depreciation_test
