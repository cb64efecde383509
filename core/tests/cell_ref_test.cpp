/*
 * Checks the conversions between A1-style text and zero-based cell and rectangle coordinates, in
 * both directions, and the rectangle arithmetic built on them. Most tests run a table of inputs
 * through one function, and the failing text is streamed into the message so a broken row can be
 * found. The parsers differ in strictness: the prefix form hands back what follows the address,
 * the single-cell form wants the whole text, and the range form also trims blanks and sorts
 * corners. The rectangle test reads its own inputs with parse_a1, so a fault there shows up in it
 * as well.
 */
#include "core/cell_ref.hpp"

#include <gtest/gtest.h>

#include "core/absolute_cell.hpp"

namespace quorvel::core {
namespace {

// Arguments go row before column, zero-based, with both corners inside the range, so R(0, 2,
// MAX_ROW, 2) is the whole of column C.
RangeRef R(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return RangeRef{{r1, c1}, {r2, c2}};
}

// The letters have no zero digit, so each length starts afresh: 26 one-letter names put AA at 26,
// 676 two-letter names put AAA at 702, and 17,576 three-letter ones put AAAA at 18278.
TEST(ColumnLetters, BijectiveBase26BothWays) {
  struct Case {
    std::uint32_t col;
    const char* letters;
  } cases[] = {{0, "A"},     {25, "Z"},     {26, "AA"},     {51, "AZ"},   {52, "BA"},
               {701, "ZZ"},  {702, "AAA"},  {16383, "XFD"}, {18277, "ZZZ"}, {18278, "AAAA"}};
  for (const auto& c : cases) {
    EXPECT_EQ(column_letters(c.col), c.letters);
    // Writing letters works beyond the sheet's last column but reading them does not, so 18277 and
    // 18278 are checked one way only.
    if (c.col <= MAX_COL) {
      EXPECT_EQ(parse_column_letters(c.letters), c.col) << c.letters;
    }
  }
  EXPECT_EQ(parse_column_letters("xfd"), 16383u);
  for (const char* bad : {"XFE", "ZZZ", "AAAA", "", "A1", "$A"}) {
    EXPECT_FALSE(parse_column_letters(bad).has_value()) << bad;
  }
  // The largest 32-bit index stands for the 4,294,967,296th column, a count that no longer fits 32
  // bits; adding one in that width would wrap to zero.
  EXPECT_EQ(column_letters(0xFFFFFFFFu), "MWLQKWV");
}

// An address ends where its digits end and the remainder comes back in `rest`. TAX2024 is a real
// cell: T, A, X give 20*676 + 1*26 + 24 = 13570, hence index 13569.
TEST(CellRefPrefix, AcceptedAddresses) {
  struct Case {
    const char* text;
    std::uint32_t col;
    std::uint32_t row;
    bool col_abs;
    bool row_abs;
    const char* rest;
  } cases[] = {
      {"$A$1", 0, 0, true, true, ""},
      {"A$1", 0, 0, false, true, ""},
      {"$A1", 0, 0, true, false, ""},
      {"a1", 0, 0, false, false, ""},
      {"xfd1048576", 16383, 1048575, false, false, ""},
      {"A01", 0, 0, false, false, ""},
      {"B2:C3", 1, 1, false, false, ":C3"},
      {"TAX2024", 13569, 2023, false, false, ""},
      {"A1B", 0, 0, false, false, "B"},
      {"C3)+1", 2, 2, false, false, ")+1"},
  };
  for (const auto& c : cases) {
    const auto p = parse_cell_ref_prefix(c.text);
    // The fields below are read through the optional, so a refused text has to end the test here.
    ASSERT_TRUE(p.has_value()) << c.text;
    EXPECT_EQ(p->col, c.col) << c.text;
    EXPECT_EQ(p->row, c.row) << c.text;
    EXPECT_EQ(p->col_absolute, c.col_abs) << c.text;
    EXPECT_EQ(p->row_absolute, c.row_abs) << c.text;
    EXPECT_EQ(p->rest, c.rest) << c.text;
  }
}

// The digit run is limited in length as well as in value: A01 is accepted, yet A00000001 is
// refused although it also means row 1.
TEST(CellRefPrefix, RejectedTexts) {
  for (const char* bad : {"A0", "A1048577", "XFE1", "ABCD1", "A", "1", "A12345678", "", "$", "$$A1", "A$$1",
                          " A1", "A-1", "A00000001"}) {
    EXPECT_FALSE(parse_cell_ref_prefix(bad).has_value()) << bad;
  }
}

// Nothing may surround the address, not even a blank, whereas parse_a1 trims its text. CellRef
// holds the row first, so $C$10 is {9, 2}.
TEST(CellRef, WholeTextOnly) {
  EXPECT_EQ(parse_cell_ref("B2"), (CellRef{1, 1}));
  EXPECT_EQ(parse_cell_ref("$C$10"), (CellRef{9, 2}));
  for (const char* bad : {"A1 ", "A1B", " A1", "A1:B2"}) EXPECT_FALSE(parse_cell_ref(bad).has_value()) << bad;
  EXPECT_EQ(cell_ref_to_a1({1, 1}), "B2");
  EXPECT_EQ(cell_ref_to_a1({MAX_ROW, MAX_COL}), "XFD1048576");
}

// Full-height ranges drop their row numbers and full-width ones their letters. The whole sheet is
// both at once and is written by its corners instead.
TEST(RangeRefToA1, ShortestForms) {
  struct Case {
    RangeRef range;
    const char* text;
  } cases[] = {
      {R(0, 2, MAX_ROW, 2), "C:C"},
      {R(0, 1, MAX_ROW, 3), "B:D"},
      {R(2, 0, 2, MAX_COL), "3:3"},
      {R(1, 0, 4, MAX_COL), "2:5"},
      {R(0, 0, MAX_ROW, MAX_COL), "A1:XFD1048576"},
      {R(1, 1, 1, 1), "B2"},
      {R(0, 0, 2, 2), "A1:C3"},
      {R(0, 0, 0, MAX_COL), "1:1"},
      {R(0, 0, MAX_ROW, 0), "A:A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(range_ref_to_a1(c.range), c.text);
    // Every short form must also read back to the same rectangle, so the writer may not pick a
    // text the parser takes differently.
    EXPECT_EQ(parse_a1(c.text), c.range) << c.text;
  }
}

TEST(AbsoluteCellText, DollarsBeforeColumnAndRow) {
  EXPECT_EQ(absolute_cell_text(CellRef{4, 2}), "$C$5");
  EXPECT_EQ(absolute_cell_text(CellRef{0, 0}), "$A$1");
  EXPECT_EQ(absolute_cell_text(CellRef{MAX_ROW, MAX_COL}), "$XFD$1048576");
  std::string out = "Sheet1!";
  // The appending form keeps what the string already holds, which lets a sheet prefix be written
  // first.
  append_absolute_cell_text(out, CellRef{1, 26});
  EXPECT_EQ(out, "Sheet1!$AA$2");
}

// Rows and columns are sorted separately: A3:C1 has its rows reversed but not its columns and
// still gives A1:C3. The blanks trimmed at the ends include the no-break and the ideographic
// space.
TEST(ParseA1, AcceptedForms) {
  struct Case {
    const char* text;
    RangeRef range;
  } cases[] = {
      {" C3:A1 ", R(0, 0, 2, 2)},
      {"A3:C1", R(0, 0, 2, 2)},
      {"$B$2", R(1, 1, 1, 1)},
      {"d:b", R(0, 1, MAX_ROW, 3)},
      {"$A:$XFD", R(0, 0, MAX_ROW, MAX_COL)},
      {"$5:3", R(2, 0, 4, MAX_COL)},
      {"1:1048576", R(0, 0, MAX_ROW, MAX_COL)},
      {"0001:2", R(0, 0, 1, MAX_COL)},
      {"\u00A0B2:C3\u3000", R(1, 1, 2, 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_a1(c.text), c.range) << c.text;
}

// 4294967297 is 2^32 + 1, which would pass for row 1 if the digits were gathered in 32 bits
// without an overflow check. Blanks are trimmed at the ends only, so "A :B" fails.
TEST(ParseA1, RejectedForms) {
  for (const char* bad : {"A1:B", "A:B2", "A1:B2:C3", "0:3", "XFD:XFE", ":", "A1:", ":A1", "1:1048577",
                          "4294967297:1", "$$A:B", "A :B", "", "   ", "Sheet1!A1", "A1;B2"}) {
    EXPECT_FALSE(parse_a1(bad).has_value()) << bad;
  }
}

TEST(RangeRefRectangles, OverlapIntersectionContainmentAndBounds) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<const char*> shared;  // none: no cell in common
    // Containment has a direction: D4 lies inside B2:F8, but as `a` it does not hold `b`, so the
    // last row expects false.
    bool a_holds_b;
    const char* bounds;
  };
  const Case cases[] = {
      {"B2:D4", "C3:E5", "C3:D4", false, "B2:E5"},
      {"B2:D4", "C3", "C3", true, "B2:D4"},
      {"B2:D4", "B2:D4", "B2:D4", true, "B2:D4"},
      {"B2:D4", "E2:F4", std::nullopt, false, "B2:F4"},  // side by side
      {"B2:D4", "B5:D6", std::nullopt, false, "B2:D6"},  // stacked
      {"A1:A1048576", "C3:D3", std::nullopt, false, "A1:D1048576"},
      {"A:A", "A5:B5", "A5", false, "A1:B1048576"},
      {"D4", "B2:F8", "D4", false, "B2:F8"},  // the corner cells touch the whole rectangle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const RangeRef a = *parse_a1(c.a);
    const RangeRef b = *parse_a1(c.b);
    // Overlap and bounds are asked both ways round because neither may depend on which rectangle
    // comes first.
    EXPECT_EQ(a.overlaps(b), c.shared.has_value());
    EXPECT_EQ(b.overlaps(a), c.shared.has_value());
    const std::optional<RangeRef> shared = a.intersection(b);
    // Both optionals must agree before the next line opens them.
    ASSERT_EQ(shared.has_value(), c.shared.has_value());
    if (shared) EXPECT_EQ(*shared, *parse_a1(*c.shared));
    EXPECT_EQ(a.contains(b), c.a_holds_b);
    EXPECT_EQ(a.bounding(b), *parse_a1(c.bounds));
    EXPECT_EQ(b.bounding(a), *parse_a1(c.bounds));
  }
}

}  // namespace
}  // namespace quorvel::core
