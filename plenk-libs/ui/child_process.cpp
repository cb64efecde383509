/*
 * Runs a program to its end and collects its exit status and output, within an optional time
 * limit. run_child() opens the pipes, describes the child's files, signals and process group to
 * posix_spawn, then reads the pipes in a poll loop and finally reaps the child. The parent must
 * close its write ends before reading, or the pipes would not report their end. The child is
 * reaped once, either in the read loop or after it.
 */
#include "plenk-libs/ui/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorvel::plenk {

namespace {

// Captured output beyond this is read and dropped, so a runaway child cannot exhaust memory.
constexpr std::size_t OUTPUT_LIMIT = 16u * 1024 * 1024;

// This relies on the GNU strerror_r, which returns the text and may leave the buffer unused.
std::string system_text(int error) {
  char buffer[256];
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

// Has no destructor, so paths out of run_child() must call close_all(); -1 marks an end that is
// closed.
struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    // Close-on-exec keeps the original ends out of the child, which gets just the copies made by
    // dup2.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_all() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

// The result points into the given strings, which must outlive it unchanged. The closing null is
// required by exec.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildResult run_child(const ChildRun& run) {
  ChildResult result;
  if (run.argv.empty()) {
    result.failure = "no program was named";
    return result;
  }
  Pipe out;
  Pipe err;
  if (!out.open() || (run.capture_stderr && !err.open())) {
    // errno is read before the closes below can change it.
    result.failure = system_text(errno);
    out.close_all();
    err.close_all();
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  if (run.capture_stderr) {
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  // A signal ignored by the parent stays ignored across exec, so these are put back to their
  // defaults.
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGINT);
  sigaddset(&default_signals, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  // Its own process group, so a time-out stops the child and everything it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  // The attributes set above take effect only through these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = pointers(run.argv);
  std::vector<char*> envp;
  if (run.environment) envp = pointers(*run.environment);
  pid_t pid = -1;
  // There is no search through PATH, so argv[0] must be a path to the program.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                                    run.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out.write);
  out.write = -1;
  if (err.write >= 0) {
    ::close(err.write);
    err.write = -1;
  }
  if (spawned != 0) {
    // posix_spawn returns its error number, so errno is not used here.
    result.failure = system_text(spawned);
    out.close_all();
    err.close_all();
    return result;
  }
  result.started = true;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(run.time_limit_seconds);
  // Gives -1 for no limit and 0 once time is up; the cap of 1000 keeps the value within an int.
  auto remaining_ms = [&]() -> int {
    if (run.time_limit_seconds <= 0) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1000)) : 0;
  };
  auto kill_group = [&] {
    ::kill(-pid, SIGKILL);
    result.timed_out = true;
  };

  // Reads both pipes until they close, or, once the child itself has ended, until they are drained:
  // something it started may hold them open for ever.
  char buffer[65536];
  int status = 0;
  bool ended = false;
  while (out.read >= 0 || err.read >= 0) {
    pollfd fds[2];
    int count = 0;
    if (out.read >= 0) fds[count++] = {out.read, POLLIN, 0};
    if (err.read >= 0) fds[count++] = {err.read, POLLIN, 0};
    const int left = remaining_ms();
    if (left == 0) {
      kill_group();
      break;
    }
    // Waits at most 100 ms, so that a child's end is noticed even while its pipes stay open.
    const int ready = ::poll(fds, static_cast<nfds_t>(count), left < 0 ? 100 : std::min(left, 100));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // The loop ends at the first quiet poll after the one that noticed the exit, so output
      // written just before the exit is still read.
      if (ended) break;
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const bool is_out = fds[i].fd == out.read;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        (is_out ? out.read : err.read) = -1;
        continue;
      }
      std::string& sink = is_out ? result.out : result.err;
      // Reading goes on past the limit, as a full pipe would block the child.
      if (sink.size() < OUTPUT_LIMIT) sink.append(buffer, std::min<std::size_t>(n, OUTPUT_LIMIT - sink.size()));
    }
  }
  out.close_all();
  err.close_all();

  while (!ended) {
    // Blocks when there is no limit or after the kill; otherwise it just looks.
    const pid_t done = ::waitpid(pid, &status, run.time_limit_seconds > 0 && !result.timed_out ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      result.failure = system_text(errno);
      return result;
    }
    // Still running after closing its output: wait within the limit.
    if (remaining_ms() == 0) {
      kill_group();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal leaves exit_status at its initial value.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace quorvel::plenk
