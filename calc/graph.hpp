#pragma once
// The dependency graph of an open workbook: for every formula cell the rectangles its formula reads,
// indexed so that the formulas reading a given cell or rectangle are found quickly.
//
// Precedents are indexed by their shape: single cells in a hash map, ranges at most 64 columns wide
// as one interval entry per column, wider ranges (whole rows among them) as one interval entry per
// sheet. Interval indexes keep a sorted list with a max-bottom tree, a pending set for additions and
// dead flags for removals, so a batch of edits costs no re-sorting until `compact_indexes`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/context.hpp"
#include "core/cell_ref.hpp"

namespace quorvel::model {
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::calc {

struct CalcState;

inline constexpr std::uint32_t COLUMN_SPLIT_LIMIT = 64;
inline constexpr std::size_t PENDING_LIMIT = 32;
inline constexpr std::size_t DEAD_FLOOR = 32;
inline constexpr std::uint64_t RANGE_PROBE_LIMIT = 4096;

struct ColumnEntry {
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  CellKey dependent;
  friend bool operator==(const ColumnEntry&, const ColumnEntry&) = default;
  friend auto operator<=>(const ColumnEntry&, const ColumnEntry&) = default;
};

struct AreaEntry {
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  CellKey dependent;
  friend bool operator==(const AreaEntry&, const AreaEntry&) = default;
  friend auto operator<=>(const AreaEntry&, const AreaEntry&) = default;
};

// Entries whose rows overlap a span of rows.
template <class E>
struct IntervalIndex {
  std::vector<E> entries;                 // sorted, as of the last rebuild
  std::vector<std::uint8_t> dead;         // one flag per sorted entry
  std::vector<std::uint32_t> max_bottom;  // implicit tree, 2·X nodes
  std::size_t dead_count = 0;
  std::set<E> pending;                    // added since the last rebuild

  bool is_empty() const { return entries.size() == dead_count && pending.empty(); }
  // Calls visit(entry) for every live or pending entry whose rows overlap lo..hi.
  template <class F>
  void query(std::uint32_t lo, std::uint32_t hi, F&& visit) const;
  void add(const E& e);
  void remove(const E& e);
  // Rebuilds when the pending or dead entries pass their limits; gives whether it did.
  bool compact();
  void rebuild();
};

struct SheetColumn {
  std::uint64_t sheet = 0;
  std::uint32_t col = 0;
  friend bool operator==(const SheetColumn&, const SheetColumn&) = default;
  friend auto operator<=>(const SheetColumn&, const SheetColumn&) = default;
};
struct SheetColumnHash {
  std::size_t operator()(const SheetColumn& k) const { return static_cast<std::size_t>(seeded_hash(k.col, k.sheet)); }
};

struct Registration {
  RefList precedents;  // exactly as the scan produced them
  bool is_volatile = false;
};

struct ClassifiedRefs {
  std::vector<CellKey> cells;
  struct Column {
    std::uint64_t sheet;
    std::uint32_t col, top, bottom;
    friend bool operator==(const Column&, const Column&) = default;
    friend auto operator<=>(const Column&, const Column&) = default;
  };
  struct Area {
    std::uint64_t sheet;
    std::uint32_t top, left, bottom, right;
    friend bool operator==(const Area&, const Area&) = default;
    friend auto operator<=>(const Area&, const Area&) = default;
  };
  std::vector<Column> columns;
  std::vector<Area> areas;
};

// The formula cells that name one cell: a short list while there are few (the usual case), a hash
// set once there are many, so that neither registration nor withdrawal is quadratic.
class DependentSet {
 public:
  static constexpr std::size_t LIST_LIMIT = 16;

  DependentSet() = default;
  DependentSet(const DependentSet& o) : list_(o.list_), set_(o.set_ ? std::make_unique<CellSet>(*o.set_) : nullptr) {}
  DependentSet& operator=(const DependentSet& o) {
    if (this != &o) *this = DependentSet(o);
    return *this;
  }
  DependentSet(DependentSet&&) noexcept = default;
  DependentSet& operator=(DependentSet&&) noexcept = default;

  bool insert(const CellKey& k);
  bool erase(const CellKey& k);
  bool empty() const { return !set_ && list_.empty(); }
  std::size_t size() const { return set_ ? set_->size() : list_.size(); }
  template <class F>
  void for_each(F&& f) const {
    if (set_) {
      for (const CellKey& k : *set_) f(k);
    } else {
      for (const CellKey& k : list_) f(k);
    }
  }
  void append_to(std::vector<CellKey>& out) const {
    for_each([&](const CellKey& k) { out.push_back(k); });
  }

 private:
  std::vector<CellKey> list_;     // while there is no set
  std::unique_ptr<CellSet> set_;  // once there are many
};

struct DependencyGraph {
  CellMap<Registration> precedents;
  CellMap<DependentSet> cell_dependents;
  FlatMap<SheetColumn, IntervalIndex<ColumnEntry>, SheetColumnHash> column_index;
  FlatMap<std::uint64_t, IntervalIndex<AreaEntry>, SeededU64Hash> area_index;
  CellSet volatile_cells;
  FlatSet<SheetColumn, SheetColumnHash> dirty_columns;
  FlatSet<std::uint64_t, SeededU64Hash> dirty_sheets;
};

void rebuild_dependency_graph(CalcState& calc, const model::Workbook& workbook);
void rebuild_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook);
void set_precedents(DependencyGraph& graph, const CellKey& formula, RefList precedents, bool is_volatile);
void remove_precedents(DependencyGraph& graph, const CellKey& formula);
void compact_indexes(DependencyGraph& graph);
// Appends every formula cell whose precedents cover the cell (repeats possible).
void direct_dependents(const DependencyGraph& graph, std::uint64_t sheet, std::uint32_t row, std::uint32_t col,
                       std::vector<CellKey>& out);
// Appends every formula cell whose precedents touch the rectangle (repeats possible).
void range_dependents(const DependencyGraph& graph, std::uint64_t sheet, const core::RangeRef& rect,
                      std::vector<CellKey>& out);
RefList direct_precedents(const DependencyGraph& graph, const CellKey& formula);
ClassifiedRefs classify_references(const RefList& precedents);

// ---- IntervalIndex members ----

template <class E>
template <class F>
void IntervalIndex<E>::query(std::uint32_t lo, std::uint32_t hi, F&& visit) const {
  for (const E& e : pending) {
    if (e.top <= hi && e.bottom >= lo) visit(e);
  }
  // Only entries whose top is at most hi can overlap.
  const std::size_t d = static_cast<std::size_t>(
      std::upper_bound(entries.begin(), entries.end(), hi, [](std::uint32_t v, const E& e) { return v < e.top; }) -
      entries.begin());
  if (d == 0 || max_bottom.size() < 2) return;
  const std::size_t leaves = max_bottom.size() / 2;
  // Explicit stack of (node, first leaf, leaf count).
  struct Frame {
    std::size_t node, first, count;
  };
  Frame stack[64];
  std::size_t sp = 0;
  stack[sp++] = Frame{1, 0, leaves};
  while (sp > 0) {
    const Frame f = stack[--sp];
    if (f.node >= max_bottom.size() || f.first >= d || max_bottom[f.node] < lo) continue;
    if (f.count == 1) {
      const std::size_t i = f.first;
      if (i < entries.size() && i < dead.size() && dead[i] == 0 && entries[i].bottom >= lo) visit(entries[i]);
      continue;
    }
    const std::size_t half = f.count / 2;
    // Left half first: pushed last.
    if (f.first + half < d) stack[sp++] = Frame{2 * f.node + 1, f.first + half, half};
    stack[sp++] = Frame{2 * f.node, f.first, half};
  }
}

}  // namespace quorvel::calc
