// The dependency graph: registration, withdrawal, compaction of the interval indexes, and the
// dependents queries.

#include "calc/graph.hpp"

#include <algorithm>
#include <utility>

#include "calc/recalc.hpp"
#include "calc/scan.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

// ---- IntervalIndex ----

template <class E>
void IntervalIndex<E>::add(const E& e) {
  auto it = std::lower_bound(entries.begin(), entries.end(), e);
  if (it != entries.end() && *it == e) {
    const std::size_t i = static_cast<std::size_t>(it - entries.begin());
    if (dead[i] != 0) {
      dead[i] = 0;
      --dead_count;
    }
    return;
  }
  pending.insert(e);
}

template <class E>
void IntervalIndex<E>::remove(const E& e) {
  auto it = std::lower_bound(entries.begin(), entries.end(), e);
  if (it != entries.end() && *it == e) {
    const std::size_t i = static_cast<std::size_t>(it - entries.begin());
    if (dead[i] == 0) {
      dead[i] = 1;
      ++dead_count;
    }
    return;
  }
  pending.erase(e);
}

template <class E>
void IntervalIndex<E>::rebuild() {
  std::vector<E> live;
  live.reserve(entries.size() - dead_count + pending.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (dead[i] == 0) live.push_back(entries[i]);
  }
  live.insert(live.end(), pending.begin(), pending.end());
  std::sort(live.begin(), live.end());
  pending.clear();
  entries = std::move(live);
  dead.assign(entries.size(), 0);
  dead_count = 0;
  std::size_t x = 1;
  while (x < entries.size()) x *= 2;
  max_bottom.assign(2 * x, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) max_bottom[x + i] = entries[i].bottom;
  for (std::size_t k = x - 1; k >= 1; --k) max_bottom[k] = std::max(max_bottom[2 * k], max_bottom[2 * k + 1]);
  max_bottom[0] = 0;
}

template <class E>
bool IntervalIndex<E>::compact() {
  const std::size_t n = entries.size();
  if (pending.size() > PENDING_LIMIT || dead_count > std::max(DEAD_FLOOR, n / 2)) {
    rebuild();
    return true;
  }
  return false;
}

template struct IntervalIndex<ColumnEntry>;
template struct IntervalIndex<AreaEntry>;

// ---- DependentSet ----

bool DependentSet::insert(const CellKey& k) {
  if (set_) return set_->insert(k).second;
  if (std::find(list_.begin(), list_.end(), k) != list_.end()) return false;
  if (list_.size() < LIST_LIMIT) {
    list_.push_back(k);
    return true;
  }
  set_ = std::make_unique<CellSet>();
  set_->insert(list_.begin(), list_.end());
  list_ = {};
  return set_->insert(k).second;
}

bool DependentSet::erase(const CellKey& k) {
  if (set_) {
    const bool gone = set_->erase(k) > 0;
    if (set_->empty()) set_.reset();
    return gone;
  }
  auto it = std::find(list_.begin(), list_.end(), k);
  if (it == list_.end()) return false;
  *it = list_.back();
  list_.pop_back();
  return true;
}

// ---- Classification ----

