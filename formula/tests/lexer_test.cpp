/*
 * Checks the splitting of formula text into tokens, in the plain and the Spanish notation, and the
 * two ways a token is shown as text. Most lexing cases go through one helper that turns the token
 * list, or the error and its position, into a single string, so a table row can state the whole
 * expected result. Separate tests cover byte offsets, the debug and description texts, token
 * equality, and the character and reference tests that belong to the lexer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/token.hpp"

namespace quorvel::formula {
namespace {

// The debug forms of the tokens, separated by blanks, or "error: <message> @<position>".
std::string lex_text(std::string_view text, bool spanish = false) {
  // The result is either the full token list or one error, so a failed text shows none of the
  // tokens read before the failure.
  auto r = lex_formula(text, spanish);
  if (!r) return "error: " + r.error().message + " @" + std::to_string(r.error().position);
  std::string s;
  for (const Token& t : *r) {
    if (!s.empty()) s += ' ';
    s += token_debug_form(t.kind);
  }
  return s;
}

// `tokens` is the complete expected output of lex_text, which in the error table is the error
// string.
struct LexCase {
  const char* text;
  bool spanish;
  const char* tokens;
};

// How a piece is read depends on what surrounds it. In `1:3` the first number is a Word and the
// second a Number, while in `1:A` the first is a Number. `TRUE(` is a function, `true[x]` a word,
// and a plain `true` a Bool. `food.:B1` keeps the dot in its word, whereas `x.:(` reads it as part
// of a trim operator.
TEST(Lexer, TokensOfTypicalAndTrickyTexts) {
  // Func takes the opening parenthesis with it, so no LParen follows it. In Spanish notation a
  // comma is the decimal sign, and the semicolon between arguments comes out as Comma; inside
  // braces the backslash gives Comma and the semicolon stays Semicolon.
  const LexCase cases[] = {
      {"A1 + B1", false, R"(Word("A1") Space Op("+") Space Word("B1") Eof)"},
      {"SUM(1,2)", false, R"(Func("SUM") Number(1.0) Comma Number(2.0) RParen Eof)"},
      {"SUMA(1,5;2)", true, R"(Func("SUMA") Number(1.5) Comma Number(2.0) RParen Eof)"},
      {"{1\\2;3\\4}", true,
       "LBrace Number(1.0) Comma Number(2.0) Semicolon Number(3.0) Comma Number(4.0) RBrace Eof"},
      {"{1,2;3}", false, "LBrace Number(1.0) Comma Number(2.0) Semicolon Number(3.0) RBrace Eof"},
      {"a;b", false, R"(Word("a") Semicolon Word("b") Eof)"},
      {".5", false, "Number(0.5) Eof"},
      {"1e", false, R"(Number(1.0) Word("e") Eof)"},
      {"1E+3", false, "Number(1000.0) Eof"},
      {"1.5.3", false, "Number(1.5) Number(0.3) Eof"},
      {"1.", false, "Number(1.0) Eof"},
      {"1e-400", false, "Number(0.0) Eof"},
      {"1:3", false, R"(Word("1") Colon Number(3.0) Eof)"},
      {"1.:3", false, R"(Word("1") Trim(Leading) Number(3.0) Eof)"},
      {"1:$3", false, R"(Word("1") Colon Word("$3") Eof)"},
      {"1:A", false, R"(Number(1.0) Colon Word("A") Eof)"},
      {"#ref!", false, "Error(Ref) Eof"},
      {"#REF!A1", false, R"(Error(Ref) Word("A1") Eof)"},
      {"#N/A+#GETTING_DATA", false, R"(Error(NA) Op("+") Error(GettingData) Eof)"},
      {"A1#", false, R"(Word("A1") Op("#") Eof)"},
      {"'O''Brien'!A1", false, R"(Sheet("O'Brien", None) Word("A1") Eof)"},
      {"'Jan:Mar'!B2", false, R"(Sheet("Jan", Some("Mar")) Word("B2") Eof)"},
      {"Jan:Mar!B2", false, R"(Sheet("Jan", Some("Mar")) Word("B2") Eof)"},
      {"''!A1", false, R"(Sheet("", None) Word("A1") Eof)"},
      {"\"\"\"a\"\"b\"\"\"", false, R"(Text("\"a\"b\"") Eof)"},
      {"Table1[[#Headers],[Qty]]", false, R"(Word("Table1") Struct("[#Headers],[Qty]") Eof)"},
      {"[a']b]", false, R"(Struct("a']b") Eof)"},
      {"true", false, "Bool(true) Eof"},
      {"FALSE", false, "Bool(false) Eof"},
      {"TRUE(", false, R"(Func("TRUE") Eof)"},
      {"true[x]", false, R"(Word("true") Struct("x") Eof)"},
      {"A1.:B9", false, R"(Word("A1") Trim(Leading) Word("B9") Eof)"},
      {"A:.C", false, R"(Word("A") Trim(Trailing) Word("C") Eof)"},
      {"A1.:.B9", false, R"(Word("A1") Trim(All) Word("B9") Eof)"},
      {"x.:(", false, R"(Word("x") Trim(Leading) LParen Eof)"},
      {"food.:B1", false, R"(Word("food.") Colon Word("B1") Eof)"},
      {"A:(", false, R"(Word("A") Colon LParen Eof)"},
      {"über", false, R"(Word("über") Eof)"},
      {"<=<>>=<>", false, R"(Op("<=") Op("<>") Op(">=") Op("<>") Eof)"},
      {"a<b>c", false, R"(Word("a") Op("<") Word("b") Op(">") Word("c") Eof)"},
      {"-@%&*/^=", false, R"(Op("-") Op("@") Op("%") Op("&") Op("*") Op("/") Op("^") Op("=") Eof)"},
      {" \t\r\n", false, "Space Eof"},
      {"", false, "Eof"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex_text(c.text, c.spanish), c.tokens) << c.text;
}

