/*
 * Shares the tasks of one job between helper threads and the caller. start() publishes the job
 * under the lock and wakes the helpers, which draw indexes from next_ until it passes count_. The
 * caller awaits tasks by index and may run them itself, so a task's state decides who runs it.
 * finish() closes the job and has to come before the next start(), which replaces the task and
 * states that helpers use without the lock.
 */
#include "xlsx/read_rows_pool.hpp"

#include <system_error>
#include <utility>

namespace quorvel::xlsx {

namespace {
constexpr std::uint8_t FREE = 0, RUNNING = 1, DONE = 2;
}  // namespace

RowPool::RowPool(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this] {
        std::uint64_t seen = 0;
        for (;;) {
          {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [&] { return stop_ || (open_ && generation_ != seen); });
            if (stop_) return;
            // Keeps a helper from joining the same job twice.
            seen = generation_;
            ++busy_;
          }
          work();
          const std::lock_guard<std::mutex> hold(lock_);
          if (--busy_ == 0) idle_.notify_all();
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
}

RowPool::~RowPool() {
  finish();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RowPool::start(std::size_t count, std::function<void(std::size_t)> task) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (count > capacity_) {
      state_ = std::make_unique<std::atomic<std::uint8_t>[]>(count);
      capacity_ = count;
    }
    for (std::size_t i = 0; i < count; ++i) state_[i].store(FREE, std::memory_order_relaxed);
    errors_.assign(count, nullptr);
    task_ = std::move(task);
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    open_ = true;
    ++generation_;
  }
  if (!threads_.empty()) wake_.notify_all();
}

void RowPool::work() {
  for (;;) {
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= count_) return;
    run_one(i);
  }
}

void RowPool::run_one(std::size_t i) {
  std::uint8_t expected = FREE;
  // next_ and await() can both reach a task; only the thread that turns FREE into RUNNING runs it.
  if (!state_[i].compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) return;
  try {
    task_(i);
  } catch (...) {
    errors_[i] = std::current_exception();
  }
  // Publishes the task's results and errors_[i] to the thread that reads DONE in await().
  state_[i].store(DONE, std::memory_order_release);
  state_[i].notify_all();
}

void RowPool::await(std::size_t i, bool help) {
  run_one(i);
  for (std::uint8_t s; (s = state_[i].load(std::memory_order_acquire)) != DONE;) {
    if (help && next_.load(std::memory_order_relaxed) < count_) {
      const std::size_t later = next_.fetch_add(1, std::memory_order_relaxed);
      if (later < count_) {
        run_one(later);
        continue;
      }
    }
    state_[i].wait(s);
  }
  if (errors_[i]) {
    const std::exception_ptr error = errors_[i];
    // Helpers must leave the job before unwinding destroys what the task may refer to.
    finish();
    std::rethrow_exception(error);
  }
}

void RowPool::finish() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!open_) return;
  // Closed under the lock, so a helper waking late cannot join after the wait.
  open_ = false;
  next_.store(count_, std::memory_order_relaxed);
  idle_.wait(hold, [&] { return busy_ == 0; });
}

}  // namespace quorvel::xlsx
