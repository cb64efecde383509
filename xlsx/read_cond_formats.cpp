// Conditional formats: the `conditionalFormatting` elements with their rules, and the data-bar
// settings of the Excel 2010 extension.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "model/conditional_format.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

namespace {

// Builds the sheet's conditional formats in two passes that meet in `context.cf_ext_ids`.
// read_conditional_formatting turns each usable `cfRule` into one entry of `sheet.cond_formats`,
// with build_rule choosing the rule kind and read_cfvo reading its thresholds, and notes the
// entry's position under its extension id. read_cf_extensions looks those ids up to change the
// gradient setting of data bars already stored. It must therefore run after the ordinary rules of
// the same sheet, or it finds nothing to change.
bool cond_formats_attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}

// The rule's kind for each `type` text of a rule that carries a style.
template <class Rule>
model::CfRule styled(model::RuleStyle style) {
  Rule rule;
  rule.style = std::move(style);
  return rule;
}

// Returns nothing when the rule is to be dropped: its type is unknown, which gives a warning, or a
// color scale, data bar or icon set lacks its child element, which does not. `style` is moved into
// the result by the kinds that carry one; those three visual kinds ignore it.
std::optional<model::CfRule> build_rule(const XmlElement& rule, std::string_view type, model::RuleStyle style,
                                        const std::vector<std::string>& formulas, XlsxReadContext& context) {
  const std::string text(xml_attr(rule, "text").value_or(""));
  if (type == "cellIs") {
    model::CfCellIs r;
    r.op = parse_compare_op(xml_attr(rule, "operator"));
    // Missing formulas leave the operands at their defaults; a third formula or later is ignored.
    if (!formulas.empty()) r.a = formulas[0];
    if (formulas.size() >= 2) r.b = formulas[1];
    r.style = std::move(style);
    return r;
  }
  if (type == "expression") {
    model::CfExpression r;
    if (!formulas.empty()) r.formula = formulas[0];
    r.style = std::move(style);
    return r;
  }
  // Moves the shared `style` out, so it may run once at most; the returns below see to that.
  const auto text_rule = [&](auto r) -> model::CfRule {
    r.text = text;
    r.style = std::move(style);
    return r;
  };
  if (type == "containsText") return text_rule(model::CfContainsText{});
  if (type == "notContainsText") return text_rule(model::CfNotContainsText{});
  if (type == "beginsWith") return text_rule(model::CfBeginsWith{});
  if (type == "endsWith") return text_rule(model::CfEndsWith{});
  if (type == "containsBlanks") return styled<model::CfBlanks>(std::move(style));
  if (type == "notContainsBlanks") return styled<model::CfNoBlanks>(std::move(style));
  if (type == "containsErrors") return styled<model::CfErrors>(std::move(style));
  if (type == "notContainsErrors") return styled<model::CfNoErrors>(std::move(style));
  if (type == "duplicateValues") return styled<model::CfDuplicate>(std::move(style));
  if (type == "uniqueValues") return styled<model::CfUnique>(std::move(style));
  if (type == "top10") {
    model::CfTop10 r;
    r.bottom = cond_formats_attr_true(rule, "bottom");
    r.percent = cond_formats_attr_true(rule, "percent");
    // An absent rank means the ten highest or lowest.
    r.rank = xml_attr_u32(rule, "rank").value_or(10);
    r.style = std::move(style);
    return r;
  }
  if (type == "aboveAverage") {
    model::CfAboveAverage r;
    // The attribute is about being above, so only an explicit false turns the rule into a
    // below-average one.
    r.below = xml_attr_bool(rule, "aboveAverage") == std::optional<bool>(false);
    r.equal = cond_formats_attr_true(rule, "equalAverage");
    // Capped at 3 before narrowing, so 257 becomes 3 and not the 1 that a plain cast to eight bits
    // would give.
    r.std_dev = static_cast<std::uint8_t>(std::min<std::uint32_t>(xml_attr_u32(rule, "stdDev").value_or(0), 3));
    r.style = std::move(style);
    return r;
  }
  if (type == "timePeriod") {
    model::CfTimePeriod r;
    r.period = std::string(xml_attr(rule, "timePeriod").value_or("today"));
    r.style = std::move(style);
    return r;
  }
  if (type == "colorScale") {
    const XmlElement* scale = xml_child(rule, "colorScale");
    if (scale == nullptr) return std::nullopt;
    std::vector<model::CfValueKind> values;
    std::vector<model::Color> colors;
    for (const XmlElement& c : scale->children) {
      if (c.name == "cfvo") values.push_back(read_cfvo(c));
      if (c.name == "color") colors.push_back(read_color(c, context.palette));
    }
    model::CfColorScale r;
    // Thresholds and colors are paired by position, and the longer list loses its tail: three
    // thresholds with two colors give two stops.
    for (std::size_t i = 0; i < std::min(values.size(), colors.size()); ++i) {
      r.stops.push_back(model::CfStop{values[i], colors[i]});
    }
    return r;
  }
  if (type == "dataBar") {
    const XmlElement* bar = xml_child(rule, "dataBar");
    if (bar == nullptr) return std::nullopt;
    model::CfDataBar r;
    // The first threshold is the bar's minimum and the second its maximum; later ones are counted
    // but not read.
    std::size_t seen = 0;
    for (const XmlElement& c : bar->children) {
      if (c.name != "cfvo") continue;
      if (seen == 0) r.min = read_cfvo(c);
      if (seen == 1) r.max = read_cfvo(c);
      ++seen;
    }
    if (const XmlElement* color = xml_child(*bar, "color")) r.color = read_color(*color, context.palette);
    r.show_value = xml_attr_bool(*bar, "showValue") != std::optional<bool>(false);
    // The ordinary rule has no gradient setting, so it starts as true and read_cf_extensions may
    // turn it off later.
    r.gradient = true;
    return r;
  }
  if (type == "iconSet") {
    const XmlElement* icons = xml_child(rule, "iconSet");
    if (icons == nullptr) return std::nullopt;
    model::CfIconSet r;
    r.set = std::string(xml_attr(*icons, "iconSet").value_or("3TrafficLights1"));
    for (const XmlElement& c : icons->children) {
      if (c.name == "cfvo") r.thresholds.push_back(read_cfvo(c));
    }
    r.reverse = cond_formats_attr_true(*icons, "reverse");
    r.show_value = xml_attr_bool(*icons, "showValue") != std::optional<bool>(false);
    return r;
  }
  push_warning(context.warnings, "conditional format type \"" + std::string(type) + "\" is not supported");
  return std::nullopt;
}

}  // namespace

