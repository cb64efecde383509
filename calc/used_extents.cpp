#include "calc/used_extents.hpp"

#include <algorithm>
#include <optional>

#include "calc/graph.hpp"
#include "calc/recalc.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

bool is_bare(const model::Sheet& sheet) {
  return sheet.cells.empty() && sheet.spill_values.empty() && sheet.spill_areas.empty();
}

core::CellRef used_end(CalcState& calc, const model::Workbook& workbook, std::uint64_t sheet) {
  const std::optional<core::RangeRef> used = calc.kept_reads.get().used_range(sheet, workbook.sheets[sheet]);
  return used ? used->end : core::CellRef{0, 0};
}

// A read over rows top..bottom stops at clamp(end.row, top, bottom): moving the corner's row from `a`
// to `b` changes that exactly for the reads whose rows overlap the rows between them (the higher one
// included, the lower one not). Columns alike. Single cells are never clipped and are not looked at.
void append_row_band(const DependencyGraph& g, std::uint64_t sheet, std::uint32_t lo, std::uint32_t hi,
                     std::vector<CellKey>& out) {
  for (const auto& [key, index] : g.column_index) {
    if (key.sheet != sheet) continue;
    index.query(lo, hi, [&](const ColumnEntry& e) { out.push_back(e.dependent); });
  }
  if (auto it = g.area_index.find(sheet); it != g.area_index.end()) {
    it->second.query(lo, hi, [&](const AreaEntry& e) { out.push_back(e.dependent); });
  }
}

void append_col_band(const DependencyGraph& g, std::uint64_t sheet, std::uint32_t lo, std::uint32_t hi,
                     std::vector<CellKey>& out) {
  for (const auto& [key, index] : g.column_index) {
    if (key.sheet != sheet || key.col < lo || key.col > hi) continue;
    index.query(0, core::MAX_ROW, [&](const ColumnEntry& e) { out.push_back(e.dependent); });
  }
  if (auto it = g.area_index.find(sheet); it != g.area_index.end()) {
    it->second.query(0, core::MAX_ROW, [&](const AreaEntry& e) {
      if (e.left <= hi && e.right >= lo) out.push_back(e.dependent);
    });
  }
}

}  // namespace

void record_used_extents(CalcState& calc, const model::Workbook& workbook) {
  UsedExtents& extents = calc.used_extents;
  const model::SheetList& sheets = workbook.sheets;
  if (!extents.known) {
    extents.ends.clear();
    extents.of.clear();
    extents.bare.clear();
    extents.known = true;
  }
  const std::size_t count = sheets.size();
  const std::size_t recorded = extents.of.size();
  std::size_t front = 0;
  while (front < count && front < recorded && extents.of[front] == sheets[front]) ++front;
  std::size_t back = 0;
  while (back < count - front && back < recorded - front &&
         extents.of[recorded - 1 - back] == sheets[count - 1 - back]) {
    ++back;
  }
  // The recorded versions [front, old_end) give way to the sheets [front, new_end).
  const std::size_t old_end = recorded - back;
  const std::size_t new_end = count - back;
  if (old_end == front && new_end == front) return;
  std::vector<core::CellRef> ends(new_end - front);
  std::vector<std::shared_ptr<const model::Sheet>> of(new_end - front);
  std::vector<std::uint8_t> bare(new_end - front);
  for (std::size_t s = front; s < new_end; ++s) {
    const model::SharedSheet& sheet = sheets[s];
    std::size_t from = old_end;
    for (const std::size_t at : {s, s - 1, s + 1}) {
      if (at >= front && at < old_end && extents.of[at] == sheet) {
        from = at;
        break;
      }
    }
    const std::size_t k = s - front;
    if (from < old_end) {
      ends[k] = extents.ends[from];
      of[k] = extents.of[from];
      bare[k] = extents.bare[from];
    } else {
      ends[k] = used_end(calc, workbook, s);
      of[k] = sheet;
      bare[k] = is_bare(*sheet);
    }
  }
  const auto place = [front, old_end](auto& kept, auto& fresh) {
    const auto first = kept.begin() + static_cast<std::ptrdiff_t>(front);
    const auto common = std::min(old_end - front, fresh.size());
    std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common), first);
    if (common < old_end - front) {
      kept.erase(first + static_cast<std::ptrdiff_t>(common), kept.begin() + static_cast<std::ptrdiff_t>(old_end));
    } else {
      const auto rest = fresh.begin() + static_cast<std::ptrdiff_t>(common);
      kept.insert(first + static_cast<std::ptrdiff_t>(common), std::make_move_iterator(rest),
                  std::make_move_iterator(fresh.end()));
    }
  };
  place(extents.ends, ends);
  place(extents.of, of);
  place(extents.bare, bare);
}

void append_used_extent_seeds(CalcState& calc, const model::Workbook& workbook, std::vector<CellKey>& seeds) {
  UsedExtents& extents = calc.used_extents;
  const std::size_t recorded = extents.known ? extents.ends.size() : 0;
  extents.ends.resize(workbook.sheets.size());
  extents.of.resize(workbook.sheets.size());
  extents.bare.resize(workbook.sheets.size());
  for (std::uint64_t s = 0; s < workbook.sheets.size(); ++s) {
    if (s < recorded && extents.of[s] == workbook.sheets[s]) continue;  // the same version: the same corner
    const core::CellRef now = used_end(calc, workbook, s);
    if (s >= recorded) {
      // Nothing recorded to compare with: every clipped read of the sheet may be stale.
      append_row_band(calc.graph, s, 0, core::MAX_ROW, seeds);
    } else {
      const core::CellRef before = extents.ends[s];
      if (now.row != before.row) {
        append_row_band(calc.graph, s, std::min(now.row, before.row) + 1, std::max(now.row, before.row), seeds);
      }
      if (now.col != before.col) {
        append_col_band(calc.graph, s, std::min(now.col, before.col) + 1, std::max(now.col, before.col), seeds);
      }
    }
    extents.ends[s] = now;
    extents.of[s] = workbook.sheets[s];
    extents.bare[s] = is_bare(*workbook.sheets[s]);
  }
  extents.known = true;
}

}  // namespace quorvel::calc
