#pragma once
// A Solver problem as the commands receive it: the objective cell, the goal, the variable cells, the
// constraints and the method with its options, parsed from a JSON parameter object (and written back
// as one). Every parameter error of a model is made here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
struct Engine;
}  // namespace quorvel::engine

namespace quorvel::engine::solver {

inline constexpr std::string_view SOLVER_COMMAND = "data.solver";
inline constexpr std::size_t MAX_VARIABLE_CELLS = 200;
inline constexpr std::size_t MAX_CONSTRAINTS = 1000;
inline constexpr std::size_t MAX_CONSTRAINT_CELLS = 1000;

enum class SolverGoal : std::uint8_t { Max = 0, Min = 1, Value = 2 };
enum class SolverMethod : std::uint8_t { SimplexLp = 0, GrgNonlinear = 1, Evolutionary = 2 };
enum class ConstraintRelation : std::uint8_t { Le = 0, Eq = 1, Ge = 2, Int = 3, Bin = 4 };

struct ConstraintRhs {
  enum class Kind : std::uint8_t { None, Number, Cells };
  Kind kind = Kind::None;
  double number = 0;
  std::vector<core::CellRef> cells;
};

struct SolverConstraint {
  std::vector<core::CellRef> lhs;
  std::string lhs_text;
  std::string rhs_text;  // empty for Int and Bin
  ConstraintRhs rhs;
  ConstraintRelation relation = ConstraintRelation::Le;
};

struct EvolutionaryOptions {
  std::uint64_t population_size = 100;
  double mutation_rate = 0.075;
  std::uint64_t random_seed = 0;
  double convergence = 0.0001;
  std::uint64_t generations_without_improvement = 50;
  bool require_bounds = true;
};

struct SolverModel {
  SolverGoal goal = SolverGoal::Max;
  double target = 0;
  std::vector<core::CellRef> variables;
  std::string variables_text;
  std::vector<SolverConstraint> constraints;
  EvolutionaryOptions evolutionary;
  std::size_t sheet = 0;
  core::CellRef objective;
  bool non_negative = true;
  SolverMethod method = SolverMethod::GrgNonlinear;
};

struct CellList {
  std::size_t sheet = 0;
  std::vector<core::CellRef> cells;
};

// The areas of a reference list ("A1:B2, C3"), split at its commas and trimmed; empty pieces kept.
std::vector<std::string_view> split_area_list(std::string_view text);
// Parses against the active open workbook.
core::Result<SolverModel, EngineError> parse_solver_model(const Engine& engine, const Json& params);
// "B2:B4,D1" or "Sheet2!A1": the cells, rectangles row by row, all on one sheet, at most `limit`.
core::Result<CellList, EngineError> resolve_reference_list(const model::SheetList& sheets, std::string_view text,
                                                           std::size_t default_sheet, std::size_t limit);
core::Result<SolverConstraint, EngineError> parse_constraint(const model::SheetList& sheets, std::size_t objective_sheet,
                                                             const Json& element, bool date1904);
std::optional<ConstraintRelation> parse_relation(std::string_view text);
std::optional<double> parse_number_text(std::string_view text, bool date1904);
EvolutionaryOptions parse_evolutionary_options(const Json& params, bool date1904);
std::optional<double> read_goal_value(const Json& params, bool date1904);
Json model_to_params(const SolverModel& model, const model::SheetList& sheets);
std::vector<std::string> constraint_texts(const std::vector<SolverConstraint>& constraints);

// The shortest decimal text that reads back as the same number, never in exponent form (0.0000001).
std::string plain_number_text(double x);

}  // namespace quorvel::engine::solver
