// Writes binary workbooks made by the test builder: the XLSB fixtures that the peers test checks
// against LibreOffice's own import, and the seeds of the binary readers' fuzz targets (valid inputs
// and hostile ones that must be refused fast).
//
// Usage: xlsx_binary_samples DIR   (writes DIR/xlsb_fixtures, DIR/read_xls, DIR/read_xlsb,
//                                   DIR/biff_records, DIR/biff_formula)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "xlsx/tests/binary_workbook_builder.hpp"

namespace {

using namespace quorvel::xlsx::testing;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Creates the folder on demand and replaces a file of the same name. Binary mode keeps newline
// bytes from being translated on platforms that do so.
void write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Lays out a cell record as column head, value bytes and, on request, the default formula tail.
std::string cell(std::uint32_t type, std::uint32_t col, const std::string& value, bool formula = false) {
  return xlsb_rec(type, xlsb_cell_head(col) + value + (formula ? xlsb_formula_tail() : ""));
}

std::string utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += le16(std::uint8_t(c));
  return out;
}
// A formula cell whose tokens compute its saved result, so a program that recalculates agrees.
std::string formula(std::uint32_t type, std::uint32_t col, const std::string& value, const std::string& tokens) {
  return xlsb_rec(type, xlsb_cell_head(col) + value + xlsb_formula_tail(tokens));
}

