/*
 * Turns a number format code into a NumberFormat whose sections hold typed tokens, ready for a
 * formatter to walk. parse_number_format first sets general codes aside, then cuts the code at its
 * semicolons, and each piece goes through tokenize_format_section and build_format_section. The
 * tokenizer looks at characters with little context; the builder picks the section's kind and
 * settles what depends on neighbours, such as month or minute, grouping or scaling comma, fraction
 * bar or plain slash. Tokens that have no role in the chosen kind are turned back into literal
 * text, and append_literal joins neighbouring literals throughout.
 */
#include "numfmt/format_code.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "core/dates.hpp"
#include "core/text.hpp"

namespace quorvel::numfmt {

// ---- tokens -------------------------------------------------------------------------------------

FormatToken FormatToken::literal(std::string text) {
  FormatToken t;
  t.kind = TokenKind::Literal;
  t.text = std::move(text);
  return t;
}

FormatToken FormatToken::digit(char placeholder) {
  FormatToken t;
  t.kind = TokenKind::Digit;
  t.placeholder = placeholder;
  return t;
}

FormatToken FormatToken::simple(TokenKind kind) {
  FormatToken t;
  t.kind = kind;
  return t;
}

FormatToken FormatToken::exponent(bool upper, bool plus) {
  FormatToken t;
  t.kind = TokenKind::Exponent;
  t.upper = upper;
  t.plus = plus;
  return t;
}

FormatToken FormatToken::denominator(std::string digits) {
  FormatToken t;
  t.kind = TokenKind::Denominator;
  t.text = std::move(digits);
  return t;
}

FormatToken FormatToken::fill_char(char32_t c) {
  FormatToken t;
  t.kind = TokenKind::FillChar;
  t.fill = c;
  return t;
}

FormatToken FormatToken::date_time(DatePart part, std::uint8_t count) {
  FormatToken t;
  t.kind = TokenKind::DateTime;
  t.part = part;
  t.count = count;
  return t;
}

FormatToken FormatToken::am_pm_letters(char am, char pm) {
  // The letters are kept as typed, so a/P and A/P give different tokens. They have their own part
  // because AmPm carries no letters.
  FormatToken t;
  t.kind = TokenKind::DateTime;
  t.part = DatePart::AmPmLetters;
  t.am_letter = am;
  t.pm_letter = pm;
  return t;
}

bool operator==(const FormatToken& a, const FormatToken& b) {
  // Only the fields that the kind uses are compared; the rest are ignored. A new field on a token
  // has to be added to its case here, or tokens that differ in it will compare equal.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Literal:
    case TokenKind::Denominator:
      return a.text == b.text;
    case TokenKind::Digit:
      return a.placeholder == b.placeholder;
    case TokenKind::Exponent:
      return a.upper == b.upper && a.plus == b.plus;
    case TokenKind::FillChar:
      return a.fill == b.fill;
    case TokenKind::DateTime:
      if (a.part != b.part) return false;
      if (a.part == DatePart::AmPmLetters) return a.am_letter == b.am_letter && a.pm_letter == b.pm_letter;
      return a.count == b.count;
    default:
      return true;
  }
}

// Extends a trailing literal instead of adding another, so a list built through it has no two
// literals side by side. Empty text adds nothing, which callers rely on when a token has no
// literal form.
void append_literal(std::vector<FormatToken>& tokens, std::string_view text) {
  if (text.empty()) return;
  if (!tokens.empty() && tokens.back().kind == TokenKind::Literal) {
    tokens.back().text.append(text);
  } else {
    tokens.push_back(FormatToken::literal(std::string(text)));
  }
}

// Gives the text a token falls back to when its section has no use for it. Kinds without such a
// form give an empty string, so an @ in a General section disappears once append_literal gets it.
std::string token_literal_text(const FormatToken& token) {
  switch (token.kind) {
    case TokenKind::Literal:
    case TokenKind::Denominator:
      return token.text;
    case TokenKind::Digit:
      return std::string(1, token.placeholder);
    case TokenKind::DecimalPoint:
      return ".";
    case TokenKind::Comma:
      return ",";
    case TokenKind::Percent:
      return "%";
    case TokenKind::Slash:
      return "/";
    case TokenKind::Exponent:
      return std::string(token.upper ? "E" : "e") + (token.plus ? "+" : "-");
    default:
      return {};
  }
}

