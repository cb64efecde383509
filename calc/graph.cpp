// The dependency graph: registration, withdrawal, compaction of the interval indexes, and the
// dependents queries.

#include "calc/graph.hpp"
#include "calc/used_extents.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "calc/cell_eval.hpp"
#include "calc/graph_build.hpp"
#include "calc/recalc.hpp"
#include "core/run_tasks.hpp"
#include "calc/scan.hpp"
#include "core/processors.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

// Inserting into a large map waits on memory at every key: the slot of the key this many insertions
// ahead is asked for while the one in hand is inserted.
constexpr std::size_t PREFETCH_AHEAD = 16;

}  // namespace

// ---- IntervalIndex ----

std::uint64_t next_index_stamp() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class E>
void IntervalIndex<E>::add(const E& e) {
  stamp = next_index_stamp();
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
  stamp = next_index_stamp();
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
  if (dead_count == 0 && pending.empty()) {
    // Every entry stays (entries filled in bulk): sorted where they are, without a second copy. Bulk
    // entries come in the order of their formulas, which for a column filled down is often sorted.
    if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
  } else {
    std::vector<E> live;
    live.reserve(entries.size() - dead_count + pending.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (dead[i] == 0) live.push_back(entries[i]);
    }
    live.insert(live.end(), pending.begin(), pending.end());
    std::sort(live.begin(), live.end());
    pending.clear();
    entries = std::move(live);
  }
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

// ---- PackedMap ----

void PackedMap::reserve(std::size_t n) {
  const std::size_t want = std::max<std::size_t>(8, (n * 5 + 3) / 4);
  if (want > slots_.size()) rehash(want);
}

const std::uint64_t* PackedMap::find(std::uint64_t key) const {
  if (size_ == 0 || key == PACKED_NONE) return nullptr;
  for (std::size_t i = home(key);; i = after(i)) {
    if (slots_[i].key == key) return &slots_[i].value;
    if (slots_[i].key == PACKED_NONE) return nullptr;
  }
}

std::pair<std::uint64_t*, bool> PackedMap::insert(std::uint64_t key, std::uint64_t value) {
  if (slots_.empty() || (size_ + 1) * 5 > slots_.size() * 4) rehash(slots_.empty() ? 8 : 2 * slots_.size());
  for (std::size_t i = home(key);; i = after(i)) {
    if (slots_[i].key == key) return {&slots_[i].value, false};
    if (slots_[i].key == PACKED_NONE) {
      slots_[i] = Slot{key, value};
      ++size_;
      return {&slots_[i].value, true};
    }
  }
}

bool PackedMap::erase(std::uint64_t key) {
  if (size_ == 0 || key == PACKED_NONE) return false;
  std::size_t i = home(key);
  while (slots_[i].key != key) {
    if (slots_[i].key == PACKED_NONE) return false;
    i = after(i);
  }
  // Backward-shift deletion: later entries of the probe run move up so no gap breaks a run.
  std::size_t gap = i;
  for (std::size_t j = after(i); slots_[j].key != PACKED_NONE; j = after(j)) {
    const std::size_t h = home(slots_[j].key);
    const bool movable = gap <= j ? (h <= gap || h > j) : (h <= gap && h > j);
    if (movable) {
      slots_[gap] = slots_[j];
      gap = j;
    }
  }
  slots_[gap] = Slot{};
  --size_;
  return true;
}

void PackedMap::rehash(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  // The slots are read at random: a large table sits on huge pages, advised before it is first written.
  slots_.reserve(capacity);
  core::advise_huge_pages(slots_.data(), capacity * sizeof(Slot));
  slots_.assign(capacity, Slot{});
  for (const Slot& s : old) {
    if (s.key == PACKED_NONE) continue;
    std::size_t i = home(s.key);
    while (slots_[i].key != PACKED_NONE) i = after(i);
    slots_[i] = s;
  }
}

// ---- RegistrationMap ----

std::optional<RegistrationView> RegistrationMap::find(const CellKey& k) const {
  const std::uint64_t* word = keys_.find(pack_cell_key(k));
  if (word == nullptr) return std::nullopt;
  return view(*word);
}

void RegistrationMap::reserve(std::size_t formulas, std::size_t references) {
  keys_.reserve(formulas);
  pool_.reserve(references);
}

void RegistrationMap::set(const CellKey& k, const RefList& precedents, bool is_volatile) {
  set(k, precedents.data(), precedents.size(), is_volatile);
}

void RegistrationMap::set(const CellKey& k, const SheetRange* first, std::size_t count, bool is_volatile) {
  const std::uint64_t key = pack_cell_key(k);
  if (key == PACKED_NONE) return;
  if (pool_.size() + count > UINT32_MAX) compact_pool();
  const std::uint64_t word = (std::uint64_t(pool_.size()) << 32) | (std::uint64_t(count) << 1) | (is_volatile ? 1u : 0u);
  pool_.insert(pool_.end(), first, first + count);
  auto [slot, added] = keys_.insert(key, word);
  if (!added) {
    pool_garbage_ += view(*slot).count;
    *slot = word;
  }
}

std::optional<std::pair<RefList, bool>> RegistrationMap::take(const CellKey& k) {
  const std::uint64_t key = pack_cell_key(k);
  const std::uint64_t* word = keys_.find(key);
  if (word == nullptr) return std::nullopt;
  const RegistrationView v = view(*word);
  std::pair<RefList, bool> out{v.precedents(), v.is_volatile};
  pool_garbage_ += v.count;
  keys_.erase(key);
  if (keys_.empty()) {
    pool_.clear();
    pool_garbage_ = 0;
  } else if (pool_garbage_ > 1024 && pool_garbage_ * 2 > pool_.size()) {
    compact_pool();
  }
  return out;
}

void RegistrationMap::clear() {
  keys_.clear();
  pool_ = {};
  pool_garbage_ = 0;
}

void RegistrationMap::compact_pool() {
  std::vector<SheetRange> fresh;
  fresh.reserve(pool_.size() - pool_garbage_);
  for (PackedMap::Slot& slot : keys_.slots_for_values()) {
    if (slot.key == PACKED_NONE) continue;
    const RegistrationView v = view(slot.value);
    slot.value = (std::uint64_t(fresh.size()) << 32) | (slot.value & 0xFFFFFFFFull);
    fresh.insert(fresh.end(), v.first, v.first + v.count);
  }
  pool_ = std::move(fresh);
  pool_garbage_ = 0;
}

// ---- CellDependents ----

void CellDependents::clear() {
  map_.clear();
  sets_ = {};
  free_sets_ = {};
}

void CellDependents::add(const CellKey& cell, const CellKey& formula) {
  add_packed(pack_cell_key(cell), pack_cell_key(formula));
}

void CellDependents::add_packed(std::uint64_t key, std::uint64_t dep) {
  if (key == PACKED_NONE || dep == PACKED_NONE) return;
  auto [slot, added] = map_.insert(key, dep);
  if (added || *slot == dep) return;
  if ((*slot & SET_TAG) != 0) {
    sets_[*slot & ~SET_TAG].insert(unpack_cell_key(dep));
    return;
  }
  // A second formula names the cell: move both into a set.
  std::uint32_t index;
  if (!free_sets_.empty()) {
    index = free_sets_.back();
    free_sets_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(sets_.size());
    sets_.emplace_back();
  }
  sets_[index].insert(unpack_cell_key(*slot));
  sets_[index].insert(unpack_cell_key(dep));
  *slot = SET_TAG | index;
}

void CellDependents::add_packed_all(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) {
  for (std::size_t i = 0; i < std::min(PREFETCH_AHEAD, pairs.size()); ++i) map_.prefetch(pairs[i].first);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + PREFETCH_AHEAD < pairs.size()) map_.prefetch(pairs[i + PREFETCH_AHEAD].first);
    add_packed(pairs[i].first, pairs[i].second);
  }
}

