/*
 * Checks the strict reading of package metadata, where a duplicate, absent or malformed item is an
 * error and not a notice. The first tests hand XML text straight to read_package_metadata, which
 * returns a flat list of elements. The StrictPackage tests build a zip in memory, open it as a
 * Package and read relationships, content types and parts through it. Errors of structure have
 * kind Invalid and an XLSB prefix, parser errors have kind Xml, and an oversized metadata part
 * gives TooLarge.
 */
#include "xlsx/strict.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xlsx/ns.hpp"
#include "xlsx/other_formats.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

const std::string CT = std::string(ns::CTNS);
const std::string RELS = std::string(ns::PKGRELNS);

// Holds the namespace and root name constant, so the cases vary in nothing but the XML.
core::Result<std::vector<MetadataElement>, FileError> types(const std::string& xml) {
  return read_package_metadata(xml, ns::CTNS, "Types");
}

// Collected are the direct children of the root that share its namespace. The Override in
// urn:other is skipped with its whole subtree, so neither ct:Deep nor the malformed Deeper inside
// it matters. A byte order mark, comments and blanks before the root are allowed, and text inside
// it is ignored.
TEST(PackageMetadata, CollectsTheRootsChildrenInItsNamespace) {
  const std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n  <!-- c --><ct:Types xmlns:ct=\"" + CT +
                          "\" xmlns:o=\"urn:other\"><ct:Default Extension=\"xml\" ContentType=\"a&amp;b\"/>"
                          "<Override xmlns=\"urn:other\" PartName=\"/x\"><ct:Deep/><Deeper bad attribute/></Override>"
                          "<o:Thing/><ct:Override PartName=\"/p\" ContentType=\"c\" ct:foo=\"z\" xmlns=\"" + CT +
                          "\"><Nested/></ct:Override>text &amp; <![CDATA[x]]></ct:Types>\r\n ";
  auto r = types(xml);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].name, "Default");
  ASSERT_EQ((*r)[0].attributes.size(), 2u);
  EXPECT_EQ((*r)[0].attributes[1].value, "a&b");
  EXPECT_EQ((*r)[1].name, "Override");
  ASSERT_EQ((*r)[1].attributes.size(), 3u);  // ct:foo is left out, the default declaration is not
  EXPECT_EQ((*r)[1].attributes[0].name, "PartName");
  EXPECT_EQ((*r)[1].attributes[2].name, "xmlns");
}

