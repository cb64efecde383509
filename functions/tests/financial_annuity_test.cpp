// Annuities, the rate solver, cash flows and rate conversions: the reading of arguments (defaults
// only past the count, the first failing argument deciding), the payment timing, the period and
// range checks, and the solver's starts, tolerance and bracketing.

#include <gtest/gtest.h>

#include <cmath>

#include "functions/financial_core.hpp"
#include "functions/tests/financial_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;
namespace fin = finance;

// Most checks are tables for fin_run, whose rows hold a label, the arguments as formula text, the
// expected result and a tolerance; the rate solver is called directly with small functions whose
// roots are known. In the argument texts, @ is a reference to an empty cell, @{...} a referenced
// range, {...} an array given directly and _ an omitted argument. The differences matter, because
// several functions treat the same content differently by how it arrives. EXACT serves error codes
// and results that must come out without rounding error.
constexpr double EXACT = 0;
constexpr double CLOSE = 1e-12;

TEST(Annuity, PaymentsAndValues) {
  // With rate 0 the payment is -1000 / 10 = -100. Any type other than 0 means payment in advance,
  // which divides the payment by 1 + rate: 129.5046 / 1.05 = 123.3377. Arguments are read from
  // left to right, so the first bad one sets the error code.
  fin_run("PMT", {
                     {"rate 0 spreads the loan evenly", {"0", "10", "1000"}, "-100", EXACT},
                     {"no periods", {"0.05", "0", "1000"}, "#NUM!", EXACT},
                     {"type 2 is the beginning", {"0.05", "10", "1000", "0", "2"}, "-123.337690443292", CLOSE},
                     {"type -1 is the beginning", {"0.05", "10", "1000", "0", "-1"}, "-123.337690443292", CLOSE},
                     {"type 0.5 is the beginning", {"0.05", "10", "1000", "0", "0.5"}, "-123.337690443292", CLOSE},
                     {"an empty cell reads 0, the default applies only past the count",
                      {"0.05", "10", "1000", "@", "@"}, "-129.50457496545667", CLOSE},
                     {"numeric text reads as its number", {"\"5%\"", "10", "1000"}, "-129.50457496545667", CLOSE},
                     {"other text", {"0.05", "\"ten\"", "1000"}, "#VALUE!", EXACT},
                     {"the first failing argument decides", {"#N/A", "\"ten\"", "1000"}, "#N/A", EXACT},
                     {"an error past a text", {"\"x\"", "#DIV/0!", "1000"}, "#VALUE!", EXACT},
                     {"a rate of -1 leaves nothing to pay", {"-1", "10", "1000"}, "0", EXACT},
                 });
  // With rate 0 nothing is discounted: -(10 * -100 - 50) = 1050. Payment in advance multiplies the
  // annuity's value by 1.05.
  fin_run("PV", {
                    {"rate 0", {"0", "10", "-100", "-50"}, "1050", EXACT},
                    {"zero payment and value is 0, not -0", {"0", "10", "0"}, "0", EXACT},
                    {"beginning of the period", {"0.05", "10", "-100", "0", "3"}, "810.7821675644058", CLOSE},
                });
  fin_run("FV", {
                    {"rate 0", {"0", "10", "-100", "-1000"}, "2000", EXACT},
                    {"beginning of the period", {"0.05", "10", "-100", "0", "1"}, "1320.6787162326282", CLOSE},
                });
  const Value zero = call_text("PV", {"0", "10", "0"});
  ASSERT_TRUE(zero.is_number());
  // 0 and -0 compare equal, so only the sign bit can tell them apart.
  EXPECT_FALSE(std::signbit(zero.as_number()));
}

TEST(Annuity, NumberOfPeriods) {
  // The payment has to exceed the first interest, 0.1 * 1000 = 100. At 50 the debt grows, and at
  // exactly 100 it never falls, so neither has a number of periods. With rate 0 the count is 1000
  // / 100 = 10.
  fin_run("NPER", {
                      {"rate 0 and no payment", {"0", "0", "100"}, "#NUM!", EXACT},
                      {"rate 0", {"0", "-100", "1000"}, "10", EXACT},
                      {"rate -1", {"-1", "-100", "1000"}, "#NUM!", EXACT},
                      {"payment that never repays", {"0.1", "-50", "1000"}, "#NUM!", EXACT},
                      {"d = 0", {"0.1", "-100", "1000"}, "#NUM!", EXACT},
                  });
}

