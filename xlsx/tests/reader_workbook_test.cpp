// Workbook assembly: finding the workbook part, sheets and their names, settings, defined names,
// and which failures end a read and which leave a notice; and the workbook-level parts (theme,
// shared strings, persons, properties, macros, checkbox flags).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/chart.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

const std::string RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// The short type is appended to REL_BASE, so "worksheet" becomes the full relationship type.
// Nothing is escaped: callers must pass text that is already valid inside an attribute.
std::string rels(const std::vector<std::tuple<std::string, std::string, std::string>>& list) {
  std::string out = "<Relationships xmlns=\"" + RELS_NS + "\">";
  for (const auto& [id, type, target] : list) {
    out += "<Relationship Id=\"" + id + "\" Type=\"" + std::string(REL_BASE) + type + "\" Target=\"" + target + "\"/>";
  }
  return out + "</Relationships>";
}

std::string workbook_xml(const std::string& inner) {
  return "<workbook xmlns=\"" + std::string(NS_MAIN) +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + inner + "</workbook>";
}

const std::string EMPTY_SHEET = worksheet("");

// The officeDocument relationship names the workbook part; when it is absent or its target does
// not exist, the reader falls back to xl/workbook.xml. Sheet targets resolve against the folder of
// the part found, so book/main.xml with target s.xml reads book/s.xml.
TEST(ReaderWorkbook, LocatingTheWorkbookPart) {
  const std::string wb = workbook_xml(R"(<sheets><sheet name="S" r:id="rId1"/></sheets>)");
  const std::string wb_rels = rels({{"rId1", "worksheet", "worksheets/s.xml"}});
  // The wrong-root case passes a worksheet as the workbook part: it parses, so the failure is
  // about the root name and not the XML. The OpenDocument case has no workbook part either, yet
  // gets a message of its own.
  const struct {
    const char* name;
    std::vector<TestEntry> entries;
    const char* error;  // null: opens with sheet "S"
  } cases[] = {
      {"no officeDocument relationship",
       {{"_rels/.rels", rels({})},
        {"xl/workbook.xml", wb},
        {"xl/_rels/workbook.xml.rels", wb_rels},
        {"xl/worksheets/s.xml", EMPTY_SHEET}},
       nullptr},
      {"no root relationships part",
       {{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", wb_rels}, {"xl/worksheets/s.xml", EMPTY_SHEET}},
       nullptr},
      {"officeDocument names a missing part",
       {{"_rels/.rels", rels({{"r", "officeDocument", "book/main.xml"}})},
        {"xl/workbook.xml", wb},
        {"xl/_rels/workbook.xml.rels", wb_rels},
        {"xl/worksheets/s.xml", EMPTY_SHEET}},
       nullptr},
      {"a workbook part elsewhere",
       {{"_rels/.rels", rels({{"r", "officeDocument", "book/main.xml"}})},
        {"book/main.xml", wb},
        {"book/_rels/main.xml.rels", rels({{"rId1", "worksheet", "s.xml"}})},
        {"book/s.xml", EMPTY_SHEET}},
       nullptr},
      {"nothing", {{"_rels/.rels", rels({{"r", "officeDocument", "book/main.xml"}})}}, "no workbook part"},
      {"OpenDocument",
       {{"content.xml", "<x/>"}, {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}},
       "this is an OpenDocument file, not XLSX"},
      {"wrong root", {{"xl/workbook.xml", EMPTY_SHEET}}, "unexpected root element <worksheet> in workbook part"},
      {"not XML", {{"xl/workbook.xml", "<workbook><"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_xlsx(build_zip(c.entries));
    // This case is picked out by name before the null test, because its null error would otherwise
    // mean a successful open. The message ends in the parser's own wording, so just the part name
    // in front is compared.
    if (std::string(c.name) == "not XML") {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, FileError::Xml);
      EXPECT_EQ(r.error().message.rfind("xl/workbook.xml: ", 0), 0u) << r.error().message;
    } else if (c.error != nullptr) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), (FileError{FileError::Invalid, c.error}));
    } else {
      ASSERT_TRUE(r.ok()) << file_error_text(r.error());
      ASSERT_EQ(r->workbook.sheets.size(), 1u);
      EXPECT_EQ(r->workbook.sheets[0]->name, "S");
    }
  }
  auto not_zip = read_xlsx("not a zip file at all");
  ASSERT_FALSE(not_zip.ok());
  EXPECT_EQ(not_zip.error().kind, FileError::Zip);
}

// Clashes are judged without regard to case. After data has become data (2), DATA cannot take (2)
// as well, since that would differ in case alone, and ends as DATA (3).
TEST(ReaderWorkbook, SheetNames) {
  const std::string forty(40, 'x');
  PackageSpec def;
  // Empty and all-space names are replaced by Sheet plus the one-based position, so the fourth and
  // fifth entries become Sheet4 and Sheet5.
  for (const char* name : {"Data", "data", "DATA", "", "  "}) def.sheets.emplace_back(name, EMPTY_SHEET);
  // Names are cut to 31 characters. The second long name is cut to the same text as the first and
  // clashes, so its base is shortened to 25 before the suffix goes on, giving 29 characters in
  // all.
  def.sheets.emplace_back(forty, EMPTY_SHEET);
  def.sheets.emplace_back(forty + "y", EMPTY_SHEET);
  // The limit counts characters and not bytes: four characters and 27 a's make 31, although each
  // accented letter takes two bytes in UTF-8.
  def.sheets.emplace_back("\u00e9t\u00e9 " + std::string(30, 'a'), EMPTY_SHEET);
  const XlsxReadOutput out = read_ok(build_package(def));
  std::vector<std::string> names;
  for (const auto& s : out.workbook.sheets) names.push_back(s->name);
  const std::vector<std::string> expected{"Data",
                                          "data (2)",
                                          "DATA (3)",
                                          "Sheet4",
                                          "Sheet5",
                                          std::string(31, 'x'),
                                          std::string(25, 'x') + " (2)",
                                          "\u00e9t\u00e9 " + std::string(27, 'a')};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(has_warning(out.warnings, "no styles part"));
  // Renaming for a clash is told; shortening a long name and naming a blank one are not.
  std::vector<std::string> renames;
  for (const std::string& w : out.warnings) {
    if (w.find("renamed") != std::string::npos) renames.push_back(w);
  }
  EXPECT_EQ(renames, (std::vector<std::string>{
                         "sheet \"data\" was renamed \"data (2)\": another sheet has that name",
                         "sheet \"DATA\" was renamed \"DATA (3)\": another sheet has that name",
                         "sheet \"" + forty + "y\" was renamed \"" + std::string(25, 'x') +
                             " (2)\": another sheet has that name"}));
}

// The index argument serves a blank name: index 0 yields Sheet1, which the new workbook already
// has, so a suffix follows. A clash keeps the letter case that was passed in, hence sheet1 (2).
TEST(ReaderWorkbook, UniqueSheetNameAgainstAWorkbook) {
  model::Workbook wb = model::new_workbook();  // holds "Sheet1"
  EXPECT_EQ(unique_sheet_name(wb, "sheet1", 0), "sheet1 (2)");
  EXPECT_EQ(unique_sheet_name(wb, "", 0), "Sheet1 (2)");
  EXPECT_EQ(unique_sheet_name(wb, "Other", 4), "Other");
}

// All entries point at one worksheet part, which keeps the package small while passing the limit
// of 10,000 sheets: 10,050 are listed and the last 50 skipped. The sheets kept run from A to A
// (10000), which makes 9,999 renames.
TEST(ReaderWorkbook, ManySheetEntriesForOnePart) {
  std::string sheets = "<sheets>";
  for (int i = 0; i < 10'050; ++i) sheets += R"(<sheet name="A" r:id="rW"/>)";
  sheets += "</sheets>";
  PackageSpec def;
  def.sheets_xml = sheets;
  def.workbook_rels = {{"rW", "worksheet", "worksheets/w.xml"}};
  def.extra_parts = {{"xl/worksheets/w.xml", worksheet("<row><c><v>1</v></c></row>")}};
  const XlsxReadOutput out = read_ok(build_package(def));
  ASSERT_EQ(out.workbook.sheets.size(), MAX_WORKSHEETS);
  EXPECT_EQ(out.workbook.sheets[1]->name, "A (2)");
  EXPECT_EQ(out.workbook.sheets.back()->name, "A (10000)");
  EXPECT_TRUE(has_warning(out.warnings, "the workbook lists more than 10000 worksheets; the others were skipped"));
  // The first ten renames, A (2) to A (11), get a notice each and the rest share one. 9,999
  // renames less 10 leave the 9,989 named there.
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"A\" was renamed \"A (11)\": another sheet has that name"));
  EXPECT_FALSE(has_warning(out.warnings, "sheet \"A\" was renamed \"A (12)\": another sheet has that name"));
  EXPECT_TRUE(has_warning(out.warnings, "9989 more sheets were renamed: other sheets have their names"));
}

