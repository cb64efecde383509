/*
 * Measures text set in the standard fonts, picks a font family from a font's name and breaks text
 * into lines that fit a width. Lookups go through tables built at compile time, in which most
 * Latin-1 characters borrow the width of a similar ASCII character. Text is summed in whole
 * thousandths of an em and turned into points only when a width is returned or compared, so
 * wrapping can add and subtract widths without rounding drift. Nothing here keeps state between
 * calls, but the table path and the single-character path must agree on each character, because
 * wrapping mixes the two.
 */
#include "pdf/fonts.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/text.hpp"

namespace quorvel::pdf {

namespace {

// Advance widths of U+0020 to U+007E in 1/1000 em, from the core-font metrics; U+0027 is the
// straight quote and U+0060 the grave accent, as WinAnsiEncoding has them.
constexpr std::array<std::uint16_t, 95> HELVETICA = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  //
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  //
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  //
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  //
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
};
constexpr std::array<std::uint16_t, 95> HELVETICA_BOLD = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  //
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  //
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  //
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  //
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  //
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
};
constexpr std::array<std::uint16_t, 95> TIMES_ROMAN = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278,  //
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444,  //
    921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,  //
    556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500,  //
    333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,  //
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541,
};
constexpr std::array<std::uint16_t, 95> TIMES_BOLD = {
    250, 333, 555, 500, 500, 1000, 833, 278,  333, 333, 500, 570, 250, 333, 250, 278,  //
    500, 500, 500, 500, 500, 500,  500, 500,  500, 500, 333, 333, 570, 570, 570, 500,  //
    930, 722, 667, 722, 722, 667,  611, 778,  778, 389, 500, 778, 667, 944, 722, 778,  //
    611, 778, 722, 556, 667, 722,  722, 1000, 722, 722, 667, 333, 278, 333, 581, 500,  //
    333, 500, 556, 444, 556, 444,  333, 500,  556, 278, 333, 556, 278, 833, 556, 500,  //
    556, 556, 444, 389, 333, 556,  500, 722,  500, 500, 444, 394, 220, 394, 520,
};

constexpr std::uint16_t COURIER_WIDTH = 600;
constexpr std::uint16_t WIDE_WIDTH = 1000;

// The measuring kinds: the four tables, then Courier.
enum Metrics { HelveticaMetrics, HelveticaBoldMetrics, TimesMetrics, TimesBoldMetrics, CourierMetrics };

// Reads the font's index as family times four plus style: family 1 is Times, 2 is Courier,
// anything else Helvetica, and an odd index takes the bold table. Index 5 is family 1 and odd, so
// TimesBoldMetrics; index 7 shares that table.
constexpr Metrics metrics_of(StandardFont font) {
  const std::size_t index = font_index(font) % STANDARD_FONT_COUNT;
  const std::size_t family = index / 4;
  if (family == 2) return CourierMetrics;
  const bool bold = index % 2 == 1;
  if (family == 1) return bold ? TimesBoldMetrics : TimesMetrics;
  return bold ? HelveticaBoldMetrics : HelveticaMetrics;
}

// Indexed by Metrics, so the order must follow the first four enumerators. Courier has no entry
// and has to be handled before a lookup here.
constexpr std::array<const std::array<std::uint16_t, 95>*, 4> TABLES = {&HELVETICA, &HELVETICA_BOLD, &TIMES_ROMAN,
                                                                        &TIMES_BOLD};

// The width of a character without a look-alike: other scripts, control characters, a tab.
constexpr std::uint16_t other_width(Metrics m) {
  return m == CourierMetrics ? COURIER_WIDTH : (m == TimesMetrics || m == TimesBoldMetrics) ? 500 : 556;
}

// The widths of the bytes below 0x80 for each kind, so ASCII text is one lookup a character.
using AsciiWidths = std::array<std::uint16_t, 128>;
constexpr std::array<AsciiWidths, 5> make_ascii_widths() {
  std::array<AsciiWidths, 5> all{};
  for (int m = 0; m < 5; ++m) {
    for (int b = 0; b < 128; ++b) {
      // Must come first: CourierMetrics is 4, one past the last entry of TABLES.
      if (m == CourierMetrics) {
        all[m][b] = COURIER_WIDTH;
      } else if (b >= 0x20 && b <= 0x7E) {
        // The advance tables begin at the blank, hence the offset: 'A' is 0x41, entry 33, which is
        // 667 in HELVETICA.
        all[m][b] = (*TABLES[m])[b - 0x20];
      } else {
        all[m][b] = other_width(static_cast<Metrics>(m));
      }
    }
  }
  return all;
}
constexpr std::array<AsciiWidths, 5> ASCII_WIDTHS = make_ascii_widths();

