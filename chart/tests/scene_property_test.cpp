// Random charts of hostile data and odd sizes: whatever comes in, the clamped scene satisfies the
// finished-scene properties the drawers rely on, and resolving data never changes the workbook.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chart/category_layout.hpp"
#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "chart/sparkline.hpp"
#include "chart/tests/test_measure.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::chart {
namespace {

using model::ChartKind;

// The tests draw from this table with below(12), so the number 12 must change together with the
// number of entries: too large reads past the end, too small leaves kinds untested.
constexpr ChartKind CATEGORY_KINDS[] = {
    ChartKind::ColumnClustered, ChartKind::ColumnStacked, ChartKind::ColumnStacked100, ChartKind::BarClustered,
    ChartKind::BarStacked,      ChartKind::BarStacked100, ChartKind::Line,             ChartKind::LineMarkers,
    ChartKind::LineStacked,     ChartKind::Area,          ChartKind::AreaStacked,      ChartKind::Combo};

// Gives the orientation flag that the tests pass to layout_category_chart, which they call
// directly instead of going through the scene builder.
bool horizontal_kind(ChartKind k) {
  return k == ChartKind::BarClustered || k == ChartKind::BarStacked || k == ChartKind::BarStacked100;
}

// Checks every property of a finished scene; returns the first violation, or an empty text.
std::string violation(const ChartScene& scene, float w, float h) {
  // The edges belong to the box, and there is no tolerance: a point beyond the limit by one
  // rounding step is already a violation.
  auto in_box = [&](float x, float y) { return std::isfinite(x) && std::isfinite(y) && x >= 0 && x <= w && y >= 0 && y <= h; };
  // A missing stroke is fine. A NaN width fails both comparisons and is therefore reported.
  auto stroke_ok = [](const std::optional<Stroke>& s) { return !s || (s->width > 0 && s->width <= 50); };
  for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
    const ChartShape& shape = scene.shapes[i];
    const std::string at = " (shape " + std::to_string(i) + ")";
    if (const auto* r = std::get_if<Rect>(&shape)) {
      // Both corners are tested, and the far one is computed as x + w in float. Clamping must
      // therefore keep even the rounded sum inside the box.
      if (!in_box(r->x, r->y) || !in_box(r->x + r->w, r->y + r->h))
        return "rect outside " + std::to_string(r->x) + "+" + std::to_string(r->w) + " " + std::to_string(r->y) + "+" + std::to_string(r->h) + " in " + std::to_string(w) + "x" + std::to_string(h) + at;
      // The conditions here are written as a negated requirement, so that NaN, which fails every
      // ordering comparison, counts as a violation instead of slipping through.
      if (!(r->w > 0 && r->h > 0)) return "empty rect" + at;
      if (!(r->radius >= 0 && r->radius <= std::min(r->w, r->h) / 2)) return "rect radius" + at;
      if (!stroke_ok(r->stroke)) return "rect stroke" + at;
    } else if (const auto* p = std::get_if<Polyline>(&shape)) {
      if (p->points.size() < 2) return "short polyline" + at;
      // Polylines have a lower limit of 0.1, while the stroke of another shape just has to be
      // above 0.
      if (!(p->width >= 0.1f && p->width <= 50)) return "polyline width" + at;
      for (const Point& q : p->points)
        if (!in_box(q.x, q.y)) return "polyline point outside" + at;
    } else if (const auto* g = std::get_if<Polygon>(&shape)) {
      if (g->points.size() < 3) return "short polygon" + at;
      for (const Point& q : g->points)
        if (!in_box(q.x, q.y)) return "polygon point outside" + at;
      if (!stroke_ok(g->stroke)) return "polygon stroke" + at;
    } else if (const auto* e = std::get_if<Wedge>(&shape)) {
      // Tests the square around the full circle, even when the wedge covers a small part of it.
      // This matches clamping, which limits the outer radius by the distance to the nearest edge.
      if (!in_box(e->cx - e->outer_radius, e->cy - e->outer_radius) || !in_box(e->cx + e->outer_radius, e->cy + e->outer_radius))
        return "wedge outside" + at;
      if (!(e->outer_radius > 0 && e->inner_radius >= 0 && e->inner_radius <= e->outer_radius)) return "wedge radii" + at;
      if (!std::isfinite(e->start_angle) || !std::isfinite(e->end_angle) || !stroke_ok(e->stroke)) return "wedge" + at;
    } else if (const auto* c = std::get_if<Circle>(&shape)) {
      if (!(c->radius > 0) || !in_box(c->cx - c->radius, c->cy - c->radius) || !in_box(c->cx + c->radius, c->cy + c->radius))
        return "circle outside" + at;
      if (!stroke_ok(c->stroke)) return "circle stroke" + at;
    } else if (const auto* t = std::get_if<Text>(&shape)) {
      if (t->text.empty()) return "empty text" + at;
      // Checks the anchor point, not the extent of the letters, so a text may still reach over the
      // edge of the box.
      if (!in_box(t->x, t->y) || !(t->size >= 1 && t->size <= 200) || !std::isfinite(t->angle)) return "text" + at;
    }
  }
  return {};
}

