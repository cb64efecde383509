/*
 * Draws PDF pages through PdfPage, reads them back with PagePicture::read and compares the
 * resulting marks with what was drawn. The first test checks kinds, order and numbers of the
 * marks, the second the pairing of clips and restores. The third paints two pictures in a harness
 * window, one after the other, and follows the texture of the first from frame to frame. Marks are
 * looked up by index, so a drawing call added in the middle of the first page shifts the checks
 * that come after it.
 */
#include "ui/printing/page_picture.hpp"

#include <gtest/gtest.h>

#include "ui/platform/harness.hpp"

#include <cmath>
#include <vector>

namespace quorvel::ui::printing {
namespace {

using Kind = PageMark::Kind;

// Each drawing operation of a page read back as the marks the preview draws, in page points from the
// top-left corner.
TEST(PagePicture, ReadsEachOperationBack) {
  pdf::PdfPage page(612, 792);
  page.fill_rect(10, 20, 30, 40, 0x0000FF);
  page.stroke_rect(50, 60, 70, 80, 1.5f, 0x00FF00);
  // Dash and gap lengths, expected back as the dash and gap of mark 2.
  const float dash[] = {3, 1.5f};
  page.draw_line(5, 6, 105, 6, 0.75f, 0x112233, dash);
  const pdf::PdfPoint triangle[] = {{0, 0}, {10, 0}, {5, 8}};
  page.draw_polygon(triangle, 0xABCDEF, std::nullopt);
  page.draw_circle(300, 300, 10, 0x808080, std::nullopt);
  // Saving leaves no mark of its own: the eleven calls on this page give ten marks.
  page.save_state();
  page.clip_rect(100, 100, 50, 20);
  // Parentheses and the backslash delimit and escape in PDF strings, and the last letters lie
  // outside ASCII, so this text tests escaping and encoding together. The literal is split before
  // the 5 because a hex escape takes in all hex digits that follow it.
  page.draw_text(102, 115, 11, pdf::StandardFont::HelveticaBold, 0x0000C0, "(a) \\ caf\xC3\xA9 \xE2\x82\xAC" "5");
  page.restore_state();
  page.draw_text(200, 400, 9, pdf::StandardFont::TimesItalic, 0, "up", -1.5707964f);
  // Four bytes for each of the 2 by 2 pixels, 16 in all.
  const std::vector<std::uint8_t> rgba(4 * 2 * 2, 200);
  page.draw_image(400, 500, 20, 10, rgba, 2, 2);

  const auto picture = PagePicture::read(page);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 612);
  EXPECT_EQ(picture->height(), 792);
  std::vector<Kind> kinds;
  for (const PageMark& m : picture->marks()) kinds.push_back(m.kind);
  // The indexes below follow this list: 0 and 1 are the rectangles, 2 the line, 3 the polygon, 4
  // the circle, 5 the clip, 6 and 8 the texts, 7 the restore and 9 the image.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Rect, Kind::Rect, Kind::Path, Kind::Path, Kind::Path, Kind::Clip,
                                      Kind::Text, Kind::Restore, Kind::Text, Kind::Image}));
  const auto& m = picture->marks();
  auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  EXPECT_TRUE(m[0].filled && !m[0].stroked && m[0].fill == 0x0000FFu);
  EXPECT_TRUE(near(m[0].x, 10) && near(m[0].y, 20) && near(m[0].w, 30) && near(m[0].h, 40));
  EXPECT_TRUE(!m[1].filled && m[1].stroked && m[1].stroke == 0x00FF00u && near(m[1].width, 1.5f));
  EXPECT_TRUE(near(m[1].x, 50) && near(m[1].y, 60) && near(m[1].w, 70) && near(m[1].h, 80));
  EXPECT_EQ(m[2].count, 2u);
  EXPECT_TRUE(near(m[2].dash, 3) && near(m[2].gap, 1.5f) && m[2].stroke == 0x112233u);
  // Three corners give three points; the closing edge is carried by the closed flag, not by a
  // repeated first point.
  EXPECT_TRUE(m[3].filled && m[3].closed && m[3].count == 3u && m[3].fill == 0xABCDEFu);
  EXPECT_TRUE(m[4].filled && m[4].count > 16u);  // the circle's curves as points
  EXPECT_TRUE(near(m[5].x, 100) && near(m[5].y, 100) && near(m[5].w, 50) && near(m[5].h, 20));
  EXPECT_TRUE(near(m[6].x, 102) && near(m[6].y, 115) && near(m[6].size, 11) && m[6].fill == 0x0000C0u);
  EXPECT_EQ(m[6].font, std::uint8_t(pdf::StandardFont::HelveticaBold));
  // For a text mark, first is the index of its string in texts().
  EXPECT_EQ(picture->texts()[m[6].first], "(a) \\ caf\xC3\xA9 \xE2\x82\xAC" "5");
  EXPECT_EQ(m[8].font, std::uint8_t(pdf::StandardFont::TimesItalic));
  EXPECT_NEAR(m[8].angle, -1.5707964f, 1e-3);
  EXPECT_EQ(picture->texts()[m[8].first], "up");
  EXPECT_TRUE(near(m[9].x, 400) && near(m[9].y, 500) && near(m[9].w, 20) && near(m[9].h, 10));
  // Images are numbered apart from texts: this one is 0 although two texts were read before it.
  EXPECT_EQ(m[9].first, 0u);
}

