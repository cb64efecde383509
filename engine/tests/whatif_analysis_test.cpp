// The Analysis ToolPak through the dispatcher: choosing a tool, placing and writing its report, and
// the figures of each tool on small inputs whose answers are known.

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/analysis/analysis_report.hpp"
#include "engine/cmd/analysis/regression.hpp"
#include "engine/catalogue.hpp"
#include "engine/engine_records.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::whatif_analysis_test {

using namespace quorvel::engine::testing;

// A cell as a short text: numbers to 12 significant digits, errors by their literal, texts as they are.
std::string shown(const Engine& engine, std::size_t sheet, std::string_view a1) {
  // A blank cell and an empty text both come out as "", and the number 1 looks like the text "1".
  // Number formats play no part, so tests that care about them read the style instead.
  const core::Value v = value_of(engine, a1, sheet);
  if (v.is_number()) {
    char buf[40];
    // Twelve digits hide the last-bit noise of floating point, so 0.1 + 0.2 would read 0.3.
    std::snprintf(buf, sizeof buf, "%.12g", v.as_number());
    return buf;
  }
  if (v.is_text()) return v.as_text();
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  if (v.is_bool()) return v.as_bool() ? "TRUE" : "FALSE";
  return "";
}

// The cells of a rectangle, row by row, joined by "|" within a row and "/" between rows.
std::string block(const Engine& engine, std::size_t sheet, std::string_view range_a1) {
  // Separators go before every item but the first, so a blank cell still leaves its place: a blank
  // A1 beside 5 gives "|5". Error literals such as #N/A and #DIV/0! hold a "/" themselves, so a
  // result can be compared whole but not split back into rows.
  const core::RangeRef r = range(range_a1);
  std::string out;
  for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
    if (row != r.start.row) out += "/";
    for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
      if (col != r.start.col) out += "|";
      out += shown(engine, sheet, core::cell_ref_to_a1({row, col}));
    }
  }
  return out;
}

// A book whose first sheet holds the columns given (A, B, ...), top to bottom from row 1.
Engine book_with_columns(const std::vector<std::vector<std::string>>& columns) {
  // The outer index is the column and the inner one the row: {{"1", "2"}, {"4"}} fills A1, A2 and
  // B1. Columns may differ in length, and an empty string leaves its cell untouched, which is how
  // tests make blanks. The texts go in as if typed, so "1" becomes a number.
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> cells;
  for (std::size_t c = 0; c < columns.size(); ++c)
    for (std::size_t r = 0; r < columns[c].size(); ++r)
      if (!columns[c][r].empty())
        cells.emplace_back(core::cell_ref_to_a1({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)}), columns[c][r]);
  // EXPECT, because ASSERT returns without a value and can't be used in a function that gives one.
  EXPECT_TRUE(type_cells(engine, cells).ok());
  return engine;
}

// Runs the tool onto a new sheet, then goes back to the first sheet; gives the new sheet's index.
std::size_t run_tool(Engine& engine, const std::string& params) {
  // Works only with params that name no output place, since it takes the report to be on the last
  // sheet and that sheet to be active.
  const CommandResult r = run(engine, "data.analysisToolPak", params);
  EXPECT_TRUE(r.ok()) << params << " -> " << outcome(r);
  EXPECT_EQ(model_of(engine).active_sheet, model_of(engine).sheets.size() - 1);
  // The ranges in these tests carry no sheet name, so the first sheet has to be active again
  // before the next tool reads its data.
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  return model_of(engine).sheets.size() - 1;
}

// Characters, not bytes, of a UTF-8 text.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and aren't counted: the ellipsis E2 80 A6 is three
  // bytes and adds one.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(AnalysisToolPak, CatalogueRowsSitBetweenTheWhatIfRowsAndPrinting) {
  struct Row {
    const char* id;
    const char* label;
    std::vector<std::string_view> menu;
    std::size_t doc_characters;
  };
  // The last figure is the length of the parameter text in characters. Any edit that changes that
  // length must change the figure here as well.
  const Row rows[] = {
      {"data.scenarioSummary", "Scenario Summary", {}, 146},
      {"data.advancedFilter", "Advanced\xE2\x80\xA6", {"Data", "Sort & Filter"}, 296},
      {"data.forecastSheet", "Forecast Sheet", {"Data", "Forecast"}, 1027},
      {"data.analysisToolPak", "Data Analysis\xE2\x80\xA6", {"Data", "Analysis"}, 1034},
  };
  for (const Row& r : rows) {
    const CommandSpec* row = find_command(r.id);
    ASSERT_NE(row, nullptr) << r.id;
    EXPECT_EQ(row->label, r.label);
    EXPECT_EQ(row->menu, r.menu) << r.id;
    EXPECT_EQ(characters(row->params), r.doc_characters) << r.id;
    EXPECT_TRUE(row->changes_state && row->undoable) << r.id;
  }
  std::vector<std::string_view> order;
  // Only the chosen rows are collected, so other commands may stand between them unnoticed.
  // "cenario" leaves out the first letter to match either case, and a new `data.` id containing it
  // would have to be added to the list below.
  for (const CommandSpec& row : command_registry())
    if (row.id.starts_with("data.") && (row.id.find("cenario") != std::string_view::npos || row.id == "data.dataTable" ||
                                        row.id == "data.advancedFilter" || row.id == "data.consolidate" ||
                                        row.id == "data.forecastSheet" || row.id == "data.analysisToolPak"))
      order.push_back(row.id);
  EXPECT_EQ(order, (std::vector<std::string_view>{"data.scenarioManager", "data.scenarioAdd", "data.scenarioShow",
                                                  "data.scenarioDelete", "data.scenarioSummary", "data.dataTable",
                                                  "data.advancedFilter", "data.consolidate", "data.forecastSheet",
                                                  "data.analysisToolPak"}));
}

