// Package parts of a save: relationship lists, shared strings, content-type defaults, absolute range
// text, picture recognition, and the ZIP writer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "writer_test_support.hpp"
#include "xlsx/cell_pictures.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"
#include "xlsx/zip.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::png_of;

// Calls the writer's building blocks directly and compares what they return or append with exact
// values. RelationshipList, SharedStringTable and PackageParts each carry their own numbering:
// relationships and cell pictures count from 1, shared strings from 0, and a new object starts
// afresh. The picture test gets its JPEG bytes from jpeg, segment and frame_body, which nest in
// that order. Text and number shortcuts are held to the output of the general routines, and
// archives made by ZipWriter are opened again with ZipArchive.
TEST(WriterRelationships, IdsCountFromOneInEachListAndTypesAreExpanded) {
  RelationshipList list;
  EXPECT_EQ(add_relationship(list, "worksheet", "worksheets/sheet1.xml"), "rId1");
  EXPECT_EQ(add_relationship(list, "vbaProject", "vbaProject.bin"), "rId2");
  EXPECT_EQ(add_relationship(list, "core-properties", "docProps/core.xml"), "rId3");
  // The short names expand in three ways: an ordinary one follows ns::REL and a slash, vbaProject
  // follows ns::MSREL with no slash added, and core-properties is replaced by a complete URI.
  EXPECT_EQ(list.entries[0].type_uri, std::string(ns::REL) + "/worksheet");
  EXPECT_EQ(list.entries[1].type_uri, std::string(ns::MSREL) + "vbaProject");
  EXPECT_EQ(list.entries[2].type_uri, std::string(ns::COREREL));

  RelationshipList other;
  EXPECT_EQ(add_relationship_with_type(other, ns::THREADED, "a.xml"), "rId1");
  EXPECT_EQ(other.entries[0].type_uri, std::string(ns::THREADED));
  // Carried-over types are escaped once, for the attribute they are written into.
  add_relationship_uri(other, "urn:a&b", "b.xml", false);
  EXPECT_EQ(other.entries[1].type_uri, "urn:a&amp;b");
}

TEST(WriterRelationships, PartTextEscapesTargetsAndMarksExternalOnes) {
  RelationshipList list;
  add_relationship(list, "worksheet", "a&b.xml");
  add_relationship_external(list, "hyperlink", "https://x.test/?a=1&b=2");
  const std::string text = write_part_relationships(list);
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"", 0), 0u);
  // The "/>" directly after Target shows that an internal relationship has no TargetMode.
  EXPECT_NE(text.find("Id=\"rId1\" Type=\"" + std::string(ns::REL) + "/worksheet\" Target=\"a&amp;b.xml\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("Target=\"https://x.test/?a=1&amp;b=2\" TargetMode=\"External\"/>"), std::string::npos);
  // A list without entries still gives a whole document, with separate opening and closing tags.
  EXPECT_EQ(write_part_relationships(RelationshipList{}),
            std::string(XML_DECLARATION) + "<Relationships xmlns=\"" + std::string(ns::PKGRELNS) + "\"></Relationships>");
}

TEST(WriterSharedStrings, InternCountsEveryUseAndKeepsCase) {
  SharedStringTable table;
  EXPECT_EQ(intern_shared_string(table, "x"), 0u);
  EXPECT_EQ(intern_shared_string(table, "y"), 1u);
  EXPECT_EQ(intern_shared_string(table, "x"), 0u);
  EXPECT_EQ(intern_shared_string(table, "X"), 2u);
  // Four calls count as four uses, while the table below holds three texts because "x" was met
  // twice.
  EXPECT_EQ(table.count, 4u);
  EXPECT_EQ(table.strings, (std::vector<std::string>{"x", "y", "X"}));
}

