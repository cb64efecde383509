#include "xvfb.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

extern char** environ;

namespace quorvel::app::testing_x11 {

namespace {

std::string g_display;
pid_t g_server = -1;

pid_t spawn(const std::vector<std::string>& argv, int keep_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

class XvfbEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // No reset when the last client leaves: until the driver holds a connection of its own, the
    // clients are the program and the tools that look for its window, which come and go, and a
    // connection made while the server resets is refused (the program's window system then "not
    // available" at its start, it went on with another renderer).
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1920x1080x24"}, fds[1]);
    ::close(fds[1]);
    ASSERT_GT(pid_, 0) << "Xvfb is missing (scripts/install-deps.sh --test installs it)";
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20'000) > 0) {
      char buffer[16];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not report its display";
    g_display = ":" + number.substr(0, number.find('\n'));
    g_server = pid_;
    ::setenv("DISPLAY", g_display.c_str(), 1);
    ::unsetenv("XAUTHORITY");
  }
  void TearDown() override {
    if (pid_ > 0) stop_background(pid_);
  }

 private:
  pid_t pid_ = -1;
};

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(std::make_unique<XvfbEnvironment>().release());

}  // namespace

const std::string& display() { return g_display; }

pid_t server_pid() { return g_server; }

pid_t start_background(const std::vector<std::string>& argv) { return spawn(argv, -1); }

void stop_background(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace quorvel::app::testing_x11
