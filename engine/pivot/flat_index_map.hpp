#pragma once
// An open-addressing map from a 64-bit key to a 32-bit index: one probe sequence in two flat arrays,
// for the per-row lookups of the pivot engine (item texts, axis paths, aggregation entries).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel::engine::pivot {

class FlatIndexMap {
 public:
  FlatIndexMap() = default;
  std::size_t size() const { return size_; }
  // The index stored for the key; else stores `index` and sets `fresh`.
  std::uint32_t find_or_add(std::uint64_t key, std::uint32_t index, bool& fresh) {
    if ((size_ + 1) * 2 > keys_.size()) rehash(keys_.empty() ? 1024 : keys_.size() * 2);
    std::size_t i = slot(key);
    while (keys_[i] != EMPTY) {
      if (keys_[i] == key) {
        fresh = false;
        return values_[i];
      }
      i = (i + 1) & (keys_.size() - 1);
    }
    keys_[i] = key;
    values_[i] = index;
    ++size_;
    fresh = true;
    return index;
  }
  // A hint that the key will be looked up soon: its first slot is fetched into the cache.
  void prefetch(std::uint64_t key) const {
    if (!keys_.empty()) __builtin_prefetch(&keys_[slot(key)]);
  }
  std::optional<std::uint32_t> find(std::uint64_t key) const {
    if (keys_.empty()) return std::nullopt;
    std::size_t i = slot(key);
    while (keys_[i] != EMPTY) {
      if (keys_[i] == key) return values_[i];
      i = (i + 1) & (keys_.size() - 1);
    }
    return std::nullopt;
  }

 private:
  // Never a key: the map's users pack two 32-bit indices or a pointer.
  static constexpr std::uint64_t EMPTY = ~std::uint64_t(0);
  std::size_t slot(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (keys_.size() - 1);
  }
  void rehash(std::size_t capacity) {
    std::vector<std::uint64_t> old_keys(capacity, EMPTY);
    std::vector<std::uint32_t> old_values(capacity, 0);
    old_keys.swap(keys_);
    old_values.swap(values_);
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
      if (old_keys[i] == EMPTY) continue;
      std::size_t j = slot(old_keys[i]);
      while (keys_[j] != EMPTY) j = (j + 1) & (keys_.size() - 1);
      keys_[j] = old_keys[i];
      values_[j] = old_values[i];
    }
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t size_ = 0;
};

}  // namespace quorvel::engine::pivot
