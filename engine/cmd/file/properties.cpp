// The document properties (file.properties) and the calculation settings that file.options reports.

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/cmd/file/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::engine::file {

// Serves for reading and editing alike: a property with no parameter keeps its value, and the
// answer holds the properties as they stand after the edits.
CommandResult properties(Engine& engine, const Json& params) {
  return run_edit_transaction(engine, params, [](const Json& p, EditTransaction& tx) -> CommandResult {
    model::DocProps& props = tx.workbook.props;
    // The pointers lead into the transaction's workbook, so assigning through them in the loop is
    // the edit itself.
    const std::pair<std::string_view, std::string*> fields[] = {
        {"title", &props.title},       {"subject", &props.subject},   {"author", &props.author},
        {"company", &props.company},   {"keywords", &props.keywords}, {"description", &props.description},
    };
    ParamReader read(p);
    for (const auto& [key, field] : fields) {
      if (const auto text = read.text(key)) *field = std::string(*text);
    }
    // Looked at once, after the loop, so some fields may already be assigned when a bad parameter
    // turns the result into an error.
    if (read.error()) return core::Err{*read.error()};
    return model::doc_props_to_value(props);
  });
}

// The dialog is queued before the workbook is looked up, so it is requested even with no workbook
// open; "calculation" is then null.
CommandResult options(Engine& engine, const Json&) {
  queue_dialog(engine, "options");
  Json out = Json::object();
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) {
    out["calculation"] = nullptr;
    return out;
  }
  const model::CalcSettings& calc = book->model->calc;
  Json settings = Json::object();
  settings["iterative"] = calc.iterative;
  // JSON has no infinity or NaN, so a limit that is not finite is reported as null.
  settings["maxChange"] = std::isfinite(calc.max_change) ? Json(calc.max_change) : Json(nullptr);
  settings["maxIterations"] = calc.max_iterations;
  switch (calc.mode) {
    case model::CalcMode::Automatic:
      settings["mode"] = "automatic";
      break;
    case model::CalcMode::AutomaticExceptTables:
      settings["mode"] = "automaticExceptTables";
      break;
    case model::CalcMode::Manual:
      settings["mode"] = "manual";
      break;
  }
  out["calculation"] = std::move(settings);
  return out;
}

}  // namespace quorvel::engine::file
