#include "calc/used_extents.hpp"

#include <algorithm>
#include <cstring>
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

std::size_t next_unmarked(const std::vector<std::uint8_t>& bare, std::size_t s, std::size_t count) {
  const std::size_t marked = std::min(bare.size(), count);
  if (s >= marked) return std::min(s, count);
  const void* zero = std::memchr(bare.data() + s, 0, marked - s);
  return zero == nullptr ? marked : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bare.data());
}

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
  const std::size_t front = model::common_front(extents.of, sheets);
  const std::size_t back = std::min(model::common_back(extents.of, sheets), std::min(count, recorded) - front);
  // The recorded versions [front, old_end) give way to the sheets [front, new_end).
  const std::size_t old_end = recorded - back;
  const std::size_t new_end = count - back;
  if (old_end == front && new_end == front) {
    // The same sheets: kept as the workbook holds them, so that the next look passes shared runs whole.
    if (!model::same_runs(extents.of, sheets)) extents.of = sheets;
    return;
  }
  std::vector<core::CellRef> ends(new_end - front);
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
      bare[k] = extents.bare[from];
    } else {
      ends[k] = used_end(calc, workbook, s);
      bare[k] = is_bare(*sheet);
    }
  }
  const auto place = [front, old_end](auto& kept, auto& fresh) {
    const auto first = kept.begin() + static_cast<std::ptrdiff_t>(front);
    const auto common = std::min(old_end - front, fresh.size());
    std::copy(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common), first);
    if (common < old_end - front) {
      kept.erase(first + static_cast<std::ptrdiff_t>(common), kept.begin() + static_cast<std::ptrdiff_t>(old_end));
    } else {
      kept.insert(first + static_cast<std::ptrdiff_t>(common), fresh.begin() + static_cast<std::ptrdiff_t>(common),
                  fresh.end());
    }
  };
  place(extents.ends, ends);
  place(extents.bare, bare);
  extents.of = sheets;
}

void append_used_extent_seeds(CalcState& calc, const model::Workbook& workbook, std::vector<CellKey>& seeds) {
  UsedExtents& extents = calc.used_extents;
  const std::size_t recorded = extents.known ? extents.ends.size() : 0;
  const std::size_t count = workbook.sheets.size();
  // Only sheets between the versions both lists hold at the front and (at the same places) the back
  // can differ: the rest is passed without reading a sheet.
  const std::size_t front = recorded == 0 ? 0 : std::min(model::common_front(extents.of, workbook.sheets), recorded);
  const std::size_t back = recorded == count ? model::common_back(extents.of, workbook.sheets) : 0;
  const std::size_t end = count - std::min(back, count - front);
  extents.ends.resize(count);
  extents.bare.resize(count);
  for (std::uint64_t s = front; s < end; ++s) {
    if (s < recorded && extents.of[s] == workbook.sheets[s]) continue;  // the same version: the same corner
    const core::CellRef now = used_end(calc, workbook, s);
    if (s >= recorded) {
      // Nothing recorded to compare with: every clipped read of the sheet may be stale.
      append_row_band(calc.graph.get(), s, 0, core::MAX_ROW, seeds);
    } else {
      const core::CellRef before = extents.ends[s];
      if (now.row != before.row) {
        append_row_band(calc.graph.get(), s, std::min(now.row, before.row) + 1, std::max(now.row, before.row), seeds);
      }
      if (now.col != before.col) {
        append_col_band(calc.graph.get(), s, std::min(now.col, before.col) + 1, std::max(now.col, before.col), seeds);
      }
    }
    extents.ends[s] = now;
    extents.bare[s] = is_bare(*workbook.sheets[s]);
  }
  // Every place now holds the workbook's version: kept as the workbook's list, sharing its runs.
  if (!model::same_runs(extents.of, workbook.sheets)) extents.of = workbook.sheets;
  extents.known = true;
}

}  // namespace quorvel::calc
