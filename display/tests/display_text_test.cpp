/*
 * Pins down how a cell turns into text: a style in force picks the number format, the format
 * shapes the value, and sheet protection or the formula view can change what is shown. The tests
 * intern the styles they need through style_with, place cells, spill areas and spilled values
 * directly in the sheet, and compare the resulting strings or shapes. Nothing is calculated, so a
 * spilled result is there only because a test put it there. The last test works on the format
 * cache, which belongs to no workbook.
 */
#include "display/display_text.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::display {
namespace {

// Starts from a copy of style 0, so only the number format and the hidden flag differ from it, and
// returns the id that cells, rows and columns store.
std::uint32_t style_with(model::Workbook& wb, std::string_view code, bool hidden = false) {
  model::Style s = model::style_by_id(wb.styles, 0);
  s.set_num_fmt(code);
  s.protection.hidden = hidden;
  return model::intern_style(wb.styles.mut(), std::move(s));
}

TEST(DisplayText, StyleInForce) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::LineInfo row, col;
  row.style = style_with(wb, "0.00");
  col.style = style_with(wb, "0.000");
  // Row 0 has two decimals and columns 1 and 2 have three, so the number of digits in a result
  // tells which style was used.
  sheet.rows.insert_or_assign(0u, row);
  sheet.cols.insert_or_assign(1u, col);
  sheet.cols.insert_or_assign(2u, col);
  // A stored cell of style 0 in a styled row shows through General.
  model::set_cell(sheet, 0, 0, model::Cell{core::Value::number(1.5), nullptr, 0});
  EXPECT_EQ(cell_display_text(wb, sheet, 0, 0), "1.5");
  // Row beats column for a cell that is not stored; a spilled value shows through it.
  sheet.spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value::number(2));
  EXPECT_EQ(cell_display_text(wb, sheet, 0, 1), "2.00");
  // Row 3 has no record, so nothing stands before the style of column 2 and the spilled 2 shows
  // three decimals.
  sheet.spill_values.insert_or_assign(core::CellRef{3, 2}, core::Value::number(2));
  EXPECT_EQ(cell_display_text(wb, sheet, 3, 2), "2.000");
  // A style id beyond the table renders through style 0.
  model::set_cell(sheet, 5, 5, model::Cell{core::Value::number(0.25), nullptr, 999});
  EXPECT_EQ(cell_display_text(wb, sheet, 5, 5), "0.25");
}

TEST(DisplayText, RepeatFillBecomesOneSpace) {
  model::Workbook wb = model::new_workbook();
  // The star asks to fill the cell's width with the character after it. Text alone has no width to
  // fill, so the pair becomes one space at the place where it stood, behind or before the digit.
  EXPECT_EQ(format_number_with_code(wb, core::Value::number(5), "0*-"), "5 ");
  EXPECT_EQ(format_number_with_code(wb, core::Value::number(5), "*x0"), " 5");
  // Errors and booleans take no number section and give their own literals, whatever the code
  // says.
  EXPECT_EQ(format_number_with_code(wb, core::Value::error(core::ErrorKind::Div0), "0.00"), "#DIV/0!");
  EXPECT_EQ(format_number_with_code(wb, core::Value::boolean(true), "0"), "TRUE");
}

TEST(DisplayText, HiddenFormulasOnProtectedSheets) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  const std::uint32_t hidden = style_with(wb, "General", true);
  model::set_cell(sheet, 0, 0,
                  model::Cell{core::Value::number(1), model::share_formula(model::formula_from_text("SEQUENCE(2)")),
                              hidden});
  // The area covers rows 0 and 1 and starts at the cell with the formula. Only row 1 gets an entry
  // in spill_values, since the first cell keeps its own value.
  sheet.spill_areas.insert_or_assign(core::CellRef{0, 0}, core::RangeRef{{0, 0}, {1, 0}});
  sheet.spill_values.insert_or_assign(core::CellRef{1, 0}, core::Value::number(2));
  sheet.show_formulas = true;
  EXPECT_FALSE(formula_hidden(wb, sheet, 0, 0));  // not protected
  EXPECT_EQ(shown_text(wb, sheet, 0, 0), "=SEQUENCE(2)");
  EXPECT_EQ(shown_text(wb, sheet, 1, 0), "2");  // a spilled cell shows its value
  // The sheet counts as protected once this field holds a value. From here on the hidden flag has
  // effect, and the formula view falls back to the value 1.
  sheet.protection = model::SheetProtection{};
  EXPECT_TRUE(formula_hidden(wb, sheet, 0, 0));
  // This cell is not stored and has no hidden style of its own; the answer comes from the formula
  // whose area it lies in. Row 2 is outside that area and so is not hidden.
  EXPECT_TRUE(formula_hidden(wb, sheet, 1, 0));
  EXPECT_FALSE(formula_hidden(wb, sheet, 2, 0));
  EXPECT_EQ(shown_text(wb, sheet, 0, 0), "1");
  EXPECT_TRUE(in_spill_range(sheet, 1, 0));
  // The cell that holds the formula is not part of its own spill range, which lets callers show
  // its formula and still treat the cells around it as values.
  EXPECT_FALSE(in_spill_range(sheet, 0, 0));
}

