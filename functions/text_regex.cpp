// The regular-expression machinery of the text functions: our pre-processor in front of PCRE2, the
// compile options and per-thread cache, the search under a work budget, the find-all loop and the
// replacement-template expander.
//
// PCRE2 backtracks, so a pattern such as (a+)+$ can take time exponential in the text. Every
// function call therefore searches under a budget of matching steps (PCRE2's match limit, which
// counts afresh at each start position):
// - First one ordinary search, each start position allowed STEP_BUDGET / (8 positions) steps. A
//   position is tried at most twice over all the searches of one call (the next search starts where
//   the previous match ended), so these searches together cost at most a quarter of the budget.
// - When a position runs out of steps, the call turns to trying one start position at a time: each
//   position starts with the same allowance, raised eightfold while it runs out, up to
//   POSITION_STEPS_MAX; every allowance given is taken from the budget. A position that needs more
//   than POSITION_STEPS_MAX, or a call whose budget runs out, gives #VALUE!.
// The interpreter's depth and heap limits and the JIT's stack bound the memory of one attempt.
//
// A step bounds time only while a step does a bounded amount of work. PCRE2 counts a step where it
// can backtrack, so the work between two steps must stay small:
// - Patterns compile without auto-possessification: PCRE2 would otherwise make a repeat such as
//   [^X]* possessive where what follows cannot match its characters, and then scan it to its end
//   again at every step without counting a character of it (a 30,000-character text held one call
//   for a minute and a half). Greedy, a repeat gives a character back at each step instead. For
//   the same reason the pattern language has no possessive repeats, no atomic groups and no \X
//   (a grapheme cluster is matched whole, however many marks it holds).
// - What a step can still do without counting is the run of items between two places it can
//   backtrack from: a literal text, or a class tested against its ranges one after another (\W in
//   brackets lists some 700 of them). The longest such run, in items, weighs every step of the
//   pattern (`step_weight`): the budget and each position's allowances are divided by it.

#include "functions/text_regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uniset.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <utility>

#include "core/text.hpp"

namespace quorvel::functions {

struct CompiledRegex {
  enum class Start { Anywhere, TextStart, LineStart };

  pcre2_code* code = nullptr;
  std::uint32_t groups = 0;
  Start start = Start::Anywhere;
  std::size_t bytes = 0;  // compiled program and JIT code
  std::uint32_t step_weight = 1;  // how many ordinary steps one step of this pattern may cost

  CompiledRegex() = default;
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  ~CompiledRegex() { pcre2_code_free(code); }
};

namespace {

constexpr std::size_t PROGRAM_BYTES = 4 << 20;
constexpr std::size_t CACHE_ENTRIES = 64;
constexpr std::size_t CACHE_BYTES = 16 << 20;
constexpr std::size_t LONGEST_RESULT_BYTES = 4 * 32'767;

constexpr std::uint64_t STEP_BUDGET = 20'000'000;
constexpr std::uint32_t POSITION_STEPS_MIN = 100;
constexpr std::uint32_t POSITION_STEPS_MAX = 5'000'000;
// A step that tests this many items more (characters of a literal, ranges of a class) costs about
// one ordinary step more.
constexpr std::size_t RUN_ITEMS_PER_STEP = 16;
constexpr std::uint32_t DEPTH_LIMIT = 200'000;
constexpr std::uint32_t HEAP_LIMIT_KIB = 20 << 10;
constexpr std::size_t JIT_STACK_BYTES = 8 << 20;

// The word characters of \w and \b: Alphabetic, marks, decimal digits, connector punctuation and
// the two joiners.
constexpr std::string_view WORD_ITEMS = "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}";

std::string word_class(bool negated) {
  std::string out = negated ? "[^" : "[";
  out += WORD_ITEMS;
  out += ']';
  return out;
}

// The code point ranges of a Unicode set, written as the inside of a class (surrogates left out,
// since UTF-8 text cannot hold them).
std::string class_ranges(const char16_t* set_pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(icu::UnicodeString(set_pattern), status);
  set.remove(0xD800, 0xDFFF);
  std::string out;
  char buffer[32];
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    const UChar32 lo = set.getRangeStart(i);
    const UChar32 hi = set.getRangeEnd(i);
    if (lo == hi) {
      std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(lo));
    } else {
      std::snprintf(buffer, sizeof buffer, "\\x{%X}-\\x{%X}", static_cast<unsigned>(lo), static_cast<unsigned>(hi));
    }
    out += buffer;
  }
  return out;
}

