/*
 * Checks a chat completion reply and turns it into an answer ready for display. parse_reply walks
 * down to the first choice's message, refuses tool requests, and accepts only a non-blank text
 * within the size limit. The text is then checked for citations against the ids of the preview
 * that was sent, and parsed as Markdown. A doubtful citation yields a warning beside the answer,
 * while a malformed reply yields an error and no answer.
 */
#include "local-ai/reply.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quorvel::local_ai {

std::set<std::string> known_source_ids(const PromptPreview& preview) {
  std::set<std::string> ids;
  for (const auto& excerpt : preview.excerpts) ids.insert(excerpt.id);
  return ids;
}

std::optional<std::string> check_sources(std::string_view answer, const std::set<std::string>& known) {
  std::string text;
  text.reserve(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    // U+3010 and U+3011 are E3 80 90 and E3 80 91.
    if (answer.compare(i, 3, "\xE3\x80\x90") == 0) {
      text.push_back('[');
      i += 2;
    } else if (answer.compare(i, 3, "\xE3\x80\x91") == 0) {
      text.push_back(']');
      i += 2;
    } else {
      text.push_back(answer[i]);
    }
  }
  bool seen = false;
  bool unknown = false;
  std::size_t at = text.find("[S");
  while (at != std::string::npos) {
    const std::size_t next = text.find("[S", at + 2);
    // Each piece ends where the next "[S" starts, so an unclosed citation cannot borrow a later
    // bracket. In "[S1] [S2]" the first piece is "1] ", which gives the id "S1".
    const std::string_view piece = std::string_view(text).substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    const std::size_t close = piece.find(']');
    if (close != std::string_view::npos) {
      seen = true;
      if (known.count(core::concat("S", piece.substr(0, close))) == 0) unknown = true;
    }
    at = next;
  }
  // One unknown id outweighs any number of known ones: with S1 and S2 sent, "[S1] [S9]" gets this
  // warning.
  if (unknown) return std::string(UNKNOWN_SOURCE_WARNING);
  if (seen) return std::nullopt;
  return std::string(NO_SOURCE_WARNING);
}

core::Result<CheckedAnswer, std::string> parse_reply(nlohmann::json reply, const PromptPreview& preview) {
  if (!reply.is_object()) return core::Err{std::string(NO_ANSWER_ERROR)};
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty()) return core::Err{std::string(NO_ANSWER_ERROR)};
  const nlohmann::json& choice = (*choices)[0];
  const nlohmann::json* message = nullptr;
  if (choice.is_object()) {
    const auto found = choice.find("message");
    if (found != choice.end()) message = &*found;
  }
  // Tool requests are tested before the content, because such a message often has null content and
  // would otherwise be reported as having no text. A null or an empty array counts as no request.
  if (message && message->is_object()) {
    const auto tools = message->find("tool_calls");
    if (tools != message->end() && !tools->is_null() && !(tools->is_array() && tools->empty()))
      return core::Err{std::string(TOOL_ERROR)};
    const auto function = message->find("function_call");
    if (function != message->end() && !function->is_null()) return core::Err{std::string(TOOL_ERROR)};
  }
  if (!message || !message->is_object()) return core::Err{std::string(NO_TEXT_REPLY_ERROR)};
  const auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return core::Err{std::string(NO_TEXT_REPLY_ERROR)};
  const std::string& text = content->get_ref<const std::string&>();
  if (text.size() > ANSWER_LIMIT || core::trim_white_space(text).empty())
    return core::Err{std::string(EMPTY_ANSWER_ERROR)};

  CheckedAnswer answer;
  answer.answer = text;
  answer.warning = check_sources(answer.answer, known_source_ids(preview));
  answer.blocks = parse_answer_markdown(answer.answer);
  // The choice is known to be an object here, since a message was found in it. A finish reason of
  // "length" marks an answer cut off by the token limit; it is still returned.
  const auto finish = choice.find("finish_reason");
  answer.output_limit = finish != choice.end() && finish->is_string() && finish->get_ref<const std::string&>() == "length";
  return answer;
}

}  // namespace quorvel::local_ai
