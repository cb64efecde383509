#pragma once
// Large reads and writes touch hundreds of megabytes of fresh memory, and each 4 KiB page costs a
// fault on its first write. Where the system offers 2 MiB pages on request and they pay
// (core::huge_pages_pay), these helpers ask for them: for one buffer already allocated, and for
// what the heap grows by while a large file's cells are stored (the cells are allocated one row at
// a time through the ordinary allocator). Elsewhere they do nothing, but for the heaps of reading
// threads, whose pages are backed a step ahead of their blocks; they never change what is allocated
// or read.

#include <cstddef>
#include <cstdint>

#include "core/processors.hpp"

namespace quorvel::xlsx {

// 2 MiB pages under the 2 MiB-aligned part of a buffer of 8 MiB or more.
using core::advise_huge_pages;

// While one lives (on the thread that stores the cells), the heap grows in large steps and each step
// is backed by 2 MiB pages: `grown()` (cheap; call it after each row) advises what the heap has grown
// by since. Only for inputs of many megabytes: `large` false makes it do nothing. The allocator's
// padding is put back afterwards; glibc no longer moves its mmap and trim thresholds by itself once
// the padding has been set, so they are then fixed where it would have moved them at most (big
// arrays freed and taken again, as each recalculation does, keep their pages instead of faulting
// them in anew from the system).
class HeapOnHugePages {
 public:
  explicit HeapOnHugePages(bool large);
  ~HeapOnHugePages();
  HeapOnHugePages(const HeapOnHugePages&) = delete;
  HeapOnHugePages& operator=(const HeapOnHugePages&) = delete;

  void grown() {
    if (active_) advise_growth();
  }

 private:
  void advise_growth();
  bool active_ = false;
  std::uintptr_t advised_end_ = 0;  // the heap is advised up to here (2 MiB-aligned)
};

// The same for a thread other than the main one that allocates many small blocks (the cells of rows
// read beside it): the allocator gives such a thread heaps of its own, regions of 64 MiB aligned to
// their size, and each region its blocks reach is advised as a whole. Such a heap is also made
// writable ahead in large steps when its thread first allocates in it: left to itself the allocator
// opens it a page at a time as it is used, one system call for every few rows, each holding the
// process's memory map. The pages just past the blocks are backed ahead of them, a step at a time,
// in one system call for a step rather than one fault for each page. `large` false: nothing.
class ThreadHeapOnHugePages {
 public:
  explicit ThreadHeapOnHugePages(bool large) : active_(large) {}
  // `block` was just allocated on this thread.
  void allocated(const void* block) {
    if (!active_) return;
    if (region_of(block) != region_) enter_region(block);
    if (reinterpret_cast<std::uintptr_t>(block) >= back_from_) back_ahead(block);
  }

 private:
  static std::uintptr_t region_of(const void* block);
  void enter_region(const void* block);
  void back_ahead(const void* block);
  bool active_ = false;
  std::uintptr_t region_ = 0;  // the region met last
  std::uintptr_t backed_ = 0;  // the pages of the region are backed up to here
  // A block from here on backs the next step (past the blocks of a heap that grows upwards).
  std::uintptr_t back_from_ = UINTPTR_MAX;
};

// Inputs from this size up count as large for HeapOnHugePages.
inline constexpr std::size_t HUGE_PAGE_INPUT = 16u << 20;

}  // namespace quorvel::xlsx
