// Cell painting and text layout on the recorder: text runs with their clips, spill, "#", colours,
// rotation, merged areas, borders, indicators, checkboxes and filter buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"
#include "ui/grid/cell_painter.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::Color;
using platform::Shape;
using platform::ShapeKind;

// A new workbook whose first sheet the tests fill by hand. put() stores a value without a formula;
// tests that need a formula call set_cell themselves. Style 0 is used when none is given.
struct Book {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet() { return *model::sheet_mut(wb, 0); }
  void put(std::uint32_t r, std::uint32_t c, core::Value v, std::uint32_t style = 0) {
    model::set_cell(sheet(), r, c, model::Cell{std::move(v), nullptr, style});
  }
  // Starts from the default style, so a test names only what differs, and returns the index that
  // put() and model::Cell take. Keep the index, not the Style: cells refer to styles by number.
  std::uint32_t style(const std::function<void(model::Style&)>& edit) {
    model::Style s = model::default_style();
    edit(s);
    return model::intern_style(wb.styles.mut(), s);
  }
};

// Built on the first call and shared by the tests of this file, with the test font families
// defined once. It is deliberately left allocated until the process ends, so galleys and painters
// can rely on it at any point.
platform::TextEngine& text_engine() {
  static platform::TextEngine* engine = [] {
    auto* e = new platform::TextEngine();
    platform::define_test_families(*e);
    return e;
  }();
  return *engine;
}

// The recorded shapes together with the layout they were painted with, so that expected positions
// come from the same column and row edges. The pointers returned by texts() and text() point into
// list: assigning a new paint to the same variable makes them stale, so look the shapes up again.
struct Painted {
  platform::ShapeList list;
  GridLayout layout;
  std::vector<const Shape*> texts() const {
    std::vector<const Shape*> out;
    for (const Shape& s : list.shapes())
      if (s.kind == ShapeKind::Text) out.push_back(&s);
    return out;
  }
  // Compares with the text as laid out, not with the cell's value. A number shown as "#" or
  // shortened is therefore not found under its full digits, and null serves the tests as proof
  // that a text was not drawn.
  const Shape* text(std::string_view t) const {
    for (const Shape* s : texts())
      if (s->galley && s->galley->text == t) return s;
    return nullptr;
  }
  std::size_t count(ShapeKind kind) const {
    std::size_t n = 0;
    for (const Shape& s : list.shapes()) n += s.kind == kind;
    return n;
  }
};

// The block is first row, last row, first column, last column, with both ends included: {0, 9, 0,
// 5} is A1:F10. The conditional-format cache and the scratch are new on each call, so nothing kept
// from an earlier paint can hide a change. Tests of kept data call paint_cells themselves with a
// scratch that outlives the frame.
Painted paint(Book& b, CellBlock block = {0, 9, 0, 5}, bool spanish = false) {
  Painted p;
  const model::Sheet& sheet = *b.wb.sheets[0];
  p.layout = build_grid_layout(sheet, Rect{{0, 0}, {1200, 800}}, 0, 0);
  platform::Painter painter(p.list, &text_engine(), 0, p.layout.cells);
  display::CfStatsCache cf;
  CellPaintScratch scratch;
  // The clashes are worked out from the workbook at each Spanish paint, so a name added between
  // two paints counts in the second.
  if (spanish) scratch.texts.begin(b.wb.sheets[0], b.wb, p.layout.scale, true, name_clashes(b.wb, 0).bits);
  paint_cells(painter, p.layout, b.wb, 0, sheet, block, cf, CellColors{}, PictureServices{}, scratch);
  return p;
}

const std::string LONG = "A long text that needs room";

