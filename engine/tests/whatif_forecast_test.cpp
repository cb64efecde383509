// The forecast sheet command: the sheet, formulas, table and chart it writes, and its refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chart.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/table.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::whatif_forecast_test {

using namespace quorvel::engine::testing;

// Sheet1 holds "Month" and "Sales" in A1:B1 and n rows of history below: month i, sales 10 + 2 i plus
// the i-th digit of pi, so that no model fits the history exactly.
Engine book_with_history(int n, std::string_view values_header = "Sales") {
  // Row 1 takes the headers, so month i sits in row i + 1: with n = 24 the history fills A2:B25. A
  // caller may pass another values_header, such as one equal to the timeline's, to see how
  // clashing headers are treated.
  Engine engine = engine_with_blank_book();
  std::vector<std::pair<std::string, std::string>> cells{{"A1", "Month"}, {"B1", std::string(values_header)}};
  for (int i = 1; i <= n; ++i) {
    cells.emplace_back("A" + std::to_string(i + 1), std::to_string(i));
    static constexpr std::string_view PI = "3141592653589793238462643383279502884197";
    // For i = 1 the digit is PI[1] = 1, so B2 is 10 + 2 + 1 = 13; for i = 2 it is 4, so B3 is 18.
    // The modulo starts the digits over when i reaches the length of PI.
    cells.emplace_back("B" + std::to_string(i + 1), std::to_string(10 + 2 * i + (PI[i % PI.size()] - '0')));
  }
  // An EXPECT, because the fatal ASSERT macros return without a value and so can't be used in a
  // function that returns an Engine.
  EXPECT_TRUE(type_cells(engine, cells).ok());
  return engine;
}

const model::Sheet& sheet_named(const Engine& engine, std::string_view name) {
  for (const auto& s : model_of(engine).sheets)
    if (s->name == name) return *s;
  // The failure is recorded without ending the test, and the first sheet is returned so that the
  // caller still holds a valid reference. This needs a workbook with at least one sheet.
  ADD_FAILURE() << name;
  return *model_of(engine).sheets[0];
}

