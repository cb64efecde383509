// The exponential-smoothing fit and the four FORECAST.ETS functions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "functions/forecast.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using testing::run;

// When the first point of the search grid already fits exactly, later points only tie with it, so
// alpha and beta must stay at 0.05.
TEST(EtsFit, ConstantAndLinearSeriesKeepTheFirstGridPoint) {
  const std::vector<double> constant(12, 7.0);
  // Season lengths 0 and 1 both mean no season, so gamma and season_length come back as 0; 4 turns
  // the seasonal part on.
  for (std::uint64_t m : {0u, 1u, 4u}) {
    const EtsModel model = fit_ets_model(constant, m);
    EXPECT_EQ(model.alpha, 0.05) << m;
    EXPECT_EQ(model.beta, 0.05) << m;
    EXPECT_EQ(model.gamma, m >= 2 ? 0.05 : 0.0) << m;
    EXPECT_EQ(model.season_length, m >= 2 ? m : 0) << m;
    EXPECT_EQ(model.sse, 0) << m;
    EXPECT_EQ(model.level, 7) << m;
    EXPECT_EQ(model.trend, 0) << m;
    EXPECT_EQ(model.count, 12u);
  }
  std::vector<double> line;
  // The values run from 3 to 3 + 2 x 19 = 41, so the final level is 41 and the trend 2. Rounding
  // along the recursion is why the checks allow a small tolerance.
  for (int i = 0; i < 20; ++i) line.push_back(3 + 2.0 * i);
  const EtsModel model = fit_ets_model(line, 0);
  EXPECT_EQ(model.alpha, 0.05);
  EXPECT_NEAR(model.sse, 0, 1e-20);
  EXPECT_NEAR(model.level, 41, 1e-12);
  EXPECT_NEAR(model.trend, 2, 1e-12);

  // Two points fix the line completely: the trend is 9 - 4 = 5 and no error is left.
  const EtsModel two = fit_ets_model(std::vector<double>{4, 9}, 0);
  EXPECT_EQ(two.sse, 0);
  EXPECT_EQ(two.trend, 5);
}

TEST(EtsFit, SeasonalStartAndOverflow) {
  // More seasons than values: phases without points start at 0 before the mean is taken out.
  const std::vector<double> short_series = {1, 2, 3, 4, 5, 6, 7, 8};
  // The requested length is kept at 12 with eight values; it is not cut down to fit the series.
  const EtsModel m12 = fit_ets_model(short_series, 12);
  EXPECT_EQ(m12.seasonal.size(), 12u);
  EXPECT_EQ(m12.season_length, 12u);

  std::vector<double> huge(30);
  // Errors near 1e200 square to about 1e400, past the double limit of about 1.8e308. The fit must
  // still return, with the overflow visible in sse.
  for (std::size_t i = 0; i < huge.size(); ++i) huge[i] = (i % 2 == 0 ? 1 : -1) * 1e200;
  const EtsModel wild = fit_ets_model(huge, 0);
  EXPECT_FALSE(std::isfinite(wild.sse));

  // ets_sse leaves the caller's state alone.
  EtsState state{{1, -1}, 0, 0};
  // The pattern 1, -1 with no level or trend predicts each value exactly, so the error is 0
  // whatever the smoothing weights.
  EXPECT_EQ(ets_sse(std::vector<double>{1, -1, 1, -1}, state, 0.5, 0.5, 0.5), 0);
  EXPECT_EQ(state.seasonal[0], 1);
}

// Detection must find a repeat on top of a trend and must not take a plain slope for one; 0 means
// no season.
TEST(EtsSeasonality, Detection) {
  std::vector<double> sine;
  std::vector<double> trend_sine;
  for (int i = 0; i < 48; ++i) {
    // 48 points hold four full cycles of 12.
    sine.push_back(std::sin(2 * M_PI * i / 12));
    // The added slope of 0.1 per step must not hide the period.
    trend_sine.push_back(std::sin(2 * M_PI * i / 12) + 0.1 * i);
  }
  EXPECT_EQ(detect_seasonality(sine), 12u);
  EXPECT_EQ(detect_seasonality(trend_sine), 12u);
  EXPECT_EQ(detect_seasonality(std::vector<double>{1, 2, 3, 4, 5, 6}), 0u);
  EXPECT_EQ(detect_seasonality(std::vector<double>{1, 5, 1, 5, 1, 5, 1, 5}), 2u);
}

