/*
 * Checks trendlines from the fit to the drawn line. The fitting tests build points with zip and a
 * request with trend_of, then compare the returned model's coefficients and R², or the texts made
 * from it. The drawing tests call layout_trendlines, which samples the trend, maps data to a unit
 * square, clips it there and maps it on to the scene; lines land in a ChartScene and equation
 * texts in a separate vector. Expected positions are therefore scene coordinates, with y growing
 * downwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart/trend.hpp"

namespace quorvel::chart::trend_test {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Without an intercept the fit is free; a value asks for the curve to be held to it, which some
// kinds ignore.
model::Trendline trend_of(model::TrendlineKind kind, std::optional<double> intercept = std::nullopt) {
  model::Trendline t;
  t.kind = kind;
  t.intercept = intercept;
  return t;
}

// Runs over xs and reads ys at the same index, so ys must be at least as long as xs.
std::vector<DataPoint> zip(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<DataPoint> out;
  for (std::size_t i = 0; i < xs.size(); ++i) out.emplace_back(xs[i], ys[i]);
  return out;
}

// Coefficients (lowest power first) and R² from LibreOffice 7.4.7 on the same points: LINEST for
// linear, polynomial (on x, x², x³ columns), logarithmic (on LN(x)) and power (on LN(x), LN(y));
// LOGEST for exponential (base m and factor b: c1 = ln m, c0 = ln b); RSQ and LINEST's statistics
// for R². A fixed intercept b is LINEST(y - b, x, FALSE, TRUE), or LN(y) - LN(b) for exponential.
struct PeerCase {
  const char* name;
  model::TrendlineKind kind;
  // Absent means that the constant is fitted along with the other coefficients.
  std::optional<double> intercept;
  std::vector<double> xs, ys;
  // Exponential and power trends are fitted on logarithms, so their first entry is the logarithm
  // of the factor: y = 2.0519x^1.9862 is stored as ln 2.0519 and 1.9862.
  std::vector<double> coefficients;  // in the fit variable t
  double r_squared;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> cases = {
      {"linear", model::TrendLinear{}, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8},
       {2.3, 4.1, 6.2, 7.9, 10.4, 11.8, 14.1, 16.3}, {0.174999999999999, 1.99166666666667}, 0.998227468250461},
      {"linear, intercept 1", model::TrendLinear{}, 1.0, {1, 2, 3, 4, 5, 6, 7, 8},
       {2.3, 4.1, 6.2, 7.9, 10.4, 11.8, 14.1, 16.3}, {1, 1.84607843137255}, 0.997966177068689},
      {"exponential", model::TrendExponential{}, std::nullopt, {1, 2, 3, 4, 5, 6}, {1.5, 3.1, 5.9, 12.2, 24.5, 47.8},
       {std::log(0.757965394775633), std::log(1.99862606964336)}, 0.999801529754155},
      {"exponential, intercept 2", model::TrendExponential{}, 2.0, {1, 2, 3, 4, 5, 6},
       {1.5, 3.1, 5.9, 12.2, 24.5, 47.8}, {std::log(2.0), 0.468552734327047}, 0.948357460583195},
      {"logarithmic", model::TrendLogarithmic{}, std::nullopt, {1, 2, 3, 5, 8, 13}, {0.5, 2.1, 2.9, 4.2, 5.0, 6.1},
       {0.5500439917637, 2.17507228044114}, 0.998350864661637},
      {"polynomial 2", model::TrendPolynomial{2}, std::nullopt, {-3, -2, -1, 0, 1, 2, 3, 4},
       {10.2, 4.9, 1.1, 0.2, 1.8, 5.1, 11.0, 17.9}, {0.465476190476191, 0.0714285714285714, 1.0952380952381},
       0.997437782924857},
      {"polynomial 3", model::TrendPolynomial{3}, std::nullopt, {-2, -1, 0, 1, 2, 3, 4},
       {-7.9, -0.8, 1.1, 2.2, 8.8, 27.5, 66.1},
       {0.947619047619046, -0.00912698412698801, -0.160714285714282, 1.05555555555555}, 0.999803964357156},
      {"power", model::TrendPower{}, std::nullopt, {1, 2, 3, 4, 5, 6}, {2.1, 7.8, 18.5, 31.0, 52.3, 71.9},
       {std::log(2.05185938015632), 1.9861854866264}, 0.999338811732159},
  };
  return cases;
}

TEST(TrendFitTest, AgreesWithLibreOffice) {
  for (const PeerCase& c : peer_cases()) {
    const auto model = fit_trend(trend_of(c.kind, c.intercept), zip(c.xs, c.ys));
    // The fit returns an empty optional when there is no model, so this must end the test before
    // the result is dereferenced.
    ASSERT_TRUE(model) << c.name;
    ASSERT_EQ(model->coefficients.size(), c.coefficients.size()) << c.name;
    for (std::size_t j = 0; j < c.coefficients.size(); ++j) {
      // The tolerance is relative for coefficients above 1 and a flat 1e-9 below that; a purely
      // relative one would be too strict for entries near zero, such as -0.0091 in the cubic case.
      EXPECT_NEAR(model->coefficients[j], c.coefficients[j], 1e-9 * std::max(1.0, std::fabs(c.coefficients[j])))
          << c.name << " c" << j;
    }
    ASSERT_TRUE(model->r_squared) << c.name;
    // R² is close to 1 in these cases, so an absolute tolerance is enough.
    EXPECT_NEAR(*model->r_squared, c.r_squared, 1e-12) << c.name;
  }
}

TEST(TrendFitTest, EquationsAndRSquared) {
  struct Case {
    model::TrendlineKind kind;
    std::optional<double> intercept;
    std::vector<double> xs, ys;
    const char* equation;
    const char* r2;
  };
  // The cases cover how terms are written: a zero term disappears, a factor of 1 or -1 leaves just
  // x or -x, and a negative term turns the plus into a minus. Powers are superscripts in
  // polynomials but use a caret in power trends. For the fixed intercept 1, the slope is (1*1 +
  // 2*3 + 3*5) / 14 = 1.5714, and R² is measured against the squares of y - 1, sum 35: 1 - 0.4286
  // / 35 = 0.9878. Constant y has no variation to explain, hence #N/A.
  const Case cases[] = {
      {model::TrendLinear{}, std::nullopt, {1, 2, 3}, {2, 4, 6}, "y = 2x", "R\xC2\xB2 = 1"},
      {model::TrendLinear{}, 1.0, {1, 2, 3}, {2, 4, 6}, "y = 1.5714x + 1", "R\xC2\xB2 = 0.9878"},
      {model::TrendLinear{}, std::nullopt, {1, 2, 3, 4}, {10, 8, 6, 4}, "y = -2x + 12", "R\xC2\xB2 = 1"},
      {model::TrendLinear{}, std::nullopt, {1, 2, 3}, {2, 3, 4}, "y = x + 1", "R\xC2\xB2 = 1"},
      {model::TrendLinear{}, std::nullopt, {1, 2, 3}, {0, -1, -2}, "y = -x + 1", "R\xC2\xB2 = 1"},
      {model::TrendLinear{}, std::nullopt, {1, 2, 3}, {5, 5, 5}, "y = 5", "R\xC2\xB2 = #N/A"},
      {model::TrendPower{}, std::nullopt, {1, 2, 3}, {3, 12, 27}, "y = 3x^2", "R\xC2\xB2 = 1"},
      {model::TrendExponential{}, std::nullopt, {0, 1, 2}, {2, 2 * std::exp(0.5), 2 * std::exp(1.0)},
       "y = 2e^(0.5x)", "R\xC2\xB2 = 1"},
      {model::TrendLogarithmic{}, std::nullopt, {1, std::exp(1.0), std::exp(2.0)}, {1, 4, 7}, "y = 3ln(x) + 1",
       "R\xC2\xB2 = 1"},
      {model::TrendPolynomial{2}, std::nullopt, {0, 1, 2, 3}, {1, 6, 15, 28}, "y = 2x\xC2\xB2 + 3x + 1",
       "R\xC2\xB2 = 1"},
      {model::TrendPolynomial{3}, std::nullopt, {0, 1, 2, 3, 4}, {5, 5, 3, -7, -31}, "y = -x\xC2\xB3 + 2x\xC2\xB2 - x + 5",
       "R\xC2\xB2 = 1"},
  };
  for (const Case& c : cases) {
    const auto model = fit_trend(trend_of(c.kind, c.intercept), zip(c.xs, c.ys));
    ASSERT_TRUE(model) << c.equation;
    // Both texts come from the fitted model alone, so small rounding errors in the coefficients
    // must vanish in the formatting: a constant of 1e-16 may not show up as a term.
    EXPECT_EQ(trend_equation_text(*model), c.equation);
    EXPECT_EQ(r_squared_text(*model), c.r2) << c.equation;
  }
}

TEST(TrendFitTest, IntervalsWithFixedIntercept) {
  const auto model = fit_trend(trend_of(model::TrendLinear{}, 1.0), zip({1, 2, 3}, {2, 4, 6}));
  ASSERT_TRUE(model);
  // A fixed intercept is the value at x = 0, so rescaling x must leave zero in place: no shift,
  // and a scale of 3, the largest x here.
  EXPECT_EQ(model->shift, 0);
  EXPECT_EQ(model->scale, 3);
}

TEST(TrendFitTest, NoModel) {
  struct Case {
    const char* what;
    model::TrendlineKind kind;
    std::vector<double> xs, ys;
  };
  // Most cases run out of usable points. Order 2 needs three; logarithms drop y values of 0 and
  // -1, or x values of -1 and 0, and leave a single point; the same happens once NaN and infinity
  // are dropped. In the last case, scaling by 1e300 makes the six small x values coincide, while
  // order 6 needs seven distinct ones.
  const Case cases[] = {
      {"moving average", model::TrendMovingAverage{3}, {1, 2, 3}, {1, 2, 3}},
      {"one point", model::TrendLinear{}, {1}, {2}},
      {"order 2 on two points", model::TrendPolynomial{2}, {1, 2}, {1, 4}},
      {"same x", model::TrendLinear{}, {2, 2, 2}, {1, 2, 3}},
      {"one positive y", model::TrendExponential{}, {1, 2, 3}, {0, -1, 4}},
      {"x not positive", model::TrendLogarithmic{}, {-1, 0, 2}, {1, 2, 3}},
      {"non-finite", model::TrendLinear{}, {NaN, INF, 1}, {1, 2, 3}},
      {"huge spread", model::TrendPolynomial{6}, {0, 1e-300, 2e-300, 3e-300, 4e-300, 5e-300, 1e300},
       {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) EXPECT_FALSE(fit_trend(trend_of(c.kind), zip(c.xs, c.ys))) << c.what;
}

TEST(TrendFitTest, OrdersAndIgnoredIntercepts) {
  const auto xs = std::vector<double>{-2, -1, 0, 1, 2, 3, 4, 5, 6};
  std::vector<double> ys;
  for (double x : xs) ys.push_back(x * x * x - x + 1);
  // Order 1 is raised to 2 and gives three coefficients; order 9 is lowered to 6 and gives seven.
  EXPECT_EQ(fit_trend(trend_of(model::TrendPolynomial{1}), zip(xs, ys))->coefficients.size(), 3u);
  EXPECT_EQ(fit_trend(trend_of(model::TrendPolynomial{9}), zip(xs, ys))->coefficients.size(), 7u);
  // Points the kind does not admit are left out.
  const auto exp_fit = fit_trend(trend_of(model::TrendExponential{}), zip({1, 2, 3, 4}, {-5, 2, 4, 8}));
  ASSERT_TRUE(exp_fit);
  // Without the negative y the points 2, 4, 8 lie exactly on 2^(x - 1), so the fit is perfect.
  EXPECT_NEAR(*exp_fit->r_squared, 1, 1e-12);
  const auto log_free = fit_trend(trend_of(model::TrendLogarithmic{}), zip({1, 2, 4}, {0, 1, 2}));
  const auto log_fixed = fit_trend(trend_of(model::TrendLogarithmic{}, 5.0), zip({1, 2, 4}, {0, 1, 2}));
  // A logarithmic curve has no value at x = 0, so the intercept of 5 is ignored. Exact equality
  // holds because both calls then do the same arithmetic.
  EXPECT_EQ(log_free->coefficients, log_fixed->coefficients);
  const auto exp_zero = fit_trend(trend_of(model::TrendExponential{}, 0.0), zip({1, 2, 3}, {2, 4, 8}));
  const auto exp_free = fit_trend(trend_of(model::TrendExponential{}), zip({1, 2, 3}, {2, 4, 8}));
  // An exponential curve never reaches 0 and ln 0 does not exist, so an intercept of 0 counts as
  // none.
  EXPECT_EQ(exp_zero->coefficients, exp_free->coefficients);
  const auto exp_two = fit_trend(trend_of(model::TrendExponential{}, 2.0), zip({1, 2, 3}, {2, 4, 8}));
  // An intercept that can be used is stored as its logarithm, without being fitted.
  EXPECT_DOUBLE_EQ(exp_two->coefficients[0], std::log(2.0));
}

TEST(TrendTextTest, FormatTrendNumber) {
  // Plain numbers show at most four decimals without trailing zeros, so 99999.99999 rounds up to
  // 100000. 1e-4 is still plain, while 1.234e-5 and 1e11 take the exponent form, with at least two
  // exponent digits. NaN and infinity give an error text instead of a number.
  const std::pair<double, const char*> cases[] = {
      {1, "1"},          {-2.5, "-2.5"},     {0.12345678, "0.1235"}, {99999.99999, "100000"}, {3.00004, "3"},
      {NaN, "#NUM!"},    {INF, "#NUM!"},     {0.00001234, "1.234E-05"}, {2.5e11, "2.5E+11"}, {1e11, "1E+11"},
      {0, "0"},          {1e-4, "0.0001"},   {-1.5e-20, "-1.5E-20"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(format_trend_number(x), text) << x;
}

TEST(TrendTextTest, DefaultNames) {
  EXPECT_EQ(trendline_default_name(model::TrendLinear{}, "Sales"), "Linear (Sales)");
  EXPECT_EQ(trendline_default_name(model::TrendExponential{}, "S"), "Expon. (S)");
  EXPECT_EQ(trendline_default_name(model::TrendLogarithmic{}, "S"), "Log. (S)");
  // The order is not part of the name, unlike the period of a moving average.
  EXPECT_EQ(trendline_default_name(model::TrendPolynomial{3}, "S"), "Poly. (S)");
  EXPECT_EQ(trendline_default_name(model::TrendPower{}, "S"), "Power (S)");
  EXPECT_EQ(trendline_default_name(model::TrendMovingAverage{3}, "Sales"), "3 per. Mov. Avg. (Sales)");
  // Periods are held between 2 and 255, and the name shows the period in effect instead of the one
  // requested.
  EXPECT_EQ(trendline_default_name(model::TrendMovingAverage{0}, "S"), "2 per. Mov. Avg. (S)");
  EXPECT_EQ(trendline_default_name(model::TrendMovingAverage{1000}, "S"), "255 per. Mov. Avg. (S)");
}

// ---- Drawing ----

// Data x 0..10 and y 0..20 fill the unit square; the scene is 100 x 100 with y down.
const UnitMapping UNIT = [](double x, double y) { return DataPoint{x / 10, y / 20}; };
// Turns v upside down: data (5, 10) becomes (0.5, 0.5) and then (50, 50), while the top of the
// square, v = 1, becomes y = 0.
const SceneMapping SCENE = [](double u, double v) { return Point{float(u * 100), float(100 - v * 100)}; };

// Leaves width, dash, extensions and text flags at their defaults, so each test sets only what it
// is about.
TrendlineData drawn(model::TrendlineKind kind) {
  TrendlineData t;
  t.kind = kind;
  t.resolved_color = rgb(0xAA0000);
  return t;
}

// std::get throws on any other shape, so this also checks that the layout pushes nothing but
// polylines.
std::vector<Polyline> polylines(const ChartScene& scene) {
  std::vector<Polyline> out;
  for (const ChartShape& s : scene.shapes) out.push_back(std::get<Polyline>(s));
  return out;
}

TEST(TrendDrawTest, NothingWithoutPoints) {
  ChartScene scene;
  std::vector<std::string> texts;
  TrendlineData t = drawn(model::TrendLinear{});
  t.display_equation = t.display_r_squared = true;
  // Both texts are requested, but without points there is no model to describe.
  layout_trendlines(scene, {t}, {}, UNIT, SCENE, texts);
  EXPECT_TRUE(scene.shapes.empty());
  EXPECT_TRUE(texts.empty());
}

TEST(TrendDrawTest, LinearWithForecastIsClipped) {
  ChartScene scene;
  std::vector<std::string> texts;
  TrendlineData t = drawn(model::TrendLinear{});
  t.forward = 2;
  t.display_equation = t.display_r_squared = true;
  // y = 2x on x 1..5; forward 2 samples to x 7 where y = 14, still inside; the square ends at x 10.
  layout_trendlines(scene, {t}, zip({1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}), UNIT, SCENE, texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"y = 2x", "R\xC2\xB2 = 1"}));
  const auto lines = polylines(scene);
  ASSERT_EQ(lines.size(), 1u);
  // 200 equal steps from x 1 to 7 and the end point.
  EXPECT_EQ(lines[0].points.size(), 201u);
  EXPECT_NEAR(lines[0].points.front().x, 10, 1e-4);
  EXPECT_NEAR(lines[0].points.back().x, 70, 1e-4);
  // At x 7 the value is 14, so v = 0.7 and the scene y is 100 - 70.
  EXPECT_NEAR(lines[0].points.back().y, 30, 1e-4);
  EXPECT_TRUE(lines[0].dashed);
  EXPECT_FLOAT_EQ(lines[0].width, 1.5f);
  EXPECT_EQ(lines[0].color, rgb(0xAA0000));

  // Forward 10 passes the top of the square at x 10: the line stops there.
  ChartScene far;
  t.forward = 10;
  layout_trendlines(far, {t}, zip({1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}), UNIT, SCENE, texts);
  const auto clipped = polylines(far);
  ASSERT_EQ(clipped.size(), 1u);
  // Samples now run from 1 to 15 in steps of 0.07, and x 10 is not one of them. The end point must
  // therefore be computed on the edge; stopping at the last sample inside would miss this
  // tolerance.
  EXPECT_NEAR(clipped[0].points.back().x, 100, 1e-3);
  EXPECT_NEAR(clipped[0].points.back().y, 0, 1e-3);
}

TEST(TrendDrawTest, LeavingAndComingBackGivesTwoPieces) {
  // y = (x - 5)² + 2 over 1..9: leaves the top (y 20) near both ends, so inside in the middle only;
  // y = 30 - (x-5)²·... : use a downward parabola that leaves the top in the middle instead.
  ChartScene scene;
  std::vector<std::string> texts;
  std::vector<double> xs, ys;
  for (int x = 1; x <= 9; ++x) {
    xs.push_back(x);
    // The curve starts and ends at 9, inside the square, and exceeds 20 where x is within about
    // 2.24 of 5. The part between x 2.76 and 7.24 is cut away.
    ys.push_back(25 - (x - 5) * (x - 5));
  }
  layout_trendlines(scene, {drawn(model::TrendPolynomial{2})}, zip(xs, ys), UNIT, SCENE, texts);
  const auto lines = polylines(scene);
  ASSERT_EQ(lines.size(), 2u);
  // Each piece must be closed with a point on the top edge, scene y 0, rather than end at the
  // nearest sample.
  EXPECT_NEAR(lines[0].points.back().y, 0, 1e-3);
  EXPECT_NEAR(lines[1].points.front().y, 0, 1e-3);
}

TEST(TrendDrawTest, SixteenAtMost) {
  ChartScene scene;
  std::vector<std::string> texts;
  TrendlineData t = drawn(model::TrendLinear{});
  t.display_equation = true;
  // The 17th trendline loses both its line and its text.
  layout_trendlines(scene, std::vector<TrendlineData>(17, t), zip({1, 2, 3}, {1, 2, 3}), UNIT, SCENE, texts);
  EXPECT_EQ(scene.shapes.size(), 16u);
  EXPECT_EQ(texts.size(), 16u);
}

TEST(TrendDrawTest, MovingAverages) {
  // The NaN point is dropped before the windows are formed, so a window may span x 2 and x 4.
  const auto points = zip({1, 2, 3, 4, 5, 6}, {2, 4, NaN, 8, 10, 12});
  struct Case {
    std::uint32_t period;
    std::size_t points;
  };
  // Five finite points: windows of 2 give 4 points; periods 0 and 1 are 2; 4 gives 2; 1000 (255) none.
  const Case cases[] = {{0, 4}, {1, 4}, {2, 4}, {4, 2}, {1000, 0}};
  for (const Case& c : cases) {
    ChartScene scene;
    std::vector<std::string> texts;
    TrendlineData t = drawn(model::TrendMovingAverage{c.period});
    t.display_equation = t.display_r_squared = true;
    layout_trendlines(scene, {t}, points, UNIT, SCENE, texts);
    // A moving average has no equation and no R², so the two flags have no effect.
    EXPECT_TRUE(texts.empty());
    const auto lines = polylines(scene);
    // A period longer than the data must push no shape at all, not an empty polyline.
    if (c.points == 0) {
      EXPECT_TRUE(lines.empty()) << c.period;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.period;
    EXPECT_EQ(lines[0].points.size(), c.points) << c.period;
  }
  // Across the gap: the window (2, 4) -> 3 at x 2, then (4, 8) -> 6 at x 4.
  ChartScene scene;
  std::vector<std::string> texts;
  layout_trendlines(scene, {drawn(model::TrendMovingAverage{2})}, points, UNIT, SCENE, texts);
  const auto line = polylines(scene)[0];
  // Each mean stands at the last x of its window. The mean 3 gives v = 0.15 and scene y 85; the
  // mean 6 gives 0.3 and 70.
  EXPECT_NEAR(line.points[0].x, 20, 1e-4);
  EXPECT_NEAR(line.points[0].y, 85, 1e-4);
  EXPECT_NEAR(line.points[1].x, 40, 1e-4);
  EXPECT_NEAR(line.points[1].y, 70, 1e-4);
}

TEST(TrendDrawTest, MovingAverageAfterAnOutlier) {
  // A huge value leaves the window: the later means are those of the small values, not residue.
  ChartScene scene;
  std::vector<std::string> texts;
  const UnitMapping identity = [](double x, double y) { return DataPoint{x / 10, y}; };
  // Passes v through without scaling or flipping, so the y values checked below are the means
  // themselves and the top edge is 1.
  const SceneMapping scene_map = [](double u, double v) { return Point{float(u * 100), float(v)}; };
  layout_trendlines(scene, {drawn(model::TrendMovingAverage{2})}, zip({1, 2, 3, 4, 5}, {1e300, 0.25, 0.5, 0.25, 0.5}),
                    identity, scene_map, texts);
  const auto lines = polylines(scene);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 4u);  // the entry point on the top edge, then three means
  EXPECT_NEAR(lines[0].points[0].y, 1, 1e-6);
  // Each later window holds 0.25 and 0.5. A running total would fail here: 0.25 added to 1e300 is
  // lost in rounding, and taking 1e300 away again leaves 0.
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(lines[0].points[i].y, 0.375, 1e-6);
}

TEST(TrendDrawTest, LogarithmicBackwardPastZero) {
  ChartScene scene;
  std::vector<std::string> texts;
  TrendlineData t = drawn(model::TrendLogarithmic{});
  t.backward = 4;
  layout_trendlines(scene, {t}, zip({2, 4, 8}, {5, 10, 15}), UNIT, SCENE, texts);
  const auto lines = polylines(scene);
  ASSERT_FALSE(lines.empty());
  // Samples run from x -2 to 8; those at x <= 0 are absent, so the line begins right of 0.
  EXPECT_GT(lines[0].points.front().x, 0);
}

TEST(TrendDrawTest, ExponentialOverflowStopsTheLine) {
  ChartScene scene;
  std::vector<std::string> texts;
  TrendlineData t = drawn(model::TrendExponential{});
  t.forward = 2000;
  // y = 2^x overflows past x 1024, about half way along the samples from 1 to 2003.
  const UnitMapping wide = [](double x, double y) { return DataPoint{x / 2003, y > 0 ? 0.5 : 0.0}; };
  layout_trendlines(scene, {t}, zip({1, 2, 3}, {2, 4, 8}), wide, SCENE, texts);
  const auto lines = polylines(scene);
  ASSERT_EQ(lines.size(), 1u);
  // The mapping sends any positive y to 0.5, infinity included, so clipping cannot end the line;
  // only noticing the overflow can. 1024 / 2003 is 0.51, hence scene x 51, where an unnoticed
  // overflow would run on to 100.
  EXPECT_GT(lines[0].points.back().x, 45);
  EXPECT_LT(lines[0].points.back().x, 55);
}

TEST(TrendDrawTest, StyleRules) {
  struct Case {
    std::optional<float> width;
    std::optional<model::LineDash> dash;
    float expected_width;
    bool dashed;
  };
  // A missing or NaN width falls back to 1.5, and others are held between 0.25 and 12. A missing
  // dash means dashed; only Solid gives an unbroken line.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1.5f, true},
      {std::numeric_limits<float>::quiet_NaN(), model::LineDash::Solid, 1.5f, false},
      {0.1f, model::LineDash::Dot, 0.25f, true},
      {40, model::LineDash::SysDash, 12, true},
      {3, model::LineDash::Solid, 3, false},
  };
  for (const Case& c : cases) {
    ChartScene scene;
    std::vector<std::string> texts;
    TrendlineData t = drawn(model::TrendLinear{});
    t.width = c.width;
    t.dash = c.dash;
    // NaN and negative extensions count as zero, so the line covers just the data, x 1 to 3.
    t.forward = NaN;
    t.backward = -3;
    layout_trendlines(scene, {t}, zip({1, 2, 3}, {1, 2, 3}), UNIT, SCENE, texts);
    const auto lines = polylines(scene);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].width, c.expected_width);
    EXPECT_EQ(lines[0].dashed, c.dashed);
    EXPECT_NEAR(lines[0].points.front().x, 10, 1e-4);  // neither extension counts
    EXPECT_NEAR(lines[0].points.back().x, 30, 1e-4);
  }
}

TEST(TrendDrawTest, WhollyOutsideStillGivesTexts) {
  ChartScene scene;
  std::vector<std::string> texts;
  TrendlineData t = drawn(model::TrendLinear{});
  t.display_r_squared = true;
  // These values map to v from 5 to 15, far above the square, so no piece survives clipping. R²
  // comes from the fit and not from what is visible, so its text remains.
  layout_trendlines(scene, {t}, zip({1, 2, 3}, {100, 200, 300}), UNIT, SCENE, texts);
  EXPECT_TRUE(scene.shapes.empty());
  EXPECT_EQ(texts, (std::vector<std::string>{"R\xC2\xB2 = 1"}));
}

}  // namespace
}  // namespace quorvel::chart::trend_test

namespace quorvel::chart::trend_test {
namespace {

TEST(TrendFitTest, NearSingularSystemsAreRefused) {
  // Three points of which two almost coincide: the quadratic through them is ill-determined, and a
  // pivot below 1e-13 of the largest entry refuses it; further apart, it is fitted.
  auto fit = [](double delta) {
    // In normal equations the last pivot shrinks with the square of delta: roughly 1e-14 for 1e-7
    // and 1e-6 for 1e-3, which lie on either side of the limit.
    return fit_trend(trend_of(model::TrendPolynomial{2}), zip({-1, 1, 1 + delta}, {1, 2, 3}));
  };
  EXPECT_FALSE(fit(1e-7));
  EXPECT_TRUE(fit(1e-3));
}

}  // namespace
}  // namespace quorvel::chart::trend_test
