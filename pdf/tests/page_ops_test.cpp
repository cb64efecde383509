/*
 * Drives PdfPage through its drawing calls and compares the content text, images, fonts and save
 * levels it records with fixed expectations. One test runs a table of operations, one page per
 * row; the others take up single rules such as widths, dashes and limits. Callers count y down
 * from the top while the written text counts it up from the bottom, so on a 792-point page a
 * rectangle at y 20 with height 40 lands at 792 - 20 - 40 = 732. Expectations are exact strings,
 * so a change of spacing or rounding breaks them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/operators.hpp"

namespace quorvel::pdf::page_ops_test {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Colours are packed with alpha in the top byte and red in the lowest, so 0xFF0000FF is opaque
// red, not blue.
constexpr std::uint32_t BLACK = 0xFF000000;
constexpr std::uint32_t RED = 0xFF0000FF;

// Each argument must lie in 0 to 255, since a larger one would spill into the next channel. The
// casts come before the shifts so that an alpha of 255 does not reach the sign bit of an int.
std::uint32_t rgb(int r, int g, int b, int a = 255) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

// One row of the table. Some of the lambdas hold references to vectors local to the test, so the
// rows must not outlive it.
struct Case {
  const char* name;
  std::function<void(PdfPage&)> draw;
  std::string content;
};

// Each operation on a fresh 612 × 792 page and the exact text it appends; "" where it draws nothing.
TEST(PdfPageOperations, AppendTheirTextOrNothing) {
  // Turned upside down on the page, these corners are written as y 782, 782 and 752.
  const std::vector<PdfPoint> triangle = {{10, 10}, {50, 10}, {30, 40}};
  const std::vector<PdfPoint> two = {{1, 2}, {3, 4}};
  const std::vector<float> dash_3_2 = {3, 2};
  // A fill or stroke with a NaN is dropped, but a clip is still written, with NaN and negative
  // sizes turned to 0; without it, later drawing would go unclipped. In "clip NaN" the height's
  // NaN reaches y as well, which becomes 0 instead of 792 - 20 = 772.
  const Case cases[] = {
      {"save", [](PdfPage& p) { p.save_state(); }, "q\n"},
      {"stray restore", [](PdfPage& p) { p.restore_state(); }, ""},
      {"save restore", [](PdfPage& p) { p.save_state(), p.restore_state(); }, "q\nQ\n"},
      {"clip", [](PdfPage& p) { p.clip_rect(10, 20, 30, 40); }, "10 732 30 40 re W n\n"},
      {"clip negative width", [](PdfPage& p) { p.clip_rect(10, 20, -30, 40); }, "10 732 0 40 re W n\n"},
      {"clip NaN", [](PdfPage& p) { p.clip_rect(NaN, 20, 30, NaN); }, "0 0 30 0 re W n\n"},
      {"fill opaque red", [](PdfPage& p) { p.fill_rect(10, 20, 30, 40, RED); }, "1 0 0 rg\n10 732 30 40 re f\n"},
      {"fill ignores alpha", [](PdfPage& p) { p.fill_rect(0, 0, 1, 1, rgb(153, 102, 51, 7)); },
       "0.6 0.4 0.2 rg\n0 791 1 1 re f\n"},
      {"fill 128", [](PdfPage& p) { p.fill_rect(0, 0, 1, 1, rgb(128, 0, 255)); }, "0.502 0 1 rg\n0 791 1 1 re f\n"},
      {"fill width 0", [](PdfPage& p) { p.fill_rect(10, 20, 0, 40, RED); }, ""},
      {"fill negative height", [](PdfPage& p) { p.fill_rect(10, 20, 30, -1, RED); }, ""},
      {"fill NaN x", [](PdfPage& p) { p.fill_rect(NaN, 20, 30, 40, RED); }, ""},
      {"fill infinite w", [](PdfPage& p) { p.fill_rect(1, 20, INF, 40, RED); }, ""},
      {"stroke negative width", [](PdfPage& p) { p.stroke_rect(10, 20, -30, 40, 1.5f, BLACK); },
       "0 0 0 RG\n1.5 w [] 0 d\n10 732 -30 40 re S\n"},
      {"stroke NaN h", [](PdfPage& p) { p.stroke_rect(10, 20, 30, NaN, 1, BLACK); }, ""},
      {"line dashed", [&](PdfPage& p) { p.draw_line(0, 0, 100, 50, 2, RED, dash_3_2); },
       "1 0 0 RG\n2 w [3 2] 0 d\n0 792 m 100 742 l S\n"},
      {"line NaN", [](PdfPage& p) { p.draw_line(0, 0, 100, NaN, 2, RED); }, ""},
      {"polyline", [&](PdfPage& p) { p.draw_polyline(two, 1, BLACK); },
       "0 0 0 RG\n1 w [] 0 d 1 j\n1 790 m 3 788 l  S\n"},
      {"polyline one point", [&](PdfPage& p) { p.draw_polyline(std::span(two).first(1), 1, BLACK); }, ""},
      {"polyline NaN",
       [](PdfPage& p) {
         // The first two points would make a line by themselves, so the empty result shows that
         // one bad point drops the whole polyline instead of shortening it.
         const std::vector<PdfPoint> points = {{1, 2}, {3, 4}, {NaN, 5}};
         p.draw_polyline(points, 1, BLACK);
       },
       ""},
      {"polygon filled and stroked",
       [&](PdfPage& p) {
         p.draw_polygon(triangle, RED, PdfStroke{BLACK, 0.5f});
       },
       "1 0 0 rg\n0 0 0 RG\n0.5 w [] 0 d 1 j\n10 782 m 50 782 l 30 752 l h B\n"},
      {"polygon filled", [&](PdfPage& p) { p.draw_polygon(triangle, RED, std::nullopt); },
       "1 0 0 rg\n10 782 m 50 782 l 30 752 l h f\n"},
      {"polygon stroked",
       [&](PdfPage& p) {
         p.draw_polygon(triangle, std::nullopt, PdfStroke{BLACK, 1});
       },
       "0 0 0 RG\n1 w [] 0 d 1 j\n10 782 m 50 782 l 30 752 l h S\n"},
      {"polygon no paint", [&](PdfPage& p) { p.draw_polygon(triangle, std::nullopt, std::nullopt); }, ""},
      {"circle",
       [](PdfPage& p) {
         // The centre is written as (100, 792 - 92) = (100, 700). Four Bézier curves make the
         // circle, with control points 0.5523 of the radius away from the quarter points, hence
         // 100 + 5.523 = 105.523.
         p.draw_circle(100, 92, 10, RED, PdfStroke{BLACK, 1});
       },
       "1 0 0 rg\n0 0 0 RG\n1 w [] 0 d\n110 700 m 110 705.523 105.523 710 100 710 c 94.477 710 90 705.523 90 700 c "
       "90 694.477 94.477 690 100 690 c 105.523 690 110 694.477 110 700 c h B\n"},
      {"circle radius 0", [](PdfPage& p) { p.draw_circle(100, 92, 0, RED, std::nullopt); }, ""},
      {"circle no paint", [](PdfPage& p) { p.draw_circle(100, 92, 5, std::nullopt, std::nullopt); }, ""},
      {"text", [](PdfPage& p) { p.draw_text(72, 100, 12, StandardFont::HelveticaBold, BLACK, "text"); },
       "BT\n0 0 0 rg\n/F2 12 Tf\n1 0 0 1 72 692 Tm\n(text) Tj\nET\n"},
      {"text escaped", [](PdfPage& p) { p.draw_text(0, 0, 10, StandardFont::Courier, RED, "(x)"); },
       "BT\n1 0 0 rg\n/F9 10 Tf\n1 0 0 1 0 792 Tm\n(\\(x\\)) Tj\nET\n"},
      {"text turned",
       [](PdfPage& p) { p.draw_text(10, 20, 8, StandardFont::Helvetica, BLACK, "a", std::numbers::pi_v<float> / 2); },
       "BT\n0 0 0 rg\n/F1 8 Tf\n0 -1 1 0 10 772 Tm\n(a) Tj\nET\n"},
      {"text size capped, NaN angle",
       [](PdfPage& p) { p.draw_text(10, 20, 1e6f, StandardFont::CourierBoldOblique, BLACK, "a", NaN); },
       "BT\n0 0 0 rg\n/F12 10000 Tf\n1 0 0 1 10 772 Tm\n(a) Tj\nET\n"},
      {"text empty", [](PdfPage& p) { p.draw_text(72, 100, 12, StandardFont::Helvetica, BLACK, ""); }, ""},
      {"text size 0", [](PdfPage& p) { p.draw_text(72, 100, 0, StandardFont::Helvetica, BLACK, "a"); }, ""},
      {"text NaN y", [](PdfPage& p) { p.draw_text(72, NaN, 10, StandardFont::Helvetica, BLACK, "a"); }, ""},
  };
  for (const Case& c : cases) {
    // A new page per row keeps open save levels and earlier text out of the next comparison.
    PdfPage page(612, 792);
    c.draw(page);
    EXPECT_EQ(page.content(), c.content) << c.name;
  }
}

TEST(PdfPageOperations, LineWidthsThatAreNoWidthAreZero) {
  // The rectangle is still stroked with these widths. In PDF, a line of width 0 is the thinnest
  // the device can draw, not an invisible one.
  for (const float width : {NaN, INF, -INF, 0.0f, -1.0f}) {
    PdfPage page(612, 792);
    page.stroke_rect(0, 0, 1, 1, width, BLACK);
    EXPECT_EQ(page.content(), "0 0 0 RG\n0 w [] 0 d\n0 791 1 1 re S\n") << width;
  }
  // A usable width passes unchanged; 0.25 has an exact binary form, so plain equality works.
  EXPECT_EQ(pdf_line_width(0.25f), 0.25f);
}

TEST(PdfPageOperations, DashPatterns) {
  // An empty array means a solid line. It comes out when one of the first eight values is NaN or
  // infinite, or when they all round to 0 at three decimals: 0.0004 does, 0.0005 becomes 0.001. A
  // negative value counts as 0, and 2e9 is capped at 10000000.
  const struct {
    std::vector<float> values;
    const char* text;
  } cases[] = {
      {{}, "[]"},
      {{0, 0}, "[]"},
      {{NaN, 3}, "[]"},
      {{3, INF}, "[]"},
      {{0.0004f}, "[]"},
      {{0.0005f}, "[0.001]"},
      {{3, -1, 2}, "[3 0 2]"},
      {{-5, -1}, "[]"},
      {{3, 2}, "[3 2]"},
      {{2e9f, 1}, "[10000000 1]"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "[1 2 3 4 5 6 7 8]"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, "[]"},  // the ninth value does not count
      {{1, 1, 1, 1, 1, 1, 1, 1, NaN}, "[1 1 1 1 1 1 1 1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_dash_array(c.values), c.text) << c.text;
}

TEST(PdfPageOperations, ColourOperators) {
  // The flag picks the operator: false gives rg for filling, true gives RG for stroking.
  EXPECT_EQ(pdf_color_operator(rgb(255, 0, 0), false), "1 0 0 rg");
  EXPECT_EQ(pdf_color_operator(rgb(153, 102, 51, 0), true), "0.6 0.4 0.2 RG");
  // Channels are divided by 255 and rounded to three decimals: 1 / 255 = 0.0039 gives 0.004, and
  // 254 / 255 = 0.9961 gives 0.996.
  EXPECT_EQ(pdf_color_operator(rgb(1, 254, 128), false), "0.004 0.996 0.502 rg");
}

TEST(PdfPageOperations, SaveLevelsCountAndRestoreOnlyWhatIsOpen) {
  PdfPage page(612, 792);
  page.save_state();
  page.save_state();
  EXPECT_EQ(page.save_depth(), 2u);
  page.restore_state();
  page.restore_state();
  // Nothing is open any more, so this call must neither write a Q nor take the count below zero.
  page.restore_state();
  EXPECT_EQ(page.save_depth(), 0u);
  EXPECT_EQ(page.content(), "q\nq\nQ\nQ\n");
}

TEST(PdfPageOperations, TextMarksItsFont) {
  PdfPage page(612, 792);
  // Neither of these two texts draws anything, one for its size of 0 and the other for being
  // empty, so their fonts must stay unmarked.
  page.draw_text(1, 1, 0, StandardFont::TimesRoman, BLACK, "not drawn");
  page.draw_text(1, 1, 10, StandardFont::TimesBold, BLACK, "");
  EXPECT_FALSE(page.font_used(StandardFont::TimesRoman));
  EXPECT_FALSE(page.font_used(StandardFont::TimesBold));
  page.draw_text(1, 1, 10, StandardFont::CourierOblique, BLACK, "x");
  // CourierOblique has index 10. Going through all the fonts also proves that the call marked no
  // other one.
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    EXPECT_EQ(page.font_used(static_cast<StandardFont>(f)), f == 10) << f;
  }
}

TEST(PdfPageOperations, ImagesNeedWholeSamplesAndAPlace) {
  // Two by two pixels of four bytes each need exactly 16 bytes.
  const std::vector<std::uint8_t> opaque(16, 255);
  // Four RGBA pixels with alphas 255, 128, 0 and 255, then one byte too many.
  std::vector<std::uint8_t> seethrough = {1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 255, 99};
  const std::vector<std::uint8_t> big(16, 255);
  PdfPage page(612, 792);
  page.draw_image(10, 20, 30, 40, std::span(opaque).first(15), 2, 2);  // 15 bytes for 4 pixels
  page.draw_image(10, 20, 0, 40, opaque, 2, 2);
  page.draw_image(NaN, 20, 30, 40, opaque, 2, 2);
  page.draw_image(10, 20, 30, 40, opaque, 0, 2);
  page.draw_image(10, 20, 30, 40, big, 40'000'001, 1);
  // 65536 * 65536 is 2^32, which is 0 in 32 bits; with such a product the 16 bytes would seem to
  // be enough.
  page.draw_image(10, 20, 30, 40, big, 65536, 65536);  // the product passes 32 bits
  EXPECT_TRUE(page.images().empty());
  EXPECT_EQ(page.content(), "");

  page.draw_image(10, 20, 30, 40, opaque, 2, 2);
  page.draw_image(0, 0, 1.5f, 2, seethrough, 2, 2);  // the extra byte is ignored
  ASSERT_EQ(page.images().size(), 2u);
  // The refused images have used up no number, so the first one taken is Im1. The matrix scales
  // the unit square to the given size and moves it to the lower left corner, for the second image
  // at 792 - 0 - 2 = 790.
  EXPECT_EQ(page.content(), "q 30 0 0 40 10 732 cm /Im1 Do Q\nq 1.5 0 0 2 0 790 cm /Im2 Do Q\n");
  const PdfImage& first = page.images()[0];
  EXPECT_EQ(first.width, 2u);
  EXPECT_EQ(first.color, std::vector<std::uint8_t>(12, 255));
  // With all alphas at 255 no alpha plane is kept; one lower value, as in the second image, is
  // enough to keep it for all pixels.
  EXPECT_FALSE(first.alpha.has_value());
  const PdfImage& second = page.images()[1];
  EXPECT_EQ(second.color, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ASSERT_TRUE(second.alpha.has_value());
  EXPECT_EQ(*second.alpha, (std::vector<std::uint8_t>{255, 128, 0, 255}));
}

// Past 64 MiB of content a page takes no more text, but a text still marks its font and an image is
// still added; save levels are not limited.
TEST(PdfPageOperations, ContentLimitDropsTextButKeepsSideEffects) {
  PdfPage page(612, 792);
  // One such text with its operators stays within the limit, and two together pass it.
  const std::string text(PDF_PAGE_CONTENT_LIMIT / 2, 'a');
  page.draw_text(0, 10, 10, StandardFont::Helvetica, BLACK, text);
  EXPECT_LE(page.content().size(), PDF_PAGE_CONTENT_LIMIT);
  page.draw_text(0, 20, 10, StandardFont::Helvetica, BLACK, text);  // at most the limit before: taken
  const std::size_t full = page.content().size();
  EXPECT_GT(full, PDF_PAGE_CONTENT_LIMIT);
  // From here the page is past its limit, so the fill, the text and the image operators must leave
  // the size as it is.
  page.fill_rect(0, 0, 1, 1, RED);
  page.draw_text(0, 30, 10, StandardFont::TimesBold, BLACK, "late");
  const std::vector<std::uint8_t> pixel = {1, 2, 3, 255};
  page.draw_image(0, 0, 1, 1, pixel, 1, 1);
  EXPECT_EQ(page.content().size(), full);
  EXPECT_TRUE(page.font_used(StandardFont::TimesBold));
  EXPECT_EQ(page.images().size(), 1u);
  page.save_state();
  page.restore_state();
  // A save and a restore add "q\n" and "Q\n", two bytes each, even on a full page.
  EXPECT_EQ(page.content().size(), full + 4);
}

}  // namespace quorvel::pdf::page_ops_test
