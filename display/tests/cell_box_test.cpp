/*
 * Checks what a cell's box shows: its text, its "#" signs, its fill colour and how far a centred
 * run reaches. The tests build a small workbook or a BoxText by hand, call the function under test
 * directly and compare with values worked out from FixedMeasure, whose widths do not depend on a
 * real font. Where a style is needed, box_style puts it in the workbook first and the cell then
 * carries the id it returned.
 */
#include "display/cell_box.hpp"

#include <gtest/gtest.h>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::display {
namespace {

// Every character is 5 units wide, "#" 6.
class FixedMeasure final : public TextMeasure {
 public:
  // Widths are plain sums over the bytes: "12345" is 25 units and "###" is 18. The box widths in
  // the tests are chosen against these sums.
  float text_width(std::string_view text) const override {
    float w = 0;
    for (const char c : text) w += c == '#' ? 6 : 5;
    return w;
  }
};

// Starts from style 0, so parts not named here keep that style's values. The id returned belongs
// to `wb`, and the cell using it must go into the same workbook.
std::uint32_t box_style(model::Workbook& wb, std::string_view code, bool hidden = false,
                         model::HAlign h = model::HAlign::General) {
  model::Style s = model::style_by_id(wb.styles, 0);
  s.set_num_fmt(code);
  s.protection.hidden = hidden;
  s.align.h = h;
  return model::intern_style(wb.styles.mut(), std::move(s));
}

TEST(CellBox, ShownTextCases) {
  struct Case {
    const char* name;
    bool protect, show_formulas, hidden, show_zeros;
    double value;
    const char* formula;
    const char* code;
    float available;
    const char* expected;
  };
  // The first four rows show that a hidden formula is withheld only when the sheet is protected as
  // well; either one alone leaves "=1+41" visible in the formula view. For the fitted numbers,
  // "123457" is six characters and fills the 30 units exactly, while the nine digits of 123456789
  // need 45 and have 15. The last row shows that a formula in the formula view is not blanked by
  // the sheet's hidden zeros.
  const Case cases[] = {
      {"hidden formula, protected, formula view", true, true, true, true, 42, "1+41", "General", 100, "42"},
      {"hidden formula, unprotected, values", false, false, true, true, 42, "1+41", "General", 100, "42"},
      {"hidden formula, unprotected, formula view", false, true, true, true, 42, "1+41", "General", 100, "=1+41"},
      {"plain formula, protected, formula view", true, true, false, true, 42, "1+41", "General", 100, "=1+41"},
      {"General fitted to the box", false, false, false, true, 123456.789, nullptr, "General", 30, "123457"},
      {"General that cannot fit", false, false, false, true, 123456789, nullptr, "General", 15, "###"},
      {"zero hidden by the sheet", false, false, false, false, 0, nullptr, "0.00", 100, ""},
      {"zero shown", false, false, false, true, 0, nullptr, "0.00", 100, "0.00"},
      {"formula view shows a zero's formula", false, true, false, false, 0, "1-1", "General", 100, "=1-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Workbook wb = model::new_workbook();
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    const std::uint32_t style = box_style(wb, c.code, c.hidden);
    model::set_cell(sheet, 0, 0,
                    model::Cell{core::Value::number(c.value),
                                c.formula ? model::share_formula(model::formula_from_text(c.formula)) : nullptr, style});
    // The presence of a protection object is what makes the sheet protected, so a default one is
    // enough.
    if (c.protect) sheet.protection.emplace();
    sheet.show_formulas = c.show_formulas;
    sheet.show_zeros = c.show_zeros;
    const BoxText shown =
        box_text(wb, sheet, 0, 0, model::value_at(sheet, 0, 0), c.code, c.available, FixedMeasure{}, nullptr, FormulaView::Grid);
    EXPECT_EQ(shown.text, c.expected);
    // The flag is expected exactly when the text starts with "=", so a new row must not expect
    // such a text from a plain value.
    EXPECT_EQ(shown.formula, std::string_view(c.expected).starts_with("="));
  }
}

// In the formula view a number without a formula: fitted on the grid, its whole display text on paper.
TEST(CellBox, FormulaViewOnEachSurface) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::set_cell(sheet, 0, 0, model::Cell{core::Value::number(123456.789), nullptr, 0});
  model::set_cell(sheet, 1, 0, model::Cell{core::Value::number(5), nullptr, box_style(wb, "0*-")});
  sheet.show_formulas = true;
  const core::Value v = model::value_at(sheet, 0, 0);
  EXPECT_EQ(box_text(wb, sheet, 0, 0, v, "General", 30, FixedMeasure{}, nullptr, FormulaView::Grid).text, "123457");
  const BoxText paper = box_text(wb, sheet, 0, 0, v, "General", 30, FixedMeasure{}, nullptr, FormulaView::Paper);
  EXPECT_EQ(paper.text, "123456.789");
  // The two flags differ: formula_view tells which view produced the text, formula whether the
  // text is a formula. A plain number in the formula view sets just the first.
  EXPECT_TRUE(paper.formula_view);
  EXPECT_FALSE(paper.formula);
  // A repeated character that a surface does not repeat across the box stands as one space.
  BoxText filled = box_text(wb, sheet, 1, 0, model::value_at(sheet, 1, 0), "0*-", 30, FixedMeasure{}, nullptr,
                            FormulaView::Paper);
  // Changes the BoxText in place and clears its fill, so a later drawing step does not repeat the
  // character again.
  fill_as_one_space(filled);
  EXPECT_EQ(filled.text, "5 ");
  EXPECT_FALSE(filled.fill);
}

TEST(CellBox, FillColours) {
  const model::Theme theme = model::default_theme();
  EXPECT_EQ(fill_rgb(model::Fill{}, theme), std::nullopt);
  // A Solid pattern whose foreground is left automatic yields no colour, just as no pattern does.
  EXPECT_EQ(fill_rgb(model::Fill{model::PatternType::Solid, {}, {}}, theme), std::nullopt);
  const auto red = fill_rgb(model::Fill{model::PatternType::Solid, model::Color::from_rgb(0xFF0000), {}}, theme);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->r, 255);
  // A shading pattern gives one mixed colour instead of two: red stays at 255 while green rises
  // from 0 to 0xBF, 191.
  const auto gray = fill_rgb(model::Fill{model::PatternType::Gray50, model::Color::from_rgb(0xFF0000), {}}, theme);
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->r, 255);
  EXPECT_EQ(gray->g, 0xBF);
}

