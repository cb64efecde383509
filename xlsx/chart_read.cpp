// The classic chart part reader: plot groups to a chart kind (several groups make a combination
// chart, groups on other axes its secondary series), series with their data references (literal
// lists as array constants; the values cached beside a reference kept only when it has lost its
// cells), error bars, titles (and the cells
// they come from), legend, labels, gridlines, style and trendlines. What the model does not hold is
// passed over.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace chart_read {

using model::ChartKind;

// Strips a single leading '=', so "=Data!$A$1" becomes "Data!$A$1" and "==A" keeps its second
// sign. A space in front would hide the sign, so callers trim first. The result is a view into
// `text`, which is why callers copy it into a string before storing it.
std::string_view without_equals(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

// A `showVal` reads as on unless its `val` reads as false.
bool show_val_on(const XmlElement* labels) {
  // Null counts as off, so a caller can hand over the result of looking up `dLbls` without testing
  // it.
  if (labels == nullptr) return false;
  const XmlElement* show = xml_child(*labels, "showVal");
  return show != nullptr && xml_attr_bool(*show, "val") != std::optional<bool>(false);
}

// Reads a number only when the whole trimmed text is one: "1.5" parses, while "1.5pt" stops before
// the end and gives nullopt. Words such as "inf" and "nan" do get through `from_chars`, so callers
// that need a finite value test for it themselves.
std::optional<double> trimmed_f64(std::string_view text) {
  text = core::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  // `from_chars` takes no leading '+', so it is removed here. A second sign has to be refused by
  // hand, or "+-5" would come out as -5.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The limit is inclusive, and a number beyond it is treated as unreadable rather than cut down to
// it. Callers rely on that when they supply a fallback: with a limit of 255, "300" gives nullopt
// and the caller's default applies.
std::optional<std::uint64_t> trimmed_unsigned(const XmlElement* element, std::uint64_t limit) {
  if (element == nullptr) return std::nullopt;
  const auto v = xml_attr(*element, "val");
  if (!v) return std::nullopt;
  const auto n = unsigned_decimal(core::trim_white_space(*v));
  if (!n || *n > limit) return std::nullopt;
  return n;
}

// Accepts null so that it can be wrapped straight around a child lookup, with `value_or` giving
// the default whether the element or its `val` is missing.
std::optional<std::string_view> chart_val_of(const XmlElement* element) {
  if (element == nullptr) return std::nullopt;
  return xml_attr(*element, "val");
}

// The order of the list is the order of preference. A fill that is present but yields no color
// does not end the search; the next one is tried.
std::optional<model::Color> first_color(std::initializer_list<const XmlElement*> fills) {
  for (const XmlElement* fill : fills) {
    if (fill == nullptr) continue;
    if (auto color = read_drawing_color(*fill)) return color;
  }
  return std::nullopt;
}

// The values kept beside a reference: the points of its `numCache` or `strCache` at their
// positions. A cache never holds more than a chart reads of a reference, so a point count or an index
// beyond that is cut down to it; only the points the file lists are held.
std::optional<model::CachedPoints> read_cache(const XmlElement* reference, std::string_view cache_name,
                                              bool numbers) {
  if (reference == nullptr) return std::nullopt;
  const XmlElement* cache = xml_child(*reference, cache_name);
  if (cache == nullptr) return std::nullopt;
  const std::uint64_t limit = CHART_CACHE_CELLS;
  // A missing or unreadable point count starts at 0 and is raised by the points themselves below,
  // so the count covers every point held.
  std::uint64_t count = trimmed_unsigned(xml_child(*cache, "ptCount"), UINT64_MAX).value_or(0);
  model::CachedPoints out;
  for (const XmlElement& pt : cache->children) {
    if (pt.name != "pt") continue;
    const auto idx = xml_attr(pt, "idx");
    if (!idx) continue;
    const std::optional<std::uint64_t> parsed = unsigned_decimal(core::trim_white_space(*idx));
    const XmlElement* v = xml_child(pt, "v");
    // Dropping indexes at or above the limit here also keeps `i + 1` below from overflowing.
    if (!parsed || *parsed >= limit || v == nullptr) continue;
    const std::uint64_t i = *parsed;
    core::Value value;
    if (numbers) {
      const auto number = trimmed_f64(v->text);
      // A point that is not a finite number is left out, and its position stays a gap instead of
      // becoming zero.
      if (!number || !std::isfinite(*number)) continue;
      value = core::Value::number(*number);
    } else {
      value = core::Value::text(std::make_shared<const std::string>(v->text));
    }
    out.points.emplace_back(static_cast<std::uint32_t>(i), std::move(value));
    // A declared count that is too small grows to fit: `ptCount` 2 with a point at index 4 gives
    // 5.
    count = std::max(count, i + 1);
  }
  // In position order, the first of two points at one position kept.
  std::stable_sort(out.points.begin(), out.points.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // `unique` compares neighbours and keeps the first of a run, so it depends on the sort above
  // being stable. Indexes 3, 1, 3 sort to 1, 3, 3 and end as 1, 3 with the 3 that came earlier in
  // the file.
  out.points.erase(std::unique(out.points.begin(), out.points.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   out.points.end());
  // The declared count may be any 64-bit number, so it is cut to the limit before it is narrowed.
  out.count = static_cast<std::uint32_t>(std::min(count, limit));
  return out;
}

// The cache of a series data element (`cat`, `val`, `plus` ...) whose reference `text` has lost its
// cells: of its number or text reference. A reference that reaches cells reads them, and keeps none.
std::optional<model::CachedPoints> read_data_cache(const XmlElement* element, const std::optional<std::string>& text) {
  // `text` must be what was read from this same `element`; otherwise the decision that the cells
  // are lost would be made for one reference and the cache taken from another.
  if (element == nullptr || !text || !model::reference_is_lost(*text)) return std::nullopt;
  // Number references are tried before text ones, the same order in which `read_data_reference`
  // picks the formula. A multi-level reference has neither child and so yields no cache.
  if (auto numbers = read_cache(xml_child(*element, "numRef"), "numCache", true)) return numbers;
  return read_cache(xml_child(*element, "strRef"), "strCache", false);
}

// Turns one `errBars` element into the model. An unknown direction or bar type leaves the model's
// default in place, but an unknown amount type rejects the whole element, since the bars' length
// could not be told.
std::optional<model::ErrorBars> read_error_bars(const XmlElement& element) {
  model::ErrorBars bars;
  if (const auto dir = chart_val_of(xml_child(element, "errDir"))) {
    if (*dir == "x") {
      bars.direction = model::ErrorBarDirection::X;
    } else if (*dir == "y") {
      bars.direction = model::ErrorBarDirection::Y;
    }
  }
  // "both", whether written or assumed, matches neither branch and keeps the type `bars` was built
  // with; "fixedVal" does the same for the amount below.
  const std::string_view type = chart_val_of(xml_child(element, "errBarType")).value_or("both");
  if (type == "plus") {
    bars.type = model::ErrorBarType::Plus;
  } else if (type == "minus") {
    bars.type = model::ErrorBarType::Minus;
  }
  const std::string_view amount = chart_val_of(xml_child(element, "errValType")).value_or("fixedVal");
  if (amount == "cust") {
    bars.amount = model::ErrorBarAmount::Custom;
  } else if (amount == "percentage") {
    bars.amount = model::ErrorBarAmount::Percentage;
  } else if (amount == "stdDev") {
    bars.amount = model::ErrorBarAmount::StandardDeviation;
  } else if (amount == "stdErr") {
    bars.amount = model::ErrorBarAmount::StandardError;
  } else if (amount != "fixedVal") {
    return std::nullopt;
  }
  // Three cases: no element keeps the default, an element without a readable `val` means no cap,
  // and a `val` that reads as false means a cap.
  if (const XmlElement* cap = xml_child(element, "noEndCap")) {
    bars.no_end_cap = xml_attr_bool(*cap, "val") != std::optional<bool>(false);
  }
  if (const auto value = chart_val_of(xml_child(element, "val"))) {
    if (const auto number = trimmed_f64(*value); number && std::isfinite(*number)) bars.value = *number;
  }
  // The plus and minus data are read whatever the amount type is, each reference before its cache
  // because the cache lookup needs the reference text.
  bars.plus = read_data_reference(xml_child(element, "plus"));
  bars.plus_cache = read_data_cache(xml_child(element, "plus"), bars.plus);
  bars.minus = read_data_reference(xml_child(element, "minus"));
  bars.minus_cache = read_data_cache(xml_child(element, "minus"), bars.minus);
  return bars;
}

// Builds one series from a `ser` element of any plot group. The secondary flag, the kind within a
// combination and the order depend on the group, so `read_chart` deals with them afterwards.
model::Series read_chart_ser(const XmlElement& ser) {
  model::Series s;
  // A name taken from a cell wins over a literal one. Both end up in `s.name`, the reference
  // without its '=' and the literal exactly as written.
  if (const XmlElement* f = xml_descend(ser, {"tx", "strRef", "f"})) {
    s.name = std::string(without_equals(core::trim_white_space(f->text)));
    s.name_cache = read_data_cache(xml_child(ser, "tx"), s.name);
  } else if (const XmlElement* v = xml_descend(ser, {"tx", "v"})) {
    s.name = v->text;
  }
  // The shape's own fill comes first, then its line, then the marker, so a series drawn without a
  // fill still gets a color from what it does draw.
  s.color = first_color({xml_descend(ser, {"spPr", "solidFill"}), xml_descend(ser, {"spPr", "ln", "solidFill"}),
                         xml_descend(ser, {"marker", "spPr", "solidFill"})});
  // Scatter and bubble series carry `xVal` and `yVal` where the others carry `cat` and `val`. The
  // pointer moves along with the fallback so that the cache is later taken from the element that
  // supplied the reference.
  const XmlElement* categories = xml_child(ser, "cat");
  s.categories = read_data_reference(categories);
  if (!s.categories) {
    categories = xml_child(ser, "xVal");
    s.categories = read_data_reference(categories);
  }
  s.categories_cache = read_data_cache(categories, s.categories);
  const XmlElement* values_element = xml_child(ser, "val");
  auto values = read_data_reference(values_element);
  if (!values) {
    values_element = xml_child(ser, "yVal");
    values = read_data_reference(values_element);
  }
  // The model holds values as a plain string, so a series without any gets an empty one. The cache
  // call below is given the optional instead, which still tells missing from empty.
  s.values = values.value_or(std::string());
  s.values_cache = read_data_cache(values_element, values);
  s.bubble_sizes = read_data_reference(xml_child(ser, "bubbleSize"));
  s.bubble_sizes_cache = read_data_cache(xml_child(ser, "bubbleSize"), s.bubble_sizes);
  if (const XmlElement* smooth = xml_child(ser, "smooth")) {
    s.smooth = xml_attr_bool(*smooth, "val") != std::optional<bool>(false);
  }
  for (const XmlElement& c : ser.children) {
    if (c.name != "trendline") continue;
    if (auto t = read_trendline(c)) s.trendlines.push_back(std::move(*t));
  }
  for (const XmlElement& c : ser.children) {
    // A series holds at most two sets of error bars. The test counts sets that were accepted, so a
    // rejected element does not use up a place.
    if (c.name != "errBars" || s.error_bars.size() == 2) continue;
    if (auto bars = read_error_bars(c)) s.error_bars.push_back(std::move(*bars));
  }
  return s;
}

// The first value axis whose position is one of the two letters.
const XmlElement* value_axis_at(const std::vector<const XmlElement*>& axes, char a, char b) {
  for (const XmlElement* axis : axes) {
    const auto pos = chart_val_of(xml_child(*axis, "axPos"));
    // The length is tested before the letter is read, as an empty `axPos` value has no first
    // character.
    if (pos && pos->size() == 1 && ((*pos)[0] == a || (*pos)[0] == b)) return axis;
  }
  return nullptr;
}

// A null axis is expected: `read_chart` passes on whatever it found, and a pie chart normally has
// no axes.
std::optional<std::string> chart_axis_title(const XmlElement* axis) {
  if (axis == nullptr) return std::nullopt;
  const XmlElement* title = xml_child(*axis, "title");
  return title != nullptr ? read_chart_text(*title) : std::nullopt;
}

// Gives the cell behind the text that `chart_axis_title` returns; `read_chart` asks for it only
// once that text exists.
std::optional<std::string> chart_axis_title_reference(const XmlElement* axis) {
  if (axis == nullptr) return std::nullopt;
  const XmlElement* title = xml_child(*axis, "title");
  return title != nullptr ? read_title_reference(*title) : std::nullopt;
}

}  // namespace chart_read

using namespace chart_read;

// An element without children gives a trendline with the model's defaults, while an unknown type
// gives nullopt and `read_chart_ser` then leaves it out. A missing type reads as linear.
std::optional<model::Trendline> read_trendline(const XmlElement& element) {
  model::Trendline t;
  if (element.children.empty()) return t;
  const std::string_view type = chart_val_of(xml_child(element, "trendlineType")).value_or("linear");
  if (type == "linear") {
    t.kind = model::TrendLinear{};
  } else if (type == "exp") {
    t.kind = model::TrendExponential{};
  } else if (type == "log") {
    t.kind = model::TrendLogarithmic{};
  } else if (type == "poly") {
    const auto order = trimmed_unsigned(xml_child(element, "order"), 255);
    // The order is held within 2 to 6: missing gives 2, "9" gives 6. "300" is over the reading
    // limit of 255, so it counts as missing and gives 2, not 6.
    t.kind = model::TrendPolynomial{static_cast<std::uint8_t>(std::clamp<std::uint64_t>(order.value_or(2), 2, 6))};
  } else if (type == "power") {
    t.kind = model::TrendPower{};
  } else if (type == "movingAvg") {
    const auto period = trimmed_unsigned(xml_child(element, "period"), UINT32_MAX);
    // The period is held within 2 to 255, so "1" becomes 2 and "1000" becomes 255. The wider
    // reading limit lets large periods reach the clamp instead of falling back to 2.
    t.kind = model::TrendMovingAverage{static_cast<std::uint32_t>(std::clamp<std::uint64_t>(period.value_or(2), 2, 255))};
  } else {
    return std::nullopt;
  }
  if (const XmlElement* name = xml_child(element, "name")) t.name = name->text;
  // Missing, unreadable and negative lengths all become 0, which means the line is not extended on
  // that side.
  const auto length = [&](std::string_view child) {
    const auto v = chart_val_of(xml_child(element, child));
    const auto n = v ? trimmed_f64(*v) : std::nullopt;
    if (!n || !std::isfinite(*n)) return 0.0;
    return std::max(0.0, *n);
  };
  t.forward = length("forward");
  t.backward = length("backward");
  // Unlike the lengths above, an intercept may be negative, and an unreadable one stays unset,
  // because 0 would be a real intercept.
  if (const auto v = chart_val_of(xml_child(element, "intercept"))) {
    if (const auto n = trimmed_f64(*v); n && std::isfinite(*n)) t.intercept = *n;
  }
  // A missing child is off, but one that is present without a readable `val` is on.
  const auto flag = [&](std::string_view child) {
    const XmlElement* e = xml_child(element, child);
    return e != nullptr && xml_attr_bool(*e, "val") != std::optional<bool>(false);
  };
  t.display_equation = flag("dispEq");
  t.display_r_squared = flag("dispRSqr");
  if (const XmlElement* ln = xml_descend(element, {"spPr", "ln"})) {
    if (const XmlElement* fill = xml_child(*ln, "solidFill")) t.color = read_drawing_color(*fill);
    if (const auto w = xml_attr(*ln, "w")) {
      if (const auto n = trimmed_f64(*w)) {
        // Line widths are stored in EMU, 12,700 to the point, so a `w` of 19050 gives 1.5 points.
        // A negative or non-finite result leaves the width unset here.
        const double points = *n / 12'700.0;
        if (std::isfinite(points) && points >= 0) t.width = static_cast<float>(points);
      }
    }
    if (const auto dash = chart_val_of(xml_child(*ln, "prstDash"))) {
      for (const auto& [n, d] : LINE_DASH_NAMES) {
        // A dash name that the table does not list leaves `t.dash` as it was.
        if (n == *dash) t.dash = d;
      }
    }
  }
  return t;
}

// The ids stay as text in file order because `read_chart` compares whole lists to tell whether two
// groups share their axes; the same ids in another order count as different.
std::vector<std::string> plot_group_axis_ids(const XmlElement& group) {
  std::vector<std::string> ids;
  for (const XmlElement& c : group.children) {
    if (c.name != "axId") continue;
    if (const auto v = xml_attr(c, "val")) ids.emplace_back(*v);
  }
  return ids;
}

// Returns one of two forms in the same string: a reference without its '=', or an array constant
// in braces built from literal points. References are tried first, so literals matter only when no
// formula is found.
std::optional<std::string> read_data_reference(const XmlElement* element) {
  if (element == nullptr) return std::nullopt;
  for (const std::string_view kind : {"numRef", "strRef", "multiLvlStrRef"}) {
    if (const XmlElement* f = xml_descend(*element, {kind, "f"})) {
      return std::string(without_equals(core::trim_white_space(f->text)));
    }
  }
  const XmlElement* literal = xml_child(*element, "numLit");
  const bool numbers = literal != nullptr;
  if (literal == nullptr) literal = xml_child(*element, "strLit");
  if (literal == nullptr) return std::nullopt;
  // Number points 1 and 2.5 become {1,2.5}; text points a and b become {"a","b"}. Points are
  // written in file order without looking at their index, and one without a `v` is skipped
  // together with its comma.
  std::string out = "{";
  bool first = true;
  for (const XmlElement& pt : literal->children) {
    if (pt.name != "pt") continue;
    const XmlElement* v = xml_child(pt, "v");
    if (v == nullptr) continue;
    if (!first) out.push_back(',');
    first = false;
    if (numbers) {
      // The number is copied as written rather than parsed, so its digits do not change.
      out += core::trim_white_space(v->text);
    } else {
      out.push_back('"');
      for (const char c : v->text) {
        // A quote inside the text is doubled, as array constants require; left single, it would
        // end the string early.
        if (c == '"') out.push_back('"');
        out.push_back(c);
      }
      out.push_back('"');
    }
  }
  out.push_back('}');
  return out;
}

// Joins the text runs of a paragraph directly and separates paragraphs with a newline. An empty
// paragraph keeps its line, so "A", "" and "B" give A, a blank line and B. Children of a paragraph
// other than runs add nothing.
std::optional<std::string> read_rich_text(const XmlElement& rich) {
  std::string out;
  bool first = true;
  for (const XmlElement& p : rich.children) {
    if (p.name != "p") continue;
    if (!first) out.push_back('\n');
    first = false;
    for (const XmlElement& r : p.children) {
      if (r.name != "r") continue;
      if (const XmlElement* t = xml_child(r, "t")) out += t->text;
    }
  }
  // Reporting no text as nullopt is what lets `read_chart` mark such a title as automatic.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> read_chart_text(const XmlElement& title) {
  const XmlElement* tx = xml_child(title, "tx");
  if (tx == nullptr) return std::nullopt;
  // Rich text settles the matter even when it turns out empty; the reference is not tried after
  // it.
  if (const XmlElement* rich = xml_child(*tx, "rich")) return read_rich_text(*rich);
  if (const XmlElement* str = xml_child(*tx, "strRef")) {
    // The first cached point is the title last shown. Without a cache, the formula text itself
    // stands in, so a title with a reference is not lost.
    if (const XmlElement* v = xml_descend(*str, {"strCache", "pt", "v"})) return v->text;
    if (const XmlElement* f = xml_child(*str, "f")) return std::string(core::trim_white_space(f->text));
  }
  return std::nullopt;
}

// Companion to `read_chart_text`, returning the cell instead of the words. Typed rich text has no
// cell behind it, so its presence rules out a reference.
std::optional<std::string> read_title_reference(const XmlElement& title) {
  const XmlElement* tx = xml_child(title, "tx");
  if (tx == nullptr || xml_child(*tx, "rich") != nullptr) return std::nullopt;
  const XmlElement* f = xml_descend(*tx, {"strRef", "f"});
  if (f == nullptr) return std::nullopt;
  const std::string_view text = without_equals(core::trim_white_space(f->text));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Also serves as the filter over the plot area: axes, layout and other children give nullopt and
// so are not taken for plot groups. Three-dimensional variants share the kind of their flat form.
std::optional<model::ChartKind> plot_group_kind(const XmlElement& element) {
  const std::string_view grouping = chart_val_of(xml_child(element, "grouping")).value_or("");
  const bool stacked = grouping == "stacked";
  const bool percent = grouping == "percentStacked";
  const std::string& n = element.name;
  if (n == "barChart" || n == "bar3DChart") {
    // Anything but "bar", a missing direction included, makes columns.
    const bool horizontal = chart_val_of(xml_child(element, "barDir")) == std::optional<std::string_view>("bar");
    if (horizontal) {
      return stacked ? ChartKind::BarStacked : percent ? ChartKind::BarStacked100 : ChartKind::BarClustered;
    }
    return stacked ? ChartKind::ColumnStacked : percent ? ChartKind::ColumnStacked100 : ChartKind::ColumnClustered;
  }
  if (n == "lineChart" || n == "line3DChart") {
    // Both stackings share one line kind, as they do for areas below; `read_chart` looks at the
    // grouping again to set `percent_stacked`.
    if (stacked || percent) return ChartKind::LineStacked;
    if (element.children.empty()) return ChartKind::LineMarkers;
    bool any = false;
    bool all_none = true;
    for (const XmlElement& c : element.children) {
      if (c.name != "ser") continue;
      any = true;
      if (chart_val_of(xml_descend(c, {"marker", "symbol"})) != std::optional<std::string_view>("none")) all_none = false;
    }
    // Plain lines need at least one series and the symbol "none" on all of them. A single series
    // without that symbol passes the decision to the group's own `marker` element, where a missing
    // element or missing `val` means markers.
    if (any && all_none) return ChartKind::Line;
    const XmlElement* marker = xml_child(element, "marker");
    const auto v = chart_val_of(marker);
    if (marker == nullptr || !v || *v == "true" || *v == "1") return ChartKind::LineMarkers;
    return ChartKind::Line;
  }
  if (n == "areaChart" || n == "area3DChart") return stacked || percent ? ChartKind::AreaStacked : ChartKind::Area;
  if (n == "pieChart" || n == "pie3DChart" || n == "ofPieChart") return ChartKind::Pie;
  if (n == "doughnutChart") return ChartKind::Doughnut;
  if (n == "radarChart") return ChartKind::Radar;
  if (n == "bubbleChart") return ChartKind::Bubble;
  if (n == "stockChart") return ChartKind::Stock;
  if (n == "scatterChart") {
    if (chart_val_of(xml_child(element, "scatterStyle")) == std::optional<std::string_view>("marker")) {
      return ChartKind::Scatter;
    }
    bool any = false;
    for (const XmlElement& c : element.children) {
      if (c.name != "ser") continue;
      any = true;
      // One series whose line is not switched off is enough to make it a chart with lines. Points
      // alone require every series to say `noFill`, and a group without series counts as having
      // lines.
      if (xml_descend(c, {"spPr", "ln", "noFill"}) == nullptr) return ChartKind::ScatterLines;
    }
    return any ? ChartKind::Scatter : ChartKind::ScatterLines;
  }
  return std::nullopt;
}

// Gives nullopt when there is no `chart`, no `plotArea` or no recognised plot group. Past that
// point, missing or unreadable details fall back to defaults and do not fail the chart.
std::optional<model::Chart> read_chart(const XmlElement& root) {
  const XmlElement* chart_element = xml_child(root, "chart");
  if (chart_element == nullptr) return std::nullopt;
  const XmlElement* plot_area = xml_child(*chart_element, "plotArea");
  if (plot_area == nullptr) return std::nullopt;

  // The pairs point into the tree under `root`, which has to stay unchanged while the chart is
  // read.
  std::vector<std::pair<const XmlElement*, ChartKind>> groups;
  for (const XmlElement& c : plot_area->children) {
    if (auto kind = plot_group_kind(c)) groups.emplace_back(&c, *kind);
  }
  if (groups.empty()) return std::nullopt;

  model::Chart chart;
  chart.id = 0;
  chart.anchor = model::Anchor{};
  const bool combination = groups.size() > 1;
  chart.kind = combination ? ChartKind::Combo : groups.front().second;
  if (!combination) {
    const XmlElement& group = *groups.front().first;
    // Needed because the kind alone no longer tells "stacked" from "percentStacked" for lines and
    // areas; bars and columns have separate kinds for the two.
    chart.percent_stacked = (chart.kind == ChartKind::LineStacked || chart.kind == ChartKind::AreaStacked) &&
                            chart_val_of(xml_child(group, "grouping")) == std::optional<std::string_view>("percentStacked");
    chart.three_d = group.name == "pie3DChart";
  }

  // Series in the order their `c:order` gives (a combination chart lists its groups, not its
  // series, in drawing order); series without a readable order keep their place after the others
  // of equal order.
  const std::vector<std::string> reference_ids = plot_group_axis_ids(*groups.front().first);
  struct Read {
    std::uint64_t order;
    std::size_t position;
    model::Series series;
  };
  std::vector<Read> read;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& [group, kind] = groups[g];
    // The first group's axes define the primary pair. A later group with the same id list stays
    // primary, and one with a different list is secondary.
    const bool secondary = g > 0 && plot_group_axis_ids(*group) != reference_ids;
    for (const XmlElement& c : group->children) {
      if (c.name != "ser") continue;
      model::Series s = read_chart_ser(c);
      // Every series of a combination chart takes its group's kind, the first group's too.
      if (combination) s.kind = kind;
      s.secondary = secondary;
      const std::size_t position = read.size();
      const auto order = trimmed_unsigned(xml_child(c, "order"), UINT32_MAX);
      // A series without a readable order uses its own position as the key. Orders "2", unreadable
      // and "0" give keys 2, 1 and 0, so the three come out reversed.
      read.push_back(Read{order.value_or(position), position, std::move(s)});
    }
  }
  std::stable_sort(read.begin(), read.end(), [](const Read& a, const Read& b) { return a.order < b.order; });
  chart.series.reserve(read.size());
  for (Read& r : read) chart.series.push_back(std::move(r.series));

  chart.data_labels = false;
  // The model has one label switch for the whole chart, so a single group or series that shows
  // values turns it on and ends the search.
  for (const auto& [group, kind] : groups) {
    bool on = show_val_on(xml_child(*group, "dLbls"));
    for (std::size_t i = 0; !on && i < group->children.size(); ++i) {
      const XmlElement& c = group->children[i];
      if (c.name == "ser") on = show_val_on(xml_child(c, "dLbls"));
    }
    if (on) {
      chart.data_labels = true;
      break;
    }
  }

  std::vector<const XmlElement*> value_axes;
  for (const XmlElement& c : plot_area->children) {
    if (c.name == "valAx") value_axes.push_back(&c);
  }
  const XmlElement* category_axis = xml_child(*plot_area, "catAx");
  if (category_axis == nullptr) category_axis = xml_child(*plot_area, "dateAx");
  // Taken from the first group and not from `chart.kind`, which is `Combo` for a combination and
  // would say nothing about its axes.
  const ChartKind first_kind = groups.front().second;
  const XmlElement* horizontal = nullptr;
  const XmlElement* vertical = nullptr;
  if (first_kind == ChartKind::Scatter || first_kind == ChartKind::ScatterLines || first_kind == ChartKind::Bubble) {
    // Both axes of these kinds are value axes, so only their position tells them apart: bottom or
    // top is horizontal, left or right is vertical.
    horizontal = value_axis_at(value_axes, 'b', 't');
    vertical = value_axis_at(value_axes, 'l', 'r');
  } else {
    // Here the x title comes from the category axis whatever way the bars run, and the y title
    // from the first value axis in the file.
    horizontal = category_axis;
    vertical = value_axes.empty() ? nullptr : value_axes.front();
  }

  chart.legend = model::LegendPosition::None;
  if (const XmlElement* legend = xml_child(*chart_element, "legend")) {
    // A legend that is present defaults to the right. Positions of more than one letter, such as
    // "tr", and letters not listed below stay there too.
    chart.legend = model::LegendPosition::Right;
    const auto pos = chart_val_of(xml_child(*legend, "legendPos"));
    if (pos && pos->size() == 1) {
      switch ((*pos)[0]) {
        case 'b': chart.legend = model::LegendPosition::Bottom; break;
        case 't': chart.legend = model::LegendPosition::Top; break;
        case 'l': chart.legend = model::LegendPosition::Left; break;
        default: break;
      }
    }
  }
  if (const XmlElement* title = xml_child(*chart_element, "title")) {
    chart.title = read_chart_text(*title);
    // The reference is kept only beside a readable text, so `title_ref` is not set on a title that
    // counts as automatic.
    if (chart.title) chart.title_ref = read_title_reference(*title);
    // A title without text of its own shows the automatic one.
    chart.auto_title = !chart.title;
  }
  chart.x_title = chart_axis_title(horizontal);
  if (chart.x_title) chart.x_title_ref = chart_axis_title_reference(horizontal);
  chart.y_title = chart_axis_title(vertical);
  if (chart.y_title) chart.y_title_ref = chart_axis_title_reference(vertical);
  // Hidden rows and columns are left out unless the part clears the flag (`val` "0"); an element
  // without `val` means on, as for every flag of a chart part.
  if (const XmlElement* visible = xml_child(*chart_element, "plotVisOnly")) {
    chart.plot_visible_only = xml_attr_bool(*visible, "val") != std::optional<bool>(false);
  }
  chart.gridlines = false;
  // Major gridlines on any one value axis turn the switch on; those of a category axis are not
  // considered.
  for (const XmlElement* axis : value_axes) {
    if (xml_child(*axis, "majorGridlines") != nullptr) chart.gridlines = true;
  }
  // Style 2 holds when the element is missing, unreadable or too large for 32 bits.
  chart.style = 2;
  if (const auto style = chart_val_of(xml_child(root, "style"))) {
    if (const auto n = unsigned_decimal(*style); n && *n <= UINT32_MAX) chart.style = static_cast<std::uint32_t>(*n);
  }
  if (const XmlElement* name = xml_descend(root, {"pivotSource", "name"})) {
    const std::string_view text = core::trim_white_space(name->text);
    // A blank pivot name is treated as none, so `chart.pivot` is not set to an empty string here.
    if (!text.empty()) chart.pivot = std::string(text);
  }
  chart.source.reset();
  chart.by_rows = false;
  return chart;
}

}  // namespace quorvel::xlsx
