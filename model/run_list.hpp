#pragma once
// A list of records that copies cheaply: it reads like a vector, and a copy of it (each undo version,
// each edit's working copy of a sheet) costs one reference count, whatever the list holds. The
// records sit in runs of at most 2 * RUN, and the runs are the leaves of a tree of nodes of at most
// 2 * NODE children each: a node at the lowest level holds runs, one higher up holds nodes, and the
// list keeps the top node, the root. Copies share all of it. The first change in one copy replaces
// the path it goes through (a node at each level and one run) by private copies of those only, so a
// change costs a few nodes' counts and pointers at each level (the count of levels grows with the
// logarithm of the list's length: four or five at a hundred thousand records in runs of 16 to 32)
// and one run's records, never anything per record of the list. A record is found by its index
// through the running counts of the nodes on its path (a binary search in each); iteration steps
// run by run.
//
// A run longer than 2 * RUN is split in two, and a node with more than 2 * NODE children the same
// way; a root that splits gets a new root above it. An erase that leaves a run or a node short
// merges it with a neighbour when the two together fit in the shortest a split makes (RUN records,
// NODE children), an emptied run or node goes, and a root left with one node child gives way to it.
//
// A sheet keeps its tables and pictures in these, so that adding the ten-thousandth table copies the
// path to the run it lands in, not the other tables. Reading never copies: iteration, `operator[]`
// on a const list, `front` and `back` give const records. Writing a record goes through `mut(i)` (or
// `operator[]` on a non-const list), which makes the record's path private first; the reference stays
// valid until the list is copied or changed through another call. As with a vector, an iterator to a
// record stays valid while the list changes only after it (it finds its run again by its index after
// any change of the list).

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/block_pool.hpp"

namespace quorvel::model {

// What a list of T keeps beside its records: `Key`, a small summary of each record that scans read
// instead of the records (void: none), made by `key_of`, with the rectangle of the sheet it covers,
// `bound_of` (each node keeps for each child the rectangle that covers its records', so that a scan
// of the records that meet an area passes the other runs and nodes by whole); `RUN`, the shortest
// run's length (by default short for large records: a change copies the records of one run).
template <class T>
struct RunListTraits {
  using Key = void;
  static constexpr std::size_t RUN = sizeof(T) <= 32 ? 64 : 16;
};

template <class T>
class RunList {
  struct Block;
  struct Run;
  struct Node;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const {
      seat();
      return run_->items[index_ - start_];
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    // Moving changes the index only; the run that holds it is found when the record is read.
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

   private:
    friend class RunList;
    const_iterator(const RunList* list, std::size_t index) : list_(list), index_(index) {}
    // Finds the run that holds the index, unless the one found last still does and the list has not
    // changed since (a change may have replaced or freed it).
    void seat() const {
      if (run_ != nullptr && changes_ == list_->changes_ && index_ - start_ < end_ - start_) return;
      run_ = list_->run_at(index_, start_, end_);
      changes_ = list_->changes_;
    }
    // The record is the first of its run, or the last.
    bool at_run_start() const {
      seat();
      return index_ == start_;
    }
    bool at_run_end() const {
      seat();
      return index_ + 1 == end_;
    }

    const RunList* list_ = nullptr;
    std::size_t index_ = 0;  // the record's index in the list
    // The run found last for the index, with its first index and the index past its last record,
    // and the list's count of changes when it was found.
    mutable const Run* run_ = nullptr;
    mutable std::size_t start_ = 0;
    mutable std::size_t end_ = 0;
    mutable std::uint64_t changes_ = 0;
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  // A run holds from 1 to 2 * RUN records, a node from 1 to 2 * NODE children.
  static constexpr std::size_t RUN = RunListTraits<T>::RUN;
  static constexpr std::size_t NODE = 8;
  using Key = typename RunListTraits<T>::Key;
  static constexpr bool KEYED = !std::is_void_v<Key>;

  RunList() = default;
  RunList(std::initializer_list<T> items) {
    for (const T& item : items) push_back(item);
  }
  RunList(std::vector<T> items) {  // NOLINT(google-explicit-constructor)
    assign_vector(std::move(items));
  }
  RunList& operator=(std::initializer_list<T> items) {
    clear();
    for (const T& item : items) push_back(item);
    return *this;
  }
  RunList& operator=(std::vector<T> items) {
    clear();
    assign_vector(std::move(items));
    return *this;
  }
  // (A list's count of changes is its own: a copy starts a count of its own, and an assignment is a
  // change of the list assigned to.)
  RunList(const RunList& other) : root_(other.root_), height_(other.height_), stale_(other.stale_) {}
  RunList(RunList&& other) noexcept
      : root_(std::move(other.root_)), height_(other.height_), stale_(std::move(other.stale_)) {
    other.height_ = 0;
    ++other.changes_;
  }
  RunList& operator=(const RunList& other) {
    if (this != &other) {
      root_ = other.root_;
      height_ = other.height_;
      stale_ = other.stale_;
    }
    ++changes_;
    return *this;
  }
  RunList& operator=(RunList&& other) noexcept {
    if (this != &other) {
      root_ = std::move(other.root_);
      height_ = other.height_;
      stale_ = std::move(other.stale_);
      other.root_.reset();
      other.height_ = 0;
      other.stale_.clear();
      ++other.changes_;
    }
    ++changes_;
    return *this;
  }
  ~RunList() = default;

