/*
 * Pins down how core values compare, fold, decode, convert and round, mostly through tables of
 * cases run in a loop. Small builders make a value of each variant, and `sign` turns an ordering
 * into -1, 0 or 1 so that tables can hold plain integers. The comparison tests run each pair in
 * both directions, and the sorting test relies on the same order being usable by `std::sort`. The
 * text, error and array tests fix the edge cases: ill-formed bytes, empty input and shapes that do
 * not fit.
 */
#include "core/value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text.hpp"

namespace quorvel::core::value_test {
namespace {

Value N(double x) { return Value::number(x); }
Value T(std::string_view s) { return text_value(s); }
Value B(bool b) { return Value::boolean(b); }
Value E(ErrorKind k) { return Value::error(k); }
// Makes a single row. An empty list does not give an empty array, since `row_array` turns it into
// one #CALC! cell.
Value A(std::vector<Value> v) { return array_value(row_array(std::move(v))); }

// A weak ordering has no "unordered" result, so 0 here means equivalent.
int sign(std::weak_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

struct OrderCase {
  const char* name;
  Value a;
  Value b;
  int expected;  // -1 a < b, 0 equal, 1 a > b
};

TEST(CompareValues, OrderAcrossAndWithinVariants) {
  // The variants rank number < text < boolean < error < array. Empty stands in as 0, "" or FALSE
  // according to the other side, so it equals values that differ among themselves. Numbers compare
  // by 15 significant digits: 0.1 + 0.2 is 0.30000000000000004 and equals 0.3, while 1 and
  // 1.00000000000005 still differ in the 15th digit.
  const OrderCase cases[] = {
      {"empty = 0", Value(), N(0), 0},
      {"empty = empty text", Value(), T(""), 0},
      {"empty = FALSE", Value(), B(false), 0},
      {"empty < TRUE", Value(), B(true), -1},
      {"empty < positive", Value(), N(3), -1},
      {"empty > negative", Value(), N(-3), 1},
      {"empty < text", Value(), T("a"), -1},
      {"empty > error", Value(), E(ErrorKind::NA), 1},
      {"empty < array", Value(), A({N(1)}), -1},
      {"empty = empty", Value(), Value(), 0},
      {"number < numeric text", N(1), T("1"), -1},
      {"text < FALSE", T("abc"), B(false), -1},
      {"TRUE < #NULL!", B(true), E(ErrorKind::Null), -1},
      {"FALSE < TRUE", B(false), B(true), -1},
      {"error < array", E(ErrorKind::Circ), A({N(1)}), -1},
      {"arrays equal", A({N(1)}), A({T("x"), N(2)}), 0},
      {"case ignored", T("abc"), T("ABC"), 0},
      {"prefix is less", T("a"), T("ab"), -1},
      {"sharp s after s", T("Straße"), T("STRASSE"), 1},
      {"0.1 + 0.2 = 0.3", N(0.1 + 0.2), N(0.3), 0},
      {"beyond tolerance", N(1), N(1 + 1e-12), -1},
      {"within tolerance, same 15 digits", N(1), N(1 + 4e-16), 0},
      {"within tolerance, different 15 digits", N(1), N(1.00000000000005), -1},
      {"plain order", N(-2), N(5), -1},
      {"#NULL! < #CIRC!", E(ErrorKind::Null), E(ErrorKind::Circ), -1},
      {"#SPILL! < #CALC!", E(ErrorKind::Spill), E(ErrorKind::Calc), -1},
      {"#N/A > #DIV/0!", E(ErrorKind::NA), E(ErrorKind::Div0), 1},
      {"infinities", N(-HUGE_VAL), N(HUGE_VAL), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compare_values(c.a, c.b)), c.expected) << c.name;
    // Swapping the operands must flip the sign, and 0 stays 0. This catches a rule that handles a
    // variant on one side only.
    EXPECT_EQ(sign(compare_values(c.b, c.a)), -c.expected) << c.name << " (swapped)";
  }
}

// With the built-in operators NaN is neither less than, equal to nor greater than a number, which
// would break the strict weak ordering `std::sort` requires. Here NaNs equal each other and rank
// above infinity, but still below text.
TEST(CompareValues, NaNIsOrderedConsistently) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(sign(compare_values(N(nan), N(nan))), 0);
  EXPECT_EQ(sign(compare_values(N(nan), N(HUGE_VAL))), 1);
  EXPECT_EQ(sign(compare_values(N(1), N(nan))), -1);
  EXPECT_EQ(sign(compare_values(N(nan), T("a"))), -1);
  // Empty counts as 0 against a number, so it too comes before NaN.
  EXPECT_EQ(sign(compare_values(Value(), N(nan))), -1);

  // Sorting a list with NaNs in it must be well defined: NaNs end up after every number.
  std::vector<Value> v = {N(3), N(nan), N(-1), N(nan), N(2), T("x"), N(nan), N(0)};
  std::sort(v.begin(), v.end(), [](const Value& a, const Value& b) { return compare_values(a, b) < 0; });
  const double expected[] = {-1, 0, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].as_number(), expected[i]);
  // NaN never equals itself, so these three positions need `isnan` rather than `EXPECT_EQ`.
  for (int i = 4; i < 7; ++i) EXPECT_TRUE(std::isnan(v[i].as_number()));
  EXPECT_TRUE(v[7].is_text());
}

