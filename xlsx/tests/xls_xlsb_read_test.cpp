// The XLSB reader: worksheet parts record by record, the workbook part's sheet list, and whole
// packages built by the test builder.

#include "xlsx/xlsb_read.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "model/workbook_json.hpp"
#include "xlsx/package.hpp"
#include "xlsx/read_file.hpp"
#include "xlsx/tests/binary_workbook_builder.hpp"

namespace quorvel::xlsx::xls_xlsb_read_test {
namespace {

using namespace testing;
using namespace std::string_literals;

constexpr std::string_view DATA_ONLY_START = "XLSB data-only import:";

// A cell record has no row of its own; the row comes from the last row record, so a cell needs an
// xlsb_row before it and a column above the previous one. The formula tail belongs to types 8 to
// 11, which carry tokens after the saved result.
std::string cell(std::uint32_t type, std::uint32_t col, const std::string& value, bool formula = false) {
  return xlsb_rec(type, xlsb_cell_head(col) + value + (formula ? xlsb_formula_tail() : ""));
}
// Wraps the data in part begin, sheet data begin and end, and part end, in that order. Merge
// records go in the second argument, since the reader refuses them between the sheet data marks.
std::string sheet_of(const std::string& data, const std::string& after = {}) {
  return xlsb_rec(129) + xlsb_rec(145) + data + xlsb_rec(146) + after + xlsb_rec(130);
}

// A read sets either sheet or error. The reader writes warnings directly, so they are available
// next to both.
struct Read {
  std::optional<model::Sheet> sheet;
  std::optional<FileError> error;
  ImportWarnings warnings;
};
Read read_part(const std::string& part, const std::vector<std::string>& sst = {}) {
  XlsbSharedStrings strings;
  for (const auto& s : sst) strings.items.push_back(std::make_shared<const std::string>(s));
  // A fresh budget for each call keeps the cell count of one case from reaching the next; the
  // budget test shares its own across two parts.
  XlsbBudget budget;
  Read out;
  auto r = xlsb_read_worksheet_part(part, "S", strings, budget, out.warnings);
  if (r) out.sheet = std::move(*r);
  else out.error = r.error();
  return out;
}

TEST(XlsbWorksheetTest, CellValues) {
  // RK cells use the same two low bits as in .xls: 0x7 has both set, 0x7 >> 2 is 1, and the value
  // is 0.01. Types 8 to 11 are formula cells with a saved text, number, boolean and error. Columns
  // rise within each row, as the reader demands.
  const std::string data = xlsb_row(0) + cell(1, 0, "") + cell(2, 1, le32(0x00000002)) + cell(2, 2, le32(0x6)) +
                           cell(2, 3, le32(0xFFFFFFFE)) + cell(2, 4, le32(0x7)) + cell(2, 5, le32(0x3FF00000)) +
                           cell(2, 6, le32(0x3FF00001)) + xlsb_row(3) + cell(3, 0, "\x2B"s) + cell(4, 1, "\x01"s) +
                           cell(5, 2, le_f64(2.5)) + cell(6, 3, xlsb_wide("inline")) + cell(7, 4, le32(1)) +
                           cell(8, 5, xlsb_wide("fs"), true) + cell(9, 6, le_f64(9), true) + cell(10, 7, "\x00"s, true) +
                           cell(11, 8, "\x07"s, true) + cell(62, 9, "\x00"s + xlsb_wide("rich"));
  auto r = read_part(sheet_of(data, xlsb_rec(176, le32(0) + le32(1) + le32(0) + le32(1))), {"s0", "s1"});
  ASSERT_TRUE(r.sheet) << r.error->message;
  const auto& cells = r.sheet->cells;
  const auto at = [&](std::uint32_t row, std::uint32_t col) { return model::get_cell(cells, row, col); };
  // The blank cell is read but not stored, although it still counts for the column order.
  EXPECT_EQ(at(0, 0), nullptr);
  const std::vector<std::pair<std::uint32_t, double>> numbers = {{1, 0}, {2, 1}, {3, -1}, {4, 0.01}, {5, 1}, {6, 0.01}};
  for (const auto& [col, want] : numbers) EXPECT_DOUBLE_EQ(at(0, col)->value.as_number(), want) << col;
  EXPECT_EQ(at(3, 0)->value, core::Value::error(core::ErrorKind::GettingData));
  EXPECT_EQ(at(3, 1)->value, core::Value::boolean(true));
  EXPECT_EQ(at(3, 2)->value, core::Value::number(2.5));
  EXPECT_EQ(at(3, 3)->value.as_text(), "inline");
  EXPECT_EQ(at(3, 4)->value.as_text(), "s1");
  EXPECT_EQ(at(3, 5)->value.as_text(), "fs");
  EXPECT_EQ(at(3, 6)->value, core::Value::number(9));
  // The formula cell brings in its saved result alone; its tokens are passed over and no formula
  // is attached.
  EXPECT_FALSE(at(3, 6)->formula);
  EXPECT_EQ(at(3, 7)->value, core::Value::boolean(false));
  EXPECT_EQ(at(3, 8)->value, core::Value::error(core::ErrorKind::Div0));
  EXPECT_EQ(at(3, 9)->value.as_text(), "rich");
  ASSERT_EQ(r.sheet->merges.size(), 1u);
}

TEST(XlsbWorksheetTest, Refusals) {
  const std::string row0 = xlsb_row(0);
  // Builds a numeric formula cell with cce token bytes. The declared length matches the bytes
  // present, so a refusal at 0 or 16385 comes from the permitted range and not from a truncated
  // record; 16384 is the longest accepted.
  const auto fmla_num = [](std::uint32_t cce) {
    return xlsb_rec(9, xlsb_cell_head(0) + le_f64(1) + le16(0) + le32(cce) + std::string(cce, '\x16') + le32(0));
  };
  // Each span takes 8 bytes, so 16 spans need 128 and 17 need 136. The payload agrees with the
  // declared count in both, which leaves the count itself as the reason for the refusal.
  std::string spans16 = le32(2) + std::string(9, '\0') + le32(16) + std::string(128, '\0');
  std::string spans17 = le32(2) + std::string(9, '\0') + le32(17) + std::string(136, '\0');
  struct Case {
    const char* what;
    std::string part;
    const char* error;  // nullptr: reads
  };
  // Rows end at 1048575 and columns at 16383, so the "too far" cases use the first number past the
  // grid. The blank at column 3 stores nothing, yet a second cell there is refused, because blanks
  // advance the column order too. String index 2 is one past the two strings passed in the loop.
  const std::vector<Case> cases = {
      {"no begin", xlsb_rec(130), "XLSB: missing part begin record"},
      {"empty", "", "XLSB: missing part begin record"},
      {"RK infinite", sheet_of(row0 + cell(2, 0, le32(0x7FF00000))), "XLSB: nonfinite RK number"},
      {"real nan", sheet_of(row0 + cell(5, 0, le_f64(std::nan("")))), "XLSB: nonfinite numeric value"},
      {"cce 0", sheet_of(row0 + fmla_num(0)), "XLSB: invalid formula token length"},
      {"cce 16384", sheet_of(row0 + fmla_num(16384)), nullptr},
      {"cce 16385", sheet_of(row0 + fmla_num(16385)), "XLSB: invalid formula token length"},
      {"row repeated", sheet_of(xlsb_row(5) + xlsb_row(5)), "XLSB: row is out of bounds or unordered"},
      {"row too far", sheet_of(xlsb_row(1048576)), "XLSB: row is out of bounds or unordered"},
      {"column after blank", sheet_of(row0 + cell(1, 3, "") + cell(5, 3, le_f64(1))),
       "XLSB: column is out of bounds or unordered"},
      {"column too far", sheet_of(row0 + cell(1, 16384, "")), "XLSB: column is out of bounds or unordered"},
      {"16 spans", sheet_of(xlsb_rec(0, spans16)), nullptr},
      {"17 spans", sheet_of(xlsb_rec(0, spans17)), "XLSB: too many row spans"},
      {"error code", sheet_of(row0 + cell(3, 0, "\x2C"s)), "XLSB: unknown cell error code"},
      {"bool 2", sheet_of(row0 + cell(4, 0, "\x02"s)), "XLSB: invalid boolean value"},
      {"sst index", sheet_of(row0 + cell(7, 0, le32(2))), "XLSB: shared-string index is out of bounds"},
      {"cell before row", sheet_of(cell(5, 0, le_f64(1))), "XLSB: cell before row header"},
      {"cell outside data", xlsb_rec(129) + row0 + xlsb_rec(130), "XLSB: row outside worksheet data"},
      {"merge inside", sheet_of(xlsb_rec(176, le32(0) + le32(1) + le32(0) + le32(1))), "XLSB: merge inside worksheet data"},
      {"merge before data", xlsb_rec(129) + xlsb_rec(176, le32(0) + le32(1) + le32(0) + le32(1)) + xlsb_rec(145) +
                                xlsb_rec(146) + xlsb_rec(130), nullptr},
      {"no sheet data", xlsb_rec(129) + xlsb_rec(130), "XLSB: incomplete worksheet data"},
      {"no end", xlsb_rec(129) + xlsb_rec(145) + xlsb_rec(146), "XLSB: missing worksheet end record"},
      {"leftover", sheet_of(row0 + xlsb_rec(5, xlsb_cell_head(0) + le_f64(1) + "x")),
       "XLSB: unexpected bytes after record payload"},
      {"truncated", sheet_of(row0 + xlsb_rec(5, xlsb_cell_head(0) + "abc")), "XLSB: truncated record or string"},
      {"after end", sheet_of("") + xlsb_rec(1), "XLSB: records after part end"},
  };
  for (const auto& c : cases) {
    auto r = read_part(c.part, {"a", "b"});
    if (c.error == nullptr) {
      EXPECT_TRUE(r.sheet) << c.what << ": " << (r.error ? r.error->message : "");
    } else {
      ASSERT_TRUE(r.error) << c.what;
      EXPECT_EQ(r.error->message, c.error) << c.what;
    }
  }
  // The range runs from row 3 back to row 1. Unlike the errors above, a bad merge is dropped with
  // a notice and the sheet is still read.
  auto bad_merge = read_part(sheet_of("", xlsb_rec(176, le32(3) + le32(1) + le32(0) + le32(1))));
  ASSERT_TRUE(bad_merge.sheet);
  EXPECT_TRUE(bad_merge.sheet->merges.empty());
  ASSERT_EQ(bad_merge.warnings.size(), 1u);
  EXPECT_EQ(bad_merge.warnings[0], "Invalid XLSB merged ranges were skipped.");
}

TEST(XlsbWorksheetTest, MergedRangeLimit) {
  std::string merges;
  // Range i covers rows 2i and 2i + 1 of column 0, so the ranges don't overlap, and the last of
  // 100,000 ends at row 199,999, well inside the grid. The extra one at row 1,000,000 is clear of
  // the rest, so its refusal comes from the count.
  for (std::uint32_t i = 0; i < XLSB_MAX_MERGES; ++i) merges += xlsb_rec(176, le32(2 * i) + le32(2 * i + 1) + le32(0) + le32(0));
  auto most = read_part(sheet_of("", merges));
  ASSERT_TRUE(most.sheet);
  EXPECT_EQ(most.sheet->merges.size(), XLSB_MAX_MERGES);
  merges += xlsb_rec(176, le32(1'000'000) + le32(1'000'001) + le32(0) + le32(0));
  auto over = read_part(sheet_of("", merges));
  ASSERT_TRUE(over.error);
  EXPECT_EQ(*over.error, (FileError{FileError::TooLarge, "XLSB exceeds 100000 merges"}));
}

TEST(XlsbWorksheetTest, CellBudgetAcrossTheImport) {
  XlsbSharedStrings strings;
  XlsbBudget budget;
  // One cell is left in the budget. The part holds a blank and a number, and its first read
  // succeeds, so the blank is not charged. The second read goes over because the same budget is
  // carried from sheet to sheet.
  budget.cells = XLSB_MAX_CELLS - 1;
  ImportWarnings w;
  const std::string one = sheet_of(xlsb_row(0) + cell(1, 0, "") + cell(5, 1, le_f64(1)));
  EXPECT_TRUE(xlsb_read_worksheet_part(one, "S", strings, budget, w));
  auto over = xlsb_read_worksheet_part(one, "T", strings, budget, w);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), (FileError{FileError::TooLarge, "XLSB exceeds 1 million imported cells"}));
}

