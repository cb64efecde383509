// Borders, merges, cell styles, Format Cells, and row and column sizes.

#include <gtest/gtest.h>

#include "display/text_width.hpp"
#include "engine/cmd/format/cell_styles.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/cmd/format/line_spans.hpp"
#include "engine/engine_records.hpp"
#include "format_support.hpp"

namespace quorvel::engine {
namespace {

using namespace testing;
using B = model::BorderStyle;

// Builds a compact fingerprint of a cell's borders, one letter for each side whose style isn't
// None. The letters come in the fixed order L, R, T, B, D, U, so expected strings in the tests
// must keep that order: a cell with top and bottom lines gives "TB", never "BT". Line style and
// colour don't show here; tests that care about them read the border line itself.
std::string sides(const model::Borders& b) {
  std::string out;
  auto put = [&](char c, const model::BorderLine& l) {
    if (l.style != B::None) out += c;
  };
  put('L', b.left);
  put('R', b.right);
  put('T', b.top);
  put('B', b.bottom);
  put('D', b.diag_down);
  put('U', b.diag_up);
  return out;
}

// Checks which sides each preset draws, seen cell by cell. The first case has no preset and gets a
// bottom line under the whole range: B3 and C3 have "B" while B2 above them has nothing. "inside"
// draws only edges shared by two cells of the range, so in A1:C3 the corner A1 gets "RB", the
// middle cell B2 all four, and the single cell B2 none.
TEST(Borders, PresetsOnEachCell) {
  struct Case {
    const char* params;
    std::vector<std::pair<const char*, const char*>> expect;  // cell, its sides
  } cases[] = {
      {R"({"range": "B2:C3"})", {{"B2", ""}, {"B3", "B"}, {"C3", "B"}}},
      {R"({"range": "B2", "preset": "outside"})", {{"B2", "LRTB"}}},
      {R"({"range": "B2", "preset": "inside"})", {{"B2", ""}}},
      {R"({"range": "B2", "preset": "topBottom"})", {{"B2", "TB"}}},
      {R"({"range": "A1:B2", "preset": "all"})", {{"A1", "LRTB"}, {"B1", "LRTB"}, {"B2", "LRTB"}}},
      {R"({"range": "A1:C3", "preset": "inside"})", {{"A1", "RB"}, {"B2", "LRTB"}, {"C3", "LT"}}},
      {R"({"range": "A1:C3", "preset": "insideHorizontal"})", {{"A1", "B"}, {"B2", "TB"}, {"C3", "T"}}},
      {R"({"range": "A1:B1", "preset": "diagonalUp"})", {{"A1", "U"}, {"B1", "U"}}},
  };
  for (const Case& c : cases) {
    // A new engine for each case keeps the lines drawn by one preset from adding to the sides
    // expected of the next.
    Engine e = engine_with_blank_book();
    ASSERT_EQ(outcome(run(e, "home.borders", c.params)), "null") << c.params;
    // `sides` returns a std::string, so this comparison with a `const char*` is by content.
    for (const auto& [a1, want] : c.expect) EXPECT_EQ(sides(style_at(e, a1).borders), want) << c.params << " " << a1;
  }
  // A preset's name in another letter case names no preset: refused, no side set.
  Engine e = engine_with_blank_book();
  // The command must fail here, not fall back to the bottom line that a missing preset gives.
  EXPECT_EQ(outcome(run(e, "home.borders", R"({"range": "A1", "preset": "All"})")),
            "invalid parameters for `home.borders`: unknown border preset `All`");
  EXPECT_EQ(sides(style_at(e, "A1").borders), "");
}

// Pins how forgiving the style and colour parameters are. A style that isn't recognised, such as
// "Thick" with a capital or the number 7, still succeeds and draws a Thin line. A preset that
// implies its own line wins over the style given: "thickBottom" with "dashed" stays Thick. Cases
// without a preset rely on the default bottom line, which is why only `bottom` is examined.
TEST(Borders, StylesAndColours) {
  struct Case {
    const char* params;
    B bottom;
  } cases[] = {
      {R"({"range": "A1", "style": "mediumDashDotDot"})", B::Thin}, {R"({"range": "A1", "style": "Thick"})", B::Thin},
      {R"({"range": "A1", "style": 7})", B::Thin},                   {R"({"range": "A1", "style": "dashDot"})", B::DashDot},
      {R"({"range": "A1", "preset": "thickBottom", "style": "dashed"})", B::Thick},
      {R"({"range": "A1", "preset": "topDoubleBottom"})", B::Double},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    ASSERT_TRUE(run(e, "home.borders", c.params).ok()) << c.params;
    EXPECT_EQ(style_at(e, "A1").borders.bottom.style, c.bottom) << c.params;
  }
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.borders", R"({"range": "A1", "color": "#FF0000"})").ok());
  EXPECT_EQ(style_at(e, "A1").borders.bottom.color, model::Color::from_rgb(0xFF0000));
  // A colour that can't be read doesn't fail the command; the line is drawn with the automatic
  // colour.
  ASSERT_TRUE(run(e, "home.borders", R"({"range": "A2", "color": "reddish"})").ok());
  EXPECT_TRUE(style_at(e, "A2").borders.bottom.color.is_auto());
}

// An edge between two cells can be held by either of them, so removing borders from B2:C3 must
// also remove the facing side of the cells around it. B1 above loses its bottom and keeps "LRT",
// A2 to the left loses its right and keeps "LTB". A1 and D4 touch the block only at a corner and
// keep all four sides.
TEST(Borders, NoneClearsFacingEdgesOfNeighboursOnly) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.borders", R"({"range": "A1:E5", "preset": "all"})").ok());
  ASSERT_TRUE(run(e, "home.borders", R"({"range": "B2:C3", "preset": "none"})").ok());
  struct Case {
    const char* a1;
    const char* sides;
  } cases[] = {{"B2", ""}, {"C3", ""}, {"B1", "LRT"}, {"C1", "LRT"}, {"B4", "LRB"}, {"A2", "LTB"},
               {"D3", "RTB"}, {"A1", "LRTB"}, {"D4", "LRTB"}};
  for (const Case& c : cases) EXPECT_EQ(sides(style_at(e, c.a1).borders), c.sides) << c.a1;
  // Empty neighbours without such an edge are not stored.
  Engine f = engine_with_blank_book();
  ASSERT_TRUE(run(f, "home.borders", R"({"range": "B2", "preset": "none"})").ok());
  // Clearing an untouched sheet must leave it with no stored cells, for B2 itself as well as for
  // its neighbours.
  EXPECT_EQ(model_of(f).sheets[0]->cells.len(), 0u);
  // "outside" leaves the neighbour's facing edge alone.
  ASSERT_TRUE(run(f, "home.borders", R"({"range": "A2", "preset": "right"})").ok());
  // A2's right side and B2's left side are the same visible edge. Drawing the outline on B2:C3
  // must not take away the line that A2 already holds, unlike "none" above.
  ASSERT_TRUE(run(f, "home.borders", R"({"range": "B2:C3", "preset": "outside"})").ok());
  EXPECT_EQ(sides(style_at(f, "A2").borders), "R");
}

// The limit applies to the sum of all areas in the command, not to each area. A1:T100000 is 20 x
// 100,000 = 2,000,000 cells and passes. A1:B1000001 is 2,000,002 and fails. A1:T99999 is
// 1,999,980, and the 21 cells of A1:A21 bring the sum to 2,000,001, which fails even though those
// cells already lie inside the first area.
TEST(Borders, SizeLimitCoversTheCommand) {
  struct Case {
    const char* range;
    bool ok;
  } cases[] = {{"A1:T100000", true}, {"A1:B1000001", false}, {"A1:T99999,A1:A21", false}};
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    const auto r = run(e, "home.borders", std::string(R"({"preset": "top", "range": ")") + c.range + "\"}");
    EXPECT_EQ(r.ok(), c.ok) << c.range;
    if (!c.ok) {
      EXPECT_EQ(r.error().text(), "invalid parameters for `home.borders`: selection too large");
      // The refusal has to come before anything is written, so no part of the selection may be
      // stored.
      EXPECT_EQ(model_of(e).sheets[0]->cells.len(), 0u);
    }
  }
}