TEST(CompareTextNocase, FullLowerCaseFolding) {
  // The expected signs hold for the folded texts. In the last row É folds to é, so both begin with
  // "abé" and the second is longer by its X.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"İ", "i\u0307", 0},        // capital I with dot above folds to i + combining dot
      {"ΣΑΣ", "σασ", 0},          // no final-sigma context: capital sigma is always small sigma
      {"ΣΑΣ", "σας", 1},          // so final sigma (U+03C2) stays below small sigma (U+03C3)
      {"Ärger", "ärger", 0},
      {"ÉCOLE", "école", 0},
      {"abc", "abd", -1},
      {"", "", 0},
      {"", "a", -1},
      {"Z", "a", 1},               // folded: "z" > "a"
      {"ab\xC3\xA9", "AB\xC3\x89X", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compare_text_nocase(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compare_text_nocase(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
  // Folding can lengthen a text: the two bytes of İ become three, "i" plus a two-byte combining
  // dot.
  EXPECT_EQ(fold_case("İSTANBUL"), "i\u0307stanbul");
  // Lower-casing leaves ß alone and does not expand it to "ss", which is why "Straße" sorts after
  // "STRASSE" above.
  EXPECT_EQ(fold_case("STRASSE ß"), "strasse ß");
}

TEST(TextHelpers, WhiteSpaceAndUtf8) {
  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {
      {"  a b  ", "a b"},
      {"\t\n x \r", "x"},
      {"\u00A0\u3000x\u2003\u0085", "x"},
      {"   ", ""},
      {"", ""},
      {"\xE3\x80", "\xE3\x80"},  // a cut-off sequence is no white space
      {" \xFF ", "\xFF"},
  };
  for (const auto& t : trims) EXPECT_EQ(trim_white_space(t.in), t.out) << t.in;

  // One unit each for a, é and €, and a surrogate pair for the emoji: 1 + 1 + 1 + 2 = 5.
  EXPECT_EQ(utf16_length("a\u00E9\u20AC\U0001F600"), 5u);
  EXPECT_EQ(utf16_length("\xFF\xFE"), 2u);
  EXPECT_EQ(code_point_count("a\u00E9\u20AC\U0001F600"), 4u);
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xFE escape.
  EXPECT_EQ(code_point_count("\xFF\xFE" "a" "\xE2\x82"), 4u);  // each ill-formed piece counts once
  // `decode_utf8` moves `pos` past what it read, so it is set back to 0 before each new text.
  std::size_t pos = 0;
  EXPECT_EQ(decode_utf8("\xC0\x80", pos), U'\uFFFD');  // overlong
  pos = 0;
  // The three bytes combine to 0xD800, which is refused only after the whole sequence has been
  // read.
  EXPECT_EQ(decode_utf8("\xED\xA0\x80", pos), U'\uFFFD');  // surrogate
  pos = 0;
  EXPECT_EQ(decode_utf8("\xE2\x82x", pos), U'\uFFFD');
  EXPECT_EQ(pos, 2u);  // the stray "x" starts the next character
  std::string out;
  append_utf8(out, U'\U0001F600');
  // A surrogate cannot be encoded in UTF-8, so U+FFFD is written in its place.
  append_utf8(out, 0xD800);
  EXPECT_EQ(out, "\U0001F600\uFFFD");

  EXPECT_TRUE(equals_ascii_nocase("Sheet1", "SHEET1"));
  EXPECT_FALSE(equals_ascii_nocase("Äpfel", "äpfel"));  // non-ASCII letters must match exactly
  EXPECT_EQ(ascii_upper("abc-é"), "ABC-é");
  EXPECT_EQ(ascii_lower("ABC-É"), "abc-É");
}

TEST(ErrorKinds, LiteralsCodesAndParsing) {
  struct Case {
    ErrorKind kind;
    const char* literal;
    int code;
  } cases[] = {
      {ErrorKind::Null, "#NULL!", 1},        {ErrorKind::Div0, "#DIV/0!", 2},
      {ErrorKind::Value, "#VALUE!", 3},      {ErrorKind::Ref, "#REF!", 4},
      {ErrorKind::Name, "#NAME?", 5},        {ErrorKind::Num, "#NUM!", 6},
      {ErrorKind::NA, "#N/A", 7},            {ErrorKind::GettingData, "#GETTING_DATA", 8},
      {ErrorKind::Spill, "#SPILL!", 9},      {ErrorKind::Calc, "#CALC!", 14},
      {ErrorKind::Circ, "#CIRC!", 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_literal(c.kind), c.literal);
    EXPECT_EQ(error_code(c.kind), c.code);
    EXPECT_EQ(parse_error_literal(c.literal), c.kind);
    EXPECT_EQ(parse_error_literal(ascii_lower(c.literal)), c.kind);
  }
  EXPECT_EQ(parse_error_literal("#Div/0!"), ErrorKind::Div0);
  EXPECT_EQ(parse_error_literal("#getting_data"), ErrorKind::GettingData);
  // The whole text must match a literal, with no trimming. `parse_input_general` strips white
  // space before it asks.
  for (const char* bad : {" #N/A", "#N/A ", "#N/", "N/A", "", "#", "#REF"}) {
    EXPECT_FALSE(parse_error_literal(bad).has_value()) << bad;
  }
}

TEST(Arrays, ConstructionAndShape) {
  const Array empty_row = row_array({});
  ASSERT_EQ(empty_row.rows, 1u);
  ASSERT_EQ(empty_row.cols, 1u);
  EXPECT_EQ(empty_row.data[0], E(ErrorKind::Calc));
  const Array empty_col = column_array({});
  // An assertion that ends the test, so `data[0]` is not read from an empty vector.
  ASSERT_EQ(empty_col.data.size(), 1u);
  EXPECT_EQ(empty_col.data[0], E(ErrorKind::Calc));

  const Array col = column_array({N(1), N(2)});
  EXPECT_EQ(col.rows, 2u);
  EXPECT_EQ(col.cols, 1u);

  // The number of values must equal rows times columns: 2 x 3 needs six, and five are given.
  EXPECT_FALSE(array_from_values(2, 3, {N(1), N(2), N(3), N(4), N(5)}).has_value());
  EXPECT_FALSE(array_from_values(0, 0, {}).has_value());
  EXPECT_FALSE(array_from_values(1, 0, {}).has_value());
  // The product is 2^66, which wraps to 0 in 64 bits, so an oversized shape must be refused rather
  // than multiplied blindly.
  EXPECT_FALSE(array_from_values(std::uint64_t(1) << 33, std::uint64_t(1) << 33, {N(1)}).has_value());
  const auto ok = array_from_values(2, 2, {N(1), N(2), N(3), N(4)});
  ASSERT_TRUE(ok.has_value());
  // Values lie row by row, so row 1, column 0 of a width of 2 is index 1 * 2 + 0 = 2, the third
  // value.
  EXPECT_EQ(ok->at(1, 0), N(3));
  EXPECT_TRUE(ok->at(2, 0).is_empty());
  EXPECT_TRUE(ok->at(0, 5).is_empty());

  const Array t = transpose_array(row_array({T("a"), T("b"), T("c")}));
  ASSERT_EQ(t.rows, 3u);
  ASSERT_EQ(t.cols, 1u);
  EXPECT_EQ(t.at(0, 0).as_text(), "a");
  EXPECT_EQ(t.at(1, 0).as_text(), "b");
  EXPECT_EQ(t.at(2, 0).as_text(), "c");

  // A short array reads missing positions as Empty, and so does its transpose.
  const Array short_one{2, 2, {N(1), N(2), N(3)}};
  EXPECT_TRUE(short_one.at(1, 1).is_empty());
  const Array ts = transpose_array(short_one);
  // The transpose is filled out to its full 2 x 2 size, even though its source holds three values.
  ASSERT_EQ(ts.data.size(), 4u);
  EXPECT_EQ(ts.at(0, 1), N(3));
  EXPECT_TRUE(ts.at(1, 1).is_empty());
}

TEST(Values, ScalarAndSharing) {
  // An array is reduced to its first value, and an error there is passed on as it is.
  EXPECT_EQ(value_to_scalar(A({E(ErrorKind::NA), N(1)})), E(ErrorKind::NA));
  // Built directly, because the array builders never yield a 0 x 0 shape; with no first value the
  // result is Empty.
  EXPECT_TRUE(value_to_scalar(array_value(Array{0, 0, {}})).is_empty());
  EXPECT_EQ(value_to_scalar(N(4)), N(4));

  const Value t = text_value_owned(std::string("shared"));
  const Value copy = t;
  // Copying a text value shares the same string, so the pointers match, not just the characters.
  EXPECT_EQ(copy.shared_text().get(), t.shared_text().get());
  EXPECT_EQ(t, T("shared"));
  EXPECT_FALSE(t == N(0));
}

TEST(RoundTo15Digits, Cases) {
  EXPECT_EQ(round_to_15_digits(0.1 + 0.2), 0.3);
  EXPECT_EQ(round_to_15_digits(1.00000000000000044), 1.0);
  // Of the 18 digits 15 are kept: 123456789012345|678 rounds up to 123456789012346 followed by
  // three zeros.
  EXPECT_EQ(round_to_15_digits(123456789012345678.0), 123456789012346000.0);
  EXPECT_EQ(round_to_15_digits(-2.5), -2.5);
  // -0.0 == 0.0 holds, so only the sign bit shows that the negative zero was kept.
  EXPECT_TRUE(std::signbit(round_to_15_digits(-0.0)));
  EXPECT_EQ(round_to_15_digits(HUGE_VAL), HUGE_VAL);
  EXPECT_TRUE(std::isnan(round_to_15_digits(std::nan(""))));
}

}  // namespace
}  // namespace quorvel::core::value_test