TEST(Annuity, InterestAndPrincipalParts) {
  // Periods run from 1 to nper, so 0.5 and 37 are refused, but a fraction inside the range is
  // kept: period 2.5 has 1.5 periods of growth behind it. Paid in advance, the first payment comes
  // before any interest has built up.
  fin_run("IPMT", {
                      {"first period paid in advance", {"0.01", "1", "36", "8000", "0", "1"}, "0", EXACT},
                      {"period 0.5", {"0.01", "0.5", "36", "8000"}, "#NUM!", EXACT},
                      {"period past nper", {"0.01", "37", "36", "8000"}, "#NUM!", EXACT},
                      {"no periods", {"0.01", "1", "0", "8000"}, "#NUM!", EXACT},
                      {"rate 0 has no interest", {"0", "3", "10", "1000"}, "0", EXACT},
                      {"a fractional period uses (1 + r)^1.5", {"0.01", "2.5", "10", "1000"},
                       "-8.562690475450863", CLOSE},
                  });
  // Principal is what the payment leaves after interest. With rate 0 that is all of it, -(1000 +
  // 200) / 10 = -120, and so it is for a first payment in advance.
  fin_run("PPMT", {
                      {"rate 0 is the payment", {"0", "4", "10", "1000", "200"}, "-120", EXACT},
                      {"first period in advance is the whole payment", {"0.01", "1", "36", "8000", "0", "1"},
                       "-263.08364208198947", CLOSE},
                  });
  // IPMT + PPMT = PMT in every period.
  for (int per = 1; per <= 12; ++per) {
    const std::string p = std::to_string(per);
    const double i = call_text("IPMT", {"0.02", p, "12", "5000", "100", "1"}).as_number();
    const double q = call_text("PPMT", {"0.02", p, "12", "5000", "100", "1"}).as_number();
    const double m = call_text("PMT", {"0.02", "12", "5000", "100", "1"}).as_number();
    EXPECT_NEAR(i + q, m, 1e-9) << per;
  }
  // Interest here follows a straight line, pv * rate * (per / nper - 1), with no range check on
  // the period: 1000 * 0.1 * (5 / 4 - 1) = 25. Zero periods therefore show up as a division by
  // zero, not as #NUM!.
  fin_run("ISPMT", {
                       {"no periods", {"0.1", "1", "0", "1000"}, "#DIV/0!", EXACT},
                       {"a period outside 1..n", {"0.1", "5", "4", "1000"}, "25", CLOSE},
                   });
}

TEST(Annuity, CumulativeParts) {
  // Stricter than PMT: the type must be exactly 0 or 1, and a rate or pv of 0 is refused. Periods
  // are truncated before the range checks, so 10.9 allows an end of 10 but not 11. The total is
  // the ten payments less the loan, 10 * 105.582 - 1000 = 55.82. The span limit is passed by one:
  // 10000002 - 1 = 10,000,001.
  fin_run("CUMIPMT",
          {
              {"rate 0", {"0", "10", "1000", "1", "10", "0"}, "#NUM!", EXACT},
              {"type 2", {"0.01", "10", "1000", "1", "10", "2"}, "#NUM!", EXACT},
              {"type 0.5", {"0.01", "10", "1000", "1", "10", "0.5"}, "#NUM!", EXACT},
              {"nper 10.9 counts 10 periods", {"0.01", "10.9", "1000", "1", "10", "0"}, "-55.82076551171356", CLOSE},
              {"end period past the truncated nper", {"0.01", "10.9", "1000", "1", "11", "0"}, "#NUM!", EXACT},
              {"start 1.9 counts as 1", {"0.01", "10", "1000", "1.9", "10", "0"}, "-55.82076551171356", CLOSE},
              {"start after end", {"0.01", "10", "1000", "5", "4", "0"}, "#NUM!", EXACT},
              {"pv 0", {"0.01", "10", "0", "1", "10", "0"}, "#NUM!", EXACT},
              {"end - start above 10,000,000", {"0.000001", "30000000", "1000", "1", "10000002", "0"}, "#NUM!", EXACT},
              {"the end check comes first", {"0", "10", "1000", "1", "11", "7"}, "#NUM!", EXACT},
          });
  // CUMPRINC over the whole loan repays it.
  for (const char* type : {"0", "1"}) {
    const Value v = call_text("CUMPRINC", {"0.0075", "360", "125000", "1", "360", type});
    ASSERT_TRUE(v.is_number());
    // The timing of payments changes the interest but not the principal repaid; 1e-6 leaves room
    // for rounding summed over 360 periods.
    EXPECT_NEAR(v.as_number(), -125000, 1e-6) << type;
  }
}