// Arguments run: target, values, dates, seasonality, completion, aggregation. The target may be
// fractional but not earlier than the last date.
TEST(ForecastEts, StraightLine) {
  // The values climb 10 per step, so 4.5, one and a half steps after date 3, gives 30 + 15 = 45.
  // The last date itself returns 30. Each option has its own limit, and passing it gives #NUM!:
  // 8761 for seasonality, 2 for completion and 8 for aggregation. Differing lengths give #N/A, and
  // an array of targets gives one forecast each.
  run("FORECAST.ETS", {
                          {"one step", {"4", "{10,20,30}", "{1,2,3}"}, "40"},
                          {"between steps", {"4.5", "{10,20,30}", "{1,2,3}"}, "45"},
                          {"last date", {"3", "{10,20,30}", "{1,2,3}"}, "30"},
                          {"before the last date", {"2.5", "{10,20,30}", "{1,2,3}"}, "#NUM!"},
                          {"target text", {"\"x\"", "{10,20,30}", "{1,2,3}"}, "#VALUE!"},
                          {"lengths differ", {"4", "{10,20,30,40,50}", "{1,2,3,4}"}, "#N/A"},
                          {"text value", {"4", "{10,\"a\",30}", "{1,2,3}"}, "#VALUE!"},
                          {"error date", {"4", "{10,20,30}", "{1,#REF!,3}"}, "#REF!"},
                          {"seasonality 8761", {"4", "{10,20,30}", "{1,2,3}", "8761"}, "#NUM!"},
                          {"seasonality left out", {"4", "{10,20,30}", "{1,2,3}", "_", "0"}, "40"},
                          {"aggregation 8", {"4", "{10,20,30}", "{1,2,3}", "1", "1", "8"}, "#NUM!"},
                          {"completion 2", {"4", "{10,20,30}", "{1,2,3}", "1", "2"}, "#NUM!"},
                          {"array of targets", {"{4,5}", "{10,20,30}", "{1,2,3}"}, "{40,50}"},
                      });
  // A perfect line leaves no residual, so the interval has zero width. The level must lie strictly
  // between 0 and 1: an empty cell reads as 0 and fails, while a left-out argument takes a
  // default.
  run("FORECAST.ETS.CONFINT", {
                                  {"exact fit", {"4", "{10,20,30}", "{1,2,3}"}, "0"},
                                  {"level 1", {"4", "{10,20,30}", "{1,2,3}", "1"}, "#NUM!"},
                                  {"level 0", {"4", "{10,20,30}", "{1,2,3}", "0"}, "#NUM!"},
                                  {"level from an empty cell", {"4", "{10,20,30}", "{1,2,3}", "@"}, "#NUM!"},
                                  {"level left out", {"4", "{10,20,30}", "{1,2,3}", "_"}, "0"},
                              });
  // The statistic number is truncated first, so 8.7 means 8 and 0.9 becomes 0, which is refused.
  // It is checked before the series is read: type 9 with a text value gives #NUM!, not #VALUE!.
  // MASE divides by the average step-to-step change, which is 0 for a flat series.
  run("FORECAST.ETS.STAT", {
                               {"alpha", {"{10,20,30}", "{1,2,3}", "1"}, "0.05"},
                               {"MAE", {"{10,20,30}", "{1,2,3}", "6"}, "0"},
                               {"step", {"{10,20,30}", "{1,2,3}", "8"}, "1"},
                               {"step truncated", {"{10,20,30}", "{1,2,3}", "8.7"}, "1"},
                               {"MASE", {"{10,20,30}", "{1,2,3}", "4"}, "0"},
                               {"flat MASE", {"{5,5,5}", "{1,2,3}", "4"}, "#DIV/0!"},
                               {"type 0.9", {"{10,20,30}", "{1,2,3}", "0.9"}, "#NUM!"},
                               {"type 9", {"{10,20,30}", "{1,2,3}", "9"}, "#NUM!"},
                               {"type before the series", {"{10,\"a\"}", "{1,2}", "9"}, "#NUM!"},
                           });
}

