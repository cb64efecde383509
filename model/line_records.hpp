#pragma once
// The records of a sheet's rows or columns, by line index: an ordered map kept as a list of short
// sorted arrays (chunks) instead of a tree, so that walking, hiding or levelling a million rows runs
// over contiguous memory, and a new record costs a slot in an array rather than a heap node.
//
// It reads like std::map<std::uint32_t, LineInfo>: iteration in index order gives
// `std::pair<std::uint32_t, LineInfo>`, with find, lower_bound, upper_bound, operator[], emplace,
// try_emplace, emplace_hint, insert_or_assign and erase. Unlike a tree map, inserting or erasing a
// record moves the records after it in its chunk, so iterators and references to records are only
// valid until the next insertion or erasure.
//
// An insertion moves at most a few dozen records: records added in ascending order (a loop over a
// span of lines, spans in any order) are appended to the chunk before the records that follow them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::model {

template <class Info>
class ChunkedLineRecords {
 public:
  using key_type = std::uint32_t;
  using mapped_type = Info;
  using value_type = std::pair<std::uint32_t, Info>;
  using size_type = std::size_t;
  // The most records a chunk holds, and the most that one insertion moves within its chunk.
  static constexpr std::size_t CHUNK_MAX = 1024;
  static constexpr std::size_t SHIFT_MAX = 64;

 private:
  using Chunk = std::vector<value_type>;
  using Chunks = std::vector<Chunk>;

  template <bool Const>
  class basic_iterator {
    using Owner = std::conditional_t<Const, const Chunks, Chunks>;

   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ChunkedLineRecords::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    basic_iterator() = default;
    basic_iterator(Owner* chunks, std::size_t chunk, std::size_t pos) : chunks_(chunks), chunk_(chunk), pos_(pos) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    basic_iterator(const basic_iterator<false>& it)  // NOLINT(google-explicit-constructor)
        : chunks_(it.chunks_), chunk_(it.chunk_), pos_(it.pos_) {}

    reference operator*() const { return (*chunks_)[chunk_][pos_]; }
    pointer operator->() const { return &(*chunks_)[chunk_][pos_]; }
    basic_iterator& operator++() {
      if (++pos_ == (*chunks_)[chunk_].size()) {
        ++chunk_;
        pos_ = 0;
      }
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator was = *this;
      ++*this;
      return was;
    }
    basic_iterator& operator--() {
      if (pos_ == 0) {
        --chunk_;
        pos_ = (*chunks_)[chunk_].size() - 1;
      } else {
        --pos_;
      }
      return *this;
    }
    basic_iterator operator--(int) {
      basic_iterator was = *this;
      --*this;
      return was;
    }
    template <bool C>
    bool operator==(const basic_iterator<C>& o) const {
      return chunk_ == o.chunk_ && pos_ == o.pos_;
    }

   private:
    friend class ChunkedLineRecords;
    template <bool>
    friend class basic_iterator;
    Owner* chunks_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t pos_ = 0;
  };

