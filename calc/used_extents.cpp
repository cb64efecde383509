#include "calc/used_extents.hpp"

#include <algorithm>
#include <optional>

#include "calc/graph.hpp"
#include "calc/recalc.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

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
  const std::size_t count = workbook.sheets.size();
  const std::size_t recorded = extents.known ? extents.of.size() : 0;
  std::vector<core::CellRef> ends(count);
  std::vector<std::shared_ptr<const model::Sheet>> of(count);
  for (std::uint64_t s = 0; s < count; ++s) {
    // A sheet version recorded before keeps its corner, at its place or one place off (a sheet
    // inserted, copied or deleted before it). Each version stands at one place only.
    const model::SharedSheet& sheet = workbook.sheets[s];
    std::size_t from = recorded;
    for (const std::uint64_t at : {s, s - 1, s + 1}) {
      if (at < recorded && extents.of[at] == sheet) {
        from = static_cast<std::size_t>(at);
        break;
      }
    }
    if (from < recorded) {
      ends[s] = extents.ends[from];
      of[s] = std::move(extents.of[from]);
    } else {
      ends[s] = used_end(calc, workbook, s);
      of[s] = sheet;
    }
  }
  extents.ends = std::move(ends);
  extents.of = std::move(of);
  extents.known = true;
}

void append_used_extent_seeds(CalcState& calc, const model::Workbook& workbook, std::vector<CellKey>& seeds) {
  UsedExtents& extents = calc.used_extents;
  const std::size_t recorded = extents.known ? extents.ends.size() : 0;
  extents.ends.resize(workbook.sheets.size());
  extents.of.resize(workbook.sheets.size());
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
  }
  extents.known = true;
}

}  // namespace quorvel::calc
