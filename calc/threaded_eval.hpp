#pragma once
// Evaluating the formula cells of a large pass on several threads before the pass goes through them
// in order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::calc {

class RecalcContext;

// Evaluates ahead, on `threads` threads (the calling one among them), every cell of the pass whose
// result cannot depend on the order of evaluation (see evaluate_apart), and stores those results in
// the pass; the pass then evaluates the others as it would have, with the same results. Goes over
// the waiting cells in rounds, each reading the results of the rounds before it, while a round
// completes at least `min_round` cells. Gives the entries (their indexes, ascending) that still wait.
std::vector<std::uint32_t> evaluate_ahead(RecalcContext& ctx, unsigned threads, std::size_t min_round);

}  // namespace quorvel::calc
