// Matching for the engine of regex_engine.hpp: the lazy DFA, the position sets, the Pike VM and the
// backtracking search.
//
// The DFA's state is the list of the program's instructions that the live threads stand at, in
// order of preference, before they are followed through splits and assertions, together with what
// the character just read was (a word character, a line feed, none at all) and whether new threads
// still start at each position (an unanchored search that has not matched yet). A transition on
// the next character's class follows the threads through their splits and assertions, which now
// know both sides of the position, notes whether one reached the match, and steps those whose set
// holds the character. Leftmost-first choice: when a thread reaches the match, the threads after it
// (those it is preferred to) are dropped, and so is the starting of new ones; the search goes on
// while threads live, and the last position at which one matched is the end of the leftmost-first
// match. Backwards, anchored at that end, the longest match of the pattern read backwards gives
// its start.
//
// States and transitions are kept up to DFA_CACHE_BYTES; when full, they are dropped and built
// again as needed, and a search that keeps filling the cache while reading little gives up.
//
// A program of many steps (counted repeats written out copy by copy), and a search the DFA gave up
// on, run on position sets instead: every step instruction of the backward program is a bit, and
// reading one character moves all live threads at once, mostly by shifting the set (a chain of
// steps is a run of neighbouring bits). Read from the text's end, it marks every place where a match
// begins; the leftmost of them is where the leftmost-first match begins, and the Pike VM (or the
// DFA), anchored there, finds where it ends. The cost of a character is the program's size in
// machine words. Steps whose way on passes an assertion move by shifts built for the characters
// around the place; where building those walks too far, their threads are followed one instruction
// at a time, and a scan that does so over most of the program at most characters gives up. The
// moves that are not shifts go by groups of positions with the same targets, found from the live
// words only.
//
// Where the Pike VM's threads stay many past a budget, two things spare it: which instructions can
// still reach a match at each place (one pass from the text's end, kept where it is small, or a
// coarse pass that knows only which characters the rest of the text holds), so that dead threads
// are dropped; and a depth-first search in order of preference that notes every (instruction,
// place) it visits, which takes the preferred way at once where that way matches. The search is
// tried on a budget before the DFA, and without one where the DFA gives up; the Pike VM comes last,
// where the search's memo would pass its bounds. The groups of a match come from the way the search
// found, or from the search held to the match's span. On every road but the DFA's, a thread that
// needs more characters than the text has left is dropped (the program keeps the fewest a match
// reads from each instruction).

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/text.hpp"
#include "functions/regex_engine.hpp"

namespace quorvel::functions::regex {
namespace regex_match_detail {

constexpr std::uint8_t EDGE = 4;            // no character: the text's start or end
constexpr std::uint8_t SEARCH_START = 16;    // (before a position) the search began here
// The most saved positions the Pike VM keeps for its threads, per thread list.
constexpr std::size_t PIKE_SLOTS_BUDGET = 2 << 20;
// A search whose DFA cache filled this often, reading on average fewer bytes per state built than
// below, goes over to the Pike VM.
constexpr std::size_t DFA_RESETS_TOLERATED = 4;
constexpr std::size_t DFA_BYTES_PER_STATE = 10;
// So does one whose cache filled, once its states have followed this many instructions (or
// GIVE_UP_FOLLOWED times the program, where that is more), on average more than a GIVE_UP_SHARE-th
// of the program for each byte read: states that large are built at almost every character, as
// the Pike VM steps its threads, and hashed and kept on top.
constexpr std::size_t DFA_FOLLOWED_FLOOR = std::size_t(1) << 20;
// A scan of the position sets that has followed threads one instruction at a time over this many
// times the program, on average over a GIVE_UP_SHARE-th of it at every character read, gives up.
constexpr std::size_t GIVE_UP_FOLLOWED = 4;
constexpr std::size_t GIVE_UP_SHARE = 16;
// The Pike VM finding a match's end steps at most this many threads per instruction of the program
// before the DFA is tried.
constexpr std::size_t PIKE_END_BUDGET = 32;

bool holds(Assert a, std::uint8_t before, std::uint8_t after) {
  switch (a) {
    case Assert::TextStart: return (before & EDGE) != 0;
    case Assert::TextEnd: return (after & EDGE) != 0;
    // Not after a line feed that ends the text.
    case Assert::LineStart: return (before & EDGE) != 0 || ((before & LINE_FEED) != 0 && (after & EDGE) == 0);
    case Assert::LineEnd: return (after & (EDGE | LINE_FEED)) != 0;
    case Assert::WordBoundary: return ((before & WORD_CHAR) != 0) != ((after & WORD_CHAR) != 0);
    case Assert::NotWordBoundary: return ((before & WORD_CHAR) != 0) == ((after & WORD_CHAR) != 0);
    case Assert::EndBeforeNewline: return (after & (EDGE | FINAL_LINE_FEED)) != 0;
    case Assert::SearchStart: return (before & SEARCH_START) != 0;
  }
  return false;
}

// The code point that ends just before `pos`, and where it begins.
char32_t decode_before(std::string_view text, std::size_t pos, std::size_t& begin) {
  std::size_t b = pos - 1;
  std::size_t back = 0;
  while (b > 0 && back < 3 && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) --b, ++back;
  std::size_t end = b;
  const char32_t c = core::decode_utf8(text, end);
  if (end == pos) {
    begin = b;
    return c;
  }
  begin = pos - 1;
  end = begin;
  return core::decode_utf8(text, end);
}

std::uint8_t traits_of(const Alphabet& alphabet, char32_t c) { return alphabet.traits[alphabet.of(c)]; }

// The traits of the code point just before `pos` and of the one at it: EDGE at the text's start and end.
std::uint8_t traits_before(const Alphabet& alphabet, std::string_view text, std::size_t pos) {
  if (pos == 0) return EDGE;
  std::size_t begin = 0;
  return traits_of(alphabet, decode_before(text, pos, begin));
}
std::uint8_t traits_after(const Alphabet& alphabet, std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return EDGE;
  return traits_of(alphabet, core::decode_utf8(text, pos));
}

// Whether the assertion holds at `pos`, between characters of traits `before` and `after`, in a
// search that began at `search_from`: \Z and \G are judged by the place itself.
bool holds_at(Assert a, std::string_view text, std::size_t pos, std::size_t search_from, std::uint8_t before,
              std::uint8_t after) {
  if (a == Assert::EndBeforeNewline) return pos == text.size() || (pos + 1 == text.size() && text[pos] == '\n');
  if (a == Assert::SearchStart) return pos == search_from;
  return holds(a, before, after);
}

// The class a search gives the line feed that ends the text: its own where the pattern holds \Z.
std::uint32_t final_class(const Alphabet& alphabet) {
  return alphabet.final_line_feed != Alphabet::NO_CLASS ? alphabet.final_line_feed : alphabet.ascii[std::size_t{'\n'}];
}

// The class of the code point that ends just before `pos`, and where that code point begins.
std::uint32_t class_before(const Alphabet& alphabet, std::string_view text, std::size_t pos, std::size_t& begin) {
  const char32_t c = decode_before(text, pos, begin);
  return c == '\n' && pos == text.size() ? final_class(alphabet) : alphabet.of(c);
}

// Visited instructions, cleared in constant time.
class SparseSet {
 public:
  void reserve(std::size_t n) {
    if (sparse_.size() < n) {
      sparse_.resize(n);
      dense_.resize(n);
    }
  }
  bool contains(std::uint32_t v) const {
    const std::uint32_t d = sparse_[v];
    return d < size_ && dense_[d] == v;
  }
  // Adds v; returns its index.
  std::uint32_t insert(std::uint32_t v) {
    sparse_[v] = size_;
    dense_[size_] = v;
    return size_++;
  }
  void clear() { size_ = 0; }
  std::uint32_t size() const { return size_; }
  std::uint32_t at(std::uint32_t i) const { return dense_[i]; }

 private:
  std::vector<std::uint32_t> sparse_;
  std::vector<std::uint32_t> dense_;
  std::uint32_t size_ = 0;
};

// ---- The lazy DFA ----

class Dfa {
 public:
  static constexpr std::uint32_t DEAD = 0;
  static constexpr std::uint32_t UNKNOWN = ~std::uint32_t(0);

  // Backwards, a pattern with \G reads the character before the search's start through columns of
  // their own (at_search_start), where the position after it is where \G holds.
  Dfa(const Regex& regex, const Program& program, bool backward)
      : regex_(regex),
        prog_(program),
        backward_(backward),
        width_((regex.alphabet.count + 1) * (backward && regex.search_start ? 2 : 1)) {
    seen_.reserve(prog_.insts.size());
    reset();
  }

  bool failed() const { return failed_; }
  std::size_t bytes() const { return bytes_; }
  // A new search judges afresh whether the cache pays.
  void begin_search() {
    failed_ = false;
    resets_ = 0;
    read_ = 0;
    followed_ = 0;
  }
  std::uint32_t eot() const { return regex_.alphabet.count; }
  // The column of class `cls` (or eot()) read backwards over the character before the search's start.
  std::uint32_t at_search_start(std::uint32_t cls) const {
    return width_ > regex_.alphabet.count + 1 ? cls + regex_.alphabet.count + 1 : cls;
  }

  std::uint32_t start(std::uint8_t before, bool searching) {
    const std::size_t k = (before & 31u) * 2 + (searching ? 1 : 0);
    if (starts_[k] == UNKNOWN) {
      key_.clear();
      if (!searching) key_.push_back(prog_.start);
      starts_[k] = intern(before, searching);
    }
    return starts_[k];
  }

  // The transition of `state` on class `cls` (eot() for the edge): the target times two, plus one
  // where a match ended before the character.
  std::uint32_t next(std::uint32_t state, std::uint32_t cls) {
    const std::uint32_t t = table_[std::size_t{state} * width_ + cls];
    return t != UNKNOWN ? t : compute(state, cls);
  }

  // Notes how far a search read, for judging whether the cache pays.
  void progress(std::size_t bytes) { read_ += bytes; }

 private:
  struct StateInfo {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint8_t traits;
    bool searching;
  };

  void reset() {
    states_.clear();
    pcs_.clear();
    table_.clear();
    index_.clear();
    bytes_ = 0;
    std::fill(std::begin(starts_), std::end(starts_), UNKNOWN);
    key_.clear();
    intern(0, false);  // the dead state
  }

  std::uint32_t intern(std::uint8_t traits, bool searching) {
    std::string key(reinterpret_cast<const char*>(key_.data()), key_.size() * sizeof(std::uint32_t));
    key += static_cast<char>(traits);
    key += static_cast<char>(searching ? 1 : 0);
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    const std::size_t cost = key.size() * 2 + width_ * sizeof(std::uint32_t) + 96;
    if (bytes_ + cost > DFA_CACHE_BYTES && states_.size() > 1) {
      ++resets_;
      if (resets_ > DFA_RESETS_TOLERATED && read_ < DFA_BYTES_PER_STATE * states_.size() * resets_) failed_ = true;
      const std::vector<std::uint32_t> saved = key_;
      reset();
      key_ = saved;
    }
    const auto id = static_cast<std::uint32_t>(states_.size());
    states_.push_back({static_cast<std::uint32_t>(pcs_.size()), static_cast<std::uint32_t>(key_.size()), traits,
                       searching});
    pcs_.insert(pcs_.end(), key_.begin(), key_.end());
    table_.resize(table_.size() + width_, UNKNOWN);
    index_.emplace(std::move(key), id);
    bytes_ += cost;
    return id;
  }

  std::uint32_t compute(std::uint32_t state, std::uint32_t column) {
    const StateInfo info = states_[state];
    std::uint32_t cls = column;
    std::uint8_t here = 0;
    if (cls > eot()) {
      cls -= eot() + 1;
      here = SEARCH_START;
    }
    here |= cls == eot() ? EDGE : regex_.alphabet.traits[cls];
    const std::uint8_t before = backward_ ? here : info.traits;
    const std::uint8_t after = backward_ ? info.traits : here;
    // Follow every thread, in order, to the instructions that step or match.
    seen_.clear();
    steps_.clear();
    bool matched = false;
    const auto follow = [&](std::uint32_t root) {
      stack_.clear();
      stack_.push_back(root);
      while (!stack_.empty()) {
        const std::uint32_t pc = stack_.back();
        stack_.pop_back();
        if (seen_.contains(pc)) continue;
        seen_.insert(pc);
        ++followed_;
        const Inst& inst = prog_.insts[pc];
        switch (inst.op) {
          case Op::Set: steps_.push_back(pc); break;
          case Op::Split:
            stack_.push_back(inst.arg);
            stack_.push_back(inst.next);
            break;
          case Op::Jump:
          case Op::Save: stack_.push_back(inst.next); break;
          case Op::Assert:
            if (holds(inst.assertion, before, after)) stack_.push_back(inst.next);
            break;
          case Op::Match:
            matched = true;
            if (!backward_) return false;  // the threads after this one are dropped
            break;
        }
      }
      return true;
    };
    bool going = true;
    for (std::uint32_t k = 0; k < info.length && going; ++k) going = follow(pcs_[info.offset + k]);
    if (going && info.searching) going = follow(prog_.start);
    const std::size_t n = prog_.insts.size();
    if (resets_ > 0 && followed_ > std::max(DFA_FOLLOWED_FLOOR, GIVE_UP_FOLLOWED * n) &&
        followed_ * GIVE_UP_SHARE > read_ * n)
      failed_ = true;
    const bool searching = info.searching && !matched;
    std::uint32_t target = DEAD;
    if (cls != eot()) {
      const char32_t c = regex_.alphabet.sample[cls];
      key_.clear();
      seen_.clear();
      for (std::uint32_t pc : steps_) {
        const Inst& inst = prog_.insts[pc];
        if (!regex_.sets[inst.arg].contains(c) || seen_.contains(inst.next)) continue;
        seen_.insert(inst.next);
        key_.push_back(inst.next);
      }
      if (!key_.empty() || searching) {
        const std::size_t before_resets = resets_;
        target = intern(static_cast<std::uint8_t>(here & ~SEARCH_START), searching);
        if (resets_ != before_resets) {
          // The table was rebuilt: the state asked about is gone, so is what leads to it.
          return target * 2 + (matched ? 1 : 0);
        }
      }
    }
    const std::uint32_t t = target * 2 + (matched ? 1 : 0);
    table_[std::size_t{state} * width_ + column] = t;
    return t;
  }

  const Regex& regex_;
  const Program& prog_;
  bool backward_;
  std::uint32_t width_;
  std::vector<StateInfo> states_;
  std::vector<std::uint32_t> pcs_;
  std::vector<std::uint32_t> table_;
  std::unordered_map<std::string, std::uint32_t> index_;
  std::uint32_t starts_[64] = {};
  std::size_t bytes_ = 0;
  std::size_t resets_ = 0;
  std::size_t read_ = 0;
  std::size_t followed_ = 0;  // instructions its states followed since the search began
  bool failed_ = false;
  SparseSet seen_;
  std::vector<std::uint32_t> stack_;
  std::vector<std::uint32_t> steps_;
  std::vector<std::uint32_t> key_;
};

// ---- Position sets ----

constexpr std::uint32_t NO_POSITION = ~std::uint32_t(0);
// The most instructions the build of the position sets may walk; past it the sets are not used.
constexpr std::size_t POSITION_BUILD_BUDGET = std::size_t(1) << 22;
// The most the per-class masks of the positions may take; past it they are dropped and built again.
constexpr std::size_t POSITION_MASK_BYTES = 8 << 20;
// The most the closures kept for assertions' sake may take; past it they are dropped and built again.
constexpr std::size_t POSITION_CLOSURE_BYTES = 8 << 20;
// A distance between positions that this many steps move by is a shift of the whole set.
constexpr std::uint32_t SHIFT_MIN_USES = 32;
constexpr std::size_t SHIFTS_MAX = 16;
// A program whose steps all move by one, but for at most this many, slides its set instead.
constexpr std::size_t STUCK_MAX = 64;
// Past this many targets per position on average, the position sets are not used.
constexpr std::size_t POSITION_TARGETS_PER_STEP = 8;
// A group of positions whose targets number this many for each word they lie in adds them a word
// at a time, in no more room than the list of them takes. (Each of the thousand groups of a chain
// of copies that can each match nothing goes on to every later copy.)
constexpr std::size_t GROUP_BITS_FROM = 2;

class Positions {
 public:
  Positions(const Regex& regex, const Program& program) : regex_(regex), prog_(program) { build(); }

  bool usable() const { return usable_; }
  // Whether the last scan stopped because following its threads one by one cost too much.
  bool gave_up() const { return gave_up_; }
  std::size_t bytes() const { return bytes_ + mask_bytes_ + closure_bytes_ + context_bytes_; }

