#pragma once
// The printed pages of a print run drawn into one PDF document: each page's blocks of cells (fills,
// data bars, gridlines, borders, content and headings), its header and footer; the drawing record
// of one printed cell and which cells get one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "display/conditional_format_eval.hpp"
#include "engine/paper/pagination.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "pdf/document.hpp"

namespace quorvel::engine {

// One block of a page: the crossing of one row range with one column range, with the page
// positions of its line boundaries (one more than its lines).
struct PageBlock {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  std::vector<float> xs, ys;
  float p = 0.75f;  // points per pixel
  float s = 1.0f;   // print scale
  const model::Sheet* sheet = nullptr;
  std::vector<core::RangeRef> merges;  // the sheet's merged areas that overlap the block
};

// The drawing record of one printed cell.
struct PrintCell {
  std::uint32_t row = 0, col = 0;
  model::Font font;
  model::Alignment align;
  model::Borders borders;
  model::FormatText num_fmt = model::general_format_text();
  std::optional<display::CfCellFormat> cf;
  std::optional<std::uint32_t> fill;  // packed colour
};

// Packed colour: red | green << 8 | blue << 16.
constexpr std::uint32_t pack_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}
constexpr std::uint32_t pack_hex(std::uint32_t rrggbb) {
  return pack_rgb(std::uint8_t(rrggbb >> 16), std::uint8_t(rrggbb >> 8), std::uint8_t(rrggbb));
}
// A colour resolved against the theme; automatic gives none.
std::optional<std::uint32_t> print_color(const model::Color& color, const model::Theme& theme);

// What the pages of one sheet look up cell by cell and block by block, gathered once for a run: the
// sheet's tables, merged areas and sparklines by the cells they cover, and its conditional formats'
// statistics.
// A run's thread keeps one for the sheet it draws (it is not shared between threads).
class PrintSheetLookups {
 public:
  explicit PrintSheetLookups(const model::Sheet& sheet);
  const model::Sheet& sheet() const { return *sheet_; }
  // The first table of the sheet's list whose range holds the cell, or none.
  const model::Table* table_at(std::uint32_t row, std::uint32_t col) const;
  // Whether one of the sheet's merged areas holds the cell.
  bool in_merge(std::uint32_t row, std::uint32_t col) const;
  // The sheet's merged areas that overlap the area, in the sheet's order.
  std::vector<core::RangeRef> merges_over(const core::RangeRef& area) const;
  // The positions in the sheet's list of the sparklines whose cells lie in the area, in order.
  std::vector<std::uint32_t> sparklines_in(const core::RangeRef& area) const;
  // The conditional formats' cache; none when the sheet has no conditional formats.
  display::CfStatsCache* cf() { return cf_ ? &*cf_ : nullptr; }

 private:
  const model::Sheet* sheet_;
  display::RangeIndex tables_, merges_, sparklines_;
  std::optional<display::CfStatsCache> cf_;
  mutable std::vector<std::uint32_t> found_;
};

// `lookups` (of the same sheet), when given, finds the cell's table without a look at every table.
PrintCell print_cell_format(const model::Workbook& workbook, std::size_t sheet_index, const model::Sheet& sheet,
                            std::uint32_t row, std::uint32_t col, display::CfStatsCache* cf,
                            const PrintSheetLookups* lookups = nullptr);
bool keep_print_cell(const PrintCell& cell, const std::vector<core::RangeRef>& merges, const model::Sheet& sheet);
std::vector<PrintCell> collect_print_cells(const std::vector<core::CellRef>& candidates,
                                           const std::vector<core::RangeRef>& merges, const model::Sheet& sheet,
                                           std::size_t sheet_index, const model::Workbook& workbook,
                                           display::CfStatsCache* cf, const PrintSheetLookups* lookups = nullptr);

struct PdfRect {
  float x = 0, y = 0, w = 0, h = 0;
};
PdfRect block_cell_rect(const PageBlock& block, const core::RangeRef& cells);
void draw_cell_border(pdf::PdfPage& page, const model::BorderLine& line, const model::Theme& theme, float x1, float y1,
                      float x2, float y2, float p);

// The third pass over a block's records: the cell's picture or its shown value as text.
void draw_cell_content(pdf::PdfPage& page, const PageBlock& block, const PrintCell& cell, const PdfRect& rect,
                       bool anchor, const model::Sheet& sheet, const model::Workbook& workbook);

// The header and footer of one page.
struct HeaderFooterContext;
void draw_header_footer(pdf::PdfPage& page, const SheetPagination& pagination, std::size_t index_in_sheet,
                        const HeaderFooterContext& context);

struct RenderedPdf {
  std::string bytes;  // none when the file went to an output
  std::size_t pages = 0;
  std::uint64_t size = 0;   // the file's bytes
  bool over_limit = false;  // the document passed the writer's limit and misses part of its drawing
};
// `now_seconds` is the moment the date and time codes show (seconds since 1970, UTC); none reads the clock.
RenderedPdf render_pdf_pages(const model::Workbook& workbook, const std::vector<SheetPagination>& paginations,
                             std::string_view title, std::string_view path,
                             std::optional<double> now_seconds = std::nullopt);

// Where the file of a run goes while its pages are drawn: `write` takes its next bytes, `restart`
// drops all it took so far (the file begins again).
struct PdfOutput {
  std::function<void(std::string_view)> write;
  std::function<void()> restart;
};
// render_pdf_pages with the file's bytes handed to `output` as the pages are drawn, in order, the
// same bytes in the end. Over the limit, what the output took is no file.
RenderedPdf render_pdf_pages_to(const model::Workbook& workbook, const std::vector<SheetPagination>& paginations,
                                std::string_view title, std::string_view path, const PdfOutput& output,
                                std::optional<double> now_seconds = std::nullopt);

// Page `page` of the run (0-based, counted over all the paginations) on a page of its own, drawn
// exactly as render_pdf_pages draws it into the document; none past the last page. What the print
// preview shows.
std::optional<pdf::PdfPage> render_pdf_page(const model::Workbook& workbook,
                                            const std::vector<SheetPagination>& paginations, std::size_t page,
                                            std::string_view title, std::string_view path,
                                            std::optional<double> now_seconds = std::nullopt);

}  // namespace quorvel::engine
