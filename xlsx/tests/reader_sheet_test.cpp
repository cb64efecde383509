// The worksheet part: views and panes, default sizes, merges, hyperlinks, page setup, header and
// footer, page breaks, sparklines, and damaged parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/sparkline.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

using core::CellRef;

// The one sheet read from a worksheet whose elements around sheetData are given.
struct OneSheet {
  // Kept whole so that a test can check the warnings of the same read that gave the sheet.
  XlsxReadOutput out;
  // The reference points into the workbook held by out, so keep the OneSheet in a named variable
  // for as long as the sheet is used. at() throws if the read gave no sheet.
  const model::Sheet& sheet() const { return *out.workbook.sheets.at(0); }
};

// Only the first argument is required. The order here is before, after, rows, which differs from
// the rows, after, before of worksheet().
OneSheet read_sheet(const std::string& before, const std::string& after = {}, const std::string& rows = {},
                    const std::string& sheet_rels = {}) {
  PackageSpec def = one_sheet(worksheet(rows, after, before));
  // The relationships part is added only when a test needs it, under the name that belongs to the
  // first sheet's part.
  if (!sheet_rels.empty()) def.sheet_rels.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", sheet_rels);
  return OneSheet{read_ok(build_package(def))};
}

TEST(ReaderSheet, Defaults) {
  const OneSheet r = read_sheet("");
  // A freshly made sheet serves as the reference for print settings, so the test follows the
  // model's defaults without repeating them.
  const model::Sheet expected = new_sheet_named("Sheet1");
  const model::Sheet& s = r.sheet();
  EXPECT_TRUE(s.show_gridlines && s.show_headings && s.show_zeros);
  EXPECT_FALSE(s.show_formulas || s.right_to_left);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_EQ(s.view, model::SheetView::normal);
  EXPECT_EQ(s.view_top_left, CellRef{});
  EXPECT_EQ(s.view_active, CellRef{});
  EXPECT_EQ(s.print, expected.print);
  // Sizes are in pixels: 64 for a column and 20 for a row, the same values that the size tests
  // fall back to.
  EXPECT_EQ(s.default_col_width, 64.0f);
  EXPECT_EQ(s.default_row_height, 20.0f);
  EXPECT_FALSE(s.freeze.has_value());
}

