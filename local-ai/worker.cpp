/*
 * Runs panel jobs on detached threads and hands each result back through a one-message channel. A
 * start function packs its inputs into a callable; worker_start fills the caller's handle, counts
 * the job in the hub and spawns the thread. The thread runs the callable, sends the message,
 * closes the channel, asks for a repaint and then leaves the hub. The panel polls drain_worker,
 * which empties the handle once there is an outcome. The cancel flag is shared by handle and job,
 * so either may go first.
 */
#include "local-ai/worker.hpp"

#include <pthread.h>

namespace quorvel::local_ai {

// The wake function runs with the lock held, so shut_down cannot return while a wake is in
// progress. For the same reason the function must not call back into the hub: the mutex is not
// recursive and it would deadlock.
void WakeHub::request_repaint() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (wake_) wake_();
}

void WakeHub::job_started() {
  const std::lock_guard<std::mutex> guard(lock_);
  ++live_;
}

void WakeHub::job_ended() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    --live_;
  }
  idle_.notify_all();
}

int WakeHub::live_jobs() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return live_;
}

void WakeHub::shut_down(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  // The wait gives up the lock, so jobs can still ask for repaints and sign off meanwhile. With no
  // live jobs it returns at once, and after a timeout the target is dropped all the same.
  idle_.wait_for(guard, limit, [&] { return live_ == 0; });
  wake_ = nullptr;
}

namespace {

std::atomic<bool> worker_spawn_fails{false};
std::mutex worker_limits_lock;
HttpLimits worker_limits;

// Returns a copy taken when a job starts, so later changes to the limits do not touch a running
// job.
HttpLimits worker_current_limits() {
  const std::lock_guard<std::mutex> guard(worker_limits_lock);
  return worker_limits;
}

void* worker_thread_entry(void* arg) {
  // Takes ownership first, so the callable and all it captured are freed even when it throws.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  pthread_setname_np(pthread_self(), WORKER_THREAD_NAME);
  try {
    (*body)();
  } catch (...) {
    // Nothing crosses to the window: its drain sees the channel closed.
  }
  return nullptr;
}

// The common start: one channel and flag per job, refused while a job runs.
template <class Body>
StartOutcome worker_start(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub, Body body) {
  // The handle stays set until it is drained or cancelled, so a finished job whose outcome has not
  // been taken still counts as busy.
  if (worker) return StartOutcome::Busy;
  auto [sender, receiver] = plenk::make_reply_channel<WorkerMessage>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  worker.emplace(WorkerHandle{std::move(receiver), cancel});
  // Counted before the thread exists, so shut_down cannot miss a job that is just starting.
  if (hub) hub->job_started();
  // std::function needs a copyable callable, so the sender and the body sit behind shared
  // pointers. That also lets the job release each of them early.
  auto shared_sender = std::make_shared<plenk::ReplySender<WorkerMessage>>(std::move(sender));
  const bool spawned = spawn_worker_thread(
      [hub, cancel, shared_sender, body = std::make_shared<Body>(std::move(body))]() mutable {
        // Its destructor runs on every way out of the job. The repaint comes before the sign-off,
        // so a hub that reads zero has no wake left to come from this job.
        struct EndOfJob {
          std::shared_ptr<WakeHub> hub;
          ~EndOfJob() {
            if (hub) {
              hub->request_repaint();
              hub->job_ended();
            }
          }
        } end_of_job{hub};
        std::optional<WorkerMessage> message;
        // A throwing body leaves the message empty; nothing is sent and the drain finds the
        // channel closed.
        try {
          message.emplace((*body)(*cancel));
        } catch (...) {
        }
        // The inputs (the token among them) go before the repaint.
        body.reset();
        if (message) shared_sender->send(std::move(*message));
        // Released before the repaint, so the drain sees a closed channel at once.
        shared_sender.reset();
      });
  if (!spawned) {
    // Undoes the two steps taken before the spawn, so the caller can try again and the hub does
    // not wait for a job that never ran.
    worker.reset();
    if (hub) hub->job_ended();
    return StartOutcome::SpawnFailed;
  }
  return StartOutcome::Started;
}

}  // namespace

