// The text family: the table of its records in their fixed order and the implementations it
// registers. Every count and position is in characters (code points), the B rows included; case
// conversion uses ICU's full default mappings, comparisons fold each character to the first
// character of its lower-case mapping. The regular-expression functions run on PCRE2 behind our own
// pattern pre-processor, work budget and replacement-template expander (text_regex.cpp).
//
// Sections:
//   Joining
//   Slicing
//   Case
//   Search and replace
//   Conversion
//   BAHTTEXT
//   VALUETOTEXT and ARRAYTOTEXT
//   TEXTBEFORE, TEXTAFTER and TEXTSPLIT
//   Regular expressions
//   The table

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "functions/args.hpp"
#include "functions/criteria.hpp"
#include "functions/registry.hpp"
#include "functions/text_regex.hpp"

namespace quorvel::functions {

namespace {

// The longest text a function here may return, in characters. text_result enforces it on results,
// and fn_rept tests it before building anything.
constexpr std::size_t TEXT_MAX_CHARS = 32'767;
// A UTF-8 character takes at most 4 bytes, so 32,767 characters fit in 131,068 bytes. One byte
// more proves a text is over the character limit, so a joiner can stop there without counting
// characters, and it never rejects a text that text_result would have accepted.
constexpr std::size_t JOIN_BYTE_LIMIT = 131'069;  // reaching this many bytes ends a joiner
// Ceiling applied to counts and positions before they are cast from double to an integer, because
// casting a double outside the integer's range is undefined. It also keeps sums such as start plus
// count far from overflow.
constexpr double COUNT_CAP = 1'000'000'000.0;

using Chars = std::u32string;

// Decodes UTF-8 into one element per character, so that an index into the result is a character
// position. The byte size is an upper bound on the character count, which makes a single
// reservation enough.
Chars to_chars(std::string_view text) {
  Chars out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(core::decode_utf8(text, pos));
  return out;
}

// The way back from to_chars. The reservation is only a lower estimate, since a non-ASCII
// character appends more than one byte.
std::string from_chars(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) core::append_utf8(out, c);
  return out;
}

// The byte offset after the first `count` characters of the text (its size when shorter).
std::size_t offset_after_chars(std::string_view text, std::size_t count) {
  // Each decode moves pos past one whole character, so the offset returned is on a character
  // border and never beyond the size. For "héllo" and a count of 2 it is 3: one byte for "h" and
  // two for "é".
  std::size_t pos = 0;
  for (std::size_t k = 0; k < count && pos < text.size(); ++k) core::decode_utf8(text, pos);
  return pos;
}

// Maps one character to exactly one character. A folded string therefore keeps its length, and
// positions found in it are valid in the unfolded text too; find_delimiters depends on that, which
// is why map_case, whose results can change length, can't take its place.
char32_t fold_char(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

void fold_chars(Chars& chars) {
  for (char32_t& c : chars) c = fold_char(c);
}

// The common last step of a built text: #VALUE! from 32,768 characters on.
FnResult text_result(std::string&& text) {
  // The byte size is tested first because a text of at most 32,767 bytes can't hold more
  // characters than that, so the character count is only taken for longer texts.
  if (text.size() > TEXT_MAX_CHARS && core::code_point_count(text) > TEXT_MAX_CHARS) return Err{ErrorKind::Value};
  return core::text_value_owned(std::move(text));
}

// ---- Joining ----

FnResult fn_concatenate(Args args, CallContext&) {
  // Takes each argument as one text, unlike fn_concat, which walks all the cells of an array
  // argument. The size is tested after each piece, so arguments after the one that reaches the
  // limit are not read and an error among them is not reported.
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    QUORVEL_TRY(std::string piece, text_arg(args, i));
    out += piece;
    if (out.size() >= JOIN_BYTE_LIMIT) return Err{ErrorKind::Value};
  }
  return text_result(std::move(out));
}

// Calls visit(cell) for each cell of an array row by row, or for a single value; stops at the first
// false.
template <class Visit>
bool for_each_cell(const Value& v, Visit&& visit) {
  // The return value tells the caller whether the walk got to the end. A false from visit comes
  // back as false, and the visitor has to record the reason itself, as the callers do with their
  // failure variable.
  if (!v.is_array()) return visit(v);
  const core::Array& a = v.as_array();
  for (std::uint64_t r = 0; r < a.rows; ++r)
    for (std::uint64_t c = 0; c < a.cols; ++c)
      if (!visit(a.at(r, c))) return false;
  return true;
}

// Walks the cells of each argument in turn, appending straight to the result. The lambda can't
// return an error from the function, so it stores the kind in failure and stops the walk. The
// first bad cell or the size limit, whichever comes first, decides the error.
FnResult fn_concat(Args args, CallContext&) {
  std::string out;
  ErrorKind failure = ErrorKind::Value;
  for (const EvalArg& arg : args) {
    const bool ok = for_each_cell(arg.value, [&](const Value& cell) {
      auto piece = core::value_to_text(cell);
      if (!piece) {
        failure = piece.error();
        return false;
      }
      out += *piece;
      if (out.size() >= JOIN_BYTE_LIMIT) {
        failure = ErrorKind::Value;
        return false;
      }
      return true;
    });
    if (!ok) return Err{failure};
  }
  return text_result(std::move(out));
}

// The texts of every cell of a value, row by row; the first error value is the failure.
ArgResult<std::vector<std::string>> cell_texts(const Value& v) {
  // Empty texts are kept, so the list has one entry for each cell. Dropping them is left to the
  // callers, which treat them differently: TEXTJOIN may skip them as items, but an empty delimiter
  // still takes its turn.
  std::vector<std::string> out;
  ErrorKind failure = ErrorKind::Value;
  const bool ok = for_each_cell(v, [&](const Value& cell) {
    auto t = core::value_to_text(cell);
    if (!t) {
      failure = t.error();
      return false;
    }
    out.push_back(std::move(*t));
    return true;
  });
  if (!ok) return Err{failure};
  return out;
}

// Gathers all items first and joins them afterwards, so that a delimiter only goes between items
// that survived ignore_empty. An error in any argument therefore comes before the size limit.
FnResult fn_textjoin(Args args, CallContext&) {
  if (args.size() < 3) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto delimiters, cell_texts(args[0].value));
  QUORVEL_TRY(bool ignore_empty, bool_arg(args, 1));
  std::vector<std::string> items;
  for (std::size_t i = 2; i < args.size(); ++i) {
    QUORVEL_TRY(auto texts, cell_texts(args[i].value));
    for (auto& t : texts)
      if (!(ignore_empty && t.empty())) items.push_back(std::move(t));
  }
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0 && !delimiters.empty()) {
      // The delimiters are used in rotation, counted by gaps between kept items. With the
      // delimiters "," and ";" and the items a, b, c, the gap before b takes index 0 and the gap
      // before c index 1, giving "a,b;c"; a fourth item would start again with ",".
      out += delimiters[(k - 1) % delimiters.size()];
      if (out.size() >= JOIN_BYTE_LIMIT) return Err{ErrorKind::Value};
    }
    out += items[k];
    if (out.size() >= JOIN_BYTE_LIMIT) return Err{ErrorKind::Value};
  }
  return text_result(std::move(out));
}

// ---- Slicing ----

// The character count of LEFT and RIGHT: 1 when left out, else a number at least 0, capped.
ArgResult<std::size_t> slice_count(Args args) {
  if (args.size() < 2) return std::size_t{1};
  QUORVEL_TRY(double count, number_arg(args, 1));
  // Written as a negated comparison so that NaN is refused along with negative numbers. The test
  // comes before truncation: -0.5 is an error rather than 0, while 2.9 passes and becomes 2.
  if (!(count >= 0)) return Err{ErrorKind::Value};
  return static_cast<std::size_t>(std::min(std::trunc(count), COUNT_CAP));
}

