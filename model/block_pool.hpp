#pragma once
// Memory for the blocks that record lists and sheets are made of, kept in size classes apart
// from the general heap.
//
// A list that undo versions share (run_list.hpp) copies a run of records, the node above it and
// the root on each change, and frees the same when an old version goes: blocks of a few hundred
// bytes to a few kilobytes, many of them over the general heap's small-chunk limit, taken and
// given back every few microseconds. In a heap that holds a hundred thousand records the general
// allocator spends more on each of those than in a small one (it sorts and merges its free
// chunks, walking memory it has not touched for a while); here a block comes off the free list of
// its class and goes back on it, so it costs the same whatever else the heap holds, and the block
// given next is the one freed last, still warm.
//
// Classes are 16 bytes apart up to 512 bytes, then eight to each doubling up to 64 KiB (a block
// is at most an eighth larger than asked for); larger blocks come from the general heap. A class
// carves its blocks from slabs of 64 KiB or more (each a quarter of what the class holds already,
// up to 8 MiB, so that a growing class asks the general heap less and less often), which are never
// given back: freed blocks wait on their class's list for the next request of that class. Each class has a lock of its own, so
// blocks may be freed on another thread than the one that took them (old versions are freed on a
// release thread).
//
// Built with AddressSanitizer, every block comes from plain operator new and goes back to
// operator delete, so that a use after free or an overrun of a pooled block is still reported.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::model {

// What a pool handed out so far, for benchmarks and tests.
struct BlockPoolCounts {
  std::uint64_t taken = 0;        // blocks handed out
  std::uint64_t bytes_taken = 0;  // the sizes asked for
  std::uint64_t slab_bytes = 0;   // memory the pool's slabs hold
};

// A pool of blocks in size classes, safe to use from any thread. `take` and `give_back` must be
// given the same size for one block.
class BlockPool {
 public:
  // The largest block a class holds; larger ones come from operator new.
  static constexpr std::size_t LARGEST = std::size_t{64} << 10;
  static constexpr std::size_t CLASSES = 88;

  BlockPool();
  ~BlockPool();  // gives back the slabs: no block of this pool may be in use
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A block of at least `bytes`, aligned for any ordinary type; throws std::bad_alloc.
  void* take(std::size_t bytes);
  void give_back(void* block, std::size_t bytes) noexcept;
  BlockPoolCounts counts() const;

  // The class of a request (LARGEST and below), and the size of that class's blocks.
  static std::size_t class_of(std::size_t bytes);
  static std::size_t class_size(std::size_t size_class);

 private:
  struct SizeClass;
  std::unique_ptr<SizeClass[]> classes_;
};

// The blocks of record lists and sheets: from the program's pool (plain operator new under
// AddressSanitizer).
void* take_pooled_block(std::size_t bytes);
void give_back_pooled_block(void* block, std::size_t bytes) noexcept;
// What the program's pool handed out so far (the counts of operator new under AddressSanitizer).
BlockPoolCounts pooled_block_counts();

// An allocator over the program's pool, for containers and `std::allocate_shared`.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;

  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "pooled blocks are ordinarily aligned");
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(take_pooled_block(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { give_back_pooled_block(p, n * sizeof(T)); }

  template <class U>
  friend bool operator==(const PoolAllocator&, const PoolAllocator<U>&) noexcept {
    return true;
  }
};

// A vector whose array is a block of the program's pool.
template <class T>
using PooledVector = std::vector<T, PoolAllocator<T>>;

// std::make_shared with the object and its counts in one block of the program's pool.
template <class T, class... Args>
std::shared_ptr<T> make_pooled(Args&&... args) {
  return std::allocate_shared<T>(PoolAllocator<std::remove_const_t<T>>{}, std::forward<Args>(args)...);
}

}  // namespace quorvel::model
