#include "model/block_pool.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_BLOCK_POOL_PLAIN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_BLOCK_POOL_PLAIN 1
#endif

namespace quorvel::model {

namespace {

constexpr std::size_t POOL_STEP = 16;         // the classes' spacing up to POOL_SMALL
constexpr std::size_t POOL_SMALL = 512;
constexpr std::size_t POOL_SMALL_CLASSES = POOL_SMALL / POOL_STEP;
constexpr int POOL_SMALL_BITS = 9;            // POOL_SMALL is 2 to this
constexpr std::size_t POOL_PER_DOUBLING = 8;  // classes to each doubling above POOL_SMALL
constexpr std::size_t POOL_SLAB = std::size_t{64} << 10;
constexpr std::size_t POOL_SLAB_MOST = std::size_t{8} << 20;
constexpr std::size_t POOL_SLAB_BLOCKS = 4;   // a slab holds at least this many blocks

static_assert(POOL_STEP % alignof(std::max_align_t) == 0, "every class keeps the ordinary alignment");

// A free block holds the link to the next free block of its class.
struct FreeBlock {
  FreeBlock* next;
};

// A slab of a class, kept to be given back when the pool goes.
struct Slab {
  Slab* next;
};
constexpr std::size_t SLAB_HEADER = std::max(alignof(std::max_align_t), sizeof(Slab));

}  // namespace

struct BlockPool::SizeClass {
  std::mutex lock;
  FreeBlock* free = nullptr;
  char* carve = nullptr;  // the unused rest of the newest slab
  char* carve_end = nullptr;
  Slab* slabs = nullptr;
  std::uint64_t taken = 0;
  std::uint64_t bytes_taken = 0;
  std::uint64_t slab_bytes = 0;
};

BlockPool::BlockPool() : classes_(std::make_unique<SizeClass[]>(CLASSES)) {}

BlockPool::~BlockPool() {
  for (std::size_t c = 0; c < CLASSES; ++c) {
    for (Slab* slab = classes_[c].slabs; slab != nullptr;) {
      Slab* next = slab->next;
      ::operator delete(slab);
      slab = next;
    }
  }
}

std::size_t BlockPool::class_of(std::size_t bytes) {
  if (bytes <= POOL_SMALL) return bytes == 0 ? 0 : (bytes - 1) / POOL_STEP;
  // bytes - 1 lies in [2^e, 2^(e+1)): the class is the eighth of that doubling it reaches into.
  const int e = std::bit_width(bytes - 1) - 1;
  const std::size_t step = (std::size_t{1} << e) / POOL_PER_DOUBLING;
  const std::size_t eighth = (bytes - 1 - (std::size_t{1} << e)) / step;
  return POOL_SMALL_CLASSES + static_cast<std::size_t>(e - POOL_SMALL_BITS) * POOL_PER_DOUBLING + eighth;
}

std::size_t BlockPool::class_size(std::size_t size_class) {
  if (size_class < POOL_SMALL_CLASSES) return (size_class + 1) * POOL_STEP;
  const std::size_t k = size_class - POOL_SMALL_CLASSES;
  const std::size_t base = POOL_SMALL << (k / POOL_PER_DOUBLING);
  return base + (k % POOL_PER_DOUBLING + 1) * (base / POOL_PER_DOUBLING);
}

static_assert(BlockPool::LARGEST == POOL_SMALL << 7, "the classes end at LARGEST");

void* BlockPool::take(std::size_t bytes) {
  if (bytes > LARGEST) return ::operator new(bytes);
  const std::size_t c = class_of(bytes);
  SizeClass& sc = classes_[c];
  const std::lock_guard<std::mutex> guard(sc.lock);
  ++sc.taken;
  sc.bytes_taken += bytes;
  if (FreeBlock* block = sc.free) {
    sc.free = block->next;
    return block;
  }
  const std::size_t size = class_size(c);
  if (static_cast<std::size_t>(sc.carve_end - sc.carve) < size) {
    // Each new slab of a class is a quarter of what the class holds already (up to POOL_SLAB_MOST),
    // so a class that keeps growing asks the general heap for slabs less and less often: each such
    // request is a large one, which costs more the more small chunks the heap holds.
    const std::size_t grown = std::min(POOL_SLAB_MOST, static_cast<std::size_t>(sc.slab_bytes / 4));
    const std::size_t slab_bytes = SLAB_HEADER + std::max({POOL_SLAB, POOL_SLAB_BLOCKS * size, grown});
    auto* slab = static_cast<Slab*>(::operator new(slab_bytes));
    slab->next = sc.slabs;
    sc.slabs = slab;
    sc.slab_bytes += slab_bytes;
    sc.carve = reinterpret_cast<char*>(slab) + SLAB_HEADER;
    sc.carve_end = reinterpret_cast<char*>(slab) + slab_bytes;
  }
  void* block = sc.carve;
  sc.carve += size;
  return block;
}

void BlockPool::give_back(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes > LARGEST) {
    ::operator delete(block);
    return;
  }
  SizeClass& sc = classes_[class_of(bytes)];
  const std::lock_guard<std::mutex> guard(sc.lock);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = sc.free;
  sc.free = freed;
}

BlockPoolCounts BlockPool::counts() const {
  BlockPoolCounts out;
  for (std::size_t c = 0; c < CLASSES; ++c) {
    SizeClass& sc = classes_[c];
    const std::lock_guard<std::mutex> guard(sc.lock);
    out.taken += sc.taken;
    out.bytes_taken += sc.bytes_taken;
    out.slab_bytes += sc.slab_bytes;
  }
  return out;
}

#if defined(QUORVEL_BLOCK_POOL_PLAIN)

namespace {
std::atomic<std::uint64_t> plain_blocks_taken{0};
std::atomic<std::uint64_t> plain_bytes_taken{0};
}  // namespace

void* take_pooled_block(std::size_t bytes) {
  plain_blocks_taken.fetch_add(1, std::memory_order_relaxed);
  plain_bytes_taken.fetch_add(bytes, std::memory_order_relaxed);
  return ::operator new(bytes);
}
void give_back_pooled_block(void* block, std::size_t) noexcept { ::operator delete(block); }
BlockPoolCounts pooled_block_counts() {
  return BlockPoolCounts{plain_blocks_taken.load(), plain_bytes_taken.load(), 0};
}

#else

namespace {
// Never destroyed: records held by objects of static storage are freed into it as the program ends.
BlockPool& program_pool() {
  static BlockPool* pool = new BlockPool();
  return *pool;
}
}  // namespace

void* take_pooled_block(std::size_t bytes) { return program_pool().take(bytes); }
void give_back_pooled_block(void* block, std::size_t bytes) noexcept { program_pool().give_back(block, bytes); }
BlockPoolCounts pooled_block_counts() { return program_pool().counts(); }

#endif

}  // namespace quorvel::model