// What \d \D \w \W \s \S become; `in_class` for their place inside brackets.
std::string perl_class(char letter, bool in_class) {
  switch (letter) {
    case 'd': return "\\p{Nd}";
    case 'D': return "\\P{Nd}";
    case 's': return "\\p{White_Space}";
    case 'S': return "\\P{White_Space}";
    case 'w': return in_class ? std::string(WORD_ITEMS) : word_class(false);
    default: {
      // \W inside brackets: a class cannot hold the complement of a union, so its ranges are listed.
      static const std::string not_word = class_ranges(u"[^\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200C\\u200D]");
      return in_class ? not_word : word_class(true);
    }
  }
}

// \b and \B on the word characters of \w.
std::string word_boundary(bool boundary) {
  const std::string w = word_class(false);
  if (boundary) return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
  return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
}

bool is_flag_letter(char c) {
  return c == 'i' || c == 'm' || c == 'n' || c == 's' || c == 'x' || c == 'J' || c == 'U' || c == '^' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_pattern_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether a } written after `out` closes a counted repeat, {n}, {n,} or {n,m}, whose { was written
// at `brace` (an escaped { is a literal).
bool closes_counted_repeat(std::string_view out, std::size_t brace) {
  if (brace == std::string::npos || brace >= out.size()) return false;
  std::size_t slashes = 0;
  while (slashes < brace && out[brace - 1 - slashes] == '\\') ++slashes;
  if (slashes % 2 == 1) return false;
  const std::string_view inside = out.substr(brace + 1);
  const std::size_t comma = inside.find(',');
  const std::string_view low = inside.substr(0, comma);
  const std::string_view high = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
  const auto digits = [](std::string_view v) { return std::all_of(v.begin(), v.end(), is_digit); };
  return !low.empty() && digits(low) && digits(high) && high.find(',') == std::string_view::npos;
}

std::size_t char_length_at(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  core::decode_utf8(text, next);
  return next - pos;
}

// The escape letters followed by a braced argument: \x{41}, \o{101}, \p{L}, \P{L}, \N{U+41}.
bool takes_braces(char letter) {
  return letter == 'x' || letter == 'o' || letter == 'p' || letter == 'P' || letter == 'N';
}

// The length of an escape at `i` (a backslash): \x{..}, \o{..}, \p{..}, \N{..} to their brace
// (which closes no counted repeat), \cX three bytes (it takes the next character whatever it is),
// any other two (an unclosed brace is left to PCRE2 to refuse).
std::size_t escape_length(std::string_view p, std::size_t i) {
  if (i + 1 >= p.size()) return p.size() - i;
  if (p[i + 1] == 'c') return std::min<std::size_t>(3, p.size() - i);
  if (takes_braces(p[i + 1]) && i + 2 < p.size() && p[i + 2] == '{') {
    const std::size_t end = p.find('}', i + 3);
    if (end != std::string_view::npos) return end + 1 - i;
  }
  return 2;
}

// The most items a step of the rewritten pattern `p` can test without counting another step: the
// longest run of literals and classes between the places it can backtrack from (a group's start
// or end, an alternative, a repeat, which ends the run after its item's first test), a class
// counting every character, range and property it lists.
std::size_t longest_uncounted_run(std::string_view p) {
  std::size_t longest = 0;
  std::size_t run = 0;
  const auto add = [&](std::size_t items) {
    run += items;
    longest = std::max(longest, run);
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size() && p[i + 1] == 'Q') {
      const std::size_t end = p.find("\\E", i + 2);
      const std::size_t stop = end == std::string_view::npos ? p.size() : end;
      add(core::code_point_count(p.substr(i + 2, stop - i - 2)));
      i = end == std::string_view::npos ? p.size() : end + 2;
    } else if (c == '\\') {
      add(1);
      i += escape_length(p, i);
    } else if (c == '[') {
      std::size_t items = 0;
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '^') ++j;
      if (j < p.size() && p[j] == ']') ++items, ++j;
      while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\') {
          j += escape_length(p, j);
        } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
          const std::size_t end = p.find(":]", j + 2);
          j = end == std::string_view::npos ? j + 1 : end + 2;
        } else {
          j += char_length_at(p, j);
        }
        ++items;
      }
      add(std::max<std::size_t>(items, 1));
      i = j + 1;
    } else if (c == '(' || c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '{') {
      run = 0;
      if (c == '{') {
        const std::size_t end = p.find('}', i);
        i = end == std::string_view::npos ? i + 1 : end + 1;
      } else {
        ++i;
      }
    } else {
      add(1);
      i += char_length_at(p, i);
    }
  }
  return longest;
}

}  // namespace

