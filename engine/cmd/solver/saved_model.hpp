#pragma once
// The Solver model saved with its sheet: hidden defined names local to the objective's sheet
// (solver_opt, solver_typ, solver_adj, solver_lhs1, ... solver_ver), written from a model and read
// back as the parameter object of the Solver command.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/solver/solver_model.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::solver {

struct SavedModel {
  Json params;
  // The first constraint whose saved names do not read (no left side, an unknown relation code); a
  // solve of this model is refused rather than run without it.
  std::optional<std::size_t> unreadable_constraint;
};

// Replaces the saved model of the model's sheet; nothing when that sheet does not exist.
void write_solver_model(model::Workbook& workbook, const SolverModel& model);
// None when the sheet has no saved objective.
std::optional<SavedModel> read_solver_model(const model::Workbook& workbook, std::size_t sheet);
// The refusal of a saved model with an unreadable constraint, or none.
std::optional<EngineError> saved_model_refusal(const SavedModel& saved);

// Drops the names of the sheet's saved model: "solver_", three letters and optional digits.
void remove_solver_names(std::vector<model::DefinedName>& names, std::size_t sheet);
bool is_solver_name(std::string_view name);
// Sheet1!$B$2:$B$4,Sheet1!$D$1 from B2:B4,D1 (pieces that are no A1 text are dropped).
std::string absolute_reference_list(std::string_view sheet_name, std::string_view text);
// B2:B4,D1 from Sheet1!$B$2:$B$4,Sheet1!$D$1.
std::string plain_reference_list(std::string_view text);
const model::DefinedName* find_saved_name(const model::NameList& names, std::size_t sheet,
                                          std::string_view name);

}  // namespace quorvel::engine::solver
