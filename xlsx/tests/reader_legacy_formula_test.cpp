// Formulas stored for implicit intersection (no dynamic-array mark on the cell, not array formulas):
// the reader puts "@" where such a reader cuts a range or an array to one cell, so the formula keeps
// the meaning it had in its file; a save stores them as ordinary formulas again, without the mark.

#include <gtest/gtest.h>

#include <string>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/package.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace {

std::string saved_sheet(const model::Workbook& wb) {
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx);
  EXPECT_TRUE(bytes.ok());
  if (!bytes) return {};
  auto package = open_package(std::string_view(*bytes));
  EXPECT_TRUE(package.ok());
  if (!package) return {};
  auto part = read_part(*package, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(part.ok() && part->has_value());
  return part.ok() && part->has_value() ? **part : std::string();
}

std::size_t occurrences_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The <f> text of a cell in a worksheet part, and whether the cell carries the dynamic-array mark.
struct StoredCell {
  std::string formula;
  bool marked = false;
};

StoredCell stored_cell(const std::string& sheet, const std::string& a1) {
  const std::size_t at = sheet.find("<c r=\"" + a1 + "\"");
  if (at == std::string::npos) return {};
  const std::size_t end = sheet.find("</c>", at);
  const std::string cell = sheet.substr(at, end - at);
  StoredCell out;
  out.marked = cell.substr(0, cell.find('>')).find(" cm=") != std::string::npos;
  const std::size_t f = cell.find("<f");
  if (f == std::string::npos) return out;
  const std::size_t open = cell.find('>', f);
  out.formula = cell.substr(open + 1, cell.find("</f>", open) - open - 1);
  return out;
}

// Made by LibreOffice from openpyxl's formulas (make_legacy_fixture.py): the file's cached values are
// what LibreOffice computes with implicit intersection.
TEST(LegacyFormulas, LibreOfficeFileGetsItsIntersections) {
  const XlsxReadOutput out = read_ok(load_file("tests/fixtures/legacy_lo.xlsx"));
  const model::Sheet& s = *out.workbook.sheets.at(0);
  struct Case {
    const char* cell;
    const char* formula;
    const char* stored;  // as a save writes it again
  };
  const Case cases[] = {
      {"B1", "SUM(@A1:A5*@C1:C5)", "SUM(A1:A5*C1:C5)"},
      {"D6", "SUM(@A1:A5*@C1:C5)", "SUM(A1:A5*C1:C5)"},
      {"B3", "@A1:A10*2", "A1:A10*2"},
      {"B12", "@A1:A10*2", "A1:A10*2"},
      {"G1", "@MMULT(E1:F2,E1:F2)", "MMULT(E1:F2,E1:F2)"},
      {"G2", "@LINEST(C1:C5,A1:A5)", "LINEST(C1:C5,A1:A5)"},
      {"H4", "@INDEX(A:A,0)", "INDEX(A:A,0)"},
      {"H5", "ABS(@A1:A10)", "ABS(A1:A10)"},
      {"H7", "@ROW(A3:A9)", "ROW(A3:A9)"},
      {"H8", "SUMPRODUCT(A1:A5*C1:C5)", "SUMPRODUCT(A1:A5*C1:C5)"},
      {"H9", "IF(@A1:A10>5,\"big\",\"small\")", "IF(A1:A10&gt;5,\"big\",\"small\")"},
      {"H10", "@ERROR.TYPE({1,2,3})", "ERROR.TYPE({1,2,3})"},
      {"J1", "SUM(IF(A1>0,C1:C5,0))", "SUM(IF(A1&gt;0,C1:C5,0))"},
      {"J2", "SUM(CHOOSE(1,C1:C5,A1:A5))", "SUM(CHOOSE(1,C1:C5,A1:A5))"},
      {"J3", "@IF(A1>0,C1:C5,0)", "IF(A1&gt;0,C1:C5,0)"},
      {"J4", "CONCATENATE(@A1:A5)", "CONCATENATE(A1:A5)"},
      {"J5", "STDEVA(A1:A5)", "STDEVA(A1:A5)"},
      {"J6", "NETWORKDAYS(1,30,A1:A3)", "NETWORKDAYS(1,30,A1:A3)"},
  };
  const std::string sheet = saved_sheet(out.workbook);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(formula_at(s, c.cell), c.formula);
    const StoredCell stored = stored_cell(sheet, c.cell);
    EXPECT_EQ(stored.formula, c.stored);
    EXPECT_FALSE(stored.marked);
  }
  EXPECT_EQ(occurrences_of(sheet, " cm="), 0u);
  EXPECT_EQ(occurrences_of(sheet, "SINGLE"), 0u);

  // Read back, the save gives the same formulas.
  auto bytes = write_xlsx(out.workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok());
  const XlsxReadOutput again = read_ok(*bytes);
  for (const Case& c : cases) EXPECT_EQ(formula_at(*again.workbook.sheets.at(0), c.cell), c.formula) << c.cell;
}

