#include "model/name_list.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

#include "core/text.hpp"
#include "model/block_pool.hpp"

namespace quorvel::model {

namespace {

constexpr unsigned BITS = 6;
constexpr std::size_t FAN = std::size_t{1} << BITS;  // names in a leaf, children of a branch
constexpr std::size_t MASK = FAN - 1;
constexpr std::size_t BUCKETS = FAN * FAN;

}  // namespace

// The nodes, the index and their arrays come from the block pool: a leaf's names, a branch's or a
// level of the index's 64 pointers are requests of 1 KiB or more, which glibc serves only after
// merging every small chunk waiting in its heap, a cost that grows with the heap; a pooled block
// costs the same whatever the heap holds.
struct NameList::Node {
  PooledVector<std::shared_ptr<const Node>> children;  // a branch's
  PooledVector<DefinedName> items;                      // a leaf's (a deferred name's head)
  // A leaf's deferred records beside its items, empty while it holds none.
  PooledVector<std::shared_ptr<const DeferredName>> deferred;
};

DeferredName::DeferredName(DefinedName head) : head_(std::move(head)) { head_.formula.clear(); }

DeferredName::~DeferredName() = default;

const DefinedName& DeferredName::name() const {
  std::call_once(made_, [this] {
    whole_ = head_;
    whole_.formula = make_formula();
  });
  return whole_;
}

namespace {

using Node = NameList::Node;
using NodePtr = std::shared_ptr<const Node>;

struct IndexEntry {
  std::string key;  // the name with ASCII letters lowered
  std::optional<std::size_t> scope;
  std::size_t position;
};
struct IndexBucket {
  PooledVector<IndexEntry> entries;
};
struct IndexMid {
  std::array<std::shared_ptr<const IndexBucket>, FAN> buckets;
};

std::size_t bucket_of(std::string_view key) { return std::hash<std::string_view>{}(key) & (BUCKETS - 1); }

using DeferredPtr = std::shared_ptr<const DeferredName>;

// Puts the name (with its deferred record, if any) at the leaf's slot, or at its end.
void put_in_leaf(Node& leaf, std::size_t slot, DefinedName name, DeferredPtr deferred) {
  if (slot == leaf.items.size()) {
    leaf.items.push_back(std::move(name));
    if (deferred || !leaf.deferred.empty()) leaf.deferred.resize(leaf.items.size());
  } else {
    leaf.items[slot] = std::move(name);
    if (deferred && leaf.deferred.empty()) leaf.deferred.resize(leaf.items.size());
  }
  if (!leaf.deferred.empty()) leaf.deferred[slot] = std::move(deferred);
}

NodePtr path_to(unsigned shift, DefinedName name, DeferredPtr deferred) {
  auto node = make_pooled<Node>();
  if (shift == 0) {
    node->items.reserve(FAN);
    put_in_leaf(*node, 0, std::move(name), std::move(deferred));
  } else {
    node->children.push_back(path_to(shift - BITS, std::move(name), std::move(deferred)));
  }
  return node;
}

// The record held by `p` made private to its holder first (copied while shared, made when absent).
// Records are made only here, as non-const objects, and no weak handles are given out, so a count of
// one means nobody else can see the record and writing it in place is sound.
template <class T>
T& writable(std::shared_ptr<const T>& p) {
  if (!p) {
    p = make_pooled<T>();
  } else if (p.use_count() > 1) {
    p = make_pooled<T>(*p);
  }
  return const_cast<T&>(*p);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

void push_into(NodePtr& node, unsigned shift, std::size_t index, DefinedName name, DeferredPtr deferred) {
  Node& own = writable(node);
  if (shift == 0) {
    put_in_leaf(own, own.items.size(), std::move(name), std::move(deferred));
    return;
  }
  const std::size_t slot = (index >> shift) & MASK;
  if (slot < own.children.size()) {
    push_into(own.children[slot], shift - BITS, index, std::move(name), std::move(deferred));
  } else {
    own.children.push_back(path_to(shift - BITS, std::move(name), std::move(deferred)));
  }
}

void replace_in(NodePtr& node, unsigned shift, std::size_t index, DefinedName name, DeferredPtr deferred) {
  Node& own = writable(node);
  if (shift == 0) {
    put_in_leaf(own, index & MASK, std::move(name), std::move(deferred));
  } else {
    replace_in(own.children[(index >> shift) & MASK], shift - BITS, index, std::move(name), std::move(deferred));
  }
}

}  // namespace

struct NameList::IndexGroup {
  std::array<std::shared_ptr<const IndexMid>, FAN> mids;
};

NameList::NameList() = default;

NameList::NameList(std::vector<DefinedName> names) { *this = std::move(names); }

NameList& NameList::operator=(std::vector<DefinedName> names) {
  std::vector<Entry> entries;
  entries.reserve(names.size());
  for (DefinedName& n : names) entries.push_back(Entry{std::move(n), nullptr});
  assign_entries(std::move(entries));
  return *this;
}

void NameList::erase_at(const std::vector<std::size_t>& positions) {
  if (positions.empty()) return;
  std::vector<Entry> kept;
  kept.reserve(size_);
  std::size_t next = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    if (next < positions.size() && positions[next] == i) {
      ++next;
      continue;
    }
    kept.push_back(Entry{head(i), deferred(i)});
  }
  assign_entries(std::move(kept));
}

void NameList::assign_entries(std::vector<Entry> names) {
  size_ = names.size();
  shift_ = 0;
  root_.reset();
  index_.reset();
  if (names.empty()) return;

  // The index first, while the names are still in one vector.
  std::vector<std::vector<IndexEntry>> buckets(BUCKETS);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key = core::ascii_lower(names[i].name.name);
    const std::size_t b = bucket_of(key);
    buckets[b].push_back(IndexEntry{std::move(key), names[i].name.scope, i});
  }
  auto index = make_pooled<IndexGroup>();
  for (std::size_t m = 0; m < FAN; ++m) {
    std::shared_ptr<IndexMid> mid;
    for (std::size_t s = 0; s < FAN; ++s) {
      std::vector<IndexEntry>& entries = buckets[m * FAN + s];
      if (entries.empty()) continue;
      if (!mid) mid = make_pooled<IndexMid>();
      auto bucket = make_pooled<IndexBucket>();
      bucket->entries.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
      mid->buckets[s] = std::move(bucket);
    }
    index->mids[m] = std::move(mid);
  }
  index_ = std::move(index);

