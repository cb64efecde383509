#include "model/validation_source.hpp"

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "formula/parser.hpp"
#include "model/name_list.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

bool list_source_is_evaluated(const Workbook& workbook, std::size_t sheet_index, std::string_view source) {
  const std::string_view t = core::trim_white_space(source);
  if (t.empty() || t.front() == '"') return false;
  if (t.find('!') != std::string_view::npos) return true;
  std::string_view body = t;
  const bool written_as_formula = body.front() == '=';
  if (written_as_formula) body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return false;
  const formula::Expr& e = **parsed;
  if (e.as<formula::Expr::Ref>() != nullptr) return true;
  const formula::Expr::Name* name = e.as<formula::Expr::Name>();
  if (name == nullptr) return false;
  if (written_as_formula) return true;
  return find_defined_name(workbook.names, name->name, sheet_index) != nullptr ||
         find_table(workbook, name->name).has_value();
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