// activeTab counts every sheet element, while active_sheet indexes the sheets that were loaded, so
// the reader has to translate. Elements 2, 5, 6 and 7 load and become 0, 1, 2 and 3.
TEST(ReaderWorkbook, SkippedSheetsAndTheActiveSheet) {
  PackageSpec def;
  def.sheets_xml =
      R"(<sheets><sheet name="Chart" r:id="rC"/><sheet name="Macro" r:id="rM"/><sheet name="" r:id="rW"/>)"
      R"(<sheet name="Lost" r:id="rNone"/><sheet name="NoId"/><sheet name="Hidden" r:id="rH" state="hidden"/>)"
      R"(<sheet name="VH" r:id="rV" state="veryHidden"/><sheet name="Odd" r:id="rO" state="HIDDEN"/></sheets>)";
  // Four ids share one worksheet part, and each sheet element still gives a sheet of its own.
  // rNone is not declared here, so Lost counts as having no part, just like NoId, which has no
  // r:id.
  def.workbook_rels = {{"rC", "chartsheet", "chartsheets/c.xml"}, {"rM", "macrosheet", "macrosheets/m.xml"},
                        {"rW", "worksheet", "worksheets/w.xml"},   {"rH", "worksheet", "worksheets/w.xml"},
                        {"rV", "worksheet", "worksheets/w.xml"},   {"rO", "worksheet", "worksheets/w.xml"}};
  def.extra_parts = {{"xl/worksheets/w.xml", EMPTY_SHEET}};
  // Tab 5 is the sheet Hidden and maps to 1. Tab 0 names the chart sheet, which is not among the
  // loaded sheets, and 99 lies past the end; both fall back to 0.
  for (const auto& [tab, active] :
       std::vector<std::pair<int, std::uint64_t>>{{0, 0}, {2, 0}, {5, 1}, {6, 2}, {99, 0}}) {
    def.workbook_inner = "<bookViews><workbookView activeTab=\"" + std::to_string(tab) + "\"/></bookViews>";
    const XlsxReadOutput out = read_ok(build_package(def));
    EXPECT_EQ(out.workbook.active_sheet, active) << tab;
  }
  const XlsxReadOutput out = read_ok(build_package(def));
  const auto& sheets = out.workbook.sheets;
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0]->name, "Sheet3");  // a blank name counts every sheet element
  EXPECT_EQ(sheets[1]->visibility, model::SheetVisibility::Hidden);
  EXPECT_EQ(sheets[2]->visibility, model::SheetVisibility::VeryHidden);
  // The state is matched with its exact case, so HIDDEN is not recognised and leaves the sheet
  // visible.
  EXPECT_EQ(sheets[3]->visibility, model::SheetVisibility::Visible);
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Macro\" is a macrosheet and was skipped"));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Lost\" has no part; skipped"));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"NoId\" has no part; skipped"));
  // The chart sheet is kept whole for saving: no notice says it was not loaded (this one has no
  // content type, so the kept parts name it as dropped).
  for (const std::string& w : out.warnings) EXPECT_EQ(w.find("was not loaded"), std::string::npos) << w;
}

