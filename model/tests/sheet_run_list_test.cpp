// The list of records in runs under a tree of nodes: vector behaviour across the edges of runs and
// nodes as they split, merge and empty and the tree grows and loses levels, copies that keep what
// they held, scans by place that pass other places by whole at every level, and changes that copy
// the path they go through only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/cell_ref.hpp"
#include "model/block_pool.hpp"
#include "model/run_list.hpp"

namespace quorvel::model {
namespace sheet_run_list_test {

// Records in runs of one or two, so that a few hundred of them fill several nodes.
struct Tiny {
  int value = 0;
  friend bool operator==(const Tiny&, const Tiny&) = default;
};
// Records with a cell, kept as their key, in runs of two to four.
struct Placed {
  core::CellRef cell;
  int value = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};
// Records that count their copies.
struct Counted {
  int value = 0;
  static inline std::size_t copies = 0;
  Counted() = default;
  explicit Counted(int v) : value(v) {}
  Counted(const Counted& other) : value(other.value) { ++copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() = default;
  friend bool operator==(const Counted& a, const Counted& b) { return a.value == b.value; }
};

}  // namespace sheet_run_list_test

template <>
struct RunListTraits<sheet_run_list_test::Tiny> {
  using Key = void;
  static constexpr std::size_t RUN = 1;
};
template <>
struct RunListTraits<sheet_run_list_test::Placed> {
  using Key = core::CellRef;
  static constexpr std::size_t RUN = 2;
  static core::CellRef key_of(const sheet_run_list_test::Placed& p) { return p.cell; }
  static core::RangeRef bound_of(const core::CellRef& cell) { return core::RangeRef{cell, cell}; }
};

namespace sheet_run_list_test {

using core::CellRef;
using core::RangeRef;

std::vector<int> values_of(const RunList<Placed>& list) {
  std::vector<int> out;
  for (const Placed& p : list) out.push_back(p.value);
  return out;
}
std::vector<int> values_of(const std::vector<Placed>& list) {
  std::vector<int> out;
  for (const Placed& p : list) out.push_back(p.value);
  return out;
}

// The indices a scan of the area must report (it may report others too, which the caller sifts).
std::set<std::size_t> meeting(const std::vector<Placed>& records, const RangeRef& area) {
  std::set<std::size_t> out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (area.contains(records[i].cell)) out.insert(i);
  }
  return out;
}
std::set<std::size_t> meeting(const RunList<Placed>& list, const RangeRef& area) {
  std::set<std::size_t> out;
  list.for_each_key_meeting(area, [&](std::size_t k, const CellRef& at) {
    EXPECT_EQ(list[k].cell, at) << k;
    if (area.contains(at)) out.insert(k);
  });
  return out;
}

// Random inserts (at the front, the back and anywhere), erases, writes through `mut`, replacements
// and removals by predicate, over thousands of records in runs of two to four, so that runs and
// nodes split and empty again and again, each step checked against a vector; copies taken on the way
// keep reading as their vector did, and scans by place find what the vector holds there.
TEST(RunList, BehavesAsAVectorAcrossNodeEdges) {
  std::mt19937 random(11);
  RunList<Placed> list;
  std::vector<Placed> expected;
  std::vector<std::pair<RunList<Placed>, std::vector<Placed>>> copies;
  int made = 0;
  const auto place = [&]() { return CellRef{static_cast<std::uint32_t>(random() % 500), static_cast<std::uint32_t>(random() % 8)}; };
  for (int step = 0; step < 12000; ++step) {
    const std::size_t size = expected.size();
    // Grows for the first two thirds, then shrinks to nothing and grows again.
    const bool growing = step < 8000 || step >= 10500;
    const unsigned kind = random() % 20;
    if (size == 0 || (growing ? kind < 11 : kind < 3)) {
      std::size_t at = random() % (size + 1);
      if (kind % 4 == 1) at = 0;
      if (kind % 4 == 2) at = size;
      const Placed record{place(), made++};
      const auto it = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), record);
      ASSERT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(at));
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), record);
    } else if (kind < 15) {
      const std::size_t at = kind == 14 ? 0 : random() % size;
      // An iterator to a record before the erased one, read before the erase, reads it after too
      // (runs and nodes behind it may have merged into its own).
      const std::size_t kept = at == 0 ? 0 : random() % at;
      const auto it = list.begin() + static_cast<std::ptrdiff_t>(kept);
      if (at > 0) {
        ASSERT_EQ(it->value, expected[kept].value);
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
      if (at > 0) {
        ASSERT_EQ(it->value, expected[kept].value) << step;
      }
    } else if (kind < 17) {
      const std::size_t at = random() % size;
      const CellRef cell = place();
      list.mut(at).cell = cell;
      expected[at].cell = cell;
    } else if (kind < 19) {
      const std::size_t at = random() % size;
      const Placed record{place(), made++};
      list.set(at, record);
      expected[at] = record;
    } else {
      const int modulus = growing ? 37 : 3;
      const auto gone = [&](const Placed& p) { return p.value % modulus == 0; };
      const std::size_t removed = list.erase_if(gone);
      ASSERT_EQ(removed, static_cast<std::size_t>(std::erase_if(expected, gone)));
    }
    ASSERT_EQ(list.size(), expected.size()) << step;
    ASSERT_EQ(list.empty(), expected.empty()) << step;
    if (step % 250 == 0) {
      ASSERT_EQ(values_of(list), values_of(expected)) << step;
      ASSERT_TRUE(list == expected) << step;
      const RangeRef area{{static_cast<std::uint32_t>(step % 400), 2}, {static_cast<std::uint32_t>(step % 400 + 60), 5}};
      ASSERT_EQ(meeting(list, area), meeting(expected, area)) << step;
      copies.emplace_back(list, expected);
    }
  }
  for (const auto& [copy, records] : copies) {
    ASSERT_TRUE(copy == records);
    const RangeRef area{{100, 0}, {180, 3}};
    EXPECT_EQ(meeting(copy, area), meeting(records, area));
  }
  // A record written through `mut` is found at its new place before the list changes again, in the
  // list and in a copy taken in between.
  ASSERT_GT(list.size(), 300u);
  list.mut(150).cell = CellRef{900, 9};
  const RunList<Placed> between = list;
  EXPECT_EQ(meeting(list, RangeRef{{900, 9}, {900, 9}}), std::set<std::size_t>{150});
  EXPECT_EQ(meeting(between, RangeRef{{900, 9}, {900, 9}}), std::set<std::size_t>{150});
  list.push_back(Placed{CellRef{901, 9}, -1});
  EXPECT_EQ(meeting(list, RangeRef{{900, 9}, {901, 9}}), (std::set<std::size_t>{150, list.size() - 1}));
  EXPECT_EQ(meeting(between, RangeRef{{900, 9}, {901, 9}}), std::set<std::size_t>{150});
  EXPECT_EQ(list.find_key([](const CellRef& at) { return at.row == 901; }), list.size() - 1);
  EXPECT_EQ(between.find_key([](const CellRef& at) { return at.row == 901; }), between.size());
}