bool spawn_worker_thread(std::function<void()> body) {
  // On the heap because the thread outlives this call; once the thread has started, it is the one
  // that deletes it.
  auto* heap = new std::function<void()>(std::move(body));
  pthread_t thread;
  // The exchange clears the flag as it reads it, so just one spawn fails, with the code
  // pthread_create gives when resources run out.
  const int rc = worker_spawn_fails.exchange(false) ? EAGAIN : pthread_create(&thread, nullptr, worker_thread_entry, heap);
  if (rc != 0) {
    delete heap;
    return false;
  }
  pthread_detach(thread);
  return true;
}

void fail_next_spawn_for_testing() { worker_spawn_fails = true; }

void set_job_http_limits_for_testing(const HttpLimits& limits) {
  const std::lock_guard<std::mutex> guard(worker_limits_lock);
  worker_limits = limits;
}

StartOutcome start_model_listing(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub,
                                 LocalModelSettings settings) {
  if (worker) return StartOutcome::Busy;  // the settings go here, token wiped
  const HttpLimits limits = worker_current_limits();
  // The callable is mutable because the task moves the settings out, so it can run only once.
  return worker_start(worker, hub, [settings = std::move(settings), limits](const std::atomic<bool>& cancel) mutable {
    using Ids = std::vector<std::string>;
    const std::function<core::Result<Ids, std::string>(const std::atomic<bool>&)> task =
        [&](const std::atomic<bool>& flag) { return list_models(std::move(settings), &flag, limits); };
    return WorkerMessage{ModelListMessage{run_request_worker<Ids>(task, cancel)}};
  });
}

StartOutcome start_chat(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub,
                        LocalModelSettings settings, PromptPreview preview) {
  if (worker) return StartOutcome::Busy;
  const HttpLimits limits = worker_current_limits();
  return worker_start(worker, hub,
                      [settings = std::move(settings), preview = std::move(preview), limits](const std::atomic<bool>& cancel) mutable {
                        const std::function<core::Result<CheckedAnswer, std::string>(const std::atomic<bool>&)> task =
                            [&](const std::atomic<bool>& flag) { return ask_model(std::move(settings), preview, &flag, limits); };
                        return WorkerMessage{AnswerMessage{run_request_worker<CheckedAnswer>(task, cancel)}};
                      });
}

StartOutcome start_capture(std::optional<WorkerHandle>& worker, const std::shared_ptr<WakeHub>& hub,
                           std::function<core::Result<ExtractedContent, std::string>(const std::atomic<bool>&)> capture) {
  if (worker) return StartOutcome::Busy;
  return worker_start(worker, hub, [capture = std::move(capture)](const std::atomic<bool>& cancel) {
    // A fault inside the capture throws past this: the job then sends nothing.
    return WorkerMessage{CaptureMessage{capture(cancel)}};
  });
}

DrainResult drain_worker(std::optional<WorkerHandle>& worker) {
  DrainResult out;
  if (!worker) return out;
  std::optional<WorkerMessage> message;
  const plenk::ReplyState state = worker->receiver.try_receive(message);
  // Nothing has arrived yet: the handle stays as it is for the next poll.
  if (state == plenk::ReplyState::Pending) return out;
  // Read before the reset, which gives up the handle's reference to the flag.
  const bool cancelled = worker->cancel->load(std::memory_order_relaxed);
  worker.reset();
  out.taken = true;
  if (cancelled) return out;
  if (state == plenk::ReplyState::Gone) out.disconnected = true;
  else out.message = std::move(message);
  return out;
}

void cancel_worker(std::optional<WorkerHandle>& worker) {
  if (!worker) return;
  // The flag must be set while the handle still points to it. The thread is not waited for, so a
  // new job may overlap with the end of this one.
  worker->cancel->store(true, std::memory_order_relaxed);
  worker.reset();
}

}  // namespace quorvel::local_ai
