#pragma once
// Memory that must not outlive its use: passwords, keys and tokens are overwritten with zeros before
// their buffers are released.

#include <cstddef>
#include <memory>
#include <string>

namespace quorvel::core {

// Overwrites `size` bytes at `data` with zeros in a way the optimiser keeps.
void wipe_bytes(void* data, std::size_t size);

// An allocator that wipes every block before freeing it, so growth and destruction leave no copy.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_bytes(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept { return true; }
};

using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

}  // namespace quorvel::core