TEST(ReaderSheet, SheetViews) {
  const struct {
    const char* xml;
    std::uint16_t zoom;
    // The pair is rows, then columns, the reverse of the attribute order: xSplit 2 with ySplit 3
    // gives (3, 2). Fractions are cut off (1.9 gives 1), and 2000000.7 is held to 1048575, which
    // leaves one row to scroll. A pane that is merely split, or frozen with no split given,
    // freezes nothing.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> freeze;
    // Both are row, then column, from zero, so B3 is {2, 1}. A pane's own top-left cell overrides
    // that of the view. The active cell comes from the selection of the active pane, else from the
    // first one for the top-left pane, which is also what a selection without a pane means. A
    // range in place of a single cell is ignored.
    CellRef top_left, active;
  } cases[] = {
      {R"(<sheetView zoomScale="0"/>)", 10, std::nullopt, {}, {}},
      {R"(<sheetView zoomScale="1000" topLeftCell="B3"/>)", 400, std::nullopt, {2, 1}, {}},
      {R"(<sheetView zoomScale="-5" topLeftCell="B3:C4"/>)", 100, std::nullopt, {}, {}},
      {R"(<sheetView topLeftCell="A1"><pane xSplit="2" ySplit="3" topLeftCell="C4" state="frozen"/></sheetView>)",
       100,
       std::make_pair(3u, 2u),
       {3, 2},
       {}},
      {R"(<sheetView><pane xSplit="2" ySplit="3" state="split"/></sheetView>)", 100, std::nullopt, {}, {}},
      {R"(<sheetView><pane state="frozen"/></sheetView>)", 100, std::nullopt, {}, {}},
      {R"(<sheetView><pane ySplit="2000000.7" state="frozenSplit"/></sheetView>)",
       100,
       std::make_pair(1048575u, 0u),
       {},
       {}},
      {R"(<sheetView><pane xSplit="1.9" state="frozen" activePane="bottomRight"/><selection pane="topRight" activeCell="B1"/>)"
       R"(<selection pane="bottomRight" activeCell="D9"/></sheetView>)",
       100,
       std::make_pair(0u, 1u),
       {},
       {8, 3}},
      {R"(<sheetView><pane activePane="bottomLeft"/><selection pane="topRight" activeCell="B1"/>)"
       R"(<selection pane="topLeft" activeCell="E5"/></sheetView>)",
       100,
       std::nullopt,
       {},
       {4, 4}},
      {R"(<sheetView><selection pane="topRight" activeCell="B1"/><selection activeCell="C2"/><selection activeCell="D3"/></sheetView>)",
       100,
       std::nullopt,
       {},
       {1, 2}},
      {R"(<sheetView><selection activeCell="A1:B2"/></sheetView>)", 100, std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    // A second view with zoom 50 follows each case, so a reader that took the last view, or merged
    // the two, would fail on zoom.
    const OneSheet r = read_sheet(std::string("<sheetViews>") + c.xml + R"(<sheetView zoomScale="50"/></sheetViews>)");
    // Zoom is held to 10 to 400, so 0 becomes 10 and 1000 becomes 400. A negative value is not
    // held but ignored, which leaves 100.
    EXPECT_EQ(r.sheet().zoom, c.zoom) << c.xml;
    EXPECT_EQ(r.sheet().freeze, c.freeze) << c.xml;
    EXPECT_EQ(r.sheet().view_top_left, c.top_left) << c.xml;
    EXPECT_EQ(r.sheet().view_active, c.active) << c.xml;
  }
  const OneSheet flags =
      read_sheet(R"(<sheetViews><sheetView showGridLines="0" showRowColHeaders="false")"
                 R"( showFormulas="1" showZeros="off" rightToLeft="true" view="pageLayout"/></sheetViews>)");
  const model::Sheet& s = flags.sheet();
  // The three flags are switched off by 0, false and off, so each spelling of a false value is
  // covered once.
  EXPECT_FALSE(s.show_gridlines || s.show_headings || s.show_zeros);
  EXPECT_TRUE(s.show_formulas && s.right_to_left);
  EXPECT_EQ(s.view, model::SheetView::pageLayout);
}

TEST(ReaderSheet, DefaultSizes) {
  const struct {
    const char* attrs;
    // Expected pixels. Heights are points * 4 / 3: 15 gives 20, and 500 is held to 546, which is
    // 409.5 points. Widths are characters * 7, rounded: 8.43 gives 59, and 300 is held to 255 * 7
    // = 1785. The baseColWidth results fit 7 pixels a character plus 5, rounded up to a multiple
    // of 8: 10 gives 75, then 80, and 0 gives 5, then 8.
    float width, height;
  } cases[] = {
      {R"(defaultRowHeight="15")", 64, 20},
      {R"(defaultRowHeight="500")", 64, 546},
      {R"(defaultRowHeight="0")", 64, 20},
      {R"(defaultColWidth="9.140625")", 64, 20},
      {R"(defaultColWidth="8.43")", 59, 20},
      {R"(defaultColWidth="300")", 1785, 20},
      {R"(defaultColWidth="0" baseColWidth="10")", 64, 20},
      {R"(defaultColWidth="x" baseColWidth="10")", 80, 20},
      {R"(baseColWidth="8")", 64, 20},
      {R"(baseColWidth="0")", 8, 20},
  };
  for (const auto& c : cases) {
    // A defaultColWidth of 0 is a readable value, so it falls back to 64 and baseColWidth is not
    // consulted; only when the text is no number, or is absent, does baseColWidth decide.
    const OneSheet r = read_sheet(std::string("<sheetFormatPr ") + c.attrs + "/>");
    EXPECT_EQ(r.sheet().default_col_width, c.width) << c.attrs;
    EXPECT_EQ(r.sheet().default_row_height, c.height) << c.attrs;
  }
  // Rows are compared with the initial height, whatever sheetFormatPr says.
  const OneSheet r =
      read_sheet(R"(<sheetFormatPr defaultRowHeight="30"/>)", {}, R"(<row r="1" ht="15"/><row r="2" ht="30"/>)");
  // Row 1 has 15 points, or 20 pixels, which equals the initial height, so no record is stored
  // even though this sheet's default is 30 points.
  EXPECT_EQ(r.sheet().rows.lookup(0), nullptr);
  ASSERT_NE(r.sheet().rows.lookup(1), nullptr);
  // Row 2 matches the sheet's own default of 30 points and is stored all the same, as 30 * 4 / 3 =
  // 40 pixels.
  EXPECT_EQ(r.sheet().rows.lookup(1)->size, 40.0f);
}

TEST(ReaderSheet, Merges) {
  const OneSheet r = read_sheet({}, R"(<mergeCells count="99"><mergeCell ref="B2"/><mergeCell ref="B2:B2"/>)"
                                    R"(<mergeCell ref="C3:A1"/><mergeCell ref="bogus"/><mergeCell/></mergeCells>)"
                                    R"(<mergeCells><mergeCell ref="D1:E1"/></mergeCells>)");
  // Merges of one cell, an unreadable ref and a missing ref are left out, and the declared count
  // of 99 plays no part. Both mergeCells elements contribute, in file order.
  ASSERT_EQ(r.sheet().merges.size(), 2u);
  // Corners given in reverse, C3 to A1, are put in order.
  EXPECT_EQ(r.sheet().merges[0], *core::parse_a1("A1:C3"));
  EXPECT_EQ(r.sheet().merges[1], *core::parse_a1("D1:E1"));
}

TEST(ReaderSheet, Hyperlinks) {
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rT" Type="x/hyperlink" Target="https://t.example/" TargetMode="External"/>)"
      R"(<Relationship Id="rE" Type="x/hyperlink" Target="" TargetMode="External"/></Relationships>)";
  const OneSheet r = read_sheet(
      {},
      R"(<hyperlinks><hyperlink ref="A1:B2" r:id="rT" location="L" tooltip="tip"/><hyperlink ref="C1" location="##Sheet2!A1"/>)"
      R"(<hyperlink ref="C2" location="###"/><hyperlink ref="C3" r:id="rE"/><hyperlink ref="C4" r:id="nope"/>)"
      R"(<hyperlink location="x"/><hyperlink ref="D1" r:id="rT" display="shown"/><hyperlink ref="A1" location="again"/></hyperlinks>)",
      {}, rels);
  const auto& links = r.sheet().hyperlinks;
  // Links are stored per cell: A1:B2 gives four, C1 and D1 one each. The later link on A1 replaces
  // an entry and adds none. C2 to C4 end up with no target, and the link without a ref has no
  // cell.
  EXPECT_EQ(links.size(), 6u);
  const model::Hyperlink* b2 = links.lookup(CellRef{1, 1});
  ASSERT_NE(b2, nullptr);
  // The location is joined to the relationship's target with a hash sign, and the last field marks
  // the link as external.
  EXPECT_EQ(*b2, (model::Hyperlink{"https://t.example/#L", std::string("tip"), true}));
  // Leading hash signs are stripped from a location inside the workbook; C2 has nothing else, so
  // it is left with an empty target and gets no link.
  EXPECT_EQ(*links.lookup(CellRef{0, 2}), (model::Hyperlink{"Sheet2!A1", std::nullopt, false}));
  EXPECT_EQ(links.lookup(CellRef{1, 2}), nullptr);
  EXPECT_EQ(links.lookup(CellRef{2, 2}), nullptr);
  // The display text is not taken for a screen tip, which stays unset.
  EXPECT_EQ(*links.lookup(CellRef{0, 3}), (model::Hyperlink{"https://t.example/", std::nullopt, true}));
  // Only A1 changes; B2, from the same range, was checked above with its first target.
  EXPECT_EQ(links.lookup(CellRef{0, 0})->target, "again");
}

TEST(ReaderSheet, HyperlinksOnAWholeColumnStopAtTheLimit) {
  const OneSheet r = read_sheet(
      {}, R"(<hyperlinks><hyperlink ref="A:A" location="X"/><hyperlink ref="B1" location="Y"/></hyperlinks>)");
  const auto& links = r.sheet().hyperlinks;
  // The limit counts cells, not hyperlink elements: column A alone has 1048576 cells, of which the
  // first 10000 get a link.
  EXPECT_EQ(links.size(), 10000u);
  EXPECT_NE(links.lookup(CellRef{9999, 0}), nullptr);
  // B1 comes after the limit was reached, so a link of a single cell is dropped too.
  EXPECT_EQ(links.lookup(CellRef{0, 1}), nullptr);
  EXPECT_TRUE(has_warning(r.out.warnings, "sheet \"Sheet1\": hyperlinks past the first 10000 cells were dropped"));
}

TEST(ReaderSheet, PageSetup) {
  const struct {
    const char* before;
    const char* after;
    const char* paper;
    // Held to 10 to 400 percent, so 5 becomes 10 and 1000 becomes 400.
    std::uint16_t scale;
    // Pages wide, then pages high, set only when fitToPage is on: without it, fitToWidth 2 and
    // fitToHeight 3 give nothing. A missing count is 1, an explicit 0 is kept as 0, and 99999 is
    // held to 32767.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> fit;
    // The value is matched by exact case, so a capitalised Landscape falls back to portrait.
    model::Orientation orientation;
  } cases[] = {
      {"", R"(<pageSetup paperSize="9" scale="5" orientation="landscape"/>)", "A4", 10, std::nullopt,
       model::Orientation::Landscape},
      // A code outside the paper table is kept by its code (2: Letter Small), to be written back.
      {"", R"(<pageSetup paperSize="2" scale="1000" orientation="Landscape"/>)", "Paper code 2", 400, std::nullopt,
       model::Orientation::Portrait},
      {R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)",
       R"(<pageSetup fitToWidth="1" fitToHeight="0" paperSize="20"/>)", "Envelope #10", 100,
       std::make_pair<std::uint16_t, std::uint16_t>(1, 0), model::Orientation::Portrait},
      {R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)", R"(<pageSetup fitToWidth="99999"/>)", "Letter", 100,
       std::make_pair<std::uint16_t, std::uint16_t>(32767, 1), model::Orientation::Portrait},
      {"", R"(<pageSetup fitToWidth="2" fitToHeight="3"/>)", "Letter", 100, std::nullopt, model::Orientation::Portrait},
      {"", R"(<pageSetup paperSize="70"/>)", "Paper code 70", 100, std::nullopt, model::Orientation::Portrait},
      // A paper of its own size is kept by its size; a size of another form is not.
      {"", R"(<pageSetup paperWidth="105mm" paperHeight="148.5mm"/>)", "Custom 105mm x 148.5mm", 100, std::nullopt,
       model::Orientation::Portrait},
      {"", R"(<pageSetup paperWidth="105 mm" paperHeight="1e3mm"/>)", "Letter", 100, std::nullopt,
       model::Orientation::Portrait},
      // A sheetPr that comes after pageSetup still turns fitting on.
      {"", R"(<pageSetup paperSize="34"/><sheetPr><pageSetUpPr fitToPage="true"/></sheetPr>)", "Envelope B5", 100,
       std::make_pair<std::uint16_t, std::uint16_t>(1, 1), model::Orientation::Portrait},
  };
  for (const auto& c : cases) {
    const OneSheet r = read_sheet(c.before, c.after);
    const model::PrintSettings& p = r.sheet().print;
    EXPECT_EQ(p.paper, c.paper) << c.after;
    EXPECT_EQ(p.scale, c.scale) << c.after;
    EXPECT_EQ(p.fit_to, c.fit) << c.after;
    EXPECT_EQ(p.orientation, c.orientation) << c.after;
  }
}

