// Pivot values against the worksheet functions over the same items: 10,000 random rows of numbers,
// dates, texts and blanks; every value cell of every summary function and show-as kind is checked
// against SUMIFS, COUNTIFS, AVERAGEIFS, MAXIFS or MINIFS, or a two-pass computation where the sheet
// has no such function. Random sources and layouts then check that every build ends in a report
// within its limits or in one of the builder's messages.

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/context.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/refresh.hpp"
#include "pivot_support.hpp"

namespace quorvel::engine::pivot_oracle_test {

using namespace quorvel::engine::pivot;
using namespace quorvel::engine::pivot_testing;
using model::PivotFunc;
using model::ShowAs;

// Builds a seeded workbook and keeps its contents in plain vectors too, so that an expected value
// can be reached without the pivot builder. oracle_expected takes a key and a column, either of
// them absent for a total, and answers from a worksheet formula over the cells or from arithmetic
// over the vectors; the first two tests walk the report grid and compare each cell with it. NAN
// stands for an error result on both sides, which lets two errors compare as equal. The last test
// uses none of these helpers and checks shape, limits and messages instead of values.
constexpr int ORACLE_ROWS = 10'000;
// Keys are k0 to k6; in the loops below the index ORACLE_KEYS itself stands for the grand total
// row.
constexpr int ORACLE_KEYS = 7;
constexpr int ORACLE_COLS = 4;

// The vectors are parallel: entry r describes sheet row r + 2. Text and blank in column C both
// leave nullopt in nums, so Count, which must tell them apart, has to ask the sheet.
struct OracleBook {
  Book book;
  std::vector<std::string> keys;           // column A per data row
  std::vector<int> cols;                   // column B per data row
  std::vector<std::optional<double>> nums; // column C's numbers
};

// The fixed seed and order of draws give the same book on each run; adding or moving a draw
// changes the rows after it. Of ten kinds, five are plain numbers, two date serials, two texts,
// and one leaves the cell blank.
OracleBook oracle_book() {
  OracleBook o;
  std::mt19937 random(70);
  o.book.cells("Sheet1", {{"A1", "Key"}, {"B1", "Col"}, {"C1", "Val"}});
  for (int r = 0; r < ORACLE_ROWS; ++r) {
    const std::string row = std::to_string(r + 2);
    const std::string key = "k" + std::to_string(random() % ORACLE_KEYS);
    const int col = 1 + int(random() % ORACLE_COLS);
    o.book.set(0, "A" + row, core::text_value(key));
    o.book.set(0, "B" + row, core::Value::number(col));
    const int kind = int(random() % 10);
    std::optional<double> number;
    if (kind < 5) {
      // Eighths from -1250 to 1250 are exact in binary, so sums of this size do not depend on the
      // order of addition. A draw of 10001 gives 1 / 8 = 0.125.
      number = double(int(random() % 20001) - 10000) / 8.0;
    } else if (kind < 7) {
      number = 44927.0 + double(random() % 1000);  // a date serial
    } else if (kind < 9) {
      o.book.set(0, "C" + row, core::text_value("t" + std::to_string(random() % 3)));
    }
    if (number) o.book.set(0, "C" + row, core::Value::number(*number));
    o.keys.push_back(key);
    o.cols.push_back(col);
    o.nums.push_back(number);
  }
  return o;
}

// A #DIV/0! is a valid answer, as for an average of no numbers, and becomes NAN. Any other
// non-number records a failure with the formula text and returns 0, so the remaining cells are
// still compared.
double oracle_formula(const Book& book, const std::string& text) {
  const core::Value v = calc::evaluate_formula_text(book.wb, 0, 0, 5, text);
  if (v.is_number()) return v.as_number();
  if (v.is_error() && v.as_error() == core::ErrorKind::Div0) return NAN;
  ADD_FAILURE() << text;
  return 0;
}

// The criteria of a cell: none for a total.
std::string oracle_criteria(const std::optional<std::string>& key, std::optional<int> col) {
  // The leading comma lets the result follow a first range argument: k3 and column 2 give
  // ,A2:A10001,"k3",B2:B10001,2. Row 10001 is ORACLE_ROWS + 1, written out here, in
  // oracle_expected and in the sources of the first two tests, so they must change together.
  std::string out;
  if (key) out += ",A2:A10001,\"" + *key + "\"";
  if (col) out += ",B2:B10001," + std::to_string(*col);
  // The conditional functions need at least one pair of range and criterion, and the Count case
  // cuts off the first character, so the string must not stay empty.
  if (out.empty()) out = ",A2:A10001,\"*\"";  // every key is a text
  return out;
}

// An absent key or col switches that condition off; with both absent the result is every number in
// column C.
std::vector<double> oracle_numbers(const OracleBook& o, const std::optional<std::string>& key, std::optional<int> col) {
  std::vector<double> out;
  for (int r = 0; r < ORACLE_ROWS; ++r) {
    if ((key && o.keys[r] != *key) || (col && o.cols[r] != *col) || !o.nums[r]) continue;
    out.push_back(*o.nums[r]);
  }
  return out;
}

double oracle_expected(const OracleBook& o, PivotFunc func, const std::optional<std::string>& key,
                       std::optional<int> col) {
  const std::string criteria = oracle_criteria(key, col);
  const std::string tail = criteria.empty() ? "" : criteria;
  const std::vector<double> xs = oracle_numbers(o, key, col);
  const double n = double(xs.size());
  double mean = 0;
  // With no numbers neither loop runs, so n = 0 divides nothing here and mean and m2 stay 0.
  for (double x : xs) mean += x / n;
  double m2 = 0;
  for (double x : xs) m2 += (x - mean) * (x - mean);
  switch (func) {
    case PivotFunc::Sum: return oracle_formula(o.book, "SUMIFS(C2:C10001" + tail + ")");
    // Count includes texts as well as numbers: all rows that meet the criteria, less those whose
    // column C is blank. substr(1) drops the leading comma because here the criteria come first.
    case PivotFunc::Count: {
      const std::string base = "COUNTIFS(" + criteria.substr(1) + ")";
      const std::string blanks = "COUNTIFS(C2:C10001,\"\"" + criteria + ")";
      return oracle_formula(o.book, base + "-" + blanks);
    }
    // A numeric comparison matches number cells only, so texts and blanks drop out; the bound lies
    // far below the smallest value, -1250.
    case PivotFunc::CountNumbers: return oracle_formula(o.book, "COUNTIFS(C2:C10001,\">-1E300\"" + tail + ")");
    case PivotFunc::Average: return oracle_formula(o.book, "AVERAGEIFS(C2:C10001" + tail + ")");
    case PivotFunc::Max: return oracle_formula(o.book, "MAXIFS(C2:C10001" + tail + ")");
    case PivotFunc::Min: return oracle_formula(o.book, "MINIFS(C2:C10001" + tail + ")");
    case PivotFunc::Product: {
      // A product of no items is 0, not 1. One that leaves the range of a double is expected as an
      // error, hence NAN.
      double p = xs.empty() ? 0 : 1;
      for (double x : xs) p *= x;
      return std::isfinite(p) ? p : NAN;
    }
    // The sample forms divide by n - 1 and need two numbers; the population forms divide by n and
    // need one. For 1 and 3, m2 is 2, so Var is 2 and VarP is 1.
    case PivotFunc::StdDev: return xs.size() < 2 ? NAN : std::sqrt(m2 / (n - 1));
    case PivotFunc::StdDevP: return xs.empty() ? NAN : std::sqrt(m2 / n);
    case PivotFunc::Var: return xs.size() < 2 ? NAN : m2 / (n - 1);
    case PivotFunc::VarP: return xs.empty() ? NAN : m2 / n;
  }
  return 0;
}

bool oracle_close(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  // The tolerance is absolute up to a magnitude of 1 and relative above it: 2,000,000 allows
  // 0.002. If got is NAN and want is a number, the comparison is false and the check fails.
  return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

double oracle_cell(const ReportCell& c) {
  if (c.value.is_number()) return c.value.as_number();
  return NAN;  // #DIV/0! and #NUM!
}

// Rows Key, columns Col: grid rows 2.. are k0..k6 then Grand Total; columns 1..4 then the total.
TEST(PivotOracle, ElevenFunctionsAgreeWithTheSheetFunctions) {
  const OracleBook o = oracle_book();
  for (std::size_t f = 0; f < 11; ++f) {
    // Relies on the enumerators running from 0 to 10 without gaps.
    const auto func = static_cast<PivotFunc>(f);
    model::PivotTable t;
    t.source = "A1:C10001";
    t.rows = {{"Key"}};
    t.columns = {{"Col"}};
    t.values = {{"Val", func, "v"}};
    const auto r = build_pivot_report(o.book.wb, t, 0);
    ASSERT_TRUE(r) << r.error();
    // Two header rows, seven keys and the grand total make 10. This must hold before the loop
    // indexes row 2 + k.
    ASSERT_EQ(r->report_rows.size(), std::size_t(2 + ORACLE_KEYS + 1));
    for (int k = 0; k <= ORACLE_KEYS; ++k) {
      const std::optional<std::string> key =
          k < ORACLE_KEYS ? std::optional<std::string>("k" + std::to_string(k)) : std::nullopt;
      for (int c = 1; c <= ORACLE_COLS + 1; ++c) {
        const std::optional<int> col = c <= ORACLE_COLS ? std::optional<int>(c) : std::nullopt;
        const double got = oracle_cell(r->report_rows[2 + k][c]);
        const double want = oracle_expected(o, func, key, col);
        EXPECT_TRUE(oracle_close(got, want)) << "function " << f << " key " << k << " col " << c << ": " << got
                                             << " vs " << want;
      }
    }
  }
}

TEST(PivotOracle, ShowAsKindsAgreeWithSums) {
  const OracleBook o = oracle_book();
  // Every pair the second loop looks up is filled first, since operator[] would silently add a 0
  // for a missing one.
  std::map<std::pair<int, int>, double> sums;  // (key, col), ORACLE_KEYS / 0 for totals
  for (int k = 0; k <= ORACLE_KEYS; ++k) {
    for (int c = 0; c <= ORACLE_COLS; ++c) {
      const auto key = k < ORACLE_KEYS ? std::optional<std::string>("k" + std::to_string(k)) : std::nullopt;
      const auto col = c > 0 ? std::optional<int>(c) : std::nullopt;
      sums[{k, c}] = oracle_expected(o, PivotFunc::Sum, key, col);
    }
  }
  for (const ShowAs kind : {ShowAs::Normal, ShowAs::PercentOfGrandTotal, ShowAs::PercentOfColumnTotal,
                            ShowAs::PercentOfRowTotal, ShowAs::RunningTotal, ShowAs::Rank}) {
    model::PivotTable t;
    t.source = "A1:C10001";
    t.rows = {{"Key"}};
    t.columns = {{"Col"}};
    t.values = {{"Val", PivotFunc::Sum, "v", kind}};
    const auto r = build_pivot_report(o.book.wb, t, 0);
    ASSERT_TRUE(r) << r.error();
    for (int k = 0; k <= ORACLE_KEYS; ++k) {
      for (int c = 1; c <= ORACLE_COLS + 1; ++c) {
        // The report has its total in the last column, 5, while sums keeps it under 0.
        const int cc = c <= ORACLE_COLS ? c : 0;
        const double s = sums[{k, cc}];
        double want = s;
        switch (kind) {
          // Shares are fractions, not hundredths: 25 of 100 is 0.25.
          case ShowAs::PercentOfGrandTotal: want = s / sums[{ORACLE_KEYS, 0}]; break;
          case ShowAs::PercentOfColumnTotal: want = s / sums[{ORACLE_KEYS, cc}]; break;
          case ShowAs::PercentOfRowTotal: want = s / sums[{k, 0}]; break;
          case ShowAs::RunningTotal:
            // Accumulates down the keys within one column; the grand total row keeps the plain
            // sum.
            if (k < ORACLE_KEYS) {
              want = 0;
              for (int j = 0; j <= k; ++j) want += sums[{j, cc}];
            }
            break;
          case ShowAs::Rank:
            if (k < ORACLE_KEYS) {
              // The largest sum ranks 1 and equal sums share a rank: 50, 80, 80 give 3, 1, 1.
              want = 1;
              for (int j = 0; j < ORACLE_KEYS; ++j) want += sums[{j, cc}] > s ? 1 : 0;
            }
            break;
          default: break;
        }
        const ReportCell& cell = r->report_rows[2 + k][c];
        // A total has no rank. The cell must be truly empty, which oracle_cell could not tell from
        // an error.
        if (kind == ShowAs::Rank && k == ORACLE_KEYS) {
          EXPECT_TRUE(cell.value.is_empty());
          continue;
        }
        EXPECT_TRUE(oracle_close(oracle_cell(cell), want)) << int(kind) << " " << k << " " << c;
      }
    }
  }
}

// Random small sources and layouts: a report of consistent shape within every limit, or a message.
TEST(PivotOracle, RandomSourcesAndLayoutsKeepTheirLimits) {
  std::mt19937 random(7070);
  const std::set<std::string> messages{"The PivotTable report is too large.",
                                       "The PivotTable report will not fit on the sheet.",
                                       "A PivotTable can have at most 32 row and column fields.",
                                       "A PivotTable can have at most 256 value fields."};
  const char* names[] = {"A", "B", "C", "D", "E"};
  for (int round = 0; round < 150; ++round) {
    Book book;
    const int rows = 1 + int(random() % 60);
    for (int c = 0; c < 5; ++c) book.set(0, std::string(1, char('A' + c)) + "1", core::text_value(names[c]));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 5; ++c) {
        const std::string a1 = std::string(1, char('A' + c)) + std::to_string(r + 2);
        switch (random() % 6) {
          case 0: break;
          case 1: book.set(0, a1, core::text_value(std::string(1, char('p' + random() % 4)))); break;
          case 2: book.set(0, a1, core::Value::error(core::ErrorKind::NA)); break;
          case 3: book.set(0, a1, core::Value::boolean(random() % 2)); break;
          default: book.set(0, a1, core::Value::number(double(random() % 50) + 44900)); break;
        }
      }
    }
    model::PivotTable t;
    t.source = "A1:E" + std::to_string(rows + 1);
    auto field = [&] {
      // One draw in six forces A, raising its share to a third, so the same field often appears
      // more than once in a layout.
      model::PivotField f{names[random() % 6 == 5 ? 0 : random() % 5]};
      f.sort = static_cast<model::PivotSort>(random() % 3);
      f.date_group = static_cast<model::DateGroup>(random() % 5);
      if (random() % 4 == 0) f.collapsed_items = {"p", "q"};
      return f;
    };
    // The count is drawn once, in the loop's initialiser. All three lists can come out empty, so a
    // layout without fields is covered too.
    for (int i = int(random() % 4); i > 0; --i) t.rows.push_back(field());
    for (int i = int(random() % 3); i > 0; --i) t.columns.push_back(field());
    for (int i = int(random() % 4); i > 0; --i) {
      t.values.push_back({names[random() % 5], static_cast<PivotFunc>(random() % 11), "v" + std::to_string(i),
                          static_cast<ShowAs>(random() % 6)});
    }
    if (random() % 3 == 0) t.filters.push_back({names[random() % 5], std::vector<std::string>{"p", "TRUE"}});
    if (random() % 4 == 0) t.calculated_fields.push_back({"Calc", "A*2+IFERROR(B,1)"});
    // Drawn separately from the calculated field, so this value may name one that is not defined,
    // and its case differs from "Calc". Either way the round must end in a report or a listed
    // message.
    if (random() % 4 == 0) t.values.push_back({"calc", PivotFunc::Sum, "c"});
    t.layout = static_cast<model::PivotLayout>(random() % 3);
    t.values_on_rows = random() % 2;
    if (random() % 2) t.values_position = random() % 4;
    t.subtotals = random() % 2;
    t.subtotals_top = random() % 2;
    t.grand_totals_cols = random() % 2;
    t.grand_totals_rows = random() % 2;
    t.show_headers = random() % 2;
    const auto r = build_pivot_report(book.wb, t, 0);
    if (!r) {
      EXPECT_TRUE(messages.contains(r.error())) << r.error();
      continue;
    }
    EXPECT_EQ(r->report_rows.size(), r->row_kinds.size());
    // A width of 0 counts as one column, so the row count is still held to the limit.
    EXPECT_LE(r->report_rows.size() * std::max<std::size_t>(r->width, 1), MAX_REPORT_CELLS);
    for (const auto& row : r->report_rows) ASSERT_EQ(row.size(), r->width);
    for (const std::uint32_t d : r->data_rows) EXPECT_LT(d, r->report_rows.size());
    for (const ReportSeries& s : r->series) EXPECT_LT(s.column, r->width);
    if (r->label_column) EXPECT_LT(*r->label_column, r->width);
    // The refresh writes what was built, within the sheet.
    t.anchor = {3, 7};
    book.sheet(0).pivots = {t};
    const auto written = refresh_pivot_table(book.wb, 0, 0, false);
    // end is inclusive, hence the + 1; a report of width 0 still takes one column. The width is
    // compared only when the refresh succeeds.
    if (written) EXPECT_EQ(written->end.col - written->start.col + 1, std::max<std::uint32_t>(r->width, 1));
  }
}

}  // namespace quorvel::engine::pivot_oracle_test
