// Expression nodes made on one thread, released on another, and their storage serving later trees:
// every tree stays whole whichever thread made, released or reused its nodes.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "formula/parser.hpp"
#include "formula/printer.hpp"

namespace quorvel::formula {
namespace {

std::string text_of(int k) {
  const std::string r = std::to_string(k + 1);
  return "SUM(A" + r + ":B" + r + ")*" + std::to_string(k) + "+IF(C" + r + ">1,\"x" + r + "\",Data!D" + r + ")";
}

ExprPtr parsed(int k) {
  auto tree = parse_formula(text_of(k));
  return tree ? std::move(*tree) : nullptr;
}

TEST(NodeStorage, TreesOutliveTheirThreadsAndFreedNodesServeLaterTrees) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<ExprPtr> trees(kThreads * kEach);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&trees, t] {
      for (int i = 0; i < kEach; ++i) trees[t * kEach + i] = parsed(t * kEach + i);
      // Some die on the thread that made them, the thread's list keeps their room.
      for (int i = 0; i < kEach; i += 3) trees[t * kEach + i].reset();
    });
  }
  for (std::thread& w : workers) w.join();  // the threads are gone; their trees are not
  // Half of the rest die on yet another thread, which then ends too.
  std::thread([&trees] {
    for (std::size_t i = 1; i < trees.size(); i += 2) trees[i].reset();
  }).join();
  // New trees take the freed room, here and on a thread of their own.
  std::thread([&trees] {
    for (std::size_t i = 0; i < trees.size() / 2; ++i) {
      if (!trees[i]) trees[i] = parsed(static_cast<int>(i));
    }
  }).join();
  for (std::size_t i = trees.size() / 2; i < trees.size(); ++i) {
    if (!trees[i]) trees[i] = parsed(static_cast<int>(i));
  }
  for (std::size_t i = 0; i < trees.size(); ++i) {
    ASSERT_TRUE(trees[i]) << i;
    EXPECT_EQ(print_formula_a1(*trees[i]), text_of(static_cast<int>(i))) << i;
  }
}

}  // namespace
}  // namespace quorvel::formula