// Dates are merged, then laid on an even grid. 1, 2, 3, 5 lacks one slot of five and passes; 1, 2,
// 5, 6 lacks two of six and fails. Gaps of 0.5 and 0.75 fit no common step of 0.5, and a single
// distinct date gives no step at all. A value and date that are both empty are dropped, but a text
// date beside an empty value is still an error.
TEST(ForecastEts, Buckets) {
  // Dates 1, 2, 2, 4: average 4 at date 2 and slot 3 interpolated; sum 8; count 1, 2, -, 1.
  run("FORECAST.ETS.STAT", {
                               {"average", {"{1,3,5,7}", "{1,2,2,4}", "8"}, "1"},
                               {"too many missing", {"{1,2,3,4}", "{1,2,5,6}", "1"}, "#NUM!"},
                               {"one missing", {"{1,2,3,4}", "{1,2,3,5}", "8"}, "1"},
                               {"pair of empties skipped", {"{1,,2,3}", "{1,,2,3}", "8"}, "1"},
                               {"text date by an empty value", {"{1,,2,3}", "{1,\"x\",2,3}", "8"}, "#VALUE!"},
                               {"one date", {"{1,2}", "{1,1}", "8"}, "#NUM!"},
                               {"dates on no timeline", {"{1,2,3}", "{0,0.5,1.25}", "8"}, "#NUM!"},
                           });
  // The merged and filled series equal the series written out on dates 1 to 4.
  struct Same {
    const char* label;
    // The call with repeated or missing dates and its aggregation options; plain holds the even
    // series it should reduce to.
    std::vector<std::string_view> merged;
    std::vector<std::string_view> plain;
  };
  // Averaging 3 and 5 on date 2 gives 4, and slot 3 becomes (4 + 7) / 2 = 5.5. By count the dates
  // hold 1, 2 and 1, so slot 3 is 1.5. The median of 3, 5, 9 is 5. A date with only empty values
  // is a gap for the average, filled as (2 + 4) / 2 = 3, but a real 0 for the count.
  const Same same[] = {
      {"average, interpolated", {"5", "{1,3,5,7}", "{1,2,2,4}", "0"}, {"5", "{1,4,5.5,7}", "{1,2,3,4}", "0"}},
      {"sum", {"5", "{1,3,5,7}", "{1,2,2,4}", "0", "1", "7"}, {"5", "{1,8,7.5,7}", "{1,2,3,4}", "0"}},
      {"count", {"5", "{1,3,5,7}", "{1,2,2,4}", "0", "1", "2"}, {"5", "{1,2,1.5,1}", "{1,2,3,4}", "0"}},
      {"zero fill", {"5", "{1,3,5,7}", "{1,2,2,4}", "0", "0"}, {"5", "{1,4,0,7}", "{1,2,3,4}", "0"}},
      {"date with only empty values, average", {"5", "{1,2,,4}", "{1,2,3,4}", "0"}, {"5", "{1,2,3,4}", "{1,2,3,4}", "0"}},
      {"date with only empty values, count", {"5", "{1,2,,4}", "{1,2,3,4}", "0", "1", "2"},
       {"5", "{1,1,0,1}", "{1,2,3,4}", "0"}},
      {"median", {"5", "{1,3,5,9,7}", "{1,2,2,2,4}", "0", "1", "5"}, {"5", "{1,5,6,7}", "{1,2,3,4}", "0"}},
  };
  for (const Same& c : same) {
    // Comparing two calls tests the merging and filling without writing down a forecast number.
    EXPECT_EQ(testing::call_shown("FORECAST.ETS", c.merged), testing::call_shown("FORECAST.ETS", c.plain)) << c.label;
  }
  // Seasonality of 12 on 48 month ends.
  std::string values = "{";
  std::string dates = "{";
  for (int i = 0; i < 48; ++i) {
    // No comma goes before the first item, since a blank element would be read as an empty value.
    if (i > 0) {
      values += ",";
      dates += ",";
    }
    // to_string keeps six decimals, so the wave is slightly rounded, yet its period of 12 must
    // still be found.
    values += std::to_string(100 + 10 * std::sin(2 * M_PI * i / 12));
    // Dates run from 1 to 48, which puts the target 49 one step ahead.
    dates += std::to_string(1 + i);
  }
  values += "}";
  dates += "}";
  // A seasonality from an empty cell reads 0 (no season); left out it is Auto.
  const std::string target = "49";
  EXPECT_EQ(testing::call_shown("FORECAST.ETS", {target, values, dates, "@"}),
            testing::call_shown("FORECAST.ETS", {target, values, dates, "0"}));
  EXPECT_EQ(testing::call_shown("FORECAST.ETS", {target, values, dates, "_"}),
            testing::call_shown("FORECAST.ETS", {target, values, dates, "12"}));
  // Shows that seasonality matters for this data. If the argument were ignored, the two equalities
  // above would hold without proving anything.
  EXPECT_NE(testing::call_shown("FORECAST.ETS", {target, values, dates, "0"}),
            testing::call_shown("FORECAST.ETS", {target, values, dates, "12"}));
  // Three values are too few to confirm a repeat, so 1, 5, 1 reports 0 although eight values of
  // the same pattern report 2.
  run("FORECAST.ETS.SEASONALITY", {{"period 12", {values, dates}, "12"},
                                   {"straight line", {"{1,2,3,4,5,6}", "{1,2,3,4,5,6}"}, "0"},
                                   {"alternating", {"{1,5,1,5,1,5,1,5}", "{1,2,3,4,5,6,7,8}"}, "2"},
                                   {"short", {"{1,5,1}", "{1,2,3}"}, "0"}});
}

}  // namespace
}  // namespace quorvel::functions
