/*
 * Runs the fill commands on a fresh blank engine and checks what the cells hold afterwards, then
 * checks the arithmetic helpers beneath them directly. Most tests are tables: each row types its
 * starting cells, runs one command through run_edit_more and compares a short list of cells. The
 * typing has to come first, because a fill reads its source from the workbook as it stands. Tests
 * of a fill that does nothing or fails compare the workbook pointer instead, so any rewritten
 * model would show. The last three tests need no engine and cover splitting numbers out of text,
 * month arithmetic and overflow.
 */
#include "engine/cmd/edit/fill_series.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/dates.hpp"
#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::error_text;
using testing::model_of;
using testing::run_edit_more;
using testing::shown_at;
using testing::stored_at;
using testing::text_at;
using testing::type_cells;

using Entries = std::vector<std::pair<std::string, std::string>>;
using Expect = std::vector<std::pair<std::string, std::string>>;

// One row of the auto fill table. Only the cells listed in `shown` are compared, so a row that
// must prove a cell was left alone has to name it.
struct AutoFillCase {
  const char* name;
  Entries cells;
  const char* source;
  // Normally spans the source as well as the cells to fill: A1:A3 to A1:A5 fills A4 and A5, while
  // A5:A7 to A4:A7 fills upwards into A4.
  const char* target;
  const char* mode;
  Expect shown;  // cell -> the text it shows afterwards
};