// A chart sheet does not count as a worksheet, so the reader supplies an empty Sheet1 and says so.
TEST(ReaderWorkbook, NoWorksheets) {
  PackageSpec def;
  def.sheets_xml = R"(<sheets><sheet name="Chart" r:id="rC"/></sheets>)";
  def.workbook_rels = {{"rC", "chartsheet", "chartsheets/c.xml"}};
  const XlsxReadOutput out = read_ok(build_package(def));
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->name, "Sheet1");
  EXPECT_TRUE(has_warning(out.warnings, "the workbook has no worksheets; added an empty sheet"));
}

TEST(ReaderWorkbook, UnreadableAndOversizedWorksheets) {
  // Break the second sheet's checksum: it reads as an empty sheet with a notice.
  std::vector<TestEntry> entries{{"xl/workbook.xml", workbook_xml(R"(<sheets><sheet name="Good" r:id="a"/>)"
                                                                  R"(<sheet name="Damaged" r:id="b"/>)"
                                                                  R"(<sheet name="Missing" r:id="c"/></sheets>)")},
                                 {"xl/_rels/workbook.xml.rels", rels({{"a", "worksheet", "worksheets/1.xml"},
                                                                      {"b", "worksheet", "worksheets/2.xml"},
                                                                      {"c", "worksheet", "worksheets/3.xml"}})},
                                 {"xl/worksheets/1.xml", worksheet("<row><c><v>1</v></c></row>")},
                                 {"xl/worksheets/2.xml", worksheet("<row><c><v>2</v></c></row>")}};
  // Index 3 is xl/worksheets/2.xml. A damaged or absent worksheet part costs that sheet's cells
  // and leaves a notice with the reason; the sheet keeps its name and place, so the count stays at
  // three.
  entries[3].crc = 1234;
  const XlsxReadOutput out = read_ok(build_zip(entries));
  ASSERT_EQ(out.workbook.sheets.size(), 3u);
  EXPECT_EQ(out.workbook.sheets[1]->name, "Damaged");
  EXPECT_TRUE(out.workbook.sheets[1]->cells.empty());
  EXPECT_TRUE(has_warning(out.warnings,
                          "sheet \"Damaged\" could not be read: the file is not a valid zip package: "
                          "xl/worksheets/2.xml: checksum mismatch"));
  EXPECT_TRUE(has_warning(out.warnings,
                          "sheet \"Missing\" could not be read: the file is not a valid spreadsheet: "
                          "missing part xl/worksheets/3.xml"));
  EXPECT_EQ(model::value_at(*out.workbook.sheets[0], 0, 0), num(1));

  // A sheet that expands past 64 MiB ends the read.
  std::string big = worksheet("") + std::string(67'108'900, ' ');
  // Cuts the list back to the workbook, its relationships and the first sheet. The 67,108,900
  // blanks alone are 36 bytes over 64 MiB (67,108,864). Unlike a checksum failure in a worksheet,
  // this ends the whole read.
  entries.erase(entries.begin() + 3, entries.end());
  entries[2] = TestEntry("xl/worksheets/1.xml", big);
  auto r = read_xlsx(build_zip(entries));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, FileError::TooLarge);
}

