/*
 * Checks the text and byte encoders one by one: numbers, single characters, literal and text
 * strings, and run-length data. Tables pair an input with its exact output. Where a table cannot
 * reach far enough, the test works out the answer another way: snprintf for numbers, and a small
 * decoder that must give back what was run-length encoded. The random tests use fixed seeds.
 */
#include "pdf/encoders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quorvel::pdf::encoders_test {

TEST(PdfNumber, RoundsToThreeDecimalsWithoutExponent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Finite values are cut to 10,000,000 either way and rounded to three decimals, halves away from
  // zero: 0.0005 becomes 0.001. NaN and the infinities give 0, and a result of zero loses its
  // sign.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {612, "612"},
      {0.5f, "0.5"},
      {1.0f / 3, "0.333"},
      {2.0004f, "2"},
      {-0.0001f, "0"},
      {1e9f, "10000000"},
      {-1e9f, "-10000000"},
      {nan, "0"},
      {inf, "0"},
      {-inf, "0"},
      {-3, "-3"},
      {-0.25f, "-0.25"},
      {4.0f / 3, "1.333"},
      {0.0005f, "0.001"},
      {-0.0005f, "-0.001"},
      {-0.0f, "0"},
      {0.1f, "0.1"},
      {2.5f, "2.5"},
      {691.99f, "691.99"},
      {1e-30f, "0"},
      {9999999.0f, "9999999"},
      {12345.678f, "12345.678"},
      {0.999f, "0.999"},
      {0.9996f, "1"},
      {std::numeric_limits<float>::denorm_min(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_number(c.value), c.text) << c.value;
}

// The text is what "%.3f" prints of the value rounded in single precision, trailing zeros (and a
// bare point) removed; checked over values of every magnitude.
TEST(PdfNumber, AgreesWithPrintfOverAllMagnitudes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 200'000; ++i) {
    float v;
    // Even rounds take any 32 bits as a float, so NaN, infinities and tiny values can turn up. Odd
    // rounds scale a fraction by 2^-24 to 2^23, where the three decimals matter.
    if (i % 2 == 0) {
      const std::uint32_t b = bits(random);
      std::memcpy(&v, &b, sizeof v);
    } else {
      v = std::ldexp(static_cast<float>(bits(random) % 1'000'000) / 1e6f, static_cast<int>(bits(random) % 48) - 24);
      if (bits(random) % 2) v = -v;
    }
    // Non-finite values are sorted out first, as fmin and fmax ignore a NaN and would return the
    // bound.
    float r = std::isfinite(v) ? std::fmax(-1e7f, std::fmin(v, 1e7f)) : 0.0f;
    r = std::round(r * 1000.0f) / 1000.0f;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.3f", static_cast<double>(r));
    std::string text = expected;
    while (text.back() == '0') text.pop_back();
    // 612.000 has become "612." by now: the point stopped the loop, which keeps the zeros before
    // it. -0.000 is down to "-0" after this step and loses its sign in the next.
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    ASSERT_EQ(pdf_number(v), text) << v;
    ASSERT_LE(text.size(), 12u);
  }
}

TEST(WinAnsi, MapsTheCodePage) {
  const struct {
    char32_t c;
    int byte;
  } cases[] = {
      {U' ', 0x20}, {U'~', 0x7E}, {U'\t', ' '}, {U'\n', '?'},   {0x7F, '?'},   {0x80, '?'},   {0x9F, '?'},
      {0xA0, 0xA0}, {U'é', 0xE9}, {U'ÿ', 0xFF}, {U'€', 0x80},   {U'‚', 0x82},  {U'ƒ', 0x83},  {U'„', 0x84},
      {U'…', 0x85}, {U'†', 0x86}, {U'‡', 0x87}, {U'ˆ', 0x88},   {U'‰', 0x89},  {U'Š', 0x8A},  {U'‹', 0x8B},
      {U'Œ', 0x8C}, {U'Ž', 0x8E}, {U'‘', 0x91}, {U'’', 0x92},   {U'“', 0x93},  {U'”', 0x94},  {U'•', 0x95},
      {U'–', 0x96}, {U'—', 0x97}, {U'˜', 0x98}, {U'™', 0x99},   {U'š', 0x9A},  {U'›', 0x9B},  {U'œ', 0x9C},
      {U'ž', 0x9E}, {U'Ÿ', 0x9F}, {U'中', '?'}, {0x1F600, '?'}, {0xFFFD, '?'}, {0x0100, '?'}, {0, '?'},
  };
  for (const auto& c : cases) EXPECT_EQ(win_ansi_byte(c.c), c.byte) << std::hex << std::uint32_t(c.c);
  // Exactly the 27 characters of 0x80 to 0x9F, and the two printable ranges, have bytes of their own.
  int mapped = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    // A result of '?' means no byte, so the real question mark cannot be told apart and is left
    // out; so is the tab, which borrows the blank's byte. The total is 94 + 96 + 27 = 217.
    if (win_ansi_byte(c) != '?' && c != U'?' && c != U'\t') ++mapped;
  }
  EXPECT_EQ(mapped, (0x7E - 0x20 + 1 - 1) + (0xFF - 0xA0 + 1) + 27);
}

