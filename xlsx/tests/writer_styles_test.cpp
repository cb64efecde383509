// The styles part: the exact text for a new workbook, number-format ids, deduplication, the apply
// flags, alignment, protection, checkbox cells, differential formats and named styles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/style.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {
namespace {

using model::Color;
using model::Style;
using testing::between;

// The third argument is left empty, so the number formats in the result come from the cell styles
// and `dxfs` alone. NumberFormatIds calls `write_styles` itself because it needs that argument and
// the returned id map.
std::string styles_of(const model::Workbook& wb, const std::vector<Style>& dxfs = {}) {
  return write_styles(wb, dxfs, {}).text;
}

// The `cellXfs` entries, one string per `xf`.
std::vector<std::string> cell_xfs(const std::string& text) {
  // Starting at `<cellXfs` matters: `cellStyleXfs` comes earlier in the part and also holds `<xf `
  // elements, which would otherwise shift every index the tests use.
  const std::size_t start = text.find("<cellXfs");
  if (start == std::string::npos) return {};
  const std::string body = text.substr(start);
  std::vector<std::string> out;
  // The space after `<xf` keeps the `<xfpb:xfComplement` element of a checkbox format from being
  // taken for another entry.
  std::size_t pos = body.find("<xf ");
  const std::size_t stop = body.find("</cellXfs>");
  while (pos != std::string::npos && pos < stop) {
    std::size_t next = body.find("<xf ", pos + 1);
    // For the last entry `next` is either npos or lies past the closing tag, so the smaller of the
    // two positions ends the piece right before `</cellXfs>`.
    out.push_back(body.substr(pos, std::min(next, stop) - pos));
    pos = next;
  }
  return out;
}

// A new workbook already holds its default style at index 0, so the first style in `extra` becomes
// `xfs[1]`, the second `xfs[2]`, and so on, as long as they all differ.
model::Workbook with_styles(const std::vector<Style>& extra) {
  model::Workbook wb = model::new_workbook();
  for (const Style& s : extra) model::intern_style(wb.styles.mut(), s);
  return wb;
}

// Compares the whole part, so a change of element or attribute order fails here. It also fixes the
// starting ids the other tests build on: font 0, fills 0 and 1, border 0 and cell format 0.
TEST(WriterStyles, NewWorkbookGivesTheDefaultPart) {
  const std::string expected =
      std::string(XML_DECLARATION) + "<styleSheet xmlns=\"" + std::string(ns::MAIN) + "\">" +
      "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "<scheme val=\"minor\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\">"
      "<bgColor indexed=\"64\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"0\"></dxfs>"
      "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>"
      "</styleSheet>";
  EXPECT_EQ(styles_of(model::new_workbook()), expected);
}

// Custom formats are numbered from 164 in order of first use: the cell styles come first, then the
// extra formats handed to `write_styles`.
TEST(WriterStyles, NumberFormatIds) {
  Style pct1 = model::default_style();
  pct1.set_num_fmt("0.0%");
  Style pct0 = model::default_style();
  pct0.set_num_fmt("0%");
  Style currency = model::default_style();
  // The text of built-in format 5 is set as if a user had typed it. It still gets a custom id,
  // unlike "0%", which maps to built-in id 9.
  currency.set_num_fmt(*builtin_number_format(5));
  Style pct1_bold = pct1;
  pct1_bold.font.bold = true;
  const model::Workbook wb = with_styles({pct1, pct0, currency, pct1_bold});
  // "0.000" belongs to no cell style, so it gets the next free id after 164 and 165, which is 166.
  const StylesOutput out = write_styles(wb, {}, {"0.000"});
  const auto xfs = cell_xfs(out.text);
  ASSERT_EQ(xfs.size(), 5u);
  EXPECT_NE(xfs[1].find("numFmtId=\"164\""), std::string::npos);
  EXPECT_NE(xfs[1].find("applyNumberFormat=\"1\""), std::string::npos);
  EXPECT_NE(xfs[2].find("numFmtId=\"9\""), std::string::npos);  // built in, no numFmt entry
  EXPECT_NE(xfs[3].find("numFmtId=\"165\""), std::string::npos);  // equal to built-in 5 but custom
  EXPECT_NE(xfs[4].find("numFmtId=\"164\""), std::string::npos);  // reused
  EXPECT_NE(out.text.find("<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"0.0%\"/><numFmt numFmtId=\"165\" "
                          "formatCode=\"&quot;$&quot;#,##0_);\\(&quot;$&quot;#,##0\\)\"/><numFmt numFmtId=\"166\" "
                          "formatCode=\"0.000\"/></numFmts>"),
            std::string::npos);
  // The returned map gives callers the ids of formats that have a `numFmt` entry. "0%" has none,
  // so it must not appear there.
  EXPECT_EQ(out.custom_number_formats.at("0.000"), 166u);
  EXPECT_EQ(out.custom_number_formats.count("0%"), 0u);
}

TEST(WriterStyles, ApplyFlagsFollowWhatDiffersFromTheFirstEntries) {
  Style filled = model::default_style();
  // Fill ids 0 and 1 are taken by `none` and `gray125`, so the first real fill gets id 2. Because
  // that differs from id 0, the entry carries `applyFill`.
  filled.fill = model::Fill{model::PatternType::Solid, Color::from_rgb(0xFFFF00), Color::automatic()};
  Style unlocked = model::default_style();
  // Changing one of the two protection settings writes both attributes: here `locked="0"
  // hidden="0"`, and for the next style `locked="1" hidden="1"`.
  unlocked.protection.locked = false;
  Style hidden = model::default_style();
  hidden.protection.hidden = true;
  Style rotated = model::default_style();
  // Negative angles are written as 90 minus the angle, so -45 becomes 90 + 45 = 135. The value 255
  // below stands for stacked vertical text and is written unchanged.
  rotated.align.rotation = -45;
  Style vertical = model::default_style();
  vertical.align.rotation = 255;
  vertical.align.h = model::HAlign::CenterAcross;
  vertical.align.wrap = true;
  const auto xfs = cell_xfs(styles_of(with_styles({filled, unlocked, hidden, rotated, vertical})));
  ASSERT_EQ(xfs.size(), 6u);
  EXPECT_EQ(xfs[1], "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/>");
  EXPECT_EQ(xfs[2], "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyProtection=\"1\">"
                    "<protection locked=\"0\" hidden=\"0\"/></xf>");
  EXPECT_NE(xfs[3].find("<protection locked=\"1\" hidden=\"1\"/>"), std::string::npos);
  EXPECT_EQ(xfs[4], "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
                    "<alignment textRotation=\"135\"/></xf>");
  EXPECT_NE(xfs[5].find("<alignment horizontal=\"centerContinuous\" textRotation=\"255\" wrapText=\"1\"/>"),
            std::string::npos);
}

TEST(WriterStyles, FontsAndFillsAreSharedAndWrittenInFull) {
  Style red = model::default_style();
  red.font.bold = true;
  red.font.color = Color::from_rgb(0xFF0000);
  // The size is a float, and 10.1 has no exact float value. Widened to double it is written as
  // 10.100000381469727, so the expected text has to carry all these digits.
  red.font.size = 10.1f;
  red.font.underline = model::Underline::DoubleAccounting;
  Style red_filled = red;
  // Tints are stored in thousandths, so -250 is written as -0.25. This `gray125` fill has a theme
  // background and so is not the same as reserved fill 1.
  red_filled.fill = model::Fill{model::PatternType::Gray125, Color::automatic(), Color::from_theme(4, -250)};
  const std::string text = styles_of(with_styles({red, red_filled}));
  // Three styles give two fonts: the default one and the red one, which `red` and `red_filled`
  // share.
  EXPECT_NE(text.find("<fonts count=\"2\">"), std::string::npos);
  EXPECT_NE(text.find("<font><b/><u val=\"doubleAccounting\"/><sz val=\"10.100000381469727\"/><color rgb=\"FFFF0000\"/>"
                      "<name val=\"Calibri\"/><family val=\"2\"/></font>"),
            std::string::npos);
  EXPECT_NE(text.find("<fill><patternFill patternType=\"gray125\"><bgColor theme=\"4\" tint=\"-0.25\"/></patternFill></fill>"),
            std::string::npos);
}

TEST(WriterStyles, SchemeFlagOnlyOnAFirstFontNamedLikeTheThemeMinorFont) {
  model::Workbook wb = model::new_workbook();
  // The default font is still Calibri, so once the theme's minor font is Aptos the two names no
  // longer match and no scheme may be written.
  wb.theme.mut().minor_font = "Aptos";
  EXPECT_EQ(styles_of(wb).find("<scheme val=\"minor\"/>"), std::string::npos);
  // Renaming the font of style 0 makes it match the theme again, and the flag comes back exactly
  // once.
  wb.styles.mut().styles[0].font.name = "Aptos";
  EXPECT_EQ(testing::occurrences(styles_of(wb), "<scheme val=\"minor\"/>"), 1u);
}

TEST(WriterStyles, CheckboxCellFormat) {
  Style box = model::default_style();
  // "checkbox" is a marker, not a format code. The entry keeps `numFmtId="0"` without
  // `applyNumberFormat`, and the checkbox is expressed through the extension element instead.
  box.set_num_fmt("checkbox");
  const auto xfs = cell_xfs(styles_of(with_styles({box})));
  ASSERT_EQ(xfs.size(), 2u);
  EXPECT_EQ(xfs[1], "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><extLst>"
                    "<ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\" xmlns:xfpb=\"" +
                        std::string(ns::XFPBNS) + "\"><xfpb:xfComplement i=\"0\"/></ext></extLst></xf>");
}

TEST(WriterStyles, BordersWithDiagonals) {
  Style s = model::default_style();
  // An automatic border colour is written as `indexed="64"`, whereas `color_attributes` gives
  // `auto="1"` for the same colour.
  s.borders.left = model::BorderLine{model::BorderStyle::Thin, Color::automatic()};
  // An upward diagonal needs two things in the output: the `diagonalUp` attribute on the border
  // and the line itself in the shared `diagonal` element.
  s.borders.diag_up = model::BorderLine{model::BorderStyle::Dashed, Color::from_theme(1, 0)};
  const std::string text = styles_of(with_styles({s}));
  EXPECT_NE(text.find("<border diagonalUp=\"1\"><left style=\"thin\"><color indexed=\"64\"/></left><right/><top/><bottom/>"
                      "<diagonal style=\"dashed\"><color theme=\"1\"/></diagonal></border>"),
            std::string::npos);
}

TEST(WriterStyles, DifferentialFormats) {
  Style red_bold = model::default_style();
  red_bold.font.bold = true;
  red_bold.font.color = Color::from_rgb(0xFF0000);
  red_bold.font.name = "Ignored";  // name and size are not part of a differential font
  Style fill = model::default_style();
  // In a differential format a solid fill shows its background colour, so the writer repeats
  // FFC7CE as `bgColor` even though the background here is automatic.
  fill.fill = model::Fill{model::PatternType::Solid, Color::from_rgb(0xFFC7CE), Color::automatic()};
  fill.set_num_fmt("0.0");
  std::vector<Style> dxfs;
  EXPECT_EQ(intern_dxf(dxfs, red_bold), 0u);
  EXPECT_EQ(intern_dxf(dxfs, fill), 1u);
  // Interning an equal style again returns its first index, so the list stays at two entries and
  // the indexes already handed out remain valid.
  EXPECT_EQ(intern_dxf(dxfs, red_bold), 0u);
  const std::string text = styles_of(model::new_workbook(), dxfs);
  EXPECT_NE(text.find("<dxfs count=\"2\"><dxf><font><b/><color rgb=\"FFFF0000\"/></font></dxf><dxf><numFmt numFmtId=\"164\" "
                      "formatCode=\"0.0\"/><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFC7CE\"/>"
                      "<bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf></dxfs>"),
            std::string::npos);
}

TEST(WriterStyles, NamedStylesSkipNormalAndUnnamed) {
  model::Workbook wb = model::new_workbook();
  Style good = model::default_style();
  good.font.italic = true;
  // The italic "Normal" must not replace entry 0, which stays the plain default. Skipped styles
  // use up no index, so "Good & Bad" gets `xfId` 1, and its italic font becomes font 1 though no
  // cell uses it.
  wb.cell_styles = {{"Normal", good}, {"", good}, {"Good & Bad", good}};
  const std::string text = styles_of(wb);
  EXPECT_NE(text.find("<cellStyleXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                      "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"),
            std::string::npos);
  EXPECT_NE(text.find("<cellStyles count=\"2\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                      "<cellStyle name=\"Good &amp; Bad\" xfId=\"1\" customBuiltin=\"1\"/></cellStyles>"),
            std::string::npos);
}

TEST(WriterStyles, ColorAttributes) {
  EXPECT_EQ(color_attributes(Color::automatic()), "auto=\"1\"");
  EXPECT_EQ(color_attributes(Color::from_rgb(0x00B050)), "rgb=\"FF00B050\"");
  EXPECT_EQ(color_attributes(Color::from_theme(3, 0)), "theme=\"3\"");
  // A shade of 400 thousandths gives a tint of 0.4. A shade of 0, as in the case above, leaves the
  // attribute out.
  EXPECT_EQ(color_attributes(Color::from_theme(3, 400)), "theme=\"3\" tint=\"0.4\"");
}

TEST(WriterStyles, EmptyStyleTableStillGivesCellFormatZero) {
  model::Workbook wb = model::new_workbook();
  wb.styles.mut().styles.clear();
  // The lookup index is cleared with the table so that the two still agree. Cells without a style
  // of their own refer to format 0, so that entry has to be written even for an empty table.
  wb.styles.mut().index.clear();
  EXPECT_NE(styles_of(wb).find("<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\""), std::string::npos);
}

}  // namespace
}  // namespace quorvel::xlsx
