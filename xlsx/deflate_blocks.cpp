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

// The bits of the stream read from its lowest on, as DEFLATE packs them, through a 64-bit buffer.
// Past the end the stream reads as zeros, and a reader that has gone well past it stops. The steps
// the walk's loop takes for every symbol (here and the code's lookup) are inlined in every build: the
// checked builds, whose sanitizer checks make a function look costly to inline, would call them.
class DeflateWalkBits {
 public:
  explicit DeflateWalkBits(std::string_view bytes)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

  // At least 56 bits in the buffer; false once the reads have gone more than 16 bytes past the end.
  [[gnu::always_inline]] bool refill() {
    if (next_ + 8 <= size_) {
      std::uint64_t word = 0;
      std::memcpy(&word, data_ + next_, 8);  // the machine is little-endian, as the file formats are
      buffer_ |= word << held_;
      next_ += (63 - held_) >> 3;
      held_ |= 56;
      return true;
    }
    while (held_ <= 56) {
      if (next_ < size_) buffer_ |= std::uint64_t(data_[next_]) << held_;
      ++next_;
      held_ += 8;
    }
    return next_ <= size_ + 16;
  }
  [[gnu::always_inline]] std::uint64_t buffer() const { return buffer_; }
  [[gnu::always_inline]] void drop(unsigned n) {
    buffer_ >>= n;
    held_ -= n;
  }
  // The next `n` (at most 32) bits; false past the end as refill.
  bool take(unsigned n, std::uint32_t& out) {
    if (!refill()) return false;
    out = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t(1) << n) - 1));
    drop(n);
    return true;
  }
  std::uint64_t position() const { return std::uint64_t(next_) * 8 - held_; }
  void align() { drop(held_ & 7); }
  // Moves `bytes` on from a byte edge.
  void skip_bytes(std::uint64_t bytes) {
    const std::uint64_t to = position() / 8 + bytes;
    next_ = static_cast<std::size_t>(std::min<std::uint64_t>(to, std::uint64_t(size_) + 17));
    buffer_ = 0;
    held_ = 0;
  }
  bool past_end() const { return position() > std::uint64_t(size_) * 8; }
  std::size_t size() const { return size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t next_ = 0;  // the next byte to load (past the end: bytes read as zeros)
  std::uint64_t buffer_ = 0;
  unsigned held_ = 0;
};

// A canonical Huffman code as a table of the next PRIMARY bits, with second-level tables for the
// longer codes: each final entry is the symbol times 16 plus its code's length, 0 where no code
// starts, and from bit TOTAL_SHIFT on the code's length and the extra bits its symbol takes
// (`extra`, by symbol); a primary entry with SUBTABLE set gives the offset of its second-level
// table.
//
// A primary entry also tells the walk's fast step how many bits to step over (from bit STEP_SHIFT;
// 0 where the step cannot be taken from the entry alone: no code, a second-level table, a symbol
// that ends the block or is not allowed, or a code with `fast` false for its symbol). Built with
// `runs`, an entry whose bits start with literals steps over all the literal codes that lie wholly
// in them, and over a length code with its extra bits after them when the code lies wholly in them
// too; an entry whose step ends with a length code has MATCH set: a distance code follows.
struct DeflateWalkCode {
  static constexpr unsigned PRIMARY = 11;
  static constexpr std::uint32_t SUBTABLE = 0x80000000u;
  static constexpr std::uint32_t MATCH = 0x40000000u;
  static constexpr unsigned TOTAL_SHIFT = 16;
  static constexpr unsigned STEP_SHIFT = 22;
  static constexpr std::uint32_t STEP_MASK = 63;
  static constexpr std::uint32_t SYMBOL_MASK = 0x1FFu;
  // Filled by build. A plain array: its reads are the walk's inner loop, and stay plain loads in the
  // builds that inline little (the checked ones).
  std::uint32_t table[(std::size_t(1) << PRIMARY) + (std::size_t(1) << DEFLATE_WALK_MAX_BITS)];
  unsigned sub_bits = 0;  // the index bits of each second-level table