PackageSpec sheet_with(std::string cells, std::string workbook_inner = {}) {
  PackageSpec def = one_sheet(worksheet(cells));
  def.workbook_inner = std::move(workbook_inner);
  return def;
}

TEST(LegacyFormulas, DynamicArrayAndArrayFormulasKeepTheirRules) {
  const XlsxReadOutput out = read_ok(build_package(sheet_with(
      "<row r=\"1\">"
      "<c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:A3\">B1:B3*2</f><v>2</v></c>"
      "<c r=\"C1\"><f t=\"array\" ref=\"C1:C3\">B1:B3*2</f><v>2</v></c>"
      "<c r=\"D1\" cm=\"1\"><f>SUM(B1:B3*2)</f><v>2</v></c>"
      "<c r=\"E1\"><f>B1:B3*2</f><v>2</v></c>"
      "<c r=\"F1\"><f>_xlfn.SINGLE(B1:B3)</f><v>2</v></c>"
      "</row>")));
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(formula_at(s, "A1"), "B1:B3*2");
  EXPECT_EQ(formula_at(s, "C1"), "B1:B3*2");
  EXPECT_EQ(formula_at(s, "D1"), "SUM(B1:B3*2)");
  EXPECT_EQ(formula_at(s, "E1"), "@B1:B3*2");
  EXPECT_EQ(formula_at(s, "F1"), "@B1:B3");
}

TEST(LegacyFormulas, SharedFormulasNamesAndTables) {
  const XlsxReadOutput out = read_ok(build_package(sheet_with(
      "<row r=\"2\">"
      "<c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" si=\"0\">A1:A9*2</f><v>2</v></c>"
      "<c r=\"C2\"><f>Rates</f><v>1</v></c>"
      "<c r=\"D2\"><f>SUM(Rates)</f><v>1</v></c>"
      "<c r=\"E2\"><f>Rate+Rates</f><v>1</v></c>"
      "<c r=\"F2\"><f>SUM(A1+1)</f><v>1</v></c>"
      "</row>"
      "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
      "<c r=\"G3\"><f t=\"shared\" ref=\"G3:G5\" si=\"1\">$A$1:$A$9*2</f><v>2</v></c></row>"
      "<row r=\"4\"><c r=\"G4\"><f t=\"shared\" si=\"1\"/><v>4</v></c></row>"
      "<row r=\"5\"><c r=\"G5\"><f t=\"shared\" si=\"1\"/><v>4</v></c></row>",
      "<definedNames><definedName name=\"Rates\">Sheet1!$A$1:$A$9</definedName>"
      "<definedName name=\"Rate\">Sheet1!$A$1</definedName></definedNames>")));
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(formula_at(s, "B2"), "@A1:A9*2");
  EXPECT_EQ(formula_at(s, "B3"), "@A2:A10*2");
  EXPECT_EQ(formula_at(s, "C2"), "@Rates");
  EXPECT_EQ(formula_at(s, "D2"), "SUM(Rates)");
  EXPECT_EQ(formula_at(s, "E2"), "Rate+@Rates");
  EXPECT_EQ(formula_at(s, "F2"), "SUM(A1+1)");
  // Followers without relative references share one marked formula.
  for (const char* a1 : {"G3", "G4", "G5"}) EXPECT_EQ(formula_at(s, a1), "@$A$1:$A$9*2") << a1;
  EXPECT_EQ(cell_at(s, "G4")->formula, cell_at(s, "G5")->formula);
}

