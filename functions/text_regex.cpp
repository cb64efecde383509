// The regular-expression machinery of the text functions: our pre-processor in front of RE2, the
// compile options and per-thread cache, the find-all loop and the replacement-template expander.

#include "functions/text_regex.hpp"

#include <re2/re2.h>
#include <unicode/uniset.h>

#include <list>
#include <map>
#include <utility>

#include "core/text.hpp"

namespace quorvel::functions {

namespace {

constexpr std::int64_t REGEX_MEMORY = 8 << 20;  // compiled program and lazy automaton, 4 MiB each
constexpr std::size_t CACHE_ENTRIES = 64;
constexpr std::size_t LONGEST_RESULT_BYTES = 4 * 32'767;

// The code point ranges of a Unicode set, written as the inside of an RE2 class (surrogates left
// out, since UTF-8 text cannot hold them).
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

// The inside of the class for \d \D \w \W \s \S.
const std::string& perl_class(char letter) {
  static const std::string digit = class_ranges(u"[\\p{Nd}]");
  static const std::string not_digit = class_ranges(u"[^\\p{Nd}]");
  static const std::string word = class_ranges(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200C\\u200D]");
  static const std::string not_word = class_ranges(u"[^\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200C\\u200D]");
  static const std::string space = class_ranges(u"[\\p{White_Space}]");
  static const std::string not_space = class_ranges(u"[^\\p{White_Space}]");
  switch (letter) {
    case 'd': return digit;
    case 'D': return not_digit;
    case 'w': return word;
    case 'W': return not_word;
    case 's': return space;
    default: return not_space;
  }
}

bool is_flag_letter(char c) { return c == 'i' || c == 'm' || c == 's' || c == 'x' || c == 'U' || c == '-'; }

std::size_t char_length_at(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  core::decode_utf8(text, next);
  return next - pos;
}

}  // namespace

ArgResult<std::string> preprocess_pattern(std::string_view p) {
  if (p.size() > MAX_PATTERN_BYTES) return Err{ErrorKind::Value};
  std::string out;
  out.reserve(p.size());
  bool in_class = false;
  std::size_t depth = 0;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) return Err{ErrorKind::Value};
      const char e = p[i + 1];
      if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S') {
        if (in_class) {
          out += perl_class(e);
        } else {
          out += '[';
          out += perl_class(e);
          out += ']';
        }
        i += 2;
        continue;
      }
      if ((e >= '1' && e <= '9') || e == 'k' || e == 'g') return Err{ErrorKind::Value};  // back-references
      if (e == 'Q') {  // a quoted run ends at \E; nothing inside it is syntax
        const std::size_t end = p.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      out += c;
      out += e;
      i += 2;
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
    if (c == '[') {
      in_class = true;
      out += c;
      ++i;
      if (i < p.size() && p[i] == '^') out += p[i++];
      if (i < p.size() && p[i] == ']') out += p[i++];  // a leading ] is literal
      continue;
    }
    if (c == '(') {
      if (++depth > MAX_PATTERN_NESTING) return Err{ErrorKind::Value};
      if (p.substr(i, 4) == "(?<=" || p.substr(i, 4) == "(?<!") return Err{ErrorKind::Value};
      if (p.substr(i, 3) == "(?<") {
        out += "(?P<";
        i += 3;
        continue;
      }
      if (i + 1 < p.size() && p[i + 1] == '?') {
        // A flag group (?imsxU-imsxU) or (?flags: ... ): RE2 has no verbose mode, so x is dropped.
        std::size_t j = i + 2;
        while (j < p.size() && is_flag_letter(p[j])) ++j;
        if (j > i + 2 && j < p.size() && (p[j] == ')' || p[j] == ':')) {
          std::string flags;
          for (std::size_t k = i + 2; k < j; ++k)
            if (p[k] != 'x') flags += p[k];
          if (flags.find_first_not_of('-') == std::string::npos) flags.clear();
          if (!flags.empty() && flags.back() == '-') flags.pop_back();
          if (p[j] == ')') {
            --depth;
            if (!flags.empty()) out += "(?" + flags + ")";
          } else {
            out += "(?" + flags + ":";
          }
          i = j + 1;
          continue;
        }
      }
      out += c;
      ++i;
      continue;
    }
    if (c == ')' && depth > 0) --depth;
    out += c;
    ++i;
  }
  return out;
}

