#pragma once
// Number-format codes ("#,##0.00", "[Red]0.0%;(0.0%)", "d mmmm yyyy", "@") and their parser.
// Parsing never fails: what means nothing as a format becomes literal text or is dropped, and a
// code that cannot be used at all is General. Parsed formats are immutable and shared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::numfmt {

enum class ConditionOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge, None };

enum class FormatColor : std::uint8_t { Black, Blue, Cyan, Green, Magenta, Red, White, Yellow, Indexed, None };

enum class SectionKind : std::uint8_t { Number, DateTime, Text, General };

enum class DatePart : std::uint8_t {
  Year,
  Month,
  Minute,
  Day,
  Hour,
  Second,
  SubSecond,  // decimal places of seconds; the count is the number of places
  ElapsedHours,
  ElapsedMinutes,
  ElapsedSeconds,
  AmPm,
  AmPmLetters,  // carries the two letters as typed instead of a count
};

enum class TokenKind : std::uint8_t {
  Literal,
  Digit,
  DecimalPoint,
  Comma,
  Percent,
  Exponent,
  Slash,
  Denominator,
  FillChar,
  TextPlaceholder,
  General,
  DateTime,
};

// One token of a section. Only the payload fields of its kind are meaningful:
// Literal and Denominator use `text`; Digit uses `placeholder` ('0', '#' or '?'); FillChar uses
// `fill`; Exponent uses `upper` and `plus`; DateTime uses `part` and `count`, or for AmPmLetters
// `am_letter` and `pm_letter`.
struct FormatToken {
  TokenKind kind = TokenKind::Literal;
  DatePart part = DatePart::Year;
  std::uint8_t count = 0;
  char placeholder = 0;
  char am_letter = 0;
  char pm_letter = 0;
  bool upper = false;
  bool plus = false;
  char32_t fill = 0;
  std::string text;

  static FormatToken literal(std::string text);
  static FormatToken digit(char placeholder);
  static FormatToken simple(TokenKind kind);  // DecimalPoint, Comma, Percent, Slash, TextPlaceholder, General
  static FormatToken exponent(bool upper, bool plus);
  static FormatToken denominator(std::string digits);
  static FormatToken fill_char(char32_t c);
  static FormatToken date_time(DatePart part, std::uint8_t count);
  static FormatToken am_pm_letters(char am, char pm);

  // Equal when kind and payload are equal.
  friend bool operator==(const FormatToken& a, const FormatToken& b);
};

// One ';'-separated part of a code, after analysis.
struct FormatSection {
  std::vector<FormatToken> tokens;
  double condition_value = 0;
  ConditionOp condition_op = ConditionOp::None;
  std::uint32_t scale_commas = 0;   // each divides the shown value by 1000
  std::uint32_t percent_count = 0;  // each multiplies the shown value by 100
  FormatColor color = FormatColor::None;
  std::uint8_t color_index = 0;  // palette number 1..56 for Indexed
  bool grouping = false;
  bool has_text_placeholder = false;
  bool has_digits = false;
  bool scientific = false;
  bool fraction = false;
  bool currency = false;
  bool has_fill = false;
  SectionKind kind = SectionKind::Number;
};

struct NumberFormat {
  bool has_text_section = false;
  std::size_t text_section_index = 0;  // meaningful only when has_text_section
  std::string code;                    // exactly as passed in
  std::vector<FormatSection> sections;  // at most four
  std::size_t numeric_section_count = 0;
  bool is_general = false;  // sections is then empty
};

using SharedNumberFormat = std::shared_ptr<const NumberFormat>;

// The result of tokenizing one section: its raw tokens and what its brackets and currency
// symbols said.
struct SectionTokens {
  std::vector<FormatToken> tokens;
  double condition_value = 0;
  ConditionOp condition_op = ConditionOp::None;
  FormatColor color = FormatColor::None;
  std::uint8_t color_index = 0;
  bool currency = false;
};

SharedNumberFormat parse_number_format(std::string_view code);

// The steps of parsing, each usable alone.
std::vector<std::string_view> split_format_sections(std::string_view code);
SectionTokens tokenize_format_section(std::string_view text);
FormatSection build_format_section(SectionTokens tokenized);
void append_literal(std::vector<FormatToken>& tokens, std::string_view text);
// The text a token stands for when shown literally ("" for tokens that have none).
std::string token_literal_text(const FormatToken& token);

// Whether a code counts as General before any parsing (blank, "general" in any case, "checkbox",
// or too long to be used).
bool is_general_code(std::string_view code);
// The number of code points of UTF-8 text (an invalid byte counts as one).
std::size_t count_characters(std::string_view text);

}  // namespace quorvel::numfmt