// Look-alikes of U+00A0 to U+00FF; 0 where there is none.
constexpr char LATIN1_FALLBACK[96] = {
    ' ', '!', '0', '0', '0', '0', '|', 0,   0,   0,   '*', '<', 0,   0,   0,   0,    // A0
    '*', 0,   '*', '*', 0,   0,   0,   '.', 0,   '*', '*', '<', 0,   0,   0,   '?',  // B0
    'A', 'A', 'A', 'A', 'A', 'A', 'W', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // C0
    'D', 'N', 'O', 'O', 'O', 'O', 'O', '+', 'O', 'U', 'U', 'U', 'U', 'Y', 'P', 'b',  // D0
    'a', 'a', 'a', 'a', 'a', 'a', 'm', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0
    'o', 'n', 'o', 'o', 'o', 'o', 'o', '+', 'o', 'u', 'u', 'u', 'u', 'y', 'p', 'y',  // F0
};

// The widths of U+0080 to U+00FF for each kind, reached from two-byte UTF-8 without decoding
// through the general path: the look-alike's width, or the width of other characters.
using Latin1Widths = std::array<std::uint16_t, 128>;
// Entry i is for U+0080 + i. U+00C4 is entry 0x44, its look-alike is 'A', and so it measures 667
// in Helvetica. The first 32 entries are control characters, which LATIN1_FALLBACK does not cover.
// ASCII_WIDTHS has to be defined before this runs.
constexpr std::array<Latin1Widths, 5> make_latin1_widths() {
  std::array<Latin1Widths, 5> all{};
  for (int m = 0; m < 5; ++m) {
    for (int i = 0; i < 128; ++i) {
      const char like = i >= 0x20 ? LATIN1_FALLBACK[i - 0x20] : 0;
      all[m][i] = like != 0 ? ASCII_WIDTHS[m][static_cast<unsigned char>(like)] : other_width(static_cast<Metrics>(m));
    }
  }
  return all;
}
constexpr std::array<Latin1Widths, 5> LATIN1_WIDTHS = make_latin1_widths();

// The width of one character by the general path. For U+0080 to U+00FF it must match
// LATIN1_WIDTHS, which holds as long as both take their look-alikes from LATIN1_FALLBACK.
std::uint16_t slow_width(Metrics m, char32_t c) {
  if (m == CourierMetrics) return COURIER_WIDTH;
  if (c < 0x80) return ASCII_WIDTHS[m][c];
  // Em dash, ellipsis, per mille and trademark signs count as a full em; width_fallback_char gives
  // 0 for them, so without this line they would get the width of other characters.
  if (c == 0x2014 || c == 0x2026 || c == 0x2030 || c == 0x2122) return WIDE_WIDTH;
  if (const char like = width_fallback_char(c)) return ASCII_WIDTHS[m][static_cast<unsigned char>(like)];
  return other_width(m);
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

// The look-alike is chosen for its width, not its meaning: the en dash and the euro sign measure
// as a digit, U+0153 as 'm'. ASCII gives 0 too, so a caller tests for it first, as slow_width
// does.
char width_fallback_char(char32_t c) {
  if (c >= 0xA0 && c <= 0xFF) return LATIN1_FALLBACK[c - 0xA0];
  switch (c) {
    case 0x2013:  // en dash
    case 0x20AC:  // euro sign
      return '0';
    case 0x2039:
    case 0x203A:
      return '<';
    case 0x2022:
      return '.';
    case 0x0152:
      return 'W';
    case 0x0153:
      return 'm';
    case 0x0178:
      return 'Y';
    case 0x0160:
      return 'S';
    case 0x0161:
      return 's';
    case 0x017D:
      return 'Z';
    case 0x017E:
      return 'z';
    case 0x2018:
    case 0x2019:
    case 0x201A:
      return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
      return '"';
    default:
      return 0;
  }
}

// Returns the family number metrics_of uses: 0 Helvetica, 1 Times, 2 Courier. The words are
// matched anywhere in the lowered name, so they must be lower case here. Fixed-width words are
// tried first, so a name with both "serif" and "mono" gives 2; an empty or unknown name gives 0.
int pdf_font_family(std::string_view name) {
  const std::string lower = core::ascii_lower(name);
  if (contains_any(lower,
                   {"courier", "consolas", "mono", "menlo", "lucida console", "cousine", "code", "typewriter"})) {
    return 2;
  }
  if (contains_any(lower, {"times", "cambria", "georgia", "garamond", "serif", "book", "palatino", "baskerville",
                           "tinos", "caladea"})) {
    // "serif" is also found in "Sans Serif", so a name holding "sans" goes back to Helvetica.
    return lower.find("sans") == std::string::npos ? 1 : 0;
  }
  return 0;
}

// Entry i is the width of the character 0x20 + i. Courier gives an empty span, which the caller
// must take as a fixed width rather than index.
std::span<const std::uint16_t> pdf_width_table(StandardFont font) {
  const Metrics m = metrics_of(font);
  if (m == CourierMetrics) return {};
  return *TABLES[m];
}

std::uint16_t pdf_char_width(StandardFont font, char32_t c) { return slow_width(metrics_of(font), c); }

std::uint64_t pdf_text_units(StandardFont font, std::string_view text) {
  const Metrics m = metrics_of(font);
  const AsciiWidths& ascii = ASCII_WIDTHS[m];
  std::uint64_t sum = 0;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      sum += ascii[b];
      ++pos;
    } else if ((b == 0xC2 || b == 0xC3) && pos + 1 < size &&
               (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80) {
      // U+0080 to U+00FF.
      sum += LATIN1_WIDTHS[m][((b & 1) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3F)];
      pos += 2;
    } else {
      // Longer sequences and malformed bytes come here. The loop relies on decode_utf8 to move pos
      // forward.
      sum += slow_width(m, core::decode_utf8(text, pos));
    }
  }
  return sum;
}