TEST(ReaderSheet, MarginsOptionsHeadersAndBreaks) {
  // 300 characters, longer than the 255 that a header keeps; used first where a later element
  // replaces it, then alone to show the cut.
  const std::string long_header(300, 'h');
  const OneSheet r = read_sheet(
      {},
      R"(<printOptions gridLines="1" headings="true" horizontalCentered="on" verticalCentered="0"/>)"
      R"(<pageMargins left="-1" right="60" top="x" bottom="0.5" header="0.2" footer="inf"/>)"
      R"(<headerFooter differentFirst="1" scaleWithDoc="0"><oddHeader>)" +
          long_header +
          R"(</oddHeader><oddFooter>first</oddFooter></headerFooter>)"
          R"(<headerFooter differentOddEven="1"><oddHeader>&amp;L&amp;P</oddHeader><evenFooter>e&#233;</evenFooter>)"
          R"(<firstHeader>fh</firstHeader></headerFooter>)"
          R"(<rowBreaks><brk id="0"/><brk id="5" man="1"/><brk id="5"/><brk id="1048576"/><brk id="1048575"/></rowBreaks>)"
          R"(<colBreaks><brk id="16384"/><brk id="3"/></colBreaks><colBreaks><brk id="7"/></colBreaks>)");
  const model::PrintSettings& p = r.sheet().print;
  EXPECT_TRUE(p.gridlines && p.headings && p.center_h);
  EXPECT_FALSE(p.center_v);
  // The order is left, right, top, bottom, header, footer. -1 is raised to 0 and 60 is held to 50,
  // while text that is no finite number, x or inf, leaves the default of 0.75 or 0.3.
  EXPECT_EQ(p.margins, (std::array<float, 6>{0.0f, 50.0f, 0.75f, 0.5f, 0.2f, 0.3f}));
  // The entities are decoded to plain ampersands, which leaves the header codes for left section
  // and page number as the model stores them.
  EXPECT_EQ(p.header, "&L&P");
  EXPECT_EQ(p.footer, "");  // the later headerFooter has no oddFooter
  EXPECT_EQ(p.even_footer, "e\u00e9");
  EXPECT_EQ(p.first_header, "fh");
  // The second headerFooter replaces the first completely, flags included: differentFirst and
  // scaleWithDoc return to their defaults because the later element does not mention them.
  EXPECT_FALSE(p.different_first);
  EXPECT_TRUE(p.different_odd_even);
  EXPECT_TRUE(p.hf_scale_with_doc);
  EXPECT_TRUE(p.hf_align_with_margins);
  // Row 0 and row 1048576 have no break inside the grid and are dropped, while 1048575 is the last
  // one accepted. The repeated 5 is kept twice, since duplicates are not removed.
  EXPECT_EQ(p.row_breaks, (std::vector<std::uint32_t>{5, 5, 1048575}));
  // A second colBreaks element replaces the first, so the valid break at 3 is gone; merges, by
  // contrast, add up across elements.
  EXPECT_EQ(p.col_breaks, (std::vector<std::uint32_t>{7}));

  const OneSheet cut =
      read_sheet({}, "<headerFooter scaleWithDoc=\"0\"><oddHeader>" + long_header + "</oddHeader></headerFooter>");
  // With a single element the long header survives, cut to its first 255 characters.
  EXPECT_EQ(cut.sheet().print.header, std::string(255, 'h'));
  EXPECT_FALSE(cut.sheet().print.hf_scale_with_doc);
}