TEST(XlsbPackageTest, SheetsKindsAndDates) {
  // After the name come the sheet data, the records after it, the visibility, the part kind and
  // whether the relationship is null. A null relationship with visibility 2 is skipped as a module
  // sheet here; on a visible sheet it fails the import, as the test of refusals shows.
  std::vector<XlsbSheetSpec> sheets = {
      {"Hidden", xlsb_row(0) + cell(7, 0, le32(0)), "", 1},
      {"Data", xlsb_row(2) + cell(6, 1, xlsb_wide("x")), xlsb_rec(176, le32(0) + le32(1) + le32(0) + le32(2)), 0},
      {"Module", "", "", 2, "worksheet", true},
      {"Chart", "", "", 0, "chartsheet"},
  };
  auto r = read_xlsb(std::string_view(xlsb_package_of(sheets, {"shared"}, true)));
  ASSERT_TRUE(r) << r.error().message;
  const auto& wb = r->workbook;
  ASSERT_EQ(wb.sheets.size(), 2u);
  EXPECT_EQ(wb.active_sheet, 1u);
  EXPECT_EQ(wb.date_system, model::DateSystem::D1904);
  EXPECT_EQ(wb.sheets[0]->visibility, model::SheetVisibility::Hidden);
  EXPECT_EQ(model::get_cell(wb.sheets[0]->cells, 0, 0)->value.as_text(), "shared");
  EXPECT_EQ(wb.sheets[1]->merges.size(), 1u);
  ASSERT_GE(r->warnings.size(), 3u);
  EXPECT_EQ(r->warnings[0].substr(0, DATA_ONLY_START.size()), DATA_ONLY_START);
  EXPECT_EQ(r->warnings[1], "XLSB module sheets were skipped.");
  EXPECT_EQ(r->warnings[2], "XLSB non-worksheet sheets were skipped.");
}