ArgResult<std::string> preprocess_pattern(std::string_view p) {
  if (p.size() > MAX_PATTERN_BYTES) return Err{ErrorKind::Value};
  std::string out;
  out.reserve(p.size());
  bool in_class = false;
  bool extended = false;            // (?x) in force: blanks and # comments are not pattern
  bool after_repeat = false;        // the last item written was a repeat (*, +, ?, {n,m})
  std::size_t brace = std::string::npos;  // where the last { outside brackets was written
  std::vector<bool> outer_extended;  // the setting to restore at each open group's end
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) return Err{ErrorKind::Value};
      const char e = p[i + 1];
      after_repeat = false;
      if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S') {
        out += perl_class(e, in_class);
        i += 2;
        continue;
      }
      if ((e == 'b' || e == 'B') && !in_class) {
        out += word_boundary(e == 'b');
        i += 2;
        continue;
      }
      if ((e >= '1' && e <= '9') || e == 'k' || e == 'g') return Err{ErrorKind::Value};  // back-references
      if (e == 'X') return Err{ErrorKind::Value};  // a grapheme cluster: matched whole, uncounted
      if (e == 'Q') {  // a quoted run ends at \E; nothing inside it is syntax
        const std::size_t end = p.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      const std::size_t length = escape_length(p, i);
      out.append(p.substr(i, length));
      i += length;
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {  // [:alpha:] inside a class
        const std::size_t end = p.find(":]", i + 2);
        if (end != std::string_view::npos) {
          out.append(p.substr(i, end + 2 - i));
          i = end + 2;
          continue;
        }
      }
      if (c == ']') in_class = false;
      out += c;
      ++i;
      continue;
    }
    if (extended && (is_pattern_blank(c) || c == '#')) {
      // A blank, or a comment up to the end of its line, copied as it stands.
      const std::size_t end = c == '#' ? p.find('\n', i) : i;
      const std::size_t stop = end == std::string_view::npos ? p.size() : end + 1;
      out.append(p.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '[') {
      in_class = true;
      after_repeat = false;
      out += c;
      ++i;
      if (i < p.size() && p[i] == '^') out += p[i++];
      if (i < p.size() && p[i] == ']') out += p[i++];  // a leading ] is literal
      continue;
    }
    if (c == '(') {
      const char q1 = i + 1 < p.size() ? p[i + 1] : '\0';
      const char q2 = i + 2 < p.size() ? p[i + 2] : '\0';
      const char q3 = i + 3 < p.size() ? p[i + 3] : '\0';
      if (q1 == '*') return Err{ErrorKind::Value};  // verbs and start-of-pattern settings
      bool next_extended = extended;
      if (q1 == '?') {
        if (q2 == '=' || q2 == '!') return Err{ErrorKind::Value};                 // look-ahead
        if (q2 == '>') return Err{ErrorKind::Value};                              // atomic group
        if (q2 == '<' && (q3 == '=' || q3 == '!')) return Err{ErrorKind::Value};  // look-behind
        if (q2 == 'P' && (q3 == '=' || q3 == '>')) return Err{ErrorKind::Value};  // named reference, call
        // Recursion and subroutine calls, conditions, callouts.
        if (q2 == 'R' || q2 == '&' || q2 == '+' || q2 == '(' || q2 == 'C' || is_digit(q2) ||
            (q2 == '-' && is_digit(q3)))
          return Err{ErrorKind::Value};
        if (q2 == '#') {  // a comment runs to the first ')'
          const std::size_t end = p.find(')', i + 3);
          if (end == std::string_view::npos) return Err{ErrorKind::Value};
          out.append(p.substr(i, end + 1 - i));
          i = end + 1;
          continue;
        }
        std::size_t j = i + 2;
        while (j < p.size() && is_flag_letter(p[j])) ++j;
        if (j < p.size() && (p[j] == ')' || p[j] == ':')) {
          bool setting = true;
          for (std::size_t k = i + 2; k < j; ++k) {
            if (p[k] == '^') {
              next_extended = false;
            } else if (p[k] == '-') {
              setting = false;
            } else if (p[k] == 'x') {
              next_extended = setting;
            }
          }
          if (p[j] == ')') {  // (?flags): for the rest of the enclosing group
            extended = next_extended;
            out.append(p.substr(i, j + 1 - i));
            i = j + 1;
            continue;
          }
        }
      }
      if (outer_extended.size() >= MAX_PATTERN_NESTING) return Err{ErrorKind::Value};
      after_repeat = false;
      outer_extended.push_back(extended);
      extended = next_extended;
      out += c;
      ++i;
      continue;
    }
    if (c == ')' && !outer_extended.empty()) {
      extended = outer_extended.back();
      outer_extended.pop_back();
    }
    // A + right after a repeat makes it possessive.
    if (c == '+' && after_repeat) return Err{ErrorKind::Value};
    const bool repeat = c == '*' || c == '+' || c == '?' || (c == '}' && closes_counted_repeat(out, brace));
    if (c == '{') brace = out.size();
    out += c;
    ++i;
    after_repeat = repeat;
  }
  return out;
}