TEST(ReaderSheet, TabColorAndSparklines) {
  const OneSheet r = read_sheet(
      R"(<sheetPr><tabColor theme="5" tint="-0.25"/></sheetPr>)",
      R"(<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}"><x14:sparklineGroups xmlns:x14="x">)"
      R"(<x14:sparklineGroup type="stacked" markers="1"><x14:colorSeries rgb="FF376092"/><x14:sparklines>)"
      R"(<x14:sparkline><xm:f>Sheet1!A1:A5</xm:f><xm:sqref>B1</xm:sqref></x14:sparkline>)"
      R"(<x14:sparkline><xm:f>Sheet1!A6:A9</xm:f><xm:sqref>B2</xm:sqref></x14:sparkline>)"
      R"(<x14:sparkline><xm:f>Sheet1!A6:A9</xm:f><xm:sqref>B3:B4</xm:sqref></x14:sparkline>)"
      R"(</x14:sparklines></x14:sparklineGroup><x14:sparklineGroup><x14:sparklines><x14:sparkline><xm:sqref>C1</xm:sqref>)"
      R"(</x14:sparkline></x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>)");
  const model::Sheet& s = r.sheet();
  // The tint is stored in thousandths, so -0.25 becomes -250.
  EXPECT_EQ(s.tab_color, model::Color::from_theme(5, -250));
  // Four sparklines are given and three are kept: the one placed on B3:B4 names more than one cell
  // and is dropped.
  ASSERT_EQ(s.sparklines.size(), 3u);
  // Type, colour and markers belong to the group and are copied to each of its sparklines; the
  // file's type stacked is the win/loss kind.
  EXPECT_EQ(s.sparklines[0], (model::Sparkline{CellRef{0, 1}, "Sheet1!A1:A5", model::SparklineKind::WinLoss,
                                               model::Color::from_rgb(0x376092), true}));
  EXPECT_EQ(s.sparklines[1].cell, (CellRef{1, 1}));
  EXPECT_EQ(s.sparklines[1].kind, model::SparklineKind::WinLoss);
  // The second group states nothing, so its sparkline is a line with the default colour. A missing
  // data range gives an empty formula and does not drop it.
  EXPECT_EQ(s.sparklines[2], (model::Sparkline{CellRef{0, 2}, "", model::SparklineKind::Line, model::Color{}, false}));
}

