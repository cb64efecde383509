#pragma once
// UTF-8 reading for the toolkit: every byte that does not start a well-formed sequence is one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/wipe.hpp"

namespace quorvel::ui::platform {

// Decodes the code point at `pos` and advances past it; a bad byte yields U+FFFD and advances by one.
char32_t next_code_point(std::string_view s, std::size_t& pos);
void append_code_point(std::string& out, char32_t c);
std::size_t count_code_points(std::string_view s);
// Byte offset of code point `index` (clamped to the end).
std::size_t byte_offset_of(std::string_view s, std::size_t index);
// The text with every bad byte replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);
// The longest prefix of at most `max_chars` code points.
std::string_view prefix_chars(std::string_view s, std::size_t max_chars);
// Zeroes every byte the string's buffer holds (its spare capacity too), in a way the optimiser
// keeps, and leaves it empty: for texts that must not linger in freed memory.
void wipe_text(std::string& s);
using core::wipe_bytes;

}  // namespace quorvel::ui::platform