namespace {

// What this thread compiles and matches with: the compile and match contexts (limits set) and the
// JIT stack.
class Pcre2Thread {
 public:
  Pcre2Thread() {
    compile_ = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compile_, PCRE2_NEWLINE_LF);
    match_ = pcre2_match_context_create(nullptr);
    pcre2_set_depth_limit(match_, DEPTH_LIMIT);
    pcre2_set_heap_limit(match_, HEAP_LIMIT_KIB);
    stack_ = pcre2_jit_stack_create(32 << 10, JIT_STACK_BYTES, nullptr);
    if (stack_ != nullptr) pcre2_jit_stack_assign(match_, nullptr, stack_);
  }
  ~Pcre2Thread() {
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(match_);
    pcre2_compile_context_free(compile_);
  }
  Pcre2Thread(const Pcre2Thread&) = delete;
  Pcre2Thread& operator=(const Pcre2Thread&) = delete;

  pcre2_compile_context* compile() const { return compile_; }
  pcre2_match_context* match() const { return match_; }

 private:
  pcre2_compile_context* compile_ = nullptr;
  pcre2_match_context* match_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
};

Pcre2Thread& pcre2_thread() {
  thread_local Pcre2Thread state;
  return state;
}

struct CacheKey {
  std::string pattern;
  bool fold;
  bool operator<(const CacheKey& o) const { return fold != o.fold ? fold < o.fold : pattern < o.pattern; }
};