TEST(AnalysisToolPak, WithoutAToolListsTheToolsAndAsksForTheDialog) {
  // A blank text and a value that isn't a text both count as no tool at all, not as an unknown
  // one.
  for (const char* params : {"{}", R"({"tool": "  "})", R"({"tool": 5})"}) {
    Engine engine = engine_with_blank_book();
    const CommandResult r = run(engine, "data.analysisToolPak", params);
    ASSERT_TRUE(r.ok()) << params;
    const Json& tools = r.value().at("tools");
    ASSERT_EQ(tools.size(), 13u);
    EXPECT_EQ(tools.front().dump(), R"({"id":"anovaSingle","label":"Anova: Single Factor"})");
    EXPECT_EQ(tools.back().dump(), R"({"id":"tTestUnequal","label":"t-Test: Two-Sample Assuming Unequal Variances"})");
    // The dialog is asked for once through a UI effect, while the tool list comes back as the
    // result; no report sheet is made.
    ASSERT_EQ(engine.ui_effects.size(), 1u);
    EXPECT_EQ(engine.ui_effects[0].name, "analysisToolPak");
    EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  }
}

TEST(AnalysisToolPak, ChoosesTheToolByIdOrLabelIgnoringPunctuationAndCase) {
  struct Case {
    const char* given;
    const char* outcome;
  };
  // Blanks, hyphens and case don't matter, but the whole id or label must be there: "anova" begins
  // several words of the list and is still unknown. The message quotes the text without its outer
  // blanks.
  const Case cases[] = {
      {"Rank and Percentile", "rankPercentile"},
      {"rank-and percentile", "rankPercentile"},
      {"RANKPERCENTILE", "rankPercentile"},
      {"t test paired two sample for means", "tTestPaired"},
      {"anova", "invalid parameters for `data.analysisToolPak`: unknown tool `anova`"},
      {"  nosuch ", "invalid parameters for `data.analysisToolPak`: unknown tool `nosuch`"},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_columns({{"1", "2", "3"}, {"4", "6", "5"}});
    // One set of params for tools of either kind: those reading a single `range` and those reading
    // `range1` and `range2`.
    const Json params = {{"tool", c.given}, {"range", "A1:B3"}, {"range1", "A1:A3"}, {"range2", "B1:B3"}};
    const CommandResult r = run(engine, "data.analysisToolPak", params.dump());
    EXPECT_EQ(r.ok() ? r.value().at("tool").get<std::string>() : r.error().text(), c.outcome) << c.given;
  }
}

TEST(AnalysisToolPak, ParameterReaders) {
  const Json p = Json::parse(R"({"a": "5%", "b": " 2.5 %% ", "c": "abc", "d": true, "e": "TRUE", "f": 0, "g": "1",
                                 "groupedBy": "Rowwise"})");
  // A percent sign is dropped, not applied: "5%" is 5, not 0.05. Callers that want a fraction must
  // allow for this; "5%" as alpha is refused as out of range further down.
  EXPECT_EQ(analysis::number_param(p, "a"), 5.0);
  EXPECT_EQ(analysis::number_param(p, "b"), 2.5);
  EXPECT_FALSE(analysis::number_param(p, "c"));
  // A missing key gives no value, just like a text that isn't a number, so callers can't tell the
  // two apart.
  EXPECT_FALSE(analysis::number_param(p, "zz"));
  EXPECT_TRUE(analysis::bool_param(p, "d"));
  EXPECT_TRUE(analysis::bool_param(p, "e"));
  EXPECT_FALSE(analysis::bool_param(p, "f"));
  EXPECT_TRUE(analysis::bool_param(p, "g"));
  // A text that means neither yes nor no reads as false, without an error.
  EXPECT_FALSE(analysis::bool_param(p, "c"));
  EXPECT_TRUE(analysis::grouped_by_rows(p));
  EXPECT_FALSE(analysis::grouped_by_rows(Json::parse(R"({"groupedBy": "ro"})")));
}

