/*
 * Draws the process's hash seeds on the first call that asks for them, and hashes name memo keys
 * with those seeds.
 */
#include "calc/cell_key.hpp"

#include "calc/context.hpp"

#include <chrono>
#include <random>

namespace quorvel::calc {

const HashSeeds& hash_seeds() {
  static const HashSeeds seeds = [] {
    std::random_device device;
    auto draw = [&device] { return (std::uint64_t(device()) << 32) ^ device(); };
    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Odd multipliers keep the folded products from collapsing to zero.
    return HashSeeds{draw() ^ clock, draw() | 1, draw() | 1};
  }();
  return seeds;
}

std::size_t NameMemoHash::operator()(const NameMemoKey& k) const {
  // Sheet positions from 65,536 up lose high bits in the shift; such keys may share a hash, and
  // equality still tells them apart.
  return static_cast<std::size_t>(
      seeded_hash(reinterpret_cast<std::uintptr_t>(k.name) ^ (k.sheet << 48), k.depth));
}

}  // namespace quorvel::calc
