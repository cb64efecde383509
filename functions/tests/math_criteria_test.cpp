// Criteria: reading criteria values and texts, matching cells, wildcards and lookup equality.

#include <gtest/gtest.h>

#include <string>

#include "functions/criteria.hpp"
#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Parses the criterion in the strict way, which can fail, and tests one cell against it. A parse
// failure is recorded as a test failure of its own, so a case that expects false cannot pass
// merely because its criterion was refused.
bool match(const Value& criterion, const Value& cell) {
  auto c = try_parse_criterion(criterion);
  EXPECT_TRUE(c.ok());
  // The check of ok() has to come first: it keeps a failed parse from being dereferenced.
  return c.ok() && criterion_matches(*c, cell);
}

TEST(CriteriaParse, OperatorsAndOperands) {
  // matches_empty is stored apart from the operator and operand because "" and "=" parse to the
  // same pair, Eq with a blank, and differ only in whether an empty cell matches.
  struct Case {
    const char* text;
    CriterionOp op;
    CriterionOperand::Kind kind;
    bool matches_empty;
  };
  // Two-character operators are read before one-character ones, so ">=10" is Ge with 10. "=>" is
  // no operator, which leaves Eq with the text ">5". Blanks around a number are accepted, as in
  // "<= 10 ", but a blank before "true" turns it into a text.
  const Case cases[] = {
      {"", CriterionOp::Eq, CriterionOperand::Kind::Blank, true},
      {"=", CriterionOp::Eq, CriterionOperand::Kind::Blank, false},
      {"<>", CriterionOp::Ne, CriterionOperand::Kind::Blank, false},
      {">", CriterionOp::Gt, CriterionOperand::Kind::Blank, false},
      {">=10", CriterionOp::Ge, CriterionOperand::Kind::Number, false},
      {"<= 10 ", CriterionOp::Le, CriterionOperand::Kind::Number, false},
      {"<5%", CriterionOp::Lt, CriterionOperand::Kind::Number, false},
      {"=TRUE", CriterionOp::Eq, CriterionOperand::Kind::Bool, false},
      {"false", CriterionOp::Eq, CriterionOperand::Kind::Bool, false},
      {" true", CriterionOp::Eq, CriterionOperand::Kind::Text, false},
      {"<>#n/a", CriterionOp::Ne, CriterionOperand::Kind::Error, false},
      {"=>5", CriterionOp::Eq, CriterionOperand::Kind::Text, false},
      {"apple*", CriterionOp::Eq, CriterionOperand::Kind::Text, false},
  };
  for (const Case& c : cases) {
    // This form returns a Criterion directly, with no error to check. The quotes in the messages
    // below make blanks and the empty text visible.
    const Criterion got = parse_criterion_text(c.text);
    EXPECT_EQ(got.op, c.op) << '"' << c.text << '"';
    EXPECT_EQ(got.operand.kind, c.kind) << '"' << c.text << '"';
    EXPECT_EQ(got.matches_empty, c.matches_empty) << '"' << c.text << '"';
  }
  // The percent sign scales the operand, so 5% is stored as 0.05 and compares with plain number
  // cells.
  EXPECT_DOUBLE_EQ(parse_criterion_text("<5%").operand.number, 0.05);
  // A date after the operator compares as its serial number.
  EXPECT_DOUBLE_EQ(parse_criterion_text(">=1/15/2024").operand.number, 45306);
  EXPECT_EQ(parse_criterion_text("=>5").operand.text, ">5");
}

