// Tables, notes, threaded comments and note visibility as the worksheet reader follows the sheet's
// relationships to them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx {
namespace {

using testing::read_ok;
using Rels = std::vector<std::tuple<std::string, std::string, std::string>>;

// Builds small packages in memory, reads them back and checks the tables and comments attached to
// the sheets. read_linked() assembles a one-cell sheet with its relationships and linked parts;
// tests that need two sheets or their own header cells fill a PackageSpec themselves. In either
// case a part is found by following a relationship id to a target relative to the sheet's folder,
// so id, target and part name have to agree. The checks then cover both well-formed parts and ones
// that are missing, damaged or incomplete.
const std::string MAIN = std::string(testing::NS_MAIN);

// One sheet whose relationships are `rels` (targets relative to xl/worksheets/) and whose other
// parts are `parts` (full names).
XlsxReadOutput read_linked(const std::string& after, const Rels& rels,
                           const std::vector<std::pair<std::string, std::string>>& parts,
                           const std::string& persons = {}) {
  // The value 1 in A1 lets a test show that the sheet itself was still read when its linked parts
  // could not be.
  testing::PackageSpec def =
      testing::one_sheet(testing::worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", after));
  def.sheet_rels.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", testing::relationships_xml(rels));
  def.extra_parts = parts;
  // Persons belong to the workbook, so their target is relative to xl/ and not to the sheet's
  // folder. An empty string leaves out both the relationship and the part.
  if (!persons.empty()) {
    def.workbook_rels.emplace_back("rIdP", "person", "persons/person.xml");
    def.extra_parts.emplace_back("xl/persons/person.xml", persons);
  }
  return read_ok(testing::build_package(def));
}

// Both arguments are pasted in as raw XML, so callers supply the quotes and any escaping.
std::string table_xml(const std::string& attrs, const std::string& inner) {
  return "<table xmlns=\"" + MAIN + "\" " + attrs + ">" + inner + "</table>";
}

// Both parts claim id 9, and both sheets use the relationship id rT. The tables must come out
// numbered 1 and 2 across the workbook, and rT must be resolved within each sheet, which the name
// T2 on the second sheet confirms.
TEST(ReaderTables, TablePartsAndTheirIds) {
  testing::PackageSpec def;
  def.styles = "<styleSheet xmlns=\"" + MAIN + "\"/>";
  for (int i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    def.sheets.emplace_back("S" + n,
                            testing::worksheet("", "<tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>"));
    def.sheet_rels.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                                testing::relationships_xml({{"rT", "table", "../tables/table" + n + ".xml"}}));
    def.extra_parts.emplace_back("xl/tables/table" + n + ".xml",
                                 table_xml("id=\"9\" name=\"T" + n + "\" ref=\"A1:B3\"", ""));
  }
  const auto out = read_ok(testing::build_package(def));
  ASSERT_EQ(out.workbook.sheets.size(), 2u);
  ASSERT_EQ(out.workbook.sheets[0]->tables.size(), 1u);
  ASSERT_EQ(out.workbook.sheets[1]->tables.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->tables[0].id, 1u);
  EXPECT_EQ(out.workbook.sheets[1]->tables[0].id, 2u);
  EXPECT_EQ(out.workbook.sheets[1]->tables[0].name, "T2");
}

TEST(ReaderTables, TableFields) {
  // Pairs one table part with the checks for it. The loop at the end reads each part in a package
  // of its own, so cases cannot affect one another.
  struct Case {
    std::string xml;
    std::function<void(const model::Table&)> check;
  };
  const Case cases[] = {
      {table_xml("displayName=\"Shown\" name=\"Inner\" ref=\"B2:D9\" headerRowCount=\"0\" totalsRowCount=\"1\"", ""),
       [](const model::Table& t) {
         // displayName takes precedence over name when both are present.
         EXPECT_EQ(t.name, "Shown");
         EXPECT_EQ(t.range, *core::parse_a1("B2:D9"));
         EXPECT_FALSE(t.header_row);
         EXPECT_TRUE(t.totals_row);
         EXPECT_EQ(t.style, "");
         // With no tableStyleInfo there is no banding, and with no autoFilter element there is no
         // filter button.
         EXPECT_FALSE(t.banded_rows || t.filter_button);
       }},
      {table_xml("ref=\"A1:B2\" tableType=\"queryTable\" connectionId=\"4\"",
                 "<autoFilter ref=\"A1:B2\"><filterColumn colId=\"1\"><filters><filter val=\"x\"/></filters>"
                 "</filterColumn></autoFilter><tableStyleInfo name=\"TableStyleLight9\" showRowStripes=\"1\" "
                 "showLastColumn=\"1\"/>"),
       [](const model::Table& t) {
         // A part with neither displayName nor name gets the name "Table".
         EXPECT_EQ(t.name, "Table");
         EXPECT_TRUE(t.header_row);
         EXPECT_FALSE(t.totals_row);
         // A queryTable type is dropped together with its connection id. The next case shows that
         // type "xml" keeps both.
         EXPECT_FALSE(t.table_type.has_value());
         EXPECT_FALSE(t.connection_id.has_value());
         EXPECT_TRUE(t.filter_button);
         EXPECT_TRUE(t.filter.empty()) << "read as the sheet's filter over the table";
         EXPECT_EQ(t.style, "TableStyleLight9");
         EXPECT_TRUE(t.banded_rows && t.last_col);
         EXPECT_FALSE(t.banded_cols || t.first_col);
       }},
      {table_xml("ref=\"A1:B2\" tableType=\"xml\" connectionId=\"4\"", ""),
       [](const model::Table& t) {
         EXPECT_EQ(t.table_type, std::optional<std::string>("xml"));
         EXPECT_EQ(t.connection_id, std::optional<std::uint32_t>(4));
       }},
      {table_xml("ref=\"A1:C5\" totalsRowCount=\"1\"",
                 "<tableColumns count=\"5\"><tableColumn id=\"1\" name=\"Q_x0031_\" totalsRowLabel=\"Total\"/>"
                 "<tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"custom\" totalsRowLabel=\"no\">"
                 "<totalsRowFormula>_xlfn.STDEV.S([Amount])</totalsRowFormula></tableColumn>"
                 "<tableColumn id=\"3\" name=\"Sum\" totalsRowFunction=\"sum\" uniqueName=\"u3\">"
                 "<calculatedColumnFormula>[@Amount]*2</calculatedColumnFormula>"
                 "<xmlColumnPr mapId=\"2\" xpath=\"/r/s\" denormalized=\"1\"/></tableColumn>"
                 "<tableColumn name=\"M\"><xmlColumnPr mapId=\"2\"/></tableColumn>"
                 "<tableColumn name=\"N\" totalsRowFunction=\"median\"/></tableColumns>"),
       [](const model::Table& t) {
         ASSERT_EQ(t.columns.size(), 5u);
         // Column names have their _xHHHH_ escapes decoded: _x0031_ is the character 1, so
         // Q_x0031_ becomes Q1.
         EXPECT_EQ(t.columns[0].name, "Q1");
         EXPECT_EQ(t.columns[0].totals, model::TotalsFunction::None);
         EXPECT_EQ(t.columns[0].totals_label, std::optional<std::string>("Total"));
         EXPECT_EQ(t.columns[1].totals, model::TotalsFunction::Custom);
         // For a custom total the label field holds the formula, with its _xlfn. prefix removed.
         // It replaces the totalsRowLabel "no" that the column also carries.
         EXPECT_EQ(t.columns[1].totals_label, std::optional<std::string>("STDEV.S([Amount])"));
         EXPECT_EQ(t.columns[2].totals, model::TotalsFunction::Sum);
         EXPECT_EQ(t.columns[2].formula, std::optional<std::string>("[@Amount]*2"));
         EXPECT_EQ(t.columns[2].unique_name, std::optional<std::string>("u3"));
         // The part gives no data type for this mapping, and "string" is filled in.
         EXPECT_EQ(t.columns[2].xml,
                   (std::optional<model::XmlColumnPr>(model::XmlColumnPr{2, "/r/s", "string", true})));
         // A mapping without an xpath is dropped whole, although its mapId is readable.
         EXPECT_FALSE(t.columns[3].xml.has_value());
         // An unknown function name such as "median" reads as no total, and the column itself is
         // kept.
         EXPECT_EQ(t.columns[4].totals, model::TotalsFunction::None);
       }},
  };
  for (const Case& c : cases) {
    const auto out = read_linked("<tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>",
                                 {{"rT", "table", "../tables/table1.xml"}}, {{"xl/tables/table1.xml", c.xml}});
    // Stops the test before tables[0] is touched if the table was not read; the XML in the message
    // tells which case failed.
    ASSERT_EQ(out.workbook.sheets.at(0)->tables.size(), 1u) << c.xml;
    c.check(out.workbook.sheets[0]->tables[0]);
  }
}

// A table's filter is read as the one filter of its range, the sheet's, unless the sheet has one.
TEST(ReaderTables, TableFilterIsTheSheetFilterOfItsRange) {
  // The table spans A1:B5 with a totals row, so its filter ends one row earlier, at B4.
  const std::string filter =
      "<autoFilter ref=\"A1:B4\"><filterColumn colId=\"1\"><filters><filter val=\"x\"/></filters>"
      "</filterColumn></autoFilter>";
  const auto out = read_linked("<tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>",
                               {{"rT", "table", "../tables/table1.xml"}},
                               {{"xl/tables/table1.xml", table_xml("ref=\"A1:B5\" totalsRowCount=\"1\"", filter)}});
  const model::Sheet& sheet = *out.workbook.sheets.at(0);
  ASSERT_TRUE(sheet.autofilter.has_value());
  EXPECT_EQ(sheet.autofilter->range, *core::parse_a1("A1:B4"));  // the totals row is no data to filter
  // The column number counts from the left edge of the filter's range, starting at 0, so colId 1
  // is column B here.
  EXPECT_EQ(sheet.autofilter->criteria,
            (std::vector<model::FilterEntry>{{1, model::FilterValues{{"x"}, false}}}));
  // The criteria are held in one place: once the sheet has them, the table's own filter stays
  // empty.
  EXPECT_TRUE(sheet.tables.at(0).filter.empty());
}

// A table part naming its columns Column1 … over header cells that say otherwise: each column takes
// its header's text, but for a header that holds no text or one another column has.
TEST(ReaderTables, ColumnsTakeTheTextsTheirHeaderCellsShow) {
  // The header row holds a text, a number, a text, and a text that differs from the first just in
  // case; E1 has no cell although the table reaches to column E.
  testing::PackageSpec def = testing::one_sheet(testing::worksheet(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\"><v>7</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t>Amt</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>name</t></is></c></row>",
      "<tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>"));
  def.sheet_rels.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                              testing::relationships_xml({{"rT", "table", "../tables/table1.xml"}}));
  def.extra_parts.emplace_back(
      "xl/tables/table1.xml",
      table_xml("id=\"1\" name=\"T\" ref=\"A1:E3\"",
                "<tableColumns count=\"5\"><tableColumn id=\"1\" name=\"Column1\"/><tableColumn id=\"2\" "
                "name=\"Column2\"/><tableColumn id=\"3\" name=\"Column3\"/><tableColumn id=\"4\" name=\"Column4\"/>"
                "<tableColumn id=\"5\" name=\"Column5\"/></tableColumns>"));
  const auto out = read_ok(testing::build_package(def));
  ASSERT_EQ(out.workbook.sheets[0]->tables.size(), 1u);
  std::vector<std::string> names;
  for (const model::TableColumn& c : out.workbook.sheets[0]->tables[0].columns) names.push_back(c.name);
  // Columns 1 and 3 take their header texts. Column2 stays because 7 is not text, Column4 because
  // "name" equals "Name" when case is ignored, and Column5 because its header cell is absent.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Column2", "Amt", "Column4", "Column5"}));
}

