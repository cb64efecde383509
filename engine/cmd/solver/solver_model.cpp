/*
 * Turns the JSON parameters of a solve into a checked SolverModel, and a model back into
 * parameters that can be parsed again. parse_solver_model goes in a fixed order, because the
 * objective decides the sheet on which variables and constraints are resolved, and integer and
 * binary constraints are checked against the variables already read. References of each kind pass
 * through resolve_reference_list, which enforces the cell limits. The model keeps the typed text
 * of variables and constraints beside the resolved cells; the cells serve the checks and the text
 * serves model_to_params.
 */
#include "engine/cmd/solver/solver_model.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/pivot/source_text.hpp"
#include "model/cell_store.hpp"

namespace quorvel::engine::solver {

namespace {

EngineError solver_invalid(std::string message) { return invalid_params_owned(std::string(SOLVER_COMMAND), std::move(message)); }

std::string lower_trimmed(std::string_view text) { return core::ascii_lower(core::trim_white_space(text)); }

// The first of the keys that holds a JSON string.
std::optional<std::string_view> first_string(const Json& params, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (auto text = get_str_param(params, key)) return text;
  }
  return std::nullopt;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Reads an optional number given as a JSON number or as text. Missing, unreadable and non-finite
// values all give nullopt, so callers keep their default instead of failing.
std::optional<double> numeric_option(const Json& params, std::string_view key, bool date1904) {
  const Json* value = find_param(params, key);
  if (value == nullptr) return std::nullopt;
  std::optional<double> x;
  if (value->is_number()) {
    x = value->get<double>();
  } else if (value->is_string()) {
    x = parse_number_text(value->get_ref<const std::string&>(), date1904);
  }
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// Clamps before it truncates, which keeps the cast in range: with limits 10 and 1000, 12.9 gives
// 12 and 5 gives 10. x must not be NaN; numeric_option has already dropped such values.
std::uint64_t clamp_whole(double x, double lo, double hi) { return static_cast<std::uint64_t>(std::trunc(std::clamp(x, lo, hi))); }

// A cell that isn't stored counts as having no formula, so an empty cell can be a variable but not
// the objective.
bool holds_formula(const model::Sheet& sheet, core::CellRef c) {
  const model::Cell* cell = model::get_cell(sheet.cells, c.row, c.col);
  return cell != nullptr && cell->formula != nullptr;
}

}  // namespace

std::string plain_number_text(double x) {
  if (!std::isfinite(x)) return "0";
  // Catches negative zero too, which to_chars would write as "-0".
  if (x == 0) return "0";
  // Fixed notation can be long: the largest double has 309 digits, and the smallest ones need over
  // 320 characters after the point. The buffer holds both, so the result of to_chars is used
  // without an error check.
  std::array<char, 400> buf{};
  const auto done = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
  return std::string(buf.data(), done.ptr);
}

// Leans on the parser for typed cell input, so text is read as it would be when entered in a cell,
// with dates following the workbook's date system.
std::optional<double> parse_number_text(std::string_view text, bool date1904) {
  const auto parsed = core::parse_number_input(core::trim_white_space(text), date1904);
  if (!parsed || !std::isfinite(parsed->value)) return std::nullopt;
  return parsed->value;
}

std::vector<std::string_view> split_area_list(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The `<=` lets a last, empty piece through: "A1," gives "A1" and "", and empty text gives one
  // empty piece. The loop ends because start moves past the end after the last piece.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    out.push_back(core::trim_white_space(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return out;
}

// Resolves each piece by itself and appends its cells in order, so "B2:B4,D1" gives B2, B3, B4,
// D1. Cells named twice are kept twice, and count twice towards the limit.
core::Result<CellList, EngineError> resolve_reference_list(const model::SheetList& sheets, std::string_view text,
                                                           std::size_t default_sheet, std::size_t limit) {
  CellList out;
  bool sheet_fixed = false;
  for (const std::string_view piece : split_area_list(text)) {
    // Stray commas are ignored here; a text with nothing but commas is refused at the end, when no
    // cells were collected.
    if (piece.empty()) continue;
    const SheetPrefix prefix = split_sheet_prefix(piece);
    std::size_t sheet = default_sheet;
    if (prefix.sheet) {
      const auto found = model::sheet_index(sheets, *prefix.sheet);
      if (!found) return core::Err{solver_invalid("no sheet named `" + *prefix.sheet + "`")};
      sheet = *found;
    }
    // The first piece fixes the sheet. A prefix holds only for its own piece: in "Sheet2!A1,B1"
    // the B1 is looked up on default_sheet, and the list is refused unless that is Sheet2 as well.
    if (!sheet_fixed) {
      out.sheet = sheet;
      sheet_fixed = true;
    } else if (sheet != out.sheet) {
      return core::Err{solver_invalid("all cells of a reference must be on one sheet")};
    }
    const auto range = core::parse_a1(prefix.rest);
    if (!range) return core::Err{solver_invalid("not a reference: `" + std::string(piece) + "`")};
    const std::uint64_t count = range->cell_count();
    // The size is tested before the cells are listed, so a reference to whole columns fails
    // without filling memory. Testing count alone first keeps the sum from overflowing.
    // parse_solver_model recognises this error by its opening words "too many", so the two texts
    // must change together.
    if (count > limit || count + out.cells.size() > limit) {
      return core::Err{solver_invalid("too many cells (at most " + std::to_string(limit) + ")")};
    }
    for (std::uint32_t r = range->start.row; r <= range->end.row; ++r) {
      for (std::uint32_t c = range->start.col; c <= range->end.col; ++c) out.cells.push_back(core::CellRef{r, c});
    }
  }
  if (out.cells.empty()) return core::Err{solver_invalid("not a reference: `" + std::string(text) + "`")};
  return out;
}

// Accepts symbols, their reversed spellings and words, in any letter case. The two escaped strings
// are the UTF-8 bytes of ≤ and ≥.
std::optional<ConstraintRelation> parse_relation(std::string_view text) {
  const std::string t = lower_trimmed(text);
  if (t == "<=" || t == "=<" || t == "le" || t == "\xE2\x89\xA4") return ConstraintRelation::Le;
  if (t == "=" || t == "==" || t == "eq") return ConstraintRelation::Eq;
  if (t == ">=" || t == "=>" || t == "ge" || t == "\xE2\x89\xA5") return ConstraintRelation::Ge;
  if (t == "int" || t == "integer") return ConstraintRelation::Int;
  if (t == "bin" || t == "binary") return ConstraintRelation::Bin;
  return std::nullopt;
}

// Reads one constraint from a string such as "B5 <= 10" or from an object with lhs, op and rhs.
// Both forms are first reduced to lhs_text, a relation and a JSON right side, and then share the
// same checks. The two sides must lie on the objective's sheet.
core::Result<SolverConstraint, EngineError> parse_constraint(const model::SheetList& sheets, std::size_t objective_sheet,
                                                             const Json& element, bool date1904) {
  SolverConstraint out;
  std::string lhs_text;
  Json rhs;  // null: no right side
  if (element.is_string()) {
    const std::string& text = element.get_ref<const std::string&>();
    struct Splitter {
      std::string_view op;
      ConstraintRelation relation;
    };
    // Operators are tried in this order, not by their position in the text. The bare "=" has to
    // come last: tried first, it would split "B5 <= 10" into "B5 <" and "10".
    static constexpr Splitter SPLITTERS[] = {
        {"<=", ConstraintRelation::Le},           {">=", ConstraintRelation::Ge},
        {"=<", ConstraintRelation::Le},           {"=>", ConstraintRelation::Ge},
        {"\xE2\x89\xA4", ConstraintRelation::Le}, {"\xE2\x89\xA5", ConstraintRelation::Ge},
        {"==", ConstraintRelation::Eq},           {"=", ConstraintRelation::Eq},
    };
    bool split = false;
    for (const Splitter& s : SPLITTERS) {
      const std::size_t at = text.find(s.op);
      if (at == std::string::npos) continue;
      lhs_text = std::string(core::trim_white_space(std::string_view(text).substr(0, at)));
      rhs = std::string(core::trim_white_space(std::string_view(text).substr(at + s.op.size())));
      out.relation = s.relation;
      split = true;
      break;
    }
    // With no operator the text must end in a word such as int or bin: "B2:B4 INT" gives B2:B4 and
    // Int. Lower-casing ASCII letters keeps the length, so a match in `lower` can be cut from
    // `trimmed` at the same place.
    if (!split) {
      const std::string_view trimmed = core::trim_white_space(text);
      const std::string lower = core::ascii_lower(trimmed);
      static constexpr std::pair<std::string_view, ConstraintRelation> ENDINGS[] = {
          {"integer", ConstraintRelation::Int},
          {"binary", ConstraintRelation::Bin},
          {"int", ConstraintRelation::Int},
          {"bin", ConstraintRelation::Bin},
      };
      for (const auto& [ending, relation] : ENDINGS) {
        if (!ends_with(lower, ending)) continue;
        lhs_text = std::string(core::trim_white_space(trimmed.substr(0, trimmed.size() - ending.size())));
        out.relation = relation;
        split = true;
        break;
      }
    }
    if (!split) return core::Err{solver_invalid("not a constraint: `" + text + "`")};
    out.lhs_text = lhs_text;
  } else if (element.is_object()) {
    const std::optional<std::string_view> lhs = first_string(element, {"lhs", "cell", "range"});
    // A missing left side becomes empty text, which resolve_reference_list refuses below.
    lhs_text = lhs ? std::string(*lhs) : std::string();
    const std::optional<std::string_view> op = first_string(element, {"op", "relation"});
    const std::string op_text = op ? std::string(*op) : std::string();
    const auto relation = parse_relation(op_text);
    if (!relation) return core::Err{solver_invalid("unknown constraint relation `" + op_text + "`")};
    out.relation = *relation;
    // `value` is read only when there is no `rhs`. With neither, the right side stays null and is
    // refused further down, unless the relation is int or bin.
    if (const Json* r = find_param(element, "rhs")) {
      rhs = *r;
    } else if (const Json* v = find_param(element, "value")) {
      rhs = *v;
    }
    out.lhs_text = lhs_text;
  } else {
    return core::Err{solver_invalid("a constraint is a string like \"B5 <= 10\" or {lhs, op, rhs}")};
  }

  auto left = resolve_reference_list(sheets, lhs_text, objective_sheet, MAX_CONSTRAINT_CELLS);
  if (!left) return core::Err{left.error()};
  if (left->sheet != objective_sheet) {
    return core::Err{EngineError::message("Constraint cells must be on the objective cell's sheet.")};
  }
  out.lhs = std::move(left->cells);
  // Int and Bin take no right side, so one that was given is ignored and rhs keeps the kind None.
  if (out.relation == ConstraintRelation::Int || out.relation == ConstraintRelation::Bin) return out;

  if (rhs.is_number()) {
    const double x = rhs.get<double>();
    if (!std::isfinite(x)) return core::Err{solver_invalid("the constraint's right side must be a number")};
    out.rhs.kind = ConstraintRhs::Kind::Number;
    out.rhs.number = x;
    // A JSON number gets a text as well, because constraint_texts rebuilds the constraint from
    // rhs_text alone.
    out.rhs_text = plain_number_text(x);
    return out;
  }
  if (!rhs.is_string()) return core::Err{solver_invalid("missing the constraint's right side")};
  std::string_view text = core::trim_white_space(rhs.get_ref<const std::string&>());
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  // The loop above drops leading equals signs, so "= 5" and "=C1" read as 5 and C1. The second
  // trim removes the space that stood behind the sign.
  text = core::trim_white_space(text);
  out.rhs_text = std::string(text);
  // A number is tried before a reference; text that is neither gets the reference error.
  if (auto x = parse_number_text(text, date1904)) {
    out.rhs.kind = ConstraintRhs::Kind::Number;
    out.rhs.number = *x;
    return out;
  }
  auto right = resolve_reference_list(sheets, text, objective_sheet, MAX_CONSTRAINT_CELLS);
  if (!right) return core::Err{right.error()};
  if (right->sheet != objective_sheet) {
    return core::Err{EngineError::message("Constraint cells must be on the objective cell's sheet.")};
  }
  // With three cells on the left, the right side may have one or three cells; two are refused.
  // Only the counts are compared, not the shapes, so a row can face a column.
  if (right->cells.size() != 1 && right->cells.size() != out.lhs.size()) {
    return core::Err{EngineError::message("The constraint's two sides must be the same size (or the right side one cell).")};
  }
  out.rhs.kind = ConstraintRhs::Kind::Cells;
  out.rhs.cells = std::move(right->cells);
  return out;
}

// Starts from the defaults in EvolutionaryOptions and overwrites just the options that can be
// read. Out-of-range numbers are pulled to the nearest limit, so a mutationRate of 3 becomes 1,
// and bad options cause no error.
EvolutionaryOptions parse_evolutionary_options(const Json& params, bool date1904) {
  EvolutionaryOptions out;
  if (auto x = numeric_option(params, "populationSize", date1904)) out.population_size = clamp_whole(*x, 10, 1000);
  if (auto x = numeric_option(params, "mutationRate", date1904)) out.mutation_rate = std::clamp(*x, 0.0, 1.0);
  if (auto x = numeric_option(params, "randomSeed", date1904)) out.random_seed = clamp_whole(*x, 0, 4294967295.0);
  if (auto x = numeric_option(params, "convergence", date1904)) out.convergence = std::clamp(*x, 0.0, 1.0);
  if (auto x = numeric_option(params, "generationsWithoutImprovement", date1904)) {
    out.generations_without_improvement = clamp_whole(*x, 1, 100000);
  }
  if (auto b = get_bool_param(params, "requireBounds")) out.require_bounds = *b;
  return out;
}

std::optional<double> read_goal_value(const Json& params, bool date1904) { return numeric_option(params, "value", date1904); }

// Builds the model step by step and stops at the first error. Everything is checked against the
// active workbook as it stands, without changing it.
core::Result<SolverModel, EngineError> parse_solver_model(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;
  const model::SheetList& sheets = workbook.sheets;
  const bool date1904 = workbook.date1904();
  SolverModel model;

  // Objective.
  const std::optional<std::string_view> objective_text = first_string(params, {"objective", "setObjective", "set"});
  const auto single_cell = EngineError::message("The objective must be a single cell.");
  const std::size_t active = static_cast<std::size_t>(workbook.active_sheet);
  // A limit of one cell makes a range fail at once. Whatever the cause, including a missing
  // objective or an unknown sheet, the caller gets the single-cell message.
  auto objective = resolve_reference_list(sheets, objective_text.value_or(""), active, 1);
  if (!objective || objective->cells.size() != 1) return core::Err{single_cell};
  model.sheet = objective->sheet;
  model.objective = objective->cells.front();
  if (model.sheet >= sheets.size() || !holds_formula(*sheets[model.sheet], model.objective)) {
    return core::Err{EngineError::message("The objective cell must contain a formula.")};
  }
  const model::Sheet& sheet = *sheets[model.sheet];

  // Goal.
  const std::string goal = lower_trimmed(first_string(params, {"goal", "to"}).value_or("max"));
  if (goal == "max" || goal == "maximum" || goal == "maximize") {
    model.goal = SolverGoal::Max;
  } else if (goal == "min" || goal == "minimum" || goal == "minimize") {
    model.goal = SolverGoal::Min;
  } else if (goal == "value" || goal == "valueof" || goal == "value of") {
    model.goal = SolverGoal::Value;
    const auto target = read_goal_value(params, date1904);
    // The target is required only for this goal; with max or min, `value` isn't read.
    if (!target) return core::Err{solver_invalid("goal `value` needs a number in `value`")};
    model.target = *target;
  } else {
    return core::Err{solver_invalid("unknown goal `" + goal + "` (max, min or value)")};
  }

  // Variables.
  model.variables_text = std::string(first_string(params, {"variables", "changing", "byChanging"}).value_or(""));
  // The default sheet is now the objective's, not the active one, so an objective of "Sheet2!D1"
  // with variables "A1:A3" means the cells on Sheet2.
  auto variables = resolve_reference_list(sheets, model.variables_text, model.sheet, MAX_VARIABLE_CELLS);
  if (!variables) {
    // Tells an oversized list from other bad references by the start of the message, and gives
    // each its own wording.
    const auto* invalid = variables.error().as<EngineError::InvalidParams>();
    if (invalid != nullptr && invalid->message.starts_with("too many")) {
      return core::Err{EngineError::message("Too many variable cells (at most " + std::to_string(MAX_VARIABLE_CELLS) + ").")};
    }
    return core::Err{EngineError::message("The variable cells must be a reference like B2:B4.")};
  }
  if (variables->sheet != model.sheet) {
    return core::Err{EngineError::message("The variable cells must be on the objective cell's sheet.")};
  }
  {
    // Drops repeated cells and keeps the first of each, so "A1:A2,A1" gives A1 and A2 and no cell
    // is solved for twice. The set's key holds the row in the upper 32 bits and the column in the
    // lower 32, so two different cells can't share one.
    std::unordered_set<std::uint64_t> seen;
    for (const core::CellRef& c : variables->cells) {
      if (seen.insert((std::uint64_t(c.row) << 32) | c.col).second) model.variables.push_back(c);
    }
  }
  // Solved values are written over these cells, and a formula there would be lost.
  for (const core::CellRef& c : model.variables) {
    if (holds_formula(sheet, c)) return core::Err{EngineError::message("Variable cells must hold constants, not formulas.")};
  }

  // Constraints.
  if (params.is_object() && params.contains("constraints")) {
    const Json& list = params["constraints"];
    if (!list.is_array()) return core::Err{solver_invalid("`constraints` must be an array")};
    if (list.size() > MAX_CONSTRAINTS) {
      return core::Err{EngineError::message("Too many constraints (at most " + std::to_string(MAX_CONSTRAINTS) + ").")};
    }
    // Counts left-side cells over all constraints together. Each constraint passes its own limit
    // in parse_constraint, yet two of 600 cells add up to 1200 and are refused here.
    std::size_t cells = 0;
    for (const Json& element : list) {
      auto constraint = parse_constraint(sheets, model.sheet, element, date1904);
      if (!constraint) return core::Err{constraint.error()};
      cells += constraint->lhs.size();
      if (cells > MAX_CONSTRAINT_CELLS) {
        return core::Err{EngineError::message("Too many constraints (at most " + std::to_string(MAX_CONSTRAINT_CELLS) +
                                              " cells).")};
      }
      if (constraint->relation == ConstraintRelation::Int || constraint->relation == ConstraintRelation::Bin) {
        for (const core::CellRef& c : constraint->lhs) {
          if (std::find(model.variables.begin(), model.variables.end(), c) == model.variables.end()) {
            return core::Err{EngineError::message("Integer and binary constraints must be on variable cells.")};
          }
        }
      }
      model.constraints.push_back(std::move(*constraint));
    }
  }

  model.non_negative = get_bool_param(params, "nonNegative").value_or(true);

  // Method.
  if (auto method_text = get_str_param(params, "method")) {
    std::string method;
    // Spaces, underscores and hyphens are dropped, so "GRG Nonlinear" is compared as
    // "grgnonlinear" and "simplex-lp" as "simplexlp". Without a `method` text the model keeps its
    // default, GrgNonlinear.
    for (char c : core::ascii_lower(*method_text)) {
      if (c != ' ' && c != '_' && c != '-') method.push_back(c);
    }
    if (method == "lp" || method == "linear" || method == "simplex" || method == "simplexlp") {
      model.method = SolverMethod::SimplexLp;
    } else if (method == "grg" || method == "nonlinear" || method == "grgnonlinear") {
      model.method = SolverMethod::GrgNonlinear;
    } else if (method == "evo" || method == "genetic" || method == "evolutionary") {
      model.method = SolverMethod::Evolutionary;
    } else {
      return core::Err{solver_invalid("unknown method `" + method + "` (grg, simplex or evolutionary)")};
    }
  }
  // Read for every method, though model_to_params writes these options only for Evolutionary.
  model.evolutionary = parse_evolutionary_options(params, date1904);
  return model;
}

// Writes each constraint in the string form that parse_constraint reads, such as "B5 <= 10" or
// "B2:B4 int". The switch covers each relation; a new one needs a case here or its constraints
// would be left out.
std::vector<std::string> constraint_texts(const std::vector<SolverConstraint>& constraints) {
  std::vector<std::string> out;
  out.reserve(constraints.size());
  for (const SolverConstraint& c : constraints) {
    switch (c.relation) {
      case ConstraintRelation::Le: out.push_back(c.lhs_text + " <= " + c.rhs_text); break;
      case ConstraintRelation::Eq: out.push_back(c.lhs_text + " = " + c.rhs_text); break;
      case ConstraintRelation::Ge: out.push_back(c.lhs_text + " >= " + c.rhs_text); break;
      case ConstraintRelation::Int: out.push_back(c.lhs_text + " int"); break;
      case ConstraintRelation::Bin: out.push_back(c.lhs_text + " bin"); break;
    }
  }
  return out;
}

// The reverse of parse_solver_model: its keys and words are ones the parser accepts, so a change
// on one side needs the same change on the other.
Json model_to_params(const SolverModel& model, const model::SheetList& sheets) {
  Json out = Json::object();
  const std::string sheet_name = model.sheet < sheets.size() ? sheets[model.sheet]->name : std::string();
  // The sheet name makes the objective resolve to the same sheet when another one is active.
  // Variables and constraints can keep their typed text, since their default sheet is the
  // objective's.
  out["objective"] = pivot::quote_formula_name(sheet_name) + "!" + core::cell_ref_to_a1(model.objective);
  static constexpr std::string_view GOALS[] = {"max", "min", "value"};
  // The enum's number is the index into the table, so the words must stand in the enum's order.
  // The same holds for METHODS below.
  out["goal"] = std::string(GOALS[static_cast<std::size_t>(model.goal)]);
  out["value"] = model.goal == SolverGoal::Value ? model.target : 0.0;
  out["variables"] = model.variables_text;
  out["constraints"] = constraint_texts(model.constraints);
  out["nonNegative"] = model.non_negative;
  static constexpr std::string_view METHODS[] = {"simplex", "grg", "evolutionary"};
  out["method"] = std::string(METHODS[static_cast<std::size_t>(model.method)]);
  // For the other methods these options are left out, so parsing the result again gives their
  // defaults.
  if (model.method == SolverMethod::Evolutionary) {
    const EvolutionaryOptions& evo = model.evolutionary;
    out["populationSize"] = evo.population_size;
    out["randomSeed"] = evo.random_seed;
    out["generationsWithoutImprovement"] = evo.generations_without_improvement;
    // A null reads back as the default, because numeric_option skips anything that isn't a number
    // or text.
    out["mutationRate"] = std::isfinite(evo.mutation_rate) ? Json(evo.mutation_rate) : Json(nullptr);
    out["convergence"] = std::isfinite(evo.convergence) ? Json(evo.convergence) : Json(nullptr);
    out["requireBounds"] = evo.require_bounds;
  }
  return out;
}

}  // namespace quorvel::engine::solver