TEST(CriteriaMatch, NumbersTextsAndTypes) {
  // Blanks and a trailing ".0" do not matter when a text cell is read as a number, so this cell
  // equals 5 and, for the same reason, fails "<>5".
  const Value five_text = txt(" 5.0 ");
  struct Case {
    Value criterion;
    Value cell;
    bool expected;
  };
  // 0.1 + 0.2 is stored as slightly more than 0.3, yet it must equal 0.3 and also satisfy "<=0.3".
  // 1.000000000001 differs from 1 in its 13th digit, within the 15 that are kept, so it stays
  // different. Ordering works within one type only, while "<>" also holds for cells of another
  // type. Letter case is folded character by character, so "ß" never becomes "SS".
  const Case cases[] = {
      // Ordering operators never match texts.
      {txt(">=10"), num(10), true},
      {txt(">=10"), num(10.5), true},
      {txt(">=10"), txt("12"), false},
      {txt(">=10"), num(9.99), false},
      // A number criterion matches numbers and number texts, not booleans or empty cells.
      {num(5), num(5), true},
      {num(5), txt("5"), true},
      {num(5), five_text, true},
      {num(5), boolean(true), false},
      {num(5), empty(), false},
      {txt("<>5"), num(5), false},
      {txt("<>5"), txt("5"), false},
      {txt("<>5"), five_text, false},
      {txt("<>5"), boolean(true), true},
      {txt("<>5"), empty(), true},
      {txt("<>5"), txt("abc"), true},
      // Tolerance then 15-digit rounding.
      {num(0.3), num(0.1 + 0.2), true},
      {txt("<=0.3"), num(0.1 + 0.2), true},
      {num(1), num(1.000000000001), false},
      // Blank operators.
      {txt("="), empty(), true},
      {txt("="), txt(""), false},
      {txt(""), empty(), true},
      {txt(""), txt(""), true},
      {txt(""), num(0), false},
      {txt("<>"), txt(""), true},
      {txt("<>"), num(0), true},
      {txt("<>"), empty(), false},
      {txt(">"), txt("a"), true},
      {txt("<"), txt("a"), false},
      {txt(">"), num(1), false},
      // An empty criteria cell means zero.
      {empty(), num(0), true},
      {empty(), txt("0"), true},
      {empty(), empty(), false},
      // Booleans.
      {txt("true"), boolean(true), true},
      {boolean(true), boolean(true), true},
      {txt("true"), num(1), false},
      {txt(" true"), txt(" TRUE"), true},
      {txt(" true"), boolean(true), false},
      {txt(">FALSE"), boolean(true), true},
      // Errors are operands, ordered by their codes.
      {txt("#N/A"), err(ErrorKind::NA), true},
      {err(ErrorKind::NA), err(ErrorKind::NA), true},
      {txt("#N/A"), err(ErrorKind::Value), false},
      {txt(">#NULL!"), err(ErrorKind::Div0), true},
      {txt(">#NULL!"), err(ErrorKind::Null), false},
      {txt(">#NULL!"), num(1), false},
      {txt("<>#N/A"), num(1), true},
      // Text patterns and text ordering.
      {txt("apple*"), txt("Apple pie"), true},
      {txt("apple*"), txt("APPLE"), true},
      {txt("apple*"), txt("pineapple"), false},
      {txt("a?c"), txt("abc"), true},
      {txt("a?c"), txt("ac"), false},
      {txt("~*"), txt("*"), true},
      {txt("~*"), txt("a"), false},
      {txt("<apple"), txt("Aardvark"), true},
      {txt("<apple"), txt("apple"), false},
      {txt("<=apple"), txt("APPLE"), true},
      {txt("<apple"), num(1), false},
      {txt("<>apple"), num(1), true},
      {txt("apple"), num(1), false},
      {txt("*"), num(1), false},
      {txt("straße"), txt("STRASSE"), false},
      {txt("ÉTÉ"), txt("été"), true},
      {txt("East"), txt("EAST"), true},
      {txt("East"), txt("east "), false},
      {txt("East"), txt("eas"), false},
      // A character whose lower case is several characters stands for the first of them.
      {txt("i"), txt("\u0130"), true},
      {txt("<>i"), txt("\u0130"), false},
      // An array criterion stands for its first cell, an array cell likewise.
      {arr(1, 2, {num(3), num(4)}), num(3), true},
      {num(3), arr(1, 1, {num(3)}), true},
  };
  for (const Case& c : cases) {
    // The message shows both values, since the loop gives no other hint of which row failed.
    EXPECT_EQ(match(c.criterion, c.cell), c.expected) << describe(c.criterion) << " against " << describe(c.cell);
  }
}

TEST(CriteriaMatch, LongCriterionTexts) {
  // One letter over the limit of 255. The strict parser refuses this text, while parse_criterion
  // shortens it.
  const std::string letters(256, 'a');
  EXPECT_FALSE(try_parse_criterion(txt(letters)).ok());
  EXPECT_EQ(try_parse_criterion(txt(letters)).error(), ErrorKind::Value);
  EXPECT_TRUE(try_parse_criterion(txt(std::string(255, 'a'))).ok());
  // Cut to its first 255 code units, the criterion matches the 255-letter text.
  const Criterion cut = parse_criterion(txt(letters));
  EXPECT_TRUE(criterion_matches(cut, txt(std::string(255, 'a'))));
  // The shortened criterion no longer matches the text it was made from: 255 letters against 256.
  EXPECT_FALSE(criterion_matches(cut, txt(letters)));
  // Characters outside the basic plane count two units: 128 of them are 256 units.
  std::string wide;
  // Each of these characters takes four bytes in UTF-8 but two UTF-16 code units, so counting
  // bytes or characters would give a different length from the one the limit uses.
  for (int i = 0; i < 128; ++i) wide += "\U0001F600";
  EXPECT_FALSE(try_parse_criterion(txt(wide)).ok());
  std::string fits;
  for (int i = 0; i < 127; ++i) fits += "\U0001F600";
  // 127 characters make 254 units and the "a" makes 255, exactly the limit.
  EXPECT_TRUE(try_parse_criterion(txt(fits + "a")).ok());
  // A cut that would split a two-unit character keeps 254 units.
  const Criterion split = parse_criterion(txt(wide));
  // Unit 255 would be the first half of the 128th character, so the cut falls back to 127 whole
  // characters, which is what fits holds.
  EXPECT_TRUE(criterion_matches(split, txt(fits)));
  // 200 two-byte characters are 400 bytes but 200 units: not too long.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\u00e9";
  EXPECT_TRUE(try_parse_criterion(txt(accents)).ok());
}