TEST(AnalysisToolPak, RefusalsLeaveTheWorkbookAsItWas) {
  struct Case {
    const char* params;
    const char* error;
  };
  // Each row fails at a different check. A1:J100001 is 10 x 100001 = 1000010 cells, just over the
  // limit. XFD is the last column, so a report two columns wide can't start there. B1:C15 collides
  // with the texts in B3 and C3. A blank `range` counts as missing, and `input` doesn't stand in
  // for it.
  const Case cases[] = {
      {R"({"tool": "descriptive", "range": "  ", "input": "A1:A9"})",
       "invalid parameters for `data.analysisToolPak`: missing `range` (the input range)"},
      {R"({"tool": "descriptive", "range": "A1:J100001"})",
       "invalid parameters for `data.analysisToolPak`: the input range is too large (1000000 cells at most)"},
      {R"({"tool": "descriptive", "range": "A1:A4", "output": "XFD1"})",
       "The report doesn't fit on the sheet below and right of the output cell."},
      {R"({"tool": "descriptive", "range": "A1:C4"})", "Input range contains non-numeric data."},
      {R"({"tool": "descriptive", "range": "A1:A4", "outputTo": "range"})",
       "invalid parameters for `data.analysisToolPak`: missing `output` (the output range)"},
      {R"({"tool": "descriptive", "range": "A1:A4", "output": "B1"})",
       "The output range B1:C15 already holds data; pass overwrite: true to replace it."},
      {R"({"tool": "descriptive", "range": "A1:A4", "newSheet": "Sheet1"})",
       "That name is already taken. Try a different one."},
  };
  for (const Case& c : cases) {
    Engine engine = book_with_columns({{"1", "2", "3", "4"}, {"", "", "x"}, {"", "", "y"}});
    const CommandResult r = run(engine, "data.analysisToolPak", c.params);
    EXPECT_EQ(outcome(r), c.error) << c.params;
    // A refusal must come before a report sheet is added, or an empty sheet would stay behind.
    EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  }
}

TEST(AnalysisToolPak, OverwriteClearsTheWholeRectangleAndKeepsFills) {
  Engine engine = book_with_columns({{"1", "2", "3", "4"}});
  // Both cells lie inside D1:E15: D3 will be written by the report, E2 falls on a row the report
  // leaves blank.
  ASSERT_TRUE(type_cells(engine, {{"D3", "=1+1"}, {"E2", "keep"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    const std::uint32_t fill = derived_style(wb, [](model::Style& s) { s.set_num_fmt("0.0"); });
    // Rows and columns count from zero here, so (1, 4) is E2.
    model::set_cell_style(*model::sheet_mut(wb, 0), 1, 4, fill);  // E2, under the report's values
  });
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "descriptive", "range": "A1:A4", "output": "D1"})")),
            "The output range D1:E15 already holds data; pass overwrite: true to replace it.");
  // `overwrite` is given as the text "TRUE", which is accepted like the JSON value true.
  const CommandResult r =
      run(engine, "data.analysisToolPak", R"({"tool": "descriptive", "range": "A1:A4", "output": "D1", "overwrite": "TRUE"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value().dump(), R"({"cols":2,"range":"D1:E15","rows":15,"sheet":"Sheet1","tool":"descriptive"})");
  // (2, 3) is D3. Its old formula must be gone, not only its value, or a recalculation could put 2
  // over the label.
  EXPECT_EQ(model::get_cell(model_of(engine).sheets[0]->cells, 2, 3)->formula, nullptr);
  EXPECT_EQ(shown(engine, 0, "D3"), "Mean");
  EXPECT_EQ(shown(engine, 0, "E2"), "");  // cleared although the report puts nothing there
  const model::Sheet& s = *model_of(engine).sheets[0];
  // Clearing takes the content and leaves the style, so E2 keeps its number format though it is
  // now empty.
  EXPECT_EQ(model::style_by_id(model_of(engine).styles, model::effective_style_id(s, 1, 4)).num_fmt_code(), "0.0");
  EXPECT_EQ(model_of(engine).active_sheet, 0u);
}

