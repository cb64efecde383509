// The pattern parser and the compiler to the engine's programs (see regex_engine.hpp).
//
// The language: literals and escapes (\a \e \f \n \r \t \0oo \o{..} \xhh \x{..} \cX \N{U+..},
// \Q..\E), classes with ranges, negation, POSIX names and Unicode properties (\p{..}: general
// categories, scripts (matched on their script extensions), binary properties, bidi classes),
// the Perl classes (\d \s \w on Unicode: Nd, White_Space, and Alphabetic, marks, Nd, Pc and the two
// joiners), \h \v \N \R, the anchors ^ $ \A \z \Z \G, Unicode word boundaries \b \B, alternation,
// numbered and named groups, (?:..), branch reset (?|..), comments (?#..), the repeats * + ? {n}
// {n,} {n,m} and their lazy forms, and inline flags i m n s x xx J U (for the rest of the group,
// or for a group of their own). Case-insensitive matching closes literals and ranges over simple
// Unicode case folding; property classes are not folded. Look-around, back-references, possessive
// repeats, atomic groups, recursion, conditions, callouts, verbs, \K, \X and \C are refused.
//
// A counted repeat is written out copy by copy, so the size of the program is estimated before it
// is built and a pattern whose program would exceed PROGRAM_BYTES is refused.

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/text.hpp"
#include "functions/regex_engine.hpp"

namespace quorvel::functions::regex {
namespace regex_compile_detail {

struct Refused {};

constexpr std::uint32_t INFINITE = ~std::uint32_t(0);
constexpr std::uint32_t COUNT_LIMIT = 1'000'000;
constexpr std::uint64_t SATURATED = std::uint64_t(1) << 40;
constexpr std::size_t MAX_LITERAL_BYTES = 1 << 20;

struct Flags {
  bool i = false;
  bool m = false;
  bool s = false;
  bool x = false;
  bool xx = false;
  bool U = false;
  bool n = false;
  bool J = false;
};

struct Node {
  enum class Kind : std::uint8_t { Empty, Set, Concat, Alt, Repeat, Group, Assert };
  Kind kind = Kind::Empty;
  Assert assertion = Assert::TextStart;
  bool greedy = true;
  std::uint32_t set = 0;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  std::uint32_t group = 0;
  std::vector<Node> kids;
};

Node make(Node::Kind kind) {
  Node n;
  n.kind = kind;
  return n;
}

// ---- Sets of code points ----

icu::UnicodeSet property_set(UProperty property, int32_t value) {
  icu::UnicodeSet set;
  UErrorCode status = U_ZERO_ERROR;
  set.applyIntPropertyValue(property, value, status);
  if (U_FAILURE(status)) throw Refused{};
  return set;
}

icu::UnicodeSet category_set(std::int32_t mask) { return property_set(UCHAR_GENERAL_CATEGORY_MASK, mask); }

const icu::UnicodeSet& word_unicode_set() {
  static const icu::UnicodeSet set = [] {
    icu::UnicodeSet s = property_set(UCHAR_ALPHABETIC, 1);
    s.addAll(category_set(U_GC_M_MASK));
    s.addAll(category_set(U_GC_ND_MASK));
    s.addAll(category_set(U_GC_PC_MASK));
    s.add(0x200C, 0x200D);
    return s;
  }();
  return set;
}

icu::UnicodeSet horizontal_space() {
  icu::UnicodeSet s;
  s.add(0x09).add(0x20).add(0xA0).add(0x1680).add(0x180E).add(0x2000, 0x200A).add(0x202F).add(0x205F).add(0x3000);
  return s;
}

icu::UnicodeSet vertical_space() {
  icu::UnicodeSet s;
  s.add(0x0A, 0x0D).add(0x85).add(0x2028, 0x2029);
  return s;
}

icu::UnicodeSet negated(icu::UnicodeSet s) {
  s.complement();
  return s;
}

// The code points that simple case folding joins with others, each with the index of its class,
// and the members of every class.
struct FoldClasses {
  std::vector<std::pair<char32_t, std::uint32_t>> cased;  // sorted by code point
  std::vector<std::vector<char32_t>> members;
};

const FoldClasses& fold_classes() {
  static const FoldClasses classes = [] {
    std::map<char32_t, std::vector<char32_t>> by_fold;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
      if (f != c) by_fold[static_cast<char32_t>(f)].push_back(static_cast<char32_t>(c));
    }
    FoldClasses out;
    for (auto& [fold, list] : by_fold) {
      list.push_back(fold);
      std::sort(list.begin(), list.end());
      const auto index = static_cast<std::uint32_t>(out.members.size());
      for (char32_t c : list) out.cased.emplace_back(c, index);
      out.members.push_back(std::move(list));
    }
    std::sort(out.cased.begin(), out.cased.end());
    return out;
  }();
  return classes;
}

// Adds to the set every code point that folds together with one of its members.
void close_over_case(icu::UnicodeSet& set) {
  const FoldClasses& classes = fold_classes();
  const icu::UnicodeSet original(set);
  for (int32_t r = 0; r < original.getRangeCount(); ++r) {
    const auto lo = static_cast<char32_t>(original.getRangeStart(r));
    const auto hi = static_cast<char32_t>(original.getRangeEnd(r));
    auto it = std::lower_bound(classes.cased.begin(), classes.cased.end(), std::make_pair(lo, std::uint32_t(0)));
    for (; it != classes.cased.end() && it->first <= hi; ++it) {
      for (char32_t c : classes.members[it->second]) set.add(static_cast<UChar32>(c));
    }
  }
}

CodeSet to_code_set(const icu::UnicodeSet& set) {
  CodeSet out;
  for (int32_t r = 0; r < set.getRangeCount(); ++r) {
    const auto lo = static_cast<char32_t>(set.getRangeStart(r));
    const auto hi = static_cast<char32_t>(set.getRangeEnd(r));
    for (char32_t c = lo; c <= hi && c < 128; ++c) out.ascii[c >> 6] |= std::uint64_t(1) << (c & 63);
    if (hi >= 128) out.ranges.emplace_back(std::max<char32_t>(lo, 128), hi);
  }
  return out;
}

// Lower case, without blanks, hyphens and underscores: how property names are compared.
std::string loose_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_' || c == '\t') continue;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

int32_t value_of(UProperty property, const std::string& name) {
  return u_getPropertyValueEnum(property, name.c_str());
}

icu::UnicodeSet named_property(std::string_view raw) {
  const std::string name = loose_name(raw);
  if (name.empty()) throw Refused{};
  if (name == "any") return icu::UnicodeSet(0, 0x10FFFF);
  if (name == "ascii") return icu::UnicodeSet(0, 127);
  if (name == "l&" || name == "lc") return category_set(U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK);
  if (name == "xan") return category_set(U_GC_L_MASK | U_GC_N_MASK);
  if (name == "xwd") {
    icu::UnicodeSet s = category_set(U_GC_L_MASK | U_GC_N_MASK);
    s.add('_');
    return s;
  }
  if (name == "xps" || name == "xsp") {
    icu::UnicodeSet s = category_set(U_GC_Z_MASK);
    s.add(0x09, 0x0D);
    return s;
  }
  if (name == "xuc") {
    icu::UnicodeSet s(0xA0, 0x10FFFF);
    s.add('$').add('@').add('`');
    return s;
  }
  const std::size_t colon = name.find_first_of(":=");
  if (colon != std::string::npos) {
    const std::string key = name.substr(0, colon);
    const std::string value = name.substr(colon + 1);
    if (key == "sc" || key == "script") {
      const int32_t v = value_of(UCHAR_SCRIPT, value);
      if (v == UCHAR_INVALID_CODE) throw Refused{};
      return property_set(UCHAR_SCRIPT, v);
    }
    if (key == "scx" || key == "scriptextensions") {
      const int32_t v = value_of(UCHAR_SCRIPT, value);
      if (v == UCHAR_INVALID_CODE) throw Refused{};
      return property_set(UCHAR_SCRIPT_EXTENSIONS, v);
    }
    if (key == "bc" || key == "bidiclass") {
      const int32_t v = value_of(UCHAR_BIDI_CLASS, value);
      if (v == UCHAR_INVALID_CODE) throw Refused{};
      return property_set(UCHAR_BIDI_CLASS, v);
    }
    throw Refused{};
  }
  if (const int32_t mask = value_of(UCHAR_GENERAL_CATEGORY_MASK, name); mask != UCHAR_INVALID_CODE)
    return category_set(mask);
  if (const int32_t script = value_of(UCHAR_SCRIPT, name); script != UCHAR_INVALID_CODE)
    return property_set(UCHAR_SCRIPT_EXTENSIONS, script);
  const UProperty property = u_getPropertyEnum(name.c_str());
  if (property >= UCHAR_BINARY_START && property < UCHAR_BINARY_LIMIT) return property_set(property, 1);
  throw Refused{};
}

icu::UnicodeSet posix_class(std::string_view name) {
  if (name == "alpha") return category_set(U_GC_L_MASK);
  if (name == "alnum") return category_set(U_GC_L_MASK | U_GC_N_MASK);
  if (name == "ascii") return icu::UnicodeSet(0, 127);
  if (name == "blank") return horizontal_space();
  if (name == "cntrl") return category_set(U_GC_CC_MASK);
  if (name == "digit") return category_set(U_GC_ND_MASK);
  if (name == "lower") return category_set(U_GC_LL_MASK);
  if (name == "upper") return category_set(U_GC_LU_MASK);
  if (name == "space") return named_property("xps");
  if (name == "word") return named_property("xwd");
  if (name == "xdigit") {
    icu::UnicodeSet s('0', '9');
    s.add('A', 'F').add('a', 'f');
    return s;
  }
  if (name == "graph" || name == "print") {
    icu::UnicodeSet s = negated(category_set(U_GC_Z_MASK | U_GC_C_MASK));
    s.addAll(category_set(U_GC_CF_MASK));
    s.remove(0x061C).remove(0x180E).remove(0x2066, 0x2069);
    if (name == "print") {
      s.addAll(category_set(U_GC_ZS_MASK));
    }
    return s;
  }
  if (name == "punct") {
    icu::UnicodeSet s = category_set(U_GC_P_MASK);
    icu::UnicodeSet symbols = category_set(U_GC_S_MASK);
    symbols.retain(0, 127);
    s.addAll(symbols);
    return s;
  }
  throw Refused{};
}

// ---- The parser ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks that verbose mode skips: Pattern_White_Space.
bool is_pattern_blank(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029;
}

class Parser {
 public:
  Parser(std::string_view pattern, bool fold) : p_(pattern) { top_.i = fold; }

