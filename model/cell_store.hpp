#pragma once
// The cells of a sheet: a sparse, ordered store of 64-row bands, each band shared between copies of
// the store and copied on its first write.
//
// Only cells with something in them are stored (a value, a formula or a style other than 0); every
// write path, the in-place editor `cell_mut` included, keeps that rule, so `len`, the bounds and
// iteration never meet an empty cell, row or band.
//
// Layout: the store maps band indices (row / 64) to shared bands; a band holds 64 row handles, each
// shared cells (column, cell) sorted by column, held in one allocation with their header. The map itself is cut into shared chunks of
// 256 bands (16,384 rows), so a copy of the store shares the chunks and its first write copies one
// chunk's pointers, not the pointers of the whole sheet. Lookups are two bisections for the band, an
// index for the row and (for rows without gaps) an index for the column. Copying a band copies 64
// row handles; a write then copies the one row it changes. Shifting rows moves row handles between
// bands and never copies a row's cells.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <iterator>
#include <new>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/shared_formula.hpp"

namespace quorvel::model {

struct Cell {
  core::Value value;      // for a formula cell, its last computed value
  SharedFormula formula;  // none for a plain value; shared between copies of the cell
  std::uint32_t style = 0;
};

// True when the cell has an Empty value, no formula and style 0: such a cell is never stored.
inline bool is_blank_cell(const Cell& cell) {
  return cell.value.is_empty() && !cell.formula && cell.style == 0;
}

inline constexpr std::uint32_t BAND_ROWS = 64;
inline constexpr std::uint32_t band_of_row(std::uint32_t row) { return row / BAND_ROWS; }

struct CellStoreOps;

// A stored cell and its column, as a row holds them: `first` the column, `second` the cell. The
// column takes the bytes the cell leaves unused at its end, so a slot is no larger than a cell.
// Reads as a pair does: `slot.first`, `slot.second` and `auto& [col, cell] = slot`.
struct CellSlot {
  CellSlot() = default;
  CellSlot(std::uint32_t col, const Cell& cell) : second(cell), first(col) {}
  CellSlot(std::uint32_t col, Cell&& cell) : second(std::move(cell)), first(col) {}
  // A blank cell at the column, to be filled in its place.
  explicit CellSlot(std::uint32_t col) : first(col) {}

  [[no_unique_address]] Cell second;
  std::uint32_t first = 0;

