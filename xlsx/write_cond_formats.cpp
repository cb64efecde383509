// Conditional formats of the worksheet part: one conditionalFormatting element per format, the rule
// with its formulas or thresholds, and the Excel 2010 extension that carries flat-filled data bars.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/conditional_format.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace {

using model::CfRule;
using model::CondFormat;

// Both identifiers are matched literally by the reading program. The first marks the small
// extension inside a cfRule that holds only an id, the second the sheet-level extension that holds
// the x14 rule with the same id.
constexpr std::string_view DATA_BAR_EXT_URI = "{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";
constexpr std::string_view CF_EXT_URI = "{78C0D931-6437-407d-A8A1-0F90B4350D7D}";

// An sqref is a list of references separated by single spaces, such as "A1:B4 D2:D9". No ranges
// give an empty string, so the callers leave out formats without ranges first.
void append_sqref(std::string& out, const std::vector<core::RangeRef>& ranges) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += core::range_ref_to_a1(ranges[i]);
  }
}

// These are the spellings of the file format and differ from the enumerator names, for example
// "greaterThan" for Greater.
std::string_view op_name(model::CompareOp op) {
  switch (op) {
    case model::CompareOp::Between: return "between";
    case model::CompareOp::NotBetween: return "notBetween";
    case model::CompareOp::Equal: return "equal";
    case model::CompareOp::NotEqual: return "notEqual";
    case model::CompareOp::Greater: return "greaterThan";
    case model::CompareOp::Less: return "lessThan";
    case model::CompareOp::GreaterOrEqual: return "greaterThanOrEqual";
    case model::CompareOp::LessOrEqual: return "lessThanOrEqual";
  }
  // Reached only by a value outside the enumeration.
  return "equal";
}

// The formula of a date-period rule; T is the top-left cell, F its whole-day value.
std::string time_period_formula(std::string_view period, const std::string& t) {
  // Both drop the time of day, so a cell holding noon today still compares equal to TODAY().
  const std::string f = "FLOOR(" + t + ",1)";
  const std::string day = "ROUNDDOWN(" + t + ",0)";
  if (period == "yesterday") return f + "=TODAY()-1";
  if (period == "tomorrow") return f + "=TODAY()+1";
  // Today and the six days before it, seven in all; the second test keeps out future dates.
  if (period == "last7Days") return "AND(TODAY()-" + f + "<=6," + f + "<=TODAY())";
  if (period == "thisWeek") {
    // WEEKDAY counts Sunday as 1, so weeks run from Sunday to Saturday. On a Wednesday (4) this
    // accepts up to 3 days back and up to 3 days ahead.
    return "AND(TODAY()-" + day + "<=WEEKDAY(TODAY())-1," + day + "-TODAY()<=7-WEEKDAY(TODAY()))";
  }
  if (period == "lastWeek") {
    // On a Wednesday this accepts 4 to 10 days back, which is the Saturday to the Sunday of the
    // week before.
    return "AND(TODAY()-" + day + ">=(WEEKDAY(TODAY())),TODAY()-" + day + "<(WEEKDAY(TODAY())+7))";
  }
  if (period == "nextWeek") {
    // On a Wednesday this accepts 4 to 10 days ahead, the next Sunday to the Saturday after it.
    return "AND(" + day + "-TODAY()>(7-WEEKDAY(TODAY()))," + day + "-TODAY()<(15-WEEKDAY(TODAY())))";
  }
  if (period == "thisMonth") return "AND(MONTH(" + t + ")=MONTH(TODAY()),YEAR(" + t + ")=YEAR(TODAY()))";
  if (period == "lastMonth") {
    // EDATE moves the year as well: in January it gives a December date of the year before, which
    // is why the year is compared against the shifted date and not against TODAY().
    return "AND(MONTH(" + t + ")=MONTH(EDATE(TODAY(),0-1)),YEAR(" + t + ")=YEAR(EDATE(TODAY(),0-1)))";
  }
  if (period == "nextMonth") {
    return "AND(MONTH(" + t + ")=MONTH(EDATE(TODAY(),0+1)),YEAR(" + t + ")=YEAR(EDATE(TODAY(),0+1)))";
  }
  // "today" and any name not handled above end here.
  return f + "=TODAY()";
}

