#pragma once
// Work spread over a few threads started for it, the calling thread among them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/processors.hpp"

namespace quorvel::core {

// The threads for a walk down rows in `pieces` pieces that waits on memory: up to `most` (four unless
// the walk's caller has found more to pay), and the calling one alone for two pieces or fewer.
inline unsigned row_piece_threads(std::size_t pieces, unsigned most = 4) {
  return pieces > 2 ? std::clamp(usable_processors(), 1u, std::max(most, 1u)) : 1u;
}

// The most threads for the filters' and remove duplicates' walks down a long list, which read a
// column's cells and test each row in pieces small enough to stay in a core's own cache.
inline constexpr unsigned LIST_WALK_THREADS = 8;

// Calls task(worker, i) for every i below `count`, on up to `threads` threads (the calling one among
// them, worker 0; the others 1, 2, ...), each taking the next i; rethrows the first exception a task
// threw once all are done. When no more threads can be had, the ones there are share the tasks.
template <class F>
void run_tasks(unsigned threads, std::size_t count, F&& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_lock;
  auto work = [&](unsigned worker) noexcept {
    try {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(worker, i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(error_lock);
      if (!error) error = std::current_exception();
      next.store(count, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work, static_cast<unsigned>(t));
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& h : helpers) h.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace quorvel::core