  // Reads `text` backwards from its end down to `from`, following every thread of the backward
  // program at once, and marks in `starts` (a bit per text position, when given) each position
  // where a match begins. With `first`, stops at the first such position. Returns whether one was.
  bool scan(std::string_view text, std::size_t from, bool first, std::vector<std::uint64_t>* starts) {
    const std::size_t n = text.size();
    text_ = text;
    gave_up_ = false;
    followed_ = 0;
    std::size_t read = 0;
    if (sliding_) {
      live_.assign(words_ + headroom_ / 64 + 2, 0);
      base_ = headroom_;
    } else {
      live_.assign(words_ + 1, 0);
      next_.assign(words_ + 1, 0);
    }
    lo_ = live_.size();
    hi_ = 0;
    bool found = false;
    std::size_t pos = n;
    std::uint8_t after = EDGE;
    // \G holds where the search began.
    const auto before_of = [&](std::size_t at) {
      return static_cast<std::uint8_t>(traits_before(at) | (regex_.search_start && at == from ? SEARCH_START : 0));
    };
    std::uint8_t before = before_of(pos);
    for (;;) {
      bool matched = false;
      const Closure& start = closure(regex_.backward.start, before, after);
      if (start.bits.empty()) {
        for (std::uint32_t q : start.targets) set_live(q);
      } else {
        or_live(start);
      }
      if (matched || start.matched) {
        found = true;
        if (starts != nullptr) (*starts)[pos >> 6] |= std::uint64_t(1) << (pos & 63);
        if (first) return true;
      }
      if (pos <= from) break;
      std::size_t begin = 0;
      const std::uint32_t cls = class_before(regex_.alphabet, text, pos, begin);
      after = regex_.alphabet.traits[cls];
      before = before_of(begin);
      step(cls, before, after, matched);
      // Threads followed one instruction at a time over much of the program at every character cost
      // what the forward searches do, which stop at each match where this reads on to the text's
      // start: the search goes over to them. (A scan of 4 KiB following a ninth of a program of
      // 175,000 instructions at each took half a second, where the fifty matches took a fifth.)
      ++read;
      if (followed_ > GIVE_UP_FOLLOWED * prog_.insts.size() &&
          followed_ * GIVE_UP_SHARE > read * prog_.insts.size()) {
        gave_up_ = true;
        return false;
      }
      pos = begin;
      if (matched) {
        found = true;
        if (starts != nullptr) (*starts)[pos >> 6] |= std::uint64_t(1) << (pos & 63);
        if (first) return true;
      }
    }
    return found;
  }

 private:
  struct Shift {
    std::int64_t distance;
    std::vector<std::uint64_t> mask;  // the positions that move by it
  };
  // Positions that go on to the same further positions (or to the match).
  // Where the targets are many for the words they lie in, they are kept as the bits of words
  // [lo, lo + bits.size()) instead, and added a word at a time.
  struct Group {
    std::vector<std::uint32_t> targets;
    bool matched = false;
    std::vector<std::uint64_t> bits;
    std::size_t lo = 0;
  };
  // Of the positions of one word, those in a group.
  struct Member {
    std::uint32_t group;
    std::uint32_t word;
    std::uint64_t bits;
  };
  struct Closure {
    std::vector<std::uint32_t> targets;
    bool matched = false;
    // Where it reaches many positions: the targets as a set of words [lo, hi] (bits of the rest zero).
    std::vector<std::uint64_t> bits;
    std::size_t lo = 0;
    std::size_t hi = 0;
  };

  std::uint8_t traits_before(std::size_t pos) const {
    if (pos == 0) return EDGE;
    std::size_t begin = 0;
    return regex_.alphabet.traits[class_before(regex_.alphabet, text_, pos, begin)];
  }

  // The positions reached from `pc` without a step, and whether the match is. With `judge` false,
  // an assertion on the way makes it false (the way depends on the characters around).
  bool walk(std::uint32_t pc0, bool judge, std::uint8_t before, std::uint8_t after, std::vector<std::uint32_t>& out,
            bool& matched, std::size_t& budget) {
    seen_.clear();
    stack_.clear();
    stack_.push_back(pc0);
    while (!stack_.empty()) {
      const std::uint32_t pc = stack_.back();
      stack_.pop_back();
      if (seen_.contains(pc)) continue;
      seen_.insert(pc);
      if (budget == 0) return false;
      --budget;
      const Inst& inst = prog_.insts[pc];
      switch (inst.op) {
        case Op::Set: out.push_back(position_of_[pc]); break;
        case Op::Split:
          stack_.push_back(inst.arg);
          stack_.push_back(inst.next);
          break;
        case Op::Jump:
        case Op::Save: stack_.push_back(inst.next); break;
        case Op::Assert:
          if (!judge) return false;
          if (holds(inst.assertion, before, after)) stack_.push_back(inst.next);
          break;
        case Op::Match: matched = true; break;
      }
    }
    return true;
  }

  void build() {
    const std::size_t n = prog_.insts.size();
    position_of_.assign(n, NO_POSITION);
    for (std::size_t pc = n; pc-- > 0;) {
      if (prog_.insts[pc].op != Op::Set) continue;
      position_of_[pc] = static_cast<std::uint32_t>(pc_of_.size());
      pc_of_.push_back(static_cast<std::uint32_t>(pc));
    }
    const auto count = static_cast<std::uint32_t>(pc_of_.size());
    words_ = (count + 63) / 64;
    seen_.reserve(n);
    // Where each position goes after its step, without assertions on the way.
    Targets t;
    contextual_.assign(words_, 0);
    std::size_t budget = POSITION_BUILD_BUDGET;
    for (std::uint32_t q = 0; q < count; ++q) {
      bool matched = false;
      const std::size_t mark = t.targets.size();
      if (!walk(prog_.insts[pc_of_[q]].next, false, 0, 0, t.targets, matched, budget)) {
        if (budget == 0) return;
        t.targets.resize(mark);
        contextual_[q >> 6] |= std::uint64_t(1) << (q & 63);
        contextual_words_.push_back(q >> 6);
        contextual_positions_.push_back(q);
        continue;
      }
      t.add(q, mark, matched);
      // Positions that each go on to many (a chain of copies that can each match nothing, such as
      // (?:|a){2000}) would be moved one target at a time: the other engines do better.
      if (t.targets.size() > POSITION_TARGETS_PER_STEP * count + 4096) return;
    }
    contextual_words_.erase(std::unique(contextual_words_.begin(), contextual_words_.end()), contextual_words_.end());
    main_ = make_moves(t, SHIFT_MIN_USES);
    bytes_ += main_.bytes;
    if (main_.shifts.size() == 1 && main_.shifts[0].distance == 1) {
      sliding_ = true;
      for (std::uint32_t q = 0; q < count && sliding_; ++q) {
        if ((main_.shifts[0].mask[q >> 6] >> (q & 63) & 1) != 0) continue;
        stuck_.push_back(q);
        sliding_ = stuck_.size() <= STUCK_MAX;
      }
      if (!sliding_) stuck_.clear();
      headroom_ = 64 * (words_ + 1);
    }
    class_masks_.resize(regex_.alphabet.count);
    pending_bits_.assign(words_, 0);
    bytes_ += 3 * words_ * sizeof(std::uint64_t) + n * sizeof(std::uint32_t) * 2;
    usable_ = true;
  }

  // The positions some positions go on to after their step: for each, a run of `targets`.
  struct Targets {
    std::vector<std::uint32_t> from;  // the positions, in order
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> targets;
    std::vector<bool> matches;
    void add(std::uint32_t q, std::size_t mark, bool matched) {
      from.push_back(q);
      offsets.push_back(static_cast<std::uint32_t>(mark));
      matches.push_back(matched);
    }
  };

  // How positions move: by the distances that many of them move by, as shifts of the whole set, and
  // the rest in groups of the positions that go on to the same places. The groups' members are kept
  // by word (those of word w are [member_first[w], member_first[w + 1])), so a step reads only the
  // groups of its live words.
  struct Moves {
    std::vector<Shift> shifts;
    std::vector<Group> groups;
    std::vector<std::uint32_t> member_first;
    std::vector<Member> members;
    std::size_t bytes = 0;
  };

  Moves make_moves(const Targets& t, std::uint32_t min_uses) const {
    Moves out;
    const std::size_t k_end = t.from.size();
    const auto end_of = [&](std::size_t k) {
      return k + 1 < k_end ? t.offsets[k + 1] : static_cast<std::uint32_t>(t.targets.size());
    };
    std::unordered_map<std::int64_t, std::uint32_t> uses;
    for (std::size_t k = 0; k < k_end; ++k) {
      for (std::uint32_t j = t.offsets[k]; j < end_of(k); ++j) ++uses[std::int64_t{t.targets[j]} - t.from[k]];
    }
    std::vector<std::pair<std::uint32_t, std::int64_t>> by_use;
    for (const auto& [distance, times] : uses) {
      if (times >= min_uses) by_use.emplace_back(times, distance);
    }
    std::sort(by_use.begin(), by_use.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (by_use.size() > SHIFTS_MAX) by_use.resize(SHIFTS_MAX);
    std::unordered_map<std::int64_t, std::size_t> shift_index;
    for (const auto& [times, distance] : by_use) {
      shift_index[distance] = out.shifts.size();
      out.shifts.push_back({distance, std::vector<std::uint64_t>(words_, 0)});
    }
    std::unordered_map<std::string, std::uint32_t> group_index;
    std::vector<std::uint32_t> rest;
    std::vector<std::size_t> last_member;  // per group, its member of the latest word
    std::vector<std::uint32_t> member_word;
    for (std::size_t k = 0; k < k_end; ++k) {
      const std::uint32_t q = t.from[k];
      rest.clear();
      for (std::uint32_t j = t.offsets[k]; j < end_of(k); ++j) {
        const auto it = shift_index.find(std::int64_t{t.targets[j]} - q);
        if (it != shift_index.end()) {
          out.shifts[it->second].mask[q >> 6] |= std::uint64_t(1) << (q & 63);
        } else {
          rest.push_back(t.targets[j]);
        }
      }
      if (rest.empty() && !t.matches[k]) continue;
      std::sort(rest.begin(), rest.end());
      std::string key(reinterpret_cast<const char*>(rest.data()), rest.size() * sizeof(std::uint32_t));
      key += t.matches[k] ? '1' : '0';
      auto [it, added] = group_index.emplace(std::move(key), static_cast<std::uint32_t>(out.groups.size()));
      if (added) {
        Group g;
        g.matched = t.matches[k];
        const std::size_t words = rest.empty() ? 0 : (rest.back() >> 6) - (rest.front() >> 6) + 1;
        if (!rest.empty() && rest.size() >= GROUP_BITS_FROM * words) {
          g.lo = rest.front() >> 6;
          g.bits.assign(words, 0);
          for (const std::uint32_t target : rest) g.bits[(target >> 6) - g.lo] |= std::uint64_t(1) << (target & 63);
        } else {
          g.targets = rest;
        }
        out.bytes += g.targets.size() * sizeof(std::uint32_t) + g.bits.size() * sizeof(std::uint64_t) + sizeof(Group);
        out.groups.push_back(std::move(g));
        last_member.push_back(UNSET);
      }
      // The positions come in order, so the members do by word.
      const std::uint32_t group = it->second;
      const std::uint32_t word = q >> 6;
      if (last_member[group] == UNSET || member_word[last_member[group]] != word) {
        last_member[group] = out.members.size();
        out.members.push_back({group, word, 0});
        member_word.push_back(word);
      }
      out.members[last_member[group]].bits |= std::uint64_t(1) << (q & 63);
    }
    out.member_first.assign(words_ + 1, 0);
    for (const std::uint32_t w : member_word) ++out.member_first[w + 1];
    for (std::size_t w = 0; w < words_; ++w) out.member_first[w + 1] += out.member_first[w];
    out.bytes += out.members.size() * sizeof(Member) + out.member_first.size() * sizeof(std::uint32_t);
    out.bytes += out.shifts.size() * words_ * sizeof(std::uint64_t);
    return out;
  }

  // The moves of the positions whose way on passes an assertion, between characters of those traits;
  // nothing where building them walks too far (a chain of copies that can each match nothing), and
  // the threads are then followed one instruction at a time.
  const Moves* contextual_moves(std::uint8_t before, std::uint8_t after) {
    const std::uint32_t key = std::uint32_t{before} << 8 | after;
    if (auto it = context_moves_.find(key); it != context_moves_.end()) return it->second ? &*it->second : nullptr;
    if (context_bytes_ > POSITION_CLOSURE_BYTES) {
      context_moves_.clear();
      context_bytes_ = 0;
    }
    Targets t;
    // A walk of several times the program is a chain of copies each reaching every later one.
    std::size_t budget = std::min(POSITION_BUILD_BUDGET, 4 * prog_.insts.size() + 4096);
    bool walked = true;
    for (std::uint32_t q : contextual_positions_) {
      bool matched = false;
      const std::size_t mark = t.targets.size();
      walked = walk(prog_.insts[pc_of_[q]].next, true, before, after, t.targets, matched, budget);
      if (!walked) break;
      t.add(q, mark, matched);
    }
    std::optional<Moves>& slot = context_moves_[key];
    if (walked) {
      slot = make_moves(t, SHIFT_MIN_USES);
      context_bytes_ += slot->bytes;
    }
    context_bytes_ += 64;
    return slot ? &*slot : nullptr;
  }

  // The positions whose set holds the characters of a class; `all` and `none` where every position's
  // set does or none does (the mask is then not built).
  struct ClassMask {
    bool built = false;
    bool all = false;
    bool none = false;
    std::vector<std::uint64_t> bits;
  };

  const ClassMask& class_mask(std::uint32_t cls) {
    ClassMask& mask = class_masks_[cls];
    if (mask.built) return mask;
    const std::size_t cost = words_ * sizeof(std::uint64_t) + sizeof(ClassMask);
    if (mask_bytes_ + cost > POSITION_MASK_BYTES) {
      for (auto& m : class_masks_) m = ClassMask{};
      mask_bytes_ = 0;
    }
    mask.built = true;
    mask.bits.assign(words_, 0);
    const char32_t c = regex_.alphabet.sample[cls];
    std::size_t held = 0;
    for (std::uint32_t q = 0; q < pc_of_.size(); ++q) {
      if (!regex_.sets[prog_.insts[pc_of_[q]].arg].contains(c)) continue;
      mask.bits[q >> 6] |= std::uint64_t(1) << (q & 63);
      ++held;
    }
    mask.all = held == pc_of_.size();
    mask.none = held == 0;
    if (mask.all || mask.none) {
      std::vector<std::uint64_t>().swap(mask.bits);
    } else if (sliding_) {
      // A word of nothing before the mask and two after: a sliding step reads the two words that
      // each live word's positions fall in, from just before the first to just after the last.
      mask.bits.insert(mask.bits.begin(), 0);
      mask.bits.push_back(0);
      mask.bits.push_back(0);
    }
    mask_bytes_ += cost;
    return mask;
  }

  // The closure of `pc` between characters of those traits, kept for the next time.
  const Closure& closure(std::uint32_t pc, std::uint8_t before, std::uint8_t after) {
    const std::uint64_t key = std::uint64_t{pc} << 16 | std::uint64_t(before) << 8 | after;
    auto it = closures_.find(key);
    if (it != closures_.end()) return it->second;
    Closure c;
    std::size_t budget = ~std::size_t(0);
    walk(pc, true, before, after, c.targets, c.matched, budget);
    std::size_t cost = c.targets.size() * sizeof(std::uint32_t) + 64;
    if (c.targets.size() > 2 * words_) {
      // Added at every position of the text, they are added a word at a time.
      c.bits.assign(words_, 0);
      c.lo = words_;
      c.hi = 0;
      for (std::uint32_t q : c.targets) {
        c.bits[q >> 6] |= std::uint64_t(1) << (q & 63);
        c.lo = std::min<std::size_t>(c.lo, q >> 6);
        c.hi = std::max<std::size_t>(c.hi, q >> 6);
      }
      cost += words_ * sizeof(std::uint64_t);
    }
    if (closure_bytes_ + cost > POSITION_CLOSURE_BYTES) {
      closures_.clear();  // each is used at once by the caller, so none is held
      closure_bytes_ = 0;
    }
    closure_bytes_ += cost;
    return closures_.emplace(key, std::move(c)).first->second;
  }

  // Bits [at, at + 64) of a string of `count` words, zero outside it.
  static std::uint64_t bits_at(const std::uint64_t* b, std::size_t count, std::int64_t at) {
    if (at <= -64 || at >= static_cast<std::int64_t>(count * 64)) return 0;
    if (at < 0) return b[0] << static_cast<unsigned>(-at);
    const auto w = static_cast<std::size_t>(at) >> 6;
    const auto part = static_cast<unsigned>(at & 63);
    std::uint64_t x = b[w] >> part;
    if (part != 0 && w + 1 < count) x |= b[w + 1] << (64 - part);
    return x;
  }

  // The live positions of word w (positions 64w to 64w + 63).
  std::uint64_t live_word(std::size_t w) const {
    if (!sliding_) return live_[w];
    return bits_at(live_.data(), live_.size(), static_cast<std::int64_t>(w * 64 + base_));
  }

  // Every target of the closure made live.
  void or_live(const Closure& c) { or_live(c.bits.data(), c.lo, c.hi); }
  // The positions of words [lo, hi] of `bits` made live.
  void or_live(const std::uint64_t* bits, std::size_t lo, std::size_t hi) {
    std::uint64_t* live = live_.data();
    if (!sliding_) {
      for (std::size_t w = lo; w <= hi; ++w) live[w] |= bits[w];
      lo_ = std::min(lo_, lo);
      hi_ = std::max(hi_, hi);
      return;
    }
    const std::size_t whole = base_ >> 6;
    const auto part = static_cast<unsigned>(base_ & 63);
    for (std::size_t w = lo; w <= hi; ++w) {
      live[w + whole] |= bits[w] << part;
      if (part != 0) live[w + whole + 1] |= bits[w] >> (64 - part);
    }
    lo_ = std::min(lo_, lo + whole);
    hi_ = std::max(hi_, hi + whole + (part != 0 ? 1 : 0));
  }

  void set_live(std::uint32_t q) {
    const std::size_t p = sliding_ ? q + base_ : q;
    const std::size_t w = p >> 6;
    live_[w] |= std::uint64_t(1) << (p & 63);
    lo_ = std::min(lo_, w);
    hi_ = std::max(hi_, w);
  }

  // Every live thread steps over a character of class `cls`; the positions it reaches are live
  // after it. `before` and `after` are the traits around the place the step arrives at.
  void step(std::uint32_t cls, std::uint8_t before, std::uint8_t after, bool& matched) {
    // Sliding, no bit lies past the last position's place (the stuck ones are dropped before it).
    if (sliding_) hi_ = std::min(hi_, (pc_of_.size() - 1 + base_) >> 6);
    if (lo_ > hi_) return;
    const ClassMask& mask = class_mask(cls);
    std::uint64_t* live = live_.data();
    if (mask.none) {
      std::fill(live + lo_, live + hi_ + 1, 0);
      lo_ = live_.size();
      hi_ = 0;
      return;
    }
    if (!mask.all) {
      const std::uint64_t* m = mask.bits.data();
      if (sliding_) {
        // Live word w holds positions 64w - base_ on: mask word w - whole and the next, with one
        // shift for all words. (The first live word may begin one word before position 0.)
        const std::size_t from = 64 * lo_ + 64 - base_;  // the padded mask's bit of the first live bit
        const std::size_t first = from >> 6;
        const auto part = static_cast<unsigned>(from & 63);
        const std::uint64_t* __restrict mw = m + first;
        std::uint64_t* __restrict lw = live + lo_;
        const std::size_t count = hi_ + 1 - lo_;
        if (part == 0) {
          for (std::size_t k = 0; k < count; ++k) lw[k] &= mw[k];
        } else {
          for (std::size_t k = 0; k < count; ++k) lw[k] &= (mw[k] >> part) | (mw[k + 1] << (64 - part));
        }
      } else {
        for (std::size_t w = lo_; w <= hi_; ++w) live[w] &= m[w];
      }
      while (lo_ <= hi_ && live[lo_] == 0) ++lo_;
      while (hi_ > lo_ && live[hi_] == 0) --hi_;
      if (lo_ > hi_) return;
    }
    // First what reads the stepped threads where they are, then the move.
    pending_.clear();
    pending_lo_ = words_;
    pending_hi_ = 0;
    apply_groups(main_, matched);
    const Moves* context = nullptr;
    if (contextual_live()) {
      // Sliding, the few positions that do not move by one are followed one by one.
      if (!sliding_) context = contextual_moves(before, after);
      if (context != nullptr) {
        apply_groups(*context, matched);
      } else {
        follow_contextual(before, after, matched);
      }
    }
    if (sliding_) {
      slide();
    } else {
      const std::size_t lo = lo_;
      const std::size_t hi = hi_ + 1;
      lo_ = live_.size();
      hi_ = 0;
      if (context != nullptr) {
        for (const Shift& sh : context->shifts) shift_into(sh, lo, hi, false);
      }
      const std::vector<Shift>& shifts = main_.shifts;
      for (std::size_t k = 0; k < shifts.size(); ++k) shift_into(shifts[k], lo, hi, k + 1 == shifts.size());
      if (shifts.empty()) std::fill(live + lo, live + hi, 0);
      next_[words_] = 0;  // the word past the end, which a shift may spill into
      std::swap(live_, next_);
    }
    for (std::uint32_t q : pending_) set_live(q);
    if (pending_lo_ <= pending_hi_) {
      or_live(pending_bits_.data(), pending_lo_, pending_hi_);
      std::fill(pending_bits_.begin() + static_cast<std::ptrdiff_t>(pending_lo_),
                pending_bits_.begin() + static_cast<std::ptrdiff_t>(pending_hi_ + 1), 0);
    }
  }

  // The targets of every group with a live member go on, after the move.
  void apply_groups(const Moves& moves, bool& matched) {
    if (moves.groups.empty()) return;
    if (group_seen_.size() < moves.groups.size()) group_seen_.resize(moves.groups.size(), 0);
    if (++epoch_ == 0) {
      std::fill(group_seen_.begin(), group_seen_.end(), 0);
      epoch_ = 1;
    }
    // The words of positions that the live bits [lo_, hi_] may hold.
    std::size_t first = lo_;
    std::size_t last = std::min(hi_, words_ - 1);
    if (sliding_) {
      const std::size_t top = 64 * hi_ + 63;
      if (top < base_) return;
      first = 64 * lo_ > base_ ? (64 * lo_ - base_) >> 6 : 0;
      last = std::min(words_ - 1, (top - base_) >> 6);
    }
    const auto take = [&](const Member& m, std::uint64_t live) {
      if ((live & m.bits) == 0 || group_seen_[m.group] == epoch_) return;
      group_seen_[m.group] = epoch_;
      const Group& g = moves.groups[m.group];
      pending_.insert(pending_.end(), g.targets.begin(), g.targets.end());
      if (!g.bits.empty()) {
        for (std::size_t w = 0; w < g.bits.size(); ++w) pending_bits_[g.lo + w] |= g.bits[w];
        pending_lo_ = std::min(pending_lo_, g.lo);
        pending_hi_ = std::max(pending_hi_, g.lo + g.bits.size() - 1);
      }
      matched = matched || g.matched;
    };
    if (last < first) return;
    if (moves.members.size() <= last - first + 1) {
      // Fewer members than live words: each member reads its word.
      for (const Member& m : moves.members)
        if (m.word >= first && m.word <= last) take(m, live_word(m.word));
      return;
    }
    for (std::size_t w = first; w <= last; ++w) {
      const std::uint32_t begin = moves.member_first[w];
      const std::uint32_t end = moves.member_first[w + 1];
      if (begin == end) continue;
      const std::uint64_t live = live_word(w);
      if (live == 0) continue;
      for (std::uint32_t k = begin; k < end; ++k) take(moves.members[k], live);
    }
  }

  bool contextual_live() const {
    for (std::uint32_t w : contextual_words_) {
      if ((live_word(w) & contextual_[w]) != 0) return true;
    }
    return false;
  }

  // The live positions whose way on passes an assertion are followed together to the positions they
  // reach, judging each assertion by the characters around: an instruction is visited once however
  // many threads meet there, so a chain of copies that can each match nothing (`(?:a?\B){20000}`)
  // costs its length, not its length times the live threads.
  void follow_contextual(std::uint8_t before, std::uint8_t after, bool& matched) {
    seen_.clear();
    stack_.clear();
    for (std::uint32_t w : contextual_words_) {
      std::uint64_t bits = live_word(w) & contextual_[w];
      while (bits != 0) {
        const auto q = static_cast<std::uint32_t>(w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits)));
        bits &= bits - 1;
        stack_.push_back(prog_.insts[pc_of_[q]].next);
      }
    }
    while (!stack_.empty()) {
      const std::uint32_t pc = stack_.back();
      stack_.pop_back();
      if (seen_.contains(pc)) continue;
      seen_.insert(pc);
      ++followed_;
      const Inst& inst = prog_.insts[pc];
      switch (inst.op) {
        case Op::Set: pending_.push_back(position_of_[pc]); break;
        case Op::Split:
          stack_.push_back(inst.arg);
          stack_.push_back(inst.next);
          break;
        case Op::Jump:
        case Op::Save: stack_.push_back(inst.next); break;
        case Op::Assert:
          if (holds(inst.assertion, before, after)) stack_.push_back(inst.next);
          break;
        case Op::Match: matched = true; break;
      }
    }
  }

