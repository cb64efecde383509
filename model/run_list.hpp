#pragma once
// A list of records that copies cheaply: it reads like a vector, and a copy of it (each undo version,
// each edit's working copy of a sheet) costs a reference count and a count per run of records, not
// anything per record. The records sit in runs of at most 2 * RUN that the copies share; the first
// change to a run in one copy replaces it by a private copy of that run only. A record is found by
// its index through the runs' running counts (a binary search over the runs); iteration steps run
// by run.
//
// A sheet keeps its tables and pictures in these, so that adding the ten-thousandth table copies the
// run it lands in, not the other tables. Reading never copies: iteration, `operator[]` on a const
// list, `front` and `back` give const records. Writing a record goes through `mut(i)` (or `operator[]`
// on a non-const list), which makes the record's run private first; the reference stays valid until
// the list is copied or changed through another call.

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

namespace quorvel::model {

// What a list of T keeps beside its records: `Key`, a small summary of each record that scans read
// instead of the records (void: none), made by `key_of`, with the rectangle of the sheet it covers,
// `bound_of` (each run keeps the rectangle that covers its records', so that a scan of the records
// that meet an area passes the other runs by whole); `RUN`, the shortest run's length.
template <class T>
struct RunListTraits {
  using Key = void;
  static constexpr std::size_t RUN = 64;
};

template <class T>
class RunList {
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
    reference operator*() const { return list_->runs_[run_]->items[index_ - start_]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() {
      if (++index_ == list_->ends_[run_]) {
        ++run_;
        start_ = index_;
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
        --run_;
        start_ = list_->run_start(run_);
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
      if (run_ >= list_->ends_.size() || index_ < start_ || index_ >= list_->ends_[run_]) seat();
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
    // Finds the run that holds the index (none past the last record). The run's end is read from the
    // list at each step, so that, as with a vector, an erase behind the record leaves it valid.
    void seat() {
      run_ = list_->run_at(index_);
      start_ = run_ < list_->ends_.size() ? list_->run_start(run_) : list_->size();
    }

    const RunList* list_ = nullptr;
    std::size_t index_ = 0;  // the record's index in the list
    std::size_t run_ = 0;    // the run that holds it (the count of runs past the end)
    std::size_t start_ = 0;  // that run's first index
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  // A run holds from 1 to 2 * RUN records; a longer one is split in two.
  static constexpr std::size_t RUN = RunListTraits<T>::RUN;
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

  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
  bool empty() const { return ends_.empty(); }
  const T& operator[](std::size_t i) const {
    const std::size_t r = run_of(i);
    return runs_[r]->items[i - run_start(r)];
  }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("list index out of range");
    return (*this)[i];
  }
  const T& front() const { return runs_.front()->items.front(); }
  const T& back() const { return runs_.back()->items.back(); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // The record at the index, held by this list alone (its run is copied first while shared).
  T& mut(std::size_t i) {
    refresh_keys();
    const std::size_t r = run_of(i);
    Run& run = own(r);
    if constexpr (KEYED) {
      // The caller changes the record after this returns: its run's keys are made again at the next
      // change of the list, and read from the records until then.
      run.stale = true;
      stale_.push_back(r);
      bounds_[r] = WHOLE;
    }
    return run.items[i - run_start(r)];
  }

  // The key of each record in list order: f(index, key). Keys of a run written through `mut` since
  // the list last changed otherwise are made from the records on the way.
  template <class F>
  void for_each_key(F&& f) const
    requires KEYED
  {
    std::size_t index = 0;
    for (const std::shared_ptr<Run>& run : runs_) {
      if (run->stale) {
        for (const T& item : run->items) f(index++, RunListTraits<T>::key_of(item));
      } else {
        for (const Key& key : run->keys) f(index++, key);
      }
    }
  }
  // The same for the records whose bound may meet the area (others may come too): f(index, key).
  template <class F>
  void for_each_key_meeting(const core::RangeRef& area, F&& f) const
    requires KEYED
  {
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      if (!bounds_[r].overlaps(area)) continue;  // (a stale run's bound is the whole sheet)
      std::size_t index = run_start(r);
      const Run& run = *runs_[r];
      if (run.stale) {
        for (const T& item : run.items) f(index++, RunListTraits<T>::key_of(item));
      } else {
        for (const Key& key : run.keys) f(index++, key);
      }
    }
  }
  // The index of the first record whose key the predicate holds for; size() when there is none.
  template <class Pred>
  std::size_t find_key(Pred&& pred) const
    requires KEYED
  {
    std::size_t index = 0;
    for (const std::shared_ptr<Run>& run : runs_) {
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
    return index;
  }
  T& operator[](std::size_t i) { return mut(i); }
  // Calls f(T&) on every record in list order, each run made private first (so it copies what
  // every run shared: read through the const list when nothing is written).
  template <class F>
  void for_each_mut(F&& f) {
    refresh_keys();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      Run& run = own(r);
      if constexpr (KEYED) {
        run.stale = true;
        stale_.push_back(r);
        bounds_[r] = WHOLE;
      }
      for (T& item : run.items) f(item);
    }
  }
  T& back() { return mut(size() - 1); }

  const_iterator insert(const_iterator pos, T item) {
    const std::size_t at = index_of(pos);
    refresh_keys();
    if (runs_.empty()) {
      runs_.push_back(std::make_shared<Run>());
      ends_.push_back(0);
      if constexpr (KEYED) bounds_.push_back(WHOLE);
    }
    const std::size_t r = run_of(at);
    Run& run = own(r);
    const std::size_t offset = at - run_start(r);
    run.items.insert(run.items.begin() + static_cast<difference_type>(offset), std::move(item));
    if constexpr (KEYED) {
      run.keys.insert(run.keys.begin() + static_cast<difference_type>(offset),
                      RunListTraits<T>::key_of(run.items[offset]));
      const core::RangeRef b = RunListTraits<T>::bound_of(run.keys[offset]);
      bounds_[r] = run.keys.size() == 1 ? b : covering(bounds_[r], b);
    }
    for (std::size_t k = r; k < ends_.size(); ++k) ++ends_[k];
    if (run.items.size() > 2 * RUN) {
      auto second = std::make_shared<Run>();
      const auto middle = run.items.begin() + static_cast<difference_type>(RUN);
      second->items.assign(std::make_move_iterator(middle), std::make_move_iterator(run.items.end()));
      run.items.erase(middle, run.items.end());
      if constexpr (KEYED) {
        const auto key_middle = run.keys.begin() + static_cast<difference_type>(RUN);
        second->keys.assign(key_middle, run.keys.end());
        run.keys.erase(key_middle, run.keys.end());
        bounds_[r] = bound_of_run(run);
        bounds_.insert(bounds_.begin() + static_cast<difference_type>(r + 1), bound_of_run(*second));
      }
      runs_.insert(runs_.begin() + static_cast<difference_type>(r + 1), std::move(second));
      ends_.insert(ends_.begin() + static_cast<difference_type>(r), run_start(r) + RUN);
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
    const std::size_t r = run_of(at);
    Run& run = own(r);
    const std::size_t offset = at - run_start(r);
    run.items.erase(run.items.begin() + static_cast<difference_type>(offset));
    if constexpr (KEYED) {
      run.keys.erase(run.keys.begin() + static_cast<difference_type>(offset));
      bounds_[r] = bound_of_run(run);
    }
    for (std::size_t k = r; k < ends_.size(); ++k) --ends_[k];
    if (run.items.empty()) {
      runs_.erase(runs_.begin() + static_cast<difference_type>(r));
      ends_.erase(ends_.begin() + static_cast<difference_type>(r));
      if constexpr (KEYED) bounds_.erase(bounds_.begin() + static_cast<difference_type>(r));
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
    bounds_.clear();
    runs_.clear();
    ends_.clear();
  }
  // (`item` is taken by value: it may be one of the records the list drops.)
  void assign(std::size_t count, T item) {
    clear();
    for (std::size_t i = 0; i < count; ++i) push_back(item);
  }
  // Replaces the record at the index.
  void set(std::size_t i, T item) { mut(i) = std::move(item); }
  void reserve(std::size_t count) { runs_.reserve(count / RUN + 1); }
  void resize(std::size_t count) {
    while (size() > count) pop_back();
    while (size() < count) push_back(T{});
  }
  // Removes every record the predicate holds for, in one pass however many go; runs without one are
  // not copied. Gives the count.
  template <class Pred>
  std::size_t erase_if(Pred&& pred) {
    refresh_keys();
    std::vector<std::size_t> hits;  // the first record of each run that goes, by run
    std::size_t first_run = runs_.size();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const std::vector<T>& items = runs_[r]->items;
      std::size_t k = 0;
      while (k < items.size() && !pred(items[k])) ++k;
      hits.push_back(k);
      if (k < items.size() && first_run == runs_.size()) first_run = r;
    }
    if (first_run == runs_.size()) return 0;
    std::size_t removed = 0;
    std::vector<std::shared_ptr<Run>> runs(runs_.begin(), runs_.begin() + static_cast<difference_type>(first_run));
    std::vector<core::RangeRef> bounds;
    if constexpr (KEYED) bounds.assign(bounds_.begin(), bounds_.begin() + static_cast<difference_type>(first_run));
    for (std::size_t r = first_run; r < runs_.size(); ++r) {
      const Run& run = *runs_[r];
      if (hits[r] == run.items.size()) {
        runs.push_back(runs_[r]);
        if constexpr (KEYED) bounds.push_back(bounds_[r]);
        continue;
      }
      auto kept = std::make_shared<Run>();
      for (std::size_t k = 0; k < run.items.size(); ++k) {
        if (k == hits[r] || (k > hits[r] && pred(run.items[k]))) {
          ++removed;
          continue;
        }
        kept->items.push_back(run.items[k]);
        if constexpr (KEYED) kept->keys.push_back(run.keys[k]);
      }
      if (kept->items.empty()) continue;
      if constexpr (KEYED) bounds.push_back(bound_of_run(*kept));
      runs.push_back(std::move(kept));
    }
    runs_ = std::move(runs);
    if constexpr (KEYED) bounds_ = std::move(bounds);
    ends_.clear();
    std::size_t end = 0;
    for (const std::shared_ptr<Run>& run : runs_) ends_.push_back(end += run->items.size());
    return removed;
  }

  // The records as a vector (a copy of each).
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const RunList& a, const RunList& b) { return a.equals(b); }
  friend bool operator==(const RunList& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  // How many records the lists have alike from the front, and from the back; the runs both share
  // are passed whole.
  std::size_t common_front(const RunList& b) const {
    const RunList& a = *this;
    std::size_t r = 0;
    while (r < a.runs_.size() && r < b.runs_.size() && a.runs_[r] == b.runs_[r]) ++r;
    std::size_t i = a.run_start(r);
    const std::size_t most = std::min(a.size(), b.size());
    if (i >= most) return most;
    const_iterator ia = a.begin() + static_cast<difference_type>(i);
    const_iterator ib = b.begin() + static_cast<difference_type>(i);
    for (; i < most && *ia == *ib; ++ia, ++ib) ++i;
    return i;
  }
  std::size_t common_back(const RunList& b) const {
    const RunList& a = *this;
    // Runs shared at the same distance from the end.
    std::size_t ra = a.runs_.size();
    std::size_t rb = b.runs_.size();
    while (ra > 0 && rb > 0 && a.runs_[ra - 1] == b.runs_[rb - 1] &&
           a.size() - a.run_start(ra - 1) == b.size() - b.run_start(rb - 1)) {
      --ra;
      --rb;
    }
    std::size_t k = ra < a.runs_.size() ? a.size() - a.run_start(ra) : 0;
    const std::size_t most = std::min(a.size(), b.size());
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
  bool same_runs(const RunList& other) const { return runs_ == other.runs_; }

 private:
  bool equals(const RunList& b) const {
    const RunList& a = *this;
    if (a.size() != b.size()) return false;
    const_iterator ia = a.begin();
    const_iterator ib = b.begin();
    while (ia.index_ < a.size()) {
      // A run both lists share, met at its start in both, is passed whole.
      if (ia.index_ == ia.start_ && ib.index_ == ib.start_ && a.runs_[ia.run_] == b.runs_[ib.run_]) {
        const auto length = static_cast<difference_type>(a.runs_[ia.run_]->items.size());
        ia += length;
        ib += length;
        continue;
      }
      if (&*ia != &*ib && !(*ia == *ib)) return false;
      ++ia;
      ++ib;
    }
    return true;
  }
  struct NoKeys {};
  using KeyList = std::conditional_t<KEYED, std::vector<std::conditional_t<KEYED, Key, char>>, NoKeys>;
  struct Run {
    std::vector<T> items;
    [[no_unique_address]] KeyList keys;  // one per record, when the list keeps keys
    bool stale = false;                  // records were written since the keys were made
  };

  // Makes the keys of the runs written through `mut` again (each run private to this list first).
  void refresh_keys() {
    if constexpr (KEYED) {
      for (const std::size_t r : stale_) {
        if (r >= runs_.size() || !runs_[r]->stale) continue;
        Run& run = own(r);
        run.keys.clear();
        for (const T& item : run.items) run.keys.push_back(RunListTraits<T>::key_of(item));
        bounds_[r] = bound_of_run(run);
        run.stale = false;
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
  static constexpr core::RangeRef WHOLE{{0, 0}, {core::MAX_ROW, core::MAX_COL}};

  void assign_vector(std::vector<T> items) {
    for (std::size_t from = 0; from < items.size(); from += RUN) {
      auto run = std::make_shared<Run>();
      const std::size_t to = std::min(items.size(), from + RUN);
      run->items.assign(std::make_move_iterator(items.begin() + static_cast<difference_type>(from)),
                        std::make_move_iterator(items.begin() + static_cast<difference_type>(to)));
      if constexpr (KEYED) {
        for (const T& item : run->items) run->keys.push_back(RunListTraits<T>::key_of(item));
        bounds_.push_back(bound_of_run(*run));
      }
      runs_.push_back(std::move(run));
      ends_.push_back(to);
    }
  }
  std::size_t index_of(const_iterator pos) const { return pos.index_; }
  std::size_t run_start(std::size_t r) const { return r == 0 ? 0 : ends_[r - 1]; }
  // The run that holds the index (the last run for the index one past the end).
  std::size_t run_of(std::size_t i) const {
    const auto it = std::upper_bound(ends_.begin(), ends_.end(), i);
    if (it == ends_.end()) return ends_.size() - 1;
    return static_cast<std::size_t>(it - ends_.begin());
  }
  // The run that holds the index; the count of runs for an index past the last record.
  std::size_t run_at(std::size_t i) const {
    if (!ends_.empty() && i < ends_.front()) return 0;
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
  }
  // Run r, copied first when another list shares it.
  Run& own(std::size_t r) {
    std::shared_ptr<Run>& run = runs_[r];
    if (run.use_count() > 1) run = std::make_shared<Run>(*run);
    return *run;
  }

  std::vector<std::shared_ptr<Run>> runs_;  // in list order; shared with copies until written
  std::vector<std::size_t> ends_;           // ends_[r]: the index one past run r's last record
  std::vector<std::size_t> stale_;          // runs written through `mut` since the list last changed
  // With keys: bounds_[r] covers the bounds of run r's keys (the whole sheet while the run is stale).
  std::vector<core::RangeRef> bounds_;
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
