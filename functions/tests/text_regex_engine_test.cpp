// The regular-expression functions on texts and patterns built at run time: patterns that a
// backtracking engine takes exponential time on, the pattern-size limits, leftmost-first choice
// and capture groups, the assertions, case folding, and searches that outgrow the DFA's cache.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "functions/regex_engine.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// `open` n times, then `inner`, then `close` n times.
std::string nested(std::string_view open, std::string_view close, std::size_t n, std::string_view inner = "") {
  return repeated(open, n) + std::string(inner) + repeated(close, n);
}

// A call whose every argument is a written text, or a number where `numbers` says so.
std::string regex_call(std::string_view name, std::vector<std::string> args) {
  std::vector<EvalArg> list;
  for (auto& a : args) {
    if (!a.empty() && a.front() == '#') {
      list.push_back(EvalArg{Value::number(std::stod(a.substr(1))), false});
    } else {
      list.push_back(EvalArg{core::text_value(std::move(a)), false});
    }
  }
  TestContext ctx;
  return show(call_function(*find_function(name), list, ctx));
}

struct EngineCase {
  const char* what;
  const char* function;
  std::vector<std::string> args;  // "#n" is the number n
  std::string expected;
};

void run_engine_cases(const std::vector<EngineCase>& cases) {
  for (const EngineCase& c : cases) {
    const std::string got = regex_call(c.function, c.args);
    EXPECT_TRUE(got == c.expected) << c.what << ": " << got.substr(0, 200);
  }
}

TEST(TextRegexEngine, PatternsThatBacktrackAnswer) {
  const std::string lorem = repeated("lorem ipsum dolor ", 445).substr(0, 8000);
  const std::string words = repeated("word ", 201).substr(0, 1000) + "!";
  const std::string finding = std::string(29, 'a') + std::string(3464, 'b');
  run_engine_cases({
      {"one repeat then a class", "REGEXTEST", {lorem, "[^,]*[;:]"}, "FALSE"},
      {"a class repeated then another", "REGEXTEST", {repeated("ab", 3000), "[ab]*[cd]"}, "FALSE"},
      {"words to the end", "REGEXTEST", {words, "^(\\w+\\s?)*$"}, "FALSE"},
      {"nested repeats", "REGEXTEST", {std::string(30, 'a') + "b", "(a+)+$"}, "FALSE"},
      {"nested repeats over 100,000", "REGEXTEST", {std::string(100000, 'a') + "b", "(a+)+$"}, "FALSE"},
      {"the fuzz finding", "REGEXTEST", {finding, "(a+)+[^XY]*[-]a"}, "FALSE"},
      {"the fuzz finding folded", "REGEXTEST", {finding, "(a+)+[^XY]*[-]a", "#1"}, "FALSE"},
      {"a workbook's pattern", "REGEXTEST", {std::string(25, 'a') + std::string(30000, 'b'), "(a+)+[^XY]*[XY]"},
       "FALSE"},
      {"extract over 100,000", "REGEXEXTRACT", {std::string(100000, 'a') + "b", "(a+)+$"}, "#N/A"},
      {"replace over 32,000", "REGEXREPLACE", {repeated("ab", 16000), "[ab]*[cd]", "x"},
       "\"" + repeated("ab", 16000) + "\""},
      {"the same pattern matching", "REGEXEXTRACT", {std::string(30, 'a') + "b", "(a+)+b$"},
       "\"" + std::string(30, 'a') + "b\""},
  });
}

TEST(TextRegexEngine, PatternSizeLimits) {
  run_engine_cases({
      {"a literal of 32,767 bytes", "REGEXTEST", {"a", std::string(32767, 'a')}, "FALSE"},
      {"the literal matching", "REGEXTEST", {std::string(32767, 'a'), std::string(32767, 'a')}, "TRUE"},
      {"32,768 bytes", "REGEXTEST", {std::string(32768, 'a'), std::string(32768, 'a')}, "#VALUE!"},
      {"(?:ab){30000}", "REGEXTEST", {"ab", "(?:ab){30000}"}, "FALSE"},
      {"(?:ab){30000} matching", "REGEXTEST", {repeated("ab", 30000), "^(?:ab){30000}$"}, "TRUE"},
      {"a{65536}", "REGEXTEST", {"a", "a{65536}"}, "FALSE"},
      {"a{65536} matching", "REGEXTEST", {std::string(65536, 'a'), "^a{65536}$"}, "TRUE"},
      {"one short", "REGEXTEST", {std::string(65535, 'a'), "a{65536}"}, "FALSE"},
      {"a{2,65536} lazy", "REGEXEXTRACT", {std::string(10, 'a'), "a{2,65536}?"}, "\"aa\""},
      {"a program over 4 MiB", "REGEXTEST", {"a", "(?:a{1000}){1000}"}, "#VALUE!"},
      {"a{120000}, 1.4 MB of program", "REGEXTEST", {"a", "a{120000}"}, "FALSE"},
      {"a{350000}, past 4 MiB", "REGEXTEST", {"a", "a{350000}"}, "#VALUE!"},
      {"16 repeats in each other", "REGEXTEST", {"aaa", nested("(?:a", ")*", 16)}, "TRUE"},
      {"16 empty-matching repeats in each other", "REGEXTEST", {"aaa", nested("(?:", ")*", 16, "a*")}, "TRUE"},
      {"a repeat nested deeper than 100", "REGEXTEST", {"a", nested("(?:", ")*", 101, "a")}, "#VALUE!"},
      {"a count beyond any program", "REGEXTEST", {"a", "a{1000001}"}, "#VALUE!"},
      {"counts out of order", "REGEXTEST", {"a", "a{3,2}"}, "#VALUE!"},
  });
}

