#pragma once
// The budgets of the clipboard readers of outside text: the cells of the HTML flavour's grid and the
// fields of tab-separated text. Each is the product's own (HTML_CLIPBOARD_CELL_BUDGET cells, and no end
// to the fields) unless a fuzz harness lowers it for its process: there a larger grid only repeats the
// same paste of a cell for longer.

#include <cstddef>

namespace quorvel::engine {

std::size_t html_clipboard_cell_budget();
void set_html_clipboard_cell_budget(std::size_t cells);

std::size_t clipboard_text_field_budget();
void set_clipboard_text_field_budget(std::size_t fields);

}  // namespace quorvel::engine
