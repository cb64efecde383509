// The extended chart part reader: the kind from the series layouts, the series' data through the
// data blocks (names of hidden workbook names, replaced by their formulas once the workbook is
// read), names, colours, titles, legend, labels and gridlines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace chartex_read {

using model::ChartKind;

// Turns a parsed extended chart part into a model::Chart, or nothing when the part is not one it
// can represent. The data blocks are read first into id, category formula and value formula; each
// series then picks its block by id, so a series never holds data of its own. Layout names decide
// both the chart's kind and whether the part is accepted, while titles, legend and gridlines are
// filled in once at least one series has been kept. The helpers hand back pointers and views into
// the XML tree, which has to outlive the call.
std::optional<ChartKind> layout_kind(std::string_view layout, bool& pareto) {
  pareto = layout == "paretoLine";
  if (layout == "clusteredColumn") return ChartKind::Histogram;
  if (layout == "waterfall") return ChartKind::Waterfall;
  if (layout == "funnel") return ChartKind::Funnel;
  if (layout == "treemap") return ChartKind::Treemap;
  if (layout == "sunburst") return ChartKind::Sunburst;
  if (layout == "boxWhisker") return ChartKind::BoxWhisker;
  return std::nullopt;
}

// Drops one equals sign at most, so "==A1" becomes "=A1". Callers trim first, since a leading
// space would hide the sign.
std::string_view chartex_read_without_equals(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

// The first child of that name whose `type` is one of the given texts.
const XmlElement* chartex_dimension(const XmlElement& data, std::string_view name, std::initializer_list<std::string_view> types) {
  // Document order decides between several matches, not the order of `types`. A child without a
  // `type` is passed over.
  for (const XmlElement& c : data.children) {
    if (c.name != name) continue;
    const auto type = xml_attr(c, "type");
    if (!type) continue;
    for (const std::string_view t : types) {
      if (*type == t) return &c;
    }
  }
  return nullptr;
}

}  // namespace chartex_read

using namespace chartex_read;

std::optional<std::string> read_dim_formula(const XmlElement& dim) {
  const XmlElement* f = xml_child(dim, "f");
  if (f == nullptr) return std::nullopt;
  return formula_from_ooxml(chartex_read_without_equals(core::trim_white_space(f->text)));
}

// A block without an id gets the empty id, which is also what a series without a dataId looks for.
ChartexData read_chartex_data(const XmlElement& data) {
  ChartexData out;
  out.id = std::string(xml_attr(data, "id").value_or(""));
  const XmlElement* categories = chartex_dimension(data, "strDim", {"x", "cat"});
  // Numeric categories are a fallback for when no matching strDim exists; a strDim that lacks its
  // formula still stops the search.
  if (categories == nullptr) categories = chartex_dimension(data, "numDim", {"x", "cat"});
  if (categories != nullptr) out.categories = read_dim_formula(*categories);
  if (const XmlElement* values = chartex_dimension(data, "numDim", {"y", "val", "size"})) out.values = read_dim_formula(*values);
  return out;
}

// A formula wins over the cached text beside it. It is kept as written apart from trimming and the
// equals sign, whereas dimension formulas also go through formula_from_ooxml.
std::optional<std::string> read_chartex_text(const XmlElement& tx) {
  if (const XmlElement* data = xml_child(tx, "txData")) {
    if (const XmlElement* f = xml_child(*data, "f")) {
      return std::string(chartex_read_without_equals(core::trim_white_space(f->text)));
    }
    if (const XmlElement* v = xml_child(*data, "v")) return v->text;
    return std::nullopt;
  }
  if (const XmlElement* rich = xml_child(tx, "rich")) return read_rich_text(*rich);
  return std::nullopt;
}