// Lists the first sheet's merges in stored order, joined by commas, or "" when there are none.
// Expected strings therefore depend on order, as in the row by row result of `home.mergeAcross`.
std::string merges_of(const Engine& e) {
  std::string out;
  for (const core::RangeRef& m : model_of(e).sheets[0]->merges) out += (out.empty() ? "" : ",") + a1(m);
  return out;
}

// A new merge replaces those it overlaps: A1:B2 followed by B2:C3 leaves only B2:C3. Merging the
// single cell B2 inside A1:C3 therefore just dissolves the old merge. `home.mergeCenter` on
// exactly an existing merge switches it off, but a wider range replaces it. `home.mergeAcross`
// makes one merge per row, so the one-column range A1:A3 yields none yet still removes A1:B2.
// Unmerging works from one cell inside the area.
TEST(Merges, ModesAndOverlaps) {
  struct Case {
    const char* before;  // a merge present first, or ""
    const char* id;
    const char* range;
    const char* after;
  } cases[] = {
      {"", "home.mergeCells", "A1:C3", "A1:C3"},
      {"A1:B2", "home.mergeCells", "B2:C3", "B2:C3"},
      {"A1:C3", "home.mergeCells", "B2", ""},
      {"A1:C1", "home.mergeCenter", "A1:C1", ""},
      {"A1:B1", "home.mergeCenter", "A1:C1", "A1:C1"},
      {"", "home.mergeAcross", "A1:C3", "A1:C1,A2:C2,A3:C3"},
      {"A1:B2", "home.mergeAcross", "A1:A3", ""},
      {"A1:C3", "home.unmergeCells", "B2", ""},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    // An empty `before` means the case starts without a merge, so the setup command is skipped.
    if (*c.before != 0) ASSERT_TRUE(run(e, "home.mergeCells", std::string(R"({"range": ")") + c.before + "\"}").ok());
    ASSERT_EQ(outcome(run(e, c.id, std::string(R"({"range": ")") + c.range + "\"}")), "null") << c.id << c.range;
    EXPECT_EQ(merges_of(e), c.after) << c.id << " " << c.range;
  }
}

