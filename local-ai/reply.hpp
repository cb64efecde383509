#pragma once
// The model's reply checked: no tool calls, a bounded text answer, citations checked against the
// excerpts that were sent, the Markdown turned into display blocks.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "local-ai/markdown.hpp"
#include "local-ai/prompt.hpp"

namespace quorvel::local_ai {

inline constexpr std::size_t ANSWER_LIMIT = 24'000;

inline constexpr std::string_view NO_ANSWER_ERROR = "The local server returned no answer.";
inline constexpr std::string_view TOOL_ERROR = "The model requested a tool. Tool execution is disabled; nothing was run.";
inline constexpr std::string_view NO_TEXT_REPLY_ERROR = "The model returned no text. Choose a chat/instruct model.";
inline constexpr std::string_view EMPTY_ANSWER_ERROR = "The model returned an empty or oversized answer.";
inline constexpr std::string_view UNKNOWN_SOURCE_WARNING =
    "The answer contains an unknown source reference. Verify against the excerpts below.";
inline constexpr std::string_view NO_SOURCE_WARNING = "No source references were supplied. This answer is unverified.";

struct CheckedAnswer {
  std::string answer;  // exactly as received
  std::vector<AnswerBlock> blocks;
  std::optional<std::string> warning;
  bool output_limit = false;
};

std::set<std::string> known_source_ids(const PromptPreview& preview);
// The warning of the source check for an answer, none when every citation is known.
std::optional<std::string> check_sources(std::string_view answer, const std::set<std::string>& known);

core::Result<CheckedAnswer, std::string> parse_reply(nlohmann::json reply, const PromptPreview& preview);

}  // namespace quorvel::local_ai