std::optional<model::Chart> read_chartex(const XmlElement& root) {
  const XmlElement* chart_element = xml_child(root, "chart");
  const XmlElement* plot_area = chart_element != nullptr ? xml_child(*chart_element, "plotArea") : nullptr;
  const XmlElement* region = plot_area != nullptr ? xml_child(*plot_area, "plotAreaRegion") : nullptr;
  // Past this check chart_element and plot_area are known to be non-null too, which the legend,
  // title and axis code below relies on.
  if (region == nullptr) return std::nullopt;

  std::vector<ChartexData> blocks;
  if (const XmlElement* data = xml_child(root, "chartData")) {
    for (const XmlElement& c : data->children) {
      if (c.name == "data") blocks.push_back(read_chartex_data(c));
    }
  }

  model::Chart chart;
  chart.style = 2;
  chart.gridlines = false;
  chart.legend = model::LegendPosition::None;
  bool have_kind = false;
  for (const XmlElement& element : region->children) {
    if (element.name != "series") continue;
    const auto layout = xml_attr(element, "layoutId");
    if (element.attributes.empty() || !layout) return std::nullopt;
    bool pareto = false;
    const auto kind = layout_kind(*layout, pareto);
    // Has to come before the test of `kind`: layout_kind gives no kind for a Pareto line, so the
    // other order would reject the whole chart instead of leaving out that line.
    if (pareto) continue;
    if (!kind) return std::nullopt;
    // The first kept series names the kind; later ones with another known layout are still added
    // under it.
    if (!have_kind) {
      chart.kind = *kind;
      have_kind = true;
    }
    model::Series s;
    const XmlElement* data_id = xml_child(element, "dataId");
    const std::string_view id = data_id != nullptr ? xml_attr(*data_id, "val").value_or("") : std::string_view();
    for (const ChartexData& block : blocks) {
      if (block.id != id) continue;
      s.categories = block.categories;
      // The model's values are a plain string, so a block without a value formula gives an empty
      // one.
      s.values = block.values.value_or(std::string());
      break;
    }
    if (const XmlElement* labels = xml_child(element, "dataLabels")) {
      const XmlElement* visibility = xml_child(*labels, "visibility");
      if (visibility != nullptr && xml_attr_bool(*visibility, "value") == std::optional<bool>(true)) {
        // The model has one flag for the chart, so a single series showing values turns labels on
        // for all.
        chart.data_labels = true;
      }
    }
    if (const XmlElement* tx = xml_child(element, "tx")) s.name = read_chartex_text(*tx);
    if (const XmlElement* fill = xml_descend(element, {"spPr", "solidFill"})) {
      s.color = read_drawing_color(*fill);
      const std::size_t p = chart.series.size();
      // A colour equal to the automatic one for this position is stored as unset. Theme colours 4
      // to 9 are the six accents: series 0 matches 4, series 5 matches 9 and series 6 matches 4
      // again. Skipped Pareto lines do not count towards the position.
      if (s.color && s.color->kind == model::ColorKind::Theme && s.color->tint == 0 && s.color->theme == 4 + p % 6) {
        s.color.reset();
      }
    }
    chart.series.push_back(std::move(s));
  }
  if (chart.series.empty()) return std::nullopt;

  if (const XmlElement* legend = xml_child(*chart_element, "legend")) {
    // Right stands for a legend whose position is missing, longer than one letter or not listed
    // below.
    chart.legend = model::LegendPosition::Right;
    const auto pos = xml_attr(*legend, "pos");
    if (pos && pos->size() == 1) {
      switch ((*pos)[0]) {
        case 'b': chart.legend = model::LegendPosition::Bottom; break;
        case 't': chart.legend = model::LegendPosition::Top; break;
        case 'l': chart.legend = model::LegendPosition::Left; break;
        default: break;
      }
    }
  }
  if (const XmlElement* tx = xml_descend(*chart_element, {"title", "tx"})) chart.title = read_chartex_text(*tx);
  const XmlElement* x_axis = nullptr;
  const XmlElement* y_axis = nullptr;
  for (const XmlElement& c : plot_area->children) {
    if (c.name != "axis") continue;
    if (xml_child(c, "majorGridlines") != nullptr) chart.gridlines = true;
    const auto id = xml_attr(c, "id");
    if (id == std::optional<std::string_view>("0") && x_axis == nullptr) x_axis = &c;
    if (id == std::optional<std::string_view>("1") && y_axis == nullptr) y_axis = &c;
  }
  const auto axis_title = [](const XmlElement* axis) -> std::optional<std::string> {
    if (axis == nullptr) return std::nullopt;
    const XmlElement* tx = xml_descend(*axis, {"title", "tx"});
    return tx != nullptr ? read_chartex_text(*tx) : std::nullopt;
  };
  chart.x_title = axis_title(x_axis);
  chart.y_title = axis_title(y_axis);
  return chart;
}

}  // namespace quorvel::xlsx
