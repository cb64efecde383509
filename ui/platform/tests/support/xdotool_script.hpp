#pragma once
// One xdotool call at a time against the program's window (found by its title as "$w"), run beside
// the test's own frame loop: a test sends the next step once the window shows what the last one did.

#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quorvel::ui::test_support {

class XdotoolScript {
 public:
  XdotoolScript() = default;
  XdotoolScript(const XdotoolScript&) = delete;
  XdotoolScript& operator=(const XdotoolScript&) = delete;
  ~XdotoolScript() { finish(); }

  // Starts `steps` (xdotool's arguments, "$w" for the window), after ending the call before it.
  void run(const std::string& steps) {
    finish();
    std::string script =
        "w=$(timeout 10 xdotool search --sync --name 'Ombrisk Dozev' | head -n 1); exec timeout 10 xdotool " + steps;
    std::vector<std::string> args = {"sh", "-c", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "sh", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  // Whether the last call still runs.
  bool busy() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }
  // Ends the last call (stopped if it still runs).
  void finish() {
    if (pid_ <= 0) return;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace quorvel::ui::test_support
