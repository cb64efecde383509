/*
 * Builds small Zip archives in memory, some with false checksums, sizes, flags or damaged streams,
 * and checks what the package reader makes of them. An archive goes from build_zip through open_ok
 * into a Package, and read_ok and read_error then read parts by name and hand back the content or
 * the error. The Package keeps a running count of decoded bytes, so within a test the order of
 * reads matters: an earlier read leaves less budget for a later one. Later tests cover part names,
 * relationships, XML parts and the helpers for lists of kept parts, some of them without a
 * package.
 */
#include "xlsx/package.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx::package_test {
namespace {

using testing::build_zip;
using testing::TestEntry;

// The package owns a copy of the bytes, so temporaries are fine here.
Package open_ok(const std::string& bytes) {
  auto p = open_package(std::make_shared<const std::string>(bytes));
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error().message);
  // A failed open is recorded by the expectation and gives an empty Package, so the caller runs on
  // instead of moving from a result that holds an error.
  return p.ok() ? std::move(*p) : Package{};
}

// An error and an absent part both fail the test and give an empty string. That is also what an
// empty part gives, so only the recorded failure tells them apart.
std::string read_ok(Package& p, std::string_view name, std::uint64_t limit = PART_LIMIT) {
  auto r = read_part(p, name, limit);
  EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error().message);
  EXPECT_TRUE(r.ok() && r->has_value()) << name;
  // The result holds an optional: the first star reaches the optional and the second its content,
  // so both must be tested before the double dereference.
  return r.ok() && *r ? **r : std::string();
}

// An absent part counts as a successful read and so fails here too. The default FileError returned
// then only lets the caller's comparison go on.
FileError read_error(Package& p, std::string_view name, std::uint64_t limit = PART_LIMIT) {
  auto r = read_part(p, name, limit);
  EXPECT_FALSE(r.ok()) << name;
  return r.ok() ? FileError{} : r.error();
}

TEST(OpenPackage, Archives) {
  const std::string empty = build_zip({});
  EXPECT_EQ(open_ok(empty).entry_count(), 0u);

  // None of these holds an end-of-directory record; the last is 21 bytes, one short of the 22 that
  // the smallest such record takes. The message is compared by its start alone, as rfind with
  // position 0 matches nowhere but at the front.
  for (const std::string& bad : {std::string(), std::string("PK\x03\x04 not really"), std::string(21, 'x')}) {
    auto r = open_package(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, FileError::Zip);
    EXPECT_EQ(r.error().message.rfind("invalid Zip archive: ", 0), 0u) << r.error().message;
  }

  // An archive comment after the directory is fine.
  testing::ZipOptions with_comment;
  // The comment holds the signature of an end record itself, so a search from the end of the file
  // meets this false one before the real one and must not settle for it.
  with_comment.comment = "comment PK\x05\x06 inside";
  Package p = open_ok(build_zip({{"a.xml", "<a/>"}}, with_comment));
  EXPECT_EQ(read_ok(p, "a.xml"), "<a/>");
}

TEST(OpenPackage, EntryLimit) {
  std::vector<TestEntry> entries;
  // The entries are empty and stored, so nothing but their number can reach a limit.
  for (int i = 0; i < 10000; ++i) entries.push_back({std::to_string(i) + ".xml", "", false});
  EXPECT_EQ(open_ok(build_zip(entries)).entry_count(), 10000u);
  entries.push_back({"one-more", "", false});
  const std::string bytes = build_zip(entries);
  // The refusal comes from opening, before a part is asked for: 10000 entries pass and 10001 do
  // not.
  auto r = open_package(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), (FileError{FileError::TooLarge, "10001 zip entries"}));
}

