// Printed pages: border lines, cell formats, headers and footers as drawing operations, and whole
// documents read back by qpdf and poppler (page count and size, texts, colours sampled at the
// computed pixels). The files and their pictures stay in the build folder to look at.

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#ifdef QUORVEL_PRINT_OUTPUT_DIR
// These tests check printed pages on two levels. Most call the cell, border and header functions
// directly on a PdfPage and search its content stream for the operators and texts expected there.
// One exports a whole workbook through the engine and has the poppler tools read page count, text
// and pixels back; it is skipped where they are not installed. PDF measures y upward from the foot
// of the page while the drawing functions take y from the top, so expected lines hold 792 - y and
// drawn_texts turns text positions back. ContentRow supplies the five-cell sheet that the text,
// alignment and picture tests share.
#define QUORVEL_PDF_OUTPUT_DIR QUORVEL_PRINT_OUTPUT_DIR
#else
#define QUORVEL_PDF_OUTPUT_DIR "print_written"
#endif
#include "engine/header_footer_codes.hpp"
#include "engine/paper/page_renderer.hpp"
#include "model/conditional_format.hpp"
#include "pdf/encoders.hpp"
#include "pdf/fonts.hpp"
#include "pdf/tests/pdf_peers.hpp"
#include "png_support.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace print_render_test {
namespace {

using pdf::peers::have;

// The leading line feed keeps 0.75 from matching inside 10.75, and the trailing blank lets the
// dash pattern be appended directly.
std::string width_op(float w) { return "\n" + pdf::pdf_number(w) + " w "; }

// Every text the page draws: its position on the page (y from the top) and its text.
struct DrawnText {
  float x = 0, y = 0;
  std::string text;
};
// Finds each text matrix that is directly followed by a string. The fifth and sixth numbers of the
// matrix are the text's origin. Strings come back as they stand in the stream, with no escapes
// undone, so expected texts should avoid parentheses and backslashes.
std::vector<DrawnText> drawn_texts(const pdf::PdfPage& page) {
  std::vector<DrawnText> out;
  const std::string& c = page.content();
  std::size_t at = 0;
  while ((at = c.find("Tm\n(", at)) != std::string::npos) {
    // The six numbers share the line that ends in Tm. If that is the very first line, rfind gives
    // npos and line + 1 wraps to 0, which is still the right start.
    const std::size_t line = c.rfind('\n', at - 1);
    std::istringstream nums(c.substr(line + 1, at - line - 1));
    float m[6] = {};
    for (float& v : m) nums >> v;
    const std::size_t end = c.find(") Tj", at);
    // Four characters are skipped: T, m, the line feed and the opening parenthesis.
    out.push_back({m[4], page.height() - m[5], c.substr(at + 4, end - at - 4)});
    at = end;
  }
  return out;
}

TEST(PrintRender, BorderLines) {
  using model::BorderStyle;
  struct Case {
    BorderStyle style;
    float p;
    float width;
    std::vector<float> dash;
  };
  // Dash lengths follow p and not the line width: at p = 0.75 the medium line is 1.5 wide, but its
  // dash is 4 × 0.75 = 3 and its dot 0.75. The hair line shows the lower limit: at p = 0.075 the
  // width stops at 0.25 while the dash still shrinks to 0.15.
  const Case cases[] = {
      {BorderStyle::Thin, 0.75f, 0.75f, {}},
      {BorderStyle::Medium, 0.75f, 1.5f, {}},
      {BorderStyle::Thick, 3.0f, 6.0f, {}},  // the cap
      {BorderStyle::Hair, 0.075f, 0.25f, {0.15f, 0.15f}},
      {BorderStyle::Dashed, 0.75f, 0.75f, {3.0f, 1.5f}},
      {BorderStyle::MediumDashDotDot, 0.75f, 1.5f, {3.0f, 1.125f, 0.75f, 1.125f, 0.75f, 1.125f}},
  };
  const model::Theme theme = model::default_theme();
  for (const Case& c : cases) {
    pdf::PdfPage page(612, 792);
    draw_cell_border(page, {c.style, model::Color::from_rgb(0xFF0000)}, theme, 10, 20, 110, 20, c.p);
    std::string dash = "[";
    for (std::size_t i = 0; i < c.dash.size(); ++i) dash += (i ? " " : "") + pdf::pdf_number(c.dash[i]);
    dash += "] 0 d";
    // Width and dash are searched for as one string, so a right width followed by another line's
    // dash does not pass.
    EXPECT_NE(page.content().find(width_op(c.width) + dash), std::string::npos)
        << int(c.style) << ":\n" << page.content();
    EXPECT_NE(page.content().find("1 0 0 RG"), std::string::npos);
  }
  // Double: two solid lines, 0.75 above and below a horizontal edge, beside a vertical one.
  pdf::PdfPage page(612, 792);
  draw_cell_border(page, {BorderStyle::Double, {}}, theme, 10, 20, 110, 20, 0.75f);
  draw_cell_border(page, {BorderStyle::Double, {}}, theme, 10, 20, 10, 50, 0.75f);
  draw_cell_border(page, {BorderStyle::None, {}}, theme, 10, 20, 10, 50, 0.75f);
  const std::string& c = page.content();
  // The edge at y = 20 lies at 792 - 20 = 772 in the stream, so its two lines are at 772.75 and
  // 771.25. The vertical edge keeps y from 772 to 742 and moves x to 9.25 and 10.75.
  for (const char* part : {"10 772.75 m 110 772.75 l S", "10 771.25 m 110 771.25 l S", "9.25 772 m 9.25 742 l S",
                           "10.75 772 m 10.75 742 l S"}) {
    EXPECT_NE(c.find(part), std::string::npos) << part << "\n" << c;
  }
  // Each double edge strokes twice and the None edge not at all. Counting the letter works because
  // nothing but strokes puts a capital S in this stream.
  EXPECT_EQ(std::count(c.begin(), c.end(), 'S'), 4);
  // Each of the two lines is 0.75 × 0.75 = 0.5625 wide.
  EXPECT_NE(c.find(width_op(0.5625f) + "[] 0 d"), std::string::npos);
}

TEST(PrintRender, CellFormats) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  // Gives column A of one row a default style with a single change, so each row below tests one
  // property alone.
  auto styled = [&](std::uint32_t row, void (*change)(model::Style&)) {
    model::Style st = model::default_style();
    change(st);
    const std::uint32_t id = model::intern_style(wb.styles.mut(), st);
    model::set_cell_style(sheet, row, 0, id);
  };
  styled(0, [](model::Style& s) { s.fill = {model::PatternType::Gray50, model::Color::from_rgb(0xFF0000), {}}; });
  styled(1, [](model::Style& s) { s.fill = {model::PatternType::Solid, {}, {}}; });
  styled(2, [](model::Style& s) { s.fill = {model::PatternType::Solid, model::Color::from_rgb(0x00FF00), {}}; });
  styled(3, [](model::Style& s) { s.borders.bottom = {model::BorderStyle::Thin, {}}; });
  styled(4, [](model::Style& s) { s.set_num_fmt("0.00"); });
  const PrintCell gray = print_cell_format(wb, 0, sheet, 0, 0, nullptr);
  // The pattern prints as one flat colour, a quarter of the red over white: green and blue drop
  // from 255 to 191, which is BF.
  EXPECT_EQ(gray.fill, pack_hex(0xFFBFBF));
  // A solid pattern without a colour counts as no fill, not as black or white.
  EXPECT_EQ(print_cell_format(wb, 0, sheet, 1, 0, nullptr).fill, std::nullopt);
  EXPECT_EQ(print_cell_format(wb, 0, sheet, 2, 0, nullptr).fill, pack_hex(0x00FF00));

