// The written files through other programs: qpdf's structural check, poppler's information, text
// and pictures, with pixels sampled where the shapes must be.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/fonts.hpp"
#include "pdf/standard_font.hpp"
#include "pdf/tests/pdf_peers.hpp"

namespace quorvel::pdf::peers_test {

using peers::have;
using peers::quoted;
using peers::run;

constexpr std::uint32_t BLACK = 0xFF000000;

// Packs an opaque colour with red in the lowest byte; arguments must lie in 0 to 255.
std::uint32_t rgb(int r, int g, int b) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | 0xFF000000u;
}

// A picture as poppler draws it at 72 dpi, one pixel a point: binary PPM.
struct Picture {
  int width = 0;
  int height = 0;
  // Three bytes a pixel, row after row from the top.
  std::vector<std::uint8_t> rgb;
  // Does not check its arguments, so callers must stay inside the picture, as near() ensures. In a
  // picture 612 wide, (100, 80) starts at byte 3 * (80 * 612 + 100) = 147180.
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Gives an empty 0 by 0 picture when the file cannot be opened or its header is not the expected
// one; near() then reports any point as outside.
Picture read_ppm(const std::filesystem::path& path) {
  Picture picture;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> picture.width >> picture.height >> max;
  // Exactly one blank byte stands between the header and the samples. Left unread, it would shift
  // all the colour channels by one.
  in.get();
  // A maximum of 255 means one byte per sample, which the size below relies on.
  if (magic != "P6" || max != 255) return Picture{};
  picture.rgb.resize(static_cast<std::size_t>(3) * picture.width * picture.height);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return picture;
}

// Draws page 1 of the file as a PPM to sample and a PNG to look at, both beside the file.
Picture draw(const std::filesystem::path& pdf) {
  // pdftoppm adds the extension itself, and -singlefile keeps a page number out of the name:
  // shapes.pdf gives shapes.ppm and shapes.png.
  const std::filesystem::path base = pdf.parent_path() / pdf.stem();
  const peers::Run ppm = run("pdftoppm -r 72 -singlefile " + quoted(pdf) + " " + quoted(base));
  EXPECT_EQ(ppm.status, 0) << ppm.output;
  const peers::Run png = run("pdftoppm -r 72 -singlefile -png " + quoted(pdf) + " " + quoted(base));
  EXPECT_EQ(png.status, 0) << png.output;
  return read_ppm(base.string() + ".ppm");
}

::testing::AssertionResult near(const Picture& p, int x, int y, std::array<int, 3> expected, int tolerance = 8) {
  // Must come before at(), which would read outside the vector.
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return ::testing::AssertionFailure() << "outside the picture";
  const auto got = p.at(x, y);
  for (int c = 0; c < 3; ++c) {
    // The tolerance applies to each channel by itself and leaves room for rounding and for the
    // smoothing of edges.
    if (std::abs(got[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "(" << x << ", " << y << ") is " << got[0] << " " << got[1] << " " << got[2] << ", not " << expected[0]
             << " " << expected[1] << " " << expected[2];
    }
  }
  return ::testing::AssertionSuccess();
}

constexpr std::array<int, 3> WHITE_PIXEL = {255, 255, 255};
constexpr std::array<int, 3> BLACK_PIXEL = {0, 0, 0};

TEST(PdfPeers, InformationOfTheFile) {
  if (!have("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  PdfDocument document;
  // The ü lies outside ASCII, so the title also tests how document strings are encoded.
  document.title = "Zürich";
  document.add_page(612, 792);
  document.add_page(612, 792).draw_text(72, 72, 12, StandardFont::TimesRoman, BLACK, "page two");
  const auto path = peers::write_checked("info.pdf", write_pdf(std::move(document)));
  const peers::Run info = run("pdfinfo " + quoted(path));
  ASSERT_EQ(info.status, 0) << info.output;
  std::map<std::string, std::string> fields;
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    // Lines are split at their first colon, so a value with colons of its own, such as a time,
    // stays whole: "Pages:   2" gives "Pages" and "2".
    if (colon == std::string::npos) continue;
    // The search finds nothing when the value is blank, and substr() would throw on that position,
    // hence the test in the next line.
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  EXPECT_EQ(fields["PDF version"], "1.7") << info.output;
  EXPECT_EQ(fields["Pages"], "2");
  // pdfinfo may add the name of the paper size, so the first 13 characters are compared, the
  // length of "612 x 792 pts".
  EXPECT_EQ(fields["Page size"].substr(0, 13), "612 x 792 pts");
  EXPECT_EQ(fields["Producer"], "Quorvel PDF");
  EXPECT_EQ(fields["Creator"], "Quorvel");
  EXPECT_EQ(fields["Title"], "Zürich");
}

TEST(PdfPeers, TextReadsBack) {
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  PdfDocument document;
  PdfPage& page = document.add_page(612, 792);
  // Accented letters, the euro sign and typographic quotes, dashes and dots need the right
  // character codes; brackets and backslashes must be escaped inside a PDF string.
  const char* texts[] = {"é", "€", "(x)", "a(b)\\c", "Grüße – “quoted” …"};
  float y = 72;
  for (const char* text : texts) {
    page.draw_text(72, y, 14, StandardFont::Helvetica, BLACK, text);
    // Thirty points between baselines keep the 14-point texts on lines of their own.
    y += 30;
  }
  const auto path = peers::write_checked("text.pdf", write_pdf(std::move(document)));
  // The closing "-" sends the text to standard output, where run() collects it. UTF-8 makes it
  // comparable byte for byte with the literals above.
  const peers::Run text = run("pdftotext -enc UTF-8 " + quoted(path) + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  for (const char* expected : texts)
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << " in\n" << text.output;
}

// The twelve fonts as the viewer sees them: standard Type 1 fonts by name, WinAnsi, not embedded;
// each line of text reads back, and the page is kept as a picture to look at.
TEST(PdfPeers, TwelveStandardFonts) {
  if (!have("pdffonts") || !have("pdftotext")) GTEST_SKIP() << "pdffonts or pdftotext (poppler-utils) is not installed";
  PdfDocument document;
  PdfPage& page = document.add_page(612, 792);
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    const auto font = static_cast<StandardFont>(f);
    // Drawing a text is what marks a font as used. The baselines run from 72 to 72 + 40 * 11 =
    // 512, so all twelve lines fit on the page.
    page.draw_text(72, 72 + 40 * static_cast<float>(f), 18, font, BLACK,
                   std::string(standard_font_name(font)) + " Qu€é");
  }
  const auto path = peers::write_checked("fonts.pdf", write_pdf(std::move(document)));
  const peers::Run fonts = run("pdffonts " + quoted(path));
  ASSERT_EQ(fonts.status, 0) << fonts.output;
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    const std::string name(standard_font_name(static_cast<StandardFont>(f)));
    // Reading uses the stream up, so each font searches the listing from its start with a new one.
    std::istringstream lines(fonts.output);
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string first, type, encoding, embedded;
      // Splitting at blanks cuts "Type 1" in two, so the third word is "1" and the fourth the
      // encoding. The checks for encoding and embedding therefore search the whole line.
      words >> first >> type >> encoding >> embedded;
      // The whole name must match, or Helvetica would also take the line of Helvetica-Bold.
      if (first != name) continue;
      found = true;
      EXPECT_EQ(type, "Type");  // "Type 1"
      EXPECT_NE(line.find("WinAnsi"), std::string::npos) << line;
      EXPECT_NE(line.find(" no "), std::string::npos) << line;  // not embedded
    }
    // Without this, a font absent from the listing would pass, as no line would have been checked
    // for it.
    EXPECT_TRUE(found) << name << " in\n" << fonts.output;
  }
  const peers::Run text = run("pdftotext -enc UTF-8 " + quoted(path) + " -");
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    const std::string line = std::string(standard_font_name(static_cast<StandardFont>(f))) + " Qu€é";
    EXPECT_NE(text.output.find(line), std::string::npos) << line << " in\n" << text.output;
  }
  if (have("pdftoppm")) draw(path);
}

// The viewer's own metrics of the standard fonts against the width tables: each printable ASCII
// character, in lines of 24 without blanks, and the width of each line's word box.
TEST(PdfPeers, ViewerMeasuresTextAsTheTablesDo) {
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  std::string printable;
  // The 94 characters from '!' to '~' make four lines per font, of 24, 24, 24 and 22 characters.
  for (char c = '!'; c <= '~'; ++c) printable.push_back(c);
  const StandardFont fonts[] = {StandardFont::Helvetica, StandardFont::HelveticaBold, StandardFont::TimesRoman,
                                StandardFont::TimesBold, StandardFont::Courier};
  PdfDocument document;
  PdfPage& page = document.add_page(612, 792);
  std::vector<float> widths;
  float y = 40;
  for (const StandardFont font : fonts) {
    // y is declared outside both loops, so the lines of the next font go on below those of the
    // last: 20 lines from y 40 to 40 + 19 * 14 = 306.
    for (std::size_t at = 0; at < printable.size(); at += 24, y += 14) {
      const std::string line = printable.substr(at, 24);
      page.draw_text(40, y, 10, font, BLACK, line);
      // Widths are kept in the order drawn, because they are matched with the viewer's boxes by
      // position.
      widths.push_back(pdf_text_width(font, 10, line));
    }
  }
  const auto path = peers::write_checked("widths.pdf", write_pdf(std::move(document)));
  const peers::Run boxes = run("pdftotext -bbox " + quoted(path) + " -");
  ASSERT_EQ(boxes.status, 0) << boxes.output;
  std::vector<float> seen;
  // A line without blanks is one word to pdftotext, so one box per line is expected.
  for (std::size_t at = boxes.output.find("<word "); at != std::string::npos;
       at = boxes.output.find("<word ", at + 1)) {
    // The 6 is the length of xMin=" and also of xMax=", and strtof() stops at the closing quote.
    const float x_min = std::strtof(boxes.output.c_str() + boxes.output.find("xMin=\"", at) + 6, nullptr);
    const float x_max = std::strtof(boxes.output.c_str() + boxes.output.find("xMax=\"", at) + 6, nullptr);
    seen.push_back(x_max - x_min);
  }
  // Must hold before the loop below, which indexes both vectors with one counter. A line split
  // into two words shows up here.
  ASSERT_EQ(seen.size(), widths.size()) << boxes.output;
  // At 10 points, one thousandth of the font size is 0.01 points, so the tolerance is about one
  // unit of a width table.
  for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(seen[i], widths[i], 0.01) << "line " << i;
}

// Every kind of shape at a known place, drawn by poppler and sampled inside and just outside.
TEST(PdfPeers, ShapesLandWherePlaced) {
  if (!have("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  PdfDocument document;
  PdfPage& page = document.add_page(612, 792);
  page.fill_rect(50, 60, 100, 40, rgb(255, 0, 0));
  // The tip points down the page: y grows downwards here as it does in the picture, so a shape's
  // coordinates are also its pixels.
  const std::vector<PdfPoint> triangle = {{300, 50}, {400, 50}, {350, 150}};
  page.draw_polygon(triangle, rgb(0, 0, 255), std::nullopt);
  page.draw_circle(500, 100, 40, rgb(0, 160, 0), std::nullopt);
  // A stroke of 6 reaches 3 to each side of the outline, so the ring covers distances 37 to 43
  // from the centre and leaves the middle white.
  page.draw_circle(100, 250, 40, std::nullopt, PdfStroke{BLACK, 6});
  // Counted from x 50, the line is drawn to 70, left out to 90 and drawn again to 110; the samples
  // at 60, 80 and 100 fall into these three parts.
  const std::vector<float> dash = {20, 20};
  page.draw_line(50, 350, 550, 350, 6, BLACK, dash);
  const std::vector<PdfPoint> zigzag = {{50, 450}, {150, 400}, {250, 450}};
  page.draw_polyline(zigzag, 8, rgb(255, 128, 0));
  page.stroke_rect(300, 400, 100, 60, 4, rgb(128, 0, 128));
  page.save_state();
  // The fill that follows covers x 400 to 600 and y 380 to 580, but may show only in the 50 by 50
  // square of the clip.
  page.clip_rect(450, 400, 50, 50);
  page.fill_rect(400, 380, 200, 200, rgb(0, 128, 128));
  page.restore_state();
  page.fill_rect(560, 400, 20, 20, rgb(0, 128, 128));  // after the restore: no clip
  // An em dash of 100 points turned a quarter clockwise: a bar going down from its origin, 24 to 31
  // points right of it (the dash's height above the baseline).
  page.draw_text(100, 550, 100, StandardFont::Helvetica, BLACK, "—", std::numbers::pi_v<float> / 2);
  // Two by two pixels: red, green at half alpha, blue fully transparent, black.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 0, 0, 0, 255};
  // Each image pixel becomes a square of 50 points, sampled at its middle.
  page.draw_image(300, 550, 100, 100, rgba, 2, 2);
  const auto path = peers::write_checked("shapes.pdf", write_pdf(std::move(document)));
  const Picture p = draw(path);
  // A wrong or empty picture stops the test here, before each sample below fails for the same
  // reason.
  ASSERT_EQ(p.width, 612);
  ASSERT_EQ(p.height, 792);

  EXPECT_TRUE(near(p, 100, 80, {255, 0, 0}));
  EXPECT_TRUE(near(p, 45, 80, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 100, 105, WHITE_PIXEL));
  // Near the triangle's centre of gravity, at y (50 + 50 + 150) / 3 = 83.3.
  EXPECT_TRUE(near(p, 350, 83, {0, 0, 255}));
  // At y 120 the triangle has narrowed to x 335 to 365.
  EXPECT_TRUE(near(p, 310, 120, WHITE_PIXEL));  // beside the triangle's slanted edge
  EXPECT_TRUE(near(p, 500, 100, {0, 160, 0}));
  EXPECT_TRUE(near(p, 535, 100, {0, 160, 0}));
  // 30 right and 30 down is 42.4 from the centre, just more than the radius of 40.
  EXPECT_TRUE(near(p, 530, 130, WHITE_PIXEL));  // inside the square around it, outside the circle
  EXPECT_TRUE(near(p, 140, 250, BLACK_PIXEL));
  EXPECT_TRUE(near(p, 100, 210, BLACK_PIXEL));
  EXPECT_TRUE(near(p, 100, 250, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 60, 350, BLACK_PIXEL));
  EXPECT_TRUE(near(p, 80, 350, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 100, 350, BLACK_PIXEL));
  // The middle of the zigzag's first segment, from (50, 450) to (150, 400).
  EXPECT_TRUE(near(p, 100, 425, {255, 128, 0}));
  EXPECT_TRUE(near(p, 100, 440, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 300, 430, {128, 0, 128}));
  EXPECT_TRUE(near(p, 350, 430, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 475, 425, {0, 128, 128}));
  // Inside the filled rectangle but left of the clip, so colour here would mean that the clip had
  // no effect.
  EXPECT_TRUE(near(p, 420, 425, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 550, 500, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 570, 410, {0, 128, 128}));
  // The bar covers x 124 to 131, which is the origin's 100 plus 24 to 31.
  EXPECT_TRUE(near(p, 127, 600, BLACK_PIXEL));
  EXPECT_TRUE(near(p, 127, 640, BLACK_PIXEL));
  // An unturned dash would cover this point, as it would lie 24 to 31 above y 550, from 519 to
  // 526.
  EXPECT_TRUE(near(p, 150, 523, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 110, 600, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 325, 575, {255, 0, 0}));
  // Green at alpha 128 over white leaves 255 * (1 - 128 / 255) = 127 in red and blue.
  EXPECT_TRUE(near(p, 375, 575, {127, 255, 127}, 12));
  EXPECT_TRUE(near(p, 325, 625, WHITE_PIXEL));
  EXPECT_TRUE(near(p, 375, 625, BLACK_PIXEL));
}

// Random sequences of operations with hostile arguments: every file passes qpdf's check and poppler
// draws it without complaint.
float hostile(std::mt19937& random) {
  // Values that break arithmetic or number output: not finite, huge, negative, zero and tiny. A
  // float near ten million has no room for the half, so the last one is stored as 10000000.
  static const float values[] = {
      std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      static_cast<float>(1e308),
      static_cast<float>(-1e308),
      std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(),
      -50,
      0,
      1e-40f,
      9'999'999.5f,
  };
  // One number in four is taken from the table. The rest run from -100 to just under 700, on the
  // page and past its edges: a draw of 35000 gives 350 - 100 = 250.
  if (random() % 4 == 0) return values[random() % std::size(values)];
  return static_cast<float>(random() % 80000) / 100.0f - 100.0f;
}

std::string random_text(std::mt19937& random) {
  // Mixes characters that need escaping, some outside the WinAnsi set, a PDF keyword and bytes
  // that are not valid UTF-8. No piece starts with a continuation byte, so a lone \xC3 stays
  // incomplete whatever follows it.
  static const char* pieces[] = {
      "a",    "(",    ")",  "\\", "é",  "€", "中", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x9F\x98\x80",
      "\xFF", "\xC3", "\t", "\n", "\r", " ", "%",  "endstream",    "\x00"};
  std::string text;
  // From 0 to 11 pieces, so empty texts occur too.
  const int count = static_cast<int>(random() % 12);
  for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
  return text;
}

void draw_randomly(PdfPage& page, std::mt19937& random) {
  // One list in five is very long; the others have 0 to 5 points and so include lists too short to
  // draw.
  std::vector<PdfPoint> points(random() % 5 == 0 ? 10'000 : random() % 6);
  for (auto& pt : points) pt = {hostile(random), hostile(random)};
  // Among 10,000 hostile points some are almost sure to be NaN, and one is enough to drop the
  // shape. Ordinary points in a third of the calls let long paths reach the file.
  if (random() % 3 == 0) {
    for (auto& pt : points) pt = {static_cast<float>(random() % 612), static_cast<float>(random() % 792)};
  }
  // Up to ten values, more than the eight that a dash pattern uses.
  std::vector<float> dash(random() % 11);
  for (float& d : dash) d = hostile(random);
  const std::uint32_t color = static_cast<std::uint32_t>(random());
  const std::optional<std::uint32_t> fill = random() % 2 ? std::optional<std::uint32_t>(color) : std::nullopt;
  // The exclusive or inverts red, green and blue and keeps alpha, so stroke and fill differ in
  // colour.
  const std::optional<PdfStroke> stroke =
      random() % 2 ? std::optional<PdfStroke>(PdfStroke{color ^ 0xFFFFFF, hostile(random)}) : std::nullopt;
  switch (random() % 12) {
    case 0:
      // Nothing pairs saves with restores here, so pages may end with levels open and restores may
      // come with none open.
      page.save_state();
      break;
    case 1:
      page.restore_state();
      break;
    case 2:
      // C++ leaves the order in which arguments are evaluated to the compiler, so one seed can
      // give different files under different compilers.
      page.clip_rect(hostile(random), hostile(random), hostile(random), hostile(random));
      break;
    case 3:
      page.fill_rect(hostile(random), hostile(random), hostile(random), hostile(random), color);
      break;
    case 4:
      page.stroke_rect(hostile(random), hostile(random), hostile(random), hostile(random), hostile(random), color);
      break;
    case 5:
      page.draw_line(hostile(random), hostile(random), hostile(random), hostile(random), hostile(random), color, dash);
      break;
    case 6:
      page.draw_polyline(points, hostile(random), color, dash);
      break;
    case 7:
      page.draw_polygon(points, fill, stroke);
      break;
    case 8:
      page.draw_circle(hostile(random), hostile(random), hostile(random), fill, stroke);
      break;
    case 9:
    // Text has two of the twelve cases and so comes up twice as often as the other operations.
    case 10:
      page.draw_text(hostile(random), hostile(random), hostile(random), static_cast<StandardFont>(random() % 12), color,
                     random_text(random), hostile(random));
      break;
    case 11: {
      const std::uint32_t w = random() % 6, h = random() % 6;  // 0 pixels now and then
      std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
      // A third of the bytes are set to 255, so that small images without any transparency turn up
      // as well.
      for (auto& b : rgba) b = random() % 3 ? static_cast<std::uint8_t>(random()) : 255;
      page.draw_image(hostile(random), hostile(random), hostile(random), hostile(random), rgba, w, h);
      break;
    }
  }
}

TEST(PdfPeers, RandomOperationsAlwaysMakeValidFiles) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed: the random files cannot be checked";
  const bool pdftoppm = have("pdftoppm");
  // The fixed seed repeats the same rounds in each run of one build, so a failing round can be run
  // again.
  std::mt19937 random(20261218);
  for (int round = 0; round < 30; ++round) {
    PdfDocument document;
    document.title = random_text(random);
    document.author = random_text(random);
    document.creator = random_text(random);
    // From 0 to 3 pages: a document without pages must give a valid file too.
    const int pages = static_cast<int>(random() % 4);
    for (int p = 0; p < pages; ++p) {
      PdfPage& page = document.add_page(hostile(random), hostile(random));
      const int ops = static_cast<int>(random() % 80);
      for (int i = 0; i < ops; ++i) draw_randomly(page, random);
    }
    const std::string file = write_pdf(std::move(document));
    // The round is part of the name, so a later round does not overwrite a failing file.
    const auto path = peers::write_checked("random_" + std::to_string(round) + ".pdf", file);
    // poppler draws it without a word of complaint (content it cannot parse would show here).
    if (pdftoppm) {
      // A low resolution keeps 30 files quick to draw. The pictures share one name, as only the
      // messages matter.
      const peers::Run drawn = run("pdftoppm -r 9 " + quoted(path) + " " + quoted(path.parent_path() / "random_drawn"));
      EXPECT_EQ(drawn.status, 0) << path;
      EXPECT_EQ(drawn.output, "") << path;
    }
  }
}

// A page filled past its content limit with text, then more of everything: still a valid file.
TEST(PdfPeers, AFullPageIsStillAValidFile) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed: the file cannot be checked";
  PdfDocument document;
  PdfPage& page = document.add_page(612, 792);
  // Opened before the page is full. A restore among the random operations may close it, since save
  // levels pass the limit.
  page.save_state();
  // The limit is tested against the size before a text is added, so this one goes in whole and
  // takes the page past it.
  page.draw_text(10, 10, 1, StandardFont::Courier, BLACK, std::string(PDF_PAGE_CONTENT_LIMIT, '.'));
  std::mt19937 random(5);
  for (int i = 0; i < 200; ++i) draw_randomly(page, random);
  // The text is not written but still marks its font, one more entry that the file has to carry
  // correctly.
  page.draw_text(10, 10, 10, StandardFont::TimesBoldItalic, BLACK, "dropped");
  // Must come before the document is moved away in the next line, as the page belongs to it.
  ASSERT_GT(page.content().size(), PDF_PAGE_CONTENT_LIMIT);
  peers::write_checked("full_page.pdf", write_pdf(std::move(document)));
}

}  // namespace quorvel::pdf::peers_test
