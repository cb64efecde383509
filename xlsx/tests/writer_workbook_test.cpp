// The whole save: checks and their messages, the workbook part, defined names, the workbook-level
// parts, content types, the archive order, determinism and the size bounds of a package this
// program can open again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::at;
using testing::between;
using testing::num;
using testing::put;
using testing::put_formula;
using testing::save;
using testing::sheet_of;
using testing::txt;

// The sheet of the new workbook is removed first, so an empty list gives a workbook with no sheets
// at all. Names are taken as they are, which lets the tests build workbooks that the save must
// refuse.
model::Workbook with_sheets(const std::vector<std::string>& names) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.clear();
  for (const auto& n : names) wb.sheets.push_back(model::share_sheet(model::new_sheet(n)));
  return wb;
}

// EXPECT_FALSE does not stop the test, so a save that unexpectedly succeeds must still return
// something. The placeholder error "saved" then fails the caller's comparison with a readable
// text, and `error()` is not called on a successful result.
FileError refusal(const model::Workbook& wb) {
  auto result = write_xlsx(wb, XlsxKind::Xlsx);
  EXPECT_FALSE(result.ok());
  return result.ok() ? FileError{FileError::Zip, "saved"} : result.error();
}

TEST(WriterWorkbook, SaveExtension) {
  struct Case {
    const char* path;
    XlsxKind kind;
  };
  // Matching ignores case and looks at the last path component: "dir.xlsm/Book" has no extension,
  // and neither has ".xltx", where the dot starts the name. Unknown, missing or non-UTF-8
  // extensions fall back to Xlsx.
  const Case cases[] = {
      {"C:\\Book.XLSM", XlsxKind::Xlsm}, {"/tmp/a.xltx", XlsxKind::Xltx}, {"a.b.XlTm", XlsxKind::Xltm},
      {".xltx", XlsxKind::Xlsx},         {"Book", XlsxKind::Xlsx},       {"dir.xlsm/Book", XlsxKind::Xlsx},
      {"..", XlsxKind::Xlsx},            {"", XlsxKind::Xlsx},           {"a.csv", XlsxKind::Xlsx},
      {"a.\xff\xfe", XlsxKind::Xlsx},
  };
  for (const Case& c : cases) EXPECT_EQ(save_extension(c.path), c.kind) << c.path;
}