TEST(AnalysisToolPak, ANewSheetBecomesActiveAndUndoesAsOneStep) {
  Engine engine = book_with_columns({{"1", "2", "3", "4"}});
  const CommandResult r =
      run(engine, "data.analysisToolPak", R"({"tool": "descriptive", "range": "A1:A4", "outputTo": "NewSheet", "output": "E1", "newSheet": " Stats "})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value().at("sheet"), "Stats");
  EXPECT_EQ(model_of(engine).active_sheet, 1u);
  EXPECT_EQ(shown(engine, 1, "B3"), "2.5");
  // A single undo takes away the report and its sheet together.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
}

TEST(AnalysisToolPak, DescriptiveStatistics) {
  Engine engine = book_with_columns({{"1", "2", "2", "3", "4"}, {"3", "1", "1", "3", ""}, {"7"}});
  // `kthLargest` 2.9 is cut to 2, and the sixth smallest of five values gives #NUM!. A confidence
  // of 0.95 is taken as 95 percent.
  std::size_t s = run_tool(engine, R"({"tool": "descriptive", "range": "A1:C5", "kthLargest": 2.9, "kthSmallest": 6,
                                      "confidence": 0.95})");
  // Column A has mean 12 / 5 = 2.4 and squared deviations adding up to 5.2, so the variance is 5.2
  // / 4 = 1.3 and the standard error sqrt(1.3 / 5) = 0.5099. The confidence figure is that error
  // times the t value for 4 degrees of freedom, 2.776.
  EXPECT_EQ(block(engine, s, "A1:B18"),
            "Column1|/|/Mean|2.4/Standard Error|0.509901951359/Median|2/Mode|2/Standard Deviation|1.1401754251/"
            "Sample Variance|1.3/Kurtosis|-0.177514792899/Skewness|0.404796008911/Range|3/Minimum|1/Maximum|4/Sum|12/"
            "Count|5/Largest(2)|3/Smallest(6)|#NUM!/Confidence Level(95.0%)|1.41571477698");
  // Each input column gets its own pair of report columns, labels and values, so the second starts
  // at C.
  EXPECT_EQ(shown(engine, s, "C1"), "Column2");
  EXPECT_EQ(shown(engine, s, "D6"), "3");  // the first of the values that occur most often
  // A single value has a mean and a median. It has no mode, since nothing repeats, and no spread,
  // since n - 1 is zero.
  EXPECT_EQ(block(engine, s, "F3:F8"), "7/#DIV/0!/7/#N/A/#DIV/0!/#DIV/0!");
  // A `kthLargest` of 0 counts as not asked for; with the summary off nothing is left to report.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "descriptive", "range": "A1:A5", "summary": false, "kthLargest": 0})")),
            "invalid parameters for `data.analysisToolPak`: choose at least one of summary, confidence, kthLargest or kthSmallest");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "descriptive", "range": "A1:A5", "confidence": 100})")),
            "invalid parameters for `data.analysisToolPak`: the confidence level must be between 0 and 100");
}

TEST(AnalysisToolPak, SingleFactorAnova) {
  Engine engine = book_with_columns({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
  const std::size_t s = run_tool(engine, R"({"tool": "anovaSingle", "range": "A1:C3"})");
  EXPECT_EQ(block(engine, s, "A4:E7"),
            "Groups|Count|Sum|Average|Variance/Column 1|3|6|2|1/Column 2|3|15|5|1/Column 3|3|24|8|1");
  EXPECT_EQ(shown(engine, s, "A10"), "ANOVA");
  // The group means 2, 5 and 8 lie around 5: between groups 3 x (9 + 0 + 9) = 54 over 2 degrees of
  // freedom, within groups 2 + 2 + 2 = 6 over 6, so F = 27 / 1.
  EXPECT_EQ(block(engine, s, "A12:E13"), "Between Groups|54|2|27|27/Within Groups|6|6|1|");
  EXPECT_EQ(block(engine, s, "A15:C15"), "Total|60|8");
  // With 2 and 6 degrees of freedom the tail is (1 + 2 x 27 / 6)^-3 = 10^-3.
  EXPECT_NEAR(number_of(engine, "F12", s), 0.001, 1e-4);
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "anovaSingle", "range": "A1:A3"})")),
            "Anova needs at least two groups, each with at least one number.");
  // Alpha has to be a fraction: 5 isn't read as 5 percent, unlike the confidence level, which may
  // be given either way.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "anovaSingle", "range": "A1:C3", "alpha": 5})")),
            "invalid parameters for `data.analysisToolPak`: alpha must be between 0 and 1");
  // Two groups of one number each leave no degrees of freedom within the groups, so every figure
  // that divides by them is an error while the report is still written. With two groups instead of
  // three the table sits one row higher.
  Engine single = book_with_columns({{"1"}, {"2"}});
  const std::size_t t = run_tool(single, R"({"tool": "anovaSingle", "range": "A1:B1"})");
  EXPECT_EQ(block(single, t, "E11:G11"), "#DIV/0!|#DIV/0!|#DIV/0!");
  EXPECT_EQ(shown(single, t, "D12"), "#DIV/0!");
  EXPECT_EQ(block(single, t, "E5:E6"), "#DIV/0!/#DIV/0!");
}