TEST(ReaderTables, MissingDamagedAndRefLessParts) {
  // Five tablePart elements fail in five ways: the target part is absent, the XML is broken, the
  // table has no ref, the relationship id is unknown, and the id is missing altogether. The count
  // of 4 does not match them and does not matter to the result.
  const auto out = read_linked(
      "<tableParts count=\"4\"><tablePart r:id=\"rMissing\"/><tablePart r:id=\"rBad\"/><tablePart r:id=\"rNoRef\"/>"
      "<tablePart r:id=\"rUnknown\"/><tablePart/></tableParts>",
      {{"rMissing", "table", "../tables/gone.xml"},
       {"rBad", "table", "../tables/bad.xml"},
       {"rNoRef", "table", "../tables/noref.xml"}},
      {{"xl/tables/bad.xml", "<table"}, {"xl/tables/noref.xml", table_xml("name=\"X\"", "")}});
  // None of these may leave a half-read table behind, and read_ok() still expects the read as a
  // whole to succeed.
  EXPECT_TRUE(out.workbook.sheets.at(0)->tables.empty());
  EXPECT_TRUE(testing::has_warning(out.warnings, "missing part xl/tables/gone.xml"));
  bool skipped = false;
  // The parser's own message follows the prefix, so the check compares just the part name and the
  // fixed wording.
  for (const std::string& w : out.warnings) skipped = skipped || w.starts_with("skipped xl/tables/bad.xml: ");
  EXPECT_TRUE(skipped);
  EXPECT_EQ(testing::value_at(*out.workbook.sheets[0], "A1"), testing::num(1));
}

