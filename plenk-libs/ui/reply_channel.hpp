#pragma once
// A channel that carries one reply from a worker thread to the UI. The worker holds the only
// sender, the UI the only receiver; the UI polls without blocking. A sender released without a
// reply (its thread failed, or never started) leaves the receiver reporting that it is gone.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::plenk {

template <class T>
struct ReplySlot {
  std::mutex lock;
  std::condition_variable ready;
  std::optional<T> reply;
  bool sender_alive = true;
  bool receiver_alive = true;
};

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplySlot<T>> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    release();
    slot_ = std::move(other.slot_);
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { release(); }

  // False when nobody listens any more; the reply is then dropped.
  bool send(T reply) {
    if (!slot_) return false;
    std::unique_lock<std::mutex> guard(slot_->lock);
    if (!slot_->receiver_alive || slot_->reply) return false;
    slot_->reply = std::move(reply);
    guard.unlock();
    slot_->ready.notify_all();
    return true;
  }

 private:
  void release() {
    if (!slot_) return;
    {
      const std::lock_guard<std::mutex> guard(slot_->lock);
      slot_->sender_alive = false;
    }
    slot_->ready.notify_all();
    slot_.reset();
  }
  std::shared_ptr<ReplySlot<T>> slot_;
};

enum class ReplyState { Pending, Ready, Gone };

template <class T>
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<ReplySlot<T>> slot) : slot_(std::move(slot)) {}
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept {
    release();
    slot_ = std::move(other.slot_);
    return *this;
  }
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver() { release(); }

  // Ready with the reply (taken out), Pending while the worker runs, Gone when it ended without one.
  ReplyState try_receive(std::optional<T>& out) {
    const std::lock_guard<std::mutex> guard(slot_->lock);
    return take_locked(out);
  }
  // Blocks up to `limit` for the reply (tests and shutdown paths).
  ReplyState wait_for(std::chrono::milliseconds limit, std::optional<T>& out) {
    std::unique_lock<std::mutex> guard(slot_->lock);
    slot_->ready.wait_for(guard, limit, [&] { return slot_->reply.has_value() || !slot_->sender_alive; });
    return take_locked(out);
  }

 private:
  ReplyState take_locked(std::optional<T>& out) {
    if (slot_->reply) {
      out = std::move(slot_->reply);
      slot_->reply.reset();
      slot_->sender_alive = false;  // one reply per channel
      return ReplyState::Ready;
    }
    return slot_->sender_alive ? ReplyState::Pending : ReplyState::Gone;
  }
  void release() {
    if (!slot_) return;
    const std::lock_guard<std::mutex> guard(slot_->lock);
    slot_->receiver_alive = false;
    slot_->reply.reset();
  }
  std::shared_ptr<ReplySlot<T>> slot_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply_channel() {
  auto slot = std::make_shared<ReplySlot<T>>();
  return {ReplySender<T>(slot), ReplyReceiver<T>(slot)};
}

}  // namespace quorvel::plenk
