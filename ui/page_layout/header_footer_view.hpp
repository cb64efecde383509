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

// Paints every visible page's header and footer (an open edit's band is the editor's).
void paint_header_footer_areas(UiApp& app, platform::Context& ctx, platform::Painter& painter,
                               const engine::PaperLayout& layout, const PaperScreen& screen,
                               const model::Workbook& workbook, std::size_t sheet_index);

// The header and footer half of the view's interaction, once a frame after painting: the pending
// start, clicks on bands, Escape and the editor. True when the pointer's click belonged to a band or
// the editor (the grid then leaves it alone).
bool header_footer_interact(UiApp& app, platform::Context& ctx, const platform::Response& grid,
                            const engine::PaperLayout& layout, const PaperScreen& screen, std::size_t sheet_index);

}  // namespace quorvel::ui::page_layout