TEST(TextRegexEngine, LeftmostFirstChoiceAndGroups) {
  run_engine_cases({
      {"the leftmost start wins", "REGEXEXTRACT", {"xabcd", "bc|abcd"}, "\"abcd\""},
      {"then the first alternative", "REGEXEXTRACT", {"abc", "a|ab"}, "\"a\""},
      {"the first alternative longer", "REGEXEXTRACT", {"abc", "ab|a"}, "\"ab\""},
      {"greedy", "REGEXEXTRACT", {"aaa", "a+"}, "\"aaa\""},
      {"lazy", "REGEXEXTRACT", {"aaa", "a+?"}, "\"a\""},
      {"lazy to what follows", "REGEXEXTRACT", {"<a><b>", "<.+?>"}, "\"<a>\""},
      {"(?U) swaps greed", "REGEXEXTRACT", {"aaa", "(?U)a+"}, "\"a\""},
      {"last iteration's group", "REGEXEXTRACT", {"ab", "(a|b)*", "#2"}, "{\"b\"}"},
      {"an empty iteration takes part", "REGEXREPLACE", {"b", "(a*)*", "[$1]"}, "\"[]b[]\""},
      {"a group left out", "REGEXEXTRACT", {"b", "(a)|b", "#2"}, "{\"\"}"},
      {"a group set on a way that failed is left out", "REGEXEXTRACT", {"ay", "(?:(a)x|ay)", "#2"}, "{\"\"}"},
      {"and set back to what it held", "REGEXEXTRACT", {"abac", "(?:(a)b)+(?:(a)x|ac)", "#2"}, "{\"a\",\"\"}"},
      {"groups of later matches", "REGEXREPLACE", {"a1 b2 c3", "(\\w)(\\d)", "$2$1"}, "\"1a 2b 3c\""},
      {"the chosen match's groups", "REGEXREPLACE", {"a1 b2 c3", "(\\w)(\\d)", "$2$1", "#-2"}, "\"a1 2b c3\""},
      {"branch reset", "REGEXEXTRACT", {"b", "(?|(a)|(b))", "#2"}, "{\"b\"}"},
      {"names repeated under (?J)", "REGEXREPLACE", {"y", "(?J)(?<n>x)|(?<n>y)", "<$n>"}, "\"<y>\""},
      {"(?n) captures names only", "REGEXEXTRACT", {"ab", "(?n)(a)(?<b>b)", "#2"}, "{\"b\"}"},
      {"many groups", "REGEXEXTRACT", {"abc", "(((a)(b))(c))", "#2"}, "{\"abc\",\"ab\",\"a\",\"b\",\"c\"}"},
      {"empty matches step by character", "REGEXREPLACE", {"éa", "x*", "-"}, "\"-é-a-\""},
      {"characters of several bytes", "REGEXEXTRACT", {"日本語", "本."}, "\"本語\""},
      {"all matches", "REGEXEXTRACT", {"aXbXXc", "X*", "#1"}, "{\"\";\"X\";\"\";\"XX\";\"\";\"\"}"},
  });
}

// Where Perl-style engines choose otherwise than a plain automaton would: an empty match right after
// a longer one is a match of its own, and a repeat ends after an iteration that matched nothing.
TEST(TextRegexEngine, PerlStyleChoiceInTwoCorners) {
  run_engine_cases({
      {"an empty match after a match", "REGEXREPLACE", {"abxd", "x*", "-"}, "\"-a-b--d-\""},
      {"listed too", "REGEXEXTRACT", {"abxd", "x*", "#1"}, "{\"\";\"\";\"x\";\"\";\"\"}"},
      {"only one empty match at a place", "REGEXREPLACE", {"xx", "x*", "-"}, "\"--\""},
      {"the chosen occurrence counts it", "REGEXREPLACE", {"abxd", "x*", "-", "#4"}, "\"abx-d\""},
      {"an empty iteration ends the repeat", "REGEXEXTRACT", {"ab", "(?:a?|b)*"}, "\"a\""},
      {"also of a repeat inside", "REGEXEXTRACT", {"ab", "(?:a*|b)*"}, "\"a\""},
      {"one or more", "REGEXEXTRACT", {"xB", "(x?|B)+", "#2"}, "{\"\"}"},
      {"one or more, the whole", "REGEXEXTRACT", {"xB", "(x?|B)+"}, "\"x\""},
      {"lazy", "REGEXEXTRACT", {"ab", "(?:a?|b)*?$"}, "\"ab\""},
      {"a step in the iteration loops on", "REGEXEXTRACT", {"abab", "(?:a?b?)*"}, "\"abab\""},
      {"what follows can still take the rest", "REGEXEXTRACT", {"ab", "(?:a?|b)*$"}, "\"ab\""},
      {"two or more", "REGEXEXTRACT", {"ab", "(?:a?|b){2,}"}, "\"a\""},
  });
}