// Covers how the source decides the series: a fitted line for several numbers, a counter for text
// with a number, a name list for days, months and quarters, and a repeated block where no series
// is found.
TEST(AutoFill, SeriesContinueAsTheirKindDoes) {
  // For 1, 2, 4 at positions 0 to 2 the fitted line has slope 1.5 and starts at 0.8333, so
  // position 3 gives 5.3333 and position -1 gives -0.6667; continuing from the last cell itself
  // would give 5.5. 1/31 and 2/29 differ in day of month, so their 29-day gap is repeated and
  // gives 3/29, whereas 1/15 and 3/15 step by two months. A text counter that passes zero drops
  // its sign: Item 1, Item 0, Item 1.
  const std::vector<AutoFillCase> cases = {
      {"least-squares line",
       {{"A1", "1"}, {"A2", "2"}, {"A3", "4"}},
       "A1:A3",
       "A1:A5",
       "series",
       {{"A4", "5.33333333333333"}, {"A5", "6.83333333333333"}}},
      {"backward from the fitted first value",
       {{"A5", "1"}, {"A6", "2"}, {"A7", "4"}},
       "A5:A7",
       "A4:A7",
       "series",
       {{"A4", "-0.666666666666667"}}},
      {"backward nearest first", {{"A3", "1"}, {"A4", "2"}}, "A3:A4", "A1:A4", "series", {{"A2", "0"}, {"A1", "-1"}}},
      {"lone number copied", {{"A1", "5"}}, "A1", "A1:A3", "series", {{"A2", "5"}, {"A3", "5"}}},
      {"alternate counts a lone number up", {{"A1", "5"}}, "A1", "A1:A3", "alternate", {{"A2", "6"}, {"A3", "7"}}},
      {"alternate copies a series",
       {{"A1", "1"}, {"A2", "2"}},
       "A1:A2",
       "A1:A4",
       "alternate",
       {{"A3", "1"}, {"A4", "2"}}},
      {"ordinals",
       {{"A1", "1st"}},
       "A1",
       "A1:A22",
       "series",
       {{"A2", "2nd"},
        {"A3", "3rd"},
        {"A4", "4th"},
        {"A11", "11th"},
        {"A12", "12th"},
        {"A13", "13th"},
        {"A21", "21st"},
        {"A22", "22nd"}}},
      {"upper-case ordinal", {{"A1", "1ST"}}, "A1", "A1:A2", "series", {{"A2", "2ND"}}},
      {"ordinal with more text", {{"A1", "1st place"}}, "A1", "A1:A2", "series", {{"A2", "2nd place"}}},
      {"a letter after st is no ordinal", {{"A1", "1standard"}}, "A1", "A1:A2", "series", {{"A2", "2standard"}}},
      {"quarters wrap", {{"A1", "Qtr 3"}}, "A1", "A1:A3", "series", {{"A2", "Qtr 4"}, {"A3", "Qtr 1"}}},
      {"quarter list", {{"A1", "Q3"}}, "A1", "A1:A3", "series", {{"A2", "Q4"}, {"A3", "Q1"}}},
      {"leading zeros", {{"A1", "'007"}}, "A1", "A1:A4", "series", {{"A2", "008"}, {"A3", "009"}, {"A4", "010"}}},
      {"day names keep case",
       {{"A1", "Mon"}, {"A2", "MON"}, {"A3", "mon"}, {"A4", "Sat"}},
       "A1:A4",
       "A1:B4",
       "series",
       {{"B1", "Tue"}, {"B2", "TUE"}, {"B3", "tue"}, {"B4", "Sun"}}},
      {"month names step",
       {{"A1", "Jan"}, {"B1", "Apr"}},
       "A1:B1",
       "A1:E1",
       "series",
       {{"C1", "Jul"}, {"D1", "Oct"}, {"E1", "Jan"}}},
      {"May is a short month", {{"A1", "May"}}, "A1", "A1:A3", "series", {{"A2", "Jun"}, {"A3", "Jul"}}},
      {"numbered texts",
       {{"A1", "Item 1"}, {"A2", "Item 3"}},
       "A1:A2",
       "A1:A4",
       "series",
       {{"A3", "Item 5"}, {"A4", "Item 7"}}},
      {"different prefixes count alone",
       {{"A1", "Item 1"}, {"A2", "Thing 2"}},
       "A1:A2",
       "A1:A6",
       "series",
       {{"A3", "Item 2"}, {"A4", "Thing 3"}, {"A5", "Item 3"}, {"A6", "Thing 4"}}},
      {"a plain text among counters",
       {{"A1", "Item 1"}, {"A2", "x"}},
       "A1:A2",
       "A1:A5",
       "series",
       {{"A3", "Item 2"}, {"A4", "x"}, {"A5", "Item 3"}}},
      {"backward counter through zero",
       {{"A3", "Item 1"}},
       "A3",
       "A1:A3",
       "series",
       {{"A2", "Item 0"}, {"A1", "Item 1"}}},
      {"months by day of month",
       {{"A1", "1/15/2024"}, {"A2", "3/15/2024"}},
       "A1:A2",
       "A1:A4",
       "series",
       {{"A3", "5/15/2024"}, {"A4", "7/15/2024"}}},
      {"different days take the line",
       {{"A1", "1/31/2024"}, {"A2", "2/29/2024"}},
       "A1:A2",
       "A1:A3",
       "series",
       {{"A3", "3/29/2024"}}},
      {"a lone date counts days", {{"A1", "1/31/2024"}}, "A1", "A1:A2", "series", {{"A2", "2/1/2024"}}},
      {"a time counts hours", {{"A1", "9:30"}}, "A1", "A1:A2", "series", {{"A2", "10:30"}}},
      {"a gap prevents a series",
       {{"A1", "1"}, {"A3", "3"}},
       "A1:A3",
       "A1:A6",
       "series",
       {{"A4", "1"}, {"A5", ""}, {"A6", "3"}}},
      {"target inside the source", {{"A1", "1"}, {"A2", "2"}}, "A1:A2", "A1:A1", "series", {{"A1", "1"}, {"A2", "2"}}},
      {"copy mode", {{"A1", "1"}, {"A2", "2"}}, "A1:A2", "A1:A3", "copy", {{"A3", "1"}}},
  };
  // Each row gets its own engine, so no cell typed or filled by one row can become the input of
  // another. A failed ASSERT ends the whole test, rows after it included; a failed EXPECT lets the
  // loop go on.
  for (const AutoFillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    Json params = {{"source", c.source}, {"target", c.target}, {"mode", c.mode}};
    auto r = run_edit_more(engine, "edit.autoFill", params);
    ASSERT_TRUE(r.ok()) << error_text(r);
    for (const auto& [at, want] : c.shown) {
      // Dates and times as shown; numbers at full precision.
      const bool formatted = want.find_first_of("/:") != std::string::npos;
      // The choice rests on the expected text, not on the cell: a wanted "10:30" or "5/15/2024" is
      // compared as displayed, and anything without a slash or colon by its unformatted text.
      EXPECT_EQ(formatted ? shown_at(engine, at) : text_at(engine, at), want) << at;
    }
  }
}