TEST(DisplayText, EditTextOfDatesReadsBack) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  const std::uint32_t date = style_with(wb, "m/d/yyyy");
  const std::uint32_t fixed = style_with(wb, "0.00");
  model::set_cell(sheet, 0, 0, model::Cell{core::Value::number(45000), nullptr, date});
  model::set_cell(sheet, 1, 0, model::Cell{core::Value::number(45000.5), nullptr, date});
  model::set_cell(sheet, 2, 0, model::Cell{core::Value::number(1.5), nullptr, fixed});
  model::set_cell(sheet, 3, 0, model::Cell{core::Value::number(2), nullptr, 0});
  // The cell also holds the number 2, so the empty edit text below shows that a picture comes
  // before the value.
  model::put_cell_picture(sheet, 3, 0, std::make_shared<const model::CellPicture>());
  // 45000 is the day number of 15 March 2023 and the extra .5 is noon. The edit text of the second
  // cell adds a time that its format lacks, or typing the text back would lose the half day.
  EXPECT_EQ(cell_edit_text(wb, sheet, 0, 0), "3/15/2023");
  EXPECT_EQ(cell_edit_text(wb, sheet, 1, 0), "3/15/2023 12:00:00");
  // Editing starts from the value 1.5 and not from the 1.50 on screen.
  EXPECT_EQ(cell_edit_text(wb, sheet, 2, 0), "1.5");
  EXPECT_EQ(cell_edit_text(wb, sheet, 3, 0), "");
  EXPECT_EQ(cell_edit_text(wb, sheet, 9, 9), "");
}

// Which entry form a format gives its number: dates, times and elapsed times by their parts, a
// percentage by the section the number takes, "@" whatever the value, the rest General.
TEST(DisplayText, EntryShapeOfFormats) {
  using S = core::EntryShape;
  struct Case {
    const char* code;
    double x;
    S shape;
  };
  // The sign of x matters, since it picks the section: under "0.00;0.00%" the value -1 takes the
  // second one and is a percentage, while 1 takes the first and is General.
  const std::vector<Case> cases = {
      {"General", 1, S::General},          {"0.00", 1, S::General},
      {"#,##0.00 \"kg\"", 1, S::General},  {"\"$\"#,##0.00", 1, S::General},
      {"0%", 1, S::Percent},               {"0.00%;(0.00%)", -1, S::Percent},
      {"0.00;0.00%", -1, S::Percent},      {"0.00;0.00%", 1, S::General},
      {"# ?/?", 1, S::General},            {"0.00E+00", 1, S::General},
      {"m/d/yyyy", 1, S::Date},            {"d-mmm-yy h:mm", 1, S::Date},
      {"h:mm AM/PM", 1, S::Time},          {"mm:ss.0", 1, S::Time},
      {"[h]:mm:ss", 1, S::Elapsed},        {"@", 1, S::Text},
  };
  model::Workbook wb = model::new_workbook();
  for (const Case& c : cases) {
    const model::Cell cell{core::Value::number(c.x), nullptr, style_with(wb, c.code)};
    EXPECT_EQ(entry_shape(wb, cell), c.shape) << c.code;
  }
  // A text value has no use for number sections, so "0%" gives General for it, while "@" gives
  // Text as it does for a number.
  EXPECT_EQ(entry_shape(wb, model::Cell{core::text_value("x"), nullptr, style_with(wb, "@")}), S::Text);
  EXPECT_EQ(entry_shape(wb, model::Cell{core::text_value("x"), nullptr, style_with(wb, "0%")}), S::General);
}

TEST(DisplayText, FormatCacheEmptiesWholeBeyondItsLimit) {
  // Fill the cache to its limit with codes of this test's own.
  std::size_t added = 0;
  // Counts by the size of the cache and not by a fixed number of codes, because earlier lookups
  // may have left entries in it. The loop ends at the first size above 4096.
  for (int i = 0; number_format_cache_size() <= 4096; ++i) {
    lookup_number_format("0.0\"fill" + std::to_string(i) + "\"");
    ++added;
    // Ends the test if the cache never grows past the limit, where the loop would otherwise go on.
    ASSERT_LT(added, 10'000u);
  }
  EXPECT_EQ(number_format_cache_size(), 4097u);
  const auto kept = lookup_number_format("0.0\"fill0\"");  // a hit keeps it full
  EXPECT_EQ(number_format_cache_size(), 4097u);
  // A miss on a cache above its limit drops all entries before the new one goes in, which leaves
  // 1. Dropping a single entry would leave 4097.
  lookup_number_format("0.0\"one more\"");
  EXPECT_EQ(number_format_cache_size(), 1u);
  EXPECT_EQ(kept->code, "0.0\"fill0\"");  // a format handed out stays alive
  EXPECT_EQ(lookup_number_format("0.0\"one more\""), lookup_number_format("0.0\"one more\""));
}

}  // namespace
}  // namespace quorvel::display
