#include "model/cell_store.hpp"
#include "model/column_reads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "model/cell_store_rows.hpp"
#include "model/cell_store_writer.hpp"
#include "model/formula.hpp"

namespace quorvel::model::sheet_cell_store_test {
namespace {

using core::CellRef;
using core::MAX_COL;
using core::MAX_ROW;
using core::RangeRef;
using core::Value;

Cell num(double x, std::uint32_t style = 0) { return Cell{Value::number(x), nullptr, style}; }
Cell style_only(std::uint32_t style) { return Cell{Value(), nullptr, style}; }
Cell blank() { return Cell{}; }

double num_at(const CellStore& s, std::uint32_t r, std::uint32_t c) {
  const Cell* cell = get_cell(s, r, c);
  return cell && cell->value.is_number() ? cell->value.as_number() : -1;
}

RangeRef R(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return RangeRef{{r1, c1}, {r2, c2}};
}

// Every (row, col, number) of the store in iteration order.
std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> dump(const CellStore& s) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> out;
  for (auto [r, c, cell] : all_cells(s)) out.emplace_back(r, c, cell.value.is_number() ? cell.value.as_number() : -1);
  return out;
}

TEST(CellStore, EmptyCellRuleKeepsCountAndBands) {
  CellStore s;
  store_set_cell(s, 5, 2, style_only(5));
  ASSERT_NE(get_cell(s, 5, 2), nullptr);
  EXPECT_EQ(s.len(), 1u);
  EXPECT_FALSE(cell_has_content(s, 5, 2));  // a style alone is not content

  store_set_cell(s, 5, 2, blank());  // an empty, formula-less, style-0 cell clears the position
  EXPECT_EQ(get_cell(s, 5, 2), nullptr);
  EXPECT_EQ(s.len(), 0u);
  EXPECT_TRUE(s.bands().empty());
  EXPECT_FALSE(cell_store_bounds(s).has_value());

  // Replacing keeps the count; a blank where nothing is stored changes nothing.
  store_set_cell(s, 1, 1, num(1));
  store_set_cell(s, 1, 1, num(2));
  store_set_cell(s, 1, 3, blank());
  EXPECT_EQ(s.len(), 1u);
  EXPECT_EQ(num_at(s, 1, 1), 2);
  EXPECT_EQ(store_remove_cell(s, 1, 3), std::nullopt);
  EXPECT_EQ(s.len(), 1u);
}

TEST(CellStore, FormulaWithEmptyValueIsContent) {
  CellStore s;
  store_set_cell(s, 0, 0, Cell{Value(), share_formula(Formula{"1+1", std::nullopt, nullptr}), 0});
  EXPECT_TRUE(cell_has_content(s, 0, 0));
  EXPECT_EQ(s.len(), 1u);
}

TEST(CellStore, FormulaRecordsLastWhileAnyCellHoldsThem) {
  SharedFormula formula = share_formula(Formula{"A1*2", std::nullopt, nullptr});
  EXPECT_EQ(formula.use_count(), 1);
  std::optional<CellStore> snapshot;
  {
    CellStore s;
    store_set_cell(s, 0, 0, Cell{Value(), formula, 0});
    store_set_cell(s, 1, 0, Cell{Value(), formula, 0});
    EXPECT_EQ(formula.use_count(), 3);
    snapshot = s;  // shares the rows: no cell is copied
    EXPECT_EQ(formula.use_count(), 3);
    store_remove_cell(s, 0, 0);
    store_set_cell(s, 1, 0, Cell{Value::number(1), nullptr, 0});
    EXPECT_EQ(get_cell(*snapshot, 0, 0)->formula, formula);
  }
  const SharedFormula held = get_cell(*snapshot, 1, 0)->formula;
  formula.reset();
  EXPECT_EQ(held->text, "A1*2");
  EXPECT_EQ(held.use_count(), 3);  // the two cells of the snapshot and `held`
  snapshot.reset();
  EXPECT_EQ(held.use_count(), 1);
}

TEST(CellStore, ARowHoldsACellInEveryColumn) {
  CellStore s;
  std::vector<RowCells::Slot> row;
  for (std::uint32_t c = 0; c <= MAX_COL; ++c) row.emplace_back(c, Cell{Value::number(c), nullptr, 0});
  store_set_row_cells(s, 5, row);
  const CellStore before = s;
  // Written cell by cell (the row grows as it goes), and with cells off the grid among whole rows put at once.
  for (std::uint32_t c = 0; c <= MAX_COL; ++c) store_set_cell(s, 6, c, Cell{Value::number(1), nullptr, 0});
  store_put_rows(s, 7, 7, 1, [](std::uint32_t, const RowCells&, std::vector<RowCells::Slot>& cells) {
    for (std::uint32_t c = 0; c <= MAX_COL + 100; ++c) cells.emplace_back(c, Cell{Value::number(2), nullptr, 0});
  });
  EXPECT_EQ(s.len(), 3u * (MAX_COL + 1));
  EXPECT_EQ(before.len(), MAX_COL + 1);
  for (const std::uint32_t c : {0u, 1u, 9000u, MAX_COL}) {
    EXPECT_EQ(num_at(before, 5, c), double(c));
    EXPECT_EQ(num_at(s, 6, c), 1);
    EXPECT_EQ(num_at(s, 7, c), 2);
  }
  store_remove_cell(s, 5, 0);
  EXPECT_EQ(num_at(before, 5, 0), 0);
  EXPECT_EQ(get_cell(s, 5, 0), nullptr);
}

TEST(CellStore, BandsSplitAtMultiplesOf64) {
  CellStore s;
  store_set_cell(s, 63, 0, num(63));
  store_set_cell(s, 64, 0, num(64));
  store_set_cell(s, 200, 0, num(200));
  EXPECT_EQ(s.bands().size(), 3u);
  EXPECT_EQ(s.bands().count(0), 1u);
  EXPECT_EQ(s.bands().count(1), 1u);
  std::vector<std::uint32_t> rows;
  for (auto [r, c, cell] : cells_in_range(s, R(60, 0, 70, 5))) rows.push_back(r);
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{63, 64}));

  EXPECT_EQ(store_remove_cell(s, 200, 0)->value.as_number(), 200);
  EXPECT_EQ(s.bands().size(), 2u);  // the band's last cell took the band with it
}

TEST(CellStore, RowSpansMatchAFilterOfTheRow) {
  // Rows without gaps (from column A and from a later column), with gaps, of one cell: every span of
  // columns gives what filtering the row's cells by column gives.
  const std::vector<std::vector<std::uint32_t>> shapes = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {3, 4, 5, 6}, {0, 2, 3, 7, 8, 11}, {1, 5, 6, 7, 9}, {6}, {0, 1, 2, 9, 10, 11, 12}};
  CellStore s;
  for (std::uint32_t r = 0; r < shapes.size(); ++r) {
    for (std::uint32_t c : shapes[r]) store_set_cell(s, r, c, num(r * 100 + c));
  }
  for (std::uint32_t r = 0; r < shapes.size(); ++r) {
    for (std::uint32_t first = 0; first <= 14; ++first) {
      for (std::uint32_t last = first; last <= 14; ++last) {
        std::vector<std::uint32_t> want;
        for (std::uint32_t c : shapes[r]) {
          if (c >= first && c <= last) want.push_back(c);
        }
        std::vector<std::uint32_t> by_row, by_range;
        for (const auto& [c, cell] : row_cells(s, r, first, last)) by_row.push_back(c);
        for (auto [row, c, cell] : cells_in_range(s, R(r, first, r, last))) by_range.push_back(c);
        EXPECT_EQ(by_row, want) << "row " << r << " columns " << first << ".." << last;
        EXPECT_EQ(by_range, want) << "row " << r << " columns " << first << ".." << last;
      }
    }
  }
}