FnResult fn_left(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(std::size_t count, slice_count(args));
  // The offset never exceeds the size, so resize only shortens, and it cuts on a character border.
  // A count larger than the text leaves it whole.
  text.resize(offset_after_chars(text, count));
  return text_result(std::move(text));
}

FnResult fn_right(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(std::size_t count, slice_count(args));
  const std::size_t length = core::code_point_count(text);
  // Returning the whole text here also keeps the subtraction below from wrapping around, as both
  // counts are unsigned. For "héllo" and a count of 2, the length is 5, three characters (4 bytes)
  // are skipped and "lo" remains.
  if (count >= length) return text_result(std::move(text));
  return text_result(text.substr(offset_after_chars(text, length - count)));
}

// Cuts in two steps, each by character count: first skip to the start, then measure the wanted
// length in what is left. Arguments are read and checked from left to right, so a bad start is
// reported before an error in the count.
FnResult fn_mid(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(double start, number_arg(args, 1));
  if (!(start >= 1)) return Err{ErrorKind::Value};
  QUORVEL_TRY(double count, number_arg(args, 2));
  if (!(count >= 0)) return Err{ErrorKind::Value};
  // The position counts from 1 and is at least 1 here, so the subtraction can't wrap.
  // MID("abcdef", 2, 3) skips 1 character and takes 3, giving "bcd".
  const auto from = static_cast<std::size_t>(std::min(std::trunc(start), COUNT_CAP)) - 1;
  const auto take = static_cast<std::size_t>(std::min(std::trunc(count), COUNT_CAP));
  // A start beyond the end gives an offset equal to the size, for which substr is valid and
  // returns an empty view. The result is then empty text, not an error.
  const std::size_t begin = offset_after_chars(text, from);
  const std::string_view rest = std::string_view(text).substr(begin);
  return text_result(std::string(rest.substr(0, offset_after_chars(rest, take))));
}

FnResult fn_len(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  return Value::number(static_cast<double>(core::code_point_count(text)));
}

// ---- Case ----

enum class CaseMap { Lower, Upper };

// Converts through ICU's UTF-16 string with the root locale, so the result doesn't depend on the
// language settings of the host; under Turkish rules, for example, "i" would map differently. The
// mapping can change the length ("ß" becomes "SS" in upper case), so callers must pass the result
// through text_result again.
std::string map_case(std::string_view text, CaseMap which) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (which == CaseMap::Upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

FnResult fn_lower(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  return text_result(map_case(text, CaseMap::Lower));
}

FnResult fn_upper(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  return text_result(map_case(text, CaseMap::Upper));
}

// Decides what counts as part of a word for PROPER. Below 170 only the ASCII letters do, so the
// Unicode property is looked up just for higher characters. Digits, apostrophes and punctuation
// are not letters and end a word.
bool is_proper_letter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 170 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Goes through the text once, with after_letter telling whether the previous character was a
// letter. A letter is put in upper case when it was not, in lower case when it was. "it's 2nd"
// becomes "It'S 2Nd", since both the apostrophe and the digit restart the word.
FnResult fn_proper(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  std::string out;
  out.reserve(text.size());
  bool after_letter = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const char32_t c = core::decode_utf8(text, pos);
    if (!is_proper_letter(c)) {
      // Copies the original bytes of the character instead of encoding it again.
      out.append(text, begin, pos - begin);
      after_letter = false;
      continue;
    }
    // ASCII letters are converted directly, which saves building an ICU string for each of them.
    if (c < 128) {
      const char b = static_cast<char>(c);
      out += after_letter ? core::ascii_lower_char(b) : (b >= 'a' && b <= 'z' ? char(b - 'a' + 'A') : b);
    } else {
      // Each non-ASCII letter is mapped alone, so rules that look at neighbouring letters have no
      // effect. One letter may become several: a leading "ß" gives "SS".
      std::string one;
      core::append_utf8(one, c);
      out += map_case(one, after_letter ? CaseMap::Lower : CaseMap::Upper);
    }
    after_letter = true;
  }
  return text_result(std::move(out));
}

// Copies the runs between spaces and puts one space before each run but the first, so leading and
// trailing spaces never get in: "  a  b " becomes "a b". Only the plain space counts; tabs and
// no-break spaces are kept.
FnResult fn_trim(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A search that finds nothing returns npos, which min turns into the end of the text for the
    // last run. Scanning bytes is enough here, because in UTF-8 the byte of a space never occurs
    // inside a longer character.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    if (!out.empty()) out += ' ';
    out.append(text, i, end - i);
    i = end;
  }
  return text_result(std::move(out));
}

FnResult fn_clean(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  // Every byte of a multi-byte UTF-8 character is 128 or more, so removing bytes below 32 can't
  // damage one. The cast is needed because char may be signed, in which case those bytes would
  // compare as negative and be erased. Character 127 is kept.
  std::erase_if(text, [](char b) { return static_cast<unsigned char>(b) < 32; });
  return text_result(std::move(text));
}

FnResult fn_rept(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(double times, number_arg(args, 1));
  if (!(times >= 0)) return Err{ErrorKind::Value};
  const double count = std::trunc(times);
  const double chars = static_cast<double>(core::code_point_count(text));
  // The product is computed in double before any allocation, so a huge count can't overflow an
  // integer or reserve memory. A text of 10 characters may be repeated 3,276 times; 3,277 times
  // would make 32,770 characters and gives #VALUE!.
  if (chars * count > static_cast<double>(TEXT_MAX_CHARS)) return Err{ErrorKind::Value};
  std::string out;
  // An empty text passes the test above with any count, because the product is 0. Skipping the
  // block avoids casting a count that may not fit an integer, and looping for nothing. For other
  // texts the count is at most 32,767 here.
  if (!text.empty()) {
    const auto n = static_cast<std::size_t>(count);
    out.reserve(text.size() * n);
    for (std::size_t k = 0; k < n; ++k) out += text;
  }
  return text_result(std::move(out));
}

FnResult fn_t(Args args, CallContext&) {
  if (args.empty()) return Err{ErrorKind::Value};
  // Reduces the argument to one value first. Text is returned as it is and an error stays an
  // error; numbers, booleans and empty cells become empty text.
  const Value v = core::value_to_scalar(args[0].value);
  if (v.is_text()) return v;
  if (v.is_error()) return Err{v.as_error()};
  return core::text_value("");
}

// ---- Search and replace ----

FnResult find_or_search(Args args, bool search) {
  QUORVEL_TRY(std::string find, text_arg(args, 0));
  QUORVEL_TRY(std::string within, text_arg(args, 1));
  double start = 1;
  if (args.size() > 2) {
    QUORVEL_TRY(double s, number_arg(args, 2));
    start = s;
  }
  const std::size_t length = core::code_point_count(within);
  // An empty text still accepts a start of 1, so that looking for empty text in it gives 1 instead
  // of an error.
  const double last = length == 0 ? 1.0 : static_cast<double>(length);
  if (!(start >= 1) || start > last) return Err{ErrorKind::Value};
  const auto s = static_cast<std::size_t>(std::trunc(start));
  // Empty text is found right at the start position, for SEARCH as well; the matchers below never
  // get an empty pattern.
  if (find.empty()) return Value::number(static_cast<double>(s));
  if (search) {
    const auto at = wildcard_search(find, within, s - 1);
    if (!at) return Err{ErrorKind::Value};
    return Value::number(static_cast<double>(*at + 1));
  }
  // Both texts are decoded so that the index found is already a character position. FIND("n",
  // "banana", 4) searches from index 3, meets the "n" at index 4 and returns 5.
  const Chars hay = to_chars(within);
  const Chars needle = to_chars(find);
  const std::size_t at = hay.find(needle, s - 1);
  if (at == Chars::npos) return Err{ErrorKind::Value};
  return Value::number(static_cast<double>(at + 1));
}

