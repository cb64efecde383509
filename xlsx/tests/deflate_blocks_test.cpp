// The walk of a DEFLATE stream's blocks finds the final block where zlib's block-by-block inflate
// does, for the compressors and block kinds a writer meets, and refuses what is not one whole stream.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "xlsx/deflate_blocks.hpp"

namespace quorvel::xlsx {
namespace {

std::string sheet_rows(std::size_t size) {
  std::string out;
  for (std::uint64_t r = 1; out.size() < size; ++r) {
    out += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\" t=\"s\"><v>" +
           std::to_string((r * 2654435761u) % 7919u) + "</v></c></row>";
  }
  out.resize(size);
  return out;
}

std::string noise(std::size_t size) {
  std::mt19937_64 generator(size + 7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator());
  return out;
}

// Bytes of a few values, each half as frequent as the one before: codes of up to 15 bits.
std::string skewed(std::size_t size) {
  std::mt19937_64 generator(size + 11);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>('A' + std::countr_zero(generator() | (std::uint64_t(1) << 40)));
  return out;
}

// Bits packed as DEFLATE packs them: values from their lowest bit on, Huffman codes from their highest.
struct BitPacker {
  std::string bytes;
  unsigned used = 8;  // bits of the last byte taken
  void put(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, value >>= 1) bit(value & 1);
  }
  void code(std::uint32_t value, unsigned length) {
    while (length-- > 0) bit((value >> length) & 1);
  }
  void bit(unsigned b) {
    if (used == 8) {
      bytes.push_back('\0');
      used = 0;
    }
    bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) | (b << used++));
  }
};

// One final block of fixed codes: each symbol is a literal/length symbol, or (from 1000 on) the
// distance symbol less 1000; the extra bits of lengths and distances are zeros.
std::string fixed_block(const std::vector<unsigned>& symbols) {
  BitPacker out;
  out.put(1, 1);
  out.put(1, 2);
  for (const unsigned s : symbols) {
    if (s >= 1000) {
      out.code(s - 1000, 5);
      out.put(0, s - 1000 < 4 ? 0 : (s - 1000 - 2) / 2);
    } else if (s < 144) {
      out.code(0x30 + s, 8);
    } else if (s < 256) {
      out.code(0x190 + s - 144, 9);
    } else if (s < 280) {
      out.code(s - 256, 7);
    } else {
      out.code(0xC0 + s - 280, 8);
    }
    if (s >= 265 && s < 285) out.put(0, (s - 261) / 4);
  }
  return out.bytes;
}