// All draws of a test come from one generator with a fixed seed, so a failing round can be
// repeated with the same standard library. Adding, removing or reordering a draw changes all the
// data after it. The standard leaves the algorithms of the distributions open, so another library
// may give other charts for the same seed.
class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  // Gives 0 to n - 1, so n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }
  double unit() { return std::uniform_real_distribution<double>(0, 1)(gen_); }
  bool chance(double p) { return unit() < p; }

  // Six draws in ten give a special value: NaN, either huge finite number, infinity, a subnormal
  // number or zero. The rest are ordinary numbers of very different magnitudes, about three in ten
  // of them negative. For example, unit() 0.8 and below(12) 5 give 0.5 * 10^2 = 50.
  double hostile() {
    switch (below(10)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return 1e308;
      case 2: return -1e308;
      case 3: return std::numeric_limits<double>::infinity();
      case 4: return 1e-310;
      case 5: return 0;
      default: return (unit() - 0.3) * std::pow(10.0, below(12) - 3);
    }
  }
  // One draw in six each gives a tiny size from 1 to 21, NaN and -50. The others lie between 50
  // and 1550.
  float size() {
    switch (below(6)) {
      case 0: return float(1 + unit() * 20);
      case 1: return std::numeric_limits<float>::quiet_NaN();
      case 2: return -50;
      default: return float(50 + unit() * 1500);
    }
  }

 private:
  std::mt19937 gen_;
};

model::TrendlineKind random_trend_kind(Random& r) {
  switch (r.below(6)) {
    case 0: return model::TrendLinear{};
    case 1: return model::TrendExponential{};
    case 2: return model::TrendLogarithmic{};
    // Orders run from 0 to 11, so the degenerate order 0 and high ones both occur.
    case 3: return model::TrendPolynomial{std::uint8_t(r.below(12))};
    case 4: return model::TrendPower{};
    // A third of the periods are 100000, longer than any series built by random_data. The others
    // run from 0 to 7 and so include a period of zero.
    default: return model::TrendMovingAverage{std::uint32_t(r.below(3) == 0 ? 100000 : r.below(8))};
  }
}