TEST(OpenPackage, NamesAndLookup) {
  // The first three names differ in case and slashes alone and normalise to one. Byte 82 is an
  // accented e in code page 437 and not valid UTF-8 here, so the fourth name decodes to the same
  // text as the fifth, and a lookup finds the fourth, which comes first.
  Package p = open_ok(build_zip({
      {"xl/Workbook.xml", "first"},
      {"xl/workbook.xml", "second"},
      {"XL\\WORKBOOK.XML", "third"},
      {"xl/media/caf\x82.png", "cp437", false},
      {"xl/media/caf\xC3\xA9.png", "utf8", false},
      {"xl/a b%20.xml", "odd", false},
  }));
  EXPECT_EQ(read_ok(p, "xl/workbook.xml"), "first");  // the first of a normalised name wins
  EXPECT_EQ(read_ok(p, "/XL\\Workbook.XML"), "first");
  EXPECT_EQ(p.entry_name(3), "xl/media/caf\xC3\xA9.png");  // code page 437 fallback
  EXPECT_EQ(p.entry_name(4), "xl/media/caf\xC3\xA9.png");
  EXPECT_EQ(read_ok(p, "xl/media/caf\xC3\xA9.png"), "cp437");
  EXPECT_EQ(read_ok(p, "xl/a b%20.xml"), "odd");  // nothing is decoded
  // This name would match only if %20 were decoded to a space, and the next only if the dot
  // segment were resolved; a lookup does neither.
  EXPECT_FALSE(part_exists(p, "xl/a b .xml"));
  EXPECT_FALSE(part_exists(p, "xl/./workbook.xml"));
  EXPECT_TRUE(part_exists(p, "\\\\xl/WORKBOOK.xml"));

  // A missing part is no error: the read succeeds with an empty optional, which lets callers treat
  // optional parts as absent and still report damage.
  auto absent = read_part(p, "xl/missing.xml");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
}

TEST(ReadPart, ContentAndEntryErrors) {
  // The content is intact and only the recorded checksum is wrong, once for a deflated entry and
  // once for a stored one, since both ways of reading have to verify it.
  TestEntry lying_crc{"crc.xml", "data"};
  lying_crc.crc = 1;
  TestEntry stored_crc{"stored_crc.xml", "data", false};
  stored_crc.crc = 1;
  TestEntry bzip2{"bz.xml", "data", false};
  // Method 12 is bzip2 in the Zip format. The bytes are not bzip2 data, so the refusal has to come
  // from the method number.
  bzip2.method = 12;
  TestEntry encrypted{"enc.xml", "data"};
  // Bit 0 of the flags marks an encrypted entry.
  encrypted.flags = 1;
  std::string bytes = build_zip({{"deflated.xml", std::string(100000, 'z') + "end"},
                                 {"stored.xml", "plain", false},
                                 {"empty.xml", ""},
                                 lying_crc,
                                 stored_crc,
                                 bzip2,
                                 encrypted});
  Package p = open_ok(bytes);
  EXPECT_EQ(read_ok(p, "deflated.xml"), std::string(100000, 'z') + "end");
  EXPECT_EQ(read_ok(p, "stored.xml"), "plain");
  EXPECT_EQ(read_ok(p, "empty.xml"), "");

  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"crc.xml", "crc.xml: checksum mismatch"},
      {"stored_crc.xml", "stored_crc.xml: checksum mismatch"},
      {"bz.xml", "bz.xml: unsupported compression method 12"},
      {"ENC.xml", "ENC.xml: encrypted entries are not supported"},  // the name as the caller gave it
  };
  // Taken after the three good reads, so the comparison below starts from a count above zero and
  // would show a failed read that added to it or reset it.
  const std::uint64_t before = p.bytes_read();
  for (const auto& c : cases) EXPECT_EQ(read_error(p, c.name), (FileError{FileError::Zip, c.message}));
  EXPECT_EQ(p.bytes_read(), before);  // failed reads count nothing
}