// Bad settings are adjusted or replaced by defaults and do not fail the read: an iterateCount of 0
// is raised to 1 and 100000 lowered to 32767, an iterateDelta of -0.01 loses its sign, and the
// unreadable x gives 0.001.
TEST(ReaderWorkbook, CalculationAndProtectionSettings) {
  // fullPrecision is stored inverted in the last field of calc, so 0 gives true. calcMode is
  // matched with exact case, which turns Manual into Automatic; iterate accepts on, while date1904
  // does not accept yes.
  const struct {
    const char* inner;
    model::CalcSettings calc;
    bool date1904;
  } cases[] = {
      {"", model::CalcSettings{}, false},
      {R"(<calcPr calcMode="autoNoTable" iterate="1" iterateCount="0" iterateDelta="-0.01" fullPrecision="0"/>)",
       model::CalcSettings{model::CalcMode::AutomaticExceptTables, true, 1, 0.01, true}, false},
      {R"(<workbookPr date1904="true"/><calcPr calcMode="manual" iterateCount="100000" iterateDelta="x"/>)",
       model::CalcSettings{model::CalcMode::Manual, false, 32767, 0.001, false}, true},
      {R"(<workbookPr date1904="yes"/><calcPr calcMode="Manual" iterate="on" fullPrecision="1"/>)",
       model::CalcSettings{model::CalcMode::Automatic, true, 100, 0.001, false}, false},
  };
  for (const auto& c : cases) {
    PackageSpec def = one_sheet(EMPTY_SHEET);
    def.workbook_inner = c.inner;
    const XlsxReadOutput out = read_ok(build_package(def));
    EXPECT_EQ(out.workbook.calc, c.calc) << c.inner;
    EXPECT_EQ(out.workbook.date1904(), c.date1904) << c.inner;
  }

  // A password is kept when the structure is locked and dropped with lockStructure 0.
  // workbookPassword is read as hexadecimal, CC1A giving 0xCC1A. XYZ is not hexadecimal and yields
  // an empty Iterated hash rather than none, which keeps it distinct from the last case, a lock
  // without a password.
  const struct {
    const char* inner;
    bool locked;
    std::optional<model::PasswordHash> password;
  } protections[] = {
      {R"(<workbookProtection lockStructure="1" workbookPassword="CC1A"/>)", true,
       model::PasswordHash{model::PasswordHash::Legacy{0xCC1A}}},
      {R"(<workbookProtection lockStructure="1" workbookPassword="XYZ"/>)", true,
       model::PasswordHash{model::PasswordHash::Iterated{}}},
      {R"(<workbookProtection lockStructure="1" workbookAlgorithmName="SHA-512" workbookHashValue="aGFzaA==")"
       R"( workbookSaltValue="c2FsdA==" workbookSpinCount="100000"/>)",
       true, model::PasswordHash{model::PasswordHash::Iterated{"SHA-512", "aGFzaA==", "c2FsdA==", 100000}}},
      {R"(<workbookProtection lockStructure="0" workbookPassword="CC1A"/>)", false, std::nullopt},
      {R"(<workbookProtection lockStructure="1"/>)", true, std::nullopt},
  };
  for (const auto& p : protections) {
    PackageSpec def = one_sheet(EMPTY_SHEET);
    def.workbook_inner = p.inner;
    const XlsxReadOutput out = read_ok(build_package(def));
    EXPECT_EQ(out.workbook.protected_structure, p.locked) << p.inner;
    EXPECT_EQ(out.workbook.structure_password, p.password) << p.inner;
  }
}

