#pragma once
// The Solver Parameters dialog (`solver`) and the Solver Results dialog that follows a solve.

#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// The values Solver Parameters opens with: the defaults (the active cell as the objective), the
// workbook's saved model over them with its target as text ("7.0"), and "<=" as the relation.
Json solver_initial_values(const UiApp& app, const DialogPreamble& preamble);
std::optional<DialogState> build_solver(UiApp& app, const Json& args, const DialogPreamble& preamble);
std::optional<DialogState> build_solver_results(UiApp& app, const Json& args, const DialogPreamble& preamble);

void solver_objective_row(DialogBody& body);
void solver_goal_row(DialogBody& body);
void solver_constraint_list(DialogBody& body, const std::vector<std::string>& constraints);
void solver_constraint_editor(DialogBody& body, const std::vector<std::string>& constraints);
void solver_method_row(DialogBody& body);
void solver_buttons(DialogBody& body);
void draw_solver(DialogBody& body);

// Draws Solver Results and runs its OK (the undo when restoring, then the reports).
void solver_results_body(DialogBody& body);

}  // namespace quorvel::ui
