/*
 * Checks how BIFF formula tokens become expressions, by building token bytes by hand and comparing
 * the printed A1 text. Most tests go through decode(), which supplies one fixed set of sheets,
 * names and links and folds both outcomes, a formula or a refusal, into a single string. Tokens
 * come in postfix order, operands before their operator, and array values travel in a separate
 * string of extra data. The row, column and formula kind passed along decide how relative
 * references and failed names are read. The last test looks at the function table and the clean-up
 * of function names without decoding anything.
 */
#include "xlsx/xls/formula.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "formula/printer.hpp"
#include "xlsx/tests/binary_workbook_builder.hpp"

namespace quorvel::xlsx::xls_formula_test {
namespace {

using testing::le16;
using testing::le32;
using testing::le_f64;
using testing::ptg_area;
using testing::ptg_func;
using testing::ptg_funcvar;
using testing::ptg_int;
using testing::ptg_ref;
using namespace std::string_literals;

BiffNameContext context() {
  BiffNameContext c;
  c.sheet_names = {"Data", "Two words", "Chart1"};
  // Tokens number these names from one: 1 is Total, 2 is the empty text, 3 is Broken. name_failed
  // runs parallel to this list, so a name added here needs a flag at the same position.
  c.name_texts = {"Total", "", "Broken", "_xlfn.IFERROR", "_XLFN.IFERROR"};
  c.name_failed = {false, false, true, false, false};
  // Book 0 is the workbook itself, book 1 holds add-in function names and book 2 stands for
  // another workbook. The links below refer to them by this position.
  c.supbooks = {SupBook{{}, true, false}, SupBook{{"MYADDIN", "_xlfn.IFERROR"}, false, true},
                SupBook{{"far"}, false, false}};
  // An entry is book, first sheet, last sheet, and tokens pick it by zero-based position. Entry 0
  // gives Data, entry 1 the span 'Data:Two words', and entry 2 a deleted sheet that prints as
  // #REF!. Entry 3 leads to the add-in, entry 4 to the other workbook, and entry 5 names book 7,
  // which does not exist, to reach the missing workbook refusal.
  c.externsheets = {XtiEntry{0, 0, 0}, XtiEntry{0, 0, 1}, XtiEntry{0, 0xFFFF, 0xFFFF}, XtiEntry{1, 0xFFFE, 0xFFFE},
                    XtiEntry{2, 0, 0}, XtiEntry{7, 0, 0}};
  return c;
}

// The printed formula, or "reason: ..." for a refusal.
std::string decode(const std::string& rgce, const std::string& extra = {}, std::uint32_t row = 0,
                   std::uint32_t col = 0, BiffFormulaKind kind = BiffFormulaKind::CellFormula) {
  const BiffNameContext ctx = context();
  const BiffDecoded d = decode_biff_formula(rgce, extra, row, col, kind, ctx);
  // The reason is tested first because std::get on the expression would throw for a refusal.
  if (const auto* reason = std::get_if<std::string_view>(&d)) return "reason: " + std::string(*reason);
  return formula::print_formula_a1(*std::get<formula::ExprPtr>(d));
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string SUB = "\x04"s;
const std::string PAREN = "\x15"s;
// Token 0x23 is followed by a four-byte name number that counts from one, hence Total for 1.
const std::string NAME1 = "\x23"s + le32(1);
const std::string NAME4 = "\x23"s + le32(4);
const std::string NAME5 = "\x23"s + le32(5);

TEST(BiffFormulaTest, TokensOperatorsAndFunctions) {
  struct Case {
    const char* what;
    std::string rgce;
    std::string want;
  };
  // Operands are pushed and operators pop them, so 1, 2, SUB prints 1-2 and a second operand left
  // at the end is an error. Bits 0x20 and 0x40 hold the operand class: 0x44 and 0x64 read as the
  // same reference token as 0x24, and so does 0xA4 with bit 7 set, but 0x84 has both class bits
  // clear and is unknown. For function 255 the argument count includes the name pushed first, so a
  // count of 3 gives IFERROR two arguments.
  const std::vector<Case> cases = {
      {"empty", "", "reason: malformed formula (operand missing)"},
      {"subtraction order", ptg_int(1) + ptg_int(2) + SUB, "1-2"},
      {"negation", ptg_int(5) + "\x13"s, "-5"},
      {"percent and plus", ptg_int(5) + "\x14"s + "\x12"s, "+5%"},
      {"unused operands", ptg_int(1) + ptg_int(2), "reason: malformed formula (unused operands)"},
      {"operator short", ptg_int(1) + "\x03"s, "reason: malformed formula (operand missing)"},
      {"value class ref", ptg_ref(0, 0, false, false, 0x44), "$A$1"},
      {"array class ref", ptg_ref(0, 1, true, true, 0x64), "B1"},
      {"bit 7 ref", ptg_ref(0, 0, false, false, char(0xA4)), "$A$1"},
      {"class bits clear", ptg_ref(0, 0, false, false, char(0x84)), "reason: unknown formula token"},
      {"SUM fixed", ptg_int(1) + ptg_func(4), "reason: unknown function argument count"},
      {"SUM varying", ptg_int(1) + ptg_int(2) + ptg_int(3) + ptg_funcvar(3, 4), "SUM(1,2,3)"},
      {"DATE short", ptg_int(1) + ptg_int(2) + ptg_func(65), "reason: malformed formula (argument missing)"},
      {"DATE", ptg_int(2024) + ptg_int(1) + ptg_int(31) + ptg_func(65), "DATE(2024,1,31)"},
      {"PI no args", ptg_func(19), "PI()"},
      {"unknown function", ptg_func(202), "reason: unknown function"},
      {"macro command", ptg_funcvar(0, 0x8001), "reason: macro sheet commands"},
      {"user function", NAME4 + ptg_int(1) + ptg_int(0) + ptg_funcvar(3, 255), "IFERROR(1,0)"},
      {"user function through ref", ptg_ref(0, 0) + ptg_int(1) + ptg_funcvar(2, 255),
       "reason: function call through an expression"},
      {"user function no args", ptg_funcvar(0, 255), "reason: malformed function call"},
      {"attr sum", ptg_area(0, 3, 0, 0) + "\x19\x10"s + le16(0), "SUM($A$1:$A$4)"},
      {"attr space", ptg_int(1) + "\x19\x40"s + le16(0x0100) + ptg_int(2) + "\x03"s, "1+2"},
      {"attr choose", ptg_int(1) + "\x19\x04"s + le16(1) + le16(4) + le16(8), "1"},
      {"string", "\x17\x03\x00"s + "abc", "\"abc\""},
      {"string short", "\x17\x05\x00"s + "abc", "reason: truncated formula"},
      {"bool", "\x1D\x01"s, "TRUE"},
      {"error NA", "\x1C\x2A"s, "#N/A"},
      {"error unknown", "\x1C\x2C"s, "reason: unknown error constant"},
      {"number", "\x1F"s + le_f64(2.5), "2.5"},
      {"number nan", "\x1F"s + le_f64(std::nan("")), "reason: invalid number constant"},
      {"exp", "\x01"s + le16(0) + le16(0), "reason: nested shared or array formula reference"},
      {"table", "\x02"s + le16(0) + le16(0), "reason: what-if data tables"},
      {"natural language", "\x18\x01"s, "reason: natural-language formulas"},
      {"truncated ref", "\x24\x00"s, "reason: truncated formula"},
      {"name", NAME1, "Total"},
      {"name zero", "\x23"s + le32(0), "reason: reference to a missing defined name"},
      {"name empty", "\x23"s + le32(2), "reason: reference to a missing defined name"},
      {"name failed", "\x23"s + le32(3), "reason: defined names Quorvel skipped"},
      {"namex addin", "\x39"s + le16(3) + le32(1), "MYADDIN"},
      {"namex missing link", "\x39"s + le16(9) + le32(1), "reason: reference to a missing name link"},
      {"namex missing book", "\x39"s + le16(5) + le32(1), "reason: reference to a missing workbook link"},
      {"namex external", "\x39"s + le16(4) + le32(1), "reason: names in other workbooks (external links)"},
      {"namex zero", "\x39"s + le16(3) + le32(0), "reason: invalid name index"},
      {"namex beyond", "\x39"s + le16(3) + le32(3), "reason: reference to a missing name"},
      {"whole columns", ptg_area(0, 65535, 0, 255), "$A:$IV"},
      {"one column", ptg_area(0, 65535, 2, 2), "$C:$C"},
      {"whole rows", ptg_area(4, 9, 0, 255), "$5:$10"},
      {"area", ptg_area(1, 2, 3, 4), "$D$2:$E$3"},
      {"ref error", "\x2A"s + le32(0), "#REF!"},
      {"area error 3d", "\x3D"s + std::string(10, '\0'), "#REF!"},
      {"ref3d one", "\x3A"s + le16(0) + le16(0) + le16(0), "Data!$A$1"},
      {"ref3d span", "\x3A"s + le16(1) + le16(0) + le16(0), "'Data:Two words'!$A$1"},
      {"ref3d deleted", "\x3A"s + le16(2) + le16(0) + le16(0), "#REF!"},
      {"ref3d missing link", "\x3A"s + le16(9) + le16(0) + le16(0), "reason: reference to a missing sheet link"},
      {"ref3d other book", "\x3A"s + le16(3) + le16(0) + le16(0),
       "reason: references to other workbooks (external links)"},
      {"unknown token", "\x1A"s, "reason: unknown formula token"},
      {"mem area", "\x26"s + le32(0) + le16(5) + ptg_ref(0, 0, false, false), "$A$1"},
  };
  for (const auto& c : cases) {
    // The 42 zero bytes serve as extra data for every case. The mem area token keeps a counted
    // list there in BIFF8, and zeros make that count 0; the other tokens in the table must give
    // the same result whether or not such bytes follow.
    EXPECT_EQ(decode(c.rgce, std::string(2, '\0') + std::string(40, '\0')), c.want) << c.what;
  }
}

// Looks at the call node itself instead of the printed text. NAME4 with a lower-case _xlfn. prefix
// becomes IFERROR in the table above, while the upper-case spelling has to survive.
TEST(BiffFormulaTest, UserFunctionNamesKeepAnUpperCasePrefix) {
  const BiffNameContext ctx = context();
  const BiffDecoded d = decode_biff_formula(NAME5 + ptg_int(1) + ptg_funcvar(2, 255), {}, 0, 0,
                                            BiffFormulaKind::CellFormula, ctx);
  ASSERT_TRUE(std::holds_alternative<formula::ExprPtr>(d));
  const auto* call = std::get<formula::ExprPtr>(d)->as<formula::Expr::Call>();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->name, "_XLFN.IFERROR");
  // The token says 2 operands; one is the function name, which leaves one argument.
  EXPECT_EQ(call->args.size(), 1u);
}

TEST(BiffFormulaTest, LimitsOfSizeAndDepth) {
  // 255 parentheses over one number decode (depth 256); 256 are one too many.
  EXPECT_EQ(decode(ptg_int(1) + repeat(PAREN, 255)).substr(0, 4), repeat("(", 4));
  EXPECT_EQ(decode(ptg_int(1) + repeat(PAREN, 256)), "reason: formula nested too deeply");
  // Exactly 16,384 bytes are decoded (and fail on their content); one more is refused unread.
  const std::string attr_space = "\x19\x40"s + le16(0);
  // The integer takes 3 bytes and an attr space 4, so 4,095 of them reach 16,383 and a single 0x16
  // fills the last byte. That byte is a missing-argument operand, which leaves two operands and
  // causes the error expected below.
  std::string exact = ptg_int(7);
  while (exact.size() + 4 <= BIFF_MAX_RGCE) exact += attr_space;
  exact += std::string(BIFF_MAX_RGCE - exact.size(), '\x16');
  ASSERT_EQ(exact.size(), BIFF_MAX_RGCE);
  EXPECT_EQ(decode(exact), "reason: malformed formula (unused operands)");
  // The length is checked before the content, so the reason changes although the extra byte is
  // more of the same.
  EXPECT_EQ(decode(exact + "\x16"s), "reason: formula too long");
}

TEST(BiffFormulaTest, RelativeReferencesAndBases) {
  // PtgRefN row 0xFFFF (relative) at base row 10 is row 9; column 0xFF at base column 0 is IV.
  EXPECT_EQ(decode("\x2C"s + le16(0xFFFF) + le16(0xC000 | 0xFF), {}, 10, 0, BiffFormulaKind::SharedFormula), "IV10");
  // Shared formulas store offsets from the base cell: row 4 + 1 is index 5, column 2 + 1 is index
  // 3, giving D6. The top two bits of 0xC001 mark row and column as relative, and the low byte is
  // the column.
  EXPECT_EQ(decode("\x2C"s + le16(1) + le16(0xC001), {}, 4, 2, BiffFormulaKind::SharedFormula), "D6");
  // PtgRef3d keeps its stored position for a cell formula but marks the parts relative.
  EXPECT_EQ(decode("\x3A"s + le16(0) + le16(3) + le16(0xC002), {}, 10, 10, BiffFormulaKind::CellFormula), "Data!C4");
  // With the base at A1 an offset and a position are the same number, so row 3 and column 2 give
  // C4.
  EXPECT_EQ(decode("\x3A"s + le16(0) + le16(3) + le16(0xC002), {}, 0, 0, BiffFormulaKind::NameFormula), "Data!C4");
  // A name whose own formula failed still decodes inside another name.
  EXPECT_EQ(decode("\x23"s + le32(3), {}, 0, 0, BiffFormulaKind::NameFormula), "Broken");
}

TEST(BiffFormulaTest, ArrayConstants) {
  // The token is a placeholder of one byte and seven unused ones; the size and the values are read
  // from the extra data.
  const std::string token = "\x20"s + std::string(7, '\0');
  // Sizes are stored minus one, columns in one byte and rows in two, so head(1, 1) announces 2 x 2
  // values.
  const auto head = [](std::uint8_t cols_minus_1, std::uint16_t rows_minus_1) {
    return std::string(1, char(cols_minus_1)) + le16(rows_minus_1);
  };
  // Values follow row by row, each led by a type byte. Number, boolean and error fill eight bytes
  // after it, while the empty string has just its count and option byte. The s suffix keeps the
  // zero bytes, at which a plain char pointer would end.
  const std::string values = "\x01"s + le_f64(1) + "\x02"s + le16(0) + "\x00"s + "\x04\x01"s + std::string(7, '\0') +
                             "\x10\x07"s + std::string(7, '\0');
  EXPECT_EQ(decode(token, head(1, 1) + values), "{1,\"\";TRUE,#DIV/0!}");
  EXPECT_EQ(decode(token, head(0, 0) + "\x03"s), "reason: unknown array constant value");
  EXPECT_EQ(decode(token, head(0, 0) + "\x01"s + "abc"), "reason: truncated formula");
  // 256 x 256 values are allowed (the extra data is cut short, so it fails on truncation); 256 x 257 are not.
  EXPECT_EQ(decode(token, head(255, 255)), "reason: truncated formula");
  // 256 x 257 is 65,792 values. No values follow the head, so getting this reason and not
  // truncation proves that the size is checked first.
  EXPECT_EQ(decode(token, head(255, 256)), "reason: array constant too large");
}

TEST(BiffFormulaTest, FunctionTable) {
  EXPECT_EQ(std::string(find_biff_function(0)->name), "COUNT");
  EXPECT_EQ(std::string(find_biff_function(379)->name), "RTD");
  EXPECT_EQ(find_biff_function(65)->fixed_args, 3);
  // 255 marks a varying argument count, which is why SUM through the fixed-count token is refused
  // above.
  EXPECT_EQ(find_biff_function(4)->fixed_args, 255);
  // These numbers have no entry and must give null, not a neighbour. 255 is among them because
  // user functions take their name from the operands.
  for (const std::uint16_t missing : {202, 203, 217, 218, 249, 250, 255, 333, 380}) {
    EXPECT_EQ(find_biff_function(missing), nullptr) << missing;
  }
  // A lower-case _xlfn. or _xlws. prefix is dropped and the rest is put in upper case. Without the
  // dot, or in upper case, the prefix counts as part of the name.
  EXPECT_EQ(user_function_name("_xlfn.iferror"), "IFERROR");
  EXPECT_EQ(user_function_name("_xlws.sort"), "SORT");
  EXPECT_EQ(user_function_name("_XLFN.x"), "_XLFN.X");
  EXPECT_EQ(user_function_name("_xlfn"), "_XLFN");
}

}  // namespace
}  // namespace quorvel::xlsx::xls_formula_test
