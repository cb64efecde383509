// Building, splitting and moving dates, weekdays and week numbers, and dates read from text.

#include <gtest/gtest.h>

#include "functions/tests/date_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks how dates and times are built, split, moved and read from text by comparing each
// function's shown result with the text expected of it. The tables go through run, which turns the
// argument texts into values, finds the function by name, calls it and shows the value. run_1904
// does the same with a context that reports the 1904 system, where day 0 is 1 January 1904 and a
// date's serial is 1462 lower than in the 1900 system. Results that binary fractions cannot hold
// exactly go through expect_near_result instead.
TEST(DateBuild, DateCarriesAndRefuses) {
  // Months and days out of range carry into the neighbouring month or year: 30 February 2024 is 1
  // March, 45352, and month 0 of 2024 is December 2023. Years below 1900 have 1900 added, so 99 is
  // 1999 and 1899 is 3799. Only the carried result must fall in the window, so day 0 of January
  // 1900 gives serial 0 while day -1 is refused. Of two errors the leftmost is returned.
  run("DATE", {
                  {"DATE(2024,2,30) next month", {"2024", "2", "30"}, "45352"},
                  {"DATE(1900,2,29) the inserted day", {"1900", "2", "29"}, "60"},
                  {"DATE(1900,3,1)", {"1900", "3", "1"}, "61"},
                  {"DATE(99,1,1) two-digit year", {"99", "1", "1"}, "36161"},
                  {"DATE(1899,12,31) reads as 3799", {"1899", "12", "31"}, "693962"},
                  {"DATE(2024,0,1) month 0", {"2024", "0", "1"}, "45261"},
                  {"DATE(2023,14,1) month 14", {"2023", "14", "1"}, "45323"},
                  {"DATE(1900,1,0) day 0", {"1900", "1", "0"}, "0"},
                  {"DATE(2024.9,1.9,1.9) truncated", {"2024.9", "1.9", "1.9"}, "45292"},
                  {"DATE(1900,1,-1)", {"1900", "1", "-1"}, "#NUM!"},
                  {"DATE(-1,1,1)", {"-1", "1", "1"}, "#NUM!"},
                  {"DATE(10000,1,1)", {"10000", "1", "1"}, "#NUM!"},
                  {"DATE(9999,12,32)", {"9999", "12", "32"}, "#NUM!"},
                  {"DATE(2024,1000001,1)", {"2024", "1000001", "1"}, "#NUM!"},
                  {"DATE(2024,1,100000001)", {"2024", "1", "100000001"}, "#NUM!"},
                  {"DATE(1E300,1,1) over 2^53", {"1E300", "1", "1"}, "#NUM!"},
                  {"DATE(\"x\",1,1)", {"\"x\"", "1", "1"}, "#VALUE!"},
                  {"DATE(#N/A,#DIV/0!,1) first error", {"#N/A", "#DIV/0!", "1"}, "#N/A"},
                  {"DATE({2024;2025},1,1) lifted", {"{2024;2025}", "1", "1"}, "{45292;45658}"},
              });
  // The same dates lie 1462 lower here: 45292 - 1462 = 43830, and the last day is 2958465 - 1462 =
  // 2957003. A date before 1904 would be negative and gives #NUM!.
  run_1904("DATE", {
                       {"DATE(1904,1,1) in 1904", {"1904", "1", "1"}, "0"},
                       {"DATE(1903,12,31) in 1904", {"1903", "12", "31"}, "#NUM!"},
                       {"DATE(2024,1,1) in 1904", {"2024", "1", "1"}, "43830"},
                       {"DATE(9999,12,31) in 1904", {"9999", "12", "31"}, "2957003"},
                   });
}

TEST(DateBuild, TimeWrapsAndRefuses) {
  // The parts are summed before the sign is judged, so -1 minute and 60 seconds make 0 and pass,
  // while -1 hour alone is refused. Whole days are dropped from the sum, which turns 24 hours into
  // 0.
  run("TIME", {
                  {"TIME(0,-1,60)", {"0", "-1", "60"}, "0"},
                  {"TIME(12,0,0)", {"12", "0", "0"}, "0.5"},
                  {"TIME(24,0,0) wraps", {"24", "0", "0"}, "0"},
                  {"TIME(-1,0,0)", {"-1", "0", "0"}, "#NUM!"},
                  {"TIME(32768,0,0)", {"32768", "0", "0"}, "#NUM!"},
                  {"TIME(0,\"a\",0)", {"0", "\"a\"", "0"}, "#VALUE!"},
              });
  // 25 hours wrap to 1 hour and 1.9 hours truncate to 1; 1/24 has no exact binary form, hence the
  // tolerance.
  expect_near_result("TIME", {"25", "0", "0"}, 1.0 / 24, "TIME(25,0,0)");
  expect_near_result("TIME", {"1.9", "0", "0"}, 1.0 / 24, "TIME(1.9,0,0)");
}