ChartData random_data(Random& r) {
  ChartData data;
  // One chart in ten has 300 series, and one in twenty has 25,000 categories. Zero categories are
  // possible too.
  const int series = r.chance(0.1) ? 300 : 1 + r.below(6);
  const int length = r.chance(0.05) ? 25'000 : r.below(60);
  for (int k = 0; k < length; ++k) data.categories.push_back(r.chance(0.1) ? std::string(300, 'w') : "c" + std::to_string(k));
  for (int i = 0; i < series; ++i) {
    SeriesData s;
    s.name = "s" + std::to_string(i);
    // With many series each one stays below 40 values, at most 300 * 39 = 11,700 in all, which
    // keeps the test quick. Otherwise the length differs from the number of categories by up to
    // two either way. It can become negative when there are few categories, and then the loop adds
    // nothing.
    const int n = series > 10 ? r.below(40) : length + r.below(5) - 2;
    for (int k = 0; k < n; ++k) s.values.push_back(r.chance(0.15) ? std::nullopt : OptionalNumber(r.hostile()));
    s.color = Rgba{std::uint8_t(r.below(256)), std::uint8_t(r.below(256)), std::uint8_t(r.below(256)), 255};
    // Each series gets its own kind, drawn independently of the kind of the chart.
    s.kind = CATEGORY_KINDS[r.below(12)];
    s.secondary = r.chance(0.3);
    s.smooth = r.chance(0.3);
    s.number_format = r.chance(0.2) ? "0.00%" : r.chance(0.1) ? "\"" + std::string(60, 'x') + "\"0" : "General";
    if (i < 3 && r.chance(0.5)) {
      // Trendlines go on the first three series at most, with 17 on one of them now and then and
      // otherwise 0 to 3.
      const int count = r.chance(0.3) ? 17 : r.below(4);
      for (int t = 0; t < count; ++t) {
        TrendlineData trend;
        trend.kind = random_trend_kind(r);
        trend.forward = r.chance(0.5) ? r.hostile() : r.unit() * 5;
        trend.backward = r.chance(0.5) ? r.hostile() : r.unit() * 5;
        if (r.chance(0.3)) trend.intercept = r.hostile();
        if (r.chance(0.3)) trend.width = float(r.hostile());
        trend.display_equation = r.chance(0.5);
        trend.display_r_squared = r.chance(0.5);
        trend.resolved_color = s.color;
        s.trendlines.push_back(std::move(trend));
      }
    }
    data.series.push_back(std::move(s));
  }
  return data;
}

// Runs the layout without the builder, then clamps, then checks. The raw layout result may leave
// the box; the properties must hold after clamp_scene.
TEST(ScenePropertyTest, RandomChartsGiveFinishedScenes) {
  Random r(20261217);
  const testing::FixedMeasure fixed;
  const testing::ConstantMeasure nan_measure(std::numeric_limits<float>::quiet_NaN());
  const testing::ConstantMeasure huge_measure(1e30f);
  for (int round = 0; round < 120; ++round) {
    const ChartData data = random_data(r);
    model::Chart chart;
    chart.kind = CATEGORY_KINDS[r.below(12)];
    chart.data_labels = r.chance(0.5);
    chart.gridlines = r.chance(0.7);
    // The builder lays out only boxes of finite sizes from 1 to 10,000,000; the plot may be anything.
    const float w = r.chance(0.05) ? 1 : float(1 + r.unit() * (r.chance(0.1) ? 1e7 : 1500));
    const float h = r.chance(0.05) ? 1 : float(1 + r.unit() * (r.chance(0.1) ? 1e7 : 1000));
    PlotRect plot{0, 0, w, h};
    // Every fifth plot area has no relation to the box: it starts left of it and may have a NaN or
    // negative size. The scene is still clamped to w and h.
    if (r.chance(0.2)) plot = PlotRect{-20, float(r.hostile()), r.size(), r.size()};
    // Four rounds in five use the regular measure, and the rest split between NaN and huge text
    // sizes. The casts give the arms one common type, so the reference binds to one of the three
    // objects above.
    const TextMeasure& measure = r.chance(0.8) ? static_cast<const TextMeasure&>(fixed)
                                 : r.chance(0.5) ? static_cast<const TextMeasure&>(nan_measure)
                                                 : static_cast<const TextMeasure&>(huge_measure);
    ChartScene scene;
    layout_category_chart(scene, measure, chart, data, plot, horizontal_kind(chart.kind));
    clamp_scene(scene, w, h);
    const std::string problem = violation(scene, w, h);
    ASSERT_TRUE(problem.empty()) << "round " << round << ": " << problem;
  }
}

std::string cap_violation(model::ChartKind kind, const ChartScene& scene, std::size_t series);