// Leaves `mode` out, so it also covers the default of the command.
TEST(AutoFill, FormulasShiftAndSelectionCoversSourceAndTarget) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "4"}, {"A2", "=A1*2"}, {"B2", "=$A$1"}, {"C2", "=C1"}}).ok());
  auto r = run_edit_more(engine, "edit.autoFill", {{"source", "A2:C2"}, {"target", "A2:C4"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(stored_at(engine, "A3")->formula->text, "A2*2");
  EXPECT_EQ(stored_at(engine, "A4")->formula->text, "A3*2");
  EXPECT_EQ(stored_at(engine, "B4")->formula->text, "$A$1");
  // A1 is 4, so A2 is 8, A3 is 16 and A4 is 32. The value is right only if the filled formulas
  // were also recalculated, each after the one above it.
  EXPECT_EQ(text_at(engine, "A4"), "32");
  const OpenWorkbook& book = engine.books[engine.active];
  // After the fill the selection is the whole target, and the active cell is its top left corner.
  ASSERT_EQ(book.selection.size(), 1u);
  EXPECT_EQ(core::range_ref_to_a1(book.selection[0]), "A2:C4");
  EXPECT_EQ(core::cell_ref_to_a1(book.active_cell), "A2");

  // Upwards a relative reference leaves the sheet.
  auto up = run_edit_more(engine, "edit.autoFill", {{"source", "C2"}, {"target", "C1:C2"}});
  // The command itself succeeds. C2 reads the cell above it, and one row higher that would lie
  // above row 1, so the loss shows as an error value in C1.
  ASSERT_TRUE(up.ok()) << error_text(up);
  EXPECT_EQ(text_at(engine, "C1"), "#REF!");
}

// The two modes are opposites: one carries the style and leaves the contents, the other carries
// the contents and leaves the style.
TEST(AutoFill, FormatsAndValuesModes) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "10%"}, {"A2", "7"}, {"A3", "x"}}).ok());
  const std::uint32_t percent = stored_at(engine, "A1")->style;
  // Without this guard a style of 0 would let the comparisons below pass even if no style had been
  // copied.
  ASSERT_NE(percent, 0u);
  // Formats: the targets keep their values and take the source's style; an empty target of style 0
  // stays unstored.
  ASSERT_TRUE(
      run_edit_more(engine, "edit.autoFill", {{"source", "A1"}, {"target", "A1:A4"}, {"mode", "formats"}}).ok());
  EXPECT_EQ(text_at(engine, "A2"), "7");
  EXPECT_EQ(stored_at(engine, "A2")->style, percent);
  EXPECT_EQ(text_at(engine, "A3"), "x");
  EXPECT_EQ(stored_at(engine, "A4")->style, percent);
  // Values: the contents travel, the targets keep their own styles.
  ASSERT_TRUE(type_cells(engine, {{"C1", "5"}, {"C2", "1/1/2024"}}).ok());
  // Typing a date gives C2 a style of its own, which must outlast the 5 that replaces its value.
  const std::uint32_t date_style = stored_at(engine, "C2")->style;
  ASSERT_TRUE(run_edit_more(engine, "edit.autoFill", {{"source", "C1"}, {"target", "C1:C2"}, {"mode", "values"}}).ok());
  EXPECT_EQ(text_at(engine, "C2"), "5");
  EXPECT_EQ(stored_at(engine, "C2")->style, date_style);
}

TEST(AutoFill, ParameterErrors) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.autoFill", {{"source", "A1"}})),
            "invalid parameters for `edit.autoFill`: missing `target`");
  // Five columns by 1,000,001 rows is 5,000,005 cells; the request is refused for its size before
  // anything is filled.
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.autoFill", {{"source", "A1"}, {"target", "A1:E1000001"}})),
            "invalid parameters for `edit.autoFill`: range too large");
  // The message names `edit.fill` although the command run is `edit.fillDown`.
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.fillDown", {{"range", "A1:E1000001"}})),
            "invalid parameters for `edit.fill`: range too large");
}

