#include "engine/selection_ops.hpp"

#include <algorithm>
#include <cstdint>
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

namespace {

// The sheet's merged areas in the four orders a growing range reaches them in: by first row and by
// first column rising, by last row and by last column falling.
struct MergeOrders {
  std::vector<std::uint32_t> by_top, by_bottom, by_left, by_right;
};

MergeOrders merge_orders_of(const std::vector<core::RangeRef>& merges) {
  MergeOrders orders;
  std::vector<std::uint32_t> all(merges.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto sorted = [&](auto key) {
    std::vector<std::uint32_t> out = all;
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) { return key(merges[a]) < key(merges[b]); });
    return out;
  };
  orders.by_top = sorted([](const core::RangeRef& m) { return m.start.row; });
  orders.by_bottom = sorted([](const core::RangeRef& m) { return core::MAX_ROW - m.end.row; });
  orders.by_left = sorted([](const core::RangeRef& m) { return m.start.col; });
  orders.by_right = sorted([](const core::RangeRef& m) { return core::MAX_COL - m.end.col; });
  return orders;
}

// `range` grown until it cuts no merged area, each area looked at four times at most: an area
// meets the range once its first row is at most the range's last, its last row at least the
// range's first, and the same for the columns; as the range only grows, each of the four holds
// from some moment on, and the walks along the four orders note when.
core::RangeRef grown_over(core::RangeRef range, const std::vector<core::RangeRef>& merges, const MergeOrders& orders,
                          std::vector<std::uint8_t>& held) {
  held.assign(merges.size(), 0);
  std::size_t top = 0, bottom = 0, left = 0, right = 0;
  while (true) {
    std::optional<std::uint32_t> met;
    const auto note = [&](std::uint32_t i) {
      if (++held[i] == 4) met = i;
    };
    // Each walk stops at the first area that meets the range, which grows it before the next step.
    while (!met && top < merges.size() && merges[orders.by_top[top]].start.row <= range.end.row) note(orders.by_top[top++]);
    while (!met && bottom < merges.size() && merges[orders.by_bottom[bottom]].end.row >= range.start.row)
      note(orders.by_bottom[bottom++]);
    while (!met && left < merges.size() && merges[orders.by_left[left]].start.col <= range.end.col)
      note(orders.by_left[left++]);
    while (!met && right < merges.size() && merges[orders.by_right[right]].end.col >= range.start.col)
      note(orders.by_right[right++]);
    if (!met) return range;
    range = range.bounding(merges[*met]);
  }
}

}  // namespace

void expand_to_merges(std::vector<core::RangeRef>& ranges, const model::Sheet& sheet) {
  const std::vector<core::RangeRef>& merges = sheet.merges;
  if (merges.empty()) return;
  std::optional<MergeOrders> orders;
  std::vector<std::uint8_t> held;
  for (core::RangeRef& held_range : ranges) {
    core::RangeRef range = held_range;  // apart from the areas, so that the passes keep it in registers
    // Most ranges grow over a few areas that lie side by side, or none: two passes over the areas
    // settle them. One still growing after those (areas in a chain, each reached through the one
    // before) is grown along the areas' orders instead, which a pass an area it reaches would make
    // quadratic in the areas.
    bool changed = true;
    for (int pass = 0; changed && pass < 2; ++pass) {
      changed = false;
      for (const core::RangeRef& m : merges) {
        if (!m.overlaps(range)) continue;
        const core::RangeRef grown = range.bounding(m);
        if (grown != range) {
          range = grown;
          changed = true;
        }
      }
    }
    if (changed) {
      if (!orders) orders = merge_orders_of(merges);
      range = grown_over(range, merges, *orders, held);
    }
    held_range = range;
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