  // Where every position but the few stuck ones moves on by one, the bits stay and the place of
  // position 0 among them moves down by one; the stuck positions' bits are dropped. When that place
  // reaches the buffer's start, the bits move up by the headroom, once in `headroom_` steps.
  void slide() {
    std::uint64_t* live = live_.data();
    for (std::uint32_t q : stuck_) {
      const std::size_t p = q + base_;
      live[p >> 6] &= ~(std::uint64_t(1) << (p & 63));
    }
    if (--base_ != 0) return;
    const std::size_t up = headroom_ / 64;
    hi_ = std::min(hi_, words_);  // beyond it no bit is set: no position lies there at this place
    if (lo_ <= hi_) {
      std::memmove(live + lo_ + up, live + lo_, (hi_ - lo_ + 1) * sizeof(std::uint64_t));
      std::fill(live + lo_, live + std::min(hi_ + 1, lo_ + up), 0);
      lo_ += up;
      hi_ += up;
    }
    base_ = headroom_;
  }

  // The live positions of [lo, hi) words that move by the shift, moved into the next set; the
  // last shift clears the live words it read. (No position moves outside the set: the masks say so.)
  // Each word of the next set is written once, from the one or two words it takes bits from.
  void shift_into(const Shift& sh, std::size_t lo, std::size_t hi, bool clear) {
    const std::int64_t d = sh.distance;
    const std::size_t whole = static_cast<std::size_t>(d < 0 ? -d : d) >> 6;
    const unsigned part = static_cast<unsigned>((d < 0 ? -d : d) & 63);
    std::uint64_t* __restrict live = live_.data();
    std::uint64_t* __restrict out = next_.data();
    const std::uint64_t* __restrict m = sh.mask.data();
    if (d >= 0) {
      if (lo + whole >= words_) {
        if (clear) std::fill(live + lo, live + hi, 0);
        return;
      }
      const std::size_t end = std::min(hi, words_ - whole);
      if (part == 0) {
        for (std::size_t w = lo; w < end; ++w) out[w + whole] |= live[w] & m[w];
      } else {
        std::uint64_t below = 0;
        for (std::size_t w = lo; w < end; ++w) {
          const std::uint64_t x = live[w] & m[w];
          out[w + whole] |= (x << part) | (below >> (64 - part));
          below = x;
        }
        out[end + whole] |= below >> (64 - part);  // at most the spill word
      }
      lo_ = std::min(lo_, lo + whole);
      hi_ = std::max(hi_, std::min(words_ - 1, end + whole));
    } else {
      if (hi <= whole) {
        if (clear) std::fill(live + lo, live + hi, 0);
        return;
      }
      const std::size_t begin = std::max(lo, whole);
      if (part == 0) {
        for (std::size_t w = begin; w < hi; ++w) out[w - whole] |= live[w] & m[w];
      } else {
        std::uint64_t above = 0;
        for (std::size_t w = hi; w-- > begin;) {
          const std::uint64_t x = live[w] & m[w];
          out[w - whole] |= (x >> part) | (above << (64 - part));
          above = x;
        }
        if (begin > whole) out[begin - whole - 1] |= above << (64 - part);
      }
      lo_ = std::min(lo_, begin > whole ? begin - whole - 1 : 0);
      hi_ = std::max(hi_, hi - 1 - whole);
    }
    if (clear) std::fill(live + lo, live + hi, 0);
  }

  const Regex& regex_;
  const Program& prog_;
  bool usable_ = false;
  std::size_t words_ = 0;
  std::vector<std::uint32_t> pc_of_;
  std::vector<std::uint32_t> position_of_;
  Moves main_;  // of the positions whose way on passes no assertion
  std::vector<std::uint32_t> contextual_positions_;
  // The moves of the others between characters of given traits (before << 8 | after), or nothing
  // where they are followed one instruction at a time.
  std::unordered_map<std::uint32_t, std::optional<Moves>> context_moves_;
  std::size_t context_bytes_ = 0;
  bool gave_up_ = false;
  std::size_t followed_ = 0;  // instructions followed one at a time in this scan
  std::vector<std::uint64_t> contextual_;
  std::vector<std::uint32_t> contextual_words_;
  std::vector<ClassMask> class_masks_;
  std::unordered_map<std::uint64_t, Closure> closures_;
  std::size_t bytes_ = 0;
  std::size_t mask_bytes_ = 0;
  std::size_t closure_bytes_ = 0;
  std::string_view text_;
  std::vector<std::uint64_t> live_;
  std::vector<std::uint64_t> next_;
  std::size_t lo_ = 0;
  std::size_t hi_ = 0;
  std::vector<std::uint32_t> pending_;
  // The targets of the groups kept as bits, words [pending_lo_, pending_hi_] (zero elsewhere).
  std::vector<std::uint64_t> pending_bits_;
  std::size_t pending_lo_ = 0;
  std::size_t pending_hi_ = 0;
  std::vector<std::uint32_t> group_seen_;  // per group, the step (epoch_) that last took it
  std::uint32_t epoch_ = 0;
  // Sliding: bit p of live_ is position p - base_.
  bool sliding_ = false;
  std::vector<std::uint32_t> stuck_;
  std::size_t headroom_ = 0;
  std::size_t base_ = 0;
  SparseSet seen_;
  std::vector<std::uint32_t> stack_;
};

// ---- Which threads can still match ----

// The most a call keeps of which instructions can still reach a match at each place of its text.
constexpr std::size_t LIVENESS_BYTES = 16 << 20;
// The most the sets of the classes of the alphabet may take (a bit per instruction and class).
constexpr std::size_t LIVENESS_CLASS_BYTES = 4 << 20;
// The most the rows made of places kept as lists may take.
constexpr std::size_t LIVENESS_HELD_BYTES = 2 << 20;
// The places the pass over the text reads before it judges by them what the rest will hold: the
// places near the text's end may hold far more than the others.
constexpr std::size_t PLACES_JUDGED = 64;
// The most sets of classes the coarse pass of what can still match takes.
constexpr std::size_t COARSE_KINDS = 32;
// The rarest classes of the text the bounds on what a way can still read may leave out.
constexpr std::size_t MOST_RARE_LEFT_OUT = 8;
// The pass over the text counts the runs of at most this many sets, those that most instructions
// need a run of at least RUN_NEEDED characters of.
constexpr std::uint32_t RUN_SETS = 4;
constexpr std::uint32_t RUN_NEEDED = 16;

// For each place of a text, the instructions of the forward program from which a match can still be
// reached reading the text from there: one pass from the text's end, each assertion judged at each
// place (\G taken to hold anywhere). The Pike VM drops a thread that cannot reach a match, follows
// no split into a way that cannot, and starts no search where none can begin. Without it, a thread
// of a higher-priority choice that lives to the text's end is followed there by every one of the
// successive searches of a call: (?:|a){2000}a{2000}\p{Greek}+| over 4,095 a's took 14 s for fifty
// matches.
//
// The pass visits only the instructions it marks, so its cost is what lives, not the program. A place
// keeps its instructions as a row of bits where a row for every place fits the budget; otherwise as
// a list, which is made a row of bits when a search gets there (and kept for a few hundred places).
// A list holds at most as many as fit the budget at every place; a place where more live is full,
// and the coarse pass's row stands for it. Before such a place, each instruction that takes the
// character there lives, so the lists begin again where the text holds few ways on.
// It marks no instruction that no search can stand at there: none that no way from the start
// reaches, and no copy of a counted repeat of one class whose run before it the text lacks. Those
// copies reach the match a step on wherever the rest is optional (a{900,2100}?), so without that
// they lived at every place and the pass passed its budget.
class Liveness {
 public:
  // False where the text is not well-formed UTF-8 (its places would not be the Pike VM's) or most
  // places are full.
  // With `work`, it stops (and is false) past that many instructions marked, and out_of_work() says so.
  // Only the places from `origin` on are known (searches go forward).
  // With `capped`, a list holds at most as many instructions a place as fit the budget at every
  // place, and a place where more live is full (see above); without, a place where many live keeps
  // a row of bits, and it is false where those would pass the budget.
  bool build(const Regex& regex, std::string_view text, std::size_t origin, std::size_t work = UNSET,
             bool capped = false) {
    return capped ? build_as<true>(regex, text, origin, work) : build_as<false>(regex, text, origin, work);
  }

