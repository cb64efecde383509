#pragma once
// The far corner of every sheet's used range as the last recalculation left it. Whole-column and
// whole-row reads (and other large ones) stop at that corner, so a formula reading past it depends on
// where the corner lies, not only on the cells of its range: an edit that moves the corner must
// recompute the formulas whose reads it clips differently.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/cell_key.hpp"
#include "core/cell_ref.hpp"
#include "model/sheet_list.hpp"

namespace quorvel::model {
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::calc {

struct CalcState;

struct UsedExtents {
  // By sheet position; an empty sheet has {0, 0}, which clips a read as an empty used range does.
  std::vector<core::CellRef> ends;
  // The sheet version each corner was found in, held so that it cannot change: a sheet that is still
  // that version has its corner without being looked at (a book of many sheets is not read whole
  // for every command).
  model::SheetList of;
  // bare[s]: that version has no cells and no spilled values, so a full recalculation passes it by
  // without reading it.
  std::vector<std::uint8_t> bare;
  bool known = false;  // set by the first recording
};

// The first sheet position from `s` on, below `count`, that `bare` does not mark (`count` when
// there is none); positions past the end of `bare` are unmarked.
std::size_t next_unmarked(const std::vector<std::uint8_t>& bare, std::size_t s, std::size_t count);

// Records the sheets' used-range corners as the workbook has them now. The versions recorded before
// keep their corners: those at the front and the back of the list, and in between those at their
// place or one place off (a sheet inserted, copied, moved or deleted); only the others are read.
void record_used_extents(CalcState& calc, const model::Workbook& workbook);
// Appends the formula cells whose reads the used ranges clip differently from the last recording, and
// records the corners as they are now. Compares one corner per sheet, so an edit that leaves them where
// they were costs next to nothing.
void append_used_extent_seeds(CalcState& calc, const model::Workbook& workbook, std::vector<CellKey>& seeds);

}  // namespace quorvel::calc