TEST(CellStore, RangeAndRowIteration) {
  CellStore s;
  for (std::uint32_t r : {0u, 3u, 64u, 130u})
    for (std::uint32_t c : {0u, 2u, 5u, 9u}) store_set_cell(s, r, c, num(r * 100 + c));
  std::vector<double> got;
  for (auto [r, c, cell] : cells_in_range(s, R(3, 2, 64, 5))) got.push_back(cell.value.as_number());
  EXPECT_EQ(got, (std::vector<double>{302, 305, 6402, 6405}));

  // Corners given the other way round describe the same rectangle.
  got.clear();
  for (auto [r, c, cell] : cells_in_range(s, RangeRef{{64, 5}, {3, 2}})) got.push_back(cell.value.as_number());
  EXPECT_EQ(got.size(), 4u);

  EXPECT_TRUE(cells_in_range(s, R(4, 0, 63, MAX_COL)).empty());
  EXPECT_TRUE(cells_in_range(s, R(0, 6, 200, 8)).empty());

  got.clear();
  for (const auto& [c, cell] : row_cells(s, 130, 1, 9)) got.push_back(c);
  EXPECT_EQ(got, (std::vector<double>{2, 5, 9}));
  EXPECT_TRUE(row_cells(s, 131, 0, MAX_COL).empty());
  EXPECT_TRUE(row_cells(s, 130, 6, 8).empty());

  EXPECT_EQ(cell_store_bounds(s), R(0, 0, 130, 9));
  EXPECT_EQ(dump(s).size(), s.len());
}

TEST(CellStore, TakeCellsInRangeGivesThemInOrder) {
  CellStore s;
  for (std::uint32_t r = 0; r < 100; r += 9)
    for (std::uint32_t c = 0; c < 4; ++c) store_set_cell(s, r, c, num(r * 10 + c));
  const std::uint64_t before = s.len();
  auto taken = take_cells_in_range(s, R(60, 1, 72, 2));
  ASSERT_EQ(taken.size(), 4u);  // rows 63 and 72, columns 1 and 2
  EXPECT_EQ(std::make_tuple(taken[0].row, taken[0].col), std::make_tuple(63u, 1u));
  EXPECT_EQ(std::make_tuple(taken[3].row, taken[3].col), std::make_tuple(72u, 2u));
  EXPECT_EQ(s.len(), before - 4);
  EXPECT_EQ(get_cell(s, 63, 1), nullptr);
  EXPECT_NE(get_cell(s, 63, 0), nullptr);
}

TEST(CellStore, CopyOnWriteCopiesOnlyTheWrittenBand) {
  CellStore a;
  for (std::uint32_t r = 0; r < 64 * 4; r += 7) store_set_cell(a, r, 1, num(r));
  CellStore b = a;  // a snapshot: every band shared
  for (const auto& [index, band] : a.bands()) EXPECT_TRUE(a.shares_band_with(b, index));

  const Band* old_band1 = a.bands().at(1).get();
  store_set_cell(b, 70, 1, num(-1));
  EXPECT_EQ(num_at(b, 70, 1), -1);
  EXPECT_EQ(num_at(a, 70, 1), 70);  // the old version still reads the old value
  EXPECT_EQ(a.bands().at(1).get(), old_band1);
  EXPECT_FALSE(a.shares_band_with(b, 1));
  EXPECT_TRUE(a.shares_band_with(b, 0));
  EXPECT_TRUE(a.shares_band_with(b, 2));
  EXPECT_TRUE(a.shares_band_with(b, 3));

  // A second write to the now private band writes in place.
  const Band* private_band = b.bands().at(1).get();
  store_set_cell(b, 71, 1, num(-2));
  EXPECT_EQ(b.bands().at(1).get(), private_band);

  // Removing or editing a missing cell copies nothing.
  EXPECT_FALSE(store_remove_cell(b, 1, 1).has_value());
  EXPECT_FALSE(cell_mut(b, 2, 1, [](Cell&) { FAIL() << "no cell to edit"; }));
  store_set_cell(b, 2, 1, blank());
  EXPECT_TRUE(a.shares_band_with(b, 0));

  // Removing a present cell copies its band only, and the old version keeps the cell.
  EXPECT_TRUE(store_remove_cell(b, 140, 1).has_value());
  EXPECT_EQ(num_at(a, 140, 1), 140);
  EXPECT_FALSE(a.shares_band_with(b, 2));
  EXPECT_TRUE(a.shares_band_with(b, 3));
}

// A sweep of value writes: the snapshot keeps its values, untouched and missing cells copy no band,
// and a value that blanks a cell removes it (its band too when it empties) without stopping the sweep.
TEST(CellStore, OrderedValueWriterCopiesEachChangedBandOnce) {
  CellStore a;
  for (std::uint32_t r = 0; r < 64 * 3; r += 5) store_set_cell(a, r, 0, num(r));
  store_set_cell(a, 130, 2, num(1));
  CellStore b = a;

  OrderedValueWriter w(b);
  EXPECT_FALSE(w.set_value(1, 0, Value::number(9)));  // nothing stored there
  EXPECT_TRUE(a.shares_band_with(b, 0));
  EXPECT_TRUE(w.set_value(70, 0, Value::number(-70)));
  const Band* copied = b.bands().at(1).get();
  EXPECT_TRUE(w.set_value(75, 0, Value::number(-75)));
  EXPECT_EQ(b.bands().at(1).get(), copied);  // the second write in the band copies nothing
  EXPECT_TRUE(w.set_value(130, 0, Value()));  // blanks the cell: removed
  EXPECT_TRUE(w.set_value(130, 2, Value()));
  EXPECT_TRUE(w.set_value(135, 0, Value::number(-135)));

  EXPECT_EQ(num_at(b, 70, 0), -70);
  EXPECT_EQ(num_at(b, 75, 0), -75);
  EXPECT_EQ(get_cell(b, 130, 0), nullptr);
  EXPECT_EQ(get_cell(b, 130, 2), nullptr);
  EXPECT_EQ(num_at(b, 135, 0), -135);
  EXPECT_EQ(b.len(), a.len() - 2);
  EXPECT_EQ(num_at(a, 70, 0), 70);  // the snapshot keeps its values
  EXPECT_EQ(num_at(a, 130, 2), 1);
  EXPECT_TRUE(a.shares_band_with(b, 0));
  EXPECT_FALSE(a.shares_band_with(b, 1));
  EXPECT_FALSE(a.shares_band_with(b, 2));

  CellStore c;
  store_set_cell(c, 200, 3, num(1));
  OrderedValueWriter wc(c);
  EXPECT_TRUE(wc.set_value(200, 3, Value()));
  EXPECT_TRUE(c.empty());
  EXPECT_TRUE(c.bands().empty());
}

// The same sweep for formulas: the rest of the cell stays, the snapshot keeps its formula, and taking
// the formula of a cell that holds nothing else removes it.
TEST(CellStore, OrderedFormulaWritesKeepTheRestOfTheCell) {
  CellStore a;
  const SharedFormula old = share_formula(Formula{"A1*2", std::nullopt, nullptr});
  store_set_cell(a, 3, 1, Cell{Value::number(8), old, 4});
  store_set_cell(a, 3, 2, Cell{Value(), old, 0});
  CellStore b = a;

  OrderedValueWriter w(b);
  const SharedFormula next = share_formula(Formula{"A1*3", std::nullopt, nullptr});
  EXPECT_FALSE(w.set_formula(3, 0, next));
  EXPECT_TRUE(w.set_formula(3, 1, next));
  EXPECT_TRUE(w.set_formula(3, 2, nullptr));

  ASSERT_NE(get_cell(b, 3, 1), nullptr);
  EXPECT_EQ(get_cell(b, 3, 1)->formula, next);
  EXPECT_EQ(num_at(b, 3, 1), 8);
  EXPECT_EQ(get_cell(b, 3, 1)->style, 4U);
  EXPECT_EQ(get_cell(b, 3, 2), nullptr);
  EXPECT_EQ(get_cell(b, 3, 0), nullptr);
  EXPECT_EQ(b.len(), 1U);
  EXPECT_EQ(get_cell(a, 3, 1)->formula, old);
  EXPECT_EQ(a.len(), 2U);
}

TEST(CellStore, CellMutKeepsTheEmptyCellRule) {
  CellStore s;
  store_set_cell(s, 10, 4, num(1, 3));
  store_set_cell(s, 10, 9, num(2));
  CellStore snapshot = s;

  EXPECT_TRUE(cell_mut(s, 10, 4, [](Cell& c) { c.value = Value::number(5); }));
  EXPECT_EQ(num_at(s, 10, 4), 5);
  EXPECT_EQ(num_at(snapshot, 10, 4), 1);

  // Emptying a cell through the editor removes it: count, bounds and iteration stay true.
  EXPECT_TRUE(cell_mut(s, 10, 9, [](Cell& c) { c = Cell{}; }));
  EXPECT_EQ(get_cell(s, 10, 9), nullptr);
  EXPECT_EQ(s.len(), 1u);
  EXPECT_EQ(cell_store_bounds(s), R(10, 4, 10, 4));
  EXPECT_TRUE(cell_mut(s, 10, 4, [](Cell& c) { c.value = Value(); c.style = 0; }));
  EXPECT_EQ(s.len(), 0u);
  EXPECT_TRUE(s.bands().empty());
  EXPECT_FALSE(cell_store_bounds(s).has_value());
  EXPECT_EQ(snapshot.len(), 2u);

  // The check also runs when the edit throws halfway.
  store_set_cell(s, 0, 0, num(1));
  EXPECT_THROW(cell_mut(s, 0, 0,
                        [](Cell& c) {
                          c = Cell{};
                          throw std::runtime_error("stop");
                        }),
               std::runtime_error);
  EXPECT_EQ(s.len(), 0u);
  EXPECT_TRUE(s.bands().empty());
}