 private:
  template <bool CAPPED>
  bool build_as(const Regex& regex, std::string_view text, std::size_t origin, std::size_t work) {
    const Program& prog = regex.forward;
    const std::size_t n = prog.insts.size();
    words_ = (n + 63) / 64;
    const Alphabet& alphabet = regex.alphabet;
    if (n == 0 || alphabet.count * words_ * sizeof(std::uint64_t) > LIVENESS_CLASS_BYTES) return false;
    if (!core::is_valid_utf8(text)) return false;
    origin_ = origin;
    const std::size_t count = text.size() - origin + 1;
    dense_ = count * words_ * sizeof(std::uint64_t) <= LIVENESS_BYTES;
    // Lists: as many instructions a place as the budget holds at every place. A place where more
    // live is full: the coarse pass answers there.
    const std::size_t most_listed = dense_ || !CAPPED ? UNSET : LIVENESS_BYTES / sizeof(std::uint32_t) / count;
    const Reverse reverse = reverse_of(prog);
    const std::vector<std::uint32_t>& first = reverse.first;
    const std::vector<std::uint32_t>& preds = reverse.preds;
    const std::vector<std::uint32_t>& step_first = reverse.step_first;
    const std::vector<std::uint32_t>& step_preds = reverse.step_preds;
    // For each class, the set instructions that take it.
    const std::size_t class_words = (alphabet.count + 63) / 64;
    const std::vector<std::uint64_t> taken = classes_taken(regex);
    std::vector<std::uint64_t> takes(alphabet.count * words_, 0);
    std::vector<std::uint32_t> matches;
    for (std::uint32_t pc = 0; pc < n; ++pc) {
      const Inst& inst = prog.insts[pc];
      if (inst.op == Op::Match) matches.push_back(pc);
      if (inst.op != Op::Set) continue;
      const std::uint64_t* classes = taken.data() + inst.arg * class_words;
      for (std::uint32_t k = 0; k < alphabet.count; ++k)
        if ((classes[k >> 6] & bit(k)) != 0) takes[k * words_ + (pc >> 6)] |= bit(pc);
    }
    // What reaching each instruction needs of the characters just before it, judged by runs of
    // the sets that most long needs name. A copy of a counted repeat of one class that no run of the
    // text is long enough to reach is not live anywhere: the lazy copies of a{900,2100}? each reach
    // the match at once, though no search can get to them over a text without 900 a's in a row.
    const std::vector<Need>& needs = needs_for(prog);
    std::vector<std::uint32_t> runs;  // by slot from 1, a run per place from the origin
    std::vector<std::uint32_t> slot_of_set(regex.sets.size(), 0);
    std::uint32_t slots = 0;
    for (const std::uint32_t set : most_needed(needs, regex.sets.size(), RUN_NEEDED)) {
      slot_of_set[set] = ++slots;
      runs.resize((slots + 1) * count, 0);
      std::uint32_t run = 0;
      for (std::size_t q = origin; q < text.size();) {
        runs[slots * count + (q - origin)] = run;
        run = regex.sets[set].contains(core::decode_utf8(text, q)) ? run + 1 : 0;
      }
      runs[slots * count + (text.size() - origin)] = run;
    }
    // Per instruction, the slot of the set it needs a run of (0: none) and how long.
    std::vector<std::uint32_t> need_slot(n, 0);
    std::vector<std::uint32_t> need_count(n, 0);
    for (std::uint32_t pc = 0; pc < n; ++pc) {
      if (needs[pc].count == NEVER) need_count[pc] = NEVER;
      if (needs[pc].set == NO_SET || slot_of_set[needs[pc].set] == 0) continue;
      need_slot[pc] = slot_of_set[needs[pc].set];
      need_count[pc] = needs[pc].count;
    }
    std::uint32_t run_here[RUN_SETS + 1];
    run_here[0] = NEVER - 1;
    starts_.assign(text.size() / 64 + 1, 0);
    if (dense_) {
      rows_.assign(count * words_, 0);
    } else {
      row_.assign(words_, 0);
      begin_.assign(count, 0);
      ends_.assign(count, 0);
      full_.assign(count / 64 + 1, 0);
    }
    std::vector<std::uint32_t> here;  // what lives at this place, in the order marked
    std::vector<std::uint32_t> after_here;  // and at the next place
    bool full_after = false;  // the next place is full
    std::size_t places = 0;
    std::size_t full_places = 0;
    std::size_t marked = 0;
    for (std::size_t q = text.size() + 1; q-- > origin;) {
      if (q < text.size() && (static_cast<unsigned char>(text[q]) & 0xC0) == 0x80) continue;
      std::uint64_t* row = dense_ ? rows_.data() + (q - origin) * words_ : row_.data();
      const std::uint8_t before = traits_before(alphabet, text, q);
      std::size_t next_q = q;
      const char32_t c = q < text.size() ? core::decode_utf8(text, next_q) : 0;
      const std::uint32_t cls = q < text.size() ? alphabet.of(c) : Alphabet::NO_CLASS;
      const std::uint8_t after = q < text.size() ? alphabet.traits[cls] : EDGE;
      const bool before_final_line_feed = q == text.size() || (q + 1 == text.size() && text[q] == '\n');
      here.clear();
      for (std::uint32_t k = 1; k <= slots; ++k) run_here[k] = runs[k * count + (q - origin)];
      bool full = false;
      const auto mark = [&](std::uint32_t pc) {
        if (need_count[pc] > run_here[need_slot[pc]]) return;
        std::uint64_t& word = row[pc >> 6];
        if ((word & bit(pc)) != 0) return;
        if (CAPPED && here.size() >= most_listed) {
          full = true;
          return;
        }
        word |= bit(pc);
        here.push_back(pc);
      };
      for (const std::uint32_t pc : matches) mark(pc);
      if (q < text.size()) {
        const std::uint64_t* taken = takes.data() + cls * words_;
        if (CAPPED && full_after) {
          // Every instruction that takes the character may go on to one that lives after it.
          for (std::size_t w = 0; w < words_ && !full; ++w)
            for (std::uint64_t bits = taken[w]; bits != 0 && !full; bits &= bits - 1)
              mark(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))));
        } else {
          for (const std::uint32_t to : after_here) {
            for (std::uint32_t k = step_first[to]; k < step_first[to + 1]; ++k) {
              const std::uint32_t pc = step_preds[k];
              if ((taken[pc >> 6] & bit(pc)) != 0) mark(pc);
            }
          }
        }
      }
      for (std::size_t done = 0; done < here.size() && !(CAPPED && full); ++done) {
        const std::uint32_t pc = here[done];
        for (std::uint32_t k = first[pc]; k < first[pc + 1]; ++k) {
          const std::uint32_t from = preds[k];
          const Inst& inst = prog.insts[from];
          if (inst.op == Op::Assert) {
            const Assert a = inst.assertion;
            const bool holds_here = a == Assert::SearchStart        ? true
                                    : a == Assert::EndBeforeNewline ? before_final_line_feed
                                                                    : holds(a, before, after);
            if (!holds_here) continue;
          }
          mark(from);
        }
      }
      if ((CAPPED && full) || (row[prog.start >> 6] & bit(prog.start)) != 0) starts_[q >> 6] |= bit(q);
      marked += here.size();
      if (marked > work) {
        out_of_work_ = true;
        return false;
      }
      if (!dense_) {
        // As much marked at every place would pass the work too.
        ++places;
        if (work != UNSET && places >= 4 &&
            marked / places * count / PLACES_JUDGED * std::min(places, PLACES_JUDGED) > work) {
          out_of_work_ = true;
          return false;
        }
        if (CAPPED && full) {
          // Where over half the places read are full, the coarse pass alone costs less.
          full_[(q - origin) >> 6] |= bit(q - origin);
          if (2 * ++full_places > places && places >= PLACES_JUDGED) return false;
          for (const std::uint32_t pc : here) row[pc >> 6] = 0;
          here.clear();
        }
        if (here.size() * sizeof(std::uint32_t) >= words_ * sizeof(std::uint64_t)) {
          // as many as a row of bits takes: the row
          begin_[q - origin] = ROW;
          ends_[q - origin] = big_rows_.size() / words_;
          big_rows_.insert(big_rows_.end(), row, row + words_);
        } else {
          begin_[q - origin] = lists_.size();
          lists_.insert(lists_.end(), here.begin(), here.end());
          ends_[q - origin] = lists_.size();
        }
        for (const std::uint32_t pc : here) row[pc >> 6] = 0;
        // What lives at the places read so far, as much at every place, would pass the budget too
        // (judged in part before PLACES_JUDGED).
        const std::size_t bytes =
            lists_.size() * sizeof(std::uint32_t) + big_rows_.size() * sizeof(std::uint64_t);
        const std::size_t fixed = 2 * begin_.size() * sizeof(std::size_t);
        const std::size_t projected = bytes / places * count / PLACES_JUDGED * std::min(places, PLACES_JUDGED);
        if (bytes + fixed > LIVENESS_BYTES || (places >= 4 && projected + fixed > LIVENESS_BYTES)) return false;
      }
      full_after = full;
      std::swap(here, after_here);
    }
    if (full_places > 0) {
      has_kinds_ = build_kinds(regex, text);
      if (!has_kinds_) ones_.assign(words_, ~std::uint64_t{0});
    }
    if (!dense_) {
      std::size_t held = 8;
      while (2 * held * words_ * sizeof(std::uint64_t) <= LIVENESS_HELD_BYTES) held *= 2;
      held_at_.assign(held, UNSET);
      held_.assign(held * words_, 0);
    }
    return true;
  }

 public:
  // A coarser answer, far cheaper where much lives: from each place, the instructions from which a
  // match can be reached reading only characters of the classes that occur from there to the text's
  // end, in any order and number, each assertion taken to hold. What it drops cannot match (a
  // choice that needs a character the rest of the text lacks); it costs a pass over the program for
  // each set of classes met from the text's end, at most COARSE_KINDS, where the pass above costs
  // what lives at every place. False where the text is not well-formed UTF-8 or meets more sets.
  bool build_coarse(const Regex& regex, std::string_view text) {
    words_ = (regex.forward.insts.size() + 63) / 64;
    if (words_ == 0 || !core::is_valid_utf8(text)) return false;
    if (!build_kinds(regex, text)) return false;
    coarse_ = true;
    origin_ = 0;
    return true;
  }

  // The rows of the coarse pass, a row for each kind of place, and the bounds on what a way can
  // still read; false where the text meets more than COARSE_KINDS sets of classes.
  bool build_kinds(const Regex& regex, std::string_view text) {
    const Program& prog = regex.forward;
    const std::size_t n = prog.insts.size();
    const Alphabet& alphabet = regex.alphabet;
    start_ = prog.start;
    // The classes met from each place to the text's end: a kind of place for each, from the text's
    // end back to the place where a class is first met.
    const std::size_t class_words = (alphabet.count + 63) / 64;
    std::vector<std::uint64_t> met(class_words, 0);
    std::vector<std::uint64_t> kinds(met);  // each kind's classes
    // The class of the character that begins at each place (NO_CLASS inside one).
    std::vector<std::uint32_t> class_at(text.size(), Alphabet::NO_CLASS);
    for (std::size_t q = 0; q < text.size(); ++q) {
      const auto b = static_cast<unsigned char>(text[q]);
      if (b < 0x80) {
        class_at[q] = alphabet.ascii[b];
      } else if ((b & 0xC0) != 0x80) {
        std::size_t next_q = q;
        class_at[q] = alphabet.of(core::decode_utf8(text, next_q));
      }
    }
    kind_from_.clear();
    for (std::size_t q = text.size(); q-- > 0;) {
      const std::uint32_t cls = class_at[q];
      if (cls == Alphabet::NO_CLASS || (met[cls >> 6] & bit(cls)) != 0) continue;
      met[cls >> 6] |= bit(cls);
      if (kind_from_.size() + 1 >= COARSE_KINDS) return false;
      kinds.insert(kinds.end(), met.begin(), met.end());
      kind_from_.push_back(q);
    }
    const std::vector<std::uint64_t> taken = classes_taken(regex);
    std::vector<std::uint32_t> matches;
    bool ends = false;
    for (std::uint32_t pc = 0; pc < n; ++pc) {
      const Inst& inst = prog.insts[pc];
      if (inst.op == Op::Match) matches.push_back(pc);
      if (inst.op == Op::Assert && (inst.assertion == Assert::TextEnd || inst.assertion == Assert::EndBeforeNewline))
        ends = true;
    }
    const Reverse reverse = reverse_of(prog);
    const std::size_t count = kinds.size() / class_words;
    // Where the program asserts the text's or a line's start, a place after a line feed, and one
    // after another character, has a row of its own, and the text's start one more: a way that
    // reads a character other than a line feed and then asserts the start of a line cannot match.
    // Only such an assertion that a way can meet after a step tells them apart: the instructions
    // reached from the steps of what the start reaches without one.
    contexts_ = 1;
    {
      std::vector<std::uint8_t> closure(n, 0);
      std::vector<std::uint8_t> after_step(n, 0);
      std::vector<std::uint32_t> todo;
      // Marks in `seen` what `pc` and what `follow` goes on to from it reach.
      const auto reach = [&](std::vector<std::uint8_t>& seen, std::uint32_t pc, const auto& follow) {
        if (seen[pc] != 0) return;
        seen[pc] = 1;
        todo.push_back(pc);
        while (!todo.empty()) {
          const Inst& inst = prog.insts[todo.back()];
          todo.pop_back();
          follow(inst, [&](std::uint32_t to) {
            if (seen[to] == 0) seen[to] = 1, todo.push_back(to);
          });
        }
      };
      const auto without_step = [](const Inst& inst, const auto& f) { each_next_without_step(inst, f); };
      const auto any = [](const Inst& inst, const auto& f) { each_next(inst, f); };
      reach(closure, prog.start, without_step);
      for (std::uint32_t pc = 0; pc < n; ++pc) {
        const Inst& inst = prog.insts[pc];
        if (closure[pc] != 0 && inst.op == Op::Set) reach(after_step, inst.next, any);
      }
      for (std::uint32_t pc = 0; pc < n; ++pc) {
        const Inst& inst = prog.insts[pc];
        if (after_step[pc] != 0 && inst.op == Op::Assert &&
            (inst.assertion == Assert::TextStart || inst.assertion == Assert::LineStart))
          contexts_ = CONTEXTS;
      }
    }
    text_ = text;
    line_feeds_ = (alphabet.traits[alphabet.ascii[static_cast<unsigned char>('\n')]] & LINE_FEED) != 0;
    std::vector<std::uint64_t> line_feed(class_words, 0);  // the classes of line feeds
    for (std::uint32_t cls = 0; cls < alphabet.count; ++cls)
      if ((alphabet.traits[cls] & LINE_FEED) != 0) line_feed[cls >> 6] |= bit(cls);
    // No way reaches an instruction that needs a longer run of a set than the text holds anywhere
    // (a copy of \p{Greek}{2,}\p{Greek}{2,} over a text whose Greek letters stand alone), of the
    // RUN_SETS sets that most instructions need a run of two or more of.
    const std::vector<Need>& needs = needs_for(prog);
    std::vector<std::uint32_t> needed(regex.sets.size(), 0);  // per set, the longest run needed
    for (const Need& need : needs)
      if (need.set != NO_SET && need.count != NEVER) needed[need.set] = std::max(needed[need.set], need.count);
    std::vector<std::uint32_t> longest(regex.sets.size(), NEVER);  // per set, its longest run (up to that)
    for (const std::uint32_t set : most_needed(needs, regex.sets.size(), 2)) {
      std::uint32_t run = 0;
      longest[set] = 0;
      for (std::size_t q = 0; q < text.size() && longest[set] < needed[set];) {
        run = regex.sets[set].contains(core::decode_utf8(text, q)) ? run + 1 : 0;
        longest[set] = std::max(longest[set], run);
      }
    }
    const auto reached = [&](std::uint32_t pc) {
      const Need& need = needs[pc];
      return need.count != NEVER && (need.set == NO_SET || need.count <= longest[need.set]);
    };
    rows_.assign(count * contexts_ * words_, 0);
    std::vector<std::uint64_t> stack;  // an instruction and its context
    for (std::size_t kind = 0; kind < count; ++kind) {
      const std::uint64_t* classes = kinds.data() + kind * class_words;
      const auto mark = [&](std::uint32_t pc, std::size_t context) {
        std::uint64_t* row = rows_.data() + (kind * contexts_ + context) * words_;
        if ((row[pc >> 6] & bit(pc)) != 0 || !reached(pc)) return;
        row[pc >> 6] |= bit(pc);
        stack.push_back(std::uint64_t{pc} << 2 | context);
      };
      for (const std::uint32_t pc : matches)
        for (std::size_t context = 0; context < contexts_; ++context) mark(pc, context);
      while (!stack.empty()) {
        const auto pc = static_cast<std::uint32_t>(stack.back() >> 2);
        const std::size_t context = stack.back() & 3;
        stack.pop_back();
        for (std::uint32_t k = reverse.first[pc]; k < reverse.first[pc + 1]; ++k) {
          const Inst& from = prog.insts[reverse.preds[k]];
          if (contexts_ > 1 && from.op == Op::Assert &&
              ((from.assertion == Assert::TextStart && context != AT_START) ||
               (from.assertion == Assert::LineStart && context == AFTER_OTHER)))
            continue;
          mark(reverse.preds[k], context);
        }
        // No step ends at the text's start; one to a place after a line feed reads one.
        if (contexts_ > 1 && context == AT_START) continue;
        for (std::uint32_t k = reverse.step_first[pc]; k < reverse.step_first[pc + 1]; ++k) {
          const std::uint32_t from = reverse.step_preds[k];
          const std::uint64_t* takes = taken.data() + prog.insts[from].arg * class_words;
          bool reads = false;
          for (std::size_t w = 0; w < class_words && !reads; ++w) {
            std::uint64_t word = takes[w] & classes[w];
            if (contexts_ > 1) word &= context == AFTER_LINE_FEED ? line_feed[w] : ~line_feed[w];
            reads = word != 0;
          }
          if (reads)
            for (std::size_t before = 0; before < contexts_; ++before) mark(from, before);
        }
      }
    }
    if (ends) {
      // The bounds on the characters a way can still read before the text's end, of the kind of the
      // first place (every class of the text), kept where some instruction has one.
      const std::size_t kind = count - 1;
      // What can still match there in any context.
      std::vector<std::uint64_t> live(rows_.begin() + static_cast<std::ptrdiff_t>(kind * contexts_ * words_),
                                      rows_.begin() + static_cast<std::ptrdiff_t>((kind * contexts_ + 1) * words_));
      for (std::size_t context = 1; context < contexts_; ++context)
        for (std::size_t w = 0; w < words_; ++w) live[w] |= rows_[(kind * contexts_ + context) * words_ + w];
      bound_reads(prog, kinds.data() + kind * class_words, class_words, taken, live.data(), class_at,
                  alphabet.ascii[static_cast<unsigned char>('\n')]);
    }
    return true;
  }

  // Of the coarse pass where the program asserts the text's end (\z, $, \Z) and some way must pass
  // that assertion to match: per instruction, at most how many characters of some classes of the
  // text (those no step that repeats can read, less the rarest where that bounds more) a way from
  // it can read before that assertion, READS_UNBOUNDED where a way matches without passing one; and
  // how many characters of those classes are left from `pos`. A way from an instruction at `pos`
  // that can read fewer than are left cannot match.
  bool knows_reads() const { return !most_.empty(); }
  const std::uint16_t* most_reads() const { return most_.data(); }
  std::uint32_t chars_left(std::size_t pos) const { return chars_left_[pos]; }
  static constexpr std::uint16_t READS_UNBOUNDED = 0xFFFF;

  // The first place known.
  std::size_t origin() const { return origin_; }

  // Whether a match can still begin at `pos`.
  bool can_start(std::size_t pos) const {
    if (coarse_) return has(coarse_row(pos), start_);
    return (starts_[pos >> 6] & bit(pos)) != 0;
  }

  // The first place from `pos` to `end` where a match can still begin, or UNSET. Of the coarse pass,
  // what lives at a place lives at every place before it (it has met more classes).
  std::size_t next_start(std::size_t pos, std::size_t end) const {
    if (coarse_) return pos <= end && can_start(pos) ? pos : UNSET;
    for (std::size_t w = pos >> 6; w <= end >> 6; ++w) {
      std::uint64_t bits = starts_[w];
      if (w == pos >> 6) bits &= ~std::uint64_t(0) << (pos & 63);
      if (bits == 0) continue;
      const std::size_t q = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      return q <= end ? q : UNSET;
    }
    return UNSET;
  }

  // The instructions from which a match can still be reached at `pos`, a bit each. Of places kept as
  // lists, the rows are made as they are asked for and kept for a few hundred places at least, by
  // place: rows of places fewer than eight apart stay valid together.
  const std::uint64_t* row(std::size_t pos) {
    if (coarse_) return coarse_row(pos);
    const std::size_t at = pos - origin_;
    if (dense_) return rows_.data() + at * words_;
    if ((full_[at >> 6] & bit(at)) != 0) return has_kinds_ ? coarse_row(pos) : ones_.data();
    if (begin_[at] == ROW) return big_rows_.data() + ends_[at] * words_;
    const std::size_t slot = at & (held_at_.size() - 1);
    std::uint64_t* bits = held_.data() + slot * words_;
    if (held_at_[slot] != at) {
      const std::size_t old = held_at_[slot];
      if (old != UNSET)
        for (std::size_t k = begin_[old]; k < ends_[old]; ++k) bits[lists_[k] >> 6] = 0;
      held_at_[slot] = at;
      for (std::size_t k = begin_[at]; k < ends_[at]; ++k) bits[lists_[k] >> 6] |= bit(lists_[k]);
    }
    return bits;
  }

  static bool has(const std::uint64_t* row, std::uint32_t pc) { return (row[pc >> 6] & bit(pc)) != 0; }
  bool out_of_work() const { return out_of_work_; }
  // Whether the places keep lists, not a row of bits each.
  bool lists() const { return !dense_; }

 private:
  static std::uint64_t bit(std::size_t k) { return std::uint64_t{1} << (k & 63); }

  // The coarse pass's row of `pos`: of the kind of the classes met from there on.
  const std::uint64_t* coarse_row(std::size_t pos) const {
    std::size_t kind = 0;
    while (kind < kind_from_.size() && kind_from_[kind] >= pos) ++kind;
    std::size_t context = 0;
    if (contexts_ > 1)
      context = pos == 0 ? AT_START : line_feeds_ && text_[pos - 1] == '\n' ? AFTER_LINE_FEED : AFTER_OTHER;
    return rows_.data() + (kind * contexts_ + context) * words_;
  }

  // The most characters a way from each instruction the start reaches can read before an assertion
  // of the text's end, following only the instructions of `row`, which can still match there (each
  // other assertion taken to hold), counting only some of the `classes` of the text: `most_`; and
  // the characters of those classes from each place to the text's end, `chars_left_`; both empty
  // where no instruction has a bound. A class that a step inside a component of instructions that
  // reach each other can read is not counted, as such a step repeats at will. The longest way,
  // through the components in the order they are completed, each after all it reaches; a way to
  // the match that passes no such assertion is not bounded: READS_UNBOUNDED. Of the classes left,
  // the rarest in the text may be left out too, where a way that can read one of many reads few of
  // them: leaving out none, then one more at a time up to MOST_RARE_LEFT_OUT while the bounds drop
  // more pairs of an instruction and a place, the set that drops the most is kept.
  void bound_reads(const Program& prog, const std::uint64_t* classes, std::size_t class_words,
                   const std::vector<std::uint64_t>& taken, const std::uint64_t* row,
                   const std::vector<std::uint32_t>& class_at, std::uint32_t line_feed) {
    most_.clear();
    chars_left_.clear();
    const auto n = static_cast<std::uint32_t>(prog.insts.size());
    constexpr std::uint32_t UNBOUNDED = ~std::uint32_t(0);
    constexpr std::uint32_t NONE = ~std::uint32_t(0);
    const auto live = [&](std::uint32_t pc) { return (row[pc >> 6] & bit(pc)) != 0; };
    const auto reads_any = [&](const Inst& inst, const std::uint64_t* of) {
      const std::uint64_t* takes = taken.data() + inst.arg * class_words;
      for (std::size_t w = 0; w < class_words; ++w)
        if ((takes[w] & of[w]) != 0) return true;
      return false;
    };
    // The ways on from `pc` that can still match.
    const auto ways = [&](std::uint32_t pc, std::uint32_t* to) {
      const Inst& inst = prog.insts[pc];
      std::uint32_t k = 0;
      const auto add = [&](std::uint32_t t) {
        if (live(t)) to[k++] = t;
      };
      switch (inst.op) {
        case Op::Set:
          if (reads_any(inst, classes)) add(inst.next);
          break;
        case Op::Split:
          add(inst.next);
          add(inst.arg);
          break;
        case Op::Jump:
        case Op::Save: add(inst.next); break;
        case Op::Assert:
          if (inst.assertion != Assert::TextEnd && inst.assertion != Assert::EndBeforeNewline) add(inst.next);
          break;
        case Op::Match: break;
      }
      return k;
    };
    // The components of the instructions the start reaches, each a run of `members` in the order
    // they are completed (each after all it reaches), and the component of each instruction.
    std::vector<std::uint32_t> component_of(n, NONE);
    std::vector<std::uint32_t> members;
    std::vector<std::uint32_t> member_first{0};
    {
      std::vector<std::uint32_t> order(n, NONE);  // the order found
      std::vector<std::uint32_t> low(n, 0);
      std::vector<std::uint32_t> open;  // found and not yet completed, in the order found
      struct Visit {
        std::uint32_t pc;
        std::uint32_t next_way;
      };
      std::vector<Visit> visits;
      std::uint32_t found = 0;
      std::uint32_t to[2];
      const std::uint32_t root = prog.start;
      if (live(root)) {
        visits.push_back({root, 0});
        order[root] = low[root] = found++;
        open.push_back(root);
        while (!visits.empty()) {
          Visit& v = visits.back();
          const std::uint32_t count = ways(v.pc, to);
          if (v.next_way < count) {
            const std::uint32_t t = to[v.next_way++];
            if (component_of[t] != NONE) continue;
            if (order[t] == NONE) {
              order[t] = low[t] = found++;
              open.push_back(t);
              visits.push_back({t, 0});
            } else {
              low[v.pc] = std::min(low[v.pc], order[t]);
            }
            continue;
          }
          const std::uint32_t pc = v.pc;
          visits.pop_back();
          if (!visits.empty()) low[visits.back().pc] = std::min(low[visits.back().pc], low[pc]);
          if (low[pc] != order[pc]) continue;
          // `pc` heads a component: its members are those found since, all on the way back.
          auto first = open.end();
          while (*(first - 1) != pc) --first;
          --first;
          const auto id = static_cast<std::uint32_t>(member_first.size() - 1);
          for (auto it = first; it != open.end(); ++it) component_of[*it] = id;
          members.insert(members.end(), first, open.end());
          member_first.push_back(static_cast<std::uint32_t>(members.size()));
          open.erase(first, open.end());
        }
      }
    }
    std::vector<std::uint64_t> counted(classes, classes + class_words);
    for (std::uint32_t pc = 0; pc < n; ++pc) {
      const Inst& inst = prog.insts[pc];
      if (inst.op != Op::Set || component_of[pc] == NONE || component_of[pc] != component_of[inst.next]) continue;
      const std::uint64_t* takes = taken.data() + inst.arg * class_words;
      for (std::size_t w = 0; w < class_words; ++w) counted[w] &= ~takes[w];
    }
    const auto counts = [&](const std::vector<std::uint64_t>& of, std::uint32_t cls) {
      return cls != Alphabet::NO_CLASS && (of[cls >> 6] & bit(cls)) != 0;
    };
    // The classes counted, the rarest first.
    std::vector<std::uint32_t> frequency(class_words * 64, 0);
    for (const std::uint32_t cls : class_at)
      if (counts(counted, cls)) ++frequency[cls];
    std::vector<std::uint32_t> rarest;
    for (std::uint32_t cls = 0; cls < class_words * 64; ++cls)
      if (frequency[cls] != 0) rarest.push_back(cls);
    std::stable_sort(rarest.begin(), rarest.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return frequency[a] < frequency[b]; });
    const bool final_line_feed = !class_at.empty() && class_at.back() == line_feed;
    // Per member, in their order: the ways on out of its component; how the way ends there (the
    // match, \Z or $); and while fewer than how many of the rarest are left out its step reads a
    // class counted.
    std::vector<std::uint8_t> rank(class_words * 64, 0);
    for (std::size_t r = 0; r < rarest.size(); ++r) rank[rarest[r]] = static_cast<std::uint8_t>(r + 1);
    constexpr std::uint8_t GOES_ON = 0, MATCHES = 1, ENDS_BEFORE_LINE_FEED = 2;
    std::vector<std::uint32_t> outs;
    std::vector<std::uint32_t> outs_first;
    std::vector<std::uint8_t> ends(members.size(), GOES_ON);
    std::vector<std::uint8_t> reads_while(members.size(), 0);
    for (std::size_t m = 0; m < members.size(); ++m) {
      const std::uint32_t pc = members[m];
      const Inst& inst = prog.insts[pc];
      if (inst.op == Op::Match) ends[m] = MATCHES;
      if (inst.op == Op::Assert && inst.assertion == Assert::EndBeforeNewline) ends[m] = ENDS_BEFORE_LINE_FEED;
      if (inst.op == Op::Set) {
        const std::uint64_t* takes = taken.data() + inst.arg * class_words;
        for (std::size_t w = 0; w < class_words; ++w)
          for (std::uint64_t bits = takes[w] & counted[w]; bits != 0; bits &= bits - 1)
            reads_while[m] = std::max(reads_while[m], rank[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))]);
      }
      outs_first.push_back(static_cast<std::uint32_t>(outs.size()));
      std::uint32_t to[2];
      const std::uint32_t k = ways(pc, to);
      for (std::uint32_t j = 0; j < k; ++j)
        if (component_of[to[j]] != component_of[pc]) outs.push_back(to[j]);  // a way inside reads nothing counted
    }
    outs_first.push_back(static_cast<std::uint32_t>(outs.size()));
    std::vector<std::uint32_t> most(n);
    std::vector<std::uint32_t> left(class_at.size() + 1);
    std::vector<std::uint32_t> first_at;  // per count, the first place with no more left
    std::uint64_t best = 0;  // the pairs dropped
    for (std::size_t out = 0; out < rarest.size() && out <= MOST_RARE_LEFT_OUT; ++out) {
      if (out > 0) counted[rarest[out - 1] >> 6] &= ~bit(rarest[out - 1]);
      // What the way ends at reads no more: the match, unbounded; the text's end, no character (\Z:
      // the line feed that ends the text, where it is counted).
      const std::uint32_t final_reads = final_line_feed && counts(counted, line_feed) ? 1 : 0;
      for (std::size_t c = 0; c + 1 < member_first.size(); ++c) {
        std::uint32_t value = 0;
        for (std::uint32_t m = member_first[c]; m < member_first[c + 1] && value != UNBOUNDED; ++m) {
          if (ends[m] == MATCHES) value = UNBOUNDED;
          if (ends[m] == ENDS_BEFORE_LINE_FEED) value = std::max(value, final_reads);
          const std::uint32_t reads = out < reads_while[m] ? 1 : 0;
          for (std::uint32_t j = outs_first[m]; j < outs_first[m + 1] && value != UNBOUNDED; ++j) {
            const std::uint32_t after = most[outs[j]];
            value = after == UNBOUNDED ? UNBOUNDED : std::max(value, after + reads);
          }
        }
        for (std::uint32_t m = member_first[c]; m < member_first[c + 1]; ++m) most[members[m]] = value;
      }
      left.back() = 0;
      for (std::size_t q = class_at.size(); q-- > 0;) left[q] = left[q + 1] + (counts(counted, class_at[q]) ? 1 : 0);
      first_at.assign(left[0] + 1, 0);
      for (std::size_t q = class_at.size() + 1; q-- > 0;) first_at[left[q]] = static_cast<std::uint32_t>(q);
      std::uint64_t dropped = 0;
      bool bounded = false;  // some instruction has a bound, whatever classes are counted
      for (const std::uint32_t pc : members) {
        bounded = bounded || most[pc] != UNBOUNDED;
        if (most[pc] < left[0]) dropped += first_at[most[pc]];
      }
      // Past a set that drops fewer than the one before, the next ones are not tried.
      if (!bounded || dropped < best) break;
      if (dropped == best) continue;
      best = dropped;
      most_.assign(n, READS_UNBOUNDED);
      for (const std::uint32_t pc : members)
        most_[pc] = static_cast<std::uint16_t>(std::min<std::uint32_t>(most[pc], READS_UNBOUNDED));
      chars_left_ = left;
    }
  }

  // The classes each set of the pattern takes, a bit each, (count + 63) / 64 words a set.
  static std::vector<std::uint64_t> classes_taken(const Regex& regex) {
    const Alphabet& alphabet = regex.alphabet;
    const std::size_t class_words = (alphabet.count + 63) / 64;
    std::vector<std::uint64_t> taken(regex.sets.size() * class_words, 0);
    for (std::size_t set = 0; set < regex.sets.size(); ++set)
      for (std::uint32_t k = 0; k < alphabet.count; ++k)
        if (regex.sets[set].contains(alphabet.sample[k])) taken[set * class_words + (k >> 6)] |= bit(k);
    return taken;
  }

  // Reaching an instruction needs the `count` characters just before it to be in the set: every way
  // to it steps over them, one after another.
  struct Need {
    std::uint32_t set = NO_SET;
    std::uint32_t count = 0;
  };
  static constexpr std::uint32_t NO_SET = ~std::uint32_t(0);
  static constexpr std::uint32_t NEVER = ~std::uint32_t(0);  // the count of what no way reaches

 public:
  // What reaching each instruction needs, worked out once for the passes of a call: each takes what
  // an earlier one worked out, and gives back what it did.
  using Needs = std::shared_ptr<const std::vector<Need>>;
  void take_needs(const Needs& known) { needs_ = known; }
  const Needs& needs() const { return needs_; }

 private:
  const std::vector<Need>& needs_for(const Program& prog) {
    if (!needs_) needs_ = std::make_shared<const std::vector<Need>>(needs_of(prog));
    return *needs_;
  }

  // Of the sets instructions need a run of at least `least` of, the RUN_SETS most instructions need,
  // the most first.
  static std::vector<std::uint32_t> most_needed(const std::vector<Need>& needs, std::size_t sets,
                                                std::uint32_t least) {
    std::vector<std::uint32_t> tally(sets, 0);
    for (const Need& need : needs)
      if (need.set != NO_SET && need.count != NEVER && need.count >= least) ++tally[need.set];
    std::vector<std::uint32_t> out;
    while (out.size() < RUN_SETS) {
      const auto most = std::max_element(tally.begin(), tally.end());
      if (most == tally.end() || *most == 0) break;
      *most = 0;
      out.push_back(static_cast<std::uint32_t>(most - tally.begin()));
    }
    return out;
  }

  // What every way to each instruction passes just before it, from the search's start on: where the
  // ways meet with the same set it is the shortest of their runs, with different sets nothing. So
  // the n-th copy of a counted repeat of one class needs n characters of it. The meets are followed
  // until nothing changes, at most a few times the program; past that, nothing is needed anywhere.
  static std::vector<Need> needs_of(const Program& prog) {
    const std::size_t n = prog.insts.size();
    std::vector<Need> needs(n);
    std::vector<std::uint8_t> reached(n, 0);
    std::deque<std::uint32_t> queue;
    std::vector<std::uint8_t> queued(n, 0);
    const auto meet = [&](std::uint32_t pc, Need way) {
      Need& need = needs[pc];
      if (!reached[pc]) {
        reached[pc] = 1;
        need = way;
      } else if (need.set == way.set) {
        if (way.count >= need.count) return;
        need.count = way.count;
      } else {
        if (need.count == 0) return;
        need = Need{};
      }
      if (!queued[pc]) {
        queued[pc] = 1;
        queue.push_back(pc);
      }
    };
    meet(prog.start, Need{});
    std::size_t budget = 8 * n + 1024;
    while (!queue.empty()) {
      if (budget-- == 0) return std::vector<Need>(n);  // nothing needed, all reached
      const std::uint32_t pc = queue.front();
      queue.pop_front();
      queued[pc] = 0;
      const Inst& inst = prog.insts[pc];
      const Need here = needs[pc];
      if (inst.op == Op::Set) {
        meet(inst.next, Need{inst.arg, here.set == inst.arg ? here.count + 1 : 1});
      } else {
        each_next_without_step(inst, [&](std::uint32_t to) { meet(to, here); });
      }
    }
    for (std::uint32_t pc = 0; pc < n; ++pc)
      if (!reached[pc]) needs[pc] = Need{NO_SET, NEVER};
    return needs;
  }

  std::size_t words_ = 0;
  std::size_t origin_ = 0;
  bool dense_ = true;
  bool coarse_ = false;
  std::vector<std::size_t> kind_from_;  // coarse: the place from which (back) each kind after the first holds
  // Coarse: the rows of a kind, one for each context of a place (what precedes it), where the
  // program asserts the text's or a line's start.
  static constexpr std::size_t CONTEXTS = 3, AFTER_OTHER = 0, AFTER_LINE_FEED = 1, AT_START = 2;
  std::size_t contexts_ = 1;
  std::string_view text_;
  bool line_feeds_ = false;  // a line feed is a class of its own
  std::uint32_t start_ = 0;
  // Coarse, where some bound of most_reads() is known: those, and the characters from each place to
  // the text's end.
  std::vector<std::uint16_t> most_;
  std::vector<std::uint32_t> chars_left_;

  bool out_of_work_ = false;
  std::vector<std::uint64_t> starts_;  // a bit per place
  std::vector<std::uint64_t> rows_;    // dense: a row per place from the origin
  std::vector<std::uint64_t> row_;     // lists: the row being built
  std::vector<std::uint32_t> lists_;   // lists: each place's instructions
  std::vector<std::size_t> begin_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint64_t> big_rows_;  // lists: the rows of bits of places where many live
  static constexpr std::size_t ROW = ~std::size_t(0);  // begin_ of such a place (ends_: its row)
  std::vector<std::uint64_t> full_;    // lists: a bit per place where more lived than a list holds
  bool has_kinds_ = false;             // and there, the coarse pass's rows, or else
  std::vector<std::uint64_t> ones_;    // every instruction
  Needs needs_;
  // Lists: the place of each row made (from the origin), by place modulo their number.
  std::vector<std::size_t> held_at_;
  std::vector<std::uint64_t> held_;    // and the rows
};

