#pragma once
// The link of one cell.

#include <optional>
#include <string>

namespace quorvel::model {

struct Hyperlink {
  std::string target;  // a web or mail address, a file, or a place in the workbook (cell, name)
  std::optional<std::string> tooltip;
  bool external = false;  // the target lies outside the workbook
  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

}  // namespace quorvel::model
