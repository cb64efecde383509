// Complex numbers written as text: reading, writing and the 26 functions.

#include <gtest/gtest.h>

#include "functions/engineering.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using testing::run;

// The accepted grammar is an optional real part, then an optional imaginary part that ends in a
// lower-case i or j.
TEST(EngineeringComplex, Reading) {
  struct Case {
    const char* text;
    double re;
    double im;
    ComplexSuffix suffix;
  };
  // An exponent takes as many characters as it can: "1e+2i" is 100i, not 1e plus 2i. A bare suffix
  // counts as 1, and a number too small for a double, such as 1e-400, reads as 0. Text without a
  // suffix reports None, which lets it combine with either letter later.
  const Case cases[] = {
      {"3+4i", 3, 4, ComplexSuffix::I},      {"-4.5e-1-2E+3j", -0.45, -2000, ComplexSuffix::J},
      {"1e+2i", 0, 100, ComplexSuffix::I},   {"4.5", 4.5, 0, ComplexSuffix::None},
      {"i", 0, 1, ComplexSuffix::I},         {"+i", 0, 1, ComplexSuffix::I},
      {"-j", 0, -1, ComplexSuffix::J},       {"", 0, 0, ComplexSuffix::None},
      {"3+i", 3, 1, ComplexSuffix::I},       {"1.-.5i", 1, -0.5, ComplexSuffix::I},
      {"1e-400", 0, 0, ComplexSuffix::None}, {"+2.5E+1-1e-400j", 25, -0.0, ComplexSuffix::J},
  };
  for (const Case& c : cases) {
    auto p = parse_complex(core::text_value(c.text));
    // ASSERT ends the test here on failure, so the reads through p below never touch an error
    // result.
    ASSERT_TRUE(p.ok()) << c.text;
    EXPECT_EQ(p->re, c.re) << c.text;
    EXPECT_EQ(p->im, c.im) << c.text;
    EXPECT_EQ(p->suffix, c.suffix) << c.text;
  }
  // Refused are capitals, spaces, a decimal comma, a second real part, digits after the suffix and
  // a point or exponent without digits. 1e999 fails although 1e-400 passes: overflow is an error,
  // underflow is not.
  for (const char* bad : {"3I", "3+4I", "3 + 4i", " 3+4i", "1,5i", "1-2+3i", "1e999", "i3", ".i", "1e+i", "++1i"}) {
    auto p = parse_complex(core::text_value(bad));
    ASSERT_FALSE(p.ok()) << bad;
    EXPECT_EQ(p.error(), ErrorKind::Num) << bad;
  }
  // The wrong kind of value gives Value, unlike badly formed text, which gives Num. An empty value
  // is accepted.
  EXPECT_EQ(parse_complex(Value::boolean(true)).error(), ErrorKind::Value);
  EXPECT_TRUE(parse_complex(Value()).ok());
}

TEST(EngineeringComplex, Building) {
  // A zero part is left out, and so is the digit of an imaginary part of 1 or -1: (3, 1) becomes
  // 3+i. An empty or missing suffix means i, and a capital is refused rather than lowered.
  run("COMPLEX", {
                     {"plain", {"3", "4"}, "\"3+4i\""},
                     {"j", {"3", "4", "\"j\""}, "\"3+4j\""},
                     {"zero", {"0", "0"}, "\"0\""},
                     {"unit", {"0", "1"}, "\"i\""},
                     {"minus unit", {"0", "-1"}, "\"-i\""},
                     {"fractions", {"1.5", "-2.25"}, "\"1.5-2.25i\""},
                     {"empty suffix", {"3", "4", "\"\""}, "\"3+4i\""},
                     {"capital suffix", {"3", "4", "\"I\""}, "#VALUE!"},
                     {"long suffix", {"3", "4", "\"ij\""}, "#VALUE!"},
                     {"suffix from an empty cell", {"3", "4", "@"}, "\"3+4i\""},
                     {"suffix left out", {"3", "4", "_"}, "\"3+4i\""},
                     {"bad real", {"\"x\"", "4"}, "#VALUE!"},
                     {"real minus one", {"3", "1"}, "\"3+i\""},
                     {"large parts", {"1E+20", "-1E-20"}, "\"1E+20-1E-20i\""},
                 });
}

