// The text functions over a column of 100,000 cells (UPPER, SUBSTITUTE, TEXTSPLIT, REGEXREPLACE with
// its per-thread pattern cache), patterns that a backtracking engine takes exponential time on (they
// answer in time linear in the text), the three regular-expression functions over 100,000
// characters, a workbook of 1,000 such cells recalculated, counted repeats of thousands of steps
// over long texts and workbooks of 1,000 of them, and a sheet of exact VLOOKUPs into a table of as
// many rows, recalculated fully.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/function_bench_support.hpp"
#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "functions/registry.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;
using bench::BenchContext;
using core::Value;
using functions::EvalArg;

constexpr std::uint64_t CELLS = 100'000;

// "Item 17, lot-0017; 2024-05-17" and the like: a few words, digits and separators per cell.
const Value& text_column() {
  static const Value v = [] {
    std::vector<Value> cells;
    cells.reserve(CELLS);
    for (std::uint64_t i = 0; i < CELLS; ++i) {
      const std::string n = std::to_string(i % 10'000);
      cells.push_back(core::text_value("Item " + n + ", lot-" + n + "; 2024-05-" + std::to_string(1 + i % 28)));
    }
    return bench::column(std::move(cells));
  }();
  return v;
}

EvalArg text(std::string_view t) { return EvalArg{core::text_value(t), false}; }

void run(benchmark::State& state, const char* name, std::vector<EvalArg> args) {
  const auto* def = functions::find_function(name);
  if (def == nullptr) {
    state.SkipWithError("function not registered");
    return;
  }
  BenchContext ctx;
  for (auto _ : state) {
    Value v = functions::call_function(*def, args, ctx);
    if (!v.is_array()) state.SkipWithError("no array result");
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel("100,000 cells");
}

void BM_UpperColumn(benchmark::State& state) { run(state, "UPPER", {EvalArg{text_column(), true}}); }
BENCHMARK(BM_UpperColumn)->Unit(benchmark::kMillisecond);

void BM_SubstituteColumn(benchmark::State& state) {
  run(state, "SUBSTITUTE", {EvalArg{text_column(), true}, text("lot"), text("batch")});
}
BENCHMARK(BM_SubstituteColumn)->Unit(benchmark::kMillisecond);

void BM_TextsplitColumn(benchmark::State& state) {
  // TEXTSPLIT's text argument is lifted: one split per cell, each giving its first piece.
  run(state, "TEXTSPLIT", {EvalArg{text_column(), true}, text(",")});
}
BENCHMARK(BM_TextsplitColumn)->Unit(benchmark::kMillisecond);

// Release, GCC 12 -O3, one core at a load of 17: 141 ms (the regular-expression work alone, without
// the dispatch: 116 ms, against 48 ms on the backtracking engine's JIT; each cell's search runs the
// forward and backward DFAs, then the Pike VM over the match for its three groups).
void BM_RegexReplaceColumn(benchmark::State& state) {
  run(state, "REGEXREPLACE", {EvalArg{text_column(), true}, text("(\\d+)-(\\d+)-(\\d+)"), text("$3.$2.$1")});
}
BENCHMARK(BM_RegexReplaceColumn)->Unit(benchmark::kMillisecond);

// Patterns that a backtracking engine takes exponential time on: nested quantifiers over 30 "a"s and
// a "b" (Arg 0, 1), the same over 100,000 "a"s (Arg 2), a text whose every run of "a"s costs such an
// engine millions of steps before "." matches (Arg 3), a repeat of characters that what follows
// cannot match, over 30,000 of them (Arg 4), \W in brackets (Arg 5), a literal of 5,000 characters
// (Arg 6), and the fuzz target's finding, (a+)+[^XY]*[-]a over 29 "a"s and 3,464 "b"s (Arg 7,
// target 5 ms; 14.7 s on the backtracking engine). Each answers FALSE (Arg 3 replaces every
// character), within 100 ms.
//   Release, GCC 12 -O3, one core at a load of 17: 0.0004, 0.0004, 0.34, 0.034, 0.10, 0.0004, 0.79,
//   0.012 ms (the backtracking engine before: #VALUE! after 10-27 ms for Arg 0-5, 14.7 s for Arg 7).
void BM_RegexCatastrophicPattern(benchmark::State& state) {
  struct Case {
    const char* function;
    std::string text;
    const char* pattern;
    const char* label;
  };
  std::string runs;
  for (int k = 0; k < 20; ++k) runs += std::string(20, 'a') + "c";
  const std::string long_literal = "(a+)+" + std::string(5'000, 'b') + "X";
  const Case cases[] = {
      {"REGEXTEST", std::string(30, 'a') + "b", "(a+)+$", "(a+)+$ on 30 a and b"},
      {"REGEXTEST", std::string(30, 'a') + "b", "(?:(?:a|aa)+)+$", "(?:(?:a|aa)+)+$ on 30 a and b"},
      {"REGEXTEST", std::string(100'000, 'a') + "b", "(a+)+$", "(a+)+$ on 100,000 a and b"},
      {"REGEXREPLACE", runs, "(?:a|a)*b|.", "the whole budget of one call"},
      {"REGEXTEST", std::string(25, 'a') + std::string(30'000, 'b'), "(a+)+[^XY]*[XY]",
       "(a+)+[^XY]*[XY] on 25 a and 30,000 b"},
      {"REGEXTEST", std::string(40, 'a') + "b", "(a+)+[\\W\\d]+", "(a+)+[\\W\\d]+ on 40 a and b"},
      {"REGEXTEST", std::string(25, 'a') + std::string(4'999, 'b') + "cX", long_literal.c_str(),
       "(a+)+, 5,000 b and X on 25 a, 4,999 b, c and X"},
      {"REGEXTEST", std::string(29, 'a') + std::string(3'464, 'b'), "(a+)+[^XY]*[-]a",
       "(a+)+[^XY]*[-]a on 29 a and 3,464 b"},
  };
  const Case& c = cases[state.range(0)];
  const auto* def = functions::find_function(c.function);
  std::vector<EvalArg> args{text(c.text), text(c.pattern)};
  if (std::string_view(c.function) == "REGEXREPLACE") args.push_back(text("-"));
  BenchContext ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call_function(*def, args, ctx));
  state.SetLabel(std::string(c.label) + ", target 100 ms");
}
BENCHMARK(BM_RegexCatastrophicPattern)->Unit(benchmark::kMillisecond)->DenseRange(0, 7);

std::string repeated(std::string_view piece, std::size_t length) {
  std::string out;
  while (out.size() < length) out += piece;
  out.resize(length);
  return out;
}

// Each pattern of the table of cases that once gave #VALUE! for time, over 100,000 characters of
// the kind of text it was written for: REGEXTEST (Arg 0), REGEXEXTRACT (1) and REGEXREPLACE (2),
// times the pattern (Arg / 3): a pasted paragraph with [^,]*[;:], "ab"s with [ab]*[cd], words with
// ^(\w+\s?)*$, "a"s and a "b" with (a+)+$, "a"s with a literal of 32,767 "a"s, "ab"s with
// (?:ab){30000}, "a"s with a{65536}. Target: 5 ms each. (REGEXREPLACE's result over 32,767
// characters is #VALUE!, after the whole search.)
//   Release, GCC 12 -O3, one core at a load of 17: 0.33-0.39 ms for the first four patterns, 0.05-0.11
//   ms for the three literal ones, in every function.
void BM_RegexLongText(benchmark::State& state) {
  static const char* const functions[] = {"REGEXTEST", "REGEXEXTRACT", "REGEXREPLACE"};
  static const std::string literal(32'767, 'a');
  struct Case {
    std::string text;
    std::string pattern;
    const char* label;
  };
  const std::size_t n = 100'000;
  const Case cases[] = {
      {repeated("lorem ipsum dolor ", n), "[^,]*[;:]", "paragraph, [^,]*[;:]"},
      {repeated("ab", n), "[ab]*[cd]", "ab, [ab]*[cd]"},
      {repeated("word ", n - 1) + "!", "^(\\w+\\s?)*$", "words, ^(\\w+\\s?)*$"},
      {std::string(n - 1, 'a') + "b", "(a+)+$", "a and b, (a+)+$"},
      {std::string(n, 'a'), literal, "a, 32,767 a"},
      {repeated("ab", n), "(?:ab){30000}", "ab, (?:ab){30000}"},
      {std::string(n, 'a'), "a{65536}", "a, a{65536}"},
  };
  const Case& c = cases[state.range(0) / 3];
  const char* function = functions[state.range(0) % 3];
  std::vector<EvalArg> args{text(c.text), text(c.pattern)};
  if (std::string_view(function) == "REGEXREPLACE") {
    args.insert(args.begin() + 2, text("-"));
  }
  if (std::string_view(function) == "REGEXEXTRACT") args.insert(args.begin() + 2, EvalArg{Value::number(0), false});
  const auto* def = functions::find_function(function);
  BenchContext ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call_function(*def, args, ctx));
  state.SetLabel(std::string(function) + " over 100,000 characters: " + c.label + ", target 5 ms");
}
BENCHMARK(BM_RegexLongText)->Unit(benchmark::kMillisecond)->DenseRange(0, 20);

// Times `function` over `args`, whose second is the pattern: each call is given a pattern not seen
// before (the pattern with a trailing comment), so that every call compiles. Where `expected` is
// given, an answer it refuses ends the benchmark with `error`.
void call_compiling_each_time(benchmark::State& state, const char* function, std::vector<EvalArg>& args,
                              bool (*expected)(const Value&) = nullptr, const char* error = nullptr) {
  const auto* def = functions::find_function(function);
  const std::string pattern(args[1].value.as_text());
  BenchContext ctx;
  std::uint64_t fresh = 0;
  for (auto _ : state) {
    state.PauseTiming();
    args[1] = text(pattern + "(?#" + std::to_string(fresh++) + ")");
    state.ResumeTiming();
    const Value v = functions::call_function(*def, args, ctx);
    if (expected != nullptr && !expected(v)) state.SkipWithError(error);
    benchmark::DoNotOptimize(v);
  }
}

// Counted repeats of thousands of steps, each call on a fresh compile: over B1 (20,000 characters of
// "ab", a "c", 12,766 more: 32,767 in all) and B2 ("ab" 16,383 times), REGEXTEST(B1,"[ab]{30000}")
// (Arg 0), REGEXTEST(B1,"(?:a|b){30000}",1) (1), LEN(REGEXEXTRACT(B2,"[ab]{30000}")) (2),
// REGEXTEST(B1,"(?:ab){15000}",1) (3), REGEXTEST(B1,".{30000}") (4), then the same five over
// 100,000 characters (50,000 characters of "ab", "c", 49,999 more; 100,000 of "ab" for the extract)
// (5-9).
// Target: 100 ms each over 32,767 characters, 300 ms over 100,000. Before, on the Pike VM: 4.6, 8.9,
// 7.3, 2.3 and 7.5 s over 32,767 characters, 8-52 s over 100,000.
//   Release, GCC 12 -O3, one core (taskset) at a load of 9-16 on 15 cores, compile included: 1.5-2.4,
//   1.5-2.0, 2.3-2.7, 2.8-3.0, 1.4-1.6 ms over 32,767 characters; 1.5, 1.5, 3.4-3.8, 3.4-3.7, 1.4-1.5
//   ms over 100,000.
void BM_RegexCountedRepeat(benchmark::State& state) {
  struct Case {
    const char* function;
    const char* pattern;
    int fold;
  };
  static const Case cases[] = {
      {"REGEXTEST", "[ab]{30000}", 0},      {"REGEXTEST", "(?:a|b){30000}", 1}, {"REGEXEXTRACT", "[ab]{30000}", 0},
      {"REGEXTEST", "(?:ab){15000}", 1}, {"REGEXTEST", ".{30000}", 0},
  };
  const bool long_text = state.range(0) >= 5;
  const Case& c = cases[state.range(0) % 5];
  const bool extract = std::string_view(c.function) == "REGEXEXTRACT";
  const std::string b1 = long_text ? repeated("ab", 50'000) + "c" + repeated("ab", 49'999)
                                   : repeated("ab", 20'000) + "c" + repeated("ab", 12'766);
  const std::string b2 = repeated("ab", long_text ? 100'000 : 32'766);
  std::vector<EvalArg> args{text(extract ? b2 : b1), text(c.pattern)};
  if (extract) args.push_back(EvalArg{Value::number(0), false});
  args.push_back(EvalArg{Value::number(c.fold), false});
  const auto thirty_thousand = [](const Value& v) { return v.is_text() && v.as_text().size() == 30'000; };
  call_compiling_each_time(state, c.function, args, extract ? +thirty_thousand : nullptr, "not the 30,000 characters");
  state.SetLabel(std::string(c.function) + " " + c.pattern + (c.fold != 0 ? " folded" : "") + " over " +
                 (long_text ? "100,000" : "32,767") + " characters, target " + (long_text ? "300" : "100") + " ms");
}
BENCHMARK(BM_RegexCountedRepeat)->Unit(benchmark::kMillisecond)->DenseRange(0, 9);

// Assertions inside and after counted repeats, each call on a fresh compile. Over 32,767 characters
// or the text each was first met on (Arg 0-9): REGEXTEST(B1,"[ab]{30000}\Z") (B1 as above),
// REGEXTEST(B2,"(?:ab){15000}\Z") (B2: "ab" 16,383 times), REGEXTEST(B2&"c","[ab]{20000}\Z"),
// REGEXEXTRACT("aaaaaaaaaa","(?:a?\B){20000}"), REGEXTEST and REGEXEXTRACT of
// "^(?:\w*\s*\b){1,5000}$" over 30 words, REGEXREPLACE(words,"^(?:(\w*)\s*\b){1,5000}$","$1"),
// REGEXTEST(B2&"c","\G[ab]{30000}"), REGEXTEST(B2&"c","(?:\b[ab]){3000}"),
// REGEXEXTRACT(B2&"c","(?:\B[ab]){3000}"); then over 100,000 characters (Arg 10-19): the first three
// on 100,000 characters of "ab" with a "c" (and a final line feed for the third), (?:a?\B){20000}
// over 10 "a"s and spaces, the word pattern over 30 words and spaces (REGEXTEST, REGEXEXTRACT),
// REGEXEXTRACT(A,"\G(?:ab){15000}",1) over "ab" 50,000 times, the \b and \B repeats, and
// "(?:\b\w+\b\s?){3000}$" over 33,333 words of two letters; and the differential fuzz target's
// finding, REGEXEXTRACT(REPT("a",4095),"(?:|a){2000}a{2000}a+") (Arg 20: 121 ms before the position
// sets, 7 s on them).
// Target: 100 ms each over 32,767 characters, 300 ms over 100,000; REGEXEXTRACT and REGEXREPLACE within
// a small factor of REGEXTEST.
//   Release, GCC 12 -O3, one core (taskset) at a load of 27-31 on 15 cores, CPU time, compile
//   included, Arg 0-20: 1.4, 1.6, 1.1, 9.2, 5.7, 5.7, 17, 1.6, 1.1, 2.3; 1.5, 1.2, 1.7, 25, 2.0, 18, 3.0,
//   2.7, 6.4, 1.5, 178 ms; at a load of 11, side by side with the engine that took those: Arg 0-20
//   2.6, 3.0, 1.8, 15, 14, 18, 20, 3.0, 1.7, 3.6; 2.7, 3.0, 2.9, 40, 3.0, 34, 5.1, 3.9, 9.5, 2.7, 2.4 ms
//   against 2.6, 2.9, 1.8, 13, 8.6, 12, 22, 2.9, 1.6, 3.3; 2.7, 3.1, 2.8, 34, 3.2, 23, 5.0, 3.9, 8.9,
//   2.7, 223 ms (the finding takes its preferred way at once). On the engine before (position sets, \Z and \G on the Pike VM): 4.9 s, 4.5 s,
//   7.8 s, 29 s, 4.6 s, 4.6 s, 4.5 s, 2.4 ms, 3.5 ms, 1.2 s; 36 s, 21 s, 29 s, 20 s, 1.8 ms, 20 s, 5.8 ms,
//   9.1 ms, 2.1 s, 2.0 ms, 7 s. Before the position sets (the Pike VM and the DFA alone): 4.7 s, 4.4 s,
//   7.0 s, 8.5 ms, 2.5 ms, 4.4 ms, 15 ms, 1.9 ms, 0.25 ms, 128 ms; 32 s, 19 s, 28 s, 8.2 ms, 4.0 ms,
//   8.0 ms, 6.8 ms, 0.52 ms, 158 ms, 11 s, 121-211 ms.
void BM_RegexAssertionRepeat(benchmark::State& state) {
  struct Case {
    const char* function;
    std::string text;
    const char* pattern;
    const char* label;
  };
  const std::string b1 = repeated("ab", 20'000) + "c" + repeated("ab", 12'766);
  const std::string b2 = repeated("ab", 32'766);
  const std::string words = repeated("word ", 29) + "word";
  const std::string pairs = repeated("ab", 99'998) + "c";
  const Case cases[] = {
      {"REGEXTEST", b1, "[ab]{30000}\\Z", "B1, [ab]{30000}\\Z"},
      {"REGEXTEST", b2, "(?:ab){15000}\\Z", "B2, (?:ab){15000}\\Z"},
      {"REGEXTEST", b2 + "c", "[ab]{20000}\\Z", "B2 and c, [ab]{20000}\\Z"},
      {"REGEXEXTRACT", "aaaaaaaaaa", "(?:a?\\B){20000}", "10 a, (?:a?\\B){20000}"},
      {"REGEXTEST", words, "^(?:\\w*\\s*\\b){1,5000}$", "30 words, ^(?:\\w*\\s*\\b){1,5000}$"},
      {"REGEXEXTRACT", words, "^(?:\\w*\\s*\\b){1,5000}$", "30 words, ^(?:\\w*\\s*\\b){1,5000}$"},
      {"REGEXREPLACE", words, "^(?:(\\w*)\\s*\\b){1,5000}$", "30 words, ^(?:(\\w*)\\s*\\b){1,5000}$ to $1"},
      {"REGEXTEST", b2 + "c", "\\G[ab]{30000}", "B2 and c, \\G[ab]{30000}"},
      {"REGEXTEST", b2 + "c", "(?:\\b[ab]){3000}", "B2 and c, (?:\\b[ab]){3000}"},
      {"REGEXEXTRACT", b2 + "c", "(?:\\B[ab]){3000}", "B2 and c, (?:\\B[ab]){3000}"},
      {"REGEXTEST", repeated("ab", 50'000) + "c" + repeated("ab", 49'999), "[ab]{30000}\\Z",
       "ab, c, ab, [ab]{30000}\\Z"},
      {"REGEXTEST", repeated("ab", 100'000), "(?:ab){15000}\\Z", "ab, (?:ab){15000}\\Z"},
      {"REGEXTEST", repeated("ab", 99'998) + "c\n", "[ab]{20000}\\Z", "ab, c and a line feed, [ab]{20000}\\Z"},
      {"REGEXEXTRACT", std::string(10, 'a') + std::string(99'990, ' '), "(?:a?\\B){20000}",
       "10 a and spaces, (?:a?\\B){20000}"},
      {"REGEXTEST", words + std::string(100'000 - words.size(), ' '), "^(?:\\w*\\s*\\b){1,5000}$",
       "30 words and spaces, ^(?:\\w*\\s*\\b){1,5000}$"},
      {"REGEXEXTRACT", words + std::string(100'000 - words.size(), ' '), "(?:\\w*\\s*\\b){1,5000}",
       "30 words and spaces, (?:\\w*\\s*\\b){1,5000}"},
      {"REGEXEXTRACT", repeated("ab", 100'000), "\\G(?:ab){15000}", "ab, \\G(?:ab){15000} every match"},
      {"REGEXTEST", pairs, "(?:\\b[ab]){3000}", "ab and c, (?:\\b[ab]){3000}"},
      {"REGEXEXTRACT", pairs, "(?:\\B[ab]){3000}", "ab and c, (?:\\B[ab]){3000}"},
      {"REGEXTEST", repeated("ab ", 99'999) + "a", "(?:\\b\\w+\\b\\s?){3000}$",
       "33,333 words, (?:\\b\\w+\\b\\s?){3000}$"},
      {"REGEXEXTRACT", std::string(4'095, 'a'), "(?:|a){2000}a{2000}a+", "4,095 a, (?:|a){2000}a{2000}a+"},
  };
  const auto k = static_cast<std::size_t>(state.range(0));
  const Case& c = cases[k];
  const std::string_view function = c.function;
  std::vector<EvalArg> args{text(c.text), text(c.pattern)};
  if (function == "REGEXREPLACE") args.push_back(text("$1"));
  if (function == "REGEXEXTRACT" && k == 16) args.push_back(EvalArg{Value::number(1), false});
  call_compiling_each_time(state, c.function, args);
  state.SetLabel(std::string(c.function) + " over " + std::to_string(c.text.size()) + " characters: " + c.label +
                 ", target " + (c.text.size() > 40'000 ? "300" : "100") + " ms");
}
BENCHMARK(BM_RegexAssertionRepeat)->Unit(benchmark::kMillisecond)->DenseRange(0, 20);

// Every match (REGEXEXTRACT's return mode 1) over 4,095 a's of a pattern whose first choice lives to
// the text's end without matching and whose last choice matches nothing, so that there are 4,096
// successive searches (Arg 0-3): (?:|a){2000}a{2000}\p{Greek}+|, (?:|a){2000}a{2000}\.+|,
// (?:|a){2000}\t{1000}a*| and (?:|a){2000}\d{1000}(?:|||)*|||.
// Target: under a second each.
//   Release, GCC 12 -O3, one core (taskset) at a load of 10 on 15 cores, compile included, Arg 0-3:
//   1.9, 1.9, 1.8 and 1.9 ms (2.4, 2.4, 2.2 and 2.5 ms on the engine before, side by side, which
//   searched twice from the place of every empty match). Before a repeat of what matches nothing
//   was one copy and the threads that cannot match were dropped from the first search whose threads
//   stay many: 407, 429, 323 and 326 ms. Before the Pike VM dropped the threads that cannot reach a match at
//   all, the first 50 of the 4,096 matches took 14.9, 14.8, 6.2 and 6.0 s (each search followed the
//   first choice's threads to the text's end), as on the engine before position sets.
void BM_RegexSuccessiveMatches(benchmark::State& state) {
  const char* const patterns[] = {"(?:|a){2000}a{2000}\\p{Greek}+|", "(?:|a){2000}a{2000}\\.+|",
                                  "(?:|a){2000}\\t{1000}a*|", "(?:|a){2000}\\d{1000}(?:|||)*|||"};
  const std::string pattern = patterns[state.range(0)];
  std::vector<EvalArg> args{text(std::string(4'095, 'a')), text(pattern), EvalArg{Value::number(1), false}};
  call_compiling_each_time(state, "REGEXEXTRACT", args);
  state.SetLabel("every match over 4,095 a: " + pattern);
}
BENCHMARK(BM_RegexSuccessiveMatches)->Unit(benchmark::kMillisecond)->DenseRange(0, 3);

// Programs whose threads are thousands at every character, met by the differential fuzz target's
// counted repeats of thousands over texts of 4 KiB, each call on a fresh compile (REGEXEXTRACT of
// every match unless said):
//   0  (?:\w?\w?){20000}a{1000}|a+ over "aaaÉ" 1,000 times: a program too large to keep a row of
//      what can still match at every place (1,000 matches)
//   1  (?:x?y?){20000}z|a+ over "aaaÉ" 500 times, "xyz", 500 more (1,001 matches)
//   2  (?:|a){1,3000}a{2000}a+| over 4,095 a's: the preferred way matches at once
//   3  the same with groups, ((?:|a){2000})(a{2000})(a+): REGEXEXTRACT's groups (mode 2)
//   4  (?:(?:|||){1000}a{1000}|a)*| over 4,095 a's: a thousand copies of what matches nothing
//   5  a finding whose positions move by over a hundred distances, over 273 times "aaaaaaaaaaaaaaÉ",
//      folded (547 matches)
//   6  a finding with 12,000 assertions over a text of 96 bytes (95 matches)
//   7  (aa||a){2000}aa{2000}a+| over 4,096 a's: the preferred way fails late, after millions of pairs
//   8  the same, its groups (mode 2)
//   9  ((?:(\p{Greek}*|){1000}a{1000}a*|){3}) over 4,032 a's, its groups: too large a program for a
//      bit of every pair of the match's span
//  10  b*(?:|a){1,3000}ab{2,}|a{1000} over 4,095 a's: only the second choice can match (4 matches)
//  11  (?:|a){2000}a{2000}ab+ over 4,095 a's, REGEXTEST: there is no match
//  12  a finding: a thousand copies of pairs, then a{900,2100}?, over runs of 94 a's, folded, its first
//      match (mode 0): no run is long enough for the lazy copies, which each reach the match at once
//  13  a finding: a thousand copies that each need a word character, over 3,870 of them (97 matches):
//      from the first match's end on, fewer are left than the copies need
//  14  a finding: a thousand copies of a group that can match nothing, then \z and $$ that fail, over
//      42 runs of 77 a's and 18 other characters (336 matches, 22 of them not empty): every search
//      walks the same ways that cannot match to the text's end before it takes the empty choice
//  15  a finding: a thousand such copies and a thousand of (?:|||) around each "a", starred, over
//      4,032 a's, its groups: the match's one way passes 16 million pairs
//  16  a finding of 200,000 instructions over 102 runs of a's and Greek letters, its groups
//  17  a finding of 175,000 instructions with \A and \z, over 44 runs of a's and Greek letters, folded
//      (50 matches): the position sets followed a ninth of the program at every character
//  18  a finding of 208,000 instructions over 44 runs of Greek letters and others, folded (5 matches):
//      read backwards, the DFA built a state of 140,000 threads at almost every character
//  19  a finding whose thousand groups of positions each go on to the later copies, over 55 runs of
//      a's, folded (5 matches)
//  20  a finding of 115,000 instructions over 42 runs of a's and Greek letters, folded, its groups
//      (mode 2): the depth-first search held to the match's span visits 44 million pairs
//  21  a finding of 207,000 instructions over 42 runs of "ë"s and others, folded (2 matches): the
//      depth-first search's bits take 37 MB
//  22  a finding: 3,000 copies that each read a character, then $, over 3,440 characters, folded (one
//      match): no way from the first 523 places can read to the text's end
//  23  a finding of 271,000 instructions: twice 3,000 copies that can each match nothing or read a
//      character, over 3,479 characters, folded (2 matches): its search visits 150 million pairs
//  24  a finding of 174,000 instructions whose copies can still match only before the 42 runs of
//      Greek letters, over a's, folded (2 matches): more live at those places than a list may hold
//  25  a finding like it, over 42 runs of 88 a's and 4 Greek letters (2 matches): the places before
//      the Greek letters keep a row of bits
//  26  a finding of 198,000 instructions: twice 3,000 copies that each end with a character other
//      than a line feed, then (?m:^), over 178 times four lines, folded (50 matches)
// Target: well under a second each (the fuzz target's limit for a whole case).
//   Release, GCC 12 -O3, one core (taskset) at a load of 14 on 15 cores, CPU time, compile included,
//   Arg 0-13: 8.9, 11.3, 4.6, 2.5, 34, 6.2, 1.5, 6.3, 6.2, 8.2, 3.9, 4.3, 15 and 61 ms, now that
//   programs leave out what no way reaches, the searches drop the threads that need more characters,
//   or a longer run of one class, than the text holds, and the depth-first search notes only where
//   ways meet. The engine before, side by side: 8.2, 10.2, 4.6, 2.5, 34, 39, 11.4, 125, 121, 7.6,
//   3.9, 4.0, 567 and 1,202 ms; before the depth-first search, Arg 0-11: 8.6, 11.3, 4.5, 2.5, 102,
//   38, 19.6, 814, 567, 338, 300 and 433 ms; and before position sets, Arg 0-6: minutes (more than
//   300 s for the whole call), 5-6 ms, 385, 387, 383, 151 and 667 ms.
//   Arg 14-16: 698, 132 and 380 ms on a quiet machine, now that the depth-first search's notes of the
//   ways that cannot match serve the later searches of a call, its stack forgets its oldest ways
//   instead of giving up, its memo and table hold four times the pairs, and it looks for a match's
//   end first once the Pike VM's runs of the call have passed their budget; 54.5 s, 1.50 s and
//   3.06 s before.
//   Arg 14-23 (two benchmarks at a time on 15 cores, two runs): 429-514, 120-142, 128-131, 397-418,
//   226-267, 221-231, 376-415, 380-387, 32-33 and 1,387 ms, now that the depth-first search keeps its
//   ways in 8 bytes, reads each instruction from one record, may take 64 MB of bits and drops the
//   ways that cannot read to the text's end they must reach, the DFA and the position sets give up
//   where they follow more than a sixteenth of the program at each character, and the positions'
//   groups add many targets a word at a time; the engine before, side by side: 692-698, 143, 372-392,
//   1,522-1,552, 431-461, 357-385, 410-428, 2,577-2,612, 652-671 and 8,003 ms. Arg 0-12 as before,
//   Arg 4 in half the time (18 ms), Arg 13 in 66-67 ms where it took 59-64.
//   Arg 14-26 (the same load): 385, 132, 133, 437, 257, 228, 352, 71, 35, 274, 190, 97 and 40 ms,
//   now that the bound on what a way can still read counts only the characters no repeated step
//   reads (less the rarest, where that bounds more), the pass over the text keeps a row of bits at a
//   place where many live and, where its lists would pass their budget, lets the coarse pass answer
//   at the places that hold more, and the coarse pass tells a place after a line feed from one after
//   another character; the engine before, side by side: 433, 138, 126, 439, 254, 221, 376, 378, 32,
//   1,385, 1,041, 1,283 and 1,631 ms. Arg 0-13 within 4% of before.
void BM_RegexThousandsOfThreads(benchmark::State& state) {
  struct Case {
    const char* pattern;
    std::string text;
    int mode;  // REGEXEXTRACT's return mode, or -1 for REGEXTEST
    bool fold;
  };
  const auto times = [](std::string_view piece, std::size_t n) { return repeated(piece, piece.size() * n); };
  const std::string a = std::string(4'095, 'a');
  const std::string greek = times("\xCE\xBB", 48) + times("k", 24) + "\xE2\x84\xAA" + times("k", 21);
  const Case cases[] = {
      {"(?:\\w?\\w?){20000}a{1000}|a+", times("aaa\xC3\x89", 1'000), 1, false},
      {"(?:x?y?){20000}z|a+", times("aaa\xC3\x89", 500) + "xyz" + times("aaa\xC3\x89", 500), 1, false},
      {"(?:|a){1,3000}a{2000}a+|", a, 1, false},
      {"((?:|a){2000})(a{2000})(a+)", a, 2, false},
      {"(?:(?:|||){1000}a{1000}|a)*|", a, 1, false},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??a{2,}|||)??(?:\n??\n??-)){1000}\d{1000}a*|||)*a*a*|||)*a*|||)re",
       times("aaaaaaaaaaaaaa\xC3\x89", 273), 1, true},
      {"(?<n0>(?<n1>\\A\\A\\A\\A|||){2,}\\p{Greek}{2,}\\p{Greek}{2,}\\p{Greek}{2,}|||){1000}a{1000}(?s:|||){2,}"
       "\\p{Greek}{2,}|||",
       greek, 1, false},
      {"(aa||a){2000}aa{2000}a+|", a + "a", 1, false},
      {"(aa||a){2000}aa{2000}a+|", a + "a", 2, false},
      {"((?:(\\p{Greek}*|){1000}a{1000}a*|){3})", std::string(4'032, 'a'), 2, false},
      {"b*(?:|a){1,3000}ab{2,}|a{1000}", a, 1, false},
      {"(?:|a){2000}a{2000}ab+", a, -1, false},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??\n??){2,}\p{Greek}*|||(?:\n\n?k*|||)\S\S)\S\S|||)\S\S|||))re"
       R"re({1000}a{900,2100}?|||)re",
       times(std::string(94, 'a') + "\xCC\x81", 42), 0, true},
      {R"re((?:(?:(?:(?:ab??ab??ab??|\n??\n??\n??)??(?:\n??\n??\p{Greek}{2,}||)??(?:\n??\n??\w)){1000})re"
       R"re(a{0,1500}a*|||)*a*a*|||)*a*|||)re",
       times(std::string(17, 'a') + "\xC3\x89", 215), 1, true},
      {R"re((?:((?:(?:\n??\n??\z)??(?:\n??\n??\p{Greek}{2,}||)??(?:\n??\n??\w){0,2}?){1000}\x{212A}??)re"
       R"re((?s:-{1000,1024}(?s:-{2,}\t\sÉ{1,3})a*|))$$|)*a*||)re",
       times(std::string(77, 'a') + "ssssbsksk_\xCF\x83" "AbbAaaa", 42), 1, false},
      {R"re((?:((?:(?:\n??\n??\n??)??(?:\n??\n{2,}\p{Greek}{2,}|)??(?:\n??\n??\w){0,2}?|||){1000}a(?:|||){1000})re"
       R"re(|||)*a*a*|||)*a*|||)re",
       std::string(4'032, 'a'), 2, false},
      {R"re((?:((?:(?:\n??\n??\n??)??(?:\n??\n{2,}k+|){0,2}?(?:\n??\n??\w){0,2}?|||){1000}aa){0,2}?((?s:(?s:)re"
       R"re(\.{0,2}?\.+?\.{0,2}?\.{0,2}?){0,2}?(?s:\.{0,2}?\.k{2,}\p{Greek}{2,}|||){2,}\p{Greek}{2,}[^a]|||)re"
       R"re(a{1000}a??(?:\n\.a*|a*a*|))(a?ab*(?i:)*|ab*\x{212A}+?)\n{2,}\p{Greek}{2,}|||){2,}\d*|||){2,})re"
       R"re(\p{Greek}{2,}|||)re",
       times("aaaaa" + times("\xCE\xBB", 14) + "\xCF\x83\xCE\xBB" "a\xCE\xBB", 102), 2, false},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??a{0,2}?)(?<n0>K\A\A\A|||){2,}|||))re"
       R"re({2,}\p{Greek}{2,}\p{Greek}{2,}|||){1000}(?s:|||){2,}\p{Greek}{2,}|\z(?:(?:(?:\n{1,3}\.a{2000}|||))re"
       R"re(*a*a*|||)*a*a*|||)*a*||)*a*|||)re",
       times(std::string(8, 'a') + "s" + std::string(36, 'a') + times("\xCE\xBB", 7) + "b" + std::string(31, 'a') +
                 "\xC3\x89",
             44),
       1, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??\w{1000}||)??(?:\n??\n??\w)*|)??(?s:|||))re"
       R"re(??(?:(?:\n{0,2}?\N??-*|||){1000}a*a*|||){2,}|||){2,}\p{Greek}{2,}\p{Greek}+|||){2,}\p{Greek})re",
       times(std::string(8, '_') + times("\xCF\x83", 7) + times("\xCE\xBB", 6) + std::string(7, 'a') + "A" +
                 times("\xCE\xBB", 5) + times("\xCF\x83", 2) + "\xD9\xA3" + times("\xCF\x83", 2) +
                 "c\xE2\x84\xAA\xCF\x83\xCE\xA3" + std::string(20, 'a') + "\xC3\x89",
             44),
       1, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??a{0,2}?)(?<n0>K\A\A\A|||){2,}|||))re"
       R"re({2,}\p{Greek}{2,}\p{Greek}{2,}|||){1000}(?:(?:(?:\n??\n??\n*|||){2,}\N??(?:|||))re"
       R"re({1000}|||(?:\n??\n{1,3}\.)*\d*a*)*a*a*|||)*a*|||)*a|||)re",
       times(std::string(13, 'a') + "\xCE\xBB" + std::string(30, 'a') + "\xCF\x83" + std::string(13, 'a') +
                 "baaa\xC3\xAB" "aaaaa111",
             55),
       1, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??a{0,2}?)(?<n0>K\A\A\A|||){2,}|||))re"
       R"re({2,}\p{Greek}{2,}\p{Greek}{2,}|||){1000}(?s:|||)*\S))re"
       R"re(*(?<n1>\p{Greek}{2,}\p{Greek}??(?:(?:(?:\n{1,3}\.\d{2000}|||)*a*a*|||)*a*a*|||)*a*|||)*|||)re",
       times("aaaakkkkk" + times("\xCE\xBB", 25) + "aaaaaaab" + times("\xCE\xBB", 15), 42), 2, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??-*-*||-*-*?.){1,3000}(?:b-*-*^|||)*?-*|||)??(?:|||)*-*|||){1,3}$)re",
       times("A\xE2\x84\xAA\xC5\xBFs_bc" + times("\xC3\xAB", 17) + "B" + times("\xC3\xAB", 26), 42), 1, true},
      {R"re((?:((?:(?:\n??-??\n)??(?:\n??\n??\n*|||)*-*)*-*?.){1,3000}(?:b-*-??\d??)??(?:(?:|-*||)*-*-*))$)re",
       times("_ac11\xCE\xBB\xCE\xBB" "aaaaaaaa\xC3\xAB", 215), 1, true},
      {R"re((?i:(?:(c??(?:\n{2,}\p{Greek}??\n??)??(?:-??\n??\n??)??(?:\n??\n*-*-*|||)*|.){1,3000}){0,2}?|-*||)re"
       R"re((?:(?s:(?:\n*-*-*|||)?(?:$k{1000}|||)*λ)\b\b)\b\b)\b\z)re",
       times(std::string(12, 'b') + "kbabbbbKbbb" + times("\xC3\xA9", 6) + "\n\nbbbb\xCE\xBB" + std::string(9, 'b') +
                 "aB\xD9\xA3" "c",
             71),
       1, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??\n??a{0,2}?)(?<n0>K\A\A\A|||){2,}|||){2,}\p{Greek}{2,})re"
       R"re(\p{Greek}{2,}|||){1000}(?s:|||){2,}\p{Greek}{2,}|(?:(?:(?:\n??\wς{1000})*a*a*|||)*a*a*|||)+\N)re"
       R"re(\d*||)*a*|||)re",
       times("aaaa\xC3\xAB" + times("\xCE\xBB", 6) + "x" + std::string(77, 'a'), 42), 1, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??(?:\n??É??a{0,2}?)(?<n0>K\A\A\A|||){2,}|||){2,}\p{Greek}{2,})re"
       R"re(\p{Greek}{2,}|||){1000}(?s:|||){2,}\p{Greek}{2,}|\N??(?:(?:(?:\wς{1000}\d*|||)*a*a*|||)*a*a*|)*)re"
       R"re(a*||)*a*)re",
       times(std::string(83, 'a') + times("\xCE\xBB", 4) + std::string(5, 'a'), 42), 1, true},
      {R"re((?:(?:(?:(?:\n??\n??\n??)??-*-*|||)*-*?.){1,3000}(?:b-*-*-*|||-*)*-*|\d*-{1,3000}||){2})re"
       R"re((?s:(?m:^)(?m:^)k{0,2}?(?m:^)))re",
       times("___A\n\n\n\n\n\xC3\x89\n\xC3\xAB\n_____a\xC3\x89", 178), 1, true},
  };
  const Case& c = cases[state.range(0)];
  if (c.mode < 0) {
    std::vector<EvalArg> args{text(c.text), text(c.pattern), EvalArg{Value::number(c.fold ? 1 : 0), false}};
    call_compiling_each_time(state, "REGEXTEST", args);
  } else {
    std::vector<EvalArg> args{text(c.text), text(c.pattern), EvalArg{Value::number(c.mode), false},
                              EvalArg{Value::number(c.fold ? 1 : 0), false}};
    call_compiling_each_time(state, "REGEXEXTRACT", args);
  }
  state.SetLabel(std::string(c.pattern).substr(0, 60));
}
BENCHMARK(BM_RegexThousandsOfThreads)->Unit(benchmark::kMillisecond)->DenseRange(0, 26);

