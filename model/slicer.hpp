#pragma once
// Slicers: floating panels of buttons, one per distinct value of a table column, that filter the table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/drawing.hpp"

namespace quorvel::model {

struct Slicer {
  std::uint32_t id = 0;
  std::string table;    // table name, matched without regard to case
  std::string column;   // column name of that table, matched without regard to case
  std::string caption;  // title shown at the top
  Anchor anchor;
  // The chosen items; none: every item is chosen and the slicer filters nothing. A choice that comes
  // back to every item is stored as none.
  std::optional<std::vector<std::string>> selected;
  std::uint32_t columns = 1;  // columns of item buttons
  friend bool operator==(const Slicer&, const Slicer&) = default;
};

}  // namespace quorvel::model