// The column of a stored cell sits in the bytes the cell leaves unused: writing whole cells over
// stored ones (copied, moved, swapped, assigned from a formula cell) must leave every cell where it is.
TEST(CellStore, WholeCellWritesKeepTheColumns) {
  CellStore s;
  for (std::uint32_t c : {0u, 1u, 2u, 7u, 300u, MAX_COL}) store_set_cell(s, 5, c, num(c));
  const Cell formula_cell{Value::number(9), share_formula(formula_from_text("=1+2")), 4};
  EXPECT_TRUE(cell_mut(s, 5, 1, [&](Cell& c) { c = formula_cell; }));
  EXPECT_TRUE(cell_mut(s, 5, 2, [](Cell& c) { c = num(22, 6); }));
  EXPECT_TRUE(cell_mut(s, 5, 7, [](Cell& c) {
    Cell other = num(77);
    std::swap(c, other);
  }));
  EXPECT_TRUE(cell_mut(s, 5, MAX_COL, [](Cell& c) { c = Cell(std::move(c)); }));
  std::vector<RowCells::Slot> pending;
  pending.emplace_back(300, num(333));
  pending.push_back(RowCells::Slot{301, formula_cell});
  store_set_row_cells(s, 5, pending);

  std::vector<std::pair<std::uint32_t, double>> got;
  for (const auto& [col, cell] : row_cells(s, 5, 0, MAX_COL)) got.emplace_back(col, cell.value.as_number());
  const std::vector<std::pair<std::uint32_t, double>> want{{0, 0},     {1, 9},     {2, 22},
                                                           {7, 77},    {300, 333}, {301, 9},
                                                           {MAX_COL, double(MAX_COL)}};
  EXPECT_EQ(got, want);
  ASSERT_NE(get_cell(s, 5, 1), nullptr);
  EXPECT_EQ(get_cell(s, 5, 1)->style, 4u);
  ASSERT_NE(get_cell(s, 5, 1)->formula, nullptr);
  EXPECT_EQ(get_cell(s, 5, 1)->formula->text, "1+2");
  EXPECT_EQ(get_cell(s, 5, 2)->style, 6u);
  EXPECT_EQ(s.len(), 7u);
  EXPECT_EQ(cell_store_bounds(s), R(5, 0, 5, MAX_COL));
}

TEST(CellStore, ShiftRowsAndColumns) {
  struct Case {
    const char* what;
    bool rows;
    std::uint32_t at;
    std::int64_t delta;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> before;  // (row, col)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> after;
  } cases[] = {
      {"rows +5 at 10", true, 10, 5, {{9, 0}, {12, 0}, {MAX_ROW - 1, 3}}, {{9, 0}, {17, 0}}},
      {"rows +1 pushes the last row off", true, 0, 1, {{0, 0}, {MAX_ROW, 0}}, {{1, 0}}},
      {"rows -1 at 0 drops row 0", true, 0, -1, {{0, 0}, {1, 0}, {MAX_ROW, 2}}, {{0, 0}, {MAX_ROW - 1, 2}}},
      {"rows +64 across bands", true, 60, 64, {{59, 0}, {60, 1}, {63, 2}, {64, 3}}, {{59, 0}, {124, 1}, {127, 2}, {128, 3}}},
      {"rows -3 lands on a staying cell", true, 10, -3, {{7, 0}, {7, 1}, {10, 0}}, {{7, 0}, {7, 1}}},
      {"columns -3 at 3", false, 3, -3, {{0, 3}, {0, 5}}, {{0, 0}, {0, 2}}},
      {"columns -4 at 3 drops", false, 3, -4, {{0, 3}, {0, 5}, {2, 1}}, {{0, 1}, {2, 1}}},
      {"columns +1 at the last", false, MAX_COL, 1, {{0, MAX_COL}, {0, 0}}, {{0, 0}}},
      {"nothing at or past", true, 100, 7, {{0, 0}, {99, 99}}, {{0, 0}, {99, 99}}},
  };
  for (const Case& c : cases) {
    CellStore s;
    for (auto [r, col] : c.before) store_set_cell(s, r, col, num(r * 100000.0 + col));
    if (c.rows) {
      shift_rows(s, c.at, c.delta);
    } else {
      shift_columns(s, c.at, c.delta);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (auto [r, col, cell] : all_cells(s)) got.emplace_back(r, col);
    EXPECT_EQ(got, c.after) << c.what;
    EXPECT_EQ(s.len(), c.after.size()) << c.what;
    if (!c.after.empty()) {
      auto [min_r, max_r] = std::minmax_element(c.after.begin(), c.after.end());
      EXPECT_EQ(cell_store_bounds(s)->start.row, min_r->first) << c.what;
      EXPECT_EQ(cell_store_bounds(s)->end.row, max_r->first) << c.what;
    }
  }
  // The moving cell, not the staying one, is kept where they meet.
  CellStore s;
  store_set_cell(s, 7, 0, num(1));
  store_set_cell(s, 10, 0, num(2));
  shift_rows(s, 10, -3);
  EXPECT_EQ(num_at(s, 7, 0), 2);
}

// Rows inserted before many rows at once land every cell where single insertions from the last one up
// would: across bands, with repeated points, and off the end of the grid.
TEST(CellStore, SpreadRowsEqualsSingleInsertions) {
  const struct {
    const char* what;
    std::vector<std::uint32_t> before;
  } cases[] = {
      {"one point", {5}},
      {"points in one band", {1, 3, 3, 40}},
      {"points across bands", {0, 63, 64, 65, 130, 200, 200}},
      {"near the end", {70, MAX_ROW - 1, MAX_ROW}},
  };
  for (const auto& c : cases) {
    CellStore spread;
    for (std::uint32_t r = 0; r < 260; r += 3) store_set_cell(spread, r, r % 5, num(r));
    store_set_cell(spread, MAX_ROW - 1, 2, num(-1));
    store_set_cell(spread, MAX_ROW, 0, num(-2));
    CellStore single = spread;
    const CellStore snapshot = spread;
    const auto before = dump(snapshot);
    spread_rows(spread, c.before);
    for (auto it = c.before.rbegin(); it != c.before.rend(); ++it) shift_rows(single, *it, 1);
    EXPECT_EQ(dump(spread), dump(single)) << c.what;
    EXPECT_EQ(spread.len(), single.len()) << c.what;
    EXPECT_EQ(cell_store_bounds(spread), cell_store_bounds(single)) << c.what;
    EXPECT_EQ(dump(snapshot), before) << c.what;
  }
}

TEST(CellStore, ShiftPartOfTheGrid) {
  CellStore s;
  for (std::uint32_t r = 0; r < 6; ++r)
    for (std::uint32_t c = 0; c < 6; ++c) store_set_cell(s, r, c, num(r * 10 + c));
  // Columns 3 ... 1 (either order) from row 2 down by +2.
  shift_cells_vertically(s, 3, 1, 2, 2);
  EXPECT_EQ(num_at(s, 2, 0), 20);
  EXPECT_EQ(get_cell(s, 2, 1), nullptr);
  EXPECT_EQ(num_at(s, 4, 1), 21);
  EXPECT_EQ(num_at(s, 7, 3), 53);
  EXPECT_EQ(num_at(s, 5, 4), 54);
  EXPECT_EQ(s.len(), 36u - 6u + 6u);

  // Rows 0 ... 1 from column 4 right by -2, over the cells standing there.
  shift_cells_horizontally(s, 1, 0, 4, -2);
  EXPECT_EQ(num_at(s, 0, 2), 4);
  EXPECT_EQ(num_at(s, 0, 3), 5);
  EXPECT_EQ(get_cell(s, 0, 4), nullptr);
  EXPECT_EQ(num_at(s, 2, 4), 24);  // row 2 untouched

  // A start beyond the grid counts as the last row / column.
  CellStore e;
  store_set_cell(e, MAX_ROW, 0, num(1));
  store_set_cell(e, 0, MAX_COL, num(2));
  shift_cells_vertically(e, 0, 0, MAX_ROW + 10, -1);
  shift_cells_horizontally(e, 0, 0, MAX_COL + 10, -1);
  EXPECT_EQ(num_at(e, MAX_ROW - 1, 0), 1);
  EXPECT_EQ(num_at(e, 0, MAX_COL - 1), 2);
}

TEST(CellStore, ShiftAfterSnapshotLeavesTheSnapshotIntact) {
  CellStore s;
  for (std::uint32_t r = 0; r < 300; r += 3) store_set_cell(s, r, r % 7, num(r));
  CellStore snapshot = s;
  const auto before = dump(s);
  shift_rows(s, 0, 1);
  shift_columns(s, 2, 3);
  EXPECT_EQ(dump(snapshot), before);
  EXPECT_EQ(snapshot.len(), before.size());
  EXPECT_EQ(s.len(), before.size());
  // Bands before the first moved row stay shared.
  CellStore t = snapshot;
  shift_rows(t, 200, 1);
  EXPECT_TRUE(t.shares_band_with(snapshot, 0));
  EXPECT_TRUE(t.shares_band_with(snapshot, 2));
  EXPECT_FALSE(t.shares_band_with(snapshot, 3));
}

// Shifting whole rows moves them without copying their cells: after an insertion, or a deletion whose
// rows were emptied first, every row still shares its cells with the snapshot taken before, at its new
// position, and a write afterwards copies the one row it changes, not its band's other rows.
TEST(CellStore, ShiftedRowsShareTheirCellsWithTheSnapshot) {
  constexpr std::uint32_t ROWS = 64 * 5;
  CellStore before;
  for (std::uint32_t r = 0; r < ROWS; ++r)
    for (std::uint32_t c = 0; c < 3; ++c) store_set_cell(before, r, c, num(r * 10 + c));
  auto row_at = [](const CellStore& s, std::uint32_t r) -> const RowCells& {
    return s.bands().lookup(band_of_row(r))->row(r);
  };
  struct Case {
    std::uint32_t at;
    std::int64_t delta;
  } cases[] = {{1, 1}, {0, 3}, {64, 64}, {100, 70}, {70, -5}, {128, -64}, {2, -1}};
  for (const Case& c : cases) {
    const std::string what = "at " + std::to_string(c.at) + " by " + std::to_string(c.delta);
    CellStore s = before;
    const std::uint32_t gone = c.delta < 0 ? static_cast<std::uint32_t>(-c.delta) : 0;
    if (gone > 0) take_cells_in_range(s, R(c.at - gone, 0, c.at - 1, MAX_COL));
    shift_rows(s, c.at, c.delta);
    ASSERT_EQ(s.len(), before.len() - 3 * gone) << what;
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      if (r < c.at && r + gone >= c.at) continue;  // emptied before the shift
      const auto to = static_cast<std::uint32_t>(r < c.at ? r : std::int64_t(r) + c.delta);
      ASSERT_TRUE(row_at(s, to).shares_cells_with(row_at(before, r))) << what << ", row " << r;
      EXPECT_EQ(num_at(s, to, 2), double(r * 10 + 2)) << what;
    }
    const std::uint32_t written = c.at + 1;
    const auto written_to = static_cast<std::uint32_t>(std::int64_t(written) + c.delta);
    store_set_cell(s, written_to, 1, num(-1));
    EXPECT_EQ(num_at(s, written_to, 1), -1) << what;
    EXPECT_EQ(num_at(before, written, 1), double(written * 10 + 1)) << what;
    EXPECT_FALSE(row_at(s, written_to).shares_cells_with(row_at(before, written))) << what;
    EXPECT_TRUE(row_at(s, written_to + 1).shares_cells_with(row_at(before, written + 1))) << what;
    EXPECT_TRUE(row_at(s, written_to - 1).shares_cells_with(row_at(before, written - 1))) << what;
  }
}

