// Command modules whose commands are not written yet: until they are, their ids are unknown commands
// (the dispatcher's error for an id without a row), never answered with a stand-in result. A module
// arrives as its folder under cmd/ (cmd/<family>/<family>_commands.cpp defines the table) and takes its
// line out of this list.

#include "engine/catalogue.hpp"

namespace quorvel::engine {

std::vector<CommandSpec> insert_commands() { return {}; }
std::vector<CommandSpec> data_commands() { return {}; }
std::vector<CommandSpec> formulas_commands() { return {}; }
std::vector<CommandSpec> review_commands() { return {}; }
std::vector<CommandSpec> extra_commands() { return {}; }
std::vector<CommandSpec> draw_commands() { return {}; }
std::vector<CommandSpec> spelling_commands() { return {}; }
std::vector<CommandSpec> solver_commands() { return {}; }
std::vector<CommandSpec> pivot_commands() { return {}; }
std::vector<CommandSpec> slicer_commands() { return {}; }
std::vector<CommandSpec> whatif_commands() { return {}; }
std::vector<CommandSpec> forecast_commands() { return {}; }
std::vector<CommandSpec> analysis_commands() { return {}; }
std::vector<CommandSpec> print_commands() { return {}; }

}  // namespace quorvel::engine
