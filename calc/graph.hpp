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
#include <optional>
#include <span>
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
struct Formula;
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

// A number no index had before: a new index, and every index an entry is added to or removed from,
// takes one, so that two indexes of the same stamp hold the same entries (one a copy of the other).
std::uint64_t next_index_stamp();

// Entries whose rows overlap a span of rows.
template <class E>
struct IntervalIndex {
  std::vector<E> entries;                 // sorted, as of the last rebuild
  std::vector<std::uint8_t> dead;         // one flag per sorted entry
  std::vector<std::uint32_t> max_bottom;  // implicit tree, 2·X nodes
  std::size_t dead_count = 0;
  std::set<E> pending;                    // added since the last rebuild
  std::uint64_t stamp = next_index_stamp();  // a rebuild keeps it: the entries stay the same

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

// ---- The graph's large maps ----
//
// A workbook of a million formulas registers a million precedent lists and about as many referenced
// cells, so the two maps keyed by them hold their keys packed into one word (pack_cell_key).

// Open addressing over packed keys with one word of value per key: a single array of (key, value)
// slots, PACKED_NONE marking a free one; linear probing, backward-shift removal, at most 4/5 full.
// The array has any length (a key's first slot is its hash scaled to the length), so a map reserved
// for n keys takes 5n/4 slots, not the next power of two above.
// Slots move on insertion and removal: pointers into the map last until its next change.
class PackedMap {
 public:
  struct Slot {
    std::uint64_t key = PACKED_NONE;
    std::uint64_t value = 0;
  };

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    slots_ = {};
    size_ = 0;
  }
  void reserve(std::size_t n);
  // Asks the memory for the slot where a search for the key starts, ahead of an insert or a find.
  void prefetch(std::uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(key)], 1);
  }
  const std::uint64_t* find(std::uint64_t key) const;
  std::uint64_t* find(std::uint64_t key) { return const_cast<std::uint64_t*>(std::as_const(*this).find(key)); }
  // The value slot of the key, added with `value` when absent; second: whether it was added.
  std::pair<std::uint64_t*, bool> insert(std::uint64_t key, std::uint64_t value);
  bool erase(std::uint64_t key);
  // The order, stable, in which to insert the keys so that the map is passed through from its start
  // to its end: the keys' positions ordered by the stretch of slots each key's search starts in, with
  // that first slot. Makes room for all of them first, so that the slots stay where they are.
  struct SlotOrder {
    std::vector<std::uint32_t> order;
    std::vector<std::size_t> homes;  // by position
    std::vector<std::uint32_t> counts;
  };
  void order_by_slot(std::span<const std::uint64_t> keys, SlotOrder& out);
  void prefetch_slot(std::size_t home) const { __builtin_prefetch(&slots_[home], 1); }
  // insert, the key's first slot given as order_by_slot found it (no room made).
  std::pair<std::uint64_t*, bool> insert_at(std::uint64_t key, std::size_t home, std::uint64_t value);
  const std::vector<Slot>& slots() const { return slots_; }  // free slots included
  std::vector<Slot>& slots_for_values() { return slots_; }   // values may change, keys must not
  std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  std::size_t home(std::uint64_t key) const {
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(seeded_hash(key, 0x6A09E667F3BCC909ull)) * slots_.size();
    return static_cast<std::size_t>(scaled >> 64);
  }
  std::size_t after(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
  void rehash(std::size_t capacity);
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// A precedent as the registration map keeps it, in 16 bytes instead of a SheetRange's 24: rows whole,
// columns in 16 bits each, the sheet in 32. A range that does not fit (no reference the scan resolves,
// but any list is kept exactly) is kept whole in a list beside, the packed one marked and giving its
// place there.
struct PackedRange {
  static constexpr std::uint32_t WHOLE = ~std::uint32_t(0);  // in `sheet`: `top` is the place
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  std::uint32_t sheet = 0;
  static bool fits(const SheetRange& r) { return r.left <= 0xFFFFu && r.right <= 0xFFFFu && r.sheet < WHOLE; }
};

// What a registration holds, as the registration map gives it out.
struct RegistrationView {
  const PackedRange* first = nullptr;  // the precedent list, exactly as the scan produced it
  std::uint32_t count = 0;
  bool is_volatile = false;
  const std::vector<SheetRange>* whole = nullptr;  // the ranges kept whole
  SheetRange range(std::size_t i) const {
    const PackedRange& p = first[i];
    if (p.sheet == PackedRange::WHOLE) return (*whole)[p.top];
    return SheetRange{p.top, p.left, p.bottom, p.right, p.sheet};
  }
  RefList precedents() const {
    RefList out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(range(i));
    return out;
  }
};

// Formula cell -> its registration. The precedent lists live one after another in one pool; a list
// that is replaced or withdrawn leaves a gap, and the pool is rewritten without gaps once they make up
// half of it.
class RegistrationMap {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<CellKey, RegistrationView>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    const_iterator() = default;
    value_type operator*() const { return {unpack_cell_key((*map_).keys_.slots()[i_].key), map_->view((*map_).keys_.slots()[i_].value)}; }
    const_iterator& operator++() {
      ++i_;
      settle();
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

   private:
    friend class RegistrationMap;
    const_iterator(const RegistrationMap* map, std::size_t i) : map_(map), i_(i) { settle(); }
    void settle() {
      const auto& slots = map_->keys_.slots();
      while (i_ < slots.size() && slots[i_].key == PACKED_NONE) ++i_;
    }
    const RegistrationMap* map_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, keys_.slots().size()); }
  std::size_t count(const CellKey& k) const { return contains(k) ? 1 : 0; }
  bool contains(const CellKey& k) const {
    const std::uint64_t p = pack_cell_key(k);
    return p != PACKED_NONE && keys_.find(p) != nullptr;
  }
  std::optional<RegistrationView> find(const CellKey& k) const;
  void reserve(std::size_t formulas, std::size_t references);
  // Asks the memory for where the key's registration goes, ahead of setting it.
  void prefetch(const CellKey& k) const { keys_.prefetch(pack_cell_key(k)); }
  // Registers the list under the key, replacing an earlier registration; a key that cannot be packed
  // is not registered.
  void set(const CellKey& k, const RefList& precedents, bool is_volatile);
  void set(const CellKey& k, const SheetRange* first, std::size_t count, bool is_volatile);
  // The same in two steps, for many keys at once: `keep` stores a list (read from another map's
  // pool, or a build's) and gives its registration
  // word (std::length_error past the pool's 2^32 precedents); `set_words` then registers each (packed
  // key, word) pair, as set would in their order.
  std::uint64_t keep(const RegistrationView& list);
  // `scratch` is the caller's room for the ordering, kept from batch to batch.
  void set_words(std::span<const std::uint64_t> keys, std::span<const std::uint64_t> words,
                 PackedMap::SlotOrder& scratch);
  // Withdraws the key's registration and gives it; none when it was not registered.
  std::optional<std::pair<RefList, bool>> take(const CellKey& k);
  void clear();
  std::size_t bytes() const {
    return keys_.bytes() + pool_.capacity() * sizeof(PackedRange) + whole_.capacity() * sizeof(SheetRange);
  }

 private:
  // A registration word: pool offset (32 bits), list length (31 bits), volatile flag (lowest bit).
  RegistrationView view(std::uint64_t word) const {
    return RegistrationView{pool_.data() + (word >> 32), static_cast<std::uint32_t>(word >> 1) & 0x7FFFFFFFu,
                            (word & 1) != 0, &whole_};
  }
  void append(const SheetRange& r, std::vector<PackedRange>& pool, std::vector<SheetRange>& whole) const;
  void compact_pool();
  PackedMap keys_;
  std::vector<PackedRange> pool_;
  std::vector<SheetRange> whole_;  // the ranges that do not fit a PackedRange
  std::size_t pool_garbage_ = 0;
};