TEST(TextRegexEngine, AssertionsAndFolding) {
  run_engine_cases({
      {"\\b before a word", "REGEXEXTRACT", {"foo bar", "\\bba\\w"}, "\"bar\""},
      {"\\B inside a word", "REGEXEXTRACT", {"bar abar", "\\Bbar"}, "\"bar\""},
      {"\\b between scripts", "REGEXTEST", {"λx", "λ\\bx"}, "FALSE"},
      {"^ at the start only", "REGEXTEST", {"a\nb", "^b"}, "FALSE"},
      {"(?m)^ after a line feed", "REGEXTEST", {"a\nb", "(?m)^b"}, "TRUE"},
      {"(?m)$ before a line feed", "REGEXEXTRACT", {"ab\ncd", "(?m)\\w+$"}, "\"ab\""},
      {"\\Z before a final line feed", "REGEXTEST", {"a\n", "a\\Z"}, "TRUE"},
      {"\\z not", "REGEXTEST", {"a\n", "a\\z"}, "FALSE"},
      {"\\G where each search starts", "REGEXREPLACE", {"aab", "\\Ga", "x"}, "\"xxb\""},
      {"\\A at the text start only", "REGEXREPLACE", {"aab", "\\Aa", "x"}, "\"xab\""},
      {"long s folds with s", "REGEXTEST", {"\xC5\xBF", "S", "#1"}, "TRUE"},
      {"the Kelvin sign with k", "REGEXTEST", {"\xE2\x84\xAA", "k", "#1"}, "TRUE"},
      {"a folded range", "REGEXTEST", {"\xE2\x84\xAA", "[a-z]", "#1"}, "TRUE"},
      {"a folded negated class", "REGEXTEST", {"A", "[^a]", "#1"}, "FALSE"},
      {"final sigma", "REGEXTEST", {"ς", "Σ", "#1"}, "TRUE"},
      {"(?i) for a group", "REGEXTEST", {"aB", "a(?i:b)"}, "TRUE"},
      {"(?-i) within folding", "REGEXTEST", {"AB", "a(?-i)b", "#1"}, "FALSE"},
      {"(?i) carries to later alternatives", "REGEXTEST", {"C", "(?:a(?i)b|c)"}, "TRUE"},
      {"properties are not folded", "REGEXTEST", {"a", "\\p{Lu}", "#1"}, "FALSE"},
      {"a script by its extensions", "REGEXTEST", {"\xCD\x82", "\\p{Greek}"}, "TRUE"},
      {"a script alone", "REGEXTEST", {"\xCD\x82", "\\p{sc:Greek}"}, "FALSE"},
      {"a negated property", "REGEXEXTRACT", {"Ab", "\\p{^Lu}"}, "\"b\""},
      {"a POSIX class", "REGEXEXTRACT", {"ab12", "[[:digit:]]+"}, "\"12\""},
      {"\\R", "REGEXREPLACE", {"a\r\nb\nc", "\\R", "|"}, "\"a|b|c\""},
      {"\\h", "REGEXREPLACE", {"a\tb c", "\\h", "_"}, "\"a_b_c\""},
      {"\\N", "REGEXEXTRACT", {"ab\nc", "\\N+"}, "\"ab\""},
      {"\\K is refused", "REGEXTEST", {"ab", "a\\Kb"}, "#VALUE!"},
  });
}

// A pattern whose DFA has a state for every way the last 15 letters can fall: a long text fills the
// cache again and again, and the search goes over to the Pike VM. The answer is the same.
TEST(TextRegexEngine, SearchesThatOutgrowTheDfaCache) {
  std::string text;
  std::uint32_t seed = 12345;
  for (int k = 0; k < 30000; ++k) {
    seed = seed * 1103515245u + 12345u;
    text += ((seed >> 16) & 1) != 0 ? 'a' : 'b';
  }
  text += std::string(20, 'b');
  const std::size_t last_a = text.rfind('a', text.size() - 15);
  EXPECT_EQ(regex_call("REGEXTEST", {text, "a[ab]{14}b{20}$"}), text[text.size() - 35] == 'a' ? "TRUE" : "FALSE");
  EXPECT_EQ(regex_call("REGEXTEST", {text, "a[ab]{14}$"}), "FALSE");
  EXPECT_EQ(regex_call("REGEXEXTRACT", {text, "(?:a|b)*a(?:a|b){14}"}), "\"" + text.substr(0, last_a + 15) + "\"");
  EXPECT_EQ(regex_call("REGEXEXTRACT", {text, "a(?:a|b){14}c"}), "#N/A");
}

// More groups than the Pike VM keeps slots for at once: they are found some at a time.
TEST(TextRegexEngine, ManyGroups) {
  const std::string pattern = repeated("(a)", 2000);
  std::string expected = "{";
  for (int k = 0; k < 2000; ++k) expected += k == 0 ? "\"a\"" : ",\"a\"";
  expected += "}";
  EXPECT_EQ(regex_call("REGEXEXTRACT", {std::string(2001, 'a'), pattern, "#2"}), expected);
}

}  // namespace
}  // namespace quorvel::functions

