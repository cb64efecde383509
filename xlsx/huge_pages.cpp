#include "xlsx/huge_pages.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvel::xlsx {
namespace {

constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
// How far the heap grows past what is asked at once while a large input is stored, and glibc's own
// default, put back afterwards.
constexpr int LARGE_TOP_PAD = 16 << 20;
constexpr int DEFAULT_TOP_PAD = 128 << 10;
// Once the padding has been set the allocator no longer raises its mmap and trim thresholds as large
// blocks are freed (its way of keeping the pages of big arrays for their next use): they are fixed
// where that raising ends on 64-bit systems.
constexpr int MMAP_THRESHOLD_MAX = 32 << 20;
constexpr int TRIM_THRESHOLD_MAX = 64 << 20;

std::uintptr_t heap_end() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// Nested readers (a sheet read while another is being stored) leave the setting to the outermost.
thread_local int depth = 0;

}  // namespace

HeapOnHugePages::HeapOnHugePages(bool large) {
  if (!large || depth++ > 0) return;
  // The heap that sbrk moves is the allocator's main one; the pages it grows by are only written
  // after a step, so a step of many megabytes can be advised before most of it is touched.
  if (mallopt(M_TOP_PAD, LARGE_TOP_PAD) == 0) {
    --depth;
    return;
  }
  active_ = true;
  advised_end_ = (heap_end() + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

HeapOnHugePages::~HeapOnHugePages() {
  if (!active_) return;
  --depth;
  mallopt(M_TOP_PAD, DEFAULT_TOP_PAD);
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_MAX);
  mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_MAX);
}

void HeapOnHugePages::advise_growth() {
  const std::uintptr_t end = heap_end();
  if (end < advised_end_) {  // the heap was trimmed
    advised_end_ = (end + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    return;
  }
  if (end - advised_end_ < HUGE_PAGE || !core::huge_pages_pay()) return;
  const std::uintptr_t last = end & ~(HUGE_PAGE - 1);
  madvise(reinterpret_cast<void*>(advised_end_), last - advised_end_, MADV_HUGEPAGE);
  advised_end_ = last;
}

void ThreadHeapOnHugePages::advise_region(const void* block) {
  // The size and alignment of the heaps glibc makes for threads other than the main one.
  constexpr std::uintptr_t THREAD_HEAP = 64u << 20;
  const std::uintptr_t region = reinterpret_cast<std::uintptr_t>(block) & ~(THREAD_HEAP - 1);
  if (region == advised_ || !core::huge_pages_pay()) return;
  madvise(reinterpret_cast<void*>(region), THREAD_HEAP, MADV_HUGEPAGE);  // parts not mapped are skipped
  advised_ = region;
}

}  // namespace quorvel::xlsx
