/*
 * Fits the height of a row to its cells and checks what is then stored in the sheet's row entries.
 * Most tests fill row 1, run fit_row_height through fitted() and look at the stored size, where no
 * value means that the row uses the sheet's default height. The other tests cover what the fit
 * must leave alone: custom heights, outline levels and sheets shared between workbook versions.
 */
#include "engine/transaction.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

// The field order matters to the cases below: {18} sets the size alone, {11, true} adds wrapping.
struct Fmt {
  float size = 11.0f;
  bool wrap = false;
  bool bold = false;
};

std::uint32_t style_of(model::Workbook& wb, Fmt f) {
  model::Style s = model::style_by_id(wb.styles, 0);
  s.font.size = f.size;
  s.font.bold = f.bold;
  s.align.wrap = f.wrap;
  return model::intern_style(wb.styles.mut(), std::move(s));
}

void put(model::Workbook& wb, std::uint32_t col, core::Value v, Fmt f = {}) {
  model::set_cell(*model::sheet_mut(wb, 0), 0, col, model::Cell{std::move(v), nullptr, style_of(wb, f)});
}

// No value can mean that the row has no entry or that its entry has no size. Tests that care about
// the difference look the row up themselves.
std::optional<float> fitted(model::Workbook& wb) {
  fit_row_height(wb, 0, 0);
  const model::LineInfo* line = wb.sheets[0]->rows.lookup(0);
  return line == nullptr ? std::nullopt : line->size;
}

TEST(RowHeight, Heights) {
  using core::text_value;
  using core::Value;
  // A single line scales the default height of 20 by size / 11, so 18 pt gives 32.7. Several lines
  // take 11 * 96 / 72 * 1.22 = 17.89 each plus 5, rounded up: two lines make 40.8, hence 41. A
  // final line feed adds no line. The 201 lines of the capped case would need about 3602 and stop
  // at 546.
  struct Case {
    const char* name;
    std::function<void(model::Workbook&)> fill;
    std::optional<float> height;
  };
  const Case cases[] = {
      {"plain", [](model::Workbook& wb) { put(wb, 0, text_value("x")); }, std::nullopt},
      {"18 pt", [](model::Workbook& wb) { put(wb, 0, text_value("x"), {18}); }, 20.0f * 18.0f / 11.0f},
      {"empty 14 pt", [](model::Workbook& wb) { put(wb, 0, Value(), {14}); }, 20.0f * 14.0f / 11.0f},
      {"empty 11 pt wrapped", [](model::Workbook& wb) { put(wb, 0, Value(), {11, true}); }, std::nullopt},
      {"two lines", [](model::Workbook& wb) { put(wb, 0, text_value("a\nb")); }, 41.0f},
      {"crlf", [](model::Workbook& wb) { put(wb, 0, text_value("a\r\nb")); }, 41.0f},
      {"final line feed", [](model::Workbook& wb) { put(wb, 0, text_value("a\nb\n")); }, 41.0f},
      {"just a line feed", [](model::Workbook& wb) { put(wb, 0, text_value("\n")); }, std::nullopt},
      {"capped",
       [](model::Workbook& wb) { put(wb, 0, text_value(std::string(200, '\n') + "x")); }, 546.0f},
      {"wrapped into five",  // 20 w's at 11 pt are 249.3 wide; the usable width is 58
       [](model::Workbook& wb) { put(wb, 0, text_value(std::string(20, 'w')), {11, true}); },
       std::ceil(11.0f * 96.0f / 72.0f * 1.22f * 5.0f + 5.0f)},
      {"wrapped in a hidden column",
       [](model::Workbook& wb) {
         model::LineInfo hidden;
         hidden.hidden = true;
         model::sheet_mut(wb, 0)->cols.insert_or_assign(0u, hidden);
         // Line feeds split the text first, then each piece wraps and rounds up by itself, with an
         // empty piece counting as one line: 16 + 1 + 8 = 25.
         put(wb, 0, text_value("ab\n\nc"), {11, true});  // ceil(15.25) + 1 + ceil(7.63) lines
       },
       std::ceil(11.0f * 96.0f / 72.0f * 1.22f * 25.0f + 5.0f)},
      {"largest cell wins",
       [](model::Workbook& wb) {
         // Alone this cell needs 32.7; the two lines in D1 need 41, and the row takes the larger.
         put(wb, 0, text_value("x"), {18});
         put(wb, 3, text_value("a\nb"));
       },
       41.0f},
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    c.fill(wb);
    const std::optional<float> h = fitted(wb);
    // Must stop the test on a mismatch, because the height is dereferenced below whenever one was
    // stored.
    ASSERT_EQ(h.has_value(), c.height.has_value()) << c.name;
    if (h) {
      EXPECT_NEAR(*h, *c.height, 1e-4) << c.name;
    }
  }
}