FnResult fn_find(Args args, CallContext&) { return find_or_search(args, false); }
FnResult fn_search(Args args, CallContext&) { return find_or_search(args, true); }

// Replaces one chosen occurrence or all of them. It works on bytes: in UTF-8 a whole character
// can't match in the middle of another, so no conversion to characters is needed. The comparison
// is exact, including case.
FnResult fn_substitute(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(std::string old_text, text_arg(args, 1));
  QUORVEL_TRY(std::string new_text, text_arg(args, 2));
  // An empty search text would be found at every position without moving on, and the loops below
  // would not end.
  if (old_text.empty()) return text_result(std::move(text));
  if (args.size() >= 4 && arg_given(args, 3)) {
    QUORVEL_TRY(double instance, number_arg(args, 3));
    if (!(instance >= 1)) return Err{ErrorKind::Value};
    const double k = std::trunc(instance);
    std::size_t at = 0;
    // Counts occurrences from 1 and steps over each whole match, so matches don't overlap: "aaa"
    // holds "aa" once. When there are fewer occurrences than asked for, the text is returned
    // unchanged. The counter is a double so that it compares directly with the truncated argument.
    for (double seen = 1;; ++seen) {
      at = text.find(old_text, at);
      if (at == std::string::npos) return text_result(std::move(text));
      if (seen == k) break;
      at += old_text.size();
    }
    text.replace(at, old_text.size(), new_text);
    return text_result(std::move(text));
  }
  // A first pass only counts the matches, so the final size is known before anything is built. It
  // has to step exactly as the replacing loop below does, or the count would not fit.
  std::size_t count = 0;
  for (std::size_t at = text.find(old_text); at != std::string::npos; at = text.find(old_text, at + old_text.size()))
    ++count;
  // Only a longer replacement can make the text grow, and the condition also keeps the unsigned
  // difference from wrapping. The estimate is made in double, so that a large count times a large
  // growth can't overflow. Anything above 131,068 bytes is certainly over the character limit.
  if (new_text.size() > old_text.size() &&
      static_cast<double>(text.size()) + static_cast<double>(count) * static_cast<double>(new_text.size() - old_text.size()) >
          static_cast<double>(JOIN_BYTE_LIMIT - 1))
    return Err{ErrorKind::Value};
  std::string out;
  out.reserve(text.size() + count * new_text.size());
  std::size_t from = 0;
  // Copies the stretch before each match, then the replacement, and goes on searching after the
  // match in the original text. Inserted text is therefore never searched, even when it contains
  // old_text.
  for (std::size_t at = text.find(old_text); at != std::string::npos; at = text.find(old_text, from)) {
    out.append(text, from, at - from);
    out += new_text;
    from = at + old_text.size();
  }
  out.append(text, from, std::string::npos);
  return text_result(std::move(out));
}

// Turns the 1-based position and the count into a character range [a, b), then into byte offsets,
// and puts new_text in its place. REPLACE("abcdef", 3, 2, "X") has a = 2 and b = 4 and gives
// "abXef".
FnResult fn_replace(Args args, CallContext&) {
  QUORVEL_TRY(std::string old_text, text_arg(args, 0));
  QUORVEL_TRY(double start, number_arg(args, 1));
  if (!(start >= 1)) return Err{ErrorKind::Value};
  QUORVEL_TRY(double count, number_arg(args, 2));
  if (!(count >= 0)) return Err{ErrorKind::Value};
  const auto m = static_cast<std::size_t>(std::min(std::trunc(count), COUNT_CAP));
  QUORVEL_TRY(std::string new_text, text_arg(args, 3));
  const std::size_t length = core::code_point_count(old_text);
  // Both ends are limited to the length. A start beyond the end gives an empty range there, so
  // new_text is appended; a count that is too large removes everything to the end.
  const std::size_t a = std::min(static_cast<std::size_t>(std::min(std::trunc(start), COUNT_CAP)) - 1, length);
  const std::size_t b = std::min(a + m, length);
  const std::size_t byte_a = offset_after_chars(old_text, a);
  const std::size_t byte_b = byte_a + offset_after_chars(std::string_view(old_text).substr(byte_a), b - a);
  std::string out = old_text.substr(0, byte_a);
  out += new_text;
  out.append(old_text, byte_b, std::string::npos);
  return text_result(std::move(out));
}

FnResult fn_exact(Args args, CallContext&) {
  QUORVEL_TRY(std::string a, text_arg(args, 0));
  QUORVEL_TRY(std::string b, text_arg(args, 1));
  // Compares character by character without folding or normalising, so case matters, and "é" as
  // one character differs from "e" followed by a combining accent.
  return Value::boolean(to_chars(a) == to_chars(b));
}

// ---- Conversion ----

// The characters of bytes 128 to 159 in the windows-1252 index (the five unassigned bytes stand for
// the control characters of the same number).
constexpr char32_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

FnResult fn_char(Args args, CallContext&) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  const double x = std::trunc(number);
  if (!(x >= 1 && x <= 255)) return Err{ErrorKind::Value};
  const auto byte = static_cast<unsigned>(x);
  std::string out;
  // Outside 128 to 159 the windows-1252 code equals the code point, so only that band needs the
  // table. CHAR(128) takes entry 0 and gives "€"; CHAR(233) gives "é" directly.
  core::append_utf8(out, byte >= 128 && byte < 160 ? CP1252_HIGH[byte - 128] : static_cast<char32_t>(byte));
  return text_result(std::move(out));
}

// The reverse of fn_char, applied to the first character only. Codes that equal their code point
// are returned at once, the rest are looked up in the same table: "€" is entry 0 and gives 128. A
// character that windows-1252 lacks gives 63, the code of "?".
FnResult fn_code(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  if (text.empty()) return Err{ErrorKind::Value};
  std::size_t pos = 0;
  const char32_t c = core::decode_utf8(text, pos);
  if (c < 128 || (c >= 160 && c <= 255)) return Value::number(static_cast<double>(c));
  for (unsigned k = 0; k < 32; ++k)
    if (CP1252_HIGH[k] == c) return Value::number(128.0 + k);
  return Value::number(63);
}

FnResult fn_unichar(Args args, CallContext&) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  const double x = std::trunc(number);
  // The range test runs on the double, before the cast, and refuses NaN as well.
  if (!(x >= 1 && x <= 0x10FFFF)) return Err{ErrorKind::Value};
  const auto c = static_cast<char32_t>(x);
  // Surrogates are halves of a UTF-16 pair, not characters, and have no valid UTF-8 form. They
  // give #N/A, while numbers outside the Unicode range give #VALUE!.
  if (c >= 0xD800 && c <= 0xDFFF) return Err{ErrorKind::NA};
  std::string out;
  core::append_utf8(out, c);
  return text_result(std::move(out));
}

FnResult fn_unicode(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  if (text.empty()) return Err{ErrorKind::Value};
  std::size_t pos = 0;
  return Value::number(static_cast<double>(core::decode_utf8(text, pos)));
}

// Last step for numeric results: infinity and NaN become #NUM!, and a negative zero is turned into
// plain zero.
FnResult finite_number(double x) {
  if (!std::isfinite(x)) return Err{ErrorKind::Num};
  return Value::number(x == 0 ? 0.0 : x);
}

