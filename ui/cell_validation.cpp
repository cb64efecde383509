/*
 * Sends a typed entry, with its cell written as an A1 address, to the engine's `data.validate` and
 * turns an explicit refusal into a violation.
 */
#include "ui/cell_validation.hpp"

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/dispatch.hpp"

namespace quorvel::ui {

std::optional<ValidationViolation> check_cell_validation(engine::Engine& engine, std::size_t sheet, std::uint32_t row,
                                                         std::uint32_t col, std::string_view entry) {
  engine::Json params = engine::Json::object();
  params["cell"] = core::cell_ref_to_a1(core::CellRef{row, col});
  params["input"] = std::string(entry);
  params["sheet"] = sheet;
  const core::Result<engine::Json, std::string> answer = engine::run_command_for_ui(engine, "data.validate", std::move(params));
  // A failed command, a non-object answer and a missing `ok` count as acceptance, so a validation
  // breakdown does not block typing.
  if (!answer.ok() || !answer->is_object() || answer->value("ok", true)) return std::nullopt;
  ValidationViolation out;
  const std::string style = answer->value("style", std::string("Stop"));
  // A missing or unknown style falls through to Stop, the strictest.
  out.style = style == "Warning" ? ValidationStyle::Warning : style == "Information" ? ValidationStyle::Information : ValidationStyle::Stop;
  out.title = answer->value("title", std::string());
  out.message = answer->value("message", std::string());
  return out;
}

}  // namespace quorvel::ui
