// The rows that the many lookups reading one column find, kept between recalculations (see
// calc/lookup_rows.hpp).

#include "calc/lookup_rows.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "calc/lookup_reach.hpp"
#include "core/run_tasks.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

// A position whose cell differs between two versions of a sheet; `formula`: its formula differs.
struct RowsChangedCell {
  core::CellRef at;
  bool formula = false;
};

// Whether the value or the formula differs (a cell stored or not stored for its style alone does not).
bool rows_differ(const model::Cell* was, const model::Cell* now, bool& formula) {
  // Formulas are compared by address, not by content, so a rebuilt formula with the same text
  // counts as changed. That errs towards reporting too much.
  formula = (was != nullptr ? was->formula.get() : nullptr) != (now != nullptr ? now->formula.get() : nullptr);
  if (formula) return true;
  // A cell stored with an empty value and no formula equals one not stored at all.
  if (was == nullptr) return !now->value.is_empty();
  if (now == nullptr) return !was->value.is_empty();
  return !(was->value == now->value);
}

// Appends the cells whose value or formula differs between the stores: the chunks, bands and rows
// both share are passed by without looking at them. False when they pass `limit`.
bool rows_changed_cells(const model::CellStore& a, const model::CellStore& b, std::size_t limit,
                        std::vector<RowsChangedCell>& out) {
  const model::BandMap& x = a.bands();
  const model::BandMap& y = b.bands();
  auto ix = x.begin();
  auto iy = y.begin();
  while (ix != x.end() || iy != y.end()) {
    // The lower of the two next band indices, so that bands come in ascending order. An iterator
    // at its end must not be read, hence the two cases before the minimum.
    const std::uint32_t index = ix == x.end()   ? iy->first
                                : iy == y.end() ? ix->first
                                                : std::min(ix->first, iy->first);
    if (x.shares_chunk_with(y, index)) {
      // First band index of the next chunk: were BANDS_PER_CHUNK 64, index 70 would give (70 / 64
      // + 1) * 64 = 128. Both iterators jump by lower_bound, as that very band may not be stored.
      const std::uint32_t next = (index / model::BandMap::BANDS_PER_CHUNK + 1) * model::BandMap::BANDS_PER_CHUNK;
      ix = x.lower_bound(next);
      iy = y.lower_bound(next);
      continue;
    }
    const model::Band* bx = nullptr;
    const model::Band* by = nullptr;
    // Only a side that stores this index moves on; the other keeps a null band, read below as
    // having no rows.
    if (ix != x.end() && ix->first == index) bx = (ix++)->second.get();
    if (iy != y.end() && iy->first == index) by = (iy++)->second.get();
    if (bx == by) continue;
    for (std::uint32_t offset = 0; offset < model::BAND_ROWS; ++offset) {
      // A stored but empty row is treated like a missing one, so the merge below gets a null row
      // for both.
      const model::RowCells* rx = bx != nullptr && !bx->rows[offset].empty() ? &bx->rows[offset] : nullptr;
      const model::RowCells* ry = by != nullptr && !by->rows[offset].empty() ? &by->rows[offset] : nullptr;
      if (rx == nullptr && ry == nullptr) continue;
      if (rx != nullptr && ry != nullptr && rx->shares_cells_with(*ry)) continue;
      const std::uint32_t row = index * model::BAND_ROWS + offset;
      // Both rows by ascending column, merged.
      auto px = rx != nullptr ? rx->begin() : model::RowCells::const_iterator();
      // For a missing row begin and end are the same iterator, which makes an empty run in the
      // merge.
      auto ex = rx != nullptr ? rx->end() : px;
      auto py = ry != nullptr ? ry->begin() : model::RowCells::const_iterator();
      auto ey = ry != nullptr ? ry->end() : py;
      while (px != ex || py != ey) {
        std::uint32_t col = 0;
        const model::Cell* was = nullptr;
        const model::Cell* now = nullptr;
        // Columns 2 and 5 against 5 and 7 give 2 with only `was`, 5 with both, then 7 with only
        // `now`.
        if (py == ey || (px != ex && px->first < py->first)) {
          col = px->first;
          was = &(px++)->second;
        } else if (px == ex || py->first < px->first) {
          col = py->first;
          now = &(py++)->second;
        } else {
          col = px->first;
          was = &(px++)->second;
          now = &(py++)->second;
        }
        bool formula = false;
        if (!rows_differ(was, now, formula)) continue;
        out.push_back(RowsChangedCell{core::CellRef{row, col}, formula});
        // Checked after the append: exactly `limit` cells still pass, and on false `out` holds one
        // more than that and is incomplete.
        if (out.size() > limit) return false;
      }
    }
  }
  return true;
}

