/*
 * Checks how the bytes of a file become a workbook. The name's extension and the content together
 * choose the reader, and load_workbook_bytes puts the size limit, the password step and the
 * package check around it, while read_workbook_of_kind reads without that package check. Further
 * tests cover the pieces around a load: Base64 payloads, the sheet name taken from the file name,
 * the warning text shown to the user and the row heights fitted afterwards. Refusals are compared
 * by their exact wording, so a changed message has to be changed here too.
 */
#include "engine/open_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/file/save.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/tests/binary_workbook_builder.hpp"

namespace quorvel::engine {
namespace {

// A missing fixture gives an empty string and a recorded failure, and the test goes on. ASSERT
// can't be used here, because it returns without a value.
std::string fixture(const std::string& name) {
  std::ifstream in("../tools/tests/scripts/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << "fixture " << name << " missing (tests run from the engine folder)";
  return s.str();
}

// Letter case is ignored and only the last extension of the last path component counts:
// "a.csv.bak" is judged by "bak", and "dir.csv/report" has none. A name that merely starts with a
// dot, such as ".csv", has no extension either, and neither does one with a byte that is not
// UTF-8.
TEST(ExtensionKind, ByTheLastExtensionOfTheFileName) {
  const struct {
    const char* path;
    ExtensionKind kind;
  } cases[] = {
      {"a.xlsx", ExtensionKind::Xlsx},   {"C:/w/B.XLSM", ExtensionKind::Xlsx}, {"t.xltx", ExtensionKind::Xlsx},
      {"t.xltm", ExtensionKind::Xlsx},   {"old.xls", ExtensionKind::Xls},      {"old.XLT", ExtensionKind::Xls},
      {"bin.xlsb", ExtensionKind::Xlsb}, {"o.ods", ExtensionKind::Ods},        {"data.CSV", ExtensionKind::Csv},
      {"d.tsv", ExtensionKind::Tsv},     {"d.tab", ExtensionKind::Tsv},        {"Q1 [plan].txt", ExtensionKind::Tsv},
      {"w.json", ExtensionKind::Json},   {"w.scjson", ExtensionKind::Json},    {"p.htm", ExtensionKind::Html},
      {"p.html", ExtensionKind::Html},   {"report", ExtensionKind::None},      {".csv", ExtensionKind::None},
      {"dir/..", ExtensionKind::None},   {"dir/", ExtensionKind::None},        {"a.csv.bak", ExtensionKind::None},
      {"x.pdf", ExtensionKind::None},    {"a.c\xFFsv", ExtensionKind::None},   {"dir.csv/report", ExtensionKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_kind(c.path), c.kind) << c.path;
}

// White space is skipped, padding may be missing, and a lowercase "data:" prefix is dropped up to
// its comma; without a comma the payload is refused. Other characters outside the standard
// alphabet, "-" included, give nullopt. Leftover bits are discarded: "QQ" holds 12 bits and gives
// the one byte "A", while "Q" holds only 6 and gives an empty result, which is not a failure.
TEST(Base64Payload, LenientDecoding) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"aGVsbG8=", "hello"},
      {"aGVsbG8", "hello"},
      {"aGVs\r\nbG8=", "hello"},
      {" a G V s b G 8 = ", "hello"},
      {"data:application/octet-stream;base64,aGVsbG8=", "hello"},
      {"data:nocomma", std::nullopt},
      {"Data:x,aGVsbG8=", std::nullopt},
      {"aGVs*bG8=", std::nullopt},
      {"aGVsbG8-", std::nullopt},
      {"", ""},
      {"/w==", "\xFF"},
      {"QQ", "A"},
      {"Q", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64_payload(c.text), c.bytes) << c.text;
}

TEST(Base64, EncodesPaddedWithoutLineBreaks) {
  EXPECT_EQ(encode_base64(""), "");
  EXPECT_EQ(encode_base64("A"), "QQ==");
  EXPECT_EQ(encode_base64("AB"), "QUI=");
  EXPECT_EQ(encode_base64("ABC"), "QUJD");
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(char(i));
    return s;
  }();
  // The 256 bytes encode to 344 characters, longer than the 76 of a MIME line, so an encoder that
  // wraps lines would show here. The input also takes every byte value through both directions.
  const std::string text = encode_base64(all);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(decode_base64_payload(text), all);
}

// The folder and extension go, then characters that a sheet name can't hold, such as brackets, "*"
// and "?", and apostrophes at the ends. The rest is cut to 31 characters: the 36 of the long case
// end at "01234". "Sheet1" is the result when nothing is left, when the name is not valid UTF-8,
// and for "History", which Excel reserves.
TEST(ImportedSheetName, FromTheFileStem) {
  const struct {
    const char* name;
    const char* sheet;
  } cases[] = {
      {"Q1 [plan].txt", "Q1 plan"},
      {"History.csv", "Sheet1"},
      {"'Notes'.csv", "Notes"},
      {"data.CSV", "data"},
      {"C:/in/a*b?c.csv", "abc"},
      {"''''.csv", "Sheet1"},
      {"abcdefghijklmnopqrstuvwxyz0123456789.csv", "abcdefghijklmnopqrstuvwxyz01234"},
      {"\xC3\xA9t\xC3\xA9.csv", "\xC3\xA9t\xC3\xA9"},
      {"bad\xFF.csv", "Sheet1"},
  };
  for (const auto& c : cases) {
    model::Workbook wb = model::new_workbook();
    name_imported_sheet(wb, c.name);
    EXPECT_EQ(wb.sheets[0]->name, c.sheet) << c.name;
  }
}

// The password notice is taken out before the counting. With the notice and six warnings, five are
// shown and the last line counts 1; with eight warnings it counts 3. If nothing remains the result
// is nullopt, not an empty text.
TEST(OpenWarningText, ShowsFiveWithoutThePasswordNotice) {
  const std::string notice(PASSWORD_NOTICE);
  const struct {
    std::vector<std::string> warnings;
    std::optional<std::string> text;
  } cases[] = {
      {{}, std::nullopt},
      {{notice}, std::nullopt},
      {{"a"}, "a"},
      {{notice, "a", "b"}, "a\n\nb"},
      {{"1", "2", "3", "4", "5"}, "1\n\n2\n\n3\n\n4\n\n5"},
      {{notice, "1", "2", "3", "4", "5", "6"}, "1\n\n2\n\n3\n\n4\n\n5\n\n1 additional import warnings."},
      {{"1", "2", "3", "4", "5", "6", "7", "8"}, "1\n\n2\n\n3\n\n4\n\n5\n\n3 additional import warnings."},
  };
  for (const auto& c : cases) EXPECT_EQ(open_warning_text(c.warnings), c.text) << c.warnings.size();
}

// A wrong password gets a fixed text without the file name; the other two errors name the file and
// carry the detail they were made with.
TEST(WrongPasswordMessage, WordsEachDecryptionError) {
  EXPECT_EQ(wrong_password_message("a.xlsx", xlsx::EncryptionError::wrong_password()),
            "The password is incorrect. Check that Caps Lock is off and try again.");
  EXPECT_EQ(wrong_password_message("a.xlsx", xlsx::EncryptionError::unsupported("RC4")),
            "'a.xlsx' uses RC4 encryption, which Quorvel can't open yet. Remove the password in Excel and try again.");
  EXPECT_EQ(wrong_password_message("a.xlsx", xlsx::EncryptionError::damaged("short stream")),
            "We can't open 'a.xlsx': the encrypted file is damaged (short stream).");
}

// Each content is tried under its own extension and as .xlsx; the message has to be the same, so
// renaming a file does not change the outcome.
TEST(LoadWorkbookBytes, BinaryWorkbooksAreRefusedByContent) {
  const std::string legacy =
      "Legacy binary workbooks are disabled in Quorvel Dozev; convert a trusted copy to .xlsx first";
  for (const char* name : {"file_legacy.xls", "file_legacy_renamed.xlsx"}) {
    auto loaded = load_workbook_bytes(name, fixture(name), std::nullopt, false);
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_EQ(loaded.error(), legacy) << name;
  }
  // The binary-workbook package: the package check refuses its workbook.bin before the reader runs,
  // and the reader on its own refuses the content too.
  for (const char* name : {"file_binary.xlsb", "file_binary_renamed.xlsx"}) {
    auto loaded = load_workbook_bytes(name, fixture(name), std::nullopt, false);
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_EQ(loaded.error(),
              "Macros, ActiveX, embedded OLE objects and binary workbooks are disabled in Ombrisk Dozev; the original "
              "file was not changed")
        << name;
    auto direct = read_workbook_of_kind(name, fixture(name), false);
    ASSERT_FALSE(direct.ok()) << name;
    EXPECT_EQ(direct.error(), legacy) << name;
  }
}

// Content without the ZIP mark goes to a package reader by its name; a package found in it passes the
// package check first, as any package does. Without the check (read_workbook_of_kind) a .xlsb name
// reaches the XLSB reader.
TEST(LoadWorkbookBytes, PackagesAfterOtherBytesAreChecked) {
  namespace t = xlsx::testing;
  // One row with one numeric cell, the 4 that is looked for in A1 below.
  const std::string data = t::xlsb_row(0) + t::xlsb_rec(5, t::xlsb_cell_head(0) + t::le_f64(4));
  const std::string xlsb = t::xlsb_package_of({{"Data", data}}, {}, false, "junk before it ");
  auto checked = load_workbook_bytes("book.xlsb", xlsb, std::nullopt, false);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(),
            "Macros, ActiveX, embedded OLE objects and binary workbooks are disabled in Ombrisk Dozev; the original "
            "file was not changed");
  auto direct = read_workbook_of_kind("book.xlsb", xlsb, false);
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(model::get_cell(direct->workbook.sheets[0]->cells, 0, 0)->value, core::Value::number(4));
  ASSERT_FALSE(direct->warnings.empty());
  // Only the start of the warning is fixed: rfind from position 0 returns 0 just when the text
  // begins with this prefix.
  EXPECT_EQ(direct->warnings[0].rfind("XLSB data-only import:", 0), 0u);