TEST(WriterWorkbook, ChecksInOrderWithTheirMessages) {
  // With no sheets there is nothing further to check, so this is the plainest refusal: kind
  // Invalid and a fixed message.
  EXPECT_EQ(refusal(with_sheets({})), (FileError{FileError::Invalid, "a workbook needs at least one sheet"}));

  // A picture on a formula cell is found before any sheet-name fault.
  model::Workbook pictures = with_sheets({"Bad/Name"});
  // The workbook has two faults, the slash in the sheet name and the picture on a formula cell.
  // The message that comes back shows which check runs first.
  put_formula(pictures, "A1", "1+1", num(2));
  // The picture goes straight into the sheet's map, which leaves the formula just stored in A1
  // untouched. Both must be present for this check to fire.
  sheet_of(pictures).cell_pictures.insert_or_assign(at("A1"), testing::picture_of(testing::png_of(1, 1)));
  EXPECT_EQ(refusal(pictures).message, "a static cell picture cannot also contain a formula");

  struct Case {
    std::vector<std::string> names;
    const char* message;
  };
  // One case for each naming rule. The message quotes the offending name, and for a duplicate that
  // is the later sheet: "Data" then "DATA" reports "DATA". In the first case the valid sheet "Ok"
  // does not hide the blank one after it.
  const Case cases[] = {
      {{"Ok", ""}, "sheet name \"\" is blank; rename the sheet before saving as XLSX"},
      {{std::string(32, 'x')}, "sheet name \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" is longer than 31 characters; rename the "
                               "sheet before saving as XLSX"},
      {{"Q1/Q2"}, "sheet name \"Q1/Q2\" contains one of : \\ / ? * [ ]; rename the sheet before saving as XLSX"},
      {{"Data", "DATA"}, "sheet name \"DATA\" is used by another sheet; rename the sheet before saving as XLSX"},
      {{"Daten", "DATEN"}, "sheet name \"DATEN\" is used by another sheet; rename the sheet before saving as XLSX"},
  };
  for (const Case& c : cases) {
    const FileError e = refusal(with_sheets(c.names));
    EXPECT_EQ(e.kind, FileError::Invalid);
    EXPECT_EQ(e.message, c.message);
  }
  // `file_error_text` puts a general sentence for the error kind in front of the message, so the
  // message itself has to read well after a colon.
  EXPECT_EQ(file_error_text(refusal(with_sheets({"Q1/Q2"}))),
            "the file is not a valid spreadsheet: sheet name \"Q1/Q2\" contains one of : \\ / ? * [ ]; rename the sheet "
            "before saving as XLSX");

  // A table of one row with a totals row is refused rather than left out of the file.
  model::Workbook squeezed = with_sheets({"Data"});
  model::Table one;
  one.name = "One";
  // Cell references are row first and count from 0, and the end of a range is included. {0, 8} to
  // {0, 8} is therefore the single cell I1, a table of one row.
  one.range = core::RangeRef{{0, 8}, {0, 8}};
  one.totals_row = true;
  sheet_of(squeezed).tables.push_back(one);
  EXPECT_EQ(refusal(squeezed), (FileError{FileError::Invalid,
                                          "table \"One\" on sheet \"Data\" has a totals row but only one row; give it "
                                          "more rows or turn off its totals row before saving as XLSX"}));
  // Either remedy named in the message is enough: first the totals row is turned off, then it is
  // turned on again with `end.row` 1, which makes the table two rows high.
  sheet_of(squeezed).tables[0].totals_row = false;
  EXPECT_TRUE(write_xlsx(squeezed, XlsxKind::Xlsx).ok());
  sheet_of(squeezed).tables[0].totals_row = true;
  sheet_of(squeezed).tables[0].range.end.row = 1;
  EXPECT_TRUE(write_xlsx(squeezed, XlsxKind::Xlsx).ok());

  // Accepted: 31 characters (counted as characters, not bytes) and names differing outside A-Z.
  EXPECT_TRUE(write_xlsx(with_sheets({std::string(31, 'x')}), XlsxKind::Xlsx).ok());
  std::string umlauts;
  // Each "ä" takes two bytes in UTF-8, so this name has 31 characters but 62 bytes. A limit
  // counted in bytes would refuse it.
  for (int i = 0; i < 31; ++i) umlauts += "\xC3\xA4";
  EXPECT_TRUE(write_xlsx(with_sheets({umlauts}), XlsxKind::Xlsx).ok());
  // The names are "ÄX" and "äx". X and x count as equal, but Ä and ä do not, because the
  // comparison folds only the letters A to Z.
  EXPECT_TRUE(write_xlsx(with_sheets({"\xC3\x84X", "\xC3\xA4x"}), XlsxKind::Xlsx).ok());
}

TEST(WriterWorkbook, ArchiveOrderAndDeterminism) {
  model::Workbook wb = model::new_workbook();
  put(wb, "A1", txt("hello"));
  const auto first = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(first.ok());
  const auto second = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(second.ok());
  // Two saves of the same workbook must agree byte for byte, so nothing that varies between runs,
  // such as the current time or the order of a hash table, may reach the archive.
  EXPECT_EQ(*first, *second);
  const testing::Written w = testing::open_written(*first);
  // The content types part comes first and the package relationships second. Shared strings are
  // there because A1 holds text.
  EXPECT_EQ(w.names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                                               "docProps/app.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                               "xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/theme/theme1.xml",
                                               "xl/sharedStrings.xml"}));
  // The overrides do not follow the archive order: the workbook part is listed after the sheet,
  // styles, theme and shared strings. Relationship parts have no override of their own, since the
  // `rels` default covers them.
  EXPECT_EQ(w.part("[Content_Types].xml"),
            std::string(XML_DECLARATION) + "<Types xmlns=\"" + std::string(ns::CTNS) + "\">" +
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                "<Override PartName=\"/xl/theme/theme1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
                "<Override PartName=\"/xl/sharedStrings.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/docProps/core.xml\" "
                "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                "<Override PartName=\"/docProps/app.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>");
  const std::string rels = w.part("xl/_rels/workbook.xml.rels");
  // Worksheets take the first relationship ids because `workbook.xml` refers to them by `r:id`.
  // With one sheet, styles, theme and shared strings follow as rId2, rId3 and rId4.
  EXPECT_LT(rels.find("Id=\"rId1\" Type=\"" + std::string(ns::REL) + "/worksheet\" Target=\"worksheets/sheet1.xml\""),
            rels.find("Id=\"rId2\" Type=\"" + std::string(ns::REL) + "/styles\""));
  EXPECT_NE(rels.find("Id=\"rId3\" Type=\"" + std::string(ns::REL) + "/theme\""), std::string::npos);
  EXPECT_NE(rels.find("Id=\"rId4\" Type=\"" + std::string(ns::REL) + "/sharedStrings\""), std::string::npos);
  const std::string root = w.part("_rels/.rels");
  EXPECT_NE(root.find("Id=\"rId1\" Type=\"" + std::string(ns::REL) + "/officeDocument\" Target=\"xl/workbook.xml\""),
            std::string::npos);
  EXPECT_NE(root.find("Id=\"rId2\" Type=\"" + std::string(ns::COREREL) + "\" Target=\"docProps/core.xml\""),
            std::string::npos);
  EXPECT_NE(root.find("Id=\"rId3\" Type=\"" + std::string(ns::REL) + "/extended-properties\""), std::string::npos);
  // `count` is the number of cells that use shared strings and `uniqueCount` the number of
  // different strings. One text cell makes both 1.
  EXPECT_EQ(w.part("xl/sharedStrings.xml"), std::string(XML_DECLARATION) + "<sst xmlns=\"" + std::string(ns::MAIN) +
                                                "\" count=\"1\" uniqueCount=\"1\"><si><t>hello</t></si></sst>");
}

