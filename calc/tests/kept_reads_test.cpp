// Large range reads kept from one incremental recalculation to the next give exactly the results of
// reading every range again: criteria totals, lookups and sums over columns of values and formulas,
// after edits of values, texts and formulas, spills landing in and leaving a read column, a return to
// an older version of the sheet, and an array result that holds a kept read as its value.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "calc/tests/test_book.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::calc::testing::kept_reads_test {
namespace {

constexpr std::uint32_t LAST = 4501;  // rows 2..4501: columns of 4,500 cells, enough to be kept

void fill_book(TestBook& book) {
  book.wb.calc.iterative = false;
  book.state.fixed_now = 45000.25;
  static const char* const GROUPS[] = {"g0", "G1", "g1", "5", "g2", "Straße", "STRASSE", "g3"};
  for (std::uint32_t r = 2; r <= LAST; ++r) {
    if (r % 97 == 0) {
      book.set(cell("A", r), txt("n/a"));
    } else if (r % 89 != 0) {
      book.set(cell("A", r), num(double(r % 61) + 0.25));
    }
    if (r % 13 == 0) {
      book.set(cell("B", r), num(5));
    } else if (r % 71 != 0) {
      book.set(cell("B", r), txt(GROUPS[r % 8]));
    }
    book.formula(cell("C", r), "=IF(ISNUMBER(A" + std::to_string(r) + "),A" + std::to_string(r) + "*2,0)");
  }
  // A formula in the read column that spills down over empty cells while H1 is 1.
  book.clear("A300");
  book.clear("A301");
  book.clear("A302");
  book.formula("A299", "=IF($H$1=1,SEQUENCE(4),7)");
  static const char* const CRITERIA[] = {"g1", "=G1", "5", "g*", "<>g2", "straße", ">4", "g3"};
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::string r = std::to_string(i + 1);
    book.set("F" + r, txt(CRITERIA[i]));
    book.formula("D" + r, "=SUMIFS($C$2:$C$4501,$B$2:$B$4501,F" + r + ")");
    book.formula("E" + r, "=COUNTIFS($B$2:$B$4501,F" + r + ",$A$2:$A$4501,\">10\")");
    book.formula("G" + r, "=SUMIF($B$2:$B$4501,F" + r + ",$A$2:$A$4501)");
  }
  book.formula("D10", "=SUM(C2:C4501)");
  book.formula("D11", "=SUM(A2:A4501)+COUNT(A2:A4501)");
  book.formula("D12", "=MATCH(\"g2\",B2:B4501,0)");
  book.formula("D13", "=AVERAGE(C2:C4501)");
  book.formula("D14", "=SUM(Sheet2!A1:A5000)");
  book.formula("J1", "=C2:C4501");  // an array result holding the read as its value
  book.formula("D15", "=SUM(K1:K9000)+COUNT(K1:K9000)");  // a large rectangle holding few cells
  for (std::uint32_t r = 100; r <= 9000; r += 1000) book.set(cell("K", r), num(r));
  // Whole columns, read as far as the used range reaches.
  book.formula("D16", "=SUMIFS(C:C,B:B,\"g1\")+COUNTIFS(B:B,\"g2\")");
  book.add_sheet("Sheet2");
  for (std::uint32_t r = 1; r <= 5000; ++r) book.set(cell("Sheet2!A", r), num(r * 0.5));
}

// The cells of the first sheet that are compared, in order: their row and column.
struct Compared {
  const char* name;
  std::uint32_t index;
  std::uint32_t row;
};

const std::vector<Compared>& compared_cells() {
  static const std::vector<Compared> cells = [] {
    static constexpr std::pair<const char*, std::uint32_t> COLUMNS[] = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3},
                                                                        {"E", 4}, {"G", 6}, {"J", 9}};
    std::vector<Compared> out;
    for (std::uint32_t r = 1; r <= LAST; ++r) {
      for (const auto& [name, index] : COLUMNS) {
        if (r > 20 && (name[0] == 'D' || name[0] == 'E' || name[0] == 'G')) continue;
        out.push_back({name, index, r});
      }
    }
    return out;
  }();
  return cells;
}

