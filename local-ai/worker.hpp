#pragma once
// Jobs of the local AI panel, each on a detached thread named "plenk-local-ai": a model listing, a
// chat request or a content capture. A job sends one message back and asks for a repaint; the panel
// takes it without blocking. A shared flag cancels a job; a request looks at it every 40 ms.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "local-ai/excerpts.hpp"
#include "local-ai/http.hpp"
#include "local-ai/prompt.hpp"
#include "local-ai/reply.hpp"
#include "plenk-libs/ui/reply_channel.hpp"

namespace quorvel::local_ai {

inline constexpr const char* WORKER_THREAD_NAME = "plenk-local-ai";

inline constexpr std::string_view SPAWN_ERROR = "Could not start the local AI worker.";
inline constexpr std::string_view CANCELLED_TEXT = "Cancelled.";
inline constexpr std::string_view RUNTIME_ERROR = "Could not start the local request worker.";
inline constexpr std::string_view CANCELLED_RUNNING_TEXT = "Cancelled. The local server may still be stopping inference.";
inline constexpr std::string_view TASK_FAILED_TEXT = "The local request worker stopped unexpectedly.";
inline constexpr std::string_view WORKER_GONE_TEXT = "The local AI worker stopped unexpectedly.";

struct AnswerMessage {
  core::Result<CheckedAnswer, std::string> result;
};
struct ModelListMessage {
  core::Result<std::vector<std::string>, std::string> result;
};
struct CaptureMessage {
  core::Result<ExtractedContent, std::string> result;
};
using WorkerMessage = std::variant<AnswerMessage, ModelListMessage, CaptureMessage>;

// Where jobs ask for a repaint. The window connects it; at exit it waits a short while for live
// jobs and then disconnects, so no job wakes a window that is gone.
class WakeHub {
 public:
  explicit WakeHub(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
  void request_repaint();
  void job_started();
  void job_ended();
  int live_jobs() const;
  // Waits up to `limit` for the live jobs to end, then drops the repaint target.
  void shut_down(std::chrono::milliseconds limit);

 private:
  mutable std::mutex lock_;
  std::condition_variable idle_;
  std::function<void()> wake_;
  int live_ = 0;
};

struct WorkerHandle {
  plenk::ReplyReceiver<WorkerMessage> receiver;
  std::shared_ptr<std::atomic<bool>> cancel;
};

enum class StartOutcome { Started, Busy, SpawnFailed };

// Starts a thread named WORKER_THREAD_NAME running `body` and detaches it; false when it cannot.
bool spawn_worker_thread(std::function<void()> body);
// Makes the next spawn fail (the path a failed thread start takes).
void fail_next_spawn_for_testing();

// The transport task under the cancel flag: "Cancelled." before it starts, the running-cancel text
// when the flag was set by the time it returns, the failure text when it threw.
template <class T>
core::Result<T, std::string> run_request_worker(const std::function<core::Result<T, std::string>(const std::atomic<bool>&)>& task,
                                                const std::atomic<bool>& cancel) {
  if (cancel.load(std::memory_order_relaxed)) return core::Err{std::string(CANCELLED_TEXT)};
  try {
    auto result = task(cancel);
    if (cancel.load(std::memory_order_relaxed)) return core::Err{std::string(CANCELLED_RUNNING_TEXT)};
    return result;
  } catch (...) {
    if (cancel.load(std::memory_order_relaxed)) return core::Err{std::string(CANCELLED_RUNNING_TEXT)};
    return core::Err{std::string(TASK_FAILED_TEXT)};
  }
}

// Test hooks: limits of the requests jobs make.
void set_job_http_limits_for_testing(const HttpLimits& limits);

StartOutcome start_model_listing(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub,
                                 LocalModelSettings settings);
StartOutcome start_chat(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub,
                        LocalModelSettings settings, PromptPreview preview);
// A capture job: `capture` runs on the worker thread with the cancel flag; throwing sends nothing.
StartOutcome start_capture(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub,
                           std::function<core::Result<ExtractedContent, std::string>(const std::atomic<bool>&)> capture);

// What the panel's drain took: nothing yet, the worker's message, or the end of a worker that sent
// none. Outcomes of cancelled jobs are dropped (the panel is idle afterwards either way).
struct DrainResult {
  bool taken = false;                    // the panel became idle
  bool disconnected = false;             // the worker ended without a message
  std::optional<WorkerMessage> message;  // present unless dropped or disconnected
};
DrainResult drain_worker(std::optional<WorkerHandle>& worker);

// Sets the cancel flag and forgets the job; its message, if any comes, is lost.
void cancel_worker(std::optional<WorkerHandle>& worker);

}  // namespace quorvel::local_ai
