#include "xlsx/read_rows_heap.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorvel::xlsx {
namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

constexpr std::uintptr_t ROWS_HEAP_HUGE_PAGE = 2u << 20;
// Faulted in at a time, so that the thread stops soon when asked.
constexpr std::uintptr_t STEP = 4 * ROWS_HEAP_HUGE_PAGE;

std::uintptr_t heap_end_down() { return reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(ROWS_HEAP_HUGE_PAGE - 1); }

}  // namespace

HeapAhead::HeapAhead(bool large) {
  if (!large) return;
  // From where HeapOnHugePages begins to advise the heap's growth.
  done_ = target_ = (reinterpret_cast<std::uintptr_t>(sbrk(0)) + ROWS_HEAP_HUGE_PAGE - 1) & ~(ROWS_HEAP_HUGE_PAGE - 1);
  try {
    thread_ = std::thread([this] { run(); });
    active_ = true;
  } catch (const std::system_error&) {
  }
}

HeapAhead::~HeapAhead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void HeapAhead::grown() {
  if (!active_) return;
  const std::uintptr_t end = heap_end_down();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (end <= target_) return;
    target_ = end;
  }
  wake_.notify_one();
}

void HeapAhead::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] { return stop_ || target_ > done_; });
    if (stop_) return;
    const std::uintptr_t from = done_;
    const std::uintptr_t to = std::min(target_, from + STEP);
    hold.unlock();
    // Pages the heap no longer holds (it was trimmed) fail and are passed over.
    const int r = madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    const bool unsupported = r != 0 && errno == EINVAL;
    hold.lock();
    done_ = to;
    if (unsupported) return;
  }
}

}  // namespace quorvel::xlsx
