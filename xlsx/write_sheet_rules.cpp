// Sheet rules of the worksheet part: protection and its password attributes, protected ranges,
// filters and data validation.

#include <string>
#include <variant>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "model/validation_source.hpp"
#include "model/workbook.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace {

// The ranges are joined by single spaces, the list form a sqref attribute takes, so two ranges
// come out as A1:B2 D4:D9. An empty list writes nothing; both callers skip entries without ranges,
// so the attribute they open around this is not left blank.
void sheet_rules_append_sqref(std::string& out, const std::vector<core::RangeRef>& ranges) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += core::range_ref_to_a1(ranges[i]);
  }
}

// With a prefix the base is joined in camel case: prefix workbook and base spinCount give
// workbookSpinCount, while an empty prefix gives spinCount unchanged. The base has to be non-empty
// and begin with a lower-case ASCII letter, since its first character is shifted by the distance
// from a to A.
std::string hash_attr_name(std::string_view prefix, std::string_view base) {
  if (prefix.empty()) return std::string(base);
  std::string name(prefix);
  name.push_back(static_cast<char>(base[0] - 'a' + 'A'));
  name.append(base.substr(1));
  return name;
}

// An empty result stands for equality as well as for a symbol not listed here. The caller then
// leaves the operator attribute out, and the format reads a missing operator as equal.
std::string_view operator_name(std::string_view symbol) {
  symbol = core::trim_white_space(symbol);
  if (symbol == ">") return "greaterThan";
  if (symbol == ">=") return "greaterThanOrEqual";
  if (symbol == "<>") return "notEqual";
  if (symbol == "<=") return "lessThanOrEqual";
  if (symbol == "<") return "lessThan";
  return {};
}

void write_custom_condition(std::string& out, const model::FilterCondition& c) {
  out += "<customFilter";
  if (const std::string_view op = operator_name(c.op); !op.empty()) append_attr(out, "operator", op);
  append_attr(out, "val", c.operand);
  out += "/>";
}

}  // namespace

// The two forms of hash exclude each other: a legacy one becomes a single password attribute in
// hexadecimal, and otherwise the iterated one becomes four attributes. The hash must hold the
// iterated form whenever it has no legacy one, because the pointer is used directly. The element's
// start tag must still be open in the output.
void write_password_hash_attrs(std::string& out, const model::PasswordHash& hash, std::string_view prefix) {
  if (const auto* legacy = hash.legacy()) {
    out.push_back(' ');
    out += hash_attr_name(prefix, "password");
    out += "=\"";
    append_hex_upper(out, legacy->value, 4);
    out.push_back('"');
    return;
  }
  const auto* it = hash.iterated();
  append_attr(out, hash_attr_name(prefix, "algorithmName"), it->algorithm);
  append_attr(out, hash_attr_name(prefix, "hashValue"), it->hash);
  append_attr(out, hash_attr_name(prefix, "saltValue"), it->salt);
  append_attr_u64(out, hash_attr_name(prefix, "spinCount"), it->spin_count);
}

// The model's flags say what a user may do, while the attributes say what is locked, so each flag
// is written inverted. Objects and scenarios are locked whatever the settings hold.
void write_sheet_protection(std::string& out, const model::SheetProtection& p) {
  out += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"";
  // These actions are locked by default in the format, so only the allowed ones need an attribute,
  // with the value 0. An action that stays forbidden is expressed by leaving its attribute out.
  const std::pair<bool, std::string_view> allowed[] = {
      {p.format_cells, "formatCells"},   {p.format_columns, "formatColumns"}, {p.format_rows, "formatRows"},
      {p.insert_columns, "insertColumns"}, {p.insert_rows, "insertRows"},     {p.delete_columns, "deleteColumns"},
      {p.delete_rows, "deleteRows"},     {p.sort, "sort"},                    {p.autofilter, "autoFilter"}};
  for (const auto& [flag, name] : allowed) {
    if (!flag) continue;
    out.push_back(' ');
    out += name;
    out += "=\"0\"";
  }
  // The two selection attributes default the other way, to not locked, so here it is the forbidden
  // case that is written, with the value 1.
  if (!p.select_locked) out += " selectLockedCells=\"1\"";
  if (!p.select_unlocked) out += " selectUnlockedCells=\"1\"";
  if (p.password) write_password_hash_attrs(out, *p.password, "");
  out += "/>";
}

