#pragma once
// The formula rewrite that carries a table's new name into every formula.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/expr.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The node rewrite of a table rename: structured references to the old table and bare names equal to
// it (unless a defined name of that name exists for `sheet_index` or the workbook) take the new name.
formula::ExprPtr rename_table_in_expr(const formula::ExprPtr& node, std::string_view old_name,
                                      std::string_view new_name, const model::Workbook& workbook,
                                      std::size_t sheet_index);

// The tables' new names (old name, new name; ASCII case ignored in the old) carried into every
// formula at once: structured references everywhere (cells, defined names, rules, validations, chart
// series), bare names in cells unless a defined name of that name is seen from the cell's sheet. Each
// reference is renamed once, so a table may take the old name of another; of two pairs of one old
// name the first counts.
void rename_tables_in_formulas(model::Workbook& workbook, const std::vector<std::pair<std::string, std::string>>& renames);

// The workbook as an .xlsx save writes it when the save names a table otherwise (a name such as T1,
// which reads as a cell, or one another table took first): a copy whose tables carry their names in
// the file, and whose formulas that named a renamed table name its new name. None when the save keeps
// every table's name. `notices` (when given) receives a line for each renamed table, naming both names.
std::optional<model::Workbook> workbook_with_file_table_names(const model::Workbook& workbook,
                                                              std::vector<std::string>* notices = nullptr);

}  // namespace quorvel::engine
