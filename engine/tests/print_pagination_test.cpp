// Sheets into pages: paper, margins, scale, headings, titles, fitting, breaks, print ranges, the page
// order and limit, and the scope of a request.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/paper/pagination.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::print_pagination_test {
namespace {

// These tests build small workbooks in memory, turn sheets into pages and compare the result with
// numbers worked out by hand. Most go through Book, which fills cells so that the used range is
// known and then paginates the sheet in first position. The PrintScope tests instead parse request
// parameters or call the free paginate over a whole workbook, where sheets are chosen and the page
// limit is shared. Rows, columns and bands count from zero with both ends included, so row 10 of
// the sheet is index 9 here. Sizes on paper are points, sizes on the sheet are pixels, and at full
// scale a pixel is 0.75 point.
core::RangeRef rng(std::string_view a1) { return core::parse_a1(a1).value(); }

struct Book {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet(std::size_t i = 0) { return *model::sheet_mut(wb, i); }
  // Writes row + col into each cell of the range, so A1 gets the number 0, which is still a value.
  // A single address such as A1000 fills that one cell and still stretches the used range down to
  // it.
  void fill(std::string_view a1, std::size_t sheet_index = 0) {
    const core::RangeRef r = rng(a1);
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
        model::set_cell_value(sheet(sheet_index), row, col, core::Value::number(row + col));
      }
    }
  }
  // Works on position 0 only; tests about several sheets call the free paginate with the workbook
  // instead.
  SheetPagination paginate(PrintScope scope = {}, std::optional<core::RangeRef> range = std::nullopt) {
    return paginate_sheet(wb.sheets, 0, scope, range).value();
  }
};

std::vector<std::pair<std::uint32_t, std::uint32_t>> band_pairs(const std::vector<PageBand>& bands) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const PageBand& b : bands) out.emplace_back(b.first, b.last);
  return out;
}

TEST(PrintPagination, PaperAndOrientation) {
  struct Case {
    const char* paper;
    bool landscape;
    float width, height;
  };
  // Names match whatever their case, hyphens or a trailing blank. Folio comes out at the Letter
  // size, and ledger is already wider than tall in portrait, so orientation swaps the sides only
  // for landscape.
  const Case cases[] = {
      {"A4", true, 841.89f, 595.28f},      {"A4 ", false, 595.28f, 841.89f}, {"US Letter", false, 612, 792},
      {"us-letter", true, 792, 612},       {"Folio", false, 612, 792},       {"ledger", false, 1224, 792},
      {"b5", false, 498.9f, 708.66f},
  };
  for (const Case& c : cases) {
    Book b;
    b.sheet().print.paper = c.paper;
    b.sheet().print.orientation = c.landscape ? model::Orientation::Landscape : model::Orientation::Portrait;
    const SheetPagination p = b.paginate();
    EXPECT_EQ(p.page_width, c.width) << c.paper;
    EXPECT_EQ(p.page_height, c.height) << c.paper;
    // The settings keep the spelling they were given, such as "A4 " with its blank; only the size
    // lookup is lenient.
    EXPECT_EQ(p.settings.paper, c.paper);
  }
}

TEST(PrintPagination, MarginsAndScale) {
  Book b;
  // In inches: left, right, top, bottom, header, footer. Left and right ask for 288 points each,
  // which would leave 36 of the 612; both shrink by 540 / 576 to 270 so that one inch remains.
  b.sheet().print.margins = {4, 4, std::numeric_limits<float>::quiet_NaN(), 25, std::numeric_limits<float>::infinity(), 0.3f};
  b.sheet().print.orientation = model::Orientation::Portrait;
  SheetPagination p = b.paginate();
  EXPECT_FLOAT_EQ(p.margin_left, 270);
  EXPECT_FLOAT_EQ(p.margin_right, 270);
  // Top NaN is half an inch, bottom 25 inches is held at 20, and both shrink to keep one inch.
  EXPECT_NEAR(p.page_height - p.margin_top - p.margin_bottom, 72, 1e-3);
  // An infinite distance falls back to half an inch, as the NaN margin does.
  EXPECT_FLOAT_EQ(p.header_distance, 36);

  // Percentages are held between 10 and 400: 5 becomes 0.1 and 500 becomes 4.0.
  const std::pair<std::uint16_t, float> scales[] = {{5, 0.1f}, {500, 4.0f}, {80, 0.8f}, {100, 1.0f}};
  for (const auto& [percent, scale] : scales) {
    b.sheet().print = model::default_print_settings();
    b.sheet().print.scale = percent;
    EXPECT_FLOAT_EQ(b.paginate().scale, scale) << percent;
  }
}

