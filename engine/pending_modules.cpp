// Command modules whose commands are not written yet: until they are, their ids are unknown commands
// (the dispatcher's error for an id without a row), never answered with a stand-in result. A module
// arrives as its folder under cmd/ (cmd/<family>/<family>_commands.cpp defines the table) and takes its
// line out of this list, and its rows out of the label table below.

#include <algorithm>
#include <iterator>

#include "engine/catalogue.hpp"
#include "engine/pending_commands.hpp"

namespace quorvel::engine {

std::vector<CommandSpec> extra_commands() { return {}; }
std::vector<CommandSpec> solver_commands() { return {}; }

namespace {

struct PendingLabel {
  std::string_view id;
  std::string_view label;
};

// The labels the catalogue gives the commands of the modules above, by id, so that the interface can
// name a command it cannot run yet the way the user knows it. Sorted by id.
constexpr PendingLabel PENDING_LABELS[] = {
    {"arrange.align", "Align"},
    {"arrange.bringForward", "Bring Forward"},
    {"arrange.group", "Group"},
    {"arrange.rotate", "Rotate"},
    {"arrange.selectionPane", "Selection Pane"},
    {"arrange.sendBackward", "Send Backward"},
    {"automate.allScripts", "All Scripts"},
    {"automate.deleteScript", "Delete Script"},
    {"automate.newScript", "New Script"},
    {"automate.recordActions", "Record Actions"},
    {"automate.runScript", "Run Script"},
    {"cell.toggleCheckbox", "Toggle Checkbox"},
    {"chart.addElement", "Add Chart Element"},
    {"chart.changeColors", "Change Colors"},
    {"chart.changeType", "Change Chart Type\xE2\x80\xA6"},
    {"chart.formatSelection", "Format Selection"},
    {"chart.move", "Move Chart\xE2\x80\xA6"},
    {"chart.quickLayout", "Quick Layout"},
    {"chart.selectData", "Select Data\xE2\x80\xA6"},
    {"chart.shapeFill", "Shape Fill"},
    {"chart.shapeOutline", "Shape Outline"},
    {"data.fromTableRange", "From Table/Range"},
    {"data.fromTextCsv", "From Text/CSV"},
    {"data.getData", "Get Data"},
    {"data.queriesConnections", "Queries & Connections"},
    {"data.solver", "Solver\xE2\x80\xA6"},
    {"data.solverReport", "Solver Reports"},
    {"draw.eraser", "Eraser"},
    {"draw.inkToShape", "Ink to Shape"},
    {"draw.lasso", "Lasso Select"},
    {"draw.pen", "Pen"},
    {"formulas.dateTime", "Date & Time"},
    {"formulas.financial", "Financial"},
    {"formulas.logical", "Logical"},
    {"formulas.lookupReference", "Lookup & Reference"},
    {"formulas.mathTrig", "Math & Trig"},
    {"formulas.moreFunctions", "More Functions"},
    {"formulas.recentlyUsed", "Recently Used"},
    {"formulas.text", "Text"},
    {"formulas.useInFormula", "Use in Formula"},
    {"formulas.watchWindow", "Watch Window"},
    {"home.addIns", "Add-ins"},
    {"home.drawBorder", "Draw Border"},
    {"home.newCellStyle", "New Cell Style\xE2\x80\xA6"},
    {"insert.checkbox", "Checkbox"},
    {"pageLayout.background", "Background"},
    {"pageLayout.themeColors", "Colors"},
    {"pageLayout.themeEffects", "Effects"},
    {"pageLayout.themeFonts", "Fonts"},
    {"table.removeDuplicates", "Remove Duplicates"},
    {"table.resize", "Resize Table"},
    {"view.arrangeAll", "Arrange All"},
    {"view.customViews", "Custom Views\xE2\x80\xA6"},
    {"view.hideWindow", "Hide"},
    {"view.macros", "Macros"},
    {"view.newWindow", "New Window"},
    {"view.normal", "Normal"},
    {"view.pageBreakPreview", "Page Break Preview"},
    {"view.pageLayout", "Page Layout"},
    {"view.ruler", "Ruler"},
    {"view.split", "Split"},
    {"view.switchWindows", "Switch Windows"},
    {"view.unhideWindow", "Unhide\xE2\x80\xA6"},
};

}  // namespace

std::optional<std::string_view> pending_command_label(std::string_view id) {
  const auto it = std::lower_bound(std::begin(PENDING_LABELS), std::end(PENDING_LABELS), id,
                                   [](const PendingLabel& row, std::string_view key) { return row.id < key; });
  if (it == std::end(PENDING_LABELS) || it->id != id) return std::nullopt;
  return it->label;
}

// The chords of those commands, as their rows will carry them (none is waiting for its row now).
std::span<const PendingKeys> pending_command_keys() { return {}; }

std::vector<std::string_view> pending_command_ids() {
  std::vector<std::string_view> ids;
  ids.reserve(std::size(PENDING_LABELS));
  for (const PendingLabel& row : PENDING_LABELS) ids.push_back(row.id);
  return ids;
}

}  // namespace quorvel::engine