// Merging removes the contents of every cell but the top left one, while their styles stay: B2
// loses its 2 but remains bold.
TEST(Merges, EmptiesAllButTheAnchorAndCentres) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(type_cells(e, {{"A1", "1"}, {"B2", "2"}, {"C3", "3"}}).ok());
  ASSERT_TRUE(run(e, "home.bold", R"({"range": "B2", "on": true})").ok());
  ASSERT_TRUE(run(e, "home.mergeCenter", R"({"range": "A1:C3"})").ok());
  EXPECT_EQ(number_of(e, "A1"), 1);
  EXPECT_TRUE(value_of(e, "B2").is_empty());
  EXPECT_TRUE(value_of(e, "C3").is_empty());
  EXPECT_TRUE(style_at(e, "B2").font.bold);
  EXPECT_EQ(style_at(e, "A1").align.h, model::HAlign::Center);
  // C2 never held a value, so this shows that centring is applied across the area and not just to
  // the anchor or to filled cells.
  EXPECT_EQ(style_at(e, "C2").align.h, model::HAlign::Center);
  // Only two undo entries exist by now, so merging, emptying and centring can't each have been
  // recorded as a step of their own.
  EXPECT_EQ(e.books[0].undo.size(), 2u);
  // Merge & Center of one unmerged cell only centres it.
  ASSERT_TRUE(run(e, "home.mergeCenter", R"({"range": "E5"})").ok());
  // A single cell is never added to the list of merges; the earlier merge is still the only one.
  EXPECT_EQ(merges_of(e), "A1:C3");
  EXPECT_EQ(style_at(e, "E5").align.h, model::HAlign::Center);
}

// Marks the size up to which a merge empties its cells. A1:J100000 has 10 x 100,000 = 1,000,000
// cells and J100000 is emptied. A100001:J200001 has one row more, 1,000,010 cells, and the merge
// succeeds but J100002 keeps its 2.
TEST(Merges, LargeAreasKeepTheirCells) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(type_cells(e, {{"J100000", "1"}, {"J100002", "2"}}).ok());
  ASSERT_TRUE(run(e, "home.mergeCells", R"({"range": "A1:J100000"})").ok());
  EXPECT_TRUE(value_of(e, "J100000").is_empty());
  ASSERT_TRUE(run(e, "home.mergeCells", R"({"range": "A100001:J200001"})").ok());
  EXPECT_EQ(number_of(e, "J100002"), 2);
}

