// The window driver's own time limits: a tool that runs on ends the case with its name, and a
// program that will not end on a signal is reported with its stacks and killed, instead of either
// holding the window suite until ctest gives up on it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "apps/quorvel/tests/x11_window_driver.hpp"

namespace quorvel::app::x11_driver_test {
namespace {

TEST(WindowDriver, AToolPastItsLimitEndsTheCaseNamingIt) {
  const auto start = std::chrono::steady_clock::now();
  try {
    testing_x11::run_tool({"/bin/sleep", "30"}, 1);
    ADD_FAILURE() << "no ToolStuck";
  } catch (const testing_x11::ToolStuck& e) {
    EXPECT_NE(std::string(e.what()).find("/bin/sleep 30 did not end within 1 s"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A tool that ends in time gives its output as before.
  EXPECT_EQ(testing_x11::run_tool({"/bin/echo", "done"}, 10), "done\n");
}

// A process that ignores SIGTERM, as a program stuck before its event loop does.
pid_t driver_test_deaf_child() {
  const pid_t pid = fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_IGN);
    for (;;) ::pause();
  }
  return pid;
}

// Two clients connecting and leaving one after the other, as the program starting and the tools
// looking for its window do before anything else holds a connection: the server takes every one.
// A server that resets when its last client leaves refuses some of them (a twentieth to a sixth).
TEST(WindowDriver, TheServerTakesEveryConnectionWhileOthersComeAndGo) {
  constexpr int kConnections = 300;
  const auto refused = [] {
    int n = 0;
    for (int i = 0; i < kConnections; ++i) {
      Display* d = XOpenDisplay(nullptr);
      if (!d) {
        ++n;
        continue;
      }
      XSync(d, False);
      XCloseDisplay(d);
    }
    return n;
  };
  const pid_t other = fork();
  if (other == 0) ::_exit(std::min(refused(), 100));
  ASSERT_GT(other, 0);
  const int here = refused();
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  const int there = WEXITSTATUS(status);
  EXPECT_EQ(here, 0) << "connections refused of " << kConnections;
  EXPECT_EQ(there, 0) << "connections refused of " << kConnections << " in the other client";
}

TEST(WindowDriver, AProgramThatIgnoresTheSignalIsReportedWithItsStacksAndKilled) {
  const pid_t pid = driver_test_deaf_child();
  ASSERT_GT(pid, 0);
  // Until the child ignores the signal (its SigIgn mask in /proc says so), before it comes.
  const auto ignores_term = [pid] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    return false;
  };
  for (int i = 0; i < 1000 && !ignores_term(); ++i) usleep(2'000);
  EXPECT_TRUE(ignores_term());
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter catching(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                       &failures);
    testing_x11::stop_program(pid, SIGTERM, 1);
  }
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("did not end within 1 s of signal 15"), std::string::npos) << message;
  // Where it waits, as gdb saw it.
  EXPECT_NE(message.find("pause"), std::string::npos) << message;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "the child was not waited for";
}

}  // namespace
}  // namespace quorvel::app::x11_driver_test
