#include "engine/cmd/insert/table_rename.hpp"

#include "core/text.hpp"
#include "formula/walk.hpp"

namespace quorvel::engine {

formula::ExprPtr rename_table_in_expr(const formula::ExprPtr& node, std::string_view old_name,
                                      std::string_view new_name, const model::Workbook& workbook,
                                      std::size_t sheet_index) {
  if (const auto* s = node->as<formula::Expr::StructRef>()) {
    if (!core::equals_ascii_nocase(s->ref().table, old_name)) return node;
    formula::StructuredRef ref = s->ref();
    ref.table = std::string(new_name);
    return formula::make_expr(formula::Expr::StructRef{std::move(ref)});
  }
  if (const auto* n = node->as<formula::Expr::Name>()) {
    if (!core::equals_ascii_nocase(n->name, old_name)) return node;
    if (model::find_defined_name(workbook.names, n->name, sheet_index) != nullptr) return node;
    return formula::make_name(std::string(new_name));
  }
  return node;
}

}  // namespace quorvel::engine