// The comparison of two versions looks at their cell stores alone, so a change in spilled values
// would go unnoticed. Sheets that have spills are therefore refused.
bool rows_sheet_has_spills(const model::Sheet& sheet) { return !sheet.spill_areas.empty() || !sheet.spill_values.empty(); }

constexpr std::uint32_t ROWS_NO_ROW = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// What is known of one column's readers. `by_key` and `by_row` hold positions in `readers`, so
// once filled that vector must not be reordered or shortened. An entry with `kept` false carries
// only its place, stamp and time of use: it records the refusal, so that the readers are not all
// asked again while the stamp stays the same.
struct LookupRows::Column {
  std::uint64_t sheet = 0;
  std::uint32_t col = 0;
  std::uint64_t stamp = 0;  // of the graph's index of the column, as the rows were found
  bool kept = false;        // else found not worth keeping for these readers
  std::uint64_t last_used = 0;
  // Holding the old version keeps its address from being reused, so comparing pointers is enough
  // to tell whether the sheet has changed.
  std::shared_ptr<const model::Sheet> base;  // the version the rows are of
  struct Reader {
    std::uint64_t formula = PACKED_NONE;  // packed
    std::uint32_t top = 0;                // the rows of the column its range covers
    std::uint32_t bottom = 0;
    std::uint32_t row = ROWS_NO_ROW;      // the row its value comes from, if any
  };
  std::vector<Reader> readers;                              // by formula
  std::vector<ColumnEntry> others;                          // the readers the rows do not tell about
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_key;  // (packed key cell, reader), ascending
  std::vector<core::RangeRef> key_columns;                  // the tables' first columns, each once
  // Readers without a row appear in no list, and a list that becomes empty is removed.
  FlatMap<std::uint64_t, std::vector<std::uint32_t>, SeededU64Hash> by_row;  // row -> readers

  // A binary search, so `readers` must ascend by packed key. It is sorted by CellKey in `keep`,
  // and the two orders have to agree.
  bool is_reader(std::uint64_t packed) const {
    auto it = std::lower_bound(readers.begin(), readers.end(), packed,
                               [](const Reader& r, std::uint64_t p) { return r.formula < p; });
    return it != readers.end() && it->formula == packed;
  }
  // Changes `row` and `by_row` together, and is the only place that should. Moving reader 3 from
  // row 10 to row 12 takes it off the list of 10, drops that list if it is now empty, and appends
  // it to the list of 12.
  void move_reader(std::uint32_t index, std::uint32_t row) {
    Reader& reader = readers[index];
    if (reader.row == row) return;
    if (reader.row != ROWS_NO_ROW) {
      if (auto it = by_row.find(reader.row); it != by_row.end()) {
        std::vector<std::uint32_t>& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), index), list.end());
        if (list.empty()) by_row.erase(it);
      }
    }
    reader.row = row;
    if (row != ROWS_NO_ROW) by_row[row].push_back(index);
  }
};

LookupRows::LookupRows() = default;
// Defined here, where Column is complete, since destroying the owned columns needs its definition.
LookupRows::~LookupRows() = default;

void LookupRows::clear() { columns_.clear(); }

std::size_t LookupRows::kept_columns() const {
  return static_cast<std::size_t>(
      std::count_if(columns_.begin(), columns_.end(), [](const std::unique_ptr<Column>& c) { return c->kept; }));
}

