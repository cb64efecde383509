#include "calc/threaded_eval.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "calc/cell_eval.hpp"
#include "core/run_tasks.hpp"
#include "calc/shared_reads.hpp"

namespace quorvel::calc {

namespace {

// A round stops here even if it still completes many cells (a chain of long rounds costs more
// than the pass saves).
constexpr std::size_t MAX_ROUNDS = 16;
// The waiting cells of a round go to the threads in contiguous slices of key order, so that
// neighbouring cells share reads and running folds; several slices a thread even out the load.
constexpr std::size_t SLICES_PER_THREAD = 8;
// The cells evaluated first on the calling thread to tell whether the pass is worth the threads; at
// least a quarter of them must be done apart.
constexpr std::size_t AHEAD_SAMPLE = 64;

void add_stats(SharedReadStats& to, const SharedReadStats& from) {
  to.reads_shared += from.reads_shared;
  to.indexes_built += from.indexes_built;
  to.groupings_built += from.groupings_built;
  to.folds_extended += from.folds_extended;
  to.calls_reused += from.calls_reused;
}

}  // namespace

std::vector<std::uint32_t> evaluate_ahead(RecalcContext& ctx, unsigned threads, std::size_t min_round) {
  std::vector<PassCells::Entry>& entries = ctx.pass.entries();
  std::vector<std::uint32_t> waiting;
  // A pass that has evaluated nothing yet waits for all its cells: their entries are not read for it.
  if (ctx.pass.done_count() == 0) {
    waiting.resize(entries.size());
    std::iota(waiting.begin(), waiting.end(), std::uint32_t(0));
  } else {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].done) waiting.push_back(static_cast<std::uint32_t>(i));
    }
  }
  min_round = std::max<std::size_t>(min_round, 1);
  // Each thread has its own context for all rounds: its shared reads stay valid, as they hold only
  // what the pass has and does not change.
  std::vector<std::unique_ptr<RecalcContext>> apart;
  apart.push_back(std::make_unique<RecalcContext>(ctx, RecalcContext::Apart{}));
  // A pass whose cells mostly read one another (a chain) gains nothing from the threads: a sample of
  // the waiting cells spread over the pass, evaluated here as a first small round, tells so before any
  // thread starts.
  bool worth_threads = true;
  if (waiting.size() >= AHEAD_SAMPLE * 16) {
    const std::size_t stride = waiting.size() / AHEAD_SAMPLE;
    constexpr std::uint32_t sampled_done = ~std::uint32_t(0);
    std::size_t completed = 0;
    for (std::size_t k = 0; k < AHEAD_SAMPLE; ++k) {
      PassCells::Entry& e = entries[waiting[k * stride]];
      if (!evaluate_apart(*apart[0], e)) continue;
      ctx.pass.mark_done(e);
      waiting[k * stride] = sampled_done;
      ++completed;
    }
    std::erase(waiting, sampled_done);
    worth_threads = completed * 4 >= AHEAD_SAMPLE;
  }
  if (!worth_threads || waiting.size() < min_round) return waiting;
  for (unsigned t = 1; t < threads; ++t) apart.push_back(std::make_unique<RecalcContext>(ctx, RecalcContext::Apart{}));

  std::vector<std::size_t> kept_in;  // by slice: the cells still waiting, first in the slice
  for (std::size_t round = 0; round < MAX_ROUNDS && waiting.size() >= min_round; ++round) {
    const std::size_t n = waiting.size();
    const std::size_t slice = (n + threads * SLICES_PER_THREAD - 1) / (threads * SLICES_PER_THREAD);
    const std::size_t slices = (n + slice - 1) / slice;
    // The pass and its results do not change while the threads run: each writes only the results
    // of its own cells (marked ahead, not done until the round is over).
    core::run_tasks(threads, slices, [&](unsigned worker, std::size_t s) {
      const std::size_t end = std::min(n, (s + 1) * slice);
      // The cells of the slice read the results of the slice's cells evaluated before them.
      RecalcContext& own = *apart[worker];
      own.set_apart_slice(waiting[s * slice], waiting[end - 1]);
      for (std::size_t i = s * slice; i < end; ++i) evaluate_apart(own, entries[waiting[i]]);
      own.set_apart_slice(1, 0);
    });
    // Then the results are the pass's, slice by slice side by side (each thread writes the entries of
    // its slices only), and the cells left wait in order.
    kept_in.assign(slices, 0);
    core::run_tasks(threads, slices, [&](unsigned, std::size_t s) {
      const std::size_t begin = s * slice;
      const std::size_t end = std::min(n, begin + slice);
      std::size_t kept = begin;
      for (std::size_t i = begin; i < end; ++i) {
        PassCells::Entry& e = entries[waiting[i]];
        if (e.ahead) {
          PassCells::settle_ahead(e);
        } else {
          waiting[kept++] = waiting[i];
        }
      }
      kept_in[s] = kept - begin;
    });
    std::size_t kept = 0;
    for (std::size_t s = 0; s < slices; ++s) {
      const std::size_t begin = s * slice;
      if (kept != begin) std::copy_n(waiting.begin() + static_cast<std::ptrdiff_t>(begin), kept_in[s], waiting.begin() + static_cast<std::ptrdiff_t>(kept));
      kept += kept_in[s];
    }
    const std::size_t completed = n - kept;
    ctx.pass.add_done_count(completed);
    waiting.resize(kept);
    if (completed < min_round) break;
  }
  // The arrays the threads read hold values the pass has, unchanged since, and the used ranges they
  // found are the sheets' as they stand: the pass reads them again for the cells left (a total over
  // a whole column read beside the cells of a criteria range).
  for (const auto& c : apart) ctx.used_ranges.insert(c->used_ranges.begin(), c->used_ranges.end());
  if (SharedReads* shared = ctx.shared_reads()) {
    for (const auto& c : apart) {
      if (SharedReads* own = c->shared_reads()) {
        add_stats(shared->stats, own->stats);
        shared->take_arrays(*own);
      }
    }
  }
  // What the contexts built (indexes, groupings, folds) is let go side by side too.
  core::run_tasks(threads, apart.size(), [&](unsigned, std::size_t t) { apart[t].reset(); });
  return waiting;
}

}  // namespace quorvel::calc
