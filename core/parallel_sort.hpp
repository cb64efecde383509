#pragma once
// A stable sort spread over a few threads: pieces of the vector sorted side by side, then merged in
// pairs, round by round, between the vector and a buffer of the same size.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/run_tasks.hpp"

namespace quorvel::core {

// Sorts the elements as std::stable_sort does (equal elements keep their order) on up to `threads`
// threads, the calling one among them; a piece is never smaller than `min_piece` elements, so a short
// vector is sorted on the calling thread alone. `less` is called from several threads at once.
template <class T, class Less>
void parallel_stable_sort(std::vector<T>& items, Less less, unsigned threads, std::size_t min_piece = 32'768) {
  static_assert(std::is_default_constructible_v<T>, "the merge buffer is made of default elements");
  const std::size_t n = items.size();
  const std::size_t pieces = std::min<std::size_t>(threads, n / std::max<std::size_t>(min_piece, 1));
  if (pieces < 2) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<std::size_t> bounds(pieces + 1);
  for (std::size_t p = 0; p <= pieces; ++p) bounds[p] = n * p / pieces;
  T* const data = items.data();
  run_tasks(static_cast<unsigned>(pieces), pieces,
            [&](unsigned, std::size_t p) { std::stable_sort(data + bounds[p], data + bounds[p + 1], less); });

  std::vector<T> buffer(n);
  T* from = data;
  T* to = buffer.data();
  while (bounds.size() > 2) {
    const std::size_t runs = bounds.size() - 1;
    const std::size_t pairs = (runs + 1) / 2;
    run_tasks(static_cast<unsigned>(std::min<std::size_t>(threads, pairs)), pairs, [&](unsigned, std::size_t k) {
      const std::size_t a = bounds[2 * k], b = bounds[std::min(2 * k + 1, runs)], c = bounds[std::min(2 * k + 2, runs)];
      // Taking from the left run first among equal elements keeps the sort stable.
      std::merge(std::make_move_iterator(from + a), std::make_move_iterator(from + b), std::make_move_iterator(from + b),
                 std::make_move_iterator(from + c), to + a, less);
    });
    std::vector<std::size_t> merged;
    merged.reserve(pairs + 1);
    for (std::size_t k = 0; k < runs; k += 2) merged.push_back(bounds[k]);
    merged.push_back(n);
    bounds = std::move(merged);
    std::swap(from, to);
  }
  if (from != data) {
    run_tasks(static_cast<unsigned>(pieces), pieces, [&](unsigned, std::size_t p) {
      const std::size_t a = n * p / pieces, b = n * (p + 1) / pieces;
      std::move(from + a, from + b, data + a);
    });
  }
}

}  // namespace quorvel::core