namespace quorvel::functions {
namespace {

// Counted repeats of thousands of steps over texts of 32,767 and 100,000 characters: each answers
// (in a few milliseconds on position sets; bench_text.cpp times them).
TEST(TextRegexEngine, LongCountedRepeatsOverLongTexts) {
  const std::string b1 = repeated("ab", 10000) + "c" + repeated("ab", 6383);
  const std::string b2 = repeated("ab", 16383);
  const std::string long1 = repeated("ab", 30000) + "c" + repeated("ab", 19999);
  const std::string long2 = repeated("ab", 50000);
  run_engine_cases({
      {"a class 30,000 times", "REGEXTEST", {b1, "[ab]{30000}"}, "FALSE"},
      {"one of two letters 30,000 times, folded", "REGEXTEST", {b1, "(?:a|b){30000}", "#1"}, "FALSE"},
      {"two letters 15,000 times, folded", "REGEXTEST", {b1, "(?:ab){15000}", "#1"}, "FALSE"},
      {"any character 30,000 times", "REGEXTEST", {b1, ".{30000}"}, "TRUE"},
      {"any character past the text", "REGEXTEST", {b1, ".{32768}"}, "FALSE"},
      {"over 100,000: a class", "REGEXTEST", {long1, "[ab]{30000}"}, "TRUE"},
      {"over 100,000: to the end", "REGEXTEST", {long1, "[ab]{40000}$"}, "FALSE"},
      {"over 100,000: folded pairs", "REGEXTEST", {long1, "(?:ab){30001}c", "#1"}, "FALSE"},
      {"over 100,000: folded pairs found", "REGEXTEST", {long1, "(?:ab){15000}c", "#1"}, "TRUE"},
      {"from the start", "REGEXTEST", {b1, "^[ab]{20000}c"}, "TRUE"},
      {"a word boundary inside", "REGEXTEST", {b1, "[ab]{2000}\\b[ab]"}, "FALSE"},
      {"a word boundary at the end", "REGEXTEST", {b1 + " ", "[ab]{12766}\\b"}, "TRUE"},
      {"up to 30,000", "REGEXTEST", {b1, "c[ab]{1,30000}$"}, "TRUE"},
      {"at least 13,000 after the c", "REGEXTEST", {b1, "c[ab]{13000,}"}, "FALSE"},
      {"the first 30,000", "REGEXEXTRACT", {b2, "[ab]{30000}"}, "\"" + b2.substr(0, 30000) + "\""},
      {"the first 30,000 of 100,000", "REGEXEXTRACT", {long2, ".{30000}"}, "\"" + long2.substr(0, 30000) + "\""},
      {"every 10,000", "REGEXREPLACE", {b1, "[ab]{10000}", "x"}, "\"xxcx" + repeated("ab", 1383) + "\""},
      {"the last of them", "REGEXREPLACE", {b1, "[ab]{10000}", "x", "#-1"},
       "\"" + b1.substr(0, 20001) + "x" + repeated("ab", 1383) + "\""},
      {"with a group", "REGEXEXTRACT", {b1, "c([ab]{5000})", "#2"}, "{\"" + b1.substr(20001, 5000) + "\"}"},
      {"2,000 copies that can match nothing", "REGEXEXTRACT", {std::string(4095, 'a'), "(?:|a){2000}a{2000}a+"},
       "\"" + std::string(4095, 'a') + "\""},
  });
}

// Assertions inside and after counted repeats of thousands of steps: \Z, \G, \b and \B answer on
// the DFA and position sets (bench_text.cpp times them), over the texts the first rows were found
// on and over texts of 32,767 and 100,000 characters.
TEST(TextRegexEngine, AssertionsInCountedRepeats) {
  const std::string b1 = repeated("ab", 10000) + "c" + repeated("ab", 6383);
  const std::string b2 = repeated("ab", 16383);
  const std::string words = repeated("word ", 29) + "word";
  const std::string spaces = std::string(10, 'a') + std::string(32757, ' ');
  const std::string long_pairs = repeated("ab", 50000);
  ASSERT_EQ(b1.size(), 32767u);
  ASSERT_EQ(b2.size() + 1, 32767u);
  run_engine_cases({
      {"\\Z after a c", "REGEXTEST", {b1, "[ab]{30000}\\Z"}, "FALSE"},
      {"pairs to \\Z", "REGEXTEST", {b2, "(?:ab){15000}\\Z"}, "TRUE"},
      {"\\Z after a final c", "REGEXTEST", {b2 + "c", "[ab]{20000}\\Z"}, "FALSE"},
      {"a?\\B 20,000 times", "REGEXEXTRACT", {"aaaaaaaaaa", "(?:a?\\B){20000}"}, "\"aaaaaaaaa\""},
      {"at most 5,000 words", "REGEXTEST", {words, "^(?:\\w*\\s*\\b){1,5000}$"}, "TRUE"},
      {"at most 5,000 words extracted", "REGEXEXTRACT", {words, "^(?:\\w*\\s*\\b){1,5000}$"},
       "\"" + words + "\""},
      // 32,767 characters.
      {"pairs to a final line feed", "REGEXTEST", {b2 + "\n", "(?:ab){15000}\\Z"}, "TRUE"},
      {"a class to a final line feed", "REGEXTEST", {b2 + "\n", "[ab]{30000}\\Z"}, "TRUE"},
      {"\\z not before it", "REGEXTEST", {b2 + "\n", "[ab]{30000}\\z"}, "FALSE"},
      {"\\Z after a repeat from the start", "REGEXTEST", {b1, "^[ab]{20000}\\Z"}, "FALSE"},
      {"\\G then a class", "REGEXTEST", {b2 + "c", "\\G[ab]{30000}"}, "TRUE"},
      {"\\G where the text does not fit", "REGEXTEST", {b2 + "c", "\\Gb[ab]{30000}"}, "FALSE"},
      {"\\G at each search", "REGEXREPLACE", {b2 + "c", "\\G(?:ab){5000}", "x"},
       "\"xxx" + repeated("ab", 1383) + "c\""},
      {"\\G at the second search only", "REGEXREPLACE", {b2, "\\G(?:ab){10000}|b(?:ab){6000}", "x", "#2"},
       "\"" + repeated("ab", 10000) + "ax" + repeated("ab", 382) + "\""},
      {"a?\\B before spaces", "REGEXEXTRACT", {spaces, "(?:a?\\B){20000}"}, "\"aaaaaaaaa\""},
      {"a?\\B empty at the start", "REGEXEXTRACT", {std::string(32767, ' '), "(?:a?\\B){20000}"}, "\"\""},
      {"words, then spaces, and no boundary at the end", "REGEXTEST",
       {words + std::string(32767 - words.size(), ' '), "^(?:\\w*\\s*\\b){1,5000}$"}, "FALSE"},
      {"a boundary before each of 3,000", "REGEXTEST", {b2 + "c", "(?:\\b[ab]){3000}"}, "FALSE"},
      {"not a boundary before each of 3,000", "REGEXEXTRACT", {b2 + "c", "(?:\\B[ab]){3000}"},
       "\"" + b2.substr(1, 3000) + "\""},
      // 100,000 characters.
      {"over 100,000: pairs to \\Z", "REGEXTEST", {long_pairs, "(?:ab){15000}\\Z"}, "TRUE"},
      {"over 100,000: no pair before the line feed", "REGEXTEST",
       {repeated("ab", 49999) + "a\n", "(?:ab){15000}\\Z"}, "FALSE"},
      {"over 100,000: a c, then \\Z", "REGEXTEST", {repeated("ab", 49999) + "c\n", "[ab]{20000}c\\Z"}, "TRUE"},
      {"over 100,000: no c", "REGEXTEST", {repeated("ab", 49999) + "c\n", "[ab]{20000}\\Z"}, "FALSE"},
      {"over 100,000: \\G", "REGEXEXTRACT", {long_pairs, "\\G(?:ab){15000}", "#1"},
       "{\"" + repeated("ab", 15000) + "\";\"" + repeated("ab", 15000) + "\";\"" + repeated("ab", 15000) + "\"}"},
      {"over 100,000: a?\\B", "REGEXEXTRACT",
       {std::string(10, 'a') + std::string(99990, ' '), "(?:a?\\B){20000}"}, "\"aaaaaaaaa\""},
  });
}

struct SpanCase {
  const char* pattern;
  std::string text;
  bool fold = false;
};

// The successive matches as the functions step through them.
std::vector<std::pair<std::size_t, std::size_t>> all_spans(const regex::Regex& compiled, std::string_view text,
                                                           regex::Engine engine, std::size_t limit = 200) {
  regex::Searcher searcher(compiled, text, nullptr, engine);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t from = 0;
  std::optional<std::size_t> last_empty;
  while (from <= text.size() && out.size() < limit) {
    const std::optional<regex::Span> span = searcher.find(from);
    if (!span) break;
    if (span->start == span->end && last_empty == span->start) {
      if (span->start >= text.size()) break;
      // The same empty match again: the next search begins a whole character on.
      do ++from;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80);
      continue;
    }
    out.emplace_back(span->start, span->end);
    last_empty.reset();
    if (span->start == span->end) last_empty = span->end;
    from = span->end;
  }
  return out;
}

// Position sets give the same matches as the DFA for every kind of step between positions: chains,
// loops back, choices, optional tails, assertions on the way, and the match reached from inside.
TEST(TextRegexEngine, PositionSetsAgreeWithTheDfa) {
  const std::string mixed = "ab abc aab\nba_b cab bbb a1b2 xyz ab";
  const std::vector<SpanCase> cases = {
      {"ab", mixed},
      {"a+b", mixed},
      {"(?:ab)*c", mixed},
      {"[ab]{2,3}", mixed},
      {"b?a?", mixed},
      {"a|bc|c", mixed},
      {"(a)(b)?|c", mixed},
      {"\\bab\\b", mixed},
      {"\\Bb", mixed},
      {"^ab|ab$", mixed},
      {"(?m)^ba|b$", mixed},
      {"\\w+", mixed},
      {"(?:a|b|c)*?b", mixed},
      {"(?:x?|a)+", mixed},
      {"A[B]", mixed, true},
      {"[a-c]{1,4}?\\d", mixed},
      {"(?:(?:a|ab)(?:c|bcd))", "abcd abc"},
      {"(?s).b", "a\nb"},
      {".*", "abc\ndef"},
      {"é+|λ", "éé λ e"},
      {"(?:ab|a)(?:b|)c", "abc abbc"},
      {"[ab]{1,70}c", repeated("ab", 50) + "c" + repeated("ba", 40) + "c"},
      {"(?:a[ab]{64})+", repeated("ab", 200)},
      {"[ab]{3}c|ba", repeated("ab", 300) + "c" + repeated("ba", 200) + "cc" + repeated("a", 90) + "c"},
      {"\\bb[ab]{100}", repeated("ab", 300) + " " + repeated("ba", 200)},
      {"b\\Z", "ab\nab\n"},
      {"\\n?\\Z|a", "ab\na\n"},
      {"\\Gab|c", "ababcabc"},
      {"(?:\\Ga|b)+", "aabab bab"},
      {"[ab]{1,70}\\Z", repeated("ab", 50) + "\n"},
      {"\\G[ab]{3}", repeated("ab", 20) + "c" + repeated("ab", 20)},
      // Each copy goes on to all the later ones: the positions' groups add their targets by word.
      {"(?:[ab]?){90}c", repeated("ab", 30) + "c" + repeated("ba", 50) + "cc" + "abc"},
  };
  for (const SpanCase& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, c.fold);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    const auto automatic = all_spans(*compiled, c.text, regex::Engine::Automatic);
    const auto positions = all_spans(*compiled, c.text, regex::Engine::Positions);
    EXPECT_EQ(automatic, positions) << c.pattern;
    EXPECT_EQ(regex::Searcher(*compiled, c.text, nullptr, regex::Engine::Positions).exists(0), !automatic.empty())
        << c.pattern;
  }
}