// Reordered rows keep their storage, shared with a snapshot; rows without cells move too (an empty band
// that receives rows is made), the rows around the span stay, and the snapshot is as it was.
// Long spans are permuted in pieces of bands side by side: every row lands where the order puts it,
// sharing its cells with the snapshot, a band left with no cells is dropped, and the span's first and
// last bands, cut by the span, keep their rows outside it.
TEST(CellStore, LongPermutationsPutEveryRowInItsPlace) {
  struct Case {
    const char* what;
    std::uint32_t filled_to;  // rows 10 ... filled_to - 1 hold cells, but for band 300 ... 310 and every 7th row
    std::uint32_t first, n;
    bool shuffled;            // else reversed
  };
  const std::vector<Case> cases = {
      {"a shuffle", 70'000, 37, 69'900, true},
      {"the cells reversed into the empty half", 40'000, 5, 79'000, false},
      {"bands whole", 70'000, 64, 64 * 1000, true},
  };
  for (const Case& c : cases) {
    CellStore before;
    for (std::uint32_t r = 10; r < c.filled_to; ++r) {
      if (r % 7 == 0 || (band_of_row(r) >= 300 && band_of_row(r) <= 310)) continue;
      for (std::uint32_t col = 0; col < 3; ++col) store_set_cell(before, r, col, num(r * 10 + col));
    }
    std::vector<std::uint32_t> order(c.n);
    for (std::uint32_t i = 0; i < c.n; ++i) order[i] = c.shuffled ? i : c.n - 1 - i;
    if (c.shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(5));
    const auto was = dump(before);
    CellStore s = before;
    permute_rows(s, c.first, order);
    EXPECT_EQ(s.len(), before.len()) << c.what;
    for (std::uint32_t r = 0; r < c.first + c.n + 70; ++r) {
      const bool inside = r >= c.first && r < c.first + c.n;
      const std::uint32_t from = inside ? c.first + order[r - c.first] : r;
      for (std::uint32_t col = 0; col < 3; ++col) {
        ASSERT_EQ(get_cell(s, r, col), get_cell(before, from, col)) << c.what << ": row " << r << " from " << from;
      }
    }
    for (const auto& [index, band] : s.bands()) ASSERT_FALSE(band->empty()) << c.what << ": band " << index;
    EXPECT_EQ(dump(before), was) << c.what;
  }
}

TEST(CellStore, PermutedRowsMoveWholeAndShareTheirCells) {
  CellStore before;
  for (std::uint32_t r = 60; r < 200; ++r) {
    if (r >= 64 && r < 128) continue;  // band 1 is empty
    for (std::uint32_t c = 0; c < 3; ++c) store_set_cell(before, r, c, num(r * 10 + c));
  }
  // Rows 62 ... 192: reversed, so the empty band 1 receives rows and band 2's end is emptied.
  const std::uint32_t first = 62, n = 131;
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = n - 1 - i;
  CellStore s = before;
  permute_rows(s, first, order);
  EXPECT_EQ(s.len(), before.len());
  for (std::uint32_t r = 0; r < 256; ++r) {
    const bool inside = r >= first && r < first + n;
    const std::uint32_t from = inside ? first + order[r - first] : r;
    const Cell* had = get_cell(before, from, 1);
    const Cell* has = get_cell(s, r, 1);
    ASSERT_EQ(has == nullptr, had == nullptr) << r;
    if (had == nullptr) continue;
    EXPECT_EQ(has, had) << "row " << r << " copied its cells";
    EXPECT_EQ(num_at(s, r, 2), double(from * 10 + 2)) << r;
  }
  EXPECT_EQ(dump(before).size(), 3u * (4 + 72));
  EXPECT_EQ(num_at(before, 62, 0), 620);
  const auto rows = dump(s);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  // Writing a moved row copies it for this store alone.
  store_set_cell(s, 62, 0, num(-1));
  EXPECT_EQ(num_at(before, 192, 0), 1920);
  EXPECT_EQ(num_at(s, 62, 0), -1);
}

// Dropped rows take every column's cells with them, whole bands and parts of bands alike, and leave a
// snapshot that shares them as it was.
TEST(CellStore, DroppedRowsGoWithoutTouchingASnapshot) {
  CellStore before;
  for (std::uint32_t r = 0; r < 300; r += 3) {
    store_set_cell(before, r, 0, num(r));
    store_set_cell(before, r, 40, num(-double(r)));
  }
  struct Case {
    std::uint32_t first, last;
  } cases[] = {{10, 20}, {64, 127}, {50, 200}, {0, 299}, {299, 299}, {5, 4}};
  for (const Case& c : cases) {
    CellStore s = before;
    drop_rows(s, c.first, c.last);
    std::uint64_t left = 0;
    for (std::uint32_t r = 0; r < 300; r += 3) {
      const bool gone = r >= c.first && r <= c.last;
      EXPECT_EQ(get_cell(s, r, 40) == nullptr, gone) << c.first << ".." << c.last << " row " << r;
      left += gone ? 0 : 2;
      EXPECT_EQ(num_at(before, r, 0), double(r));
    }
    EXPECT_EQ(s.len(), left) << c.first << ".." << c.last;
    EXPECT_EQ(dump(s).size(), left);
  }
}

// Kept rows move up whole and share their cells with a snapshot; the span's other rows go, rows
// around the span stay, an empty kept row stays empty, and the snapshot is as it was.
TEST(CellStore, KeptRowsMoveUpAndTheRestGo) {
  CellStore before;
  for (std::uint32_t r = 0; r < 300; ++r) {
    if (r % 5 == 4) continue;  // rows without cells
    store_set_cell(before, r, 0, num(r));
    store_set_cell(before, r, 7, num(-double(r)));
  }
  struct Case {
    std::uint32_t first, last;
    std::vector<std::uint32_t> kept;
  } cases[] = {{10, 250, {10, 11, 64, 130, 131, 249, 250}}, {3, 299, {4, 299}}, {70, 120, {}}, {0, 0, {0}},
               {100, 110, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}}};
  for (const Case& c : cases) {
    CellStore s = before;
    keep_rows(s, c.first, c.last, c.kept);
    std::uint64_t cells = 0;
    for (std::uint32_t r = 0; r < 320; ++r) {
      std::optional<std::uint32_t> from;
      if (r < c.first || (r > c.last && r < 300)) from = r;
      if (r >= c.first && r - c.first < c.kept.size()) from = c.kept[r - c.first];
      const Cell* had = from ? get_cell(before, *from, 7) : nullptr;
      const Cell* has = get_cell(s, r, 7);
      ASSERT_EQ(has, had) << c.first << ".." << c.last << " row " << r;
      cells += has != nullptr ? 2 : 0;
    }
    EXPECT_EQ(s.len(), cells) << c.first << ".." << c.last;
    EXPECT_EQ(dump(s).size(), cells);
    EXPECT_EQ(num_at(before, 250, 0), 250);
    // Told how many cells the rows hold, it lands on the same store.
    std::uint64_t there = 0;
    for ([[maybe_unused]] auto [r, col, cell] : cells_in_range(before, R(c.first, 0, c.last, MAX_COL))) ++there;
    CellStore told = before;
    keep_rows(told, c.first, c.last, c.kept, there);
    EXPECT_EQ(told.len(), s.len()) << c.first << ".." << c.last;
    EXPECT_EQ(dump(told), dump(s)) << c.first << ".." << c.last;
  }
}