// localSheetId counts sheet elements, among them the skipped macro sheet M, while a scope indexes
// loaded sheets: 0 stays 0 for A, and 2 becomes 1 for B. OnMacro, with id 1, belongs to a sheet
// that is not loaded and goes with it.
TEST(ReaderWorkbook, DefinedNamesPrintAreasAndTitles) {
  PackageSpec def;
  def.sheets_xml =
      R"(<sheets><sheet name="A" r:id="rA"/><sheet name="M" r:id="rM"/><sheet name="B" r:id="rB"/></sheets>)";
  def.workbook_rels = {
      {"rA", "worksheet", "worksheets/w.xml"}, {"rM", "macrosheet", "m.xml"}, {"rB", "worksheet", "worksheets/w.xml"}};
  def.extra_parts = {{"xl/worksheets/w.xml", EMPTY_SHEET}};
  // Print areas and titles with a sheet move to that sheet's page setup and leave the names list.
  // A print area without localSheetId, a definedName without a name and an element of another kind
  // are passed over.
  def.workbook_inner =
      R"(<definedNames>)"
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0">A!$A$1:$D$20,A!$F$1:$G$5</definedName>)"
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="2">B!$A:$B,B!$1:$2</definedName>)"
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">A!$0:$2</definedName>)"
      R"(<definedName name="_xlnm.Print_Area">A!$A$1</definedName>)"
      R"(<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">A!$A$1:$B$2</definedName>)"
      R"(<definedName name="OnMacro" localSheetId="1">1</definedName>)"
      R"(<definedName name="Beyond" localSheetId="9">1</definedName>)"
      R"(<definedName>nameless</definedName>)"
      R"(<definedName name="Rate" comment="the rate" hidden="1" localSheetId="x"> 0.05 </definedName>)"
      R"(<definedName name="Local" localSheetId="2">=_xlfn.XLOOKUP(1,B!A:A,B!B:B)</definedName>)"
      R"(<definedName name="Broken">SUM(</definedName>)"
      R"(<definedName name="_xlnm.Criteria" localSheetId="0">A!$A$1</definedName>)"
      R"(<otherElement name="X">1</otherElement>)"
      R"(</definedNames>)";
  const XlsxReadOutput out = read_ok(build_package(def));
  const model::Workbook& wb = out.workbook;
  ASSERT_EQ(wb.sheets.size(), 2u);
  // Of the two ranges the first is kept. The titles of A are refused because row numbers start at
  // 1, so $0:$2 leaves both fields unset.
  EXPECT_EQ(wb.sheets[0]->print.print_area, core::parse_a1("A1:D20"));
  EXPECT_FALSE(wb.sheets[0]->print.title_rows.has_value());
  EXPECT_FALSE(wb.sheets[0]->print.title_cols.has_value());
  // Titles are zero-based inclusive pairs, so $A:$B and $1:$2 both give 0 and 1.
  EXPECT_EQ(wb.sheets[1]->print.title_cols, std::make_pair(0u, 1u));
  EXPECT_EQ(wb.sheets[1]->print.title_rows, std::make_pair(0u, 1u));
  // The filter's name of a sheet without an autofilter (an advanced filter's list) is kept; what the
  // page setup cannot hold is named.
  ASSERT_EQ(wb.names->size(), 5u);
  EXPECT_EQ((*wb.names)[0], (model::DefinedName{"_xlnm._FilterDatabase", 0, "A!$A$1:$B$2", "", true}));
  // The formula text is trimmed, and the unreadable localSheetId x makes the name workbook-wide
  // instead of dropping it.
  EXPECT_EQ((*wb.names)[1], (model::DefinedName{"Rate", std::nullopt, "0.05", "the rate", true}));
  // The leading equals sign and the _xlfn. prefix are removed from the stored formula.
  EXPECT_EQ((*wb.names)[2], (model::DefinedName{"Local", 1, "XLOOKUP(1,B!A:A,B!B:B)", "", false}));
  // An incomplete formula does not cost the name; its text is kept as it stands.
  EXPECT_EQ((*wb.names)[3].formula, "SUM(");
  EXPECT_EQ((*wb.names)[4].name, "_xlnm.Criteria");
  EXPECT_EQ((*wb.names)[4].scope, std::optional<std::size_t>(0));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"A\": the print area A!$A$1:$D$20,A!$F$1:$G$5 has several ranges; only the first "
                                        "was kept"));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"A\": the print titles A!$0:$2 could not be read and were dropped"));
  // A name local to a sheet past the list goes with a word.
  EXPECT_TRUE(has_warning(out.warnings, "the defined name \"Beyond\" is local to a sheet the workbook does not have "
                                        "(localSheetId 9) and was dropped"));
}