TEST(Wildcards, MatchSearchAndDetection) {
  struct MatchCase {
    const char* pattern;
    const char* text;
    bool expected;
  };
  // A pattern must cover the whole text, so the empty pattern matches only the empty text. "~"
  // makes the next character literal, and at the very end it stands for itself. "A*A" needs two
  // separate letters, so a single "a" fails. "*ab" against "aab" works only if the star can take
  // one more character after a first failed attempt.
  const MatchCase match_cases[] = {
      {"*", "", true},      {"*", "anything", true}, {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
      {"*ab", "aab", true}, {"?", "", false},        {"??", "é!", true},         {"~?", "?", true},
      {"~?", "a", false},   {"~~", "~", true},       {"a~", "a~", true},         {"~a", "A", true},
      {"*~*", "x*", true},  {"*~*", "x", false},     {"A*A", "a", false},        {"a**a", "aa", true},
      {"", "", true},       {"", "a", false},
  };
  for (const MatchCase& c : match_cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
  }
  // The search may start anywhere from the given position and returns the zero-based start of the
  // match.
  EXPECT_EQ(wildcard_search("b*", "abc", 0), std::optional<std::size_t>(1));
  // An empty pattern is found at the start position itself, even at the end of the text, but not
  // beyond it.
  EXPECT_EQ(wildcard_search("", "abc", 3), std::optional<std::size_t>(3));
  EXPECT_EQ(wildcard_search("", "abc", 4), std::nullopt);
  // The result counts from the beginning of the text and not from the start position: 2, not 1.
  EXPECT_EQ(wildcard_search("c", "abc", 1), std::optional<std::size_t>(2));
  EXPECT_EQ(wildcard_search("x", "abc", 0), std::nullopt);
  EXPECT_EQ(wildcard_search("a*c", "xxabc", 0), std::optional<std::size_t>(2));
  // The earliest start wins: from position 1, "b" is followed by "x" for "?", "by" for the star
  // and then "d". The later "b" at position 3 is not reported.
  EXPECT_EQ(wildcard_search("b?*d", "abxbyd", 0), std::optional<std::size_t>(1));
  EXPECT_EQ(wildcard_search("*z", "abc", 1), std::nullopt);
  // A pattern that fails after its first * fails from every later start too: one pass, not one
  // pass per start.
  EXPECT_EQ(wildcard_search("a*b", std::string(32767, 'a'), 0), std::nullopt);
  EXPECT_EQ(wildcard_search("?", "éa", 1), std::optional<std::size_t>(1));  // positions count characters
  // An escape alone counts as a wildcard, because such a pattern cannot be compared as plain text.
  EXPECT_TRUE(has_wildcards("a~b"));
  EXPECT_TRUE(has_wildcards("a*"));
  EXPECT_TRUE(has_wildcards("~*"));
  EXPECT_FALSE(has_wildcards("a.b.c"));
}

TEST(ValuesMatch, LookupEquality) {
  EXPECT_TRUE(values_match(empty(), empty(), false));
  EXPECT_TRUE(values_match(num(0.3), num(0.1 + 0.2), false));
  EXPECT_FALSE(values_match(num(1), num(1.000000000001), false));
  EXPECT_TRUE(values_match(txt("Apple"), txt("aPPLE"), false));
  // The last argument switches wildcards on. Without it the star is an ordinary character, so this
  // pair differs and the next one matches.
  EXPECT_FALSE(values_match(txt("a*"), txt("apple"), false));
  EXPECT_TRUE(values_match(txt("a*"), txt("apple"), true));
  EXPECT_TRUE(values_match(boolean(true), boolean(true), false));
  EXPECT_TRUE(values_match(err(ErrorKind::NA), err(ErrorKind::NA), false));
  EXPECT_FALSE(values_match(err(ErrorKind::NA), err(ErrorKind::Value), false));
  // Types must agree here, unlike in a criterion, where the number 5 also matches the text "5".
  // For the same reason zero does not equal an empty cell.
  EXPECT_FALSE(values_match(num(1), txt("1"), false));
  EXPECT_FALSE(values_match(num(0), empty(), false));
  // An array is not reduced to its first cell here, although criterion_matches does that.
  EXPECT_FALSE(values_match(arr(1, 1, {num(1)}), num(1), false));
}

}  // namespace
}  // namespace quorvel::functions