// A long store is measured and dropped in pieces of bands: the bounds take the widest columns from
// any piece, and dropping whole bands across pieces (with rows of partial bands at both ends) keeps
// the count exact and a snapshot as it was.
TEST(CellStore, LongStoresAreMeasuredAndDroppedAcrossPieces) {
  constexpr std::uint32_t LONG_ROWS = 3000 * BAND_ROWS;
  CellStore before;
  for (std::uint32_t r = 5; r < LONG_ROWS; r += BAND_ROWS / 2) store_set_cell(before, r, 3, num(r));
  store_set_cell(before, 2500 * BAND_ROWS + 7, 1, num(-1));  // the narrowest column, in a late piece
  store_set_cell(before, 1100 * BAND_ROWS + 9, 90, num(-2));  // the widest, in the second piece
  EXPECT_EQ(cell_store_bounds(before), R(5, 1, LONG_ROWS - BAND_ROWS / 2 + 5, 90));

  struct Case {
    std::uint32_t first, last;
  } cases[] = {{40, LONG_ROWS - 30}, {0, LONG_ROWS}, {BAND_ROWS * 1024, BAND_ROWS * 2048 - 1}, {70, 80}};
  for (const Case& c : cases) {
    CellStore s = before;
    drop_rows(s, c.first, c.last);
    std::uint64_t left = 0;
    for (const auto& [r, col, value] : dump(before)) left += r >= c.first && r <= c.last ? 0 : 1;
    EXPECT_EQ(s.len(), left) << c.first << ".." << c.last;
    EXPECT_EQ(dump(s).size(), left) << c.first << ".." << c.last;
    EXPECT_EQ(before.len(), dump(before).size());
  }
}

TEST(CellStore, FromCellsDropsBlankAndOffGridCells) {
  std::vector<PlacedCell> cells;
  cells.push_back({130, 3, num(1)});
  cells.push_back({130, 4, blank()});
  cells.push_back({130, MAX_COL + 1, num(9)});
  cells.push_back({MAX_ROW + 1, 0, num(2)});
  cells.push_back({130, 3, num(7)});  // a later cell at the same position wins
  cells.push_back({5, 0, style_only(2)});
  CellStore s = CellStore::from_cells(std::move(cells));
  EXPECT_EQ(s.len(), 2u);
  EXPECT_EQ(num_at(s, 130, 3), 7);
  EXPECT_EQ(s.bands().count(2), 1u);
  EXPECT_NE(get_cell(s, 5, 0), nullptr);
}

TEST(CellStore, LookupInRowsWithAndWithoutGaps) {
  CellStore s;
  for (std::uint32_t c = 10; c < 20; ++c) store_set_cell(s, 0, c, num(c));  // no gaps
  for (std::uint32_t c : {3u, 4u, 9u, 50u, 51u, 400u}) store_set_cell(s, 1, c, num(c));
  store_set_cell(s, 1, 0, num(0));  // inserted before the others
  for (std::uint32_t c = 0; c < 500; ++c) {
    const bool in0 = c >= 10 && c < 20;
    const bool in1 = c == 0 || c == 3 || c == 4 || c == 9 || c == 50 || c == 51 || c == 400;
    EXPECT_EQ(num_at(s, 0, c), in0 ? double(c) : -1) << c;
    EXPECT_EQ(num_at(s, 1, c), in1 ? double(c) : -1) << c;
  }
}

// A column read row by row agrees with a lookup of each row, across gaps, missing bands and the ends
// of the rows asked for.
TEST(CellStore, ColumnCellsAgreeWithLookups) {
  CellStore s;
  std::mt19937 rng(99);
  for (std::uint32_t r = 0; r < 2'000; ++r) {
    if (r >= 300 && r < 600) continue;  // bands with nothing stored
    for (std::uint32_t c = 0; c < 6; ++c) {
      if (rng() % 3 == 0) store_set_cell(s, r, c, num(r * 10 + c));
    }
  }
  store_set_cell(s, 70, 40, num(7));  // a row reaching far right
  std::vector<const Cell*> got;
  for (const auto& [first, last] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 1'999}, {63, 64}, {5, 5}, {290, 650}, {310, 590}, {1'990, 3'000}, {5'000, 6'000}}) {
    for (std::uint32_t col : {0u, 3u, 5u, 40u}) {
      column_cells(s, col, first, last, got);
      ASSERT_EQ(got.size(), std::size_t(last - first) + 1);
      for (std::uint32_t r = first; r <= last; ++r) {
        EXPECT_EQ(got[r - first], get_cell(s, r, col)) << r << "," << col;
      }
    }
    // Several columns in one walk, in any order, the far one included.
    const std::vector<std::uint32_t> cols = {3, 0, 40, 5};
    std::vector<std::vector<const Cell*>> several;
    columns_cells(s, cols, first, last, several);
    ASSERT_EQ(several.size(), cols.size());
    for (std::size_t k = 0; k < cols.size(); ++k) {
      ASSERT_EQ(several[k].size(), std::size_t(last - first) + 1);
      for (std::uint32_t r = first; r <= last; ++r) {
        EXPECT_EQ(several[k][r - first], get_cell(s, r, cols[k])) << r << "," << cols[k];
      }
    }
    // The walk that hands each row over: every row holding cells, once, in ascending order, with its
    // cells and its cell in the column.
    for (std::uint32_t col : {0u, 5u, 40u}) {
      std::vector<std::uint32_t> visited;
      for_each_column_row(s, col, first, last, [&](std::uint32_t row, const RowCells& cells, const Cell* cell) {
        visited.push_back(row);
        EXPECT_EQ(cell, get_cell(s, row, col)) << row << "," << col;
        const RowCellsView all = row_cells(s, row, 0, MAX_COL);
        EXPECT_EQ(cells.size(), std::size_t(all.end() - all.begin())) << row;
      });
      std::vector<std::uint32_t> want;
      for (std::uint32_t r = first; r <= last; ++r) {
        if (!row_cells(s, r, 0, MAX_COL).empty()) want.push_back(r);
      }
      EXPECT_EQ(visited, want) << first << ".." << last << " column " << col;
    }
  }
  column_cells(s, 0, 10, 9, got);
  EXPECT_TRUE(got.empty());
  std::vector<std::vector<const Cell*>> none;
  columns_cells(s, {0, 1}, 10, 9, none);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_TRUE(none[0].empty() && none[1].empty());
}