// Three lists of the same records built three ways (pushed at the back, made from a vector, pushed
// at the front) split their runs and nodes in different places.
RunList<Tiny> tiny_list(int way, int count) {
  RunList<Tiny> list;
  if (way == 0) {
    for (int i = 0; i < count; ++i) list.push_back(Tiny{2 * i});
  } else if (way == 1) {
    std::vector<Tiny> all;
    for (int i = 0; i < count; ++i) all.push_back(Tiny{2 * i});
    list = all;
  } else {
    for (int i = count - 1; i >= 0; --i) list.insert(list.begin(), Tiny{2 * i});
  }
  return list;
}

// Walks forward and back, jumps of any length and searches reach the record a vector has there,
// across the edges of runs and of nodes, and lists built differently compare equal.
TEST(RunList, IteratorsAndEqualityAcrossNodes) {
  constexpr int COUNT = 2000;  // runs of one or two: tens of nodes
  for (int way = 0; way < 3; ++way) {
    const RunList<Tiny> list = tiny_list(way, COUNT);
    ASSERT_EQ(list.size(), std::size_t{COUNT}) << way;
    int at = 0;
    for (const Tiny& t : list) ASSERT_EQ(t.value, 2 * at++) << way;
    at = COUNT;
    for (auto it = list.end(); it != list.begin();) ASSERT_EQ((--it)->value, 2 * --at) << way;
    for (const std::ptrdiff_t from : {0, 1, 63, 64, 65, 127, 128, 129, 1000, 1999, 2000}) {
      const auto base = list.begin() + from;
      EXPECT_EQ(base - list.begin(), from);
      for (const std::ptrdiff_t step : {-2000, -129, -64, -1, 0, 1, 2, 64, 128, 700}) {
        if (from + step < 0 || from + step >= COUNT) continue;
        ASSERT_EQ(base[step].value, 2 * (from + step)) << way << " " << from << " " << step;
        auto walked = base;
        for (std::ptrdiff_t k = 0; k < std::min<std::ptrdiff_t>(std::abs(step), 3); ++k) step < 0 ? --walked : ++walked;
        ASSERT_EQ(walked->value, 2 * (from + std::clamp<std::ptrdiff_t>(step, -3, 3))) << way << " " << from;
      }
    }
    for (const int sought : {-1, 0, 1, 255, 256, 1001, 3998, 3999}) {
      const auto it = std::lower_bound(list.begin(), list.end(), sought, [](const Tiny& t, int v) { return t.value < v; });
      EXPECT_EQ(it - list.begin(), std::min(COUNT, (sought + 1 + (sought < 0 ? 1 : 0)) / 2)) << sought;
      // The search down the tree finds the same place.
      EXPECT_EQ(list.partition_point([&](const Tiny& t) { return t.value < sought; }), static_cast<std::size_t>(it - list.begin()))
          << way << " " << sought;
    }
    for (int other = 0; other < 3; ++other) {
      RunList<Tiny> copy = tiny_list(other, COUNT);
      EXPECT_TRUE(copy == list) << way << " " << other;
      EXPECT_EQ(common_front(copy, list), std::size_t{COUNT});
      EXPECT_EQ(common_back(copy, list), std::size_t{COUNT});
      copy.set(1500, Tiny{-5});
      EXPECT_FALSE(copy == list) << way << " " << other;
      EXPECT_EQ(common_front(copy, list), 1500u);
      EXPECT_EQ(common_back(copy, list), 499u);
    }
  }
  // As with a vector, erasing behind a record leaves an iterator to it valid up to the new end, also
  // when the erase empties the runs and the nodes after it.
  for (const std::ptrdiff_t at : {0, 60, 63, 64, 127, 200, 1500}) {
    RunList<Tiny> list = tiny_list(0, COUNT);
    auto it = list.begin() + at;
    list.erase(list.begin() + at + 1);
    list.erase(list.end() - 1);
    list.erase(list.begin() + std::max<std::ptrdiff_t>(at + 1, 1700), list.end() - 2);
    std::vector<int> walked;
    for (; it != list.end(); ++it) walked.push_back(it->value);
    ASSERT_EQ(walked.size(), list.size() - static_cast<std::size_t>(at)) << at;
    EXPECT_EQ(walked[0], 2 * at);
    if (walked.size() > 1) EXPECT_EQ(walked[1], 2 * (at + 2)) << at;
    EXPECT_EQ(walked.back(), 2 * (COUNT - 2)) << at;
  }
  // Emptied to nothing, a list is the empty list again.
  RunList<Tiny> list = tiny_list(2, 300);
  list.erase(list.begin(), list.end());
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.begin() == list.end());
  EXPECT_TRUE(list == RunList<Tiny>());
  EXPECT_TRUE(same_runs(list, RunList<Tiny>()));
}