// A plain merge may be very large, but centring needs a style in each cell, and A1:D1000001 has
// 4,000,004 of them. The size must be checked before the merge is made, or a refused command would
// leave a merged area and an emptied B2 behind. The test therefore compares the whole model, the
// merges, the action log and the undo list.
TEST(Merges, MergeAndCenterOfATooLargeBlockChangesNothing) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(type_cells(e, {{"B2", "2"}}).ok());
  const auto before = e.books[0].model;
  const std::size_t log = e.action_log.size();
  const auto r = run(e, "home.mergeCenter", R"({"range": "A1:D1000001"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "invalid parameters for `format`: selection too large to format cell by cell");
  EXPECT_EQ(e.books[0].model, before);
  EXPECT_EQ(merges_of(e), "");
  EXPECT_EQ(e.action_log.size(), log);
  EXPECT_TRUE(e.books[0].undo.empty());
  // A range of a thousand blocks asks for more cells than the cap.
  std::string many;
  // A1:CV100000 is 100 columns by 100,000 rows, ten million cells. A thousand of them ask for ten
  // billion, more than a 32-bit count can hold, so the total must be kept in a wider type to be
  // compared reliably.
  for (int i = 0; i < 1000; ++i) many += (i ? "," : "") + std::string("A1:CV100000");
  const auto refused = run(e, "home.bold", R"({"on": true, "range": ")" + many + "\"}");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(e.books[0].model, before);
}