// ---- The Pike VM ----

class Pike {
 public:
  explicit Pike(const Regex& regex)
      : regex_(regex), prog_(regex.forward),
        fewest_(regex.fewest_left.empty() ? nullptr : regex.fewest_left.data()) {}

  std::uint8_t traits(char32_t c) const { return traits_of(regex_.alphabet, c); }
  void bind(std::string_view text) { text_ = text; }
  std::size_t bytes() const { return (caps_.size() + next_caps_.size()) * sizeof(std::size_t); }

  struct Run {
    std::size_t from = 0;         // where threads start (the only place, when anchored)
    std::size_t search_from = 0;  // where \G holds
    std::size_t limit = 0;        // no step beyond; a match only here when `exact_end`
    bool anchored = false;
    bool exact_end = false;
    bool earliest = false;  // stop at the first match found
    std::uint32_t first_slot = 0;
    std::uint32_t width = 2;
    std::size_t budget = 0;  // with a budget, the most threads it may step over the run (else no bound)
    Liveness* live = nullptr;  // where given, threads that cannot reach a match are dropped
  };

  // Whether the last run stopped at its budget.
  bool exhausted() const { return exhausted_; }
  // The threads the last run stepped.
  std::size_t work() const { return work_; }

  // The slots [first_slot, first_slot + width) of the preferred match; false without a match.
  bool run(const Run& r, std::size_t* out) {
    const std::size_t n = prog_.insts.size();
    current_.reserve(n);
    next_.reserve(n);
    run_ = &r;
    current_.clear();
    if (caps_.size() < n * r.width) {
      caps_.resize(n * r.width);
      next_caps_.resize(n * r.width);
    }
    scratch_.assign(r.width, UNSET);
    fresh_.assign(r.width, UNSET);
    bool matched = false;
    std::size_t pos = r.from;
    work_ = 0;
    exhausted_ = false;
    const std::vector<std::size_t>& fresh = fresh_;
    std::uint8_t before = traits_before(regex_.alphabet, text_, pos);
    for (;;) {
      if (r.live != nullptr && !matched && !r.anchored && current_.size() == 0) {
        // No thread left: go on where a match can still begin.
        const std::size_t q = r.live->next_start(pos, std::min(r.limit, text_.size()));
        if (q == UNSET) break;
        if (q != pos) {
          pos = q;
          before = traits_before(regex_.alphabet, text_, pos);
        }
      }
      const bool at_limit = pos >= r.limit;
      std::size_t next_pos = pos;
      const char32_t c = pos < text_.size() ? core::decode_utf8(text_, next_pos) : 0;
      const std::uint8_t after = pos >= text_.size() ? EDGE : traits(c);
      const std::uint64_t* here = r.live != nullptr ? r.live->row(pos) : nullptr;
      if (!matched && (!r.anchored || pos == r.from) && (r.live == nullptr || r.live->can_start(pos)))
        add(current_, caps_, prog_.start, pos, before, after, fresh.data(), here);
      if (current_.size() == 0) break;
      work_ += current_.size();
      if (r.budget != 0 && work_ > r.budget) {
        exhausted_ = true;
        return false;
      }
      std::uint8_t next_before = 0;
      std::uint8_t next_after = 0;
      bool next_known = false;
      const std::uint64_t* there = nullptr;
      next_.clear();
      for (std::uint32_t k = 0; k < current_.size(); ++k) {
        const std::uint32_t pc = current_.at(k);
        const Inst& inst = prog_.insts[pc];
        const std::size_t* caps = caps_.data() + std::size_t{k} * r.width;
        if (inst.op == Op::Match) {
          if (r.exact_end && pos != r.limit) continue;
          matched = true;
          std::copy(caps, caps + r.width, out);
          if (r.earliest) return true;
          break;  // the threads after this one are dropped
        }
        if (inst.op != Op::Set || at_limit || !regex_.sets[inst.arg].contains(c)) continue;
        if (here != nullptr && !Liveness::has(here, pc)) continue;
        if (!next_known) {
          next_before = traits(c);
          next_after = traits_after(regex_.alphabet, text_, next_pos);
          if (r.live != nullptr) there = r.live->row(next_pos);
          next_known = true;
        }
        add(next_, next_caps_, inst.next, next_pos, next_before, next_after, caps, there);
      }
      std::swap(current_, next_);
      std::swap(caps_, next_caps_);
      if (at_limit) break;
      before = traits(c);
      pos = next_pos;
    }
    return matched;
  }

