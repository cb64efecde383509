#pragma once
// Flash fill: a column's empty cells filled from the column on its left after the pattern its filled
// cells show. The pattern is a short program of parts (literal texts, source words under a case
// transform, initials) derived from the first example and accepted only when it reproduces every
// example.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine {

enum class FlashFillCase : std::uint8_t { AsIs, Upper, Lower, Capitalize };

struct FlashLiteral {
  std::string text;
  friend bool operator==(const FlashLiteral&, const FlashLiteral&) = default;
};
// A word position counts from the start (0 is the first word) or from the end (-1 is the last).
struct FlashSourceWord {
  std::int64_t position = 0;
  FlashFillCase case_ = FlashFillCase::AsIs;
  friend bool operator==(const FlashSourceWord&, const FlashSourceWord&) = default;
};
struct FlashInitial {
  std::int64_t position = 0;
  FlashFillCase case_ = FlashFillCase::AsIs;  // AsIs, Upper or Lower
  friend bool operator==(const FlashInitial&, const FlashInitial&) = default;
};
using FlashFillPart = std::variant<FlashLiteral, FlashSourceWord, FlashInitial>;
using FlashFillProgram = std::vector<FlashFillPart>;

inline constexpr std::string_view NO_PATTERN_MESSAGE =
    "We looked at all the data next to your selection and didn't see a pattern for filling in values for you.";

// The words of a text: maximal runs of alphanumeric characters (any script) and apostrophes.
std::vector<std::string> flash_words(std::string_view text);

std::string apply_case(std::string_view text, FlashFillCase c);

// The program that builds the target from the source's words, positions counted from the start or
// from the end.
FlashFillProgram derive_flash_fill_program(const std::vector<std::string>& words, std::string_view target,
                                           bool from_end);

// None when a part names a word that the source text does not have.
std::optional<std::string> apply_flash_fill_program(const FlashFillProgram& program, std::string_view source);

// Fills the block around the anchor; the number of cells filled.
core::Result<std::size_t, EngineError> flash_fill_column(EditTransaction& tx, std::size_t sheet_index,
                                                         std::uint32_t anchor_row, std::uint32_t anchor_col);

}  // namespace quorvel::engine
