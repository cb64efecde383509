/*
 * Turns the magnitude of a number into text by the tokens of one numeric section. The value is
 * first scaled for percent signs and thousands commas, then takes either the fraction path or the
 * path shared by decimal and scientific forms. Both paths sort the digit placeholders by role into
 * lists of token indexes, obtain rounded digits and store text per token index; assemble then
 * joins the pieces in token order. The working storage belongs to the thread and is reset by each
 * RenderState, so two of them must not be in use at once on one thread.
 */
#include "numfmt/number_section.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "numfmt/general.hpp"

namespace quorvel::numfmt {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// 10^0 .. 10^308, each the double nearest to the exact power.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    char buf[8] = {'1', 'e'};
    for (int i = 0; i < 309; ++i) {
      auto r = std::to_chars(buf + 2, buf + sizeof buf, i);
      // Parsing the text "1e<i>" rounds each power once, whereas repeated multiplication by ten
      // would pile up rounding errors.
      std::from_chars(buf, r.ptr, t[static_cast<std::size_t>(i)]);
    }
    return t;
  }();
  return table;
}

// Applies the section's scaling to a non-negative x: 0.256 with one percent sign becomes 25.6, and
// 1234567 with one scaling comma becomes 1234.567. Scientific sections skip the percent factor.
// The caps on both counts keep the table indexes in range.
double prepare_value(const FormatSection& section, double x) {
  const auto& p10 = powers_of_ten();
  if (section.percent_count > 0 && !section.scientific) {
    x *= p10[2 * std::min<std::uint32_t>(section.percent_count, 20)];
  }
  if (section.scale_commas > 0) {
    std::uint32_t digits = 3 * std::min<std::uint32_t>(section.scale_commas, 110);
    // The table ends at 10^308, but 110 commas ask for 10^330, so large divisions take two steps:
    // 102 commas divide by 10^300 and then by 10^6.
    if (digits > 300) {
      x /= p10[300];
      digits -= 300;
    }
    x /= p10[digits];
  }
  // Multiplying by the percent factor can overflow, and fixed_point_digits shows non-finite input
  // as zeros, so infinity is replaced by the largest finite double. NaN passes through unchanged.
  if (std::isinf(x)) x = std::numeric_limits<double>::max();
  return x;
}