// These functions get no workbook, so the sheet name is skipped and not looked up. A quoted name
// may itself hold an exclamation mark, so the split must come after the closing quote; a range
// with no sheet works too.
TEST(ReaderWorkbook, PrintAreaAndTitleTexts) {
  EXPECT_EQ(parse_print_area("'My!Sheet'!$B$2:$C$3"), core::parse_a1("B2:C3"));
  EXPECT_EQ(parse_print_area("Sheet1!#REF!"), std::nullopt);
  EXPECT_EQ(parse_print_area("$A:$C"), core::parse_a1("A:C"));
  // Pairs must lie on the grid in rising order: row 1048576 gives 1048575, while 1048577, $3:$1
  // and $C:$A are refused. XFD is column 16384, stored as 16383.
  const struct {
    const char* text;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> rows, cols;
  } cases[] = {
      {"Sheet1!$A:$B,Sheet1!$1:$2", {{0, 1}}, {{0, 1}}},
      {"Sheet1!$0:$2", std::nullopt, std::nullopt},
      {"S!$3:$1", std::nullopt, std::nullopt},
      {"S!$1:$1048576", {{0, 1048575}}, std::nullopt},
      {"S!$1:$1048577", std::nullopt, std::nullopt},
      {"S!$C:$A", std::nullopt, std::nullopt},
      {"S!$XFD:$XFD,S!$+2:$+3", {{1, 2}}, {{16383, 16383}}},
      {"S!$A:$B,S!$D:$E", std::nullopt, {{3, 4}}},
      {"S!A1,S!B:2", std::nullopt, std::nullopt},
  };
  // Each piece between commas sets rows or columns by its own form, and a later piece of the same
  // form replaces an earlier one: $A:$B,$D:$E leaves 3 and 4. A plus sign before a row number is
  // accepted. A single cell, or a column paired with a row, sets nothing.
  for (const auto& c : cases) {
    const PrintTitles titles = parse_print_titles(c.text);
    EXPECT_EQ(titles.rows, c.rows) << c.text;
    EXPECT_EQ(titles.cols, c.cols) << c.text;
  }
}

// ---- Workbook-level parts ------------------------------------------------------------------------

TEST(ReaderWorkbookParts, Theme) {
  auto theme = [](const std::string& xml) {
    auto root = parse_xml_tree(xml);
    EXPECT_TRUE(root.ok());
    return read_theme(*root);
  };
  // An eight-digit colour loses its first two digits, FF4472C4 giving 4472C4, and blanks or a plus
  // sign are tolerated. Text that is not hexadecimal, nine digits, or an unknown system colour
  // without lastClr leaves the default in place.
  const model::Theme t =
      theme(R"(<a:theme xmlns:a="x" name="Office"><a:themeElements><a:clrScheme name="c">)"
            R"(<a:dk1><a:sysClr val="windowText"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FEFEFE"/></a:lt1>)"
            R"(<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="zz"/></a:lt2>)"
            R"(<a:accent1><a:srgbClr val="FF4472C4"/></a:accent1><a:accent2><a:srgbClr val=" +ED7D31 "/></a:accent2>)"
            R"(<a:accent3><a:srgbClr val="123456789"/></a:accent3><a:accent4><a:sysClr val="other"/></a:accent4>)"
            R"(<a:hlink><a:sysClr val="window" lastClr="xyz"/></a:hlink></a:clrScheme>)"
            R"(<a:fontScheme><a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont>)"
            R"(<a:minorFont><a:latin typeface=""/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)");
  const model::Theme d = model::default_theme();
  EXPECT_EQ(t.name, "Office");
  // The stored order swaps each dark and light pair against the XML: lt1 is slot 0, dk1 slot 1,
  // lt2 slot 2 and dk2 slot 3. The accents follow from 4, and hlink is 10. windowText has no
  // lastClr here and gives black.
  EXPECT_EQ(t.colors[1], 0x000000u);
  EXPECT_EQ(t.colors[0], 0xFEFEFEu);
  EXPECT_EQ(t.colors[3], 0x44546Au);
  EXPECT_EQ(t.colors[2], d.colors[2]);
  EXPECT_EQ(t.colors[4], 0x4472C4u);
  EXPECT_EQ(t.colors[5], 0xED7D31u);
  EXPECT_EQ(t.colors[6], d.colors[6]);
  EXPECT_EQ(t.colors[7], d.colors[7]);
  // The lastClr text xyz is unreadable, so the system colour name decides: window is white.
  EXPECT_EQ(t.colors[10], 0xFFFFFFu);
  EXPECT_EQ(t.colors[11], d.colors[11]);
  EXPECT_EQ(t.major_font, "Calibri Light");
  // An empty typeface counts as none.
  EXPECT_EQ(t.minor_font, d.minor_font);
  const model::Theme bare = theme("<theme/>");
  EXPECT_EQ(bare, d);
}

