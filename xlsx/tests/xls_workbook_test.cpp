// Whole .xls workbooks built record by record: the globals, the worksheet records, shared and array
// formulas, styles, defined names, the sheet kinds, the limits and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "xlsx/tests/binary_workbook_builder.hpp"
#include "xlsx/xls/entry.hpp"
#include "xlsx/xls/globals.hpp"
#include "xlsx/xls/sheet.hpp"
#include "xlsx/xls/styles.hpp"

namespace quorvel::xlsx::xls_workbook_test {
namespace {

using namespace testing;
using namespace std::string_literals;

constexpr std::string_view IMPORT_NOTICE_START = "Imported from an Excel 97-2003 (.xls) workbook";

// Runs read_xls on a complete compound file, so tests using it also cover the container and
// substream lookup. Tests that need a damaged file or a lowered limit call the readers directly.
core::Result<XlsReadOutput, FileError> read(const std::string& globals, const std::vector<BiffSheetSpec>& sheets) {
  return read_xls(xls_file(biff_workbook_stream(globals, sheets)));
}

// The sheet index counts the sheets in the result, not those in the file: skipped kinds leave no
// slot, so macro sheet, worksheet, chart, worksheet gives indexes 0 and 1. Null means that no cell
// was stored.
const model::Cell* cell(const XlsReadOutput& out, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  return model::get_cell(out.workbook.sheets[sheet]->cells, row, col);
}
std::string formula_of(const XlsReadOutput& out, std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* c = cell(out, sheet, row, col);
  return c && c->formula ? c->formula->text : "(none)";
}
bool has_notice(const XlsReadOutput& out, std::string_view text) {
  for (const auto& n : out.warnings) {
    if (n == text) return true;
  }
  return false;
}

TEST(XlsRkTest, Values) {
  // In an RK number the lowest bit means divide by 100, and the next bit means the upper 30 bits
  // are a signed integer; otherwise they are the top of a double. 0x643 has both bits set, 0x643
  // >> 2 is 400, and the value is 4. 0xFFFFFFFE is the integer -1, which needs a sign-extending
  // shift. 0x3FF00001 is the double 1.0 divided by 100.
  const std::vector<std::pair<std::uint32_t, double>> cases = {
      {0x2, 0}, {0xFFFFFFFE, -1}, {0x643, 4}, {0x3FF00000, 1.0}, {0x3FF00001, 0.01}, {0x6, 1}};
  for (const auto& [rk, want] : cases) {
    const core::Value v = decode_rk_value(rk);
    ASSERT_TRUE(v.is_number()) << rk;
    EXPECT_DOUBLE_EQ(v.as_number(), want) << rk;
  }
  EXPECT_TRUE(decode_rk_value(0x7FF00000).is_error());
}

TEST(XlsReadTest, CellRecordsAndResults) {
  // When the last two bytes of a formula's eight-byte result are FF FF, the field holds no double
  // and its first byte selects the kind: 0 text, 1 boolean, 2 error, 3 empty text. For booleans
  // and errors the third byte is the value, so 2A with kind 2 gives #N/A.
  const std::string ff = "\xFF\xFF"s;
  // The multi-cell record for row 2 packs a style index and an RK number per cell, between its
  // first column 0 and last column 1. In row 4 a shared formula record stands between the first
  // formula and its STRING, and the pending text must survive it. In row 5 a BLANK cell stands
  // there and ends the wait. Row 6 has three cells past column 255, the last one of the grid.
  const std::string records =
      biff_number(0, 0, 1.5) + biff_rk(0, 1, 0x643) + biff_labelsst(0, 2, 1) + biff(0x0204, biff_cell(0, 3) + biff_unicode("lab")) +
      biff(0x0205, biff_cell(1, 0) + "\x01\x00"s) + biff(0x0205, biff_cell(1, 1) + "\x07\x01"s) +
      biff(0x00BD, le16(2) + le16(0) + le16(0) + le32(0x3FF00000) + le16(0) + le32(0x6) + le16(1)) +
      biff_number(3, 0, -0.0) +
      // Formula results: string (then STRING), empty text, FALSE, #N/A, type 9.
      biff_formula(4, 0, ptg_int(1), 0, {}, 0, "\x00\x00\x00\x00\x00\x00"s + ff) + biff(0x04BC, std::string(8, '\0') + le16(0)) +
      biff(0x0207, biff_unicode("later")) +
      biff_formula(4, 1, ptg_int(1), 0, {}, 0, "\x03\x00\x00\x00\x00\x00"s + ff) +
      biff_formula(4, 2, ptg_int(1), 0, {}, 0, "\x01\x00\x00\x00\x00\x00"s + ff) +
      biff_formula(4, 3, ptg_int(1), 0, {}, 0, "\x02\x00\x2A\x00\x00\x00"s + ff) +
      biff_formula(4, 4, ptg_int(1), 0, {}, 0, "\x09\x00\x00\x00\x00\x00"s + ff) +
      biff_formula(5, 0, ptg_int(1), 0, {}, 0, "\x00\x00\x00\x00\x00\x00"s + ff) + biff(0x0201, biff_cell(5, 9)) +
      biff(0x0207, biff_unicode("dropped")) +
      biff_number(6, 256, 1) + biff_rk(6, 300, 2) + biff_formula(6, 257, ptg_int(1), 1);
  auto r = read(biff_sst({"zero", "one"}), {{"S", records}});
  ASSERT_TRUE(r) << r.error().message;
  const auto& out = *r;
  EXPECT_EQ(cell(out, 0, 0, 0)->value, core::Value::number(1.5));
  EXPECT_EQ(cell(out, 0, 0, 1)->value, core::Value::number(4));
  EXPECT_EQ(cell(out, 0, 0, 2)->value.as_text(), "one");
  EXPECT_EQ(cell(out, 0, 0, 3)->value.as_text(), "lab");
  EXPECT_EQ(cell(out, 0, 1, 0)->value, core::Value::boolean(true));
  EXPECT_EQ(cell(out, 0, 1, 1)->value, core::Value::error(core::ErrorKind::Div0));
  EXPECT_EQ(cell(out, 0, 2, 0)->value, core::Value::number(1));
  EXPECT_EQ(cell(out, 0, 2, 1)->value, core::Value::number(1));
  // An equality check can't do this job, because -0.0 == 0.0 holds; the sign bit shows that
  // negative zero became plain zero on import.
  EXPECT_FALSE(std::signbit(cell(out, 0, 3, 0)->value.as_number()));
  EXPECT_EQ(cell(out, 0, 4, 0)->value.as_text(), "later");
  EXPECT_EQ(cell(out, 0, 4, 1)->value.as_text(), "");
  EXPECT_EQ(cell(out, 0, 4, 2)->value, core::Value::boolean(false));
  EXPECT_EQ(cell(out, 0, 4, 3)->value, core::Value::error(core::ErrorKind::NA));
  EXPECT_TRUE(cell(out, 0, 4, 4)->value.is_empty());
  EXPECT_EQ(formula_of(out, 0, 4, 4), "1");
  EXPECT_TRUE(cell(out, 0, 5, 0)->value.is_empty());  // the BLANK in between dropped the pending string
  EXPECT_TRUE(has_notice(out, "3 cells outside the grid were skipped."));
  ASSERT_FALSE(out.warnings.empty());
  EXPECT_EQ(out.warnings[0].substr(0, IMPORT_NOTICE_START.size()), IMPORT_NOTICE_START);
}

TEST(XlsReadTest, SharedAndArrayFormulas) {
  // Token 0x01 says that the formula is stored elsewhere and gives the row and column of its
  // master cell, here B1. The shared tokens below use a column field of 0xC0FF: both relative bits
  // are set and the offset FF is -1 in eight bits. With a row offset of 0, this is A1 seen from B1
  // and A3 seen from B3.
  const std::string exp00 = "\x01"s + le16(0) + le16(1);
  // Shared formula A1+1 over B1:B3 (stored as a relative PtgRefN to the cell on the left).
  const std::string shared_rgce = "\x2C"s + le16(0) + le16(0xC000 | 0xFF) + ptg_int(1) + "\x03"s;
  const std::string array_exp = "\x01"s + le16(1) + le16(4);
  // The FORMULA record of a master cell comes before the record with the shared or array tokens,
  // so its formula can't be settled when the cell itself is read. The cell at row 5, column 5
  // names row 9, column 9, where no such record exists.
  const std::string records =
      biff_formula(0, 1, exp00, 2) + biff(0x04BC, le16(0) + le16(2) + "\x01\x01\x00\x03"s + le16(std::uint32_t(shared_rgce.size())) + shared_rgce) +
      biff_formula(1, 1, exp00, 3) + biff_formula(2, 1, exp00, 4) +
      // An exp cell whose master holds neither.
      biff_formula(5, 5, "\x01"s + le16(9) + le16(9), 7) +
      // Array {=1+1} over E2:F3.
      biff_formula(1, 4, array_exp, 2, {}, 0) +
      biff(0x0221, le16(1) + le16(2) + "\x04\x05"s + std::string(6, '\0') + le16(3) + ptg_int(1)) +
      biff_formula(1, 5, array_exp, 2) + biff_formula(2, 4, array_exp, 2) + biff_formula(2, 5, array_exp, 2);
  auto r = read({}, {{"S", records}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(formula_of(*r, 0, 0, 1), "A1+1");
  EXPECT_EQ(formula_of(*r, 0, 1, 1), "A2+1");
  EXPECT_EQ(formula_of(*r, 0, 2, 1), "A3+1");
  EXPECT_EQ(cell(*r, 0, 2, 1)->value, core::Value::number(4));
  EXPECT_EQ(formula_of(*r, 0, 5, 5), "(none)");
  EXPECT_EQ(cell(*r, 0, 5, 5)->value, core::Value::number(7));
  EXPECT_TRUE(has_notice(*r, "Some formulas use a shared formula that is missing from the file; their saved results "
                             "were kept as values."));
  const model::Cell* master = cell(*r, 0, 1, 4);
  ASSERT_TRUE(master && master->formula);
  EXPECT_EQ(master->formula->text, "1");
  ASSERT_TRUE(master->formula->array);
  EXPECT_EQ(*master->formula->array, (core::RangeRef{{1, 4}, {2, 5}}));
  // These cells of the array had FORMULA records with a saved result of 2, yet they are not
  // stored; the range on the master stands for them.
  EXPECT_EQ(cell(*r, 0, 1, 5), nullptr);
  EXPECT_EQ(cell(*r, 0, 2, 4), nullptr);
}

TEST(XlsReadTest, RowsColumnsMergesWindowAndCalc) {
  // Column widths are in 1/256 of a character: 2158 / 256 * 7 is about 59 pixels, and 2340 gives
  // 64. Row heights are in twentieths of a point: 600 is 30 points, or 40 pixels at 96 per inch.
  // The top bit of row 2's height is a flag and must be masked off, leaving 300, or 20 pixels. The
  // second BOF opens a nested chart, whose cell record must not land in the sheet.
  const std::string records =
      biff(0x000C, le16(0)) + biff(0x000D, le16(0xFFFF)) + biff(0x0010, le_f64(-0.01)) + biff(0x0011, le16(1)) +
      biff(0x007D, le16(0) + le16(0) + le16(2340) + le16(0) + le16(0)) +
      biff(0x007D, le16(1) + le16(2) + le16(2158) + le16(0) + le16(0)) +
      biff(0x007D, le16(3) + le16(3) + le16(0) + le16(0) + le16(0x01)) +
      biff(0x0208, le16(0) + le32(0) + le16(300) + le32(0) + le32(0)) +
      biff(0x0208, le16(1) + le32(0) + le16(600) + le32(0) + le32(0)) +
      biff(0x0208, le16(2) + le32(0) + le16(0x8000 | 300) + le32(0) + le32(0x40)) +
      biff(0x00E5, le16(5) + le16(0) + le16(1) + le16(0) + le16(1) + le16(3) + le16(3) + le16(0) + le16(0) +
                       le16(4) + le16(5) + le16(0) + le16(0)) +
      biff(0x023E, le16(0x0002 | 0x0040) + std::string(8, '\0')) +
      biff(0x001C, "x") + biff(0x001C, "y") + biff(0x0809, le16(0x0600) + le16(0x0020)) + biff_number(9, 9, 1) + biff_eof();
  auto r = read({}, {{"S", records}});
  ASSERT_TRUE(r) << r.error().message;
  const model::Sheet& s = *r->workbook.sheets[0];
  // Stored settings are brought into range: an iteration count of 0 becomes 1, and the change
  // limit -0.01 loses its sign below.
  EXPECT_EQ(r->workbook.calc.max_iterations, 1u);
  EXPECT_EQ(r->workbook.calc.mode, model::CalcMode::AutomaticExceptTables);
  EXPECT_DOUBLE_EQ(r->workbook.calc.max_change, 0.01);
  EXPECT_TRUE(r->workbook.calc.iterative);
  EXPECT_FALSE(s.cols.contains(0));  // 64 px is the default width
  ASSERT_TRUE(s.cols.contains(1) && s.cols.contains(2) && s.cols.contains(3));
  EXPECT_EQ(s.cols.find(1)->second.size, 59.0f);
  EXPECT_EQ(s.cols.find(2)->second.size, 59.0f);
  EXPECT_EQ(s.cols.find(3)->second.size, 0.0f);
  EXPECT_TRUE(s.cols.find(3)->second.hidden);
  // Row 0 has the height 300, or 20 pixels, and leaves no entry. Row 2 comes to the same 20 pixels
  // but is kept; its record also has bits set in the height field and the flag word.
  EXPECT_FALSE(s.rows.contains(0));
  ASSERT_TRUE(s.rows.contains(1) && s.rows.contains(2));
  EXPECT_FLOAT_EQ(*s.rows.find(1)->second.size, 40.0f);
  EXPECT_FLOAT_EQ(*s.rows.find(2)->second.size, 20.0f);
  ASSERT_EQ(s.merges.size(), 2u);  // the single-cell range goes, 3 of 5 declared are present
  EXPECT_EQ(s.merges[0], (core::RangeRef{{0, 0}, {1, 1}}));
  EXPECT_TRUE(s.show_gridlines);
  EXPECT_FALSE(s.show_headings);
  EXPECT_TRUE(s.right_to_left);
  EXPECT_EQ(model::get_cell(s.cells, 9, 9), nullptr);  // inside the embedded chart substream
  EXPECT_TRUE(has_notice(*r, "Cell comments in .xls files are not imported yet."));
}

TEST(XlsReadTest, StylesFromNumberFormats) {
  // XF records are numbered by position: 0 uses format 164, 1 uses 14, 2 uses 300, 3 uses 165 and
  // 4 uses 166. No FORMAT record defines 14 or 300, and 165 and 166 carry the same code.
  const std::string globals = biff(0x041E, le16(164) + le16(7) + "\x00"s + "GENERAL") +
                              biff(0x041E, le16(165) + le16(5) + "\x00"s + "0.000") +
                              biff(0x041E, le16(166) + le16(5) + "\x00"s + "0.000") +
                              biff(0x00E0, le16(0) + le16(164)) + biff(0x00E0, le16(0) + le16(14)) +
                              biff(0x00E0, le16(0) + le16(300)) + biff(0x00E0, le16(0) + le16(165)) +
                              biff(0x00E0, le16(0) + le16(166));
  auto r = read(globals, {{"S", biff_number(0, 0, 1, 1) + biff(0x0201, biff_cell(0, 1, 0)) +
                                    biff(0x0201, biff_cell(0, 2, 3)) + biff_number(0, 3, 1, 99)}});
  ASSERT_TRUE(r) << r.error().message;
  const model::StyleTable& styles = *r->workbook.styles;
  const model::Cell* dated = cell(*r, 0, 0, 0);
  ASSERT_NE(dated, nullptr);
  EXPECT_EQ(model::style_by_id(styles, dated->style).num_fmt_code(), "m/d/yyyy");
  EXPECT_EQ(cell(*r, 0, 0, 1), nullptr);  // an empty cell of the default style
  ASSERT_NE(cell(*r, 0, 0, 2), nullptr);
  EXPECT_EQ(model::style_by_id(styles, cell(*r, 0, 0, 2)->style).num_fmt_code(), "0.000");
  EXPECT_EQ(cell(*r, 0, 0, 3)->style, 0u);  // XF index beyond the list

  // Calling the mapping directly shows the ids themselves. Lower-case general and the undefined
  // format 300 both give the default style 0, and 165 and 166 share one id because their codes are
  // equal.
  std::map<std::uint16_t, std::string> formats = {{164, "general"}, {165, "0.0"}, {166, "0.0"}};
  model::StyleTable table = model::default_style_table();
  const auto ids = xf_style_ids({164, 300, 165, 166, 14}, formats, table);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 0u);
  EXPECT_NE(ids[2], 0u);
  EXPECT_EQ(ids[2], ids[3]);
  EXPECT_NE(ids[4], ids[2]);
}

TEST(XlsReadTest, SheetsNamesAndActiveSheet) {
  // Sheets: 1 macro sheet, 2 worksheet (hidden), 3 chart, 4 worksheet, 5 VBA module.
  const std::string self = biff(0x01AE, le16(3) + le16(0x0401));
  const std::string xti = biff(0x0017, le16(2) + le16(0) + le16(3) + le16(3) + le16(0) + le16(0xFFFF) + le16(0xFFFF));
  // The sheet argument is 0 for the whole workbook, or else the sheet's position counted from 1,
  // unlike the reference table, which counts from 0: 4 here and 3 there both mean Data. The text
  // length must fit in one byte.
  const auto name = [](std::uint16_t flags, std::string_view text, std::uint16_t sheet, const std::string& rgce) {
    return biff(0x0018, le16(flags) + "\x00"s + std::string(1, char(text.size())) + le16(std::uint32_t(rgce.size())) +
                            le16(0) + le16(sheet) + le32(0) + "\x00"s + std::string(text) + rgce);
  };
  const std::string area3d = "\x3B"s + le16(0) + le16(0) + le16(4) + le16(0) + le16(1);
  const std::string title_rows = "\x3B"s + le16(0) + le16(0) + le16(1) + le16(0) + le16(255);  // rows 1:2
  // Flag 0x20 marks a built-in name whose one character is a code: 6 is the print area and 7 the
  // print titles, which go to the sheet's print settings and not to the name list. Flag 0x02 marks
  // a macro name and 0x01 a hidden one. OnChart belongs to a skipped sheet, Bad holds an unknown
  // error code and Empty has no tokens, so Wide, Local and Hid remain.
  const std::string globals = self + xti + name(0, "Wide", 0, area3d) + name(0, "Local", 4, area3d) +
                              name(0, "OnChart", 3, area3d) + name(0x20, "\x06", 4, area3d) +
                              name(0x20, "\x06", 0, area3d) + name(0x20, "\x07", 4, title_rows) +
                              name(0x02, "Fn", 0, area3d) +
                              name(0, "Bad", 0, "\x1C\x99"s) + name(0x01, "Hid", 0, area3d) + name(0, "Empty", 0, "");
  auto r = read(globals, {{"Macro1", "", 0, 1},
                          {"Hidden", biff_number(0, 0, 1), 1, 0},
                          {"Chart1", "", 0, 2},
                          {"Data", biff_number(0, 0, 2), 0, 0},
                          {"Module1", "", 0, 6}});
  ASSERT_TRUE(r) << r.error().message;
  const auto& wb = r->workbook;
  ASSERT_EQ(wb.sheets.size(), 2u);
  EXPECT_EQ(wb.sheets[0]->name, "Hidden");
  EXPECT_EQ(wb.sheets[0]->visibility, model::SheetVisibility::Hidden);
  EXPECT_EQ(wb.active_sheet, 1u);
  for (const char* text : {"Excel 4.0 macro sheets were skipped.", "Chart sheets in .xls files are not imported yet and were skipped.",
                           "VBA modules and other non-worksheet sheets were skipped.", "Macro names were skipped.",
                           "Some defined names use unknown error constant and were skipped."}) {
    EXPECT_TRUE(has_notice(*r, text)) << text;
  }
  ASSERT_EQ(wb.names->size(), 3u);
  EXPECT_EQ((*wb.names)[0].name, "Wide");
  EXPECT_EQ((*wb.names)[0].formula, "Data!$A$1:$B$5");  // XTI 0 points at BoundSheet 3, "Data"
  EXPECT_FALSE((*wb.names)[0].scope);
  EXPECT_EQ((*wb.names)[1].name, "Local");
  // Position 4 in the file, counted from 1, becomes index 1 in the result, because scopes are
  // remapped once the skipped sheets are gone.
  EXPECT_EQ((*wb.names)[1].scope, std::optional<std::size_t>(1));
  EXPECT_EQ((*wb.names)[2].name, "Hid");
  EXPECT_TRUE((*wb.names)[2].hidden);
  EXPECT_EQ(wb.sheets[1]->print.print_area, (core::RangeRef{{0, 0}, {4, 1}}));
  EXPECT_EQ(wb.sheets[1]->print.title_rows, (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
  EXPECT_FALSE(wb.sheets[1]->print.title_cols);
  EXPECT_FALSE(wb.sheets[0]->print.print_area);  // the Print_Area without a sheet is dropped
}

TEST(XlsReadTest, AllHiddenGivesSheetZero) {
  // States 1 and 2 are the two levels of hiding. With no visible sheet to pick, index 0 keeps
  // active_sheet on a sheet that exists.
  auto r = read({}, {{"A", "", 1, 0}, {"B", "", 2, 0}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->workbook.active_sheet, 0u);
}

TEST(XlsReadTest, ImportNoticeLeadsAFullList) {
  // Each sheet leaves a notice of its own (a distinct count of cells outside the grid).
  std::vector<BiffSheetSpec> sheets;
  // Equal notices are stored once, so each sheet must report a different count to fill the list:
  // sheet i has cells in columns 256 to 256 + i, which makes i + 1 outside the grid.
  for (int i = 0; i < 1001; ++i) {
    // One MULBLANK of i + 1 cells beyond column 255.
    std::string xfs;
    for (int k = 0; k <= i; ++k) xfs += le16(0);
    sheets.push_back({"S" + std::to_string(i), biff(0x00BE, le16(0) + le16(256) + xfs + le16(256 + std::uint32_t(i)))});
  }
  auto r = read({}, sheets);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->warnings.size(), ImportWarnings::max_entries + 1);
  EXPECT_EQ(r->warnings[0].substr(0, IMPORT_NOTICE_START.size()), IMPORT_NOTICE_START);
}

TEST(XlsReadTest, Refusals) {
  const std::string ok_sheet = biff_workbook_stream({}, {{"S", biff_number(0, 0, 1)}});
  // An empty message in want leaves the exact text open; then the kind and the "XLS: " prefix are
  // checked.
  struct Case {
    const char* what;
    std::string file;
    FileError want;
  };
  const std::vector<Case> cases = {
      {"book stream only", xls_file(ok_sheet, "Book"),
       {FileError::Invalid, "XLS: Excel 5.0/95 workbooks (BIFF5) are not supported; save the file as .xlsx in Excel and try again."}},
      {"no workbook", xls_file(ok_sheet, "Other"),
       {FileError::Invalid, "XLS: the file has no Workbook stream, so it is not an Excel workbook"}},
      {"not a compound file", "hello", {FileError::Invalid, ""}},
      {"empty stream", xls_file(""), {FileError::Invalid, "XLS: empty Workbook stream"}},
      {"no BOF", xls_file(biff_number(0, 0, 1)), {FileError::Invalid, "XLS: a substream does not start with a BOF record"}},
      {"worksheet first", xls_file(biff_bof(0x0010) + biff_eof()),
       {FileError::Invalid, "XLS: the Workbook stream does not start with the workbook globals"}},
      {"BIFF5 BOF", xls_file(biff_bof(0x0005, 0x0500)),
       {FileError::Invalid, "XLS: Excel 5.0/95 workbooks (BIFF5) are not supported; save the file as .xlsx in Excel and try again."}},
      {"BIFF7 BOF", xls_file(biff_bof(0x0005, 0x0400)),
       {FileError::Invalid, "XLS: unsupported BIFF version (only Excel 97-2003 BIFF8 files are read)"}},
      {"encrypted", xls_file(biff_workbook_stream(biff(0x002F, le16(1)), {{"S", ""}})),
       {FileError::Invalid, "XLS: this .xls workbook is password-protected (encrypted). Quorvel can't open encrypted .xls files; remove the "
                             "password in Excel and try again."}},
      {"truncated header", [] {
         // EOF has no payload, so its four-byte header ends the stream; cutting 2 bytes leaves the
         // type without the length.
         const std::string stream = biff_workbook_stream({}, {{"S", biff_number(0, 0, 1)}});
         return xls_file(stream.substr(0, stream.size() - 2));  // half of the sheet's EOF header
       }(),
       {FileError::Invalid, "XLS: truncated record header"}},
      {"no worksheets", xls_file(biff_workbook_stream({}, {{"C", "", 0, 2}})),
       {FileError::Invalid, "XLS: the workbook has no worksheets Quorvel can read"}},
      {"reserved name", xls_file(biff_workbook_stream({}, {{"History", ""}})), {FileError::Invalid, ""}},
      {"same names", xls_file(biff_workbook_stream({}, {{"A", ""}, {"a", ""}})), {FileError::Invalid, ""}},
  };
  for (const auto& c : cases) {
    auto r = read_xls(c.file);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, c.want.kind) << c.what;
    if (!c.want.message.empty()) {
      EXPECT_EQ(r.error().message, c.want.message) << c.what;
    } else {
      EXPECT_EQ(r.error().message.substr(0, 5), "XLS: ") << c.what << ": " << r.error().message;
    }
  }
}

TEST(XlsLimitsTest, MergedRanges) {
  // 104,000 distinct two-cell ranges in 13 records; the 100,001st fails the import.
  std::string body;
  for (int rec = 0; rec < 13; ++rec) {
    std::string ranges;
    for (int i = 0; i < 8000; ++i) {
      // Numbers the ranges across records and gives each its own place: n = 8123 lies in rows 80
      // to 81 of column 123. Each further 200 ranges move down two rows, so none overlap and the
      // count is what triggers the refusal.
      const int n = rec * 8000 + i;
      const auto row = std::uint32_t(2 * (n / 200));
      ranges += le16(row) + le16(row + 1) + le16(std::uint32_t(n % 200)) + le16(std::uint32_t(n % 200));
    }
    body += biff(0x00E5, le16(8000) + ranges);
  }
  auto r = read({}, {{"S", body}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (FileError{FileError::TooLarge, "XLS: too many merged ranges"}));
}

TEST(XlsLimitsTest, FormulaTextOfSharedFormulas) {
  // One shared formula, the sum of 8 SUMs of 255 references each, used by 50 cells: each cell's
  // text is about 10 KB.
  std::string tokens;
  // Tokens are in postfix order: 255 references, then a SUM taking 255 arguments, and from the
  // second group on an addition that joins it to the running total. The formula needs 2040
  // references but is stored once, however many cells use it.
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 255; ++i) tokens += "\x2C"s + le16(std::uint32_t(k * 255 + i)) + le16(0xC000);
    tokens += ptg_funcvar(255, 4);
    if (k > 0) tokens += "\x03"s;
  }
  const std::string exp = "\x01"s + le16(0) + le16(1);
  std::string records = biff_formula(0, 1, exp, 0) +
                        biff(0x04BC, std::string(8, '\0') + le16(std::uint32_t(tokens.size())) + tokens);
  for (int r = 1; r < 50; ++r) records += biff_formula(std::uint16_t(r), 1, exp, 0);
  const std::string stream = biff_bof(0x0010) + records + biff_eof();
  XlsGlobals globals;
  const std::vector<std::uint32_t> styles;
  ImportWarnings w;
  XlsLimits roomy;
  auto read = read_xls_sheet(stream, BoundSheet{"S", 0, 0, 0}, globals, styles, roomy, w);
  ASSERT_TRUE(std::holds_alternative<XlsSheetRead>(read));
  // More than 7000 bytes a cell shows that the expanded text is charged for each user of the
  // shared formula, not once for its tokens.
  EXPECT_GT(roomy.formula_text_bytes, 50u * 7000u);
  XlsLimits tight;
  tight.formula_text_limit = 100'000;
  auto refused = read_xls_sheet(stream, BoundSheet{"S", 0, 0, 0}, globals, styles, tight, w);
  ASSERT_TRUE(std::holds_alternative<FileError>(refused));
  EXPECT_EQ(std::get<FileError>(refused), (FileError{FileError::TooLarge, "XLS: more than 1 GB of formula text"}));
}

TEST(XlsLimitsTest, CellsTextRecordsAndSheets) {
  XlsLimits limits;
  // Starting one below the cap tests the boundary without creating millions of cells: the next
  // cell reaches the cap and passes, the one after is refused.
  limits.cells = XLS_MAX_CELLS - 1;
  EXPECT_TRUE(count_xls_cell(limits));
  auto over = count_xls_cell(limits);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), (FileError{FileError::TooLarge, "XLS: more than 4 million cells"}));
  XlsLimits text;
  EXPECT_TRUE(charge_xls_text(text, XLS_MAX_TEXT_BYTES));
  EXPECT_EQ(charge_xls_text(text, 1).error(), (FileError{FileError::TooLarge, "XLS: more than 256 MB of text"}));
  // The sum must not wrap: a total at the cap plus UINT64_MAX comes to one less than the cap in 64
  // bits, and a plain comparison would let it through.
  EXPECT_EQ(charge_xls_text(text, UINT64_MAX).error().kind, FileError::TooLarge);
  XlsLimits records;
  records.record_limit = 3;
  const std::string stream = biff_number(0, 0, 1) + biff_number(0, 0, 1) + biff_number(0, 0, 1) + biff_eof();
  BiffStream s{stream, 0};
  ImportWarnings w;
  EXPECT_EQ(read_xls_globals(s, records, w).error(), (FileError{FileError::TooLarge, "XLS: too many records"}));

