/*
 * Checks how text is measured in the standard fonts and broken into lines. Widths are whole
 * thousandths of the font size: a character takes its own width, that of a look-alike, or a fixed
 * one for the font, and pdf_text_width scales the sum by the size. The tables are compared with
 * font metric files where those are installed. wrap_text_lines is tested on top of these widths,
 * so a wrong width can show in its line breaks too.
 */
#include "pdf/fonts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace quorvel::pdf::fonts_test {

TEST(PdfFontFamily, MapsNamesToThreeFamilies) {
  // Case does not matter, and an empty name gives 0. Words can overlap: Noto Sans Mono is 2 in
  // spite of its Sans, and Sans Serif is 0 in spite of its Serif.
  const struct {
    const char* name;
    int family;
  } cases[] = {
      {"Calibri", 0},         {"Arial", 0},    {"Times New Roman", 1}, {"Georgia", 1},         {"Book Antiqua", 1},
      {"Courier New", 2},     {"Consolas", 2}, {"Source Code Pro", 2}, {"Liberation Mono", 2}, {"Sans Serif", 0},
      {"Noto Sans Mono", 2},  {"", 0},         {"CAMBRIA", 1},         {"Lucida Console", 2},  {"PT Serif", 1},
      {"Liberation Sans", 0}, {"Caladea", 1},  {"Typewriter", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_font_family(c.name), c.family) << c.name;
}

TEST(PdfTextWidth, SumsTheTablesWidths) {
  // Hello is 2278 units, and 2278 x 10 / 1000 = 22.78. A character with neither a width nor a
  // look-alike counts 556 in Helvetica, 500 in Times and 600 in Courier. The floats are compared
  // exactly, so a change in how the sum is rounded can fail here.
  const struct {
    StandardFont font;
    float size;
    const char* text;
    float width;
  } cases[] = {
      {StandardFont::Helvetica, 10, "Hello", 22.78f},  // 722 + 556 + 222 + 222 + 556
      {StandardFont::HelveticaOblique, 10, "Hello", 22.78f},
      {StandardFont::Courier, 10, "Hello", 30},
      {StandardFont::CourierBoldOblique, 10, "W—é中\t", 30},  // 600 for everything
      {StandardFont::TimesItalic, 1000, "A", 722},            // measured as Times-Roman
      {StandardFont::TimesBoldItalic, 1000, "A", 722},
      {StandardFont::TimesRoman, 1000, "f", 333},
      {StandardFont::Helvetica, 1000, "—", 1000},
      {StandardFont::Helvetica, 1000, "…‰™", 3000},
      {StandardFont::Helvetica, 1000, "é", 556},  // as "e"
      {StandardFont::HelveticaBold, 1000, "É", 667},
      {StandardFont::Helvetica, 1000, "中", 556},
      {StandardFont::TimesRoman, 1000, "中", 500},
      {StandardFont::TimesBold, 1000, "\t", 500},
      {StandardFont::Helvetica, 1000, "\x01", 556},
      {StandardFont::Helvetica, 1000, "'`", 191 + 333},
      {StandardFont::Helvetica, 1000, "‘“", 191 + 355},
      {StandardFont::Helvetica, 1000, "€–", 556 + 556},
      {StandardFont::Helvetica, 1000, "©", 556},  // no look-alike
      {StandardFont::Helvetica, 1000, "\xFF", 556},
      {StandardFont::Helvetica, 12, "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_text_width(c.font, c.size, c.text), c.width) << c.text;
}

// Text is measured a byte at a time for ASCII and two bytes at a time for U+0080 to U+00FF; every
// character measures in text as it does alone, with its look-alike's width or the other width.
TEST(PdfTextWidth, EveryLatin1CharacterMeasuresAsItsLookAlike) {
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    const auto font = static_cast<StandardFont>(f);
    for (char32_t c = 0; c < 0x100; ++c) {
      std::string text;
      core::append_utf8(text, c);
      // Printable ASCII stands for itself. A 0 means no look-alike, and then the font's index
      // decides: 0 to 3 give 556, 4 to 7 give 500, the rest 600.
      const char like = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : width_fallback_char(c);
      const std::uint16_t expected = like != 0 ? pdf_char_width(font, static_cast<unsigned char>(like))
                                               : (f >= 8   ? 600
                                                  : f >= 4 ? 500
                                                           : 556);
      EXPECT_EQ(pdf_char_width(font, c), expected) << f << " " << std::hex << std::uint32_t(c);
      // The x on either side shows whether the right number of bytes was taken: one too many would
      // swallow the last x and change the sum.
      EXPECT_EQ(pdf_text_units(font, "x" + text + "x"), 2u * pdf_char_width(font, U'x') + expected)
          << f << " " << std::hex << std::uint32_t(c);
    }
  }
}

TEST(PdfTextWidth, LookAlikes) {
  // A plain letter gives 0, as it needs no look-alike. The em dash gives 0 too, yet measures 1000
  // in Helvetica above, so its width does not come from here.
  const struct {
    char32_t c;
    char like;
  } cases[] = {
      {0xA0, ' '}, {U'¡', '!'}, {U'¢', '0'}, {U'¥', '0'}, {U'¦', '|'}, {U'ª', '*'}, {U'°', '*'},  {U'²', '*'},
      {U'º', '*'}, {U'«', '<'}, {U'›', '<'}, {U'·', '.'}, {U'•', '.'}, {U'¿', '?'}, {U'Å', 'A'},  {U'Æ', 'W'},
      {U'Œ', 'W'}, {U'Ç', 'C'}, {U'Ë', 'E'}, {U'Ï', 'I'}, {U'Ð', 'D'}, {U'Ñ', 'N'}, {U'Ø', 'O'},  {U'×', '+'},
      {U'÷', '+'}, {U'Ü', 'U'}, {U'Ý', 'Y'}, {U'Ÿ', 'Y'}, {U'Þ', 'P'}, {U'ß', 'b'}, {U'ä', 'a'},  {U'æ', 'm'},
      {U'œ', 'm'}, {U'ç', 'c'}, {U'ê', 'e'}, {U'î', 'i'}, {U'ð', 'o'}, {U'ø', 'o'}, {U'ñ', 'n'},  {U'û', 'u'},
      {U'ÿ', 'y'}, {U'þ', 'p'}, {U'Š', 'S'}, {U'š', 's'}, {U'Ž', 'Z'}, {U'ž', 'z'}, {U'‚', '\''}, {U'„', '"'},
      {U'–', '0'}, {U'€', '0'}, {U'§', 0},   {U'¬', 0},   {U'±', 0},   {U'½', 0},   {U'µ', 0},    {U'—', 0},
      {U'A', 0},   {U'ā', 0},
  };
  for (const auto& c : cases) EXPECT_EQ(width_fallback_char(c.c), c.like) << std::hex << std::uint32_t(c.c);
}

// The four tables against the metrics of URW's metric-compatible fonts, character by character,
// looked up by glyph name.
std::map<std::string, int> afm_widths(const std::filesystem::path& path) {
  std::map<std::string, int> widths;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Glyph lines have the form "C 32 ; WX 278 ; N space ; ...". They are cut at the semicolons
    // and read as key and value, so the order of the fields does not matter. The code after C is
    // not used: in the standard encoding 39 is the curly quote, not the straight one.
    if (line.rfind("C ", 0) != 0) continue;
    std::istringstream fields(line);
    std::string item;
    int wx = -1;
    std::string name;
    while (std::getline(fields, item, ';')) {
      std::istringstream words(item);
      std::string key, value;
      words >> key >> value;
      if (key == "WX") wx = std::stoi(value);
      if (key == "N") name = value;
    }
    widths[name] = wx;
  }
  return widths;
}

TEST(PdfTextWidth, TablesAgreeWithTheFontMetrics) {
  const std::filesystem::path dir = "/usr/share/fonts/type1/urw-base35";
  // Looks for one of the four files only. If another is missing, its map comes back empty and the
  // name check below fails.
  if (!std::filesystem::exists(dir / "NimbusSans-Regular.afm")) {
    GTEST_SKIP() << "fonts-urw-base35 is not installed: its .afm files are not in " << dir;
  }
  // The order matters: names[i] is the glyph of character 0x20 + i, from the blank to the tilde.
  // The parts add up to 33 + 26 + 6 + 26 + 4 = 95.
  std::vector<std::string> names = {"space",     "exclam",      "quotedbl",  "numbersign", "dollar",   "percent",
                                    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus",
                                    "comma",     "hyphen",      "period",    "slash",      "zero",     "one",
                                    "two",       "three",       "four",      "five",       "six",      "seven",
                                    "eight",     "nine",        "colon",     "semicolon",  "less",     "equal",
                                    "greater",   "question",    "at"};
  for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
  for (const char* n : {"bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave"}) {
    names.emplace_back(n);
  }
  for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
  for (const char* n : {"braceleft", "bar", "braceright", "asciitilde"}) names.emplace_back(n);
  ASSERT_EQ(names.size(), 95u);
  const struct {
    StandardFont font;
    const char* file;
  } fonts[] = {
      {StandardFont::Helvetica, "NimbusSans-Regular.afm"},
      {StandardFont::HelveticaBold, "NimbusSans-Bold.afm"},
      {StandardFont::TimesRoman, "NimbusRoman-Regular.afm"},
      {StandardFont::TimesBold, "NimbusRoman-Bold.afm"},
  };
  for (const auto& f : fonts) {
    const auto widths = afm_widths(dir / f.file);
    const auto table = pdf_width_table(f.font);
    ASSERT_EQ(table.size(), 95u);
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(widths.count(names[i])) << f.file << " " << names[i];
      EXPECT_EQ(table[i], widths.at(names[i])) << f.file << " " << names[i];
      const std::string ch(1, static_cast<char>(0x20 + i));
      // At size 1000 the measured width equals the table's units.
      EXPECT_EQ(pdf_text_width(f.font, 1000, ch), static_cast<float>(widths.at(names[i]))) << f.file << " " << ch;
    }
  }
  // Index 7 is the straight quote and 64 the grave accent. Courier has no table, since its
  // characters are all 600 wide.
  EXPECT_EQ(pdf_width_table(StandardFont::Helvetica)[0x27 - 0x20], 191);
  EXPECT_EQ(pdf_width_table(StandardFont::Helvetica)[0x60 - 0x20], 333);
  EXPECT_TRUE(pdf_width_table(StandardFont::Courier).empty());
}

