// The extended chart part writer (histogram, waterfall, funnel, treemap, sunburst, box and
// whisker): its data blocks name hidden workbook names instead of cells, each reference appended
// to the save's chart formula list; series, accent colours, data points, axes and legend.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace chartex_write {

using model::ChartKind;

// Serialises a chart of one of the extended kinds to a complete XML part held in one string. A
// table of per-kind settings picks the layout name, value dimension and axes, and two passes over
// the series follow: the first writes the data blocks, the second the series that point back at
// them by index. References go through chartex_formula, which appends to the caller's list and
// writes only a numbered name, so the order of those calls fixes the numbering. The small helpers
// append to the same output string, and elements must be emitted in the order the chart schema
// expects.
struct KindSettings {
  std::string_view layout;
  std::string_view dimension;  // "val" or "size"
  bool categories;
  std::string_view gap;  // empty: no axes
  bool value_axis;
};

// Histogram is the default case, so a kind missing here would be written as clusteredColumn; keep
// the cases in step with is_extended_chart_kind.
KindSettings settings_of(ChartKind kind) {
  switch (kind) {
    case ChartKind::Waterfall: return {"waterfall", "val", true, "0.5", true};
    case ChartKind::Funnel: return {"funnel", "val", true, "0.06", false};
    case ChartKind::Treemap: return {"treemap", "size", true, {}, false};
    case ChartKind::Sunburst: return {"sunburst", "size", true, {}, false};
    case ChartKind::BoxWhisker: return {"boxWhisker", "val", true, "1", true};
    default: return {"clusteredColumn", "val", false, "0", true};
  }
}

// A light tint of the text colour, shared by the gridlines and the chart's frame: with black text,
// a luminance of 0 becomes 0 * 25% + 75%, a light grey.
constexpr std::string_view LINE_T =
    "<a:schemeClr val=\"tx1\"><a:lumMod val=\"25000\"/><a:lumOff val=\"75000\"/></a:schemeClr>";

// `k` is the accent's own number, 1 to 6; callers wrap with % 6 + 1 to stay in that range.
void chartex_accent(std::string& out, std::size_t k) {
  out += "<a:schemeClr val=\"accent";
  append_u64(out, k);
  out += "\"/>";
}

// Falls back to the accent of the position when the colour is unset or yields no text: positions 0
// and 6 both give accent1. The reader drops exactly these automatic colours, so they stay unset
// after a round trip.
std::string series_color(const model::Series& series, std::size_t position, const model::Theme& theme) {
  std::string text = series.color ? chart_color_text(series.color, theme) : std::string();
  if (text.empty()) chartex_accent(text, position % 6 + 1);
  return text;
}

void chartex_text_value(std::string& out, std::string_view text) {
  out += "<cx:tx><cx:txData><cx:v>";
  append_escaped_xml_text(out, text);
  out += "</cx:v></cx:txData></cx:tx>";
}

void chartex_axis_title(std::string& out, const std::optional<std::string>& title) {
  if (!title || title->empty()) return;
  out += "<cx:title>";
  chartex_text_value(out, *title);
  out += "</cx:title>";
}

void chartex_data_point(std::string& out, std::size_t index, std::size_t k) {
  out += "<cx:dataPt idx=\"";
  append_u64(out, index);
  out += "\"><cx:spPr><a:solidFill>";
  chartex_accent(out, k);
  out += "</a:solidFill></cx:spPr></cx:dataPt>";
}

// Caps the per-point colour elements of a series and so the size of the part: of 25,000 values
// only the first 10,000 are looked at.
constexpr std::size_t DATA_POINT_VALUES = 10'000;

}  // namespace chartex_write

using namespace chartex_write;

bool is_extended_chart_kind(model::ChartKind kind) {
  switch (kind) {
    case ChartKind::Histogram:
    case ChartKind::Waterfall:
    case ChartKind::Funnel:
    case ChartKind::Treemap:
    case ChartKind::Sunburst:
    case ChartKind::BoxWhisker: return true;
    default: return false;
  }
}