// ---- helpers ------------------------------------------------------------------------------------

namespace {


// This list only decides the currency flag. A symbol outside it is still shown as literal text.
bool is_currency_symbol(char32_t c) {
  switch (c) {
    case U'$':
    case U'\u00A2':  // cent
    case U'\u00A3':  // pound
    case U'\u00A5':  // yen
    case U'\u0E3F':  // baht
    case U'\u20A9':  // won
    case U'\u20AA':  // new shekel
    case U'\u20AB':  // dong
    case U'\u20AC':  // euro
    case U'\u20B9':  // rupee
    case U'\u20BD':  // rouble
      return true;
    default:
      return false;
  }
}

bool contains_currency_symbol(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // decode_utf8 moves pos past the character it reads, and that is what advances the loop.
    if (is_currency_symbol(core::decode_utf8(text, pos))) return true;
  }
  return false;
}

// Appends one code point as literal text and reports whether it was a currency symbol.
bool append_char_literal(std::vector<FormatToken>& tokens, char32_t c) {
  std::string s;
  core::append_utf8(s, c);
  append_literal(tokens, s);
  return is_currency_symbol(c);
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view lower_word) {
  // The first test protects the unsigned subtraction in the second, which would wrap if at lay
  // past the end.
  if (at > text.size() || text.size() - at < lower_word.size()) return false;
  return core::equals_ascii_nocase(text.substr(at, lower_word.size()), lower_word);
}

// Token counts are 8 bits wide; a run of 300 letters is stored as 255 rather than wrapping to 44.
std::uint8_t clamp_count(std::size_t n) { return static_cast<std::uint8_t>(n > 255 ? 255 : n); }

// What the content of one [...] bracket says.
void apply_bracket(std::string_view content, SectionTokens& out) {
  const std::string lower = core::ascii_lower(content);

  // The position in this array is cast to FormatColor, so the names must stay in the order of the
  // enumerators.
  static constexpr std::array<std::string_view, 8> colour_names = {"black", "blue",  "cyan",  "green",
                                                                   "magenta", "red", "white", "yellow"};
  for (std::size_t i = 0; i < colour_names.size(); ++i) {
    if (lower == colour_names[i]) {
      out.color = static_cast<FormatColor>(i);
      out.color_index = 0;
      return;
    }
  }

  // Accepts color1 to color56 in either letter case with an optional plus sign, so [Color12] and
  // [color+12] both give 12. Anything else, such as [Color0], [Color57] or a space before the
  // number, falls through and has no effect.
  if (lower.size() > 5 && lower.compare(0, 5, "color") == 0) {
    std::string_view num = std::string_view(lower).substr(5);
    if (!num.empty() && num.front() == '+') num.remove_prefix(1);
    bool digits_only = !num.empty();
    unsigned value = 0;
    for (char c : num) {
      if (c < '0' || c > '9') {
        digits_only = false;
        break;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Stopping here also keeps a long run of digits from overflowing value.
      if (value > 255) {
        digits_only = false;  // does not fit in 8 bits
        break;
      }
    }
    if (digits_only && value >= 1 && value <= 56) {
      out.color = FormatColor::Indexed;
      out.color_index = static_cast<std::uint8_t>(value);
      return;
    }
  }

  // The operator must directly follow the bracket: [>5] is a condition, [ >5] is not. It also
  // means trimming cannot empty the text, so reading t[0] below is valid.
  if (!content.empty() && (content[0] == '<' || content[0] == '=' || content[0] == '>')) {
    std::string_view t = core::trim_white_space(content);
    ConditionOp op = ConditionOp::None;
    std::size_t op_len = 1;
    // Two-character operators are tried first; otherwise <=5 would be taken as < with "=5" left
    // over as the number.
    if (t.substr(0, 2) == "<=") {
      op = ConditionOp::Le, op_len = 2;
    } else if (t.substr(0, 2) == ">=") {
      op = ConditionOp::Ge, op_len = 2;
    } else if (t.substr(0, 2) == "<>") {
      op = ConditionOp::Ne, op_len = 2;
    } else if (t[0] == '<') {
      op = ConditionOp::Lt;
    } else if (t[0] == '=') {
      op = ConditionOp::Eq;
    } else {
      op = ConditionOp::Gt;
    }
    std::string_view rest = core::trim_white_space(t.substr(op_len));
    std::optional<double> number = core::read_decimal(rest);
    // read_decimal also knows words such as "inf"; a condition needs digits.
    bool has_digit = false;
    for (char c : rest) has_digit = has_digit || (c >= '0' && c <= '9');
    // Without a usable number the bracket is swallowed and sets nothing. When a section has
    // several valid conditions, the last one wins.
    if (number && has_digit && std::isfinite(*number)) {
      out.condition_op = op;
      out.condition_value = *number;
    }
    return;
  }

  // The symbol runs up to the first hyphen: [$USD-409] adds the literal USD and sets the currency
  // flag, while [$-409] has no symbol and leaves no trace. Text after the dollar sign counts as
  // currency whether or not is_currency_symbol knows it.
  if (!content.empty() && content[0] == '$') {
    std::string_view symbol = content.substr(1);
    symbol = symbol.substr(0, symbol.find('-'));
    if (!symbol.empty()) {
      append_literal(out.tokens, symbol);
      out.currency = true;
    }
    return;
  }

  // Elapsed time needs one letter repeated: [hh] gives ElapsedHours with count 2, while [hm] is
  // ignored.
  if (!lower.empty()) {
    char first = lower[0];
    if (first == 'h' || first == 'm' || first == 's') {
      bool same = true;
      for (char c : lower) same = same && c == first;
      if (same) {
        DatePart part = first == 'h' ? DatePart::ElapsedHours
                        : first == 'm' ? DatePart::ElapsedMinutes
                                       : DatePart::ElapsedSeconds;
        out.tokens.push_back(FormatToken::date_time(part, clamp_count(lower.size())));
        return;
      }
    }
  }
  // Locale and calendar codes, other words and empty brackets mean nothing here.
}

bool is_digit_token(const FormatToken& t) { return t.kind == TokenKind::Digit; }

}  // namespace