// The compiled patterns this thread used last, most recent first: at most CACHE_ENTRIES of them and
// CACHE_BYTES of compiled code.
class RegexCache {
 public:
  SharedRegex find(const CacheKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(CacheKey key, SharedRegex regex) {
    if (regex->bytes > CACHE_BYTES) return;
    bytes_ += regex->bytes;
    order_.emplace_front(key, std::move(regex));
    index_[std::move(key)] = order_.begin();
    while (order_.size() > CACHE_ENTRIES || bytes_ > CACHE_BYTES) {
      bytes_ -= order_.back().second->bytes;
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  std::list<std::pair<CacheKey, SharedRegex>> order_;
  std::map<CacheKey, std::list<std::pair<CacheKey, SharedRegex>>::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace

ArgResult<SharedRegex> compile_regex(std::string_view pattern, bool case_insensitive) {
  if (pattern.size() > MAX_PATTERN_BYTES) return Err{ErrorKind::Value};
  thread_local RegexCache cache;
  CacheKey key{std::string(pattern), case_insensitive};
  if (SharedRegex hit = cache.find(key)) return hit;
  QUORVEL_TRY(std::string rewritten, preprocess_pattern(pattern));
  // Never \C: it matches one byte and could cut a character apart. No auto-possessification: see
  // the head of this file.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY |
                          PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT | PCRE2_NO_AUTO_POSSESS;
  if (case_insensitive) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  auto regex = std::make_shared<CompiledRegex>();
  regex->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(), options, &error,
                              &error_offset, pcre2_thread().compile());
  if (regex->code == nullptr) return Err{ErrorKind::Value};
  std::size_t program = 0;
  pcre2_pattern_info(regex->code, PCRE2_INFO_SIZE, &program);
  if (program > PROGRAM_BYTES) return Err{ErrorKind::Value};
  std::size_t jit = 0;
  if (pcre2_jit_compile(regex->code, PCRE2_JIT_COMPLETE) == 0) pcre2_pattern_info(regex->code, PCRE2_INFO_JITSIZE, &jit);
  regex->bytes = program + jit;
  regex->step_weight = static_cast<std::uint32_t>(1 + longest_uncounted_run(rewritten) / RUN_ITEMS_PER_STEP);
  pcre2_pattern_info(regex->code, PCRE2_INFO_CAPTURECOUNT, &regex->groups);
  std::uint32_t all_options = 0;
  std::uint32_t first_kind = 0;
  pcre2_pattern_info(regex->code, PCRE2_INFO_ALLOPTIONS, &all_options);
  pcre2_pattern_info(regex->code, PCRE2_INFO_FIRSTCODETYPE, &first_kind);
  if ((all_options & PCRE2_ANCHORED) != 0) {
    regex->start = CompiledRegex::Start::TextStart;
  } else if (first_kind == 2) {
    regex->start = CompiledRegex::Start::LineStart;
  }
  SharedRegex shared = std::move(regex);
  cache.put(std::move(key), shared);
  return shared;
}

namespace {

// The searches of one function call on one text, under one budget.
class Searcher {
 public:
  Searcher(const CompiledRegex& regex, std::string_view text)
      : regex_(regex),
        text_(text),
        data_(pcre2_match_data_create_from_pattern(regex.code, nullptr)),
        position_steps_max_(std::max(POSITION_STEPS_MIN, POSITION_STEPS_MAX / regex.step_weight)),
        budget_(STEP_BUDGET / regex.step_weight) {
    std::size_t positions = 1;
    if (regex.start == CompiledRegex::Start::LineStart) {
      positions += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    } else if (regex.start == CompiledRegex::Start::Anywhere) {
      positions += core::code_point_count(text);
    }
    const std::uint64_t share = budget_ / (8 * static_cast<std::uint64_t>(positions));
    first_steps_ = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(share, POSITION_STEPS_MIN, position_steps_max_));
  }
  ~Searcher() { pcre2_match_data_free(data_); }
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // The leftmost match that starts at `from` or later: true with its groups in `out`, false when
  // there is none, #VALUE! when a limit was exceeded.
  ArgResult<bool> find(std::size_t from, RegexMatch& out) {
    if (data_ == nullptr) return Err{ErrorKind::Value};
    if (!one_at_a_time_) {
      const int rc = run(from, PCRE2_UNSET, first_steps_);
      if (rc >= 0) return take(out);
      if (rc == PCRE2_ERROR_NOMATCH) return false;
      if (rc != PCRE2_ERROR_MATCHLIMIT) return Err{ErrorKind::Value};
      one_at_a_time_ = true;
    }
    std::size_t pos = from;
    while (pos <= text_.size()) {
      // An anchored pattern (^, \A, \G) is tried where the search starts, as PCRE2 itself does.
      if (regex_.start == CompiledRegex::Start::TextStart && pos > from) return false;
      if (regex_.start == CompiledRegex::Start::LineStart && pos > 0 && text_[pos - 1] != '\n') {
        const std::size_t line = text_.find('\n', pos);
        if (line == std::string_view::npos) return false;
        pos = line + 1;
        continue;
      }
      std::uint32_t steps = first_steps_;
      for (;;) {
        if (budget_ < steps) return Err{ErrorKind::Value};
        budget_ -= steps;
        const int rc = run(pos, pos, steps);  // only matches that start at pos
        if (rc >= 0) return take(out);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc != PCRE2_ERROR_MATCHLIMIT || steps >= position_steps_max_) return Err{ErrorKind::Value};
        steps = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{steps} * 8, position_steps_max_));
      }
      if (pos == text_.size()) break;
      pos += char_length_at(text_, pos);
    }
    return false;
  }