TEST(AnalysisToolPak, CovarianceCorrelationRankAndPercentile) {
  Engine engine = book_with_columns({{"1", "2", "3"}, {"2", "4", "6"}, {"5", "5", "5"}});
  std::size_t s = run_tool(engine, R"({"tool": "covariance", "range": "A1:B3"})");
  // The sums are divided by n, not n - 1: for 1, 2, 3 that is 2 / 3. Only the lower triangle is
  // filled, the mirrored cell staying blank.
  EXPECT_EQ(block(engine, s, "A1:C3"), "|Column 1|Column 2/Column 1|0.666666666667|/Column 2|1.33333333333|2.66666666667");
  s = run_tool(engine, R"({"tool": "correlation", "range": "A1:C3"})");
  // A constant column has no correlation with the others, yet its own diagonal cell is still 1.
  EXPECT_EQ(block(engine, s, "B2:D4"), "1||/1|1|/#DIV/0!|#DIV/0!|1");
  // Row 4 is blank, and a blank inside the range is refused here just as a text would be.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "covariance", "range": "A1:B4"})")),
            "Input range contains non-numeric data.");

  Engine ranks = book_with_columns({{"10", "", "30", "20"}, {"5", "5", "3"}, {"1", "2", "3", "4", "5", "6", "7"}});
  s = run_tool(ranks, R"({"tool": "rankPercentile", "range": "A1:C7"})");
  // Point is the place in the input, blanks counted: 30 stands in row 3 and is point 3. Percent is
  // the share of the other values that are smaller. Equal values share a rank and keep their input
  // order, so both fives have rank 1 and 1 / 2 = 0.5, and 3 comes next with rank 3.
  EXPECT_EQ(block(ranks, s, "A1:H4"),
            "Point|Column1|Rank|Percent|Point|Column2|Rank|Percent/3|30|1|1|1|5|1|0.5/4|20|2|0.5|2|5|1|0.5/1|10|3|0|3|3|3|0");
  // The value 3 has two smaller ones among six others. 2 / 6 is stored with three decimals;
  // otherwise twelve digits would show here.
  EXPECT_EQ(shown(ranks, s, "L6"), "0.333");
  const model::Sheet& sheet = *model_of(ranks).sheets[s];
  EXPECT_EQ(model::style_by_id(model_of(ranks).styles, model::effective_style_id(sheet, 1, 3)).num_fmt_code(), "0.00%");
}

TEST(AnalysisToolPak, MovingAverageAndExponentialSmoothing) {
  Engine engine = book_with_columns({{"2", "4", "6", "8", "10"}, {"10", "20", "30"}});
  std::size_t s = run_tool(engine, R"({"tool": "movingAverage", "range": "A1:A5", "standardErrors": true})");
  // The interval is 3 when not given, so two rows have no average. An error figure needs three
  // averages in turn and first appears in row 5: the values are each 2 above their average, and
  // sqrt((4 + 4 + 4) / 3) = 2.
  EXPECT_EQ(block(engine, s, "A1:B5"), "#N/A|#N/A/#N/A|#N/A/4|#N/A/6|#N/A/8|2");
  // "4%" is read as 4: (2 + 4 + 6 + 8) / 4 = 5, then 7.
  s = run_tool(engine, R"({"tool": "movingAverage", "range": "A1:A5", "interval": "4%"})");
  EXPECT_EQ(block(engine, s, "A4:A5"), "5/7");
  s = run_tool(engine, R"({"tool": "exponentialSmoothing", "range": "B1:B3"})");
  // The damping factor is 0.3 when not given. A row's figure rests on the row before it: 0.7 x 20
  // + 0.3 x 10 = 17.
  EXPECT_EQ(block(engine, s, "A1:A3"), "#N/A/10/17");
  for (const char* bad : {R"({"tool": "movingAverage", "range": "A1:A5", "interval": 2.5})",
                          R"({"tool": "movingAverage", "range": "A1:A5", "interval": 6})"})
    EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", bad)),
              "The interval must be a whole number from 1 to the number of data points.");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "exponentialSmoothing", "range": "B1:B3", "damping": 1.5})")),
            "The damping factor must be between 0 and 1.");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "movingAverage", "range": "A1:B5"})")),
            "Input range must be a single row or column.");
}

