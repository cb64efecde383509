// The dependency graph: registration, withdrawal, compaction of the interval indexes, and the
// dependents queries.
//
// Sections:
//   IntervalIndex
//   DependentSet
//   PackedMap
//   RegistrationMap
//   CellDependents
//   Classification
//   Registration
//   Queries

#include "calc/graph.hpp"
#include "calc/used_extents.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <span>
#include <type_traits>
#include <utility>

#include "calc/cell_eval.hpp"
#include "calc/formula_cells.hpp"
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

// The calling thread's processor time, for the build's phase lines under QUORVEL_PROFILE.
double graph_thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double graph_wall_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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

void PackedMap::order_by_slot(std::span<const std::uint64_t> keys, SlotOrder& out) {
  reserve(size_ + keys.size());
  out.order.resize(keys.size());
  out.homes.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) out.homes[i] = keys[i] == PACKED_NONE ? 0 : home(keys[i]);
  // One counting pass over stretches of about as many slots as a page holds: a batch's searches then
  // go through the map once, page after page, instead of jumping about it.
  constexpr std::size_t STRETCH_SLOTS = 256;
  const std::size_t stretches = std::max<std::size_t>(
      1, std::min((slots_.size() + STRETCH_SLOTS - 1) / STRETCH_SLOTS, keys.size()));
  const auto stretch = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned __int128>(out.homes[i]) * stretches / slots_.size());
  };
  out.counts.assign(stretches + 1, 0);
  for (std::size_t i = 0; i < keys.size(); ++i) ++out.counts[stretch(i) + 1];
  for (std::size_t b = 1; b <= stretches; ++b) out.counts[b] += out.counts[b - 1];
  for (std::size_t i = 0; i < keys.size(); ++i) out.order[out.counts[stretch(i)]++] = static_cast<std::uint32_t>(i);
}

std::pair<std::uint64_t*, bool> PackedMap::insert_at(std::uint64_t key, std::size_t start, std::uint64_t value) {
  for (std::size_t i = start;; i = after(i)) {
    if (slots_[i].key == key) return {&slots_[i].value, false};
    if (slots_[i].key == PACKED_NONE) {
      slots_[i] = Slot{key, value};
      ++size_;
      return {&slots_[i].value, true};
    }
  }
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

void RegistrationMap::append(const SheetRange& r, std::vector<PackedRange>& pool,
                             std::vector<SheetRange>& whole) const {
  if (PackedRange::fits(r)) {
    pool.push_back(PackedRange{r.top, r.bottom, static_cast<std::uint16_t>(r.left), static_cast<std::uint16_t>(r.right),
                               static_cast<std::uint32_t>(r.sheet)});
  } else {
    pool.push_back(PackedRange{static_cast<std::uint32_t>(whole.size()), 0, 0, 0, PackedRange::WHOLE});
    whole.push_back(r);
  }
}

std::uint64_t RegistrationMap::keep(const RegistrationView& list) {
  const std::size_t count = list.count;
  // Lists kept but not yet set would not survive a rewrite of the pool: past its limit, none is kept.
  if (pool_.size() + count > UINT32_MAX || whole_.size() + count > UINT32_MAX) {
    throw std::length_error("too many precedents to register");
  }
  const std::uint64_t word =
      (std::uint64_t(pool_.size()) << 32) | (std::uint64_t(count) << 1) | (list.is_volatile ? 1u : 0u);
  for (std::size_t i = 0; i < count; ++i) {
    if (list.first[i].sheet != PackedRange::WHOLE) {
      pool_.push_back(list.first[i]);
    } else {
      append(list.range(i), pool_, whole_);
    }
  }
  return word;
}

void RegistrationMap::set_words(std::span<const std::uint64_t> keys, std::span<const std::uint64_t> words,
                                PackedMap::SlotOrder& scratch) {
  if (keys.empty()) return;
  keys_.order_by_slot(keys, scratch);
  const std::vector<std::uint32_t>& order = scratch.order;
  const std::size_t n = order.size();
  for (std::size_t i = 0; i < std::min(PREFETCH_AHEAD, n); ++i) keys_.prefetch_slot(scratch.homes[order[i]]);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + PREFETCH_AHEAD < n) keys_.prefetch_slot(scratch.homes[order[i + PREFETCH_AHEAD]]);
    const std::uint64_t key = keys[order[i]];
    if (key == PACKED_NONE) continue;
    const std::uint64_t word = words[order[i]];
    auto [slot, added] = keys_.insert_at(key, scratch.homes[order[i]], word);
    if (!added) {
      pool_garbage_ += view(*slot).count;
      *slot = word;
    }
  }
}

