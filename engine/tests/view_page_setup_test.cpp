// Page setup of the active sheet: orientation, paper, margins, scaling, print area and titles, and
// page breaks.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/header_footer_codes.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// These tests drive the page-setup commands and read back the print settings of the active sheet.
// Most cases first move the sheet away from its defaults with one command and then run the command
// under test, so a reset to a default, a kept value and a new value can be told apart. The
// page-break steps instead build on each other in one engine. The last test checks the paper size
// lookup directly, without an engine.
const model::PrintSettings& print_of(const Engine& engine) {
  const model::Workbook& wb = model_of(engine);
  return wb.sheets[wb.active_sheet]->print;
}

// For commands that succeed with a null result. It uses non-fatal checks because GoogleTest's
// fatal ones need a function returning void, and it therefore reads the value only after testing
// `ok()`.
CommandResult ok_run(Engine& engine, std::string_view id, std::string_view params) {
  CommandResult r = run(engine, id, params);
  EXPECT_TRUE(r.ok()) << id << " " << params << ": " << outcome(r);
  if (r.ok()) EXPECT_EQ(r.value(), Json(nullptr)) << id;
  return r;
}

TEST(ViewPageSetup, OrientationAndPaper) {
  struct Case {
    const char* id;
    const char* params;
    model::Orientation orientation;
    const char* paper;
  };
  // Only the exact text `landscape` gives landscape; anything else, or nothing, resets to portrait
  // and does not keep the old orientation. Likewise a paper that is missing or no string resets to
  // Letter, while a known name is stored as spelled, so `a4` stays `a4`.
  const Case cases[] = {
      {"pageLayout.orientation", R"({"orientation": "landscape"})", model::Orientation::Landscape, "Letter"},
      {"pageLayout.orientation", R"({"orientation": "Landscape"})", model::Orientation::Portrait, "Letter"},
      {"pageLayout.orientation", R"({"orientation": 1})", model::Orientation::Portrait, "Letter"},
      {"pageLayout.orientation", "{}", model::Orientation::Portrait, "Letter"},
      {"pageLayout.size", R"({"paper": "B5"})", model::Orientation::Portrait, "B5"},
      {"pageLayout.size", R"({"paper": "a4"})", model::Orientation::Portrait, "a4"},
      {"pageLayout.size", R"({"paper": 5})", model::Orientation::Portrait, "Letter"},
      {"pageLayout.size", "{}", model::Orientation::Portrait, "Letter"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "pageLayout.orientation", R"({"orientation": "landscape"})").ok());
    ASSERT_TRUE(run(engine, "pageLayout.size", R"({"paper": "A3"})").ok());
    ok_run(engine, c.id, c.params);
    // Only the column for the command in question is compared with the row; the other setting must
    // still have its starting value. The `string_view` makes this compare text and not pointers.
    if (c.id == std::string_view("pageLayout.orientation")) {
      EXPECT_EQ(print_of(engine).orientation, c.orientation) << c.params;
      EXPECT_EQ(print_of(engine).paper, "A3");
    } else {
      EXPECT_EQ(print_of(engine).paper, c.paper) << c.params;
      EXPECT_EQ(print_of(engine).orientation, model::Orientation::Landscape);
    }
  }
  // A paper of no known size is refused and the sheet keeps its paper.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "pageLayout.size", R"({"paper": "A3"})").ok());
  // An unknown name is an error, unlike a value of the wrong type, which falls back to Letter.
  EXPECT_EQ(outcome(run(engine, "pageLayout.size", R"({"paper": "no such paper"})")),
            "invalid parameters for `pageLayout.size`: unknown paper size `no such paper`");
  EXPECT_EQ(print_of(engine).paper, "A3");
}

TEST(ViewPageSetup, Margins) {
  using M = std::array<float, 6>;
  const M normal{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f};
  // No preset uses 1.5, so any slot still at 1.5 was left alone.
  const M start{1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f};
  struct Case {
    const char* params;
    M margins;
  };
  // A preset is applied first and single values go over it, so wide with left 0.2 changes only the
  // first slot. Numbers are held to 0 to 20: a top of 30 becomes 20 and a left of -1 becomes 0. An
  // unknown preset, `Wide` included, and values that are no numbers change nothing.
  const Case cases[] = {
      {R"({"preset": "wide"})", {1, 1, 1, 1, 0.5f, 0.5f}},
      {R"({"preset": "wide", "left": 0.2})", {0.2f, 1, 1, 1, 0.5f, 0.5f}},
      {R"({"preset": "narrow"})", {0.25f, 0.25f, 0.75f, 0.75f, 0.3f, 0.3f}},
      {R"({"preset": "normal"})", normal},
      {R"({"preset": "Wide"})", start},
      {R"({"top": 30})", {1.5f, 1.5f, 20, 1.5f, 1.5f, 1.5f}},
      {R"({"left": -1, "bottom": "1", "footer": 2})", {0, 1.5f, 1.5f, 1.5f, 1.5f, 2}},
      {R"({"header": null, "right": true})", start},
      {"{}", start},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ok_run(engine, "pageLayout.margins", R"({"left":1.5,"right":1.5,"top":1.5,"bottom":1.5,"header":1.5,"footer":1.5})");
    ok_run(engine, "pageLayout.margins", c.params);
    EXPECT_EQ(print_of(engine).margins, c.margins) << c.params;
  }
}