std::string with_libdeflate(const std::string& input, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_deflate_compress_bound(c, input.size()), '\0');
  out.resize(libdeflate_deflate_compress(c, input.data(), input.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// zlib's raw deflate; with `flush_every` a full flush after each that many bytes (an empty stored
// block between coded ones).
std::string with_zlib(const std::string& input, int level, int strategy, std::size_t flush_every = 0) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
  std::string out(deflateBound(&zs, uLong(input.size())) + 64 * (input.size() / std::max<std::size_t>(flush_every, 1) + 1), '\0');
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  std::size_t at = 0;
  do {
    const std::size_t piece = flush_every == 0 ? input.size() - at : std::min(flush_every, input.size() - at);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + at));
    zs.avail_in = uInt(piece);
    at += piece;
    EXPECT_NE(deflate(&zs, at == input.size() ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
  } while (at < input.size());
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The final block's header bit and the spare bits as zlib's inflate finds them, stopping at each block edge.
std::optional<DeflateFinalBlock> zlib_final_block(const std::string& stream) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
  std::vector<unsigned char> sink(1 << 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = uInt(stream.size());
  std::uint64_t header_bit = 0;
  std::optional<DeflateFinalBlock> found;
  for (;;) {
    zs.next_out = sink.data();
    zs.avail_out = uInt(sink.size());
    const int rc = inflate(&zs, Z_BLOCK);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    if ((zs.data_type & 128) == 0 && rc != Z_STREAM_END) continue;
    if ((zs.data_type & 64) != 0 || rc == Z_STREAM_END) {
      if (zs.avail_in == 0) found = DeflateFinalBlock{header_bit, unsigned(zs.data_type & 7)};
      break;
    }
    header_bit = std::uint64_t(reinterpret_cast<const char*>(zs.next_in) - stream.data()) * 8 - std::uint64_t(zs.data_type & 7);
  }
  inflateEnd(&zs);
  return found;
}

TEST(DeflateFinalBlock, FoundWhereZlibFindsIt) {
  struct Case {
    const char* what;
    std::string stream;
  };
  const std::string rows = sheet_rows(1 << 20);
  const std::string random = noise(200000);
  const std::vector<Case> cases{
      {"libdeflate level 1, many dynamic blocks", with_libdeflate(rows, 1)},
      {"libdeflate level 6", with_libdeflate(rows, 6)},
      {"libdeflate level 12", with_libdeflate(sheet_rows(300000), 12)},
      {"libdeflate of random bytes: stored blocks", with_libdeflate(random, 6)},
      {"libdeflate of skewed bytes: long literal codes", with_libdeflate(skewed(300000), 6)},
      {"libdeflate of skewed bytes, sheet rows among them", with_libdeflate(skewed(100000) + rows.substr(0, 100000) + skewed(100000), 6)},
      {"libdeflate of nothing", with_libdeflate(std::string(), 6)},
      {"libdeflate of one byte", with_libdeflate("x", 6)},
      {"zlib fixed codes", with_zlib(rows.substr(0, 100000), 6, Z_FIXED)},
      {"zlib stored only", with_zlib(random.substr(0, 70000), 0, Z_DEFAULT_STRATEGY)},
      {"zlib with full flushes", with_zlib(rows.substr(0, 200000), 6, Z_DEFAULT_STRATEGY, 30000)},
      {"zlib run-length codes", with_zlib(std::string(50000, 'a') + rows.substr(0, 5000), 9, Z_RLE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expected = zlib_final_block(c.stream);
    ASSERT_TRUE(expected.has_value());
    const auto walked = deflate_final_block(c.stream);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(walked->header_bit, expected->header_bit);
    EXPECT_EQ(walked->spare_bits, expected->spare_bits);
  }
}

TEST(DeflateFinalBlock, RefusesWhatIsNotOneWholeStream) {
  const std::string whole = with_libdeflate(sheet_rows(400000), 6);
  ASSERT_TRUE(deflate_final_block(whole).has_value());
  // Every cut short of the end: the stream does not end within the bytes.
  for (std::size_t cut = 0; cut < whole.size(); cut += 97) {
    EXPECT_FALSE(deflate_final_block(whole.substr(0, cut)).has_value()) << cut;
  }
  EXPECT_FALSE(deflate_final_block(whole.substr(0, whole.size() - 1)).has_value());
  EXPECT_FALSE(deflate_final_block(whole + '\0').has_value()) << "a byte after the end";

  std::string reserved(1, '\x07');  // final, type 3
  EXPECT_FALSE(deflate_final_block(reserved).has_value());
  const std::string bad_stored("\x01\x05\x00\xfa\xfe" "abcde", 10);  // NLEN is not ~LEN
  EXPECT_FALSE(deflate_final_block(bad_stored).has_value());
  const std::string stored("\x01\x05\x00\xfa\xff" "abcde", 10);
  ASSERT_TRUE(deflate_final_block(stored).has_value());
  EXPECT_EQ(deflate_final_block(stored)->header_bit, 0u);

  // Fixed codes: symbols the format does not allow are refused wherever they come, after literals or alone.
  struct Fixed {
    const char* what;
    std::vector<unsigned> symbols;
    bool whole;
  };
  const std::vector<Fixed> fixed{
      {"literals and the end", {'a', 'b', 256}, true},
      {"a literal, a match and the end", {'a', 257, 1000, 'c', 270, 1000, 285, 1001, 256}, true},
      {"length symbol 286", {'a', 286, 1000, 256}, false},
      {"length symbol 287 alone", {287, 1000, 256}, false},
      {"distance symbol 30", {'a', 'b', 257, 1030, 256}, false},
      {"distance symbol 31", {258, 1031, 256}, false},
      {"no end", {'a', 'b', 'c'}, false},
  };
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.what);
    const std::string stream = fixed_block(f.symbols);
    const auto walked = deflate_final_block(stream);
    EXPECT_EQ(walked.has_value(), f.whole);
    if (walked && f.whole) EXPECT_EQ(walked->header_bit, 0u);
    EXPECT_EQ(zlib_final_block(stream).has_value(), f.whole);
  }

  // Damage inside the coded data is refused or walked, never read past the bytes.
  std::mt19937 generator(5);
  for (int i = 0; i < 200; ++i) {
    std::string damaged = whole;
    damaged[generator() % damaged.size()] ^= static_cast<char>(1 + generator() % 255);
    const auto walked = deflate_final_block(damaged);
    if (walked) EXPECT_LE(walked->header_bit, damaged.size() * 8);
  }
}

// Two streams walked side by side give each one's answer alone, whichever ends first and whether
// or not it is whole.
TEST(DeflateFinalBlock, SideBySideAsOneAtATime) {
  const std::string rows = sheet_rows(300000);
  const std::string whole = with_libdeflate(rows, 6);
  std::string damaged = whole;
  damaged[damaged.size() / 3] ^= '\x5a';
  const std::vector<std::string> streams{
      whole,
      with_libdeflate(rows.substr(0, 20000), 1),
      with_libdeflate(skewed(100000), 6),
      with_libdeflate(noise(70000), 6),
      with_libdeflate(std::string(), 6),
      with_zlib(rows.substr(0, 100000), 6, Z_FIXED),
      with_zlib(rows.substr(0, 100000), 6, Z_DEFAULT_STRATEGY, 30000),
      whole.substr(0, whole.size() / 2),
      whole + '\0',
      damaged,
      std::string("\x07", 1),
  };
  const auto same = [](const std::optional<DeflateFinalBlock>& a, const std::optional<DeflateFinalBlock>& b) {
    return a.has_value() == b.has_value() && (!a || (a->header_bit == b->header_bit && a->spare_bits == b->spare_bits));
  };
  for (std::size_t i = 0; i < streams.size(); ++i) {
    for (std::size_t j = 0; j < streams.size(); ++j) {
      const auto [first, second] = deflate_final_blocks(streams[i], streams[j]);
      EXPECT_TRUE(same(first, deflate_final_block(streams[i]))) << i << " beside " << j;
      EXPECT_TRUE(same(second, deflate_final_block(streams[j]))) << j << " beside " << i;
    }
  }
}

}  // namespace
}  // namespace quorvel::xlsx