// Converts according to the type of the value. An empty cell is 0, a number passes through, and
// text is parsed after trimming, with the 1904 date setting handed to the parser. Booleans fall
// into the default case and give #VALUE!.
FnResult fn_value(Args args, CallContext& ctx) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value v = core::value_to_scalar(args[0].value);
  switch (v.type()) {
    case core::ValueType::Empty: return Value::number(0);
    case core::ValueType::Number: return finite_number(v.as_number());
    case core::ValueType::Error: return Err{v.as_error()};
    case core::ValueType::Text: {
      const auto parsed = core::parse_number_input(core::trim_white_space(v.as_text()), ctx.date_1904());
      if (!parsed) return Err{ErrorKind::Value};
      return finite_number(parsed->value);
    }
    default: return Err{ErrorKind::Value};
  }
}

// Uses only the first character of the text as the separator and ignores the rest. An empty text
// has no such character and is an error.
ArgResult<char32_t> separator_arg(Args args, std::size_t i) {
  QUORVEL_TRY(std::string text, text_arg(args, i));
  if (text.empty()) return Err{ErrorKind::Value};
  std::size_t pos = 0;
  return core::decode_utf8(text, pos);
}

// Rewrites the text into a plain form with "." as the decimal sign and no group separators, then
// gives it to the general number parser. With "," as decimal and "." as group separator, "1.234,5"
// becomes "1234.5".
FnResult fn_numbervalue(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  char32_t decimal = '.';
  char32_t group = ',';
  if (args.size() >= 2) {
    QUORVEL_TRY(char32_t d, separator_arg(args, 1));
    decimal = d;
  }
  if (args.size() >= 3) {
    QUORVEL_TRY(char32_t g, separator_arg(args, 2));
    group = g;
  }
  // Equal separators would be ambiguous. Since the defaults take part in the test, passing "," as
  // the decimal separator without naming a group separator is an error too.
  if (decimal == group) return Err{ErrorKind::Value};
  Chars chars = to_chars(text);
  // White space is removed everywhere, also between digits, so "1 234" reads as 1234. Text with
  // nothing else in it counts as 0.
  std::erase_if(chars, [](char32_t c) { return core::is_unicode_white_space(c); });
  if (chars.empty()) return Value::number(0);
  int percents = 0;
  // Percent signs are taken off the end and counted; each later divides the result by 100, so
  // "9%%" gives 0.0009.
  while (!chars.empty() && chars.back() == '%') {
    chars.pop_back();
    ++percents;
  }
  std::string plain;
  bool seen_decimal = false;
  for (char32_t c : chars) {
    if (c == decimal) {
      if (seen_decimal) return Err{ErrorKind::Value};
      seen_decimal = true;
      plain += '.';
    } else if (c == group) {
      // A group separator is dropped wherever it stands before the decimal sign, without checking
      // for groups of three. After the decimal sign it is an error.
      if (seen_decimal) return Err{ErrorKind::Value};
    } else {
      core::append_utf8(plain, c);
    }
  }
  const auto parsed = core::parse_number_input(plain, ctx.date_1904());
  if (!parsed) return Err{ErrorKind::Value};
  double x = parsed->value;
  for (int k = 0; k < percents; ++k) x /= 100;
  return finite_number(x);
}