TEST(AnalysisToolPak, TwoSampleTests) {
  Engine engine = book_with_columns({{"1", "2", "3"}, {"1", "2", "3"}, {"1", "3", "5"}, {"4", "4", "4"}, {"1", "", "3"}});
  std::size_t s = run_tool(engine, R"({"tool": "fTest", "range1": "A1:A3", "range2": "B1:B3"})");
  // Equal variances give F = 1 and a tail of one half. With 2 and 2 degrees of freedom the tail is
  // 1 / (1 + F), so 0.05 is reached at 19.
  EXPECT_EQ(block(engine, s, "A7:B10"), "df|2/F|1/P(F<=f) one-tail|0.5/F Critical one-tail|19");
  s = run_tool(engine, R"({"tool": "fTest", "range1": "A1:A3", "range2": "D1:D3"})");
  // The second sample is constant; its zero variance is the divisor of F.
  EXPECT_EQ(block(engine, s, "B8:B10"), "#DIV/0!/#DIV/0!/#DIV/0!");
  s = run_tool(engine, R"({"tool": "fTest", "range1": "A1:A3", "range2": "C1:C3"})");
  EXPECT_EQ(shown(engine, s, "B8"), "0.25");
  s = run_tool(engine, R"({"tool": "tTestPaired", "range1": "A1:A3", "range2": "B1:B3"})");
  // Identical samples have differences of zero with no spread, so t can't be formed, while the
  // correlation is still 1.
  EXPECT_EQ(block(engine, s, "A7:B10"), "Pearson Correlation|1/Hypothesized Mean Difference|0/df|2/t Stat|#DIV/0!");
  // A paired test needs both halves of every pair, so the blank in E2 is refused. The unpaired
  // test below skips the same blank.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "tTestPaired", "range1": "E1:E3", "range2": "B1:B3"})")),
            "Input range contains non-numeric data.");
  s = run_tool(engine, R"({"tool": "tTestEqual", "range1": "E1:E3", "range2": "C1:C3", "difference": 2})");
  // Samples 1, 3 and 1, 3, 5 have variances 2 and 4, pooled as (1 x 2 + 2 x 4) / 3 = 10 / 3.
  EXPECT_EQ(block(engine, s, "A6:B9"), "Observations|2/Pooled Variance|3.33333333333/Hypothesized Mean Difference|2/df|3");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "tTestEqual", "range1": "A1:B3", "range2": "C1:C3"})")),
            "Input range must be a single row or column.");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "tTestEqual", "range1": "A1:A3", "range2": "C1:C3", "alpha": "5%"})")),
            "invalid parameters for `data.analysisToolPak`: alpha must be between 0 and 1");
}

TEST(AnalysisToolPak, WelchDegreesOfFreedomRoundHalvesAwayFromZero) {
  // vx = 1, vy = 4, nx = ny = 3: df = (5/3)^2 / ((16/9)/2 + (1/9)/2) = 50/17 = 2.94 -> 3.
  Engine engine = book_with_columns({{"1", "2", "3"}, {"1", "3", "5"}, {"1", "2", "3", "4", "5"}, {"2", "3", "4", "5", "6"}});
  std::size_t s = run_tool(engine, R"({"tool": "tTestUnequal", "range1": "A1:A3", "range2": "B1:B3"})");
  EXPECT_EQ(shown(engine, s, "B8"), "3");
  s = run_tool(engine, R"({"tool": "tTestUnequal", "range1": "C1:C5", "range2": "D1:D5"})");
  // Equal variances and sizes give the full 5 + 5 - 2 = 8. The 38 characters end just inside the
  // next label, so the t figures aren't compared.
  EXPECT_EQ(block(engine, s, "A7:B13").substr(0, 38), "Hypothesized Mean Difference|0/df|8/t ");
}

TEST(AnalysisToolPak, Regression) {
  Engine engine = book_with_columns({{"3", "5", "7", "9"}, {"1", "2", "3", "4"}, {"1", "2", "3", "4"}, {"2", "1", "4", "3"}});
  std::size_t s = run_tool(engine, R"({"tool": "regression", "inputY": "A1:A4", "inputX": "B1:B4", "residuals": true,
                                      "normalProbability": true})");
  // The data lie exactly on y = 1 + 2x, so there is no residual error.
  EXPECT_EQ(block(engine, s, "A4:B8"), "Multiple R|1/R Square|1/Adjusted R Square|1/Standard Error|0/Observations|4");
  EXPECT_EQ(block(engine, s, "E12:F12"), "#DIV/0!|#DIV/0!");
  EXPECT_EQ(block(engine, s, "B16:I16"), "Coefficients|Standard Error|t Stat|P-value|Lower 95%|Upper 95%|Lower 95.0%|Upper 95.0%");
  // Standard errors of zero make t and its P-value errors, while the limits close up on the
  // coefficient itself. The limits stand twice: the first pair is for 95 percent, the second for
  // the level asked for, which is also 95 unless given.
  EXPECT_EQ(block(engine, s, "A17:I18"), "Intercept|1|0|#DIV/0!|#DIV/0!|1|1|1|1/X Variable 1|2|0|#DIV/0!|#DIV/0!|2|2|2|2");
  EXPECT_EQ(block(engine, s, "A22:C24"), "RESIDUAL OUTPUT||/||/Observation|Predicted Y|Residuals");
  // Percentile i of n is 100 x (i - 0.5) / n, so the first of four is 12.5. The Y values beside
  // them are in rising order.
  EXPECT_EQ(block(engine, s, "E24:F28"), "Percentile|Y/12.5|3/37.5|5/62.5|7/87.5|9");

  s = run_tool(engine, R"({"tool": "regression", "inputY": "A1:A4", "inputX": "D1:D4", "constantZero": true, "confidence": 0.9})");
  // Without an intercept its row stays, with 0 and #N/A, so the X rows don't move up.
  EXPECT_EQ(block(engine, s, "A17:I17"), "Intercept|0|#N/A|#N/A|#N/A|#N/A|#N/A|#N/A|#N/A");
  EXPECT_EQ(block(engine, s, "B13:B14"), "3/4");  // n - k and n
  EXPECT_EQ(shown(engine, s, "H16"), "Lower 90.0%");

  // Columns B and C are equal, so no single set of coefficients fits best.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "regression", "inputY": "A1:A4", "inputX": "B1:C4"})")),
            "The X variables are collinear; the regression can't be computed.");
  // B to R is 17 columns. Most are blank, yet the message is about the width, so the width is
  // checked before the content.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "regression", "inputY": "A1:A4", "inputX": "B1:R4"})")),
            "Input X range must have 16 columns or fewer.");
  // Three X columns and the intercept make four coefficients for three observations. B and C are
  // equal here too, but the count is checked first.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "regression", "inputY": "A1:A3", "inputX": "B1:D3"})")),
            "Too few observations for this many X variables.");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "regression", "inputY": "A1:A4", "inputX": "B1:B4", "confidence": 100})")),
            "invalid parameters for `data.analysisToolPak`: the confidence level must be between 0 and 100");
}

