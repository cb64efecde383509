#pragma once
// What the formulas of a recalculation shared (calc/shared_reads.hpp), for profiling and tests.

#include <cstdint>

namespace quorvel::calc {

struct SharedReadStats {
  std::uint64_t reads_shared = 0;     // range reads answered with a kept array
  std::uint64_t indexes_built = 0;    // exact-match indexes
  std::uint64_t groupings_built = 0;  // criteria groupings
  std::uint64_t folds_extended = 0;   // running folds continued from the shorter range
  std::uint64_t calls_reused = 0;     // calls answered with a kept call's value
};

}  // namespace quorvel::calc