TEST(PrintPagination, HeadingSize) {
  // The width follows the digits of the last row number, 7 pixels each plus 10: 999 gives 3 × 7 +
  // 10 = 31, and 1000 gives 38.
  const std::pair<const char*, float> cases[] = {{"A999", 31}, {"A1000", 38}, {"A1", 17}};
  for (const auto& [last, width] : cases) {
    Book b;
    b.fill(last);
    b.sheet().print.headings = true;
    const SheetPagination p = b.paginate();
    EXPECT_EQ(p.heading_width, width) << last;
    EXPECT_EQ(p.heading_height, 20);
  }
  Book off;
  off.fill("A1000");
  EXPECT_EQ(off.paginate().heading_width, 0);
}

TEST(PrintPagination, TitleRowsRepeatAboveTheBand) {
  // Letter, default margins: (792 - 108) / 0.75 = 912 pixels, 45 rows of 20 a page.
  Book b;
  b.fill("A1:F500");
  // On the first page the title rows are part of the band itself, so they take no extra room. From
  // the second page on they cost 40 pixels: (912 - 40) / 20 leaves 43 whole rows.
  b.sheet().print.title_rows = {{0, 1}};
  SheetPagination p = b.paginate();
  ASSERT_GE(p.row_bands.size(), 3u);
  EXPECT_EQ(p.row_bands[0], (PageBand{0, 44}));
  EXPECT_EQ(p.row_bands[1], (PageBand{45, 87}));  // 43 rows under the two title rows

  // The area now starts below the title rows, so the first page has to repeat them too: 43 rows, 9
  // to 51.
  b.sheet().print.print_area = rng("A10:F500");
  p = b.paginate();
  EXPECT_EQ(p.row_bands[0], (PageBand{9, 51}));

  // Ends given in reverse are put in order, and the span comes out 500 rows long: 100 to 599.
  b.sheet().print.title_rows = {{699, 100}};
  EXPECT_EQ(b.paginate().title_rows, (LineSpan{100, 599}));
}

TEST(PrintPagination, Fitting) {
  Book b;
  b.fill("A1:C10");
  // Zero in both directions asks for no fit at all, so the scale stays and manual breaks count.
  b.sheet().print.fit_to = {{0, 0}};
  EXPECT_FLOAT_EQ(b.paginate().scale, 1.0f);
  EXPECT_TRUE(b.paginate().honour_breaks);

  PrintScope fit;
  // The request turns fitting on by itself. Ten rows already fit, and fitting does not enlarge
  // them, yet the breaks are dropped.
  fit.fit_to_page = true;
  SheetPagination p = b.paginate(fit);
  EXPECT_FLOAT_EQ(p.scale, 1.0f);
  EXPECT_FALSE(p.honour_breaks);

  Book tall;
  // One value in the last row is enough, since the print area is set by hand. 300,000 rows of 20
  // pixels cannot fit one page at any allowed scale, so the scale stops at its floor of 0.1.
  tall.fill("A300000");
  tall.sheet().print.print_area = rng("A1:A300000");
  tall.sheet().print.fit_to = {{1, 1}};
  p = tall.paginate();
  EXPECT_FLOAT_EQ(p.scale, 0.1f);

  // 200 rows to one page tall: 4,000 pixels into 912 shrinks to about 0.23, then by 0.97 a pass.
  Book some;
  some.fill("A1:B200");
  some.sheet().print.fit_to = {{1, 1}};
  // These breaks would give at least three bands; while fitting they must be ignored for a single
  // band to come out. The request below brings them back.
  some.sheet().print.row_breaks = {50, 100};
  p = some.paginate();
  EXPECT_EQ(p.row_bands.size(), 1u);
  EXPECT_LE(p.scale, 912.0f / 4000.0f / 0.75f + 1e-4f);
  EXPECT_GT(p.scale, 0.1f);

  PrintScope never;
  // An explicit false overrides the sheet's own fit, whereas an unset value leaves the sheet's
  // setting in force.
  never.fit_to_page = false;
  p = some.paginate(never);
  EXPECT_FLOAT_EQ(p.scale, 1.0f);
  EXPECT_EQ(p.row_bands[1], (PageBand{45, 49}));  // breaks honoured again
  EXPECT_EQ(p.row_bands[2].first, 50u);
}