// Gives a value for any input: an absent type reads as a number, and so does an unknown type whose
// value is numeric. `min` and `max` return before the value is looked at, so theirs may be
// missing.
model::CfValueKind read_cfvo(const XmlElement& cfvo) {
  std::optional<std::string_view> val = xml_attr(cfvo, "val");
  if (!val) {
    // The extension form holds the value in an `f` child in place of the `val` attribute.
    if (const XmlElement* f = xml_child(cfvo, "f")) val = f->text;
  }
  const std::string_view type = xml_attr(cfvo, "type").value_or("num");
  if (type == "min" || type == "autoMin") return model::CfMin{};
  if (type == "max" || type == "autoMax") return model::CfMax{};
  if (type == "formula") return model::CfFormula{formula_from_ooxml(val.value_or(""))};
  std::optional<double> number;
  if (val) {
    // Wrapping the trimmed text in a throwaway attribute lets xml_attr_f64 parse it by the same
    // rules as a real attribute.
    XmlElement probe;
    probe.attributes.push_back(XmlAttribute{"v", std::string(core::trim_white_space(*val))});
    number = xml_attr_f64(probe, "v");
  }
  // A value that is not a number is taken as a formula whatever the type says, so a percent
  // threshold of `$A$1` becomes a formula, and its percent meaning is not kept.
  if (!number) return model::CfFormula{formula_from_ooxml(val.value_or(""))};
  if (type == "percent") return model::CfPercent{*number};
  if (type == "percentile") return model::CfPercentile{*number};
  return model::CfNumber{*number};
}