void CellDependents::remove(const CellKey& cell, const CellKey& formula) {
  const std::uint64_t key = pack_cell_key(cell);
  std::uint64_t* slot = map_.find(key);
  if (slot == nullptr) return;
  if ((*slot & SET_TAG) == 0) {
    if (*slot == pack_cell_key(formula)) map_.erase(key);
    return;
  }
  const auto index = static_cast<std::uint32_t>(*slot & ~SET_TAG);
  DependentSet& set = sets_[index];
  set.erase(formula);
  if (set.size() > 1) return;
  // One formula left: it goes back into the slot.
  std::vector<CellKey> left;
  set.append_to(left);
  set = DependentSet();
  free_sets_.push_back(index);
  if (left.empty()) {
    map_.erase(key);
  } else {
    *slot = pack_cell_key(left.front());
  }
}

void CellDependents::append_word(std::uint64_t word, std::vector<CellKey>& out) const {
  if ((word & SET_TAG) != 0) {
    sets_[word & ~SET_TAG].append_to(out);
  } else {
    out.push_back(unpack_cell_key(word));
  }
}

void CellDependents::append_dependents(const CellKey& cell, std::vector<CellKey>& out) const {
  if (const std::uint64_t* word = map_.find(pack_cell_key(cell))) append_word(*word, out);
}

