#pragma once
// The Engine's records that carry JSON values: the action log's entries and the effects a command
// leaves for the user interface. Only the code that writes or reads them includes this header.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/json.hpp"

namespace quorvel::engine {

// One entry of the action log: a command that changed state, with the parameters it ran with (password
// members removed).
struct CommandRequest {
  std::string command;
  Json params;  // long texts cut (see scrub.hpp)
  // For the rows whose parameters are data to replay (an import's text): the parameters whole,
  // password members removed, shared by the copies of the log rather than copied.
  std::shared_ptr<const Json> whole_params;
  // What a replay runs with: the whole parameters when they are kept, else `params`.
  const Json& replay_params() const { return whole_params ? *whole_params : params; }
};

// What a command leaves for the user interface, which takes the queue out whole after each command.
struct UiEffect {
  enum class Kind : std::uint8_t { OpenDialog, Message, BeginEdit, OpenLink };
  Kind kind = Kind::Message;
  std::string name;  // OpenDialog: the dialog ("open", "saveAs", "saveChanges", "options", ...)
  Json args = Json::object();  // OpenDialog: its arguments
  std::string text;  // Message: the text; OpenLink: the target
  std::optional<std::string> edit_text;  // BeginEdit: the text to start from; none: the cell's own input
};

}  // namespace quorvel::engine