// Referenced cell -> the formula cells that name it as a single cell. A cell named by one formula (the
// usual case) holds that formula's packed key in its slot; a cell named by two (a value read by two
// formulas of its row, the next most usual) an index into a list of packed pairs; a cell named by more
// an index into a list of DependentSets.
class CellDependents {
 public:
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  void clear();
  void reserve(std::size_t cells) { map_.reserve(cells); }
  void add(const CellKey& cell, const CellKey& formula);
  // The same with both keys packed (PACKED_NONE for either adds nothing).
  void add_packed(std::uint64_t cell, std::uint64_t formula);
  // add_packed of each (cell, formula) pair in order (their cells passed in the map's order, the
  // formulas of one cell in theirs), the map's slots fetched from memory ahead.
  void add_packed_all(std::span<const std::uint64_t> cells, std::span<const std::uint64_t> formulas,
                      PackedMap::SlotOrder& scratch);
  void remove(const CellKey& cell, const CellKey& formula);
  // Asks the memory for where the cell's formulas are found, ahead of append_dependents.
  void prefetch(const CellKey& cell) const { map_.prefetch(pack_cell_key(cell)); }
  // Appends the formula cells that name the cell.
  void append_dependents(const CellKey& cell, std::vector<CellKey>& out) const;
  std::vector<CellKey> dependents_of(const CellKey& cell) const {
    std::vector<CellKey> out;
    append_dependents(cell, out);
    return out;
  }
  // Calls f(cell, dependents appender) for every named cell: f(const CellKey&, const auto& append) where
  // append(out) appends that cell's formulas.
  template <class F>
  void for_each_cell(F&& f) const {
    for (const PackedMap::Slot& slot : map_.slots()) {
      if (slot.key == PACKED_NONE) continue;
      f(unpack_cell_key(slot.key), [this, &slot](std::vector<CellKey>& out) { append_word(slot.value, out); });
    }
  }
  std::size_t bytes() const;

