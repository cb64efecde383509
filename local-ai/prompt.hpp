#pragma once
// The question and the chosen excerpts as the exact user message of a chat request.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "local-ai/excerpts.hpp"

namespace quorvel::local_ai {

inline constexpr std::size_t QUESTION_LIMIT = 2000;
inline constexpr std::size_t CHOSEN_EXCERPT_LIMIT = 8;
inline constexpr std::size_t CHOSEN_TEXT_LIMIT = 12'000;
inline constexpr std::size_t TERM_LIMIT = 128;

// The system message of every chat request, shown read-only in the panel.
extern const std::string_view SYSTEM_INSTRUCTION;

inline constexpr std::string_view QUESTION_ERROR = "Enter a question of 1\xE2\x80\x93" "2000 UTF-8 bytes.";
inline constexpr std::string_view NO_TEXT_ERROR =
    "No readable text in this scope. Select cells that hold text or numbers, or choose another scope.";
inline constexpr std::string_view PREVIEW_ERROR = "Could not prepare the preview.";

struct PromptPreview {
  std::string question;  // trimmed
  std::string scope;
  std::vector<SourceExcerpt> excerpts;  // capture order, ids S1..Sk
  std::string preview;                  // the user message
  bool partial = false;
};

// Whether the question, trimmed, holds 1 to QUESTION_LIMIT bytes.
bool question_is_valid(std::string_view question);

// The distinct search terms of a question (lower-cased words, then CJK characters).
std::set<std::string> question_terms(std::string_view question);
// For each excerpt, how many terms occur in its lower-cased text.
std::vector<std::size_t> score_excerpts(const std::set<std::string>& terms, const std::vector<SourceExcerpt>& excerpts);
// Copies of the excerpts with ids "S1", "S2", ... in their order.
std::vector<SourceExcerpt> number_excerpts(const std::vector<SourceExcerpt>& excerpts);

core::Result<PromptPreview, std::string> build_prompt(ExtractedContent content, std::string_view question);

}  // namespace quorvel::local_ai