TEST(ReadPart, DamagedDeflateStreams) {
  // Compressed on its own to learn what the entry's stream looks like inside the archive; its
  // first bytes locate the stream there, and the assertion below stops the test if they are not
  // found.
  const std::string good = testing::raw_deflate("<worksheet>" + std::string(5000, 'x') + "</worksheet>");
  TestEntry cut{"cut.xml", "<worksheet>" + std::string(5000, 'x') + "</worksheet>"};
  // Both the honest-size and the lying-size routes must see the damage.
  for (const bool lie : {false, true}) {
    std::string bytes = build_zip({cut});
    // Overwrite the compressed stream with garbage of the same length.
    const std::size_t at = bytes.find(good.substr(0, 8));
    ASSERT_NE(at, std::string::npos);
    // The first half stays valid, so decoding starts well and fails midway. The length is
    // unchanged, which keeps the offsets in the Zip directory right.
    for (std::size_t i = good.size() / 2; i < good.size(); ++i) bytes[at + i] = char(0xFF);
    if (lie) {
      // declared size in the central directory
      const std::size_t cd = bytes.rfind(std::string("PK\x01\x02", 4));
      // The size is four bytes, low byte first, at offset 24 of the directory header. It now says
      // 1, while the text was 5023 bytes long.
      bytes[cd + 24] = 1;
      bytes[cd + 25] = bytes[cd + 26] = bytes[cd + 27] = 0;
    }
    Package p = open_ok(bytes);
    // Which fault is met first, a bad code or a wrong length or checksum, is left open; the kind
    // and the part's name in front are what must hold.
    const FileError e = read_error(p, "cut.xml");
    EXPECT_EQ(e.kind, FileError::Zip);
    EXPECT_EQ(e.message.rfind("cut.xml: ", 0), 0u) << e.message;
  }
}

// The three sheets meet the limit of 64 MiB in different ways. The first decodes to exactly that
// and passes although it declares 1024 bytes. The second is one byte longer and is stopped while
// decoding. The third holds four bytes but declares one byte too many, which is enough to refuse
// it.
TEST(ReadPart, PartLimitAtItsBoundary) {
  TestEntry exact{"xl/worksheets/sheet1.xml", std::string(PART_LIMIT, '\0')};
  exact.declared_size = 1024;  // declared sizes are never trusted
  TestEntry over{"xl/worksheets/sheet2.xml", std::string(PART_LIMIT + 1, '\0')};
  over.declared_size = 1024;
  TestEntry declared_over{"xl/worksheets/sheet3.xml", "tiny"};
  declared_over.declared_size = PART_LIMIT + 1;
  Package p = open_ok(build_zip({exact, over, declared_over}));

  EXPECT_EQ(read_ok(p, "xl/worksheets/sheet1.xml").size(), PART_LIMIT);
  // "More than" marks a part stopped while decoding, when its full size is not known; the message
  // for the next sheet gives the declared size instead.
  EXPECT_EQ(read_error(p, "xl/worksheets/sheet2.xml"),
            (FileError{FileError::TooLarge, "xl/worksheets/sheet2.xml expands to more than 67108864 bytes"}));
  EXPECT_EQ(read_error(p, "xl/worksheets/sheet3.xml"),
            (FileError{FileError::TooLarge, "xl/worksheets/sheet3.xml expands to 67108865 bytes"}));
  // A caller's smaller limit, and a larger one that the part limit caps.
  EXPECT_EQ(read_error(p, "xl/worksheets/sheet1.xml", 1 << 20),
            (FileError{FileError::TooLarge, "xl/worksheets/sheet1.xml expands to more than 1048576 bytes"}));
  EXPECT_EQ(read_error(p, "xl/worksheets/sheet2.xml", std::uint64_t(1) << 40),
            (FileError{FileError::TooLarge, "xl/worksheets/sheet2.xml expands to more than 67108864 bytes"}));
  // Five reads were tried, and the one that succeeded is the only one counted.
  EXPECT_EQ(p.bytes_read(), PART_LIMIT);
}

