/*
 * Keeps entries in slots_, with used_ marking which slots are filled. Lookups and removals find
 * their key through locate, insertions through place, and both walk from the key's home slot until
 * they meet the key or a free slot. That walk is correct only while no free slot lies between an
 * entry and its home, which remove_at and rehash preserve. FlatSet is a thin layer over a FlatMap
 * with empty values.
 */
#pragma once
// Open-addressing hash map and set for the calculation's keys: one array of slots with linear
// probing and backward-shift removal, so lookups touch contiguous memory and entries cost no
// allocation of their own. Capacity is a power of two kept at least twice the entry count.
//
// Unlike the standard unordered containers, inserting or removing may move entries: references
// and iterators are valid only until the next change of the container.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::calc {

// K and V must be default-constructible, since free slots hold a default pair, and K needs
// equality. The hash is cut to its low bits, so H has to spread keys well there.
template <class K, class V, class H>
class FlatMap {
 public:
  using value_type = std::pair<K, V>;

  // A position in the slot array, stepped over free slots; the end is the index used_.size(). The
  // mutable form also exposes the key, which must not be changed: the entry would stay in the slot
  // of its old key.
  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename FlatMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using Owner = std::conditional_t<Const, const FlatMap, FlatMap>;
    using Ref = std::conditional_t<Const, const value_type&, value_type&>;
    using Ptr = std::conditional_t<Const, const value_type*, value_type*>;
    Iter() = default;
    // Settling at once makes begin() point at the first filled slot, or equal end() when there is
    // none.
    Iter(Owner* m, std::size_t i) : m_(m), i_(i) { settle(); }
    Ref operator*() const { return m_->slots_[i_]; }
    Ptr operator->() const { return &m_->slots_[i_]; }
    Iter& operator++() {
      ++i_;
      settle();
      return *this;
    }
    // Compares positions only, so both iterators must belong to the same map.
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    operator Iter<true>() const { return Iter<true>(m_, i_); }  // NOLINT(google-explicit-constructor)
    std::size_t index() const { return i_; }

   private:
    void settle() {
      while (i_ < m_->used_.size() && m_->used_[i_] == 0) ++i_;
    }
    Owner* m_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  FlatMap() = default;
  FlatMap(const FlatMap&) = default;
  FlatMap& operator=(const FlatMap&) = default;
  // The source must be cleared: its vectors are emptied by the move but its size_ is not, and
  // locate relies on size_ being zero when there are no slots.
  FlatMap(FlatMap&& o) noexcept : slots_(std::move(o.slots_)), used_(std::move(o.used_)), size_(o.size_) { o.clear(); }
  FlatMap& operator=(FlatMap&& o) noexcept {
    // Without this test, assigning a map to itself would end in clear() and lose the entries.
    if (this != &o) {
      slots_ = std::move(o.slots_);
      used_ = std::move(o.used_);
      size_ = o.size_;
      o.clear();
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, used_.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, used_.size()); }

  // Drops the slots themselves, not just the entries, so the next insertion starts again from 8
  // slots.
  void clear() {
    slots_.clear();
    used_.clear();
    size_ = 0;
  }
  // Makes room for n entries in total without a later rehash; it never shrinks. For n = 100 the
  // size doubles from 8 to 256, the first power of two that is at least 200.
  void reserve(std::size_t n) {
    std::size_t want = 8;
    while (want < 2 * n) want *= 2;
    if (want > used_.size()) rehash(want);
  }

  iterator find(const K& k) {
    const std::size_t i = locate(k);
    return i == NPOS ? end() : iterator(this, i);
  }
  const_iterator find(const K& k) const {
    const std::size_t i = locate(k);
    return i == NPOS ? end() : const_iterator(this, i);
  }
  std::size_t count(const K& k) const { return locate(k) == NPOS ? 0 : 1; }
  bool contains(const K& k) const { return locate(k) != NPOS; }
  V& at(const K& k) {
    const std::size_t i = locate(k);
    if (i == NPOS) throw std::out_of_range("FlatMap::at");
    return slots_[i].second;
  }
  const V& at(const K& k) const {
    const std::size_t i = locate(k);
    if (i == NPOS) throw std::out_of_range("FlatMap::at");
    return slots_[i].second;
  }

  V& operator[](const K& k) { return slots_[place(k).first].second; }
  template <class M>
  std::pair<iterator, bool> emplace(const K& k, M&& v) {
    auto [i, added] = place(k);
    // A value already present is kept, and `v` is then not moved from.
    if (added) slots_[i].second = std::forward<M>(v);
    return {iterator(this, i), added};
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& k, M&& v) {
    auto [i, added] = place(k);
    slots_[i].second = std::forward<M>(v);
    return {iterator(this, i), added};
  }

  std::size_t erase(const K& k) {
    const std::size_t i = locate(k);
    if (i == NPOS) return 0;
    remove_at(i);
    return 1;
  }
  // The iterator must point at an entry; end() is not checked for.
  void erase(const_iterator it) { remove_at(it.index()); }