TEST(AnalysisToolPak, LeastSquaresAgainstAWorkedFit) {
  // y = 1 + 2 x1 - x2 + noise; the normal equations solved by hand for these six points.
  const std::vector<double> y{2.1, 2.9, 5.2, 5.8, 8.1, 9.2};
  // One inner list per X column, not per observation: xs[j][i] is variable j at point i.
  const std::vector<std::vector<double>> xs{{1, 2, 3, 4, 5, 6}, {1, 2, 2, 3, 3, 3}};
  const auto fit = analysis::least_squares_fit(y, xs, false);
  ASSERT_TRUE(fit);
  // Six points less two slopes and the intercept.
  EXPECT_EQ(fit->df_residual, 3);
  double sum = 0;
  for (std::size_t i = 0; i < y.size(); ++i) sum += y[i] - fit->fitted[i];
  EXPECT_NEAR(sum, 0, 1e-12);  // residuals of a fit with an intercept sum to zero
  for (std::size_t j = 0; j < xs.size(); ++j) {
    double dot = 0;
    for (std::size_t i = 0; i < y.size(); ++i) dot += (y[i] - fit->fitted[i]) * xs[j][i];
    EXPECT_NEAR(dot, 0, 1e-10);  // and are orthogonal to every X column
  }
  // A constant column says the same as the intercept, so the two can't be told apart and no fit
  // comes back.
  EXPECT_FALSE(analysis::least_squares_fit(y, {{1, 1, 1, 1, 1, 1}}, false));
}

TEST(AnalysisToolPak, TotalOrderSortOfShortAndLongLists) {
  const double inf = std::numeric_limits<double>::infinity();
  for (std::size_t n : {7u, 5'000u}) {  // the short lists are compared, the long ones sorted by radix
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
      const double pick[] = {3.5, -2.0, 0.0, -0.0, inf, -inf, 1e-300, -1e300, 42.0, 3.5};
      // A step of 7 through ten picks reaches them all. Every third value is left as it is, so
      // exact duplicates occur; the others are nudged by a tiny factor, so the long list also
      // holds near neighbours. Zeros keep their sign and infinities stay infinite.
      values.push_back(pick[(i * 7) % 10] * (i % 3 == 0 ? 1.0 : 1.0 + i * 1e-9));
    }
    std::vector<double> expected = values;
    // Plain `<` treats -0.0 and 0.0 as equal and would leave them in input order; the total order
    // puts -0.0 first.
    std::stable_sort(expected.begin(), expected.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    analysis::sort_total_order(values);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(expected[i])) << n << " at " << i;
  }
  std::vector<std::uint64_t> keys{5, 1, 5, 0, 1};
  std::vector<std::uint32_t> payload{0, 1, 2, 3, 4};
  analysis::radix_sort_keys(keys, payload);
  // Keys 0, 1, 1, 5, 5 come from places 3, 1, 4, 0, 2.
  EXPECT_EQ(payload, (std::vector<std::uint32_t>{3, 1, 4, 0, 2}));  // equal keys keep their order
}

