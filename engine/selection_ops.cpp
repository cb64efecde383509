#include "engine/selection_ops.hpp"

#include <algorithm>
#include <optional>

#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

std::optional<core::CellRef> step(core::CellRef at, int sr, int sc) {
  const std::int64_t r = std::int64_t(at.row) + sr;
  const std::int64_t c = std::int64_t(at.col) + sc;
  if (r < 0 || c < 0 || r > core::MAX_ROW || c > core::MAX_COL) return std::nullopt;
  return core::CellRef{std::uint32_t(r), std::uint32_t(c)};
}

}  // namespace

void expand_to_merges(std::vector<core::RangeRef>& ranges, const model::Sheet& sheet) {
  if (sheet.merges.empty()) return;
  for (core::RangeRef& range : ranges) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (const core::RangeRef& m : sheet.merges) {
        if (!m.overlaps(range)) continue;
        const core::RangeRef grown = range.bounding(m);
        if (grown != range) {
          range = grown;
          changed = true;
        }
      }
    }
  }
}

std::string format_range_list(const std::vector<core::RangeRef>& ranges) {
  std::string out;
  for (const core::RangeRef& r : ranges) {
    if (!out.empty()) out += ',';
    if (r.is_whole_columns() && r.is_whole_rows()) {
      out += "A1:XFD1048576";
    } else {
      out += core::range_ref_to_a1(r);
    }
  }
  return out;
}

bool is_filled(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  if (cell != nullptr) {
    if (!cell->value.is_empty()) return true;
    if (cell->formula) return false;
  }
  const core::Value* spilled = sheet.spill_values.lookup(core::CellRef{row, col});
  return spilled != nullptr && !spilled->is_empty();
}

core::CellRef jump_target(const model::Sheet& sheet, core::CellRef from, int sr, int sc) {
  if (sr == 0 && sc == 0) return from;
  const std::optional<core::CellRef> next = step(from, sr, sc);
  if (!next) return from;
  if (is_filled(sheet, from.row, from.col) && is_filled(sheet, next->row, next->col)) {
    core::CellRef p = *next;
    while (true) {
      const std::optional<core::CellRef> q = step(p, sr, sc);
      if (!q || !is_filled(sheet, q->row, q->col)) return p;
      p = *q;
    }
  }
  auto edge = [&](core::CellRef p) {
    if (sr > 0) p.row = core::MAX_ROW;
    if (sr < 0) p.row = 0;
    if (sc > 0) p.col = core::MAX_COL;
    if (sc < 0) p.col = 0;
    return p;
  };
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (!used) return is_filled(sheet, next->row, next->col) ? *next : edge(*next);
  core::CellRef p = *next;
  while (true) {
    if (is_filled(sheet, p.row, p.col)) return p;
    const bool passed = (sr > 0 && p.row > used->end.row) || (sr < 0 && p.row < used->start.row) ||
                        (sc > 0 && p.col > used->end.col) || (sc < 0 && p.col < used->start.col);
    if (passed) return edge(p);
    const std::optional<core::CellRef> q = step(p, sr, sc);
    if (!q) return p;
    p = *q;
  }
}

}  // namespace quorvel::engine
