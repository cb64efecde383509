#pragma once
// The model's Markdown answer as a small display model: text blocks of styled spans, rules, tables.
// Nothing is fetched or opened: links keep their text, pictures show a placeholder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::local_ai {

inline constexpr std::size_t MARKDOWN_TEXT_LIMIT = 24'000;
inline constexpr std::size_t MARKDOWN_EVENT_LIMIT = 32'768;
inline constexpr std::size_t MARKDOWN_DEPTH_LIMIT = 32;
inline constexpr std::size_t MARKDOWN_BLOCK_LIMIT = 2048;
inline constexpr std::size_t MARKDOWN_CELL_LIMIT = 2048;
inline constexpr int UNDERLINE_NESTING_LIMIT = 32;

struct AnswerSpan {
  std::string text;
  bool strong = false;
  bool emphasis = false;
  bool underline = false;
  bool strikethrough = false;
  bool code = false;
  friend bool operator==(const AnswerSpan&, const AnswerSpan&) = default;
};

enum class BlockKind : std::uint8_t { Paragraph, Heading, Code };

struct AnswerTextBlock {
  std::string prefix;  // "•", "3.", "☐", "☑" or empty
  std::vector<AnswerSpan> spans;
  std::size_t indent = 0;
  BlockKind kind = BlockKind::Paragraph;
  int level = 0;
  bool quote = false;
  friend bool operator==(const AnswerTextBlock&, const AnswerTextBlock&) = default;
};

struct AnswerRule {
  friend bool operator==(const AnswerRule&, const AnswerRule&) = default;
};

using AnswerCell = std::vector<AnswerSpan>;
struct AnswerTable {
  std::vector<std::vector<AnswerCell>> rows;  // the first row is the header row
  friend bool operator==(const AnswerTable&, const AnswerTable&) = default;
};

using AnswerBlock = std::variant<AnswerTextBlock, AnswerRule, AnswerTable>;

// Never fails: past a limit the whole (cut) answer comes back as one plain paragraph.
std::vector<AnswerBlock> parse_answer_markdown(std::string_view answer);

// The UTF-8 text of a named character reference ("amp" gives "&"), empty when unknown.
std::string_view markdown_entity(std::string_view name);

}  // namespace quorvel::local_ai
