#pragma once
// Adding a sheet to the sheet list, as Insert Sheet does it: inside the edit transaction the sheets
// after it keep their defined names; after the commit the book keeps a saved selection for it.

#include <cstddef>

#include "model/workbook.hpp"

namespace quorvel::engine {

struct OpenWorkbook;

namespace sheet {

// Puts the sheet at `at` (at most the sheet count) of the working copy; names scoped to a sheet at or
// after that index follow their sheet. Gives the index.
std::size_t insert_sheet_at(model::Workbook& workbook, std::size_t at, model::Sheet sheet);
// The saved selection (A1) of a sheet that the committed command inserted at `at`.
void insert_saved_selection(OpenWorkbook& book, std::size_t at);

}  // namespace sheet
}  // namespace quorvel::engine