// Successive searches where a choice of higher priority lives on to the text's end without
// matching: from the second search of a call on, the Pike VM drops the threads that can no longer
// reach a match (each search used to follow them to the end: fifty matches of the first pattern took
// 14 s), and it still finds every match, the empty ones before the first real one included.
TEST(TextRegexEngine, SuccessiveSearchesDropThreadsThatCannotMatch) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* pattern;
    std::string text;
    std::size_t empties;  // matches of nothing at 0, 1, 2 … first
    Spans rest;
  };
  const std::string words = repeated("ab ", 400) + "cd";
  const std::vector<Case> cases = {
      {"(?:|a){1000}a{1000}\\p{Greek}+|", std::string(2047, 'a'), 2048, {}},
      {"(?:|a){1000}a{500}b|", std::string(2000, 'a') + "b", 500, {{500, 2001}, {2001, 2001}}},
      {"(?:|\\w){1000}\\bcd\\b|", words, 1200, {{1200, 1202}, {1202, 1202}}},
  };
  for (const Case& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    Spans expected;
    for (std::size_t k = 0; k < c.empties; ++k) expected.emplace_back(k, k);
    expected.insert(expected.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Automatic, 10'000), expected) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Positions, 10'000), expected) << c.pattern;
  }
}

// `count` spans of `length` bytes, the first at `first`, each `step` after the one before.
std::vector<std::pair<std::size_t, std::size_t>> every(std::size_t count, std::size_t first, std::size_t step,
                                                       std::size_t length) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t k = 0; k < count; ++k) out.emplace_back(first + k * step, first + k * step + length);
  return out;
}

