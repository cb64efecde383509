#pragma once
// Rewriting what names a sheet when a sheet is renamed, copied or deleted: every cell formula, defined
// name, chart series, chart source, sparkline and pivot source, and rule formula of the workbook.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formula/walk.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::sheet {

// The text (one leading "=" kept) with the step applied; unchanged when it does not parse or the
// rewritten tree equals the parsed one.
std::string rewrite_text(const std::string& text, const formula::RewriteStep& step);

// Applies the step to every formula cell (a cell changes only when its tree does), every defined
// name and every position text of every sheet (series names too when `literal_names`).
void rewrite_workbook_texts(model::Workbook& workbook, const formula::RewriteStep& step, bool literal_names);

// The defined names local to the source sheet, made local to its copy at `copy_index`, their formulas
// pointed at the copy.
std::vector<model::DefinedName> copy_sheet_scoped_names(const model::NameList& names,
                                                        std::size_t source_index, std::string_view source_name,
                                                        std::string_view copy_name, std::size_t copy_index);

}  // namespace quorvel::engine::sheet
