// The report of a large source is the same whether its rows are taken in one pass or in pieces on
// several threads: every cell to the bit, for layouts of sums whose order matters, counts, averages,
// extremes, variances, date groups, filters, calculated fields and show-as, and the same refusals.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pivot/builder.hpp"
#include "engine/pivot/cache.hpp"
#include "pivot_support.hpp"

namespace quorvel::engine::pivot_spread_test {

using namespace quorvel::engine::pivot;
using namespace quorvel::engine::pivot_testing;
using model::DateGroup;
using model::PivotFunc;
using model::ShowAs;

constexpr int SPREAD_ROWS = 2'000;

// Region (texts that differ in case only, Latin and not, one blank in a while), Product (23 texts),
// Date (serials formatted as dates, with a negative number and a text now and then), Qty (whole
// numbers), Amount (magnitudes from 1e-3 to 1e16 of both signs: their sum depends on the order of
// the terms) and Flag (truth values, errors and blanks).
Book spread_book() {
  Book book;
  book.cells("Data", {{"A1", "Region"}, {"B1", "Product"}, {"C1", "Date"}, {"D1", "Qty"}, {"E1", "Amount"},
                      {"F1", "Flag"}});
  const char* regions[] = {"East", "west", "North", "east", "Ärger", "ärger", "South"};
  std::uint64_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (int r = 2; r <= SPREAD_ROWS + 1; ++r) {
    const std::string row = std::to_string(r);
    const std::uint32_t x = next();
    // Row 1500 is the first "ärger" after only "Ärger" before it, in the middle of a piece.
    const std::uint32_t region = r < 1500 && x % 7 == 5 ? 4 : x % 7;
    if (x % 53 != 0) book.set_text(0, "A" + row, regions[region]);
    book.set_text(0, "B" + row, "Product " + std::to_string((x >> 3) % 23));
    if (x % 101 == 0) {
      book.set_text(0, "C" + row, "later");
    } else {
      book.set(0, "C" + row, core::Value::number(x % 89 == 0 ? -3.0 : 44'927.0 + double((x >> 5) % 800) + 0.25));
    }
    book.set(0, "D" + row, core::Value::number(double((x >> 7) % 20) - 5));
    const double magnitude[] = {1e16, 1.0, 0.001, 12345.678, 3e15, 0.1};
    const double sign = (x >> 11) % 2 == 0 ? 1.0 : -1.0;
    book.set(0, "E" + row, core::Value::number(sign * magnitude[(x >> 12) % 6] * (1 + double((x >> 15) % 7))));
    switch ((x >> 18) % 5) {
      case 0: book.set(0, "F" + row, core::Value::boolean(true)); break;
      case 1: book.set(0, "F" + row, core::Value::number(double(x % 1000) / 8)); break;
      case 2: if (x % 3 == 0) book.set(0, "F" + row, core::Value::error(core::ErrorKind::NA)); break;
      default: break;
    }
    book.format(0, "C" + row, "d-mmm-yy");
  }
  return book;
}

model::PivotTable spread_table() {
  model::PivotTable t;
  t.source = "Data!A1:F" + std::to_string(SPREAD_ROWS + 1);
  return t;
}

model::PivotValue spread_value(std::string field, PivotFunc func, ShowAs show_as = ShowAs::Normal) {
  model::PivotValue v;
  v.source_col = std::move(field);
  v.func = func;
  v.name = std::string(model::name_of(func)) + " of " + v.source_col + std::to_string(int(show_as));
  v.show_as = show_as;
  return v;
}

struct SpreadLayout {
  const char* name;
  model::PivotTable table;
};

std::vector<SpreadLayout> spread_layouts() {
  std::vector<SpreadLayout> out;
  const auto add = [&](const char* name, auto&& edit) {
    model::PivotTable t = spread_table();
    edit(t);
    out.push_back({name, std::move(t)});
  };
  add("two keys, a sum", [](model::PivotTable& t) {
    t.rows = {{"Region"}, {"Product"}};
    t.values = {spread_value("Amount", PivotFunc::Sum)};
  });
  add("region by month, sum and count", [](model::PivotTable& t) {
    t.rows = {{"Region"}};
    t.columns = {{"Date", model::PivotSort::Asc, DateGroup::Months}};
    t.values = {spread_value("Amount", PivotFunc::Sum), spread_value("Flag", PivotFunc::Count)};
  });
  add("every function", [](model::PivotTable& t) {
    t.rows = {{"Product", model::PivotSort::Desc}};
    t.columns = {{"Region"}};
    for (PivotFunc f : {PivotFunc::Average, PivotFunc::Min, PivotFunc::Max, PivotFunc::Product, PivotFunc::StdDev,
                        PivotFunc::VarP, PivotFunc::CountNumbers}) {
      t.values.push_back(spread_value(f == PivotFunc::Product ? "Qty" : "Amount", f));
    }
    t.values.push_back(spread_value("Flag", PivotFunc::Sum));
  });
  add("days and quarters, first-seen order", [](model::PivotTable& t) {
    t.rows = {{"Date", model::PivotSort::None, DateGroup::Days}};
    t.columns = {{"Date", model::PivotSort::Asc, DateGroup::Quarters}, {"Qty", model::PivotSort::None}};
    t.values = {spread_value("Amount", PivotFunc::Sum)};
  });
  add("a filter on a row field and a report filter", [](model::PivotTable& t) {
    t.rows = {{"Region"}, {"Date", model::PivotSort::Asc, DateGroup::Years}};
    t.values = {spread_value("Amount", PivotFunc::Sum), spread_value("Qty", PivotFunc::Average)};
    t.filters = {{"Region", std::vector<std::string>{"EAST", "Ärger", "(blank)"}},
                 {"Product", std::vector<std::string>{"Product 3", "Product 7", "Product 11", "Product 19"}}};
  });
  add("calculated field, values on rows, tabular", [](model::PivotTable& t) {
    t.calculated_fields = {{"Twice", "=Amount*2+Qty"}};
    t.rows = {{"Product"}, {"Region", model::PivotSort::None}};
    t.values = {spread_value("Twice", PivotFunc::Sum), spread_value("Amount", PivotFunc::Sum)};
    t.values_on_rows = true;
    t.values_position = 1;
    t.layout = model::PivotLayout::Tabular;
    t.subtotals_top = false;
  });
  add("show-as and collapsed columns", [](model::PivotTable& t) {
    t.rows = {{"Region"}, {"Qty"}};
    t.columns = {{"Product", model::PivotSort::Asc, DateGroup::None, {"Product 4", "Product 9"}}, {"Flag"}};
    t.values = {spread_value("Amount", PivotFunc::Sum, ShowAs::PercentOfGrandTotal),
                spread_value("Amount", PivotFunc::Sum, ShowAs::RunningTotal),
                spread_value("Qty", PivotFunc::Sum, ShowAs::Rank)};
  });
  add("no fields but a filter", [](model::PivotTable& t) {
    t.filters = {{"Region", std::vector<std::string>{"west"}}};
  });
  add("a selection that keeps nothing", [](model::PivotTable& t) {
    t.rows = {{"Region"}};
    t.values = {spread_value("Amount", PivotFunc::Sum)};
    t.filters = {{"Product", std::vector<std::string>{}}};
  });
  add("too many columns", [](model::PivotTable& t) {
    t.columns = {{"Amount"}, {"Date"}};
    for (int i = 0; i < 12; ++i) t.values.push_back(spread_value("Qty", PivotFunc::Sum));
  });
  return out;
}

// Every cell compared to the bit, with the row kinds and the lists a PivotChart reads.
void expect_same_report(const PivotReport& a, const PivotReport& b, const std::string& what) {
  ASSERT_EQ(a.width, b.width) << what;
  ASSERT_EQ(a.report_rows.size(), b.report_rows.size()) << what;
  EXPECT_EQ(a.row_kinds, b.row_kinds) << what;
  EXPECT_EQ(a.data_rows, b.data_rows) << what;
  EXPECT_EQ(a.label_column, b.label_column) << what;
  EXPECT_EQ(a.body_top, b.body_top) << what;
  ASSERT_EQ(a.series.size(), b.series.size()) << what;
  for (std::size_t i = 0; i < a.series.size(); ++i) {
    EXPECT_EQ(a.series[i].column, b.series[i].column) << what;
    EXPECT_EQ(a.series[i].name, b.series[i].name) << what;
  }
  for (std::size_t r = 0; r < a.report_rows.size(); ++r) {
    for (std::size_t c = 0; c < a.width; ++c) {
      const ReportCell& x = a.report_rows[r][c];
      const ReportCell& y = b.report_rows[r][c];
      const std::string at = what + " at row " + std::to_string(r) + " column " + std::to_string(c);
      EXPECT_EQ(x.kind, y.kind) << at;
      EXPECT_EQ(x.indent, y.indent) << at;
      EXPECT_EQ(x.number_format, y.number_format) << at;
      ASSERT_EQ(x.value.type(), y.value.type()) << at;
      if (x.value.is_number()) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(x.value.as_number()), std::bit_cast<std::uint64_t>(y.value.as_number()))
            << at << ": " << x.value.as_number() << " against " << y.value.as_number();
      } else {
        EXPECT_TRUE(x.value == y.value) << at;
      }
    }
  }
}

// The spread for one test, put back after it.
struct SpreadSetting {
  explicit SpreadSetting(PivotSpread spread) { set_pivot_spread(spread); }
  ~SpreadSetting() { reset_pivot_spread(); }
};

core::Result<PivotReport, std::string> spread_build(const Book& book, const model::PivotTable& t, PivotSpread spread) {
  const SpreadSetting setting(spread);
  return build_pivot_report(book.wb, t, 0);
}

// Threads 0 is the one pass down the rows; the others cut the rows into pieces, of one row at the least.
const PivotSpread SPREADS[] = {{1, 97}, {2, 97}, {8, 97}, {8, 1}, {3, 1'000}, {8, 1'999}};

TEST(PivotSpread, EveryLayoutIsTheSameForAnyThreadsAndPieces) {
  const Book book = spread_book();
  for (const SpreadLayout& layout : spread_layouts()) {
    const auto single = spread_build(book, layout.table, {0, 97});
    for (const PivotSpread& spread : SPREADS) {
      const std::string what = std::string(layout.name) + ", " + std::to_string(spread.threads) + " threads, pieces of " +
                               std::to_string(spread.piece_rows);
      const auto spread_report = spread_build(book, layout.table, spread);
      ASSERT_EQ(single.ok(), spread_report.ok()) << what << ": " << (single ? spread_report.error() : single.error());
      if (!single) {
        EXPECT_EQ(single.error(), spread_report.error()) << what;
        continue;
      }
      EXPECT_STRNE(layout.name, "too many columns");
      expect_same_report(*single, *spread_report, what);
    }
  }
}

TEST(PivotSpread, TheGrandTotalIsTheSumInRowOrder) {
  // The sum of the pieces' sums would differ in its last bits: the report's is the plain running sum.
  const Book book = spread_book();
  model::PivotTable t = spread_table();
  t.values = {spread_value("Amount", PivotFunc::Sum)};
  double running = -0.0;
  double pieces = 0;
  double piece = 0;
  for (int r = 0; r < SPREAD_ROWS; ++r) {
    const double x = model::value_at(*book.wb.sheets[0], std::uint32_t(r + 1), 4).as_number();
    running += x;
    piece += x;
    if (r % 97 == 96 || r + 1 == SPREAD_ROWS) {
      pieces += piece;
      piece = 0;
    }
  }
  ASSERT_NE(running, pieces) << "the fixture's sum does not depend on the order";
  for (const PivotSpread& spread : SPREADS) {
    const auto r = spread_build(book, t, spread);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->report_rows[1][0].value.as_number(), running) << spread.threads << " threads";
  }
}

