/*
 * A row holds coefficients, a relation kept as text and a constant; the function derives new rows
 * from two lists over the half-open range begin to end.
 */
#pragma once
// Constraint rows of the solver's linear model.

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::engine {

struct ConstraintRow {
  std::vector<double> coefficients;
  std::string relation;
  double constant = 0;
};
std::vector<ConstraintRow> negated_constraint_rows(const std::vector<ConstraintRow>& first,
                                                   const std::vector<ConstraintRow>& second, std::size_t begin,
                                                   std::size_t end);

}  // namespace quorvel::engine