TEST(DateSplit, FieldsAndWindow) {
  // The fraction is dropped at the top of the window, so 2958465.99 is still the last day of 9999,
  // but -0.5 is refused rather than cut to 0.
  run("YEAR", {
                  {"YEAR(0)", {"0"}, "1900"},
                  {"YEAR(2958465.99) last day", {"2958465.99"}, "9999"},
                  {"YEAR(2958466)", {"2958466"}, "#NUM!"},
                  {"YEAR(-0.5)", {"-0.5"}, "#NUM!"},
                  {"YEAR({45292,45658})", {"{45292,45658}"}, "{2024,2025}"},
                  {"YEAR(\"2024-03-05\") text read as a date", {"\"2024-03-05\""}, "2024"},
              });
  // Serial 60 is the inserted 29 February 1900 and serial 0 reads as day 0 of January 1900, so
  // both must split into fields that no real calendar date has.
  run("MONTH", {{"MONTH(0)", {"0"}, "1"}, {"MONTH(60)", {"60"}, "2"}, {"MONTH(61)", {"61"}, "3"}});
  run("DAY", {{"DAY(0)", {"0"}, "0"}, {"DAY(60)", {"60"}, "29"}, {"DAY(45351)", {"45351"}, "29"}});
  run_1904("YEAR", {
                       {"YEAR(0) in 1904", {"0"}, "1904"},
                       {"YEAR(2957003) in 1904", {"2957003"}, "9999"},
                       {"YEAR(2957004) in 1904 passes the window, fails to split", {"2957004"}, "#NUM!"},
                   });
  // The text becomes serial 1462 by the 1900 system, and YEAR then counts 1462 days from 1 January
  // 1904, reaching 2 January 1908. DATEVALUE differs: it reads text in the workbook's own system.
  run_1904("YEAR", {{"YEAR(\"1904-01-01\") text read in the 1900 system", {"\"1904-01-01\""}, "1908"}});
}

TEST(DateSplit, ClockRoundsToWholeSeconds) {
  // The time is rounded to a whole second before it is split: 0.750005787037037 of a day is
  // 64800.5 seconds and shows second 1.
  run("SECOND", {
                    {"SECOND(18:00:00.5) half rounds up", {"0.750005787037037"}, "1"},
                    {"SECOND(23:59:59.6)", {"0.999995370370370"}, "0"},
                    {"SECOND(45000.25)", {"45000.25"}, "0"},
                    {"SECOND(-1)", {"-1"}, "#NUM!"},
                });
  // 23:59:59.6 rounds up to a full day, so hour, minute and second must all turn to 0 together;
  // rounding the seconds alone would leave hour 23.
  run("HOUR", {{"HOUR(23:59:59.6)", {"0.999995370370370"}, "0"}, {"HOUR(0.75)", {"0.75"}, "18"}});
  run("MINUTE", {{"MINUTE(23:59:59.6)", {"0.999995370370370"}, "0"}, {"MINUTE(0.5+61/1440)", {"0.542361111111111"}, "1"}});
  // 2957500.5 lies past the last 1904 date, 2957003, yet HOUR accepts it because it needs only the
  // fraction of the day.
  run_1904("HOUR", {{"HOUR(2957500.5) in 1904 does not ask the system", {"2957500.5"}, "12"}});
}

TEST(DateNow, CurrentTimeInBothSystems) {
  // DateContext reports 45000.75 as the current time in both systems, so the results are fixed.
  // TODAY drops the fraction.
  EXPECT_EQ(show(call_in(false, "NOW", {})), "45000.75");
  EXPECT_EQ(show(call_in(false, "TODAY", {})), "45000");
  // The context's serial is a 1900 one, and the functions themselves take off 1462: 45000.75 -
  // 1462 = 43538.75.
  EXPECT_EQ(show(call_in(true, "NOW", {})), "43538.75");
  EXPECT_EQ(show(call_in(true, "TODAY", {})), "43538");
}

TEST(DateWeek, WeekdayTypes) {
  // Serial 1 counts as a Sunday and 45292 is a Monday. Type 2 numbers Monday to Sunday 1 to 7 and
  // type 3 numbers them 0 to 6. Types 11 to 17 start the week on Monday through Sunday in turn, so
  // type 16 starts on Saturday and Monday is its third day. Types 4 and 10, in the gap between,
  // are refused.
  run("WEEKDAY", {
                     {"WEEKDAY(1) Sunday", {"1"}, "1"},
                     {"WEEKDAY(1,2)", {"1", "2"}, "7"},
                     {"WEEKDAY(1,3)", {"1", "3"}, "6"},
                     {"WEEKDAY(45292,12) Monday from Tuesday", {"45292", "12"}, "7"},
                     {"WEEKDAY(45292,16) Monday from Saturday", {"45292", "16"}, "3"},
                     {"WEEKDAY(45292,11)", {"45292", "11"}, "1"},
                     {"WEEKDAY(45292,17)", {"45292", "17"}, "2"},
                     {"WEEKDAY(61) after the inserted day", {"61"}, "5"},
                     {"WEEKDAY(45292,4)", {"45292", "4"}, "#NUM!"},
                     {"WEEKDAY(45292,10)", {"45292", "10"}, "#NUM!"},
                 });
  run_1904("WEEKDAY", {{"WEEKDAY(0) in 1904 a Friday", {"0"}, "6"}});
}

