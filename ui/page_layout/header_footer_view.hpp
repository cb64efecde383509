#pragma once
// The header and footer bands of the page layout view's pages: their texts, the outline and hint of
// the band under the pointer, and the open editor's three section boxes; and the view's interaction
// with them (a click opens or applies, Escape drops).

#include <array>
#include <cstddef>
#include <memory>

#include "ui/page_layout/paper_view.hpp"
#include "ui/platform/context.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::page_layout {

// The three section boxes of a page's header (or footer) band on the screen: left, centre, right.
std::array<platform::Rect, 3> header_footer_section_rects(const engine::PaperLayout& layout, const PaperScreen& screen,
                                                          std::size_t page_row, std::size_t page_col, bool footer);

// The expanded header and footer texts of the pages painted lately, by page number and band: kept
// while the sheet record, the book's name and path, the page count and the clock's minute (of the
// date and time fields) stay, so that a frame over the same pages expands nothing.
struct HeaderFooterTextCache {
  struct Kept;
  std::shared_ptr<Kept> kept;
  std::uint64_t expansions = 0;  // texts expanded, for tests
};

// Paints every visible page's header and footer (an open edit's band is the editor's).
void paint_header_footer_areas(UiApp& app, platform::Context& ctx, platform::Painter& painter,
                               const engine::PaperLayout& layout, const PaperScreen& screen,
                               const model::Workbook& workbook, std::size_t sheet_index, HeaderFooterTextCache& cache);

// The header and footer half of the view's interaction, once a frame after painting: the pending
// start, clicks on bands, Escape and the editor. True when the pointer's click belonged to a band or
// the editor (the grid then leaves it alone).
bool header_footer_interact(UiApp& app, platform::Context& ctx, const platform::Response& grid,
                            const engine::PaperLayout& layout, const PaperScreen& screen, std::size_t sheet_index);

}  // namespace quorvel::ui::page_layout
