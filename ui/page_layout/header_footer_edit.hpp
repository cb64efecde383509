#pragma once
// Editing a page's header or footer in the page layout view: which text a page shows (first, even or
// default by its page number), opening the editor on a band, applying or dropping the edit, and the
// operations of the "Header & Footer" tab (elements, part switch, options). The sheet changes only
// through `pageLayout.headerFooter`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/grid_state.hpp"

namespace quorvel::engine {
struct PaperLayout;
}
namespace quorvel::model {
struct PrintSettings;
struct Sheet;
}
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::page_layout {

// The page's number: down the data pages' first column, then the next; 1 outside the data pages.
std::uint64_t header_footer_page_number(const engine::PaperLayout& layout, std::size_t page_row, std::size_t page_col);
// The number of data pages.
std::uint64_t header_footer_page_count(const engine::PaperLayout& layout);
// First for page 1 with `differentFirst`, even for even pages with `differentOddEven`, else default.
HeaderFooterVariant header_footer_variant(const model::PrintSettings& settings, std::uint64_t page);
// The command key of a variant and part: "header", "evenFooter", "firstHeader", …
std::string_view header_footer_key(HeaderFooterVariant variant, bool footer);
// The stored text of a variant and part.
const std::string& header_footer_text(const model::PrintSettings& settings, HeaderFooterVariant variant, bool footer);

// Opens the editor on one band of one page (section above 2 counts as 2); a click on another section
// of the open band only moves to it. False when the cell editor could not be committed.
bool start_header_footer_edit(UiApp& app, std::size_t sheet_index, const model::Sheet& sheet, std::size_t page_row,
                              std::size_t page_col, std::uint8_t section, bool footer);
// Closes the editor, returns the ribbon to its saved tab and sends the changed text (nothing when
// unchanged).
void apply_header_footer_edit(UiApp& app);
// Closes the editor and drops the change.
void end_header_footer_edit(UiApp& app);
// "Go to Header" (false) and "Go to Footer" (true): the edit applied and opened on the other part.
void switch_header_footer_part(UiApp& app, bool footer);
// "Different First Page" (`differentFirst`) and "Different Odd & Even Pages" (`differentOddEven`).
void set_header_footer_option(UiApp& app, std::string_view key, bool value);
// An element of the tab ("&[Page]", …) inserted at the cursor of the active section.
void insert_header_footer_text(UiApp& app, std::string_view text);

}  // namespace quorvel::ui::page_layout
