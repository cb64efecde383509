#pragma once
// The values that array formulas spill into the cells beside their anchors.
//
// A spilled array is held as it came out of evaluation, not copied cell by cell: the store keeps
// rectangles ("blocks") that each read their values from a shared array, so placing a spill of
// ten million cells costs a few records, and so does withdrawing it. Blocks never overlap; removing
// a rectangle cuts the blocks it crosses into the pieces left around it. Cells written one at a time
// (insert_or_assign, operator[]) are one-cell blocks of their own.
//
// Like the other cell-keyed maps of a sheet the store is shared between copies of the sheet and
// copied on first write (the copy shares the arrays).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"

namespace quorvel::model {

class SpillStore {
 public:
  // A rectangle of spilled values: the value at (row, col) is the array's cell
  // (row - origin.row, col - origin.col) counted row by row over the array's columns, Empty past the
  // end of its data.
  struct Block {
    core::RangeRef area;
    core::CellRef origin;
    core::SharedArray array;
    const core::Value& at(std::uint32_t row, std::uint32_t col) const {
      const std::uint64_t i = std::uint64_t(row - origin.row) * array->cols + (col - origin.col);
      return i < array->data.size() ? array->data[static_cast<std::size_t>(i)] : empty_value();
    }
  };
  // The part `clip` of one block.
  struct Piece {
    core::RangeRef clip;
    const Block* block;
  };

  // Row-major walk over every spilled cell (for the few callers that step through the whole store).
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<core::CellRef, core::Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.store_ == b.store_ && (a.store_ == nullptr || a.current_.first == b.current_.first);
    }

   private:
    friend class SpillStore;
    const_iterator(const SpillStore* store, core::CellRef from);
    const SpillStore* store_ = nullptr;  // nullptr: past the end
    value_type current_;
  };
  using iterator = const_iterator;

  bool empty() const { return impl_ == nullptr; }
  // The number of spilled cells.
  std::size_t size() const;
  // The value spilled into the cell, or nullptr.
  const core::Value* lookup(core::CellRef at) const;
  bool contains(core::CellRef at) const { return lookup(at) != nullptr; }
  std::size_t count(core::CellRef at) const { return contains(at) ? 1 : 0; }
  // Some cell of the rectangle holds a spilled value.
  bool any_in(const core::RangeRef& rect) const;

  // Calls f(cell, value) for the spilled cells of the rectangle, row by row, left to right.
  template <class F>
  void for_each_in(const core::RangeRef& rect, F&& f) const;
  template <class F>
  void for_each(F&& f) const {
    for_each_in(core::RangeRef{{0, 0}, {core::MAX_ROW, core::MAX_COL}}, std::forward<F>(f));
  }
  // The blocks crossing the rectangle, clipped to it, by their top-left cells.
  std::vector<Piece> pieces_in(const core::RangeRef& rect) const;

  const_iterator begin() const { return const_iterator(this, core::CellRef{0, 0}); }
  const_iterator end() const { return const_iterator(); }
  // The first spilled cell at or after the position, row by row.
  const_iterator lower_bound(core::CellRef at) const { return const_iterator(this, at); }

  // Spills the array from its anchor over the area: every cell of the area but the anchor reads the
  // array's cell at its offset from the anchor. Values spilled in the area before are replaced.
  void place(core::CellRef anchor, const core::RangeRef& area, core::SharedArray array);
  // Removes the values spilled into the rectangle.
  void erase(const core::RangeRef& rect);
  // Removes one cell's value; gives whether there was one.
  bool erase(core::CellRef at);
  void insert_or_assign(core::CellRef at, core::Value value);
  // The cell's value, written in place; Empty when it was not spilled into before. The reference
  // stays valid until this store is copied or changed through another call.
  core::Value& operator[](core::CellRef at);
  void clear() { impl_.reset(); }

  // Whether both holders see the same storage (true for two empty stores).
  bool shares_storage_with(const SpillStore& other) const { return impl_ == other.impl_; }
  const void* storage() const { return impl_.get(); }

 private:
  struct Impl;
  static const core::Value& empty_value();
  Impl& edit();
  void add_block(Block block);
  // The first spilled cell at or after the position with its value; none past the last.
  std::optional<std::pair<core::CellRef, const core::Value*>> first_from(core::CellRef at) const;

  std::shared_ptr<Impl> impl_;
};

template <class F>
void SpillStore::for_each_in(const core::RangeRef& rect, F&& f) const {
  if (impl_ == nullptr) return;
  const std::vector<Piece> pieces = pieces_in(rect);
  // A sweep down the rows: the pieces crossing the current row, by column, visited left to right.
  std::vector<const Piece*> active;
  std::size_t next = 0;
  std::uint32_t row = 0;
  while (next < pieces.size() || !active.empty()) {
    if (active.empty()) row = pieces[next].clip.start.row;
    for (; next < pieces.size() && pieces[next].clip.start.row == row; ++next) {
      const Piece* p = &pieces[next];
      active.insert(std::upper_bound(active.begin(), active.end(), p,
                                     [](const Piece* a, const Piece* b) { return a->clip.start.col < b->clip.start.col; }),
                    p);
    }
    for (const Piece* p : active) {
      for (std::uint32_t c = p->clip.start.col;; ++c) {
        f(core::CellRef{row, c}, p->block->at(row, c));
        if (c == p->clip.end.col) break;
      }
    }
    std::erase_if(active, [row](const Piece* p) { return p->clip.end.row == row; });
    if (row == core::MAX_ROW) break;
    ++row;
  }
}

}  // namespace quorvel::model