  // False for an over-subscribed code; an incomplete one (a single distance code, or none) is
  // kept, and its unused entries fail when met. `fast` tells the symbols a step may be taken over
  // (none when null).
  bool build(const std::uint8_t* lengths, unsigned count, bool runs = false,
             const std::uint8_t* (*extra)(unsigned symbol) = nullptr, bool (*fast)(unsigned symbol) = nullptr) {
    std::array<unsigned, DEFLATE_WALK_MAX_BITS + 1> per_length{};
    for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    int left = 1;
    unsigned longest = 0;
    for (unsigned len = 1; len <= DEFLATE_WALK_MAX_BITS; ++len) {
      left = left * 2 - int(per_length[len]);
      if (left < 0) return false;
      if (per_length[len] != 0) longest = len;
    }
    sub_bits = longest > PRIMARY ? longest - PRIMARY : 0;
    constexpr std::size_t primary_size = std::size_t(1) << PRIMARY;
    std::fill(table, table + primary_size, 0u);
    std::size_t used = primary_size;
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
      const std::uint8_t* more = extra != nullptr ? extra(s) : nullptr;
      const unsigned total = len + (more != nullptr ? *more : 0u);
      std::uint32_t entry = (s << 4) | len | (total << TOTAL_SHIFT);
      if (len <= PRIMARY) {
        if (fast != nullptr && fast(s)) entry |= total << STEP_SHIFT;
        for (std::size_t i = reversed; i < primary_size; i += std::size_t(1) << len) table[i] = entry;
        continue;
      }
      std::uint32_t& head = table[reversed & (primary_size - 1)];
      if (head == 0) {
        head = SUBTABLE | std::uint32_t(used);
        std::fill(table + used, table + used + (std::size_t(1) << sub_bits), 0u);
        used += std::size_t(1) << sub_bits;
      }
      const std::size_t base = head & ~SUBTABLE;
      for (std::size_t i = reversed >> PRIMARY; i < (std::size_t(1) << sub_bits); i += std::size_t(1) << (len - PRIMARY)) {
        table[base + i] = entry;
      }
    }
    if (runs) mark_runs();
    return true;
  }

  static bool is_length(std::uint32_t e) {
    const std::uint32_t sym = (e >> 4) & SYMBOL_MASK;
    return e != 0 && (e & SUBTABLE) == 0 && sym >= 257 && sym <= 285;
  }

  void mark_runs() {
    constexpr std::size_t primary_size = std::size_t(1) << PRIMARY;
    std::array<std::uint32_t, primary_size> single;
    std::copy(table, table + primary_size, single.begin());
    const auto literal_within = [&single](std::size_t bits, unsigned room) -> unsigned {
      const std::uint32_t e = single[bits];
      if (e == 0 || (e & SUBTABLE) != 0 || ((e >> 4) & SYMBOL_MASK) >= 256 || (e & 15u) > room) return 0;
      return e & 15u;
    };
    for (std::size_t i = 0; i < primary_size; ++i) {
      unsigned used = literal_within(i, PRIMARY);
      if (used == 0) continue;
      // The bits past `used` are known only up to PRIMARY: a code counts when it ends within them.
      while (const unsigned len = literal_within(i >> used, PRIMARY - used)) used += len;
      std::uint32_t entry = table[i] & ~(STEP_MASK << STEP_SHIFT);
      const std::uint32_t after = single[i >> used];
      if (is_length(after) && (after & 15u) <= PRIMARY - used) {
        entry |= MATCH | ((used + ((after >> TOTAL_SHIFT) & 31u)) << STEP_SHIFT);
      } else {
        entry |= used << STEP_SHIFT;
      }
      table[i] = entry;
    }
    for (std::size_t i = 0; i < primary_size; ++i) {
      if (is_length(table[i]) && ((table[i] >> STEP_SHIFT) & STEP_MASK) != 0) table[i] |= MATCH;
    }
  }

  // The entry of the code at the buffer's start.
  [[gnu::always_inline]] std::uint32_t lookup(std::uint64_t bits) const {
    std::uint32_t entry = table[bits & ((std::uint64_t(1) << PRIMARY) - 1)];
    if ((entry & SUBTABLE) != 0) {
      entry = table[(entry & ~SUBTABLE) + ((bits >> PRIMARY) & ((std::uint64_t(1) << sub_bits) - 1))];
    }
    return entry;
  }
  [[gnu::always_inline]] std::uint32_t primary(std::uint64_t bits) const {
    return table[bits & ((std::uint64_t(1) << PRIMARY) - 1)];
  }

  // The next symbol, or -1 where no code starts or past the end.
  int decode(DeflateWalkBits& in) const {
    if (!in.refill()) return -1;
    const std::uint32_t entry = lookup(in.buffer());
    if (entry == 0) return -1;
    in.drop(entry & 15u);
    return int((entry >> 4) & SYMBOL_MASK);
  }
};

struct DeflateWalkCodes {
  DeflateWalkCode litlen, dist, lengths;
};