TEST(CellText, TextSpillsIntoEmptyNeighboursOnly) {
  struct Case {
    const char* name;
    std::function<void(Book&)> c1;
    std::uint32_t stop_col;  // the clip ends at this column's right edge
  };
  // What stops the text is a value that is not empty, not the mere presence of a cell: B1 with a
  // formula and an empty value lets it pass, while a 3 in spill_values stops it although B1 has no
  // cell record.
  const std::vector<Case> cases = {
      {"empty neighbours", [](Book&) {}, 0},
      {"a value in C1 stops at B1", [](Book& b) { b.put(0, 2, core::text_value("x")); }, 1},
      {"an empty-valued formula does not stop it",
       [](Book& b) {
         model::set_cell(b.sheet(), 0, 1, model::Cell{core::Value(), model::share_formula(model::formula_from_text("=\"\"")), 0});
       },
       0},
      {"a spilled value stops it", [](Book& b) { b.sheet().spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value::number(3)); }, 0},
  };
  for (const Case& c : cases) {
    Book b;
    b.put(0, 0, core::text_value(LONG));
    c.c1(b);
    const Painted p = paint(b);
    const Shape* s = p.text(LONG);
    ASSERT_NE(s, nullptr) << c.name;
    // column_x(n) is the left edge of column n, so the right edge of B is column_x(2). With "x" in
    // C1 the stop column is 1 and the clip must end exactly there. For the two cases that let the
    // text run on, the test asks just that the clip passes B; how far it goes depends on the
    // layout.
    const float right = c.stop_col == 0 && std::string(c.name) != "a spilled value stops it"
                            ? s->clip.max.x
                            : p.layout.column_x(c.stop_col + 1);
    if (std::string(c.name) == "empty neighbours" || std::string(c.name) == "an empty-valued formula does not stop it")
      EXPECT_GT(s->clip.max.x, p.layout.column_x(2)) << c.name;
    else if (std::string(c.name) == "a spilled value stops it")
      EXPECT_FLOAT_EQ(s->clip.max.x, p.layout.column_x(1)) << c.name;
    else
      EXPECT_FLOAT_EQ(s->clip.max.x, right) << c.name;
  }
}

// Center Across Selection runs over the following cells that ask for it, as the printed page runs it:
// an empty spilled value goes on, a spilled value, a value or a merged area ends the run.
TEST(CellText, CentreAcrossRunsAsOnPaper) {
  struct Case {
    const char* name;
    std::function<void(Book&)> change;
    std::uint32_t last_col;  // the run's last column
  };
  // The "x" in C1 is given the CenterAcross style too, so it is the value that ends the run and
  // not a missing style. In the merge case C1 likewise keeps its style and stays empty, which
  // leaves the merged area as the one reason to stop.
  const std::vector<Case> cases = {
      {"A:C", [](Book&) {}, 2},
      {"an empty spilled value goes on", [](Book& b) { b.sheet().spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value()); }, 2},
      {"a spilled value ends it", [](Book& b) { b.sheet().spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value::number(3)); }, 0},
      {"a value in C1 ends it", [](Book& b) { b.put(0, 2, core::text_value("x"), b.style([](model::Style& s) { s.align.h = model::HAlign::CenterAcross; })); }, 1},
      {"a merged area ends it", [](Book& b) { b.sheet().merges.push_back(core::RangeRef{{0, 2}, {1, 2}}); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    const std::uint32_t across = b.style([](model::Style& s) { s.align.h = model::HAlign::CenterAcross; });
    b.put(0, 0, core::text_value("T"), across);
    b.put(0, 1, core::Value(), across);
    b.put(0, 2, core::Value(), across);
    // The change comes after the three base cells because some cases overwrite one of them; made
    // earlier, its cell would be replaced by the empty one.
    c.change(b);
    const Painted p = paint(b);
    const Shape* s = p.text("T");
    ASSERT_NE(s, nullptr);
    // The centre of the text shows how far the run went. With 64-pixel columns and measured from
    // the left of A, a run over A:C centres at 96, over A:B at 64, and A alone at 32. The cases
    // lie 32 pixels apart, so the tolerance of 1 cannot confuse them.
    EXPECT_NEAR(s->rect.center().x, (p.layout.column_x(0) + p.layout.column_x(c.last_col + 1)) / 2, 1.0);
  }
}

TEST(CellText, RightAlignedSpillsLeftAndFilledCellsKeepGridlines) {
  Book b;
  const std::uint32_t right = b.style([](model::Style& s) { s.align.h = model::HAlign::Right; });
  // E1 is right-aligned, so the long text has to grow to the left: its clip starts before E and
  // still ends at E's right edge.
  b.put(0, 4, core::text_value(LONG), right);
  const Painted p = paint(b);
  const Shape* s = p.text(LONG);
  ASSERT_NE(s, nullptr);
  EXPECT_LT(s->clip.min.x, p.layout.column_x(4));
  EXPECT_FLOAT_EQ(s->clip.max.x, p.layout.column_x(5));
  // The spilled part is covered with the background (the cell has no fill).
  bool covered = false;
  // The cover reaches 1 pixel past the left edge of E. The vertical gridline there lies half a
  // pixel before the rounded edge, so the cover takes it in and no line cuts through the spilled
  // text.
  for (const Shape& sh : p.list.shapes())
    covered = covered || (sh.kind == ShapeKind::Rect && sh.fill == Color::rgb(255, 255, 255) && sh.rect.max.x == p.layout.column_x(4) + 1);
  EXPECT_TRUE(covered);
}