 private:

  // Adds the thread at `pc` to the list, followed through splits, saves and assertions; where `live`
  // is given, not into instructions from which no match can be reached at `pos`.
  void add(SparseSet& list, std::vector<std::size_t>& caps, std::uint32_t pc0, std::size_t pos, std::uint8_t before,
           std::uint8_t after, const std::size_t* from_caps, const std::uint64_t* live) {
    const Run& r = *run_;
    // What a match from here may still read: threads that need more are dropped.
    const std::uint32_t* fewest = fewest_;
    const std::size_t end = std::min(r.limit, text_.size());
    const std::size_t left = end > pos ? end - pos : 0;
    std::copy(from_caps, from_caps + r.width, scratch_.begin());
    stack_.clear();
    stack_.push_back({pc0, ~std::uint32_t(0), 0});
    while (!stack_.empty()) {
      const Frame f = stack_.back();
      stack_.pop_back();
      if (f.restore != ~std::uint32_t(0)) {
        scratch_[f.restore] = f.value;
        continue;
      }
      // Follow the path from f.pc, keeping each split's other way for later.
      std::uint32_t pc = f.pc;
      while (!list.contains(pc) && (live == nullptr || Liveness::has(live, pc)) &&
             (fewest == nullptr || fewest[pc] <= left)) {
        const std::uint32_t index = list.insert(pc);
        const Inst& inst = prog_.insts[pc];
        if (inst.op == Op::Set || inst.op == Op::Match) {
          std::copy(scratch_.begin(), scratch_.end(), caps.begin() + static_cast<std::ptrdiff_t>(index * r.width));
          break;
        }
        if (inst.op == Op::Split) {
          stack_.push_back({inst.arg, ~std::uint32_t(0), 0});
        } else if (inst.op == Op::Save) {
          if (inst.arg >= r.first_slot && inst.arg < r.first_slot + r.width) {
            const std::uint32_t s = inst.arg - r.first_slot;
            stack_.push_back({0, s, scratch_[s]});
            scratch_[s] = pos;
          }
        } else if (inst.op == Op::Assert && !holds_at(inst.assertion, text_, pos, r.search_from, before, after)) {
          break;
        }
        pc = inst.next;
      }
    }
  }

  struct Frame {
    std::uint32_t pc;
    std::uint32_t restore;
    std::size_t value;
  };

  const Regex& regex_;
  const Program& prog_;
  const std::uint32_t* fewest_;  // the program's fewest characters left, or null
  std::string_view text_;
  const Run* run_ = nullptr;
  SparseSet current_;
  SparseSet next_;
  std::vector<std::size_t> caps_;
  std::vector<std::size_t> next_caps_;
  std::vector<std::size_t> scratch_;
  std::vector<std::size_t> fresh_;
  std::vector<Frame> stack_;
  bool exhausted_ = false;
  std::size_t work_ = 0;
};

// ---- Depth first, with a memo ----

// The most a backtracking search may note of the (instruction, place) pairs it has been at (of the
// instructions that ways meet at): a bit each for the places from its first start to the text's
// end, where that is at most this many (64 MB: a program of 200,000 instructions, 72,000 of them
// noted, over 4 KiB takes 37 MB, where the Pike VM it stands in for took 3.4 s); else, for a
// longer text and a large program, the pairs it visited, in a table of at most BACKTRACK_PAIRS.
// Where the bits would take more than BACKTRACK_EAGER_BITS, the table comes first and the bits
// only once it holds BACKTRACK_TABLE_FIRST pairs: setting up megabytes of bits cost a search that
// visits a few thousand pairs far more than the search.
constexpr std::size_t BACKTRACK_BITS = std::size_t(512) << 20;
constexpr std::size_t BACKTRACK_EAGER_BITS = std::size_t(64) << 20;
constexpr std::size_t BACKTRACK_PAIRS = std::size_t(1) << 21;
constexpr std::size_t BACKTRACK_TABLE_FIRST = std::size_t(1) << 16;
// What the searches of a call may visit, in instructions of the program: a preferred way that
// matches takes the instructions on it, a few times the program.
constexpr std::size_t BACKTRACK_BUDGET = 4;
// The most ways (and saved positions) it keeps for later. Past that it forgets the older half,
// which it would take up only after every later one failed: a search that comes to need them
// gives up, and one that matches before is the search it would have been.
constexpr std::size_t BACKTRACK_FRAMES = std::size_t(1) << 20;

// Follows the program's ways in order of preference, depth first, noting each (instruction, place)
// it reaches: a way that comes back to one fails as the first did (what follows does not depend on
// how it got there), so no pair is visited twice, and the first way that reaches the match is the
// leftmost-first match, the one the Pike VM's threads find side by side. Where the preferred ways
// match soon, it visits a few pairs where the Pike VM steps every thread at every character:
// (?:|a){2000}a{2000}a+ over 4,095 a's takes the preferred way at once, the Pike VM thousands of
// threads each character. Where the preferred way fails late, it visits at most the pairs the Pike
// VM steps, and at a fraction of their cost: it steps one way where the Pike VM keeps every thread
// in order with its saved positions. It works on a budget and gives up past it, where its memo
// would pass its bounds, or where it needs a way its stack forgot.
class Backtracker {
 public:
  // Only instructions that ways meet at (and the start) are noted: one reached from a single
  // instruction is at a place only as often as that one is at the place it came from, once.
  // A small program's pairs all fit the memo: each instruction is noted, by its own index.
  explicit Backtracker(const Regex& regex) : regex_(regex), prog_(regex.forward) {
    const std::size_t n = prog_.insts.size();
    steps_.resize(n);
    for (std::size_t pc = 0; pc < n; ++pc) {
      const Inst& inst = prog_.insts[pc];
      Step& step = steps_[pc];
      step.op = inst.op;
      step.assertion = inst.assertion;
      // A bound below the fewest characters left still drops only ways that cannot match.
      step.fewest = regex.fewest_left.empty()
                        ? 0
                        : static_cast<std::uint16_t>(std::min<std::uint32_t>(regex.fewest_left[pc], 0xFFFF));
      step.arg = inst.arg;
      step.next = inst.next;
      step.noted = static_cast<std::uint32_t>(pc);
    }
    noted_count_ = static_cast<std::uint32_t>(n);
    note_all_ = n <= NOTE_ALL_BELOW;
    if (note_all_) return;
    noted_count_ = 0;
    std::vector<std::uint8_t> ways(n, 0);
    for (const Inst& inst : prog_.insts)
      each_next(inst, [&](std::uint32_t to) { ways[to] = static_cast<std::uint8_t>(std::min(2, ways[to] + 1)); });
    if (n != 0) ways[prog_.start] = 2;
    for (std::size_t pc = 0; pc < n; ++pc) steps_[pc].noted = ways[pc] == 2 ? noted_count_++ : NOT_NOTED;
  }

  enum class Outcome : std::uint8_t { Matched, None, GaveUp };

  // The leftmost-first match beginning in [from, last_start] (\G holding at `search_from`), visiting
  // at most `budget` pairs, which it takes off the budget. With `slots`, its `count` slots too (UNSET
  // where a group took no part). With `end`, only a match that ends there, no step going past it.
  // With `live`, no start where no match can begin, and no pair from which none can be reached.
  Outcome run(std::string_view text, std::size_t from, std::size_t last_start, std::size_t search_from,
              std::size_t& budget, Span& out, std::size_t* slots = nullptr, std::uint32_t count = 0,
              std::optional<std::size_t> end = std::nullopt, Liveness* live = nullptr) {
    // The check of what can still be read is built into a search only where it is known.
    if (live != nullptr && live->knows_reads())
      return run_on<true>(text, from, last_start, search_from, budget, out, slots, count, end, live);
    return run_on<false>(text, from, last_start, search_from, budget, out, slots, count, end, live);
  }