// Counts decoded characters, not bytes, so a euro sign counts as one although it takes three
// bytes.
std::size_t count_characters(std::string_view text) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    core::decode_utf8(text, pos);
    ++n;
  }
  return n;
}

bool is_general_code(std::string_view code) {
  std::string_view t = core::trim_white_space(code);
  // Blank codes count as general too. The word general matches in any letter case, checkbox only
  // in lower case.
  if (t.empty() || core::equals_ascii_nocase(t, "general") || t == "checkbox") return true;
  // The byte test is a cheap filter: a character takes at least one byte, so fewer than 256 bytes
  // cannot hold 256 characters.
  return code.size() >= 256 && count_characters(code) >= 256;
}

// ---- splitting ----------------------------------------------------------------------------------

std::vector<std::string_view> split_format_sections(std::string_view code) {
  // The sections are views into code, which has to outlive them. At least one comes back, since
  // even an empty code gives one empty section.
  std::vector<std::string_view> sections;
  // A [ opens a bracket only if some ] comes later; the tokenizer applies the same test to its
  // section.
  const std::size_t last_close = code.rfind(']');
  std::size_t start = 0;
  bool in_quotes = false;
  bool escaped = false;
  std::size_t i = 0;
  while (i < code.size()) {
    char c = code[i];
    if (escaped) {
      escaped = false;
      ++i;
      continue;
    }
    if (in_quotes) {
      if (c == '"') in_quotes = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_quotes = true;
    } else if (c == '*' || c == '\\' || c == '_') {
      escaped = true;
    } else if (c == '[' && last_close != std::string_view::npos && last_close > i) {
      // Jumping past the closing bracket keeps a semicolon inside it from splitting the code. The
      // search succeeds because last_close lies beyond i.
      i = code.find(']', i + 1) + 1;
      continue;
    } else if (c == ';') {
      sections.push_back(code.substr(start, i - start));
      start = i + 1;
      // A fourth semicolon ends the work and the rest is dropped: a;b;c;d;e gives a, b, c and d.
      if (sections.size() == 4) return sections;
    }
    ++i;
  }
  sections.push_back(code.substr(start));
  return sections;
}