  template <std::size_t I>
  auto& get() & {
    if constexpr (I == 0) return first; else return second;
  }
  template <std::size_t I>
  const auto& get() const& {
    if constexpr (I == 0) return first; else return second;
  }
  template <std::size_t I>
  auto&& get() && {
    if constexpr (I == 0) return std::move(first); else return std::move(second);
  }
};
static_assert(sizeof(CellSlot) == sizeof(Cell), "the column sits in the cell's spare bytes");
static_assert(sizeof(void*) != 8 || sizeof(CellSlot) == 40, "a stored cell takes 40 bytes");

// The cells of one row in one allocation: a header (the number of holders, the cells, the room) and
// the cells after it. The handle is one word; copying it shares the cells. The writing members are
// for the one holder of the cells (use_count() == 1) alone.
class RowSlots {
 public:
  RowSlots() = default;
  RowSlots(const RowSlots& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  RowSlots(RowSlots&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  RowSlots& operator=(const RowSlots& other) noexcept {
    RowSlots(other).swap(*this);
    return *this;
  }
  RowSlots& operator=(RowSlots&& other) noexcept {
    RowSlots(std::move(other)).swap(*this);
    return *this;
  }
  ~RowSlots() { let_go(); }
  void swap(RowSlots& other) noexcept { std::swap(block_, other.block_); }
  // The cells moved out of the list into storage of exactly their number (none for no cells).
  static RowSlots taken_from(std::vector<CellSlot>& cells);

  // Whether there is storage (possibly without cells).
  explicit operator bool() const { return block_ != nullptr; }
  long use_count() const { return block_ != nullptr ? long(block_->holders.load(std::memory_order_relaxed)) : 0; }
  std::size_t size() const { return block_ != nullptr ? block_->size : 0; }
  std::size_t capacity() const { return block_ != nullptr ? block_->capacity : 0; }
  bool empty() const { return size() == 0; }
  const CellSlot* data() const { return block_ != nullptr ? first_of(block_) : nullptr; }
  const CellSlot* begin() const { return data(); }
  const CellSlot* end() const { return data() + size(); }
  const CellSlot& operator[](std::size_t i) const { return data()[i]; }
  const CellSlot& front() const { return data()[0]; }
  const CellSlot& back() const { return data()[size() - 1]; }

  // ---- Writing, by the one holder ----
  CellSlot* data() { return block_ != nullptr ? first_of(block_) : nullptr; }
  CellSlot* begin() { return data(); }
  CellSlot* end() { return data() + size(); }
  CellSlot& operator[](std::size_t i) { return data()[i]; }
  CellSlot& back() { return data()[size() - 1]; }
  // Room for at least n cells, the cells kept.
  void reserve(std::size_t n);
  template <class... A>
  CellSlot& emplace_back(A&&... args) {
    if (size() == capacity()) reserve(std::max<std::size_t>(4, 2 * size()));
    CellSlot* at = new (first_of(block_) + block_->size) CellSlot(std::forward<A>(args)...);
    ++block_->size;
    return *at;
  }
  void push_back(CellSlot&& slot) { emplace_back(std::move(slot)); }
  void push_back(const CellSlot& slot) { emplace_back(slot); }
  // Puts the slot before `at`; gives where it went.
  CellSlot* insert(const CellSlot* at, CellSlot&& slot);
  // Moves the slots to the end.
  void append_moved(CellSlot* first, CellSlot* last);
  CellSlot* erase(const CellSlot* at) { return erase(at, at + 1); }
  CellSlot* erase(const CellSlot* first, const CellSlot* last);
  void clear() { erase(begin(), end()); }

 private:
  // Eight bytes, so that a row of ten cells and its header fit a 416-byte heap block. A row holds
  // at most one cell a column, far fewer than the counts can hold.
  struct Header {
    std::atomic<std::uint32_t> holders;
    std::uint16_t size;
    std::uint16_t capacity;
  };
  static_assert(sizeof(Header) % alignof(CellSlot) == 0);
  static CellSlot* first_of(Header* block) { return reinterpret_cast<CellSlot*>(block + 1); }
  static const CellSlot* first_of(const Header* block) { return reinterpret_cast<const CellSlot*>(block + 1); }
  void let_go() noexcept;
  Header* block_ = nullptr;
};

// The stored cells of one row as (column, cell), by ascending column; no blank cell is kept. A row is
// a handle to cells shared between the bands (and so the stores) that hold it: copying it copies the
// handle, and the store copies the cells before its first write to a row that another band holds.
class RowCells {
 public:
  using Slot = CellSlot;
  using const_iterator = const Slot*;

  const_iterator begin() const { return slots_.begin(); }
  const_iterator end() const { return slots_.end(); }
  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  const Slot& front() const { return slots_.front(); }
  const Slot& back() const { return slots_.back(); }

  // The cell at the column, or nullptr.
  const Cell* find(std::uint32_t col) const;
  // The first cell at or after the column / after the column.
  const_iterator lower_bound(std::uint32_t col) const;
  const_iterator upper_bound(std::uint32_t col) const;

  // Whether both rows hold the same cells without looking at them: the same storage, or both empty.
  bool shares_cells_with(const RowCells& other) const {
    return slots_.data() == other.slots_.data() || (empty() && other.empty());
  }

 private:
  friend struct CellStoreOps;
  const RowSlots& slots() const { return slots_; }

  RowSlots slots_;  // no storage for a row without cells
};

struct Band {
  // rows[row % 64]: the cells of that row; an empty entry is a row without cells. Rows are handles, so
  // a band is copied by copying 64 of them.
  std::array<RowCells, BAND_ROWS> rows;

  const RowCells& row(std::uint32_t absolute_row) const { return rows[absolute_row % BAND_ROWS]; }
  bool empty() const;
  std::size_t cell_count() const;
};
using SharedBand = std::shared_ptr<const Band>;

// Band index -> shared band, ordered by index, in shared chunks of BANDS_PER_CHUNK consecutive
// indices. Copying the map copies one pointer per chunk; writing through `slot_mut`, `insert` or
// `erase` first makes the chunk private to this map (copies it while another map holds it).
class BandMap {
 public:
  static constexpr std::uint32_t BANDS_PER_CHUNK = 256;
  using value_type = std::pair<std::uint32_t, SharedBand>;

 private:
  struct Chunk {
    std::vector<value_type> bands;  // sorted by index, never empty
  };
  using ChunkSlot = std::pair<std::uint32_t, std::shared_ptr<const Chunk>>;  // chunk index -> chunk

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BandMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return (*chunks_)[chunk_].second->bands[pos_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++pos_ == (*chunks_)[chunk_].second->bands.size()) {
        ++chunk_;
        pos_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.chunk_ == b.chunk_ && a.pos_ == b.pos_;
    }

   private:
    friend class BandMap;
    const_iterator(const std::vector<ChunkSlot>* chunks, std::size_t chunk, std::size_t pos)
        : chunks_(chunks), chunk_(chunk), pos_(pos) {}
    const std::vector<ChunkSlot>* chunks_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t pos_ = 0;
  };
  using iterator = const_iterator;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return const_iterator(&chunks_, 0, 0); }
  const_iterator end() const { return const_iterator(&chunks_, chunks_.size(), 0); }
  const value_type& front() const { return chunks_.front().second->bands.front(); }
  const value_type& back() const { return chunks_.back().second->bands.back(); }
  const_iterator find(std::uint32_t index) const;
  // The first band at or after / after the index.
  const_iterator lower_bound(std::uint32_t index) const;
  const_iterator upper_bound(std::uint32_t index) const;
  std::size_t count(std::uint32_t index) const { return find(index) == end() ? 0 : 1; }
  // The band at the index, or nullptr.
  const Band* lookup(std::uint32_t index) const;
  const SharedBand& at(std::uint32_t index) const;