// Cells of type s hold an index into this list, so each item must keep its place, even the empty
// one, which reads as empty text and not as an empty cell. Runs are joined, the phonetic text in
// rPh is left out, and _x000D_ becomes a carriage return. The count attributes do not match the
// items, and that causes no notice.
TEST(ReaderWorkbookParts, SharedStrings) {
  const std::string sst = "<sst xmlns=\"" + std::string(NS_MAIN) + "\" count=\"99\" uniqueCount=\"1\">" +
                          R"(<si><r><rPr><b/></rPr><t xml:space="preserve">Hello </t></r><r><t>world</t></r>)"
                          R"(<rPh><t>ph</t></rPh></si><si/><si><t>a_x000D_b</t></si></sst>)";
  PackageSpec def =
      one_sheet(worksheet(R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c></row>)"));
  def.shared_strings = sst;
  const XlsxReadOutput out = read_ok(build_package(def));
  const model::Sheet& s = *out.workbook.sheets[0];
  EXPECT_EQ(model::value_at(s, 0, 0), text("Hello world"));
  EXPECT_EQ(model::value_at(s, 0, 1), text(""));
  EXPECT_EQ(model::value_at(s, 0, 2), text("a\rb"));
  EXPECT_TRUE(out.warnings.empty());

  // Cut inside the third item's tag: the first two are kept.
  def.shared_strings = "<sst><si><t>one</t></si><si><t>two</t></si><si><t>thr</t";
  const XlsxReadOutput cut = read_ok(build_package(def));
  // Complete items before the break stay usable. Index 2 points at the item that was cut, so its
  // cell comes out with no value.
  EXPECT_EQ(model::value_at(*cut.workbook.sheets[0], 0, 1), text("two"));
  EXPECT_EQ(model::value_at(*cut.workbook.sheets[0], 0, 2), core::Value());
  ASSERT_FALSE(cut.warnings.empty());
  EXPECT_EQ(cut.warnings[0].rfind("shared strings are damaged (the file contains invalid XML: ", 0), 0u)
      << cut.warnings[0];
  EXPECT_NE(cut.warnings[0].find("); kept 2 strings"), std::string::npos) << cut.warnings[0];
  EXPECT_TRUE(has_warning(cut.warnings, "some cells refer to missing shared strings"));

  // A relationship to nothing, and an unreadable part.
  def.shared_strings.clear();
  def.workbook_rels = {{"rX", "sharedStrings", "nothing.xml"}};
  EXPECT_TRUE(has_warning(read_ok(build_package(def)).warnings, "missing part xl/nothing.xml"));
  std::vector<TestEntry> entries{{"xl/workbook.xml", workbook_xml("")},
                                 {"xl/_rels/workbook.xml.rels", rels({{"r", "sharedStrings", "s.xml"}})},
                                 {"xl/s.xml", "<sst/>"}};
  // Index 2 is xl/s.xml. A bad checksum on the shared strings ends the read, whereas the broken
  // XML above kept what it could, and a worksheet with a bad checksum costs just its own cells.
  entries[2].crc = 7;
  auto r = read_xlsx(build_zip(entries));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, FileError::Zip);
}

// None of these three parts is needed to open a workbook: the absent theme and property bag leave
// a notice each, and styles that do not parse are skipped in favour of the default table.
TEST(ReaderWorkbookParts, StylesThemeAndBagNotices) {
  std::vector<TestEntry> entries{
      {"xl/workbook.xml", workbook_xml("")},
      {"xl/_rels/workbook.xml.rels",
       rels({{"a", "styles", "styles.xml"}, {"b", "theme", "theme/t.xml"}, {"c", "FeaturePropertyBag", "bag.xml"}})},
      {"xl/styles.xml", "<styleSheet><"}};
  const XlsxReadOutput out = read_ok(build_zip(entries));
  EXPECT_TRUE(has_warning(out.warnings, "missing part xl/theme/t.xml"));
  EXPECT_TRUE(has_warning(out.warnings, "missing part xl/bag.xml"));
  bool skipped = false;
  for (const std::string& w : out.warnings)
    skipped |= w.rfind("skipped xl/styles.xml: the file contains invalid XML: ", 0) == 0;
  EXPECT_TRUE(skipped);
  EXPECT_EQ(out.workbook.styles, model::default_style_table());
}