TEST(Lexer, OffsetsAreBytesOfTheTextWithoutTheEqualsSign) {
  auto r = lex_formula("SUM(1,2)", false);
  ASSERT_TRUE(r.ok());
  // The six tokens are `SUM(`, 1, the comma, 2, `)` and Eof. The assertion stops the test before
  // the indexing below could run past the end.
  ASSERT_EQ(r->size(), 6u);
  EXPECT_EQ((*r)[0].start_offset, 0u);
  EXPECT_EQ((*r)[0].end_offset, 4u);
  EXPECT_EQ((*r)[1].start_offset, 4u);
  // Eof has no width: it starts and ends at 8, the length of the text.
  EXPECT_EQ((*r)[5].start_offset, 8u);
  EXPECT_EQ((*r)[5].end_offset, 8u);

  auto u = lex_formula("über+1", false);  // "ü" is two bytes
  ASSERT_TRUE(u.ok());
  // Four characters take five bytes here, so the plus sign starts at byte 5.
  EXPECT_EQ((*u)[0].end_offset, 5u);
  EXPECT_EQ((*u)[1].start_offset, 5u);
}

TEST(Lexer, Errors) {
  // An unterminated piece is reported at its opening mark, but a missing `!` at the place where it
  // was expected, just after the closing apostrophe. A `#` after a blank is read as the start of
  // an error literal, unlike the operator in `A1#`. The invalid byte \xff is shown as the
  // replacement character U+FFFD.
  const LexCase cases[] = {
      {"1+\"abc", false, "error: unterminated text @2"},
      {"#CIRC!", false, "error: unknown error literal @0"},
      {"#", false, "error: unknown error literal @0"},
      {"A1 #", false, "error: unknown error literal @3"},
      {"1+'abc", false, "error: unterminated sheet name @2"},
      {"'abc'", false, "error: expected ! after sheet name @5"},
      {"'abc'x", false, "error: expected ! after sheet name @5"},
      {"[a", false, "error: unbalanced [ @0"},
      {"x[a'", false, "error: unbalanced [ @1"},
      {"\xe2\x82\xac", false, "error: unexpected character `\xe2\x82\xac` @0"},
      {"A1\xc2\xa0+1", false, "error: unexpected character `\xc2\xa0` @2"},
      {"1!", false, "error: unexpected character `!` @1"},
      {"~", false, "error: unexpected character `~` @0"},
      {"SUMA(A1,B1)", true, "error: unexpected character `,` @7"},
      {"\xff", false, "error: unexpected character `\xef\xbf\xbd` @0"},
      // A literal beyond the largest number is refused rather than read as infinity.
      {"1E999", false, "error: number is too large @0"},
      {"2*123456789e301", false, "error: number is too large @2"},
      {"0.1e310", false, "error: number is too large @0"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex_text(c.text, c.spanish), c.tokens) << c.text;
}

TEST(Lexer, DebugFormsAndDescriptions) {
  // One token is reused for all the rows below; just its number changes.
  TokenKind n = TokenKind::of(TokenType::Number);
  // Whole numbers keep a ".0". The exponent form appears at 1e16 and at 1.5e-5, while 1e15 and
  // 0.0001 are still written out.
  const std::pair<double, const char*> numbers[] = {
      {1, "Number(1.0)"},        {2.5, "Number(2.5)"},          {1e16, "Number(1e16)"},
      {1.5e-5, "Number(1.5e-5)"}, {0.0001, "Number(0.0001)"},   {1e15, "Number(1000000000000000.0)"},
      {0, "Number(0.0)"},        {123.456, "Number(123.456)"}, {2.5e300, "Number(2.5e300)"},
  };
  for (const auto& [v, text] : numbers) {
    n.number = v;
    EXPECT_EQ(token_debug_form(n), text);
  }
  EXPECT_EQ(token_debug_form(TokenKind::with_text(TokenType::Word, "a\"b\\c\td\r\n\x01")),
            R"(Word("a\"b\\c\td\r\n\u{1}"))");
  EXPECT_EQ(token_description(TokenKind::of(TokenType::RParen)), "`)`");
  EXPECT_EQ(token_description(TokenKind::of(TokenType::Comma)), "`,`");
  EXPECT_EQ(token_description(TokenKind::of(TokenType::Eof)), "end of formula");
}

