// The parts that hang from a worksheet: notes and threaded comments, tables, sparklines and the
// extension list, and the drawing part with its pictures and shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {
namespace {

using testing::at;
using testing::between;
using testing::column;
using testing::occurrences;
using testing::sheet_of;

// Returns a pointer into the part list itself, or null when no part has that name. Tests use the
// null result to prove that a part was left out, so a missing part is no failure here.
const std::string* find_part(const PackageParts& parts, const std::string& name) {
  for (const auto& [n, bytes] : parts.parts) {
    if (n == name) return &bytes;
  }
  return nullptr;
}

// A missing part fails the test through EXPECT_NE but still yields an empty string, so the
// searches that follow fail too instead of reading through a null pointer. ASSERT_NE could not be
// used, since it returns from the function without a value. The result is a copy, so it stays
// usable after a later write adds parts.
std::string part_text(const PackageParts& parts, const std::string& name) {
  const std::string* p = find_part(parts, name);
  EXPECT_NE(p, nullptr) << "no part " << name;
  return p != nullptr ? *p : std::string();
}

model::Comment note(std::string author, std::string text) {
  model::Comment c;
  c.author = std::move(author);
  c.text = std::move(text);
  return c;
}

// Copies the sheet's notes, changes the copy and puts it back as a new value. A second note for
// the same cell replaces the first.
void add_comment(model::Sheet& s, std::string_view a1, model::Comment c) {
  auto map = s.comments;
  map[at(a1)] = std::move(c);
  // The decltype names whatever type the field has, so the helper needs no change if that type
  // does, as long as it can be built from the changed copy.
  s.comments = decltype(s.comments)(std::move(map));
}

TEST(WriterNotes, CommentsPartAndVmlShapes) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  model::Comment shown = note("Ann", "see <this>");
  shown.visible = true;
  // The notes go in as A10, B3, C1 so that neither insertion order nor a text sort of the
  // addresses, which would put A10 first, can give the expected row order of C1, B3, A10.
  add_comment(s, "A10", note("Bob", "second"));
  add_comment(s, "B3", shown);
  add_comment(s, "C1", note("Ann", "third"));
  PackageParts parts;
  const WorksheetOutput out = write_worksheet(wb, 0, true, parts);

  const std::string comments = part_text(parts, "xl/comments1.xml");
  // Without a threaded comment the root element declares no markup compatibility namespace.
  // ThreadedComments checks the opposite case.
  EXPECT_EQ(comments.find("xmlns:mc"), std::string::npos);
  // Cell order: C1 (row 0), B3, A10; authors by first appearance.
  EXPECT_NE(comments.find("<authors><author>Ann</author><author>Bob</author></authors><commentList>"
                          "<comment ref=\"C1\" authorId=\"0\"><text><r><t>third</t></r></text></comment>"
                          "<comment ref=\"B3\" authorId=\"0\"><text><r><t>see &lt;this&gt;</t></r></text></comment>"
                          "<comment ref=\"A10\" authorId=\"1\">"),
            std::string::npos)
      << comments;

  const std::string vml = part_text(parts, "xl/drawings/vmlDrawing1.vml");
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with this string. The same idiom is used in several tests below. Here it
  // also shows that the VML has no XML declaration.
  EXPECT_EQ(vml.rfind("<xml xmlns:v=", 0), 0u);
  EXPECT_NE(vml.find("<o:idmap v:ext=\"edit\" data=\"1\"/>"), std::string::npos);
  EXPECT_NE(vml.find("id=\"_x0000_s1025\""), std::string::npos);
  EXPECT_NE(vml.find("id=\"_x0000_s1027\""), std::string::npos);
  // Shape ids run on from 1025 in the order of the comments part, so B3, the second note, has 1026
  // and z-index 2.
  const std::string b3 = between(vml, "id=\"_x0000_s1026\"", "</v:shape>");
  EXPECT_NE(b3.find("z-index:2;visibility:visible"), std::string::npos) << b3;
  // The anchor is four pairs of cell index and offset: left, top, right, bottom. B3 is column 1,
  // row 2 counted from zero, so the box starts in column 2, one to the right of the cell, at row
  // 2, and ends in column 4 at row 6.
  EXPECT_NE(b3.find("<x:Anchor>2, 15, 2, 2, 4, 15, 6, 16</x:Anchor>"), std::string::npos) << b3;
  // Row and column are zero-based here, unlike the B3 in the comments part. The Visible element
  // has to agree with the visibility in the shape's style.
  EXPECT_NE(b3.find("<x:Row>2</x:Row><x:Column>1</x:Column><x:Visible/></x:ClientData>"), std::string::npos) << b3;
  EXPECT_NE(between(vml, "id=\"_x0000_s1027\"", "</v:shape>").find("visibility:hidden"), std::string::npos);