TEST(ForecastSheet, WritesHistoryFormulasTableAndChart) {
  Engine engine = book_with_history(24);
  const CommandResult r = run(engine, "data.forecastSheet", R"({"range": "A1:B25"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  // The row numbers below follow from these counts: one header, 24 rows of history and 8 periods
  // make 33 rows, with the history in rows 2 to 25 and the forecast in rows 26 to 33.
  EXPECT_EQ(r.value().dump(), R"({"chart":1,"fitted":24,"history":24,"periods":8,"sheet":"Sheet2","table":"Table1"})");
  const model::Workbook& wb = model_of(engine);
  ASSERT_EQ(wb.sheets.size(), 2u);
  EXPECT_EQ(wb.sheets[0]->name, "Sheet2");  // before the sheet that was active
  EXPECT_EQ(wb.active_sheet, 0u);
  // The last row of history repeats its actual value in the forecast and bound columns, so those
  // lines start from the last known point instead of after a gap.
  EXPECT_EQ(formula_at(engine, "C25"), "=B25");
  EXPECT_EQ(formula_at(engine, "D25"), "=C25");
  // The target A26 is relative and moves down with the row, while the history is absolute and
  // stays fixed. The two trailing ones ask for a detected season and for interpolated gaps; the
  // aggregation is left out when it is the default, average.
  EXPECT_EQ(formula_at(engine, "C26"), "=FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,1,1)");
  EXPECT_EQ(formula_at(engine, "D26"), "=C26-FORECAST.ETS.CONFINT(A26,$B$2:$B$25,$A$2:$A$25,0.95,1,1)");
  EXPECT_EQ(formula_at(engine, "E33"), "=C33+FORECAST.ETS.CONFINT(A33,$B$2:$B$25,$A$2:$A$25,0.95,1,1)");
  // The timeline goes on by its own step of 1: month 24 plus 8 periods is 32.
  EXPECT_EQ(number_of(engine, "A33"), 32);
  EXPECT_TRUE(value_of(engine, "C33").is_number());  // computed at the commit
  // The strict comparison needs an interval wider than zero, which is why the history must not fit
  // a model exactly.
  EXPECT_LT(number_of(engine, "D33"), number_of(engine, "C33"));
  std::vector<std::string> headers;
  for (const char* a1 : {"A1", "B1", "C1", "D1", "E1"}) headers.push_back(value_of(engine, a1).as_text());
  EXPECT_EQ(headers, (std::vector<std::string>{"Month", "Sales", "Forecast(Sales)", "Lower Confidence Bound(Sales)",
                                               "Upper Confidence Bound(Sales)"}));
  const model::Sheet& s = *wb.sheets[0];
  std::vector<float> widths;
  // The loop visits the column records the sheet holds, so the comparison also fails if a sixth
  // column has one. A record without a width would show as 0.
  for (const auto& [col, line] : s.cols.get()) widths.push_back(line.size.value_or(0));
  EXPECT_EQ(widths, (std::vector<float>{90, 90, 130, 230, 230}));
  ASSERT_EQ(s.tables.size(), 1u);
  const model::Table& table = *s.tables.begin();
  EXPECT_EQ(a1(table.range), "A1:E33");
  EXPECT_EQ(table.style, "TableStyleMedium2");
  EXPECT_EQ(table.id, 2u);
  ASSERT_EQ(s.charts.size(), 1u);
  const model::Chart& chart = *s.charts.begin();
  // The table ends in column E, so the chart leaves column F free.
  EXPECT_EQ(core::cell_ref_to_a1(chart.anchor.cell), "G2");
  EXPECT_EQ(chart.anchor.width, 480);
  EXPECT_EQ(chart.anchor.height, 288);
  // The series are the values, the forecast and the two bounds; the ranges checked below run over
  // history and forecast together, rows 2 to 33.
  ASSERT_EQ(chart.series.size(), 4u);
  EXPECT_EQ(chart.series[0].values, "Sheet2!$B$2:$B$33");
  EXPECT_EQ(chart.series[0].categories, "Sheet2!$A$2:$A$33");
  // One undo must take back the sheet with its table and chart, as the command is a single step.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
}

TEST(ForecastSheet, StatisticsWithoutBoundsAndAnEarlierStart) {
  Engine engine = book_with_history(24);
  CommandResult r = run(engine, "data.forecastSheet",
                        R"({"range": "A1:B25", "confidenceInterval": false, "statistics": true, "chart": "Column"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  const model::Sheet& s = sheet_named(engine, "Sheet2");
  EXPECT_EQ(value_of(engine, "E2").as_text(), "Alpha");
  // The first 1 after the ranges picks the statistic, here alpha; the other two are the same
  // season and gap settings as in the forecast formulas.
  EXPECT_EQ(formula_at(engine, "F2"), "=FORECAST.ETS.STAT($B$2:$B$25,$A$2:$A$25,1,1,1)");
  EXPECT_EQ(value_of(engine, "F1").as_text(), "Value");
  EXPECT_EQ(a1(s.tables.begin()->range), "A1:C33");
  // The statistics stand in E:F, one column clear of the table A:C, and push the chart to H.
  // Without bounds the table loses two columns and the chart two series.
  EXPECT_EQ(core::cell_ref_to_a1(s.charts.begin()->anchor.cell), "H2");
  EXPECT_EQ(s.charts.begin()->series.size(), 2u);
  EXPECT_EQ(s.charts.begin()->kind, model::ChartKind::ColumnClustered);

  Engine hind = book_with_history(24);
  r = run(hind, "data.forecastSheet", R"({"timeline": "A1:A25", "values": "B1:B25", "forecastStart": 20})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  // The points before the start are fitted: months 1 to 19, in rows 2 to 20. Month 20 is in row
  // 21, so that is the first row with a forecast formula, and row 20 repeats the actual value.
  EXPECT_EQ(r.value().at("fitted"), 19);
  EXPECT_EQ(formula_at(hind, "C20"), "=B20");
  EXPECT_EQ(formula_at(hind, "C21"), "=FORECAST.ETS(A21,$B$2:$B$20,$A$2:$A$20,1,1)");
  EXPECT_TRUE(value_of(hind, "B21").is_number());  // the actual stays beside the forecast
}

TEST(ForecastSheet, OptionsAndHeaders) {
  struct Case {
    const char* params;
    const char* c26;  // the formula of C26, or the error
  };
  // Accepted options show up in the trailing arguments: Sum adds a 7, while average adds nothing.
  // C26 has no confidence argument, so the "95%" case shows only that the text is accepted. Among
  // the refusals, a start of 2 leaves one point to fit, 2.5 falls between two points, and an end
  // of 24 is the last point itself.
  const Case cases[] = {
      {R"({"range": "A1:B25", "seasonality": "AUTO", "aggregate": "Sum"})", "FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,1,1,7)"},
      {R"({"range": "A1:B25", "seasonality": 12, "fillMissing": "zeros", "aggregate": "average"})",
       "FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,12,0)"},
      {R"({"range": "A1:B25", "seasonality": "", "confidence": "95%"})", "FORECAST.ETS(A26,$B$2:$B$25,$A$2:$A$25,1,1)"},
      {R"({"range": "A1:B25", "seasonality": 9000})",
       "invalid parameters for `data.forecastSheet`: `seasonality` is \"auto\", 0 (none) or a season length from 2 to 8,760"},
      {R"({"range": "A1:B25", "seasonality": 1.5})",
       "invalid parameters for `data.forecastSheet`: `seasonality` is \"auto\", 0 (none) or a season length from 2 to 8,760"},
      {R"({"range": "A1:B25", "fillMissing": "Nearest"})",
       "invalid parameters for `data.forecastSheet`: `fillMissing` is interpolate or zeros, not `nearest`"},
      {R"({"range": "A1:B25", "aggregate": "mode"})", "invalid parameters for `data.forecastSheet`: unknown `aggregate`: `mode`"},
      {R"({"range": "A1:B25", "confidence": 100})",
       "invalid parameters for `data.forecastSheet`: `confidence` is between 0 and 1 (or 0 and 100%)"},
      {R"({"range": "A1:B25", "chart": "pie"})", "invalid parameters for `data.forecastSheet`: `chart` is line or column, not `pie`"},
      {R"({"range": "A1:B25", "periods": "x"})", "invalid parameters for `data.forecastSheet`: `periods` is not a number"},
      {R"({"range": "A1:B25", "periods": 0.5})",
       "invalid parameters for `data.forecastSheet`: `periods` is from 1 to 10000 for 24 rows of history"},
      {R"({"range": "A1:B25", "end": 24})", "The forecast end must be after the last point of the timeline."},
      {R"({"range": "A1:B25", "end": "soon"})", "invalid parameters for `data.forecastSheet`: `end` is not a number or a date: `soon`"},
      {R"({"range": "A1:B25", "forecastStart": 2})", "The forecast start needs at least two values before it to fit the forecast."},
      {R"({"range": "A1:B25", "forecastStart": 2.5})",
       "invalid parameters for `data.forecastSheet`: `forecastStart` is not on the timeline (it is a point of the history, before its last point)"},
      {R"({"timeline": "A1:A25"})", "invalid parameters for `data.forecastSheet`: give both `timeline` and `values`, or neither"},
      {R"({"range": "A1:A25"})", "Select a timeline column and a values column for the forecast."},
      {R"({"timeline": "A1:A25", "values": "B1:B24"})",
       "invalid parameters for `data.forecastSheet`: the timeline and the values need the same number of cells"},
  };
  for (const Case& c : cases) {
    // Each case needs its own book, because a successful run adds a sheet and makes it active.
    Engine engine = book_with_history(24);
    const CommandResult r = run(engine, "data.forecastSheet", c.params);
    // The substr drops the leading equals sign, so one expected string can stand for either a
    // formula or an error text.
    EXPECT_EQ(r.ok() ? formula_at(engine, "C26").substr(1) : r.error().text(), c.c26) << c.params;
    if (!r.ok()) EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  }
  Engine same = book_with_history(30, "Month");
  const CommandResult r = run(same, "data.forecastSheet", R"({"range": "A1:B31", "end": 32.5, "confidence": 0.9})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  // The last month is 30 and the step is 1, so an end of 32.5 is reached by 31, 32 and 33: a part
  // of a step counts as a whole period.
  EXPECT_EQ(r.value().at("periods"), 3);
  // Column names in a table must differ, so the second "Month" gets a number; the forecast header
  // still uses the name as it was typed.
  EXPECT_EQ(value_of(same, "B1").as_text(), "Month2");
  EXPECT_EQ(value_of(same, "C1").as_text(), "Forecast(Month)");
  EXPECT_EQ(formula_at(same, "D32"), "=C32-FORECAST.ETS.CONFINT(A32,$B$2:$B$31,$A$2:$A$31,0.9,1,1)");
}

TEST(ForecastSheet, HistoryRows) {
  Engine engine = engine_with_blank_book();
  // There is no header row here: A1 is already a number, so row 1 counts as history and the new
  // sheet gets a default header. Row 3 is empty, and row 5 has a value but no point in time, which
  // is refused rather than skipped.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "5"}, {"A2", "2"}, {"B2", "x"}, {"A4", "3"}, {"B4", "7"}, {"B5", "9"}}).ok());
  EXPECT_EQ(outcome(run(engine, "data.forecastSheet", R"({"range": "A1:B5"})")),
            "The timeline must hold numbers or dates (A5 isn't one).");
  const CommandResult r = run(engine, "data.forecastSheet", R"({"range": "A1:B4"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value().at("history"), 3);  // the empty row is skipped; the text is a missing value
  EXPECT_EQ(value_of(engine, "A1").as_text(), "Timeline");
  // The history is packed without the empty row: 1, 2 and 3 land in A2:A4. The text "x" belongs to
  // point 2, so its place, B3, stays blank.
  EXPECT_TRUE(value_of(engine, "B3").is_empty());
  EXPECT_EQ(number_of(engine, "A4"), 3);
  Engine big = engine_with_blank_book();
  // The book is blank, yet the error is about size, so the limit is checked before the contents of
  // the cells.
  EXPECT_EQ(outcome(run(big, "data.forecastSheet", R"({"timeline": "A1:A10002", "values": "B1:B10002"})")),
            "invalid parameters for `data.forecastSheet`: at most 10000 rows of history");
}

TEST(ForecastSheet, NamesOfLaterSheetsKeepTheirSheets) {
  Engine engine = book_with_history(24);
  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("Other")));
    // The second field is the scope, a sheet index. The forecast sheet goes in at index 0, so both
    // scopes must move up by one or the names would belong to the wrong sheets.
    wb.names.push_back(model::DefinedName{"Here", 0, "Sheet1!$A$1", "", false});
    wb.names.push_back(model::DefinedName{"There", 1, "Other!$A$1", "", false});
  });
  ASSERT_TRUE(run(engine, "data.forecastSheet", R"({"range": "A1:B25"})").ok());
  const auto& names = *model_of(engine).names;
  EXPECT_EQ(names[0].scope, 1u);
  EXPECT_EQ(names[1].scope, 2u);
  EXPECT_EQ(engine.books[0].sheet_selections.size() >= 1, true);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // The names are read from the model again, since the reference above was taken before the undo.
  EXPECT_EQ((*model_of(engine).names)[0].scope, 0u);
}

TEST(ForecastSheet, AHistoryEditRecalculatesTheForecast) {
  Engine engine = book_with_history(24);
  ASSERT_TRUE(run(engine, "data.forecastSheet", R"({"range": "A1:B25"})").ok());
  const double before = number_of(engine, "C30");
  // The edit lands in the forecast sheet's own copy of the history. B25 is inside the fitted
  // range, so C30 must change, and C25 repeats it directly.
  ASSERT_TRUE(type_cells(engine, {{"B25", "500"}}).ok());
  EXPECT_NE(number_of(engine, "C30"), before);
  EXPECT_EQ(number_of(engine, "C25"), 500);
}

}  // namespace quorvel::engine::whatif_forecast_test