// A fault in the XML must cost only what the tree would have given; the rows already taken from
// sheetData stay.
TEST(ReaderSheet, DamagedPartKeepsTheRowsRead) {
  std::string rows;
  for (int i = 1; i <= 120; ++i)
    rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
  std::string xml =
      worksheet(rows + "<row r=\"121\"><c><v>1", "", R"(<sheetViews><sheetView zoomScale="50"/></sheetViews>)");
  // 13 is the length of the opening tag of row 121, so the text ends just inside that row's first
  // cell tag. Change the number together with the row number above.
  xml = xml.substr(0, xml.find("<row r=\"121\">") + 13) + "<c r";  // cut inside a tag
  PackageSpec def = one_sheet(xml);
  const XlsxReadOutput out = read_ok(build_package(def));
  const model::Sheet& s = *out.workbook.sheets[0];
  EXPECT_EQ(s.cells.len(), 120u);
  // The view with zoom 50 comes before the rows and is intact, yet the default stands.
  EXPECT_EQ(s.zoom, 100);  // nothing after the fault, nor before it, is read from the tree
  ASSERT_EQ(out.warnings.size(), 1u);
  // rfind with position 0 tests only the start of the text, so 0 means that the warning begins
  // with this prefix. The parser's own message in the brackets is left unchecked.
  EXPECT_EQ(out.warnings[0].rfind("sheet \"Sheet1\" is damaged (", 0), 0u) << out.warnings[0];
  // Row 121 was opened but not finished, so it is not counted among the kept rows.
  EXPECT_NE(out.warnings[0].find("); kept 120 rows"), std::string::npos) << out.warnings[0];
}