TEST(PrintPagination, BreaksAndTallRows) {
  Book b;
  b.fill("A1:A40");
  // A break names the first row of the next page. The list is unsorted on purpose; 0 would make an
  // empty first page and 70 lies past the data, so neither adds a band.
  b.sheet().print.row_breaks = {25, 10, 0, 70};
  EXPECT_EQ(band_pairs(b.paginate().row_bands),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 9}, {10, 24}, {25, 39}}));

  Book t;
  t.fill("A1:A3");
  model::LineInfo tall;
  // Taller than the 912 pixels of a page, the row still gets a band of its own instead of being
  // split or dropped, and its neighbours cannot share a page across it.
  tall.size = 2000;
  t.sheet().rows.insert_or_assign(1, tall);
  EXPECT_EQ(band_pairs(t.paginate().row_bands),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 1}, {2, 2}}));
}

TEST(PrintPagination, PrintRanges) {
  Book b;
  b.fill("A1:B20");
  // The area and the used range A1:B20 have no cell in common, so only the area's first cell
  // remains.
  b.sheet().print.print_area = rng("C:D");
  EXPECT_EQ(b.paginate().print_range, rng("C1"));
  b.sheet().print.print_area = rng("A:D");
  EXPECT_EQ(b.paginate().print_range, rng("A1:B20"));
  b.sheet().print.print_area.reset();
  EXPECT_EQ(b.paginate({}, rng("B:B")).print_range, rng("B1:B20"));

  Book empty;
  // A blank sheet has no print range, yet paginating it alone still yields A1, so a caller that
  // wants to skip blanks must ask this function first.
  EXPECT_FALSE(sheet_print_range(empty.sheet()).has_value());
  EXPECT_EQ(empty.paginate().print_range, rng("A1"));
  model::Image picture;
  picture.anchor.cell = core::parse_cell_ref("F30").value();
  picture.anchor.width = 100;  // 64-pixel columns: F and G
  picture.anchor.height = 30;  // 20-pixel rows: 30 and 31
  // A picture alone gives the sheet a range, and that range starts at the picture, not at A1.
  empty.sheet().images.push_back(picture);
  EXPECT_EQ(sheet_print_range(empty.sheet()), rng("F30:G31"));
}

