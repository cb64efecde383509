// The page layout view: its layout cache (grown in steps, kept while the records stay), the pages
// painted on the desk with the veil outside the printed data, and the ruler's ticks and labels.
#include "ui/page_layout/paper_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
    // The first page and, before it, the bottom strip of its shadow, moved 1.5 right and 2 down.
    std::size_t first_page = 0;
    while (first_page < list.size() && list[first_page].fill != Color::rgb(0xFF, 0xFF, 0xFF)) ++first_page;
    ASSERT_LT(first_page, list.size());
    ASSERT_GE(first_page, 2u);
    const platform::Shape& bottom = list[first_page - 1];
    EXPECT_EQ(bottom.fill, Color::rgba(0, 0, 0, dark ? 90 : 40));
    EXPECT_FLOAT_EQ(bottom.rect.min.x, list[first_page].rect.min.x + 1.5f);
    EXPECT_FLOAT_EQ(bottom.rect.max.y, list[first_page].rect.max.y + 2);
    EXPECT_FLOAT_EQ(list[first_page].rect.min.x, 14 * 0.8f);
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

// Which rectangles cover a pixel: its centre inside, left and top edges in, right and bottom out,
// as the renderer fills a rectangle's two triangles.
bool paper_covers(Rect r, float x, float y) { return x >= r.min.x && x < r.max.x && y >= r.min.y && y < r.max.y; }

// The desk is painted only where no page lies and each shadow only where its page does not, and
// still every pixel shows what the desk under all the pages, each shadow whole under its page,
// showed: desk and pages cover each pixel of the cell area exactly once, and the shadow strips cover
// each pixel as often as the whole shadows did where their own pages leave it.
TEST(PaperView, DeskAndShadowsPaintEachPixelOnce) {
  PaperLayoutCache cache;
  const auto wb = paper_book(400);
  platform::TextEngine text;
  platform::define_test_families(text);
  struct Case {
    Rect cells;
    float scroll_x, scroll_y, scale;
  };
  // At 100 % and 50 %, at the top and scrolled to pages cut by the edges, at a fractional offset.
  const Case cases[] = {{Rect{{18, 18}, {700, 500}}, 0, 0, 0.8f},
                        {Rect{{18, 18}, {700, 500}}, 0, 0, 0.4f},
                        {Rect{{30.5f, 21}, {611, 407.5f}}, 733.3f, 1900.7f, 0.4f},
                        {Rect{{0, 0}, {640, 480}}, 50, 1061, 0.13f}};
  for (const Case& c : cases) {
    const auto l = paper_layout_for_view(cache, 1, wb, 0, c.cells.width(), c.cells.height(), c.scroll_x, c.scroll_y);
    ASSERT_TRUE(l);
    const PaperScreen screen{c.cells, c.scroll_x, c.scroll_y, c.scale};
    platform::ShapeList list;
    platform::Painter p(list, &text, 0, Rect::everything());
    std::vector<PagePaintArea> areas;
    paint_paper_pages(p, *l, screen, paper_colors(false), "Click to add data", false, nullptr, areas);
    std::vector<Rect> desk, pages, strips;
    for (const platform::Shape& s : list.shapes()) {
      if (s.kind != platform::ShapeKind::Rect || s.rect.empty()) continue;
      if (s.fill == Color::rgb(0xDE, 0xDE, 0xDE)) desk.push_back(s.rect);
      if (s.fill == Color::rgb(0xFF, 0xFF, 0xFF)) pages.push_back(s.rect);
      if (s.fill == Color::rgba(0, 0, 0, 40)) strips.push_back(s.rect);
    }
    ASSERT_FALSE(pages.empty());
    std::size_t wrong = 0, shadowed = 0;
    for (float y = std::floor(c.cells.min.y) + 0.5f; y < c.cells.max.y; ++y)
      for (float x = std::floor(c.cells.min.x) + 0.5f; x < c.cells.max.x; ++x) {
        if (!paper_covers(c.cells, x, y)) continue;
        std::size_t on_desk = 0, on_page = 0, on_strip = 0, under_shadow = 0;
        for (const Rect& r : desk) on_desk += paper_covers(r, x, y);
        for (const Rect& r : pages) {
          const bool here = paper_covers(r, x, y);
          on_page += here;
          // A whole shadow showed here unless its own page, painted over it, covers the pixel.
          under_shadow += !here && paper_covers(Rect{{r.min.x + 1.5f, r.min.y + 2}, {r.max.x + 1.5f, r.max.y + 2}}, x, y);
        }
        for (const Rect& r : strips) on_strip += paper_covers(r, x, y);
        wrong += on_desk + on_page != 1 || on_strip != under_shadow;
        shadowed += on_strip > 0;
      }
    EXPECT_EQ(wrong, 0u) << "cells " << c.cells.min.x << "," << c.cells.min.y << " scale " << c.scale;
    EXPECT_GT(shadowed, 0u);
  }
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
