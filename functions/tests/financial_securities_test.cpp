// Securities: discounted securities and Treasury bills with their year lengths and one-year limit,
// interest at maturity, accrued interest over coupon periods counted from first_interest, coupon
// bonds (the closed form of the last period and the bisection before it), durations and the odd
// first and last periods.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "functions/day_count.hpp"
#include "functions/tests/financial_test_support.hpp"

namespace quorvel::functions::financial_securities_test {
namespace {

using namespace testing;

// Checks the securities functions by three means: fixed values through fin_run, formulas worked
// out again in the test, and round trips in which a price function's result is fed to its yield
// function. Dates are built by d as serial texts, since arguments are passed as formula text, and
// number_of turns a result back into a double for near comparisons. In argument lists "_" is an
// omitted argument and "@" an empty cell, and the two can give different results.
constexpr double EXACT = 0;
constexpr double CLOSE = 1e-12;

// The cast to an integer keeps std::to_string from adding decimals. A date that cannot be built
// fails the test but still yields "0", so the remaining cases run.
std::string d(int y, int m, int day) {
  auto s = build_date(y, m, day);
  EXPECT_TRUE(s.ok());
  return std::to_string(std::int64_t(s.ok() ? *s : 0));
}

// A result that is not a number becomes NAN, which also fails the EXPECT_NEAR that uses it, so an
// error value cannot pass as a close result.
double number_of(const Value& v) {
  EXPECT_TRUE(v.is_number()) << show(v);
  return v.is_number() ? v.as_number() : NAN;
}

// The leap case is 1 / 100 * 366 / 90: settlement falls in 2024, so the year has 366 days although
// most of the 90 days lie in 2025. Under 30/360 the 30th and 31st are zero days apart, which would
// make the divisor 0 even though settlement precedes maturity. RECEIVED has the same limit when 1
// - discount * t reaches 0, while PRICEDISC divides by nothing and returns 100 - 200 = -100.
TEST(Securities, DiscountedSecurities) {
  // Basis 1 takes the year length from settlement's year alone.
  fin_run("DISC", {
                      {"leap settlement year", {d(2024, 12, 1), d(2025, 3, 1), "99", "100", "1"}, "0.040666666666666666",
                       CLOSE},
                      {"30/360 same day", {d(2023, 1, 30), d(2023, 1, 31), "99", "100", "0"}, "#NUM!", EXACT},
                      {"settlement on maturity", {d(2023, 1, 30), d(2023, 1, 30), "99", "100"}, "#NUM!", EXACT},
                      {"price 0", {d(2023, 1, 1), d(2023, 6, 1), "0", "100"}, "#NUM!", EXACT},
                  });
  fin_run("RECEIVED", {{"discount times t of 1", {d(2023, 1, 1), d(2024, 1, 1), "1000", "1", "0"}, "#NUM!", EXACT}});
  fin_run("PRICEDISC", {{"a negative price is returned", {d(2023, 1, 1), d(2024, 1, 1), "2", "100", "0"}, "-100",
                         EXACT}});
}

// The one-year limit follows the calendar, not a fixed day count: 29 February 2024 to 28 February
// 2025 is 365 days and passes, one day more fails. A discount of 2 over 200 days gives 100 * (1 -
// 400 / 360), below 0, hence #NUM!.
TEST(Securities, TreasuryBills) {
  fin_run("TBILLPRICE", {
                            {"29 February to 28 February is a year", {d(2024, 2, 29), d(2025, 2, 28), "0.05"},
                             "94.930555555555557", CLOSE},
                            {"to 1 March is more", {d(2024, 2, 29), d(2025, 3, 1), "0.05"}, "#NUM!", EXACT},
                            {"a price of 0 or less", {d(2024, 1, 1), d(2024, 7, 19), "2"}, "#NUM!", EXACT},
                            {"discount 0", {d(2024, 1, 1), d(2024, 7, 1), "0"}, "#NUM!", EXACT},
                        });
  // TBILLEQ switches formulas after 182 days.
  const double discount = 0.05;
  // 1 January to 1 July 2024 is 182 days, the last length that uses the simple-interest formula.
  const double at182 = number_of(call_text("TBILLEQ", {d(2024, 1, 1), d(2024, 7, 1), "0.05"}));
  EXPECT_NEAR(at182, 365 * discount / (360 - discount * 182), 1e-15);
  const double at183 = number_of(call_text("TBILLEQ", {d(2024, 1, 1), d(2024, 7, 2), "0.05"}));
  const double price = 100 * (1 - discount * 183 / 360);
  const double t = 183.0 / 365;
  // This is the positive root y of (1 + y / 2) * (1 + y * (t - 0.5)) = 100 / price, interest
  // compounded once at the half year. At 183 days t - 0.5 is only about 0.00137, so dividing by it
  // magnifies rounding; rearranging the expression here can exceed the 1e-15 tolerance.
  EXPECT_NEAR(at183, (std::sqrt(t * t - (2 * t - 1) * (1 - 100 / price)) - t) / (t - 0.5), 1e-15);
  fin_run("TBILLYIELD", {{"price 98.45 over 62 days", {d(2008, 3, 31), d(2008, 6, 1), "98.45"},
                          "0.09141696292534264", CLOSE}});
}

// An omitted par takes the default 1000, giving 1000 * 0.1 * 75 / 365, but a par read from an
// empty cell is 0 and is rejected. With three arguments the basis defaults to 0 as well, and
// 30/360 counts 74 days: 100 * 74 / 360.
TEST(Securities, InterestAtMaturity) {
  fin_run("PRICEMAT", {{"rate 0 is accepted", {d(2008, 2, 15), d(2008, 4, 13), d(2007, 11, 11), "0", "0.061"},
                        "99.026786745814746", CLOSE},
                       {"issue on settlement", {d(2008, 2, 15), d(2008, 4, 13), d(2008, 2, 15), "0", "0.061"},
                        "#NUM!", EXACT}});
  fin_run("YIELDMAT", {{"30/360 gives B = 0", {d(2023, 1, 30), d(2023, 1, 31), d(2022, 1, 1), "0.05", "99"}, "#NUM!",
                        EXACT},
                       {"price 0", {d(2023, 1, 1), d(2023, 6, 1), d(2022, 1, 1), "0.05", "0"}, "#NUM!", EXACT}});
  fin_run("ACCRINTM", {{"an omitted par is 1000", {d(2008, 4, 1), d(2008, 6, 15), "0.1", "_", "3"},
                        "20.547945205479451", CLOSE},
                       {"a par from an empty cell reads 0", {d(2008, 4, 1), d(2008, 6, 15), "0.1", "@", "3"}, "#NUM!",
                        EXACT},
                       {"three arguments", {d(2008, 4, 1), d(2008, 6, 15), "0.1"}, "20.555555555555554", CLOSE}});
}

TEST(Securities, AccruedInterest) {
  const std::string issue = d(2008, 3, 1);
  const std::string first = d(2008, 8, 31);
  const std::string settle = d(2008, 12, 18);
  // From 1 March to 31 August accrues one whole coupon, 50, and 31 August to 18 December is 108
  // days of 30/360, 100 * 108 / 360 = 30. The default adds both to 80; FALSE keeps only the 30.
  // Issued on 1 October, 77 days remain: 100 * 77 / 360.
  fin_run("ACCRINT",
          {
              {"an omitted par is 1000", {issue, first, settle, "0.1", "_", "2", "0"}, "80", CLOSE},
              {"a par from an empty cell", {issue, first, settle, "0.1", "@", "2", "0"}, "#NUM!", EXACT},
              {"since the last coupon only", {issue, first, settle, "0.1", "1000", "2", "0", "FALSE"}, "30", CLOSE},
              {"issue after first_interest accrues from issue",
               {d(2008, 10, 1), first, settle, "0.1", "1000", "2", "0"}, "21.388888888888889", CLOSE},
              {"issue on settlement", {settle, first, settle, "0.1", "1000", "2", "0"}, "#NUM!", EXACT},
              {"calc_method text", {issue, first, settle, "0.1", "1000", "2", "0", "\"x\""}, "#VALUE!", EXACT},
          });
  // 31 March quarterly steps on month ends: 30 June is a coupon date, so settlement there under
  // calc_method FALSE accrues nothing, and a day later one day.
  fin_run("ACCRINT", {
                         {"on 30 June", {d(2008, 1, 1), d(2008, 3, 31), d(2008, 6, 30), "0.1", "1000", "4", "0", "FALSE"},
                          "0", EXACT},
                         {"on 1 October", {d(2008, 1, 1), d(2008, 3, 31), d(2008, 10, 1), "0.1", "1000", "4", "1",
                                           "FALSE"}, "0.27173913043478259", CLOSE},
                     });
}

// At yield 0 nothing is discounted, so the price is a plain sum: 20 coupons of 2.875 plus 100,
// less half a coupon accrued, 157.5 - 1.4375 = 156.0625.
TEST(Securities, PriceAndYield) {
  const std::string s = d(2008, 2, 15);
  const std::string m = d(2017, 11, 15);
  fin_run("PRICE", {
                       {"rate 0 is accepted", {s, m, "0", "0.065", "100", "2"}, "53.597412456897828", 1e-12},
                       {"rate -0.01", {s, m, "-0.01", "0.065", "100", "2"}, "#NUM!", EXACT},
                       {"yield 0 is accepted", {s, m, "0.0575", "0", "100", "2"}, "156.0625", 1e-12},
                       {"redemption 0", {s, m, "0.0575", "0.065", "0", "2"}, "#NUM!", EXACT},
                       {"frequency 3", {s, m, "0.0575", "0.065", "100", "3"}, "#NUM!", EXACT},
                   });
  fin_run("YIELD", {{"price 0", {s, m, "0.0575", "0", "100", "2"}, "#NUM!", EXACT},
                    {"a price no yield reaches", {d(2008, 5, 15), m, "0.0575", "1e-300", "100", "2"}, "#NUM!",
                     EXACT}});
  // YIELD inverts PRICE: in the last period by its closed form, before it to 200 halvings.
  for (const std::string& settlement : {d(2017, 8, 1), s}) {
    for (const char* basis : {"0", "1", "3"}) {
      const Value price = call_text("PRICE", {settlement, m, "0.0575", "0.065", "100", "2", basis});
      // The price returns to YIELD as text, so show has to print enough digits for the yield to
      // come back within 1e-13.
      const std::string pr = show(price);
      const double y = number_of(call_text("YIELD", {settlement, m, "0.0575", pr, "100", "2", basis}));
      EXPECT_NEAR(y, 0.065, 1e-13) << settlement << " basis " << basis;
    }
  }
}

TEST(Securities, Durations) {
  const std::string s = d(2008, 1, 1);
  const std::string m = d(2016, 1, 1);
  // A zero-coupon bond lasts until maturity: 16 whole periods.
  fin_run("DURATION", {{"zero coupon", {s, m, "0", "0.09", "2", "0"}, "8", CLOSE},
                       {"negative yield", {s, m, "0.08", "-0.09", "2"}, "#NUM!", EXACT}});
  const double duration = number_of(call_text("DURATION", {s, m, "0.08", "0.09", "2", "1"}));
  const double modified = number_of(call_text("MDURATION", {s, m, "0.08", "0.09", "2", "1"}));
  // Modified duration is the duration divided by one period's growth, here 1.045.
  EXPECT_NEAR(modified, duration / (1 + 0.09 / 2), 1e-15);
}

TEST(Securities, OddPeriods) {
  const std::string s = d(2008, 2, 7);
  const std::string m = d(2008, 6, 15);
  const std::string last = d(2007, 10, 15);
  fin_run("ODDLPRICE", {{"last interest on settlement", {s, m, s, "0.0375", "0.0405", "100", "2"}, "#NUM!", EXACT},
                        {"negative yield", {s, m, last, "0.0375", "-0.01", "100", "2"}, "#NUM!", EXACT}});
  // ODDLYIELD is exact: it inverts ODDLPRICE.
  for (const char* basis : {"0", "1", "2", "3", "4"}) {
    const std::string pr = show(call_text("ODDLPRICE", {s, m, last, "0.0375", "0.0405", "100", "2", basis}));
    const double y = number_of(call_text("ODDLYIELD", {s, m, last, "0.0375", pr, "100", "2", basis}));
    EXPECT_NEAR(y, 0.0405, 1e-14) << basis;
  }
  const std::string fs = d(2008, 11, 11);
  const std::string fm = d(2021, 3, 1);
  const std::string issue = d(2008, 10, 15);
  const std::string fc = d(2009, 3, 1);
  // Issue, settlement, first coupon and maturity must be strictly increasing; each row makes one
  // neighbouring pair equal.
  fin_run("ODDFPRICE", {
                           {"first coupon on settlement", {fs, fm, issue, fs, "0.0785", "0.0625", "100", "2"}, "#NUM!",
                            EXACT},
                           {"issue on settlement", {fs, fm, fs, fc, "0.0785", "0.0625", "100", "2"}, "#NUM!", EXACT},
                           {"maturity on first coupon", {fs, fc, issue, fc, "0.0785", "0.0625", "100", "2"}, "#NUM!",
                            EXACT},
                       });
  // ODDFYIELD inverts ODDFPRICE to the precision of 200 halvings, also over a long odd period and
  // on quasi-coupon dates laid on month ends (first coupon 30 June).
  struct Odd {
    std::string issue, first_coupon;
  };
  // The three pairs are a short first period, one of more than two years that spans several
  // quasi-coupon periods, and one whose quasi-coupon dates alternate between 30 June and 31
  // December. A round trip proves only that price and yield agree with each other, not that the
  // price itself is right.
  for (const Odd& o : {Odd{issue, fc}, Odd{d(2007, 1, 15), fc}, Odd{d(2008, 1, 31), d(2009, 6, 30)}}) {
    for (const char* basis : {"0", "1", "3"}) {
      const std::string pr =
          show(call_text("ODDFPRICE", {fs, fm, o.issue, o.first_coupon, "0.0785", "0.0625", "100", "2", basis}));
      const double y =
          number_of(call_text("ODDFYIELD", {fs, fm, o.issue, o.first_coupon, "0.0785", pr, "100", "2", basis}));
      EXPECT_NEAR(y, 0.0625, 1e-12) << o.issue << " " << basis;
    }
  }
}

}  // namespace
}  // namespace quorvel::functions::financial_securities_test