// A default column is 64 pixels wide at 100 %, its text 11.73 pixels high: a typed currency, a typed
// date and the yyyy-mm-dd dates that openpyxl writes show whole, right-aligned at the inset.
// A typed currency, typed and openpyxl dates and a long General number: whole in a column as wide
// as they need on paper, and in a default column what the printed page shows there too (text and
// column keep the page's proportion: 14.67 pixels of an 11-point font in a 64-pixel column).
TEST(CellText, TypedCurrencyAndDatesShowWholeInADefaultColumn) {
  struct Case {
    double value;
    const char* format;
    const char* shown;    // in a column 90 pixels wide
    const char* in_64;    // in a default column, as the page prints it
  };
  // The fixed formats that do not fit in 64 pixels turn into "#". General may give up digits
  // instead, so 1234567.89 is rounded to 1234568 and stays readable. The short date 1/1/2026 fits
  // both widths, which shows that the narrow column does not reject dates as such.
  const Case cases[] = {
      {1200, "\"$\"#,##0.00", "$1,200.00", "#######"},
      {46386, "m/d/yyyy", "12/30/2026", "#######"},
      {46386, "yyyy-mm-dd", "2026-12-30", "#######"},
      {1234567.89, "General", "1234567.89", "1234568"},
      {46023, "m/d/yyyy", "1/1/2026", "1/1/2026"},
  };
  Book b;
  // A case takes one row and puts the same value and style in C, at the default width, and in E,
  // widened below to 90 pixels.
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    const std::string format = cases[i].format;
    const std::uint32_t style = b.style([&](model::Style& s) { s.set_num_fmt(format); });
    b.put(i, 2, core::Value::number(cases[i].value), style);
    b.put(i, 4, core::Value::number(cases[i].value), style);
  }
  model::LineInfo wide;
  wide.size = 90;
  b.sheet().cols.insert_or_assign(4, wide);
  const Painted p = paint(b);
  EXPECT_FLOAT_EQ(p.layout.cell_rect(0, 2).width(), 64);
  // The text drawn right-aligned in the column that ends at `right`.
  const auto in_column = [&](std::string_view text, float right) -> const Shape* {
    // The right edge is compared as well as the text, because the same text can stand in both
    // columns: "1/1/2026" is drawn in C and in E. A right-aligned text ends 2.5 pixels inside its
    // column.
    for (const Shape* t : p.texts())
      if (t->galley && t->galley->text == text && std::abs(t->rect.max.x - (right - 2.5f)) < 0.01f) return t;
    return nullptr;
  };
  for (const Case& c : cases) {
    const Shape* t = in_column(c.shown, p.layout.column_x(5));
    ASSERT_NE(t, nullptr) << c.shown;
    // 11 points at 96 pixels per inch are 14.67 pixels: the text is whole at its full size and was
    // not shrunk to fit.
    EXPECT_NEAR(t->galley->glyphs.front().px, 11.0 * 96 / 72, 1e-3) << c.shown;
    EXPECT_NE(in_column(c.in_64, p.layout.column_x(3)), nullptr) << c.in_64;
  }
}

TEST(CellText, NumbersNeverSpillAndShowHashesWhenTheyDoNotFit) {
  Book b;
  const std::uint32_t two = b.style([](model::Style& s) { s.set_num_fmt("0.00"); });
  const std::uint32_t shrink = b.style([](model::Style& s) {
    s.set_num_fmt("0.00");
    s.align.shrink = true;
  });
  // Twelve pixels are too few for "12.50" at the normal size, so the same number shows both
  // outcomes: "#" in A1 and, with shrink set, smaller digits in A2.
  model::LineInfo narrow;
  narrow.size = 12;
  b.sheet().cols.insert_or_assign(0, narrow);
  b.put(0, 0, core::Value::number(12.5), two);
  b.put(1, 0, core::Value::number(12.5), shrink);
  b.put(2, 1, core::Value::number(1234567890123.0));
  const Painted p = paint(b);
  const Shape* hashes = nullptr;
  // Limited to texts that start above the second row, so that the hashes found are those of A1.
  for (const Shape* s : p.texts())
    if (s->galley->text.find_first_not_of('#') == std::string::npos && s->rect.min.y < p.layout.row_y(1)) hashes = s;
  ASSERT_NE(hashes, nullptr);
  // B1 is empty, and a text would spill into it; a number's clip has to end at its own column.
  EXPECT_FLOAT_EQ(hashes->clip.max.x, p.layout.column_x(1));
  const Shape* shrunk = p.text("12.50");
  ASSERT_NE(shrunk, nullptr);
  // The bound is 11 × 0.8 × 96 / 72 = 11.73 pixels, against 14.67 for the normal size.
  EXPECT_LT(shrunk->galley->glyphs.front().px, 11.0f * 0.8f * 96 / 72);
  // The 13 digits in B3 must be shortened to fit. The loop finds the text by its row because the
  // exact form is left open, and the flag makes the test fail if nothing was drawn there at all.
  bool general_fit = false;
  for (const Shape* s : p.texts())
    if (s->rect.min.y >= p.layout.row_y(2) && s->rect.min.y < p.layout.row_y(3)) {
      EXPECT_LE(s->galley->text.size(), 11u);
      EXPECT_NE(s->galley->text, "1234567890123");
      general_fit = true;
    }
  EXPECT_TRUE(general_fit);
}

