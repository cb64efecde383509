// The slicer module's table: inserting a slicer, toggling and clearing its values, deleting it.

#include "engine/catalogue.hpp"
#include "engine/cmd/slicer/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> slicer_commands() {
  // clang-format off
  return {
    {std::nullopt, "insert.slicer", "Slicer", {"Insert", "Filters"},
     "{table?, column?: \"Region\", columns?: 1, at?: \"H2\", width?, height?}",
     requires_open_workbook, slicer::insert_slicer, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "table.insertSlicer", "Insert Slicer", {"Table", "Tools"},
     "{table?, column?: \"Region\", columns?: 1, at?, width?, height?}",
     requires_open_workbook, slicer::insert_slicer, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "slicer.toggle", "Toggle Slicer Value", {},
     "{slicer?: id, value: \"East\", multi?: false}",
     requires_open_workbook, slicer::toggle, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "slicer.selectAll", "Clear Slicer Filter", {},
     "{slicer?: id}",
     requires_open_workbook, slicer::clear, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "slicer.clear", "Clear Slicer Filter", {},
     "{slicer?: id}",
     requires_open_workbook, slicer::clear, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "slicer.delete", "Delete Slicer", {},
     "{slicer?: id}",
     requires_open_workbook, slicer::remove, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
