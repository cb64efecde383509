// The regular-expression functions' side of the engine: compiling through a per-thread cache, the
// searches of one call, the find-all loop and the replacement-template expander.

#include "functions/text_regex.hpp"

#include <algorithm>
#include <list>
#include <map>
#include <thread>
#include <utility>

#include "core/text.hpp"
#include "functions/regex_engine.hpp"

namespace quorvel::functions {

struct CompiledRegex {
  regex::Regex engine;
  // The engine's scratch, for the thread that compiled it (through whose cache it is found again).
  mutable regex::Scratch scratch;
  std::thread::id owner = std::this_thread::get_id();

  regex::Scratch* scratch_here() const { return owner == std::this_thread::get_id() ? &scratch : nullptr; }
};

namespace {

constexpr std::size_t CACHE_ENTRIES = 64;
constexpr std::size_t CACHE_BYTES = 16 << 20;
constexpr std::size_t LONGEST_RESULT_BYTES = 4 * 32'767;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t char_length_at(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  core::decode_utf8(text, next);
  return next - pos;
}

struct CacheKey {
  std::string pattern;
  bool fold;
};

// A pattern as a call gives it, looked up without copying it.
struct CacheProbe {
  std::string_view pattern;
  bool fold;
};

struct CacheOrder {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return a.fold != b.fold ? a.fold < b.fold : std::string_view(a.pattern) < std::string_view(b.pattern);
  }
};