  // Leaves of FAN names, then branches of FAN children, level by level: every subtree but the last
  // of its level is full, as `operator[]` expects.
  std::vector<NodePtr> level;
  level.reserve((names.size() + MASK) / FAN);
  for (std::size_t start = 0; start < names.size(); start += FAN) {
    auto leaf = make_pooled<Node>();
    const std::size_t stop = std::min(names.size(), start + FAN);
    leaf->items.reserve(FAN);
    for (std::size_t i = start; i < stop; ++i) {
      put_in_leaf(*leaf, i - start, std::move(names[i].name), std::move(names[i].deferred));
    }
    level.push_back(std::move(leaf));
  }
  while (level.size() > 1) {
    std::vector<NodePtr> up;
    up.reserve((level.size() + MASK) / FAN);
    for (std::size_t start = 0; start < level.size(); start += FAN) {
      auto branch = make_pooled<Node>();
      const std::size_t stop = std::min(level.size(), start + FAN);
      branch->children.assign(level.begin() + static_cast<std::ptrdiff_t>(start),
                              level.begin() + static_cast<std::ptrdiff_t>(stop));
      up.push_back(std::move(branch));
    }
    level = std::move(up);
    shift_ += BITS;
  }
  root_ = std::move(level.front());
}

namespace {

const Node& leaf_of(const Node* root, unsigned shift, std::size_t i) {
  const Node* node = root;
  for (unsigned s = shift; s > 0; s -= BITS) node = node->children[(i >> s) & MASK].get();
  return *node;
}

}  // namespace

const DefinedName& NameList::operator[](std::size_t i) const {
  const Node& leaf = leaf_of(root_.get(), shift_, i);
  if (!leaf.deferred.empty() && leaf.deferred[i & MASK]) return leaf.deferred[i & MASK]->name();
  return leaf.items[i & MASK];
}

const DefinedName& NameList::head(std::size_t i) const { return leaf_of(root_.get(), shift_, i).items[i & MASK]; }

const std::shared_ptr<const DeferredName>& NameList::deferred(std::size_t i) const {
  static const DeferredPtr none;
  const Node& leaf = leaf_of(root_.get(), shift_, i);
  return leaf.deferred.empty() ? none : leaf.deferred[i & MASK];
}