// The extra bits after a length symbol and after a distance symbol (none for the others).
const std::uint8_t* deflate_walk_length_extra(unsigned symbol) {
  return symbol >= 257 && symbol <= 285 ? &DEFLATE_WALK_LENGTH_EXTRA[symbol - 257] : nullptr;
}
const std::uint8_t* deflate_walk_dist_extra(unsigned symbol) {
  return symbol < 30 ? &DEFLATE_WALK_DIST_EXTRA[symbol] : nullptr;
}
// The symbols a fast step takes over: literals and lengths, and the distances.
bool deflate_walk_litlen_fast(unsigned symbol) { return symbol < 256 || (symbol >= 257 && symbol <= 285); }
bool deflate_walk_dist_fast(unsigned symbol) { return symbol < 30; }

bool deflate_walk_dynamic_codes(DeflateWalkBits& in, DeflateWalkCodes& codes) {
  std::uint32_t hlit = 0, hdist = 0, hclen = 0;
  if (!in.take(5, hlit) || !in.take(5, hdist) || !in.take(4, hclen)) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  if (hlit > 286 || hdist > 30) return false;
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < hclen; ++i) {
    std::uint32_t len = 0;
    if (!in.take(3, len)) return false;
    code_lengths[DEFLATE_WALK_CODE_LENGTH_ORDER[i]] = std::uint8_t(len);
  }
  if (!codes.lengths.build(code_lengths.data(), 19)) return false;
  std::array<std::uint8_t, DEFLATE_WALK_LITLEN_SYMBOLS + DEFLATE_WALK_DIST_SYMBOLS> lengths{};
  unsigned n = 0;
  while (n < hlit + hdist) {
    const int sym = codes.lengths.decode(in);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[n++] = std::uint8_t(sym);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t repeat = 0;
    if (sym == 16) {
      if (n == 0 || !in.take(2, repeat)) return false;
      value = lengths[n - 1];
      repeat += 3;
    } else if (sym == 17) {
      if (!in.take(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!in.take(7, repeat)) return false;
      repeat += 11;
    }
    if (n + repeat > hlit + hdist) return false;
    for (unsigned i = 0; i < repeat; ++i) lengths[n++] = value;
  }
  if (lengths[256] == 0) return false;  // a block must be able to end
  return codes.litlen.build(lengths.data(), hlit, true, deflate_walk_length_extra, deflate_walk_litlen_fast) &&
         codes.dist.build(lengths.data() + hlit, hdist, false, deflate_walk_dist_extra, deflate_walk_dist_fast);
}

void deflate_walk_fixed_codes(DeflateWalkCodes& codes) {
  std::array<std::uint8_t, DEFLATE_WALK_LITLEN_SYMBOLS> lit{};
  for (unsigned s = 0; s < DEFLATE_WALK_LITLEN_SYMBOLS; ++s) lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  std::array<std::uint8_t, DEFLATE_WALK_DIST_SYMBOLS> dist{};
  dist.fill(5);
  codes.litlen.build(lit.data(), DEFLATE_WALK_LITLEN_SYMBOLS, true, deflate_walk_length_extra, deflate_walk_litlen_fast);
  codes.dist.build(dist.data(), DEFLATE_WALK_DIST_SYMBOLS, false, deflate_walk_dist_extra, deflate_walk_dist_fast);
}

// One symbol of a coded block decoded alone, with the tables' second levels: 1 when the block goes
// on after it, 0 when it was the block's end, -1 when the stream is not well formed there.
int deflate_walk_symbol(DeflateWalkBits& in, const DeflateWalkCodes& codes) {
  if (!in.refill()) return -1;
  const std::uint32_t full = codes.litlen.lookup(in.buffer());
  if (full == 0) return -1;
  const std::uint32_t sym = (full >> 4) & DeflateWalkCode::SYMBOL_MASK;
  if (sym == 256) {
    in.drop(full & 15u);
    return 0;
  }
  if (sym > 285) return -1;
  if (sym < 256) {
    in.drop(full & 15u);
    return 1;
  }
  in.drop(full >> DeflateWalkCode::TOTAL_SHIFT & 31u);  // the code and its extra bits
  const std::uint32_t d = codes.dist.lookup(in.buffer());
  if (d == 0 || ((d >> 4) & DeflateWalkCode::SYMBOL_MASK) >= 30) return -1;
  in.drop(d >> DeflateWalkCode::TOTAL_SHIFT & 31u);
  return 1;
}