TEST(RowHeight, StaleHeightsGoAndCustomHeightsStay) {
  model::Workbook wb = model::new_workbook();
  put(wb, 0, core::text_value("x"));
  model::LineInfo stale;
  stale.size = 40.0f;
  model::sheet_mut(wb, 0)->rows.insert_or_assign(0u, stale);
  EXPECT_EQ(fitted(wb), std::nullopt);
  EXPECT_EQ(wb.sheets[0]->rows.lookup(0), nullptr);  // the entry held nothing else

  // The outline level gives the entry a reason to stay, so the fit clears its size and keeps the
  // rest.
  model::LineInfo outlined;
  outlined.size = 40.0f;
  outlined.outline = 1;
  model::sheet_mut(wb, 0)->rows.insert_or_assign(0u, outlined);
  EXPECT_EQ(fitted(wb), std::nullopt);
  ASSERT_NE(wb.sheets[0]->rows.lookup(0), nullptr);
  EXPECT_EQ(wb.sheets[0]->rows.lookup(0)->outline, 1);

  model::LineInfo custom;
  custom.size = 7.0f;
  custom.custom = true;
  model::sheet_mut(wb, 0)->rows.insert_or_assign(0u, custom);
  // Three lines would ask for 59, but a custom height is not refitted.
  put(wb, 1, core::text_value("a\nb\nc"));
  EXPECT_EQ(fitted(wb), 7.0f);
}

TEST(RowHeight, WithinHalfAPointOfTheDefaultStoresNoHeight) {
  model::Workbook wb = model::new_workbook();
  // The scaling starts from the sheet's own default: 19.6 * 11.1 / 11 = 19.78, raised to 20. That
  // is 0.4 above the default, too little to store.
  model::sheet_mut(wb, 0)->default_row_height = 19.6f;  // 11.1 pt gives max(20, 19.78) = 20
  put(wb, 0, core::text_value("x"), {11.1f});
  EXPECT_EQ(fitted(wb), std::nullopt);
}

TEST(RowHeight, FormulasShownAsTextAreMeasuredByTheirText) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  sheet.show_formulas = true;
  model::set_cell(sheet, 0, 0,
                  model::Cell{core::text_value("a\nb"), model::share_formula(model::formula_from_text("\"a\"&\"b\"")),
                              style_of(wb, {})});
  // Shown as its one-line formula text, not as the two-line value.
  EXPECT_EQ(fitted(wb), std::nullopt);
  // This check gets the styles and the cell but not the sheet, so it cannot know that formulas are
  // shown. It may ask for a fit that then stores nothing.
  EXPECT_TRUE(cell_needs_fitting(wb.styles, *model::get_cell(wb.sheets[0]->cells, 0, 0)));
}

// A formula that protection hides is measured by the value it shows, as every other view shows it.
TEST(RowHeight, HiddenFormulasAreMeasuredByTheirValue) {
  model::Workbook wb = model::new_workbook();
  model::Style hidden = model::style_by_id(wb.styles, 0);
  hidden.protection.hidden = true;
  const std::uint32_t style = model::intern_style(wb.styles.mut(), std::move(hidden));
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  sheet.show_formulas = true;
  // Goes together with the hidden flag in the cell's style. With show_formulas on, the previous
  // test shows the formula text being measured, so the protection is what brings the value back.
  sheet.protection = model::SheetProtection{};
  model::set_cell(sheet, 0, 0,
                  model::Cell{core::text_value("a\nb"), model::share_formula(model::formula_from_text("\"a\"&\"b\"")),
                              style});
  // The two-line value, not the one-line formula text.
  EXPECT_NE(fitted(wb), std::nullopt);
}

TEST(RowHeight, UnchangedRowCopiesNothingAndBadSheetIsIgnored) {
  model::Workbook wb = model::new_workbook();
  put(wb, 0, core::text_value("x"));
  // The copy shares the sheet, so equal pointers afterwards prove that the fit did not detach a
  // new one to write to.
  const model::Workbook copy = wb;
  fit_row_height(wb, 0, 0);
  EXPECT_EQ(wb.sheets[0], copy.sheets[0]);
  // There is no sheet with index 5; the call has to return without touching anything.
  fit_row_height(wb, 5, 0);
}

}  // namespace
}  // namespace quorvel::engine