std::size_t CellDependents::bytes() const {
  return map_.bytes() + sets_.capacity() * sizeof(DependentSet) + free_sets_.capacity() * sizeof(std::uint32_t);
}

// ---- Classification ----

ClassifiedRefs classify_references(const RefList& precedents) {
  ClassifiedRefs out;
  classify_references(precedents, out);
  return out;
}

void classify_references(const RefList& precedents, ClassifiedRefs& out) {
  classify_references(precedents.data(), precedents.size(), out);
}

void classify_references(const SheetRange* first, std::size_t count, ClassifiedRefs& out) {
  out.cells.clear();
  out.columns.clear();
  out.areas.clear();
  for (const SheetRange& r : std::span(first, count)) {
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
}

// ---- Registration ----

void remove_precedents(DependencyGraph& graph, const CellKey& formula) {
  std::optional<std::pair<RefList, bool>> reg = graph.precedents.take(formula);
  if (!reg) return;
  const ClassifiedRefs refs = classify_references(reg->first);
  for (const CellKey& c : refs.cells) graph.cell_dependents.remove(c, formula);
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
  if (pack_cell_key(formula) == PACKED_NONE) return;  // not a cell of any sheet
  const ClassifiedRefs refs = classify_references(precedents);
  for (const CellKey& c : refs.cells) graph.cell_dependents.add(c, formula);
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
  graph.precedents.set(formula, precedents, is_volatile);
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

namespace {

// Formulas scanned together, then registered together in their order.
constexpr std::size_t SCAN_RUN = 4096;

// A run's lists, in pages of their own, exactly as large as they need: given back to the system as
// soon as the run is let go, while the graph they are copied into grows.
class MappedRanges {
 public:
  MappedRanges() = default;
  explicit MappedRanges(std::span<const SheetRange> ranges) : size_(ranges.size()) {
    if (ranges.empty()) return;
    void* p = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<SheetRange*>(p);
    std::uninitialized_copy(ranges.begin(), ranges.end(), data_);
  }
  MappedRanges(const MappedRanges&) = delete;
  MappedRanges& operator=(const MappedRanges&) = delete;
  MappedRanges& operator=(MappedRanges&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~MappedRanges() { reset(); }

  const SheetRange* data() const { return data_; }
  std::size_t size() const { return size_; }
  void reset() {
    if (data_ != nullptr) munmap(data_, bytes());
    data_ = nullptr;
    size_ = 0;
  }

 private:
  static_assert(std::is_trivially_copyable_v<SheetRange> && std::is_trivially_destructible_v<SheetRange>);
  std::size_t bytes() const { return size_ * sizeof(SheetRange); }
  SheetRange* data_ = nullptr;
  std::size_t size_ = 0;
};

// What the scan of a run of consecutive listed formulas gives, in the formulas' order. Each part of
// the graph classifies the lists again rather than the run keeping what it takes from them: that
// costs less than the room it would take.
struct ScannedRun {
  MappedRanges precedents;            // the formulas' lists one after another
  std::vector<std::uint32_t> shapes;  // per formula: list length << 1 | volatile flag
  std::size_t named = 0;              // single cells, as many as the map of referenced cells receives
  std::atomic<unsigned> readers{0};   // parts of the graph still to pass the run; the last lets it go
};

// The formulas a build registers as three lists side by side.
struct ListedLists {
  const std::vector<CellKey>& keys;
  const std::vector<const Expr*>& trees;
  const std::vector<TreeShift>& shifts;
  std::size_t size() const { return keys.size(); }
  const CellKey& key(std::size_t i) const { return keys[i]; }
  const Expr& tree(std::size_t i) const { return *trees[i]; }
  const TreeShift& shift(std::size_t i) const { return shifts[i]; }
};

// The same read from the cells of a pass, which hold each formula's key, tree and shift.
struct ListedEntries {
  std::span<const PassCells::Entry> entries;
  std::size_t size() const { return entries.size(); }
  const CellKey& key(std::size_t i) const { return entries[i].key; }
  const Expr& tree(std::size_t i) const { return *entries[i].tree; }
  const TreeShift& shift(std::size_t i) const { return entries[i].shift; }
};

// `lists` is the scanning thread's own, reused from run to run.
template <class Listed>
void scan_run(const model::Workbook& workbook, const Listed& listed, std::size_t first, std::size_t last,
              ScannedRun& out, std::vector<SheetRange>& lists) {
  out.shapes.reserve(last - first);
  lists.clear();
  ScanResult scan;      // reused from formula to formula
  ClassifiedRefs refs;  // reused likewise
  RepeatedScans scans;  // a fill group's tree is walked once
  for (std::size_t i = first; i < last; ++i) {
    scans.scan_into(listed.tree(i), listed.key(i).sheet, workbook, scan, listed.shift(i));
    classify_references(scan.precedents, refs);
    for (const CellKey& c : refs.cells) {
      if (pack_cell_key(c) != PACKED_NONE) ++out.named;
    }
    lists.insert(lists.end(), scan.precedents.begin(), scan.precedents.end());
    out.shapes.push_back(static_cast<std::uint32_t>(scan.precedents.size() << 1) | (scan.is_volatile ? 1u : 0u));
  }
  out.precedents = MappedRanges(lists);
}

// Calls f(formula index, its list, its length, whether it is volatile) for the formulas of the
// runs, in order. The last of the runs' readers to pass a run frees it, so that the runs, which take
// about as much room as the graph they make, are never held whole beside it.
template <class F>
void for_each_scanned(std::vector<ScannedRun>& runs, F&& f) {
  std::size_t i = 0;
  for (ScannedRun& run : runs) {
    const SheetRange* list = run.precedents.data();
    for (const std::uint32_t shape : run.shapes) {
      f(i++, list, std::size_t(shape >> 1), (shape & 1) != 0);
      list += shape >> 1;
    }
    if (run.readers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      run.precedents.reset();
      std::vector<std::uint32_t>().swap(run.shapes);
    }
  }
}

// Below this many formulas the trees a graph build lets go are left to the allocator.
constexpr std::size_t TRIM_AFTER_FORMULAS = 10'000;

// Registers the listed formulas, every one of them new. The scans, independent of one another, run
// on up to `threads` threads, a run of formulas at a time; the graph's parts are then filled from
// the runs in the formulas' order, each part on a thread of its own, so that every map and list
// receives exactly the insertions, in exactly the order, of registering the formulas one by one.
// With `release`, the list the keys, trees and shifts come from, the trees and shifts are let go
// once scanned.
template <class Listed>
void register_all(DependencyGraph& graph, const model::Workbook& workbook, const Listed& listed, unsigned threads,
                  RegisteredFormulas* release = nullptr) {
  graph = DependencyGraph{};
  const std::size_t formula_count = listed.size();
  const auto keys = [&listed](std::size_t i) -> const CellKey& { return listed.key(i); };
  std::vector<ScannedRun> runs((formula_count + SCAN_RUN - 1) / SCAN_RUN);
  std::vector<std::vector<SheetRange>> lists(std::max(threads, 1u));
  core::run_tasks(threads, runs.size(), [&](unsigned worker, std::size_t r) {
    scan_run(workbook, listed, r * SCAN_RUN, std::min(formula_count, (r + 1) * SCAN_RUN), runs[r], lists[worker]);
  });
  lists = {};
  if (release != nullptr) {
    std::vector<const formula::Expr*>().swap(release->trees);
    std::vector<TreeShift>().swap(release->shifts);
  }
#ifdef __GLIBC__
  // What the heap holds free (the lists let go, what the workbook's load left) goes back to the
  // system now, not when the heap's top is next free. The trim walks the whole heap, so only a book
  // of many formulas pays for it.
  if (formula_count >= TRIM_AFTER_FORMULAS) malloc_trim(0);
#endif
  constexpr unsigned PARTS = 3;
  std::size_t references = 0;
  std::size_t named = 0;
  for (ScannedRun& run : runs) {
    references += run.precedents.size();
    named += run.named;
    run.readers.store(PARTS, std::memory_order_relaxed);
  }
  auto register_precedents = [&] {
    graph.precedents.reserve(formula_count, references);
    for_each_scanned(runs, [&](std::size_t i, const SheetRange* list, std::size_t count, bool is_volatile) {
      if (i + PREFETCH_AHEAD < formula_count) graph.precedents.prefetch(keys(i + PREFETCH_AHEAD));
      if (is_volatile) graph.volatile_cells.insert(keys(i));
      graph.precedents.set(keys(i), list, count, is_volatile);
    });
  };
  // The single-cell references go in once all are known, so that the map of referenced cells is
  // sized once.
  auto register_cells = [&] {
    graph.cell_dependents.reserve(named);
    ClassifiedRefs refs;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;  // (cell, formula), inserted in batches
    constexpr std::size_t BATCH = 4096;
    pairs.reserve(BATCH + 64);
    for_each_scanned(runs, [&](std::size_t i, const SheetRange* list, std::size_t count, bool) {
      classify_references(list, count, refs);
      const std::uint64_t formula = pack_cell_key(keys(i));
      for (const CellKey& c : refs.cells) pairs.emplace_back(pack_cell_key(c), formula);
      if (pairs.size() >= BATCH) {
        graph.cell_dependents.add_packed_all(pairs);
        pairs.clear();
      }
    });
    graph.cell_dependents.add_packed_all(pairs);
  };
  // The interval entries go straight into the sorted lists, which are sorted once at the end instead
  // of passing through the pending sets.
  auto register_intervals = [&] {
    ClassifiedRefs refs;
    for_each_scanned(runs, [&](std::size_t i, const SheetRange* list, std::size_t count, bool) {
      classify_references(list, count, refs);
      const CellKey& formula = keys(i);
      for (const auto& p : refs.columns) {
        graph.column_index[SheetColumn{p.sheet, p.col}].entries.push_back(ColumnEntry{p.top, p.bottom, formula});
      }
      for (const auto& a : refs.areas) {
        graph.area_index[a.sheet].entries.push_back(AreaEntry{a.top, a.bottom, a.left, a.right, formula});
      }
    });
    for (auto& [key, index] : graph.column_index) {
      index.dead.assign(index.entries.size(), 0);
      index.rebuild();
    }
    for (auto& [key, index] : graph.area_index) {
      index.dead.assign(index.entries.size(), 0);
      index.rebuild();
    }
  };
  core::run_tasks(runs.size() > 1 ? threads : 1, PARTS, [&](unsigned, std::size_t part) {
    if (part == 0) {
      register_precedents();
    } else if (part == 1) {
      register_cells();
    } else {
      register_intervals();
    }
  });
}

void rebuild_graph(DependencyGraph& graph, const model::Workbook& workbook, RegisteredFormulas* out) {
  RegisteredFormulas listed;
  list_registered_formulas(workbook, listed);
  register_all(graph, workbook, ListedLists{listed.keys, listed.trees, listed.shifts}, 1);
  if (out != nullptr) *out = std::move(listed);
}

}  // namespace

void list_registered_formulas(const model::Workbook& workbook, RegisteredFormulas& out,
                              const std::vector<std::uint8_t>* bare) {
  out = RegisteredFormulas{};
  // The stores are passed in pieces of consecutive bands, straight over their rows: counted, then
  // listed into their places, on a thread for every 100,000 cells.
  constexpr std::uint32_t PIECE_BANDS = 64;
  struct Piece {
    std::size_t sheet;
    std::uint32_t first_band;  // the bands first_band ... first_band + PIECE_BANDS - 1
    std::size_t count = 0;     // formula cells
    std::size_t at = 0;        // their first place in the lists
    std::vector<formula::ExprPtr> parsed;
  };
  std::vector<Piece> pieces;
  std::uint64_t cells = 0;
  const std::size_t sheet_count = workbook.sheets.size();
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& marks = bare != nullptr ? *bare : none;
  for (std::size_t s = next_unmarked(marks, 0, sheet_count); s < sheet_count;
       s = next_unmarked(marks, s + 1, sheet_count)) {
    const model::CellStore& store = workbook.sheets[s]->cells;
    if (store.empty()) continue;
    cells += store.len();
    const std::uint32_t first = store.bands().front().first / PIECE_BANDS;
    const std::uint32_t last = store.bands().back().first / PIECE_BANDS;
    for (std::uint32_t p = first; p <= last; ++p) pieces.push_back(Piece{s, p * PIECE_BANDS, 0, 0, {}});
  }
  constexpr std::uint64_t CELLS_PER_THREAD = 100'000;
  const unsigned threads =
      static_cast<unsigned>(std::clamp<std::uint64_t>(cells / CELLS_PER_THREAD, 1, core::usable_processors()));
  const auto each_cell = [&](const Piece& piece, auto&& visit) {
    const model::BandMap& bands = workbook.sheets[piece.sheet]->cells.bands();
    const std::uint64_t end = std::uint64_t(piece.first_band) + PIECE_BANDS;
    for (auto it = bands.lower_bound(piece.first_band); it != bands.end() && it->first < end; ++it) {
      for (std::uint32_t r = 0; r < model::BAND_ROWS; ++r) {
        for (const auto& [col, cell] : it->second->rows[r]) visit(it->first * model::BAND_ROWS + r, col, cell);
      }
    }
  };
  core::run_tasks(threads, pieces.size(), [&](unsigned, std::size_t i) {
    each_cell(pieces[i], [&](std::uint32_t, std::uint32_t, const model::Cell& cell) {
      if (cell.formula) ++pieces[i].count;
    });
  });
  std::size_t formula_count = 0;
  for (Piece& piece : pieces) {
    piece.at = formula_count;
    formula_count += piece.count;
  }
  out.keys.resize(formula_count);
  out.trees.resize(formula_count);
  out.shifts.resize(formula_count);
  out.formulas.resize(formula_count);
  // A formula that is not registered (its text does not parse, or its key cannot be packed) leaves
  // a place without a tree, closed up below.
  core::run_tasks(threads, pieces.size(), [&](unsigned, std::size_t i) {
    Piece& piece = pieces[i];
    std::size_t at = piece.at;
    each_cell(piece, [&](std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
      if (!cell.formula) return;
      const std::size_t place = at++;
      const CellKey formula{piece.sheet, row, col};
      if (pack_cell_key(formula) == PACKED_NONE) return;
      // The formula's own tree when it has one (no reference count touched), else its text parsed.
      const Expr* tree = cell.formula->tree.get();
      bool parsed = false;
      if (tree == nullptr) {
        formula::ExprPtr own = model::formula_expr(*cell.formula);
        if (!own) return;
        tree = own.get();
        piece.parsed.push_back(std::move(own));
        parsed = true;
      }
      out.keys[place] = formula;
      out.trees[place] = tree;
      out.shifts[place] = parsed ? TreeShift{} : shift_of(*cell.formula);
      out.formulas[place] = cell.formula.get();
    });
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < formula_count; ++i) {
    if (out.trees[i] == nullptr) continue;
    if (kept != i) {
      out.keys[kept] = out.keys[i];
      out.trees[kept] = out.trees[i];
      out.shifts[kept] = out.shifts[i];
      out.formulas[kept] = out.formulas[i];
    }
    ++kept;
  }
  out.keys.resize(kept);
  out.trees.resize(kept);
  out.shifts.resize(kept);
  out.formulas.resize(kept);
  for (Piece& piece : pieces) {
    for (formula::ExprPtr& tree : piece.parsed) out.parsed.push_back(std::move(tree));
  }
}

void build_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook, const RegisteredFormulas& listed,
                            unsigned threads) {
  register_all(graph, workbook, ListedLists{listed.keys, listed.trees, listed.shifts}, std::max(threads, 1u));
}

void build_dependency_graph_releasing(DependencyGraph& graph, const model::Workbook& workbook,
                                      RegisteredFormulas& listed, unsigned threads) {
  std::vector<const model::Formula*>().swap(listed.formulas);
  register_all(graph, workbook, ListedLists{listed.keys, listed.trees, listed.shifts}, std::max(threads, 1u), &listed);
  std::vector<CellKey>().swap(listed.keys);
}

void build_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook,
                            std::span<const PassCells::Entry> listed, unsigned threads) {
  register_all(graph, workbook, ListedEntries{listed}, std::max(threads, 1u));
}

void rebuild_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook) {
  rebuild_graph(graph, workbook, nullptr);
}

void rebuild_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook, RegisteredFormulas& out) {
  rebuild_graph(graph, workbook, &out);
}

void rebuild_dependency_graph(CalcState& calc, const model::Workbook& workbook) {
  rebuild_dependency_graph(calc.graph, workbook);
}

// ---- Queries ----

void direct_dependents(const DependencyGraph& graph, std::uint64_t sheet, std::uint32_t row, std::uint32_t col,
                       std::vector<CellKey>& out, std::size_t* by_cell) {
  const std::size_t before = out.size();
  graph.cell_dependents.append_dependents(CellKey{sheet, row, col}, out);
  if (by_cell != nullptr) *by_cell = out.size() - before;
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
    graph.cell_dependents.for_each_cell([&](const CellKey& key, const auto& append) {
      if (key.sheet == sheet && rect.contains(core::CellRef{key.row, key.col})) append(out);
    });
  } else {
    for (std::uint32_t r = top; r <= bottom; ++r) {
      for (std::uint32_t c = left; c <= right; ++c) {
        graph.cell_dependents.append_dependents(CellKey{sheet, r, c}, out);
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
  const std::optional<RegistrationView> reg = graph.precedents.find(formula);
  return reg ? reg->precedents() : RefList{};
}

}  // namespace quorvel::calc