 private:
  template <bool BOUNDED>
  Outcome run_on(std::string_view text, std::size_t from, std::size_t last_start, std::size_t search_from,
                 std::size_t& budget, Span& out, std::size_t* slots, std::uint32_t count,
                 std::optional<std::size_t> end, Liveness* live) {
    const std::size_t limit = end.value_or(text.size());
    // A way kept for later holds its place in 32 bits.
    if (text.size() >= NO_POS) return Outcome::GaveUp;
    const std::size_t n = per_place();
    const std::size_t most_rows = BACKTRACK_BITS / n;
    // A pair noted by a search to the text's end is one from which no way matches, but for the ways
    // of the match it found: it fails the same in a later search of the call (where \G does not
    // move with the search), which keeps those notes from the first search's place on.
    const bool carries = !end && !regex_.search_start;
    if (kept_ && !(carries && from >= base_ && from <= top_ && limit - base_ + 1 <= most_rows)) clear();
    const std::size_t base = kept_ ? base_ : from;  // the place of the memo's first row
    const std::size_t rows = limit - base + 1;
    const bool table_only = rows > most_rows;
    bool by_table = table_only || (!kept_ && rows * n > BACKTRACK_EAGER_BITS);
    if (!kept_) top_ = base;
    base_ = base;
    const std::uint64_t* lives = nullptr;  // the row of `lives_at`, with `live`
    std::size_t lives_at = UNSET;
    // Where known, what a way can still read before the text's end, and the characters left there.
    const std::uint16_t* reads = BOUNDED ? live->most_reads() : nullptr;
    std::uint32_t left = 0;
    const auto refresh = [&](std::size_t at) {
      lives = live->row(lives_at = at);
      if constexpr (BOUNDED) left = live->chars_left(at);
    };
    // Whether no way from `to` at `pos` can match, by what is known of it without the memo: it needs
    // more characters than are left, cannot still reach a match there, or can read fewer characters
    // than are left before the text's end, which it must reach.
    const auto cannot_match = [&](std::uint32_t to, const Step& step, std::size_t pos) {
      if (step.fewest > limit - pos) return true;
      if (live == nullptr) return false;
      if (!Liveness::has(lives, to)) return true;
      if constexpr (BOUNDED) return reads[to] != Liveness::READS_UNBOUNDED && left > reads[to];
      return false;
    };
    std::size_t visited = 0;
    Outcome outcome = Outcome::None;
    for (std::size_t s = from; s <= last_start && outcome == Outcome::None; ++s) {
      if (s < text.size() && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) continue;
      if (live != nullptr && !live->can_start(s)) continue;
      stack_.clear();
      stack_.push_back({prog_.start, static_cast<std::uint32_t>(s)});
      caps_.assign(count, UNSET);
      bool forgot = false;  // ways kept for later were dropped
      while (!stack_.empty() && outcome == Outcome::None) {
        const Frame frame = stack_.back();
        stack_.pop_back();
        if ((frame.pc & RESTORE) != 0) {
          // a saved position taken back on the way back
          caps_[frame.pc & ~RESTORE] = frame.pos == NO_POS ? UNSET : frame.pos;
          continue;
        }
        std::uint32_t pc = frame.pc;
        std::size_t pos = frame.pos;
        // The preferred way from (pc, pos), its other ways kept for later.
        for (;;) {
          const Step& inst = steps_[pc];
          if (live != nullptr && pos != lives_at) refresh(pos);
          if (cannot_match(pc, inst, pos)) break;
          const std::uint32_t index = inst.noted;
          const std::size_t bit = (pos - base) * n + index;
          top_ = std::max(top_, pos);
          if (index == NOT_NOTED) {
            // reached from one instruction only: no note
          } else if (by_table) {
            if (!note(bit)) break;
            if (!table_only && used_.size() >= BACKTRACK_TABLE_FIRST) {
              to_bits();
              by_table = false;
            }
          } else {
            if (pos - base >= rows_) grow(pos - base + 1);
            if (!set_bit(bit)) break;
          }
          if (stack_.size() > BACKTRACK_FRAMES) {
            stack_.erase(stack_.begin(), stack_.begin() + static_cast<std::ptrdiff_t>(stack_.size() / 2));
            forgot = true;
          }
          // The table alone gives up past as many pairs visited as it may hold, noted or not: a
          // search that outgrows it does the Pike VM's work at a greater cost.
          if (++visited > budget || (table_only && visited > BACKTRACK_PAIRS)) {
            outcome = Outcome::GaveUp;
            break;
          }
          if (inst.op == Op::Match) {
            if (end && pos != *end) break;
            out = Span{s, pos};
            if (slots != nullptr) std::copy(caps_.begin(), caps_.end(), slots);
            outcome = Outcome::Matched;
            break;
          }
          if (inst.op == Op::Set) {
            if (pos >= limit) break;
            std::size_t next_pos = pos;
            if (!regex_.sets[inst.arg].contains(core::decode_utf8(text, next_pos))) break;
            pc = inst.next;
            pos = next_pos;
          } else if (inst.op == Op::Split) {
            // A way that would fail at once is not kept: most ways of a large program meet others.
            const Step& other = steps_[inst.arg];
            if (!cannot_match(inst.arg, other, pos) &&
                (other.noted == NOT_NOTED || by_table || pos - base >= rows_ ||
                 !has_bit((pos - base) * n + other.noted)))
              stack_.push_back({inst.arg, static_cast<std::uint32_t>(pos)});
            pc = inst.next;
          } else if (inst.op == Op::Save) {
            if (inst.arg < count) {
              const std::size_t held = caps_[inst.arg];
              stack_.push_back({inst.arg | RESTORE, held == UNSET ? NO_POS : static_cast<std::uint32_t>(held)});
              caps_[inst.arg] = pos;
            }
            pc = inst.next;
          } else if (inst.op == Op::Assert) {
            const Alphabet& alphabet = regex_.alphabet;
            if (!holds_at(inst.assertion, text, pos, search_from, traits_before(alphabet, text, pos),
                          traits_after(alphabet, text, pos)))
              break;
            pc = inst.next;
          } else {
            pc = inst.next;
          }
        }
      }
      if (forgot && outcome == Outcome::None) outcome = Outcome::GaveUp;
    }
    budget -= std::min(budget, visited);
    if (by_table) {
      for (const std::uint32_t slot : used_) table_[slot] = 0;
      used_.clear();
      return outcome;
    }
    kept_ = true;
    if (!carries || outcome == Outcome::GaveUp) {
      clear();
    } else if (outcome == Outcome::Matched) {
      // The ways of the match lie at the places from this search's start to its end. Where nothing
      // was noted past it, the next search starts afresh at its own place.
      if (top_ <= out.end) {
        clear();
      } else {
        clear_words((from - base) * n / 64, ((out.end - base + 1) * n + 63) / 64);
      }
    }
    return outcome;
  }

  // The noted instructions a place: a row of the memo.
  std::size_t per_place() const { return std::max<std::size_t>(noted_count_, 1); }

  bool has_bit(std::size_t bit) const { return (memo_[bit >> 6] >> (bit & 63) & 1) != 0; }

  // Notes a pair in the memo, and the word where it is the word's first; false where it was noted.
  bool set_bit(std::size_t bit) {
    std::uint64_t& word = memo_[bit >> 6];
    if ((word >> (bit & 63) & 1) != 0) return false;
    if (word == 0 && !note_all_ && written_.size() <= WRITTEN_MOST) written_.push_back(bit >> 6);
    word |= std::uint64_t{1} << (bit & 63);
    return true;
  }

  // The memo's notes dropped: only the rows reached, from `base_` to `top_`, were written.
  void clear() {
    const std::size_t n = per_place();
    if (!note_all_ && written_.size() <= WRITTEN_MOST && written_.size() * 8 < (top_ - base_ + 1) * n / 64) {
      // Few words among many rows (a search that gave up soon, but far from its start).
      for (const std::size_t w : written_) memo_[w] = 0;
    } else {
      clear_words(0, ((top_ - base_ + 1) * n + 63) / 64);
    }
    written_.clear();
    kept_ = false;
  }
  void clear_words(std::size_t first, std::size_t last) {
    last = std::min(last, memo_.size());
    if (first < last) {
      std::fill(memo_.begin() + static_cast<std::ptrdiff_t>(first), memo_.begin() + static_cast<std::ptrdiff_t>(last),
                0);
    }
  }

  // The pairs of the table noted as bits instead (the table left empty).
  void to_bits() {
    if (top_ - base_ + 1 > rows_) grow(top_ - base_ + 1);
    for (const std::uint32_t slot : used_) {
      set_bit(table_[slot] - 1);
      table_[slot] = 0;
    }
    used_.clear();
  }

  // Room for `rows` places of the memo (zero).
  void grow(std::size_t rows) {
    const std::size_t n = per_place();
    rows_ = std::min(BACKTRACK_BITS / n, std::max(rows, 2 * rows_));
    memo_.resize((rows_ * n + 63) / 64, 0);
  }

  // Notes a pair in the table (open addressing, twice the pairs at most); false where it was.
  bool note(std::uint64_t pair) {
    if (2 * (used_.size() + 1) > table_.size()) {
      std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * table_.size()), 0);
      old.swap(table_);
      used_.clear();
      for (const std::uint64_t key : old)
        if (key != 0) place(key);
    }
    return place(pair + 1);
  }
  bool place(std::uint64_t key) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; slot = (slot + 1) & mask) {
      if (table_[slot] == key) return false;
      if (table_[slot] == 0) {
        table_[slot] = key;
        used_.push_back(static_cast<std::uint32_t>(slot));
        return true;
      }
    }
  }


  // A way to try (pc at pos), or with RESTORE a slot to set back to what it held (pos, NO_POS for
  // UNSET). Eight bytes: a search of a large program keeps hundreds of thousands.
  struct Frame {
    std::uint32_t pc;
    std::uint32_t pos;
  };
  static constexpr std::uint32_t RESTORE = std::uint32_t(1) << 31;
  static constexpr std::uint32_t NO_POS = ~std::uint32_t(0);
  static constexpr std::uint32_t NOT_NOTED = ~std::uint32_t(0);
  // An instruction as the search reads it, in one place: what it does, a bound on the characters a
  // match needs from it, and its index in the memo (NOT_NOTED where it is not noted).
  struct Step {
    Op op;
    Assert assertion;
    std::uint16_t fewest;
    std::uint32_t arg;
    std::uint32_t next;
    std::uint32_t noted;
  };
  static constexpr std::size_t NOTE_ALL_BELOW = 4096;

  const Regex& regex_;
  const Program& prog_;
  std::vector<Step> steps_;
  bool note_all_ = true;  // every instruction noted, by its own index
  std::uint32_t noted_count_ = 0;
  std::vector<std::size_t> caps_;
  std::vector<std::uint64_t> memo_;  // zero between searches but for the notes kept
  // While kept_, the memo's rows from base_ on hold notes of earlier searches, up to top_.
  bool kept_ = false;
  std::size_t base_ = 0;
  std::size_t top_ = 0;
  std::vector<std::size_t> written_;  // the memo's words made nonzero since it was clear, while few
  static constexpr std::size_t WRITTEN_MOST = std::size_t(1) << 16;
  std::size_t rows_ = 0;
  std::vector<std::uint64_t> table_;  // the pairs noted, plus one (zero: none); zero between searches
  std::vector<std::uint32_t> used_;   // its slots written
  std::vector<Frame> stack_;
};

}  // namespace regex_match_detail

using namespace regex_match_detail;

struct Scratch::Parts {
  std::unique_ptr<Dfa> forward;
  std::unique_ptr<Dfa> backward;
  std::unique_ptr<Pike> pike;
  std::unique_ptr<Positions> positions;
};

Scratch::Scratch() : parts_(new Parts) {}
Scratch::~Scratch() { delete parts_; }

struct Searcher::State {
  const Regex& regex;
  std::string_view text;
  Scratch::Parts own;
  Scratch::Parts& parts;
  std::unique_ptr<Dfa>& forward;
  std::unique_ptr<Dfa>& backward;
  bool dfa;
  bool automatic;
  bool dfa_failed = false;
  // Where matches begin (a bit per text position), known for positions from `starts_from` on.
  std::vector<std::uint64_t> starts;
  std::size_t starts_from = UNSET;
  bool positions_gave_up = false;
  bool from_search_start = false;
  std::unique_ptr<Liveness> live;
  std::unique_ptr<Liveness> coarse;  // its coarse pass
  Liveness::Needs needs;             // what their passes worked out of the program
  bool coarse_failed = false;
  std::uint32_t pike_searches = 0;
  bool liveness_failed = false;
  bool quick_liveness_tried = false;
  bool live_pike_outran = false;
  bool first_pike_outran = false;
  bool groups_backtrack_failed = false;
  std::unique_ptr<Backtracker> backtracker;
  bool backtrack_outran = false;
  bool whole_backtrack_failed = false;
  bool exact_backtrack_failed = false;  // with the pass over the text of what can still match
  // The slots of the last match a backtracking search found (in a search from `found_from`), which
  // are its groups: the way it took is the preferred one.
  std::vector<std::size_t> found_slots;
  std::size_t found_from = UNSET;
  std::uint32_t pike_end_outran = 0;  // searches whose match's end outran the Pike VM's budget
  std::size_t pike_end_work = 0;      // the threads those searches stepped
  std::size_t backtrack_budget = BACKTRACK_BUDGET * regex.forward.insts.size();

  State(const Regex& r, std::string_view t, Scratch* scratch, Engine engine)
      : regex(r),
        text(t),
        parts(scratch != nullptr ? scratch->parts() : own),
        forward(parts.forward),
        backward(parts.backward),
        dfa(engine == Engine::Automatic),
        automatic(engine == Engine::Automatic) {
    if (forward) forward->begin_search();
    if (backward) backward->begin_search();
    // A program of many steps goes to position sets, unless they cannot be built for it.
    if (dfa && r.steps >= POSITION_STEPS && positions() != nullptr) {
      dfa = false;
      // Where a match can only begin where the search does through \G (which the sets would have to
      // read afresh from the text's end for every search), it is looked for there alone.
      from_search_start = r.anchored && r.search_start;
    }
    // A search held to the position sets of a pattern they cannot serve is the DFA's, as it is in
    // the engine's own choice.
    if (!automatic && positions() == nullptr) dfa = true;
  }

  ~State() {
    if (forward && forward->bytes() > KEPT_DFA_BYTES) forward.reset();
    if (backward && backward->bytes() > KEPT_DFA_BYTES) backward.reset();
    if (parts.pike && parts.pike->bytes() > KEPT_DFA_BYTES) parts.pike.reset();
    if (parts.positions && parts.positions->bytes() > KEPT_POSITION_BYTES) parts.positions.reset();
  }

  // The position sets, where they can be built for the pattern and have not given up in this call.
  Positions* positions() {
    if (positions_gave_up) return nullptr;
    if (!parts.positions) parts.positions = std::make_unique<Positions>(regex, regex.backward);
    return parts.positions->usable() ? parts.positions.get() : nullptr;
  }

  // Whether a match begins at `from` or later; nothing where the sets gave up.
  std::optional<bool> positions_exist(Positions& p, std::size_t from) {
    if (starts_from <= from && (!regex.search_start || starts_from == from)) return next_start(from) != UNSET;
    const bool found = p.scan(text, from, true, nullptr);
    if (p.gave_up()) {
      give_up_positions();
      return std::nullopt;
    }
    return found;
  }

  // Position sets that gave up leave the search to the DFA, unless it gave up first. A search held
  // to the position sets does the same: nothing of the sets is left to check in this call, and the
  // Pike VM alone over the rest of the text can take minutes where the DFA takes milliseconds.
  void give_up_positions() {
    positions_gave_up = true;
    dfa = !dfa_failed;
  }

  // The DFA's answers; false where it is not used or gave up.
  bool dfa_exists(std::size_t from, bool& found) {
    if (!dfa) return false;
    std::optional<std::size_t> end;
    if (scan_forward(from, true, end)) {
      found = end.has_value();
      return true;
    }
    dfa = false;
    dfa_failed = true;
    return false;
  }

  bool dfa_find(std::size_t from, std::optional<Span>& span) {
    if (!dfa) return false;
    std::optional<std::size_t> end;
    std::optional<std::size_t> start;
    if (scan_forward(from, false, end)) {
      span.reset();
      if (!end) return true;
      if (scan_backward(from, *end, start) && start) {
        span = Span{*start, *end};
        return true;
      }
    }
    dfa = false;
    dfa_failed = true;
    return false;
  }