// |y| with exactly max(d, 0) decimals, the integer digits grouped by three with "," when asked.
std::string format_fixed(double y, std::int64_t decimals, bool grouping) {
  // The callers keep decimals at most 127 and |y| below 1e300; the bounds here hold for any double.
  const int d = static_cast<int>(std::clamp<std::int64_t>(decimals, 0, 340));
  char printed[700];  // the 309 integer digits of the largest double, the point and 340 decimals
  // Prints the absolute value, so the caller adds the sign or the parentheses itself.
  const int size = std::snprintf(printed, sizeof printed, "%.*f", d, std::fabs(y));
  if (size < 0 || static_cast<std::size_t>(size) >= sizeof printed) return {};
  std::string digits(printed, static_cast<std::size_t>(size));
  if (!grouping) return digits;
  // Without decimals there is no point, and min then takes the end of the digits, so the whole
  // string is the integer part.
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string out;
  out.reserve(digits.size() + point / 3);
  for (std::size_t i = 0; i < point; ++i) {
    // A comma goes in where the number of integer digits still to come is a multiple of three,
    // except at the front. For 1234567.89, point is 7 and commas fall before i = 1 and i = 4,
    // giving "1,234,567.89".
    if (i > 0 && (point - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits, point, std::string::npos);
  return out;
}

// A number already rounded, together with the truncated decimals it was rounded to. The decimals
// can be negative, which format_fixed prints as none.
struct Rounded {
  double y;
  std::int64_t decimals;
};

// Steps shared by FIXED and DOLLAR: the number, the decimals (default 2), the rounding and its bounds.
ArgResult<Rounded> rounded_for_text(Args args) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  double decimals = 2;
  if (args.size() >= 2) {
    QUORVEL_TRY(double d, number_arg(args, 1));
    decimals = d;
  }
  double d = std::trunc(decimals);
  // Too many decimals are an error, but too few are only raised to the lower bound below. The
  // negated form refuses NaN as well.
  if (!(d <= 127)) return Err{ErrorKind::Value};
  if (d < -308) d = -308;
  const auto digits = static_cast<std::int64_t>(d);
  const double y = round_to_digits(x, static_cast<std::int32_t>(digits));
  // Tested after rounding, so it covers both a number that was too large from the start and one
  // that rounding pushed over the bound.
  if (!std::isfinite(y) || std::fabs(y) >= 1e300) return Err{ErrorKind::Num};
  return Rounded{y, digits};
}

FnResult fn_fixed(Args args, CallContext&) {
  QUORVEL_TRY(Rounded r, rounded_for_text(args));
  bool no_commas = false;
  if (args.size() >= 3) {
    QUORVEL_TRY(bool b, bool_arg(args, 2));
    no_commas = b;
  }
  // The sign is taken from the rounded number. A small negative number that rounds to zero is
  // therefore shown without a minus.
  std::string out = r.y < 0 ? "-" : "";
  out += format_fixed(r.y, r.decimals, !no_commas);
  return text_result(std::move(out));
}

FnResult fn_dollar(Args args, CallContext&) {
  QUORVEL_TRY(Rounded r, rounded_for_text(args));
  const std::string s = format_fixed(r.y, r.decimals, true);
  // A negative amount is put in parentheses instead of getting a minus: -1234.5 with the default
  // decimals gives "($1,234.50)". As in fn_fixed, the rounded number decides the sign.
  return text_result(r.y < 0 ? "($" + s + ")" : "$" + s);
}

// ---- BAHTTEXT ----

constexpr const char* THAI_DIGITS[10] = {"ศูนย์", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า"};
// Place words within a group of six digits, indexed from the units upwards; the units have none.
// Higher places are expressed by repeating the word for million between groups.
constexpr const char* THAI_PLACES[6] = {"", "สิบ", "ร้อย", "พัน", "หมื่น", "แสน"};

// Spells out a string of decimal digits. Leading zeros are removed, then the digits are read in
// groups of six, with the word for million after each group but the last. The input must hold
// digits only, because each one is used as an index.
std::string thai_number_words(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return THAI_DIGITS[0];
  digits.remove_prefix(first);
  std::string out;
  // The first group takes what is left over so that all later ones have six digits. "1000000" has
  // 7 digits, so the groups are "1" and "000000"; the second adds no words and the result is
  // "หนึ่งล้าน".
  std::size_t group_length = digits.size() % 6 == 0 ? 6 : digits.size() % 6;
  std::size_t at = 0;
  while (at < digits.size()) {
    const std::string_view group = digits.substr(at, group_length);
    // Starts afresh in each group, so a final 1 takes its special form only after another nonzero
    // digit of the same group: 21 ends in "เอ็ด", but 1000001 ends in "หนึ่ง".
    bool earlier_nonzero = false;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const int digit = group[i] - '0';
      const std::size_t place = group.size() - 1 - i;
      if (digit != 0) {
        // Irregular forms: a 1 in the tens place is not spoken, a 2 there has its own word, and a
        // 1 in the units after another digit changes to "เอ็ด". So 11 is "สิบเอ็ด" and 21 is
        // "ยี่สิบเอ็ด". A zero adds nothing.
        if (place == 1 && digit == 1) {
          out += "สิบ";
        } else if (place == 1 && digit == 2) {
          out += "ยี่สิบ";
        } else if (place == 0 && digit == 1 && earlier_nonzero) {
          out += "เอ็ด";
        } else {
          out += THAI_DIGITS[digit];
          out += THAI_PLACES[place];
        }
        earlier_nonzero = true;
      }
    }
    at += group_length;
    group_length = 6;
    // Added even when the group just read was all zeros, since every later group multiplies what
    // precedes it by a million: 1 followed by twelve zeros gives "หนึ่งล้านล้าน".
    if (at < digits.size()) out += "ล้าน";
  }
  return out;
}

FnResult fn_bahttext(Args args, CallContext&) {
  QUORVEL_TRY(double x, number_arg(args, 0));
  const double y = round_to_digits(x, 2);
  if (!std::isfinite(y)) return Err{ErrorKind::Num};
  // Two decimals are always printed, so the point is always there and the fraction has exactly two
  // digits. Grouping is off because thai_number_words takes digits only.
  const std::string fixed = format_fixed(y, 2, false);
  const std::size_t point = fixed.find('.');
  const std::string integer = fixed.substr(0, point);
  const std::string fraction = fixed.substr(point + 1);
  const bool integer_zero = integer.find_first_not_of('0') == std::string::npos;
  const bool fraction_zero = fraction == "00";
  std::string out;
  if (y < 0) out += "ลบ";
  // A zero baht part is left out when there is satang to name: 0.50 gives just "ห้าสิบสตางค์".
  // When both are zero it is spoken, giving "ศูนย์บาทถ้วน". A whole amount ends with "ถ้วน" in
  // place of satang.
  if (!integer_zero || fraction_zero) out += thai_number_words(integer) + "บาท";
  if (fraction_zero) {
    out += "ถ้วน";
  } else {
    out += thai_number_words(fraction) + "สตางค์";
  }
  return text_result(std::move(out));
}

// ---- VALUETOTEXT and ARRAYTOTEXT ----

std::string format_value_text(const Value& v, bool strict) {
  switch (v.type()) {
    case core::ValueType::Number: return core::number_to_text(v.as_number());
    case core::ValueType::Text: {
      if (!strict) return v.as_text();
      std::string out = "\"";
      for (char c : v.as_text()) {
        out += c;
        if (c == '"') out += '"';
      }
      return out + "\"";
    }
    case core::ValueType::Error: return std::string(core::error_literal(v.as_error()));
    case core::ValueType::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case core::ValueType::Array: return format_value_text(core::value_to_scalar(v), strict);
    case core::ValueType::Empty: break;
  }
  return std::string();
}

// Reads the format argument of both functions: left out or 0 is the concise form, 1 the strict
// one, and any other number is #VALUE!.
ArgResult<bool> strict_format(Args args, std::size_t i) {
  if (args.size() <= i) return false;
  QUORVEL_TRY(std::int64_t format, integer_arg(args, i));
  if (format != 0 && format != 1) return Err{ErrorKind::Value};
  return format == 1;
}

FnResult fn_valuetotext(Args args, CallContext&) {
  QUORVEL_TRY(bool strict, strict_format(args, 1));
  if (args.empty()) return Err{ErrorKind::Value};
  return text_result(format_value_text(core::value_to_scalar(args[0].value), strict));
}

// Writes the cells row by row. The strict form keeps the shape, with "," between columns and ";"
// between rows inside braces; the concise form puts ", " everywhere. Two rows of 1, 2 and 3, 4
// give "{1,2;3,4}" or "1, 2, 3, 4".
FnResult fn_arraytotext(Args args, CallContext&) {
  QUORVEL_TRY(bool strict, strict_format(args, 1));
  if (args.empty()) return Err{ErrorKind::Value};
  const core::SharedArray array = value_as_array(args[0].value);
  const core::Array& a = *array;
  std::string out = strict ? "{" : "";
  for (std::uint64_t r = 0; r < a.rows; ++r) {
    for (std::uint64_t c = 0; c < a.cols; ++c) {
      // The first cell of a later row gets the row separator and any other cell beyond the first
      // column the column separator, so exactly one is written between neighbouring cells and none
      // before the first.
      if (r > 0 && c == 0) out += strict ? ";" : ", ";
      if (c > 0) out += strict ? "," : ", ";
      out += format_value_text(a.at(r, c), strict);
      if (out.size() >= JOIN_BYTE_LIMIT) return Err{ErrorKind::Value};
    }
  }
  if (strict) out += "}";
  return text_result(std::move(out));
}

// Shared by ASC, DBCS, JIS and PHONETIC, which here return their argument unchanged. It still
// converts the value to text, reports its error and applies the length limit.
FnResult fn_pass_text(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  return text_result(std::move(text));
}

// ---- TEXTBEFORE, TEXTAFTER and TEXTSPLIT ----

struct TextSpan {
  std::size_t start;
  std::size_t end;
};

// Accepts a single delimiter or an array of them. Empty delimiters stay in the list, because their
// meaning is decided later: find_delimiters matches at every border when there are no others, and
// split_at_delimiters doesn't split at all.
ArgResult<std::vector<Chars>> delimiter_list(const Value& v) {
  QUORVEL_TRY(auto texts, cell_texts(v));
  std::vector<Chars> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(to_chars(t));
  return out;
}

// The non-overlapping spans of the delimiters in the text, the longest delimiter winning at each
// place; scanned from the left, or from the end, and listed left to right.
std::vector<std::pair<std::size_t, std::size_t>> find_delimiters(std::u32string_view text,
                                                                std::vector<std::u32string> delimiters, bool fold,
                                                                bool from_end) {
  // Empty delimiters are ignored beside real ones; they would match everywhere with a length of 0,
  // which the scans below use to mean that nothing matched.
  std::erase_if(delimiters, [](const std::u32string& d) { return d.empty(); });
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::size_t length = text.size();
  // With no real delimiter, each border between characters counts as a match of length zero, both
  // ends included. "abc" gives the four spans at 0, 1, 2 and 3.
  if (delimiters.empty()) {
    for (std::size_t i = 0; i <= length; ++i) out.emplace_back(i, i);
    return out;
  }
  // Works on a folded copy. Because folding keeps the length, the spans found here can be used on
  // the caller's original text, whose case is preserved in the results.
  Chars folded(text);
  if (fold) {
    fold_chars(folded);
    for (auto& d : delimiters) fold_chars(d);
  }
  // The scans take the first delimiter that fits, so the longest must come first. With "-" and
  // "--", the text "a--b" then has one match of two characters instead of two of one.
  std::sort(delimiters.begin(), delimiters.end(), [](const Chars& a, const Chars& b) { return a.size() > b.size(); });
  const std::u32string_view t(folded);
  if (!from_end) {
    std::size_t j = 0;
    while (j < length) {
      std::size_t taken = 0;
      for (const Chars& d : delimiters) {
        // Near the end, substr returns fewer characters than asked for, and the comparison fails
        // without reading past the text.
        if (t.substr(j, d.size()) == d) {
          taken = d.size();
          break;
        }
      }
      if (taken == 0) {
        ++j;
        continue;
      }
      out.emplace_back(j, j + taken);
      j += taken;
    }
    return out;
  }
  // Scanning from the end can pick other spans than scanning from the left: "aaa" with the
  // delimiter "aa" gives (1, 3) here and (0, 2) above. Negative instance numbers use this
  // direction. The test of the size against e keeps the subtraction from wrapping.
  std::size_t e = length;
  while (e > 0) {
    std::size_t taken = 0;
    for (const Chars& d : delimiters) {
      if (d.size() <= e && t.substr(e - d.size(), d.size()) == d) {
        taken = d.size();
        break;
      }
    }
    if (taken == 0) {
      --e;
      continue;
    }
    out.emplace_back(e - taken, e);
    e -= taken;
  }
  // The spans were collected from right to left; the caller indexes them in text order.
  std::reverse(out.begin(), out.end());
  return out;
}

// Returns the pieces between matches, always one more than there are matches, so "a,,b" gives "a",
// an empty piece and "b". The pieces are copies and stay valid when the text passed in was a
// temporary, as it is in fn_textsplit.
std::vector<Chars> split_at_delimiters(std::u32string_view text, const std::vector<Chars>& delimiters, bool fold) {
  const bool any = std::any_of(delimiters.begin(), delimiters.end(), [](const Chars& d) { return !d.empty(); });
  // Needed because find_delimiters would otherwise report every border and cut the text into
  // single characters. With no delimiter for this direction the text stays in one piece.
  if (!any) return {Chars(text)};
  std::vector<Chars> pieces;
  std::size_t from = 0;
  for (const auto& [start, end] : find_delimiters(text, delimiters, fold, false)) {
    pieces.emplace_back(text.substr(from, start - from));
    from = end;
  }
  pieces.emplace_back(text.substr(from));
  return pieces;
}

// Common body of TEXTBEFORE and TEXTAFTER. It lists all matches, picks one by the instance number
// and returns the text on the wanted side of it. The sign of the instance selects both the
// direction of the scan and the end from which matches are counted.
FnResult text_before_after(Args args, bool before) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(auto delimiters, delimiter_list(args[1].value));
  std::int64_t instance = 1;
  std::int64_t match_mode = 0;
  bool match_end = false;
  if (args.size() >= 3) {
    QUORVEL_TRY(std::int64_t k, integer_arg(args, 2));
    instance = k;
  }
  if (args.size() >= 4) {
    QUORVEL_TRY(std::int64_t m, integer_arg(args, 3));
    match_mode = m;
  }
  if (args.size() >= 5) {
    QUORVEL_TRY(bool b, bool_arg(args, 4));
    match_end = b;
  }
  const Chars chars = to_chars(text);
  const auto length = static_cast<std::int64_t>(chars.size());
  if ((match_mode != 0 && match_mode != 1) || instance == 0) return Err{ErrorKind::Value};
  // An instance number larger than the text is #VALUE!, unlike one that merely finds no match,
  // which gives #N/A or the fallback. The minimum of 1 lets instances 1 and -1 through for empty
  // text.
  if (std::abs(instance) > std::max<std::int64_t>(length, 1)) return Err{ErrorKind::Value};
  auto matches = find_delimiters(chars, delimiters, match_mode == 1, instance < 0);
  const std::size_t l = chars.size();
  // Adds the end of the text as one more match, or its start when counting backwards.
  // TEXTBEFORE("abc", "-", 1, 0, TRUE) then finds the span (3, 3) and returns "abc". The position
  // tests avoid adding a border that empty delimiters have already listed.
  if (match_end) {
    if (instance > 0 && (matches.empty() || matches.back().first != l)) matches.emplace_back(l, l);
    if (instance < 0 && (matches.empty() || matches.front().first != 0)) matches.insert(matches.begin(), {0, 0});
  }
  const auto count = static_cast<std::int64_t>(matches.size());
  // Converts to an index in text order. In "a-b-c" the matches are (1, 2) and (3, 4); instance -1
  // gives 2 - 1 = 1, the last one, so TEXTBEFORE returns "a-b" and TEXTAFTER "c".
  const std::int64_t index = instance > 0 ? instance - 1 : count + instance;
  if (index < 0 || index >= count) {
    // The fallback is returned as a value of its own type, not converted to text.
    if (args.size() >= 6) return core::value_to_scalar(args[5].value);
    return Err{ErrorKind::NA};
  }
  const auto& chosen = matches[static_cast<std::size_t>(index)];
  const std::u32string_view all(chars);
  return text_result(from_chars(before ? all.substr(0, chosen.first) : all.substr(chosen.second)));
}