// Worksheet parts read in windows of a few bytes give the workbook the whole parts give: records
// cut by a window's end, a record longer than a window, extension blocks across windows.
TEST(XlsbPackageTest, WindowsDoNotChangeTheResult) {
  // Row r holds a text of 7r characters, up to 273 in row 39, or 546 bytes at two bytes each, so
  // it outgrows even the 64-byte window. Rows 0, 9, 18, 27 and 36 add an extension block with a
  // cell inside, so the state of an open block must carry over between windows.
  std::string data;
  for (std::uint32_t r = 0; r < 40; ++r) {
    data += xlsb_row(r) + cell(5, 0, le_f64(r + 0.5)) + cell(6, 1, xlsb_wide(std::string(r * 7, 'x')));
    if (r % 9 == 0) data += xlsb_rec(35, "\x01\x02\x03\x04") + cell(5, 2, le_f64(-1)) + xlsb_rec(36);
  }
  const std::string bytes = xlsb_package_of({{"Data", data, xlsb_rec(176, le32(50) + le32(51) + le32(0) + le32(1))},
                                             {"Second", xlsb_row(3) + cell(7, 4, le32(0))}},
                                            {"shared"});
  auto whole = read_xlsb(std::string_view(bytes));
  ASSERT_TRUE(whole) << whole.error().message;
  const auto whole_json = model::write_workbook_json(whole->workbook);
  // A window of 1 byte cuts even the record headers. With whole_up_to at 0, these small parts also
  // go through the windows instead of being read in one piece.
  for (const std::size_t window : {1u, 2u, 5u, 64u}) {
    PartWindows windows;
    windows.window = window;
    windows.front = 3;
    windows.ahead = 0;
    windows.whole_up_to = 0;
    // Opened again for each window size, because read_xlsb takes the package by move.
    auto package = open_package(std::string_view(bytes));
    ASSERT_TRUE(package);
    auto cut = read_xlsb(std::move(*package), windows);
    ASSERT_TRUE(cut) << window << ": " << cut.error().message;
    EXPECT_EQ(model::write_workbook_json(cut->workbook).value(), whole_json.value()) << window;
    EXPECT_EQ(cut->warnings.entries(), whole->warnings.entries()) << window;
  }
  // A block left open at the end of the part is still an error when the part comes in windows.
  const std::string open_block = xlsb_package_of({{"Data", xlsb_row(0) + xlsb_rec(35, "\x01\x02\x03\x04")}}, {});
  PartWindows tiny;
  tiny.window = 3;
  tiny.ahead = 0;
  tiny.whole_up_to = 0;
  auto package = open_package(std::string_view(open_block));
  ASSERT_TRUE(package);
  auto refused = read_xlsb(std::move(*package), tiny);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "XLSB: unterminated extension block");
  // Both ways of reading must give the same error, not merely both fail.
  EXPECT_EQ(read_xlsb(std::string_view(open_block)).error(), refused.error());
}

