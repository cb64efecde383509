/*
 * Tests the step from print settings to a print job, and the threads that submit jobs and look for
 * printers. Most tests put a lambda into the process-wide hooks in place of the spooler, start a
 * worker and follow its receiver: Pending while it runs, Ready with a reply, Gone when the worker
 * ended without one or has nothing more to send. Hooks must be set before the worker starts. The
 * last test uses the real runner and needs a private cupsd.
 */
#include "apps/quorvel/print_workers.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/log.hpp"

namespace quorvel::app::print_workers_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PrintWorkers : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, so that the log lines checked below go to
  // stderr, where they can be captured.
  static void SetUpTestSuite() {
    ::setenv(core::LOG_FILTER_VARIABLE, "info", 1);
    core::init_logging();
    core::disable_log_file();
  }
  void TearDown() override {
    // A submission still running may be using a hook, so the threads are joined before the hooks
    // are cleared.
    join_print_submissions();
    detail::print_worker_hooks() = {};
  }
  // Waits until the submission threads have ended (their replies come just before).
  static void settle() {
    for (int i = 0; i < 1000 && detail::listed_submissions() > 0; ++i) {
      join_print_submissions();
      std::this_thread::sleep_for(1ms);
    }
  }
};

TEST_F(PrintWorkers, JobFromTheSettings) {
  struct Case {
    std::uint32_t copies;
    std::uint32_t printed;
  };
  // Copies are held to 1 through 999: 0 becomes 1, 5000 becomes 999, and 999 itself passes
  // unchanged.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{999, 999}, Case{5000, 999}}) {
    ui::PrintSettings settings;
    settings.copies = c.copies;
    EXPECT_EQ(print_job_for(settings).copies, c.printed) << c.copies;
  }
  ui::PrintSettings settings;
  settings.printer = "Lab 2";
  settings.grayscale = true;
  settings.duplex = plenk::Duplex::ShortEdge;
  const plenk::PrintJob job = print_job_for(settings);
  EXPECT_EQ(job.title, "Ombrisk document");
  EXPECT_EQ(job.printer, "Lab 2");
  // Collating and shrink-to-fit are expected although these settings do not ask for them.
  EXPECT_TRUE(job.collate);
  EXPECT_EQ(job.scaling, plenk::Scaling::ShrinkToFit);
  EXPECT_TRUE(job.grayscale);
  EXPECT_EQ(job.duplex, plenk::Duplex::ShortEdge);
  // Without a chosen printer the job names none, rather than carrying an empty name.
  EXPECT_EQ(print_job_for(ui::PrintSettings{}).printer, std::nullopt);
}

TEST_F(PrintWorkers, SubmissionRepliesFromItsOwnThread) {
  std::string seen_thread;
  std::string seen_pdf;
  // The lambda writes to the test's locals from the worker thread. They are read only after the
  // reply has arrived, which is sent once the hook has returned.
  detail::print_worker_hooks().print = [&](std::string_view pdf,
                                           const plenk::PrintJob& job) -> core::Result<std::string, std::string> {
    seen_thread = std::string(core::thread_name());
    seen_pdf = std::string(pdf);
    // A returned error is an ordinary reply: `ok` is false and the text arrives unchanged. A
    // thrown exception takes another path, tested below.
    if (job.printer == "broken") return core::Err{std::string("the print spooler is not available: x")};
    return std::string("request id is q-7 (1 file(s))");
  };
  auto receiver = submit_print("%PDF-1.7", ui::PrintSettings{});
  std::optional<ui::PrintReply> reply;
  ASSERT_EQ(receiver.wait_for(10s, reply), plenk::ReplyState::Ready);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->text, "request id is q-7 (1 file(s))");
  EXPECT_EQ(seen_thread, "print-submit");
  EXPECT_EQ(seen_pdf, "%PDF-1.7");

  ui::PrintSettings broken;
  broken.printer = "broken";
  auto failed = submit_print("%PDF", broken);
  // Cleared so that the first reply cannot pass for the second.
  reply.reset();
  ASSERT_EQ(failed.wait_for(10s, reply), plenk::ReplyState::Ready);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->text, "the print spooler is not available: x");
}

TEST_F(PrintWorkers, FailingWorkerEndsAloneAndIsReportedAtExit) {
  // An exception ends the worker before it can reply, so the receiver sees Gone instead of a
  // failed reply.
  detail::print_worker_hooks().print = [](std::string_view, const plenk::PrintJob&)
      -> core::Result<std::string, std::string> { throw std::runtime_error("spooler exploded"); };
  testing::internal::CaptureStderr();
  auto receiver = submit_print("%PDF", ui::PrintSettings{});
  std::optional<ui::PrintReply> reply;
  EXPECT_EQ(receiver.wait_for(10s, reply), plenk::ReplyState::Gone);
  // The worker logs the exception under its own thread name; the join then logs a second line from
  // the main thread. The capture must therefore last until after the join.
  join_print_submissions();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" ERROR [print-submit] quorvel: internal error: "), std::string::npos) << err;
  EXPECT_NE(err.find("spooler exploded"), std::string::npos) << err;
  EXPECT_NE(err.find(" ERROR [main] quorvel::print: the print worker stopped unexpectedly during shutdown"),
            std::string::npos)
      << err;
}