const std::string COMMENTS_REL = "comments";

TEST(ReaderComments, NotesAndTheirAuthors) {
  // authorId is a position in the authors list. Five comment elements go in and four come out: the
  // one whose ref is a range, A1:B2, is skipped.
  const std::string comments =
      "<comments xmlns=\"" + MAIN +
      "\"><authors><author>Ann</author><author>Bob</author></authors><commentList>"
      "<comment ref=\"B3\" authorId=\"0\"><text><r><t>Ann:</t></r><r><t xml:space=\"preserve\">\nthe words</t></r>"
      "</text></comment>"
      "<comment ref=\"C1\" authorId=\"1\"><text><t>Ann: not Bob's</t></text></comment>"
      "<comment ref=\"D1\" authorId=\"7\"><text><t>Ann:x</t></text></comment>"
      "<comment ref=\"A1:B2\" authorId=\"0\"><text><t>range</t></text></comment>"
      "<comment ref=\"E1\"/></commentList></comments>";
  const auto out = read_linked("", {{"rC", COMMENTS_REL, "../comments1.xml"}}, {{"xl/comments1.xml", comments}});
  const model::Sheet& s = *out.workbook.sheets.at(0);
  ASSERT_EQ(s.comments.size(), 4u);
  // at() on the map throws for a cell without a comment, so a missing note fails the test instead
  // of comparing as an empty one.
  const auto at = [&](std::string_view a1) { return s.comments.at(*core::parse_cell_ref(a1)); };
  EXPECT_EQ(at("B3").author, "Ann");
  // The runs join to "Ann:\nthe words", and the leading author line is cut because it names the
  // note's own author. The preserved space matters, since the line break sits at the start of the
  // second run.
  EXPECT_EQ(at("B3").text, "the words");
  EXPECT_FALSE(at("B3").threaded || at("B3").visible || at("B3").resolved);
  EXPECT_EQ(at("C1").author, "Bob");
  // The note belongs to Bob, so an "Ann:" at its start is ordinary text and stays.
  EXPECT_EQ(at("C1").text, "Ann: not Bob's");
  // Author 7 is past the end of the list. The author is then empty, and with no name to match the
  // text is left whole.
  EXPECT_EQ(at("D1").author, "");
  EXPECT_EQ(at("D1").text, "Ann:x");
  // A comment element without text still makes a note, with empty text.
  EXPECT_EQ(at("E1").text, "");
}