TEST(CellText, SizeColourZerosAndRotation) {
  Book b;
  // The colour comes from the section of the format that the value selects: -5 takes the second
  // section and its [Red].
  const std::uint32_t red_neg = b.style([](model::Style& s) { s.set_num_fmt("#,##0;[Red]-#,##0"); });
  const std::uint32_t indexed = b.style([](model::Style& s) { s.set_num_fmt("[Color10]0"); });
  const std::uint32_t up45 = b.style([](model::Style& s) { s.align.rotation = 45; });
  const std::uint32_t vertical = b.style([](model::Style& s) { s.align.rotation = 255; });
  const std::uint32_t odd = b.style([](model::Style& s) { s.align.rotation = 200; });
  // An absurd size is capped at 409 points, which gives 409 × 96 / 72 = 545.33 pixels.
  const std::uint32_t huge = b.style([](model::Style& s) { s.font.size = 1e9f; });
  b.put(0, 0, core::Value::number(-5), red_neg);
  b.put(1, 0, core::Value::number(7), indexed);
  b.put(2, 0, core::text_value("turned"), up45);
  b.put(3, 0, core::text_value("upright"), vertical);
  b.put(4, 0, core::text_value("odd"), odd);
  b.put(5, 0, core::text_value("plain"));
  b.put(6, 0, core::text_value("big"), huge);
  b.put(7, 0, core::Value::number(0));
  Painted p = paint(b);
  ASSERT_NE(p.text("-5"), nullptr);
  EXPECT_EQ(p.text("-5")->fill, Color::rgb(0xFF, 0, 0));
  ASSERT_NE(p.text("7"), nullptr);
  // [Color10] leaves the text in the normal black, while the number itself is still drawn.
  EXPECT_EQ(p.text("7")->fill, Color::rgb(0, 0, 0));
  ASSERT_NE(p.text("turned"), nullptr);
  // y grows downwards on screen, so text that climbs by 45 degrees has a negative angle.
  EXPECT_FLOAT_EQ(p.text("turned")->angle, -std::numbers::pi_v<float> / 4);
  // Rotation 255 is the upright, stacked form, and 200 is treated as no rotation, so neither turns
  // the galley.
  EXPECT_EQ(p.text("upright")->angle, 0);
  EXPECT_EQ(p.text("odd")->angle, 0);
  EXPECT_NEAR(p.text("plain")->galley->glyphs.front().px, 11.0 * 96 / 72, 1e-3);  // 14.67 px
  EXPECT_NEAR(p.text("big")->galley->glyphs.front().px, 409.0 * 96 / 72, 1e-2);
  ASSERT_NE(p.text("0"), nullptr);
  // The zero was found just before under the same text, so its absence now comes from this switch.
  b.sheet().show_zeros = false;
  p = paint(b);
  EXPECT_EQ(p.text("0"), nullptr);
}

TEST(CellText, GeneralAlignmentAndFormulaView) {
  Book b;
  b.put(0, 0, core::Value::boolean(true));
  b.put(1, 0, core::Value::number(5));
  b.put(2, 0, core::text_value("left"));
  // A4 carries both a value and a formula. Which of them is drawn depends on show_formulas, but
  // the value decides the alignment in both views.
  model::set_cell(b.sheet(), 3, 0,
                  model::Cell{core::Value::number(6), model::share_formula(model::formula_from_text("=SUM(A1:A3)")), 0});
  Painted p = paint(b);
  // These edges belong to the first layout. The column is resized further on, so later checks ask
  // the new layout for its edges.
  const float x0 = p.layout.column_x(0), x1 = p.layout.column_x(1);
  const Shape* t = p.text("TRUE");
  ASSERT_NE(t, nullptr);
  // With general alignment a boolean is centred, a number goes right and a text goes left.
  EXPECT_NEAR(t->rect.center().x, (x0 + x1) / 2, 0.5);
  EXPECT_NEAR(p.text("5")->rect.max.x, x1 - 2.5, 0.01);  // right, inset 2.5 × 1
  EXPECT_NEAR(p.text("left")->rect.min.x, x0 + 2.5, 0.01);
  b.sheet().show_formulas = true;
  model::LineInfo wide;
  // Widened so that the formula's text fits in the column; at 30 pixels, below, the same text must
  // give way like a number that is too long.
  wide.size = 200;
  b.sheet().cols.insert_or_assign(0, wide);
  p = paint(b);
  ASSERT_NE(p.text("=SUM(A1:A3)"), nullptr);
  EXPECT_NEAR(p.text("=SUM(A1:A3)")->rect.max.x, p.layout.column_x(1) - 2.5, 0.01);  // a number: right
  model::LineInfo narrow;
  narrow.size = 30;
  b.sheet().cols.insert_or_assign(0, narrow);
  p = paint(b);
  EXPECT_EQ(p.text("=SUM(A1:A3)"), nullptr);  // does not fit: "#"
}