  // Which cells are drawn: a border alone is, a number format alone is not, an unstyled blank never.
  const std::vector<core::CellRef> candidates = {{3, 0}, {4, 0}, {5, 0}};
  const std::vector<PrintCell> kept = collect_print_cells(candidates, {}, sheet, 0, wb, nullptr);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].row, 3u);

  // A colour scale colours the cell over its own solid fill; a rule that fills makes blanks print.
  model::CondFormat scale;
  scale.ranges = {core::parse_a1("A3:A4").value()};
  model::CfColorScale stops;
  // Both ends of the scale are the same blue, so the expected colour does not depend on where the
  // value lies between them. The row is also filled solid green above, which the scale must cover.
  stops.stops = {{model::CfMin{}, model::Color::from_rgb(0x0000FF)}, {model::CfMax{}, model::Color::from_rgb(0x0000FF)}};
  scale.rule = stops;
  model::set_cell_value(sheet, 2, 0, core::Value::number(5));
  model::set_cell_value(sheet, 3, 0, core::Value::number(7));
  sheet.cond_formats.push_back(scale);
  display::CfStatsCache cache;
  EXPECT_EQ(print_cell_format(wb, 0, sheet, 2, 0, &cache).fill, pack_hex(0x0000FF));
}

// The lookups a run makes once per sheet find the tables and merged areas a look at each finds:
// the first table of the list over a cell where tables overlap, the merged areas over a block in
// the sheet's order; the records of a block come out the same with them as without.
TEST(PrintRender, SheetLookupsFindWhatAScanFinds) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  // Id and name come from the tables already in the list, so each is unique, and every column of
  // the range gets a header entry.
  const auto add_table = [&](const char* range, const char* style) {
    model::Table t;
    t.id = std::uint32_t(sheet.tables.size() + 1);
    t.name = "T" + std::to_string(t.id);
    t.range = core::parse_a1(range).value();
    t.style = style;
    for (std::uint32_t c = t.range.start.col; c <= t.range.end.col; ++c) t.columns.push_back({"C" + std::to_string(c)});
    sheet.tables.push_back(t);
  };
  add_table("B2:D20", "TableStyleLight9");
  add_table("C10:F30", "TableStyleMedium3");  // under the first where they meet
  add_table("H1:H40", "TableStyleDark1");
  // Forty one-cell tables stacked in column J, with neighbours in different styles, so a lookup
  // that is off by one row returns the wrong table.
  for (std::uint32_t t = 0; t < 40; ++t) {
    const std::string cell = "J" + std::to_string(t + 1);
    add_table((cell + ":" + cell).c_str(), t % 2 == 0 ? "TableStyleLight1" : "TableStyleMedium7");
  }
  for (std::uint32_t r = 0; r < 45; ++r) {
    for (std::uint32_t c = 0; c < 12; ++c) {
      // Every third cell stays blank, so the comparison also covers blanks, both those under a
      // table or merge and those under neither.
      if ((r + c) % 3 != 0) model::set_cell_value(sheet, r, c, core::Value::number(double(r * 12 + c)));
    }
  }
  sheet.merges = {core::parse_a1("A1:A3").value(), core::parse_a1("E5:G6").value(), core::parse_a1("K2:L40").value(),
                  core::parse_a1("A40:C44").value()};
  for (std::uint32_t r = 10; r < 30; r += 2) sheet.merges.push_back({{r, 8}, {r + 1, 8}});

  // Built once the tables and merges are complete. The pointers it returns are compared with
  // addresses inside sheet.tables, so that list must not change while the lookups are in use.
  const PrintSheetLookups lookups(sheet);
  // The loops go past the last table, merge and value, so cells that lie in nothing are checked
  // too.
  for (std::uint32_t r = 0; r < 46; ++r) {
    for (std::uint32_t c = 0; c < 14; ++c) {
      SCOPED_TRACE(core::cell_ref_to_a1({r, c}));
      const model::Table* first = nullptr;
      for (const model::Table& t : sheet.tables) {
        if (t.range.contains(core::CellRef{r, c})) {
          first = &t;
          break;
        }
      }
      // Compares addresses and not contents, so an equal table elsewhere in the list would not do.
      EXPECT_EQ(lookups.table_at(r, c), first);
      const bool merged = std::any_of(sheet.merges.begin(), sheet.merges.end(),
                                      [&](const core::RangeRef& m) { return m.contains(core::CellRef{r, c}); });
      EXPECT_EQ(lookups.in_merge(r, c), merged);
    }
  }
  // The blocks cover everything, one cell, a part, an area right of all content and one cell
  // inside a merge that starts above it.
  for (const char* block : {"A1:L45", "B2:B2", "F6:J12", "M1:Z9", "A41:A41"}) {
    SCOPED_TRACE(block);
    const core::RangeRef area = core::parse_a1(block).value();
    std::vector<core::RangeRef> over;
    for (const core::RangeRef& m : sheet.merges) {
      if (m.overlaps(area)) over.push_back(m);
    }
    EXPECT_EQ(lookups.merges_over(area), over);

    std::vector<core::CellRef> candidates;
    for (std::uint32_t r = area.start.row; r <= area.end.row; ++r) {
      for (std::uint32_t c = area.start.col; c <= area.end.col; ++c) candidates.push_back({r, c});
    }
    const auto plain = collect_print_cells(candidates, over, sheet, 0, wb, nullptr);
    const auto looked_up = collect_print_cells(candidates, over, sheet, 0, wb, nullptr, &lookups);
    // Must stop the test on a difference, because the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(plain.size(), looked_up.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      SCOPED_TRACE(core::cell_ref_to_a1({plain[i].row, plain[i].col}));
      EXPECT_EQ(looked_up[i].row, plain[i].row);
      EXPECT_EQ(looked_up[i].col, plain[i].col);
      EXPECT_EQ(looked_up[i].font, plain[i].font);
      EXPECT_EQ(looked_up[i].borders, plain[i].borders);
      EXPECT_EQ(looked_up[i].fill, plain[i].fill);
      // Compares the format texts behind the pointers, since the two runs need not share one
      // string.
      EXPECT_EQ(*looked_up[i].num_fmt, *plain[i].num_fmt);
    }
  }
  // Where the first two tables meet, the first one's look prints.
  const PrintCell met = print_cell_format(wb, 0, sheet, 10, 3, nullptr, &lookups);
  model::Workbook alone = wb;
  model::Sheet& rest = *model::sheet_mut(alone, 0);
  rest.tables.erase(rest.tables.begin() + 1);
  EXPECT_EQ(met.fill, print_cell_format(alone, 0, *alone.sheets[0], 10, 3, nullptr).fill);
  model::Workbook second = wb;
  model::Sheet& later = *model::sheet_mut(second, 0);
  later.tables.erase(later.tables.begin());
  EXPECT_NE(met.fill, print_cell_format(second, 0, later, 10, 3, nullptr).fill);
}