  Node parse() {
    Flags flags = top_;
    Node root = alternation(flags, nullptr);
    if (i_ < p_.size()) throw Refused{};  // an unmatched ')'
    return root;
  }

  std::uint32_t groups() const { return groups_; }
  std::vector<std::pair<std::string, std::uint32_t>> take_names() { return std::move(names_); }
  std::vector<icu::UnicodeSet> take_sets() { return std::move(sets_); }
  bool uses_word() const { return uses_word_; }
  bool uses_lines() const { return uses_lines_; }
  bool uses_final_line_feed() const { return uses_final_line_feed_; }
  bool uses_search_start() const { return uses_search_start_; }

 private:
  struct BranchReset {
    std::uint32_t first = 0;
    std::uint32_t most = 0;
  };

  bool at_end() const { return i_ >= p_.size(); }
  char peek(std::size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : '\0'; }

  char32_t next_code_point() {
    return core::decode_utf8(p_, i_);
  }

  std::uint32_t intern(const icu::UnicodeSet& set) {
    icu::UnicodeSet s(set);
    s.remove(0xD800, 0xDFFF);
    s.compact();
    for (std::size_t k = sets_.size(); k-- > 0 && sets_.size() - k <= 8;) {
      if (sets_[k] == s) return static_cast<std::uint32_t>(k);
    }
    auto found = set_index_.find(s.hashCode());
    if (found != set_index_.end()) {
      for (std::uint32_t k : found->second) {
        if (sets_[k] == s) return k;
      }
    }
    const auto index = static_cast<std::uint32_t>(sets_.size());
    sets_.push_back(std::move(s));
    set_index_[sets_.back().hashCode()].push_back(index);
    return index;
  }

  Node set_node(const icu::UnicodeSet& set) {
    Node n = make(Node::Kind::Set);
    n.set = intern(set);
    return n;
  }

  Node literal(char32_t c, const Flags& f) {
    icu::UnicodeSet s(static_cast<UChar32>(c), static_cast<UChar32>(c));
    if (f.i) close_over_case(s);
    return set_node(s);
  }

  Node assertion(Assert a) {
    Node n = make(Node::Kind::Assert);
    n.assertion = a;
    if (a == Assert::WordBoundary || a == Assert::NotWordBoundary) uses_word_ = true;
    if (a == Assert::LineStart || a == Assert::LineEnd) uses_lines_ = true;
    if (a == Assert::EndBeforeNewline) uses_final_line_feed_ = true;
    if (a == Assert::SearchStart) uses_search_start_ = true;
    return n;
  }

  void skip_blanks(const Flags& f) {
    if (!f.x) return;
    while (!at_end()) {
      std::size_t j = i_;
      const char32_t c = core::decode_utf8(p_, j);
      if (is_pattern_blank(c)) {
        i_ = j;
      } else if (c == '#') {
        const std::size_t end = p_.find('\n', i_);
        i_ = end == std::string_view::npos ? p_.size() : end + 1;
      } else {
        break;
      }
    }
  }