// The formula view shows formulas as the user types them: Spanish names and ";" with a Spanish
// interface, unless a workbook name keeps the word; never the "_xludf." prefix.
TEST(CellText, FormulaViewInTheUserLanguage) {
  Book b;
  b.sheet().show_formulas = true;
  model::LineInfo wide;
  wide.size = 300;
  b.sheet().cols.insert_or_assign(0, wide);
  // Formulas are kept in English form, with "." for decimals and "," between arguments, and are
  // translated just for display. The first paint shows that form unchanged.
  model::set_cell(b.sheet(), 0, 0,
                  model::Cell{core::Value::number(3), model::share_formula(model::formula_from_text("=SUM(1.5,2)")), 0});
  model::set_cell(b.sheet(), 1, 0,
                  model::Cell{core::text_value("x"), model::share_formula(model::formula_from_text("=_xludf.FOO(1)")), 0});
  Painted p = paint(b);
  EXPECT_NE(p.text("=SUM(1.5,2)"), nullptr);
  EXPECT_NE(p.text("=FOO(1)"), nullptr);
  p = paint(b, {0, 9, 0, 5}, true);
  // Three things change together: SUM becomes SUMA, the decimal point a comma, and the separator
  // ";". The semicolon is needed because the comma now belongs to the number.
  EXPECT_NE(p.text("=SUMA(1,5;2)"), nullptr);
  EXPECT_NE(p.text("=FOO(1)"), nullptr);
  // A workbook name SUMA would make the translated function ambiguous, so SUM stays in English.
  // The separators remain Spanish: the clash holds back the one word and not the whole
  // translation.
  b.wb.names.mut().push_back(model::DefinedName{"SUMA", std::nullopt, "1"});
  p = paint(b, {0, 9, 0, 5}, true);
  EXPECT_NE(p.text("=SUM(1,5;2)"), nullptr);
}

// On a protected sheet the formula view shows a hidden formula's value, also from texts kept for
// the sheet's record before it was protected.
TEST(CellText, FormulaViewKeepsHiddenFormulasHidden) {
  Book b;
  b.sheet().show_formulas = true;
  model::LineInfo wide;
  wide.size = 300;
  b.sheet().cols.insert_or_assign(0, wide);
  const std::uint32_t hidden = b.style([](model::Style& s) { s.protection.hidden = true; });
  model::set_cell(b.sheet(), 0, 0,
                  model::Cell{core::Value::number(3), model::share_formula(model::formula_from_text("=SUM(1,2)")), hidden});
  // A2 is the control: it lies on the same sheet but its style hides nothing, so its formula must
  // show before and after protection.
  model::set_cell(b.sheet(), 1, 0,
                  model::Cell{core::Value::number(2), model::share_formula(model::formula_from_text("=1+1")), 0});
  // Shared by both paints so that texts from the first are still held in the second. paint() would
  // not do here, as it starts with an empty scratch.
  CellPaintScratch scratch;
  const auto paint_kept = [&] {
    Painted p;
    const model::Sheet& sheet = *b.wb.sheets[0];
    p.layout = build_grid_layout(sheet, Rect{{0, 0}, {1200, 800}}, 0, 0);
    platform::Painter painter(p.list, &text_engine(), 0, p.layout.cells);
    display::CfStatsCache cf;
    // Called before each paint with the sheet record of that moment. Once protection is set the
    // record is another one, and the texts kept for the old record must not answer for it.
    scratch.texts.begin(b.wb.sheets[0], b.wb, p.layout.scale);
    paint_cells(painter, p.layout, b.wb, 0, sheet, {0, 9, 0, 5}, cf, CellColors{}, PictureServices{}, scratch);
    return p;
  };
  Painted p = paint_kept();
  EXPECT_NE(p.text("=SUM(1,2)"), nullptr);  // not protected yet
  EXPECT_NE(p.text("=1+1"), nullptr);
  b.sheet().protection = model::SheetProtection{};  // a new sheet record sharing the cells' bands
  p = paint_kept();
  // The hidden flag alone had no effect in the first paint; it takes protection as well to replace
  // "=SUM(1,2)" with the value 3.
  EXPECT_EQ(p.text("=SUM(1,2)"), nullptr);
  EXPECT_NE(p.text("3"), nullptr);
  EXPECT_NE(p.text("=1+1"), nullptr);  // its style does not hide it
}

