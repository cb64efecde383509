// The regular-expression functions on texts and patterns built at run time: patterns that a
// backtracking engine takes exponential time on, the pattern-size limits, leftmost-first choice
// and capture groups, the assertions, case folding, and searches that outgrow the DFA's cache.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"groups of later matches", "REGEXREPLACE", {"a1 b2 c3", "(\\w)(\\d)", "$2$1"}, "\"1a 2b 3c\""},
      {"the chosen match's groups", "REGEXREPLACE", {"a1 b2 c3", "(\\w)(\\d)", "$2$1", "#-2"}, "\"a1 2b c3\""},
      {"branch reset", "REGEXEXTRACT", {"b", "(?|(a)|(b))", "#2"}, "{\"b\"}"},
      {"names repeated under (?J)", "REGEXREPLACE", {"y", "(?J)(?<n>x)|(?<n>y)", "<$n>"}, "\"<y>\""},
      {"(?n) captures names only", "REGEXEXTRACT", {"ab", "(?n)(a)(?<b>b)", "#2"}, "{\"b\"}"},
      {"many groups", "REGEXEXTRACT", {"abc", "(((a)(b))(c))", "#2"}, "{\"abc\",\"ab\",\"a\",\"b\",\"c\"}"},
      {"empty matches step by character", "REGEXREPLACE", {"éa", "x*", "-"}, "\"-é-a-\""},
      {"characters of several bytes", "REGEXEXTRACT", {"日本語", "本."}, "\"本語\""},
      {"all matches", "REGEXEXTRACT", {"aXbXXc", "X*", "#1"}, "{\"\";\"X\";\"XX\";\"\"}"},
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