TEST(CellBox, RuleColourWinsOverTheSection) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::set_cell(sheet, 0, 0, model::Cell{core::Value::number(-5), nullptr, 0});
  const core::Value v = model::value_at(sheet, 0, 0);
  EXPECT_EQ(box_text(wb, sheet, 0, 0, v, "0;[Red]-0", 100, FixedMeasure{}, nullptr, FormulaView::Grid).color, numfmt::FormatColor::Red);
  CfCellFormat cf;
  // Style 0 has an automatic font colour, so this rule says nothing about colour and the red of
  // the number format's negative section must survive.
  cf.style = model::style_by_id(wb.styles, 0);
  EXPECT_EQ(box_text(wb, sheet, 0, 0, v, "0;[Red]-0", 100, FixedMeasure{}, &cf, FormulaView::Grid).color, numfmt::FormatColor::Red);
  cf.style->font.color = model::Color::from_rgb(0x00AA00);
  const BoxText ruled = box_text(wb, sheet, 0, 0, v, "0;[Red]-0", 100, FixedMeasure{}, &cf, FormulaView::Grid);
  EXPECT_EQ(ruled.text, "-5");
  // None tells the caller that the section's colour no longer counts, which leaves the rule's own
  // font colour in force. The text still comes from the negative section.
  EXPECT_EQ(ruled.color, numfmt::FormatColor::None);
  cf.hide_value = true;
  EXPECT_EQ(box_text(wb, sheet, 0, 0, v, "0", 100, FixedMeasure{}, &cf, FormulaView::Grid).text, "");
}