  // The id is rId2 because the comments part takes rId1. The sheet refers to the VML by an
  // element, while the comments part is reached through its relationship alone.
  EXPECT_NE(out.text.find("<legacyDrawing r:id=\"rId2\"/></worksheet>"), std::string::npos) << out.text;
  ASSERT_EQ(out.relationships.size(), 2u);
  EXPECT_EQ(out.relationships.entries[0].target, "../comments1.xml");
  EXPECT_EQ(out.relationships.entries[1].target, "../drawings/vmlDrawing1.vml");
  // VML parts are typed by a default for their extension.
  EXPECT_EQ(parts.default_types.count("vml"), 1u);

  // The next sheet with notes gets the next numbers.
  PackageParts none;
  // A sheet without notes goes to a separate PackageParts, so this check leaves the numbering in
  // parts as it was.
  EXPECT_EQ(write_worksheet(model::new_workbook(), 0, true, none).text.find("legacyDrawing"), std::string::npos);
  // Writing the same sheet again into the same PackageParts acts as a second sheet with notes. The
  // numbers come from what parts already holds, not from the sheet index, which is 0 both times.
  write_worksheet(wb, 0, true, parts);
  EXPECT_NE(part_text(parts, "xl/drawings/vmlDrawing2.vml").find("data=\"2\""), std::string::npos);
}

TEST(WriterNotes, ThreadedComments) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Two")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Three")));
  model::Comment thread = note("Ann", "question");
  thread.threaded = true;
  thread.resolved = true;
  thread.replies = {{"X", "answer"}, {"Ann", "thanks"}};
  // One date for the opening comment and one for each reply. The second has a space in place of
  // the T and the third has letters after the offset. Neither is written, and the count of dT
  // attributes below must be 1. A date in a bad form costs just its attribute, not the comment.
  thread.dates = {"2024-05-01T10:20:30.123Z", "2024-05-01 10:20:30", "2024-05-01T10:20:30+0100abc"};
  add_comment(sheet_of(wb), "A1", thread);
  add_comment(sheet_of(wb), "B1", note("Cy", "plain"));
  PackageParts parts;
  const WorksheetOutput out = write_worksheet(wb, 0, true, parts);

  const std::string comments = part_text(parts, "xl/comments1.xml");
  EXPECT_NE(comments.find(" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                          "mc:Ignorable=\"xr\" xmlns:xr="),
            std::string::npos);
  // The author of a thread in the plain comments part is "tc=" and the id of its first comment, so
  // Ann is not listed there. Cy, who wrote a plain note, is listed by name.
  EXPECT_NE(comments.find("<authors><author>tc={00000000-0000-4000-8001-000000000001}</author><author>Cy</author>"),
            std::string::npos)
      << comments;
  // The whole thread is folded into one text for applications that know only plain notes: the
  // question, then each reply on its own line after its author's name. The xr:uid is the id of the
  // first comment in the threaded part and ties the two together.
  EXPECT_NE(comments.find("<comment ref=\"A1\" authorId=\"0\" shapeId=\"0\" "
                          "xr:uid=\"{00000000-0000-4000-8001-000000000001}\"><text><r><t xml:space=\"preserve\">"
                          "question\nX: answer\nAnn: thanks</t></r></text></comment>"),
            std::string::npos)
      << comments;

  const std::string threaded = part_text(parts, "xl/threadedComments/threadedComment1.xml");
  // Comment ids count from 1 in the 8001 group and person ids from 0 in the 8002 group. Ann is the
  // first person, so her id ends in 0, while her comment's id ends in 1. The done attribute comes
  // from the resolved flag.
  EXPECT_NE(threaded.find("<threadedComment ref=\"A1\" dT=\"2024-05-01T10:20:30.123Z\" "
                          "personId=\"{00000000-0000-4000-8002-000000000000}\" "
                          "id=\"{00000000-0000-4000-8001-000000000001}\" done=\"1\"><text>question</text>"),
            std::string::npos)
      << threaded;
  // A reply has an id of its own and names the first comment as its parent. X is the second person
  // met and gets number 1.
  EXPECT_NE(threaded.find("<threadedComment ref=\"A1\" personId=\"{00000000-0000-4000-8002-000000000001}\" "
                          "id=\"{00000000-0000-4000-8001-000000000002}\" "
                          "parentId=\"{00000000-0000-4000-8001-000000000001}\"><text>answer</text>"),
            std::string::npos)
      << threaded;
  // Ann's reply uses the person id she got for the question; a person is not entered twice.
  EXPECT_NE(threaded.find("personId=\"{00000000-0000-4000-8002-000000000000}\" "
                          "id=\"{00000000-0000-4000-8001-000000000003}\" parentId="),
            std::string::npos);
  EXPECT_EQ(occurrences(threaded, "dT="), 1u);
  // The list holds each name once, in order of first appearance. Cy is missing because a plain
  // note needs no person.
  EXPECT_EQ(parts.persons, (std::vector<std::string>{"Ann", "X"}));
  // Notes only get a VML shape; the threaded relationship comes before the comments.
  ASSERT_EQ(out.relationships.size(), 3u);
  EXPECT_NE(out.relationships.entries[0].type_uri.find("threadedComment"), std::string::npos);

  // The third sheet's ids carry its index.
  add_comment(sheet_of(wb, 2), "C3", thread);
  write_worksheet(wb, 2, false, parts);
  // The part number is the second in the package, but the first group of the id is the zero-based
  // sheet index. The first sheet had index 0 with part number 1, so index 2 with part number 2
  // shows that the two are counted apart.
  EXPECT_NE(part_text(parts, "xl/threadedComments/threadedComment2.xml")
                .find("id=\"{00000002-0000-4000-8001-000000000001}\""),
            std::string::npos);
}