// Random edits, shifts and snapshots against a plain map of positions. With `across_chunks` the rows
// also gather around the borders of the band map's chunks (every 16,384 rows).
void check_random_edits_against_plain_map(bool across_chunks) {
  using Model = std::map<std::pair<std::uint32_t, std::uint32_t>, double>;
  std::mt19937 rng(12345);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng); };
  constexpr std::uint32_t CHUNK_ROWS = BandMap::BANDS_PER_CHUNK * BAND_ROWS;
  auto pick_row = [&] {
    if (across_chunks && pick(0, 1) == 0) return CHUNK_ROWS * pick(1, 3) - 100 + pick(0, 200);
    return pick(0, 9) == 0 ? MAX_ROW - pick(0, 3) : pick(0, 300);
  };
  auto pick_col = [&] { return pick(0, 9) == 0 ? MAX_COL - pick(0, 3) : pick(0, 20); };
  auto check = [](const CellStore& s, const Model& m) {
    // The walk gives the cells in the map's order (by row, then column): compared as lists.
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, double>> got;
    got.reserve(m.size());
    for (auto [r, c, cell] : all_cells(s)) got.emplace_back(std::make_pair(r, c), cell.value.as_number());
    ASSERT_EQ(got, (std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, double>>(m.begin(), m.end())));
    ASSERT_EQ(s.len(), m.size());
    if (m.empty()) {
      ASSERT_FALSE(cell_store_bounds(s).has_value());
      ASSERT_TRUE(s.bands().empty());
      return;
    }
    RangeRef b{{MAX_ROW, MAX_COL}, {0, 0}};
    for (auto& [pos, v] : m) {
      b.start.row = std::min(b.start.row, pos.first);
      b.end.row = std::max(b.end.row, pos.first);
      b.start.col = std::min(b.start.col, pos.second);
      b.end.col = std::max(b.end.col, pos.second);
    }
    ASSERT_EQ(cell_store_bounds(s), b);
    for (const auto& [index, band] : s.bands()) {
      ASSERT_FALSE(band->empty()) << index;
      for (const RowCells& cells : band->rows) {
        for (auto it = cells.begin(); it != cells.end() && std::next(it) != cells.end(); ++it) {
          ASSERT_LT(it->first, std::next(it)->first);
        }
      }
    }
  };
  auto shift_model = [](Model& m, bool vertical, std::uint32_t lo, std::uint32_t hi, std::uint32_t at,
                        std::int64_t delta) {
    Model moved, kept;
    for (auto& [pos, v] : m) {
      const std::uint32_t along = vertical ? pos.first : pos.second;
      const std::uint32_t across = vertical ? pos.second : pos.first;
      if (along >= at && across >= lo && across <= hi) {
        const std::int64_t t = std::int64_t(along) + delta;
        if (t < 0 || t > std::int64_t(vertical ? MAX_ROW : MAX_COL)) continue;
        auto p = vertical ? std::make_pair(std::uint32_t(t), pos.second) : std::make_pair(pos.first, std::uint32_t(t));
        moved[p] = v;
      } else {
        kept[pos] = v;
      }
    }
    for (auto& [p, v] : moved) kept[p] = v;
    m = kept;
  };

  CellStore s;
  Model m;
  std::vector<std::pair<CellStore, Model>> snapshots;
  double next_value = 1;
  for (int step = 0; step < 4000; ++step) {
    const std::uint32_t op = pick(0, 99);
    if (op < 45) {
      auto r = pick_row(), c = pick_col();
      store_set_cell(s, r, c, num(next_value));
      m[{r, c}] = next_value++;
    } else if (op < 65) {
      auto r = pick_row(), c = pick_col();
      EXPECT_EQ(store_remove_cell(s, r, c).has_value(), m.erase({r, c}) == 1);
    } else if (op < 72) {
      auto r = pick_row(), c = pick_col();
      const bool clear = pick(0, 1) == 0;
      const bool existed = m.count({r, c}) == 1;
      EXPECT_EQ(cell_mut(s, r, c, [&](Cell& cell) { cell = clear ? Cell{} : num(next_value); }), existed);
      if (existed) {
        if (clear) {
          m.erase({r, c});
        } else {
          m[{r, c}] = next_value;
        }
      }
      ++next_value;
    } else if (op < 80) {
      const std::uint32_t at = pick_row();
      const std::int64_t delta = std::int64_t(pick(0, 140)) - 70;
      shift_rows(s, at, delta);
      shift_model(m, true, 0, MAX_COL, at, delta);
    } else if (op < 86) {
      const std::uint32_t at = pick_col();
      const std::int64_t delta = std::int64_t(pick(0, 10)) - 5;
      shift_columns(s, at, delta);
      shift_model(m, false, 0, MAX_ROW, at, delta);
    } else if (op < 90) {
      auto a = pick_col(), b = pick_col();
      const std::uint32_t at = pick_row();
      const std::int64_t delta = std::int64_t(pick(0, 140)) - 70;
      shift_cells_vertically(s, a, b, at, delta);
      shift_model(m, true, std::min(a, b), std::max(a, b), at, delta);
    } else if (op < 94) {
      auto a = pick_row(), b = pick_row();
      const std::uint32_t at = pick_col();
      const std::int64_t delta = std::int64_t(pick(0, 10)) - 5;
      shift_cells_horizontally(s, a, b, at, delta);
      shift_model(m, false, std::min(a, b), std::max(a, b), at, delta);
    } else if (op < 97) {
      const RangeRef r = RangeRef::spanning(CellRef{pick_row(), pick_col()}, CellRef{pick_row(), pick_col()});
      auto taken = take_cells_in_range(s, r);
      std::size_t expected = 0;
      for (auto it = m.begin(); it != m.end();) {
        if (r.contains(CellRef{it->first.first, it->first.second})) {
          ++expected;
          it = m.erase(it);
        } else {
          ++it;
        }
      }
      EXPECT_EQ(taken.size(), expected);
    } else {
      snapshots.emplace_back(s, m);
    }
    check(s, m);
    if (::testing::Test::HasFatalFailure()) FAIL() << "step " << step;
  }
  for (auto& [snap, model] : snapshots) check(snap, model);
}

TEST(CellStore, AgreesWithAPlainMapUnderRandomEdits) { check_random_edits_against_plain_map(false); }
TEST(CellStore, AgreesWithAPlainMapUnderRandomEditsAcrossChunks) { check_random_edits_against_plain_map(true); }