TEST(CellBox, HashesAcrossTheBox) {
  // Three signs take 18 of the 20 units and a fourth would need 24. The count is held between 1
  // and 255, so a tiny box still shows a sign and a huge one does not build an endless string.
  EXPECT_EQ(hash_text(20, FixedMeasure{}), "###");
  EXPECT_EQ(hash_text(1, FixedMeasure{}), "#");
  EXPECT_EQ(hash_text(1e9f, FixedMeasure{}).size(), 255u);
  BoxText number;
  number.text = "12345";
  number.numeric = true;
  // The text is 25 units wide with 20 available. The next check gives it exactly 25, which still
  // counts as fitting.
  EXPECT_TRUE(shows_hashes(number, core::Value::number(12345), false, false, 25, 20, FormulaView::Paper));
  EXPECT_FALSE(shows_hashes(number, core::Value::number(12345), false, false, 25, 25, FormulaView::Paper));
  EXPECT_FALSE(shows_hashes(number, core::Value::number(12345), true, false, 25, 20, FormulaView::Paper));   // wrapped
  EXPECT_FALSE(shows_hashes(number, core::Value::number(12345), false, true, 25, 20, FormulaView::Paper));   // fill alignment
  // The formula view: paper turns nothing into "#", the grid a formula of a number too.
  number.formula_view = true;
  EXPECT_FALSE(shows_hashes(number, core::Value::number(12345), false, false, 25, 20, FormulaView::Paper));
  EXPECT_TRUE(shows_hashes(number, core::Value::number(12345), false, false, 25, 20, FormulaView::Grid));
  number.formula = true;
  number.text = "=12345";
  EXPECT_FALSE(shows_hashes(number, core::Value::number(12345), false, false, 25, 20, FormulaView::Paper));
  EXPECT_TRUE(shows_hashes(number, core::Value::number(12345), false, false, 25, 20, FormulaView::Grid));
  // Without the numeric flag a text that is too wide is not turned into signs, here 50 units in
  // 20.
  BoxText text;
  text.text = "long words";
  EXPECT_FALSE(shows_hashes(text, core::text_value("long words"), false, false, 50, 20, FormulaView::Paper));
}

TEST(CellBox, RunsStopAtValuesAndMerges) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  const std::uint32_t across = box_style(wb, "General", false, model::HAlign::CenterAcross);
  // All eight cells get the centring first, so that the checks below differ by content and merges
  // and not by style. The later set_cell calls replace the cells at columns 0 and 4 and repeat the
  // style for that reason.
  for (std::uint32_t c = 0; c < 8; ++c) model::set_cell(sheet, 0, c, model::Cell{core::Value(), nullptr, across});
  model::set_cell(sheet, 0, 0, model::Cell{core::text_value("Title"), nullptr, across});
  // An empty spilled value goes on; a spilled value that is not empty, a value and a merge end it.
  sheet.spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value());
  sheet.spill_values.insert_or_assign(core::CellRef{0, 3}, core::Value::number(7));
  model::set_cell(sheet, 0, 4, model::Cell{core::Value::number(1), nullptr, across});
  // The merge covers rows 0 and 1 of column 5, which is why it also ends a run in row 1 below.
  sheet.merges.push_back(core::RangeRef{{0, 5}, {1, 5}});
  EXPECT_TRUE(continues_centre_across(wb, sheet, 0, 1));
  EXPECT_TRUE(continues_centre_across(wb, sheet, 0, 2));
  EXPECT_FALSE(continues_centre_across(wb, sheet, 0, 3));
  EXPECT_FALSE(continues_centre_across(wb, sheet, 0, 4));
  EXPECT_FALSE(continues_centre_across(wb, sheet, 0, 5));
  // Each cell is judged by itself: this one goes on although the cells at columns 3 to 5 have
  // ended the run. Callers have to walk outward from the text and stop at the first false.
  EXPECT_TRUE(continues_centre_across(wb, sheet, 0, 6));
  EXPECT_FALSE(continues_centre_across(wb, sheet, 1, 6));  // no Center Across Selection of its own
  // Not continuing and ending are separate answers: this cell lacks the alignment, yet nothing in
  // it blocks a run.
  EXPECT_FALSE(ends_run(sheet, 1, 6));
  EXPECT_TRUE(ends_run(sheet, 1, 5));
}

}  // namespace
}  // namespace quorvel::display