TEST(XlsbPackageTest, Refusals) {
  const auto package = [](std::vector<XlsbSheetSpec> sheets) { return xlsb_package_of(sheets, {}); };
  std::vector<XlsbSheetSpec> many;
  // 1025 is one over the limit. The list loses one entry at the end of the test and is then
  // accepted, which pins the limit at exactly 1024.
  for (int i = 0; i < 1025; ++i) many.push_back({"S" + std::to_string(i), ""});
  struct Case {
    const char* what;
    std::string bytes;
    FileError want;
  };
  const std::vector<Case> cases = {
      {"only charts", package({{"C", "", "", 0, "chartsheet"}}), {FileError::Invalid, "XLSB: no supported worksheets"}},
      {"visible null rel", package({{"V", "", "", 0, "worksheet", true}}),
       {FileError::Invalid, "XLSB: worksheet relationship is null"}},
      {"same names", package({{"A", ""}, {"a", ""}}), {FileError::Invalid, ""}},
      {"isst without table", package({{"A", xlsb_row(0) + cell(7, 0, le32(0))}}),
       {FileError::Invalid, "XLSB: shared-string index is out of bounds"}},
      {"cell before row", package({{"A", cell(5, 0, le_f64(1))}}), {FileError::Invalid, "XLSB: cell before row header"}},
      {"1025 sheets", package(many), {FileError::TooLarge, "XLSB exceeds 1024 sheets"}},
      {"plain text", "just text", {FileError::Zip, ""}},
  };
  for (const auto& c : cases) {
    auto r = read_xlsb(std::string_view(c.bytes));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, c.want.kind) << c.what << ": " << r.error().message;
    // An empty message leaves the text open: Invalid errors must still carry the "XLSB: " prefix,
    // while the Zip error for plain text is checked by kind alone.
    if (!c.want.message.empty()) EXPECT_EQ(r.error().message, c.want.message) << c.what;
    else if (c.want.kind == FileError::Invalid) EXPECT_EQ(r.error().message.substr(0, 6), "XLSB: ") << c.what;
  }
  many.pop_back();
  auto most = read_xlsb(std::string_view(package(many)));
  ASSERT_TRUE(most) << most.error().message;
  EXPECT_EQ(most->workbook.sheets.size(), 1024u);
}