// The start tag of a rule with a differential style, up to the attributes of its kind.
void open_styled_rule(std::string& out, std::string_view type, const model::RuleStyle& style, std::uint32_t priority,
                      bool stop_if_true, std::vector<model::Style>& dxfs) {
  // The tag is left open: the caller adds the attributes of its kind and must then write the '>'
  // itself. The style goes through intern_dxf, which may change dxfs, so one list has to serve all
  // rules whose dxfId values are to be read together.
  out += "<cfRule type=\"";
  out += type;
  out += "\" dxfId=\"";
  static const model::Style no_style;  // rule styles are never null; this only guards
  append_u64(out, intern_dxf(dxfs, style ? *style : no_style));
  out += "\" priority=\"";
  append_u64(out, priority);
  out.push_back('"');
  if (stop_if_true) out += " stopIfTrue=\"1\"";
}

// Colour scales, data bars and icon sets carry their own look, so there is no dxfId here. Unlike
// open_styled_rule this closes the start tag, and nothing can be added to its attributes
// afterwards.
void open_scale_rule(std::string& out, std::string_view type, std::uint32_t priority, bool stop_if_true) {
  out += "<cfRule type=\"";
  out += type;
  out += "\" priority=\"";
  append_u64(out, priority);
  out.push_back('"');
  if (stop_if_true) out += " stopIfTrue=\"1\"";
  out.push_back('>');
}

// Must be called while the start tag is still open, between open_styled_rule and the '>'.
void write_text_attrs(std::string& out, std::string_view op, std::string_view text) {
  append_attr(out, "operator", op);
  append_attr(out, "text", text);
}

// Gives one threshold per icon where it can. A list of the full length is used as it is. A list
// one short is taken to lack the lowest bound, so the first default is put in front: for three
// icons, two given thresholds become default, first, second. Any other length is replaced by the
// defaults as a whole.
std::vector<model::CfValueKind> icon_thresholds(const model::CfIconSet& icons) {
  const std::size_t m = static_cast<std::size_t>(model::icon_count(icons.set));
  if (icons.thresholds.size() == m) return icons.thresholds;
  std::vector<model::CfValueKind> defaults = model::default_icon_thresholds(icons.set);
  if (icons.thresholds.size() + 1 == m && !defaults.empty()) {
    std::vector<model::CfValueKind> list{defaults.front()};
    list.insert(list.end(), icons.thresholds.begin(), icons.thresholds.end());
    return list;
  }
  return defaults;
}

// The one test for which formats enter the sheet-level extension. The data bar check lets
// write_cf_extension call std::get without a further test, and the range check keeps out formats
// that have no conditionalFormatting element to belong to.
bool is_flat_data_bar(const CondFormat& format) {
  const auto* bar = std::get_if<model::CfDataBar>(&format.rule);
  return bar != nullptr && !bar->gradient && !format.ranges.empty();
}

}  // namespace

// Makes a string literal of the formula language, where a quote inside is doubled: say "hi"
// becomes "say ""hi""". XML escaping is not done here.
std::string quote_formula_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Builds the id that ties a flat data bar's cfRule to its x14 rule, so both writers must pass the
// same priority. The last group of a GUID has 12 digits: priority 7 gives 000000000007. A 32-bit
// number has at most 10 decimal digits, so it fits.
std::string x14_rule_guid(std::uint32_t priority) {
  std::string digits = std::to_string(priority);
  if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
  return "{00000000-0000-0000-0000-" + digits + "}";
}

// Renumbers the formats 1, 2, 3 and so on by rank, which removes gaps and ties. The result is
// indexed by position in the list: priorities 5, 2, 5 become 2, 1, 3.
std::vector<std::uint32_t> cf_written_priorities(const model::CondFormatList& cond_formats) {
  std::vector<std::size_t> order(cond_formats.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The sort is stable so that formats with equal priority keep their list order.
  std::stable_sort(order.begin(), order.end(), [&cond_formats](std::size_t a, std::size_t b) {
    return cond_formats.priority(a) < cond_formats.priority(b);
  });
  std::vector<std::uint32_t> priorities(cond_formats.size(), 0);
  for (std::size_t place = 0; place < order.size(); ++place) {
    // order maps rank to list position; this line inverts it.
    priorities[order[place]] = static_cast<std::uint32_t>(place + 1);
  }
  return priorities;
}

// Takes the formula as the model holds it and converts it to the file's form before it is written
// as element text, so callers must not convert it themselves.
void write_cf_formula(std::string& out, std::string_view text) {
  out += "<formula>";
  append_ooxml_text(out, formula_to_ooxml(text));
  out += "</formula>";
}

// Writes a threshold for the main part of the sheet, where the value sits in the val attribute.
// Minimum and maximum have no value.
void write_cfvo(std::string& out, const model::CfValueKind& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, model::CfMin>) {
          out += "<cfvo type=\"min\"/>";
        } else if constexpr (std::is_same_v<V, model::CfMax>) {
          out += "<cfvo type=\"max\"/>";
        } else if constexpr (std::is_same_v<V, model::CfFormula>) {
          out += "<cfvo type=\"formula\"";
          append_attr(out, "val", formula_to_ooxml(v.text));
          out += "/>";
        } else {
          out += "<cfvo type=\"";
          // The remaining kinds share the v.value field, and exactly one of these lines is
          // compiled in for each. A new kind of threshold needs its own name here and in
          // write_x14_cfvo.
          if constexpr (std::is_same_v<V, model::CfNumber>) out += "num";
          if constexpr (std::is_same_v<V, model::CfPercent>) out += "percent";
          if constexpr (std::is_same_v<V, model::CfPercentile>) out += "percentile";
          out.push_back('"');
          append_attr_number(out, "val", v.value);
          out += "/>";
        }
      },
      value);
}