TEST(PrintRender, HeaderAndFooterPlacement) {
  // Filled in by hand without paginating, so only the members set here matter to the placement.
  SheetPagination pg;
  pg.page_width = 612;
  pg.page_height = 792;
  pg.margin_left = 50;
  pg.margin_right = 40;
  pg.header_distance = 21.6f;
  pg.footer_distance = 21.6f;
  // The sections stand out of order on purpose. Sizes are held between 1 and 72 points: &200 draws
  // at 72 and &0 at 1, which is what the expected baselines assume.
  pg.settings.header = "&C&14Title&L&200Big&R&0tiny";
  // The right section is only blanks and draws nothing, so three header texts and two footer lines
  // make five.
  pg.settings.footer = "&LLine 1\nLine 2&R   ";
  HeaderFooterContext context;
  pdf::PdfPage page(612, 792);
  draw_header_footer(page, pg, 0, context);
  const std::vector<DrawnText> texts = drawn_texts(page);
  ASSERT_EQ(texts.size(), 5u) << page.content();
  const float title_w = pdf::pdf_text_width(pdf::StandardFont::Helvetica, 14, "Title");
  struct Expect {
    const char* text;
    float x, y;
  };
  // Header baselines lie 0.8 of the font size below the header distance: 21.6 + 0.8 × 14 for the
  // title. The title is centred on the paper and not between the unequal margins of 50 and 40.
  // Footer lines are 12 points apart and stack upward, the last one nearest the foot.
  const Expect expects[] = {
      {"Big", 50, 21.6f + 0.8f * 72},
      {"Title", (612 - title_w) / 2, 21.6f + 11.2f},
      {"tiny", 612 - 40 - pdf::pdf_text_width(pdf::StandardFont::Helvetica, 1, "tiny"), 21.6f + 0.8f},
      {"Line 1", 50, 756.2f},
      {"Line 2", 50, 768.2f},
  };
  for (const Expect& e : expects) {
    // Looked up by text, so the order in which the sections are drawn is left open.
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == e.text; });
    ASSERT_NE(it, texts.end()) << e.text;
    EXPECT_NEAR(it->x, e.x, 0.01) << e.text;
    EXPECT_NEAR(it->y, e.y, 0.01) << e.text;
  }

  // Which text a page takes: the first page's own, then even pages by their number in the run.
  pg.settings.different_first = true;
  pg.settings.different_odd_even = true;
  pg.settings.first_header = "";
  pg.settings.even_header = "&CEven";
  pg.settings.footer = "";
  // Each pair is the page's index within the sheet and its number in the run. The first case has
  // the even number 2 but is the sheet's first page, so the first-page header wins, and being
  // empty it draws nothing. With index 1 the number decides: 2 is even, 3 takes the ordinary
  // header.
  const std::pair<std::size_t, std::int64_t> pages[] = {{0, 2}, {1, 2}, {1, 3}};
  const char* expected[] = {"", "Even", "Title"};
  for (std::size_t i = 0; i < 3; ++i) {
    pdf::PdfPage other(612, 792);
    context.page = pages[i].second;
    draw_header_footer(other, pg, pages[i].first, context);
    const auto t = drawn_texts(other);
    const bool found = std::any_of(t.begin(), t.end(), [&](const DrawnText& d) { return d.text == expected[i]; });
    // An empty expectation means no text at all on the page, not merely that one text is missing.
    EXPECT_TRUE(*expected[i] == 0 ? t.empty() : found) << i << ": " << other.content();
  }
}

