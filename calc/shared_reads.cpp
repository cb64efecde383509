// The work the formulas of one pass share: kept range arrays, their indexes, running folds.

#include "calc/shared_reads.hpp"

#include <bit>
#include <functional>
#include <string_view>
#include <utility>

#include "calc/kept_reads.hpp"
#include "functions/function_entry.hpp"
#include "functions/lookup.hpp"
#include "functions/value_index.hpp"

namespace quorvel::calc {

namespace {

// An index is built the second time it is asked for: one search alone is cheaper as a scan.
constexpr std::uint32_t INDEX_AFTER_REQUESTS = 2;
// Running folds kept in one generation. A column of running totals keeps one fold, each block of
// rows summed from its top leaves one behind when it ends: a table of a fold for every block of a
// long sheet outgrows the caches, and every formula's search pays for it. Once a generation is full
// it becomes the older one and the one before goes; a fold found in the older is extended into the
// newer, so the folds still in use live on.
constexpr std::size_t FOLD_GENERATION = 4096;
// The calls kept at most: past that they are let go and kept afresh.
constexpr std::size_t MAX_KEPT_CALLS = 4096;

}  // namespace

std::size_t RectKeyHash::operator()(const RectKey& k) const {
  const std::uint64_t a = (std::uint64_t(k.rect.start.row) << 32) | k.rect.start.col;
  const std::uint64_t b = (std::uint64_t(k.rect.end.row) << 32) | k.rect.end.col;
  return static_cast<std::size_t>(seeded_hash(seeded_hash(a, b), k.sheet));
}

struct SharedReads::Entry {
  core::SharedArray array;  // null until the second read
  std::uint64_t version = 0;
  struct ExactSlot {
    const core::Value* first = nullptr;
    std::size_t size = 0;
    std::size_t stride = 0;
    std::uint32_t requests = 0;
    std::unique_ptr<functions::ExactIndex> index;
  };
  std::vector<ExactSlot> exact;
  std::uint32_t group_requests = 0;
  std::unique_ptr<functions::CriteriaGroups> groups;
};

SharedReads::SharedReads() = default;
SharedReads::~SharedReads() = default;

void SharedReads::forget_recent() {
  for (RecentRange& r : recent_ranges_) r.entry = nullptr;
  for (RecentArray& a : recent_arrays_) a.entry = nullptr;
}

core::SharedArray SharedReads::find(const RectKey& key) {
  Entry* found = nullptr;
  for (const RecentRange& r : recent_ranges_) {
    if (r.entry != nullptr && r.key == key) {
      found = r.entry;
      break;
    }
  }
  if (found == nullptr) {
    auto it = ranges_.find(key);
    if (it == ranges_.end()) return nullptr;
    found = it->second.get();
    recent_ranges_[next_range_++ % RECENT] = RecentRange{key, found};
  }
  Entry& e = *found;
  if (e.version != version_ || !e.array) return nullptr;
  ++stats.reads_shared;
  return e.array;
}

void SharedReads::note_read(const RectKey& key, const core::SharedArray& array, std::uint64_t read_version) {
  if (read_version != version_ || !array) return;
  auto [it, fresh] = ranges_.try_emplace(key);
  if (fresh) {
    it->second = std::make_unique<Entry>();
    it->second->version = version_;
    if (array->data.size() < SHARED_READ_EAGER_CELLS) return;  // the first read: only remembered
  }
  Entry& e = *it->second;
  if (e.array) {
    forget_recent();
    by_array_.erase(e.array.get());
    kept_cells_ -= e.array->data.size();
    e.array = nullptr;
    e.exact.clear();
    e.groups = nullptr;
    e.group_requests = 0;
  }
  e.version = version_;
  if (kept_cells_ + array->data.size() > SHARED_READ_MAX_CELLS) drop_stale();
  if (kept_cells_ + array->data.size() > SHARED_READ_MAX_CELLS) return;
  forget_recent();
  e.array = array;
  kept_cells_ += array->data.size();
  by_array_[array.get()] = &e;
}

void SharedReads::take_arrays(SharedReads& other) {
  forget_recent();
  other.forget_recent();
  for (auto& [key, entry] : other.ranges_) {
    Entry& e = *entry;
    if (e.version != other.version_ || !e.array) continue;
    if (kept_cells_ + e.array->data.size() > SHARED_READ_MAX_CELLS) continue;
    auto [it, fresh] = ranges_.try_emplace(key);
    if (!fresh && it->second->array) continue;
    kept_cells_ += e.array->data.size();
    e.version = version_;
    by_array_[e.array.get()] = &e;
    it->second = std::move(entry);
  }
  other.ranges_.clear();
  other.by_array_.clear();
  other.kept_cells_ = 0;
}

void SharedReads::drop_stale() {
  forget_recent();
  calls_.clear();  // they hold their arrays
  for (auto& [key, entry] : ranges_) {
    Entry& e = *entry;
    if (e.version == version_ || !e.array) continue;
    by_array_.erase(e.array.get());
    kept_cells_ -= e.array->data.size();
    e.array = nullptr;
    e.exact.clear();
    e.groups = nullptr;
    e.group_requests = 0;
  }
}

SharedReads::Entry* SharedReads::entry_of(const core::SharedArray& array) {
  if (!array) return nullptr;
  Entry* e = nullptr;
  for (const RecentArray& r : recent_arrays_) {
    if (r.entry != nullptr && r.array == array.get()) {
      e = r.entry;
      break;
    }
  }
  if (e == nullptr) {
    auto it = by_array_.find(array.get());
    if (it == by_array_.end()) return nullptr;
    e = it->second;
    recent_arrays_[next_array_++ % RECENT] = RecentArray{array.get(), e};
  }
  if (e->version != version_ || e->array != array) return nullptr;
  return e;
}

const functions::ExactIndex* SharedReads::exact_index(const core::SharedArray& array, const core::Value* first,
                                                      std::size_t size, std::size_t stride) {
  Entry* e = entry_of(array);
  if (e == nullptr || size == 0 || stride == 0) return nullptr;
  // The view must lie inside the kept array's own cells.
  const core::Value* begin = e->array->data.data();
  const core::Value* end = begin + e->array->data.size();
  if (first < begin || first >= end || std::size_t(end - first - 1) / stride < size - 1) return nullptr;
  for (Entry::ExactSlot& slot : e->exact) {
    if (slot.first != first || slot.size != size || slot.stride != stride) continue;
    if (!slot.index && ++slot.requests >= INDEX_AFTER_REQUESTS) {
      slot.index = std::make_unique<functions::ExactIndex>(functions::lookup::ValueList(first, size, stride));
      ++stats.indexes_built;
    }
    return slot.index.get();
  }
  Entry::ExactSlot& slot = e->exact.emplace_back();
  slot.first = first;
  slot.size = size;
  slot.stride = stride;
  slot.requests = 1;
  return nullptr;
}

const functions::CriteriaGroups* SharedReads::criteria_groups(const core::SharedArray& array) {
  Entry* e = entry_of(array);
  if (e == nullptr) return nullptr;
  if (kept != nullptr) {
    if (const functions::CriteriaGroups* groups = kept->criteria_groups(array)) return groups;
  }
  // Large ranges are grouped at once: one scan of them costs about as much as the grouping.
  if (!e->groups && (++e->group_requests >= INDEX_AFTER_REQUESTS || e->array->data.size() >= SHARED_READ_EAGER_CELLS)) {
    e->groups = std::make_unique<functions::CriteriaGroups>(std::span<const core::Value>(e->array->data));
    ++stats.groupings_built;
  }
  return e->groups.get();
}

const RunningFold* SharedReads::find_fold(const RectKey& key, int kind) const {
  const LastFold& last = last_fold_[kind];
  if (last.held && last.key == key) return last.slot.version == version_ ? &last.slot.fold : nullptr;
  for (const auto* folds : {&folds_[kind], &older_folds_[kind]}) {
    auto it = folds->find(key);
    if (it == folds->end()) continue;
    return it->second.version == version_ ? &it->second.fold : nullptr;
  }
  return nullptr;
}

void SharedReads::note_fold(const RectKey& key, int kind, const RunningFold& fold, std::uint64_t read_version,
                            const RectKey* extended) {
  if (read_version != version_) return;
  LastFold& last = last_fold_[kind];
  // The fold extended was the last one: the new one takes its place.
  if (extended != nullptr && last.held && last.key == *extended) {
    last.key = key;
    last.slot = FoldSlot{fold, version_};
    return;
  }
  auto& folds = folds_[kind];
  auto& older = older_folds_[kind];
  if (extended != nullptr) {
    folds.erase(*extended);
    older.erase(*extended);
  }
  // The last fold goes into the newer generation; a full one becomes the older, and the one before goes.
  if (last.held && !(last.key == key)) {
    older.erase(last.key);
    if (folds.size() >= FOLD_GENERATION && folds.find(last.key) == folds.end()) {
      older = std::move(folds);
      folds = {};
    }
    folds.insert_or_assign(last.key, last.slot);
  }
  folds.erase(key);
  older.erase(key);
  last.key = key;
  last.slot = FoldSlot{fold, version_};
  last.held = true;
}

std::optional<std::size_t> SharedReads::call_hash(const void* fn, std::span<const functions::EvalArg> args) {
  std::uint64_t h = seeded_hash(reinterpret_cast<std::uintptr_t>(fn), args.size());
  bool any_array = false;
  for (const functions::EvalArg& arg : args) {
    const core::Value& v = arg.value;
    std::uint64_t part = 0;
    switch (v.type()) {
      case core::ValueType::Empty: break;
      case core::ValueType::Number: part = std::bit_cast<std::uint64_t>(v.as_number()); break;
      case core::ValueType::Text: part = std::hash<std::string_view>{}(v.as_text()); break;
      case core::ValueType::Bool: part = v.as_bool() ? 1 : 0; break;
      case core::ValueType::Error: part = static_cast<std::uint64_t>(v.as_error()); break;
      case core::ValueType::Array:
        if (entry_of(v.shared_array()) == nullptr) return std::nullopt;
        any_array = true;
        part = reinterpret_cast<std::uintptr_t>(v.shared_array().get());
        break;
    }
    h = seeded_hash(h ^ part, (static_cast<std::uint64_t>(v.type()) << 1) | (arg.from_reference ? 1 : 0));
  }
  if (!any_array) return std::nullopt;
  return static_cast<std::size_t>(h);
}

const core::Value* SharedReads::find_call(const void* fn, std::span<const functions::EvalArg> args) {
  if (calls_.empty()) return nullptr;
  const std::optional<std::size_t> h = call_hash(fn, args);
  if (!h) return nullptr;
  auto [it, end] = calls_.equal_range(*h);
  for (; it != end; ++it) {
    const CallSlot& slot = it->second;
    if (slot.fn != fn || slot.args.size() != args.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < args.size() && same; ++i) {
      same = slot.from_reference[i] == args[i].from_reference && slot.args[i] == args[i].value;
    }
    if (same) {
      ++stats.calls_reused;
      return &slot.result;
    }
  }
  return nullptr;
}

void SharedReads::note_call(const void* fn, std::span<const functions::EvalArg> args, const core::Value& result) {
  const std::optional<std::size_t> h = call_hash(fn, args);
  if (!h) return;
  if (calls_.size() >= MAX_KEPT_CALLS) calls_.clear();
  CallSlot slot;
  slot.fn = fn;
  slot.args.reserve(args.size());
  slot.from_reference.reserve(args.size());
  for (const functions::EvalArg& arg : args) {
    slot.args.push_back(arg.value);
    slot.from_reference.push_back(arg.from_reference);
  }
  slot.result = result;
  calls_.emplace(*h, std::move(slot));
}

}  // namespace quorvel::calc