std::string u64_text(std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string int_text(long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::uint64_t round_to_u64(double v) {
  // Written as a negation so that NaN, as well as zero and negative values, gives 0.
  if (!(v > 0)) return 0;
  double r = std::round(v);  // halves away from zero
  // The constant is 2^64. Converting a double that large to a 64-bit integer is undefined, so the
  // result is capped before the cast.
  if (r >= 18446744073709551616.0) return u64_max;
  return static_cast<std::uint64_t>(r);
}

// Sticks at the maximum instead of wrapping, as sat_mul does, so an oversized term in
// best_fraction cannot turn into a small, plausible one.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? u64_max : r;
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? u64_max : r;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string grouped(const std::string& digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever the digits still to come are a multiple of three: "1234567" gets one
    // before index 1 and index 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Working storage of one rendering. Each thread keeps one set and reuses its capacity, so showing
// a cell allocates little beyond the result.
struct Scratch {
  TokenOutputs outputs;
  std::vector<std::string> insertion;  // one per token position 0..n
  std::vector<std::size_t> int_ph, frac_ph, exp_ph, num_ph, den_ph;
  ~Scratch();
};

// Having no destructor, this flag can still be read after the thread's Scratch is destroyed, which
// is how acquire knows not to touch it.
thread_local bool scratch_gone = false;
Scratch::~Scratch() { scratch_gone = true; }

// Ties the token list to cleared per-token storage for one rendering. It holds references only, so
// the tokens must outlive it. `own` is declared before `scratch` because members are initialized
// in declaration order and acquire may put a Scratch into it.
struct RenderState {
  const std::vector<FormatToken>& tokens;
  std::optional<Scratch> own;  // used only while the thread is ending
  Scratch* scratch;
  TokenOutputs& outputs;
  std::vector<std::string>& insertion;

  explicit RenderState(const std::vector<FormatToken>& t)
      : tokens(t), own(), scratch(acquire(own)), outputs(scratch->outputs), insertion(scratch->insertion) {
    const std::size_t n = t.size();
    // The vectors only grow, which keeps the capacity of their strings. Entries past the current
    // token count may hold text from an earlier, longer section, so readers must stay within the n
    // tokens (n + 1 for insertion).
    if (outputs.output.size() < n) outputs.output.resize(n);
    if (outputs.replacement.size() < n) outputs.replacement.resize(n);
    if (insertion.size() < n + 1) insertion.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
      outputs.output[i].clear();
      outputs.replacement[i].reset();
      insertion[i].clear();
    }
    insertion[n].clear();
    for (auto* v : {&scratch->int_ph, &scratch->frac_ph, &scratch->exp_ph, &scratch->num_ph, &scratch->den_ph}) {
      v->clear();
    }
  }
  // `scratch` and the references may point into this object's own `own`, so a copy would refer to
  // the storage of the original.
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;

 private:
  static Scratch* acquire(std::optional<Scratch>& own) {
    if (!scratch_gone) {
      thread_local Scratch shared;
      return &shared;
    }
    return &own.emplace();
  }
};

NumberSectionText assemble(const RenderState& st) {
  NumberSectionText out;
  const auto& tokens = st.tokens;
  out.text.reserve(32);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    out.text += st.insertion[i];
    const FormatToken& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Literal:
        // A replacement that is present but empty hides the literal, while an absent one leaves
        // the token's text in place.
        out.text += st.outputs.replacement[i] ? *st.outputs.replacement[i] : t.text;
        break;
      case TokenKind::Percent:
        out.text.push_back('%');
        break;
      case TokenKind::FillChar:
        // The first fill character wins; fill_at is the byte offset in the text built so far, and
        // the character itself is not written.
        if (!out.fill) {
          out.fill = t.fill;
          out.fill_at = out.text.size();
        }
        break;
      // Commas print nothing at their own position; the separators shown come from
      // place_integer_digits or grouped.
      case TokenKind::Comma:
      case TokenKind::TextPlaceholder:
      case TokenKind::General:
      case TokenKind::DateTime:
        break;
      default:
        out.text += st.outputs.output[i];
        break;
    }
  }
  out.text += st.insertion[tokens.size()];
  return out;
}

// ---- decimal and scientific ---------------------------------------------------------------------