TEST(PackageMetadata, Refusals) {
  // depth counts the root, so the loops add depth minus one elements. 256 levels are accepted and
  // 257 refused.
  auto nested = [](std::size_t depth) {
    std::string s = "<Types xmlns=\"" + std::string(ns::CTNS) + "\">";
    for (std::size_t i = 1; i < depth; ++i) s += "<e>";
    for (std::size_t i = 1; i < depth; ++i) s += "</e>";
    return s + "</Types>";
  };
  const std::string open = "<Types xmlns=\"" + CT + "\">";
  // The root needs both the right name and the right namespace: the unbound prefix x does not
  // count, although y is bound to that namespace. A malformed attribute is an error here, while
  // the test above tolerates one inside a skipped subtree.
  struct Case {
    std::string xml;
    FileError::Kind kind;
    const char* message;  // for Xml errors, the start of the parser's message
  } cases[] = {
      {"<Types/>", FileError::Invalid, "XLSB: invalid package metadata root"},
      {"<Types xmlns=\"urn:x\"/>", FileError::Invalid, "XLSB: invalid package metadata root"},
      {"<x:Types xmlns:y=\"" + CT + "\"/>", FileError::Invalid, "XLSB: invalid package metadata root"},
      {"<Relationships xmlns=\"" + CT + "\"/>", FileError::Invalid, "XLSB: invalid package metadata root"},
      {open + "</Types>" + open + "</Types>", FileError::Invalid, "XLSB: invalid package metadata root"},
      {"word " + open + "</Types>", FileError::Invalid, "XLSB: text outside package metadata"},
      {open + "</Types>x", FileError::Invalid, "XLSB: text outside package metadata"},
      {"<!DOCTYPE Types>" + open + "</Types>", FileError::Invalid, "XLSB: DOCTYPE in package metadata is unsupported"},
      {open + "</Types></x>", FileError::Invalid, "XLSB: unexpected metadata end"},
      {open, FileError::Invalid, "XLSB: incomplete package metadata"},
      {"", FileError::Invalid, "XLSB: incomplete package metadata"},
      {nested(257), FileError::Invalid, "XLSB: package metadata is nested too deeply"},
      {open + "<a></b></Types>", FileError::Xml, "mismatched end tag"},
      {open + "<Default a=\"1\" a=\"2\"/></Types>", FileError::Xml, "duplicate attribute"},
      {open + "<Default a/></Types>", FileError::Xml, "malformed attribute"},
      {open + "<Default a=\"&foo;\"/></Types>", FileError::Xml, "invalid attribute value"},
      {open + "a & b</Types>", FileError::Xml, "ampersand does not begin a reference"},
      {open + "<!-- x", FileError::Xml, "unclosed comment"},
      {"\xFF" + open + "</Types>", FileError::Xml, "cannot decode input using UTF-8"},
  };
  for (const auto& c : cases) {
    auto r = types(c.xml);
    ASSERT_FALSE(r.ok()) << c.xml;
    EXPECT_EQ(r.error().kind, c.kind) << c.xml;
    EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.xml << ": " << r.error().message;
  }
  EXPECT_TRUE(types(nested(256)).ok());
  EXPECT_TRUE(types("&amp;" + open + "</Types>").ok());  // references outside the root are ignored
}

class StrictPackage : public ::testing::Test {
 protected:
  // A failed open is recorded with EXPECT and answered with an empty Package, since ASSERT cannot
  // be used in a function that returns a value.
  Package open(std::vector<testing::TestEntry> entries) {
    auto p = open_package(std::make_shared<const std::string>(testing::build_zip(entries)));
    EXPECT_TRUE(p.ok());
    return p.ok() ? std::move(*p) : Package{};
  }
  static std::string rels(const std::string& body) {
    return "<Relationships xmlns=\"" + RELS + "\">" + body + "</Relationships>";
  }
};

// A known prefix is cut off, so types from three namespaces give plain short names; other types
// are kept whole behind "unsupported:". Internal targets become part names without a leading
// slash, and ../up.xml, which would climb above the root, ends as up.xml. An external target is
// left as written. The element Other is ignored, so its Id does not clash with the first.
TEST_F(StrictPackage, RelationshipTypesFoldByPrefix) {
  const std::string core_type = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
  // ns::REL ends without a slash, unlike ns::STRICTREL and ns::MSREL, so the first type adds one.
  Package p = open({{"_rels/.rels",
                     rels("<Relationship Id=\"a\" Type=\"" + std::string(ns::REL) + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "<Relationship Id=\"b\" Type=\"" + std::string(ns::STRICTREL) + "worksheet\" Target=\"/w.xml\"/>"
                          "<Relationship Id=\"c\" Type=\"" + std::string(ns::MSREL) + "vbaProject\" Target=\"v.bin\"/>"
                          "<Relationship Id=\"d\" Type=\"" + core_type + "\" Target=\"docProps/core.xml\"/>"
                          "<Relationship Id=\"e\" Type=\"t\" Target=\"http://x.test/#f\" TargetMode=\"External\"/>"
                          "<Relationship Id=\"f\" Type=\"t\" Target=\"../up.xml\" TargetMode=\"external\"/>"
                          "<Other Id=\"a\"/>")},
                    {"xl/_rels/workbook.bin.rels", rels("<Relationship Id=\"r\" Type=\"t\" Target=\"sheets/s1.bin\"/>")}});
  auto list = read_relationships(p, "");
  ASSERT_TRUE(list.ok()) << list.error().message;
  const std::vector<Relationship> expected = {
      {"a", "officeDocument", "xl/workbook.xml", false},
      {"b", "worksheet", "w.xml", false},
      {"c", "vbaProject", "v.bin", false},
      {"d", "unsupported:" + core_type, "docProps/core.xml", false},
      {"e", "unsupported:t", "http://x.test/#f", true},
      {"f", "unsupported:t", "up.xml", false},  // TargetMode compares case-sensitively here
  };
  EXPECT_EQ(*list, expected);
  // The source may be given with a leading slash. Its targets resolve against its own folder, here
  // xl.
  auto nested = read_relationships(p, "/xl/workbook.bin");
  ASSERT_TRUE(nested.ok());
  EXPECT_EQ((*nested)[0].target, "xl/sheets/s1.bin");
}

