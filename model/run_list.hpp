#pragma once
// A list of records that copies cheaply: it reads like a vector, and a copy of it (each undo version,
// each edit's working copy of a sheet) costs one reference count, whatever the list holds. The
// records sit in runs of at most 2 * RUN, the runs in nodes of at most 2 * NODE runs, and the nodes
// under one root; copies share all three. The first change in one copy replaces the path it goes
// through (the root, one node, one run) by private copies of those only, so a change costs a root's
// and a node's counts and pointers (tens of each at a hundred thousand records) and one run's
// records, never anything per record of the list. A record is found by its index through the
// running counts of the root and of its node (two binary searches); iteration steps run by run.
//
// A sheet keeps its tables and pictures in these, so that adding the ten-thousandth table copies the
// path to the run it lands in, not the other tables. Reading never copies: iteration, `operator[]`
// on a const list, `front` and `back` give const records. Writing a record goes through `mut(i)` (or
// `operator[]` on a non-const list), which makes the record's path private first; the reference stays
// valid until the list is copied or changed through another call.

#include <algorithm>
#include <compare>
#include <cstddef>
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
// `bound_of` (each run and each node keeps the rectangle that covers its records', so that a scan of
// the records that meet an area passes the other runs and nodes by whole); `RUN`, the shortest run's
// length (by default short for large records: a change copies the records of one run).
template <class T>
struct RunListTraits {
  using Key = void;
  static constexpr std::size_t RUN = sizeof(T) <= 32 ? 64 : 16;
};