  // The slot of the band at the index in a chunk private to this map, or nullptr when there is none.
  // The pointer stays valid until the map is copied or changed through another call.
  SharedBand* slot_mut(std::uint32_t index);
  // Puts the band at the index (replacing one there) and gives its slot, as `slot_mut` does.
  SharedBand& insert(std::uint32_t index, SharedBand band);
  void erase(std::uint32_t index);
  // Drops every band at or after the index; the chunks before it stay shared.
  void erase_from(std::uint32_t index);
  // Puts bands whose indices ascend strictly and all lie after the last band of the map at the end.
  void append(std::vector<value_type>&& bands);

  // Whether both maps hold the same chunk allocation for the chunk of that band index.
  bool shares_chunk_with(const BandMap& other, std::uint32_t index) const;
  // Copies every chunk another map still holds: `slot_mut` then changes no chunk again, and writers
  // of different bands may take their slots side by side until the map changes otherwise.
  void make_chunks_private();

 private:
  static std::uint32_t chunk_of(std::uint32_t index) { return index / BANDS_PER_CHUNK; }
  // The position in chunks_ of the first chunk whose index is >= the chunk index.
  std::size_t chunk_position(std::uint32_t chunk) const;
  Chunk& private_chunk(std::size_t position);

  std::vector<ChunkSlot> chunks_;  // sorted by chunk index, no empty chunk
  std::size_t size_ = 0;
};

// A cell together with its position, as the range and store iterators yield it.
struct CellEntry {
  std::uint32_t row;
  std::uint32_t col;
  const Cell& cell;
};

// A cell taken out of (or given to) the store with its position.
struct PlacedCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  Cell cell;
};

// Forward iterator over the stored cells of a rectangle, by ascending row and then column.
class CellRangeIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = CellEntry;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = CellEntry;

  CellRangeIterator() = default;  // the end
  CellEntry operator*() const { return CellEntry{base_row_ + row_, slot_->first, slot_->second}; }
  CellRangeIterator& operator++() {
    if (++slot_ == slot_end_) settle();
    return *this;
  }
  CellRangeIterator operator++(int) {
    CellRangeIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const CellRangeIterator& a, const CellRangeIterator& b) {
    return a.done_ == b.done_ && (a.done_ || a.slot_ == b.slot_);
  }

 private:
  friend struct CellStoreOps;
  using BandIt = BandMap::const_iterator;

  CellRangeIterator(BandIt band, BandIt band_end, const core::RangeRef& range);
  void enter_band();  // the first row of band_ within the range
  bool enter_row();   // positions on the first cell of row_ within the range; false when there is none
  void settle();      // from an exhausted row on to the next stored cell within the range, or the end

  BandIt band_{}, band_end_{};
  // The rows of band_ and its first row, taken once a band: each row and each cell would otherwise
  // look the band up again through its chunk.
  const RowCells* rows_ = nullptr;
  std::uint32_t base_row_ = 0;
  std::uint32_t row_ = 0, row_last_ = 0;  // offsets within the band
  RowCells::const_iterator slot_{}, slot_end_{};
  core::RangeRef range_{};
  bool done_ = true;
};