// The band map of a long sheet: a copy shares every chunk, a write copies the one chunk (and band) it
// lands in, and walking and searching cross chunk borders and gaps.
TEST(CellStore, CopyOfALongSheetSharesTheBandMapChunks) {
  constexpr std::uint32_t CHUNK_ROWS = BandMap::BANDS_PER_CHUNK * BAND_ROWS;
  CellStore a;
  for (std::uint32_t r = 0; r < 1'000'000; r += BAND_ROWS) store_set_cell(a, r, 0, num(r));
  ASSERT_EQ(a.bands().size(), 1'000'000u / BAND_ROWS);

  CellStore b = a;
  store_set_cell(b, 2 * CHUNK_ROWS + 70, 1, num(5));  // band 513, in chunk 2
  const std::uint32_t written = band_of_row(2 * CHUNK_ROWS + 70);
  for (std::uint32_t band = 0; band < 1'000'000u / BAND_ROWS; band += 97) {
    EXPECT_EQ(a.bands().shares_chunk_with(b.bands(), band), band / BandMap::BANDS_PER_CHUNK != 2) << band;
    EXPECT_EQ(a.shares_band_with(b, band), band != written) << band;
  }
  EXPECT_EQ(num_at(a, 2 * CHUNK_ROWS + 70, 1), -1);  // not there in the old version
  EXPECT_EQ(num_at(b, 2 * CHUNK_ROWS + 70, 1), 5);

  // Every band in order across the chunks.
  std::uint32_t previous = 0;
  std::size_t seen = 0;
  for (const auto& [index, band] : b.bands()) {
    if (seen++ > 0) EXPECT_LT(previous, index);
    previous = index;
  }
  EXPECT_EQ(seen, b.bands().size());

  // Emptying the lone band of a chunk drops the chunk; searches step over the gap.
  CellStore c;
  store_set_cell(c, 10, 0, num(1));
  store_set_cell(c, 3 * CHUNK_ROWS + 10, 0, num(2));
  store_set_cell(c, 6 * CHUNK_ROWS + 10, 0, num(3));
  CellStore kept = c;
  EXPECT_TRUE(store_remove_cell(c, 3 * CHUNK_ROWS + 10, 0).has_value());
  EXPECT_EQ(c.bands().size(), 2u);
  EXPECT_EQ(c.bands().lower_bound(1)->first, 6 * BandMap::BANDS_PER_CHUNK);
  EXPECT_EQ(c.bands().upper_bound(6 * BandMap::BANDS_PER_CHUNK), c.bands().end());
  EXPECT_EQ(kept.bands().size(), 3u);  // the snapshot keeps its chunk
  EXPECT_EQ(num_at(kept, 3 * CHUNK_ROWS + 10, 0), 2);
  std::vector<double> in_range;
  for (auto [r, col, cell] : cells_in_range(c, RangeRef{{0, 0}, {core::MAX_ROW, 0}})) in_range.push_back(cell.value.as_number());
  EXPECT_EQ(in_range, (std::vector<double>{1, 3}));
}

// Rows put on threads end as the same cells written one at a time would leave them: replaced, added
// and cleared cells, the count, the bands that went empty, a snapshot left as it was, and rows
// spanning a chunk border, among them rows of a band that did not exist.
TEST(CellStore, PutRowsEqualsWritingEachCell) {
  constexpr std::uint32_t CHUNK_ROWS = BandMap::BANDS_PER_CHUNK * BAND_ROWS;
  std::mt19937 rng(11);
  CellStore start;
  for (std::uint32_t r = CHUNK_ROWS - 300; r < CHUNK_ROWS + 300; ++r) {
    if (r % 7 == 3) continue;
    for (std::uint32_t c = 0; c < 6; c += 1 + rng() % 2) store_set_cell(start, r, c, num(r * 10 + c, c % 3));
  }
  for (std::uint32_t r = CHUNK_ROWS + 1000; r < CHUNK_ROWS + 1000 + BAND_ROWS; ++r) store_set_cell(start, r, 2, num(r));
  const auto snapshot_cells = dump(start);
  const std::uint32_t first = CHUNK_ROWS - 200, last = CHUNK_ROWS + 1300;
  // Row by row: columns 1 ... 4 get a number, a style alone or a blank; a band's rows all blank.
  const auto given = [](std::uint32_t row, std::uint32_t col) -> Cell {
    if (row >= CHUNK_ROWS + 1000) return blank();
    switch ((row * 5 + col) % 4) {
      case 0: return num(-double(row) - col);
      case 1: return style_only(7);
      case 2: return blank();
      default: return num(0.5 * row, 2);
    }
  };
  CellStore one_by_one = start;
  for (std::uint32_t r = first; r <= last; ++r) {
    for (std::uint32_t c = 1; c <= 4; ++c) store_set_cell(one_by_one, r, c, given(r, c));
  }
  for (const unsigned threads : {1u, 4u}) {
    CellStore put = start;
    store_put_rows(put, first, last, threads, [&](std::uint32_t row, const RowCells&, std::vector<RowCells::Slot>& cells) {
      for (std::uint32_t c = 1; c <= 4; ++c) cells.emplace_back(c, given(row, c));
    });
    EXPECT_EQ(dump(put), dump(one_by_one)) << threads;
    EXPECT_EQ(put.len(), one_by_one.len()) << threads;
    EXPECT_EQ(put.bands().size(), one_by_one.bands().size()) << threads;
    for (std::uint32_t r = first; r <= last; ++r) {
      for (std::uint32_t c = 0; c <= 5; ++c) {
        const Cell* a = get_cell(put, r, c);
        const Cell* b = get_cell(one_by_one, r, c);
        ASSERT_EQ(a == nullptr, b == nullptr) << r << "," << c;
        if (a != nullptr) EXPECT_EQ(a->style, b->style) << r << "," << c;
      }
    }
    EXPECT_EQ(get_cell(put, CHUNK_ROWS + 1000, 2), nullptr);
  }
  EXPECT_EQ(dump(start), snapshot_cells);
}

// Plain rows put whole (cells made elsewhere, columns ascending, none blank) give what writing each
// cell gives: into a fresh row, into a row holding cells (some replaced), into a band a snapshot still
// holds (the snapshot unchanged), and off the grid nothing.
TEST(CellStore, PlainRowsEqualWritingEachCell) {
  struct Case {
    const char* what;
    std::uint32_t row;
    std::vector<std::uint32_t> cols;
  } cases[] = {
      {"fresh row", 4, {0, 2, 9}},
      {"replacing a stored cell", 3, {0, 2, 9}},
      {"merged into a stored row", 70, {1, 4, 5, 600}},
      {"replacing every stored cell", 70, {0, 1, 5}},
      {"last row and column", MAX_ROW, {MAX_COL - 1, MAX_COL}},
      {"off the grid", MAX_ROW + 1, {0}},
      {"no cells", 8, {}},
  };
  CellStore start;
  for (std::uint32_t c : {0u, 1u, 5u, 300u}) store_set_cell(start, 70, c, num(-double(c), 1));
  store_set_cell(start, 3, 2, num(-1));
  store_set_cell(start, 71, 0, num(71));
  const auto snapshot_cells = dump(start);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CellStore put = start;
    CellStore one_by_one = start;
    std::vector<RowCells::Slot> cells;
    for (std::uint32_t c : k.cols) {
      cells.emplace_back(c, num(1000.0 + c, c % 3));
      store_set_cell(one_by_one, k.row, c, num(1000.0 + c, c % 3));
    }
    store_put_plain_row(put, k.row, cells);
    EXPECT_EQ(dump(put), dump(one_by_one));
    EXPECT_EQ(put.len(), one_by_one.len());
    for (std::uint32_t c : k.cols) {
      const Cell* cell = get_cell(put, k.row, c);
      if (k.row > MAX_ROW) continue;
      ASSERT_NE(cell, nullptr) << c;
      EXPECT_EQ(cell->style, c % 3) << c;
    }
    EXPECT_EQ(dump(start), snapshot_cells);
  }
}

