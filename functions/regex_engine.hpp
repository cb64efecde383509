#pragma once
// The regular-expression engine of the text functions: it never backtracks, so matching time grows
// linearly with the text.
//
// A pattern compiles (regex_compile.cpp) into a program of a few instructions: a step over one code
// point of a set, a split into two ways in order of preference, a jump, a saved position, a
// zero-width assertion and the match. The same pattern also compiles read backwards, for finding
// where a match starts once its end is known. Matching (regex_match.cpp) runs the program as an
// automaton over the UTF-8 text:
// - a lazy DFA, built while it scans, for whether a match exists and where the leftmost-first
//   match ends (forward), then where it starts (the backward program, anchored at that end);
// - a Pike VM (every live thread in order of preference, each with its saved positions) for the
//   capture groups, run anchored on the match alone, and for whatever the DFA cannot do.
// - position sets (a bit per step instruction, moved by shifts) for programs of many steps and for
//   searches the DFA gives up on: read backwards, they mark where matches begin, and the Pike VM
//   (or the DFA, where the Pike VM's threads stay many), anchored at the leftmost of them, finds
//   where it ends. Sets that would follow their threads one by one give the search up to the DFA.
// - for searches whose threads stay many, the Pike VM drops those that can no longer reach a match
//   (a pass from the text's end marks what can), and a depth-first search in order of preference,
//   noting each (instruction, position) it visits, tries the preferred way first; held to a match's
//   span, that search gives its groups.
// All are linear in the text: each position is visited once per instruction at most. Every
// assertion is judged from the characters on either side of its position: the one after may be
// the line feed that ends the text (for \Z), and the position may be where the search began (\G).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::functions::regex {

// The most a compiled program may take (instructions and sets).
inline constexpr std::size_t PROGRAM_BYTES = 4 << 20;
// A program keeps the fewest characters its matches read from each instruction where some need at
// least this many.
inline constexpr std::uint32_t FEWEST_LEFT_WORTH = 64;
// The most the lazy DFA may keep of its states and transitions for one search.
inline constexpr std::size_t DFA_CACHE_BYTES = 4 << 20;
// How deep groups may nest.
inline constexpr std::size_t NESTING_LIMIT = 100;

enum class Assert : std::uint8_t {
  TextStart,         // \A, ^
  TextEnd,           // \z, $
  LineStart,         // ^ under (?m)
  LineEnd,           // $ under (?m)
  WordBoundary,      // \b
  NotWordBoundary,   // \B
  EndBeforeNewline,  // \Z: the end, or before a line feed that ends the text
  SearchStart,       // \G: where this search began
};

enum class Op : std::uint8_t { Set, Split, Jump, Save, Assert, Match };

// Set: steps over a code point of sets[arg] to next. Split: goes to next, or else to arg. Jump: to
// next. Save: stores the position in slot arg. Assert: goes on to next where the assertion holds.
struct Inst {
  Op op = Op::Match;
  Assert assertion = Assert::TextStart;
  std::uint32_t arg = 0;
  std::uint32_t next = 0;
};

// Calls f with each instruction `inst` goes on to without a step (reading no character).
template <typename F>
void each_next_without_step(const Inst& inst, F&& f) {
  if (inst.op == Op::Match || inst.op == Op::Set) return;
  f(inst.next);
  if (inst.op == Op::Split) f(inst.arg);
}

// Calls f with each instruction `inst` goes on to, by a step or without one.
template <typename F>
void each_next(const Inst& inst, F&& f) {
  if (inst.op == Op::Match) return;
  f(inst.next);
  if (inst.op == Op::Split) f(inst.arg);
}

// A set of code points: sorted, disjoint, inclusive ranges, with the ASCII part as a bitmap.
struct CodeSet {
  std::uint64_t ascii[2] = {0, 0};
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool contains(char32_t c) const {
    if (c < 128) return ((ascii[c >> 6] >> (c & 63)) & 1) != 0;
    std::size_t lo = 0;
    std::size_t hi = ranges.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (ranges[mid].second < c) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo < ranges.size() && ranges[lo].first <= c;
  }
};

struct Program {
  std::vector<Inst> insts;
  std::uint32_t start = 0;
};

// The instructions each instruction is reached from: without reading a character, and by a step.
struct Reverse {
  std::vector<std::uint32_t> first;  // preds[first[pc], first[pc + 1]) reach pc
  std::vector<std::uint32_t> preds;
  std::vector<std::uint32_t> step_first;  // step_preds[step_first[pc], step_first[pc + 1]) step to pc
  std::vector<std::uint32_t> step_preds;
};
Reverse reverse_of(const Program& prog);