  Node alternation(Flags& f, BranchReset* reset) {
    std::vector<Node> alternatives;
    alternatives.push_back(sequence(f));
    while (peek() == '|') {
      ++i_;
      if (reset != nullptr) {
        reset->most = std::max(reset->most, groups_);
        groups_ = reset->first;
      }
      alternatives.push_back(sequence(f));
    }
    if (reset != nullptr) {
      reset->most = std::max(reset->most, groups_);
      groups_ = reset->most;
    }
    // Neighbouring alternatives of one character each are one class: both step over the same
    // character to the same place, so the order between them chooses nothing. (?:a|b){30000} is then
    // a chain of 30,000 steps, not of 30,000 choices.
    std::vector<Node> folded;
    for (Node& a : alternatives) {
      if (a.kind == Node::Kind::Set && !folded.empty() && folded.back().kind == Node::Kind::Set) {
        icu::UnicodeSet both(sets_[folded.back().set]);
        both.addAll(sets_[a.set]);
        folded.back().set = intern(both);
      } else {
        folded.push_back(std::move(a));
      }
    }
    alternatives = std::move(folded);
    if (alternatives.size() == 1) return std::move(alternatives.front());
    Node n = make(Node::Kind::Alt);
    n.kids = std::move(alternatives);
    return n;
  }

  // A counted repeat at i_ ({n}, {n,}, {n,m}): true with the counts, i_ past it; false (i_ kept)
  // where the brace is a literal.
  bool counted(std::uint32_t& min, std::uint32_t& max) {
    std::size_t j = i_ + 1;
    const auto number = [&](std::uint32_t& out) {
      const std::size_t begin = j;
      std::uint64_t v = 0;
      while (j < p_.size() && is_digit(p_[j])) {
        v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(p_[j] - '0'), COUNT_LIMIT + 1);
        ++j;
      }
      out = static_cast<std::uint32_t>(v);
      return j > begin;
    };
    if (!number(min)) return false;
    if (j < p_.size() && p_[j] == '}') {
      max = min;
    } else if (j < p_.size() && p_[j] == ',') {
      ++j;
      if (j < p_.size() && p_[j] == '}') {
        max = INFINITE;
      } else if (!number(max) || j >= p_.size() || p_[j] != '}') {
        return false;
      }
    } else {
      return false;
    }
    if (min > COUNT_LIMIT || (max != INFINITE && max > COUNT_LIMIT)) throw Refused{};
    if (max < min) throw Refused{};
    i_ = j + 1;
    return true;
  }

  // A repeat at i_: true with its counts.
  bool repeat(std::uint32_t& min, std::uint32_t& max) {
    const char c = peek();
    if (c == '*') {
      min = 0, max = INFINITE;
    } else if (c == '+') {
      min = 1, max = INFINITE;
    } else if (c == '?') {
      min = 0, max = 1;
    } else if (c == '{') {
      return counted(min, max);
    } else {
      return false;
    }
    ++i_;
    return true;
  }

  Node sequence(Flags& f) {
    std::vector<Node> items;
    for (;;) {
      skip_blanks(f);
      if (at_end() || peek() == '|' || peek() == ')') break;
      std::uint32_t min = 0;
      std::uint32_t max = 0;
      if (repeat(min, max)) throw Refused{};  // a repeat of nothing
      bool repeatable = true;
      std::optional<Node> atom = this->atom(f, items, repeatable);
      if (!atom) continue;
      skip_blanks(f);
      if (repeat(min, max)) {
        if (!repeatable) throw Refused{};
        bool greedy = !f.U;
        if (peek() == '+') throw Refused{};  // possessive
        if (peek() == '?') {
          ++i_;
          greedy = !greedy;
        }
        skip_blanks(f);
        std::uint32_t again_min = 0;
        std::uint32_t again_max = 0;
        const std::size_t here = i_;
        if (repeat(again_min, again_max)) throw Refused{};
        i_ = here;
        Node r = make(Node::Kind::Repeat);
        r.min = min;
        r.max = max;
        r.greedy = greedy;
        r.kids.push_back(std::move(*atom));
        items.push_back(std::move(r));
      } else {
        items.push_back(std::move(*atom));
      }
    }
    if (items.size() == 1) return std::move(items.front());
    Node n = make(Node::Kind::Concat);
    n.kids = std::move(items);
    return n;
  }

  // One item; nothing for an item that matches nothing (a comment, a flag setting, an empty
  // quote). A quoted run leaves all but its last character in `items`.
  std::optional<Node> atom(Flags& f, std::vector<Node>& items, bool& repeatable) {
    const char c = peek();
    switch (c) {
      case '(':
        ++i_;
        return group(f);
      case '[':
        ++i_;
        return set_node(bracket(f));
      case '.': {
        ++i_;
        icu::UnicodeSet s(0, 0x10FFFF);
        if (!f.s) s.remove('\n');
        return set_node(s);
      }
      case '^':
        ++i_;
        repeatable = false;
        return assertion(f.m ? Assert::LineStart : Assert::TextStart);
      case '$':
        ++i_;
        repeatable = false;
        return assertion(f.m ? Assert::LineEnd : Assert::TextEnd);
      case '\\':
        return escape(f, items, repeatable);
      default:
        return literal(next_code_point(), f);
    }
  }

  std::optional<Node> escape(Flags& f, std::vector<Node>& items, bool& repeatable) {
    ++i_;  // the backslash
    if (at_end()) throw Refused{};
    const char e = peek();
    const auto assert_node = [&](Assert a) {
      ++i_;
      repeatable = false;
      return std::optional<Node>(assertion(a));
    };
    switch (e) {
      case 'b': return assert_node(Assert::WordBoundary);
      case 'B': return assert_node(Assert::NotWordBoundary);
      case 'A': return assert_node(Assert::TextStart);
      case 'z': return assert_node(Assert::TextEnd);
      case 'Z': return assert_node(Assert::EndBeforeNewline);
      case 'G': return assert_node(Assert::SearchStart);
      case 'Q': {
        ++i_;
        const std::size_t end = p_.find("\\E", i_);
        const std::size_t stop = end == std::string_view::npos ? p_.size() : end;
        std::optional<Node> last;
        while (i_ < stop) {
          if (last) items.push_back(std::move(*last));
          last = literal(next_code_point(), f);
        }
        i_ = end == std::string_view::npos ? p_.size() : end + 2;
        return last;
      }
      case 'E':
        ++i_;
        return std::nullopt;
      case 'R': {
        ++i_;
        Node crlf = make(Node::Kind::Concat);
        crlf.kids.push_back(set_node(icu::UnicodeSet('\r', '\r')));
        crlf.kids.push_back(set_node(icu::UnicodeSet('\n', '\n')));
        Node n = make(Node::Kind::Alt);
        n.kids.push_back(std::move(crlf));
        n.kids.push_back(set_node(vertical_space()));
        return n;
      }
      case 'N':
        if (p_.substr(i_ + 1, 3) != "{U+") {
          ++i_;
          icu::UnicodeSet s(0, 0x10FFFF);
          s.remove('\n');
          return set_node(s);
        }
        break;
      default:
        break;
    }
    icu::UnicodeSet set;
    if (class_escape(set, false)) return set_node(set);
    return literal(escaped_char(false), f);
  }