// Parts decoded on other threads count nothing until their turn, and then only what their own read
// would have given then.
TEST(ReadPart, PartsDecodedAheadCountInTheirTurn) {
  // 60 MiB stays under the 64 MiB allowed for a part, so any refusal of this part comes from the
  // package's budget of 256 MiB.
  constexpr std::uint64_t sixty = 60ull << 20;
  Package p = open_ok(build_zip({{"big.xml", std::string(sixty, ' ')},
                                 {"a.xml", "abc"},
                                 {"b.xml", std::string(2000, 'b')}}));
  const auto a = decode_part_ahead(p, "a.xml", PART_LIMIT);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->view(), "abc");
  const auto big = decode_part_ahead(p, "big.xml", PART_LIMIT);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), sixty);
  // No such part, and a part past the caller's limit, give nothing.
  EXPECT_FALSE(decode_part_ahead(p, "none.xml", PART_LIMIT));
  EXPECT_FALSE(decode_part_ahead(p, "b.xml", 1999));
  EXPECT_EQ(p.bytes_read(), 0u);

  // Taking a part does the counting that decoding left out, with the size passed by the caller: 3
  // bytes for "abc".
  EXPECT_TRUE(take_part_ahead(p, "a.xml", PART_LIMIT, 3));
  EXPECT_EQ(p.bytes_read(), 3u);
  // Taking checks the limit again: 2000 bytes do not fit 1999, and nothing is counted.
  EXPECT_FALSE(take_part_ahead(p, "b.xml", 1999, 2000));
  EXPECT_FALSE(take_part_ahead(p, "none.xml", PART_LIMIT, 0));
  // Four reads bring the count to 240 MiB and 3 bytes, which leaves just under 16 MiB, too little
  // for a fifth 60 MiB.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read_ok(p, "big.xml").size(), sixty);
  // Decoded while the budget held it, taken once it no longer does: not taken, nothing counted, and
  // the part's own read gives the package's error.
  EXPECT_FALSE(take_part_ahead(p, "big.xml", PART_LIMIT, big->size()));
  EXPECT_EQ(p.bytes_read(), 4 * sixty + 3);
  EXPECT_EQ(read_error(p, "big.xml"), (FileError{FileError::TooLarge, "package expands to more than 256 MiB"}));
  // The refusals above used up nothing, so a small part still fits in what is left.
  EXPECT_TRUE(take_part_ahead(p, "b.xml", PART_LIMIT, 2000));
  EXPECT_EQ(p.bytes_read(), 4 * sixty + 2003);
}

// Beside the package's own reads, parts are decoded ahead with the budget left as it was taken before:
// the package's counters are neither read nor changed.
TEST(ReadPart, PartsDecodedAheadWithTheBudgetLeftGiven) {
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Type=\"http://x/drawing\" Target=\"../drawings/d.xml\"/>"
      "<Relationship Id=\"r2\" Type=\"http://x/hyperlink\" Target=\"http://e.example/\" TargetMode=\"External\"/>"
      "</Relationships>";
  Package p = open_ok(build_zip({{"a.xml", std::string(2000, 'a')},
                                 {"xl/worksheets/_rels/s.xml.rels", rels},
                                 {"xl/worksheets/_rels/broken.xml.rels", "<Relationships"}}));
  std::uint64_t left = package_budget_left(p);
  EXPECT_EQ(left, PACKAGE_LIMIT);
  struct Case {
    std::uint64_t limit;
    std::uint64_t left;
    bool decoded;
  };
  // The part is 2000 bytes long. It decodes when the budget is exactly 2000 and not at 1999, nor
  // with a part limit of 1999. With BIG_PART_LIMIT it gives nothing although it would fit, so a
  // limit above the ordinary one is not served ahead.
  for (const Case& c : {Case{PART_LIMIT, 2000, true}, Case{PART_LIMIT, 1999, false}, Case{1999, PACKAGE_LIMIT, false},
                        Case{BIG_PART_LIMIT, PACKAGE_LIMIT, false}, Case{PART_LIMIT, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.left));
    const auto a = decode_part_ahead(p, "a.xml", c.limit, c.left);
    EXPECT_EQ(bool(a), c.decoded);
    if (a) EXPECT_EQ(a->view(), std::string(2000, 'a'));
  }
  EXPECT_EQ(p.bytes_read(), 0u);

  // The budget is passed by reference and lowered by what was decoded, so several calls can share
  // one figure while the package's own count stays at zero.
  const std::vector<Relationship> ahead = part_relationships_ahead(p, "xl/worksheets/s.xml", left);
  EXPECT_EQ(p.bytes_read(), 0u);
  EXPECT_EQ(left, PACKAGE_LIMIT - rels.size());  // what was decoded is taken from the budget given
  ASSERT_EQ(ahead.size(), 2u);
  // The target is resolved against the folder of the part that owns the relationships: from
  // xl/worksheets, ../drawings/d.xml leads to xl/drawings/d.xml. The type keeps just its last
  // segment.
  EXPECT_EQ(ahead[0].target, "xl/drawings/d.xml");
  EXPECT_EQ(ahead[0].rel_type, "drawing");
  EXPECT_TRUE(ahead[1].external);
  // What the part's own read gives, counted then.
  auto own = read_part_relationships(p, "xl/worksheets/s.xml");
  ASSERT_TRUE(own);
  // The list read ahead must equal the one from the ordinary read, or work done early would differ
  // from work done in turn.
  EXPECT_EQ(*own, ahead);
  EXPECT_EQ(p.bytes_read(), rels.size());
  // A damaged, a missing and an unaffordable relationships part give none.
  EXPECT_TRUE(part_relationships_ahead(p, "xl/worksheets/broken.xml", left).empty());
  EXPECT_TRUE(part_relationships_ahead(p, "xl/worksheets/none.xml", left).empty());
  // One byte short: the list comes back empty and the budget is left as it was, so a part that
  // does not fit costs nothing.
  std::uint64_t short_of_it = rels.size() - 1;
  EXPECT_TRUE(part_relationships_ahead(p, "xl/worksheets/s.xml", short_of_it).empty());
  EXPECT_EQ(short_of_it, rels.size() - 1);
}