// The source is the edge row or column of the range, opposite to the direction of the fill. A
// range only one line deep has no such edge to spare and takes the line just outside it instead.
TEST(FillDirections, CopyFromTheEdgeRowOrColumn) {
  struct Case {
    const char* id;
    const char* range;
    // Also lists cells outside the range, such as A4 in the first row, to show that the fill stops
    // at its border.
    Expect shown;
  };
  // A2:B2 is one row deep, so it copies row 1 into itself; A1:B1 has nothing above it and stays as
  // it was. B1:B2 filled right likewise reads column A. The whole column B is filled only down to
  // row 4, the last row in use, so B5 stays empty.
  const std::vector<Case> cases = {
      {"edit.fillDown", "A1:B3", {{"A2", "1"}, {"A3", "1"}, {"B3", "2"}, {"A4", "z"}}},
      {"edit.fillDown", "A2:B2", {{"A2", "1"}, {"B2", "2"}}},
      {"edit.fillDown", "A1:B1", {{"A1", "1"}, {"A2", "a"}}},
      {"edit.fillUp", "A1:A4", {{"A1", "z"}, {"A2", "z"}, {"A3", "z"}}},
      {"edit.fillRight", "B1:B2", {{"B1", "1"}, {"B2", "a"}}},
      {"edit.fillLeft", "A4:B4", {{"A4", "w"}}},
      {"edit.fillDown", "B:B", {{"B2", "2"}, {"B4", "2"}, {"B5", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.range);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "2"}, {"A2", "a"}, {"A4", "z"}, {"B4", "w"}}).ok());
    auto r = run_edit_more(engine, c.id, {{"range", c.range}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    for (const auto& [at, want] : c.shown) EXPECT_EQ(text_at(engine, at), want) << at;
  }
}