// Every kind through the scene builder, with hostile data, odd boxes (0.5, 1, NaN, 2e7) and every
// legend position; the builder must not throw, and its scene is always finished.
TEST(ScenePropertyTest, EveryKindThroughTheBuilder) {
  Random r(4243);
  const testing::FixedMeasure fixed;
  const testing::ConstantMeasure nan_measure(std::numeric_limits<float>::quiet_NaN());
  for (int round = 0; round < 150; ++round) {
    ChartData data = random_data(r);
    if (r.chance(0.05)) {
      // 20,000 slices, or 30,000 stock categories.
      data.series.resize(std::min<std::size_t>(data.series.size(), 4));
      for (SeriesData& s : data.series) {
        // Resizes the values alone. The category list keeps its length, so there can be far more
        // values than categories.
        s.values.resize(r.chance(0.5) ? 20'000 : 30'000);
        for (auto& v : s.values) v = r.chance(0.1) ? std::nullopt : OptionalNumber(r.unit() * 100);
      }
    }
    // Series made of nothing but gaps keep their length, which tests charts that have slots but no
    // number to scale by.
    if (r.chance(0.1))
      for (SeriesData& s : data.series) s.values.assign(s.values.size(), std::nullopt);
    for (SeriesData& s : data.series) {
      if (r.chance(0.5)) {
        std::vector<OptionalNumber> x;
        // The bound is drawn anew on every pass. The list therefore ends up as long as the values
        // or up to two longer, and never shorter.
        for (std::size_t k = 0; k < s.values.size() + std::size_t(r.below(3)); ++k)
          x.push_back(r.chance(0.1) ? std::nullopt : OptionalNumber(r.hostile()));
        s.x_values = x;
        if (r.chance(0.5)) s.bubble_sizes = x;
      }
    }
    if (r.chance(0.3)) data.point_colors = {rgb(0xE8E8E8), rgb(0x202020)};
    model::Chart chart;
    // Reaches the enumerator values 0 to 24. A kind with a higher value would need a larger bound
    // to be tested here.
    chart.kind = ChartKind(r.below(25));
    chart.legend = model::LegendPosition(r.below(5));
    chart.data_labels = r.chance(0.5);
    chart.gridlines = r.chance(0.7);
    if (r.chance(0.5)) chart.title = r.chance(0.2) ? std::string(500, 't') : "Title";
    if (r.chance(0.5)) chart.x_title = "X";
    if (r.chance(0.5)) chart.y_title = "Y";
    const float sizes[] = {0.5f, 1, std::numeric_limits<float>::quiet_NaN(), 2e7f, 40, 300, 800, 5e6f};
    const float w = r.chance(0.3) ? sizes[r.below(8)] : float(1 + r.unit() * 1200);
    const float h = r.chance(0.3) ? sizes[r.below(8)] : float(1 + r.unit() * 900);
    const TextMeasure& measure = r.chance(0.85) ? static_cast<const TextMeasure&>(fixed)
                                                : static_cast<const TextMeasure&>(nan_measure);
    const ChartScene scene = build_chart_scene(chart, data, w, h, measure);
    // States the sizes the builder accepts, 1 to 10,000,000 with both ends included. Of the listed
    // sizes 0.5, NaN and 2e7 fall outside.
    const bool bad_box = !(std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= 1e7f && h <= 1e7f);
    if (bad_box) {
      // A box that is not accepted must give no shapes at all. The remaining checks are
      // meaningless for it, so the round ends.
      ASSERT_TRUE(scene.shapes.empty()) << "round " << round;
      continue;
    }
    // There is no clamp_scene call here, because the scene from the builder must already be
    // finished.
    std::string problem = violation(scene, w, h);
    if (problem.empty()) problem = cap_violation(chart.kind, scene, data.series.size());
    ASSERT_TRUE(problem.empty()) << "round " << round << " kind " << int(chart.kind) << ": " << problem;
  }
}