// ---- tokenizing ---------------------------------------------------------------------------------

SectionTokens tokenize_format_section(std::string_view text) {
  SectionTokens out;
  // This is the same list apply_bracket appends to, so text and elapsed-time tokens from brackets
  // land in their place among the others.
  auto& tokens = out.tokens;
  const std::size_t last_close = text.rfind(']');
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    const char lc = core::ascii_lower_char(c);
    switch (c) {
      case '"': {
        std::size_t end = text.find('"', i + 1);
        // A quote that is never closed runs to the end of the section.
        if (end == std::string_view::npos) end = n;
        std::string_view quoted = text.substr(i + 1, end - i - 1);
        append_literal(tokens, quoted);
        if (contains_currency_symbol(quoted)) out.currency = true;
        i = end < n ? end + 1 : n;
        continue;
      }
      case '0':
      case '#':
      case '?':
        tokens.push_back(FormatToken::digit(c));
        ++i;
        continue;
      case '.':
        tokens.push_back(FormatToken::simple(TokenKind::DecimalPoint));
        ++i;
        continue;
      case ',':
        tokens.push_back(FormatToken::simple(TokenKind::Comma));
        ++i;
        continue;
      case '%':
        tokens.push_back(FormatToken::simple(TokenKind::Percent));
        ++i;
        continue;
      case '@':
        tokens.push_back(FormatToken::simple(TokenKind::TextPlaceholder));
        ++i;
        continue;
      case '/': {
        tokens.push_back(FormatToken::simple(TokenKind::Slash));
        ++i;
        // Only a number that starts with 1 to 9 directly after the slash is a fixed denominator:
        // ?/16 gives Denominator 16, while ?/0 leaves the 0 to become a digit placeholder.
        if (i < n && text[i] >= '1' && text[i] <= '9') {
          std::size_t j = i;
          while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
          tokens.push_back(FormatToken::denominator(std::string(text.substr(i, j - i))));
          i = j;
        }
        continue;
      }
      case '*': {
        ++i;
        // decode_utf8 takes the whole character and advances i. A star at the very end adds no
        // token.
        if (i < n) tokens.push_back(FormatToken::fill_char(core::decode_utf8(text, i)));
        continue;
      }
      case '\\': {
        ++i;
        if (i < n && append_char_literal(tokens, core::decode_utf8(text, i))) out.currency = true;
        continue;
      }
      case '_': {
        ++i;
        if (i < n) {
          // The character after the underscore is read only to step over it; whatever its width,
          // one space stands in for it.
          core::decode_utf8(text, i);
          append_literal(tokens, " ");
        }
        continue;
      }
      case '[': {
        // With a ] further on, the find below cannot fail. A [ that never closes is kept as
        // literal text.
        if (last_close != std::string_view::npos && last_close > i && i + 1 < n) {
          std::size_t close = text.find(']', i + 1);
          apply_bracket(text.substr(i + 1, close - i - 1), out);
          i = close + 1;
        } else {
          append_literal(tokens, "[");
          ++i;
        }
        continue;
      }
      default:
        break;
    }

    if (lc == 'e') {
      // A sign directly after the letter makes an exponent, so 0E+00 is scientific. Otherwise the
      // whole run of e is a four-digit year, and e and eee give the same token.
      if (i + 1 < n && (text[i + 1] == '+' || text[i + 1] == '-')) {
        tokens.push_back(FormatToken::exponent(c == 'E', text[i + 1] == '+'));
        i += 2;
      } else {
        while (i < n && core::ascii_lower_char(text[i]) == 'e') ++i;
        tokens.push_back(FormatToken::date_time(DatePart::Year, 4));
      }
      continue;
    }
    if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      // The run length becomes the count, so yyyy is Year with 4. An m is recorded as Month here;
      // build_date_time decides later whether it means minutes.
      std::size_t j = i;
      while (j < n && core::ascii_lower_char(text[j]) == lc) ++j;
      DatePart part = lc == 'y'   ? DatePart::Year
                      : lc == 'm' ? DatePart::Month
                      : lc == 'd' ? DatePart::Day
                      : lc == 'h' ? DatePart::Hour
                                  : DatePart::Second;
      tokens.push_back(FormatToken::date_time(part, clamp_count(j - i)));
      i = j;
      continue;
    }
    if (lc == 'a') {
      // The short A/P form is tested first and keeps its letters. An a that starts neither form is
      // literal text.
      if (i + 2 < n && text[i + 1] == '/' && core::ascii_lower_char(text[i + 2]) == 'p') {
        tokens.push_back(FormatToken::am_pm_letters(c, text[i + 2]));
        i += 3;
        continue;
      }
      if (starts_with_nocase(text, i + 1, "m/pm")) {
        tokens.push_back(FormatToken::date_time(DatePart::AmPm, 0));
        // Five characters are consumed: the a already matched and the four of m/pm.
        i += 5;
        continue;
      }
      append_literal(tokens, std::string_view(&text[i], 1));
      ++i;
      continue;
    }
    if (lc == 'g' && starts_with_nocase(text, i + 1, "eneral")) {
      tokens.push_back(FormatToken::simple(TokenKind::General));
      i += 7;
      continue;
    }
    // Anything else, currency symbols included, is literal text.
    if (append_char_literal(tokens, core::decode_utf8(text, i))) out.currency = true;
  }
  return out;
}

