#pragma once
// When the next frame runs.
//
// The frame driver sleeps until an input event arrives, a repaint falls due, or another thread calls
// `wake()`. A repaint asked for "now" runs the next frame at once; "after N ms" runs it no later than
// N ms from the request (the earliest request wins). With nothing due the driver waits without a
// timeout, so an idle window costs nothing.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel::ui::platform {

class Scheduler;

// Wakes a scheduler from another thread, and does nothing once the scheduler is gone: a thread that
// outlives its window holds one of these, never the scheduler itself.
class WakeHandle {
 public:
  void wake();

 private:
  friend class Scheduler;
  std::mutex lock_;
  Scheduler* scheduler_ = nullptr;
};

class Scheduler {
 public:
  // `now_ms` reads the driver's clock (milliseconds, monotonic).
  explicit Scheduler(std::function<double()> now_ms);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void request_repaint();
  void request_repaint_after(double ms);

  // How long the driver may wait for events: 0 when a repaint is due, none when nothing is due.
  std::optional<double> wait_timeout_ms() const;
  // Whether a frame must run now (a repaint is due, or a wake arrived).
  bool due() const;
  // Called by the driver when a frame starts: the requests it served are dropped.
  void frame_started();

  // From any thread: ends the driver's wait and runs a frame. `set_waker` installs the backend's way
  // of ending a wait (an SDL user event); without one, the request is kept for the next wait.
  void wake();
  void set_waker(std::function<void()> waker);
  // The handle another thread keeps to wake this scheduler (the same one each call).
  std::shared_ptr<WakeHandle> wake_handle();

  double now_ms() const { return now_ms_(); }

 private:
  std::function<double()> now_ms_;
  std::optional<double> due_at_;  // absolute ms
  std::atomic<bool> woken_{false};
  mutable std::mutex waker_mutex_;
  std::function<void()> waker_;
  std::shared_ptr<WakeHandle> handle_;  // made on the first call of wake_handle(), guarded by waker_mutex_
};

}  // namespace quorvel::ui::platform