void RegistrationMap::set(const CellKey& k, const SheetRange* first, std::size_t count, bool is_volatile) {
  const std::uint64_t key = pack_cell_key(k);
  if (key == PACKED_NONE) return;
  if (pool_.size() + count > UINT32_MAX || whole_.size() + count > UINT32_MAX) compact_pool();
  const std::uint64_t word = (std::uint64_t(pool_.size()) << 32) | (std::uint64_t(count) << 1) | (is_volatile ? 1u : 0u);
  for (std::size_t i = 0; i < count; ++i) append(first[i], pool_, whole_);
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
    whole_.clear();
    pool_garbage_ = 0;
  } else if (pool_garbage_ > 1024 && pool_garbage_ * 2 > pool_.size()) {
    compact_pool();
  }
  return out;
}

void RegistrationMap::clear() {
  keys_.clear();
  pool_ = {};
  whole_ = {};
  pool_garbage_ = 0;
}

void RegistrationMap::compact_pool() {
  std::vector<PackedRange> fresh;
  std::vector<SheetRange> fresh_whole;
  fresh.reserve(pool_.size() - pool_garbage_);
  for (PackedMap::Slot& slot : keys_.slots_for_values()) {
    if (slot.key == PACKED_NONE) continue;
    const RegistrationView v = view(slot.value);
    slot.value = (std::uint64_t(fresh.size()) << 32) | (slot.value & 0xFFFFFFFFull);
    for (std::size_t i = 0; i < v.count; ++i) append(v.range(i), fresh, fresh_whole);
  }
  pool_ = std::move(fresh);
  whole_ = std::move(fresh_whole);
  pool_garbage_ = 0;
}

// ---- CellDependents ----

void CellDependents::clear() {
  map_.clear();
  pairs_ = {};
  free_pairs_ = {};
  sets_ = {};
  free_sets_ = {};
}

void CellDependents::add(const CellKey& cell, const CellKey& formula) {
  add_packed(pack_cell_key(cell), pack_cell_key(formula));
}

std::uint64_t CellDependents::new_pair(std::uint64_t first, std::uint64_t second) {
  std::uint32_t index;
  if (!free_pairs_.empty()) {
    index = free_pairs_.back();
    free_pairs_.pop_back();
    pairs_[index] = Pair{first, second};
  } else {
    index = static_cast<std::uint32_t>(pairs_.size());
    pairs_.emplace_back(first, second);
  }
  return SET_TAG | PAIR_TAG | index;
}

std::uint64_t CellDependents::new_set() {
  std::uint32_t index;
  if (!free_sets_.empty()) {
    index = free_sets_.back();
    free_sets_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(sets_.size());
    sets_.emplace_back();
  }
  return SET_TAG | index;
}

void CellDependents::add_packed(std::uint64_t key, std::uint64_t dep) { add_packed(key, dep, PACKED_NONE); }