// Columns filled with one formula are read as fill groups; each cell still gets the "@" its own
// formula needs, also where a range with one fixed corner is one cell in one row only.
TEST(LegacyFormulas, FilledColumnsGetTheMarksOfEachCell) {
  std::string rows;
  for (int r = 1; r <= 6; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\">";
    rows += "<c r=\"B" + n + "\"><f>A$3:A" + n + "</f><v>1</v></c>";
    rows += "<c r=\"C" + n + "\"><f>SUM(A$1:A" + n + ")</f><v>1</v></c>";
    rows += "<c r=\"D" + n + "\"><f>A" + n + ":A" + std::to_string(r + 1) + "*2</f><v>1</v></c>";
    rows += "<c r=\"E" + n + "\"><f>A" + n + "*2</f><v>1</v></c>";
    rows += "<c r=\"F" + n + "\"><f>A$1:A" + n + "+A" + n + ":B" + n + "</f><v>1</v></c>";
    rows += "</row>";
  }
  const XlsxReadOutput out = read_ok(build_package(sheet_with(rows)));
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_TRUE(cell_at(s, "E3")->formula->shifted()) << "the columns are meant to be read as fill groups";
  EXPECT_EQ(formula_at(s, "F1"), "A$1:A1+@A1:B1");
  for (int r = 2; r <= 6; ++r) {
    const std::string n = std::to_string(r);
    EXPECT_EQ(formula_at(s, "F" + n), "@A$1:A" + n + "+@A" + n + ":B" + n) << r;
  }
  for (int r = 1; r <= 6; ++r) {
    const std::string n = std::to_string(r);
    EXPECT_EQ(formula_at(s, "B" + n), std::string(r == 3 ? "" : "@") + "A$3:A" + n) << r;
    EXPECT_EQ(formula_at(s, "C" + n), "SUM(A$1:A" + n + ")") << r;
    EXPECT_EQ(formula_at(s, "D" + n), "@A" + n + ":A" + std::to_string(r + 1) + "*2") << r;
    EXPECT_EQ(formula_at(s, "E" + n), "A" + n + "*2") << r;
  }
}

TEST(LegacyFormulas, TypedFormulasAreStoredAsTheyMean) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  const auto put = [&s](std::uint32_t col, const char* text) {
    model::Cell cell;
    cell.formula = model::share_formula(model::formula_from_text(text));
    model::store_set_cell(s.cells, 4, col, std::move(cell));
  };
  put(0, "@A1:A10");        // the same as the ordinary formula A1:A10
  put(1, "SUM(@A1:A3)");    // not where an ordinary formula intersects: kept as SINGLE
  put(2, "A1:A3*2");        // spills
  put(3, "@A1:A3+B1:B3");   // the second range still spills
  put(4, "SUM(A1:A3)");
  const std::string sheet = saved_sheet(wb);
  struct Case {
    const char* cell;
    const char* stored;
    bool marked;
  };
  const Case cases[] = {
      {"A5", "A1:A10", false},
      {"B5", "SUM(_xlfn.SINGLE(A1:A3))", false},
      {"C5", "A1:A3*2", true},
      {"D5", "_xlfn.SINGLE(A1:A3)+B1:B3", true},
      {"E5", "SUM(A1:A3)", false},
  };
  for (const Case& c : cases) {
    const StoredCell stored = stored_cell(sheet, c.cell);
    EXPECT_EQ(stored.formula, c.stored) << c.cell;
    EXPECT_EQ(stored.marked, c.marked) << c.cell;
  }
}

}  // namespace
}  // namespace quorvel::xlsx::testing
