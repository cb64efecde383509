#include "xlsx/deflate_blocks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace quorvel::xlsx {
namespace {

constexpr unsigned DEFLATE_WALK_MAX_BITS = 15;
constexpr unsigned DEFLATE_WALK_LITLEN_SYMBOLS = 288;
constexpr unsigned DEFLATE_WALK_DIST_SYMBOLS = 32;

// Extra bits of the length symbols 257..285 and of the distance symbols 0..29.
constexpr std::array<std::uint8_t, 29> DEFLATE_WALK_LENGTH_EXTRA{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> DEFLATE_WALK_DIST_EXTRA{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> DEFLATE_WALK_CODE_LENGTH_ORDER{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// The bits of the stream read from its lowest on, as DEFLATE packs them. Reads past the end see
// zeros; `past_end` tells whether any bit taken lay beyond it.
class DeflateWalkBits {
 public:
  explicit DeflateWalkBits(std::string_view bytes)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

  // At least the next 57 bits, lowest first.
  std::uint64_t peek() const {
    const std::uint64_t byte = pos_ >> 3;
    std::uint64_t word = 0;
    if (byte + 8 <= size_) {
      std::memcpy(&word, data_ + byte, 8);  // little-endian machines only, as the rest of the reader
    } else {
      for (std::uint64_t i = byte; i < size_ && i < byte + 8; ++i) word |= std::uint64_t(data_[i]) << (8 * (i - byte));
    }
    return word >> (pos_ & 7);
  }
  std::uint32_t take(unsigned n) {
    const auto v = static_cast<std::uint32_t>(peek() & ((std::uint64_t(1) << n) - 1));
    pos_ += n;
    return v;
  }
  void skip(std::uint64_t n) { pos_ += n; }
  void align() { pos_ = (pos_ + 7) & ~std::uint64_t(7); }
  std::uint64_t position() const { return pos_; }
  bool past_end() const { return pos_ > std::uint64_t(size_) * 8; }
  std::size_t size() const { return size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::uint64_t pos_ = 0;
};

// A canonical Huffman code as one table indexed by the next `bits` bits: each entry the symbol
// times 16 plus its code's length, 0 where no code starts.
struct DeflateWalkCode {
  std::array<std::uint16_t, std::size_t(1) << DEFLATE_WALK_MAX_BITS> table;  // filled by build
  unsigned bits = 0;

  // False for an over-subscribed code; an incomplete one (a single distance code, or none) is
  // kept, and its unused entries fail when met.
  bool build(const std::uint8_t* lengths, unsigned count) {
    std::array<unsigned, DEFLATE_WALK_MAX_BITS + 1> per_length{};
    for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    int left = 1;
    bits = 0;
    for (unsigned len = 1; len <= DEFLATE_WALK_MAX_BITS; ++len) {
      left = left * 2 - int(per_length[len]);
      if (left < 0) return false;
      if (per_length[len] != 0) bits = len;
    }
    const std::size_t size = std::size_t(1) << bits;
    std::fill(table.begin(), table.begin() + size, std::uint16_t(0));
    std::array<unsigned, DEFLATE_WALK_MAX_BITS + 1> next{};
    unsigned code = 0;
    for (unsigned len = 1; len <= DEFLATE_WALK_MAX_BITS; ++len) {
      code = (code + per_length[len - 1]) << 1;
      next[len] = code;
    }
    for (unsigned s = 0; s < count; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      unsigned c = next[len]++;
      unsigned reversed = 0;
      for (unsigned i = 0; i < len; ++i, c >>= 1) reversed = (reversed << 1) | (c & 1);
      const auto entry = static_cast<std::uint16_t>((s << 4) | len);
      for (std::size_t i = reversed; i < size; i += std::size_t(1) << len) table[i] = entry;
    }
    return true;
  }

  // The next symbol, or -1 where no code starts.
  int decode(DeflateWalkBits& in) const {
    const std::uint16_t entry = table[in.peek() & ((std::uint64_t(1) << bits) - 1)];
    if (entry == 0) return -1;
    in.skip(entry & 15u);
    return entry >> 4;
  }
};

struct DeflateWalkCodes {
  DeflateWalkCode litlen, dist, lengths;
};

bool read_dynamic_codes(DeflateWalkBits& in, DeflateWalkCodes& codes) {
  const unsigned hlit = in.take(5) + 257;
  const unsigned hdist = in.take(5) + 1;
  const unsigned hclen = in.take(4) + 4;
  if (hlit > 286 || hdist > 30) return false;
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < hclen; ++i) code_lengths[DEFLATE_WALK_CODE_LENGTH_ORDER[i]] = std::uint8_t(in.take(3));
  if (!codes.lengths.build(code_lengths.data(), 19) || codes.lengths.bits == 0) return false;
  std::array<std::uint8_t, DEFLATE_WALK_LITLEN_SYMBOLS + DEFLATE_WALK_DIST_SYMBOLS> lengths{};
  unsigned n = 0;
  while (n < hlit + hdist) {
    const int sym = codes.lengths.decode(in);
    if (sym < 0 || in.past_end()) return false;
    if (sym < 16) {
      lengths[n++] = std::uint8_t(sym);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat = 0;
    if (sym == 16) {
      if (n == 0) return false;
      value = lengths[n - 1];
      repeat = 3 + in.take(2);
    } else if (sym == 17) {
      repeat = 3 + in.take(3);
    } else {
      repeat = 11 + in.take(7);
    }
    if (n + repeat > hlit + hdist) return false;
    for (unsigned i = 0; i < repeat; ++i) lengths[n++] = value;
  }
  if (lengths[256] == 0) return false;  // a block must be able to end
  return codes.litlen.build(lengths.data(), hlit) && codes.dist.build(lengths.data() + hlit, hdist);
}

void fixed_codes(DeflateWalkCodes& codes) {
  std::array<std::uint8_t, DEFLATE_WALK_LITLEN_SYMBOLS> lit{};
  for (unsigned s = 0; s < DEFLATE_WALK_LITLEN_SYMBOLS; ++s) lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  std::array<std::uint8_t, DEFLATE_WALK_DIST_SYMBOLS> dist{};
  dist.fill(5);
  codes.litlen.build(lit.data(), DEFLATE_WALK_LITLEN_SYMBOLS);
  codes.dist.build(dist.data(), DEFLATE_WALK_DIST_SYMBOLS);
}

// The symbols of a coded block through its end-of-block code.
bool walk_coded(DeflateWalkBits& in, const DeflateWalkCodes& codes) {
  for (;;) {
    const int sym = codes.litlen.decode(in);
    if (sym < 0 || in.past_end()) return false;
    if (sym < 256) continue;
    if (sym == 256) return true;
    if (sym > 285) return false;
    in.skip(DEFLATE_WALK_LENGTH_EXTRA[sym - 257]);
    const int d = codes.dist.decode(in);
    if (d < 0 || d >= 30) return false;
    in.skip(DEFLATE_WALK_DIST_EXTRA[d]);
  }
}

}  // namespace

std::optional<DeflateFinalBlock> deflate_final_block(std::string_view stream) {
  DeflateWalkBits in(stream);
  auto codes = std::make_unique_for_overwrite<DeflateWalkCodes>();
  bool fixed_built = false;
  for (;;) {
    const std::uint64_t header = in.position();
    const bool final_block = in.take(1) != 0;
    const unsigned type = in.take(2);
    if (type == 0) {
      in.align();
      const std::uint32_t len = in.take(16);
      const std::uint32_t nlen = in.take(16);
      if ((len ^ nlen) != 0xFFFFu) return std::nullopt;
      in.skip(std::uint64_t(len) * 8);
    } else if (type == 1 || type == 2) {
      if (type == 1) {
        if (!fixed_built) fixed_codes(*codes);
        fixed_built = true;
      } else {
        fixed_built = false;
        if (!read_dynamic_codes(in, *codes)) return std::nullopt;
      }
      if (!walk_coded(in, *codes)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (in.past_end()) return std::nullopt;
    if (final_block) {
      const std::uint64_t end = in.position();
      const std::uint64_t total = std::uint64_t(in.size()) * 8;
      if (total - end >= 8) return std::nullopt;  // bytes follow the stream's end
      return DeflateFinalBlock{header, unsigned(total - end)};
    }
  }
}

}  // namespace quorvel::xlsx