 private:
  int run(std::size_t from, PCRE2_SIZE last_start, std::uint32_t steps) {
    pcre2_match_context* context = pcre2_thread().match();
    pcre2_set_match_limit(context, steps);
    pcre2_set_offset_limit(context, last_start);
    return pcre2_match(regex_.code, reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(), from, 0, data_, context);
  }

  ArgResult<bool> take(RegexMatch& out) const {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    out.clear();
    for (std::uint32_t g = 0; g <= regex_.groups; ++g) {
      const PCRE2_SIZE start = ovector[2 * g];
      const PCRE2_SIZE end = ovector[2 * g + 1];
      if (start == PCRE2_UNSET) {
        out.emplace_back();
        continue;
      }
      if (start > end || end > text_.size()) return Err{ErrorKind::Value};  // \K can move a start past its end
      out.push_back(text_.substr(start, end - start));
    }
    return true;
  }

  const CompiledRegex& regex_;
  std::string_view text_;
  pcre2_match_data* data_;
  std::uint32_t position_steps_max_;
  std::uint64_t budget_;
  std::uint32_t first_steps_ = POSITION_STEPS_MIN;
  bool one_at_a_time_ = false;
};

// Calls visit(match) for each successive match until it returns false or `limit` are seen; #VALUE!
// when a limit of the search was exceeded.
template <class Visit>
ArgResult<bool> for_each_match(const CompiledRegex& regex, std::string_view text, std::size_t limit, Visit&& visit) {
  Searcher searcher(regex, text);
  std::size_t from = 0;
  std::optional<std::size_t> last_end;
  std::size_t seen = 0;
  RegexMatch match;
  while (seen < limit && from <= text.size()) {
    QUORVEL_TRY(bool found, searcher.find(from, match));
    if (!found) break;
    const auto start = static_cast<std::size_t>(match[0].data() - text.data());
    const std::size_t end = start + match[0].size();
    if (match[0].empty() && last_end && start == *last_end) {
      if (start >= text.size()) break;
      from = start + char_length_at(text, start);
      continue;
    }
    ++seen;
    if (!visit(match)) break;
    last_end = end;
    from = end;
  }
  return true;
}

// PCRE2 wants a subject pointer even for an empty text.
std::string_view subject(std::string_view text) { return text.data() != nullptr ? text : std::string_view("", 0); }

}  // namespace

ArgResult<bool> regex_test(const CompiledRegex& regex, std::string_view text) {
  text = subject(text);
  RegexMatch match;
  return Searcher(regex, text).find(0, match);
}

ArgResult<std::optional<RegexMatch>> regex_first(const CompiledRegex& regex, std::string_view text) {
  text = subject(text);
  RegexMatch match;
  QUORVEL_TRY(bool found, Searcher(regex, text).find(0, match));
  if (!found) return std::optional<RegexMatch>();
  return std::optional<RegexMatch>(std::move(match));
}

ArgResult<std::vector<RegexMatch>> regex_all(const CompiledRegex& regex, std::string_view text, std::size_t limit) {
  text = subject(text);
  std::vector<RegexMatch> out;
  QUORVEL_TRY(bool done, for_each_match(regex, text, limit, [&](const RegexMatch& m) {
                out.push_back(m);
                return true;
              }));
  (void)done;
  return out;
}