// ---- building -----------------------------------------------------------------------------------

namespace {

// Keeps fill characters and the section's own placeholder, General or @ depending on keep_general,
// and turns the rest into text. In a General section a 0 is therefore shown as the character 0.
void build_text_or_general(FormatSection& s, std::vector<FormatToken>& raw, bool keep_general) {
  for (FormatToken& t : raw) {
    bool keep = t.kind == TokenKind::FillChar ||
                (keep_general ? t.kind == TokenKind::General : t.kind == TokenKind::TextPlaceholder);
    if (keep) {
      s.tokens.push_back(std::move(t));
    } else {
      append_literal(s.tokens, token_literal_text(t));
    }
  }
}

bool is_hour_like(DatePart p) { return p == DatePart::Hour || p == DatePart::ElapsedHours; }
bool is_second_like(DatePart p) { return p == DatePart::Second || p == DatePart::ElapsedSeconds; }

void build_date_time(FormatSection& s, std::vector<FormatToken>& raw) {
  // A month of one or two letters next to an hour or a second is a minute.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    FormatToken& t = raw[i];
    // Three or more letters are a month name or the like and stay a month whatever stands next to
    // them.
    if (t.kind != TokenKind::DateTime || t.part != DatePart::Month || t.count > 2) continue;
    bool minute = false;
    // The search skips literals and other tokens and judges by the nearest date token alone: in
    // h:mm the colon is passed over and mm becomes minutes, while in yyyy-mm-dd it stays a month.
    for (std::size_t j = i; j-- > 0;) {
      if (raw[j].kind == TokenKind::DateTime) {
        minute = is_hour_like(raw[j].part);
        break;
      }
    }
    // Looking ahead covers mm:ss, where no hour comes first.
    if (!minute) {
      for (std::size_t j = i + 1; j < raw.size(); ++j) {
        if (raw[j].kind == TokenKind::DateTime) {
          minute = is_second_like(raw[j].part);
          break;
        }
      }
    }
    if (minute) t.part = DatePart::Minute;
  }

  for (std::size_t i = 0; i < raw.size(); ++i) {
    FormatToken& t = raw[i];
    switch (t.kind) {
      case TokenKind::DateTime:
      case TokenKind::FillChar:
      case TokenKind::TextPlaceholder:
      case TokenKind::General:
        s.tokens.push_back(std::move(t));
        break;
      case TokenKind::DecimalPoint: {
        // A point followed by zeros is a fraction of a second: ss.00 gives SubSecond with count 2.
        // A point without a zero after it is plain text.
        std::size_t j = i + 1;
        while (j < raw.size() && raw[j].kind == TokenKind::Digit && raw[j].placeholder == '0') ++j;
        if (j > i + 1) {
          s.tokens.push_back(FormatToken::date_time(DatePart::SubSecond, clamp_count(j - i - 1)));
          // The loop's own increment then moves on to the first token after the zeros.
          i = j - 1;
        } else {
          append_literal(s.tokens, ".");
        }
        break;
      }
      default:
        // Digit placeholders, commas, slashes and the like have no role in a date, so they show as
        // typed.
        append_literal(s.tokens, token_literal_text(t));
        break;
    }
  }
}

