#pragma once
// The end of a process that leaves its memory as it stands: taking down a large workbook record by
// record costs as much as a second for nothing the process keeps.

namespace quorvel::core {

// Whether the process must free what it made before it ends: under the address or leak sanitizer,
// whose report at exit is a test.
constexpr bool frees_memory_at_exit() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Flushes the standard streams and ends the process with `status` at once, running no destructor.
// The system still takes back the pages, tens of milliseconds for the few hundred megabytes of a
// large book; that is left to a helper sharing the address space, which ends once this process has,
// so that whoever waits for the process does not wait for it. Without the helper it ends as it would.
[[noreturn]] void exit_leaving_memory(int status);

}  // namespace quorvel::core