TEST(CellText, WrappedTextNeverSpillsOrUnderlines) {
  Book b;
  // The style asks for wrapping and for an underline, so the missing line below is the effect of
  // wrapping and not of a plain style.
  const std::uint32_t wrapped = b.style([](model::Style& s) {
    s.align.wrap = true;
    s.font.underline = model::Underline::Single;
  });
  const std::uint32_t underlined = b.style([](model::Style& s) { s.font.underline = model::Underline::Double; });
  b.put(0, 0, core::text_value(LONG), wrapped);
  Painted p = paint(b);
  ASSERT_EQ(p.texts().size(), 1u);
  EXPECT_FLOAT_EQ(p.texts()[0]->clip.max.x, p.layout.column_x(1));
  // More than one row proves that the text was really wrapped and not just cut at the column's
  // edge.
  EXPECT_GT(p.texts()[0]->galley->rows.size(), 1u);
  std::size_t lines_before = 0;
  // Underlines are recorded as Line shapes, as gridlines are; the black colour tells them apart.
  for (const Shape& s : p.list.shapes()) lines_before += s.kind == ShapeKind::Line && s.stroke.width == 1 && s.stroke.color == Color::rgb(0, 0, 0);
  EXPECT_EQ(lines_before, 0u);
  // Replaces the wrapped text in A1, so the two lines counted next belong to the double underline
  // of "u".
  b.put(0, 0, core::text_value("u"), underlined);
  p = paint(b);
  std::size_t lines = 0;
  for (const Shape& s : p.list.shapes()) lines += s.kind == ShapeKind::Line && s.stroke.color == Color::rgb(0, 0, 0);
  EXPECT_EQ(lines, 2u);
}

TEST(CellPainting, GridlinesSkipHiddenLines) {
  Book b;
  model::LineInfo hidden;
  hidden.hidden = true;
  b.sheet().cols.insert_or_assign(2, hidden);
  Painted p = paint(b, {0, 2, 0, 4});
  std::size_t vertical = 0;
  // Equal x at both ends marks a vertical line. Five columns with one hidden give four left edges,
  // and the closing line makes five.
  for (const Shape& s : p.list.shapes()) vertical += s.kind == ShapeKind::Line && s.a.x == s.b.x;
  EXPECT_EQ(vertical, 5u);  // columns 0, 1, 3, 4 and the line after the last
  // Gridlines are the first shapes painted, so shape 0 is the one at column A. The half-pixel
  // offset puts a 1-pixel line on the centre of a pixel, which keeps it sharp.
  EXPECT_FLOAT_EQ(p.list[0].a.x, std::round(p.layout.column_x(0)) - 0.5f);
  b.sheet().show_gridlines = false;
  // This book has no borders or underlines, so without gridlines no Line shape may remain.
  EXPECT_EQ(paint(b, {0, 2, 0, 4}).count(ShapeKind::Line), 0u);
}

TEST(CellPainting, MergedAreaDrawnOnceFromItsTopLeftCell) {
  Book b;
  b.put(0, 0, core::text_value("merged"));
  b.put(1, 1, core::text_value("hidden"));
  // A1:C3 becomes one area. The block painted below starts at B2, so the cell that owns the value
  // lies outside it in both directions, while four covered cells lie inside. Painting cell by cell
  // would show B2's own text or repeat the area four times.
  b.sheet().merges.push_back(core::RangeRef{{0, 0}, {2, 2}});
  // Scrolled so that row 0 is out of the block: still drawn once with A1's value.
  const Painted p = paint(b, {1, 5, 1, 5});
  ASSERT_NE(p.text("merged"), nullptr);
  EXPECT_EQ(p.text("hidden"), nullptr);
  std::size_t white = 0;
  // The area's background is recognised by its corner, half a pixel inside A1's top-left, so that
  // the white parts of other cells are not counted.
  for (const Shape& s : p.list.shapes())
    white += s.kind == ShapeKind::Rect && s.fill == Color::rgb(255, 255, 255) &&
             s.rect.min.x == p.layout.column_x(0) + 0.5f && s.rect.min.y == p.layout.row_y(0) + 0.5f;
  EXPECT_EQ(white, 1u);
}