TEST(WriterWorkbook, WorkbookPart) {
  model::Workbook wb = with_sheets({"First", "Second", "Third"});
  // Three sheets cover the three visibility states. The visible one in the middle is written
  // without a `state` attribute, as that is the default.
  sheet_of(wb, 0).visibility = model::SheetVisibility::Hidden;
  sheet_of(wb, 2).visibility = model::SheetVisibility::VeryHidden;
  wb.active_sheet = 0;  // hidden: the first visible sheet is active instead
  wb.date_system = model::DateSystem::D1904;
  wb.protected_structure = true;
  const testing::Written w = save(wb);
  const std::string book = w.part("xl/workbook.xml");
  // `activeTab` counts from 0 and includes hidden sheets, so "Second" is tab 1, while `sheetId`
  // counts from 1. The elements stand in the order the file format requires.
  EXPECT_EQ(book, std::string(XML_DECLARATION) + "<workbook xmlns=\"" + std::string(ns::MAIN) + "\" xmlns:r=\"" +
                      std::string(ns::REL) +
                      "\"><workbookPr date1904=\"1\"/><workbookProtection lockStructure=\"1\"/><bookViews>"
                      "<workbookView activeTab=\"1\"/></bookViews><sheets>"
                      "<sheet name=\"First\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"
                      "<sheet name=\"Second\" sheetId=\"2\" r:id=\"rId2\"/>"
                      "<sheet name=\"Third\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/></sheets>"
                      "<calcPr calcId=\"191029\"/></workbook>");
  // The text `<sheetView ` is 11 characters long, so the sum is the position of the attribute
  // inside that tag. If the tag were missing, npos + 11 would wrap round to 10 and the comparison
  // would fail.
  EXPECT_EQ(w.part("xl/worksheets/sheet2.xml").find("tabSelected"),
            w.part("xl/worksheets/sheet2.xml").find("<sheetView tabSelected=\"1\"") + 11);
  // The active tab and the selected sheet have to agree: sheet 1 was the stored active sheet, but
  // it is hidden and so must not be marked as selected.
  EXPECT_EQ(w.part("xl/worksheets/sheet1.xml").find("tabSelected"), std::string::npos);

  model::Workbook lone = with_sheets({"Only"});
  // A workbook must show at least one sheet. When every sheet is hidden, the first is written as
  // visible, without `state`, and becomes the active tab.
  sheet_of(lone).visibility = model::SheetVisibility::Hidden;
  // The legacy password form is a 16-bit hash, written as hexadecimal digits: 0xBEEF becomes
  // "BEEF".
  lone.structure_password = model::PasswordHash{model::PasswordHash::Legacy{0xBEEF}};
  lone.protected_structure = true;
  const std::string lone_book = save(lone).part("xl/workbook.xml");
  EXPECT_NE(lone_book.find("<sheet name=\"Only\" sheetId=\"1\" r:id=\"rId1\"/>"), std::string::npos);
  EXPECT_NE(lone_book.find("<workbookView activeTab=\"0\"/>"), std::string::npos);
  EXPECT_NE(lone_book.find("<workbookProtection workbookPassword=\"BEEF\" lockStructure=\"1\"/>"), std::string::npos);
}

