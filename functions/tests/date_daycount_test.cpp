// DATEDIF, DAYS360 and YEARFRAC, and the registry rows of the date family.

#include <gtest/gtest.h>

#include <string>

#include "functions/tests/date_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks the functions that measure the span between two dates in calendar units, in 30-day months
// or as a fraction of a year, and then the registry rows of the whole date family. Tables with
// exact results go through run; year fractions are compared within a tolerance because most are
// not exact in binary. Many cases sit on month ends, where the rules for the 31st and the end of
// February part ways.
TEST(DateCounts, Datedif) {
  // The main pair is 31 January 2020 to 15 March 2024. MD counts from the start's day in the month
  // before the end, and a missing day carries on: 31 February 2024 is 2 March, so 15 - 2 = 13, and
  // an end of 1 March gives -1. Dates are checked before the unit, so a bad date wins over an
  // error in the unit.
  run("DATEDIF", {
                     {"Y", {"43861", "45366", "\"Y\""}, "4"},
                     {"M", {"43861", "45366", "\"M\""}, "49"},
                     {"D", {"43861", "45366", "\"D\""}, "1505"},
                     {"YM", {"43861", "45366", "\"YM\""}, "1"},
                     {"MD", {"43861", "45366", "\"MD\""}, "13"},
                     {"md lower case", {"43861", "45366", "\"md\""}, "13"},
                     {"YD", {"43861", "45366", "\"YD\""}, "44"},
                     {"x", {"43861", "45366", "\"x\""}, "#NUM!"},
                     {"MD across February", {"45322", "45352", "\"MD\""}, "-1"},
                     {"YD before the anniversary", {"45016", "45337", "\"YD\""}, "321"},
                     {"end before start", {"45352", "45322", "\"D\""}, "#NUM!"},
                     {"numeric unit", {"45322", "45352", "1"}, "#NUM!"},
                     {"unit error after the dates", {"-1", "45352", "#N/A"}, "#NUM!"},
                     {"unit error", {"45322", "45352", "#N/A"}, "#N/A"},
                 });
}

TEST(DateCounts, Days360) {
  // By default a start on the 31st or on February's last day becomes 30, and an end on the 31st
  // becomes 30 only if the start is then 30. From 29 January it stays 31: 60 + 31 - 29 = 62. The
  // European way cuts it to 30 anyway and gives 61.
  run("DAYS360", {
                     {"31 Jan to 31 Mar", {"45322", "45382"}, "60"},
                     {"30 Jan to 31 Mar", {"45321", "45382"}, "60"},
                     {"29 Jan to 31 Mar", {"45320", "45382"}, "62"},
                     {"28 Feb 2023 to 31 Mar", {"44985", "45016"}, "30"},
                     {"European", {"45320", "45382", "TRUE"}, "61"},
                     {"reversed", {"45382", "45322"}, "-60"},
                     {"method text", {"45382", "45322", "\"true\""}, "-60"},
                     {"bad method text", {"45382", "45322", "\"yes\""}, "#VALUE!"},
                 });
}

TEST(DateCounts, Yearfrac) {
  struct Case {
    const char* label;
    std::vector<std::string_view> args;
    double want;
  };
  // Basis 0 leaves the end at 31 after February's last day, giving 31 days where DAYS360 gives 30
  // for the same dates. Basis 1 divides by 366 or 365 within a year's span, depending on a 29
  // February, and beyond that by the mean length of the calendar years touched: 2022 to 2024 have
  // 1096 days over 3 years.
  const Case cases[] = {
      {"basis 0 keeps 31 after February's last day", {"44985", "45016"}, 31.0 / 360},
      {"both on February's last day", {"44985", "45351"}, 1},
      {"same leap year", {"45292", "45474", "1"}, 182.0 / 366},
      {"same common year", {"44927", "45109", "1"}, 182.0 / 365},
      {"29 Feb between", {"45078", "45352", "1"}, 274.0 / 366},
      {"no 29 Feb between", {"45078", "45323", "1"}, 245.0 / 365},
      {"average year", {"44562", "45292", "1"}, 730.0 / (1096.0 / 3)},
      {"order does not matter", {"45292", "44562", "1"}, 730.0 / (1096.0 / 3)},
      {"actual/360", {"45292", "45474", "2"}, 182.0 / 360},
      {"actual/365", {"45292", "45474", "3"}, 182.0 / 365},
      {"European", {"45322", "45382", "4"}, 60.0 / 360},
      {"empty basis", {"44985", "45016", "_"}, 31.0 / 360},
      {"same day", {"45292", "45292", "1"}, 0},
  };
  for (const Case& c : cases) expect_near_result("YEARFRAC", c.args, c.want, c.label);
  run("YEARFRAC", {
                      {"basis 5", {"45292", "45474", "5"}, "#NUM!"},
                      {"basis -1", {"45292", "45474", "-1"}, "#NUM!"},
                      {"bad date", {"\"x\"", "45474"}, "#VALUE!"},
                  });
}

TEST(DateTable, RowsAndFlags) {
  const auto rows = date_functions();
  // A function added to the family or removed from it must change this count too.
  ASSERT_EQ(rows.size(), 25u);
  int volatile_count = 0;
  for (const FunctionEntry& f : rows) {
    EXPECT_EQ(f.category, FunctionCategory::DateTime) << f.name;
    EXPECT_NE(find_function(f.name), nullptr) << f.name;
    // Exactly two rows may be volatile, and each must be one of the two that read the current
    // time.
    if (f.flags & FN_VOLATILE) {
      ++volatile_count;
      EXPECT_TRUE(f.name == "NOW" || f.name == "TODAY") << f.name;
    }
  }
  EXPECT_EQ(volatile_count, 2);
  EXPECT_EQ(rows.front().name, "DATE");
  EXPECT_EQ(rows.back().name, "YEARFRAC");
}

}  // namespace
}  // namespace quorvel::functions