// A worksheet part of tens of megabytes is read in one pass that gives back the bytes it has passed:
// every row, from the first to the last, and the elements after sheetData, read from the tree once
// the pass is over, come out whole, and a sheet cut off at its end keeps every row before the cut.
TEST(ReaderSheet, LargePartsReadWholeAsTheirBytesAreGivenBack) {
  // Makes the part large; each use gets the row number appended, so no two of the long strings are
  // equal.
  const std::string filler(2000, 'x');
  constexpr int ROWS = 20'000;  // some 40 MB of XML
  std::string rows;
  // 160 bytes a row allow for the markup and short values around the filler, which avoids repeated
  // copying of a string this long.
  rows.reserve(std::size_t(ROWS) * (filler.size() + 160));
  for (int i = 1; i <= ROWS; ++i) {
    const std::string n = std::to_string(i);
    // Each row has a number, a long string found nowhere else and one of seven repeated strings.
    // Text taken from bytes already given back, or from another row, would therefore differ from
    // what is expected.
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".5</v></c><c r=\"B" + n +
            "\" t=\"inlineStr\"><is><t>" + filler + n + "</t></is></c><c r=\"C" + n +
            "\" t=\"inlineStr\"><is><t>cat-" + std::to_string(i % 7) + "</t></is></c></row>";
  }
  // An ASSERT inside the lambda leaves only the lambda, so the checks after each call still run.
  // It does stop at the first wrong row, which saves thousands of failures with long texts.
  const auto check_rows = [&](const model::Sheet& sheet, int last) {
    ASSERT_EQ(sheet.cells.len(), std::uint64_t(last) * 3);
    for (int i = 1; i <= last; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_EQ(value_at(sheet, "A" + n), num(i + 0.5)) << n;
      ASSERT_EQ(value_at(sheet, "B" + n), text(filler + n)) << n;
      ASSERT_EQ(value_at(sheet, "C" + n), text("cat-" + std::to_string(i % 7))) << n;
    }
  };

  const OneSheet whole = read_sheet(R"(<sheetViews><sheetView zoomScale="50"/></sheetViews>)",
                                    R"(<mergeCells><mergeCell ref="D1:E2"/></mergeCells>)", rows);
  check_rows(whole.sheet(), ROWS);
  // The zoom lies before the rows and the merge below after them, so together they show that
  // elements on both sides of the large block are still readable once the pass is over.
  EXPECT_EQ(whole.sheet().zoom, 50);
  ASSERT_EQ(whole.sheet().merges.size(), 1u);
  EXPECT_EQ(whole.sheet().merges[0], *core::parse_a1("D1:E2"));
  EXPECT_TRUE(whole.out.warnings.empty());

  const std::string xml = worksheet(rows + "<row r=\"20001\"><c r", "");
  // The opening tag of row 20001 is 15 characters, so keeping 20 from its start ends the text just
  // after the unfinished cell tag. The first 20000 rows are complete.
  const XlsxReadOutput cut = read_ok(build_package(one_sheet(xml.substr(0, xml.find("<row r=\"20001\">") + 20))));
  check_rows(*cut.workbook.sheets.at(0), ROWS);
  ASSERT_EQ(cut.warnings.size(), 1u);
  // The count covers complete rows, so the opened row 20001 is not in it.
  EXPECT_NE(cut.warnings[0].find("); kept 20000 rows"), std::string::npos) << cut.warnings[0];
}