TEST(DateWeek, WeekNumbers) {
  // Week 1 holds 1 January, however short it is, and a new week starts on the type's first day.
  // 45298 is Sunday 7 January 2024: week 2 when weeks start on Sunday, still week 1 when they
  // start on Monday. Type 21 counts ISO weeks, so 1 January 2021, a Friday, belongs to week 53 of
  // the year before.
  run("WEEKNUM", {
                     {"WEEKNUM(45292)", {"45292"}, "1"},
                     {"WEEKNUM(45298) Sunday starts week 2", {"45298"}, "2"},
                     {"WEEKNUM(45298,2)", {"45298", "2"}, "1"},
                     {"WEEKNUM(45657,1) 31 Dec 2024", {"45657"}, "53"},
                     {"WEEKNUM(44197,21) ISO", {"44197", "21"}, "53"},
                     {"WEEKNUM(45292,3)", {"45292", "3"}, "#NUM!"},
                 });
  // Serial 2 is the first Monday of the 1900 system and opens week 1; serials 0 and 1 come before
  // it and give 0.
  run("ISOWEEKNUM", {
                        {"ISOWEEKNUM(44197)", {"44197"}, "53"},
                        {"ISOWEEKNUM(0)", {"0"}, "0"},
                        {"ISOWEEKNUM(1)", {"1"}, "0"},
                        {"ISOWEEKNUM(2)", {"2"}, "1"},
                        {"ISOWEEKNUM(45292)", {"45292"}, "1"},
                    });
}

TEST(DateMove, EdateAndEomonth) {
  // The day is clamped to the length of the target month: 31 January 2024 goes to 29 February, and
  // serial 60 goes to 28 February 1901, which is 425. Day 0 moves as day 0, so one month after
  // serial 0 is day 0 of February, 31.
  run("EDATE", {
                   {"EDATE(45322,1) clamps to 29 Feb", {"45322", "1"}, "45351"},
                   {"EDATE(60,12)", {"60", "12"}, "425"},
                   {"EDATE(0,1)", {"0", "1"}, "31"},
                   {"EDATE(45322,-1.9) truncated", {"45322", "-1.9"}, "45291"},
                   {"EDATE(45322,200001)", {"45322", "200001"}, "#NUM!"},
                   {"EDATE(45322,-2000)", {"45322", "-2000"}, "#NUM!"},
               });
  // February 1900 ends at 59 here although serial 60 can be built and split as its 29th day.
  run("EOMONTH", {
                     {"EOMONTH(45306,0)", {"45306", "0"}, "45322"},
                     {"EOMONTH(45306,1)", {"45306", "1"}, "45351"},
                     {"EOMONTH(1,1) February 1900 has 28 days", {"1", "1"}, "59"},
                 });
  run_1904("EDATE", {{"EDATE(0,-1) in 1904", {"0", "-1"}, "#NUM!"}, {"EDATE(0,1) in 1904", {"0", "1"}, "31"}});
}

TEST(DateText, DatevalueAndTimevalue) {
  // A text needs a date part to be accepted, and a number is refused even when it is a valid
  // serial. An error passes through unchanged.
  run("DATEVALUE", {
                       {"DATEVALUE(\"2024-01-15 13:30\") drops the time", {"\"2024-01-15 13:30\""}, "45306"},
                       {"DATEVALUE(\"2024-01-15\")", {"\"2024-01-15\""}, "45306"},
                       {"DATEVALUE(\"13:30\") a time alone", {"\"13:30\""}, "#VALUE!"},
                       {"DATEVALUE(45000)", {"45000"}, "#VALUE!"},
                       {"DATEVALUE(\"12%\")", {"\"12%\""}, "#VALUE!"},
                       {"DATEVALUE(\"hello\")", {"\"hello\""}, "#VALUE!"},
                       {"DATEVALUE(#REF!)", {"#REF!"}, "#REF!"},
                   });
  // A date without a time counts as midnight, 0, but a bare number in text is neither a date nor a
  // time.
  run("TIMEVALUE", {
                       {"TIMEVALUE(\"12:00\")", {"\"12:00\""}, "0.5"},
                       {"TIMEVALUE(\"2024-01-15\") a date alone", {"\"2024-01-15\""}, "0"},
                       {"TIMEVALUE(\"2024-01-15 18:00\")", {"\"2024-01-15 18:00\""}, "0.75"},
                       {"TIMEVALUE(\"3\")", {"\"3\""}, "#VALUE!"},
                   });
  run_1904("DATEVALUE", {{"DATEVALUE(\"1904-01-02\") in the book's system", {"\"1904-01-02\""}, "1"}});
}

TEST(DateText, Days) {
  // The sign follows the order of the arguments, end first. Fractions are dropped, giving 60 and
  // not 60.8, and both dates must lie in the window.
  run("DAYS", {
                  {"DAYS(1,3)", {"1", "3"}, "-2"},
                  {"DAYS(45352.9,45292.1)", {"45352.9", "45292.1"}, "60"},
                  {"DAYS(2958466,1)", {"2958466", "1"}, "#NUM!"},
              });
}

}  // namespace
}  // namespace quorvel::functions
