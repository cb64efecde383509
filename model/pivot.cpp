/*
 * Gives callers a pivot table with the header's member defaults.
 */
#include "model/pivot.hpp"

namespace quorvel::model {

PivotTable default_pivot_table() { return PivotTable{}; }

}  // namespace quorvel::model