  std::size_t size() const { return root_ ? root_->total() : 0; }
  bool empty() const { return !root_; }
  const T& operator[](std::size_t i) const {
    std::size_t start = 0;
    std::size_t end = 0;
    const Run* run = run_at(i, start, end);
    return run->items[i - start];
  }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("list index out of range");
    return (*this)[i];
  }
  const T& front() const {
    const Block* block = root_.get();
    for (std::size_t level = height_; level > 0; --level) block = as_node(block).children[0].get();
    return as_run(block).items.front();
  }
  const T& back() const {
    const Block* block = root_.get();
    for (std::size_t level = height_; level > 0; --level) {
      const Node& node = as_node(block);
      block = node.children[node.count - 1].get();
    }
    return as_run(block).items.back();
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // The record at the index, held by this list alone (its path is copied first while shared).
  T& mut(std::size_t i) {
    refresh_keys();
    ++changes_;
    Node* node = &own_root();
    std::size_t local = i;
    for (std::size_t level = height_;; --level) {
      const std::size_t c = node->slot_of(local);
      local -= node->start(c);
      // The caller changes the record after this returns: its run's keys are made again at the next
      // change of the list, read from the records until then, and the scans by area visit the run.
      if constexpr (KEYED) node->bounds[c] = WHOLE;
      if (level == 1) {
        Run& run = own_run(*node, c);
        if constexpr (KEYED) {
          run.stale = true;
          stale_.push_back(i);
        }
        return run.items[local];
      }
      node = &own_node(*node, c);
    }
  }

  // The index of the first record the predicate does not hold for, the records it holds for coming
  // first (as std::partition_point): a binary search down the tree, over the first records of a
  // node's children at each level and then in the run, instead of a descent from the root for each
  // record a search over the iterators reads.
  template <class Pred>
  std::size_t partition_point(Pred&& pred) const {
    if (!root_) return 0;
    const Node* node = root_.get();
    std::size_t start = 0;
    for (std::size_t level = height_;; --level) {
      // The last child whose first record the predicate holds for (the first child when none).
      std::size_t low = 0;
      std::size_t high = node->count;
      while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        const Block* first = node->children[middle].get();
        for (std::size_t down = level; down > 1; --down) first = as_node(first).children[0].get();
        if (pred(as_run(first).items.front())) {
          low = middle;
        } else {
          high = middle;
        }
      }
      start += node->start(low);
      const Block* child = node->children[low].get();
      if (level == 1) {
        const PooledVector<T>& items = as_run(child).items;
        return start + static_cast<std::size_t>(std::partition_point(items.begin(), items.end(), pred) - items.begin());
      }
      node = &as_node(child);
    }
  }

  // The key of each record in list order: f(index, key). Keys of a run written through `mut` since
  // the list last changed otherwise are made from the records on the way.
  template <class F>
  void for_each_key(F&& f) const
    requires KEYED
  {
    if (!root_) return;
    std::size_t index = 0;
    each_run(*root_, height_, [&](const Run& run) {
      run.each_key(index, f);
      return true;
    });
  }
  // The same for the records whose bound may meet the area (others may come too): f(index, key).
  template <class F>
  void for_each_key_meeting(const core::RangeRef& area, F&& f) const
    requires KEYED
  {
    if (root_) keys_meeting(*root_, height_, 0, area, f);
  }
  // The index of the first record whose key the predicate holds for; size() when there is none.
  template <class Pred>
  std::size_t find_key(Pred&& pred) const
    requires KEYED
  {
    if (!root_) return 0;
    std::size_t index = 0;
    each_run(*root_, height_, [&](const Run& run) {
      if (run.stale) {
        for (const T& item : run.items) {
          if (pred(RunListTraits<T>::key_of(item))) return false;
          ++index;
        }
      } else {
        for (const Key& key : run.keys) {
          if (pred(key)) return false;
          ++index;
        }
      }
      return true;
    });
    return index;
  }
  T& operator[](std::size_t i) { return mut(i); }
  // Calls f(T&) on every record in list order, every node and run made private first (so it copies
  // what every run shared: read through the const list when nothing is written).
  template <class F>
  void for_each_mut(F&& f) {
    refresh_keys();
    ++changes_;
    if (!root_) return;
    std::size_t index = 0;
    mut_all(own_root(), height_, index, f);
  }
  T& back() { return mut(size() - 1); }