template <class T>
class RunList {
  struct Run;
  struct Node;
  struct Root;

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
    reference operator*() const { return node().runs[run_]->items[index_ - start_]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() {
      // The run's end is read from the list at each step, so that, as with a vector, an erase behind
      // the record leaves the iterator valid.
      if (++index_ == node_start_ + node().ends[run_]) {
        start_ = index_;
        if (++run_ == node().runs.size()) {
          ++node_;
          run_ = 0;
          node_start_ = index_;
        }
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() {
      if (index_ == start_) {
        if (run_ == 0) {
          --node_;
          node_start_ = list_->node_start(node_);
          run_ = node().runs.size();
        }
        --run_;
        start_ = node_start_ + node().run_start(run_);
      }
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
      if (!list_->root_ || node_ >= list_->root_->nodes.size() || index_ < start_ ||
          index_ >= node_start_ + node().ends[run_]) {
        seat();
      }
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
    const_iterator(const RunList* list, std::size_t index) : list_(list), index_(index) { seat(); }
    const Node& node() const { return *list_->root_->nodes[node_]; }
    // Finds the node and the run that hold the index (none past the last record).
    void seat() {
      if (index_ >= list_->size()) {
        node_ = list_->root_ ? list_->root_->nodes.size() : 0;
        run_ = 0;
        start_ = node_start_ = list_->size();
        return;
      }
      const Root& root = *list_->root_;
      node_ = Root::slot_of(root.ends, index_);
      node_start_ = list_->node_start(node_);
      run_ = Root::slot_of(node().ends, index_ - node_start_);
      start_ = node_start_ + node().run_start(run_);
    }

    const RunList* list_ = nullptr;
    std::size_t index_ = 0;       // the record's index in the list
    std::size_t node_ = 0;        // the node that holds it (the count of nodes past the end)
    std::size_t run_ = 0;         // the run in that node that holds it
    std::size_t start_ = 0;       // that run's first index
    std::size_t node_start_ = 0;  // that node's first index
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  // A run holds from 1 to 2 * RUN records; a longer one is split in two. A node holds from 1 to
  // 2 * NODE runs, and is split in two the same way.
  static constexpr std::size_t RUN = RunListTraits<T>::RUN;
  static constexpr std::size_t NODE = 32;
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
  RunList(const RunList&) = default;
  RunList(RunList&&) noexcept = default;
  RunList& operator=(const RunList&) = default;
  RunList& operator=(RunList&&) noexcept = default;
  ~RunList() = default;

  std::size_t size() const { return root_ ? root_->ends.back() : 0; }
  bool empty() const { return !root_; }
  const T& operator[](std::size_t i) const {
    const Place p = place(i);
    return root_->nodes[p.node]->runs[p.run]->items[p.offset];
  }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("list index out of range");
    return (*this)[i];
  }
  const T& front() const { return root_->nodes.front()->runs.front()->items.front(); }
  const T& back() const { return root_->nodes.back()->runs.back()->items.back(); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // The record at the index, held by this list alone (its path is copied first while shared).
  T& mut(std::size_t i) {
    refresh_keys();
    const Place p = place(i);
    Root& root = own_root();
    Node& node = own_node(root, p.node);
    Run& run = own_run(node, p.run);
    if constexpr (KEYED) {
      // The caller changes the record after this returns: its run's keys are made again at the next
      // change of the list, and read from the records until then.
      mark_stale(root, node, p.node, p.run);
    }
    return run.items[p.offset];
  }

  // The key of each record in list order: f(index, key). Keys of a run written through `mut` since
  // the list last changed otherwise are made from the records on the way.
  template <class F>
  void for_each_key(F&& f) const
    requires KEYED
  {
    if (!root_) return;
    std::size_t index = 0;
    for (const std::shared_ptr<Node>& node : root_->nodes) {
      for (const std::shared_ptr<Run>& run : node->runs) run->each_key(index, f);
    }
  }
  // The same for the records whose bound may meet the area (others may come too): f(index, key).
  template <class F>
  void for_each_key_meeting(const core::RangeRef& area, F&& f) const
    requires KEYED
  {
    if (!root_) return;
    const Root& root = *root_;
    for (std::size_t n = 0; n < root.nodes.size(); ++n) {
      if (!root.bounds[n].overlaps(area)) continue;  // (a node with a stale run is bound by the whole sheet)
      const Node& node = *root.nodes[n];
      const std::size_t first = node_start(n);
      for (std::size_t r = 0; r < node.runs.size(); ++r) {
        if (!node.bounds[r].overlaps(area)) continue;
        std::size_t index = first + node.run_start(r);
        node.runs[r]->each_key(index, f);
      }
    }
  }
  // The index of the first record whose key the predicate holds for; size() when there is none.
  template <class Pred>
  std::size_t find_key(Pred&& pred) const
    requires KEYED
  {
    if (!root_) return 0;
    std::size_t index = 0;
    for (const std::shared_ptr<Node>& node : root_->nodes) {
      for (const std::shared_ptr<Run>& run : node->runs) {
        if (run->stale) {
          for (const T& item : run->items) {
            if (pred(RunListTraits<T>::key_of(item))) return index;
            ++index;
          }
        } else {
          for (const Key& key : run->keys) {
            if (pred(key)) return index;
            ++index;
          }
        }
      }
    }
    return index;
  }
  T& operator[](std::size_t i) { return mut(i); }
  // Calls f(T&) on every record in list order, every node and run made private first (so it copies
  // what every run shared: read through the const list when nothing is written).
  template <class F>
  void for_each_mut(F&& f) {
    refresh_keys();
    if (!root_) return;
    Root& root = own_root();
    for (std::size_t n = 0; n < root.nodes.size(); ++n) {
      Node& node = own_node(root, n);
      for (std::size_t r = 0; r < node.runs.size(); ++r) {
        Run& run = own_run(node, r);
        if constexpr (KEYED) mark_stale(root, node, n, r);
        for (T& item : run.items) f(item);
      }
    }
  }
  T& back() { return mut(size() - 1); }

  const_iterator insert(const_iterator pos, T item) {
    const std::size_t at = index_of(pos);
    refresh_keys();
    Root& root = own_root();
    if (root.nodes.empty()) {
      auto node = make_block<Node>();
      node->runs.push_back(make_block<Run>());
      node->ends.push_back(0);
      if constexpr (KEYED) node->bounds.push_back(WHOLE);
      root.nodes.push_back(std::move(node));
      root.ends.push_back(0);
      if constexpr (KEYED) root.bounds.push_back(WHOLE);
    }
    const Place p = place(at);
    Node& node = own_node(root, p.node);
    Run& run = own_run(node, p.run, 1);
    run.items.insert(run.items.begin() + static_cast<difference_type>(p.offset), std::move(item));
    if constexpr (KEYED) {
      run.keys.insert(run.keys.begin() + static_cast<difference_type>(p.offset),
                      RunListTraits<T>::key_of(run.items[p.offset]));
      const core::RangeRef b = RunListTraits<T>::bound_of(run.keys[p.offset]);
      node.bounds[p.run] = run.keys.size() == 1 ? b : covering(node.bounds[p.run], b);
      root.bounds[p.node] = node.ends.back() == 0 ? b : covering(root.bounds[p.node], b);
    }
    for (std::size_t k = p.run; k < node.ends.size(); ++k) ++node.ends[k];
    for (std::size_t k = p.node; k < root.ends.size(); ++k) ++root.ends[k];
    if (run.items.size() > 2 * RUN) split_run(node, p.run);
    if (node.runs.size() > 2 * NODE) split_node(root, p.node);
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
    const Place p = place(at);
    Root& root = own_root();
    Node& node = own_node(root, p.node);
    Run& run = own_run(node, p.run);
    run.items.erase(run.items.begin() + static_cast<difference_type>(p.offset));
    if constexpr (KEYED) {
      run.keys.erase(run.keys.begin() + static_cast<difference_type>(p.offset));
      node.bounds[p.run] = bound_of_run(run);
    }
    for (std::size_t k = p.run; k < node.ends.size(); ++k) --node.ends[k];
    for (std::size_t k = p.node; k < root.ends.size(); ++k) --root.ends[k];
    if (run.items.empty()) {
      node.runs.erase(node.runs.begin() + static_cast<difference_type>(p.run));
      node.ends.erase(node.ends.begin() + static_cast<difference_type>(p.run));
      if constexpr (KEYED) node.bounds.erase(node.bounds.begin() + static_cast<difference_type>(p.run));
    }
    if (node.runs.empty()) {
      root.nodes.erase(root.nodes.begin() + static_cast<difference_type>(p.node));
      root.ends.erase(root.ends.begin() + static_cast<difference_type>(p.node));
      if constexpr (KEYED) root.bounds.erase(root.bounds.begin() + static_cast<difference_type>(p.node));
      if (root.nodes.empty()) root_.reset();
    } else if constexpr (KEYED) {
      root.bounds[p.node] = bound_of_node(node);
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
    stale_.clear();
    root_.reset();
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
  // Removes every record the predicate holds for, in one pass however many go; runs and nodes
  // without one are not copied. Gives the count.
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    refresh_keys();
    if (!root_) return 0;
    const Root& old = *root_;
    std::vector<std::size_t> hits;  // the first record of each run that goes, runs in list order
    bool any = false;
    for (const std::shared_ptr<Node>& node : old.nodes) {
      for (const std::shared_ptr<Run>& run : node->runs) {
        const auto& items = run->items;
        std::size_t k = 0;
        while (k < items.size() && !pred(items[k])) ++k;
        hits.push_back(k);
        any = any || k < items.size();
      }
    }
    if (!any) return 0;
    std::size_t removed = 0;
    auto fresh = make_block<Root>();
    std::size_t total = 0;
    std::size_t h = 0;
    for (std::size_t n = 0; n < old.nodes.size(); ++n) {
      const Node& node = *old.nodes[n];
      bool touched = false;
      for (std::size_t r = 0; r < node.runs.size(); ++r) touched = touched || hits[h + r] < node.runs[r]->items.size();
      if (!touched) {
        h += node.runs.size();
        fresh->nodes.push_back(old.nodes[n]);
        fresh->ends.push_back(total += node.ends.back());
        if constexpr (KEYED) fresh->bounds.push_back(old.bounds[n]);
        continue;
      }
      auto kept = make_block<Node>();
      std::size_t local = 0;
      for (std::size_t r = 0; r < node.runs.size(); ++r, ++h) {
        const Run& run = *node.runs[r];
        if (hits[h] == run.items.size()) {
          kept->runs.push_back(node.runs[r]);
          kept->ends.push_back(local += run.items.size());
          if constexpr (KEYED) kept->bounds.push_back(node.bounds[r]);
          continue;
        }
        auto left = make_block<Run>();
        for (std::size_t k = 0; k < run.items.size(); ++k) {
          if (k == hits[h] || (k > hits[h] && pred(run.items[k]))) {
            ++removed;
            continue;
          }
          left->items.push_back(run.items[k]);
          if constexpr (KEYED) left->keys.push_back(run.keys[k]);
        }
        if (left->items.empty()) continue;
        kept->ends.push_back(local += left->items.size());
        if constexpr (KEYED) kept->bounds.push_back(bound_of_run(*left));
        kept->runs.push_back(std::move(left));
      }
      if (kept->runs.empty()) continue;
      fresh->ends.push_back(total += local);
      if constexpr (KEYED) fresh->bounds.push_back(bound_of_node(*kept));
      fresh->nodes.push_back(std::move(kept));
    }
    if (fresh->nodes.empty()) {
      root_.reset();
    } else {
      root_ = std::move(fresh);
    }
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
  std::size_t common_front(const RunList& b) const {
    const RunList& a = *this;
    const std::size_t most = std::min(a.size(), b.size());
    if (most == 0) return 0;
    if (a.root_ == b.root_) return most;
    const Root& x = *a.root_;
    const Root& y = *b.root_;
    // Nodes shared at the same place, then the runs shared at the same place in the next node.
    std::size_t n = 0;
    while (n < x.nodes.size() && n < y.nodes.size() && x.nodes[n] == y.nodes[n]) ++n;
    std::size_t i = a.node_start(n);
    if (n < x.nodes.size() && n < y.nodes.size()) {
      const Node& p = *x.nodes[n];
      const Node& q = *y.nodes[n];
      std::size_t r = 0;
      while (r < p.runs.size() && r < q.runs.size() && p.runs[r] == q.runs[r]) ++r;
      i += p.run_start(r);
    }
    if (i >= most) return most;
    const_iterator ia = a.begin() + static_cast<difference_type>(i);
    const_iterator ib = b.begin() + static_cast<difference_type>(i);
    for (; i < most && *ia == *ib; ++ia, ++ib) ++i;
    return i;
  }
  std::size_t common_back(const RunList& b) const {
    const RunList& a = *this;
    const std::size_t most = std::min(a.size(), b.size());
    if (most == 0) return 0;
    if (a.root_ == b.root_) return most;
    const Root& x = *a.root_;
    const Root& y = *b.root_;
    // Nodes shared at the same distance from the end, then runs so shared in the node before them.
    std::size_t na = x.nodes.size();
    std::size_t nb = y.nodes.size();
    while (na > 0 && nb > 0 && x.nodes[na - 1] == y.nodes[nb - 1] &&
           a.size() - a.node_start(na - 1) == b.size() - b.node_start(nb - 1)) {
      --na;
      --nb;
    }
    std::size_t k = a.size() - a.node_start(na);
    if (na > 0 && nb > 0 && a.size() - a.node_start(na) == b.size() - b.node_start(nb)) {
      const Node& p = *x.nodes[na - 1];
      const Node& q = *y.nodes[nb - 1];
      std::size_t ra = p.runs.size();
      std::size_t rb = q.runs.size();
      while (ra > 0 && rb > 0 && p.runs[ra - 1] == q.runs[rb - 1] &&
             p.ends.back() - p.run_start(ra - 1) == q.ends.back() - q.run_start(rb - 1)) {
        --ra;
        --rb;
      }
      k += p.ends.back() - p.run_start(ra);
    }
    if (k >= most) return most;
    const_iterator ia = a.end() - static_cast<difference_type>(k + 1);
    const_iterator ib = b.end() - static_cast<difference_type>(k + 1);
    while (k < most && *ia == *ib) {
      if (++k < most) {
        --ia;
        --ib;
      }
    }
    return k;
  }
  // The lists hold the very same runs (so the same records), found without reading a record.
  bool same_runs(const RunList& other) const {
    if (root_ == other.root_) return true;
    if (!root_ || !other.root_) return false;
    const Root& x = *root_;
    const Root& y = *other.root_;
    std::size_t na = 0, ra = 0, nb = 0, rb = 0;
    while (na < x.nodes.size() && nb < y.nodes.size()) {
      if (ra == 0 && rb == 0 && x.nodes[na] == y.nodes[nb]) {
        ++na;
        ++nb;
        continue;
      }
      if (x.nodes[na]->runs[ra] != y.nodes[nb]->runs[rb]) return false;
      if (++ra == x.nodes[na]->runs.size()) {
        ++na;
        ra = 0;
      }
      if (++rb == y.nodes[nb]->runs.size()) {
        ++nb;
        rb = 0;
      }
    }
    return na == x.nodes.size() && nb == y.nodes.size();
  }

 private:
  bool equals(const RunList& b) const {
    const RunList& a = *this;
    if (a.size() != b.size()) return false;
    if (a.root_ == b.root_) return true;
    const_iterator ia = a.begin();
    const_iterator ib = b.begin();
    while (ia.index_ < a.size()) {
      // A node or a run both lists share, met at its start in both, is passed whole.
      if (ia.index_ == ia.start_ && ib.index_ == ib.start_) {
        const Node& p = ia.node();
        const Node& q = ib.node();
        std::size_t length = 0;
        if (ia.run_ == 0 && ib.run_ == 0 && &p == &q) {
          length = p.ends.back();
        } else if (p.runs[ia.run_] == q.runs[ib.run_]) {
          length = p.runs[ia.run_]->items.size();
        }
        if (length > 0) {
          ia += static_cast<difference_type>(length);
          ib += static_cast<difference_type>(length);
          continue;
        }
      }
      if (&*ia != &*ib && !(*ia == *ib)) return false;
      ++ia;
      ++ib;
    }
    return true;
  }
  // The runs, nodes and roots and their arrays live in the block pool (block_pool.hpp): a change
  // takes a root, a node and a run and an old version gives the same back, blocks of the same few
  // sizes over and over, which the pool serves at the same cost however large the heap has grown.
  template <class U>
  using Pooled = std::vector<U, PoolAllocator<U>>;
  template <class X, class... Args>
  static std::shared_ptr<X> make_block(Args&&... args) {
    return std::allocate_shared<X>(PoolAllocator<X>{}, std::forward<Args>(args)...);
  }
  struct NoKeys {};
  using KeyList = std::conditional_t<KEYED, Pooled<std::conditional_t<KEYED, Key, char>>, NoKeys>;
  struct Run {
    Pooled<T> items;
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
  struct Node {
    Pooled<std::shared_ptr<Run>> runs;  // in list order; shared with copies until written
    Pooled<std::size_t> ends;           // ends[r]: the count of the node's records up to run r's end
    // With keys: bounds[r] covers the bounds of run r's keys (the whole sheet while the run is stale).
    Pooled<core::RangeRef> bounds;

    std::size_t run_start(std::size_t r) const { return r == 0 ? 0 : ends[r - 1]; }
  };
  struct Root {
    Pooled<std::shared_ptr<Node>> nodes;  // in list order; shared with copies until written
    Pooled<std::size_t> ends;             // ends[n]: the index one past node n's last record
    // With keys: bounds[n] covers node n's bounds.
    Pooled<core::RangeRef> bounds;

    // The slot of the running counts whose part holds the index (the last for the index at the end).
    static std::size_t slot_of(const Pooled<std::size_t>& ends, std::size_t i) {
      const auto it = std::upper_bound(ends.begin(), ends.end(), i);
      if (it == ends.end()) return ends.size() - 1;
      return static_cast<std::size_t>(it - ends.begin());
    }
  };
  // Where a record sits: its node, its run in the node and its place in the run.
  struct Place {
    std::size_t node;
    std::size_t run;
    std::size_t offset;
  };
  // The place of the record at the index; for the index at the end, the place after the last record.
  Place place(std::size_t i) const {
    const Root& root = *root_;
    const std::size_t n = Root::slot_of(root.ends, i);
    const Node& node = *root.nodes[n];
    const std::size_t local = i - node_start(n);
    const std::size_t r = Root::slot_of(node.ends, local);
    return Place{n, r, local - node.run_start(r)};
  }
  std::size_t node_start(std::size_t n) const { return n == 0 ? 0 : root_->ends[n - 1]; }

  // Marks run r of node n (both private to this list) as written: its keys are made again at the
  // next change, and the scans by area visit it until then.
  void mark_stale(Root& root, Node& node, std::size_t n, std::size_t r) {
    node.runs[r]->stale = true;
    stale_.push_back({n, r});
    node.bounds[r] = WHOLE;
    root.bounds[n] = WHOLE;
  }
  // Makes the keys of the runs written through `mut` again (each path private to this list first).
  void refresh_keys() {
    if constexpr (KEYED) {
      for (const auto& [n, r] : stale_) {
        if (!root_ || n >= root_->nodes.size() || r >= root_->nodes[n]->runs.size() || !root_->nodes[n]->runs[r]->stale) {
          continue;
        }
        Root& root = own_root();
        Node& node = own_node(root, n);
        Run& run = own_run(node, r);
        run.keys.clear();
        for (const T& item : run.items) run.keys.push_back(RunListTraits<T>::key_of(item));
        run.stale = false;
        node.bounds[r] = bound_of_run(run);
        root.bounds[n] = bound_of_node(node);
      }
      stale_.clear();
    }
  }
  static core::RangeRef covering(const core::RangeRef& a, const core::RangeRef& b) {
    return core::RangeRef{{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
                          {std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
  }
  static core::RangeRef bound_of_run(const Run& run) {
    core::RangeRef bound = WHOLE;
    if constexpr (KEYED) {
      for (std::size_t k = 0; k < run.keys.size(); ++k) {
        const core::RangeRef b = RunListTraits<T>::bound_of(run.keys[k]);
        bound = k == 0 ? b : covering(bound, b);
      }
    }
    return bound;
  }
  static core::RangeRef bound_of_node(const Node& node) {
    core::RangeRef bound = WHOLE;
    for (std::size_t r = 0; r < node.bounds.size(); ++r) bound = r == 0 ? node.bounds[r] : covering(bound, node.bounds[r]);
    return bound;
  }
  static constexpr core::RangeRef WHOLE{{0, 0}, {core::MAX_ROW, core::MAX_COL}};

  void assign_vector(std::vector<T> items) {
    if (items.empty()) return;
    auto root = make_block<Root>();
    std::shared_ptr<Node> node;
    for (std::size_t from = 0; from < items.size(); from += RUN) {
      if (!node || node->runs.size() == NODE) {
        if (node) close_node(*root, std::move(node));
        node = make_block<Node>();
      }
      auto run = make_block<Run>();
      const std::size_t to = std::min(items.size(), from + RUN);
      run->items.assign(std::make_move_iterator(items.begin() + static_cast<difference_type>(from)),
                        std::make_move_iterator(items.begin() + static_cast<difference_type>(to)));
      if constexpr (KEYED) {
        for (const T& item : run->items) run->keys.push_back(RunListTraits<T>::key_of(item));
        node->bounds.push_back(bound_of_run(*run));
      }
      node->ends.push_back(node->run_start(node->runs.size()) + run->items.size());
      node->runs.push_back(std::move(run));
    }
    close_node(*root, std::move(node));
    root_ = std::move(root);
  }
  // Puts a filled node after the root's last.
  static void close_node(Root& root, std::shared_ptr<Node> node) {
    root.ends.push_back((root.ends.empty() ? 0 : root.ends.back()) + node->ends.back());
    if constexpr (KEYED) root.bounds.push_back(bound_of_node(*node));
    root.nodes.push_back(std::move(node));
  }
  // Splits run r of the node (private to this list) after its first RUN records.
  static void split_run(Node& node, std::size_t r) {
    Run& run = *node.runs[r];
    auto second = make_block<Run>();
    const auto middle = run.items.begin() + static_cast<difference_type>(RUN);
    second->items.assign(std::make_move_iterator(middle), std::make_move_iterator(run.items.end()));
    run.items.erase(middle, run.items.end());
    if constexpr (KEYED) {
      const auto key_middle = run.keys.begin() + static_cast<difference_type>(RUN);
      second->keys.assign(key_middle, run.keys.end());
      run.keys.erase(key_middle, run.keys.end());
      node.bounds[r] = bound_of_run(run);
      node.bounds.insert(node.bounds.begin() + static_cast<difference_type>(r + 1), bound_of_run(*second));
    }
    node.runs.insert(node.runs.begin() + static_cast<difference_type>(r + 1), std::move(second));
    node.ends.insert(node.ends.begin() + static_cast<difference_type>(r), node.run_start(r) + RUN);
  }
  // Splits node n of the root (private to this list) after its first NODE runs.
  void split_node(Root& root, std::size_t n) {
    Node& node = *root.nodes[n];
    auto second = make_block<Node>();
    const std::size_t kept = node.ends[NODE - 1];
    second->runs.assign(node.runs.begin() + static_cast<difference_type>(NODE), node.runs.end());
    node.runs.erase(node.runs.begin() + static_cast<difference_type>(NODE), node.runs.end());
    for (std::size_t r = NODE; r < node.ends.size(); ++r) second->ends.push_back(node.ends[r] - kept);
    node.ends.erase(node.ends.begin() + static_cast<difference_type>(NODE), node.ends.end());
    if constexpr (KEYED) {
      second->bounds.assign(node.bounds.begin() + static_cast<difference_type>(NODE), node.bounds.end());
      node.bounds.erase(node.bounds.begin() + static_cast<difference_type>(NODE), node.bounds.end());
      root.bounds[n] = bound_of_node(node);
      root.bounds.insert(root.bounds.begin() + static_cast<difference_type>(n + 1), bound_of_node(*second));
    }
    root.nodes.insert(root.nodes.begin() + static_cast<difference_type>(n + 1), std::move(second));
    root.ends.insert(root.ends.begin() + static_cast<difference_type>(n), node_start(n) + kept);
  }
  std::size_t index_of(const_iterator pos) const { return pos.index_; }
  // The root, the node and the run, each copied first when another list shares it (a list without
  // records gets an empty root).
  Root& own_root() {
    if (!root_) {
      root_ = make_block<Root>();
    } else if (root_.use_count() > 1) {
      root_ = make_block<Root>(*root_);
    }
    return *root_;
  }
  static Node& own_node(Root& root, std::size_t n) {
    std::shared_ptr<Node>& node = root.nodes[n];
    if (node.use_count() > 1) node = make_block<Node>(*node);
    return *node;
  }
  // (`room`: the records about to be added, so that a copy made for an insert holds them without
  // growing at once.)
  static Run& own_run(Node& node, std::size_t r, std::size_t room = 0) {
    std::shared_ptr<Run>& run = node.runs[r];
    if (run.use_count() <= 1) return *run;
    if (room == 0) {
      run = make_block<Run>(*run);
      return *run;
    }
    auto copy = make_block<Run>();
    copy->items.reserve(run->items.size() + room);
    copy->items.insert(copy->items.end(), run->items.begin(), run->items.end());
    if constexpr (KEYED) {
      copy->keys.reserve(run->keys.size() + room);
      copy->keys.insert(copy->keys.end(), run->keys.begin(), run->keys.end());
    }
    copy->stale = run->stale;
    run = std::move(copy);
    return *run;
  }

  // Null while the list is empty; else at least one node, each with at least one run, each with at
  // least one record.
  std::shared_ptr<Root> root_;
  // Runs written through `mut` since the list last changed, by node and run.
  std::vector<std::pair<std::size_t, std::size_t>> stale_;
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