ClassifiedRefs classify_references(const RefList& precedents) {
  ClassifiedRefs out;
  for (const SheetRange& r : precedents) {
    if (r.top == r.bottom && r.left == r.right) {
      out.cells.push_back(CellKey{r.sheet, r.top, r.left});
    } else if (r.right - r.left < COLUMN_SPLIT_LIMIT) {
      for (std::uint32_t c = r.left; c <= r.right; ++c) out.columns.push_back({r.sheet, c, r.top, r.bottom});
    } else {
      out.areas.push_back({r.sheet, r.top, r.left, r.bottom, r.right});
    }
  }
  auto dedupe = [](auto& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  dedupe(out.cells);
  dedupe(out.columns);
  dedupe(out.areas);
  return out;
}

// ---- Registration ----

void remove_precedents(DependencyGraph& graph, const CellKey& formula) {
  auto found = graph.precedents.find(formula);
  if (found == graph.precedents.end()) return;
  const Registration reg = std::move(found->second);
  graph.precedents.erase(found);
  const ClassifiedRefs refs = classify_references(reg.precedents);
  for (const CellKey& c : refs.cells) {
    auto it = graph.cell_dependents.find(c);
    if (it == graph.cell_dependents.end()) continue;
    it->second.erase(formula);
    if (it->second.empty()) graph.cell_dependents.erase(it);
  }
  for (const auto& p : refs.columns) {
    const SheetColumn key{p.sheet, p.col};
    auto it = graph.column_index.find(key);
    if (it == graph.column_index.end()) continue;
    it->second.remove(ColumnEntry{p.top, p.bottom, formula});
    graph.dirty_columns.insert(key);
  }
  for (const auto& a : refs.areas) {
    auto it = graph.area_index.find(a.sheet);
    if (it == graph.area_index.end()) continue;
    it->second.remove(AreaEntry{a.top, a.bottom, a.left, a.right, formula});
    graph.dirty_sheets.insert(a.sheet);
  }
  graph.volatile_cells.erase(formula);
}

void set_precedents(DependencyGraph& graph, const CellKey& formula, RefList precedents, bool is_volatile) {
  remove_precedents(graph, formula);
  const ClassifiedRefs refs = classify_references(precedents);
  for (const CellKey& c : refs.cells) graph.cell_dependents[c].insert(formula);
  for (const auto& p : refs.columns) {
    const SheetColumn key{p.sheet, p.col};
    graph.column_index[key].add(ColumnEntry{p.top, p.bottom, formula});
    graph.dirty_columns.insert(key);
  }
  for (const auto& a : refs.areas) {
    graph.area_index[a.sheet].add(AreaEntry{a.top, a.bottom, a.left, a.right, formula});
    graph.dirty_sheets.insert(a.sheet);
  }
  if (is_volatile) graph.volatile_cells.insert(formula);
  graph.precedents[formula] = Registration{std::move(precedents), is_volatile};
}

void compact_indexes(DependencyGraph& graph) {
  auto columns = std::move(graph.dirty_columns);
  graph.dirty_columns.clear();
  for (const SheetColumn& key : columns) {
    auto it = graph.column_index.find(key);
    if (it == graph.column_index.end()) continue;
    it->second.compact();
    if (it->second.is_empty()) graph.column_index.erase(it);
  }
  auto sheets = std::move(graph.dirty_sheets);
  graph.dirty_sheets.clear();
  for (std::uint64_t s : sheets) {
    auto it = graph.area_index.find(s);
    if (it == graph.area_index.end()) continue;
    it->second.compact();
    if (it->second.is_empty()) graph.area_index.erase(it);
  }
}

void rebuild_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook) {
  graph = DependencyGraph{};
  // Every formula is new here, so the interval entries go straight into the sorted lists, which are
  // sorted once at the end instead of passing through the pending sets.
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    for (const model::CellEntry& entry : model::all_cells(workbook.sheets[s]->cells)) {
      if (!entry.cell.formula) continue;
      const model::SharedExpr tree = model::formula_expr(*entry.cell.formula);
      if (!tree) continue;
      ScanResult scan = scan_volatile(*tree, s, workbook);
      const CellKey formula{s, entry.row, entry.col};
      const ClassifiedRefs refs = classify_references(scan.precedents);
      for (const CellKey& c : refs.cells) graph.cell_dependents[c].insert(formula);
      for (const auto& p : refs.columns) {
        graph.column_index[SheetColumn{p.sheet, p.col}].entries.push_back(ColumnEntry{p.top, p.bottom, formula});
      }
      for (const auto& a : refs.areas) {
        graph.area_index[a.sheet].entries.push_back(AreaEntry{a.top, a.bottom, a.left, a.right, formula});
      }
      if (scan.is_volatile) graph.volatile_cells.insert(formula);
      graph.precedents[formula] = Registration{std::move(scan.precedents), scan.is_volatile};
    }
  }
  for (auto& [key, index] : graph.column_index) {
    index.dead.assign(index.entries.size(), 0);
    index.rebuild();
  }
  for (auto& [key, index] : graph.area_index) {
    index.dead.assign(index.entries.size(), 0);
    index.rebuild();
  }
}

void rebuild_dependency_graph(CalcState& calc, const model::Workbook& workbook) {
  rebuild_dependency_graph(calc.graph, workbook);
}

// ---- Queries ----

void direct_dependents(const DependencyGraph& graph, std::uint64_t sheet, std::uint32_t row, std::uint32_t col,
                       std::vector<CellKey>& out) {
  if (auto it = graph.cell_dependents.find(CellKey{sheet, row, col}); it != graph.cell_dependents.end()) {
    it->second.append_to(out);
  }
  if (auto it = graph.column_index.find(SheetColumn{sheet, col}); it != graph.column_index.end()) {
    it->second.query(row, row, [&](const ColumnEntry& e) { out.push_back(e.dependent); });
  }
  if (auto it = graph.area_index.find(sheet); it != graph.area_index.end()) {
    it->second.query(row, row, [&](const AreaEntry& e) {
      if (e.left <= col && col <= e.right) out.push_back(e.dependent);
    });
  }
}

void range_dependents(const DependencyGraph& graph, std::uint64_t sheet, const core::RangeRef& rect,
                      std::vector<CellKey>& out) {
  const std::uint32_t top = rect.start.row, bottom = rect.end.row, left = rect.start.col, right = rect.end.col;
  if (rect.cell_count() > RANGE_PROBE_LIMIT) {
    for (const auto& [key, deps] : graph.cell_dependents) {
      if (key.sheet == sheet && rect.contains(core::CellRef{key.row, key.col})) deps.append_to(out);
    }
  } else {
    for (std::uint32_t r = top; r <= bottom; ++r) {
      for (std::uint32_t c = left; c <= right; ++c) {
        if (auto it = graph.cell_dependents.find(CellKey{sheet, r, c}); it != graph.cell_dependents.end()) {
          it->second.append_to(out);
        }
      }
    }
  }
  auto query_column = [&](const IntervalIndex<ColumnEntry>& index) {
    index.query(top, bottom, [&](const ColumnEntry& e) { out.push_back(e.dependent); });
  };
  if (graph.column_index.size() < rect.cols()) {
    for (const auto& [key, index] : graph.column_index) {
      if (key.sheet == sheet && key.col >= left && key.col <= right) query_column(index);
    }
  } else {
    for (std::uint32_t c = left; c <= right; ++c) {
      if (auto it = graph.column_index.find(SheetColumn{sheet, c}); it != graph.column_index.end()) query_column(it->second);
    }
  }
  if (auto it = graph.area_index.find(sheet); it != graph.area_index.end()) {
    it->second.query(top, bottom, [&](const AreaEntry& e) {
      if (e.left <= right && e.right >= left) out.push_back(e.dependent);
    });
  }
}

RefList direct_precedents(const DependencyGraph& graph, const CellKey& formula) {
  auto it = graph.precedents.find(formula);
  return it == graph.precedents.end() ? RefList{} : it->second.precedents;
}

}  // namespace quorvel::calc
