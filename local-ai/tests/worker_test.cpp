// Jobs on their threads: one message each, cancellation, spawn failures, the repaint hub.
#include "local-ai/worker.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "local-ai/tests/support/local_server.hpp"

namespace quorvel::local_ai {
namespace {

using nlohmann::json;
using test_support::ScriptedServer;
using namespace std::chrono_literals;

// Waits (polling like the window) until the drain takes an outcome.
DrainResult worker_wait(std::optional<WorkerHandle>& worker, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    DrainResult d = drain_worker(worker);
    // Taken is also set for dropped and disconnected outcomes, so callers still have to look at
    // the message.
    if (d.taken) return d;
    std::this_thread::sleep_for(5ms);
  }
  // On a timeout the result has taken false, so a job that hangs fails the caller's check and does
  // not block the test run.
  return {};
}

bool worker_hub_idle(WakeHub& hub, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (hub.live_jobs() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  // Reads the count once more, so a job that ended just as the time ran out still counts as idle.
  return hub.live_jobs() == 0;
}

LocalModelSettings worker_settings(std::uint16_t port) {
  LocalModelSettings s;
  s.port = port;
  s.model = "m";
  return s;
}

TEST(WorkerTest, ListingSendsOneMessageAndAsksForARepaint) {
  ScriptedServer server(json::object({{"body", json{{"data", json::array({json{{"id", "m"}}})}}.dump()}}));
  // Atomic because the wake function runs on the worker's thread while the test reads the count.
  std::atomic<int> repaints{0};
  auto hub = std::make_shared<WakeHub>([&] { ++repaints; });
  std::optional<WorkerHandle> worker;
  ASSERT_EQ(start_model_listing(worker, hub, worker_settings(server.port())), StartOutcome::Started);
  // One job at a time: a second start is refused and changes nothing.
  EXPECT_EQ(start_model_listing(worker, hub, worker_settings(server.port())), StartOutcome::Busy);
  const DrainResult d = worker_wait(worker);
  ASSERT_TRUE(d.taken);
  ASSERT_TRUE(d.message);
  const auto* list = std::get_if<ModelListMessage>(&*d.message);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->result.ok());
  EXPECT_EQ(*list->result, std::vector<std::string>{"m"});
  EXPECT_FALSE(worker);
  // The message can be drained before the job asks for its repaint. The job leaves the hub after
  // that request, so once the hub is idle the repaint count is final.
  EXPECT_TRUE(worker_hub_idle(*hub, 2s));
  EXPECT_EQ(repaints.load(), 1);
  // A single request also proves that the refused second start sent nothing.
  EXPECT_EQ(server.records().size(), 1u);
}

TEST(WorkerTest, CancelEndsAStalledRequestAtOnce) {
  ScriptedServer server(json::object({{"stall", "head"}}));
  auto hub = std::make_shared<WakeHub>();
  std::optional<WorkerHandle> worker;
  PromptPreview preview;
  preview.preview = "{}";
  ASSERT_EQ(start_chat(worker, hub, worker_settings(server.port()), preview), StartOutcome::Started);
  // Let the request reach the server, then cancel; a new job may start at once.
  for (int i = 0; i < 400 && server.records().empty(); ++i) std::this_thread::sleep_for(5ms);
  // Makes sure the request is in flight. Without this, a job cancelled before it sent anything
  // would pass too. The loop above allows up to 400 waits of 5 ms, about 2 s.
  ASSERT_EQ(server.records().size(), 1u);
  cancel_worker(worker);
  // The handle is emptied at once while the thread is still winding down; the job keeps its own
  // reference to the flag.
  EXPECT_FALSE(worker);
  // The server stalls for 30 s; the job sees the flag within a poll slice.
  EXPECT_TRUE(worker_hub_idle(*hub, 1s));
}

TEST(WorkerTest, CancelledOutcomesAreDropped) {
  auto hub = std::make_shared<WakeHub>();
  std::optional<WorkerHandle> worker;
  std::atomic<bool> release{false};
  ASSERT_EQ(start_capture(worker, hub,
                          [&](const std::atomic<bool>&) -> core::Result<ExtractedContent, std::string> {
                            while (!release) std::this_thread::sleep_for(1ms);
                            return ExtractedContent{"late", {}};
                          }),
            StartOutcome::Started);
  // Sets the flag directly because cancel_worker would also empty the handle, leaving nothing to
  // drain.
  worker->cancel->store(true);
  release = true;
  // Once the hub is idle the message has been sent, so a single drain is enough. It also means the
  // job has finished with the local variables it captured by reference.
  ASSERT_TRUE(worker_hub_idle(*hub, 2s));
  const DrainResult d = drain_worker(worker);
  EXPECT_TRUE(d.taken);
  // The capture ignored the flag and its "late" content was sent; it is the drain that drops it.
  EXPECT_FALSE(d.message);
  EXPECT_FALSE(d.disconnected);
}

TEST(WorkerTest, RunRequestWorkerOutcomes) {
  using R = core::Result<int, std::string>;
  std::atomic<bool> cancel{true};
  bool ran = false;
  std::function<R(const std::atomic<bool>&)> task = [&](const std::atomic<bool>&) -> R {
    ran = true;
    return 1;
  };
  // With the flag already set the task must not be called at all, which `ran` confirms.
  EXPECT_EQ(run_request_worker<int>(task, cancel).error(), CANCELLED_TEXT);
  EXPECT_FALSE(ran);
  cancel = false;
  EXPECT_EQ(*run_request_worker<int>(task, cancel), 1);
  // A task that finished after the flag was set still ends cancelled.
  std::function<R(const std::atomic<bool>&)> late = [&](const std::atomic<bool>&) -> R {
    cancel = true;
    return 2;
  };
  EXPECT_EQ(run_request_worker<int>(late, cancel).error(), CANCELLED_RUNNING_TEXT);
  // The flag must be cleared again, or the exception below would be reported as a cancellation and
  // not as a failed task.
  cancel = false;
  std::function<R(const std::atomic<bool>&)> throws = [](const std::atomic<bool>&) -> R { throw std::runtime_error("x"); };
  EXPECT_EQ(run_request_worker<int>(throws, cancel).error(), TASK_FAILED_TEXT);
}

TEST(WorkerTest, AJobThatFailsSendsNothing) {
  auto hub = std::make_shared<WakeHub>();
  std::optional<WorkerHandle> worker;
  ASSERT_EQ(start_capture(worker, hub,
                          [](const std::atomic<bool>&) -> core::Result<ExtractedContent, std::string> {
                            throw std::runtime_error("fault");
                          }),
            StartOutcome::Started);
  // The exception ends the job before it sends, the channel closes empty, and the drain reports
  // that as disconnected.
  const DrainResult d = worker_wait(worker);
  EXPECT_TRUE(d.taken);
  EXPECT_TRUE(d.disconnected);
}

TEST(WorkerTest, SpawnFailureLeavesTheHandleEmpty) {
  auto hub = std::make_shared<WakeHub>();
  std::optional<WorkerHandle> worker;
  fail_next_spawn_for_testing();
  // Port 1 is never contacted, because no thread starts.
  EXPECT_EQ(start_model_listing(worker, hub, worker_settings(1)), StartOutcome::SpawnFailed);
  EXPECT_FALSE(worker);
  // The job was counted before the spawn was tried, so a zero here shows that the failure path
  // took the count back.
  EXPECT_EQ(hub->live_jobs(), 0);
}

TEST(WorkerTest, ThreadIsNamed) {
  auto hub = std::make_shared<WakeHub>();
  std::optional<WorkerHandle> worker;
  std::string name;
  ASSERT_EQ(start_capture(worker, hub,
                          [&](const std::atomic<bool>&) -> core::Result<ExtractedContent, std::string> {
                            // Linux allows 16 bytes for a thread name with its terminator; this
                            // one needs 15, so it comes back whole.
                            char buffer[32] = {};
                            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                            name = buffer;
                            return ExtractedContent{};
                          }),
            StartOutcome::Started);
  ASSERT_TRUE(worker_wait(worker).taken);
  EXPECT_EQ(name, "plenk-local-ai");
}

TEST(WorkerTest, ShutDownStopsWakesAfterItsWait) {
  std::atomic<int> repaints{0};
  auto hub = std::make_shared<WakeHub>([&] { ++repaints; });
  std::optional<WorkerHandle> worker;
  std::atomic<bool> release{false};
  // The job cannot end until `release` is set, which forces shut_down to use up its whole wait.
  ASSERT_EQ(start_capture(worker, hub,
                          [&](const std::atomic<bool>&) -> core::Result<ExtractedContent, std::string> {
                            while (!release) std::this_thread::sleep_for(1ms);
                            return ExtractedContent{};
                          }),
            StartOutcome::Started);
  const auto start = std::chrono::steady_clock::now();
  hub->shut_down(200ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The 10 ms below the limit leave room for timer inaccuracy.
  EXPECT_GE(waited, 190ms);
  // Released only after shut_down, so the job's repaint request meets a hub that has no target any
  // more.
  release = true;
  ASSERT_TRUE(worker_hub_idle(*hub, 2s));
  EXPECT_EQ(repaints.load(), 0);  // the window was gone when the job ended
}

}  // namespace
}  // namespace quorvel::local_ai