// The symbols of a coded block through its end-of-block code, a step at a time: literals, a
// length code, its extra bits, a distance code and its extra bits, at most 11 + 5 + 11 + 13 bits when
// the step's codes lie in their tables' primary bits. One refill serves a step, and the bits left
// after it (at least 56 - 40) give the next step's entry, so that its lookup does not wait for the
// refill. A step its tables cannot take alone (a long code, the end of the block, a symbol not
// allowed) is decoded one symbol at a time.
bool deflate_walk_coded(DeflateWalkBits& stream, const DeflateWalkCodes& codes) {
  static_assert(3 * DeflateWalkCode::PRIMARY + 5 + 13 <= 56);
  // A copy of the reader that never leaves the loop stays in registers.
  DeflateWalkBits in = stream;
  const DeflateWalkCode& litlen = codes.litlen;
  const DeflateWalkCode& dist = codes.dist;
  bool ended = false;
  if (!in.refill()) {
    stream = in;
    return false;
  }
  std::uint32_t entry = litlen.primary(in.buffer());
  for (;;) {
    if (!in.refill()) break;
    const std::uint64_t bits = in.buffer();
    const unsigned step = (entry >> DeflateWalkCode::STEP_SHIFT) & DeflateWalkCode::STEP_MASK;
    if (step != 0) {
      if ((entry & DeflateWalkCode::MATCH) == 0) {
        entry = litlen.primary(bits >> step);
        in.drop(step);
        continue;
      }
      const std::uint32_t d = dist.primary(bits >> step);
      const unsigned d_step = (d >> DeflateWalkCode::STEP_SHIFT) & DeflateWalkCode::STEP_MASK;
      if (d_step != 0) {
        entry = litlen.primary(bits >> (step + d_step));
        in.drop(step + d_step);
        continue;
      }
      // A long distance code, or none: the length's part of the step, then the distance alone.
      in.drop(step);
      const std::uint32_t slow = dist.lookup(in.buffer());
      if (slow == 0 || ((slow >> 4) & DeflateWalkCode::SYMBOL_MASK) >= 30) break;
      in.drop(slow >> DeflateWalkCode::TOTAL_SHIFT & 31u);
      entry = litlen.primary(in.buffer());
      continue;
    }
    const int decoded = deflate_walk_symbol(in, codes);
    if (decoded <= 0) {
      ended = decoded == 0;
      break;
    }
    // Past a long code the buffer may hold too few bits for the next entry.
    if (!in.refill()) break;
    entry = litlen.primary(in.buffer());
  }
  stream = in;
  return ended;
}

// The walk of one stream, block by block: between blocks, or at the symbols of a coded block.
class DeflateWalk {
 public:
  explicit DeflateWalk(std::string_view stream)
      : in(stream), codes(std::make_unique_for_overwrite<DeflateWalkCodes>()) {
    next_block();
  }

  // The walk to the stream's end, from where it is.
  void run() {
    while (!over) {
      if (!deflate_walk_coded(in, *codes)) {
        fail();
        return;
      }
      block_ended();
    }
  }

  // After a coded block's end-of-block code: on to the next block, if any.
  void block_ended() {
    if (after_block()) next_block();
  }

  void fail() {
    over = true;
    found.reset();
  }

  DeflateWalkBits in;
  std::unique_ptr<DeflateWalkCodes> codes;
  bool over = false;  // the walk has its answer
  std::optional<DeflateFinalBlock> found;

 private:
  // Reads block headers, stepping over stored blocks, until the symbols of a coded block or the end.
  void next_block() {
    for (;;) {
      header_ = in.position();
      std::uint32_t final_block = 0, type = 0;
      if (!in.take(1, final_block) || !in.take(2, type)) return fail();
      final_ = final_block != 0;
      if (type == 0) {
        in.align();
        std::uint32_t len = 0, nlen = 0;
        if (!in.take(16, len) || !in.take(16, nlen) || (len ^ nlen) != 0xFFFFu) return fail();
        in.skip_bytes(len);
        if (!after_block()) return;
      } else if (type == 1) {
        if (!fixed_built_) deflate_walk_fixed_codes(*codes);
        fixed_built_ = true;
        return;
      } else if (type == 2) {
        fixed_built_ = false;
        if (!deflate_walk_dynamic_codes(in, *codes)) return fail();
        return;
      } else {
        return fail();
      }
    }
  }