TEST(Annuity, RateOfAnAnnuity) {
  // A fractional nper needs no payment to be solvable: (1 + r)^0.5 = 110 / 100 gives r = 1.1^2 - 1
  // = 0.21. With neither payment nor future value, only r = -1 would bring 1000 down to 0, and
  // that is refused.
  fin_run("RATE", {
                      {"nper 0", {"0", "-100", "1000"}, "#NUM!", EXACT},
                      {"nper negative", {"-3", "-100", "1000"}, "#NUM!", EXACT},
                      {"nper 0.5 is accepted", {"0.5", "0", "-100", "110"}, "0.21000000000000002", 1e-9},
                      {"no payment at all", {"10", "0", "1000"}, "#NUM!", EXACT},
                  });
  // Two periods give a quadratic with roots 0.05 and 0.12 either side of its vertex at 0.085: Newton
  // from the default guess 0.1 finds 0.12, from a guess read from an empty cell (0) it finds 0.05.
  fin_run("RATE", {
                      {"default guess", {"2", "-2.17", "1", "3.346"}, "0.12", 1e-9},
                      {"guess from an empty cell", {"2", "-2.17", "1", "3.346", "0", "@"}, "0.05", 1e-9},
                  });
}

TEST(RateSolver, NewtonFromTheGuessThenTheOtherStarts) {
  // A root the guess reaches.
  auto r = fin::solve_rate([](double x) { return x * x - 0.04; }, 0.3);
  ASSERT_TRUE(r.ok());
  // Both 0.2 and -0.2 are roots; the first Newton step from 0.3 goes to 0.3 - 0.05 / 0.6 = 0.2167,
  // towards the positive one.
  EXPECT_NEAR(*r, 0.2, 1e-12);
  // The guess comes first even when another start finds another root.
  r = fin::solve_rate([](double x) { return (x - 0.2) * (x + 0.5); }, -0.45);
  ASSERT_TRUE(r.ok());
  // From -0.45 the first step lands near -0.504, so the root at 0.2 is not the one returned.
  EXPECT_NEAR(*r, -0.5, 1e-12);
  // A guess where F is not finite: the other starts take over, with the tolerance of 10^12.
  r = fin::solve_rate([](double x) { return x > 50 ? NAN : x - 0.3; }, 100);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(*r, 0.3, 1e-12);
}

TEST(RateSolver, BracketsWhenNewtonFails) {
  // A step function: the slope is 0 everywhere, so every Newton start is abandoned; the grid pair
  // (0.1, 0.2) brackets the jump at 0.15 and 200 halvings find it without a residual test.
  auto r = fin::solve_rate([](double x) { return x < 0.15 ? -1.0 : 1.0; }, 0.1);
  ASSERT_TRUE(r.ok());
  // The function is never near 0, so closeness can come only from the interval: halving a width of
  // 0.1 reaches the spacing of doubles near 0.15 after about 52 steps.
  EXPECT_NEAR(*r, 0.15, 1e-15);
  // No sign change anywhere on the grid.
  EXPECT_FALSE(fin::solve_rate([](double) { return 1.0; }, 0.1).ok());
}