TEST(PivotSpread, RefusalsAreTheOnePassOnes) {
  // With the entry limit lowered, one layout crosses it, another crosses the column limit first, a
  // third crosses neither and a fourth has too many row items alone; each answer is the one of the
  // single pass.
  const Book book = spread_book();
  set_aggregation_entry_limit(3'000);
  std::vector<model::PivotTable> tables(4, spread_table());
  tables[0].rows = {{"Amount"}, {"Qty"}};
  tables[0].columns = {{"Product"}};
  tables[1].columns = {{"Date"}};
  tables[1].values.assign(25, spread_value("Qty", PivotFunc::Sum));
  tables[2].rows = {{"Region"}};
  tables[2].columns = {{"Product"}};
  // Rows of nodes enough to cross the limit before their entries are counted.
  tables[3].rows = {{"Date"}, {"Amount"}, {"Qty"}};
  const char* expected[] = {"The PivotTable report is too large.", "The PivotTable report will not fit on the sheet.", "",
                            "The PivotTable report is too large."};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const model::PivotTable& t = tables[i];
    const auto single = spread_build(book, t, {0, 97});
    EXPECT_EQ(single ? std::string() : single.error(), expected[i]);
    for (const PivotSpread& spread : SPREADS) {
      const auto r = spread_build(book, t, spread);
      ASSERT_EQ(single.ok(), r.ok());
      if (single) {
        expect_same_report(*single, *r, "within the limits");
      } else {
        EXPECT_EQ(single.error(), r.error());
      }
    }
  }
  set_aggregation_entry_limit(MAX_AGGREGATION_ENTRIES);
}

}  // namespace quorvel::engine::pivot_spread_test