// The equivalence classes of code points that no set, nor the assertions, tells apart: the DFA's
// alphabet.
struct Alphabet {
  std::uint32_t ascii[128] = {};
  std::vector<char32_t> starts;         // the first code point of each interval above ASCII
  std::vector<std::uint32_t> interval;  // its class
  std::vector<char32_t> sample;         // one code point of each class
  std::vector<std::uint8_t> traits;     // per class: WORD_CHAR, LINE_FEED, FINAL_LINE_FEED
  std::uint32_t count = 0;
  // Where the pattern holds \Z: a class of its own for a line feed that ends the text, which the
  // searches give that character in place of its usual class (of() never answers it).
  std::uint32_t final_line_feed = NO_CLASS;
  static constexpr std::uint32_t NO_CLASS = ~std::uint32_t(0);

  std::uint32_t of(char32_t c) const;
};

inline constexpr std::uint8_t WORD_CHAR = 1;
inline constexpr std::uint8_t LINE_FEED = 2;
inline constexpr std::uint8_t FINAL_LINE_FEED = 8;  // a line feed that ends the text

struct Regex {
  Program forward;   // with Save instructions: slot 2g and 2g+1 hold group g's start and end
  Program backward;  // the pattern read from its end, without saves
  std::vector<CodeSet> sets;
  Alphabet alphabet;
  std::uint32_t groups = 0;  // explicit groups
  // Group names in the order their groups open; a name may repeat under (?J) or (?|.
  std::vector<std::pair<std::string, std::uint32_t>> names;
  bool search_start = false;  // the pattern holds \G
  // Every way from the start meets \A, ^ (without (?m)) or \G before a step: a match can only begin
  // where the search does.
  bool anchored = false;
  // A pattern that is one literal text (no groups, no assertions, no sets of several code points)
  // is searched for as that text, with the failure function of its bytes.
  std::optional<std::string> literal;
  std::vector<std::uint32_t> literal_failure;
  // Of a program whose matches read many characters: the fewest a match still reads from each
  // instruction of the forward program (NO_MATCH where none can be reached), so a search drops a
  // thread that needs more than the text has left. Empty where every instruction needs few.
  std::vector<std::uint32_t> fewest_left;
  static constexpr std::uint32_t NO_MATCH = ~std::uint32_t(0);
  std::size_t bytes = 0;
  std::uint32_t steps = 0;  // Set instructions of the forward program

  std::uint32_t slots() const { return 2 * (groups + 1); }
};

// The pattern compiled, or nothing where it is not in the language or exceeds a limit.
std::optional<Regex> compile(std::string_view pattern, bool case_insensitive);

// Whether a code point is a word character of \w and \b.
bool is_word_char(char32_t c);

inline constexpr std::size_t UNSET = ~std::size_t(0);

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// What the searches of one pattern build as they go (the DFAs' states, the Pike VM's lists), kept
// for the next call with the same pattern on the same thread. A DFA that grew past KEPT_DFA_BYTES is
// dropped after its call. What is kept never changes a result.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  struct Parts;
  Parts& parts() { return *parts_; }

 private:
  Parts* parts_;
};

inline constexpr std::size_t KEPT_DFA_BYTES = 256 << 10;
inline constexpr std::size_t KEPT_POSITION_BYTES = 1 << 20;
// A program of this many steps or more runs on position sets from the start, not on the DFA.
inline constexpr std::uint32_t POSITION_STEPS = 1024;

// Which machinery a search uses: the engine's own choice, or position sets wherever the pattern
// allows them and until they give up, the DFA then (for checking one against the other).
enum class Engine : std::uint8_t { Automatic, Positions };

// The searches of one call on one text; it keeps the DFA's states between them, in `scratch` when
// given (which must be for the same regex and used by one search at a time).
class Searcher {
 public:
  Searcher(const Regex& regex, std::string_view text, Scratch* scratch = nullptr, Engine engine = Engine::Automatic);
  ~Searcher();
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // Whether a match starts at `from` or later (`from` the start of a character, as below).
  bool exists(std::size_t from);
  // The leftmost-first match that starts at `from` or later.
  std::optional<Span> find(std::size_t from);
  // All slots (2 per group, group 0 first; UNSET where a group took no part) of the match `span`
  // that find(from) gave.
  void groups(std::size_t from, Span span, std::vector<std::size_t>& slots);

 private:
  struct State;
  State* state_;
};

}  // namespace quorvel::functions::regex
