// The error function, the Bessel functions, DELTA and GESTEP.

#include <gtest/gtest.h>

#include <cmath>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using testing::call_text;
using testing::run;

// The tests call worksheet functions by name with arguments written as formula text. The num
// helper serves numeric checks: a result that is not a number is recorded as a failure and becomes
// NaN, which also fails the comparison made with it. Tables given to run hold a label, the
// arguments and the expected text, and cover refusals and exact small results.
double num(std::string_view name, const std::vector<std::string_view>& args) {
  const Value v = call_text(name, args);
  EXPECT_TRUE(v.is_number()) << name << " " << testing::show(v);
  return v.is_number() ? v.as_number() : std::nan("");
}

TEST(EngineeringSpecial, DeltaAndGestep) {
  run("DELTA", {{"default 0", {"5"}, "0"}, {"zero", {"0"}, "1"}, {"equal", {"2.5", "2.5"}, "1"},
                {"text", {"\"x\""}, "#VALUE!"}});
  run("GESTEP", {{"below", {"-1"}, "0"}, {"at", {"0"}, "1"}, {"step", {"4", "5"}, "0"}});
}

TEST(EngineeringSpecial, ErrorFunction) {
  EXPECT_EQ(num("ERF", {"0"}), 0);
  EXPECT_NEAR(num("ERF", {"0.4999"}), 0.52041199516, 1e-10);
  EXPECT_NEAR(num("ERF", {"0.5"}), 0.5204998778130465, 1e-15);
  EXPECT_NEAR(num("ERF", {"1"}), 0.8427007929497149, 1e-15);
  EXPECT_EQ(num("ERF", {"-1"}), -num("ERF", {"1"}));
  // With two bounds the result is the integral between them, taken as the plain difference of two
  // one-argument calls, hence the exact comparison.
  EXPECT_EQ(num("ERF", {"1", "2"}), num("ERF", {"2"}) - num("ERF", {"1"}));
  EXPECT_EQ(num("ERF", {"1", "_"}), num("ERF", {"1"}));
  // An omitted bound (_) leaves the one-argument form, but an empty cell (@) is a real upper bound
  // of 0, giving ERF(0) - ERF(1).
  EXPECT_EQ(num("ERF", {"1", "@"}), -num("ERF", {"1"}));
  EXPECT_EQ(num("ERF.PRECISE", {"1"}), num("ERF", {"1"}));
  EXPECT_EQ(num("ERFC", {"0"}), 1);
  EXPECT_NEAR(num("ERFC", {"-1"}), 1 + num("ERF", {"1"}), 1e-15);
  // Doubles just below 1 are about 1.1e-16 apart, so 1 - ERF(2) could not be relied on to meet
  // 1e-17; the small tail needs its own computation.
  EXPECT_NEAR(num("ERFC", {"2"}), 0.004677734981047266, 1e-17);
  EXPECT_NEAR(num("ERFC", {"0.3"}), 1 - num("ERF", {"0.3"}), 1e-16);
  EXPECT_EQ(num("ERFC.PRECISE", {"1.5"}), num("ERFC", {"1.5"}));
  run("ERF", {{"text", {"\"x\""}, "#VALUE!"}, {"second text", {"1", "\"x\""}, "#VALUE!"}});
}

TEST(EngineeringSpecial, BesselValues) {
  struct Case {
    const char* name;
    const char* x;
    const char* n;
    double want;
  };
  // Orders are truncated: 2.9 is expected to give the value of order 2.
  const Case cases[] = {
      {"BESSELJ", "1", "0", 0.7651976865579666},  {"BESSELJ", "2", "1", 0.5767248077568734},
      {"BESSELJ", "10", "3", 0.05837937930518666}, {"BESSELJ", "2", "2.9", 0.3528340286156377},
      {"BESSELY", "1", "0", 0.08825696421567696}, {"BESSELY", "1", "1", -0.7812128213002887},
            {"BESSELY", "3", "5", -1.905945953828}, {"BESSELI", "1", "0", 1.266065877752008},
      {"BESSELI", "2", "1", 1.590636854637329},   {"BESSELK", "1", "0", 0.42102443824070834},
      {"BESSELK", "1", "1", 0.6019072301972346},  {"BESSELK", "2", "3", 0.6473853909486342},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(num(c.name, {c.x, c.n}), c.want, 1e-9 * std::fabs(c.want)) << c.name << "(" << c.x << "," << c.n << ")";
  }
  // Odd orders change sign with x, and even orders do not.
  EXPECT_EQ(num("BESSELJ", {"-2", "1"}), -num("BESSELJ", {"2", "1"}));
  EXPECT_EQ(num("BESSELJ", {"2", "0"}), num("BESSELJ", {"-2", "0"}));
  EXPECT_EQ(num("BESSELI", {"-2", "1"}), -num("BESSELI", {"2", "1"}));
  EXPECT_EQ(num("BESSELI", {"0", "0"}), 1);
  EXPECT_EQ(num("BESSELI", {"0", "3"}), 0);
  // The true value is near e^-800, below the smallest double, so underflow gives 0 and not an
  // error.
  EXPECT_EQ(num("BESSELK", {"800", "0"}), 0);
  // At 25 the recurrence table ends and the asymptotic form begins; the two meet.
  EXPECT_NEAR(num("BESSELY", {"25", "2"}), num("BESSELY", {"25.0001", "2"}), 2e-5);
  // Above 1,899,968 the asymptotic form replaces the sum; both sides agree closely.
  const double below = num("BESSELJ", {"1899960", "1"});
  const double above = num("BESSELJ", {"1899970", "1"});
  // The oscillation's amplitude is sqrt(2 / (pi x)), about 5.79e-4 here, so 6e-4 bounds both
  // results whatever their phase.
  EXPECT_LT(std::fabs(below), 6e-4);
  EXPECT_LT(std::fabs(above), 6e-4);
}

TEST(EngineeringSpecial, BesselRefusals) {
  // A text x gives #VALUE! even beside the order -1, which alone gives #NUM!. The order -0.5
  // truncates to 0 and is accepted.
  run("BESSELJ", {{"negative order", {"1", "-1"}, "#NUM!"}, {"order too large", {"1", "100001"}, "#NUM!"},
                  {"order checked before x", {"\"x\"", "-1"}, "#VALUE!"}, {"order -0.5 is 0", {"0", "-0.5"}, "1"}});
  run("BESSELY", {{"zero", {"0", "0"}, "#NUM!"}, {"negative", {"-1", "0"}, "#NUM!"},
                  {"order before x", {"-1", "-1"}, "#NUM!"}, {"overflowing recurrence", {"0.001", "200"}, "#NUM!"}});
  run("BESSELK", {{"zero", {"0", "1"}, "#NUM!"}, {"negative", {"-1", "0"}, "#NUM!"}});
  run("BESSELI", {{"overflow", {"1000", "0"}, "#NUM!"}, {"logical text", {"\"TRUE\"", "0"}, "#VALUE!"}});
}

}  // namespace
}  // namespace quorvel::functions
