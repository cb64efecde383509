// What a file from another producer holds either comes back in the copy this program saves or is
// named in the notices of the read: built-in names, hyperlinks with a tooltip only, a legacy
// drawing's button and text box, merges, list validations of the x14 extension whose list is
// #REF!, and a rich-value cell's cached fallback. Each fixture is a small package made here.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/sheet_access.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/package.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace reader_saved_copy_test {

// The file read, saved as .xlsx and read again.
struct Copy {
  XlsxReadOutput first, again;
  std::string saved;
};
Copy save_and_reopen(const PackageSpec& def) {
  Copy c{read_ok(build_package(def)), {}, {}};
  auto bytes = write_xlsx(c.first.workbook, XlsxKind::Xlsx);
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().message);
  if (!bytes) return c;
  c.saved = std::move(*bytes);
  c.again = read_ok(c.saved);
  return c;
}
// The text of one part of the saved copy; empty when it has none.
std::string saved_part(const Copy& c, const std::string& name) {
  auto package = open_package(std::string_view(c.saved));
  if (!package) return {};
  auto content = read_part(*package, name);
  return content.ok() && content->has_value() ? std::move(**content) : std::string();
}
bool notice_names(const ImportWarnings& w, std::string_view piece) {
  return std::any_of(w.begin(), w.end(), [&](const std::string& n) { return n.find(piece) != std::string::npos; });
}
std::string notices(const ImportWarnings& w) {
  std::string s;
  for (const std::string& n : w) s += "\n  " + n;
  return s;
}
const model::DefinedName* name_of(const model::Workbook& wb, std::string_view name) {
  for (const model::DefinedName& d : *wb.names)
    if (d.name == name) return &d;
  return nullptr;
}

const std::string CELLS = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Item</t></is></c><c r="B1"><v>1</v></c></row>)"
                          R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c><c r="B2"><v>2</v></c></row>)";

TEST(SavedCopy, BuiltInNamesComeBack) {
  PackageSpec def = one_sheet(worksheet(CELLS));
  def.workbook_inner =
      "<definedNames>"
      "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">Sheet1!$A$1:$B$2</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$1:$B$2</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">Sheet1!$1:$1</definedName>"
      "<definedName name=\"_xlnm.Criteria\" localSheetId=\"0\">Sheet1!$A$1:$A$2</definedName>"
      "<definedName name=\"_xlnm.Extract\" localSheetId=\"0\">Sheet1!$D$1</definedName>"
      "<definedName name=\"_xlnm.Database\">Sheet1!$A$1:$B$2</definedName>"
      "<definedName name=\"_xlnm.Sheet_Title\" localSheetId=\"0\">\"Sheet1\"</definedName>"
      "</definedNames>";
  const Copy c = save_and_reopen(def);
  for (const char* name : {"_xlnm._FilterDatabase", "_xlnm.Print_Area", "_xlnm.Print_Titles", "_xlnm.Criteria",
                           "_xlnm.Extract", "_xlnm.Database", "_xlnm.Sheet_Title"}) {
    const bool kept = saved_part(c, "xl/workbook.xml").find(std::string("name=\"") + name + "\"") != std::string::npos;
    EXPECT_TRUE(kept || notice_names(c.first.warnings, name)) << name << notices(c.first.warnings);
  }
}