void read_conditional_formatting(const XmlElement& element, XlsxReadContext& context, model::Sheet& sheet) {
  const std::vector<core::RangeRef> ranges = read_range_list(xml_attr(element, "sqref").value_or(""));
  if (ranges.empty()) return;
  for (const XmlElement& rule : element.children) {
    if (rule.name != "cfRule") continue;
    model::RuleStyle style = model::default_rule_style();
    // An absent or out-of-range style index keeps the default rule style and does not drop the
    // rule.
    if (const auto dxf = xml_attr_u32(rule, "dxfId"); dxf && *dxf < context.dxf_styles.size()) {
      style = model::make_rule_style(context.dxf_styles[*dxf]);
    }
    std::vector<std::string> formulas;
    for (const XmlElement& f : rule.children) {
      if (f.name == "formula") formulas.push_back(formula_from_ooxml(core::trim_white_space(f.text)));
    }
    std::optional<std::string> ext_id;
    if (const XmlElement* id = xml_descend(rule, {"extLst", "ext", "id"})) {
      ext_id = std::string(core::trim_white_space(id->text));
    }
    // An absent type becomes empty text, matches none of the known types and so ends in
    // build_rule's warning.
    const std::string type(xml_attr(rule, "type").value_or(""));
    auto built = build_rule(rule, type, std::move(style), formulas, context);
    if (!built) continue;
    model::CondFormat cf;
    cf.ranges = ranges;
    cf.rule = std::move(*built);
    cf.priority = xml_attr_u32(rule, "priority").value_or(0);
    cf.stop_if_true = cond_formats_attr_true(rule, "stopIfTrue");
    sheet.cond_formats.push_back(std::move(cf));
    // The position is noted only after the push, so dropped rules leave no entry. An index is
    // stored because growth of the vector would leave pointers dangling.
    if (ext_id) context.cf_ext_ids.emplace_back(*ext_id, unsigned(sheet.cond_formats.size() - 1));
  }
}

void read_cf_extensions(const XmlElement& element, XlsxReadContext& context, model::Sheet& sheet) {
  for (const XmlElement& formatting : element.children) {
    if (formatting.name != "conditionalFormatting") continue;
    bool skipped = false;
    for (const XmlElement& rule : formatting.children) {
      if (rule.name != "cfRule") continue;
      model::CfDataBar* bar = nullptr;
      if (const auto id = xml_attr(rule, "id")) {
        for (const auto& [ext_id, position] : context.cf_ext_ids) {
          // The position is checked against the present list before it is used as an index.
          if (ext_id != *id || position >= sheet.cond_formats.size()) continue;
          // The first entry with the id settles the matter: if its rule is no data bar, `bar`
          // stays null and the extension counts as skipped.
          bar = std::get_if<model::CfDataBar>(&sheet.cond_formats[position].rule);
          break;
        }
      }
      const XmlElement* data_bar = bar != nullptr ? xml_child(rule, "dataBar") : nullptr;
      bool fits = data_bar != nullptr;
      if (fits) {
        // The extension is applied only if all of it is understood. A `dataBar` that also has
        // `minLength`, for instance, is skipped whole, its gradient included.
        for (const XmlAttribute& a : data_bar->attributes) fits = fits && a.name == "gradient";
        for (const XmlElement& c : data_bar->children) fits = fits && c.name == "cfvo";
      }
      if (!fits) {
        skipped = true;
        continue;
      }
      bar->gradient = xml_attr_bool(*data_bar, "gradient") != std::optional<bool>(false);
    }
    // One notice per `conditionalFormatting` element, however many of its rules were skipped.
    if (skipped) push_warning(context.warnings, "some Excel 2010 conditional format extensions were skipped");
  }
}

}  // namespace quorvel::xlsx