  t::ZipOptions junk;
  junk.preamble = "junk ";
  // There is no xl/workbook.xml in this package, so the refusal has to come from its list of parts
  // and not from reading a workbook.
  const std::string active = t::build_zip({{"[Content_Types].xml", "<Types/>"}, {"xl/vbaProject.bin", "x"}}, junk);
  auto refused = load_workbook_bytes("book.xlsx", active, std::nullopt, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Macros, ActiveX, embedded OLE objects and binary workbooks are disabled in Ombrisk Dozev; the original "
            "file was not changed");
}

// A workbook that links to another one names what is refused: its external links.
TEST(LoadWorkbookBytes, AWorkbookWithExternalLinksIsRefusedAsSuch) {
  namespace t = xlsx::testing;
  // The link shows up in four places: the content type, the workbook's relationship, the part
  // itself and that part's own relationship to an outside file. The message must speak of external
  // links and not be the general one about macros and embedded objects.
  const std::string package = t::build_zip({
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
       "PartName=\"/xl/externalLinks/externalLink1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml\"/></Types>"},
      {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/externalLink\" Target=\"externalLinks/externalLink1.xml\"/></Relationships>"},
      {"xl/externalLinks/externalLink1.xml", "<externalLink/>"},
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"x/externalLinkPath\" Target=\"other.xlsx\" "
       "TargetMode=\"External\"/></Relationships>"},
  });
  auto refused = load_workbook_bytes("linked.xlsx", package, std::nullopt, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "External links are disabled in Ombrisk Dozev");
}

