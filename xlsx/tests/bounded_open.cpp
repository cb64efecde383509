// Opens each file named on the command line in a child process of its own and checks the child's
// peak resident memory: every file must open or be refused within the bound, without crashing.
//
// Usage: xlsx_bounded_open MAX_MIB FILE...
// Prints one line per file (opened or refused, the peak in MiB, the CPU time of the child); exits 1
// when any file broke the bound or its child did not end normally.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "xlsx/reader.hpp"

namespace {

// The child's work: 0 opened, 2 refused, 3 unreadable.
int open_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 3;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string content = std::move(bytes).str();
  return quorvel::xlsx::read_xlsx(content).ok() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MAX_MIB FILE...\n", argv[0]);
    return 2;
  }
  const long max_kib = std::atol(argv[1]) * 1024;
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) _exit(open_file(argv[i]));
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
      std::perror("wait4");
      return 1;
    }
    const long peak_kib = usage.ru_maxrss;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const bool normal = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
    const bool within = peak_kib <= max_kib;
    std::printf("%s: %s, peak %.1f MiB, cpu %.2f s%s\n", argv[i],
                !normal ? "did not end normally" : WEXITSTATUS(status) == 0 ? "opened" : "refused",
                double(peak_kib) / 1024.0, cpu, within ? "" : " (over the bound)");
    if (!normal || !within) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
