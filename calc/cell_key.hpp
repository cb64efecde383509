#pragma once
// The key of a cell in the calculation, and the seeded hashing that every calculation map uses.
//
// Keys come from workbook files, so a fixed hash would let a crafted file choose cells that all land
// in one bucket and turn every lookup into a list walk. Each process draws its own random seeds once
// and mixes them into every key hash, so which keys collide cannot be known in advance.

#include <compare>
#include <cstddef>
#include <cstdint>

#include "calc/flat_map.hpp"
#include "core/cell_ref.hpp"

namespace quorvel::calc {

// A cell of the calculation: sheet position in the workbook's sheet list, 0-based row and column.
// Ordered by sheet, then row, then column.
struct CellKey {
  std::uint64_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
  friend auto operator<=>(const CellKey&, const CellKey&) = default;
};

// A key packed into one word: sheet (29 bits), row (20 bits), column (14 bits), ordered like the
// keys. A key that does not fit (a sheet position beyond 2^29, a row or column beyond the grid) names
// no cell a formula can read or be: it packs as PACKED_NONE, which is never stored and never found.
inline constexpr std::uint64_t PACKED_NONE = ~std::uint64_t(0);

inline std::uint64_t pack_cell_key(const CellKey& k) {
  if (k.sheet >= (std::uint64_t(1) << 29) || k.row > core::MAX_ROW || k.col > core::MAX_COL) return PACKED_NONE;
  return (k.sheet << 34) | (std::uint64_t(k.row) << 14) | k.col;
}
inline CellKey unpack_cell_key(std::uint64_t p) {
  return CellKey{p >> 34, static_cast<std::uint32_t>(p >> 14) & 0xFFFFFu, static_cast<std::uint32_t>(p) & 0x3FFFu};
}

struct HashSeeds {
  std::uint64_t k0, k1, k2;
};
// Drawn once per process from the system's random source.
const HashSeeds& hash_seeds();

// Two key words mixed with the process seeds (a folded 128-bit multiply, twice).
inline std::uint64_t seeded_hash(std::uint64_t a, std::uint64_t b) {
  const HashSeeds& s = hash_seeds();
  unsigned __int128 p = static_cast<unsigned __int128>(a ^ s.k0) * (b ^ s.k1);
  const std::uint64_t h = static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
  p = static_cast<unsigned __int128>(h ^ s.k2) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const {
    return static_cast<std::size_t>(seeded_hash((std::uint64_t(k.row) << 32) | k.col, k.sheet));
  }
};

struct SeededU64Hash {
  std::size_t operator()(std::uint64_t v) const { return static_cast<std::size_t>(seeded_hash(v, 0x51ED)); }
};

template <class V>
using CellMap = FlatMap<CellKey, V, CellKeyHash>;
using CellSet = FlatSet<CellKey, CellKeyHash>;

}  // namespace quorvel::calc
