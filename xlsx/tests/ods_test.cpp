/*
 * Checks the ODS import from the outside in: saved LibreOffice files, the package, the XML
 * structure, counts and geometry, sheet names, values and cell text. Small builders nest strings
 * into a content.xml, which goes straight to read_ods_content or is zipped by package() for
 * read_ods. import_content and content_error run the import for tests that expect success or
 * failure, and the lookup helpers then read cells by zero-based row, column and sheet. Notices
 * shared by several tests are constants and must match the importer's wording exactly. The tests
 * share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "model/cell_store.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/ods_import.hpp"
#include "xlsx/sniff.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx::ods_test {
namespace {

using testing::build_zip;
using testing::TestEntry;

// The mimetype entry must hold exactly this. The tests below add a line break or a trailing space
// and expect a refusal.
constexpr std::string_view MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet";
// Expected as the first warning of an import, and as the only one when nothing had to be renamed
// or kept as text.
constexpr std::string_view DATA_ONLY =
    "ODS data-only import: formulas become their saved results and will not recalculate. Source formatting, "
    "charts, images and other features are not imported. Save a new .xlsx file; ODS saving is not supported.";
// Expected when a typed value or saved formula result could not be used, for example a float cell
// whose value is "abc".
constexpr std::string_view UNSUPPORTED =
    "Some ODS values or formula caches were unsupported or missing; their displayed text (or raw value) was "
    "kept as text. A formula without either is marked [Unavailable ODS formula result].";
// Expected once per import, however many sheets were renamed.
constexpr std::string_view RENAMED =
    "Some ODS sheet names were shortened or renamed to valid, unique XLSX sheet names.";
// One message covers three separate budgets, so ImportLimits has to exceed them one at a time to
// show that each is enforced.
constexpr std::string_view LIMIT =
    "ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)";

// Starts with a space because it is pasted right after the root element's name. Being a
// std::string, it also lets the literals around it be joined with +.
const std::string NAMESPACES =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

// A content.xml whose spreadsheet holds `tables`.
std::string doc(const std::string& tables) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content" + NAMESPACES +
         "><office:body><office:spreadsheet>" + tables +
         "</office:spreadsheet></office:body></office:document-content>";
}
// The name goes into the attribute unescaped, so it must not hold a double quote, "<" or "&"
// unless broken XML is wanted.
std::string table(const std::string& rows, const std::string& name = "Sheet1") {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}
// attrs is pasted straight after the element name and must begin with a space, as in "
// table:number-rows-repeated=\"2\"".
std::string row(const std::string& cells, const std::string& attrs = "") {
  return "<table:table-row" + attrs + ">" + cells + "</table:table-row>";
}
// Puts the cell at row 0, column 0 of the only sheet, which is where the value and text tests look
// for it.
std::string one_cell(const std::string& cell) { return doc(table(row(cell))); }
// attrs needs a leading space here too. The stream writes six significant digits by default, so
// pass short numbers: 1234567 would be written as 1.23457e+06.
std::string float_cell(double v, const std::string& attrs = "") {
  std::ostringstream s;
  s << "<table:table-cell office:value-type=\"float\" office:value=\"" << v << "\"" << attrs << "><text:p>" << v
    << "</text:p></table:table-cell>";
  return s.str();
}

// A plain manifest with no encryption-data element, so a package built with it counts as
// unencrypted.
const std::string MANIFEST =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
    "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
    "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";

// The mimetype entry goes first, as the OpenDocument format asks. Passing std::nullopt leaves the
// manifest out altogether, while any string is written as it is, even a malformed one.
std::string package(const std::string& content, std::optional<std::string> manifest = MANIFEST) {
  std::vector<TestEntry> entries{{"mimetype", std::string(MIMETYPE), false}, {"content.xml", content}};
  if (manifest) entries.emplace_back("META-INF/manifest.xml", *manifest);
  return build_zip(entries);
}

// For content that must import. On failure it records the error message and returns a new workbook
// with no warnings, because there is no value to move out of a failed result.
OdsReadOutput import_content(const std::string& content) {
  auto result = read_ods_content(content);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  if (!result) return OdsReadOutput{model::new_workbook(), {}};
  return std::move(result).value();
}

// For content that must be refused. If it imports after all, the marker error is returned, so the
// caller's comparison also fails and shows "<imported>" as the message.
FileError content_error(const std::string& content) {
  auto result = read_ods_content(content);
  EXPECT_FALSE(result.ok());
  return result.ok() ? FileError{FileError::Zip, "<imported>"} : result.error();
}

// Row and column count from zero, and null means that nothing is stored there. The sheet index is
// bounds-checked by at(), not by a test assertion.
const model::Cell* at(const OdsReadOutput& out, std::uint32_t r, std::uint32_t c, std::size_t sheet = 0) {
  return model::get_cell(out.workbook.sheets.at(sheet)->cells, r, c);
}
// A missing or non-text cell gives a marker rather than a crash, so a failed comparison shows what
// was found.
std::string text_at(const OdsReadOutput& out, std::uint32_t r, std::uint32_t c, std::size_t sheet = 0) {
  const model::Cell* cell = at(out, r, c, sheet);
  if (cell == nullptr) return "<none>";
  if (!cell->value.is_text()) return "<not text>";
  return cell->value.as_text();
}
// Dates, times and percentages are read through this as well, since they are stored as plain
// numbers. NAN equals nothing, so after a failed lookup the caller's EXPECT_EQ fails too.
double number_at(const OdsReadOutput& out, std::uint32_t r, std::uint32_t c, std::size_t sheet = 0) {
  const model::Cell* cell = at(out, r, c, sheet);
  EXPECT_TRUE(cell != nullptr && cell->value.is_number()) << "at " << r << "," << c;
  return cell != nullptr && cell->value.is_number() ? cell->value.as_number() : NAN;
}
std::string format_at(const OdsReadOutput& out, std::uint32_t r, std::uint32_t c, std::size_t sheet = 0) {
  const model::Cell* cell = at(out, r, c, sheet);
  if (cell == nullptr) return "<none>";
  return model::style_by_id(out.workbook.styles, cell->style).num_fmt_code();
}
// Counts stored cells only. Positions that were merely skipped or merged without a value do not
// add to it.
std::size_t cell_count(const OdsReadOutput& out, std::size_t sheet = 0) {
  return out.workbook.sheets.at(sheet)->cells.len();
}
// Compares the whole text, so a notice with any difference in wording counts as absent.
bool has_notice(const OdsReadOutput& out, std::string_view notice) {
  for (const auto& w : out.warnings) {
    if (w == notice) return true;
  }
  return false;
}

// A path that cannot be opened gives an empty string, not an error, so the fixture must exist
// relative to the working directory.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Files made by LibreOffice ------------------------------------------------------------------

TEST(OdsFixtures, LibreOfficeValues) {
  const std::string bytes = read_file("tests/fixtures/ods_lo_values.ods");
  // Tells a missing fixture apart from a failed import.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(sniff_format(bytes), FileKind::Ods);
  auto result = read_ods(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const OdsReadOutput& out = *result;

  ASSERT_EQ(out.workbook.sheets.size(), 3u);
  EXPECT_EQ(out.workbook.sheets[0]->name, "Values");
  EXPECT_EQ(out.workbook.sheets[1]->name, "Repeats");
  EXPECT_EQ(out.workbook.sheets[2]->name, "Third sheet");
  ASSERT_FALSE(out.warnings.empty());
  EXPECT_EQ(out.warnings[0], DATA_ONLY);

  EXPECT_EQ(text_at(out, 0, 0), "Label");
  EXPECT_EQ(number_at(out, 0, 1), 42.5);
  EXPECT_EQ(number_at(out, 0, 2), -7);
  // date_to_serial returns an optional; the star takes the serial, which is the number the cell
  // must hold.
  EXPECT_EQ(number_at(out, 1, 1), *core::date_to_serial(false, 2024, 2, 29));
  EXPECT_EQ(format_at(out, 1, 1), "yyyy-mm-dd");
  EXPECT_EQ(number_at(out, 1, 2), 1.5);
  // Durations are stored in days, so 1.5 is 36 hours. The [h] in the format shows hours past 24
  // instead of starting again at zero.
  EXPECT_EQ(format_at(out, 1, 2), "[h]:mm:ss.000");
  EXPECT_EQ(number_at(out, 2, 1), 0.125);
  EXPECT_EQ(format_at(out, 2, 1), "0.00%");
  EXPECT_EQ(at(out, 3, 1)->value, core::Value::boolean(true));
  EXPECT_EQ(at(out, 3, 2)->value, core::Value::boolean(false));
  // A formula keeps its saved result and is not a formula here.
  EXPECT_EQ(number_at(out, 4, 1), 35.5);
  // A cell can pass the number check and still carry a formula, so its absence is checked
  // separately.
  EXPECT_FALSE(at(out, 4, 1)->formula);
  // An error result shows its displayed text.
  EXPECT_EQ(text_at(out, 4, 2), "#DIV/0!");
  EXPECT_TRUE(has_notice(out, UNSUPPORTED));
  EXPECT_EQ(text_at(out, 5, 0), "two spaced words\nsecond line");
  EXPECT_EQ(text_at(out, 5, 1), "merged");
  // A merge is its first and last corner, both included, as zero-based row and column: rows 5 to 6
  // and columns 1 to 2, or B6:C7.
  EXPECT_EQ(out.workbook.sheets[0]->merges, (std::vector<core::RangeRef>{{{5, 1}, {6, 2}}}));

  // Repeated cells and rows.
  for (std::uint32_t r = 0; r < 3; ++r) {
    // The last argument selects the second sheet. In each of the three repeated rows columns 0 and
    // 1 hold 7 and column 5 holds the text after a gap.
    EXPECT_EQ(number_at(out, r, 0, 1), 7);
    EXPECT_EQ(number_at(out, r, 1, 1), 7);
    EXPECT_EQ(text_at(out, r, 5, 1), "end");
  }
  EXPECT_EQ(text_at(out, 7, 0, 1), "after gap");
  // Three rows of three values make 9, and "after gap" is the tenth. The gaps themselves store
  // nothing.
  EXPECT_EQ(cell_count(out, 1), 10u);
  EXPECT_EQ(text_at(out, 0, 0, 2), "Ünïcödé 数据");
}

TEST(OdsFixtures, LibreOfficeFromCsv) {
  auto result = read_ods(read_file("tests/fixtures/ods_lo_from_csv.ods"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const OdsReadOutput& out = *result;
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->name, "ods_source_table");
  // Compares the whole list, so a stray notice about unsupported values or renamed sheets would
  // fail here.
  EXPECT_EQ(out.warnings.entries(), std::vector<std::string>{std::string(DATA_ONLY)});
  EXPECT_EQ(text_at(out, 0, 3), "share");
  EXPECT_EQ(number_at(out, 2, 1), -2);
  EXPECT_EQ(number_at(out, 2, 2), *core::date_to_serial(false, 2023, 12, 31));
  EXPECT_EQ(number_at(out, 1, 3), 0.25);
  EXPECT_EQ(format_at(out, 2, 3), "0.00%");
}

// ---- The package --------------------------------------------------------------------------------

TEST(OdsPackage, Refusals) {
  // Valid content, so that in the cases using it the refusal can come only from the mimetype or
  // the manifest.
  const std::string good = doc(table(row(float_cell(1))));
  const std::string encrypted_manifest =
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry>"
      "</manifest:manifest>";
  // Only the opening tag of a correct manifest. Each case adds its own ending, and "manifest
  // unclosed" adds none.
  const std::string m = "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">";
  std::string deep;
  // The 300 elements are never closed, and the expected error is the one for depth, so the depth
  // check must fire before the end of the text is reached.
  for (int i = 0; i < 300; ++i) deep += "<a>";
  struct Case {
    std::string name;
    std::string bytes;
    FileError::Kind kind;
    std::string message;  // empty: only the kind is checked
  };
  // The message shows which check refused the package. The case with another prefix proves that
  // encryption is found by namespace, not by the spelling "manifest:".
  const std::vector<Case> cases = {
      {"not a zip", "plain text", FileError::Zip, ""},
      {"mimetype with line break",
       build_zip({{"mimetype", std::string(MIMETYPE) + "\n", false}, {"content.xml", good}}), FileError::Invalid,
       "missing or invalid ODS mimetype"},
      {"text document",
       build_zip({{"mimetype", "application/vnd.oasis.opendocument.text", false}, {"content.xml", good}}),
       FileError::Invalid, "missing or invalid ODS mimetype"},
      {"no mimetype", build_zip({{"content.xml", good}}), FileError::Invalid, "missing or invalid ODS mimetype"},
      {"no content", build_zip({{"mimetype", std::string(MIMETYPE), false}}), FileError::Invalid,
       "ODS content.xml is missing"},
      {"encrypted", package(good, encrypted_manifest), FileError::Invalid, "encrypted ODS files are not supported"},
      {"encryption under another prefix",
       package(good,
               "<m:manifest "
               "xmlns:m=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><m:encryption-data/></m:manifest>"),
       FileError::Invalid, "encrypted ODS files are not supported"},
      {"manifest root", package(good, "<manifest/>"), FileError::Xml, "ODS: expected one manifest:manifest root"},
      {"two manifest roots", package(good, m + "</manifest:manifest>" + m + "</manifest:manifest>"), FileError::Xml,
       "ODS: expected one manifest:manifest root"},
      {"manifest unclosed", package(good, m), FileError::Xml, "ODS: incomplete manifest"},
      {"manifest extra end", package(good, m + "</manifest:manifest></x>"), FileError::Xml,
       "ODS: unexpected manifest closing element"},
      {"manifest doctype", package(good, "<!DOCTYPE m>" + m + "</manifest:manifest>"), FileError::Xml,
       "ODS: DOCTYPE is not supported"},
      {"manifest deep", package(good, m + deep), FileError::Xml, "ODS: manifest nested too deeply"},
  };
  for (const auto& c : cases) {
    auto result = read_ods(c.bytes);
    ASSERT_FALSE(result.ok()) << c.name;
    // Compared before the message and without stopping, so a wrong kind also prints the message
    // that came with it.
    EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message;
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().message, c.message) << c.name;
    }
  }
}

TEST(OdsPackage, ManifestIsOptionalAndContentBombIsRefused) {
  // Without a manifest there is nothing that marks the file as encrypted, and the import goes
  // ahead.
  auto plain = read_ods(package(doc(table(row(float_cell(3)))), std::nullopt));
  ASSERT_TRUE(plain.ok()) << plain.error().message;
  EXPECT_EQ(number_at(*plain, 0, 0), 3);

  // 80 MiB of zeros deflates to about 80 KiB; the package layer stops it at its part limit.
  const std::string bomb =
      build_zip({{"mimetype", std::string(MIMETYPE), false}, {"content.xml", std::string(80u << 20, '\0')}});
  // Guards the test itself: the archive must stay under 1 MiB, so that the refusal comes from the
  // expanded size and not from the size of the file.
  ASSERT_LT(bomb.size(), 1u << 20);
  auto result = read_ods(bomb);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, FileError::TooLarge) << result.error().message;
}

TEST(OdsPackage, SnifferAndMimetypeTest) {
  // A table without rows is enough, because both functions are given only the package bytes and
  // never import the content.
  const std::string ods = package(doc(table("")));
  EXPECT_TRUE(has_ods_mimetype(ods));
  EXPECT_EQ(sniff_format(ods), FileKind::Ods);
  // One trailing space is enough to fail, so the type is compared whole and untrimmed.
  EXPECT_FALSE(has_ods_mimetype(build_zip({{"mimetype", std::string(MIMETYPE) + " ", false}})));
  // Begins with the signature of a Zip entry but has no archive behind it. The answer must be
  // false, not an error.
  EXPECT_FALSE(has_ods_mimetype("PK\x03\x04 not really"));
}

// ---- Document structure -------------------------------------------------------------------------

TEST(OdsContent, StructureErrors) {
  // 300 spans are past the depth limit; WhiteSpaceParagraphsAndInlineElements shows that 200 are
  // still accepted.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<text:span>";
  struct Case {
    std::string name;
    std::string xml;
    FileError error;
  };
  // An opened root with the usual namespaces, for cases that must break the structure below it and
  // so cannot use doc().
  const std::string open = "<office:document-content" + NAMESPACES + ">";
  // Broken structure is reported as Xml, but a well-formed spreadsheet without a table is Invalid.
  // An unknown entity is refused even outside any cell, so text that the import would not use is
  // checked as well.
  const std::vector<Case> cases = {
      {"no spreadsheet",
       open + "<office:body/></office:document-content>",
       {FileError::Xml, "ODS: incomplete ODS document"}},
      {"no table", doc(""), {FileError::Invalid, "ODS contains no worksheets"}},
      {"empty root",
       "<office:document-content" + NAMESPACES + "/>",
       {FileError::Xml, "ODS: expected office:document-content with a spreadsheet"}},
      {"wrong root",
       "<office:document" + NAMESPACES + "></office:document>",
       {FileError::Xml, "ODS: expected one office:document-content root"}},
      {"root in another namespace",
       "<office:document-content xmlns:office=\"urn:x\"></office:document-content>",
       {FileError::Xml, "ODS: expected one office:document-content root"}},
      {"second root",
       doc(table("")) + doc(table("")),
       {FileError::Xml, "ODS: expected one office:document-content root"}},
      {"stray end", doc(table("")) + "</x>", {FileError::Xml, "ODS: unexpected closing element"}},
      {"text after root", doc(table("")) + "words", {FileError::Xml, "ODS: text outside the document"}},
      {"unclosed",
       open + "<office:body><office:spreadsheet>" + table(""),
       {FileError::Xml, "ODS: incomplete ODS document"}},
      {"two spreadsheets",
       open + "<office:body><office:spreadsheet/><office:spreadsheet/></office:body></office:document-content>",
       {FileError::Xml, "ODS: multiple spreadsheets in one document"}},
      {"doctype", "<!DOCTYPE x>" + doc(table("")), {FileError::Xml, "ODS: DOCTYPE is not supported"}},
      {"named entity",
       one_cell("<table:table-cell><text:p>&nbsp;</text:p></table:table-cell>"),
       {FileError::Xml, "ODS: unsupported XML entity"}},
      {"entity outside any cell", doc(table("") + "<x>&copy;</x>"), {FileError::Xml, "ODS: unsupported XML entity"}},
      {"nested too deeply",
       one_cell("<table:table-cell><text:p>" + deep + "x"),
       {FileError::Xml, "ODS: XML nested too deeply"}},
      {"unclosed tag", doc(table("") + "<table:table"), {FileError::Xml, ""}},
  };
  for (const auto& c : cases) {
    const FileError e = content_error(c.xml);
    EXPECT_EQ(e.kind, c.error.kind) << c.name << ": " << e.message;
    // An empty message means that only the kind is compared, as for the unclosed tag.
    if (!c.error.message.empty()) {
      EXPECT_EQ(e.message, c.error.message) << c.name;
    }
  }
  // Every content error ends the whole import in the package too.
  auto result = read_ods(package(doc("")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), (FileError{FileError::Invalid, "ODS contains no worksheets"}));
}

TEST(OdsContent, NamespacesAreResolvedNotSpelled) {
  // Other prefixes, a default namespace, and an element of another namespace named like a table.
  const std::string xml =
      "<doc:document-content xmlns:doc=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:p=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><doc:body><doc:spreadsheet>"
      "<t:table t:name=\"A\"><t:table-row><t:table-cell doc:value-type=\"float\" doc:value=\"5\"/>"
      "<table-cell xmlns=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><p:p>text</p:p></table-cell>"
      "<table:table-cell xmlns:table=\"urn:other\" office:value-type=\"float\" office:value=\"9\"/>"
      "<t:table-cell t:name=\"unprefixed attributes have no namespace\" value-type=\"float\" "
      "value=\"1\"><p:p>x</p:p></t:table-cell>"
      "</t:table-row></t:table></doc:spreadsheet></doc:body></doc:document-content>";
  const OdsReadOutput out = import_content(xml);
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  EXPECT_EQ(out.workbook.sheets[0]->name, "A");
  EXPECT_EQ(number_at(out, 0, 0), 5);
  // This cell has no prefix and takes its namespace from the xmlns on its own element, and it
  // still counts as a table cell.
  EXPECT_EQ(text_at(out, 0, 1), "text");
  // Its value-type and value have no prefix and therefore no namespace, so they are ignored. The
  // cell keeps its paragraph "x" instead of becoming the number 1.
  EXPECT_EQ(text_at(out, 0, 2), "x");  // the foreign element was not a cell
  EXPECT_EQ(cell_count(out), 3u);
}

TEST(OdsContent, RowsAndCellsOutsideTheStructureAreWalkedOver) {
  // A whole table placed inside a cell. Its 99 must not reach the outer sheet, and "inner" must
  // not become a sheet.
  const std::string nested = "<table:table table:name=\"inner\">" + row(float_cell(99)) + "</table:table>";
  const std::string xml =
      doc(table("<table:table-row-group><table:table-header-rows>" + row(float_cell(1)) + "</table:table-header-rows>" +
                row(float_cell(2)) + "</table:table-row-group>" + "<table:table-column/>" +
                "<x:wrap xmlns:x=\"urn:x\">" + row(float_cell(50)) + "</x:wrap>" +
                row("<table:table-cell>" + nested + "</table:table-cell>" + "<x:wrap xmlns:x=\"urn:x\">" +
                    float_cell(60) + "</x:wrap>" + float_cell(3))));
  const OdsReadOutput out = import_content(xml);
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  // Rows inside row groups and header rows count like plain rows, so 1 and 2 land in rows 0 and 1.
  EXPECT_EQ(number_at(out, 0, 0), 1);
  EXPECT_EQ(number_at(out, 1, 0), 2);
  // The row inside x:wrap is passed over without using a row number, so this one is row 2. The
  // cell holding the nested table stores nothing but still takes column 0, the wrapped 60 takes no
  // column, and 3 lands in column 1.
  EXPECT_EQ(number_at(out, 2, 1), 3);
  EXPECT_EQ(cell_count(out), 3u);
}

// ---- Counts, repeats, spans and limits ----------------------------------------------------------

TEST(OdsCounts, Parse) {
  // One attribute text, the largest count allowed for it, and either the parsed count or the kind
  // of error.
  struct Case {
    std::optional<std::string_view> text;
    std::uint32_t max;
    std::optional<std::uint32_t> value;
    FileError::Kind kind = FileError::Invalid;
  };
  // An absent attribute counts as 1. A number that parses but lies outside 1 to max is TooLarge,
  // and that includes 0. Text that is not a whole number, or does not fit in 32 bits, is Invalid:
  // 4294967295 passes with the larger maximum, while 4294967296 fails as Invalid and not as
  // TooLarge.
  const std::vector<Case> cases = {
      {std::nullopt, 5, 1},
      {"7", 16384, 7},
      {"+12", 16384, 12},
      {"16384", 16384, 16384},
      {"4294967295", ODS_MAX_COUNT, 4294967295u},
      {"16385", 16384, std::nullopt, FileError::TooLarge},
      {"0", 16384, std::nullopt, FileError::TooLarge},
      {"4294967296", ODS_MAX_COUNT, std::nullopt, FileError::Invalid},
      {"", 10, std::nullopt, FileError::Invalid},
      {"+", 10, std::nullopt, FileError::Invalid},
      {"-1", 10, std::nullopt, FileError::Invalid},
      {"1.5", 10, std::nullopt, FileError::Invalid},
      {" 2", 10, std::nullopt, FileError::Invalid},
  };
  for (const auto& c : cases) {
    auto r = parse_ods_count(c.text, c.max);
    // An absent text has no characters to print, so failures name it "<absent>".
    const std::string label(c.text.value_or("<absent>"));
    if (c.value) {
      ASSERT_TRUE(r.ok()) << label;
      EXPECT_EQ(*r, *c.value) << label;
    } else {
      ASSERT_FALSE(r.ok()) << label;
      EXPECT_EQ(r.error().kind, c.kind) << label;
      // The message depends only on the kind, so the table does not list it.
      EXPECT_EQ(r.error().message, c.kind == FileError::Invalid ? "invalid ODS repeat or span count"
                                                                : "ODS repeat or span exceeds worksheet bounds")
          << label;
    }
  }
}

TEST(OdsGeometry, RepeatedCellsShareOneValue) {
  const OdsReadOutput out = import_content(doc(table(
      row(float_cell(7, " table:number-columns-repeated=\"3\""), " table:number-rows-repeated=\"2\"") +
      row("<table:table-cell table:number-columns-repeated=\"2\"/>" +
              std::string("<table:table-cell office:value-type=\"string\"><text:p>shared</text:p></table:table-cell>"),
          " table:number-rows-repeated=\"2\""))));
  // The first row gives 3 cells and is repeated twice, making 6. The second gives one text cell
  // and is repeated twice, making 2 more. Its two empty cells add nothing.
  EXPECT_EQ(cell_count(out), 8u);
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(number_at(out, r, c), 7);
  }
  EXPECT_EQ(at(out, 2, 2)->value.shared_text(), at(out, 3, 2)->value.shared_text());
  // The repeated empty cell moves the column on by 2 without storing anything, which is why the
  // text stands in column 2.
  EXPECT_EQ(at(out, 2, 0), nullptr);
}

// Going past the edge of the sheet is an error only when something has to be placed there.
// Producers often fill a sheet out to its edge with repeated empty cells and rows, and those must
// import.
TEST(OdsGeometry, GridBounds) {
  const std::string value = float_cell(1);
  const std::string empty_cells_wide = "<table:table-cell table:number-columns-repeated=\"16384\"/>";
  struct Case {
    std::string name;
    std::string rows;
    std::optional<FileError> error;
  };
  // The sheet has 1048576 rows and 16384 columns. One row plus 1048576 empty ones goes past the
  // end and is accepted, yet the same rows holding a value are refused. For the merge past the
  // last column, 16383 empty cells put the next one in column index 16383, the last, so a span of
  // 2 does not fit. A span may not be repeated along its own direction, since the copies would
  // overlap.
  const std::vector<Case> cases = {
      {"a million empty rows after others", row(value) + row("", " table:number-rows-repeated=\"1048576\""),
       std::nullopt},
      {"the same rows holding a value", row(value) + row(value, " table:number-rows-repeated=\"1048576\""),
       FileError{FileError::TooLarge, "ODS exceeds worksheet height"}},
      {"2^31 empty rows, then a value", row("", " table:number-rows-repeated=\"2147483648\"") + row(value),
       FileError{FileError::TooLarge, "ODS exceeds worksheet height"}},
      {"16384 empty columns after a value", row(value + empty_cells_wide), std::nullopt},
      {"a value after 16384 empty columns", row(empty_cells_wide + value),
       FileError{FileError::TooLarge, "ODS row exceeds worksheet width"}},
      {"a value repeated 2^31 times", row(float_cell(1, " table:number-columns-repeated=\"2147483648\"")),
       FileError{FileError::TooLarge, "ODS row exceeds worksheet width"}},
      {"2^31 empty cells", row(value + "<table:table-cell table:number-columns-repeated=\"2147483648\"/>"),
       std::nullopt},
      {"repeat of zero", row("<table:table-cell table:number-columns-repeated=\"0\"/>"),
       FileError{FileError::TooLarge, "ODS repeat or span exceeds worksheet bounds"}},
      {"negative repeat", row("", " table:number-rows-repeated=\"-3\""),
       FileError{FileError::Invalid, "invalid ODS repeat or span count"}},
      {"fractional span", row("<table:table-cell table:number-rows-spanned=\"1.5\"/>"),
       FileError{FileError::Invalid, "invalid ODS repeat or span count"}},
      {"span wider than the sheet", row("<table:table-cell table:number-columns-spanned=\"16385\"/>"),
       FileError{FileError::TooLarge, "ODS repeat or span exceeds worksheet bounds"}},
      {"merge past the last column",
       row("<table:table-cell table:number-columns-repeated=\"16383\"/>"
           "<table:table-cell table:number-columns-spanned=\"2\"/>"),
       FileError{FileError::TooLarge, "ODS merged cell exceeds worksheet bounds"}},
      {"merge past the last row",
       row("", " table:number-rows-repeated=\"1048575\"") + row(float_cell(1, " table:number-rows-spanned=\"2\"")),
       FileError{FileError::TooLarge, "ODS merged cell exceeds worksheet bounds"}},
      {"column span repeated across columns",
       row(float_cell(1, " table:number-columns-spanned=\"2\" table:number-columns-repeated=\"2\"")),
       FileError{FileError::Invalid, "repeated ODS cells have overlapping merges"}},
      {"row span repeated down rows",
       row(float_cell(1, " table:number-rows-spanned=\"2\""), " table:number-rows-repeated=\"2\""),
       FileError{FileError::Invalid, "repeated ODS cells have overlapping merges"}},
  };
  for (const auto& c : cases) {
    auto result = read_ods_content(doc(table(c.rows)));
    if (!c.error) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().message;
      if (result) {
        // Each accepted layout contains a single value, so exactly one cell must be stored however
        // many empty ones surround it.
        EXPECT_EQ(result->workbook.sheets[0]->cells.len(), 1u) << c.name;
      }
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    }
  }
}

TEST(OdsGeometry, Merges) {
  using core::RangeRef;
  struct Case {
    std::string name;
    std::string rows;
    // Both corners are included: 2 columns by 3 rows from the first cell is {0, 0} to {2, 1}.
    std::vector<RangeRef> merges;
    // The stored cells, counted apart from the merges: an empty cell with a span makes a merge but
    // no cell.
    std::size_t cells;
  };
  // A column span may be repeated down rows, because the copies do not overlap; it gives one merge
  // per row. A covered cell keeps its value, but its span is ignored.
  const std::vector<Case> cases = {
      {"3 rows by 2 columns",
       row(float_cell(1, " table:number-columns-spanned=\"2\" table:number-rows-spanned=\"3\"")),
       {{{0, 0}, {2, 1}}},
       1},
      {"repeated down rows without a row span",
       row(float_cell(1, " table:number-columns-spanned=\"2\""), " table:number-rows-repeated=\"2\""),
       {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}},
       2},
      {"empty spanned cell",
       row("<table:table-cell/><table:table-cell table:number-columns-spanned=\"3\"/>"),
       {{{0, 1}, {0, 3}}},
       0},
      {"covered cells make none",
       row("<table:covered-table-cell table:number-columns-spanned=\"4\" office:value-type=\"float\" "
           "office:value=\"2\"/>"),
       {},
       1},
  };
  for (const auto& c : cases) {
    const OdsReadOutput out = import_content(doc(table(c.rows)));
    EXPECT_EQ(out.workbook.sheets.at(0)->merges, c.merges) << c.name;
    EXPECT_EQ(cell_count(out), c.cells) << c.name;
  }
}

TEST(OdsGeometry, ImportLimits) {
  // Describes cols times rows stored cells in a single element, so large counts need very little
  // XML.
  const auto repeated_value = [](std::uint32_t cols, std::uint32_t rows) {
    return row(float_cell(1, " table:number-columns-repeated=\"" + std::to_string(cols) + "\""),
               " table:number-rows-repeated=\"" + std::to_string(rows) + "\"");
  };
  // Exactly a million cells, over two sheets, import; one more does not.
  {
    // 16000 x 62 = 992000 cells on the first sheet and 8000 on the second make exactly 1000000.
    // The budget is for the workbook, not for each sheet.
    auto ok = read_ods_content(doc(table(repeated_value(16000, 62)) + table(repeated_value(8000, 1), "B")));
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(ok->workbook.sheets[0]->cells.len() + ok->workbook.sheets[1]->cells.len(), 1'000'000u);
  }
  const std::string kib(1024, 'x');
  // 16384 cells of 1 KiB make 16 MiB of text per row. Four rows would be exactly 64 MiB, so the
  // five used below go over it with 81920 cells, far below the cell limit. Repeated text therefore
  // counts once for each cell.
  const std::string text_cell =
      "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"16384\">"
      "<text:p>" +
      kib + "</text:p></table:table-cell>";
  std::string wide_texts;  // 65 cells of 1 MiB each in one unrepeated row
  // Each cell is one letter and 1048575 spaces, or 1048576 bytes, which a single cell may hold.
  // The 65 cells make 65 MiB, so the budget must hold within a row and without repeats.
  for (int i = 0; i < 65; ++i) {
    wide_texts += "<table:table-cell><text:p>a<text:s text:c=\"1048575\"/></text:p></table:table-cell>";
  }
  // Each case goes over one budget: 992000 + 8001 = 1000001 cells, 100001 merges of cells that are
  // themselves empty, or more than 64 MiB of text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cells", table(repeated_value(16000, 62)) + table(repeated_value(8001, 1), "B")},
      {"merges",
       table(row("<table:table-cell table:number-columns-spanned=\"2\"/>", " table:number-rows-repeated=\"100001\""))},
      {"text repeated", table(row(text_cell, " table:number-rows-repeated=\"5\""))},
      {"text in one row", table(row(wide_texts))},
  };
  for (const auto& [name, tables] : cases) {
    const FileError e = content_error(doc(tables));
    EXPECT_EQ(e, (FileError{FileError::TooLarge, std::string(LIMIT)})) << name;
  }
}

TEST(OdsGeometry, SheetCountLimit) {
  std::string tables;
  // The tables have no name attribute, so the importer must also make up 1024 different names.
  for (int i = 0; i < 1024; ++i) tables += "<table:table/>";
  auto ok = read_ods_content(doc(tables));
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(ok->workbook.sheets.size(), 1024u);
  EXPECT_EQ(ok->workbook.sheets[1023]->name, "Sheet1024");
  // One table more is refused outright; the import does not stop at 1024 sheets and drop the rest.
  EXPECT_EQ(content_error(doc(tables + "<table:table/>")),
            (FileError{FileError::TooLarge, "ODS contains more than 1024 sheets"}));
}

// ---- Sheet names --------------------------------------------------------------------------------

TEST(OdsSheetNames, MadeValidAndUnique) {
  // Names clash regardless of letter case, so "data" becomes "data (2)". "History" is reserved by
  // Excel in any case and is replaced, as is the empty name. Brackets and outer quotes are
  // removed. A name is cut to 31 characters, and the second long one is shortened further, to 25,
  // to make room for " (2)".
  const OdsReadOutput out = import_content(doc(table("", "Data") + table("", "data") + table("", "hIsToRy") +
                                               table("", "a[b]c") + table("", "'quoted'") + table("", "") +
                                               table("", std::string(40, 'L')) + table("", std::string(40, 'L'))));
  std::vector<std::string> names;
  for (const auto& s : out.workbook.sheets) names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "data (2)", "Sheet1", "abc", "quoted", "Sheet6",
                                             std::string(31, 'L'), std::string(25, 'L') + " (2)"}));
  EXPECT_TRUE(has_notice(out, RENAMED));
  // Several sheets were renamed above, yet the notice must appear only once.
  std::size_t count = 0;
  for (const auto& w : out.warnings) count += w == RENAMED;
  EXPECT_EQ(count, 1u);

  const OdsReadOutput clean = import_content(doc(table("", "One") + table("", "Two")));
  EXPECT_EQ(clean.warnings.entries(), std::vector<std::string>{std::string(DATA_ONLY)});
}

TEST(OdsSheetNames, UniqueImportName) {
  // One existing sheet to clash with. The names below are made for a sheet that is not in the list
  // yet.
  model::SheetList sheets{model::share_sheet(model::new_sheet("Taken"))};
  // The asterisk is dropped first, and only the cleaned name "taken" clashes with "Taken".
  // Checking for clashes before cleaning would let the duplicate through.
  EXPECT_EQ(unique_import_sheet_name("ta*ken", sheets, 1), "taken (2)");
  // Nothing is left of a name made of white space, so a numbered name takes its place; position 1
  // gives "Sheet2".
  EXPECT_EQ(unique_import_sheet_name(" \t", sheets, 1), "Sheet2");
  std::string long_name;
  for (int i = 0; i < 40; ++i) long_name += "é";
  std::string expected;
  for (int i = 0; i < 31; ++i) expected += "é";
  // é takes two bytes in UTF-8, so the expected name is 31 characters but 62 bytes long. Cutting
  // at 31 bytes would split a character.
  EXPECT_EQ(unique_import_sheet_name(long_name, sheets, 1), expected);  // characters, not bytes
}

// ---- Values -------------------------------------------------------------------------------------

TEST(OdsValues, Table) {
  // The serial of 29 February 2024. A time adds its share of the day, so 18:00 makes it leap_day +
  // 0.75.
  const double leap_day = *core::date_to_serial(false, 2024, 2, 29);
  struct Case {
    std::string cell;
    core::Value value;
    std::string format;  // of the stored cell; "<none>" when nothing is stored
    // Whether the UNSUPPORTED notice must appear. Rows with false check that it is absent.
    bool notice;
  };
  const auto t = [](std::string_view s) { return core::text_value(s); };
  const auto n = [](double x) { return core::Value::number(x); };
  const std::string p = "<text:p>shown</text:p>";
  // The default paragraph "shown" differs from the values in the attributes, so the result tells
  // whether the value or the displayed text was used.
  const auto cell = [&](const std::string& attrs, const std::string& body = "<text:p>shown</text:p>") {
    return "<table:table-cell " + attrs + ">" + body + "</table:table-cell>";
  };
  // The typed value wins over the displayed text: "3,50" on screen with the value 3.5 gives 3.5.
  // If the value cannot be used, the displayed text is kept, then the raw value, and last a marker
  // in brackets. So "abc" gives "shown", while 1e999, too large for a double and with no
  // paragraph, gives "1e999". Matching is exact: "TRUE" is no boolean and "Float" no known type. A
  // formula with an empty paragraph has an empty result, but one with no paragraph at all has
  // none.
  const std::vector<Case> cases = {
      {cell("office:value-type=\"float\" office:value=\"3.5\"", "<text:p>3,50</text:p>"), n(3.5), "General", false},
      {cell("office:value-type=\"currency\" office:value=\"-1e3\""), n(-1000), "General", false},
      {cell("office:value-type=\"float\" office:value=\"+2\""), n(2), "General", false},
      {cell("office:value-type=\"float\" office:value=\"abc\""), t("shown"), "General", true},
      {cell("office:value-type=\"float\" office:value=\"inf\""), t("shown"), "General", true},
      {cell("office:value-type=\"float\" office:value=\"1e999\"", ""), t("1e999"), "General", true},
      {cell("office:value-type=\"float\"", ""), t("[Unsupported ODS value]"), "General", true},
      {cell("office:value-type=\"percentage\" office:value=\"0.125\""), n(0.125), "0.00%", false},
      {cell("office:value-type=\"date\" office:date-value=\"2024-02-29\""), n(leap_day), "yyyy-mm-dd", false},
      {cell("office:value-type=\"date\" office:date-value=\"2024-02-29T18:00:00\""), n(leap_day + 0.75),
       "yyyy-mm-dd hh:mm:ss.000", false},
      {cell("office:value-type=\"date\" office:date-value=\"2023-02-29\""), t("shown"), "General", true},
      {cell("office:value-type=\"date\" office:date-value=\"1899-12-31\""), t("shown"), "General", true},
      {cell("office:value-type=\"date\" office:date-value=\"2024-01-01T10:00:00Z\""), t("shown"), "General", true},
      {cell("office:value-type=\"time\" office:time-value=\"PT36H00M00S\""), n(1.5), "[h]:mm:ss.000", false},
      {cell("office:value-type=\"time\" office:time-value=\"-PT12H\""), n(-0.5), "[h]:mm:ss.000", false},
      {cell("office:value-type=\"boolean\" office:boolean-value=\"true\""), core::Value::boolean(true), "General",
       false},
      {cell("office:value-type=\"boolean\" office:boolean-value=\"0\""), core::Value::boolean(false), "General", false},
      {cell("office:value-type=\"boolean\" office:boolean-value=\"TRUE\""), t("shown"), "General", true},
      {cell("office:value-type=\"string\" office:string-value=\"stored\""), t("stored"), "General", false},
      {cell("office:value-type=\"string\"", ""), t(""), "General", false},
      {cell("office:value-type=\"string\" table:formula=\"of:=A1\"", ""), t("[Unavailable ODS formula result]"),
       "General", true},
      {cell("office:value-type=\"string\" table:formula=\"of:=A1\"", "<text:p/>"), t(""), "General", false},
      {cell("table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"",
            "<text:p>#DIV/0!</text:p>"),
       t("#DIV/0!"), "General", true},
      {cell("table:formula=\"of:=X\" calcext:value-type=\"error\" office:value=\"7\"", ""), t("7"), "General", true},
      {cell("table:formula=\"of:=X\"", ""), t("[Unavailable ODS formula result]"), "General", true},
      {cell("", "<text:p>plain</text:p>"), t("plain"), "General", false},
      {cell("", ""), core::Value(), "<none>", false},
      {cell("office:value-type=\"void\""), core::Value(), "<none>", false},
      {cell("office:value-type=\"void\" table:formula=\"of:=1\"", ""), t("[Unavailable ODS formula result]"), "General",
       true},
      {cell("office:value-type=\"Float\" office:value=\"1\"", ""), t("1"), "General", true},
  };
  for (const auto& c : cases) {
    const OdsReadOutput out = import_content(one_cell(c.cell));
    const model::Cell* stored = at(out, 0, 0);
    // Here not even an empty cell may be stored, so there is no value or format to compare.
    if (c.format == "<none>") {
      EXPECT_EQ(stored, nullptr) << c.cell;
    } else {
      ASSERT_NE(stored, nullptr) << c.cell;
      EXPECT_EQ(stored->value, c.value) << c.cell;
      EXPECT_EQ(format_at(out, 0, 0), c.format) << c.cell;
      // Formula cells are in the table too; each must end up holding only its result.
      EXPECT_FALSE(stored->formula) << c.cell;
    }
    EXPECT_EQ(has_notice(out, UNSUPPORTED), c.notice) << c.cell;
    EXPECT_EQ(out.warnings[0], DATA_ONLY);
  }
}

TEST(OdsValues, FormatStylesAreInternedOnce) {
  const std::string pct = "<table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"/>";
  // Three percentage cells over two rows, so the style has to be shared both within a row and
  // between rows.
  const OdsReadOutput out = import_content(doc(table(row(pct + pct) + row(pct))));
  EXPECT_EQ(at(out, 0, 0)->style, at(out, 1, 0)->style);
  EXPECT_NE(at(out, 0, 0)->style, 0u);
  // The default style, which has id 0, and one percentage style. A style made for each cell would
  // give four.
  EXPECT_EQ(out.workbook.styles->styles.size(), 2u);
}

TEST(OdsDates, ParseDateDurationSeconds) {
  const double jan1 = *core::date_to_serial(false, 2024, 1, 1);
  struct DateCase {
    std::string_view text;
    std::optional<double> serial;
  };
  // Both date and time need their full digits: a one-digit month or hour, or a time without
  // seconds, is refused. So are time zones, hour 24 and second 60. 1900 was not a leap year, so
  // its 29 February is refused too. Accepted times add a fraction of a day: 06:00:00 is 6/24 =
  // 0.25.
  const std::vector<DateCase> dates = {
      {"2024-01-01", jan1},
      {"2024-01-01T06:00:00", jan1 + 0.25},
      {"2024-01-01T00:00:30.5", jan1 + 30.5 / 86400},
      {"1900-03-01", *core::date_to_serial(false, 1900, 3, 1)},
      {"2000-02-29", *core::date_to_serial(false, 2000, 2, 29)},
      {"1900-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-1-01", std::nullopt},
      {"10000-01-01", std::nullopt},
      {"2024-01-01T24:00:00", std::nullopt},
      {"2024-01-01T10:60:00", std::nullopt},
      {"2024-01-01T10:00:60", std::nullopt},
      {"2024-01-01T10:00", std::nullopt},
      {"2024-01-01T10:00:00+01:00", std::nullopt},
      {"2024-01-01T1:00:00", std::nullopt},
      {"2024-01-01T10:00:0.5", std::nullopt},
  };
  for (const auto& c : dates) {
    const auto parsed = parse_ods_date(c.text);
    // Stops the test on a mismatch, so that below both optionals are either set or empty and can
    // be read.
    ASSERT_EQ(parsed.has_value(), c.serial.has_value()) << c.text;
    if (parsed) {
      // Seconds divided by 86400 are rarely exact in binary, so the comparison allows a few units
      // in the last place.
      EXPECT_DOUBLE_EQ(parsed->serial, *c.serial) << c.text;
    }
  }
  struct DurationCase {
    std::string_view text;
    std::optional<double> days;
  };
  // Results are in days: PT90M is 90/1440 = 0.0625. Units must come in order, so PT1M1H is
  // refused, and only seconds may have a fraction. A "P" or "T" needs at least one number after
  // it. The largest accepted length is 2958465 days; one more is refused.
  const std::vector<DurationCase> durations = {
      {"PT36H00M00S", 1.5},     {"P2D", 2.0},
      {"P1DT12H", 1.5},         {"PT90M", 0.0625},
      {"PT1.5S", 1.5 / 86400},  {"-P1D", -1.0},
      {"P", std::nullopt},      {"PT", std::nullopt},
      {"P1DT", std::nullopt},   {"PT1M1H", std::nullopt},
      {"PT1.5H", std::nullopt}, {"PT1H ", std::nullopt},
      {"1D", std::nullopt},     {"P2958466D", std::nullopt},
      {"P2958465D", 2958465.0}, {"PxD", std::nullopt},
  };
  for (const auto& c : durations) {
    const auto parsed = parse_ods_duration(c.text);
    ASSERT_EQ(parsed.has_value(), c.days.has_value()) << c.text;
    if (parsed) {
      EXPECT_DOUBLE_EQ(*parsed, *c.days) << c.text;
    }
  }
  // A decimal point needs digits on both sides, and exponents are not accepted, although a general
  // number parser would take "5.", ".5" and "1e3".
  EXPECT_EQ(parse_ods_seconds("05.250"), 5.25);
  EXPECT_FALSE(parse_ods_seconds("5."));
  EXPECT_FALSE(parse_ods_seconds(".5"));
  EXPECT_FALSE(parse_ods_seconds("1e3"));
}

// ---- Cell text ----------------------------------------------------------------------------------

TEST(OdsText, WhiteSpaceParagraphsAndInlineElements) {
  std::string deep_open;
  std::string deep_close;
  // Deep but allowed nesting: 200 levels must import, while the 300 used in StructureErrors must
  // not.
  for (int i = 0; i < 200; ++i) {
    deep_open += "<text:span>";
    deep_close += "</text:span>";
  }
  struct Case {
    std::string body;
    std::string text;
  };
  // Runs of plain white space become one space and vanish at the ends of a paragraph, but spaces
  // from text:s are kept: in "a <text:s text:c=\"3\"/> b" one, three and one make five. Paragraphs
  // are joined by a line break, even after an empty one. Notes and annotations are left out with
  // all their content, as is text outside a paragraph.
  const std::vector<Case> cases = {
      {"<text:p>a</text:p><text:p>b</text:p>", "a\nb"},
      {"<text:p>  one   two \n three  </text:p>", "one two three"},
      {"<text:p>a <text:s text:c=\"3\"/> b</text:p>", "a     b"},
      {"<text:p>a<text:s/>b<text:tab/>c<text:line-break/>d</text:p>", "a b\tc\nd"},
      {"<text:p>x<text:s text:c=\"0\"/>y</text:p>", "xy"},
      {"<text:p><text:span>bold</text:span> <text:a>link</text:a></text:p>", "bold link"},
      {"<text:p>&lt;&amp;&#x41;&#66;&quot;&apos;&gt;</text:p>", "<&AB\"'>"},
      {"<text:p>a<![CDATA[ <b> ]]>c</text:p>", "a <b> c"},
      {"<text:p>seen<office:annotation><text:p>note</text:p></office:annotation></text:p>", "seen"},
      {"<office:annotation><text:p>note</text:p></office:annotation><text:p>body</text:p>", "body"},
      {"<text:p>a<text:note><text:note-body><text:p>n</text:p></text:note-body></text:note>b</text:p>", "ab"},
      {"<text:p>" + deep_open + "deep" + deep_close + "</text:p>", "deep"},
      {"<text:p/><text:p>second</text:p>", "\nsecond"},
      {"loose text<text:p>kept</text:p>", "kept"},
  };
  for (const auto& c : cases) {
    const OdsReadOutput out = import_content(one_cell("<table:table-cell>" + c.body + "</table:table-cell>"));
    EXPECT_EQ(text_at(out, 0, 0), c.text) << c.body;
  }
}

TEST(OdsText, Limits) {
  const auto cell = [](const std::string& body) {
    return one_cell("<table:table-cell>" + body + "</table:table-cell>");
  };
  struct Case {
    std::string body;
    FileError error;
  };
  // The limit is 1048576 bytes per cell. "ab" and 1048575 spaces make 1048577, one too many. In
  // the third case the spaces fill the cell exactly, and the line break before the empty second
  // paragraph goes over. A malformed text:c is an Xml error with its own wording, unlike a
  // malformed repeat or span, which is Invalid.
  const std::vector<Case> cases = {
      {"<text:p><text:s text:c=\"1048577\"/></text:p>", {FileError::TooLarge, "ODS repeated spaces exceed 1 MiB"}},
      {"<text:p>ab<text:s text:c=\"1048575\"/></text:p>", {FileError::TooLarge, "ODS cell text exceeds 1 MiB"}},
      {"<text:p><text:s text:c=\"1048576\"/></text:p><text:p/>", {FileError::TooLarge, "ODS cell text exceeds 1 MiB"}},
      {"<text:p><text:s text:c=\"\"/></text:p>", {FileError::Xml, "ODS: cannot parse integer from empty string"}},
      {"<text:p><text:s text:c=\"-1\"/></text:p>", {FileError::Xml, "ODS: invalid digit found in string"}},
      {"<text:p><text:s text:c=\"4294967296\"/></text:p>",
       {FileError::Xml, "ODS: number too large to fit in target type"}},
  };
  for (const auto& c : cases) EXPECT_EQ(content_error(cell(c.body)), c.error) << c.body;

  // One letter and 1048575 spaces reach the limit exactly and must still import.
  auto exact = read_ods_content(cell("<text:p>a<text:s text:c=\"1048575\"/></text:p>"));
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(text_at(*exact, 0, 0).size(), 1'048'576u);  // spaces of text:s are kept at the end too

  // One byte over 1 MiB. Attribute values have their own limit and message, apart from the one for
  // cell text.
  std::string big_attr(1'048'577, 'v');
  EXPECT_EQ(content_error(
                one_cell("<table:table-cell office:value-type=\"string\" office:string-value=\"" + big_attr + "\"/>")),
            (FileError{FileError::TooLarge, "ODS attribute exceeds 1 MiB"}));
  // Entities in attribute values are checked as well as those in text. Only the kind is compared
  // here.
  EXPECT_EQ(
      content_error(one_cell("<table:table-cell office:value-type=\"string\" office:string-value=\"&bogus;\"/>")).kind,
      FileError::Xml);
  // An attribute value without quotes is not well-formed XML, so the import is refused rather than
  // guessing the value.
  EXPECT_EQ(content_error(one_cell("<table:table-cell office:value-type=string/>")).kind, FileError::Xml);
}

}  // namespace
}  // namespace quorvel::xlsx::ods_test