void CellDependents::add_packed(std::uint64_t key, std::uint64_t dep, std::size_t home) {
  if (key == PACKED_NONE || dep == PACKED_NONE) return;
  auto [slot, added] = home == PACKED_NONE ? map_.insert(key, dep) : map_.insert_at(key, home, dep);
  if (added || *slot == dep) return;
  if ((*slot & SET_TAG) == 0) {
    // A second formula names the cell.
    *slot = new_pair(*slot, dep);
    return;
  }
  if ((*slot & PAIR_TAG) != 0) {
    const auto index = static_cast<std::uint32_t>(*slot & ~(SET_TAG | PAIR_TAG));
    const Pair pair = pairs_[index];
    if (pair.first == dep || pair.second == dep) return;
    // A third: the three go into a set, in the order they came.
    free_pairs_.push_back(index);
    const std::uint64_t word = new_set();
    DependentSet& set = sets_[word & ~SET_TAG];
    set.insert(unpack_cell_key(pair.first));
    set.insert(unpack_cell_key(pair.second));
    set.insert(unpack_cell_key(dep));
    *slot = word;
    return;
  }
  sets_[*slot & ~SET_TAG].insert(unpack_cell_key(dep));
}

void CellDependents::add_packed_all(std::span<const std::uint64_t> cells, std::span<const std::uint64_t> formulas,
                                    PackedMap::SlotOrder& scratch) {
  if (cells.empty()) return;
  map_.order_by_slot(cells, scratch);
  const std::vector<std::uint32_t>& order = scratch.order;
  const std::size_t n = order.size();
  for (std::size_t i = 0; i < std::min(PREFETCH_AHEAD, n); ++i) map_.prefetch_slot(scratch.homes[order[i]]);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + PREFETCH_AHEAD < n) map_.prefetch_slot(scratch.homes[order[i + PREFETCH_AHEAD]]);
    const std::uint32_t at = order[i];
    add_packed(cells[at], formulas[at], scratch.homes[at]);
  }
}

