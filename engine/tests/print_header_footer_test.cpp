// Header and footer texts expanded for a page, stored codes turned back into display codes, and the
// date and time texts.

#include <string>

#include <gtest/gtest.h>

#include "engine/header_footer_codes.hpp"

namespace quorvel::engine::print_header_footer_test {
namespace {

// Checks how header and footer texts become left, centre and right sections, how stored codes
// become display codes, and how a moment becomes date and time texts. `page_of` supplies the
// context with fixed names and texts, so that only the page number and count vary between cases.
// Each test sends its own cases through one function and needs nothing from the others.
HeaderFooterContext page_of(std::int64_t page, std::uint64_t pages) {
  HeaderFooterContext c;
  c.sheet_name = "Sales";
  c.file_name = "Book1.xlsx";
  c.path = "/tmp/Book1.xlsx";
  c.date_text = "3/14/2025";
  c.time_text = "1:05 PM";
  c.page = page;
  c.pages = pages;
  return c;
}

TEST(PrintHeaderFooter, Expand) {
  struct Case {
    const char* text;
    const char* left;
    const char* centre;
    const char* right;
  };
  // Page arithmetic reads at most six digits: on page 3, "&P+1234567" gives 3 + 123456 = 123459
  // and then a plain 7. A font size reads three, so "&1234" leaves the 4 as text.
  const Case cases[] = {
      {"&LPage &P of &N&R&D", "Page 3 of 12", "", "3/14/2025"},
      {"&P+10", "", "13", ""},
      {"&P-5", "", "-2", ""},
      {"&P+", "", "3+", ""},
      {"&P+1234567", "", "1234597", ""},
      {"&A &F &Z &T", "", "Sales Book1.xlsx /tmp/Book1.xlsx 1:05 PM", ""},
      {"Q&&A&G&UX&KFF0000Red", "", "Q&AXRed", ""},
      {"&La&Cb&Lc&", "ac", "b", ""},
      {"&\"Arial,Bold\"&RY&\"unclosed &R", "", "", "Y"},
      {"&1234", "", "4", ""},
  };
  for (const Case& c : cases) {
    const ExpandedHeaderFooter e = expand_header_footer(c.text, page_of(3, 12));
    EXPECT_EQ(e.left.text, c.left) << c.text;
    EXPECT_EQ(e.centre.text, c.centre) << c.text;
    EXPECT_EQ(e.right.text, c.right) << c.text;
  }
}

TEST(PrintHeaderFooter, SectionStyles) {
  struct Case {
    const char* text;
    bool bold, italic;
    std::optional<float> size;
  };
  // Sizes are held between 1 and 409. A second `&B` switches bold off again, and "Oblique" in a
  // font name counts as italic.
  const Case cases[] = {
      {"&12Big", false, false, 12}, {"&0x", false, false, 1},       {"&999", false, false, 409},
      {"&1234", false, false, 123}, {"&B&BX", false, false, std::nullopt},
      {"&\"Calibri,Bold Italic\"X", true, true, std::nullopt},
      {"&\"Courier\"X", false, false, std::nullopt}, {"&\"Times,Oblique\"&BX", true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const HeaderFooterPiece centre = expand_header_footer(c.text, page_of(1, 1)).centre;
    EXPECT_EQ(centre.bold, c.bold) << c.text;
    EXPECT_EQ(centre.italic, c.italic) << c.text;
    EXPECT_EQ(centre.size, c.size) << c.text;
  }
  // Only the first 10,000 characters are read.
  const std::string long_text = std::string(10'000, 'x') + "&P";
  // The `&P` stands after the cut, so no page number may appear.
  EXPECT_EQ(expand_header_footer(long_text, page_of(7, 9)).centre.text, std::string(10'000, 'x'));
}

TEST(PrintHeaderFooter, Decode) {
  // A single ampersand at the end is dropped, a doubled one stays doubled, and style codes pass
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"&p/&n", "&[Page]/&[Pages]"}, {"&B&14", "&B&14"}, {"end&", "end"}, {"&&P", "&&P"},
      {"&D &T &Z &F &A &G", "&[Date] &[Time] &[Path] &[File] &[Tab] &[Picture]"},
  };
  for (const auto& [stored, display] : cases) EXPECT_EQ(decode_header_footer_codes(stored), display) << stored;
}

TEST(PrintHeaderFooter, DateAndTime) {
  // 2025-03-14 13:05 UTC.
  const double at = 1741957500;
  const HeaderFooterMoment m = header_footer_date_time_at(at, false);
  EXPECT_EQ(m.date_text, "3/14/2025");
  EXPECT_EQ(m.time_text, "1:05 PM");
  // A workbook counting dates from 1904 must still print the same day.
  const HeaderFooterMoment m1904 = header_footer_date_time_at(at, true);
  EXPECT_EQ(m1904.date_text, "3/14/2025");
  // Before 1970 the serial 46302.5 stands in: 7 October 2026, noon.
  const HeaderFooterMoment early = header_footer_date_time_at(-5, false);
  EXPECT_EQ(early.date_text, "10/7/2026");
  EXPECT_EQ(early.time_text, "12:00 PM");
}

}  // namespace
}  // namespace quorvel::engine::print_header_footer_test