// The three outcomes of one encrypted file: no password, a wrong one and the right one. The two
// passwords differ only in the case of the first letter, so the comparison must be case-sensitive.
// The message names the file as the caller gave it, not as the fixture is called.
TEST(LoadWorkbookBytes, EncryptedPackagesNeedTheirPassword) {
  const std::string bytes = fixture("file_octool_agile.xlsx");
  auto without = load_workbook_bytes("b.xlsx", bytes, std::nullopt, false);
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error(), "'b.xlsx' is password-protected. Enter its password to open it.");
  auto wrong = load_workbook_bytes("b.xlsx", bytes, std::string_view("Secret"), false);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "The password is incorrect. Check that Caps Lock is off and try again.");
  auto right = load_workbook_bytes("b.xlsx", bytes, std::string_view("secret"), false);
  ASSERT_TRUE(right.ok()) << right.error();
  ASSERT_FALSE(right->warnings.empty());
  // The notice has to be the first warning, ahead of those that the reader adds.
  EXPECT_EQ(right->warnings.front(), PASSWORD_NOTICE);
}

// For .csv the delimiter comes from the content: "a;2" and "1;b" give ";". In data.tsv and
// notes.txt the tab wins over the other separator present; had ";" split "a;b\t1", B1 would not be
// a number. The .xlsx name holds plain text without a ZIP mark and is imported as text with
// commas. With as_text set, the "1" of raw.csv stays a text.
TEST(LoadWorkbookBytes, TextImportsByExtensionAndContent) {
  const struct {
    const char* name;
    const char* bytes;
    bool as_text;
    const char* sheet;
    std::uint8_t delimiter;
    bool b1_number;
  } cases[] = {
      {"data.csv", "a;2\r\n1;b\r\n", false, "data", ';', true}, {"data.tsv", "a;b\t1\r\n", false, "data", '\t', true},
      {"notes.txt", "a,b\tx\r\n", false, "notes", '\t', false}, {"plain.xlsx", "a,1\r\n", false, "plain", ',', true},
      {"raw.csv", "a,1\r\n", true, "raw", ',', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_workbook_bytes(c.name, c.bytes, std::nullopt, c.as_text);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_TRUE(loaded->warnings.empty());
    EXPECT_EQ(loaded->workbook.sheets[0]->name, c.sheet);
    EXPECT_EQ(loaded->workbook.csv_delimiter, c.delimiter);
    const model::Cell* b1 = model::get_cell(loaded->workbook.sheets[0]->cells, 0, 1);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1->value.is_number(), c.b1_number);
  }
}

