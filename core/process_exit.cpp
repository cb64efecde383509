#include "core/process_exit.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quorvel::core {

namespace {

// The helper that takes the process's memory with it: it shares the address space and closes every
// descriptor but the pipe's read end, then waits for the process to end (the read sees the end of
// the pipe) and ends too. Raw system calls only: it runs on a stack of its own beside the C library.
int process_exit_memory_helper(void* read_end) {
  const auto keep = static_cast<unsigned>(*static_cast<int*>(read_end));
  if (keep > 0) syscall(SYS_close_range, 0u, keep - 1, 0u);
  syscall(SYS_close_range, keep + 1, ~0u, 0u);
  char byte = 0;
  while (syscall(SYS_read, keep, &byte, 1) != 0 && errno == EINTR) {
  }
  syscall(SYS_exit, 0);
  return 0;
}

}  // namespace

void exit_leaving_memory(int status) {
  std::fflush(nullptr);
  static int ends[2] = {-1, -1};
  alignas(64) static char helper_stack[64 * 1024];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    if (::clone(process_exit_memory_helper, helper_stack + sizeof helper_stack, CLONE_VM | SIGCHLD, &ends[0]) < 0) {
      ::close(ends[0]);
      ::close(ends[1]);
    }
  }
  std::_Exit(status);
}

}  // namespace quorvel::core