TEST(WriterWorkbook, CalculationSettings) {
  struct Case {
    model::CalcSettings calc;
    bool uncached_formula;
    const char* element;
  };
  // Default settings write nothing but `calcId`. The last case writes the iteration count and step
  // though iteration is off, so those values survive a save, and its final `true` turns into
  // `fullPrecision="0"`.
  const Case cases[] = {
      {{}, false, "<calcPr calcId=\"191029\"/>"},
      {{model::CalcMode::Manual, true, 100, 0.001, false}, false,
       "<calcPr calcId=\"191029\" calcMode=\"manual\" iterate=\"1\" iterateCount=\"100\" iterateDelta=\"0.001\"/>"},
      {{model::CalcMode::AutomaticExceptTables, false, 50, 0.01, true}, true,
       "<calcPr calcId=\"191029\" calcMode=\"autoNoTable\" iterateCount=\"50\" iterateDelta=\"0.01\" fullPrecision=\"0\" "
       "fullCalcOnLoad=\"1\"/>"},
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    wb.calc = c.calc;
    // No cached result is passed, so the formula cell has no value to show. That is what adds
    // `fullCalcOnLoad="1"`, which makes the spreadsheet program calculate when it opens the file.
    if (c.uncached_formula) put_formula(wb, "A1", "1+1");
    EXPECT_NE(save(wb).part("xl/workbook.xml").find(c.element), std::string::npos) << c.element;
  }
}

TEST(WriterWorkbook, DefinedNames) {
  model::Workbook wb = with_sheets({"My Sheet", "Two", "Three"});
  // A name is identified by its text without regard to case, together with its scope. The first
  // entry with a given key wins, and scoped "Total" is kept beside the global one. Newer functions
  // such as XLOOKUP must be written with the `_xlfn.` prefix.
  wb.names = {
      model::DefinedName{"Total", std::nullopt, "SUM('My Sheet'!$A:$A)", "a <note>", false},
      model::DefinedName{"TOTAL", std::nullopt, "1", "", false},       // same key: dropped
      model::DefinedName{"Total", 0, "XLOOKUP(1,A:A,B:B)", "", true},  // scoped: a different key
      model::DefinedName{"Far", 5, "1", "", false},                     // no such sheet: dropped
      model::DefinedName{"", std::nullopt, "1", "", false},             // no name: dropped
  };
  // The pair is given in reverse, 2 then 0, and the writer puts it in order: `$A:$C`. The row pair
  // 0, 0 is the single row `$1:$1`. Columns come before rows in the combined name.
  sheet_of(wb, 0).print.title_cols = std::make_pair(2u, 0u);
  sheet_of(wb, 0).print.title_rows = std::make_pair(0u, 0u);
  // Rows and columns count from 0 in the model and from 1 in the file, so {9, 3} becomes `$D$10`.
  // "Two" needs no quotes, while "My Sheet" does because of its space.
  sheet_of(wb, 1).print.print_area = core::RangeRef{{0, 0}, {9, 3}};
  const std::string names = between(save(wb).part("xl/workbook.xml"), "<definedNames>", "</definedNames>");
  EXPECT_EQ(names,
            "<definedName name=\"Total\" comment=\"a &lt;note&gt;\">SUM('My Sheet'!$A:$A)</definedName>"
            "<definedName name=\"Total\" localSheetId=\"0\" hidden=\"1\">_xlfn.XLOOKUP(1,A:A,B:B)</definedName>"
            "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'My Sheet'!$A:$C,'My Sheet'!$1:$1</definedName>"
            "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Two!$A$1:$D$10</definedName>");

  // A sheet's autofilter is also named, hidden, unless the workbook names it already.
  sheet_of(wb, 0).autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {9, 3}}, {}};
  sheet_of(wb, 2).autofilter = model::AutoFilter{core::RangeRef{{1, 1}, {4, 1}}, {}};
  // The workbook already carries a filter name for sheet 2, so none may be generated from that
  // sheet's own autofilter, B2:B5. Two definitions with the same name and scope would clash.
  wb.names.mut().push_back(model::DefinedName{"_xlnm._FilterDatabase", 2, "Three!$A$1", "", true});
  const std::string filtered = between(save(wb).part("xl/workbook.xml"), "<definedNames>", "</definedNames>");
  EXPECT_NE(filtered.find("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                          "'My Sheet'!$A$1:$D$10</definedName>"),
            std::string::npos)
      << filtered;
  // One name is generated for sheet 0 and one is kept for sheet 2, whose stored formula
  // `Three!$A$1` must come through unchanged.
  EXPECT_EQ(testing::occurrences(filtered, "_xlnm._FilterDatabase"), 2u) << filtered;
  EXPECT_NE(filtered.find("localSheetId=\"2\" hidden=\"1\">Three!$A$1<"), std::string::npos) << filtered;
}