// The caps of the kinds laid out without a shared category axis, counted on the finished scene.
std::string cap_violation(model::ChartKind kind, const ChartScene& scene, std::size_t series) {
  std::size_t circles = 0, ink_lines = 0, spokes = 0, tiles = 0, plain_rects = 0;
  for (const ChartShape& shape : scene.shapes) {
    if (const auto* c = std::get_if<Circle>(&shape)) {
      ++circles;
    } else if (const auto* p = std::get_if<Polyline>(&shape)) {
      ink_lines += p->color == rgb(0x404040);
      // Asking for exactly two points leaves out longer lines of the same grey.
      spokes += p->points.size() == 2 && p->color == rgb(0xD9D9D9);
      if (kind == ChartKind::Radar && p->width == 2 && p->points.size() > 1'001) return "radar line too long";
    } else if (const auto* r = std::get_if<Rect>(&shape)) {
      // A tile is known by its white stroke of 1.5. That number has an exact float form, so
      // comparing with == is reliable.
      tiles += r->stroke && r->stroke->color == rgb(0xFFFFFF) && r->stroke->width == 1.5f;
      plain_rects += !r->stroke;
    }
  }
  switch (kind) {
    case ChartKind::Stock:
      // Allows one circle and two dark lines for each of the 20,000 slots.
      if (circles > 20'000 || ink_lines > 40'000) return "stock past 20,000 slots";
      break;
    case ChartKind::Radar:
      if (spokes > 72) return "radar past 72 spokes";
      break;
    case ChartKind::Funnel:
      if (plain_rects > 20'000 + 255) return "funnel past 20,000 bars";  // legend keys are plain too
      break;
    case ChartKind::Treemap:
      if (tiles > 5'000) return "treemap past 5,000 tiles";
      break;
    case ChartKind::BoxWhisker:
      // The limit grows with the number of series: four series may have 20,000 circles together.
      if (circles > 5'000 * series) return "box and whisker past 5,000 outliers a series";
      break;
    default: break;
  }
  return {};
}

// Stock, radar, funnel, treemap and box-and-whisker charts in particular, with the same hostile data.
TEST(ScenePropertyTest, LaterKindsKeepTheirCaps) {
  Random r(1043);
  const testing::FixedMeasure fixed;
  const testing::ConstantMeasure nan_measure(std::numeric_limits<float>::quiet_NaN());
  constexpr ChartKind KINDS[] = {ChartKind::Stock, ChartKind::Radar, ChartKind::Funnel, ChartKind::Treemap,
                                 ChartKind::BoxWhisker};
  for (int round = 0; round < 100; ++round) {
    ChartData data = random_data(r);
    // Taking the kinds in turn gives each of the five exactly 20 of the 100 rounds.
    const ChartKind kind = KINDS[round % 5];
    if (r.chance(0.15)) {
      data.series.resize(std::min<std::size_t>(data.series.size(), 4));
      for (SeriesData& s : data.series) {
        // 30,000 values exceed the caps of 20,000 and 5,000 that cap_violation checks, so the
        // builder has to reduce them.
        s.values.resize(30'000);
        // About one number in a hundred is lowered by 10,000, far from the usual 0 to 100, which
        // gives the box-and-whisker charts outliers.
        for (auto& v : s.values) v = r.chance(0.1) ? std::nullopt : OptionalNumber(r.unit() * 100 - (r.chance(0.01) ? 1e4 : 0));
      }
    }
    if (r.chance(0.1))
      for (SeriesData& s : data.series) s.values.assign(s.values.size(), std::nullopt);
    model::Chart chart;
    chart.kind = kind;
    chart.legend = model::LegendPosition(r.below(5));
    chart.data_labels = r.chance(0.5);
    chart.gridlines = r.chance(0.7);
    const float sizes[] = {0.5f, 1, 6, 40, 300, 2000, 5e6f};
    const float w = r.chance(0.4) ? sizes[r.below(7)] : float(1 + r.unit() * 1200);
    const float h = r.chance(0.4) ? sizes[r.below(7)] : float(1 + r.unit() * 900);
    const TextMeasure& measure = r.chance(0.85) ? static_cast<const TextMeasure&>(fixed)
                                                : static_cast<const TextMeasure&>(nan_measure);
    const ChartScene scene = build_chart_scene(chart, data, w, h, measure);
    // The sizes in this test are all finite and below 10,000,000, so being under 1 is the one
    // reason for an empty scene.
    if (w < 1 || h < 1) {
      ASSERT_TRUE(scene.shapes.empty()) << "round " << round;
      continue;
    }
    std::string problem = violation(scene, w, h);
    if (problem.empty()) problem = cap_violation(kind, scene, data.series.size());
    ASSERT_TRUE(problem.empty()) << "round " << round << " kind " << int(kind) << ": " << problem;
  }
}

TEST(ScenePropertyTest, SparklinesGiveFinishedScenes) {
  Random r(132);
  for (int round = 0; round < 200; ++round) {
    std::vector<OptionalNumber> values;
    // Some rounds have 120,000 values, while a polyline of the result may have no more than 4,000
    // points.
    const int n = r.chance(0.05) ? 120'000 : r.below(300);
    for (int k = 0; k < n; ++k) values.push_back(r.chance(0.15) ? std::nullopt : OptionalNumber(r.hostile()));
    const float sizes[] = {0.5f, 1, std::numeric_limits<float>::quiet_NaN(), 2e7f, 1e6f, 3, 20};
    const float w = r.chance(0.3) ? sizes[r.below(7)] : float(1 + r.unit() * 300);
    const float h = r.chance(0.3) ? sizes[r.below(7)] : float(1 + r.unit() * 40);
    const ChartScene scene = build_sparkline_scene(model::SparklineKind(r.below(3)), values, rgb(0x2B7CD3),
                                                   r.chance(0.5), w, h);
    // Odd boxes need no branch of their own. With a NaN width or height no point counts as inside,
    // so a single shape would already be a violation and the scene has to be empty.
    const std::string problem = violation(scene, w, h);
    ASSERT_TRUE(problem.empty()) << "round " << round << ": " << problem;
    for (const ChartShape& shape : scene.shapes)
      if (const auto* line = std::get_if<Polyline>(&shape)) ASSERT_LE(line->points.size(), 4'000u);
  }
}

TEST(ScenePropertyTest, UnparseableTextsAreGapsAndTheWorkbookStaysAsItWas) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  for (std::uint32_t row = 0; row < 20; ++row) model::set_cell_value(s, row, 0, core::Value::number(row));
  model::set_cell_value(s, 0, 1, core::text_value("name"));
  // Kept for the comparison at the end. The copy is expected to share the sheet with the original,
  // so a later write through the workbook would show as a different pointer.
  const model::Workbook before = wb;
  // Mixes broken formulas and references with a few well-formed ones, such as A1:A3 in brackets or
  // after an equals sign, so that both outcomes meet within one chart.
  const std::vector<std::string> texts = {"=1+",    "(((",          "Sheet1!",   "'Sheet1'!A1:",   ")(,",   "=",
                                          "A1:A3)", "(A1,,A2)",     "\"quoted",  "#REF!",          "{1,",   "A:A",
                                          "=A1:A3", "(A1:A2,B1)",   "Nope!A1",   std::string(9000, 'x'), "=SUM(",
                                          "'",      "(('a,b'!A1))", "''!A1"};
  Random r(7);
  for (int round = 0; round < 40; ++round) {
    model::Chart chart;
    chart.kind = CATEGORY_KINDS[r.below(12)];
    for (int i = 0; i < 4; ++i) {
      model::Series series;
      series.values = texts[std::size_t(r.below(int(texts.size())))];
      series.name = texts[std::size_t(r.below(int(texts.size())))];
      series.categories = texts[std::size_t(r.below(int(texts.size())))];
      series.bubble_sizes = texts[std::size_t(r.below(int(texts.size())))];
      chart.series.push_back(series);
    }
    const ChartData data = resolve_chart_data(wb, 0, chart);
    // A series with an unusable reference is kept, and it still gets a name that is not empty.
    ASSERT_EQ(data.series.size(), 4u);
    for (const SeriesData& sd : data.series) EXPECT_FALSE(sd.name.empty());
    ChartScene scene;
    const testing::FixedMeasure measure;
    layout_category_chart(scene, measure, chart, data, PlotRect{0, 0, 300, 200}, horizontal_kind(chart.kind));
    clamp_scene(scene, 300, 200);
    ASSERT_TRUE(violation(scene, 300, 200).empty());
  }
  // Texts that cannot be parsed give exactly one value, and that value is a gap, not zero and not
  // an empty list.
  for (const char* bad : {"=1+", "(((", "{1,", "=SUM("}) {
    model::Chart chart;
    model::Series series;
    series.values = bad;
    chart.series.push_back(series);
    const ChartData data = resolve_chart_data(wb, 0, chart);
    ASSERT_EQ(data.series[0].values.size(), 1u) << bad;
    EXPECT_FALSE(data.series[0].values[0]) << bad;
  }
  ASSERT_EQ(wb.sheets.size(), before.sheets.size());
  EXPECT_EQ(wb.sheets[0].get(), before.sheets[0].get());  // not even copied for writing
  // The pointers alone would not reveal a change made in place, so the numbers are read back as
  // well.
  for (std::uint32_t row = 0; row < 20; ++row) EXPECT_EQ(model::value_at(*wb.sheets[0], row, 0), core::Value::number(row));
}

}  // namespace
}  // namespace quorvel::chart
