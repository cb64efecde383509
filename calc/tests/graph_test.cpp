// The dependency graph: classification by shape, registration and withdrawal, compaction, and the
// dependents queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "calc/graph.hpp"
#include "calc/graph_build.hpp"
#include "calc/recalc.hpp"
#include "calc/tests/graph_layout.hpp"
#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {
namespace {

SheetRange rect(std::uint32_t top, std::uint32_t left, std::uint32_t bottom, std::uint32_t right, std::uint64_t sheet = 0) {
  return SheetRange{top, left, bottom, right, sheet};
}

std::vector<CellKey> dependents_of(const DependencyGraph& g, std::uint32_t row, std::uint32_t col) {
  std::vector<CellKey> out;
  direct_dependents(g, 0, row, col, out);
  return out;
}

std::vector<CellKey> sorted(std::vector<CellKey> v) {
  std::sort(v.begin(), v.end());
  return v;
}

const CellKey F{0, 100, 100};
const CellKey G{0, 200, 200};

TEST(Graph, NarrowRangesRegisterPerColumnWideOnesAsOneArea) {
  DependencyGraph g;
  set_precedents(g, F, {rect(0, 0, 0, 63)}, false);  // A1:BL1, 64 columns
  EXPECT_EQ(g.column_index.size(), 64u);
  EXPECT_TRUE(g.area_index.empty());
  set_precedents(g, F, {rect(0, 0, 0, 64)}, false);  // A1:BM1, 65 columns
  compact_indexes(g);
  EXPECT_TRUE(g.column_index.empty());
  ASSERT_EQ(g.area_index.size(), 1u);
  set_precedents(g, G, {rect(0, 0, core::MAX_ROW, 0)}, false);  // A:A
  EXPECT_EQ(g.column_index.size(), 1u);
  EXPECT_EQ(g.column_index.begin()->second.pending.size(), 1u);
  set_precedents(g, G, {rect(0, 0, 0, core::MAX_COL)}, false);  // 1:1
  compact_indexes(g);
  EXPECT_TRUE(g.column_index.empty());
  EXPECT_EQ(sorted(dependents_of(g, 0, 64)), sorted({F, G}));
  EXPECT_EQ(dependents_of(g, 0, 65), std::vector<CellKey>{G});
  EXPECT_TRUE(dependents_of(g, 1, 0).empty());
}

TEST(Graph, CellAndRangeRegistrationsAreListedOncePerWay) {
  DependencyGraph g;
  set_precedents(g, F, {rect(0, 0, 0, 0), rect(0, 0, 9, 0)}, false);  // =A1+A1:A10
  EXPECT_EQ(dependents_of(g, 0, 0), (std::vector<CellKey>{F, F}));
  EXPECT_EQ(dependents_of(g, 9, 0), std::vector<CellKey>{F});
  set_precedents(g, G, {rect(0, 0, 9, 0), rect(0, 0, 9, 0), rect(3, 3, 3, 3), rect(3, 3, 3, 3)}, false);
  EXPECT_EQ(g.cell_dependents.dependents_of(CellKey{0, 3, 3}).size(), 1u);
  EXPECT_EQ(g.column_index.at(SheetColumn{0, 0}).pending.size(), 2u);  // F's piece and G's
  EXPECT_EQ(direct_precedents(g, G).size(), 4u);                        // kept as the scan gave it
  EXPECT_TRUE(direct_precedents(g, CellKey{0, 1, 1}).empty());
}

TEST(Graph, PrecedentListsComeBackExactlyAsRegistered) {
  // Ranges kept in 16 bytes and ranges that do not fit them (a column or a sheet beyond 16 or 32 bits),
  // through replacements and withdrawals enough to rewrite the pool.
  const RefList odd{rect(0, 70'000, 0, 70'000), rect(3, 1, core::MAX_ROW, core::MAX_COL),
                    rect(1, 2, 3, 4, std::uint64_t(1) << 33), rect(5, 5, 5, 5, 7)};
  DependencyGraph g;
  for (std::uint32_t round = 0; round < 3; ++round) {
    for (std::uint32_t i = 0; i < 2000; ++i) {
      RefList list = odd;
      list.push_back(rect(i, round, i + round, 9));
      set_precedents(g, CellKey{0, i, 20}, list, i % 3 == 0);
    }
  }
  for (std::uint32_t i = 0; i < 2000; i += 2) remove_precedents(g, CellKey{0, i, 20});
  for (std::uint32_t i = 0; i < 2000; ++i) {
    RefList want;
    if (i % 2 == 1) {
      want = odd;
      want.push_back(rect(i, 2, i + 2, 9));
    }
    ASSERT_EQ(direct_precedents(g, CellKey{0, i, 20}), want) << i;
  }
  EXPECT_EQ(g.precedents.size(), 1000u);
  EXPECT_EQ(g.volatile_cells.size(), 333u);
}

TEST(Graph, CompactionThresholdsAndRevival) {
  DependencyGraph g;
  for (std::uint32_t i = 0; i < 32; ++i) set_precedents(g, CellKey{0, 500 + i, 9}, {rect(i, 0, i + 5, 0)}, false);
  compact_indexes(g);
  IntervalIndex<ColumnEntry>& a = g.column_index.at(SheetColumn{0, 0});
  EXPECT_EQ(a.pending.size(), 32u);  // 32 stay pending
  EXPECT_TRUE(a.entries.empty());
  set_precedents(g, CellKey{0, 600, 9}, {rect(40, 0, 41, 0)}, false);
  compact_indexes(g);
  IntervalIndex<ColumnEntry>& b = g.column_index.at(SheetColumn{0, 0});
  EXPECT_TRUE(b.pending.empty());  // the 33rd addition triggers a rebuild
  EXPECT_EQ(b.entries.size(), 33u);
  // Registering a formula again with the same list revives its dead entries.
  set_precedents(g, CellKey{0, 600, 9}, {rect(40, 0, 41, 0)}, false);
  EXPECT_TRUE(b.pending.empty());
  EXPECT_EQ(b.dead_count, 0u);
  EXPECT_EQ(dependents_of(g, 41, 0), std::vector<CellKey>{(CellKey{0, 600, 9})});
  // Queries are right before compaction too: pending entries found, dead ones skipped.
  remove_precedents(g, CellKey{0, 600, 9});
  set_precedents(g, CellKey{0, 601, 9}, {rect(41, 0, 45, 0)}, false);
  EXPECT_EQ(dependents_of(g, 41, 0), std::vector<CellKey>{(CellKey{0, 601, 9})});
  // An index whose entries are all withdrawn disappears at the next compaction.
  for (std::uint32_t i = 0; i < 32; ++i) remove_precedents(g, CellKey{0, 500 + i, 9});
  remove_precedents(g, CellKey{0, 601, 9});
  compact_indexes(g);
  EXPECT_TRUE(g.column_index.empty());
  EXPECT_TRUE(g.precedents.empty());
}

TEST(Graph, RangeDependentsProbeOrScanAlike) {
  DependencyGraph g;
  std::vector<CellKey> expected;
  for (std::uint32_t i = 0; i < 100; ++i) {
    const CellKey f{0, 10'000 + i, 5};
    set_precedents(g, f, {rect(i * 40, 0, i * 40, 0)}, false);  // A1, A41, ... A3961
    expected.push_back(f);
  }
  set_precedents(g, CellKey{0, 20'000, 5}, {rect(5000, 0, 5000, 0)}, false);  // outside
  set_precedents(g, CellKey{0, 20'001, 5}, {rect(10, 0, 20, 3)}, false);       // a column piece in A
  set_precedents(g, CellKey{0, 20'002, 5}, {rect(7, 0, 7, core::MAX_COL)}, false);  // a whole row
  set_precedents(g, CellKey{1, 20'003, 5}, {rect(0, 0, 60, 0, 1)}, false);    // another sheet
  expected.push_back(CellKey{0, 20'001, 5});
  expected.push_back(CellKey{0, 20'002, 5});
  compact_indexes(g);
  auto query = [&](std::uint32_t bottom) {
    std::vector<CellKey> out;
    range_dependents(g, 0, core::RangeRef{{0, 0}, {bottom, 0}}, out);
    return sorted(out);
  };
  EXPECT_EQ(query(4095), sorted(expected));  // 4096 cells: probed cell by cell
  EXPECT_EQ(query(4096), sorted(expected));  // 4097 cells: every single-cell key examined
  std::vector<CellKey> wide;
  range_dependents(g, 0, core::RangeRef{{0, 0}, {8, 200}}, wide);  // more columns than indexes
  EXPECT_EQ(sorted(wide), sorted({CellKey{0, 10'000, 5}, CellKey{0, 20'002, 5}}));
}

TEST(Graph, RebuildRenumbersSheets) {
  TestBook book;
  book.add_sheet("Sheet2");
  book.formula("Sheet2!A1", "Sheet1!B1+1");
  book.recalc();
  std::vector<CellKey> out;
  direct_dependents(book.state.graph.get(), 0, 0, 1, out);
  EXPECT_EQ(out, std::vector<CellKey>{(CellKey{1, 0, 0})});
  book.wb.sheets.insert(book.wb.sheets.begin(), model::share_sheet(model::new_sheet("First")));
  rebuild_dependency_graph(book.state, book.wb);
  out.clear();
  direct_dependents(book.state.graph.get(), 1, 0, 1, out);
  EXPECT_EQ(out, std::vector<CellKey>{(CellKey{2, 0, 0})});
}

TEST(Graph, ClosureFollowsChainsAndAddsVolatiles) {
  TestBook book;
  book.formula("B1", "A1+1").formula("C1", "B1+1").formula("D1", "RAND()").formula("E1", "Z1");
  book.recalc();
  auto closure = sorted(dependents_closure(book.state, {book.key("A1")}));
  EXPECT_EQ(closure, sorted({book.key("B1"), book.key("C1"), book.key("D1")}));
  closure = sorted(dependents_closure(book.state, {book.key("E1"), book.key("E1")}));
  EXPECT_EQ(closure, sorted({book.key("E1"), book.key("D1")}));
}

TEST(Graph, ClosureListsEveryReachedCellOnceInKeyOrder) {
  // A chain of formulas on both sides of column 64, of row 1,024 and of sheet 256, where the closure
  // keeps its marks in different ways: each reads the one before it, every third the seed A1 as well.
  CalcState calc;
  const std::vector<CellKey> reached = {
      {0, 0, 1},    {0, 0, 63},   {0, 0, 64},  {0, 1023, 5},    {0, 1024, 5},           {0, 1024, 70},
      {0, 5000, 0}, {1, 0, 0},    {1, 0, 200}, {255, 7, 3},     {256, 7, 3},            {300, 0, 0},
      {2, core::MAX_ROW, 63},     {2, core::MAX_ROW, core::MAX_COL}};
  auto cell = [](const CellKey& k) { return SheetRange{k.row, k.col, k.row, k.col, k.sheet}; };
  const CellKey seed{0, 0, 0};
  for (std::size_t i = 0; i < reached.size(); ++i) {
    RefList refs = {cell(i == 0 ? seed : reached[i - 1])};
    if (i % 3 == 2) refs.push_back(cell(seed));
    set_precedents(calc.graph.get(), reached[i], refs, false);
  }
  compact_indexes(calc.graph.get());
  const std::vector<CellKey> closure = dependents_closure(calc, {seed});
  EXPECT_TRUE(std::is_sorted(closure.begin(), closure.end()));
  EXPECT_EQ(closure, sorted(reached));
  // A seed that is a formula itself is listed with what it reaches, once.
  EXPECT_EQ(dependents_closure(calc, {reached[12], reached[12]}), (std::vector<CellKey>{reached[12], reached[13]}));
}

TEST(Graph, BuiltOnAnyNumberOfThreadsAsOnOne) {
  // Enough formulas for several runs of scans, mixing every shape of reference: single cells (A1 read
  // by many), narrow and whole-column ranges, wide ranges, other sheets, names, volatile functions
  // and spill references.
  TestBook book;
  book.add_sheet("Sheet2");
  book.wb.names.mut().push_back(model::DefinedName{"Rate", std::nullopt, "Sheet2!$B$1", "", false});
  book.formula("H1", "SEQUENCE(4)").formula("Sheet2!C1", "SEQUENCE(2,2)");
  const std::uint32_t rows = 2500;
  for (std::uint32_t r = 1; r <= rows; ++r) {
    book.set(cell("A", r), r).set(cell("Sheet2!A", r), r);
    book.formula(cell("B", r), "A" + std::to_string(r) + "*$A$1");
    book.formula(cell("C", r), "SUM(A" + std::to_string(r) + ":B" + std::to_string(r + 3) + ")");
    book.formula(cell("D", r), "Sheet2!A" + std::to_string(r) + "+Rate");
    book.formula(cell("E", r), r % 5 == 0 ? "RAND()+A" + std::to_string(r) : "SUM(H1#)+A" + std::to_string(r));
    book.formula(cell("F", r), r % 50 == 0 ? std::string("SUM(A:A)") : "COUNT(A" + std::to_string(r) + ":CZ" + std::to_string(r) + ")");
    book.formula(cell("Sheet2!D", r), r % 7 == 0 ? "OFFSET(A1," + std::to_string(r) + ",0)" : "SUM(C1#)+Sheet1!B" + std::to_string(r));
  }
  book.recalc();
  RegisteredFormulas listed;
  list_registered_formulas(book.wb, listed);
  ASSERT_GT(listed.keys.size(), 15'000u);
  DependencyGraph one;
  build_dependency_graph(one, book.wb, listed, 1);
  const std::vector<std::string> expected = graph_layout(one);
  const auto expect_same = [&](const DependencyGraph& built) {
    const std::vector<std::string> got = graph_layout(built);
    ASSERT_EQ(got.size(), expected.size());
    const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(diff.first == got.end()) << *diff.first << "\ninstead of\n" << *diff.second;
  };
  for (const unsigned threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    DependencyGraph built;
    build_dependency_graph(built, book.wb, listed, threads);
    expect_same(built);
  }
  // Read in place from the cells of a pass, as a full recalculation builds it beside its first pass.
  std::vector<PassCells::Entry> entries(listed.keys.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].set_key(listed.keys[i]);
    entries[i].tree = listed.trees[i];
    entries[i].set_shift(listed.shifts[i]);
  }
  for (const unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    DependencyGraph built;
    build_dependency_graph(built, book.wb, std::span<const PassCells::Entry>(entries), threads);
    expect_same(built);
  }
}

TEST(Graph, PackedMapOfAnyLengthAgreesWithAPlainMap) {
  // Lengths that are not powers of two, reserved and grown, with probe runs that wrap around the end
  // and removals that shift later entries back over it.
  for (const std::size_t reserved : {0u, 1u, 7u, 100u, 1000u}) {
    SCOPED_TRACE(reserved);
    PackedMap map;
    map.reserve(reserved);
    std::map<std::uint64_t, std::uint64_t> plain;
    std::uint64_t x = 12345;
    for (int step = 0; step < 6000; ++step) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      const std::uint64_t key = (x >> 33) % 1500;
      if ((x >> 20) % 3 == 0) {
        EXPECT_EQ(map.erase(key), plain.erase(key) == 1);
      } else {
        const auto [slot, added] = map.insert(key, step);
        EXPECT_EQ(added, plain.emplace(key, step).second);
        EXPECT_EQ(*slot, plain.at(key));
      }
      ASSERT_EQ(map.size(), plain.size());
    }
    for (std::uint64_t key = 0; key < 1500; ++key) {
      const std::uint64_t* found = map.find(key);
      const auto it = plain.find(key);
      ASSERT_EQ(found != nullptr, it != plain.end()) << key;
      if (found != nullptr) EXPECT_EQ(*found, it->second);
    }
    std::size_t live = 0;
    for (const PackedMap::Slot& slot : map.slots()) live += slot.key != PACKED_NONE ? 1 : 0;
    EXPECT_EQ(live, plain.size());
  }
  PackedMap sized;
  sized.reserve(1000);
  EXPECT_EQ(sized.slots().size(), 1250u);  // 5/4 of the keys, not the next power of two
}

TEST(Graph, CellDependentsOfOneTwoOrManyFormulasAgreeWithAPlainMap) {
  // Cells named by one formula, by two (kept as a pair) and by more (a set), with formulas added
  // twice, withdrawn down to one and to none, and pairs and sets reused after they were let go.
  CellDependents deps;
  std::map<CellKey, std::vector<CellKey>> plain;
  std::uint64_t x = 777;
  for (int step = 0; step < 20'000; ++step) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const CellKey cell{(x >> 60) % 2, static_cast<std::uint32_t>((x >> 40) % 40), 3};
    const CellKey formula{0, static_cast<std::uint32_t>((x >> 20) % 6), 7};
    std::vector<CellKey>& want = plain[cell];
    const auto it = std::find(want.begin(), want.end(), formula);
    if ((x >> 10) % 5 < 2) {
      deps.remove(cell, formula);
      if (it != want.end()) want.erase(it);
    } else {
      deps.add(cell, formula);
      if (it == want.end()) want.push_back(formula);
    }
    ASSERT_EQ(sorted(deps.dependents_of(cell)), sorted(want)) << step;
  }
  std::size_t named = 0;
  for (const auto& [cell, want] : plain) {
    EXPECT_EQ(sorted(deps.dependents_of(cell)), sorted(want));
    named += want.empty() ? 0 : 1;
  }
  EXPECT_EQ(deps.size(), named);
  // Two and then three formulas come out in the order they came.
  CellDependents fresh;
  const CellKey cell{0, 1, 1};
  fresh.add(cell, G);
  fresh.add(cell, F);
  EXPECT_EQ(fresh.dependents_of(cell), (std::vector<CellKey>{G, F}));
  fresh.add(cell, CellKey{0, 5, 5});
  EXPECT_EQ(fresh.dependents_of(cell), (std::vector<CellKey>{G, F, CellKey{0, 5, 5}}));
  fresh.remove(cell, G);
  fresh.remove(cell, CellKey{0, 5, 5});
  EXPECT_EQ(fresh.dependents_of(cell), std::vector<CellKey>{F});
  fresh.remove(cell, F);
  EXPECT_TRUE(fresh.empty());
}

TEST(Graph, CellDependentsAddedInBatchesAsOneByOne) {
  // Batches put in the map's order keep each cell's formulas in the order they came, over batches
  // and with keys that name no cell.
  std::vector<std::uint64_t> cells, formulas;
  CellDependents one_by_one;
  for (std::uint32_t f = 0; f < 3000; ++f) {
    for (const std::uint32_t row : {f % 997, (f * 7) % 13, f}) {
      const CellKey cell{0, row, 1};
      const CellKey formula{0, f, 2};
      cells.push_back(pack_cell_key(cell));
      formulas.push_back(pack_cell_key(formula));
      one_by_one.add(cell, formula);
    }
    cells.push_back(PACKED_NONE);
    formulas.push_back(pack_cell_key(CellKey{0, f, 2}));
  }
  CellDependents batched;
  batched.reserve(cells.size());
  PackedMap::SlotOrder scratch;
  for (std::size_t at = 0; at < cells.size(); at += 2500) {
    const std::size_t n = std::min<std::size_t>(2500, cells.size() - at);
    batched.add_packed_all(std::span(cells).subspan(at, n), std::span(formulas).subspan(at, n), scratch);
  }
  ASSERT_EQ(batched.size(), one_by_one.size());
  for (std::uint32_t row = 0; row < 3000; ++row) {
    ASSERT_EQ(batched.dependents_of(CellKey{0, row, 1}), one_by_one.dependents_of(CellKey{0, row, 1})) << row;
  }
}

TEST(Graph, HashSeedsDifferFromZero) {
  const HashSeeds& s = hash_seeds();
  EXPECT_NE(s.k1, 0u);
  EXPECT_NE(s.k2, 0u);
  EXPECT_NE(CellKeyHash{}(CellKey{0, 0, 0}), CellKeyHash{}(CellKey{0, 0, 1}));
}

}  // namespace
}  // namespace quorvel::calc::testing
