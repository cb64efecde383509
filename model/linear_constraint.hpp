#pragma once
// One row of a linear program of the solver, and the step that gives every row a right-hand side of
// zero or more before the simplex builds its tableau.

#include <cstdint>
#include <vector>

namespace quorvel::model {

struct LinearConstraint {
  std::vector<double> coefficients;  // one per working column, in column order
  std::uint8_t relation = 0;         // 0: sum <= rhs, 1: sum >= rhs, 2: sum = rhs
  double rhs = 0;
};

// Each row whose rhs is below zero (not 0, -0 or NaN) is flipped: every coefficient's sign bit and
// the rhs negated, relations 0 and 1 swapped, 2 kept. Other rows pass unchanged; the order stays.
std::vector<LinearConstraint> normalize_constraint_signs(std::vector<LinearConstraint> rows);

}  // namespace quorvel::model