// The suffix travels with the running result: a plain real takes on the other operand's letter,
// and i meeting j is #VALUE!.
TEST(EngineeringComplex, Folds) {
  // Cells fail by kind: an error passes through, a logical gives #VALUE! and unreadable text gives
  // #NUM!.
  run("IMSUM", {
                   {"two", {"\"3+4i\"", "\"1-2i\""}, "\"4+2i\""},
                   {"mixed suffixes", {"\"1+i\"", "\"2+j\""}, "#VALUE!"},
                   {"with a real", {"\"1+i\"", "2"}, "\"3+i\""},
                   {"range with an empty cell", {"@{\"1+i\";;2}"}, "\"3+i\""},
                   {"error cell", {"@{\"1+i\";#N/A}"}, "#N/A"},
                   {"logical cell", {"@{\"1+i\";TRUE}"}, "#VALUE!"},
                   {"bad text cell", {"@{\"1+i\";\"x\"}"}, "#NUM!"},
                   {"j kept", {"\"1+j\"", "1"}, "\"2+j\""},
               });
  // (1+2i)(3+4i) is 3 - 8 + (4 + 6)i = -5+10i. A left-out argument counts as 0 and so wipes out
  // the product.
  run("IMPRODUCT", {
                       {"two", {"\"1+2i\"", "\"3+4i\""}, "\"-5+10i\""},
                       {"single empty value counts as 0", {"\"1+2i\"", "_"}, "\"0\""},
                       {"array constant", {"{\"i\",\"i\"}"}, "\"-1\""},
                   });
  // Multiplying by the conjugate gives 3380 + 8112i over 10^2 + 24^2 = 676, which is 5+12i. For
  // 1E-200 that squared divisor underflows to 0, so the answer is #NUM! although 1E200 would fit
  // in a double.
  run("IMDIV", {
                   {"exact", {"\"-238+240i\"", "\"10+24i\""}, "\"5+12i\""},
                   {"by zero", {"1", "0"}, "#NUM!"},
                   {"never rescales", {"1", "1E-200"}, "#NUM!"},
                   {"mixed", {"\"i\"", "\"j\""}, "#VALUE!"},
                   {"second suffix taken", {"4", "\"2j\""}, "\"-2j\""},
               });
  run("IMSUB", {{"j", {"\"13+4j\"", "\"5+3j\""}, "\"8+j\""}, {"logical", {"TRUE", "1"}, "#VALUE!"}});
}

TEST(EngineeringComplex, Powers) {
  // (2+3i)^2 is -5+12i, and times 2+3i gives -46+9i. The expected "-1" for i squared leaves no
  // room for the tiny imaginary part, near 1.2E-16, that sin(pi) adds in polar form. A zero base
  // needs a power above 0; 0 to 0 is #NUM!.
  run("IMPOWER", {
                     {"cube", {"\"2+3i\"", "3"}, "\"-46+9i\""},
                     {"i squared", {"\"i\"", "2"}, "\"-1\""},
                     {"inverse", {"2", "-1"}, "\"0.5\""},
                     {"root by the polar form", {"4", "0.5"}, "\"2\""},
                     {"zero squared", {"0", "2"}, "\"0\""},
                     {"zero to zero", {"0", "0"}, "#NUM!"},
                     {"zero to minus one", {"0", "-1"}, "#NUM!"},
                     {"any to zero", {"\"3+4i\"", "0"}, "\"1\""},
                     {"bad power", {"\"i\"", "\"x\""}, "#VALUE!"},
                 });
}

