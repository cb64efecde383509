// The page layout view's geometry: page and margin sizes by scale, bands from A1 with the print
// range's pages named, the mid-gap page boundary, cells and margins under a point, hidden columns,
// header and footer sections, and layouts that reach as far as asked.
#include "engine/paper/paper_layout.hpp"

#include <gtest/gtest.h>

#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::print_paper_layout_test {
namespace {

model::SheetList paper_sheets(std::uint16_t scale = 100, std::optional<core::RangeRef> area = std::nullopt) {
  model::Sheet s = model::new_sheet("Sheet1");
  s.print.scale = scale;
  s.print.print_area = area;
  model::set_cell_value(s, 60, 12, core::Value::number(1));  // used range A1:M61
  model::SheetList list;
  list.push_back(std::make_shared<const model::Sheet>(std::move(s)));
  return list;
}

TEST(PaperLayout, LetterPagesAtFullAndHalfScale) {
  const auto full = build_paper_layout(paper_sheets(), 0, 0, 0);
  ASSERT_TRUE(full);
  EXPECT_DOUBLE_EQ(full->page_width, 816);
  EXPECT_DOUBLE_EQ(full->page_height, 1056);
  EXPECT_NEAR(full->margin_left, 67.2, 1e-4);
  EXPECT_NEAR(full->margin_top, 72, 1e-4);
  EXPECT_DOUBLE_EQ(full->page_gap, 14);
  EXPECT_FLOAT_EQ(full->paper_width_pt, 612);
  const auto half = build_paper_layout(paper_sheets(50), 0, 0, 0);
  ASSERT_TRUE(half);
  EXPECT_DOUBLE_EQ(half->page_width, 1632);
  EXPECT_DOUBLE_EQ(half->page_height, 2112);
  EXPECT_DOUBLE_EQ(half->page_gap, 28);
  EXPECT_FALSE(build_paper_layout(paper_sheets(), 1, 0, 0));
}

TEST(PaperLayout, BandsStartAtA1AndNameThePrintRangesPages) {
  const auto l = build_paper_layout(paper_sheets(100, core::RangeRef{{9, 2}, {19, 5}}), 0, 0, 0);
  ASSERT_TRUE(l);
  ASSERT_FALSE(l->row_bands.empty());
  EXPECT_EQ(l->row_bands.front().first, 0u);
  EXPECT_EQ(l->col_bands.front().first, 0u);
  const auto& [r0, r1] = l->print_row_bands;
  EXPECT_LE(l->row_bands[r0].first, 9u);
  EXPECT_GE(l->row_bands[r1].last, 19u);
  EXPECT_LE(l->col_bands[l->print_col_bands.first].first, 2u);
  // Far rows asked for: the bands run there, not to the end.
  const auto far = build_paper_layout(paper_sheets(), 0, 5000, 0);
  EXPECT_EQ(far->row_bands.back().last, 5000u);
  EXPECT_FALSE(far->rows_reach_end);
  const auto all = build_paper_layout(paper_sheets(), 0, 2'000'000, 20'000);
  EXPECT_TRUE(all->rows_reach_end);
  EXPECT_TRUE(all->cols_reach_end);
  EXPECT_GT(all->row_bands.size(), 2000u);  // not capped at the print run's limit
}

TEST(PaperLayout, PointsOnPagesGapsAndMargins) {
  const auto l = build_paper_layout(paper_sheets(), 0, 200, 40);
  ASSERT_TRUE(l);
  ASSERT_GE(l->col_bands.size(), 2u);
  const double right_of_first = paper_page_left(*l, 0) + l->page_width;
  EXPECT_EQ(paper_page_column_at(*l, right_of_first + 6), 0u);  // left half of the gap
  EXPECT_EQ(paper_page_column_at(*l, right_of_first + 8), 1u);  // right half
  EXPECT_FALSE(paper_cell_at(*l, right_of_first + 3, 200));     // in the gap
  EXPECT_FALSE(paper_cell_at(*l, 14 + 30, 200));                // in the left margin
  EXPECT_TRUE(paper_cell_at(*l, 14 + 67.2 + 5, 14 + 72 + 5));
  // Left of the margin: the band's first column; past the band's last: that last column.
  EXPECT_EQ(paper_column_at(*l, 14 + 10), l->col_bands[0].first);
  EXPECT_EQ(paper_column_at(*l, right_of_first - 1), l->col_bands[0].last);
  EXPECT_EQ(paper_column_at(*l, paper_page_left(*l, 1) + l->margin_left + 1), l->col_bands[1].first);
  // A column's position and back.
  const PaperPosition c3 = paper_column_x(*l, 3);
  EXPECT_DOUBLE_EQ(c3.canvas, 14 + l->margin_left + 3 * model::new_sheet("x").default_col_width);
  EXPECT_EQ(paper_column_at(*l, c3.canvas), 3u);
  EXPECT_EQ(paper_column_at(*l, c3.canvas - 0.01), 2u);
  const PaperPosition second = paper_column_x(*l, l->col_bands[1].first);
  EXPECT_EQ(second.band, 1u);
  EXPECT_DOUBLE_EQ(second.in_band, 0);
  // Beyond every band: the last band, continuing right.
  const PaperPosition beyond = paper_column_x(*l, 16000);
  EXPECT_EQ(beyond.band, l->col_bands.size() - 1);
  EXPECT_GT(beyond.in_band, 0);
  const PaperPosition r10 = paper_row_y(*l, 10);
  EXPECT_EQ(paper_row_at(*l, r10.canvas + 1), 10u);
}

TEST(PaperLayout, HiddenColumnsHaveNoWidth) {
  model::Sheet s = model::new_sheet("Sheet1");
  model::LineInfo hidden;
  hidden.hidden = true;
  s.cols.edit()[2] = hidden;
  model::SheetList list;
  list.push_back(std::make_shared<const model::Sheet>(s));
  const auto l = build_paper_layout(list, 0, 10, 10);
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(paper_column_x(*l, 2).canvas, paper_column_x(*l, 3).canvas);
  for (double x = paper_column_x(*l, 1).canvas; x < paper_column_x(*l, 4).canvas; x += 0.5)
    EXPECT_NE(paper_column_at(*l, x), 2u) << x;
}

TEST(PaperLayout, HeaderAndFooterSections) {
  const auto l = build_paper_layout(paper_sheets(), 0, 0, 0);
  ASSERT_TRUE(l);
  const double left = paper_page_left(*l, 0), top = paper_page_top(*l, 0);
  struct Case {
    double x, y;
    std::optional<HeaderFooterHit> hit;
  };
  const Case cases[] = {
      {left + 1, top + 1, HeaderFooterHit{0, 0, 0, PaperBandPart::Header}},
      {left + l->page_width - 1, top + l->page_height - 1, HeaderFooterHit{0, 0, 2, PaperBandPart::Footer}},
      {left + l->page_width / 2, top + l->margin_top - 1, HeaderFooterHit{0, 0, 1, PaperBandPart::Header}},
      {left + l->page_width / 2, top + l->page_height / 2, std::nullopt},
      {left - 2, top + 1, std::nullopt},  // in the gap
  };
  for (const Case& c : cases) EXPECT_EQ(hit_test_header_footer(*l, c.x, c.y), c.hit) << c.x << "," << c.y;
}

}  // namespace
}  // namespace quorvel::engine::print_paper_layout_test
