#include "model/line_records.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <stdexcept>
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

// Hidden flags over a long span of lines, made in pieces, give what one pass line by line gives: a
// line's record takes its flag, a hidden line without one gets one, a shown line keeps its record
// (with `drop_plain`, unless it says nothing else), and the records around the span stay.
TEST(LineRecords, HiddenFlagsOverASpanAgreeWithOnePass) {
  std::mt19937 rng(5);
  LineInfoMap before;
  LineRecordsRef plain;
  const auto put = [&](std::uint32_t k, const LineInfo& info) {
    before[k] = info;
    plain[k] = info;
  };
  for (std::uint32_t i = 0; i < 6000; ++i) put(rng() % 300'000, line_records_mark(i));
  for (std::uint32_t k = 1000; k < 1100; ++k) put(k, LineInfo{});  // records that say nothing
  for (std::uint32_t k = 2000; k < 2100; ++k) {
    LineInfo hidden_only;
    hidden_only.hidden = true;
    put(k, hidden_only);
  }
  struct Span {
    std::uint32_t first, last;
  } spans[] = {{900, 250'000}, {0, 299'999}, {2050, 2050}, {140'000, 140'100}, {65'535, 131'073}};
  for (const Span& span : spans) {
    std::vector<std::uint8_t> hide(std::size_t(span.last - span.first) + 1);
    for (std::uint8_t& h : hide) h = rng() % 4 == 0 ? 0 : 1;
    for (const bool drop_plain : {false, true}) {
      LineRecordsRef want;
      for (const auto& [k, info] : plain) {
        if (k < span.first || k > span.last) want[k] = info;
      }
      for (std::uint32_t k = span.first;; ++k) {
        const bool hidden = hide[k - span.first] != 0;
        const auto had = plain.find(k);
        LineInfo line = had != plain.end() ? had->second : LineInfo{};
        line.hidden = hidden;
        if (hidden || (had != plain.end() && !(drop_plain && line == LineInfo{}))) want[k] = line;
        if (k == span.last) break;
      }
      const LineInfoMap got = lines_with_hidden_flags(before, span.first, span.last, hide, drop_plain);
      expect_same_records(got, want, drop_plain ? "dropping plain records" : "keeping records");
      EXPECT_EQ(got.find(span.last + 1) != got.end(), plain.count(span.last + 1) == 1);
    }
  }
  EXPECT_THROW(lines_with_hidden_flags(before, 10, 20, std::vector<std::uint8_t>(3, 1), false), std::invalid_argument);
}

// Chunks made elsewhere are taken whole behind the records there; one out of order or too long is
// refused and leaves the records as they were.
TEST(LineRecords, AppendedChunksFollowTheRecords) {
  LineInfoMap m;
  m[5] = line_records_mark(5);
  std::vector<LineInfoMap::chunk_type> chunks(3);
  for (std::uint32_t k = 10; k < 10 + LineInfoMap::CHUNK_MAX; ++k) chunks[0].emplace_back(k, line_records_mark(k));
  for (std::uint32_t k = 5000; k < 5003; ++k) chunks[2].emplace_back(k, line_records_mark(k));
  m.append_chunks(std::move(chunks));
  EXPECT_EQ(m.size(), 1 + LineInfoMap::CHUNK_MAX + 3);
  EXPECT_EQ(m.find(5001)->second, line_records_mark(5001));
  EXPECT_EQ(m.lower_bound(11)->first, 11u);
  m[6000] = line_records_mark(1);  // an append after them
  EXPECT_EQ(std::prev(m.end())->first, 6000u);

  std::vector<LineInfoMap::chunk_type> behind(1);
  behind[0].emplace_back(6000, LineInfo{});
  EXPECT_THROW(m.append_chunks(std::move(behind)), std::invalid_argument);
  std::vector<LineInfoMap::chunk_type> long_one(1);
  for (std::uint32_t k = 0; k <= LineInfoMap::CHUNK_MAX; ++k) long_one[0].emplace_back(10'000 + k, LineInfo{});
  EXPECT_THROW(m.append_chunks(std::move(long_one)), std::length_error);
  EXPECT_EQ(m.size(), 1 + LineInfoMap::CHUNK_MAX + 4);
}

}  // namespace
}  // namespace quorvel::model
