#pragma once
// When the next frame runs.
//
// The frame driver sleeps until an input event arrives, a repaint falls due, or another thread calls
// `wake()`. A repaint asked for "now" runs the next frame at once; "after N ms" runs it no later than
// N ms from the request (the earliest request wins). With nothing due the driver waits without a
// timeout, so an idle window costs nothing.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace quorvel::ui::platform {

class Scheduler {
 public:
  // `now_ms` reads the driver's clock (milliseconds, monotonic).
  explicit Scheduler(std::function<double()> now_ms);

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

  double now_ms() const { return now_ms_(); }

 private:
  std::function<double()> now_ms_;
  std::optional<double> due_at_;  // absolute ms
  std::atomic<bool> woken_{false};
  mutable std::mutex waker_mutex_;
  std::function<void()> waker_;
};

}  // namespace quorvel::ui::platform
