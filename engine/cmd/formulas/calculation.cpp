// The function list and Insert Function, evaluating formulas step by step or at a cell, recalculating
// on request and the workbook's calculation settings.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/context.hpp"
#include "calc/recalc.hpp"
#include "core/text.hpp"
#include "engine/cmd/formulas/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/function_catalogue.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "engine/value_json.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/function_filter.hpp"

namespace quorvel::engine::formulas {

namespace calculation_cpp {

// Serves the function list, formula evaluation and recalculation, answering with JSON or an error.
// The evaluating handlers read the active book's model through a const reference and store
// nothing; they take their cell from position_of once the book is known to exist. calculate_now
// works on a snapshot and then swaps it in as the new shared model, while calculation_options
// edits the settings inside a transaction and asks for recalculation through a flag on it.
// insert_function touches no cell and only queues a UI effect.
constexpr std::size_t MAX_EVALUATION_STEPS = 200;
// A larger maxIterations is lowered to this bound rather than refused.
constexpr std::uint32_t MAX_ITERATIONS_CAP = 32'767;

// Works byte by byte and ignores the locale: the bytes of a multi-byte UTF-8 character lie outside
// A to Z and pass through unchanged.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The cell a command works at: `cell` on the active sheet, else the active cell.
core::Result<core::CellRef, EngineError> position_of(const Engine& engine, const Json& params) {
  // The active book is dereferenced below without a check, so callers must rule out a null book
  // first.
  auto cell = resolve_cell_on_active_sheet(engine, params, "cell");
  if (!cell.ok()) return core::Err{cell.error()};
  return cell.value().value_or(engine.active_book()->active_cell);
}

Json settings_json(const model::CalcSettings& settings) {
  Json out = Json::object();
  out["mode"] = settings.mode == model::CalcMode::Automatic               ? "Automatic"
                : settings.mode == model::CalcMode::AutomaticExceptTables ? "AutomaticExceptTables"
                                                                          : "Manual";
  out["iterative"] = settings.iterative;
  out["maxIterations"] = settings.max_iterations;
  // JSON has no infinity or NaN, so a limit that is not finite is reported as null.
  if (std::isfinite(settings.max_change)) {
    out["maxChange"] = settings.max_change;
  } else {
    out["maxChange"] = nullptr;
  }
  return out;
}

}  // namespace calculation_cpp

using namespace calculation_cpp;

CommandResult list_functions(Engine&, const Json& params) {
  std::optional<std::string> category;
  std::optional<std::string> search;
  if (const auto text = get_str_param(params, "category")) category = ascii_lowered(*text);
  if (const auto text = get_str_param(params, "search")) search = ascii_lowered(*text);
  Json rows = function_catalogue();
  // The rows are moved out of a local copy of the catalogue, so the catalogue itself keeps its
  // contents for the next call.
  std::vector<model::JsonValue> all;
  all.reserve(rows.size());
  for (Json& row : rows) all.push_back(std::move(row));
  Json out = Json::array();
  for (model::JsonValue& row : model::filter_function_rows(std::move(all), category, search)) out.push_back(std::move(row));
  return out;
}

// With a name, editing starts with the opened call, so "vlookup" gives "=VLOOKUP("; the name is
// not checked against the catalogue. Without one, the dialog opens.
CommandResult insert_function(Engine& engine, const Json& params) {
  UiEffect effect;
  if (const auto name = get_str_param(params, "name")) {
    std::string text = "=";
    for (char c : *name) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    text += "(";
    effect.kind = UiEffect::Kind::BeginEdit;
    effect.edit_text = std::move(text);
  } else {
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "insertFunction";
  }
  engine.ui_effects.push_back(std::move(effect));
  return Json(nullptr);
}

CommandResult evaluate_formula(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto at = position_of(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const model::Workbook& wb = *book->model;
  std::string text;
  // A given formula wins over the cell's own, but the position still matters: it is where the tree
  // is evaluated. All leading equals signs go, so "==A1" becomes "A1", since the text is parsed
  // without them and one is put back for the output.
  if (const auto given = get_str_param(params, "formula")) {
    std::string_view rest = *given;
    while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    text = std::string(rest);
  } else {
    const model::Cell* cell =
        wb.active_sheet < wb.sheets.size() ? model::get_cell(wb.sheets[wb.active_sheet]->cells, at->row, at->col) : nullptr;
    if (cell == nullptr || !cell->formula) return core::Err{EngineError::message("The cell has no formula.")};
    text = cell->formula->text;
  }
  auto parsed = formula::parse_formula(text);
  if (!parsed.ok()) return core::Err{EngineError::message(parsed.error().message)};
  const formula::Expr& tree = *parsed.value();
  // These point into the parsed tree, so `parsed` has to live until the last step is printed.
  std::vector<const formula::Expr*> nodes;
  formula::visit_expr(tree, [&](const formula::Expr& node) {
    // Only references, binary operations and calls become steps; a formula made of a single
    // constant gives an empty list and still has a result.
    if (node.is<formula::Expr::Ref>() || node.is<formula::Expr::Binary>() || node.is<formula::Expr::Call>()) {
      nodes.push_back(&node);
    }
  });
  Json steps = Json::array();
  const std::size_t count = std::min(nodes.size(), MAX_EVALUATION_STEPS);
  for (std::size_t i = 0; i < count; ++i) {
    // Steps run backwards through the visiting order, and the cap drops the nodes visited first:
    // with 250 nodes, indices 249 down to 50 are reported.
    const formula::Expr& node = *nodes[nodes.size() - 1 - i];
    Json step = Json::object();
    step["expression"] = formula::print_formula_a1(node);
    step["value"] = cell_value_to_json(calc::evaluate_expr_at(wb, wb.active_sheet, at->row, at->col, node));
    steps.push_back(std::move(step));
  }
  Json out = Json::object();
  out["formula"] = "=" + text;
  out["steps"] = std::move(steps);
  // The result comes from the whole tree, not from the last step, so the cap on steps cannot
  // change it.
  out["result"] = cell_value_to_json(calc::evaluate_expr_at(wb, wb.active_sheet, at->row, at->col, tree));
  return out;
}

CommandResult evaluate(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const auto text = get_str_param(params, "formula");
  if (!text) return core::Err{invalid_params("formulas.evaluate", "missing `formula`")};
  // Nothing to evaluate is no name to look up.
  if (std::string_view blank = core::trim_white_space(*text); blank.empty() || blank == "=") {
    return core::Err{invalid_params("formulas.evaluate", "`formula` is empty")};
  }
  auto at = position_of(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const model::Workbook& wb = *book->model;
  return cell_value_to_json(calc::evaluate_formula_text(wb, wb.active_sheet, at->row, at->col, *text));
}

// Calculate Now and Calculate Sheet: every formula of every sheet, whatever the mode; no undo step.
CommandResult calculate_now(Engine& engine, const Json&) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // The published model is const and may be shared with other holders, so the recalculation writes
  // to a copy that replaces it only when finished.
  model::Workbook copy = snapshot_workbook(*book->model);
  // The graph is set aside together with the model it belongs to, which must happen before
  // book->model is replaced below. A graph already held there is kept. The empty graph assigned
  // afterwards gives the moved-from member a defined state.
  if (!book->replaced_graph.graph) {
    book->replaced_graph = {book->model, std::make_shared<calc::GraphSlot>(std::move(book->calc.graph))};
    book->calc.graph = calc::DependencyGraph{};
  }
  calc::recalculate_all(book->calc, copy);
  book->model = std::make_shared<const model::Workbook>(std::move(copy));
  Json out = Json::object();
  out["cells"] = book->calc.evaluated_count;
  return out;
}

CommandResult calculation_options(Engine& engine, const Json& params) {
  if (engine.active_book() == nullptr) return core::Err{EngineError::no_workbook()};
  const auto mode_text = get_str_param(params, "mode");
  std::optional<model::CalcMode> mode;
  // An absent mode compares unequal to each text, and an unknown one matches none; both leave
  // `mode` empty and the current setting in place.
  if (mode_text == "automatic") mode = model::CalcMode::Automatic;
  if (mode_text == "automaticExceptTables") mode = model::CalcMode::AutomaticExceptTables;
  if (mode_text == "manual") mode = model::CalcMode::Manual;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::CalcSettings& settings = tx.workbook.calc;
    // A copy, because `settings` is a reference and the comparison below needs the values from
    // before the edits.
    const model::CalcSettings before = settings;
    if (mode) settings.mode = *mode;
    if (const auto iterative = get_bool_param(params, "iterative")) settings.iterative = *iterative;
    // Negative numbers, fractions and texts are not unsigned integers and leave the setting as it
    // was.
    if (const Json* max = find_param(params, "maxIterations"); max != nullptr && max->is_number_unsigned()) {
      const std::uint64_t value = max->get<std::uint64_t>();
      // Zero becomes 1 and 40000 becomes 32767. The minimum is taken in 64 bits before narrowing,
      // so 4294967297 is capped instead of wrapping round to 1.
      settings.max_iterations = value == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(value, MAX_ITERATIONS_CAP));
    }
    if (const Json* change = find_param(params, "maxChange"); change != nullptr && change->is_number()) {
      // The sign is dropped, so -0.01 is stored as 0.01.
      settings.max_change = std::fabs(change->get<double>());
    }
    const bool numbers_changed = settings.iterative != before.iterative ||
                                 settings.max_iterations != before.max_iterations ||
                                 !(settings.max_change == before.max_change);
    // Asking for "automatic" recalculates even if that mode was already set. Changed iteration
    // numbers do so only if the resulting mode is not manual: maxIterations 50 on a manual
    // workbook is stored without recalculating.
    tx.full_recalc = mode_text == "automatic" || (numbers_changed && settings.mode != model::CalcMode::Manual);
    return settings_json(settings);
  });
}

}  // namespace quorvel::engine::formulas