TEST(FillDirections, WholeColumnsOfAnEmptySheetDoNothing) {
  Engine engine = engine_with_blank_book();
  // Holding this pointer keeps the old model alive, so the equality below can only mean that the
  // book still has the same model object, not an equal copy.
  const SharedWorkbook before = engine.books[0].model;
  auto r = run_edit_more(engine, "edit.fillDown", {{"range", "C:D"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(engine.books[0].model, before);
}

// Unlike auto fill, only the first cell of each line is the source, and the cells after it are
// overwritten. Step defaults to 1, and a range wider than it is tall runs along its rows.
TEST(FillSeries, StepsFromTheFirstCellOfEachLine) {
  struct Case {
    const char* name;
    Entries cells;
    Json params;
    Expect shown;
  };
  // With growth by 3 and a stop of 20, the series gives 6 and 18; 54 is past the stop, so A4 stays
  // empty and A5 keeps its x. 1/5/2024 is a Friday, so the next weekday is Monday 1/8. Months and
  // years count from the first date, not the previous one: 1/31 gives 2/29 and then 3/31 again,
  // and 2/29 comes back in 2028.
  const std::vector<Case> cases = {
      {"growth",
       {{"A1", "2"}},
       {{"range", "A1:A5"}, {"type", "growth"}, {"step", 3}},
       {{"A2", "6"}, {"A3", "18"}, {"A4", "54"}, {"A5", "162"}}},
      {"growth with stop",
       {{"A1", "2"}, {"A5", "x"}},
       {{"range", "A1:A5"}, {"type", "growth"}, {"step", 3}, {"stop", 20}},
       {{"A2", "6"}, {"A3", "18"}, {"A4", ""}, {"A5", "x"}}},
      {"by rows when wider", {{"A1", "1"}}, {{"range", "A1:E1"}}, {{"E1", "5"}}},
      {"direction given",
       {{"A1", "1"}, {"B1", "5"}},
       {{"range", "A1:B3"}, {"direction", "columns"}},
       {{"A3", "3"}, {"B3", "7"}}},
      {"text lines are skipped",
       {{"A1", "t"}, {"B1", "1"}},
       {{"range", "A1:B2"}, {"type", "autofill"}},
       {{"A2", ""}, {"B2", "2"}}},
      {"weekdays skip the weekend",
       {{"A1", "1/5/2024"}},
       {{"range", "A1:A3"}, {"type", "date"}, {"dateUnit", "weekday"}},
       {{"A2", "1/8/2024"}, {"A3", "1/9/2024"}}},
      {"weekdays backwards",
       {{"A1", "1/8/2024"}},
       {{"range", "A1:A2"}, {"type", "date"}, {"dateUnit", "weekday"}, {"step", -1}},
       {{"A2", "1/5/2024"}}},
      {"months from the start",
       {{"A1", "1/31/2024"}},
       {{"range", "A1:A4"}, {"type", "date"}, {"dateUnit", "month"}},
       {{"A2", "2/29/2024"}, {"A3", "3/31/2024"}, {"A4", "4/30/2024"}}},
      {"years from a leap day",
       {{"A1", "2/29/2024"}},
       {{"range", "A1:A5"}, {"type", "date"}, {"dateUnit", "year"}},
       {{"A2", "2/28/2025"}, {"A3", "2/28/2026"}, {"A4", "2/28/2027"}, {"A5", "2/29/2028"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    auto r = run_edit_more(engine, "edit.fillSeries", c.params);
    ASSERT_TRUE(r.ok()) << error_text(r);
    for (const auto& [at, want] : c.shown) EXPECT_EQ(shown_at(engine, at), want) << at;
  }
}

TEST(FillSeries, TenthsAreStoredAtFifteenDigits) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "0"}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.fillSeries", {{"range", "A1:A4"}, {"step", 0.1}}).ok());
  // In binary, 3 * 0.1 is 0.30000000000000004. The exact comparison passes only because the value
  // is rounded to fifteen digits before it is stored.
  EXPECT_EQ(testing::number_of(engine, "A4"), 0.3);
}

TEST(FillSeries, WeekdaysPastTheDateRangeFailAndWriteNothing) {
  Engine engine = engine_with_blank_book();
  // This is the serial of 12/30/9999, one day before the last date of the calendar. A2 could still
  // be filled and A3 could not, so the failure comes partway through the series, and even then no
  // cell may be written.
  ASSERT_TRUE(type_cells(engine, {{"A1", "2958464"}}).ok());
  const SharedWorkbook before = engine.books[0].model;
  auto r = run_edit_more(engine, "edit.fillSeries",
                         {{"range", "A1:A5"}, {"type", "date"}, {"dateUnit", "weekday"}, {"step", 1}});
  EXPECT_EQ(error_text(r), "The weekday series runs past the supported date range.");
  EXPECT_EQ(engine.books[0].model, before);
}

// The last run of digits is the one split off. A minus sign before it stays in the prefix, so the
// number itself is not negative.
TEST(FillEngine, TrailingNumbers) {
  struct Case {
    const char* text;
    bool found;
    const char* prefix;
    std::int64_t number;
    const char* suffix;
    // Counts the digits as written, leading zeros included: "007" is the number 7 with width 3.
    std::uint32_t width;
  };
  // Twenty nines exceed the 64-bit range, whose largest value has nineteen digits, so the text
  // counts as having no number.
  const std::vector<Case> cases = {
      {"Item 9", true, "Item ", 9, "", 1},
      {"007", true, "", 7, "", 3},
      {"Room 12 Floor 3", true, "Room 12 Floor ", 3, "", 1},
      {"-5x", true, "-", 5, "x", 1},
      {"no digits", false, "", 0, "", 0},
      {"99999999999999999999", false, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto split = split_trailing_number(c.text);
    ASSERT_EQ(split.has_value(), c.found);
    // Rows without a number stop here; their remaining fields are placeholders that nothing
    // compares.
    if (!split) continue;
    EXPECT_EQ(split->prefix, c.prefix);
    EXPECT_EQ(split->number, c.number);
    EXPECT_EQ(split->suffix, c.suffix);
    EXPECT_EQ(split->width, c.width);
  }
}

// A day the target month lacks becomes that month's last day: 31 January plus 13 months is 28
// February 2025.
TEST(FillEngine, AddMonthsClampsTheDay) {
  const double jan31 = *core::date_to_serial(false, 2024, 1, 31);
  struct Case {
    std::int64_t months;
    int y, m, d;
  };
  for (const Case& c : std::vector<Case>{{1, 2024, 2, 29}, {2, 2024, 3, 31}, {13, 2025, 2, 28}, {-2, 2023, 11, 30}}) {
    SCOPED_TRACE(c.months);
    // The added 0.75 is a time of day; the expected serial is whole, so the time must be dropped.
    EXPECT_EQ(add_months(false, jan31 + 0.75, c.months), core::date_to_serial(false, c.y, c.m, c.d));
  }
  // A huge month count and a negative serial both give an empty result, so callers must test it
  // before use.
  EXPECT_EQ(add_months(false, jan31, std::numeric_limits<std::int64_t>::max()), std::nullopt);
  EXPECT_EQ(add_months(false, -5, 1), std::nullopt);
}

TEST(FillEngine, NonFiniteStepsGiveNum) {
  // The largest double is about 1.8e308, so adding 1e308 to 1e308 already gives infinity.
  const SeriesKind big = SeriesLinear{1e308, 1e308, 1e308};
  const auto v = series_value(big, 1, true, false);
  // Overflow is reported as a value holding an error, not as an empty optional. Both are checked
  // before the error is read.
  ASSERT_TRUE(v && v->is_error());
  EXPECT_EQ(v->as_error(), core::ErrorKind::Num);
}

}  // namespace
}  // namespace quorvel::engine
