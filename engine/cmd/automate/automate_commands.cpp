// The automate module's table: recording actions, making, listing, running and deleting scripts.
// Each row names its handler; handlers.hpp lists them.

#include "engine/catalogue.hpp"
#include "engine/cmd/automate/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> automate_commands() {
  // clang-format off
  return {
    {std::nullopt, "automate.recordActions", "Record Actions", {"Automate", "Scripting Tools"},
     "{stop?: bool, name?: script name when stopping}",
     requires_open_workbook, automate::automate_record_actions, true, false, {}, IN_WORKBOOK},
    {std::nullopt, "automate.newScript", "New Script", {"Automate", "Scripting Tools"},
     "{name, commands: [{command, params}] }",
     requires_open_workbook, automate::automate_new_script, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "automate.allScripts", "All Scripts", {"Automate", "Scripting Tools"},
     "{} \xE2\x86\x92 saved scripts",
     requires_open_workbook, automate::automate_all_scripts, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "automate.runScript", "Run Script", {},
     "{name, from?: first step to look at (0), count?: most steps to look at} \xE2\x86\x92 {ran} (with count: "
     "{ran, next, total}, so that a window can run a long script a few steps at a time)",
     requires_open_workbook, automate::automate_run_script, false, true, {}, IN_WORKBOOK},
    {std::nullopt, "automate.deleteScript", "Delete Script", {},
     "{name}",
     requires_open_workbook, automate::automate_delete_script, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