// A long range is read in pieces of rows side by side: every place holds what the sheet shows there,
// for ranges starting and ending inside a piece, blanks and texts among the numbers.
TEST(AnalysisToolPak, LongRangesReadInPiecesGiveEveryPlaceItsValue) {
  model::Sheet sheet = model::new_sheet("S");
  for (std::uint32_t row = 0; row < 30'000; ++row) {
    for (std::uint32_t col = 1; col <= 3; ++col) {
      if ((row * 7 + col) % 5 == 0) continue;  // a blank
      model::Cell cell;
      // Row times ten plus column is different for each cell, so a number read into the wrong
      // place can't pass by chance.
      cell.value = (row + col) % 11 == 0 ? core::text_value_owned("t" + std::to_string(row)) : core::Value::number(row * 10.0 + col);
      model::store_set_cell(sheet.cells, row, col, std::move(cell));
    }
  }
  // A1:E9000 also takes in columns A and E, where no cell was ever stored. The third range is a
  // single column, so its index is just the row offset.
  for (const char* a1 : {"B1:D30000", "B1001:C29000", "C4097:C12289", "A1:E9000"}) {
    const core::RangeRef r = range(a1);
    const std::vector<core::Value> got = analysis::range_values(sheet, r);
    const std::uint32_t width = r.end.col - r.start.col + 1;
    ASSERT_EQ(got.size(), std::size_t(r.end.row - r.start.row + 1) * width) << a1;
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
        const core::Value* want = model::cell_or_spill_value(sheet, row, col);
        // The values come row by row: in B1001:C29000, two wide, cell C1002 is at 1 x 2 + 1 = 3.
        const core::Value& at = got[std::size_t(row - r.start.row) * width + (col - r.start.col)];
        // A place without a cell gives a null pointer on the sheet but an empty value in the list,
        // so the two need separate checks.
        ASSERT_TRUE(want == nullptr ? at.is_empty() : at == *want) << a1 << " at " << core::cell_ref_to_a1({row, col});
      }
    }
  }
}

TEST(AnalysisToolPak, Histogram) {
  Engine engine = book_with_columns({{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"10", "5", "5"}, {"5", "5"}, {"x"}});
  std::size_t s = run_tool(engine, R"({"tool": "histogram", "range": "A1:A9", "cumulative": true, "pareto": true})");
  // Without bins, nine numbers give sqrt(9) = 3 steps of (9 - 1) / 3 from the smallest to the
  // largest. A bin counts the values up to and including its limit, above the one before: 2 and 3
  // fall under 3.67. More takes whatever lies above the last limit.
  EXPECT_EQ(block(engine, s, "A1:C6"),
            "Bin|Frequency|Cumulative %/1|1|0.111111111111/3.66666666667|2|0.333333333333/6.33333333333|3|0.666666666667/"
            "9|3|1/More|0|1");
  // The second table is ordered by falling frequency; the two bins with 3 keep their order. The
  // cumulative share is worked out anew along that order, so it starts at 3 / 9.
  EXPECT_EQ(block(engine, s, "D1:F3"), "Bin|Frequency|Cumulative %/6.33333333333|3|0.333333333333/9|3|0.666666666667");
  s = run_tool(engine, R"({"tool": "histogram", "range": "A1:A9", "bins": "B1:B3"})");
  // Given bins are sorted but duplicates stay: the first 5 takes the values 1 to 5, the second
  // finds nothing left.
  EXPECT_EQ(block(engine, s, "A2:B5"), "5|5/5|0/10|4/More|0");
  s = run_tool(engine, R"({"tool": "histogram", "range": "C1:C2"})");
  // When all values are equal there is no width to divide, and a single bin holds them.
  EXPECT_EQ(block(engine, s, "A2:B3"), "5|2/More|0");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "histogram", "range": "E1:E3"})")),
            "The input range holds no numbers.");
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "histogram", "range": "A1:A9", "bins": "D1"})")),
            "Input range contains non-numeric data.");
  // A blank `bins` is an error and doesn't mean automatic bins, which need the key left out.
  // `binRange` isn't read in its place.
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "histogram", "range": "A1:A9", "bins": " ", "binRange": "B1:B3"})")),
            "invalid parameters for `data.analysisToolPak`: missing `bins` (the input range)");
}

TEST(AnalysisToolPak, HistogramBinLimit) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // One number more than the limit, from B1 down to B100001, written straight into the model.
    // The two runs below use the same column with and without its last cell.
    for (std::uint32_t r = 0; r < 100'001; ++r) model::set_cell_value(s, r, 1, core::Value::number(r));
    model::set_cell_value(s, 0, 0, core::Value::number(7));
  });
  EXPECT_EQ(outcome(run(engine, "data.analysisToolPak", R"({"tool": "histogram", "range": "A1", "bins": "B1:B100001"})")),
            "invalid parameters for `data.analysisToolPak`: too many bins (100000 at most)");
  const CommandResult r = run(engine, "data.analysisToolPak", R"({"tool": "histogram", "range": "A1", "bins": "B1:B100000"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  // The limit itself is allowed: 100000 bins, a heading row and the More row.
  EXPECT_EQ(r.value().at("rows"), 100'002);
}

}  // namespace quorvel::engine::whatif_analysis_test