TEST(PrintPagination, PageOrderAndLimit) {
  // 60 row bands of one 912-pixel row each, 40 column bands of one wide column each.
  Book b;
  b.fill("A1:AN60");
  model::LineInfo row;
  row.size = 900;
  model::LineInfo col;
  // The page has about 681 pixels between its side margins, so one column of 600 fits and two do
  // not.
  col.size = 600;
  for (std::uint32_t r = 0; r < 60; ++r) b.sheet().rows.insert_or_assign(r, row);
  for (std::uint32_t c = 0; c < 40; ++c) b.sheet().cols.insert_or_assign(c, col);
  const SheetPagination p = b.paginate();
  ASSERT_EQ(p.row_bands.size(), 60u);
  ASSERT_EQ(p.col_bands.size(), 40u);
  // 60 × 40 bands would make 2,400 pages; the list is cut at 2,000 while the bands stay complete.
  ASSERT_EQ(p.pages.size(), 2000u);
  // Pairs are row band, then column band, and pages run down before they run across: page 1999 is
  // 33 × 60 + 19, so row band 19 of column band 33.
  EXPECT_EQ(p.pages[0], (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
  EXPECT_EQ(p.pages[59], (std::pair<std::uint32_t, std::uint32_t>{59, 0}));
  EXPECT_EQ(p.pages[60], (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
  EXPECT_EQ(p.pages[1979], (std::pair<std::uint32_t, std::uint32_t>{59, 32}));
  EXPECT_EQ(p.pages[1999], (std::pair<std::uint32_t, std::uint32_t>{19, 33}));
}

TEST(PrintScope, Parameters) {
  struct Case {
    const char* params;
    const char* error;  // empty: accepted
    bool all;
    const char* range;
    std::optional<bool> fit;
  };
  // A sheet name before the range is dropped, and values of the wrong type, a blank range or
  // parameters that are no object count as not given. Only a wrong word for `sheets` or an
  // unreadable range is refused, and `sheets` is reported first when both are wrong.
  const Case cases[] = {
      {R"({"sheets": "workbook"})", "", true, "", std::nullopt},
      {R"({"sheets": "all", "fitToPage": true})", "", true, "", true},
      {R"({"sheets": "active", "range": "Sheet3!B2:D20"})", "", false, "B2:D20", std::nullopt},
      {R"({"range": "'My Sheet'!C:C", "fitToPage": "yes"})", "", false, "C:C", std::nullopt},
      {R"({"range": "   "})", "", false, "", std::nullopt},
      {R"({"sheets": 3, "range": 7})", "", false, "", std::nullopt},
      {R"({"sheets": "All", "range": "Sheet1!"})", "`sheets` must be active or all, not `All`", false, "", std::nullopt},
      {R"({"range": " Sheet1! "})", "not a range: `Sheet1!`", false, "", std::nullopt},
      {R"({"range": "A1:ZZZZ9"})", "not a range: `A1:ZZZZ9`", false, "", std::nullopt},
      {"[1, 2]", "", false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto scope = parse_print_scope(Json::parse(c.params), "file.exportPdf");
    if (*c.error != 0) {
      ASSERT_FALSE(scope.ok()) << c.params;
      EXPECT_NE(scope.error().text().find(c.error), std::string::npos) << scope.error().text();
      continue;
    }
    ASSERT_TRUE(scope.ok()) << c.params << ": " << scope.error().text();
    EXPECT_EQ(scope->all_sheets, c.all) << c.params;
    EXPECT_EQ(scope->range ? core::range_ref_to_a1(*scope->range) : std::string(), c.range) << c.params;
    // Compared as an optional, so an ignored "yes" must stay unset and not turn into false.
    EXPECT_EQ(scope->fit_to_page, c.fit) << c.params;
  }
}

TEST(PrintScope, SheetsOfTheRun) {
  Book b;
  b.wb.sheets.push_back(model::share_sheet(model::new_sheet("Hidden")));
  b.wb.sheets.push_back(model::share_sheet(model::new_sheet("Empty")));
  b.wb.sheets.push_back(model::share_sheet(model::new_sheet("Data")));
  // The hidden sheet holds data, so its absence from the run below can only come from its
  // visibility.
  b.fill("A1:A3", 1);
  b.fill("A1:A3", 3);
  b.sheet(1).visibility = model::SheetVisibility::Hidden;
  PrintScope all;
  all.all_sheets = true;
  // The active sheet is empty: with all sheets it is skipped, alone it prints A1.
  std::vector<SheetPagination> run = paginate(b.wb, all);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].sheet_position, 3u);
  // The range belongs to the active sheet alone and makes it print although it is empty; Data
  // keeps its own used range.
  all.range = rng("B2:C3");
  run = paginate(b.wb, all);
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].print_range, rng("B2:C3"));
  EXPECT_EQ(run[1].print_range, rng("A1:A3"));

  // A hidden active sheet still prints alone.
  b.wb.active_sheet = 1;
  run = paginate(b.wb, PrintScope{});
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].sheet_position, 1u);

  Book blank;
  blank.wb.sheets.push_back(model::share_sheet(model::new_sheet("Two")));
  PrintScope every;
  every.all_sheets = true;
  // With every sheet blank the run would be empty, so one page with A1 is made instead.
  run = paginate(blank.wb, every);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].pages.size(), 1u);
  EXPECT_EQ(run[0].print_range, rng("A1"));
}

TEST(PrintScope, TwoThousandPagesInAll) {
  // Each sheet: 1,250 rows of one page each; two sheets would give 2,500 pages, a third none.
  Book b;
  for (const char* name : {"Two", "Three"}) b.wb.sheets.push_back(model::share_sheet(model::new_sheet(name)));
  for (std::size_t s = 0; s < 3; ++s) {
    b.fill("A1:A1250", s);
    model::LineInfo row;
    row.size = 900;
    for (std::uint32_t r = 0; r < 1250; ++r) b.sheet(s).rows.insert_or_assign(r, row);
  }
  PrintScope all;
  all.all_sheets = true;
  const std::vector<SheetPagination> run = paginate(b.wb, all);
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].pages.size(), 1250u);
  // The second sheet gets what the first left of the 2,000, and the third has no entry at all
  // instead of one without pages.
  EXPECT_EQ(run[1].pages.size(), 750u);
}

}  // namespace
}  // namespace quorvel::engine::print_pagination_test