// The number in the name is the list's length before the append, so it is the index of the formula
// just added. The list may already hold entries from elsewhere, and removing or reordering any
// would break names already written.
std::string chartex_formula(const model::Workbook& workbook, std::size_t sheet_index, std::string_view text,
                            std::vector<std::string>& formulas) {
  const std::size_t n = formulas.size();
  formulas.emplace_back(text);
  const auto bounds = sheet_ref_bounds(workbook.sheets, sheet_index, text);
  // Only a range one row high and several columns wide is marked as running along a row: B2:F2 is,
  // while B2:B9, a single cell and text that does not resolve are not.
  std::string out = bounds && bounds->first_row == bounds->last_row && bounds->last_col > bounds->first_col
                        ? "<cx:f dir=\"row\">"
                        : "<cx:f>";
  out += "_xlchart.v1.";
  append_u64(out, n);
  out += "</cx:f>";
  return out;
}

std::string write_chartex(const model::Workbook& workbook, std::size_t sheet_index, const model::Chart& chart,
                          std::vector<std::string>& formulas) {
  const KindSettings settings = settings_of(chart.kind);
  const model::Theme& theme = *workbook.theme;
  std::string out(XML_DECLARATION);
  out += "<cx:chartSpace xmlns:a=\"";
  out += ns::DMLNS;
  out += "\" xmlns:r=\"";
  out += ns::REL;
  out += "\" xmlns:cx=\"";
  out += ns::CXNS;
  out += "\"><cx:chartData>";
  // Formulas are numbered here as categories then values for each series, and names follow in the
  // second loop. Starting from an empty list, two waterfall series with categories take 0, 1 and
  // 2, 3, and their names, if references, 4 and 5.
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const model::Series& s = chart.series[i];
    out += "<cx:data id=\"";
    append_u64(out, i);
    out += "\">";
    // A histogram's categories are left out even when set, as its bins are worked out from the
    // values.
    if (chart.kind != ChartKind::Histogram && s.categories) {
      out += "<cx:strDim type=\"cat\">";
      out += chartex_formula(workbook, sheet_index, *s.categories, formulas);
      out += "</cx:strDim>";
    }
    out += "<cx:numDim type=\"";
    out += settings.dimension;
    out += "\">";
    out += chartex_formula(workbook, sheet_index, s.values, formulas);
    out += "</cx:numDim></cx:data>";
  }
  out += "</cx:chartData><cx:chart>";
  if (chart.title && !chart.title->empty()) {
    out += "<cx:title pos=\"t\" align=\"ctr\" overlay=\"0\">";
    chartex_text_value(out, *chart.title);
    out += "</cx:title>";
  }
  out += "<cx:plotArea><cx:plotAreaRegion>";
  for (std::size_t u = 0; u < chart.series.size(); ++u) {
    const model::Series& s = chart.series[u];
    out += "<cx:series layoutId=\"";
    out += settings.layout;
    out += "\" uniqueId=\"{00000000-0000-0000-0000-";
    // The last group of the identifier joins the chart id and the series index, which keeps series
    // apart within a chart and between charts with different ids: chart 5, series 1 gives
    // 000000050001.
    append_hex_upper(out, chart.id, 8);
    append_hex_upper(out, u, u > 0xFFFF ? (u > 0xFFFFFFFFu ? 16 : 8) : 4);
    out += "}\">";
    if (s.name) {
      // A name that resolves as a reference is written as a formula with its current text cached
      // beside it; any other name is literal text.
      if (sheet_ref_bounds(workbook.sheets, sheet_index, *s.name)) {
        std::string cached;
        // Only the first value of the range is cached. With no value, or one without a text form,
        // the cached element is written empty.
        if (const auto values = chart_reference_values(workbook, sheet_index, *s.name); values && !values->empty()) {
          const core::Value& v = values->front();
          if (v.is_error()) {
            cached = std::string(core::error_literal(v.as_error()));
          } else if (auto text = core::value_to_text(v)) {
            cached = std::move(*text);
          }
        }
        out += "<cx:tx><cx:txData>";
        out += chartex_formula(workbook, sheet_index, *s.name, formulas);
        out += "<cx:v>";
        append_escaped_xml_text(out, cached);
        out += "</cx:v></cx:txData></cx:tx>";
      } else {
        const std::string_view trimmed = core::trim_white_space(*s.name);
        // Outer quotes mark a text literal and are not part of the name. The size test keeps a
        // lone quote character from counting as both ends.
        if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
          chartex_text_value(out, trimmed.substr(1, trimmed.size() - 2));
        } else {
          chartex_text_value(out, *s.name);
        }
      }
    }
    const std::string color = series_color(s, u, theme);
    out += "<cx:spPr><a:solidFill>";
    out += color;
    out += "</a:solidFill>";
    if (chart.kind == ChartKind::BoxWhisker) {
      out += "<a:ln w=\"9525\"><a:solidFill>";
      out += color;
      out += "</a:solidFill></a:ln>";
    }
    out += "</cx:spPr>";
    const bool waterfall = chart.kind == ChartKind::Waterfall;
    // Point colours would override the series' own, so treemap and sunburst points are coloured
    // singly only when the series has none.
    const bool every_point = (chart.kind == ChartKind::Treemap || chart.kind == ChartKind::Sunburst) && !s.color;
    if (waterfall || every_point) {
      if (const auto values = chart_reference_values(workbook, sheet_index, s.values)) {
        const std::size_t n = std::min(values->size(), DATA_POINT_VALUES);
        for (std::size_t j = 0; j < n; ++j) {
          if (waterfall) {
            const core::Value& v = (*values)[j];
            // Negative steps take the accent after the series' default one: accent2 for series 0,
            // wrapping to accent1 for series 5. `j` counts every value, so the index still matches
            // the data when others are skipped.
            if (v.is_number() && v.as_number() < 0) chartex_data_point(out, j, (u + 1) % 6 + 1);
          } else {
            chartex_data_point(out, j, j % 6 + 1);
          }
        }
      }
    }
    if (chart.data_labels) {
      out += "<cx:dataLabels><cx:visibility seriesName=\"0\" categoryName=\"0\" value=\"1\"/></cx:dataLabels>";
    }
    // Must equal the id given to this series' data block in the first loop, since that is how the
    // two are joined.
    out += "<cx:dataId val=\"";
    append_u64(out, u);
    out += "\"/>";
    switch (chart.kind) {
      case ChartKind::Histogram: out += "<cx:layoutPr><cx:binning intervalClosed=\"r\"/></cx:layoutPr>"; break;
      case ChartKind::Treemap: out += "<cx:layoutPr><cx:parentLabelLayout val=\"overlapping\"/></cx:layoutPr>"; break;
      case ChartKind::BoxWhisker:
        out += "<cx:layoutPr><cx:visibility meanLine=\"0\" meanMarker=\"1\" nonoutliers=\"0\" outliers=\"1\"/>"
               "<cx:statistics quartileMethod=\"exclusive\"/></cx:layoutPr>";
        break;
      default: break;
    }
    out += "</cx:series>";
  }
  out += "</cx:plotAreaRegion>";
  // Treemap and sunburst have no axes, so their axis titles and gridline setting are not written.
  if (!settings.gap.empty()) {
    out += "<cx:axis id=\"0\"><cx:catScaling gapWidth=\"";
    append_escaped_xml_attr(out, settings.gap);
    out += "\"/>";
    chartex_axis_title(out, chart.x_title);
    out += "<cx:tickLabels/></cx:axis>";
    // A funnel stops after the category axis, which leaves its y title and gridlines out.
    if (settings.value_axis) {
      out += "<cx:axis id=\"1\"><cx:valScaling/>";
      chartex_axis_title(out, chart.y_title);
      if (chart.gridlines) {
        out += "<cx:majorGridlines><cx:spPr><a:ln w=\"9525\"><a:solidFill>";
        out += LINE_T;
        out += "</a:solidFill></a:ln></cx:spPr></cx:majorGridlines>";
      }
      out += "<cx:tickLabels/></cx:axis>";
    }
  }
  out += "</cx:plotArea>";
  if (chart.legend != model::LegendPosition::None) {
    out += "<cx:legend pos=\"";
    switch (chart.legend) {
      case model::LegendPosition::Bottom: out += 'b'; break;
      case model::LegendPosition::Top: out += 't'; break;
      case model::LegendPosition::Left: out += 'l'; break;
      default: out += 'r'; break;
    }
    out += "\" align=\"ctr\" overlay=\"0\"/>";
  }
  out += "</cx:chart><cx:spPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:ln w=\"9525\"><a:solidFill>";
  out += LINE_T;
  out += "</a:solidFill></a:ln></cx:spPr></cx:chartSpace>";
  return out;
}

}  // namespace quorvel::xlsx