// The first part declares 10 bytes and holds 1025, so a limit of 1024 can only be enforced while
// decoding. The second is exactly 1024 and passes.
TEST(ReadPart, CallerLimitAppliesToLyingSizes) {
  TestEntry small{"a.xml", std::string(1025, 'a')};
  small.declared_size = 10;
  Package p = open_ok(build_zip({small, {"b.xml", std::string(1024, 'b')}}));
  EXPECT_EQ(read_error(p, "a.xml", 1024), (FileError{FileError::TooLarge, "a.xml expands to more than 1024 bytes"}));
  EXPECT_EQ(read_ok(p, "b.xml", 1024).size(), 1024u);
}

TEST(ReadPart, PackageBudgetCountsRereads) {
  constexpr std::uint64_t sixty = 60ull << 20;
  Package p = open_ok(build_zip({{"big.xml", std::string(sixty, ' ')},
                                 {"rest.xml", std::string((16ull << 20) - 1, ' ')},
                                 {"one.xml", "1"},
                                 {"two.xml", "2"},
                                 {"empty.xml", ""}}));
  // Reading the same part again costs its full size again: four reads count 240 MiB.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read_ok(p, "big.xml").size(), sixty);
  EXPECT_EQ(p.bytes_read(), 4 * sixty);
  // 16 MiB remain, below the part limit: the package message, and nothing counted.
  EXPECT_EQ(read_error(p, "big.xml"), (FileError{FileError::TooLarge, "package expands to more than 256 MiB"}));
  EXPECT_EQ(p.bytes_read(), 4 * sixty);
  // The rest of the budget can still be spent, to the byte; then only empty parts read.
  EXPECT_EQ(read_ok(p, "rest.xml").size(), (16u << 20) - 1);
  // The single byte closes the sum: 240 MiB, then 16 MiB less one, then one, which is exactly 256
  // MiB.
  EXPECT_EQ(read_ok(p, "one.xml"), "1");
  EXPECT_EQ(p.bytes_read(), PACKAGE_LIMIT);
  EXPECT_EQ(read_error(p, "two.xml"), (FileError{FileError::TooLarge, "package expands to more than 256 MiB"}));
  EXPECT_EQ(read_ok(p, "empty.xml"), "");
}

TEST(PartNames, Normalize) {
  // Leading slashes of both kinds go, backslashes turn into slashes and letters are lowered, but a
  // double slash inside the name stays.
  EXPECT_EQ(normalize_part_name("/XL\\Worksheets//Sheet1.XML"), "xl/worksheets//sheet1.xml");
  EXPECT_EQ(normalize_part_name("\\/\\a"), "a");
  EXPECT_EQ(normalize_part_name("./x/../%41"), "./x/../%41");  // nothing else is resolved
  EXPECT_EQ(normalize_part_name("\xC3\x89.XML"), "\xC3\x89.xml");  // only ASCII letters fold
}

