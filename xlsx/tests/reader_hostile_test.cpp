// Hostile packages (tests/hostile): each opens with its notices, none is trusted for sizes, and
// none makes the reader crash or run away. The package-level ones must fail as the package layer
// says; the sheet-level ones (reader_*.xlsx, made by fixtures/make_fixtures.py) open.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

XlsxReadOutput read_hostile(const std::string& name) { return read_ok(load_file("tests/hostile/" + name)); }

// rfind with a start of 0 can match only at position 0, so this tests the beginning without
// searching the rest. An empty prefix matches any notice, so a caller that expects none in
// particular has to skip the check.
bool has_warning_starting(const ImportWarnings& w, std::string_view prefix) {
  for (const std::string& s : w) {
    if (s.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(ReaderHostile, SheetCutInsideATag) {
  const XlsxReadOutput out = read_hostile("reader_cut_in_tag.xlsx");
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(s.cells.len(), 49u);
  // The prefix ends at the bracket because this test does not fix the wording that follows it.
  EXPECT_TRUE(has_warning_starting(out.warnings, "sheet \"S\" is damaged ("));
}

TEST(ReaderHostile, LyingCountsAndDimension) {
  const XlsxReadOutput out = read_hostile("reader_lying_counts.xlsx");
  const model::Workbook& wb = out.workbook;
  const model::Sheet& s = *wb.sheets.at(0);
  // Sizes come from the elements found, not from the counts or the dimension the file declares,
  // and a wrong count earns no notice.
  EXPECT_EQ(s.cells.len(), 3u);
  EXPECT_EQ(value_at(s, "A1"), text("one"));
  EXPECT_EQ(value_at(s, "A2"), text("two"));
  EXPECT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(wb.styles->styles.size(), 1u);
  EXPECT_TRUE(out.warnings.empty());
}

TEST(ReaderHostile, HugeRowAndColumnNumbers) {
  const XlsxReadOutput out = read_hostile("reader_huge_indexes.xlsx");
  const model::Sheet& s = *out.workbook.sheets.at(0);
  // XFD is column 24 * 676 + 6 * 26 + 4 = 16,384, so this is the grid's last cell. The limit is
  // inclusive: the corner is kept and what lies past it is dropped.
  EXPECT_EQ(value_at(s, "XFD1048576"), num(3));
  EXPECT_EQ(s.cells.len(), 1u);
  ASSERT_NE(s.rows.lookup(core::MAX_ROW), nullptr);
  // 546 is 409.5 pt in the 1/96 inch units of row sizes, and 7 is the deepest outline level the
  // format knows.
  EXPECT_EQ(s.rows.lookup(core::MAX_ROW)->size, 546.0f);
  EXPECT_EQ(s.rows.lookup(core::MAX_ROW)->outline, 7);
  // Links are held by cell, so a link over a wide range becomes many entries. The cap of 10,000
  // bounds that, and the notice checked below tells that links were lost.
  EXPECT_EQ(s.hyperlinks.size(), 10000u);
  EXPECT_TRUE(s.print.row_breaks.empty());
  EXPECT_TRUE(
      has_warning(out.warnings, "sheet \"S\": 6 cells or rows outside the 1,048,576 \u00d7 16,384 grid were dropped"));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"S\": hyperlinks past the first 10000 cells were dropped"));
}

TEST(ReaderHostile, SharedFormulaWithoutItsMaster) {
  const XlsxReadOutput out = read_hostile("reader_missing_master.xlsx");
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(formula_at(s, "A1"), "<none>");
  EXPECT_EQ(value_at(s, "A1"), num(7));
  EXPECT_EQ(formula_at(s, "B1"), "<none>");  // an index that does not read: no formula, no notice
  EXPECT_EQ(value_at(s, "B1"), num(8));
  // A broken group does not affect the rest of the sheet: C2 has its formula.
  EXPECT_EQ(formula_at(s, "C2"), "A2*2");
  EXPECT_TRUE(has_warning(out.warnings, "a shared formula refers to a missing master cell; kept the cached value"));
}

TEST(ReaderHostile, SharedFormulaBomb) {
  const XlsxReadOutput out = read_hostile("reader_shared_bomb.xlsx");
  const model::Sheet& s = *out.workbook.sheets.at(0);
  EXPECT_EQ(s.cells.len(), 20'001u);
  std::uint64_t text = 0, with_formula = 0;
  for (auto [row, col, cell] : model::all_cells(s.cells)) {
    if (!cell.formula) continue;
    ++with_formula;
    text += cell.formula->text.size();
  }
  // A formula here is about 4,000 bytes; the late one checked below has 3990 + 8 = 3,998. The
  // limit of 67,108,864 bytes is thus used up after roughly 16,785 formulas, between the two
  // bounds that follow, while all 20,001 would need about 80 million bytes. The extra 8192 allows
  // for a formula that crosses the limit.
  EXPECT_LE(text, 67'108'864u + 8192u);
  EXPECT_GT(with_formula, 10'000u);
  EXPECT_LT(with_formula, 20'001u);
  // The followers hold the master's one tree with their displacement, not trees of their own.
  const model::Cell* master = model::get_cell(s.cells, 0, 0);
  const model::Cell* early = model::get_cell(s.cells, 1, 0);
  const model::Cell* late = model::get_cell(s.cells, 5000, 0);
  ASSERT_TRUE(master && master->formula && early && early->formula && late && late->formula);
  // Checked first because two null trees would also compare equal in the lines below.
  EXPECT_NE(early->formula->tree, nullptr);
  EXPECT_EQ(early->formula->tree, master->formula->tree);
  EXPECT_EQ(late->formula->tree, master->formula->tree);
  // This follower sits 5000 rows below the master, so the master's A1 reads A5001 here. The text
  // is expanded for each follower, the tree is not.
  EXPECT_EQ(late->formula->shift_rows, 5000);
  EXPECT_EQ(late->formula->text, "\"" + std::string(3990, 'x') + "\"&A5001");
  // Row 19,000 lies past the point where the limit is reached, so only its cached value is left.
  EXPECT_EQ(model::value_at(s, 19'000, 0), num(1));
  EXPECT_TRUE(has_warning(out.warnings,
                          "sheet \"S\": shared formulas past 64 MiB of formula text were not expanded; "
                          "kept their cached values"));
}

TEST(ReaderHostile, ArrayAreasWithRowsGoingBack) {
  const XlsxReadOutput out = read_hostile("reader_array_shuffle.xlsx");
  const model::Sheet& s = *out.workbook.sheets.at(0);
  // Every D cell lies in the first area (A1:Z1048576), which is not its first cell.
  for (int i = 0; i < 2000; i += 97) {
    // Every 97th row is sampled, 21 cells from D2 to D1942. A cell inside an array area that is
    // not its first cell reads as empty.
    std::string cell = "D";
    cell += std::to_string(2 + i);
    EXPECT_EQ(value_at(s, cell), core::Value()) << cell;
  }
}

TEST(ReaderHostile, FormulasTooDeepOrLongForTheParser) {
  const XlsxReadOutput out = read_hostile("reader_deep_formula.xlsx");
  const model::Sheet& s = *out.workbook.sheets.at(0);
  const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
  // All 20,000 + 1 + 20,000 = 40,001 characters must come back unchanged: the text is kept even
  // when the parser gives up on it.
  EXPECT_EQ(formula_at(s, "A1"), deep);
  EXPECT_EQ(formula_at(s, "C1"), deep);
  EXPECT_EQ(formula_at(s, "B1"), deep);
}

TEST(ReaderHostile, PackageLevelFiles) {
  const struct {
    const char* file;
    const char* error;  // null: opens, with at least one sheet
  } cases[] = {
      {"truncated.xlsx",
       "the file is not a valid zip package: invalid Zip archive: no end of central directory record"},
      {"bad_crc.xlsx", "the file is not a valid zip package: xl/workbook.xml: checksum mismatch"},
      {"encrypted_entry.xlsx",
       "the file is not a valid zip package: xl/workbook.xml: encrypted entries are not supported"},
      {"nested_deep.xlsx", "the file contains invalid XML: xl/workbook.xml: XML nested too deeply"},
      {"empty_archive.zip", "the file is not a valid spreadsheet: no workbook part"},
      {"opendocument.ods", "the file is not a valid spreadsheet: this is an OpenDocument file, not XLSX"},
      {"deflate_bomb.xlsx", nullptr},
      {"dtd_entity.xlsx", nullptr},
      {"external_entity.xlsx", nullptr},
      {"path_traversal.xlsx", nullptr},
      {"duplicate_names.xlsx", nullptr},
      {"zip64.xlsx", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // read_xlsx is called directly because half of these files must fail and the test needs the
    // error itself.
    auto r = read_xlsx(load_file(std::string("tests/hostile/") + c.file));
    if (c.error != nullptr) {
      ASSERT_FALSE(r.ok());
      // The message is compared whole, so it also pins which check stops the file.
      EXPECT_EQ(file_error_text(r.error()), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << file_error_text(r.error());
      EXPECT_FALSE(r->workbook.sheets.empty());
    }
  }
}

// Packages whose objects are damaged or lie (objects_*.xlsx, made by
// fixtures/make_objects_hostile.py): the sheet's cells always survive.
TEST(ReaderHostile, ObjectsLoseOnlyThemselves) {
  struct Case {
    std::string file;
    std::string notice;  // a notice that begins so
  };
  const Case cases[] = {
      {"objects_damaged_picture.xlsx", "picture xl/media/bad.png could not be read and was skipped: "},
      {"objects_damaged_drawing_rels.xlsx", "drawing xl/drawings/drawing1.xml was skipped: "},
      {"objects_huge_anchors.xlsx", "grouped shapes are not supported and were skipped"},
      {"objects_deep_cf_extension.xlsx", "some Excel 2010 conditional format extensions were skipped"},
      {"objects_lying_tables_threads.xlsx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const XlsxReadOutput out = read_hostile(c.file);
    ASSERT_EQ(out.workbook.sheets.size(), 1u);
    const model::Sheet& s = *out.workbook.sheets[0];
    EXPECT_EQ(s.cells.len(), 50u);
    if (!c.notice.empty()) EXPECT_TRUE(has_warning_starting(out.warnings, c.notice));
    for (const model::Shape& shape : s.shapes) {
      EXPECT_LE(shape.anchor.cell.row, core::MAX_ROW);
      EXPECT_LE(shape.anchor.cell.col, core::MAX_COL);
      // isfinite is needed beside v >= 0, which positive infinity would pass.
      for (const float v : {shape.anchor.dx, shape.anchor.dy, shape.anchor.width, shape.anchor.height}) {
        EXPECT_TRUE(std::isfinite(v) && v >= 0) << v;
      }
      EXPECT_NE(shape.kind, model::ShapeKind::Ink);  // the path holds more points than a stroke may
    }
  }
  // One picture is left although another was skipped: damage costs only the object it is in.
  EXPECT_EQ(read_hostile("objects_damaged_picture.xlsx").workbook.sheets[0]->images.size(), 1u);
  EXPECT_EQ(read_hostile("objects_huge_anchors.xlsx").workbook.sheets[0]->shapes.size(), 4u);

  // Thousands of column records over the whole width.
  const XlsxReadOutput columns = read_hostile("rules_many_columns.xlsx");
  const auto& cols = columns.workbook.sheets.at(0)->cols.get();
  // There is one entry for each column of the grid, keys 0 to 16383, however many records the file
  // has.
  EXPECT_EQ(cols.size(), 16384u);
  EXPECT_TRUE(cols.at(0).hidden && cols.at(16383).hidden);
  // The visible neighbour shows that the hidden flag does not spread from one record to the next.
  EXPECT_FALSE(cols.at(1).hidden);
  EXPECT_EQ(columns.workbook.sheets[0]->cells.len(), 50u);

  const XlsxReadOutput lying = read_hostile("objects_lying_tables_threads.xlsx");
  const model::Sheet& s = *lying.workbook.sheets[0];
  ASSERT_EQ(s.tables.size(), 2u);
  EXPECT_EQ(s.tables[0].columns.size(), 300u);
  EXPECT_TRUE(s.tables[0].header_row);
  // {0, 1} is B1: the row comes first, counted from zero.
  EXPECT_TRUE(s.comments.contains(core::CellRef{0, 1}));
  // The note at C1 is shown by a shape deep inside groups; the one with a row past every range is not.
  EXPECT_TRUE(s.comments.at(core::CellRef{0, 2}).visible);
  EXPECT_FALSE(s.comments.at(core::CellRef{1, 2}).visible);
}

}  // namespace
}  // namespace quorvel::xlsx::testing
