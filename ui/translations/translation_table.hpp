#pragma once
// A language's constant table of interface texts. Rows are grouped by the byte length of their
// English key when the program is compiled, so a lookup compares a text only with the keys of its
// own length and allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/translations/catalogues.hpp"

namespace quorvel::ui {

// No key is longer than this; a longer text has no entry in any table.
inline constexpr std::size_t LONGEST_TRANSLATION_KEY = 77;

template <std::size_t N>
struct TranslationTable {
  // The rows ordered by key length; rows[first[n]] .. rows[first[n + 1]] hold the keys of n bytes.
  std::array<Translation, N> rows{};
  std::array<std::uint16_t, LONGEST_TRANSLATION_KEY + 2> first{};
  std::size_t shortest = 0;
  std::size_t longest = 0;

  constexpr std::optional<std::string_view> find(std::string_view text) const {
    const std::size_t size = text.size();
    if (size < shortest || size > longest) return std::nullopt;
    for (std::size_t i = first[size]; i < first[size + 1]; ++i) {
      if (rows[i].key == text) return rows[i].text;
    }
    return std::nullopt;
  }
};

// Groups the rows by key length, keeping their order within a length.
template <std::size_t N>
consteval TranslationTable<N> by_key_length(const Translation (&rows)[N]) {
  static_assert(N < 65535, "row numbers are 16 bits");
  TranslationTable<N> table;
  std::array<std::uint16_t, LONGEST_TRANSLATION_KEY + 2> count{};
  table.shortest = LONGEST_TRANSLATION_KEY + 1;
  for (const Translation& row : rows) {
    const std::size_t size = row.key.size();
    if (size == 0 || size > LONGEST_TRANSLATION_KEY) throw "a key is empty or too long";
    ++count[size];
    if (size < table.shortest) table.shortest = size;
    if (size > table.longest) table.longest = size;
  }
  for (std::size_t n = 1; n < table.first.size(); ++n) table.first[n] = table.first[n - 1] + count[n - 1];
  std::array<std::uint16_t, LONGEST_TRANSLATION_KEY + 2> next = table.first;
  for (const Translation& row : rows) table.rows[next[row.key.size()]++] = row;
  return table;
}

}  // namespace quorvel::ui