class CellRangeView {
 public:
  explicit CellRangeView(CellRangeIterator b) : begin_(b) {}
  CellRangeIterator begin() const { return begin_; }
  CellRangeIterator end() const { return CellRangeIterator(); }
  bool empty() const { return begin_ == end(); }

 private:
  CellRangeIterator begin_;
};

// The stored cells of one row between two columns: (column, cell) pairs.
class RowCellsView {
 public:
  RowCellsView(RowCells::const_iterator b, RowCells::const_iterator e) : begin_(b), end_(e) {}
  RowCells::const_iterator begin() const { return begin_; }
  RowCells::const_iterator end() const { return end_; }
  bool empty() const { return begin_ == end_; }

 private:
  RowCells::const_iterator begin_, end_;
};

class CellStore {
 public:
  using BandMap = model::BandMap;

  CellStore() = default;

  // Band index (row / 64) -> shared band. Bands are created only by the store itself.
  const BandMap& bands() const { return bands_; }
  // Number of stored cells.
  std::uint64_t len() const { return len_; }
  bool empty() const { return len_ == 0; }
  // What the store knows of its cells without looking at them, from its making on while only rows
  // are put into it whole (store_put_ready_row); any other write ends it, even one that changes
  // nothing. Whether it holds no formula (a walk looking for formulas may pass it by), and the
  // bounds of its cells (none: not known).
  bool formula_free() const { return formula_free_; }
  std::optional<core::RangeRef> known_bounds() const {
    return bounds_known_ && len_ != 0 ? std::optional<core::RangeRef>(bounds_) : std::nullopt;
  }

  // Builds a store from cells read from a file, in any order: blank cells (Empty value, no formula,
  // style 0) and positions outside the grid are dropped, a later cell at the same position replaces an
  // earlier one, and `len` is counted.
  static CellStore from_cells(std::vector<PlacedCell> cells);

  // Whether the two stores hold the same band allocation at that index (both missing counts as true).
  bool shares_band_with(const CellStore& other, std::uint32_t band_index) const;

 private:
  friend struct CellStoreOps;  // the store's operations, in cell_store_ops.hpp
  BandMap bands_;
  std::uint64_t len_ = 0;
  bool formula_free_ = true;
  bool bounds_known_ = true;
  core::RangeRef bounds_{};  // while bounds_known_ and the store holds cells
};

// ---- Reading ----

// The stored cell at the position, or nullptr.
const Cell* get_cell(const CellStore& store, std::uint32_t row, std::uint32_t col);
// A cell is stored there and it has a value other than Empty or a formula (a style alone does not count).
bool cell_has_content(const CellStore& store, std::uint32_t row, std::uint32_t col);
// The stored cells of one row whose column lies in first_col ... last_col, by ascending column.
RowCellsView row_cells(const CellStore& store, std::uint32_t row, std::uint32_t first_col, std::uint32_t last_col);
// The stored cells of the rectangle (bounds inclusive) by ascending row, then column; visits only the
// bands that the rectangle's rows touch.
CellRangeView cells_in_range(const CellStore& store, const core::RangeRef& range);
// Whether every stored cell of the row lies in first_col ... last_col and none holds a formula: a
// row that can move as a whole row. A row without cells is one.
bool row_is_plain_within(const RowCells& row, std::uint32_t first_col, std::uint32_t last_col);
// The stored cell of column `col` in each row first ... last (nullptr where none): out[row - first].
void column_cells(const CellStore& store, std::uint32_t col, std::uint32_t first, std::uint32_t last,
                  std::vector<const Cell*>& out);
// Every stored cell, by ascending row, then column.
CellRangeView all_cells(const CellStore& store);
// From the smallest (row, column) to the largest over all stored cells; none when the store is empty.
std::optional<core::RangeRef> cell_store_bounds(const CellStore& store);

// ---- Writing (each makes the touched bands private first) ----