FnResult fn_textbefore(Args args, CallContext&) { return text_before_after(args, true); }
FnResult fn_textafter(Args args, CallContext&) { return text_before_after(args, false); }

// Splits by the row delimiters first and each piece by the column delimiters, collecting rows of
// different lengths that are padded to a rectangle at the end. "a,b;c" with "," for columns and
// ";" for rows gives the rows a, b and c, #N/A.
FnResult fn_textsplit(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  std::vector<Chars> columns;
  std::vector<Chars> rows;
  if (arg_given(args, 1)) {
    QUORVEL_TRY(auto list, delimiter_list(args[1].value));
    columns = std::move(list);
  }
  if (arg_given(args, 2)) {
    QUORVEL_TRY(auto list, delimiter_list(args[2].value));
    rows = std::move(list);
  }
  const auto non_empty = [](const std::vector<Chars>& l) {
    return std::any_of(l.begin(), l.end(), [](const Chars& d) { return !d.empty(); });
  };
  // One of the two lists may be missing or hold only empty texts, and then no split happens in
  // that direction. Both at once is an error.
  if (!non_empty(columns) && !non_empty(rows)) return Err{ErrorKind::Value};
  bool ignore_empty = false;
  std::int64_t match_mode = 0;
  if (args.size() >= 4) {
    QUORVEL_TRY(bool b, bool_arg(args, 3));
    ignore_empty = b;
  }
  if (args.size() >= 5) {
    QUORVEL_TRY(std::int64_t m, integer_arg(args, 4));
    match_mode = m;
  }
  if (match_mode != 0 && match_mode != 1) return Err{ErrorKind::Value};
  // Short rows are filled with #N/A unless another value is given. The filler is reduced to one
  // value but keeps its type.
  const Value pad = arg_given(args, 5) ? core::value_to_scalar(args[5].value) : Value::error(ErrorKind::NA);
  const bool fold = match_mode == 1;
  std::vector<std::vector<Value>> grid;
  std::size_t width = 1;
  for (const Chars& piece : split_at_delimiters(to_chars(text), rows, fold)) {
    if (ignore_empty && piece.empty()) continue;
    std::vector<Value> cells;
    for (const Chars& cell : split_at_delimiters(piece, columns, fold)) {
      if (ignore_empty && cell.empty()) continue;
      cells.push_back(core::text_value_owned(from_chars(cell)));
    }
    // Only ignore_empty can leave a row without cells, as a split always returns at least one
    // piece. Such a row is dropped, and when none is left the result is #CALC!.
    if (cells.empty()) continue;
    width = std::max(width, cells.size());
    grid.push_back(std::move(cells));
  }
  if (grid.empty()) return Err{ErrorKind::Calc};
  // The size is computed in double and tested before memory is reserved: one long row among many
  // short ones makes the padded grid much larger than the text it came from.
  if (static_cast<double>(grid.size()) * static_cast<double>(width) > static_cast<double>(MAX_ARRAY_RESULT_CELLS))
    return Err{ErrorKind::Num};
  std::vector<Value> values;
  values.reserve(grid.size() * width);
  for (auto& row : grid) {
    for (auto& cell : row) values.push_back(std::move(cell));
    // Moving the cells out leaves row.size() unchanged, so it still tells how many fillers are
    // needed.
    for (std::size_t k = row.size(); k < width; ++k) values.push_back(pad);
  }
  return array_result(grid.size(), width, std::move(values));
}