TEST(XlsbWorkbookPartTest, SheetList) {
  const auto entry = [](std::uint32_t vis, std::uint32_t id) {
    return xlsb_rec(156, le32(vis) + le32(id) + xlsb_wide("rId1") + xlsb_wide("S"));
  };
  struct Case {
    const char* what;
    std::string part;
    const char* error;
  };
  // Sheet ids 0 and 65536 are both refused. The order cases pin the state of the list: it opens
  // once, closes before the workbook ends, and entries are accepted while it is open.
  const std::vector<Case> cases = {
      {"ok", xlsb_rec(131) + xlsb_rec(143) + entry(0, 1) + xlsb_rec(144) + xlsb_rec(132), nullptr},
      {"visibility 3", xlsb_rec(131) + xlsb_rec(143) + entry(3, 1) + xlsb_rec(144) + xlsb_rec(132),
       "XLSB: invalid sheet visibility"},
      {"id 0", xlsb_rec(131) + xlsb_rec(143) + entry(0, 0) + xlsb_rec(144) + xlsb_rec(132), "XLSB: invalid worksheet ID"},
      {"id 65536", xlsb_rec(131) + xlsb_rec(143) + entry(0, 65536) + xlsb_rec(144) + xlsb_rec(132),
       "XLSB: invalid worksheet ID"},
      {"outside", xlsb_rec(131) + entry(0, 1), "XLSB: worksheet outside the worksheet list"},
      {"twice", xlsb_rec(131) + xlsb_rec(143) + xlsb_rec(144) + xlsb_rec(143), "XLSB: duplicate worksheet list"},
      {"end outside", xlsb_rec(131) + xlsb_rec(144), "XLSB: unexpected worksheet list end"},
      {"open list", xlsb_rec(131) + xlsb_rec(143) + xlsb_rec(132), "XLSB: incomplete worksheet list"},
      {"no end", xlsb_rec(131) + xlsb_rec(143) + xlsb_rec(144), "XLSB: missing workbook end record"},
      {"no begin", xlsb_rec(143), "XLSB: missing part begin record"},
  };
  for (const auto& c : cases) {
    model::Workbook wb;
    ImportWarnings w;
    auto r = xlsb_read_workbook_part(c.part, wb, w);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
    }
  }
  // BrtWbProp after the list still sets the date system; the last one decides.
  model::Workbook wb;
  ImportWarnings w;
  // Bit 0 of the flags selects the 1904 date system. The same workbook object serves both reads,
  // so the second starts out as D1904, and its last record with 0 has to set D1900 rather than
  // leave the field alone.
  const auto prop = [](std::uint32_t flags) { return xlsb_rec(153, le32(flags) + le32(0) + xlsb_wide("")); };
  ASSERT_TRUE(xlsb_read_workbook_part(xlsb_rec(131) + xlsb_rec(143) + xlsb_rec(144) + prop(1) + xlsb_rec(132), wb, w));
  EXPECT_EQ(wb.date_system, model::DateSystem::D1904);
  ASSERT_TRUE(xlsb_read_workbook_part(xlsb_rec(131) + prop(1) + xlsb_rec(143) + xlsb_rec(144) + prop(0) + xlsb_rec(132), wb, w));
  EXPECT_EQ(wb.date_system, model::DateSystem::D1900);
}