// A picture of one page as poppler draws it at 72 dpi: binary PPM, and a PNG beside it to look at.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // At 72 dpi one point is one pixel, so point coordinates with y from the top serve directly as
  // indices. Fractions are cut off, and there is no range check: the point must lie on the page.
  std::array<int, 3> at(float x, float y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x));
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};
// Needs pdftoppm. The -singlefile option keeps page numbers out of the output name, so the file is
// exactly base plus its ending. Only the PPM run is checked, as the PNG is just for looking at. If
// the PPM cannot be read, width stays 0, which the caller tests before it samples a pixel.
Picture draw_page(const std::filesystem::path& pdf, int page) {
  const std::string base = (pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(page))).string();
  const std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile ";
  EXPECT_EQ(pdf::peers::run("pdftoppm -r 72" + range + pdf::peers::quoted(pdf) + " " + pdf::peers::quoted(base)).status, 0);
  pdf::peers::run("pdftoppm -r 72 -png" + range + pdf::peers::quoted(pdf) + " " + pdf::peers::quoted(base));
  Picture p;
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  // Exactly one blank byte separates the header from the pixels. Skipping more would swallow pixel
  // bytes that happen to look like white space.
  in.get();
  p.rgb.resize(std::size_t(3) * p.width * p.height);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  return p;
}