void write_protected_ranges(std::string& out, const std::vector<model::EditRange>& edit_ranges) {
  // The elements are collected apart from the output so that the wrapper is written only if at
  // least one range survives the check below; an empty protectedRanges element is not valid in the
  // schema.
  std::string body;
  for (const model::EditRange& r : edit_ranges) {
    if (r.ranges.empty()) continue;
    body += "<protectedRange";
    append_attr(body, "name", r.title);
    body += " sqref=\"";
    sheet_rules_append_sqref(body, r.ranges);
    body.push_back('"');
    if (r.password) write_password_hash_attrs(body, *r.password, "");
    if (r.security_descriptor) append_attr(body, "securityDescriptor", *r.security_descriptor);
    body += "/>";
  }
  if (body.empty()) return;
  out += "<protectedRanges>";
  out += body;
  out += "</protectedRanges>";
}

// Colour criteria do not carry their colour in the filter: they intern a differential style into
// dxfs and write its index. The indexes refer to this very list, so the caller has to pass the one
// that the workbook's styles are written from.
void write_auto_filter(std::string& out, const core::RangeRef& range, const std::vector<model::FilterEntry>& criteria,
                       std::vector<model::Style>& dxfs) {
  out += "<autoFilter ref=\"";
  out += core::range_ref_to_a1(range);
  out.push_back('"');
  if (criteria.empty()) {
    out += "/>";
    return;
  }
  out.push_back('>');
  for (const model::FilterEntry& entry : criteria) {
    // The column goes out as held, and the format counts colId from the left edge of the filter's
    // range, not of the sheet: 0 is the range's first column.
    out += "<filterColumn colId=\"";
    append_u64(out, entry.column);
    out += "\">";
    // The branch is picked at compile time from the type the criterion holds. The chain has no
    // final else, so a new criterion type would compile without a branch of its own and produce an
    // empty filterColumn.
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, model::FilterValues>) {
            out += c.blanks ? "<filters blank=\"1\">" : "<filters>";
            for (const std::string& v : c.values) {
              out += "<filter";
              append_attr(out, "val", v);
              out += "/>";
            }
            out += "</filters>";
          } else if constexpr (std::is_same_v<T, model::FilterCustom>) {
            // Two conditions are joined by "or" unless the and attribute is set; the second
            // condition is optional.
            out += c.and_ ? "<customFilters and=\"1\">" : "<customFilters>";
            write_custom_condition(out, c.a);
            if (c.b) write_custom_condition(out, *c.b);
            out += "</customFilters>";
          } else if constexpr (std::is_same_v<T, model::FilterTop10>) {
            out += "<top10";
            // Top is the format's default, so only a filter for the lowest entries needs the
            // attribute.
            if (c.bottom) out += " top=\"0\"";
            if (c.percent) out += " percent=\"1\"";
            append_attr_u64(out, "val", c.count);
            out += "/>";
          } else if constexpr (std::is_same_v<T, model::FilterAboveAverage>) {
            out += c.above ? "<dynamicFilter type=\"aboveAverage\"/>" : "<dynamicFilter type=\"belowAverage\"/>";
          } else if constexpr (std::is_same_v<T, model::FilterFillColor>) {
            // The style differs from the default one only in its solid fill. No cellColor
            // attribute is needed, as the format takes the colour to be the cell's fill unless
            // told otherwise; the font case below has to say 0.
            model::Style style = model::default_style();
            style.fill = model::Fill{model::PatternType::Solid, c.color, model::Color::automatic()};
            out += "<colorFilter dxfId=\"";
            append_u64(out, intern_dxf(dxfs, style));
            out += "\"/>";
          } else if constexpr (std::is_same_v<T, model::FilterFontColor>) {
            model::Style style = model::default_style();
            style.font.color = c.color;
            out += "<colorFilter dxfId=\"";
            append_u64(out, intern_dxf(dxfs, style));
            out += "\" cellColor=\"0\"/>";
          } else if constexpr (std::is_same_v<T, model::FilterIcon>) {
            out += "<iconFilter";
            append_attr(out, "iconSet", c.set);
            if (c.id) append_attr_u64(out, "iconId", *c.id);
            out += "/>";
          }
        },
        entry.criterion);
    out += "</filterColumn>";
  }
  out += "</autoFilter>";
}

// Text that begins with a quote is a string literal already and gets XML escaping only, since
// converting it as a formula is not wanted. Anything else loses one leading equals sign, which the
// file form does not store, and is converted: =A1+1 is handed on as A1+1. XML escaping comes last
// in both cases.
std::string write_dv_formula(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text.front() == '"') return escape_xml_text(text);
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return escape_xml_text(escape_ooxml_text(formula_to_ooxml(text)));
}