// The open path's name fallback: content without the ZIP mark named .xlsb goes to the XLSB reader;
// content of the Xls and Xlsb kinds is still refused before any reader.
TEST(XlsbOpenPathTest, NameFallbackAndRefusals) {
  ReadFileOptions options;
  options.named = NamedFormat::Xlsb;
  const std::string package = xlsb_package_of({{"Data", xlsb_row(0) + cell(5, 0, le_f64(4))}}, {});
  // Bytes in front of the package hide the ZIP mark at the start, so the content is not recognised
  // and the named format decides. The archive still opens, since a ZIP is located from the
  // directory at its end.
  const std::string after_junk = xlsb_package_of({{"Data", xlsb_row(0) + cell(5, 0, le_f64(4))}}, {}, false, "junk ");
  auto prefixed = read_workbook_file("a.xlsb", after_junk, options);
  ASSERT_TRUE(prefixed) << prefixed.error().text;
  EXPECT_EQ(prefixed->reader, FileReader::Xlsb);
  EXPECT_EQ(prefixed->warnings[0].substr(0, DATA_ONLY_START.size()), DATA_ONLY_START);
  auto text = read_workbook_file("a.xlsb", "plain text", options);
  ASSERT_FALSE(text);
  // A position of 0 means that the message starts with this text; what follows it is left open.
  EXPECT_EQ(text.error().text.rfind("We can't import 'a.xlsb': the file is not a valid zip package", 0), 0u)
      << text.error().text;
  const std::string legacy =
      "Legacy binary workbooks are disabled in Quorvel Dozev; convert a trusted copy to .xlsx first";
  // Here the content itself is recognised as XLSB and refused, even with the same options that let
  // the prefixed file through.
  auto whole = read_workbook_file("a.xlsb", package, options);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().text, legacy);
  const std::string xls = xls_file(biff_workbook_stream({}, {{"S", biff_number(0, 0, 1)}}));
  auto binary = read_workbook_file("a.xls", xls, ReadFileOptions{});
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().text, legacy);
}

}  // namespace
}  // namespace quorvel::xlsx::xls_xlsb_read_test
