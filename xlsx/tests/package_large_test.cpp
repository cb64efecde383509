// Worksheet and shared-string parts past the ordinary 64 MiB: read into one buffer within 4 GiB as
// long as the compressed bytes can honestly hold them, while a part that inflates past 64 MiB at
// more than 1,000:1 stays refused with the part-size message.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "xlsx/package.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

using testing::build_zip;
using testing::TestEntry;

// Letters from a xorshift sequence: deflate gets them down by less than half.
std::string varied_text(std::size_t size) {
  std::string out;
  out.reserve(size);
  std::uint64_t x = 88172645463325252ull;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out.push_back(char('a' + x % 26));
  }
  return out;
}

Package open_ok(const std::string& bytes) {
  auto p = open_package(std::make_shared<const std::string>(bytes));
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error().message);
  return p.ok() ? std::move(*p) : Package{};
}

FileError too_large(std::string message) { return FileError{FileError::TooLarge, std::move(message)}; }

TEST(LargeParts, AnHonestPartPastTheOrdinaryLimit) {
  const std::string big = varied_text(PART_LIMIT + 4096);
  Package p = open_ok(build_zip({{"xl/worksheets/sheet1.xml", big}, {"xl/styles.xml", big}}));

  // The ordinary limit still holds for every other part.
  auto styles = read_part(p, "xl/styles.xml");
  ASSERT_FALSE(styles.ok());
  EXPECT_EQ(styles.error(), too_large("xl/styles.xml expands to 67112960 bytes"));

  auto buffer = read_part_buffer(p, "xl/worksheets/sheet1.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(buffer.ok()) << buffer.error().message;
  ASSERT_TRUE(buffer->has_value());
  EXPECT_TRUE((*buffer)->view() == big);
  // Large reads count against the package's whole total, not the ordinary budget.
  EXPECT_EQ(p.bytes_read(), 0u);
  EXPECT_EQ(p.total_bytes_read(), big.size());

  // read_part takes the large limit too, with the same bytes.
  auto text = read_part(p, "xl/worksheets/sheet1.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(**text == big);
  EXPECT_EQ(p.total_bytes_read(), 2 * big.size());
}

TEST(LargeParts, BombsStayRefusedWithThePartSizeMessage) {
  const std::string zeros(70'000'000, '\0');
  TestEntry lying{"xl/worksheets/sheet2.xml", zeros};
  lying.declared_size = 1024;  // the stream alone tells
  TestEntry small{"xl/worksheets/sheet3.xml", std::string(PART_LIMIT, '\0')};
  Package p = open_ok(build_zip({{"xl/worksheets/sheet1.xml", zeros}, lying, small}));

  const struct {
    const char* part;
    FileError expected;
  } cases[] = {
      // The declared size alone is past what the compressed bytes can hold.
      {"xl/worksheets/sheet1.xml", too_large("xl/worksheets/sheet1.xml expands to 70000000 bytes")},
      {"xl/worksheets/sheet2.xml", too_large("xl/worksheets/sheet2.xml expands to more than 67108864 bytes")},
  };
  for (const auto& c : cases) {
    auto r = read_part_buffer(p, c.part, BIG_PART_LIMIT);
    ASSERT_FALSE(r.ok()) << c.part;
    EXPECT_EQ(r.error(), c.expected) << c.part;
  }
  // Up to the ordinary limit any ratio passes, as before.
  auto r = read_part_buffer(p, "xl/worksheets/sheet3.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)->size(), PART_LIMIT);
  EXPECT_EQ(p.total_bytes_read(), PART_LIMIT);
}

TEST(LargeParts, BuffersOfLyingAndStoredParts) {
  const std::string text = varied_text(300'000);
  TestEntry under{"under.xml", text};
  under.declared_size = 1000;  // grows past what was declared
  TestEntry over{"over.xml", text};
  over.declared_size = 5'000'000;
  TestEntry stored{"stored.xml", text, false};
  TestEntry damaged{"damaged.xml", text};
  damaged.crc = 1;
  Package p = open_ok(build_zip({under, over, stored, damaged}));
  for (const char* name : {"under.xml", "over.xml", "stored.xml"}) {
    auto r = read_part_buffer(p, name, BIG_PART_LIMIT);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().message;
    EXPECT_TRUE((*r)->view() == text) << name;
  }
  auto bad = read_part_buffer(p, "damaged.xml", BIG_PART_LIMIT);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), (FileError{FileError::Zip, "damaged.xml: checksum mismatch"}));
  auto none = read_part_buffer(p, "missing.xml", BIG_PART_LIMIT);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace quorvel::xlsx