namespace write_sheet_rules {

// A literal list goes in quotes, as the file's formula form writes a list of items (bare, it would
// read as a formula of names); a date or time bound typed as a date, a time or a number goes as the
// number it stands for.
std::string validation_operand(const model::Validation& v, std::string_view text, bool first,
                               const model::Workbook& workbook, std::size_t sheet_index) {
  const std::string_view t = core::trim_white_space(text);
  // Only the first operand of a list can be a literal list. Text starting with a quote or an
  // equals sign is already in formula form, and a source the model evaluates must stay a formula,
  // so both pass on to the later steps. The items Yes,No become "Yes,No" in quotes.
  if (first && v.kind == model::ValidationKind::List && !t.empty() && t.front() != '"' && t.front() != '=' &&
      !model::list_source_is_evaluated(workbook, sheet_index, t)) {
    // A quote inside is written twice, as in any text of a formula.
    std::string quoted = "\"";
    for (const char ch : t) {
      quoted += ch;
      if (ch == '"') quoted += '"';
    }
    quoted += '"';
    return escape_xml_text(quoted);
  }
  // The workbook's date system is passed along because the same calendar date has a different
  // serial number under the 1904 system.
  if (const auto number = model::typed_validation_bound(v.kind, t, workbook.date1904())) {
    return format_xml_number(*number);
  }
  return write_dv_formula(text);
}

}  // namespace write_sheet_rules

void write_data_validations(std::string& out, const model::RunList<model::Validation>& validations,
                            const model::Workbook& workbook, std::size_t sheet_index) {
  // Both tables are indexed by the enumerators' numeric values, so their order must follow
  // ValidationKind and CompareOp. The modulo by 8 below keeps the index within the table.
  static constexpr std::string_view kinds[] = {"none", "whole", "decimal", "list", "date", "time", "textLength",
                                               "custom"};
  static constexpr std::string_view ops[] = {"between",  "notBetween",         "equal",
                                             "notEqual", "greaterThan",        "lessThan",
                                             "greaterThanOrEqual", "lessThanOrEqual"};
  std::size_t count = 0;
  // This must count by the same test that the loop below skips by, or the count attribute would
  // disagree with the elements written.
  for (const model::Validation& v : validations) count += v.ranges.empty() ? 0 : 1;
  if (count == 0) return;
  out += "<dataValidations count=\"";
  append_u64(out, count);
  out += "\">";
  for (const model::Validation& v : validations) {
    if (v.ranges.empty()) continue;
    out += "<dataValidation type=\"";
    out += kinds[static_cast<std::size_t>(v.kind) % 8];
    out.push_back('"');
    if (v.error_style == model::ErrorStyle::Warning) out += " errorStyle=\"warning\"";
    if (v.error_style == model::ErrorStyle::Information) out += " errorStyle=\"information\"";
    // Kinds without a comparison take no operator. For the others, between is the format's default
    // and is left out.
    const bool operand_kind = v.kind != model::ValidationKind::Any && v.kind != model::ValidationKind::List &&
                              v.kind != model::ValidationKind::Custom;
    if (v.op != model::CompareOp::Between && operand_kind) {
      out += " operator=\"";
      out += ops[static_cast<std::size_t>(v.op) % 8];
      out.push_back('"');
    }
    if (v.allow_blank) out += " allowBlank=\"1\"";
    // The attribute's sense is the reverse of its name: 1 hides the arrow in the cell, so it is
    // written when the model has no dropdown.
    if (!v.in_cell_dropdown) out += " showDropDown=\"1\"";
    if (v.show_input) out += " showInputMessage=\"1\"";
    if (v.show_error) out += " showErrorMessage=\"1\"";
    if (!v.error_title.empty()) append_attr(out, "errorTitle", v.error_title);
    if (!v.error_message.empty()) append_attr(out, "error", v.error_message);
    if (!v.input_title.empty()) append_attr(out, "promptTitle", v.input_title);
    if (!v.input_message.empty()) append_attr(out, "prompt", v.input_message);
    out += " sqref=\"";
    sheet_rules_append_sqref(out, v.ranges);
    out += "\">";
    if (!v.f1.empty()) {
      out += "<formula1>";
      out += write_sheet_rules::validation_operand(v, v.f1, true, workbook, sheet_index);
      out += "</formula1>";
    }
    if (v.f2 && !v.f2->empty()) {
      out += "<formula2>";
      out += write_sheet_rules::validation_operand(v, *v.f2, false, workbook, sheet_index);
      out += "</formula2>";
    }
    out += "</dataValidation>";
  }
  out += "</dataValidations>";
}

}  // namespace quorvel::xlsx
