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
  // A pass that has evaluated nothing yet waits for all its cells: until the first round is over,
  // they are the entries themselves, in order (a list of them all would be megabytes for a large
  // book), those done in the sample skipped. Then `waiting` lists the cells still waiting.
  bool all_entries = ctx.pass.done_count() == 0;
  std::vector<std::uint32_t> waiting;
  if (!all_entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].done) waiting.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::size_t waiting_count = all_entries ? entries.size() : waiting.size();
  // The place in the entries of the i-th cell waiting.
  const auto place = [&](std::size_t i) { return all_entries ? i : std::size_t(waiting[i]); };
  // The cells still waiting after the sample, listed (the entries are no longer all waiting).
  const auto list_waiting = [&] {
    if (!all_entries) return;
    waiting.reserve(waiting_count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].done) waiting.push_back(static_cast<std::uint32_t>(i));
    }
    all_entries = false;
  };
  min_round = std::max<std::size_t>(min_round, 1);
  // Each thread has its own context for all rounds: its shared reads stay valid, as they hold only
  // what the pass has and does not change.
  std::vector<std::unique_ptr<RecalcContext>> apart;
  apart.push_back(std::make_unique<RecalcContext>(ctx, RecalcContext::Apart{}));
  // A pass whose cells mostly read one another (a chain) gains nothing from the threads: a sample of
  // the waiting cells spread over the pass, evaluated here as a first small round, tells so before any
  // thread starts.
  bool worth_threads = true;
  ctx.find_spill_reach();
  if (waiting_count >= AHEAD_SAMPLE * 16) {
    const std::size_t stride = waiting_count / AHEAD_SAMPLE;
    constexpr std::uint32_t sampled_done = ~std::uint32_t(0);
    std::size_t completed = 0;
    for (std::size_t k = 0; k < AHEAD_SAMPLE; ++k) {
      PassCells::Entry& e = entries[place(k * stride)];
      if (!evaluate_apart(*apart[0], e)) continue;
      ctx.pass.mark_done(e);
      if (!all_entries) waiting[k * stride] = sampled_done;
      ++completed;
    }
    if (!all_entries) std::erase(waiting, sampled_done);
    waiting_count -= completed;
    worth_threads = completed * 4 >= AHEAD_SAMPLE;
  }
  if (!worth_threads || waiting_count < min_round) {
    list_waiting();
    return waiting;
  }
  for (unsigned t = 1; t < threads; ++t) apart.push_back(std::make_unique<RecalcContext>(ctx, RecalcContext::Apart{}));

  bool small_round = false;  // a round completed fewer than `min_round` cells
  std::vector<std::size_t> kept_in;  // by slice: the cells still waiting, first in the slice
  std::vector<std::vector<std::uint32_t>> kept_of;  // by slice, the first round over all entries: those cells
  for (std::size_t round = 0; round < MAX_ROUNDS && waiting_count >= min_round; ++round) {
    const std::size_t n = all_entries ? entries.size() : waiting.size();
    // The cells done so far no longer spill where they hold no array: the empty cells beside them
    // read as empty in the rounds after.
    if (round > 0) ctx.find_spill_reach();
    const std::size_t slice = (n + threads * SLICES_PER_THREAD - 1) / (threads * SLICES_PER_THREAD);
    const std::size_t slices = (n + slice - 1) / slice;
    // The pass and its results do not change while the threads run: each writes only the results
    // of its own cells (marked ahead, not done until the round is over).
    core::run_tasks(threads, slices, [&](unsigned worker, std::size_t s) {
      const std::size_t end = std::min(n, (s + 1) * slice);
      // The cells of the slice read the results of the slice's cells evaluated before them.
      RecalcContext& own = *apart[worker];
      own.set_apart_slice(place(s * slice), place(end - 1));
      for (std::size_t i = s * slice; i < end; ++i) {
        PassCells::Entry& e = entries[place(i)];
        if (!e.done) evaluate_apart(own, e);
      }
      own.set_apart_slice(1, 0);
    });
    // Then the results are the pass's, slice by slice side by side (each thread writes the entries of
    // its slices only), and the cells left wait in order.
    kept_in.assign(slices, 0);
    if (all_entries) kept_of.assign(slices, {});
    core::run_tasks(threads, slices, [&](unsigned, std::size_t s) {
      const std::size_t begin = s * slice;
      const std::size_t end = std::min(n, begin + slice);
      std::size_t kept = begin;
      for (std::size_t i = begin; i < end; ++i) {
        PassCells::Entry& e = entries[place(i)];
        if (e.ahead) {
          PassCells::settle_ahead(e);
        } else if (all_entries) {
          if (!e.done) kept_of[s].push_back(static_cast<std::uint32_t>(i));
        } else {
          waiting[kept++] = waiting[i];
        }
      }
      kept_in[s] = all_entries ? kept_of[s].size() : kept - begin;
    });
    std::size_t kept = 0;
    if (all_entries) {
      for (std::size_t s = 0; s < slices; ++s) kept += kept_in[s];
      waiting.reserve(kept);
      for (const auto& k : kept_of) waiting.insert(waiting.end(), k.begin(), k.end());
      std::vector<std::vector<std::uint32_t>>().swap(kept_of);
      all_entries = false;
    } else {
      for (std::size_t s = 0; s < slices; ++s) {
        const std::size_t begin = s * slice;
        if (kept != begin) {
          std::copy_n(waiting.begin() + static_cast<std::ptrdiff_t>(begin), kept_in[s],
                      waiting.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        kept += kept_in[s];
      }
      waiting.resize(kept);
    }
    const std::size_t completed = waiting_count - kept;
    ctx.pass.add_done_count(completed);
    waiting_count = kept;
    // A round that completes few cells may still have given the next one what it waits for (a
    // few totals that many lookups read): one such round is followed by another, a second ends it.
    if (completed < min_round && (completed == 0 || small_round)) break;
    small_round = small_round || completed < min_round;
  }
  list_waiting();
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
