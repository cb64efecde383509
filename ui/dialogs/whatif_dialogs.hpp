#pragma once
// The forms of the what-if commands that take cells a user picks: Data Table, Advanced Filter, and
// the Scenario Manager with its Add/Edit Scenario and Scenario Summary forms. Their rows join the
// data family's table.

#include <optional>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// The rows of the what-if forms, in the data family's order.
std::vector<DialogRow> whatif_dialogs();

// The typed scenario values as `data.scenarioAdd` takes them: the text split at every comma, each
// piece trimmed, an empty piece null and any other the text itself (entered as typed when shown).
// None for a text that is blank once trimmed (the cells' current values are taken).
std::optional<Json> scenario_values_from_text(std::string_view text);
// The stored values as the Edit Scenario form shows them: each value's text ("5", "abc", "" for
// null), joined by ", ".
std::string scenario_values_text(const Json& values);

}  // namespace quorvel::ui