// Only lost content is worth a warning. Blank lines, records of empty fields and trailing empty
// fields beyond the grid pass silently, while a single filled field out there brings the notice.
TEST(LoadWorkbookBytes, RecordsAndFieldsBeyondTheGridAreReported) {
  const std::string rows_notice =
      "The file has more records than a sheet has rows; only the first 1,048,576 were imported.";
  const std::string fields_notice =
      "Some records have more fields than a sheet has columns; only the first 16,384 fields of each were imported.";
  // Fills each of the 1,048,576 rows, so whatever a case appends falls past the last one.
  std::string exact_rows;
  for (int i = 0; i < 1'048'576; ++i) exact_rows += "1\n";
  // The commas alone make 16,384 empty fields; an appended "x" fills the last one that fits, and
  // ",y" adds number 16,385.
  const std::string wide(16'383, ',');  // 16,384 fields

  const struct {
    std::string label, bytes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"blank lines past the grid", exact_rows + "\n,\n", {}},
      {"a record past the grid", exact_rows + "\n2\n", {rows_notice}},
      {"all fields fit", wide + "x\n", {}},
      {"empty fields past the grid", wide + "x,,,\n", {}},
      {"a field past the grid", wide + "x,y\n", {fields_notice}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto loaded = load_workbook_bytes("big.csv", c.bytes, std::nullopt, false);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->warnings, c.warnings);
  }
}

TEST(LoadWorkbookBytes, OversizedPayloadIsRefused) {
  // 128 MiB is 134,217,728 bytes, so this is one byte more.
  const std::string big(static_cast<std::size_t>(134'217'729), 'a');
  auto loaded = load_workbook_bytes("big.csv", big, std::nullopt, false);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Input exceeds the 128 MiB local limit");
}

