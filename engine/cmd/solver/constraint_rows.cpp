/*
 * Builds each row from two parallel lists: coefficients and sign-flipped constant from the first,
 * relation from the second. Indexes past either list are ignored, so the result may be shorter.
 */
#include "engine/cmd/solver/constraint_rows.hpp"

namespace quorvel::engine {

std::vector<ConstraintRow> negated_constraint_rows(const std::vector<ConstraintRow>& first,
                                                   const std::vector<ConstraintRow>& second, std::size_t begin,
                                                   std::size_t end) {
  std::vector<ConstraintRow> out;
  for (std::size_t i = begin; i < end && i < first.size() && i < second.size(); ++i) {
    out.push_back(ConstraintRow{first[i].coefficients, second[i].relation, -first[i].constant});
  }
  return out;
}

}  // namespace quorvel::engine
