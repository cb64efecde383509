#pragma once
// The text a typed text or number shows is set by its style and value alone: a `ShownKey` names such
// a pair (a text by its shared storage, a number by its bits), so that the commands that test or fold
// shown texts row by row do it once per pair, answers kept in a `ShownKeyTable`.

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::engine {

struct ShownKey {
  std::uint64_t value = 0;
  std::uint32_t style = 0;
  bool text = false;
  bool operator==(const ShownKey&) const = default;
};

// The key of a stored cell holding a typed text or number; none for a formula or any other value.
inline std::optional<ShownKey> shown_key_of(const model::Cell& stored) {
  if (stored.formula || !(stored.value.is_text() || stored.value.is_number())) return std::nullopt;
  ShownKey key{0, stored.style, stored.value.is_text()};
  if (key.text) {
    key.value = reinterpret_cast<std::uintptr_t>(stored.value.shared_text().get());
  } else {
    const double x = stored.value.as_number();
    std::memcpy(&key.value, &x, sizeof x);
  }
  return key;
}

// Answers by key in an open-addressed table (a power of two of slots, at most half full), as the
// commands ask it once per row.
template <class Answer>
class ShownKeyTable {
 public:
  const Answer* find(const ShownKey& k) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(k) & mask;; i = (i + 1) & mask) {
      if (!slots_[i].used) return nullptr;
      if (slots_[i].key == k) return &slots_[i].answer;
    }
  }
  void add(const ShownKey& k, Answer answer) {
    if (2 * (count_ + 1) > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(old.size() * 2, Slot{});
      count_ = 0;
      for (const Slot& o : old) {
        if (o.used) add(o.key, o.answer);
      }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(k) & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = Slot{k, answer, true};
    ++count_;
  }

 private:
  struct Slot {
    ShownKey key;
    Answer answer{};
    bool used = false;
  };
  static std::size_t hash(const ShownKey& k) {
    const std::uint64_t h = (k.value ^ (std::uint64_t(k.style) << 1 | std::uint64_t(k.text))) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 29));
  }
  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::size_t count_ = 0;
};

}  // namespace quorvel::engine