NumberSectionText render_decimal(const FormatSection& section, double x) {
  const auto& tokens = section.tokens;
  const std::size_t n = tokens.size();
  std::size_t point = npos, exponent = npos;
  for (std::size_t i = 0; i < n; ++i) {
    if (tokens[i].kind == TokenKind::DecimalPoint && point == npos) point = i;
    if (tokens[i].kind == TokenKind::Exponent && exponent == npos) exponent = i;
  }
  // The integer part ends at the first point, else at the exponent, else at the end of the tokens.
  const std::size_t int_end = point != npos ? point : (exponent != npos ? exponent : n);
  RenderState st(tokens);
  auto& int_ph = st.scratch->int_ph;
  auto& frac_ph = st.scratch->frac_ph;
  auto& exp_ph = st.scratch->exp_ph;
  for (std::size_t i = 0; i < n; ++i) {
    if (tokens[i].kind != TokenKind::Digit) continue;
    if (i < int_end) {
      int_ph.push_back(i);
    } else if (exponent != npos && i > exponent) {
      exp_ph.push_back(i);
    } else {
      frac_ph.push_back(i);
    }
  }
  const auto nfrac = static_cast<std::uint32_t>(frac_ph.size());

  FixedDigits digits;
  long shown_exponent = 0;
  if (!section.scientific) {
    digits = fixed_point_digits(x, nfrac);
  } else {
    // The exponent moves in steps of the integer placeholder count. With "##0.0E+0" the step is 3,
    // so 12345 (e = 4) gives r = 1 and shows as "12.3E+3".
    const long g = std::max<long>(static_cast<long>(int_ph.size()), 1);
    std::optional<SignificantDigits> sd = significant_digits(x);
    if (!sd) {
      // Zero has no significant digits, so real zeros are supplied for the integer placeholders,
      // '#' included: "##0.0E+0" shows "000.0E+0".
      digits.integer.assign(int_ph.size(), '0');
      digits.fraction.assign(nfrac, '0');
    } else {
      const long e = sd->exponent;
      // The remainder of a negative e is negative or zero in C++, hence the second step: e = -1
      // with g = 3 gives 2, so 0.5 is shown as 500 with exponent -3.
      const long r = ((e % g) + g) % g;
      digits = round_decimal_digits(*sd, static_cast<int>(r), nfrac);
      shown_exponent = e - r;
      // Rounding can add an integer digit: 9.96 in "0.0E+0" becomes "10.0". The exponent then
      // grows by one step and the original digits are rounded again, giving "1.0E+1".
      if (static_cast<long>(digits.integer.size()) > g) {
        shown_exponent += g;
        digits = round_decimal_digits(*sd, static_cast<int>(e - shown_exponent), nfrac);
      }
    }
    if (digits.integer.empty() &&
        std::all_of(digits.fraction.begin(), digits.fraction.end(), [](char c) { return c == '0'; })) {
      shown_exponent = 0;
    }
  }

  NumberSectionText result;
  // Judged on the rounded digits, not on x, so 0.004 in "0.00" counts as zero.
  const bool is_zero = std::all_of(digits.integer.begin(), digits.integer.end(), [](char c) { return c == '0'; }) &&
                       std::all_of(digits.fraction.begin(), digits.fraction.end(), [](char c) { return c == '0'; });

  // Integer part.
  if (!int_ph.empty()) {
    place_integer_digits(tokens, int_ph, digits.integer, section.grouping, false, st.outputs);
  } else if (!digits.integer.empty() && (point != npos || exponent != npos)) {
    // With no integer placeholder the digits go in front of the point or exponent: ".00" shows
    // 12.5 as "12.50". A zero integer part is empty, so 0.5 stays ".50".
    st.insertion[point != npos ? point : exponent] = section.grouping ? grouped(digits.integer) : digits.integer;
  }

  // Fraction part: significant digits, then padding by placeholder.
  std::size_t significant = digits.fraction.find_last_not_of('0');
  significant = significant == std::string::npos ? 0 : significant + 1;
  // Trailing zeros are left to the placeholders: 1.5 in "0.0#?" takes the 5, prints nothing for
  // '#' and a space for '?'.
  for (std::size_t j = 0; j < frac_ph.size(); ++j) {
    std::string& out = st.outputs.output[frac_ph[j]];
    if (j < significant) {
      out.assign(1, digits.fraction[j]);
    } else {
      char ph = tokens[frac_ph[j]].placeholder;
      if (ph == '0') out.assign(1, '0');
      if (ph == '?') out.assign(1, ' ');
    }
  }
  if (point != npos) st.outputs.output[point].assign(1, '.');

  if (exponent != npos) {
    const FormatToken& et = tokens[exponent];
    std::string letter = et.upper ? "E" : "e";
    std::string sign = shown_exponent < 0 ? "-" : (et.plus ? "+" : "");
    std::string exp_digits = int_text(shown_exponent < 0 ? -shown_exponent : shown_exponent);
    if (!exp_ph.empty()) {
      st.outputs.output[exponent] = letter;
      // The sign is attached to the first exponent placeholder, so literal text between the letter
      // and the digits comes before it.
      st.insertion[exp_ph.front()] = sign;
      place_integer_digits(tokens, exp_ph, exp_digits, false, false, st.outputs);
    } else {
      st.outputs.output[exponent] = letter + sign + exp_digits;
    }
  }

  result = assemble(st);
  result.is_zero = is_zero;
  return result;
}