namespace quorvel::engine::pivot_spread_test {

TEST(PivotSpread, ACacheBuiltBeforeGivesItsRowsOnlyWhileTheyAreTheSource) {
  Book book;
  book.cells("Data", {{"A1", "K"}, {"B1", "V"}, {"A2", "x"}, {"B2", "1"}, {"A3", "y"}, {"B3", "2"}});
  auto before = build_pivot_cache(book.wb, "A1:B3", 0);
  ASSERT_TRUE(before);
  auto taken = build_pivot_cache(book.wb, "A1:B3", 0, &*before);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->row_count(), 2u);
  EXPECT_EQ(before->row_count(), 0u);  // handed over
  EXPECT_EQ(taken->at(1, 1).as_number(), 2);
  EXPECT_EQ(taken->is_numeric, (std::vector<bool>{false, true}));

  // An edit makes a new sheet record: the rows of the old one are not taken.
  auto old = build_pivot_cache(book.wb, "A1:B3", 0);
  ASSERT_TRUE(old);
  book.cells("Data", {{"B3", "7"}, {"A4", "z"}});
  auto fresh = build_pivot_cache(book.wb, "A1:B4", 0, &*old);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(old->row_count(), 2u);
  ASSERT_EQ(fresh->row_count(), 3u);
  EXPECT_EQ(fresh->at(1, 1).as_number(), 7);
  auto same_range = build_pivot_cache(book.wb, "A1:B3", 0, &*old);
  ASSERT_TRUE(same_range);
  EXPECT_EQ(same_range->at(1, 1).as_number(), 7);
}

}  // namespace quorvel::engine::pivot_spread_test
