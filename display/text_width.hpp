#pragma once
// The width a line of text takes on screen, estimated without fonts: the engine sizes rows and columns
// with it.

#include <string_view>

namespace quorvel::display {

// Screen points (96 to the inch) of one line of UTF-8 text at the font size in points.
float estimate_text_width(std::string_view text, float font_size, bool bold);

}  // namespace quorvel::display