TEST(CashFlows, NetPresentValue) {
  // The first value is already discounted by one period, so 110 / 1.1 = 100. Text and logicals
  // count or fail when given directly but are skipped in a reference, and skipped cells use up no
  // period: 110 / 1.1 + 121 / 1.21 = 200. The rate is checked first, so -1 hides the #N/A behind
  // it.
  fin_run("NPV", {
                     {"one period", {"0.1", "110"}, "100", 1e-14},
                     {"rate -1 before the values", {"-1", "#N/A"}, "#DIV/0!", EXACT},
                     {"text given directly", {"0.1", "\"abc\""}, "#VALUE!", EXACT},
                     {"numeric text given directly", {"0.1", "\"110\""}, "100", 1e-14},
                     {"TRUE given directly counts 1", {"0.1", "TRUE"}, "0.90909090909090906", 1e-14},
                     {"referenced TRUE, text and blanks are skipped and shift no period",
                      {"0.1", "@{110,TRUE,\"abc\",,121}"}, "200", 1e-14},
                     {"an error in a range", {"0.1", "@{1,#REF!}"}, "#REF!", EXACT},
                     {"no values counts 0", {"0.1", "@"}, "0", EXACT},
                 });
  // Dates are cut to whole days and measured from the first one in years of 365 days: -50 + 110 /
  // 1.1 = 50. Later dates need no order among themselves, but none may precede the first. Unlike
  // in NPV, an empty value cell is an error, since skipping it would break the pairing with the
  // dates.
  fin_run("XNPV", {
                      {"rate -1 wins over errors in the values", {"-1", "{#N/A,1}", "{1,2}"}, "#NUM!", EXACT},
                      {"three values and two dates", {"0.1", "{1,2,3}", "{1,2}"}, "#NUM!", EXACT},
                      {"a date of 0.9 is day 0", {"0.1", "{-50,110}", "{0.9,365}"}, "50", 1e-14},
                      {"a date before the first", {"0.1", "{-100,110}", "{365,10}"}, "#NUM!", EXACT},
                      {"dates after the first in any order", {"0.1", "{-100,60,60}", "{0,730,365}"},
                       "4.132231404958667", 1e-12},
                      {"an empty value cell", {"0.1", "{-100,}", "{0,365}"}, "#VALUE!", EXACT},
                      {"a date written as text", {"0.1", "{-50,110}", "{0,\"365\"}"}, "50", 1e-14},
                      {"a boolean date", {"0.1", "{-100,110}", "{0,TRUE}"}, "#VALUE!", EXACT},
                      {"an error date", {"0.1", "{-100,110}", "{0,#N/A}"}, "#N/A", EXACT},
                  });
}

TEST(CashFlows, InternalRates) {
  // At least one positive and one negative value are required, and 0 counts as neither. A poor
  // guess such as 50 must still lead to the root at 0.1.
  fin_run("IRR", {
                     {"one period", {"{-100,110}"}, "0.1", 1e-12},
                     {"all positive", {"{100,110}"}, "#NUM!", EXACT},
                     {"a zero is no sign", {"{-100,0}"}, "#NUM!", EXACT},
                     {"a guess far from the root", {"{-100,110}", "50"}, "0.1", 1e-12},
                     {"an error cell", {"{-100,#N/A}"}, "#N/A", EXACT},
                 });
  fin_run("XIRR", {
                      {"one year", {"{-100,110}", "{0,365}"}, "0.1", 1e-12},
                      {"one sign only", {"{100,110}", "{0,365}"}, "#NUM!", EXACT},
                      {"mismatched lengths", {"{-100,110}", "{0}"}, "#NUM!", EXACT},
                  });
  // The rate is (future value of the inflows / present value of the outflows)^(1 / (n - 1)) - 1.
  // Without outflows the divisor is 0, and without inflows the ratio is 0, which gives -1.
  fin_run("MIRR", {
                      {"one period", {"{-100,110}", "0.1", "0.1"}, "0.1", 1e-14},
                      {"a single value", {"{-100}", "0.1", "0.1"}, "#DIV/0!", EXACT},
                      {"only positive values", {"{100,110}", "0.1", "0.1"}, "#DIV/0!", EXACT},
                      {"only negative values", {"{-100,-110}", "0.1", "0.1"}, "-1", EXACT},
                  });
}

TEST(RateConversion, EffectNominalGrowth) {
  // The period count 4.9 is cut to 4, giving (1 + 0.05 / 4)^4 - 1.
  fin_run("EFFECT", {
                        {"npery truncated", {"0.05", "4.9"}, "0.05094533691406222", 1e-12},
                        {"rate 0", {"0", "4"}, "#NUM!", EXACT},
                    });
  fin_run("NOMINAL", {{"half a period", {"0.05", "0.5"}, "#NUM!", EXACT}});
  // The duration is ln(2200 / 2000) / ln(1.025), about 3.86; rate 0 would make the divisor ln(1) =
  // 0.
  fin_run("PDURATION", {
                           {"growth to 2200", {"0.025", "2000", "2200"}, "3.8598661626226451", 1e-12},
                           {"rate 0", {"0", "1", "2"}, "#NUM!", EXACT},
                       });
  // The growth rate is (fv / pv)^(1 / nper) - 1. A ratio of -2 with exponent 1 gives -3, but its
  // square root is not real.
  fin_run("RRI", {
                     {"integer exponent of a negative ratio", {"1", "-1", "2"}, "-3", EXACT},
                     {"fractional exponent of a negative ratio", {"2", "-1", "2"}, "#NUM!", EXACT},
                     {"pv 0", {"2", "0", "2"}, "#NUM!", EXACT},
                 });
  // Here an empty cell is a rate of 0 and leaves the product unchanged, 1000 * 1.09 * 1.1 = 1199.
  // Text and logicals are refused even in a referenced range, where NPV would skip them.
  fin_run("FVSCHEDULE", {
                            {"three rates", {"1000", "{0.09,0.11,0.1}"}, "1330.8900000000001", 1e-14},
                            {"empty cells count 0", {"1000", "@{0.09,,0.1}"}, "1199", 1e-14},
                            {"numeric text", {"1000", "@{0.09,\"0.1\"}"}, "#VALUE!", EXACT},
                            {"a boolean", {"1000", "{0.09,TRUE}"}, "#VALUE!", EXACT},
                            {"an error", {"1000", "{0.09,#NUM!}"}, "#NUM!", EXACT},
                        });
}

