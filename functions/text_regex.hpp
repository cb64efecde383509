#pragma once
// Regular expressions of the text functions on the engine of regex_engine.hpp (linear in the text,
// leftmost-first, Unicode classes and case folding): compiling with a bounded per-thread cache of
// compiled patterns, the find-all loop, and the replacement-template expander ($n, ${n}, $name,
// ${name}, $$).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "functions/args.hpp"

namespace quorvel::functions {

inline constexpr std::size_t MAX_PATTERN_BYTES = 32'767;
inline constexpr std::size_t REGEX_EXTRACT_LIMIT = 1'000'000;

// A compiled pattern (defined in text_regex.cpp).
struct CompiledRegex;
using SharedRegex = std::shared_ptr<const CompiledRegex>;
// One match: group 0 (the whole match), then groups 1..n; a group that did not take part is an
// empty view with a null data pointer.
using RegexMatch = std::vector<std::string_view>;

// Compiles (or takes from this thread's cache) a pattern; every failure is #VALUE!, silently.
ArgResult<SharedRegex> compile_regex(std::string_view pattern, bool case_insensitive);

// The matching calls below always answer; their ArgResult stays for the callers' error path.
ArgResult<bool> regex_test(const CompiledRegex& regex, std::string_view text);
ArgResult<std::optional<RegexMatch>> regex_first(const CompiledRegex& regex, std::string_view text);
// The successive matches from the left, at most `limit`; an empty match where the previous match
// was that same empty match is skipped by one character (one right after a longer match counts).
ArgResult<std::vector<RegexMatch>> regex_all(const CompiledRegex& regex, std::string_view text, std::size_t limit);
// "$1a" becomes "${1}a": a group number ends at the first character that is not a digit.
std::string rewrite_template(std::string_view replacement);
// Appends the rewritten template with the groups of one match.
void expand_template(const CompiledRegex& regex, std::string_view rewritten, const RegexMatch& match,
                     std::string& out);
// Every match (occurrence 0) or the chosen one (k from the left, -k from the right) replaced by the
// template; #VALUE! when the result would exceed the longest text a function returns.
ArgResult<std::string> regex_replace(const CompiledRegex& regex, std::string_view text, std::string_view replacement,
                                     std::int64_t occurrence);

}  // namespace quorvel::functions
