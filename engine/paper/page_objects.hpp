#pragma once
// The floating content of a sheet drawn over a page's cells: sparklines in their cells, pictures,
// shapes with their texts and charts, in that order, placed against the page's main block and cut
// at its edges, so an object across a page break shows its part on each page and nothing is drawn
// over repeated title rows or columns. Slicers, notes and comments do not print.

#include <cstddef>
#include <cstdint>

#include "engine/paper/page_renderer.hpp"
#include "engine/picture_codec.hpp"

namespace quorvel::engine {

// Pictures enter the page at 150 pixels an inch of their printed size, at most 4,000 a side and never
// enlarged; a picture whose header gives more pixels than this is not printed.
inline constexpr std::uint32_t PRINT_PICTURE_PPI = 150;
inline constexpr std::uint32_t PRINT_PICTURE_MAX_SIDE = 4000;
inline constexpr std::uint64_t PRINT_PICTURE_MAX_PIXELS = 60'000'000;
inline constexpr std::size_t PRINT_SPARKLINE_VALUES = 10'000;
inline constexpr std::size_t PRINT_SHAPE_LINES = 500;
// The colour of a sparkline whose colour is automatic: 0x156082.
inline constexpr std::uint32_t SPARKLINE_AUTO_COLOR = 0x156082;

// `lookups` (of the same sheet), when given, finds the sparklines of the block without a look at each.
void draw_page_objects(pdf::PdfPage& page, const PageBlock& main_block, const model::Sheet& sheet,
                       std::size_t sheet_index, const model::Workbook& workbook,
                       const PrintSheetLookups* lookups = nullptr);

// The pixel size a picture printed w x h points wide is reduced to fit: 150 per inch, 1 to 4,000.
PixelSize print_picture_target(float w, float h);

}  // namespace quorvel::engine
