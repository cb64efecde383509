// data.solverReport: the Answer and Limits reports for a given (or the sheet's saved) model and given
// values, written on new sheets before the model's sheet.

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/solver/handlers.hpp"
#include "engine/cmd/solver/saved_model.hpp"
#include "engine/cmd/solver/solver_reports.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::solver {

namespace {

// Checks the request, settles the solver model and the variable values, and hands both to
// write_solver_reports, which builds and inserts the sheets. The model comes from `model` when
// that is an object, and otherwise from the saved model of the active sheet merged with the call's
// own parameters. Current cell contents stand in for variable values the caller leaves out.
// Refused parameters return before the write, so the workbook is untouched by them.
constexpr std::string_view REPORT_COMMAND = "data.solverReport";
constexpr std::size_t MESSAGE_LIMIT = 500;

EngineError report_invalid(std::string message) { return invalid_params_owned(std::string(REPORT_COMMAND), std::move(message)); }

// Cuts on a code point boundary, since each decode moves pos past one code point; a plain byte cut
// could split a multi-byte character. Shorter text comes back whole.
std::string first_code_points(const std::string& text, std::size_t limit) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

}  // namespace

// Starts from defaults and overwrites only the variables the map names, so a partial map is
// allowed and an absent key returns the defaults. Slots follow the order of variables, not of the
// map.
core::Result<std::vector<double>, EngineError> parse_cell_value_map(const Json& params, std::string_view key,
                                                                    const std::vector<double>& defaults,
                                                                    const std::vector<core::CellRef>& variables) {
  std::vector<double> out = defaults;
  const Json* map = params.is_object() && params.contains(key) ? &params[std::string(key)] : nullptr;
  if (map == nullptr) return out;
  if (!map->is_object()) return core::Err{report_invalid("`" + std::string(key) + "` must map cells to numbers")};
  for (auto it = map->begin(); it != map->end(); ++it) {
    const std::string& entry = it.key();
    std::string bare;
    for (char c : entry) {
      // Dollar signs are dropped, so "$B$3" and "B3" name the same cell; if both appear, the one
      // iterated later wins.
      if (c != '$') bare.push_back(c);
    }
    const auto ref = core::parse_cell_ref_prefix(bare);
    // Leftover text after the reference is refused too, so a range such as "B3:C4" does not pass
    // as B3.
    if (!ref || !ref->rest.empty()) return core::Err{report_invalid("not a cell: `" + entry + "`")};
    const core::CellRef cell{ref->row, ref->col};
    const auto found = std::find(variables.begin(), variables.end(), cell);
    if (found == variables.end()) return core::Err{report_invalid("`" + entry + "` is not a variable cell")};
    if (!it.value().is_number()) {
      return core::Err{report_invalid("`" + std::string(key) + "." + entry + "` must be a number")};
    }
    const std::size_t i = static_cast<std::size_t>(found - variables.begin());
    if (i < out.size()) out[i] = it.value().get<double>();
  }
  return out;
}

CommandResult solver_report_command(Engine& engine, const Json& params) {
  auto kinds = parse_report_kinds(params, REPORT_COMMAND);
  if (!kinds) return core::Err{kinds.error()};
  // parse_report_kinds accepts both an absent and an empty list, so this command has to refuse
  // them itself.
  if (!kinds->has_value()) return core::Err{report_invalid("missing `reports` (answer, limits)")};
  if ((*kinds)->empty()) return core::Err{report_invalid("`reports` is empty (answer, limits)")};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};

  Json model_params;
  const Json* given = find_param(params, "model");
  if (given != nullptr && given->is_object()) {
    model_params = *given;
  } else if (given != nullptr && !given->is_null()) {
    return core::Err{report_invalid("`model` must be data.solver params")};
  } else {
    const auto saved = read_solver_model(*book->model, static_cast<std::size_t>(book->model->active_sheet));
    // The saved model's refusal matters only while its constraints would be used; a call that
    // brings its own `constraints` skips it.
    if (saved && !params.contains("constraints")) {
      if (auto refused = saved_model_refusal(*saved)) return core::Err{*refused};
    }
    model_params = merge_params(saved ? saved->params : Json::object(), params);
  }
  auto parsed = parse_solver_model(engine, model_params);
  if (!parsed) return core::Err{parsed.error()};
  const SolverModel model = std::move(*parsed);
  const VariableBounds bounds = derive_bounds(model);

  const model::Sheet& sheet = *book->model->sheets[model.sheet];
  std::vector<double> current;
  current.reserve(model.variables.size());
  for (const core::CellRef& c : model.variables) {
    const core::Value v = model::value_at(sheet, c.row, c.col);
    // Text and error cells stay NaN, which the reports later show as an error value; an empty cell
    // counts as 0.
    double x = std::numeric_limits<double>::quiet_NaN();
    if (v.is_empty()) x = 0;
    if (v.is_number()) x = v.as_number();
    if (v.is_bool()) x = v.as_bool() ? 1.0 : 0.0;
    current.push_back(x);
  }
  auto values = parse_cell_value_map(params, "values", current, model.variables);
  if (!values) return core::Err{values.error()};
  // Without `original`, both columns show the same numbers. The copy is needed because values is
  // moved into the input below.
  std::vector<double> original = *values;
  if (params.contains("original")) {
    // Cells missing from `original` fall back to the sheet's current contents, not to `values`.
    auto given_original = parse_cell_value_map(params, "original", current, model.variables);
    if (!given_original) return core::Err{given_original.error()};
    original = std::move(*given_original);
  }
  const std::uint64_t max_evaluations = read_max_evaluations(model_params);
  std::string message;
  if (auto text = get_str_param(params, "message")) message = first_code_points(std::string(*text), MESSAGE_LIMIT);

  SolverReportInput input{std::move(original), std::move(*values), std::move(message), model, bounds, max_evaluations};
  auto names = write_solver_reports(engine, params, **kinds, input);
  if (!names) return core::Err{names.error()};
  Json out = Json::object();
  out["sheets"] = *names;
  return out;
}

}  // namespace quorvel::engine::solver
