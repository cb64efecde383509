/*
 * Negates rows with a negative right-hand side in its own by-value list, then returns it.
 */
#include "model/linear_constraint.hpp"

#include <cmath>

namespace quorvel::model {

std::vector<LinearConstraint> normalize_constraint_signs(std::vector<LinearConstraint> rows) {
  for (LinearConstraint& row : rows) {
    if (!(row.rhs < 0)) continue;
    // For example, x - 2y <= -3 becomes -x + 2y >= 3.
    for (double& c : row.coefficients) c = std::copysign(c, std::signbit(c) ? 1.0 : -1.0);
    row.rhs = -row.rhs;
    if (row.relation == 0) {
      row.relation = 1;
    } else if (row.relation == 1) {
      row.relation = 0;
    }
  }
  return rows;
}

}  // namespace quorvel::model
