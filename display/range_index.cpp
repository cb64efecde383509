/*
 * A static tree of bounding boxes that finds the ranges holding a cell or overlapping an area
 * without testing every range. The constructor packs the entries into leaves, then packs each
 * level into the one above until a single root is left. A search goes down from the root and skips
 * the subtrees whose box fails the test. Nodes refer to their children by position, so the order
 * of a level is fixed before its parents are built.
 */
#include "display/range_index.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::display {

namespace range_index {

// Children a node holds at most.
constexpr std::size_t FANOUT = 16;

// Twice the centre, so that it stays whole.
std::uint64_t centre_col(const core::RangeRef& r) { return std::uint64_t(r.start.col) + r.end.col; }
std::uint64_t centre_row(const core::RangeRef& r) { return std::uint64_t(r.start.row) + r.end.row; }

// The order in which `boxes` are packed into nodes: cut into vertical slices by their centre
// columns, each slice ordered by centre row, so that neighbours on the sheet share nodes.
template <class BoxOf>
std::vector<std::uint32_t> packing_order(std::size_t n, BoxOf box_of) {
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  const std::size_t nodes = (n + FANOUT - 1) / FANOUT;
  // About as many slices as each slice has nodes. For 100 boxes there are 7 nodes, the root of 7
  // rounds up to 3 slices, and with 48 boxes per slice they hold 48, 48 and 4.
  const std::size_t slices = std::max<std::size_t>(1, std::size_t(std::ceil(std::sqrt(double(nodes)))));
  const std::size_t per_slice = slices * FANOUT;
  const auto by_col = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t ca = centre_col(box_of(a)), cb = centre_col(box_of(b));
    // std::sort is not stable, so equal centres fall back to the position, which makes the order
    // repeatable.
    return ca != cb ? ca < cb : a < b;
  };
  const auto by_row = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t ra = centre_row(box_of(a)), rb = centre_row(box_of(b));
    return ra != rb ? ra < rb : a < b;
  };
  std::sort(order.begin(), order.end(), by_col);
  for (std::size_t from = 0; from < n; from += per_slice) {
    const auto first = order.begin() + std::ptrdiff_t(from);
    std::sort(first, order.begin() + std::ptrdiff_t(std::min(n, from + per_slice)), by_row);
  }
  return order;
}

}  // namespace range_index

// Each node covers a run of consecutive children, so first and count are enough to reach them, and
// its box is the union of theirs.
template <class BoxOf>
std::vector<RangeIndex::Node> RangeIndex::nodes_over(std::size_t children, BoxOf box_of) {
  std::vector<Node> out;
  out.reserve((children + range_index::FANOUT - 1) / range_index::FANOUT);
  for (std::size_t from = 0; from < children; from += range_index::FANOUT) {
    Node node;
    node.first = std::uint32_t(from);
    node.count = std::uint32_t(std::min(range_index::FANOUT, children - from));
    node.box = box_of(from);
    for (std::size_t i = from + 1; i < from + node.count; ++i) node.box = node.box.bounding(box_of(i));
    out.push_back(node);
  }
  return out;
}

RangeIndex::RangeIndex(std::vector<Entry> entries) {
  namespace ri = range_index;
  // Inverted ranges hold no cell and would distort the boxes above them. If nothing is left,
  // levels_ stays empty, which search checks before it reads the root.
  std::erase_if(entries, [](const Entry& e) {
    return e.range.start.row > e.range.end.row || e.range.start.col > e.range.end.col;
  });
  if (entries.empty()) return;
  {
    const std::vector<std::uint32_t> order =
        ri::packing_order(entries.size(), [&](std::uint32_t i) -> const core::RangeRef& { return entries[i].range; });
    entries_.reserve(entries.size());
    for (std::uint32_t i : order) entries_.push_back(entries[i]);
  }
  // The leaves: runs of FANOUT entries in packing order.
  levels_.push_back(
      nodes_over(entries_.size(), [&](std::size_t i) -> const core::RangeRef& { return entries_[i].range; }));
  // Each level above packs the one below it, until one node holds all.
  while (levels_.back().size() > 1) {
    std::vector<Node> below = std::move(levels_.back());
    const std::vector<std::uint32_t> order =
        ri::packing_order(below.size(), [&](std::uint32_t i) -> const core::RangeRef& { return below[i].box; });
    std::vector<Node> sorted;
    sorted.reserve(below.size());
    for (std::uint32_t i : order) sorted.push_back(below[i]);
    // Moving the nodes of this level is harmless to the level below, since each carries its own
    // first and count; the parents built next record the new positions.
    levels_.back() = std::move(sorted);
    const std::vector<Node>& children = levels_.back();
    // The new level is complete before push_back may reallocate levels_, so the reference to
    // children is valid for as long as it is read.
    levels_.push_back(
        nodes_over(children.size(), [&](std::size_t i) -> const core::RangeRef& { return children[i].box; }));
  }
}

template <class Meets>
void RangeIndex::search(Meets meets, std::vector<std::uint32_t>& out) const {
  if (levels_.empty()) return;
  // (level, node) pairs still to look into; a level's nodes are few, so the stack stays short.
  struct Visit {
    std::size_t level;
    std::uint32_t node;
  };
  thread_local std::vector<Visit> stack;
  // The stack keeps its capacity between searches on a thread.
  stack.clear();
  const std::size_t top = levels_.size() - 1;
  // A node is tested before it is pushed, so whatever comes off the stack has already met the
  // query.
  if (meets(levels_[top].front().box)) stack.push_back({top, 0});
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    const Node& node = levels_[v.level][v.node];
    if (v.level == 0) {
      for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
        // Ids are appended in tree order, not sorted, and an id held by several matching entries
        // appears once for each; out is not cleared first.
        if (meets(entries_[i].range)) out.push_back(entries_[i].id);
      }
      continue;
    }
    const std::vector<Node>& children = levels_[v.level - 1];
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
      if (meets(children[i].box)) stack.push_back({v.level - 1, i});
    }
  }
}

void RangeIndex::find(std::uint32_t row, std::uint32_t col, std::vector<std::uint32_t>& out) const {
  const core::CellRef at{row, col};
  search([&](const core::RangeRef& r) { return r.contains(at); }, out);
}

void RangeIndex::find_overlapping(const core::RangeRef& area, std::vector<std::uint32_t>& out) const {
  search([&](const core::RangeRef& r) { return r.overlaps(area); }, out);
}

}  // namespace quorvel::display
