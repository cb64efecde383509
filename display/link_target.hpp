#pragma once
// What following a cell's link means: a place in the workbook (handed to Go To), an address the host
// may open (http, https and mailto only), or a refusal with the sentence the user is shown.

#include <string>
#include <string_view>
#include <variant>

namespace quorvel::display {

struct LinkInternal {
  std::string text;  // the trimmed target
};
struct LinkExternal {
  std::string text;  // the trimmed address
};
struct LinkRefused {
  std::string message;
};
using LinkTarget = std::variant<LinkInternal, LinkExternal, LinkRefused>;

// Classifies a link target (trimmed of Unicode white space first): control characters and network
// locations are refused, an A1 reference or a text without a URI scheme is internal, http, https and
// mailto with something after the colon are external, and every other scheme is refused.
LinkTarget validate_link_target(std::string_view target);

}  // namespace quorvel::display
