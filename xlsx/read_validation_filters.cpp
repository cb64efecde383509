// Data validation, autofilters (the sheet's and a table's own), range lists and comparison
// operators.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

namespace {

// Turns the XML of data validations and autofilters into model values, and shares its range list
// and comparison operator parsers outside the unnamed namespace. An autofilter is read range
// first, then column by column, each filterColumn yielding at most one criterion. A validation
// needs at least one readable range before its rule, formulas and messages are looked at. Input
// that can't be used gives an empty optional or a default instead of an error, and the shared read
// context supplies the differential styles and collects warnings.
bool validation_filters_attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}

// The text of a `formula1`/`formula2` child, or of its `f` child in the extension's form; trimmed.
std::string validation_formula_text(const XmlElement& element, std::string_view name) {
  // The extension's form wraps the formula in an "f" child, so that child wins over the element's
  // own text when both exist. A missing element and a blank one both come back as an empty string.
  const XmlElement* child = xml_child(element, name);
  if (child == nullptr) return {};
  if (const XmlElement* f = xml_child(*child, "f")) return std::string(core::trim_white_space(f->text));
  return std::string(core::trim_white_space(child->text));
}

model::FilterCondition read_custom_filter(const XmlElement& element) {
  const std::string_view op = xml_attr(element, "operator").value_or("");
  model::FilterCondition c;
  // An absent or unrecognised operator falls through to "=", so a customFilter with only a val is
  // an equality test.
  c.op = op == "greaterThan"          ? ">"
         : op == "greaterThanOrEqual" ? ">="
         : op == "notEqual"           ? "<>"
         : op == "lessThanOrEqual"    ? "<="
         : op == "lessThan"           ? "<"
                                      : "=";
  c.operand = std::string(xml_attr(element, "val").value_or(""));
  return c;
}

std::vector<std::string> collect_filter_values(const XmlElement& filters) {
  std::vector<std::string> out;
  for (const XmlElement& f : filters.children) {
    // Other kinds of children are passed over. Values keep their file order and duplicates, and an
    // empty val is still a value.
    if (f.name != "filter") continue;
    if (const auto v = xml_attr(f, "val")) out.emplace_back(*v);
  }
  return out;
}