TEST(WriterTables, Names) {
  // The id is the number of the table, used for the fallback name, and used lists the names
  // already taken.
  struct Case {
    std::string name;
    std::uint32_t id;
    std::vector<std::string> used;
    std::string expected;
  };
  // Characters that a name can't hold become underscores: the euro sign's three bytes give a
  // single one, while the letters with accents and the dot stay. A backslash is kept only in first
  // place. A name that starts with a digit or reads as a cell reference becomes Table plus the id.
  // Clashes are found without regard to case, so Sales meets sales and sales2 and becomes Sales3.
  // The euro literal is split before "b" because the compiler would otherwise read that letter as
  // part of the hex escape.
  const Case cases[] = {
      {"My Table", 1, {}, "My_Table"},
      {"1st", 1, {}, "Table1"},
      {"A1", 4, {}, "Table4"},
      {"XFD1048576", 2, {}, "Table2"},
      {"ABC1x", 2, {}, "ABC1x"},
      // What the R1C1 notation reads as a reference is refused too.
      {"R1C1", 5, {}, "Table5"},
      {"rc", 5, {}, "Table5"},
      {"C", 5, {}, "Table5"},
      {"R2C", 5, {}, "Table5"},
      {"RCx", 5, {}, "RCx"},
      {"Rate", 5, {}, "Rate"},
      {"", 3, {}, "Table3"},
      {"\\back\\slash", 1, {}, "\\back_slash"},
      {"_under", 1, {}, "_under"},
      {"sales", 2, {"sales"}, "sales2"},
      {"Sales", 3, {"sales", "sales2"}, "Sales3"},
      {"Prix\xC3\xA9t\xC3\xA9.v2", 1, {}, "Prix\xC3\xA9t\xC3\xA9.v2"},
      {"a\xE2\x82\xAC" "b", 1, {}, "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(table_part_name(c.name, c.id, c.used), c.expected) << c.name;
}

// The result of parse_a1 is dereferenced unchecked, so pass only addresses that parse. The columns
// need not match the width of the range; PartsAndColumns relies on that.
model::Table table_of(std::string name, std::string_view a1, std::vector<model::TableColumn> columns) {
  model::Table t;
  t.name = std::move(name);
  t.range = *core::parse_a1(a1);
  t.columns = std::move(columns);
  return t;
}

TEST(WriterTables, PartsAndColumns) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  model::TableColumn sum = column("Amount");
  sum.totals = model::TotalsFunction::Sum;
  sum.formula = "[@Price]*2";
  model::TableColumn label = column("Name");
  label.totals_label = "Total";
  // The angle brackets check that attribute values are escaped.
  label.unique_name = "u<1>";
  model::TableColumn custom = column("Extra");
  custom.totals = model::TotalsFunction::Custom;
  // With the Custom function this field holds the formula of the totals row, which is written as
  // an element of its own and not as totalsRowLabel.
  custom.totals_label = "SUBTOTAL(109,[Extra])";
  custom.xml = model::XmlColumnPr{3, "/a/b", "string", true};
  // The range is four columns wide but three are given, so the writer has to add the fourth, named
  // Column4 after its position.
  model::Table sales = table_of("Sales", "A1:D5", {label, sum, custom});
  // The totals row is the last row of the range. The filter must leave it out, hence A1:D4 inside
  // a table of A1:D5.
  sales.totals_row = true;
  sales.style = "TableStyleLight9";
  sales.first_col = true;
  model::Table plain = table_of("sales", "F1:G3", {column("x"), column("y")});
  plain.filter_button = false;
  plain.banded_rows = false;
  plain.table_type = "xml";
  plain.connection_id = 7;
  // A range of one row can't hold both a header and a totals row, so this table is not written.
  model::Table dropped = table_of("One", "I1:I1", {column("z")});
  dropped.totals_row = true;
  // The dropped table stands in the middle to show that it uses up neither a part number nor a
  // relationship id: the table after it still gets table2.xml and rId2.
  s.tables = {sales, dropped, plain};

  PackageParts parts;
  const WorksheetOutput out = write_worksheet(wb, 0, true, parts);
  EXPECT_NE(out.text.find("<tableParts count=\"2\"><tablePart r:id=\"rId1\"/><tablePart r:id=\"rId2\"/></tableParts>"
                          "</worksheet>"),
            std::string::npos)
      << out.text;
  EXPECT_EQ(find_part(parts, "xl/tables/table3.xml"), nullptr);

  const std::string t1 = part_text(parts, "xl/tables/table1.xml");
  EXPECT_NE(t1.find("<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
                    "name=\"Sales\" displayName=\"Sales\" ref=\"A1:D5\" totalsRowCount=\"1\"><autoFilter ref=\"A1:D4\""),
            std::string::npos)
      << t1;
  EXPECT_NE(t1.find("<tableColumns count=\"4\"><tableColumn id=\"1\" uniqueName=\"u&lt;1&gt;\" name=\"Name\" "
                    "totalsRowLabel=\"Total\"/><tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"sum\">"
                    "<calculatedColumnFormula>"),
            std::string::npos)
      << t1;
  EXPECT_NE(t1.find("<tableColumn id=\"3\" name=\"Extra\" totalsRowFunction=\"custom\"><totalsRowFormula>"
                    "SUBTOTAL(109,[Extra])</totalsRowFormula><xmlColumnPr mapId=\"3\" xpath=\"/a/b\" "
                    "denormalized=\"1\" xmlDataType=\"string\"/></tableColumn><tableColumn id=\"4\" name=\"Column4\"/>"
                    "</tableColumns><tableStyleInfo name=\"TableStyleLight9\" showFirstColumn=\"1\" "
                    "showLastColumn=\"0\" showRowStripes=\"1\" showColumnStripes=\"0\"/></table>"),
            std::string::npos)
      << t1;

  const std::string t2 = part_text(parts, "xl/tables/table2.xml");
  // The name sales clashes with Sales of the first table and gets a 2. With the filter button off,
  // tableColumns follows the opening tag directly, with no autoFilter between.
  EXPECT_NE(t2.find("id=\"2\" name=\"sales2\" displayName=\"sales2\" ref=\"F1:G3\" totalsRowShown=\"0\" "
                    "tableType=\"xml\" connectionId=\"7\"><tableColumns"),
            std::string::npos)
      << t2;
  // Names stay apart across the sheets of a save.
  model::Workbook second = model::new_workbook();
  // SALES meets both Sales and sales2 from the first workbook, because the taken names are kept in
  // parts. It is the third table there and becomes SALES3.
  sheet_of(second).tables = {table_of("SALES", "A1:B2", {column("p"), column("q")})};
  write_worksheet(second, 0, true, parts);
  EXPECT_NE(part_text(parts, "xl/tables/table3.xml").find("id=\"3\" name=\"SALES3\""), std::string::npos);
  // A table without a style gets TableStyleMedium2. The zero for row stripes comes from
  // banded_rows; the first table left that field alone and has 1.
  EXPECT_NE(t2.find("<tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
                    "showRowStripes=\"0\""),
            std::string::npos);
}

TEST(WriterExtensions, SparklinesAndDataBars) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  // The space forces quotes around the sheet name in the formula.
  s.name = "My Data";
  model::Sparkline line;
  line.cell = at("D2");
  // A source without a sheet name gets the name of the sheet that holds the sparkline, as the
  // format wants a full reference. The one with "Other!" is written unchanged.
  line.source = "A2:C2";
  model::Sparkline bars;
  bars.cell = at("D3");
  bars.source = "Other!A3:C3";
  // WinLoss is called "stacked" in the file, and a line sparkline writes no type at all.
  bars.kind = model::SparklineKind::WinLoss;
  bars.markers = true;
  // The colour has no alpha, so the writer puts FF in front: 00FF00 becomes FF00FF00.
  bars.color = model::Color::from_rgb(0x00FF00);
  model::Sparkline cols = line;
  cols.kind = model::SparklineKind::Column;
  s.sparklines = {line, bars, cols};
  PackageParts parts;
  std::string text = write_worksheet(wb, 0, true, parts).text;
  const std::string ext = between(text, "<extLst>", "</extLst>");
  EXPECT_EQ(ext.rfind("<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"", 0), 0u) << ext;
  EXPECT_NE(ext.find("<x14:sparklineGroup displayEmptyCellsAs=\"gap\"><x14:colorSeries rgb=\"FF376092\"/>"
                     "<x14:sparklines><x14:sparkline><xm:f>'My Data'!A2:C2</xm:f><xm:sqref>D2</xm:sqref>"),
            std::string::npos)
      << ext;
  EXPECT_NE(ext.find("<x14:sparklineGroup displayEmptyCellsAs=\"gap\" type=\"stacked\" markers=\"1\">"
                     "<x14:colorSeries rgb=\"FF00FF00\"/><x14:sparklines><x14:sparkline><xm:f>Other!A3:C3</xm:f>"),
            std::string::npos)
      << ext;
  EXPECT_NE(ext.find("type=\"column\""), std::string::npos);

  // A flat data bar puts its extension first.
  model::CfDataBar flat;
  // The plain dataBar element has no way to say that a bar is flat, so this needs an entry in the
  // extension list.
  flat.gradient = false;
  model::CondFormat f;
  f.ranges.push_back(*core::parse_a1("B1:B3"));
  f.rule = flat;
  s.cond_formats.push_back(f);
  text = write_worksheet(wb, 0, true, parts).text;
  const std::size_t cf = text.find("<extLst><ext uri=\"{78C0D931-6437-407d-A8A1-0F90B4350D7D}\"");
  ASSERT_NE(cf, std::string::npos);
  EXPECT_LT(cf, text.find("{05C60535-1F16-4fd2-B633-F4F36F0B64E0}"));
  // With the sparklines gone and a default data bar in the rule, nothing needs an extension, and
  // the list must vanish instead of staying as an empty element.
  s.sparklines.clear();
  s.cond_formats.front().rule = model::CfDataBar{};
  EXPECT_EQ(write_worksheet(wb, 0, true, parts).text.find("extLst"), std::string::npos);
}

model::Image image_of(std::vector<std::uint8_t> data, std::string mime, std::string_view a1) {
  model::Image img;
  img.data = model::make_image_data(std::move(data));
  img.mime = std::move(mime);
  img.anchor.cell = at(a1);
  // The size is chosen for default cells of 64 by 20 pixels. From B3, 129 pixels cover two columns
  // and one pixel of a third, so the end is column 3 with an offset of 9525 units, the size of a
  // pixel. 40 pixels cover exactly two rows, so the end is row 4 with no offset.
  img.anchor.width = 129;
  img.anchor.height = 40;
  return img;
}

TEST(WriterDrawing, PicturesAndShapesAcrossSheets) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Two")));
  model::Sheet& s = sheet_of(wb);
  // The first image has no bytes and is skipped without using a number, so the picture at B3
  // becomes image1.png and Picture 1. That one has no MIME type and is known by its content. The
  // third has its type in capitals and gets the extension jpeg.
  s.images = {image_of({}, "image/png", "A1"), image_of(testing::png_of(2, 2), "", "B3"),
              image_of({0xFF, 0xD8, 0xFF}, "IMAGE/JPEG", "C1")};
  s.images[1].alt = "a \"pic\"";
  model::Shape box;
  box.kind = model::ShapeKind::TextBox;
  box.anchor.cell = at("E5");
  s.shapes = {box};
  sheet_of(wb, 1).shapes = {box};
  PackageParts parts;
  const WorksheetOutput out = write_worksheet(wb, 0, true, parts);
  EXPECT_NE(out.text.find("<drawing r:id=\"rId1\"/></worksheet>"), std::string::npos) << out.text;
  EXPECT_EQ(out.relationships.entries[0].target, "../drawings/drawing1.xml");
  EXPECT_NE(find_part(parts, "xl/media/image1.png"), nullptr);
  EXPECT_NE(find_part(parts, "xl/media/image2.jpeg"), nullptr);
  EXPECT_EQ(parts.default_types.count("jpeg"), 1u);
  const std::string rels = part_text(parts, "xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_NE(rels.find("Target=\"../media/image2.jpeg\""), std::string::npos);

  const std::string drawing = part_text(parts, "xl/drawings/drawing1.xml");
  EXPECT_EQ(drawing.find("<xdr:wsDr "), XML_DECLARATION.size());
  // This pins the length of all that precedes the first anchor. Any change to the XML declaration
  // or to the attributes of the root element moves the number.
  EXPECT_EQ(drawing.find("<xdr:twoCellAnchor>"), 353u);
  EXPECT_NE(drawing.find("<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2"
                         "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>9525"
                         "</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr>"
                         "<xdr:cNvPr id=\"2\" name=\"Picture 1\" descr=\"a &quot;pic&quot;\"/>"),
            std::string::npos)
      << drawing;
  EXPECT_NE(drawing.find("<a:blip r:embed=\"rId1\"/>"), std::string::npos);
  // The extent is the size in pixels times 9525: 129 gives 1228725 and 40 gives 381000.
  EXPECT_NE(drawing.find("<a:ext cx=\"1228725\" cy=\"381000\"/>"), std::string::npos);
  // Object ids start at 2 and names at 1, and pictures and shapes share one count. After two
  // pictures the text box is id 4 and Shape 3.
  EXPECT_NE(drawing.find("<xdr:cNvPr id=\"4\" name=\"Shape 3\"/><xdr:cNvSpPr txBox=\"1\"/>"), std::string::npos);
  // A text box without text writes no text body.
  EXPECT_EQ(drawing.find("txBody"), std::string::npos);

  // A drawing with shapes only has no relationships part; numbers run on across sheets.
  write_worksheet(wb, 1, false, parts);
  EXPECT_NE(find_part(parts, "xl/drawings/drawing2.xml"), nullptr);
  EXPECT_EQ(find_part(parts, "xl/drawings/_rels/drawing2.xml.rels"), nullptr);
}

