#pragma once
// An ordered map that copies cheaply: its entries sit in key order in a RunList, so a copy (each undo
// version, each edit's working copy of a sheet) costs a reference count and a count per run of
// entries, and the first change in one copy duplicates only the run it touches. A SharedMap copies
// its whole map on that first change instead, which makes a thousand single-entry edits in a row,
// each recorded as an undo step, cost the square of the map's size.
//
// Reading never copies. Iterators are random access and give `const std::pair<K, V>&`.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/run_list.hpp"

namespace quorvel::model {

template <class K, class V>
class RunMap {
  using Entries = RunList<std::pair<K, V>>;

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using const_iterator = typename Entries::const_iterator;
  using iterator = const_iterator;

  RunMap() = default;
  RunMap(const std::map<K, V>& m) {  // NOLINT(google-explicit-constructor)
    std::vector<value_type> items(m.begin(), m.end());
    entries_ = std::move(items);
  }
  // (Of two entries for one key the later wins.)
  RunMap(std::initializer_list<value_type> init) {
    std::map<K, V> m;
    for (const value_type& e : init) m.insert_or_assign(e.first, e.second);
    *this = RunMap(m);
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator lower_bound(const K& key) const {
    return begin() + static_cast<std::ptrdiff_t>(entries_.partition_point([&](const value_type& e) { return e.first < key; }));
  }
  const_iterator upper_bound(const K& key) const {
    return begin() + static_cast<std::ptrdiff_t>(entries_.partition_point([&](const value_type& e) { return !(key < e.first); }));
  }
  const_iterator find(const K& key) const {
    const const_iterator it = lower_bound(key);
    return it != end() && !(key < it->first) ? it : end();
  }
  bool contains(const K& key) const { return find(key) != end(); }
  std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }
  // The value at the key, or nullptr.
  const V* lookup(const K& key) const {
    const const_iterator it = find(key);
    return it == end() ? nullptr : &it->second;
  }
  const V& at(const K& key) const {
    const V* value = lookup(key);
    if (value == nullptr) throw std::out_of_range("no entry at the key");
    return *value;
  }
  // The value at the key, made private to this map first; nullptr (nothing copied) when absent.
  V* lookup_mut(const K& key) {
    const const_iterator it = find(key);
    return it == end() ? nullptr : &entries_.mut(index_of(it)).second;
  }
  // The entries as a map of their own (a copy of each).
  std::map<K, V> to_map() const { return std::map<K, V>(begin(), end()); }

  template <class M>
  void insert_or_assign(const K& key, M&& value) {
    const const_iterator it = lower_bound(key);
    if (it != end() && !(key < it->first)) {
      entries_.mut(index_of(it)).second = std::forward<M>(value);
    } else {
      entries_.insert(it, value_type(key, std::forward<M>(value)));
    }
  }
  // The value at the key, made private to this map first (inserted as V{} when absent).
  V& operator[](const K& key) {
    const_iterator it = lower_bound(key);
    if (it == end() || key < it->first) it = entries_.insert(it, value_type(key, V{}));
    return entries_.mut(index_of(it)).second;
  }
  // Removes the entry; copies nothing when the key is absent. Gives whether an entry went.
  bool erase(const K& key) {
    const const_iterator it = find(key);
    if (it == end()) return false;
    entries_.erase(it);
    return true;
  }
  // Removes and gives the entry's value; copies nothing when the key is absent.
  std::optional<V> take(const K& key) {
    const const_iterator it = find(key);
    if (it == end()) return std::nullopt;
    std::optional<V> value(it->second);
    entries_.erase(it);
    return value;
  }
  // Removes every entry the predicate holds for (pred(key, value)); gives the count.
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    return entries_.erase_if([&](const value_type& e) { return pred(e.first, e.second); });
  }
  void clear() { entries_.clear(); }

  // Whether both maps hold the same runs (true for two empty maps).
  bool shares_storage_with(const RunMap& other) const { return same_runs(entries_, other.entries_); }

  friend bool operator==(const RunMap& a, const RunMap& b) { return a.entries_ == b.entries_; }

 private:
  std::size_t index_of(const_iterator it) const { return static_cast<std::size_t>(it - begin()); }

  Entries entries_;
};

}  // namespace quorvel::model