// Size 12 and 2500 units give 30 points.
float pdf_units_to_points(float size, std::uint64_t units) { return size * static_cast<float>(units) / 1000.0f; }

float pdf_text_width(StandardFont font, float size, std::string_view text) {
  return pdf_units_to_points(size, pdf_text_units(font, text));
}

// Fills lines greedily, paragraph by paragraph. Empty text gives one empty line, and "a\n" gives
// "a" and an empty line. Blanks between words stay inside a line, but those at the start of a
// paragraph or at a break are dropped.
std::vector<std::string> wrap_text_lines(std::string_view text, StandardFont font, float size, float max_width) {
  std::vector<std::string> lines;
  const std::uint64_t blank = pdf_char_width(font, U' ');
  const auto fits = [&](std::uint64_t units) { return pdf_units_to_points(size, units) <= max_width; };
  std::size_t paragraph_start = 0;
  while (true) {
    // Without a further newline find gives npos, which min turns into the end of the text.
    const std::size_t paragraph_end = std::min(text.find('\n', paragraph_start), text.size());
    const std::string_view paragraph = text.substr(paragraph_start, paragraph_end - paragraph_start);
    std::string current;
    std::uint64_t current_units = 0;
    std::size_t word_start = 0;
    while (true) {
      const std::size_t word_end = std::min(paragraph.find(' ', word_start), paragraph.size());
      const std::string_view word = paragraph.substr(word_start, word_end - word_start);
      const std::uint64_t word_units = pdf_text_units(font, word);
      if (!current.empty()) {
        // Adding is exact because a text's width is the plain sum of its characters' widths,
        // without kerning.
        const std::uint64_t candidate = current_units + blank + word_units;
        if (fits(candidate)) {
          current.push_back(' ');
          current.append(word);
          current_units = candidate;
        } else {
          lines.push_back(std::move(current));
          current.assign(word);
          current_units = word_units;
        }
      } else {
        current.assign(word);
        current_units = word_units;
      }
      // A line too wide is cut after the longest head that fits, at least one character; the tail
      // goes on as the current line.
      std::string_view rest = current;
      // In Courier at size 10 with a width of 12, "abcde" is 3000 units, or 30 points: "ab" and
      // "cd" are pushed as lines and "e", at 600 units, stays current.
      while (!fits(current_units)) {
        std::size_t pos = 0;
        std::uint64_t head_units = pdf_char_width(font, core::decode_utf8(rest, pos));
        // Ends the loop when one character alone is wider than the line; otherwise it would never
        // finish.
        if (pos >= rest.size()) break;  // a single character stays whole
        while (pos < rest.size()) {
          std::size_t next = pos;
          const std::uint64_t w = pdf_char_width(font, core::decode_utf8(rest, next));
          if (!fits(head_units + w)) break;
          head_units += w;
          pos = next;
        }
        lines.emplace_back(rest.substr(0, pos));
        rest.remove_prefix(pos);
        // Unsigned, so the head's characters must have been counted in current_units with the same
        // widths, or this would wrap to a huge number.
        current_units -= head_units;
      }
      // rest views current's own buffer, so the tail is copied into a new string before current is
      // replaced.
      if (rest.size() != current.size()) current = std::string(rest);
      // Tested once per word, so a long word that is cut many times can take the count well past
      // the limit. The text still in current is left out of the result.
      if (lines.size() > WRAP_MAX_LINES) return lines;
      if (word_end >= paragraph.size()) break;
      word_start = word_end + 1;
    }
    lines.push_back(std::move(current));
    if (paragraph_end >= text.size()) break;
    paragraph_start = paragraph_end + 1;
  }
  return lines;
}

}  // namespace quorvel::pdf