TEST(WriterDrawing, Anchors) {
  model::Sheet sheet = model::new_sheet("S");
  model::Anchor a;
  a.cell = at("A1");
  // One column exactly. The end is then column 1 with offset 0, not column 0 with a full offset.
  a.width = 64;
  a.height = 40;
  a.mode = model::AnchorMode::Absolute;
  auto [open, close] = write_cell_anchor(sheet, a);
  EXPECT_EQ(open,
            "<xdr:twoCellAnchor editAs=\"absolute\"><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0"
            "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
            "<xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>");
  EXPECT_EQ(close, "</xdr:twoCellAnchor>");
  a.mode = model::AnchorMode::MoveOnly;
  // A negative offset is clamped to 0. The 2.5 pixels below give 23812.5 units, which round up to
  // 23813.
  a.dx = -5;
  a.dy = 2.5f;
  a.width = -3;
  EXPECT_EQ(write_cell_anchor(sheet, a).first.rfind("<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>0"
                                                    "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
                                                    "<xdr:rowOff>23813</xdr:rowOff>",
                                                    0),
            0u);
  // Converting such a float to an integer is undefined in C++, so the writer has to catch it
  // first: infinity becomes the largest 64-bit value and NaN becomes 0.
  a.width = std::numeric_limits<float>::infinity();
  a.height = std::numeric_limits<float>::quiet_NaN();
  // The offset stays 0 although dy is still 2.5, since the position of the object is given by the
  // anchor's cells.
  EXPECT_EQ(write_xfrm("a:xfrm", a),
            "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"9223372036854775807\" cy=\"0\"/></a:xfrm>");
}