// Exports the engine's workbook into the output folder under the given name; the path is added to
// whatever parameters the caller passes. The checks do not stop the test, so a path comes back
// even when the export failed. The qpdf check runs only where qpdf is installed.
std::filesystem::path exported(Engine& engine, const std::string& name, const std::string& params = "{}") {
  const std::filesystem::path path = pdf::peers::output_dir() / name;
  Json p = Json::parse(params);
  p["path"] = path.string();
  const CommandResult r = run(engine, "file.exportPdf", p.dump());
  EXPECT_TRUE(r.ok()) << outcome(r);
  if (have("qpdf")) EXPECT_TRUE(pdf::peers::qpdf_clean(path));
  return path;
}

TEST(PrintRender, DocumentThroughPoppler) {
  if (!have("pdftotext") || !have("pdftoppm") || !have("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  Engine engine = engine_with_blank_book();
  // 12 pages of 44 rows under the column letters; B and C hold numbers too wide for their narrow column.
  std::vector<std::pair<std::string, std::string>> cells;
  // The heading strip takes 20 of the 912 pixels, leaving 892 / 20 = 44 whole rows a page, and 12
  // × 44 = 528.
  for (int r = 1; r <= 528; ++r) cells.emplace_back("A" + std::to_string(r), "Row " + std::to_string(r));
  cells.emplace_back("B2", "123456789.123");
  cells.emplace_back("C2", "123456.5");
  ASSERT_TRUE(type_cells(engine, cells).ok());
  ASSERT_TRUE(run(engine, "home.numberFormat", R"({"range": "C2", "format": "0.00"})").ok());
  ASSERT_TRUE(run(engine, "home.columnWidth", R"({"cols": "B:C", "width": 30})").ok());
  ASSERT_TRUE(run(engine, "home.fillColor", R"({"range": "D3", "color": "#FF0000"})").ok());
  ASSERT_TRUE(run(engine, "range.setValues", R"({"range": "F2", "values": [["merged"]]})").ok());
  ASSERT_TRUE(run(engine, "home.mergeCells", R"({"range": "F2:H4"})").ok());
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup",
                  R"({"footer": "&CPage &P of &N", "gridlines": true, "headings": true})").ok());
  const std::filesystem::path path = exported(engine, "print_document.pdf");

  const auto info = pdf::peers::run("pdfinfo " + pdf::peers::quoted(path));
  EXPECT_NE(info.output.find("Pages:           12"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("612 x 792 pts"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Quorvel PDF"), std::string::npos) << info.output;
  // Page 3 starts after 2 × 44 = 88 rows, so it holds rows 89 to 132 and must show row 91.
  const auto text = pdf::peers::run("pdftotext -layout -f 3 -l 3 " + pdf::peers::quoted(path) + " -");
  EXPECT_NE(text.output.find("Page 3 of 12"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Row 91"), std::string::npos);
  const auto first = pdf::peers::run("pdftotext -layout -f 1 -l 1 " + pdf::peers::quoted(path) + " -");
  EXPECT_NE(first.output.find("###"), std::string::npos) << first.output;
  // The number must not appear as text behind or beside the marks either.
  EXPECT_EQ(first.output.find("123456.50"), std::string::npos);

  // Letter, 0.7-inch margins, headings of 17 × 20 pixels at 0.75 point a pixel: cells start at
  // (50.4 + 12.75, 54 + 15); columns A, B, C are 64, 30, 30 pixels wide; D3 is filled red.
  const Picture page = draw_page(path, 1);
  ASSERT_GT(page.width, 0);
  const float x0 = 50.4f + 12.75f, y0 = 54 + 15;
  // The width of B is read from the model, so the sample points below follow whatever the width
  // command stored.
  const float b_w = model::column_width(*model_of(engine).sheets[0], 1) * 0.75f;
  const float d_x = x0 + 48 + 2 * b_w;
  // 20 points into D and 7 into the third row, well away from cell edges, where gridlines and
  // smoothing would blur the colour.
  const auto red = page.at(d_x + 20, y0 + 2 * 15 + 7);
  EXPECT_GT(red[0], 230);
  EXPECT_LT(red[1], 30);
  // The merged area is white inside, the heading cells #F2F2F2.
  const auto merged = page.at(d_x + 48 * 2 + 48 * 1.5f, y0 + 15 + 22);
  EXPECT_EQ(merged, (std::array<int, 3>{255, 255, 255}));
  const auto heading = page.at(x0 + 5, 54 + 3);
  EXPECT_NEAR(heading[0], 0xF2, 3);
}

TEST(PrintRender, GeneralNumbersFitTheirCell) {
  // A 40-point cell (53.33 pixels) at 11 points: 6 characters, or 6 "#" marks.
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::LineInfo col;
  // Sizes are stored in pixels, so 40 points become 53.33. Less 1.5 points of padding on each
  // side, 37 points remain, and a Helvetica digit at 11 points is about 6.1 wide: six fit.
  col.size = 40.0f / 0.75f;
  sheet.cols.insert_or_assign(0, col);
  // General gives up digits instead of showing marks: decimals are rounded first, and scientific
  // notation is used where that is not enough. "-1E-05" needs all six characters.
  const std::pair<double, const char*> cases[] = {
      {123456789.123, "1E+08"}, {3.14159265, "3.1416"}, {42, "42"}, {-0.000012345, "-1E-05"},
  };
  for (const auto& [number, shown] : cases) {
    model::set_cell_value(sheet, 0, 0, core::Value::number(number));
    // A block of one cell made by hand: xs and ys are the cell edges in points, one more than
    // there are cells.
    PageBlock block;
    block.sheet = &sheet;
    block.xs = {0, 40};
    block.ys = {0, 15};
    PrintCell cell = print_cell_format(wb, 0, sheet, 0, 0, nullptr);
    pdf::PdfPage page(612, 792);
    draw_cell_content(page, block, cell, {0, 0, 40, 15}, false, sheet, wb);
    const auto texts = drawn_texts(page);
    ASSERT_EQ(texts.size(), 1u) << number;
    EXPECT_EQ(texts[0].text, shown) << number;
    EXPECT_LE(texts[0].text.size(), 6u);
  }
}


// One row of five 64-pixel cells (48 points) at 100 %, drawn through the content pass.
struct ContentRow {
  model::Workbook wb = model::new_workbook();
  // Refers into this object's own wb, so wb has to be declared first. A copy of a ContentRow would
  // still point at the original's sheet, which is why each test makes its own.
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  PageBlock block() const {
    PageBlock b;
    b.sheet = &sheet;
    b.first_col = 0;
    b.last_col = 4;
    b.xs = {0, 48, 96, 144, 192, 240};
    b.ys = {0, 15};
    return b;
  }
  // Starts from the style the cell already has, so several calls on one cell add up instead of
  // replacing each other.
  void style(std::uint32_t col, void (*change)(model::Style&)) {
    model::Style st = model::style_by_id(*wb.styles, model::effective_style_id(sheet, 0, col));
    change(st);
    model::set_cell_style(sheet, 0, col, model::intern_style(wb.styles.mut(), st));
  }
  // The texts drawn for the cell and the clip its text got (left, right); (0, 0) when the text lies
  // inside its clip and is drawn without one.
  std::pair<std::vector<DrawnText>, std::pair<float, float>> draw(std::uint32_t col) const {
    pdf::PdfPage page(612, 792);
    const PageBlock b = block();
    const PrintCell cell = print_cell_format(wb, 0, sheet, 0, col, nullptr);
    draw_cell_content(page, b, cell, block_cell_rect(b, {{0, col}, {0, col}}), false, sheet, wb);
    std::pair<float, float> clip{0, 0};
    const std::string& c = page.content();
    // Only the first clip in the stream is read, which is enough because a page here holds a
    // single cell.
    if (const std::size_t at = c.find("re W n"); at != std::string::npos) {
      // Steps back to the q that saved the state and over the character after it, to the numbers
      // of the rectangle: x, y and width are read, the height is ignored.
      std::istringstream in(c.substr(c.rfind('q', at) + 2, at));
      float x = 0, y = 0, w = 0;
      in >> x >> y >> w;
      clip = {x, x + w};
    }
    return {drawn_texts(page), clip};
  }
};

TEST(PrintRender, TextOverflowAndAlignment) {
  const std::string long_text = "a text far too wide for one cell";
  const float width = pdf::pdf_text_width(pdf::StandardFont::Helvetica, 11, long_text);
  {
    // Left: runs right over B and C, cut where D holds a value.
    ContentRow row;
    model::set_cell_value(row.sheet, 0, 0, core::text_value(long_text));
    // D1 is filled so that the overflow has something to stop it: the clip ends at the left edge
    // of D, 3 × 48 = 144.
    model::set_cell_value(row.sheet, 0, 3, core::Value::number(1));
    const auto [texts, clip] = row.draw(0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].x, 1.5f, 0.01);
    EXPECT_NEAR(clip.first, 0, 0.01);
    EXPECT_NEAR(clip.second, 144, 0.01);
  }
  {
    // Right-aligned in C: runs left to the sheet's first column.
    ContentRow row;
    model::set_cell_value(row.sheet, 0, 2, core::text_value(long_text));
    row.style(2, [](model::Style& s) { s.align.h = model::HAlign::Right; });
    const auto [texts, clip] = row.draw(2);
    ASSERT_EQ(texts.size(), 1u);
    // The text keeps its place against the right padding of C even though its start falls left of
    // the sheet; the clip at 0 cuts it there.
    EXPECT_NEAR(texts[0].x, 144 - 1.5f - width, 0.01);
    EXPECT_NEAR(clip.first, 0, 0.01);
    EXPECT_NEAR(clip.second, 144, 0.01);
  }
  {
    // Centred in C: half the excess each way, one neighbour on each side.
    const std::string centred = "a centred text, wide";
    const float w = pdf::pdf_text_width(pdf::StandardFont::Helvetica, 11, centred);
    // These two checks guard the sample text: with 3 points of padding it must be wider than its
    // cell, but by less than one neighbour on each side. Otherwise the case would test something
    // else.
    ASSERT_GT(w + 3 - 48, 0);
    ASSERT_LT((w + 3 - 48) / 2, 48);
    ContentRow row;
    model::set_cell_value(row.sheet, 0, 2, core::text_value(centred));
    row.style(2, [](model::Style& s) { s.align.h = model::HAlign::Center; });
    const auto [texts, clip] = row.draw(2);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].x, 96 + (48 - w) / 2, 0.01);
    // It lies wholly inside B:D, so it needs no clip of its own.
    EXPECT_GE(texts[0].x, 48);
    EXPECT_LE(texts[0].x + w, 192);
    EXPECT_EQ(clip, (std::pair<float, float>{0, 0}));
  }
  {
    // Wrapped text stays in its cell.
    ContentRow row;
    model::set_cell_value(row.sheet, 0, 0, core::text_value(long_text));
    row.style(0, [](model::Style& s) { s.align.wrap = true; });
    const auto [texts, clip] = row.draw(0);
    // Each wrapped line is a text of its own, and the clip is the cell's own 48 points although B
    // is empty.
    EXPECT_GT(texts.size(), 1u);
    EXPECT_NEAR(clip.second, 48, 0.01);
  }
}

// Center Across Selection runs over the following cells that ask for it, as the grid runs it: an
// empty spilled value goes on, a spilled value, a value or a merged area ends the run.
TEST(PrintRender, CentreAcrossRunsAsOnTheGrid) {
  struct Case {
    const char* name;
    void (*change)(model::Sheet&);
    std::uint32_t last_col;
  };
  const Case cases[] = {
      {"A:C", [](model::Sheet&) {}, 2},
      {"an empty spilled value goes on",
       [](model::Sheet& s) { s.spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value()); }, 2},
      {"a spilled value ends it",
       [](model::Sheet& s) { s.spill_values.insert_or_assign(core::CellRef{0, 1}, core::Value::number(3)); }, 0},
      {"a value in C1 ends it", [](model::Sheet& s) { model::set_cell_value(s, 0, 2, core::text_value("x")); }, 1},
      {"a merged area ends it", [](model::Sheet& s) { s.merges.push_back(core::RangeRef{{0, 2}, {1, 2}}); }, 1},
  };
  const float w = pdf::pdf_text_width(pdf::StandardFont::Helvetica, 11, "T");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentRow row;
    model::set_cell_value(row.sheet, 0, 0, core::text_value("T"));
    for (std::uint32_t col = 0; col < 3; ++col)
      row.style(col, [](model::Style& s) { s.align.h = model::HAlign::CenterAcross; });
    // Applied after the styles, so the value or merge meets cells that already ask for centring
    // across.
    c.change(row.sheet);
    const auto texts = row.draw(0).first;
    ASSERT_EQ(texts.size(), 1u);
    // The position gives away how far the run went: the text is centred in 144 points for A:C, 96
    // for A:B and 48 for A alone.
    EXPECT_NEAR(texts[0].x, (48.0f * float(c.last_col + 1) - w) / 2, 0.01);
  }
}

TEST(PrintRender, TextForms) {
  struct Case {
    const char* name;
    core::Value value;
    void (*change)(model::Style&);
    void (*sheet)(model::Sheet&);
    const char* shown;  // nullptr: nothing drawn
  };
  // Fixed decimals may not be rounded away, so a number that is too wide becomes marks, as many as
  // fit: 45 points over about 6.1 gives 7. Shrinking is tried before marks. Hiding zeros concerns
  // the number 0 and not the text "0".
  const Case cases[] = {
      {"fixed decimals too wide", core::Value::number(123456.5), [](model::Style& s) { s.set_num_fmt("0.00"); }, nullptr,
       "#######"},
      {"shrunk first", core::Value::number(123456.5),
       [](model::Style& s) {
         s.set_num_fmt("0.00");
         s.align.shrink = true;
       },
       nullptr, "123456.50"},
      {"feed becomes a blank", core::text_value("two\nwords"), nullptr, nullptr, "two words"},
      {"zero hidden", core::Value::number(0), nullptr, [](model::Sheet& s) { s.show_zeros = false; }, nullptr},
      {"zero text kept", core::text_value("0"), nullptr, [](model::Sheet& s) { s.show_zeros = false; }, "0"},
      {"logical", core::Value::boolean(true), nullptr, nullptr, "TRUE"},
  };
  for (const Case& c : cases) {
    ContentRow row;
    model::set_cell_value(row.sheet, 0, 0, c.value);
    if (c.change) row.style(0, c.change);
    if (c.sheet) c.sheet(row.sheet);
    const auto texts = row.draw(0).first;
    // A null expectation means that nothing is drawn, not that an empty string is.
    if (c.shown == nullptr) {
      EXPECT_TRUE(texts.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0].text, c.shown) << c.name;
  }
}

TEST(PrintRender, RotationAndColour) {
  ContentRow row;
  model::set_cell_value(row.sheet, 0, 0, core::text_value("up"));
  row.style(0, [](model::Style& s) { s.align.rotation = 135; });
  pdf::PdfPage page(612, 792);
  const PageBlock b = row.block();
  draw_cell_content(page, b, print_cell_format(row.wb, 0, row.sheet, 0, 0, nullptr), {0, 0, 48, 15}, false, row.sheet,
                    row.wb);
  // Drawn as 90 degrees: the text matrix turns a quarter counter-clockwise.
  EXPECT_NE(page.content().find("0 1 -1 0 "), std::string::npos) << page.content();

  // A negative number in a format whose negative section is red prints red; a rule's font colour wins.
  model::set_cell_value(row.sheet, 0, 1, core::Value::number(-5));
  row.style(1, [](model::Style& s) { s.set_num_fmt("0;[Red]-0"); });
  pdf::PdfPage red(612, 792);
  PrintCell cell = print_cell_format(row.wb, 0, row.sheet, 0, 1, nullptr);
  draw_cell_content(red, b, cell, {48, 0, 48, 15}, false, row.sheet, row.wb);
  EXPECT_NE(red.content().find("1 0 0 rg"), std::string::npos) << red.content();
  display::CfCellFormat rule;
  model::Style green = model::default_style();
  green.font.color = model::Color::from_rgb(0x00FF00);
  rule.style = green;
  // The sheet has no rule of its own, so the result of one is put into the cell by hand: the
  // rule's format and the font colour it leads to. Value and number format stay as before, so the
  // red section still applies and has to lose.
  cell.cf = rule;
  cell.font.color = green.font.color;
  pdf::PdfPage ruled(612, 792);
  draw_cell_content(ruled, b, cell, {48, 0, 48, 15}, false, row.sheet, row.wb);
  EXPECT_NE(ruled.content().find("0 1 0 rg"), std::string::npos) << ruled.content();
}


TEST(PrintRender, PicturesInCells) {
  struct Case {
    std::uint32_t w, h;
    bool printed;
  };
  // The longest side decides and not the number of pixels: 9000 × 10 is only 90,000 pixels and is
  // left out, while 4000 × 4000 is 16 million and prints.
  const Case cases[] = {{9000, 10, false}, {4000, 4000, true}, {300, 20, true}};
  for (const Case& c : cases) {
    ContentRow row;
    model::CellPicture picture;
    picture.data = grey_png(c.w, c.h);
    picture.mime = "image/png";
    model::put_cell_picture(row.sheet, 0, 0, std::make_shared<const model::CellPicture>(std::move(picture)));
    model::LineInfo tall;
    tall.size = 200;
    row.sheet.rows.insert_or_assign(0, tall);
    pdf::PdfPage page(612, 792);
    PageBlock b = row.block();
    // The block's usual row is 15 points high; 200 pixels are 150 points, so the edges are set
    // again to match the tall row.
    b.ys = {0, 150};
    draw_cell_content(page, b, print_cell_format(row.wb, 0, row.sheet, 0, 0, nullptr), {0, 0, 48, 150}, false,
                      row.sheet, row.wb);
    ASSERT_EQ(page.images().size(), c.printed ? 1u : 0u) << c.w << "x" << c.h;
    // Holds for the picture that is left out as well: no text takes its place.
    EXPECT_TRUE(drawn_texts(page).empty());
    if (!c.printed) continue;
    // The box is 45 × 147 points: at most 150 pixels an inch of it.
    EXPECT_LE(page.images()[0].width, std::uint32_t(std::ceil(45.0 / 72 * 150)));
    EXPECT_LE(page.images()[0].height, std::uint32_t(std::ceil(147.0 / 72 * 150)));
  }
}

}  // namespace
}  // namespace print_render_test
}  // namespace quorvel::engine::testing

#undef QUORVEL_PDF_OUTPUT_DIR
