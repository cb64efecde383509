#pragma once
// An ordered list shared between copies of its holder and copied on first write, run by run.
//
// A sheet holds its charts in one, so that a copy of the sheet (each undo version, each edit's working
// copy) costs one pointer per run of CHUNK elements instead of a copy of every element; a change
// copies only the run it falls in, and appending copies at most the last run. It reads like a vector:
//
//   for (const Chart& c : sheet.charts) ...      // const access never copies
//   sheet.charts.push_back(chart);               // copies the last run while another copy holds it
//   for (Chart& c : sheet.charts) ...            // mutable iteration: every run made private first
//
// References and iterators stay valid until the list is changed or copied through another call.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvel::model {

template <class T>
class SharedList {
  using Chunk = std::vector<T>;

 public:
  // Every run but the last holds exactly CHUNK elements; no run is empty.
  static constexpr std::size_t CHUNK = 32;

  template <bool Const>
  class basic_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const T&, T&>;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using list_type = std::conditional_t<Const, const SharedList, SharedList>;

    basic_iterator() = default;
    basic_iterator(list_type* list, std::size_t at) : list_(list), at_(at) {}
    operator basic_iterator<true>() const { return {list_, at_}; }  // NOLINT(google-explicit-constructor)

    reference operator*() const { return (*list_->chunks_[at_ / CHUNK])[at_ % CHUNK]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    basic_iterator& operator++() { return ++at_, *this; }
    basic_iterator operator++(int) { return {list_, at_++}; }
    basic_iterator& operator--() { return --at_, *this; }
    basic_iterator operator--(int) { return {list_, at_--}; }
    basic_iterator& operator+=(difference_type n) { return at_ = std::size_t(difference_type(at_) + n), *this; }
    basic_iterator& operator-=(difference_type n) { return *this += -n; }
    friend basic_iterator operator+(basic_iterator it, difference_type n) { return it += n; }
    friend basic_iterator operator+(difference_type n, basic_iterator it) { return it += n; }
    friend basic_iterator operator-(basic_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) {
      return difference_type(a.at_) - difference_type(b.at_);
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const basic_iterator& a, const basic_iterator& b) { return a.at_ <=> b.at_; }
    std::size_t index() const { return at_; }

   private:
    list_type* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;

  SharedList() = default;
  SharedList(std::vector<T> items) {  // NOLINT(google-explicit-constructor)
    for (T& item : items) push_back(std::move(item));
  }
  SharedList(std::initializer_list<T> items) {
    for (const T& item : items) push_back(item);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // ---- Reading: never copies ----
  const T& operator[](std::size_t i) const { return (*chunks_[i / CHUNK])[i % CHUNK]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("SharedList::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // ---- Writing: the run written is made private first ----
  T& operator[](std::size_t i) { return own(i / CHUNK)[i % CHUNK]; }
  T& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("SharedList::at");
    return (*this)[i];
  }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  // Mutable iteration makes every run private.
  iterator begin() {
    for (std::size_t c = 0; c < chunks_.size(); ++c) own(c);
    return {this, 0};
  }
  iterator end() { return {this, size_}; }

  void push_back(T item) {
    if (size_ % CHUNK == 0) {
      chunks_.push_back(std::make_shared<Chunk>());
      chunks_.back()->reserve(CHUNK);
    }
    own(chunks_.size() - 1).push_back(std::move(item));
    ++size_;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  void pop_back() { erase_range(size_ - 1, size_); }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }
  void reserve(std::size_t) {}

  // Removes [first, last); the runs from the first one touched are rebuilt.
  iterator erase(const_iterator first, const_iterator last) {
    erase_range(first.index(), last.index());
    return {this, first.index()};
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }

  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t c = 0; c < a.chunks_.size(); ++c) {
      if (a.chunks_[c] != b.chunks_[c] && *a.chunks_[c] != *b.chunks_[c]) return false;
    }
    return true;
  }

 private:
  Chunk& own(std::size_t c) {
    if (chunks_[c].use_count() > 1) {
      auto copy = std::make_shared<Chunk>();
      copy->reserve(CHUNK);
      *copy = *chunks_[c];
      chunks_[c] = std::move(copy);
    }
    return *chunks_[c];
  }

  void erase_range(std::size_t first, std::size_t last) {
    if (first >= last) return;
    const std::size_t c0 = first / CHUNK;
    std::vector<T> tail;
    tail.reserve(size_ - c0 * CHUNK - (last - first));
    for (std::size_t i = c0 * CHUNK; i < size_; ++i) {
      if (i >= first && i < last) continue;
      std::shared_ptr<Chunk>& chunk = chunks_[i / CHUNK];
      if (chunk.use_count() == 1) {
        tail.push_back(std::move((*chunk)[i % CHUNK]));
      } else {
        tail.push_back((*chunk)[i % CHUNK]);
      }
    }
    chunks_.resize(c0);
    size_ = c0 * CHUNK;
    for (T& item : tail) push_back(std::move(item));
  }

  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace quorvel::model
