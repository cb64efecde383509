/*
 * Estimates the width of text by adding a rough width in ems for each character and scaling the
 * sum by font size, weight and screen resolution.
 */
#include "display/text_width.hpp"

#include "core/text.hpp"

namespace quorvel::display {

namespace {

// The switch has to come before the ranges below, or I, M and W would get the 0.65 of the other
// capitals.
float char_ems(char32_t c) {
  switch (c) {
    case '!': case '\'': case ',': case '.': case ':': case ';': case 'i': case 'j': case 'l': case '|':
      return 0.28f;
    case ' ': case '(': case ')': case '-': case 'I': case 'f': case 'r': case 't':
      return 0.38f;
    case 'M': case 'W': case 'm': case 'w':
      return 0.85f;
    default: break;
  }
  if (c >= 'A' && c <= 'Z') return 0.65f;
  if (c >= '0' && c <= '9') return 0.56f;
  if (c < 128) return 0.52f;
  return 1.0f;
}

}  // namespace

float estimate_text_width(std::string_view text, float font_size, bool bold) {
  float sum = 0.0f;
  // decode_utf8 moves pos past the character it reads, so the loop has no step of its own.
  for (std::size_t pos = 0; pos < text.size();) sum += char_ems(core::decode_utf8(text, pos));
  const float bold_factor = bold ? 1.07f : 1.0f;
  // Font sizes count 72 points to the inch and the screen 96, so one em at size 12 is 16 wide.
  return font_size * sum * bold_factor * 96.0f / 72.0f;
}

}  // namespace quorvel::display
