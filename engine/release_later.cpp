/*
 * Frees handed-over objects on one background thread, so that callers pay only for a push under a
 * lock. Until shutdown a hand-over queues the object and counts it; the worker swaps out the whole
 * queue, destroys it and then raises the freed count that waiting callers watch. One mutex guards
 * the queue, both counts and the stop flag, and one condition variable wakes worker and waiters
 * alike.
 */
#include "engine/release_later.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::engine {

namespace {

class ReleaseThread {
 public:
  ReleaseThread() = default;
  ReleaseThread(const ReleaseThread&) = delete;
  ReleaseThread& operator=(const ReleaseThread&) = delete;
  ~ReleaseThread() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void hand_over(std::unique_ptr<ReleasedObject> object) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;  // freed here, at once
      pending_.push_back(std::move(object));
      ++handed_;
      if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
  }

  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The target is fixed on entry, so later hand-overs do not prolong the wait.
    const std::uint64_t target = handed_;
    wake_.wait(lock, [&] { return freed_ >= target || !worker_.joinable(); });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      // Stopping alone does not end the loop: objects still queued are freed first.
      if (pending_.empty()) return;
      std::vector<std::unique_ptr<ReleasedObject>> batch;
      batch.swap(pending_);
      // Destructors run without the lock, so a slow one does not block hand-overs and one that
      // hands over another object does not deadlock.
      lock.unlock();
      const std::size_t count = batch.size();
      batch.clear();
      lock.lock();
      freed_ += count;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::unique_ptr<ReleasedObject>> pending_;
  std::uint64_t handed_ = 0, freed_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

ReleaseThread& release_thread() {
  static ReleaseThread thread;
  return thread;
}

}  // namespace

void release_object_later(std::unique_ptr<ReleasedObject> object) {
  if (object) release_thread().hand_over(std::move(object));
}

void wait_for_releases() { release_thread().wait(); }

}  // namespace quorvel::engine