TEST_F(StrictPackage, RelationshipRefusals) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {"<Relationship Type=\"t\" Target=\"x\"/>", "XLSB: relationship has no ID"},
      {"<Relationship Id=\"\" Type=\"t\" Target=\"x\"/>", "XLSB: relationship has no ID"},
      {"<Relationship Id=\"a\" Type=\"t\" Target=\"x\"/><Relationship Id=\"a\" Type=\"t\" Target=\"y\"/>",
       "XLSB: duplicate relationship ID"},
      {"<Relationship Id=\"a\" Target=\"x\"/>", "XLSB: relationship has no type"},
      {"<Relationship Id=\"a\" Type=\"t\"/>", "XLSB: relationship has no target"},
  };
  for (const auto& c : cases) {
    Package p = open({{"_rels/.rels", rels(c.body)}});
    auto r = read_relationships(p, "");
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error(), (FileError{FileError::Invalid, c.message}));
  }
  // The source name ends the message, so the package root, whose name is empty, leaves a trailing
  // blank.
  Package empty = open({});
  EXPECT_EQ(read_relationships(empty, "").error(), (FileError{FileError::Invalid, "XLSB: missing relationships for "}));
  EXPECT_EQ(read_relationships(empty, "xl/workbook.bin").error(),
            (FileError{FileError::Invalid, "XLSB: missing relationships for xl/workbook.bin"}));
  EXPECT_EQ(read_content_types(empty).error(), (FileError{FileError::Invalid, "XLSB: missing content types"}));
  EXPECT_EQ(read_required_part(empty, "xl/workbook.bin").error(),
            (FileError{FileError::Invalid, "XLSB: missing part xl/workbook.bin"}));
}

TEST_F(StrictPackage, MetadataPartLimit) {
  const std::string head = "<Types xmlns=\"" + CT + "\">";
  const std::string tail = "</Types>";
  // Blanks pad the root to exactly the limit of 1,048,576 bytes. One more blank after the root is
  // still legal XML, so size alone causes the refusal below.
  const std::string exact = head + std::string(METADATA_PART_LIMIT - head.size() - tail.size(), ' ') + tail;
  Package ok = open({{std::string(CONTENT_TYPES_PART), exact}});
  EXPECT_TRUE(read_content_types(ok).ok());
  Package big = open({{std::string(CONTENT_TYPES_PART), exact + " "}});
  EXPECT_EQ(read_content_types(big).error(),
            (FileError{FileError::TooLarge, "[Content_Types].xml expands to 1048577 bytes"}));
  // The limit belongs to reading metadata: read_required_part returns the same oversized part
  // whole. It also finds the part by a name in different letter case.
  auto part = read_required_part(big, "[content_types].XML");
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->size(), METADATA_PART_LIMIT + 1);
}

TEST(XlsbError, Text) { EXPECT_EQ(xlsb_error("x"), (FileError{FileError::Invalid, "XLSB: x"})); }

}  // namespace
}  // namespace quorvel::xlsx