// The extension form of write_cfvo: the value is the text of an xm:f child instead of an
// attribute. The x14 and xm prefixes must be declared by an enclosing element, which
// write_cf_extension does.
void write_x14_cfvo(std::string& out, const model::CfValueKind& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, model::CfMin>) {
          out += "<x14:cfvo type=\"min\"/>";
        } else if constexpr (std::is_same_v<V, model::CfMax>) {
          out += "<x14:cfvo type=\"max\"/>";
        } else {
          out += "<x14:cfvo type=\"";
          if constexpr (std::is_same_v<V, model::CfNumber>) out += "num";
          if constexpr (std::is_same_v<V, model::CfPercent>) out += "percent";
          if constexpr (std::is_same_v<V, model::CfPercentile>) out += "percentile";
          if constexpr (std::is_same_v<V, model::CfFormula>) out += "formula";
          out += "\"><xm:f>";
          if constexpr (std::is_same_v<V, model::CfFormula>) {
            append_ooxml_text(out, formula_to_ooxml(v.text));
          } else {
            append_xml_number(out, v.value);
          }
          out += "</xm:f></x14:cfvo>";
        }
      },
      value);
}

void write_cf_rule(std::string& out, const CondFormat& format, std::uint32_t priority,
                   std::vector<model::Style>& dxfs) {
  // The cell that the built formulas refer to: the start of the first range. Excel reads a rule's
  // formula relative to a base cell and shifts it for the others. A1 stands in when there are no
  // ranges.
  std::string t;
  if (format.ranges.empty()) {
    t = "A1";
  } else {
    append_cell_a1(t, format.ranges.front().start.row, format.ranges.front().start.col);
  }
  const bool stop = format.stop_if_true;

  std::visit(
      [&](const auto& rule) {
        using R = std::decay_t<decltype(rule)>;
        if constexpr (std::is_same_v<R, model::CfCellIs>) {
          open_styled_rule(out, "cellIs", rule.style, priority, stop, dxfs);
          append_attr(out, "operator", op_name(rule.op));
          out.push_back('>');
          write_cf_formula(out, rule.a);
          // The second operand is for the two-sided operators: between 1 and 10 gives two formula
          // elements, 1 and then 10.
          if (rule.b) write_cf_formula(out, *rule.b);
        } else if constexpr (std::is_same_v<R, model::CfExpression>) {
          open_styled_rule(out, "expression", rule.style, priority, stop, dxfs);
          out.push_back('>');
          write_cf_formula(out, rule.formula);
        } else if constexpr (std::is_same_v<R, model::CfContainsText>) {
          open_styled_rule(out, "containsText", rule.style, priority, stop, dxfs);
          write_text_attrs(out, "containsText", rule.text);
          out.push_back('>');
          // SEARCH gives an error when the text is not found, so "contains" is the absence of an
          // error. The negated rule below uses the bare ISERROR.
          write_cf_formula(out, "NOT(ISERROR(SEARCH(" + quote_formula_text(rule.text) + "," + t + ")))");
        } else if constexpr (std::is_same_v<R, model::CfNotContainsText>) {
          open_styled_rule(out, "notContainsText", rule.style, priority, stop, dxfs);
          // The operator is "notContains" although the rule type is "notContainsText"; the format
          // spells them differently.
          write_text_attrs(out, "notContains", rule.text);
          out.push_back('>');
          write_cf_formula(out, "ISERROR(SEARCH(" + quote_formula_text(rule.text) + "," + t + "))");
        } else if constexpr (std::is_same_v<R, model::CfBeginsWith>) {
          const std::string q = quote_formula_text(rule.text);
          open_styled_rule(out, "beginsWith", rule.style, priority, stop, dxfs);
          write_text_attrs(out, "beginsWith", rule.text);
          out.push_back('>');
          // The length is left to LEN in the formula, since the byte count of the UTF-8 text would
          // differ from Excel's character count for non-ASCII text.
          write_cf_formula(out, "LEFT(" + t + ",LEN(" + q + "))=" + q);
        } else if constexpr (std::is_same_v<R, model::CfEndsWith>) {
          const std::string q = quote_formula_text(rule.text);
          open_styled_rule(out, "endsWith", rule.style, priority, stop, dxfs);
          write_text_attrs(out, "endsWith", rule.text);
          out.push_back('>');
          write_cf_formula(out, "RIGHT(" + t + ",LEN(" + q + "))=" + q);
        } else if constexpr (std::is_same_v<R, model::CfBlanks>) {
          open_styled_rule(out, "containsBlanks", rule.style, priority, stop, dxfs);
          out.push_back('>');
          // TRIM makes a cell that holds only spaces count as blank.
          write_cf_formula(out, "LEN(TRIM(" + t + "))=0");
        } else if constexpr (std::is_same_v<R, model::CfNoBlanks>) {
          open_styled_rule(out, "notContainsBlanks", rule.style, priority, stop, dxfs);
          out.push_back('>');
          write_cf_formula(out, "LEN(TRIM(" + t + "))>0");
        } else if constexpr (std::is_same_v<R, model::CfErrors>) {
          open_styled_rule(out, "containsErrors", rule.style, priority, stop, dxfs);
          out.push_back('>');
          write_cf_formula(out, "ISERROR(" + t + ")");
        } else if constexpr (std::is_same_v<R, model::CfNoErrors>) {
          open_styled_rule(out, "notContainsErrors", rule.style, priority, stop, dxfs);
          out.push_back('>');
          write_cf_formula(out, "NOT(ISERROR(" + t + "))");
        } else if constexpr (std::is_same_v<R, model::CfDuplicate>) {
          open_styled_rule(out, "duplicateValues", rule.style, priority, stop, dxfs);
          // Duplicate, unique, top and average rules have no formula; Excel works them out from
          // the whole range.
          out.push_back('>');
        } else if constexpr (std::is_same_v<R, model::CfUnique>) {
          open_styled_rule(out, "uniqueValues", rule.style, priority, stop, dxfs);
          out.push_back('>');
        } else if constexpr (std::is_same_v<R, model::CfTop10>) {
          open_styled_rule(out, "top10", rule.style, priority, stop, dxfs);
          if (rule.percent) out += " percent=\"1\"";
          if (rule.bottom) out += " bottom=\"1\"";
          append_attr_u64(out, "rank", rule.rank);
          out.push_back('>');
        } else if constexpr (std::is_same_v<R, model::CfAboveAverage>) {
          open_styled_rule(out, "aboveAverage", rule.style, priority, stop, dxfs);
          // The attribute defaults to true in the format, so it is written only to turn it off.
          // The other flags default to false and appear only when set.
          if (rule.below) out += " aboveAverage=\"0\"";
          if (rule.equal) out += " equalAverage=\"1\"";
          if (rule.std_dev != 0) append_attr_u64(out, "stdDev", rule.std_dev);
          out.push_back('>');
        } else if constexpr (std::is_same_v<R, model::CfTimePeriod>) {
          open_styled_rule(out, "timePeriod", rule.style, priority, stop, dxfs);
          append_attr(out, "timePeriod", rule.period);
          out.push_back('>');
          write_cf_formula(out, time_period_formula(rule.period, t));
        } else if constexpr (std::is_same_v<R, model::CfColorScale>) {
          open_scale_rule(out, "colorScale", priority, stop);
          out += "<colorScale>";
          // All thresholds come first and then all colours, as the schema demands. They are paired
          // by position, so both loops must run over the stops in the same order.
          for (const model::CfStop& s : rule.stops) write_cfvo(out, s.value);
          for (const model::CfStop& s : rule.stops) {
            out += "<color ";
            out += color_attributes(s.color);
            out += "/>";
          }
          out += "</colorScale>";
        } else if constexpr (std::is_same_v<R, model::CfDataBar>) {
          open_scale_rule(out, "dataBar", priority, stop);
          out += "<dataBar";
          if (!rule.show_value) out += " showValue=\"0\"";
          out.push_back('>');
          write_cfvo(out, rule.min);
          write_cfvo(out, rule.max);
          out += "<color ";
          // An automatic colour names no concrete one, so a fixed blue is written in its place.
          if (rule.color.is_auto()) {
            out += "rgb=\"FF638EC6\"";
          } else {
            out += color_attributes(rule.color);
          }
          out += "/></dataBar>";
          // The main dataBar element has no way to say that the fill is flat. The id written here
          // leads to the x14 rule that says gradient="0".
          if (!rule.gradient) {
            out += "<extLst><ext uri=\"";
            out += DATA_BAR_EXT_URI;
            out += "\" xmlns:x14=\"";
            out += ns::X14;
            out += "\"><x14:id>";
            out += x14_rule_guid(priority);
            out += "</x14:id></ext></extLst>";
          }
        } else if constexpr (std::is_same_v<R, model::CfIconSet>) {
          open_scale_rule(out, "iconSet", priority, stop);
          out += "<iconSet";
          append_attr(out, "iconSet", rule.set);
          if (rule.reverse) out += " reverse=\"1\"";
          if (!rule.show_value) out += " showValue=\"0\"";
          out.push_back('>');
          // Goes through icon_thresholds and not rule.thresholds, so that a list one short or of a
          // wrong length is filled in first.
          for (const model::CfValueKind& v : icon_thresholds(rule)) write_cfvo(out, v);
          out += "</iconSet>";
        }
      },
      format.rule);
  out += "</cfRule>";
}