TEST(WriterWorkbook, DocumentPropertiesThemeAndMacros) {
  model::Workbook wb = model::new_workbook();
  wb.props.title = "T & U";
  wb.props.company = "ACME";
  // An empty theme name is replaced by "Plenk", which then appears in the theme, colour, font and
  // format scheme names.
  wb.theme.mut().name = "";
  // Slots 4 and 5 of the colour table are accent 1 and accent 2. The dark and light colours come
  // before them and keep their defaults, which the check on `dk1` and `lt1` confirms.
  wb.theme.mut().colors[4] = 0xFF8800;
  wb.theme.mut().colors[5] = 0x0A0B0C;
  wb.vba_project = model::Bytes{1, 2, 3};
  testing::Written w = save(wb);
  // Only the title is set, so no other property element may appear. The ampersand has to be
  // escaped.
  EXPECT_EQ(w.part("docProps/core.xml"),
            std::string(XML_DECLARATION) + "<cp:coreProperties xmlns:cp=\"" + std::string(ns::CORENS) + "\" xmlns:dc=\"" +
                std::string(ns::DCNS) + "\" xmlns:dcterms=\"" + std::string(ns::DCTERMSNS) + "\" xmlns:dcmitype=\"" +
                std::string(ns::DCMITYPENS) + "\" xmlns:xsi=\"" + std::string(ns::XSINS) +
                "\"><dc:title>T &amp; U</dc:title></cp:coreProperties>");
  EXPECT_NE(w.part("docProps/app.xml").find("<Application>Quorvel</Application><Company>ACME</Company></Properties>"),
            std::string::npos);
  const std::string theme = w.part("xl/theme/theme1.xml");
  EXPECT_EQ(testing::occurrences(theme, "name=\"Plenk\""), 4u);  // theme, colours, fonts, format scheme
  EXPECT_NE(theme.find("<a:accent1><a:srgbClr val=\"FF8800\"/></a:accent1><a:accent2><a:srgbClr val=\"0A0B0C\"/>"),
            std::string::npos);
  EXPECT_NE(theme.find("<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"),
            std::string::npos);
  EXPECT_FALSE(w.has("xl/vbaProject.bin"));  // not in a plain .xlsx

  // The same workbook saved as a macro file now keeps its project. The part alone is not enough:
  // the main content type and a relationship of the workbook have to announce it too.
  w = save(wb, XlsxKind::Xlsm);
  EXPECT_EQ(w.part("xl/vbaProject.bin"), std::string("\x01\x02\x03", 3));
  EXPECT_NE(w.part("[Content_Types].xml").find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), std::string::npos);
  EXPECT_NE(w.part("xl/_rels/workbook.xml.rels").find(std::string(ns::MSREL) + "vbaProject"), std::string::npos);

  model::Workbook plain = model::new_workbook();
  // Without any properties the core part is still written, with an empty root element, while
  // `Company` is left out of the app part. The template content type follows from the kind passed
  // to the save.
  const testing::Written empty_props = save(plain, XlsxKind::Xltx);
  EXPECT_NE(empty_props.part("docProps/core.xml").find("\"></cp:coreProperties>"), std::string::npos);
  EXPECT_EQ(empty_props.part("docProps/app.xml").find("<Company>"), std::string::npos);
  EXPECT_NE(empty_props.part("[Content_Types].xml").find("spreadsheetml.template.main+xml"), std::string::npos);
}