  std::string sheets;
  // Each entry gets its own offset, since equal ones would run into the duplicate-substream error
  // checked below.
  for (int i = 0; i < 4097; ++i) sheets += biff_boundsheet(std::uint32_t(i), "S" + std::to_string(i));
  BiffStream many{sheets, 0};
  XlsLimits l2;
  EXPECT_EQ(read_xls_globals(many, l2, w).error(), (FileError{FileError::TooLarge, "XLS: too many sheets"}));
  const std::string twice = biff_boundsheet(7, "A") + biff_boundsheet(7, "B");
  BiffStream dup{twice, 0};
  EXPECT_EQ(read_xls_globals(dup, l2, w).error().message, "XLS: two sheets point at the same substream");
}

TEST(XlsGlobalsTest, FormatsStringsAndStates) {
  // 20 two-byte characters declared, 30 bytes present: 15 kept, the notice once for two such records.
  std::string wide15;
  for (int i = 0; i < 15; ++i) wide15 += le16('a' + i);
  // Format 171 appears twice, and the later definition replaces the shortened first one. The
  // string table declares 10 entries but carries 3, which are kept without a notice.
  const std::string globals = biff(0x041E, le16(170) + le16(20) + "\x01"s + wide15) +
                              biff(0x041E, le16(171) + le16(20) + "\x01"s + wide15) +
                              biff(0x041E, le16(171) + le16(1) + "\x00"s + "Z") +
                              biff(0x00FC, le32(10) + le32(10) + biff_unicode("a") + biff_unicode("b") + biff_unicode("c")) +
                              biff_boundsheet(99, "V", 3, 0) + biff(0x0022, le16(1)) + biff(0x000E, le16(0)) + biff_eof();
  // The stream has no BOF: this function starts at the first record after it, so its caller must
  // have consumed the BOF already.
  BiffStream s{globals, 0};
  XlsLimits limits;
  ImportWarnings w;
  auto g = read_xls_globals(s, limits, w);
  ASSERT_TRUE(g) << g.error().message;
  EXPECT_EQ(g->formats.at(170), "abcdefghijklmno");
  EXPECT_EQ(g->formats.at(171), "Z");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(g->shared_strings.size(), 3u);
  // The stored state 3 lies outside the defined 0 to 2 and is taken as 2, the strongest form of
  // hiding.
  EXPECT_EQ(g->sheets[0].visibility, 2);
  EXPECT_TRUE(g->date1904);
  EXPECT_TRUE(g->precision_as_displayed);
}

}  // namespace
}  // namespace quorvel::xlsx::xls_workbook_test