  std::size_t next_start(std::size_t from) const {
    for (std::size_t w = from >> 6; w < starts.size(); ++w) {
      std::uint64_t bits = starts[w];
      if (w == from >> 6) bits &= ~std::uint64_t(0) << (from & 63);
      if (bits != 0) return w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
    return UNSET;
  }

  // The leftmost-first match from `from`; false where the sets gave up.
  bool positions_find(Positions& p, std::size_t from, std::optional<Span>& span) {
    if (starts_from > from) {
      starts.assign(text.size() / 64 + 1, 0);
      p.scan(text, from, false, &starts);
      if (p.gave_up()) {
        starts_from = UNSET;
        give_up_positions();
        return false;
      }
      starts_from = from;
    }
    span = positions_match(from);
    return true;
  }

  std::optional<Span> positions_match(std::size_t from) {
    std::optional<std::size_t> end;
    if (regex.search_start && starts_from != from) {
      // The starts were marked with \G holding at an earlier place only, which is right for every
      // place after `from` (where \G fails in any search from `from`) but may miss a match that
      // begins at `from` through \G: that one is tried first.
      if (match_end(from, from, end)) return Span{from, *end};
      if (from >= text.size()) return std::nullopt;
      ++from;
    }
    for (std::size_t s = next_start(from); s != UNSET; s = s < text.size() ? next_start(s + 1) : UNSET) {
      if (match_end(s, from, end)) return Span{s, *end};
    }
    return std::nullopt;
  }

  // Where the leftmost-first match that begins at `start` (in a search from `from`) ends: the Pike
  // VM run from there, which costs its live threads at each character; where they stay many, the
  // DFA, which builds a state once for threads that come back, and where the DFA gives up the
  // backtracking search without a budget, then the Pike VM. Once the Pike VM's runs of the call have
  // taken more than its budget, that search goes first. False without such a match.
  bool match_end(std::size_t start, std::size_t from, std::optional<std::size_t>& end) {
    Pike::Run r;
    r.from = start;
    r.search_from = from;
    r.limit = text.size();
    r.anchored = true;
    std::size_t slots[2];
    // A backtracking search's answer, where it gave one.
    const auto answer = [&](const std::optional<Span>& found) {
      if (found) end = found->end;
      return found.has_value();
    };
    if (automatic) {
      // Where the Pike VM's runs of this call have together taken more than its budget, its threads
      // stay many at every start: the backtracking search, whose notes of the ways that cannot
      // match serve the later starts, goes first, on the pass over the text of what can still match
      // where that costs no more than the budget (as the Pike VM would take it), else on the coarse.
      const bool pike_spent = pike_end_work > PIKE_END_BUDGET * regex.forward.insts.size();
      if (pike_spent) liveness(from, true);
      if (const auto found = exact_backtrack(start, start, from)) return answer(*found);
      if (pike_spent) {
        if (const auto found = backtrack_whole(start, start, from, or_coarse(known_live(from)))) return answer(*found);
      }
    }
    if (automatic && !dfa_failed) {
      // Threads that stay many past the budget may be threads that can no longer match: the run is
      // tried again without them, and only then otherwise. Where the Pike VM outran its budget in two
      // searches of the call, the later ones go to the others at once.
      if (pike_end_outran < 2) {
        r.budget = PIKE_END_BUDGET * regex.forward.insts.size();
        // Searches that each stay within the budget but together took more than it are worth
        // knowing the dead threads of too.
        r.live = pike_end_work > r.budget ? liveness(from, true) : read_live(from);
        for (;;) {
          const bool matched = vm().run(r, slots);
          pike_end_work += vm().work();
          if (matched) {
            end = slots[1];
            return true;
          }
          if (!vm().exhausted()) return false;
          // The coarse pass is the backtracking search's below: a second run here on it costs a
          // budget more where it spares nothing.
          Liveness* better = liveness(from, true);
          if (better == nullptr || better == r.live) break;
          r.live = better;
        }
        ++pike_end_outran;
      }
      if (const auto found = backtrack(start, start, from)) return answer(*found);
      if (scan_forward(start, false, end, start == from)) return end.has_value();
      dfa_failed = true;
      r.budget = 0;
    }
    r.live = or_coarse(liveness(from));
    if (const auto found = backtrack_whole(start, start, from, r.live)) return answer(*found);
    if (!vm().run(r, slots)) return false;
    end = slots[1];
    return true;
  }

  Pike& vm() {
    if (!parts.pike) parts.pike = std::make_unique<Pike>(regex);
    parts.pike->bind(text);
    return *parts.pike;
  }

  // From the second search of this call left to the Pike VM or the backtracking search over the
  // rest of the text, which of its threads can still reach a match from `from` on (nothing where that
  // cannot be built for the text). `quick`, for a search that would go to the DFA if the Pike VM
  // outran its budget: only where building it costs no more than that budget, once a call.
  Liveness* liveness(std::size_t from, bool quick = false) {
    if (!quick && ++pike_searches < 2) return nullptr;
    if (live || liveness_failed || (quick && quick_liveness_tried)) return read_live(from);
    quick_liveness_tried = quick_liveness_tried || quick;
    // Where what lives at every place does not fit, or costs too much to mark, the lists that hold
    // few each may still serve.
    const std::size_t work = quick ? PIKE_END_BUDGET * regex.forward.insts.size() : UNSET;
    bool out_of_work = false;
    for (const bool capped : {false, true}) {
      auto built = std::make_unique<Liveness>();
      built->take_needs(needs);
      const bool made = built->build(regex, text, from, work, capped);
      needs = built->needs();
      if (made) {
        live = std::move(built);
        return read_live(from);
      }
      out_of_work = out_of_work || built->out_of_work();
      if (!built->lists()) break;  // capped, it would do the same
    }
    liveness_failed = !out_of_work;
    return read_live(from);
  }

  // `found`, or else the coarse pass of what can still match, built once a call where it can be: for
  // a search whose threads outran the Pike VM's budget, where that pass costs little beside them.
  Liveness* or_coarse(Liveness* found) {
    if (found != nullptr) return found;
    if (!coarse && !coarse_failed) {
      auto built = std::make_unique<Liveness>();
      built->take_needs(needs);
      const bool made = built->build_coarse(regex, text);
      needs = built->needs();
      if (made) {
        coarse = std::move(built);
      } else {
        coarse_failed = true;
      }
    }
    return coarse.get();
  }

  // What can still match from `from` on, as far as it is known.
  Liveness* known_live(std::size_t from) const {
    Liveness* read = read_live(from);
    return read != nullptr ? read : coarse.get();
  }

  // Of that, the pass over the text alone. The Pike VM's budgeted runs take no other: dropping only
  // the ways that need a missing character, a run can end just inside its budget where without them
  // it would outrun it and leave the later searches to the DFA, whose states come back.
  Liveness* read_live(std::size_t from) const { return live && live->origin() <= from ? live.get() : nullptr; }

  std::uint8_t traits_before(std::size_t pos) const {
    if (pos == 0) return EDGE;
    std::size_t begin = 0;
    return regex.alphabet.traits[class_before(regex.alphabet, text, pos, begin)];
  }

  std::uint32_t class_at(std::size_t& pos) const {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      ++pos;
      return b == '\n' && pos == text.size() ? final_class(regex.alphabet) : regex.alphabet.ascii[b];
    }
    return regex.alphabet.of(core::decode_utf8(text, pos));
  }

  // Forward: where the leftmost-first match from `from` ends (or, `earliest`, where any match
  // first ends). False when the DFA gave up.
  // Anchored (`search_start` saying whether \G holds at `from`), only a match that begins at `from`.
  bool scan_forward(std::size_t from, bool earliest, std::optional<std::size_t>& end) {
    return scan_forward(from, earliest, end, std::nullopt);
  }
  bool scan_forward(std::size_t from, bool earliest, std::optional<std::size_t>& end,
                    std::optional<bool> anchored_at_search_start) {
    if (!forward) forward = std::make_unique<Dfa>(regex, regex.forward, false);
    Dfa& d = *forward;
    const bool g = regex.search_start && anchored_at_search_start.value_or(true);
    std::uint32_t s = d.start(static_cast<std::uint8_t>(traits_before(from) | (g ? SEARCH_START : 0)),
                              !anchored_at_search_start.has_value());
    std::size_t pos = from;
    end.reset();
    const std::size_t n = text.size();
    while (pos < n) {
      const std::size_t at = pos;
      const std::uint32_t t = d.next(s, class_at(pos));
      d.progress(pos - at);
      if (d.failed()) return false;
      if ((t & 1) != 0) {
        end = at;
        if (earliest) return true;
      }
      s = t >> 1;
      if (s == Dfa::DEAD) return true;
    }
    const std::uint32_t t = d.next(s, d.eot());
    if (d.failed()) return false;
    if ((t & 1) != 0) end = n;
    return true;
  }

  // Backward from `end`, anchored there: the leftmost start not before `from`.
  bool scan_backward(std::size_t from, std::size_t end, std::optional<std::size_t>& start) {
    if (!backward) backward = std::make_unique<Dfa>(regex, regex.backward, true);
    Dfa& d = *backward;
    std::uint8_t after = EDGE;
    if (end < text.size()) {
      std::size_t p = end;
      after = regex.alphabet.traits[class_at(p)];
    }
    std::uint32_t s = d.start(after, false);
    std::size_t pos = end;
    start.reset();
    for (;;) {
      if (pos == from) {
        std::uint32_t cls = d.eot();
        if (from > 0) {
          std::size_t begin = 0;
          cls = class_before(regex.alphabet, text, from, begin);
        }
        const std::uint32_t t = d.next(s, d.at_search_start(cls));
        if (d.failed()) return false;
        if ((t & 1) != 0) start = from;
        break;
      }
      std::size_t begin = 0;
      const std::uint32_t t = d.next(s, class_before(regex.alphabet, text, pos, begin));
      d.progress(pos - begin);
      if (d.failed()) return false;
      if ((t & 1) != 0) start = pos;
      s = t >> 1;
      if (s == Dfa::DEAD) break;
      pos = begin;
    }
    return true;
  }

  // The leftmost-first match from `from`.
  std::optional<Span> search(std::size_t from) {
    std::optional<Span> span;
    if (from_search_start) {
      std::optional<std::size_t> end;
      if (match_end(from, from, end)) span = Span{from, *end};
      return span;
    }
    if (const auto found = live_pike_find(from, false)) return *found;
    if (dfa_find(from, span)) return span;
    if (Positions* p = positions()) {
      if (positions_find(*p, from, span)) return span;
      if (const auto found = live_pike_find(from, false)) return *found;
      if (dfa_find(from, span)) return span;
    }
    return pike_find(from, false);
  }
  std::size_t last_find_from = UNSET;  // the last search's place, and what it found
  std::optional<Span> last_find;

  // The literal's first place at `from` or later.
  std::optional<Span> literal_find(std::size_t from) const {
    const std::string& lit = *regex.literal;
    const std::size_t m = lit.size();
    if (m == 0) return Span{from, from};
    std::uint32_t k = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
      while (k > 0 && text[i] != lit[k]) k = regex.literal_failure[k];
      if (text[i] == lit[k]) ++k;
      if (k == m) return Span{i + 1 - m, i + 1};
    }
    return std::nullopt;
  }

  // A program of many steps that goes to the DFA (its position sets cannot serve it, or gave up)
  // makes states of its live threads; where those are many and most can no longer reach a match,
  // the DFA builds a state of thousands of them at nearly every character. The Pike VM, dropping
  // the dead ones, is tried first on a budget; once it outruns it, the DFA takes the rest of the
  // call. Nothing where it is not tried or outran its budget; else the search's answer.
  std::optional<std::optional<Span>> live_pike_find(std::size_t from, bool earliest) {
    if (!dfa || regex.steps < POSITION_STEPS) return std::nullopt;
    if (const auto found = exact_backtrack(from, text.size(), from)) return *found;
    // Whether a match exists is often settled by the first threads: which can still match is worth
    // its pass where the match itself is asked for, and where those first threads outran the budget.
    bool& outran = earliest ? first_pike_outran : live_pike_outran;
    if (!outran) {
      Pike::Run r;
      r.from = from;
      r.search_from = from;
      r.limit = text.size();
      r.earliest = earliest;
      r.budget = PIKE_END_BUDGET * regex.forward.insts.size();
      r.live = earliest ? read_live(from) : liveness(from, true);
      std::size_t slots[2];
      for (;;) {
        if (earliest || r.live != nullptr) {
          if (vm().run(r, slots)) return std::optional<Span>(Span{slots[0], slots[1]});
          if (!vm().exhausted()) return std::optional<Span>();
        }
        // Only a pass that reads the text itself is worth a second run here.
        Liveness* better = liveness(from, true);
        if (better == nullptr || better == r.live) break;
        r.live = better;
      }
      outran = true;
    }
    return backtrack(from, text.size(), from);
  }

  Backtracker& backtracking() {
    if (!backtracker) backtracker = std::make_unique<Backtracker>(regex);
    return *backtracker;
  }

  // The backtracking search for the leftmost-first match beginning in [from, last_start], on one
  // budget for the call (a few times the program): where each search walks much of the program, the
  // DFA, whose states come back, does better. Nothing where it is not tried or gave up.
  std::optional<std::optional<Span>> backtrack(std::size_t from, std::size_t last_start, std::size_t search_from) {
    if (backtrack_outran) return std::nullopt;
    const auto found = backtrack_on(backtrack_budget, from, last_start, search_from, or_coarse(known_live(from)));
    backtrack_outran = !found.has_value();
    return found;
  }

  // The same with no budget, for a search left to the Pike VM, whose pairs it visits at most and at a
  // fraction of their cost; without the pairs that can no longer match where those are known
  // (`live`). Nothing where its memo passed its bounds or it needed a way its stack forgot, and from
  // then on in the call.
  std::optional<std::optional<Span>> backtrack_whole(std::size_t from, std::size_t last_start,
                                                     std::size_t search_from, Liveness* live) {
    const bool exact = live != nullptr && live == this->live.get();
    bool& failed = exact ? exact_backtrack_failed : whole_backtrack_failed;
    if (failed) return std::nullopt;
    std::size_t unbounded = UNSET;
    const auto found = backtrack_on(unbounded, from, last_start, search_from, live);
    failed = !found.has_value();
    return found;
  }

  // Where the pass over the text of what can still match is known, the backtracking search first:
  // it never follows a way that cannot match, so it visits little more than the pairs of its match,
  // where the Pike VM steps every thread that can still match at every character (a call's later
  // searches of a large program took a tenth of a second each so). Nothing where that is not known
  // or the search passed its memo's bounds.
  std::optional<std::optional<Span>> exact_backtrack(std::size_t from, std::size_t last_start,
                                                     std::size_t search_from) {
    Liveness* exact = read_live(from);
    if (exact == nullptr) return std::nullopt;
    return backtrack_whole(from, last_start, search_from, exact);
  }

  // Either of the two, on `budget`, noting the groups of the match it finds.
  std::optional<std::optional<Span>> backtrack_on(std::size_t& budget, std::size_t from, std::size_t last_start,
                                                  std::size_t search_from, Liveness* live) {
    const std::uint32_t count = regex.slots() > 2 ? regex.slots() : 0;
    found_slots.resize(count);
    found_from = UNSET;
    Span span;
    switch (backtracking().run(text, from, last_start, search_from, budget, span, found_slots.data(), count,
                               std::nullopt, live)) {
      case Backtracker::Outcome::Matched:
        found_from = search_from;
        return std::optional<Span>(span);
      case Backtracker::Outcome::None: return std::optional<Span>();
      case Backtracker::Outcome::GaveUp: break;
    }
    return std::nullopt;
  }

  // The slots of the match `span` of a search from `from`, by the backtracking search held to the
  // span, which visits at most each (instruction, place) of it once, as the Pike VM steps at most
  // each at each place; false where it gave up (a span too long for its memo of a large program),
  // and from then on in the call.
  bool backtrack_groups(std::size_t from, Span span, std::vector<std::size_t>& slots) {
    if (found_from == from && found_slots.size() == slots.size() && found_slots[0] == span.start &&
        found_slots[1] == span.end) {
      slots = found_slots;
      return true;
    }
    if (groups_backtrack_failed) return false;
    std::size_t unbounded = UNSET;
    Span found;
    const auto outcome = backtracking().run(text, span.start, span.start, from, unbounded, found, slots.data(),
                                          static_cast<std::uint32_t>(slots.size()), span.end, known_live(from));
    if (outcome == Backtracker::Outcome::Matched && found.end == span.end) return true;
    groups_backtrack_failed = true;
    return false;
  }

  std::optional<Span> pike_find(std::size_t from, bool earliest) {
    if (automatic) {
      if (const auto found = backtrack(from, text.size(), from)) return *found;
    }
    Pike::Run r;
    r.from = from;
    r.search_from = from;
    r.limit = text.size();
    r.earliest = earliest;
    r.live = or_coarse(liveness(from));
    if (const auto found = backtrack_whole(from, text.size(), from, r.live)) return *found;
    std::size_t slots[2];
    if (!vm().run(r, slots)) return std::nullopt;
    return Span{slots[0], slots[1]};
  }
};

Searcher::Searcher(const Regex& regex, std::string_view text, Scratch* scratch, Engine engine)
    : state_(new State(regex, text, scratch, engine)) {}

Searcher::~Searcher() { delete state_; }

bool Searcher::exists(std::size_t from) {
  State& st = *state_;
  if (st.regex.literal) return st.literal_find(from).has_value();
  std::optional<std::size_t> end;
  if (st.from_search_start) return st.match_end(from, from, end);
  bool found = false;
  if (const auto span = st.live_pike_find(from, true)) return span->has_value();
  if (st.dfa_exists(from, found)) return found;
  if (Positions* p = st.positions()) {
    if (const std::optional<bool> answer = st.positions_exist(*p, from)) return *answer;
    if (const auto span = st.live_pike_find(from, true)) return span->has_value();
    if (st.dfa_exists(from, found)) return found;
  }
  return st.pike_find(from, true).has_value();
}

std::optional<Span> Searcher::find(std::size_t from) {
  State& st = *state_;
  if (st.regex.literal) return st.literal_find(from);
  // After an empty match the functions search again from the same place, to skip it: the answer is
  // the one just found.
  if (st.last_find_from != from) {
    st.last_find = st.search(from);
    st.last_find_from = from;
  }
  return st.last_find;
}

void Searcher::groups(std::size_t from, Span span, std::vector<std::size_t>& slots) {
  State& st = *state_;
  const std::uint32_t all = st.regex.slots();
  slots.assign(all, UNSET);
  slots[0] = span.start;
  slots[1] = span.end;
  if (all <= 2) return;
  // Held to the match's span, the backtracking search costs at most what the Pike VM does, and far
  // less where the preferred way is the match: it takes every slot at once.
  if (st.backtrack_groups(from, span, slots)) return;
  slots.assign(all, UNSET);
  slots[0] = span.start;
  slots[1] = span.end;
  const std::size_t threads = st.regex.forward.insts.size() + 1;
  const auto width = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(PIKE_SLOTS_BUDGET / threads, 2, all - 2));
  for (std::uint32_t first = 2; first < all; first += width) {
    Pike::Run r;
    r.from = span.start;
    r.search_from = from;
    r.limit = span.end;
    r.anchored = true;
    r.exact_end = true;
    r.first_slot = first;
    r.width = std::min(width, all - first);
    // A thread that can reach no match cannot reach this one.
    r.live = st.known_live(from);
    st.vm().run(r, slots.data() + first);
  }
}

}  // namespace quorvel::functions::regex