TEST(WriterDrawing, ShapeFormatting) {
  model::Workbook wb = model::new_workbook();
  model::Shape arrow;
  arrow.kind = model::ShapeKind::Arrow;
  // A theme has twelve colours, 0 to 11, so index 12 names none and is written as black.
  arrow.fill = model::Color::from_theme(12, 0);
  // Each line becomes a paragraph. The final line break leaves an empty third one, which has no
  // run and carries its font settings in endParaRPr.
  arrow.text = "a\nb\n";
  arrow.format.align = model::TextAlign::Center;
  // Sizes are written in hundredths of a point. Half a point would be 50, and the writer raises it
  // to 100.
  arrow.format.font_size = 0.5f;
  arrow.format.bold = true;
  arrow.format.font = "Fo\"nt";
  arrow.format.text_color = model::Color::from_rgb(0xABCDEF);
  model::Shape ellipse;
  ellipse.kind = model::ShapeKind::Ellipse;
  // The flag wins over the line colour set below: the result is noFill and 112233 is not used.
  ellipse.format.no_line = true;
  ellipse.line = model::Color::from_rgb(0x112233);
  ellipse.text = "x";
  ellipse.format.anchor = model::TextAnchor::Bottom;
  std::vector<DrawingItem> items(2);
  // In these tests kind 2 goes with the shape pointer and kind 1 with the chart pointer. The items
  // don't own what they point to, so the shapes must live until write_drawing returns.
  items[0].kind = 2;
  items[0].shape = &arrow;
  items[1].kind = 2;
  items[1].shape = &ellipse;
  const std::string d = write_drawing(sheet_of(wb), wb.theme, items);
  // An arrow is a straight line with a triangle at its tail end, not a preset arrow shape.
  EXPECT_NE(d.find("<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"000000\"/>"
                   "</a:solidFill><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"
                   "<a:tailEnd type=\"triangle\"/></a:ln></xdr:spPr><xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"/>"
                   "<a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" sz=\"100\" b=\"1\">"
                   "<a:solidFill><a:srgbClr val=\"ABCDEF\"/></a:solidFill><a:latin typeface=\"Fo&quot;nt\"/></a:rPr>"
                   "<a:t>a</a:t></a:r></a:p><a:p><a:pPr algn=\"ctr\"/><a:r>"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("<a:p><a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"en-US\" sz=\"100\" b=\"1\"/></a:p></xdr:txBody>"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:ln><a:noFill/></a:ln></xdr:spPr><xdr:txBody>"
                   "<a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"b\"/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/>"
                   "<a:t>x</a:t></a:r></a:p>"),
            std::string::npos)
      << d;
}

TEST(WriterDrawing, ChartFrames) {
  model::Chart funnel;
  funnel.kind = model::ChartKind::Funnel;
  // Ten pixels give 95250 units. The height is left alone and comes out as 0.
  funnel.anchor.width = 10;
  model::Chart treemap;
  treemap.kind = model::ChartKind::Treemap;
  model::Chart columns;
  std::vector<DrawingItem> items(3);
  const model::Chart* charts[] = {&funnel, &treemap, &columns};
  for (std::size_t i = 0; i < 3; ++i) {
    items[i].kind = 1;
    items[i].chart = charts[i];
    // The drawing writes these ids as given. Whoever builds the items must make them match the
    // relationships of the drawing part.
    items[i].relationship_id = "rId" + std::to_string(i + 1);
  }
  model::Sheet sheet = model::new_sheet("S");
  const std::string d = write_drawing(sheet, model::default_theme(), items);
  EXPECT_NE(d.find("<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                   "<mc:Choice xmlns:cx2=\"http://schemas.microsoft.com/office/drawing/2015/10/21/chartex\" "
                   "Requires=\"cx2\"><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" "
                   "name=\"Chart 1\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
                   "<a:ext cx=\"95250\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
                   "uri=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"><cx:chart "
                   "xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" r:id=\"rId1\"/>"),
            std::string::npos)
      << d;
  // Funnel needs cx2 and treemap cx1. A wrong name here would make an application judge by the
  // wrong feature whether it can show the chart.
  EXPECT_NE(d.find("Requires=\"cx1\""), std::string::npos);
  // The two newer chart kinds each carry a fallback text. The column chart is written as a plain
  // frame without one.
  EXPECT_EQ(occurrences(d, "This chart type can't be shown by this application."), 2u);
  // The id is 4 for the third item, so the fallback shapes before it take no number from the
  // count.
  EXPECT_NE(d.find("<xdr:cNvPr id=\"4\" name=\"Chart 3\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm>"
                   "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
                   "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\"rId3\"/>"
                   "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>"),
            std::string::npos)
      << d;
}

TEST(WriterDrawing, InkStrokes) {
  const model::Theme theme = model::default_theme();
  model::Shape ink;
  ink.kind = model::ShapeKind::Ink;
  ink.anchor.width = 10;
  ink.anchor.height = 20;
  ink.line = model::Color::from_rgb(0x0000FF);
  // For ink the fill is not a colour: its red byte holds the pen width in pixels. 0x08 gives 8
  // times 9525, the 76200 of the line below.
  ink.fill = model::Color::from_rgb(0x080000);  // pen width 8
  // Points are x,y pairs in pixels, parted by semicolons. 1.5 gives 14287.5 units and is rounded
  // to 14288; 2.0 gives 19050.
  ink.text = "0.0,0.0;1.5,2.0;10.0,20.0";
  const auto text = write_ink_shape(ink, theme, 4);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("<xdr:cNvPr id=\"4\" name=\"Ink 4\"/>"), std::string::npos);
  EXPECT_NE(text->find("<a:path w=\"95250\" h=\"190500\" fill=\"none\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
                       "<a:lnTo><a:pt x=\"14288\" y=\"19050\"/></a:lnTo><a:lnTo><a:pt x=\"95250\" y=\"190500\"/>"
                       "</a:lnTo></a:path>"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("<a:ln w=\"76200\" cap=\"flat\"><a:solidFill><a:srgbClr val=\"0000FF\"></a:srgbClr>"),
            std::string::npos);

  model::Shape wide = ink;
  // At width 9 the stroke turns partly transparent, with an alpha of 45 percent. At 8, above, the
  // colour element is still empty.
  wide.fill = model::Color::from_rgb(0x090000);
  EXPECT_NE(write_ink_shape(wide, theme, 2)->find("<a:alpha val=\"45000\"/>"), std::string::npos);
  model::Shape unfilled = ink;
  // Without a fill there is no width to read, and the pen is 2 pixels wide: 19050 units.
  unfilled.fill = model::Color::automatic();
  EXPECT_NE(write_ink_shape(unfilled, theme, 2)->find("<a:ln w=\"19050\""), std::string::npos);

  struct Refused {
    std::string why;
    model::Shape shape;
  };
  std::vector<Refused> refused;
  // Each case is a copy of the accepted stroke with one change, so a refusal can have no other
  // cause.
  const auto with = [&ink](auto change) {
    model::Shape s = ink;
    change(s);
    return s;
  };
  // 0x29 is 41 in the red byte.
  refused.push_back({"pen 41", with([](model::Shape& s) { s.fill = model::Color::from_rgb(0x290000); })});
  refused.push_back({"no line", with([](model::Shape& s) { s.format.no_line = true; })});
  refused.push_back({"auto line", with([](model::Shape& s) { s.line = model::Color::automatic(); })});
  refused.push_back({"one point", with([](model::Shape& s) { s.text = "1,1"; })});
  // The last semicolon opens another point that is empty, and one bad point refuses the whole
  // stroke.
  refused.push_back({"trailing ;", with([](model::Shape& s) { s.text = "1,1;2,2;"; })});
  refused.push_back({"not a number", with([](model::Shape& s) { s.text = "1,1;2,x"; })});
  refused.push_back({"too far", with([](model::Shape& s) { s.text = "1,1;2,20000000"; })});
  refused.push_back({"zero width", with([](model::Shape& s) { s.anchor.width = 0; })});
  refused.push_back({"not ink", with([](model::Shape& s) { s.kind = model::ShapeKind::Rectangle; })});
  for (const Refused& r : refused) EXPECT_FALSE(write_ink_shape(r.shape, theme, 2).has_value()) << r.why;

  // A refused stroke falls back to a rectangle that shows its points.
  std::vector<DrawingItem> items(1);
  items[0].kind = 2;
  // Points into the refused vector, which must not grow from here on.
  items[0].shape = &refused[0].shape;
  model::Sheet sheet = model::new_sheet("S");
  const std::string d = write_drawing(sheet, theme, items);
  EXPECT_NE(d.find("name=\"Shape 1\"/><xdr:cNvSpPr/></xdr:nvSpPr>"), std::string::npos);
  // As a rectangle the shape's fill is read as a colour again, so the pen width 0x29 appears as
  // the colour 290000.
  EXPECT_NE(d.find("prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"290000\"/>"), std::string::npos);
}

TEST(WriterDrawing, ImageExtensions) {
  struct Case {
    std::string mime;
    std::vector<std::uint8_t> content;
    std::string ext;
    std::string type;
  };
  // A known MIME type decides alone, whatever its case, as the rows with empty content show. With
  // an empty or unknown type the leading bytes decide, and a start that is too short, such as GIF
  // without its version or BM without the rest of a header, counts as unknown and gives bin.
  const Case cases[] = {
      {"IMAGE/JPEG", {}, "jpeg", "image/jpeg"},
      {"image/jpg", {}, "jpeg", "image/jpeg"},
      {"image/svg+xml", {}, "svg", "image/svg+xml"},
      {"image/x-emf", {}, "emf", "image/x-emf"},
      {"image/webp", {}, "webp", "image/webp"},
      {"application/octet-stream", {0x89, 'P', 'N', 'G', 0}, "png", "image/png"},
      {"", {0xFF, 0xD8}, "jpeg", "image/jpeg"},
      {"", {'G', 'I', 'F', '8', '9'}, "gif", "image/gif"},
      // Content of no known picture format is never declared a PNG picture.
      {"", {'G', 'I', 'F'}, "bin", "application/octet-stream"},
      {"", {'B', 'M', 0, 0}, "bin", "application/octet-stream"},
      {"", {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}, "bmp", "image/bmp"},
      {"", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, "tiff", "image/tiff"},
      {"application/octet-stream", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, "webp", "image/webp"},
      {"", {0xD7, 0xCD, 0xC6, 0x9A, 0}, "wmf", "image/x-wmf"},
      {"", {0xFF}, "bin", "application/octet-stream"},
      {"text/plain", {'h', 'e', 'l', 'l', 'o'}, "bin", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const std::string ext = image_extension(c.mime, c.content);
    EXPECT_EQ(ext, c.ext) << c.mime;
    // The content type is derived from the extension just found, not from the MIME type given, so
    // image/jpg ends up as image/jpeg.
    EXPECT_EQ(image_content_type(ext), c.type) << c.mime;
  }
}

// Content of no known picture format is stored with its own type on the part, never under a
// default that other parts (printer settings) may declare for ".bin".
TEST(WriterDrawing, UnknownPictureContentKeepsItsBytesAndType) {
  model::Workbook wb = model::new_workbook();
  model::Image image;
  image.anchor = {at("B2"), 0, 0, 10, 10, model::AnchorMode::MoveAndSize};
  image.data = model::make_image_data({'h', 'e', 'l', 'l', 'o'});
  image.mime = "text/plain";
  sheet_of(wb).images.push_back(image);
  // This test saves the whole workbook, because it has to read the content types of the finished
  // package as well as the picture.
  const testing::Written w = testing::save(wb);
  EXPECT_EQ(w.part("xl/media/image1.bin"), "hello");
  const std::string& types = w.part("[Content_Types].xml");
  EXPECT_NE(types.find("<Override PartName=\"/xl/media/image1.bin\" ContentType=\"application/octet-stream\"/>"),
            std::string::npos)
      << types;
  EXPECT_EQ(types.find("Extension=\"bin\""), std::string::npos) << types;
  EXPECT_EQ(types.find("image/png"), std::string::npos) << types;
}

TEST(WriterRelated, OrderOfElementsAndRelationships) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  // A default shape is enough to give the sheet a drawing part.
  s.shapes.push_back(model::Shape{});
  add_comment(s, "A1", note("Ann", "hi"));
  s.tables.push_back(table_of("T", "C1:D3", {column("a"), column("b")}));
  model::Sparkline sp;
  sp.source = "A1:A2";
  s.sparklines.push_back(sp);
  PackageParts parts;
  const WorksheetOutput out = write_worksheet(wb, 0, true, parts);
  // Ids follow the order in which the parts are added: drawing 1, comments 2, VML 3, table 4. No
  // element names rId2, since the comments part is found through its relationship.
  const std::size_t drawing = out.text.find("<drawing r:id=\"rId1\"/>");
  const std::size_t legacy = out.text.find("<legacyDrawing r:id=\"rId3\"/>");
  const std::size_t tables = out.text.find("<tableParts count=\"1\"><tablePart r:id=\"rId4\"/>");
  const std::size_t ext = out.text.find("<extLst>");
  ASSERT_NE(drawing, std::string::npos) << out.text;
  // The worksheet schema fixes the sequence of these elements, so a new one must go in at its own
  // place and not simply at the end.
  EXPECT_LT(out.text.find("<pageMargins"), drawing);
  EXPECT_LT(drawing, legacy);
  EXPECT_LT(legacy, tables);
  EXPECT_LT(tables, ext);
  EXPECT_NE(out.text.find("</extLst></worksheet>"), std::string::npos);
  ASSERT_EQ(out.relationships.size(), 4u);
  EXPECT_EQ(out.relationships.entries[1].target, "../comments1.xml");
}

}  // namespace
}  // namespace quorvel::xlsx
