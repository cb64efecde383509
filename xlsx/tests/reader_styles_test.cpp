// The styles part: colours, fonts, fills, borders, alignment, number formats, cell formats, named
// styles, differential formats, the palette, and how cell formats become style ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

using model::Color;

// Feeds hand-written XML to the style reading functions and compares the resulting model values.
// Colours and fonts go straight to read_color and read_font with a palette; whole parts go through
// styles(), which adds the styleSheet root, parses it with element() and passes the tree to
// read_styles. The last test instead builds a package and checks the style ids that land on cells.
// A fragment that does not parse fails the test without stopping it, and element() then returns an
// empty XmlElement.
XmlElement element(const std::string& xml) {
  auto root = parse_xml_tree(xml);
  EXPECT_TRUE(root.ok()) << xml;
  return root ? std::move(*root) : XmlElement{};
}

// The flags are looked up by the index an xfComplement carries, so flags[1] decides complement 1.
// With the default empty list no complement has a flag.
ParsedStyles styles(const std::string& inner, const std::vector<bool>& flags = {}) {
  return read_styles(element("<styleSheet>" + inner + "</styleSheet>"), flags);
}

TEST(ReaderStyles, Colors) {
  const std::vector<std::uint32_t> palette = default_palette();
  // The rows pin the order of precedence. An rgb attribute decides even when it is unreadable, so
  // "nonsense" gives automatic and theme 3 is not consulted; an unreadable theme, by contrast,
  // falls through to indexed. Tints are held in thousandths and clamped: 0.39997… becomes 400 and
  // -1.5 becomes -1000.
  const struct {
    const char* xml;
    Color color;
  } cases[] = {
      {R"(<color auto="1" rgb="FF0000FF"/>)", Color::automatic()},
      {R"(<color rgb="FF00B050"/>)", Color::from_rgb(0x00B050)},
      {R"(<color rgb=" #00B050 "/>)", Color::from_rgb(0x00B050)},
      {R"(<color rgb="nonsense" theme="3"/>)", Color::automatic()},
      {R"(<color theme="4"/>)", Color::from_theme(4, 0)},
      {R"(<color theme="4" tint="0.39997558519241921"/>)", Color::from_theme(4, 400)},
      {R"(<color theme="4" tint="-0.2505"/>)", Color::from_theme(4, -251)},  // half away from zero
      {R"(<color theme="4" tint="-1.5"/>)", Color::from_theme(4, -1000)},
      {R"(<color theme="4" tint="x"/>)", Color::from_theme(4, 0)},
      {R"(<color theme="12" indexed="2"/>)", Color::automatic()},
      {R"(<color theme="x" indexed="2"/>)", Color::from_rgb(0xFF0000)},
      {R"(<color indexed="63"/>)", Color::from_rgb(0x333333)},
      {R"(<color indexed="64"/>)", Color::automatic()},
      {R"(<color indexed="65"/>)", Color::automatic()},
      {R"(<color/>)", Color::automatic()},
  };
  for (const auto& c : cases) EXPECT_EQ(read_color(element(c.xml), palette), c.color) << c.xml;
  // With 64 entries the last valid index is 63, which is why 64 and 65 in the cases above read as
  // automatic.
  EXPECT_EQ(palette.size(), 64u);
  EXPECT_EQ(palette[8], 0x000000u);
  EXPECT_EQ(palette[16], 0x800000u);
}

// A list in the file replaces the default palette as a whole; it is not laid over it. Ten good
// entries plus one without rgb therefore give a palette of exactly 11.
TEST(ReaderStyles, IndexedPaletteReplacement) {
  std::string list;
  // The decimal number is pasted in as two hex digits, so i = 3 writes FF000013 and must read back
  // as 0x000013. Values run from 10 to 19, which keeps the string at eight digits.
  for (int i = 0; i < 10; ++i) list += "<rgbColor rgb=\"FF0000" + std::to_string(10 + i) + "\"/>";
  // An entry without rgb still takes its slot, as black, so that the indexes of entries after it
  // would not shift.
  list += "<rgbColor theme=\"1\"/>";
  const ParsedStyles parsed = styles("<colors><indexedColors>" + list + "</indexedColors></colors>");
  ASSERT_EQ(parsed.palette.size(), 11u);
  EXPECT_EQ(read_color(element(R"(<color indexed="3"/>)"), parsed.palette), Color::from_rgb(0x000013));
  EXPECT_EQ(read_color(element(R"(<color indexed="10"/>)"), parsed.palette), Color::from_rgb(0x000000));
  // Index 20 exists in the default palette but not among these 11 entries, so automatic proves
  // that there is no fallback to the defaults.
  EXPECT_EQ(read_color(element(R"(<color indexed="20"/>)"), parsed.palette), Color::automatic());
  // An empty list keeps the default palette.
  EXPECT_EQ(styles("<colors><indexedColors/></colors>").palette.size(), 64u);
}

TEST(ReaderStyles, Fonts) {
  const std::vector<std::uint32_t> palette = default_palette();
  // An empty font element must equal a default-constructed Font, which the cases below show to be
  // Calibri at size 11.
  const model::Font plain = read_font(element("<font/>"), palette);
  EXPECT_EQ(plain, model::Font{});
  // A toggle such as b or strike is on by being present; val="0" turns it off, while an unreadable
  // val such as "maybe" leaves it on. Size 500 is clamped to 409, and rFont names the face just as
  // name does.
  const model::Font f =
      read_font(element(R"(<font><b/><i val="0"/><strike val="maybe"/><u/><sz val="500"/><rFont val="Cambria"/>)"
                        R"(<vertAlign val="superscript"/><color theme="1"/></font>)"),
                palette);
  EXPECT_TRUE(f.bold);
  EXPECT_FALSE(f.italic);
  EXPECT_TRUE(f.strike);
  EXPECT_EQ(f.underline, model::Underline::Single);
  EXPECT_EQ(f.size, 409.0f);
  EXPECT_EQ(f.name, "Cambria");
  EXPECT_EQ(f.vert, model::VertAlign::Superscript);
  EXPECT_EQ(f.color, Color::automatic());  // the theme's dark text colour without tint

  // These rows cover the lower size clamp (0.5 becomes 1), an unreadable size that leaves 11, and
  // theme colour 1, which stays a theme colour once it has a tint. A name with an empty val sets
  // an empty face, whereas a name without val keeps the default.
  const struct {
    const char* xml;
    float size;
    model::Underline underline;
    Color color;
    const char* name;
  } cases[] = {
      {R"(<font><sz val="0.5"/><u val="double"/><color theme="1" tint="-0.5"/></font>)", 1.0f, model::Underline::Double,
       Color::from_theme(1, -500), "Calibri"},
      {R"(<font><sz val="big"/><u val="none"/><name val=""/></font>)", 11.0f, model::Underline::None, Color{}, ""},
      {R"(<font><u val="doubleAccounting"/><name/></font>)", 11.0f, model::Underline::DoubleAccounting, Color{},
       "Calibri"},
  };
  for (const auto& c : cases) {
    const model::Font font = read_font(element(c.xml), palette);
    EXPECT_EQ(font.size, c.size) << c.xml;
    EXPECT_EQ(font.underline, c.underline) << c.xml;
    EXPECT_EQ(font.color, c.color) << c.xml;
    EXPECT_EQ(font.name, c.name) << c.xml;
  }
}

TEST(ReaderStyles, FillsBordersAndAlignment) {
  // Formats point to fills and borders by position, so fillId="2" means the gradient, the third
  // fill. The order of the fragments here is what the numbered checks below rely on.
  const ParsedStyles parsed = styles(
      R"(<fills><fill><patternFill/></fill>)"
      R"(<fill><patternFill patternType="darkTrellis"><fgColor rgb="FF112233"/><bgColor theme="1"/></patternFill></fill>)"
      R"(<fill><gradientFill><stop position="0"><color rgb="FF445566"/></stop><stop position="1"><color rgb="FF000000"/></stop></gradientFill></fill>)"
      R"(<fill><gradientFill/></fill><fill><patternFill patternType="weird"/></fill></fills>)"
      R"(<borders><border diagonalUp="1"><start style="thin"><color rgb="FF010203"/></start><end style="bogus"/>)"
      R"(<top style="double"/><diagonal style="thin"/></border></borders>)"
      R"(<cellXfs>)"
      R"(<xf fillId="0" borderId="0"/><xf fillId="1"/><xf fillId="2" borderId="0"/><xf fillId="3"/><xf fillId="4" borderId="7"/>)"
      R"(<xf><alignment horizontal="centerContinuous" vertical="bottom" wrapText="1" shrinkToFit="on" indent="300" textRotation="135"/></xf>)"
      R"(<xf><alignment textRotation="255" vertical="distributed"/></xf><xf><alignment textRotation="200" horizontal="x"/></xf>)"
      R"(<xf><alignment textRotation="-10"/><protection locked="0" hidden="1"/></xf><xf><protection locked="x"/></xf>)"
      R"(</cellXfs>)");
  const auto& xf = parsed.cell_formats;
  // This has to be an ASSERT, since the checks after it index up to xf[9].
  ASSERT_EQ(xf.size(), 10u);
  EXPECT_EQ(xf[0].fill, model::Fill{});
  // A pattern other than solid keeps both colours, foreground first. Theme 1 stays a theme colour
  // here, although an untinted one in a font reads as automatic.
  EXPECT_EQ(xf[1].fill,
            (model::Fill{model::PatternType::DarkTrellis, Color::from_rgb(0x112233), Color::from_theme(1, 0)}));
  // A gradient is reduced to a solid fill in the colour of its first stop, here 445566; the second
  // stop is dropped.
  EXPECT_EQ(xf[2].fill, (model::Fill{model::PatternType::Solid, Color::from_rgb(0x445566), Color{}}));
  // A gradient without stops has no colour to take and leaves the fill empty, as does the unknown
  // pattern type in the next check.
  EXPECT_EQ(xf[3].fill, model::Fill{});
  EXPECT_EQ(xf[4].fill, model::Fill{});
  EXPECT_EQ(xf[4].borders, model::Borders{});  // border id out of range
  const model::Borders& b = xf[0].borders;
  // The start and end elements are read as the left and right sides.
  EXPECT_EQ(b.left, (model::BorderLine{model::BorderStyle::Thin, Color::from_rgb(0x010203)}));
  // An unknown line style such as "bogus" gives an empty line instead of failing the read.
  EXPECT_EQ(b.right, model::BorderLine{});
  EXPECT_EQ(b.top.style, model::BorderStyle::Double);
  // One diagonal element describes the line, and the border's attributes choose its directions.
  // With diagonalUp alone the downward diagonal stays None.
  EXPECT_EQ(b.diag_up.style, model::BorderStyle::Thin);
  EXPECT_EQ(b.diag_down.style, model::BorderStyle::None);

  EXPECT_EQ(xf[5].align.h, model::HAlign::CenterAcross);
  EXPECT_EQ(xf[5].align.v, model::VAlign::Bottom);
  EXPECT_TRUE(xf[5].align.wrap);
  EXPECT_TRUE(xf[5].align.shrink);
  // Indents are capped, so 300 becomes 250.
  EXPECT_EQ(xf[5].align.indent, 250);
  // File angles above 90 turn downwards and are stored as negative: 90 - 135 = -45. The value 255
  // is kept as it is, while 200 and -10 are out of range and read as 0.
  EXPECT_EQ(xf[5].align.rotation, -45);
  EXPECT_EQ(xf[6].align.rotation, 255);
  EXPECT_EQ(xf[6].align.v, model::VAlign::Distributed);
  EXPECT_EQ(xf[7].align.rotation, 0);
  EXPECT_EQ(xf[7].align.h, model::HAlign::General);
  EXPECT_EQ(xf[8].align.rotation, 0);
  EXPECT_EQ(xf[8].protection, (model::Protection{false, true}));
  // Cells are locked by default, and an unreadable locked value keeps that default; hidden is
  // absent and stays false.
  EXPECT_EQ(xf[9].protection, (model::Protection{true, false}));
}

TEST(ReaderStyles, CellFormatFontsAndNumberFormats) {
  // Id 164 is defined twice and the later code, 0.000, wins. The entry without an id and the one
  // without a code are dropped, so just ids 14 and 164 remain in number_formats.
  const ParsedStyles parsed = styles(
      R"(<numFmts><numFmt numFmtId="14" formatCode="dd/mm/yyyy"/><numFmt numFmtId="164" formatCode="0.0"/>)"
      R"(<numFmt numFmtId="164" formatCode="0.000"/><numFmt formatCode="lost"/><numFmt numFmtId="165"/></numFmts>)"
      R"(<fonts><font><name val="A"/></font><font><name val="B"/></font><font><name val="C"/></font></fonts>)"
      R"(<cellXfs><xf fontId="99" numFmtId="14"/><xf fontId="2" numFmtId="164"/><xf numFmtId="30"/>)"
      R"(<xf numFmtId="10"/><xf numFmtId="x"/><xf numFmtId="165"/></cellXfs>)");
  const auto& xf = parsed.cell_formats;
  ASSERT_EQ(xf.size(), 6u);
  // Font 99 does not exist, and the first font steps in. This differs from an out-of-range border
  // id, which gives empty borders.
  EXPECT_EQ(xf[0].font.name, "A");
  EXPECT_EQ(xf[0].num_fmt_code(), "dd/mm/yyyy");  // a custom code wins over the built-in one
  EXPECT_EQ(xf[1].font.name, "C");
  EXPECT_EQ(xf[1].num_fmt_code(), "0.000");
  // An id with neither a custom code nor a known built-in one reads as General, as do the
  // unreadable id "x" and id 165, whose definition has no code.
  EXPECT_EQ(xf[2].num_fmt_code(), "General");
  EXPECT_EQ(xf[3].num_fmt_code(), "0.00%");
  EXPECT_EQ(xf[4].num_fmt_code(), "General");
  EXPECT_EQ(xf[5].num_fmt_code(), "General");
  EXPECT_EQ(parsed.number_formats.size(), 2u);
  // Without a fonts section the default font stays.
  EXPECT_EQ(styles(R"(<cellXfs><xf fontId="0"/></cellXfs>)").cell_formats.at(0).font, model::Font{});
  // Comparing the first six characters is enough to recognise the built-in currency code without
  // spelling out all of it.
  EXPECT_EQ(number_format_for_id(44, {})->substr(0, 6), "_(\"$\"*");
  EXPECT_EQ(*number_format_for_id(23, {}), "General");
}

TEST(ReaderStyles, NamedStylesAndDifferentialFormats) {
  // A cellStyle's xfId counts into cellStyleXfs, which has two entries here. Of the six named
  // styles three are dropped: Normal, the one whose xfId 5 is out of range, and the one with no
  // name attribute. An empty name is kept.
  const ParsedStyles parsed = styles(
      R"(<fonts><font><b/></font></fonts>)"
      R"(<cellStyleXfs><xf fontId="0"/><xf numFmtId="9"/></cellStyleXfs>)"
      R"(<cellStyles><cellStyle name="Normal" xfId="0"/><cellStyle name="Percent" xfId="1"/>)"
      R"(<cellStyle name="Far" xfId="5"/><cellStyle xfId="1"/><cellStyle name="" xfId="0"/><cellStyle name="Percent" xfId="0"/></cellStyles>)"
      R"(<dxfs><dxf><font><i/></font><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill></dxf>)"
      R"(<dxf><fill><patternFill/></fill><numFmt numFmtId="10"/></dxf>)"
      R"(<dxf><fill><patternFill patternType="solid"><fgColor rgb="FF00FF00"/></patternFill></fill><numFmt numFmtId="3" formatCode="0.0#"/></dxf>)"
      R"(<dxf><fill><patternFill patternType="lightUp"><fgColor rgb="FF00FF00"/></patternFill></fill><border><bottom style="thin"/></border></dxf></dxfs>)");
  ASSERT_EQ(parsed.named_styles.size(), 3u);
  // The kept styles stay in file order and repeated names are not merged, so "Percent" appears at
  // both 0 and 2, the second time with format 0.
  EXPECT_EQ(parsed.named_styles[0].first, "Percent");
  EXPECT_EQ(parsed.named_styles[0].second.num_fmt_code(), "0%");
  EXPECT_EQ(parsed.named_styles[1].first, "");
  EXPECT_TRUE(parsed.named_styles[1].second.font.bold);
  EXPECT_EQ(parsed.named_styles[2].first, "Percent");

  const auto& dxf = parsed.differential_formats;
  ASSERT_EQ(dxf.size(), 4u);
  EXPECT_TRUE(dxf[0].font.italic);
  // A differential font that sets just italic is still a full Font, its other fields filled with
  // defaults.
  EXPECT_EQ(dxf[0].font.name, "Calibri");
  // A differential fill with no pattern type but a background colour means a solid fill, and that
  // background moves into the foreground field. With neither type nor colour, as in dxf[1], the
  // fill is empty.
  EXPECT_EQ(dxf[0].fill, (model::Fill{model::PatternType::Solid, Color::from_rgb(0xFFC7CE), Color{}}));
  EXPECT_EQ(dxf[1].fill, model::Fill{});
  // A numFmt without formatCode is resolved by its id, so 10 gives 0.00%. Where a code is present,
  // as in dxf[2], it wins over built-in id 3.
  EXPECT_EQ(dxf[1].num_fmt_code(), "0.00%");
  EXPECT_EQ(dxf[2].fill, (model::Fill{model::PatternType::Solid, Color::from_rgb(0x00FF00), Color{}}));
  EXPECT_EQ(dxf[2].num_fmt_code(), "0.0#");
  EXPECT_EQ(dxf[3].fill.pattern, model::PatternType::LightUp);
  EXPECT_EQ(dxf[3].borders.bottom.style, model::BorderStyle::Thin);
}

TEST(ReaderStyles, CheckboxFormats) {
  const std::string ext_uri = "{c7286773-470a-42a8-94c5-96b5cb345126}";
  // Builds a cell format whose one content is the complement index i, so the flag at that index
  // alone can make its number format differ.
  auto xf = [&](int i) {
    return "<xf><extLst><ext uri=\"" + ext_uri + "\"><xfpb:xfComplement i=\"" + std::to_string(i) +
           "\"/></ext></extLst></xf>";
  };
  const ParsedStyles parsed = styles("<cellXfs>" + xf(0) + xf(1) + xf(2) + "</cellXfs><cellStyleXfs>" + xf(1) +
                                         "</cellStyleXfs><cellStyles><cellStyle name=\"C\" xfId=\"0\"/></cellStyles>",
                                     {false, true});
  EXPECT_EQ(parsed.cell_formats[0].num_fmt_code(), "General");
  EXPECT_EQ(parsed.cell_formats[1].num_fmt_code(), "checkbox");
  EXPECT_EQ(parsed.cell_formats[2].num_fmt_code(), "General");  // complement 2 is beyond the flags
  // Complement 1 has its flag set, yet the named style stays General: complements take effect in
  // cellXfs and not in cellStyleXfs.
  EXPECT_EQ(parsed.named_styles.at(0).second.num_fmt_code(), "General");
}

TEST(ReaderStyles, StyleIdsOfARead) {
  // The cells carry no references and so take columns 0 to 4 in order. Style 9 lies past the four
  // cell formats defined below.
  PackageSpec def = one_sheet(worksheet(R"(<row><c s="0"><v>1</v></c><c s="1"><v>2</v></c><c s="2"><v>3</v></c>)"
                                         R"(<c s="3"><v>4</v></c><c s="9"><v>5</v></c></row>)"));
  def.styles =
      "<styleSheet xmlns=\"" + std::string(NS_MAIN) +
      "\"><fonts><font><sz val=\"9\"/><name val=\"Arial\"/></font><font><b/></font></fonts>"
      "<fills><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"
      "<cellXfs><xf fontId=\"0\" fillId=\"0\" numFmtId=\"9\"/><xf fontId=\"0\"/><xf fontId=\"1\"/>"
      "<xf fontId=\"0\"/></cellXfs></styleSheet>";
  const XlsxReadOutput out = read_ok(build_package(def));
  const model::Workbook& wb = out.workbook;
  const model::Sheet& sheet = *wb.sheets.at(0);
  // Style 0 has the font of cell format 0 and nothing else of it.
  ASSERT_EQ(wb.styles->styles.size(), 2u);
  EXPECT_EQ(wb.styles->styles[0].font.name, "Arial");
  EXPECT_EQ(wb.styles->styles[0].fill, model::Fill{});
  EXPECT_EQ(wb.styles->styles[0].num_fmt_code(), "General");
  // Formats 1 and 3 are just font 0 and equal style 0; format 0 maps there too, so its fill and
  // percent format do not reach the cell. Format 2 is bold and gets id 1, and the out-of-range 9
  // falls back to 0.
  const std::uint32_t expected[] = {0, 0, 1, 0, 0};
  for (std::uint32_t col = 0; col < 5; ++col) {
    const model::Cell* c = model::get_cell(sheet.cells, 0, col);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->style, expected[col]) << col;
  }
  EXPECT_TRUE(wb.styles->styles[1].font.bold);
  EXPECT_EQ(wb.styles->styles[1].font.name, "Calibri");  // font 1 names no face
}

}  // namespace
}  // namespace quorvel::xlsx::testing
