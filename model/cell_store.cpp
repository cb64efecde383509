// Sections:
//   A row's storage
//   Rows and bands
//   The band map
//   Iteration
//   Reading
//   Writing

#include "model/cell_store.hpp"
#include "model/column_reads.hpp"
#include "model/cell_store_rows.hpp"

#include "model/cell_store_writer.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include "core/run_tasks.hpp"

namespace quorvel::model {

using core::CellRef;
using core::MAX_COL;
using core::MAX_ROW;
using core::RangeRef;

using Slot = RowCells::Slot;
using Slots = std::vector<Slot>;

namespace {

bool slot_before(const Slot& s, std::uint32_t col) { return s.first < col; }
bool col_before(std::uint32_t col, const Slot& s) { return col < s.first; }

// The first slot of first ... last whose column is at least `col` (`after`: greater than `col`), by
// bisection. The column is taken by value: these run for every row a range walk enters, and a search
// that holds the column in memory for a comparison it calls costs more than the few slots of a row.
const Slot* first_slot_from(const Slot* first, const Slot* last, std::uint32_t col) {
  std::size_t n = static_cast<std::size_t>(last - first);
  while (n > 0) {
    const std::size_t half = n / 2;
    if (first[half].first < col) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return first;
}
const Slot* first_slot_after(const Slot* first, const Slot* last, std::uint32_t col) {
  std::size_t n = static_cast<std::size_t>(last - first);
  while (n > 0) {
    const std::size_t half = n / 2;
    if (first[half].first <= col) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return first;
}

}  // namespace

// ---- A row's storage ----

RowSlots RowSlots::taken_from(std::vector<CellSlot>& cells) {
  RowSlots out;
  if (cells.empty()) return out;
  out.reserve(cells.size());
  out.append_moved(cells.data(), cells.data() + cells.size());
  cells.clear();
  return out;
}

void RowSlots::reserve(std::size_t n) {
  if (n <= capacity()) return;
  if (n > std::numeric_limits<std::uint16_t>::max()) throw std::length_error("a row holds at most one cell a column");
  void* raw = ::operator new(sizeof(Header) + n * sizeof(CellSlot));
  auto* fresh = new (raw) Header{{1}, 0, static_cast<std::uint16_t>(n)};
  if (block_ != nullptr) {
    CellSlot* from = first_of(block_);
    CellSlot* to = first_of(fresh);
    for (std::uint32_t i = 0; i < block_->size; ++i) {
      new (to + i) CellSlot(std::move(from[i]));
      from[i].~CellSlot();
    }
    fresh->size = block_->size;
    block_->size = 0;
    let_go();
  }
  block_ = fresh;
}

CellSlot* RowSlots::insert(const CellSlot* at, CellSlot&& slot) {
  const std::size_t index = static_cast<std::size_t>(at - begin());
  if (index == size()) return &emplace_back(std::move(slot));
  if (size() == capacity()) reserve(std::max<std::size_t>(4, 2 * size()));
  CellSlot* first = first_of(block_);
  const std::size_t n = block_->size;
  new (first + n) CellSlot(std::move(first[n - 1]));
  ++block_->size;
  std::move_backward(first + index, first + n - 1, first + n);
  first[index] = std::move(slot);
  return first + index;
}

void RowSlots::append_moved(CellSlot* first, CellSlot* last) {
  const auto count = static_cast<std::size_t>(last - first);
  if (count == 0) return;
  reserve(size() + count);
  CellSlot* to = first_of(block_) + block_->size;
  for (std::size_t i = 0; i < count; ++i) new (to + i) CellSlot(std::move(first[i]));
  block_->size = static_cast<std::uint16_t>(block_->size + count);
}

CellSlot* RowSlots::erase(const CellSlot* first, const CellSlot* last) {
  CellSlot* base = data();
  const auto from = static_cast<std::size_t>(first - base);
  const auto to = static_cast<std::size_t>(last - base);
  if (from == to) return base + from;
  CellSlot* end = std::move(base + to, base + size(), base + from);
  for (CellSlot* p = end; p != base + size(); ++p) p->~CellSlot();
  block_->size = static_cast<std::uint16_t>(end - base);
  return base + from;
}

void RowSlots::let_go() noexcept {
  if (block_ == nullptr) return;
  if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    CellSlot* first = first_of(block_);
    for (std::uint32_t i = 0; i < block_->size; ++i) first[i].~CellSlot();
    block_->~Header();
    ::operator delete(block_);
  }
  block_ = nullptr;
}

// ---- Rows and bands ----

const Cell* RowCells::find(std::uint32_t col) const {
  if (empty()) return nullptr;
  const RowSlots& slots = slots_;
  const std::uint32_t first = slots.front().first;
  if (col < first) return nullptr;
  // Columns strictly increase from `first`, so in a row without gaps the cell sits at col - first, and
  // otherwise it can only lie before that index.
  std::size_t limit = slots.size();
  const std::size_t guess = col - first;
  if (guess < limit) {
    if (slots[guess].first == col) return &slots[guess].second;
    limit = guess;
  }
  auto end = slots.begin() + std::ptrdiff_t(limit);
  const Slot* it = first_slot_from(slots.begin(), end, col);
  return it != end && it->first == col ? &it->second : nullptr;
}

// As in find: the slot of column `col` lies at index col - first or before it, so the searches stop
// there (and a row without gaps is answered by that one slot).
RowCells::const_iterator RowCells::lower_bound(std::uint32_t col) const {
  const RowSlots& s = slots();
  if (col == 0 || s.empty() || col <= s.front().first) return s.begin();
  const std::size_t guess = col - s.front().first;
  if (guess < s.size() && s[guess].first == col) return s.begin() + std::ptrdiff_t(guess);
  const auto end = s.begin() + std::ptrdiff_t(guess < s.size() ? guess : s.size());
  return first_slot_from(s.begin(), end, col);
}

RowCells::const_iterator RowCells::upper_bound(std::uint32_t col) const {
  const RowSlots& s = slots();
  if (col >= MAX_COL) return s.end();
  if (s.empty() || col < s.front().first) return s.begin();
  const std::size_t guess = col - s.front().first;
  if (guess < s.size() && s[guess].first == col) return s.begin() + std::ptrdiff_t(guess + 1);
  const auto end = s.begin() + std::ptrdiff_t(guess + 1 < s.size() ? guess + 1 : s.size());
  return first_slot_after(s.begin(), end, col);
}

bool Band::empty() const {
  for (const RowCells& r : rows) {
    if (!r.empty()) return false;
  }
  return true;
}

std::size_t Band::cell_count() const {
  std::size_t n = 0;
  for (const RowCells& r : rows) n += r.size();
  return n;
}

// ---- The band map ----

std::size_t BandMap::chunk_position(std::uint32_t chunk) const {
  auto it = std::lower_bound(chunks_.begin(), chunks_.end(), chunk,
                             [](const ChunkSlot& c, std::uint32_t v) { return c.first < v; });
  return static_cast<std::size_t>(it - chunks_.begin());
}

namespace {

using BandSlots = std::vector<BandMap::value_type>;

BandSlots::const_iterator band_lower_bound(const BandSlots& bands, std::uint32_t index) {
  return std::lower_bound(bands.begin(), bands.end(), index,
                          [](const BandMap::value_type& b, std::uint32_t v) { return b.first < v; });
}

}  // namespace

BandMap::const_iterator BandMap::lower_bound(std::uint32_t index) const {
  std::size_t c = chunk_position(chunk_of(index));
  if (c == chunks_.size()) return end();
  if (chunks_[c].first != chunk_of(index)) return const_iterator(&chunks_, c, 0);
  const BandSlots& bands = chunks_[c].second->bands;
  const auto pos = static_cast<std::size_t>(band_lower_bound(bands, index) - bands.begin());
  if (pos == bands.size()) return const_iterator(&chunks_, c + 1, 0);
  return const_iterator(&chunks_, c, pos);
}

BandMap::const_iterator BandMap::upper_bound(std::uint32_t index) const {
  if (index == UINT32_MAX) return end();
  return lower_bound(index + 1);
}

BandMap::const_iterator BandMap::find(std::uint32_t index) const {
  const_iterator it = lower_bound(index);
  return it != end() && it->first == index ? it : end();
}

const Band* BandMap::lookup(std::uint32_t index) const {
  const std::size_t c = chunk_position(chunk_of(index));
  if (c == chunks_.size() || chunks_[c].first != chunk_of(index)) return nullptr;
  const BandSlots& bands = chunks_[c].second->bands;
  // A chunk without gaps holds the band at its offset; otherwise it can only lie before it.
  const std::uint32_t first = bands.front().first;
  if (index < first) return nullptr;
  std::size_t limit = bands.size();
  const std::size_t guess = index - first;
  if (guess < limit) {
    if (bands[guess].first == index) return bands[guess].second.get();
    limit = guess;
  }
  auto end = bands.begin() + std::ptrdiff_t(limit);
  auto it = std::lower_bound(bands.begin(), end, index,
                             [](const BandMap::value_type& b, std::uint32_t v) { return b.first < v; });
  return it != end && it->first == index ? it->second.get() : nullptr;
}

const SharedBand& BandMap::at(std::uint32_t index) const {
  const_iterator it = find(index);
  if (it == end()) throw std::out_of_range("BandMap::at");
  return it->second;
}

BandMap::Chunk& BandMap::private_chunk(std::size_t position) {
  auto& slot = chunks_[position].second;
  if (slot.use_count() > 1) slot = std::make_shared<Chunk>(*slot);
  // Chunks are made only here, in insert and in append, as non-const objects, and the map hands out no weak
  // handles, so a count of one means no other map can observe the chunk.
  return const_cast<Chunk&>(*slot);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

SharedBand* BandMap::slot_mut(std::uint32_t index) {
  const std::size_t c = chunk_position(chunk_of(index));
  if (c == chunks_.size() || chunks_[c].first != chunk_of(index)) return nullptr;
  {
    const BandSlots& bands = chunks_[c].second->bands;
    auto it = band_lower_bound(bands, index);
    if (it == bands.end() || it->first != index) return nullptr;
  }
  BandSlots& bands = private_chunk(c).bands;
  auto it = std::lower_bound(bands.begin(), bands.end(), index,
                             [](const value_type& b, std::uint32_t v) { return b.first < v; });
  return &it->second;
}

SharedBand& BandMap::insert(std::uint32_t index, SharedBand band) {
  const std::uint32_t chunk = chunk_of(index);
  const std::size_t c = chunk_position(chunk);
  if (c == chunks_.size() || chunks_[c].first != chunk) {
    auto fresh = std::make_shared<Chunk>();
    fresh->bands.emplace_back(index, std::move(band));
    Chunk& made = *fresh;
    chunks_.emplace(chunks_.begin() + std::ptrdiff_t(c), chunk, std::move(fresh));
    ++size_;
    return made.bands.front().second;
  }
  BandSlots& bands = private_chunk(c).bands;
  auto it = std::lower_bound(bands.begin(), bands.end(), index,
                             [](const value_type& b, std::uint32_t v) { return b.first < v; });
  if (it != bands.end() && it->first == index) {
    it->second = std::move(band);
    return it->second;
  }
  ++size_;
  return bands.emplace(it, index, std::move(band))->second;
}

void BandMap::erase(std::uint32_t index) {
  const std::size_t c = chunk_position(chunk_of(index));
  if (c == chunks_.size() || chunks_[c].first != chunk_of(index)) return;
  {
    const BandSlots& bands = chunks_[c].second->bands;
    auto it = band_lower_bound(bands, index);
    if (it == bands.end() || it->first != index) return;
  }
  --size_;
  if (chunks_[c].second->bands.size() == 1) {
    chunks_.erase(chunks_.begin() + std::ptrdiff_t(c));
    return;
  }
  BandSlots& bands = private_chunk(c).bands;
  bands.erase(std::lower_bound(bands.begin(), bands.end(), index,
                               [](const value_type& b, std::uint32_t v) { return b.first < v; }));
}

void BandMap::erase_from(std::uint32_t index) {
  std::size_t c = chunk_position(chunk_of(index));
  if (c < chunks_.size() && chunks_[c].first == chunk_of(index)) {
    const BandSlots& bands = chunks_[c].second->bands;
    const auto pos = static_cast<std::size_t>(band_lower_bound(bands, index) - bands.begin());
    if (pos > 0) {
      if (pos < bands.size()) {
        BandSlots& own = private_chunk(c).bands;
        size_ -= own.size() - pos;
        own.erase(own.begin() + std::ptrdiff_t(pos), own.end());
      }
      ++c;  // the chunk keeps its bands before the index
    }
  }
  for (std::size_t i = c; i < chunks_.size(); ++i) size_ -= chunks_[i].second->bands.size();
  chunks_.erase(chunks_.begin() + std::ptrdiff_t(c), chunks_.end());
}

void BandMap::append(std::vector<value_type>&& bands) {
  for (value_type& band : bands) {
    const std::uint32_t chunk = chunk_of(band.first);
    if (chunks_.empty() || chunks_.back().first != chunk) chunks_.emplace_back(chunk, std::make_shared<Chunk>());
    private_chunk(chunks_.size() - 1).bands.push_back(std::move(band));
    ++size_;
  }
  bands.clear();
}

bool BandMap::shares_chunk_with(const BandMap& other, std::uint32_t index) const {
  const std::uint32_t chunk = chunk_of(index);
  const std::size_t a = chunk_position(chunk);
  const std::size_t b = other.chunk_position(chunk);
  const Chunk* pa = a < chunks_.size() && chunks_[a].first == chunk ? chunks_[a].second.get() : nullptr;
  const Chunk* pb = b < other.chunks_.size() && other.chunks_[b].first == chunk ? other.chunks_[b].second.get() : nullptr;
  return pa == pb;
}

void BandMap::make_chunks_private() {
  for (std::size_t c = 0; c < chunks_.size(); ++c) private_chunk(c);
}

// Private access to the store's bands and rows for the operations of this file.
struct CellStoreOps {
  using BandMap = CellStore::BandMap;

  // Write access to the bands, and so to any cell: the store may hold a formula afterwards. (Only
  // a store known to hold none is marked, so that writers of different bands side by side, whose
  // store's bands were made private first through here, only read the mark.)
  static BandMap& bands(CellStore& s) {
    written(s);
    return s.bands_;
  }
  // What the store knew of its cells is not known any more.
  static void written(CellStore& s) {
    if (s.formula_free_) s.formula_free_ = false;
    if (s.bounds_known_) s.bounds_known_ = false;
  }
  // What the store knows, saved before a write of rows whole, and put back after it.
  struct Known {
    bool formula_free;
    bool bounds_known;
    core::RangeRef bounds;
  };
  static Known known(const CellStore& s) { return Known{s.formula_free_, s.bounds_known_, s.bounds_}; }
  static void set_known(CellStore& s, const Known& k) {
    s.formula_free_ = k.formula_free;
    s.bounds_known_ = k.bounds_known;
    s.bounds_ = k.bounds;
  }
  static std::uint64_t& len(CellStore& s) { return s.len_; }
  // The row's cells for writing, in storage of its own: made when the row has none, copied first while
  // another band (of a snapshot) or a copied handle still holds them. Rows are made only here and in
  // `row_of`, as non-const objects, and no weak handle is given out, so a count of one means no one
  // else can observe them.
  static RowSlots& slots(RowCells& r) {
    if (r.slots_.use_count() > 1) r.slots_ = copied(r.slots_, r.slots_.size());
    return r.slots_;
  }
  static RowSlots& slots(Band& b, std::uint32_t row) { return slots(b.rows[row % BAND_ROWS]); }
  // The same, copied with room for one more cell, for a write that may add one.
  static RowSlots& slots_with_room(Band& b, std::uint32_t row) {
    RowCells& r = b.rows[row % BAND_ROWS];
    if (r.slots_.use_count() > 1) r.slots_ = copied(r.slots_, r.slots_.size() + 1);
    return r.slots_;
  }
  // A copy of the cells with room for `room` of them.
  static RowSlots copied(const RowSlots& from, std::size_t room) {
    RowSlots copy;
    copy.reserve(room);
    for (const Slot& slot : from) copy.push_back(slot);
    return copy;
  }
  // Lets go of the row's storage once it holds no cells.
  static void settle(RowCells& r) {
    if (r.slots_ && r.slots_.empty()) r.slots_ = RowSlots();
  }
  // The row holds the cells, whose storage no one else holds.
  static void take_row(RowCells& r, RowSlots&& cells) { r.slots_ = std::move(cells); }
  // A row holding the cells.
  static RowCells row_of(Slots&& cells) {
    RowCells r;
    r.slots_ = RowSlots::taken_from(cells);
    return r;
  }

  // Makes the band at the index private to this store and gives write access to it; nullptr when there
  // is none. Bands are created only here, as non-const objects, so writing through the pointer once it
  // is the only one is sound; a band that another store (a snapshot) still holds is copied first. The
  // slot is taken from a chunk private to this store, so the band's count is the number of chunks, and
  // so of stores, that hold it. The store hands out no weak handles, so a count of one means nobody
  // else can observe the band.
  static Band* private_band(CellStore& s, std::uint32_t index) {
    written(s);
    SharedBand* slot = s.bands_.slot_mut(index);
    if (slot == nullptr) return nullptr;
    if (slot->use_count() > 1) *slot = std::make_shared<Band>(**slot);
    return const_cast<Band*>(slot->get());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }

  // The private band with that index, created empty when missing.
  static Band& private_band_at(CellStore& s, std::uint32_t index) {
    if (Band* band = private_band(s, index)) return *band;
    written(s);
    SharedBand& slot = s.bands_.insert(index, std::make_shared<Band>());
    return const_cast<Band&>(*slot);  // NOLINT(cppcoreguidelines-pro-type-const-cast): made just now
  }

  // The indices of the stored bands from `first` to `last`.
  static std::vector<std::uint32_t> band_indices(const CellStore& s, std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (auto it = s.bands_.lower_bound(first); it != s.bands_.end() && it->first <= last; ++it) out.push_back(it->first);
    return out;
  }

  static CellRangeIterator range_begin(const CellStore& s, const RangeRef& r) {
    return CellRangeIterator(s.bands_.lower_bound(band_of_row(r.start.row)),
                             s.bands_.upper_bound(band_of_row(r.end.row)), r);
  }

  // Merges `src` into the sorted row `dest`; a cell of `src` replaces one of `dest` at the same column.
  // Adds the number of new positions to `len`.
  static void merge_into(RowSlots& dest, Slots&& src, std::uint64_t& len) {
    if (src.empty()) return;
    if (dest.empty()) {
      len += src.size();
      dest = RowSlots::taken_from(src);
      return;
    }
    if (src.front().first > dest.back().first) {
      len += src.size();
      dest.append_moved(src.data(), src.data() + src.size());
      return;
    }
    RowSlots out;
    out.reserve(dest.size() + src.size());
    auto d = dest.begin();
    auto s = src.begin();
    while (d != dest.end() || s != src.end()) {
      if (s == src.end() || (d != dest.end() && d->first < s->first)) {
        out.push_back(std::move(*d++));
      } else {
        if (d != dest.end() && d->first == s->first) {
          ++d;  // replaced by the incoming cell
        } else {
          ++len;
        }
        out.push_back(std::move(*s++));
      }
    }
    dest = std::move(out);
  }
  static void merge_into(RowSlots& dest, RowSlots&& src, std::uint64_t& len) {
    Slots cells;
    cells.reserve(src.size());
    for (Slot& slot : src) cells.push_back(std::move(slot));
    src = RowSlots();
    merge_into(dest, std::move(cells), len);
  }

  // Puts the incoming cells (columns strictly ascending) into the row as store_set_cell would put them
  // one after another: a blank one clears its position. The row gets storage of its own, of the size
  // it ends with; cells another band still holds are copied, the row's own are moved. Gives the
  // change in the number of stored cells.
  static std::int64_t put_row_cells(RowCells& dest, Slots& incoming) {
    if (incoming.empty()) return 0;
    const bool own = dest.slots_.use_count() == 1;
    RowSlots* old = own ? &dest.slots_ : nullptr;
    const RowSlots& was = dest.slots();
    RowSlots fresh;
    RowSlots* made = &fresh;
    // Incoming cells off the grid are passed over: a row never holds more than a cell a column.
    made->reserve(std::min<std::size_t>(was.size() + incoming.size(), core::COL_COUNT));
    std::int64_t delta = 0;
    std::size_t d = 0;
    for (Slot& in : incoming) {
      if (in.first > MAX_COL) continue;  // outside the grid: nothing can be stored there
      for (; d < was.size() && was[d].first < in.first; ++d) made->push_back(old ? std::move((*old)[d]) : was[d]);
      const bool replaces = d < was.size() && was[d].first == in.first;
      if (replaces) ++d;
      if (is_blank_cell(in.second)) {
        if (replaces) --delta;
        continue;
      }
      if (!replaces) ++delta;
      made->push_back(std::move(in));
    }
    for (; d < was.size(); ++d) made->push_back(old ? std::move((*old)[d]) : was[d]);
    incoming.clear();
    dest.slots_ = made->empty() ? RowSlots() : std::move(fresh);
    return delta;
  }

  // Merges the row `src` into the row `dest` as `merge_into` does; into an empty row it moves the handle.
  static void merge_rows(RowCells& dest, RowCells&& src, std::uint64_t& len) {
    if (src.empty()) return;
    if (dest.empty()) {
      len += src.size();
      dest = std::move(src);
      return;
    }
    merge_into(slots(dest), std::move(slots(src)), len);
    settle(src);
  }

  // Asks the memory for the row's cell list, and then for the start of its cells and the slot where
  // column `col` sits when the row starts at column 0, without waiting for either.
  static void prefetch_row(const RowCells& r) {
    if (r.slots_) __builtin_prefetch(r.slots_.data());
  }
  static void prefetch_row_cells(const RowCells& r, std::uint32_t col) {
    if (r.slots_.empty()) return;
    const RowSlots& s = r.slots_;
    __builtin_prefetch(s.data());
    __builtin_prefetch(s.data() + std::min<std::size_t>(col, s.size() - 1));
  }
};

// ---- Iteration ----

CellRangeIterator::CellRangeIterator(BandIt band, BandIt band_end, const core::RangeRef& range)
    : band_(band), band_end_(band_end), range_(range), done_(false) {
  if (band_ == band_end_) {
    done_ = true;
    return;
  }
  enter_band();
  if (!enter_row()) settle();
}

void CellRangeIterator::enter_band() {
  const BandMap::value_type& band = *band_;
  rows_ = band.second->rows.data();
  base_row_ = band.first * BAND_ROWS;
  row_ = range_.start.row > base_row_ ? range_.start.row - base_row_ : 0;
  row_last_ = std::min<std::uint32_t>(BAND_ROWS - 1, range_.end.row - base_row_);
}

bool CellRangeIterator::enter_row() {
  const RowCells& r = rows_[row_];
  if (r.empty()) return false;
  slot_ = r.lower_bound(range_.start.col);
  slot_end_ = r.upper_bound(range_.end.col);
  return slot_ != slot_end_;
}

void CellRangeIterator::settle() {
  for (;;) {
    if (row_ < row_last_) {
      ++row_;
      if (enter_row()) return;
      continue;
    }
    ++band_;
    if (band_ == band_end_) {
      done_ = true;
      return;
    }
    enter_band();
    if (enter_row()) return;
  }
}

// ---- Reading ----

const Cell* get_cell(const CellStore& store, std::uint32_t row, std::uint32_t col) {
  const Band* band = store.bands().lookup(band_of_row(row));
  return band == nullptr ? nullptr : band->row(row).find(col);
}

bool cell_has_content(const CellStore& store, std::uint32_t row, std::uint32_t col) {
  const Cell* cell = get_cell(store, row, col);
  return cell != nullptr && (!cell->value.is_empty() || cell->formula);
}

RowCellsView row_cells(const CellStore& store, std::uint32_t row, std::uint32_t first_col, std::uint32_t last_col) {
  static const RowCells no_cells;
  const Band* band = store.bands().lookup(band_of_row(row));
  if (band == nullptr || first_col > last_col) return RowCellsView(no_cells.end(), no_cells.end());
  const RowCells& r = band->row(row);
  return RowCellsView(r.lower_bound(first_col), r.upper_bound(last_col));
}

CellRangeView cells_in_range(const CellStore& store, const core::RangeRef& range) {
  return CellRangeView(CellStoreOps::range_begin(store, RangeRef::spanning(range.start, range.end)));
}

namespace {

// Each row first ... last that holds cells, given to visit(row's cells, row) in ascending order. Each
// row is two dependent reads away from its cells (its cell list, then the cells): the rows of a band
// are asked for while the band before is asked for its cells in column `col` and the one before that
// is read.
template <class Visit>
void walk_column_rows(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last, Visit&& visit) {
  if (first > last) return;
  std::vector<std::pair<std::uint32_t, const Band*>> touched;
  const BandMap& bands = store.bands();
  for (auto it = bands.lower_bound(band_of_row(first)); it != bands.end() && it->first <= band_of_row(last); ++it) {
    touched.emplace_back(it->first, it->second.get());
  }
  const auto each_row = [&](std::size_t k, auto&& on_row) {
    const std::uint32_t base = touched[k].first * BAND_ROWS;
    const std::uint32_t lo = std::max(first, base) - base;
    const std::uint32_t hi = std::min<std::uint32_t>(last - base, BAND_ROWS - 1);
    for (std::uint32_t o = lo; o <= hi; ++o) on_row(touched[k].second->rows[o], base + o);
  };
  const std::size_t n = touched.size();
  for (std::size_t k = 0; k < n + 2; ++k) {
    if (k < n) each_row(k, [](const RowCells& r, std::uint32_t) { CellStoreOps::prefetch_row(r); });
    if (k >= 1 && k - 1 < n) {
      each_row(k - 1, [&](const RowCells& r, std::uint32_t) { CellStoreOps::prefetch_row_cells(r, col); });
    }
    if (k >= 2) {
      each_row(k - 2, [&](const RowCells& r, std::uint32_t row) {
        if (!r.empty()) visit(r, row);
      });
    }
  }
}

// The stored cell of column `col` in each row first ... last into out[row - first], and each row
// with cells given to `also` with its index.
template <class Also>
void read_column_cells(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last,
                       std::vector<const Cell*>& out, Also&& also) {
  out.assign(first <= last ? std::size_t(last - first) + 1 : 0, nullptr);
  walk_column_rows(store, col, first, last, [&](const RowCells& r, std::uint32_t row) {
    out[row - first] = r.find(col);
    also(r, row);
  });
}

}  // namespace

bool row_is_plain_within(const RowCells& row, std::uint32_t first_col, std::uint32_t last_col) {
  if (row.empty()) return true;
  if (row.front().first < first_col || row.back().first > last_col) return false;
  for (auto c = row.begin(); c != row.end(); ++c) {
    if (c->second.formula) return false;
  }
  return true;
}

void column_cells(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last,
                  std::vector<const Cell*>& out) {
  read_column_cells(store, col, first, last, out, [](const RowCells&, std::uint32_t) {});
}

void columns_cells(const CellStore& store, const std::vector<std::uint32_t>& cols, std::uint32_t first,
                   std::uint32_t last, std::vector<std::vector<const Cell*>>& out) {
  out.resize(cols.size());
  if (cols.empty()) return;
  const std::size_t n = first <= last ? std::size_t(last - first) + 1 : 0;
  for (std::size_t k = 1; k < cols.size(); ++k) out[k].assign(n, nullptr);
  // The first column's walk; each row's other cells are found while its cells are at hand.
  read_column_cells(store, cols.front(), first, last, out.front(), [&](const RowCells& r, std::uint32_t row) {
    for (std::size_t k = 1; k < cols.size(); ++k) out[k][row - first] = r.find(cols[k]);
  });
}

void visit_column_rows(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last,
                       ColumnRowVisit visit, void* context) {
  walk_column_rows(store, col, first, last,
                   [&](const RowCells& r, std::uint32_t row) { visit(context, row, r, r.find(col)); });
}

CellRangeView all_cells(const CellStore& store) {
  return CellRangeView(CellStoreOps::range_begin(store, RangeRef{CellRef{0, 0}, CellRef{MAX_ROW, MAX_COL}}));
}

std::optional<core::RangeRef> cell_store_bounds(const CellStore& store) {
  const auto& bands = store.bands();
  if (bands.empty()) return std::nullopt;
  if (const std::optional<core::RangeRef> known = store.known_bounds()) return known;
  // Every row's first and last cell are read: a long store is read in pieces of bands side by side
  // (each row is a walk to its own cells, which waits on memory).
  constexpr std::uint32_t BOUNDS_PIECE_BANDS = 1024;
  const std::uint32_t first_band = bands.front().first, last_band = bands.back().first;
  const std::size_t pieces = (std::size_t(last_band - first_band) + BOUNDS_PIECE_BANDS) / BOUNDS_PIECE_BANDS;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> piece_cols(pieces, {MAX_COL, 0});
  // A sparse store (a few bands far apart, say a cell near the last row) is read on this thread: its
  // pieces are mostly empty, and starting threads would cost more than the walk.
  const unsigned threads = bands.size() <= BOUNDS_PIECE_BANDS ? 1u : core::row_piece_threads(pieces);
  core::run_tasks(threads, pieces, [&](unsigned, std::size_t piece) {
    const std::uint64_t from = std::uint64_t(first_band) + piece * BOUNDS_PIECE_BANDS;
    const std::uint64_t to = from + BOUNDS_PIECE_BANDS;
    auto& [low, high] = piece_cols[piece];
    for (auto it = bands.lower_bound(std::uint32_t(from)); it != bands.end() && it->first < to; ++it) {
      for (const RowCells& r : it->second->rows) {
        if (r.empty()) continue;
        low = std::min(low, r.front().first);
        high = std::max(high, r.back().first);
      }
    }
  });
  std::uint32_t min_col = MAX_COL;
  std::uint32_t max_col = 0;
  for (const auto& [low, high] : piece_cols) {
    min_col = std::min(min_col, low);
    max_col = std::max(max_col, high);
  }
  const auto& first = bands.front();
  const auto& last = bands.back();
  std::uint32_t min_off = 0;
  while (first.second->rows[min_off].empty()) ++min_off;
  std::uint32_t max_off = BAND_ROWS - 1;
  while (last.second->rows[max_off].empty()) --max_off;
  return RangeRef{CellRef{first.first * BAND_ROWS + min_off, min_col},
                  CellRef{last.first * BAND_ROWS + max_off, max_col}};
}

bool CellStore::shares_band_with(const CellStore& other, std::uint32_t band_index) const {
  return bands_.lookup(band_index) == other.bands_.lookup(band_index);
}

// ---- Writing ----

void store_set_cell(CellStore& store, std::uint32_t row, std::uint32_t col, Cell cell) {
  if (row > MAX_ROW || col > MAX_COL) return;  // outside the grid: nothing can be stored there
  if (is_blank_cell(cell)) {
    store_remove_cell(store, row, col);
    return;
  }
  Band& band = CellStoreOps::private_band_at(store, band_of_row(row));
  RowSlots& slots = CellStoreOps::slots_with_room(band, row);
  if (slots.empty() || slots.back().first < col) {
    slots.emplace_back(col, std::move(cell));
    ++CellStoreOps::len(store);
    return;
  }
  auto it = std::lower_bound(slots.begin(), slots.end(), col, slot_before);
  if (it != slots.end() && it->first == col) {
    it->second = std::move(cell);
  } else {
    slots.insert(it, Slot(col, std::move(cell)));
    ++CellStoreOps::len(store);
  }
}

namespace {

// Whether the row and cells may be put in at once: columns strictly ascending within the grid, no
// blank cell. `formulas` tells whether a cell holds a formula (when the row is plain).
bool plain_row(std::uint32_t row, const Slot* first, const Slot* last, bool& formulas) {
  bool plain = row <= MAX_ROW;
  bool any_formula = false;
  for (const Slot* s = first; plain && s != last; ++s) {
    plain = s->first <= MAX_COL && !is_blank_cell(s->second) && (s == first || (s - 1)->first < s->first);
    any_formula = any_formula || s->second.formula != nullptr;
  }
  formulas = any_formula;
  return plain;
}
bool plain_row(std::uint32_t row, const Slot* first, const Slot* last) {
  bool formulas = false;
  return plain_row(row, first, last, formulas);
}
bool plain_row(std::uint32_t row, const Slots& cells) {
  return plain_row(row, cells.data(), cells.data() + cells.size());
}

}  // namespace

ReadyRow::ReadyRow(std::vector<RowCells::Slot>& cells) : cells_(RowSlots::taken_from(cells)) {}

std::span<RowCells::Slot> ReadyRow::cells() { return std::span<RowCells::Slot>(cells_.begin(), cells_.end()); }

namespace {

// Puts the cells of a plain row (one that store_set_row_cells would store as they are) into `band`,
// the store's private band of the row, and widens the bounds the store knew before (`known`) by them.
void place_plain_row(CellStore& store, Band& band, std::uint32_t row, RowSlots&& taken, CellStoreOps::Known known) {
  if (known.bounds_known) {
    const core::RangeRef row_bounds{CellRef{row, taken.front().first}, CellRef{row, taken.back().first}};
    if (store.empty()) {
      known.bounds = row_bounds;
    } else {
      known.bounds.start.row = std::min(known.bounds.start.row, row);
      known.bounds.end.row = std::max(known.bounds.end.row, row);
      known.bounds.start.col = std::min(known.bounds.start.col, row_bounds.start.col);
      known.bounds.end.col = std::max(known.bounds.end.col, row_bounds.end.col);
    }
  }
  RowCells& dest = band.rows[row % BAND_ROWS];
  if (!dest.empty()) {
    CellStoreOps::merge_into(CellStoreOps::slots(dest), std::move(taken), CellStoreOps::len(store));
  } else {
    CellStoreOps::len(store) += taken.size();
    CellStoreOps::take_row(dest, std::move(taken));
  }
  CellStoreOps::set_known(store, known);
}

}  // namespace

void PlainRowWriter::put(std::uint32_t row, ReadyRow&& cells) {
  RowSlots taken = std::move(cells.cells_);
  if (taken.empty()) return;
  // As store_put_ready_row for a plain row without a formula.
  const CellStoreOps::Known known = CellStoreOps::known(store_);
  if (band_ == nullptr || band_index_ != band_of_row(row)) {
    band_index_ = band_of_row(row);
    band_ = &CellStoreOps::private_band_at(store_, band_index_);
  }
  place_plain_row(store_, *band_, row, std::move(taken), known);
}

void store_put_ready_row(CellStore& store, std::uint32_t row, ReadyRow&& cells) {
  RowSlots taken = std::move(cells.cells_);
  if (taken.empty()) return;
  bool formulas = false;
  if (!plain_row(row, taken.begin(), taken.end(), formulas)) {
    Slots list;
    list.reserve(taken.size());
    for (Slot& slot : taken) list.push_back(std::move(slot));
    store_set_row_cells(store, row, list);
    return;
  }
  // The row's cells are the only ones written: a store that held no formula holds none after a row
  // without one, and its cells' bounds take in the row's.
  CellStoreOps::Known known = CellStoreOps::known(store);
  known.formula_free = known.formula_free && !formulas;
  place_plain_row(store, CellStoreOps::private_band_at(store, band_of_row(row)), row, std::move(taken), known);
}

void store_put_rows(CellStore& store, std::uint32_t first, std::uint32_t last, unsigned threads, const RowFill& fill) {
  if (first > last || first > MAX_ROW) return;
  last = std::min(last, MAX_ROW);
  const std::uint32_t band_first = band_of_row(first), band_last = band_of_row(last);
  BandMap& map = CellStoreOps::bands(store);
  // Every band of the rows is made first (empty where there was none), then their slots are taken
  // from chunks private to this store: the map does not change again until the rows are filled, so
  // the slots stay where they are while the threads write through them.
  for (std::uint32_t b = band_first; b <= band_last; ++b) {
    if (map.lookup(b) == nullptr) map.insert(b, std::make_shared<Band>());
  }
  std::vector<SharedBand*> slots;
  slots.reserve(std::size_t(band_last - band_first) + 1);
  for (std::uint32_t b = band_first; b <= band_last; ++b) slots.push_back(map.slot_mut(b));
  constexpr std::size_t BANDS_PER_TASK = 16;
  const std::size_t tasks = (slots.size() + BANDS_PER_TASK - 1) / BANDS_PER_TASK;
  std::atomic<std::int64_t> added{0};
  core::run_tasks(std::max(threads, 1u), tasks, [&](unsigned, std::size_t t) {
    Slots cells;
    std::int64_t delta = 0;
    for (std::size_t i = t * BANDS_PER_TASK; i < std::min(slots.size(), (t + 1) * BANDS_PER_TASK); ++i) {
      SharedBand& slot = *slots[i];
      if (slot.use_count() > 1) slot = std::make_shared<Band>(*slot);
      Band& band = const_cast<Band&>(*slot);  // NOLINT: private to this store now
      const std::uint32_t index = band_first + static_cast<std::uint32_t>(i);
      const std::uint32_t top = std::max(first, index * BAND_ROWS);
      const std::uint32_t bottom = std::min(last, index * BAND_ROWS + (BAND_ROWS - 1));
      for (std::uint32_t row = top; row <= bottom; ++row) {
        RowCells& dest = band.rows[row % BAND_ROWS];
        cells.clear();
        fill(row, dest, cells);
        delta += CellStoreOps::put_row_cells(dest, cells);
      }
    }
    added.fetch_add(delta, std::memory_order_relaxed);
  });
  CellStoreOps::len(store) = static_cast<std::uint64_t>(static_cast<std::int64_t>(CellStoreOps::len(store)) + added.load());
  for (std::uint32_t b = band_first; b <= band_last; ++b) {
    const Band* band = map.lookup(b);
    if (band != nullptr && band->empty()) map.erase(b);
  }
}

void store_set_row_cells(CellStore& store, std::uint32_t row, std::vector<RowCells::Slot>& cells) {
  const bool plain = plain_row(row, cells);
  if (!plain) {
    for (Slot& slot : cells) store_set_cell(store, row, slot.first, std::move(slot.second));
    cells.clear();
    return;
  }
  if (cells.empty()) return;
  Band& band = CellStoreOps::private_band_at(store, band_of_row(row));
  RowSlots& dest = CellStoreOps::slots(band, row);
  if (dest.empty()) {
    // Storage of exactly the row's size, the cells moved into it; `cells` keeps its room.
    CellStoreOps::len(store) += cells.size();
    dest = RowSlots::taken_from(cells);
    return;
  }
  Slots exact;
  exact.reserve(cells.size());
  std::move(cells.begin(), cells.end(), std::back_inserter(exact));
  cells.clear();
  CellStoreOps::merge_into(dest, std::move(exact), CellStoreOps::len(store));
}

void store_put_plain_row(CellStore& store, std::uint32_t row, std::span<RowCells::Slot> cells) {
  if (cells.empty() || row > MAX_ROW) return;
  Band& band = CellStoreOps::private_band_at(store, band_of_row(row));
  RowSlots& dest = CellStoreOps::slots(band, row);
  if (dest.empty()) {
    CellStoreOps::len(store) += cells.size();
    dest.reserve(cells.size());
    dest.append_moved(cells.data(), cells.data() + cells.size());
    return;
  }
  Slots exact;
  exact.reserve(cells.size());
  std::move(cells.begin(), cells.end(), std::back_inserter(exact));
  CellStoreOps::merge_into(dest, std::move(exact), CellStoreOps::len(store));
}

std::optional<Cell> store_remove_cell(CellStore& store, std::uint32_t row, std::uint32_t col) {
  if (get_cell(store, row, col) == nullptr) return std::nullopt;  // nothing to copy or remove
  Band& band = *CellStoreOps::private_band(store, band_of_row(row));
  RowSlots& slots = CellStoreOps::slots(band, row);
  auto it = std::lower_bound(slots.begin(), slots.end(), col, slot_before);
  std::optional<Cell> out(std::move(it->second));
  slots.erase(it);
  CellStoreOps::settle(band.rows[row % BAND_ROWS]);
  if (band.empty()) CellStoreOps::bands(store).erase(band_of_row(row));
  --CellStoreOps::len(store);
  return out;
}

Cell* detail_begin_cell_edit(CellStore& store, std::uint32_t row, std::uint32_t col) {
  if (get_cell(store, row, col) == nullptr) return nullptr;
  Band& band = *CellStoreOps::private_band(store, band_of_row(row));
  CellStoreOps::slots(band, row);  // the row's cells are private to this band now
  return const_cast<Cell*>(band.row(row).find(col));  // NOLINT: the band and row are private to this store now
}

void detail_end_cell_edit(CellStore& store, std::uint32_t row, std::uint32_t col, const Cell& cell) {
  if (is_blank_cell(cell)) store_remove_cell(store, row, col);
}

Cell* OrderedValueWriter::private_cell(std::uint32_t row, std::uint32_t col) {
  const std::uint32_t index = band_of_row(row);
  if (band_ == nullptr || band_index_ != index) {
    if (get_cell(store_, row, col) == nullptr) return nullptr;  // no band copied for a missing cell
    band_ = CellStoreOps::private_band(store_, index);
    band_index_ = index;
    read_known_ = false;  // the band found before may have been replaced by its private copy
  }
  if (band_->row(row).find(col) == nullptr) return nullptr;
  CellStoreOps::slots(*band_, row);  // the row's cells are private to the band now (copied once per row)
  return const_cast<Cell*>(band_->row(row).find(col));  // NOLINT: band and row are private to the store
}

const Cell* OrderedValueWriter::find(std::uint32_t row, std::uint32_t col) {
  const std::uint32_t index = band_of_row(row);
  if (band_ != nullptr && band_index_ == index) return band_->row(row).find(col);
  if (!read_known_ || read_index_ != index) {
    read_band_ = store_.bands().lookup(index);
    read_index_ = index;
    read_known_ = true;
  }
  return read_band_ != nullptr ? read_band_->row(row).find(col) : nullptr;
}

void OrderedValueWriter::remove_if_blank(std::uint32_t row, std::uint32_t col, const Cell& cell) {
  if (!is_blank_cell(cell)) return;
  band_ = nullptr;  // removing the cell may drop the band
  read_known_ = false;
  store_remove_cell(store_, row, col);
}

void make_band_chunks_private(CellStore& store) { CellStoreOps::bands(store).make_chunks_private(); }

bool OrderedValueWriter::set_value(std::uint32_t row, std::uint32_t col, const core::Value& value) {
  Cell* cell = private_cell(row, col);
  if (cell == nullptr) return false;
  cell->value = value;
  remove_if_blank(row, col, *cell);
  return true;
}

bool OrderedValueWriter::set_formula(std::uint32_t row, std::uint32_t col, SharedFormula formula) {
  Cell* cell = private_cell(row, col);
  if (cell == nullptr) return false;
  cell->formula = std::move(formula);
  remove_if_blank(row, col, *cell);
  return true;
}

namespace {

// Whether the band holds a cell in the row offsets first_off ... last_off and columns lo ... hi.
bool band_has_cells_in(const Band& band, std::uint32_t first_off, std::uint32_t last_off, std::uint32_t lo,
                       std::uint32_t hi) {
  for (std::uint32_t off = first_off; off <= last_off; ++off) {
    const RowCells& r = band.rows[off];
    if (r.empty() || r.back().first < lo || r.front().first > hi) continue;
    auto it = r.lower_bound(lo);
    if (it != r.end() && it->first <= hi) return true;
  }
  return false;
}

// The row offsets of band `index` that lie in first_row ... last_row.
std::pair<std::uint32_t, std::uint32_t> band_offsets(std::uint32_t index, std::uint32_t first_row,
                                                     std::uint32_t last_row) {
  const std::uint32_t base = index * BAND_ROWS;
  const std::uint32_t first = first_row > base ? first_row - base : 0;
  const std::uint32_t last = std::min<std::uint32_t>(BAND_ROWS - 1, last_row - base);
  return {first, last};
}

// Takes the cells of the columns lo ... hi out of the rows first_off ... last_off of the band, adding
// (row, cells) to `moving` by ascending row and their number to `taken`. A row whose cells all lie in
// the columns goes as its handle, uncopied; the band is dropped when it empties.
void take_band_rows(CellStore& store, std::uint32_t index, std::uint32_t first_off, std::uint32_t last_off,
                    std::uint32_t lo, std::uint32_t hi, std::vector<std::pair<std::uint32_t, RowCells>>& moving,
                    std::uint64_t& taken) {
  auto& bands = CellStoreOps::bands(store);
  if (!band_has_cells_in(*bands.lookup(index), first_off, last_off, lo, hi)) return;
  Band& band = *CellStoreOps::private_band(store, index);
  const std::uint32_t base = index * BAND_ROWS;
  for (std::uint32_t off = first_off; off <= last_off; ++off) {
    RowCells& row = band.rows[off];
    if (row.empty() || row.back().first < lo || row.front().first > hi) continue;
    if (row.front().first >= lo && row.back().first <= hi) {
      taken += row.size();
      moving.emplace_back(base + off, std::move(row));
      row = RowCells();
      continue;
    }
    RowSlots& slots = CellStoreOps::slots(row);
    auto from = std::lower_bound(slots.begin(), slots.end(), lo, slot_before);
    auto to = std::upper_bound(from, slots.end(), hi, col_before);
    if (from == to) continue;
    Slots part(std::make_move_iterator(from), std::make_move_iterator(to));
    slots.erase(from, to);
    taken += part.size();
    moving.emplace_back(base + off, CellStoreOps::row_of(std::move(part)));
  }
  if (band.empty()) bands.erase(index);
}

// Moves the cells of the columns lo ... hi of every row >= at_row by delta_of(row) rows, a delta that
// never falls as the row grows (so the rows keep their order).
template <class DeltaOf>
void shift_vertically_by(CellStore& store, std::uint32_t lo, std::uint32_t hi, std::uint32_t at_row,
                         const DeltaOf& delta_of) {
  if (at_row > MAX_ROW) return;
  auto& bands = CellStoreOps::bands(store);
  auto& len = CellStoreOps::len(store);
  const bool full_width = lo == 0 && hi >= MAX_COL;

  // 1. Take the moving rows out, by ascending row. Across the full width, the bands wholly at or after
  // at_row move entirely: they are dropped from the map in one go and read from a copy of it, so their
  // rows are never gathered in a list.
  std::vector<std::pair<std::uint32_t, RowCells>> moving;
  std::uint64_t taken = 0;
  const std::uint32_t first_index = band_of_row(at_row);
  std::uint32_t whole_from = UINT32_MAX;  // the first band index that moves whole
  BandMap source;                         // the map before the whole bands were dropped
  if (full_width) {
    whole_from = at_row % BAND_ROWS == 0 ? first_index : first_index + 1;
    if (whole_from != first_index && bands.lookup(first_index) != nullptr) {
      take_band_rows(store, first_index, at_row % BAND_ROWS, BAND_ROWS - 1, lo, hi, moving, taken);
    }
    source = bands;
    bands.erase_from(whole_from);
  } else {
    for (const std::uint32_t index : CellStoreOps::band_indices(store, first_index, UINT32_MAX)) {
      const auto [first_off, last_off] = band_offsets(index, at_row, MAX_ROW);
      take_band_rows(store, index, first_off, last_off, lo, hi, moving, taken);
    }
  }
  len -= taken;

  // 2. Put them at their new rows, in ascending order; cells that would leave the grid are dropped.
  // Rows landing in a band the store still holds are merged into it afterwards; past its last band,
  // new bands take the handles as they come.
  const bool any_kept = !bands.empty();
  const std::uint32_t last_kept = any_kept ? bands.back().first : 0;
  std::vector<std::pair<std::uint32_t, RowCells>> into_kept;
  std::vector<BandMap::value_type> fresh;
  Band* dest = nullptr;
  auto place = [&](std::uint32_t row, RowCells&& cells) {
    const std::int64_t target = std::int64_t(row) + delta_of(row);
    if (target < 0 || target > std::int64_t(MAX_ROW)) return;
    const auto new_row = static_cast<std::uint32_t>(target);
    const std::uint32_t index = band_of_row(new_row);
    if (any_kept && index <= last_kept) {
      into_kept.emplace_back(new_row, std::move(cells));
      return;
    }
    if (dest == nullptr || fresh.back().first != index) {
      auto band = std::make_shared<Band>();
      dest = band.get();
      fresh.emplace_back(index, std::move(band));
    }
    len += cells.size();
    dest->rows[new_row % BAND_ROWS] = std::move(cells);
  };
  for (auto& [row, cells] : moving) place(row, std::move(cells));
  if (full_width) {
    for (auto it = source.lower_bound(whole_from); it != source.end(); ++it) {
      const std::uint32_t base = it->first * BAND_ROWS;
      for (std::uint32_t off = 0; off < BAND_ROWS; ++off) {
        const RowCells& row = it->second->rows[off];
        if (row.empty()) continue;
        len -= row.size();
        place(base + off, RowCells(row));
      }
    }
  }
  Band* kept = nullptr;
  std::uint32_t kept_index = 0;
  for (auto& [new_row, cells] : into_kept) {
    if (kept == nullptr || band_of_row(new_row) != kept_index) {
      kept_index = band_of_row(new_row);
      kept = &CellStoreOps::private_band_at(store, kept_index);
    }
    CellStoreOps::merge_rows(kept->rows[new_row % BAND_ROWS], std::move(cells), len);
  }
  bands.append(std::move(fresh));
}

// Moves the cells of the columns lo ... hi of every row >= at_row by delta rows.
void shift_vertically(CellStore& store, std::uint32_t lo, std::uint32_t hi, std::uint32_t at_row, std::int64_t delta) {
  if (delta == 0) return;
  shift_vertically_by(store, lo, hi, at_row, [delta](std::uint32_t) { return delta; });
}

// Moves the cells of the rows first_row ... last_row in every column >= at_col by delta columns.
void shift_horizontally(CellStore& store, std::uint32_t first_row, std::uint32_t last_row, std::uint32_t at_col,
                        std::int64_t delta) {
  if (delta == 0 || first_row > last_row || at_col > MAX_COL) return;
  last_row = std::min(last_row, MAX_ROW);
  auto& bands = CellStoreOps::bands(store);
  auto& len = CellStoreOps::len(store);
  for (const std::uint32_t index : CellStoreOps::band_indices(store, band_of_row(first_row), band_of_row(last_row))) {
    const auto [first_off, last_off] = band_offsets(index, first_row, last_row);
    if (!band_has_cells_in(*bands.lookup(index), first_off, last_off, at_col, MAX_COL)) continue;
    Band& band = *CellStoreOps::private_band(store, index);
    for (std::uint32_t off = first_off; off <= last_off; ++off) {
      RowCells& row = band.rows[off];
      if (row.empty() || row.back().first < at_col) continue;
      RowSlots& slots = CellStoreOps::slots(row);
      auto from = std::lower_bound(slots.begin(), slots.end(), at_col, slot_before);
      Slots moved(std::make_move_iterator(from), std::make_move_iterator(slots.end()));
      slots.erase(from, slots.end());
      len -= moved.size();
      // Keep the cells that stay on the grid (a contiguous run, since columns are sorted).
      Slots kept;
      kept.reserve(moved.size());
      for (Slot& s : moved) {
        const std::int64_t target = std::int64_t(s.first) + delta;
        if (target < 0 || target > std::int64_t(MAX_COL)) continue;
        kept.emplace_back(static_cast<std::uint32_t>(target), std::move(s.second));
      }
      CellStoreOps::merge_into(slots, std::move(kept), len);
      CellStoreOps::settle(row);
    }
    if (band.empty()) bands.erase(index);
  }
}

}  // namespace

std::vector<PlacedCell> take_cells_in_range(CellStore& store, const core::RangeRef& range_in) {
  const RangeRef range = RangeRef::spanning(range_in.start, range_in.end);
  std::vector<PlacedCell> out;
  auto& bands = CellStoreOps::bands(store);
  for (const std::uint32_t index :
       CellStoreOps::band_indices(store, band_of_row(range.start.row), band_of_row(range.end.row))) {
    const auto [first_off, last_off] = band_offsets(index, range.start.row, range.end.row);
    if (!band_has_cells_in(*bands.lookup(index), first_off, last_off, range.start.col, range.end.col)) continue;
    Band& band = *CellStoreOps::private_band(store, index);
    for (std::uint32_t off = first_off; off <= last_off; ++off) {
      RowCells& row = band.rows[off];
      if (row.empty() || row.back().first < range.start.col || row.front().first > range.end.col) continue;
      RowSlots& slots = CellStoreOps::slots(row);
      auto from = std::lower_bound(slots.begin(), slots.end(), range.start.col, slot_before);
      auto to = std::upper_bound(from, slots.end(), range.end.col, col_before);
      for (auto it = from; it != to; ++it) {
        out.push_back(PlacedCell{index * BAND_ROWS + off, it->first, std::move(it->second)});
      }
      slots.erase(from, to);
      CellStoreOps::settle(row);
    }
    if (band.empty()) bands.erase(index);
  }
  CellStoreOps::len(store) -= out.size();
  return out;
}

void permute_rows(CellStore& store, std::uint32_t first, const std::vector<std::uint32_t>& order) {
  const std::size_t n = order.size();
  if (n == 0) return;
  const std::uint64_t last = std::uint64_t(first) + n - 1;
  if (last > MAX_ROW) return;
  // The handles of the rows as they stand, then each put at its new place, band by band.
  std::vector<RowCells> taken(n);
  auto& bands = CellStoreOps::bands(store);
  for (auto it = bands.lower_bound(band_of_row(first)); it != bands.end() && it->first <= band_of_row(last); ++it) {
    const std::uint64_t band_first = std::uint64_t(it->first) * BAND_ROWS;
    for (std::uint32_t off = 0; off < BAND_ROWS; ++off) {
      const std::uint64_t row = band_first + off;
      if (row < first || row > last) continue;
      taken[static_cast<std::size_t>(row - first)] = it->second->rows[off];
    }
  }
  for (std::uint32_t b = band_of_row(first); b <= band_of_row(static_cast<std::uint32_t>(last)); ++b) {
    const std::uint64_t band_first = std::uint64_t(b) * BAND_ROWS;
    const std::uint64_t lo = std::max<std::uint64_t>(band_first, first);
    const std::uint64_t hi = std::min<std::uint64_t>(band_first + BAND_ROWS - 1, last);
    bool any = false;
    for (std::uint64_t row = lo; row <= hi && !any; ++row) any = !taken[order[static_cast<std::size_t>(row - first)]].empty();
    if (any && lo == band_first && hi == band_first + BAND_ROWS - 1) {
      // Every row of the band is replaced: a new band, rather than a copy of rows about to go.
      auto fresh = std::make_shared<Band>();
      for (std::uint64_t row = lo; row <= hi; ++row) {
        fresh->rows[row % BAND_ROWS] = std::move(taken[order[static_cast<std::size_t>(row - first)]]);
      }
      bands.insert(b, std::move(fresh));
      continue;
    }
    Band* band = any ? &CellStoreOps::private_band_at(store, b) : CellStoreOps::private_band(store, b);
    if (band == nullptr) continue;
    for (std::uint64_t row = lo; row <= hi; ++row) {
      band->rows[row % BAND_ROWS] = std::move(taken[order[static_cast<std::size_t>(row - first)]]);
    }
    if (band->empty()) bands.erase(b);
  }
}

namespace {

// drop_rows, with the number of cells the rows hold when the caller knows it (they are then not
// counted).
void drop_counted_rows(CellStore& store, std::uint32_t first, std::uint32_t last, std::optional<std::uint64_t> cells_there) {
  if (first > last) return;
  if (cells_there) CellStoreOps::len(store) -= *cells_there;
  auto& bands = CellStoreOps::bands(store);
  const std::vector<std::uint32_t> indices = CellStoreOps::band_indices(store, band_of_row(first), band_of_row(last));
  const auto whole_band = [&](std::uint32_t index) {
    const std::uint64_t band_first = std::uint64_t(index) * BAND_ROWS, band_last = band_first + BAND_ROWS - 1;
    return band_first >= first && band_last <= last;
  };
  // The bands that go whole: their cells are counted in pieces side by side (each row is a walk to its
  // own cells), and they are taken from the back, so that each leaves the end of its chunk.
  std::vector<const Band*> gone;
  for (const std::uint32_t index : indices) {
    if (!cells_there && whole_band(index)) gone.push_back(bands.lookup(index));
  }
  constexpr std::size_t DROP_PIECE_BANDS = 256;
  const std::size_t pieces = (gone.size() + DROP_PIECE_BANDS - 1) / DROP_PIECE_BANDS;
  std::vector<std::size_t> piece_cells(pieces, 0);
  core::run_tasks(core::row_piece_threads(pieces, core::LIST_WALK_THREADS), pieces, [&](unsigned, std::size_t piece) {
    const std::size_t to = std::min(gone.size(), (piece + 1) * DROP_PIECE_BANDS);
    for (std::size_t k = piece * DROP_PIECE_BANDS; k < to; ++k) {
      // The next band's rows are asked for while this one's are counted.
      if (k + 1 < to) {
        for (const RowCells& r : gone[k + 1]->rows) CellStoreOps::prefetch_row(r);
      }
      piece_cells[piece] += gone[k]->cell_count();
    }
  });
  for (const std::size_t n : piece_cells) CellStoreOps::len(store) -= n;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (whole_band(*it)) bands.erase(*it);
  }
  for (const std::uint32_t index : indices) {
    if (whole_band(index)) continue;
    const std::uint64_t band_first = std::uint64_t(index) * BAND_ROWS, band_last = band_first + BAND_ROWS - 1;
    Band& band = *CellStoreOps::private_band(store, index);
    for (std::uint64_t row = std::max<std::uint64_t>(band_first, first); row <= std::min<std::uint64_t>(band_last, last); ++row) {
      RowCells& cells = band.rows[row % BAND_ROWS];
      if (!cells_there) CellStoreOps::len(store) -= cells.size();
      cells = RowCells();
    }
    if (band.empty()) bands.erase(index);
  }
}

}  // namespace

void drop_rows(CellStore& store, std::uint32_t first, std::uint32_t last) { drop_counted_rows(store, first, last, std::nullopt); }

void keep_rows(CellStore& store, std::uint32_t first, std::uint32_t last, const std::vector<std::uint32_t>& kept,
               std::optional<std::uint64_t> cells_there) {
  if (first > last) return;
  std::vector<RowCells> taken;
  taken.reserve(kept.size());
  for (const std::uint32_t row : kept) {
    const Band* band = CellStoreOps::bands(store).lookup(band_of_row(row));
    taken.push_back(band != nullptr ? band->rows[row % BAND_ROWS] : RowCells());
  }
  drop_counted_rows(store, first, last, cells_there);
  for (std::size_t k = 0; k < taken.size(); ++k) {
    if (taken[k].empty()) continue;
    const std::uint32_t row = first + static_cast<std::uint32_t>(k);
    Band& band = CellStoreOps::private_band_at(store, band_of_row(row));
    CellStoreOps::len(store) += taken[k].size();
    band.rows[row % BAND_ROWS] = std::move(taken[k]);
  }
}

void shift_rows(CellStore& store, std::uint32_t at_row, std::int64_t delta) {
  shift_vertically(store, 0, MAX_COL, at_row, delta);
}

void spread_rows(CellStore& store, const std::vector<std::uint32_t>& before) {
  if (before.empty()) return;
  shift_vertically_by(store, 0, MAX_COL, before.front(), [&before](std::uint32_t row) {
    return std::int64_t(std::upper_bound(before.begin(), before.end(), row) - before.begin());
  });
}

void shift_columns(CellStore& store, std::uint32_t at_col, std::int64_t delta) {
  shift_horizontally(store, 0, MAX_ROW, at_col, delta);
}

void shift_cells_vertically(CellStore& store, std::uint32_t col_a, std::uint32_t col_b, std::uint32_t at_row,
                            std::int64_t delta) {
  shift_vertically(store, std::min(col_a, col_b), std::max(col_a, col_b), std::min(at_row, MAX_ROW), delta);
}

void shift_cells_horizontally(CellStore& store, std::uint32_t row_a, std::uint32_t row_b, std::uint32_t at_col,
                              std::int64_t delta) {
  shift_horizontally(store, std::min(row_a, row_b), std::max(row_a, row_b), std::min(at_col, MAX_COL), delta);
}

CellStore CellStore::from_cells(std::vector<PlacedCell> cells) {
  CellStore store;
  for (PlacedCell& c : cells) store_set_cell(store, c.row, c.col, std::move(c.cell));
  return store;
}

}  // namespace quorvel::model
