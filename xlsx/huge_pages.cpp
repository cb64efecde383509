#include "xlsx/huge_pages.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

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

namespace {

// The size and alignment of the heaps glibc makes for threads other than the main one.
constexpr std::uintptr_t THREAD_HEAP = 64u << 20;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif
constexpr std::uintptr_t SMALL_PAGE = 4096;
// How far past the last block the pages of a thread's heap are backed, at most: a step of this
// size is backed once the blocks have used half of the one before.
constexpr std::uintptr_t BACK_STEP = 1u << 20;

// Opens the rest of the heap `block` lies in: blocks under the allocator's lowest mmap threshold are
// taken until one lies past the heap (it is full) or the heap's size is reached, then given back in
// the order taken, so that they join the heap's free end only once (one release of its pages, not
// one for each). The heap grows by each in one step, and stays writable once it has grown (room given
// back is only released, never closed again); the pages are backed only as the rows reach them.
void open_thread_heap(std::uintptr_t region) {
  constexpr std::size_t STEP = 96u << 10;
  constexpr std::size_t MOST = THREAD_HEAP / STEP + 1;
  std::array<void*, MOST> taken{};
  std::size_t count = 0;
  while (count < MOST) {
    void* block = std::malloc(STEP);
    if (block == nullptr) break;
    taken[count++] = block;
    if ((reinterpret_cast<std::uintptr_t>(block) & ~(THREAD_HEAP - 1)) != region) break;
  }
  for (std::size_t i = 0; i < count; ++i) std::free(taken[i]);
}

}  // namespace

std::uintptr_t ThreadHeapOnHugePages::region_of(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) & ~(THREAD_HEAP - 1);
}

void ThreadHeapOnHugePages::enter_region(const void* block) {
  region_ = region_of(block);
  // A thread reading one piece after another opens each heap once.
  thread_local std::uintptr_t opened = 0;
  if (region_ != opened) {
    open_thread_heap(region_);
    opened = region_;
  }
  if (core::huge_pages_pay()) {
    madvise(reinterpret_cast<void*>(region_), THREAD_HEAP, MADV_HUGEPAGE);  // parts not mapped are skipped
    back_from_ = UINTPTR_MAX;  // 2 MiB pages are backed whole as they are touched
    return;
  }
  // Only a heap of a thread's own (above the main heap, which the allocator grows by sbrk) is known
  // to be writable up to the region's end.
  if (region_ < heap_end()) {
    back_from_ = UINTPTR_MAX;
    return;
  }
  backed_ = reinterpret_cast<std::uintptr_t>(block) & ~(SMALL_PAGE - 1);
  back_from_ = reinterpret_cast<std::uintptr_t>(block);
}

void ThreadHeapOnHugePages::back_ahead(const void* block) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t from = std::max(backed_, (at + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1));
  const std::uintptr_t to = std::min(region_ + THREAD_HEAP, (at & ~(SMALL_PAGE - 1)) + BACK_STEP);
  back_from_ = at + BACK_STEP / 2 >= to ? UINTPTR_MAX : to - BACK_STEP / 2;
  if (to <= from) return;
  // Pages already backed are passed over; a system without the call leaves them to their faults.
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
    back_from_ = UINTPTR_MAX;
    return;
  }
  backed_ = to;
}

}  // namespace quorvel::xlsx