// The records two lists have alike at the front and the back, for changes at the edges of runs and
// nodes, in one copy of a list or in a list rebuilt with the same records.
TEST(RunList, CommonFrontAndBackAcrossNodes) {
  constexpr int COUNT = 3000;
  const RunList<Tiny> base = tiny_list(0, COUNT);
  const auto naive = [](const RunList<Tiny>& a, const RunList<Tiny>& b) {
    std::size_t front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
    std::size_t back = 0;
    while (back < a.size() && back < b.size() && a[a.size() - 1 - back] == b[b.size() - 1 - back]) ++back;
    return std::pair{front, back};
  };
  for (const std::size_t at : {0, 1, 127, 128, 129, 255, 256, 1500, 2999}) {
    for (int change = 0; change < 5; ++change) {
      RunList<Tiny> copy = base;
      if (change == 0) copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), Tiny{-1});
      if (change == 1) copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
      if (change == 2) copy.set(at, Tiny{-1});
      if (change == 3) {
        for (int k = 0; k < 200; ++k) copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), Tiny{-2 - k});
      }
      if (change == 4) {
        copy.set(at, Tiny{-1});
        RunList<Tiny> rebuilt = tiny_list(2, 0);
        for (auto it = copy.end(); it != copy.begin();) rebuilt.insert(rebuilt.begin(), *--it);
        copy = rebuilt;
      }
      using Pair = std::pair<const RunList<Tiny>*, const RunList<Tiny>*>;
      for (const auto& [a, b] : {Pair{&base, &copy}, Pair{&copy, &base}}) {
        EXPECT_EQ(std::pair(common_front(*a, *b), common_back(*a, *b)), naive(*a, *b)) << at << " " << change;
      }
      EXPECT_FALSE(same_runs(base, copy)) << at << " " << change;
      EXPECT_FALSE(copy == base) << at << " " << change;
    }
  }
  const RunList<Tiny> copy = base;
  EXPECT_TRUE(same_runs(base, copy));
  EXPECT_EQ(common_front(base, copy), std::size_t{COUNT});
  EXPECT_EQ(common_back(base, copy), std::size_t{COUNT});
}