// A name without a slash has no folder, which differs from an empty one. The empty name stands for
// the package itself, whose relationships are in _rels/.rels.
TEST(PartNames, SplitAndRelationshipsPart) {
  struct Case {
    const char* name;
    const char* folder;  // null: none
    const char* file;
    const char* rels;
  } cases[] = {
      {"xl/workbook.xml", "xl", "workbook.xml", "xl/_rels/workbook.xml.rels"},
      {"/xl/worksheets/sheet1.xml", "xl/worksheets", "sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels"},
      {"workbook.xml", nullptr, "workbook.xml", "_rels/workbook.xml.rels"},
      {"//workbook.xml", nullptr, "workbook.xml", "_rels/workbook.xml.rels"},
      {"", nullptr, "", "_rels/.rels"},
      {"xl/", "xl", "", "xl/_rels/.rels"},
  };
  for (const auto& c : cases) {
    const PartNameSplit s = split_part_name(c.name);
    EXPECT_EQ(s.folder.has_value(), c.folder != nullptr) << c.name;
    // The second condition keeps a missing folder, already reported above, from being
    // dereferenced.
    if (c.folder != nullptr && s.folder) {
      EXPECT_EQ(*s.folder, c.folder);
    }
    EXPECT_EQ(s.file, c.file) << c.name;
    EXPECT_EQ(relationships_part_name(c.name), c.rels) << c.name;
  }
}