  // \d \D \s \S \w \W \h \H \v \V \p{..} \P{..} at i_ (after the backslash): true with its set.
  bool class_escape(icu::UnicodeSet& out, bool in_class) {
    (void)in_class;
    const char e = peek();
    switch (e) {
      case 'd': out = category_set(U_GC_ND_MASK); break;
      case 'D': out = negated(category_set(U_GC_ND_MASK)); break;
      case 's': out = property_set(UCHAR_WHITE_SPACE, 1); break;
      case 'S': out = negated(property_set(UCHAR_WHITE_SPACE, 1)); break;
      case 'w': out = word_unicode_set(); break;
      case 'W': out = negated(word_unicode_set()); break;
      case 'h': out = horizontal_space(); break;
      case 'H': out = negated(horizontal_space()); break;
      case 'v': out = vertical_space(); break;
      case 'V': out = negated(vertical_space()); break;
      case 'p':
      case 'P': {
        ++i_;
        bool negate = e == 'P';
        std::string_view name;
        if (peek() == '{') {
          const std::size_t end = p_.find('}', i_ + 1);
          if (end == std::string_view::npos) throw Refused{};
          name = p_.substr(i_ + 1, end - i_ - 1);
          i_ = end + 1;
          if (!name.empty() && name.front() == '^') {
            negate = !negate;
            name.remove_prefix(1);
          }
        } else {
          if (at_end()) throw Refused{};
          name = p_.substr(i_, 1);
          ++i_;
        }
        out = named_property(name);
        if (negate) out.complement();
        return true;
      }
      default:
        return false;
    }
    ++i_;
    return true;
  }

  // The code point of an escape at i_ (after the backslash) that stands for one character.
  char32_t escaped_char(bool in_class) {
    const char e = peek();
    ++i_;
    switch (e) {
      case 'a': return 7;
      case 'e': return 27;
      case 'f': return 12;
      case 'n': return 10;
      case 'r': return 13;
      case 't': return 9;
      case 'b':
        if (in_class) return 8;
        throw Refused{};
      case '0': {
        char32_t v = 0;
        for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k) v = v * 8 + static_cast<char32_t>(p_[i_++] - '0');
        return v;
      }
      case 'o': {
        if (peek() != '{') throw Refused{};
        ++i_;
        return braced_code_point(8);
      }
      case 'x': {
        if (peek() == '{') {
          ++i_;
          return braced_code_point(16);
        }
        char32_t v = 0;
        for (int k = 0; k < 2 && hex_value(peek()) >= 0; ++k) v = v * 16 + static_cast<char32_t>(hex_value(p_[i_++]));
        return v;
      }
      case 'c': {
        if (at_end()) throw Refused{};
        const char c = p_[i_++];
        if (c < 32 || c > 126) throw Refused{};
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return static_cast<char32_t>(upper ^ 0x40);
      }
      case 'N': {  // \N{U+hhhh}
        if (in_class || peek() != '{' || peek(1) != 'U' || peek(2) != '+') throw Refused{};
        i_ += 3;
        return braced_code_point(16);
      }
      default:
        break;
    }
    // Back-references, \g, \k, \K, \X, \C and every other letter or digit.
    if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || is_digit(e)) throw Refused{};
    --i_;
    return next_code_point();  // an escaped sign stands for itself
  }

  // The digits (octal or hexadecimal) up to a closing brace, as a code point.
  char32_t braced_code_point(int base) {
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (int d = hex_value(peek()); d >= 0 && d < base; d = hex_value(peek())) {
      v = std::min<std::uint64_t>(v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d), 0x110000);
      ++i_;
      ++digits;
    }
    if (peek() != '}' || digits == 0) throw Refused{};
    ++i_;
    return checked_code_point(v);
  }

  static char32_t checked_code_point(std::uint64_t v) {
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) throw Refused{};
    return static_cast<char32_t>(v);
  }

  // A bracketed class, i_ after its '['.
  icu::UnicodeSet bracket(const Flags& f) {
    if (p_.substr(i_, 5) == "[:<:]" || p_.substr(i_, 5) == "[:>:]") throw Refused{};  // word start and end
    bool negate = false;
    if (peek() == '^') {
      negate = true;
      ++i_;
    }
    icu::UnicodeSet literals;  // folded under (?i)
    icu::UnicodeSet others;    // classes and properties, as they stand
    bool first = true;
    for (;;) {
      if (at_end()) throw Refused{};
      if (!quoted_ && f.xx && (peek() == ' ' || peek() == '\t')) {
        ++i_;
        continue;
      }
      if (!quoted_ && peek() == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      icu::UnicodeSet item_set;
      bool is_set = false;
      std::optional<char32_t> lo = class_item(item_set, is_set);
      if (!lo && !is_set) continue;  // \E or an empty \Q\E
      if (is_set) {
        others.addAll(item_set);
        if (peek() == '-' && peek(1) != ']' && i_ + 1 < p_.size()) throw Refused{};  // a range from a class
        continue;
      }
      if (peek() == '-' && peek(1) != ']' && i_ + 1 < p_.size()) {
        const std::size_t dash = i_;
        ++i_;
        icu::UnicodeSet hi_set;
        bool hi_is_set = false;
        std::optional<char32_t> hi = class_item(hi_set, hi_is_set);
        if (hi_is_set) throw Refused{};
        if (!hi) {
          i_ = dash + 1;
          literals.add(static_cast<UChar32>(*lo));
          literals.add('-');
          continue;
        }
        if (*hi < *lo) throw Refused{};
        literals.add(static_cast<UChar32>(*lo), static_cast<UChar32>(*hi));
        continue;
      }
      literals.add(static_cast<UChar32>(*lo));
    }
    if (f.i) close_over_case(literals);
    literals.addAll(others);
    if (negate) literals.complement();
    return literals;
  }

  // One member of a bracketed class: a code point, or a set (is_set), or nothing (\E, \Q\E).
  std::optional<char32_t> class_item(icu::UnicodeSet& set, bool& is_set) {
    if (quoted_) {
      const std::size_t end = p_.find("\\E", i_);
      if (i_ == end) {
        i_ += 2;
        quoted_ = false;
        return std::nullopt;
      }
      return next_code_point();
    }
    const char c = peek();
    if (c == '[' && (peek(1) == ':' || peek(1) == '.' || peek(1) == '=')) {
      const char kind = peek(1);
      const std::size_t end = p_.find(std::string{kind, ']'}, i_ + 2);
      if (end != std::string_view::npos && p_.substr(i_ + 2, end - i_ - 2).find(']') == std::string_view::npos) {
        if (kind != ':') throw Refused{};  // collating elements
        std::string_view name = p_.substr(i_ + 2, end - i_ - 2);
        bool negate = false;
        if (!name.empty() && name.front() == '^') {
          negate = true;
          name.remove_prefix(1);
        }
        set = posix_class(name);
        if (negate) set.complement();
        is_set = true;
        i_ = end + 2;
        return std::nullopt;
      }
    }
    if (c != '\\') return next_code_point();
    ++i_;
    if (at_end()) throw Refused{};
    const char e = peek();
    if (e == 'Q') {
      ++i_;
      quoted_ = true;
      return class_item(set, is_set);
    }
    if (e == 'E') {
      ++i_;
      return std::nullopt;
    }
    if (e == 'N' || e == 'R' || e == 'X' || e == 'B') throw Refused{};
    if (class_escape(set, true)) {
      is_set = true;
      return std::nullopt;
    }
    return escaped_char(true);
  }

  std::string group_name(char close) {
    const std::size_t begin = i_;
    if (!is_name_start(peek())) throw Refused{};
    while (is_name_char(peek())) ++i_;
    if (peek() != close || i_ - begin > 32) throw Refused{};
    std::string name(p_.substr(begin, i_ - begin));
    ++i_;
    return name;
  }

  // A group, i_ after its '('.
  std::optional<Node> group(Flags& f) {
    Flags inner = f;
    bool capture = !f.n;
    std::string name;
    bool reset = false;
    if (peek() == '*') throw Refused{};  // verbs and start-of-pattern settings
    if (peek() == '?') {
      ++i_;
      const char q = peek();
      if (q == '#') {
        const std::size_t end = p_.find(')', i_);
        if (end == std::string_view::npos) throw Refused{};
        i_ = end + 1;
        return std::nullopt;
      }
      if (q == ':') {
        ++i_;
        capture = false;
      } else if (q == '|') {
        ++i_;
        capture = false;
        reset = true;
      } else if (q == '<' && peek(1) != '=' && peek(1) != '!') {
        ++i_;
        name = group_name('>');
        capture = true;
      } else if (q == 'P' && peek(1) == '<') {
        i_ += 2;
        name = group_name('>');
        capture = true;
      } else if (q == '\'') {
        ++i_;
        name = group_name('\'');
        capture = true;
      } else {
        // Flags: (?imnsxJU-imnsxJU) for the rest of the group, (?flags:...) for a group.
        bool on = true;
        bool first_letter = true;
        while (!at_end()) {
          const char l = peek();
          if (l == ')' || l == ':') break;
          const bool was_first = first_letter;
          first_letter = false;
          ++i_;
          switch (l) {
            case '-':
              if (!on) throw Refused{};
              on = false;
              break;
            case '^':
              if (!was_first) throw Refused{};
              inner.i = inner.m = inner.s = inner.x = inner.xx = inner.U = inner.n = false;
              break;
            case 'i': inner.i = on; break;
            case 'm': inner.m = on; break;
            case 's': inner.s = on; break;
            case 'U': inner.U = on; break;
            case 'n': inner.n = on; break;
            case 'J': inner.J = on; break;
            case 'x':
              if (peek() == 'x') {
                ++i_;
                inner.x = inner.xx = on;
              } else {
                inner.x = on;
                if (!on) inner.xx = false;
              }
              break;
            default:
              throw Refused{};  // look-around, atomic groups, recursion, conditions, callouts...
          }
        }
        if (at_end()) throw Refused{};
        if (peek() == ')') {
          ++i_;
          f = inner;
          return std::nullopt;
        }
        ++i_;  // ':'
        capture = false;
      }
    }
    if (++depth_ > NESTING_LIMIT) throw Refused{};
    Node n = make(Node::Kind::Group);
    if (capture) {
      n.group = ++groups_;
      n.kind = Node::Kind::Group;
      if (!name.empty()) {
        for (const auto& [other, number] : names_) {
          if (other == name && number != n.group && !inner.J) throw Refused{};
        }
        names_.emplace_back(name, n.group);
      }
    } else {
      n.group = 0;
    }
    BranchReset branch_reset{groups_, groups_};
    n.kids.push_back(alternation(inner, reset ? &branch_reset : nullptr));
    if (peek() != ')') throw Refused{};
    ++i_;
    --depth_;
    if (!capture) return std::move(n.kids.front());
    return n;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  Flags top_;
  std::uint32_t groups_ = 0;
  std::size_t depth_ = 0;
  bool quoted_ = false;
  bool uses_word_ = false;
  bool uses_lines_ = false;
  bool uses_final_line_feed_ = false;
  bool uses_search_start_ = false;
  std::vector<std::pair<std::string, std::uint32_t>> names_;
  std::vector<icu::UnicodeSet> sets_;
  std::unordered_map<int32_t, std::vector<std::uint32_t>> set_index_;
};

// ---- Programs ----

// Whether a node can match the empty text.
bool nullable(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Empty:
    case Node::Kind::Assert: return true;
    case Node::Kind::Set: return false;
    case Node::Kind::Group: return nullable(n.kids.front());
    case Node::Kind::Concat:
      return std::all_of(n.kids.begin(), n.kids.end(), [](const Node& k) { return nullable(k); });
    case Node::Kind::Alt:
      return std::any_of(n.kids.begin(), n.kids.end(), [](const Node& k) { return nullable(k); });
    case Node::Kind::Repeat: return n.min == 0 || nullable(n.kids.front());
  }
  return true;
}

