/*
 * Checks how a chat reply, already parsed as JSON, is accepted or refused and how its source marks
 * are judged. parse_reply looks for a choice first, then refuses tool use, then a missing text,
 * and last an empty or oversized answer. An accepted answer is kept as written; check_sources
 * compares its marks with the ids of the preview and adds a warning at worst, so a wrong source
 * does not refuse the answer.
 */
#include "local-ai/reply.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::local_ai {
namespace {

using nlohmann::json;

// The source check needs only the ids, so location and text are fillers. Three sources give S1, S2
// and S3.
PromptPreview reply_preview(int sources) {
  PromptPreview p;
  for (int i = 1; i <= sources; ++i) p.excerpts.push_back({"S" + std::to_string(i), "L", "t"});
  return p;
}

// A null finish leaves finish_reason out altogether, so the null case below tests a missing field,
// not a null one.
json reply_with_message(json message, json finish = nullptr) {
  json choice = {{"message", std::move(message)}};
  if (!finish.is_null()) choice["finish_reason"] = std::move(finish);
  return json{{"choices", json::array({choice})}};
}

TEST(Reply, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    json reply;
    std::string_view error;
  };
  // A tool call wins over the content, whether that is good text or missing. An empty object in
  // tool_calls still counts as a call, unlike an empty array. The oversized answer is one byte
  // over the limit of 24,000.
  const Case cases[] = {
      {"array", json::array({1}), NO_ANSWER_ERROR},
      {"string", "hello", NO_ANSWER_ERROR},
      {"no choices", json{{"x", 1}}, NO_ANSWER_ERROR},
      {"empty choices", json{{"choices", json::array()}}, NO_ANSWER_ERROR},
      {"choices object", json{{"choices", json::object()}}, NO_ANSWER_ERROR},
      {"no message", json{{"choices", json::array({json{{"index", 0}}})}}, NO_TEXT_REPLY_ERROR},
      {"choice not object", json{{"choices", json::array({3})}}, NO_TEXT_REPLY_ERROR},
      {"null content", reply_with_message({{"content", nullptr}}), NO_TEXT_REPLY_ERROR},
      {"number content", reply_with_message({{"content", 5}}), NO_TEXT_REPLY_ERROR},
      {"message string", reply_with_message("text"), NO_TEXT_REPLY_ERROR},
      {"tool call with text", reply_with_message({{"content", "[S1] ok"}, {"tool_calls", json::array({json::object()})}}), TOOL_ERROR},
      {"tool call without content", reply_with_message({{"tool_calls", json::array({1})}}), TOOL_ERROR},
      {"tool calls object", reply_with_message({{"content", "x"}, {"tool_calls", json::object()}}), TOOL_ERROR},
      {"function call", reply_with_message({{"content", "[S1]"}, {"function_call", json{{"name", "f"}}}}), TOOL_ERROR},
      {"blank", reply_with_message({{"content", " \n\t "}}), EMPTY_ANSWER_ERROR},
      {"empty", reply_with_message({{"content", ""}}), EMPTY_ANSWER_ERROR},
      {"oversized", reply_with_message({{"content", std::string(24'001, 'a')}}), EMPTY_ANSWER_ERROR},
  };
  for (const auto& k : cases) {
    auto r = parse_reply(k.reply, reply_preview(1));
    // Fatal, because the next line reads the error, which an accepted reply does not have.
    ASSERT_FALSE(r.ok()) << k.name;
    EXPECT_EQ(r.error(), k.error) << k.name;
  }
}

TEST(Reply, EmptyToolCallsAndNullFunctionCallPass) {
  // An empty array and a null both mean that no tool was asked for.
  auto r = parse_reply(reply_with_message({{"content", "Fine [S1]."}, {"tool_calls", json::array()}, {"function_call", nullptr}}),
                       reply_preview(1));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->answer, "Fine [S1].");
  EXPECT_FALSE(r->warning);
  EXPECT_FALSE(r->blocks.empty());
  EXPECT_TRUE(parse_reply(reply_with_message({{"content", "x"}, {"tool_calls", nullptr}}), reply_preview(1)).ok());
  // The largest answer passes, kept exactly, surrounding white space included.
  auto big = parse_reply(reply_with_message({{"content", " " + std::string(23'999, 'a')}}), reply_preview(1));
  ASSERT_TRUE(big.ok());
  // One space plus 23,999 letters. The size would be 23,999 if the answer had been trimmed.
  EXPECT_EQ(big->answer.size(), 24'000u);
}

TEST(Reply, SourceCheck) {
  struct Case {
    std::string answer;
    std::optional<std::string_view> warning;
  };
  // S1 to S3 are known. One unknown mark is enough for a warning, as S4 shows beside two good
  // ones. A bracket is read as one id, so [S1, S2] matches nothing and [S01] is not S1. A small
  // [s1] is no mark at all, so it counts as no source, not as an unknown one.
  const Case cases[] = {
      {"A [S1] and [S2].", std::nullopt},
      {"A [S1], [S2] and [S4].", UNKNOWN_SOURCE_WARNING},
      {"Lenticular \xE3\x80\x90S2\xE3\x80\x91.", std::nullopt},
      {"[s1] small", NO_SOURCE_WARNING},
      {"[S1 never closed", NO_SOURCE_WARNING},
      {"[S1 then [S2]", std::nullopt},  // the first piece holds no citation
      {"[S1, S2]", UNKNOWN_SOURCE_WARNING},
      {"[S1][S2]", std::nullopt},
      {"[S01]", UNKNOWN_SOURCE_WARNING},
      {"nothing cited", NO_SOURCE_WARNING},
  };
  const auto known = known_source_ids(reply_preview(3));
  for (const auto& k : cases) {
    const auto w = check_sources(k.answer, known);
    EXPECT_EQ(w.has_value(), k.warning.has_value()) << k.answer;
    // Compared only when both are present; a difference in presence was reported by the line
    // above.
    if (w && k.warning) EXPECT_EQ(*w, *k.warning) << k.answer;
  }
  auto r = parse_reply(reply_with_message({{"content", "\xE3\x80\x90S2\xE3\x80\x91"}}), reply_preview(3));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->answer, "\xE3\x80\x90S2\xE3\x80\x91");  // shown as written
}

TEST(Reply, OutputLimitOnlyForLength) {
  struct Case {
    json finish;
    bool limit;
  };
  // Only the exact string length sets the flag. Other case, a number or a missing reason leaves it
  // off, and none of them makes the reply fail.
  for (const auto& k : {Case{"length", true}, Case{"stop", false}, Case{"Length", false}, Case{5, false}, Case{nullptr, false}}) {
    auto r = parse_reply(reply_with_message({{"content", "ok [S1]"}}, k.finish), reply_preview(1));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->output_limit, k.limit) << k.finish.dump();
  }
}

}  // namespace
}  // namespace quorvel::local_ai