TEST(WriterWorkbook, CheckboxStylesAddTheFeatureBag) {
  model::Workbook wb = model::new_workbook();
  model::Style box = model::default_style();
  box.set_num_fmt("checkbox");
  // Adding the style to the table is enough: no cell uses it, yet the feature bag is written,
  // because the checkbox extension in the styles part refers to it by index.
  model::intern_style(wb.styles.mut(), box);
  const testing::Written w = save(wb);
  EXPECT_NE(w.part("xl/featurePropertyBag/featurePropertyBag.xml").find("<bag type=\"Checkbox\"/>"), std::string::npos);
  EXPECT_NE(w.part("xl/_rels/workbook.xml.rels").find(std::string(ns::FPBREL)), std::string::npos);
}

TEST(WriterWorkbook, DynamicArrayMetadata) {
  model::Workbook wb = model::new_workbook();
  // SEQUENCE(2) returns more than one value, so the cell is a dynamic array formula and needs the
  // metadata part that marks it as one.
  put_formula(wb, "A1", "SEQUENCE(2)", num(1));
  const testing::Written w = save(wb);
  const std::string meta = w.part("xl/metadata.xml");
  // The part has a fixed text, and checking its exact length catches any edit to it without
  // repeating all of it here.
  EXPECT_EQ(meta.size(), 732u);
  EXPECT_NE(meta.find("{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}"), std::string::npos);
  EXPECT_NE(w.part("xl/_rels/workbook.xml.rels").find("/sheetMetadata\" Target=\"metadata.xml\""), std::string::npos);
}

TEST(WriterWorkbook, CellPicturesAndTheirLimits) {
  const auto one_picture = [](model::Workbook& wb, std::string_view a1, model::SharedCellPicture p) {
    const core::CellRef c = at(a1);
    // Row and column go in separately, and the picture is a shared pointer that is moved into the
    // sheet, so its bytes are not copied.
    model::put_cell_picture(sheet_of(wb), c.row, c.col, std::move(p));
  };
  model::Workbook wb = model::new_workbook();
  one_picture(wb, "A1", testing::picture_of(testing::png_of(4, 4), "a <cat>"));
  // With both features in use the metadata part holds two types, the dynamic array type first. The
  // picture is therefore type 2, and its reference reads `t="2" v="0"`: types count from 1, values
  // from 0.
  put_formula(wb, "B1", "SEQUENCE(2)", num(1));  // dynamic arrays too
  const testing::Written w = save(wb);
  EXPECT_TRUE(w.has("xl/media/cellImage1.png"));
  // The alt text is stored as the last value of the rich value and must be escaped like any other
  // text.
  EXPECT_NE(w.part("xl/richData/rdrichvalue.xml").find("<rv s=\"0\"><v>0</v><v>5</v><v>a &lt;cat&gt;</v></rv>"),
            std::string::npos);
  const std::string meta = w.part("xl/metadata.xml");
  EXPECT_NE(meta.find("<metadataTypes count=\"2\"><metadataType name=\"XLDAPR\""), std::string::npos);
  EXPECT_NE(meta.find("<valueMetadata count=\"1\"><bk><rc t=\"2\" v=\"0\"/></bk></valueMetadata>"), std::string::npos);
  EXPECT_NE(w.part("[Content_Types].xml").find("<Default Extension=\"png\" ContentType=\"image/png\"/>"),
            std::string::npos);

  struct Case {
    std::vector<model::Bytes> pictures;
    FileError::Kind kind;
    const char* message;  // nullptr: the save succeeds
  };
  // 16 MiB is 16 × 1,048,576 = 16,777,216 bytes. An image of exactly that size passes and one more
  // byte fails. `png_of` fills up with zeros after the header, since nothing further is read.
  const model::Bytes limit = testing::png_of(10, 10, 16'777'216);
  const model::Bytes over = testing::png_of(10, 10, 16'777'217);
  // Nine of these make 135 MiB, which breaks the 128 MiB limit for the workbook although each
  // image stays below 16 MiB.
  const model::Bytes fifteen = testing::png_of(10, 10, 15 * 1'048'576);
  // The GIF case is passed with the MIME type `image/png`, so its refusal shows that the bytes
  // decide and not the declared type. A picture of 10000 by 10 has just 100,000 pixels and fails
  // on its side length alone.
  const Case cases[] = {
      {{limit}, FileError::Zip, nullptr},
      {{over}, FileError::TooLarge, "cell pictures exceed the 16 MiB image or 128 MiB workbook limit"},
      {std::vector<model::Bytes>(9, fifteen), FileError::TooLarge,
       "cell pictures exceed the 16 MiB image or 128 MiB workbook limit"},
      {{model::Bytes{'G', 'I', 'F', '8', '9', 'a'}}, FileError::Invalid,
       "cell pictures must be PNG/JPEG with at most 8192 pixels per side and 16 million pixels"},
      {{testing::png_of(10000, 10)}, FileError::Invalid,
       "cell pictures must be PNG/JPEG with at most 8192 pixels per side and 16 million pixels"},
  };
  for (const Case& c : cases) {
    model::Workbook book = model::new_workbook();
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      // Each picture gets its own row in column A, so that all of them count towards the total and
      // none replaces another.
      model::put_cell_picture(sheet_of(book), static_cast<std::uint32_t>(i), 0, testing::picture_of(c.pictures[i]));
    }
    const auto result = write_xlsx(book, XlsxKind::Xlsx);
    if (c.message == nullptr) {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok()) << c.message;
      EXPECT_EQ(result.error(), (FileError{c.kind, c.message}));
    }
  }
}