// Whether a node can match only the empty text: it holds no step.
bool only_empty(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Empty:
    case Node::Kind::Assert: return true;
    case Node::Kind::Set: return false;
    case Node::Kind::Group: return only_empty(n.kids.front());
    case Node::Kind::Concat:
    case Node::Kind::Alt:
      return std::all_of(n.kids.begin(), n.kids.end(), [](const Node& k) { return only_empty(k); });
    case Node::Kind::Repeat: return n.max == 0 || only_empty(n.kids.front());
  }
  return false;
}

// How many instructions the emitter writes for a node in the forward program, saturating (at most:
// a repeat of what can only match nothing is written once).
std::uint64_t size_of(const Node& n) {
  const auto times = [](std::uint64_t a, std::uint64_t b) { return b != 0 && a > SATURATED / b ? SATURATED : a * b; };
  switch (n.kind) {
    case Node::Kind::Empty: return 0;
    case Node::Kind::Set:
    case Node::Kind::Assert: return 1;
    case Node::Kind::Group: return std::min(SATURATED, size_of(n.kids.front()) + 2);
    case Node::Kind::Concat:
    case Node::Kind::Alt: {
      std::uint64_t total = n.kind == Node::Kind::Alt ? n.kids.size() - 1 : 0;
      for (const Node& k : n.kids) total = std::min(SATURATED, total + size_of(k));
      return total;
    }
    case Node::Kind::Repeat: {
      const std::uint64_t body = size_of(n.kids.front());
      const std::uint64_t before = n.min == 0 ? 0 : n.min - 1;  // the copies before the loop
      std::uint64_t total = 0;
      if (n.max == INFINITE && nullable(n.kids.front())) {
        total = 2 + times(body, 2) + times(body, before);
      } else if (n.max == INFINITE) {
        total = 2 + body + times(body, before);
      } else {
        total = times(body + 1, n.max - n.min) + times(body, n.min);
      }
      return std::min(SATURATED, total);
    }
  }
  return SATURATED;
}