TEST(WriterSharedStrings, ManyTextsKeepTheirNumbersAsTheTableGrows) {
  SharedStringTable table;
  // Short and long texts, some differing only in their last byte, interned in one order and looked
  // up again in another across many growths of the table.
  const auto text_of = [](std::uint32_t i) {
    // Two texts in three begin with the same 40 bytes and differ only in the digits at the end, so
    // looking at the beginning alone would confuse them.
    return i % 3 == 0 ? std::to_string(i) : std::string(40, 'k') + std::to_string(i);
  };
  constexpr std::uint32_t count = 50'000;
  for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(intern_shared_string(table, text_of(i)), i);
  // The test i-- > 0 compares before it decrements, so the body sees 49,999 down to 0 and the
  // unsigned counter does not wrap inside the loop.
  for (std::uint32_t i = count; i-- > 0;) ASSERT_EQ(intern_shared_string(table, text_of(i)), i);
  // The empty text is an entry like the others: it takes the next number, 50,000, and is found
  // again on the second call.
  EXPECT_EQ(intern_shared_string(table, ""), count);
  EXPECT_EQ(intern_shared_string(table, ""), count);
  ASSERT_EQ(table.strings.size(), std::size_t(count) + 1);
  EXPECT_EQ(table.strings[count - 1], text_of(count - 1));
  // 50,000 uses on the way up, 50,000 on the way down and two of the empty text make 100,002.
  EXPECT_EQ(table.count, 2u * count + 2);
}

// Texts of every length around the longest one a slot of the index holds itself, some differing
// only in their last byte or in a trailing zero byte, keep their numbers looked up in either order.
TEST(WriterSharedStrings, TextsAroundTheLengthHeldInTheIndexKeepTheirNumbers) {
  SharedStringTable table;
  // The length is given because a plain "\0" would be read as a C string and yield the empty text.
  std::vector<std::string> texts{std::string("\0", 1)};
  for (std::size_t size = 0; size <= 2 * SharedStringSlot::SHORT + 2; ++size) {
    texts.push_back(std::string(size, 'a'));
    // Size 0 adds only the empty text. Going on would wrap size - 1, and the last line would
    // repeat the single zero byte already at index 0, while the loops below rely on distinct texts
    // to expect number k for texts[k].
    if (size == 0) continue;
    texts.push_back(std::string(size - 1, 'a') + 'b');
    texts.push_back(std::string(size, 'a') + '\0');
  }
  for (std::size_t k = 0; k < texts.size(); ++k) ASSERT_EQ(intern_shared_string(table, texts[k]), k) << k;
  for (std::size_t k = texts.size(); k-- > 0;) ASSERT_EQ(intern_shared_string(table, texts[k]), k) << k;
  EXPECT_EQ(table.strings, texts);
}