// Those cells' values read straight from the sheet (as show_at reads them), one string a cell in the
// order of compared_cells.
std::vector<std::string> all_values(const TestBook& book) {
  const model::Sheet& sheet = *book.wb.sheets[0];
  std::vector<std::string> out;
  out.reserve(compared_cells().size());
  for (const Compared& c : compared_cells()) out.push_back(show(model::value_at(sheet, c.row - 1, c.index)));
  return out;
}

// Every cell's value alike; a cell that differs is named (the first twenty of them).
void expect_same(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  ASSERT_EQ(x.size(), y.size());
  ASSERT_EQ(x.size(), compared_cells().size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < x.size() && differing < 20; ++i) {
    if (x[i] == y[i]) continue;
    ++differing;
    const Compared& c = compared_cells()[i];
    EXPECT_EQ(x[i], y[i]) << cell(c.name, c.row);
  }
}

void expect_same(const TestBook& a, const TestBook& b) { expect_same(all_values(a), all_values(b)); }

TEST(KeptReads, EditsGiveTheResultsOfReadingAgain) {
  TestBook plain;  // shares nothing, keeps nothing
  TestBook kept;
  TestBook full;  // recalculated whole after every edit
  for (TestBook* book : {&plain, &kept, &full}) fill_book(*book);
  plain.state.share_reads = false;
  for (TestBook* book : {&plain, &kept, &full}) book->recalc();
  expect_same(plain, kept);

  struct Edit {
    const char* at;
    Value value;
    const char* formula;  // instead of the value, when set
  };
  const std::vector<Edit> edits = {
      {"A500", num(1000), nullptr},       {"B700", txt("G2"), nullptr},      {"B701", num(5), nullptr},
      {"C800", num(3), nullptr},          {"C800", Value(), "=A800*3"},      {"B4501", Value(), nullptr},
      {"H1", num(1), nullptr},            {"A1000", num(7), nullptr},        {"H1", num(0), nullptr},
      {"A2", txt("12"), nullptr},         {"Sheet2!A10", num(-4), nullptr},  {"B2", txt("g3"), nullptr},
      {"C4501", err(ErrorKind::Div0), nullptr}, {"C4501", Value(), "=A4501"}, {"A3", Value(), nullptr},
      {"K5000", num(3), nullptr},          {"C4700", num(100), nullptr},      {"B4700", txt("g1"), nullptr},
      {"M9900", num(1), nullptr},          {"C4700", Value(), nullptr},       {"M9900", Value(), nullptr}};
  model::Workbook older;  // the workbooks as they were after the fourth edit
  model::Workbook older_plain;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Edit& e = edits[i];
    SCOPED_TRACE(e.at);
    for (TestBook* book : {&plain, &kept, &full}) {
      if (e.formula != nullptr) {
        book->formula(e.at, e.formula);
      } else if (e.value.is_empty()) {
        book->clear(e.at);
      } else {
        book->set(e.at, e.value);
      }
    }
    plain.changed({e.at});
    kept.changed({e.at});
    full.recalc();
    // The kept book's values, read once for both comparisons.
    const std::vector<std::string> kept_values = all_values(kept);
    expect_same(all_values(plain), kept_values);
    expect_same(all_values(full), kept_values);
    if (i == 3) {
      older = kept.wb;
      older_plain = plain.wb;
    }
  }
  EXPECT_EQ(kept.show_at("A299"), "7");
  EXPECT_NE(kept.show_at("D1"), "0");

  // Back to an older version of the workbook (as undo does), then another edit.
  kept.wb = older;
  plain.wb = older_plain;
  full.wb = older_plain;
  for (TestBook* book : {&plain, &kept, &full}) book->set("A600", num(50));
  plain.changed({"A600"});
  kept.changed({"A600"});
  full.recalc();
  expect_same(plain, kept);
  expect_same(full, kept);
}

}  // namespace
}  // namespace quorvel::calc::testing::kept_reads_test