// Scans the tokens first, because commas and slashes depend on what follows them, then moves them
// into out one by one. Lookups in the main loop go forward only, since earlier tokens may already
// have been moved from.
void build_number(FormatSection& s, std::vector<FormatToken>& raw) {
  const std::size_t n = raw.size();
  // An index of n means none was found.
  std::size_t first_digit = n;
  std::size_t last_exponent = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (raw[i].kind == TokenKind::Digit && first_digit == n) first_digit = i;
    if (raw[i].kind == TokenKind::Exponent) last_exponent = i;
  }
  s.has_digits = first_digit < n;
  bool exponent_after_first_digit = false;
  for (std::size_t i = first_digit; i < n; ++i) {
    if (raw[i].kind == TokenKind::Exponent) exponent_after_first_digit = true;
  }

  // followed[i]: the next token after i that is not a comma is a digit placeholder.
  std::vector<bool> followed(n, false);
  // Walking backwards lets each comma see past the commas after it: in #,##0, the first comma is
  // followed by a digit and the last is not.
  bool next_is_digit = false;
  for (std::size_t i = n; i-- > 0;) {
    followed[i] = next_is_digit;
    if (raw[i].kind != TokenKind::Comma) next_is_digit = raw[i].kind == TokenKind::Digit;
  }

  bool digits_seen = false, point_seen = false, exponent_seen = false, bar_seen = false;
  bool previous_was_bar = false;
  std::vector<FormatToken> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    FormatToken& t = raw[i];
    bool this_is_bar = false;
    switch (t.kind) {
      case TokenKind::Digit:
        digits_seen = true;
        out.push_back(std::move(t));
        break;
      case TokenKind::DecimalPoint:
        // Only the first point before an exponent is the decimal point; later ones are shown as
        // text.
        if (point_seen || exponent_seen) {
          append_literal(out, ".");
        } else {
          point_seen = true;
          out.push_back(std::move(t));
        }
        break;
      case TokenKind::Comma:
        // Between digits and before any point or exponent, a comma asks for grouping; after the
        // last digit each one adds to scale_commas. So #,##0,, has grouping and scale_commas 2.
        // With an exponent after the first digit the non-grouping commas are dropped, and a comma
        // before any digit is text.
        if (digits_seen && followed[i] && !point_seen && !exponent_seen) {
          s.grouping = true;
        } else if (digits_seen && exponent_after_first_digit) {
          // dropped
        } else if (digits_seen && !followed[i]) {
          ++s.scale_commas;
        } else {
          append_literal(out, ",");
        }
        break;
      case TokenKind::Percent:
        // Counted as well as kept, so 0%% has percent_count 2 and still shows both signs.
        ++s.percent_count;
        out.push_back(std::move(t));
        break;
      case TokenKind::Exponent:
        // An exponent needs a digit before it, and only the first one counts; others show as text
        // such as E+.
        if (digits_seen && !exponent_seen) {
          s.scientific = true;
          exponent_seen = true;
          out.push_back(std::move(t));
        } else {
          append_literal(out, token_literal_text(t));
        }
        break;
      case TokenKind::Slash: {
        // A bar needs a denominator after it, either a fixed number or a digit placeholder with
        // only literals between. It also needs digits before it and no earlier point, exponent or
        // bar. # ?/? is a fraction, but the slash in 0.0/0 is text.
        bool next_ok = false;
        if (i + 1 < n && raw[i + 1].kind == TokenKind::Denominator) {
          next_ok = true;
        } else {
          for (std::size_t j = i + 1; j < n; ++j) {
            if (raw[j].kind == TokenKind::Literal) continue;
            next_ok = raw[j].kind == TokenKind::Digit;
            break;
          }
        }
        // The exponent must not come later in the section either; one that lies earlier was
        // already turned into text if no digits preceded it.
        bool after_exponents = last_exponent == n || i > last_exponent;
        if (next_ok && !exponent_seen && digits_seen && !bar_seen && !point_seen && after_exponents) {
          s.fraction = true;
          bar_seen = true;
          point_seen = false;
          exponent_seen = false;
          this_is_bar = true;
          out.push_back(std::move(t));
        } else {
          append_literal(out, "/");
        }
        break;
      }
      case TokenKind::Denominator:
        // A fixed number counts only straight after an accepted bar. Otherwise it rejoins the
        // slash as text, so /16 with no digits before it shows as /16.
        if (previous_was_bar) {
          out.push_back(std::move(t));
        } else {
          append_literal(out, t.text);
        }
        break;
      case TokenKind::Literal:
        append_literal(out, t.text);
        break;
      default:
        out.push_back(std::move(t));
        break;
    }
    previous_was_bar = this_is_bar;
  }

  if (s.fraction) {
    for (FormatToken& t : out) {
      // A fraction has no decimal point. One can only stand after the bar here, because an earlier
      // point would have kept the slash from becoming a bar.
      if (t.kind == TokenKind::DecimalPoint) t = FormatToken::literal(".");
    }
    // Merge literals that the conversion made adjacent.
    for (FormatToken& t : out) {
      if (t.kind == TokenKind::Literal) {
        append_literal(s.tokens, t.text);
      } else {
        s.tokens.push_back(std::move(t));
      }
    }
  } else {
    s.tokens = std::move(out);
  }
}

}  // namespace

