#pragma once
// The formula rewrite that carries a table's new name into every formula.

#include <cstddef>
#include <string_view>

#include "formula/expr.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The node rewrite of a table rename: structured references to the old table and bare names equal to
// it (unless a defined name of that name exists for `sheet_index` or the workbook) take the new name.
formula::ExprPtr rename_table_in_expr(const formula::ExprPtr& node, std::string_view old_name,
                                      std::string_view new_name, const model::Workbook& workbook,
                                      std::size_t sheet_index);

}  // namespace quorvel::engine
