// Working days between two dates and working days away from a date, with weekends and holidays.

#include <gtest/gtest.h>

#include "functions/tests/date_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks the counting of working days between two dates and the moving of a date by working days,
// with the default weekend, chosen weekends and holidays. Most cases use the first week of 2024,
// where 45292 is a Monday, 45296 the Friday and 45298 the Sunday, so results can be counted by
// hand. Arguments are formula text, which lets a case tell an omitted argument, an empty cell and
// an array apart.
TEST(DateWorkdays, NetworkdaysCountsBothEnds) {
  // Both ends count, and reversed dates give the same count negated. A holiday is taken off once
  // however often it is listed, and not at all on a weekend. Each holiday is still checked, so an
  // error beside a date outside the span is returned. The whole window has 422637 full weeks and
  // six days from a Sunday on: 422637 * 5 + 5 = 2113190.
  run("NETWORKDAYS", {
                         {"NETWORKDAYS(45292,45296) Mon-Fri", {"45292", "45296"}, "5"},
                         {"NETWORKDAYS(45296,45292) reversed", {"45296", "45292"}, "-5"},
                         {"NETWORKDAYS(45292,45298) with a weekend", {"45292", "45298"}, "5"},
                         {"NETWORKDAYS(45292,45296,45292)", {"45292", "45296", "45292"}, "4"},
                         {"NETWORKDAYS(45292,45296,{45292,45292}) repeated", {"45292", "45296", "{45292,45292}"}, "4"},
                         {"NETWORKDAYS(45292,45296,45297) Saturday holiday", {"45292", "45296", "45297"}, "5"},
                         {"NETWORKDAYS(45292,45296,@{45293;}) blank cells skipped", {"45292", "45296", "@{45293;}"}, "4"},
                         {"NETWORKDAYS(45292,45296,{1,#N/A}) error outside the span", {"45292", "45296", "{1,#N/A}"},
                          "#N/A"},
                         {"NETWORKDAYS(45292,45296,\"2024-01-02\")", {"45292", "45296", "\"2024-01-02\""}, "4"},
                         {"NETWORKDAYS(45292,45296,\"x\")", {"45292", "45296", "\"x\""}, "#VALUE!"},
                         {"NETWORKDAYS(45292,45296,-1)", {"45292", "45296", "-1"}, "#NUM!"},
                         {"NETWORKDAYS(45292,{45296;45298})", {"45292", "{45296;45298}"}, "{5;5}"},
                         {"NETWORKDAYS(1,2958465) whole window", {"1", "2958465"}, "2113190"},
                     });
}

TEST(DateWorkdays, WeekendArgument) {
  // A weekend text has seven digits from Monday to Sunday, with 1 for a day off; seven ones leave
  // no working day and are refused. The text "1" is not taken as code 1, though TRUE is. An
  // omitted argument means the default weekend, while an empty cell fails just as code 0 does. A
  // bad weekend text wins over a bad date.
  run("NETWORKDAYS.INTL", {
                              {"code 11 Sunday only", {"45292", "45298", "11"}, "6"},
                              {"\"0000011\"", {"45292", "45298", "\"0000011\""}, "5"},
                              {"\"1000000\" Monday off", {"45292", "45298", "\"1000000\""}, "6"},
                              {"code 7 Friday and Saturday", {"45292", "45298", "7"}, "5"},
                              {"TRUE counts as 1", {"45292", "45298", "TRUE"}, "5"},
                              {"\"1111111\"", {"45292", "45298", "\"1111111\""}, "#VALUE!"},
                              {"\"000001\"", {"45292", "45298", "\"000001\""}, "#VALUE!"},
                              {"\"1\"", {"45292", "45298", "\"1\""}, "#VALUE!"},
                              {"8", {"45292", "45298", "8"}, "#NUM!"},
                              {"0", {"45292", "45298", "0"}, "#NUM!"},
                              {"left out: the default", {"45292", "45298", "_"}, "5"},
                              {"an empty cell", {"45292", "45298", "@"}, "#NUM!"},
                              {"weekend read before the dates", {"-1", "45298", "\"x\""}, "#VALUE!"},
                              {"holidays last", {"45292", "45298", "1", "45293"}, "4"},
                          });
}

TEST(DateWorkdays, WorkdayMoves) {
  // The start day is not counted, and a move of 0 leaves even a Saturday in place. With 45293 and
  // 45294 as holidays, ten days from 45292 are two in the first week, five in the next and three
  // more, ending on 45308; the same move back returns to 45292. 1000 days are 200 weeks, or 1400
  // calendar days.
  run("WORKDAY", {
                     {"WORKDAY(45296,1) Friday to Monday", {"45296", "1"}, "45299"},
                     {"WORKDAY(45297,0) a Saturday stays", {"45297", "0"}, "45297"},
                     {"WORKDAY(45292,-1)", {"45292", "-1"}, "45289"},
                     {"WORKDAY(45296,1,45299)", {"45296", "1", "45299"}, "45300"},
                     {"WORKDAY(45292,10,{45293,45294})", {"45292", "10", "{45293,45294}"}, "45308"},
                     {"WORKDAY(45308,-10,{45293,45294})", {"45308", "-10", "{45293,45294}"}, "45292"},
                     {"WORKDAY(45292,1000)", {"45292", "1000"}, "46692"},
                     {"WORKDAY(2958465,1)", {"2958465", "1"}, "#NUM!"},
                     {"WORKDAY(45292,10000001)", {"45292", "10000001"}, "#NUM!"},
                     {"WORKDAY(45292,10.9) truncated", {"45292", "10.9"}, "45306"},
                 });
  // With Friday and Saturday off, the day after Friday 45296 is Sunday 45298. Seven zeros are
  // allowed and make each day a working day.
  run("WORKDAY.INTL", {
                          {"WORKDAY.INTL(45296,1,7) Friday and Saturday off", {"45296", "1", "7"}, "45298"},
                          {"WORKDAY.INTL(45296,1,\"0000000\") no weekend", {"45296", "1", "\"0000000\""}, "45297"},
                          {"WORKDAY.INTL(45296,1,\"bad\")", {"45296", "1", "\"bad\""}, "#VALUE!"},
                      });
}

}  // namespace
}  // namespace quorvel::functions
