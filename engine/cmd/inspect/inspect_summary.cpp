/*
 * Turns parts of the workbook model into JSON objects without changing them. The sheet summary is
 * the top level: it calls the table and chart summaries for each item it holds, and a chart in
 * turn writes its trendlines as short texts. Defined names are summarized separately, as they are
 * passed in without a sheet. The theme is handed down because a tab color may be an index into it.
 * Absent optional parts become null, so the keys stay the same from one sheet to the next.
 */
#include "engine/cmd/inspect/inspect_summary.hpp"

#include <cstdio>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/value_json.hpp"
#include "model/chart.hpp"
#include "model/color.hpp"
#include "model/enum_names.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// Null stands for no color as well as for the automatic one. Other colors become a # and six
// uppercase hex digits, so theme colors reach the caller already resolved.
Json tab_color(const std::optional<model::Color>& color, const model::Theme& theme) {
  if (!color || color->kind == model::ColorKind::Auto) return nullptr;
  model::RgbTriple rgb;
  if (color->kind == model::ColorKind::Rgb) {
    rgb = model::rgb_triple(color->rgb);
  } else {
    // A theme index outside the table would read past its end, so it falls back to 0, which is
    // black before the tint. Tint is stored in thousandths: 400 is applied as 0.4.
    const std::uint32_t base = color->theme < model::THEME_COLOR_COUNT ? theme.colors[color->theme] : 0;
    rgb = model::apply_tint(model::rgb_triple(base), color->tint / 1000.0);
  }
  // Exactly enough for the #, six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  return std::string(text);
}

// Kinds with a setting carry it in parentheses: a polynomial of order 3 ends in (3), and a moving
// average over 5 points ends in (5). Other kinds give the bare name.
std::string trendline_text(const model::Trendline& t) {
  std::string name(model::name_of(t.kind));
  if (const auto* p = std::get_if<model::TrendPolynomial>(&t.kind)) return name + "(" + std::to_string(p->order) + ")";
  if (const auto* m = std::get_if<model::TrendMovingAverage>(&t.kind)) {
    return name + "(" + std::to_string(m->period) + ")";
  }
  return name;
}

}  // namespace

Json table_summary(const model::Table& table) {
  Json out = Json::object();
  out["name"] = table.name;
  out["range"] = core::range_ref_to_a1(table.range);
  out["style"] = table.style;
  out["totals"] = table.totals_row;
  Json columns = Json::array();
  for (const model::TableColumn& c : table.columns) columns.push_back(c.name);
  out["columns"] = std::move(columns);
  return out;
}

Json chart_summary(const model::Chart& chart) {
  Json out = Json::object();
  out["id"] = chart.id;
  out["kind"] = std::string(model::name_of(chart.kind));
  out["title"] = chart.title ? Json(*chart.title) : Json(nullptr);
  // Rows count from zero in the model, so row 4 in column C is written C5. Widening to 64 bits
  // first keeps the addition from wrapping at the largest row.
  out["at"] = core::column_letters(chart.anchor.cell.col) + std::to_string(std::uint64_t(chart.anchor.cell.row) + 1);
  out["series"] = chart.series.size();
  Json trend = Json::array();
  // Trendlines of all series go into one flat list, so the result does not tell which series a
  // trendline belongs to.
  for (const auto& series : chart.series) {
    for (const model::Trendline& t : series.trendlines) trend.push_back(trendline_text(t));
  }
  out["trendlines"] = std::move(trend);
  return out;
}

Json name_summary(const model::DefinedName& name) {
  Json out = Json::object();
  out["name"] = name.name;
  out["refersTo"] = "=" + name.formula;
  out["scope"] = name.scope ? Json(*name.scope) : Json(nullptr);
  return out;
}

Json sheet_summary(const model::Sheet& sheet, const model::Theme& theme) {
  Json out = Json::object();
  out["name"] = sheet.name;
  out["visibility"] = std::string(model::name_of(sheet.visibility));
  const auto used = model::used_range(sheet);
  out["usedRange"] = used ? Json(core::range_ref_to_a1(*used)) : Json(nullptr);
  // Counts stored cells, not the area of the used range: values in just A1 and D10 span 40
  // positions but need not count as 40.
  out["cells"] = sheet.cells.len();
  if (sheet.freeze) {
    out["freeze"] = Json::array({sheet.freeze->first, sheet.freeze->second});
  } else {
    out["freeze"] = nullptr;
  }
  Json merges = Json::array();
  for (const core::RangeRef& m : sheet.merges) merges.push_back(core::range_ref_to_a1(m));
  out["merges"] = std::move(merges);
  Json tables = Json::array();
  for (const model::Table& t : sheet.tables) tables.push_back(table_summary(t));
  out["tables"] = std::move(tables);
  Json charts = Json::array();
  for (const model::Chart& c : sheet.charts) charts.push_back(chart_summary(c));
  out["charts"] = std::move(charts);
  out["images"] = sheet.images.size();
  out["shapes"] = sheet.shapes.size();
  out["conditionalFormats"] = sheet.cond_formats.size();
  out["validations"] = sheet.validations.size();
  out["comments"] = sheet.comments.size();
  out["autofilter"] = sheet.autofilter ? Json(core::range_ref_to_a1(sheet.autofilter->range)) : Json(nullptr);
  out["protected"] = sheet.protection.has_value();
  out["tabColor"] = tab_color(sheet.tab_color, theme);
  out["zoom"] = sheet.zoom;
  return out;
}

}  // namespace quorvel::engine
