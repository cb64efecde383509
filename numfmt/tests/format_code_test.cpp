/*
 * Feeds format codes to the parser and compares what comes back: whether a code counts as General,
 * how it splits into sections, and the kind, tokens, flags and bracket contents of a section.
 * Tables of cases go mostly through parse_number_format and first_section, with the code printed
 * on failure. The lower steps split_format_sections, tokenize_format_section, append_literal and
 * token_literal_text are also called directly. Token lists are compared whole, so these tables
 * rest on FormatToken equality, which has a test of its own.
 */
#include "numfmt/format_code.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::numfmt {
namespace {

using T = FormatToken;

// A copy, so that callers may pass a temporary format.
FormatSection first_section(const SharedNumberFormat& f) {
  // An ASSERT macro returns without a value, so it cannot be used in a function that returns a
  // section. EXPECT records the failure, and the empty section returned next avoids calling
  // front() on an empty vector. A code that counts as General has no sections and so fails here.
  EXPECT_FALSE(f->sections.empty());
  return f->sections.empty() ? FormatSection{} : f->sections.front();
}

// A General format carries no sections at all. That covers an empty or blank code, the word
// General in any case with spaces around it, and a code that is too long: 255 characters are still
// parsed, 300 are not. The word checkbox counts in lower case but not with a capital C, and a ';'
// between two General words makes the code an ordinary parsed one.
TEST(FormatCodeGeneral, WhichCodesAreGeneral) {
  struct Case {
    std::string code;
    bool general;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"   ", true},
      {"  General  ", true},
      {"GENERAL", true},
      {"gEnErAl", true},
      {"checkbox", true},
      {"Checkbox", false},
      {"General;General", false},
      {"0", false},
      {std::string(300, '0'), true},           // 300 bytes, 300 characters
      {std::string(255, '0'), false},
  };
  for (const Case& c : cases) {
    SharedNumberFormat f = parse_number_format(c.code);
    EXPECT_EQ(f->is_general, c.general) << c.code;
    // The code is kept exactly as given, including outer spaces and the text of an overlong code
    // that was not parsed.
    EXPECT_EQ(f->code, c.code);
    // Code that reads sections.front() must test for this case first, since a General format
    // leaves the list empty and both counts without a section to point at.
    if (c.general) {
      EXPECT_TRUE(f->sections.empty());
      EXPECT_EQ(f->numeric_section_count, 0u);
      EXPECT_FALSE(f->has_text_section);
    }
  }
  // 300 bytes but only 150 characters is parsed.
  std::string wide;
  // Two bytes a pass make 300 bytes but 150 characters. If the length limit counted bytes, this
  // code would be taken as General like the 300 zeros above.
  for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";  // é
  SharedNumberFormat f = parse_number_format(wide);
  EXPECT_FALSE(f->is_general);
  ASSERT_EQ(f->sections.size(), 1u);
  // The letters have no meaning in a format, and neighbouring literals merge, so 150 characters
  // come back as one token.
  EXPECT_EQ(f->sections[0].tokens, std::vector<T>{T::literal(wide)});
}

// With two sections the General words are parsed and kept, and both count as numeric. The second
// can then serve negative numbers like the second section of any other code.
TEST(FormatCodeGeneral, TwoGeneralSections) {
  SharedNumberFormat f = parse_number_format("General;General");
  ASSERT_EQ(f->sections.size(), 2u);
  EXPECT_EQ(f->sections[0].kind, SectionKind::General);
  EXPECT_EQ(f->sections[1].kind, SectionKind::General);
  EXPECT_EQ(f->numeric_section_count, 2u);
}