class Emitter {
 public:
  Emitter(Program& program, bool backward) : prog_(program), backward_(backward) {}

  std::uint32_t add(Op op, std::uint32_t next, std::uint32_t arg = 0, Assert a = Assert::TextStart) {
    Inst inst;
    inst.op = op;
    inst.next = next;
    inst.arg = arg;
    inst.assertion = a;
    prog_.insts.push_back(inst);
    return static_cast<std::uint32_t>(prog_.insts.size() - 1);
  }

  // Whether a loop's body was written twice, leaving instructions that no way reaches.
  bool wrote_twice() const { return wrote_twice_; }

  // The instructions of `n`, going on to `next`; returns where they begin.
  std::uint32_t emit(const Node& n, std::uint32_t next) {
    switch (n.kind) {
      case Node::Kind::Empty: return next;
      case Node::Kind::Set: return add(Op::Set, next, n.set);
      case Node::Kind::Assert: return add(Op::Assert, next, 0, n.assertion);
      case Node::Kind::Group: {
        if (backward_) return emit(n.kids.front(), next);
        const std::uint32_t close = add(Op::Save, next, 2 * n.group + 1);
        const std::uint32_t body = emit(n.kids.front(), close);
        return add(Op::Save, body, 2 * n.group);
      }
      case Node::Kind::Concat: {
        std::uint32_t at = next;
        if (backward_) {
          for (const Node& k : n.kids) at = emit(k, at);
        } else {
          for (auto k = n.kids.rbegin(); k != n.kids.rend(); ++k) at = emit(*k, at);
        }
        return at;
      }
      case Node::Kind::Alt: {
        // Split(first, Split(second, ... last)), each alternative jumping on to next.
        std::uint32_t at = emit(n.kids.back(), next);
        for (std::size_t k = n.kids.size() - 1; k-- > 0;) {
          const std::uint32_t alt = emit(n.kids[k], next);
          at = add(Op::Split, alt, at);
        }
        return at;
      }
      case Node::Kind::Repeat: return emit_repeat(n, next);
    }
    return next;
  }

 private:
  std::uint32_t split(std::uint32_t preferred, std::uint32_t other) { return add(Op::Split, preferred, other); }

  std::uint32_t emit_repeat(const Node& n, std::uint32_t next) {
    const Node& body = n.kids.front();
    if (only_empty(body)) {
      // Every copy of a body that can only match nothing stands at the same place and, what follows
      // being the same whatever it chose, takes the way the first copy takes: one copy does what any
      // number do. Lazy with none needed, the copies are never the preferred way.
      if (n.max == 0 || (n.min == 0 && !n.greedy)) return next;
      const std::uint32_t entry = emit(body, next);
      return n.min == 0 ? split(entry, next) : entry;
    }
    std::uint32_t at = next;
    std::uint32_t mandatory = n.min;
    if (n.max == INFINITE && nullable(body)) {
      // An iteration that matches nothing ends the loop, going on after it with what that
      // iteration captured. The body is written twice: copy A for an iteration that has not stepped
      // over a character yet, whose end goes on after the loop, and copy B, the same instructions
      // for the rest of that iteration once a step was taken, whose end may loop again. Every step
      // of copy A goes on in copy B. L: split(A, out); A ...; B ...; E: split(L, out).
      wrote_twice_ = true;
      const std::uint32_t again = split(0, 0);
      const auto b_begin = static_cast<std::uint32_t>(prog_.insts.size());
      emit(body, again);
      const std::uint32_t loop = split(0, 0);
      const auto a_begin = static_cast<std::uint32_t>(prog_.insts.size());
      const std::uint32_t entry = emit(body, next);
      const auto a_end = static_cast<std::uint32_t>(prog_.insts.size());
      for (std::uint32_t pc = a_begin; pc < a_end; ++pc) {
        Inst& inst = prog_.insts[pc];
        if (inst.op != Op::Set) continue;
        if (inst.next >= a_begin && inst.next < a_end) {
          inst.next = inst.next - a_begin + b_begin;
        } else if (inst.next == next) {
          inst.next = again;
        }
      }
      prog_.insts[again].next = n.greedy ? loop : next;
      prog_.insts[again].arg = n.greedy ? next : loop;
      prog_.insts[loop].next = n.greedy ? entry : next;
      prog_.insts[loop].arg = n.greedy ? next : entry;
      if (n.min == 0) {
        at = loop;
      } else {
        at = entry;  // x{n,}: n - 1 copies, then x+ (the loop entered at copy A)
        mandatory = n.min - 1;
      }
    } else if (n.max == INFINITE) {
      // The loop: L: split(body, out); body; split(L, out).
      const std::uint32_t loop = split(0, 0);
      const std::uint32_t back = n.greedy ? split(loop, next) : split(next, loop);
      const std::uint32_t entry = emit(body, back);
      prog_.insts[loop].next = n.greedy ? entry : next;
      prog_.insts[loop].arg = n.greedy ? next : entry;
      if (n.min == 0) {
        at = loop;
      } else {
        at = entry;  // x{n,}: n - 1 copies, then x+ (the loop entered at its body)
        mandatory = n.min - 1;
      }
    } else {
      for (std::uint32_t k = n.min; k < n.max; ++k) {
        const std::uint32_t entry = emit(body, at);
        at = n.greedy ? split(entry, next) : split(next, entry);
      }
    }
    for (std::uint32_t k = 0; k < mandatory; ++k) at = emit(body, at);
    return at;
  }

  Program& prog_;
  bool backward_;
  bool wrote_twice_ = false;
};