void CellDependents::remove(const CellKey& cell, const CellKey& formula) {
  const std::uint64_t key = pack_cell_key(cell);
  std::uint64_t* slot = map_.find(key);
  if (slot == nullptr) return;
  const std::uint64_t dep = pack_cell_key(formula);
  if ((*slot & SET_TAG) == 0) {
    if (*slot == dep) map_.erase(key);
    return;
  }
  if ((*slot & PAIR_TAG) != 0) {
    const auto index = static_cast<std::uint32_t>(*slot & ~(SET_TAG | PAIR_TAG));
    const Pair pair = pairs_[index];
    if (pair.first != dep && pair.second != dep) return;
    // One formula left: it goes back into the slot.
    free_pairs_.push_back(index);
    *slot = pair.first == dep ? pair.second : pair.first;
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
  if ((word & SET_TAG) == 0) {
    out.push_back(unpack_cell_key(word));
  } else if ((word & PAIR_TAG) != 0) {
    const Pair& pair = pairs_[word & ~(SET_TAG | PAIR_TAG)];
    out.push_back(unpack_cell_key(pair.first));
    out.push_back(unpack_cell_key(pair.second));
  } else {
    sets_[word & ~SET_TAG].append_to(out);
  }
}

void CellDependents::append_dependents(const CellKey& cell, std::vector<CellKey>& out) const {
  if (const std::uint64_t* word = map_.find(pack_cell_key(cell))) append_word(*word, out);
}

std::size_t CellDependents::bytes() const {
  return map_.bytes() + pairs_.capacity() * sizeof(Pair) + free_pairs_.capacity() * sizeof(std::uint32_t) +
         sets_.capacity() * sizeof(DependentSet) + free_sets_.capacity() * sizeof(std::uint32_t);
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

namespace {

// The single cells of a list, each once, in key order: classify_references's cells alone.
void sort_cells(std::vector<CellKey>& out) {
  if (out.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}
void classify_cells(const SheetRange* first, std::size_t count, std::vector<CellKey>& out) {
  out.clear();
  for (const SheetRange& r : std::span(first, count)) {
    if (r.top == r.bottom && r.left == r.right) out.push_back(CellKey{r.sheet, r.top, r.left});
  }
  sort_cells(out);
}
void classify_cells(const RegistrationView& list, std::vector<CellKey>& out) {
  out.clear();
  for (std::size_t i = 0; i < list.count; ++i) {
    const SheetRange r = list.range(i);
    if (r.top == r.bottom && r.left == r.right) out.push_back(CellKey{r.sheet, r.top, r.left});
  }
  sort_cells(out);
}

// Its column pieces and wide areas, each once, in order: the rest of classify_references.
void classify_intervals(const RegistrationView& list, ClassifiedRefs& out) {
  out.columns.clear();
  out.areas.clear();
  for (std::size_t i = 0; i < list.count; ++i) {
    const SheetRange r = list.range(i);
    if (r.top == r.bottom && r.left == r.right) continue;
    if (r.right - r.left < COLUMN_SPLIT_LIMIT) {
      for (std::uint32_t c = r.left; c <= r.right; ++c) out.columns.push_back({r.sheet, c, r.top, r.bottom});
    } else {
      out.areas.push_back({r.sheet, r.top, r.left, r.bottom, r.right});
    }
  }
  auto dedupe = [](auto& v) {
    if (v.size() < 2) return;
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  dedupe(out.columns);
  dedupe(out.areas);
}

// How many cells of the list the map of referenced cells receives: its single cells that can be
// packed, each once.
// A short list (the usual one) is compared pair by pair, a long one sorted.
std::size_t named_cells(const SheetRange* first, std::size_t count, std::vector<CellKey>& scratch) {
  constexpr std::size_t PAIRWISE_LIMIT = 16;
  if (count > PAIRWISE_LIMIT) {
    classify_cells(first, count, scratch);
    return static_cast<std::size_t>(std::count_if(scratch.begin(), scratch.end(),
                                                  [](const CellKey& c) { return pack_cell_key(c) != PACKED_NONE; }));
  }
  std::size_t named = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const SheetRange& r = first[i];
    if (r.top != r.bottom || r.left != r.right) continue;
    if (pack_cell_key(CellKey{r.sheet, r.top, r.left}) == PACKED_NONE) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) seen = first[j] == r;
    if (!seen) ++named;
  }
  return named;
}

}  // namespace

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
  explicit MappedRanges(std::span<const PackedRange> ranges) : size_(ranges.size()) {
    if (ranges.empty()) return;
    void* p = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<PackedRange*>(p);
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

  const PackedRange* data() const { return data_; }
  std::size_t size() const { return size_; }
  void reset() {
    if (data_ != nullptr) munmap(data_, bytes());
    data_ = nullptr;
    size_ = 0;
  }

 private:
  static_assert(std::is_trivially_copyable_v<PackedRange> && std::is_trivially_destructible_v<PackedRange>);
  std::size_t bytes() const { return size_ * sizeof(PackedRange); }
  PackedRange* data_ = nullptr;
  std::size_t size_ = 0;
};

// What the scan of a run of consecutive listed formulas gives, in the formulas' order. Each part of
// the graph classifies the lists again rather than the run keeping what it takes from them: that
// costs less than the room it would take.
struct ScannedRun {
  MappedRanges precedents;            // the formulas' lists one after another
  std::vector<SheetRange> whole;      // the ranges of those that do not fit a PackedRange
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
  CellKey key(std::size_t i) const { return entries[i].key(); }
  const Expr& tree(std::size_t i) const { return *entries[i].tree; }
  TreeShift shift(std::size_t i) const { return entries[i].shift(); }
};

// `lists` is the scanning thread's own, reused from run to run.
template <class Listed>
void scan_run(const model::Workbook& workbook, const Listed& listed, std::size_t first, std::size_t last,
              ScannedRun& out, std::vector<PackedRange>& lists) {
  out.shapes.reserve(last - first);
  lists.clear();
  ScanResult scan;      // reused from formula to formula
  RepeatedScans scans;  // a fill group's tree is walked once
  std::vector<CellKey> scratch;
  for (std::size_t i = first; i < last; ++i) {
    scans.scan_into(listed.tree(i), listed.key(i).sheet, workbook, scan, listed.shift(i));
    out.named += named_cells(scan.precedents.data(), scan.precedents.size(), scratch);
    for (const SheetRange& r : scan.precedents) {
      if (PackedRange::fits(r)) {
        lists.push_back(PackedRange{r.top, r.bottom, static_cast<std::uint16_t>(r.left),
                                    static_cast<std::uint16_t>(r.right), static_cast<std::uint32_t>(r.sheet)});
      } else {
        lists.push_back(PackedRange{static_cast<std::uint32_t>(out.whole.size()), 0, 0, 0, PackedRange::WHOLE});
        out.whole.push_back(r);
      }
    }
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
    const PackedRange* list = run.precedents.data();
    for (const std::uint32_t shape : run.shapes) {
      const bool is_volatile = (shape & 1) != 0;
      f(i++, RegistrationView{list, shape >> 1, is_volatile, &run.whole});
      list += shape >> 1;
    }
    if (run.readers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      run.precedents.reset();
      std::vector<SheetRange>().swap(run.whole);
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
  const bool profile = std::getenv("QUORVEL_PROFILE") != nullptr;
  const double wall_start = profile ? graph_wall_ms() : 0;
  std::atomic<std::int64_t> scan_us{0};
  std::int64_t part_us[3] = {0, 0, 0};
  const auto keys = [&listed](std::size_t i) -> CellKey { return listed.key(i); };
  std::vector<ScannedRun> runs((formula_count + SCAN_RUN - 1) / SCAN_RUN);
  std::vector<std::vector<PackedRange>> lists(std::max(threads, 1u));
  core::run_tasks(threads, runs.size(), [&](unsigned worker, std::size_t r) {
    const double cpu_start = profile ? graph_thread_cpu_ms() : 0;
    scan_run(workbook, listed, r * SCAN_RUN, std::min(formula_count, (r + 1) * SCAN_RUN), runs[r], lists[worker]);
    if (profile) scan_us += static_cast<std::int64_t>((graph_thread_cpu_ms() - cpu_start) * 1e3);
  });
  const double scan_wall = profile ? graph_wall_ms() - wall_start : 0;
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
  // Maps as large as the book's formulas are filled a batch at a time, each batch in the order of the
  // map's slots.
  constexpr std::size_t SLOT_BATCH = 65'536;
  auto register_precedents = [&] {
    graph.precedents.reserve(formula_count, references);
    std::vector<std::uint64_t> packed, words;
    PackedMap::SlotOrder scratch;
    packed.reserve(std::min(SLOT_BATCH, formula_count));
    words.reserve(std::min(SLOT_BATCH, formula_count));
    for_each_scanned(runs, [&](std::size_t i, const RegistrationView& list) {
      if (list.is_volatile) graph.volatile_cells.insert(keys(i));
      const std::uint64_t key = pack_cell_key(keys(i));
      if (key == PACKED_NONE) return;
      packed.push_back(key);
      words.push_back(graph.precedents.keep(list));
      if (packed.size() >= SLOT_BATCH) {
        graph.precedents.set_words(packed, words, scratch);
        packed.clear();
        words.clear();
      }
    });
    graph.precedents.set_words(packed, words, scratch);
  };
  // The single-cell references go in once all are known, so that the map of referenced cells is
  // sized once.
  auto register_cells = [&] {
    graph.cell_dependents.reserve(named);
    std::vector<CellKey> cells;
    std::vector<std::uint64_t> cell_keys, formulas;  // (cell, formula) pairs, inserted in batches
    PackedMap::SlotOrder scratch;
    cell_keys.reserve(std::min(SLOT_BATCH, named) + 64);
    formulas.reserve(std::min(SLOT_BATCH, named) + 64);
    for_each_scanned(runs, [&](std::size_t i, const RegistrationView& list) {
      classify_cells(list, cells);
      const std::uint64_t formula = pack_cell_key(keys(i));
      for (const CellKey& c : cells) {
        cell_keys.push_back(pack_cell_key(c));
        formulas.push_back(formula);
      }
      if (cell_keys.size() >= SLOT_BATCH) {
        graph.cell_dependents.add_packed_all(cell_keys, formulas, scratch);
        cell_keys.clear();
        formulas.clear();
      }
    });
    graph.cell_dependents.add_packed_all(cell_keys, formulas, scratch);
  };
  // The interval entries go straight into the sorted lists, which are sorted once at the end instead
  // of passing through the pending sets.
  auto register_intervals = [&] {
    ClassifiedRefs refs;
    // The columns the last formulas read, found again without a look-up (a column filled down reads
    // the same few columns row after row); forgotten whenever a column is added, which may move the
    // map's slots.
    constexpr std::size_t RECENT = 8;
    std::pair<SheetColumn, IntervalIndex<ColumnEntry>*> recent[RECENT];
    std::size_t recent_count = 0;
    std::size_t recent_next = 0;
    const auto column_of = [&](const SheetColumn& key) -> IntervalIndex<ColumnEntry>& {
      for (std::size_t k = 0; k < recent_count; ++k) {
        if (recent[k].first == key) return *recent[k].second;
      }
      auto it = graph.column_index.find(key);
      if (it == graph.column_index.end()) recent_count = recent_next = 0;
      IntervalIndex<ColumnEntry>& index = it != graph.column_index.end() ? it->second : graph.column_index[key];
      recent[recent_next] = {key, &index};
      recent_next = (recent_next + 1) % RECENT;
      recent_count = std::max(recent_count, recent_next == 0 ? RECENT : recent_next);
      return index;
    };
    for_each_scanned(runs, [&](std::size_t i, const RegistrationView& list) {
      classify_intervals(list, refs);
      const CellKey& formula = keys(i);
      for (const auto& p : refs.columns) {
        column_of(SheetColumn{p.sheet, p.col}).entries.push_back(ColumnEntry{p.top, p.bottom, formula});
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
    const double cpu_start = profile ? graph_thread_cpu_ms() : 0;
    if (part == 0) {
      register_precedents();
    } else if (part == 1) {
      register_cells();
    } else {
      register_intervals();
    }
    if (profile) part_us[part] = static_cast<std::int64_t>((graph_thread_cpu_ms() - cpu_start) * 1e3);
  });
  if (profile && formula_count > 0) {
    std::size_t interval_bytes = 0;
    for (const auto& [key, index] : graph.column_index) {
      interval_bytes += index.entries.capacity() * sizeof(ColumnEntry) + index.max_bottom.capacity() * 4 +
                        index.dead.capacity();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr,
                 "  graph of %zu formulas built on %u threads %.1f ms (scan %.1f ms), CPU: scan %.1f, precedents "
                 "%.1f, cells %.1f, intervals %.1f ms; %.1f MiB: precedents %.1f, cells %.1f, columns %.1f; process "
                 "peak so far %.1f MiB\n",
                 formula_count, threads, graph_wall_ms() - wall_start, scan_wall, double(scan_us.load()) / 1e3,
                 double(part_us[0]) / 1e3, double(part_us[1]) / 1e3, double(part_us[2]) / 1e3,
                 double(graph.precedents.bytes() + graph.cell_dependents.bytes() + interval_bytes) / 1048576.0,
                 double(graph.precedents.bytes()) / 1048576.0, double(graph.cell_dependents.bytes()) / 1048576.0,
                 double(interval_bytes) / 1048576.0, double(usage.ru_maxrss) / 1024.0);
  }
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
  const auto size = [&out](std::size_t count) {
    out.keys.resize(count);
    out.trees.resize(count);
    out.shifts.resize(count);
    out.formulas.resize(count);
  };
  const auto place = [&out](std::size_t i, const CellKey& key, const model::Formula& formula, const Expr* tree,
                            TreeShift shift) {
    out.keys[i] = key;
    out.trees[i] = tree;
    out.shifts[i] = shift;
    out.formulas[i] = &formula;
  };
  if (list_formula_cells(workbook, bare, out.parsed, size, place) == 0) return;
  // The places of formulas not registered are closed up.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.trees.size(); ++i) {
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
  // A graph left for later is replaced unbuilt.
  calc.graph = DependencyGraph{};
  rebuild_dependency_graph(calc.graph.get(), workbook);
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