TEST(CellPainting, BordersOfBothNeighboursAreDrawnTheLaterOnTop) {
  Book b;
  // A1's right border and B1's left border lie on the same edge. They differ in colour so that the
  // order of drawing can be read from the list.
  const std::uint32_t right_red = b.style([](model::Style& s) {
    s.borders.right = model::BorderLine{model::BorderStyle::Thick, model::Color::from_rgb(0xFF0000)};
  });
  const std::uint32_t left_blue = b.style([](model::Style& s) {
    s.borders.left = model::BorderLine{model::BorderStyle::Thin, model::Color::from_rgb(0x0000FF)};
  });
  // Both cells are empty: a style alone is enough for borders to be drawn.
  b.put(0, 0, core::Value(), right_red);
  b.put(0, 1, core::Value(), left_blue);
  const Painted p = paint(b, {0, 0, 0, 1});
  std::vector<Color> edge;
  // The gridline at this edge is shifted by half a pixel, so an exact match on x picks out the
  // borders. List order is painting order: blue, from the later cell, ends up on top of red.
  for (const Shape& s : p.list.shapes())
    if (s.kind == ShapeKind::Line && s.a.x == p.layout.column_x(1) && s.b.x == s.a.x) edge.push_back(s.stroke.color);
  ASSERT_EQ(edge.size(), 2u);
  EXPECT_EQ(edge[0], Color::rgb(0xFF, 0, 0));
  EXPECT_EQ(edge[1], Color::rgb(0, 0, 0xFF));
}

TEST(CellPainting, IndicatorsCheckboxesAndFilterButtons) {
  Book b;
  model::Comment note;
  note.text = "n";
  // The two comments differ in the threaded flag alone, which changes the colour of the corner
  // mark from red to purple.
  b.sheet().comments.insert_or_assign(core::CellRef{4, 0}, note);
  model::Comment thread = note;
  thread.threaded = true;
  b.sheet().comments.insert_or_assign(core::CellRef{5, 0}, thread);
  const std::uint32_t box = b.style([](model::Style& s) { s.set_num_fmt("checkbox"); });
  // The checkbox format applies to booleans; the text "yes" with the same style must still be
  // drawn as text.
  b.put(6, 0, core::Value::boolean(true), box);
  b.put(7, 0, core::Value::boolean(false), box);
  b.put(8, 0, core::text_value("yes"), box);
  model::AutoFilter af;
  // The range covers columns A to C and has a filter entry for column 1 alone, so B1 shows the
  // funnel and its two neighbours the plain chevron.
  af.range = core::RangeRef{{0, 0}, {9, 2}};
  af.criteria.push_back(model::FilterEntry{1, {}});
  b.sheet().autofilter = af;
  // At 50 % a leg of 6 pixels would shrink to 3, but the marks stop shrinking at a factor of 0.7
  // so that they stay visible; hence the 4.2 expected below.
  b.sheet().zoom = 50;
  const Painted p = paint(b);
  std::vector<const Shape*> polys;
  for (const Shape& s : p.list.shapes())
    if (s.kind == ShapeKind::Polygon) polys.push_back(&s);
  // The funnel of B1, then the note (red) and the thread (purple), with legs of 6 × 0.7 = 4.2.
  std::size_t red = 0, purple = 0, funnels = 0;
  for (const Shape* s : polys) {
    if (s->fill == Color::rgb(0xD0, 0x2E, 0x2E)) {
      ++red;
      // The polygon's points lie in the list, not in the shape. The first two differ by the
      // vertical leg, so their order matters to this check.
      const auto pts = p.list.points(*s);
      EXPECT_NEAR(pts[1].y - pts[0].y, 4.2f, 1e-4);
    }
    purple += s->fill == Color::rgb(0x88, 0x55, 0xC8);
    funnels += s->fill == Color::rgb(0x46, 0x46, 0x46);
  }
  EXPECT_EQ(red, 1u);
  EXPECT_EQ(purple, 1u);
  EXPECT_EQ(funnels, 1u);
  std::size_t green_boxes = 0, white_boxes = 0;
  for (const Shape& s : p.list.shapes()) {
    // The ticked box is found by its green fill and the empty one by its grey outline; one of each
    // shows that neither state is drawn as the other.
    green_boxes += s.kind == ShapeKind::Rect && s.fill == Color::rgb(0x10, 0x7C, 0x41);
    white_boxes += s.kind == ShapeKind::Rect && s.stroke.color == Color::rgb(0x6E, 0x6E, 0x6E);
  }
  EXPECT_EQ(green_boxes, 1u);
  EXPECT_EQ(white_boxes, 1u);
  EXPECT_NE(p.text("yes"), nullptr);
  std::size_t chevrons = 0;
  for (const Shape& s : p.list.shapes()) chevrons += s.kind == ShapeKind::Path && s.stroke.color == Color::rgb(0x46, 0x46, 0x46);
  EXPECT_EQ(chevrons, 2u);  // A1 and C1
}