// The compiled patterns this thread used last, most recent first: at most CACHE_ENTRIES of them and
// CACHE_BYTES of programs.
class RegexCache {
 public:
  SharedRegex find(const CacheProbe& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(CacheKey key, SharedRegex regex) {
    if (regex->engine.bytes > CACHE_BYTES) return;
    bytes_ += regex->engine.bytes;
    order_.emplace_front(key, std::move(regex));
    index_[std::move(key)] = order_.begin();
    while (order_.size() > CACHE_ENTRIES || bytes_ > CACHE_BYTES) {
      bytes_ -= order_.back().second->engine.bytes;
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  std::list<std::pair<CacheKey, SharedRegex>> order_;
  std::map<CacheKey, std::list<std::pair<CacheKey, SharedRegex>>::iterator, CacheOrder> index_;
  std::size_t bytes_ = 0;
};

}  // namespace

ArgResult<SharedRegex> compile_regex(std::string_view pattern, bool case_insensitive) {
  if (pattern.size() > MAX_PATTERN_BYTES) return Err{ErrorKind::Value};
  thread_local RegexCache cache;
  if (SharedRegex hit = cache.find(CacheProbe{pattern, case_insensitive})) return hit;
  std::optional<regex::Regex> engine = regex::compile(pattern, case_insensitive);
  if (!engine) return Err{ErrorKind::Value};
  auto compiled = std::make_shared<CompiledRegex>();
  compiled->engine = std::move(*engine);
  SharedRegex shared = std::move(compiled);
  cache.put(CacheKey{std::string(pattern), case_insensitive}, shared);
  return shared;
}

namespace {

// The text of every group of a match, from its slots.
void take_groups(std::string_view text, const std::vector<std::size_t>& slots, RegexMatch& out) {
  out.clear();
  for (std::size_t g = 0; g + 1 < slots.size(); g += 2) {
    if (slots[g] == regex::UNSET || slots[g + 1] == regex::UNSET || slots[g] > slots[g + 1]) {
      out.emplace_back();
    } else {
      out.push_back(text.substr(slots[g], slots[g + 1] - slots[g]));
    }
  }
}

// Calls visit(match, from) for each successive match (found by a search from `from`) until it
// returns false or `limit` are seen. With `groups` false, a match holds group 0 alone.
template <class Visit>
void for_each_match(const CompiledRegex& regex, std::string_view text, std::size_t limit, bool groups,
                    Visit&& visit) {
  regex::Searcher searcher(regex.engine, text, regex.scratch_here());
  std::size_t from = 0;
  // Where the previous match was empty (npos: it was not); an empty match right after a longer one
  // counts.
  std::size_t last_empty = std::string_view::npos;
  std::size_t seen = 0;
  RegexMatch match;
  std::vector<std::size_t> slots;
  while (seen < limit && from <= text.size()) {
    const std::optional<regex::Span> span = searcher.find(from);
    if (!span) break;
    if (span->start == span->end && span->start == last_empty) {
      // The same empty match again: try again one character on.
      if (span->start >= text.size()) break;
      from = span->start + char_length_at(text, span->start);
      continue;
    }
    ++seen;
    if (groups) {
      searcher.groups(from, *span, slots);
      take_groups(text, slots, match);
    } else {
      match.assign(1, text.substr(span->start, span->end - span->start));
    }
    if (!visit(match, from)) break;
    last_empty = span->start == span->end ? span->end : std::string_view::npos;
    from = span->end;
  }
}

// An empty text still needs a place for its spans to point at.
std::string_view subject(std::string_view text) { return text.data() != nullptr ? text : std::string_view("", 0); }

// Whether a rewritten template inserts any group but the whole match.
bool inserts_groups(std::string_view rewritten) {
  for (std::size_t i = 0; i + 1 < rewritten.size(); ++i) {
    if (rewritten[i] != '$') continue;
    if (rewritten[i + 1] == '$') {
      ++i;
      continue;
    }
    if (rewritten.substr(i, 4) == "${0}") continue;
    return true;
  }
  return false;
}

}  // namespace

ArgResult<bool> regex_test(const CompiledRegex& regex, std::string_view text) {
  text = subject(text);
  return regex::Searcher(regex.engine, text, regex.scratch_here()).exists(0);
}

ArgResult<std::optional<RegexMatch>> regex_first(const CompiledRegex& regex, std::string_view text) {
  text = subject(text);
  regex::Searcher searcher(regex.engine, text, regex.scratch_here());
  const std::optional<regex::Span> span = searcher.find(0);
  if (!span) return std::optional<RegexMatch>();
  std::vector<std::size_t> slots;
  searcher.groups(0, *span, slots);
  RegexMatch match;
  take_groups(text, slots, match);
  return std::optional<RegexMatch>(std::move(match));
}

ArgResult<std::vector<RegexMatch>> regex_all(const CompiledRegex& regex, std::string_view text, std::size_t limit) {
  text = subject(text);
  std::vector<RegexMatch> out;
  for_each_match(regex, text, limit, true, [&](const RegexMatch& m, std::size_t) {
    out.push_back(m);
    return true;
  });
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
  std::optional<std::size_t> found;
  for (const auto& [other, number] : regex.engine.names) {
    if (other != name) continue;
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
  const bool groups = inserts_groups(rewritten);
  const auto offset = [&](std::string_view piece) { return static_cast<std::size_t>(piece.data() - text.data()); };
  std::string out;
  if (occurrence == 0) {
    std::size_t copied = 0;
    bool too_long = false;
    for_each_match(regex, text, ~std::size_t(0), groups, [&](const RegexMatch& m, std::size_t) {
      out.append(text.substr(copied, offset(m[0]) - copied));
      expand_template(regex, rewritten, m, out);
      copied = offset(m[0]) + m[0].size();
      too_long = out.size() > LONGEST_RESULT_BYTES;
      return !too_long;
    });
    if (too_long) return Err{ErrorKind::Value};
    out.append(text.substr(copied));
    return out;
  }
  // Each match's whole text and where its search began.
  std::vector<std::pair<std::string_view, std::size_t>> matches;
  for_each_match(regex, text, ~std::size_t(0), false, [&](const RegexMatch& m, std::size_t from) {
    matches.emplace_back(m[0], from);
    return true;
  });
  const auto count = static_cast<std::int64_t>(matches.size());
  const std::int64_t index = occurrence > 0 ? occurrence - 1 : count + occurrence;
  if (index < 0 || index >= count) return std::string(text);
  const auto [whole, from] = matches[static_cast<std::size_t>(index)];
  RegexMatch chosen{whole};
  if (groups) {
    regex::Searcher searcher(regex.engine, text, regex.scratch_here());
    const std::size_t start = offset(chosen[0]);
    std::vector<std::size_t> slots;
    searcher.groups(from, {start, start + chosen[0].size()}, slots);
    take_groups(text, slots, chosen);
  }
  out.append(text.substr(0, offset(chosen[0])));
  expand_template(regex, rewritten, chosen, out);
  out.append(text.substr(offset(chosen[0]) + chosen[0].size()));
  return out;
}

}  // namespace quorvel::functions
