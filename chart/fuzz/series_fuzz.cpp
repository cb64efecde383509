// Series texts as workbook files carry them (values, name, categories, bubble sizes), split from the
// input at newlines, resolved against a small workbook and laid out as every category chart kind:
// resolution and layout must never crash or hang, and the scene must stay inside its box.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/category_layout.hpp"
#include "calc/context.hpp"
#include "chart/chart_data.hpp"
#include "core/text.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;

class Measure : public chart::TextMeasure {
 public:
  float text_width(std::string_view text, float size, bool) const override {
    return 0.6f * size * float(core::code_point_count(text));
  }
};

const model::Workbook& workbook() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    w.sheets.push_back(model::share_sheet(model::new_sheet("Q1,Q2")));
    model::Sheet& s = *model::sheet_mut(w, 0);
    for (std::uint32_t r = 0; r < 30; ++r) {
      model::set_cell_value(s, r, 0, core::Value::number(double(r) * 1.5 - 10));
      model::set_cell_value(s, r, 1, core::text_value("c" + std::to_string(r)));
    }
    model::set_cell_value(s, 3, 2, core::Value::number(1e308));
    model::set_cell_value(s, 4, 2, core::Value::boolean(true));
    return w;
  }();
  return wb;
}

// A whole row or column names thousands of points, and laying out each of them under the sanitizers
// takes a tenth of a second; the layout of a few hundred reaches the same code.
constexpr std::size_t FUZZ_LAYOUT_POINTS = 512;

bool too_many_points(const chart::ChartData& resolved) {
  if (resolved.categories.size() > FUZZ_LAYOUT_POINTS) return true;
  for (const chart::SeriesData& s : resolved.series)
    if (s.values.size() > FUZZ_LAYOUT_POINTS) return true;
  return false;
}

}  // namespace

// A whole row against a column of the used rows (`A:A&1:1`) is half a million text joins, seconds
// under the sanitizers for what a small array already covers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  calc::set_result_cell_limit(65'536);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start <= input.size() && texts.size() < 16) {
    const std::size_t end = input.find('\n', start);
    texts.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  model::Chart chart;
  for (std::size_t i = 0; i + 3 < texts.size() || i == 0; i += 4) {
    model::Series s;
    s.values = texts[i];
    if (i + 1 < texts.size()) s.name = texts[i + 1];
    if (i + 2 < texts.size()) s.categories = texts[i + 2];
    if (i + 3 < texts.size()) s.bubble_sizes = texts[i + 3];
    model::Trendline t;
    t.kind = model::TrendPolynomial{std::uint8_t(size % 9)};
    t.forward = double(size % 7);
    t.display_equation = true;
    s.trendlines.push_back(t);
    chart.series.push_back(s);
  }
  const Measure measure;
  for (const model::ChartKind kind :
       {model::ChartKind::ColumnClustered, model::ChartKind::BarStacked100, model::ChartKind::LineMarkers,
        model::ChartKind::AreaStacked, model::ChartKind::Combo}) {
    chart.kind = kind;
    const chart::ChartData resolved = chart::resolve_chart_data(workbook(), 0, chart);
    if (too_many_points(resolved)) continue;
    chart::ChartScene scene;
    chart::layout_category_chart(scene, measure, chart, resolved, chart::PlotRect{0, 0, 320, 200},
                                 kind == model::ChartKind::BarStacked100);
    chart::clamp_scene(scene, 320, 200);
  }
  return 0;
}