TEST(ViewPageSetup, ScaleToFit) {
  using Fit = std::optional<std::pair<std::uint16_t, std::uint16_t>>;
  struct Case {
    const char* params;
    std::uint16_t scale;
    Fit fit;
  };
  // Before each case: scale 90 and fit (2, 3).
  const Fit before = std::make_pair(std::uint16_t{2}, std::uint16_t{3});
  // Scale is cut to a whole number within 10 to 400, and a numeric scale alone drops the fit. A
  // width or height key, even a null one, replaces the whole fit, and the side not given becomes 0
  // instead of keeping its old count. Negative, fractional and non-numeric counts also become 0,
  // so 2.5 is not cut to 2; large ones stop at 32767. With neither key and no numeric scale, both
  // settings stay.
  const Case cases[] = {
      {R"({"scale": 5})", 10, std::nullopt},
      {R"({"scale": 1000})", 400, std::nullopt},
      {R"({"scale": 250.9})", 250, std::nullopt},
      {R"({"scale": "80"})", 90, before},
      {R"({"width": 1})", 90, std::make_pair(1, 0)},
      {R"({"width": -1, "height": 2.5})", 90, std::make_pair(0, 0)},
      {R"({"width": -2})", 90, std::make_pair(0, 0)},
      {R"({"height": null})", 90, std::make_pair(0, 0)},
      {R"({"width": 100000})", 90, std::make_pair(32767, 0)},
      {R"({"width": "2", "height": 4})", 90, std::make_pair(0, 4)},
      {R"({"scale": 80, "width": 1, "height": 1})", 80, std::make_pair(1, 1)},
      {R"({"scale": 80, "width": 1, "height": 0})", 80, std::make_pair(1, 0)},
      {"{}", 90, before},
      {"[]", 90, before},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ok_run(engine, "pageLayout.scaleToFit", R"({"scale": 90, "width": 2, "height": 3})");
    ok_run(engine, "pageLayout.scaleToFit", c.params);
    EXPECT_EQ(print_of(engine).scale, c.scale) << c.params;
    EXPECT_EQ(print_of(engine).fit_to, c.fit) << c.params;
  }
}