// Core and extended properties are found through the root relationships, macros through those of
// the workbook. Property text keeps its surrounding blanks, and an absent element gives an empty
// string.
TEST(ReaderWorkbookParts, PersonsPropertiesAndMacros) {
  std::vector<TestEntry> entries{
      {"_rels/.rels", rels({{"o", "officeDocument", "xl/workbook.xml"},
                            {"c", "metadata/core-properties", "docProps/core.xml"},
                            {"e", "extended-properties", "docProps/app.xml"}})},
      {"xl/workbook.xml", workbook_xml("")},
      {"xl/_rels/workbook.xml.rels", rels({{"v", "vbaProject", "vbaProject.bin"}})},
      {"docProps/core.xml",
       R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d"><dc:title> T </dc:title><dc:creator>Ann</dc:creator>)"
       R"(<cp:keywords>k</cp:keywords></cp:coreProperties>)"},
      {"docProps/app.xml", R"(<Properties><Company>Acme</Company></Properties>)"},
      {"xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0", 4)}};
  const XlsxReadOutput out = read_ok(build_zip(entries));
  EXPECT_EQ(out.workbook.props.title, " T ");
  EXPECT_EQ(out.workbook.props.author, "Ann");
  EXPECT_EQ(out.workbook.props.keywords, "k");
  EXPECT_EQ(out.workbook.props.subject, "");
  EXPECT_EQ(out.workbook.props.company, "Acme");
  ASSERT_TRUE(out.workbook.vba_project.has_value());
  EXPECT_EQ(out.workbook.vba_project->size(), 4u);
  EXPECT_TRUE(has_warning(out.warnings, "macros (VBA project) were kept but not executed"));

  // The macro part must stay last in the list for this to remove it. Its relationship remains and
  // now points at nothing.
  entries.pop_back();
  const XlsxReadOutput missing = read_ok(build_zip(entries));
  EXPECT_FALSE(missing.workbook.vba_project.has_value());
  EXPECT_TRUE(has_warning(missing.warnings, "macros (VBA project) reference a missing part and were dropped"));
  // The part returns with a wrong checksum: the macros are dropped with the reason, and the read
  // still succeeds.
  entries.emplace_back("xl/vbaProject.bin", "abc");
  entries.back().crc = 1;
  const XlsxReadOutput broken = read_ok(build_zip(entries));
  EXPECT_TRUE(has_warning(broken.warnings,
                          "macros (VBA project) could not be read and were dropped: the file is "
                          "not a valid zip package: xl/vbaProject.bin: checksum mismatch"));
}

// Bags refer to each other by position. An entry is a checkbox when its chain runs through the
// expected types: XFComplement, XFControls, Checkbox. Entry +2 goes from bag 2 to 1 to 0 and gives
// true; entry 3 leads from bag 3 straight to the Checkbox bag and gives false.
TEST(ReaderWorkbookParts, FeaturePropertyBag) {
  auto flags = [](const std::string& xml) {
    auto root = parse_xml_tree(xml);
    EXPECT_TRUE(root.ok());
    return read_feature_property_bag(*root);
  };
  const std::string bags =
      R"(<bag type="Checkbox"/>)"                                          // 0
      R"(<bag type="XFControls"><bagId k="CellControl">0</bagId></bag>)"   // 1
      R"(<bag type="XFComplement"><bagId k="XFControls">1</bagId></bag>)"  // 2
      R"(<bag type="XFComplement"><bagId k="XFControls">0</bagId></bag>)"  // 3: wrong type behind it
      R"(<bag type="XFComplements"><a k="MappedFeaturePropertyBags">)"
      R"(<bagId>3</bagId><bagId> +2 </bagId><bagId>99</bagId><bagId>x</bagId></a></bag>)";
  // Each mapped entry yields one flag in its place, even when the id is out of range (99) or not a
  // number (x); leaving those out would shift the flags behind them.
  EXPECT_EQ(flags("<FeaturePropertyBags>" + bags + "</FeaturePropertyBags>"),
            (std::vector<bool>{false, true, false, false}));
  // Without an XFComplements bag nothing is mapped, so the list is empty although a Checkbox bag
  // exists.
  EXPECT_TRUE(flags("<FeaturePropertyBags><bag type=\"Checkbox\"/></FeaturePropertyBags>").empty());
}

}  // namespace
}  // namespace quorvel::xlsx::testing