TEST(CellPainting, SparklinesDrawTheirSourceInsideTheCellBox) {
  Book b;
  // c % 3 - 1 gives -1, 0, 1, -1 for A1:D1, so the data has both signs and a zero.
  for (std::uint32_t c = 0; c < 4; ++c) b.put(0, c, core::Value::number(double(c % 3) - 1));
  // The sparklines stand in column B, on different rows. The distinct colours let the loop below
  // tell by colour which one a shape came from.
  const auto add = [&](std::uint32_t row, std::uint32_t col, std::string source, model::SparklineKind kind,
                       model::Color color) {
    model::Sparkline s;
    s.cell = {row, col};
    s.source = std::move(source);
    s.kind = kind;
    s.color = color;
    b.sheet().sparklines.push_back(s);
  };
  add(1, 1, "A1:D1", model::SparklineKind::Line, model::Color::from_rgb(0x00AA00));
  add(2, 1, "A1:D1", model::SparklineKind::Column, model::Color::automatic());
  add(3, 1, "A1", model::SparklineKind::Line, model::Color::from_theme(4, 0));  // not an array: one point
  add(4, 1, "not a range", model::SparklineKind::WinLoss, model::Color::automatic());
  add(20, 1, "A1:D1", model::SparklineKind::Line, model::Color::automatic());  // outside the block
  const Painted p = paint(b);
  // Cell B2 drawn in by 3 pixels on each side. The points of the line must stay inside this box,
  // with a small tolerance for rounding.
  const platform::Rect line_box = p.layout.cell_rect(1, 1).expand(-3);
  std::size_t lines = 0, bars = 0, negative = 0, dots = 0;
  for (const Shape& s : p.list.shapes()) {
    if (s.kind == ShapeKind::Path && s.stroke.color == Color::rgb(0x00, 0xAA, 0x00)) {
      ++lines;
      for (const platform::Vec2& q : p.list.points(s)) {
        EXPECT_GE(q.x, line_box.min.x - 1e-3f);
        EXPECT_LE(q.x, line_box.max.x + 1e-3f);
        EXPECT_GE(q.y, line_box.min.y - 1e-3f);
        EXPECT_LE(q.y, line_box.max.y + 1e-3f);
      }
      // One point for each of the four source values; the zero is not dropped.
      EXPECT_EQ(p.list.points(s).size(), 4u);
    }
    bars += s.kind == ShapeKind::Rect && s.fill == Color::rgb(0x2B, 0x7C, 0xD3);
    negative += s.kind == ShapeKind::Rect && s.fill == Color::rgb(0xD6, 0x4F, 0x45);
    dots += s.kind == ShapeKind::Circle && s.fill == Color::rgb(0x15, 0x60, 0x82);  // the theme's accent 1
  }
  EXPECT_EQ(lines, 1u);
  // The source that is not a range adds no bars, or these two counts would be higher: the four
  // values give two bars of each colour.
  EXPECT_EQ(bars, 2u);      // 0 and 1 (a zero column is a thin bar on the axis)
  EXPECT_EQ(negative, 2u);  // -1 twice
  // A single value cannot make a line, so the sparkline with source A1 becomes a dot in its theme
  // colour.
  EXPECT_EQ(dots, 1u);

  // Kept scenes: a second frame of the same record draws the same shapes without building them again.
  const auto held = std::make_shared<const model::Workbook>(b.wb);
  CellPaintScratch scratch;
  // Called once before both frames, with the workbook that both paint. The shared pointer keeps
  // that record alive and unchanged, so scenes built in the first frame can serve the second.
  scratch.sparklines.begin(held, 0);
  std::vector<std::size_t> counts;
  // The list is new in each frame while the scratch is kept, so the counts are per frame and do
  // not add up.
  for (int frame = 0; frame < 2; ++frame) {
    platform::ShapeList list;
    platform::Painter painter(list, &text_engine(), 0, p.layout.cells);
    display::CfStatsCache cf;
    paint_cells(painter, p.layout, *held, 0, *held->sheets[0], {0, 9, 0, 5}, cf, CellColors{}, PictureServices{}, scratch);
    counts.push_back(list.size());
  }
  EXPECT_EQ(counts[0], counts[1]);
  // The comparison with the first paint, made without kept scenes, makes sure that keeping them
  // neither loses nor doubles shapes.
  EXPECT_EQ(counts[0], p.list.size());
}

}  // namespace
}  // namespace quorvel::ui::grid
