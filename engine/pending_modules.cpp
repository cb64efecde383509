// Command modules whose commands are not written yet: until they are, their ids are unknown commands
// (the dispatcher's error for an id without a row), never answered with a stand-in result. A module
// arrives as its folder under cmd/ (cmd/<family>/<family>_commands.cpp defines the table) and takes its
// line out of this list, and its rows out of the label table below.

#include <algorithm>
#include <array>
#include <iterator>

#include "engine/catalogue.hpp"
#include "engine/pending_commands.hpp"

namespace quorvel::engine {

namespace {

struct PendingLabel {
  std::string_view id;
  std::string_view label;
};

// The labels the catalogue gives the commands of the modules above, by id, so that the interface can
// name a command it cannot run yet the way the user knows it. Sorted by id.
// Every module's rows are built: none is waiting for its label.
constexpr std::array<PendingLabel, 0> PENDING_LABELS{};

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
