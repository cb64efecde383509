// The fuzz targets' hostile seeds, read as the program reads them: every response is refused or
// bounded, every answer comes back within the display limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <variant>

#include <nlohmann/json.hpp>

#include "local-ai/http.hpp"
#include "local-ai/markdown.hpp"

namespace quorvel::local_ai {
namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> corpus_files(const char* folder) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : fs::directory_iterator(fs::path("fuzz/corpus") / folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Corpus, HostileResponsesAreRefused) {
  const auto files = corpus_files("response");
  ASSERT_FALSE(files.empty());
  for (const auto& [name, bytes] : files) {
    if (name.rfind("hostile_", 0) != 0) continue;
    ResponseParser p;
    using Step = ResponseParser::Step;
    Step step = p.feed_head(std::string_view(bytes).substr(1));
    if (step == Step::HeadDone) {
      step = p.start_body();
      if (step == Step::More) step = p.end_of_stream();
    }
    const bool refused = step == Step::Bad || step == Step::TooLarge || step == Step::More ||
                         (step == Step::BodyDone && !parse_body_json(p.body()));
    EXPECT_TRUE(refused) << name;
    EXPECT_LE(p.body().size(), BODY_LIMIT) << name;
  }
}

TEST(Corpus, HostileAnswersStayWithinTheLimits) {
  // The seeds that pass a limit (depth, cells, blocks) come back as their raw text in one plain
  // paragraph; every seed parses within the block limit.
  const std::set<std::string> past_a_limit = {"hostile_quotes", "hostile_table", "hostile_rules", "hostile_lists"};
  const auto files = corpus_files("markdown");
  ASSERT_FALSE(files.empty());
  for (const auto& [name, text] : files) {
    const auto blocks = parse_answer_markdown(text);
    EXPECT_LE(blocks.size(), MARKDOWN_BLOCK_LIMIT) << name;
    const bool plain = blocks.size() == 1 && std::holds_alternative<AnswerTextBlock>(blocks[0]) &&
                       std::get<AnswerTextBlock>(blocks[0]).spans.size() == 1 &&
                       std::get<AnswerTextBlock>(blocks[0]).spans[0].text == text.substr(0, MARKDOWN_TEXT_LIMIT);
    if (past_a_limit.count(name)) EXPECT_TRUE(plain) << name;
  }
}

}  // namespace
}  // namespace quorvel::local_ai
