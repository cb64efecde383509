#pragma once
// Which of many cell ranges hold a cell or meet an area: the ranges packed once into a tree of
// bounding boxes, so that finding those over one cell costs about the logarithm of their number
// (plus those found) instead of a look at every range. The conditional formats of a sheet and the
// page renderer's lookups of tables and merged areas read it; it is built once and read many times.

#include <cstdint>
#include <vector>

#include "core/cell_ref.hpp"

namespace quorvel::display {

class RangeIndex {
 public:
  struct Entry {
    core::RangeRef range;
    std::uint32_t id = 0;
  };

  RangeIndex() = default;
  // Ranges whose start lies after their end (in rows or columns) are left out.
  explicit RangeIndex(std::vector<Entry> entries);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // Appends to `out` the id of every range that holds the cell (bounds inclusive), once per range
  // (an id given with two ranges that both hold the cell comes twice), in no particular order.
  void find(std::uint32_t row, std::uint32_t col, std::vector<std::uint32_t>& out) const;
  // The same for every range that shares at least one cell with `area`.
  void find_overlapping(const core::RangeRef& area, std::vector<std::uint32_t>& out) const;

 private:
  struct Node {
    core::RangeRef box;
    std::uint32_t first = 0, count = 0;  // children: nodes of the level below, or entries for a leaf
  };
  // Nodes over runs of children in order, each with the box around its children's boxes.
  template <class BoxOf>
  static std::vector<Node> nodes_over(std::size_t children, BoxOf box_of);
  template <class Meets>
  void search(Meets meets, std::vector<std::uint32_t>& out) const;

  std::vector<Entry> entries_;
  std::vector<std::vector<Node>> levels_;  // levels_[0] the leaves, the last level the root
};

}  // namespace quorvel::display
