// The regular-expression engine against PCRE2 (a backtracking engine, used here only as an oracle):
// the input's bytes choose a pattern of the syntax both share, a flag for case folding and a text,
// and both engines must agree on whether the pattern compiles, on whether it matches, and on the
// span and every group of each successive match. Where our syntax means something PCRE2 writes
// differently (\w, \s and \d on Unicode, \b on that \w), the oracle is given PCRE2's way of saying
// the same. A search that reaches PCRE2's match limit or takes it over a second is left out, and so
// is a pattern past PCRE2's own size limits. The successive matches step as the functions do: an
// empty match right after a longer one counts, the same empty match again is skipped by a
// character. Our searches on position sets (which serve programs of many steps) must give the
// same matches as our automatic choice.
// Counted repeats of thousands go around and after assertions, over texts of up to 4 KiB (where
// QUORVEL_REGEX_LONG_CASES=1, below); a case on which our engine spends more than a second is
// reported, whether the oracle could judge it or not.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "functions/regex_engine.hpp"
#include "functions/text_regex.hpp"

using namespace quorvel::functions;

namespace {

constexpr const char* WORD = "[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]";
constexpr const char* NOT_WORD = "[^\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]";

struct Token {
  const char* ours;
  const char* oracle;
};

const Token LITERALS[] = {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"A", "A"}, {"-", "-"}, {" ", " "}, {"\\n", "\\n"},
                          {"1", "1"}, {"é", "é"}, {"É", "É"}, {"σ", "σ"}, {"Σ", "Σ"}, {"ς", "ς"}, {"k", "k"},
                          {"K", "K"}, {"s", "s"}, {"λ", "λ"}, {"\\.", "\\."}, {"\\x{212A}", "\\x{212A}"},
                          {"ab", "ab"}, {"\\t", "\\t"}, {"_", "_"}};

const Token CLASSES[] = {{"\\d", "\\p{Nd}"}, {"\\D", "\\P{Nd}"}, {"\\w", WORD}, {"\\W", NOT_WORD},
                         {"\\s", "\\p{White_Space}"}, {"\\S", "\\P{White_Space}"}, {".", "."}, {"[ab]", "[ab]"},
                         {"[^a]", "[^a]"}, {"[a-c]", "[a-c]"}, {"\\p{L}", "\\p{L}"}, {"\\p{Lu}", "\\p{Lu}"},
                         {"[\\d-]", "[\\p{Nd}-]"}, {"[^\\s\\d]", "[^\\p{White_Space}\\p{Nd}]"},
                         {"[é-ë]", "[é-ë]"}, {"\\p{Greek}", "\\p{Greek}"}, {"[[:digit:]a]", "[\\p{Nd}a]"},
                         {"\\h", "\\h"}, {"\\N", "\\N"}, {"[^ab\\n]", "[^ab\\n]"}};

const Token ASSERTIONS[] = {{"^", "^"},
                            {"$", "$"},
                            {"\\A", "\\A"},
                            {"\\z", "\\z"},
                            {"\\Z", "\\Z"},
                            {"(?m:^)", "(?m:^)"},
                            {"(?m:$)", "(?m:$)"},
                            {"\\b", nullptr},
                            {"\\B", nullptr}};

const Token REPEATS[] = {{"*", "*"},     {"+", "+"},     {"?", "?"},   {"{2}", "{2}"},     {"{1,3}", "{1,3}"},
                         {"{2,}", "{2,}"}, {"*?", "*?"}, {"+?", "+?"}, {"??", "??"}, {"{0,2}?", "{0,2}?"}};

// The counted repeats of thousands and the texts of 4 KiB below are made only where the environment
// sets QUORVEL_REGEX_LONG_CASES=1. Under the sanitizers they run clean for ten minutes; on an
// optimised build about one ten-minute run in ten still meets a case past its second: programs of
// 150,000 to 270,000 instructions (counted repeats of thousands of a group that can match a
// character or nothing, nested in stars and further counted repeats) whose match spans the text,
// where each of the three calls follows tens of millions of pairs of an instruction and a place
// (150 million, 3.3 s for the three, the most met). And a case with its checks on position sets
// and the oracle's searches can take ten seconds under the sanitizers, past the test scripts'
// per-input timeout. So their fuzz stage runs without them.
const bool LONG_CASES = [] {
  const char* on = std::getenv("QUORVEL_REGEX_LONG_CASES");
  return on != nullptr && std::string_view(on) == "1";
}();