// The classes of code points that no set of the pattern (nor \b's words, nor (?m)'s line feed)
// tells apart: every interval between two range ends gets the signature of the sets holding it.
// With `final_line_feed` (\Z), one more class: a line feed that ends the text.
Alphabet build_alphabet(const std::vector<CodeSet>& sets, bool word, bool lines, bool final_line_feed) {
  struct Event {
    char32_t at;
    std::uint32_t set;
  };
  std::vector<std::vector<std::pair<char32_t, char32_t>>> all;
  all.reserve(sets.size() + 2);
  for (const CodeSet& s : sets) {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    for (char32_t c = 0; c < 128; ++c) {
      if (!s.contains(c)) continue;
      if (!ranges.empty() && ranges.back().second + 1 == c) {
        ranges.back().second = c;
      } else {
        ranges.emplace_back(c, c);
      }
    }
    for (const auto& r : s.ranges) {
      if (!ranges.empty() && ranges.back().second + 1 == r.first) {
        ranges.back().second = r.second;
      } else {
        ranges.push_back(r);
      }
    }
    all.push_back(std::move(ranges));
  }
  const std::size_t word_index = all.size();
  {
    const icu::UnicodeSet& w = word_unicode_set();
    std::vector<std::pair<char32_t, char32_t>> ranges;
    if (word) {
      for (int32_t r = 0; r < w.getRangeCount(); ++r)
        ranges.emplace_back(static_cast<char32_t>(w.getRangeStart(r)), static_cast<char32_t>(w.getRangeEnd(r)));
    }
    all.push_back(std::move(ranges));
  }
  const std::size_t line_index = all.size();
  all.push_back(lines ? std::vector<std::pair<char32_t, char32_t>>{{'\n', '\n'}}
                      : std::vector<std::pair<char32_t, char32_t>>{});

  std::vector<Event> events;
  for (std::uint32_t k = 0; k < all.size(); ++k) {
    for (const auto& r : all[k]) {
      events.push_back({r.first, k});
      if (r.second < 0x10FFFF) events.push_back({r.second + 1, k});
    }
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  const auto key = [](std::uint32_t k, int half) {
    std::uint64_t z = (std::uint64_t(k) << 1 | static_cast<std::uint64_t>(half)) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const { return p.first ^ (p.second * 31); }
  };
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t, PairHash> classes;
  Alphabet out;
  std::pair<std::uint64_t, std::uint64_t> signature{0, 0};
  bool in_word = false;
  bool in_line = false;
  const auto class_of = [&](char32_t sample) {
    auto [it, added] = classes.emplace(signature, out.count);
    if (added) {
      ++out.count;
      out.sample.push_back(sample);
      out.traits.push_back(static_cast<std::uint8_t>((in_word ? WORD_CHAR : 0) | (in_line ? LINE_FEED : 0)));
    }
    return it->second;
  };
  std::size_t e = 0;
  char32_t at = 0;
  std::vector<std::pair<char32_t, std::uint32_t>> intervals;
  while (at <= 0x10FFFF) {
    while (e < events.size() && events[e].at == at) {
      signature.first ^= key(events[e].set, 0);
      signature.second ^= key(events[e].set, 1);
      if (events[e].set == word_index) in_word = !in_word;
      if (events[e].set == line_index) in_line = !in_line;
      ++e;
    }
    const char32_t end = e < events.size() ? events[e].at : 0x110000;
    intervals.emplace_back(at, class_of(at));
    at = end;
  }
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    const char32_t start = intervals[k].first;
    const std::uint32_t id = intervals[k].second;
    const char32_t stop = k + 1 < intervals.size() ? intervals[k + 1].first : char32_t(0x110000);
    for (char32_t c = start; c < stop && c < 128; ++c) out.ascii[c] = id;
    if (stop > 128) {
      out.starts.push_back(std::max<char32_t>(start, 128));
      out.interval.push_back(id);
    }
  }
  if (final_line_feed) {
    out.final_line_feed = out.count++;
    out.sample.push_back('\n');
    out.traits.push_back(static_cast<std::uint8_t>(out.traits[out.ascii[std::size_t{'\n'}]] | FINAL_LINE_FEED));
  }
  return out;
}

// The text a node stands for, where it stands for one literal text alone.
bool literal_text(const Node& n, const std::vector<CodeSet>& sets, std::string& out) {
  if (n.kind == Node::Kind::Empty) return true;
  if (n.kind == Node::Kind::Concat) {
    for (const Node& k : n.kids) {
      if (!literal_text(k, sets, out)) return false;
    }
    return true;
  }
  if (n.kind == Node::Kind::Repeat && n.min == n.max) {
    std::string once;
    if (!literal_text(n.kids.front(), sets, once)) return false;
    if (once.size() * n.min > MAX_LITERAL_BYTES) return false;
    for (std::uint32_t k = 0; k < n.min; ++k) out += once;
    return out.size() <= MAX_LITERAL_BYTES;
  }
  if (n.kind != Node::Kind::Set) return false;
  const CodeSet& s = sets[n.set];
  const int ascii = __builtin_popcountll(s.ascii[0]) + __builtin_popcountll(s.ascii[1]);
  if (ascii == 1 && s.ranges.empty()) {
    for (char32_t c = 0; c < 128; ++c) {
      if (s.contains(c)) core::append_utf8(out, c);
    }
    return true;
  }
  if (ascii == 0 && s.ranges.size() == 1 && s.ranges[0].first == s.ranges[0].second) {
    core::append_utf8(out, s.ranges[0].first);
    return true;
  }
  return false;
}

// Whether every way from the program's start meets \A, ^ or \G before a step or the match.
bool anchored_at_start(const Program& program) {
  std::vector<bool> seen(program.insts.size(), false);
  std::vector<std::uint32_t> stack{program.start};
  while (!stack.empty()) {
    const std::uint32_t pc = stack.back();
    stack.pop_back();
    if (seen[pc]) continue;
    seen[pc] = true;
    const Inst& inst = program.insts[pc];
    switch (inst.op) {
      case Op::Set:
      case Op::Match: return false;
      case Op::Split:
        stack.push_back(inst.arg);
        stack.push_back(inst.next);
        break;
      case Op::Jump:
      case Op::Save: stack.push_back(inst.next); break;
      case Op::Assert:
        if (inst.assertion != Assert::TextStart && inst.assertion != Assert::SearchStart) stack.push_back(inst.next);
        break;
    }
  }
  return true;
}

// Drops the instructions that no way from the start reaches, keeping the order of the rest: a loop
// whose body can match nothing writes the body twice, and of its copy for the rest of an iteration,
// whatever comes before the body's first step is never reached (most of a program such as
// (?:(?:x|||){1000}a|b)*).
void drop_unreached(Program& program) {
  const std::size_t n = program.insts.size();
  std::vector<std::uint32_t> index(n, 0);  // 1 + the new index of each instruction reached
  std::vector<std::uint32_t> stack{program.start};
  index[program.start] = 1;
  while (!stack.empty()) {
    const Inst& inst = program.insts[stack.back()];
    stack.pop_back();
    each_next(inst, [&](std::uint32_t to) {
      if (index[to] != 0) return;
      index[to] = 1;
      stack.push_back(to);
    });
  }
  std::uint32_t kept = 0;
  for (std::uint32_t& k : index)
    if (k != 0) k = ++kept;
  if (kept == n) return;
  std::vector<Inst> insts;
  insts.reserve(kept);
  for (std::size_t pc = 0; pc < n; ++pc) {
    if (index[pc] == 0) continue;
    Inst inst = program.insts[pc];
    if (inst.op != Op::Match) inst.next = index[inst.next] - 1;
    if (inst.op == Op::Split) inst.arg = index[inst.arg] - 1;
    insts.push_back(inst);
  }
  program.insts = std::move(insts);
  program.start = index[program.start] - 1;
}