// Clips nest with the saved states: each restore takes back the clips of its own level only.
TEST(PagePicture, ClipsFollowTheSavedStates) {
  pdf::PdfPage page(200, 200);
  page.save_state();
  page.clip_rect(0, 0, 100, 100);
  page.save_state();
  page.clip_rect(10, 10, 20, 20);
  page.fill_rect(0, 0, 200, 200, 0);
  page.restore_state();
  page.fill_rect(0, 0, 200, 200, 0);
  page.restore_state();
  page.restore_state();  // nothing open: nothing happens
  const auto picture = PagePicture::read(page);
  std::vector<Kind> kinds;
  for (const PageMark& m : picture->marks()) kinds.push_back(m.kind);
  // Nine calls give six marks: the two saves and the surplus restore leave none.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Clip, Kind::Clip, Kind::Rect, Kind::Restore, Kind::Rect, Kind::Restore}));
}

}  // namespace
}  // namespace quorvel::ui::printing

namespace quorvel::ui::printing {
namespace {

// A page with one picture drawn on the screen: its image becomes a texture of the window, drawn
// where the page puts it; preparing another page frees it; a picture may outlive its window.
TEST(PagePicture, ImagesAreTheWindowsTexturesOfThePagePreparedLast) {
  auto page_with_image = [](std::uint8_t grey) {
    pdf::PdfPage page(200, 100);
    // 4 by 2 pixels of four bytes, 32 in all; the grey value fills the alpha byte too.
    const std::vector<std::uint8_t> rgba(4 * 4 * 2, grey);
    page.draw_image(10, 20, 40, 20, rgba, 4, 2);
    page.draw_text(60, 30, 10, pdf::StandardFont::Helvetica, 0, "caption");
    return PagePicture::read(page);
  };
  std::unique_ptr<PagePicture> first = page_with_image(100), second = page_with_image(200);
  // The app captures this pointer by reference, so assigning it later changes which picture the
  // next frame prepares and paints.
  PagePicture* shown = first.get();
  platform::LambdaApp app([&](platform::Context& ctx) {
    shown->prepare(ctx, 2);
    shown->paint(ctx.painter(), {100, 50});
  });
  auto h = std::make_unique<platform::Harness>(app);
  auto f = h->frame();
  const platform::Shape* image = nullptr;
  bool caption = false;
  for (const platform::Shape& s : f.shapes.shapes()) {
    if (s.kind == platform::ShapeKind::Image) image = &s;
    if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == "caption") caption = true;
  }
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(caption);
  // At scale 2 from the origin (100, 50), the image placed at (10, 20) starts at 100 + 2 * 10 =
  // 120 and 50 + 2 * 20 = 90. Its width of 40 ends at 120 + 80 = 200.
  EXPECT_FLOAT_EQ(image->rect.min.x, 120);
  EXPECT_FLOAT_EQ(image->rect.min.y, 90);
  EXPECT_FLOAT_EQ(image->rect.max.x, 200);
  const platform::TextureId texture = image->texture;
  ASSERT_NE(h->textures().find(texture), nullptr);
  h->frame();
  EXPECT_NE(h->textures().find(texture), nullptr);  // kept while the page is shown
  shown = second.get();
  h->frame();
  EXPECT_EQ(h->textures().find(texture), nullptr);
  // The window goes first on purpose: the pictures are then destroyed with no window left to give
  // a texture back to.
  h.reset();
  first.reset();
  second.reset();
}

}  // namespace
}  // namespace quorvel::ui::printing
