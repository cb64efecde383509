#pragma once
// The rows that the many lookups reading one column find, kept from one incremental recalculation to
// the next. A column of a lookup table read by a hundred thousand VLOOKUPs is changed one cell at a
// time; asking each lookup whether its key finds the changed row costs a walk over all of them. Kept
// instead: for every lookup over the column, the one row whose cell its value comes from (or none),
// and the lookups by that row, so that a change of a cell finds the few that read it directly.
//
// What a lookup finds follows from its formula, its key's value and the values of its table's first
// column. The kept rows hold for one set of the column's readers, told by the stamp of the graph's
// index of that column, and for one version of the sheet, held strongly (so it never changes): before
// they are used, the cells that differ between that version and the current one are looked at, bands
// and rows both versions share skipped. A changed key finds its lookups' rows again; a changed cell
// of a table's first column, a lookup's formula changed, a sheet with spills or too many changes drop
// the column's rows, to be found again when next worth it.
//
// Used by one closure at a time (a calculation state is used by one thread); a copy of the state
// starts without any.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/graph.hpp"

namespace quorvel::model {
struct Workbook;
struct Sheet;
}  // namespace quorvel::model

namespace quorvel::calc {

// A column with fewer readers of the kind kept, or fewer than half its readers of that kind, is not kept.
inline constexpr std::size_t LOOKUP_ROWS_MIN_READERS = 4096;
// More cells changed than this between two uses of a column's rows and they are found again whole.
inline constexpr std::size_t LOOKUP_ROWS_SYNC_CELLS = 50'000;
// Columns kept at once, and their readers together; the one used longest ago makes room.
inline constexpr std::size_t LOOKUP_ROWS_MAX_COLUMNS = 8;
inline constexpr std::size_t LOOKUP_ROWS_MAX_READERS = 2'000'000;

class LookupRows {
 public:
  LookupRows();
  ~LookupRows();
  LookupRows(const LookupRows&) = delete;
  LookupRows& operator=(const LookupRows&) = delete;

  // The formulas whose ranges cover the cell, when its column's rows are kept and hold now: those
  // that name it as a single cell first (`by_cell` counts them), then the readers the kept rows
  // cannot tell about, then those of wide ranges, into `deps`; and into `reached` the kept readers
  // whose value comes from the cell. False, and nothing appended, when the column is not kept.
  bool readers(const DependencyGraph& graph, const model::Workbook& workbook, const CellKey& cell,
               std::vector<CellKey>& deps, std::size_t& by_cell, std::vector<CellKey>& reached);
  // Finds and keeps the rows of the readers of the cell's column, on up to `threads` threads; false
  // when the column is not worth keeping (remembered while its readers stay the same).
  bool keep(const DependencyGraph& graph, const model::Workbook& workbook, const CellKey& cell, unsigned threads);
  void clear();
  std::size_t kept_columns() const;

 private:
  struct Column;
  Column* find(const DependencyGraph& graph, std::uint64_t sheet, std::uint32_t col);
  bool bring_up_to_date(Column& column, const model::Workbook& workbook);
  std::vector<std::unique_ptr<Column>> columns_;
  std::uint64_t clock_ = 0;
};

// The kept rows of one calculation state, made when first asked for: a copy of the state starts
// without any.
class LookupRowsSlot {
 public:
  LookupRowsSlot();
  ~LookupRowsSlot();
  LookupRowsSlot(const LookupRowsSlot&);
  LookupRowsSlot& operator=(const LookupRowsSlot&);
  LookupRowsSlot(LookupRowsSlot&&) noexcept;
  LookupRowsSlot& operator=(LookupRowsSlot&&) noexcept;

  // The state's rows, made on the first call; they are a cache, so a state read as const still keeps them.
  LookupRows& get() const;
  void clear() { rows_ = nullptr; }

 private:
  mutable std::unique_ptr<LookupRows> rows_;
};

}  // namespace quorvel::calc
