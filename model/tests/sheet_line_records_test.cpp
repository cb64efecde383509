#include "model/line_records.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "model/geometry.hpp"

namespace quorvel::model {
namespace {

using LineRecordsRef = std::map<std::uint32_t, LineInfo>;

void expect_same_records(const LineInfoMap& got, const LineRecordsRef& want, const char* step) {
  ASSERT_EQ(got.size(), want.size()) << step;
  auto w = want.begin();
  for (const auto& [index, info] : got) {
    ASSERT_EQ(index, w->first) << step;
    ASSERT_EQ(info, w->second) << step << " at " << index;
    ++w;
  }
  // Backwards too: decrementing from the end crosses every chunk boundary.
  auto g = got.end();
  for (auto it = want.rbegin(); it != want.rend(); ++it) {
    --g;
    ASSERT_EQ(g->first, it->first) << step;
  }
  EXPECT_TRUE(g == got.begin()) << step;
}

LineInfo line_records_mark(std::uint32_t n) {
  LineInfo info;
  info.outline = std::uint8_t(n % 8);
  info.hidden = n % 3 == 0;
  if (n % 5 == 0) info.size = float(n % 100);
  return info;
}

// Every operation against std::map on the same keys, in patterns that fill, split and empty chunks:
// random keys, ascending spans inserted in front of, between and behind existing records, and erasing.
TEST(LineRecords, AgreesWithAnOrderedMap) {
  std::mt19937 rng(11);
  LineInfoMap got;
  LineRecordsRef want;
  const auto put = [&](std::uint32_t k, std::uint32_t n) {
    got[k] = line_records_mark(n);
    want[k] = line_records_mark(n);
  };
  for (std::uint32_t i = 0; i < 5000; ++i) put(rng() % 20000 + 100000, i);
  expect_same_records(got, want, "random");
  for (std::uint32_t k = 0; k < 4000; ++k) put(k, k);  // in front of every record
  expect_same_records(got, want, "ascending in front");
  for (std::uint32_t k = 50000; k < 54000; ++k) put(k, k + 1);  // between records
  for (std::uint32_t k = 200000; k < 203000; ++k) put(k, k + 2);  // past every record
  expect_same_records(got, want, "ascending spans");
  for (std::uint32_t k = 90000; k < 130000; k += 7) put(k, k + 3);  // interleaved with the random keys
  expect_same_records(got, want, "interleaved");

  // Lookups at, between and beyond records.
  for (std::uint32_t k : {0u, 1u, 3999u, 4000u, 49999u, 50000u, 99999u, 110000u, 202999u, 203000u, 4294967295u}) {
    const auto lb = got.lower_bound(k);
    const auto wlb = want.lower_bound(k);
    ASSERT_EQ(lb == got.end(), wlb == want.end()) << k;
    if (wlb != want.end()) EXPECT_EQ(lb->first, wlb->first) << k;
    const auto ub = got.upper_bound(k);
    const auto wub = want.upper_bound(k);
    ASSERT_EQ(ub == got.end(), wub == want.end()) << k;
    if (wub != want.end()) EXPECT_EQ(ub->first, wub->first) << k;
    EXPECT_EQ(got.contains(k), want.count(k) == 1) << k;
  }

  // Erasing one by one, a range, and through iterators while walking.
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const std::uint32_t k = rng() % 210000;
    EXPECT_EQ(got.erase(k), want.erase(k)) << k;
  }
  expect_same_records(got, want, "erased keys");
  got.erase(got.lower_bound(1000), got.lower_bound(52000));
  want.erase(want.lower_bound(1000), want.lower_bound(52000));
  expect_same_records(got, want, "erased range");
  for (auto it = got.begin(); it != got.end();) it = it->second.hidden ? got.erase(it) : std::next(it);
  std::erase_if(want, [](const auto& e) { return e.second.hidden; });
  expect_same_records(got, want, "erased while walking");
  got.erase(got.begin(), got.end());
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(got.begin() == got.end());
}

// Runs laid at once give what assigning each line of them gives: into an empty map, past every
// record, over records (replacing them), inside one chunk (splitting it), across chunk boundaries,
// in front of every record, and the lines around them are still looked up and inserted into.
TEST(LineRecords, RunsAgreeWithLineByLine) {
  struct Run {
    std::uint32_t first, last, mark;
  };
  const Run runs[] = {
      {0, 16383, 1},         // the whole width of a sheet, into nothing
      {20000, 20000, 2},     // one line past every record
      {100, 199, 3},         // inside a full chunk
      {1000, 5000, 4},       // across chunks
      {16383, 30000, 5},     // over the end of the records and past them
      {0, 0, 6},             // in front of every record
      {7, 3, 7},             // empty: first after last
      {4294967290u, 4294967295u, 8},  // up to the largest key
      {0, 40000, 9},         // over everything before
  };
  LineInfoMap got;
  LineRecordsRef want;
  std::mt19937 rng(5);
  for (const Run& r : runs) {
    got.assign_run(r.first, r.last, line_records_mark(r.mark));
    for (std::uint64_t k = r.first; k <= r.last; ++k) want[std::uint32_t(k)] = line_records_mark(r.mark);
    expect_same_records(got, want, "run");
    // Single lines in and beside the run still go where they belong.
    for (const std::uint32_t k : {r.first, r.last + 1, r.first / 2 + r.last / 2, std::uint32_t(rng() % 50000)}) {
      got[k] = line_records_mark(k + 100);
      want[k] = line_records_mark(k + 100);
    }
    expect_same_records(got, want, "lines after a run");
  }
  got.erase(got.lower_bound(10), got.lower_bound(39000));
  want.erase(want.lower_bound(10), want.lower_bound(39000));
  got.assign_run(5, 12, line_records_mark(11));  // straddling a hole
  for (std::uint32_t k = 5; k <= 12; ++k) want[k] = line_records_mark(11);
  expect_same_records(got, want, "run over a hole");
}

TEST(LineRecords, InsertsReportWhatWasThere) {
  LineInfoMap m{{4, line_records_mark(4)}, {2, line_records_mark(2)}};
  EXPECT_EQ(m.begin()->first, 2u);
  EXPECT_FALSE(m.try_emplace(4).second);
  EXPECT_EQ(m.find(4)->second, line_records_mark(4));  // try_emplace keeps a record that exists
  EXPECT_TRUE(m.emplace(3, line_records_mark(3)).second);
  EXPECT_FALSE(m.insert_or_assign(3, line_records_mark(30)).second);
  EXPECT_EQ(m.find(3)->second, line_records_mark(30));
  const auto at = m.emplace_hint(m.end(), 9, line_records_mark(9));
  EXPECT_EQ(at->first, 9u);
  EXPECT_EQ(m.emplace_hint(m.end(), 1, line_records_mark(1))->first, 1u);  // a wrong hint still sorts
  std::vector<std::uint32_t> keys;
  for (const auto& [k, info] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{1, 2, 3, 4, 9}));
  EXPECT_EQ(std::prev(m.end())->first, 9u);
}

// A shared holder copies the records on its first change only, and a copy keeps what it had.
TEST(LineRecords, SharedHolderCopiesOnFirstWrite) {
  LineMap a;
  for (std::uint32_t k = 0; k < 3000; ++k) a[k].hidden = true;
  const LineMap b = a;
  EXPECT_TRUE(a.shares_storage_with(b));
  a[1500].hidden = false;
  EXPECT_FALSE(a.shares_storage_with(b));
  EXPECT_TRUE(b.lookup(1500)->hidden);
  EXPECT_FALSE(a.lookup(1500)->hidden);
  const std::optional<LineInfo> taken = a.take(2999);
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(taken->hidden);
  EXPECT_EQ(a.size(), 2999u);
  EXPECT_EQ(b.size(), 3000u);
}

}  // namespace
}  // namespace quorvel::model