TEST(EngineeringComplex, OneArgument) {
  run("IMABS", {{"3-4-5", {"\"3+4i\""}, "5"}});
  // Zero has no direction, so its argument is #DIV/0! rather than 0.
  run("IMARGUMENT", {{"zero", {"0"}, "#DIV/0!"}, {"minus one", {"-1"}, "3.14159265358979"}});
  run("IMAGINARY", {{"real", {"4"}, "0"}, {"j", {"\"2-3j\""}, "-3"}});
  run("IMREAL", {{"i", {"\"i\""}, "0"}, {"part", {"\"2.5+i\""}, "2.5"}});
  // The result is text even for a real input, unlike IMREAL and IMAGINARY, which return numbers.
  run("IMCONJUGATE", {{"j", {"\"3+4j\""}, "\"3-4j\""}, {"real", {"5"}, "\"5\""}, {"i", {"\"i\""}, "\"-i\""}});
  run("IMEXP", {{"zero", {"0"}, "\"1\""}});
  run("IMCOS", {{"zero", {"0"}, "\"1\""}});
  run("IMSIN", {{"zero", {"0"}, "\"0\""}});
  run("IMSECH", {{"zero", {"0"}, "\"1\""}});
  // The sine of 0 is 0, so this division has no result; IMCSC and IMCSCH meet the same case.
  run("IMCOT", {{"zero", {"0"}, "#NUM!"}});
  run("IMCSC", {{"zero", {"0"}, "#NUM!"}});
  run("IMCSCH", {{"zero", {"0"}, "#NUM!"}});
  run("IMLN", {{"one", {"1"}, "\"0\""}, {"zero", {"0"}, "#NUM!"}});
  run("IMLOG10", {{"hundred", {"100"}, "\"2\""}, {"zero", {"0"}, "#NUM!"}});
  run("IMLOG2", {{"eight", {"8"}, "\"3\""}});
  // The root of -4 is 2 at an angle of pi/2, whose cosine is about 6E-17 in doubles, not 0. The
  // expected text keeps that remainder, so rounding small parts away would change the result.
  run("IMSQRT", {
                    {"zero", {"0"}, "\"0\""},
                    {"minus four keeps the tiny real part", {"-4"}, "\"1.22464679914735E-16+2i\""},
                    {"j kept", {"\"-4j\""}, "\"1.4142135623731-1.41421356237309j\""},
                });
  run("IMCOSH", {{"zero", {"0"}, "\"1\""}});
  run("IMSINH", {{"zero", {"0"}, "\"0\""}});
  run("IMTAN", {{"zero", {"0"}, "\"0\""}});
  // The cosine of 800+800i grows like e^800, past the largest double, and gives #NUM! rather than
  // a secant of 0.
  run("IMSEC", {{"zero", {"0"}, "\"1\""}, {"overflow", {"\"800+800i\""}, "#NUM!"}});
}

TEST(EngineeringComplex, Writing) {
  EXPECT_EQ(round_15_significant(0.30000000000000004), 0.3);
  // Rounding carries through the nines to exactly -1, the value whose digit is dropped in "-i".
  EXPECT_EQ(round_15_significant(-0.9999999999999999), -1);
  struct Case {
    double re;
    double im;
    const char* text;
  };
  // Negative zero is written as a plain 0, without a sign.
  const Case cases[] = {{3, 4, "3+4i"}, {3, -4, "3-4i"}, {0, 1, "i"},   {0, -1, "-i"}, {3, 1, "3+i"},
                        {3, -1, "3-i"}, {0, 2.5, "2.5i"}, {-2, 0, "-2"}, {0, 0, "0"},   {-0.0, -0.0, "0"}};
  for (const Case& c : cases) {
    const FnResult r = format_complex(c.re, c.im, 'i');
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->as_text(), c.text);
  }
  // Dividing by 0.0 yields infinity here, which has no text form as a complex number and must be
  // refused.
  EXPECT_FALSE(format_complex(1.0 / 0.0, 0, 'i').ok());
}

}  // namespace
}  // namespace quorvel::functions
