#pragma once
// Widget ids and the per-widget memory that lasts between frames.
//
// An id is a 64-bit hash. Widgets derive theirs from a parent id and a text (`parent.with("ok")`), so
// two "OK" buttons in different dialogs differ; a few are fixed names ("quorvel.language") that any
// code can reach. The memory holds one value of any copyable type per id; reading it as another type
// gives none.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quorvel::ui::platform {

class Id {
 public:
  constexpr Id() = default;
  constexpr explicit Id(std::uint64_t v) : value_(v) {}
  // A fixed id named by a text, independent of any parent.
  static Id fixed(std::string_view name) { return Id(hash(kRootSeed, name)); }
  // A child id: this id combined with a text or a number.
  Id with(std::string_view text) const { return Id(hash(value_ ^ 0x9E3779B97F4A7C15ull, text)); }
  Id with(std::uint64_t n) const;
  constexpr std::uint64_t value() const { return value_; }
  constexpr bool valid() const { return value_ != 0; }
  friend constexpr bool operator==(Id, Id) = default;

 private:
  static constexpr std::uint64_t kRootSeed = 0xCBF29CE484222325ull;
  static std::uint64_t hash(std::uint64_t seed, std::string_view text);
  std::uint64_t value_ = 0;
};

struct IdHash {
  std::size_t operator()(Id id) const { return std::size_t(id.value()); }
};

class WidgetMemory {
 public:
  template <typename T>
  void set(Id id, T value) {
    auto& slot = slots_[id];
    if (slot.tag == tag<T>()) {
      *static_cast<T*>(slot.data.get()) = std::move(value);
      return;
    }
    slot.tag = tag<T>();
    slot.data = std::make_shared<T>(std::move(value));
  }
  // The stored value, or none when nothing is stored under the id or it is of another type.
  template <typename T>
  std::optional<T> get(Id id) const {
    const T* p = find<T>(id);
    return p ? std::optional<T>(*p) : std::nullopt;
  }
  template <typename T>
  const T* find(Id id) const {
    auto it = slots_.find(id);
    if (it == slots_.end() || it->second.tag != tag<T>()) return nullptr;
    return static_cast<const T*>(it->second.data.get());
  }
  template <typename T>
  T* find_mut(Id id) {
    auto it = slots_.find(id);
    if (it == slots_.end() || it->second.tag != tag<T>()) return nullptr;
    return static_cast<T*>(it->second.data.get());
  }
  // The stored value, created from `init` when missing or of another type.
  template <typename T>
  T& get_or(Id id, T init) {
    if (T* p = find_mut<T>(id)) return *p;
    set<T>(id, std::move(init));
    return *find_mut<T>(id);
  }
  // Stores the value and says whether it differs from the one stored before (true when none was).
  template <typename T>
  bool remember_changed(Id id, const T& value) {
    if (const T* p = find<T>(id); p && *p == value) return false;
    set<T>(id, value);
    return true;
  }
  void remove(Id id) { slots_.erase(id); }
  void clear() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }

 private:
  template <typename T>
  static const void* tag() {
    static const char t = 0;
    return &t;
  }
  struct Slot {
    const void* tag = nullptr;
    std::shared_ptr<void> data;
  };
  std::unordered_map<Id, Slot, IdHash> slots_;
};

}  // namespace quorvel::ui::platform