using Lines = std::vector<std::string>;

// Each newline starts a new line, even an empty one at the end. A line that fits exactly is kept:
// 35.02 holds "one two", 35 does not. The blank at a break is dropped, so of the two in "one  two"
// the first stays on its line.
TEST(WrapTextLines, SplitsParagraphsAndWords) {
  // Helvetica 10: "a" 5.56, blank 2.78, "one" 16.68, "two" 15.56, "one two" 35.02.
  const struct {
    const char* text;
    float width;
    // Long words break between characters, not bytes: three a take 16.68 and fit in 20, four take
    // 22.24 and do not; two é take 11.12 and fit in 12.
    Lines lines;
  } cases[] = {
      {"", 100, {""}},
      {"a\n", 100, {"a", ""}},
      {"\n\n", 100, {"", "", ""}},
      {"one two", 100, {"one two"}},
      {"one two", 35.02f, {"one two"}},
      {"one two", 35, {"one", "two"}},
      {"a  b", 100, {"a  b"}},  // runs of blanks survive
      {"one  two", 30, {"one ", "two"}},
      {"a\nb c", 100, {"a", "b c"}},
      {" a", 100, {"a"}},
      // A long word breaks into groups that fit; the last group takes further words.
      {"aaaaaaaaaa b", 20, {"aaa", "aaa", "aaa", "a b"}},
      {"aaaaaa", 17, {"aaa", "aaa"}},
      // Narrower than any character: one each.
      {"abc", 1, {"a", "b", "c"}},
      {"W", 1, {"W"}},
      {"ééé", 12, {"éé", "é"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_text_lines(c.text, StandardFont::Helvetica, 10, c.width), c.lines) << c.text << " @" << c.width;
  }
  // Four Courier characters of 6 fill 24 exactly.
  EXPECT_EQ(wrap_text_lines("abcdefgh", StandardFont::Courier, 10, 24), (Lines{"abcd", "efgh"}));
}

TEST(WrapTextLines, StopsAfter2000LinesWithoutTheCurrentOne) {
  // More words than the limit lets through; at a width of 1 each letter gets a line of its own.
  std::string words;
  for (int i = 0; i < 3000; ++i) words += "word ";
  const Lines lines = wrap_text_lines(words, StandardFont::Helvetica, 10, 1);
  // Each word breaks into lines of one character, its last letter going on as the current line and
  // finished by the next word: 4k - 1 lines after word k. Word 501 takes the count to 2003 and the
  // wrapping stops there, its "d" left out.
  ASSERT_EQ(lines.size(), 2003u);
  EXPECT_EQ(lines[0], "w");
  EXPECT_EQ(lines[3], "d");
  EXPECT_EQ(lines[4], "w");
  // 500 words give 2000 lines, and the w, o and r of the next make 2003.
  EXPECT_EQ(lines.back(), "r");
  // Empty paragraphs add one line at a time, so the first count above 2000 is 2001.
  const Lines paragraphs = wrap_text_lines(std::string(5000, '\n'), StandardFont::Helvetica, 10, 100);
  EXPECT_EQ(paragraphs.size(), 2001u);
  // A single word of many lines is finished before the count is looked at.
  EXPECT_EQ(wrap_text_lines(std::string(3000, 'x'), StandardFont::Courier, 10, 6).size(), 2999u);
}

}  // namespace quorvel::pdf::fonts_test
