#pragma once
// Inside the references service: the formula texts held by a sheet's conditional formats, validations, charts, sparklines and pivots. A rule's formulas are
// written for the first cell of its first range (as for a cell there) and follow that cell.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/conditional_format.hpp"
#include "core/text.hpp"
#include "formula/parser.hpp"
#include "model/chart.hpp"
#include "model/pivot.hpp"
#include "model/sparkline.hpp"
#include "model/validation.hpp"
#include "model/validation_source.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// Calls fn(std::string&) on every formula text of the rule.
template <class F>
void for_each_rule_formula(model::CondFormat& format, F&& fn) {
  auto value = [&](model::CfValueKind& v) {
    if (auto* f = std::get_if<model::CfFormula>(&v)) fn(f->text);
  };
  std::visit(
      [&](auto& rule) {
        using T = std::decay_t<decltype(rule)>;
        if constexpr (std::is_same_v<T, model::CfCellIs>) {
          fn(rule.a);
          if (rule.b) fn(*rule.b);
        } else if constexpr (std::is_same_v<T, model::CfExpression>) {
          fn(rule.formula);
        } else if constexpr (std::is_same_v<T, model::CfColorScale>) {
          for (model::CfStop& stop : rule.stops) value(stop.value);
        } else if constexpr (std::is_same_v<T, model::CfDataBar>) {
          value(rule.min);
          value(rule.max);
        } else if constexpr (std::is_same_v<T, model::CfIconSet>) {
          for (model::CfValueKind& t : rule.thresholds) value(t);
        }
      },
      format.rule);
}

// A list of items and a bound typed as a date, a time or a number are no formulas and are passed over.
template <class F>
void for_each_rule_formula(model::Validation& validation, F&& fn) {
  if (!validation.f1.empty() && !model::validation_text_is_literal(validation, validation.f1, true)) fn(validation.f1);
  if (validation.f2 && !model::validation_text_is_literal(validation, *validation.f2, false)) fn(*validation.f2);
}

// The cell a rule's formulas are written for: the first cell of its first range.
template <class Rule>
std::optional<core::CellRef> rule_anchor(const Rule& rule) {
  if (rule.ranges.empty()) return std::nullopt;
  return rule.ranges.front().start;
}

// A series name that reads as a reference without its "=": sheet-qualified, as workbook files write
// the name cell (Sales!$B$1). A bare Q1 stays a literal name.
inline bool series_name_is_reference(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '=') return true;
  if (name.find('!') == std::string_view::npos) return false;
  auto parsed = formula::parse_formula(name);
  return parsed.ok() && *parsed && (*parsed)->is<formula::Expr::Ref>();
}

// The text through `rewrite`, area by area when it lists several sheet-qualified areas with commas
// outside quotes and brackets (Sheet1!$A$1:$A$11,Sheet1!$C$1:$C$11, as a chart from several areas
// keeps its source); any other text is rewritten whole.
template <class Rewrite>
std::string rewrite_areas(const std::string& text, Rewrite&& rewrite) {
  if (text.find(',') == std::string::npos) return rewrite(text);
  std::vector<std::string> areas;
  bool quoted = false;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '(' || c == '{' || c == '[')) {
      ++depth;
    } else if (!quoted && (c == ')' || c == '}' || c == ']')) {
      --depth;
    } else if (!quoted && depth == 0 && c == ',') {
      areas.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (areas.empty()) return rewrite(text);
  areas.push_back(text.substr(start));
  if (std::any_of(areas.begin(), areas.end(), [](const std::string& a) { return a.find('!') == std::string::npos; })) {
    return rewrite(text);
  }
  std::string joined;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (i > 0) joined += ',';
    joined += rewrite(areas[i]);
  }
  return joined;
}

// Calls fn(std::string&) on every reference text of a chart: series (a series name only when
// `literal_names` or when it reads as a reference), error-bar amounts, the cells titles come from,
// the source and the references of a kept chart part.
template <class F>
void for_each_chart_text(model::Chart& chart, bool literal_names, F&& fn) {
  for (model::Series& series : chart.series) {
    fn(series.values);
    if (series.categories) fn(*series.categories);
    if (series.name && (literal_names || series_name_is_reference(*series.name))) fn(*series.name);
    if (series.bubble_sizes) fn(*series.bubble_sizes);
    for (model::ErrorBars& bars : series.error_bars) {
      if (bars.plus) fn(*bars.plus);
      if (bars.minus) fn(*bars.minus);
    }
  }
  for (std::optional<std::string>* title : {&chart.title_ref, &chart.x_title_ref, &chart.y_title_ref}) {
    if (*title) fn(**title);
  }
  if (chart.source) fn(*chart.source);
  for (std::string& reference : chart.kept_references) fn(reference);
}

// Calls fn(std::string&) on every position text of the sheet that is not a cell formula: chart texts
// (above), sparkline and pivot sources, and the formulas of conditional formats and validations.
template <class F>
void for_each_position_text(model::Sheet& sheet, bool literal_names, F&& fn) {
  sheet.charts.for_each_mut([&](model::Chart& chart) { for_each_chart_text(chart, literal_names, fn); });
  sheet.sparklines.for_each_mut([&](model::Sparkline& sparkline) { fn(sparkline.source); });
  for (model::PivotTable& pivot : sheet.pivots) fn(pivot.source);
  sheet.cond_formats.for_each_mut([&](model::CondFormat& format) { for_each_rule_formula(format, fn); });
  sheet.validations.for_each_mut([&](model::Validation& validation) { for_each_rule_formula(validation, fn); });
}

// A link to a place in this workbook (a cell, a range or a name), not to an address outside it.
inline bool is_internal_link(const model::Hyperlink& link) {
  if (link.external) return false;
  const std::string_view t = link.target;
  if (t.find("://") != std::string_view::npos) return false;
  const std::string lower = core::ascii_lower(t.substr(0, 7));
  if (lower.rfind("mailto:", 0) == 0 || lower.rfind("file:", 0) == 0) return false;
  return !(t.size() >= 2 && t[0] == '\\' && t[1] == '\\');
}

// Replaces each internal link's target by rewrite(target) (a leading "#" kept aside); gives whether
// any changed.
template <class F>
bool rewrite_link_targets(model::Sheet& sheet, F&& rewrite) {
  std::vector<std::pair<core::CellRef, model::Hyperlink>> changed;
  for (const auto& [cell, link] : sheet.hyperlinks) {
    if (!is_internal_link(link)) continue;
    std::string_view place = link.target;
    std::size_t hashes = 0;
    while (hashes < place.size() && place[hashes] == '#') ++hashes;
    std::string next = rewrite(std::string(place.substr(hashes)));
    if (next == place.substr(hashes)) continue;
    model::Hyperlink moved = link;
    moved.target = std::string(place.substr(0, hashes)) + next;
    changed.emplace_back(cell, std::move(moved));
  }
  for (auto& [cell, link] : changed) sheet.hyperlinks.insert_or_assign(cell, std::move(link));
  return !changed.empty();
}

inline bool has_position_texts(const model::Sheet& sheet) {
  return !sheet.charts.empty() || !sheet.sparklines.empty() || !sheet.pivots.empty() || !sheet.cond_formats.empty() ||
         !sheet.validations.empty() || !sheet.hyperlinks.empty();
}

}  // namespace quorvel::engine