// Targets are resolved one segment at a time. From xl/drawings, ../../../a.png drops both folders,
// ignores the third step up and gives a.png. A leading slash starts again from the root, anything
// from # on is cut, and a query, percent codes and the case of letters stay as written.
TEST(PartNames, JoinNeverLeavesThePackage) {
  struct Case {
    const char* folder;
    const char* target;
    const char* joined;
  } cases[] = {
      {"xl/drawings", "../media/image1.png", "xl/media/image1.png"},
      {"xl/drawings", "/xl/media/image2.png", "xl/media/image2.png"},
      {"xl/drawings", "chart1.xml#frag", "xl/drawings/chart1.xml"},
      {"xl/drawings", "../../../a.png", "a.png"},
      {"xl/drawings", "..\\..\\..\\..\\etc\\passwd", "etc/passwd"},
      {"xl/drawings", "#only", "xl/drawings"},
      {"xl", "", "xl"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"/xl//a/", "./b/.//C.xml", "xl/a/b/C.xml"},
      {"xl", "x.xml?q=%20", "xl/x.xml?q=%20"},
      {"xl", "/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(join_part_name(c.folder, c.target), c.joined) << c.folder << " + " << c.target;
}

constexpr const char* RELS_HEAD = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// A relationship needs an Id and a Target to be kept, and a missing type becomes empty. Elements
// of another name are skipped even with both attributes. A repeated Id is kept twice in file
// order, so the list is no map. External targets are not resolved and keep their fragment, while
// the internal #frag comes down to the folder, xl.
TEST(PartRelationships, LenientReading) {
  const std::string rels =
      std::string(RELS_HEAD) +
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet\" "
      "Target=\"/xl/worksheets/sheet2.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"hyperlink\" Target=\"http://x.test/a#b\" TargetMode=\"external\"/>"
      "<Relationship Type=\"x/noid\" Target=\"a.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"x/notarget\"/>"
      "<Relationship/>"
      "<Other Id=\"rId5\" Target=\"x\"/>"
      "<Relationship Id=\"rId1\" Target=\"#frag\"/>"
      "</Relationships>";
  Package p = open_ok(build_zip({{"xl/_rels/workbook.xml.rels", rels},
                                 {"_rels/.rels", "<not even xml"},
                                 {"_rels/other.xml.rels", "<R><Relationship Id=\"a\" Type=\"t\" Target=\"b\"/></R>"}}));
  auto list = read_part_relationships(p, "/xl/workbook.xml");
  ASSERT_TRUE(list.ok());
  const std::vector<Relationship> expected = {
      {"rId1", "worksheet", "xl/worksheets/sheet1.xml", false},
      {"rId2", "worksheet", "xl/worksheets/sheet2.xml", false},
      {"rId3", "hyperlink", "http://x.test/a#b", true},
      {"rId1", "", "xl", false},
  };
  EXPECT_EQ(*list, expected);

  // The empty name leads to _rels/.rels, which is not XML. Damage gives an empty list and no
  // error, the same as an absent part.
  auto damaged = read_part_relationships(p, "");
  ASSERT_TRUE(damaged.ok());
  EXPECT_TRUE(damaged->empty());
  auto absent = read_part_relationships(p, "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(absent.ok());
  EXPECT_TRUE(absent->empty());
  // The root element's name and namespace are not checked; just the Relationship elements count.
  auto any_root = read_part_relationships(p, "other.xml");
  ASSERT_TRUE(any_root.ok());
  EXPECT_EQ(*any_root, (std::vector<Relationship>{{"a", "t", "b", false}}));
}

TEST(ReadXmlPart, ErrorsNameThePart) {
  TestEntry huge{"xl/huge.xml", "x"};
  huge.declared_size = PART_LIMIT + 1;
  Package p = open_ok(build_zip({{"xl/workbook.xml", "<workbook><a></workbook>"}, {"xl/bad.xml", "<a><!-- </a>"}, huge}));
  // The a element is never closed, yet the part reads: the parser forgives a missing end tag,
  // while an unclosed comment is an error.
  auto ok = read_xml_part(p, "xl/workbook.xml");
  ASSERT_TRUE(ok.ok() && ok->has_value());
  EXPECT_EQ((*ok)->name, "workbook");
  auto absent = read_xml_part(p, "xl/none.xml");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  auto bad = read_xml_part(p, "xl/bad.xml");
  ASSERT_FALSE(bad.ok());
  // The byte is counted from 0 in the part: the comment opens right after the three bytes of the
  // opening tag.
  EXPECT_EQ(bad.error(), (FileError{FileError::Xml, "xl/bad.xml: unclosed comment at byte 3"}));
  auto too_big = read_xml_part(p, "xl/huge.xml");
  ASSERT_FALSE(too_big.ok());
  // A failure to read the part keeps its own kind and is not turned into an XML error.
  EXPECT_EQ(too_big.error().kind, FileError::TooLarge);
}

// A type known only to this test, with the name that indexing needs; the tag tells which of two
// parts with equal names was found.
struct KeptPart {
  std::string name;
  int tag;
};

TEST(KeptPartLists, IndexFilterAndQueue) {
  const std::vector<KeptPart> parts = {{"xl/A.xml", 1}, {"/xl/a.xml", 2}, {"xl\\b.xml", 3}};
  // Keys are normalised names, so the first two parts share one key and three parts give two
  // entries. Lookups in the index must use the normalised form.
  const auto index = index_parts_by_name(parts);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at("xl/a.xml")->tag, 2);  // the later one wins
  EXPECT_EQ(index.at("xl/b.xml")->tag, 3);
  EXPECT_TRUE(index_parts_by_name(std::vector<KeptPart>{}).empty());

  const std::vector<Relationship> rels = {
      {"rId1", "chart", "xl/Charts/chart1.xml", false},
      {"rId2", "hyperlink", "http://x.test/", true},
      {"rId3", "image", "/xl/media/i.png", false},
  };
  // Ids are compared with case: RID3 does not remove rId3, so only the first relationship goes.
  EXPECT_EQ(relationships_except_ids(rels, {"rId1", "RID3"}),
            (std::vector<Relationship>{rels[1], rels[2]}));
  std::deque<std::string> queue = {"start"};
  // Targets join the end of the queue in normalised form, and the external one is left out because
  // it names no part of the package.
  queue_internal_targets(queue, rels);
  EXPECT_EQ(queue, (std::deque<std::string>{"start", "xl/charts/chart1.xml", "xl/media/i.png"}));

  const std::vector<std::pair<std::string, std::string>> extras = {
      {"externalReferences", "<externalReferences>1</externalReferences>"},
      {"fileVersion", "<fileVersion/>"},
      {"externalReferences", "unreadable"},
      {"externalReferences", "<externalReferences>2</externalReferences>"},
  };
  // An empty optional means the text could not be rewritten, and that entry is then dropped. The
  // brackets show which texts passed through and how often.
  auto rewrite = [](std::string_view xml) -> std::optional<std::string> {
    if (xml == "unreadable") return std::nullopt;
    return std::string("[") + std::string(xml) + "]";
  };
  // Only entries with the name externalReferences are rewritten, in their order and joined with
  // nothing between them; fileVersion would show up in brackets if it were taken.
  EXPECT_EQ(external_references_text(extras, rewrite),
            "[<externalReferences>1</externalReferences>][<externalReferences>2</externalReferences>]");
  EXPECT_EQ(external_references_text({}, rewrite), "");
}

}  // namespace
}  // namespace quorvel::xlsx::package_test