TEST(Macros, RefusedOnOpenAndOnSave) {
  model::Workbook wb = model::new_workbook();
  EXPECT_FALSE(refuse_macros(wb).has_value());
  // A project of zero bytes still counts: its presence decides, not its size.
  wb.vba_project = model::Bytes{};
  EXPECT_EQ(refuse_macros(wb).value_or(""), "Macro-containing workbooks are disabled in Quorvel Dozev");
  // Saving is refused whatever the target, including .csv and .html, instead of writing the file
  // without the project.
  for (const char* name : {"a.xlsx", "a.xlsm", "a.csv", "a.html"}) {
    auto encoded = encode_workbook_for_name(wb, name);
    ASSERT_FALSE(encoded.ok()) << name;
    EXPECT_EQ(encoded.error(), "Macro-containing workbooks are disabled in Quorvel Dozev");
  }
}

// Row 0 has a small font and a stored height, row 1 the same height with a 30-point font, and row
// 7 a height but no cells. Only row 1 may change.
TEST(FitRowsAfterLoad, KeepsAStoredHeightUnlessTheFitIsTaller) {
  model::Workbook wb = model::new_workbook();
  model::Style big = model::default_style();
  big.font.size = 30.0f;
  const std::uint32_t big_style = model::intern_style(wb.styles.mut(), big);
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::set_cell(sheet, 0, 0, model::Cell{core::Value::number(1), nullptr, 0});
  model::set_cell(sheet, 1, 0, model::Cell{core::Value::number(1), nullptr, big_style});
  // A quarter above the default, so a row that was reset to the default can be told from one that
  // kept its stored height.
  const float small = sheet.default_row_height + 0.25f;
  for (std::uint32_t row : {0u, 1u}) {
    model::LineInfo line;
    line.size = small;
    sheet.rows.insert_or_assign(row, line);
  }
  model::LineInfo empty_row;
  empty_row.size = 50.0f;
  sheet.rows.insert_or_assign(7, empty_row);
  fit_rows_after_load(wb);
  const model::Sheet& fitted = *wb.sheets[0];
  EXPECT_EQ(fitted.rows.lookup(0)->size, std::optional<float>(small)) << "the fit gave no height of its own";
  ASSERT_TRUE(fitted.rows.lookup(1)->size.has_value());
  // The half-point margin rules out a height that only moved by rounding; the large font must
  // really have raised the row.
  EXPECT_GT(*fitted.rows.lookup(1)->size, small + 0.5f) << "the taller fit stands";
  EXPECT_EQ(fitted.rows.lookup(7)->size, std::optional<float>(50.0f)) << "rows without cells are not touched";
}

// A CSV file's rows get the heights their texts need when opened: a quoted field of several lines
// raises its row, one-line fields leave every row at the default, whether the file is read whole or in
// pieces on several threads.
TEST(FitRowsAfterLoad, CsvRowsOfSeveralLines) {
  // Every record has a quoted comma, so the fields can't be found by splitting at commas alone.
  // Row numbers start at 0: these records fill rows 0 to 199,999, and a record appended after them
  // is row 200,000.
  std::string many;
  for (int i = 0; i < 200'000; ++i) many += std::to_string(i) + ",\"Lee, J\",cat-" + std::to_string(i % 7) + "\n";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::uint32_t> raised;
  } cases[] = {
      {"one-line fields", "a,\"b, c\"\n1,2\n", {}},
      {"a field of two lines", "a,\"b\nc\"\n1,2\n", {0}},
      {"a large file, one line each", many, {}},
      {"a large file, two lines far down", many + "x,\"two\nlines\"\n" + many, {200'000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_workbook_bytes("rows.csv", c.bytes, std::nullopt, false);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const model::Sheet& sheet = *loaded->workbook.sheets[0];
    std::vector<std::uint32_t> raised;
    for (const auto& [row, line] : sheet.rows) {
      // An entry without a size leaves the row at the default height, so only entries with one
      // count as raised.
      if (line.size) raised.push_back(row);
    }
    EXPECT_EQ(raised, c.raised);
  }
}

}  // namespace
}  // namespace quorvel::engine