// Covers the built-in styles first, then how a style is laid over a formatted cell, and last the
// workbook's own styles. The built-in accents run from 1 to 6 and use theme colour 3 + n, so
// Accent1 is 4 and Accent6 is 9. A percentage sets the second number of the fill: 20% gives 800
// and 60% gives 400, while 150% or an unreadable "x%" gives 0, the same as the plain accent.
// Built-in names must match in letter case, and the percent form exists for accents only.
TEST(CellStyles, PresetsAndWorkbookStyles) {
  const model::Theme theme = model::default_theme();
  struct Case {
    const char* name;
    bool found;
    model::Color fill;
    model::Color font;
  } cases[] = {
      {"20% - Accent1", true, model::Color::from_theme(4, 800), model::Color::from_theme(1, 0)},
      {"60% - Accent6", true, model::Color::from_theme(9, 400), model::Color::from_theme(0, 0)},
      {"150% - Accent2", true, model::Color::from_theme(5, 0), model::Color::from_theme(0, 0)},
      {"Accent3", true, model::Color::from_theme(6, 0), model::Color::from_theme(0, 0)},
      {"x% - Accent2", true, model::Color::from_theme(5, 0), model::Color::from_theme(0, 0)},
      {"Good", true, model::Color::from_rgb(0xC6EFCE), model::Color::from_rgb(0x006100)},
      {"Accent7", false, {}, {}},
      {"Accent0", false, {}, {}},
      {"accent1", false, {}, {}},
      {"20% - Good", false, {}, {}},
      {"good", false, {}, {}},
  };
  for (const Case& c : cases) {
    const auto s = format::cell_style_presets(c.name, theme);
    ASSERT_EQ(s.has_value(), c.found) << c.name;
    // Names that aren't found have no style to look into, so the colour checks must be skipped.
    if (!s) continue;
    EXPECT_EQ(s->fill.fg, c.fill) << c.name;
    EXPECT_EQ(s->font.color, c.font) << c.name;
  }
  EXPECT_EQ(format::cell_style_presets("Title", theme)->font.name, theme.major_font);
  EXPECT_EQ(format::cell_style_presets("Title", theme)->font.size, 18);
  // Only the length of these two format codes is compared, so an edit that keeps the length would
  // pass unnoticed.
  EXPECT_EQ(format::cell_style_presets("Comma [0]", theme)->num_fmt_code().size(), 41u);
  EXPECT_EQ(format::cell_style_presets("Currency [0]", theme)->num_fmt_code().size(), 50u);

  Engine e = engine_with_blank_book();
  EXPECT_EQ(outcome(run(e, "home.cellStyle", R"({"name": "good"})")),
            "invalid parameters for `home.cellStyle`: unknown cell style `good`");
  ASSERT_TRUE(run(e, "home.numberFormat", R"({"code": "0.00"})").ok());
  ASSERT_TRUE(run(e, "home.bold", R"({"on": true})").ok());
  ASSERT_TRUE(run(e, "home.cellStyle", R"({"name": "Good"})").ok());
  // "Good" brings no number format, so the cell keeps "0.00", but it replaces the font and with it
  // the bold set just before.
  EXPECT_EQ(style_at(e, "A1").num_fmt_code(), "0.00");
  EXPECT_FALSE(style_at(e, "A1").font.bold);
  EXPECT_EQ(style_at(e, "A1").fill.fg, model::Color::from_rgb(0xC6EFCE));
  ASSERT_TRUE(run(e, "home.bold", R"({"on": true})").ok());
  // "Percent" works the other way round: it changes the number format only, and the bold set again
  // on the line above survives.
  ASSERT_TRUE(run(e, "home.cellStyle", R"({"name": "Percent"})").ok());
  EXPECT_EQ(style_at(e, "A1").num_fmt_code(), "0%");
  EXPECT_TRUE(style_at(e, "A1").font.bold);
  // Without a name the command resets font and fill but leaves the number format at "0%".
  ASSERT_TRUE(run(e, "home.cellStyle", "{}").ok());
  EXPECT_EQ(style_at(e, "A1").num_fmt_code(), "0%");
  EXPECT_FALSE(style_at(e, "A1").font.bold);
  EXPECT_EQ(style_at(e, "A1").fill, model::Fill{});
  // The workbook's own styles come first, matched without regard to case.
  prepare(e, [](model::Workbook& wb) {
    model::Style mine;
    mine.font.italic = true;
    mine.set_num_fmt("0.000");
    wb.cell_styles.mut().emplace_back("Good", mine);
    wb.cell_styles.mut().emplace_back("Currency", mine);
  });
  ASSERT_TRUE(run(e, "home.cellStyle", R"({"name": "GOOD"})").ok());
  EXPECT_TRUE(style_at(e, "A1").font.italic);
  // "Normal" clears the italic left by "GOOD"; without this step the next check couldn't tell
  // whether "Currency" had set it. The workbook's "Currency" is italic with "0.000", and only its
  // number format reaches the cell.
  ASSERT_TRUE(run(e, "home.cellStyle", R"({"name": "Normal"})").ok());
  ASSERT_TRUE(run(e, "home.cellStyle", R"({"name": "Currency"})").ok());
  EXPECT_FALSE(style_at(e, "A1").font.italic);
  EXPECT_EQ(style_at(e, "A1").num_fmt_code(), "0.000");
}

