// Column records, data validation, autofilters, sheet protection and editable ranges as the
// worksheet reader takes them from a part.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "xlsx/read_sheet.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx {
namespace {

using testing::one_sheet;
using testing::read_ok;
using testing::worksheet;

// The content goes on either side of an empty row list: worksheet() takes rows, then what follows
// them, then what precedes them, so the two strings are passed in swapped order. The sheet is
// returned as a copy because the workbook that holds it ends with this call.
model::Sheet read_sheet_xml(const std::string& before, const std::string& after, ImportWarnings* warnings = nullptr,
                            const std::string& styles = {}) {
  testing::PackageSpec def = one_sheet(worksheet("", after, before));
  // With no styles given, whatever styles the package spec starts with stay in place.
  if (!styles.empty()) def.styles = styles;
  auto out = read_ok(testing::build_package(def));
  // Taken before the empty-workbook return, so a caller gets the warnings even when no sheet came
  // out.
  if (warnings != nullptr) *warnings = out.warnings;
  // A workbook without sheets yields a blank Sheet, so a test fails on its expectations instead of
  // indexing an empty list.
  if (out.workbook.sheets.empty()) return model::Sheet{};
  return *out.workbook.sheets[0];
}

// The parse result is dereferenced unchecked, so pass only text that is a valid A1 reference.
core::RangeRef range(std::string_view a1) { return *core::parse_a1(a1); }

// File columns count from 1 and the stored keys from 0, so the record for column 1 is looked up as
// key 0.
TEST(ReaderColumns, RecordsWidthsStylesAndSkips) {
  const model::Sheet s = read_sheet_xml(
      "<cols><col min=\"3\" max=\"20000\" hidden=\"1\"/>"
      "<col min=\"1\" max=\"1\" width=\"20\" customWidth=\"1\" outlineLevel=\"9\" collapsed=\"1\"/>"
      "<col min=\"2\" max=\"2\" width=\"9.140625\"/>"  // the default width only: not stored
      "<col min=\"0\" max=\"4\" hidden=\"1\"/><col min=\"5\" max=\"4\" hidden=\"1\"/><col max=\"4\" hidden=\"1\"/>"
      "</cols>",
      "");
  const auto& cols = s.cols.get();
  // The first record is cut at the last column: 3 to 20000 becomes keys 2 to 16383, which is 16384
  // - 2 = 16382 columns. Key 0 adds one more. Key 1 stays absent, since a default width alone
  // stores nothing.
  EXPECT_EQ(cols.size(), 16384u - 2u + 1u);
  EXPECT_FALSE(cols.contains(1));
  ASSERT_TRUE(cols.contains(0));
  // The width of 20 characters becomes 20 * 7 = 140 pixels.
  EXPECT_EQ(cols.at(0).size, std::optional<float>(140.0f));
  // An outline level of 9 is held to the highest level, 7.
  EXPECT_EQ(cols.at(0).outline, 7);
  EXPECT_TRUE(cols.at(0).collapsed);
  // The record with min 0 and max 4 would have hidden this column had it been applied. A zero min,
  // a min above max and a missing min each void the whole record.
  EXPECT_FALSE(cols.at(0).hidden);
  EXPECT_TRUE(cols.at(2).hidden);
  EXPECT_TRUE(cols.at(16383).hidden);

  // A later record of a column replaces an earlier one, within one element and across elements.
  const model::Sheet t = read_sheet_xml(
      "<cols><col min=\"2\" max=\"6\" hidden=\"1\"/><col min=\"4\" max=\"4\" width=\"20\" customWidth=\"1\"/>"
      "<col min=\"1\" max=\"3\" outlineLevel=\"2\"/><col min=\"5\" max=\"5\"/></cols>"
      "<cols><col min=\"6\" max=\"7\" collapsed=\"1\"/></cols>",
      "");
  // The records are flattened to tuples so that one comparison covers keys, values and order; a
  // column that should be absent fails it as well as a wrong value.
  std::vector<std::tuple<std::uint32_t, bool, std::uint8_t, bool, std::optional<float>>> got;
  for (const auto& [col, info] : t.cols.get())
    got.emplace_back(col, info.hidden, info.outline, info.collapsed, info.size);
  using Row = std::tuple<std::uint32_t, bool, std::uint8_t, bool, std::optional<float>>;
  // Replacement is by whole record, not attribute by attribute: column 4 gets its width and loses
  // the earlier hidden flag, and columns 2 and 3 become outlined but visible. The bare record for
  // column 5 carries nothing to store, so key 4 keeps its hidden flag. Column 6 takes the record
  // of the second element.
  EXPECT_EQ(got, (std::vector<Row>{{0, false, 2, false, std::nullopt},
                                   {1, false, 2, false, std::nullopt},
                                   {2, false, 2, false, std::nullopt},
                                   {3, false, 0, false, 140.0f},
                                   {4, true, 0, false, std::nullopt},
                                   {5, false, 0, true, std::nullopt},
                                   {6, false, 0, true, std::nullopt}}));
}

// A lowered reach gives the records to the columns before it only, the later records of a column
// still replacing the earlier ones; put back, a record over the whole width reaches every column.
TEST(ReaderColumns, ReachLoweredForTests) {
  const std::string cols = "<cols><col min=\"1\" max=\"16384\" hidden=\"1\"/><col min=\"3\" max=\"9\" outlineLevel=\"2\"/>"
                           "<col min=\"7\" max=\"7\" collapsed=\"1\"/></cols>";
  // Stops the test if the reach has already been changed, since the later checks assume they start
  // from the full width.
  ASSERT_EQ(column_record_reach(), 16384u);
  // The reach is a setting outside this test that lasts until it is set again. Avoid an ASSERT
  // between here and the call that restores it: an early return would leave later tests reading
  // eight columns.
  set_column_record_reach(8);
  const model::Sheet lowered = read_sheet_xml(cols, "");
  set_column_record_reach(0);  // at least one column
  EXPECT_EQ(column_record_reach(), 1u);
  // A value over the grid width (1048576) is held to 16384, and this same call puts the full reach
  // back for the reads that follow.
  set_column_record_reach(1u << 20);
  EXPECT_EQ(column_record_reach(), 16384u);
  std::vector<std::tuple<std::uint32_t, bool, std::uint8_t, bool>> got;
  for (const auto& [col, info] : lowered.cols.get()) got.emplace_back(col, info.hidden, info.outline, info.collapsed);
  using Row = std::tuple<std::uint32_t, bool, std::uint8_t, bool>;
  // With a reach of 8 the keys end at 7. Key 6 is column 7, where the third record replaces the
  // second, so its outline returns to 0. Column 9, the end of the second record, is past the
  // reach.
  EXPECT_EQ(got, (std::vector<Row>{{0, true, 0, false}, {1, true, 0, false}, {2, false, 2, false}, {3, false, 2, false},
                                   {4, false, 2, false}, {5, false, 2, false}, {6, false, 0, true}, {7, false, 2, false}}));
  const model::Sheet whole = read_sheet_xml(cols, "");
  EXPECT_EQ(whole.cols.size(), 16384u);
  EXPECT_TRUE(whole.cols.get().at(16383).hidden);
  // Key 8 is column 9, which the lowered reach had left out, so this shows that the second record
  // now runs to its end.
  EXPECT_EQ(whole.cols.get().at(8).outline, 2);
}

TEST(ReaderValidation, KindsSourcesAndFlags) {
  struct Case {
    std::string xml;
    model::ValidationKind kind;
    // The expected text shows how sources are normalised: a quoted list stays as written, a
    // reference used as a list gains a leading equals sign, a number is trimmed of spaces, and a
    // custom formula loses its _xlfn. prefix but gains no equals sign.
    std::string f1;
    std::optional<std::string> f2;
    // The file attribute has the opposite sense: showDropDown set to 1 hides the arrow, so the
    // model flag is false, and leaving it out gives true.
    bool dropdown;
  };
  const Case cases[] = {
      {"<dataValidation type=\"list\" sqref=\"A1\"><formula1>\"a,b,c\"</formula1></dataValidation>",
       model::ValidationKind::List, "\"a,b,c\"", std::nullopt, true},
      {"<dataValidation type=\"list\" showDropDown=\"1\" sqref=\"A1\"><formula1>$A$1:$A$5</formula1></dataValidation>",
       model::ValidationKind::List, "=$A$1:$A$5", std::nullopt, false},
      {"<dataValidation type=\"whole\" operator=\"between\" sqref=\"A1\"><formula1> 1 </formula1>"
       "<formula2>10</formula2></dataValidation>",
       model::ValidationKind::Whole, "1", "10", true},
      {"<dataValidation type=\"custom\" sqref=\"A1\"><formula1>_xlfn.XLOOKUP(1,B:B,C:C)</formula1></dataValidation>",
       model::ValidationKind::Custom, "XLOOKUP(1,B:B,C:C)", std::nullopt, true},
      {"<dataValidation type=\"bogus\" sqref=\"A1\"/>", model::ValidationKind::Any, "", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const model::Sheet s = read_sheet_xml("", "<dataValidations>" + c.xml + "</dataValidations>");
    // The unknown type is kept too, as a rule of kind Any, so every case must yield exactly one
    // validation.
    ASSERT_EQ(s.validations.size(), 1u) << c.xml;
    const model::Validation& v = s.validations[0];
    EXPECT_EQ(v.kind, c.kind) << c.xml;
    EXPECT_EQ(v.f1, c.f1) << c.xml;
    EXPECT_EQ(v.f2, c.f2) << c.xml;
    EXPECT_EQ(v.in_cell_dropdown, c.dropdown) << c.xml;
  }
}

TEST(ReaderValidation, MessagesRangesAndTheExtensionForm) {
  const model::Sheet s = read_sheet_xml(
      "",
      "<dataValidations><dataValidation type=\"decimal\" operator=\"greaterThan\" allowBlank=\"1\" "
      "showInputMessage=\"1\" showErrorMessage=\"1\" errorStyle=\"warning\" promptTitle=\"PT\" prompt=\"P\" "
      "errorTitle=\"ET\" error=\"E\" sqref=\"A1:A10 junk C3\"><formula1>0</formula1></dataValidation>"
      "<dataValidation type=\"list\" sqref=\"junk\"/></dataValidations>"
      "<extLst><ext uri=\"x\"><dataValidations><dataValidation type=\"list\"><formula1><f>Lists!$A$1:$A$3</f>"
      "</formula1><sqref>D1:D4</sqref></dataValidation></dataValidations></ext></extLst>");
  // Three records go in and two come out: the one whose sqref holds nothing readable is dropped,
  // as it would apply to no cell.
  ASSERT_EQ(s.validations.size(), 2u);
  const model::Validation& v = s.validations[0];
  // One bad word in sqref costs only itself; the ranges on both sides of it are kept in file
  // order.
  EXPECT_EQ(v.ranges, (std::vector<core::RangeRef>{range("A1:A10"), range("C3")}));
  EXPECT_EQ(v.op, model::CompareOp::Greater);
  EXPECT_TRUE(v.allow_blank && v.show_input && v.show_error);
  EXPECT_EQ(v.error_style, model::ErrorStyle::Warning);
  EXPECT_EQ(std::vector<std::string>({v.input_title, v.input_message, v.error_title, v.error_message}),
            std::vector<std::string>({"PT", "P", "ET", "E"}));
  // In the extension form the formula and the ranges sit in child elements instead of text and an
  // attribute. The result is normalised like the plain form, with the leading equals sign.
  EXPECT_EQ(s.validations[1].f1, "=Lists!$A$1:$A$3");
  EXPECT_EQ(s.validations[1].ranges, std::vector<core::RangeRef>{range("D1:D4")});
  EXPECT_FALSE(s.validations[1].allow_blank);
}

TEST(ReaderFilters, CriteriaByColumn) {
  // One differential format with a red font and a green fill, so a colour filter shows by its
  // colour which of the two it took. The leading FF of each value is the alpha byte, which the
  // expected colours leave out.
  const std::string styles = "<styleSheet xmlns=\"" + std::string(testing::NS_MAIN) +
                             "\"><dxfs count=\"1\"><dxf><font><color rgb=\"FFFF0000\"/></font><fill><patternFill "
                             "patternType=\"solid\"><fgColor rgb=\"FF00FF00\"/></patternFill></fill></dxf></dxfs>"
                             "</styleSheet>";
  struct Case {
    std::string column;
    // No value means that the column yields no criterion, while the filter itself must still be
    // there.
    std::optional<model::FilterCriterion> want;
  };
  // The first case has two kinds in one column, and the value list wins over the top-10 element
  // after it; its entry without a value is skipped. Custom filters take the first two conditions,
  // and a missing operator means equals. A top-10 count of -5 becomes 0 and a missing one 10.
  // Format index 1 is past the single format in the styles, so it gives nothing.
  const Case cases[] = {
      {"<filters blank=\"1\"><filter val=\"a\"/><filter/><filter val=\"b\"/></filters><top10 val=\"3\"/>",
       model::FilterValues{{"a", "b"}, true}},
      {"<customFilters/>", std::nullopt},
      {"<customFilters and=\"1\"><customFilter operator=\"greaterThan\" val=\"5\"/><customFilter val=\"x*\"/>"
       "<customFilter val=\"ignored\"/></customFilters>",
       model::FilterCustom{{">", "5"}, model::FilterCondition{"=", "x*"}, true}},
      {"<top10 top=\"0\" percent=\"1\" val=\"-5\"/>", model::FilterTop10{true, true, 0}},
      {"<top10/>", model::FilterTop10{false, false, 10}},
      {"<dynamicFilter type=\"belowAverage\"/>", model::FilterAboveAverage{false}},
      {"<dynamicFilter type=\"today\"/>", std::nullopt},
      {"<colorFilter dxfId=\"0\"/>", model::FilterFillColor{model::Color::from_rgb(0x00FF00)}},
      {"<colorFilter dxfId=\"0\" cellColor=\"0\"/>", model::FilterFontColor{model::Color::from_rgb(0xFF0000)}},
      {"<colorFilter dxfId=\"1\"/>", std::nullopt},
      {"<iconFilter iconSet=\"3Arrows\" iconId=\"2\"/>", model::FilterIcon{"3Arrows", 2}},
      {"<iconFilter/>", std::nullopt},
  };
  for (const Case& c : cases) {
    ImportWarnings w;
    const model::Sheet s = read_sheet_xml(
        "", "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\">" + c.column + "</filterColumn></autoFilter>", &w,
        styles);
    // A criterion that cannot be used must not take the filter's range with it.
    ASSERT_TRUE(s.autofilter.has_value()) << c.column;
    EXPECT_EQ(s.autofilter->range, range("A1:C9"));
    if (!c.want) {
      EXPECT_TRUE(s.autofilter->criteria.empty()) << c.column;
      continue;
    }
    ASSERT_EQ(s.autofilter->criteria.size(), 1u) << c.column;
    // The range starts at column A, so colId 1 is also key 1 of the sheet.
    EXPECT_EQ(s.autofilter->criteria[0].column, 1u);
    EXPECT_EQ(s.autofilter->criteria[0].criterion, *c.want) << c.column;
  }
  ImportWarnings w;
  read_sheet_xml("",
                 "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"0\"><dynamicFilter type=\"today\"/>"
                 "</filterColumn></autoFilter>",
                 &w);
  // A date filter is dropped with a notice, so the loss is reported and not only visible as an
  // empty criteria list.
  EXPECT_TRUE(testing::has_warning(w, "date filters in AutoFilters are not supported"));
  // A filter without a ref covers no cells and is not created at all.
  EXPECT_FALSE(read_sheet_xml("", "<autoFilter/>").autofilter.has_value());
}

TEST(ReaderProtection, FlagsAndPasswordForms) {
  // Permission attributes alone do not protect a sheet; the sheet attribute has to be present and
  // on.
  EXPECT_FALSE(read_sheet_xml("", "<sheetProtection formatCells=\"0\"/>").protection.has_value());
  EXPECT_FALSE(read_sheet_xml("", "<sheetProtection sheet=\"0\"/>").protection.has_value());

  const model::Sheet s =
      read_sheet_xml("",
                     "<sheetProtection sheet=\"1\" password=\"CC1A\" formatCells=\"0\" formatRows=\"1\" sort=\"0\" "
                     "selectLockedCells=\"1\" autoFilter=\"0\"/>");
  ASSERT_TRUE(s.protection.has_value());
  const model::SheetProtection& p = *s.protection;
  // Four hexadecimal digits are read as the 16-bit legacy hash, so the text CC1A is the number
  // 0xCC1A.
  EXPECT_EQ(p.password, (model::PasswordHash{model::PasswordHash::Legacy{0xCC1A}}));
  EXPECT_FALSE(p.password_hash.has_value());
  // In the file a 1 locks the action and in the model true allows it, so each flag is inverted:
  // formatCells 0 gives true and formatRows 1 gives false. Left out, formatColumns counts as
  // locked, whereas selectUnlockedCells counts as allowed.
  EXPECT_TRUE(p.format_cells);
  EXPECT_FALSE(p.format_rows);
  EXPECT_FALSE(p.format_columns);
  EXPECT_TRUE(p.sort);
  EXPECT_TRUE(p.autofilter);
  EXPECT_FALSE(p.select_locked);
  EXPECT_TRUE(p.select_unlocked);

  struct Case {
    std::string attrs;
    std::optional<model::PasswordHash> want;
  };
  // An unreadable legacy hash still means that there was a password: CG1A is not hexadecimal and
  // 10000 is 65536, one more than 16 bits hold, so both give an empty iterated hash and not
  // nullopt. A sign, leading zeros and lower case are accepted. A spin count that is not a number
  // becomes 0 while the hash value is kept.
  const Case cases[] = {
      {"", std::nullopt},
      {"password=\"+00ff\"", model::PasswordHash{model::PasswordHash::Legacy{0xFF}}},
      {"password=\"CG1A\"", model::PasswordHash{model::PasswordHash::Iterated{}}},
      {"password=\"10000\"", model::PasswordHash{model::PasswordHash::Iterated{}}},
      {"algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" spinCount=\"100000\"",
       model::PasswordHash{model::PasswordHash::Iterated{"SHA-512", "aGFzaA==", "c2FsdA==", 100000}}},
      {"hashValue=\"aGFzaA==\" spinCount=\"x\"",
       model::PasswordHash{model::PasswordHash::Iterated{"", "aGFzaA==", "", 0}}},
  };
  for (const Case& c : cases) {
    const model::Sheet t = read_sheet_xml("", "<sheetProtection sheet=\"1\" " + c.attrs + "/>");
    ASSERT_TRUE(t.protection.has_value());
    EXPECT_EQ(t.protection->password, c.want) << c.attrs;
  }
}

TEST(ReaderProtection, EditableRanges) {
  const model::Sheet s =
      read_sheet_xml("",
                     "<protectedRanges><protectedRange name=\"Inputs\" sqref=\"A1:B2 D4\" password=\"83AF\" "
                     "securityDescriptor=\"O:WDG:WD\"/><protectedRange name=\"none\" sqref=\"junk\"/>"
                     "<protectedRange sqref=\"C1\"/></protectedRanges>");
  // The range with an unreadable sqref is dropped despite its name, while the one without a name
  // is kept because it still covers a cell.
  ASSERT_EQ(s.edit_ranges.size(), 2u);
  EXPECT_EQ(s.edit_ranges[0].title, "Inputs");
  EXPECT_EQ(s.edit_ranges[0].ranges, (std::vector<core::RangeRef>{range("A1:B2"), range("D4")}));
  // The password goes through the same hexadecimal form as the one for the sheet.
  EXPECT_EQ(s.edit_ranges[0].password, (model::PasswordHash{model::PasswordHash::Legacy{0x83AF}}));
  EXPECT_EQ(s.edit_ranges[0].security_descriptor, std::optional<std::string>("O:WDG:WD"));
  // A missing name gives an empty title, whereas a missing password or descriptor stays unset.
  EXPECT_EQ(s.edit_ranges[1].title, "");
  EXPECT_FALSE(s.edit_ranges[1].password.has_value());
  EXPECT_FALSE(s.edit_ranges[1].security_descriptor.has_value());
}

}  // namespace
}  // namespace quorvel::xlsx
