/*
 * Turns a Solver model into defined names on its sheet and turns such names back into the
 * command's parameters. Writing first drops the sheet's earlier model, then adds one name per
 * setting and numbered names per constraint, with references made absolute. Reading looks each
 * name up, strips sheet and dollar signs, and fills gaps with defaults, except that an unreadable
 * constraint is noted so that saved_model_refusal can turn the model down. The two directions
 * share the number codes for goal, relation and method, so a change to one must be made in the
 * other.
 */
#include "engine/cmd/solver/saved_model.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/params.hpp"
#include "formula/printer.hpp"

namespace quorvel::engine::solver {

namespace {

// Strips every leading equals sign, so "=5" and "5" read the same. White space is trimmed only
// before that.
std::string saved_value(const model::DefinedName& name) {
  std::string_view v = core::trim_white_space(name.formula);
  while (!v.empty() && v.front() == '=') v.remove_prefix(1);
  return std::string(v);
}

// None means the name is absent, which the callers keep apart from a name with empty text.
std::optional<std::string> saved(const model::Workbook& wb, std::size_t sheet, std::string_view name) {
  const model::DefinedName* found = find_saved_name(*wb.names, sheet, name);
  if (found == nullptr) return std::nullopt;
  return saved_value(*found);
}

std::optional<double> saved_number(const model::Workbook& wb, std::size_t sheet, std::string_view name) {
  const auto text = saved(wb, sheet, name);
  if (!text) return std::nullopt;
  return parse_number_text(*text, wb.date1904());
}

// Rows count from 0 inside and from 1 in the text: row index 1 in column B gives $B$2.
std::string absolute_cell(core::CellRef c) { return "$" + core::column_letters(c.col) + "$" + std::to_string(c.row + 1); }

}  // namespace

// Seven characters of prefix plus three letters make the minimum of 10. "Solver_LHS12" and
// "solver_adj" pass; "solver_ab" and "solver_lhs1a" don't.
bool is_solver_name(std::string_view name) {
  const std::string lower = core::ascii_lower(name);
  if (!lower.starts_with("solver_") || lower.size() < 10) return false;
  for (std::size_t i = 7; i < 10; ++i) {
    if (lower[i] < 'a' || lower[i] > 'z') return false;
  }
  for (std::size_t i = 10; i < lower.size(); ++i) {
    if (lower[i] < '0' || lower[i] > '9') return false;
  }
  return true;
}

// Names without a scope stay, even when they match the pattern, as do those of other sheets.
void remove_solver_names(std::vector<model::DefinedName>& names, std::size_t sheet) {
  std::erase_if(names, [&](const model::DefinedName& n) { return n.scope && *n.scope == sheet && is_solver_name(n.name); });
}

// A sheet named in a piece is discarded and `sheet_name` put in its place. A range of one cell is
// written as that cell: B2:B2 becomes $B$2.
std::string absolute_reference_list(std::string_view sheet_name, std::string_view text) {
  const std::string prefix = formula::quote_sheet_name(sheet_name) + "!";
  std::string out;
  for (const std::string_view piece : split_area_list(text)) {
    if (piece.empty()) continue;
    const auto range = core::parse_a1(split_sheet_prefix(piece).rest);
    if (!range) continue;
    if (!out.empty()) out += ",";
    out += prefix + absolute_cell(range->start);
    if (range->start != range->end) out += ":" + absolute_cell(range->end);
  }
  return out;
}

// Checks nothing: text that is no reference passes through without its dollar signs. The flag,
// rather than a test for empty output, keeps the comma after an empty first piece.
std::string plain_reference_list(std::string_view text) {
  std::string out;
  bool first = true;
  for (const std::string_view piece : split_area_list(text)) {
    if (!first) out += ",";
    first = false;
    for (char c : split_sheet_prefix(piece).rest) {
      if (c != '$') out.push_back(c);
    }
  }
  return out;
}

// The pointer leads into `names`, so it must not be used after the list changes. A name without a
// scope matches for every sheet.
const model::DefinedName* find_saved_name(const model::NameList& names, std::size_t sheet,
                                          std::string_view name) {
  for (const model::DefinedName& n : names) {
    if ((!n.scope || *n.scope == sheet) && core::equals_ascii_nocase(n.name, name)) return &n;
  }
  return nullptr;
}

void write_solver_model(model::Workbook& workbook, const SolverModel& model) {
  if (model.sheet >= workbook.sheets.size()) return;
  const std::string& sheet_name = workbook.sheets[model.sheet]->name;
  // Written back when the function returns, however it returns.
  struct WriteBack {
    model::Workbook& workbook;
    std::vector<model::DefinedName> names;
    ~WriteBack() { workbook.names = std::move(names); }
  } back{workbook, workbook.names.to_vector()};
  // All edits go to the copy, which replaces the workbook's list once, at the end.
  std::vector<model::DefinedName>& names = back.names;
  remove_solver_names(names, model.sheet);
  const auto add = [&](std::string name, std::string value) {
    names.push_back(model::DefinedName{std::move(name), model.sheet, std::move(value), "", true});
  };
  add("solver_opt", formula::quote_sheet_name(sheet_name) + "!" + absolute_cell(model.objective));
  // Relies on the order of the SolverGoal values: the reader takes 3 as value, 2 as min and
  // everything else as max.
  add("solver_typ", std::to_string(static_cast<int>(model.goal) + 1));
  add("solver_val", model.goal == SolverGoal::Value ? plain_number_text(model.target) : "0");
  add("solver_adj", absolute_reference_list(sheet_name, model.variables_text));
  // Numbered from 1 without gaps, as the reader counts from 1 up to solver_num.
  for (std::size_t k = 0; k < model.constraints.size(); ++k) {
    const SolverConstraint& c = model.constraints[k];
    const std::string n = std::to_string(k + 1);
    add("solver_lhs" + n, absolute_reference_list(sheet_name, c.lhs_text));
    static constexpr const char* CODES[] = {"1", "2", "3", "4", "5"};
    // Indexed by the enum's order, which must match the reader: 1 to 3 are <=, = and >=, 4 is int
    // and 5 is bin.
    add("solver_rel" + n, CODES[static_cast<std::size_t>(c.relation)]);
    std::string rhs;
    switch (c.relation) {
      // The quotes belong to the saved text, since a name holds a formula and this is a string in
      // it. The reader goes by the relation code and ignores this side.
      case ConstraintRelation::Int: rhs = "\"integer\""; break;
      case ConstraintRelation::Bin: rhs = "\"binary\""; break;
      default:
        rhs = c.rhs.kind == ConstraintRhs::Kind::Cells ? absolute_reference_list(sheet_name, c.rhs_text)
                                                        : plain_number_text(c.rhs.number);
    }
    add("solver_rhs" + n, std::move(rhs));
  }
  add("solver_num", std::to_string(model.constraints.size()));
  add("solver_neg", model.non_negative ? "1" : "2");
  static constexpr const char* ENGINES[] = {"2", "1", "3"};  // by SolverMethod: Simplex, GRG, Evolutionary
  add("solver_eng", ENGINES[static_cast<std::size_t>(model.method)]);
  // Saving with another method leaves no evolutionary settings behind, as the old names were
  // removed above.
  if (model.method == SolverMethod::Evolutionary) {
    const EvolutionaryOptions& evo = model.evolutionary;
    add("solver_ssz", std::to_string(evo.population_size));
    add("solver_mrt", plain_number_text(evo.mutation_rate));
    add("solver_rsd", std::to_string(evo.random_seed));
    add("solver_rbv", evo.require_bounds ? "1" : "2");
  }
  add("solver_ver", "3");
}

std::optional<SavedModel> read_solver_model(const model::Workbook& wb, std::size_t sheet) {
  const auto opt = saved(wb, sheet, "solver_opt");
  if (!opt) return std::nullopt;
  const std::string objective = plain_reference_list(*opt);
  if (core::trim_white_space(objective).empty()) return std::nullopt;
  SavedModel out;
  Json& p = out.params;
  p = Json::object();
  p["objective"] = objective;
  const std::string typ = saved(wb, sheet, "solver_typ").value_or("");
  p["goal"] = typ == "3" ? "value" : typ == "2" ? "min" : "max";
  p["value"] = saved_number(wb, sheet, "solver_val").value_or(0.0);
  double count = saved_number(wb, sheet, "solver_num").value_or(0.0);
  // Clamped before the conversion to an integer, so a damaged count can neither go negative nor
  // run the loop past the limit: -3 gives 0 and 2.9 gives 2.
  count = std::trunc(std::clamp(count, 0.0, static_cast<double>(MAX_CONSTRAINTS)));
  Json constraints = Json::array();
  for (std::size_t n = 1; n <= static_cast<std::size_t>(count); ++n) {
    const std::string k = std::to_string(n);
    const auto lhs = saved(wb, sheet, "solver_lhs" + k);
    const auto rel = saved(wb, sheet, "solver_rel" + k);
    const bool code_ok = rel && rel->size() == 1 && (*rel)[0] >= '1' && (*rel)[0] <= '5';
    const std::string left = lhs ? plain_reference_list(*lhs) : std::string();
    if (!lhs || !code_ok || core::trim_white_space(left).empty()) {
      // Only the first failure is kept, for the message; the loop still collects the constraints
      // that do read.
      if (!out.unreadable_constraint) out.unreadable_constraint = n;
      continue;
    }
    const char code = (*rel)[0];
    if (code == '4' || code == '5') {
      constraints.push_back(left + (code == '4' ? " int" : " bin"));
      continue;
    }
    std::string right = saved(wb, sheet, "solver_rhs" + k).value_or("");
    // A right side that reads as a number keeps its saved text; anything else is taken as
    // references, so $D$1 becomes D1.
    if (!parse_number_text(right, wb.date1904())) right = plain_reference_list(right);
    static constexpr const char* OPS[] = {" <= ", " = ", " >= "};
    // Codes 4 and 5 have left the loop by now, so the index is 0 to 2: code 3 with B2 and 10 gives
    // "B2 >= 10".
    constraints.push_back(left + OPS[code - '1'] + right);
  }
  const auto adj = saved(wb, sheet, "solver_adj");
  p["variables"] = adj ? plain_reference_list(*adj) : std::string();
  p["constraints"] = std::move(constraints);
  // Only "2" turns it off; a missing name counts as on.
  p["nonNegative"] = saved(wb, sheet, "solver_neg").value_or("") != "2";
  const std::string eng = saved(wb, sheet, "solver_eng").value_or("");
  p["method"] = eng == "3" ? "evolutionary" : eng == "2" ? "simplex" : "grg";
  // A key is set only when its name is saved and reads, which leaves the default to whoever reads
  // the parameters.
  if (auto x = saved_number(wb, sheet, "solver_ssz")) p["populationSize"] = *x;
  if (auto x = saved_number(wb, sheet, "solver_mrt")) p["mutationRate"] = *x;
  if (auto x = saved_number(wb, sheet, "solver_rsd")) p["randomSeed"] = *x;
  if (auto rbv = saved(wb, sheet, "solver_rbv")) p["requireBounds"] = *rbv != "2";
  return out;
}

// Dropping the constraint quietly would solve a looser model than the one saved, so the message
// names its number, counted from 1.
std::optional<EngineError> saved_model_refusal(const SavedModel& saved) {
  if (!saved.unreadable_constraint) return std::nullopt;
  return EngineError::message("Constraint " + std::to_string(*saved.unreadable_constraint) +
                              " of the sheet's saved Solver model can't be read, so the model isn't solved.");
}

}  // namespace quorvel::engine::solver
