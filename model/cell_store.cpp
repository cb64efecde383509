// The cell store's storage and reading: a row's slots, rows and bands, the band map with its shared
// chunks, iteration over a range, and the reads of cells, rows, columns and the bounds. Writing is in
// model/cell_store_writing.cpp, moving cells in model/cell_store_moves.cpp.
//
// Sections:
//   A row's storage
//   Rows and bands
//   The band map
//   Iteration
//   Reading

#include "model/cell_store.hpp"
#include "model/cell_store_ops.hpp"
#include "model/column_reads.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include "core/run_tasks.hpp"

namespace quorvel::model {

namespace {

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

}  // namespace quorvel::model