TEST(WriterSharedStrings, SharedTextsNumberAsTheirBytesDo) {
  SharedStringTable table;
  const auto a = std::make_shared<const std::string>("a");
  // Equal bytes at another address, so that recognising a text by its pointer alone would wrongly
  // give it a new number.
  const auto a_again = std::make_shared<const std::string>("a");
  EXPECT_EQ(intern_shared_text(table, a), 0u);
  EXPECT_EQ(intern_shared_text(table, a), 0u);
  EXPECT_EQ(intern_shared_text(table, a_again), 0u);
  EXPECT_EQ(intern_shared_string(table, "b"), 1u);
  EXPECT_EQ(intern_shared_text(table, std::make_shared<const std::string>("b")), 1u);
  // Texts made and dropped one after another, many more than are remembered by address: each is
  // numbered by its bytes, even where a dropped one's room is taken again.
  for (int i = 0; i < 20'000; ++i) {
    const std::uint32_t number = intern_shared_text(table, std::make_shared<const std::string>("t" + std::to_string(i % 5'000)));
    // The loop goes four times through 5,000 texts, and their numbers start at 2 because "a" and
    // "b" hold 0 and 1. At i = 5,003 the text is "t3" again and must still be number 5.
    ASSERT_EQ(number, 2u + std::uint32_t(i % 5'000)) << i;
  }
  EXPECT_EQ(intern_shared_text(table, a), 0u);
  // Five calls before the loop, 20,000 in it and one after.
  EXPECT_EQ(table.count, 20'006u);
  EXPECT_EQ(table.strings.size(), 5'002u);
}

// Texts that several values share, many thousands of them, keep their numbers in any order of
// meeting them; once the values let go of them, new texts (never at an address the table knows, as
// it holds its texts) are numbered by their bytes.
TEST(WriterSharedStrings, TextsSharedByManyValuesKeepTheirNumbers) {
  SharedStringTable table;
  std::vector<core::SharedText> values;  // two values hold each text
  for (int i = 0; i < 50'000; ++i) {
    values.push_back(std::make_shared<const std::string>("s" + std::to_string(i)));
    values.push_back(values.back());
  }
  // Each text stands twice in a row, so positions 0 and 1 are number 0, and positions 2 and 3
  // number 1.
  for (std::size_t k = 0; k < values.size(); ++k) ASSERT_EQ(intern_shared_text(table, values[k]), k / 2) << k;
  for (std::size_t k = values.size(); k-- > 0;) ASSERT_EQ(intern_shared_text(table, values[k]), k / 2) << k;
  values.clear();
  for (int i = 0; i < 1'000; ++i) {
    // Even i brings back a text the table already has, with number i. Odd i makes a new one, so
    // "n1" becomes 50,000 and "n3" 50,001; after 1,000 rounds 500 texts have been added.
    const auto text = std::make_shared<const std::string>(i % 2 == 0 ? "s" + std::to_string(i) : "n" + std::to_string(i));
    // A second holder keeps the text shared during the call, as the pairs in values were.
    const core::SharedText again = text;
    ASSERT_EQ(intern_shared_text(table, text), i % 2 == 0 ? std::uint32_t(i) : std::uint32_t(50'000 + i / 2)) << i;
  }
  EXPECT_EQ(table.strings.size(), 50'500u);
  // Two passes over 100,000 values and the 1,000 later calls.
  EXPECT_EQ(table.count, 201'000u);
}

TEST(WriterParts, FirstDefaultContentTypeWinsAndOverridesFollowAddition) {
  PackageParts parts;
  add_default_content_type(parts, "png", "image/png");
  add_default_content_type(parts, "png", "image/other");
  EXPECT_EQ(parts.default_types.at("png"), "image/png");
  add_part(parts, "xl/a.xml", "type/a", "A");
  // Without a content type of its own the part adds no override, which is why one override is
  // expected for two parts. Override names carry a leading slash that the part name does not.
  add_part(parts, "xl/media/b.png", std::nullopt, "B");
  ASSERT_EQ(parts.overrides.size(), 1u);
  EXPECT_EQ(parts.overrides[0].first, "/xl/a.xml");
  EXPECT_EQ(parts.parts.size(), 2u);
}

TEST(WriterParts, CellPicturesAreRegisteredByIdentity) {
  PackageParts parts;
  const auto a = testing::picture_of(png_of(1, 1));
  const auto same_content = testing::picture_of(png_of(1, 1));
  EXPECT_EQ(register_cell_picture(parts, a), 1u);
  EXPECT_EQ(register_cell_picture(parts, a), 1u);
  // A separate picture object gets its own number even though its bytes are equal; only the same
  // object is reused.
  EXPECT_EQ(register_cell_picture(parts, same_content), 2u);
  EXPECT_EQ(parts.cell_pictures.size(), 2u);
}

TEST(WriterParts, AbsoluteRangeText) {
  struct Case {
    core::RangeRef range;
    const char* text;
  };
  // Full width is written as rows and full height as columns. The whole grid is both at once and
  // is written with its corner cells instead, and a single cell is written once, without a colon.
  const Case cases[] = {
      {{{0, 0}, {2, core::MAX_COL}}, "$1:$3"},
      {{{0, 0}, {core::MAX_ROW, 2}}, "$A:$C"},
      {{{0, 0}, {core::MAX_ROW, core::MAX_COL}}, "$A$1:$XFD$1048576"},
      {{{1, 1}, {1, 1}}, "$B$2"},
      {{{0, 0}, {8, 2}}, "$A$1:$C$9"},
  };
  for (const Case& c : cases) EXPECT_EQ(absolute_range_text(c.range), c.text);
}

// A JPEG made of the given segments after the start-of-image marker.
std::string jpeg(const std::vector<std::string>& segments) {
  std::string out("\xFF\xD8", 2);
  for (const auto& s : segments) out += s;
  return out;
}

std::string segment(unsigned char marker, const std::string& body) {
  // The length field of a JPEG segment counts its own two bytes and is stored high byte first: a
  // frame body of 9 bytes gives 11, written 00 0B.
  const std::size_t length = body.size() + 2;
  std::string s{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
  return s + body;
}

// A frame header body: precision, height, width, one component.
std::string frame_body(std::uint16_t height, std::uint16_t width) {
  // The brace list makes a string of exactly these nine bytes, zeros included. Height comes before
  // width, so frame_body(20, 30) holds 00 14 00 1E after the precision.
  return std::string{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                     static_cast<char>(width & 0xFF), 1, 1, 0x11, 0};
}

std::string as_text(const model::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(WriterPictures, RecognisesPngAndJpegWithinTheLimits) {
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  };
  // The two tall PNGs lie on either side of the pixel limit, one row apart. A Huffman table (C4)
  // has a marker among those of the frame headers and must be skipped, not read as a size. A scan
  // (DA) met first ends the search although a frame follows, and the segment running past the end
  // claims 0x40 bytes with nothing after its length.
  const Case cases[] = {
      {"PNG 8192 x 1953 (15,998,976 pixels)", as_text(png_of(8192, 1953)), true},
      {"PNG 8192 x 1954 (16,007,168 pixels)", as_text(png_of(8192, 1954)), false},
      {"PNG of width 0", as_text(png_of(0, 10)), false},
      {"PNG wider than 8192", as_text(png_of(10000, 10)), false},
      {"PNG header only, 32 bytes", as_text(png_of(10, 10, 32)), false},
      {"JPEG frame after an APP0 segment", jpeg({segment(0xE0, "JFIF\0"), segment(0xC0, frame_body(20, 30))}), true},
      {"progressive JPEG (C2)", jpeg({segment(0xC2, frame_body(5, 6))}), true},
      {"JPEG whose Huffman table comes first", jpeg({segment(0xC4, std::string(20, '\0')), segment(0xC0, frame_body(2, 3))}),
       true},
      {"JPEG reaching the scan before a frame", jpeg({segment(0xDA, "x"), segment(0xC0, frame_body(2, 3))}), false},
      {"JPEG segment running past the end", jpeg({std::string("\xFF\xE0\x00\x40", 4)}), false},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
              "\x00\x00\x00\x00\x00\x00",
       false},
      {"BMP", std::string("BM") + std::string(60, '\0'), false},
  };
  for (const Case& c : cases) {
    const auto format = sniff_picture_format(std::string_view(c.bytes));
    EXPECT_EQ(format.has_value(), c.accepted) << c.what;
  }
  const auto jpeg_format = sniff_picture_format(jpeg({segment(0xE0, "JFIF\0"), segment(0xC0, frame_body(20, 30))}));
  ASSERT_TRUE(jpeg_format);
  EXPECT_EQ(jpeg_format->mime, "image/jpeg");
  EXPECT_EQ(jpeg_format->extension, "jpeg");
  // Width and height differ on purpose, so reading the two fields of the frame in the wrong order
  // would show.
  EXPECT_EQ(jpeg_format->width, 30u);
  EXPECT_EQ(jpeg_format->height, 20u);
  EXPECT_EQ(sniff_picture_format(png_of(3, 4))->extension, "png");
}

// The writers' shortcuts must give exactly what the general text routines give.
TEST(WriterXmlText, ShortcutsAgreeWithTheGeneralRoutines) {
  // The literal is split before "c1" because a hex escape takes in all hex digits that follow, and
  // c and 1 would become part of \x85.
  const std::string texts[] = {"plain",       " lead",     "trail\t", "a\nb",        "a\rb",  "&<>\"'",
                               "_x0041_",     "under_",    "\x01ctl",  "\xC2\x85" "c1", "\xEF\xBF\xBE" "x", "\xEF\xBC\xA1",
                               "",            "caf\xC3\xA9", "\x7F"};
  for (const std::string& t : texts) {
    std::string general;
    write_t_element(general, t);
    std::string quick;
    append_t_element(quick, t);
    EXPECT_EQ(quick, general) << t;
    std::string text_quick;
    append_ooxml_text(text_quick, t);
    // The one-step shortcut must equal both escapes in this order, first the OOXML one and then
    // the XML one.
    EXPECT_EQ(text_quick, escape_xml_text(escape_ooxml_text(t))) << t;
  }
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is rounded to 9007199254740992
  // before formatting. 0.30000001192092896 is the float nearest 0.3 widened to double.
  const double numbers[] = {0.0, -0.0, 3, -2.5, 1e15, 1e15 - 1, -1e15, 1.5e17, 1e-5, 0.1, 123456.789, 1e300,
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            9007199254740993.0, 0.30000001192092896,
                            // Fractions of a few decimals, and ones just past what their digits give.
                            0.1 + 0.2, 5071.4, -0.05, 0.0001, 0.00015, 1.000001, 109951.1627775, 1099511.627775,
                            1099511627.7, 0.999999, 12345.6789, 2.675, 1e-4 + 1e-20};
  for (const double x : numbers) {
    std::string quick;
    append_xml_number(quick, x);
    EXPECT_EQ(quick, format_xml_number(x)) << x;
  }
  // Fractions of every size and of few or many digits, and any bit pattern at all.
  std::mt19937_64 random(20240101);
  for (int i = 0; i < 300'000; ++i) {
    double x = 0;
    if (i % 3 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&x, &bits, sizeof x);
    } else if (i % 3 == 1) {
      // The shift leaves 53 bits, as many as a double holds exactly, and the exponent added runs
      // from -100 to 19.
      x = std::ldexp(double(random() >> 11), int(random() % 120) - 100);
    } else {
      // The remainder is made signed before the subtraction so that the numerator can be negative.
      // It lies between -100,000,000 and 99,999,999 and is divided by a power of ten from 0 to 11.
      x = double(std::int64_t(random() % 200'000'000) - 100'000'000) / std::pow(10.0, double(random() % 12));
    }
    std::string quick;
    append_xml_number(quick, x);
    ASSERT_EQ(quick, format_xml_number(x)) << x;
  }
  std::string cells;
  append_cell_a1(cells, 0, 0);
  cells += ' ';
  // Rows and columns are passed from 0, so 1,048,575 is written as row 1048576 and 16,383 as XFD.
  // Column 701 is ZZ, the last name of two letters: 26 + 26 * 26 - 1.
  append_cell_a1(cells, 1'048'575, 16'383);
  cells += ' ';
  append_cell_a1(cells, 9, 701);
  EXPECT_EQ(cells, "A1 XFD1048576 ZZ10");
}

TEST(WriterZip, EntriesReadBackWithFixedTimeAndMode) {
  ZipWriter zip;
  ASSERT_TRUE(zip.add("a.xml", "<a/>").ok());
  ASSERT_TRUE(zip.add("b/empty.bin", "").ok());
  const std::string big(200000, 'x');
  ASSERT_TRUE(zip.add("c.txt", big).ok());
  auto bytes = zip.finish();
  ASSERT_TRUE(bytes.ok());

  auto archive = ZipArchive::open(*bytes);
  ASSERT_TRUE(archive.ok()) << archive.error();
  ASSERT_EQ(archive->size(), 3u);
  EXPECT_EQ(archive->entry(0).raw_name, "a.xml");
  // Method 8 is deflate. 200,000 equal bytes must shrink below 2,000, so the content is really
  // compressed and not just labelled so.
  EXPECT_EQ(archive->entry(2).method, 8);
  EXPECT_LT(archive->entry(2).compressed_size, 2000u);
  auto data = archive->open_entry(2);
  ASSERT_TRUE(data.ok());
  auto content = zip_read(*data, big.size() + 1, big.size());
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(*content, big);
  auto empty = archive->open_entry(1);
  ASSERT_TRUE(empty.ok());
  // The fallback "?" keeps a failed read from passing as the empty content expected here.
  EXPECT_EQ(zip_read(*empty, 10, 0).value_or("?"), "");

  // Central directory record of the first entry: time 0, date 1980-01-01, external attributes of a
  // regular file with mode 0644 made on Unix.
  const std::size_t central = bytes->find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // ZIP fields are little-endian. Going through uint8_t keeps bytes of 0x80 and above from being
  // sign-extended when they are widened.
  const auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t((*bytes)[at])) | unsigned(std::uint8_t((*bytes)[at + 1])) << 8; };
  EXPECT_EQ(u16(central + 4) >> 8, 3u);   // made by Unix
  EXPECT_EQ(u16(central + 12), 0u);       // time
  // The date packs the year since 1980, the month and the day as year * 512 + month * 32 + day,
  // here 0 + 32 + 1 = 0x21.
  EXPECT_EQ(u16(central + 14), 0x21u);    // date: 1980-01-01
  // The external attributes are 32 bits at offset 38, read as two halves. The Unix mode sits in
  // the upper one, where octal 0100000 marks a regular file and 0644 its permissions.
  EXPECT_EQ(u16(central + 38) | (u16(central + 40) << 16), 0100644u << 16);
}

TEST(WriterZip, RefusesDuplicateAndEmptyNamesAndIsDeterministic) {
  ZipWriter zip;
  ASSERT_TRUE(zip.add("a", "1").ok());
  const auto dup = zip.add("a", "2");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate archive entry a");
  EXPECT_FALSE(zip.add("", "x").ok());

  const auto make = [] {
    ZipWriter z;
    EXPECT_TRUE(z.add("x/y.xml", std::string(5000, 'q') + "end").ok());
    EXPECT_TRUE(z.add("z.bin", "zz").ok());
    return z.finish().value_or("");
  };
  const std::string first = make();
  // make returns an empty string if finishing fails, and two of those would compare equal, so the
  // first result has to be checked for content.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, make());
}

}  // namespace
}  // namespace quorvel::xlsx