// A style given in part changes only the fields it names: setting bold keeps Calibri at size 11.
// An unknown key such as "numFmt" is ignored without an error, while a value of the wrong type,
// such as null for the font, refuses the command and leaves the cell at its default style. Colours
// here take the structured form; the text "#FF0000", which `home.borders` accepts, is refused.
TEST(FormatCells, PartialStyles) {
  struct Case {
    const char* params;
    const char* result;
    bool (*check)(const model::Style&);
  } cases[] = {
      {R"({"style": {"font": {"bold": true}}})", "null",
       [](const model::Style& s) { return s.font.bold && s.font.name == "Calibri" && s.font.size == 11; }},
      {R"({"style": {"num_fmt": "0.00%"}})", "null", [](const model::Style& s) { return s.num_fmt_code() == "0.00%"; }},
      {R"({"style": {"numFmt": "0.00%"}})", "null", [](const model::Style& s) { return s.num_fmt_code() == "General"; }},
      {R"({"style": {"fill": {"pattern": "Solid", "fg": {"Rgb": 16776960}}}})", "null",
       [](const model::Style& s) {
         return s.fill.pattern == model::PatternType::Solid && s.fill.fg == model::Color::from_rgb(0xFFFF00) &&
                s.fill.bg.is_auto();
       }},
      {R"({"style": {"protection": {"locked": false}}})", "null",
       [](const model::Style& s) { return !s.protection.locked && !s.protection.hidden; }},
      {R"({"style": {"font": null}})",
       "invalid parameters for `home.formatCells`: invalid type: null, expected struct Font",
       [](const model::Style& s) { return s == model::Style{}; }},
      {R"({"style": "bold"})", nullptr, [](const model::Style& s) { return s == model::Style{}; }},
      {R"({"style": {"font": {"color": "#FF0000"}}})", nullptr, [](const model::Style& s) { return s == model::Style{}; }},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    const auto r = run(e, "home.formatCells", c.params);
    // A null `result` means that the command must fail but the wording of the error is left open.
    if (c.result == nullptr) {
      EXPECT_FALSE(r.ok()) << c.params;
    } else {
      EXPECT_EQ(outcome(r), c.result) << c.params;
    }
    // The check also runs after a refused command, which proves that nothing was applied in part.
    EXPECT_TRUE(c.check(style_at(e, "A1"))) << c.params;
  }
  Engine e = engine_with_blank_book();
  const auto before = e.books[0].model;
  // Without a style the command doesn't format at all; it only asks the interface to open
  // something through a UI effect, and the workbook must stay as it was.
  ASSERT_EQ(outcome(run(e, "home.formatCells", R"({"range": "A1:B2"})")), "null");
  ASSERT_EQ(e.ui_effects.size(), 1u);
  EXPECT_EQ(e.ui_effects[0].name, "formatCells");
  EXPECT_EQ(e.books[0].model, before);
}

// The first table pins limits and messages. A height of 546 passes and 546.5 doesn't, and that
// error is reported even though "zz" was given for the rows, so the height is judged first.
// Numbers sent as text count as missing. Row lists need the "7:7" form, and a trailing comma
// leaves an empty piece that is refused.
TEST(Sizes, RowHeightsAndColumnWidths) {
  struct Case {
    const char* id;
    const char* params;
    const char* result;
  } cases[] = {
      {"home.rowHeight", R"({"rows": "2:3", "height": 546})", "null"},
      {"home.rowHeight", R"({"height": 546.5, "rows": "zz"})", "Row height must be between 0 and 409 points."},
      {"home.rowHeight", R"({"height": "20"})", "invalid parameters for `home.rowHeight`: missing `height`"},
      {"home.rowHeight", R"({"height": 20, "rows": "7"})", "invalid parameters for `rows`: not a range: `7`"},
      {"home.rowHeight", R"({"height": 20, "rows": "2:5,"})", "invalid parameters for `rows`: not a range: ``"},
      {"home.columnWidth", R"({"cols": "B", "width": 1800.5})", "Column width must be between 0 and 255 characters."},
      {"home.columnWidth", R"({"chars": 256})", "null"},
      {"home.columnWidth", "{}", "invalid parameters for `home.columnWidth`: missing `width`"},
      {"home.defaultWidth", R"({"width": "5"})", "invalid parameters for `home.defaultWidth`: missing `width`"},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    EXPECT_EQ(outcome(run(e, c.id, c.params)), c.result) << c.id << c.params;
  }
  // `width` is used as given and wins over `chars`. From one character up the results fit 7 per
  // character plus 5: 8.43 gives 64.01, stored as 64, and 1 gives 12. Below one character the
  // width shrinks in proportion, so 0.5 gives 6, and a negative count gives 0 and hides the
  // column.
  struct Width {
    const char* params;
    float width;
    bool hidden;
  } widths[] = {{R"({"cols": "B:B", "width": 100, "chars": 2})", 100, false},
                {R"({"cols": "B:B", "chars": 8.43})", 64, false},
                {R"({"cols": "B:B", "chars": 1})", 12, false},
                {R"({"cols": "B:B", "chars": 0.5})", 6, false},
                {R"({"cols": "B:B", "chars": -1})", 0, true}};
  for (const Width& w : widths) {
    Engine e = engine_with_blank_book();
    ASSERT_TRUE(run(e, "home.columnWidth", w.params).ok()) << w.params;
    // Line lookups count from zero, so 1 is column B.
    const model::LineInfo* info = model_of(e).sheets[0]->cols.lookup(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, w.width) << w.params;
    EXPECT_EQ(info->hidden, w.hidden) << w.params;
    EXPECT_FALSE(info->custom);
  }
  Engine e = engine_with_blank_book();
  // A height of 0 hides the row. Indexes 1 and 3 are rows 2 and 4; row 3 between them must get no
  // record at all.
  ASSERT_TRUE(run(e, "home.rowHeight", R"({"rows": "2:2,4:4", "height": 0})").ok());
  EXPECT_TRUE(model_of(e).sheets[0]->rows.lookup(3)->hidden);
  EXPECT_TRUE(model_of(e).sheets[0]->rows.lookup(1)->custom);
  EXPECT_EQ(model_of(e).sheets[0]->rows.lookup(2), nullptr);
  // The default width is pulled into the range 0 to 1800 instead of being refused, unlike
  // `home.columnWidth`, which rejects 1800.5.
  ASSERT_TRUE(run(e, "home.defaultWidth", R"({"width": 5000})").ok());
  EXPECT_EQ(model_of(e).sheets[0]->default_col_width, 1800);
  ASSERT_TRUE(run(e, "home.defaultWidth", R"({"width": -3})").ok());
  EXPECT_EQ(model_of(e).sheets[0]->default_col_width, 0);
}

// Spans count from zero and include both ends, so rows "2:5" become {1, 4}. A range of whole
// columns asked for its rows covers them all, from 0 to `core::MAX_ROW`.
TEST(Sizes, LineSpans) {
  Engine e = engine_with_blank_book();
  using S = format::LineSpan;
  auto spans = [&](const char* params, bool rows) {
    auto r = format::resolve_line_spans(e, Json::parse(params), rows);
    // An error turns into an empty list, which can't equal any of the expected spans and so fails
    // the test.
    return r.ok() ? *r : std::vector<S>{};
  };
  EXPECT_EQ(spans(R"({"rows": "2:5,7:7"})", true), (std::vector<S>{{1, 4}, {6, 6}}));
  EXPECT_EQ(spans(R"({"rows": "2:5, 7:7"})", true), (std::vector<S>{{1, 4}, {6, 6}}));
  EXPECT_EQ(spans(R"({"cols": "B:D"})", false), (std::vector<S>{{1, 3}}));
  EXPECT_EQ(spans(R"({"rows": "B:D"})", true), (std::vector<S>{{0, core::MAX_ROW}}));
  e.books[0].selection = {range("B2:C3"), range("E7")};
  // With neither rows nor columns given, the selection decides, one span per selected area: B2:C3
  // gives {1, 2} and E7 gives {6, 6}.
  EXPECT_EQ(spans("{}", true), (std::vector<S>{{1, 2}, {6, 6}}));
}

// Unhiding one line also shows the hidden lines next to it: row 5 alone brings back rows 4 to 6,
// and column A brings back B.
TEST(Sizes, HideUnhideAndAutofit) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.hideRows", R"({"rows": "4:6"})").ok());
  ASSERT_TRUE(run(e, "home.rowHeight", R"({"rows": "8:8", "height": 0})").ok());
  ASSERT_TRUE(run(e, "home.unhideRows", R"({"rows": "5:5"})").ok());
  const model::Sheet& s = *model_of(e).sheets[0];
  for (std::uint32_t r : {3u, 4u, 5u}) EXPECT_FALSE(s.rows.lookup(r)->hidden) << r;
  ASSERT_TRUE(run(e, "home.unhideRows", R"({"rows": "8:8"})").ok());
  EXPECT_FALSE(model_of(e).sheets[0]->rows.lookup(7)->hidden);
  // Row 8 was hidden through a height of 0, so unhiding must also drop that size, or the row would
  // be shown with no height.
  EXPECT_FALSE(model_of(e).sheets[0]->rows.lookup(7)->size.has_value());
  ASSERT_TRUE(run(e, "home.hideColumns", R"({"cols": "A:B"})").ok());
  ASSERT_TRUE(run(e, "home.unhideColumns", R"({"cols": "A:A"})").ok());
  EXPECT_FALSE(model_of(e).sheets[0]->cols.lookup(0)->hidden);
  EXPECT_FALSE(model_of(e).sheets[0]->cols.lookup(1)->hidden);

  ASSERT_TRUE(type_cells(e, {{"C1", "a rather long piece of text"}, {"C2", "x"}}).ok());
  ASSERT_TRUE(run(e, "home.autofitColumnWidth", R"({"cols": "C:D"})").ok());
  const model::LineInfo* c = model_of(e).sheets[0]->cols.lookup(2);
  ASSERT_NE(c, nullptr);
  // The expected width is the widest text at font size 11 plus 6, rounded up, with 8 as the least
  // text allowance before rounding. "x" in C2 plays no part.
  const float expect = std::ceil(std::max(8.0f, display::estimate_text_width("a rather long piece of text", 11, false) + 6));
  EXPECT_EQ(c->size, expect);
  // Column D is in the range but has no cells, so autofit must not create a record for it.
  EXPECT_EQ(model_of(e).sheets[0]->cols.lookup(3), nullptr);

  // Empty styled cells and cells inside a merged area measure nothing; lines are measured apart.
  ASSERT_TRUE(run(e, "home.bold", R"({"range": "F1:F3", "on": true})").ok());
  ASSERT_TRUE(type_cells(e, {{"G1", "a much longer text that is merged"}, {"G3", "short\nand a longer second line\n"}}).ok());
  // The merge must come before autofit. G1 holds the longest text in the column, and once merged
  // it no longer counts, which leaves the second line of G3 to set the width.
  ASSERT_TRUE(run(e, "home.mergeCells", R"({"range": "G1:H1"})").ok());
  ASSERT_TRUE(run(e, "home.autofitColumnWidth", R"({"cols": "F:G"})").ok());
  EXPECT_EQ(model_of(e).sheets[0]->cols.lookup(5), nullptr);
  ASSERT_NE(model_of(e).sheets[0]->cols.lookup(6), nullptr);
  EXPECT_EQ(model_of(e).sheets[0]->cols.lookup(6)->size,
            std::ceil(display::estimate_text_width("and a longer second line", 11, false) + 6));

  ASSERT_TRUE(run(e, "home.rowHeight", R"({"rows": "1:1", "height": 50})").ok());
  ASSERT_TRUE(run(e, "home.autofitRowHeight", R"({"rows": "1:1"})").ok());
  const model::LineInfo* fitted = model_of(e).sheets[0]->rows.lookup(0);
  // Either outcome is a fitted row: no record at all, or one that is no longer custom and has lost
  // the height of 50.
  EXPECT_TRUE(fitted == nullptr || (!fitted->custom && fitted->size != 50.0f));
}