TEST(ViewPrintArea, FirstRangeResolvedEvenWhenClearing) {
  Engine engine = engine_with_blank_book();
  Selection s = Selection::at(cell("C3"));
  // Two ranges, so that a call without a range shows that the first one is taken and not the last
  // or the active cell.
  s.ranges = {range("C3:E4"), range("G1")};
  engine.books[0].set_selection(s);
  ok_run(engine, "pageLayout.printArea", "{}");
  EXPECT_EQ(print_of(engine).print_area, range("C3:E4"));
  ok_run(engine, "pageLayout.printArea", R"({"range": "B2:D9,F1:G4"})");
  EXPECT_EQ(print_of(engine).print_area, range("B2:D9"));
  ok_run(engine, "pageLayout.printArea", R"({"range": "sheet1!A1:B2"})");  // the sheet's own name
  EXPECT_EQ(print_of(engine).print_area, range("A1:B2"));

  // The range is resolved before `clear` is looked at, so a bad range fails the call and the old
  // area stays.
  const CommandResult bad = run(engine, "pageLayout.printArea", R"({"clear": true, "range": "B2:nowhere"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().text().find("not a range: `B2:nowhere`"), std::string::npos) << bad.error().text();
  EXPECT_EQ(print_of(engine).print_area, range("A1:B2"));

  // With `clear` ignored and no range given, the area comes from the selection again, which is why
  // C3:E4 returns.
  ok_run(engine, "pageLayout.printArea", R"({"clear": "yes"})");  // not a boolean: sets
  EXPECT_EQ(print_of(engine).print_area, range("C3:E4"));
  ok_run(engine, "pageLayout.printArea", R"({"clear": true})");
  EXPECT_EQ(print_of(engine).print_area, std::nullopt);
}

TEST(ViewPrintTitles, BothReplacedOnEveryCall) {
  using Pair = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* params;
    Pair rows;
    Pair cols;
  };
  // Pairs are zero-based and inclusive: `1:2` gives (0, 1), and the single cell B3 gives row (2,
  // 2). Only the matching axis of a range counts, so C4:E9 as columns gives (2, 4). Unlike the
  // print area, text that is no range raises no error but leaves that title empty.
  const Case cases[] = {
      {R"({"rows": "1:2"})", std::make_pair(0U, 1U), std::nullopt},
      {R"({"rows": "$1:$2"})", std::make_pair(0U, 1U), std::nullopt},
      {R"({"rows": "B3"})", std::make_pair(2U, 2U), std::nullopt},
      {R"({"rows": "not a range", "cols": "A:B"})", std::nullopt, std::make_pair(0U, 1U)},
      {R"({"rows": 1, "cols": "C4:E9"})", std::nullopt, std::make_pair(2U, 4U)},
      {"{}", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Both titles are set beforehand, so a key left out must be seen to clear its title and not to
    // keep it.
    ok_run(engine, "pageLayout.printTitles", R"({"rows": "5:6", "cols": "D:D"})");
    ok_run(engine, "pageLayout.printTitles", c.params);
    EXPECT_EQ(print_of(engine).title_rows, c.rows) << c.params;
    EXPECT_EQ(print_of(engine).title_cols, c.cols) << c.params;
  }
}

TEST(ViewPageBreaks, SortedUniqueNeverZero) {
  using Breaks = std::vector<std::uint32_t>;
  struct Step {
    const char* params;
    const char* active;
    Breaks rows;
    Breaks cols;
  };
  // A break is stored as the zero-based index of the line after it, so A5 adds row break 4 and,
  // being in the first column, no column break. Index 0 is dropped, as nothing comes before it.
  // Repeating C7 adds no duplicate, and A4 goes in ahead of 4 to keep the order. When several
  // switches are true, reset wins over insert and insert over remove; a non-boolean insert does
  // not count, so the remove beside it takes effect.
  const Step steps[] = {
      {"{}", "A1", {}, {}},
      {R"({"cell": "B1"})", "A1", {}, {1}},
      {R"({"cell": "A5"})", "A1", {4}, {1}},
      {"{}", "C7", {4, 6}, {1, 2}},
      {"{}", "C7", {4, 6}, {1, 2}},
      {R"({"cell": "A10"})", "A1", {4, 6, 9}, {1, 2}},
      {R"({"cell": "A4"})", "A1", {3, 4, 6, 9}, {1, 2}},
      {R"({"remove": true, "cell": "D5"})", "A1", {3, 6, 9}, {1, 2}},  // no break at column D: the row only
      {R"({"remove": true, "insert": true, "cell": "D5"})", "A1", {3, 4, 6, 9}, {1, 2, 3}},
      {R"({"remove": true, "insert": "yes"})", "D5", {3, 6, 9}, {1, 2}},
      {R"({"reset": true, "insert": true})", "A1", {}, {}},
  };
  Engine engine = engine_with_blank_book();
  for (const Step& step : steps) {
    engine.books[0].set_selection(Selection::at(cell(step.active)));
    ok_run(engine, "pageLayout.breaks", step.params);
    EXPECT_EQ(print_of(engine).row_breaks, step.rows) << step.params << " at " << step.active;
    EXPECT_EQ(print_of(engine).col_breaks, step.cols) << step.params << " at " << step.active;
  }
  // An explicit cell that cannot be resolved is refused; it does not fall back to the active cell.
  for (const char* params : {R"({"cell": "zz"})", R"({"cell": "Nowhere!B2"})", R"({"cell": 3})"}) {
    const CommandResult r = run(engine, "pageLayout.breaks", params);
    EXPECT_FALSE(r.ok()) << params;
  }
}

TEST(ViewPaperSize, NamesIgnoreCaseSpacesHyphensAndUnderscores) {
  struct Case {
    const char* name;
    std::optional<PaperSize> size;
  };
  // Sizes are width and height in points, 72 to the inch, so 612 by 792 is 8.5 by 11 inches.
  // Tabloid and Ledger are the same sheet turned, which makes the order of the two numbers
  // significant. Other punctuation is not skipped, so `letter!` is unknown.
  const Case cases[] = {
      {"A4", PaperSize{595.28, 841.89}},   {"a4", PaperSize{595.28, 841.89}},
      {"US Letter", PaperSize{612, 792}},  {"us-legal", PaperSize{612, 1008}},
      {"Le_tter", PaperSize{612, 792}},    {"11x17", PaperSize{792, 1224}},
      {"Ledger", PaperSize{1224, 792}},    {"B5", PaperSize{498.9, 708.66}},
      {"executive", PaperSize{522, 756}},  {"A3", PaperSize{841.89, 1190.55}},
      {"a5", PaperSize{419.53, 595.28}},   {"B4", PaperSize{708.66, 1000.63}},
      {"TABLOID", PaperSize{792, 1224}},   {"A6", std::nullopt},
      {"", std::nullopt},                  {"letter!", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(paper_size_of_name(c.name), c.size) << c.name;
}

}  // namespace
}  // namespace quorvel::engine::testing
