#include "model/spill_store.hpp"

#include <bit>

namespace quorvel::model {

using core::CellRef;
using core::RangeRef;
using core::Value;

// The blocks are kept by height class: class k holds the blocks of 2^(k-1)+1 to 2^k rows (class 0
// those of one row), each class by the blocks' top-left cells. A block holding a cell starts at most
// 2^k - 1 rows above it, so a lookup looks back that far in each class, and in each row it meets
// only at the last block starting left of the cell: the blocks of a row further left would overlap it.
struct SpillStore::Impl {
  std::vector<std::map<CellRef, Block>> classes;
  std::uint64_t cells = 0;
};

namespace {

using BlockMap = std::map<CellRef, SpillStore::Block>;

std::size_t height_class(const RangeRef& area) { return std::size_t(std::bit_width(area.rows() - 1)); }

std::uint32_t reach_up(std::uint32_t row, std::size_t k) {
  const std::uint64_t back = (std::uint64_t(1) << k) - 1;
  return row >= back ? std::uint32_t(row - back) : 0;
}

// The block of the class holding the cell, or end.
BlockMap::const_iterator find_in(const BlockMap& blocks, std::size_t k, CellRef at) {
  const std::uint32_t low = reach_up(at.row, k);
  std::uint32_t row = at.row;
  while (true) {
    auto it = blocks.upper_bound(CellRef{row, at.col});
    if (it == blocks.begin()) return blocks.end();
    --it;
    const CellRef start = it->first;
    if (start.row < low) return blocks.end();
    if (start.row < row) {
      row = start.row;
      if (start.col > at.col) continue;  // the blocks of that row starting left of the cell
    }
    if (it->second.area.contains(at)) return it;
    if (row == low) return blocks.end();
    --row;
  }
}

// Calls f(iterator) for each block of the class overlapping the rectangle.
template <class Map, class F>
void overlapping(Map& blocks, std::size_t k, const RangeRef& rect, F&& f) {
  for (auto it = blocks.lower_bound(CellRef{reach_up(rect.start.row, k), 0});
       it != blocks.end() && it->first.row <= rect.end.row; ++it) {
    if (it->second.area.overlaps(rect)) f(it);
  }
}

}  // namespace

const Value& SpillStore::empty_value() {
  static const Value empty;
  return empty;
}

SpillStore::Impl& SpillStore::edit() {
  if (!impl_) {
    impl_ = std::make_shared<Impl>();
  } else if (impl_.use_count() > 1) {
    impl_ = std::make_shared<Impl>(*impl_);
  }
  return *impl_;
}

std::size_t SpillStore::size() const { return impl_ ? std::size_t(impl_->cells) : 0; }

const Value* SpillStore::lookup(CellRef at) const {
  if (!impl_) return nullptr;
  for (std::size_t k = 0; k < impl_->classes.size(); ++k) {
    const BlockMap& blocks = impl_->classes[k];
    if (blocks.empty()) continue;
    auto it = find_in(blocks, k, at);
    if (it != blocks.end()) return &it->second.at(at.row, at.col);
  }
  return nullptr;
}

bool SpillStore::any_in(const RangeRef& rect) const {
  if (!impl_) return false;
  for (std::size_t k = 0; k < impl_->classes.size(); ++k) {
    bool found = false;
    overlapping(impl_->classes[k], k, rect, [&](auto) { found = true; });
    if (found) return true;
  }
  return false;
}

std::vector<SpillStore::Piece> SpillStore::pieces_in(const RangeRef& rect) const {
  std::vector<Piece> out;
  if (!impl_) return out;
  for (std::size_t k = 0; k < impl_->classes.size(); ++k) {
    overlapping(impl_->classes[k], k, rect, [&](BlockMap::const_iterator it) {
      out.push_back(Piece{*it->second.area.intersection(rect), &it->second});
    });
  }
  std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) { return a.clip.start < b.clip.start; });
  return out;
}

void SpillStore::add_block(Block block) {
  Impl& impl = edit();
  const std::size_t k = height_class(block.area);
  if (impl.classes.size() <= k) impl.classes.resize(k + 1);
  impl.cells += block.area.cell_count();
  const CellRef start = block.area.start;
  impl.classes[k].insert_or_assign(start, std::move(block));
}