// Takes the tokens by value because the builders move them out; the scan for kinds and flags
// therefore has to run before the switch.
FormatSection build_format_section(SectionTokens tokenized) {
  FormatSection s;
  s.condition_value = tokenized.condition_value;
  s.condition_op = tokenized.condition_op;
  s.color = tokenized.color;
  s.color_index = tokenized.color_index;
  s.currency = tokenized.currency;

  bool any_date = false, any_general = false, any_digit = false;
  for (const FormatToken& t : tokenized.tokens) {
    any_date = any_date || t.kind == TokenKind::DateTime;
    any_general = any_general || t.kind == TokenKind::General;
    any_digit = any_digit || is_digit_token(t);
    s.has_text_placeholder = s.has_text_placeholder || t.kind == TokenKind::TextPlaceholder;
    s.has_fill = s.has_fill || t.kind == TokenKind::FillChar;
  }
  // The order sets the priority: any date token wins, then General. An @ makes a text section only
  // when there are no digit placeholders, so 0 @ is a number section, and so is an empty one.
  s.kind = any_date                                ? SectionKind::DateTime
           : any_general                           ? SectionKind::General
           : (!any_digit && s.has_text_placeholder) ? SectionKind::Text
                                                    : SectionKind::Number;

  switch (s.kind) {
    case SectionKind::Text:
      build_text_or_general(s, tokenized.tokens, false);
      break;
    case SectionKind::General:
      build_text_or_general(s, tokenized.tokens, true);
      break;
    case SectionKind::DateTime:
      build_date_time(s, tokenized.tokens);
      break;
    case SectionKind::Number:
      build_number(s, tokenized.tokens);
      break;
  }
  return s;
}

// ---- the whole code -----------------------------------------------------------------------------

SharedNumberFormat parse_number_format(std::string_view code) {
  auto format = std::make_shared<NumberFormat>();
  format->code = std::string(code);
  // A general code gets no sections, so users of the result have to test is_general before looking
  // at them.
  if (is_general_code(code)) {
    format->is_general = true;
    return format;
  }
  for (std::string_view text : split_format_sections(code)) {
    format->sections.push_back(build_format_section(tokenize_format_section(text)));
  }
  const std::size_t n = format->sections.size();
  // With four sections the last is the text section whatever its tokens say, leaving three for
  // numbers.
  if (n == 4) {
    format->has_text_section = true;
    format->text_section_index = 3;
    format->numeric_section_count = 3;
  } else if (format->sections.back().kind == SectionKind::Text) {
    format->has_text_section = true;
    format->text_section_index = n - 1;
    format->numeric_section_count = n - 1;
  } else {
    format->numeric_section_count = n;
  }
  return format;
}

}  // namespace quorvel::numfmt