// The fewest characters a match still reads from each instruction (Regex::NO_MATCH where none can be
// reached). The program is written from its end, so an instruction goes on to ones written before
// it but where a loop goes back: passes in the order written, until one changes nothing, settle it
// (a pass more for each loop a shortest way goes around). Past a few passes, a search from the
// instructions that lead to a match settles it, each step one more, by a queue of two ends.
std::vector<std::uint32_t> fewest_left(const Program& program) {
  const std::size_t n = program.insts.size();
  std::vector<std::uint32_t> fewest(n, Regex::NO_MATCH);
  const auto step = [](std::uint32_t d) { return d == Regex::NO_MATCH ? d : d + 1; };
  for (int pass = 0; pass < 8; ++pass) {
    bool changed = false;
    bool back = false;  // a way goes on to an instruction written after it
    for (std::size_t pc = 0; pc < n; ++pc) {
      const Inst& inst = program.insts[pc];
      std::uint32_t d = 0;
      switch (inst.op) {
        case Op::Match: d = 0; break;
        case Op::Set: d = step(fewest[inst.next]); break;
        case Op::Split:
          d = std::min(fewest[inst.next], fewest[inst.arg]);
          back = back || inst.arg > pc;
          break;
        case Op::Jump:
        case Op::Save:
        case Op::Assert: d = fewest[inst.next]; break;
      }
      back = back || (inst.op != Op::Match && inst.next > pc);
      if (d < fewest[pc]) {
        fewest[pc] = d;
        changed = true;
      }
    }
    if (!changed || !back) return fewest;
  }
  const Reverse reverse = reverse_of(program);
  std::fill(fewest.begin(), fewest.end(), Regex::NO_MATCH);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t pc = 0; pc < n; ++pc) {
    if (program.insts[pc].op != Op::Match) continue;
    fewest[pc] = 0;
    queue.push_back(pc);
  }
  while (!queue.empty()) {
    const std::uint32_t pc = queue.front();
    queue.pop_front();
    for (std::uint32_t k = reverse.first[pc]; k < reverse.first[pc + 1]; ++k) {
      const std::uint32_t before = reverse.preds[k];
      if (fewest[pc] >= fewest[before]) continue;
      fewest[before] = fewest[pc];
      queue.push_front(before);
    }
    for (std::uint32_t k = reverse.step_first[pc]; k < reverse.step_first[pc + 1]; ++k) {
      const std::uint32_t before = reverse.step_preds[k];
      if (fewest[pc] + 1 >= fewest[before]) continue;
      fewest[before] = fewest[pc] + 1;
      queue.push_back(before);
    }
  }
  return fewest;
}

}  // namespace regex_compile_detail

Reverse reverse_of(const Program& prog) {
  const std::size_t n = prog.insts.size();
  Reverse r;
  r.first.assign(n + 1, 0);
  r.step_first.assign(n + 1, 0);
  for (std::uint32_t pc = 0; pc < n; ++pc) {
    each_next_without_step(prog.insts[pc], [&](std::uint32_t to) { ++r.first[to + 1]; });
    if (prog.insts[pc].op == Op::Set) ++r.step_first[prog.insts[pc].next + 1];
  }
  for (std::size_t k = 0; k < n; ++k) {
    r.first[k + 1] += r.first[k];
    r.step_first[k + 1] += r.step_first[k];
  }
  r.preds.resize(r.first[n]);
  r.step_preds.resize(r.step_first[n]);
  std::vector<std::uint32_t> at(r.first.begin(), r.first.end() - 1);
  std::vector<std::uint32_t> step_at(r.step_first.begin(), r.step_first.end() - 1);
  for (std::uint32_t pc = 0; pc < n; ++pc) {
    each_next_without_step(prog.insts[pc], [&](std::uint32_t to) { r.preds[at[to]++] = pc; });
    if (prog.insts[pc].op == Op::Set) r.step_preds[step_at[prog.insts[pc].next]++] = pc;
  }
  return r;
}

std::uint32_t Alphabet::of(char32_t c) const {
  if (c < 128) return ascii[c];
  const auto it = std::upper_bound(starts.begin(), starts.end(), c);
  return interval[static_cast<std::size_t>(it - starts.begin()) - 1];
}

bool is_word_char(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return regex_compile_detail::word_unicode_set().contains(static_cast<UChar32>(c));
}

std::optional<Regex> compile(std::string_view pattern, bool case_insensitive) {
  using namespace regex_compile_detail;
  try {
    Parser parser(pattern, case_insensitive);
    const Node root = parser.parse();
    Regex regex;
    regex.groups = parser.groups();
    regex.names = parser.take_names();
    regex.search_start = parser.uses_search_start();
    std::size_t set_bytes = 0;
    for (const icu::UnicodeSet& s : parser.take_sets()) {
      regex.sets.push_back(to_code_set(s));
      set_bytes += sizeof(CodeSet) + regex.sets.back().ranges.size() * sizeof(regex.sets.back().ranges[0]);
    }
    const std::uint64_t estimate = size_of(root) + 4;
    if (estimate * sizeof(Inst) + set_bytes > PROGRAM_BYTES) return std::nullopt;
    bool twice = false;
    {
      Emitter emitter(regex.forward, false);
      const std::uint32_t match = emitter.add(Op::Match, 0);
      const std::uint32_t end = emitter.add(Op::Save, match, 1);
      const std::uint32_t body = emitter.emit(root, end);
      regex.forward.start = emitter.add(Op::Save, body, 0);
      twice = emitter.wrote_twice();
    }
    // The limit counts every instruction written, those no way reaches too.
    regex.bytes = regex.forward.insts.size() * sizeof(Inst) + set_bytes;
    if (regex.bytes > PROGRAM_BYTES) return std::nullopt;
    if (twice) drop_unreached(regex.forward);
    regex.anchored = anchored_at_start(regex.forward);
    for (const Inst& inst : regex.forward.insts) regex.steps += inst.op == Op::Set ? 1 : 0;
    {
      Emitter emitter(regex.backward, true);
      const std::uint32_t match = emitter.add(Op::Match, 0);
      regex.backward.start = emitter.emit(root, match);
    }
    if (twice) drop_unreached(regex.backward);
    if (std::string text; regex.groups == 0 && literal_text(root, regex.sets, text)) {
      // The failure function: for each prefix, the longest proper prefix that is also its suffix.
      std::vector<std::uint32_t> failure(text.size() + 1, 0);
      std::uint32_t k = 0;
      for (std::size_t i = 1; i < text.size(); ++i) {
        while (k > 0 && text[i] != text[k]) k = failure[k];
        if (text[i] == text[k]) ++k;
        failure[i + 1] = k;
      }
      regex.literal_failure = std::move(failure);
      regex.literal = std::move(text);
      regex.bytes += regex.literal_failure.size() * sizeof(std::uint32_t) + regex.literal->size();
    }
    // A literal text is searched for as such; a program that reads few characters has little to drop.
    if (!regex.literal && regex.steps >= FEWEST_LEFT_WORTH) {
      std::vector<std::uint32_t> fewest = fewest_left(regex.forward);
      std::uint32_t most = 0;
      for (const std::uint32_t d : fewest)
        if (d != Regex::NO_MATCH) most = std::max(most, d);
      if (most >= FEWEST_LEFT_WORTH) {
        regex.fewest_left = std::move(fewest);
        regex.bytes += regex.fewest_left.size() * sizeof(std::uint32_t);
      }
    }
    regex.alphabet =
        build_alphabet(regex.sets, parser.uses_word(), parser.uses_lines(), parser.uses_final_line_feed());
    return regex;
  } catch (const Refused&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::functions::regex