// ---- fractions ----------------------------------------------------------------------------------

struct Ratio {
  std::uint64_t p = 0;
  std::uint64_t q = 1;
};

// Expands x as a continued fraction while the denominator stays within the limit, then tries one
// intermediate fraction. For 3.14159 with a limit of 99 it reaches 22/7; the next denominator,
// 106, is too large, so 3/1 and 22/7 combine with t = 14 into 311/99, which is closer and is
// returned.
Ratio best_fraction(double x, std::uint64_t max_denominator) {
  if (x == 0) return {0, 1};
  if (x >= 1e15) return {round_to_u64(x), 1};
  std::uint64_t p = 1, q = 0, pp = 0, qp = 1;  // current and previous convergents
  double y = x;
  for (int iter = 0; iter < 64; ++iter) {
    double af = std::floor(y);
    // The negated test also stops on NaN and infinity, before the cast to an integer.
    if (!(af <= 1e15)) break;
    const auto a = static_cast<std::uint64_t>(af);
    std::uint64_t np, nq, t;
    if (__builtin_mul_overflow(a, p, &t) || __builtin_add_overflow(t, pp, &np)) break;
    if (__builtin_mul_overflow(a, q, &t) || __builtin_add_overflow(t, qp, &nq)) break;
    if (nq > max_denominator) break;
    pp = p, qp = q, p = np, q = nq;
    double rest = y - af;
    // A remainder this small is taken as rounding noise; inverting it would yield a huge
    // meaningless term, or divide by zero.
    if (rest < 1e-12) break;
    y = 1 / rest;
  }
  // No step was accepted, as happens for NaN, which round_to_u64 turns into 0.
  if (q == 0) return {round_to_u64(x), 1};
  const std::uint64_t t = max_denominator >= qp ? (max_denominator - qp) / q : 0;
  const std::uint64_t sp = sat_add(pp, sat_mul(t, p));
  const std::uint64_t sq = sat_add(qp, sat_mul(t, q));
  if (sq > 0) {
    double kept = std::fabs(x - static_cast<double>(p) / static_cast<double>(q));
    double semi = std::fabs(x - static_cast<double>(sp) / static_cast<double>(sq));
    if (semi < kept) return {sp, sq};
  }
  return {p, q};
}

bool any_placeholder(const std::vector<FormatToken>& tokens, const std::vector<std::size_t>& ph, char c) {
  return std::any_of(ph.begin(), ph.end(), [&](std::size_t i) { return tokens[i].placeholder == c; });
}