// The priorities are meant to come from cf_written_priorities and are indexed like
// sheet.cond_formats. Styles met on the way are interned into dxfs.
void write_conditional_formats(std::string& out, const model::Sheet& sheet, const std::vector<std::uint32_t>& priorities,
                               std::vector<model::Style>& dxfs) {
  for (std::size_t i = 0; i < sheet.cond_formats.size(); ++i) {
    const CondFormat& format = sheet.cond_formats[i];
    // Skipped formats still use up their index, so priorities[i] stays in step with the list.
    if (format.ranges.empty()) continue;
    out += "<conditionalFormatting sqref=\"";
    append_sqref(out, format.ranges);
    out += "\">";
    // Without an entry the list position counts from 1. write_cf_extension repeats this rule, and
    // the two must agree or the ids no longer match.
    write_cf_rule(out, format, i < priorities.size() ? priorities[i] : static_cast<std::uint32_t>(i + 1), dxfs);
    out += "</conditionalFormatting>";
  }
}

bool has_cf_extension(const model::Sheet& sheet) {
  return std::any_of(sheet.cond_formats.begin(), sheet.cond_formats.end(), is_flat_data_bar);
}

// Writes only the ext element, and nothing at all when no format needs it; the enclosing extLst is
// left to the caller, who can ask has_cf_extension first.
void write_cf_extension(std::string& out, const model::Sheet& sheet, const std::vector<std::uint32_t>& priorities) {
  if (!has_cf_extension(sheet)) return;
  out += "<ext uri=\"";
  out += CF_EXT_URI;
  out += "\" xmlns:x14=\"";
  out += ns::X14;
  out += "\" xmlns:xm=\"";
  out += ns::XM;
  out += "\"><x14:conditionalFormattings>";
  for (std::size_t i = 0; i < sheet.cond_formats.size(); ++i) {
    const CondFormat& format = sheet.cond_formats[i];
    if (!is_flat_data_bar(format)) continue;
    const auto& bar = std::get<model::CfDataBar>(format.rule);
    const std::uint32_t priority = i < priorities.size() ? priorities[i] : static_cast<std::uint32_t>(i + 1);
    out += "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"";
    out += x14_rule_guid(priority);
    out += "\"><x14:dataBar gradient=\"0\">";
    // The same two bounds as in the main rule, in extension form. The bar's colour is not repeated
    // here.
    write_x14_cfvo(out, bar.min);
    write_x14_cfvo(out, bar.max);
    out += "</x14:dataBar></x14:cfRule><xm:sqref>";
    // In the extension the ranges are an element after the rule, where the main part has them as
    // an attribute in front of it.
    append_sqref(out, format.ranges);
    out += "</xm:sqref></x14:conditionalFormatting>";
  }
  out += "</x14:conditionalFormattings></ext>";
}

}  // namespace quorvel::xlsx