 private:
  // A packed key leaves the top bit free: set, the slot holds a list index, of a pair when the next
  // bit is set too.
  static constexpr std::uint64_t SET_TAG = std::uint64_t(1) << 63;
  static constexpr std::uint64_t PAIR_TAG = std::uint64_t(1) << 62;
  using Pair = std::pair<std::uint64_t, std::uint64_t>;  // packed, in the order they came
  void append_word(std::uint64_t word, std::vector<CellKey>& out) const;
  // add_packed with the cell's first slot in the map, as order_by_slot found it (PACKED_NONE: to find).
  void add_packed(std::uint64_t cell, std::uint64_t formula, std::size_t home);
  std::uint64_t new_pair(std::uint64_t first, std::uint64_t second);
  std::uint64_t new_set();
  PackedMap map_;
  std::vector<Pair> pairs_;         // the cells with two formulas
  std::vector<std::uint32_t> free_pairs_;
  std::vector<DependentSet> sets_;  // the cells with more
  std::vector<std::uint32_t> free_sets_;
};

struct DependencyGraph {
  RegistrationMap precedents;
  CellDependents cell_dependents;
  FlatMap<SheetColumn, IntervalIndex<ColumnEntry>, SheetColumnHash> column_index;
  FlatMap<std::uint64_t, IntervalIndex<AreaEntry>, SeededU64Hash> area_index;
  CellSet volatile_cells;
  FlatSet<SheetColumn, SheetColumnHash> dirty_columns;
  FlatSet<std::uint64_t, SeededU64Hash> dirty_sheets;
};

void rebuild_dependency_graph(CalcState& calc, const model::Workbook& workbook);
void rebuild_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook);
// The formulas a rebuild registered, in key order, with the trees it scanned: each the one its
// formula holds, or one parsed for the rebuild and kept in `parsed`.
struct RegisteredFormulas {
  std::vector<CellKey> keys;
  std::vector<const formula::Expr*> trees;
  std::vector<TreeShift> shifts;  // of each tree (see model::Formula)
  std::vector<const model::Formula*> formulas;
  std::vector<formula::ExprPtr> parsed;
};
void rebuild_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook, RegisteredFormulas& out);
// The two halves of that rebuild: the formulas to register, then the graph of exactly those, which
// reads the workbook but changes nothing outside `graph`; built on up to `threads` threads, the
// graph is the same on any number. Sheets marked in `bare` (by position) are known to hold no
// cells and are passed by unread.
void list_registered_formulas(const model::Workbook& workbook, RegisteredFormulas& out,
                              const std::vector<std::uint8_t>* bare = nullptr);
void build_dependency_graph(DependencyGraph& graph, const model::Workbook& workbook, const RegisteredFormulas& listed,
                            unsigned threads = 1);
// The same, letting go of the list's keys, trees, shifts and formulas as soon as the build has no
// more use for them (its parsed trees stay).
void build_dependency_graph_releasing(DependencyGraph& graph, const model::Workbook& workbook,
                                      RegisteredFormulas& listed, unsigned threads = 1);
void set_precedents(DependencyGraph& graph, const CellKey& formula, RefList precedents, bool is_volatile);
void remove_precedents(DependencyGraph& graph, const CellKey& formula);
void compact_indexes(DependencyGraph& graph);
// Appends every formula cell whose precedents cover the cell (repeats possible): first those that name
// it as a single cell (`by_cell`, when given, counts them), then those whose ranges cover it.
void direct_dependents(const DependencyGraph& graph, std::uint64_t sheet, std::uint32_t row, std::uint32_t col,
                       std::vector<CellKey>& out, std::size_t* by_cell = nullptr);
// Appends every formula cell whose precedents touch the rectangle (repeats possible).
void range_dependents(const DependencyGraph& graph, std::uint64_t sheet, const core::RangeRef& rect,
                      std::vector<CellKey>& out);
RefList direct_precedents(const DependencyGraph& graph, const CellKey& formula);
ClassifiedRefs classify_references(const RefList& precedents);
// The same into `out`, whose lists keep their room.
void classify_references(const RefList& precedents, ClassifiedRefs& out);
void classify_references(const SheetRange* first, std::size_t count, ClassifiedRefs& out);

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