TEST(ReaderSheet, CellsOutsideTheGridAreCountedOnce) {
  const OneSheet r =
      read_sheet({}, {}, R"(<row r="0"><c><v>1</v></c></row><row r="2"><c r="XFE2"/><c r="A9999999"/></row>)");
  // Row 0 counts once, together with the cell in it. XFE is column 16385, one past the last, and
  // row 9999999 is below the grid, so the total is 1 + 1 + 1 = 3.
  EXPECT_TRUE(has_warning(r.out.warnings,
                          "sheet \"Sheet1\": 3 cells or rows outside the 1,048,576 \u00d7 16,384 grid were dropped"));
}

// A sheet whose declared dimension, validation, conditional format and column styles run to the last
// row (as WPS writes them) still has the used range of its stored cells, so reading the used range
// visits a few cells, not millions.
TEST(ReaderSheet, UsedRangeComesFromStoredCellsNotDeclaredAreas) {
  // The dimension, the column records, the conditional format and the validation all reach the
  // last row or column, and so does an empty row with its own height. None of them may widen the
  // used range.
  const OneSheet r = read_sheet(
      R"(<dimension ref="A1:Z1048576"/><cols><col min="1" max="16384" width="9" style="0"/></cols>)",
      R"(<conditionalFormatting sqref="A1:Z1048576"><cfRule type="expression" priority="1"><formula>A1&gt;1</formula>)"
      R"(</cfRule></conditionalFormatting><dataValidations count="1"><dataValidation type="whole" sqref="A1:Z1048576">)"
      R"(<formula1>0</formula1></dataValidation></dataValidations>)",
      R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row><row r="3"><c r="B3"><v>3</v></c></row>)"
      R"(<row r="1048576" ht="15" customHeight="1"/>)");
  const auto used = model::used_range(r.sheet());
  ASSERT_TRUE(used);
  // The cells are A1, B1 and B3, so the range is their bounding box, with A3 in it although it is
  // empty.
  EXPECT_EQ(core::range_ref_to_a1(*used), "A1:B3");
  // Confirms that the validation over a whole area was read, so the small range is not the result
  // of a skipped element.
  EXPECT_EQ(r.sheet().validations.size(), 1u);
}

}  // namespace
}  // namespace quorvel::xlsx::testing