TEST(ReaderComments, ThreadsRepliesDatesAndVisibility) {
  const std::string persons =
      "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
      "<person displayName=\"Ann\" id=\"{P1}\"/><person displayName=\"Bob\" id=\"{P2}\"/></personList>";
  // The A2 note is the plain counterpart of the thread, its author naming the thread's id. The
  // thread must replace it, so the text "legacy" may not appear in the result.
  const std::string notes = "<comments xmlns=\"" + MAIN +
                            "\"><authors><author>tc={T1}</author><author>Cy</author>"
                            "</authors><commentList><comment ref=\"A2\" authorId=\"0\"><text><t>legacy</t></text>"
                            "</comment><comment ref=\"B3\" authorId=\"1\"><text><t>plain note</t></text></comment>"
                            "<comment ref=\"C3\" authorId=\"1\"><text><t>hidden note</t></text></comment>"
                            "</commentList></comments>";
  // The first reply stands before the comment it answers, so replies have to be matched by
  // parentId and not by position. The last one names a parent that does not exist.
  const std::string threads =
      "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
      "<threadedComment ref=\"A2\" personId=\"{P2}\" id=\"{R2}\" parentId=\"{T1}\" dT=\"2024-05-03T00:00:00.00\">"
      "<text>second reply</text></threadedComment>"
      "<threadedComment ref=\"A2\" dT=\"2024-05-01T10:00:00.00\" personId=\"{P1}\" id=\"{T1}\" done=\"1\">"
      "<text>a &amp; b _x0041_</text></threadedComment>"
      "<threadedComment ref=\"A2\" personId=\"{P9}\" id=\"{R1}\" parentId=\"{T1}\"><text>first reply</text>"
      "</threadedComment>"
      "<threadedComment ref=\"A9\" personId=\"{P1}\" id=\"{R9}\" parentId=\"{nobody}\"><text>lost</text>"
      "</threadedComment></ThreadedComments>";
  // Rows and columns in the drawing count from 0: " 2 " and "+1" mean B3, so surrounding spaces
  // and a plus sign must be accepted, and the shape must be found inside a group. The second shape
  // marks A2 visible, and the third points to C3 without the Visible element.
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<v:group><v:shape><x:ClientData ObjectType=\"Note\"><x:Visible/><x:Row> 2 </x:Row><x:Column>+1</x:Column>"
      "</x:ClientData></v:shape></v:group>"
      "<v:shape><x:ClientData ObjectType=\"Note\"><x:Visible/><x:Row>1</x:Row><x:Column>0</x:Column></x:ClientData>"
      "</v:shape>"
      "<v:shape><x:ClientData ObjectType=\"Note\"><x:Row>2</x:Row><x:Column>2</x:Column></x:ClientData></v:shape>"
      "</xml>";
  // The drawing and the threads are listed ahead of the notes they refer to, so the result must
  // not depend on the order of the relationships.
  const auto out = read_linked("",
                               {{"rV", "vmlDrawing", "../drawings/vmlDrawing1.vml"},
                                {"rT", "threadedComment", "../threadedComments/threadedComment1.xml"},
                                {"rC", COMMENTS_REL, "../comments1.xml"}},
                               {{"xl/comments1.xml", notes},
                                {"xl/threadedComments/threadedComment1.xml", threads},
                                {"xl/drawings/vmlDrawing1.vml", vml}},
                               persons);
  const model::Sheet& s = *out.workbook.sheets.at(0);
  const auto at = [&](std::string_view a1) { return s.comments.at(*core::parse_cell_ref(a1)); };
  // A2, B3 and C3 remain. The reply at A9 has no parent to join and creates no comment of its own.
  ASSERT_EQ(s.comments.size(), 3u);
  const model::Comment thread = at("A2");
  EXPECT_TRUE(thread.threaded);
  EXPECT_TRUE(thread.resolved);
  // The drawing marks the A2 shape visible, but a threaded comment does not take that over.
  EXPECT_FALSE(thread.visible);
  EXPECT_EQ(thread.author, "Ann");
  // The XML entity is resolved, while _x0041_ stays as written, unlike the escapes in table column
  // names.
  EXPECT_EQ(thread.text, "a & b _x0041_");
  // Replies keep file order and are not sorted by date. Person {P9} is not in the list, so that
  // reply has an empty author.
  EXPECT_EQ(thread.replies,
            (std::vector<std::pair<std::string, std::string>>{{"Bob", "second reply"}, {"", "first reply"}}));
  // The comment's own date comes first, then those of the replies. The last reply has no date, and
  // no empty entry is added for it at the end.
  EXPECT_EQ(thread.dates, (std::vector<std::string>{"2024-05-01T10:00:00.00", "2024-05-03T00:00:00.00"}));
  EXPECT_TRUE(at("B3").visible);
  EXPECT_FALSE(at("C3").visible);
}

// The date of replies[i] is dates[i + 1], because dates[0] belongs to the comment. The undated
// first reply therefore needs an empty placeholder, or D2 would slip onto it.
TEST(ReaderComments, DatesLineUpWithReplies) {
  const std::string threads =
      "<ThreadedComments><threadedComment ref=\"A1\" id=\"{T}\" dT=\"D0\"><text>c</text></threadedComment>"
      "<threadedComment ref=\"A1\" id=\"{1}\" parentId=\"{T}\"><text>r1</text></threadedComment>"
      "<threadedComment ref=\"A1\" id=\"{2}\" parentId=\"{T}\" dT=\"D2\"><text>r2</text></threadedComment>"
      "</ThreadedComments>";
  // There is no notes part here, so the thread alone has to create the comment at A1.
  const auto out = read_linked("", {{"rT", "threadedComment", "../tc.xml"}}, {{"xl/tc.xml", threads}});
  const model::Comment& c = out.workbook.sheets.at(0)->comments.at(core::CellRef{0, 0});
  EXPECT_EQ(c.dates, (std::vector<std::string>{"D0", "", "D2"}));
  EXPECT_EQ(c.replies.size(), 2u);
}

}  // namespace
}  // namespace quorvel::xlsx