std::string rewrite_template(std::string_view replacement) {
  std::string out;
  out.reserve(replacement.size() + 8);
  std::size_t i = 0;
  while (i < replacement.size()) {
    if (replacement[i] == '$' && i + 1 < replacement.size() && is_digit(replacement[i + 1])) {
      std::size_t j = i + 1;
      while (j < replacement.size() && is_digit(replacement[j])) ++j;
      out += "${";
      out.append(replacement.substr(i + 1, j - i - 1));
      out += '}';
      i = j;
      continue;
    }
    out += replacement[i++];
  }
  return out;
}

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first group of that name that took part in the match (names may repeat under (?J) or (?|).
std::optional<std::size_t> named_group(const CompiledRegex& regex, std::string_view name, const RegexMatch& match) {
  std::uint32_t count = 0;
  std::uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(regex.code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(regex.code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(regex.code, PCRE2_INFO_NAMETABLE, &table);
  std::optional<std::size_t> found;
  for (std::uint32_t k = 0; k < count; ++k) {
    const PCRE2_SPTR entry = table + std::size_t{k} * entry_size;
    const std::size_t number = (std::size_t{entry[0]} << 8) | entry[1];
    if (std::string_view(reinterpret_cast<const char*>(entry + 2)) != name) continue;
    if (number < match.size() && match[number].data() != nullptr) return number;
    if (!found) found = number;
  }
  return found;
}

void append_group(const CompiledRegex& regex, std::string_view name, const RegexMatch& match, std::string& out) {
  if (name.empty()) return;
  std::size_t index = 0;
  if (name.find_first_not_of("0123456789") == std::string_view::npos) {
    if (name.size() > 9) return;  // no pattern has that many groups
    index = std::stoul(std::string(name));
  } else {
    const auto group = named_group(regex, name, match);
    if (!group) return;
    index = *group;
  }
  if (index < match.size() && match[index].data() != nullptr) out.append(match[index]);
}

}  // namespace

void expand_template(const CompiledRegex& regex, std::string_view t, const RegexMatch& match, std::string& out) {
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '$' || i + 1 >= t.size()) {
      out += t[i++];
      continue;
    }
    const char next = t[i + 1];
    if (next == '$') {
      out += '$';
      i += 2;
    } else if (next == '{') {
      const std::size_t close = t.find('}', i + 2);
      if (close == std::string_view::npos) {
        out += t[i++];
        continue;
      }
      append_group(regex, t.substr(i + 2, close - i - 2), match, out);
      i = close + 1;
    } else if (is_name_char(next)) {
      std::size_t j = i + 1;
      while (j < t.size() && is_name_char(t[j])) ++j;
      append_group(regex, t.substr(i + 1, j - i - 1), match, out);
      i = j;
    } else {
      out += t[i++];
    }
  }
}

ArgResult<std::string> regex_replace(const CompiledRegex& regex, std::string_view text, std::string_view replacement,
                                     std::int64_t occurrence) {
  text = subject(text);
  const std::string rewritten = rewrite_template(replacement);
  const auto offset = [&](std::string_view piece) { return static_cast<std::size_t>(piece.data() - text.data()); };
  std::string out;
  if (occurrence == 0) {
    std::size_t copied = 0;
    bool too_long = false;
    QUORVEL_TRY(bool done, for_each_match(regex, text, ~std::size_t(0), [&](const RegexMatch& m) {
                  out.append(text.substr(copied, offset(m[0]) - copied));
                  expand_template(regex, rewritten, m, out);
                  copied = offset(m[0]) + m[0].size();
                  too_long = out.size() > LONGEST_RESULT_BYTES;
                  return !too_long;
                }));
    (void)done;
    if (too_long) return Err{ErrorKind::Value};
    out.append(text.substr(copied));
    return out;
  }
  QUORVEL_TRY(std::vector<RegexMatch> matches, regex_all(regex, text, ~std::size_t(0)));
  const auto count = static_cast<std::int64_t>(matches.size());
  const std::int64_t index = occurrence > 0 ? occurrence - 1 : count + occurrence;
  if (index < 0 || index >= count) return std::string(text);
  const RegexMatch& chosen = matches[static_cast<std::size_t>(index)];
  out.append(text.substr(0, offset(chosen[0])));
  expand_template(regex, rewritten, chosen, out);
  out.append(text.substr(offset(chosen[0]) + chosen[0].size()));
  return out;
}

}  // namespace quorvel::functions
