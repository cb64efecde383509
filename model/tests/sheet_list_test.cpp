// The workbook's sheet list: vector behaviour over runs that copies share, and copies that keep
// what they held whatever is done to the list they came from.

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/workbook.hpp"

namespace quorvel::model::sheet_list_test {

std::vector<std::string> names_of(const SheetList& list) {
  std::vector<std::string> out;
  for (const SharedSheet& sheet : list) out.push_back(sheet->name);
  return out;
}

std::vector<std::string> names_of(const std::vector<SharedSheet>& list) {
  std::vector<std::string> out;
  for (const SharedSheet& sheet : list) out.push_back(sheet->name);
  return out;
}

// Random inserts, erases and replacements, far past the length of a run, each checked against a
// vector; every so often a copy is taken, and each copy must still read as its vector did.
TEST(SheetList, BehavesAsAVectorAndCopiesKeepTheirSheets) {
  std::mt19937 random(7);
  SheetList list;
  std::vector<SharedSheet> expected;
  std::vector<std::pair<SheetList, std::vector<std::string>>> copies;
  int made = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t size = expected.size();
    const unsigned kind = random() % 10;
    if (kind < 6 || size == 0) {
      const std::size_t at = random() % (size + 1);
      SharedSheet sheet = share_sheet(new_sheet("S" + std::to_string(made++)));
      const auto it = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), sheet);
      EXPECT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(at));
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), sheet);
    } else if (kind < 8) {
      const std::size_t at = random() % size;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      const std::size_t at = random() % size;
      SharedSheet sheet = share_sheet(new_sheet("R" + std::to_string(made++)));
      list.set(at, sheet);
      expected[at] = sheet;
    }
    ASSERT_EQ(list.size(), expected.size());
    if (step % 97 == 0) copies.emplace_back(list, names_of(expected));
  }
  EXPECT_GT(list.size(), 4 * SheetList::RUN);
  EXPECT_EQ(names_of(list), names_of(expected));
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]) << i;
  for (const auto& [copy, names] : copies) EXPECT_EQ(names_of(copy), names);

  SheetList moved = std::move(list);
  EXPECT_EQ(names_of(moved), names_of(expected));
  moved.erase(moved.begin() + 3, moved.end() - 3);
  EXPECT_EQ(moved.size(), 6u);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved.push_back(expected.front());
  EXPECT_EQ(moved.back(), expected.front());
}

// The sheets two lists have alike at the front and the back, whether they share runs or not.
TEST(SheetList, CommonFrontAndBack) {
  std::vector<SharedSheet> sheets;
  for (int i = 0; i < 300; ++i) sheets.push_back(share_sheet(new_sheet("S" + std::to_string(i))));
  SheetList base;
  for (const SharedSheet& sheet : sheets) base.push_back(sheet);
  const auto naive = [](const SheetList& a, const SheetList& b) {
    std::size_t front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
    std::size_t back = 0;
    while (back < a.size() && back < b.size() && a[a.size() - 1 - back] == b[b.size() - 1 - back]) ++back;
    return std::pair{front, back};
  };
  const SharedSheet other = share_sheet(new_sheet("other"));
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{299}}) {
    for (int change = 0; change < 4; ++change) {
      SheetList copy = base;
      if (change == 0) copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), other);
      if (change == 1) copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
      if (change == 2) copy.set(at, other);
      // A list of the same sheets that shares no run with the other.
      SheetList rebuilt;
      if (change == 3) {
        for (const SharedSheet& sheet : copy) rebuilt.push_back(sheet);
        copy = rebuilt;
      }
      for (const auto& [a, b] : {std::pair<const SheetList*, const SheetList*>{&base, &copy}, {&copy, &base}}) {
        EXPECT_EQ(std::pair(common_front(*a, *b), common_back(*a, *b)), naive(*a, *b)) << at << " " << change;
      }
      EXPECT_FALSE(same_runs(base, copy)) << at << " " << change;
    }
  }
  EXPECT_TRUE(same_runs(base, SheetList(base)));
}