void put_formula(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, std::string_view formula) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(formula));
  model::set_cell(sheet, row, col, std::move(cell));
}

// A: keys 0, 7, 14, ... in scattered order; B: their values; D: `rows` exact VLOOKUPs of keys that
// are all present, each into the whole table.
model::Workbook vlookup_sheet(std::uint32_t rows) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  const std::uint32_t ROWS = rows;
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    const std::uint32_t key = (r * 7919u) % ROWS;
    model::set_cell_value(sheet, r, 0, Value::number(key * 7.0));
    model::set_cell_value(sheet, r, 1, Value::number(r));
  }
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    put_formula(sheet, r, 3,
                "VLOOKUP(" + std::to_string((r * 31u) % ROWS * 7) + ",$A$1:$B$" + std::to_string(ROWS) + ",2,FALSE)");
  }
  return wb;
}

// Each iteration recalculates a fresh copy of the workbook fully (the copy is not timed).
void recalculate_copies(benchmark::State& state, const model::Workbook& base) {
  for (auto _ : state) {
    state.PauseTiming();
    model::Workbook wb = base;
    calc::CalcState calc;
    state.ResumeTiming();
    calc::recalculate_all(calc, wb);
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
}

// A workbook of 1,000 cells =REGEXTEST($B$1,"(a+)+[^XY]*[XY]") over 25 "a"s and 30,000 "b"s in B1,
// recalculated fully: once 19-27 s on the backtracking engine. Target: 1 s in all.
//   Release, GCC 12 -O3, one core at a load of 17: 102 ms.
void BM_RecalculateRegexCells(benchmark::State& state) {
  model::Workbook base = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(base, 0);
  model::set_cell_value(sheet, 0, 1, core::text_value(std::string(25, 'a') + std::string(30'000, 'b')));
  for (std::uint32_t r = 0; r < 1'000; ++r) put_formula(sheet, r, 3, "REGEXTEST($B$1,\"(a+)+[^XY]*[XY]\")");
  recalculate_copies(state, base);
  state.SetLabel("1,000 cells over 30,025 characters, target 1 s");
}
BENCHMARK(BM_RecalculateRegexCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// A workbook of 1,000 cells =REGEXTEST($B$1,"[ab]{30000}") (Arg 0) or
// =REGEXTEST($B$1,"(?:ab){15000}",1) (Arg 1) over B1 of the counted-repeat benchmark (32,767
// characters), recalculated fully: 1.3 and 0.6 hours before (4.6 s and 2.3 s a cell). Target: seconds.
//   Release, GCC 12 -O3, one core (taskset) at a load of 9-16 on 15 cores: 0.48-0.61 s and 1.7-1.9 s.
void BM_RecalculateCountedRepeatCells(benchmark::State& state) {
  const char* formula = state.range(0) == 0 ? "REGEXTEST($B$1,\"[ab]{30000}\")" : "REGEXTEST($B$1,\"(?:ab){15000}\",1)";
  model::Workbook base = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(base, 0);
  model::set_cell_value(sheet, 0, 1, core::text_value(repeated("ab", 20'000) + "c" + repeated("ab", 12'766)));
  for (std::uint32_t r = 0; r < 1'000; ++r) put_formula(sheet, r, 3, formula);
  recalculate_copies(state, base);
  state.SetLabel(std::string("1,000 cells =") + formula + " over 32,767 characters, target a few seconds");
}
BENCHMARK(BM_RecalculateCountedRepeatCells)->Unit(benchmark::kMillisecond)->Iterations(1)->DenseRange(0, 1);

// The target is 100,000 VLOOKUPs into 100,000 rows (Arg 100000) within 2 s; each lookup reads and
// scans the table afresh, so the default run uses 10,000 to stay short.
void BM_RecalculateExactVlookups(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  recalculate_copies(state, vlookup_sheet(rows));
  state.SetLabel(std::to_string(rows) + " VLOOKUPs into " + std::to_string(rows) + " rows");
}
BENCHMARK(BM_RecalculateExactVlookups)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(10'000);

}  // namespace