TEST(PdfLiteralString, EscapesAndWritesHighBytesInOctal) {
  // High bytes take three octal digits, so a digit after them is not read as part of the code: €
  // is byte 0x80, written \200, and \2005 is that and a 5.
  const struct {
    const char* text;
    const char* literal;
  } cases[] = {
      {"", "()"},
      {"a(b)\\c", "(a\\(b\\)\\\\c)"},
      {"€5", "(\\2005)"},
      {"é", "(\\351)"},
      {"a\tb", "(a b)"},
      {"中", "(?)"},
      {"(x)", "(\\(x\\))"},
      {"line\nfeed\r", "(line?feed?)"},
      {"\xED\xA0\x80!", "(?!)"},  // an unpaired surrogate in UTF-8 is one ill-formed character
      {"\xFF", "(?)"},
      {"\xC3", "(?)"},  // a sequence cut short
      {"ÿ\xC2\xA0", "(\\377\\240)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_literal_string(c.text), c.literal) << c.text;
}

// Long texts are copied eight plain bytes at a time: a byte that needs escaping or mapping is found
// at every place in such a word.
TEST(PdfLiteralString, FindsEveryEscapeInLongTexts) {
  const struct {
    const char* character;
    const char* written;
  } cases[] = {{"(", "\\("}, {")", "\\)"},   {"\\", "\\\\"}, {"\x01", "?"}, {"\x7F", "?"},
               {"\t", " "},  {"é", "\\351"}, {"\x1F", "?"},  {"~", "~"},    {" ", " "}};
  for (const auto& c : cases) {
    // With 17 plain bytes around it, the character falls on each place of the first two eight-byte
    // words and just after them. The é takes two bytes and at 7 lies across the border between
    // words.
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string before(at, 'a');
      const std::string after(17 - at, 'b');
      EXPECT_EQ(pdf_literal_string(before + c.character + after), "(" + before + c.written + after + ")")
          << c.written << " at " << at;
    }
  }
}

TEST(PdfTextString, LiteralForPrintableAsciiElseUtf16) {
  // One character outside printable ASCII turns the whole text to UTF-16, even a tab, which
  // pdf_literal_string writes as a blank. U+1F600 takes two units: less 0x10000 it is 0xF600,
  // whose upper ten bits 0x3D give D83D and lower ten 0x200 give DE00.
  const struct {
    std::string text;
    std::string result;
  } cases[] = {
      {"Q4 Report", "(Q4 Report)"},
      {"Zürich", "<FEFF005A00FC0072006900630068>"},
      {"a(b)", "(a\\(b\\))"},
      {"tab\there", "<FEFF00740061006200090068006500720065>"},
      {"😀", "<FEFFD83DDE00>"},
      {"\xED\xA0\x80", "<FEFFFFFD>"},
      {"", "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_text_string(c.text), c.result) << c.text;
}

TEST(PdfTextString, KeepsTheFirst1024Characters) {
  EXPECT_EQ(pdf_text_string(std::string(2000, 'x')), "(" + std::string(1024, 'x') + ")");
  // A character past the first 1024 neither shows nor makes the string hexadecimal.
  EXPECT_EQ(pdf_text_string(std::string(1024, 'y') + "é"), "(" + std::string(1024, 'y') + ")");
  // The limit counts characters, not bytes: 1100 two-byte é are cut to 1024, or 4096 hexadecimal
  // digits after the mark.
  std::string accents;
  std::string hex = "<FEFF";
  for (int i = 0; i < 1100; ++i) accents += "é";
  for (int i = 0; i < 1024; ++i) hex += "00E9";
  EXPECT_EQ(pdf_text_string(accents), hex + ">");
}

// The reading side of the format, to check what the encoder writes.
std::vector<std::uint8_t> run_length_decode(const std::string& encoded, bool& ended) {
  std::vector<std::uint8_t> out;
  ended = false;
  std::size_t i = 0;
  while (i < encoded.size()) {
    // 0 to 127 stands for that many plus one bytes to copy; 129 to 255 for one byte repeated 257
    // minus that many times, so 253 means four copies. 128 ends the data, and ended stays false if
    // anything follows it.
    const auto length = static_cast<std::uint8_t>(encoded[i++]);
    if (length == 128) {
      ended = i == encoded.size();
      break;
    }
    if (length < 128) {
      for (int k = 0; k <= length && i < encoded.size(); ++k) out.push_back(static_cast<std::uint8_t>(encoded[i++]));
    } else if (i < encoded.size()) {
      out.insert(out.end(), 257 - length, static_cast<std::uint8_t>(encoded[i++]));
    }
  }
  return out;
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(RunLengthEncode, WritesRunsAndLiteralBlocks) {
  // A pair where a block would start is written as a run, so {5, 5} gives 255, 5. Inside {1, 2, 2,
  // 3} splitting for the pair would take six bytes before the end mark instead of five.
  const struct {
    std::vector<std::uint8_t> input;
    std::string encoded;
  } cases[] = {
      {{1, 1, 1, 1, 2, 3}, bytes_of({253, 1, 1, 2, 3, 128})},
      {{}, bytes_of({128})},
      {{5}, bytes_of({0, 5, 128})},
      {{5, 5}, bytes_of({255, 5, 128})},
      // Two equal bytes inside a literal block do not end it; three do.
      {{1, 2, 2, 3}, bytes_of({3, 1, 2, 2, 3, 128})},
      {{1, 2, 2, 2}, bytes_of({0, 1, 254, 2, 128})},
      {{1, 2, 3, 3, 3, 3, 4}, bytes_of({1, 1, 2, 253, 3, 0, 4, 128})},
  };
  for (const auto& c : cases) EXPECT_EQ(run_length_encode(c.input), c.encoded) << c.input.size();

  std::vector<std::uint8_t> flat(300, 9);
  EXPECT_EQ(run_length_encode(flat), bytes_of({129, 9, 129, 9, 213, 9, 128}));  // 128 + 128 + 44
  std::vector<std::uint8_t> ramp(130);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  const std::string encoded = run_length_encode(ramp);
  ASSERT_EQ(encoded.size(), 1 + 128 + 1 + 2 + 1);
  EXPECT_EQ(static_cast<std::uint8_t>(encoded[0]), 127);
  EXPECT_EQ(static_cast<std::uint8_t>(encoded[129]), 1);
}

// Random data of few distinct bytes (many short runs) decodes back whole, with every literal block
// ending only at 128 bytes, at the end, or where three equal bytes begin.
TEST(RunLengthEncode, DecodesBackAndSplitsOnlyWhereItMust) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> input(random() % 2000);
    const unsigned spread = 1 + random() % 4;
    for (auto& b : input) b = static_cast<std::uint8_t>(random() % spread);
    if (round % 3 == 0) {
      for (auto& b : input) b = static_cast<std::uint8_t>(random());
    }
    const std::string encoded = run_length_encode(input);
    bool ended = false;
    ASSERT_EQ(run_length_decode(encoded, ended), input) << round;
    ASSERT_TRUE(ended);
    // Upper bound: one length byte for each 128 input bytes begun, and the end mark. For 130 bytes
    // that is 130 + 2 + 1 = 133; for none it is 1.
    ASSERT_LE(encoded.size(), input.size() + (input.size() + 127) / 128 + 1);
    std::size_t at = 0;
    // Walks the blocks with i in the encoded bytes and at in the input. The end mark is the loop's
    // only bound, so the check of ended has to come first.
    for (std::size_t i = 0; static_cast<std::uint8_t>(encoded[i]) != 128;) {
      const auto length = static_cast<std::uint8_t>(encoded[i]);
      if (length < 128) {
        const std::size_t n = length + 1u;
        const std::size_t end = at + n;
        if (n < 128 && end < input.size()) {
          ASSERT_TRUE(end + 2 < input.size() && input[end] == input[end + 1] && input[end] == input[end + 2]) << round;
        }
        // No literal block may begin with two equal bytes, as those would be a run.
        ASSERT_TRUE(at + 1 >= input.size() || input[at] != input[at + 1]) << round;
        at = end;
        i += 1 + n;
      } else {
        at += 257u - length;
        i += 2;
      }
    }
    ASSERT_EQ(at, input.size());
  }
}

}  // namespace quorvel::pdf::encoders_test
