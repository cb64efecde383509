#pragma once
// Counts the calls of the global operator new in a benchmark executable, for the benchmarks whose
// targets say a frame allocates nothing. Include it in one source file of the executable only.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace quorvel::bench {
inline std::atomic<std::uint64_t> allocations{0};
inline std::atomic<std::uint64_t> allocated_bytes{0};  // the sizes those calls asked for
// The calls that asked for 1 KiB or more: glibc serves those past its small chunks, and first merges
// every small chunk waiting to be reused, a cost that grows with the heap.
inline std::atomic<std::uint64_t> large_allocations{0};
}  // namespace quorvel::bench

void* operator new(std::size_t size) {
  quorvel::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  quorvel::bench::allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  if (size >= 1024) quorvel::bench::large_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