// Every cell type, the RK forms, shared strings, merges and a hidden sheet.
std::vector<std::pair<std::string, std::string>> xlsb_fixtures() {
  // The type 2 cells vary the two low bits of an RK value: bit 1 marks an integer in the upper 30
  // bits, bit 0 a division by 100. So 6 reads as 1, 7 as 0.01 and 0x40590001 as 100 / 100.
  // Literals holding a zero byte need the s suffix, as a plain "\x00" would convert to an empty
  // string. The le16(12) must equal the length of "from formula".
  std::string values = xlsb_row(0) + cell(7, 0, le32(0)) + cell(7, 1, le32(1)) + cell(6, 2, xlsb_wide("inline text")) +
                       cell(62, 3, "\x00"s + xlsb_wide("rich text")) + xlsb_row(1) + cell(2, 0, le32(0x00000006)) +
                       cell(2, 1, le32(0xFFFFFFFE)) + cell(2, 2, le32(0x00000007)) + cell(2, 3, le32(0x3FF00000)) +
                       cell(2, 4, le32(0x3FF00001)) + cell(2, 5, le32(0x40590001)) + xlsb_row(2) + cell(5, 0, le_f64(3.14159)) +
                       cell(5, 1, le_f64(-1e-9)) + cell(5, 2, le_f64(123456789.125)) + cell(4, 3, "\x01"s) +
                       cell(4, 4, "\x00"s) + cell(1, 5, "") + xlsb_row(3) + cell(3, 0, "\x07"s) + cell(3, 1, "\x2A"s) +
                       cell(3, 2, "\x0F"s) + xlsb_row(4) + formula(9, 0, le_f64(42), "\x1F"s + le_f64(42)) +
                       formula(8, 1, xlsb_wide("from formula"), "\x17"s + le16(12) + utf16("from formula")) +
                       formula(10, 2, "\x01"s, "\x1D\x01"s) + formula(11, 3, "\x24"s, "\x1C\x24"s) + xlsb_row(9) + cell(5, 7, le_f64(7.5));
  // Shared string index 2 on the second sheet is the last entry of the three-string table passed
  // below; shortening that table would leave the index dangling.
  std::vector<XlsbSheetSpec> sheets = {
      {"Values", values, xlsb_rec(176, le32(6) + le32(7) + le32(0) + le32(2)), 0},
      {"Second", xlsb_row(0) + cell(7, 0, le32(2)) + cell(5, 1, le_f64(2)), "", 0},
      {"Hidden", xlsb_row(0) + cell(5, 0, le_f64(99)), "", 1},
  };
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("xlsb_values.xlsb", xlsb_package_of(sheets, {"alpha", "beta \u00e9\u6f22", "gamma"}));
  std::string many;
  for (std::uint32_t r = 0; r < 200; ++r) {
    many += xlsb_row(r);
    // Integer RK values 0 to 999, counted row by row: the last cell (row 199, column 4) holds 999
    // << 2 | 2 = 3,998.
    for (std::uint32_t c = 0; c < 5; ++c) many += cell(2, c, le32(((r * 5 + c) << 2) | 2));
  }
  out.emplace_back("xlsb_grid.xlsb", xlsb_package_of({{"Grid", many}}, {}));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xlsx_binary_samples DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  for (const auto& [name, bytes] : xlsb_fixtures()) write(dir / "xlsb_fixtures", name, bytes);

  // read_xlsb seeds.
  for (const auto& [name, bytes] : xlsb_fixtures()) write(dir / "read_xlsb", name, bytes);
  write(dir / "read_xlsb", "cell_before_row.xlsb", xlsb_package_of({{"S", cell(5, 0, le_f64(1))}}, {}));
  write(dir / "read_xlsb", "unordered_rows.xlsb", xlsb_package_of({{"S", xlsb_row(5) + xlsb_row(2)}}, {}));
  write(dir / "read_xlsb", "isst_without_table.xlsb", xlsb_package_of({{"S", xlsb_row(0) + cell(7, 0, le32(0))}}, {}));
  // Sixty-five records of one type in a row, with nothing after them that closes one.
  write(dir / "read_xlsb", "nested_blocks.xlsb", [] {
    std::string nested;
    for (int i = 0; i < 65; ++i) nested += xlsb_rec(35, "\x01\x02\x03\x04");
    return xlsb_package_of({{"S", xlsb_row(0) + nested}}, {});
  }());
  write(dir / "read_xlsb", "prefixed.xlsb", xlsb_package_of({{"S", ""}}, {}, false, "junk before the package"));

  // read_xls seeds.
  const std::string globals = biff_sst({"one", "two"}) + biff(0x041E, le16(164) + le16(4) + "\x00"s + "0.00") +
                              biff(0x00E0, le16(0) + le16(0)) + biff(0x00E0, le16(0) + le16(164));
  // The values depend on each other and on `globals`: the number cell's format index 1 picks the
  // second 0x00E0 record, RK 0x643 is 400 / 100 = 4, string index 1 is "two", and the formula
  // multiplies the first cell by 2, giving the saved 1.5 * 2 = 3.
  const std::string cells = biff_number(0, 0, 1.5, 1) + biff_rk(0, 1, 0x643) + biff_labelsst(1, 0, 1) +
                            biff_formula(2, 0, ptg_ref(0, 0) + ptg_int(2) + "\x05"s, 3) +
                            biff(0x00E5, le16(1) + le16(4) + le16(5) + le16(0) + le16(1));
  const std::string good = biff_workbook_stream(globals, {{"Data", cells}, {"Second", biff_number(3, 3, 7)}});
  write(dir / "read_xls", "small.xls", xls_file(good));
  write(dir / "read_xls", "book_only.xls", xls_file(good, "Book"));
  write(dir / "read_xls", "encrypted.xls", xls_file(biff_workbook_stream(biff(0x002F, le16(1)), {{"S", ""}})));
  // The stream ends in a 4-byte EOF record, so cutting 3 bytes leaves a single byte of its header.
  write(dir / "read_xls", "truncated.xls", xls_file(good.substr(0, good.size() - 3)));
  // Both counts claim 4,294,967,295 strings and none follows, so a reader cannot reserve memory by
  // the count.
  write(dir / "read_xls", "huge_sst.xls", xls_file(biff_workbook_stream(biff(0x00FC, le32(~0u) + le32(~0u)), {{"S", ""}})));
  // One string announces 65,535 two-byte characters, 131,070 bytes, and the record ends there.
  write(dir / "read_xls", "huge_string.xls",
        xls_file(biff_workbook_stream(biff(0x00FC, le32(1) + le32(1) + le16(0xFFFF) + "\x01"s), {{"S", ""}})));
  write(dir / "read_xls", "worksheet_first.xls", xls_file(biff_bof(0x0010) + biff_eof()));
  // The sheet's position, 2,147,483,647, lies far beyond the end of this short stream.
  write(dir / "read_xls", "sheet_outside.xls",
        xls_file(biff_bof(0x0005) + biff_boundsheet(0x7FFFFFFF, "S") + biff_eof()));
  write(dir / "read_xls", "deep_formula.xls", [] {
    std::string rgce = ptg_int(1);
    for (int i = 0; i < 300; ++i) rgce += "\x15"s;
    return xls_file(biff_workbook_stream({}, {{"S", biff_formula(0, 0, rgce, 1)}}));
  }());

  // biff_records seeds: raw streams.
  write(dir / "biff_records", "globals.bin", good);
  // "abcde" is split across records: "ab" in one-byte characters, then a CONTINUE whose leading
  // option byte switches to two-byte ones for "cde". The second string, an empty one, starts at
  // the next CONTINUE.
  std::string continued = biff(0x00FC, le32(2) + le32(2) + le16(5) + "\x00"s + "ab") + biff(0x003C, "\x01"s + le16('c') + le16('d') + le16('e')) +
                          biff(0x003C, le16(0) + "\x00"s);
  write(dir / "biff_records", "continued_sst.bin", continued);
  std::string many_continue = biff(0x00FC, "x");
  for (int i = 0; i < 70000; ++i) many_continue += biff(0x003C, "");
  write(dir / "biff_records", "many_continues.bin", many_continue);
  // The literal is split so that the hex escape does not swallow "abc", whose letters are hex
  // digits too. The header announces 16 bytes and 3 follow.
  write(dir / "biff_records", "truncated.bin", "\x03\x02\x10\x00" "abc"s);

  // biff_formula seeds: base byte, kind byte, rgce length, rgce, extra.
  const auto formula_seed = [](char kind, const std::string& rgce, const std::string& extra = {}) {
    // The length covers rgce alone; the extra bytes follow uncounted.
    return "\x03"s + std::string(1, kind) + le16(std::uint32_t(rgce.size())) + rgce + extra;
  };
  write(dir / "biff_formula", "sum.bin", formula_seed(0, ptg_int(1) + ptg_int(2) + ptg_funcvar(2, 4)));
  write(dir / "biff_formula", "shared.bin", formula_seed(1, "\x2C"s + le16(0xFFFF) + le16(0xC0FF) + ptg_int(1) + "\x03"s));
  write(dir / "biff_formula", "name3d.bin", formula_seed(2, "\x3B"s + le16(1) + le16(0) + le16(3) + le16(0) + le16(2) + "\x23"s + le32(1) + "\x10"s));
  // The extra data stores dimensions less one, so 1 and 0 mean two columns by one row, matched by
  // two values: the number 1 and the string "x".
  write(dir / "biff_formula", "array.bin", formula_seed(0, "\x20"s + std::string(7, '\0'),
                                                        "\x01"s + le16(0) + "\x01"s + le_f64(1) + "\x02"s + le16(1) + "\x00x"s));
  // Dimensions of 256 columns by 65,536 rows, 16,777,216 values, with none present.
  write(dir / "biff_formula", "big_array.bin", formula_seed(0, "\x20"s + std::string(7, '\0'), "\xFF\xFF\xFF"s));
  // The argument count of 2 includes the name token pushed first, which says what function 255 is
  // to call.
  write(dir / "biff_formula", "udf.bin", formula_seed(0, "\x39"s + le16(3) + le32(2) + ptg_int(1) + ptg_funcvar(2, 255)));
  std::string deep = ptg_int(1);
  for (int i = 0; i < 400; ++i) deep += "\x15"s;
  write(dir / "biff_formula", "deep.bin", formula_seed(0, deep));
  std::string wide;
  // Operands that no operator consumes, so an evaluation stack grows to 5,000 entries.
  for (int i = 0; i < 5000; ++i) wide += "\x16"s;
  write(dir / "biff_formula", "wide.bin", formula_seed(0, wide));
  return 0;
}
