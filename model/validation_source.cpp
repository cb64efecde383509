/*
 * Sorts the texts of validation rules into plain data and things to evaluate. A first pass looks
 * at the text of a list source alone and yields literal, evaluated or an undecided bare name. Just
 * the undecided case needs the workbook, whose defined names are searched before its tables. The
 * literal test has no workbook to ask, so it counts a bare name as not literal.
 */
#include "model/validation_source.hpp"

#include <string>

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "formula/parser.hpp"
#include "model/name_list.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace validation_source_impl {

enum class SourceForm { Literal, Evaluated, BareName };

// How a list source reads before names are looked at; `name` gets a bare name's text.
SourceForm source_form(std::string_view source, std::string& name) {
  const std::string_view t = core::trim_white_space(source);
  if (t.empty() || t.front() == '"') return SourceForm::Literal;
  // This test precedes parsing, so a text holding "!" outside a leading quote is evaluated whether
  // or not it parses.
  if (t.find('!') != std::string_view::npos) return SourceForm::Evaluated;
  std::string_view body = t;
  const bool written_as_formula = body.front() == '=';
  if (written_as_formula) body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return SourceForm::Literal;
  const formula::Expr& e = **parsed;
  if (e.as<formula::Expr::Ref>() != nullptr) return SourceForm::Evaluated;
  const formula::Expr::Name* bare = e.as<formula::Expr::Name>();
  // A parsed text that is more than one reference or name, such as A1+1, stays a literal list,
  // even when written after "=".
  if (bare == nullptr) return SourceForm::Literal;
  if (written_as_formula) return SourceForm::Evaluated;
  name = bare->name;
  return SourceForm::BareName;
}

}  // namespace validation_source_impl

bool list_source_is_evaluated(const Workbook& workbook, std::size_t sheet_index, std::string_view source) {
  using validation_source_impl::SourceForm;
  std::string name;
  switch (validation_source_impl::source_form(source, name)) {
    case SourceForm::Literal: return false;
    case SourceForm::Evaluated: return true;
    case SourceForm::BareName: break;
  }
  return find_defined_name(workbook.names, name, sheet_index) != nullptr || find_table(workbook, name).has_value();
}

bool validation_text_is_literal(const Validation& rule, std::string_view text, bool first) {
  if (first && rule.kind == ValidationKind::List) {
    std::string name;
    return validation_source_impl::source_form(text, name) == validation_source_impl::SourceForm::Literal;
  }
  // The number is dropped and just its presence counts, so the 1900 system is passed without
  // asking for a workbook.
  return typed_validation_bound(rule.kind, text, false).has_value();
}

std::optional<double> typed_validation_bound(ValidationKind kind, std::string_view bound, bool date1904) {
  if (kind != ValidationKind::Date && kind != ValidationKind::Time) return std::nullopt;
  const std::string_view t = core::trim_white_space(bound);
  if (t.empty() || t.front() == '=') return std::nullopt;
  const core::Value v = core::parse_input(t, date1904).value;
  if (!v.is_number()) return std::nullopt;
  return v.as_number();
}

}  // namespace quorvel::model