// The child elements are tried in a fixed order and the first kind present decides the result,
// even when that result is nothing. An empty optional means the column adds no criterion to the
// filter.
std::optional<model::FilterCriterion> filter_column_criterion(const XmlElement& column, XlsxReadContext& context) {
  if (const XmlElement* filters = xml_child(column, "filters")) {
    return model::FilterValues{collect_filter_values(*filters), validation_filters_attr_true(*filters, "blank")};
  }
  if (const XmlElement* custom = xml_child(column, "customFilters")) {
    const XmlElement* first = nullptr;
    const XmlElement* second = nullptr;
    // Two conditions at most are kept: the loop stops at the second customFilter, and out.b stays
    // unset when there is just one.
    for (const XmlElement& c : custom->children) {
      if (c.name != "customFilter") continue;
      if (first == nullptr) {
        first = &c;
      } else {
        second = &c;
        break;
      }
    }
    if (first == nullptr) return std::nullopt;
    model::FilterCustom out;
    out.and_ = validation_filters_attr_true(*custom, "and");
    out.a = read_custom_filter(*first);
    if (second != nullptr) out.b = read_custom_filter(*second);
    return out;
  }
  if (const XmlElement* top = xml_child(column, "top10")) {
    model::FilterTop10 out;
    // Only an explicit false selects the bottom items; a missing "top" attribute means the top
    // ones.
    out.bottom = xml_attr_bool(*top, "top") == std::optional<bool>(false);
    out.percent = validation_filters_attr_true(*top, "percent");
    const double v = xml_attr_f64(*top, "val").value_or(10.0);
    // Clamping comes before the cast because converting a double outside the uint32 range is
    // undefined. A val of 12.7 gives 12, -3 gives 0, and a missing one gives 10.
    out.count = static_cast<std::uint32_t>(std::trunc(std::clamp(v, 0.0, 1'000'000'000.0)));
    return out;
  }
  if (const XmlElement* dynamic = xml_child(column, "dynamicFilter")) {
    const std::string_view type = xml_attr(*dynamic, "type").value_or("");
    if (type == "aboveAverage") return model::FilterAboveAverage{true};
    if (type == "belowAverage") return model::FilterAboveAverage{false};
    push_warning(context.warnings, "date filters in AutoFilters are not supported");
    return std::nullopt;
  }
  if (const XmlElement* color = xml_child(column, "colorFilter")) {
    const auto dxf = xml_attr_u32(*color, "dxfId");
    // dxfId indexes the differential styles, which must already be in the context when sheets are
    // read. An absent or out-of-range index drops the criterion.
    if (!dxf || *dxf >= context.dxf_styles.size()) return std::nullopt;
    const model::Style& style = context.dxf_styles[*dxf];
    // A missing cellColor counts as true and filters by fill; only an explicit false filters by
    // font colour.
    if (xml_attr_bool(*color, "cellColor") != std::optional<bool>(false)) return model::FilterFillColor{style.fill.fg};
    return model::FilterFontColor{style.font.color};
  }
  if (const XmlElement* icon = xml_child(column, "iconFilter")) {
    const auto set = xml_attr(*icon, "iconSet");
    if (!set) return std::nullopt;
    return model::FilterIcon{std::string(*set), xml_attr_u32(*icon, "iconId")};
  }
  return std::nullopt;
}

}  // namespace

// Splits on Unicode white space and keeps the pieces that parse as ranges, dropping the others
// silently. For "A1:B2  C3" the first space flushes bytes 0 to 5, the second finds an empty piece
// and adds nothing, and the final flush adds C3.
std::vector<core::RangeRef> read_range_list(std::string_view text) {
  std::vector<core::RangeRef> out;
  std::size_t pos = 0;
  std::size_t start = 0;
  const auto flush = [&](std::size_t end) {
    if (end > start) {
      if (const auto r = core::parse_a1(text.substr(start, end - start))) out.push_back(*r);
    }
  };
  while (pos < text.size()) {
    // decode_utf8 moves pos past the character, so its starting offset is saved first: the piece
    // ends before the space and the next begins after it, even when the space takes several bytes.
    const std::size_t at = pos;
    const char32_t c = core::decode_utf8(text, pos);
    if (core::is_unicode_white_space(c)) {
      flush(at);
      start = pos;
    }
  }
  flush(text.size());
  return out;
}

model::CompareOp parse_compare_op(std::optional<std::string_view> text) {
  const std::string_view t = text.value_or("");
  if (t == "notBetween") return model::CompareOp::NotBetween;
  if (t == "equal") return model::CompareOp::Equal;
  if (t == "notEqual") return model::CompareOp::NotEqual;
  if (t == "greaterThan") return model::CompareOp::Greater;
  if (t == "lessThan") return model::CompareOp::Less;
  if (t == "greaterThanOrEqual") return model::CompareOp::GreaterOrEqual;
  if (t == "lessThanOrEqual") return model::CompareOp::LessOrEqual;
  // Between is the result for a missing operator as well as for an unknown one.
  return model::CompareOp::Between;
}

std::optional<model::Validation> read_data_validation(const XmlElement& element) {
  model::Validation v;
  // The child element is consulted only when the attribute is absent, not when the attribute holds
  // no readable range.
  if (const auto sqref = xml_attr(element, "sqref")) {
    v.ranges = read_range_list(*sqref);
  } else if (const XmlElement* child = xml_child(element, "sqref")) {
    v.ranges = read_range_list(child->text);
  }
  if (v.ranges.empty()) return std::nullopt;

  const std::string_view type = xml_attr(element, "type").value_or("");
  v.kind = type == "whole"        ? model::ValidationKind::Whole
           : type == "decimal"    ? model::ValidationKind::Decimal
           : type == "list"       ? model::ValidationKind::List
           : type == "date"       ? model::ValidationKind::Date
           : type == "time"       ? model::ValidationKind::Time
           : type == "textLength" ? model::ValidationKind::TextLength
           : type == "custom"     ? model::ValidationKind::Custom
                                  : model::ValidationKind::Any;

  const std::string f1 = validation_formula_text(element, "formula1");
  if (!f1.empty()) {
    // A quoted literal such as "Yes,No" keeps its quotes and skips formula conversion. For a list,
    // any other source gets a leading "=", so the first character tells typed items from a
    // formula; other kinds store the converted formula without it.
    if (f1.front() == '"') {
      v.f1 = f1;
    } else {
      v.f1 = formula_from_ooxml(f1);
      if (v.kind == model::ValidationKind::List) v.f1.insert(0, "=");
    }
  }
  const std::string f2 = validation_formula_text(element, "formula2");
  if (!f2.empty()) v.f2 = formula_from_ooxml(f2);

  v.op = parse_compare_op(xml_attr(element, "operator"));
  v.allow_blank = validation_filters_attr_true(element, "allowBlank");
  // The attribute has the opposite sense to its name: showDropDown set to true hides the arrow.
  // When it is absent, the dropdown is shown.
  v.in_cell_dropdown = !validation_filters_attr_true(element, "showDropDown");
  v.show_input = validation_filters_attr_true(element, "showInputMessage");
  v.show_error = validation_filters_attr_true(element, "showErrorMessage");
  v.input_title = std::string(xml_attr(element, "promptTitle").value_or(""));
  v.input_message = std::string(xml_attr(element, "prompt").value_or(""));
  v.error_title = std::string(xml_attr(element, "errorTitle").value_or(""));
  v.error_message = std::string(xml_attr(element, "error").value_or(""));
  const std::string_view style = xml_attr(element, "errorStyle").value_or("");
  v.error_style = style == "warning"       ? model::ErrorStyle::Warning
                  : style == "information" ? model::ErrorStyle::Information
                                           : model::ErrorStyle::Stop;
  return v;
}

// Without a readable ref there is no filter at all, whereas a filter whose columns give no
// criteria is still returned with its range.
std::optional<model::AutoFilter> read_auto_filter(const XmlElement& element, XlsxReadContext& context) {
  const auto ref = xml_attr(element, "ref");
  if (!ref) return std::nullopt;
  const auto range = core::parse_a1(*ref);
  if (!range) return std::nullopt;
  model::AutoFilter filter;
  filter.range = *range;
  for (const XmlElement& column : element.children) {
    if (column.name != "filterColumn") continue;
    const auto col = xml_attr_u32(column, "colId");
    if (!col) continue;
    if (auto criterion = filter_column_criterion(column, context)) {
      // colId is stored as read; it counts from zero at the filter range's first column, not the
      // sheet's.
      filter.criteria.push_back(model::FilterEntry{*col, std::move(*criterion)});
    }
  }
  return filter;
}

}  // namespace quorvel::xlsx
