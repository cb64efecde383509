// The streaming decoder of large parts: whatever the window it is filled through, it gives exactly
// the bytes zlib gives, says whether the stream was intact, and stops at the cap, at a cut and at
// damage without reading past them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "xlsx/zip.hpp"

namespace quorvel::xlsx::zip_inflater_test {

std::string raw_deflate(const std::string& input, int level) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, uLong(input.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  zs.avail_in = uInt(input.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::uint32_t crc_of(const std::string& bytes) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

std::string rows_text(std::size_t size) {
  std::string out;
  for (std::uint64_t r = 1; out.size() < size; ++r) {
    out += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\" t=\"s\"><v>" +
           std::to_string(r * 7919 % 4099) + "</v></c></row>";
  }
  out.resize(size);
  return out;
}

std::string noise(std::size_t size) {
  std::mt19937 generator{static_cast<std::uint32_t>(size)};
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator());
  return out;
}

struct Decoded {
  std::string bytes;
  bool intact = false;
  std::uint64_t consumed = 0;
};

Decoded decode(const std::string& compressed, std::uint32_t crc, std::uint64_t max_bytes, std::size_t window) {
  ZipEntryData data;
  data.compressed = compressed;
  data.method = 8;
  data.crc32 = crc;
  ZipInflater inflater(data, max_bytes);
  Decoded out;
  std::vector<char> buffer(window);
  while (!inflater.stopped()) {
    const std::size_t got = inflater.fill(buffer.data(), window);
    out.bytes.append(buffer.data(), got);
    EXPECT_GE(inflater.consumed(), out.consumed);  // only grows
    out.consumed = inflater.consumed();
    EXPECT_LE(out.consumed, compressed.size());
  }
  EXPECT_EQ(inflater.produced(), out.bytes.size());
  out.intact = inflater.intact();
  return out;
}

TEST(ZipInflater, GivesZlibsBytesThroughAnyWindow) {
  struct Case {
    const char* label;
    std::string input;
    int level;
  };
  const std::vector<Case> cases = {
      {"empty", "", 6},
      {"one byte", "x", 6},
      {"rows", rows_text(300'000), 6},
      {"rows, fastest", rows_text(300'000), 1},
      {"rows, stored", rows_text(70'000), 0},
      {"noise", noise(200'000), 6},
      {"one byte repeated", std::string(1'000'000, 'q'), 9},
  };
  for (const Case& c : cases) {
    const std::string compressed = raw_deflate(c.input, c.level);
    for (const std::size_t window : {std::size_t(1), std::size_t(7), std::size_t(65'536), std::size_t(1) << 20}) {
      if (window < 64 && c.input.size() > 100'000) continue;  // the short windows on the short inputs
      SCOPED_TRACE(std::string(c.label) + ", window " + std::to_string(window));
      const Decoded d = decode(compressed, crc_of(c.input), c.input.size() + 1, window);
      EXPECT_TRUE(d.bytes == c.input);
      EXPECT_TRUE(d.intact);
      // Bytes after the stream's end are left alone.
      const Decoded trailing = decode(compressed + "trailing", crc_of(c.input), c.input.size() + 1, window);
      EXPECT_TRUE(trailing.bytes == c.input);
      EXPECT_TRUE(trailing.intact);
    }
  }
}

TEST(ZipInflater, StopsAtTheCapACutAndDamage) {
  const std::string input = rows_text(400'000);
  const std::string compressed = raw_deflate(input, 6);
  const std::uint32_t crc = crc_of(input);

  // The cap: never more than max_bytes out, and a stream that reaches it is not intact.
  for (const std::uint64_t cap : {std::uint64_t(1), std::uint64_t(65'536), std::uint64_t(input.size())}) {
    SCOPED_TRACE(cap);
    const Decoded d = decode(compressed, crc, cap, 4096);
    EXPECT_EQ(d.bytes.size(), cap);
    EXPECT_TRUE(d.bytes == input.substr(0, cap));
    EXPECT_FALSE(d.intact);
  }
  // A cut stream stops with what it holds, a prefix of the input (all of it when only the end of the
  // final block is cut off), and is not intact.
  for (const std::size_t keep : {std::size_t(0), std::size_t(1), compressed.size() / 2, compressed.size() - 1}) {
    SCOPED_TRACE(keep);
    const Decoded d = decode(compressed.substr(0, keep), crc, input.size() + 1, 65'536);
    EXPECT_FALSE(d.intact);
    EXPECT_TRUE(d.bytes == input.substr(0, d.bytes.size()));
  }
  // Damage: a block type that does not exist, a flipped byte inside the stream, and the wrong CRC.
  const Decoded bad_type = decode(std::string("\x07\x00\x00", 3), 0, 1000, 65'536);
  EXPECT_FALSE(bad_type.intact);
  EXPECT_TRUE(bad_type.bytes.empty());
  std::string flipped = compressed;
  flipped[flipped.size() / 3] = static_cast<char>(flipped[flipped.size() / 3] ^ 0x5A);
  EXPECT_FALSE(decode(flipped, crc, input.size() + 1, 65'536).intact);
  EXPECT_FALSE(decode(compressed, crc ^ 1, input.size() + 1, 65'536).intact);
}

}  // namespace quorvel::xlsx::zip_inflater_test