// A sheet written through a workbook copy is copied first: the version another copy holds stays,
// however the two lists share their runs.
TEST(SheetList, SheetWritesStayInTheirWorkbook) {
  Workbook wb;
  for (int i = 0; i < 300; ++i) wb.sheets.push_back(share_sheet(new_sheet("S" + std::to_string(i))));
  const Workbook before = wb;
  for (const std::size_t at : {std::size_t{0}, std::size_t{150}, std::size_t{299}}) {
    sheet_mut(wb, at)->name = "changed";
    EXPECT_EQ(before.sheets[at]->name, "S" + std::to_string(at));
    EXPECT_EQ(wb.sheets[at]->name, "changed");
  }
  // A sheet that no other version holds is written in place.
  const Sheet* const own = wb.sheets[150].get();
  sheet_mut(wb, 150)->zoom = 50;
  EXPECT_EQ(wb.sheets[150].get(), own);
  EXPECT_EQ(before.sheets[150]->zoom, 100);
  EXPECT_EQ(wb.sheets[1], before.sheets[1]);
  EXPECT_FALSE(wb.sheets == before.sheets);
  EXPECT_TRUE(Workbook(before).sheets == before.sheets);
}

// Positions are found through the runs' counts: walks forward and back, jumps of any length, and
// searches land on the record a vector has there, over runs of every length the list makes.
TEST(SheetList, IteratorsReachEachRecordAcrossRuns) {
  const auto make = [](int way) {
    RunList<int> list;
    if (way == 0) {
      for (int i = 0; i < 700; ++i) list.push_back(2 * i);
    } else if (way == 1) {
      std::vector<int> all;
      for (int i = 0; i < 700; ++i) all.push_back(2 * i);
      list = all;
    } else {
      for (int i = 699; i >= 0; --i) list.insert(list.begin(), 2 * i);
      list.erase(list.begin() + 200, list.begin() + 260);
      for (int i = 259; i >= 200; --i) list.insert(list.begin() + 200, 2 * i);
    }
    return list;
  };
  for (int way = 0; way < 3; ++way) {
    const RunList<int> list = make(way);
    ASSERT_EQ(list.size(), 700u) << way;
    int at = 0;
    for (const int value : list) ASSERT_EQ(value, 2 * at++) << way;
    at = 700;
    for (auto it = list.end(); it != list.begin();) ASSERT_EQ(*--it, 2 * --at) << way;
    for (const std::ptrdiff_t from : {0, 1, 63, 64, 127, 128, 129, 350, 699, 700}) {
      const auto base = list.begin() + from;
      EXPECT_EQ(base - list.begin(), from);
      for (const std::ptrdiff_t step : {-700, -129, -64, -1, 0, 1, 64, 128, 300}) {
        if (from + step < 0 || from + step >= 700) continue;
        ASSERT_EQ(base[step], 2 * (from + step)) << way << " " << from << " " << step;
        ASSERT_EQ(*(base + step), list[static_cast<std::size_t>(from + step)]);
      }
    }
    for (const int sought : {-1, 0, 1, 127, 128, 255, 1398, 1399}) {
      const auto it = std::lower_bound(list.begin(), list.end(), sought);
      EXPECT_EQ(it - list.begin(), std::min(700, (sought + 1 + (sought < 0 ? 1 : 0)) / 2)) << sought;
    }
    // Equal records in runs split elsewhere compare equal; one record apart does not.
    for (int other = 0; other < 3; ++other) {
      RunList<int> copy = make(other);
      EXPECT_TRUE(copy == list) << way << " " << other;
      EXPECT_EQ(common_front(copy, list), 700u);
      EXPECT_EQ(common_back(copy, list), 700u);
      copy.set(450, -5);
      EXPECT_FALSE(copy == list) << way << " " << other;
      EXPECT_EQ(common_front(copy, list), 450u);
      EXPECT_EQ(common_back(copy, list), 249u);
    }
  }
  // As with a vector, erasing behind a record leaves an iterator to it valid, up to the new end.
  for (const std::ptrdiff_t at : {0, 60, 63, 127, 200}) {
    RunList<int> list = make(0);
    auto it = list.begin() + at;
    list.erase(list.begin() + at + 1);
    list.erase(list.end() - 1);
    std::vector<int> walked;
    for (; it != list.end(); ++it) walked.push_back(*it);
    ASSERT_EQ(walked.size(), static_cast<std::size_t>(698 - at)) << at;
    EXPECT_EQ(walked[0], 2 * at);
    if (walked.size() > 1) EXPECT_EQ(walked[1], 2 * (at + 2)) << at;
    EXPECT_EQ(walked.back(), 1396) << at;
  }
  const RunList<int> empty;
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_TRUE(empty == RunList<int>(std::vector<int>{}));
}

}  // namespace quorvel::model::sheet_list_test