void SpillStore::erase(const RangeRef& rect) {
  if (!any_in(rect)) return;
  Impl& impl = edit();
  std::vector<Block> cut;
  for (std::size_t k = 0; k < impl.classes.size(); ++k) {
    BlockMap& blocks = impl.classes[k];
    std::vector<BlockMap::iterator> gone;
    overlapping(blocks, k, rect, [&](BlockMap::iterator it) { gone.push_back(it); });
    for (BlockMap::iterator it : gone) {
      cut.push_back(std::move(it->second));
      blocks.erase(it);
    }
  }
  for (const Block& b : cut) impl.cells -= b.area.cell_count();
  // What is left of each block: the rows above and below the rectangle, and beside it the columns
  // left and right of it.
  for (const Block& b : cut) {
    const RangeRef a = b.area;
    const RangeRef mid = *a.intersection(rect);
    auto keep = [&](std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
      add_block(Block{RangeRef{{r0, c0}, {r1, c1}}, b.origin, b.array});
    };
    if (a.start.row < mid.start.row) keep(a.start.row, a.start.col, mid.start.row - 1, a.end.col);
    if (mid.end.row < a.end.row) keep(mid.end.row + 1, a.start.col, a.end.row, a.end.col);
    if (a.start.col < mid.start.col) keep(mid.start.row, a.start.col, mid.end.row, mid.start.col - 1);
    if (mid.end.col < a.end.col) keep(mid.start.row, mid.end.col + 1, mid.end.row, a.end.col);
  }
  if (impl.cells == 0) impl_.reset();
}

bool SpillStore::erase(CellRef at) {
  if (!contains(at)) return false;
  erase(RangeRef::single(at));
  return true;
}

void SpillStore::place(CellRef anchor, const RangeRef& area, core::SharedArray array) {
  erase(area);
  add_block(Block{area, anchor, std::move(array)});
  if (area.contains(anchor)) erase(RangeRef::single(anchor));
}

void SpillStore::insert_or_assign(CellRef at, Value value) { operator[](at) = std::move(value); }

Value& SpillStore::operator[](CellRef at) {
  // The cell becomes a block of its own, over an array made here and held by this store alone.
  auto cell = std::make_shared<core::Array>();
  cell->rows = 1;
  cell->cols = 1;
  if (const Value* was = lookup(at)) cell->data.push_back(*was);
  else cell->data.emplace_back();
  Value& slot = cell->data.front();
  erase(RangeRef::single(at));
  add_block(Block{RangeRef::single(at), at, std::move(cell)});
  return slot;
}

std::optional<std::pair<CellRef, const Value*>> SpillStore::first_from(CellRef at) const {
  if (!impl_) return std::nullopt;
  std::optional<std::pair<CellRef, const Value*>> best;
  for (const BlockMap& blocks : impl_->classes) {
    for (const auto& [start, b] : blocks) {
      const RangeRef& a = b.area;
      std::optional<CellRef> first;
      if (at.row < a.start.row) {
        first = a.start;
      } else if (at.row <= a.end.row) {
        if (at.col <= a.start.col) first = CellRef{at.row, a.start.col};
        else if (at.col <= a.end.col) first = at;
        else if (at.row < a.end.row) first = CellRef{at.row + 1, a.start.col};
      }
      if (first && (!best || *first < best->first)) best.emplace(*first, &b.at(first->row, first->col));
    }
  }
  return best;
}

SpillStore::const_iterator::const_iterator(const SpillStore* store, CellRef from) {
  if (auto first = store->first_from(from)) {
    store_ = store;
    current_ = {first->first, *first->second};
  }
}

SpillStore::const_iterator& SpillStore::const_iterator::operator++() {
  CellRef after = current_.first;
  if (after.col < core::MAX_COL) {
    ++after.col;
  } else if (after.row < core::MAX_ROW) {
    after = CellRef{after.row + 1, 0};
  } else {
    store_ = nullptr;
    return *this;
  }
  if (auto next = store_->first_from(after)) {
    current_ = {next->first, *next->second};
  } else {
    store_ = nullptr;
  }
  return *this;
}

}  // namespace quorvel::model
