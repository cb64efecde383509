#pragma once
// The cell store's private access to its bands and rows, for the files of its operations
// (model/cell_store.cpp, model/cell_store_writing.cpp, model/cell_store_moves.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/cell_store.hpp"

namespace quorvel::model {

using core::CellRef;
using core::MAX_COL;
using core::MAX_ROW;
using core::RangeRef;

using Slot = RowCells::Slot;
using Slots = std::vector<Slot>;

inline bool slot_before(const Slot& s, std::uint32_t col) { return s.first < col; }
inline bool col_before(std::uint32_t col, const Slot& s) { return col < s.first; }


// Private access to the store's bands and rows for its operations.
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


}  // namespace quorvel::model
