#pragma once
// A language's constant table of interface texts, built when the program is compiled. A lookup checks
// the text's byte length against the table's range of key lengths, then goes to the keys that share
// the text's length and its first and last eight bytes through an open-addressed index, and compares
// bytes only with those: a couple of comparisons whatever the table's size, and no allocation.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "ui/translations/catalogues.hpp"

namespace quorvel::ui {

// No key is longer than this; a longer text has no entry in any table.
inline constexpr std::size_t LONGEST_TRANSLATION_KEY = 77;

// Up to eight bytes from p as one number (the bytes' order does not matter, only that it is the same
// at compile time and at run time).
constexpr std::uint64_t translation_key_word(const char* p, std::size_t n) {
  if (!std::is_constant_evaluated() && n >= 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n && i < 8; ++i) w |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return w;
}

constexpr std::uint64_t translation_key_hash(std::string_view key) {
  const std::size_t n = key.size();
  const std::uint64_t head = translation_key_word(key.data(), n);
  const std::uint64_t tail = n > 8 ? translation_key_word(key.data() + n - 8, 8) : 0;
  std::uint64_t h = head * 0x9E3779B97F4A7C15ull ^ tail * 0xC2B2AE3D27D4EB4Full ^ (n * 0x165667B19E3779F9ull);
  return h ^ (h >> 29);
}

template <std::size_t N>
struct TranslationTable {
  // Slots hold a row number plus one (zero: empty); at least twice as many slots as rows.
  static constexpr std::size_t SLOTS = std::bit_ceil(2 * N);
  const Translation* rows = nullptr;
  std::array<std::uint16_t, SLOTS> slots{};
  std::size_t shortest = 0;
  std::size_t longest = 0;

  constexpr std::optional<std::string_view> find(std::string_view text) const {
    if (text.size() < shortest || text.size() > longest) return std::nullopt;
    for (std::size_t i = translation_key_hash(text) & (SLOTS - 1);; i = (i + 1) & (SLOTS - 1)) {
      const std::uint16_t slot = slots[i];
      if (slot == 0) return std::nullopt;
      const Translation& row = rows[slot - 1];
      if (row.key.size() == text.size() && row.key == text) return row.text;
    }
  }
};

template <std::size_t N>
consteval TranslationTable<N> index_translations(const Translation (&rows)[N]) {
  static_assert(N < 65535, "row numbers are 16 bits");
  TranslationTable<N> table;
  table.rows = rows;
  table.shortest = LONGEST_TRANSLATION_KEY + 1;
  for (std::size_t r = 0; r < N; ++r) {
    const std::string_view key = rows[r].key;
    if (key.empty() || key.size() > LONGEST_TRANSLATION_KEY) throw "a key is empty or too long";
    if (key.size() < table.shortest) table.shortest = key.size();
    if (key.size() > table.longest) table.longest = key.size();
    std::size_t i = translation_key_hash(key) & (table.SLOTS - 1);
    while (table.slots[i] != 0) {
      if (rows[table.slots[i] - 1].key == key) throw "a key twice";
      i = (i + 1) & (table.SLOTS - 1);
    }
    table.slots[i] = static_cast<std::uint16_t>(r + 1);
  }
  return table;
}

// The key lengths of a list of pairs, packed in bytes and padded with 255 (no text is that long) to a
// whole number of sixteen-byte blocks, for a scan that tests sixteen lengths at a time.
template <std::size_t N>
consteval std::array<std::uint8_t, (N + 15) / 16 * 16> packed_key_lengths(const Translation (&rows)[N]) {
  std::array<std::uint8_t, (N + 15) / 16 * 16> lengths{};
  for (std::size_t i = 0; i < lengths.size(); ++i)
    lengths[i] = i < N ? static_cast<std::uint8_t>(rows[i].key.size()) : std::uint8_t{255};
  return lengths;
}

}  // namespace quorvel::ui

namespace quorvel::ui {

// The first eight bytes (fewer for a shorter key) of each key of a list of pairs, as numbers, so that a
// scan compares a number before it compares a key.
template <std::size_t N>
consteval std::array<std::uint64_t, N> key_heads(const Translation (&rows)[N]) {
  std::array<std::uint64_t, N> heads{};
  for (std::size_t i = 0; i < N; ++i) heads[i] = translation_key_word(rows[i].key.data(), rows[i].key.size());
  return heads;
}

}  // namespace quorvel::ui