// A store knows it holds no formula and where its cells end while only rows are put into it whole,
// and it knows them right (the bounds those of a walk over its rows); a copy knows the same; a row
// with a formula ends the first, and any other write ends both, even one that changes no cell.
TEST(CellStore, RowsPutWholeKeepWhatTheStoreKnows) {
  const auto walked_bounds = [](CellStore copy) {
    make_band_chunks_private(copy);  // a write that changes no cell: the bounds are found by a walk
    EXPECT_FALSE(copy.known_bounds().has_value());
    return cell_store_bounds(copy);
  };
  const auto ready = [](std::vector<std::uint32_t> cols, bool with_formula = false) {
    std::vector<RowCells::Slot> cells;
    for (std::uint32_t c : cols) cells.emplace_back(c, num(c));
    if (with_formula) cells.front().second.formula = share_formula(formula_from_text("=1+1"));
    return ReadyRow(cells);
  };
  CellStore store;
  EXPECT_TRUE(store.formula_free());
  EXPECT_FALSE(store.known_bounds().has_value());
  EXPECT_FALSE(cell_store_bounds(store).has_value());
  struct Put {
    std::uint32_t row;
    std::vector<std::uint32_t> cols;
  } puts[] = {
      {70, {3, 4, 5}},     // the first row
      {2, {9}},            // above it, further right
      {70, {1, 8}},        // merged into a stored row
      {MAX_ROW, {0}},      // the last row, the first column
      {200, {MAX_COL}},    // the last column
  };
  for (const Put& put : puts) {
    SCOPED_TRACE(put.row);
    store_put_ready_row(store, put.row, ready(put.cols));
    EXPECT_TRUE(store.formula_free());
    ASSERT_TRUE(store.known_bounds().has_value());
    EXPECT_EQ(store.known_bounds(), walked_bounds(store));
    EXPECT_EQ(cell_store_bounds(store), walked_bounds(store));
  }
  EXPECT_EQ(store.known_bounds(), R(2, 0, MAX_ROW, MAX_COL));
  const CellStore copy = store;
  EXPECT_TRUE(copy.formula_free());
  EXPECT_EQ(copy.known_bounds(), store.known_bounds());

  CellStore with_formula = store;
  store_put_ready_row(with_formula, 5, ready({2}, true));
  EXPECT_FALSE(with_formula.formula_free());
  EXPECT_EQ(with_formula.known_bounds(), walked_bounds(with_formula));

  // Writes other than rows put whole; each leaves the store knowing nothing, and the copy unchanged.
  struct Write {
    const char* what;
    void (*write)(CellStore&);
  } writes[] = {
      {"a value set", [](CellStore& s) { store_set_cell(s, 3, 3, num(1)); }},
      {"a cell removed", [](CellStore& s) { store_remove_cell(s, 70, 3); }},
      {"a cell edited", [](CellStore& s) { cell_mut(s, 70, 4, [](Cell& c) { c.style = 2; }); }},
      {"rows shifted", [](CellStore& s) { shift_rows(s, 10, 3); }},
      {"a row put with a blank cell", [](CellStore& s) {
         std::vector<RowCells::Slot> cells;
         cells.emplace_back(1, blank());
         cells.emplace_back(2, num(2));
         store_put_ready_row(s, 9, ReadyRow(cells));
       }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    CellStore written = store;
    w.write(written);
    EXPECT_FALSE(written.formula_free());
    EXPECT_FALSE(written.known_bounds().has_value());
    store_put_ready_row(written, 4, ready({0}));  // rows put afterwards do not bring the knowledge back
    EXPECT_FALSE(written.formula_free());
    EXPECT_FALSE(written.known_bounds().has_value());
    EXPECT_TRUE(store.formula_free());
    EXPECT_EQ(store.known_bounds(), R(2, 0, MAX_ROW, MAX_COL));
  }
  // A store that was written and emptied again knows nothing either, until it is made anew.
  CellStore emptied;
  store_set_cell(emptied, 1, 1, num(1));
  store_remove_cell(emptied, 1, 1);
  store_put_ready_row(emptied, 1, ready({1}));
  EXPECT_FALSE(emptied.known_bounds().has_value());
  EXPECT_EQ(cell_store_bounds(emptied), R(1, 1, 1, 1));
}

// A row made in its place, cell by cell, is stored as the same row made from a list: into an empty
// row and merged into a stored one, with its cells filled before or after later ones are added, and
// with a cell left blank (dropped as a list's blank cell is).
TEST(CellStore, RowsMadeInPlaceStoreAsRowsMadeFromLists) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, double>> cells;  // a negative number: left blank
    bool onto_stored_row;
  } cases[] = {
      {"empty row", {}, false},
      {"one cell", {{4, 1}}, false},
      {"a row of cells", {{0, 1}, {1, 2}, {5, 3}, {MAX_COL, 4}}, false},
      {"merged into a stored row", {{0, 1}, {2, 2}, {9, 3}}, true},
      {"with a cell left blank", {{1, 1}, {3, -1}, {6, 2}}, false},
      {"with a cell left blank, merged", {{1, 1}, {3, -1}, {6, 2}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellStore from_list;
    CellStore in_place;
    for (CellStore* s : {&from_list, &in_place}) {
      if (c.onto_stored_row) {
        store_set_cell(*s, 7, 2, num(20));
        store_set_cell(*s, 7, 3, num(30));
        store_set_cell(*s, 7, 12, num(120));
      }
    }
    std::vector<RowCells::Slot> list;
    for (const auto& [col, x] : c.cells) list.emplace_back(col, x < 0 ? blank() : num(x));
    store_put_ready_row(from_list, 7, ReadyRow(list));
    ReadyRow row(c.cells.size());
    std::vector<Cell*> made;
    for (const auto& [col, x] : c.cells) made.push_back(&row.add(col));
    // Filled once all are added: the storage was made once, the right size.
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
      if (c.cells[k].second >= 0) made[k]->value = Value::number(c.cells[k].second);
    }
    store_put_ready_row(in_place, 7, std::move(row));
    EXPECT_EQ(dump(in_place), dump(from_list));
    EXPECT_EQ(in_place.len(), from_list.len());
    EXPECT_EQ(cell_store_bounds(in_place), cell_store_bounds(from_list));
  }
}

// Rows put by a writer of plain rows store what store_put_ready_row stores, and the store knows the
// same of them: rows in one band and in the next, one merged into a stored row, the last of the grid.
TEST(CellStore, PlainRowsPutByTheWriterAsOneByOne) {
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> rows = {
      {0, {0, 1, 2}}, {1, {5}}, {63, {2, 9}}, {64, {0, MAX_COL}}, {65, {}}, {70, {1, 3}}, {200, {4}}, {MAX_ROW, {0}},
  };
  for (const bool onto_stored_row : {false, true}) {
    SCOPED_TRACE(onto_stored_row ? "onto a stored row" : "into an empty store");
    CellStore one_by_one;
    CellStore written;
    for (CellStore* s : {&one_by_one, &written}) {
      if (onto_stored_row) store_set_cell(*s, 70, 2, num(7));
    }
    model::PlainRowWriter writer(written);
    for (const auto& [row, cols] : rows) {
      for (CellStore* s : {&one_by_one, &written}) {
        ReadyRow ready(cols.size());
        for (const std::uint32_t col : cols) ready.add(col).value = Value::number(row * 10.0 + col);
        if (s == &written) {
          writer.put(row, std::move(ready));
        } else {
          store_put_ready_row(*s, row, std::move(ready));
        }
      }
    }
    EXPECT_EQ(dump(written), dump(one_by_one));
    EXPECT_EQ(written.len(), one_by_one.len());
    EXPECT_EQ(written.formula_free(), one_by_one.formula_free());
    EXPECT_EQ(written.known_bounds(), one_by_one.known_bounds());
    EXPECT_EQ(cell_store_bounds(written), cell_store_bounds(one_by_one));
  }
}

// Runs of rows closed up at once leave the store as the runs' cells taken and those below shifted up
// run by run from the last up: across the width, and in some columns only, over bands' edges.
TEST(CellStoreCloseRowRuns, EndsAsTheRunsClosedOneByOne) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::uint32_t col_a, col_b;
  };
  const Case cases[] = {
      {"every other row, whole width", {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}}, 0, MAX_COL},
      {"runs across bands, whole width", {{2, 4}, {BAND_ROWS - 1, BAND_ROWS + 2}, {3 * BAND_ROWS, 3 * BAND_ROWS + 5}}, 0, MAX_COL},
      {"columns B:C only", {{0, 0}, {6, 8}, {BAND_ROWS + 1, BAND_ROWS + 1}}, 2, 1},
  };
  for (const Case& c : cases) {
    CellStore at_once, one_by_one;
    for (std::uint32_t r = 0; r < 4 * BAND_ROWS; r += 1 + r % 3) {
      for (std::uint32_t col = 0; col < 4; ++col) {
        store_set_cell(at_once, r, col, num(r * 10.0 + col));
        store_set_cell(one_by_one, r, col, num(r * 10.0 + col));
      }
    }
    close_row_runs(at_once, c.col_a, c.col_b, c.runs);
    const std::uint32_t lo = std::min(c.col_a, c.col_b), hi = std::max(c.col_a, c.col_b);
    for (auto it = c.runs.rbegin(); it != c.runs.rend(); ++it) {
      (void)take_cells_in_range(one_by_one, R(it->first, lo, it->second, hi));
      shift_cells_vertically(one_by_one, lo, hi, it->second + 1, -(std::int64_t(it->second) - it->first + 1));
    }
    EXPECT_EQ(dump(at_once), dump(one_by_one)) << c.what;
    EXPECT_EQ(at_once.len(), one_by_one.len()) << c.what;
  }
}

}  // namespace
}  // namespace quorvel::model::sheet_cell_store_test