// Programs too large for a row of every place of the text: what can still match is kept as a list
// a place, and searches that find nothing of the first choice alive step only the second. Each of
// the first two took minutes: every search followed 20,000 copies to the text's end. Where the
// copies live at a few places only (before "λλλ"), those places keep a row of bits, or, where they
// would mark too many, take the coarse pass's row, and "ë" ends what lives before them.
TEST(TextRegexEngine, LargeProgramsDropThreadsThatCannotMatch) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string units = repeated("aaaÉ", 1000);  // 5 bytes each
  Spans around = every(500, 0, 5, 3);
  around.emplace_back(2500, 2503);
  for (const auto& span : every(500, 2503, 5, 3)) around.push_back(span);
  // "λλλ" (6 bytes) then `runs` times "aaaaaaaë" (9 bytes), `times` times: each is a match.
  const auto greek_then_runs = [](std::size_t runs, std::size_t times) {
    std::pair<std::string, Spans> out;
    out.first = repeated("λλλ" + repeated("aaaaaaaë", runs), times);
    for (std::size_t t = 0; t < times; ++t) {
      const std::size_t base = t * (6 + 9 * runs);
      out.second.emplace_back(base, base + 6);
      for (const auto& span : every(runs, base + 6, 9, 9)) out.second.push_back(span);
    }
    return out;
  };
  const auto rows = greek_then_runs(50, 18);
  const auto coarse = greek_then_runs(40, 30);
  const struct {
    const char* pattern;
    std::string text;
    Spans expected;
  } cases[] = {
      {"(?:\\w?\\w?){20000}a{1000}|a+", units, every(1000, 0, 5, 3)},
      {"(?:x?y?){20000}z|a+", repeated("aaaÉ", 500) + "xyz" + repeated("aaaÉ", 500), around},
      {"(?:(?:a|K)*λλ|){3000}λ|a*ë", rows.first, rows.second},
      {"(?:(?:a|K)*λλ|){3000}λ|a*ë", coarse.first, coarse.second},
  };
  for (const auto& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Automatic, 10'000), c.expected) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Positions, 10'000), c.expected) << c.pattern;
  }
}

// A way that reads a character other than a line feed and then asserts the start of a line cannot
// match: thousands of copies that each end with a letter before (?m:^) are dropped at once (each
// match of such a finding took a second), and copies that may end with a line feed still match.
TEST(TextRegexEngine, WaysThatCannotReachALineStart) {
  const std::string lines = repeated("ab\nab\nc\n", 300);  // 8 bytes each
  const struct {
    const char* pattern;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
  } cases[] = {
      {"(?:\n?(?:a|b)){1,2000}(?m:^)|c", every(300, 6, 8, 1)},
      {"(?:(?:a|b)\n?){1,2000}(?m:^)c", every(300, 0, 8, 7)},
      {"(?:(?:a|b|\A)\n?){1,2000}(?m:^)c", every(300, 0, 8, 7)},
  };
  for (const auto& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, lines, regex::Engine::Automatic, 10'000), c.expected) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, lines, regex::Engine::Positions, 10'000), c.expected) << c.pattern;
  }
}

// Threads that need more of the text than it holds are dropped: copies of a class that need a longer
// run of it than the text has, and copies that need more characters than are left. Where the run or
// the rest is long enough, they still match, to the last character.
TEST(TextRegexEngine, ThreadsThatNeedMoreThanTheTextHolds) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string runs = repeated("aaaaaaaaaaaaaaac", 250);  // no 16 a's in a row
  const auto empties = [](std::size_t from, std::size_t to) {
    Spans out;
    for (std::size_t k = from; k <= to; ++k) out.emplace_back(k, k);
    return out;
  };
  Spans one_run = empties(0, 1999);
  one_run.emplace_back(2000, 4900);
  for (const auto& span : empties(4900, 4950)) one_run.push_back(span);
  const struct {
    const char* pattern;
    std::string text;
    Spans expected;
  } cases[] = {
      // The copies take pairs up to 2,000 characters: only from 2,000 on do they reach the run of 950.
      {"(?:\\S\\S|){1000}a{900,2100}?|", runs + std::string(950, 'a'), one_run},
      {"(?:\\S\\S|){1000}a{900,2100}?|", runs + std::string(899, 'a'), empties(0, 4899)},
      {"(?:\\w|\\w\\w){1000}|a{17}", std::string(900, 'a'), every(52, 0, 17, 17)},
      {"(?:\\w|\\w\\w){1000}|a{17}", std::string(2000, 'a'), {{0, 1000}, {1000, 2000}}},
      {"(?:\\w|\\w\\w){1000}|é{17}", repeated("é", 1000), {{0, 2000}}},
  };
  for (const auto& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Automatic, 10'000), c.expected) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Positions, 10'000), c.expected) << c.pattern;
  }
}