// A copy shares everything; a change in it copies the records of the one run it touches, wherever
// the run sits and however long the list, and leaves the other list as it was.
TEST(RunList, AChangeInACopyCopiesOneRun) {
  std::vector<Counted> records;
  for (int i = 0; i < 100'000; ++i) records.emplace_back(i);
  const RunList<Counted> list(std::move(records));
  const std::size_t run = RunList<Counted>::RUN;
  for (const std::size_t at : {std::size_t{0}, std::size_t{4'095}, std::size_t{50'000}, std::size_t{99'999}}) {
    RunList<Counted> copy = list;
    Counted::copies = 0;
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), Counted(-1));
    EXPECT_LE(Counted::copies, 2 * run) << at;
    Counted::copies = 0;
    copy.mut(at + 1).value = -2;
    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_LE(Counted::copies, 2 * run) << at;
    EXPECT_EQ(copy[at].value, -2);
    EXPECT_EQ(list[at].value, static_cast<int>(at));
    EXPECT_EQ(list.size(), 100'000u);
    EXPECT_EQ(copy.size(), 100'000u);
    EXPECT_EQ(common_front(copy, list), at);
    EXPECT_EQ(common_back(copy, list), 99'999 - at);
  }
  // Records put in front one by one, each in a new copy (as each undo version keeps the last),
  // copy a run each, not the list.
  RunList<Counted> front;
  std::vector<RunList<Counted>> versions;
  Counted::copies = 0;
  for (int i = 0; i < 20'000; ++i) {
    versions.push_back(front);
    front.insert(front.begin(), Counted(i));
  }
  EXPECT_LE(Counted::copies, 20'000 * 2 * run);
  EXPECT_EQ(front.front().value, 19'999);
  EXPECT_EQ(front.back().value, 0);
  EXPECT_EQ(versions[10].size(), 10u);
  EXPECT_EQ(versions[10].front().value, 9);
}

// The most a change (an insert, an erase, a write) at the front, the middle or the back of a copy of
// the list takes from the block pool, in bytes.
std::uint64_t bytes_of_a_change(const RunList<Tiny>& list) {
  std::uint64_t most = 0;
  for (const std::size_t at : {std::size_t{0}, list.size() / 2, list.size() - 1}) {
    for (int change = 0; change < 3; ++change) {
      RunList<Tiny> copy = list;
      const std::uint64_t before = pooled_block_counts().bytes_taken;
      if (change == 0) copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), Tiny{-1});
      if (change == 1) copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
      if (change == 2) copy.mut(at).value = -1;
      most = std::max(most, pooled_block_counts().bytes_taken - before);
      EXPECT_EQ(list[at].value, static_cast<int>(2 * at)) << at << " " << change;
    }
  }
  return most;
}

// A change in a copy copies a node at each level of the tree and one run, so what it takes grows
// with the logarithm of the list's length: a list 300 times longer (in runs of one or two, three
// levels of nodes at a thousand records, up to seven at 300,000) takes less than three times as
// much, however the list was built (a copy of a root over every node would take hundreds of times
// as much). Erased down to a few records, a list takes what a list of a few records does: its
// emptied and short nodes merged away, its root come down.
TEST(RunList, AChangeTakesByTheLogarithmOfTheLength) {
  const std::uint64_t small = bytes_of_a_change(tiny_list(0, 1'000));
  for (int way = 0; way < 3; ++way) {
    const RunList<Tiny> large = tiny_list(way, 300'000);
    EXPECT_LE(bytes_of_a_change(large), 3 * small) << way;
  }
  RunList<Tiny> shrunk = tiny_list(0, 300'000);
  shrunk.erase(shrunk.begin() + 500, shrunk.end() - 500);
  ASSERT_EQ(shrunk.size(), 1'000u);
  for (std::size_t i = 500; i < 1'000; ++i) shrunk.set(i, Tiny{static_cast<int>(2 * i)});
  EXPECT_LE(bytes_of_a_change(shrunk), 2 * small);
  // From the back and from the front, down to nothing and up again.
  for (const bool from_back : {true, false}) {
    RunList<Tiny> list = tiny_list(2, 20'000);
    while (list.size() > 1) {
      list.erase(from_back ? list.end() - 1 : list.begin());
      if (list.size() % 4'999 == 0) {
        ASSERT_EQ(list.front().value, from_back ? 0 : 2 * static_cast<int>(20'000 - list.size()));
        ASSERT_EQ(list.back().value, from_back ? 2 * static_cast<int>(list.size() - 1) : 39'998);
      }
    }
    list.erase(list.begin());
    EXPECT_TRUE(list.empty());
    for (int i = 0; i < 1'000; ++i) list.push_back(Tiny{2 * i});
    EXPECT_TRUE(list == tiny_list(1, 1'000));
    EXPECT_LE(bytes_of_a_change(list), 2 * small);
  }
}

// Records in the order of their rows: a scan of one row reads the keys of one run or two, however
// deep the tree, as each node's bound of each child passes the others; a record written through
// `mut` is found at its new row (its run read from the records, and the path above it bound by the
// whole sheet) until the next change makes its keys and the bounds on its path again.
TEST(RunList, ScansByAreaPassOtherPlacesAtEveryLevel) {
  constexpr std::uint32_t COUNT = 20'000;
  RunList<Placed> list;
  for (std::uint32_t i = 0; i < COUNT; ++i) list.push_back(Placed{CellRef{i, i % 4}, static_cast<int>(i)});
  const std::size_t run = RunList<Placed>::RUN;
  const auto scan = [&](const RunList<Placed>& of, std::uint32_t row) {
    std::size_t read = 0;
    std::set<std::size_t> found;
    of.for_each_key_meeting(RangeRef{{row, 0}, {row, 3}}, [&](std::size_t k, const CellRef& at) {
      ++read;
      if (at.row == row) found.insert(k);
    });
    return std::pair{found, read};
  };
  for (const std::uint32_t row : {0u, 1u, 4'097u, 12'345u, COUNT - 1}) {
    const auto [found, read] = scan(list, row);
    EXPECT_EQ(found, std::set<std::size_t>{row});
    EXPECT_LE(read, 2 * 2 * run) << row;
  }
  list.mut(5'000).cell = CellRef{12'345, 1};
  const RunList<Placed> written = list;
  for (const RunList<Placed>* of : {static_cast<const RunList<Placed>*>(&list), &written}) {
    const auto [found, read] = scan(*of, 12'345);
    EXPECT_EQ(found, (std::set<std::size_t>{5'000, 12'345}));
    EXPECT_LE(read, 4 * 2 * run);
  }
  // Erases around both places merge runs and nodes; the bounds follow.
  list.erase(list.begin() + 4'000, list.begin() + 4'990);
  list.erase(list.begin() + 11'000, list.begin() + 11'340);
  const auto [found, read] = scan(list, 12'345);
  EXPECT_EQ(found, (std::set<std::size_t>{5'000 - 990, 12'345 - 990 - 340}));
  EXPECT_LE(read, 4 * 2 * run);
  EXPECT_EQ(scan(written, 12'345).first, (std::set<std::size_t>{5'000, 12'345}));
}

}  // namespace sheet_run_list_test
}  // namespace quorvel::model
