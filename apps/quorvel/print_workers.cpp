/*
 * Runs printing and printer discovery away from the calling thread and hands each answer back
 * through a channel. submit_print starts a worker, then lists its thread handle with a shared end
 * flag under submissions_lock. Before a worker is listed, those that have ended are joined and
 * dropped; join_print_submissions waits for the rest at exit. Discovery threads are detached and
 * not listed, so the exit doesn't wait for them.
 */
#include "apps/quorvel/print_workers.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/log.hpp"

namespace quorvel::app {

namespace {

enum class WorkerEnd : int { Running, Finished, Failed };

// The worker and the list share the flag. The thread must be joined before its entry is destroyed,
// since the destructor of a joinable std::thread ends the process.
struct Submission {
  std::thread thread;
  std::shared_ptr<std::atomic<WorkerEnd>> end;
};

std::mutex submissions_lock;
// Never freed: destroying a handle of a thread that still runs would end the process.
std::vector<Submission>& submissions() {
  static std::vector<Submission>* const list = std::make_unique<std::vector<Submission>>().release();
  return *list;
}

// With the lock held: threads that have ended leave the list.
void prune_finished_submissions() {
  auto& list = submissions();
  auto it = std::stable_partition(list.begin(), list.end(), [](const Submission& s) {
    return s.end->load() == WorkerEnd::Running;
  });
  for (auto done = it; done != list.end(); ++done) done->thread.join();  // already ended: no wait
  list.erase(it, list.end());
}

// The hook is read on the worker thread without a lock, so a test must set it before it submits.
core::Result<std::string, std::string> run_print(std::string_view pdf, const plenk::PrintJob& job) {
  const auto& hooks = detail::print_worker_hooks();
  return hooks.print ? hooks.print(pdf, job) : plenk::print_pdf(pdf, job);
}

std::vector<plenk::PrinterInfo> run_list() {
  const auto& hooks = detail::print_worker_hooks();
  return hooks.list ? hooks.list() : plenk::list_printers();
}

}  // namespace

namespace detail {
PrintWorkerHooks& print_worker_hooks() {
  static PrintWorkerHooks hooks;
  return hooks;
}
std::size_t listed_submissions() {
  const std::lock_guard<std::mutex> guard(submissions_lock);
  return submissions().size();
}
}  // namespace detail

plenk::PrintJob print_job_for(const ui::PrintSettings& settings) {
  plenk::PrintJob job;
  job.title = "Ombrisk document";
  job.printer = settings.printer;
  // 0 copies becomes 1, and 5000 becomes 999.
  job.copies = std::clamp<std::uint32_t>(settings.copies, 1, 999);
  job.collate = true;
  job.scaling = plenk::Scaling::ShrinkToFit;
  job.grayscale = settings.grayscale;
  job.duplex = settings.duplex;
  return job;
}

plenk::ReplyReceiver<ui::PrintReply> submit_print(std::string pdf, ui::PrintSettings settings) {
  auto [sender, receiver] = plenk::make_reply_channel<ui::PrintReply>();
  auto end = std::make_shared<std::atomic<WorkerEnd>>(WorkerEnd::Running);
  try {
    std::thread thread([sender = std::move(sender), settings = std::move(settings), pdf = std::move(pdf), end]() mutable {
      core::set_thread_name("print-submit");
      const bool ok = core::run_reporting_failures([&] {
        const plenk::PrintJob job = print_job_for(settings);
        auto result = run_print(pdf, job);
        ui::PrintReply reply;
        reply.ok = result.ok();
        // A print that returns an error is still a normal end: its text travels in the reply, and
        // the flag becomes Failed only when run_reporting_failures returns false.
        reply.text = result.ok() ? std::move(*result) : std::move(result.error());
        sender.send(std::move(reply));
      });
      // The job, the bytes and the sender go before the thread counts as ended.
      { auto released = std::move(sender); }
      pdf = std::string();
      end->store(ok ? WorkerEnd::Finished : WorkerEnd::Failed);
    });
    const std::lock_guard<std::mutex> guard(submissions_lock);
    prune_finished_submissions();
    // The worker may have ended before it is listed; its entry then stays until a later submission
    // or the exit joins it.
    submissions().push_back({std::move(thread), std::move(end)});
  } catch (const std::system_error&) {
    // No thread: the work and its sender are gone, and the receiver says so.
  }
  // The explicit move is needed, because a structured binding isn't moved implicitly on return.
  return std::move(receiver);
}

plenk::ReplyReceiver<std::vector<plenk::PrinterInfo>> discover_printers() {
  auto [sender, receiver] = plenk::make_reply_channel<std::vector<plenk::PrinterInfo>>();
  try {
    std::thread([sender = std::move(sender)]() mutable {
      core::set_thread_name("print-discovery");
      core::run_reporting_failures([&] { sender.send(run_list()); });
    }).detach();
  } catch (const std::system_error&) {
  }
  return std::move(receiver);
}

void join_print_submissions() {
  std::vector<Submission> taken;
  {
    const std::lock_guard<std::mutex> guard(submissions_lock);
    // The list is emptied under the lock but joined outside it, so a long print doesn't hold up
    // other users of the list.
    taken.swap(submissions());
  }
  for (Submission& s : taken) {
    s.thread.join();
    // Read after the join, when the worker's final store is sure to have happened.
    if (s.end->load() == WorkerEnd::Failed) {
      QUORVEL_LOG_ERROR("quorvel::print", "the print worker stopped unexpectedly during shutdown");
    }
  }
}

}  // namespace quorvel::app