// With formulas shown, a formula that protection hides is measured by the value the cell shows.
TEST(Sizes, AutofitMeasuresHiddenFormulasByTheirValue) {
  Engine e = engine_with_blank_book();
  // The formula text has 33 characters, but its value is "x" plus three times 18, or 55. Because
  // the two lengths differ, measuring the wrong one would show in the width.
  const std::string formula = "=\"x\"&REPT(\"long formula text \",3)";
  prepare(e, [&](model::Workbook& wb) {
    // A1 gets this style and B1 keeps style 0; otherwise the two cells are identical, so any
    // difference in width comes from the hidden flag.
    const std::uint32_t hidden = derived_style(wb, [](model::Style& s) { s.protection.hidden = true; });
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    sheet.show_formulas = true;
    // A hidden formula is concealed only while the sheet is protected, so the sheet needs a
    // protection record. The next line then permits column formatting, which autofit depends on
    // under protection.
    sheet.protection = model::SheetProtection{};
    sheet.protection->format_columns = true;
    for (std::uint32_t col : {0u, 1u})
      model::set_cell(sheet, 0, col,
                      model::Cell{core::Value(), model::share_formula(model::formula_from_text(formula)),
                                  col == 0 ? hidden : 0});
  });
  const std::string value = value_of(e, "A1").as_text();
  ASSERT_TRUE(run(e, "home.autofitColumnWidth", R"({"cols": "A:B"})").ok());
  const model::Sheet& sheet = *model_of(e).sheets[0];
  ASSERT_NE(sheet.cols.lookup(0), nullptr);
  ASSERT_NE(sheet.cols.lookup(1), nullptr);
  EXPECT_EQ(sheet.cols.lookup(0)->size, std::ceil(display::estimate_text_width(value, 11, false) + 6));
  EXPECT_EQ(sheet.cols.lookup(1)->size, std::ceil(display::estimate_text_width(formula, 11, false) + 6));
}

}  // namespace
}  // namespace quorvel::engine
