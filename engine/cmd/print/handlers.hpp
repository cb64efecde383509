#pragma once
// The print module's handlers: export to PDF, print, print preview and page setup.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

struct Engine;

// The PDF of a print request and its page count.
struct PrintRun {
  std::string pdf;
  std::size_t pages = 0;
};
// The scope of the parameters paginated over the active workbook and drawn; `command` names the
// running command in errors.
core::Result<PrintRun, EngineError> render_print_run(const Engine& engine, const Json& params, std::string_view command);

}  // namespace quorvel::engine

namespace quorvel::engine::print {

CommandResult export_pdf(Engine& engine, const Json& params);
CommandResult print_pdf(Engine& engine, const Json& params);
CommandResult print_preview(Engine& engine, const Json& params);
CommandResult page_setup(Engine& engine, const Json& params);

}  // namespace quorvel::engine::print