  // At a block's end: false when the walk is over (the final block's end, or the bytes' end passed).
  bool after_block() {
    if (in.past_end()) {
      fail();
      return false;
    }
    if (!final_) return true;
    over = true;
    const std::uint64_t end = in.position();
    const std::uint64_t total = std::uint64_t(in.size()) * 8;
    if (total - end >= 8) {
      found.reset();  // bytes follow the stream's end
    } else {
      found = DeflateFinalBlock{header_, unsigned(total - end)};
    }
    return false;
  }

  bool fixed_built_ = false;
  std::uint64_t header_ = 0;  // where the current block's header starts
  bool final_ = false;        // the current block is the final one
};

// A walk's reader and tables as the side-by-side steps hold them, with its next step's entry (0:
// decode the next symbol alone).
struct DeflateWalkLane {
  DeflateWalkBits in;
  const DeflateWalkCode* litlen;
  const DeflateWalkCode* dist;
  std::uint32_t entry = 0;
};

// One step as deflate_walk_coded takes it; false, having read nothing, where the tables cannot take
// it alone or the bytes' end is passed.
[[gnu::always_inline]] inline bool deflate_walk_step(DeflateWalkLane& lane) {
  if (!lane.in.refill()) return false;
  const std::uint64_t bits = lane.in.buffer();
  const unsigned step = (lane.entry >> DeflateWalkCode::STEP_SHIFT) & DeflateWalkCode::STEP_MASK;
  if (step == 0) return false;
  // The distance's entry is read whether or not the step ends with a length: a branch on that
  // would be mispredicted about as often as taken.
  const std::uint32_t d = lane.dist->primary(bits >> step);
  const unsigned d_step = (d >> DeflateWalkCode::STEP_SHIFT) & DeflateWalkCode::STEP_MASK;
  const bool match = (lane.entry & DeflateWalkCode::MATCH) != 0;
  if (match && d_step == 0) return false;
  const unsigned total = step + (match ? d_step : 0u);
  lane.entry = lane.litlen->primary(bits >> total);
  lane.in.drop(total);
  return true;
}

// Steps of both lanes in turn while both can take them; `a_stopped` and `b_stopped` tell which could
// not. The lanes are copied in and out, so that inside they stay in registers.
void deflate_walk_steps(DeflateWalkLane& a, DeflateWalkLane& b, bool& a_stopped, bool& b_stopped) {
  DeflateWalkLane x = a;
  DeflateWalkLane y = b;
  bool x_stepped = false;
  bool y_stepped = false;
  do {
    x_stepped = deflate_walk_step(x);
    y_stepped = deflate_walk_step(y);
  } while (x_stepped && y_stepped);
  a = x;
  b = y;
  a_stopped = !x_stepped;
  b_stopped = !y_stepped;
}

// The symbol a lane's step could not take, decoded alone, and the next block when it ends its block;
// false when the lane's walk is over.
bool deflate_walk_lane_symbol(DeflateWalkLane& lane, DeflateWalk& walk) {
  walk.in = lane.in;
  const int decoded = deflate_walk_symbol(walk.in, *walk.codes);
  if (decoded < 0) {
    walk.fail();
    return false;
  }
  if (decoded == 0) {
    walk.block_ended();
    if (walk.over) return false;
  }
  lane.in = walk.in;
  lane.entry = lane.in.refill() ? lane.litlen->primary(lane.in.buffer()) : 0;
  return true;
}

}  // namespace

std::optional<DeflateFinalBlock> deflate_final_block(std::string_view stream) {
  DeflateWalk walk(stream);
  walk.run();
  return walk.found;
}

std::pair<std::optional<DeflateFinalBlock>, std::optional<DeflateFinalBlock>> deflate_final_blocks(
    std::string_view first, std::string_view second) {
  DeflateWalk a(first);
  DeflateWalk b(second);
  if (!a.over && !b.over) {
    // Both at the symbols of a coded block: a step of each in turn, so that each one's table reads
    // overlap the other's.
    DeflateWalkLane la{a.in, &a.codes->litlen, &a.codes->dist};
    DeflateWalkLane lb{b.in, &b.codes->litlen, &b.codes->dist};
    for (;;) {
      bool a_stopped = false;
      bool b_stopped = false;
      deflate_walk_steps(la, lb, a_stopped, b_stopped);
      if (a_stopped && !deflate_walk_lane_symbol(la, a)) break;
      if (b_stopped && !deflate_walk_lane_symbol(lb, b)) break;
    }
    if (!a.over) a.in = la.in;
    if (!b.over) b.in = lb.in;
  }
  a.run();
  b.run();
  return {a.found, b.found};
}

}  // namespace quorvel::xlsx
