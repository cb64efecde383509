// The packages of tests/hostile (made by tests/make_hostile.py): each is refused with its message,
// or read safely, and none is mistaken for another kind of file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "xlsx/package.hpp"
#include "xlsx/sniff.hpp"
#include "xlsx/strict.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

// The path is relative, so the tests must run from the directory that holds tests/hostile. A file
// that cannot be opened fails the check under its name but still yields an empty string, so the
// caller goes on and fails further down as well.
std::shared_ptr<const std::string> load(const std::string& name) {
  std::ifstream in("tests/hostile/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each row is sniffed, opened and then read, and a null in the table decides where it stops. A row
// with open_error ends at open_package, one with a null part ends once the archive is open, and
// the others read that part.
TEST(HostilePackages, RefusedWithTheirMessages) {
  struct Case {
    const char* file;
    // What sniff_format must return. It is checked before opening, so even an archive that will
    // not open has an expected kind: truncated.xlsx still sniffs as Xlsx.
    FileKind kind;
    const char* open_error;  // null: the archive opens
    const char* part;        // read after opening
    // Compared only when read_error is set. In the other rows it is a filler.
    FileError::Kind read_kind;
    const char* read_error;  // null: the read succeeds
  } cases[] = {
      {"truncated.xlsx", FileKind::Xlsx, "invalid Zip archive: no end of central directory record", nullptr, FileError::Zip, nullptr},
      {"directory_past_end.xlsx", FileKind::Xlsx, "invalid Zip archive: central directory lies outside the file", nullptr, FileError::Zip, nullptr},
      {"count_too_high.xlsx", FileKind::Xlsx, "invalid Zip archive: entry count does not fit the central directory", nullptr, FileError::Zip, nullptr},
      {"count_high.xlsx", FileKind::Xlsx, "invalid Zip archive: bad central directory entry", nullptr, FileError::Zip, nullptr},
      {"count_low.xlsx", FileKind::Xlsx, "invalid Zip archive: entry count does not match the central directory", nullptr, FileError::Zip, nullptr},
      {"unsupported_method.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, "xl/workbook.xml: unsupported compression method 12"},
      {"encrypted_entry.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, "xl/workbook.xml: encrypted entries are not supported"},
      {"bad_crc.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, "xl/workbook.xml: checksum mismatch"},
      {"corrupt_deflate.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, "xl/workbook.xml: invalid compressed data: invalid block type"},
      {"truncated_deflate.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, "xl/workbook.xml: unexpected end of compressed data"},
      {"local_header_past_end.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, "xl/workbook.xml: invalid local file header"},
      {"deflate_bomb.xlsx", FileKind::Xlsx, nullptr, "xl/worksheets/sheet1.xml", FileError::TooLarge, "xl/worksheets/sheet1.xml expands to more than 1048576 bytes"},
      {"zip64.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, nullptr},
      {"zip64_extra.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, nullptr},
      {"empty_archive.zip", FileKind::Xlsx, nullptr, nullptr, FileError::Zip, nullptr},
      {"opendocument.ods", FileKind::Ods, nullptr, "mimetype", FileError::Zip, nullptr},
      {"opendocument_wrong_case.ods", FileKind::Xlsx, nullptr, nullptr, FileError::Zip, nullptr},
      {"binary_workbook.xlsx", FileKind::Xlsb, nullptr, "xl/workbook.bin", FileError::Zip, nullptr},
      {"binary_workbook_two_main.xlsx", FileKind::Xlsx, nullptr, nullptr, FileError::Zip, nullptr},
      {"dtd_entity.xlsx", FileKind::Xlsx, nullptr, "xl/workbook.xml", FileError::Zip, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = load(c.file);
    EXPECT_EQ(sniff_format(*bytes), c.kind);
    auto package = open_package(bytes);
    if (c.open_error != nullptr) {
      // ASSERT leaves the whole test, so later rows do not run after a failure here, while EXPECT
      // lets the loop go on. It is needed because error() is read next.
      ASSERT_FALSE(package.ok());
      EXPECT_EQ(package.error(), (FileError{FileError::Zip, c.open_error}));
      continue;
    }
    ASSERT_TRUE(package.ok()) << package.error().message;
    if (c.part == nullptr) continue;
    // Rows that expect a read error get a limit of 1 << 20 = 1048576 bytes, the number in the
    // message for deflate_bomb.xlsx. Rows that should succeed get the normal PART_LIMIT.
    auto part = read_part(*package, c.part, c.read_error != nullptr ? 1 << 20 : PART_LIMIT);
    if (c.read_error != nullptr) {
      ASSERT_FALSE(part.ok());
      EXPECT_EQ(part.error(), (FileError{c.read_kind, c.read_error}));
      // A refused part must add nothing to the package's count of bytes read, even when it fails
      // while being expanded.
      EXPECT_EQ(package->bytes_read(), 0u);
    } else {
      ASSERT_TRUE(part.ok()) << part.error().message;
      // The result wraps an optional: ok() says that no error occurred, has_value() that the part
      // is in the package.
      EXPECT_TRUE(part->has_value());
    }
  }
}

TEST(HostilePackages, EntitiesStayLiteral) {
  for (const char* file : {"dtd_entity.xlsx", "external_entity.xlsx"}) {
    SCOPED_TRACE(file);
    auto package = open_package(load(file));
    ASSERT_TRUE(package.ok());
    auto workbook = read_xml_part(*package, "xl/workbook.xml");
    ASSERT_TRUE(workbook.ok() && workbook->has_value());
    // The root's text must be the reference itself, unexpanded. Either spelling passes for either
    // file, and a failure prints the text that was found.
    EXPECT_TRUE((*workbook)->text == "&lol9;" || (*workbook)->text == "&xxe;") << (*workbook)->text;
    // The lenient relationships reader skips the DOCTYPE; the strict metadata reader refuses it.
    auto lenient = read_part_relationships(*package, "");
    ASSERT_TRUE(lenient.ok());
    EXPECT_EQ(lenient->size(), 1u);
    // The two files are checked through different strict readers: dtd_entity.xlsx through the
    // content types, external_entity.xlsx through the package relationships.
    auto strict = std::string(file) == "dtd_entity.xlsx" ? read_content_types(*package).ok()
                                                         : read_relationships(*package, "").ok();
    EXPECT_FALSE(strict);
  }
  // The loop only checks that the strict reader fails, so the file is opened again to pin the kind
  // and wording of the error.
  auto package = open_package(load("dtd_entity.xlsx"));
  ASSERT_TRUE(package.ok());
  auto types = read_content_types(*package);
  ASSERT_FALSE(types.ok());
  EXPECT_EQ(types.error(), (FileError{FileError::Invalid, "XLSB: DOCTYPE in package metadata is unsupported"}));
}

TEST(HostilePackages, NamesAndTargets) {
  auto dup = open_package(load("duplicate_names.xlsx"));
  ASSERT_TRUE(dup.ok());
  // Asking in capitals also checks that part lookup ignores letter case.
  auto first = read_part(*dup, "XL/WORKBOOK.XML");
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_NE((*first)->find("<workbook"), std::string::npos);  // not <second/> or <third/>

  auto deep = open_package(load("nested_deep.xlsx"));
  ASSERT_TRUE(deep.ok());
  auto tree = read_xml_part(*deep, "xl/workbook.xml");
  // The archive itself opens; the nesting is refused only when the part is parsed into a tree.
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ(tree.error(), (FileError{FileError::Xml, "xl/workbook.xml: XML nested too deeply"}));

  auto traversal = open_package(load("path_traversal.xlsx"));
  ASSERT_TRUE(traversal.ok());
  auto rels = read_part_relationships(*traversal, "xl/drawings/drawing1.xml");
  ASSERT_TRUE(rels.ok());
  ASSERT_EQ(rels->size(), 2u);
  // Resolved targets are package paths with no leading slash and no ".." left in them, and neither
  // of these keeps the xl/drawings folder of the source part.
  EXPECT_EQ((*rels)[0].target, "etc/passwd");
  EXPECT_EQ((*rels)[1].target, "media/image1.png");

  auto cp437 = open_package(load("cp437_name.xlsx"));
  ASSERT_TRUE(cp437.ok());
  // Index 3 is the fourth entry. The bytes C3 A9 are é in UTF-8, so the name must come back
  // converted.
  EXPECT_EQ(cp437->entry_name(3), "xl/media/caf\xC3\xA9.png");
  EXPECT_TRUE(part_exists(*cp437, "xl/media/CAF\xC3\xA9.png"));
}

}  // namespace
}  // namespace quorvel::xlsx
