// Model answers as Markdown: any bytes give blocks within the limits, without a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "local-ai/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto blocks = quorvel::local_ai::parse_answer_markdown(text);
  if (blocks.size() > quorvel::local_ai::MARKDOWN_BLOCK_LIMIT) __builtin_trap();
  for (const auto& block : blocks) {
    if (const auto* t = std::get_if<quorvel::local_ai::AnswerTextBlock>(&block)) {
      for (const auto& span : t->spans)
        if (span.text.empty()) __builtin_trap();
    }
  }
  return 0;
}
