#pragma once
// A few threads kept for the whole read of one part, running the tasks of one job at a time: the
// pieces of a run of rows, parsed while the calling thread stores the pieces before them in order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::xlsx {

class RowPool {
 public:
  // Starts up to `helpers` threads; fewer when no more can be had (none: the caller runs every task).
  explicit RowPool(unsigned helpers);
  ~RowPool();
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;

  // Begins a job of `count` tasks, which the helpers take in order of their index. The job before
  // must have been finished.
  void start(std::size_t count, std::function<void(std::size_t)> task);
  // Makes sure task `i` of the job has run: runs it on the calling thread when no helper has taken
  // it, else waits for it; with `help`, running meanwhile later tasks that no helper has begun. An
  // exception the task threw is thrown again here, after finish().
  void await(std::size_t i, bool help = false);
  // Takes no more tasks of the job and waits until the helpers have left it.
  void finish();

 private:
  void work();
  void run_one(std::size_t i);

  std::mutex lock_;
  std::condition_variable wake_;  // a job began, or the pool stops
  std::condition_variable idle_;  // the last helper left a job
  std::vector<std::thread> threads_;
  bool stop_ = false;
  bool open_ = false;  // a job is under way and helpers may join it
  std::uint64_t generation_ = 0;
  unsigned busy_ = 0;  // helpers inside the job

  std::function<void(std::size_t)> task_;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::unique_ptr<std::atomic<std::uint8_t>[]> state_;  // per task: 0 free, 1 running, 2 done
  std::size_t capacity_ = 0;
  std::vector<std::exception_ptr> errors_;
};

}  // namespace quorvel::xlsx
