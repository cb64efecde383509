// Regular-expression calls from arbitrary bytes: a pattern, a replacement and a text, split at the
// first two newlines. Compiling refuses quietly, every search answers in time linear in the text,
// and every result respects the bounds of a text result.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "functions/text_regex.hpp"

using namespace quorvel::functions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\n');
  const std::string_view pattern = input.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  const std::size_t second = rest.find('\n');
  const std::string_view replacement = rest.substr(0, second);
  const std::string_view text = second == std::string_view::npos ? std::string_view("", 0) : rest.substr(second + 1);

  for (bool fold : {false, true}) {
    auto regex = compile_regex(pattern, fold);
    if (!regex) continue;
    const auto found = regex_test(**regex, text);
    if (!found.ok()) std::abort();
    const auto first_match = regex_first(**regex, text);
    if (!first_match.ok() || *found != first_match->has_value()) std::abort();
    const auto all = regex_all(**regex, text, 1000);
    if (!all.ok()) std::abort();
    if (*found != !all->empty()) std::abort();
    if (*found && (*all)[0] != **first_match) std::abort();
    for (const auto& m : *all) {
      if (m.empty() || m[0].data() < text.data() || m[0].data() + m[0].size() > text.data() + text.size())
        std::abort();
    }
    for (std::int64_t occurrence : {0, -1}) {
      const auto replaced = regex_replace(**regex, text, replacement, occurrence);
      if (replaced.ok() && replaced->size() > 4 * 32'767 + text.size() + replacement.size() * 2 + 64 &&
          occurrence == 0)
        std::abort();
      if (!*found && replaced.ok() && *replaced != text) std::abort();
    }
  }
  return 0;
}
