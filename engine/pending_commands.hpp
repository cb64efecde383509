#pragma once
// The labels the catalogue will give the commands of the modules still to come, so that the
// interface can name a command it cannot run yet the way the user knows it.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel::engine {

// The label of a command of a module still to come; none for any other id.
std::optional<std::string_view> pending_command_label(std::string_view id);
// The ids of those commands, sorted.
std::vector<std::string_view> pending_command_ids();
// The key chords those commands will have in their rows (in the form of `CommandSpec::keys`), by id;
// the key map binds them already, so that a chord names the command it will run.
struct PendingKeys {
  std::string_view id, keys;
};
std::span<const PendingKeys> pending_command_keys();

}  // namespace quorvel::engine
