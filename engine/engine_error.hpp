#pragma once
// The errors of the command engine, as values.

#include <string>
#include <string_view>
#include <variant>

#include "core/result.hpp"

namespace quorvel::engine {

struct EngineError {
  // A command id that no catalogue row has.
  struct UnknownCommand {
    std::string id;
  };
  // A command whose enable check gave a reason.
  struct NotAvailable {
    std::string id;
    std::string reason;
  };
  // Parameters a handler or resolver refused; `command` names the parameter, a short subject word or
  // the command id.
  struct InvalidParams {
    std::string command;
    std::string message;
  };
  struct NoWorkbook {};
  // A text for the user, shown unchanged.
  struct Message {
    std::string text;
  };
  // A handler that failed unexpectedly; the workbook was put back.
  struct Internal {
    std::string id;
    std::string message;
  };

  using Variant = std::variant<UnknownCommand, NotAvailable, InvalidParams, NoWorkbook, Message, Internal>;
  Variant error;

  static EngineError unknown_command(std::string id) { return {UnknownCommand{std::move(id)}}; }
  static EngineError not_available(std::string id, std::string reason) {
    return {NotAvailable{std::move(id), std::move(reason)}};
  }
  static EngineError invalid(std::string command, std::string message) {
    return {InvalidParams{std::move(command), std::move(message)}};
  }
  static EngineError no_workbook() { return {NoWorkbook{}}; }
  static EngineError message(std::string text) { return {Message{std::move(text)}}; }
  static EngineError internal(std::string id, std::string message) {
    return {Internal{std::move(id), std::move(message)}};
  }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(error);
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&error);
  }

  // What users, scripts and the UI see.
  std::string text() const;
};

// A success that carries nothing of its own, for checks that only pass or fail.
using EngineStatus = core::Result<core::Unit, EngineError>;

// The invalid-parameters error; `subject` is the parameter at fault, a short word or a command id.
EngineError invalid_params(std::string_view subject, std::string_view message);
EngineError invalid_params_owned(std::string subject, std::string message);

}  // namespace quorvel::engine
