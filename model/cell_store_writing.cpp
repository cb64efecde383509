// Writing a cell store: a cell at a time, a row's cells together (as readers meet them, or made
// ready on other threads), rows filled on several threads, cells taken out and edited in place, and
// the writer of values and formulas in order.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/cell_store.hpp"
#include "model/cell_store_ops.hpp"
#include "model/cell_store_rows.hpp"
#include "model/cell_store_writer.hpp"

#include "core/run_tasks.hpp"

namespace quorvel::model {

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


}  // namespace quorvel::model
