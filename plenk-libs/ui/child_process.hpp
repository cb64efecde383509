#pragma once
// Runs a program with an argument vector (never through a shell's parsing of one command line),
// standard input from /dev/null, standard output captured and standard error captured or dropped,
// and waits for it, optionally within a time limit after which the child's process group is killed.

#include <optional>
#include <string>
#include <vector>

namespace quorvel::plenk {

struct ChildRun {
  std::vector<std::string> argv;                       // argv[0] is the program's path
  std::optional<std::vector<std::string>> environment; // NAME=value each; none: inherit ours
  bool capture_stderr = true;                          // else it goes to /dev/null
  int time_limit_seconds = 0;                          // 0: wait as long as it takes
};

struct ChildResult {
  bool started = false;
  bool timed_out = false;
  int exit_status = -1;  // the status passed to exit; -1 when it ended by a signal
  std::string out;
  std::string err;
  std::string failure;   // why it could not be started or waited for
};

ChildResult run_child(const ChildRun& run);

}  // namespace quorvel::plenk