TEST(RateConversion, DollarNotation) {
  // The digits after the point are a numerator, read to as many places as the denominator needs:
  // two for 16, so 1.02 is 1 + 2/16 = 1.125, and one for 10, so 1.1 stays 1.1. The fraction 0.5
  // gives a division by zero, while a negative one gives #NUM!.
  fin_run("DOLLARDE", {
                          {"sixteenths", {"1.02", "16"}, "1.125", CLOSE},
                          {"tenths", {"1.1", "10"}, "1.1", CLOSE},
                          {"a fraction below 1", {"1.5", "0.5"}, "#DIV/0!", EXACT},
                          {"a negative fraction", {"1.5", "-1"}, "#NUM!", EXACT},
                          {"a negative price keeps its sign", {"-1.02", "16"}, "-1.125", CLOSE},
                      });
  fin_run("DOLLARFR", {{"sixteenths", {"1.125", "16"}, "1.02", CLOSE}});
}

TEST(EuroConvert, FixedRatesAndPrecision) {
  // Conversion goes through the euro: 1 / 1.95583 * 6.55957 = 3.35385, rounded to the target's
  // decimals unless full precision is asked for. A precision of 3 rounds the euro amount first,
  // 0.511 * 6.55957 = 3.35194. An omitted precision skips that rounding, whereas an empty cell
  // reads as 0 and fails the minimum of 3. That minimum holds even when both codes are the same
  // and the amount would come back unchanged.
  fin_run("EUROCONVERT",
          {
              {"DEM to FRF", {"1", "\"DEM\"", "\"FRF\""}, "3.35", CLOSE},
              {"full precision", {"1", "\"DEM\"", "\"FRF\"", "TRUE"}, "3.353854885138279", CLOSE},
              {"triangulation to 3 digits", {"1", "\"DEM\"", "\"FRF\"", "FALSE", "3"}, "3.35", CLOSE},
              {"triangulation to 3 digits at full precision", {"1", "\"DEM\"", "\"FRF\"", "TRUE", "3"},
               "3.35194027", CLOSE},
              {"codes are case-blind", {"1", "\"dem\"", "\"frf\""}, "3.35", CLOSE},
              {"an unknown code", {"1", "\"DEM\"", "\"USD\""}, "#VALUE!", EXACT},
              {"ITL has no decimals", {"1", "\"EUR\"", "\"ITL\""}, "1936", EXACT},
              {"same currency, unrounded", {"100.123", "\"FRF\"", "\"frf\""}, "100.123", EXACT},
              {"precision below 3 before the same-currency shortcut", {"100", "\"FRF\"", "\"FRF\"", "FALSE", "2"},
               "#VALUE!", EXACT},
              {"precision 20 acts as 17", {"1", "\"DEM\"", "\"FRF\"", "TRUE", "20"}, "3.353854885138279", 1e-15},
              {"an omitted precision takes no part", {"1", "\"DEM\"", "\"FRF\"", "TRUE", "_"}, "3.353854885138279",
               1e-15},
              {"a referenced empty precision reads 0", {"1", "\"DEM\"", "\"FRF\"", "TRUE", "@"}, "#VALUE!", EXACT},
              {"full precision text", {"1", "\"DEM\"", "\"FRF\"", "\"maybe\""}, "#VALUE!", EXACT},
              {"an error code passes", {"1", "#N/A", "\"FRF\""}, "#N/A", EXACT},
          });
}

}  // namespace
}  // namespace quorvel::functions
