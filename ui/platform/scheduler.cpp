/*
 * Holds two reasons to run a frame: the earliest repaint time and a flag raised by wake(). The
 * driver reads both through wait_timeout_ms(), then frame_started() clears what that frame serves.
 * The repaint time has no lock, so other threads must come in through wake().
 */
#include "ui/platform/scheduler.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::ui::platform {

Scheduler::Scheduler(std::function<double()> now_ms) : now_ms_(std::move(now_ms)) {}

Scheduler::~Scheduler() {
  std::shared_ptr<WakeHandle> handle;
  {
    // Released before lock_ is taken: WakeHandle::wake() takes waker_mutex_ while holding lock_,
    // so nesting them the other way here could deadlock.
    std::lock_guard lock(waker_mutex_);
    handle = std::move(handle_);
  }
  if (handle) {
    std::lock_guard lock(handle->lock_);
    handle->scheduler_ = nullptr;
  }
}

std::shared_ptr<WakeHandle> Scheduler::wake_handle() {
  std::lock_guard lock(waker_mutex_);
  if (!handle_) {
    handle_ = std::make_shared<WakeHandle>();
    handle_->scheduler_ = this;
  }
  return handle_;
}

void WakeHandle::wake() {
  std::lock_guard lock(lock_);
  if (scheduler_ != nullptr) scheduler_->wake();
}

void Scheduler::request_repaint() { request_repaint_after(0); }

void Scheduler::request_repaint_after(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  const double at = now_ms_() + ms;
  // With 500 pending, 700 changes nothing and 450 replaces it.
  if (!due_at_ || at < *due_at_) due_at_ = at;
}

std::optional<double> Scheduler::wait_timeout_ms() const {
  if (woken_.load()) return 0.0;
  if (!due_at_) return std::nullopt;
  return std::max(0.0, *due_at_ - now_ms_());
}

bool Scheduler::due() const {
  auto t = wait_timeout_ms();
  return t && *t <= 0;
}

void Scheduler::frame_started() {
  woken_.store(false);
  // A wait may end up to a millisecond early (SDL counts whole milliseconds): that frame serves it.
  if (due_at_ && *due_at_ <= now_ms_() + 1.0) due_at_.reset();
}

void Scheduler::wake() {
  // Raised before the waker runs, so the wait it ends finds a timeout of 0.
  woken_.store(true);
  std::lock_guard lock(waker_mutex_);
  // Runs under waker_mutex_, so the waker must not call wake() or set_waker() itself.
  if (waker_) waker_();
}

void Scheduler::set_waker(std::function<void()> waker) {
  std::lock_guard lock(waker_mutex_);
  waker_ = std::move(waker);
}

}  // namespace quorvel::ui::platform