  const_iterator insert(const_iterator pos, T item) {
    const std::size_t at = index_of(pos);
    refresh_keys();
    ++changes_;
    if (!root_) {
      auto run = make_pooled<Run>();
      run->items.push_back(std::move(item));
      if constexpr (KEYED) run->keys.push_back(RunListTraits<T>::key_of(run->items.front()));
      const core::RangeRef bound = bound_of_run(*run);
      auto root = make_pooled<Node>();
      root->append(std::move(run), 1, bound);
      root_ = std::move(root);
      height_ = 1;
      return begin() + static_cast<difference_type>(at);
    }
    insert_into(own_root(), height_, at, item);
    if (root_->count > 2 * NODE) {
      // The root splits under a new root.
      auto root = make_pooled<Node>();
      const std::size_t total = root_->total();
      core::RangeRef bound = WHOLE;
      if constexpr (KEYED) bound = bound_of_node(*root_);
      root->append(std::move(root_), total, bound);
      split_child(*root, 0, height_ + 1);
      root_ = std::move(root);
      ++height_;
    }
    return begin() + static_cast<difference_type>(at);
  }
  template <class It>
  const_iterator insert(const_iterator pos, It first, It last) {
    std::size_t at = index_of(pos);
    const std::size_t start = at;
    for (; first != last; ++first) insert(begin() + static_cast<difference_type>(at++), T(*first));
    return begin() + static_cast<difference_type>(start);
  }
  void push_back(T item) { insert(end(), std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  const_iterator erase(const_iterator pos) {
    const std::size_t at = index_of(pos);
    refresh_keys();
    ++changes_;
    erase_from(own_root(), height_, at);
    if (root_->count == 0) {
      clear();
    } else {
      // A root left with one node gives way to it.
      while (height_ > 1 && root_->count == 1) {
        std::shared_ptr<Node> child = std::static_pointer_cast<Node>(root_->children[0]);
        root_ = std::move(child);
        --height_;
      }
    }
    return begin() + static_cast<difference_type>(at);
  }
  const_iterator erase(const_iterator first, const_iterator last) {
    const std::size_t at = index_of(first);
    for (std::size_t count = index_of(last) - at; count > 0; --count) erase(begin() + static_cast<difference_type>(at));
    return begin() + static_cast<difference_type>(at);
  }
  void pop_back() { erase(end() - 1); }
  void clear() {
    ++changes_;
    stale_.clear();
    root_.reset();
    height_ = 0;
  }
  // (`item` is taken by value: it may be one of the records the list drops.)
  void assign(std::size_t count, T item) {
    clear();
    for (std::size_t i = 0; i < count; ++i) push_back(item);
  }
  // Replaces the record at the index.
  void set(std::size_t i, T item) { mut(i) = std::move(item); }
  // (Nothing to reserve: the list grows by runs and nodes.)
  void reserve(std::size_t) {}
  void resize(std::size_t count) {
    while (size() > count) pop_back();
    while (size() < count) push_back(T{});
  }
  // Removes every record the predicate holds for, in one pass however many go; runs without one stay
  // shared with copies (the nodes above them are made again). Gives the count.
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    refresh_keys();
    if (!root_) return 0;
    // The first record of each run that goes, runs in list order.
    std::vector<std::size_t> hits;
    bool any = false;
    each_run(*root_, height_, [&](const Run& run) {
      std::size_t k = 0;
      while (k < run.items.size() && !pred(run.items[k])) ++k;
      hits.push_back(k);
      any = any || k < run.items.size();
      return true;
    });
    if (!any) return 0;
    ++changes_;
    std::size_t removed = 0;
    std::vector<Child> runs;
    std::size_t h = 0;
    each_shared_run(root_, height_, [&](const std::shared_ptr<Block>& block) {
      const Run& run = as_run(block.get());
      const std::size_t hit = hits[h++];
      if (hit == run.items.size()) {
        runs.push_back(Child{block, run.items.size(), bound_of_run(run)});
        return;
      }
      auto left = make_pooled<Run>();
      for (std::size_t k = 0; k < run.items.size(); ++k) {
        if (k == hit || (k > hit && pred(run.items[k]))) {
          ++removed;
          continue;
        }
        left->items.push_back(run.items[k]);
        if constexpr (KEYED) left->keys.push_back(run.keys[k]);
      }
      if (left->items.empty()) return;
      const std::size_t count = left->items.size();
      const core::RangeRef bound = bound_of_run(*left);
      runs.push_back(Child{std::move(left), count, bound});
    });
    build_from(std::move(runs));
    return removed;
  }

  // The records as a vector (a copy of each).
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const RunList& a, const RunList& b) { return a.equals(b); }
  friend bool operator==(const RunList& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  // How many records the lists have alike from the front, and from the back; the nodes and runs
  // both share at the same place are passed whole.
  std::size_t common_front(const RunList& b) const { return alike_from_front(b, false); }
  std::size_t common_back(const RunList& b) const {
    const RunList& a = *this;
    const std::size_t most = std::min(a.size(), b.size());
    if (most == 0) return 0;
    if (a.root_ == b.root_) return most;
    // The children the trees share at the same place from the end, then the same in the first
    // children that differ; then the records one by one, the blocks shared at the same place passed.
    std::size_t k = a.height_ == b.height_ ? shared_back(*a.root_, *b.root_, a.height_) : 0;
    const_iterator ia = a.end() - static_cast<difference_type>(k + 1);
    const_iterator ib = b.end() - static_cast<difference_type>(k + 1);
    while (k < most) {
      if (ia.at_run_end() && ib.at_run_end()) {
        const std::size_t shared = a.shared_ending(b, a.size() - k, b.size() - k);
        if (shared > 0) {
          k += shared;
          ia -= static_cast<difference_type>(shared);
          ib -= static_cast<difference_type>(shared);
          continue;
        }
      }
      if (!(*ia == *ib)) break;
      ++k;
      --ia;
      --ib;
    }
    return std::min(k, most);
  }
  // The lists hold the very same runs (so the same records), found without reading a record.
  bool same_runs(const RunList& other) const {
    if (root_ == other.root_) return true;
    if (!root_ || !other.root_ || size() != other.size()) return false;
    for (std::size_t i = height_ == other.height_ ? shared_front(*root_, *other.root_, height_) : 0; i < size();) {
      const std::size_t shared = shared_starting(other, i);
      if (shared == 0) return false;
      i += shared;
    }
    return true;
  }

 private:
  bool equals(const RunList& b) const { return size() == b.size() && alike_from_front(b, true) == size(); }
  // The records alike from the front (`same_record`: a record is alike itself without a comparison).
  std::size_t alike_from_front(const RunList& b, bool same_record) const {
    const RunList& a = *this;
    const std::size_t most = std::min(a.size(), b.size());
    if (most == 0) return 0;
    if (a.root_ == b.root_) return most;
    // The children the trees share at the same place, then the same in the first children that
    // differ; then the records one by one, the blocks shared at the same place passed.
    std::size_t i = a.height_ == b.height_ ? shared_front(*a.root_, *b.root_, a.height_) : 0;
    const_iterator ia = a.begin() + static_cast<difference_type>(i);
    const_iterator ib = b.begin() + static_cast<difference_type>(i);
    while (i < most) {
      // A node or a run both lists share, met at its start in both, is passed whole.
      if (ia.at_run_start() && ib.at_run_start()) {
        const std::size_t shared = a.shared_starting(b, i);
        if (shared > 0) {
          i += shared;
          ia += static_cast<difference_type>(shared);
          ib += static_cast<difference_type>(shared);
          continue;
        }
      }
      const T& x = *ia;
      const T& y = *ib;
      if (!(same_record && &x == &y) && !(x == y)) break;
      ++i;
      ++ia;
      ++ib;
    }
    return std::min(i, most);
  }

  // The runs, nodes and their arrays live in the block pool (block_pool.hpp): a change takes a node
  // at each level and a run, and an old version gives the same back, blocks of the same few sizes
  // over and over, which the pool serves at the same cost however large the heap has grown.
  struct NoKeys {};
  using KeyList = std::conditional_t<KEYED, PooledVector<std::conditional_t<KEYED, Key, char>>, NoKeys>;
  // What a node holds a child by: runs at the lowest level of nodes, nodes above.
  struct Block {};
  struct Run : Block {
    PooledVector<T> items;
    [[no_unique_address]] KeyList keys;  // one per record, when the list keeps keys
    bool stale = false;                  // records were written since the keys were made

    // f(index, key) for each record, the index counted up from `index`.
    template <class F>
    void each_key(std::size_t& index, F& f) const {
      if (stale) {
        for (const T& item : items) f(index++, RunListTraits<T>::key_of(item));
      } else {
        for (const auto& key : keys) f(index++, key);
      }
    }
  };
  // A node's children, in list order, are shared with copies until written; the arrays have room for
  // one child more than a node keeps, which an insert may add just before the node is split.
  static constexpr std::size_t SLOTS = 2 * NODE + 1;
  struct NoBounds {};
  using Bounds = std::conditional_t<KEYED, std::array<core::RangeRef, SLOTS>, NoBounds>;
  struct Node : Block {
    std::size_t count = 0;                              // children
    std::array<std::shared_ptr<Block>, SLOTS> children;
    std::array<std::size_t, SLOTS> ends{};              // ends[c]: the node's records up to child c's end
    // With keys: bounds[c] covers the bounds of child c's keys (the whole sheet while a run under it is
    // stale).
    [[no_unique_address]] Bounds bounds{};

    std::size_t start(std::size_t c) const { return c == 0 ? 0 : ends[c - 1]; }
    std::size_t total() const { return ends[count - 1]; }
    std::size_t length(std::size_t c) const { return ends[c] - start(c); }
    core::RangeRef bounds_at(std::size_t c) const {
      if constexpr (KEYED) {
        return bounds[c];
      } else {
        return WHOLE;
      }
    }
    // The child whose part holds the index (the last for the index at the end).
    std::size_t slot_of(std::size_t i) const {
      const std::size_t* it = std::upper_bound(ends.data(), ends.data() + count, i);
      return it == ends.data() + count ? count - 1 : static_cast<std::size_t>(it - ends.data());
    }
    void append(std::shared_ptr<Block> child, std::size_t records, const core::RangeRef& bound) {
      place(count, std::move(child), records, bound);
    }
    // Puts a child of that many records at slot c, after which the running counts grow by them.
    void place(std::size_t c, std::shared_ptr<Block> child, std::size_t records, const core::RangeRef& bound) {
      for (std::size_t k = count; k > c; --k) {
        children[k] = std::move(children[k - 1]);
        ends[k] = ends[k - 1] + records;
        if constexpr (KEYED) bounds[k] = bounds[k - 1];
      }
      children[c] = std::move(child);
      ends[c] = start(c) + records;
      if constexpr (KEYED) bounds[c] = bound;
      ++count;
    }
    // Takes child c out, the counts after it lowered by its records.
    void remove(std::size_t c) {
      const std::size_t records = length(c);
      for (std::size_t k = c; k + 1 < count; ++k) {
        children[k] = std::move(children[k + 1]);
        ends[k] = ends[k + 1] - records;
        if constexpr (KEYED) bounds[k] = bounds[k + 1];
      }
      --count;
      children[count].reset();
    }
  };
  // A child on its way into a node being built.
  struct Child {
    std::shared_ptr<Block> block;
    std::size_t records;
    core::RangeRef bound;
  };
  static const Node& as_node(const Block* block) { return static_cast<const Node&>(*block); }
  static const Run& as_run(const Block* block) { return static_cast<const Run&>(*block); }

  // The run that holds the index, with its first index and the index past its last record; none
  // (null) past the last record.
  const Run* run_at(std::size_t i, std::size_t& start, std::size_t& end) const {
    if (i >= size()) {
      start = end = size();
      return nullptr;
    }
    const Node* node = root_.get();
    start = 0;
    for (std::size_t level = height_;; --level) {
      const std::size_t c = node->slot_of(i - start);
      end = start + node->ends[c];
      start += node->start(c);
      if (level == 1) return &as_run(node->children[c].get());
      node = &as_node(node->children[c].get());
    }
  }

  // Calls f(run) for each run under the node in list order while f gives true; false once it stopped.
  template <class F>
  static bool each_run(const Node& node, std::size_t level, F&& f) {
    for (std::size_t c = 0; c < node.count; ++c) {
      const Block* child = node.children[c].get();
      if (!(level == 1 ? f(as_run(child)) : each_run(as_node(child), level - 1, f))) return false;
    }
    return true;
  }
  // Calls f(pointer to the run) for each run under the block in list order.
  template <class F>
  static void each_shared_run(const std::shared_ptr<Block>& block, std::size_t level, F&& f) {
    if (level == 0) {
      f(block);
      return;
    }
    const Node& node = as_node(block.get());
    for (std::size_t c = 0; c < node.count; ++c) each_shared_run(node.children[c], level - 1, f);
  }
  template <class F>
  static void each_shared_run(const std::shared_ptr<Node>& root, std::size_t height, F&& f) {
    for (std::size_t c = 0; c < root->count; ++c) each_shared_run(root->children[c], height - 1, f);
  }
  template <class F>
  static void keys_meeting(const Node& node, std::size_t level, std::size_t first, const core::RangeRef& area, F& f) {
    for (std::size_t c = 0; c < node.count; ++c) {
      if (!node.bounds[c].overlaps(area)) continue;  // (a child with a stale run is bound by the whole sheet)
      std::size_t index = first + node.start(c);
      const Block* child = node.children[c].get();
      if (level == 1) {
        as_run(child).each_key(index, f);
      } else {
        keys_meeting(as_node(child), level - 1, index, area, f);
      }
    }
  }
  // Makes every node and run under the node private, marks the runs stale and calls f on each record.
  template <class F>
  void mut_all(Node& node, std::size_t level, std::size_t& index, F& f) {
    for (std::size_t c = 0; c < node.count; ++c) {
      if constexpr (KEYED) node.bounds[c] = WHOLE;
      if (level == 1) {
        Run& run = own_run(node, c);
        if constexpr (KEYED) {
          run.stale = true;
          stale_.push_back(index);
        }
        for (T& item : run.items) f(item);
        index += run.items.size();
      } else {
        mut_all(own_node(node, c), level - 1, index, f);
      }
    }
  }

  // A block on the path to a record that starts or ends at a given index, with its count of records.
  struct Piece {
    const Block* block;
    std::size_t records;
  };
  static constexpr std::size_t MOST_LEVELS = 48;
  // The blocks on the path to the record at the index (`ending`: to the record before it) that start
  // there (end there), the root first when it does; gives their count.
  std::size_t pieces_at(std::size_t i, bool ending, std::array<Piece, MOST_LEVELS>& out) const {
    const std::size_t total = size();
    if (ending ? i == 0 || i > total : i >= total) return 0;
    std::size_t n = 0;
    if (ending ? i == total : i == 0) out[n++] = Piece{root_.get(), total};
    const std::size_t record = ending ? i - 1 : i;
    const Node* node = root_.get();
    std::size_t start = 0;
    for (std::size_t level = height_;; --level) {
      const std::size_t c = node->slot_of(record - start);
      const std::size_t first = start + node->start(c);
      const std::size_t past = start + node->ends[c];
      if ((ending ? past : first) == i) out[n++] = Piece{node->children[c].get(), past - first};
      if (level == 1) return n;
      start = first;
      node = &as_node(node->children[c].get());
    }
  }
  // The records in the children two nodes at the same level and place share from their fronts (from
  // their backs), with what the first children that differ share in turn.
  static std::size_t shared_front(const Node& x, const Node& y, std::size_t level) {
    std::size_t n = 0;
    for (std::size_t c = 0; c < x.count && c < y.count; ++c) {
      if (x.children[c] == y.children[c]) {
        n += x.length(c);
        continue;
      }
      if (level > 1) n += shared_front(as_node(x.children[c].get()), as_node(y.children[c].get()), level - 1);
      break;
    }
    return n;
  }
  static std::size_t shared_back(const Node& x, const Node& y, std::size_t level) {
    std::size_t n = 0;
    for (std::size_t cx = x.count, cy = y.count; cx > 0 && cy > 0; --cx, --cy) {
      if (x.children[cx - 1] == y.children[cy - 1]) {
        n += x.length(cx - 1);
        continue;
      }
      if (level > 1) n += shared_back(as_node(x.children[cx - 1].get()), as_node(y.children[cy - 1].get()), level - 1);
      break;
    }
    return n;
  }
  // The records of the largest block both lists hold, starting at the index in both (0: none).
  std::size_t shared_starting(const RunList& b, std::size_t i) const { return shared_piece(b, i, i, false); }
  // The same for a block ending at index `ia` of this list and `ib` of the other.
  std::size_t shared_ending(const RunList& b, std::size_t ia, std::size_t ib) const {
    return shared_piece(b, ia, ib, true);
  }
  std::size_t shared_piece(const RunList& b, std::size_t ia, std::size_t ib, bool ending) const {
    std::array<Piece, MOST_LEVELS> x;
    std::array<Piece, MOST_LEVELS> y;
    const std::size_t nx = pieces_at(ia, ending, x);
    const std::size_t ny = b.pieces_at(ib, ending, y);
    for (std::size_t p = 0; p < nx; ++p) {
      for (std::size_t q = 0; q < ny; ++q) {
        if (x[p].block == y[q].block) return x[p].records;
      }
    }
    return 0;
  }

  // Puts the record at index i of the node (private to this list), `level` levels above the runs;
  // a child that grows too long is split, the node itself by its parent. Gives the record's bound.
  core::RangeRef insert_into(Node& node, std::size_t level, std::size_t i, T& item) {
    const std::size_t c = node.slot_of(i);
    const std::size_t local = i - node.start(c);
    core::RangeRef bound = WHOLE;
    if (level == 1) {
      Run& run = own_run(node, c, 1);
      run.items.insert(run.items.begin() + static_cast<difference_type>(local), std::move(item));
      if constexpr (KEYED) {
        run.keys.insert(run.keys.begin() + static_cast<difference_type>(local), RunListTraits<T>::key_of(run.items[local]));
        bound = RunListTraits<T>::bound_of(run.keys[local]);
      }
      for (std::size_t k = c; k < node.count; ++k) ++node.ends[k];
      if constexpr (KEYED) node.bounds[c] = covering(node.bounds[c], bound);
      if (run.items.size() > 2 * RUN) split_child(node, c, level);
    } else {
      Node& child = own_node(node, c);
      bound = insert_into(child, level - 1, local, item);
      for (std::size_t k = c; k < node.count; ++k) ++node.ends[k];
      if constexpr (KEYED) node.bounds[c] = covering(node.bounds[c], bound);
      if (child.count > 2 * NODE) split_child(node, c, level);
    }
    return bound;
  }
  // Takes the record at index i out of the node (private to this list); a child left empty goes, and
  // one left short is merged with a neighbour when the two fit in one.
  void erase_from(Node& node, std::size_t level, std::size_t i) {
    const std::size_t c = node.slot_of(i);
    const std::size_t local = i - node.start(c);
    if (level == 1) {
      Run& run = own_run(node, c);
      run.items.erase(run.items.begin() + static_cast<difference_type>(local));
      if constexpr (KEYED) run.keys.erase(run.keys.begin() + static_cast<difference_type>(local));
      for (std::size_t k = c; k < node.count; ++k) --node.ends[k];
      if (run.items.empty()) {
        node.remove(c);
        return;
      }
      if constexpr (KEYED) node.bounds[c] = bound_of_run(run);
    } else {
      Node& child = own_node(node, c);
      erase_from(child, level - 1, local);
      for (std::size_t k = c; k < node.count; ++k) --node.ends[k];
      if (child.count == 0) {
        node.remove(c);
        return;
      }
      if constexpr (KEYED) node.bounds[c] = bound_of_node(child);
    }
    const std::size_t most = level == 1 ? RUN : NODE;
    const auto size_of = [&](std::size_t k) {
      return level == 1 ? as_run(node.children[k].get()).items.size() : as_node(node.children[k].get()).count;
    };
    if (c > 0 && size_of(c - 1) + size_of(c) <= most) {
      merge_children(node, c - 1, level);
    } else if (c + 1 < node.count && size_of(c) + size_of(c + 1) <= most) {
      merge_children(node, c, level);
    }
  }
  // Moves what child c + 1 of the node holds to the end of child c (made private first) and takes
  // child c + 1 out.
  void merge_children(Node& node, std::size_t c, std::size_t level) {
    const Block* next = node.children[c + 1].get();
    if (level == 1) {
      Run& run = own_run(node, c, as_run(next).items.size());
      const Run& from = as_run(next);
      run.items.insert(run.items.end(), from.items.begin(), from.items.end());
      if constexpr (KEYED) {
        if (from.stale || run.stale) {
          // (Both are private when stale: refresh_keys runs before every change.)
          run.keys.clear();
          for (const T& item : run.items) run.keys.push_back(RunListTraits<T>::key_of(item));
          run.stale = false;
        } else {
          run.keys.insert(run.keys.end(), from.keys.begin(), from.keys.end());
        }
      }
    } else {
      Node& child = own_node(node, c);
      const Node& from = as_node(next);
      for (std::size_t k = 0; k < from.count; ++k) child.append(from.children[k], from.length(k), from.bounds_at(k));
    }
    // Child c now ends where child c + 1 did, which goes with no records of its own.
    node.ends[c] = node.ends[c + 1];
    if constexpr (KEYED) node.bounds[c] = covering(node.bounds[c], node.bounds[c + 1]);
    node.remove(c + 1);
  }
  // Splits child c of the node (both private to this list; the child at `level - 1` levels above
  // the runs) after its first RUN records or NODE children.
  static void split_child(Node& node, std::size_t c, std::size_t level) {
    const std::size_t before = node.length(c);
    if (level == 1) {
      Run& run = own_run(node, c);
      auto second = make_pooled<Run>();
      const auto middle = run.items.begin() + static_cast<difference_type>(RUN);
      second->items.assign(std::make_move_iterator(middle), std::make_move_iterator(run.items.end()));
      run.items.erase(middle, run.items.end());
      if constexpr (KEYED) {
        const auto key_middle = run.keys.begin() + static_cast<difference_type>(RUN);
        second->keys.assign(key_middle, run.keys.end());
        run.keys.erase(key_middle, run.keys.end());
      }
      const core::RangeRef bound = bound_of_run(*second);
      if constexpr (KEYED) node.bounds[c] = bound_of_run(run);
      move_out(node, c, before - RUN);
      node.place(c + 1, std::move(second), before - RUN, bound);
    } else {
      Node& child = own_node(node, c);
      auto second = make_pooled<Node>();
      const std::size_t kept = child.ends[NODE - 1];
      for (std::size_t k = NODE; k < child.count; ++k) {
        second->append(std::move(child.children[k]), child.length(k), child.bounds_at(k));
      }
      for (std::size_t k = NODE; k < child.count; ++k) child.ends[k] = 0;
      child.count = NODE;
      core::RangeRef bound = WHOLE;
      if constexpr (KEYED) {
        node.bounds[c] = bound_of_node(child);
        bound = bound_of_node(*second);
      }
      move_out(node, c, before - kept);
      node.place(c + 1, std::move(second), before - kept, bound);
    }
  }
  // Lowers the running counts from child c on by the records moved out of it (`place` puts them
  // back in a child of their own).
  static void move_out(Node& node, std::size_t c, std::size_t records) {
    for (std::size_t k = c; k < node.count; ++k) node.ends[k] -= records;
  }

  // Makes the keys of the runs written through `mut` again (each path private to this list first).
  void refresh_keys() {
    if constexpr (KEYED) {
      for (const std::size_t i : stale_) {
        if (i >= size()) continue;
        std::size_t start = 0;
        std::size_t end = 0;
        if (!run_at(i, start, end)->stale) continue;
        refresh_at(own_root(), height_, i);
      }
      stale_.clear();
    }
  }
  void refresh_at(Node& node, std::size_t level, std::size_t i) {
    if constexpr (KEYED) {
      const std::size_t c = node.slot_of(i);
      if (level == 1) {
        Run& run = own_run(node, c);
        run.keys.clear();
        for (const T& item : run.items) run.keys.push_back(RunListTraits<T>::key_of(item));
        run.stale = false;
        node.bounds[c] = bound_of_run(run);
      } else {
        Node& child = own_node(node, c);
        refresh_at(child, level - 1, i - node.start(c));
        node.bounds[c] = bound_of_node(child);
      }
    }
  }
  static core::RangeRef covering(const core::RangeRef& a, const core::RangeRef& b) {
    return core::RangeRef{{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
                          {std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
  }
  static core::RangeRef bound_of_run(const Run& run) {
    core::RangeRef bound = WHOLE;
    if constexpr (KEYED) {
      if (run.stale) return WHOLE;
      for (std::size_t k = 0; k < run.keys.size(); ++k) {
        const core::RangeRef b = RunListTraits<T>::bound_of(run.keys[k]);
        bound = k == 0 ? b : covering(bound, b);
      }
    }
    return bound;
  }
  static core::RangeRef bound_of_node(const Node& node) {
    core::RangeRef bound = WHOLE;
    if constexpr (KEYED) {
      for (std::size_t c = 0; c < node.count; ++c) bound = c == 0 ? node.bounds[c] : covering(bound, node.bounds[c]);
    }
    return bound;
  }
  static constexpr core::RangeRef WHOLE{{0, 0}, {core::MAX_ROW, core::MAX_COL}};

  void assign_vector(std::vector<T> items) {
    if (items.empty()) return;
    std::vector<Child> runs;
    for (std::size_t from = 0; from < items.size(); from += RUN) {
      auto run = make_pooled<Run>();
      const std::size_t to = std::min(items.size(), from + RUN);
      run->items.assign(std::make_move_iterator(items.begin() + static_cast<difference_type>(from)),
                        std::make_move_iterator(items.begin() + static_cast<difference_type>(to)));
      if constexpr (KEYED) {
        for (const T& item : run->items) run->keys.push_back(RunListTraits<T>::key_of(item));
      }
      const core::RangeRef bound = bound_of_run(*run);
      runs.push_back(Child{std::move(run), to - from, bound});
    }
    build_from(std::move(runs));
  }
  // Makes the list the tree over these runs, in order: NODE children a node, level by level up to
  // one root (none for no runs).
  void build_from(std::vector<Child> level) {
    ++changes_;
    stale_.clear();
    if (level.empty()) {
      root_.reset();
      height_ = 0;
      return;
    }
    std::size_t height = 0;
    std::shared_ptr<Node> top;
    do {
      std::vector<Child> up;
      for (std::size_t from = 0; from < level.size(); from += NODE) {
        auto node = make_pooled<Node>();
        for (std::size_t k = from; k < std::min(level.size(), from + NODE); ++k) {
          node->append(std::move(level[k].block), level[k].records, level[k].bound);
        }
        const std::size_t records = node->total();
        const core::RangeRef bound = bound_of_node(*node);
        if (level.size() <= NODE) top = node;
        up.push_back(Child{std::move(node), records, bound});
      }
      level = std::move(up);
      ++height;
    } while (level.size() > 1);
    root_ = std::move(top);
    height_ = height;
  }
  std::size_t index_of(const_iterator pos) const { return pos.index_; }
  // The root, a node and a run, each copied first when another list shares it (a list without
  // records gets an empty root).
  Node& own_root() {
    if (!root_) {
      root_ = make_pooled<Node>();
    } else if (root_.use_count() > 1) {
      root_ = make_pooled<Node>(*root_);
    }
    return *root_;
  }
  static Node& own_node(Node& parent, std::size_t c) {
    std::shared_ptr<Block>& node = parent.children[c];
    if (node.use_count() > 1) node = make_pooled<Node>(as_node(node.get()));
    return static_cast<Node&>(*node);
  }
  // (`room`: the records about to be added, so that a copy made for an insert holds them without
  // growing at once.)
  static Run& own_run(Node& parent, std::size_t c, std::size_t room = 0) {
    std::shared_ptr<Block>& block = parent.children[c];
    if (block.use_count() <= 1) return static_cast<Run&>(*block);
    const Run& run = as_run(block.get());
    if (room == 0) {
      block = make_pooled<Run>(run);
      return static_cast<Run&>(*block);
    }
    auto copy = make_pooled<Run>();
    copy->items.reserve(run.items.size() + room);
    copy->items.insert(copy->items.end(), run.items.begin(), run.items.end());
    if constexpr (KEYED) {
      copy->keys.reserve(run.keys.size() + room);
      copy->keys.insert(copy->keys.end(), run.keys.begin(), run.keys.end());
    }
    copy->stale = run.stale;
    Run& made = *copy;
    block = std::move(copy);
    return made;
  }

  // Null while the list is empty; else the top node, each node with at least one child, each run
  // with at least one record. `height_`: the levels of nodes (1: the root holds the runs).
  std::shared_ptr<Node> root_;
  std::size_t height_ = 0;
  // An index in each run written through `mut` since the list last changed otherwise.
  std::vector<std::size_t> stale_;
  // Counts the changes of this list, by which an iterator knows the run it found may be gone.
  std::uint64_t changes_ = 0;
};

template <class T>
std::size_t common_front(const RunList<T>& a, const RunList<T>& b) {
  return a.common_front(b);
}
template <class T>
std::size_t common_back(const RunList<T>& a, const RunList<T>& b) {
  return a.common_back(b);
}
template <class T>
bool same_runs(const RunList<T>& a, const RunList<T>& b) {
  return a.same_runs(b);
}

}  // namespace quorvel::model
