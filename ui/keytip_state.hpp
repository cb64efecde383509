#pragma once
// The key-tip input's state, held by the UI object (the ribbon's key-tip input reads and writes it).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::ui {

struct KeyTipState {
  // The keys typed so far, upper case; none while key-tip mode is off, empty right after it is on.
  std::optional<std::string> sequence;
  bool alt_down = false;
  bool alt_alone = false;  // Alt was pressed and nothing else happened since: its release toggles
  // Keys pressed while key tips took them: their releases are taken too (each at most once).
  std::vector<std::uint32_t> held_keys;
};

}  // namespace quorvel::ui
