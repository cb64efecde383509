#pragma once
// The page layout view's geometry: a sheet paginated as printing does, from A1 to as far as the view
// asks, with its pages in a grid on one canvas (units: the model's pixels, pages grown by the inverse
// of the print scale), and where rows, columns, cells and header or footer sections lie on it.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/paper/pagination.hpp"
#include "model/geometry.hpp"

namespace quorvel::engine {

struct PaperLayout {
  std::vector<PageBand> row_bands, col_bands;
  model::LineLayout row_lines, col_lines;
  double page_width = 0, page_height = 0;
  double margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  double header_distance = 0, footer_distance = 0;
  double page_gap = 14;
  float paper_width_pt = 612, paper_height_pt = 792;
  std::pair<std::size_t, std::size_t> print_row_bands{0, 0}, print_col_bands{0, 0};
  float scale = 1;
  bool rows_reach_end = false, cols_reach_end = false;
  model::PrintSettings settings;  // the sheet's page setup (headers and footers)
};

enum class PaperBandPart : std::uint8_t { Header, Footer };

struct HeaderFooterHit {
  std::size_t page_row = 0, page_col = 0;
  std::uint8_t section = 0;  // 0 left, 1 centre, 2 right
  PaperBandPart part = PaperBandPart::Header;
  friend bool operator==(const HeaderFooterHit&, const HeaderFooterHit&) = default;
};

// The layout of the sheet at `index`, reaching at least `min_row` and `min_col` (0-based); none for an
// index outside the list.
std::optional<PaperLayout> build_paper_layout(const model::SheetList& sheets, std::size_t index, std::uint32_t min_row,
                                              std::uint32_t min_col);

struct PaperPosition {
  double canvas = 0;     // the line's left (top) edge on the canvas
  double in_band = 0;    // its offset from the first line of its band
  std::size_t band = 0;  // the page column (row) it lies on
};
PaperPosition paper_column_x(const PaperLayout& layout, std::uint32_t col);
PaperPosition paper_row_y(const PaperLayout& layout, std::uint32_t row);
std::uint32_t paper_column_at(const PaperLayout& layout, double x);
std::uint32_t paper_row_at(const PaperLayout& layout, double y);
// The page column (row) under a canvas x (y): the boundary lies mid-gap.
std::size_t paper_page_column_at(const PaperLayout& layout, double x);
std::size_t paper_page_row_at(const PaperLayout& layout, double y);
// The left (top) edge of a page column (row) on the canvas.
double paper_page_left(const PaperLayout& layout, std::size_t page_col);
double paper_page_top(const PaperLayout& layout, std::size_t page_row);
// Whether the canvas point lies on the printable cells of a page.
bool paper_cell_at(const PaperLayout& layout, double x, double y);
std::optional<HeaderFooterHit> hit_test_header_footer(const PaperLayout& layout, double x, double y);

}  // namespace quorvel::engine