 public:
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ChunkedLineRecords() = default;
  ChunkedLineRecords(std::initializer_list<value_type> init) {
    for (const value_type& v : init) insert_or_assign(v.first, v.second);
  }
  ChunkedLineRecords(const ChunkedLineRecords&) = default;
  ChunkedLineRecords(ChunkedLineRecords&&) noexcept = default;
  ChunkedLineRecords& operator=(const ChunkedLineRecords&) = default;
  ChunkedLineRecords& operator=(ChunkedLineRecords&&) noexcept = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    chunks_.clear();
    firsts_.clear();
    size_ = 0;
  }

  const_iterator begin() const { return const_iterator(&chunks_, 0, 0); }
  const_iterator end() const { return const_iterator(&chunks_, chunks_.size(), 0); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  iterator begin() { return iterator(&chunks_, 0, 0); }
  iterator end() { return iterator(&chunks_, chunks_.size(), 0); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  const_iterator lower_bound(std::uint32_t key) const { return at_bound<true>(key, false); }
  const_iterator upper_bound(std::uint32_t key) const { return at_bound<true>(key, true); }
  iterator lower_bound(std::uint32_t key) { return at_bound<false>(key, false); }
  iterator upper_bound(std::uint32_t key) { return at_bound<false>(key, true); }
  const_iterator find(std::uint32_t key) const {
    const const_iterator it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
  }
  iterator find(std::uint32_t key) {
    const iterator it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
  }
  bool contains(std::uint32_t key) const { return find(key) != end(); }
  const Info& at(std::uint32_t key) const {
    const const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("no record of the line");
    return it->second;
  }
  std::size_t count(std::uint32_t key) const { return contains(key) ? 1 : 0; }

  // The record at the key, added as Info{} when absent.
  Info& operator[](std::uint32_t key) { return try_emplace(key).first->second; }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(std::uint32_t key, Args&&... args) {
    if (!chunks_.empty() && chunks_.back().back().first < key) {  // past every record: no search
      return {insert_at(chunks_.size() - 1, chunks_.back().size(), value_type(key, Info(std::forward<Args>(args)...))), true};
    }
    auto [chunk, pos] = insert_place(key);
    if (chunk < chunks_.size() && pos < chunks_[chunk].size() && chunks_[chunk][pos].first == key) {
      return {iterator(&chunks_, chunk, pos), false};
    }
    return {insert_at(chunk, pos, value_type(key, Info(std::forward<Args>(args)...))), true};
  }
  template <class... Args>
  iterator try_emplace(const_iterator /*hint*/, std::uint32_t key, Args&&... args) {
    return try_emplace(key, std::forward<Args>(args)...).first;
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(std::uint32_t key, M&& value) {
    auto done = try_emplace(key);
    done.first->second = std::forward<M>(value);
    return done;
  }
  template <class M>
  iterator insert_or_assign(const_iterator hint, std::uint32_t key, M&& value) {
    if (hint == end() && !chunks_.empty() && chunks_.back().back().first < key) {
      return insert_at(chunks_.size() - 1, chunks_.back().size(), value_type(key, Info(std::forward<M>(value))));
    }
    return insert_or_assign(key, std::forward<M>(value)).first;
  }
  template <class... Args>
  std::pair<iterator, bool> emplace(std::uint32_t key, Args&&... args) {
    return try_emplace(key, std::forward<Args>(args)...);
  }
  std::pair<iterator, bool> insert(const value_type& v) { return try_emplace(v.first, v.second); }
  // With the hint at the end and the key past every record, an append without a search.
  template <class... Args>
  iterator emplace_hint(const_iterator hint, std::uint32_t key, Args&&... args) {
    if (hint == end() && !chunks_.empty() && chunks_.back().back().first < key) {
      return insert_at(chunks_.size() - 1, chunks_.back().size(), value_type(key, Info(std::forward<Args>(args)...)));
    }
    return try_emplace(key, std::forward<Args>(args)...).first;
  }

  // Gives every line from `first` to `last` the record, replacing the records there: the run's
  // records are laid into chunks of their own at once, rather than inserted one by one.
  void assign_run(std::uint32_t first, std::uint32_t last, const Info& info) {
    if (last < first) return;
    erase(lower_bound(first), upper_bound(last));
    // Where the run goes: between two chunks, splitting the one the run falls in.
    std::size_t at = 0;
    if (!chunks_.empty()) {
      const auto [c, pos] = insert_place(first);
      if (pos == 0) {
        at = c;
      } else if (pos == chunks_[c].size()) {
        at = c + 1;
      } else {
        Chunk& chunk = chunks_[c];
        Chunk tail(std::make_move_iterator(chunk.begin() + std::ptrdiff_t(pos)), std::make_move_iterator(chunk.end()));
        chunk.erase(chunk.begin() + std::ptrdiff_t(pos), chunk.end());
        const std::uint32_t tail_first = tail.front().first;
        chunks_.insert(chunks_.begin() + std::ptrdiff_t(c + 1), std::move(tail));
        firsts_.insert(firsts_.begin() + std::ptrdiff_t(c + 1), tail_first);
        at = c + 1;
      }
    }
    // A run that follows the records of a chunk with room fills that chunk first.
    std::uint64_t next = first;
    const std::uint64_t end = std::uint64_t(last) + 1;
    if (at > 0) {
      Chunk& before = chunks_[at - 1];
      while (next < end && before.size() < CHUNK_MAX) before.emplace_back(std::uint32_t(next++), info);
    }
    Chunks fresh;
    std::vector<std::uint32_t> fresh_firsts;
    while (next < end) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(end - next, CHUNK_MAX));
      Chunk chunk;
      chunk.reserve(n);
      fresh_firsts.push_back(std::uint32_t(next));
      for (std::size_t k = 0; k < n; ++k) chunk.emplace_back(std::uint32_t(next++), info);
      fresh.push_back(std::move(chunk));
    }
    chunks_.insert(chunks_.begin() + std::ptrdiff_t(at), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    firsts_.insert(firsts_.begin() + std::ptrdiff_t(at), fresh_firsts.begin(), fresh_firsts.end());
    size_ += std::size_t(end - first);
  }

  // Removes the record; gives the iterator to the one after it.
  iterator erase(const_iterator it) {
    const std::size_t c = it.chunk_;
    Chunk& chunk = chunks_[c];
    chunk.erase(chunk.begin() + std::ptrdiff_t(it.pos_));
    --size_;
    if (chunk.empty()) {
      chunks_.erase(chunks_.begin() + std::ptrdiff_t(c));
      firsts_.erase(firsts_.begin() + std::ptrdiff_t(c));
      return iterator(&chunks_, c, 0);
    }
    if (it.pos_ == 0) firsts_[c] = chunk.front().first;
    if (it.pos_ == chunk.size()) return iterator(&chunks_, c + 1, 0);
    return iterator(&chunks_, c, it.pos_);
  }
  iterator erase(iterator it) { return erase(const_iterator(it)); }
  // Removes the records from `first` up to `last`, chunk by chunk.
  iterator erase(const_iterator first, const_iterator last) {
    std::size_t c = first.chunk_;
    const std::size_t p = first.pos_;
    const std::size_t c2 = last.chunk_;
    const std::size_t p2 = last.pos_;
    if (c == c2 && p == p2) return iterator(&chunks_, c, p);
    if (c == c2) {
      Chunk& chunk = chunks_[c];
      chunk.erase(chunk.begin() + std::ptrdiff_t(p), chunk.begin() + std::ptrdiff_t(p2));
      size_ -= p2 - p;
      if (p == 0) firsts_[c] = chunk.front().first;  // `last` is inside the chunk: it is not empty
      return iterator(&chunks_, c, p);
    }
    // The tail of the first chunk, the whole chunks between, the head of the last one.
    Chunk& head = chunks_[c];
    size_ -= head.size() - p;
    head.erase(head.begin() + std::ptrdiff_t(p), head.end());
    for (std::size_t k = c + 1; k < c2; ++k) size_ -= chunks_[k].size();
    if (c2 < chunks_.size()) {
      Chunk& tail = chunks_[c2];
      tail.erase(tail.begin(), tail.begin() + std::ptrdiff_t(p2));
      size_ -= p2;
      if (!tail.empty()) firsts_[c2] = tail.front().first;
    }
    const std::size_t drop_from = head.empty() ? c : c + 1;
    chunks_.erase(chunks_.begin() + std::ptrdiff_t(drop_from), chunks_.begin() + std::ptrdiff_t(c2));
    firsts_.erase(firsts_.begin() + std::ptrdiff_t(drop_from), firsts_.begin() + std::ptrdiff_t(c2));
    c = drop_from;
    // The first record after the erased ones starts its chunk now, unless the first chunk kept a head.
    if (c < chunks_.size() && chunks_[c].empty()) {
      chunks_.erase(chunks_.begin() + std::ptrdiff_t(c));
      firsts_.erase(firsts_.begin() + std::ptrdiff_t(c));
    }
    return iterator(&chunks_, c, 0);
  }
  std::size_t erase(std::uint32_t key) {
    const const_iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

  // One chunk of records, as `append_chunks` takes them.
  using chunk_type = std::vector<value_type>;
  // Appends chunks made elsewhere (by pieces of rows side by side, say), each kept whole: a chunk holds
  // at most CHUNK_MAX records by ascending key, its first key past every record before it. Empty
  // chunks are passed over.
  void append_chunks(std::vector<chunk_type>&& chunks) {
    for (chunk_type& chunk : chunks) {
      if (chunk.empty()) continue;
      if (chunk.size() > CHUNK_MAX) throw std::length_error("a chunk of line records is too long");
      if (!chunks_.empty() && !(chunks_.back().back().first < chunk.front().first)) {
        throw std::invalid_argument("line records appended out of order");
      }
      size_ += chunk.size();
      firsts_.push_back(chunk.front().first);
      chunks_.push_back(std::move(chunk));
    }
  }

  friend bool operator==(const ChunkedLineRecords& a, const ChunkedLineRecords& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // The chunk and position of the first record whose key is not below (upper: above) the key.
  template <bool Const>
  basic_iterator<Const> at_bound(std::uint32_t key, bool upper) const {
    using It = basic_iterator<Const>;
    auto* owner = const_cast<std::conditional_t<Const, const Chunks, Chunks>*>(&chunks_);
    // The last chunk starting at or before the key; the key's place is in it or at the next one's start.
    const auto after = std::upper_bound(firsts_.begin(), firsts_.end(), key);
    if (after == firsts_.begin()) return It(owner, 0, 0);
    const std::size_t c = std::size_t(after - firsts_.begin()) - 1;
    const Chunk& chunk = chunks_[c];
    const auto cmp_lower = [](const value_type& e, std::uint32_t k) { return e.first < k; };
    const auto cmp_upper = [](std::uint32_t k, const value_type& e) { return k < e.first; };
    const auto at = upper ? std::upper_bound(chunk.begin(), chunk.end(), key, cmp_upper)
                          : std::lower_bound(chunk.begin(), chunk.end(), key, cmp_lower);
    if (at == chunk.end()) return It(owner, c + 1, 0);
    return It(owner, c, std::size_t(at - chunk.begin()));
  }

  // Where a record with the key is or would go: in the last chunk starting at or before the key (at
  // its end when the key is past its records), or at the front of the first chunk.
  std::pair<std::size_t, std::size_t> insert_place(std::uint32_t key) const {
    if (chunks_.empty()) return {0, 0};
    const auto after = std::upper_bound(firsts_.begin(), firsts_.end(), key);
    if (after == firsts_.begin()) return {0, 0};
    const std::size_t c = std::size_t(after - firsts_.begin()) - 1;
    const Chunk& chunk = chunks_[c];
    const auto at = std::lower_bound(chunk.begin(), chunk.end(), key,
                                     [](const value_type& e, std::uint32_t k) { return e.first < k; });
    return {c, std::size_t(at - chunk.begin())};
  }

  iterator insert_at(std::size_t c, std::size_t pos, value_type&& v) {
    ++size_;
    if (chunks_.empty()) {
      new_chunk(0, std::move(v));
      return iterator(&chunks_, 0, 0);
    }
    Chunk& chunk = chunks_[c];
    if (pos == chunk.size()) {
      // An append: a full chunk starts the next one.
      if (chunk.size() >= CHUNK_MAX) {
        new_chunk(c + 1, std::move(v));
        return iterator(&chunks_, c + 1, 0);
      }
      chunk.push_back(std::move(v));
      return iterator(&chunks_, c, pos);
    }
    if (chunk.size() - pos > SHIFT_MAX || chunk.size() >= CHUNK_MAX) {
      // Many records after the place: they move to a chunk of their own and the record ends the
      // first part (or starts a chunk before them), so that the next records of an ascending loop
      // are appended there instead of moving them again.
      if (pos == 0) {
        new_chunk(c, std::move(v));
        return iterator(&chunks_, c, 0);
      }
      Chunk tail(std::make_move_iterator(chunk.begin() + std::ptrdiff_t(pos)), std::make_move_iterator(chunk.end()));
      chunk.erase(chunk.begin() + std::ptrdiff_t(pos), chunk.end());
      chunk.push_back(std::move(v));
      if (chunk.capacity() > 4 * chunk.size() + 16) chunk.shrink_to_fit();
      const std::uint32_t tail_first = tail.front().first;
      chunks_.insert(chunks_.begin() + std::ptrdiff_t(c + 1), std::move(tail));
      firsts_.insert(firsts_.begin() + std::ptrdiff_t(c + 1), tail_first);
      return iterator(&chunks_, c, pos);
    }
    chunk.insert(chunk.begin() + std::ptrdiff_t(pos), std::move(v));
    if (pos == 0) firsts_[c] = chunk.front().first;
    return iterator(&chunks_, c, pos);
  }

  void new_chunk(std::size_t c, value_type&& v) {
    Chunk chunk;
    chunk.reserve(c == chunks_.size() && !chunks_.empty() ? CHUNK_MAX : 8);
    firsts_.insert(firsts_.begin() + std::ptrdiff_t(c), v.first);
    chunk.push_back(std::move(v));
    chunks_.insert(chunks_.begin() + std::ptrdiff_t(c), std::move(chunk));
  }

  Chunks chunks_;                     // never an empty chunk
  std::vector<std::uint32_t> firsts_; // each chunk's first key
  std::size_t size_ = 0;
};

}  // namespace quorvel::model