// A save that the package reader of this program would refuse is refused before it is written.
TEST(WriterWorkbook, RefusesPackagesBeyondTheReadLimits) {
  // 10,000 small cell pictures make more than 10,000 entries.
  model::Workbook many = model::new_workbook();
  // The pictures are identical, yet each takes an entry of its own: 10,000 of them plus 15 other
  // parts give the 10,015 in the message. At 40 bytes each they stay far from the size limits.
  for (std::uint32_t i = 0; i < 10'000; ++i) {
    model::put_cell_picture(sheet_of(many), i, 0, testing::picture_of(testing::png_of(1, 1)));
  }
  const auto entries = write_xlsx(many, XlsxKind::Xlsx);
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error(), (FileError{FileError::TooLarge, "the workbook would need 10015 package entries, more "
                                                             "than the 10000 that can be opened again"}));

  // A macro project is stored as it is: one of 64 MiB passes, one byte more does not.
  model::Workbook project = model::new_workbook();
  // 67,108,864 bytes are exactly 64 MiB. The kind has to be Xlsm here, because a plain .xlsx
  // leaves the project out and the limit would not be reached.
  project.vba_project = model::Bytes(67'108'864, 0);
  EXPECT_TRUE(write_xlsx(project, XlsxKind::Xlsm).ok());
  project.vba_project->push_back(0);
  const auto part = write_xlsx(project, XlsxKind::Xlsm);
  ASSERT_FALSE(part.ok());
  EXPECT_EQ(part.error(), (FileError{FileError::TooLarge, "part xl/vbaProject.bin would be 67108865 bytes, more than "
                                                          "the 67108864 bytes a part can have to be opened again"}));
}

TEST(WriterWorkbook, PackageLimitsAtTheirBoundaries) {
  // Builds parts named p0, p1 and so on, each filled with `size` characters, so the limits can be
  // tested directly without a workbook that large.
  const auto parts_of = [](std::size_t count, std::size_t size) {
    PackageParts parts;
    for (std::size_t i = 0; i < count; ++i) add_part(parts, "p" + std::to_string(i), std::nullopt, std::string(size, 'x'));
    return parts;
  };
  // The result is an optional error, so false means within the limits. The content types part
  // counts as an entry even when its text is empty: 9,999 parts make exactly 10,000 entries, and
  // 10,000 parts make one too many.
  EXPECT_FALSE(check_package_limits(parts_of(9'999, 1), ""));
  EXPECT_TRUE(check_package_limits(parts_of(10'000, 1), ""));
  // Four parts of 64 MiB and content types of 0 bytes: exactly 256 MiB.
  EXPECT_FALSE(check_package_limits(parts_of(4, 67'108'864), ""));
  // The content types text counts towards the total as well: 4 × 67,108,864 + 1 = 268,435,457
  // bytes, one more than allowed.
  const auto total = check_package_limits(parts_of(4, 67'108'864), "x");
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, (FileError{FileError::TooLarge, "the package would expand to 268435457 bytes, more than the "
                                                    "268435456 bytes that can be opened again"}));
  // A single part of this size is far below the 256 MiB total, so the refusal can come only from
  // the limit for one part, and its message names the part.
  const auto one = check_package_limits(parts_of(1, 67'108'865), "");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->message, "part p0 would be 67108865 bytes, more than the 67108864 bytes a part can have to be opened again");
}

}  // namespace
}  // namespace quorvel::xlsx
