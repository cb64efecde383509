/*
 * Builds documents through PdfDocument and PdfPage, writes them with write_pdf and checks the
 * bytes that come out. parse() turns a written file back into numbered objects, so a test can
 * compare one object's text while the layout is checked on the way. Expected numbers follow the
 * order of writing: catalog 1, page list 2, information 3, the fonts, then page by page the images
 * with their masks, the content and the page object. The last two tests fill documents to their
 * byte limit and look at what is still accepted.
 */
#include "pdf/document.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "pdf/tests/pdf_peers.hpp"

namespace quorvel::pdf::document_test {

constexpr std::uint32_t BLACK = 0xFF000000;

// The objects of a written file by number, with the layout checks every file must pass: the
// header, one 20-byte cross-reference line per object pointing at "{n} 0 obj", the trailer, and
// startxref at the "x" of "xref".
struct Parsed {
  std::map<int, std::string> objects;  // number → body between "obj\n" and "\nendobj"
  // Entry 0 is counted too, so the objects run from 1 to size - 1.
  int size = 0;
  std::string trailer;
};

// Uses EXPECT, since ASSERT needs a function returning void: a failed check is recorded and
// parsing goes on. Without startxref there is no position to read from, and the result has no
// objects.
Parsed parse(const std::string& file) {
  Parsed parsed;
  EXPECT_EQ(file.substr(0, 15), std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
  const std::size_t tail = file.rfind("startxref\n");
  EXPECT_NE(tail, std::string::npos);
  if (tail == std::string::npos) return parsed;
  const std::size_t xref = std::strtoull(file.c_str() + tail + 10, nullptr, 10);
  EXPECT_EQ(file.compare(xref, 7, "xref\n0 "), 0);
  parsed.size = std::atoi(file.c_str() + xref + 7);
  std::size_t line = file.find('\n', xref + 7) + 1;
  EXPECT_EQ(file.substr(line, 20), "0000000000 65535 f \n");
  // line starts on the free entry 0, so it moves on before each read. With size 6 the loop reads
  // entries 1 to 5 and stays on the last, hence one more step of 20 before the trailer.
  for (int n = 1; n < parsed.size; ++n) {
    line += 20;
    const std::string entry = file.substr(line, 20);
    EXPECT_EQ(entry.substr(10), " 00000 n \n") << n;
    const std::size_t offset = std::strtoull(entry.c_str(), nullptr, 10);
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(file.compare(offset, head.size(), head), 0) << n;
    const std::size_t body = offset + head.size();
    const std::size_t end = file.find("\nendobj\n", body);
    parsed.objects[n] = file.substr(body, end - body);
  }
  line += 20;
  parsed.trailer = file.substr(line, tail - line);
  EXPECT_EQ(file.substr(tail), "startxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return parsed;
}

// A document without pages still gets one of 612 by 792. With no font to write, its empty content
// is object 4 and the page object 5; /Size 6 counts entry 0 too.
TEST(WritePdf, EmptyDocumentIsOneLetterPage) {
  const std::string file = write_pdf(PdfDocument());
  peers::write_checked("empty.pdf", file);
  const Parsed p = parse(file);
  EXPECT_EQ(p.size, 6);
  EXPECT_EQ(p.trailer, "trailer\n<< /Size 6 /Root 1 0 R /Info 3 0 R >>\n");
  EXPECT_EQ(p.objects.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(p.objects.at(2), "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
  EXPECT_EQ(p.objects.at(3), "<< /Producer (Quorvel PDF) /Creator (Quorvel) >>");
  EXPECT_EQ(p.objects.at(4), "<< /Length 0 >>\nstream\nendstream");
  EXPECT_EQ(p.objects.at(5),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ProcSet [/PDF /Text /ImageB /ImageC] "
            "/Font << >> >> /Contents 4 0 R >>");
  // Compares the whole file, so an intended change to any output byte needs the stored copy
  // replaced as well.
  EXPECT_EQ(file, peers::read_file("tests/golden/empty.pdf"));
}

PdfDocument one_text() {
  PdfDocument document;
  document.add_page(612, 792).draw_text(72, 100, 12, StandardFont::Helvetica, BLACK, "Hello");
  return document;
}

TEST(WritePdf, OneTextNamesItsFont) {
  const std::string file = write_pdf(one_text());
  peers::write_checked("one_text.pdf", file);
  const Parsed p = parse(file);
  EXPECT_EQ(p.size, 7);
  EXPECT_EQ(p.objects.at(2), "<< /Type /Pages /Kids [6 0 R] /Count 1 >>");
  EXPECT_EQ(p.objects.at(4), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // y is given from the top of the page and PDF counts from the bottom, so 100 on a page of 792
  // becomes 692. /Length includes the last newline here.
  const std::string content = "BT\n0 0 0 rg\n/F1 12 Tf\n1 0 0 1 72 692 Tm\n(Hello) Tj\nET\n";
  EXPECT_EQ(p.objects.at(5), "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  EXPECT_NE(p.objects.at(6).find("/Font << /F1 4 0 R >> >> /Contents 5 0 R >>"), std::string::npos);
  EXPECT_EQ(file, peers::read_file("tests/golden/one_text.pdf"));
  EXPECT_EQ(write_pdf(one_text()), file);  // no date, no ID: the same document, the same bytes
}

TEST(WritePdf, FontsAreSharedByEveryPageInIndexOrder) {
  PdfDocument document;
  document.add_page(612, 792);
  PdfPage& second = document.add_page(300, 400);
  // Courier-Bold is drawn first, yet Times-Roman gets object 4: the order comes from the font's
  // index, and so do the names /F5 and /F10. The first page draws nothing and still lists both.
  second.draw_text(10, 10, 10, StandardFont::CourierBold, BLACK, "b");
  second.draw_text(10, 10, 10, StandardFont::TimesRoman, BLACK, "a");
  const std::string file = write_pdf(std::move(document));
  peers::write_checked("shared_fonts.pdf", file);
  const Parsed p = parse(file);
  EXPECT_EQ(p.size, 10);
  EXPECT_NE(p.objects.at(4).find("/BaseFont /Times-Roman "), std::string::npos);
  EXPECT_NE(p.objects.at(5).find("/BaseFont /Courier-Bold "), std::string::npos);
  EXPECT_EQ(p.objects.at(2), "<< /Type /Pages /Kids [7 0 R 9 0 R] /Count 2 >>");
  for (const int page : {7, 9}) {
    EXPECT_NE(p.objects.at(page).find("/Font << /F5 4 0 R /F10 5 0 R >>"), std::string::npos) << page;
  }
  EXPECT_NE(p.objects.at(9).find("/MediaBox [0 0 300 400]"), std::string::npos);
}

TEST(WritePdf, OpenSaveLevelsAreClosed) {
  PdfDocument document;
  PdfPage& page = document.add_page(612, 792);
  // Three levels are opened and none closed, so the writer must add three Q to balance the page.
  // The clip's lower edge is 792 - 0 - 10 = 782.
  page.save_state();
  page.save_state();
  page.save_state();
  page.clip_rect(0, 0, 10, 10);
  const Parsed p = parse(write_pdf(std::move(document)));
  const std::string content = "q\nq\nq\n0 782 10 10 re W n\nQ\nQ\nQ\n";
  EXPECT_EQ(p.objects.at(4), "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
}

TEST(WritePdf, ImagesGetNumbersAndSoftMasks) {
  PdfDocument document;
  PdfPage& first = document.add_page(612, 792);
  const std::vector<std::uint8_t> opaque = {50, 50, 50, 255, 50, 50, 50, 255};
  const std::vector<std::uint8_t> faded = {10, 20, 30, 255, 40, 50, 60, 0};
  first.draw_image(0, 0, 10, 10, opaque, 2, 1);
  first.draw_image(0, 0, 10, 10, faded, 2, 1);
  first.draw_text(0, 10, 10, StandardFont::Helvetica, BLACK, "x");
  document.add_page(612, 792).draw_image(0, 0, 10, 10, faded, 1, 2);
  const std::string file = write_pdf(std::move(document));
  peers::write_checked("images.pdf", file);
  const Parsed p = parse(file);
  // 4 font; page 1: 5 image, 6 image, 7 its mask, 8 content, 9 page; page 2: 10, 11 mask, 12, 13.
  EXPECT_EQ(p.size, 14);
  // Six equal bytes of 50 become one run: 257 - 6 = 251, or 0xFB, then 0x32 for the value and 0x80
  // for the end.
  EXPECT_EQ(p.objects.at(5),
            "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter /RunLengthDecode /Length 3 >>\nstream\n\xFB\x32\x80\nendstream");
  // Six different bytes make a literal block of 1 + 6 and the end mark, 8 in all. The see-through
  // pixel therefore keeps its colour 40, 50, 60: three zeros instead would pack into a run and
  // give 7.
  EXPECT_NE(p.objects.at(6).find("/BitsPerComponent 8 /SMask 7 0 R /Filter /RunLengthDecode /Length 8 >>"),
            std::string::npos);
  // The alphas 255 and 0 as one grey plane. The length of 4 is passed because a plain literal
  // would end at the zero byte.
  EXPECT_EQ(p.objects.at(7),
            "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Filter /RunLengthDecode /Length 4 >>\nstream\n" +
                std::string("\x01\xFF\x00\x80", 4) + "\nendstream");
  EXPECT_NE(p.objects.at(9).find("/Font << /F1 4 0 R >> /XObject << /Im1 5 0 R /Im2 6 0 R >> >> /Contents 8 0 R"),
            std::string::npos);
  // Image names start again on each page: /Im1 is object 5 on the first and 10 on the second.
  EXPECT_NE(p.objects.at(13).find("/XObject << /Im1 10 0 R >> >> /Contents 12 0 R"), std::string::npos);
  EXPECT_NE(p.objects.at(10).find("/Width 1 /Height 2 "), std::string::npos);
  EXPECT_EQ(p.objects.at(2), "<< /Type /Pages /Kids [9 0 R 13 0 R] /Count 2 >>");
}

TEST(WritePdf, InformationTexts) {
  PdfDocument document;
  document.title = "Q4 Report";
  // The ü lies outside printable ASCII, so this whole text becomes hexadecimal UTF-16 after the
  // mark FEFF. A creator that is set replaces the default one, while the producer stays.
  document.author = "Zürich";
  document.creator = "Ombrisk (test)";
  const Parsed p = parse(write_pdf(std::move(document)));
  EXPECT_EQ(p.objects.at(3),
            "<< /Producer (Quorvel PDF) /Creator (Ombrisk \\(test\\)) /Title (Q4 Report) "
            "/Author <FEFF005A00FC0072006900630068> >>");
}

TEST(PdfDocument, PageSizesAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // w and h are asked for, width and height expected. Finite sizes are held between 3 and 14400,
  // so -5 gives 3. NaN and infinity fall back to 612 for the width or 792 for the height: an
  // infinite width gives 612, not 14400.
  const struct {
    float w, h;
    float width, height;
  } cases[] = {
      {1, 1e9f, 3, 14400},
      {nan, nan, 612, 792},
      {-5, 20000, 3, 14400},
      {595.28f, 841.89f, 595.28f, 841.89f},
      {std::numeric_limits<float>::infinity(), 100, 612, 100},
  };
  for (const auto& c : cases) {
    PdfDocument document;
    const PdfPage& page = document.add_page(c.w, c.h);
    EXPECT_EQ(page.width(), c.width);
    EXPECT_EQ(page.height(), c.height);
    EXPECT_TRUE(page.content().empty());
    EXPECT_EQ(page.save_depth(), 0u);
  }
  PdfDocument document;
  document.add_page(1, 1e9f);
  const Parsed p = parse(write_pdf(std::move(document)));
  EXPECT_NE(p.objects.at(5).find("/MediaBox [0 0 3 14400]"), std::string::npos);
}

// A document counts what it holds; past its limit further drawing and pages are dropped, and it says
// so, whether pictures or text reach the limit.
TEST(PdfDocument, StopsGrowingAtItsLimitAndSaysSo) {
  PdfDocument document;
  // The picture is drawn eight times: 8 x 120,000,000 = 960,000,000 bytes stay under the
  // 1,073,741,824 of 1 GiB. At four bytes a pixel, with alpha kept, they would come to
  // 1,280,000,000 and not fit.
  std::vector<std::uint8_t> picture(std::size_t{4} * PDF_IMAGE_PIXEL_LIMIT, 200);
  for (std::size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;  // opaque: 120 MB as RGB
  // Eight pictures of 40,000,000 pixels, one a page, fit in 1 GiB.
  for (int i = 0; i < 8; ++i) {
    PdfPage& page = document.add_page(612, 792);
    // Stays open until the end of the test, where it is closed on the full document.
    if (i == 0) page.save_state();
    page.draw_image(0, 0, 100, 100, picture, 8000, 5000);
  }
  EXPECT_FALSE(document.over_limit());
  for (std::size_t p = 0; p < 8; ++p) EXPECT_EQ(document.page(p).images().size(), 1u) << p;

  // Then text pages until the limit: the text that does not fit is dropped whole.
  const std::string text(PDF_PAGE_CONTENT_LIMIT / 4, 'a');
  std::size_t before = 0;
  while (!document.over_limit() && document.page_count() < 20) {
    PdfPage& page = document.add_page(612, 792);
    // Taken on each page just before its text, so after the loop it belongs to the page whose text
    // was refused.
    before = page.content().size();
    page.draw_text(0, 10, 10, StandardFont::TimesBold, BLACK, text);
  }
  ASSERT_TRUE(document.over_limit());
  EXPECT_LT(document.page_count(), 20u);
  EXPECT_LE(document.held_bytes(), PDF_DOCUMENT_LIMIT);
  // Text may be refused only when it does not fit: the space left must be smaller than the text
  // plus 100 bytes for the operators around it.
  EXPECT_GT(document.held_bytes(), PDF_DOCUMENT_LIMIT - text.size() - 100);
  PdfPage& last = document.page(document.page_count() - 1);
  EXPECT_EQ(last.content().size(), before);
  // The font is marked as used although its text was dropped.
  EXPECT_TRUE(last.font_used(StandardFont::TimesBold));

  // Nothing more is taken: no picture, no drawing, no save level, no page.
  document.page(0).draw_image(0, 0, 100, 100, picture, 2, 2);
  EXPECT_EQ(document.page(0).images().size(), 1u);
  const std::size_t pages = document.page_count();
  // Past the limit add_page still returns a page to draw on, but the document does not count it.
  PdfPage& late = document.add_page(612, 792);
  late.fill_rect(0, 0, 10, 10, BLACK);
  late.save_state();
  late.restore_state();
  EXPECT_EQ(document.page_count(), pages);
  EXPECT_TRUE(late.content().empty());
  PdfPage& later = document.add_page(300, 400);
  late.fill_rect(0, 0, 10, 10, BLACK);  // the earlier page is still there to draw on, and takes nothing
  EXPECT_EQ(later.width(), 300);
  EXPECT_TRUE(later.content().empty());
  // A level opened before the limit still closes.
  PdfPage& first = document.page(0);
  // Adds the last Q of the expected content although the document is full. The picture's 692 is
  // 792 - 0 - 100.
  first.restore_state();
  EXPECT_EQ(first.content(), "q\nq 100 0 0 100 0 692 cm /Im1 Do Q\nQ\n");
  EXPECT_EQ(first.save_depth(), 0u);
}

// Pages drawn loose and added in order make the file that drawing them in the document makes;
// loose pages whose drawing passes what the document has left put it over its limit, and a page
// added after that is refused.
TEST(PdfDocument, LoosePagesAddUpAsPagesDrawnInPlace) {
  // The save level stays open, so its closing is compared too. The number i changes height, width
  // and text, so pages in the wrong order would show.
  const auto draw = [](PdfPage& page, int i) {
    page.save_state();
    page.fill_rect(10, 10, 50 + i, 20, 0x00FF00);
    page.draw_text(20, 40, 11, StandardFont::Helvetica, BLACK, "page " + std::to_string(i));
    page.draw_line(0, 0, 100, 100, 0.5f, BLACK);
  };
  PdfDocument in_place, loose;
  for (int i = 0; i < 5; ++i) {
    draw(in_place.add_page(612, 792 + float(i)), i);
    PdfLoosePage page(612, 792 + float(i));
    draw(page.page(), i);
    EXPECT_TRUE(loose.add_loose_page(std::move(page)));
  }
  // Has to come before the next line, which moves both documents away.
  EXPECT_EQ(loose.held_bytes(), in_place.held_bytes());
  EXPECT_EQ(write_pdf(std::move(loose)), write_pdf(std::move(in_place)));

  PdfDocument full;
  const std::string text(PDF_PAGE_CONTENT_LIMIT / 4, 'a');
  bool added = true;
  std::size_t pages = 0;
  while (added && pages < 100) {
    PdfLoosePage page(612, 792);
    page.page().draw_text(0, 10, 10, StandardFont::TimesBold, BLACK, text);
    added = full.add_loose_page(std::move(page));
    // Counts the page whose adding returned false as well: the document still holds it, and only
    // the empty page tried afterwards is left out of page_count().
    ++pages;
  }
  ASSERT_FALSE(added);
  EXPECT_TRUE(full.over_limit());
  EXPECT_LT(pages, 100u);
  EXPECT_FALSE(full.add_loose_page(PdfLoosePage(612, 792)));
  EXPECT_EQ(full.page_count(), pages);
}

}  // namespace quorvel::pdf::document_test
