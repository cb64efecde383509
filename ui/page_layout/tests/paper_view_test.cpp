// The page layout view: its layout cache (grown in steps, kept while the records stay), the pages
// painted on the desk with the veil outside the printed data, and the ruler's ticks and labels.
#include "ui/page_layout/paper_view.hpp"

#include <gtest/gtest.h>

#include "engine/paper/paper_layout.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::page_layout::paper_view_test {
namespace {

using platform::Color;
using platform::Rect;

std::shared_ptr<const model::Workbook> paper_book(std::uint32_t last_row = 30) {
  model::Workbook wb = model::new_workbook();
  model::Sheet s = *wb.sheets[0];
  model::set_cell_value(s, last_row, 3, core::Value::number(1));
  wb.sheets[0] = std::make_shared<const model::Sheet>(std::move(s));
  return std::make_shared<const model::Workbook>(std::move(wb));
}

TEST(PaperView, LayoutsGrowInStepsAndLastWhileTheRecordsStay) {
  PaperLayoutCache cache;
  const auto wb = paper_book();
  auto a = paper_layout_for_view(cache, 1, wb, 0, 1000, 800, 0, 0);
  ASSERT_TRUE(a);
  const std::uint64_t builds = cache.builds;
  EXPECT_EQ(paper_layout_for_view(cache, 1, wb, 0, 1000, 800, 0, 50), a);  // a small scroll: the same layout
  EXPECT_EQ(cache.builds, builds);
  // Far down: rows rounded up to a multiple of 512.
  auto far = paper_layout_for_view(cache, 1, wb, 0, 1000, 800, 0, 20 * 3000);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->row_bands.back().last % 512, 0u);
  EXPECT_GE(far->row_bands.back().last, 3000u);
  // Another record of the workbook (an edit), another window or a bad sheet: built again or none.
  const auto edited = paper_book(31);
  (void)paper_layout_for_view(cache, 1, edited, 0, 1000, 800, 0, 0);
  EXPECT_EQ(cache.workbook_key, edited.get());
  (void)paper_layout_for_view(cache, 2, edited, 0, 1000, 800, 0, 0);
  EXPECT_EQ(cache.book, 2u);
  EXPECT_FALSE(paper_layout_for_view(cache, 2, edited, 5, 1000, 800, 0, 0));
  // Covering a cell adds 64 rows and 8 columns and never shrinks.
  paper_layout_covering(cache, 2, edited, 0, 10'000, 100);
  EXPECT_GE(cache.layout->row_bands.back().last, 10'064u);
  EXPECT_GE(cache.layout->col_bands.back().last, 108u);
  const std::uint64_t covered = cache.builds;
  paper_layout_covering(cache, 2, edited, 0, 5, 5);
  EXPECT_EQ(cache.builds, covered);
}

TEST(PaperView, PagesOnTheDeskWithTheVeilOutsideTheData) {
  PaperLayoutCache cache;
  const auto wb = paper_book();
  const auto l = paper_layout_for_view(cache, 1, wb, 0, 2000, 1400, 0, 0);
  ASSERT_TRUE(l);
  platform::TextEngine text;
  platform::define_test_families(text);
  for (const bool dark : {false, true}) {
    platform::ShapeList list;
    platform::Painter p(list, &text, 0, Rect::everything());
    const PaperScreen screen{Rect{{0, 0}, {2000, 1400}}, 0, 0, 0.8f};
    struct Recorder final : PageCellPainter {
      std::vector<PagePaintArea> cells_at;
      void paint(platform::Painter&, const PagePaintArea& a, bool selection) override {
        if (!selection) cells_at.push_back(a);
      }
    } recorder;
    std::vector<PagePaintArea> areas;
    paint_paper_pages(p, *l, screen, paper_colors(dark), "Click to add data", dark, &recorder, areas);
    const std::vector<PagePaintArea>& cells_at = recorder.cells_at;
    EXPECT_EQ(list[0].fill, dark ? Color::rgb(0x3A, 0x3A, 0x3A) : Color::rgb(0xDE, 0xDE, 0xDE));
    EXPECT_EQ(list[1].fill, Color::rgba(0, 0, 0, dark ? 90 : 40));
    EXPECT_FLOAT_EQ(list[1].rect.min.x, list[2].rect.min.x + 1.5f);
    EXPECT_FLOAT_EQ(list[2].rect.min.x, 14 * 0.8f);
    ASSERT_GE(areas.size(), 2u);
    EXPECT_EQ(areas[0].first_row, 0u);
    EXPECT_EQ(areas[0].first_col, 0u);
    EXPECT_EQ(cells_at.size(), areas.size());
    std::size_t veils = 0, invitations = 0;
    for (const platform::Shape& s : list.shapes()) {
      veils += s.kind == platform::ShapeKind::Rect && s.fill == Color::rgba(255, 255, 255, 191);
      if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == "Click to add data") {
        ++invitations;
        ASSERT_FALSE(s.galley->glyphs.empty());
        EXPECT_EQ(s.galley->glyphs[0].color, Color::rgb(0x96, 0x96, 0x96));
      }
    }
    // The data (A1:D31) lies on the first page; every other page shown is veiled.
    EXPECT_EQ(veils, areas.size() - 1);
    EXPECT_EQ(invitations, areas.size() - 1);
  }
}

TEST(PaperView, RulerMarks) {
  std::vector<RulerMark> m;
  // Inches at 96 px: quarter ticks, 4 px at the half, labels from 1 on.
  ruler_marks(0, 300, 96, 4, true, m);
  ASSERT_GE(m.size(), 9u);
  EXPECT_FALSE(m[0].label);
  EXPECT_FLOAT_EQ(m[0].length, 6);
  EXPECT_FLOAT_EQ(m[1].length, 2.5f);
  EXPECT_FLOAT_EQ(m[2].length, 4);
  EXPECT_TRUE(m[4].label);
  EXPECT_FLOAT_EQ(m[4].at, 96);
  // Centimetres: half ticks of 2.5.
  ruler_marks(0, 200, 96 / 2.54f, 2, false, m);
  EXPECT_FLOAT_EQ(m[1].length, 2.5f);
  // One inch under 22 px: labels every ceil(22 / P) units, no subdivisions under 3.5 px.
  ruler_marks(0, 400, 10, 4, true, m);
  for (const RulerMark& r : m) {
    EXPECT_EQ(r.k % 4, 0);
    if (r.label) EXPECT_EQ((r.k / 4) % 3, 0);
  }
  ruler_marks(0, 400, 1.5f, 4, true, m);
  EXPECT_TRUE(m.empty());
  ruler_marks(0, 1e9f, 96, 4, true, m);
  EXPECT_LE(m.size(), 4001u);
}

TEST(PaperView, RulersOnlyWithTheirBand) {
  PaperLayoutCache cache;
  const auto l = paper_layout_for_view(cache, 1, paper_book(), 0, 1000, 800, 0, 0);
  platform::TextEngine text;
  platform::define_test_families(text);
  platform::ShapeList list;
  platform::Painter p(list, &text, 0, Rect::everything());
  paint_rulers(p, Rect{{0, 0}, {1000, 800}}, *l, PaperScreen{Rect{{18, 10}, {1000, 800}}, 0, 0, 0.8f}, paper_colors(false), true, false);
  EXPECT_EQ(list.size(), 0u);
  paint_rulers(p, Rect{{0, 0}, {1000, 800}}, *l, PaperScreen{Rect{{18, 18}, {1000, 800}}, 0, 0, 0.8f}, paper_colors(false), true, false);
  ASSERT_GT(list.size(), 10u);
  EXPECT_EQ(list[0].fill, Color::rgb(0xF3, 0xF3, 0xF3));
  EXPECT_EQ(list[1].rect, (Rect{{0, 0}, {18, 800}}));
  platform::ShapeList rtl;
  platform::Painter q(rtl, &text, 0, Rect::everything());
  paint_rulers(q, Rect{{0, 0}, {1000, 800}}, *l, PaperScreen{Rect{{0, 18}, {982, 800}}, 0, 0, 0.8f}, paper_colors(false), true, true);
  EXPECT_EQ(rtl[1].rect, (Rect{{982, 0}, {1000, 800}}));
}

}  // namespace
}  // namespace quorvel::ui::page_layout::paper_view_test
