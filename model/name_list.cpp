#include "model/name_list.hpp"

#include <array>
#include <functional>
#include <utility>

#include "core/text.hpp"

namespace quorvel::model {

namespace {

constexpr unsigned BITS = 6;
constexpr std::size_t FAN = std::size_t{1} << BITS;  // names in a leaf, children of a branch
constexpr std::size_t MASK = FAN - 1;
constexpr std::size_t BUCKETS = FAN * FAN;

}  // namespace

struct NameList::Node {
  std::vector<std::shared_ptr<const Node>> children;  // a branch's
  std::vector<DefinedName> items;                      // a leaf's
};

namespace {

using Node = NameList::Node;
using NodePtr = std::shared_ptr<const Node>;

struct IndexEntry {
  std::string key;  // the name with ASCII letters lowered
  std::optional<std::size_t> scope;
  std::size_t position;
};
struct IndexBucket {
  std::vector<IndexEntry> entries;
};
struct IndexMid {
  std::array<std::shared_ptr<const IndexBucket>, FAN> buckets;
};

std::size_t bucket_of(std::string_view key) { return std::hash<std::string_view>{}(key) & (BUCKETS - 1); }

NodePtr path_to(unsigned shift, DefinedName name) {
  auto node = std::make_shared<Node>();
  if (shift == 0) {
    node->items.reserve(FAN);
    node->items.push_back(std::move(name));
  } else {
    node->children.push_back(path_to(shift - BITS, std::move(name)));
  }
  return node;
}

// The record held by `p` made private to its holder first (copied while shared, made when absent).
// Records are made only here, as non-const objects, and no weak handles are given out, so a count of
// one means nobody else can see the record and writing it in place is sound.
template <class T>
T& writable(std::shared_ptr<const T>& p) {
  if (!p) {
    p = std::make_shared<T>();
  } else if (p.use_count() > 1) {
    p = std::make_shared<T>(*p);
  }
  return const_cast<T&>(*p);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

void push_into(NodePtr& node, unsigned shift, std::size_t index, DefinedName name) {
  Node& own = writable(node);
  if (shift == 0) {
    own.items.push_back(std::move(name));
    return;
  }
  const std::size_t slot = (index >> shift) & MASK;
  if (slot < own.children.size()) {
    push_into(own.children[slot], shift - BITS, index, std::move(name));
  } else {
    own.children.push_back(path_to(shift - BITS, std::move(name)));
  }
}

void replace_in(NodePtr& node, unsigned shift, std::size_t index, DefinedName name) {
  Node& own = writable(node);
  if (shift == 0) {
    own.items[index & MASK] = std::move(name);
  } else {
    replace_in(own.children[(index >> shift) & MASK], shift - BITS, index, std::move(name));
  }
}

}  // namespace

struct NameList::IndexGroup {
  std::array<std::shared_ptr<const IndexMid>, FAN> mids;
};

NameList::NameList() = default;

NameList::NameList(std::vector<DefinedName> names) { *this = std::move(names); }

NameList& NameList::operator=(std::vector<DefinedName> names) {
  size_ = names.size();
  shift_ = 0;
  root_.reset();
  index_.reset();
  if (names.empty()) return *this;

  // The index first, while the names are still in one vector.
  std::vector<std::vector<IndexEntry>> buckets(BUCKETS);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key = core::ascii_lower(names[i].name);
    const std::size_t b = bucket_of(key);
    buckets[b].push_back(IndexEntry{std::move(key), names[i].scope, i});
  }
  auto index = std::make_shared<IndexGroup>();
  for (std::size_t m = 0; m < FAN; ++m) {
    std::shared_ptr<IndexMid> mid;
    for (std::size_t s = 0; s < FAN; ++s) {
      std::vector<IndexEntry>& entries = buckets[m * FAN + s];
      if (entries.empty()) continue;
      if (!mid) mid = std::make_shared<IndexMid>();
      auto bucket = std::make_shared<IndexBucket>();
      bucket->entries = std::move(entries);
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
    auto leaf = std::make_shared<Node>();
    const std::size_t stop = std::min(names.size(), start + FAN);
    leaf->items.reserve(FAN);
    for (std::size_t i = start; i < stop; ++i) leaf->items.push_back(std::move(names[i]));
    level.push_back(std::move(leaf));
  }
  while (level.size() > 1) {
    std::vector<NodePtr> up;
    up.reserve((level.size() + MASK) / FAN);
    for (std::size_t start = 0; start < level.size(); start += FAN) {
      auto branch = std::make_shared<Node>();
      const std::size_t stop = std::min(level.size(), start + FAN);
      branch->children.assign(level.begin() + static_cast<std::ptrdiff_t>(start),
                              level.begin() + static_cast<std::ptrdiff_t>(stop));
      up.push_back(std::move(branch));
    }
    level = std::move(up);
    shift_ += BITS;
  }
  root_ = std::move(level.front());
  return *this;
}

const DefinedName& NameList::operator[](std::size_t i) const {
  const Node* node = root_.get();
  for (unsigned s = shift_; s > 0; s -= BITS) node = node->children[(i >> s) & MASK].get();
  return node->items[i & MASK];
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

void NameList::push_back(DefinedName name) {
  index_add(name, size_);
  if (!root_) {
    root_ = path_to(0, std::move(name));
    shift_ = 0;
  } else if (size_ == (std::size_t{1} << (shift_ + BITS))) {
    // The tree is full: a new root over the old one and a path to the new name.
    auto top = std::make_shared<Node>();
    top->children.push_back(root_);
    top->children.push_back(path_to(shift_, std::move(name)));
    root_ = std::move(top);
    shift_ += BITS;
  } else {
    push_into(root_, shift_, size_, std::move(name));
  }
  ++size_;
}

void NameList::set(std::size_t i, DefinedName name) {
  index_remove((*this)[i], i);
  index_add(name, i);
  replace_in(root_, shift_, i, std::move(name));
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