// A print area that cannot be read is named; one left pointing at deleted cells ("#REF!", as other
// programs write a sheet's area they no longer have) names nothing and goes without a word.
TEST(SavedCopy, PrintAreasThatCannotBeReadAreNamedUnlessTheyPointNowhere) {
  PackageSpec def = one_sheet(worksheet(CELLS));
  def.workbook_inner =
      "<definedNames>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!nowhere</definedName>"
      "</definedNames>";
  const XlsxReadOutput unread = read_ok(build_package(def));
  EXPECT_TRUE(notice_names(unread.warnings, "print area Sheet1!nowhere could not be read")) << notices(unread.warnings);
  for (const char* nowhere : {"#REF!", "Sheet1!#REF!"}) {
    def.workbook_inner = std::string("<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">") +
                         nowhere + "</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">" +
                         nowhere + "</definedName></definedNames>";
    const XlsxReadOutput gone = read_ok(build_package(def));
    EXPECT_FALSE(notice_names(gone.warnings, "print")) << nowhere << notices(gone.warnings);
  }
}

TEST(SavedCopy, HyperlinksWithOnlyATooltip) {
  PackageSpec def = one_sheet(worksheet(CELLS, R"(<hyperlinks><hyperlink ref="A1" tooltip="Look here"/></hyperlinks>)"));
  const Copy c = save_and_reopen(def);
  EXPECT_EQ(saved_part(c, "xl/worksheets/sheet1.xml").find("Look here"), std::string::npos);
  EXPECT_TRUE(has_warning(c.first.warnings, "sheet \"Sheet1\": 1 hyperlinks with only a screen tip and no address were dropped"))
      << notices(c.first.warnings);
}

// The sheet's background picture is kept and written back, so no notice calls it lost.
TEST(SavedCopy, TheBackgroundPictureComesBackWithoutANotice) {
  PackageSpec def = one_sheet(worksheet(CELLS, R"(<picture r:id="rP"/>)"));
  def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels", relationships_xml({{"rP", "image", "../media/image1.png"}})}};
  def.extra_parts = {{"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0')}};
  def.content_types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>";
  const Copy c = save_and_reopen(def);
  EXPECT_FALSE(notice_names(c.first.warnings, "background")) << notices(c.first.warnings);
  EXPECT_FALSE(notice_names(c.first.warnings, "picture")) << notices(c.first.warnings);
  EXPECT_NE(saved_part(c, "xl/worksheets/sheet1.xml").find("<picture"), std::string::npos);
}

// A button and a text box of the legacy drawing, in VML as producers write it: not well-formed XML
// (a bare <br> in the text box).
TEST(SavedCopy, ALegacyButtonAndTextBox) {
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\"><v:textbox><div>Run<br></div></v:textbox>"
      "<x:ClientData ObjectType=\"Button\"><x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor></x:ClientData></v:shape>"
      "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t202\"><v:textbox><div>Read me<br>first</div></v:textbox>"
      "<x:ClientData ObjectType=\"Text\"><x:Anchor>4, 0, 1, 0, 6, 0, 3, 0</x:Anchor></x:ClientData></v:shape></xml>";
  PackageSpec def = one_sheet(worksheet(CELLS, R"(<legacyDrawing r:id="rV"/>)"));
  def.sheet_rels = {{"xl/worksheets/_rels/sheet1.xml.rels", relationships_xml({{"rV", "vmlDrawing", "../drawings/vmlDrawing1.vml"}})}};
  def.extra_parts = {{"xl/drawings/vmlDrawing1.vml", vml}};
  const Copy c = save_and_reopen(def);
  const std::string sheet = "sheet \"Sheet1\": ";
  EXPECT_TRUE(has_warning(c.first.warnings, sheet + "form controls (buttons, check boxes\u2026) were not loaded")) << notices(c.first.warnings);
  EXPECT_TRUE(has_warning(c.first.warnings, sheet + "text boxes and shapes of the legacy drawing were not loaded"))
      << notices(c.first.warnings);
}

// A list validation of the x14 extension whose list lost its range.
TEST(SavedCopy, AnX14ListValidationOfRef) {
  const std::string ext =
      "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
      "<x14:dataValidations count=\"1\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
      "<x14:dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\">"
      "<x14:formula1><xm:f>#REF!</xm:f></x14:formula1><xm:sqref>B2:B9</xm:sqref></x14:dataValidation>"
      "</x14:dataValidations></ext></extLst>";
  const Copy c = save_and_reopen(one_sheet(worksheet(CELLS, ext)));
  const auto& kept = c.again.workbook.sheets.at(0)->validations;
  const bool back = kept.size() == 1 && kept[0].kind == model::ValidationKind::List;
  EXPECT_TRUE(back || notice_names(c.first.warnings, "validation")) << notices(c.first.warnings) << saved_part(c, "xl/worksheets/sheet1.xml");
  if (back) EXPECT_EQ(kept[0].f1, c.first.workbook.sheets.at(0)->validations.at(0).f1);
}

// One merge on a sheet whose file also brings another notice; merges that cannot be read are named.
TEST(SavedCopy, MergesComeBackOrAreNamed) {
  const std::string merges = R"(<mergeCells count="3"><mergeCell ref="A1:B1"/><mergeCell ref="C1:C1"/><mergeCell ref="D1:XX"/></mergeCells>)";
  PackageSpec def = one_sheet(worksheet(CELLS, merges + R"(<legacyDrawingHF r:id="rH"/>)"));
  const Copy c = save_and_reopen(def);
  ASSERT_EQ(c.again.workbook.sheets.at(0)->merges.size(), 1u) << notices(c.first.warnings);
  EXPECT_EQ(core::range_ref_to_a1(c.again.workbook.sheets.at(0)->merges[0]), "A1:B1");
  EXPECT_TRUE(has_warning(c.first.warnings, "sheet \"Sheet1\": 1 merged ranges that could not be read were dropped"))
      << notices(c.first.warnings);
}

// A rich-value cell (a data type, say) whose value metadata names nothing this reader shows: its
// cached fallback stays, as the notice says.
TEST(SavedCopy, ARichValueCellKeepsItsFallback) {
  const std::string cells = R"(<row r="1"><c r="A1" t="e" vm="1"><v>#VALUE!</v></c><c r="B1" vm="2"><v>4</v></c>)"
                            R"(<c r="C1" t="e" vm="1"><f>_FV(A2,"Price")</f><v>#VALUE!</v></c></row>)";
  const Copy c = save_and_reopen(one_sheet(worksheet(cells)));
  EXPECT_TRUE(has_warning(c.first.warnings, "some cells have unsupported or missing value metadata; kept their scalar fallback "
                                            "(cell pictures may be missing)"))
      << notices(c.first.warnings);
  for (const XlsxReadOutput* read : {&c.first, &c.again}) {
    EXPECT_EQ(value_at(*read->workbook.sheets.at(0), "A1"), core::Value::error(core::ErrorKind::Value));
    EXPECT_EQ(value_at(*read->workbook.sheets.at(0), "B1"), num(4));
    EXPECT_EQ(value_at(*read->workbook.sheets.at(0), "C1"), core::Value::error(core::ErrorKind::Value));
  }
}

}  // namespace reader_saved_copy_test
}  // namespace quorvel::xlsx::testing