// Where thousands of threads live at every character but the preferred way matches at once, the
// search follows that way first (each of these took the Pike VM a quarter of a second and more,
// on every engine so far): the spans, and the groups of the preferred way.
TEST(TextRegexEngine, PreferredWayAmongThousandsOfLiveThreads) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string a = std::string(4095, 'a');
  const std::string words = repeated("aaaaaaaÉ", 512) + "b";  // 4,096 word characters in 4,608 bytes
  const struct {
    const char* pattern;
    std::string text;
    Spans expected;
  } cases[] = {
      {"(?:|a){2000}a{2000}a+", a, {{0, 4095}}},
      {"(?:|a){1,3000}a{2000}a+|", a, {{0, 4095}, {4095, 4095}}},
      {"(?:\\w|){1000}b", words, {{387 * 9, 4609}}},
      // Too large a program for a bit of every instruction at every place: the pairs visited.
      {"(?:\\w|){20000}b", words, {{0, 4609}}},
  };
  for (const auto& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Automatic), c.expected) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Positions), c.expected) << c.pattern;
    EXPECT_TRUE(regex::Searcher(*compiled, c.text).exists(0)) << c.pattern;
  }
  const std::optional<regex::Regex> grouped = regex::compile("((?:|a){2000})(a{2000})(a+)", false);
  ASSERT_TRUE(grouped.has_value());
  regex::Searcher searcher(*grouped, a);
  const std::optional<regex::Span> span = searcher.find(0);
  ASSERT_TRUE(span.has_value());
  std::vector<std::size_t> slots;
  searcher.groups(0, *span, slots);
  EXPECT_EQ(slots, (std::vector<std::size_t>{0, 4095, 0, 0, 0, 2000, 2000, 4095}));
}

// Where the preferred way fails late, or only a later choice can match, the search goes depth first
// and visits each (instruction, place) at most once, where the Pike VM steps thousands of threads at
// every character; the groups come from the way it found. Each took the engine before from a quarter
// of a second to a second for its matches.
TEST(TextRegexEngine, PreferredWaysThatFailLate) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const struct {
    const char* pattern;
    std::string text;
    Spans expected;
    std::vector<std::size_t> groups;  // of the first match
  } cases[] = {
      {"(aa||a){2000}aa{2000}a+|", std::string(4096, 'a'), {{0, 4096}, {4096, 4096}}, {0, 4096, 2094, 2094}},
      {"(?:|a){2000}a{2000}ab+", std::string(4095, 'a'), {}, {}},
      // The first choice needs a "b": it can match nowhere, and then only where the copies can take
      // every "a" before the text's "bb".
      {"b*(?:|a){1,3000}ab{2,}|a{1000}", std::string(4095, 'a'), every(4, 0, 1000, 1000), {0, 1000}},
      {"b*(?:|a){1,3000}ab{2,}|a{1000}", std::string(4095, 'a') + "bb", {{0, 1000}, {1000, 2000}, {2000, 4097}},
       {0, 1000}},
      // A bit of every pair of its match's span that ways meet at, where every pair would be too
      // many; and for three times the copies, too many even for those: the pairs visited, in a table.
      {"((?:(\\p{Greek}*|){1000}a{1000}a*|){3})", std::string(4032, 'a'), {{0, 4032}, {4032, 4032}},
       {0, 4032, 0, 4032, 0, 0}},
      {"((?:(\\p{Greek}*|){3000}a{1000}a*|){3})", std::string(4032, 'a'), {{0, 4032}, {4032, 4032}},
       {0, 4032, 0, 4032, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Automatic), c.expected) << c.pattern;
    regex::Searcher searcher(*compiled, c.text);
    EXPECT_EQ(searcher.exists(0), !c.expected.empty()) << c.pattern;
    const std::optional<regex::Span> span = searcher.find(0);
    ASSERT_EQ(span.has_value(), !c.expected.empty()) << c.pattern;
    if (!span) continue;
    std::vector<std::size_t> slots;
    searcher.groups(0, *span, slots);
    EXPECT_EQ(slots, c.groups) << c.pattern;
  }
}

// A way that passes millions of choices outgrows the stack of the later ones the depth-first search
// keeps: it forgets the oldest, which it would take up last, and finds the match it would have found.
// Forgetting the newest instead gave (0, 516) here, a way it takes up later.
TEST(TextRegexEngine, WaysThatOutgrowTheStackOfLaterChoices) {
  const std::string piece = "________\xCF\x83\xCF\x83\xCF\x83\xCF\x83\xCF\x83\xCF\x83\xCF\x83"
                            "\xCE\xBB\xCE\xBB\xCE\xBB\xCE\xBB\xCE\xBB\xCE\xBB" "aaaaaaaA"
                            "\xCE\xBB\xCE\xBB\xCE\xBB\xCE\xBB\xCE\xBB\xCF\x83\xCF\x83\xD9\xA3\xCF\x83\xCF\x83"
                            "c\xE2\x84\xAA\xCF\x83\xCE\xA3" "aaaaaaaaaaaaaaaaaaaa\xC3\x89";  // 64 characters
  const std::string text = repeated(piece, 19).substr(0, 1731);                      // 1,200 of them
  const std::optional<regex::Regex> compiled = regex::compile(
      R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??\w{500}||)??(?:\n??\n??\w)*|)??(?s:|||)??)re"
      R"re((?:(?:\n{0,2}?\N??-*|||){500}a*a*|||){2,}|||){2,}\p{Greek}{2,}\p{Greek}+|||){2,}\p{Greek})re",
      true);
  ASSERT_TRUE(compiled.has_value());
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {
      {0, 1712}, {1714, 1716}, {1716, 1718}, {1722, 1724}, {1724, 1726}};
  EXPECT_EQ(all_spans(*compiled, text, regex::Engine::Automatic), expected);
}