// A ';' separates sections unless it is quoted, inside a closed bracket, or directly after a
// backslash, '*' or '_', which take the next character for themselves. An unterminated quote runs
// to the end of the code and hides later separators, while an unclosed bracket hides none. Empty
// sections are kept, so ";;" gives three, and whatever follows the fourth section is dropped.
TEST(FormatCodeSections, SplitRespectsQuotesBracketsAndEscapes) {
  struct Case {
    std::string code;
    // The expected views refer to string literals, which live for the whole program, so copying
    // the table leaves them valid.
    std::vector<std::string_view> sections;
  };
  const std::vector<Case> cases = {
      {"0;0;0;@;0", {"0", "0", "0", "@"}},
      {"\"a;b\";0", {"\"a;b\"", "0"}},
      {"[<=5;]0;1", {"[<=5;]0", "1"}},
      {"[0;1", {"[0", "1"}},  // no closing bracket: the ';' splits
      {"\\;0;1", {"\\;0", "1"}},
      {"*;0", {"*;0"}},
      {"_;x", {"_;x"}},
      {";;", {"", "", ""}},
      {"\"unterminated;0", {"\"unterminated;0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_format_sections(c.code), c.sections) << c.code;
}

// The text section is not counted as numeric. A fourth section is the text section even when it
// holds digits, so "0;0;0;0" has four sections but a numeric count of three. With fewer sections a
// last one holding '@' takes the role: "0;@" gives a count of one and text index 1.
TEST(FormatCodeSections, TextSectionAndNumericCount) {
  struct Case {
    std::string code;
    std::size_t sections;
    std::size_t numeric;
    bool has_text;
    // Read for rows with has_text set; in the other rows the 0 is a filler and is not compared.
    std::size_t text_index;
  };
  const std::vector<Case> cases = {
      {"@", 1, 0, true, 0},
      {"0", 1, 1, false, 0},
      {"0;0;0;0", 4, 3, true, 3},  // the fourth is the text section whatever its kind
      {"0;0;0;@;0", 4, 3, true, 3},
      {"0;@", 2, 1, true, 1},
      {"0;-0;\"zero\"", 3, 3, false, 0},
      {"0;0;@", 3, 2, true, 2},
  };
  for (const Case& c : cases) {
    SharedNumberFormat f = parse_number_format(c.code);
    EXPECT_EQ(f->sections.size(), c.sections) << c.code;
    EXPECT_EQ(f->numeric_section_count, c.numeric) << c.code;
    EXPECT_EQ(f->has_text_section, c.has_text) << c.code;
    if (c.has_text) {
      EXPECT_EQ(f->text_section_index, c.text_index) << c.code;
    }
  }
  EXPECT_EQ(parse_number_format("@")->sections[0].kind, SectionKind::Text);
}

// The meaning of a letter depends on its neighbours. A run of one or two m is minutes after an
// hour or before a second, and months otherwise: in "h mm mm" the first run follows the hour and
// becomes Minute, the second becomes Month. A run of three is a Month even right after an hour, as
// "h mmm" shows.
TEST(FormatCodeTokens, AnalysedTokensOfCodes) {
  struct Case {
    std::string code;
    SectionKind kind;
    std::vector<T> tokens;
  };
  const T colon = T::literal(":");
  // One token can settle the kind of the whole section and change the others. In "0E0" no sign
  // follows the E, so it is read as a four-digit year, the section becomes DateTime and both zeros
  // turn into literals. "0E+0" has the sign and stays a Number. In "E-0" no digit stands before
  // the E, so "E-" is plain text. A General section drops the '@' but keeps the space before it.
  const std::vector<Case> cases = {
      {"h:mm", SectionKind::DateTime, {T::date_time(DatePart::Hour, 1), colon, T::date_time(DatePart::Minute, 2)}},
      {"mm:ss", SectionKind::DateTime, {T::date_time(DatePart::Minute, 2), colon, T::date_time(DatePart::Second, 2)}},
      {"m/d/yy",
       SectionKind::DateTime,
       {T::date_time(DatePart::Month, 1), T::literal("/"), T::date_time(DatePart::Day, 1), T::literal("/"),
        T::date_time(DatePart::Year, 2)}},
      {"h mmm", SectionKind::DateTime, {T::date_time(DatePart::Hour, 1), T::literal(" "), T::date_time(DatePart::Month, 3)}},
      {"[h]:mm", SectionKind::DateTime, {T::date_time(DatePart::ElapsedHours, 1), colon, T::date_time(DatePart::Minute, 2)}},
      {"h mm mm",
       SectionKind::DateTime,
       {T::date_time(DatePart::Hour, 1), T::literal(" "), T::date_time(DatePart::Minute, 2), T::literal(" "),
        T::date_time(DatePart::Month, 2)}},
      {"ss.000", SectionKind::DateTime, {T::date_time(DatePart::Second, 2), T::date_time(DatePart::SubSecond, 3)}},
      {"yyyy.#", SectionKind::DateTime, {T::date_time(DatePart::Year, 4), T::literal(".#")}},
      {"0.00", SectionKind::Number, {T::digit('0'), T::simple(TokenKind::DecimalPoint), T::digit('0'), T::digit('0')}},
      {"0E0", SectionKind::DateTime, {T::literal("0"), T::date_time(DatePart::Year, 4), T::literal("0")}},
      {"0E+0", SectionKind::Number, {T::digit('0'), T::exponent(true, true), T::digit('0')}},
      {"E-0", SectionKind::Number, {T::literal("E-"), T::digit('0')}},
      {"h AM/PM", SectionKind::DateTime, {T::date_time(DatePart::Hour, 1), T::literal(" "), T::date_time(DatePart::AmPm, 0)}},
      {"h a/P", SectionKind::DateTime, {T::date_time(DatePart::Hour, 1), T::literal(" "), T::am_pm_letters('a', 'P')}},
      {"[mm]:ss", SectionKind::DateTime,
       {T::date_time(DatePart::ElapsedMinutes, 2), colon, T::date_time(DatePart::Second, 2)}},
      {"\"x\"General", SectionKind::General, {T::literal("x"), T::simple(TokenKind::General)}},
      {"General @", SectionKind::General, {T::simple(TokenKind::General), T::literal(" ")}},
      {"\"<\"@\">\"", SectionKind::Text, {T::literal("<"), T::simple(TokenKind::TextPlaceholder), T::literal(">")}},
      {"*-0", SectionKind::Number, {T::fill_char(U'-'), T::digit('0')}},
      {"0*", SectionKind::Number, {T::digit('0')}},     // trailing * dropped
      {"0\\", SectionKind::Number, {T::digit('0')}},    // trailing \ dropped
      {"0_", SectionKind::Number, {T::digit('0')}},     // trailing _ dropped
      {"_(0_)", SectionKind::Number, {T::literal(" "), T::digit('0'), T::literal(" ")}},
      {"0 \"abc", SectionKind::Number, {T::digit('0'), T::literal(" abc")}},  // unterminated quote
      {"[Blue][$-409]0[", SectionKind::Number, {T::digit('0'), T::literal("[")}},
      {"0 Ab", SectionKind::Number, {T::digit('0'), T::literal(" Ab")}},
      {"gen0", SectionKind::DateTime, {T::literal("g"), T::date_time(DatePart::Year, 4), T::literal("n0")}},
      {"General@", SectionKind::General, {T::simple(TokenKind::General)}},
  };
  for (const Case& c : cases) {
    SharedNumberFormat f = parse_number_format(c.code);
    const FormatSection s = first_section(f);
    EXPECT_EQ(s.kind, c.kind) << c.code;
    EXPECT_EQ(s.tokens, c.tokens) << c.code;
  }
}

// The place of a comma decides its effect. Between integer digits it turns on grouping, and after
// the last digit each one adds to scale_commas; in both cases it leaves the token list. "#,##0,"
// has one of each, giving grouping and a scale of 1. A comma before the first digit or between
// decimals stays as a literal, and the one before the exponent in "0.0,E+0" disappears without
// effect.
TEST(FormatCodeTokens, NumberSectionFlags) {
  struct Case {
    std::string code;
    bool grouping;
    std::uint32_t scale;
    std::uint32_t percent;
    bool scientific;
    bool fraction;
    std::vector<T> tokens;
  };
  const T d0 = T::digit('0'), dh = T::digit('#'), dq = T::digit('?');
  const T point = T::simple(TokenKind::DecimalPoint);
  // A slash makes a fraction when digit placeholders stand before it and a placeholder or a fixed
  // number after it. "# ?/8" stores 8 as a denominator token, while the 0 in "# ?/0" is a
  // placeholder. In "1/2" there is no placeholder, and in "0.5/4" and "0E+0/0" a decimal point or
  // an exponent came first, so those slashes are literals.
  const std::vector<Case> cases = {
      {"#,##0", true, 0, 0, false, false, {dh, dh, dh, d0}},
      {"#,##0,", true, 1, 0, false, false, {dh, dh, dh, d0}},
      {"0.0,,", false, 2, 0, false, false, {d0, point, d0}},
      {",0", false, 0, 0, false, false, {T::literal(","), d0}},
      {"0.0,0", false, 0, 0, false, false, {d0, point, d0, T::literal(","), d0}},
      {"0,0E+0", true, 0, 0, true, false, {d0, d0, T::exponent(true, true), d0}},
      {"0.0,E+0", false, 0, 0, true, false, {d0, point, d0, T::exponent(true, true), d0}},
      {"0%%", false, 0, 2, false, false, {d0, T::simple(TokenKind::Percent), T::simple(TokenKind::Percent)}},
      {"0.0.0", false, 0, 0, false, false, {d0, point, d0, T::literal("."), d0}},
      {"# ?/?", false, 0, 0, false, true, {dh, T::literal(" "), dq, T::simple(TokenKind::Slash), dq}},
      {"# ?/8", false, 0, 0, false, true, {dh, T::literal(" "), dq, T::simple(TokenKind::Slash), T::denominator("8")}},
      {"# ?/0", false, 0, 0, false, true, {dh, T::literal(" "), dq, T::simple(TokenKind::Slash), d0}},
      {"1/2", false, 0, 0, false, false, {T::literal("1/2")}},
      {"0.5/4", false, 0, 0, false, false, {d0, point, T::literal("5/4")}},
      {"0/ 0.0", false, 0, 0, false, true, {d0, T::simple(TokenKind::Slash), T::literal(" "), d0, T::literal("."), d0}},
      {"0E+0/0", false, 0, 0, true, false, {d0, T::exponent(true, true), d0, T::literal("/"), d0}},
  };
  for (const Case& c : cases) {
    const FormatSection s = first_section(parse_number_format(c.code));
    EXPECT_EQ(s.kind, SectionKind::Number) << c.code;
    EXPECT_EQ(s.grouping, c.grouping) << c.code;
    EXPECT_EQ(s.scale_commas, c.scale) << c.code;
    EXPECT_EQ(s.percent_count, c.percent) << c.code;
    EXPECT_EQ(s.scientific, c.scientific) << c.code;
    EXPECT_EQ(s.fraction, c.fraction) << c.code;
    EXPECT_EQ(s.tokens, c.tokens) << c.code;
  }
  // Digits that are mere literal text do not count as placeholders, whereas '#' does although it
  // may show nothing.
  EXPECT_FALSE(first_section(parse_number_format("1/2")).has_digits);
  EXPECT_TRUE(first_section(parse_number_format("#")).has_digits);
}

// Brackets of the same sort override one another from left to right: "[Red][Blue]" ends as Blue
// and "[>=0][<1]" keeps the second condition. Palette numbers 0 and 57 are refused and 56 is
// accepted. 300 must be refused before it is narrowed to eight bits, where it would wrap to 44 and
// look valid.
TEST(FormatCodeBrackets, ColoursConditionsAndCurrency) {
  struct Case {
    std::string code;
    FormatColor color;
    std::uint8_t index;
    ConditionOp op;
    double value;
    bool currency;
  };
  // A condition needs a finite number, so abc, inf and the overflowing 1e999 leave no condition,
  // yet the bracket is still consumed. Spaces may surround the number but not precede the
  // operator. The currency flag follows a symbol in the shown text, even quoted or escaped; the
  // letters USD do not set it, nor does "[$-409]", which has nothing before its dash.
  const std::vector<Case> cases = {
      {"[Red]0", FormatColor::Red, 0, ConditionOp::None, 0, false},
      {"[YELLOW]0", FormatColor::Yellow, 0, ConditionOp::None, 0, false},
      {"[Color57]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[Color0]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[Color300]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[Color+5]0", FormatColor::Indexed, 5, ConditionOp::None, 0, false},
      {"[color56]0", FormatColor::Indexed, 56, ConditionOp::None, 0, false},
      {"[Red][Blue]0", FormatColor::Blue, 0, ConditionOp::None, 0, false},
      {"[=5]0", FormatColor::None, 0, ConditionOp::Eq, 5, false},
      {"[<>5]0", FormatColor::None, 0, ConditionOp::Ne, 5, false},
      {"[< -2.5 ]0", FormatColor::None, 0, ConditionOp::Lt, -2.5, false},
      {"[<=9999999]0", FormatColor::None, 0, ConditionOp::Le, 9999999, false},
      {"[>1e3]0", FormatColor::None, 0, ConditionOp::Gt, 1000, false},
      {"[>=0][<1]0", FormatColor::None, 0, ConditionOp::Lt, 1, false},
      {"[<abc]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[>1e999]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[>inf]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[ >5]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"[$\xE2\x82\xAC-407] #,##0", FormatColor::None, 0, ConditionOp::None, 0, true},
      {"[$-409]0", FormatColor::None, 0, ConditionOp::None, 0, false},
      {"\\$0", FormatColor::None, 0, ConditionOp::None, 0, true},
      {"\"$\"0", FormatColor::None, 0, ConditionOp::None, 0, true},
      {"\xC2\xA3" "0", FormatColor::None, 0, ConditionOp::None, 0, true},
      {"0 \"USD\"", FormatColor::None, 0, ConditionOp::None, 0, false},
  };
  for (const Case& c : cases) {
    const FormatSection s = first_section(parse_number_format(c.code));
    EXPECT_EQ(s.color, c.color) << c.code;
    EXPECT_EQ(s.color_index, c.index) << c.code;
    EXPECT_EQ(s.condition_op, c.op) << c.code;
    // Where no condition was accepted, the stored value is left unchecked, so nothing may depend
    // on it.
    if (c.op != ConditionOp::None) {
      EXPECT_DOUBLE_EQ(s.condition_value, c.value) << c.code;
    }
    EXPECT_EQ(s.currency, c.currency) << c.code;
  }
  // The currency text of a [$...] bracket is shown; locale codes are dropped.
  EXPECT_EQ(first_section(parse_number_format("[$\xE2\x82\xAC-407] 0")).tokens,
            (std::vector<T>{T::literal("\xE2\x82\xAC "), T::digit('0')}));
  EXPECT_EQ(first_section(parse_number_format("[$-409]0")).tokens, std::vector<T>{T::digit('0')});
}

// Gives the characters a token stands for when it is shown as plain text. Tokens whose output
// depends on the value, such as date parts, General and '@', give an empty string, as does a fill
// character, which is reported apart from the text.
TEST(FormatCodeTokens, LiteralTextOfTokens) {
  struct Case {
    T token;
    std::string text;
  };
  const std::vector<Case> cases = {
      {T::literal("ab"), "ab"},
      {T::denominator("16"), "16"},
      {T::digit('?'), "?"},
      {T::simple(TokenKind::DecimalPoint), "."},
      {T::simple(TokenKind::Comma), ","},
      {T::simple(TokenKind::Percent), "%"},
      {T::simple(TokenKind::Slash), "/"},
      {T::exponent(true, true), "E+"},
      {T::exponent(false, false), "e-"},
      {T::fill_char(U'x'), ""},
      {T::simple(TokenKind::TextPlaceholder), ""},
      {T::simple(TokenKind::General), ""},
      {T::date_time(DatePart::Year, 4), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(token_literal_text(c.token), c.text);
}

// A literal joins the token before it if that is a literal too, and a digit in between starts a
// new one. The whole-list comparisons above need this: without it ".#" or " abc" would arrive as
// several tokens.
TEST(FormatCodeTokens, AppendLiteralMerges) {
  std::vector<T> tokens;
  append_literal(tokens, "a");
  append_literal(tokens, "b");
  tokens.push_back(T::digit('0'));
  append_literal(tokens, "c");
  EXPECT_EQ(tokens, (std::vector<T>{T::literal("ab"), T::digit('0'), T::literal("c")}));
}

// Equality must look at the contents of a token as well as its kind. The run "mm" can be Month 2
// or Minute 2, and the parsing tables could not tell a wrong reading from a right one if the two
// compared equal.
TEST(FormatCodeTokens, TokenEquality) {
  EXPECT_EQ(T::am_pm_letters('a', 'p'), T::am_pm_letters('a', 'p'));
  EXPECT_NE(T::am_pm_letters('a', 'p'), T::am_pm_letters('A', 'p'));
  EXPECT_NE(T::date_time(DatePart::Month, 2), T::date_time(DatePart::Minute, 2));
  EXPECT_NE(T::date_time(DatePart::Month, 2), T::date_time(DatePart::Month, 3));
  EXPECT_NE(T::digit('0'), T::digit('#'));
  EXPECT_NE(T::exponent(true, true), T::exponent(true, false));
}

TEST(FormatCodeHostile, OddInputsParseWithoutHarm) {
  // Invalid UTF-8 becomes the replacement character; long runs are capped at 255.
  const FormatSection bad = first_section(parse_number_format("\xFF" "0"));
  EXPECT_EQ(bad.tokens, (std::vector<T>{T::literal("\xEF\xBF\xBD"), T::digit('0')}));

  // Upper and lower case letters continue the same run, so 250 + 50 = 300 letters give one token
  // whose length stops at 255. The tokenizer is called directly because parse_number_format takes
  // a code of 300 characters as General and returns no sections.
  SectionTokens run = tokenize_format_section(std::string(250, 'y') + std::string(50, 'Y'));
  EXPECT_EQ(run.tokens, std::vector<T>{T::date_time(DatePart::Year, 255)});

  std::string many_sections;
  // This has 5000 separators, but the result stays at four entries, so its size does not grow with
  // the input.
  for (int i = 0; i < 5000; ++i) many_sections += "0;";
  EXPECT_EQ(split_format_sections(many_sections).size(), 4u);

  // No bracket is ever closed, so every '[' is ordinary text and the four merge into one literal.
  // The closed but empty "[]" below is consumed and leaves nothing behind.
  const FormatSection brackets = first_section(parse_number_format("[[[[0"));
  EXPECT_EQ(brackets.tokens, (std::vector<T>{T::literal("[[[["), T::digit('0')}));
  EXPECT_EQ(first_section(parse_number_format("[]0")).tokens, std::vector<T>{T::digit('0')});
}

}  // namespace
}  // namespace quorvel::numfmt
