// Criteria texts and wildcard patterns from arbitrary bytes: reading, matching and searching never
// fail, and the two readings of a criterion agree wherever the text is short enough for both.
// Input: the criterion (or pattern), a newline, then the text it is matched against.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "functions/criteria.hpp"

using namespace quorvel;
using namespace quorvel::functions;

namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Whole-text matching by dynamic programming over the compiled tokens, for ASCII texts.
bool reference_match(const WildcardPattern& pattern, std::string_view text) {
  const std::size_t n = text.size();
  std::vector<char> row(n + 1, 0);
  row[0] = 1;
  for (const PatternToken& token : pattern.tokens) {
    std::vector<char> next(n + 1, 0);
    for (std::size_t j = 0; j <= n; ++j) {
      if (token.kind == PatternToken::Kind::AnyRun) {
        next[j] = row[j] || (j > 0 && next[j - 1]);
      } else if (j > 0 && row[j - 1]) {
        next[j] = token.kind == PatternToken::Kind::AnyOne || char32_t(lower(text[j - 1])) == token.ch;
      }
    }
    row.swap(next);
  }
  return row[n] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const core::Value criterion_value = core::text_value(pattern);
  const Criterion cut = parse_criterion(criterion_value);
  const auto checked = try_parse_criterion(criterion_value);
  const core::Value cells[] = {core::text_value(text), core::Value(), core::Value::number(double(text.size())),
                               core::Value::boolean(text.empty()), core::Value::error(core::ErrorKind::NA)};
  for (const core::Value& cell : cells) {
    const bool a = criterion_matches(cut, cell);
    if (checked.ok() && criterion_matches(*checked, cell) != a) std::abort();
  }

  // The quick comparison of plain texts agrees with the general matcher.
  if (cut.operand.kind == CriterionOperand::Kind::Text && cut.op == CriterionOp::Eq &&
      criterion_matches(cut, cells[0]) != wildcard_match(cut.operand.pattern, text)) {
    std::abort();
  }

  const bool whole = wildcard_match(pattern, text);
  if (is_ascii(pattern) && is_ascii(text) && text.size() <= 256 &&
      reference_match(compile_wildcard_pattern(pattern), text) != whole) {
    std::abort();
  }
  const auto found = wildcard_search(pattern, text, 0);
  if (is_ascii(pattern) && is_ascii(text) && text.size() <= 64) {
    // The first start at which the pattern followed by a run matches the rest of the text.
    WildcardPattern open_ended = compile_wildcard_pattern(pattern);
    std::optional<std::size_t> expected;
    if (open_ended.tokens.empty()) {
      expected = 0;
    } else {
      open_ended.tokens.push_back({PatternToken::Kind::AnyRun, 0});
      for (std::size_t p = 0; p <= text.size() && !expected; ++p) {
        if (reference_match(open_ended, text.substr(p))) expected = p;
      }
    }
    if (expected != found) std::abort();
  }
  // A whole-text match is also a match of a leading part at position 0.
  if (whole && (!found || *found != 0)) std::abort();
  (void)has_wildcards(pattern);
  (void)values_match(core::text_value(pattern), core::text_value(text), true);
  return 0;
}