// ---- Regular expressions ----

ArgResult<bool> case_insensitive_arg(Args args, std::size_t i) {
  if (args.size() <= i) return false;
  QUORVEL_TRY(std::int64_t mode, integer_arg(args, i));
  if (mode != 0 && mode != 1) return Err{ErrorKind::Value};
  return mode == 1;
}

FnResult fn_regextest(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(std::string pattern, text_arg(args, 1));
  QUORVEL_TRY(bool fold, case_insensitive_arg(args, 2));
  // All arguments are read before the pattern is compiled, so an error in one of them is reported
  // ahead of a faulty pattern. The failures of compiling and of matching both come back as this
  // function's error.
  QUORVEL_TRY(auto regex, compile_regex(pattern, fold));
  QUORVEL_TRY(bool found, regex_test(*regex, text));
  return Value::boolean(found);
}

// The mode decides the shape of the result: 0 gives the first match as text, 1 all matches as a
// column, 2 the capture groups of the first match as a row. No match is #N/A in all three. Another
// mode is only refused at the end, after the pattern has been compiled.
FnResult fn_regexextract(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  std::int64_t mode = 0;
  if (args.size() >= 3) {
    QUORVEL_TRY(std::int64_t m, integer_arg(args, 2));
    mode = m;
  }
  QUORVEL_TRY(std::string pattern, text_arg(args, 1));
  QUORVEL_TRY(bool fold, case_insensitive_arg(args, 3));
  QUORVEL_TRY(auto regex, compile_regex(pattern, fold));
  if (mode == 0) {
    QUORVEL_TRY(const auto match, regex_first(*regex, text));
    if (!match) return Err{ErrorKind::NA};
    return text_result(std::string(match->front()));
  }
  if (mode == 1) {
    QUORVEL_TRY(const auto matches, regex_all(*regex, text, REGEX_EXTRACT_LIMIT));
    std::vector<Value> cells;
    for (const auto& m : matches) cells.push_back(core::text_value(m.front()));
    if (cells.empty()) return Err{ErrorKind::NA};
    // The number of rows is taken before the call, because the order in which arguments are
    // evaluated is not fixed and the vector is moved from in the same call.
    const std::size_t rows = cells.size();
    return array_result(rows, 1, std::move(cells));
  }
  if (mode == 2) {
    QUORVEL_TRY(const auto match, regex_first(*regex, text));
    if (!match) return Err{ErrorKind::NA};
    // Entry 0 of a match is the whole match and the groups follow from 1. A pattern without groups
    // has just that entry, so mode 2 then returns the same as mode 0.
    if (match->size() == 1) return text_result(std::string(match->front()));
    std::vector<Value> cells;
    for (std::size_t g = 1; g < match->size(); ++g) cells.push_back(core::text_value((*match)[g]));
    const std::size_t cols = cells.size();
    return array_result(1, cols, std::move(cells));
  }
  return Err{ErrorKind::Value};
}

// Passes an occurrence of 0 when the argument is left out. The replacement and the occurrence are
// read before the pattern, so their errors are reported first.
FnResult fn_regexreplace(Args args, CallContext&) {
  QUORVEL_TRY(std::string text, text_arg(args, 0));
  QUORVEL_TRY(std::string replacement, text_arg(args, 2));
  std::int64_t occurrence = 0;
  if (args.size() >= 4) {
    QUORVEL_TRY(std::int64_t k, integer_arg(args, 3));
    occurrence = k;
  }
  QUORVEL_TRY(std::string pattern, text_arg(args, 1));
  QUORVEL_TRY(bool fold, case_insensitive_arg(args, 4));
  QUORVEL_TRY(auto regex, compile_regex(pattern, fold));
  QUORVEL_TRY(std::string replaced, regex_replace(*regex, text, replacement, occurrence));
  return text_result(std::move(replaced));
}

}  // namespace

// ---- The table ----

namespace {

using enum ArgKind;

// These lists go by argument position, so they must stay in step with the argument indexes the
// functions use. AsIs stands where a function walks the cells or reduces the value itself: joined
// texts, delimiter lists, the array of ARRAYTOTEXT, and the fallback and padding values.
constexpr ArgKind KINDS_TEXTJOIN[] = {AsIs, Lifted, AsIs};
constexpr ArgKind KINDS_BEFORE_AFTER[] = {Lifted, AsIs, Lifted, Lifted, Lifted, AsIs};
constexpr ArgKind KINDS_TEXTSPLIT[] = {Lifted, AsIs, AsIs, Lifted, Lifted, AsIs};
constexpr ArgKind KINDS_ARRAYTOTEXT[] = {AsIs, Lifted};

constexpr auto TEXT = FunctionCategory::Text;

}  // namespace