 private:
  static constexpr std::size_t NPOS = ~std::size_t(0);

  // The mask replaces a modulo and works only for a power of two. The table must have slots, as
  // the mask would wrap around for a size of 0.
  std::size_t home(const K& k) const { return static_cast<std::size_t>(H{}(k)) & (used_.size() - 1); }

  std::size_t locate(const K& k) const {
    // Also covers a map that has no slots yet, for which home could not be computed.
    if (size_ == 0) return NPOS;
    const std::size_t mask = used_.size() - 1;
    // The loop needs no bound: at least half the slots are free, so it meets a free one.
    for (std::size_t i = home(k);; i = (i + 1) & mask) {
      if (used_[i] == 0) return NPOS;
      if (slots_[i].first == k) return i;
    }
  }

  // The slot of the key, added (with a default value) when absent.
  std::pair<std::size_t, bool> place(const K& k) {
    // With 8 slots and 4 entries, 2 * 5 exceeds 8 and the table grows to 16. This is decided
    // before the search, so even a key already present can cause a rehash that moves entries.
    if (used_.empty() || 2 * (size_ + 1) > used_.size()) rehash(used_.empty() ? 8 : 2 * used_.size());
    const std::size_t mask = used_.size() - 1;
    for (std::size_t i = home(k);; i = (i + 1) & mask) {
      if (used_[i] == 0) {
        used_[i] = 1;
        slots_[i].first = k;
        ++size_;
        return {i, true};
      }
      if (slots_[i].first == k) return {i, false};
    }
  }

  // Backward-shift deletion: later entries of the probe run move up so no gap breaks a run.
  void remove_at(std::size_t i) {
    const std::size_t mask = used_.size() - 1;
    std::size_t gap = i;
    // With 8 slots, let a and b have home 6 and c home 7, stored at 6, 7 and 0. Removing a moves b
    // to 6 and c to 7; slot 0 is then freed. An entry already at its home stays.
    for (std::size_t j = (i + 1) & mask; used_[j] != 0; j = (j + 1) & mask) {
      const std::size_t h = home(slots_[j].first);
      // The entry at j may fill the gap when its home is not cyclically within (gap, j].
      const bool movable = gap <= j ? (h <= gap || h > j) : (h <= gap && h > j);
      if (movable) {
        slots_[gap] = std::move(slots_[j]);
        gap = j;
      }
    }
    used_[gap] = 0;
    // Resetting the slot releases what the entry held and keeps free slots at default values,
    // which place relies on when it adds a key.
    slots_[gap] = value_type{};
    --size_;
  }

  // The capacity must be a power of two larger than the entry count, or the probing below would
  // not end.
  void rehash(std::size_t capacity) {
    std::vector<value_type> old_slots = std::move(slots_);
    std::vector<std::uint8_t> old_used = std::move(used_);
    slots_ = std::vector<value_type>(capacity);
    // Sized before any entry is placed, because home takes its mask from used_.size().
    used_.assign(capacity, 0);
    size_ = 0;
    const std::size_t mask = capacity - 1;
    for (std::size_t j = 0; j < old_used.size(); ++j) {
      if (old_used[j] == 0) continue;
      // Keys are known to be distinct, so finding a free slot needs no key comparison.
      std::size_t i = home(old_slots[j].first);
      while (used_[i] != 0) i = (i + 1) & mask;
      used_[i] = 1;
      slots_[i] = std::move(old_slots[j]);
      ++size_;
    }
  }

  // Always as long as used_; an index is valid for both.
  std::vector<value_type> slots_;
  std::vector<std::uint8_t> used_;
  std::size_t size_ = 0;
};

// The set form: iteration yields the keys.
template <class K, class H>
class FlatSet {
  struct Unit {};
  using Map = FlatMap<K, Unit, H>;

 public:
  // Wraps the map's read-only iterator and shows only the key, so a key cannot be altered in its
  // slot.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = K;
    using difference_type = std::ptrdiff_t;
    using pointer = const K*;
    using reference = const K&;
    const_iterator() = default;
    explicit const_iterator(typename Map::const_iterator it) : it_(it) {}
    const K& operator*() const { return it_->first; }
    const K* operator->() const { return &it_->first; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }

   private:
    typename Map::const_iterator it_;
  };
  using iterator = const_iterator;

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  const_iterator begin() const { return const_iterator(map_.begin()); }
  const_iterator end() const { return const_iterator(map_.end()); }
  void clear() { map_.clear(); }
  void reserve(std::size_t n) { map_.reserve(n); }
  std::size_t count(const K& k) const { return map_.count(k); }
  bool contains(const K& k) const { return map_.contains(k); }
  std::pair<const_iterator, bool> insert(const K& k) {
    auto [it, added] = map_.emplace(k, Unit{});
    return {const_iterator(typename Map::const_iterator(it)), added};
  }
  // Keys already present are skipped. The range must not come from this same set, since an
  // insertion may move its entries.
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  std::size_t erase(const K& k) { return map_.erase(k); }

 private:
  Map map_;
};

}  // namespace quorvel::calc