// Puts the cell at the position, replacing any cell there; a blank cell (Empty value, no formula,
// style 0) clears the position instead. A position outside the grid stores nothing.
void store_set_cell(CellStore& store, std::uint32_t row, std::uint32_t col, Cell cell);
// Removes and gives the cell at the position; none (and no band copied) when nothing is stored there.
std::optional<Cell> store_remove_cell(CellStore& store, std::uint32_t row, std::uint32_t col);
// Removes every stored cell of the rectangle and gives them by ascending row, then column.
std::vector<PlacedCell> take_cells_in_range(CellStore& store, const core::RangeRef& range);

// Every cell in a row >= at_row moves to row + delta; cells that would leave the grid are dropped and
// a moved cell replaces a cell that stays where it lands.
void shift_rows(CellStore& store, std::uint32_t at_row, std::int64_t delta);
// An empty row inserted before each of the rows `before` (ascending, repeats allowed), all at once: a
// cell moves down by the number of them at or above its row, as shift_rows by 1 at each of them from
// the last one up would move it.
void spread_rows(CellStore& store, const std::vector<std::uint32_t>& before);
// The cells of the columns min(a, b) ... max(a, b) in the rows of each run (first, last: ascending,
// apart) removed, and those below closing up, in one pass: a cell moves up by the rows of the runs
// above it, as deleting the runs' cells one by one from the last up would move it.
void close_row_runs(CellStore& store, std::uint32_t col_a, std::uint32_t col_b,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs);
// The same for columns.
void shift_columns(CellStore& store, std::uint32_t at_col, std::int64_t delta);
// The cells of the columns min(a, b) ... max(a, b) in the rows at_row ... last row move by delta rows;
// an at_row beyond the last row counts as the last row.
void shift_cells_vertically(CellStore& store, std::uint32_t col_a, std::uint32_t col_b, std::uint32_t at_row,
                            std::int64_t delta);
// The cells of the rows min(a, b) ... max(a, b) in the columns at_col ... last column move by delta
// columns; an at_col beyond the last column counts as the last column.
void shift_cells_horizontally(CellStore& store, std::uint32_t row_a, std::uint32_t row_b, std::uint32_t at_col,
                              std::int64_t delta);

// Rows first ... first + n - 1 (n the size of `order`, a permutation of 0 ... n - 1) are reordered as
// whole rows: row first + i receives every cell that row first + order[i] held, in every column, and
// the cells keep their storage (their row handles move, nothing is copied). The cells are moved as
// they are: formulas are not adjusted.
void permute_rows(CellStore& store, std::uint32_t first, const std::vector<std::uint32_t>& order);

// Removes every cell of the rows first ... last, in every column, by letting go of the rows: nothing
// is copied, not even the bands or rows that a snapshot still shares.
void drop_rows(CellStore& store, std::uint32_t first, std::uint32_t last);

Cell* detail_begin_cell_edit(CellStore& store, std::uint32_t row, std::uint32_t col);
void detail_end_cell_edit(CellStore& store, std::uint32_t row, std::uint32_t col, const Cell& cell);

// Edits the stored cell at the position in place: `edit(Cell&)` runs on the cell in a band private to
// this store. When the edit leaves the cell blank (Empty value, no formula, style 0) the cell is
// removed, so the store's count and bounds stay true whatever the edit did. Gives false, copies nothing
// and does not call `edit` when no cell is stored there. `edit` must not write to the same store.
template <class F>
bool cell_mut(CellStore& store, std::uint32_t row, std::uint32_t col, F&& edit) {
  Cell* cell = detail_begin_cell_edit(store, row, col);
  if (cell == nullptr) return false;
  struct Recheck {
    CellStore& store;
    std::uint32_t row, col;
    Cell& cell;
    ~Recheck() { detail_end_cell_edit(store, row, col, cell); }
  } recheck{store, row, col, *cell};
  std::forward<F>(edit)(*cell);
  return true;
}

}  // namespace quorvel::model

template <>
struct std::tuple_size<quorvel::model::CellSlot> : std::integral_constant<std::size_t, 2> {};
template <>
struct std::tuple_element<0, quorvel::model::CellSlot> {
  using type = std::uint32_t;
};
template <>
struct std::tuple_element<1, quorvel::model::CellSlot> {
  using type = quorvel::model::Cell;
};