NumberSectionText render_fraction(const FormatSection& section, double x) {
  const auto& tokens = section.tokens;
  const std::size_t n = tokens.size();
  std::size_t bar = 0;
  while (bar < n && tokens[bar].kind != TokenKind::Slash) ++bar;
  if (bar == n) return render_decimal(section, x);  // not reached for analysed sections

  // Numerator: the run of placeholders ending at the nearest one before the bar.
  RenderState st(tokens);
  auto& num_ph = st.scratch->num_ph;
  auto& int_ph = st.scratch->int_ph;
  auto& den_ph = st.scratch->den_ph;
  // In "# ?/?" the scan back from the bar finds the '?' as numerator and leaves the '#' to the
  // whole part. Plain "?/?" has no whole part, so 2.5 appears as 5/2.
  std::size_t num_end = bar;
  while (num_end > 0 && tokens[num_end - 1].kind != TokenKind::Digit) --num_end;
  std::size_t num_start = num_end;
  while (num_start > 0 && tokens[num_start - 1].kind == TokenKind::Digit) --num_start;
  for (std::size_t i = num_start; i < num_end; ++i) num_ph.push_back(i);
  for (std::size_t i = 0; i < num_start; ++i) {
    if (tokens[i].kind == TokenKind::Digit) int_ph.push_back(i);
  }

  const bool fixed = bar + 1 < n && tokens[bar + 1].kind == TokenKind::Denominator;
  std::uint64_t fixed_denominator = 1;
  std::size_t den_end = bar;  // last token that belongs to the denominator
  if (fixed) {
    std::uint64_t v = 0;
    for (char c : tokens[bar + 1].text) {
      // Capping after each digit keeps a long denominator from overflowing the accumulator.
      v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(c - '0'), 1000000000);
    }
    // A zero denominator would break the division and remainder below, so 1 takes its place.
    fixed_denominator = v == 0 ? 1 : v;
    den_end = bar + 1;
  } else {
    std::size_t j = bar + 1;
    while (j < n && tokens[j].kind == TokenKind::Literal) ++j;
    while (j < n && tokens[j].kind == TokenKind::Digit) den_ph.push_back(j++);
    if (!den_ph.empty()) den_end = den_ph.back();
  }

  double w = 0;
  if (!int_ph.empty()) {
    w = std::floor(x);
    x -= w;
  }

  Ratio r;
  if (fixed) {
    r = {round_to_u64(x * static_cast<double>(fixed_denominator)), fixed_denominator};
  } else {
    // One placeholder allows denominators up to 9, two up to 99; beyond seven the limit stays at
    // 9999999.
    const std::size_t k = std::clamp<std::size_t>(den_ph.size(), 1, 7);
    std::uint64_t max_den = 1;
    for (std::size_t i = 0; i < k; ++i) max_den *= 10;
    r = best_fraction(x, max_den - 1);
  }
  // Rounding can fill up a whole: 0.99 in "# ?/?" comes back as 1/1, which moves into the whole
  // part and leaves a zero numerator.
  if (!int_ph.empty() && r.p >= r.q) {
    w += static_cast<double>(r.p / r.q);
    r.p %= r.q;
  }

  const std::string int_digits = w >= 1 ? fixed_point_digits(w, 0).integer : std::string();
  const bool numerator_zero_shown = any_placeholder(tokens, num_ph, '0');

  // A whole number drops its fraction unless the numerator contains a '0' placeholder. With "#
  // ?/?" 3 is followed by four spaces, with "# #/#" by nothing, while "# 0/0" shows "3 0/1".
  if (r.p == 0 && !numerator_zero_shown && !int_ph.empty()) {
    place_integer_digits(tokens, int_ph, int_digits, section.grouping, true, st.outputs);
    const bool spaces = any_placeholder(tokens, int_ph, '?') || any_placeholder(tokens, num_ph, '?') ||
                        any_placeholder(tokens, den_ph, '?');
    blank_fraction_tokens(tokens, int_ph.back() + 1, den_end + 1, spaces, st.outputs);
  } else {
    if (!int_ph.empty()) {
      const bool force = int_digits.empty() && r.p == 0 && tokens[int_ph.back()].placeholder != '#';
      place_integer_digits(tokens, int_ph, int_digits, section.grouping, force, st.outputs);
      bool shows_digit = false;
      for (std::size_t i : int_ph) {
        const std::string& o = st.outputs.output[i];
        shows_digit = shows_digit || std::any_of(o.begin(), o.end(), is_ascii_digit);
      }
      // When the whole part shows no digit, the text between it and the numerator is blanked too:
      // 0.5 in "# #/#" gives "1/2" without a leading space.
      if (!shows_digit) {
        const bool spaces = any_placeholder(tokens, int_ph, '?') || any_placeholder(tokens, num_ph, '?');
        blank_fraction_tokens(tokens, int_ph.back() + 1, num_ph.empty() ? bar : num_ph.front(), spaces,
                              st.outputs);
      }
    }
    place_integer_digits(tokens, num_ph, u64_text(r.p), false, true, st.outputs);
    st.outputs.output[bar].assign(1, '/');
    if (fixed) {
      st.outputs.output[bar + 1] = u64_text(fixed_denominator);
    } else if (!den_ph.empty()) {
      std::string den = u64_text(r.q);
      const auto zeros = static_cast<std::size_t>(
          std::count_if(den_ph.begin(), den_ph.end(), [&](std::size_t i) { return tokens[i].placeholder == '0'; }));
      if (zeros > den.size()) den.insert(0, zeros - den.size(), '0');
      // The denominator fills its placeholders from the left and the numerator from the right, so
      // with '?' padding the bars of a column line up.
      for (std::size_t j = 0; j < den_ph.size(); ++j) {
        std::string& out = st.outputs.output[den_ph[j]];
        if (j < den.size()) {
          out = j + 1 == den_ph.size() ? den.substr(j) : den.substr(j, 1);
        } else {
          char ph = tokens[den_ph[j]].placeholder;
          if (ph == '0') out.assign(1, '0');
          if (ph == '?') out.assign(1, ' ');
        }
      }
    }
  }

  NumberSectionText result = assemble(st);
  result.is_zero = false;  // a negative fraction keeps its sign
  return result;
}

}  // namespace