// Counted repeats of thousands, for a group (that may hold assertions) or a class.
const Token LONG_REPEATS[] = {{"{1000}", "{1000}"},       {"{2000}", "{2000}"},   {"{0,1500}", "{0,1500}"},
                              {"{1,3000}", "{1,3000}"},   {"{1200,}", "{1200,}"}, {"{900,2100}?", "{900,2100}?"},
                              {"{1000,1024}", "{1000,1024}"}};

// The most time our engine may take over one case (its compile and the functions' three calls): a
// second of an optimised build. Under the sanitizers and the fuzzer's coverage the engine runs about
// fourteen times slower ((é|||){1000}s{1,3000} over 2,048 "é"s: 80 ms optimised, 1.1 s here), so
// there the limit is ten seconds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REGEX_DIFFERENTIAL_SANITIZED 1
#endif
#endif
#ifdef REGEX_DIFFERENTIAL_SANITIZED
constexpr auto CASE_TIME_LIMIT = std::chrono::seconds(10);
#else
constexpr auto CASE_TIME_LIMIT = std::chrono::seconds(1);
#endif

const char* const TEXT_PIECES[] = {"a", "b", "c", "A", "B", "-", " ", "\n", "1", "٣", "é", "É", "Σ", "σ", "ς",
                                   "K", "k", "\xE2\x84\xAA", "ſ", "s", "_", "λ", "\xCC\x81", "x", "ë", "\t"};