// Gives the entry of the column, kept or refused, or null. The pointer is to the Column itself, so
// it survives growth of `columns_` but not the removal of its entry.
LookupRows::Column* LookupRows::find(const DependencyGraph& graph, std::uint64_t sheet, std::uint32_t col) {
  for (auto it = columns_.begin(); it != columns_.end(); ++it) {
    Column& c = **it;
    if (c.sheet != sheet || c.col != col) continue;
    const auto index = graph.column_index.find(SheetColumn{sheet, col});
    if (index == graph.column_index.end() || index->second.stamp != c.stamp) {
      // Readers came or went: whatever was found for the old ones no longer holds.
      columns_.erase(it);
      return nullptr;
    }
    return &c;
  }
  return nullptr;
}

// Carries the rows over from the base version to the present one by looking only at the cells that
// differ. On false some readers may have moved already while `base` is still the old version, so
// the caller must discard the column.
bool LookupRows::bring_up_to_date(Column& column, const model::Workbook& workbook) {
  if (column.sheet >= workbook.sheets.size()) return false;
  const model::SharedSheet& now = workbook.sheets[column.sheet];
  if (now == column.base) return true;
  // Only the new version needs the test: the base passed it when the column was built or last
  // brought up to date.
  if (rows_sheet_has_spills(*now)) return false;
  std::vector<RowsChangedCell> changed;
  if (!rows_changed_cells(column.base->cells, now->cells, LOOKUP_ROWS_SYNC_CELLS, changed)) return false;
  // Built at the first changed key only; an update that touches no key does without it.
  std::optional<LookupReach> reach;
  for (const RowsChangedCell& c : changed) {
    for (const core::RangeRef& keys : column.key_columns) {
      // A change in a table's first column can alter the row of any lookup in that table, so the
      // rows are given up as a whole.
      if (keys.contains(c.at)) return false;
    }
    const std::uint64_t packed = pack_cell_key(CellKey{column.sheet, c.at.row, c.at.col});
    // The row was found for the reader's former formula and says nothing about the new one.
    if (c.formula && column.is_reader(packed)) return false;
    // Reader 0 makes the smallest pair for this cell, so the search lands on the first of possibly
    // several lookups sharing the key.
    auto it = std::lower_bound(column.by_key.begin(), column.by_key.end(), std::make_pair(packed, std::uint32_t(0)));
    for (; it != column.by_key.end() && it->first == packed; ++it) {
      // A changed key: its lookup finds its row again.
      if (!reach) reach.emplace(workbook);
      const Column::Reader& reader = column.readers[it->second];
      const LookupReach::ColumnReach found = reach->column_reach(unpack_cell_key(reader.formula), column.sheet,
                                                                 column.col, reader.top, reader.bottom);
      // Such a reader would belong in `others`; instead of moving it between the lists, the column
      // is dropped.
      if (found.kind == LookupReach::ColumnReach::Kind::Varies) return false;
      column.move_reader(it->second, found.kind == LookupReach::ColumnReach::Kind::Row ? found.row : ROWS_NO_ROW);
    }
  }
  // Set last, once each changed cell has been dealt with. Changes that hit neither a key, a key
  // column nor a reader's formula leave the rows as they were.
  column.base = now;
  return true;
}

// Appends to `deps` the dependents the rows do not tell about, the first `by_cell` of them from
// the graph's cell dependents, and to `reached` the lookups that take their value from this cell's
// row. On false nothing has been appended to either.
bool LookupRows::readers(const DependencyGraph& graph, const model::Workbook& workbook, const CellKey& cell,
                         std::vector<CellKey>& deps, std::size_t& by_cell, std::vector<CellKey>& reached) {
  Column* column = find(graph, cell.sheet, cell.col);
  if (column == nullptr || !column->kept) return false;
  if (!bring_up_to_date(*column, workbook)) {
    columns_.erase(std::find_if(columns_.begin(), columns_.end(),
                                [&](const std::unique_ptr<Column>& c) { return c.get() == column; }));
    return false;
  }
  // Marks the column as the latest used, which `keep` goes by when it has to make room.
  column->last_used = ++clock_;
  const std::size_t before = deps.size();
  graph.cell_dependents.append_dependents(cell, deps);
  by_cell = deps.size() - before;
  for (const ColumnEntry& e : column->others) {
    if (e.top <= cell.row && cell.row <= e.bottom) deps.push_back(e.dependent);
  }
  if (auto it = graph.area_index.find(cell.sheet); it != graph.area_index.end()) {
    // The query selects by rows only, so the columns are tested here.
    it->second.query(cell.row, cell.row, [&](const AreaEntry& e) {
      if (e.left <= cell.col && cell.col <= e.right) deps.push_back(e.dependent);
    });
  }
  // The readers that cover the cell but take their value from another row are left out. If 10000
  // lookups cover the column and 3 find row 7, a change in row 7 adds those 3.
  if (auto it = column->by_row.find(cell.row); it != column->by_row.end()) {
    for (const std::uint32_t i : it->second) reached.push_back(unpack_cell_key(column->readers[i].formula));
  }
  return true;
}