// Each record gives the name, the argument kinds, the signature, the description, the least and
// greatest number of arguments and the implementation wrapped in finish. The B names point to the
// same functions as their plain counterparts, so a change to fn_left, for example, also changes
// LEFTB. USDOLLAR shares fn_dollar but is listed under Compatibility.
std::vector<FunctionEntry> text_functions() {
  return {
      {"CONCATENATE", KINDS_LIFTED, "CONCATENATE(text1, [text2], ...)", "Joins several text values into one.", 1,
       UNLIMITED_ARGS, finish<fn_concatenate>, TEXT, 0},
      {"CONCAT", KINDS_AS_IS, "CONCAT(text1, [text2], ...)",
       "Joins text from values and every cell of ranges, without a separator.", 1, UNLIMITED_ARGS, finish<fn_concat>,
       TEXT, 0},
      {"TEXTJOIN", KINDS_TEXTJOIN, "TEXTJOIN(delimiter, ignore_empty, text1, [text2], ...)",
       "Joins text from values and ranges with a delimiter, optionally skipping empty items.", 3, UNLIMITED_ARGS,
       finish<fn_textjoin>, TEXT, 0},
      {"LEFT", KINDS_LIFTED, "LEFT(text, [num_chars])", "Returns the first characters of a text.", 1, 2,
       finish<fn_left>, TEXT, 0},
      {"LEFTB", KINDS_LIFTED, "LEFTB(text, [num_bytes])", "Byte version of LEFT (same as LEFT for single-byte text).",
       1, 2, finish<fn_left>, TEXT, 0},
      {"RIGHT", KINDS_LIFTED, "RIGHT(text, [num_chars])", "Returns the last characters of a text.", 1, 2,
       finish<fn_right>, TEXT, 0},
      {"RIGHTB", KINDS_LIFTED, "RIGHTB(text, [num_bytes])",
       "Byte version of RIGHT (same as RIGHT for single-byte text).", 1, 2, finish<fn_right>, TEXT, 0},
      {"MID", KINDS_LIFTED, "MID(text, start_num, num_chars)", "Returns characters from the middle of a text.", 3, 3,
       finish<fn_mid>, TEXT, 0},
      {"MIDB", KINDS_LIFTED, "MIDB(text, start_num, num_bytes)",
       "Byte version of MID (same as MID for single-byte text).", 3, 3, finish<fn_mid>, TEXT, 0},
      {"LEN", KINDS_LIFTED, "LEN(text)", "Counts the characters in a text.", 1, 1, finish<fn_len>, TEXT, 0},
      {"LENB", KINDS_LIFTED, "LENB(text)", "Byte version of LEN (same as LEN for single-byte text).", 1, 1,
       finish<fn_len>, TEXT, 0},
      {"LOWER", KINDS_LIFTED, "LOWER(text)", "Converts text to lower case.", 1, 1, finish<fn_lower>, TEXT, 0},
      {"UPPER", KINDS_LIFTED, "UPPER(text)", "Converts text to upper case.", 1, 1, finish<fn_upper>, TEXT, 0},
      {"PROPER", KINDS_LIFTED, "PROPER(text)", "Capitalises the first letter of each word and lower-cases the rest.",
       1, 1, finish<fn_proper>, TEXT, 0},
      {"TRIM", KINDS_LIFTED, "TRIM(text)",
       "Removes leading and trailing spaces and collapses runs of spaces to one.", 1, 1, finish<fn_trim>, TEXT, 0},
      {"CLEAN", KINDS_LIFTED, "CLEAN(text)", "Removes non-printable control characters from text.", 1, 1,
       finish<fn_clean>, TEXT, 0},
      {"SUBSTITUTE", KINDS_LIFTED, "SUBSTITUTE(text, old_text, new_text, [instance_num])",
       "Replaces occurrences of one text with another, optionally only a given occurrence.", 3, 4,
       finish<fn_substitute>, TEXT, 0},
      {"REPLACE", KINDS_LIFTED, "REPLACE(old_text, start_num, num_chars, new_text)",
       "Replaces part of a text by position.", 4, 4, finish<fn_replace>, TEXT, 0},
      {"REPLACEB", KINDS_LIFTED, "REPLACEB(old_text, start_num, num_bytes, new_text)", "Byte version of REPLACE.", 4,
       4, finish<fn_replace>, TEXT, 0},
      {"REPT", KINDS_LIFTED, "REPT(text, number_times)", "Repeats a text a given number of times.", 2, 2,
       finish<fn_rept>, TEXT, 0},
      {"FIND", KINDS_LIFTED, "FIND(find_text, within_text, [start_num])",
       "Finds the position of one text in another (case-sensitive).", 2, 3, finish<fn_find>, TEXT, 0},
      {"FINDB", KINDS_LIFTED, "FINDB(find_text, within_text, [start_num])", "Byte version of FIND.", 2, 3,
       finish<fn_find>, TEXT, 0},
      {"SEARCH", KINDS_LIFTED, "SEARCH(find_text, within_text, [start_num])",
       "Finds the position of one text in another, ignoring case and allowing wildcards.", 2, 3, finish<fn_search>,
       TEXT, 0},
      {"SEARCHB", KINDS_LIFTED, "SEARCHB(find_text, within_text, [start_num])", "Byte version of SEARCH.", 2, 3,
       finish<fn_search>, TEXT, 0},
      {"EXACT", KINDS_LIFTED, "EXACT(text1, text2)", "TRUE when two texts are identical, including case.", 2, 2,
       finish<fn_exact>, TEXT, 0},
      {"CHAR", KINDS_LIFTED, "CHAR(number)", "Returns the character for a code from the Windows-1252 character set.",
       1, 1, finish<fn_char>, TEXT, 0},
      {"CODE", KINDS_LIFTED, "CODE(text)", "Returns the Windows-1252 code of the first character of a text.", 1, 1,
       finish<fn_code>, TEXT, 0},
      {"UNICHAR", KINDS_LIFTED, "UNICHAR(number)", "Returns the character for a Unicode code point.", 1, 1,
       finish<fn_unichar>, TEXT, 0},
      {"UNICODE", KINDS_LIFTED, "UNICODE(text)", "Returns the Unicode code point of the first character of a text.",
       1, 1, finish<fn_unicode>, TEXT, 0},
      {"VALUE", KINDS_LIFTED, "VALUE(text)", "Converts text that looks like a number, date or time into a number.", 1,
       1, finish<fn_value>, TEXT, 0},
      {"NUMBERVALUE", KINDS_LIFTED, "NUMBERVALUE(text, [decimal_separator], [group_separator])",
       "Converts text to a number using the given decimal and group separators.", 1, 3, finish<fn_numbervalue>, TEXT,
       0},
      {"FIXED", KINDS_LIFTED, "FIXED(number, [decimals], [no_commas])",
       "Rounds a number and formats it as text with fixed decimals and optional thousands separators.", 1, 3,
       finish<fn_fixed>, TEXT, 0},
      {"DOLLAR", KINDS_LIFTED, "DOLLAR(number, [decimals])", "Formats a number as currency text.", 1, 2,
       finish<fn_dollar>, TEXT, 0},
      {"USDOLLAR", KINDS_LIFTED, "USDOLLAR(number, [decimals])", "Formats a number as currency text, like DOLLAR.", 1,
       2, finish<fn_dollar>, FunctionCategory::Compatibility, 0},
      {"BAHTTEXT", KINDS_LIFTED, "BAHTTEXT(number)", "Spells out a number in Thai words with Baht.", 1, 1,
       finish<fn_bahttext>, TEXT, 0},
      {"T", KINDS_LIFTED, "T(value)", "Returns the value if it is text, otherwise empty text.", 1, 1, finish<fn_t>,
       TEXT, 0},
      {"TEXTBEFORE", KINDS_BEFORE_AFTER,
       "TEXTBEFORE(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])",
       "Returns the text that comes before a delimiter.", 2, 6, finish<fn_textbefore>, TEXT, 0},
      {"TEXTAFTER", KINDS_BEFORE_AFTER,
       "TEXTAFTER(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])",
       "Returns the text that comes after a delimiter.", 2, 6, finish<fn_textafter>, TEXT, 0},
      {"TEXTSPLIT", KINDS_TEXTSPLIT,
       "TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], [pad_with])",
       "Splits text into a grid of columns and rows at the given delimiters.", 2, 6, finish<fn_textsplit>, TEXT, 0},
      {"VALUETOTEXT", KINDS_LIFTED, "VALUETOTEXT(value, [format])",
       "Converts any value to text, optionally in strict (quoted) form.", 1, 2, finish<fn_valuetotext>, TEXT, 0},
      {"ARRAYTOTEXT", KINDS_ARRAYTOTEXT, "ARRAYTOTEXT(array, [format])",
       "Converts an array to text, either as a comma list or as a strict array constant.", 1, 2,
       finish<fn_arraytotext>, TEXT, 0},
      {"REGEXTEST", KINDS_LIFTED, "REGEXTEST(text, pattern, [case_sensitivity])",
       "TRUE when a regular expression matches somewhere in the text.", 2, 3, finish<fn_regextest>, TEXT, 0},
      {"REGEXEXTRACT", KINDS_LIFTED, "REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity])",
       "Extracts the first match, all matches or the capture groups of a regular expression.", 2, 4,
       finish<fn_regexextract>, TEXT, 0},
      {"REGEXREPLACE", KINDS_LIFTED, "REGEXREPLACE(text, pattern, replacement, [occurrence], [case_sensitivity])",
       "Replaces matches of a regular expression, all of them or a chosen occurrence.", 3, 5,
       finish<fn_regexreplace>, TEXT, 0},
      {"ASC", KINDS_LIFTED, "ASC(text)",
       "Converts full-width characters to half-width (no change for single-byte text).", 1, 1, finish<fn_pass_text>,
       TEXT, 0},
      {"DBCS", KINDS_LIFTED, "DBCS(text)",
       "Converts half-width characters to full-width (no change in this locale).", 1, 1, finish<fn_pass_text>, TEXT,
       0},
      {"JIS", KINDS_LIFTED, "JIS(text)", "Converts half-width characters to full-width (no change in this locale).",
       1, 1, finish<fn_pass_text>, TEXT, 0},
      {"PHONETIC", KINDS_LIFTED, "PHONETIC(reference)", "Returns the phonetic (furigana) text; here the text itself.",
       1, 1, finish<fn_pass_text>, TEXT, 0},
  };
}

}  // namespace quorvel::functions
