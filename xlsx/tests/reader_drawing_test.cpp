// The drawing part of a worksheet as the reader takes it: anchors, pictures, shapes, ink strokes,
// chart frames, and the damage that loses only the object it touches.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "model/drawing.hpp"
#include "model/chart.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {
namespace {

using testing::read_ok;
using testing::TestEntry;
using Rels = std::vector<std::tuple<std::string, std::string, std::string>>;

// Drawing XML is assembled from small string builders, packed with a one-cell worksheet and passed
// through the real reader, and the tests then look at the shapes, images, charts and warnings on
// the first sheet. The builders nest: marker fills two_cell, two_cell goes into drawing, and the
// result goes into read_drawing_package. The ink test also runs the writer, so there the two sides
// are checked against each other.
const std::string XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string DML = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Only the xdr, a and r prefixes are declared here. Tests below also use mc, c and sle without
// declaring them and expect those elements to be recognised, so the reader must not insist on
// declarations.
std::string drawing(const std::string& anchors) {
  return "<xdr:wsDr xmlns:xdr=\"" + XDR + "\" xmlns:a=\"" + DML +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + anchors +
         "</xdr:wsDr>";
}

// attrs is glued to the tag name and therefore has to start with a space. An empty `to` still
// writes the element, which gives an object of zero size.
std::string two_cell(const std::string& from, const std::string& to, const std::string& object,
                     const std::string& attrs = "") {
  return "<xdr:twoCellAnchor" + attrs + "><xdr:from>" + from + "</xdr:from><xdr:to>" + to + "</xdr:to>" + object +
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The offsets are strings so that a case can pass text that is no number. Column and row count
// from 0, and offsets are in EMU, 9525 to a pixel.
std::string marker(int col, std::string col_off, int row, std::string row_off) {
  return "<xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>" + col_off + "</xdr:colOff><xdr:row>" +
         std::to_string(row) + "</xdr:row><xdr:rowOff>" + row_off + "</xdr:rowOff>";
}

// The least a shape needs; used where only the anchor or the nesting matters.
const std::string RECT = "<xdr:sp><xdr:spPr><a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:sp>";

// embed is a relationship id that must be listed in drawing_rels to reach a media part; descr
// comes back as the image's alt text.
std::string pic(const std::string& embed, const std::string& descr = "") {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\" descr=\"" + descr +
         "\"/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + embed + "\"/></xdr:blipFill><xdr:spPr/></xdr:pic>";
}

// Tests fill this by position, as {drawing, relationships, parts, raw entries, sheet content}, so
// reordering the fields would break them.
struct DrawingPackage {
  std::string drawing_xml;
  // Each tuple is id, type and target, with the target relative to the drawing's folder. When
  // empty, no relationships part is written.
  Rels drawing_rels;
  std::vector<std::pair<std::string, std::string>> parts;
  // Entries given as TestEntry, which lets a test set a CRC that does not fit the bytes.
  std::vector<TestEntry> raw;
  std::string sheet_after;  // more worksheet content after the drawing element
};

// The sheet always holds 7 in A1, so a test about damage can show that the cells survive when the
// drawing does not.
XlsxReadOutput read_drawing_package(const DrawingPackage& p) {
  testing::PackageSpec def = testing::one_sheet(
      testing::worksheet("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "<drawing r:id=\"rD\"/>" + p.sheet_after));
  Rels sheet_rels{{"rD", "drawing", "../drawings/drawing1.xml"}};
  // Extra sheet content brings in the table relationship rT, so a caller that passes some also
  // supplies xl/tables/table1.xml among its parts.
  if (!p.sheet_after.empty()) sheet_rels.emplace_back("rT", "table", "../tables/table1.xml");
  def.sheet_rels.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", testing::relationships_xml(sheet_rels));
  def.extra_parts = p.parts;
  def.extra_parts.emplace_back("xl/drawings/drawing1.xml", p.drawing_xml);
  // Leaving the part out when there are no relationships frees its name, so a test can put its own
  // damaged version into raw.
  if (!p.drawing_rels.empty()) {
    def.extra_parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels", testing::relationships_xml(p.drawing_rels));
  }
  def.raw_entries = p.raw;
  return read_ok(testing::build_package(def));
}

// The reference points into `out`, so the read result has to be a named variable that lives as
// long as the sheet is used.
const model::Sheet& first_sheet(const XlsxReadOutput& out) { return *out.workbook.sheets.at(0); }

TEST(ReaderDrawing, Anchors) {
  struct Case {
    std::string anchor;
    model::Anchor want;
  };
  // Cells are {row, column}. With default columns of 64 pixels and rows of 20, B3 to D5 plus 9525
  // EMU is 2 * 64 + 1 = 129 wide and 40 high. A `to` before `from` gives size 0, and column 20000
  // and row 2000000 are held to the last cell. The absolute x of 1000000 EMU is 104.98688 pixels:
  // one column of 64 and 40.98688 left over. Sizes stay within 0 and 10,000,000.
  const Case cases[] = {
      {two_cell(marker(1, "0", 2, "0"), marker(3, "9525", 4, "0"), RECT),
       {{2, 1}, 0, 0, 129, 40, model::AnchorMode::MoveAndSize}},
      {two_cell(marker(1, "0", 2, "0"), marker(3, "9525", 4, "0"), RECT, " editAs=\"oneCell\""),
       {{2, 1}, 0, 0, 129, 40, model::AnchorMode::MoveOnly}},
      {two_cell(marker(1, "0", 2, "0"), marker(3, "9525", 4, "0"), RECT, " editAs=\"twoCell\""),
       {{2, 1}, 0, 0, 129, 40, model::AnchorMode::MoveAndSize}},
      {two_cell(marker(3, "0", 4, "0"), marker(1, "0", 2, "0"), RECT, " editAs=\"absolute\""),
       {{4, 3}, 0, 0, 0, 0, model::AnchorMode::Absolute}},
      {two_cell(marker(20000, "-9525", 2000000, "x"), "", RECT),
       {{1048575, 16383}, 0, 0, 0, 0, model::AnchorMode::MoveAndSize}},
      {"<xdr:absoluteAnchor><xdr:pos x=\"1000000\" y=\"0\"/><xdr:ext cx=\"952500\" cy=\"190500\"/>" + RECT +
           "</xdr:absoluteAnchor>",
       {{0, 1}, 40.98688f, 0, 100, 20, model::AnchorMode::Absolute}},
      {"<xdr:oneCellAnchor><xdr:from>" + marker(0, "19050", 0, "9525") +
           "</xdr:from><xdr:ext cx=\"99999999999999\" cy=\"-5\"/>" + RECT + "</xdr:oneCellAnchor>",
       {{0, 0}, 2, 1, 10'000'000, 0, model::AnchorMode::MoveOnly}},
  };
  for (const Case& c : cases) {
    const auto out = read_drawing_package({drawing(c.anchor), {}, {}, {}, {}});
    const model::Sheet& s = first_sheet(out);
    ASSERT_EQ(s.shapes.size(), 1u) << c.anchor;
    const model::Anchor& a = s.shapes[0].anchor;
    EXPECT_EQ(a.cell, c.want.cell) << c.anchor;
    // The offset can be a fraction of a pixel, as in the absolute case, so it gets a tolerance;
    // the other values are exact.
    EXPECT_NEAR(a.dx, c.want.dx, 1e-3) << c.anchor;
    EXPECT_EQ(a.dy, c.want.dy) << c.anchor;
    EXPECT_EQ(a.width, c.want.width) << c.anchor;
    EXPECT_EQ(a.height, c.want.height) << c.anchor;
    EXPECT_EQ(a.mode, c.want.mode) << c.anchor;
  }
  // Anchors without a `from` and every other element under the root are skipped.
  const auto out =
      read_drawing_package({drawing("<xdr:twoCellAnchor>" + RECT + "</xdr:twoCellAnchor><xdr:oneCellAnchor>" + RECT +
                                    "</xdr:oneCellAnchor><mc:AlternateContent><xdr:twoCellAnchor><xdr:from/>" + RECT +
                                    "</xdr:twoCellAnchor></mc:AlternateContent>"),
                            {},
                            {},
                            {},
                            {}});
  // The third anchor does have a `from`, so it is its AlternateContent parent, directly under the
  // root, that rules it out. Inside an anchor the fallback is read, as GroupsFramesAndObjectIds
  // shows.
  EXPECT_TRUE(first_sheet(out).shapes.empty());
}

TEST(ReaderDrawing, PicturesAndTheirNotices) {
  const std::string anchor_from = marker(0, "0", 0, "0");
  const auto anchored = [&](const std::string& object) {
    return two_cell(anchor_from, marker(2, "0", 2, "0"), object);
  };
  // Seven pictures go in and three come out. rNone and rExt have no relationship, one picture has
  // no blip at all, and rGone points to a part that is not in the package.
  const auto out = read_drawing_package(
      {drawing(anchored(pic("rJ", "a photo")) + anchored(pic("rBin")) + anchored(pic("rNone")) + anchored(pic("rExt")) +
               anchored(pic("rGone")) + anchored("<xdr:pic><xdr:blipFill/></xdr:pic>") + anchored(pic("rOdd"))),
       {{"rJ", "image", "../media/photo.JPG"},
        {"rBin", "image", "../media/blob"},
        {"rGone", "image", "../media/gone.png"},
        {"rOdd", "image", "../media/pic.xyz"}},
       {{"xl/media/photo.JPG", std::string("\xFF\xD8\xFF\xE0", 4)},
        {"xl/media/blob", "raw"},
        {"xl/media/pic.xyz", "x"}},
       {},
       {}});
  const model::Sheet& s = first_sheet(out);
  ASSERT_EQ(s.images.size(), 3u);
  // The upper-case JPG extension still gives the JPEG type. A name without an extension, or with
  // an unknown one, gives the generic type and the picture is kept.
  EXPECT_EQ(s.images[0].mime, "image/jpeg");
  EXPECT_EQ(s.images[0].alt, "a photo");
  EXPECT_EQ(s.images[0].data_size(), 4u);
  // From column 0 to column 2 is two default columns, 2 * 64 = 128 pixels.
  EXPECT_EQ(s.images[0].anchor.width, 128);
  EXPECT_EQ(s.images[1].mime, "application/octet-stream");
  EXPECT_EQ(s.images[2].mime, "application/octet-stream");
  // Several pictures lack an embedded target, but the notice must appear once, not once per
  // picture.
  EXPECT_EQ(std::count(out.warnings.begin(), out.warnings.end(), "a linked (not embedded) picture was skipped"), 1);
  EXPECT_TRUE(testing::has_warning(out.warnings, "missing picture xl/media/gone.png"));

  // A picture shown twice is read once; both images share its bytes.
  const auto twice =
      read_drawing_package({drawing(anchored(pic("rJ")) + anchored(pic("rJ2"))),
                            {{"rJ", "image", "../media/photo.JPG"}, {"rJ2", "image", "../media/photo.JPG"}},
                            {{"xl/media/photo.JPG", std::string("\xFF\xD8\xFF\xE0", 4)}},
                            {},
                            {}});
  ASSERT_EQ(first_sheet(twice).images.size(), 2u);
  // The two pictures use different relationship ids for the same part, so sharing has to follow
  // the part and not the id. Each image still needs its own object id.
  EXPECT_EQ(first_sheet(twice).images[0].data, first_sheet(twice).images[1].data);
  EXPECT_NE(first_sheet(twice).images[0].id, first_sheet(twice).images[1].id);
}

TEST(ReaderDrawing, DamageLosesOnlyWhatItTouches) {
  const std::string anchors = two_cell(marker(0, "0", 0, "0"), marker(2, "0", 2, "0"), pic("rBad")) +
                              two_cell(marker(0, "0", 0, "0"), marker(2, "0", 2, "0"), pic("rGood"));
  TestEntry damaged("xl/media/bad.png", std::string(200, 'p'));
  // The stored checksum no longer fits the 200 bytes, so reading this entry fails while the rest
  // of the package stays readable.
  damaged.crc = 1234;
  DrawingPackage p{drawing(anchors),
                   {{"rBad", "image", "../media/bad.png"}, {"rGood", "image", "../media/good.png"}},
                   {{"xl/media/good.png", "\x89PNG"}},
                   {damaged},
                   {}};
  auto out = read_drawing_package(p);
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  EXPECT_EQ(testing::value_at(first_sheet(out), "A1"), testing::num(7));
  // The damaged picture comes first in the drawing, so this also shows that reading goes on to the
  // next anchor after a failure.
  ASSERT_EQ(first_sheet(out).images.size(), 1u);
  EXPECT_EQ(first_sheet(out).images[0].data_size(), 4u);
  // Only the start of the message is compared, since the cause that follows may vary.
  bool noticed = false;
  for (const std::string& w : out.warnings)
    noticed = noticed || w.starts_with("picture xl/media/bad.png could not be read");
  EXPECT_TRUE(noticed);

  // Damaged relationships of the drawing: the drawing is lost, the cells stay.
  TestEntry rels("xl/drawings/_rels/drawing1.xml.rels",
                 testing::relationships_xml({{"rGood", "image", "../media/good.png"}}));
  rels.crc = 99;
  // Without this, read_drawing_package would write an intact relationships part under the same
  // name as the damaged entry.
  p.drawing_rels.clear();
  p.raw = {rels};
  out = read_drawing_package(p);
  EXPECT_EQ(testing::value_at(first_sheet(out), "A1"), testing::num(7));
  // Even the good picture is lost: its embed id can only be resolved through the relationships.
  EXPECT_TRUE(first_sheet(out).images.empty());
  noticed = false;
  for (const std::string& w : out.warnings)
    noticed = noticed || w.starts_with("drawing xl/drawings/drawing1.xml was skipped");
  EXPECT_TRUE(noticed);

  // A damaged drawing part itself gives the usual notice and nothing else.
  p.raw.clear();
  // The XML stops in the middle of a tag. The damaged entries were cleared just before, so the
  // drawing part is now the only thing broken.
  p.drawing_xml = "<xdr:wsDr><xdr:twoCellAnchor";
  out = read_drawing_package(p);
  EXPECT_EQ(testing::value_at(first_sheet(out), "A1"), testing::num(7));
}

TEST(ReaderDrawing, ShapeKindsColoursAndText) {
  struct Case {
    std::string sp;
    model::ShapeKind kind;
    model::Color fill;
    model::Color line;
  };
  // extra adds attributes to cNvSpPr and needs its leading space; element switches between a plain
  // shape and a connector.
  const auto sp = [](const std::string& prst, const std::string& ln, const std::string& extra = "",
                     const std::string& element = "sp") {
    return "<xdr:" + element + "><xdr:nvSpPr><xdr:cNvSpPr" + extra + "/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"" +
           prst + "\"/>" + ln + "</xdr:spPr></xdr:" + element + ">";
  };
  const model::Color none;
  // A line whose tailEnd is "none" stays a line even with an arrow at its head, while a real
  // tailEnd, or a connector with a headEnd, gives an arrow. txBox outranks the ellipse geometry,
  // and an unknown geometry such as cloud falls back to a rectangle. accent3 is theme colour 6
  // with its lumMod ignored, phClr gives no colour, and a system colour is taken from lastClr.
  const Case cases[] = {
      {sp("line", "<a:ln><a:tailEnd type=\"none\"/><a:headEnd type=\"arrow\"/></a:ln>"), model::ShapeKind::Line, none,
       none},
      {sp("line", "<a:ln><a:tailEnd type=\"triangle\"/></a:ln>"), model::ShapeKind::Arrow, none, none},
      {sp("straightConnector1", "<a:ln><a:headEnd type=\"arrow\"/></a:ln>", "", "cxnSp"), model::ShapeKind::Arrow, none,
       none},
      {sp("ellipse", "", " txBox=\"1\""), model::ShapeKind::TextBox, none, none},
      {sp("roundRect",
          "<a:solidFill><a:schemeClr val=\"accent3\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill>"
          "<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>"),
       model::ShapeKind::RoundedRectangle, model::Color::from_theme(6, 0), model::Color::from_rgb(0xFF0000)},
      {sp("triangle",
          "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:ln><a:solidFill><a:sysClr "
          "val=\"windowText\" lastClr=\"000000\"/></a:solidFill></a:ln>"),
       model::ShapeKind::Triangle, none, model::Color::from_rgb(0)},
      {sp("rightArrow", ""), model::ShapeKind::Arrow, none, none},
      {sp("cloud", ""), model::ShapeKind::Rectangle, none, none},
  };
  for (const Case& c : cases) {
    // The empty `to` gives the shape no size, yet it must still be kept.
    const auto out = read_drawing_package({drawing(two_cell(marker(0, "0", 0, "0"), "", c.sp)), {}, {}, {}, {}});
    ASSERT_EQ(first_sheet(out).shapes.size(), 1u) << c.sp;
    const model::Shape& s = first_sheet(out).shapes[0];
    EXPECT_EQ(s.kind, c.kind) << c.sp;
    EXPECT_EQ(s.fill, c.fill) << c.sp;
    EXPECT_EQ(s.line, c.line) << c.sp;
  }

  // Three paragraphs, the middle one empty, join with line feeds to "a\n\nbc"; the a:br between b
  // and c adds nothing. Alignment and direction come from the first paragraph, the font settings
  // from the run of b, the first with properties.
  const std::string text_shape =
      "<xdr:sp><xdr:spPr><a:ln><a:noFill/></a:ln></xdr:spPr><xdr:txBody><a:bodyPr anchor=\"ctr\"/><a:p><a:pPr "
      "algn=\"r\" rtl=\"1\"/><a:r><a:t>a</a:t></a:r></a:p><a:p/><a:p><a:r><a:rPr sz=\"900000\" b=\"1\" i=\"1\">"
      "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln><a:solidFill><a:srgbClr "
      "val=\"0000FF\"/></a:solidFill><a:latin typeface=\"Arial\"/></a:rPr><a:t>b</a:t></a:r><a:br/><a:r><a:rPr "
      "sz=\"50\"/><a:t>c</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
  const auto out = read_drawing_package({drawing(two_cell(marker(0, "0", 0, "0"), "", text_shape)), {}, {}, {}, {}});
  ASSERT_EQ(first_sheet(out).shapes.size(), 1u);
  const model::Shape& s = first_sheet(out).shapes[0];
  EXPECT_EQ(s.text, "a\n\nbc");
  EXPECT_TRUE(s.format.no_line);
  EXPECT_EQ(s.format.anchor, std::optional<model::TextAnchor>(model::TextAnchor::Middle));
  EXPECT_EQ(s.format.align, std::optional<model::TextAlign>(model::TextAlign::Right));
  EXPECT_TRUE(s.format.rtl);
  // sz counts hundredths of a point: 900000 would be 9000 points and is held to 4000. The later
  // run's sz of 50 has no say.
  EXPECT_EQ(s.format.font_size, std::optional<float>(4000));
  EXPECT_TRUE(s.format.bold && s.format.italic);
  EXPECT_EQ(s.format.font, std::optional<std::string>("Arial"));
  EXPECT_EQ(s.format.text_color, std::optional<model::Color>(model::Color::from_rgb(0x0000FF)));
  // Line widths are in EMU, 12700 to a point, so 25400 gives 2. The outline's green stays apart
  // from the blue text fill.
  EXPECT_EQ(s.format.text_outline,
            (std::optional<model::TextOutline>(model::TextOutline{model::Color::from_rgb(0x00FF00), 2})));
}

TEST(ReaderDrawing, RunFormatOfTheFirstRunWithProperties) {
  struct Case {
    std::string rpr;
    std::optional<float> size;
    std::optional<std::string> font;
    std::optional<model::TextOutline> outline;
  };
  const model::Color green = model::Color::from_rgb(0x00FF00);
  const std::string fill = "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>";
  // 1100 gives 11 points, and 50 would be half a point and is raised to 1. A theme reference such
  // as +mn-lt, or an empty typeface, leaves the font unset. An outline without a width gets 0.75
  // points, 2540000 EMU would be 200 points and is held to 100, and noFill means no outline
  // whatever its width.
  const Case cases[] = {
      {"<a:rPr sz=\"1100\"><a:latin typeface=\"+mn-lt\"/></a:rPr>", 11, std::nullopt, std::nullopt},
      {"<a:rPr sz=\"50\"><a:latin typeface=\"\"/></a:rPr>", 1, std::nullopt, std::nullopt},
      {"<a:rPr sz=\"x\"><a:latin typeface=\"Calibri\"/></a:rPr>", std::nullopt, "Calibri", std::nullopt},
      {"<a:rPr><a:ln>" + fill + "</a:ln></a:rPr>", std::nullopt, std::nullopt, model::TextOutline{green, 0.75f}},
      {"<a:rPr><a:ln w=\"2540000\">" + fill + "</a:ln></a:rPr>", std::nullopt, std::nullopt,
       model::TextOutline{green, 100}},
      {"<a:rPr><a:ln w=\"12700\"><a:noFill/></a:ln></a:rPr>", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The first run has no rPr, so the format has to come from the second.
    const std::string sp = "<xdr:sp><xdr:spPr/><xdr:txBody><a:p><a:r><a:t>a</a:t></a:r><a:r>" + c.rpr +
                           "<a:t>b</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
    const auto out = read_drawing_package({drawing(two_cell(marker(0, "0", 0, "0"), "", sp)), {}, {}, {}, {}});
    ASSERT_EQ(first_sheet(out).shapes.size(), 1u) << c.rpr;
    const model::ShapeFormat& f = first_sheet(out).shapes[0].format;
    EXPECT_EQ(f.font_size, c.size) << c.rpr;
    EXPECT_EQ(f.font, c.font) << c.rpr;
    EXPECT_EQ(f.text_outline, c.outline) << c.rpr;
  }
}

TEST(ReaderDrawing, InkStrokesReadBackExactly) {
  model::Shape ink;
  ink.kind = model::ShapeKind::Ink;
  ink.anchor = {{2, 1}, 0, 0, 129, 40, model::AnchorMode::MoveAndSize};
  // Stroke points are x,y pairs separated by semicolons; these stay within the 129 by 40 box of
  // the anchor.
  ink.text = "0,0;12.5,3;128.75,39.5";
  ink.line = model::Color::from_rgb(0x123456);
  const model::Sheet sheet;
  const model::Theme theme;
  // Writes the ink shape, applies the edits to its XML and reads the result as a drawing. The
  // lambda returns a value, so it cannot use ASSERT macros, which return without one; it falls
  // back to an empty shape instead.
  const auto read_back = [&](const model::Shape& shape, const std::vector<std::pair<std::string, std::string>>& edits) {
    auto text = write_ink_shape(shape, theme, 2);
    EXPECT_TRUE(text.has_value());
    for (const auto& [from, to] : edits) {
      // Each edit replaces the first match only. A pattern that no longer occurs in the writer's
      // output fails here; otherwise the case would go on testing unedited XML.
      const std::size_t at = text->find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text->replace(at, from.size(), to);
    }
    // The sheet is passed along because the anchor's end cell depends on column and row sizes; an
    // empty sheet has the same defaults as the one read back.
    const auto [open, close] = write_cell_anchor(sheet, shape.anchor);
    const auto out =
        read_drawing_package({drawing(open + text.value_or("") + "<xdr:clientData/>" + close), {}, {}, {}, {}});
    EXPECT_EQ(first_sheet(out).shapes.size(), 1u);
    return first_sheet(out).shapes.empty() ? model::Shape{} : first_sheet(out).shapes[0];
  };
  struct Case {
    std::uint32_t pen;
    std::vector<std::pair<std::string, std::string>> edits;
    bool is_ink;
  };
  // The reader takes a shape for ink only when its XML carries the marks the writer leaves. Each
  // edited case disturbs one of them: the alpha value, the unfilled path, the straight segments or
  // the flat cap.
  const Case cases[] = {
      {3, {}, true},
      {10, {}, true},
      {10, {{"<a:alpha val=\"45000\"/>", ""}}, false},
      {3, {{" fill=\"none\"", ""}}, false},
      {3, {{"<a:lnTo>", "<a:cubicBezTo>"}, {"</a:lnTo>", "</a:cubicBezTo>"}}, false},
      {3, {{"cap=\"flat\"", "cap=\"rnd\""}}, false},
  };
  for (const Case& c : cases) {
    // The pen number travels in the red byte of the fill, so pen 3 becomes 0x030000 and pen 10
    // becomes 0x0A0000.
    ink.fill = model::Color::from_rgb(c.pen << 16);
    const model::Shape first = read_back(ink, c.edits);
    // Without the marks the drawing comes back as an ordinary rectangle, and none of its path is
    // kept as text.
    if (!c.is_ink) {
      EXPECT_EQ(first.kind, model::ShapeKind::Rectangle);
      EXPECT_EQ(first.text, "");
      continue;
    }
    EXPECT_EQ(first.kind, model::ShapeKind::Ink);
    EXPECT_EQ(first.line, ink.line);
    EXPECT_EQ(first.fill, ink.fill);
    EXPECT_EQ(first.anchor, ink.anchor);
    EXPECT_EQ(first.format, model::ShapeFormat{});
    const auto points = model::parse_ink_points(first.text);
    ASSERT_EQ(points.size(), 3u);
    // The first save may round the coordinates slightly, so they are compared within a tolerance;
    // the later round trip has to match in full.
    EXPECT_NEAR(points[1].x, 12.5, 1e-3);
    EXPECT_NEAR(points[2].y, 39.5, 1e-3);
    // What was read once comes back unchanged from every later save.
    model::Shape again = first;
    // The reader hands out ids itself, so the id is cleared before the second save and copied over
    // before comparing, which leaves the rest of the shape to be checked.
    again.id = 0;
    model::Shape second = read_back(again, {});
    second.id = first.id;
    EXPECT_EQ(second, first);
  }
}

TEST(ReaderDrawing, GroupsFramesAndObjectIds) {
  const std::string frame_chartex =
      "<xdr:graphicFrame><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"/>"
      "</a:graphic></xdr:graphicFrame>";
  const std::string frame_slicer =
      "<xdr:graphicFrame><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/drawing/2010/slicer\">"
      "<sle:slicer name=\"s\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
  const std::string frame_chart =
      "<xdr:graphicFrame><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart r:id=\"rC\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
  // The Choice holds an empty shape and the Fallback a rectangle; taking both would add a shape
  // and shift every later id.
  const std::string alternate = "<mc:AlternateContent><mc:Choice Requires=\"a14\"><xdr:sp/></mc:Choice><mc:Fallback>" +
                                RECT + "</mc:Fallback></mc:AlternateContent>";
  const std::string from = marker(0, "0", 0, "0");
  // One anchor each for a group, an extended chart, a slicer, a chart and alternate content, then
  // one with two rectangles. Passing tableParts last also makes the helper add the relationship to
  // the table part.
  const auto out = read_drawing_package(
      {drawing(two_cell(from, "", "<xdr:grpSp>" + RECT + "</xdr:grpSp>") + two_cell(from, "", frame_chartex) +
               two_cell(from, "", frame_slicer) + two_cell(from, "", frame_chart) + two_cell(from, "", alternate) +
               two_cell(from, "", RECT + RECT)),
       {{"rC", "chart", "../charts/chart1.xml"}},
       {{"xl/charts/chart1.xml", "<c:chartSpace xmlns:c=\"x\"/>"},
        {"xl/tables/table1.xml", "<table ref=\"A1:B2\" name=\"T\"/>"}},
       {},
       "<tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>"});
  const model::Sheet& s = first_sheet(out);
  EXPECT_TRUE(testing::has_warning(out.warnings, "grouped shapes are not supported and were skipped"));
  EXPECT_TRUE(testing::has_warning(out.warnings,
                                   "a histogram, waterfall, treemap\u2026 chart without its chart part was skipped"));
  // A slicer's frame whose sheet has no slicers part to name it is dropped, once the sheet is read.
  EXPECT_TRUE(testing::has_warning(out.warnings, "sheet \"" + s.name + "\": the slicer \"s\" has no entry in a slicers part and was skipped"));
  EXPECT_TRUE(s.slicers.empty());
  // The chart part is there and can be read but holds no plot, so the frame is dropped with a
  // notice naming the part.
  EXPECT_TRUE(testing::has_warning(out.warnings, "chart xl/charts/chart1.xml has no supported plot and was skipped"));
  EXPECT_TRUE(s.charts.empty());
  // The fallback of the alternate content, then the anchor with two shapes; the drawing is
  // read before the table, and ids run across both (the slicer's frame took the first).
  ASSERT_EQ(s.shapes.size(), 3u);
  // The slicer's frame took 1, so the fallback shape gets 2 and the two rectangles 3 and 4. The
  // skipped group and chart frames use up no id.
  EXPECT_EQ(s.shapes[0].id, 2u);
  EXPECT_EQ(s.shapes[2].id, 4u);
  // Two objects in one anchor become two shapes with equal anchors.
  EXPECT_EQ(s.shapes[1].anchor, s.shapes[2].anchor);
  ASSERT_EQ(s.tables.size(), 1u);
  // The table continues the same count after the last shape, 4 + 1 = 5, although the slicer that
  // used id 1 is gone.
  EXPECT_EQ(s.tables[0].id, 5u);
}

}  // namespace
}  // namespace quorvel::xlsx
