// The reference scan: the rectangles a formula registers and whether it is volatile.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "calc/scan.hpp"
#include "calc/special_forms.hpp"
#include "calc/tests/test_book.hpp"
#include "formula/parser.hpp"
#include "functions/registry.hpp"

namespace quorvel::calc::testing {
namespace {

struct ScanCase {
  const char* formula;
  const char* precedents;  // rectangles in order, "sN!" before those on sheet N
  bool is_volatile;
};

std::string result_text(const ScanResult& r) {
  std::string out;
  for (const SheetRange& range : r.precedents) {
    if (!out.empty()) out += ",";
    out += 's';
    out += std::to_string(range.sheet);
    out += '!';
    out += core::range_ref_to_a1(range.rect());
  }
  return out + (r.is_volatile ? " volatile" : "");
}

std::string scan_text(const TestBook& book, std::string_view formula, std::uint64_t sheet = 0) {
  auto tree = formula::parse_formula(formula);
  EXPECT_TRUE(tree.ok()) << formula;
  if (!tree) return "";
  return result_text(scan_volatile(**tree, sheet, book.wb));
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, Registers) {
  TestBook book;
  book.add_sheet("Sheet2").add_sheet("Sheet3").add_sheet("Sheet4");
  const ScanCase& c = GetParam();
  EXPECT_EQ(scan_text(book, c.formula), std::string(c.precedents) + (c.is_volatile ? " volatile" : "")) << c.formula;
}

// A tree scanned again and again for the cells of its fill group, each time moved otherwise (off the
// grid too, where a reference becomes #REF!), finds what one scan of it finds, whichever cell met
// the tree first.
TEST_P(Scan, RepeatedScansFindTheSame) {
  TestBook book;
  book.add_sheet("Sheet2").add_sheet("Sheet3").add_sheet("Sheet4");
  const ScanCase& c = GetParam();
  auto tree = formula::parse_formula(c.formula);
  ASSERT_TRUE(tree.ok()) << c.formula;
  const TreeShift shifts[] = {{0, 0}, {3, 1}, {-1, 0}, {0, -2}, {1'048'570, 0}, {2, 16'380}, {0, 0}};
  for (std::size_t start = 0; start < std::size(shifts); ++start) {
    RepeatedScans scans;
    ScanResult kept;
    for (std::size_t k = 0; k < std::size(shifts); ++k) {
      const TreeShift& shift = shifts[(start + k) % std::size(shifts)];
      scans.scan_into(**tree, 1, book.wb, kept, shift);
      EXPECT_EQ(result_text(kept), result_text(scan_volatile(**tree, 1, book.wb, shift)))
          << c.formula << " moved by " << shift.rows << "," << shift.cols << " after " << k << " scans";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scan,
    ::testing::Values(
        ScanCase{"SUM(A1:B3)+C5", "s0!A1:B3,s0!C5", false},
        ScanCase{"SUM(Sheet2:Sheet4!A1)", "s1!A1,s2!A1,s3!A1", false},
        ScanCase{"SUM(Sheet4:Sheet2!A1)", "s1!A1,s2!A1,s3!A1", false}, ScanCase{"SUM(Nope!A1)", "", false},
        ScanCase{"sheet2!A1", "s1!A1", false}, ScanCase{"SUM(2:3)", "s0!2:3", false}, ScanCase{"SUM(C:C)", "s0!C:C", false},
        ScanCase{"SUMIF(A1:A10,1,B1)", "s0!B1:B10,s0!A1:A10,s0!B1", false},
        ScanCase{"SUMIF(A1:A10,1)", "s0!A1:A10", false},
        ScanCase{"SUMIF(A1:A10,1,B1048570)", "s0!B1048570:B1048576,s0!A1:A10,s0!B1048570", false},
        ScanCase{"AVERAGEIF(A1:B2,1,Sheet2!C3)", "s1!C3:D4,s0!A1:B2,s1!C3", false},
        ScanCase{"SUMIF(A1:A10,1,INDEX(B:B,1))", "s0!A1:A10,s0!B:B", true},
        ScanCase{"SUMIF(A1:A10,1,5)", "s0!A1:A10", false}, ScanCase{"SUMIF(A1:A10,1,)", "s0!A1:A10", false},
        ScanCase{"A1:INDEX(B1:B10,3)", "s0!A1:B10,s0!A1,s0!B1:B10", false},
        // The rectangle between two references is registered along with its ends.
        ScanCase{"SUM(A1:A2:C3)", "s0!A1:C3,s0!A1:A2,s0!C3", false},
        ScanCase{"(A1):(Sheet2!B2)", "s0!A1,s1!B2,s0!A1,s1!B2", false},
        ScanCase{"TODAY()+A1", "s0!A1", true}, ScanCase{"RAND()", "", true}, ScanCase{"OFFSET(A1,1,1)", "s0!A1", true},
        ScanCase{"INDIRECT(\"A1\")", "", true}, ScanCase{"CELL(\"row\")", "", true}, ScanCase{"INFO(\"x\")", "", true},
        ScanCase{"Rate*2", "", true}, ScanCase{"SUM(Table1[Amount])", "", true}, ScanCase{"MYFUNC(1)", "", true},
        ScanCase{"LET(x,1,x)", "", true}, ScanCase{"IF(A1,ROW(),TRIMRANGE(B:B))", "s0!A1,s0!B:B", false},
        ScanCase{"ABS(A1)", "s0!A1", false}));

// The table of special forms against the registry: names are distinct and upper case, a row without
// help texts is a registry function (whose texts the help lists), and every function the registry
// flags volatile scans as volatile without a row of its own.
TEST(SpecialForms, AgreeWithTheRegistry) {
  std::set<std::string_view> names;
  for (const SpecialForm& f : SPECIAL_FORMS) {
    SCOPED_TRACE(std::string(f.name));
    EXPECT_TRUE(names.insert(f.name).second);
    EXPECT_EQ(functions::normalize_function_name(f.name), f.name);
    EXPECT_EQ(find_special_form(f.name), &f);
    if (f.signature.empty()) {
      EXPECT_NE(functions::find_function(f.name), nullptr);
      EXPECT_TRUE(f.category.empty() && f.help.empty());
    } else {
      EXPECT_TRUE(f.signature.starts_with(std::string(f.name) + "("));
      EXPECT_NE(f.form, Form::None);
      EXPECT_FALSE(f.category.empty() || f.help.empty());
    }
  }
  TestBook book;
  for (const functions::FunctionEntry& entry : functions::all_functions()) {
    if ((entry.flags & functions::FN_VOLATILE) == 0) continue;
    EXPECT_EQ(find_special_form(entry.name), nullptr) << entry.name;
    EXPECT_EQ(scan_text(book, std::string(entry.name) + "()"), " volatile") << entry.name;
  }
}

}  // namespace
}  // namespace quorvel::calc::testing
