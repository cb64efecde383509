// The check a file's bytes pass before any reader sees them, on small packages built here: names
// refused for what they are before any size is looked at, the inclusive budgets (declared in the
// directory, so nothing large is allocated), embedded workbooks examined in turn, and the scan of
// the metadata parts.

#include "engine/package_safety.hpp"

#include "xlsx/tests/zip_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::engine::package_safety_test {
namespace {

using std::optional;
using std::string;
using xlsx::testing::put16;
using xlsx::testing::put32;

// Limits are written as multiples of this, so a case such as 64 * MIB + 1 is one byte past an
// inclusive limit.
constexpr std::uint64_t MIB = 1'048'576;

// The refusal texts are compared whole, so a change of wording in the checker has to be repeated
// here.
const string ACTIVE =
    "Macros, ActiveX, embedded OLE objects and binary workbooks are disabled in Ombrisk Dozev; the original file "
    "was not changed";
const string EXTERNAL_LINKS = "External links are disabled in Ombrisk Dozev";
const string UNSAFE = "Unsafe package member name";
const string TREE = "Expanded package tree exceeds 256 MiB";
const string MEMBER = "Package member exceeds 64 MiB";
const string METADATA_BUDGET = "Package metadata exceeds the local budget";
const string ACTIVE_XML = "Active-content relationships are disabled in the local edition";
const string DOCTYPE = "DOCTYPE is disabled in package metadata";

// ---- Packages that can lie: declared sizes, local-header names, a preamble ----------------------

using Member = xlsx::testing::TestEntry;

// Members are stored uncompressed unless a test sets deflate, so a member's data adds exactly its
// own length to the archive.
Member member(string name, string data = {}) { return Member(std::move(name), std::move(data), false); }
// Only the directory's figure is large; the member itself stays empty. The cast keeps 32 bits, so
// sizes must stay below 4 GiB.
Member declared(string name, std::uint64_t size) {
  Member m = member(std::move(name));
  m.declared_size = std::uint32_t(size);
  return m;
}

// `preamble` comes before the first local header; the offsets count it, as a reader that finds the
// directory from the end expects.
string zip(const std::vector<Member>& members, std::string_view preamble = {}) {
  xlsx::testing::ZipOptions options;
  options.preamble = string(preamble);
  return xlsx::testing::build_zip(members, options);
}

Member embedded(string name, string package) {
  Member m = member(std::move(name), std::move(package));
  m.deflate = true;
  return m;
}

// Starts each call with a full tree budget, so calls do not affect one another. Tests that watch
// the budget itself call check_package directly.
optional<string> check(std::string_view bytes, int depth = 0) {
  std::uint64_t budget = PACKAGE_TREE_BUDGET;
  return check_package(bytes, depth, budget);
}

// A metadata part of exactly `size` bytes that is one comment.
string comment_of_size(std::size_t size) { return "<!--" + string(size - 7, 'x') + "-->"; }

// ---- Bytes that are no package ------------------------------------------------------------------

TEST(PackageSafety, BytesThatNoArchiveReaderOpensPassUntouched) {
  // An end-of-directory record written field by field: it claims one entry and a directory of 46
  // bytes at offset 1000. With the five bytes put before it the input is 27 bytes long, so that
  // directory lies outside the data and nothing can be read from it.
  string directory_outside;
  put32(directory_outside, 0x06054b50);
  put32(directory_outside, 0);
  put16(directory_outside, 1);
  put16(directory_outside, 1);
  put32(directory_outside, 46);
  put32(directory_outside, 1000);
  put16(directory_outside, 0);
  const std::vector<string> inputs = {
      "",
      "P",
      "a,b,c\n1,2,3\n",
      "plain text that mentions vbaProject.bin and PK",
      string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + string(600, '\0'),  // a compound file
      "name\n" + directory_outside,                                        // an end record no reader follows
  };
  for (const string& bytes : inputs) {
    std::uint64_t budget = 1000;
    EXPECT_EQ(check_package(bytes, 0, budget), std::nullopt) << bytes;
    // The result alone would not show whether something had been charged; an unchanged budget
    // does.
    EXPECT_EQ(budget, 1000u);
  }
}

TEST(PackageSafety, BytesWithoutTheMarkAreCheckedWhenTheirDirectoryIsFound) {
  // The text in front keeps the bytes from starting with the package mark, so the members can only
  // be reached through the directory found from the end.
  const string preamble = "id,name\n1,x\n";
  struct Case {
    std::vector<Member> members;
    optional<string> expected;
  };
  const std::vector<Case> cases = {
      {{member("xl/vbaProject.bin", "x")}, ACTIVE},
      {{declared("xl/worksheets/sheet1.xml", 64 * MIB + 1)}, MEMBER},
      {{member("[Content_Types].xml", "<!DOCTYPE t><Types/>")}, DOCTYPE},
      {{member("xl/workbook.xml", "<workbook/>")}, std::nullopt},
      {{}, std::nullopt},  // only an end record after the text
  };
  for (const Case& c : cases) {
    const string bytes = zip(c.members, preamble);
    // Guards the premise of the test: if the archive began with PK, these cases would no longer
    // cover the path without a mark.
    ASSERT_NE(bytes.substr(0, 2), "PK");
    EXPECT_EQ(check(bytes), c.expected) << (c.members.empty() ? "" : c.members[0].name);
  }
}

TEST(PackageSafety, ArchiveFailuresGiveTheReadersText) {
  const string good = zip({member("xl/workbook.xml", "<workbook/>"), member("xl/styles.xml", "<styleSheet/>")});
  string bad_local = good;
  // Only the third byte changes, so the file still begins with PK while its first local header no
  // longer has a valid signature.
  bad_local[2] = 'X';  // the first local header's signature
  // Thirty bytes are more than the 22 of an end record without a comment, so the cut also reaches
  // into the directory.
  string truncated = good.substr(0, good.size() - 30);
  // The wrong checksum is put on a relationships part because such parts are read for the metadata
  // scan, and the mismatch shows up on reading.
  Member bad_crc = member("xl/_rels/workbook.xml.rels", "<Relationships/>");
  bad_crc.crc = 1;

  const optional<string> no_local = check(bad_local);
  ASSERT_TRUE(no_local);
  EXPECT_EQ(*no_local, "invalid local file header");
  for (const string& bytes : {string("PK\x03\x04garbage", 11), string("PK\x05\x06", 4), string("PK\x07\x08", 4),
                              truncated}) {
    const optional<string> refusal = check(bytes);
    ASSERT_TRUE(refusal);
    // Only the prefix is compared, because the reader's own wording follows the colon and may
    // differ between these inputs.
    EXPECT_EQ(refusal->rfind("invalid Zip archive: ", 0), 0u) << *refusal;
  }
  // Only a ZIP record's four bytes make a package: a text may begin with the letters PK.
  for (const string& text : {string("PK"), string("PK,Name\r\n1,Ann\r\n"), string("PK\x03"), string("PKZIP notes")}) {
    EXPECT_EQ(check(text), std::nullopt) << text;
  }
  EXPECT_EQ(check(zip({bad_crc})), "checksum mismatch");
}

// ---- Names ---------------------------------------------------------------------------------------

struct NameCase {
  string name;
  optional<string> expected;
};

// One table serves both name tests below, so a new row is tried as a directory name and as a
// local-header name. Case is ignored and a backslash counts as a separator. The rows that pass
// mark the edges: in xl/a..b.xml the dots are not a whole path segment, and in
// xl/worksheets/macrosheets.xml the word is a file name and not a folder.
const std::vector<NameCase>& name_cases() {
  static const std::vector<NameCase> cases = {
      {"xl/vbaProject.bin", ACTIVE},
      {"xl/vbaProjectSignature.bin", ACTIVE},
      {"xl/activeX/activeX1.xml", ACTIVE},
      {"xl/embeddings/oleObject1.bin", ACTIVE},
      {"xl/workbook.bin", ACTIVE},
      {"xl/connections.xml", ACTIVE},
      {"xl/queryTables/queryTable1.xml", ACTIVE},
      {"xl/externalLinks/externalLink1.xml", EXTERNAL_LINKS},
      {"xl/externalLinks/_rels/externalLink1.xml.rels", EXTERNAL_LINKS},
      {"xl/macrosheets/sheet1.xml", ACTIVE},
      {"xl/intlMacrosheets/sheet1.xml", ACTIVE},
      {"XL\\VBAPROJECT.BIN", ACTIVE},
      {"xl\\activeX\\activeX1.bin", ACTIVE},
      {"XL/EXTERNALLINKS/externalLink1.xml", EXTERNAL_LINKS},
      {"xl\\macroSheets\\sheet1.xml", ACTIVE},
      {"/xl/workbook.xml", UNSAFE},
      {"xl/../../evil.xml", UNSAFE},
      {"xl\\..\\evil.xml", UNSAFE},
      {"..", UNSAFE},
      {"C:/evil.xml", UNSAFE},
      {"xl/a:b.xml", UNSAFE},
      {"/xl/vbaProject.bin", ACTIVE},  // active content is named first
      {"xl/a..b.xml", std::nullopt},
      {"xl/worksheets/macrosheets.xml", std::nullopt},
      {"xl/worksheets/sheet1.xml", std::nullopt},
      {"docProps/app.xml", std::nullopt},
  };
  return cases;
}

TEST(PackageSafety, EachNameRuleHoldsForTheDirectoryName) {
  for (const NameCase& c : name_cases()) {
    // An ordinary member comes first, so the name under test is found even when it is not the
    // first entry.
    EXPECT_EQ(check(zip({member("xl/styles.xml"), member(c.name, "x")})), c.expected) << c.name;
  }
}

TEST(PackageSafety, EachNameRuleHoldsForTheLocalHeaderName) {
  // The member hides under an innocent directory name: the local name is judged by the same rules,
  // and a local name that passes them must still agree with the directory.
  for (const NameCase& c : name_cases()) {
    Member hidden = member("xl/theme/theme1.xml", "x");
    hidden.local_name = c.name;
    // Rows that pass as directory names are refused here. For example docProps/app.xml breaks no
    // rule of its own, but it disagrees with xl/theme/theme1.xml in the directory, which gives the
    // unsafe-name text.
    EXPECT_EQ(check(zip({member("xl/styles.xml"), hidden})), c.expected.value_or(UNSAFE)) << c.name;
  }
}

TEST(PackageSafety, ExternalLinksAreNamedAsSuchUnlessActiveContentIsThereToo) {
  const Member link = member("xl/externalLinks/externalLink1.xml", "x");
  EXPECT_EQ(check(zip({member("xl/workbook.xml"), link, member("xl/worksheets/sheet1.xml")})), EXTERNAL_LINKS);
  // The link comes first in the package and the macro project still decides, so the first finding
  // cannot simply be returned. The next line shows that an unsafe name outranks a link too, which
  // leaves external links as the weakest of the three.
  EXPECT_EQ(check(zip({link, member("xl/vbaProject.bin", "x")})), ACTIVE);
  EXPECT_EQ(check(zip({link, member("xl/../evil.xml", "x")})), UNSAFE);
}

TEST(PackageSafety, LocalNamesAgreeingAfterNormalisationPass) {
  struct Case {
    string central;
    string local;
    optional<string> expected;
  };
  // Case and the direction of slashes are ignored when the two names are compared, but nothing is
  // trimmed: the trailing space in the last row makes the names differ.
  const std::vector<Case> cases = {
      {"xl/styles.xml", "XL/Styles.xml", std::nullopt},
      {"xl/styles.xml", "xl\\styles.xml", std::nullopt},
      {"xl/styles.xml", "", UNSAFE},
      {"xl/styles.xml", "xl/styles.xml ", UNSAFE},
  };
  for (const Case& c : cases) {
    Member m = member(c.central, "x");
    m.local_name = c.local;
    EXPECT_EQ(check(zip({m})), c.expected) << c.local;
  }
}

TEST(PackageSafety, NamesAreJudgedBeforeAnySize) {
  struct Case {
    string label;
    std::vector<Member> members;
    string expected;
  };
  // The oversized members stand before the offending names, so a single pass that judged name and
  // size together would stop with a size message. In the tree case four members of 64 MiB fill the
  // 256 MiB, the one-byte member goes past it, and the active-content name after them still wins.
  const std::vector<Case> cases = {
      {"oversized first", {declared("xl/media/big.bin", 64 * MIB + 1), member("xl/vbaProject.bin")}, ACTIVE},
      {"oversized with unsafe", {declared("xl/media/big.bin", 64 * MIB + 1), member("../evil.xml")}, UNSAFE},
      {"tree past the budget", {declared("a", 64 * MIB), declared("b", 64 * MIB), declared("c", 64 * MIB),
                                declared("d", 64 * MIB), declared("e", 1), member("xl/activeX/a.xml")}, ACTIVE},
      {"unnamed", {declared("xl/media/big.bin", 64 * MIB + 1), member("")}, "Missing package name"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(zip(c.members)), c.expected) << c.label;

  // A member whose local header cannot be found does not hide a later macro project.
  string bytes = zip({member("xl/styles.xml", "x"), member("xl/vbaProject.bin", "x")});
  bytes[2] = 'X';  // the first local header's signature breaks, the mark stays
  // In the archive-failure test the same damage gives "invalid local file header". Here the macro
  // project's name is reported instead, so a name finding goes before an archive failure.
  EXPECT_EQ(check(bytes), ACTIVE);
}

// ---- Budgets -------------------------------------------------------------------------------------

std::vector<Member> many_members(std::size_t n) {
  std::vector<Member> members;
  members.reserve(n);
  // The number makes each name distinct, so the count reflects separate entries and not repeats of
  // one.
  for (std::size_t i = 0; i < n; ++i) members.push_back(member("xl/media/p" + std::to_string(i)));
  return members;
}

TEST(PackageSafety, EntryCountIsInclusive) {
  // Exactly 10,000 entries pass and one more is refused.
  EXPECT_EQ(check(zip(many_members(10'000))), std::nullopt);
  EXPECT_EQ(check(zip(many_members(10'001))), "Package contains more than 10000 entries");
}

TEST(PackageSafety, DeclaredSizesAreInclusiveLimits) {
  struct Case {
    string label;
    std::vector<Member> members;
    optional<string> expected;
  };
  // The tree cases differ by one byte: 3 x 64 MiB, then 64 MiB - 1, then 1 add up to exactly 256
  // MiB and pass, while 4 x 64 MiB + 1 does not. No single member in them is past 64 MiB, so the
  // refusal can only come from the sum.
  const std::vector<Case> cases = {
      {"member at the limit", {declared("a", 64 * MIB)}, std::nullopt},
      {"member past it", {declared("a", 64 * MIB + 1)}, MEMBER},
      {"tree at the limit", {declared("a", 64 * MIB), declared("b", 64 * MIB), declared("c", 64 * MIB),
                             declared("d", 64 * MIB - 1), declared("e", 1)}, std::nullopt},
      {"tree past it", {declared("a", 64 * MIB), declared("b", 64 * MIB), declared("c", 64 * MIB),
                        declared("d", 64 * MIB), declared("e", 1)}, TREE},
  };
  for (const Case& c : cases) EXPECT_EQ(check(zip(c.members)), c.expected) << c.label;
}

TEST(PackageSafety, TheBudgetIsTheCallersAndOnlyShrinks) {
  const string bytes = zip({declared("a", 300), declared("b", 200)});
  // The budget has to live across calls here, which is why the check helper is not used. Each call
  // charges 300 + 200 = 500 bytes, taking it from 1000 to 500 and then to 0. Spending the last
  // byte is allowed; the third call finds nothing left and is refused.
  std::uint64_t budget = 1000;
  EXPECT_EQ(check_package(bytes, 0, budget), std::nullopt);
  EXPECT_EQ(budget, 500u);
  EXPECT_EQ(check_package(bytes, 0, budget), std::nullopt);
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(check_package(bytes, 0, budget), TREE);
}

TEST(PackageSafety, EmbeddedWorkbooksShareTheTreeBudget) {
  // The embedded member counts in its parent and its own members again inside it.
  for (const std::uint64_t extra : {0, 1}) {
    // The inner package declares 64 + 32 + 32 = 128 MiB, plus the extra byte on the second round.
    const string inner = zip({declared("xl/media/a.bin", 64 * MIB), declared("xl/media/b.bin", 32 * MIB),
                              declared("xl/media/c.bin", 32 * MIB + extra)});
    // The outer package also comes to 128 MiB: 64 MiB, then 64 MiB less the inner archive's
    // length, then the inner archive itself, which is stored and so counts with that length. Both
    // levels together make exactly 256 MiB, and the extra byte tips them over.
    const string outer = zip({declared("xl/media/a.bin", 64 * MIB), declared("xl/media/b.bin", 64 * MIB - inner.size()),
                              member("xl/embeddings/Book1.xlsx", inner)});
    EXPECT_EQ(check(outer), extra == 0 ? std::nullopt : optional<string>(TREE)) << extra;
  }
}

TEST(PackageSafety, MetadataBudgetsAreInclusive) {
  auto parts = [](std::size_t count, std::size_t size) {
    std::vector<Member> members;
    for (std::size_t i = 0; i < count; ++i) {
      // comment_of_size leaves out the seven characters of comment markup from its filler, so the
      // part is exactly `size` bytes long. The .rels ending is what makes it a metadata part.
      Member m = member("xl/_rels/p" + std::to_string(i) + ".rels", comment_of_size(size));
      // These parts hold real bytes, unlike the declared members above, because the scan reads
      // them. Runs of one letter compress to very little.
      m.deflate = true;
      members.push_back(std::move(m));
    }
    return members;
  };
  struct Case {
    string label;
    std::vector<Member> members;
    optional<string> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"part at the limit", parts(1, 4 * MIB), std::nullopt});
  cases.push_back({"part past it", parts(1, 4 * MIB + 1), METADATA_BUDGET});
  // Eight parts of 4 MiB make 32 MiB, which is the inclusive limit for the total.
  cases.push_back({"total at the limit", parts(8, 4 * MIB), std::nullopt});
  std::vector<Member> past = parts(8, 4 * MIB);
  // One byte more brings the total to 32 MiB + 1 while no part is above 4 MiB, so only the limit
  // on the sum can refuse it.
  past.push_back(member("[Content_Types].xml", " "));
  cases.push_back({"total past it", std::move(past), METADATA_BUDGET});
  for (const Case& c : cases) EXPECT_EQ(check(zip(c.members)), c.expected) << c.label;
}

// ---- Metadata parts inside a package ------------------------------------------------------------

TEST(PackageSafety, MetadataPartsAreScannedAndContentPartsAreNot) {
  // Each ASCII character is followed by a zero byte, which is UTF-16 in little-endian order; the
  // first case puts the matching byte order mark in front.
  string utf16;
  for (const char ch : string("<Types/>")) {
    utf16.push_back(ch);
    utf16.push_back('\0');
  }
  struct Case {
    string name;
    string data;
    optional<string> expected;
  };
  // Metadata parts are recognised whatever the case of the name or the direction of its slashes.
  // The worksheet row carries a DOCTYPE and a macro name and still passes, because its content is
  // not scanned. In the unclosed-tag row the position counts from zero: <Relationships> takes
  // bytes 0 to 14, so the broken tag starts at byte 15.
  const std::vector<Case> cases = {
      {"[Content_Types].xml", "\xFF\xFE" + utf16, "Non UTF-8 package metadata is disabled"},
      {"[Content_Types].xml", "<!DOCTYPE Types><Types/>", DOCTYPE},
      {"[CONTENT_TYPES].XML",
       "<Types><Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/></Types>",
       ACTIVE_XML},
      {"xl\\_rels\\workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/"
       "xlMacrosheet\" Target=\"macros/m1.xml\"/></Relationships>",
       ACTIVE_XML},
      {"[Content_Types].xml",
       "<Types><Override PartName=\"/xl/m/m1.xml\" ContentType=\"application/vnd.ms-excel.macrosheet+xml\"/></Types>",
       ACTIVE_XML},
      {"_rels/.rels", "<Relationships><Relationship", "unclosed tag at byte 15"},
      {"xl/worksheets/sheet1.xml", "<!DOCTYPE w><worksheet a=\"vbaProject\"/>", std::nullopt},
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(zip({member(c.name, c.data)})), c.expected) << c.name << " " << c.data;
  }
}

// ---- Embedded workbooks -------------------------------------------------------------------------

TEST(PackageSafety, EmbeddedWorkbooksAreExaminedInTurn) {
  const string clean = zip({member("xl/workbook.xml", "<workbook/>")});
  const string with_macro = zip({member("xl/vbaProject.bin", "x")});
  // An embedded workbook of exactly 8 MiB: one stored member filling it.
  const std::size_t overhead = zip({member("a", "")}).size();
  // A stored member adds its data byte for byte, so filling 8 MiB less the size of the same
  // archive with an empty member lands on 8 MiB exactly. The assertion below confirms it.
  const string eight = zip({member("a", string(8 * MIB - overhead, 'z'))});
  ASSERT_EQ(eight.size(), 8 * MIB);
  // The data is 8 MiB + 1 while the declaration stays at the limit, so the check on declared size
  // lets it through and only reading the member reveals the excess.
  Member lying = member("xl/embeddings/Book1.xlsx", eight + "z");
  lying.declared_size = 8 * MIB;  // reads as one byte more than it declares
  Member damaged = embedded("xl/embeddings/Book1.xlsx", clean);
  // The checksum is wrong on the embedded member as the outer package stores it; the inner package
  // itself is intact.
  damaged.crc = 7;

  struct Case {
    string label;
    Member workbook;
    optional<string> expected;
  };
  // The two ways to pass 8 MiB give different texts: a declared excess is named as a size limit,
  // while an excess found on reading counts as an invalid workbook. A member under xl/embeddings
  // with an .xlsx name that does not hold a package is refused as well, and the extension is
  // matched without regard to case.
  const std::vector<Case> cases = {
      {"clean", embedded("xl/embeddings/Book1.xlsx", clean), std::nullopt},
      {"macro inside", embedded("xl/embeddings/Microsoft_Excel_Worksheet.XLSX", with_macro), ACTIVE},
      {"exactly 8 MiB", embedded("xl/embeddings/Book1.xlsx", eight), std::nullopt},
      {"declared past 8 MiB", declared("xl/embeddings/Book1.xlsx", 8 * MIB + 1),
       "Embedded chart workbook exceeds 8 MiB"},
      {"reads past 8 MiB", lying, "Invalid embedded chart workbook"},
      {"one byte", member("xl/embeddings/Book1.xlsx", "P"), "Invalid embedded chart workbook"},
      {"not a package", member("xl/embeddings/Book1.xlsx", "hello"), "Invalid embedded chart workbook"},
      {"damaged stream", damaged, "checksum mismatch"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(zip({member("xl/charts/chart1.xml", "<c/>"), c.workbook})), c.expected) << c.label;
  }
}

TEST(PackageSafety, NestingEndsAtTheSecondLevel) {
  const string leaf = zip({member("xl/workbook.xml", "<workbook/>")});
  const string depth2 = zip({member("xl/workbook.xml"), embedded("xl/embeddings/b.xlsx", leaf)});
  const string depth1 = zip({embedded("xl/embeddings/a.xlsx", leaf)});
  // The outer package is level 0, a.xlsx level 1 and b.xlsx level 2. The innermost one embeds
  // nothing, so this passes.
  const string nested = zip({embedded("xl/embeddings/a.xlsx", zip({embedded("xl/embeddings/b.xlsx", leaf)}))});
  // Here b.xlsx at level 2 embeds a further workbook, which is one level too many.
  const string too_deep = zip({embedded("xl/embeddings/a.xlsx", zip({embedded("xl/embeddings/b.xlsx", depth2)}))});
  const string nesting = "Excessive embedded package nesting";

  EXPECT_EQ(check(nested), std::nullopt);
  EXPECT_EQ(check(too_deep), nesting);
  EXPECT_EQ(check(depth1, 1), std::nullopt);
  // Starting at depth 2 with a package that embeds a workbook reaches the same limit directly,
  // without building the outer layers.
  EXPECT_EQ(check(depth1, 2), nesting);
  EXPECT_EQ(check(leaf, 2), std::nullopt);  // the test is made only when something is embedded
}

// ---- The metadata scan ----------------------------------------------------------------------------

TEST(PackageXml, RefusesWhatItDoesNotOpen) {
  struct Case {
    string text;
    optional<string> expected;
  };
  // Only attribute values are searched for active content; element names, attribute names,
  // comments, CDATA and text may contain the same words. References are decoded first, so &#x65;
  // is read as the letter e and the link path is recognised. A bare word such as connections
  // counts only as the last segment of a relationship's Type, and as a Target it passes. Byte
  // positions point at the start of the tag and not at the attribute: after <r> that is 3.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><Types/>", std::nullopt},
      {"<Types><!-- vbaProject --><![CDATA[/activeX]]>/oleObject</Types>", std::nullopt},
      {"<vbaProject vbaProject=\"harmless\"/>", std::nullopt},
      {"<a b=\"&amp;&lt;&#65;\"/>", std::nullopt},
      {"<a>\xFF</a>", "Invalid package metadata encoding"},
      {"<a b=\"\xC0\xAF\"/>", "Invalid package metadata encoding"},
      {"<!DOCTYPE Types><Types/>", DOCTYPE},
      {"<?xml version=\"1.0\"?>\n<!doctype t [<!ENTITY e \"x\">]><t/>", DOCTYPE},
      {"<a b=\"/xl/vbaProject.bin\"/>", ACTIVE_XML},
      {"<a><b c=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"></b></a>", ACTIVE_XML},
      {"<a b=\"ok\" c=\"../ACTIVEX/activeX1.xml\"/>", ACTIVE_XML},
      {"<a b=\"http://x/relationships/oleObject\"/>", ACTIVE_XML},
      {"<a b=\"http://x/relationships/connections\"/>", ACTIVE_XML},
      {"<a b=\"http://x/relationships/queryTable\"/>", ACTIVE_XML},
      // Relationship types named by their last segment alone.
      {"<Relationship Id=\"r\" Type=\"connections\" Target=\"c.xml\"/>", ACTIVE_XML},
      {"<Relationship Type=\"urn:x/QueryTable\"/>", ACTIVE_XML},
      {"<Relationship Type=\"x/externalLink\"/>", ACTIVE_XML},
      {"<Relationship Type=\"OLEOBJECT\"/>", ACTIVE_XML},
      {"<Relationship Type=\"vendor/activeX\"/>", ACTIVE_XML},
      {"<Relationship Type=\"tableSingleCells\" Target=\"connections\"/>", std::nullopt},
      {"<a b=\"XL/EXTERNALLINKS/externalLink1.xml\"/>", ACTIVE_XML},
      {"<a b=\"/xl/&#x65;xternalLinks/e.xml\"/>", ACTIVE_XML},
      {"<a b=\"application/vnd.ms-excel.intlmacrosheet+xml\"/>", ACTIVE_XML},
      {"<a b/>", "malformed attribute at byte 0"},
      {"<r><a b=\"&foo;\"/></r>", "unresolvable reference in attribute value at byte 3"},
      {"<a b=\"x&y\"/>", "unresolvable reference in attribute value at byte 0"},
      {"<Types>", std::nullopt},
      {"<Types", "unclosed tag at byte 0"},
      {"<a><!-- x", "unclosed comment at byte 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_package_xml(c.text), c.expected) << c.text;
}

TEST(PackageXml, NestingDepthIsInclusive) {
  // Opens and closes the given number of elements, so the depth reached equals `levels`.
  auto nested = [](int levels) {
    string s;
    for (int i = 0; i < levels; ++i) s += "<e>";
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s;
  };
  EXPECT_EQ(check_package_xml(nested(64)), std::nullopt);
  EXPECT_EQ(check_package_xml(nested(65)), "Excessive metadata nesting or elements");
  // Closing tags bring the depth down again; side by side, elements never nest.
  EXPECT_EQ(check_package_xml(nested(64) + nested(64)), std::nullopt);
  // An empty tag has no closing tag to lower the depth, so each <e/> has to give its level back at
  // once; otherwise the limit of 64 would be passed within the first hundred of these.
  string siblings = "<r>";
  for (int i = 0; i < 5000; ++i) siblings += "<e/>";
  EXPECT_EQ(check_package_xml(siblings + "</r>"), std::nullopt);
}

TEST(PackageXml, EventBudgetCountsTheEndOfInput) {
  auto empties = [](std::size_t n) {
    string s;
    for (std::size_t i = 0; i < n; ++i) s += "<e/>";
    return s;
  };
  // Each <e/> is one event and the end of input is another: 99,999 + 1 reaches the limit of
  // 100,000 exactly, and one element more goes past it.
  EXPECT_EQ(check_package_xml(empties(99'999)), std::nullopt);
  EXPECT_EQ(check_package_xml(empties(100'000)), "Package metadata event budget exceeded");
}

// ---- The fuzz seeds ------------------------------------------------------------------------------

TEST(PackageSafety, HostileFuzzSeedsAreRefusedWithAMessage) {
  // The path is relative, so the test has to run from the directory that contains fuzz.
  const std::filesystem::path folder = "fuzz/corpus/package_safety";
  // Stops here when the folder is absent, because the directory iterator would otherwise throw.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::size_t seen = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text files.
    std::ifstream in(file.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const string name = file.path().filename().string();
    const optional<string> refusal = check(bytes);
    // The file name states the expected result: a seed whose name starts with ok_ must pass, and
    // any other must be refused with a text that is not empty. A new seed therefore has to be
    // named accordingly.
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_EQ(refusal, std::nullopt) << name;
    } else {
      ASSERT_TRUE(refusal) << name;
      EXPECT_FALSE(refusal->empty()) << name;
    }
    ++seen;
  }
  // An empty folder would make the loop succeed without checking anything, so more than ten seeds
  // must have been seen.
  EXPECT_GT(seen, 10u);
}

}  // namespace
}  // namespace quorvel::engine::package_safety_test