TEST_F(PrintWorkers, FinishedSubmissionsArePruned) {
  detail::print_worker_hooks().print = [](std::string_view, const plenk::PrintJob&)
      -> core::Result<std::string, std::string> { return std::string("ok"); };
  for (int i = 0; i < 10; ++i) {
    auto receiver = submit_print("%PDF", ui::PrintSettings{});
    // Starting a submission drops the finished ones from the list, so at most the new one is left,
    // however many ran before.
    EXPECT_LE(detail::listed_submissions(), 1u);
    std::optional<ui::PrintReply> reply;
    ASSERT_EQ(receiver.wait_for(10s, reply), plenk::ReplyState::Ready);
    // Finished before the next starts: wait for the thread itself to end.
    for (int k = 0; k < 1000; ++k) {
      std::optional<ui::PrintReply> none;
      if (receiver.try_receive(none) == plenk::ReplyState::Gone) break;
    }
    // Gone only shows that the sender is closed; the thread may still be ending. Without this
    // pause the next round could find it listed and count 2.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_LE(detail::listed_submissions(), 1u);
}

TEST_F(PrintWorkers, ExitWaitsForRunningSubmissions) {
  // The promise holds the worker inside the hook, so the submission is certain to be unfinished
  // when its receiver is dropped.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  detail::print_worker_hooks().print = [&](std::string_view, const plenk::PrintJob&)
      -> core::Result<std::string, std::string> {
    released.wait();
    // This delay after the release gives a join that returns too early time to be noticed:
    // `finished` would still be false.
    std::this_thread::sleep_for(50ms);
    finished = true;
    return std::string("late");
  };
  {
    auto receiver = submit_print("%PDF", ui::PrintSettings{});  // the UI drops the receiver at once
  }
  // The release must come from another thread, because the join below blocks this one until the
  // worker ends.
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release.set_value();
  });
  join_print_submissions();
  EXPECT_TRUE(finished);
  EXPECT_EQ(detail::listed_submissions(), 0u);
  // A std::thread that is destroyed while still joinable ends the program.
  releaser.join();
}

TEST_F(PrintWorkers, DiscoveryRepliesAndMayBeDropped) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ended{0};
  std::string seen_thread;
  detail::print_worker_hooks().list = [&] {
    seen_thread = std::string(core::thread_name());
    // Holds the first search back so that the Pending check below does not depend on timing. Once
    // released, the shared future stays ready, so the second search passes straight through.
    released.wait();
    ++ended;
    return std::vector<plenk::PrinterInfo>{{"Office", true, plenk::DuplexCapable::Yes}};
  };
  auto receiver = discover_printers();
  std::optional<std::vector<plenk::PrinterInfo>> reply;
  EXPECT_EQ(receiver.try_receive(reply), plenk::ReplyState::Pending);
  release.set_value();
  ASSERT_EQ(receiver.wait_for(10s, reply), plenk::ReplyState::Ready);
  EXPECT_EQ(*reply, (std::vector<plenk::PrinterInfo>{{"Office", true, plenk::DuplexCapable::Yes}}));
  EXPECT_EQ(seen_thread, "print-discovery");
  {
    auto dropped = discover_printers();
  }
  // Waits up to 5 seconds for the search whose receiver was dropped. The increment is the hook's
  // last use of the test's locals, so they must stay alive until the count reaches 2.
  for (int i = 0; i < 1000 && ended < 2; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(ended, 2);
}

// Reads in binary, so the comparison with the submitted document is byte for byte; a file that
// cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Through the real runner to the private cupsd of cups_test.sh (skipped without it).
TEST_F(PrintWorkers, CupsZeroCopiesPrintOnce) {
  const char* jobs = std::getenv("PLENK_TEST_CUPS_JOBS");
  if (jobs == nullptr) GTEST_SKIP() << "needs the private cupsd of cups_test.sh";
  // The 50,000 filler bytes give the job some size; the test compares the bytes that arrive and
  // does not need a printable page.
  const std::string pdf = "%PDF-1.4\n" + std::string(50'000, 'p') + "\n%%EOF\n";
  ui::PrintSettings settings;
  settings.copies = 0;
  auto receiver = submit_print(pdf, settings);
  std::optional<ui::PrintReply> reply;
  ASSERT_EQ(receiver.wait_for(60s, reply), plenk::ReplyState::Ready);
  ASSERT_TRUE(reply->ok) << reply->text;
  ASSERT_TRUE(reply->text.starts_with("request id is testq-")) << reply->text;
  // Cuts out the job number: "request id is testq-7 (1 file(s))" gives "7", which names the files
  // of the job.
  const std::string rest = reply->text.substr(std::string("request id is testq-").size());
  const std::string id = rest.substr(0, rest.find(' '));
  const fs::path folder = jobs;
  for (int i = 0; i < 300 && !fs::exists(folder / ("job-" + id + ".args.done")); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(read_file(folder / ("job-" + id + ".data")), pdf);
  const std::string args = read_file(folder / ("job-" + id + ".args"));
  // The 0 copies set above must reach the spooler as copies=1.
  EXPECT_TRUE(args.starts_with("title=Ombrisk document\ncopies=1\n")) << args;
}

}  // namespace
}  // namespace quorvel::app::print_workers_test
