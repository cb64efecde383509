#pragma once
// Typed input for a caller that keeps the text of a text answer itself (a file reader that shares
// repeated texts between its cells).

#include <string_view>

#include "core/typed_input.hpp"

namespace quorvel::core {

// parse_input for a caller that makes a text's value itself: where parse_input reads `text` as the
// text it is, the value is empty (and no copy of the text is made). A text led by an apostrophe still
// gives the text after it.
ParsedInput parse_input_value(std::string_view text, bool date1904);

}  // namespace quorvel::core
