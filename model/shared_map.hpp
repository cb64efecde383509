#pragma once
// An ordered map shared between copies and copied on first write.
//
// Sheets hold their cell-keyed maps (comments, links, cell pictures, spill areas) and their row and
// column records in these, so a copy of a sheet (an undo snapshot) shares them instead of copying
// every entry; the first change in one copy duplicates the map for that copy only.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace quorvel::model {

// `Map` is the map kept: std::map by default; any ordered map of the same interface will do.
template <class K, class V, class Map = std::map<K, V>>
class SharedMap {
 public:
  using map_type = Map;
  using key_type = K;
  using mapped_type = V;
  using value_type = typename map_type::value_type;
  using const_iterator = typename map_type::const_iterator;
  using iterator = const_iterator;

  SharedMap() = default;
  SharedMap(map_type m) {  // NOLINT(google-explicit-constructor)
    if (!m.empty()) ptr_ = std::make_shared<map_type>(std::move(m));
  }
  SharedMap(std::initializer_list<value_type> init) : SharedMap(map_type(init)) {}

  // Read access; never copies.
  const map_type& get() const { return ptr_ ? *ptr_ : empty_map(); }
  operator const map_type&() const { return get(); }  // NOLINT(google-explicit-constructor)
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  std::size_t size() const { return ptr_ ? ptr_->size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator find(const K& key) const { return get().find(key); }
  const_iterator lower_bound(const K& key) const { return get().lower_bound(key); }
  const_iterator upper_bound(const K& key) const { return get().upper_bound(key); }
  bool contains(const K& key) const { return ptr_ && ptr_->find(key) != ptr_->end(); }
  std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }
  // The value at the key, or nullptr.
  const V* lookup(const K& key) const {
    if (!ptr_) return nullptr;
    auto it = ptr_->find(key);
    return it == ptr_->end() ? nullptr : &it->second;
  }

  // Write access: makes the map private to this holder first (copies it while it is shared).
  // The reference stays valid until this holder is copied or changed through another call.
  map_type& edit() {
    if (!ptr_) {
      ptr_ = std::make_shared<map_type>();
    } else if (ptr_.use_count() > 1) {
      ptr_ = std::make_shared<map_type>(*ptr_);
    }
    return *ptr_;
  }
  V& operator[](const K& key) { return edit()[key]; }
  template <class M>
  void insert_or_assign(const K& key, M&& value) {
    edit().insert_or_assign(key, std::forward<M>(value));
  }
  // Removes the entry; copies nothing when the key is absent. Gives whether an entry went.
  bool erase(const K& key) {
    if (!contains(key)) return false;
    auto& m = edit();
    m.erase(key);
    if (m.empty()) ptr_.reset();
    return true;
  }
  // Removes and gives the entry's value; copies nothing when the key is absent.
  std::optional<V> take(const K& key) {
    if (!contains(key)) return std::nullopt;
    auto& m = edit();
    auto it = m.find(key);
    std::optional<V> value(std::move(it->second));
    m.erase(it);
    if (m.empty()) ptr_.reset();
    return value;
  }
  void clear() { ptr_.reset(); }

  // Whether both holders see the same map allocation (true for two empty maps).
  bool shares_storage_with(const SharedMap& other) const { return ptr_ == other.ptr_; }
  const void* storage() const { return ptr_.get(); }

  friend bool operator==(const SharedMap& a, const SharedMap& b) {
    return a.ptr_ == b.ptr_ || a.get() == b.get();
  }

 private:
  static const map_type& empty_map() {
    static const map_type empty;
    return empty;
  }
  std::shared_ptr<map_type> ptr_;
};

}  // namespace quorvel::model
