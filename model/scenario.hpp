#pragma once
// What-if scenarios: named sets of input values for a group of changing cells. A workbook keeps its
// scenario list as one compact JSON text in a hidden defined name.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::model {

// The hidden defined name that holds a workbook's scenarios.
inline constexpr std::string_view SCENARIO_NAME = "_sc_scenarios";

struct Scenario {
  std::string name;
  std::string sheet;     // the sheet whose cells the scenario sets
  std::string changing;  // A1 addresses without "$" and sheet, joined by commas: "B2,B3,C7"
  // One value per changing cell, in the order of `changing`, each held as its compact JSON text
  // ("7", "5.0", "\"x\"", "true", "null", ...) exactly as it was read or made, so that integers stay
  // integers and doubles keep their fraction when written back.
  std::vector<std::string> values;
  std::string comment;
  friend bool operator==(const Scenario&, const Scenario&) = default;
};

}  // namespace quorvel::model