const DefinedName& NameList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("name index out of range");
  return (*this)[i];
}

std::vector<DefinedName> NameList::to_vector() const {
  std::vector<DefinedName> out;
  out.reserve(size_);
  for (const DefinedName& n : *this) out.push_back(n);
  return out;
}

void NameList::push_back(DefinedName name) { push_entry(std::move(name), nullptr); }

void NameList::push_back(std::shared_ptr<const DeferredName> name) {
  DefinedName head = name->head();
  push_entry(std::move(head), std::move(name));
}

void NameList::push_entry(DefinedName name, std::shared_ptr<const DeferredName> deferred) {
  index_add(name, size_);
  if (!root_) {
    root_ = path_to(0, std::move(name), std::move(deferred));
    shift_ = 0;
  } else if (size_ == (std::size_t{1} << (shift_ + BITS))) {
    // The tree is full: a new root over the old one and a path to the new name.
    auto top = make_pooled<Node>();
    top->children.push_back(root_);
    top->children.push_back(path_to(shift_, std::move(name), std::move(deferred)));
    root_ = std::move(top);
    shift_ += BITS;
  } else {
    push_into(root_, shift_, size_, std::move(name), std::move(deferred));
  }
  ++size_;
}

void NameList::set(std::size_t i, DefinedName name) { set_entry(i, std::move(name), nullptr); }

void NameList::set(std::size_t i, std::shared_ptr<const DeferredName> name) {
  DefinedName head = name->head();
  set_entry(i, std::move(head), std::move(name));
}

void NameList::set_entry(std::size_t i, DefinedName name, std::shared_ptr<const DeferredName> deferred) {
  index_remove(head(i), i);
  index_add(name, i);
  replace_in(root_, shift_, i, std::move(name), std::move(deferred));
}

std::vector<std::size_t> NameList::find_all(std::string_view name) const {
  std::vector<std::size_t> out;
  if (!index_) return out;
  const std::string key = core::ascii_lower(name);
  const std::size_t b = bucket_of(key);
  const std::shared_ptr<const IndexMid>& mid = index_->mids[b / FAN];
  if (!mid || !mid->buckets[b % FAN]) return out;
  for (const IndexEntry& e : mid->buckets[b % FAN]->entries) {
    if (e.key == key) out.push_back(e.position);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void NameList::index_add(const DefinedName& name, std::size_t position) {
  std::string key = core::ascii_lower(name.name);
  const std::size_t b = bucket_of(key);
  IndexMid& mid = writable(writable(index_).mids[b / FAN]);
  writable(mid.buckets[b % FAN]).entries.push_back(IndexEntry{std::move(key), name.scope, position});
}

void NameList::index_remove(const DefinedName& name, std::size_t position) {
  const std::size_t b = bucket_of(core::ascii_lower(name.name));
  if (!index_ || !index_->mids[b / FAN] || !index_->mids[b / FAN]->buckets[b % FAN]) return;
  IndexMid& mid = writable(writable(index_).mids[b / FAN]);
  std::erase_if(writable(mid.buckets[b % FAN]).entries, [&](const IndexEntry& e) { return e.position == position; });
}

std::size_t NameList::find(std::string_view name, std::optional<std::size_t> scope) const {
  if (!index_) return npos;
  const std::string key = core::ascii_lower(name);
  const std::size_t b = bucket_of(key);
  const std::shared_ptr<const IndexMid>& mid = index_->mids[b / FAN];
  if (!mid || !mid->buckets[b % FAN]) return npos;
  std::size_t best = npos;
  for (const IndexEntry& e : mid->buckets[b % FAN]->entries) {
    if (e.scope == scope && e.key == key && e.position < best) best = e.position;
  }
  return best;
}

bool operator==(const NameList& a, const NameList& b) {
  if (a.shares_storage_with(b)) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::shared_ptr<const DeferredName>& held = a.deferred(i);
    if (held && held == b.deferred(i)) continue;  // one record: one text
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

const DefinedName* find_defined_name(const NameList& names, std::string_view name, std::size_t sheet_index) {
  if (const std::size_t own = names.find(name, sheet_index); own != NameList::npos) return &names[own];
  if (const std::size_t wide = names.find(name, std::nullopt); wide != NameList::npos) return &names[wide];
  return nullptr;
}

}  // namespace quorvel::model