// Finds the row of each reader of the cell's column and stores the result, or stores that it is
// not worth keeping. Returns whether the column is kept.
bool LookupRows::keep(const DependencyGraph& graph, const model::Workbook& workbook, const CellKey& cell,
                      unsigned threads) {
  // An earlier answer stands while the stamp does, a refusal included.
  if (Column* known = find(graph, cell.sheet, cell.col)) return known->kept;
  const auto index = graph.column_index.find(SheetColumn{cell.sheet, cell.col});
  if (index == graph.column_index.end() || cell.sheet >= workbook.sheets.size()) return false;
  const model::SharedSheet& sheet = workbook.sheets[cell.sheet];
  // Nothing is stored for this refusal, so the question is put afresh next time.
  if (rows_sheet_has_spills(*sheet)) return false;
  std::vector<ColumnEntry> entries;
  index->second.query(0, std::numeric_limits<std::uint32_t>::max(), [&](const ColumnEntry& e) { entries.push_back(e); });

  // Each reader asked once, in pieces on the threads, each thread with its own reach.
  constexpr std::size_t PIECE = 4096;
  // Rounded up: 10000 entries make 3 pieces, the last one of 1808, and no entries make none.
  const std::size_t pieces = (entries.size() + PIECE - 1) / PIECE;
  threads = pieces > 1 ? std::max(threads, 1u) : 1u;
  std::vector<std::unique_ptr<LookupReach>> reach;
  // A reach fills its caches as it answers, so threads cannot share one. The results need no lock,
  // as each piece writes its own slots of `found`.
  for (unsigned t = 0; t < threads; ++t) reach.push_back(std::make_unique<LookupReach>(workbook));
  std::vector<LookupReach::ColumnReach> found(entries.size());
  core::run_tasks(threads, pieces, [&](unsigned worker, std::size_t piece) {
    // The formula cells a few places ahead are fetched from memory meanwhile.
    constexpr std::size_t AHEAD = 8;
    LookupReach& r = *reach[worker];
    const std::size_t end = std::min(entries.size(), (piece + 1) * PIECE);
    for (std::size_t i = piece * PIECE; i < end; ++i) {
      if (i + AHEAD < end) r.prefetch(entries[i + AHEAD].dependent);
      const ColumnEntry& e = entries[i];
      // The slot keeps its default of Varies, so the entry ends up in `others`. PACKED_NONE stands
      // for no formula and could not identify a reader.
      if (pack_cell_key(e.dependent) == PACKED_NONE) continue;
      found[i] = r.column_reach(e.dependent, cell.sheet, cell.col, e.top, e.bottom);
    }
  });

  auto column = std::make_unique<Column>();
  column->sheet = cell.sheet;
  column->col = cell.col;
  column->stamp = index->second.stamp;
  column->last_used = ++clock_;
  const std::size_t told = static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [](const auto& f) {
    return f.kind != LookupReach::ColumnReach::Kind::Varies;
  }));
  // At least half of the readers must be told about: of 100 entries 50 meet that condition and 49
  // do not.
  column->kept =
      told >= LOOKUP_ROWS_MIN_READERS && told * 2 >= entries.size() && entries.size() <= LOOKUP_ROWS_MAX_READERS;
  if (column->kept) {
    column->base = sheet;
    // Positions are sorted rather than the entries, because `found` runs parallel to `entries`.
    std::vector<std::uint32_t> order;
    order.reserve(told);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (found[i].kind == LookupReach::ColumnReach::Kind::Varies) {
        column->others.push_back(entries[i]);
      } else {
        order.push_back(static_cast<std::uint32_t>(i));
      }
    }
    // Entries of one span of rows come by formula already: a column of lookups of one table is sorted.
    const auto by_formula = [&](std::uint32_t a, std::uint32_t b) { return entries[a].dependent < entries[b].dependent; };
    if (!std::is_sorted(order.begin(), order.end(), by_formula)) std::sort(order.begin(), order.end(), by_formula);
    column->readers.reserve(order.size());
    for (const std::uint32_t i : order) {
      const LookupReach::ColumnReach& f = found[i];
      const auto at = static_cast<std::uint32_t>(column->readers.size());
      // Added without a row on purpose: `move_reader` returns at once when the row is unchanged,
      // so a reader that already had its row would never get into `by_row`.
      column->readers.push_back(Column::Reader{pack_cell_key(entries[i].dependent), entries[i].top, entries[i].bottom,
                                               ROWS_NO_ROW});
      column->move_reader(at, f.kind == LookupReach::ColumnReach::Kind::Row ? f.row : ROWS_NO_ROW);
      // A constant key cannot change without the formula changing, so it gets no entry.
      if (f.key) column->by_key.emplace_back(pack_cell_key(CellKey{cell.sheet, f.key->row, f.key->col}), at);
      if (std::find(column->key_columns.begin(), column->key_columns.end(), f.keys) == column->key_columns.end()) {
        column->key_columns.push_back(f.keys);
      }
    }
    // `bring_up_to_date` searches this by bisection. Equal keys are ordered by reader.
    if (!std::is_sorted(column->by_key.begin(), column->by_key.end())) std::sort(column->by_key.begin(), column->by_key.end());
  }
  const auto held = [&] {
    std::size_t n = 0;
    for (const std::unique_ptr<Column>& c : columns_) n += c->readers.size() + c->others.size();
    return n;
  };
  const std::size_t adding = column->readers.size() + column->others.size();
  // The least recently used columns go until both the number of columns and the total of readers
  // fit. A kept column has at most LOOKUP_ROWS_MAX_READERS entries and a refused one adds none, so
  // the loop ends at the latest when nothing else is left.
  while (!columns_.empty() &&
         (columns_.size() >= LOOKUP_ROWS_MAX_COLUMNS || held() + adding > LOOKUP_ROWS_MAX_READERS)) {
    columns_.erase(std::min_element(columns_.begin(), columns_.end(), [](const auto& a, const auto& b) {
      return a->last_used < b->last_used;
    }));
  }
  // Read before the move, which leaves `column` null.
  const bool kept = column->kept;
  columns_.push_back(std::move(column));
  return kept;
}

LookupRowsSlot::LookupRowsSlot() = default;
LookupRowsSlot::~LookupRowsSlot() = default;
// A copy starts empty and finds its own rows when asked; sharing them would let two owners update
// the same columns.
LookupRowsSlot::LookupRowsSlot(const LookupRowsSlot&) {}
LookupRowsSlot& LookupRowsSlot::operator=(const LookupRowsSlot& other) {
  // The rows held so far belong to the state being overwritten, so they are dropped and not
  // replaced by the other's. Self-assignment keeps them.
  if (this != &other) rows_ = nullptr;
  return *this;
}
LookupRowsSlot::LookupRowsSlot(LookupRowsSlot&&) noexcept = default;
LookupRowsSlot& LookupRowsSlot::operator=(LookupRowsSlot&&) noexcept = default;

// Creates the rows at the first call, although const. No lock is taken, so first calls must not
// run on two threads at once.
LookupRows& LookupRowsSlot::get() const {
  if (!rows_) rows_ = std::make_unique<LookupRows>();
  return *rows_;
}

}  // namespace quorvel::calc