// Hands out digits from the right, one per placeholder, and gives the leftmost all that remain:
// "1234567" over the four placeholders of "#,##0" puts 7, 6 and 5 singly and "1,234" in the first.
// Without placeholders the digits are dropped. force_zero makes the rightmost placeholder show 0
// when there are no digits, even for '#'.
void place_integer_digits(const std::vector<FormatToken>& tokens, const std::vector<std::size_t>& placeholders,
                          const std::string& digits, bool grouping, bool force_zero, TokenOutputs& outputs) {
  std::size_t remaining = digits.size();  // digits[0, remaining) are still to be placed
  std::size_t produced = 0;
  std::string rev;  // produced characters of one placeholder, right to left
  for (std::size_t k = placeholders.size(); k-- > 0;) {
    const std::size_t index = placeholders[k];
    const char ph = tokens[index].placeholder;
    const bool leftmost = k == 0;
    const bool rightmost = k + 1 == placeholders.size();
    rev.clear();
    auto separator = [&](char sep) {
      // Characters are collected in reverse, so a separator pushed before a digit ends up to its
      // right. `produced` counts padding as well, which places the comma in "0,012".
      if (grouping && produced > 0 && produced % 3 == 0) rev.push_back(sep);
    };
    if (remaining > 0) {
      do {
        separator(',');
        rev.push_back(digits[--remaining]);
        ++produced;
      } while (leftmost && remaining > 0);
    } else if (force_zero && rightmost) {
      separator(',');
      rev.push_back('0');
      ++produced;
    } else if (ph == '0') {
      separator(',');
      rev.push_back('0');
      ++produced;
    } else if (ph == '?') {
      // Padding takes a space where a comma would stand, keeping the width of a grouped number.
      separator(' ');
      rev.push_back(' ');
      ++produced;
    }
    outputs.output[index].assign(rev.rbegin(), rev.rend());
  }
}

// Blanks the tokens in [from, to), either with as many spaces as they have characters or with
// nothing. Literals need `replacement` because assemble does not read `output` for them.
void blank_fraction_tokens(const std::vector<FormatToken>& tokens, std::size_t from, std::size_t to,
                           bool with_spaces, TokenOutputs& outputs) {
  to = std::min(to, tokens.size());
  for (std::size_t i = from; i < to; ++i) {
    const FormatToken& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Literal:
      case TokenKind::Denominator: {
        // Counting code points rather than bytes gives a multi-byte character a single space.
        std::string blank = with_spaces ? std::string(count_characters(t.text), ' ') : std::string();
        if (t.kind == TokenKind::Literal) {
          outputs.replacement[i] = std::move(blank);
        } else {
          outputs.output[i] = std::move(blank);
        }
        break;
      }
      case TokenKind::Digit:
      case TokenKind::Slash:
        outputs.output[i].assign(with_spaces ? 1 : 0, ' ');
        break;
      default:
        break;
    }
  }
}

// The sign is discarded here, so showing a minus is up to the caller.
NumberSectionText render_number_section(const FormatSection& section, double x) {
  x = prepare_value(section, std::fabs(x));
  if (section.fraction) return render_fraction(section, x);
  return render_decimal(section, x);
}

}  // namespace quorvel::numfmt