class Generator {
 public:
  Generator(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool more() const { return pos_ < size_; }

  // Each returns whether what it wrote can match the empty text.
  bool alternation(int depth) {
    bool empty = sequence(depth);
    for (int k = 0; k < 3 && byte() % 5 == 0; ++k) {
      add("|", "|");
      empty = sequence(depth) || empty;
    }
    return empty;
  }

  bool sequence(int depth) {
    const int items = byte() % 5;
    bool empty = true;
    for (int k = 0; k < items; ++k) empty = atom(depth) && empty;
    return empty;
  }

  bool atom(int depth) {
    bool empty = false;
    const int kind = byte() % 10;
    if (kind <= 3) {
      pick(LITERALS);
    } else if (kind <= 5) {
      pick(CLASSES);
    } else if (kind == 6) {
      const Token& t = ASSERTIONS[byte() % std::size(ASSERTIONS)];
      if (t.oracle != nullptr) {
        add(t.ours, t.oracle);
      } else {
        const std::string w = WORD;
        const std::string boundary = std::string(t.ours) == "\\b"
                                         ? "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))"
                                         : "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
        add(t.ours, boundary);
      }
      return true;  // an assertion takes no repeat
    } else if (depth < 4) {
      const int g = byte() % 6;
      if (g == 0) {
        add("(?:", "(?:");
      } else if (g == 1) {
        const std::string name = "(?<n" + std::to_string(names_++) + ">";
        add(name, name);
      } else if (g == 2) {
        add("(?i:", "(?i:");
      } else if (g == 3) {
        add("(?s:", "(?s:");
      } else {
        add("(", "(");
      }
      empty = alternation(depth + 1);
      add(")", ")");
    } else {
      pick(LITERALS);
    }
    if (const std::uint8_t r = byte(); r % 3 == 0) {
      // One repeat in sixteen counts in thousands, at most two a pattern.
      const bool long_repeat = LONG_CASES && r % 48 == 0 && long_repeats_ < 2;
      const Token& t =
          long_repeat ? LONG_REPEATS[byte() % std::size(LONG_REPEATS)] : REPEATS[byte() % std::size(REPEATS)];
      long_repeats_ += long_repeat ? 1 : 0;
      add(t.ours, t.oracle);
      if (long_repeat) small.resize(small.size() - std::string_view(t.ours).size());
      if (long_repeat) small += "{1}";
      empty = empty || t.ours[0] == '*' || t.ours[0] == '?' || std::string_view(t.ours).substr(0, 3) == "{0,";
    }
    return empty;
  }

  // Up to 96 pieces; one text in four is then repeated to about 4 KiB, for the long repeats.
  std::string text() {
    const bool long_text = byte() % 4 == 0 && LONG_CASES;
    std::string out;
    while (more() && out.size() < 96) out += TEXT_PIECES[byte() % std::size(TEXT_PIECES)];
    if (long_text && !out.empty()) {
      const std::string piece = out;
      while (out.size() + piece.size() <= 4096) out += piece;
    }
    return out;
  }

  std::string ours;
  std::string oracle;
  std::string small;  // ours with each repeat counted in thousands written {1}

 private:
  template <std::size_t N>
  void pick(const Token (&tokens)[N]) {
    const Token& t = tokens[byte() % N];
    add(t.ours, t.oracle);
  }
  void add(std::string_view a, std::string_view b) {
    ours += a;
    oracle += b;
    small += a;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int names_ = 0;
  int long_repeats_ = 0;
};

using Groups = std::vector<std::pair<std::size_t, std::size_t>>;  // (start, end); start npos when unset
constexpr std::size_t NOT_SET = ~std::size_t(0);

[[noreturn]] void disagree(const char* what, const std::string& pattern, const std::string& oracle, bool fold,
                           const std::string& text) {
  std::fprintf(stderr, "engines disagree (%s)\npattern: %s\noracle: %s\nfold: %d\ntext: [%s]\n", what,
               pattern.c_str(), oracle.c_str(), fold ? 1 : 0, text.c_str());
  std::abort();
}

// PCRE2's match limit bounds each start of a search, not the search, so a search that fails at
// every start can take minutes within it (((?s:)){1,3000}\d over 4 KiB: 40 s). The oracle tries the
// starts itself, one anchored match each, and gives up past this time: the case is then one it
// cannot judge.
constexpr auto ORACLE_TIME_LIMIT = std::chrono::seconds(1);

// PCRE2's leftmost match at `from` or later, as pcre2_match without PCRE2_ANCHORED finds it (the
// generator writes no \G, the one item that tells the two apart); PCRE2_ERROR_MATCHLIMIT past the
// deadline.
int oracle_search(pcre2_code* code, const std::string& text, std::size_t from, pcre2_match_data* data,
                  pcre2_match_context* context, std::chrono::steady_clock::time_point deadline) {
  for (std::size_t start = from;;) {
    if (std::chrono::steady_clock::now() > deadline) return PCRE2_ERROR_MATCHLIMIT;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, PCRE2_ANCHORED,
                               data, context);
    if (rc != PCRE2_ERROR_NOMATCH || start >= text.size()) return rc;
    quorvel::core::decode_utf8(text, start);
  }
}

// The successive matches PCRE2 finds, stepping as the functions do; nothing when it hit a limit.
std::optional<std::vector<Groups>> oracle_matches(pcre2_code* code, const std::string& text, std::size_t limit) {
  const auto deadline = std::chrono::steady_clock::now() + ORACLE_TIME_LIMIT;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, 200'000);
  std::uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  std::vector<Groups> out;
  std::size_t from = 0;
  std::optional<std::size_t> last_empty;  // where the previous match was empty
  bool failed = false;
  while (out.size() < limit && from <= text.size()) {
    const int rc = oracle_search(code, text, from, data, context, deadline);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      failed = true;
      break;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (ov[0] == ov[1] && last_empty && ov[0] == *last_empty) {
      if (ov[0] >= text.size()) break;
      std::size_t next = ov[0];
      quorvel::core::decode_utf8(text, next);
      from = next;
      continue;
    }
    Groups g;
    for (std::uint32_t k = 0; k <= groups; ++k) {
      if (ov[2 * k] == PCRE2_UNSET) {
        g.emplace_back(NOT_SET, NOT_SET);
      } else {
        g.emplace_back(ov[2 * k], ov[2 * k + 1]);
      }
    }
    last_empty.reset();
    if (ov[0] == ov[1]) last_empty = ov[1];
    from = ov[1];
    out.push_back(std::move(g));
  }
  pcre2_match_context_free(context);
  pcre2_match_data_free(data);
  if (failed) return std::nullopt;
  return out;
}

// The successive matches on position sets alone, stepping as the functions do.
std::vector<std::pair<std::size_t, std::size_t>> position_matches(const regex::Regex& engine, const std::string& text,
                                                                  std::size_t limit) {
  regex::Searcher searcher(engine, text, nullptr, regex::Engine::Positions);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t from = 0;
  std::optional<std::size_t> last_empty;
  while (out.size() < limit && from <= text.size()) {
    const std::optional<regex::Span> span = searcher.find(from);
    if (!span) break;
    if (span->start == span->end && last_empty == span->start) {
      if (span->start >= text.size()) break;
      from = span->start;
      quorvel::core::decode_utf8(text, from);
      continue;
    }
    out.emplace_back(span->start, span->end);
    last_empty.reset();
    if (span->start == span->end) last_empty = span->end;
    from = span->end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Generator gen(data, size);
  const bool fold = (gen.byte() & 1) != 0;
  gen.alternation(0);
  const std::string text = gen.text();

  int error = 0;
  PCRE2_SIZE offset = 0;
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NO_AUTO_POSSESS;
  if (fold) options |= PCRE2_CASELESS;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(gen.oracle.data()), gen.oracle.size(), options,
                                   &error, &offset, nullptr);
  auto started = std::chrono::steady_clock::now();
  const auto ours = compile_regex(gen.ours, fold);
  const std::chrono::duration<double> compiling = std::chrono::steady_clock::now() - started;
  // A pattern past PCRE2's own size limits is one the oracle cannot judge; ours still answers in time.
  const bool too_large = code == nullptr && ours.ok() &&
                         (error == PCRE2_ERROR_PATTERN_TOO_LARGE || error == PCRE2_ERROR_PATTERN_TOO_COMPLICATED ||
                          error == PCRE2_ERROR_HEAP_FAILED || error == PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP);
  // Ours counts the copies a repeat writes out: past 4 MiB of them it refuses what PCRE2 takes.
  const bool ours_too_large =
      code != nullptr && !ours.ok() && gen.small != gen.ours && compile_regex(gen.small, fold).ok();
  if (!too_large && !ours_too_large && (code != nullptr) != ours.ok())
    disagree("compiling", gen.ours, gen.oracle, fold, text);
  if (!ours.ok()) {
    if (code != nullptr) pcre2_code_free(code);
    return 0;
  }
  std::optional<std::vector<Groups>> expected;
  if (code != nullptr) {
    expected = oracle_matches(code, text, 50);
    pcre2_code_free(code);
  }

  started = std::chrono::steady_clock::now();
  const auto found = regex_test(**ours, text);
  const auto all = regex_all(**ours, text, 50);
  const auto first = regex_first(**ours, text);
  // What the functions' calls cost (the checks on position sets below come on top).
  const std::chrono::duration<double> spent = compiling + (std::chrono::steady_clock::now() - started);
  const std::optional<regex::Regex> engine = regex::compile(gen.ours, fold);
  if (!engine) disagree("compiling twice", gen.ours, gen.oracle, fold, text);
  const auto on_positions = position_matches(*engine, text, 50);
  const bool exists_on_positions = regex::Searcher(*engine, text, nullptr, regex::Engine::Positions).exists(0);
  if (spent > CASE_TIME_LIMIT) {
    std::fprintf(stderr, "our engine took %.2f s over one case (the limit is %lld s)\n", spent.count(),
                 static_cast<long long>(CASE_TIME_LIMIT.count()));
    disagree("the time a case may take", gen.ours, gen.oracle, fold, text);
  }
  if (!found.ok() || !all.ok() || !first.ok()) disagree("answering", gen.ours, gen.oracle, fold, text);

  // Ours agree with each other whatever the oracle says.
  if (*found != !all->empty()) disagree("whether it matches, against its matches", gen.ours, gen.oracle, fold, text);
  if (first->has_value() != !all->empty() || (first->has_value() && **first != all->front()))
    disagree("the first match", gen.ours, gen.oracle, fold, text);
  if (on_positions.size() != all->size())
    disagree("how many matches on position sets", gen.ours, gen.oracle, fold, text);
  for (std::size_t m = 0; m < all->size(); ++m) {
    const auto start = static_cast<std::size_t>((*all)[m][0].data() - text.data());
    if (on_positions[m] != std::make_pair(start, start + (*all)[m][0].size()))
      disagree("a match on position sets", gen.ours, gen.oracle, fold, text);
  }
  if (exists_on_positions != *found) disagree("whether it matches on position sets", gen.ours, gen.oracle, fold, text);
  if (!expected) return 0;  // the oracle reached its limits

  if (*found != !expected->empty()) disagree("whether it matches", gen.ours, gen.oracle, fold, text);
  if (all->size() != expected->size()) {
    for (const Groups& g : *expected) std::fprintf(stderr, "oracle (%zu,%zu)\n", g[0].first, g[0].second);
    for (const RegexMatch& m : *all)
      std::fprintf(stderr, "ours (%zu,%zu)\n", static_cast<std::size_t>(m[0].data() - text.data()),
                   static_cast<std::size_t>(m[0].data() - text.data() + m[0].size()));
    disagree("how many matches", gen.ours, gen.oracle, fold, text);
  }
  for (std::size_t m = 0; m < all->size(); ++m) {
    const RegexMatch& got = (*all)[m];
    const Groups& want = (*expected)[m];
    if (got.size() != want.size()) disagree("how many groups", gen.ours, gen.oracle, fold, text);
    for (std::size_t g = 0; g < got.size(); ++g) {
      std::pair<std::size_t, std::size_t> span{NOT_SET, NOT_SET};
      if (got[g].data() != nullptr) {
        const auto start = static_cast<std::size_t>(got[g].data() - text.data());
        span = {start, start + got[g].size()};
      }
      if (span != want[g]) disagree("a group's span", gen.ours, gen.oracle, fold, text);
    }
  }
  return 0;
}