// A large program's searches over a long text note the pairs they visit in a table first, and move
// them to a bit a pair once they are many: the searches of this call do, and find what they did.
TEST(TextRegexEngine, NotesThatOutgrowTheTable) {
  const std::string text = repeated(std::string(20, 'a') + repeated("\xCE\xBB", 27) + "a\xCE\xBB", 53);
  const std::optional<regex::Regex> compiled = regex::compile(
      R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??a{0,2}?)(?<n0>K\A\A\A|||){2,}|||){2,}\p{Greek}{2,}\p{Greek}{2,})re"
      R"re(|||){1000}(?s:|||){2,}\p{Greek}{2,}|(?:(?:(?:\n??\wς{2000})(?s:[ab]k{2,}|||){2,}\p{Greek}{1,3}|||)*a*a*|||))re"
      R"re(*a*a*||)*a*|||)re",
      false);
  ASSERT_TRUE(compiled.has_value());
  std::vector<std::pair<std::size_t, std::size_t>> expected;
  for (std::size_t k = 0; k < 53; ++k) {
    expected.emplace_back(77 * k, 77 * k + 75);  // the a's and the Greek letters up to the last "a"
    expected.emplace_back(77 * k + 75, 77 * k + 75);
  }
  expected.emplace_back(text.size(), text.size());
  EXPECT_EQ(all_spans(*compiled, text, regex::Engine::Automatic), expected);
}

// A way that must reach the text's end (\z, $, \Z) but can read at most so many characters before
// it (of those no step that repeats reads) cannot match where more are left: the searches from the
// first 300 places drop it at once (a finding of 3,000 such copies over 3,440 characters took
// 1.2 s). A way to the match that passes no such assertion is not bounded.
TEST(TextRegexEngine, WaysThatCannotReadToTheEnd) {
  const std::string copies = R"((?:((?:(?:-??)??(?:|||)*-*)*-*?.)){1,300})";
  const std::string letters = repeated("acdefghi", 75);
  const struct {
    std::string pattern;
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
  } cases[] = {
      {copies + "$", letters, {{300, 600}}},
      {copies + "\\Z", letters + "\n", {{300, 600}}},  // the line feed that ends the text is left
      {copies + "(?:\\z|h)", letters, {{0, 295}, {295, 591}, {591, 600}}},
      // A dash a star can read again is not counted, but for the last: a copy ends with any
      // character, so the match starts where 299 letters and the final dash are left.
      {copies + "$", repeated("acdefghi-", 75), {{338, 675}}},
      // Where a copy may read a rare "x" before its character, what is left counts the others: 299
      // and the final "x".
      {R"((?:((?:(?:-??)??(?:|||)*-*)*-*?x?.)){1,300}$)", repeated("abcdefgx", 75), {{258, 600}}},
  };
  for (const auto& c : cases) {
    const std::optional<regex::Regex> compiled = regex::compile(c.pattern, false);
    ASSERT_TRUE(compiled.has_value()) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Automatic), c.expected) << c.pattern;
    EXPECT_EQ(all_spans(*compiled, c.text, regex::Engine::Positions), c.expected) << c.pattern;
  }
}

// Every copy of what can only match nothing stands at one place and takes the way the first takes:
// a repeat of it is one copy (optional where none is needed, nothing where lazy), with the same
// groups, and a program of a few instructions however many copies are asked for.
TEST(TextRegexEngine, RepeatsOfWhatMatchesNothingAreOneCopy) {
  const struct {
    const char* repeat;
    const char* once;
  } cases[] = {
      {"(\\b()|()){1000}x", "(\\b()|())x"},
      {"(?:(\\B)|()){3,}y", "(?:(\\B)|())y"},
      {"(()|\\b){0,1000}z", "(()|\\b)?z"},
      {"(()|\\b){0,1000}?z", "(()|\\b)??z"},
      {"(?:(^)|($)|){2000}", "(?:(^)|($)|)"},
      {"(?:|||){5000}a", "a"},
  };
  const std::string texts[] = {"x ax yy y z az", "", "a\nz"};
  for (const auto& c : cases) {
    const std::optional<regex::Regex> repeat = regex::compile(c.repeat, false);
    const std::optional<regex::Regex> once = regex::compile(c.once, false);
    ASSERT_TRUE(repeat.has_value() && once.has_value()) << c.repeat;
    EXPECT_LT(repeat->forward.insts.size(), 40u) << c.repeat;
    for (const std::string& text : texts) {
      regex::Searcher r(*repeat, text);
      regex::Searcher o(*once, text);
      for (std::size_t from = 0; from <= text.size(); ++from) {
        const std::optional<regex::Span> a = r.find(from);
        const std::optional<regex::Span> b = o.find(from);
        ASSERT_EQ(a.has_value(), b.has_value()) << c.repeat << " at " << from;
        if (!a) continue;
        EXPECT_EQ(std::make_pair(a->start, a->end), std::make_pair(b->start, b->end)) << c.repeat << " at " << from;
        std::vector<std::size_t> got;
        std::vector<std::size_t> want;
        r.groups(from, *a, got);
        o.groups(from, *b, want);
        EXPECT_EQ(got, want) << c.repeat << " at " << from;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::functions
