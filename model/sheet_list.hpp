#pragma once
// The list of a workbook's sheets. It reads like a vector of shared sheet records, and a copy of it
// (each undo version, each edit's working copy) costs one pointer per sheet and one reference count
// per run of sheets: the records sit in runs of at most 2 * RUN that the copies share, and the
// first change to a run in one copy replaces it by a private copy of that run only.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel::model {

struct Sheet;
using SharedSheet = std::shared_ptr<const Sheet>;

class SheetList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = SharedSheet;
    using difference_type = std::ptrdiff_t;
    using pointer = const SharedSheet*;
    using reference = const SharedSheet&;

    const_iterator() = default;
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend std::strong_ordering operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    friend class SheetList;
    explicit const_iterator(const SharedSheet* const* at) : at_(at) {}
    const SharedSheet* const* at_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = SharedSheet;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const SharedSheet&;
  using const_reference = const SharedSheet&;

  // A run holds from 1 to 2 * RUN sheets; a longer one is split in two.
  static constexpr std::size_t RUN = 64;

  SheetList() = default;
  SheetList(std::initializer_list<SharedSheet> sheets);
  SheetList(const SheetList&) = default;
  SheetList(SheetList&&) noexcept = default;
  SheetList& operator=(const SheetList&) = default;
  SheetList& operator=(SheetList&&) noexcept = default;
  ~SheetList() = default;

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  const SharedSheet& operator[](std::size_t i) const { return *slots_[i]; }
  const SharedSheet& at(std::size_t i) const;
  const SharedSheet& front() const { return *slots_.front(); }
  const SharedSheet& back() const { return *slots_.back(); }
  const_iterator begin() const { return const_iterator(slots_.data()); }
  const_iterator end() const { return const_iterator(slots_.data() + slots_.size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  const_iterator insert(const_iterator pos, SharedSheet sheet);
  template <class It>
  const_iterator insert(const_iterator pos, It first, It last) {
    std::size_t at = index_of(pos);
    const std::size_t start = at;
    for (; first != last; ++first) insert(begin() + static_cast<difference_type>(at++), SharedSheet(*first));
    return begin() + static_cast<difference_type>(start);
  }
  void push_back(SharedSheet sheet) { insert(end(), std::move(sheet)); }
  template <class... Args>
  const SharedSheet& emplace_back(Args&&... args) {
    push_back(SharedSheet(std::forward<Args>(args)...));
    return back();
  }
  const_iterator erase(const_iterator pos);
  const_iterator erase(const_iterator first, const_iterator last);
  void pop_back() { erase(end() - 1); }
  void clear();
  void assign(std::size_t count, SharedSheet sheet);
  void reserve(std::size_t count) { slots_.reserve(count); }
  void resize(std::size_t count);

  // The entry at the index, held by this list alone: the run that holds it is copied first when
  // another list shares it. (The record it points to may still be shared; see sheet_mut.)
  SharedSheet& slot_mut(std::size_t i);
  void set(std::size_t i, SharedSheet sheet) { slot_mut(i) = std::move(sheet); }

  // The same records in the same order.
  friend bool operator==(const SheetList& a, const SheetList& b);
  // How many sheets the lists have alike from the front, and from the back; the runs that both
  // share are passed whole.
  friend std::size_t common_front(const SheetList& a, const SheetList& b);
  friend std::size_t common_back(const SheetList& a, const SheetList& b);
  // The lists hold the very same runs (so the same sheets), found without reading a sheet entry.
  friend bool same_runs(const SheetList& a, const SheetList& b) { return a.runs_ == b.runs_; }

 private:
  struct Run {
    std::vector<SharedSheet> sheets;
  };

  std::size_t index_of(const_iterator pos) const { return static_cast<std::size_t>(pos.at_ - slots_.data()); }
  std::size_t run_start(std::size_t r) const { return r == 0 ? 0 : ends_[r - 1]; }
  // The run that holds the index (the last run for the index one past the end).
  std::size_t run_of(std::size_t i) const;
  // Run r, copied first when another list shares it.
  Run& own(std::size_t r);
  // Points the slots of run r's sheets from its `from`-th on at their places in the run.
  void point_slots(std::size_t r, std::size_t from = 0);

  std::vector<std::shared_ptr<Run>> runs_;  // in list order; shared with copies until written
  std::vector<std::size_t> ends_;           // ends_[r]: the index one past run r's last sheet
  std::vector<const SharedSheet*> slots_;   // each sheet's place in its run, in list order
};

std::size_t common_front(const SheetList& a, const SheetList& b);
std::size_t common_back(const SheetList& a, const SheetList& b);
bool same_runs(const SheetList& a, const SheetList& b);

}  // namespace quorvel::model