namespace {

struct CacheKey {
  std::string pattern;
  bool fold;
  bool operator<(const CacheKey& o) const { return fold != o.fold ? fold < o.fold : pattern < o.pattern; }
};

// The compiled patterns this thread used last, most recent first, at most CACHE_ENTRIES of them.
class RegexCache {
 public:
  SharedRegex find(const CacheKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(CacheKey key, SharedRegex regex) {
    order_.emplace_front(key, std::move(regex));
    index_[std::move(key)] = order_.begin();
    if (order_.size() > CACHE_ENTRIES) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  std::list<std::pair<CacheKey, SharedRegex>> order_;
  std::map<CacheKey, std::list<std::pair<CacheKey, SharedRegex>>::iterator> index_;
};

}  // namespace

ArgResult<SharedRegex> compile_regex(std::string_view pattern, bool case_insensitive) {
  if (pattern.size() > MAX_PATTERN_BYTES) return Err{ErrorKind::Value};
  thread_local RegexCache cache;
  CacheKey key{std::string(pattern), case_insensitive};
  if (SharedRegex hit = cache.find(key)) return hit;
  QUORVEL_TRY(std::string rewritten, preprocess_pattern(pattern));
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!case_insensitive);
  options.set_max_mem(REGEX_MEMORY);
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  auto regex = std::make_shared<const re2::RE2>(rewritten, options);
  if (!regex->ok()) return Err{ErrorKind::Value};
  cache.put(std::move(key), regex);
  return SharedRegex(regex);
}

bool regex_test(const re2::RE2& regex, std::string_view text) {
  return regex.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

namespace {

bool match_at(const re2::RE2& regex, std::string_view text, std::size_t from, RegexMatch& out) {
  const int groups = regex.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(groups));
  if (!regex.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED,
                   pieces.data(), groups))
    return false;
  out.clear();
  for (const auto& piece : pieces) out.emplace_back(piece.data(), piece.size());
  return true;
}

// Calls visit(match) for each successive match until it returns false or `limit` are seen.
template <class Visit>
void for_each_match(const re2::RE2& regex, std::string_view text, std::size_t limit, Visit&& visit) {
  std::size_t from = 0;
  std::optional<std::size_t> last_end;
  std::size_t seen = 0;
  RegexMatch match;
  while (seen < limit && from <= text.size() && match_at(regex, text, from, match)) {
    const auto start = static_cast<std::size_t>(match[0].data() - text.data());
    const std::size_t end = start + match[0].size();
    if (match[0].empty() && last_end && start == *last_end) {
      if (start >= text.size()) break;
      from = start + char_length_at(text, start);
      continue;
    }
    ++seen;
    if (!visit(match)) return;
    last_end = end;
    from = end;
  }
}

}  // namespace

std::optional<RegexMatch> regex_first(const re2::RE2& regex, std::string_view text) {
  RegexMatch match;
  if (!match_at(regex, text, 0, match)) return std::nullopt;
  return match;
}

std::vector<RegexMatch> regex_all(const re2::RE2& regex, std::string_view text, std::size_t limit) {
  std::vector<RegexMatch> out;
  for_each_match(regex, text, limit, [&](const RegexMatch& m) {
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
    if (replacement[i] == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' && replacement[i + 1] <= '9') {
      std::size_t j = i + 1;
      while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9') ++j;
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

void append_group(const re2::RE2& regex, std::string_view name, const RegexMatch& match, std::string& out) {
  if (name.empty()) return;
  std::size_t index = 0;
  if (name.find_first_not_of("0123456789") == std::string_view::npos) {
    if (name.size() > 9) return;  // no pattern has that many groups
    index = std::stoul(std::string(name));
  } else {
    const auto& names = regex.NamedCapturingGroups();
    const auto it = names.find(std::string(name));
    if (it == names.end()) return;
    index = static_cast<std::size_t>(it->second);
  }
  if (index < match.size() && match[index].data() != nullptr) out.append(match[index]);
}

}  // namespace

void expand_template(const re2::RE2& regex, std::string_view t, const RegexMatch& match, std::string& out) {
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

std::optional<std::string> regex_replace(const re2::RE2& regex, std::string_view text, std::string_view replacement,
                                         std::int64_t occurrence) {
  const std::string rewritten = rewrite_template(replacement);
  const auto offset = [&](std::string_view piece) { return static_cast<std::size_t>(piece.data() - text.data()); };
  std::string out;
  if (occurrence == 0) {
    std::size_t copied = 0;
    bool too_long = false;
    for_each_match(regex, text, ~std::size_t(0), [&](const RegexMatch& m) {
      out.append(text.substr(copied, offset(m[0]) - copied));
      expand_template(regex, rewritten, m, out);
      copied = offset(m[0]) + m[0].size();
      too_long = out.size() > LONGEST_RESULT_BYTES;
      return !too_long;
    });
    if (too_long) return std::nullopt;
    out.append(text.substr(copied));
    return out;
  }
  std::vector<RegexMatch> matches = regex_all(regex, text, ~std::size_t(0));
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
