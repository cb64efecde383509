// Moving the cells of a store: the cells of a range taken out, rows put in another order, rows
// dropped or kept, and cells, rows and columns shifted across the grid; and a store made from
// placed cells.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/cell_store.hpp"
#include "model/cell_store_ops.hpp"

#include "core/run_tasks.hpp"

namespace quorvel::model {

// ---- Taking, moving and dropping cells ----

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
  // The handles of the rows as they stand, then each put at its new place, band by band. Taking a
  // handle and filling a band whose rows all change are each a walk to every row, done in pieces of
  // bands side by side; the map itself is changed on this thread.
  constexpr std::size_t PERMUTE_PIECE_BANDS = 256;
  std::vector<RowCells> taken(n);
  auto& bands = CellStoreOps::bands(store);
  std::vector<std::pair<std::uint32_t, const Band*>> held;
  for (auto it = bands.lower_bound(band_of_row(first)); it != bands.end() && it->first <= band_of_row(last); ++it) {
    held.emplace_back(it->first, it->second.get());
  }
  const auto piece_threads = [](std::size_t pieces) { return core::row_piece_threads(pieces, core::LIST_WALK_THREADS); };
  std::size_t pieces = (held.size() + PERMUTE_PIECE_BANDS - 1) / PERMUTE_PIECE_BANDS;
  core::run_tasks(piece_threads(pieces), pieces, [&](unsigned, std::size_t piece) {
    const std::size_t to = std::min(held.size(), (piece + 1) * PERMUTE_PIECE_BANDS);
    for (std::size_t k = piece * PERMUTE_PIECE_BANDS; k < to; ++k) {
      const std::uint64_t band_first = std::uint64_t(held[k].first) * BAND_ROWS;
      for (std::uint32_t off = 0; off < BAND_ROWS; ++off) {
        const std::uint64_t row = band_first + off;
        if (row < first || row > last) continue;
        taken[static_cast<std::size_t>(row - first)] = held[k].second->rows[off];
      }
    }
  });
  held = {};
  const std::uint32_t first_band = band_of_row(first), last_band = band_of_row(static_cast<std::uint32_t>(last));
  const auto band_span = [&](std::uint32_t b) {
    const std::uint64_t band_first = std::uint64_t(b) * BAND_ROWS;
    return std::make_pair(std::max<std::uint64_t>(band_first, first), std::min<std::uint64_t>(band_first + BAND_ROWS - 1, last));
  };
  const auto whole_band = [&](std::uint32_t b) {
    const auto [lo, hi] = band_span(b);
    return lo % BAND_ROWS == 0 && hi % BAND_ROWS == BAND_ROWS - 1;
  };
  // The row that comes to `row`, and whether any row coming to lo..hi holds cells.
  const auto incoming = [&](std::uint64_t row) -> RowCells& { return taken[order[static_cast<std::size_t>(row - first)]]; };
  const auto any_incoming = [&](std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t row = lo; row <= hi; ++row) {
      if (!incoming(row).empty()) return true;
    }
    return false;
  };
  // A band whose every row is replaced is a new band, rather than a copy of rows about to go; none
  // when no row of it holds cells. Each row of `taken` goes to one band, so bands are filled apart.
  std::vector<SharedBand> made(std::size_t(last_band - first_band) + 1);
  pieces = (made.size() + PERMUTE_PIECE_BANDS - 1) / PERMUTE_PIECE_BANDS;
  core::run_tasks(piece_threads(pieces), pieces, [&](unsigned, std::size_t piece) {
    const std::size_t to = std::min(made.size(), (piece + 1) * PERMUTE_PIECE_BANDS);
    for (std::size_t k = piece * PERMUTE_PIECE_BANDS; k < to; ++k) {
      const std::uint32_t b = first_band + std::uint32_t(k);
      if (!whole_band(b)) continue;
      const auto [lo, hi] = band_span(b);
      if (!any_incoming(lo, hi)) continue;
      auto fresh = std::make_shared<Band>();
      for (std::uint64_t row = lo; row <= hi; ++row) fresh->rows[row % BAND_ROWS] = std::move(incoming(row));
      made[k] = std::move(fresh);
    }
  });
  for (std::uint32_t b = first_band; b <= last_band; ++b) {
    SharedBand& fresh = made[b - first_band];
    if (fresh) {
      bands.insert(b, std::move(fresh));
      continue;
    }
    const auto [lo, hi] = band_span(b);
    Band* band = any_incoming(lo, hi) ? &CellStoreOps::private_band_at(store, b) : CellStoreOps::private_band(store, b);
    if (band == nullptr) continue;
    for (std::uint64_t row = lo; row <= hi; ++row) band->rows[row % BAND_ROWS] = std::move(incoming(row));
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

void close_row_runs(CellStore& store, std::uint32_t col_a, std::uint32_t col_b,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs) {
  if (runs.empty()) return;
  const std::uint32_t lo = std::min(col_a, col_b), hi = std::max(col_a, col_b);
  // Where each run starts, and the rows of the runs up to and with it.
  std::vector<std::uint32_t> starts;
  std::vector<std::uint64_t> through;
  std::uint64_t n = 0;
  for (const auto& [first, last] : runs) {
    (void)take_cells_in_range(store, core::RangeRef{{first, lo}, {last, hi}});
    n += std::uint64_t(last) - first + 1;
    starts.push_back(first);
    through.push_back(n);
  }
  const std::uint64_t at = std::uint64_t(runs.front().second) + 1;
  if (at > MAX_ROW) return;
  // The runs' rows are empty now: a row that holds cells lies after every run that starts above it.
  shift_vertically_by(store, lo, hi, static_cast<std::uint32_t>(at), [&](std::uint32_t row) {
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin());
    return k == 0 ? std::int64_t(0) : -std::int64_t(through[k - 1]);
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