// Parse messages show each token as written, never the lexer's names for its kinds.
TEST(Lexer, TokenDescriptionShowsTheWrittenText) {
  // with_text fills in the text alone, so the other payloads are set field by field.
  TokenKind number = TokenKind::of(TokenType::Number);
  number.number = 2.5;
  TokenKind boolean = TokenKind::of(TokenType::Bool);
  boolean.boolean = true;
  TokenKind error = TokenKind::of(TokenType::Error);
  error.error = core::ErrorKind::Ref;
  TokenKind trim = TokenKind::of(TokenType::Trim);
  trim.trim = TrimKind::Trailing;
  TokenKind span = TokenKind::with_text(TokenType::Sheet, "Jan");
  span.last_sheet = "Mar";
  // The written form is rebuilt from the payload: SUM gets back the parenthesis its token took in,
  // a text gets its quotes with inner ones doubled, and a sheet gets its `!`. A trailing trim is
  // written `:.`.
  const std::pair<TokenKind, const char*> cases[] = {
      {TokenKind::with_text(TokenType::Op, "#"), "`#`"},
      {TokenKind::of(TokenType::LParen), "`(`"},
      {TokenKind::of(TokenType::RBrace), "`}`"},
      {TokenKind::of(TokenType::Semicolon), "`;`"},
      {TokenKind::of(TokenType::Colon), "`:`"},
      {TokenKind::with_text(TokenType::Word, "Total"), "`Total`"},
      {TokenKind::with_text(TokenType::Func, "SUM"), "`SUM(`"},
      {TokenKind::with_text(TokenType::Struct, "Qty"), "`[Qty]`"},
      {TokenKind::with_text(TokenType::Text, "a\"b"), "`\"a\"\"b\"`"},
      {TokenKind::with_text(TokenType::Sheet, "Data"), "`Data!`"},
      {span, "`Jan:Mar!`"},
      {number, "`2.5`"},
      {boolean, "`TRUE`"},
      {error, "`#REF!`"},
      {trim, "`:.`"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(token_description(kind), text) << token_debug_form(kind);
}

TEST(Lexer, KindEqualityIgnoresOffsetsAndComparesPayloads) {
  TokenKind a = TokenKind::of(TokenType::Sheet);
  a.text = "Jan";
  TokenKind b = a;
  // Two Sheet tokens with the same name differ as soon as one has a last sheet, so Jan and Jan:Mar
  // are not equal.
  EXPECT_EQ(a, b);
  b.last_sheet = "Mar";
  EXPECT_NE(a, b);
  EXPECT_NE(TokenKind::with_text(TokenType::Op, "%"), TokenKind::with_text(TokenType::Op, "#"));
  // The same text under another token type is a different kind.
  EXPECT_NE(TokenKind::with_text(TokenType::Word, "x"), TokenKind::with_text(TokenType::Func, "x"));
  EXPECT_EQ(TokenKind::of(TokenType::Eof), TokenKind::of(TokenType::Eof));
}

TEST(Lexer, IdentifierCharacters) {
  // Beyond ASCII, letters, digits of other scripts, Roman numeral signs and fractions such as
  // U+00BD are accepted.
  for (char32_t c : {U'a', U'Z', U'5', U'$', U'.', U'?', U'\\', U'_', U'\u00fc', U'\u0661', U'\u2167', U'\u00bd', U'\u4e2d'})
    EXPECT_TRUE(is_formula_ident_char(c)) << static_cast<unsigned>(c);
  // The no-break space and the euro sign are refused here, in line with the unexpected character
  // errors above.
  for (char32_t c : {U'!', U' ', U'\u00a0', U'\u20ac', U'#', U':', U'\'', U'\ufffd'})
    EXPECT_FALSE(is_formula_ident_char(c)) << static_cast<unsigned>(c);
}

TEST(Lexer, CellOrLineReferenceShapes) {
  // The test is of shape alone: up to three letters and digits, each part with an optional dollar
  // sign. ZZZ9999999 passes although it lies beyond XFD1048576, the last cell of the grid.
  for (const char* s : {"A", "$AB", "A1", "$A$1", "12", "$7", "XFD1048576", "ZZZ9999999"}) EXPECT_TRUE(is_cell_or_line_ref(s)) << s;
  // Four letters, a dollar sign with nothing after it, a doubled dollar sign and digits before
  // letters all fail.
  for (const char* s : {"ABCD1", "A$", "$", "", "A1B", "$$1", "1A"}) EXPECT_FALSE(is_cell_or_line_ref(s)) << s;
}

}  // namespace
}  // namespace quorvel::formula
